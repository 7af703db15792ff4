#include "gui/menus/ux11platformmenu.h"

#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/menus/umenubarview.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The display platform menu on the headless display: the test plays the
// user by posting events to the pop-up's window once it shows.
class PopupMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        previousFactory = UPlatformMenu::setFactory(&UX11PlatformMenu::factory);
        UX11PlatformMenu::setUseOnHeadless(true);
        owner = new UWindow(URect{100, 100, 500, 400}, u"Owner");
        UDesktop::addWindow(owner);
        owner->show();
        owner->activate();
        menu = new UMenu(u"File");
        menu->addCommandItem(u"Open", 1, nullptr)->setKeyCode(UKeyCode(u'o', 0, UKeyCode::kCommand));
        menu->addCommandItem(u"Save", 2, nullptr);
        menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        menu->addCommandItem(u"Disabled", 3, nullptr)->setEnabled(false);
        menu->addCommandItem(u"Checked", 4, nullptr)->setChecked(true);
        menu->addCommandItem(u"Help", 5, nullptr)->setKeyCode(UKeyCode(0, 40, 0));
    }
    void TearDown() override
    {
        UX11PlatformMenu::setOpenHook(nullptr);
        UX11PlatformMenu::setUseOnHeadless(false);
        menu->releaseRef();
        UDesktop::closeAll();
        UPlatformMenu::setFactory(previousFactory);
        UPlatformDisplay::set(nullptr);
    }
    // Plays these events once the pop-up shows; answers the chosen tag.
    int32 play(std::vector<Platform::DisplayEvent> events)
    {
        UX11PlatformMenu::setOpenHook(
            [this, events](UMenuPopupWindow& popup)
            {
                shown = &popup;
                options = display.getOptions(popup.getPlatformWindow());
                grabbed = display.getGrabbedWindow() == popup.getPlatformWindow();
                popup.getBackBuffer()->toImage(picture);
                for (Platform::DisplayEvent event : events)
                {
                    event.window = popup.getPlatformWindow();
                    display.postEvent(event);
                }
            });
        return menu->popup(UPoint{150, 160});
    }
    static Platform::DisplayEvent mouse(Platform::DisplayEventKind kind, int32 x, int32 y)
    {
        Platform::DisplayEvent event;
        event.kind = kind;
        event.x = x;
        event.y = y;
        event.button = 1;
        return event;
    }
    static Platform::DisplayEvent key(uint32_t keysym)
    {
        Platform::DisplayEvent event;
        event.kind = Platform::DisplayEventKind::kKeyPress;
        event.keysym = keysym;
        return event;
    }
    int32 centreOf(int32 row) const
    {
        const URect r = rows[static_cast<size_t>(row)].rect;
        return (r.top + r.bottom) / 2;
    }

    Platform::HeadlessDisplay display;
    UPlatformMenu::Factory previousFactory = nullptr;
    UWindow* owner = nullptr;
    UMenu* menu = nullptr;
    UMenuPopupWindow* shown = nullptr;
    Platform::WindowOptions options;
    bool grabbed = false;
    Platform::Image picture;
    std::vector<UMenuPopupWindow::Row> rows;
};

TEST_F(PopupMenuTest, AClickOnAnEntryChoosesIt)
{
    // Lay the rows out as the pop-up will.
    {
        UMenuPopupWindow probe(menu, UPoint{0, 0}, nullptr);
        rows = probe.getRows();
    }
    ASSERT_EQ(rows.size(), 6u);
    using Kind = Platform::DisplayEventKind;
    EXPECT_EQ(play({mouse(Kind::kMotion, 20, centreOf(1)), mouse(Kind::kButtonPress, 20, centreOf(1)),
                    mouse(Kind::kButtonRelease, 20, centreOf(1))}),
              2);
    EXPECT_TRUE(options.popup);
    EXPECT_EQ(options.transientFor, owner->getPlatformWindow());
    EXPECT_TRUE(grabbed);
    EXPECT_EQ(display.getGrabbedWindow(), 0u) << "the grab goes with the pop-up";
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "popupmenu"), "");

    // A release without a press in the menu (the click that opened it) and a
    // disabled entry choose nothing; the separator neither.
    EXPECT_EQ(
        play({mouse(Kind::kButtonRelease, 20, centreOf(0)), mouse(Kind::kButtonPress, 20, centreOf(3)),
              mouse(Kind::kButtonRelease, 20, centreOf(3)), mouse(Kind::kButtonRelease, 20, centreOf(2))}),
        -1);
}

TEST_F(PopupMenuTest, NoButtonStaysHeldAfterThePopupTookTheRelease)
{
    // The press that opened the menu reached the window; its release goes to
    // the pop-up, and tool tips wait while a button seems held.
    UController::instance().setMouseButtons(1);
    EXPECT_EQ(play({key(0xFF1B)}), -1);
    EXPECT_EQ(UController::instance().getMouseButtons(), 0);
}

TEST_F(PopupMenuTest, EscapeAndAClickOutsideCancelAndKeysMove)
{
    EXPECT_EQ(play({key(0xFF1B)}), -1);
    EXPECT_EQ(play({mouse(Platform::DisplayEventKind::kButtonPress, -5, 3)}), -1);
    // Down twice skips nothing before the separator; Up from Open wraps to Help.
    EXPECT_EQ(play({key(0xFF54), key(0xFF54), key(0xFF0D)}), 2);
    EXPECT_EQ(play({key(0xFF54), key(0xFF52), key(0xFF0D)}), 5);
    EXPECT_EQ(play({}), -1) << "no user: the headless display has nothing more to say";
}

TEST_F(PopupMenuTest, TheMenuBarViewPopsUpItsMenus)
{
    auto* bar = new UMenuBar;
    menu->retain();
    bar->addMenu(menu);
    auto* other = new UMenu(u"Edit");
    other->addCommandItem(u"Undo", 9, nullptr);
    bar->addMenu(other);
    bar->install(owner);
    ASSERT_EQ(owner->countSubViews(), 1) << "the bar across the owner's top";
    auto* view = static_cast<UMenuBarView*>(owner->getSubView(0));
    EXPECT_EQ(view->getFrameRect().getWidth(), 400);
    const auto titles = view->layout();
    ASSERT_EQ(titles.size(), 3u) << "the application menu, File and Edit";
    EXPECT_EQ(titles[1].menu, menu);
    EXPECT_GT(titles[2].rect.left, titles[1].rect.left);

    size_t shownRows = 0;
    URect shownFrame;
    UX11PlatformMenu::setOpenHook(
        [&](UMenuPopupWindow& popup)
        {
            shownRows = popup.getRows().size();
            shownFrame = popup.getFrameRect();
            Platform::DisplayEvent escape;
            escape.kind = Platform::DisplayEventKind::kKeyPress;
            escape.keysym = 0xFF1B;
            escape.window = popup.getPlatformWindow();
            display.postEvent(escape);
        });
    EXPECT_TRUE(view->onMouseDown(Veltraxon::Point(titles[2].rect.left + 2, 3)));
    EXPECT_EQ(shownRows, 1u);
    EXPECT_EQ(shownFrame.top, owner->getFrameRect().top + titles[2].rect.bottom) << "below the title";
    bar->uninstall();
    EXPECT_EQ(owner->countSubViews(), 0) << "and gone with the bar's platform menu";
    bar->releaseRef();
}

} // namespace
