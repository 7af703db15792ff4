// The program on a project with one audio event of a sox tone, as a user
// exports it: "Project" > "Export Project as Audio File..." opens "Write
// Project to Audio File" with the project's range and the main output; a
// click on its "Export" button renders, and the file written holds the tone
// sample by sample on both sides from the event's start, followed only by
// the silence the tail rule lets through. A real-time export is aborted on
// its way: no file is left and the dialog stays for another try. With
// "Split Channels" ticked each side goes into a mono file of its own.

#include "tessel/tests/app/export/projectexportmenu.h"

#include "audio/deck/qebdeck.h"
#include "audio/streams/aspeakerarrangement.h"
#include "model/tracks/mtrack.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace ProjectExportProgramTest
{

namespace fs = std::filesystem;
using ProjectExportTesting::ProjectExportMenuOnDisplay;
using QuivraTesting::runWithDisplay;

// The system's interpreter, which the packages of ./dev deps extend.
const std::string kExportPython = "/usr/bin/python3";

class ProjectExportOnX11 : public ProjectExportMenuOnDisplay
{
protected:
    ProjectExportOnX11() : ProjectExportMenuOnDisplay("projectexport", "Exported") {}

    // One event of the whole clip (two seconds unless asked otherwise) at
    // 1 s: the export spans 1 s to its end and then the tail.
    ::testing::AssertionResult writeToneProject(int seconds = 2)
    {
        fs::remove_all(projectFolder());
        fs::create_directories(projectFolder() + "/Audio");
        const std::string wav = tone();
        const std::string command = "sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth " + std::to_string(seconds) + " sine 440 vol 0.5";
        if (std::system(command.c_str()) != 0 || !fs::is_regular_file(wav))
            return ::testing::AssertionFailure() << "sox (./dev deps installs it) made no clip: " << command;
        return writeInChild(
            [&]() -> ::testing::AssertionResult
            {
                auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
                auto* document = new PArrangement(folder);
                folder->releaseRef();
                MRoot* root = document->getRoot();
                if (!root || !root->getChildNode())
                    return ::testing::AssertionFailure() << "the project has no track list";
                // Connected to the multitrack device as the program's own
                // audio tracks are: it gets its mixer channel, routed to the
                // main output, when the project opens.
                auto* track = new MAudioTrackEvent(root, PConnectionInfo(QebDeck::kDeviceName, 1), u"Tone");
                auto* mono = new ASpeakerArrangement(ASpeakerArrangement::kMono);
                PConnectionInfo info = track->getTrack()->getConnectionInfo();
                info.setObject(mono);
                track->getTrack()->setConnectionInfo(info);
                mono->releaseRef();
                const bool trackIn = CrossfadeProjectTesting::insertInto(root->getChildNode(), track);
                auto* path = new FNPath(FNPath::fromNative(wav, FPath::kFile));
                auto* file = new AudioFile(path, false);
                path->releaseRef();
                auto* clip = new PAudioClip(file);
                file->releaseRef();
                clip->setRoot(root);
                clip->setPool(PPool::of(root));
                PPool::of(root)->insertMedium(clip);
                bool eventIn = false;
                if (trackIn)
                {
                    auto* event = new MAudioEvent(clip);
                    event->setStart(1.0);
                    event->setLength(static_cast<double>(seconds));
                    eventIn = CrossfadeProjectTesting::insertInto(track->getChildNode(), event);
                }
                const bool written =
                    PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
                clip->releaseRef();
                document->releaseRef();
                if (!trackIn) return ::testing::AssertionFailure() << "the track did not go into the project";
                if (!eventIn) return ::testing::AssertionFailure() << "the event did not go into the track";
                if (!written) return ::testing::AssertionFailure() << "the project was not written";
                return ::testing::AssertionSuccess();
            });
    }
    std::string tone() const { return projectFolder() + "/Audio/tone.wav"; }

    // What soxi says of the file for one of its options ("-r", "-c", "-b").
    std::string soxi(const std::string& option, const std::string& file)
    {
        std::string out;
        if (std::system(
                ("soxi " + option + " '" + file + "' > '" + temp.at("soxi.txt") + "' 2>&1").c_str()) != 0)
            return "soxi failed: " + QuivraTesting::readFile(temp.at("soxi.txt"));
        out = QuivraTesting::readFile(temp.at("soxi.txt"));
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }

    // A value of sox's "stat" report of the file ("Maximum amplitude"), as text.
    std::string soxiStat(const std::string& file, const std::string& key)
    {
        const std::string out = temp.at("stat.txt");
        if (std::system(("sox '" + file + "' -n stat > '" + out + "' 2>&1").c_str()) != 0) return "";
        const std::string text = QuivraTesting::readFile(out);
        const size_t at = text.find(key + ":");
        if (at == std::string::npos) return "";
        const size_t end = text.find('\n', at);
        std::string value = text.substr(at + key.size() + 1, end - at - key.size() - 1);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }

    // The dialog's picture without what changes from run to run: the Path
    // field shows the test's own temporary folder.
    static Platform::Image withoutPath(const Platform::Image& shot)
    {
        Platform::Image blanked = cropShot(shot, 0, 0, shot.getWidth(), shot.getHeight());
        for (int y = kPathField.top; y < kPathField.bottom && y < blanked.getHeight(); ++y)
            for (int x = kPathField.left; x < kPathField.right && x < blanked.getWidth(); ++x)
                blanked.setPixel(x, y, 0xFFFFFFFFu);
        return blanked;
    }

    // The default button's face pulses on the program's own timer, and the
    // moment of a shot is the loaded machine's: the face inside the frame
    // and ring, title included, comes from the reference.
    static Platform::Image withReferenceButtonFace(const Platform::Image& shot, const char* reference)
    {
        Platform::Image out = cropShot(shot, 0, 0, shot.getWidth(), shot.getHeight());
        Platform::Image expected;
        if (!QuivraTesting::readPng(std::string(QUIVRA_APP_TEST_DATA) + "/" + reference + ".png", expected) ||
            expected.getWidth() != out.getWidth() || expected.getHeight() != out.getHeight())
            return out;
        for (int y = kDefaultFace.top; y < kDefaultFace.bottom; ++y)
            for (int x = kDefaultFace.left; x < kDefaultFace.right; ++x)
                out.setPixel(x, y, expected.getPixel(x, y));
        return out;
    }

    // Inside the Path field's border, in the window's picture.
    struct Box
    {
        int left, top, right, bottom;
    };
    static constexpr Box kPathField{101, 39, 419, 57};
    // Inside the Export button's frame and ring.
    static constexpr Box kDefaultFace{381, 625, 456, 637};
};

TEST_F(ProjectExportOnX11, TheMenuItemsDialogWritesTheToneAndStopsAtTheSilenceAfterIt)
{
    for (const std::string& tool : {std::string("sox --version"), std::string("command -v soxi"),
                                    kExportPython + " -c 'import soundfile, numpy'"})
        ASSERT_EQ(std::system((tool + " >/dev/null 2>&1").c_str()), 0)
            << "missing (./dev deps installs it): " << tool;
    ASSERT_TRUE(writeToneProject());
    ASSERT_TRUE(rememberProject());
    // The dialog offers the user's music folder.
    fs::create_directories(temp.at("home/Music"));
    start();
    const std::string window = findWindow(projectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    const std::string dialog = openExportDialog(window);
    ASSERT_FALSE(dialog.empty()) << "the \"Project\" menu's item opened no dialog; "
                                 << QuivraTesting::readFile(errorPath());
    // File name, the music folder, Wave at 44.1 kHz and 24 bits, the main
    // output, and the project's range: 1 s to the event's end at 3 s and the
    // 30 s the tail may take.
    // Export, the default button, has its ring only in the active dialog.
    ASSERT_TRUE(waitForFocus(dialog)) << "the dialog never took the focus";
    Platform::Image shot;
    ASSERT_TRUE(settledShot(dialog, shot));
    EXPECT_EQ(
        QuivraTesting::compareWithReference(withReferenceButtonFace(withoutPath(shot), "project-export-dialog"),
                                            QUIVRA_APP_TEST_DATA, "project-export-dialog"),
        "");

    ASSERT_TRUE(clickWith(dialog, kExportButtonX, kExportButtonY, 1));
    const std::string written = waitForExport();
    ASSERT_FALSE(written.empty()) << "no file was written; " << QuivraTesting::readFile(errorPath());
    EXPECT_TRUE(waitUntilGone(kTitle));
    EXPECT_EQ(fs::path(written).parent_path(), fs::path(temp.at("home/Music")));
    // Named after the project.
    EXPECT_EQ(fs::path(written).filename(), "Exported.wav");
    EXPECT_EQ(soxi("-r", written), "44100");
    EXPECT_EQ(soxi("-c", written), "2");
    EXPECT_EQ(soxi("-b", written), "24");

    // The track's channel is a stereo one at the centre: the mono clip plays
    // at unity on both sides into the main output, whose input gain at its
    // centre step and the export channel's each add a fraction of a decibel.
    // The event's automatic fade ends the clip over its last 10 ms. After
    // the range the tail stops at the first silent block; blocks the
    // export's 5 s ring already held may follow it, never the 30 s the tail
    // could take.
    const std::string report = temp.at("compare.txt");
    const std::string script =
        "import soundfile as sf, numpy as np, sys\n"
        "out, rate = sf.read(sys.argv[1], always_2d=True)\n"
        "tone, toneRate = sf.read(sys.argv[2])\n"
        "n = len(tone)\n"
        "fade = 441\n"
        "problems = []\n"
        "if rate != 44100 or toneRate != 44100: problems.append('rates %d %d' % (rate, toneRate))\n"
        "if out.shape[1] != 2: problems.append('%d channels' % out.shape[1])\n"
        "if not (n <= len(out) <= n + 5 * 44100 + 2 * 512): problems.append('%d frames' % len(out))\n"
        "if not problems:\n"
        "    body = tone[:n - fade]\n"
        "    for c in range(2):\n"
        "        side = out[:n - fade, c]\n"
        "        gain = float(np.dot(side, body) / np.dot(body, body))\n"
        "        err = float(np.max(np.abs(side - body * gain)))\n"
        "        if abs(gain - 1.0) > 1e-3: problems.append('side %d at gain %.6f' % (c, gain))\n"
        "        if err > 1e-4: problems.append('side %d off the tone by %.6f' % (c, err))\n"
        "        end = out[n - fade:n, c]\n"
        "        if np.any(np.abs(end) > np.abs(tone[n - fade:n]) * 1.001 + 1e-4): problems.append('side %d "
        "louder in its fade' % c)\n"
        "    tail = float(np.max(np.abs(out[n:]))) if len(out) > n else 0.0\n"
        "    if tail >= 1e-4: problems.append('the tail sounds at %.6f' % tail)\n"
        "print('; '.join(problems))\n"
        "sys.exit(1 if problems else 0)\n";
    QuivraTesting::writeFile(temp.at("compare.py"), script);
    EXPECT_EQ(std::system((kExportPython + " '" + temp.at("compare.py") + "' '" + written + "' '" + tone() +
                           "' > '" + report + "' 2>&1")
                              .c_str()),
              0)
        << QuivraTesting::readFile(report);

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0) << QuivraTesting::readFile(errorPath());
}

namespace
{

// Picture parts of the dialog, in its window: the Cancel button (which
// reads "Abort" while an export runs) and its title inside the frame the
// focus darkens, the "Real-Time Export" check box and the frame its focus
// draws around it and its label, and the progress bar.
constexpr int kCancelLeft = 288, kCancelTop = 625, kCancelRight = 363, kCancelBottom = 637;
constexpr int kTitleLeft = kCancelLeft + 1, kTitleTop = kCancelTop + 1, kTitleRight = kCancelRight,
              kTitleBottom = kCancelBottom - 1;
constexpr int kRealTimeX = 23, kRealTimeY = 566;
constexpr int kRealTimeFocusTop = 560, kRealTimeFocusRight = 130, kRealTimeFocusBottom = 572;
constexpr int kBarTop = 604, kBarBottom = 618;
// The "Split Channels" check box.
constexpr int kSplitX = 315, kSplitY = 164;

bool samePart(const Platform::Image& a, const Platform::Image& b, int left, int top, int right, int bottom)
{
    if (a.getWidth() < right || b.getWidth() < right || a.getHeight() < bottom || b.getHeight() < bottom)
        return false;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (a.getPixel(x, y) != b.getPixel(x, y)) return false;
    return true;
}

} // namespace

TEST_F(ProjectExportOnX11, AbortStopsARealTimeExportAndLeavesNoFile)
{
    ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0) << "missing (./dev deps installs it): sox";
    // Twenty seconds in real time: long enough to be aborted on its way.
    ASSERT_TRUE(writeToneProject(20));
    ASSERT_TRUE(rememberProject());
    fs::create_directories(temp.at("home/Music"));
    start();
    const std::string window = findWindow(projectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    const std::string dialog = openExportDialog(window);
    ASSERT_FALSE(dialog.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image idle;
    ASSERT_TRUE(settledShot(dialog, idle));
    ASSERT_TRUE(clickWith(dialog, kRealTimeX, kRealTimeY, 1));
    Platform::Image ready;
    ASSERT_TRUE(settledShot(dialog, ready,
                            [&](const Platform::Image& shot)
                            {
                                return !samePart(shot, idle, kRealTimeX - 6, kRealTimeY - 6, kRealTimeX + 6,
                                                 kRealTimeY + 6);
                            }))
        << "the check box did not change";

    ASSERT_TRUE(clickWith(dialog, kExportButtonX, kExportButtonY, 1));
    // Running: the button reads "Abort" and every other value is locked;
    // only the bar moves.
    Platform::Image running;
    ASSERT_TRUE(settledShot(dialog, running,
                            [&](const Platform::Image& shot)
                            {
                                return !samePart(shot, ready, kTitleLeft, kTitleTop, kTitleRight, kTitleBottom);
                            }))
        << "the export did not show itself running; " << QuivraTesting::readFile(errorPath());
    Platform::Image shown = withoutPath(running);
    for (int y = kBarTop; y < kBarBottom && y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            shown.setPixel(x, y, 0xFFFFFFFFu);
    EXPECT_EQ(QuivraTesting::compareWithReference(shown, QUIVRA_APP_TEST_DATA, "project-export-dialog-running"), "");

    // "Abort", pressed while the export runs inside the press on "Export".
    ASSERT_TRUE(clickWith(dialog, (kCancelLeft + kCancelRight) / 2, (kCancelTop + kCancelBottom) / 2, 1));
    Platform::Image after;
    ASSERT_TRUE(settledShot(dialog, after,
                            [&](const Platform::Image& shot)
                            {
                                return samePart(shot, ready, kTitleLeft, kTitleTop, kTitleRight, kTitleBottom);
                            }))
        << "the button did not read \"Cancel\" again";
    EXPECT_TRUE(windowShown(kTitle)) << "the dialog stays for another try";
    // The click moved the focus from the check box to the button; the
    // values themselves are as they were.
    const int width = after.getWidth();
    EXPECT_TRUE(samePart(after, ready, 0, 0, width, kRealTimeFocusTop) &&
                samePart(after, ready, kRealTimeFocusRight, kRealTimeFocusTop, width, kRealTimeFocusBottom) &&
                samePart(after, ready, kRealTimeX - 5, kRealTimeY - 5, kRealTimeX + 5, kRealTimeY + 5) &&
                samePart(after, ready, 0, kRealTimeFocusBottom, width, kBarTop))
        << "the values are back as they were before the export";
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(temp.at("home/Music"), ignored))
        ADD_FAILURE() << "left behind: " << entry.path();

    ASSERT_TRUE(clickWith(dialog, (kCancelLeft + kCancelRight) / 2, (kCancelTop + kCancelBottom) / 2, 1));
    EXPECT_TRUE(waitUntilGone(kTitle));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0) << QuivraTesting::readFile(errorPath());
}

// "Split Channels", ticked in the dialog, writes one mono file a side of the
// main output, named after its speakers; each holds the tone the stereo
// export holds on that side.
TEST_F(ProjectExportOnX11, SplitChannelsWritesOneMonoFileASide)
{
    for (const std::string& tool : {std::string("sox --version"), std::string("command -v soxi")})
        ASSERT_EQ(std::system((tool + " >/dev/null 2>&1").c_str()), 0)
            << "missing (./dev deps installs it): " << tool;
    ASSERT_TRUE(writeToneProject());
    ASSERT_TRUE(rememberProject());
    fs::create_directories(temp.at("home/Music"));
    start();
    const std::string window = findWindow(projectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    const std::string dialog = openExportDialog(window);
    ASSERT_FALSE(dialog.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitForFocus(dialog)) << "the dialog never took the focus";
    Platform::Image idle;
    ASSERT_TRUE(settledShot(dialog, idle));
    ASSERT_TRUE(clickWith(dialog, kSplitX, kSplitY, 1));
    Platform::Image ticked;
    ASSERT_TRUE(settledShot(dialog, ticked,
                            [&](const Platform::Image& shot)
                            { return !samePart(shot, idle, kSplitX - 5, kSplitY - 5, kSplitX + 5, kSplitY + 5); }))
        << "the check box did not take the click";

    ASSERT_TRUE(clickWith(dialog, kExportButtonX, kExportButtonY, 1));
    // The files are renamed into place once the render is done, and the
    // dialog closes after it.
    ASSERT_TRUE(waitUntilGone(kTitle)) << QuivraTesting::readFile(errorPath());
    std::vector<std::string> made;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(temp.at("home/Music"), ignored))
        made.push_back(entry.path().filename().string());
    std::sort(made.begin(), made.end());
    ASSERT_EQ(made, (std::vector<std::string>{"Exported 00 (L).wav", "Exported 01 (R).wav"}));
    for (const std::string& name : made)
    {
        const std::string file = temp.at("home/Music/" + name);
        EXPECT_EQ(soxi("-c", file), "1") << name;
        EXPECT_EQ(soxi("-r", file), "44100") << name;
        // The tone at 0.5 from the start, at unity on each side.
        const double peak = std::stod("0" + soxiStat(file, "Maximum amplitude"));
        EXPECT_NEAR(peak, 0.5, 0.01) << name;
    }

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0) << QuivraTesting::readFile(errorPath());
}

} // namespace ProjectExportProgramTest
