// The program's "Media" menu and the open road of a project whose folder was
// copied: the menu's "Check Files" finds a file that came back since the
// project opened without it, "Convert Files..." asks for the format, and a
// copied project asks which working directory to use and reconnects its
// media to the copy.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace MediaMenuProgramTest
{

using namespace CrossfadeProjectTesting;

constexpr const char* kMediaMenuProject = "Pool Actions";

struct MediaMenuSpot
{
    int x;
    int y;
};
// The Media menu's title in the project window's bar, and its first row.
constexpr MediaMenuSpot kMediaTitle{248, 8};
constexpr MediaMenuSpot kCheckFilesRow{275, 26};
// "Convert Files...", the third row.
constexpr MediaMenuSpot kConvertFilesRow{275, 59};
// The convert options' "Options" menu.
constexpr MediaMenuSpot kOptionsMenu{190, 146};
// "Export Pool...", below the first separator.
constexpr MediaMenuSpot kExportPoolRow{275, 96};
// The missing files panel's "Close".
constexpr MediaMenuSpot kPanelClose{460, 288};

class MediaMenuOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    MediaMenuOnX11() : CrossfadeProjectOnDisplay("mediamenuprogram", kMediaMenuProject) {}

    std::string popupNow(const std::string& title)
    {
        std::string ids;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '" + title + "'", &ids) != 0) return {};
        std::istringstream lines(ids);
        std::string id;
        while (std::getline(lines, id))
        {
            std::string kind;
            if (runWithDisplay(display(), "xprop -id " + id + " _NET_WM_WINDOW_TYPE", &kind) == 0 &&
                kind.find("POPUP_MENU") != std::string::npos)
                return id;
        }
        return {};
    }
    std::string findPopup(const std::string& title)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (std::string id = popupNow(title); !id.empty()) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    std::string alertSoon()
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (std::string id = findNamelessWindow(); !id.empty()) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    // The project file once it names `what`, saving again until then.
    std::string savedUntil(const std::string& window, const std::string& file, const std::string& what)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        std::string text;
        while (std::chrono::steady_clock::now() < end)
        {
            keyTo(window, "ctrl+s");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            text = QuivraTesting::readFile(file);
            if (text.find(what) != std::string::npos) return text;
        }
        return text;
    }
};

TEST_F(MediaMenuOnX11, CheckFilesFindsAFileThatCameBackAndSaysNothingIsMissing)
{
    ASSERT_TRUE(writeProject());
    const std::string wav = projectFolder() + "/Audio/tone.wav";
    const std::string away = temp.at("away.wav");
    std::filesystem::rename(wav, away);
    ASSERT_TRUE(rememberProject());
    start();

    // Opened without its file: the panel is closed unresolved.
    const std::string panel = findWindow("Resolve Missing Files");
    ASSERT_FALSE(panel.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitForFocus(panel));
    Platform::Image shown;
    ASSERT_TRUE(settledShot(panel, shown));
    ASSERT_TRUE(clickAt(panel, kPanelClose));
    ASSERT_TRUE(waitUntilGone("Resolve Missing Files"));

    // The project window active again (which checks the media once more)
    // while the file is still away.
    const std::string window = findWindow(kMediaMenuProject);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitForFocus(window));
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));
    ASSERT_TRUE(clickAt(window, kMediaTitle));
    const std::string menu = findPopup("^Media$");
    ASSERT_FALSE(menu.empty()) << "the Media menu opened";
    Platform::Image menuShot;
    ASSERT_TRUE(settledShot(menu, menuShot));
    // "Check Files" enabled (the file was missing when last checked);
    // conforming and archiving wait until nothing is known to be missing.
    EXPECT_EQ(QuivraTesting::compareWithReference(menuShot, QUIVRA_APP_TEST_DATA, "media-menu"), "");
    ASSERT_TRUE(escapeUntilGone([&] { return !popupNow("^Media$").empty(); }));

    // The file comes back; Check Files looks afresh.
    std::filesystem::rename(away, wav);
    ASSERT_TRUE(clickAt(window, kMediaTitle));
    const std::string again = findPopup("^Media$");
    ASSERT_FALSE(again.empty()) << "the Media menu opened again";
    Platform::Image againShot;
    ASSERT_TRUE(settledShot(again, againShot));
    ASSERT_TRUE(clickAt(window, kCheckFilesRow));
    const std::string alert = alertSoon();
    ASSERT_FALSE(alert.empty()) << "Check Files showed no alert";
    Platform::Image alertShot;
    ASSERT_TRUE(settledShot(alert, alertShot));
    EXPECT_EQ(QuivraTesting::compareWithReference(alertShot, QUIVRA_APP_TEST_DATA, "media-no-file-missing"), "");
    ASSERT_TRUE(keyTo(alert, "Return"));

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

