// The warp streams' common base: its settings, the time map, the range, the
// edge fade, pass-through and the read loop that is never short. A nearest-
// frame renderer stands in for the real ones.

#include "audio/warp/audiowarpstreambase.h"
#include "audio/warp/paudiowarpscale.h"
#include "model/curves/minterpolator.h"
#include "streams/streamtesting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Each output frame is the source frame nearest its mapped position, rendered
// a block at a time.
class NearestWarpStream : public AudioWarpStreamBase
{
    CM_DECLARE_CLASS_NO_RECORD(NearestWarpStream, AudioWarpStreamBase)

    using AudioWarpStreamBase::AudioWarpStreamBase;
    NearestWarpStream(const NearestWarpStream& other) = default;

    // With a map and warping on, a seek empties the FIFO and restarts rendering at the new output
    // frame. A negative position, or the one already reached, keeps the queued frames. Otherwise
    // positions belong to the source, and the accessor answers for them.
    int64 seek(int64 position) override
    {
        if (!getAccessor()) return -1;
        if (!timeMap || !warpEnabled) return getAccessor()->setPosition(position);
        if (position < 0 || position == tell()) return tell();
        // The counters are cleared along with the move: tell() subtracts the queued frames from
        // renderPosition, so leftovers would make it report a position before the one asked for.
        fifoFrames = fifoReadIndex = 0;
        renderPosition = position;
        return tell();
    }
    int64 tell() override
    {
        if (!getAccessor()) return -1;
        if (!timeMap || !warpEnabled) return getAccessor()->getPosition();
        // Rendered but unread frames lie ahead of the reader. With 512 frames rendered from 0 and
        // 100 of them read, this gives 512 - (512 - 100) = 100.
        return renderPosition - (fifoFrames - fifoReadIndex);
    }
    // False means there is no accessor or the range is finished. A full FIFO answers true without
    // rendering, so a caller must not take true as a promise of new frames.
    bool renderNext() override
    {
        if (!getAccessor() || renderPosition >= rangeEnd) return false;
        compactFifo();
        // The room is measured after compactFifo, and the write pointer is taken later still, so
        // both describe the FIFO as it stands when frames go in. Cutting at rangeEnd makes the
        // last block shorter and keeps renderPosition from passing the end.
        const auto n = static_cast<int32>(
            std::min<int64>({fifoCapacity() - fifoFrames, blockSize, rangeEnd - renderPosition}));
        if (n <= 0) return true;
        float* out = fifoWriteAt();
        for (int32 j = 0; j < n; ++j)
        {
            // Adding 0.5 before the cast rounds to the nearest frame, as mapped positions are not
            // negative: 500.5 becomes 501, and 500.25 becomes 500.
            getAccessor()->setPosition(static_cast<int64>(sourcePositionAt(renderPosition + j) + 0.5));
            // Rounding can reach one frame past the source. At a stretch of 2, output frame 1999
            // of a 1000-frame source maps to 999.5 and so to frame 1000; such a frame is written
            // as silence, since the FIFO space may hold old samples.
            if (getAccessor()->readFrames(1, out + static_cast<std::size_t>(j) * channelCount) < 1)
                std::fill_n(out + static_cast<std::size_t>(j) * channelCount, channelCount, 0.0f);
        }
        fifoFrames += n;
        renderPosition += n;
        ++renders;
        return true;
    }

    void setBlock(int32 frames) { blockSize = frames; }

    // The output frame to be rendered next, ahead of tell() by the number of queued frames.
    int64 renderPosition = 0;
    int32 renders = 0;
};

