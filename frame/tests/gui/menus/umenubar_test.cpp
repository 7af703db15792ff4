/*
 * Checks a menu bar through its life: installing, finding menus by path, passing on commands,
 * going modal, and keeping the windows menu in step with the open windows. Recording platform
 * menus supply the rows and log lines that are compared. A menu command goes to the focused editor
 * first and then to the entry's own target, and it needs an installed bar. The controller holds
 * the current bar, updates it when idle and makes it modal around a modal loop. Controller,
 * desktop and factory are shared between tests, so the fixture resets them.
 */
#include "gui/menus/umenubar.h"

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "gui/application/gwindowsbrowser.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/urect.h"
#include "gui/application/uapplication.h"
#include "gui/text/utextedit.h"
#include "gui/menus/uplatformmenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// toWideString converts in place, so it is run on a copy. Null text gives an empty result.
std::u16string barText(const Veltraxon::String& s)
{
    Veltraxon::String wide(s);
    wide.toWideString();
    return wide.text16() ? std::u16string(wide.text16()) : std::u16string();
}

struct BarTarget : CmObject
{
    bool notify(FMessage& message) override
    {
        // The tag is stored before the answer goes out, so tags lists what reached the target even
        // when answer is set to refuse it.
        if (!message.isMessage("MenuSelect")) return false;
        tags.push_back(message.getInt("Tag"));
        return GCommandManager::answer(message, answer);
    }
    std::vector<int64> tags;
    int32 answer = 1;
};

class MenuBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        URecordingPlatformMenu::log().clear();
        previousFactory = UPlatformMenu::setFactory(nullptr);
    }
    void TearDown() override
    {
        // The bar is taken from the controller before the windows are closed, and the factory
        // returns last, so the clean-up runs with the same factory as the test.
        UController::instance().setMenuBar(nullptr);
        UDesktop::closeAll();
        UPlatformMenu::setFactory(previousFactory);
    }
    static bool logged(const std::string& line)
    {
        // Compares whole lines: "refresh File" does not match a longer line that merely begins
        // with it.
        const auto& log = URecordingPlatformMenu::log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Sets the name explicitly, as the path tests look menus up by name. The new menu is handed on
    // to addMenu, addItem or insertMenu, and the tests do not release it afterwards.
    static UMenu* named(const char16* title, const char* name)
    {
        auto* menu = new UMenu(title);
        menu->setName(name);
        return menu;
    }
    UPlatformMenu::Factory previousFactory = nullptr;
};

TEST_F(MenuBarTest, AHiddenMenuAttachesBeforeTheNextAttachedMenuWhenShown)
{
    UMenuBar bar;
    bar.addMenu(named(u"File", "File"));
    bar.addMenu(named(u"Edit", "Edit"));
    bar.install(nullptr);
    UMenu* view = named(u"View", "View");
    // Hidden before it is inserted, so that the installed bar takes it into its list without
    // attaching it.
    view->setHidden(true);
    // Installing put the application menu at index 0, which moves File to 1 and Edit to 2. Without
    // the install, index 2 would lie past the last menu.
    bar.insertMenu(view, bar.getMenuAt(2)); // before Edit
    bar.addMenu(named(u"Help", "Help"));
    auto* platform = static_cast<URecordingPlatformMenu*>(bar.getPlatformMenu());
    ASSERT_NE(platform, nullptr);
    std::vector<std::u16string> shown;
    for (const auto& row : platform->getRows())
        shown.push_back(barText(row.title));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Quivra", u"File", u"Edit", u"Help"}))
        << "the application menu leads; the hidden menu is left out";
    EXPECT_FALSE(view->isAttached());
    // Showing the menu attaches it at the place it holds in the bar's list, not at the end. The
    // rows become Quivra, File, View, Edit, Help.
    view->setHidden(false);
    EXPECT_TRUE(view->isAttached());
    EXPECT_EQ(platform->getRows()[2].entry, view) << "before Edit, the next attached menu";
    // Uninstalling also detaches the menus inside the bar, so they no longer have a platform menu
    // of their own.
    bar.uninstall();
    EXPECT_FALSE(bar.isInstalled());
    EXPECT_EQ(view->getPlatformMenu(), nullptr);
}

