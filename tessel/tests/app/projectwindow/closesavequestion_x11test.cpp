// The program on an X server of its own: a saved project gets a track, its
// window is asked to close as a window manager asks, and the save question
// is answered with each of its buttons in turn. Save (Return, the default
// button) writes the project with the track and the program ends with its
// last window; "Don't Save" (a click) writes nothing and ends it too; Cancel
// (a click) keeps the window open with the change, which a later save then
// writes. Quitting (Ctrl+Q, or Quit in the Quivra menu) asks the same
// question once, and SIGTERM while it is open ends the program without
// writing the project.

#include "frame/tests/gui/x11/programondisplay.h"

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
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

// Named: the test programs compile files together.
namespace CloseSaveQuestionTest
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x;
    int y;
};
// In the add-track dialog: the first row of the preset list, " empty".
constexpr Spot kEmptyRow{40, 36};

// The Quivra menu's title in the project window, and its Quit item in the
// menu's window ("Quivra").
constexpr Spot kQuivraMenu{26, 9};
constexpr Spot kQuitItem{30, 50};

class CloseSaveQuestionOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    CloseSaveQuestionOnX11() : ProgramOnDisplay("closesavequestion") {}

    // A user's first start, a project saved once as "Song", then an audio
    // track added: the project window, and the file as first saved.
    std::string startWithChangedSong(std::string& firstSave)
    {
        for (const char* folder : {"home", "config", "data", "cache"})
            std::filesystem::remove_all(temp.at(folder));
        start();
        const std::string untitled = findWindow();
        if (untitled.empty()) return {};
        if (!keyTo(untitled, "ctrl+s")) return {};
        const std::string prompt = findWindow("Save Project");
        if (prompt.empty()) return {};
        runWithDisplay(display(), "xdotool windowfocus --sync " + prompt + " type --delay 20 'Song'");
        runWithDisplay(display(), "xdotool key --clearmodifiers Return");
        const std::string window = findWindow("Song");
        if (window.empty() || savedAudioTracks() != 0) return {};
        firstSave = QuivraTesting::readFile(projectFile());
        if (!keyTo(window, "ctrl+plus")) return {};
        const std::string dialog = findWindow("Add Track");
        if (dialog.empty() || !addTrackPresetsShown(dialog)) return {};
        if (!clickAt(dialog, kEmptyRow, 2) || !waitUntilGone("Add Track")) return {};
        return window;
    }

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
    bool running() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
};

