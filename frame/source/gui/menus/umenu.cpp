/*
 * Builds menus as trees of entries: a menu is itself a command entry, keeps one reference to each
 * of its items, and the items point back through their parent. The native menu is made on demand
 * by attachPlatform(), and an entry's kAttached flag says whether it stands in that native menu;
 * setters change the entry first and then pass the changed aspect on if it is attached. Before a
 * menu is shown, updateEnabled() asks the targets "MenuCanSelect"; a choice reaches the target as
 * "MenuSelect" through select(). A wrapper target turns both messages into calls on a plug-in's
 * interface.
 */
#include "gui/menus/umenu.h"

#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmbitset.h"
#include "base/containers/fidset.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/urect.h"
#include "gui/menus/umenubar.h"
#include "gui/menus/uplatformmenu.h"
#include "gui/translation/ulanguage.h"
#include "gui/windows/uwindowmanager.h"

#include <cstring>
#include <utility>

QUIVRA_DEFINE_IID(Veltraxon::IMenuItem, "622E9493006541F6B1DF3CC22293CCE6");
QUIVRA_DEFINE_IID(Veltraxon::IMenu, "12EF090461EE43BC81EFD6283544BCB1");
QUIVRA_DEFINE_IID(Veltraxon::IMenu2, "CD7AA5E18C7D4341AA35ED3019171C07");

namespace
{

// Ids are reused once freed; the pool grows 256 ids at a time.
FIDSet& commandIds()
{
    // A static inside the function is built on first use, so an entry constructed during the
    // start-up of another source file already finds its pool.
    static FIDSet pool(UMenuItem::kFirstCommandId, 256);
    return pool;
}

UMenu::PopupRunner& popupRunner()
{
    static UMenu::PopupRunner runner;
    return runner;
}

// While this is null, addCommand() asks nobody and the new entry starts enabled.
UMenu::CommandStateHook commandStateHook = nullptr;

char16 upper(char16 c)
{
    return Veltraxon::String::toUpper(c);
}

// A character counts as a letter when its upper and lower case differ, so digits, punctuation and
// scripts without case are passed over when a mnemonic is looked for.
bool isLetter(char16 c)
{
    return Veltraxon::String::toUpper(c) != Veltraxon::String::toLower(c);
}

// The standard commands that stay in their menus whatever a command says.
bool isStandardCommand(const GCommand& command)
{
    static const char* const kFile[] = {"PageSetup", "Print",  "New",         "Close",        "Open", "Save",
                                        "Save As",   "Revert", "Preferences", "Key Commands", "Quit"};
    static const char* const kEdit[] = {"Undo", "Redo", "Cut", "Copy", "Paste"};
    const char* category = command.getCategory().text8();
    const char* name = command.getName().text8();
    // strcmp cannot take a null pointer, so a command lacking either text is settled here as not
    // standard. The comparison below is exact and within one category: "Save" under "Edit" does
    // not match.
    if (!category || !name) return false;
    if (std::strcmp(category, "File") == 0)
    {
        for (const char* each : kFile)
            if (std::strcmp(each, name) == 0) return true;
    }
    else if (std::strcmp(category, "Edit") == 0)
    {
        for (const char* each : kEdit)
            if (std::strcmp(each, name) == 0) return true;
    }
    return false;
}

// An application command that is no standard command may be hidden from the
// menus; the command records in this tree carry no "shown in menus" bit yet,
// so such entries start shown.
bool isHideable(const GCommand& command)
{
    // addCommand() marks each command that fails this test kNeverHidden, and setHidden() then
    // leaves its entry shown.
    return command.isApplicationCommand() && !isStandardCommand(command);
}

} // namespace

int32 askMenuTarget(CmObject* target, FMessage& message)
{
    return GCommandManager::ask(target, message);
}

// UMenuItem ------------------------------------------------------------------

UMenuItem::UMenuItem(const char16* text, uint32 itemFlags, CmObject* itemIcon)
    : flags(itemFlags | kEnabled), commandId(static_cast<uint32>(commandIds().newId())), icon(itemIcon)
{
    // The entry takes a reference of its own and gives it back in the destructor; the caller keeps
    // the one it had.
    if (icon) icon->retain();
    setTitle(text);
}

// The copy draws a new command id, since findItemById() relies on an id naming one living entry.
// kAttached is cleared because the copy stands in no native menu yet, and the attributes are not
// carried over.
UMenuItem::UMenuItem(const UMenuItem& other)
    : CmObject(other), Veltraxon::IMenuItem(), title(other.title), name(other.name), mnemonic(other.mnemonic),
      flags(other.flags & ~kAttached), commandId(static_cast<uint32>(commandIds().newId())),
      icon(other.icon)
{
    if (icon) icon->retain();
}

// The id returns to the pool and may be given to a later entry, so an id kept beyond its entry's
// life can come to mean a different one.
UMenuItem::~UMenuItem()
{
    if (icon) icon->releaseRef();
    commandIds().freeId(static_cast<int32>(commandId));
    if (attributes) attributes->releaseRef();
}

// A successful query adds a reference that the caller has to release. The cast matters because the
// interface is a second base class and its address can differ from the object's.
tresult UMenuItem::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IMenuItem::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IMenuItem*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void UMenuItem::setEnabled(bool on)
{
    // An always-enabled entry refuses to be disabled unless kModalDisabled is set as well;
    // enabling is never refused here.
    if (hasFlag(kAlwaysEnabled) && !hasFlag(kModalDisabled) && !on) return;
    if (on == isEnabled()) return;
    setFlag(kEnabled, on);
    updatePlatform(kAspectEnabled);
}

