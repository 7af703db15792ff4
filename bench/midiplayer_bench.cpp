// One pass of the MIDI player (a look-ahead of 0.6 s) over 32 MIDI tracks
// whose parts hold the densest files of the openttd-openmsx set, read through
// the preview reader: the walk of every track's parts, the engine events with
// transposition, velocity and length correction, the tracks' output queues
// and slices through their channels. Beside it the plain reference: a loop
// that finds the same window in sorted event arrays and copies what falls
// into it. Time per pass and heap allocations per pass (the engine events,
// play contexts and accessors come from recycling pools; a steady pass takes
// nothing from the heap). The budget is the 0.3 s refill cycle; the target is
// under 5 ms. The pass also runs over 8 and 64 tracks, and the bounds table
// after the runs holds its cost per track at 64 tracks against that at 8
// (medians of a few repeats, each ratio taken within one repeat): a pass
// must cost the same per track however many tracks there are.

#include "base/notify/fhostclasses.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/player/mmidiplayer.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/preview/pmidifile.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/contexts/mcontext.h"
#include "model/root/mproject.h"
#include "tessel/tests/midi/model/midiparttesting.h"
#include "transport/transport/tgtransport.h"

#include <benchmark/benchmark.h>

#include "boundstable.h"
#include "platform/threads/monotonic.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

