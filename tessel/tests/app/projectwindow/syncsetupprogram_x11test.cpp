// The transport's synchronisation setup in the running program, under
// openbox on a server of the suite's own, as a user meets it: Transport >
// Project Synchronization Setup opens the dialog, which shows the MTC
// reader's MIDI input. The user picks the loopback's input there and the MTC
// reader as the time-code source: closed with Cancel, the next run shows
// neither; closed with OK, the settings the program wrote keep both.

#include "tessel/tests/app/projectwindow/windowfit.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace SyncSetupProgramTest
{

using QuivraTesting::runWithDisplay;
using WindowFitTesting::RecordLine;

constexpr const char* kProject = "Untitled";
constexpr const char* kDialog = "Project Synchronization Setup";

class SyncSetupUnderOpenbox : public WindowFitTesting::UnderOpenbox<QuivraTesting::ProgramOnDisplay>
{
protected:
    SyncSetupUnderOpenbox() : UnderOpenbox("syncsetupprogram") {}

    std::string pipes() const { return temp.at("midi"); }
    // The last place of the dialog's control of that class (and title, when
    // one is given), counted from the top (0 the first); false when the
    // dialog laid out fewer.
    bool control(const std::string& what, int index, RecordLine& out, const std::string& title = "")
    {
        std::vector<RecordLine> found;
        for (const RecordLine& line : WindowFitTesting::readRecord(recordPath()))
            if (line.kind == "view" && line.window == kDialog && line.what == what &&
                (title.empty() || line.text == title))
            {
                bool replaced = false;
                for (RecordLine& each : found)
                    if (each.box.top == line.box.top) each = line, replaced = true;
                if (!replaced) found.push_back(line);
            }
        std::sort(found.begin(), found.end(),
                  [](const RecordLine& a, const RecordLine& b) { return a.box.top < b.box.top; });
        if (index >= static_cast<int>(found.size())) return false;
        out = found[static_cast<std::size_t>(index)];
        return true;
    }
    // Opens the dialog's option menu (0 the source, 1 the MTC input) by a
    // click and clicks its entry once the pop-up drew it.
    ::testing::AssertionResult choose(const std::string& dialog, int menu, const std::string& entry)
    {
        RecordLine place;
        if (!control("UOptionMenu", menu, place))
            return ::testing::AssertionFailure() << "no option menu " << menu;
        const std::size_t from = WindowFitTesting::recordSize(recordPath());
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (!WindowFitTesting::clickInWindow(display(), dialog, place.box.centreX(), place.box.centreY()))
                return ::testing::AssertionFailure() << "the click was not sent";
            for (int wait = 0; wait < 40; ++wait)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const std::vector<std::string> popups = namelessWindows();
                if (popups.empty()) continue;
                for (const RecordLine& line : WindowFitTesting::readRecord(recordPath(), from))
                    if (line.kind == "item" && line.text == entry && line.what == "enabled")
                    {
                        if (!WindowFitTesting::clickInWindow(display(), popups.back(), line.box.centreX(),
                                                             line.box.centreY()))
                            return ::testing::AssertionFailure() << "the click on the entry was not sent";
                        return ::testing::AssertionSuccess();
                    }
            }
            escapeUntilGone([&] { return !namelessWindows().empty(); });
        }
        auto failure = ::testing::AssertionFailure() << "no pop-up showed \"" << entry << "\"; its entries:";
        for (const RecordLine& line : WindowFitTesting::readRecord(recordPath(), from))
            if (line.kind == "item") failure << "\n  " << line.what << " " << line.text;
        return failure;
    }
    // Whether the dialog drew the text, from byte `from` of the record on,
    // waiting as long as a window may take to show.
    bool dialogShows(const std::string& text, std::size_t from)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::ifstream in(recordPath());
            in.seekg(static_cast<std::streamoff>(from));
            for (std::string line; std::getline(in, line);)
                if (line == std::string("text\t") + kDialog + "\t" + text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The program up with the dialog open and drawn: its window id, empty
    // when it did not come.
    std::string openDialog()
    {
        const std::string window = findWindow(kProject);
        if (window.empty()) return "";
        Platform::Image started;
        settledShot(window, started);
        if (!chooseMenuEntry(window, kProject, "Transport", kDialog)) return "";
        const std::string dialog = findWindow(kDialog);
        RecordLine drawn;
        if (dialog.empty() || !waitForLine("window", kDialog, "", drawn)) return "";
        Platform::Image shown;
        settledShot(dialog, shown);
        return dialog;
    }
    // Clicks the dialog's button of that title and waits for it to close.
    ::testing::AssertionResult closeWith(const std::string& dialog, const std::string& button)
    {
        RecordLine place;
        if (!control("UTextButton", 0, place, button))
            return ::testing::AssertionFailure() << "no button " << button;
        if (!WindowFitTesting::clickInWindow(display(), dialog, place.box.centreX(), place.box.centreY()))
            return ::testing::AssertionFailure() << "the click on " << button << " was not sent";
        if (!waitUntilGone(kDialog))
            return ::testing::AssertionFailure() << button << " left the dialog open";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult quit()
    {
        const std::string window = findWindow(kProject);
        if (window.empty() || !keyTo(window, "ctrl+q"))
            return ::testing::AssertionFailure() << "no quit sent";
        if (const int status = waitForExitClosingAlert(); status != 0)
            return ::testing::AssertionFailure()
                   << "the program ended with " << status << ": " << QuivraTesting::readFile(errorPath());
        return ::testing::AssertionSuccess();
    }
};

TEST_F(SyncSetupUnderOpenbox, TheMtcReadersInputAndTheSourceChosenInTheDialogAreKept)
{
    std::filesystem::create_directories(pipes());
    addedVariables.push_back("QUIVRA_MIDI_LOOPBACK=" + pipes());
    start();
    const std::string dialog = openDialog();
    ASSERT_FALSE(dialog.empty()) << "Transport > Project Synchronization Setup opened no dialog\n"
                                 << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(dialogShows("MTC Input", 0)) << "the dialog shows no MTC input";
    ASSERT_TRUE(dialogShows("Not Connected", 0)) << "a new MTC reader reads from nothing";
    ASSERT_TRUE(dialogShows("None", 0)) << "a new project follows no time-code source";

    // The reader's view connects its input at once; Cancel puts it back and
    // stores no source. The record notes each line once a run, so the next
    // run's dialog tells what was kept.
    std::size_t from = WindowFitTesting::recordSize(recordPath());
    ASSERT_TRUE(choose(dialog, 1, "Loopback - In"));
    EXPECT_TRUE(dialogShows("Loopback - In", from)) << "the MTC input shows no choice";
    from = WindowFitTesting::recordSize(recordPath());
    ASSERT_TRUE(choose(dialog, 0, "MTC Reader"));
    EXPECT_TRUE(dialogShows("MTC Reader", from)) << "the source shows no choice";
    ASSERT_TRUE(closeWith(dialog, "Cancel"));
    ASSERT_TRUE(quit());

    from = WindowFitTesting::recordSize(recordPath());
    start();
    const std::string cancelled = openDialog();
    ASSERT_FALSE(cancelled.empty()) << "the second run opened no dialog";
    EXPECT_TRUE(dialogShows("Not Connected", from)) << "Cancel kept the MTC input";
    EXPECT_TRUE(dialogShows("None", from)) << "Cancel kept the time-code source";
    from = WindowFitTesting::recordSize(recordPath());
    ASSERT_TRUE(choose(cancelled, 1, "Loopback - In"));
    EXPECT_TRUE(dialogShows("Loopback - In", from)) << "the MTC input shows no choice";
    from = WindowFitTesting::recordSize(recordPath());
    ASSERT_TRUE(choose(cancelled, 0, "MTC Reader"));
    EXPECT_TRUE(dialogShows("MTC Reader", from)) << "the source shows no choice";
    ASSERT_TRUE(closeWith(cancelled, "OK"));
    ASSERT_TRUE(quit());

    // The next run's dialog shows both.
    from = WindowFitTesting::recordSize(recordPath());
    start();
    const std::string again = openDialog();
    ASSERT_FALSE(again.empty()) << "the third run opened no dialog";
    EXPECT_TRUE(dialogShows("Loopback - In", from)) << "the MTC input was not kept";
    EXPECT_TRUE(dialogShows("MTC Reader", from)) << "the time-code source was not kept";
    ASSERT_TRUE(keyTo(again, "Return"));
    ASSERT_TRUE(waitUntilGone(kDialog));
    ASSERT_TRUE(quit());
}

} // namespace SyncSetupProgramTest
