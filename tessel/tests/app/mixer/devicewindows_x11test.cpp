// The Devices menu of the running program, under openbox: the menu's "Show
// Panels" shows the Devices panel at the work area's right edge, read back
// from the server, and a real click on its "Qeb Performance" button opens
// the performance meter; "Device Setup..." shows the running device's page
// and "Routing" the mixer's routing window, compared with their reviewed
// pictures.

#include "frame/tests/gui/x11/programondisplay.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace DeviceWindowsX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// The Devices menu's title in the project window's bar, and its first item
// ("Show Panels") below it, in window coordinates.
constexpr Spot kDevicesTitle{411, 8};
constexpr Spot kShowPanelsItem{391, 26};
constexpr Spot kRoutingItem{391, 118};
constexpr Spot kDeviceSetupItem{391, 135};
// On the mixer page, y counted up from the window's bottom: the control
// strip's "FX" switch, which shows the new project's two effect returns, and
// the "e" of the second of them (the strips are 64 px wide, right of the
// control strip). And the title of that channel's settings window.
constexpr Spot kEffectsSwitch{67, 148};
constexpr Spot kEffectStripEdit{88 + 64 + 17, 157};
constexpr const char* kEffectStripSettingsTitle = "QEB FX Channel Settings - FX 1";

// The numbers xwininfo gives for a window: its absolute top left and size.
struct WindowInfo
{
    int x = -1, y = -1, width = -1, height = -1;
};

class DeviceWindowsOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    DeviceWindowsOnX11() : ProgramOnDisplay("devicewindows") {}

    // The visible window of that name and window type (a part of the type's
    // atom name, "UTILITY"), waiting for it; empty when none came.
    std::string findWindowOfType(const std::string& title, const std::string& type)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::string ids;
            if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &ids) == 0)
            {
                std::istringstream lines(ids);
                std::string id;
                while (std::getline(lines, id))
                {
                    std::string kind;
                    if (runWithDisplay(display(), "xprop -id " + id + " _NET_WM_WINDOW_TYPE", &kind) == 0 &&
                        kind.find(type) != std::string::npos)
                        return id;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    WindowInfo info(const std::string& window)
    {
        WindowInfo out;
        std::string text;
        if (runWithDisplay(display(), "xwininfo -id " + window, &text) != 0) return out;
        std::istringstream lines(text);
        std::string line;
        auto number = [](const std::string& from) { return std::stoi(from.substr(from.find(':') + 1)); };
        while (std::getline(lines, line))
        {
            if (line.find("Absolute upper-left X:") != std::string::npos) out.x = number(line);
            if (line.find("Absolute upper-left Y:") != std::string::npos) out.y = number(line);
            if (line.find("Width:") != std::string::npos) out.width = number(line);
            if (line.find("Height:") != std::string::npos) out.height = number(line);
        }
        return out;
    }
    // Clicks a spot of the window (window coordinates) at the place the
    // server gives for it: under openbox xdotool's window geometry counts
    // the title bar twice.
    bool clickIn(const std::string& window, Spot spot)
    {
        const WindowInfo at = info(window);
        if (at.x < 0 || at.y < 0) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(at.x + spot.x) + " " +
                                             std::to_string(at.y + spot.y) + " click 1") == 0;
    }
    // The window manager's work area of the first desktop: x, y, width, height.
    std::vector<int> workArea()
    {
        std::string text;
        if (runWithDisplay(display(), "xprop -root _NET_WORKAREA", &text) != 0) return {};
        std::vector<int> values;
        const size_t equals = text.find('=');
        if (equals == std::string::npos) return {};
        std::istringstream numbers(text.substr(equals + 1));
        std::string each;
        while (values.size() < 4 && std::getline(numbers, each, ','))
            values.push_back(std::stoi(each));
        return values;
    }
    // The window's picture once two shots agree, up to a minute; a window not
    // yet shown (just found, still being mapped) is waited for.
    bool settled(const std::string& window, Platform::Image& out) { return settledShot(window, out); }

    // The window against its reviewed picture once it has settled, shot again
    // for up to 10 s while it differs (a default button pulses, a busy
    // machine draws late); empty on a match, else the last difference.
    std::string looksAsReviewed(const std::string& window, const std::string& reference)
    {
        Platform::Image shot;
        if (!settled(window, shot)) return reference + ": the window never settled";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            const std::string problem =
                QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
            if (problem.empty() || std::chrono::steady_clock::now() > end) return problem;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot) &&
                !settled(window, shot))
                return reference + ": no picture";
        }
    }
};

