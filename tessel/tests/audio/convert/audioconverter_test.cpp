/*
 * Runs AudioConverter on small blocks and compares the samples it makes with values worked out by
 * hand, or with an ideal sine where the rate changes. The one-shot helper convert() sets up a
 * converter, works out the frame count from the input's byte size and hands over to run(), which
 * sizes the output and trims it to the frames made. Tests that need a rate change, channel
 * pointers or a look at the source afterwards drive a converter of their own. The codings must be
 * set before converting, and the frame count goes in as source frames and comes back as
 * destination frames.
 */
#include "audio/convert/audioconverter.h"

#include "base/object/finitializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace
{

// The frame size is filled in last, because bytesPerSample() is asked of the result already
// holding the sample size. Packed 24-bit stereo gives 3 * 2 = 6 bytes. The defaults describe
// interleaved samples at 44100 Hz in little-endian order; frameFormat 1 is planar, 2 is one buffer
// per channel, and byteOrder 1 is big-endian.
AudioSampleCoding coding(int32 size, int32 format, int32 channels, float rate = 44100.0f,
                         int32 frameFormat = 0, int32 byteOrder = 0)
{
    AudioSampleCoding result;
    result.sampleRate = rate;
    result.sampleSize = static_cast<uint16>(size);
    result.sampleFormat = static_cast<uint32>(format);
    result.channels = static_cast<uint16>(channels);
    result.frameFormat = static_cast<uint32>(frameFormat);
    result.byteOrder = static_cast<uint16>(byteOrder);
    result.frameSize = static_cast<uint16>(result.bytesPerSample() * channels);
    return result;
}

constexpr int32 kUnsigned = 0, kSigned = 1, kFloat = 2;

// Converts `frames` frames of `in` and answers the destination's samples.
template <class Out, class In>
std::vector<Out> run(AudioConverter& converter, std::vector<In> in, int32 frames, bool* done = nullptr,
                     int32* made = nullptr, bool end = false)
{
    // Samples of the destination as elements of Out (bytes for 24 bits).
    const AudioSampleCoding& d = converter.getDestinationCoding();
    // Counted in elements of Out, not in samples: 24-bit mono read as bytes gives 1 * 3 / 1 = 3,
    // 16-bit stereo read as int16 gives 2 * 2 / 2 = 2. The size of Out has to divide the frame, or
    // the division loses the rest.
    const std::size_t perFrame = static_cast<std::size_t>(d.channels) * d.bytesPerSample() / sizeof(Out);
    // Room for the converter's own upper bound and four frames more, since with a rate change the
    // number made is not known before the call.
    std::vector<Out> out(static_cast<std::size_t>(converter.maxDestinationFrames(frames) + 4) * perFrame);
    // Taken by reference: source frames going in, destination frames coming out.
    int32 count = frames;
    // The input is this function's own copy, so a conversion that swaps the source's bytes in
    // place does not reach the caller's vector.
    const bool converted = converter.convert(in.data(), out.data(), count, end);
    if (done) *done = converted;
    if (made) *made = count;
    // Cut to the frames made, so that comparing whole vectors also checks the frame count.
    out.resize(static_cast<std::size_t>(count) * perFrame);
    return out;
}

// Converts the whole input in one call with a fresh converter, so nothing carries over from one
// expectation to the next. The call does not mark the end of the stream, so tests with a rate
// change use run() themselves.
template <class Out, class In>
std::vector<Out> convert(const AudioSampleCoding& from, const AudioSampleCoding& to,
                         const std::vector<In>& in, float gain = 1.0f, bool* done = nullptr)
{
    AudioConverter converter(1);
    converter.setSourceCoding(from);
    converter.setDestinationCoding(to);
    converter.setGain(gain);
    // Goes by bytes, so In need not be the sample type: two uint8 elements read as 16-bit mono are
    // 2 * 1 / (2 * 1) = 1 frame.
    const int32 frames = static_cast<int32>(in.size() * sizeof(In) / (from.bytesPerSample() * from.channels));
    return run<Out>(converter, in, frames, done);
}

// Packs each value into three bytes, lowest first, dropping the top eight bits: -512 is 0xFFFFFE00
// and becomes 00 FE FF.
std::vector<uint8> bytes24(std::initializer_list<int32> values)
{
    std::vector<uint8> out;
    for (int32 value : values)
        out.insert(out.end(), {static_cast<uint8>(value), static_cast<uint8>(value >> 8),
                               static_cast<uint8>(value >> 16)});
    return out;
}

// The reverse of bytes24. The three bytes are moved to the top of an int32 and shifted back down,
// which copies the sign bit: 00 FE FF becomes 0xFFFE00, then 0xFFFE0000, then -512. Without the
// two shifts it would read as 16776704.
std::vector<int32> values24(const std::vector<uint8>& bytes)
{
    std::vector<int32> out;
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
        out.push_back(static_cast<int32>((bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16)) << 8) >> 8);
    return out;
}

