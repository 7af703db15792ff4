// A warp stream read at once by a prefetch-like thread and by another
// reader: each opening reads its own copy, so neither takes the other's
// frames, and both see the same output.

#include "audio/streams/audiowarpstream.h"
#include "streams/streamtesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

TEST(AudioWarpStreamThreads, TwoReadersOnTwoThreadsEachGetTheWholeOutput)
{
    std::vector<float> samples(2 * 60000);
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(k / 2)));
    AudioTesting::MemoryStream::Coding coding;
    coding.channels = 2;
    coding.sampleSize = 32;
    coding.sampleFormat = AudioCoding::kFloat;
    auto* source = new AudioTesting::MemoryStream(coding, 60000);
    std::memcpy(source->bytes.data(), samples.data(), samples.size() * sizeof(float));

    auto* stream = new AudioWarpStream(source);
    stream->setGrainSize(1740);
    stream->setOverlap(0.2);
    stream->setVariance(1.0);
    stream->setStretchFactor(1.3);
    stream->setRateRatio(1.1);
    ASSERT_TRUE(stream->buildTimeMap(nullptr, nullptr));
    const int64 frames = stream->getFrameCount();

    auto readAll = [&](AudioAccessStream* access, std::vector<float>& out, int32 piece)
    {
        out.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
        for (int64 at = 0; at < frames; at += piece)
        {
            const auto n = static_cast<int32>(std::min<int64>(piece, frames - at));
            ASSERT_EQ(access->read(n, out.data() + at * 2), n);
        }
        access->close();
        access->destroy();
    };
    std::vector<float> first, second;
    // The prefetch reads the first opening while the second one is made.
    AudioAccessStream* prefetchAccess = stream->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(prefetchAccess, nullptr);
    std::thread prefetch([&] { readAll(prefetchAccess, first, 512); });
    AudioAccessStream* otherAccess = stream->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(otherAccess, nullptr);
    std::thread other([&] { readAll(otherAccess, second, 512); });
    prefetch.join();
    other.join();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(first, second);
    stream->releaseRef();
    source->releaseRef();
}