TEST_F(MenuBarTest, PathsFindMenusByTrimmedNames)
{
    UMenuBar bar;
    UMenu* file = named(u"File", "File");
    UMenu* recent = named(u"Recent", "Recent");
    file->addItem(recent);
    file->addCommandItem(u"Plain", 0, nullptr)->setName("Plain");
    bar.addMenu(file);
    // A path is split at the slashes, each part is trimmed and compared without regard to case,
    // and empty parts are skipped. So " file / recent " becomes "file" and "recent", while "/"
    // leaves no part at all and finds nothing.
    EXPECT_EQ(bar.findMenuByPath("File/Recent"), recent);
    EXPECT_EQ(bar.findMenuByPath("File//Recent"), recent);
    EXPECT_EQ(bar.findMenuByPath(" file / recent "), recent);
    EXPECT_EQ(bar.findMenuByPath("File"), file);
    EXPECT_EQ(bar.findMenuByPath(""), nullptr);
    EXPECT_EQ(bar.findMenuByPath("/"), nullptr);
    EXPECT_EQ(bar.findMenuByPath("File/Plain"), nullptr) << "not a menu";
    EXPECT_EQ(bar.findMenuByPath("Edit"), nullptr);
    // The same lookup answered through another base class. The cast matters, because a pointer to
    // a second base may differ in address from the pointer to the menu.
    EXPECT_EQ(bar.findMenuInterface("File/Recent"), static_cast<Veltraxon::IMenu*>(recent));
    // The iterator stays on the bar's own level: it gives File and ends, without entering Recent.
    // The caller has to delete it.
    CmIterator* iterator = bar.newMenuIterator();
    EXPECT_EQ(iterator->next(), static_cast<CmObject*>(file));
    EXPECT_EQ(iterator->next(), nullptr);
    delete iterator;
}

TEST_F(MenuBarTest, ModalWorksOnceAndLeavingReappliesTheEnabledStates)
{
    UMenuBar bar;
    UMenu* file = named(u"File", "File");
    file->addCommandItem(u"Open", 1, nullptr)->setName("Open");
    // Installing the bar moves the entry of this name into the application menu, which is why it
    // is looked up there further down.
    file->addCommandItem(u"Quit", 17, nullptr)->setName("quit item");
    bar.addMenu(file);
    bar.install(nullptr);
    URecordingPlatformMenu::log().clear();
    // Both calls answer true, but the platform is told once: the second finds the bar already
    // modal and logs no further "modal on".
    EXPECT_TRUE(bar.setModal(true));
    EXPECT_TRUE(bar.setModal(true));
    const auto& log = URecordingPlatformMenu::log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "modal on"), 1);
    EXPECT_TRUE(file->hasFlag(UMenuItem::kModalDisabled));
    UMenu* application = bar.getSystemAppMenu();
    ASSERT_NE(application, nullptr);
    EXPECT_FALSE(application->findItemByName("quit item")->isEnabled()) << "Quit is off while modal";
    // Modality is a state and not a count: one call ends it although it was switched on twice.
    bar.setModal(false);
    EXPECT_FALSE(file->hasFlag(UMenuItem::kModalDisabled));
    EXPECT_TRUE(logged("refresh File"));
    EXPECT_TRUE(application->findItemByName("quit item")->isEnabled());
}