class AudioConverterTest : public testing::Test
{
protected:
    // Called again before each test, so the initializers have to bear being run repeatedly in one
    // process.
    void SetUp() override { FInitializer::runAll(); }
};

} // namespace

TEST_F(AudioConverterTest, FloatConversionsRoundAndClip)
{
    // Full scale is 32768: 1.0 gives 32768, one too many, and is clipped to 32767, while -1.0 just
    // fits. The two tiny inputs scale to 0.5 and 0.49999, which pins rounding with halves going
    // up.
    EXPECT_EQ((convert<int16>(coding(32, kFloat, 1), coding(16, kSigned, 1),
                              std::vector<float>{1.0f, -1.0f, 0.5f / 32768.0f, 0.49999f / 32768.0f})),
              (std::vector<int16>{32767, -32768, 1, 0}));
    // The same clipping at 24 bits: 1.0 scales to 8388608 and is held at 0x7FFFFF.
    EXPECT_EQ(values24(convert<uint8>(coding(32, kFloat, 1), coding(24, kSigned, 1),
                                      std::vector<float>{1.0f, -1.0f})),
              (std::vector<int32>{0x7FFFFF, -0x800000}));
    // Unsigned 8-bit silence is 128, so 0 becomes (0 - 128) / 128 = -1.
    EXPECT_EQ((convert<float>(coding(8, kUnsigned, 1), coding(32, kFloat, 1), std::vector<uint8>{128, 0})),
              (std::vector<float>{0.0f, -1.0f}));
    EXPECT_EQ((convert<uint8>(coding(32, kFloat, 1), coding(8, kUnsigned, 1), std::vector<float>{0.0f})),
              (std::vector<uint8>{128}));
}

TEST_F(AudioConverterTest, SizesChangeByTheTable)
{
    // Widening removes the bias of 128 and multiplies by 256: (255 - 128) * 256 = 32512. The low
    // byte stays empty, so the loudest 8-bit value does not reach 32767.
    EXPECT_EQ(
        (convert<int16>(coding(8, kUnsigned, 1), coding(16, kSigned, 1), std::vector<uint8>{0, 255, 128})),
        (std::vector<int16>{-32768, 32512, 0}));
    // Only the bias goes: 0 becomes -128, which is the byte 128, and 255 becomes 127.
    EXPECT_EQ(
        (convert<uint8>(coding(8, kUnsigned, 1), coding(8, kSigned, 1), std::vector<uint8>{0, 255, 128})),
        (std::vector<uint8>{128, 127, 0}));
    EXPECT_EQ(
        values24(convert<uint8>(coding(16, kSigned, 1), coding(24, kSigned, 1), std::vector<int16>{-2, 300})),
        (std::vector<int32>{-512, 76800}));
    // Narrowing drops the low byte without rounding, so 255 becomes 0 although it is nearly a
    // whole 16-bit step.
    EXPECT_EQ((convert<int16>(coding(24, kSigned, 1), coding(16, kSigned, 1), bytes24({-512, 76800, 255}))),
              (std::vector<int16>{-2, 300, 0}));
    EXPECT_EQ((convert<uint8>(coding(24, kSigned, 1), coding(8, kUnsigned, 1), bytes24({-8388608, 8388607}))),
              (std::vector<uint8>{0, 255}));
    // The shift keeps the sign and rounds down: -1 >> 24 is still -1, and with the bias added
    // gives 127, one below silence.
    EXPECT_EQ((convert<uint8>(coding(32, kSigned, 1), coding(8, kUnsigned, 1),
                              std::vector<int32>{std::numeric_limits<int32>::min(), -1, 0})),
              (std::vector<uint8>{0, 127, 128}));
    EXPECT_EQ(
        (convert<int16>(coding(32, kSigned, 1), coding(16, kSigned, 1), std::vector<int32>{0x12345678})),
        (std::vector<int16>{0x1234}));
    // Unsigned codings wider than 8 bits have no step.
    bool done = true;
    // A refusal shows in the returned flag. It starts as true, so the check passes only if the
    // conversion itself answers false.
    convert<int16>(coding(16, kUnsigned, 1), coding(24, kSigned, 1), std::vector<uint16>{1}, 1.0f, &done);
    EXPECT_FALSE(done);
    // Widening 16-bit integers to 32-bit ones is refused as well, though both sides are signed.
    convert<int32>(coding(16, kSigned, 1), coding(32, kSigned, 1), std::vector<int16>{1}, 1.0f, &done);
    EXPECT_FALSE(done);
}