// The codes are 1 for an entry with a sub-menu, 2 for a separator and 0 for a plain entry; the
// sub-menu test comes first.
int32 UMenuItem::getType()
{
    if (getSubMenu()) return 1;
    return isSeparator() ? 2 : 0;
}

Veltraxon::IMenu* UMenuItem::getParentMenu()
{
    UMenu* menu = getParentUMenu();
    return menu ? static_cast<Veltraxon::IMenu*>(menu) : nullptr;
}

// Bit 0 is enabled and bit 1 is checked, so 3 means both; setState() reads the same two bits.
int32 UMenuItem::getState()
{
    return (isEnabled() ? 1 : 0) | (isChecked() ? 2 : 0);
}

// Both bits are applied, not just those that are set: state 2 on an enabled, unchecked entry
// disables it and checks it. An always-enabled entry may keep bit 0 although the result is
// kResultOk.
tresult UMenuItem::setState(int32 state)
{
    if (((state & 1) != 0) != isEnabled()) setEnabled((state & 1) != 0);
    if (((state & 2) != 0) != isChecked()) setChecked((state & 2) != 0);
    return Veltraxon::kResultOk;
}

tresult UMenuItem::setPluginTarget(Veltraxon::FUnknown* target)
{
    if (!target)
    {
        setTarget(nullptr, false);
        return Veltraxon::kResultOk;
    }
    // Passing true hands the new wrapper's first reference to the entry, so it is not released
    // here.
    setTarget(new UPluginMenuTarget(target), true);
    return Veltraxon::kResultOk;
}

// A target set by other means, such as a command, is no plug-in wrapper and gives null.
Veltraxon::FUnknown* UMenuItem::getPluginTarget()
{
    CmObject* target = getTarget();
    if (!target || !target->isA("UPluginMenuTarget")) return nullptr;
    return static_cast<UPluginMenuTarget*>(target)->getTargetInterface();
}

void UMenuItem::setTitle(const char16* text)
{
    Veltraxon::String wanted(text ? text : u"");
    wanted.toWideString();
    // The isWide() test lets an equal but narrow title through, so that the stored title ends up
    // wide.
    if (wanted.length() == title.length() && title.isWide() && wanted.compareAt(0, title) == 0) return;
    // The cut leaves kMaxTitle - 4 characters, and the three dots bring the title to kMaxTitle -
    // 1. The comparison above saw the uncut text.
    if (wanted.length() > kMaxTitle)
    {
        wanted.remove(kMaxTitle - 4);
        wanted.append(u"...");
    }
    title = std::move(wanted);
    updatePlatform(kAspectTitle);
}

void UMenuItem::setMnemonic(char16 character)
{
    // kFixedMnemonic protects the present character from assignMnemonics(), which runs over the
    // whole menu whenever an entry is attached.
    if (hasFlag(kFixedMnemonic) || character == mnemonic) return;
    mnemonic = character;
    updatePlatform(kAspectMnemonic);
}

// Returns the value asked for even when kNeverHidden leaves the entry shown; isHidden() tells the
// real state.
bool UMenuItem::setHidden(bool on)
{
    if (hasFlag(kNeverHidden)) return on;
    if (on == isHidden()) return isHidden();
    setFlag(kHidden, on);
    if (isAttached())
    {
        // The native menu is first asked to hide or show the entry in place. If it accepts, the
        // entry stays attached and the positions of its neighbours do not change.
        UPlatformMenu* platform = nullptr;
        if (UMenu* menu = getParentUMenu())
            platform = menu->getPlatformMenu();
        else if (parent && parent->isA("UMenuBar"))
            platform = static_cast<UMenuBar*>(parent)->getPlatformMenu();
        if (platform && platform->updateItem(this, kAspectHidden)) return on;
    }
    // The two values are equal just when work is left: hiding (true) an entry still attached
    // (true) must take it out, and showing (false) one that is detached (false) must put it in.
    if (on != isAttached()) return on; // hidden and detached, or shown and attached
    if (UMenu* menu = getParentUMenu())
        menu->updateItemAttachment(this, !on);
    else if (parent && parent->isA("UMenuBar") && isA("UMenu"))
        static_cast<UMenuBar*>(parent)->updateMenuAttachment(static_cast<UMenu*>(this), !on);
    return on;
}

UMenu* UMenuItem::getParentUMenu() const
{
    return parent && parent->isA("UMenu") ? static_cast<UMenu*>(parent) : nullptr;
}

int32 UMenuItem::getIndexInParent() const
{
    UMenu* menu = getParentUMenu();
    return menu ? menu->indexOf(this) : -1;
}

// Clears the checks of the whole parent menu, separators included, and then sets this one. An
// entry without a parent menu is simply checked.
void UMenuItem::checkExclusive()
{
    if (UMenu* menu = getParentUMenu())
        for (int32 i = 0; i < menu->getItemCount(); ++i)
            menu->getItem(i)->setChecked(false);
    setChecked(true);
}

// Builds the path from the entry upwards, putting each name in front: "/Quit", then "/File/Quit",
// then "/MainMenu/File/Quit". The result is true only if the chain ends at a menu bar, but path
// has been extended either way.
bool UMenuItem::getPath(Veltraxon::String& path)
{
    // An empty name is filled once from the title's translation key, so the path does not depend
    // on the language in use. It is kept from then on, and a later change of title does not alter
    // it.
    if (name.isEmpty())
    {
        const char16* untranslated = UTranslator::global()->findKey(title.text16());
        Veltraxon::String narrow(untranslated ? untranslated : title.text16());
        narrow.toMultiByte();
        name = narrow;
    }
    Veltraxon::String own("/");
    own.append(name);
    path.insertAt(0, own);
    if (UMenu* menu = getParentUMenu()) return menu->getPath(path);
    if (parent && parent->isA("UMenuBar"))
    {
        path.insertAt(0, "/MainMenu");
        return true;
    }
    return false;
}

