// One wheel step over 32 audio tracks: rows of audio events (each track
// playing a file of its own) drawn through the audio event image in a
// scrolled client of 800 x 600, scrolled by one line, beside scrolling_bench's
// scroll by one line of plain coloured rows in the same window: the floor of
// a step. The zoom (800 pixels a second, 55 frames a pixel) is finer than the
// waveform image's entries, where the peaks come from the samples. Each step
// also counts the files the process opened, over at least six seconds of
// steps. What counts is the ratio, and that no file is opened.

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimage.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/timeview/mtimeview.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "transport/time/ttime.h"

#include "boundstable.h"
#include "soxtracks.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <vector>

// Every file the process opens is counted on its way to the C library,
// through open and through fopen (whose own open inside the C library does
// not pass the one here). The debug tree links all benchmarks into one
// program that only has to build (and renames each main): the count stays
// out of it.
namespace
{
std::atomic<int64_t> gScrollOpens{0};
}

#ifndef main

using Open = int (*)(const char*, int, ...);

// Every open the program makes passes here and is counted, then goes on to
// the C library's own.
int countedOpen(Open next, const char* path, int flags, va_list arguments)
{
    gScrollOpens.fetch_add(1, std::memory_order_relaxed);
    const mode_t mode = (flags & O_CREAT) ? va_arg(arguments, mode_t) : 0;
    return next(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    va_list arguments;
    va_start(arguments, flags);
    const int answer = countedOpen(next, path, flags, arguments);
    va_end(arguments);
    return answer;
}

extern "C" int open(const char* path, int flags, ...)
{
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    va_list arguments;
    va_start(arguments, flags);
    const int answer = countedOpen(next, path, flags, arguments);
    va_end(arguments);
    return answer;
}

using OpenStream = FILE* (*)(const char*, const char*);

extern "C" FILE* fopen64(const char* path, const char* mode)
{
    static const auto next = reinterpret_cast<OpenStream>(dlsym(RTLD_NEXT, "fopen64"));
    gScrollOpens.fetch_add(1, std::memory_order_relaxed);
    return next(path, mode);
}

extern "C" FILE* fopen(const char* path, const char* mode)
{
    static const auto next = reinterpret_cast<OpenStream>(dlsym(RTLD_NEXT, "fopen"));
    gScrollOpens.fetch_add(1, std::memory_order_relaxed);
    return next(path, mode);
}
#endif

namespace
{

using Veltraxon::Rect;

constexpr int32 kScrollWidth = 800, kScrollHeight = 600, kScrollLine = 20;
constexpr int32 kScrollTracks = 32;
constexpr int32 kScrollSeconds = 10;
constexpr int32 kScrollRow = 60;
constexpr double kScrollPixelsPerSecond = 800.0;
// Events of 0.5 s, one every 0.6 s of each track's file.
constexpr double kScrollEventLength = 0.5;
constexpr double kScrollEventStep = 0.6;

std::string gScrollFolder;
std::vector<std::string> gScrollFiles;

struct ScrollEvent
{
    MAudioEvent* event;
    Rect rect;
};

// The client: one row per track, its events drawn by the audio event image.
class AudioRows : public MTimeView
{
public:
    AudioRows() : MTimeView(Rect(0, 0, kScrollWidth, kScrollTracks * kScrollRow), nullptr) {}
    bool timeToPixel(const TTime& time, int32& x) const override
    {
        x = static_cast<int32>(std::lround(time.seconds() * kScrollPixelsPerSecond));
        return true;
    }
    bool draw(const Rect& update) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(UColor::kWhite));
        port.fillRect(update);
        for (const ScrollEvent& placed : events)
            if (placed.rect.left < update.right && update.left < placed.rect.right &&
                placed.rect.top < update.bottom && update.top < placed.rect.bottom)
                image->drawAudio(placed.event, context, port, placed.rect, update);
        return true;
    }
    PAudioEventImage* image = nullptr;
    MContext* context = nullptr;
    std::vector<ScrollEvent> events;
};

// Rows of coloured cells, as scrolling_bench draws them.
class PlainRows : public UView
{
public:
    explicit PlainRows(const Rect& frame) : UView(frame) {}
    bool draw(const Rect& update) override
    {
        UDrawPort port(this);
        for (int32 y = update.top / kScrollLine * kScrollLine; y < update.bottom; y += kScrollLine)
        {
            port.setFillColor(2 + (y / kScrollLine) % 20);
            port.fillRect(Rect(update.left, y, update.right, y + kScrollLine));
        }
        return true;
    }
};

