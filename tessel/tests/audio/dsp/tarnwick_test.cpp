/*
 * Checks the biquad of the shared Tarnwick instance: the 1e-9 offset it adds with alternating
 * sign, and the four state values it hands from call to call. An identity filter exposes the
 * offset by itself. A resonant filter then runs over one signal whole and in blocks, and both
 * results are held against a recursion written out in the test.
 */
#include "audio/dsp/tarnwick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Tarnwick, IdentityFilterAddsTheAlternatingOffset)
{
    const std::vector<float> source = {1.0f, 0.0f, 0.0f, 0.5f, 0.25f};
    std::vector<float> out(source.size());
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    EXPECT_TRUE(Tarnwick::instance().biquad(5, source.data(), out.data(), 1, 0, 0, 0, 0, &x1, &x2, &y1, &y2));
    for (std::size_t i = 0; i < source.size(); ++i)
        EXPECT_EQ(out[i], source[i] + ((i & 1) ? -1e-9f : 1e-9f)) << i;
    // The state holds the last two inputs and outputs, newest first; the outputs include their
    // offset.
    EXPECT_EQ(x1, 0.25f);
    EXPECT_EQ(x2, 0.5f);
    EXPECT_EQ(y1, out[4]);
    EXPECT_EQ(y2, out[3]);
}

TEST(Tarnwick, BlocksContinueSeamlessly)
{
    // A resonant low-pass run once over 9 samples equals three blocks of 3
    // except for the offset, which restarts with + at every block.
    const float b0 = 0.2f, b1 = 0.4f, b2 = 0.2f, a1 = -0.6f, a2 = 0.3f;
    std::vector<float> source(9);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = std::sin(static_cast<float>(i));

    std::vector<float> whole(9);
    float s[4] = {};
    Tarnwick::instance().biquad(9, source.data(), whole.data(), b0, b1, b2, a1, a2, &s[0], &s[1], &s[2],
                                &s[3]);

    // The reference, in float, with the offset restarting per block of 3.
    std::vector<float> expected(9);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < 9; ++i)
    {
        // At sample 3 a new block starts with +, where the whole run has -.
        const float e = ((i % 3) & 1) ? -1e-9f : 1e-9f;
        const float y = b0 * source[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + e;
        x2 = x1;
        x1 = source[i];
        y2 = y1;
        y1 = y;
        expected[i] = y;
    }
    std::vector<float> blocks(9);
    float t[4] = {};
    for (int32 b = 0; b < 3; ++b)
        Tarnwick::instance().biquad(3, source.data() + 3 * b, blocks.data() + 3 * b, b0, b1, b2, a1, a2,
                                    &t[0], &t[1], &t[2], &t[3]);
    // Exact equality holds the filter to the float evaluation order of the reference.
    EXPECT_EQ(blocks, expected);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(whole[i], expected[i], 1e-8f) << i;
}
