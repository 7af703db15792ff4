// The remote setup mode in the running program, as a user meets it: key F
// lays the overlay over the project window and marks the remotable controls
// of the window's skin; the arrows pick the tempo box and the gadget viewer
// names it "Unassigned"; controller 20 moved on the loopback surface (the
// program listens to all MIDI inputs) assigns "Remote Item 1", which the
// viewer shows; Esc twice leaves the mode, and from then on the controller
// moves the tempo, also after the program was quit and started again
// (the assignment kept in "ContextController.xml"). A dozen controllers
// learned make the viewer's list of controls longer than it is tall: it
// shows them in the skin's bitmap fonts beside a lite scroll bar, whose
// track pages the list. The switch "Remote" in the bar of the page switches
// turns the mode on and off (with Control held it also opens the list of the
// items, Shift closes that), the menu beside it picks the port the remote
// listens to, and on the mixer page the strips' volume, mute and solo are
// marked. The viewer shows over the song position line under its place.

#include "frame/tests/gui/x11/programondisplay.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using QuivraTesting::runWithDisplay;

// A spot inside the viewer of the tempo box (window coordinates): while the
// pointer rests in it, the viewer does not close.
constexpr struct
{
    int x, y;
} kInsideTempoViewer{560, 88};
// The bar of the page switches, its top counted up from the window's bottom,
// and in it the switch "Remote" and the input port menu.
constexpr int kBarFromBottom = 320, kBarHeight = 24;
constexpr struct
{
    int x, fromBottom;
} kRemoteSwitch{655, 308}, kInputPortMenu{794, 308};
// What of the viewer's panel shows between its fields (about 6,000 pixels).
constexpr long kViewerPixels = 4000;
constexpr int kReviewedHeight = 120;
// The loopback's port "In" in the open input port menu, from its top left.
constexpr struct
{
    int x, y;
} kLoopbackEntry{40, 87};
// The tempo box's text.
constexpr int kTempoLeft = 348, kTempoTop = 30, kTempoWidth = 54, kTempoHeight = 18;

class RemoteSetupOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    RemoteSetupOnX11() : ProgramOnDisplay("remotesetup") {}

    struct Spot
    {
        int x, y;
    };
    std::string pipes() const { return temp.at("midi"); }
    template <class BarSpot>
    static Spot inBar(const Platform::Image& shot, BarSpot spot)
    {
        return Spot{spot.x, shot.getHeight() - spot.fromBottom};
    }
    static Platform::Image bar(const Platform::Image& shot)
    {
        return cropShot(shot, 0, shot.getHeight() - kBarFromBottom, shot.getWidth(), kBarHeight);
    }
    // A click with a modifier held ("ctrl", "shift").
    bool clickHolding(const std::string& window, Spot spot, const std::string& modifier)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + spot.x) + " " +
                                             std::to_string(top + spot.y) + " keydown " + modifier +
                                             " click 1 keyup " + modifier) == 0;
    }
    // The window settles as it was in `before`.
    bool backTo(const std::string& window, const Platform::Image& before)
    {
        Platform::Image shot;
        return settledShot(window, shot, [&](const Platform::Image& now) { return samePixels(now, before); });
    }
    bool pointerOff() { return runWithDisplay(display(), "xdotool mousemove 1279 1023") == 0; }
    bool pointerTo(const std::string& window, int x, int y)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + x) + " " +
                                             std::to_string(top + y)) == 0;
    }
    // The next settled picture that differs from `before`.
    bool changedShot(const std::string& window, const Platform::Image& before, Platform::Image& out)
    {
        return settledShot(window, out, [&](const Platform::Image& shot) {
            return QuivraTesting::countDifferences(before, shot) != 0;
        });
    }
    // The gadget viewer's panel: the box around its panel colour (empty
    // while no viewer is open).
    struct Box
    {
        int left = 0, top = 0, right = 0, bottom = 0;
        int width() const { return right - left; }
        int height() const { return bottom - top; }
    };
    // Whether the pixel (A, R, G, B bytes) has the panel colour, F2F2EA.
    static bool panelColour(const uint8_t* pixel)
    {
        return pixel[1] == 0xF2 && pixel[2] == 0xF2 && pixel[3] == 0xEA;
    }
    // Row by row: the predicates run on every shot of a settling wait, and
    // a pixel by pixel read of a whole window under the sanitizers took
    // longer than the shot.
    static Box viewerBox(const Platform::Image& shot)
    {
        Box box{shot.getWidth(), shot.getHeight(), 0, 0};
        for (int y = 0; y < shot.getHeight(); ++y)
        {
            const uint8_t* row = shot.getRow(y);
            for (int x = 0; x < shot.getWidth(); ++x)
                if (panelColour(row + 4 * x))
                    box = Box{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                              std::max(box.bottom, y + 1)};
        }
        return box.right > box.left ? box : Box{};
    }
    // Pixels of the gadget viewer's panel colour: the viewer is open.
    static long viewerPixels(const Platform::Image& shot)
    {
        long count = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
        {
            const uint8_t* row = shot.getRow(y);
            for (int x = 0; x < shot.getWidth(); ++x)
                if (panelColour(row + 4 * x)) ++count;
        }
        return count;
    }
    static Platform::Image tempoBox(const Platform::Image& shot)
    {
        return cropShot(shot, kTempoLeft, kTempoTop, kTempoWidth, kTempoHeight);
    }
    // Bytes from the surface into the program.
    bool surfaceSends(const std::vector<uint8_t>& bytes)
    {
        const int in = ::open((pipes() + "/in").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (in < 0) return false;
        const bool written = write(in, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        close(in);
        return written;
    }
    template <class Check>
    bool waitFor(Check check)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (check()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return check();
    }
    // Starts the program on the loopback surface and waits for its window, drawn and settled.
    std::string startOnSurface(Platform::Image& started)
    {
        addedVariables = {"QUIVRA_MIDI_LOOPBACK=" + pipes()};
        start();
        const std::string window = findWindow();
        if (window.empty() || !waitFor([&] { return fs::exists(pipes() + "/in"); })) return {};
        if (!pointerOff() || !settledShot(window, started)) return {};
        return window;
    }
    // Sends the controller until the tempo box shows something else.
    bool controllerMovesTheTempo(const std::string& window, uint8_t value)
    {
        Platform::Image before;
        if (!settledShot(window, before)) return false;
        if (!surfaceSends({0xB0, 20, value})) return false;
        Platform::Image after;
        return settledShot(window, after, [&](const Platform::Image& shot) {
            return QuivraTesting::countDifferences(tempoBox(before), tempoBox(shot)) > 0;
        });
    }
    // The window's top, where the viewer opens: the pages below show the
    // test's folders and the free room on the disk.
    std::string looksAsReviewed(const Platform::Image& shot, const std::string& reference)
    {
        return QuivraTesting::compareWithReference(cropShot(shot, 0, 0, shot.getWidth(), kReviewedHeight),
                                                   QUIVRA_APP_TEST_DATA, reference);
    }
    // The settings file of the context remote, wherever the settings folder is.
    std::string contextFile()
    {
        for (const auto& entry : fs::recursive_directory_iterator(temp.at("config")))
            if (entry.path().filename() == "ContextController.xml") return entry.path().string();
        return {};
    }
};

} // namespace

