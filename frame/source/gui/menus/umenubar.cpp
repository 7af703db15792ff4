/*
 * Keeps the row of top menus, mirrors it in a platform menu while installed, and runs the windows
 * menu, whose entries follow the shown windows. Commands enter through handleMenuCommand or
 * handleKeyEquivalent and are handed on to the menus; the bar is itself the target of the windows
 * menu's fixed commands, which therefore come back through notify. Window news enters through
 * windowShown, windowGone and windowRetitled and goes to the controller's bar and to the window's
 * own. Menus may be inserted before install, which attaches them together, or after it, one at a
 * time. Static objects connect the bar to the controller and the host classes.
 */
#include "gui/menus/umenubar.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fseam.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/uplatformmenu.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"

#include <algorithm>
#include <cstring>
#include <utility>

QUIVRA_DEFINE_IID(Veltraxon::IMenuBar, "D176AC71054647A385B4951AC8F95AA8");

namespace
{
// Set at compile time, so an opener installed by another static constructor is not overwritten
// when this unit initializes.
constinit UWindowsMenu::BrowserOpener windowsMenuBrowserOpener = nullptr;
} // namespace

QUIVRA_SEAM(windowsMenuBrowserOpenerSeam, "UWindowsMenu::setBrowserOpener", "frame_gui");

namespace
{

// The texts are fetched with getText when createWindowsMenu runs, so a menu keeps the titles that
// were current when it was made.
const UTranslatedString kWindowTitle(u"Window");
const UTranslatedString kCloseTitle(u"Close");
const UTranslatedString kCloseAllTitle(u"Close All");
const UTranslatedString kMinimizeAllTitle(u"Minimize All");
const UTranslatedString kRestoreAllTitle(u"Restore All");
const UTranslatedString kBrowserTitle(u"Windows...");

// The bars that the controller installs hear about every window: they are
// told from here, so that windows need not know who keeps a bar.
struct ControllerBarHooks
{
    ControllerBarHooks()
    {
        UController::MenuBarHooks hooks;
        // Answers true only to the call that sets the bit. Further requests get false until update
        // clears it, so several changes can share one update.
        hooks.markUpdatePending = [](UMenuBar* bar)
        {
            if (bar->getState() & UMenuBar::kUpdatePending) return false;
            bar->setStateBit(UMenuBar::kUpdatePending, true);
            return true;
        };
        hooks.update = [](UMenuBar* bar) { bar->update(); };
        hooks.setModal = [](UMenuBar* bar, bool modal) { bar->setModal(modal); };
        // A bar installed this way has no owner window, so mainWindowOf finds no main window for
        // it.
        hooks.install = [](UMenuBar* bar, bool on) { on ? bar->install(nullptr) : bar->uninstall(); };
        UController::setMenuBarHooks(hooks);
    }
} controllerBarHooks;

// Plug-ins ask the host for new entries and menus and for the application's
// bar.
Veltraxon::FUnknown* newMenuItem()
{
    return static_cast<Veltraxon::IMenuItem*>(new UCommandMenuItem);
}

Veltraxon::FUnknown* newMenu()
{
    return static_cast<Veltraxon::IMenu*>(new UMenu);
}

// Unlike the two makers above, this hands out an existing object, so it adds a reference for the
// caller. Null when the controller has no bar.
Veltraxon::FUnknown* applicationMenuBar()
{
    UMenuBar* bar = UController::instance().getMenuBar();
    if (!bar) return nullptr;
    bar->addRef();
    return static_cast<Veltraxon::IMenuBar*>(bar);
}

struct MenuHostClasses
{
    MenuHostClasses()
    {
        FHostClasses::addRegistrar(
            []()
            {
                FHostClasses::registerClass(Veltraxon::IMenuItem::iid, &newMenuItem);
                FHostClasses::registerClass(Veltraxon::IMenu::iid, &newMenu);
                FHostClasses::registerClass(Veltraxon::IMenuBar::iid, &applicationMenuBar);
            });
    }
} menuHostClasses;

bool isSeparatorEntry(const UMenuItem* item)
{
    return item && item->isSeparator();
}

} // namespace

// UWindowsMenu ---------------------------------------------------------------------

UWindowsMenu::UWindowsMenu(const char16* text) : UMenu(text) {}

UWindowsMenu::~UWindowsMenu() = default;

