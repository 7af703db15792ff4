#include "gui/menus/ux11platformmenu.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/menus/umenubarview.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/utimer.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/graphics/surface.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

// The keys' X symbols, as the pop-up reads them.
constexpr uint32_t kEscape = 0xFF1B;
constexpr uint32_t kReturn = 0xFF0D;
constexpr uint32_t kLeft = 0xFF51;
constexpr uint32_t kUp = 0xFF52;
constexpr uint32_t kRight = 0xFF53;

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

// An entry with a submenu shows an arrow at its right and opens the submenu
// beside itself once the pointer rests on it, without a click; the pointer
// back on another entry closes the submenu, and that entry can be chosen.
TEST_F(PopupMenuTest, ASubmenuShowsItsArrowAndOpensWhenThePointerRestsOnItsEntry)
{
    auto* sub = new UMenu(u"More"); // the menu takes it over
    sub->addCommandItem(u"Inner", 7, nullptr);
    sub->addCommandItem(u"Other", 8, nullptr);
    menu->addItem(sub);
    {
        UMenuPopupWindow probe(menu, UPoint{0, 0}, nullptr);
        rows = probe.getRows();
    }
    ASSERT_EQ(rows.size(), 7u);
    const URect entry = rows[6].rect;
    using Kind = Platform::DisplayEventKind;
    std::vector<UMenuPopupWindow*> popups;
    std::vector<Platform::Image> pictures;
    // Once the submenu shows, `inner` goes to it and `outerAfter` to the
    // outer menu, which reads them once the submenu closed.
    const auto playBoth = [&](std::vector<Platform::DisplayEvent> outer,
                              std::vector<Platform::DisplayEvent> inner,
                              std::vector<Platform::DisplayEvent> outerAfter)
    {
        popups.clear();
        pictures.clear();
        UX11PlatformMenu::setOpenHook(
            [&, outer, inner, outerAfter](UMenuPopupWindow& popup)
            {
                popups.push_back(&popup);
                pictures.emplace_back();
                popup.getBackBuffer()->toImage(pictures.back());
                const auto post = [this](std::vector<Platform::DisplayEvent> events, UMenuPopupWindow* to)
                {
                    for (Platform::DisplayEvent event : events)
                    {
                        event.window = to->getPlatformWindow();
                        display.postEvent(event);
                    }
                };
                if (popups.size() == 1) post(outer, &popup);
                if (popups.size() == 2)
                {
                    post(inner, &popup);
                    post(outerAfter, popups[0]);
                }
            });
        return menu->popup(UPoint{150, 160});
    };

    // Resting on the entry opens the submenu at its right; a click there
    // chooses from it.
    const int32 innerRow = 4; // the middle of the submenu's first row
    EXPECT_EQ(playBoth({mouse(Kind::kMotion, 20, (entry.top + entry.bottom) / 2)},
                       {mouse(Kind::kMotion, 20, innerRow), mouse(Kind::kButtonPress, 20, innerRow),
                        mouse(Kind::kButtonRelease, 20, innerRow)},
                       {}),
              7);
    ASSERT_EQ(popups.size(), 2u) << "no submenu opened on the pointer alone";

    // The arrow: dark pixels in the entry's last column, none in the same
    // place of a plain entry.
    const auto darkIn = [&](const Platform::Image& picture, const URect& area)
    {
        int32 dark = 0;
        for (int32 y = area.top; y < area.bottom; ++y)
            for (int32 x = area.right - UMenuPopupWindow::kArrowColumn; x < area.right; ++x)
                if ((picture.getPixel(x, y) & 0xFF) < 0x60) ++dark;
        return dark;
    };
    EXPECT_GT(darkIn(pictures[0], entry), 0) << "the submenu's entry shows no arrow";
    EXPECT_EQ(darkIn(pictures[0], rows[1].rect), 0);

    // The pointer back on "Save" of the outer menu closes the submenu; a
    // click chooses "Save".
    const int32 save = (rows[1].rect.top + rows[1].rect.bottom) / 2;
    const int32 backX = 20 - rows[0].rect.right; // left of the submenu, over the outer menu
    const int32 backY = save - entry.top;        // the submenu's top is the entry's
    EXPECT_EQ(playBoth({mouse(Kind::kMotion, 20, (entry.top + entry.bottom) / 2)},
                       {mouse(Kind::kMotion, backX, backY)},
                       {mouse(Kind::kButtonPress, 20, save), mouse(Kind::kButtonRelease, 20, save)}),
              2);
    EXPECT_EQ(popups.size(), 2u);
    EXPECT_EQ(display.getGrabbedWindow(), 0u) << "the grab goes with the pop-ups";

    // The pointer leaving the submenu over the entry that opened it, or over
    // nothing, keeps the submenu, and so does a click on that entry (the
    // pointer opened the submenu on its way there): a click in it still
    // chooses. Were it closed, the outer menu's Escape would end the pop-up
    // with nothing chosen.
    const int32 overEntry = (entry.top + entry.bottom) / 2 - entry.top;
    const std::vector<Platform::DisplayEvent> leavings[] = {
        {mouse(Kind::kMotion, backX, overEntry)},
        {mouse(Kind::kMotion, backX, -200)},
        {mouse(Kind::kButtonPress, backX, overEntry), mouse(Kind::kButtonRelease, backX, overEntry)},
    };
    for (size_t i = 0; i < std::size(leavings); ++i)
    {
        std::vector<Platform::DisplayEvent> inner = leavings[i];
        inner.push_back(mouse(Kind::kButtonPress, 20, innerRow));
        inner.push_back(mouse(Kind::kButtonRelease, 20, innerRow));
        EXPECT_EQ(playBoth({mouse(Kind::kMotion, 20, (entry.top + entry.bottom) / 2)}, inner, {key(kEscape)}), 7)
            << "leaving " << i << " closed the submenu";
    }

    // A click on another entry of the outer menu closes the submenu and
    // chooses that entry.
    EXPECT_EQ(playBoth({mouse(Kind::kMotion, 20, (entry.top + entry.bottom) / 2)},
                       {mouse(Kind::kButtonPress, backX, backY)}, {mouse(Kind::kButtonRelease, 20, save)}),
              2);

    // Right or Return on the entry, reached by the keys (Up from no entry:
    // the last), opens the submenu, as the pointer does.
    for (const uint32_t opening : {kRight, kReturn})
        EXPECT_EQ(playBoth({key(kUp), key(opening)},
                           {mouse(Kind::kButtonPress, 20, innerRow), mouse(Kind::kButtonRelease, 20, innerRow)},
                           {key(kEscape)}),
                  7)
            << "key " << std::hex << opening;
}