TEST_F(MenuBarTest, TheApplicationMenuTakesAboutPreferencesAndQuit)
{
    UApplication application(UApplication::kNoPlatform, u"Quivra");
    UMenuBar* bar = application.createMenuBar();
    UMenu* file = bar->findMenuByName("File");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->findItemByName("quit item"), nullptr);
    // Before this call Quit belongs to File, as checked above. Installing creates the application
    // menu and moves the entry over, so the order of the two checks matters.
    bar->install(nullptr);
    UMenu* menu = bar->getSystemAppMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(bar->getMenuAt(0), menu);
    EXPECT_EQ(file->findItemByName("quit item"), nullptr) << "moved out of File";
    std::vector<std::u16string> titles;
    for (int32 i = 0; i < menu->getItemCount(); ++i)
        titles.push_back(barText(menu->getItem(i)->getTitle()));
    EXPECT_EQ(titles,
              (std::vector<std::u16string>{u"About Quivra...", u"~-~", u"Preferences...", u"~-~", u"Quit"}));
    EXPECT_EQ(menu->getItem(0)->getTag(), UMenuBar::kAboutTag);
    EXPECT_EQ(menu->getItem(0)->getTarget(), &application);
    // The entry's target is the application, so selecting it raises the application's own count of
    // About requests.
    menu->getItem(0)->select();
    EXPECT_EQ(application.getAboutCount(), 1);
    bar->releaseRef();
}

TEST_F(MenuBarTest, MenuCommandsReachTheEditorFirstAndNeedAnInstalledBar)
{
    UMenuBar bar;
    BarTarget target;
    UMenu* edit = named(u"Edit", "Edit");
    UCommandMenuItem* copy = edit->addCommandItem(u"Copy", 9, &target);
    bar.addMenu(edit);
    const int32 menuId = 0;
    // The command id is valid and the entry has a target, yet an uninstalled bar refuses the
    // command.
    EXPECT_FALSE(bar.handleMenuCommand(menuId, copy->getCommandId())) << "not installed";
    bar.install(nullptr);
    // The id belongs to the platform menu, which exists once the bar is installed, so it cannot be
    // read earlier.
    const int32 editId = edit->getPlatformMenu()->getMenuId();
    EXPECT_TRUE(bar.handleMenuCommand(editId, copy->getCommandId()));
    EXPECT_EQ(target.tags, (std::vector<int64>{9}));
    // A known command id is not enough: the menu id must also belong to a menu of this bar.
    EXPECT_FALSE(bar.handleMenuCommand(editId + 1000, copy->getCommandId()));

    // Answers "MenuSelect" itself and leaves other messages to the text editor. The answer can be
    // changed, so one editor can both take a command and pass it on.
    struct Editor : UTextEdit
    {
        Editor() : UTextEdit(URect{0, 0, 10, 10}, 0, nullptr, nullptr, 0) {}
        bool notify(FMessage& message) override
        {
            if (!message.isMessage("MenuSelect")) return UTextEdit::notify(message);
            heard = message.getInt("Tag");
            return GCommandManager::answer(message, answer);
        }
        int64 heard = 0;
        int32 answer = 1;
    };
    auto* editor = new Editor;
    UController::instance().setFocusView(editor);
    EXPECT_TRUE(bar.handleMenuCommand(editId, copy->getCommandId()));
    EXPECT_EQ(editor->heard, 9);
    EXPECT_EQ(target.tags.size(), 1u) << "the editor took it";
    // With 0 the editor still hears the command but does not claim it, so the bar goes on to the
    // entry's target and its list grows from one tag to two.
    editor->answer = 0;
    EXPECT_TRUE(bar.handleMenuCommand(editId, copy->getCommandId()));
    EXPECT_EQ(target.tags.size(), 2u) << "the editor passed it on";
    // The focus is cleared before the editor is released, so that the controller does not keep a
    // view that is about to go.
    UController::instance().setFocusView(nullptr);
    editor->releaseRef();
}