TEST_F(RemoteSetupOnX11, AControllerLearnedOverTheOverlayMovesTheTempoAlsoAfterARestart)
{
    Platform::Image started;
    std::string window = startOnSurface(started);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    // F: the frame and a gadget on every remotable control of the skin.
    ASSERT_TRUE(keyTo(window, "f"));
    Platform::Image overlay;
    ASSERT_TRUE(changedShot(window, started, overlay)) << "key F changed nothing";
    EXPECT_EQ(looksAsReviewed(overlay, "remote-overlay"), "");

    // Right picks the first gadget (Play), the next Right the tempo box; the
    // viewer opens half a second later and stays while the pointer is in it.
    ASSERT_TRUE(keyTo(window, "Right"));
    ASSERT_TRUE(keyTo(window, "Right"));
    ASSERT_TRUE(pointerTo(window, kInsideTempoViewer.x, kInsideTempoViewer.y));
    Platform::Image viewer;
    ASSERT_TRUE(settledShot(window, viewer, [](const Platform::Image& shot) { return viewerPixels(shot) > kViewerPixels; }))
        << "no viewer opened";
    // Return keeps it open without the pointer.
    ASSERT_TRUE(keyTo(window, "Return"));
    ASSERT_TRUE(pointerOff());
    ASSERT_TRUE(settledShot(window, viewer));
    ASSERT_GT(viewerPixels(viewer), kViewerPixels) << "the sticky viewer stays";
    EXPECT_EQ(looksAsReviewed(viewer, "remote-viewer-unassigned"), "");

    // Controller 20 on the surface: learned as "Remote Item 1".
    ASSERT_TRUE(surfaceSends({0xB0, 20, 64}));
    Platform::Image learned;
    ASSERT_TRUE(changedShot(window, viewer, learned)) << "learning changed nothing\n"
                                                      << QuivraTesting::readFile(errorPath());
    EXPECT_EQ(looksAsReviewed(learned, "remote-viewer-learned"), "");

    // Esc closes the viewer, the second Esc the overlay.
    ASSERT_TRUE(keyTo(window, "Escape"));
    Platform::Image closedViewer;
    ASSERT_TRUE(changedShot(window, learned, closedViewer));
    EXPECT_EQ(viewerPixels(closedViewer), 0);
    ASSERT_TRUE(keyTo(window, "Escape"));
    Platform::Image left;
    ASSERT_TRUE(changedShot(window, closedViewer, left)) << "the second Esc left the overlay on";

    // From now on the controller moves the tempo, both ways.
    EXPECT_TRUE(controllerMovesTheTempo(window, 0)) << "the learned controller moved nothing";
    EXPECT_TRUE(controllerMovesTheTempo(window, 127));

    // Quit, start again: the assignment is read back.
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    ASSERT_EQ(waitForExitClosingAlert(), 0);
    const std::string stored = contextFile();
    ASSERT_FALSE(stored.empty()) << "no ContextController.xml in the settings";
    EXPECT_NE(QuivraTesting::readFile(stored).find("Remote Item 1"), std::string::npos);
    window = startOnSurface(started);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    EXPECT_TRUE(controllerMovesTheTempo(window, 0)) << "the restarted program forgot the assignment";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// The song position line under the place where the tempo box's viewer
// opens: the viewer shows over it, the same as with the line elsewhere.
TEST_F(RemoteSetupOnX11, TheViewerShowsOverTheSongPositionLine)
{
    Platform::Image started;
    const std::string window = startOnSurface(started);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    const auto openViewer = [&](Platform::Image& out)
    {
        return keyTo(window, "f") && keyTo(window, "Right") && keyTo(window, "Right") &&
               pointerTo(window, kInsideTempoViewer.x, kInsideTempoViewer.y) &&
               settledShot(window, out, [](const Platform::Image& shot) { return viewerPixels(shot) > kViewerPixels; });
    };
    // Esc closes the viewer, the second Esc the overlay: the window as it was.
    const auto closeViewer = [&](const Platform::Image& as)
    {
        Platform::Image closed;
        return keyTo(window, "Escape") &&
               waitFor([&] { return settledShot(window, closed) && !viewerPixels(closed); }) &&
               keyTo(window, "Escape") && pointerOff() &&
               settledShot(window, closed, [&](const Platform::Image& shot) { return samePixels(shot, as); });
    };
    Platform::Image elsewhere;
    ASSERT_TRUE(openViewer(elsewhere)) << "no viewer opened";
    const Box box = viewerBox(elsewhere);
    ASSERT_GT(box.width(), 0);
    ASSERT_TRUE(closeViewer(started));

    // A click on the ruler below the viewer's middle moves the line there.
    constexpr struct
    {
        int x, y;
    } kRulerUnderViewer{560, 73};
    ASSERT_TRUE(clickAt(window, kRulerUnderViewer));
    ASSERT_TRUE(pointerOff());
    Platform::Image moved;
    ASSERT_TRUE(changedShot(window, started, moved)) << "the click on the ruler moved nothing";
    Platform::Image over;
    ASSERT_TRUE(openViewer(over)) << "no viewer opened the second time";
    const auto viewerOf = [&](const Platform::Image& shot)
    { return cropShot(shot, box.left, box.top, box.width(), box.height()); };
    EXPECT_EQ(QuivraTesting::countDifferences(viewerOf(elsewhere), viewerOf(over)), 0)
        << "the viewer shows differently over the line";
    ASSERT_TRUE(closeViewer(moved));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

TEST_F(RemoteSetupOnX11, ALongListOfControlsScrollsWithTheLiteBarAndShowsTheBitmapFonts)
{
    Platform::Image started;
    const std::string window = startOnSurface(started);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    // The switch lays the overlay. Each learned control ends the learning:
    // a click on the tempo box opens its viewer (which stays while the
    // pointer rests in it) and learns the next controller on the surface,
    // "Remote Item 1" to "Remote Item 12", each assigned to the tempo in
    // turn; Esc closes the viewer again.
    ASSERT_TRUE(clickAt(window, inBar(started, kRemoteSwitch)));
    Platform::Image shot;
    ASSERT_TRUE(changedShot(window, started, shot)) << "the switch changed nothing";
    const Spot tempo{kTempoLeft + kTempoWidth / 2, kTempoTop + kTempoHeight / 2};
    const auto viewerOpen = [](const Platform::Image& s) { return viewerPixels(s) > kViewerPixels; };
    for (uint8_t controller = 20; controller < 32; ++controller)
    {
        ASSERT_TRUE(clickAt(window, tempo));
        Platform::Image opened;
        ASSERT_TRUE(settledShot(window, opened, viewerOpen)) << "a click on the tempo box opened no viewer";
        ASSERT_TRUE(surfaceSends({0xB0, controller, 64}));
        ASSERT_TRUE(changedShot(window, opened, shot))
            << "controller " << int(controller) << " was not learned\n"
            << QuivraTesting::readFile(errorPath());
        ASSERT_TRUE(keyTo(window, "Escape"));
        ASSERT_TRUE(settledShot(window, shot, [](const Platform::Image& s) { return viewerPixels(s) == 0; }))
            << "Esc left the viewer open";
    }

    // Opened once more and kept open by a click into it.
    ASSERT_TRUE(clickAt(window, tempo));
    ASSERT_TRUE(settledShot(window, shot, viewerOpen));
    const Box closed = viewerBox(shot);
    ASSERT_TRUE(clickAt(window, Spot{closed.left + 40, closed.top + 8}));
    ASSERT_TRUE(pointerOff());

    // "List", then "Info": the list opens below, taller than its frame, the
    // last control selected and in view; a lite bar at its right edge.
    constexpr struct
    {
        int x, y;
    } kList{262, 33}, kInfo{204, 55};
    ASSERT_TRUE(clickAt(window, Spot{closed.left + kList.x, closed.top + kList.y}));
    ASSERT_TRUE(settledShot(window, shot, [&](const Platform::Image& s) {
        return viewerBox(s).height() > closed.height() + 100;
    })) << "List opened no list";
    ASSERT_TRUE(clickAt(window, Spot{closed.left + kInfo.x, closed.top + kInfo.y}));
    ASSERT_TRUE(pointerOff());
    Platform::Image listed;
    ASSERT_TRUE(changedShot(window, shot, listed)) << "Info changed nothing";
    const Box open = viewerBox(listed);
    EXPECT_EQ(QuivraTesting::compareWithReference(
                  cropShot(listed, open.left - 1, open.top - 1, open.width() + 2, open.height() + 2),
                  QUIVRA_APP_TEST_DATA, "remote-viewer-list-lite"),
              "");

    // The track above the thumb pages the list back towards its first rows.
    constexpr int kBarX = 288, kTrackTopY = 76;
    ASSERT_TRUE(clickAt(window, Spot{closed.left + kBarX, closed.top + kTrackTopY}));
    ASSERT_TRUE(pointerOff());
    Platform::Image paged;
    EXPECT_TRUE(changedShot(window, listed, paged)) << "a click on the lite bar's track scrolled nothing";

    // Esc closes the list, the viewer, then the overlay.
    ASSERT_TRUE(keyTo(window, "Escape"));
    ASSERT_TRUE(settledShot(
        window, shot, [&](const Platform::Image& s) { return viewerBox(s).height() == closed.height(); }))
        << "Esc left the list open";
    ASSERT_TRUE(keyTo(window, "Escape"));
    ASSERT_TRUE(settledShot(window, shot, [](const Platform::Image& s) { return viewerPixels(s) == 0; }));
    ASSERT_TRUE(keyTo(window, "Escape"));
    Platform::Image left;
    ASSERT_TRUE(changedShot(window, shot, left)) << "the last Esc left the overlay on";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

TEST_F(RemoteSetupOnX11, TheRemoteSwitchTurnsTheModeOnAndOffAndWithControlListsTheItems)
{
    Platform::Image started;
    const std::string window = startOnSurface(started);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    EXPECT_EQ(QuivraTesting::compareWithReference(bar(started), QUIVRA_APP_TEST_DATA, "remote-switch-bar"), "");
    const Spot remoteSwitch = inBar(started, kRemoteSwitch);

    // A click on the switch lays the same overlay as key F; the switch shows on.
    ASSERT_TRUE(clickAt(window, remoteSwitch));
    ASSERT_TRUE(pointerOff());
    Platform::Image on;
    ASSERT_TRUE(changedShot(window, started, on)) << "the switch changed nothing";
    EXPECT_EQ(looksAsReviewed(on, "remote-overlay"), "");
    EXPECT_EQ(QuivraTesting::compareWithReference(bar(on), QUIVRA_APP_TEST_DATA, "remote-switch-bar-on"), "");

    // The overlay's copy of the switch takes the next click: the mode ends.
    ASSERT_TRUE(clickAt(window, remoteSwitch));
    ASSERT_TRUE(pointerOff());
    EXPECT_TRUE(backTo(window, started)) << "the second click left the overlay on";

    // With Control held the switch also opens the list of the items.
    ASSERT_TRUE(clickHolding(window, remoteSwitch, "ctrl"));
    const std::string list = findWindow("Debug Remote Items");
    ASSERT_FALSE(list.empty()) << "Control on the switch opened no item list";
    Platform::Image items;
    ASSERT_TRUE(settledShot(list, items));
    EXPECT_EQ(QuivraTesting::compareWithReference(items, QUIVRA_APP_TEST_DATA, "remote-debug-items"), "");

    // With Shift held the switch's copy ends the mode and closes the list.
    ASSERT_TRUE(clickHolding(window, remoteSwitch, "shift"));
    ASSERT_TRUE(pointerOff());
    EXPECT_TRUE(waitUntilGone("Debug Remote Items")) << "Shift on the switch left the list open";
    EXPECT_TRUE(backTo(window, started)) << "Shift on the switch left the overlay on";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

TEST_F(RemoteSetupOnX11, TheInputPortMenuListsTheLoopbackAndItsPickIsKeptAfterARestart)
{
    Platform::Image started;
    std::string window = startOnSurface(started);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    // The menu offers all inputs merged (where a new remote listens) and the loopback's port.
    ASSERT_TRUE(clickAt(window, inBar(started, kInputPortMenu)));
    const std::string menu = findNamelessWindow();
    ASSERT_FALSE(menu.empty()) << "a click on the input port menu opened nothing";
    Platform::Image ports;
    ASSERT_TRUE(settledShot(menu, ports));
    EXPECT_EQ(QuivraTesting::compareWithReference(ports, QUIVRA_APP_TEST_DATA, "remote-input-ports"), "");
    ASSERT_TRUE(clickAt(menu, kLoopbackEntry));
    ASSERT_TRUE(waitFor([&] { return namelessWindow().empty(); })) << "the menu stayed open";
    ASSERT_TRUE(pointerOff());
    Platform::Image picked;
    ASSERT_TRUE(changedShot(window, started, picked)) << "the pick changed nothing";
    EXPECT_EQ(QuivraTesting::compareWithReference(bar(picked), QUIVRA_APP_TEST_DATA, "remote-input-loopback"), "");

    // After a restart the remote listens to the port picked.
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    ASSERT_EQ(waitForExitClosingAlert(), 0);
    window = startOnSurface(started);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    EXPECT_EQ(QuivraTesting::compareWithReference(bar(started), QUIVRA_APP_TEST_DATA, "remote-input-loopback"), "")
        << "the restarted program forgot the port";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

TEST_F(RemoteSetupOnX11, OnTheMixerPageTheStripsVolumeMuteAndSoloAreMarked)
{
    Platform::Image started;
    const std::string window = startOnSurface(started);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    for (int track = 0; track < 2; ++track)
    {
        ASSERT_TRUE(keyTo(window, "ctrl+plus"));
        const std::string dialog = findWindow("Add Track");
        ASSERT_FALSE(dialog.empty());
        ASSERT_TRUE(addTrackPresetsShown(dialog)) << "the dialog's presets";
        ASSERT_TRUE(keyTo(dialog, "Return"));
        ASSERT_TRUE(waitUntilGone("Add Track"));
    }
    ASSERT_TRUE(keyTo(window, "1")) << "the mixer page";
    Platform::Image page;
    ASSERT_TRUE(settledShot(window, page));
    ASSERT_TRUE(keyTo(window, "f"));
    Platform::Image marked;
    ASSERT_TRUE(changedShot(window, page, marked)) << "key F changed nothing";
    EXPECT_EQ(QuivraTesting::compareWithReference(marked, QUIVRA_APP_TEST_DATA, "remote-overlay-mixer"), "");
    // Esc leaves the mode: the bars and the strips are as before. (The
    // event area between them redraws the grid where the last track ends
    // a little differently.)
    ASSERT_TRUE(keyTo(window, "Escape"));
    const auto barsAndPages = [](const Platform::Image& shot) {
        return std::pair{cropShot(shot, 0, 0, shot.getWidth(), kReviewedHeight),
                         cropShot(shot, 0, shot.getHeight() - kBarFromBottom, shot.getWidth(), kBarFromBottom)};
    };
    Platform::Image left;
    EXPECT_TRUE(settledShot(window, left, [&](const Platform::Image& shot) {
        const auto [top, bottom] = barsAndPages(shot);
        const auto [pageTop, pageBottom] = barsAndPages(page);
        return samePixels(top, pageTop) && samePixels(bottom, pageBottom);
    })) << "Esc left the overlay on";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}