TEST_F(AudioConverterTest, ChannelCountsMixRepeatOrDrop)
{
    // Stereo to mono is the mean, cut toward zero: 3.5 gives 3 and -3.5 gives -3. A shift would
    // round down and give -4 for the second frame.
    EXPECT_EQ(
        (convert<int16>(coding(16, kSigned, 2), coding(16, kSigned, 1), std::vector<int16>{3, 4, -3, -4})),
        (std::vector<int16>{3, -3}));
    EXPECT_EQ((convert<int16>(coding(16, kSigned, 6), coding(16, kSigned, 4),
                              std::vector<int16>{1, 2, 3, 4, 5, 6})),
              (std::vector<int16>{1, 2, 3, 4}));
    // From four channels up, the last source channel fills the places left over.
    EXPECT_EQ(
        (convert<int16>(coding(16, kSigned, 4), coding(16, kSigned, 6), std::vector<int16>{1, 2, 3, 4})),
        (std::vector<int16>{1, 2, 3, 4, 4, 4}));
    EXPECT_EQ((convert<int16>(coding(16, kSigned, 1), coding(16, kSigned, 2), std::vector<int16>{7})),
              (std::vector<int16>{7, 7}));
    // Stereo into four spreads each side over two neighbouring channels, unlike the step from four
    // to six, which repeats the last one.
    EXPECT_EQ((convert<int16>(coding(16, kSigned, 2), coding(16, kSigned, 4), std::vector<int16>{1, 2})),
              (std::vector<int16>{1, 1, 2, 2}));
    EXPECT_EQ((convert<float>(coding(32, kFloat, 2), coding(32, kFloat, 1), std::vector<float>{0.25f, 0.5f})),
              (std::vector<float>{0.375f}));
    // The mean 3.5 must come out as 3. Taking the bias off first and cutting toward zero would
    // turn -124.5 into -124 and give 4.
    EXPECT_EQ((convert<uint8>(coding(8, kUnsigned, 2), coding(8, kUnsigned, 1), std::vector<uint8>{3, 4})),
              (std::vector<uint8>{3}));

    EXPECT_EQ(values24(convert<uint8>(coding(24, kSigned, 1), coding(24, kSigned, 2), bytes24({-5}))),
              (std::vector<int32>{-5, -5}));
    EXPECT_EQ(values24(convert<uint8>(coding(24, kSigned, 2), coding(24, kSigned, 1), bytes24({100, 300}))),
              (std::vector<int32>{200}));
    bool done = true;
    // Three 24-bit channels into two are refused, although 16-bit samples may drop channels; at 24
    // bits the cases that work here are one to two and two to one.
    convert<uint8>(coding(24, kSigned, 3), coding(24, kSigned, 2), bytes24({1, 2, 3}), 1.0f, &done);
    EXPECT_FALSE(done);
}