// Heap allocations, counted only in this benchmark's own program (the debug
// tree links every benchmark into one program that only has to build).
#ifndef main
// The replacement pairs malloc with free; g++ cannot see that through the
// inlined standard containers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace
{
std::atomic<int64> gMidiPlayerBenchAllocations{0};
}
static void* midiPlayerBenchTake(std::size_t size, bool mayThrow)
{
    gMidiPlayerBenchAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    if (mayThrow) throw std::bad_alloc();
    return nullptr;
}
// Every form, the arrays and the nothrow ones included: the containers of
// the tree ask for their blocks through all of them.
void* operator new(std::size_t size)
{
    return midiPlayerBenchTake(size, true);
}
void* operator new[](std::size_t size)
{
    return midiPlayerBenchTake(size, true);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return midiPlayerBenchTake(size, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return midiPlayerBenchTake(size, false);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
static int64 midiPlayerBenchAllocations()
{
    return gMidiPlayerBenchAllocations.load(std::memory_order_relaxed);
}
#else
static int64 midiPlayerBenchAllocations()
{
    return 0;
}
#endif

namespace
{
constexpr double kMidiPlayerBenchWindow = 0.6;
const char* const kMidiPlayerBenchFolder = "/usr/share/games/openttd/baseset/openmsx";

struct MidiPlayerBenchNote
{
    double start;
    double length;
    uint8 status, data1, data2;
};

// The files' notes and other channel messages in seconds, densest first.
std::vector<std::vector<MidiPlayerBenchNote>> midiPlayerBenchFiles()
{
    std::vector<std::vector<MidiPlayerBenchNote>> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kMidiPlayerBenchFolder, error))
    {
        if (entry.path().extension() != ".mid") continue;
        PMidiFile file(entry.path().string().c_str());
        if (!file.load()) continue;
        std::vector<MidiPlayerBenchNote> notes;
        std::vector<std::size_t> open(16 * 128, std::size_t(-1));
        for (const PMidiFile::Event& each : file.getEvents())
        {
            if (each.bytes.empty() || each.bytes[0] >= 0xF0 || each.bytes.size() < 2) continue;
            const uint8 status = each.bytes[0];
            const uint8 data2 = each.bytes.size() > 2 ? each.bytes[2] : 0;
            const double at = file.secondsAt(each.tick);
            const std::size_t slot = std::size_t((status & 15) * 128 + (each.bytes[1] & 127));
            if ((status & 0xF0) == 0x90 && data2 > 0)
            {
                open[slot] = notes.size();
                notes.push_back({at, 0.0, status, each.bytes[1], data2});
            }
            else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90)
            {
                if (open[slot] != std::size_t(-1)) notes[open[slot]].length = at - notes[open[slot]].start;
                open[slot] = std::size_t(-1);
            }
            else
                notes.push_back({at, 0.0, status, each.bytes[1], data2});
        }
        if (!notes.empty()) files.push_back(std::move(notes));
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return files;
}

double midiPlayerBenchLength(const std::vector<MidiPlayerBenchNote>& notes)
{
    double end = 0.0;
    for (const MidiPlayerBenchNote& each : notes)
        end = std::max(end, each.start + each.length);
    return end;
}

// The project: `tracks` tracks, the files (or the `cycle` densest) taken in turn.
struct MidiPlayerBenchProject
{
    MidiPlayerBenchProject(const std::vector<std::vector<MidiPlayerBenchNote>>& files, int tracks, int cycle = 0)
    {
        const std::size_t taken = cycle > 0 ? std::min(files.size(), std::size_t(cycle)) : files.size();
        FHostClasses::runRegistrars();
        TGTransport::setIdleLock(&idle);
        transport = new TGTransport;
        transport->setTransportState(TGTransport::kOffline);
        MMidiPlayer::startUp();
        tree.root->tempo = &tempo;
        auto* context = new MEditContext(tree.root);
        MProject::instance()->setCurrentContext(context);
        context->releaseRef();
        for (int i = 0; i < tracks; ++i)
        {
            const std::vector<MidiPlayerBenchNote>& notes = files[std::size_t(i) % taken];
            MMidiTrackEvent* event = MMidiTrackEvent::create(tree.root);
            event->retain();
            MidiPartTesting::insert(tree.top, event);
            auto* part = new MMidiPartEvent(u"Part", TTimeDomain());
            length = std::max(length, midiPlayerBenchLength(notes));
            part->setLength(midiPlayerBenchLength(notes) + 1.0);
            for (const MidiPlayerBenchNote& each : notes)
            {
                PMidiEvent engine(each.status, each.data1, each.data2);
                MMidiEvent* made = MMidiEvent::createFromEngineEvent(engine);
                if (!made) continue;
                made->setStart(each.start);
                if ((each.status & 0xF0) == 0x90) made->setLength(each.length);
                MidiPartTesting::insert(part->getChildNode(), made);
            }
            MidiPartTesting::insert(event->getChildNode(), part);
            MMidiTrack* track = event->getMidiTrack();
            track->setRoot(tree.root);
            track->activate();
            events.push_back(event);
        }
    }
    ~MidiPlayerBenchProject()
    {
        for (MMidiTrackEvent* event : events)
        {
            event->getMidiTrack()->deactivate();
            event->releaseRef();
        }
        MProject::instance()->setCurrentContext(nullptr);
        tree.root->tempo = nullptr;
        transport->releaseRef();
        TGTransport::setIdleLock(nullptr);
    }

    FLock idle;
    TGTransport* transport = nullptr;
    MidiPartTesting::FixedTempo tempo{120.0};
    MidiPartTesting::PartTree tree;
    std::vector<MMidiTrackEvent*> events;
    double length = 0.0;
};

void MidiPlayerPass(benchmark::State& state)
{
    const auto files = midiPlayerBenchFiles();
    if (files.empty())
    {
        state.SkipWithError("no MIDI files in /usr/share/games/openttd/baseset/openmsx (./dev deps)");
        return;
    }
    MidiPlayerBenchProject project(files, static_cast<int>(state.range(0)));
    MMidiPlayer* player = MMidiPlayer::instance();
    double at = 0.0;
    // The first passes fill the pools and grow the player's arrays: the
    // counter is the steady state's.
    for (int i = 0; i < 20; ++i, at += 0.3)
        player->collect(at, at + kMidiPlayerBenchWindow, player->getPosition(), MPlayRange::kNormal);
    int64 allocations = 0;
    int64 passes = 0;
    for (auto _ : state)
    {
        const int64 before = midiPlayerBenchAllocations();
        player->collect(at, at + kMidiPlayerBenchWindow, player->getPosition(), MPlayRange::kNormal);
        allocations += midiPlayerBenchAllocations() - before;
        ++passes;
        at += 0.3;
        if (at > project.length) at = 0.0;
    }
    PMidiOutput::waitForPosted();
    state.counters["allocations_per_pass"] = passes ? double(allocations) / double(passes) : 0.0;
    state.counters["tracks"] = double(state.range(0));
}

// The mean wall-clock time of a steady pass over `project`, after the
// passes that fill the pools.
double midiPlayerBenchPassNs(const MidiPlayerBenchProject& project, int passes)
{
    MMidiPlayer* player = MMidiPlayer::instance();
    double at = 0.0;
    for (int i = 0; i < 20; ++i, at += 0.3)
        player->collect(at, at + kMidiPlayerBenchWindow, player->getPosition(), MPlayRange::kNormal);
    const int64 from = Platform::monotonicNanoseconds();
    for (int i = 0; i < passes; ++i)
    {
        player->collect(at, at + kMidiPlayerBenchWindow, player->getPosition(), MPlayRange::kNormal);
        at += 0.3;
        if (at > project.length) at = 0.0;
    }
    const int64 to = Platform::monotonicNanoseconds();
    PMidiOutput::waitForPosted();
    return double(to - from) / passes;
}

// The reference: the same windows found in sorted arrays and copied out.
void PlainWindowCopy(benchmark::State& state)
{
    const auto files = midiPlayerBenchFiles();
    if (files.empty())
    {
        state.SkipWithError("no MIDI files in /usr/share/games/openttd/baseset/openmsx (./dev deps)");
        return;
    }
    std::vector<const std::vector<MidiPlayerBenchNote>*> tracks;
    double length = 0.0;
    for (int i = 0; i < 32; ++i)
    {
        tracks.push_back(&files[std::size_t(i) % files.size()]);
        length = std::max(length, midiPlayerBenchLength(*tracks.back()));
    }
    std::vector<MidiPlayerBenchNote> out;
    out.reserve(1 << 16);
    double at = 0.0;
    for (auto _ : state)
    {
        out.clear();
        for (const auto* notes : tracks)
        {
            auto first = std::lower_bound(notes->begin(), notes->end(), at,
                                          [](const MidiPlayerBenchNote& n, double t) { return n.start < t; });
            for (auto it = first; it != notes->end() && it->start < at + kMidiPlayerBenchWindow; ++it)
                out.push_back(*it);
        }
        benchmark::DoNotOptimize(out.data());
        at += 0.3;
        if (at > length) at = 0.0;
    }
}

} // namespace

