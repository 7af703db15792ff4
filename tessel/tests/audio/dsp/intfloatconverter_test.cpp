/*
 * Checks the converters against values worked out by hand, in both directions between floats and
 * integer samples. The calls go through the one shared converter, and two small helpers convert a
 * single sample for the rounding and clipping checks. A writer takes, after the count, the gain
 * reached at the last sample, the gain's step per sample, the peak so far and a flag that zeroes
 * the source as it is read; it returns the updated peak, or stores one per channel in stereo. Most
 * expected values are exact binary fractions, so they are compared for equality without a
 * tolerance.
 */
#include "audio/dsp/intfloatconverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

IntFloatConverter& routines()
{
    return IntFloatConverter::instance();
}

int16 toInt16(float value, float gain = 1.0f)
{
    int16 out = 0;
    routines().floatToInt16(&value, &out, 1, gain, 0.0f, 0.0f, false);
    return out;
}

// The three bytes are joined in little-endian order without extending the sign, so -1.0 comes back
// as 0x800000 and not as a negative number.
int32 toInt24(float value)
{
    uint8 bytes[3] = {};
    routines().floatToInt24(&value, bytes, 1, 1.0f, 0.0f, 0.0f, false);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
}

} // namespace

TEST(IntFloatConverter, WritingClipsAndRoundsByFormat)
{
    // Full scale is 32768, one more than the largest int16, so +1.0 has to clip to 32767 while
    // -1.0 fits exactly.
    EXPECT_EQ(toInt16(1.0f), 32767);
    EXPECT_EQ(toInt16(-1.0f), -32768);
    // Exactly half a step rounds away from zero, here to 1 and for the negative value below to -1;
    // just under half goes to 0.
    EXPECT_EQ(toInt16(0.5f / 32768.0f), 1);
    EXPECT_EQ(toInt16(0.49999f / 32768.0f), 0);
    EXPECT_EQ(toInt16(-0.5f / 32768.0f), -1);
    EXPECT_EQ(toInt16(2.0f), 32767);
    EXPECT_EQ(toInt24(1.0f), 0x7FFFFF);
    EXPECT_EQ(toInt24(-1.0f), 0x800000);
    EXPECT_EQ(toInt24(0.5f), 0x400000);

    struct Case
    {
        float value;
        int8 signed8;
        uint8 unsigned8;
    };
    // The unsigned format adds its offset of 128 before truncating, so the two can land on
    // different steps: -0.004 * 128 = -0.512 truncates to 0 signed, but 127.488 truncates to 127
    // unsigned.
    for (const Case& test : {Case{0.999f, 127, 255}, Case{-0.004f, 0, 127}, Case{0.0f, 0, 128},
                             Case{-1.0f, -128, 0}, Case{1.0f, 127, 255}})
    {
        int8 s = 0;
        uint8 u = 0;
        float value = test.value;
        routines().floatToInt8(&value, &s, 1, 1.0f, 0.0f, 0.0f, false);
        routines().floatToUint8(&value, &u, 1, 1.0f, 0.0f, 0.0f, false);
        EXPECT_EQ(s, test.signed8) << test.value;
        EXPECT_EQ(u, test.unsigned8) << test.value;
    }
    // Silence stays silence at any gain.
    float silence = 0.0f;
    uint8 u = 0;
    // The gain applies to the signal and not to the offset: 0 * 0.5 + 128 is still 128.
    routines().floatToUint8(&silence, &u, 1, 0.5f, 0.0f, 0.0f, false);
    EXPECT_EQ(u, 128);

    // 32-bit words with unused low bits are written right-aligned.
    float values[3] = {1.0f, -1.0f, 0.5f};
    int32 words[3] = {};
    // With 8 unused bits the 32-bit result is shifted down by 8 with its sign kept: 0.5 gives
    // 0x40000000, then 0x400000.
    routines().floatToInt32(values, words, 3, 1.0f, 0.0f, 0.0f, false, 8);
    EXPECT_EQ(words[0], 0x7FFFFF);
    EXPECT_EQ(words[1], -0x800000);
    EXPECT_EQ(words[2], 0x400000);
    routines().floatToInt32(values, words, 3, 1.0f, 0.0f, 0.0f, false, 0);
    EXPECT_EQ(words[0], 0x7FFFFFFF);
    EXPECT_EQ(words[1], static_cast<int32>(0x80000000));
}

