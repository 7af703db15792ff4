// The preset view on a real X server: xdotool clicks its option menu, whose
// pop-up applies the preset chosen in it; a double click on a modifiable
// preset opens the rename prompt, one on a factory preset does not; and the
// horizontal view as the user sees it, against its reference picture.

#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/menus/ux11platformmenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using QuivraTesting::XvfbServer;

namespace
{

// Clicks through a preset view in a real window, with xdotool in the user's role. The fixture
// builds list, value and view over a receiver that records what is applied, and installs the X11
// menus and a prompt runner that only records. The window handles events on the test's own thread
// inside runUntil(), so a click that xdotool has sent takes effect only once a test pumps the
// loop. What the user does in an open pop-up comes from a helper thread, started by the menu's
// open hook. TearDown joins that thread before it undoes the process-wide settings.
XvfbServer& presetServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Takes what a chosen preset holds.
class Receiver : public Veltraxon::IPresetStorage
{
public:
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kNoInterface; }
    // The count is fixed because the receiver is a plain member of the fixture: its lifetime is
    // the fixture's, and a release must not delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    CmObject* createPresetObject(CmObject*) override { return new CmString(u"stored"); }
    bool applyPresetObject(CmObject*, CmObject* preset) override
    {
        // A null preset or one of another class is recorded as "?", so it fails the comparison as
        // a visible text instead of going through a wrong cast.
        applied = preset && preset->isA("CmString") ? static_cast<CmString*>(preset)->text16() : u"?";
        return true;
    }
    // Holds the last applied preset's text and stays blank until one is applied.
    std::u16string applied;
};

class X11PresetViewTest : public testing::Test
{
protected:
    static constexpr int kLeft = 240;
    static constexpr int kTop = 180;

    void SetUp() override
    {
        display = Platform::Display::openX11(presetServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        // The display is installed before any window is made, since menus and windows reach it
        // through this global and not through the fixture.
        UPlatformDisplay::set(display.get());
        // setFactory() hands back the factory it replaces; TearDown puts it back so that later
        // tests in the process do not get X11 menus.
        previousFactory = UPlatformMenu::setFactory(&UX11PlatformMenu::factory);
        UX11PlatformMenu::setTimeout(15000);
        loop = std::make_unique<Platform::EventLoop>(display.get());
        list = new FPresetList(u"View Presets");
        // The order of adding gives the indices that the tests select by: Warm is 0, Bright 1,
        // Dark 2. The flag marks a preset as modifiable, so Warm is the factory preset.
        list->addPreset(new CmString(u"first"), u"Warm", false, -1);
        list->addPreset(new CmString(u"second"), u"Bright", true, -1);
        list->addPreset(new CmString(u"third"), u"Dark", true, -1);
        value = new UPresetListValue(nullptr, list, &receiver);
        // The rectangle passed in has no size; the view works out its own, which the window below
        // takes over. The last argument asks for the horizontal layout.
        view = new UPresetView(URect(0, 0, 0, 0), value, true);
        window =
            new UWindow(URect(kLeft, kTop, kLeft + view->getWidth(), kTop + view->getHeight()), u"presets");
        window->addView(view);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        // Waits until nothing is left to redraw, so that the first click meets a window that is
        // already up and drawn.
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        // Stands in for the rename dialog: it notes the name the prompt would start with and
        // answers false, as a cancelled prompt, so no preset is renamed.
        previousRunner = UCommonDialog::setTextRunner(
            [this](const char16*, const char16*, const char16* initial, Veltraxon::String&)
            {
                prompted.emplace_back(initial ? initial : u"");
                return false;
            });
    }
    void TearDown() override
    {
        // A std::thread that is destroyed while still joinable ends the program, so this comes
        // first.
        if (helper.joinable()) helper.join();
        UCommonDialog::setTextRunner(previousRunner);
        // A test's hook may refer to locals of the test body, which no longer exist here.
        UX11PlatformMenu::setOpenHook(nullptr);
        UX11PlatformMenu::setTimeout(-1);
        // The button state lives in the process-wide controller and would otherwise carry over to
        // the next test.
        UController::instance().setMouseButtons(0);
        // Windows close while the display is still open and installed.
        UDesktop::closeAll();
        // Both are null if an assertion stopped SetUp before they were made.
        if (value) value->releaseRef();
        if (list) list->releaseRef();
        loop.reset();
        UPlatformMenu::setFactory(previousFactory);
        UPlatformDisplay::set(nullptr);
    }
    // Tests the condition before each round of the loop, so one that already holds returns true
    // without handling an event. Returns false once the limit has passed; the clock is read
    // between rounds, so the last round may overrun it slightly.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Waits for the command and returns its status, 0 on success. No window event is handled
    // meanwhile when it is called on the test's thread.
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(presetServer().getDisplayName(), "xdotool " + arguments);
    }
    // The screen point at the middle of the option menu.
    std::string menuCentre()
    {
        // The middle is taken in the menu's own coordinates and then converted: a menu 100 wide
        // and 20 high gives (50, 10) before localToGlobal() adds its place on the screen.
        Veltraxon::Point centre(view->getOptionMenu()->getWidth() / 2,
                                view->getOptionMenu()->getHeight() / 2);
        view->getOptionMenu()->localToGlobal(centre);
        return std::to_string(centre.x) + " " + std::to_string(centre.y);
    }