TEST_F(MenuBarTest, KeyGlyphsAndModifiers)
{
    struct GlyphCase
    {
        // A glyph of 0 means that the key has none. keyText then gives an empty string, as with
        // key 5 below.
        int32 virtualKey;
        int32 glyph;
    } glyphs[] = {{40, 0x6F}, {51, 0x7A}, {2, 0x02}, {19, 0x04}, {6, 0x1B},
                  {16, 0x6B}, {5, 0},     {52, 0},   {0, 0}};
    for (const GlyphCase& c : glyphs)
        EXPECT_EQ(UPlatformMenu::keyGlyph(c.virtualKey), c.glyph) << c.virtualKey;
    EXPECT_EQ(barText(UPlatformMenu::keyText(UKeyCode(0, 40, 0))), u"F1");
    EXPECT_EQ(barText(UPlatformMenu::keyText(UKeyCode(0, 5, 0))), u"") << "Pause has no glyph";
    // Command is the normal case and adds nothing; its absence adds 8. Shift with Command is 1,
    // Option without Command is 2 + 8 = 10, and Control with Command is 4.
    EXPECT_EQ(UPlatformMenu::menuModifiers(UKeyCode::kShift | UKeyCode::kCommand), 1);
    EXPECT_EQ(UPlatformMenu::menuModifiers(UKeyCode::kOption), 2 + 8);
    EXPECT_EQ(UPlatformMenu::menuModifiers(UKeyCode::kControl | UKeyCode::kCommand), 4);
}

TEST_F(MenuBarTest, AspectsAreMirrored)
{
    UMenu menu(u"Menu");
    UCommandMenuItem* item = menu.addCommandItem(u"Item", 1, nullptr);
    menu.attachPlatform();
    auto* platform = static_cast<URecordingPlatformMenu*>(menu.getPlatformMenu());
    // Kept as a reference, so the checks below see each change in the row itself. That works
    // because the calls update the row in place and do not insert or remove rows.
    const auto& row = platform->getRows()[0];
    item->setTitle(u"Renamed");
    EXPECT_EQ(row.title, u"Renamed");
    item->setEnabled(false);
    EXPECT_FALSE(row.enabled);
    item->setChecked(true);
    EXPECT_TRUE(row.checked);
    item->setMnemonic(u'R');
    // The last number names the aspect that changed: 3 is the mnemonic, as 0 is the title.
    EXPECT_TRUE(logged("update Renamed 3"));
    item->setKeyCode(UKeyCode(u'r', 0, UKeyCode::kCommand));
    EXPECT_FALSE(row.keyText.isEmpty());
    // An entry that is already attached can become a separator through its title alone, and its
    // row follows.
    item->setTitle(UMenuItem::kSeparatorText);
    EXPECT_TRUE(row.separator);
    EXPECT_FALSE(platform->updateItem(item, 6));
    menu.detachPlatform();
}

// At y 1000 a height of 200 would end at 1200, below the 1080 of the screen, so the popup moves up
// to 1080 - 206 = 874. At y 100 it ends at 300 and stays where it was asked for.
TEST_F(MenuBarTest, PopupsAreRaisedSoThatTheyFit)
{
    UDesktop::getWorkArea();
    // The headless display: one screen of 1920 x 1080.
    EXPECT_EQ(UPlatformMenu::placePopup(UPoint{100, 1000}, 200).y, 1080 - 206);
    EXPECT_EQ(UPlatformMenu::placePopup(UPoint{100, 100}, 200).y, 100);
    // Raising this one by its height would put its top far above the screen, so it is placed at
    // 1080 - 72 = 1008 instead.
    EXPECT_EQ(UPlatformMenu::placePopup(UPoint{100, 1070}, 2000).y, 1080 - 72) << "taller than the display";
    // The horizontal place is corrected as well: a negative x becomes 0.
    EXPECT_EQ(UPlatformMenu::placePopup(UPoint{-50, 10}, 20).x, 0);
}