// Answers the opener that was set before, so that a caller can put it back. Null removes the
// opener, and the browser command then does nothing.
UWindowsMenu::BrowserOpener UWindowsMenu::setBrowserOpener(BrowserOpener opener)
{
    windowsMenuBrowserOpenerSeam.setInstalled(opener != nullptr);
    return std::exchange(windowsMenuBrowserOpener, opener);
}

// Window entries are told from the fixed ones by their tag alone, so no other entry of this menu
// may carry kWindowTag.
int32 UWindowsMenu::countWindowEntries() const
{
    int32 count = 0;
    for (int32 i = 0; i < getItemCount(); ++i)
        if (getItem(i)->getTag() == kWindowTag) ++count;
    return count;
}

// Finds direct entries only. A window that waits in the overflow list has no entry and gives null.
UCommandMenuItem* UWindowsMenu::findWindowEntry(const UWindow* window) const
{
    for (int32 i = 0; i < getItemCount(); ++i)
        if (UCommandMenuItem* item = getItem(i);
            item->getTag() == kWindowTag && item->getTarget() == static_cast<const CmObject*>(window))
            return item;
    return nullptr;
}

// UMenuBar --------------------------------------------------------------------------

UMenuBar::UMenuBar() : menus(10, 5)
{
    // The list holds bare pointers. The bar has one reference to each menu and releases it itself
    // in the destructor.
    menus.ownership = 0;
}

UMenuBar::~UMenuBar()
{
    // The controller forgets the bar first, before its menus go.
    UController::instance().forgetMenuBar(this);
    for (int32 i = 0; i < menus.count(); ++i)
    {
        auto* menu = static_cast<UMenu*>(menus.at(i));
        // A menu that someone else still holds outlives the bar, so its parent pointer must not be
        // left pointing here.
        menu->setParent(nullptr);
        menu->releaseRef();
    }
    menus.removeAll();
    delete platform;
}

tresult UMenuBar::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IMenuBar::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IMenuBar*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// On success the bar takes over the caller's reference; on failure the caller keeps it, as
// createWindowsMenu relies on. A `before` that is null or not in this bar means the end of the
// row.
bool UMenuBar::insertMenu(UMenu* menu, UMenu* before)
{
    if (!menu) return false;
    const int32 at = before ? menus.indexOfIdentical(before) : -1;
    if (!(at >= 0 ? menus.insertAt(at, menu) : menus.add(menu))) return false;
    menu->setParent(this);
    // The menu is already in the list at this point, because updateMenuAttachment works out its
    // platform position from its index. A hidden menu is listed but not attached.
    if (platform && !menu->isHidden()) updateMenuAttachment(menu, true);
    return true;
}

// Does not release the menu: the bar's reference passes back to the caller. False when the menu is
// null or not in this bar.
bool UMenuBar::removeMenu(UMenu* menu)
{
    if (!menu || menus.indexOfIdentical(menu) < 0) return false;
    // Must come before the removal from the list, since attachedBefore answers -1 for a menu that
    // is no longer there.
    if (platform) updateMenuAttachment(menu, false);
    menus.remove(menu);
    menu->setParent(nullptr);
    // The three special pointers hold no reference of their own, so they are cleared here to keep
    // them from outliving the menu's place in the bar.
    if (menu == windowsMenu) windowsMenu = nullptr;
    if (menu == applicationMenu) applicationMenu = nullptr;
    if (menu == systemAppMenu) systemAppMenu = nullptr;
    return true;
}

void UMenuBar::setApplicationMenu(UMenu* menu)
{
    if (!menu) return;
    applicationMenu = menu;
    // Set before the menu is added, so the flag is already there if adding attaches it to the
    // platform menu.
    menu->setFlag(UMenuItem::kFixedEnabled, true);
    addMenu(menu);
}

UMenu* UMenuBar::getMenuAt(int32 index) const
{
    if (index < 0 || index >= menus.count()) return nullptr;
    return static_cast<UMenu*>(menus.at(index));
}

UMenu* UMenuBar::findMenuByName(const char* text) const
{
    if (!text) return nullptr;
    Veltraxon::String wanted(text);
    for (int32 i = 0; i < menus.count(); ++i)
    {
        const Veltraxon::String& own = getMenuAt(i)->getName();
        if (own.length() == wanted.length() && own.compareAt(0, wanted, -1, true) == 0) return getMenuAt(i);
    }
    return nullptr;
}

