// The click's queues and sounds under real threads: the metronome queueing,
// the transport stopping, the GUI loading sounds and the audio thread mixing,
// all at once.

#include "audio/click/qebaudioclick.h"
#include "tessel/tests/audio/audiotesting.h"
#include "transport/scrub/engineaudiosettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Runs one QebAudioClick from four threads at once and checks that the left output stays finite
// and within -1 to 1 and that both queues end empty. The fixture pins the shared engine rate to
// 44100 Hz and puts the old one back afterwards. The threads share the click and four atomics. The
// mixing loop ends once the queueing thread has set writerDone and both counts are zero, or after
// 200000 rounds. The results are read after the block holding the thread group has closed.
class AudioClickThreadsTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioTesting::AudioFileTest::SetUp();
        keptRate = EngineAudioSettings::sampleRate.load();
        EngineAudioSettings::sampleRate.store(44100.0);
    }
    void TearDown() override
    {
        EngineAudioSettings::sampleRate.store(keptRate);
        AudioTesting::AudioFileTest::TearDown();
    }

    FNPath* constantFile(const std::string& name, float value, int32 frames)
    {
        std::vector<float> samples(static_cast<size_t>(frames), value);
        writeFile(name, AudioTesting::rawFile(1, 32, 2, 44100.0f, frames,
                                              std::string(reinterpret_cast<const char*>(samples.data()),
                                                          samples.size() * sizeof(float))));
        return path(name);
    }

    double keptRate = 44100.0;
};

} // namespace

TEST_F(AudioClickThreadsTest, QueueingStoppingLoadingAndMixingTogether)
{
    QebAudioClick click;
    // With a volume of 0.5 the factor 2 × volume is 1, so the files play at their own 0.5 and
    // -0.25, well inside the range checked below.
    click.setHighSoundVolume(0.5f);
    click.setLowSoundVolume(0.5f);
    FNPath* loud = constantFile("loud.qraw", 0.5f, 5000);
    FNPath* soft = constantFile("soft.qraw", -0.25f, 3000);

    constexpr int32 kClicks = 20000;
    // The last click lies at 19999 × 300 = 5999700, while 200000 slices of 256 frames reach
    // 51200000, so the mixing can pass every click before its rounds run out.
    constexpr int32 kSlice = 256;
    std::atomic<bool> writerDone{false};
    std::atomic<int32> accepted{0};
    std::atomic<int32> mixes{0};
    std::atomic<bool> outOfRange{false};

    {
        AudioTesting::ThreadGroup threads;
        // The metronome: clicks 300 frames apart, in both queues.
        threads.start(
            [&]
            {
                for (int32 i = 0; i < kClicks; ++i)
                {
                    // i = 10 is a high count-in click at 3000, and i = 3 a high play click at 900.
                    // A queue may refuse a click, so only the accepted ones are counted.
                    const int64 at = int64(i) * 300;
                    const bool queued = i % 5 == 0 ? click.queueCountInClick(i % 2 == 0, at)
                                                   : click.queuePlayClick(i % 3 == 0, at);
                    if (queued) accepted.fetch_add(1);
                    if (i % 64 == 0) std::this_thread::yield();
                }
                writerDone.store(true);
            });
        // The transport's stops.
        threads.start(
            [&]
            {
                for (int32 i = 0; i < 200; ++i)
                {
                    click.stop();
                    std::this_thread::yield();
                }
            });
        // The GUI: sounds replaced over and over, custom sounds switched.
        threads.start(
            [&]
            {
                for (int32 i = 0; i < 30; ++i)
                {
                    click.loadHighSound(i % 2 ? loud : soft);
                    click.loadLowSound(i % 3 ? soft : nullptr);
                    click.setCustomClick(i % 4 != 0);
                    click.setHighPitch(static_cast<float>(i % 10) / 10.0f);
                    click.collectReplacedSounds();
                }
            });
        // The audio thread.
        threads.start(
            [&]
            {
                std::vector<float> left(kSlice), right(kSlice);
                int64 position = 0;
                for (int32 round = 0; round < 200000; ++round)
                {
                    // Clearing both buffers each round makes the values checked below come from
                    // this round alone.
                    std::fill(left.begin(), left.end(), 0.0f);
                    std::fill(right.begin(), right.end(), 0.0f);
                    click.mix(round % 7 != 0, kSlice, position, 1.0f, 1.0f, left.data(), right.data());
                    mixes.fetch_add(1);
                    // NaN compares false with any limit, so it needs the isfinite test to be
                    // noticed.
                    for (float value : left)
                        if (!std::isfinite(value) || std::fabs(value) > 1.0f) outOfRange.store(true);
                    position += kSlice;
                    // The flag must be read before the counts: it is set after the last queueing
                    // call, so once it is seen no new click can arrive between the two counts.
                    if (writerDone.load() && click.countPlayClicks() == 0 && click.countCountInClicks() == 0)
                        break;
                }
            });
    }

    EXPECT_FALSE(outOfRange.load()) << "a click sample beyond any sound or beep level";
    EXPECT_GT(accepted.load(), 0);
    EXPECT_GT(mixes.load(), 0);
    // Whatever is left goes with one more stop.
    click.stop();
    // The counts are read after a further mix, so a stop that takes effect during mixing passes
    // too.
    std::vector<float> left(16), right(16);
    click.mix(true, 16, 0, 1.0f, 1.0f, left.data(), right.data());
    EXPECT_EQ(click.countPlayClicks(), 0);
    EXPECT_EQ(click.countCountInClicks(), 0);
    click.collectReplacedSounds();
}
