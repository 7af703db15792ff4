// 64 audio tracks of 200 events each (12,800 events, fades on all, every
// tenth event crossfading into the next) drawn by the audio event image into
// a headless window's back buffer, beside plain cairo filling the same
// rectangles and stroking the same peak columns read from the same image
// entries on an image surface of the same size: the floor. What counts is
// the ratio. The clip is a one-second sine that sox writes first; without
// sox the program says so and ends with 1.

#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimage.h"
#include "base/files/fnpath.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/timeview/mtimeview.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "transport/time/ttime.h"

#include "soxtracks.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// Two benchmarks draw one shared set of placed events, the first through PAudioEventImage and the
// second with cairo calls. The program's main has sox write the clip and stores its path; the
// scene, built on first use, opens that file, computes its waveform image and lays out the events
// with their fades and crossfades. Both sides then read the same rectangles, offsets and image
// entries. The path must be set before the scene is first asked for, which haveClip() checks.
constexpr int32 kTracks = 64;
constexpr int32 kEventsPerTrack = 200;
constexpr int32 kRowHeight = 24;
constexpr int32 kEventWidth = 20; // 0.2 s at 100 px a second
constexpr double kPixelsPerSecond = 100.0;
constexpr int32 kWidth = kEventsPerTrack * kEventWidth;
constexpr int32 kHeight = kTracks * kRowHeight;

// Path of the WAV file, set by the callback in main; empty means that no clip was made.
std::string gClip;

// A fixed linear scale with no scroll offset: 0.2 s is pixel 20. It rounds as the scene does when
// it lays out the rectangles, so both arrive at the same pixel. Plain truncation could lose one,
// as 0.29 * 100 comes out just below 29.
class BenchScaleView : public MTimeView
{
public:
    BenchScaleView() : MTimeView(Veltraxon::Rect(0, 0, kWidth, kHeight), nullptr) {}
    bool timeToPixel(const TTime& time, int32& x) const override
    {
        x = static_cast<int32>(std::lround(time.seconds() * kPixelsPerSecond));
        return true;
    }
};

// The event's reference belongs to the scene; rect is its place in the view, worked out once so
// that neither timed loop pays for the layout.
struct PlacedEvent
{
    MAudioEvent* event;
    Veltraxon::Rect rect;
};

struct AudioRowsScene
{
    AudioRowsScene()
    {
        UPlatformDisplay::set(&display);
        auto* path = new FNPath(FNPath::fromNative(gClip, FPath::kFile));
        file = new AudioFile(path, false);
        path->releaseRef();
        clip = new PAudioClip(file);
        image = clip->getImage(true);
        // Builds the peaks here, before any timing. The chain stops at the first failure, a null
        // image included, and built tells the benchmarks whether they may measure.
        built = image && image->getData()->build(false, 0, 0, nullptr) && image->prepare();
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"audio rows");
        view = new BenchScaleView;
        window->addView(view);
        window->show();
        window->setUpdateLocked(false);
        eventImage = new PAudioEventImage(view);
        root = new MRoot;
        context = new MContext(root);
        const double length = static_cast<double>(kEventWidth) / kPixelsPerSecond;
        for (int32 track = 0; track < kTracks; ++track)
            for (int32 i = 0; i < kEventsPerTrack; ++i)
            {
                auto* event = new MAudioEvent(clip);
                const double start = i * length;
                // Every tenth event reaches 5 px into the next one.
                const bool crossfades = i % 10 == 0 && i + 1 < kEventsPerTrack;
                event->setStart(start);
                event->setLength(crossfades ? length + 0.05 : length);
                // Offsets run from 0 to 0.4 s. The longer crossfading events have i % 5 == 0 and
                // so start at 0, which means no event reads beyond 0.4 + 0.2 = 0.6 s of the
                // one-second clip.
                event->setOffset(0.1 * (i % 5));
                // At 100 pixels a second the fades are 4 pixels in and 5 pixels out, the widths
                // the plain side's gain uses; change them together.
                event->setFadeInLength(0.04);
                event->getFadeIn()->createDefaultCurve(0.04);
                event->setFadeOutLength(0.05);
                event->getFadeOut()->createDefaultCurve(0.05);
                const int32 top = track * kRowHeight + 2;
                const auto left = static_cast<int32>(std::lround(start * kPixelsPerSecond));
                // For i = 10 the start is 2.0 s and the length 0.25 s, giving pixels 200 to 225,
                // while event 11 begins at 220.
                const auto right =
                    static_cast<int32>(std::lround((start + event->getLength()) * kPixelsPerSecond));
                // True for i = 1, 11, 21 and so on, whose predecessor was lengthened. The new
                // event is not in the list yet, so back() is still that predecessor, and i > 0
                // keeps it on the same track. The link goes from the earlier event to the later
                // one.
                if (!events.empty() && i > 0 && (i - 1) % 10 == 0)
                {
                    MAudioEvent* earlier = events.back().event;
                    earlier->setCrossfadePartner(event);
                    earlier->setPriority(1);
                }
                events.push_back({event, Veltraxon::Rect(left, top, right, top + kRowHeight - 4)});
            }
    }
    // Each link is cleared before its event is released, so no event still in use points to a
    // released partner. The context goes before the root it was made from, the view leaves the
    // window before its own release, and image work is stopped before the clip and file go. The
    // display pointer is cleared last, while the member it names still exists.
    ~AudioRowsScene()
    {
        for (PlacedEvent& placed : events)
        {
            placed.event->setCrossfadePartner(nullptr);
            placed.event->releaseRef();
        }
        context->releaseRef();
        root->releaseRef();
        eventImage->releaseRef();
        window->removeView(view);
        view->releaseRef();
        window->hide();
        window->releaseRef();
        clip->stopImage();
        clip->releaseRef();
        file->releaseRef();
        PImageWorkerThread::shutDown();
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kWidth, kHeight}}}};
    AudioFile* file = nullptr;
    PAudioClip* clip = nullptr;
    PAudioImage* image = nullptr;
    bool built = false;
    UWindow* window = nullptr;
    BenchScaleView* view = nullptr;
    PAudioEventImage* eventImage = nullptr;
    MRoot* root = nullptr;
    MContext* context = nullptr;
    std::vector<PlacedEvent> events;
};

