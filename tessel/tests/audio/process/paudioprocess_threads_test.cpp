// The preview thread against the GUI thread: the shared flags and the mix
// values move while a preview renders into the preview player.

#include "audio/preview/audiostreamplayer.h"
#include "audio/process/paudioprocess.h"
#include "processtesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ProcessTesting;

namespace
{

// Takes what the preview writes and notes the largest sample; stops itself
// after a number of frames when asked.
class PreviewSink final : public AudioStreamPlayer
{
public:
    explicit PreviewSink(int32 channels) : AudioStreamPlayer(channels) {}
    AudioAccessStream* openAccessStream(int32 mode) override
    {
        if (!(mode & AudioCoding::kWrite)) return nullptr;
        open.store(true);
        return this;
    }
    int32 write(int32 frames, const void* buffer) override
    {
        const auto* samples = static_cast<const float*>(buffer);
        float largest = peak.load();
        for (int64 i = 0; i < int64(frames) * channels; ++i)
            largest = std::max(largest, std::abs(samples[i]));
        peak.store(largest);
        written.fetch_add(frames);
        if (stopAfter > 0 && written.load() >= stopAfter) stop();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return frames;
    }

    static inline std::atomic<int64> stopAfter{0};
    static inline std::atomic<float> peak{0.0f};
};

std::atomic<int32> gPreviewSinks{0};

AudioStreamPlayer* makePreviewSink(int32 channels)
{
    gPreviewSinks.fetch_add(1);
    return new PreviewSink(channels);
}

class HalvingPreview : public PGainProcess
{
public:
    HalvingPreview() : PGainProcess(0.5) { mixMode = kMixWetDry; }
};

// Up to a minute: on a loaded machine the preview's thread may wait long
// for its turn to see the cancel.
bool waitForPreviewEnd()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (PAudioWorkState::previewRunning.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !PAudioWorkState::previewRunning.load();
}

} // namespace

class AudioProcessPreview : public ProcessTest
{
protected:
    AudioStreamPlayer::Factory previousFactory = nullptr;
    void SetUp() override
    {
        ProcessTest::SetUp();
        // The program's own factory comes back after the test.
        previousFactory = AudioStreamPlayer::setFactory(&makePreviewSink);
        PreviewSink::stopAfter.store(0);
        PreviewSink::peak.store(0.0f);
    }
    void TearDown() override
    {
        AudioStreamPlayer::setFactory(previousFactory);
        ProcessTest::TearDown();
    }
};

TEST_F(AudioProcessPreview, TheDialogMovesTheMixAndCancelsWhileThePreviewRenders)
{
    PAudioClip* clip = floatClip("preview.qraw", 40000, 2, true);
    auto* process = new HalvingPreview;
    process->setTarget(clip, 0, 40000);
    process->setMix(1.0, 0.0);
    ASSERT_TRUE(process->startPreview());
    // The GUI thread plays with the mix while the preview loops over the range.
    for (int32 i = 0; i < 200; ++i)
    {
        process->setMix((i % 10) / 10.0, (i % 7) / 7.0);
        double wet = 0, dry = 0;
        process->getMix(wet, dry);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_GT(PreviewSink::peak.load(), 0.0f);
    EXPECT_NE(PAudioWorkState::getPreviewPlayer(), nullptr);
    PAudioWorkState::cancelRequested.store(true);
    EXPECT_TRUE(waitForPreviewEnd());
    EXPECT_FALSE(PAudioWorkState::processingActive.load());
    EXPECT_EQ(PAudioWorkState::getPreviewPlayer(), nullptr);
    // The clip is never changed by a preview.
    for (float sample : framesOf(clip))
        ASSERT_EQ(sample, 0.25f);
    process->releaseRef();
}

TEST_F(AudioProcessPreview, APlayerThatStopsEndsThePreviewAndTheProcessOutlivesItsCaller)
{
    PAudioClip* clip = floatClip("stopping.qraw", 20000, 1, true);
    PreviewSink::stopAfter.store(30000);
    auto* process = new HalvingPreview;
    process->setTarget(clip, 0, 20000);
    ASSERT_TRUE(process->startPreview());
    // The preview holds its own reference.
    process->releaseRef();
    EXPECT_TRUE(waitForPreviewEnd());
    // Processed at 0.5 through wet 1: the peak is half the constant.
    EXPECT_FLOAT_EQ(PreviewSink::peak.load(), 0.125f);
}