TEST_F(CloseSaveQuestionOnX11, ClosingTheWindowOfAChangedProjectAsksAndEachButtonDoesWhatItSays)
{
    enum Answer
    {
        kSave,
        kDontSave,
        kCancel
    };
    struct Case
    {
        const char* what;
        Answer answer;
        bool ends;
        int tracksWritten;
    };
    const Case cases[] = {
        {"Save, by Return", kSave, true, 1},
        {"Don't Save, by a click", kDontSave, true, 0},
        {"Cancel, by a click", kCancel, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each run a user's first: no settings or projects of the run before.
        for (const char* folder : {"home", "config", "data", "cache"})
            std::filesystem::remove_all(temp.at(folder));
        start();
        const std::string untitled = findWindow();
        ASSERT_FALSE(untitled.empty()) << "xdotool (./dev deps installs it) found no project window";

        // Saved once under a name, so that the file tells what each answer wrote.
        ASSERT_TRUE(keyTo(untitled, "ctrl+s"));
        const std::string prompt = findWindow("Save Project");
        ASSERT_FALSE(prompt.empty()) << "the name prompt";
        ASSERT_EQ(
            runWithDisplay(display(), "xdotool windowfocus --sync " + prompt + " type --delay 20 'Song'"), 0);
        ASSERT_EQ(runWithDisplay(display(), "xdotool key --clearmodifiers Return"), 0);
        const std::string window = findWindow("Song");
        ASSERT_FALSE(window.empty()) << "the window takes the project's name";
        ASSERT_EQ(savedAudioTracks(), 0);
        const std::string firstSave = QuivraTesting::readFile(projectFile());

        // An audio track changes the project.
        ASSERT_TRUE(keyTo(window, "ctrl+plus"));
        const std::string dialog = findWindow("Add Track");
        ASSERT_FALSE(dialog.empty()) << "the add-track dialog";
        ASSERT_TRUE(addTrackPresetsShown(dialog)) << "the dialog's presets";
        ASSERT_TRUE(clickAt(dialog, kEmptyRow, 2));
        ASSERT_TRUE(waitUntilGone("Add Track"));

        ASSERT_TRUE(QuivraTesting::sendCloseRequest(display(), std::stoul(window)));
        const std::string question = findNamelessWindow();
        ASSERT_FALSE(question.empty()) << "the save question";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        switch (c.answer)
        {
        case kSave:
            ASSERT_TRUE(keyTo(question, "Return"));
            break;
        case kDontSave:
            ASSERT_TRUE(answerDontSave(question));
            break;
        case kCancel:
            ASSERT_TRUE(answerQuestion(question, kCancelFromRight));
            break;
        }

        if (c.ends)
        {
            EXPECT_EQ(waitForExit(), 0) << "the last window closed ends the program";
        }
        else
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            EXPECT_TRUE(running());
            EXPECT_TRUE(windowShown("Song")) << "the window stays open";
        }
        EXPECT_EQ(savedAudioTracks(), c.tracksWritten);
        if (c.tracksWritten == 0)
        {
            EXPECT_EQ(QuivraTesting::readFile(projectFile()), firstSave) << "nothing written";
        }
        if (!c.ends)
        {
            // The change was kept: saving now writes the track.
            ASSERT_TRUE(keyTo(window, "ctrl+s"));
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            EXPECT_EQ(savedAudioTracks(), 1);
            ASSERT_TRUE(keyTo(window, "ctrl+q"));
            EXPECT_EQ(waitForExit(), 0) << "saved, it quits without a question";
        }
        EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
}

TEST_F(CloseSaveQuestionOnX11, QuittingAChangedProjectAsksOnceAndEachAnswerDoesWhatItSays)
{
    enum Way
    {
        kByCtrlQ,
        kByQuitItem
    };
    enum Answer
    {
        kSave,
        kDontSave,
        kCancel,
        kSigterm
    };
    struct Case
    {
        const char* what;
        Way way;
        Answer answer;
        bool ends;
        int tracksWritten;
    };
    const Case cases[] = {
        {"Ctrl+Q, Save by Return", kByCtrlQ, kSave, true, 1},
        {"Ctrl+Q, Don't Save", kByCtrlQ, kDontSave, true, 0},
        {"Ctrl+Q, Cancel", kByCtrlQ, kCancel, false, 0},
        {"Quivra > Quit, Don't Save", kByQuitItem, kDontSave, true, 0},
        {"Ctrl+Q, then SIGTERM while the question is open", kByCtrlQ, kSigterm, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string firstSave;
        const std::string window = startWithChangedSong(firstSave);
        ASSERT_FALSE(window.empty()) << "a saved project with a track added";

        if (c.way == kByCtrlQ)
            ASSERT_TRUE(keyTo(window, "ctrl+q"));
        else
        {
            ASSERT_TRUE(clickAt(window, kQuivraMenu));
            const std::string menu = findWindow("Quivra");
            ASSERT_FALSE(menu.empty()) << "the Quivra menu";
            ASSERT_TRUE(clickAt(menu, kQuitItem));
        }
        const std::string question = findNamelessWindow();
        ASSERT_FALSE(question.empty()) << "the save question";
        EXPECT_TRUE(running()) << "the quit waits for the answer";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        switch (c.answer)
        {
        case kSave:
            ASSERT_TRUE(keyTo(question, "Return"));
            break;
        case kDontSave:
            ASSERT_TRUE(answerDontSave(question));
            break;
        case kCancel:
            ASSERT_TRUE(answerQuestion(question, kCancelFromRight));
            break;
        case kSigterm:
            ASSERT_EQ(kill(pid, SIGTERM), 0);
            break;
        }

        if (c.ends)
        {
            // Asked once: a second question would keep the program running.
            EXPECT_EQ(waitForExit(), 0);
        }
        else
        {
            const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!namelessWindow().empty() && std::chrono::steady_clock::now() < gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // A second question would show within the passes that follow.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_TRUE(namelessWindow().empty()) << "no second question";
            EXPECT_TRUE(running());
            EXPECT_TRUE(windowShown("Song")) << "the window stays open";
        }
        EXPECT_EQ(savedAudioTracks(), c.tracksWritten);
        if (c.tracksWritten == 0)
        {
            EXPECT_EQ(QuivraTesting::readFile(projectFile()), firstSave) << "the project file is as first saved";
        }
        if (!c.ends)
        {
            // The change was kept: saving now writes the track.
            ASSERT_TRUE(keyTo(window, "ctrl+s"));
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (savedAudioTracks() != 1 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(savedAudioTracks(), 1);
            ASSERT_TRUE(keyTo(window, "ctrl+q"));
            EXPECT_EQ(waitForExit(), 0) << "saved, it quits without a question";
        }
        EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
}

// A new project nobody touched is no change: neither New Project nor the quit
// after it asks anything (a question would keep the program running).
TEST_F(CloseSaveQuestionOnX11, AnUntouchedNewProjectAsksNothingAtNewProjectOrAtQuit)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(keyTo(window, "ctrl+n"));
    ASSERT_TRUE(keyTo(window, "ctrl+n"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace CloseSaveQuestionTest
