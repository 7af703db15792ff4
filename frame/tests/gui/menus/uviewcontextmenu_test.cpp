/*
 * Checks how a context menu is gathered from a view and its ancestors, and how menus, entries and
 * the menu bar behave when reached through the plug-in interfaces. The context menu tests use
 * three nested views that add entries when they receive the "ContextMenu" message and record what
 * it carried. No menu really opens there: the fixture installs a popup runner that notes the
 * position and the visible titles. The interface tests call the popup path directly and script the
 * user's choice beforehand. Popup runner, platform menu factory, controller and host classes are
 * process-wide, so what a test replaces there must be put back before it ends.
 */
#include "gui/menus/uviewcontextmenu.h"

#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/urect.h"
#include "gui/menus/umenubar.h"
#include "gui/menus/uplatformmenu.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Converts a copy, because toWideString changes the string in place. A null text becomes an empty
// string, since std::u16string must not be built from a null pointer.
std::u16string contextText(const Veltraxon::String& s)
{
    Veltraxon::String wide(s);
    wide.toWideString();
    return wide.text16() ? std::u16string(wide.text16()) : std::u16string();
}

// A view that adds its entries to the context menu and answers as told.
struct MenuView : UView
{
    MenuView(const URect& frame, std::vector<const char16*> entries, int32 answer = 0)
        : UView(frame), entries(std::move(entries)), answer(answer)
    {
    }
    bool notify(FMessage& message) override
    {
        // Other messages keep the normal view behaviour, so the view still works inside a real
        // window.
        if (!message.isMessage("ContextMenu")) return UView::notify(message);
        auto* menu = static_cast<UMenu*>(message.getObject("Menu"));
        for (const char16* entry : entries)
            menu->addCommandItem(entry, 0, nullptr);
        // The point is copied out of the message, so the test can read it after the popup call has
        // returned.
        if (auto* where = static_cast<UPoint*>(message.getObject("Where"))) heardAt = *where;
        heardBase = message.getObject("BaseView");
        // The tests use three answers: 0 lets the gathering go on, 1 says the view handled the
        // request itself, and -1 suppresses the menu.
        return GCommandManager::answer(message, answer);
    }
    std::vector<const char16*> entries;
    int32 answer;
    UPoint heardAt;
    CmObject* heardBase = nullptr;
};

class ContextMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousFactory = UPlatformMenu::setFactory(nullptr);
        window = new UWindow(URect{100, 100, 400, 400}, u"Context");
        // Each frame is relative to its parent. The inner view's corner is therefore (20, 30) in
        // the middle view and (30, 40) in the outer one.
        outer = new MenuView(URect{0, 0, 300, 300}, {});
        middle = new MenuView(URect{10, 10, 200, 200}, {u"M1", u"M2"});
        inner = new MenuView(URect{20, 30, 100, 100}, {u"I1", u"I2"});
        window->addView(outer);
        outer->addView(middle);
        middle->addView(inner);
        // The runner captures this fixture and stays installed process-wide, so TearDown has to
        // put the previous one back before the fixture is destroyed.
        auto previous = UMenu::setPopupRunner(
            [this](UMenu& menu, const UPoint& where)
            {
                shownAt = where;
                // Hidden entries are skipped, so the list holds what a user would see rather than
                // everything the menu contains.
                for (int32 i = 0; i < menu.getItemCount(); ++i)
                    if (!menu.getItem(i)->isHidden())
                        shown.push_back(contextText(menu.getItem(i)->getTitle()));
                // Reports that no entry was chosen. ViewPopupContextMenu still returns true after
                // this, so its result tells that the request was dealt with, not that something
                // was picked.
                return -1;
            });
        previousRunner = previous;
    }
    void TearDown() override
    {
        UMenu::setPopupRunner(previousRunner);
        // Only the window is released here; the views were handed to their parents in SetUp.
        window->releaseRef();
        UPlatformMenu::setFactory(previousFactory);
    }
    UWindow* window = nullptr;
    MenuView* outer = nullptr;
    MenuView* middle = nullptr;
    MenuView* inner = nullptr;
    std::vector<std::u16string> shown;
    UPoint shownAt;
    UMenu::PopupRunner previousRunner;
    UPlatformMenu::Factory previousFactory = nullptr;
};