TEST(IntFloatConverter, TheGainRampsToItsEndAndPeaksAreKept)
{
    float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float out[4] = {};
    // The gain passed is the one for the last sample, so the ramp starts at 1.0 - 3 * 0.25 = 0.25
    // and climbs by 0.25 per sample.
    const float peak = routines().floatToFloatUnclipped(ones, out, 4, 1.0f, 0.25f, 0.0f, false);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(peak, 1.0f);

    // A peak handed back in for a silent block stays as it was.
    float quiet[4] = {0.5f, -0.75f, 0.25f, 0.0f};
    uint8 bytes[4] = {};
    const float firstPeak = routines().floatToUint8(quiet, bytes, 4, 1.0f, 0.0f, 0.0f, false);
    float silent[4] = {};
    EXPECT_EQ(routines().floatToUint8(silent, bytes, 4, 1.0f, 0.0f, firstPeak, false), firstPeak);
    // The flag clears just the samples converted. With a count of 2, quiet[2] must keep its value,
    // and the four bytes hold exactly two 16-bit results.
    EXPECT_EQ(routines().floatToInt16(quiet, bytes, 2, 1.0f, 0.0f, 0.0f, true), 0.75f);
    EXPECT_EQ(quiet[0], 0.0f); // cleared as it was read
    EXPECT_EQ(quiet[2], 0.25f);

    // Stereo keeps a peak per channel; a null pointer keeps none.
    float left[2] = {0.5f, 0.25f}, right[2] = {-0.125f, 0.0f};
    int16 interleaved[4] = {};
    float peakLeft = 0.0f;
    routines().floatToInt16Stereo(left, right, interleaved, 2, 1.0f, 1.0f, 0.0f, 0.0f, &peakLeft, nullptr,
                                  false);
    EXPECT_EQ(peakLeft, 0.5f);
    EXPECT_EQ(interleaved[0], 16384);
    EXPECT_EQ(interleaved[1], -4096);
    // Two sources mixed into two destinations.
    int16 first[2] = {}, second[2] = {};
    // Each gain belongs to a source, and both destinations receive the same mix: 0.5 * 1 + -0.125
    // * 2 = 0.25, which is 8192 in 16 bits.
    routines().floatMixToInt16(left, right, first, second, 2, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(first[0], 8192);
    EXPECT_EQ(second[0], 8192);
}

TEST(IntFloatConverter, ReadingScalesByFullScale)
{
    // Unsigned bytes are centred on 128 and divided by 128, so 255 reaches only 127/128.
    const uint8 unsigned8[3] = {128, 0, 255};
    float out[6] = {};
    routines().uint8ToFloat(unsigned8, out, 3, 1.0f);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], 127.0f / 128.0f);

    const uint8 bigEndian[2] = {0x80, 0x00};
    routines().int16SwappedToFloat(bigEndian, out, 1, 1.0f);
    EXPECT_EQ(out[0], -1.0f);
    const uint8 littleEndian24[3] = {0x00, 0x00, 0x40};
    routines().int24ToFloat(littleEndian24, out, 1, 2.0f);
    EXPECT_EQ(out[0], 1.0f);
    // With 8 unused bits the word is shifted up first: 0x00400000 becomes 0x40000000, half of
    // 2^31.
    const int32 word = 0x00400000;
    routines().int32ToFloat(&word, out, 1, 1.0f, 8);
    EXPECT_EQ(out[0], 0.5f);

    const int16 stereo[4] = {16384, -16384, 8192, 0};
    float left[2] = {}, right[2] = {};
    // The right channel takes the odd entries and its own gain: -16384 / 32768 * 0.5 = -0.25.
    routines().int16StereoToFloat(stereo, left, right, 2, 1.0f, 0.5f);
    EXPECT_EQ(left[1], 0.25f);
    EXPECT_EQ(right[0], -0.25f);

    // Floats of the other byte order.
    float value = 0.75f;
    uint8 swapped[4];
    std::memcpy(swapped, &value, 4);
    // The bytes are reversed by hand, so the expected pattern owes nothing to the converter under
    // test.
    std::swap(swapped[0], swapped[3]);
    std::swap(swapped[1], swapped[2]);
    routines().floatSwappedToFloat(swapped, out, 1, 2.0f);
    EXPECT_EQ(out[0], 1.5f);
    uint8 written[4] = {};
    routines().floatToFloatSwappedUnclipped(&value, written, 1, 1.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(std::memcmp(written, swapped, 4), 0);
}

