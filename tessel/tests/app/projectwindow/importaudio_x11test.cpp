// The audio import in the program's project window on an X server of its
// own, on a project the test writes (one audio track) whose Audio folder
// already holds a "kick.wav": "File" > "Import Audio File..." opens the
// "Import Audio" dialog in the folder the user chose last, Escape closes it
// without a trace, and Ctrl+I with the outside "kick.wav" chosen copies it
// into the project's Audio folder as "kick-01.wav" and places it on the
// selected track, a second long, where its waveform shows (a reviewed
// picture of the arrangement); the saved project refers to the copy. The
// dialog carries the file preview: a stereo WAV chosen in its list is
// described below the list beside the play strip (a reviewed picture), and
// the strip's play, pause, cycle and stop buttons and a click in its ruler
// play, hold, loop, stop and seek the chosen file (read from its pictures:
// the buttons' lit faces and the ruler's cursor).

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowsettings.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Named: the test programs compile files together.
namespace ImportAudioOnX11Test
{

using QuivraTesting::runWithDisplay;

constexpr const char* kProjectName = "Imports";
// The header column inside the first track's row (below the transport rows
// and the global tracks' strip).
constexpr int kHeaderX = 100;
constexpr int kFirstRowY = 112 + 15;
// The "File" menu's title and its "Import Audio File..." item.
constexpr int kFileMenuX = 68;
constexpr int kImportItemY = 106;
// The first row of the file dialog's list, below its path line.
constexpr int kDialogFirstRowX = 60;
constexpr int kDialogFirstRowY = 49;
constexpr int kDialogRowHeight = 18;
// The file preview below the dialog's list.
constexpr int32_t kAccessoryTop = 305;
constexpr int32_t kAccessoryHeight = 95;
// The strip's buttons (play, stop, pause, cycle) and ruler in the dialog:
// each button's left edge, the row where its face is read, and the ruler's
// extent with the rows only its position cursor crosses.
constexpr int kStripPlayX = 306;
constexpr int kStripStopX = 332;
constexpr int kStripPauseX = 358;
constexpr int kStripCycleX = 384;
constexpr int kStripButtonY = 321;
constexpr int kStripFaceDx = 3;
constexpr int32_t kStripFaceY = 315;
constexpr int kRulerLeft = 305;
constexpr int kRulerWidth = 207;
constexpr int32_t kRulerCursorTop = 339;
constexpr int kRulerY = 346;
// The arrangement's rows: the settings page below them shows the test's
// folders and the disk's free time, which change from run to run.
constexpr int32_t kArrangementRows = 340;
constexpr long kImportTolerance = 400;
constexpr int kImportChannelSlack = 24;

// A 16-bit WAV file at 44100 Hz of a falling saw, loud enough to draw.
std::string importKick(uint32 frames, uint16 channels = 1)
{
    std::string bytes;
    auto put = [&bytes](uint32 value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const uint32 frameBytes = 2u * channels;
    bytes += "RIFF";
    put(36 + frames * frameBytes, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(44100, 4);
    put(44100 * frameBytes, 4);
    put(frameBytes, 2);
    put(16, 2);
    bytes += "data";
    put(frames * frameBytes, 4);
    for (uint32 i = 0; i < frames; ++i)
    {
        const double fall = 1.0 - double(i) / frames;
        for (uint16 c = 0; c < channels; ++c)
            put(uint16(int16(std::lround(24000.0 * fall * std::sin(i * 0.05)))), 2);
    }
    return bytes;
}

class ImportAudioOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    ImportAudioOnX11() : ProgramOnDisplay("importaudio") {}

    std::string projectFolder() const { return temp.at(kProjectName); }
    std::string projectFile() const { return projectFolder() + "/" + kProjectName + ".veltraxon-project"; }
    std::string outside() const { return temp.at("outside"); }

    // One audio track, written as the program writes projects, in a child
    // process: the start-up records it needs change state of this one.
    ::testing::AssertionResult writeProject()
    {
        std::filesystem::create_directories(projectFolder() + "/Audio");
        std::filesystem::create_directories(outside());
        // Another file of the same name is in the project already.
        if (!QuivraTesting::writeFile(projectFolder() + "/Audio/kick.wav", importKick(100)) ||
            !QuivraTesting::writeFile(outside() + "/kick.wav", importKick(44100)))
            return ::testing::AssertionFailure() << "the audio files were not written";
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
            auto* document = new PArrangement(folder);
            folder->releaseRef();
            MRoot* root = document->getRoot();
            bool written = false;
            if (root && root->getChildNode())
            {
                auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Drums");
                MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
                const bool inserted = accessor && accessor->insert(track);
                if (accessor) accessor->release();
                if (!inserted) track->releaseRef();
                written = inserted &&
                          PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
            }
            document->releaseRef();
            _exit(written ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "the project was not written";
        return ::testing::AssertionSuccess();
    }
    // The project opens at the start; the file dialogs for media start in
    // the outside folder, as after an earlier import from there.
    bool rememberProject()
    {
        return QuivraTesting::writeFile(
            temp.at("config/Quivra 2") + "/Defaults.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" type=\"obj\">"
            "<obj class=\"FDefaults\" ID=\"1\"><string name=\"Group\" value=\"Application\"/><member "
            "name=\"Values\"><obj class=\"FNPath\" name=\"LastPath\" ID=\"2\">"
            "<string name=\"Name\" value=\"" +
                std::string(kProjectName) +
                ".veltraxon-project\" wide=\"true\"/><string name=\"Path\" value=\"" + projectFolder() +
                "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></obj>"
                "<int name=\"Was Running\" value=\"1\"/><int name=\"Show Tips\" value=\"0\"/>"
                "</member></obj>"
                "<obj class=\"FDefaults\" ID=\"3\"><string name=\"Group\" value=\"Default Paths\"/><member "
                "name=\"Values\"><string name=\"Media Path\" value=\"" +
                outside() + "/\" wide=\"true\"/></member></obj>" +
                std::string(ProjectWindowTesting::kUnmaximizedDefaults) + "</list></Defaults>");
    }
    bool clickWith(const std::string& window, int x, int y)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + x) + " " +
                                             std::to_string(top + y) + " click 1") == 0;
    }
    // Waits up to 60 s for a file to appear.
    static bool waitForFile(const std::string& path)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::is_regular_file(path))
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    std::string audioFolder() const
    {
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(projectFolder() + "/Audio"))
            names += entry.path().filename().string() + " ";
        return names;
    }
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // The project as a save writes it; empty when no save came.
    std::string save(const std::string& window)
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return {};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool saved = false;
        while (!saved && std::chrono::steady_clock::now() < end)
        {
            const ino_t now = projectInode();
            saved = now != 0 && now != before;
            if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return saved ? QuivraTesting::readFile(projectFile()) : std::string();
    }
    static bool sameImage(const Platform::Image& a, const Platform::Image& b)
    {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return false;
        for (int32_t y = 0; y < a.getHeight(); ++y)
            if (std::memcmp(a.getRow(y), b.getRow(y), std::size_t(a.getWidth()) * 4) != 0) return false;
        return true;
    }
    static Platform::Image arrangementOf(const Platform::Image& shot)
    {
        Platform::Image part;
        const int32_t rows = std::min(kArrangementRows, shot.getHeight());
        part.allocate(shot.getWidth(), rows);
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(part.getRow(y), shot.getRow(y), std::size_t(shot.getWidth()) * 4);
        return part;
    }
    // The window's arrangement once two shots 400 ms apart agree, compared
    // with its reviewed picture; shot again for up to 20 s while it differs
    // (the waveform is drawn when its image is made).
    std::string looksAsReviewed(const std::string& window, const std::string& reference)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Platform::Image previous;
        std::string problem = reference + ": no picture";
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) continue;
            const bool settled = previous.getWidth() > 0 && sameImage(shot, previous);
            if (settled)
            {
                problem =
                    QuivraTesting::compareWithReference(arrangementOf(shot), QUIVRA_APP_TEST_DATA, reference,
                                                        kImportTolerance, kImportChannelSlack);
                if (problem.empty()) return problem;
            }
            previous = std::move(shot);
        }
        return problem;
    }
    // The dialog's file preview below its list, once two shots agree,
    // compared with its reviewed picture (shot again for up to 20 s: the
    // description comes with the click's idle pass).
    std::string accessoryLooksAsReviewed(const std::string& dialog, const std::string& reference)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Platform::Image previous;
        std::string problem = reference + ": no picture";
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(display(), std::stoul(dialog), shot)) continue;
            Platform::Image part;
            const int32_t bottom = std::min(kAccessoryTop + kAccessoryHeight, shot.getHeight());
            if (bottom <= kAccessoryTop) continue;
            part.allocate(shot.getWidth(), bottom - kAccessoryTop);
            for (int32_t y = kAccessoryTop; y < bottom; ++y)
                std::memcpy(part.getRow(y - kAccessoryTop), shot.getRow(y), std::size_t(shot.getWidth()) * 4);
            if (previous.getWidth() > 0 && sameImage(part, previous))
            {
                problem = QuivraTesting::compareWithReference(part, QUIVRA_APP_TEST_DATA, reference,
                                                              kImportTolerance, kImportChannelSlack);
                if (problem.empty()) return problem;
            }
            previous = std::move(part);
        }
        return problem;
    }
    // A button of the strip is lit (its "on" face, green) in a shot of the
    // dialog; the face is read beside the glyph.
    static bool lit(const Platform::Image& shot, int x)
    {
        const uint32_t argb = shot.getPixel(x + kStripFaceDx, kStripFaceY);
        const int red = int((argb >> 16) & 0xFF);
        const int green = int((argb >> 8) & 0xFF);
        return green - red > 30;
    }
    // The ruler's position cursor: the one dark column across the ruler's
    // upper rows, which the scale's labels and ticks leave free; -1 when
    // there is none.
    static int cursorColumn(const Platform::Image& shot)
    {
        for (int x = kRulerLeft - 2; x < kRulerLeft + kRulerWidth + 2; ++x)
        {
            bool dark = true;
            for (int y = kRulerCursorTop; y < kRulerCursorTop + 3 && dark; ++y)
            {
                const uint32_t argb = shot.getPixel(x, y);
                dark = ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF) < 300;
            }
            if (dark) return x;
        }
        return -1;
    }
    // Shoots the dialog until `holds` answers true for a shot (up to 20 s);
    // the shot it held for, or an empty one.
    template <typename Test>
    Platform::Image shotUntil(const std::string& dialog, Test holds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            Platform::Image shot;
            if (QuivraTesting::grabWindow(display(), std::stoul(dialog), shot) &&
                shot.getHeight() > kStripFaceY && shot.getWidth() > kRulerLeft + kRulerWidth + 2 &&
                holds(shot))
                return shot;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    static int count(const std::string& text, const std::string& part)
    {
        int found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++found;
        return found;
    }
};