TEST_F(MediaMenuOnX11, ConvertFilesAsksForTheFormatInTheConvertOptions)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kMediaMenuProject);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitForFocus(window));
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));
    ASSERT_TRUE(clickAt(window, kMediaTitle));
    const std::string menu = findPopup("^Media$");
    ASSERT_FALSE(menu.empty()) << "the Media menu opened";
    Platform::Image menuShot;
    ASSERT_TRUE(settledShot(menu, menuShot));
    ASSERT_TRUE(clickAt(window, kConvertFilesRow));

    const std::string dialog = findWindow("Convert Options");
    ASSERT_FALSE(dialog.empty()) << "Convert Files... showed no options";
    ASSERT_TRUE(waitForFocus(dialog));
    Platform::Image shot;
    ASSERT_TRUE(settledShot(dialog, shot));
    // Every choice as it is and "New Files" at the first use.
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "media-convert-options"), "");
    // The "Options" menu offers what becomes of the converted files.
    ASSERT_TRUE(clickAt(dialog, kOptionsMenu));
    const std::string options = findPopup(".*");
    ASSERT_FALSE(options.empty()) << "the Options menu opened";
    Platform::Image optionsShot;
    ASSERT_TRUE(settledShot(options, optionsShot));
    EXPECT_EQ(QuivraTesting::compareWithReference(optionsShot, QUIVRA_APP_TEST_DATA, "media-convert-options-menu"),
              "");
    ASSERT_TRUE(escapeUntilGone([&] { return !popupNow(".*").empty(); }));
    // Escape cancels: nothing is converted.
    ASSERT_TRUE(keyTo(dialog, "Escape"));
    ASSERT_TRUE(waitUntilGone("Convert Options"));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(projectFolder() + "/Audio"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

TEST_F(MediaMenuOnX11, ExportPoolWritesAPoolFileIntoTheProjectFolder)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kMediaMenuProject);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitForFocus(window));
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));
    ASSERT_TRUE(clickAt(window, kMediaTitle));
    const std::string menu = findPopup("^Media$");
    ASSERT_FALSE(menu.empty()) << "the Media menu opened";
    Platform::Image menuShot;
    ASSERT_TRUE(settledShot(menu, menuShot));
    ASSERT_TRUE(clickAt(window, kExportPoolRow));

    const std::string chooser = findWindow("Export Pool");
    ASSERT_FALSE(chooser.empty()) << "Export Pool... asked for no file";
    ASSERT_TRUE(waitForFocus(chooser));
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + chooser + " type --delay 30 'Everything'"), 0);
    ASSERT_TRUE(keyTo(chooser, "Return"));
    ASSERT_TRUE(waitUntilGone("Export Pool"));
    const std::string written = projectFolder() + "/Everything.kpl";
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (!std::filesystem::exists(written) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(written)) << "the pool file in the working directory";
    const std::string bytes = QuivraTesting::readFile(written);
    EXPECT_EQ(bytes.substr(8, 4), "TORV");
    EXPECT_NE(bytes.find("tone.wav"), std::string::npos) << "the pool's clip";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

TEST_F(MediaMenuOnX11, ACopiedProjectAsksForItsWorkingDirectoryAndPlaysTheCopysFiles)
{
    ASSERT_TRUE(writeProject());
    const std::string copy = temp.at("Copies") + "/" + kMediaMenuProject;
    std::filesystem::create_directories(temp.at("Copies"));
    std::filesystem::copy(projectFolder(), copy, std::filesystem::copy_options::recursive);
    ASSERT_TRUE(rememberProject());
    // The last project is the copy.
    const std::string defaults = temp.at("config/Quivra 2") + "/Defaults.xml";
    std::string text = QuivraTesting::readFile(defaults);
    const std::string original = projectFolder() + "/";
    const std::size_t at = text.find(original);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, original.size(), copy + "/");
    ASSERT_TRUE(QuivraTesting::writeFile(defaults, text));
    start();

    const std::string question = alertSoon();
    ASSERT_FALSE(question.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitForFocus(question));
    Platform::Image shot;
    ASSERT_TRUE(settledShot(question, shot));
    // The question names this test's own folders, whose text sets its width:
    // only its buttons, which stand from the right.
    ASSERT_GE(shot.getWidth(), 300);
    EXPECT_EQ(QuivraTesting::compareWithReference(cropShot(shot, shot.getWidth() - 300, shot.getHeight() - 50, 300, 50),
                                                  QUIVRA_APP_TEST_DATA, "media-moved-question-buttons"),
              "");
    // "New (1)", the default button.
    ASSERT_TRUE(keyTo(question, "Return"));

    const std::string window = findWindow(kMediaMenuProject);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    EXPECT_TRUE(eventArea(window, events)) << "the events are drawn";
    const std::string copyFile = copy + "/" + kMediaMenuProject + ".veltraxon-project";
    const std::string saved = savedUntil(window, copyFile, "Copies/Pool Actions/Audio/");
    EXPECT_NE(saved.find("Copies/Pool Actions/Audio/"), std::string::npos)
        << "the clip plays the copy's file";
    EXPECT_EQ(saved.find(projectFolder() + "/Audio"), std::string::npos) << "nothing of the old folder is left";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

} // namespace MediaMenuProgramTest