// Reads through an opening of its own, so calls do not depend on each other's position. `from` and
// `count` are in frames, and the result holds count * channels samples. If opening fails the
// result is empty and `answer` keeps its former value.
std::vector<float> readWarped(AudioStream* stream, int64 from, int32 count, int32 channels,
                              int32* answer = nullptr)
{
    AudioAccessStream* access = stream->openAccessStream(AudioCoding::kRead);
    // The filler is neither silence nor zero, so a frame that the read leaves unwritten cannot
    // pass for a silent one.
    std::vector<float> out(static_cast<std::size_t>(count) * channels, 123.0f);
    if (!access) return {};
    access->setPosition(from);
    const int32 got = access->read(count, out.data());
    if (answer) *answer = got;
    access->close();
    access->destroy();
    return out;
}

} // namespace

TEST(AudioWarpStreamBase, SettingsKeepTheirBounds)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000);
    auto* stream = new NearestWarpStream(source);
    struct Case
    {
        double in;
        double stored;
    };
    // The order matters: the last case expects NaN to be ignored, which shows as the 1.25 stored
    // by the case before it. The first two are clamped to the bounds 0.2 and 5.0.
    for (const Case& item : {Case{0.1, 0.2}, Case{7.0, 5.0}, Case{1.25, 1.25}, Case{std::nan(""), 1.25}})
    {
        stream->setRateRatio(item.in);
        EXPECT_EQ(stream->getRateRatio(), item.stored) << item.in;
    }
    stream->setRange(100, 900);
    // An empty range, a negative start and a reversed range are each ignored, leaving 100 to 900
    // in force.
    stream->setRange(10, 10);
    stream->setRange(-1, 5);
    stream->setRange(50, 40);
    EXPECT_EQ(stream->getRangeStart(), 100);
    EXPECT_EQ(stream->getRangeEnd(), 900);
    stream->releaseRef();
    source->releaseRef();
}

TEST(AudioWarpStreamBase, WithoutAContextTheStretchFactorMakesTheMap)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000);
    auto* stream = new NearestWarpStream(source);
    stream->setStretchFactor(1.5);
    ASSERT_TRUE(stream->buildTimeMap(nullptr, nullptr));
    EXPECT_TRUE(stream->isReady());
    EXPECT_EQ(stream->getFrameCount(), 1500);
    // The map runs from output to source: x is an output frame and y a source position. 1000
    // source frames at 1.5 end at x = 1500.
    const MLinearInterpolator* map = stream->getTimeMap();
    ASSERT_EQ(map->countPoints(), 2);
    EXPECT_EQ(map->getPoint(0)->x, 0.0);
    EXPECT_EQ(map->getPoint(0)->y, 0.0);
    EXPECT_EQ(map->getPoint(1)->x, 1500.0);
    EXPECT_EQ(map->getPoint(1)->y, 1000.0);
    EXPECT_DOUBLE_EQ(stream->sourcePositionAt(750), 500.0);
    // Past the last point the source position is held at the end; carrying the line on would give
    // 66666.
    EXPECT_EQ(stream->sourcePositionAt(99999), 1000.0);

    // The fade table.
    EXPECT_EQ(stream->fadeAt(0), 0.0f);
    // The values fit a raised cosine over indices 0 to 79: 0.5 - 0.5 * cos(pi * 40 / 79) is about
    // 0.5099.
    EXPECT_NEAR(stream->fadeAt(40), 0.5099, 1e-4);
    EXPECT_NEAR(stream->fadeAt(79), 1.0f, 1e-6);
    stream->releaseRef();
    source->releaseRef();
}

TEST(AudioWarpStreamBase, TheRangeIsCutToTheOutput)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000);
    struct Case
    {
        int64 start, end;
        int64 expectStart, expectEnd;
    };
    // The output is 2000 frames long. An end beyond it is cut to 2000, a range starting beyond it
    // becomes the whole output, and one inside it stays.
    for (const Case& item : {Case{100, 5000, 100, 2000}, Case{3000, 5000, 0, 2000}, Case{10, 20, 10, 20}})
    {
        auto* stream = new NearestWarpStream(source);
        stream->setStretchFactor(2.0);
        stream->setRange(item.start, item.end);
        stream->buildTimeMap(nullptr, nullptr);
        EXPECT_EQ(stream->getRangeStart(), item.expectStart) << item.start;
        EXPECT_EQ(stream->getRangeEnd(), item.expectEnd) << item.start;
        // Warping needs a range of at least one block, measured after the cut.
        EXPECT_EQ(stream->isWarpEnabled(), item.expectEnd - item.expectStart >= stream->getBlockSize());
        stream->releaseRef();
    }
    source->releaseRef();
}

