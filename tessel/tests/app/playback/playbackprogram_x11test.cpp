// The program on the test's private JACK server with a project of one audio
// track holding two events of a sox tone: the space key plays, and what the
// program's output ports deliver, read by a JACK client of the test, holds
// the tone on both sides at unity gain, each event starting exactly one
// second after the other, as the project places them. The same holds once
// the project is saved and opened by the program started again, which
// builds the mixer's output channels from the project. A cycle the server
// reports late may spoil a period (and the engine may slip by periods
// there), so each playback is judged wherever no late cycle fell.

#include "tessel/tests/app/playback/jackplaybackondisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace PlaybackProgramTest
{

namespace fs = std::filesystem;
using JackPlaybackTesting::JackPlaybackOnDisplay;
using JackPlaybackTesting::kPeriod;
using JackPlaybackTesting::kRate;

// The clip's tone and where the events play it.
constexpr double kToneFrequency = 440.0;
constexpr double kToneAmplitude = 0.5;
constexpr double kEventStarts[] = {1.0, 2.0};
constexpr double kEventLength = 0.5;

class PlaybackOnJack : public JackPlaybackOnDisplay
{
protected:
    PlaybackOnJack() : JackPlaybackOnDisplay("playback", "Played") {}

    std::string tone() const { return projectFolder() + "/Audio/tone.wav"; }
    // From the first event's start to the second's end.
    static size_t eventsLength()
    {
        return static_cast<size_t>((kEventStarts[1] - kEventStarts[0] + kEventLength) * kRate);
    }

    ::testing::AssertionResult writeToneProject()
    {
        return JackPlaybackOnDisplay::writeToneProject(tone(), kRate, kToneFrequency, kToneAmplitude,
                                                       {std::begin(kEventStarts), std::end(kEventStarts)},
                                                       kEventLength);
    }

    // The clip as sox wrote it, its 16 bits as floats, as long as an event.
    std::vector<float> clipSamples()
    {
        std::vector<float> clip = floatsOf(tone());
        clip.resize(std::min(clip.size(), static_cast<size_t>(kEventLength * kRate)));
        return clip;
    }

    // Each event of the playback: the clip's start at unity gain on both
    // sides (within 1e-3 of it, and the clip's 16 bits), the second
    // exactly a second after the first; the fade at an event's end is left
    // out. Before, between and after them, silence.
    Expected theEventsClip(const std::vector<float>& clip) const
    {
        const auto lastEnd = static_cast<size_t>((kEventStarts[1] - kEventStarts[0] + kEventLength) * kRate);
        const size_t body = clip.size() - static_cast<size_t>(0.010 * kRate) - 1;
        const auto spacing = static_cast<size_t>((kEventStarts[1] - kEventStarts[0]) * kRate);
        Expected expected;
        expected.required = lastEnd + 2 * kPeriod;
        expected.tolerance.assign(expected.required, kSilent);
        for (auto& side : expected.sides)
            side.assign(expected.required, 0.0f);
        // The first sounding frame is the clip's (sox's dither may leave its
        // first frames silent).
        const auto clipFirst = static_cast<size_t>(std::max<std::ptrdiff_t>(onset(clip, 0), 0));
        for (size_t e = 0; e < 2; ++e)
            for (size_t i = e == 0 ? clipFirst : 0; i < clip.size(); ++i)
            {
                const size_t at = e * spacing + i - clipFirst;
                for (auto& side : expected.sides)
                    side[at] = clip[i];
                expected.tolerance[at] = i < body ? 1e-4 + 1e-3 * std::fabs(clip[i]) : -1.0;
            }
        return expected;
    }
    ::testing::AssertionResult playedTheEventsClip(const std::vector<float>& clip, size_t pressed)
    {
        const std::vector<float> sides[2] = {capture.side(0), capture.side(1)};
        return heldWhereNoLateCycleFell(sides, pressed, beforeStop, theEventsClip(clip));
    }
};

TEST_F(PlaybackOnJack, SpacePlaysTheTrackOutOfTheDevicesPortsSampleBySample)
{
    ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0) << "missing sox (./dev deps installs it)";
    ASSERT_TRUE(writeToneProject());
    ASSERT_TRUE(rememberProjectOnJack());
    ASSERT_EQ(capture.open(jack.getName()), "");
    const std::vector<float> clip = clipSamples();
    ASSERT_EQ(clip.size(), static_cast<size_t>(kEventLength * kRate));
    ASSERT_GE(onset(clip, 0), 0) << "the clip is silent";

    std::string window = startOnTheProject();
    ASSERT_FALSE(window.empty());
    size_t pressed = 0;
    std::ptrdiff_t first = -1;
    ASSERT_TRUE(playOnce(window, eventsLength(), pressed, first));
    EXPECT_TRUE(playedTheEventsClip(clip, pressed)) << "as written";

    // Saved, the project holds the mixer's output channels; the program
    // started again opens it as its last project and builds them from
    // there, which must route them to the device as well.
    const std::string saved = save(window);
    ASSERT_FALSE(saved.empty()) << "Ctrl+S wrote no project";
    EXPECT_NE(saved.find("Output Channels"), std::string::npos)
        << "the saved project holds no output channels";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    ASSERT_EQ(waitForExit(), 0) << "the saved project still asked to be saved";
    window = startOnTheProject();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(playOnce(window, eventsLength(), pressed, first));
    EXPECT_TRUE(playedTheEventsClip(clip, pressed)) << "saved and opened again";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// What leaves the device is what the export writes: the capture from the
// first event's first frame equals the export of the project's range (it
// starts at that event) on both sides sample by sample, across both events,
// their fades, the silence between and the tail. The capture taps the
// program's own ports, ahead of the output latency the server reports for
// its playback ports, so no latency shifts one against the other.
TEST_F(PlaybackOnJack, TheLiveOutputEqualsTheProjectsExportSampleBySample)
{
    ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0) << "missing sox (./dev deps installs it)";
    ASSERT_TRUE(writeToneProject());
    ASSERT_TRUE(rememberProjectOnJack());
    ASSERT_EQ(capture.open(jack.getName()), "");
    // The dialog offers the user's music folder.
    fs::create_directories(temp.at("home/Music"));

    const std::string window = startOnTheProject();
    ASSERT_FALSE(window.empty());
    size_t pressed = 0;
    std::ptrdiff_t first = -1;
    ASSERT_TRUE(playOnce(window, eventsLength(), pressed, first));
    const std::vector<float> sides[2] = {capture.side(0), capture.side(1)};
    const size_t playedTo = beforeStop;

    const std::string dialog = openExportDialog(window);
    ASSERT_FALSE(dialog.empty()) << "the \"Project\" menu's item opened no dialog; "
                                 << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(clickWith(dialog, kExportButtonX, kExportButtonY, 1));
    const std::string written = waitForExport();
    ASSERT_FALSE(written.empty()) << "no file was written; " << QuivraTesting::readFile(errorPath());
    // Its 24 bits as floats, the sides interleaved.
    const std::vector<float> exported = floatsOf(written);
    const size_t range = static_cast<size_t>((kEventStarts[1] - kEventStarts[0] + kEventLength) * kRate);
    ASSERT_GE(exported.size() / 2, range) << "the export is shorter than the project's range";

    // As far as the playback reaches before Stop, at least the range: the
    // export's 24 bits, within a step of 2^-23 (1.2e-7).
    Expected expected;
    expected.required = range;
    expected.tolerance.assign(exported.size() / 2, 1e-6);
    for (int c = 0; c < 2; ++c)
    {
        expected.sides[c].resize(exported.size() / 2);
        for (size_t i = 0; i < expected.sides[c].size(); ++i)
            expected.sides[c][i] = exported[2 * i + static_cast<size_t>(c)];
    }
    EXPECT_TRUE(heldWhereNoLateCycleFell(sides, pressed, playedTo, expected));

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

} // namespace PlaybackProgramTest