// Without create, an entry that has no attributes gives null. The entry keeps the reference and
// releases it in its destructor.
FAttributes* UMenuItem::getAttributes(bool create)
{
    if (!attributes && create) attributes = new FAttributes;
    return attributes;
}

void UMenuItem::updatePlatform(int32 aspect)
{
    // A detached entry has no native counterpart to tell; the changed field or flag alone carries
    // the new value.
    if (!isAttached()) return;
    if (UMenu* menu = getParentUMenu())
    {
        if (UPlatformMenu* platform = menu->getPlatformMenu()) platform->updateItem(this, aspect);
        return;
    }
    if (parent && parent->isA("UMenuBar"))
    {
        // An entry directly in a menu bar is part of the window's bar, which is redrawn once the
        // native side has accepted the change.
        auto* bar = static_cast<UMenuBar*>(parent);
        if (UPlatformMenu* platform = bar->getPlatformMenu())
            if (platform->updateItem(this, aspect)) platform->redrawBar(bar->getOwnerWindow());
    }
}

// UCommandMenuItem -----------------------------------------------------------

UCommandMenuItem::UCommandMenuItem(const char16* text, int32 itemTag, CmObject* itemTarget,
                                   CmObject* itemIcon, uint32 itemFlags)
    : UMenuItem(text, itemFlags & ~kOwnsTarget, itemIcon), target(itemTarget), tag(itemTag)
{
}

UCommandMenuItem::UCommandMenuItem(const UCommandMenuItem& other)
    : UMenuItem(other), target(other.target), tag(other.tag), keyCode(other.keyCode),
      identifier(other.identifier), commandCategory(other.commandCategory), commandName(other.commandName)
{
    // The ownership flag was copied along with the others, so the copy needs a reference of its
    // own; otherwise two destructors would release the same one.
    if (target && hasFlag(kOwnsTarget)) target->retain();
}

UCommandMenuItem::~UCommandMenuItem()
{
    if (target && hasFlag(kOwnsTarget)) target->releaseRef();
}

void UCommandMenuItem::setChecked(bool on)
{
    if (on == isChecked()) return;
    setFlag(kChecked, on);
    updatePlatform(kAspectChecked);
}

// With owned set, the caller's reference passes to the entry and none is added here. Without it
// the entry merely points at the target, which has to outlive that use.
void UCommandMenuItem::setTarget(CmObject* newTarget, bool owned)
{
    if (target && hasFlag(kOwnsTarget) && target != newTarget) target->releaseRef();
    target = newTarget;
    // A null target never leaves the ownership flag set.
    setFlag(kOwnsTarget, owned && newTarget);
}

void UCommandMenuItem::setKeyCode(const UKeyCode& key)
{
    if (key.character == keyCode.character && key.virtualKey == keyCode.virtualKey &&
        key.modifiers == keyCode.modifiers)
        return;
    keyCode = key;
    updatePlatform(kAspectKeyCode);
}

bool UCommandMenuItem::getKeyCode(UKeyCode& out) const
{
    // The output is overwritten even when the entry has no key and the result is false.
    out = keyCode;
    return !keyCode.isEmpty();
}

// Works out whether the entry may be chosen without changing it; updateEnabled() applies the
// answer. An entry with no target cannot be chosen unless kFixedEnabled makes its present state
// the answer.
bool UCommandMenuItem::askEnabled()
{
    if (hasFlag(kFixedEnabled)) return isEnabled();
    if (!target) return false;
    FMessage message("MenuCanSelect");
    message.setObject("MenuItem", this, 0);
    message.setInt("Tag", tag);
    const int32 answer = askMenuTarget(target, message);
    if (answer == 1) return true;
    // The answer 100 means "leave it as it is": a disabled entry stays disabled and an enabled one
    // stays enabled. Answers other than 1 and 100 disable it.
    if (answer == 100) return isEnabled();
    return false;
}

bool UCommandMenuItem::select()
{
    if (!target) return true;
    // The target may remove this entry while it handles the choice.
    retain();
    // The message carries the entry and its tag, so one target can serve many entries and tell
    // them apart.
    FMessage message("MenuSelect");
    message.setObject("MenuItem", this, 0);
    message.setInt("Tag", tag);
    target->notify(message);
    releaseRef();
    return true;
}

void UCommandMenuItem::setCommand(const char* category, const char* commandText)
{
    // addCommand() may pass null for either text; it is stored as an empty string.
    commandCategory = Veltraxon::String(category ? category : "");
    commandName = Veltraxon::String(commandText ? commandText : "");
}

// UMenu ------------------------------------------------------------------------

UMenu::UMenu(const char16* text, uint32 menuFlags, CmObject* menuIcon)
    : UCommandMenuItem(text, 0, nullptr, menuIcon, menuFlags), items(10, 5)
{
    // The menu releases its entries itself, in removeItem(), removeAll() and the destructor, so
    // the array must not do it too.
    items.ownership = 0;
}

UMenu::UMenu(const char16* text, const char16* const* titles, uint32 menuFlags, CmObject* menuIcon)
    : UMenu(text, menuFlags, menuIcon)
{
    // The list ends at its first null pointer, and a null list gives an empty menu. These entries
    // share tag 0 and have no target, so a caller has to tell them apart by index or title.
    for (const char16* const* each = titles; each && *each; ++each)
        addItem(new UCommandMenuItem(*each, 0, nullptr));
}