TEST_F(AudioConverterTest, ThirtyTwoBitIntegersAreNeverTakenForFloats)
{
    // Read as mono float: mixed in float, at the 2^31 full scale.
    EXPECT_EQ((convert<float>(coding(32, kSigned, 2), coding(32, kFloat, 1),
                              std::vector<int32>{0x40000000, 0x20000000})),
              (std::vector<float>{0.375f}));
    // The second frame adds two full-scale samples, which does not fit 32 bits; the mean must
    // still come out as 2147483647 and not wrap to a negative number.
    EXPECT_EQ((convert<int32>(coding(32, kSigned, 2), coding(32, kSigned, 1),
                              std::vector<int32>{0x40000000, -0x40000000, 2147483647, 2147483647})),
              (std::vector<int32>{0, 2147483647}));
    EXPECT_EQ(
        (convert<int32>(coding(32, kFloat, 1), coding(32, kSigned, 1), std::vector<float>{0.5f, -1.0f})),
        (std::vector<int32>{0x40000000, std::numeric_limits<int32>::min()}));
    EXPECT_EQ((convert<float>(coding(32, kSigned, 1), coding(32, kFloat, 1), std::vector<int32>{0x40000000})),
              (std::vector<float>{0.5f}));
    // With a rate change too: a 32-bit integer sine stays a sine.
    std::vector<int32> sine(4000);
    for (int32 i = 0; i < 4000; ++i)
        sine[i] =
            static_cast<int32>(0.5 * 2147483647.0 * std::sin(2.0 * std::numbers::pi * 500.0 * i / 44100.0));
    AudioConverter converter(1);
    converter.setSourceCoding(coding(32, kSigned, 1, 44100.0f));
    converter.setDestinationCoding(coding(32, kSigned, 1, 48000.0f));
    int32 made = 0;
    bool done = false;
    const std::vector<int32> out = run<int32>(converter, sine, 4000, &done, &made, true);
    ASSERT_TRUE(done);
    // 48000 / 44100 * 4000 is 4353.74, cut to 4353. The end flag passed to run() asks for the
    // whole length in this one call.
    ASSERT_EQ(made, static_cast<int32>(48000.0 / 44100.0 * 4000));
    // Leaves out 200 frames at either edge, where the rate step has no full surroundings to work
    // from; frames 200 to 4152 are compared.
    for (int32 k = 200; k + 200 < made; ++k)
    {
        // Output frame k stands for the time k / 48000 with no allowance for delay. A lag of a
        // single frame would miss by up to 0.5 * 2 * pi * 500 / 48000, about 0.033, well over the
        // tolerance.
        const double ideal = 0.5 * std::sin(2.0 * std::numbers::pi * 500.0 * k / 48000.0);
        ASSERT_NEAR(out[k] / 2147483648.0, ideal, 2e-3) << k;
    }
}

TEST_F(AudioConverterTest, GainTruncatesAndSaturates)
{
    // Products are cut toward zero: -3 * 0.5 = -1.5 becomes -1.
    EXPECT_EQ((convert<int16>(coding(16, kSigned, 1), coding(16, kSigned, 1),
                              std::vector<int16>{-3, 3, 20000}, 0.5f)),
              (std::vector<int16>{-1, 1, 10000}));
    EXPECT_EQ((convert<int16>(coding(16, kSigned, 1), coding(16, kSigned, 1),
                              std::vector<int16>{20000, -20000}, 2.0f)),
              (std::vector<int16>{32767, -32768}));
    // Unsigned samples are scaled around 128: (255 - 128) * 4 = 508 is held at 127 and stored as
    // 255, and silence stays 128. Scaling the raw byte would push silence to full scale.
    EXPECT_EQ((convert<uint8>(coding(8, kUnsigned, 1), coding(8, kUnsigned, 1),
                              std::vector<uint8>{255, 0, 128}, 4.0f)),
              (std::vector<uint8>{255, 0, 128}));
    EXPECT_EQ(
        values24(convert<uint8>(coding(24, kSigned, 1), coding(24, kSigned, 1), bytes24({8000000}), 2.0f)),
        (std::vector<int32>{8388607}));
    // Through a direct conversion the gain is applied there.
    EXPECT_EQ(
        (convert<float>(coding(16, kSigned, 1), coding(32, kFloat, 1), std::vector<int16>{16384}, 0.5f)),
        (std::vector<float>{0.25f}));
}

