// The time buffer: sizing, what a read accepts, how fresh fills and range
// extensions place frames in the ring and which record they publish, the
// guard samples of a wrap, loader failures, and that a fill never lets a
// reader take frames it is rewriting.

#include "audio/buffers/qebtimebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

// The loader's sample of channel c at position p: exact in a float for the
// positions these tests use, and different for every position and channel.
float tbufValue(int64 position, int32 channel)
{
    return static_cast<float>(position) + static_cast<float>(channel) / 16.0f;
}

// Fills with tbufValue, remembers every call, and fails on request.
class TbufRampLoader : public IAudioLoader
{
public:
    struct Call
    {
        int64 position;
        int32 count;
    };

    int32 read(int64 position, int32 count, int32 channels, float** buffers) override
    {
        calls.push_back(Call{position, count});
        if (duringRead) duringRead(position, count);
        if (failAtCall >= 0 && static_cast<int32>(calls.size()) - 1 == failAtCall) return failWith;
        for (int32 c = 0; c < channels; ++c)
            for (int32 f = 0; f < count; ++f)
                buffers[c][f] = tbufValue(position + f, c);
        return 0;
    }
    bool prefetch(int64 from, int64 to) override
    {
        prefetched.push_back(Call{from, static_cast<int32>(to - from)});
        return prefetchAnswer;
    }
    int64 getPositionOffset() override { return 77; }

    std::vector<Call> calls;
    std::vector<Call> prefetched;
    int32 failAtCall = -1;
    int32 failWith = -1;
    bool prefetchAnswer = true;
    std::function<void(int64, int32)> duringRead;
};

// A time buffer with a ramp loader.
class TbufTimeBufferTest : public ::testing::Test
{
protected:
    // Reads [from, to) into vectors; the channels start at -99.
    bool readBack(int64 from, int64 to, int32 channels = 2)
    {
        const int64 frames = std::max<int64>(to - from, 0);
        out.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), -99.0f));
        std::vector<float*> pointers;
        for (auto& channel : out)
            pointers.push_back(channel.data());
        return buffer.read(from, to, pointers.data());
    }
    // Every read frame is the loader's sample for its position.
    bool holdsRamp(int64 from) const
    {
        for (size_t c = 0; c < out.size(); ++c)
            for (size_t f = 0; f < out[c].size(); ++f)
                if (out[c][f] != tbufValue(from + static_cast<int64>(f), static_cast<int32>(c))) return false;
        return true;
    }
    bool holdsSilence() const
    {
        for (const auto& channel : out)
            for (float sample : channel)
                if (sample != 0.0f) return false;
        return true;
    }
    QEBTimeRange range() const { return buffer.currentRange(); }

    TbufRampLoader loader;
    QEBTimeBuffer buffer{&loader};
    std::vector<std::vector<float>> out;
};

} // namespace

