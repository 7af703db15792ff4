// What the MIDI viewer adds to the program, as a user finds it: the
// "Editing" page of Quivra > Preferences... holds its two yes/no entries,
// and File > Key Commands... lists the "Set Insert Length" commands, found
// by the dialog's search. Each as the reviewed picture.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace MidiViewerProgramTest
{

using namespace CrossfadeProjectTesting;

struct Spot
{
    int x, y;
};

class MidiViewerOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    MidiViewerOnX11() : ProgramOnDisplay("midiviewerprogram") {}

    // The window's area compared with the reference until it matches or
    // ten seconds have passed; empty on a match.
    std::string areaLooksAsReviewed(const std::string& window, const Area& area, const std::string& reference)
    {
        std::string problem;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            Platform::Image shot, cut;
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot) || shot.getHeight() <= area.bottom ||
                shot.getWidth() <= area.right ||
                !cut.allocate(area.right - area.left + 1, area.bottom - area.top + 1))
            {
                problem = reference + ": no picture";
                continue;
            }
            for (int32_t y = 0; y < cut.getHeight(); ++y)
                for (int32_t x = 0; x < cut.getWidth(); ++x)
                    cut.setPixel(x, y, shot.getPixel(area.left + x, area.top + y));
            problem = QuivraTesting::compareWithReference(cut, QUIVRA_APP_TEST_DATA, reference);
        } while (!problem.empty() && std::chrono::steady_clock::now() < end);
        return problem;
    }
    // A menu's title, then one of its items, in window coordinates.
    bool chooseMenuItem(const std::string& window, int titleX, int itemY)
    {
        if (!clickAt(window, Spot{titleX, 8})) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return clickAt(window, Spot{titleX + 30, itemY});
    }
    // Closes the dialog as its window's close box does.
    bool closeDialog(const std::string& title)
    {
        std::string out;
        if (QuivraTesting::runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &out) !=
                0 ||
            out.empty())
            return false;
        QuivraTesting::sendCloseRequest(display(), std::stoul(out.substr(0, out.find('\n'))));
        return waitUntilGone(title);
    }
    void quit(const std::string& window)
    {
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExit(), 0);
        EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
    }
};

// Quivra > Preferences..., the tree's "Editing" row: its page lists the
// lane editing and note range entries beside the editing entries of the
// other editors.
TEST_F(MidiViewerOnX11, TheEditingPreferencesHoldTheViewersTwoEntries)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(chooseMenuItem(window, 22, 47));
    const std::string preferences = findWindow("Preferences");
    ASSERT_FALSE(preferences.empty()) << "no preferences window";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(clickAt(preferences, Spot{70, 80}));
    EXPECT_EQ(areaLooksAsReviewed(preferences, Area{18, 302, 205, 537}, "preferences-editing-midi-viewer"), "");
    ASSERT_TRUE(keyTo(preferences, "Escape"));
    EXPECT_TRUE(waitUntilGone("Preferences"));
    quit(window);
}

// File > Key Commands..., "Toggle Triplet" typed into the search: the
// "Set Insert Length" category opens on its ten commands.
TEST_F(MidiViewerOnX11, KeyCommandsListTheInsertLengthCommands)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(chooseMenuItem(window, 68, 127));
    const std::string keys = findWindow("Key Commands");
    ASSERT_FALSE(keys.empty()) << "no key commands window";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The search field, then its button.
    ASSERT_TRUE(clickAt(keys, Spot{515, 230}));
    ASSERT_EQ(QuivraTesting::runWithDisplay(display(), "xdotool type --delay 40 'Toggle Triplet'"), 0);
    ASSERT_TRUE(clickAt(keys, Spot{645, 230}));
    // The command tree.
    EXPECT_EQ(areaLooksAsReviewed(keys, Area{8, 335, 6, 350}, "key-commands-set-insert-length"), "");
    EXPECT_TRUE(closeDialog("Key Commands"));
    quit(window);
}

} // namespace MidiViewerProgramTest
