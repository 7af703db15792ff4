// Project > Revert in the running program, chosen by clicks: greyed while the
// project was never saved; on a saved project that got a track since, it
// asks first, Cancel keeps the change, and "Revert" (Return, the default
// button) reads the saved file in place of the open project in the same
// window, so that the track is gone and the project counts as unchanged.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowfit.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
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
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

// Named: the test programs compile files together.
namespace RevertProjectTest
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x;
    int y;
};
// In the add-track dialog: the first row of the preset list, " empty".
constexpr Spot kEmptyRow{40, 36};

class RevertProjectOnX11 : public WindowFitTesting::UnderOpenbox<QuivraTesting::ProgramOnDisplay>
{
protected:
    RevertProjectOnX11() : UnderOpenbox("revertproject") {}

    std::string projectFile()
    {
        return temp.at("home/Documents/Quivra Projects/Song/Song.veltraxon-project");
    }

    // The audio tracks of the saved project, read in a child as the program
    // wrote them; -1 when it could not be read.
    int savedAudioTracks()
    {
        const std::string report = temp.at("tracks.txt");
        std::filesystem::remove(report);
        const pid_t child = fork();
        if (child < 0) return -1;
        if (child == 0)
        {
            FInitializer::runAll();
            int count = -1;
            const FNPath file = FNPath::fromNative(projectFile(), FPath::kFile);
            if (PArrangement* document = PProjectFile::read(file, nullptr))
            {
                count = 0;
                MAccessor* accessor = document->getRoot()->getChildNode()->createAccessor(MAccessor::kRead);
                while (MEvent* event = accessor->next())
                    if (event->isA("MAudioTrackEvent")) ++count;
                accessor->release();
                document->releaseRef();
            }
            QuivraTesting::writeFile(report, std::to_string(count));
            _exit(0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        const std::string text = QuivraTesting::readFile(report);
        return text.empty() ? -1 : std::stoi(text);
    }
    // An audio track added through the add-track dialog's " empty" row.
    ::testing::AssertionResult addTrack(const std::string& window)
    {
        if (!keyTo(window, "ctrl+plus")) return ::testing::AssertionFailure() << "ctrl+plus";
        const std::string dialog = findWindow("Add Track");
        if (dialog.empty()) return ::testing::AssertionFailure() << "no add-track dialog";
        if (!addTrackPresetsShown(dialog)) return ::testing::AssertionFailure() << "no presets in the dialog";
        if (!clickAt(dialog, kEmptyRow, 2) || !waitUntilGone("Add Track"))
            return ::testing::AssertionFailure() << "the double click left the dialog open";
        return ::testing::AssertionSuccess();
    }
    // Project > Revert chosen, and its question found. The bar's titles were
    // recorded as drawn first, under the window's first title.
    std::string revertQuestion(const std::string& window)
    {
        const ::testing::AssertionResult chosen = chooseMenuEntry(window, "Untitled", "Project", "Revert");
        if (!chosen)
        {
            ADD_FAILURE() << chosen.message();
            return {};
        }
        return findNamelessWindow();
    }
    // Waits until the alert's window is no longer shown.
    bool waitUntilAnswered(const std::string& alert)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (!QuivraTesting::isViewable(display(), std::stoul(alert))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits until the saved file holds that many audio tracks.
    bool waitForSavedTracks(int count)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (savedAudioTracks() == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_F(RevertProjectOnX11, RevertAsksAndReadsTheSavedProjectInPlaceOfTheChangedOne)
{
    start();
    const std::string untitled = findWindow();
    ASSERT_FALSE(untitled.empty()) << "xdotool (./dev deps installs it) found no project window";

    // Never saved, the project has nothing to go back to.
    const ::testing::AssertionResult greyed = chooseMenuEntry(untitled, "Untitled", "Project", "Revert");
    EXPECT_FALSE(greyed);
    EXPECT_NE(std::string(greyed.message()).find("disabled"), std::string::npos) << greyed.message();
    ASSERT_TRUE(escapeUntilGone("Project"));

    ASSERT_TRUE(keyTo(untitled, "ctrl+s"));
    const std::string prompt = findWindow("Save Project");
    ASSERT_FALSE(prompt.empty()) << "the name prompt";
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + prompt + " type --delay 20 'Song'"),
              0);
    ASSERT_EQ(runWithDisplay(display(), "xdotool key --clearmodifiers Return"), 0);
    const std::string window = findWindow("Song");
    ASSERT_FALSE(window.empty()) << "the window takes the project's name";
    ASSERT_EQ(savedAudioTracks(), 0);
    const std::string firstSave = QuivraTesting::readFile(projectFile());

    ASSERT_TRUE(addTrack(window));

    // Cancel (left of "Revert") keeps the change: Save Project writes it.
    std::string question = revertQuestion(window);
    ASSERT_FALSE(question.empty()) << "the revert question";
    ASSERT_TRUE(answerQuestion(question, kDontSaveFromRight));
    ASSERT_TRUE(waitUntilAnswered(question));
    ASSERT_TRUE(keyTo(window, "ctrl+s"));
    ASSERT_TRUE(waitForSavedTracks(1)) << "Cancel kept the track";

    // A second track, then Revert: the file as saved, with its one track.
    ASSERT_TRUE(addTrack(window));
    question = revertQuestion(window);
    ASSERT_FALSE(question.empty()) << "the revert question";
    ASSERT_TRUE(keyTo(question, "Return"));
    ASSERT_TRUE(waitUntilAnswered(question));
    // While the project is closed and read again the window goes by another
    // name for a moment: wait for the one read again.
    EXPECT_EQ(findWindow("Song"), window) << "the same window shows the project read again";
    EXPECT_EQ(savedAudioTracks(), 1) << "the revert wrote nothing";

    // The window holds the saved project's one track: one more added and
    // saved makes two.
    ASSERT_TRUE(addTrack(window));
    ASSERT_TRUE(keyTo(window, "ctrl+s"));
    EXPECT_TRUE(waitForSavedTracks(2)) << savedAudioTracks() << " tracks saved";
    EXPECT_NE(QuivraTesting::readFile(projectFile()), firstSave);

    // Saved, the project is unchanged: closing asks nothing and ends the
    // program.
    ASSERT_TRUE(QuivraTesting::sendCloseRequest(display(), std::stoul(window)));
    EXPECT_EQ(waitForExit(), 0) << "a save question stood in the way";
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace RevertProjectTest