// One screen for both scenes, their windows side by side so that neither
// covers the other.
Platform::HeadlessDisplay& scrollDisplay()
{
    static Platform::HeadlessDisplay display{{{24, 32, {0, 0, 2 * kScrollWidth, kScrollHeight}}}};
    UPlatformDisplay::set(&display);
    return display;
}

// A client in a scroll view of the window, stepped down by a line and back
// to the top at the end.
struct Scrolled
{
    Scrolled(int32 left, UView* client)
    {
        scrollDisplay();
        window = new UWindow(Rect(left, 0, left + kScrollWidth, kScrollHeight), u"scroll");
        window->show();
        window->setUpdateLocked(false);
        view = new UScrollView(Rect(0, 0, kScrollWidth, kScrollHeight), client, 0, 0);
        view->setSteps(0, kScrollLine);
        window->addView(view);
        window->updateNow(true);
        value = view->getScrollValue(true);
        value->setImmediateNotify(true);
    }
    ~Scrolled()
    {
        window->hide();
        window->releaseRef();
    }
    Scrolled(const Scrolled&) = delete;
    Scrolled& operator=(const Scrolled&) = delete;
    void step()
    {
        position = position + 1 > value->getMax() ? 0 : position + 1;
        value->setValue(position);
    }
    UWindow* window = nullptr;
    UScrollView* view = nullptr;
    UValue* value = nullptr;
    int32 position = 0;
};

struct AudioScrollScene
{
    AudioScrollScene()
    {
        // The program's native file system, through which a drawing checks
        // that a clip's file is there: without it every clip is drawn as
        // offline, with no waveform.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        rows = new AudioRows;
        rows->image = new PAudioEventImage(rows);
        root = new MRoot;
        rows->context = new MContext(root);
        for (int32 t = 0; t < kScrollTracks && t < static_cast<int32>(gScrollFiles.size()); ++t)
        {
            auto* path = new FNPath(FNPath::fromNative(gScrollFiles[static_cast<size_t>(t)], FPath::kFile));
            auto* file = new AudioFile(path, false);
            path->releaseRef();
            auto* clip = new PAudioClip(file);
            file->releaseRef();
            clips.push_back(clip);
            // The waveform image complete, as after the program built it.
            if (PAudioImage* image = clip->getImage(true))
                ready = ready && image->getData()->build(false, 0, 0, nullptr) && image->prepare();
            ready = ready && clip->isAvailableForDisplay();
            for (double start = 0.0; start + kScrollEventLength <= kScrollSeconds; start += kScrollEventStep)
            {
                auto* event = new MAudioEvent(clip);
                event->setStart(start);
                event->setLength(kScrollEventLength);
                event->setOffset(start);
                const int32 top = t * kScrollRow + 2;
                const auto left = static_cast<int32>(std::lround(start * kScrollPixelsPerSecond));
                const auto right =
                    static_cast<int32>(std::lround((start + kScrollEventLength) * kScrollPixelsPerSecond));
                rows->events.push_back({event, Rect(left, top, right, top + kScrollRow - 4)});
            }
        }
        rows->retain();
        scrolled = new Scrolled(0, rows);
    }
    ~AudioScrollScene()
    {
        delete scrolled;
        for (ScrollEvent& placed : rows->events)
            placed.event->releaseRef();
        rows->context->releaseRef();
        rows->image->releaseRef();
        rows->releaseRef();
        root->releaseRef();
        for (PAudioClip* clip : clips)
        {
            clip->stopImage();
            clip->releaseRef();
        }
        PImageWorkerThread::shutDown();
        if (files) files->releaseRef();
    }
    AudioScrollScene(const AudioScrollScene&) = delete;
    AudioScrollScene& operator=(const AudioScrollScene&) = delete;

    AudioRows* rows = nullptr; // also the scroll view's
    MRoot* root = nullptr;
    std::vector<PAudioClip*> clips;
    bool ready = true;
    Scrolled* scrolled = nullptr;
    FNFileSystem* files = nullptr;
};

struct PlainScrollScene
{
    PlainScrollScene() : scrolled(kScrollWidth, new PlainRows(Rect(0, 0, kScrollWidth, kScrollTracks * kScrollRow)))
    {
    }
    Scrolled scrolled;
};

// Scrolls the whole content once, so that every row was seen, and hands the
// requests the drawing posted (the zoom levels' jobs) on, as the program's
// event loop does.
void scrollThrough(Scrolled& scrolled)
{
    for (int32 i = 0; i <= scrolled.value->getMax(); ++i)
        scrolled.step();
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
}

