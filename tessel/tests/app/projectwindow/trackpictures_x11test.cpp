// Track pictures in the program's project window on an X server of its own,
// on a project the test writes (one audio track), opened as the last project
// of the settings: a picture file dropped by another program (the XDND peer)
// on the track's header picture shows in that header tinted with the track
// colour; a save keeps the picture's name with the track and copies the
// picture beside the project.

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
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using QuivraTesting::runWithDisplay;

// The picture in the first row of the main track list, from the window's top
// left: the list starts below the transport rows (56) and the global
// tracks' strip (56); a header row's picture is 30 x 30 at 4,3.
constexpr int kPictureX = 4 + 15;
constexpr int kPictureY = 112 + 3 + 15;

class TrackPicturesOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    TrackPicturesOnX11() : ProgramOnDisplay("trackpictures") {}

    std::string projectFolder() const { return temp.at("Pictures"); }
    std::string projectFile() const { return projectFolder() + "/Pictures.veltraxon-project"; }

    // One audio track, written as the program writes projects, in a child
    // process: the start-up records it needs change state of this one.
    ::testing::AssertionResult writeProject()
    {
        std::filesystem::create_directories(projectFolder());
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
                auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Lead");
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
    bool rememberProject()
    {
        return QuivraTesting::writeFile(
            temp.at("config/Quivra 2") + "/Defaults.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" type=\"obj\">"
            "<obj class=\"FDefaults\" ID=\"1\"><string name=\"Group\" value=\"Application\"/><member "
            "name=\"Values\"><obj class=\"FNPath\" name=\"LastPath\" ID=\"2\">"
            "<string name=\"Name\" value=\"Pictures.veltraxon-project\" wide=\"true\"/>"
            "<string name=\"Path\" value=\"" +
                projectFolder() +
                "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></obj>"
                "<int name=\"Was Running\" value=\"1\"/><int name=\"Show Tips\" value=\"0\"/>"
                "</member></obj>" +
                std::string(ProjectWindowTesting::kUnmaximizedDefaults) + "</list></Defaults>");
    }
    bool writePicture(const std::string& path)
    {
        return runWithDisplay(display(), "convert -size 24x24 xc:'#FF0000' 'PNG32:" + path + "'") == 0 &&
               std::filesystem::is_regular_file(path);
    }
    std::string dropFile(const std::string& window, int x, int y, const std::string& path)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return "no window origin";
        std::string out;
        runWithDisplay(display(),
                       "/usr/bin/python3 " QUIVRA_APP_TEST_DATA
                       "/../../../../frame/tests/gui/data/xdndpeer.py " +
                           window + " " + std::to_string(left + x) + " " + std::to_string(top + y) +
                           " files '" + path + "'",
                       &out);
        return out;
    }
    // The window's pixel as 0xRRGGBB; 0xFFFFFFFF when it cannot be read.
    uint32_t pixelAt(const std::string& window, int x, int y)
    {
        Platform::Image image;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), image)) return 0xFFFFFFFF;
        if (x >= image.getWidth() || y >= image.getHeight()) return 0xFFFFFFFF;
        return image.getPixel(x, y) & 0xFFFFFF;
    }
    // The pixel once it differs from `from`, or `from` after a few seconds.
    uint32_t pixelChangedFrom(const std::string& window, int x, int y, uint32_t from)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        uint32_t now = from;
        while (std::chrono::steady_clock::now() < end && (now = pixelAt(window, x, y)) == from)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return now;
    }
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    std::string save(const std::string& window)
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return {};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            if (const ino_t now = projectInode(); now != 0 && now != before) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return QuivraTesting::readFile(projectFile());
    }
};

// A PNG of pure red dropped on the audio track's header picture: the header
// shows it, not in its own red (tinted), the saved track names it and the
// save copies it beside the project.
TEST_F(TrackPicturesOnX11, APictureDroppedOnTheHeaderShowsTinted)
{
    const std::string png = temp.at("desktop/Red.png");
    std::filesystem::create_directories(temp.at("desktop"));
    ASSERT_TRUE(writePicture(png)) << "imagemagick (./dev deps installs it)";
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow("Pictures");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const uint32_t before = pixelAt(window, kPictureX, kPictureY);
    ASSERT_NE(before, 0xFFFFFFFFu);
    EXPECT_EQ(dropFile(window, kPictureX, kPictureY, png), "finished 1\n");
    const uint32_t shown = pixelChangedFrom(window, kPictureX, kPictureY, before);
    EXPECT_NE(shown, before) << "the header shows the dropped picture";
    EXPECT_NE(shown, 0xFF0000u) << "tinted with the track colour";
    EXPECT_NE((shown >> 16) & 0xFF, 0u) << "the picture's red still shows through";

    const std::string project = save(window);
    ASSERT_FALSE(project.empty()) << "the project was saved";
    EXPECT_NE(project.find("value=\"Red.png\""), std::string::npos) << "the track keeps its picture's name";
    EXPECT_TRUE(std::filesystem::is_regular_file(projectFolder() + "/Track Pictures/Red.png"))
        << "the save copies the shown picture beside the project";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace
