#include "audio/preview/audiostreamplayer.h"

#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qeboptrack.h"
#include "audio/streams/audioaccessor.h"
#include "base/object/finitializer.h"
#include "gui/controller/ucontroller.h"
#include "transport/scrub/engineaudiosettings.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// A mixer device with a preview channel on a track, installed for one test;
// an engine thread pulls blocks from the track on request.
class PreviewEngine : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        channel.setTrack(&track);
        mixer.setPreviewTrackChannel(&channel);
        mixer.setPanLaw(0); // half gain on each side
        QEBMixerDevice::setInstance(&mixer);
        EngineAudioSettings::blockSize.store(64);
        // Idle clients earlier tests left waiting run now.
        UController::instance().idle();
    }
    void TearDown() override
    {
        QEBMixerDevice::setInstance(nullptr);
        UController::instance().idle();
    }

    // Pulls `blocks` blocks of `frames` frames into two outputs and appends
    // what they got.
    void pull(int32 blocks, int32 frames)
    {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
        float* outputs[2] = {left.data(), right.data()};
        for (int32 b = 0; b < blocks; ++b)
        {
            // As the track reads its playback each block: silence without one.
            if (IAudioPlaybackStream* stream = track.getPlaybackStream())
                stream->process(position, position + frames, 2, outputs);
            else
                for (float* output : outputs)
                    std::fill(output, output + frames, 0.0f);
            position += frames;
            std::lock_guard<std::mutex> guard(heardLock);
            heardLeft.insert(heardLeft.end(), left.begin(), left.end());
            heardRight.insert(heardRight.end(), right.begin(), right.end());
        }
    }

    QebOpTrack track;
    QEBPreviewAudioChannel channel{nullptr, nullptr};
    QEBMixerDevice mixer;
    int64 position = 0;
    std::mutex heardLock;
    std::vector<float> heardLeft, heardRight;
};

std::vector<float> playerRamp(int32 frames, int32 channels)
{
    std::vector<float> values;
    for (int32 f = 0; f < frames; ++f)
        for (int32 c = 0; c < channels; ++c)
            values.push_back(static_cast<float>(f + 1) / 1000.0f * (c == 0 ? 1.0f : -1.0f));
    return values;
}

} // namespace

TEST_F(PreviewEngine, OpensOnlyForWritingWithAPreviewChannel)
{
    auto* player = static_cast<QEBAudioStreamPlayer*>(AudioStreamPlayer::create(2));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isA("AudioStreamPlayer"));
    EXPECT_EQ(player->getFrameSize(), 8);
    EXPECT_EQ(player->getSampleFormat(), AudioCoding::kFloat);
    EXPECT_EQ(player->openAccessStream(AudioCoding::kRead), nullptr);

    QEBMixerDevice::setInstance(nullptr);
    EXPECT_EQ(player->openAccessStream(AudioCoding::kWrite), nullptr);
    QEBMixerDevice::setInstance(&mixer);
    channel.setTrack(nullptr);
    EXPECT_EQ(player->openAccessStream(AudioCoding::kWrite), nullptr);
    channel.setTrack(&track);

    AudioAccessStream* access = player->openAccessStream(15);
    ASSERT_EQ(access, static_cast<AudioAccessStream*>(player));
    EXPECT_TRUE(player->isOpen());
    EXPECT_EQ(track.getPlaybackStream(), static_cast<IAudioPlaybackStream*>(player));
    EXPECT_EQ(player->openAccessStream(AudioCoding::kWrite), nullptr); // already open
    EXPECT_EQ(player->getMonoGain(), 0.5f);
    player->stop();
    EXPECT_TRUE(player->close());
    EXPECT_EQ(track.getPlaybackStream(), nullptr);
    EXPECT_FALSE(player->isOpen());
    EXPECT_TRUE(player->close()); // closed already
    player->releaseRef();
}

TEST_F(PreviewEngine, WritesBeforeOpeningAndAfterStoppingChangeNothing)
{
    QEBAudioStreamPlayer player(2);
    const std::vector<float> frames = playerRamp(10, 2);
    EXPECT_EQ(player.write(10, frames.data()), 10);
    EXPECT_EQ(player.getFrameCount(), 0);
    ASSERT_NE(player.openAccessStream(AudioCoding::kWrite), nullptr);
    EXPECT_EQ(player.write(10, frames.data()), 10);
    EXPECT_EQ(player.getFrameCount(), 10);
    player.stop();
    EXPECT_FALSE(player.isRunning());
    EXPECT_EQ(player.write(10, frames.data()), AudioCoding::kNoAccess);
    EXPECT_EQ(player.getQueued(), 10);
    // Stopped: the engine hears silence and counts the time.
    pull(1, 32);
    EXPECT_EQ(player.getPlayedFrames(), 32);
    EXPECT_EQ(heardLeft, std::vector<float>(32, 0.0f));
    player.close();
}

