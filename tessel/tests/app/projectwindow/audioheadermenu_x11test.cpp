// The program on a project the test writes: one audio track "Tone" whose two
// events overlap on a clip that sox makes. A right click on the track's header
// shows its context menu, whose "Auto Fades Settings..." opens the auto-fade
// dialog of the track; a double click on the crossfade opens the crossfade
// editor.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "platform/imageio/image.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace AudioHeaderMenuTest
{

using namespace CrossfadeProjectTesting;

constexpr const char* kProjectName = "Header Menu";
// A spot in the track header column, which runs from the window's left edge
// to the event area.
constexpr int kHeaderColumn = 100;

class AudioHeaderMenuOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    AudioHeaderMenuOnX11() : CrossfadeProjectOnDisplay("audioheadermenu", kProjectName) {}
};

// Its entries end with "Auto Fades Settings..." and the two track preset
// commands.
TEST_F(AudioHeaderMenuOnX11, TheHeadersContextMenuOpensTheAutoFadeDialogOfItsTrack)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
    ASSERT_LT(kHeaderColumn, events.left) << "the header column is narrower than thought";
    ASSERT_TRUE(clickWith(window, kHeaderColumn, (events.top + events.bottom) / 2, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Up from no entry: "Apply Track Preset...", "Create Track Preset...", then
    // "Auto Fades Settings..." (separators are passed over).
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Up"));
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Return"));
    const std::string dialog = findWindow("Auto Fades - Track: Tone");
    ASSERT_FALSE(dialog.empty()) << "the header's menu opened no auto-fade dialog of the track";

    // Cancelled, it goes and the program goes on.
    ASSERT_TRUE(keyTo(dialog, "Escape"));
    EXPECT_TRUE(waitUntilGone("Auto Fades - Track: Tone"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

TEST_F(AudioHeaderMenuOnX11, ADoubleClickOnTheCrossfadeOpensTheCrossfadeEditor)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
    ASSERT_GT(events.right - events.left, 3 * 30) << "three seconds drawn in fewer pixels than thought";
    EXPECT_FALSE(windowShown("Crossfade: .*"));

    struct
    {
        int x, y;
    } overlap{(events.left + events.right) / 2, (events.top + events.bottom) / 2};
    ASSERT_TRUE(clickAt(window, overlap, 2));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The title names both events ("Crossfade: left -> right").
    const std::string editor = findWindow("Crossfade: .* -> .*");
    EXPECT_FALSE(editor.empty()) << "no crossfade editor of the pair opened";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The overlap's left edge is the later event's start: dragged right, the
// crossfade shrinks. Escape during the drag puts everything back; a drag to
// its end is one undo step, which Ctrl+Z takes back whole.
TEST_F(AudioHeaderMenuOnX11, DraggingTheCrossfadesEdgeIsOneUndoStepAndEscapeCancelsIt)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
    int left = 0, top = 0;
    ASSERT_TRUE(origin(window, left, top));
    // One second of three from the left: 2 s, inside the edge zone's 4 pixels.
    const int edgeX = left + events.left + (events.right - events.left) / 3 + 1;
    const int y = top + (events.top + events.bottom) / 2;
    const std::string& d = display();

    auto dragBy = [&](int dx, bool escape)
    {
        bool sent = QuivraTesting::fakeMotion(d, edgeX, y) && QuivraTesting::fakeButton(d, 1, true);
        for (int step = 1; sent && step <= 4; ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            sent = QuivraTesting::fakeMotion(d, edgeX + dx * step / 4, y);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (sent && escape) sent = QuivraTesting::fakeKey(d, "Escape");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return QuivraTesting::fakeButton(d, 1, false) && sent;
    };
    // The row's picture with the pointer back where the drags start: what
    // lies under it is drawn lit.
    auto shot = [&]()
    {
        QuivraTesting::fakeMotion(d, edgeX, y);
        return rowShot(window, events);
    };

    // A press without a move selects the event and changes nothing else.
    ASSERT_TRUE(dragBy(0, false));
    const Platform::Image before = shot();
    ASSERT_GT(before.getWidth(), 0);

    ASSERT_TRUE(dragBy(20, true));
    EXPECT_TRUE(sameImage(shot(), before)) << "Escape left the crossfade changed";

    ASSERT_TRUE(dragBy(20, false));
    EXPECT_FALSE(sameImage(shot(), before)) << "the drag changed nothing";
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_TRUE(sameImage(shot(), before)) << "one undo did not take the drag back";
    ASSERT_TRUE(keyTo(window, "shift+ctrl+z"));
    EXPECT_FALSE(sameImage(shot(), before)) << "redo did not drag again";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    // A changed project asks whether to save: the test leaves it unsaved.
    if (const std::string alert = findNamelessWindow(); !alert.empty())
        QuivraTesting::sendCloseRequest(display(), std::stoul(alert));
    EXPECT_EQ(waitForExit(), 0);
}

} // namespace AudioHeaderMenuTest
