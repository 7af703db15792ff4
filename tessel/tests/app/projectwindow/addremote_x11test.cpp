// "Devices" > "Add Remote..." in the running program: the list offers the
// remote devices with "Generic Remote" first; Return adds it, its status
// window ("Generic Remote", the bank menu at "QEB 1-16") and its setup
// window ("Generic Remote Setup": the "Standard MIDI" table above the banks)
// open, both at (50, 50), compared with their reviewed pictures; the Devices menu then lists
// the remote's status window under its name.

#include "frame/tests/gui/x11/programondisplay.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace AddRemoteX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// The Devices menu's title in the project window's bar, and its items in
// window coordinates: "Add Remote..." last, below "Device Setup...".
constexpr Spot kDevicesTitle{411, 8};
constexpr Spot kAddRemoteItem{391, 152};

class AddRemoteOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    AddRemoteOnX11() : ProgramOnDisplay("addremote") {}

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
    std::string looksAsReviewed(const std::string& window, const std::string& reference)
    {
        Platform::Image shot;
        if (!settledShot(window, shot)) return reference + ": the window never settled";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            const std::string problem = QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
            if (problem.empty() || std::chrono::steady_clock::now() > end) return problem;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot) && !settledShot(window, shot))
                return reference + ": no picture";
        }
    }
    bool pointerOff() { return runWithDisplay(display(), "xdotool mousemove 1279 1023") == 0; }
};

TEST_F(AddRemoteOnX11, AddRemoteAddsAGenericRemoteAndOpensItsStatusAndSetupWindows)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));

    ASSERT_TRUE(clickAt(window, kDevicesTitle));
    const std::string menu = findPopup("Devices");
    ASSERT_FALSE(menu.empty()) << "the Devices menu opened";
    Platform::Image shown;
    ASSERT_TRUE(settledShot(menu, shown));
    ASSERT_TRUE(clickAt(window, kAddRemoteItem));
    const std::string list = findWindow("Add Remote");
    ASSERT_FALSE(list.empty()) << "Add Remote... showed no list";
    ASSERT_TRUE(pointerOff());
    EXPECT_EQ(looksAsReviewed(list, "add-remote-list"), "");
    // The first remote device is offered: Return takes it.
    ASSERT_TRUE(keyTo(list, "Return"));

    const std::string setup = findWindow("Generic Remote Setup");
    ASSERT_FALSE(setup.empty()) << "no setup window\n" << QuivraTesting::readFile(errorPath());
    const std::string status = findWindow("Generic Remote");
    ASSERT_FALSE(status.empty()) << "no status window";
    ASSERT_TRUE(pointerOff());
    EXPECT_EQ(looksAsReviewed(setup, "generic-remote-setup"), "");
    // The setup window, shown last, has the focus: the status window is
    // activated, as a user's click on it does, to be seen as the active
    // window it was reviewed as.
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowactivate --sync " + status), 0);
    EXPECT_EQ(looksAsReviewed(status, "generic-remote-status"), "");

    // The Devices menu lists the remote's status window under its name.
    ASSERT_TRUE(clickAt(window, kDevicesTitle));
    const std::string again = findPopup("Devices");
    ASSERT_FALSE(again.empty());
    ASSERT_TRUE(pointerOff());
    EXPECT_EQ(looksAsReviewed(again, "devices-menu-with-remote"), "");
    ASSERT_TRUE(keyTo(again, "Escape"));
}

} // namespace AddRemoteX11Test