// Makes a deep copy: each entry is cloned, sub-menus with their contents, and gets its own command
// id. No native menu is made for the copy.
UMenu::UMenu(const UMenu& other)
    : UCommandMenuItem(other), Veltraxon::IMenu(), Veltraxon::IMenu2(), items(10, 5)
{
    items.ownership = 0;
    for (int32 i = 0; i < other.items.count(); ++i)
        if (CmObject* copy = other.items.at(i)->clone())
        {
            if (copy->isA("UMenuItem"))
                addItem(static_cast<UMenuItem*>(copy));
            else
                copy->releaseRef();
        }
}

// The order counts: the managers are told while the menu is still whole, and the native menu goes
// before the entries because detachPlatform() walks them.
UMenu::~UMenu()
{
    UWindowManager::menuDestroyed(this);
    GCommandManager::menuDestroyed(this);
    detachPlatform();
    for (int32 i = 0; i < items.count(); ++i)
    {
        auto* item = static_cast<UMenuItem*>(items.at(i));
        // An entry held elsewhere outlives the menu and must not keep a pointer to it.
        item->setParent(nullptr);
        item->releaseRef();
    }
    items.removeAll();
}

tresult UMenu::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IMenu::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IMenu*>(this);
        return Veltraxon::kResultOk;
    }
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IMenu2::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IMenu2*>(this);
        return Veltraxon::kResultOk;
    }
    return UMenuItem::queryInterface(iid, obj);
}

void UMenu::attachPlatform()
{
    if (platform) return;
    // Mnemonics are settled before the native entries are made, so each one is inserted with its
    // final character.
    assignMnemonics(items);
    platform = UPlatformMenu::create(this);
    if (!platform) return;
    // Counts native positions, which skip entries that were not inserted: with A, a hidden B and
    // C, C goes to position 1. attachedPosition() follows the same numbering.
    int32 attached = 0;
    for (int32 i = 0; i < items.count(); ++i)
    {
        auto* item = static_cast<UMenuItem*>(items.at(i));
        if (item->isHidden()) continue;
        // A sub-menu needs its own native menu before its entry can be inserted into this one.
        item->attachPlatform();
        if (platform->insertItem(item, attached, nullptr))
        {
            item->setFlag(kAttached, true);
            ++attached;
        }
    }
}

// Takes the native menus down from the inside out and clears kAttached, so that later changes to
// the entries are no longer passed on. Without a native menu it does nothing.
void UMenu::detachPlatform()
{
    if (!platform) return;
    for (int32 i = 0; i < items.count(); ++i)
    {
        auto* item = static_cast<UMenuItem*>(items.at(i));
        item->detachPlatform();
        item->setFlag(kAttached, false);
    }
    // The member is null before the deletion starts, so nothing reached from the destructor can
    // find the dying native menu through this one.
    delete std::exchange(platform, nullptr);
}

// Takes over the caller's reference. If the array refuses the entry, that reference is released
// and null returned, and the caller must not touch the entry again unless it holds another.
UMenuItem* UMenu::insertItem(UMenuItem* item, int32 index)
{
    if (!item) return nullptr;
    // A sub-menu follows its parent here in both directions: the flag is cleared as well as set.
    if (UMenu* sub = item->getSubMenu()) sub->setFlag(kFixedMnemonic, hasFlag(kFixedMnemonic));
    // A negative index, or one at or beyond the end, appends.
    const bool added = index < 0 || index >= items.count() ? items.add(item) : items.insertAt(index, item);
    if (!added)
    {
        item->releaseRef();
        return nullptr;
    }
    item->setParent(this);
    if (platform) updateItemAttachment(item, true);
    return item;
}

UCommandMenuItem* UMenu::addItem(UMenu* subMenu)
{
    return static_cast<UMenu*>(insertItem(subMenu, -1));
}

UCommandMenuItem* UMenu::insertCommandItem(int32 index, const char16* text, int32 itemTag,
                                           CmObject* itemTarget, CmObject* itemIcon, uint32 itemFlags)
{
    // Null text creates nothing; a separator is asked for by its own text, kSeparatorText.
    if (!text) return nullptr;
    return static_cast<UCommandMenuItem*>(
        insertItem(new UCommandMenuItem(text, itemTag, itemTarget, itemIcon, itemFlags), index));
}

UCommandMenuItem* UMenu::addCommandItem(const char16* text, int32 itemTag, CmObject* itemTarget,
                                        void* itemIcon, int32 itemFlags)
{
    return insertCommandItem(-1, text, itemTag, itemTarget, static_cast<CmObject*>(itemIcon),
                             static_cast<uint32>(itemFlags));
}

// Makes an entry whose target is the registered command. Its title is the given text, else the
// command's own title, else the command's name. The entry does not own the command.
UCommandMenuItem* UMenu::addCommand(const char* category, const char* commandText, const char16* text,
                                    int32 index, int32 itemTag, CmObject* itemIcon)
{
    GCommandManager& manager = GCommandManager::instance();
    GCommand* command = category && commandText ? manager.addCommand(category, commandText) : nullptr;
    Veltraxon::String shown;
    if (text)
        shown = Veltraxon::String(text);
    else if (command && !command->getTitle().isEmpty())
        shown = command->getTitle();
    else
        shown = Veltraxon::String(commandText ? commandText : "");
    shown.toWideString();
    uint32 itemFlags = 0;
    if (command) itemFlags = isHideable(*command) ? 0 : kNeverHidden;
    auto* item = new UCommandMenuItem(shown.text16(), itemTag, command, itemIcon, itemFlags);
    item->setCommand(category, commandText);
    if (command)
    {
        // With several key bindings the last one is shown. Its character is put in upper case;
        // handleKeyEquivalent() compares without regard to case, so matching is not affected.
        std::vector<GKeyCommand*> bindings;
        if (manager.findKeyCommands(category, commandText, bindings) && !bindings.empty())
        {
            UKeyCode key = bindings.back()->getKey();
            key.character = upper(key.character);
            item->setKeyCode(key);
        }
    }
    // The hook can only switch the new entry off. The flag is set directly because the entry is in
    // no menu yet and there is nothing native to update.
    if (commandStateHook && category && commandText && !commandStateHook(category, commandText))
        item->setFlag(kEnabled, false);
    return static_cast<UCommandMenuItem*>(insertItem(item, index));
}

