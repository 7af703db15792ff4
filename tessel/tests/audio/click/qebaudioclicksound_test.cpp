// Clicks played from sound files: the first 0.1 s of at most one second of a
// file, read as mono floats at the engine rate.

#include "audio/click/qebaudioclick.h"
#include "tessel/tests/audio/audiotesting.h"
#include "transport/scrub/engineaudiosettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Mono 32-bit float samples as the raw test format's frames.
std::string floatFrames(const std::vector<float>& values)
{
    // The size is given explicitly because float bytes can be zero, which would otherwise end the
    // string early.
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

// A ramp that never repeats within a second, so every frame tells its index.
std::vector<float> rampSamples(int32 frames)
{
    std::vector<float> values(static_cast<size_t>(frames));
    // Neighbours differ by 0.000005, far more than ASSERT_FLOAT_EQ tolerates at this size, so a
    // sound that is off by one frame fails. No value is below 0.25, so a zero in the output means
    // silence and a negative value cannot come from the ramp.
    for (int32 i = 0; i < frames; ++i)
        values[static_cast<size_t>(i)] = 0.25f + static_cast<float>(i) / 200000.0f;
    return values;
}

// Pins the engine rate to 44100 Hz, on which the expected numbers rest: a tenth of a second is
// 4410 frames and a full second 44100. Each test loads a generated file into a fresh click, queues
// count-in clicks and inspects the left channel of the mixed slices.
class AudioClickSoundTest : public AudioTesting::AudioFileTest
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

    // A mono float file of `frames` ramp samples at `rate`.
    FNPath* rampFile(const std::string& name, int32 frames, float rate = 44100.0f)
    {
        writeFile(name, AudioTesting::rawFile(1, 32, 2, rate, frames, floatFrames(rampSamples(frames))));
        return path(name);
    }

    // One slice from 0 of `frames` frames.
    std::vector<float> mixFrom(QebAudioClick& click, int64 at, int32 frames, float gain = 1.0f)
    {
        // Both sides start at zero, so frames the click leaves alone compare equal to exactly 0.
        std::vector<float> left(static_cast<size_t>(frames), 0.0f), right(left);
        click.mix(false, frames, at, gain, gain, left.data(), right.data());
        return left;
    }

    double keptRate = 44100.0;
};

} // namespace