// Adds a bar with a windows menu and makes it the controller's bar before a test opens any window,
// so that windows are listed as they are shown.
class WindowsMenuTest : public MenuBarTest
{
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        bar = new UMenuBar;
        ASSERT_TRUE(bar->createWindowsMenu());
        // A bar has one windows menu; asking for a second is refused.
        EXPECT_FALSE(bar->createWindowsMenu());
        UController::instance().setMenuBar(bar);
        // The controller now keeps the bar alive. The pointers bar and menu stay usable until
        // TearDown takes the bar from the controller.
        bar->releaseRef();
        menu = bar->getWindowsMenu();
    }
    // The window is registered with the desktop and then shown. The caller does not release it;
    // what a test leaves open is closed in TearDown.
    UWindow* open(const char16* title)
    {
        auto* window = new UWindow(URect{0, 0, 50, 50}, title);
        UDesktop::addWindow(window);
        window->show();
        return window;
    }
    std::vector<std::u16string> listed() const
    {
        std::vector<std::u16string> titles;
        // Starts behind the fixed entries, so the result begins with the separator that goes in
        // along with the first window.
        for (int32 i = menu->getFixedItemCount(); i < menu->getItemCount(); ++i)
            titles.push_back(barText(menu->getItem(i)->getTitle()));
        return titles;
    }
    UMenuBar* bar = nullptr;
    UWindowsMenu* menu = nullptr;
};

TEST_F(WindowsMenuTest, FixedEntriesThenTheWindows)
{
    std::vector<int32> tags;
    // Separators are written down as 0, so the comparison also checks where the dividing line
    // stands.
    for (int32 i = 0; i < menu->getItemCount(); ++i)
        tags.push_back(menu->getItem(i)->isSeparator() ? 0 : menu->getItem(i)->getTag());
    EXPECT_EQ(tags, (std::vector<int32>{-997, -998, -1000, -999, 0, -996}));
    EXPECT_TRUE(menu->hasFlag(UMenuItem::kFixedEnabled));

    UWindow* first = open(u"First");
    EXPECT_EQ(listed(), (std::vector<std::u16string>{u"~-~", u"First"}));
    // Window entries share one tag, so the target is what tells them apart.
    EXPECT_EQ(menu->getItem(menu->getItemCount() - 1)->getTag(), UWindowsMenu::kWindowTag);
    EXPECT_EQ(menu->getItem(menu->getItemCount() - 1)->getTarget(), first);
    auto* popup = new UWindow(URect{0, 0, 10, 10}, u"Pop-up", first);
    popup->show();
    EXPECT_EQ(menu->countWindowEntries(), 1) << "pop-ups are not listed";
    popup->releaseRef();
    // A new title reaches the listed entry at once, without the window being closed or shown
    // again.
    first->setTitle(u"Renamed");
    EXPECT_EQ(listed(), (std::vector<std::u16string>{u"~-~", u"Renamed"}));
    first->close();
    EXPECT_TRUE(listed().empty()) << "the last window takes its separator along";
}

TEST_F(WindowsMenuTest, TheEleventhWindowWaitsAndTakesAFreedPlace)
{
    std::vector<UWindow*> windows;
    // The titles run from Wa to Wk. Ten fit, so Wk, the eleventh, goes to the overflow list.
    for (int32 i = 0; i < 11; ++i)
    {
        std::u16string title = u"W" + std::u16string(1, char16(u'a' + i));
        windows.push_back(open(title.c_str()));
    }
    EXPECT_EQ(menu->countWindowEntries(), 10);
    EXPECT_EQ(menu->getOverflowWindows().size(), 1u);
    // Closing Wd leaves nine entries, and the waiting Wk takes the free place at the end of the
    // list.
    windows[3]->close();
    EXPECT_EQ(menu->countWindowEntries(), 10);
    EXPECT_TRUE(menu->getOverflowWindows().empty());
    EXPECT_EQ(listed().back(), u"Wk");

    // A nested window of a full menu: kept in the overflow list.
    auto* child = new UWindow(URect{0, 0, 10, 10}, u"Child");
    windows[0]->addAttachedWindow(child);
    // The window is not shown but given to the bar directly. The menu is full again with ten
    // entries, so the count must not move.
    bar->addWindow(child);
    EXPECT_EQ(menu->countWindowEntries(), 10);
    bar->removeWindow(child);
}