TEST_F(ContextMenuTest, TheViewAndItsAncestorsFillOneMenu)
{
    // The clicked view's entries come first, then those of each ancestor, with a separator between
    // two groups. The outer view has no entries, so nothing follows M2.
    EXPECT_TRUE(ViewPopupContextMenu(inner, false));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"I1", u"I2", u"~-~", u"M1", u"M2"}))
        << "an ancestor that adds nothing leaves no separator";
    // Starts as the view's own origin, which localToGlobal then converts in place.
    Veltraxon::Point corner;
    inner->localToGlobal(corner);
    EXPECT_EQ(shownAt.x, corner.x) << "at the view's top left";
    EXPECT_EQ(shownAt.y, corner.y);
    EXPECT_EQ(inner->heardBase, inner);
    EXPECT_EQ(middle->heardBase, inner);
    EXPECT_EQ(middle->heardAt.x, 20) << "in the receiver's coordinates";
    EXPECT_EQ(middle->heardAt.y, 30);
}

TEST_F(ContextMenuTest, MinusOneSuppressesAndOneHandles)
{
    // The refusal comes from the outermost view, after the inner and middle views have already
    // added four entries, and still no menu shows.
    outer->answer = -1;
    EXPECT_FALSE(ViewPopupContextMenu(inner, false));
    EXPECT_TRUE(shown.empty());

    outer->answer = 0;
    inner->entries.clear();
    // The middle view still has M1 and M2 to offer, so an empty list proves that the answer 1
    // keeps the menu from opening.
    inner->answer = 1;
    EXPECT_TRUE(ViewPopupContextMenu(inner, false)) << "handled without a menu";
    EXPECT_TRUE(shown.empty());
}

TEST_F(ContextMenuTest, AtTheMouseAndReadyMadeMenus)
{
    // A position away from any view corner, so a match proves that the mouse was used.
    UController::instance().setMousePosition(321, 123);
    EXPECT_TRUE(ViewPopupContextMenu(middle, true));
    EXPECT_EQ(shownAt.x, 321);
    EXPECT_EQ(shownAt.y, 123);
    EXPECT_TRUE(window->isActive()) << "its window comes to the front";
    EXPECT_FALSE(ViewPopupContextMenu(nullptr, false));

    EXPECT_FALSE(ViewPopupMenu(nullptr, middle));
    UMenu empty(u"Empty");
    EXPECT_FALSE(ViewPopupMenu(&empty, middle));
    UMenu ready(u"Ready");
    // A separator with nothing above it must not be shown, so just "R" is expected below.
    ready.addCommandItem(u"~-~", 0, nullptr);
    ready.addCommandItem(u"R", 0, nullptr);
    // The context menu popped up earlier in this test left M1 and M2 in the list.
    shown.clear();
    EXPECT_TRUE(ViewPopupMenu(&ready, middle));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"R"}));
}

// A plug-in object as the target of entries.
struct PluginTarget : Veltraxon::IMenuItemTarget
{
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kResultFalse;
    }
    uint32 addRef() override { return ++refs; }
    // Counts without deleting, because the test keeps this object on the stack.
    uint32 release() override { return --refs; }
    tresult executeMenuItem(Veltraxon::IMenuItem* item) override
    {
        executed = item;
        return Veltraxon::kResultOk;
    }
    tresult queryMenuItemState(Veltraxon::IMenuItem*) override { return state; }
    // Starts with the test's own reference; a count of 2 therefore means that an entry holds one
    // as well.
    uint32 refs = 1;
    Veltraxon::IMenuItem* executed = nullptr;
    tresult state = 0;
};

