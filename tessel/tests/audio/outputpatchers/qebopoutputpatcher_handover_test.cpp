// The handover between an output patcher and its bus: which blocks are
// recorded, which one the bus finds for its position, and what is dropped
// when the bus stops.
#include "outpharness.h"

#include <gtest/gtest.h>

#include <vector>

TEST(OutpHandover, ABlockIsRecordedOnlyWhileTheRecordingCountIsOdd)
{
    OutpRig rig;
    QebOpOutputPatcher& patcher = rig.patcher;

    rig.recordInto(0);
    EXPECT_EQ(patcher.getPublishedCount(), 0u) << "the bus never ran";

    patcher.busStarted();
    EXPECT_EQ(patcher.getRunCount(), 1u);
    patcher.busStarted();
    EXPECT_EQ(patcher.getRunCount(), 1u) << "a start of a running bus keeps the parity";
    rig.recordInto(0);
    EXPECT_EQ(patcher.getPublishedCount(), 0u) << "the channel has not seen the start yet";

    EXPECT_TRUE(patcher.outputConsumed());
    EXPECT_EQ(patcher.getRecordingCount(), 1u);
    rig.recordInto(0);
    EXPECT_EQ(patcher.getPublishedCount(), 1u);

    patcher.busStopped();
    patcher.busStopped();
    EXPECT_EQ(patcher.getRunCount(), 2u);
    rig.recordInto(1);
    EXPECT_EQ(patcher.getPublishedCount(), 2u) << "recorded until the channel sees the stop";

    patcher.outputConsumed();
    EXPECT_EQ(patcher.getRecordingCount(), 2u);
    rig.recordInto(2);
    EXPECT_EQ(patcher.getPublishedCount(), 2u);
}

TEST(OutpHandover, APatcherWithoutSpeakersRecordsNothing)
{
    OutpRig rig;
    rig.patcher.setInputArrangement(0, ASpeakerArrangement());
    rig.patcher.busStarted();
    rig.patcher.outputConsumed();
    rig.recordInto(0);
    EXPECT_EQ(rig.patcher.getPublishedCount(), 0u);
}

// Three blocks recorded at positions 0, 64 and 128 into sets 0, 1 and 2, then
// one query of the bus.
TEST(OutpHandover, TheBusTakesABlockOnlyAtAnExactPositionAndNeverWaits)
{
    struct Case
    {
        int64 query;
        bool found;
        int32 set;
        uint32 consumedAfter;
    };
    const Case cases[] = {
        {0, true, 0, 0},     {64, true, 1, 1},   // the older block is skipped on the way
        {128, true, 2, 2},   {32, false, -1, 1}, // between two blocks: the later one stops the walk
        {-64, false, -1, 0},                     // older than every recorded block
        {192, false, -1, 3},                     // newer than every recorded block: all are stale
    };
    for (const Case& test : cases)
    {
        OutpRig rig;
        QebOpOutputPatcher& patcher = rig.patcher;
        patcher.busStarted();
        for (int32 set = 0; set < 3; ++set)
        {
            patcher.outputConsumed();
            rig.recordInto(set);
            rig.advance();
        }
        ASSERT_EQ(patcher.getPublishedCount(), 3u);

        int32 set = -1;
        EXPECT_EQ(patcher.findBlock(test.query, set), test.found) << test.query;
        if (test.found)
        {
            EXPECT_EQ(set, test.set) << test.query;
            EXPECT_EQ(patcher.getLastMatchedSet(), test.set) << test.query;
        }
        EXPECT_EQ(patcher.getConsumedCount(), test.consumedAfter) << test.query;
        if (test.found)
        {
            patcher.consumeBlock();
            EXPECT_EQ(patcher.getConsumedCount(), test.consumedAfter + 1) << test.query;
        }
    }
}

TEST(OutpHandover, TheBusTakesNothingWhileTheRunCountDiffersFromTheRecordingCount)
{
    OutpRig rig;
    QebOpOutputPatcher& patcher = rig.patcher;
    patcher.busStarted();
    patcher.outputConsumed();
    rig.recordInto(0);

    // The bus stopped and started again before the channel looked.
    patcher.busStopped();
    patcher.busStarted();
    int32 set = -1;
    EXPECT_FALSE(patcher.findBlock(0, set));
    EXPECT_EQ(patcher.getConsumedCount(), 0u) << "not even stale blocks are skipped";
}