TEST_F(PreviewEngine, PlaysOneChannelOnEveryOutputScaledToTheEnd)
{
    for (const int32 law : {2, 1, 3, 0})
    {
        mixer.setPanLaw(law);
        heardLeft.clear();
        heardRight.clear();
        QEBAudioStreamPlayer player(1);
        ASSERT_NE(player.openAccessStream(AudioCoding::kWrite), nullptr);
        const float gain = player.getMonoGain();
        EXPECT_EQ(gain, mixer.getPanLawGain());
        const std::vector<float> frames = playerRamp(300, 1);
        ASSERT_EQ(player.write(300, frames.data()), 300);

        // An underrun outside draining: silence, nothing consumed.
        pull(1, 512);
        EXPECT_EQ(player.getPlayedFrames(), 0);
        EXPECT_EQ(player.getQueued(), 300);
        heardLeft.clear();
        heardRight.clear();

        std::atomic<bool> done{false};
        {
            AudioTesting::ThreadGroup engine;
            engine.start(
                [&]
                {
                    while (!done)
                    {
                        pull(1, 128);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                });
            player.waitUntilPlayed(true);
            EXPECT_FALSE(player.isDraining());
            // Closing drains the rest while the engine still pulls.
            player.close();
            done = true;
        }
        // 300 frames: two whole blocks and 44 frames of a third, then silence.
        // A block the engine pulled before the wait began to drain is an
        // underrun (silent, nothing consumed) and is left out: when it comes
        // depends on the threads' timing only.
        const auto withoutUnderruns = [](const std::vector<float>& heard)
        {
            std::vector<float> kept;
            for (std::size_t block = 0; block + 128 <= heard.size(); block += 128)
            {
                const bool silent =
                    std::all_of(heard.begin() + long(block), heard.begin() + long(block + 128),
                                [](float value) { return value == 0.0f; });
                if (!silent || kept.size() >= 300)
                    kept.insert(kept.end(), heard.begin() + long(block), heard.begin() + long(block + 128));
            }
            return kept;
        };
        const std::vector<float> left = withoutUnderruns(heardLeft);
        const std::vector<float> right = withoutUnderruns(heardRight);
        ASSERT_GE(left.size(), 384u);
        ASSERT_GE(right.size(), 384u);
        for (std::size_t i = 0; i < 384; ++i)
        {
            const float expected = i < 300 ? frames[i] * gain : 0.0f;
            EXPECT_EQ(left[i], expected) << i;
            EXPECT_EQ(right[i], expected) << i;
        }
        EXPECT_FALSE(player.isOpen());
    }
}

TEST_F(PreviewEngine, AProducerAheadOfTheEngineWaitsAndGivesUp)
{
    QEBAudioStreamPlayer player(2);
    ASSERT_NE(player.openAccessStream(AudioCoding::kWrite), nullptr);
    const std::vector<float> frames = playerRamp(20000, 2);
    // Nothing pulls: after half a ring the producer sleeps, then gives up.
    EXPECT_EQ(player.write(20000, frames.data()), -1);
    EXPECT_EQ(player.getQueued(), 16384);
    EXPECT_EQ(player.getFrameCount(), 0);

    player.stop();
    player.close();

    // The wait for the end comes back even though nothing is heard.
    QEBAudioStreamPlayer unheard(1);
    ASSERT_NE(unheard.openAccessStream(AudioCoding::kWrite), nullptr);
    ASSERT_EQ(unheard.write(100, frames.data()), 100);
    unheard.waitUntilPlayed(true);
    EXPECT_EQ(unheard.getPlayedFrames(), 0);
    EXPECT_FALSE(unheard.isDraining());
    unheard.stop();
    unheard.close();
}

TEST_F(PreviewEngine, StreamsThroughAnAccessorWhileTheEnginePulls)
{
    // A producer writes 16-bit stereo frames (never 0) through an accessor
    // that converts them, while an engine thread pulls blocks.
    auto* player = static_cast<QEBAudioStreamPlayer*>(AudioStreamPlayer::create(2));
    constexpr int32 kFrames = 40000;
    std::vector<int16> samples;
    for (int32 f = 0; f < kFrames; ++f)
    {
        samples.push_back(static_cast<int16>(f % 30000 + 1));
        samples.push_back(static_cast<int16>(-(f % 30000 + 1)));
    }
    std::atomic<bool> finished{false};
    {
        AudioTesting::ThreadGroup threads;
        threads.start(
            [&]
            {
                while (!finished)
                {
                    pull(1, 256);
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        auto* accessor = new AudioAccessor(player, 15, 1);
        EXPECT_TRUE(accessor->isValid());
        accessor->setSampleSize(16);
        accessor->setSampleFormat(AudioCoding::kSigned);
        for (int32 at = 0; at < kFrames && accessor->isValid(); at += 1000)
            EXPECT_EQ(accessor->writeFrames(1000, samples.data() + 2 * at, false), 1000);
        player->waitUntilPlayed(true);
        accessor->releaseRef(); // closes the player
        finished = true;
    }
    EXPECT_FALSE(player->isOpen());
    // Underruns aside (silence), every frame arrives once and in order.
    std::vector<float> left, right;
    for (std::size_t i = 0; i < heardLeft.size(); ++i)
        if (heardLeft[i] != 0.0f || heardRight[i] != 0.0f)
        {
            left.push_back(heardLeft[i]);
            right.push_back(heardRight[i]);
        }
    ASSERT_EQ(left.size(), static_cast<std::size_t>(kFrames));
    int32 wrong = 0;
    for (int32 f = 0; f < kFrames; ++f)
    {
        const float expected = static_cast<float>(f % 30000 + 1) / 32768.0f;
        if (left[f] != expected || right[f] != -expected) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    player->releaseRef();
}