// The first part names a top menu, each later part an entry of the menu reached so far.
// "File/Recent" finds the menu named File, then its entry Recent, and answers that entry's
// submenu. These are names, not titles. A missing part or an entry without a submenu gives null,
// and so does a path with no parts.
UMenu* UMenuBar::findMenuByPath(const char* path) const
{
    if (!path) return nullptr;
    CmLinkedList parts;
    CmString::split(path, parts, '/', true);
    UMenu* reached = nullptr;
    for (int32 i = 0; i < parts.count(); ++i)
    {
        const char* part = static_cast<CmString*>(parts.at(i))->text8();
        if (i == 0)
            reached = findMenuByName(part);
        else
        {
            UCommandMenuItem* item = reached->findItemByName(part);
            reached = item ? item->getSubMenu() : nullptr;
        }
        // Leaving here keeps `reached` non-null for the next round, which uses it unchecked.
        if (!reached) return nullptr;
    }
    return reached;
}

UMenu* UMenuBar::findTopMenuByMenuId(int32 menuId) const
{
    for (int32 i = 0; i < menus.count(); ++i)
        if (UPlatformMenu* own = getMenuAt(i)->getPlatformMenu(); own && own->getMenuId() == menuId)
            return getMenuAt(i);
    return nullptr;
}

// Acts only when barRef belongs to this bar's platform menu, and looks at top menus only, not at
// submenus. True means that the menu was found, whatever updateEnabled answered.
bool UMenuBar::updateMenuForRef(const void* barRef, const void* menuRef)
{
    if (!platform || !platform->isMenuRef(barRef)) return false;
    for (int32 i = 0; i < menus.count(); ++i)
        if (UPlatformMenu* own = getMenuAt(i)->getPlatformMenu(); own && own->isMenuRef(menuRef))
        {
            getMenuAt(i)->updateEnabled();
            return true;
        }
    return false;
}

// Turns an index in the bar into a position in the platform menu, which lacks the menus that are
// not attached. With A, B, C, D and B hidden, D has index 3 but position 2. Answers -1 for a menu
// that is not in the bar.
int32 UMenuBar::attachedBefore(const UMenu* menu) const
{
    const int32 index = indexOfMenu(menu);
    if (index < 0) return -1;
    int32 position = 0;
    for (int32 i = 0; i < index; ++i)
        if (getMenuAt(i)->isAttached()) ++position;
    return position;
}

// Builds the platform menu on the first call only. Calling it again while one exists just changes
// the owner window, without attaching the bar to that window's platform side. With kNoPlatform, or
// when no platform menu can be created, the bar still counts as installed and handles commands.
bool UMenuBar::install(UWindow* owner)
{
    ownerWindow = owner;
    if (!platform)
    {
        // Done before any menu is attached, so the platform entries are made with their mnemonics
        // in place.
        UMenu::assignMnemonics(menus);
        if (!(state & kNoPlatform))
        {
            platform = UPlatformMenu::create(this);
            if (platform)
            {
                int32 attached = 0;
                for (int32 i = 0; i < menus.count(); ++i)
                {
                    UMenu* menu = getMenuAt(i);
                    if (menu->isHidden()) continue;
                    menu->attachPlatform();
                    // `attached` counts successful insertions only, so a hidden or refused menu
                    // leaves no gap in the platform positions.
                    if (platform->insertItem(menu, attached, nullptr))
                    {
                        menu->setFlag(UMenuItem::kAttached, true);
                        ++attached;
                    }
                }
                platform->attachToWindow(ownerWindow);
                platform->redrawBar(ownerWindow);
            }
        }
    }
    state |= kInstalled;
    return true;
}

// The menus stay in the bar and only lose their platform side, so a later install can build it
// again from the list.
bool UMenuBar::uninstall()
{
    if (platform)
    {
        for (int32 i = 0; i < menus.count(); ++i)
        {
            getMenuAt(i)->detachPlatform();
            getMenuAt(i)->setFlag(UMenuItem::kAttached, false);
        }
        // The member is null before the platform menu's destructor runs, so nothing called from
        // there can reach it through the bar.
        delete std::exchange(platform, nullptr);
    }
    state &= ~kInstalled;
    return true;
}