TEST_F(AudioConverterTest, ByteOrdersAreSwappedAndTheSourceIsLeftSwapped)
{
    std::vector<int16> source{0x0102, 0x0304};
    AudioConverter converter(1);
    converter.setSourceCoding(coding(16, kSigned, 1, 44100.0f, 0, 1));
    converter.setDestinationCoding(coding(24, kSigned, 1));
    std::vector<uint8> out(6);
    int32 frames = 2;
    ASSERT_TRUE(converter.convert(source.data(), out.data(), frames, false));
    // The swap happens in the caller's buffer and stays there after the call. A caller that needs
    // its big-endian samples again has to keep a copy.
    EXPECT_EQ(source, (std::vector<int16>{0x0201, 0x0403}));
    // The swapped 0x0201 is then widened by 256 to 0x020100, so the swap has to come before the
    // size step.
    EXPECT_EQ(values24(out), (std::vector<int32>{0x020100, 0x040300}));

    // Big-endian 16-bit to float goes directly and leaves the source alone.
    std::vector<uint8> big{0x80, 0x00};
    // The bytes 80 00 read high byte first are -32768, so -1.0; read low byte first they would be
    // 128, a value close to zero.
    EXPECT_EQ((convert<float>(coding(16, kSigned, 1, 44100.0f, 0, 1), coding(32, kFloat, 1), big)),
              (std::vector<float>{-1.0f}));
    // Writing big-endian.
    EXPECT_EQ((convert<uint8>(coding(16, kSigned, 1), coding(16, kSigned, 1, 44100.0f, 0, 1),
                              std::vector<int16>{0x0102})),
              (std::vector<uint8>{0x01, 0x02}));
}

