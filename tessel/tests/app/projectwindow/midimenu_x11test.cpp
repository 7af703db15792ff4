// The MIDI menu of the running program's bar, opened by a real click on its
// title: it pops up below the title with "Quantize Setup" and the MIDI
// functions, as its reviewed picture shows, and Escape takes it down.
// "Quantize Setup" opens the quantize panel.

#include "frame/tests/gui/x11/programondisplay.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace MidiMenuX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// The MIDI menu's title in the project window's bar, between Audio and
// Transport.
constexpr Spot kMidiTitle{243, 8};
// "Quantize Setup", the menu's first row, in the project window.
constexpr Spot kQuantizeSetupRow{280, 26};

class MidiMenuOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    MidiMenuOnX11() : ProgramOnDisplay("midimenu") {}

    // The visible pop-up menu of that title, waiting for it; empty when none
    // came.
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
    std::string popupNow(const std::string& title)
    {
        std::string ids;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &ids) != 0)
            return {};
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
    // The window's picture once two shots a quarter second apart agree, up
    // to a minute.
    bool settled(const std::string& window, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        Platform::Image previous;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), previous)) return false;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return false;
            if (QuivraTesting::countDifferences(shot, previous) == 0)
            {
                out = std::move(shot);
                return true;
            }
            previous = std::move(shot);
        }
        return false;
    }
};

TEST_F(MidiMenuOnX11, ItsTitleOpensQuantizeSetupAndTheMidiFunctionsAndEscapeClosesIt)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    // Clicked once the window has drawn its start: before, the click may
    // come while the project still opens.
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));
    ASSERT_TRUE(clickAt(window, kMidiTitle));
    const std::string menu = findPopup("MIDI");
    ASSERT_FALSE(menu.empty()) << "the MIDI menu opened";
    Platform::Image shot;
    ASSERT_TRUE(settled(menu, shot));
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "midi-menu"), "");

    ASSERT_TRUE(runWithDisplay(display(), "xdotool key --clearmodifiers Escape") == 0);
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (!popupNow("MIDI").empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(popupNow("MIDI").empty()) << "Escape left the MIDI menu open";
}

TEST_F(MidiMenuOnX11, QuantizeSetupOpensTheQuantizePanel)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));
    ASSERT_TRUE(clickAt(window, kMidiTitle));
    const std::string menu = findPopup("MIDI");
    ASSERT_FALSE(menu.empty()) << "the MIDI menu opened";
    Platform::Image shown;
    ASSERT_TRUE(settled(menu, shown));
    ASSERT_TRUE(clickAt(window, kQuantizeSetupRow));
    const std::string panel = findWindow("Quantize Setup");
    ASSERT_FALSE(panel.empty()) << QuivraTesting::readFile(errorPath());
    std::string geometry;
    ASSERT_EQ(runWithDisplay(display(), "xdotool getwindowgeometry " + panel, &geometry), 0);
    EXPECT_NE(geometry.find("350x335"), std::string::npos) << geometry;
    std::string kind;
    ASSERT_EQ(runWithDisplay(display(), "xprop -id " + panel + " _NET_WM_WINDOW_TYPE", &kind), 0);
    EXPECT_NE(kind.find("UTILITY"), std::string::npos) << kind;
}

} // namespace MidiMenuX11Test
