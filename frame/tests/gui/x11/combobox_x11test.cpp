// The combo box on a real X server: xdotool presses its arrow, the choices
// open in an override-redirect pop-up (listed by the server only while open)
// and a real click on a row picks its text.

#include "base/messages/fmessage.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucombobox.h"
#include "gui/controls/uupdownbox.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ustringlist.h"
#include "gui/views/uwindow.h"
#include "gui/windows/upopupwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// The fixture connects to the shared X server, builds a window around one combo box and pumps the
// server's events into UWindow, while xdotool plays the mouse from outside. The press on the arrow
// is handled within that pumping, and everything done to the open list happens in a step that the
// idle client calls. The step and the test body share local flags, so the body can check the
// outcome after the pop-up has closed. The pick is then read back from the two value objects the
// box was built on.
XvfbServer& comboServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Runs a step at each idle pass, also those of the pop-up's own loop.
class ComboScript : public CmObject
{
public:
    // Idle is answered with true even while no step is set, which is the case from SetUp until the
    // test body installs one.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        if (step) step();
        return true;
    }
    std::function<void()> step;
};

// The null ends the list. Positions count from 0, so "High" is 2, the value the test expects after
// its click.
const char16* const kChoices[] = {u"Low", u"Mid", u"High", nullptr};

class X11ComboBoxTest : public testing::Test
{
protected:
    static constexpr int kLeft = 240;
    static constexpr int kTop = 180;

    void SetUp() override
    {
        display = Platform::Display::openX11(comboServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        // The loop gets a plain pointer to the display, so it has to go first: TearDown resets it,
        // and the display lives on until the fixture is destroyed.
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Rect(kLeft, kTop, kLeft + 240, kTop + 80), u"combo");
        text = new UStringValue(u"typed");
        list = new UStringListValue(kChoices);
        box = new UComboBox(Rect(20, 20, 180, 40), 0, text, list, nullptr, 0);
        window->addView(box);
        window->show();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        UController::instance().addIdleClient(&script);
    }
    void TearDown() override
    {
        UController& controller = UController::instance();
        // The step refers to locals of the test body, which no longer exist here, so the client
        // leaves before anything else is torn down.
        controller.removeIdleClient(&script);
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (text) text->releaseRef();
        if (list) list->releaseRef();
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    // The condition is tested before the deadline, so one that already holds succeeds at once;
    // false means the time ran out.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    int run(const std::string& command, std::string* output = nullptr)
    {
        return QuivraTesting::runWithDisplay(comboServer().getDisplayName(), command, output);
    }
    bool listed(unsigned long native)
    {
        std::string tree;
        run("xwininfo -root -tree", &tree);
        char id[32];
        // xwininfo prints window ids in hexadecimal with a leading 0x, so the id is written the
        // same way before the search.
        std::snprintf(id, sizeof id, "0x%lx", native);
        return tree.find(id) != std::string::npos;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    UStringValue* text = nullptr;
    UStringListValue* list = nullptr;
    UComboBox* box = nullptr;
    ComboScript script;
};

TEST_F(X11ComboBoxTest, ARealClickOnTheOpenedChoicesPicksARow)
{
    // The arrow is the box's right 13 pixels.
    const std::string arrow = std::to_string(kLeft + 20 + 160 - 6) + " " + std::to_string(kTop + 20 + 10);
    // On the screen the box spans x 260 to 420 and y 200 to 220, so this is 414, 210: six pixels
    // in from its right edge.
    ASSERT_EQ(run("xdotool mousemove " + arrow), 0) << "xdotool (./dev deps installs it)";
    unsigned long popupWindow = 0;
    bool listedWhileOpen = false;
    bool clicked = false;
    script.step = [&]
    {
        UPopupWindow* popup = UPopupWindow::getOpenPopup();
        // Idle passes come before the pop-up has its native window and again after the click, and
        // both must do nothing.
        if (clicked || !popup || !popup->hasPlatformWindow()) return;
        UStringList* rows = nullptr;
        for (int32 i = 0; i < popup->countSubViews() && !rows; ++i)
            if (popup->getSubView(i)->isA("UStringList"))
                rows = static_cast<UStringList*>(popup->getSubView(i));
        if (!rows) return;
        clicked = true;
        // The id is kept now because the pop-up can't be asked for it after closing, when the test
        // looks for it again.
        popupWindow = display->getNativeWindow(popup->getPlatformWindow());
        listedWhileOpen = listed(popupWindow);
        // The button is still down from the press on the arrow; it must come up before a new click
        // can be made.
        run("xdotool mouseup 1");
        const URect cell = rows->getCellRect(0, 2);
        Point row((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        // xdotool moves in screen coordinates, while the cell's middle is in those of the list.
        rows->localToGlobal(row);
        run("xdotool mousemove " + std::to_string(row.x) + " " + std::to_string(row.y) + " click 1");
    };
    ASSERT_EQ(run("xdotool mousedown 1"), 0);
    EXPECT_TRUE(runUntil([&] { return clicked && !UPopupWindow::getOpenPopup(); }));
    runUntil([] { return false; }, 0);
    EXPECT_TRUE(listedWhileOpen);
    EXPECT_FALSE(listed(popupWindow));
    Veltraxon::String shown;
    text->toString(shown);
    EXPECT_EQ(std::u16string(shown.text16()), u"High");
    EXPECT_EQ(list->getValue(), 2);
    EXPECT_EQ(box->getArrowButton()->getValue()->getValue(), 0);
}

} // namespace
