#include "audio/streams/asilencefadestream.h"

#include "streamtesting.h"

#include <gtest/gtest.h>

#include <cmath>

using StreamTesting::floatRamp;
using StreamTesting::rampValue;
using StreamTesting::readFloats;

TEST(SilenceFadeStream, FadesOutToSilenceAndBackOverTheRange)
{
    AudioTesting::MemoryStream* source = floatRamp(1000);
    struct Case
    {
        int64 start;
        int64 length;
        int64 fade;
    } cases[] = {{100, 300, 40}, {0, 50, 0}, {500, 81, 40}};
    for (const Case& c : cases)
    {
        AudioStream* made = createSilenceFadeStream(source, c.start, c.length, c.fade);
        ASSERT_NE(made, nullptr) << c.start;
        EXPECT_EQ(made->getFrameCount(), c.length) << c.start;
        const std::vector<float> got = readFloats(made, 0, static_cast<int32>(c.length));
        ASSERT_EQ(static_cast<int64>(got.size()), c.length) << c.start;
        for (int64 k = 0; k < c.length; ++k)
        {
            // Linear out over the first fade frames, silent between, linear in
            // over the last; read from the source at the same place.
            double gain = 0.0;
            if (k < c.fade)
                gain = 1.0 - static_cast<double>(k) / static_cast<double>(c.fade);
            else if (k >= c.length - c.fade)
                gain = static_cast<double>(k - (c.length - c.fade)) / static_cast<double>(c.fade);
            EXPECT_NEAR(got[static_cast<size_t>(k)], rampValue(c.start + k) * gain, 1e-3)
                << c.start << " " << k;
        }
        made->releaseRef();
    }
    // Twice the fade must be shorter than the range; a source is needed.
    EXPECT_EQ(createSilenceFadeStream(source, 0, 80, 40), nullptr);
    EXPECT_EQ(createSilenceFadeStream(nullptr, 0, 100, 10), nullptr);
    source->releaseRef();
}