void UMenu::removeItem(UMenuItem* item)
{
    if (!item || items.indexOfIdentical(item) < 0) return;
    // The native entry goes first, because attachedPosition() can find its place only while it is
    // still in the array.
    if (platform) updateItemAttachment(item, false);
    if (items.remove(item))
    {
        item->setParent(nullptr);
        // This may delete the entry; a caller that wants to go on using it must hold a reference.
        item->releaseRef();
    }
}

bool UMenu::removeAll()
{
    // Takes the first entry each time and reads the count afresh, so no index has to be adjusted
    // as the list shrinks.
    while (items.count() > 0)
    {
        auto* item = static_cast<UMenuItem*>(items.at(0));
        if (platform) updateItemAttachment(item, false);
        items.removeAt(0);
        item->setParent(nullptr);
        item->releaseRef();
    }
    return true;
}

UCommandMenuItem* UMenu::getItem(int32 index) const
{
    if (index < 0 || index >= items.count()) return nullptr;
    return static_cast<UCommandMenuItem*>(static_cast<UMenuItem*>(items.at(index)));
}

// Searches this menu's own entries before going into sub-menus, so a tag here wins over the same
// tag in an earlier sub-menu. A sub-menu is created with tag 0 and can itself be the result of a
// search for 0.
UCommandMenuItem* UMenu::findItem(int32 wanted) const
{
    for (int32 i = 0; i < items.count(); ++i)
    {
        UCommandMenuItem* item = getItem(i);
        if (!item->isSeparator() && item->getTag() == wanted) return item;
    }
    for (int32 i = 0; i < items.count(); ++i)
        if (UMenu* sub = getItem(i)->getSubMenu())
            if (UCommandMenuItem* found = sub->findItem(wanted)) return found;
    return nullptr;
}

UCommandMenuItem* UMenu::findItemByTitle(const char16* text) const
{
    if (!text) return nullptr;
    for (int32 i = 0; i < items.count(); ++i)
        if (getItem(i)->getTitle() == text) return getItem(i);
    return nullptr;
}

UCommandMenuItem* UMenu::findItemByName(const char* text) const
{
    if (!text) return nullptr;
    Veltraxon::String wanted(text);
    for (int32 i = 0; i < items.count(); ++i)
    {
        const Veltraxon::String& own = getItem(i)->getName();
        if (own.length() == wanted.length() && own.compareAt(0, wanted, -1, true) == 0) return getItem(i);
    }
    return nullptr;
}

// Unlike tags, ids are unique among living entries, so the order of this search does not affect
// the result.
UCommandMenuItem* UMenu::findItemById(uint32 wanted) const
{
    for (int32 i = 0; i < items.count(); ++i)
    {
        UCommandMenuItem* item = getItem(i);
        if (item->getCommandId() == wanted) return item;
        if (UMenu* sub = item->getSubMenu())
            if (UCommandMenuItem* found = sub->findItemById(wanted)) return found;
    }
    return nullptr;
}

// A leaf matches only if the native menu it stands in has the given menu id as well. Hidden
// entries are passed over together with what lies beneath them, and a sub-menu's own entry is
// never returned.
UCommandMenuItem* UMenu::findItemByCommand(int32 menuId, uint32 wanted) const
{
    for (int32 i = 0; i < items.count(); ++i)
    {
        UCommandMenuItem* item = getItem(i);
        if (item->isHidden()) continue;
        if (UMenu* sub = item->getSubMenu())
        {
            if (UCommandMenuItem* found = sub->findItemByCommand(menuId, wanted)) return found;
        }
        else if (item->getCommandId() == wanted && platform && platform->getMenuId() == menuId)
            return item;
    }
    return nullptr;
}

UMenu* UMenu::findMenuByMenuId(int32 menuId)
{
    if (platform && platform->getMenuId() == menuId) return this;
    for (int32 i = 0; i < items.count(); ++i)
        if (UMenu* sub = getItem(i)->getSubMenu())
            if (UMenu* found = sub->findMenuByMenuId(menuId)) return found;
    return nullptr;
}

// Leaves are the entries without a sub-menu, hidden ones and separators included. A, a sub-menu
// holding B and C, then D make 4; an empty sub-menu adds nothing.
int32 UMenu::getLeafCount()
{
    int32 count = 0;
    for (int32 i = 0; i < items.count(); ++i)
        count += getItem(i)->getSubMenu() ? getItem(i)->getSubMenu()->getLeafCount() : 1;
    return count;
}

// Walks the leaves in menu order, skipping a whole sub-menu when the index lies beyond it. For A,
// [B, C], D and index 3: A leaves 2, the sub-menu takes 2 and leaves 0, and D is returned.
UCommandMenuItem* UMenu::getLeafItem(int32 flatIndex) const
{
    if (flatIndex < 0) return nullptr;
    for (int32 i = 0; i < items.count(); ++i)
    {
        UCommandMenuItem* item = getItem(i);
        if (UMenu* sub = item->getSubMenu())
        {
            const int32 leaves = sub->getLeafCount();
            if (flatIndex < leaves) return sub->getLeafItem(flatIndex);
            flatIndex -= leaves;
        }
        else if (flatIndex-- == 0)
            return item;
    }
    return nullptr;
}

