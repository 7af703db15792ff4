// The export bus: the ring's size, which part of each block an export range
// takes, the export thread handing blocks on in order, a processor that
// refuses, a full ring, waiting for room, and the ring across arrangement
// changes.

#include "audio/export/qebopexportbus.h"
#include "base/object/fclass.h"

#include "exporttestrig.h"

#include "../support/qebtestnulldriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{

// Sample i of channel c holds position + i + c / 4, exact in a float at test positions.
float exportRamp(int64 position, int32 channel)
{
    return float(position) + 0.25f * float(channel);
}

// An offline root with one stereo export bus fed by a ramp source.
class ExportBusTest : public ::testing::Test
{
protected:
    void SetUp() override { makeBus(64); }
    void TearDown() override { dropBus(); }

    void makeBus(int32 blockSize)
    {
        rig = std::make_unique<ExportOfflineRoot>(blockSize);
        bus = new QebOpExportBus(u"export bus", QebOpBus::kPlain, &processor);
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        bus->setArrangement(stereo, stereo);
        rig->root.addChild(bus);
        source = std::make_unique<ExportPositionSource>(rig->root, 2, blockSize, &exportRamp);
        bus->addSource(source.get());
        connect();
    }
    void dropBus()
    {
        if (!bus) return;
        rig->root.removeAllChildren();
        bus->releaseRef();
        bus = nullptr;
        source.reset();
        rig.reset();
    }
    void connect()
    {
        pool.beginAssignment(rig->root.getBlockSize());
        bus->connectBuffers(&pool);
        pool.settle();
        bus->connectBuffers(&pool);
    }
    // One block: the bus processes at the root's position, then the root moves on.
    void runBlocks(int32 count)
    {
        for (int32 i = 0; i < count; ++i)
        {
            bus->process();
            rig->step();
        }
    }
    bool waitForBlocks(size_t count)
    {
        return processor.waitUntil([count](ExportMemoryProcessor& p) { return p.received.size() >= count; });
    }

    ExportMemoryProcessor processor{2};
    std::unique_ptr<ExportOfflineRoot> rig;
    std::unique_ptr<ExportPositionSource> source;
    ABufferPool pool;
    QebOpExportBus* bus = nullptr;
};

} // namespace

