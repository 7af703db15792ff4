/*
 * Converts blocks of audio samples between packed integer or float formats, in either byte order,
 * and plain float buffers, applying gain on the way. The public methods choose a format struct and
 * pass it to one of five templates: two that read, three that write. Reading multiplies by gain
 * over full scale, in vector groups where the format has them and one by one for the rest. Writing
 * ramps the gain, meters the peak, then clips and stores sample by sample. Calls leave nothing
 * behind for the next one, so callers carry gain and peak forward themselves; the shared state is
 * the built-in instance and the byte-shuffle switch.
 */
#include "audio/dsp/intfloatconverter.h"

#include "audio/dsp/modulefactory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace
{

// Byte access in a stated order, whatever the machine's.
inline uint32 loadLe(const uint8* p, int bytes)
{
    // Bytes not loaded stay zero, so a short sample comes back without its sign; the formats' read
    // functions restore it. Bytes 34 12 with a length of 2 go 0x12, then 0x1234.
    uint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The byte at the lowest address ends up highest: bytes 12 34 give 0x1234. As in loadLe, the
// result is zero-extended and the sign is left to the caller.
inline uint32 loadBe(const uint8* p, int bytes)
{
    uint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Bytes of the value beyond the given length are dropped, which is how a negative number narrows:
// -2 arrives as 0xFFFFFFFE and a length of 2 stores FE FF, still -2 as a 16-bit sample.
inline void storeLe(uint8* p, uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8>(value >> (8 * i));
}

// Sends the highest of the kept bytes out first. For three bytes the shifts run 16, 8, 0, so bits
// 24 to 31 of the value are ignored.
inline void storeBe(uint8* p, uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8>(value >> (8 * (bytes - 1 - i)));
}

// Goes through memcpy because reading a uint32 through a float pointer would break the language's
// aliasing rules. The bits move unchanged, with no numeric conversion.
inline float bitsToFloat(uint32 bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline uint32 floatToBits(float value)
{
    uint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Half away from zero, in double precision, for the wide formats.
inline int64 roundAway(double x)
{
    // The cast truncates toward zero, so moving half a step outward first gives 2.5 to 3 and -2.5
    // to -3. Double has room for the half where a float does not: 8388609 + 0.5 in float would
    // already land on 8388610 before the cast.
    return static_cast<int64>(x > 0.0 ? x + 0.5 : x - 0.5);
}

// The sample formats. `read` gives the integer (or float) value of a sample,
// `scale` the full scale S of reading and writing, `write` stores the scaled
// value x after clipping and rounding. `offset` is added to x after the gain
// (unsigned 8-bit samples sit around 128).
struct Int8
{
    static constexpr int bytes = 1;
    static float scale(int32) { return 128.0f; }
    // The byte passes through int8 so that 0xFF reads as -1 and not as 255.
    static float read(const uint8* p, int32) { return static_cast<float>(static_cast<int8>(p[0])); }
    static constexpr float offset = 0.0f;
    static void write(uint8* p, float x, int32)
    {
        // Inside the limits the cast drops the fraction toward zero, so 100.7 stores 100 and -0.9
        // stores 0. Clipping has to come first, since casting a float outside int32's range to
        // int32 is undefined.
        const int32 value = x >= 127.0f ? 127 : (x < -128.0f ? -128 : static_cast<int32>(x));
        p[0] = static_cast<uint8>(value);
    }
};

struct UInt8
{
    static constexpr int bytes = 1;
    static float scale(int32) { return 128.0f; }
    // Takes the 128 bias back out, the opposite of `offset` on the way in: byte 0 reads as -128,
    // byte 128 as 0 and byte 255 as 127.
    static float read(const uint8* p, int32) { return static_cast<float>(p[0]) - 128.0f; }
    static constexpr float offset = 128.0f;
    static void write(uint8* p, float x, int32)
    {
        // x already carries the offset of 128, so the limits are those of the unsigned byte. A
        // scaled value of -128 arrives as 0 and stores 0; a scaled 127 arrives as 255 and stores
        // 255.
        const int32 value = x >= 255.0f ? 255 : (x < 0.0f ? 0 : static_cast<int32>(x));
        p[0] = static_cast<uint8>(value);
    }
};

template <bool bigEndian>
struct Int16
{
    static constexpr int bytes = 2;
    static float scale(int32) { return 32768.0f; }
    static float read(const uint8* p, int32)
    {
        const uint32 bits = bigEndian ? loadBe(p, 2) : loadLe(p, 2);
        // Narrowing to int16 keeps the low 16 bits and gives them their sign: 0x8000 becomes
        // -32768, which the scale of 32768 turns into -1.
        return static_cast<float>(static_cast<int16>(bits));
    }
    static constexpr float offset = 0.0f;
    static void write(uint8* p, float x, int32)
    {
        int32 value;
        // The upper test uses >= because positive full scale is one step out of reach: 1.0 scales
        // to 32768 and is stored as 32767, while -1.0 scales to -32768 and fits. Values between
        // the limits round half away from zero, so 0.5 gives 1 and -0.5 gives -1.
        if (x >= 32767.0f)
            value = 32767;
        else if (x < -32768.0f)
            value = -32768;
        else
            value = static_cast<int32>(x > 0.0f ? x + 0.5f : x - 0.5f);
        bigEndian ? storeBe(p, static_cast<uint32>(value), 2) : storeLe(p, static_cast<uint32>(value), 2);
    }
};

// Written through the left-aligned 32-bit value: S = 2^31 for writing.
template <bool bigEndian>
struct Int24
{
    static constexpr int bytes = 3;
    static float scale(int32) { return 8388608.0f; }
    static float writeScale(int32) { return 2147483648.0f; }
    static float read(const uint8* p, int32)
    {
        const uint32 bits = bigEndian ? loadBe(p, 3) : loadLe(p, 3);
        // Shifting up by 8 puts the sample's sign bit at bit 31, and the arithmetic shift back
        // copies it into the top byte. 0xFFFFFF becomes -1. A float holds 24-bit integers exactly,
        // so the conversion loses nothing.
        return static_cast<float>(static_cast<int32>(bits << 8) >> 8);
    }
    static constexpr float offset = 0.0f;
    static void write(uint8* p, float x, int32)
    {
        int64 value;
        // The limit is 0x7FFFFF00 written as a float, the largest 24-bit sample in left-aligned
        // form. From there up, the stored sample is 0x7FFFFF.
        if (x >= 2147483392.0f)
            value = 0x7FFFFF00;
        else if (x < -2147483648.0f)
            value = -2147483648LL;
        else
            value = roundAway(static_cast<double>(x));
        // Dropping the low byte rounds down, whatever the sign: 255 becomes 0 and -1 becomes
        // 0xFFFFFF, which is -1 in 24 bits. The shift is done unsigned, and the zeros it brings in
        // at the top are not among the three bytes stored. Half scale runs 0.5 x 2^31 =
        // 0x40000000, then 0x400000.
        const uint32 upper = static_cast<uint32>(static_cast<int32>(value)) >> 8;
        bigEndian ? storeBe(p, upper, 3) : storeLe(p, upper, 3);
    }
};

// 32-bit words with k unused low bits: S = 2^(31 - k), right-aligned.
template <bool bigEndian>
struct Int32
{
    static constexpr int bytes = 4;
    // Used for writing, where the sample sits in the low 32 - k bits: with k = 8 the scale is
    // 2^23, so 0.5 becomes 4194304, or 0x00400000. Reading takes readScale instead, because its
    // shift has already moved the sample to the top of the word.
    static float scale(int32 k) { return std::ldexp(1.0f, 31 - k); }
    // Read: the word shifted left by k, then scaled by 2^31.
    static float readScale(int32) { return 2147483648.0f; }
    static float read(const uint8* p, int32 k)
    {
        const uint32 bits = bigEndian ? loadBe(p, 4) : loadLe(p, 4);
        // The left shift throws away the top k bits, whatever they hold, and brings the sample's
        // sign bit to bit 31. With k = 8 the word 0x00400000 becomes 0x40000000, which over 2^31
        // is 0.5. Words with more than 24 significant bits are rounded to the nearest float.
        return static_cast<float>(static_cast<int32>(bits << k));
    }
    static constexpr float offset = 0.0f;
    static void write(uint8* p, float x, int32 k)
    {
        // The limits are worked out in double and int64 because 2^31 - 1, the top value for k = 0,
        // has no exact float. An input at or above S stores S - 1 and one below -S stores -S.
        const double s = std::ldexp(1.0, 31 - k);
        int64 value;
        if (x >= s)
            value = static_cast<int64>(s) - 1;
        else if (x < -s)
            value = -static_cast<int64>(s);
        else
            value = roundAway(static_cast<double>(x));
        const auto word = static_cast<uint32>(static_cast<int32>(value));
        bigEndian ? storeBe(p, word, 4) : storeLe(p, word, 4);
    }
};

template <bool bigEndian, bool clipped>
struct Float
{
    static constexpr int bytes = 4;
    static float scale(int32) { return 1.0f; }
    static float read(const uint8* p, int32) { return bitsToFloat(bigEndian ? loadBe(p, 4) : loadLe(p, 4)); }
    static constexpr float offset = 0.0f;
    static void write(uint8* p, float x, int32)
    {
        // Both comparisons fail for a NaN, so a NaN is stored as it is and not pulled to a limit.
        // Values from -1 to 1 pass through unchanged.
        if (clipped) x = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
        bigEndian ? storeBe(p, floatToBits(x), 4) : storeLe(p, floatToBits(x), 4);
    }
};

using Int16Le = Int16<false>;
using Int16Be = Int16<true>;
using Int24Le = Int24<false>;
using Int24Be = Int24<true>;
using Int32Le = Int32<false>;
using Int32Be = Int32<true>;
using FloatLe = Float<false, false>;
using FloatBe = Float<true, false>;
using ClippedLe = Float<false, true>;
using ClippedBe = Float<true, true>;

// A format may give separate full scales for the two directions; where it has none, its plain
// `scale` serves. For reading, Int32 answers 2^31 whatever k is, while Int24 falls back to 2^23.
template <class F>
float readScaleOf(int32 k)
{
    if constexpr (requires { F::readScale(k); })
        return F::readScale(k);
    else
        return F::scale(k);
}

// The writing side of the same choice: Int24 answers 2^31, as its write function expects
// left-aligned values, and Int32 falls back to 2^(31 - k). Changing a format's scale without its
// write function would shift the level of what it stores.
template <class F>
float writeScaleOf(int32 k)
{
    if constexpr (requires { F::writeScale(k); })
        return F::writeScale(k);
    else
        return F::scale(k);
}

// Reading four samples at a time. `four` gives the values `read` gives for
// the four samples at p, touching only their bytes, and `fourAhead` the same
// reading kAhead bytes past them, for the groups that have them. The
// conversion to float and the multiplication by the factor are the scalar
// ones lane by lane, so the results are the same bits. SSE2 is part of every
// x86-64 processor.
template <class F>
struct Wide
{
    // Formats without a specialization below keep this value and are read by the scalar loop
    // alone; the 8-bit ones do so.
    static constexpr bool kWide = false;
};

#if defined(__SSE2__)

inline __m128i swapBytesIn16(__m128i x)
{
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// Swaps the two bytes within every 16-bit half, then the halves within every 32-bit lane (0xB1
// picks 1, 0, 3, 2). 0x11223344 goes to 0x22114433 and then to 0x44332211.
inline __m128i swapBytesIn32(__m128i x)
{
    const __m128i halves = swapBytesIn16(x);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(halves, 0xB1), 0xB1);
}

template <bool bigEndian>
struct Wide<Int16<bigEndian>>
{
    static constexpr bool kWide = true;
    static constexpr int32 kAhead = 0;
    static __m128 four(const uint8* p, __m128i)
    {
        __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        if constexpr (bigEndian) x = swapBytesIn16(x);
        // Each sample into the upper half of its lane, then back with its sign.
        return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
    }
    static __m128 fourAhead(const uint8* p, __m128i shift) { return four(p, shift); }
};

template <bool bigEndian>
struct Wide<Int24<bigEndian>>
{
    static constexpr bool kWide = true;
    // fourAhead loads 16 bytes for a group that owns 12, so 4 more must belong to the source. The
    // read loops add this number to their bounds test; a larger load would need a larger number
    // here.
    static constexpr int32 kAhead = 4;
    // The twelve bytes, without touching the ones after them.
    static __m128 four(const uint8* p, __m128i)
    {
        uint32 last;
        // Eight bytes plus these four make the exact twelve. Loading through memcpy sets no
        // alignment demand on p + 8.
        std::memcpy(&last, p + 8, sizeof last);
        return samples(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                          _mm_cvtsi32_si128(static_cast<int>(last))));
    }
    static __m128 fourAhead(const uint8* p, __m128i)
    {
        return samples(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // Shifts the register right by 0, 3, 6 and 9 bytes so that every sample starts a 32-bit lane,
    // then joins the four lanes in sample order. A lane's fourth byte belongs to the next sample
    // or lies past the group; both byte orders discard it before the final arithmetic shift
    // restores the sign.
    static __m128 samples(__m128i x)
    {
        // Sample j's three bytes at the bottom of lane j.
        const __m128i first = _mm_unpacklo_epi32(x, _mm_srli_si128(x, 3));
        const __m128i second = _mm_unpacklo_epi32(_mm_srli_si128(x, 6), _mm_srli_si128(x, 9));
        __m128i lanes = _mm_unpacklo_epi64(first, second);
        if constexpr (bigEndian)
        {
            // Bytes b0 b1 b2 (b0 the highest) to b0 b1 b2 in the top three bytes.
            const __m128i middle = _mm_and_si128(_mm_slli_epi32(lanes, 8), _mm_set1_epi32(0x00FF0000));
            const __m128i low = _mm_and_si128(_mm_srli_epi32(lanes, 8), _mm_set1_epi32(0x0000FF00));
            lanes = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(lanes, 24), middle), low);
        }
        else
            lanes = _mm_slli_epi32(lanes, 8);
        return _mm_cvtepi32_ps(_mm_srai_epi32(lanes, 8));
    }
};

template <bool bigEndian>
struct Wide<Int32<bigEndian>>
{
    static constexpr bool kWide = true;
    static constexpr int32 kAhead = 0;
    static __m128 four(const uint8* p, __m128i unusedBits)
    {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if constexpr (bigEndian) x = swapBytesIn32(x);
        // The shift count comes in a register because k is known at run time only. The integer
        // methods have checked that k is 0 to 31 before this is reached.
        return _mm_cvtepi32_ps(_mm_sll_epi32(x, unusedBits));
    }
    static __m128 fourAhead(const uint8* p, __m128i shift) { return four(p, shift); }
};

template <bool bigEndian>
struct Wide<Float<bigEndian, false>>
{
    static constexpr bool kWide = true;
    static constexpr int32 kAhead = 0;
    static __m128 four(const uint8* p, __m128i)
    {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if constexpr (bigEndian) x = swapBytesIn32(x);
        // The words are float bits already, so the register is reinterpreted and not converted; a
        // numeric conversion here would turn 1.0 into 1065353216.
        return _mm_castsi128_ps(x);
    }
    static __m128 fourAhead(const uint8* p, __m128i shift) { return four(p, shift); }
};

// 24-bit samples with one byte shuffle a group (SSSE3), where the processor
// has it: x86-64 only promises SSE2, so the choice is made once at start-up.
// Each answers the samples (frames) it converted, whole groups of eight
// (four) while the bytes after them are there to read ahead; the caller
// converts the rest.
const bool gCanShuffleBytes = []
{
    // __builtin_cpu_init fills in the processor data that the next call looks up. This runs during
    // static initialisation, so it is done explicitly and first.
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
// Declared after gCanShuffleBytes because start values in one source file are worked out in order
// of declaration. The flag guards no other data and both paths give the same bits, so relaxed
// loads and stores are enough: a thread that sees an old value differs in speed alone.
std::atomic<bool> gByteShuffles{gCanShuffleBytes};

// Compiled for SSSE3 whatever the rest of the file is built for, so it must run only once the
// processor is known to have it. It loads 16 bytes and uses 12. An index of -1 makes the shuffle
// write a zero byte, leaving the low byte of a lane empty until the arithmetic shift by 8 moves
// the sample down with its sign.
template <bool bigEndian>
__attribute__((target("ssse3"))) inline __m128 shuffled24(const uint8* p)
{
    // Sample j's bytes into the top three bytes of lane j, the highest last.
    const __m128i order = bigEndian ? _mm_setr_epi8(-1, 2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9)
                                    : _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_shuffle_epi8(x, order), 8));
}

template <bool bigEndian>
__attribute__((target("ssse3"))) int32 readMono24Shuffled(const uint8* p, float* destination, int32 count,
                                                          float factor)
{
    const __m128 factors = _mm_set1_ps(factor);
    int32 i = 0;
    // The second load of a group ends 28 bytes in, 4 past its 24, hence the + 4. With count = 10
    // the test is 28 <= 30 and eight samples are converted; with count = 9 it is 28 <= 27 and none
    // are. The products are taken in 64 bits because count x 3 can pass the int32 range.
    for (; (static_cast<int64>(i) + 8) * 3 + 4 <= static_cast<int64>(count) * 3; i += 8)
    {
        // The index is widened before the multiplication: sample 800000000 starts at byte
        // 2400000000, which an int32 cannot hold.
        const uint8* at = p + static_cast<std::size_t>(i) * 3;
        _mm_storeu_ps(destination + i, _mm_mul_ps(shuffled24<bigEndian>(at), factors));
        _mm_storeu_ps(destination + i + 4, _mm_mul_ps(shuffled24<bigEndian>(at + 12), factors));
    }
    return i;
}

template <bool bigEndian>
__attribute__((target("ssse3"))) int32 readStereo24Shuffled(const uint8* p, float* left, float* right,
                                                            int32 count, float factorLeft, float factorRight)
{
    const __m128 factorsLeft = _mm_set1_ps(factorLeft);
    const __m128 factorsRight = _mm_set1_ps(factorRight);
    int32 i = 0;
    // A frame is 6 bytes, so four frames take 24 and the second load reads to 28. Five frames give
    // 28 <= 30 and convert four; exactly four frames give 28 <= 24 and are left to the caller.
    for (; (static_cast<int64>(i) + 4) * 6 + 4 <= static_cast<int64>(count) * 6; i += 4)
    {
        const uint8* at = p + static_cast<std::size_t>(i) * 6;
        const __m128 first = shuffled24<bigEndian>(at);
        const __m128 second = shuffled24<bigEndian>(at + 12);
        // The registers hold L0 R0 L1 R1 and L2 R2 L3 R3. Taking lanes 0 and 2 of both gives L0 to
        // L3, and lanes 1 and 3 give R0 to R3.
        _mm_storeu_ps(left + i,
                      _mm_mul_ps(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)), factorsLeft));
        _mm_storeu_ps(right + i,
                      _mm_mul_ps(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)), factorsRight));
    }
    return i;
}