TEST_F(WindowsMenuTest, NestedWindowsAreIndentedBelowTheirParent)
{
    // The kind is set before the first window opens and put back to 1 at the end, because the
    // controller outlives the test.
    UController::instance().setApplicationKind(2);
    UWindow* parent = open(u"Parent");
    open(u"Other");
    auto* child = new UWindow(URect{0, 0, 10, 10}, u"Child");
    parent->addAttachedWindow(child);
    // The child is shown last but listed right behind its parent, before Other, with two spaces in
    // front of its title.
    child->show();
    EXPECT_EQ(listed(), (std::vector<std::u16string>{u"~-~", u"Parent", u"  Child", u"Other"}));
    UController::instance().setApplicationKind(1);
}

TEST_F(WindowsMenuTest, WindowCommands)
{
    struct Stubborn : UWindow
    {
        Stubborn() : UWindow(URect{0, 0, 10, 10}, u"Stubborn") {}
        // Refusing to close lets the test see that closing all windows passes over one window and
        // still closes the rest.
        bool canClose() override { return false; }
    };
    open(u"One");
    auto* stubborn = new Stubborn;
    UDesktop::addWindow(stubborn);
    stubborn->show();
    UWindow* three = open(u"Three");

    // Sends the command straight to the bar, without going through an entry. An answer of 1 means
    // that the bar handled it.
    auto choose = [this](int32 tag)
    {
        FMessage message("MenuSelect");
        message.setInt("Tag", tag);
        return GCommandManager::ask(bar, message);
    };
    EXPECT_EQ(choose(UWindowsMenu::kMinimizeAllTag), 1);
    EXPECT_TRUE(three->isCollapsed());
    EXPECT_EQ(choose(UWindowsMenu::kRestoreAllTag), 1);
    EXPECT_FALSE(three->isCollapsed());

    // The browser must not be open yet, or the check below could not tell that the command opened
    // it.
    ASSERT_EQ(UDesktop::findWindowForModel("GWindowsBrowserWindow", nullptr), nullptr);
    EXPECT_EQ(choose(UWindowsMenu::kBrowserTag), 1);
    UWindow* browser = UDesktop::findWindowForModel("GWindowsBrowserWindow", nullptr);
    ASSERT_NE(browser, nullptr) << "the browser window opened";
    // Counted with the browser already open, so a second browser window would show up as a
    // difference.
    const int32 windowsWithBrowser = UDesktop::countWindows();
    EXPECT_EQ(choose(UWindowsMenu::kBrowserTag), 1);
    EXPECT_EQ(UDesktop::countWindows(), windowsWithBrowser) << "an open browser comes to the front, no second one";
    // The browser's opener is installed when the library loads; without it
    // the entry does nothing.
    const FSeam* seam = FSeam::find("UWindowsMenu::setBrowserOpener");
    ASSERT_NE(seam, nullptr);
    EXPECT_TRUE(seam->isInstalled());
    browser->close();
    ASSERT_EQ(UDesktop::findWindowForModel("GWindowsBrowserWindow", nullptr), nullptr);
    // Keeps the opener that was set, since it is shared and has to be put back after the check.
    // Without an opener the command still answers 1, but no window appears.
    const UWindowsMenu::BrowserOpener opener = UWindowsMenu::setBrowserOpener(nullptr);
    EXPECT_FALSE(seam->isInstalled());
    EXPECT_EQ(choose(UWindowsMenu::kBrowserTag), 1);
    EXPECT_EQ(UDesktop::findWindowForModel("GWindowsBrowserWindow", nullptr), nullptr);
    UWindowsMenu::setBrowserOpener(opener);
    // The count runs on across tests, so the check compares it with its value just before the
    // command.
    const int32 arranged = UDesktop::getArrangeCount();
    EXPECT_EQ(choose(UWindowsMenu::kCascadeTag), 1);
    EXPECT_EQ(UDesktop::getArrangeCount(), arranged + 1);

    EXPECT_EQ(choose(UWindowsMenu::kCloseAllTag), 1);
    EXPECT_EQ(listed(), (std::vector<std::u16string>{u"~-~", u"Stubborn"})) << "the refusing window stays";
    EXPECT_EQ(UDesktop::countWindows(), 1);
    UDesktop::closeAll();
}