// The reverse of getLeafItem(): in A, [B, C], D the entry D has index 1 + 2 = 3. A sub-menu's own
// entry is no leaf and gives -1.
int32 UMenu::getLeafIndex(const UMenuItem* wanted) const
{
    if (!wanted) return -1;
    int32 base = 0;
    for (int32 i = 0; i < items.count(); ++i)
    {
        UCommandMenuItem* item = getItem(i);
        if (UMenu* sub = item->getSubMenu())
        {
            const int32 inner = sub->getLeafIndex(wanted);
            if (inner >= 0) return base + inner;
            base += sub->getLeafCount();
        }
        else
        {
            if (item == wanted) return base;
            ++base;
        }
    }
    return -1;
}

// Counts the sub-menus' own entries too, unlike getLeafCount(): A, [B, C], D make 5.
int32 UMenu::countAllItems() const
{
    int32 count = items.count();
    for (int32 i = 0; i < items.count(); ++i)
        if (UMenu* sub = getItem(i)->getSubMenu()) count += sub->countAllItems();
    return count;
}

// A hidden sub-menu is left out with its contents. updateSeparators() hides a sub-menu for which
// this is 0.
int32 UMenu::countVisibleLeaves() const
{
    int32 count = 0;
    for (int32 i = 0; i < items.count(); ++i)
    {
        UCommandMenuItem* item = getItem(i);
        if (item->isHidden()) continue;
        count += item->getSubMenu() ? item->getSubMenu()->countVisibleLeaves() : 1;
    }
    return count;
}

void UMenu::refreshPlatformEnabled()
{
    if (platform) platform->refreshEnabled(this);
}

// Counts the attached entries in front of this one. The entry itself need not be attached, so the
// result serves both for inserting and for removing it.
int32 UMenu::attachedPosition(const UMenuItem* item) const
{
    const int32 index = indexOf(item);
    if (index < 0) return -1;
    int32 position = 0;
    for (int32 i = 0; i < index; ++i)
        if (getItem(i)->isAttached()) ++position;
    return position;
}

bool UMenu::updateEnabled()
{
    // While the menu is modally disabled its entries are not asked and keep their states.
    if (hasFlag(kModalDisabled)) return false;
    if (hasFlag(kFixedEnabled)) return isEnabled();
    for (int32 i = 0; i < items.count(); ++i)
    {
        UCommandMenuItem* item = getItem(i);
        // A "no" disables plain entries only; a sub-menu's entry is not switched off here on the
        // strength of that answer.
        const bool enabled = item->askEnabled();
        if (enabled)
            item->setEnabled(true);
        else if (!item->getSubMenu())
            item->setEnabled(false);
    }
    // Menus directly in a menu bar keep their state; others are enabled exactly when they have
    // entries.
    if (!(parent && parent->isA("UMenuBar"))) setEnabled(items.count() != 0);
    return isEnabled();
}

bool UMenu::updateSeparators()
{
    if (hasFlag(kKeepSeparators)) return false;
    // Sub-menus come first: one left without visible leaves is hidden, and the separators around
    // it must then be judged as if it were not there.
    for (int32 i = 0; i < items.count(); ++i)
        if (UMenu* sub = getItem(i)->getSubMenu(); sub && !sub->hasFlag(kKeepSeparators))
        {
            sub->updateSeparators();
            if (sub->countVisibleLeaves() == 0) sub->setHidden(true);
        }
    // The last entry that is still visible. In "Cut, separator, separator, Paste, separator" the
    // second separator is hidden because the first is last, and the third is hidden after the loop
    // because nothing follows it.
    UCommandMenuItem* last = nullptr;
    for (int32 i = 0; i < items.count(); ++i)
    {
        UCommandMenuItem* item = getItem(i);
        if (item->isSeparator())
        {
            if (item->isHidden())
            {
                // A separator hidden by an earlier pass comes back once a visible entry stands
                // before it again.
                if (last && !last->isSeparator()) item->setHidden(false);
            }
            else if (!last || last->isSeparator())
                item->setHidden(true);
        }
        if (!item->isHidden()) last = item;
    }
    if (last && last->isSeparator()) last->setHidden(true);
    return true;
}

// Gives each entry, in order, the first letter of its title that no earlier one has taken: "Save"
// gets S, and "Save As" after it gets a. An entry with no free letter gets 0.
void UMenu::assignMnemonics(const CmArray& entries)
{
    CmBitSet used(256);
    // For an Asian language the letters come from the untranslated title, or else from the name of
    // the target command. If neither exists, the source stays empty and the mnemonic is cleared.
    const bool untranslatedSource = ULanguage::instance().isAsian();
    for (int32 i = 0; i < entries.count(); ++i)
    {
        auto* item = static_cast<UMenuItem*>(entries.at(i));
        Veltraxon::String source;
        if (untranslatedSource)
        {
            if (const char16* untranslated = UTranslator::global()->findKey(item->getTitle().text16()))
                source = Veltraxon::String(untranslated);
            else if (CmObject* target = item->getTarget(); target && target->isA("GCommand"))
                source = static_cast<GCommand*>(target)->getName();
        }
        else
            source = item->getTitle();
        source.toWideString();
        char16 found = 0;
        for (int32 k = 0; k < source.length(); ++k)
        {
            char16 c = source.getChar16(k);
            if (!isLetter(c)) continue;
            if (untranslatedSource) c = upper(c);
            // Letters outside the set's 256 bits are taken as they come.
            if (c < 256 && used.getBit(c)) continue;
            found = c;
            break;
        }
        if (found)
        {
            item->setMnemonic(found);
            if (found < 256) used.setBit(found);
        }
        else
            item->setMnemonic(0);
    }
}

