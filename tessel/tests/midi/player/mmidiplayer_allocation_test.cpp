// A player pass in steady state takes nothing from the heap beyond the
// engine events' pool: the global operator new of this program counts what
// the test's own thread asks for while a pass runs.

#include "base/notify/fhostclasses.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/player/mmidiplayer.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/contexts/mcontext.h"
#include "model/root/mproject.h"
#include "transport/transport/tgtransport.h"

#include "../channel/midichanneltestsupport.h"
#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

// The replacements pair malloc with free, which g++ cannot see through the
// inlined standard containers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
constexpr int kMidiAllocationSites = 8;
constexpr int kMidiAllocationDepth = 12;

// Only the counting thread counts, and only while `gMidiAllocationCounting`.
std::atomic<bool> gMidiAllocationCounting{false};
thread_local bool tMidiAllocationCounts = false;
thread_local bool tMidiAllocationInside = false;
std::atomic<int> gMidiAllocationCount{0};
void* gMidiAllocationSites[kMidiAllocationSites][kMidiAllocationDepth];
int gMidiAllocationSiteDepth[kMidiAllocationSites];

void* midiAllocationTake(std::size_t size, bool mayThrow)
{
    if (tMidiAllocationCounts && gMidiAllocationCounting.load(std::memory_order_relaxed) &&
        !tMidiAllocationInside)
    {
        tMidiAllocationInside = true;
        const int index = gMidiAllocationCount.fetch_add(1);
        if (index < kMidiAllocationSites)
            gMidiAllocationSiteDepth[index] = backtrace(gMidiAllocationSites[index], kMidiAllocationDepth);
        tMidiAllocationInside = false;
    }
    if (void* block = std::malloc(size ? size : 1)) return block;
    if (mayThrow) throw std::bad_alloc();
    return nullptr;
}
} // namespace

void* operator new(std::size_t size)
{
    return midiAllocationTake(size, true);
}
void* operator new[](std::size_t size)
{
    return midiAllocationTake(size, true);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return midiAllocationTake(size, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return midiAllocationTake(size, false);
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

namespace
{
using namespace MidiPartTesting;

// Counts this thread's heap requests over one scope.
class MidiAllocationCount
{
public:
    MidiAllocationCount()
    {
        // The unwinder loads on its first use; that is no pass's allocation.
        void* warm[2];
        backtrace(warm, 2);
        gMidiAllocationCount = 0;
        tMidiAllocationCounts = true;
        gMidiAllocationCounting = true;
    }
    ~MidiAllocationCount() { stop(); }
    int stop()
    {
        gMidiAllocationCounting = false;
        tMidiAllocationCounts = false;
        return gMidiAllocationCount.load();
    }
    // Where the first allocations came from, for the failure message.
    static void printSites()
    {
        const int count = std::min(gMidiAllocationCount.load(), kMidiAllocationSites);
        for (int i = 0; i < count; ++i)
        {
            std::fprintf(stderr, "allocation %d:\n", i);
            backtrace_symbols_fd(gMidiAllocationSites[i], gMidiAllocationSiteDepth[i], 2);
        }
    }
};

// A project of several MIDI tracks with dense parts, played through the
// global player.
struct MidiAllocationProject
{
    static constexpr int kTracks = 6;
    static constexpr double kLength = 20.0;

    MidiAllocationProject()
    {
        FHostClasses::runRegistrars();
        TGTransport::setIdleLock(&idle);
        transport = new TGTransport;
        transport->setTransportState(TGTransport::kOffline);
        MMidiPlayer::startUp();
        tree.root->tempo = &tempo;
        auto* context = new MEditContext(tree.root);
        MProject::instance()->setCurrentContext(context);
        context->releaseRef();
        // What the device receives is no pass's allocation.
        synth->events.reserve(1 << 16);
        for (int i = 0; i < kTracks; ++i)
        {
            MMidiTrackEvent* event = MMidiTrackEvent::create(tree.root);
            event->retain();
            insert(tree.top, event);
            auto* part = new MMidiPartEvent(u"Part", TTimeDomain());
            part->setLength(kLength + 1.0);
            // One part transposed, one shifted in velocity: their paths count too.
            if (i == 1) part->setTransposeValue(7);
            if (i == 2) part->setVelocityValue(-10);
            for (int n = 0; n < int(kLength * 40.0); ++n)
            {
                auto* note = new MMidiNote(uint8(36 + (n * 7 + i) % 60), uint8(40 + n % 80));
                note->setStart(n * 0.025);
                note->setLength(0.1 + (n % 5) * 0.05);
                insert(part->getChildNode(), note);
                if (n % 8 == 0)
                {
                    PMidiEvent engine(0xB0, 7, uint8(n % 128));
                    MMidiEvent* controller = MMidiEvent::createFromEngineEvent(engine);
                    controller->setStart(n * 0.025 + 0.01);
                    insert(part->getChildNode(), controller);
                }
            }
            insert(event->getChildNode(), part);
            MMidiTrack* track = event->getMidiTrack();
            track->setOutput(synth->input);
            track->setRoot(tree.root);
            track->activate();
            events.push_back(event);
        }
    }
    ~MidiAllocationProject()
    {
        for (MMidiTrackEvent* event : events)
        {
            event->getMidiTrack()->deactivate();
            event->getMidiTrack()->setOutput(nullptr);
            event->releaseRef();
        }
        synth->release();
        MProject::instance()->setCurrentContext(nullptr);
        tree.root->tempo = nullptr;
        transport->releaseRef();
        TGTransport::setIdleLock(nullptr);
    }
    // One pass of the player's look-ahead from `at`.
    void pass(double at)
    {
        MMidiPlayer* player = MMidiPlayer::instance();
        player->collect(at, at + player->lookahead(), player->getPosition(), MPlayRange::kNormal);
    }

    FLock idle;
    TGTransport* transport = nullptr;
    FixedTempo tempo{120.0};
    PartTree tree;
    MidiChannelTest::Capture* synth = new MidiChannelTest::Capture;
    std::vector<MMidiTrackEvent*> events;
};

TEST(MidiPlayerAllocation, ASteadyPassTakesNothingFromTheHeap)
{
    MidiAllocationProject project;
    // The first passes fill the pools and grow the player's arrays.
    double at = 0.0;
    for (; at < 3.0; at += 0.3)
        project.pass(at);
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    for (int round = 0; round < 5; ++round, at += 0.3)
    {
        int taken = 0;
        {
            MidiAllocationCount count;
            project.pass(at);
            taken = count.stop();
        }
        if (taken != 0) MidiAllocationCount::printSites();
        EXPECT_EQ(taken, 0) << "pass at " << at;
        // The output's sender thread empties the pool's events between passes,
        // as the timer thread's wake-ups leave it time to.
        ASSERT_TRUE(PMidiOutput::waitForPosted());
    }
    EXPECT_GT(project.synth->count(), 0u);
}

} // namespace