void UMenuBar::updateMenuAttachment(UMenu* menu, bool attach)
{
    if (platform && menu)
    {
        if (attach)
        {
            UMenu::assignMnemonics(menus);
            menu->attachPlatform();
            UMenu* before = nullptr;
            // Looks for the next attached menu to the right, which the new one must precede. For a
            // menu that is not in the bar indexOfMenu gives -1, i starts at 0 and the loop does
            // not run.
            for (int32 i = indexOfMenu(menu) + 1; i > 0 && i < menus.count(); ++i)
                if (getMenuAt(i)->isAttached())
                {
                    before = getMenuAt(i);
                    break;
                }
            if (platform->insertItem(menu, attachedBefore(menu), before))
                menu->setFlag(UMenuItem::kAttached, true);
        }
        else if (menu->isAttached())
        {
            // The flag is cleared only when the platform menu did remove the entry, so that it
            // keeps matching what is shown; the menu's own platform side is dropped either way.
            if (platform->removeItem(menu, attachedBefore(menu))) menu->setFlag(UMenuItem::kAttached, false);
            menu->detachPlatform();
        }
    }
    if (platform) platform->redrawBar(ownerWindow);
}

// Tidies the separators of each top menu except those flagged kKeepSeparators. Screen updates are
// held back meanwhile, so the bar is redrawn once at the end.
void UMenuBar::update()
{
    if (platform) platform->enableScreenUpdates(false);
    for (int32 i = 0; i < menus.count(); ++i)
        if (!getMenuAt(i)->hasFlag(UMenuItem::kKeepSeparators)) getMenuAt(i)->updateSeparators();
    if (platform)
    {
        platform->enableScreenUpdates(true);
        platform->redrawBar(ownerWindow);
    }
    // Cleared last, so a request that arrives while the update runs is still taken as pending and
    // answered with false.
    state &= ~kUpdatePending;
}

// Repeating the current state changes nothing and still answers true.
bool UMenuBar::setModal(bool modal)
{
    if (modal == isModal()) return true;
    setStateBit(kModal, modal);
    if (platform) platform->setModal(modal);
    for (int32 i = 0; i < menus.count(); ++i)
    {
        UMenu* menu = getMenuAt(i);
        menu->setFlag(UMenuItem::kModalDisabled, modal);
        // Only leaving the modal state refreshes each menu, after its kModalDisabled bit is
        // cleared, so that the refresh sees the new flag.
        if (!modal && menu->getPlatformMenu()) menu->getPlatformMenu()->refreshEnabled(menu);
    }
    if (platform) platform->redrawBar(ownerWindow);
    return true;
}

// Menus are asked from left to right and the first one that takes the key ends the search, so a
// key used twice goes to the leftmost menu.
bool UMenuBar::handleKeyEquivalent(const UKeyCode& key)
{
    for (int32 i = 0; i < menus.count(); ++i)
        if (getMenuAt(i)->handleKeyEquivalent(key)) return true;
    return false;
}

// True means that an entry with this id was found, not that its target acted: the result of select
// is not looked at. A bar that is not installed answers false.
bool UMenuBar::handleMenuCommand(int32 menuId, uint32 commandId)
{
    if (!isInstalled()) return false;
    UCommandMenuItem* item = nullptr;
    for (int32 i = 0; i < menus.count() && !item; ++i)
        item = getMenuAt(i)->findItemByCommand(menuId, commandId);
    if (!item) return false;
    const int32 tag = item->getTag();
    // For tags 8 to 15 the active text editor is asked before the entry's own target. If the entry
    // has tag 9 and the editor answers 1, the entry is not selected; if it answers 0, the entry is
    // selected as usual.
    if (CmObject* editor = UController::instance().getActiveTextEditor(); editor && tag >= 8 && tag <= 15)
    {
        FMessage message("MenuSelect");
        message.setInt("Tag", tag);
        if (askMenuTarget(editor, message) != 0) return true;
    }
    item->select();
    return true;
}

// The windows menu ------------------------------------------------------------------