// Searches in menu order, and the first match ends the search. A sub-menu is entered only when its
// own entry has no key.
bool UMenu::handleKeyEquivalent(const UKeyCode& key)
{
    for (int32 i = 0; i < items.count(); ++i)
    {
        UCommandMenuItem* item = getItem(i);
        UKeyCode own;
        if (item->getKeyCode(own))
        {
            // Keys of this platform carry a letter both as character and as
            // virtual key, and bindings keep it as either: the normalized
            // forms compare the character ignoring case, the modifiers and
            // the virtual key.
            if (own.normalized().toInt() == key.normalized().toInt())
            {
                // The target may change this menu while it handles the choice, so the loop must
                // not go on after this call.
                item->select();
                return true;
            }
        }
        else if (UMenu* sub = item->getSubMenu())
        {
            if (sub->handleKeyEquivalent(key)) return true;
        }
    }
    return false;
}

void UMenu::updateItemAttachment(UMenuItem* item, bool attach)
{
    if (!platform || !item) return;
    if (attach)
    {
        // The whole menu is assigned afresh, since a new entry can take a letter that a later one
        // was using. Attached entries pass the change on themselves.
        assignMnemonics(items);
        item->attachPlatform();
        if (platform->insertItem(item, attachedPosition(item), nullptr)) item->setFlag(kAttached, true);
        return;
    }
    if (!item->isAttached()) return;
    // The entry leaves this native menu before its own, if it is a sub-menu, is taken down.
    if (platform->removeItem(item, attachedPosition(item))) item->setFlag(kAttached, false);
    item->detachPlatform();
}

// Shows the menu, waits for a choice and returns its leaf index, or -1 when the menu is empty,
// cannot be built or is closed without a choice.
int32 UMenu::popup(const UPoint& where, int32 checkedIndex, int32* outTag, int32 initialTag,
                   UMenuItem** outItem)
{
    if (items.count() == 0) return -1;
    // This adds a check to the given entry; checks on other entries are not cleared.
    if (checkedIndex >= 0 && checkedIndex < items.count()) getItem(checkedIndex)->setChecked(true);
    // The chosen entry's target may give up the menu, which has to last until undo() has run.
    retain();
    // Only a native menu built for this call is taken down afterwards; one that already existed
    // stays in place.
    const bool built = platform == nullptr;
    if (built) attachPlatform();
    UController& controller = UController::instance();
    controller.setMenuTracking(true);
    // Each exit from here on must call this exactly once. The release comes last because it may
    // delete the menu, and no member may be used after it.
    auto undo = [&]()
    {
        if (built) detachPlatform();
        controller.setMenuTracking(false);
        releaseRef();
    };
    if (!platform)
    {
        undo();
        return -1;
    }
    // An Undo or Redo just carried out posted the Edit menus' update; the
    // pop-up's loop delivers nothing posted until it closes.
    GActionProcessorBase::deliverPendingEditMenuUpdate();
    // Climbs from the wanted entry to the top, marking in each native menu the child that leads to
    // it. For Left inside Align inside Format, Align's menu marks Left and Format's marks Align.
    if (initialTag != kNoInitialTag)
        if (UMenuItem* child = findItem(initialTag))
            for (UMenu* menu = child->getParentUMenu(); menu; child = menu, menu = menu->getParentUMenu())
                if (UPlatformMenu* owner = menu->getPlatformMenu())
                    owner->setInitialItem(child, menu->attachedPosition(child));
    UMenuItem* chosen = platform->popup(this, &where);
    if (!chosen)
    {
        undo();
        return -1;
    }
    // select() may remove the entry from its menu; the reference keeps the pointer valid for the
    // calls that follow.
    chosen->retain();
    controller.updateModifiers();
    // The tag is read before select(), during which the target could change the entry.
    if (outTag) *outTag = chosen->getTag();
    // A caller that asks for the entry performs the choice itself, as select() is not called then.
    // The pointer comes without a reference of its own.
    if (outItem)
        *outItem = chosen;
    else
        chosen->select();
    const int32 result = getLeafIndex(chosen);
    chosen->releaseRef();
    undo();
    return result;
}

// Reports the chosen tag without performing the entry, because passing a place for the entry holds
// back select().
int32 UMenu::popup(const UPoint& where)
{
    int32 tag = -1;
    UMenuItem* chosen = nullptr;
    // A chosen entry can have no leaf index, as a sub-menu's own entry does, so -1 is returned
    // only if nothing was chosen at all.
    if (popup(where, -1, &tag, kNoInitialTag, &chosen) < 0 && !chosen) return -1;
    return tag;
}

QUIVRA_OPTIONAL_SEAM(uMenuSetPopupRunnerSeam, "UMenu::setPopupRunner", "frame_gui");

UMenu::PopupRunner UMenu::setPopupRunner(PopupRunner runner)
{
    // The test has to come before the move below, after which the parameter's content is no longer
    // defined.
    uMenuSetPopupRunnerSeam.setInstalled(runner != nullptr);
    return std::exchange(popupRunner(), std::move(runner));
}

const UMenu::PopupRunner& UMenu::getPopupRunner()
{
    return popupRunner();
}

QUIVRA_SEAM(uMenuSetCommandStateHookSeam, "UMenu::setCommandStateHook", "frame_gui");