TEST(IntFloatConverter, TheGenericInstanceStaysAndZeroCountsTouchNothing)
{
    IntFloatConverter& instance = IntFloatConverter::instance();
    EXPECT_EQ(&instance, &IntFloatConverter::instance());
    EXPECT_EQ(instance.getOptimisation(), 0);
    EXPECT_EQ(instance.getReserved(), 0);
    instance.release(); // never destroys the shared instance
    EXPECT_EQ(instance.getOptimisation(), 0);
    // With a count of zero the null pointers must not be touched, and the peak passed in comes
    // back unchanged.
    EXPECT_EQ(instance.floatToInt16(nullptr, nullptr, 0, 1.0f, 0.0f, 0.5f, true), 0.5f);
    instance.int16ToFloat(nullptr, nullptr, 0, 1.0f);

    auto* own = new IntFloatConverterGeneric;
    own->release();
}

TEST(IntFloatConverter, PeaksAreMagnitudesInEveryFormatAndBadWordLayoutsAreRefused)
{
    struct Case
    {
        const char* what;
        float sample;
        float peak;
    };
    // Full-scale negative unsigned 8-bit audio is a full-scale peak, as in
    // the signed formats.
    for (const Case& c :
         {Case{"negative full scale", -1.0f, 1.0f}, Case{"half", 0.5f, 0.5f}, Case{"silence", 0.0f, 0.0f}})
    {
        // The converters get a local copy because the case itself is const.
        float sample = c.sample;
        uint8 u = 0;
        int16 s = 0;
        EXPECT_EQ(routines().floatToUint8(&sample, &u, 1, 1.0f, 0.0f, 0.0f, false), c.peak) << c.what;
        EXPECT_EQ(routines().floatToInt16(&sample, &s, 1, 1.0f, 0.0f, 0.0f, false), c.peak) << c.what;
    }
    float left = -1.0f;
    float right = 0.25f;
    uint8 pair[2] = {};
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    routines().floatToUint8Stereo(&left, &right, pair, 1, 1.0f, 1.0f, 0.0f, 0.0f, &peakLeft, &peakRight,
                                  false);
    EXPECT_EQ(peakLeft, 1.0f);
    EXPECT_EQ(peakRight, 0.25f);
    EXPECT_EQ(pair[0], 0);
    // 0.25 * 128 + 128 = 160.
    EXPECT_EQ(pair[1], 160);

    // More unused bits than a word has is no format: silence is read and
    // nothing is written.
    const uint8 word[4] = {0x00, 0x00, 0x00, 0x40};
    // Shifting a 32-bit value by a negative amount or by 32 or more is undefined in C++, so such
    // counts must be refused before any shift.
    for (int32 k : {-1, 32, 40})
    {
        // The start value of 7 shows that the reader really writes its zero. On the writing side,
        // the returned 0.25 shows that the refused sample of 0.5 did not raise the peak.
        float out = 7.0f;
        routines().int32ToFloat(word, &out, 1, 1.0f, k);
        EXPECT_EQ(out, 0.0f) << k;
        uint8 written[4] = {1, 2, 3, 4};
        float half = 0.5f;
        EXPECT_EQ(routines().floatToInt32(&half, written, 1, 1.0f, 0.0f, 0.25f, false, k), 0.25f) << k;
        EXPECT_EQ(written[0], 1) << k;
    }
    float out = 0.0f;
    routines().int32ToFloat(word, &out, 1, 1.0f, 31);
    EXPECT_EQ(out, 0.0f) << "the top bit of 0x40000000 shifted by 31 is gone";
    // Shifted up by one, 0x40000000 becomes 0x80000000, the most negative int32, hence -1.
    routines().int32ToFloat(word, &out, 1, 1.0f, 1);
    EXPECT_EQ(out, -1.0f);
}
