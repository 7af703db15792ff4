// The converters' integer output against sox's (dither off) for the same
// float signal, byte for byte, in both byte orders.
//
// sox rounds to the nearest step with ties up; ours round ties away from zero
// (16 and 32 bits), floor the low byte of the 24-bit value and truncate 8-bit
// values toward zero, as the converters' rules say. So each depth gets a
// signal on which those rules cannot differ: 16 bits no exact ties, 24 and 32
// bits values on the 24-bit grid, 8 bits values on the 8-bit grid. Any error
// of scale, clipping, sign, offset or byte order still shows.
#include "audio/dsp/intfloatconverter.h"
#include "tessel/tests/audio/files/formats/formattesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Values k / 2^23, k from a reproducible sequence, with `step` dividing k.
std::vector<float> soxcheckSignal(int32 n, int32 step, bool avoidSixteenBitTies)
{
    // The caller must ask for at least two values, since the first two are overwritten after the
    // loop. A skipped value is not counted, so the loop runs on until n have been kept.
    std::vector<float> x;
    uint32 state = 987654321u;
    while (static_cast<int32>(x.size()) < n)
    {
        // The unsigned state wraps modulo 2^32 by definition, so each call yields the same
        // sequence. The low bits of such a generator repeat after short periods, which is why the
        // next line keeps only the top 24.
        state = state * 1664525u + 1013904223u;
        int32 k = static_cast<int32>(state >> 8) - (1 << 23); // -2^23 .. 2^23 - 1
        // The remainder takes the sign of k, so k moves toward zero and stays in range: with step
        // 65536, -70000 has remainder -4464 and becomes -65536. A step of 1 changes nothing.
        k -= k % step;
        // One 16-bit step is 256 units of k, so a remainder of 128 lies exactly halfway between
        // two steps. Adding 256 before the second modulo brings negative remainders into 0 to 255:
        // k = -128 gives 128 and is skipped as well.
        if (avoidSixteenBitTies && ((k % 256) + 256) % 256 == 128) continue;
        // Both the cast and the division are exact, because k fits a float's 24-bit significand
        // and the divisor is a power of two.
        x.push_back(static_cast<float>(k) / 8388608.0f);
    }
    x[0] = -1.0f; // the most negative value, exact in every depth
    x[1] = 0.0f;
    return x;
}

