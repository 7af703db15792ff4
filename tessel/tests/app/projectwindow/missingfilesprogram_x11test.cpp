// The program opens a project whose audio file was moved: "Resolve Missing
// Files" lists it, "Locate" finds it where it went, and the project plays
// the file from there.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace MissingFilesProgramTest
{

using namespace CrossfadeProjectTesting;

constexpr const char* kMissingFilesProject = "Moved Media";

// The panel's "Locate" button, in the dialog's coordinates.
struct MissingFilesSpot
{
    int x;
    int y;
};
constexpr MissingFilesSpot kLocateButton{232, 288};
// The file chooser's first row and its OK button.
constexpr MissingFilesSpot kChooserFirstRow{40, 50};
constexpr MissingFilesSpot kChooserOk{495, 339};

class MissingFilesOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    MissingFilesOnX11() : CrossfadeProjectOnDisplay("missingfilesprogram", kMissingFilesProject) {}

    // The settings of a program that ran on the project last, its file
    // chooser's search folder where the file went.
    bool rememberProjectAndSearchFolder(const std::string& folder)
    {
        if (!rememberProject()) return false;
        const std::string defaults = temp.at("config/Quivra 2") + "/Defaults.xml";
        std::string text = QuivraTesting::readFile(defaults);
        const std::string end = "</list></Defaults>";
        const std::size_t at = text.rfind(end);
        if (at == std::string::npos) return false;
        text.insert(at, "<obj class=\"FDefaults\" ID=\"91\"><string name=\"Group\" value=\"Default Paths\"/>"
                        "<member name=\"Values\"><string name=\"Search Default Path\" value=\"" +
                            folder + "/tone.wav\" wide=\"true\"/></member></obj>");
        return QuivraTesting::writeFile(defaults, text);
    }
    // The saved project once it names `what`, saving again for up to 20 s.
    std::string savedUntil(const std::string& window, const std::string& what)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string text;
        while (std::chrono::steady_clock::now() < end)
        {
            keyTo(window, "ctrl+s");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            text = QuivraTesting::readFile(projectFile());
            if (text.find(what) != std::string::npos) return text;
        }
        return text;
    }
};

TEST_F(MissingFilesOnX11, AProjectWhoseFileMovedAsksForItAndLocateReconnectsIt)
{
    ASSERT_TRUE(writeProject());
    const std::string moved = temp.at("Moved Away");
    std::filesystem::create_directories(moved);
    std::filesystem::rename(projectFolder() + "/Audio/tone.wav", moved + "/tone.wav");
    ASSERT_TRUE(rememberProjectAndSearchFolder(moved));
    start();

    const std::string panel = findWindow("Resolve Missing Files");
    ASSERT_FALSE(panel.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitForFocus(panel));
    Platform::Image shot;
    ASSERT_TRUE(settledShot(panel, shot));
    // The list names this test's own folder: only the rows below it.
    EXPECT_EQ(QuivraTesting::compareWithReference(cropShot(shot, 0, 60, shot.getWidth(), shot.getHeight() - 60),
                                                  QUIVRA_APP_TEST_DATA, "missing-files-panel"),
              "");

    ASSERT_TRUE(clickAt(panel, kLocateButton));
    const std::string chooser = findWindow("Locate File: tone.wav");
    ASSERT_FALSE(chooser.empty()) << "Locate opened no chooser";
    ASSERT_TRUE(waitForFocus(chooser));
    // The chooser starts in the search folder, where the file went: its
    // row, then OK.
    ASSERT_TRUE(clickAt(chooser, kChooserFirstRow));
    ASSERT_TRUE(clickAt(chooser, kChooserOk));
    ASSERT_TRUE(waitUntilGone("Locate File: tone.wav"));
    EXPECT_TRUE(waitUntilGone("Resolve Missing Files")) << "the panel stays with nothing missing";

    const std::string window = findWindow(kMissingFilesProject);
    ASSERT_FALSE(window.empty());
    Area events;
    EXPECT_TRUE(eventArea(window, events)) << "the events are drawn";
    Platform::Image project;
    ASSERT_TRUE(settledShot(window, project));
    EXPECT_EQ(QuivraTesting::compareWithReference(cropShot(project, 0, 0, project.getWidth(), 340),
                                                  QUIVRA_APP_TEST_DATA, "missing-files-relinked"),
              "");
    const std::string saved = savedUntil(window, "Moved Away");
    EXPECT_NE(saved.find("Moved Away"), std::string::npos) << "the project plays the file where it went";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
}

} // namespace MissingFilesProgramTest