// False (the benchmark skipped) when run without its own main, which makes
// the clip.
bool haveClip(benchmark::State& state)
{
    if (!gClip.empty()) return true;
    state.SkipWithError("no clip: run the program itself, which makes it with sox");
    return false;
}

// Built once and kept to the end of the program, so repeated runs do not compute the image again.
// Call it only after haveClip() has returned true, as the constructor opens gClip.
AudioRowsScene& scene()
{
    static AudioRowsScene made;
    return made;
}

void BM_AudioEventImageRows(benchmark::State& state)
{
    if (!haveClip(state)) return;
    AudioRowsScene& s = scene();
    // After this call the timed loop makes no passes.
    if (!s.built) state.SkipWithError("the clip's image was not computed");
    const Veltraxon::Rect update(0, 0, kWidth, kHeight);
    for (auto _ : state)
    {
        UDrawPort port(s.view);
        // Painting the view white wipes the pass before, so each pass starts from the same pixels.
        port.setBrush(UBrush(UColor::kWhite));
        port.fillRect(URect(0, 0, kWidth, kHeight));
        for (const PlacedEvent& placed : s.events)
            s.eventImage->drawAudio(placed.event, s.context, port, placed.rect, update);
        // Inside the loop, so that drawing still pending is paid for in its own pass.
        s.window->getBackBuffer()->flush();
    }
    state.counters["events"] = static_cast<double>(s.events.size());
}
BENCHMARK(BM_AudioEventImageRows)->Unit(benchmark::kMillisecond);

// The floor: each event's rectangle filled, then one column per pixel from
// the largest entry pair of that pixel's samples, with a linear fade gain at
// the fade edges.
void BM_PlainCairoRows(benchmark::State& state)
{
    if (!haveClip(state)) return;
    AudioRowsScene& s = scene();
    if (!s.built) state.SkipWithError("the clip's image was not computed");
    AudioImage* data = s.image->getData();
    const int32 channels = s.file->getChannels();
    // Entries are interleaved by channel, so the total is divided to get the count for one
    // channel.
    const auto entries = static_cast<int64>(data->getEntryCount()) / channels;
    // 44100 / 100 = 441 samples for the clip made in main.
    const double samplesPerPixel = s.file->getSampleRate() / kPixelsPerSecond;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    // With antialiasing off and lines at x + 0.5, a column is exactly one pixel wide.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_paint(cr);
        for (const PlacedEvent& placed : s.events)
        {
            const Veltraxon::Rect& r = placed.rect;
            cairo_set_source_rgb(cr, 0.6, 0.7, 0.9);
            cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.1, 0.2, 0.4);
            const double middle = (r.top + r.bottom) / 2.0;
            const double half = r.getHeight() / 2.0;
            const double firstSample = placed.event->getOffset() * s.file->getSampleRate();
            for (int32 x = r.left; x < r.right; ++x)
            {
                const double sample = firstSample + (x - r.left) * samplesPerPixel;
                const auto from = static_cast<int64>(sample / 256.0);
                // One entry stands for 256 samples here. At offset 0 the first pixel covers
                // samples 0 to 441 and takes entry 0; the second covers 441 to 882 and takes
                // entries 1 and 2. The maximum guarantees at least one entry when a pixel spans
                // less than one.
                const auto to = std::max(from + 1, static_cast<int64>((sample + samplesPerPixel) / 256.0));
                float high = 0.0f, low = 0.0f;
                for (int64 k = from; k < to && k < entries; ++k)
                {
                    // The index steps over the other channels' entries, so the first channel is
                    // the one drawn.
                    const float* pair = data->getEntry(static_cast<uint32>(k * channels));
                    high = std::max(high, pair[0]);
                    low = std::max(low, pair[1]);
                }
                // The smallest of full level, fade-in and fade-out. In a 20-pixel event the first
                // column gets 1/4, the fourth reaches 1, and the last gets 1/5.
                const double gain = std::min({1.0, (x - r.left + 1) / 4.0, (r.right - x) / 5.0});
                cairo_move_to(cr, x + 0.5, middle - high * half * gain);
                cairo_line_to(cr, x + 0.5, middle + low * half * gain);
            }
            // The columns of one event form a single path, drawn by one stroke, which also empties
            // the path for the next event.
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["events"] = static_cast<double>(s.events.size());
}
BENCHMARK(BM_PlainCairoRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    // The folder is captured by reference because it is still empty here; its value is read when
    // the callback runs. The callback's result is true when sox exits with 0.
    return BenchSupport::runInSoxFolder(
        argc, argv, "audioeventdrawing_bench", folder,
        [&folder]
        {
            gClip = folder + "/sine.wav";
            // With -D and -R sox adds no dither and keeps its random numbers repeatable, so runs
            // get the same samples.
            return BenchSupport::runQuietly({"/usr/bin/sox", "-D", "-R", "-n", "-r", "44100", "-c", "1", "-b",
                                             "16", gClip, "synth", "1", "sine", "220", "vol", "0.8"}) == 0;
        });
}