#endif

template <class F>
constexpr bool kShuffled24 = std::is_same_v<F, Int24Le> || std::is_same_v<F, Int24Be>;

// Runs up to four loops over one index i, from the fastest to the scalar one, each taking up where
// the last stopped. Sixteen 24-bit samples on an SSSE3 machine go 8 by shuffle, none in the next
// loop (its look-ahead would need 52 of 48 bytes), then 4 and 4 with exact loads. A count of zero
// or less touches neither buffer.
template <class F>
void readMono(const void* source, float* destination, int32 count, float gain, int32 k)
{
    if (count <= 0) return;
    const auto* p = static_cast<const uint8*>(source);
    if constexpr (std::is_same_v<F, FloatLe>)
        if (gain == 1.0f)
        {
            // At unity gain little-endian floats are copied bit for bit, with no arithmetic.
            // memcpy requires that source and destination do not overlap.
            std::memcpy(destination, source, static_cast<std::size_t>(count) * 4);
            return;
        }
    // Gain and full scale fold into one multiplication per sample. The scales are powers of two,
    // so in the normal float range the division changes the exponent and not the digits of the
    // gain: 16-bit audio at gain 1 uses 1/32768, and 16384 reads as 0.5.
    const float factor = gain / readScaleOf<F>(k);
    int32 i = 0;
#if defined(__SSE2__)
    if constexpr (kShuffled24<F>)
        if (gByteShuffles.load(std::memory_order_relaxed))
            i = readMono24Shuffled<std::is_same_v<F, Int24Be>>(p, destination, count, factor);
    if constexpr (Wide<F>::kWide)
    {
        using W = Wide<F>;
        const __m128 factors = _mm_set1_ps(factor);
        const __m128i unusedBits = _mm_cvtsi32_si128(k);
        const auto at = [p](int32 sample) { return p + static_cast<std::size_t>(sample) * F::bytes; };
        // Eight at a time while the bytes after them are there to read ahead.
        const int64 bytes = static_cast<int64>(count) * F::bytes;
        // i may already be past zero after the shuffle reader. kAhead keeps the wider loads inside
        // the source; for formats where it is 0 this simply asks for eight more samples.
        for (; static_cast<int64>(i + 8) * F::bytes + W::kAhead <= bytes; i += 8)
        {
            _mm_storeu_ps(destination + i, _mm_mul_ps(W::fourAhead(at(i), unusedBits), factors));
            _mm_storeu_ps(destination + i + 4, _mm_mul_ps(W::fourAhead(at(i + 4), unusedBits), factors));
        }
        // These loads stay within their own group, so having four samples left is condition
        // enough, even at the very end of the source.
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(destination + i, _mm_mul_ps(W::four(at(i), unusedBits), factors));
    }
#endif
    // Takes what the groups left, at most three samples for the wide formats, or the whole block
    // for the 8-bit formats and for builds without SSE2.
    for (; i < count; ++i)
        destination[i] = F::read(p + static_cast<std::size_t>(i) * F::bytes, k) * factor;
}