// Until the submenu's grab takes over, the X server sends the pointer's
// records to the menu that opened it, in that menu's coordinates: the
// submenu reads them as its own. The pointer come to rest on an entry of the
// submenu lights it (Return then chooses it), and on another entry of the
// outer menu goes back there.
TEST_F(PopupMenuTest, ThePointerMovedBeforeTheSubmenusGrabReachesTheSubmenu)
{
    auto* sub = new UMenu(u"More"); // the menu takes it over
    sub->addCommandItem(u"Inner", 7, nullptr);
    sub->addCommandItem(u"Other", 8, nullptr);
    menu->addItem(sub);
    std::vector<UMenuPopupWindow::Row> subRows;
    {
        UMenuPopupWindow probe(menu, UPoint{0, 0}, nullptr);
        rows = probe.getRows();
        UMenuPopupWindow subProbe(sub, UPoint{0, 0}, nullptr);
        subRows = subProbe.getRows();
    }
    ASSERT_EQ(rows.size(), 7u);
    ASSERT_EQ(subRows.size(), 2u);
    using Kind = Platform::DisplayEventKind;
    const struct
    {
        const char* where;
        // Where the pointer goes once the submenu shows (global), from the
        // two menus' frames.
        std::function<UPoint(const URect& outer, const URect& inner)> to;
        bool keyToOuter; // Return goes to the outer menu, else to the submenu
        int32 chosen;
    } cases[] = {
        {"onto the submenu's second entry",
         [&](const URect&, const URect& inner)
         { return UPoint(inner.left + 20, inner.top + (subRows[1].rect.top + subRows[1].rect.bottom) / 2); },
         false, 8},
        {"back onto Save of the outer menu",
         [&](const URect& outer, const URect&) { return UPoint(outer.left + 20, outer.top + centreOf(1)); },
         true, 2},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.where);
        std::vector<UMenuPopupWindow*> popups;
        UX11PlatformMenu::setOpenHook(
            [&](UMenuPopupWindow& popup)
            {
                popups.push_back(&popup);
                if (popups.size() == 1)
                {
                    // Resting on the entry opens the submenu.
                    Platform::DisplayEvent rest = mouse(Kind::kMotion, 20, centreOf(6));
                    rest.window = popup.getPlatformWindow();
                    display.postEvent(rest);
                    return;
                }
                const URect outer = popups[0]->getFrameRect();
                const UPoint at = each.to(outer, popup.getFrameRect());
                Platform::DisplayEvent motion = mouse(Kind::kMotion, at.x - outer.left, at.y - outer.top);
                motion.window = popups[0]->getPlatformWindow();
                display.postEvent(motion);
                Platform::DisplayEvent enter = key(kReturn);
                enter.window = (each.keyToOuter ? popups[0] : &popup)->getPlatformWindow();
                display.postEvent(enter);
            });
        EXPECT_EQ(menu->popup(UPoint{150, 160}), each.chosen);
        EXPECT_EQ(popups.size(), 2u);
    }
}