TEST_F(ImportAudioOnX11, TheMenuItemAndCtrlIImportAFileIntoTheProjectAndOntoTheSelectedTrack)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The menu's item opens the dialog; Escape closes it and nothing changes.
    ASSERT_TRUE(clickWith(window, kFileMenuX, 8));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(clickWith(window, kFileMenuX + 30, kImportItemY));
    std::string dialog = findWindow("Import Audio");
    ASSERT_FALSE(dialog.empty()) << "the menu item opened no dialog";
    ASSERT_TRUE(keyTo(dialog, "Escape"));
    EXPECT_TRUE(waitUntilGone("Import Audio"));
    EXPECT_EQ(audioFolder(), "kick.wav ");

    // The track selected, Ctrl+I, the outside file chosen: copied into the
    // project under a name of its own and placed on the track.
    ASSERT_TRUE(clickWith(window, kHeaderX, kFirstRowY));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(keyTo(window, "ctrl+i"));
    dialog = findWindow("Import Audio");
    ASSERT_FALSE(dialog.empty()) << "Ctrl+I opened no dialog";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(clickWith(dialog, kDialogFirstRowX, kDialogFirstRowY));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(keyTo(dialog, "Return"));
    EXPECT_TRUE(waitUntilGone("Import Audio"));
    ASSERT_TRUE(waitForFile(projectFolder() + "/Audio/kick-01.wav")) << "Audio holds: " << audioFolder();
    EXPECT_EQ(QuivraTesting::readFile(projectFolder() + "/Audio/kick-01.wav"),
              QuivraTesting::readFile(outside() + "/kick.wav"));
    EXPECT_EQ(looksAsReviewed(window, "import-audio-event"), "");

    const std::string saved = save(window);
    ASSERT_FALSE(saved.empty()) << "the project was not saved";
    EXPECT_EQ(count(saved, "class=\"MAudioTrackEvent\""), 1) << "placed on the track, none made";
    EXPECT_NE(saved.find("kick-01.wav"), std::string::npos) << "the project refers to the copy";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