// Frames are interleaved, left first, and split into two buffers with a gain for each side. The
// order of loops is that of readMono, but counted in frames: a step of four frames covers eight
// samples. Unity gain has no shortcut here, since the sides must be separated anyway.
template <class F>
void readStereo(const void* source, float* left, float* right, int32 count, float gainLeft, float gainRight,
                int32 k)
{
    if (count <= 0) return;
    const auto* p = static_cast<const uint8*>(source);
    const float factorLeft = gainLeft / readScaleOf<F>(k);
    const float factorRight = gainRight / readScaleOf<F>(k);
    int32 i = 0;
#if defined(__SSE2__)
    if constexpr (kShuffled24<F>)
        if (gByteShuffles.load(std::memory_order_relaxed))
            i = readStereo24Shuffled<std::is_same_v<F, Int24Be>>(p, left, right, count, factorLeft,
                                                                 factorRight);
    if constexpr (Wide<F>::kWide)
    {
        // Four frames: two groups of four interleaved samples, split by side.
        using W = Wide<F>;
        const __m128 factorsLeft = _mm_set1_ps(factorLeft);
        const __m128 factorsRight = _mm_set1_ps(factorRight);
        const __m128i unusedBits = _mm_cvtsi32_si128(k);
        const auto split = [&](int32 frame, __m128 first, __m128 second)
        {
            _mm_storeu_ps(left + frame,
                          _mm_mul_ps(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)), factorsLeft));
            _mm_storeu_ps(right + frame,
                          _mm_mul_ps(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)), factorsRight));
        };
        const auto at = [p](int32 frame) { return p + static_cast<std::size_t>(frame) * 2 * F::bytes; };
        const int64 bytes = static_cast<int64>(count) * 2 * F::bytes;
        // The look-ahead of the first group falls within the second, so kAhead is needed just
        // once, after the second. For 24-bit audio that means 28 bytes for a step of 24.
        for (; static_cast<int64>(i + 4) * 2 * F::bytes + W::kAhead <= bytes; i += 4)
            split(i, W::fourAhead(at(i), unusedBits), W::fourAhead(at(i) + 4 * F::bytes, unusedBits));
        for (; i + 4 <= count; i += 4)
            split(i, W::four(at(i), unusedBits), W::four(at(i) + 4 * F::bytes, unusedBits));
    }
