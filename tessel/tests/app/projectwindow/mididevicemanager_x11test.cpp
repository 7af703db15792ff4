// "Devices" > "MIDI Device Manager..." in the running program: the menu's
// last item opens the manager's window, its list of definitions under the
// "Device" header (empty: a new user has no definitions file). The menu and
// the window are compared with their reviewed pictures.

#include "frame/tests/gui/x11/programondisplay.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace MidiDeviceManagerX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// The Devices menu's title in the project window's bar, its last item
// "MIDI Device Manager..." (below "Add Remote...").
constexpr Spot kDevicesTitle{411, 8};
constexpr Spot kManagerItem{391, 154};

class MidiDeviceManagerOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    MidiDeviceManagerOnX11() : ProgramOnDisplay("mididevicemanager") {}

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
        return QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
    }
    bool pointerOff() { return runWithDisplay(display(), "xdotool mousemove 1279 1023") == 0; }
};

TEST_F(MidiDeviceManagerOnX11, TheDevicesMenuOpensTheManagersWindow)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));

    ASSERT_TRUE(clickAt(window, kDevicesTitle));
    const std::string menu = findPopup("Devices");
    ASSERT_FALSE(menu.empty()) << "the Devices menu opened";
    ASSERT_TRUE(pointerOff());
    EXPECT_EQ(looksAsReviewed(menu, "devices-menu-midi-device-manager"), "");
    ASSERT_TRUE(clickAt(window, kManagerItem));
    const std::string manager = findWindow("MIDI Device Manager");
    ASSERT_FALSE(manager.empty()) << "no manager window\n" << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(pointerOff());
    EXPECT_EQ(looksAsReviewed(manager, "midi-device-manager"), "");

}

} // namespace MidiDeviceManagerX11Test
