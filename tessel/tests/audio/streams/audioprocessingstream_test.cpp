/*
 * Checks a stream that reads a window of its source, converts it to float and passes each block to
 * a process hook before handing it out. DoublingStream supplies the hook: doubled samples prove
 * that it ran, and its recorded positions show what it was told. Each open reader keeps its own
 * position in frames of the window, while the accessor below counts in frames of the source. A
 * reader has to be opened before it can read, and closed when done.
 */
#include "audio/streams/audioprocessingstream.h"

#include "audio/streams/audioaccessor.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <vector>

using AudioTesting::MemoryStream;

namespace
{

// Doubles every sample and notes where each block began; refuses blocks
// from `refuseFrom` on.
class DoublingStream : public AudioProcessingStream
{
public:
    using AudioProcessingStream::AudioProcessingStream;
    CmObject* clone() const override { return new DoublingStream(*this); }

    // The position counts from the start of the window, and count is in frames, so the loop covers
    // count times channels interleaved samples. A refused block is still doubled and recorded; the
    // return value alone makes the read fail.
    bool process(float* frames, int32 count, int16 channels, int64 position) override
    {
        positions.push_back(position);
        seenChannels = channels;
        for (int32 i = 0; i < count * channels; ++i)
            frames[i] *= 2.0f;
        return position < refuseFrom;
    }

    std::vector<int64> positions;
    int16 seenChannels = 0;
    // Lies far beyond the positions used here, so blocks are accepted until a test lowers it.
    int64 refuseFrom = 1 << 30;
};

// A stereo 16-bit source whose frame k holds k on the left and -k on the right.
MemoryStream* stereoRamp(int64 frames)
{
    auto* source = new MemoryStream(MemoryStream::Coding{}, frames);
    auto* samples = reinterpret_cast<int16*>(source->bytes.data());
    for (int64 k = 0; k < frames; ++k)
    {
        samples[2 * k] = static_cast<int16>(k);
        // Opposite signs reveal swapped channels, except at frame 0, where both are 0.
        samples[2 * k + 1] = static_cast<int16>(-k);
    }
    return source;
}

} // namespace

TEST(AudioProcessingStream, AnswersFloatFramesWhateverTheSource)
{
    MemoryStream* source = stereoRamp(2000);
    DoublingStream stream(source, 1000, 500);
    EXPECT_TRUE(stream.isValid());
    // Two channels of 4-byte floats, although the source has 16-bit samples.
    EXPECT_EQ(stream.getFrameSize(), 8);
    EXPECT_EQ(stream.getSampleSize(), 32);
    EXPECT_EQ(stream.getSampleFormat(), AudioCoding::kFloat);
    EXPECT_EQ(stream.getFrameCount(), 500);
    EXPECT_EQ(stream.getSampleRate(), 44100.0f);
    EXPECT_EQ(stream.getPath(), nullptr);
    EXPECT_EQ(stream.createAccessStream(AudioCoding::kRead), nullptr);
    EXPECT_EQ(stream.getSource(), source);
    // A negative start or a null source still constructs a stream, so callers have to ask isValid.
    EXPECT_FALSE(DoublingStream(source, -1, 10).isValid());
    EXPECT_FALSE(DoublingStream(nullptr, 0, 10).isValid());
    source->releaseRef();
}

TEST(AudioProcessingStream, ReadsItsWindowThroughTheHook)
{
    MemoryStream* source = stereoRamp(2000);
    DoublingStream stream(source, 1000, 500);
    AudioAccessStream* access = stream.openAccessStream(AudioCoding::kRead);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->setPosition(0), 0);
    // Window frame 0 is source frame 1000; the reader itself answers 0 on the next line.
    EXPECT_EQ(stream.getAccessor()->getPosition(), 1000);
    EXPECT_EQ(access->getPosition(), 0);
    std::vector<float> out(8);
    EXPECT_EQ(access->read(4, out.data()), 4);
    // A 16-bit sample is divided by 32768 to become a float and then doubled by the hook: 1000
    // gives about 0.061.
    EXPECT_FLOAT_EQ(out[0], 2.0f * 1000.0f / 32768.0f);
    EXPECT_FLOAT_EQ(out[1], -2.0f * 1000.0f / 32768.0f);
    // Index 6 is the left sample of the fourth frame, source frame 1003.
    EXPECT_FLOAT_EQ(out[6], 2.0f * 1003.0f / 32768.0f);
    EXPECT_EQ(stream.positions, (std::vector<int64>{0}));
    EXPECT_EQ(stream.seenChannels, 2);
    EXPECT_EQ(access->getPosition(), 4);

    // A refusing hook: the read fails, the position has moved on.
    stream.refuseFrom = 4;
    // This block begins at 4, which is no longer below refuseFrom.
    EXPECT_EQ(access->read(4, out.data()), AudioCoding::kNoAccess);
    EXPECT_EQ(access->getPosition(), 8);
    EXPECT_EQ(access->write(4, out.data()), AudioCoding::kNeedsBuffer);
    access->close();
    EXPECT_EQ(stream.getAccessor(), nullptr);
    // The access stream is a member of the stream, so the pointer outlives the close but answers
    // with errors.
    EXPECT_EQ(access->read(4, out.data()), AudioCoding::kNoAccess);
    EXPECT_EQ(access->setPosition(3), -1);
    source->releaseRef();
}

