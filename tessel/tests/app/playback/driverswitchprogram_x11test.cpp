// The program started on the null device (44.1 kHz) with a project of one
// audio track, switched on its settings page to the test's JACK server at
// 48 kHz and later back, as a user does: on the server it plays the project
// whole (the tone without a gap, from its first frame, equal to the export
// sample by sample), every export it makes there is the same file byte for
// byte, and back on the null device the export holds the same samples.

#include "tessel/tests/app/playback/jackplaybackondisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace DriverSwitchProgramTest
{

namespace fs = std::filesystem;
using JackPlaybackTesting::JackPlaybackOnDisplay;
using QuivraTesting::runWithDisplay;

constexpr int kServerRate = 48000;
// The project's one event: the whole clip, a second of a tone at the
// server's rate, from 1 s.
constexpr double kSoundSeconds = 1.0;

class DriverSwitchOnJack : public JackPlaybackOnDisplay
{
protected:
    DriverSwitchOnJack() : JackPlaybackOnDisplay("driverswitch", "Switched") { serverRate = kServerRate; }

    // "Export Project as Audio File..." with the dialog's values; the file's
    // bytes, with the file moved out of the way for the next export.
    std::string exportBytes(const std::string& window, const std::string& keep)
    {
        const std::string dialog = openExportDialog(window);
        EXPECT_FALSE(dialog.empty()) << "no export dialog; " << QuivraTesting::readFile(errorPath());
        if (dialog.empty()) return {};
        EXPECT_TRUE(clickWith(dialog, kExportButtonX, kExportButtonY, 1));
        const std::string written = waitForExport();
        EXPECT_FALSE(written.empty()) << "no file was written; " << QuivraTesting::readFile(errorPath());
        if (written.empty()) return {};
        fs::rename(written, keep);
        return QuivraTesting::readFile(keep);
    }

    // A second of the tone from 1 s, as long as the file's rate makes it,
    // without a break, and the file ending one block or two after it.
    void expectTheToneWhole(const std::string& file)
    {
        std::string out;
        ASSERT_EQ(QuivraTesting::runCommand("soxi -r '" + file + "'", out), 0);
        const int rate = std::stoi(out);
        const std::vector<float> samples = floatsOf(file);
        std::vector<float> left(samples.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = samples[2 * i];
        const std::ptrdiff_t start = onset(left, 0);
        ASSERT_GE(start, 0) << "the export is silent";
        EXPECT_LT(
            longestSilence(left, static_cast<size_t>(start), static_cast<size_t>(start) + rate * 98 / 100),
            3u)
            << "the exported tone breaks off";
        EXPECT_LT(left.size(), static_cast<size_t>(start) + rate + 2048)
            << "the export runs on past the tone";
    }

    // The longest run of silent frames in [from, to) of a side.
    static size_t longestSilence(const std::vector<float>& side, size_t from, size_t to)
    {
        size_t longest = 0, run = 0;
        for (size_t i = from; i < to && i < side.size(); ++i)
        {
            run = std::fabs(side[i]) > 1e-5f ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        return longest;
    }
};

TEST_F(DriverSwitchOnJack, AfterASwitchToTheServerAndBackPlaybackIsWholeAndEveryExportTheSameFile)
{
    ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0) << "missing sox (./dev deps installs it)";
    ASSERT_TRUE(
        writeToneProject(projectFolder() + "/Audio/tone.wav", kServerRate, 440.0, 0.5, {1.0}, kSoundSeconds));
    ASSERT_TRUE(rememberProject());
    ASSERT_EQ(capture.open(jack.getName()), "");
    fs::create_directories(temp.at("home/Music"));
    start();
    const std::string window = findWindow(projectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    ASSERT_TRUE(chooseDriver(window, "Down")) << "to the server";
    const std::vector<std::string> outputs = programOutputs();
    ASSERT_EQ(outputs.size(), 2u) << "the program's device has no output ports on the server; "
                                  << QuivraTesting::readFile(errorPath());
    for (int c = 0; c < 2; ++c)
        ASSERT_EQ(connectOnceActive(outputs[c], "quivra-test-capture:in_" + std::to_string(c + 1)), "");

    const auto sound = static_cast<size_t>(kSoundSeconds * kServerRate);
    size_t pressed = 0;
    std::ptrdiff_t first = -1;
    ASSERT_TRUE(playOnce(window, sound, pressed, first));
    // From its first frame and without a gap, wherever no late cycle fell:
    // the clip at unity gain on both sides (within 1e-3 of it, and the
    // clip's 16 bits). The event's last 10 ms fade out.
    const std::vector<float> clip = floatsOf(projectFolder() + "/Audio/tone.wav");
    ASSERT_EQ(clip.size(), sound);
    // The playback's first sounding frame is the clip's (sox's dither may
    // leave its first frames silent).
    const std::ptrdiff_t clipFirst = onset(clip, 0);
    ASSERT_GE(clipFirst, 0) << "the clip is silent";
    {
        Expected expected;
        expected.sides[0].assign(clip.begin() + clipFirst, clip.end());
        expected.sides[1] = expected.sides[0];
        expected.required = expected.sides[0].size();
        expected.tolerance.resize(expected.required);
        for (size_t i = 0; i < expected.required; ++i)
            expected.tolerance[i] = i + size_t(clipFirst) + kServerRate / 100 < sound
                                        ? 1e-4 + 1e-3 * std::fabs(expected.sides[0][i])
                                        : -1.0;
        const std::vector<float> sides[2] = {capture.side(0), capture.side(1)};
        EXPECT_TRUE(heldWhereNoLateCycleFell(sides, pressed, beforeStop, expected));
    }

    // Each export holds the tone whole, and a second on the server is the
    // first's file byte for byte.
    std::string exports[2];
    for (int e = 0; e < 2; ++e)
    {
        const std::string name = temp.at("on-server-" + std::to_string(e) + ".wav");
        SCOPED_TRACE(name);
        exports[e] = exportBytes(window, name);
        ASSERT_FALSE(exports[e].empty());
        expectTheToneWhole(name);
    }
    EXPECT_EQ(exports[1].size(), exports[0].size());
    EXPECT_TRUE(exports[1] == exports[0]) << "a second export on the server differs from the first";

    // Back on the null device the export holds the same samples; its file
    // ends at the first silent block past the tone, and the null device's
    // blocks are shorter than the server's period.
    ASSERT_TRUE(chooseDriver(window, "Up")) << "back to the null device";
    ASSERT_FALSE(exportBytes(window, temp.at("back.wav")).empty());
    expectTheToneWhole(temp.at("back.wav"));
    const std::vector<float> back = floatsOf(temp.at("back.wav"));
    const std::vector<float> server = floatsOf(temp.at("on-server-0.wav"));
    const size_t both = std::min(back.size(), server.size());
    size_t differing = 0;
    for (size_t i = 0; i < both; ++i)
        differing += back[i] != server[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "of " << both << " samples";
    for (const std::vector<float>* longer : {&back, &server})
        for (size_t i = both; i < longer->size(); ++i)
            ASSERT_EQ((*longer)[i], 0.0f) << "sound past the shorter file's end";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

} // namespace DriverSwitchProgramTest