// Waits until the image worker has read the zoom level of every clip (the
// jobs the first drawings asked for), so that the steps measured draw from
// the levels and what they open is theirs alone; false when a level is not
// complete within a minute.
bool levelsComplete(const AudioScrollScene& scene)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;)
    {
        bool complete = true;
        for (PAudioClip* clip : scene.clips)
        {
            // The zoom the drawing works at: the clip's frames over the
            // pixels it spans.
            const int64 frames = clip->getFrameCount();
            const double seconds = static_cast<double>(frames) / clip->getSampleRate();
            const double samplesPerPixel = static_cast<double>(frames) /
                                           static_cast<double>(std::lround(seconds * kScrollPixelsPerSecond));
            PAudioImage* image = clip->getImage(false);
            complete = complete && image && image->isLevelComplete(samplesPerPixel);
        }
        if (complete) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
}

void WheelStepOverThirtyTwoAudioTracks(benchmark::State& state)
{
    if (gScrollFiles.size() < static_cast<size_t>(kScrollTracks))
    {
        state.SkipWithError("the WAV files were not made");
        return;
    }
    AudioScrollScene scene;
    if (!scene.ready) state.SkipWithError("the waveform images were not built, or a file is not there");
    scrollThrough(*scene.scrolled);
    if (!levelsComplete(scene)) state.SkipWithError("the zoom levels were not read within a minute");
    const int64_t opensBefore = gScrollOpens.load();
    for (auto _ : state)
        scene.scrolled->step();
    state.counters["files_opened_per_step"] =
        static_cast<double>(gScrollOpens.load() - opensBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(WheelStepOverThirtyTwoAudioTracks)->Unit(benchmark::kMicrosecond);

void ScrollByOneLineOfPlainRows(benchmark::State& state)
{
    PlainScrollScene scene;
    for (auto _ : state)
        scene.scrolled.step();
}
BENCHMARK(ScrollByOneLineOfPlainRows)->Unit(benchmark::kMicrosecond);

double scrollThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The step against the plain one, 200 steps each back to back in each
// repeat, and the files opened over all of them. The repeats go on for at
// least seven and until the audio steps have run for kScrollSpanSeconds of
// wall time, longer than the period of any re-check of a drawn file: a check
// that came back every few seconds would show in the files opened.
constexpr double kScrollSpanSeconds = 6.0;

void printScrollBounds()
{
    if (gScrollFiles.size() < static_cast<size_t>(kScrollTracks)) return;
    BenchSupport::BoundRows rows;
    BenchSupport::BoundRow& ratio =
        rows.add("wheel step, 32 audio tracks", "one line of plain rows", true, 3.0);
    // All the steps' opens as one sample: a check every few seconds shows.
    BenchSupport::BoundRow& opened = rows.add("files opened by all steps", "none", true, 0.0);
    AudioScrollScene audio;
    if (!audio.ready)
    {
        std::printf(
            "\nwheel steps not measured: the waveform images were not built, or a file is not there\n");
        return;
    }
    PlainScrollScene plain;
    scrollThrough(*audio.scrolled);
    scrollThrough(plain.scrolled);
    if (!levelsComplete(audio))
    {
        std::printf("\nwheel steps not measured: the zoom levels were not read within a minute\n");
        return;
    }
    constexpr int32 kSteps = 200;
    double audioSpan = 0.0;
    int64_t audioSteps = 0, opensOverAll = 0;
    for (int32 repeat = 0; repeat < 7 || audioSpan < kScrollSpanSeconds; ++repeat)
    {
        const int64_t opensBefore = gScrollOpens.load();
        const auto wallStart = std::chrono::steady_clock::now();
        double start = scrollThreadSeconds();
        for (int32 i = 0; i < kSteps; ++i)
            audio.scrolled->step();
        const double stepped = scrollThreadSeconds() - start;
        audioSpan += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        audioSteps += kSteps;
        opensOverAll += gScrollOpens.load() - opensBefore;
        start = scrollThreadSeconds();
        for (int32 i = 0; i < kSteps; ++i)
            plain.scrolled.step();
        ratio.samples.push_back(stepped / (scrollThreadSeconds() - start));
    }
    opened.samples.push_back(static_cast<double>(opensOverAll));
    std::printf("\n%lld wheel steps over 32 audio tracks in %.1f s: %lld files opened\n",
                static_cast<long long>(audioSteps), audioSpan, static_cast<long long>(opensOverAll));
    BenchSupport::printBoundRows(rows, 28);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWithSoxTracks(argc, argv, "audioscroll_bench", kScrollTracks, kScrollSeconds,
                                          gScrollFolder, gScrollFiles, printScrollBounds);
}