TEST(AudioWarpStreamBase, TheClipsTabsMakeTheMap)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000);
    auto* scale = new PAudioWarpScale;
    scale->insertTab(new PWarpTab(0, 0));
    scale->insertTab(new PWarpTab(500, 1500));
    scale->insertTab(new PWarpTab(1000, 2000));
    auto* context = new TWarpContext;
    context->addScale(scale);
    auto* stream = new NearestWarpStream(source);
    ASSERT_TRUE(stream->buildTimeMap(nullptr, context));
    EXPECT_EQ(stream->getFrameCount(), 2000);
    EXPECT_EQ(stream->getTimeMap()->countPoints(), 3);
    // Output 750 lies in the first segment, where 1500 output frames play 500 source frames: 750 *
    // 500 / 1500 = 250. The second segment runs at the source's own speed, so 1750 gives 500 + 250
    // = 750.
    EXPECT_DOUBLE_EQ(stream->sourcePositionAt(750), 250.0);
    EXPECT_DOUBLE_EQ(stream->sourcePositionAt(1750), 750.0);
    EXPECT_EQ(stream->sourcePositionAt(2500), 1000.0);

    // A single tab gives a one-point map: every frame at its position.
    auto* one = new PAudioWarpScale;
    one->insertTab(new PWarpTab(300, 900));
    auto* oneContext = new TWarpContext;
    oneContext->addScale(one);
    auto* pinned = new NearestWarpStream(source);
    pinned->buildTimeMap(nullptr, oneContext);
    EXPECT_EQ(pinned->getTimeMap()->countPoints(), 1);
    EXPECT_EQ(pinned->sourcePositionAt(10), 300.0);
    for (CmObject* object :
         std::initializer_list<CmObject*>{pinned, oneContext, one, stream, context, scale, source})
        object->releaseRef();
}

TEST(AudioWarpStreamBase, OpeningRefusesWritingAndEmptySources)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(100);
    auto* stream = new NearestWarpStream(source);
    EXPECT_EQ(stream->openAccessStream(AudioCoding::kRead | AudioCoding::kWrite), nullptr);
    // A stream that was never opened answers -1, and the null buffer shows that this is decided
    // before anything is written.
    EXPECT_EQ(stream->read(4, nullptr), -1);
    EXPECT_FALSE(stream->close());
    AudioTesting::MemoryStream* empty = StreamTesting::floatRamp(0);
    auto* none = new NearestWarpStream(empty);
    EXPECT_EQ(none->openAccessStream(AudioCoding::kRead), nullptr);
    for (CmObject* object : std::initializer_list<CmObject*>{none, empty, stream, source})
        object->releaseRef();
}

TEST(AudioWarpStreamBase, WithWarpOffReadsAreThePlainSource)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(500, 2);
    auto* stream = new NearestWarpStream(source);
    stream->setRange(0, 100); // shorter than a block: passed through
    stream->setStretchFactor(2.0);
    stream->buildTimeMap(nullptr, nullptr);
    ASSERT_FALSE(stream->isWarpEnabled());
    int32 answer = 0;
    // Positions count source frames here, and neither the stretch nor the range limits them: frame
    // 480 is reached although the range ends at 100.
    const std::vector<float> frames = readWarped(stream, 480, 40, 2, &answer);
    EXPECT_EQ(answer, 20); // the source's own count
    EXPECT_FLOAT_EQ(frames[0], StreamTesting::rampValue(480, 0));
    // Samples are interleaved, so index 39 is channel 1 of the twentieth frame, source frame 480 +
    // 19 = 499.
    EXPECT_FLOAT_EQ(frames[39], StreamTesting::rampValue(499, 1));
    stream->releaseRef();
    source->releaseRef();
}

