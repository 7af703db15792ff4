// The track mixer's first window view. With the app layer's maker installed it
// is the main track mixer window; without it, a plain page of one strip per
// channel, side by side.
// An audio channel shows its own channel strip; the others, and an audio
// channel whose strip the skin lacks, the skin's plain "MixerStrip". The view
// follows the device's list: channels made while it is hidden, or before the
// device's deferred rebuild, show up when the list announces its change.

#include "audio/mixer/trackmixer/ptrackmixerdevice.h"

#include "base/object/fseam.h"

#include "gui/skin/uiwizard.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/uview.h"
#include "model/devices/channels/pchannelstrip.h"
#include "model/devices/nodes/pdevicenode.h"

#include <atomic>

namespace
{
// A strip without a template: the channel's name over the strip's width.
constexpr int32 kTrackMixerPlainStripWidth = 64;
constexpr int32 kTrackMixerPlainNameHeight = 16;

// Fills itself anew whenever the device's list changed (1). The device's
// notice is deferred, so a strip's control is never destroyed inside its own
// handler. A device that goes (2) is forgotten and the strips stay.
class TrackMixerPageView : public UView
{
public:
    TrackMixerPageView(const Veltraxon::Rect& frame, PTrackMixerDevice* device) : UView(frame), device(device)
    {
        device->addDependent(this);
    }
    TrackMixerPageView(const TrackMixerPageView&) = delete;
    TrackMixerPageView& operator=(const TrackMixerPageView&) = delete;
    ~TrackMixerPageView() override
    {
        if (device) device->removeDependent(this);
    }
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 code) override
    {
        if (!device || sender != static_cast<CmObject*>(device)) return UView::update(sender, code);
        if (code == 2)
        {
            device->removeDependent(this);
            device = nullptr;
        }
        else if (code == 1)
            device->fillFirstWindowView(*this);
    }
    using CmObject::update;

private:
    PTrackMixerDevice* device;
};

// The channel's own strip when it makes one with content.
UView* trackMixerChannelStrip(PDeviceNode& channel)
{
    if (!channel.isA("QEBChannel")) return nullptr;
    CmObject* made = channel.createView(PChannelStrip::kStripKind, 0);
    if (made && made->isA("UView") && static_cast<UView*>(made)->countSubViews() > 0)
        return static_cast<UView*>(made);
    if (made) made->releaseRef();
    return nullptr;
}
} // namespace

namespace
{
std::atomic<PTrackMixerDevice::ViewFactory> gTrackMixerViewFactory{nullptr};
} // namespace

QUIVRA_SEAM(pTrackMixerSetViewFactorySeam, "PTrackMixerDevice::setViewFactory", "tessel_app");

void PTrackMixerDevice::setViewFactory(ViewFactory factory)
{
    pTrackMixerSetViewFactorySeam.setInstalled(factory != nullptr);
    gTrackMixerViewFactory.store(factory, std::memory_order_release);
}

PTrackMixerDevice::ViewFactory PTrackMixerDevice::getViewFactory()
{
    return gTrackMixerViewFactory.load(std::memory_order_acquire);
}

CmObject* PTrackMixerDevice::createView(int32 kind, int32 /*flags*/)
{
    if (ViewFactory factory = getViewFactory()) return factory(*this, kind);
    return nullptr;
}

UView* PTrackMixerDevice::createFirstWindowView(const Veltraxon::Rect& frame)
{
    if (getViewFactory())
    {
        CmObject* made = createView(0, 0);
        if (made && made->isA("UView"))
        {
            auto* window = static_cast<UView*>(made);
            window->setFrameRect(frame, false);
            return window;
        }
        if (made) made->releaseRef();
    }
    auto* view = new TrackMixerPageView(frame, this);
    fillFirstWindowView(*view);
    return view;
}

void PTrackMixerDevice::fillFirstWindowView(UView& view)
{
    if (!dynamic_cast<TrackMixerPageView*>(&view)) return;
    view.removeAllViews();
    int32 x = 0;
    for (int32 i = 0; i < countChannels(); ++i)
    {
        PDeviceNode* channel = getChannel(i);
        if (!channel) continue;
        UView* strip = trackMixerChannelStrip(*channel);
        if (!strip) strip = UIWizard::instance()->createView("MixerStrip", channel);
        if (!strip)
            strip = new UTextDisplay(URect(0, 0, kTrackMixerPlainStripWidth, kTrackMixerPlainNameHeight), 0x1,
                                     nullptr, channel->getTitleString().text16(), -1);
        const URect own = strip->getFrameRect();
        strip->setFrameRect(URect(x, 0, x + own.getWidth(), own.getHeight()), false);
        x += own.getWidth();
        view.addView(strip);
        if (strip->isA("PChannelStrip")) static_cast<PChannelStrip*>(strip)->setIndex(i);
    }
    view.invalidate();
}
