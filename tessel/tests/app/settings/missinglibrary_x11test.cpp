// The running program asked about a content library of the last run that is
// gone: "ContentManager.xml" lists a library whose file is no longer where it
// was, the question shows at the start (its reviewed picture), and each of
// its answers is given with a click: "Remove" and "Ignore" let the library
// go (the file written at quit no longer lists it), "Locate" opens the file
// selector in the nearest folder of the old file that is left, and the
// library chosen there is linked into the user's library folder and listed
// under its new place.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowsettings.h"

#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "media/content/archiveinfo.h"
#include "media/content/contentpack.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Named: the test programs compile files together.
namespace MissingLibraryOnX11Test
{

using QuivraTesting::runWithDisplay;

constexpr const char* kLibraryId = "00112233445566778899AABBCCDDEEFF";
// Where the last run found the library in the Remove and Ignore cases: the
// same text on every machine, so that the question's picture is.
constexpr const char* kGoneFolder = "/nonexistent/Sound Libraries";
// The alert's buttons stand from right to left, "Remove" first; their
// centres from the alert's right side, 30 pixels up from its bottom.
constexpr int kRemoveFromRight = 60;
constexpr int kIgnoreFromRight = 150;
constexpr int kLocateFromRight = 240;
constexpr int kButtonsFromBottom = 30;

class MissingLibraryOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    MissingLibraryOnX11() : ProgramOnDisplay("missinglibrary") {}

    std::string settingsFolder() const { return temp.at("config/Quivra 2"); }
    std::string userLibraryFolder() const { return temp.at("data/Veltraxon/Content/QEB Sound"); }
    std::string libraryFile() const { return temp.at("libraries/kit.qebsound"); }

    // The library, written by a child process (the start-up records the
    // archive needs change state of this one).
    ::testing::AssertionResult writeLibrary()
    {
        std::filesystem::create_directories(temp.at("libraries"));
        std::filesystem::create_directories(temp.at("kit source"));
        if (!QuivraTesting::writeFile(temp.at("kit source/Kick.txt"), "kick"))
            return ::testing::AssertionFailure() << "no source file";
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            WzMedia::ContentPack::registerKinds();
            auto* file = new FNPath(FNPath::fromNative(libraryFile(), FPath::kFile));
            auto* source = new FNPath(FNPath::fromNative(temp.at("kit source"), FPath::kFolder));
            auto* pack = new WzMedia::ContentPack(file);
            WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
            info->identifier.assign(kLibraryId);
            info->shortName.assign("Kit");
            info->longName.assign("Studio Kit");
            pack->setArchiveInfo(info);
            info->releaseRef();
            const bool written = pack->packFolder(source, 1, nullptr, nullptr) && pack->close();
            pack->releaseRef();
            _exit(written ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "the library was not written";
        return ::testing::AssertionSuccess();
    }
    // The settings of the last run: the library in `folder`, and the
    // window's place.
    bool writeSettings(const std::string& folder)
    {
        std::filesystem::create_directories(settingsFolder());
        return QuivraTesting::writeFile(settingsFolder() + "/Defaults.xml",
                                        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults>"
                                                    "<list name=\"Entries\" type=\"obj\">") +
                                            ProjectWindowTesting::kUnmaximizedDefaults +
                                            "</list></Defaults>") &&
               QuivraTesting::writeFile(
                   settingsFolder() + "/ContentManager.xml",
                   std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><ContentManager>"
                               "<list name=\"QEB Sound Libraries\" type=\"obj\">"
                               "<obj class=\"WzMedia::Content\" ID=\"1\">"
                               "<string name=\"ArchiveID\" value=\"") +
                       kLibraryId +
                       "\" wide=\"true\"/><string name=\"Protocol\" value=\"qebsound\" wide=\"true\"/>"
                       "<string name=\"Name\" value=\"Kit\" wide=\"true\"/><member name=\"Path\">"
                       "<string name=\"Name\" value=\"kit.qebsound\" wide=\"true\"/>"
                       "<string name=\"Path\" value=\"" +
                       folder +
                       "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></member>"
                       "<int name=\"NoWarning\" value=\"0\"/><int name=\"Version\" value=\"1\"/>"
                       "</obj></list></ContentManager>");
    }
    std::string storedSettings() { return QuivraTesting::readFile(settingsFolder() + "/ContentManager.xml"); }

    // The question, once its picture has settled.
    std::string question(Platform::Image& shot)
    {
        const std::string alert = findNamelessWindow();
        if (alert.empty() || !settledShot(alert, shot)) return {};
        return alert;
    }
    // Clicks the alert's button that far from its right side.
    bool press(const std::string& alert, int fromRight)
    {
        std::string out;
        if (runWithDisplay(display(), "xdotool getwindowgeometry --shell " + alert, &out) != 0) return false;
        int width = 0, height = 0;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line))
        {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        if (width <= 0 || height <= 0) return false;
        struct
        {
            int x, y;
        } spot{width - fromRight, height - kButtonsFromBottom};
        return clickAt(alert, spot);
    }
    bool waitUntilNoNamelessWindow()
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (namelessWindow().empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The program goes on into its project window and quits.
    void startsAndQuits()
    {
        const std::string window = findWindow();
        ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExitClosingAlert(), 0);
    }
};