// Keys typed right after a submenu opened (Right, then Down and Return at
// once) reach the X server's grab of the menu that opened it until the
// submenu's own grab takes over: the submenu reads them as its own, so they
// choose what the same keys sent to the submenu choose.
TEST_F(PopupMenuTest, KeysTypedBeforeTheSubmenusGrabReachTheSubmenu)
{
    auto* sub = new UMenu(u"More"); // the menu takes it over
    sub->addCommandItem(u"Inner", 7, nullptr);
    sub->addCommandItem(u"Other", 8, nullptr);
    sub->addCommandItem(u"Last", 9, nullptr);
    menu->addItem(sub);
    constexpr uint32_t kDown = 0xFF54;
    // Opened by Right, the submenu lights no entry: Down lights the first.
    const std::vector<uint32_t> typed[] = {
        {kDown, kReturn}, {kDown, kDown, kReturn}, {kDown, kDown, kDown, kReturn}};
    const auto choose = [&](const std::vector<uint32_t>& keys, bool toOuter)
    {
        std::vector<UMenuPopupWindow*> popups;
        UX11PlatformMenu::setOpenHook(
            [&](UMenuPopupWindow& popup)
            {
                popups.push_back(&popup);
                for (const uint32_t each : popups.size() == 1 ? std::vector<uint32_t>{kUp, kRight} : keys)
                {
                    Platform::DisplayEvent event = key(each);
                    event.window = (toOuter ? popups[0] : &popup)->getPlatformWindow();
                    display.postEvent(event);
                }
            });
        const int32 chosen = menu->popup(UPoint{150, 160});
        EXPECT_EQ(popups.size(), 2u);
        return chosen;
    };
    std::vector<int32> seen;
    for (const auto& keys : typed)
    {
        SCOPED_TRACE(keys.size());
        const int32 own = choose(keys, false);
        EXPECT_NE(own, -1) << "the keys sent to the submenu chose nothing";
        EXPECT_EQ(choose(keys, true), own) << "the keys sent to the outer menu's grab";
        seen.push_back(own);
    }
    EXPECT_EQ(seen, (std::vector<int32>{7, 8, 9}));
}