TEST(MenuInterfaces, InsertingRemovingAndPoppingUpThroughThePluginFaces)
{
    auto previous = UPlatformMenu::setFactory(nullptr);
    UMenu menu(u"Plug-in");
    Veltraxon::IMenu* face = &menu;
    // A null item stands for a separator, and index -1 appends it.
    EXPECT_EQ(face->insertInterfaceItem(nullptr, -1), Veltraxon::kResultOk);
    EXPECT_TRUE(menu.getItem(0)->isSeparator());

    // Once inserted, the entry belongs to the menu. The test never releases it and must not touch
    // it after its removal below.
    auto* item = new UCommandMenuItem(u"Entry", 5, nullptr);
    EXPECT_EQ(face->insertInterfaceItem(item, 99), Veltraxon::kResultOk) << "an index past the end appends";
    EXPECT_EQ(menu.getItem(1), item);
    EXPECT_EQ(face->insertInterfaceItem(item, 0), Veltraxon::kInvalidArgument) << "it has a parent already";
    EXPECT_EQ(menu.getItemCount(), 2);
    EXPECT_EQ(face->findItemInterface(5), static_cast<Veltraxon::IMenuItem*>(item));
    EXPECT_EQ(face->getLeafIndexOf(static_cast<Veltraxon::IMenuItem*>(item)), 1);

    auto* stranger = new UCommandMenuItem(u"Stranger");
    // Removing an entry that this menu does not contain reports success but leaves its reference
    // alone, so the test releases it itself.
    EXPECT_EQ(face->removeInterfaceItem(stranger), Veltraxon::kResultOk);
    EXPECT_EQ(stranger->getRefCount(), 1) << "nothing released";
    stranger->releaseRef();

    // Cancelled: 1 and outTag untouched; chosen: 0, the tag, the target told.
    PluginTarget plugin;
    EXPECT_EQ(item->setPluginTarget(&plugin), Veltraxon::kResultOk);
    EXPECT_EQ(plugin.refs, 2u);
    EXPECT_EQ(item->getPluginTarget(), &plugin);
    // A value no entry uses as its tag, so any write to it on cancelling would be noticed.
    int32 tag = 42;
    // Scripts the next popup, so it has to come before the popupAt call it is meant for.
    URecordingPlatformMenu::cancelNext();
    EXPECT_EQ(menu.popupAt(5, 5, -1, &tag, UMenu::kNoInitialTag), Veltraxon::kResultFalse);
    EXPECT_EQ(tag, 42);
    URecordingPlatformMenu::chooseNext(item);
    EXPECT_EQ(menu.popupAt(5, 5, -1, &tag, UMenu::kNoInitialTag), Veltraxon::kResultOk);
    EXPECT_EQ(tag, 5);
    EXPECT_EQ(plugin.executed, static_cast<Veltraxon::IMenuItem*>(item));

    // queryMenuItemState: 0 enables, 3 leaves the entry's bit, else disables.
    item->setFlag(UMenuItem::kEnabled, false);
    plugin.state = 0;
    EXPECT_TRUE(item->askEnabled());
    plugin.state = 3;
    EXPECT_FALSE(item->askEnabled());
    item->setFlag(UMenuItem::kEnabled, true);
    EXPECT_TRUE(item->askEnabled());
    plugin.state = 1;
    EXPECT_FALSE(item->askEnabled());

    EXPECT_EQ(face->removeInterfaceItem(item), Veltraxon::kResultOk);
    EXPECT_EQ(plugin.refs, 1u) << "the entry went with its target wrapper";
    // The separator from the first insertion is still in the menu, so this call has something to
    // remove.
    EXPECT_EQ(face->removeAllItems(), Veltraxon::kResultOk);
    EXPECT_EQ(face->countInterfaceItems(), 0);
    UPlatformMenu::setFactory(previous);
}

TEST(MenuInterfaces, TheHostMakesEntriesMenusAndAnswersTheBar)
{
    // The registrars must run before the host is asked for instances of these classes.
    FHostClasses::runRegistrars();
    auto* fromHost = static_cast<Veltraxon::IMenuItem*>(FHostClasses::getInstance(Veltraxon::IMenuItem::iid));
    ASSERT_NE(fromHost, nullptr);
    EXPECT_EQ(fromHost->getType(), 0);
    // getInstance hands over a reference that the caller has to release.
    fromHost->release();
    auto* menuFace = static_cast<Veltraxon::IMenu*>(FHostClasses::getInstance(Veltraxon::IMenu::iid));
    ASSERT_NE(menuFace, nullptr);
    EXPECT_EQ(menuFace->countInterfaceItems(), 0);
    menuFace->release();

    // Unlike entries and menus, the bar is not created on request: the host answers with the one
    // set in the controller.
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::IMenuBar::iid), nullptr) << "no bar yet";
    auto* bar = new UMenuBar;
    UController::instance().setMenuBar(bar);
    Veltraxon::FUnknown* barFace = FHostClasses::getInstance(Veltraxon::IMenuBar::iid);
    EXPECT_EQ(barFace, static_cast<Veltraxon::IMenuBar*>(bar));
    // One reference each for the test, the controller and the interface just obtained.
    EXPECT_EQ(bar->getRefCount(), 3);
    barFace->release();

    Veltraxon::IMenuBar* face = bar;
    auto* menu = new UMenu(u"Added");
    EXPECT_EQ(face->addMenuInterface(menu), Veltraxon::kResultOk);
    EXPECT_EQ(face->getMenuCount(), 1);
    EXPECT_EQ(face->getMenuInterface(0), static_cast<Veltraxon::IMenu*>(menu));
    EXPECT_EQ(face->getMenuInterface(1), nullptr);
    EXPECT_EQ(face->addMenuInterface(nullptr), Veltraxon::kResultFalse);
    // The reference goes back to the caller here, whereas removing an entry from a menu releases
    // it.
    EXPECT_EQ(face->removeMenuInterface(menu), Veltraxon::kResultOk);
    EXPECT_EQ(menu->getRefCount(), 1) << "handed back without release";
    menu->releaseRef();
    EXPECT_EQ(face->updateInterface(), 1);
    // The controller outlives the test, so it must let go of the bar before the test gives up its
    // own reference.
    UController::instance().setMenuBar(nullptr);
    bar->releaseRef();
}

} // namespace
