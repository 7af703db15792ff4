// A MIDI track's channel settings window in the running program, under
// openbox on a server of the suite's own, reached as a user reaches it: a
// MIDI track added from the header column's menu, then Edit > Tracks > Edit
// Channel Settings opens the window of the track's channel; choosing it again
// closes the window, and after the window's own close box the command opens
// it once more (the window's closing switched the channel's "editSetting"
// off, so the command's step does not close what is gone).

#include "tessel/tests/app/projectwindow/windowfit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace MidiChannelEditorProgramTest
{

using QuivraTesting::runWithDisplay;
using WindowFitTesting::RecordLine;

struct Spot
{
    int x, y;
};
// A spot of the header column below the tracks, in window coordinates.
constexpr Spot kHeaderColumn{80, 280};
constexpr const char* kProject = "Untitled";
// The settings window carries the channel's name, which follows the track's.
constexpr const char* kSettingsTitle = "MIDI 01";

class MidiChannelEditorUnderOpenbox : public WindowFitTesting::UnderOpenbox<QuivraTesting::ProgramOnDisplay>
{
protected:
    MidiChannelEditorUnderOpenbox() : UnderOpenbox("midichanneleditorprogram") {}

    // Edit > Tracks > the entry, by clicks: the Edit menu's "Tracks" opens
    // its submenu, whose entry is clicked once the submenu drew it.
    ::testing::AssertionResult chooseTracksEntry(const std::string& window, const std::string& entry)
    {
        if (::testing::AssertionResult chosen = chooseMenuEntry(window, kProject, "Edit", "Tracks"); !chosen)
            return chosen;
        RecordLine item;
        if (!waitForLine("item", "Tracks", entry, item))
            return ::testing::AssertionFailure() << "the submenu \"Tracks\" drew no \"" << entry << "\"";
        std::string popup;
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (popup.empty() && std::chrono::steady_clock::now() < end)
        {
            std::string found;
            if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^Tracks$'", &found) == 0 &&
                !found.empty())
                popup = found.substr(0, found.find('\n'));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (popup.empty()) return ::testing::AssertionFailure() << "the submenu \"Tracks\" did not open";
        // Its last line: a state that changed since an earlier opening.
        WindowFitTesting::lastLine(recordPath(), "item", "Tracks", entry, item);
        if (item.what != "enabled")
            return ::testing::AssertionFailure() << "\"" << entry << "\" is " << item.what;
        if (!WindowFitTesting::clickInWindow(display(), popup, item.box.centreX(), item.box.centreY()))
            return ::testing::AssertionFailure() << "the click on the entry was not sent";
        return ::testing::AssertionSuccess();
    }
    // Whether the record holds a text the window drew, waiting as long as a
    // window may take to show.
    bool waitForText(const std::string& window, const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::ifstream in(recordPath());
            for (std::string line; std::getline(in, line);)
                if (line.rfind("text\t" + window + "\t", 0) == 0 && line.size() > text.size() &&
                    line.compare(line.size() - text.size() - 1, std::string::npos, "\t" + text) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Waits until no menu of the program shows, as long as a window may take.
    bool menusGone()
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (!namelessWindow().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return namelessWindow().empty();
    }
};

TEST_F(MidiChannelEditorUnderOpenbox, EditChannelSettingsOpensAndClosesTheSelectedMidiTracksChannelWindow)
{
    start();
    const std::string window = findWindow(kProject);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));

    // "Add MIDI Track", the header column menu's third entry; the new track
    // is the selected one.
    int x = 0, y = 0;
    ASSERT_TRUE(origin(window, x, y));
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(x + kHeaderColumn.x) +
                                            " " + std::to_string(y + kHeaderColumn.y) + " click 3"),
              0);
    ASSERT_FALSE(findNamelessWindow().empty()) << "the header column's menu did not open";
    ASSERT_EQ(runWithDisplay(display(), "xdotool key --delay 100 Down Down Down Return"), 0);
    ASSERT_TRUE(waitForText(kProject, kSettingsTitle)) << "no MIDI track in the track list";
    ASSERT_TRUE(menusGone());

    ASSERT_TRUE(chooseTracksEntry(window, "Edit Channel Settings"));
    const std::string settings = findWindow(kSettingsTitle);
    ASSERT_FALSE(settings.empty()) << "Edit Channel Settings opened no window of the MIDI channel";
    RecordLine drawn;
    EXPECT_TRUE(waitForLine("window", kSettingsTitle, "", drawn)) << "the settings window never drew";
    EXPECT_TRUE(menusGone());

    // Chosen again with the window open, the command closes it.
    ASSERT_TRUE(chooseTracksEntry(window, "Edit Channel Settings"));
    EXPECT_TRUE(waitUntilGone(kSettingsTitle)) << "the second Edit Channel Settings left the window open";
    EXPECT_TRUE(menusGone());

    // Opened, closed by its close box, and opened again by the command.
    ASSERT_TRUE(chooseTracksEntry(window, "Edit Channel Settings"));
    const std::string reopened = findWindow(kSettingsTitle);
    ASSERT_FALSE(reopened.empty()) << "the third Edit Channel Settings opened no window";
    QuivraTesting::sendCloseRequest(display(), std::stoul(reopened));
    ASSERT_TRUE(waitUntilGone(kSettingsTitle)) << "the close box left the window open";
    ASSERT_TRUE(chooseTracksEntry(window, "Edit Channel Settings"));
    EXPECT_FALSE(findWindow(kSettingsTitle).empty())
        << "after the close box Edit Channel Settings opened no window";
}

} // namespace MidiChannelEditorProgramTest