#endif
    for (; i < count; ++i)
    {
        left[i] = F::read(p + static_cast<std::size_t>(i) * 2 * F::bytes, k) * factorLeft;
        right[i] = F::read(p + (static_cast<std::size_t>(i) * 2 + 1) * F::bytes, k) * factorRight;
    }
}

// The running gain of a block: starts at (end - n x step) x S and grows by
// step x S before each sample.
struct Ramp
{
    // Counting back from the end gain lets the caller state where the block should finish. With
    // end 1, step 0.25, count 4 and S = 1 the start is 0, and the samples get 0.25, 0.5, 0.75 and
    // 1.
    Ramp(float endGain, float step, int32 count, float s)
        : factor((endGain - static_cast<float>(count) * step) * s), increment(step * s)
    {
    }
    // Adds before answering, so the first sample already has one step and the last one reaches the
    // end gain, apart from float rounding. It must be called once per sample, or the ramp ends
    // elsewhere.
    float next()
    {
        factor += increment;
        return factor;
    }
    float factor;
    float increment;
};

// The peak in full-scale units, of the magnitude before any offset, so that
// unsigned 8-bit audio meters like every other format (full-scale negative
// audio is a peak of 1, not of 0).
template <class F>
float peakStart(float peak, float s) QUIVRA_NONBLOCKING
{
    // Brings the caller's peak into the scaled units of the loop, so that samples are compared
    // without a division each. For 16-bit output a peak of 0.5 becomes 16384.
    return peak * s;
}

// Undoes peakStart once the block is done: a largest magnitude of 24576 in 16-bit units comes back
// as 0.75. Both must be given the same S.
template <class F>
float peakEnd(float peak, float s) QUIVRA_NONBLOCKING
{
    return peak / s;
}

// Words with k unused bits: k outside 0..31 names no format (a shift by it is
// undefined), so such a call reads silence and writes nothing.
inline bool validUnusedBits(int32 k) QUIVRA_NONBLOCKING
{
    return k >= 0 && k <= 31;
}

inline void silence(float* destination, int32 count) QUIVRA_NONBLOCKING
{
    // The test keeps a negative count from turning into a huge size_t. Zero bytes are 0.0f in IEEE
    // floats, so memset is enough.
    if (count > 0) std::memset(destination, 0, static_cast<std::size_t>(count) * sizeof(float));
}