TEST(AudioProcessingStream, EachReaderHasItsOwnPositionAndRefusesWriters)
{
    MemoryStream* source = stereoRamp(100);
    DoublingStream stream(source, 0, 100);
    EXPECT_EQ(stream.openAccessStream(AudioCoding::kWrite), nullptr);
    EXPECT_EQ(stream.openAccessStream(39), nullptr);
    // Refused opens leave no accessor behind.
    EXPECT_EQ(stream.getAccessor(), nullptr);
    AudioAccessStream* first = stream.openAccessStream(AudioCoding::kRead);
    AudioAccessStream* second = stream.openAccessStream(5);
    ASSERT_TRUE(first && second);
    // While the member access stream is taken, another open gets a separate one.
    EXPECT_NE(first, second);
    EXPECT_EQ(second->getStream(), &stream);

    // Reads in turn: neither moves the other.
    std::vector<float> out(8);
    // Undoes the scaling and the doubling to get back the source frame number: 108 / 32768 gives
    // 54. Adding 0.5 rounds correctly because the left channel is never negative.
    auto left = [&out] { return static_cast<int32>(out[0] * 32768.0f / 2.0f + 0.5f); };
    EXPECT_EQ(first->setPosition(0), 0);
    EXPECT_EQ(second->setPosition(50), 50);
    EXPECT_EQ(first->read(4, out.data()), 4);
    EXPECT_EQ(left(), 0);
    EXPECT_EQ(second->read(4, out.data()), 4);
    EXPECT_EQ(left(), 50);
    EXPECT_EQ(first->read(4, out.data()), 4);
    EXPECT_EQ(left(), 4);
    EXPECT_EQ(first->getPosition(), 8);
    EXPECT_EQ(second->getPosition(), 54);
    // The hook sees each reader's own positions.
    EXPECT_EQ(stream.positions, (std::vector<int64>{0, 50, 4}));
    EXPECT_EQ(second->write(4, out.data()), AudioCoding::kNeedsBuffer);

    // The first reader ends; the other reads on, and a new open takes the
    // member access stream again.
    first->close();
    first->destroy();
    EXPECT_EQ(stream.getAccessor(), nullptr);
    EXPECT_EQ(second->read(4, out.data()), 4);
    EXPECT_EQ(left(), 54);
    AudioAccessStream* again = stream.openAccessStream(AudioCoding::kRead);
    EXPECT_EQ(again, first);
    // Reading near the end of the source processes the short block only.
    again->setPosition(98);
    std::vector<float> tail(8, 9.0f);
    // Only frames 98 and 99 remain, so the third frame, starting at tail[4], keeps its 9.
    EXPECT_EQ(again->read(4, tail.data()), 2);
    EXPECT_EQ(tail[4], 9.0f);
    again->close();
    second->close();
    second->destroy();
    source->releaseRef();
}

TEST(AudioProcessingStream, TwoAccessorsOnOneStreamReadApart)
{
    // A player and a loader of one processed clip, as accessors open it.
    MemoryStream* source = stereoRamp(100);
    auto* stream = new DoublingStream(source, 10, 90);
    auto* player = new AudioAccessor(stream, AudioCoding::kRead, 1);
    // The copied accessor opens its own reader on the same stream, so the positions set below stay
    // apart.
    auto* loader = new AudioAccessor(*player);
    player->setSampleFormat(AudioCoding::kFloat);
    player->setSampleSize(32);
    loader->setSampleFormat(AudioCoding::kFloat);
    loader->setSampleSize(32);
    std::vector<float> out(2);
    player->setPosition(0);
    loader->setPosition(40);
    ASSERT_EQ(player->readFrames(1, out.data()), 1);
    EXPECT_FLOAT_EQ(out[0], 2.0f * 10.0f / 32768.0f);
    ASSERT_EQ(loader->readFrames(1, out.data()), 1);
    EXPECT_FLOAT_EQ(out[0], 2.0f * 50.0f / 32768.0f);
    // The player goes on at window frame 1, source frame 11, despite the loader's read in between.
    ASSERT_EQ(player->readFrames(1, out.data()), 1);
    EXPECT_FLOAT_EQ(out[0], 2.0f * 11.0f / 32768.0f);
    loader->releaseRef();
    player->releaseRef();
    stream->releaseRef();
    source->releaseRef();
}
