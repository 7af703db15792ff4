// Choosing and editing values on a real X server: the pop-up selector and the
// option menu's menu are override-redirect windows holding the grab, where a
// release outside keeps them open, a click on an entry picks and Escape
// closes; a value box in drag mode follows xdotool's relative moves step by
// step.

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/uvaluebox.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/menus/ux11platformmenu.h"
#include "gui/views/ustringlist.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupselector.h"
#include "platform/display/display.h"
#include "testsupport/xvfb.h"

#include "x11session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Veltraxon::Point;

namespace choosers_x11
{

// Plays the user on the idle passes of a nested loop, which holds the GUI
// thread until it ends: `step` sees the pass number.
class ChooserScript : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Only idle passes that come while a step is set are counted and claimed. The count is not
        // reset when the step changes; it starts at 0 because each test has its own fixture.
        if (!message.isMessage("Idle") || !step) return false;
        step(++passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

// Runs one window on an X11Session with the X11 menus installed. Input comes from the idle script
// where a nested loop holds the GUI thread, or from the helper thread in the menu test.
class X11ChoosersTest : public testing::Test
{
protected:
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;

    void SetUp() override
    {
        const std::string problem = session.open();
        ASSERT_TRUE(problem.empty()) << problem;
        // Borrowed from the session and valid until session.close().
        display = session.display.get();
        // The factory is static, so the previous one is remembered for TearDown to put back.
        previousFactory = UPlatformMenu::setFactory(&UX11PlatformMenu::factory);
        UX11PlatformMenu::setTimeout(15000);
        window = new UWindow(URect(kLeft, kTop, kLeft + 300, kTop + 200), u"choosers");
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        drawn();
        UController::instance().addIdleClient(&script);
    }
    void TearDown() override
    {
        // The thread still sends input to the server, so it must end before the session closes.
        // Destroying a std::thread that is still joinable would also terminate the program.
        if (helper.joinable()) helper.join();
        // The controller has the address of a fixture member, which must be taken back before the
        // fixture is destroyed.
        UController::instance().removeIdleClient(&script);
        UX11PlatformMenu::setOpenHook(nullptr);
        UX11PlatformMenu::setTimeout(-1);
        UController& controller = UController::instance();
        controller.setFocusView(nullptr);
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        // Closes the window with its controls before the value they show is released.
        UDesktop::closeAll();
        if (value) value->releaseRef();
        if (previousFactory) UPlatformMenu::setFactory(previousFactory);
        session.close();
    }
    const std::string& server() const { return session.server; }
    bool runUntil(const std::function<bool()>& done) { return session.runUntil(done); }
    bool drawn()
    {
        return runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }
    int xdotool(const std::string& arguments) const
    {
        return QuivraTesting::runWithDisplay(server(), "xdotool " + arguments);
    }
    static std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
    // Whether the server has the window as override-redirect.
    bool isOverrideRedirect(UWindow* shown)
    {
        // Asks the server, so the answer is what other clients see. If xwininfo fails, the text
        // stays empty and the answer is false.
        std::string info;
        QuivraTesting::runWithDisplay(
            server(), "xwininfo -id " + std::to_string(display->getNativeWindow(shown->getPlatformWindow())),
            &info);
        return info.find("Override Redirect State: yes") != std::string::npos;
    }

    QuivraTesting::X11Session session;
    Platform::Display* display = nullptr;
    UPlatformMenu::Factory previousFactory = nullptr;
    UWindow* window = nullptr;
    UIntValue* value = nullptr;
    ChooserScript script;
    std::thread helper;
};

// Three rows of 16 pixels in a list 100 pixels square.
UStringList* threeRows()
{
    // Row i covers y 16 * i to 16 * i + 16, so row 1 runs from 16 to 32 with its middle at 24. The
    // caller owns the list and releases it.
    auto* list = new UStringList(URect(0, 0, 100, 100), 0);
    list->setRowHeight(16);
    for (const char16* text : {u"zero", u"one", u"two"})
        list->addString(text);
    return list;
}

TEST_F(X11ChoosersTest, TheSelectorHoldsTheGrabKeepsAnOutsideReleaseAndPicksAClickedRow)
{
    UStringList* list = threeRows();
    UMatrixPopupSelector selector(list);
    constexpr int kX = 400, kY = 300;
    // The selector will cover (400, 300) to about (500, 400). The pointer starts at (600, 500), so
    // no row lies under it when it opens.
    ASSERT_EQ(xdotool("mousemove " + at(kX + 200, kY + 200)), 0) << "xdotool (./dev deps installs it)";
    bool overrideRedirect = false, grabbed = false, openAfterOutside = false;
    // Runs inside popup(), which returns only when the selector has closed. Numbering the passes
    // puts the user's actions in order and leaves the loop time to handle one before the next.
    script.step = [&](int pass)
    {
        UPopupSelectorWindow* open = UPopupSelector::getOpenWindow();
        if (pass == 3 && open)
        {
            overrideRedirect = isOverrideRedirect(open);
            grabbed = display->getGrabbedWindow() == open->getPlatformWindow();
        }
        // Pressed and released outside the view.
        if (pass == 4) xdotool("mousemove " + at(kX + 150, kY + 20) + " mousedown 1 mouseup 1");
        // Ten passes after the outside click, time enough for a selector that reacted to it to
        // have closed.
        if (pass == 14) openAfterOutside = open != nullptr;
        // Row 1's middle.
        if (pass == 15) xdotool("mousemove " + at(kX + 10, kY + 24) + " click 1");
    };
    int32 column = -1, row = -1;
    const bool picked = selector.popup(Point(kX, kY), column, row);
    // The step refers to local variables by reference, so it must not stay set once the test
    // returns.
    script.step = nullptr;
    EXPECT_TRUE(overrideRedirect);
    EXPECT_TRUE(grabbed);
    EXPECT_TRUE(openAfterOutside) << "a release outside keeps the selector";
    EXPECT_TRUE(picked);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(UPopupSelector::getOpenWindow(), nullptr);
    EXPECT_EQ(display->getGrabbedWindow(), 0u) << "the grab goes with the window";
    list->releaseRef();
}

TEST_F(X11ChoosersTest, EscapeClosesTheSelectorWithNothingPicked)
{
    UStringList* list = threeRows();
    UMatrixPopupSelector selector(list);
    ASSERT_EQ(xdotool("mousemove " + at(900, 700)), 0) << "xdotool (./dev deps installs it)";
    script.step = [&](int pass)
    {
        if (pass == 3) QuivraTesting::fakeKey(server(), "Escape");
    };
    int32 column = -1, row = -1;
    EXPECT_FALSE(selector.popup(Point(400, 300), column, row));
    script.step = nullptr;
    // The key is sent on pass 3, so this shows that the selector stayed open until then and did
    // not just return false at once.
    EXPECT_GE(script.passes, 3);
    list->releaseRef();
}

TEST_F(X11ChoosersTest, TheOptionMenusMenuKeepsAnOutsideReleasePicksAnEntryAndEscapeCloses)
{
    // The range 3 to 7 makes five entries, and the third stands for 3 + 2 = 5.
    value = new UIntValue(3, 7);
    value->setValue(3);
    window->addView(new UOptionMenu(URect(10, 10, 110, 30), value, 0));
    ASSERT_TRUE(drawn());
    const std::string name = server();
    bool overrideRedirect = false;
    size_t rowCount = 0;
    // Called with the popup when the menu opens. All that the thread needs is read here and copied
    // into it, so that it never touches a window from outside the GUI thread.
    UX11PlatformMenu::setOpenHook(
        [&](UMenuPopupWindow& popup)
        {
            overrideRedirect = isOverrideRedirect(&popup);
            rowCount = popup.getRows().size();
            const URect frame = popup.getFrameRect();
            // With fewer than three rows an empty rectangle is used instead of reading past the
            // end; the row count checked below then tells what went wrong.
            const URect third = popup.getRows().size() > 2 ? popup.getRows()[2].rect : URect();
            helper = std::thread(
                [name, frame, third]()
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    // Released away from the menu, then a click on the third entry.
                    QuivraTesting::runWithDisplay(name, "xdotool mousemove " +
                                                            at(frame.right + 60, frame.bottom + 60) +
                                                            " sleep 0.2 mouseup 1 sleep 0.3");
                    // The row's rectangle is relative to the popup, so the frame's top is added to
                    // reach the screen position of its middle.
                    QuivraTesting::fakeClick(name, frame.left + 20,
                                             frame.top + (third.top + third.bottom) / 2, 1);
                });
        });
    // Only the press; the matching release comes from the helper, away from the menu. The point is
    // (40, 20) in the window, inside the option menu.
    ASSERT_EQ(xdotool("mousemove " + at(kLeft + 40, kTop + 20) + " mousedown 1"), 0)
        << "xdotool (./dev deps installs it)";
    EXPECT_TRUE(runUntil([&] { return value->getValue() == 5; })) << value->getValue();
    // The second hook assigns a new thread to helper, and assigning over one that is still
    // joinable would terminate the program.
    if (helper.joinable()) helper.join();
    EXPECT_TRUE(overrideRedirect);
    EXPECT_EQ(rowCount, 5u);

    bool opened = false;
    UX11PlatformMenu::setOpenHook(
        [&](UMenuPopupWindow&)
        {
            opened = true;
            helper = std::thread(
                [name]()
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    QuivraTesting::fakeKey(name, "Escape");
                });
        });
    ASSERT_TRUE(QuivraTesting::fakeClick(name, kLeft + 40, kTop + 20, 1));
    EXPECT_TRUE(runUntil([&] { return opened && helper.joinable(); }));
    if (helper.joinable()) helper.join();
    // The released grab marks the end of the menu. Only then does an unchanged value show that
    // Escape picked nothing.
    runUntil([&] { return !display->getGrabbedWindow(); });
    EXPECT_EQ(value->getValue(), 5) << "Escape chose nothing";
}

