// The track mixer's first window view: one strip per channel, side by side.

#include "audio/mixer/trackmixer/ptrackmixerdevice.h"

#include "gui/skin/uiwizard.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/uview.h"
#include "model/devices/nodes/pdevicenode.h"

namespace
{
// A strip without a template: the channel's name over the strip's width.
constexpr int32 kTrackMixerPlainStripWidth = 64;
constexpr int32 kTrackMixerPlainNameHeight = 16;
} // namespace

UView* PTrackMixerDevice::createFirstWindowView(const Veltraxon::Rect& frame)
{
    auto* view = new UView(frame);
    fillFirstWindowView(*view);
    return view;
}

void PTrackMixerDevice::fillFirstWindowView(UView& view)
{
    view.removeAllViews();
    int32 x = 0;
    for (int32 i = 0; i < countChannels(); ++i)
    {
        PDeviceNode* channel = getChannel(i);
        if (!channel) continue;
        UView* strip = UIWizard::instance()->createView("MixerStrip", channel);
        if (!strip)
            strip = new UTextDisplay(URect(0, 0, kTrackMixerPlainStripWidth, kTrackMixerPlainNameHeight), 0x1, nullptr,
                                     channel->getTitleString().text16(), -1);
        const URect own = strip->getFrameRect();
        strip->setFrameRect(URect(x, 0, x + own.getWidth(), own.getHeight()), false);
        x += own.getWidth();
        view.addView(strip);
    }
    view.invalidate();
}