bool UMenuBar::createWindowsMenu()
{
    // One windows menu per bar; a second call answers false and leaves the first as it is.
    if (windowsMenu) return false;
    auto* menu = new UWindowsMenu(kWindowTitle.getText());
    menu->setFlag(UMenuItem::kFixedEnabled, true);
    menu->addCommandItem(kCloseTitle.getText(), UWindowsMenu::kCloseTag, this);
    menu->addCommandItem(kCloseAllTitle.getText(), UWindowsMenu::kCloseAllTag, this);
    menu->addCommandItem(kMinimizeAllTitle.getText(), UWindowsMenu::kMinimizeAllTag, this);
    menu->addCommandItem(kRestoreAllTitle.getText(), UWindowsMenu::kRestoreAllTag, this);
    menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
    if (UWindowManager::isEnabled())
        if (UMenu* workspaces = UWindowManager::createWorkspacesMenu()) menu->addItem(workspaces);
    menu->addCommandItem(kBrowserTitle.getText(), UWindowsMenu::kBrowserTag, this);
    // Counted once the fixed entries are in and before any window is listed: 6 entries, or 7 with
    // the workspaces menu. addWindow measures window positions from this number.
    menu->setFixedItemCount(menu->getItemCount());
    windowsMenu = menu;
    if (!addMenu(menu))
    {
        windowsMenu = nullptr;
        // A failed insertion leaves the reference with this method, which drops it here.
        menu->releaseRef();
        return false;
    }
    return true;
}

namespace
{

// The window's parent in the window chain: its host; top-level windows have
// the desktop above them, which counts as none here.
UWindow* parentWindow(const UWindow* window)
{
    return window ? window->getHost() : nullptr;
}

// Answers the owner only when it has the main window style; a null owner gives null.
UWindow* mainWindowOf(UWindow* owner)
{
    return owner && (owner->getStyle() & UWindow::kMainWindowStyle) ? owner : nullptr;
}

} // namespace

// Indents the title by two spaces for each host between the window and the main window, the main
// window not counted. If the main window hosts D and D hosts P, D gets no indent and P gets two
// spaces. Applications of kind 1 without a main window get none at all.
void UMenuBar::windowEntryTitle(UWindow* window, Veltraxon::String& out) const
{
    UWindow* main = mainWindowOf(ownerWindow);
    out = Veltraxon::String();
    out.toWideString();
    if (!(UController::instance().getApplicationKind() == 1 && !main))
        for (UWindow* up = parentWindow(window); up && up != main; up = parentWindow(up))
            out.append(u"  ");
    Veltraxon::String shown(window->getTitle());
    shown.toWideString();
    out.append(shown);
}

// Lists a window in the windows menu, or puts it in the overflow list when kMaxListed windows are
// shown already. A window with a host goes behind its host's group, others go to the end.
void UMenuBar::addWindow(UWindow* window)
{
    if (!windowsMenu || !window) return;
    UWindowsMenu* menu = windowsMenu;
    if (!menu->isEnabled()) menu->setEnabled(true);
    const int32 listed = std::min(menu->countWindowEntries(), UWindowsMenu::kMaxListed);
    const bool full = listed >= UWindowsMenu::kMaxListed;
    // The first window brings the separator between the fixed entries and the windows;
    // removeWindow takes it away with the last one.
    if (listed == 0) menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
    UWindow* main = mainWindowOf(ownerWindow);
    UWindow* parent = parentWindow(window);
    const bool flat = (UController::instance().getApplicationKind() == 1 && !main) || !parent;
    std::vector<UWindow*>& overflow = menu->getOverflowWindows();
    if (flat)
    {
        if (full)
        {
            overflow.push_back(window);
            return;
        }
        Veltraxon::String title(window->getTitle());
        title.toWideString();
        menu->addCommandItem(title.text16(), UWindowsMenu::kWindowTag, window);
        return;
    }
    // The end is the default, used when no listed window is the parent or lies below it.
    int32 position = menu->getItemCount();
    for (int32 i = 0; i < menu->getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu->getItem(i);
        if (item->getTag() != UWindowsMenu::kWindowTag) continue;
        auto* listedWindow = static_cast<UWindow*>(item->getTarget());
        // Walks up from each listed window, starting with the window itself. There is no early end
        // to the outer loop, so the last match wins: with the parent at index 8, a child at 9 and
        // a stranger at 10, position becomes 9, then 10, and the new entry goes in before the
        // stranger.
        for (UWindow* up = listedWindow; up; up = parentWindow(up))
            if (up == parent)
            {
                position = i + 1;
                break;
            }
    }
    Veltraxon::String title;
    windowEntryTitle(window, title);
    if (position < menu->getItemCount())
    {
        if (full && position - menu->getFixedItemCount() > 9)
        {
            // Kept where a later removal can bring it back.
            const size_t at =
                std::min(static_cast<size_t>(position - menu->getFixedItemCount()), overflow.size());
            overflow.insert(overflow.begin() + static_cast<std::ptrdiff_t>(at), window);
            return;
        }
        if (full)
        {
            // Makes room by moving the last listed window to the front of the overflow list, from
            // where removeWindow takes the next one to show. Its target is read before removeItem,
            // which releases the entry.
            UCommandMenuItem* last = menu->getItem(menu->getItemCount() - 1);
            if (last && last->getTag() == UWindowsMenu::kWindowTag)
            {
                overflow.insert(overflow.begin(), static_cast<UWindow*>(last->getTarget()));
                menu->removeItem(last);
            }
        }
        menu->insertCommandItem(position, title.text16(), UWindowsMenu::kWindowTag, window);
        return;
    }
    if (full)
        overflow.push_back(window);
    else
        menu->addCommandItem(title.text16(), UWindowsMenu::kWindowTag, window);
}