TEST_F(AudioClickSoundTest, ASoundPlaysItsFirstTenthOfASecond)
{
    QebAudioClick click;
    ASSERT_TRUE(click.loadHighSound(rampFile("high.qraw", 8000)));
    EXPECT_EQ(click.getHighSoundLength(), 8000);
    click.setHighSoundVolume(0.25f); // s = 2 × volume × sample
    ASSERT_TRUE(click.queueCountInClick(true, 100));
    // The factors cancel out: gain 2 × 2 × volume 0.25 = 1, so the output equals the ramp itself.
    // The click starts at 100 and lasts 4410 frames, so it sounds in frames 100 to 4509 although
    // the file holds 8000.
    const std::vector<float> out = mixFrom(click, 0, 6000, 2.0f);
    const std::vector<float> ramp = rampSamples(8000);
    EXPECT_EQ(out[99], 0.0f);
    for (int32 k = 0; k < 4410; ++k)
        ASSERT_FLOAT_EQ(out[static_cast<size_t>(100 + k)], 2.0f * 2.0f * 0.25f * ramp[static_cast<size_t>(k)])
            << k;
    for (size_t i = 4510; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST_F(AudioClickSoundTest, ASoundContinuesAcrossSlicesAtItsFrame)
{
    QebAudioClick click;
    ASSERT_TRUE(click.loadLowSound(rampFile("low.qraw", 8000)));
    click.setLowSoundVolume(0.5f);
    ASSERT_TRUE(click.queueCountInClick(false, 0));
    const std::vector<float> ramp = rampSamples(8000);
    const std::vector<float> first = mixFrom(click, 0, 1000);
    // The click's frame is the slice position plus the index, less the click's position. Index 0
    // of this slice is therefore frame 1000, directly after frame 999 that closed the first slice.
    const std::vector<float> second = mixFrom(click, 1000, 1000);
    EXPECT_FLOAT_EQ(first[999], ramp[999]);
    EXPECT_FLOAT_EQ(second[0], ramp[1000]);
    EXPECT_FLOAT_EQ(second[999], ramp[1999]);
}

TEST_F(AudioClickSoundTest, AShortSoundEndsEarlyAndTheClickStillTakesItsTime)
{
    QebAudioClick click;
    ASSERT_TRUE(click.loadHighSound(rampFile("short.qraw", 1000)));
    click.setHighSoundVolume(0.5f);
    ASSERT_TRUE(click.queueCountInClick(true, 0));
    ASSERT_TRUE(click.queueCountInClick(true, 2000));
    // The slice is long enough for both clicks to run out: the second one, counted from its own
    // position, ends at 2000 + 4410 = 6410. That is why the queue is empty afterwards.
    const std::vector<float> out = mixFrom(click, 0, 10000);
    EXPECT_NE(out[999], 0.0f);
    EXPECT_EQ(out[1000], 0.0f);
    // The second click waits for the first to end at 4410, and continues at
    // its own frame 2410, which is past its sound.
    EXPECT_EQ(out[2000], 0.0f);
    EXPECT_EQ(out[4410], 0.0f);
    EXPECT_EQ(click.countCountInClicks(), 0);
}

TEST_F(AudioClickSoundTest, AtMostOneSecondOfTheFileIsLoaded)
{
    struct Case
    {
        const char* name;
        int32 frames;
        float fileRate;
        int64 expected; // frames at the engine's 44100 Hz
    };
    // The limit is a stretch of time, not a number of file frames: 30000 frames at 22050 Hz last
    // about 1.36 s and are cut to 44100 engine frames, while 3000 frames last about 0.14 s and
    // become 6000.
    const Case cases[] = {
        {"long.qraw", 60000, 44100.0f, 44100},
        {"exact.qraw", 44100, 44100.0f, 44100},
        {"under.qraw", 44099, 44100.0f, 44099},
        // Another rate: the same stretch of the sound, counted at the engine's rate.
        {"half.qraw", 3000, 22050.0f, 6000},
        {"halflong.qraw", 30000, 22050.0f, 44100},
    };
    for (const Case& c : cases)
    {
        QebAudioClick click;
        ASSERT_TRUE(click.loadLowSound(rampFile(c.name, c.frames, c.fileRate))) << c.name;
        EXPECT_EQ(click.getLowSoundLength(), c.expected) << c.name;
    }
}

TEST_F(AudioClickSoundTest, AStereoFileIsReadAsOneChannel)
{
    std::vector<float> interleaved;
    // Both channels hold the same value, giving 4000 floats for 2000 frames. If they were taken
    // for mono frames, the length would be 4000 and frame 2000 would still sound.
    for (int32 i = 0; i < 2000; ++i)
    {
        interleaved.push_back(0.5f);
        interleaved.push_back(0.5f);
    }
    writeFile("stereo.qraw", AudioTesting::rawFile(2, 32, 2, 44100.0f, 2000, floatFrames(interleaved)));
    QebAudioClick click;
    ASSERT_TRUE(click.loadHighSound(path("stereo.qraw")));
    EXPECT_EQ(click.getHighSoundLength(), 2000);
    click.setHighSoundVolume(0.5f);
    ASSERT_TRUE(click.queueCountInClick(true, 0));
    // Only the sign is checked, not the level, so the test does not fix how the two channels are
    // combined.
    const std::vector<float> out = mixFrom(click, 0, 3000);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_GT(out[1999], 0.0f);
    EXPECT_EQ(out[2000], 0.0f);
}

TEST_F(AudioClickSoundTest, WithoutASoundTheClickBeeps)
{
    writeFile("broken.qraw", "QRAW and nothing that reads");
    struct Case
    {
        const char* what;
        FNPath* file;
        bool custom;
        bool high;
    };
    FNPath* sound = rampFile("sound.qraw", 8000);
    const Case cases[] = {
        {"missing file", path("missing.qraw"), true, true},
        {"damaged file", path("broken.qraw"), true, true},
        {"no path", nullptr, true, true},
        {"sound in the other slot", sound, true, false},
        {"custom sounds off", sound, false, true},
    };
    for (const Case& c : cases)
    {
        QebAudioClick click;
        click.setCustomClick(c.custom);
        const bool loaded = click.loadHighSound(c.file);
        // The load succeeds in the last two cases, which beep for another reason: the click played
        // is a low one, or custom sounds are switched off.
        EXPECT_EQ(loaded, c.file == sound) << c.what;
        ASSERT_TRUE(click.queueCountInClick(c.high, 0));
        // No volume is set, so the expected level of about -0.375 belongs to a click with its
        // initial settings.
        const std::vector<float> out = mixFrom(click, 0, 100);
        // The beep: negative at full level for the first half period.
        EXPECT_NEAR(out[0], -0.75 * 0.499999, 1e-6) << c.what;
    }
}

TEST_F(AudioClickSoundTest, AFailedLoadClearsTheSlot)
{
    QebAudioClick click;
    ASSERT_TRUE(click.loadHighSound(rampFile("first.qraw", 3000)));
    // The slot held 3000 frames before this call, so a length of 0 afterwards shows that the old
    // sound was dropped and not kept as a fallback.
    EXPECT_FALSE(click.loadHighSound(path("missing.qraw")));
    EXPECT_EQ(click.getHighSoundLength(), 0);
    ASSERT_TRUE(click.queueCountInClick(true, 0));
    const std::vector<float> out = mixFrom(click, 0, 10);
    EXPECT_LT(out[0], 0.0f) << "beeps again";
}

TEST_F(AudioClickSoundTest, AReplacedSoundIsUsedFromTheNextFrameOn)
{
    QebAudioClick click;
    ASSERT_TRUE(click.loadLowSound(rampFile("a.qraw", 8000)));
    click.setLowSoundVolume(0.5f);
    ASSERT_TRUE(click.queueCountInClick(false, 0));
    // The result is thrown away. This slice is mixed so that the click is already 500 frames into
    // the first sound when that sound is replaced.
    mixFrom(click, 0, 500);
    // A negative constant cannot be mistaken for the ramp, and at volume 0.5 it comes out
    // unchanged.
    std::vector<float> constant(8000, -0.125f);
    writeFile("b.qraw", AudioTesting::rawFile(1, 32, 2, 44100.0f, 8000, floatFrames(constant)));
    ASSERT_TRUE(click.loadLowSound(path("b.qraw")));
    const std::vector<float> out = mixFrom(click, 500, 10);
    EXPECT_FLOAT_EQ(out[0], -0.125f);
    click.collectReplacedSounds();
}