TEST_F(X11ChoosersTest, AValueBoxInDragModeStepsWithRelativeMoves)
{
    // The mode is static and applies to value boxes in general, so it is restored at the end.
    const int32 previousMode = UValueBox::getMouseMode();
    UValueBox::setMouseMode(2);
    value = new UIntValue(0, 100);
    value->setValue(50);
    window->addView(new UValueBox(URect(10, 60, 80, 80), value, UValueBox::kFramed));
    ASSERT_TRUE(drawn());
    // The value after each relative move, read a few passes later.
    std::vector<int32> seen;
    // Moves and readings are five passes apart, so that each move has been handled before the
    // value is read. Starting at 50, the readings are 51, 52 and, two steps back down, 50.
    script.step = [&](int pass)
    {
        switch (pass)
        {
        case 3:
            // The "--" ends xdotool's options; without it, -1 would be taken for one.
            xdotool("mousemove_relative -- 0 -1"); // the first pixel up: +1 at once
            break;
        case 8:
            seen.push_back(value->getValue());
            xdotool("mousemove_relative -- 0 -2"); // two more: the next step
            break;
        case 13:
            seen.push_back(value->getValue());
            xdotool("mousemove_relative -- 0 6"); // six down: two steps down
            break;
        case 18:
            seen.push_back(value->getValue());
            xdotool("mouseup 1");
            break;
        default:
            break;
        }
    };
    ASSERT_EQ(xdotool("mousemove " + at(kLeft + 30, kTop + 70) + " mousedown 1"), 0)
        << "xdotool (./dev deps installs it)";
    // Pass 18 both takes the third reading and releases the button, so the test does not end with
    // the button held.
    EXPECT_TRUE(runUntil([&] { return script.passes >= 18 && seen.size() == 3; }));
    script.step = nullptr;
    EXPECT_EQ(seen, (std::vector<int32>{51, 52, 50}));
    UValueBox::setMouseMode(previousMode);
}

} // namespace choosers_x11
