/*
 * Exercises the block primitives of one shared Brisolde object in two ways. Short cases compare
 * against literals worked out by hand, with values such as halves and small integers that floats
 * hold exactly, so plain equality is enough. The ring transfer and the scaling and mixing loops
 * are also run beside plain one-sample-at-a-time loops, over many lengths, positions and buffer
 * overlaps. In those comparisons the simple loop defines the right answer, including what happens
 * when an output overwrites a source that is still being read.
 */
#include "audio/dsp/brisolde.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

// The tests in this file fetch the same instance through here, so a release in one of them must
// leave it usable for the next.
Brisolde& primitives()
{
    return Brisolde::instance();
}

// Consecutive values make each sample recognisable by its position, so a sample that lands in the
// wrong place shows up in the comparison.
std::vector<float> rampOf(int32 n, float start = 1.0f)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int32 i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = start + static_cast<float>(i);
    return v;
}

// What the ring step must give: the rule applied sample by sample.
std::vector<float> ringBySample(const std::vector<float>& input, std::vector<float>& ring, int32 write,
                                int32 read)
{
    // The ring is changed in place, so the caller gets both the expected output and the expected
    // ring state. The delay is (write - read) modulo the size: write 3, read 1, size 8 gives 2
    // samples.
    const int32 size = static_cast<int32>(ring.size());
    std::vector<float> out(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        // The write must come before the read. With equal positions the sample just stored is read
        // back at once, which is what makes that case a delay of zero rather than of a whole ring.
        ring[static_cast<std::size_t>((write + static_cast<int32>(i)) % size)] = input[i];
        out[i] = ring[static_cast<std::size_t>((read + static_cast<int32>(i)) % size)];
    }
    return out;
}

} // namespace

TEST(Brisolde, GenericObjectAnswersTheModuleHead)
{
    EXPECT_EQ(primitives().getOptimisation(), 0);
    EXPECT_EQ(primitives().getReserved(), 0);
    primitives().release(); // the shared instance survives its users
    EXPECT_EQ(primitives().getOptimisation(), 0);
}

TEST(Brisolde, ScaledCopiesAndSums)
{
    const std::vector<float> a = {1.0f, -2.0f, 3.0f, -4.0f, 5.0f};
    const std::vector<float> b = {0.5f, 0.5f, -0.5f, -0.5f, 0.0f};
    const int32 n = static_cast<int32>(a.size());
    // The filler 9 appears in no expected result, so a sample that was left unwritten would be
    // noticed.
    std::vector<float> out(a.size(), 9.0f);

    EXPECT_TRUE(primitives().copyScaled(n, a.data(), out.data(), 2.0f));
    EXPECT_EQ(out, (std::vector<float>{2.0f, -4.0f, 6.0f, -8.0f, 10.0f}));
    EXPECT_TRUE(primitives().copyScaled(n, a.data(), out.data(), 1.0f));
    EXPECT_EQ(out, a);
    EXPECT_TRUE(primitives().copy(n, b.data(), out.data()));
    EXPECT_EQ(out, b);

    // The destination still holds b from the copy above, so the first sample is 0.5 + 0.5 * 1 = 1
    // and the second 0.5 + 0.5 * -2 = -0.5.
    EXPECT_TRUE(primitives().addScaled(n, a.data(), out.data(), 0.5f));
    EXPECT_EQ(out, (std::vector<float>{1.0f, -0.5f, 1.0f, -2.5f, 2.5f}));

    // The peak is read as well as written, so a caller can carry it across blocks. At gain -0.5
    // the largest magnitude written is 2.5, below 3; at gain 2 it is 10, which replaces it. The
    // gain therefore counts before the peak is taken.
    float peak = 3.0f;
    EXPECT_TRUE(primitives().copyScaledWithPeak(n, a.data(), out.data(), &peak, -0.5f));
    EXPECT_EQ(out, (std::vector<float>{-0.5f, 1.0f, -1.5f, 2.0f, -2.5f}));
    EXPECT_EQ(peak, 3.0f) << "the peak handed in stays when nothing written is larger";
    EXPECT_TRUE(primitives().copyScaledWithPeak(n, a.data(), out.data(), &peak, 2.0f));
    EXPECT_EQ(peak, 10.0f);
}