TEST_F(ImportAudioOnX11, TheImportDialogDescribesTheChosenWaveBesideItsPlayStrip)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    // Listed after "kick.wav": the second row.
    ASSERT_TRUE(QuivraTesting::writeFile(outside() + "/tone.wav", importKick(88200, 2)));
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(keyTo(window, "ctrl+i"));
    const std::string dialog = findWindow("Import Audio");
    ASSERT_FALSE(dialog.empty()) << "Ctrl+I opened no dialog";
    ASSERT_TRUE(clickWith(dialog, kDialogFirstRowX, kDialogFirstRowY + kDialogRowHeight));
    EXPECT_EQ(accessoryLooksAsReviewed(dialog, "import-audio-file-preview"), "");
    ASSERT_TRUE(keyTo(dialog, "Escape"));
    EXPECT_TRUE(waitUntilGone("Import Audio"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

TEST_F(ImportAudioOnX11, TheStripsButtonsAndRulerPlayPauseCycleAndSeekTheChosenWave)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    // Long enough to stay playing through the clicks; the second row.
    ASSERT_TRUE(QuivraTesting::writeFile(outside() + "/long.wav", importKick(44100 * 30, 2)));
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(keyTo(window, "ctrl+i"));
    const std::string dialog = findWindow("Import Audio");
    ASSERT_FALSE(dialog.empty()) << "Ctrl+I opened no dialog";
    ASSERT_TRUE(clickWith(dialog, kDialogFirstRowX, kDialogFirstRowY + kDialogRowHeight));
    // "Auto Play" is off: the strip waits, stopped, its cursor at the start.
    Platform::Image shot = shotUntil(dialog, [](const Platform::Image& s)
                                     { return lit(s, kStripStopX) && cursorColumn(s) == kRulerLeft; });
    ASSERT_FALSE(shot.isEmpty()) << "the strip never showed the chosen file stopped";
    EXPECT_FALSE(lit(shot, kStripPlayX));

    // Play: the play button lights, stop goes out and the cursor moves on.
    ASSERT_TRUE(clickWith(dialog, kStripPlayX + 9, kStripButtonY));
    shot = shotUntil(dialog, [](const Platform::Image& s)
                     { return lit(s, kStripPlayX) && !lit(s, kStripStopX) && cursorColumn(s) > kRulerLeft; });
    EXPECT_FALSE(shot.isEmpty()) << "play did not start the strip";

    // Pause holds the cursor where it stands, with the pause button lit.
    ASSERT_TRUE(clickWith(dialog, kStripPauseX + 9, kStripButtonY));
    shot = shotUntil(dialog, [](const Platform::Image& s) { return lit(s, kStripPauseX); });
    ASSERT_FALSE(shot.isEmpty()) << "pause did not light";
    const int held = cursorColumn(shot);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    shot = shotUntil(dialog, [](const Platform::Image& s) { return lit(s, kStripPauseX); });
    EXPECT_EQ(cursorColumn(shot), held) << "the cursor moved while paused";

    // Cycle switches on and off with each click.
    EXPECT_FALSE(lit(shot, kStripCycleX));
    ASSERT_TRUE(clickWith(dialog, kStripCycleX + 9, kStripButtonY));
    EXPECT_FALSE(shotUntil(dialog, [](const Platform::Image& s) { return lit(s, kStripCycleX); }).isEmpty())
        << "cycle did not switch on";
    ASSERT_TRUE(clickWith(dialog, kStripCycleX + 9, kStripButtonY));
    EXPECT_FALSE(shotUntil(dialog, [](const Platform::Image& s) { return !lit(s, kStripCycleX); }).isEmpty())
        << "cycle did not switch off";

    // Stop, then a click in the middle of the ruler starts there.
    ASSERT_TRUE(clickWith(dialog, kStripStopX + 9, kStripButtonY));
    EXPECT_FALSE(shotUntil(dialog, [](const Platform::Image& s)
                           { return lit(s, kStripStopX) && !lit(s, kStripPlayX) && !lit(s, kStripPauseX); })
                     .isEmpty())
        << "stop did not stop the strip";
    constexpr int kMiddle = kRulerLeft + kRulerWidth / 2;
    ASSERT_TRUE(clickWith(dialog, kMiddle, kRulerY));
    shot = shotUntil(dialog, [](const Platform::Image& s)
                     { return lit(s, kStripPlayX) && cursorColumn(s) >= kMiddle - 2; });
    EXPECT_FALSE(shot.isEmpty()) << "the ruler's click did not start playback from its middle";
    if (!shot.isEmpty()) EXPECT_LT(cursorColumn(shot), kRulerLeft + kRulerWidth * 3 / 4);

    ASSERT_TRUE(keyTo(dialog, "Escape"));
    EXPECT_TRUE(waitUntilGone("Import Audio"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace ImportAudioOnX11Test
