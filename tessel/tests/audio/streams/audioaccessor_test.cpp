/*
 * Tests the accessor that stands between a caller and an audio stream and converts sample size,
 * format, channels, byte order, rate and volume on the way. The tests open an accessor on an
 * in-memory stream, set the coding the caller wants, and then compare positions, delivered frames
 * or the stream's raw bytes with values worked out by hand. Positions and counts are in the
 * caller's frames, with the stream's own position available beside them. Reference counts are
 * checked as well, since an accessor shares the stream with the test.
 */
#include "audio/streams/audioaccessor.h"

#include "audio/convert/alsamplerateconverter.h"
#include "base/object/cmref.h"
#include "base/object/finitializer.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using AudioTesting::MemoryStream;

namespace
{

// Signature order is rate, channels, bits per sample, sample format. The default format 1 is used
// here for integer samples, and 2 for float ones.
MemoryStream::Coding codingOf(float rate, int32 channels, int32 sampleSize, int32 sampleFormat = 1)
{
    MemoryStream::Coding coding;
    coding.rate = rate;
    coding.channels = channels;
    coding.sampleSize = sampleSize;
    coding.sampleFormat = sampleFormat;
    return coding;
}

// A mono float stream of a sine.
MemoryStream* sineStream(float rate, int64 frames, double frequency)
{
    auto* stream = new MemoryStream(codingOf(rate, 1, 32, 2), frames);
    auto* samples = reinterpret_cast<float*>(stream->bytes.data());
    for (int64 i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return stream;
}

// A stream that is longer than any block could hold.
class EndlessStream : public MemoryStream
{
public:
    EndlessStream() : MemoryStream(codingOf(48000.0f, 2, 32, 2)) {}
    // 3 << 31 is 6,442,450,944 frames, more than 32 bits can count. Only the reported length is
    // large; no such memory is allocated.
    int64 getFrameCount() override { return int64(3) << 31; }
};

class AudioAccessorTest : public testing::Test
{
protected:
    // Runs before each test body, so the initialisers are called again for every test in the same
    // process.
    void SetUp() override { FInitializer::runAll(); }
};

} // namespace

TEST_F(AudioAccessorTest, AFreshAccessorPassesFramesThrough)
{
    CmRef<MemoryStream> stream(new MemoryStream(codingOf(48000.0f, 2, 16), 100));
    AudioAccessor accessor(stream.get(), AudioCoding::kRead, 1);
    ASSERT_TRUE(accessor.isValid());
    // One reference belongs to the test's CmRef and one to the accessor.
    EXPECT_EQ(stream->getRefCount(), 2);
    EXPECT_FALSE(accessor.needsConversion());
    // Two channels of two bytes each.
    EXPECT_EQ(accessor.getFrameSize(), 4);
    EXPECT_EQ(accessor.getFrameCount(), 100);
    accessor.setSampleRate(44100.0f);
    EXPECT_TRUE(accessor.needsConversion());
    accessor.setSampleRate(48000.0f);
    accessor.setVolume(0.5f);
    EXPECT_TRUE(accessor.needsConversion());
    accessor.initFormat();
    EXPECT_FALSE(accessor.needsConversion());
    // NaN compares unequal to every rate, itself included, so the accessor sees a rate that
    // differs from the stream's and asks for conversion.
    accessor.setSampleRate(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(accessor.needsConversion());
}

TEST_F(AudioAccessorTest, PositionsCountTheStreamsFrames)
{
    CmRef<MemoryStream> doubled(new MemoryStream(codingOf(88200.0f, 1, 16), 10));
    AudioAccessor atHalf(doubled.get(), AudioCoding::kRead, 1);
    atHalf.setSampleRate(44100.0f);
    // The stream runs twice as fast as the caller, so caller frame 1000 is stream frame 2000. The
    // stream has just 10 frames: a position is not limited to its length.
    EXPECT_EQ(atHalf.setPosition(1000), 1000);
    EXPECT_EQ(atHalf.getStreamPosition(), 2000);
    EXPECT_EQ(atHalf.getPosition(), 1000);

    CmRef<MemoryStream> stream(new MemoryStream(codingOf(48000.0f, 2, 16), 100000));
    AudioAccessor accessor(stream.get(), AudioCoding::kRead, 1);
    accessor.setSampleRate(44100.0f);
    // 44100 caller frames are one second and so 48000 stream frames. The answer is worked back
    // from there in floating point and cut to a whole number, which loses one frame: 44099.
    EXPECT_EQ(accessor.setPosition(44100), 44099);
    EXPECT_EQ(accessor.getStreamPosition(), 48000);
    std::vector<int16> frames(441 * 2);
    EXPECT_GT(accessor.readFrames(441, frames.data()), 0);
    // 441 frames at 44.1 kHz last 10 ms, which is 480 frames at 48 kHz, so the stream moves from
    // 48000 to 48480.
    EXPECT_EQ(accessor.getStreamPosition(), 48480);
}

TEST_F(AudioAccessorTest, FormatFieldsKeepEachOtherConsistent)
{
    CmRef<MemoryStream> stream(new MemoryStream(codingOf(48000.0f, 2, 32, 2), 1));
    AudioAccessor accessor(stream.get(), AudioCoding::kRead, 1);
    ASSERT_EQ(accessor.getFrameSize(), 8);
    accessor.setSampleSize(24); // 24-bit samples may sit in wider frames
    EXPECT_EQ(accessor.getFrameSize(), 8);
    accessor.setSampleSize(16);
    EXPECT_EQ(accessor.getFrameSize(), 4);
    // Setting the frame size works back to the sample size: 6 bytes over 2 channels are 3 bytes,
    // or 24 bits. Three channels of that size then make a frame of 9 bytes.
    accessor.setFrameSize(6);
    EXPECT_EQ(accessor.getSampleSize(), 24);
    accessor.setChannels(3);
    EXPECT_EQ(accessor.getFrameSize(), 9);
    // With no channels there is nothing to multiply, so the frame size keeps its last value of 9,
    // while the channel count itself does become 0, as the copied format shows below.
    accessor.setChannels(0);
    EXPECT_EQ(accessor.getFrameSize(), 9);

    AudioAccessor other(stream.get(), AudioCoding::kRead, 1);
    // The cast selects the overload that takes the interface; the format is then read through it
    // and not from the class.
    other.copyFormat(static_cast<Veltraxon::IAudioStreamAccessor*>(&accessor));
    EXPECT_EQ(other.getSampleSize(), 24);
    EXPECT_EQ(other.getChannels(), 0);
    other.setFormatFromStream(static_cast<Veltraxon::IAudioStream*>(stream.get()), true);
    EXPECT_FALSE(other.needsConversion());
}

TEST_F(AudioAccessorTest, AWriteProtectedStreamGetsNoWritingAccessor)
{
    CmRef<MemoryStream> stream(new MemoryStream(codingOf(44100.0f, 1, 16), 10));
    stream->protect(true);
    AudioAccessor writer(stream.get(), AudioCoding::kRead | AudioCoding::kWrite, 1);
    EXPECT_FALSE(writer.isValid());
    int16 frame = 0;
    // The refusal covers the whole accessor: reading fails too, although reading alone would have
    // been granted, as the second accessor shows.
    EXPECT_EQ(writer.readFrames(1, &frame), AudioCoding::kNoAccess);
    EXPECT_EQ(writer.writeFrames(1, &frame, false), AudioCoding::kNoAccess);
    // A refused accessor must not keep a reference to the stream.
    EXPECT_EQ(stream->getRefCount(), 1);
    AudioAccessor reader(stream.get(), AudioCoding::kRead, 1);
    EXPECT_TRUE(reader.isValid());
    // A bare nullptr would not say which constructor is meant, so the cast names the stream type.
    AudioAccessor none(static_cast<AudioStream*>(nullptr), AudioCoding::kRead, 1);
    EXPECT_FALSE(none.isValid());
}

TEST_F(AudioAccessorTest, ReadsAndWritesConvertToTheCallersCoding)
{
    CmRef<MemoryStream> stream(new MemoryStream(codingOf(44100.0f, 2, 16), 0));
    AudioAccessor accessor(stream.get(), AudioCoding::kRead | AudioCoding::kWrite, 1);
    accessor.setSampleSize(32);
    accessor.setSampleFormat(AudioCoding::kFloat);
    accessor.setChannels(1);
    ASSERT_EQ(accessor.getFrameSize(), 4);
    const float mono[3] = {0.5f, -0.25f, 1.0f};
    EXPECT_EQ(accessor.writeFrames(3, mono, false), 3);
    ASSERT_EQ(stream->getFrameCount(), 3);
    const auto* stored = reinterpret_cast<const int16*>(stream->bytes.data());
    // Each mono sample goes to both channels, scaled by 32768: 0.5 gives 16384 and -0.25 gives
    // -8192. 1.0 would give 32768, one more than 16 bits can hold, and ends at 32767.
    EXPECT_EQ(std::vector<int16>(stored, stored + 6),
              (std::vector<int16>{16384, 16384, -8192, -8192, 32767, 32767}));

    // The write left the position behind the three frames, so reading them needs a step back.
    accessor.setPosition(0);
    accessor.setVolume(0.5f);
    float back[3] = {};
    EXPECT_EQ(accessor.readFrames(3, back), 3);
    // Both channels hold 16384, which is 0.5; mixed to mono that stays 0.5, and the volume halves
    // it. These are powers of two, so the comparison can be exact.
    EXPECT_EQ(back[0], 0.25f);
    EXPECT_EQ(back[1], -0.125f);
    EXPECT_EQ(accessor.getPosition(), 3);

    // A caller's big-endian buffer is only read.
    accessor.setVolume(1.0f);
    accessor.setSampleSize(16);
    accessor.setSampleFormat(AudioCoding::kSigned);
    accessor.setByteOrder(1);
    const uint8 big[2] = {0x40, 0x00};
    EXPECT_EQ(accessor.writeFrames(1, big, false), 1);
    EXPECT_EQ(big[0], 0x40);
    // The read left the position at 3, so the new frame is the fourth and its first sample has
    // index 3 * 2 = 6. The pointer is fetched again because the write may have moved the bytes.
    EXPECT_EQ(reinterpret_cast<const int16*>(stream->bytes.data())[6], 16384);
}

TEST_F(AudioAccessorTest, RateConvertedReadsDeliverTheWholeStreamWithinTheCallersBuffer)
{
    // 48 kHz to 44.1 kHz: a stream of whole read blocks, so the last read
    // meets the end with a full block and the held-back frames on top.
    const int64 total = 480 * 40;
    CmRef<MemoryStream> stream(sineStream(48000.0f, total, 300.0));
    for (const uint8 mode : {uint8(0), uint8(1)})
    {
        SCOPED_TRACE(mode);
        AudioAccessor accessor(stream.get(), AudioCoding::kRead, mode);
        accessor.setSampleRate(44100.0f);
        const int64 expected = accessor.getFrameCount();
        EXPECT_EQ(expected, static_cast<int64>(44100.0 / 48000.0 * total));
        // The guard frames behind the chunk hold 99, a value the sine cannot reach, so any frame
        // written past the request is noticed.
        constexpr int32 kChunk = 441, kGuard = 64;
        std::vector<float> output;
        std::vector<float> buffer(kChunk + kGuard);
        // The bound keeps the test finite should the accessor never report the end; 17640 expected
        // frames in chunks of 441 need about 40 reads.
        for (int32 reads = 0; reads < 1000; ++reads)
        {
            std::fill(buffer.begin(), buffer.end(), 99.0f);
            const int32 read = accessor.readFrames(kChunk, buffer.data());
            ASSERT_GE(read, 0);
            ASSERT_LE(read, kChunk);
            for (int32 i = kChunk; i < kChunk + kGuard; ++i)
                ASSERT_EQ(buffer[i], 99.0f) << "written beyond the frames asked for";
            if (read == 0) break;
            output.insert(output.end(), buffer.begin(), buffer.begin() + read);
        }
        if (mode == 1)
        {
            // Only mode 1 is held to the exact number of frames.
            EXPECT_EQ(static_cast<int64>(output.size()), expected);
        }
        // The ends are left out of the comparison. The sum on the left matters: size() - 200 would
        // wrap around for a short output, as the type is unsigned.
        for (std::size_t k = 200; k + 200 < output.size(); ++k)
        {
            // In mode 0 the output runs one source frame ahead: output frame 441 matches source
            // frame 481, where mode 1 matches 480.
            const double start = mode == 0 ? 48000.0 / 44100.0 * k + 1.0 : 48000.0 / 44100.0 * k;
            ASSERT_NEAR(output[k], 0.5 * std::sin(2.0 * std::numbers::pi * 300.0 * start / 48000.0), 2e-3)
                << k;
        }
    }
}

TEST_F(AudioAccessorTest, RateConvertedReadsFillChannelBuffers)
{
    CmRef<MemoryStream> stream(new MemoryStream(codingOf(48000.0f, 2, 16), 4800));
    auto* samples = reinterpret_cast<int16*>(stream->bytes.data());
    for (int32 i = 0; i < 4800; ++i)
    {
        samples[i * 2] = 8192;
        samples[i * 2 + 1] = -16384;
    }
    AudioAccessor accessor(stream.get(), AudioCoding::kRead, 1);
    accessor.setSampleRate(44100.0f);
    accessor.setSampleSize(32);
    accessor.setSampleFormat(AudioCoding::kFloat);
    accessor.setFrameFormat(AudioCoding::kChannelBuffers);
    std::vector<float> left(1000), right(1000);
    // With channel buffers the caller passes an array of pointers, one per channel, and each is
    // filled without interleaving.
    float* channels[2] = {left.data(), right.data()};
    int32 read = 0;
    // A read may deliver nothing yet, so up to four are tried until one brings frames.
    for (int32 i = 0; i < 4 && read == 0; ++i)
        read = accessor.readFrames(1000, channels);
    ASSERT_GT(read, 100);
    // 8192 / 32768 is 0.25 and -16384 / 32768 is -0.5. Different values on the two sides would
    // expose swapped channels.
    EXPECT_NEAR(left[read / 2], 0.25f, 1e-3);
    EXPECT_NEAR(right[read / 2], -0.5f, 1e-3);
}

TEST_F(AudioAccessorTest, CountsAreSixtyFourBitAndOversizedBlocksAreRefused)
{
    CmRef<EndlessStream> stream(new EndlessStream);
    AudioAccessor accessor(stream.get(), AudioCoding::kRead, 1);
    accessor.setSampleRate(44100.0f);
    EXPECT_EQ(accessor.getFrameCount(),
              static_cast<int64>(44100.0 / 48000.0 * static_cast<double>(int64(3) << 31)));
    // 600 million stereo float frames would need a block beyond 32 bits.
    accessor.setSampleRate(48000.0f);
    // The volume forces a conversion, and with it an intermediate block. 600 million frames of 8
    // bytes are 4.8 billion bytes; the refusal has to come before the one-frame buffer is touched.
    accessor.setVolume(0.5f);
    float frame[2] = {};
    EXPECT_EQ(accessor.readFrames(600000000, frame), AudioCoding::kNoAccess);
    EXPECT_EQ(accessor.writeFrames(600000000, frame, false), AudioCoding::kNoAccess);
}

TEST_F(AudioAccessorTest, RateChangingWritesNeedABufferUnlessFinal)
{
    CmRef<MemoryStream> stream(new MemoryStream(codingOf(48000.0f, 1, 32, 2), 0));
    AudioAccessor accessor(stream.get(), AudioCoding::kRead | AudioCoding::kWrite, 1);
    accessor.setSampleRate(44100.0f);
    EXPECT_EQ(accessor.writeFrames(100, nullptr, false), AudioCoding::kNeedsBuffer);
    std::vector<float> input(4410, 0.5f);
    int64 written = 0;
    for (int32 i = 0; i < 10; ++i)
    {
        const int32 result = accessor.writeFrames(441, input.data() + i * 441, false);
        ASSERT_GE(result, 0);
        written += result;
    }
    // The final call may come without frames or a buffer: it drains what the converter still
    // holds, which completes the 4410 input frames to about 4800 at 48 kHz.
    const int32 flushed = accessor.writeFrames(0, nullptr, true);
    ASSERT_GE(flushed, 0);
    written += flushed;
    EXPECT_EQ(written, static_cast<int64>(48000.0 / 44100.0 * 4410));
    EXPECT_EQ(stream->getFrameCount(), written);
}

TEST_F(AudioAccessorTest, CopiesAndTheInterface)
{
    CmRef<MemoryStream> stream(new MemoryStream(codingOf(44100.0f, 2, 16), 20));
    AudioAccessor accessor(stream.get(), AudioCoding::kRead, 1);
    accessor.setPosition(7);
    accessor.setVolume(0.25f);
    auto* copy = static_cast<AudioAccessor*>(accessor.clone());
    EXPECT_TRUE(copy->isValid());
    // The clone reads through an access stream of its own, starting with the same position and
    // volume, and holds a third reference to the stream.
    EXPECT_NE(copy->getAccessStream(), accessor.getAccessStream());
    EXPECT_EQ(copy->getPosition(), 7);
    EXPECT_EQ(copy->getVolume(), 0.25f);
    EXPECT_EQ(stream->getRefCount(), 3);
    copy->releaseRef();
    EXPECT_EQ(stream->getRefCount(), 2);

    void* answer = nullptr;
    ASSERT_EQ(accessor.queryInterface(Veltraxon::IAudioStreamAccessor::iid, &answer), Veltraxon::kResultOk);
    auto* face = static_cast<Veltraxon::IAudioStreamAccessor*>(answer);
    EXPECT_EQ(face->getChannels(), 2);
    EXPECT_EQ(face->getPosition(), 7);
    // The query handed out a reference, which has to be given back.
    face->release();

    // On a borrowed access stream nothing is closed at the end.
    AudioAccessStream* access = stream->openAccessStream(AudioCoding::kRead);
    {
        // Passing false leaves the access stream with the caller, so it still answers after the
        // accessor is gone and the test destroys it itself.
        AudioAccessor borrowed(access, 1, false);
        EXPECT_TRUE(borrowed.isValid());
    }
    EXPECT_EQ(access->setPosition(3), 3);
    access->destroy();
}