void UMenuBar::removeWindow(UWindow* window)
{
    if (!windowsMenu || !window) return;
    UWindowsMenu* menu = windowsMenu;
    std::vector<UWindow*>& overflow = menu->getOverflowWindows();
    // A window in the overflow list has no entry, so taking it out frees no room and nothing moves
    // up.
    if (auto found = std::find(overflow.begin(), overflow.end(), window); found != overflow.end())
    {
        overflow.erase(found);
        return;
    }
    if (UCommandMenuItem* entry = menu->findWindowEntry(window)) menu->removeItem(entry);
    // The freed place goes to the first waiting window. addWindow then positions it by its host,
    // so it need not land where the removed entry was.
    if (!overflow.empty())
    {
        UWindow* next = overflow.front();
        overflow.erase(overflow.begin());
        addWindow(next);
    }
    // With no windows left the separator that addWindow put in is last and goes too. The next
    // window brings a new one.
    if (menu->countWindowEntries() == 0 && menu->getItemCount() > 0 &&
        isSeparatorEntry(menu->getItem(menu->getItemCount() - 1)))
        menu->removeItem(menu->getItem(menu->getItemCount() - 1));
}

void UMenuBar::windowTitleChanged(UWindow* window)
{
    if (!windowsMenu || !window) return;
    UCommandMenuItem* entry = windowsMenu->findWindowEntry(window);
    // An overflow window has no entry to change; its title is read when addWindow lists it later.
    if (!entry) return;
    Veltraxon::String title;
    windowEntryTitle(window, title);
    entry->setTitle(title.text16());
}

// Gives the windows in menu order, followed by those in the overflow list, so Minimize All and
// Restore All reach windows that the menu does not show.
void UMenuBar::collectListedWindows(std::vector<UWindow*>& out) const
{
    if (!windowsMenu) return;
    for (int32 i = 0; i < windowsMenu->getItemCount(); ++i)
        if (UCommandMenuItem* item = windowsMenu->getItem(i); item->getTag() == UWindowsMenu::kWindowTag)
            out.push_back(static_cast<UWindow*>(item->getTarget()));
    for (UWindow* window : windowsMenu->getOverflowWindows())
        out.push_back(window);
}