// The event loop's timers fire while a pop-up menu is open, as in the main
// loop: meters and busy bars go on. A dialog a timer opens takes the input
// from the menu, which closes; the user could reach neither otherwise.
TEST_F(PopupMenuTest, TheEventLoopsTimersFireWhileTheMenuIsOpen)
{
    Platform::ManualClock clock;
    Platform::EventLoop loop{&display, &clock};
    Platform::EventLoop* previousLoop = UCarbonEventHandler::instance().getEventLoop();
    UCarbonEventHandler::instance().setEventLoop(&loop);
    struct Ticks : CmObject
    {
        std::function<void()> onTick;
        bool notify(FMessage& message) override
        {
            if (!message.isMessage("Timer")) return false;
            onTick();
            return true;
        }
    } ticks;
    UTimer* timer = new UTimer(&ticks, 1, 10);
    const auto post = [this](std::vector<Platform::DisplayEvent> events)
    {
        for (Platform::DisplayEvent event : events)
        {
            event.window = shown->getPlatformWindow();
            display.postEvent(event);
        }
    };
    UX11PlatformMenu::setOpenHook(
        [&](UMenuPopupWindow& popup)
        {
            shown = &popup;
            // The timer is due; a record wakes the loop.
            clock.advance(10'000'000);
            post({mouse(Platform::DisplayEventKind::kMotion, -5, -5)});
        });
    bool open = false;
    int32 ticksInMenu = 0;
    // Down and Return from the timer choose the first entry: only a loop that
    // fires it gets them.
    ticks.onTick = [&]
    {
        if (!open || ticksInMenu++ > 0) return;
        post({key(0xFF54), key(kReturn)});
    };
    open = true;
    EXPECT_EQ(menu->popup(UPoint{150, 160}), 1);
    open = false;
    EXPECT_EQ(ticksInMenu, 1);

    // A dialog from the timer's action: the menu lets the input go and
    // closes; the keys after it choose nothing.
    ticksInMenu = 0;
    Platform::WindowId grabbedInDialog = 1;
    UModalDialog::Runner previousRunner = UModalDialog::setRunner(
        [&](UModalDialog&)
        {
            grabbedInDialog = display.getGrabbedWindow();
            return 1;
        });
    ticks.onTick = [&]
    {
        if (!open || ticksInMenu++ > 0) return;
        post({key(0xFF54), key(kReturn)});
        auto* dialog = new UModalDialog(URect(0, 0, 200, 100), 0, u"from a timer");
        dialog->runModal();
        dialog->release();
    };
    open = true;
    EXPECT_EQ(menu->popup(UPoint{150, 160}), -1);
    open = false;
    EXPECT_EQ(ticksInMenu, 1);
    EXPECT_EQ(grabbedInDialog, 0u) << "the menu kept the input from the dialog";
    EXPECT_EQ(display.getGrabbedWindow(), 0u);
    UModalDialog::setRunner(previousRunner);

    // A menu that runs without the grab (the server refused it: another
    // client holds the input) lost nothing to a timer: it stays open as the
    // timers fire, and the keys choose.
    UX11PlatformMenu::setOpenHook(
        [&](UMenuPopupWindow& popup)
        {
            shown = &popup;
            display.releaseInput();
            clock.advance(10'000'000);
            post({key(0xFF54), key(kReturn)});
        });
    ticksInMenu = 0;
    ticks.onTick = [&]
    {
        if (open) ++ticksInMenu;
    };
    open = true;
    EXPECT_EQ(menu->popup(UPoint{150, 160}), 1) << "a timer closed the menu that never held the grab";
    open = false;
    EXPECT_GE(ticksInMenu, 1);
    timer->release();
    UCarbonEventHandler::instance().setEventLoop(previousLoop);
}

// Left closes a submenu only: in a menu no other menu opened it does
// nothing, and the menu goes on.
TEST_F(PopupMenuTest, LeftInAMenuOfItsOwnLeavesItOpen)
{
    {
        UMenuPopupWindow probe(menu, UPoint{0, 0}, nullptr);
        rows = probe.getRows();
    }
    ASSERT_GT(rows.size(), 1u);
    const int32 save = (rows[1].rect.top + rows[1].rect.bottom) / 2;
    using Kind = Platform::DisplayEventKind;
    EXPECT_EQ(play({key(kLeft), mouse(Kind::kButtonPress, 20, save), mouse(Kind::kButtonRelease, 20, save)}), 2);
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