TEST(Brisolde, FanOutAndMixDown)
{
    const std::vector<float> a = {1.0f, 2.0f, 3.0f};
    const std::vector<float> b = {10.0f, 20.0f, 30.0f};
    const std::vector<float> c = {-1.0f, -1.0f, -1.0f};
    std::vector<float> d0(3, 7.0f), d1(3, 7.0f);
    float* destinations[] = {d0.data(), d1.data()};

    EXPECT_TRUE(primitives().fanOut(3, a.data(), destinations, 2, 2.0f));
    EXPECT_EQ(d0, (std::vector<float>{2.0f, 4.0f, 6.0f}));
    EXPECT_EQ(d1, d0);
    EXPECT_TRUE(primitives().addFanOut(3, a.data(), destinations, 2, 1.0f));
    EXPECT_EQ(d0, (std::vector<float>{3.0f, 6.0f, 9.0f}));
    EXPECT_EQ(d1, d0);

    const float* sources[] = {a.data(), b.data(), c.data()};
    std::vector<float> mix(3, 5.0f);
    // The gain applies to the sum of the sources: (1 + 10 - 1) * 0.5 = 5. The old contents, also
    // 5, are overwritten rather than added to, as the second sample shows with 10.5.
    EXPECT_TRUE(primitives().mixDown(3, sources, mix.data(), 3, 0.5f));
    EXPECT_EQ(mix, (std::vector<float>{5.0f, 10.5f, 16.0f}));
    // A count of 2 leaves c out although the array holds it: 5 + (1 + 10) = 16.
    EXPECT_TRUE(primitives().addMixDown(3, sources, mix.data(), 2, 1.0f));
    EXPECT_EQ(mix, (std::vector<float>{16.0f, 32.5f, 49.0f}));
    EXPECT_TRUE(primitives().mixDown(3, sources, mix.data(), 1, 1.0f));
    EXPECT_EQ(mix, a) << "one source at gain 1 copies";

    // A destination may be the source itself (in-place fan-out).
    std::vector<float> self = a, other(3);
    // The source is also the first destination. Filling one destination completely and then
    // rereading the source for the next would scale twice and give 9 instead of 3 in the second
    // buffer.
    float* selfAndOther[] = {self.data(), other.data()};
    EXPECT_TRUE(primitives().fanOut(3, self.data(), selfAndOther, 2, 3.0f));
    EXPECT_EQ(self, (std::vector<float>{3.0f, 6.0f, 9.0f}));
    EXPECT_EQ(other, self);
}