// Ramps, meters and stores one block, and returns the larger of the given peak and the block's
// own, ready to pass in with the next block. With a count of zero or less the peak comes back
// unchanged, and the source is not cleared even if `clear` is set.
template <class F>
float writeMono(const float* source, void* destination, int32 count, float endGain, float gainStep,
                float peak, bool clear, int32 k)
{
    if (count <= 0) return peak;
    const float s = writeScaleOf<F>(k);
    auto* p = static_cast<uint8*>(destination);
    Ramp ramp(endGain, gainStep, count, s);
    float running = peakStart<F>(peak, s);
    for (int32 i = 0; i < count; ++i)
    {
        const float scaled = ramp.next() * source[i];
        const float x = scaled + F::offset;
        // Metered ahead of clipping, so overloads show: a sample of 0.8 at gain 2 gives a peak of
        // 1.6 though the stored value stops at full scale.
        running = std::max(running, std::fabs(scaled));
        F::write(p + static_cast<std::size_t>(i) * F::bytes, x, k);
    }
    // The source is const in the signature but is overwritten here, so a caller that sets `clear`
    // must pass writable memory. It must also keep the destination apart from it, or these zeros
    // would replace the output.
    if (clear) std::memset(const_cast<float*>(source), 0, static_cast<std::size_t>(count) * sizeof(float));
    return peakEnd<F>(running, s);
}

// Adds two sources, each on its own gain ramp, and can store the same result twice. The sum is
// formed before clipping, so 1.5 and -0.8 give 0.7, not the sum of two clipped values. The
// returned peak is that of the sum.
template <class F>
float writeMix(const float* source1, const float* source2, void* destination1, void* destination2,
               int32 count, float endGain1, float endGain2, float gainStep1, float gainStep2, float peak,
               bool clear, int32 k)
{
    if (count <= 0) return peak;
    const float s = writeScaleOf<F>(k);
    auto* p1 = static_cast<uint8*>(destination1);
    auto* p2 = static_cast<uint8*>(destination2);
    Ramp ramp1(endGain1, gainStep1, count, s), ramp2(endGain2, gainStep2, count, s);
    float running = peakStart<F>(peak, s);
    for (int32 i = 0; i < count; ++i)
    {
        const float scaled = ramp1.next() * source1[i] + ramp2.next() * source2[i];
        const float x = scaled + F::offset;
        running = std::max(running, std::fabs(scaled));
        F::write(p1 + static_cast<std::size_t>(i) * F::bytes, x, k);
        // The second destination is optional and null skips it; the first is written without a
        // test, so it must be present.
        if (p2) F::write(p2 + static_cast<std::size_t>(i) * F::bytes, x, k);
    }
    if (clear)
    {
        std::memset(const_cast<float*>(source1), 0, static_cast<std::size_t>(count) * sizeof(float));
        std::memset(const_cast<float*>(source2), 0, static_cast<std::size_t>(count) * sizeof(float));
    }
    return peakEnd<F>(running, s);
}

// Interleaves two buffers, left first, with a ramp and a peak for each side. The peaks are read
// and updated in place, and a null pointer means that side is not metered. A count of zero or less
// leaves the peaks, the destination and the sources alone.
template <class F>
void writeStereo(const float* left, const float* right, void* destination, int32 count, float endGainLeft,
                 float endGainRight, float gainStepLeft, float gainStepRight, float* peakLeft,
                 float* peakRight, bool clear, int32 k)
{
    if (count <= 0) return;
    const float s = writeScaleOf<F>(k);
    auto* p = static_cast<uint8*>(destination);
    Ramp rampLeft(endGainLeft, gainStepLeft, count, s), rampRight(endGainRight, gainStepRight, count, s);
    float runningLeft = peakLeft ? peakStart<F>(*peakLeft, s) : 0.0f;
    float runningRight = peakRight ? peakStart<F>(*peakRight, s) : 0.0f;
    for (int32 i = 0; i < count; ++i)
    {
        const float scaledLeft = rampLeft.next() * left[i];
        const float scaledRight = rampRight.next() * right[i];
        const float xl = scaledLeft + F::offset;
        const float xr = scaledRight + F::offset;
        // std::max keeps its first argument when the comparison fails, so a NaN magnitude leaves
        // the running peak as it was.
        runningLeft = std::max(runningLeft, std::fabs(scaledLeft));
        runningRight = std::max(runningRight, std::fabs(scaledRight));
        F::write(p + static_cast<std::size_t>(i) * 2 * F::bytes, xl, k);
        F::write(p + (static_cast<std::size_t>(i) * 2 + 1) * F::bytes, xr, k);
    }
    if (peakLeft) *peakLeft = peakEnd<F>(runningLeft, s);
    if (peakRight) *peakRight = peakEnd<F>(runningRight, s);
    if (clear)
    {
        std::memset(const_cast<float*>(left), 0, static_cast<std::size_t>(count) * sizeof(float));
        std::memset(const_cast<float*>(right), 0, static_cast<std::size_t>(count) * sizeof(float));
    }
}

// The converter handed out when no other module is registered. Users share it, and release()
// recognises it by address.
IntFloatConverterGeneric gInstance;

} // namespace

// Looks in the module slot on every call, so a registered converter takes over from the built-in
// one at the next call. The cast is unchecked: whatever sits in that slot must be an
// IntFloatConverter.
IntFloatConverter& IntFloatConverter::instance() QUIVRA_NONBLOCKING
{
    if (BaseModule* module = ModuleSlots::get(ModuleSlots::kIntFloatConverter))
        return *static_cast<IntFloatConverter*>(module);
    return gInstance;
}

// Switches the 24-bit shuffle readers on or off for the whole process and answers whether they are
// now in use. Asking for them on a processor without SSSE3 leaves them off. A conversion already
// under way keeps its path, since the flag is loaded once per block.
bool IntFloatConverterGeneric::useByteShuffles(bool on)
{
#if defined(__SSE2__)
    gByteShuffles.store(on && gCanShuffleBytes, std::memory_order_relaxed);
    return on && gCanShuffleBytes;
#else
    (void)on;
    return false;
#endif
}

// Instances other than the built-in one are deleted here, so they must have been made with new and
// must not be touched afterwards.
void IntFloatConverterGeneric::release()
{
    // The process-wide instance is never destroyed by its users.
    if (this != &gInstance) delete this;
}

// At gain 1 the byte 0x80 gives -1 and 0x7F gives 0.9921875. The final 0 is the count of unused
// bits, which this format ignores.
void IntFloatConverterGeneric::int8ToFloat(const void* source, float* destination, int32 count,
                                           float gain) QUIVRA_NONBLOCKING
{
    readMono<Int8>(source, destination, count, gain, 0);
}

void IntFloatConverterGeneric::int8StereoToFloat(const void* source, float* left, float* right, int32 count,
                                                 float gainLeft, float gainRight) QUIVRA_NONBLOCKING
{
    readStereo<Int8>(source, left, right, count, gainLeft, gainRight, 0);
}

// Byte 128 is silence: at gain 1, bytes 0, 128 and 255 give -1, 0 and 0.9921875.
void IntFloatConverterGeneric::uint8ToFloat(const void* source, float* destination, int32 count,
                                            float gain) QUIVRA_NONBLOCKING
{
    readMono<UInt8>(source, destination, count, gain, 0);
}