TEST(ExportBusRing, HoldsAboutFiveSecondsOfBlocksBetweenEightAndTwoHundredFiftySix)
{
    struct Case
    {
        double rate;
        int32 block;
        int32 entries;
    };
    const Case cases[] = {
        {44100.0, 1024, 215}, {44100.0, 32, 256}, {44100.0, 65536, 8}, {48000.0, 4096, 58},
        {96000.0, 8192, 58},  {8000.0, 8192, 8},  {44100.0, 862, 255}, {44100.0, 0, 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QebOpExportBus::computeRingSize(c.rate, c.block), c.entries)
            << c.rate << " Hz, " << c.block;
}

TEST(ExportBusRing, ConnectingBuffersMakesTheRingForTheBusesChannelsAndBlock)
{
    ExportOfflineRoot rig(1024);
    auto* bus = new QebOpExportBus(u"export bus");
    ASpeakerArrangement surround(ASpeakerArrangement::k51);
    bus->setArrangement(surround, surround);
    rig.root.addChild(bus);
    EXPECT_EQ(bus->getRingSize(), 0);
    bus->connectBuffers(nullptr);
    EXPECT_EQ(bus->getRingSize(), 215);
    EXPECT_EQ(bus->getRingChannels(), 6);
    EXPECT_TRUE(bus->isDrained());
    EXPECT_EQ(bus->getPassMarker(), -1);
    EXPECT_FALSE(bus->isFailed());
    EXPECT_FALSE(bus->isComplete());
    rig.root.removeAllChildren();
    bus->releaseRef();
}

TEST(ExportBusRing, BothExportClassesAreMadeByName)
{
    for (const char* name : {"QebOpExportBus", "QebOpFreezeExporter"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isA(name));
        EXPECT_TRUE(made->isA("QebOpBus")) << name;
        made->releaseRef();
    }
}

TEST_F(ExportBusTest, TheRangeDecidesWhichFramesOfEachBlockAreQueued)
{
    struct Expected
    {
        int64 start;
        int32 frames;
    };
    struct Case
    {
        const char* what;
        int64 rangeStart;
        int64 rangeEnd;
        int64 latency; // of the bus, in samples
        int32 blocks;
        std::vector<Expected> queued;
        bool whole = true;   // every frame of the range queued
        bool missed = false; // the first block lay past the range's start
    };
    const Case cases[] = {
        {"inside blocks at both ends", 100, 300, 0, 6, {{100, 28}, {128, 64}, {192, 64}, {256, 44}}},
        {"on block boundaries", 128, 256, 0, 6, {{128, 64}, {192, 64}}},
        {"one block", 0, 64, 0, 3, {{0, 64}}},
        {"a few frames inside one block", 70, 75, 0, 3, {{70, 5}}},
        {"empty", 64, 64, 0, 3, {}},
        // Frames -50 to 0 were never rendered: nothing goes, the start is missed.
        {"ahead of the first block", -50, 10, 0, 2, {}, false, true},
        {"behind the blocks run", 1000, 2000, 0, 4, {}, false, false},
        {"the bus's latency moves its positions",
         100,
         300,
         10,
         6,
         {{100, 38}, {138, 64}, {202, 64}, {266, 34}}},
        // 15 / 44100 x 44100 falls just short of 15: the latency is rounded, not truncated.
        {"a latency that seconds do not hold exactly", 15, 79, 15, 3, {{15, 64}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dropBus();
        processor.received.clear();
        makeBus(64);
        bus->setLatency(static_cast<double>(c.latency) / rig->root.getSampleRate());
        bus->setExportRange(c.rangeStart, c.rangeEnd);
        runBlocks(c.blocks);
        ASSERT_TRUE(waitForBlocks(c.queued.size()));
        EXPECT_FALSE(bus->isFailed());
        EXPECT_EQ(bus->isRangeCaptured(), c.whole);
        EXPECT_EQ(bus->isStartMissed(), c.missed);
        const std::vector<ExportReceivedBlock> received = processor.takeReceived();
        ASSERT_EQ(received.size(), c.queued.size());
        for (size_t b = 0; b < received.size(); ++b)
        {
            const ExportReceivedBlock& block = received[b];
            EXPECT_EQ(block.start, c.queued[b].start) << b;
            EXPECT_EQ(block.frames, c.queued[b].frames) << b;
            EXPECT_EQ(block.end, c.queued[b].start + c.queued[b].frames) << b;
            EXPECT_EQ(block.bus, static_cast<CmObject*>(bus));
            // What was captured at bus position q is what the source made at root position q - latency.
            for (int32 ch = 0; ch < 2; ++ch)
                for (int32 i = 0; i < block.frames; ++i)
                    ASSERT_EQ(block.channels[static_cast<size_t>(ch)][static_cast<size_t>(i)],
                              exportRamp(block.start + i - c.latency, ch))
                        << "block " << b << " channel " << ch << " frame " << i;
        }
        EXPECT_TRUE(qebTestWaitFor([this] { return bus->isDrained(); }));
    }
}

// The engine's clock jumps (a real-time start mapped late, a driver that
// skipped): after queued blocks a jump either way would leave a hole or a
// repeat in the file and fails the export; before any block it is a missed
// start, which a restart of the capture renders from the range's start.
TEST_F(ExportBusTest, AClockThatJumpsLeavesNoHoleOrRepeatInTheQueue)
{
    struct Case
    {
        const char* what;
        int64 rangeEnd;
        int32 blocksBefore;
        int64 jumpTo;
        bool failed;
        bool missed;
        size_t queued;
    };
    const Case cases[] = {
        {"forward after queued blocks", 1000, 2, 256, true, false, 2},
        {"back after queued blocks", 1000, 2, 64, true, false, 2},
        {"past the end after queued blocks", 300, 2, 512, true, false, 2},
        {"past the start before any block", 1000, 0, 200, false, true, 0},
        {"past the end before any block", 300, 0, 512, false, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dropBus();
        processor.received.clear();
        makeBus(64);
        bus->setExportRange(0, c.rangeEnd);
        runBlocks(c.blocksBefore);
        rig->root.setOfflinePosition(c.jumpTo);
        runBlocks(1);
        ASSERT_TRUE(waitForBlocks(c.queued));
        EXPECT_TRUE(qebTestWaitFor([this] { return bus->isDrained(); }));
        EXPECT_EQ(bus->isFailed(), c.failed);
        EXPECT_EQ(bus->isStartMissed(), c.missed);
        EXPECT_FALSE(bus->isRangeCaptured());
        EXPECT_EQ(processor.takeReceived().size(), c.queued);
        if (!c.missed) continue;

        bus->restartCapture();
        EXPECT_FALSE(bus->isStartMissed());
        rig->root.setOfflinePosition(0);
        const auto blocks = static_cast<int32>((c.rangeEnd + 63) / 64);
        runBlocks(blocks);
        ASSERT_TRUE(waitForBlocks(static_cast<size_t>(blocks)));
        EXPECT_FALSE(bus->isFailed());
        EXPECT_FALSE(bus->isStartMissed());
        EXPECT_TRUE(bus->isRangeCaptured());
        int64 next = 0;
        for (const ExportReceivedBlock& block : processor.takeReceived())
        {
            EXPECT_EQ(block.start, next);
            next = block.end;
        }
        EXPECT_EQ(next, c.rangeEnd);
    }
}

TEST_F(ExportBusTest, OutputsAreSilentBeforeTheRangeStartAndCarryTheMixFromThere)
{
    bus->setExportRange(100, 1000);
    runBlocks(1); // 0..64: wholly before the range
    for (int32 ch = 0; ch < 2; ++ch)
        for (int32 i = 0; i < 64; ++i)
            ASSERT_EQ(bus->outputBufferAt(0, ch)[i], 0.0f) << ch << " " << i;
    runBlocks(1); // 64..128: the range starts at frame 36
    for (int32 ch = 0; ch < 2; ++ch)
        for (int32 i = 0; i < 64; ++i)
            ASSERT_EQ(bus->outputBufferAt(0, ch)[i], i < 36 ? 0.0f : exportRamp(64 + i, ch))
                << ch << " " << i;
    EXPECT_EQ(bus->getCurrentPosition(), 64);
}

TEST_F(ExportBusTest, NothingIsCapturedWhileTheEngineDoesNotRun)
{
    QebProcessRoot stopped;
    stopped.prepare();
    ASSERT_FALSE(stopped.isRunning());
    rig->root.removeChild(bus);
    stopped.addChild(bus);
    bus->setExportRange(0, 100000);
    for (int32 i = 0; i < 4; ++i)
        bus->process();
    EXPECT_EQ(bus->countQueued(), 0);
    EXPECT_FALSE(bus->isFailed());
    stopped.removeChild(bus);
    rig->root.addChild(bus);
}

TEST_F(ExportBusTest, ARefusedBlockStaysInTheRingWithTheLaterOnesUntilTheProcessorTakesIt)
{
    processor.setRefuse(true);
    bus->setRoomTimeouts(20, 10000);
    bus->setExportRange(0, 1 << 20);
    const int32 blocks = bus->getRingSize() / 4 + 10;
    runBlocks(1);
    ASSERT_TRUE(processor.waitUntil([](ExportMemoryProcessor& p) { return p.offers >= 1; }));
    runBlocks(blocks - 1);
    // The thread marks the bus failed only after the processor's refusal returns.
    EXPECT_TRUE(qebTestWaitFor([this] { return bus->isFailed(); }));
    EXPECT_EQ(bus->countQueued(), blocks);
    EXPECT_FALSE(bus->isDrained());
    // Every offer so far was the first block: drain stops at the refusal.
    for (int64 start : processor.takeOfferedStarts())
        EXPECT_EQ(start, 0);
    EXPECT_TRUE(processor.takeReceived().empty());

    // The renderer waiting for room wakes the thread, which offers the first block again.
    processor.setRefuse(false);
    EXPECT_TRUE(bus->waitForRoom());
    ASSERT_TRUE(waitForBlocks(static_cast<size_t>(blocks)));
    const std::vector<ExportReceivedBlock> received = processor.takeReceived();
    ASSERT_EQ(received.size(), static_cast<size_t>(blocks));
    for (int32 b = 0; b < blocks; ++b)
        EXPECT_EQ(received[static_cast<size_t>(b)].start, int64{64} * b) << b;
    EXPECT_TRUE(qebTestWaitFor([this] { return bus->isDrained(); }));
}

TEST_F(ExportBusTest, WaitingForRoomAnswersAtOnceBelowAQuarterAndGivesUpWithFailedSet)
{
    processor.setRefuse(true);
    bus->setRoomTimeouts(10, 60);
    bus->setExportRange(0, 1 << 20);
    EXPECT_TRUE(bus->waitForRoom()); // empty
    const int32 quarter = bus->getRingSize() / 4;
    runBlocks(quarter - 1);
    EXPECT_EQ(bus->countQueued(), quarter - 1);
    EXPECT_TRUE(bus->waitForRoom());
    runBlocks(1);
    EXPECT_FALSE(bus->waitForRoom());
    EXPECT_TRUE(bus->isFailed());
    EXPECT_EQ(QebOpExportBus::kRoomTimeoutMs, 5000);
    EXPECT_EQ(QebOpExportBus::kRoomWakeMs, 1000);
}

// The renderer's wakes, with the thread's own poll too long to drain anything
// in the test: an offline render outruns that poll, and waiting for it made
// every quarter of the ring a pause of the render.
class ExportBusWakeTest : public ExportBusTest
{
protected:
    void SetUp() override
    {
        ExportBusTest::SetUp();
        bus->setThreadPollMs(600000);
        // The thread may be inside its last short poll: past it, it waits long.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        bus->setRoomTimeouts(600000, 3000);
        bus->setExportRange(0, 1 << 20);
    }
    int32 received() { return static_cast<int32>(processor.takeReceived().size()); }
};

TEST_F(ExportBusWakeTest, WaitingForRoomPastAQuarterWakesTheThreadAndReturnsOnceItDrained)
{
    const int32 quarter = bus->getRingSize() / 4;
    runBlocks(quarter + 3);
    EXPECT_TRUE(bus->waitForRoom());
    EXPECT_FALSE(bus->isFailed());
    EXPECT_GE(received(), 4);
    EXPECT_LT(bus->countQueued() * 4, bus->getRingSize());
    // The renderer's end: what is left, and what was queued after the last
    // drain began, is handed on at the wakes it asks for.
    runBlocks(2);
    EXPECT_TRUE(bus->waitUntilDrained(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_TRUE(bus->isDrained());
    EXPECT_EQ(received(), quarter + 5);
}

TEST_F(ExportBusWakeTest, WaitingForTheDrainGivesUpOnARefusedBlock)
{
    processor.setRefuse(true);
    runBlocks(3);
    EXPECT_FALSE(bus->waitUntilDrained(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_TRUE(bus->isFailed());
    EXPECT_EQ(bus->countQueued(), 3);
    EXPECT_EQ(received(), 0);
}

TEST_F(ExportBusWakeTest, AnEighthQueuedWakesTheThreadBesideTheRenderAndLessDoesNot)
{
    const int32 eighth = (bus->getRingSize() + 7) / 8;
    runBlocks(eighth - 1);
    EXPECT_TRUE(bus->waitForRoom());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(received(), 0);
    runBlocks(1);
    EXPECT_TRUE(bus->waitForRoom());
    EXPECT_TRUE(waitForBlocks(static_cast<size_t>(eighth)));
    EXPECT_TRUE(qebTestWaitFor([this] { return bus->isDrained(); }));
}

TEST_F(ExportBusWakeTest, ADrainAskedForAfterARefusalOffersTheBlockAgainOnlyOnceMoreWasQueued)
{
    processor.setRefuse(true);
    runBlocks(1);
    bus->requestDrain();
    ASSERT_TRUE(processor.waitUntil([](ExportMemoryProcessor& p) { return p.offers == 1; }));
    ASSERT_TRUE(qebTestWaitFor([this] { return bus->isHeldByRefusal(); }));
    // Nothing new: the refused block waits for a wake after a second without room.
    bus->requestDrain();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(processor.takeOfferedStarts().size(), 1u);
    processor.setRefuse(false);
    runBlocks(1);
    bus->requestDrain();
    ASSERT_TRUE(waitForBlocks(2));
    const std::vector<ExportReceivedBlock> blocks = processor.takeReceived();
    EXPECT_EQ(blocks[0].start, 0);
    EXPECT_EQ(blocks[1].start, 64);
}

TEST_F(ExportBusTest, AFullRingDropsTheBlockAndSetsFailedWithoutOverwritingQueuedOnes)
{
    processor.closeGate();
    bus->setExportRange(0, 1 << 20);
    runBlocks(1);
    // The export thread holds the first entry at the gate; the ring keeps one entry free.
    ASSERT_TRUE(processor.waitUntil([](ExportMemoryProcessor& p) { return p.atGate; }));
    const int32 room = bus->getRingSize() - 1;
    runBlocks(room - 1);
    EXPECT_FALSE(bus->isFailed());
    EXPECT_EQ(bus->countQueued(), room);
    const int64 dropped = rig->position();
    runBlocks(1);
    EXPECT_TRUE(bus->isFailed());
    EXPECT_EQ(bus->countQueued(), room);

    processor.openGate();
    ASSERT_TRUE(waitForBlocks(static_cast<size_t>(room)));
    const std::vector<ExportReceivedBlock> received = processor.takeReceived();
    ASSERT_EQ(received.size(), static_cast<size_t>(room));
    for (int32 b = 0; b < room; ++b)
    {
        const ExportReceivedBlock& block = received[static_cast<size_t>(b)];
        ASSERT_EQ(block.start, int64{64} * b);
        ASSERT_NE(block.start, dropped);
        EXPECT_EQ(block.channels[1][63], exportRamp(block.start + 63, 1)) << b;
    }
}

TEST_F(ExportBusTest, ANewArrangementForgetsTheRingUntilBuffersAreConnectedAgain)
{
    bus->setExportRange(0, 1 << 20);
    ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    bus->setArrangement(mono, mono);
    processor.setChannelCount(1);
    EXPECT_EQ(bus->getRingSize(), 0);
    // Without a ring a block is never handed on from the audio thread: it is dropped.
    runBlocks(1);
    EXPECT_TRUE(bus->isFailed());
    EXPECT_TRUE(processor.takeReceived().empty());

    connect();
    EXPECT_EQ(bus->getRingChannels(), 1);
    EXPECT_EQ(bus->getRingSize(), 256);
    runBlocks(1);
    ASSERT_TRUE(waitForBlocks(1));
    EXPECT_EQ(processor.takeReceived().front().start, 64);
}

TEST_F(ExportBusTest, BlocksStillQueuedWhenTheRingIsMadeAnewAreHandedOnFirst)
{
    processor.setRefuse(true);
    bus->setExportRange(0, 1 << 20);
    runBlocks(3);
    ASSERT_TRUE(qebTestWaitFor([this] { return bus->isHeldByRefusal(); }));
    processor.setRefuse(false);
    connect(); // a buffer update while the export runs
    std::vector<ExportReceivedBlock> received = processor.takeReceived();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].start, 128);
    EXPECT_TRUE(bus->isDrained());

    processor.setRefuse(true);
    runBlocks(2);
    ASSERT_TRUE(qebTestWaitFor([this] { return bus->isHeldByRefusal(); }));
    processor.setRefuse(false);
    ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    bus->setArrangement(mono, mono);
    received = processor.takeReceived();
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[4].start, 256);
}

TEST_F(ExportBusTest, ABusGoesWhileBlocksAreStillQueued)
{
    processor.setRefuse(true);
    bus->setExportRange(0, 1 << 20);
    runBlocks(8);
    ASSERT_TRUE(processor.waitUntil([](ExportMemoryProcessor& p) { return p.offers >= 1; }));
    bus->finish();
    dropBus(); // joins the export thread; the queued blocks go with the ring
    EXPECT_TRUE(processor.takeReceived().empty());
}

// The renderer finishes the bus before it tells the processor, which may
// close its file then: a refused block left in the ring, or one queued
// later, is offered to it no more, by a drain or by a ring made anew.
TEST_F(ExportBusTest, AfterTheFinishNothingIsOfferedToTheProcessor)
{
    processor.setRefuse(true);
    bus->setExportRange(0, 1 << 20);
    runBlocks(4);
    ASSERT_TRUE(qebTestWaitFor([this] { return bus->isFailed(); }));
    bus->finish();
    processor.setRefuse(false);
    const std::vector<int64> offeredBefore = processor.takeOfferedStarts();
    ASSERT_FALSE(offeredBefore.empty());

    bus->drain();
    runBlocks(2);
    bus->drain();
    connect();
    EXPECT_EQ(processor.takeOfferedStarts(), offeredBefore);
    EXPECT_TRUE(processor.takeReceived().empty());
}

// The renderer asks for room on its own thread while a buffer update makes
// the ring anew on another: it reads the ring's size without the drain lock.
TEST_F(ExportBusTest, TheRendererMayWaitForRoomWhileTheRingIsMadeAnew)
{
    std::atomic<bool> done{false};
    std::atomic<int32> refusals{0};
    std::thread renderer(
        [&]
        {
            while (!done.load())
                if (!bus->waitForRoom()) refusals.fetch_add(1);
        });
    for (int32 i = 0; i < 50; ++i)
        connect();
    done.store(true);
    renderer.join();
    EXPECT_EQ(refusals.load(), 0);
    EXPECT_FALSE(bus->isFailed());
    EXPECT_EQ(bus->getRingSize(), QebOpExportBus::computeRingSize(rig->root.getSampleRate(), 64));
}
