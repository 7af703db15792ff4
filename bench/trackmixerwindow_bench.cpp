// The track mixer window of 64 audio channels in view type 1 ("Expanded":
// the extended section, the menu strip and the fader section of every
// strip, from the program's skin) built and drawn into a headless window's
// back buffer, beside plain cairo and pango drawing the same rectangles and
// labels (taken from the built tree) into an image surface. And the rebuild
// of the row after one channel more came into the mixer, drawn again. What
// counts is the ratio of the first pair, not the times.

#include "app/mixer/ptrackmixerchannelstrip.h"
#include "app/mixer/ptrackmixerwindow.h"
#include "audio/mixer/pmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "model/devices/channels/pmixerchannel.h"
#include "platform/display/display.h"

#include "plainpango.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int kMixerBenchChannels = 64;
constexpr int kMixerBenchWidth = 82 + (kMixerBenchChannels + 1) * 64, kMixerBenchHeight = 400;

// An audio channel whose sections are the program skin's templates.
class MixerBenchChannel : public PMixerChannel
{
public:
    MixerBenchChannel(const std::string& name, int32 order)
        : PMixerChannel(name.c_str(), nullptr, nullptr, order)
    {
        setName(Veltraxon::String(name.c_str()).text16());
    }
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "QEBChannel") == 0) || PMixerChannel::isA(name);
    }
    int32 getChannelKind() const override { return kDisk; }
    CmObject* createView(int32 id, int32 /*flags*/) override
    {
        const char8* name = id == 0x1001   ? "QEBChannelStripNormal"
                            : id == 0x1082 ? "QEBChannelInsertStrip"
                                           : nullptr;
        return name ? UIWizard::instance()->createView(name, static_cast<IController*>(this)) : nullptr;
    }
};