TEST_F(MissingLibraryOnX11, RemoveAndIgnoreLetTheLibraryGo)
{
    for (const auto& [answer, fromRight] :
         {std::pair{"Remove", kRemoveFromRight}, std::pair{"Ignore", kIgnoreFromRight}})
    {
        ASSERT_TRUE(writeSettings(kGoneFolder)) << answer;
        start();
        Platform::Image shot;
        const std::string alert = question(shot);
        ASSERT_FALSE(alert.empty()) << answer << ": no question\n" << QuivraTesting::readFile(errorPath());
        EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "library-not-found"), "")
            << answer;
        ASSERT_TRUE(press(alert, fromRight)) << answer;
        EXPECT_TRUE(waitUntilNoNamelessWindow()) << answer << ": the question stays";
        startsAndQuits();
        const std::string stored = storedSettings();
        EXPECT_EQ(stored.find(kLibraryId), std::string::npos) << answer << "\n" << stored;
        EXPECT_NE(stored.find("\"QEB Sound Content Folders\""), std::string::npos)
            << answer << ": written at quit\n"
            << stored;
        EXPECT_EQ(QuivraTesting::readFile(errorPath()), "") << answer;
    }
}

TEST_F(MissingLibraryOnX11, LocateLinksTheChosenLibraryIntoTheUsersLibraryFolder)
{
    ASSERT_TRUE(writeLibrary());
    // The old folder is gone; the file selector starts in the one above it.
    ASSERT_TRUE(writeSettings(temp.at("libraries/old")));
    start();
    Platform::Image shot;
    const std::string alert = question(shot);
    ASSERT_FALSE(alert.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(press(alert, kLocateFromRight));
    const std::string dialog = findWindow("Locate QEB Sound Library: kit.qebsound");
    ASSERT_FALSE(dialog.empty()) << "Locate opened no file selector";
    Platform::Image chooser;
    ASSERT_TRUE(settledShot(dialog, chooser));
    // The list's names: the folder's line above shows the test's temporary
    // folder, the size and date columns the day the test ran.
    constexpr int kListTop = 40;
    constexpr int kNamesWidth = 300;
    EXPECT_EQ(QuivraTesting::compareWithReference(
                  cropShot(chooser, 0, kListTop, kNamesWidth, chooser.getHeight() - kListTop),
                  QUIVRA_APP_TEST_DATA, "locate-library-chooser"),
              "");
    // The library is the folder's one entry: a double click on it chooses it.
    constexpr struct
    {
        int x, y;
    } kFirstRow{60, kListTop + 11};
    ASSERT_TRUE(clickAt(dialog, kFirstRow, 2));
    EXPECT_TRUE(waitUntilGone("Locate QEB Sound Library: kit.qebsound"));
    startsAndQuits();

    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(userLibraryFolder() + "/kit.qebsound", error).string(),
              libraryFile());
    const std::string stored = storedSettings();
    EXPECT_NE(stored.find(kLibraryId), std::string::npos) << stored;
    EXPECT_NE(stored.find("value=\"" + temp.at("libraries") + "/\""), std::string::npos)
        << "listed under the chosen file\n"
        << stored;
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace MissingLibraryOnX11Test