void IntFloatConverterGeneric::uint8StereoToFloat(const void* source, float* left, float* right, int32 count,
                                                  float gainLeft, float gainRight) QUIVRA_NONBLOCKING
{
    readStereo<UInt8>(source, left, right, count, gainLeft, gainRight, 0);
}

void IntFloatConverterGeneric::int16ToFloat(const void* source, float* destination, int32 count,
                                            float gain) QUIVRA_NONBLOCKING
{
    readMono<Int16Le>(source, destination, count, gain, 0);
}

void IntFloatConverterGeneric::int16StereoToFloat(const void* source, float* left, float* right, int32 count,
                                                  float gainLeft, float gainRight) QUIVRA_NONBLOCKING
{
    readStereo<Int16Le>(source, left, right, count, gainLeft, gainRight, 0);
}

// In these methods "swapped" means big-endian in the source, whatever the machine. Bytes 40 00
// read as 16384, or 0.5 at gain 1; int16ToFloat would take the same bytes for 64.
void IntFloatConverterGeneric::int16SwappedToFloat(const void* source, float* destination, int32 count,
                                                   float gain) QUIVRA_NONBLOCKING
{
    readMono<Int16Be>(source, destination, count, gain, 0);
}

void IntFloatConverterGeneric::int16SwappedStereoToFloat(const void* source, float* left, float* right,
                                                         int32 count, float gainLeft,
                                                         float gainRight) QUIVRA_NONBLOCKING
{
    readStereo<Int16Be>(source, left, right, count, gainLeft, gainRight, 0);
}

void IntFloatConverterGeneric::int24ToFloat(const void* source, float* destination, int32 count,
                                            float gain) QUIVRA_NONBLOCKING
{
    readMono<Int24Le>(source, destination, count, gain, 0);
}

void IntFloatConverterGeneric::int24StereoToFloat(const void* source, float* left, float* right, int32 count,
                                                  float gainLeft, float gainRight) QUIVRA_NONBLOCKING
{
    readStereo<Int24Le>(source, left, right, count, gainLeft, gainRight, 0);
}

void IntFloatConverterGeneric::int24SwappedToFloat(const void* source, float* destination, int32 count,
                                                   float gain) QUIVRA_NONBLOCKING
{
    readMono<Int24Be>(source, destination, count, gain, 0);
}

void IntFloatConverterGeneric::int24SwappedStereoToFloat(const void* source, float* left, float* right,
                                                         int32 count, float gainLeft,
                                                         float gainRight) QUIVRA_NONBLOCKING
{
    readStereo<Int24Be>(source, left, right, count, gainLeft, gainRight, 0);
}

// The bits are checked before the template is entered, because both the scalar and the vector path
// shift by them. With a bad number the destination is still filled with zeros, so the caller gets
// a defined block.
void IntFloatConverterGeneric::int32ToFloat(const void* source, float* destination, int32 count, float gain,
                                            int32 unusedBits) QUIVRA_NONBLOCKING
{
    if (!validUnusedBits(unusedBits)) return silence(destination, count);
    readMono<Int32Le>(source, destination, count, gain, unusedBits);
}

void IntFloatConverterGeneric::int32StereoToFloat(const void* source, float* left, float* right, int32 count,
                                                  float gainLeft, float gainRight,
                                                  int32 unusedBits) QUIVRA_NONBLOCKING
{
    // The comma runs both calls, left first, and returns nothing, so both sides are silenced.
    if (!validUnusedBits(unusedBits)) return silence(left, count), silence(right, count);
    readStereo<Int32Le>(source, left, right, count, gainLeft, gainRight, unusedBits);
}

void IntFloatConverterGeneric::int32SwappedToFloat(const void* source, float* destination, int32 count,
                                                   float gain, int32 unusedBits) QUIVRA_NONBLOCKING
{
    if (!validUnusedBits(unusedBits)) return silence(destination, count);
    readMono<Int32Be>(source, destination, count, gain, unusedBits);
}

void IntFloatConverterGeneric::int32SwappedStereoToFloat(const void* source, float* left, float* right,
                                                         int32 count, float gainLeft, float gainRight,
                                                         int32 unusedBits) QUIVRA_NONBLOCKING
{
    if (!validUnusedBits(unusedBits)) return silence(left, count), silence(right, count);
    readStereo<Int32Be>(source, left, right, count, gainLeft, gainRight, unusedBits);
}

void IntFloatConverterGeneric::floatToFloat(const void* source, float* destination, int32 count,
                                            float gain) QUIVRA_NONBLOCKING
{
    readMono<FloatLe>(source, destination, count, gain, 0);
}

void IntFloatConverterGeneric::floatStereoToFloat(const void* source, float* left, float* right, int32 count,
                                                  float gainLeft, float gainRight) QUIVRA_NONBLOCKING
{
    readStereo<FloatLe>(source, left, right, count, gainLeft, gainRight, 0);
}

// Unity gain gets no plain copy here, because the bytes of the samples still have to be reversed.
void IntFloatConverterGeneric::floatSwappedToFloat(const void* source, float* destination, int32 count,
                                                   float gain) QUIVRA_NONBLOCKING
{
    readMono<FloatBe>(source, destination, count, gain, 0);
}

void IntFloatConverterGeneric::floatSwappedStereoToFloat(const void* source, float* left, float* right,
                                                         int32 count, float gainLeft,
                                                         float gainRight) QUIVRA_NONBLOCKING
{
    readStereo<FloatBe>(source, left, right, count, gainLeft, gainRight, 0);
}

// The output is held to -1 to 1, but the returned peak is not: it may exceed 1 and so tells the
// caller that clipping took place.
float IntFloatConverterGeneric::floatToFloatClipped(const float* source, void* destination, int32 count,
                                                    float endGain, float gainStep, float peak,
                                                    bool clear) QUIVRA_NONBLOCKING
{
    return writeMono<ClippedLe>(source, destination, count, endGain, gainStep, peak, clear, 0);
}

float IntFloatConverterGeneric::floatToFloatSwappedClipped(const float* source, void* destination,
                                                           int32 count, float endGain, float gainStep,
                                                           float peak, bool clear) QUIVRA_NONBLOCKING
{
    return writeMono<ClippedBe>(source, destination, count, endGain, gainStep, peak, clear, 0);
}

float IntFloatConverterGeneric::floatMixToFloatClipped(const float* source1, const float* source2,
                                                       void* destination1, void* destination2, int32 count,
                                                       float endGain1, float endGain2, float gainStep1,
                                                       float gainStep2, float peak,
                                                       bool clear) QUIVRA_NONBLOCKING
{
    return writeMix<ClippedLe>(source1, source2, destination1, destination2, count, endGain1, endGain2,
                               gainStep1, gainStep2, peak, clear, 0);
}