    // Declared before the loop that points to it, so it is also destroyed after it.
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UPlatformMenu::Factory previousFactory = nullptr;
    UCommonDialog::TextRunner previousRunner;
    FPresetList* list = nullptr;
    Receiver receiver;
    UPresetListValue* value = nullptr;
    UPresetView* view = nullptr;
    UWindow* window = nullptr;
    std::thread helper;
    std::vector<std::u16string> prompted;
};

} // namespace

TEST_F(X11PresetViewTest, TheOptionMenusPopUpAppliesTheChosenPreset)
{
    // Copied into the helper thread, which therefore needs nothing from the fixture.
    const std::string server = presetServer().getDisplayName();
    std::vector<std::u16string> shown;
    UX11PlatformMenu::setOpenHook(
        [&](UMenuPopupWindow& popup)
        {
            const URect frame = popup.getFrameRect();
            const auto rows = popup.getRows();
            for (const auto& row : rows)
                shown.push_back(row.title.text16() ? row.title.text16() : u"");
            // A failed ASSERT leaves only the hook, not the test; it still keeps rows[2] from
            // being read past the end.
            ASSERT_GE(rows.size(), 3u);
            const int x = frame.left + 20;
            // Row rectangles count from the top of the pop-up. With the frame at 200 and the row
            // from 40 to 60, the click goes to 200 + 50 = 250.
            const int y = frame.top + (rows[2].rect.top + rows[2].rect.bottom) / 2;
            // The click comes from another thread after a short pause, because the thread that
            // runs this hook is the one that has to go on and serve the pop-up.
            helper = std::thread(
                [server, x, y]()
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    QuivraTesting::runWithDisplay(server, "xdotool mousemove " + std::to_string(x) + " " +
                                                              std::to_string(y) + " click 1");
                });
        });
    ASSERT_EQ(xdotool("mousemove " + menuCentre() + " click 1"), 0) << "xdotool (./dev deps installs it)";
    // The first click is handled in here, so the hook runs and the pop-up opens during this wait.
    // Index 2 is Dark.
    EXPECT_TRUE(runUntil([&] { return value->getValue() == 2; }));
    // "third" is the object stored under the name Dark, so this shows that the preset's content
    // arrived and not just its title.
    EXPECT_EQ(receiver.applied, u"third");
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Warm", u"Bright", u"Dark"}));
    EXPECT_TRUE(prompted.empty());
}

TEST_F(X11PresetViewTest, ADoubleClickRenamesOnlyAModifiablePreset)
{
    // A factory preset: the double click does not rename (the menu that the
    // first click opens is dismissed).
    UX11PlatformMenu::setOpenHook(
        [&](UMenuPopupWindow&)
        {
            helper = std::thread(
                [server = presetServer().getDisplayName()]()
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    QuivraTesting::fakeKey(server, "Escape");
                });
        });
    // Selects Warm, the preset that was added as not modifiable.
    value->setValue(0);
    ASSERT_EQ(xdotool("mousemove " + menuCentre() + " click --repeat 2 --delay 40 1"), 0)
        << "xdotool (./dev deps installs it)";
    // There is no event to wait for when nothing should happen, so the condition never holds and
    // the loop simply runs for 1.5 seconds.
    runUntil([&] { return false; }, std::chrono::milliseconds(1500)); // both clicks arrive and pass
    // The Escape must have been sent before the second half starts, or it could land in the next
    // double click.
    if (helper.joinable()) helper.join();
    EXPECT_TRUE(prompted.empty());

    value->setValue(1);
    // Without the hook no Escape is sent this time, so nothing but the two clicks reaches the
    // view.
    UX11PlatformMenu::setOpenHook(nullptr);
    ASSERT_EQ(xdotool("mousemove " + menuCentre() + " click --repeat 2 --delay 40 1"), 0);
    EXPECT_TRUE(runUntil([&] { return !prompted.empty(); }));
    ASSERT_EQ(prompted.size(), 1u);
    EXPECT_EQ(prompted[0], u"Bright");
    // The prompt was answered with false, and the double click has not moved the selection either.
    EXPECT_EQ(value->getValue(), 1);
}

TEST_F(X11PresetViewTest, AHorizontalViewAsTheUserSeesIt)
{
    value->setValue(1);
    EXPECT_EQ(view->getWidth(), UPresetView::preferredWidth(true));
    // Marks the window for a full redraw after the change of value; the wait below ends when that
    // redraw is done.
    window->invalidate();
    runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    // Xlib buffers drawing requests on the client's side. The picture is grabbed by server name
    // and not through this display, so requests still waiting here would be missing from it.
    display->flush();
    Platform::Image shot;
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    ASSERT_TRUE(QuivraTesting::grabWindow(presetServer().getDisplayName(), native, shot));
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "presetview_x11"), "");
}