// A file that cannot be opened yields an empty string, which the caller's size check then reports.
std::string soxcheckRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(IntFloatConverterSox, IntegerOutputMatchesSoxByteForByte)
{
    QuivraTesting::TempFolder folder("soxcheck");
    ASSERT_FALSE(folder.path.empty());
    // Without sox there is nothing to compare with, so the test fails here instead of passing
    // unnoticed.
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox"));
    IntFloatConverter& routines = IntFloatConverter::instance();
    constexpr int32 n = 4096;

    struct Case
    {
        const char* what;
        int32 bits;
        bool bigEndian;
        const char* encoding;
        // The grid of the signal in units of 2^-23. One 8-bit step is 2^-7, which is 2^16 = 65536
        // of these units.
        int32 step;
    };
    const Case cases[] = {
        {"signed 8", 8, false, "signed-integer", 65536}, {"unsigned 8", 8, false, "unsigned-integer", 65536},
        {"16 LE", 16, false, "signed-integer", 1},       {"16 BE", 16, true, "signed-integer", 1},
        {"24 LE", 24, false, "signed-integer", 1},       {"24 BE", 24, true, "signed-integer", 1},
        {"32 LE", 32, false, "signed-integer", 1},       {"32 BE", 32, true, "signed-integer", 1},
    };
    for (const Case& c : cases)
    {
        const std::vector<float> signal = soxcheckSignal(n, c.step, c.bits == 16);
        const std::string input = folder.at("in.f32");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before sox opens the file. The floats go out in the host's byte order and sox is told
        // -L, so the two agree on a little-endian host.
        std::ofstream(input, std::ios::binary)
            .write(reinterpret_cast<const char*>(signal.data()),
                   static_cast<std::streamsize>(n * sizeof(float)));
        const std::string output = folder.at("out.raw");
        const std::string bits = std::to_string(c.bits);
        // Raw files have no header, so the format options must precede each file name they
        // describe. Rate and channel count are given for the input only and carry over to the
        // output.
        const FormatTesting::RunResult result = FormatTesting::run({"/usr/bin/sox",
                                                                    "-D",
                                                                    "-t",
                                                                    "raw",
                                                                    "-e",
                                                                    "floating-point",
                                                                    "-b",
                                                                    "32",
                                                                    "-L",
                                                                    "-r",
                                                                    "48000",
                                                                    "-c",
                                                                    "1",
                                                                    input,
                                                                    "-t",
                                                                    "raw",
                                                                    "-e",
                                                                    c.encoding,
                                                                    "-b",
                                                                    bits,
                                                                    c.bigEndian ? "-B" : "-L",
                                                                    output},
                                                                   folder.path);
        ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
        const std::string theirs = soxcheckRead(output);
        // The equal size is what keeps theirs[i] within range in the comparison below; 24 bits,
        // for instance, need 4096 * 24 / 8 = 12288 bytes.
        ASSERT_EQ(theirs.size(), static_cast<std::size_t>(n * c.bits / 8)) << c.what;

        std::vector<uint8> ours(theirs.size());
        float peak = 0.0f;
        // Both 8-bit cases have the same bits value, so only the encoding name tells which
        // converter to call.
        const bool unsignedBytes = std::strcmp(c.encoding, "unsigned-integer") == 0;
        switch (c.bits)
        {
        case 8:
            peak = unsignedBytes
                       ? routines.floatToUint8(signal.data(), ours.data(), n, 1.0f, 0.0f, 0.0f, false)
                       : routines.floatToInt8(signal.data(), ours.data(), n, 1.0f, 0.0f, 0.0f, false);
            break;
        case 16:
            peak = c.bigEndian
                       ? routines.floatToInt16Swapped(signal.data(), ours.data(), n, 1.0f, 0.0f, 0.0f, false)
                       : routines.floatToInt16(signal.data(), ours.data(), n, 1.0f, 0.0f, 0.0f, false);
            break;
        case 24:
            peak = c.bigEndian
                       ? routines.floatToInt24Swapped(signal.data(), ours.data(), n, 1.0f, 0.0f, 0.0f, false)
                       : routines.floatToInt24(signal.data(), ours.data(), n, 1.0f, 0.0f, 0.0f, false);
            break;
        default:
            peak =
                c.bigEndian
                    ? routines.floatToInt32Swapped(signal.data(), ours.data(), n, 1.0f, 0.0f, 0.0f, false, 0)
                    : routines.floatToInt32(signal.data(), ours.data(), n, 1.0f, 0.0f, 0.0f, false, 0);
            break;
        }
        // The signal starts with -1.0 and no other sample is larger in magnitude, so the peak is
        // exactly 1.
        EXPECT_EQ(peak, 1.0f) << c.what;
        int32 differences = 0;
        // Stopping after five differences keeps a wrong scale or byte order from flooding the log
        // with thousands of failures.
        for (std::size_t i = 0; i < ours.size() && differences < 5; ++i)
            if (ours[i] != static_cast<uint8>(theirs[i]))
            {
                ++differences;
                // Plain char may be signed, so sox's byte is cast to uint8 both for the comparison
                // and for printing. The sample number comes from the bit offset: byte 7 of 24-bit
                // output is 56 / 24 = sample 2.
                ADD_FAILURE() << c.what << ": byte " << i << " (sample "
                              << i * 8 / static_cast<std::size_t>(c.bits) << ") ours " << int(ours[i])
                              << " sox " << int(static_cast<uint8>(theirs[i]));
            }
    }
}