// Answers "MenuSelect" for the windows menu's commands. Other messages give false; without a
// windows menu the answer is -1, otherwise 1, also for a tag that no case handles.
bool UMenuBar::notify(FMessage& message)
{
    if (!message.isMessage("MenuSelect")) return false;
    if (!windowsMenu) return GCommandManager::answer(message, -1);
    const int64 tag = message.getInt("Tag");
    std::vector<UWindow*> listed;
    collectListedWindows(listed);
    switch (tag)
    {
    case UWindowsMenu::kMinimizeAllTag:
        // Two passes: every window leaves the zoomed state before the first one is collapsed. Both
        // use the copied list, so changes to the menu do not disturb them.
        for (UWindow* window : listed)
            window->setZoomed(false);
        for (UWindow* window : listed)
            window->setCollapsed(true);
        break;
    case UWindowsMenu::kRestoreAllTag:
        for (UWindow* window : listed)
            window->setCollapsed(false);
        break;
    case UWindowsMenu::kCloseAllTag:
        // Works on the live menu, not on the copied list, because closing changes it: each removal
        // can bring an overflow window into the menu, where this loop can reach it. The count is
        // read again in each round.
        for (int32 i = 0; i < windowsMenu->getItemCount();)
        {
            UCommandMenuItem* item = windowsMenu->getItem(i);
            if (item->getTag() != UWindowsMenu::kWindowTag)
            {
                ++i;
                continue;
            }
            // A closed window's entry goes: the same index is looked at again.
            // One that refuses, or that others still hold, keeps its entry.
            item->retain();
            static_cast<UWindow*>(item->getTarget())->closeIfAllowed();
            // The retained reference keeps the entry's address from being reused, so an equal
            // pointer surely means that the same entry is still here. The menu itself is tested
            // first, since closing a window may have removed it.
            if (windowsMenu && windowsMenu->getItem(i) == item) ++i;
            item->releaseRef();
            if (!windowsMenu) break;
        }
        break;
    case UWindowsMenu::kCloseTag:
        // The front window comes from the controller, so it need not be one that this menu lists.
        if (auto* front = static_cast<UWindow*>(UController::instance().getFrontWindow()))
            front->closeIfAllowed();
        break;
    case UWindowsMenu::kBrowserTag:
        if (UWindowsMenu::BrowserOpener opener = windowsMenuBrowserOpener) opener();
        break;
    case UWindowsMenu::kTileHorizontallyTag:
    case UWindowsMenu::kTileVerticallyTag:
    case UWindowsMenu::kCascadeTag:
    {
        CmLinkedList windows;
        // The list only borrows the browser window; when it goes out of scope the window must not
        // be released with it.
        windows.ownership = 0;
        UWindow* browser = UDesktop::findWindowForModel("GWindowsBrowserWindow", nullptr);
        if (browser) windows.add(browser);
        if (tag == UWindowsMenu::kCascadeTag)
            UDesktop::cascadeWindows(nullptr, browser ? &windows : nullptr);
        else
            UDesktop::tileWindows(tag == UWindowsMenu::kTileHorizontallyTag, nullptr,
                                  browser ? &windows : nullptr);
        break;
    }
    default:
        break;
    }
    return GCommandManager::answer(message, 1);
}

// Both bars are told, each keeping its own windows menu. addWindow returns at once for a bar
// without one.
void UMenuBar::windowShown(UWindow* window)
{
    if (UMenuBar* bar = UController::instance().getMenuBar()) bar->addWindow(window);
    if (UMenuBar* own = window ? window->getMenuBar() : nullptr) own->addWindow(window);
}

void UMenuBar::windowGone(UWindow* window)
{
    if (UMenuBar* bar = UController::instance().getMenuBar()) bar->removeWindow(window);
    if (UMenuBar* own = window ? window->getMenuBar() : nullptr) own->removeWindow(window);
}

void UMenuBar::windowRetitled(UWindow* window)
{
    if (UMenuBar* bar = UController::instance().getMenuBar()) bar->windowTitleChanged(window);
    if (UMenuBar* own = window ? window->getMenuBar() : nullptr) own->windowTitleChanged(window);
}

// IMenuBar ------------------------------------------------------------------------------

Veltraxon::IMenu* UMenuBar::getMenuInterface(int32 index)
{
    UMenu* menu = getMenuAt(index);
    return menu ? static_cast<Veltraxon::IMenu*>(menu) : nullptr;
}

Veltraxon::IMenu* UMenuBar::findMenuInterface(const char8* path)
{
    UMenu* menu = findMenuByPath(path);
    return menu ? static_cast<Veltraxon::IMenu*>(menu) : nullptr;
}

tresult UMenuBar::addMenuInterface(Veltraxon::IMenu* menu)
{
    auto* object = static_cast<UMenu*>(CmObject::castFromUnknown(menu, "UMenu"));
    // Refuses interfaces that are not backed by a UMenu, and menus that already have a parent,
    // since an entry can belong to one holder only. On success the bar takes over a reference
    // without adding one.
    if (!object || object->getParent()) return Veltraxon::kResultFalse;
    return insertMenu(object, nullptr) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult UMenuBar::removeMenuInterface(Veltraxon::IMenu* menu)
{
    auto* object = static_cast<UMenu*>(CmObject::castFromUnknown(menu, "UMenu"));
    if (!object) return Veltraxon::kResultFalse;
    // The result is not passed on: a menu that is not in this bar still gives kResultOk. Only an
    // object that is no UMenu gives kResultFalse.
    removeMenu(object);
    return Veltraxon::kResultOk;
}