TEST_F(DeviceWindowsOnX11, ShowPanelsPlacesThePanelAtTheWorkAreasRightEdgeAndItsButtonOpensTheMeter)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    // Clicked once the window has drawn its start: before, the click may
    // come while the project still opens.
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));
    ASSERT_TRUE(clickIn(window, kDevicesTitle));
    const std::string menu = findWindowOfType("Devices", "POPUP_MENU");
    ASSERT_FALSE(menu.empty()) << "the Devices menu opened";
    EXPECT_EQ(looksAsReviewed(menu, "devices-menu"), "");
    ASSERT_TRUE(clickIn(window, kShowPanelsItem));
    const std::string panel = findWindowOfType("Devices", "UTILITY");
    ASSERT_FALSE(panel.empty()) << "Show Panels showed no Devices panel";

    // Right edge on the work area's right edge, top 100 below its top.
    const std::vector<int> area = workArea();
    ASSERT_EQ(area.size(), 4u) << "openbox sets the work area";
    WindowInfo placed;
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    do
    {
        placed = info(panel);
        if (placed.x + placed.width == area[0] + area[2] && placed.y == area[1] + 100) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    EXPECT_EQ(placed.x + placed.width, area[0] + area[2]);
    EXPECT_EQ(placed.y, area[1] + 100);

    EXPECT_EQ(looksAsReviewed(panel, "devices-panel"), "");

    // The buttons stand from the top: Qeb Channel Load, Qeb Instruments, then
    // Qeb Performance.
    ASSERT_TRUE(clickIn(panel, Spot{placed.width / 2, placed.height * 5 / 6}));
    const std::string meter = findWindow("Qeb Performance");
    ASSERT_FALSE(meter.empty()) << "the button opened no performance window";
    // The skin's meter template sizes it (its bars move with the engine's
    // load, so its picture is not held against a reference).
    const WindowInfo shown = info(meter);
    EXPECT_EQ(shown.width, 220);
    EXPECT_EQ(shown.height, 48);
    EXPECT_FALSE(findWindowOfType("Devices", "UTILITY").empty()) << "the panel stays";

    // "Device Setup..." shows the running null device's page; Return presses OK.
    ASSERT_TRUE(clickIn(window, kDevicesTitle));
    ASSERT_FALSE(findWindowOfType("Devices", "POPUP_MENU").empty()) << "the Devices menu opened again";
    ASSERT_TRUE(clickIn(window, kDeviceSetupItem));
    const std::string setup = findWindow("Device Setup");
    ASSERT_FALSE(setup.empty()) << "Device Setup... opened no dialog";
    EXPECT_EQ(looksAsReviewed(setup, "device-setup"), "");
    ASSERT_TRUE(keyTo(setup, "Return"));
    EXPECT_TRUE(waitUntilGone("Device Setup"));

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// "Routing" opens the routing window on the running graph at its starting
// zoom; its zoom box's arrow redraws it at a larger scale.
TEST_F(DeviceWindowsOnX11, RoutingShowsTheRunningGraphAndItsZoomBoxScalesIt)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));
    ASSERT_TRUE(clickIn(window, kDevicesTitle));
    ASSERT_FALSE(findWindowOfType("Devices", "POPUP_MENU").empty()) << "the Devices menu opened";
    ASSERT_TRUE(clickIn(window, kRoutingItem));
    const std::string routing = findWindow("Qeb Routing");
    ASSERT_FALSE(routing.empty()) << "Routing opened no window";
    EXPECT_EQ(looksAsReviewed(routing, "routing-window"), "");

    // Three clicks on the zoom box's upper arrow: 15 draws the graph larger.
    // (The pointer stays there: a second synced move to it would wait for
    // a motion that never comes.)
    ASSERT_TRUE(clickIn(routing, Spot{36, 6}));
    ASSERT_EQ(runWithDisplay(display(), "xdotool click 1"), 0);
    ASSERT_EQ(runWithDisplay(display(), "xdotool click 1"), 0);
    EXPECT_EQ(looksAsReviewed(routing, "routing-window-zoomed"), "");

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// A strip's "e" on the mixer page opens its channel's settings window (the
// skin's page for the channel's class), and a right click in it offers the
// mixer's settings files after the window's own items.
TEST_F(DeviceWindowsOnX11, AStripsEditSwitchOpensItsChannelSettingsAndARightClickOffersTheMixerFiles)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));
    ASSERT_TRUE(keyTo(window, "1")) << "the mixer page";
    Platform::Image page;
    ASSERT_TRUE(settled(window, page));
    const WindowInfo main = info(window);
    ASSERT_GT(main.height, 0);
    ASSERT_TRUE(clickIn(window, Spot{kEffectsSwitch.x, main.height - kEffectsSwitch.y}));
    ASSERT_TRUE(settled(window, page));
    ASSERT_TRUE(clickIn(window, Spot{kEffectStripEdit.x, main.height - kEffectStripEdit.y}));
    const std::string settings = findWindow(kEffectStripSettingsTitle);
    ASSERT_FALSE(settings.empty()) << "the strip's e opened no settings window";
    EXPECT_EQ(looksAsReviewed(settings, "channel-settings"), "");

    const WindowInfo shown = info(settings);
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(shown.x + 160) + " " +
                                            std::to_string(shown.y + 200) + " click 3"),
              0);
    const std::string menu = findNamelessWindow();
    ASSERT_FALSE(menu.empty()) << "a right click opened no context menu";
    EXPECT_EQ(looksAsReviewed(menu, "channel-settings-menu"), "");
    // Escape takes the menu down (a menu still open would pass for the
    // quit's alert below).
    ASSERT_TRUE(escapeUntilGone([&] { return !namelessWindow().empty(); })) << "Escape left the context menu open";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace DeviceWindowsX11Test