float IntFloatConverterGeneric::floatMixToFloatSwappedClipped(const float* source1, const float* source2,
                                                              void* destination1, void* destination2,
                                                              int32 count, float endGain1, float endGain2,
                                                              float gainStep1, float gainStep2, float peak,
                                                              bool clear) QUIVRA_NONBLOCKING
{
    return writeMix<ClippedBe>(source1, source2, destination1, destination2, count, endGain1, endGain2,
                               gainStep1, gainStep2, peak, clear, 0);
}

float IntFloatConverterGeneric::floatToInt8(const float* source, void* destination, int32 count,
                                            float endGain, float gainStep, float peak,
                                            bool clear) QUIVRA_NONBLOCKING
{
    return writeMono<Int8>(source, destination, count, endGain, gainStep, peak, clear, 0);
}

float IntFloatConverterGeneric::floatMixToInt8(const float* source1, const float* source2, void* destination1,
                                               void* destination2, int32 count, float endGain1,
                                               float endGain2, float gainStep1, float gainStep2, float peak,
                                               bool clear) QUIVRA_NONBLOCKING
{
    return writeMix<Int8>(source1, source2, destination1, destination2, count, endGain1, endGain2, gainStep1,
                          gainStep2, peak, clear, 0);
}

// Silence is stored as 128 and -1 as 0. The peak ignores that bias, so a silent block leaves it
// unchanged.
float IntFloatConverterGeneric::floatToUint8(const float* source, void* destination, int32 count,
                                             float endGain, float gainStep, float peak,
                                             bool clear) QUIVRA_NONBLOCKING
{
    return writeMono<UInt8>(source, destination, count, endGain, gainStep, peak, clear, 0);
}

float IntFloatConverterGeneric::floatMixToUint8(const float* source1, const float* source2,
                                                void* destination1, void* destination2, int32 count,
                                                float endGain1, float endGain2, float gainStep1,
                                                float gainStep2, float peak, bool clear) QUIVRA_NONBLOCKING
{
    return writeMix<UInt8>(source1, source2, destination1, destination2, count, endGain1, endGain2, gainStep1,
                           gainStep2, peak, clear, 0);
}

float IntFloatConverterGeneric::floatToInt16(const float* source, void* destination, int32 count,
                                             float endGain, float gainStep, float peak,
                                             bool clear) QUIVRA_NONBLOCKING
{
    return writeMono<Int16Le>(source, destination, count, endGain, gainStep, peak, clear, 0);
}

float IntFloatConverterGeneric::floatToInt16Swapped(const float* source, void* destination, int32 count,
                                                    float endGain, float gainStep, float peak,
                                                    bool clear) QUIVRA_NONBLOCKING
{
    return writeMono<Int16Be>(source, destination, count, endGain, gainStep, peak, clear, 0);
}

float IntFloatConverterGeneric::floatMixToInt16(const float* source1, const float* source2,
                                                void* destination1, void* destination2, int32 count,
                                                float endGain1, float endGain2, float gainStep1,
                                                float gainStep2, float peak, bool clear) QUIVRA_NONBLOCKING
{
    return writeMix<Int16Le>(source1, source2, destination1, destination2, count, endGain1, endGain2,
                             gainStep1, gainStep2, peak, clear, 0);
}

float IntFloatConverterGeneric::floatMixToInt16Swapped(const float* source1, const float* source2,
                                                       void* destination1, void* destination2, int32 count,
                                                       float endGain1, float endGain2, float gainStep1,
                                                       float gainStep2, float peak,
                                                       bool clear) QUIVRA_NONBLOCKING
{
    return writeMix<Int16Be>(source1, source2, destination1, destination2, count, endGain1, endGain2,
                             gainStep1, gainStep2, peak, clear, 0);
}

// A sample of 1.0 scales to 2^31, meets the upper limit and is stored as bytes FF FF 7F.
float IntFloatConverterGeneric::floatToInt24(const float* source, void* destination, int32 count,
                                             float endGain, float gainStep, float peak,
                                             bool clear) QUIVRA_NONBLOCKING
{
    return writeMono<Int24Le>(source, destination, count, endGain, gainStep, peak, clear, 0);
}

float IntFloatConverterGeneric::floatToInt24Swapped(const float* source, void* destination, int32 count,
                                                    float endGain, float gainStep, float peak,
                                                    bool clear) QUIVRA_NONBLOCKING
{
    return writeMono<Int24Be>(source, destination, count, endGain, gainStep, peak, clear, 0);
}

float IntFloatConverterGeneric::floatMixToInt24(const float* source1, const float* source2,
                                                void* destination1, void* destination2, int32 count,
                                                float endGain1, float endGain2, float gainStep1,
                                                float gainStep2, float peak, bool clear) QUIVRA_NONBLOCKING
{
    return writeMix<Int24Le>(source1, source2, destination1, destination2, count, endGain1, endGain2,
                             gainStep1, gainStep2, peak, clear, 0);
}

float IntFloatConverterGeneric::floatMixToInt24Swapped(const float* source1, const float* source2,
                                                       void* destination1, void* destination2, int32 count,
                                                       float endGain1, float endGain2, float gainStep1,
                                                       float gainStep2, float peak,
                                                       bool clear) QUIVRA_NONBLOCKING
{
    return writeMix<Int24Be>(source1, source2, destination1, destination2, count, endGain1, endGain2,
                             gainStep1, gainStep2, peak, clear, 0);
}

float IntFloatConverterGeneric::floatToInt32(const float* source, void* destination, int32 count,
                                             float endGain, float gainStep, float peak, bool clear,
                                             int32 unusedBits) QUIVRA_NONBLOCKING
{
    // Returns before anything is touched: the destination keeps its old contents, and the source
    // is not cleared even when `clear` is set.
    if (!validUnusedBits(unusedBits)) return peak;
    return writeMono<Int32Le>(source, destination, count, endGain, gainStep, peak, clear, unusedBits);
}

float IntFloatConverterGeneric::floatToInt32Swapped(const float* source, void* destination, int32 count,
                                                    float endGain, float gainStep, float peak, bool clear,
                                                    int32 unusedBits) QUIVRA_NONBLOCKING
{
    if (!validUnusedBits(unusedBits)) return peak;
    return writeMono<Int32Be>(source, destination, count, endGain, gainStep, peak, clear, unusedBits);
}

float IntFloatConverterGeneric::floatMixToInt32(const float* source1, const float* source2,
                                                void* destination1, void* destination2, int32 count,
                                                float endGain1, float endGain2, float gainStep1,
                                                float gainStep2, float peak, bool clear,
                                                int32 unusedBits) QUIVRA_NONBLOCKING
{
    if (!validUnusedBits(unusedBits)) return peak;
    return writeMix<Int32Le>(source1, source2, destination1, destination2, count, endGain1, endGain2,
                             gainStep1, gainStep2, peak, clear, unusedBits);
}