TEST(Brisolde, AlternatingFillsAndThreshold)
{
    // The sign starts positive and flips with each sample, so an odd length ends on a positive
    // one.
    struct Case
    {
        int32 n;
        float value;
        std::vector<float> fill;
    };
    const Case cases[] = {
        {4, 0.25f, {0.25f, -0.25f, 0.25f, -0.25f}},
        {3, 0.25f, {0.25f, -0.25f, 0.25f}},
        {3, 0.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> buffer(static_cast<std::size_t>(c.n), 8.0f);
        EXPECT_TRUE(primitives().fillAlternating(c.n, buffer.data(), c.value));
        EXPECT_EQ(buffer, c.fill) << "value " << c.value << ", n " << c.n;
    }

    std::vector<float> buffer = {1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(primitives().addAlternating(3, buffer.data(), 0.5f));
    EXPECT_EQ(buffer, (std::vector<float>{1.5f, 0.5f, 1.5f}));
    EXPECT_TRUE(primitives().addAlternating(3, buffer.data(), 0.0f));
    EXPECT_EQ(buffer, (std::vector<float>{1.5f, 0.5f, 1.5f})) << "value 0 leaves the buffer alone";

    const std::vector<float> edge = {0.5f, -0.5f, 0.25f};
    EXPECT_FALSE(primitives().exceeds(3, edge.data(), 0.5f)) << "equal to the threshold is not above it";
    EXPECT_TRUE(primitives().exceeds(3, edge.data(), 0.4999f));
    // With no samples the answer is false, even though the buffer's first value lies above the
    // threshold of 0.
    EXPECT_FALSE(primitives().exceeds(0, edge.data(), 0.0f));
}

TEST(Brisolde, RingTransferMatchesTheSampleBySampleRule)
{
    // Ring size 8, write 3, read 1: the input comes out two samples late,
    // after the ring's previous contents at 1 and 2.
    {
        // Old contents start at 100 and the input at 1, so the two can be told apart. Reads at 1
        // and 2 give 101 and 102; the third read reaches position 3, where the first input was
        // stored. Ten samples in a ring of eight also force both positions to wrap.
        std::vector<float> ring = {100, 101, 102, 103, 104, 105, 106, 107};
        const std::vector<float> input = rampOf(10);
        std::vector<float> output(10);
        EXPECT_TRUE(primitives().ringTransfer(10, input.data(), output.data(), ring.data(), 8, 3, 1));
        EXPECT_EQ(output, (std::vector<float>{101, 102, 1, 2, 3, 4, 5, 6, 7, 8}));
    }
    // Every pair of positions, including equal ones (no delay) and reads
    // just ahead of the write (the longest delay), over several block lengths.
    const int32 size = 7;
    // For example, write 0 and read 1 in a ring of 7 give a delay of 6. The block of 16 goes round
    // the ring more than twice, so it also reads back samples written earlier in the same call.
    for (int32 write = 0; write < size; ++write)
        for (int32 read = 0; read < size; ++read)
            for (int32 n : {1, 5, 7, 16})
            {
                std::vector<float> ring = rampOf(size, 100.0f);
                std::vector<float> expectedRing = ring;
                const std::vector<float> input = rampOf(n);
                const std::vector<float> expected = ringBySample(input, expectedRing, write, read);
                std::vector<float> output(static_cast<std::size_t>(n));
                EXPECT_TRUE(primitives().ringTransfer(n, input.data(), output.data(), ring.data(), size,
                                                      write, read));
                EXPECT_EQ(output, expected) << "write " << write << " read " << read << " n " << n;
                // The ring is compared too, since its contents are what a following block would
                // read as delayed samples.
                EXPECT_EQ(ring, expectedRing) << "write " << write << " read " << read << " n " << n;
            }

    std::vector<float> out(2);
    const float in[2] = {1.0f, 2.0f};
    // Size 0 must be refused before any position is wrapped. The sample-by-sample helper can't
    // supply an expectation here, as its remainder would divide by zero.
    EXPECT_FALSE(primitives().ringTransfer(2, in, out.data(), out.data(), 0, 0, 0)) << "a ring without room";
}

TEST(Brisolde, BlockedLoopsGiveTheOneByOneResultsBitForBit)
{
    // Lengths around the block width, buffers in one arena so that outputs
    // may be a source, overlap one or stand apart; a NaN and a negative zero
    // among the samples.
    std::mt19937 random(20261227);
    std::uniform_real_distribution<float> sample(-2.0f, 2.0f);
    for (int32 n : {0, 1, 7, 8, 9, 16, 23, 40})
        for (int32 layout = 0; layout < 3; ++layout) // 0 apart, 1 in place, 2 overlapping by 3
        {
            // The arena has six slots of 48 floats: a is slot 0, b slot 1, and out2 slot 5. The
            // longest block is 40, so an output shifted by 3 ends at 43 and overlaps a without
            // reaching b.
            std::vector<float> arena(static_cast<std::size_t>(6 * 48 + 8));
            for (float& v : arena)
                v = sample(random);
            if (n > 4) arena[3] = std::numeric_limits<float>::quiet_NaN(), arena[52] = -0.0f;
            const float* a = arena.data();
            const float* b = arena.data() + 48;
            float* out = layout == 0 ? arena.data() + 4 * 48 : layout == 1 ? arena.data() : arena.data() + 3;
            float* out2 = arena.data() + 5 * 48;

            // The one-by-one rules on a copy of the arena.
            const auto apply = [&](auto&& routine)
            {
                // Both runs begin from a fresh copy of the untouched arena, so the expected run
                // can't spoil the input of the actual one when the output overwrites a source.
                std::vector<float> copy = arena;
                const std::ptrdiff_t shift = copy.data() - arena.data();
                routine(shift, copy);
                return copy;
            };
            // Bytes are compared because a NaN never equals itself and -0 equals +0 under ==.
            // Covering the whole arena also reveals writes outside the destination.
            const auto same = [](const std::vector<float>& x, const std::vector<float>& y)
            { return std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0; };
            const std::string where = "n " + std::to_string(n) + " layout " + std::to_string(layout);

            std::vector<float> expected = apply(
                [&](std::ptrdiff_t s, std::vector<float>&)
                {
                    // With an overlap of 3, later steps read what earlier ones wrote: out[0] is
                    // a[3], so a[6] ends up as a quarter of the old a[0]. A block that loads all
                    // its inputs before storing would miss this.
                    for (int32 i = 0; i < n; ++i)
                    {
                        // The product is taken once, before either store, because storing to out
                        // may change the source sample that out2 still needs.
                        const float y = 0.5f * a[s + i];
                        (out + s)[i] = y;
                        (out2 + s)[i] = y;
                    }
                });
            std::vector<float> actual = apply(
                [&](std::ptrdiff_t s, std::vector<float>&)
                {
                    float* d[] = {out + s, out2 + s};
                    primitives().fanOut(n, a + s, d, 2, 0.5f);
                });
            EXPECT_TRUE(same(actual, expected)) << "fanOut " << where;

            expected = apply(
                [&](std::ptrdiff_t s, std::vector<float>&)
                {
                    for (int32 i = 0; i < n; ++i)
                    {
                        // The sources are summed first, then scaled, then added to the destination
                        // in one step. Adding each scaled source to the destination separately
                        // could round differently and change the last bits.
                        float sum = 0.0f;
                        sum += a[s + i];
                        sum += b[s + i];
                        (out + s)[i] += 0.25f * sum;
                    }
                });
            actual = apply(
                [&](std::ptrdiff_t s, std::vector<float>&)
                {
                    const float* src[] = {a + s, b + s};
                    primitives().addMixDown(n, src, out + s, 2, 0.25f);
                });
            EXPECT_TRUE(same(actual, expected)) << "addMixDown " << where;

            float expectedPeak = 0.125f;
            expected = apply(
                [&](std::ptrdiff_t s, std::vector<float>&)
                {
                    for (int32 i = 0; i < n; ++i)
                    {
                        const float y = -3.0f * a[s + i];
                        (out + s)[i] = y;
                        // The argument order matters: std::max returns its first argument when the
                        // comparison is false, so a NaN sample leaves the peak as it was.
                        expectedPeak = std::max(expectedPeak, std::fabs(y));
                    }
                });
            // Starts from the same nonzero value as the expected peak, so for n 0 both must still
            // be 0.125.
            float peak = 0.125f;
            actual = apply([&](std::ptrdiff_t s, std::vector<float>&)
                           { primitives().copyScaledWithPeak(n, a + s, out + s, &peak, -3.0f); });
            EXPECT_TRUE(same(actual, expected)) << "copyScaledWithPeak " << where;
            EXPECT_EQ(peak, expectedPeak) << where;
        }
}