TEST_F(AudioConverterTest, FrameLayoutsAreSplitAndJoined)
{
    // Two frames whose right side mirrors the left, so swapped channels or swapped frames give a
    // different result.
    const std::vector<int16> stereo{16384, -16384, 8192, -8192};
    // Planar float: the left channel's frames, then the right's.
    EXPECT_EQ((convert<float>(coding(16, kSigned, 2), coding(32, kFloat, 2, 44100.0f, 1), stereo)),
              (std::vector<float>{0.5f, 0.25f, -0.5f, -0.25f}));
    // One buffer per channel, through the channel pointers.
    std::vector<float> left(2), right(2);
    float* pointers[2] = {left.data(), right.data()};
    AudioConverter converter(1);
    converter.setSourceCoding(coding(16, kSigned, 2));
    converter.setDestinationCoding(coding(32, kFloat, 2, 44100.0f, 2));
    int32 frames = 2;
    std::vector<int16> in = stereo;
    // With frame format 2 the argument is the array of channel pointers, not a sample buffer.
    ASSERT_TRUE(converter.convert(in.data(), pointers, frames, false));
    EXPECT_EQ(left, (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(right, (std::vector<float>{-0.5f, -0.25f}));
    // Planar float back to interleaved 16-bit.
    EXPECT_EQ((convert<int16>(coding(32, kFloat, 2, 44100.0f, 1), coding(16, kSigned, 2),
                              std::vector<float>{0.5f, 0.25f, -0.5f, -0.25f})),
              stereo);
    // Channel buffers on both sides, through the pipeline.
    std::vector<int16> l16{1, 2}, r16{3, 4};
    int16* sourcePointers[2] = {l16.data(), r16.data()};
    std::vector<uint8> l24(6), r24(6);
    uint8* destinationPointers[2] = {l24.data(), r24.data()};
    AudioConverter pipeline(1);
    pipeline.setSourceCoding(coding(16, kSigned, 2, 44100.0f, 2));
    pipeline.setDestinationCoding(coding(24, kSigned, 2, 44100.0f, 2));
    frames = 2;
    // The refusal leaves the converter usable: the same object converts below once its destination
    // coding is changed.
    ASSERT_FALSE(pipeline.convert(sourcePointers, destinationPointers, frames, false)); // 24-bit layouts
    pipeline.setDestinationCoding(coding(8, kSigned, 2, 44100.0f, 2));
    std::vector<uint8> l8(2), r8(2);
    uint8* bytePointers[2] = {l8.data(), r8.data()};
    // Values whose high bytes differ: 256 and 512 give 1 and 2, -256 gives -1, stored as 255, and
    // 1024 gives 4. Assigning two values to vectors of two reuses their storage, so sourcePointers
    // stay valid; a longer list could move it.
    l16 = {256, 512};
    r16 = {-256, 1024};
    // Set again because convert() takes the count by reference and may have changed it.
    frames = 2;
    ASSERT_TRUE(pipeline.convert(sourcePointers, bytePointers, frames, false));
    EXPECT_EQ(l8, (std::vector<uint8>{1, 2}));
    EXPECT_EQ(r8, (std::vector<uint8>{255, 4}));
}

TEST_F(AudioConverterTest, TheRateStepRunsBeforeTheSizeStepGoingDownAndAfterItGoingUp)
{
    // An impulse below one 16-bit step: sized first it is gone before the
    // rate step; rate-converted first, its ringing reaches below zero and
    // the 16-bit shift (a floor) keeps it as -1.
    for (const bool up : {true, false})
    {
        SCOPED_TRACE(up);
        std::vector<uint8> impulse(3 * 400, 0);
        // The low byte of frame 200, so a 24-bit value of 255. Shifted down by eight bits it is 0,
        // less than one 16-bit step.
        impulse[3 * 200] = 255;
        AudioConverter converter(1);
        converter.setSourceCoding(coding(24, kSigned, 1, up ? 44100.0f : 48000.0f));
        converter.setDestinationCoding(coding(16, kSigned, 1, up ? 48000.0f : 44100.0f));
        bool done = false;
        const std::vector<int16> out = run<int16>(converter, impulse, 400, &done, nullptr, true);
        ASSERT_TRUE(done);
        const bool rang = std::count(out.begin(), out.end(), int16(-1)) > 0;
        // A -1 appears only when the rate step saw the impulse at 24 bits, which is the downward
        // case. Upward, the size step has already made everything zero.
        EXPECT_EQ(rang, !up);
        // All samples have to be 0 or -1, so any louder output fails as well.
        EXPECT_EQ(std::count(out.begin(), out.end(), int16(0)) +
                      std::count(out.begin(), out.end(), int16(-1)),
                  static_cast<std::ptrdiff_t>(out.size()));
    }
    // Either way the audio itself survives.
    struct Case
    {
        float from, to;
    };
    for (const Case& test : {Case{44100.0f, 48000.0f}, Case{48000.0f, 44100.0f}})
    {
        SCOPED_TRACE(test.from);
        std::vector<int32> values(3000);
        for (int32 i = 0; i < 3000; ++i)
            values[i] = static_cast<int32>(0.5 * 8388607.0 *
                                           std::sin(2.0 * std::numbers::pi * 440.0 * i / test.from));
        std::vector<uint8> in;
        for (int32 value : values)
            in.insert(in.end(), {static_cast<uint8>(value), static_cast<uint8>(value >> 8),
                                 static_cast<uint8>(value >> 16)});
        AudioConverter converter(1);
        converter.setSourceCoding(coding(24, kSigned, 1, test.from));
        converter.setDestinationCoding(coding(16, kSigned, 1, test.to));
        bool done = false;
        int32 made = 0;
        const std::vector<int16> out = run<int16>(converter, in, 3000, &done, &made, true);
        ASSERT_TRUE(done);
        // Cut to whole frames: 3265.3 gives 3265 going up and 2756.25 gives 2756 going down.
        EXPECT_EQ(made, static_cast<int32>(double(test.to) / test.from * 3000));
        for (int32 k = 200; k + 200 < made; ++k)
            ASSERT_NEAR(out[k] / 32768.0, 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * k / test.to), 2e-3)
                << k;
    }
    // Eight-bit samples of more channels than the 8-bit operation serves.
    std::vector<uint8> wide(3 * 1000, 200);
    AudioConverter converter(1);
    converter.setSourceCoding(coding(8, kUnsigned, 3, 44100.0f));
    converter.setDestinationCoding(coding(8, kUnsigned, 3, 22050.0f));
    bool done = false;
    int32 made = 0;
    const std::vector<uint8> out = run<uint8>(converter, wide, 1000, &done, &made, true);
    ASSERT_TRUE(done);
    EXPECT_EQ(made, 500);
    // Element 751 is the middle channel of frame 250, halfway through the 500 made. A constant
    // input must stay constant to within one step, away from the edges.
    EXPECT_NEAR(out[3 * 250 + 1], 200, 1);
}