TEST(OutpHandover, BlocksLeftWhenTheBusStopsAreDroppedAtTheChannelsNextQuery)
{
    OutpRig rig;
    QebOpOutputPatcher& patcher = rig.patcher;
    patcher.busStarted();
    patcher.outputConsumed();
    rig.recordInto(0);
    rig.advance();
    EXPECT_FALSE(patcher.outputConsumed()) << "the running bus has not taken the block";
    EXPECT_FALSE(patcher.outputIdle());
    rig.recordInto(1);
    EXPECT_EQ(patcher.getConsumedCount(), 0u) << "nothing is dropped while the bus runs";

    patcher.busStopped();
    EXPECT_FALSE(patcher.outputIdle()) << "the stop alone drops nothing";
    EXPECT_TRUE(patcher.outputConsumed());
    EXPECT_EQ(patcher.getConsumedCount(), 2u);
    EXPECT_TRUE(patcher.outputIdle());
    EXPECT_EQ(patcher.getRecordingCount(), patcher.getRunCount());
}

// The root starts its positions again at 0 on every resume. Blocks the bus
// left in its earlier run carry later positions and must not hide the new
// ones, even when the bus stopped and started before the channel looked.
TEST(OutpHandover, ABusRestartedBeforeTheChannelLooksFindsTheNewRunsBlocks)
{
    OutpRig rig;
    QebOpOutputPatcher& patcher = rig.patcher;
    patcher.busStarted();
    patcher.outputConsumed();
    rig.advance();
    for (int32 set = 1; set < 4; ++set)
    {
        rig.recordInto(set);
        rig.advance();
    }
    ASSERT_EQ(patcher.getPublishedCount(), 3u);

    rig.root.suspend();
    patcher.busStopped();
    patcher.busStarted();
    rig.root.resume();
    ASSERT_EQ(rig.position(), 0);

    EXPECT_TRUE(patcher.outputConsumed()) << "the earlier run's blocks are dropped";
    rig.recordInto(0);
    int32 set = -1;
    ASSERT_TRUE(patcher.findBlock(0, set));
    EXPECT_EQ(set, 0);
}

// With four buffer sets the ring holds four blocks; a bus further behind
// cannot find the overwritten ones, and still finds the recent ones.
TEST(OutpHandover, ABusFurtherBehindThanTheRingSkipsTheOverwrittenBlocks)
{
    struct Case
    {
        int64 query;
        bool found;
        uint32 consumedAfter;
    };
    const Case cases[] = {
        {5 * 64, true, 5},
        {2 * 64, true, 2},
        {1 * 64, false, 2},
    };
    for (const Case& test : cases)
    {
        OutpRig rig(4);
        QebOpOutputPatcher& patcher = rig.patcher;
        ASSERT_EQ(patcher.getRingSize(), 4);
        patcher.busStarted();
        patcher.outputConsumed();
        for (int32 block = 0; block < 6; ++block)
        {
            rig.recordInto(block % 4);
            rig.advance();
        }
        int32 set = -1;
        EXPECT_EQ(patcher.findBlock(test.query, set), test.found) << test.query;
        if (test.found)
        {
            EXPECT_EQ(set, static_cast<int32>(test.query / 64) % 4) << test.query;
        }
        EXPECT_EQ(patcher.getConsumedCount(), test.consumedAfter) << test.query;
    }
}

TEST(OutpHandover, TheRingFollowsTheBufferSetCountAndStartsEmpty)
{
    // One set keeps the ring inside the patcher, more take it from the
    // heap: every change between the two starts empty and finds its blocks.
    struct Case
    {
        int32 from;
        int32 sets;
        int32 ring;
    };
    for (const Case& test : {Case{2, 1, 1}, Case{2, 4, 4}, Case{2, 3, 4}, Case{1, 2, 2}, Case{1, 4, 4},
                             Case{4, 1, 1}, Case{4, 2, 2}})
    {
        SCOPED_TRACE(::testing::Message() << test.from << " to " << test.sets);
        OutpRig rig(test.from);
        QebOpOutputPatcher& patcher = rig.patcher;
        patcher.busStarted();
        patcher.outputConsumed();
        rig.recordInto(test.from - 1);
        ASSERT_FALSE(patcher.outputIdle());
        patcher.applyBufferSetCount(test.sets);
        EXPECT_EQ(patcher.getRingSize(), test.ring) << test.sets;
        EXPECT_TRUE(patcher.outputIdle()) << "a block of the old ring cannot be found in the new one";
        rig.advance();
        rig.recordInto(test.sets - 1);
        int32 set = -1;
        ASSERT_TRUE(patcher.findBlock(64, set)) << test.sets;
        EXPECT_EQ(set, test.sets - 1);
    }
}

TEST(OutpHandover, BlockBuffersAndFlagsOutsideTheTablesAreNone)
{
    OutpRig rig(2);
    const QebOpOutputPatcher& patcher = rig.patcher;
    struct Case
    {
        int32 set;
        int32 channel;
    };
    for (const Case& test : {Case{-1, 0}, Case{2, 0}, Case{0, -1}, Case{0, 2}})
        EXPECT_EQ(patcher.blockBufferAt(test.set, test.channel), nullptr) << test.set << " " << test.channel;
    for (int32 channel : {-1, 2})
        EXPECT_FALSE(patcher.isBlockChannelUsed(channel)) << channel;
    EXPECT_NE(patcher.blockBufferAt(1, 1), nullptr);
}

