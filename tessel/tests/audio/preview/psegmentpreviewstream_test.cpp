// The stream the listening tools play: collected segments mixed at one rate,
// each from its offset at its volume, overlaps added, gaps silent, a mono
// segment on every channel of a stereo stream.

#include "audio/preview/psegmentpreviewstream.h"

#include "audio/events/paudiosegment.h"
#include "model/devices/events/peventqueue.h"
#include "streams/streamtesting.h"

#include <gtest/gtest.h>

namespace
{

constexpr double kPreviewRate = 1000.0;

void addSegment(PEventQueue& queue, AudioStream* stream, double start, double length, double offset,
                float volume)
{
    auto* segment = new PAudioSegment(stream);
    segment->setStart(start);
    segment->setLength(length);
    segment->setOffset(offset);
    segment->setVolume(volume);
    queue.insertSorted(segment);
    segment->releaseRef();
}

} // namespace

TEST(SegmentPreviewStream, MixesTheSegmentsFromTheirOffsetsAtTheirVolumes)
{
    // Mono ramp m(k) = k + 1; stereo ramp s(k) = (k + 1, -2 (k + 1)).
    AudioTesting::MemoryStream* mono = StreamTesting::floatRamp(1000, 1);
    AudioTesting::MemoryStream* stereo = StreamTesting::floatRamp(1000, 2);
    PEventQueue queue;
    addSegment(queue, mono, 0.0, 0.010, 0.100, 0.5f);   // frames 0..9 from mono 100
    addSegment(queue, stereo, 0.005, 0.010, 0.0, 1.0f); // frames 5..14 from stereo 0
    addSegment(queue, nullptr, 0.0, 1.0, 0.0, 1.0f);    // no stream: left out
    addSegment(queue, mono, 0.020, 0.002, 0.0, 2.0f);   // frames 20..21 after a gap

    auto* stream = new PSegmentPreviewStream(queue, kPreviewRate);
    EXPECT_EQ(stream->getChannels(), 2);
    EXPECT_EQ(stream->getFrameCount(), 22);
    EXPECT_FLOAT_EQ(stream->getSampleRate(), static_cast<float>(kPreviewRate));
    const std::vector<float> got = StreamTesting::readFloats(stream, 0, 30);
    ASSERT_EQ(got.size(), 44u);
    auto expected = [&](int64 frame, int32 channel)
    {
        float value = 0.0f;
        if (frame < 10) value += 0.5f * StreamTesting::rampValue(100 + frame);
        if (frame >= 5 && frame < 15) value += StreamTesting::rampValue(frame - 5, channel);
        if (frame >= 20) value += 2.0f * StreamTesting::rampValue(frame - 20);
        return value;
    };
    for (int64 frame = 0; frame < 22; ++frame)
        for (int32 channel = 0; channel < 2; ++channel)
            EXPECT_FLOAT_EQ(got[static_cast<size_t>(frame * 2 + channel)], expected(frame, channel))
                << frame << " " << channel;

    // Reading from a later position gives the same frames.
    const std::vector<float> later = StreamTesting::readFloats(stream, 8, 4);
    ASSERT_EQ(later.size(), 8u);
    EXPECT_FLOAT_EQ(later[0], expected(8, 0));
    EXPECT_FLOAT_EQ(later[7], expected(11, 1));

    PEventQueue empty;
    auto* nothing = new PSegmentPreviewStream(empty, kPreviewRate);
    EXPECT_FALSE(nothing->isValid());
    nothing->releaseRef();
    stream->releaseRef();
    stereo->releaseRef();
    mono->releaseRef();
}