float IntFloatConverterGeneric::floatMixToInt32Swapped(const float* source1, const float* source2,
                                                       void* destination1, void* destination2, int32 count,
                                                       float endGain1, float endGain2, float gainStep1,
                                                       float gainStep2, float peak, bool clear,
                                                       int32 unusedBits) QUIVRA_NONBLOCKING
{
    if (!validUnusedBits(unusedBits)) return peak;
    return writeMix<Int32Be>(source1, source2, destination1, destination2, count, endGain1, endGain2,
                             gainStep1, gainStep2, peak, clear, unusedBits);
}

// There is no return value; the peaks travel through the two pointers, in units where 1 is full
// scale. If both point to the same float, the right side's result is the one that stays.
void IntFloatConverterGeneric::floatToInt8Stereo(const float* left, const float* right, void* destination,
                                                 int32 count, float endGainLeft, float endGainRight,
                                                 float gainStepLeft, float gainStepRight, float* peakLeft,
                                                 float* peakRight, bool clear) QUIVRA_NONBLOCKING
{
    writeStereo<Int8>(left, right, destination, count, endGainLeft, endGainRight, gainStepLeft, gainStepRight,
                      peakLeft, peakRight, clear, 0);
}

void IntFloatConverterGeneric::floatToUint8Stereo(const float* left, const float* right, void* destination,
                                                  int32 count, float endGainLeft, float endGainRight,
                                                  float gainStepLeft, float gainStepRight, float* peakLeft,
                                                  float* peakRight, bool clear) QUIVRA_NONBLOCKING
{
    writeStereo<UInt8>(left, right, destination, count, endGainLeft, endGainRight, gainStepLeft,
                       gainStepRight, peakLeft, peakRight, clear, 0);
}

void IntFloatConverterGeneric::floatToInt16Stereo(const float* left, const float* right, void* destination,
                                                  int32 count, float endGainLeft, float endGainRight,
                                                  float gainStepLeft, float gainStepRight, float* peakLeft,
                                                  float* peakRight, bool clear) QUIVRA_NONBLOCKING
{
    writeStereo<Int16Le>(left, right, destination, count, endGainLeft, endGainRight, gainStepLeft,
                         gainStepRight, peakLeft, peakRight, clear, 0);
}

void IntFloatConverterGeneric::floatToInt16SwappedStereo(const float* left, const float* right,
                                                         void* destination, int32 count, float endGainLeft,
                                                         float endGainRight, float gainStepLeft,
                                                         float gainStepRight, float* peakLeft,
                                                         float* peakRight, bool clear) QUIVRA_NONBLOCKING
{
    writeStereo<Int16Be>(left, right, destination, count, endGainLeft, endGainRight, gainStepLeft,
                         gainStepRight, peakLeft, peakRight, clear, 0);
}

void IntFloatConverterGeneric::floatToInt24Stereo(const float* left, const float* right, void* destination,
                                                  int32 count, float endGainLeft, float endGainRight,
                                                  float gainStepLeft, float gainStepRight, float* peakLeft,
                                                  float* peakRight, bool clear) QUIVRA_NONBLOCKING
{
    writeStereo<Int24Le>(left, right, destination, count, endGainLeft, endGainRight, gainStepLeft,
                         gainStepRight, peakLeft, peakRight, clear, 0);
}

void IntFloatConverterGeneric::floatToInt24SwappedStereo(const float* left, const float* right,
                                                         void* destination, int32 count, float endGainLeft,
                                                         float endGainRight, float gainStepLeft,
                                                         float gainStepRight, float* peakLeft,
                                                         float* peakRight, bool clear) QUIVRA_NONBLOCKING
{
    writeStereo<Int24Be>(left, right, destination, count, endGainLeft, endGainRight, gainStepLeft,
                         gainStepRight, peakLeft, peakRight, clear, 0);
}

// Unlike floatToFloatClipped this stores values beyond full scale as they are, so 1.5 stays 1.5.
// The full scale is 1, so gains and peaks need no rescaling.
void IntFloatConverterGeneric::floatToFloatStereo(const float* left, const float* right, void* destination,
                                                  int32 count, float endGainLeft, float endGainRight,
                                                  float gainStepLeft, float gainStepRight, float* peakLeft,
                                                  float* peakRight, bool clear) QUIVRA_NONBLOCKING
{
    writeStereo<FloatLe>(left, right, destination, count, endGainLeft, endGainRight, gainStepLeft,
                         gainStepRight, peakLeft, peakRight, clear, 0);
}

void IntFloatConverterGeneric::floatToFloatSwappedStereo(const float* left, const float* right,
                                                         void* destination, int32 count, float endGainLeft,
                                                         float endGainRight, float gainStepLeft,
                                                         float gainStepRight, float* peakLeft,
                                                         float* peakRight, bool clear) QUIVRA_NONBLOCKING
{
    writeStereo<FloatBe>(left, right, destination, count, endGainLeft, endGainRight, gainStepLeft,
                         gainStepRight, peakLeft, peakRight, clear, 0);
}

float IntFloatConverterGeneric::floatMixToFloat(const float* source1, const float* source2, void* destination,
                                                int32 count, float endGain1, float endGain2, float gainStep1,
                                                float gainStep2, float peak, bool clear) QUIVRA_NONBLOCKING
{
    // Null as the second destination makes writeMix store the sum once. The format is the
    // unclipped one, so two sources at 0.8 with unity gain store 1.6.
    return writeMix<FloatLe>(source1, source2, destination, nullptr, count, endGain1, endGain2, gainStep1,
                             gainStep2, peak, clear, 0);
}

float IntFloatConverterGeneric::floatMixToFloatSwapped(const float* source1, const float* source2,
                                                       void* destination, int32 count, float endGain1,
                                                       float endGain2, float gainStep1, float gainStep2,
                                                       float peak, bool clear) QUIVRA_NONBLOCKING
{
    return writeMix<FloatBe>(source1, source2, destination, nullptr, count, endGain1, endGain2, gainStep1,
                             gainStep2, peak, clear, 0);
}

// Differs from floatToFloatClipped in the format alone; ramp, peak and clearing work the same way.
// Even at a steady gain of 1 the samples go through the loop, because the peak has to be measured.
float IntFloatConverterGeneric::floatToFloatUnclipped(const float* source, void* destination, int32 count,
                                                      float endGain, float gainStep, float peak,
                                                      bool clear) QUIVRA_NONBLOCKING
{
    return writeMono<FloatLe>(source, destination, count, endGain, gainStep, peak, clear, 0);
}

float IntFloatConverterGeneric::floatToFloatSwappedUnclipped(const float* source, void* destination,
                                                             int32 count, float endGain, float gainStep,
                                                             float peak, bool clear) QUIVRA_NONBLOCKING
{
    return writeMono<FloatBe>(source, destination, count, endGain, gainStep, peak, clear, 0);
}