std::string mixerBenchSkin()
{
    std::ifstream file(QUIVRA_PROGRAM_SKIN);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void mixerBenchDeliver()
{
    for (int round = 0; round < 3; ++round)
    {
        FDependencies::instance()->flushDeferred();
        FMessenger::instance()->deliverMessages();
    }
}

// A display, the program's skin and a track mixer over 64 audio channels.
struct MixerBenchStudio
{
    MixerBenchStudio() : display({{24, 32, {0, 0, 8192, 2048}}})
    {
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        UIWizard::instance()->parseText(mixerBenchSkin().c_str());
        audio = new PMixerDevice("Audio");
        device = new PTrackMixerDevice;
        device->addSource(audio);
        for (int i = 0; i < kMixerBenchChannels; ++i)
            add("Audio " + std::to_string(i + 1), i + 1);
        set = new PTrackMixerAttributesSet(device);
    }
    ~MixerBenchStudio()
    {
        for (MixerBenchChannel* channel : channels)
        {
            audio->removeChannel(channel);
            channel->releaseRef();
        }
        set->releaseRef();
        device->releaseRef();
        audio->releaseRef();
        mixerBenchDeliver();
        UPlatformDisplay::set(nullptr);
    }
    MixerBenchChannel* add(const std::string& name, int32 order)
    {
        auto* channel = new MixerBenchChannel(name, order);
        audio->addChannel(channel);
        channels.push_back(channel);
        device->rebuildChannelList();
        return channel;
    }
    // The window in view type 1, in a window of its own, drawn.
    UWindow* openWindow(PTrackMixerWindow*& view)
    {
        view = new PTrackMixerWindow(device, set, 0);
        view->getViewType()->setValueAndUpdate(UExtendedValue::kExpanded);
        mixerBenchDeliver();
        auto* window = new UWindow(URect(0, 0, kMixerBenchWidth, kMixerBenchHeight), u"bench");
        window->addView(view);
        window->show();
        window->updateNow(true);
        return window;
    }

    Platform::HeadlessDisplay display;
    PMixerDevice* audio = nullptr;
    PTrackMixerDevice* device = nullptr;
    PTrackMixerAttributesSet* set = nullptr;
    std::vector<MixerBenchChannel*> channels;
};

int mixerBenchCount(UView* view)
{
    int count = 0;
    for (UView* child : view->subViews())
        count += 1 + mixerBenchCount(child);
    return count;
}

void TrackMixerWindowOf64StripsBuiltAndDrawn(benchmark::State& state)
{
    MixerBenchStudio studio;
    int views = 0;
    for (auto _ : state)
    {
        PTrackMixerWindow* view = nullptr;
        UWindow* window = studio.openWindow(view);
        views = mixerBenchCount(view);
        window->hide();
        window->release();
    }
    state.counters["views"] = views;
    state.SetItemsProcessed(state.iterations() * kMixerBenchChannels);
}
BENCHMARK(TrackMixerWindowOf64StripsBuiltAndDrawn)->Unit(benchmark::kMillisecond);

struct MixerBenchLabel
{
    Veltraxon::Rect rect;
    std::string text;
};

void mixerBenchCollect(UView* view, int x, int y, std::vector<MixerBenchLabel>& out)
{
    for (UView* child : view->subViews())
    {
        const Veltraxon::Rect frame = child->getFrameRect();
        const Veltraxon::Rect placed(x + frame.left, y + frame.top, x + frame.right, y + frame.bottom);
        Veltraxon::String title(child->getTitle());
        title.toMultiByte();
        out.push_back({placed, title.text8() ? title.text8() : ""});
        mixerBenchCollect(child, placed.left, placed.top, out);
    }
}

void SameStripRectanglesAndLabelsInPlainCairo(benchmark::State& state)
{
    std::vector<MixerBenchLabel> labels;
    {
        MixerBenchStudio studio;
        PTrackMixerWindow* view = nullptr;
        UWindow* window = studio.openWindow(view);
        mixerBenchCollect(view, 0, 0, labels);
        window->hide();
        window->release();
    }
    BenchPango::Canvas canvas(kMixerBenchWidth, kMixerBenchHeight, 11);
    cairo_t* cr = canvas.cr;
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0.84, 0.84, 0.84);
        cairo_paint(cr);
        for (const MixerBenchLabel& label : labels)
        {
            const Veltraxon::Rect& r = label.rect;
            cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
            cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
            cairo_stroke(cr);
            if (label.text.empty()) continue;
            cairo_set_source_rgb(cr, 0, 0, 0);
            pango_layout_set_text(canvas.layout, label.text.c_str(), -1);
            cairo_move_to(cr, r.left + 2, r.top + 1);
            pango_cairo_show_layout(cr, canvas.layout);
        }
        cairo_surface_flush(canvas.surface);
    }
    state.counters["views"] = static_cast<double>(labels.size());
    state.SetItemsProcessed(state.iterations() * kMixerBenchChannels);
}
BENCHMARK(SameStripRectanglesAndLabelsInPlainCairo)->Unit(benchmark::kMillisecond);

// One channel more in the mixer: the device's notice rebuilds the row (the
// 64 strips shown are moved, one is made) and the window draws again; the
// channel then goes again, outside the measured time.
void RowRebuiltAfterOneChannelWasAdded(benchmark::State& state)
{
    MixerBenchStudio studio;
    PTrackMixerWindow* view = nullptr;
    UWindow* window = studio.openWindow(view);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto* extra = new MixerBenchChannel("Extra", kMixerBenchChannels / 2);
        studio.audio->addChannel(extra);
        studio.device->rebuildChannelList();
        state.ResumeTiming();
        view->rebuildStrips();
        mixerBenchDeliver();
        window->updateNow(true);
        state.PauseTiming();
        studio.audio->removeChannel(extra);
        studio.device->rebuildChannelList();
        view->rebuildStrips();
        extra->releaseRef();
        mixerBenchDeliver();
        state.ResumeTiming();
    }
    window->hide();
    window->release();
}
BENCHMARK(RowRebuiltAfterOneChannelWasAdded)->Unit(benchmark::kMillisecond);

} // namespace