TEST(OutpHandover, SettingTheBusRestartsEveryCount)
{
    OutpRig rig;
    QebOpOutputPatcher& patcher = rig.patcher;
    patcher.busStarted();
    patcher.outputConsumed();
    rig.recordInto(0);
    ASSERT_EQ(patcher.getPublishedCount(), 1u);

    QebOpBus bus(u"bus");
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    ASpeakerArrangement same(ASpeakerArrangement::kStereo);
    bus.setArrangement(stereo, same);
    patcher.setOutputBus(&bus);
    EXPECT_EQ(patcher.getPublishedCount(), 0u);
    EXPECT_EQ(patcher.getConsumedCount(), 0u);
    EXPECT_EQ(patcher.getRunCount(), 0u);
    EXPECT_EQ(patcher.getRecordingCount(), 0u);
    patcher.setOutputBus(nullptr);
}

TEST(OutpHandover, ConsumingWithoutARecordedBlockLeavesTheCountsEqual)
{
    OutpRig rig;
    QebOpOutputPatcher& patcher = rig.patcher;
    patcher.busStarted();
    patcher.outputConsumed();
    patcher.consumeBlock();
    EXPECT_EQ(patcher.getConsumedCount(), 0u);
    EXPECT_TRUE(patcher.outputConsumed());
    rig.recordInto(0);
    int32 set = -1;
    EXPECT_TRUE(patcher.findBlock(0, set));
    patcher.consumeBlock();
    patcher.consumeBlock();
    EXPECT_EQ(patcher.getConsumedCount(), 1u);
    EXPECT_TRUE(patcher.outputConsumed());
}

namespace
{

// Lets a test say which channels of the output the bus may use.
class OutpFlaggedPatcher : public QebOpOutputPatcher
{
public:
    using QebOpOutputPatcher::QebOpOutputPatcher;
    void setUsed(int32 channel, bool used) { out.flags[0][channel] = used ? 1 : 0; }
};

} // namespace

// The bus takes a source's block in one call; it must answer exactly what
// finding the block and asking channel by channel answers, for found and
// missing blocks, used and unused channels, and more channels than the
// patcher has.
TEST(OutpHandover, TakingABlockInOneCallAnswersAsFindingItAndAskingEachChannel)
{
    struct Case
    {
        int64 query;
        bool leftUsed;
        bool rightUsed;
        int32 channels;
    };
    const Case cases[] = {
        {64, true, true, 2},   {64, true, false, 2}, {64, false, true, 2}, {64, false, false, 2},
        {64, true, true, 4},   {128, true, true, 1}, {64, true, true, 0},  {32, true, true, 2},
        {192, true, true, 2},  {-64, false, true, 3},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << test.query << " " << test.leftUsed << test.rightUsed << " "
                                          << test.channels);
        OutpRigOf<OutpFlaggedPatcher> rig;
        OutpFlaggedPatcher& patcher = rig.patcher;
        patcher.setUsed(0, test.leftUsed);
        patcher.setUsed(1, test.rightUsed);
        patcher.busStarted();
        for (int32 set = 0; set < 3; ++set)
        {
            patcher.outputConsumed();
            rig.recordInto(set);
            rig.advance();
        }

        const float* sentinel = reinterpret_cast<const float*>(&test);
        std::vector<const float*> each(4, sentinel);
        std::vector<const float*> once(4, sentinel);
        QebBusSource& source = patcher;
        const bool foundEach = source.QebBusSource::takeBlock(test.query, test.channels, each.data());
        const uint32 consumedEach = patcher.getConsumedCount();
        const bool foundOnce = source.takeBlock(test.query, test.channels, once.data());
        EXPECT_EQ(foundOnce, foundEach);
        EXPECT_EQ(patcher.getConsumedCount(), consumedEach);
        if (!foundEach) continue;
        EXPECT_EQ(once, each);
        int32 set = -1;
        ASSERT_TRUE(patcher.findBlock(test.query, set));
        for (int32 c = 0; c < test.channels; ++c)
        {
            const bool used = c < 2 && (c == 0 ? test.leftUsed : test.rightUsed);
            EXPECT_EQ(once[static_cast<size_t>(c)], used ? patcher.blockBufferAt(set, c) : nullptr) << c;
            if (used)
            {
                EXPECT_NE(once[static_cast<size_t>(c)], nullptr) << c;
            }
        }
        for (size_t c = static_cast<size_t>(test.channels); c < once.size(); ++c)
            EXPECT_EQ(once[c], sentinel) << "written past the channels asked for";
    }
}