TEST(AudioWarpStreamBase, WarpedReadsStartWithSilenceBeforeTheRangeAndAreNeverShort)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(4000);
    auto* stream = new NearestWarpStream(source);
    stream->setRange(1000, 6000);
    stream->setStretchFactor(2.0);
    stream->buildTimeMap(nullptr, nullptr);
    ASSERT_TRUE(stream->isWarpEnabled());

    int32 answer = 0;
    // The read straddles the range's start at 1000: 100 silent frames, then 200 rendered ones.
    // This renderer does not apply fadeAt, so the first rendered frame can be compared at full
    // level.
    std::vector<float> frames = readWarped(stream, 900, 300, 1, &answer);
    EXPECT_EQ(answer, 300);
    for (int32 i = 0; i < 100; ++i)
        ASSERT_EQ(frames[static_cast<std::size_t>(i)], 0.0f) << i;
    // Output 1000 + j plays source (1000 + j) / 2.
    for (int32 j = 0; j < 200; ++j)
        EXPECT_EQ(frames[static_cast<std::size_t>(100 + j)],
                  StreamTesting::rampValue(static_cast<int64>((1000 + j) / 2.0 + 0.5)))
            << j;

    // Past the range's end: the rest is silence with the full count.
    frames = readWarped(stream, 5990, 50, 1, &answer);
    EXPECT_EQ(answer, 50);
    // Index 9 is output 5999, the last frame of the range. It maps to 2999.5, which rounds to
    // source frame 3000.
    EXPECT_EQ(frames[9], StreamTesting::rampValue(static_cast<int64>(5999 / 2.0 + 0.5)));
    for (int32 i = 10; i < 50; ++i)
        EXPECT_EQ(frames[static_cast<std::size_t>(i)], 0.0f) << i;
    stream->releaseRef();
    source->releaseRef();
}

TEST(AudioWarpStreamBase, ASecondReaderReadsACopyOfItsOwn)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(4000);
    auto* stream = new NearestWarpStream(source);
    stream->setStretchFactor(1.0);
    stream->buildTimeMap(nullptr, nullptr);
    // Both openings are made before either is read or closed, so the second is asked for while the
    // first is still in use.
    AudioAccessStream* first = stream->openAccessStream(AudioCoding::kRead);
    AudioAccessStream* second = stream->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    std::vector<float> a(100), b(100);
    // Only the first reader is moved. With a shared position, the second would start at 2000 or
    // 2100 instead of 0.
    first->setPosition(2000);
    ASSERT_EQ(first->read(100, a.data()), 100);
    ASSERT_EQ(second->read(100, b.data()), 100);
    EXPECT_EQ(a[0], StreamTesting::rampValue(2000));
    EXPECT_EQ(b[0], StreamTesting::rampValue(0));
    EXPECT_EQ(first->getPosition(), 2100);
    EXPECT_EQ(second->getPosition(), 100);
    second->close();
    second->destroy();
    first->close();
    first->destroy();
    // The first reader's close was the stream's: it opens afresh.
    AudioAccessStream* again = stream->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(again, nullptr);
    again->close();
    again->destroy();
    stream->releaseRef();
    source->releaseRef();
}

TEST(AudioWarpStreamBase, ACopyOwnsItsMap)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000);
    auto* stream = new NearestWarpStream(source);
    stream->setStretchFactor(1.5);
    stream->buildTimeMap(nullptr, nullptr);
    auto* copy = static_cast<NearestWarpStream*>(stream->clone());
    EXPECT_NE(copy->getTimeMap(), stream->getTimeMap());
    // The original goes first, so the copy is asked for a position when only its own map can
    // answer.
    stream->releaseRef();
    EXPECT_DOUBLE_EQ(copy->sourcePositionAt(750), 500.0);
    copy->releaseRef();
    source->releaseRef();
}
