// The readers of 16-, 24- and 32-bit integers and of floats, in both byte
// orders, mono and stereo, against the byte-at-a-time routine they replaced,
// kept here as the reference: the same bits for random bytes, every length
// up to a few groups, unaligned sources and destinations, and gains that
// make the factor small or negative. Nothing past the count is written, and
// the source is sized exactly, so that the sanitizer tree sees a read past it.

#include "audio/dsp/intfloatconverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace IntFloatReadingTesting
{

struct Coding
{
    const char* name;
    int32 bytes;
    bool bigEndian;
    bool isFloat;
    // Unused low bits of 32-bit words.
    int32 unusedBits;
};

// The reference: each sample's bytes one at a time, as the readers did.
uint32 loadBytes(const uint8* p, int32 bytes, bool bigEndian)
{
    uint32 value = 0;
    if (bigEndian)
        for (int32 i = 0; i < bytes; ++i)
            value = (value << 8) | p[i];
    else
        for (int32 i = bytes - 1; i >= 0; --i)
            value = (value << 8) | p[i];
    return value;
}

float referenceValue(const Coding& c, const uint8* p)
{
    const uint32 bits = loadBytes(p, c.bytes, c.bigEndian);
    if (c.isFloat)
    {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    if (c.bytes == 2) return static_cast<float>(static_cast<int16>(bits));
    if (c.bytes == 3) return static_cast<float>(static_cast<int32>(bits << 8) >> 8);
    return static_cast<float>(static_cast<int32>(bits << c.unusedBits));
}

float referenceScale(const Coding& c)
{
    if (c.isFloat) return 1.0f;
    if (c.bytes == 2) return 32768.0f;
    if (c.bytes == 3) return 8388608.0f;
    return 2147483648.0f;
}

void referenceMono(const Coding& c, const uint8* source, float* destination, int32 count, float gain)
{
    if (count <= 0) return;
    if (c.isFloat && !c.bigEndian && gain == 1.0f)
    {
        std::memcpy(destination, source, static_cast<size_t>(count) * 4);
        return;
    }
    const float factor = gain / referenceScale(c);
    for (int32 i = 0; i < count; ++i)
        destination[i] = referenceValue(c, source + static_cast<size_t>(i) * c.bytes) * factor;
}

void referenceStereo(const Coding& c, const uint8* source, float* left, float* right, int32 count,
                     float gainLeft, float gainRight)
{
    const float factorLeft = gainLeft / referenceScale(c);
    const float factorRight = gainRight / referenceScale(c);
    for (int32 i = 0; i < count; ++i)
    {
        left[i] = referenceValue(c, source + static_cast<size_t>(2 * i) * c.bytes) * factorLeft;
        right[i] = referenceValue(c, source + static_cast<size_t>(2 * i + 1) * c.bytes) * factorRight;
    }
}

void readMono(const Coding& c, const void* source, float* destination, int32 count, float gain)
{
    IntFloatConverter& r = IntFloatConverter::instance();
    switch (c.bytes * 2 + (c.bigEndian ? 1 : 0) + (c.isFloat ? 100 : 0))
    {
    case 4:
        return r.int16ToFloat(source, destination, count, gain);
    case 5:
        return r.int16SwappedToFloat(source, destination, count, gain);
    case 6:
        return r.int24ToFloat(source, destination, count, gain);
    case 7:
        return r.int24SwappedToFloat(source, destination, count, gain);
    case 8:
        return r.int32ToFloat(source, destination, count, gain, c.unusedBits);
    case 9:
        return r.int32SwappedToFloat(source, destination, count, gain, c.unusedBits);
    case 108:
        return r.floatToFloat(source, destination, count, gain);
    case 109:
        return r.floatSwappedToFloat(source, destination, count, gain);
    default:
        FAIL() << "no reader for " << c.name;
    }
}

void readStereo(const Coding& c, const void* source, float* left, float* right, int32 count, float gainLeft,
                float gainRight)
{
    IntFloatConverter& r = IntFloatConverter::instance();
    switch (c.bytes * 2 + (c.bigEndian ? 1 : 0) + (c.isFloat ? 100 : 0))
    {
    case 4:
        return r.int16StereoToFloat(source, left, right, count, gainLeft, gainRight);
    case 5:
        return r.int16SwappedStereoToFloat(source, left, right, count, gainLeft, gainRight);
    case 6:
        return r.int24StereoToFloat(source, left, right, count, gainLeft, gainRight);
    case 7:
        return r.int24SwappedStereoToFloat(source, left, right, count, gainLeft, gainRight);
    case 8:
        return r.int32StereoToFloat(source, left, right, count, gainLeft, gainRight, c.unusedBits);
    case 9:
        return r.int32SwappedStereoToFloat(source, left, right, count, gainLeft, gainRight, c.unusedBits);
    case 108:
        return r.floatStereoToFloat(source, left, right, count, gainLeft, gainRight);
    case 109:
        return r.floatSwappedStereoToFloat(source, left, right, count, gainLeft, gainRight);
    default:
        FAIL() << "no reader for " << c.name;
    }
}

const Coding kCodings[] = {
    {"int16", 2, false, false, 0},          {"int16 swapped", 2, true, false, 0},
    {"int24", 3, false, false, 0},          {"int24 swapped", 3, true, false, 0},
    {"int32", 4, false, false, 0},          {"int32 swapped", 4, true, false, 0},
    {"int32 8 unused", 4, false, false, 8}, {"int32 swapped 31 unused", 4, true, false, 31},
    {"float", 4, false, true, 0},           {"float swapped", 4, true, true, 0},
};

// 1 is the float reader's copy; the small one makes the factor subnormal.
const float kGains[] = {1.0f, 0.5f, -0.7071f, 3.1e-5f, 1e-36f};

constexpr float kUntouched = -123.25f;

uint32 bitsOf(float value)
{
    uint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The first sample whose bits differ, or -1.
int32 firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (bitsOf(a[i]) != bitsOf(b[i])) return static_cast<int32>(i);
    return -1;
}

void expectReferenceBits(bool shuffling)
{
    std::mt19937 random(20240611);
    for (const Coding& c : kCodings)
        for (float gain : kGains)
            for (int32 count = 0; count <= 37; ++count)
                for (int32 skew = 0; skew < 4; ++skew)
                {
                    SCOPED_TRACE(std::string(c.name) + (shuffling ? " shuffled" : "") + " gain " +
                                 std::to_string(gain) + " count " + std::to_string(count) + " skew " +
                                 std::to_string(skew));
                    // Exactly as many bytes as the samples take, after `skew`
                    // bytes, so that the start is unaligned and a read past
                    // the end leaves the block.
                    std::vector<uint8> bytes(static_cast<size_t>(skew + count * c.bytes * 2));
                    for (uint8& b : bytes)
                        b = static_cast<uint8>(random());
                    const uint8* source = bytes.data() + skew;

                    // Mono over all 2 x count samples, into a destination off by `skew` floats.
                    const int32 samples = 2 * count;
                    std::vector<float> expected(static_cast<size_t>(samples + 8), kUntouched);
                    std::vector<float> actual(expected);
                    referenceMono(c, source, expected.data() + skew, samples, gain);
                    readMono(c, source, actual.data() + skew, samples, gain);
                    EXPECT_EQ(firstDifference(actual, expected), -1);

                    // Stereo over count frames, each side with its own gain.
                    std::vector<float> leftExpected(static_cast<size_t>(count + 8), kUntouched);
                    std::vector<float> rightExpected(leftExpected);
                    std::vector<float> leftActual(leftExpected);
                    std::vector<float> rightActual(leftExpected);
                    referenceStereo(c, source, leftExpected.data() + skew, rightExpected.data() + 1, count,
                                    gain, -gain * 0.25f);
                    readStereo(c, source, leftActual.data() + skew, rightActual.data() + 1, count, gain,
                               -gain * 0.25f);
                    EXPECT_EQ(firstDifference(leftActual, leftExpected), -1);
                    EXPECT_EQ(firstDifference(rightActual, rightExpected), -1);
                }
}

} // namespace IntFloatReadingTesting

TEST(IntFloatReading, EveryReaderGivesTheBitsOfTheByteAtATimeReference)
{
    // With the processor's byte shuffles and with SSE2 alone.
    using namespace IntFloatReadingTesting;
    const bool shuffles = IntFloatConverterGeneric::useByteShuffles(true);
    for (bool shuffling : {shuffles, false})
    {
        IntFloatConverterGeneric::useByteShuffles(shuffling);
        expectReferenceBits(shuffling);
    }
    IntFloatConverterGeneric::useByteShuffles(true);
}

TEST(IntFloatReading, ExtremeSamplesKeepTheirSignAndFullScale)
{
    using namespace IntFloatReadingTesting;
    // The largest, the smallest and the values around zero of each width,
    // four and more of them so that the wide path reads them.
    struct Case
    {
        Coding coding;
        std::vector<uint8> bytes;
        std::vector<float> expected;
    };
    const float third = 1.0f / 8388608.0f;
    const Case cases[] = {
        {kCodings[0],
         {0xFF, 0x7F, 0x00, 0x80, 0xFF, 0xFF, 0x01, 0x00},
         {32767.0f / 32768.0f, -1.0f, -1.0f / 32768.0f, 1.0f / 32768.0f}},
        {kCodings[1],
         {0x7F, 0xFF, 0x80, 0x00, 0xFF, 0xFF, 0x00, 0x01},
         {32767.0f / 32768.0f, -1.0f, -1.0f / 32768.0f, 1.0f / 32768.0f}},
        {kCodings[2],
         {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00},
         {8388607.0f * third, -1.0f, -third, third}},
        {kCodings[3],
         {0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01},
         {8388607.0f * third, -1.0f, -third, third}},
        {kCodings[4],
         {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00},
         {1.0f, -1.0f, -1.0f / 2147483648.0f, 256.0f / 2147483648.0f}},
        {kCodings[5],
         {0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00},
         {1.0f, -1.0f, -1.0f / 2147483648.0f, 256.0f / 2147483648.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.coding.name);
        std::vector<float> out(c.expected.size(), kUntouched);
        readMono(c.coding, c.bytes.data(), out.data(), static_cast<int32>(out.size()), 1.0f);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], c.expected[i]) << i;
    }
}