BENCHMARK(MidiPlayerPass)->ArgName("tracks")->Arg(32)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWindowCopy)->Unit(benchmark::kMillisecond);

namespace
{

constexpr int kMidiPlayerBenchRepeats = 5;

// The pass's cost per track at 64 tracks against 8, each repeat timing one
// right after the other; both take the 8 densest files in turn, so that a
// track holds the same on average.
void midiPlayerBenchBounds()
{
    const auto files = midiPlayerBenchFiles();
    BenchSupport::BoundRows rows;
    BenchSupport::BoundRow& perTrack =
        rows.add("64 tracks: cost per track of a pass", "8 tracks' cost per track", true, 1.25);
    if (!files.empty())
        for (int repeat = 0; repeat < kMidiPlayerBenchRepeats; ++repeat)
        {
            double few = 0.0;
            {
                MidiPlayerBenchProject project(files, 8, 8);
                few = midiPlayerBenchPassNs(project, 200) / 8;
            }
            MidiPlayerBenchProject project(files, 64, 8);
            perTrack.samples.push_back(midiPlayerBenchPassNs(project, 200) / 64 / few);
        }
    std::printf("\nMIDI player bounds: medians of %d repeats, each ratio taken within one repeat\n",
                kMidiPlayerBenchRepeats);
    BenchSupport::printBoundRows(rows, 40);
}

} // namespace

// The benchmarks as usual, then the bounds table; --bounds_only runs only the table.
int main(int argc, char** argv)
{
    return BenchSupport::runWithBounds(argc, argv, midiPlayerBenchBounds);
}