TEST_F(TbufTimeBufferTest, SetSizeKeepsNegativeArgumentsAndRefusesMoreThanSixteenChannels)
{
    struct Case
    {
        const char* what;
        int32 channels;
        int32 frames;
        bool result;
        int32 channelsAfter;
        int32 capacityAfter;
    };
    const Case cases[] = {
        {"two channels", 2, 1000, true, 2, 1000},
        {"negative channels keep two", -1, 400, true, 2, 400},
        {"negative frames keep 400", 4, -5, true, 4, 400},
        {"sixteen channels", 16, 64, true, 16, 64},
        {"seventeen channels keep no buffers", 17, 64, false, 0, 0},
        {"zero frames", 2, 0, true, 2, 0},
        {"back to stereo", 2, 100, true, 2, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(buffer.setSize(c.channels, c.frames), c.result);
        EXPECT_EQ(buffer.getChannelCount(), c.channelsAfter);
        EXPECT_EQ(buffer.getCapacity(), c.capacityAfter);
        const bool hasBuffers = c.channelsAfter > 0 && c.capacityAfter > 0;
        EXPECT_EQ(buffer.getChannelData(0) != nullptr, hasBuffers);
        EXPECT_EQ(buffer.getChannelData(c.channelsAfter), nullptr);
    }
    // Each channel is capacity + 4 guard samples long, one after another.
    EXPECT_EQ(buffer.getChannelData(1) - buffer.getChannelData(0), 104);
}

TEST_F(TbufTimeBufferTest, TheSameSizeKeepsTheContentAndANewSizeDropsIt)
{
    ASSERT_TRUE(buffer.setSize(2, 1000));
    ASSERT_TRUE(buffer.fillRange(100, 300));
    EXPECT_TRUE(buffer.setSize(2, 1000));
    EXPECT_TRUE(readBack(100, 300));
    EXPECT_TRUE(buffer.setSize(2, 999));
    int64 start = -1, end = -1;
    EXPECT_FALSE(buffer.getRange(start, end));
    EXPECT_EQ(start, end);
    EXPECT_FALSE(readBack(100, 300));
}

TEST_F(TbufTimeBufferTest, AReadMustLieWhollyInsideTheCurrentRecord)
{
    ASSERT_TRUE(buffer.setSize(2, 1000));
    ASSERT_TRUE(buffer.fillRange(1000, 1500));
    struct Case
    {
        const char* what;
        int64 from;
        int64 to;
        bool result;
    };
    const Case cases[] = {
        {"the whole record", 1000, 1500, true},
        {"ends exactly at the end", 1436, 1500, true},
        {"ends one sample later", 1437, 1501, false},
        {"starts one sample early", 999, 1063, false},
        {"starts at the end", 1500, 1564, false},
        {"ends at the start", 936, 1000, false},
        {"no frames", 1100, 1100, false},
        {"backwards", 1100, 1050, false},
        {"longer than the ring", 1000, 2001, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readBack(c.from, c.to), c.result);
        if (c.result)
        {
            EXPECT_TRUE(holdsRamp(c.from));
        }
    }
}

TEST_F(TbufTimeBufferTest, NothingIsReadOrFilledWithoutBuffersOrAfterInvalidate)
{
    EXPECT_FALSE(buffer.fillRange(0, 10));
    EXPECT_FALSE(buffer.fillFresh(0, 10));
    EXPECT_FALSE(readBack(0, 10));
    EXPECT_TRUE(loader.calls.empty());

    ASSERT_TRUE(buffer.setSize(2, 100));
    ASSERT_TRUE(buffer.fillRange(0, 50));
    buffer.invalidate();
    EXPECT_FALSE(readBack(0, 10));
    EXPECT_FALSE(buffer.fillRange(60, 50)); // to before from
    EXPECT_FALSE(buffer.fillRange(0, 101)); // more than the ring
    EXPECT_FALSE(buffer.fillFresh(60, 50));
    EXPECT_FALSE(buffer.fillFresh(0, 101));
    EXPECT_EQ(loader.calls.size(), 1u);

    buffer.setLoader(nullptr);
    EXPECT_FALSE(buffer.fillRange(0, 50));
    EXPECT_FALSE(buffer.prefetch(0, 10));
    EXPECT_EQ(buffer.getPositionOffset(), 0);
    buffer.setLoader(&loader);
    EXPECT_TRUE(buffer.prefetch(5, 10));
    EXPECT_EQ(buffer.getPositionOffset(), 77);
    ASSERT_EQ(loader.prefetched.size(), 1u);
    EXPECT_EQ(loader.prefetched[0].position, 5);
}

TEST_F(TbufTimeBufferTest, FillRangeExtendsTheRecordOrStartsAfreshAtOffsetZero)
{
    // Ring of 1000; each case starts from the record [1000, 1400) at ring
    // offsets 200 to 600.
    struct Case
    {
        const char* what;
        int64 from;
        int64 to;
        QEBTimeRange expected;
        int64 loadedFrom; // the first position the loader was asked for
        int32 loaded;     // frames asked of the loader in all
    };
    const Case cases[] = {
        {"disjoint: fresh at 0", 5000, 5300, {5000, 5300, 0, 300}, 5000, 300},
        {"from inside: fresh at 0", 1100, 1500, {1100, 1500, 0, 400}, 1100, 400},
        {"to inside: fresh at 0", 900, 1200, {900, 1200, 0, 300}, 900, 300},
        {"forward from the end", 1400, 1700, {1000, 1700, 200, 900}, 1400, 300},
        {"forward filling the ring", 1400, 2000, {1000, 2000, 200, 200}, 1400, 600},
        {"forward overrunning the ring", 1400, 2300, {1300, 2300, 500, 500}, 1400, 900},
        {"backward to the start", 900, 1000, {900, 1400, 100, 600}, 900, 100},
        {"backward and wrapping", 700, 1000, {700, 1400, 900, 600}, 700, 300},
        {"backward overrunning the ring", 300, 1000, {300, 1300, 500, 500}, 300, 700},
        {"covering both ends: only the part before", 900, 1500, {900, 1400, 100, 600}, 900, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(buffer.setSize(2, 999));
        ASSERT_TRUE(buffer.setSize(2, 1000));
        ASSERT_TRUE(buffer.fillRange(10000, 10800));
        ASSERT_TRUE(readBack(10700, 10701)); // the read position becomes 700
        ASSERT_TRUE(buffer.fillFresh(1000, 1400));
        const QEBTimeRange start = range();
        ASSERT_EQ(start.start, 1000);
        ASSERT_EQ(start.end, 1400);
        ASSERT_EQ(start.startOffset, 200);
        ASSERT_EQ(start.endOffset, 600);
        loader.calls.clear();

        ASSERT_TRUE(buffer.fillRange(c.from, c.to));
        const QEBTimeRange now = range();
        EXPECT_EQ(now.start, c.expected.start);
        EXPECT_EQ(now.end, c.expected.end);
        EXPECT_EQ(now.startOffset, c.expected.startOffset);
        EXPECT_EQ(now.endOffset, c.expected.endOffset);
        ASSERT_FALSE(loader.calls.empty());
        EXPECT_EQ(loader.calls.front().position, c.loadedFrom);
        int32 total = 0;
        for (const auto& call : loader.calls)
            total += call.count;
        EXPECT_EQ(total, c.loaded);
        EXPECT_TRUE(readBack(now.start, now.end));
        EXPECT_TRUE(holdsRamp(now.start));
    }
}

TEST_F(TbufTimeBufferTest, AFillThatWrapsCopiesTheLastSampleIntoTheGuardSamples)
{
    ASSERT_TRUE(buffer.setSize(3, 100));
    ASSERT_TRUE(buffer.fillRange(0, 80));
    loader.calls.clear();
    ASSERT_TRUE(buffer.fillRange(80, 130)); // 20 frames up to the end, 30 from the start
    ASSERT_EQ(loader.calls.size(), 2u);
    EXPECT_EQ(loader.calls[0].position, 80);
    EXPECT_EQ(loader.calls[0].count, 20);
    EXPECT_EQ(loader.calls[1].position, 100);
    EXPECT_EQ(loader.calls[1].count, 30);
    for (int32 c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(c);
        const float* ring = buffer.getChannelData(c);
        const float last = tbufValue(99, c);
        EXPECT_EQ(ring[99], last);
        for (int32 g = 0; g < QEBTimeBuffer::kGuardSamples; ++g)
            EXPECT_EQ(ring[100 + g], last);
        EXPECT_EQ(ring[0], tbufValue(100, c));
    }
    EXPECT_TRUE(readBack(90, 130, 3));
    EXPECT_TRUE(holdsRamp(90));
}

TEST_F(TbufTimeBufferTest, FillFreshFillsAtMostHalfTheRingBehindTheLastRead)
{
    struct Case
    {
        const char* what;
        int64 readAt; // engine position read before the fresh fill (ring offset = readAt - 20000)
        int64 from;
        int64 to;
        QEBTimeRange expected;
    };
    const Case cases[] = {
        {"short range behind offset 700", 20700, 500, 800, {500, 800, 200, 500}},
        {"long range cut to half", 20700, 500, 1400, {500, 1000, 200, 700}},
        {"behind offset 100 wraps", 20100, 500, 1000, {500, 1000, 600, 100}},
        {"behind offset 500 starts at 0", 20500, 0, 1000, {0, 500, 0, 500}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(buffer.setSize(2, 999));
        ASSERT_TRUE(buffer.setSize(2, 1000));
        ASSERT_TRUE(buffer.fillRange(20000, 21000));
        ASSERT_TRUE(readBack(c.readAt, c.readAt + 1));
        EXPECT_EQ(buffer.getReadPosition(), static_cast<int32>(c.readAt - 20000));
        ASSERT_TRUE(buffer.fillFresh(c.from, c.to));
        const QEBTimeRange now = range();
        EXPECT_EQ(now.start, c.expected.start);
        EXPECT_EQ(now.end, c.expected.end);
        EXPECT_EQ(now.startOffset, c.expected.startOffset);
        EXPECT_EQ(now.endOffset, c.expected.endOffset);
        EXPECT_TRUE(readBack(now.start, now.end));
        EXPECT_TRUE(holdsRamp(now.start));
    }
}

TEST_F(TbufTimeBufferTest, RecordsRotateThroughFiveSlotsAndBecomeCurrentOnlyAfterTheirData)
{
    ASSERT_TRUE(buffer.setSize(1, 1000));
    int32 slot = buffer.getCurrentIndex();
    int64 seenStart = -1, seenEnd = -1;
    int32 seenSlot = -1;
    loader.duringRead = [&](int64, int32)
    {
        buffer.getRange(seenStart, seenEnd);
        seenSlot = buffer.getCurrentIndex();
    };
    for (int32 round = 0; round < 7; ++round)
    {
        SCOPED_TRACE(round);
        const int64 from = 100 * round;
        ASSERT_TRUE(buffer.fillRange(from, from + 100));
        // While the loader ran, the record of the round before was current.
        EXPECT_EQ(seenSlot, slot);
        EXPECT_EQ(seenEnd, round == 0 ? seenStart : from);
        slot = (slot + 1) % QEBTimeBuffer::kRangeCount;
        EXPECT_EQ(buffer.getCurrentIndex(), slot);
    }
}

TEST_F(TbufTimeBufferTest, ALoaderFailureFailsTheFillAndMinusOneInvalidates)
{
    struct Case
    {
        const char* what;
        bool fresh;
        int32 failWith;
        int32 failAtCall; // 1: the second part of a wrapping fill
        bool keepsRecord;
    };
    const Case cases[] = {
        {"extension, -1", false, -1, 0, false},
        {"extension, other error", false, -7, 0, true},
        {"second part of a wrap, -1", false, -1, 1, false},
        {"fresh fill, -1", true, -1, 0, false},
        {"fresh fill, other error", true, -7, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(buffer.setSize(2, 999));
        ASSERT_TRUE(buffer.setSize(2, 100));
        loader.failAtCall = -1;
        // [0, 40) at ring offsets 50 to 90, so that the extension wraps
        // without touching it.
        ASSERT_TRUE(buffer.fillFresh(0, 40));
        loader.calls.clear();
        loader.failWith = c.failWith;
        loader.failAtCall = c.failAtCall;
        EXPECT_FALSE(c.fresh ? buffer.fillFresh(200, 240) : buffer.fillRange(40, 70));
        loader.failAtCall = -1;
        int64 start = 0, end = 0;
        EXPECT_EQ(buffer.getRange(start, end), c.keepsRecord);
        if (c.keepsRecord)
        {
            EXPECT_EQ(start, 0);
            EXPECT_EQ(end, 40);
            EXPECT_TRUE(readBack(0, 40));
            EXPECT_TRUE(holdsRamp(0));
        }
    }
}

TEST_F(TbufTimeBufferTest, AFillNeverLetsAReaderTakeTheFramesItRewrites)
{
    // A full ring [1000, 2000) is extended forwards: the frames it rewrites
    // are the oldest ones. Reads made while the loader writes them (as a
    // reader on the audio thread could) must not be answered from them; the
    // rest of the record stays readable.
    ASSERT_TRUE(buffer.setSize(2, 1000));
    ASSERT_TRUE(buffer.fillRange(1000, 2000));
    bool oldFramesRead = true;
    bool laterFramesRead = false;
    bool laterFramesRight = false;
    loader.duringRead = [&](int64, int32)
    {
        oldFramesRead = readBack(1000, 1100);
        laterFramesRead = readBack(1500, 1600);
        laterFramesRight = holdsRamp(1500);
    };
    ASSERT_TRUE(buffer.fillRange(2000, 2200));
    EXPECT_FALSE(oldFramesRead);
    EXPECT_TRUE(laterFramesRead);
    EXPECT_TRUE(laterFramesRight);
    loader.duringRead = nullptr;
    EXPECT_TRUE(readBack(1200, 2200));
    EXPECT_TRUE(holdsRamp(1200));

    // A fresh fill over the same ring: the half behind the last read goes,
    // what lies ahead of it stays readable until the new record is in.
    ASSERT_TRUE(readBack(1900, 1964)); // read position at ring offset 900
    bool behindRead = true;
    bool aheadRead = false;
    loader.duringRead = [&](int64, int32)
    {
        behindRead = readBack(1500, 1510); // ring offsets 500..510: being rewritten
        aheadRead = readBack(1964, 2000);
    };
    ASSERT_TRUE(buffer.fillFresh(7000, 7500));
    EXPECT_FALSE(behindRead);
    EXPECT_TRUE(aheadRead);
    loader.duringRead = nullptr;
    EXPECT_TRUE(readBack(7000, 7500));
    EXPECT_TRUE(holdsRamp(7000));
}
