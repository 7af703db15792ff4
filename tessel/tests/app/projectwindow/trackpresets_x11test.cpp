// Track presets in the program's project window on an X server of its own,
// on a project the test writes (one audio track), opened as the last project
// of the settings: the header menu's "Create Track Preset..." opens the save
// dialog in the program's content folder (the user has chosen none), and a
// preset file dropped by another program (the XDND peer) on the header
// column below the track makes its two tracks, which one undo takes back.

#include "frame/tests/gui/x11/programondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "model/access/maccessor.h"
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

// Named: the test programs compile files together.
namespace TrackPresetsOnX11Test
{

using QuivraTesting::runWithDisplay;

constexpr const char* kProjectName = "Presets";

// The main track list starts below the transport rows (56) and the global
// tracks' strip (56); a spot in the header column inside the first row, and
// one well below it.
constexpr int kHeaderX = 100;
constexpr int kFirstRowY = 112 + 15;
constexpr int kBelowRowsY = 112 + 180;

class TrackPresetsOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    TrackPresetsOnX11() : ProgramOnDisplay("trackpresets") {}

    std::string projectFolder() const { return temp.at(kProjectName); }
    std::string projectFile() const { return projectFolder() + "/" + kProjectName + ".veltraxon-project"; }
    std::string presetFolder() const { return temp.at("data/Quivra Content/Track Presets/Audio"); }
    std::string presetFile() const { return temp.at("desktop/Bass.trackpreset"); }

    // One audio track, written as the program writes projects, and a preset
    // of another one, in a child process: the start-up records it needs
    // change state of this one.
    ::testing::AssertionResult writeProject()
    {
        std::filesystem::create_directories(projectFolder());
        std::filesystem::create_directories(temp.at("desktop"));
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
                CmArray list(0, 2);
                list.ownership = 1;
                for (const char16* name : {u"Bass", u"Pad"})
                    list.add(new MAudioTrackEvent(root, PConnectionInfo(), name));
                auto* preset = new PTrackTemplateFile(
                    PTrackTemplateFile::kNew, new FNPath(FNPath::fromNative(presetFile(), FPath::kFile)));
                written = preset->write(list) && written;
                preset->releaseRef();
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
            "<string name=\"Name\" value=\"" +
                std::string(kProjectName) +
                ".veltraxon-project\" wide=\"true\"/><string name=\"Path\" value=\"" + projectFolder() +
                "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></obj>"
                "<int name=\"Was Running\" value=\"1\"/><int name=\"Show Tips\" value=\"0\"/>"
                "</member></obj></list></Defaults>");
    }
    bool clickWith(const std::string& window, int x, int y, int button)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + x) + " " +
                                             std::to_string(top + y) + " click " + std::to_string(button)) ==
               0;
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
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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
    static int count(const std::string& text, const std::string& part)
    {
        int found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++found;
        return found;
    }
};

TEST_F(TrackPresetsOnX11, TheHeaderSavesInTheContentFolderAndADroppedPresetMakesItsTracks)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The header's menu, up from no entry: "Apply Track Preset...", then
    // "Create Track Preset...".
    ASSERT_TRUE(clickWith(window, kHeaderX, kFirstRowY, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Up"));
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Return"));
    const std::string dialog = findWindow("Save Track Preset");
    ASSERT_FALSE(dialog.empty()) << "the header's menu opened no save dialog";
    EXPECT_TRUE(std::filesystem::is_directory(presetFolder())) << "the dialog's folder";
    ASSERT_TRUE(keyTo(dialog, "Escape"));
    EXPECT_TRUE(waitUntilGone("Save Track Preset"));
    EXPECT_TRUE(std::filesystem::is_empty(presetFolder())) << "a cancel writes nothing";

    // The preset file dropped below the track makes its tracks (with a
    // track selected, the selected tracks would take it): a click on the
    // empty space deselects the track the menu's click selected.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(clickWith(window, kHeaderX, kBelowRowsY, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(dropFile(window, kHeaderX, kBelowRowsY, presetFile()), "finished 1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string two = save(window);
    ASSERT_FALSE(two.empty()) << "the project was not saved";
    EXPECT_EQ(count(two, "class=\"MAudioTrackEvent\""), 3) << "the dropped preset made its two tracks";
    EXPECT_NE(two.find("value=\"Bass"), std::string::npos) << "named after the preset";

    // One undo takes both back.
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string one = save(window);
    ASSERT_FALSE(one.empty()) << "the project was not saved again";
    EXPECT_EQ(count(one, "class=\"MAudioTrackEvent\""), 1);

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace TrackPresetsOnX11Test