// Returns the former hook so that the caller can put it back. The hook is asked as addCommand()
// makes an entry, so a change does not affect entries that already exist.
UMenu::CommandStateHook UMenu::setCommandStateHook(CommandStateHook hook)
{
    uMenuSetCommandStateHookSeam.setInstalled(hook != nullptr);
    return std::exchange(commandStateHook, hook);
}

UMenuItem* UMenu::fromInterface(Veltraxon::FUnknown* unknown)
{
    return static_cast<UMenuItem*>(CmObject::castFromUnknown(unknown, "UMenuItem"));
}

// A null item asks for a separator at that index. Otherwise the menu takes over the caller's
// reference; when the result is kInvalidArgument, the caller still has it.
tresult UMenu::insertInterfaceItem(Veltraxon::IMenuItem* item, int32 index)
{
    if (!item)
    {
        insertCommandItem(index, kSeparatorText, 0, nullptr);
        return Veltraxon::kResultOk;
    }
    UMenuItem* entry = fromInterface(item);
    // An entry that already sits in a menu would be held and released twice.
    if (!entry || entry->getParent()) return Veltraxon::kInvalidArgument;
    insertItem(entry, index < 0 || index > items.count() ? -1 : index);
    return Veltraxon::kResultOk;
}

Veltraxon::IMenuItem* UMenu::addCommandInterface(const char8* category, const char8* commandText, int32 index)
{
    UCommandMenuItem* item = addCommand(category, commandText, static_cast<const char16*>(nullptr), index);
    return item ? static_cast<Veltraxon::IMenuItem*>(item) : nullptr;
}

tresult UMenu::removeInterfaceItem(Veltraxon::IMenuItem* item)
{
    UMenuItem* entry = fromInterface(item);
    if (!entry) return Veltraxon::kInvalidArgument;
    // An entry that is not in this menu is left alone by removeItem(), and the result is still
    // kResultOk.
    removeItem(entry);
    return Veltraxon::kResultOk;
}

tresult UMenu::removeAllItems()
{
    removeAll();
    return Veltraxon::kResultOk;
}

// This lookup and the two by index below add no reference, unlike queryInterface(); the pointer is
// valid only while something else holds the entry.
Veltraxon::IMenuItem* UMenu::findItemInterface(int32 wanted)
{
    UCommandMenuItem* item = findItem(wanted);
    return item ? static_cast<Veltraxon::IMenuItem*>(item) : nullptr;
}

Veltraxon::IMenuItem* UMenu::getItemInterface(int32 index)
{
    UCommandMenuItem* item = getItem(index);
    return item ? static_cast<Veltraxon::IMenuItem*>(item) : nullptr;
}

Veltraxon::IMenuItem* UMenu::getLeafItemInterface(int32 flatIndex)
{
    UCommandMenuItem* item = getLeafItem(flatIndex);
    return item ? static_cast<Veltraxon::IMenuItem*>(item) : nullptr;
}

int32 UMenu::getLeafIndexOf(Veltraxon::FUnknown* item)
{
    UMenuItem* entry = fromInterface(item);
    return entry ? getLeafIndex(entry) : -1;
}

// With no place given for the entry, popup() performs the choice itself. The caller's tag is
// written only on kResultOk and keeps its value otherwise.
tresult UMenu::popupAt(int32 x, int32 y, int32 checkedIndex, int32* outTag, int32 initialTag)
{
    UPoint where{x, y};
    int32 tag = 0;
    const int32 chosen = popup(where, checkedIndex, &tag, initialTag, nullptr);
    if (chosen < 0) return Veltraxon::kResultFalse;
    if (outTag) *outTag = tag;
    return Veltraxon::kResultOk;
}

// UPluginMenuTarget ------------------------------------------------------------

UPluginMenuTarget::UPluginMenuTarget(Veltraxon::FUnknown* plugin) : target(plugin)
{
    // The wrapper holds the plug-in's object for its own lifetime; a copy takes a further
    // reference, and each destructor gives back one.
    if (target) target->addRef();
}

UPluginMenuTarget::UPluginMenuTarget(const UPluginMenuTarget& other) : CmObject(other), target(other.target)
{
    if (target) target->addRef();
}

UPluginMenuTarget::~UPluginMenuTarget()
{
    if (target) target->release();
}

// Translates the two menu messages into interface calls: "MenuSelect" runs the entry,
// "MenuCanSelect" asks for its state. Other messages are reported as not handled.
bool UPluginMenuTarget::notify(FMessage& message)
{
    const bool selecting = message.isMessage("MenuSelect");
    if (!selecting && !message.isMessage("MenuCanSelect")) return false;
    // Without a plug-in object the answer is -1, which askEnabled() takes as "not selectable".
    if (!target) return GCommandManager::answer(message, -1);
    CmObject* object = message.getObject("MenuItem");
    auto* entry = object && object->isA("UMenuItem") ? static_cast<UMenuItem*>(object) : nullptr;
    // The cast is not checked at run time, so the object given to setPluginTarget() has to be an
    // IMenuItemTarget.
    auto* plugin = static_cast<Veltraxon::IMenuItemTarget*>(target);
    if (selecting)
    {
        if (entry) plugin->executeMenuItem(static_cast<Veltraxon::IMenuItem*>(entry));
        return GCommandManager::answer(message, 1);
    }
    if (!entry) return GCommandManager::answer(message, 0);
    const tresult state = plugin->queryMenuItemState(static_cast<Veltraxon::IMenuItem*>(entry));
    // State 0 becomes 1, which enables the entry; 3 becomes 100, which leaves it as it is; other
    // states become 0, which disables it.
    return GCommandManager::answer(message, state == 0 ? 1 : state == 3 ? 100 : 0);
}