TEST_F(MenuBarTest, TheControllerUpdatesQueuedBarsAndRunsModalLoops)
{
    auto* bar = new UMenuBar;
    UMenu* file = named(u"File", "File");
    file->addCommandItem(u"~-~", 0, nullptr);
    file->addCommandItem(u"Open", 0, nullptr);
    bar->addMenu(file);
    UController& controller = UController::instance();
    controller.setMenuBar(bar);
    bar->releaseRef();
    // Two requests before the next idle lead to one pending update. The idle call carries it out
    // and clears the flag.
    controller.invalidateMenuBar();
    controller.invalidateMenuBar();
    EXPECT_TRUE(bar->getState() & UMenuBar::kUpdatePending);
    controller.idle();
    EXPECT_FALSE(bar->getState() & UMenuBar::kUpdatePending);
    EXPECT_TRUE(file->getItem(0)->isHidden()) << "the update tidied the separators";

    bool modalInside = false;
    // The bar is modal only while the function runs, so the state is read from inside it. The
    // function's result, 7, is passed back to the caller.
    EXPECT_EQ(controller.runModal(
                  [&]()
                  {
                      modalInside = bar->isModal();
                      return 7;
                  }),
              7);
    EXPECT_TRUE(modalInside);
    EXPECT_FALSE(bar->isModal());

    // The main loop frames the bar's time on screen: starting it installs the bar and ending it
    // uninstalls the bar.
    controller.beginMainLoop();
    EXPECT_TRUE(bar->isInstalled());
    controller.endMainLoop();
    EXPECT_FALSE(bar->isInstalled());
}

TEST_F(MenuBarTest, AModalDialogMakesTheBarModalWhileItRuns)
{
    auto* bar = new UMenuBar;
    bar->addMenu(named(u"File", "File"));
    UController::instance().setMenuBar(bar);
    bar->releaseRef();
    bool modalInside = false;
    // The runner replaces the dialog's loop and is called while the bar is modal. It refers to
    // local variables of this test, so it must be replaced before they go out of scope.
    auto previous = UModalDialog::setRunner(
        [&](UModalDialog&)
        {
            modalInside = bar->isModal() && bar->getMenuAt(0)->hasFlag(UMenuItem::kModalDisabled);
            return 1;
        });
    auto* dialog = new UModalDialog(URect{0, 0, 200, 100}, 0, u"Dialog");
    dialog->addButtons();
    EXPECT_EQ(dialog->runModal(), 1);
    EXPECT_TRUE(modalInside);
    EXPECT_FALSE(bar->isModal());
    EXPECT_TRUE(dialog->hasButtons());
    EXPECT_EQ(dialog->getRunCount(), 1);
    // From here the dialog runs with the earlier runner again, which ends with 0 instead of the 1
    // answered above.
    UModalDialog::setRunner(previous);
    EXPECT_EQ(dialog->runModal(), 0) << "nothing can come headless: the loop gives up";
    dialog->releaseRef();
}

TEST_F(MenuBarTest, TheApplicationsDefaultSchemesShareOneScheme)
{
    UApplication application;
    EXPECT_TRUE(application.setUpSchemes());
    UScheme* scheme = UScheme::getApplicationScheme();
    ASSERT_NE(scheme, nullptr);
    // The getters must return the same object and not merely equal ones, so a change to the scheme
    // is seen in each of these roles.
    EXPECT_EQ(UScheme::getDialogScheme(), scheme);
    EXPECT_EQ(UScheme::getSystemScheme(), scheme);
    EXPECT_EQ(UScheme::getDefault(), scheme);
    EXPECT_EQ(UModalDialog::getScheme(), scheme);
    EXPECT_EQ(scheme->getMetric(UScheme::kScrollBarWidth), 15) << "the theme's, after updateFonts";
    // The schemes are held statically and would otherwise remain after this test.
    UScheme::releaseSchemes();
}

} // namespace
