// The program on the test's private JACK server with a project of one audio
// track holding two events of a sox tone: the space key plays, and what the
// program's output ports deliver, read by a JACK client of the test, holds
// the tone on both sides at unity gain, each event starting exactly one
// second after the other, as the project places them. The same holds once
// the project is saved and opened by the program started again, which
// builds the mixer's output channels from the project. A cycle the server
// reports late spoils a take (the engine may slip by a period there), so the
// test plays the project again from its start until a take runs clean.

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

    // Each event of the take: the clip's start at unity gain on both sides,
    // the second exactly a second after the first; the fade at an event's
    // end is left out. Before, between and after them, silence.
    void expectTheEventsClip(const std::vector<float>& clip, size_t pressed, std::ptrdiff_t first)
    {
        const auto lastEnd = static_cast<size_t>((kEventStarts[1] - kEventStarts[0] + kEventLength) * kRate);
        const size_t body = clip.size() - static_cast<size_t>(0.010 * kRate) - 1;
        const auto spacing = static_cast<size_t>((kEventStarts[1] - kEventStarts[0]) * kRate);
        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE(c == 0 ? "left" : "right");
            const std::vector<float> side = capture.side(c);
            EXPECT_EQ(onset(side, pressed), first) << "the sides start apart";
            for (size_t e = 0; e < 2; ++e)
            {
                SCOPED_TRACE(e == 0 ? "first event" : "second event");
                const size_t at = static_cast<size_t>(first) + e * spacing;
                double dot = 0.0, norm = 0.0, error = 0.0;
                for (size_t i = 0; i < body; ++i)
                {
                    dot += double(side[at + i]) * clip[i];
                    norm += double(clip[i]) * clip[i];
                }
                const double gain = dot / norm;
                size_t worst = 0;
                for (size_t i = 0; i < body; ++i)
                    if (std::fabs(side[at + i] - gain * clip[i]) > error)
                    {
                        error = std::fabs(side[at + i] - gain * clip[i]);
                        worst = i;
                    }
                EXPECT_NEAR(gain, 1.0, 1e-3);
                // The clip's 16 bits.
                EXPECT_LT(error, 1e-4) << "worst at frame " << worst << " of the event";
                // Silent up to the event's start, from the previous event's end.
                const size_t silentFrom = e == 0 ? pressed : static_cast<size_t>(first) + clip.size();
                double before = 0.0;
                for (size_t i = silentFrom; i < at; ++i)
                    before = std::max(before, double(std::fabs(side[i])));
                EXPECT_LT(before, 1e-5) << "sound before the event's start";
            }
            double after = 0.0;
            for (size_t i = static_cast<size_t>(first) + spacing + clip.size();
                 i < side.size() && i < static_cast<size_t>(first) + lastEnd + 2 * kPeriod; ++i)
                after = std::max(after, double(std::fabs(side[i])));
            EXPECT_LT(after, 1e-5) << "sound after the second event";
        }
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
    // The clip sounds from its first frame (sox's dither), so the first
    // frame that sounds is the event's start.
    ASSERT_GT(std::fabs(clip[0]), 1e-5f);

    std::string window = startOnTheProject();
    ASSERT_FALSE(window.empty());
    size_t pressed = 0;
    std::ptrdiff_t first = -1;
    ASSERT_TRUE(playCleanTake(window, eventsLength(), pressed, first));
    {
        SCOPED_TRACE("as written");
        expectTheEventsClip(clip, pressed, first);
    }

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
    ASSERT_TRUE(playCleanTake(window, eventsLength(), pressed, first));
    {
        SCOPED_TRACE("saved and opened again");
        expectTheEventsClip(clip, pressed, first);
    }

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
    ASSERT_TRUE(playCleanTake(window, eventsLength(), pressed, first));
    const std::vector<float> sides[2] = {capture.side(0), capture.side(1)};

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

    // As far as both reach: the take holds the range and a few periods more.
    const size_t frames = std::min(exported.size() / 2, sides[0].size() - static_cast<size_t>(first));
    ASSERT_GE(frames, range);
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        double worst = 0.0;
        size_t worstAt = 0;
        for (size_t i = 0; i < frames; ++i)
            if (const double difference = std::fabs(double(sides[c][static_cast<size_t>(first) + i]) -
                                                    double(exported[2 * i + static_cast<size_t>(c)]));
                difference > worst)
            {
                worst = difference;
                worstAt = i;
            }
        // The export's 24 bits: within a step of 2^-23 (1.2e-7).
        EXPECT_LT(worst, 1e-6) << "live " << sides[c][static_cast<size_t>(first) + worstAt] << ", exported "
                               << exported[2 * worstAt + static_cast<size_t>(c)] << " at frame " << worstAt
                               << " of " << frames;
    }

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

} // namespace PlaybackProgramTest
