#pragma once
// The menu model. An entry (UMenuItem) has a title, a name, a mnemonic,
// flags, a command id unique among live entries and a parent (the menu or the
// menu bar that holds it). A command entry (UCommandMenuItem) adds a target, a
// tag and a key code; a menu (UMenu) is an entry that holds entries, so that
// it can stand as a submenu of another menu.
//
// The model never calls the system. A menu that is shown owns a platform
// menu (uplatformmenu.h) that mirrors its entries; every change of an entry
// that is present there (attached) is told to it with the aspect that
// changed, and the platform menu answers which entry the user chose.
// Choosing an entry sends its target "MenuSelect" ("MenuItem", "Tag"); asking
// "MenuCanSelect" answers 1 enabled, 100 "the entry decides", else disabled.
//
// In C++ UMenu derives from UCommandMenuItem, so that every entry of a menu
// reads as a UCommandMenuItem (getItem); a menu overrides the command part
// to answer as a plain entry (no tag, no target, no key code) and its class
// identity is "UMenu", "UMenuItem", "CmObject".
//
// GUI thread only.

#include "base/containers/cmarray.h"
#include "base/strings/vstring.h"
#include "gui/commands/ukeycode.h"
#include "gui/menus/imenu.h"

#include <functional>

class UPoint;
class UMenu;
class UMenuBar;
class UPlatformMenu;
class FAttributes;

class UMenuItem : public CmObject, public Veltraxon::IMenuItem
{
public:
    const char* className() const override { return "UMenuItem"; }
    bool isTypeOf(const char* name) const override { return name && std::strcmp(name, "UMenuItem") == 0; }
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "UMenuItem") == 0) || CmObject::isA(name);
    }

    // Flags.
    static constexpr uint32 kEnabled = 0x1;
    static constexpr uint32 kChecked = 0x2;
    static constexpr uint32 kHidden = 0x8;
    static constexpr uint32 kModalDisabled = 0x10;
    static constexpr uint32 kAttached = 0x20;
    static constexpr uint32 kFixedEnabled = 0x40;
    static constexpr uint32 kAlwaysEnabled = 0x80;
    static constexpr uint32 kKeepSeparators = 0x100;
    static constexpr uint32 kNeverHidden = 0x200;
    static constexpr uint32 kFixedMnemonic = 0x400;
    static constexpr uint32 kOwnsTarget = 0x800;

    // Platform aspects.
    static constexpr int32 kAspectTitle = 0;
    static constexpr int32 kAspectEnabled = 1;
    static constexpr int32 kAspectChecked = 2;
    static constexpr int32 kAspectMnemonic = 3;
    static constexpr int32 kAspectKeyCode = 4;
    static constexpr int32 kAspectHidden = 5;

    static constexpr int32 kMaxTitle = 100;
    static constexpr const char16* kSeparatorText = u"~-~";
    // The first id of the command-id pool ('A000').
    static constexpr int32 kFirstCommandId = 0x41303030;

    // Reserved names: the entries the application menu takes over.
    static constexpr const char* kPreferencesItem = "preferences item";
    static constexpr const char* kQuitItem = "quit item";
    static constexpr const char* kAboutItem = "about item";

    UMenuItem(const char16* title = nullptr, uint32 flags = 0, CmObject* icon = nullptr);
    // A new command id, no parent, not attached.
    UMenuItem(const UMenuItem& other);
    UMenuItem& operator=(const UMenuItem&) = delete;
    ~UMenuItem() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The operations of every entry.
    virtual bool isSeparator() const { return false; }
    virtual UMenu* getSubMenu() const { return nullptr; }
    virtual void setEnabled(bool on);
    virtual void setChecked(bool /*on*/) {}
    virtual CmObject* getIcon() const { return icon; }
    virtual void setTarget(CmObject* /*target*/, bool /*owned*/ = false) {}
    virtual CmObject* getTarget() const { return nullptr; }
    virtual int32 getTag() const { return 0; }
    virtual void setTag(int32 /*tag*/) {}
    virtual void setKeyCode(const UKeyCode& /*key*/) {}
    virtual bool getKeyCode(UKeyCode& /*out*/) const { return false; }
    // Whether the entry can be chosen now: a command entry asks its target, a
    // menu updates its entries (updateEnabled). The stored bit is isEnabled.
    virtual bool askEnabled() = 0;
    // Selects the entry: a command entry tells its target; true when it did.
    virtual bool select() { return false; }
    virtual void attachPlatform() = 0;
    virtual void detachPlatform() = 0;

    // IMenuItem.
    int32 getType() override;
    const char16* getTitleText() override { return title.text16(); }
    void setTitleText(const char16* text) override { setTitle(text); }
    Veltraxon::IMenu* getParentMenu() override;
    int32 getState() override;
    tresult setState(int32 state) override;
    int32 getItemTag() override { return getTag(); }
    void setItemTag(int32 tag) override { setTag(tag); }
    tresult setPluginTarget(Veltraxon::FUnknown* target) override;
    Veltraxon::FUnknown* getPluginTarget() override;

    const Veltraxon::String& getTitle() const { return title; }
    // Equal texts change nothing; over 100 characters keeps 96 and "...".
    void setTitle(const char16* text);
    const Veltraxon::String& getName() const { return name; }
    void setName(const char* text) { name = Veltraxon::String(text ? text : ""); }
    char16 getMnemonic() const { return mnemonic; }
    void setMnemonic(char16 character);
    uint32 getFlags() const { return flags; }
    bool hasFlag(uint32 bit) const { return (flags & bit) != 0; }
    // Sets or clears bits without telling the platform menu.
    void setFlag(uint32 bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    bool isEnabled() const { return hasFlag(kEnabled); }
    bool isChecked() const { return hasFlag(kChecked); }
    bool isHidden() const { return hasFlag(kHidden); }
    bool isAttached() const { return hasFlag(kAttached); }
    // Answers the hidden state it ends with (see the menu's documentation).
    bool setHidden(bool on);
    uint32 getCommandId() const { return commandId; }

    // The menu or menu bar that holds the entry; null while in none.
    CmObject* getParent() const { return parent; }
    void setParent(CmObject* object) { parent = object; }
    UMenu* getParentUMenu() const;
    int32 getIndexInParent() const;
    // Unchecks every entry of the parent menu, then checks this one.
    void checkExclusive();
    // Prepends "/MainMenu/<top>/.../<entry>" (names, filled from the
    // untranslated titles); true when the chain ends at a menu bar.
    bool getPath(Veltraxon::String& path);
    // Created on first use, released with the entry.
    FAttributes* getAttributes(bool create = false);

    // Tells the parent's platform menu that an aspect changed (attached
    // entries only).
    void updatePlatform(int32 aspect);

protected:
    Veltraxon::String title;
    Veltraxon::String name;
    char16 mnemonic = 0;
    uint32 flags;
    uint32 commandId;
    CmObject* parent = nullptr;
    CmObject* icon;
    FAttributes* attributes = nullptr;
};

class UCommandMenuItem : public UMenuItem
{
public:
    const char* className() const override { return "UCommandMenuItem"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "UCommandMenuItem") == 0;
    }
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "UCommandMenuItem") == 0) || UMenuItem::isA(name);
    }
    CmObject* clone() const override { return new UCommandMenuItem(*this); }

    UCommandMenuItem(const char16* title = nullptr, int32 tag = 0, CmObject* target = nullptr,
                     CmObject* icon = nullptr, uint32 flags = 0);
    // An owned target is shared (one more reference).
    UCommandMenuItem(const UCommandMenuItem& other);
    ~UCommandMenuItem() override;

    bool isSeparator() const override { return title == kSeparatorText; }
    void setChecked(bool on) override;
    void setTarget(CmObject* target, bool owned = false) override;
    CmObject* getTarget() const override { return target; }
    int32 getTag() const override { return tag; }
    void setTag(int32 value) override { tag = value; }
    void setKeyCode(const UKeyCode& key) override;
    bool getKeyCode(UKeyCode& out) const override;
    bool askEnabled() override;
    bool select() override;
    void attachPlatform() override {}
    void detachPlatform() override {}

    // The key shown, packed as UKeyCode::toInt (0: none).
    void setKeyCode(uint32 packedKey) { setKeyCode(UKeyCode::fromInt(packedKey)); }
    uint32 getKeyCode() const { return keyCode.toInt(); }

    // A text the entry carries for its maker (a component's class id).
    void setIdentifier(const char* text) { identifier = Veltraxon::String(text ? text : ""); }
    const Veltraxon::String& getIdentifier() const { return identifier; }
    // The command an entry of a command menu stands for.
    void setCommand(const char* category, const char* name);
    const Veltraxon::String& getCommandCategory() const { return commandCategory; }
    const Veltraxon::String& getCommandName() const { return commandName; }

protected:
    CmObject* target;
    int32 tag;
    UKeyCode keyCode;
    Veltraxon::String identifier;
    Veltraxon::String commandCategory;
    Veltraxon::String commandName;
};

class UMenu : public UCommandMenuItem, public Veltraxon::IMenu, public Veltraxon::IMenu2
{
public:
    const char* className() const override { return "UMenu"; }
    bool isTypeOf(const char* name) const override { return name && std::strcmp(name, "UMenu") == 0; }
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "UMenu") == 0) || UMenuItem::isA(name);
    }
    CmObject* clone() const override { return new UMenu(*this); }

    static constexpr int32 kNoInitialTag = -99999999;

    // Shows the menu at a screen point and answers the chosen tag, or a
    // negative number when the user cancelled: the headless platform menu's
    // part of a pop-up (tests play the user through it).
    using PopupRunner = std::function<int32(UMenu& menu, const UPoint& where)>;

    explicit UMenu(const char16* title = nullptr, uint32 flags = 0, CmObject* icon = nullptr);
    // Appends an entry (tag 0, no target) for each text of the null-ended list.
    UMenu(const char16* title, const char16* const* titles, uint32 flags = 0, CmObject* icon = nullptr);
    // Copies of the entries, no platform menu.
    UMenu(const UMenu& other);
    ~UMenu() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // A menu is a plain entry: no tag, target or key code.
    bool isSeparator() const override { return false; }
    UMenu* getSubMenu() const override { return const_cast<UMenu*>(this); }
    void setChecked(bool) override {}
    void setTarget(CmObject*, bool = false) override {}
    CmObject* getTarget() const override { return nullptr; }
    int32 getTag() const override { return 0; }
    void setTag(int32) override {}
    void setKeyCode(const UKeyCode&) override {}
    bool getKeyCode(UKeyCode&) const override { return false; }
    bool askEnabled() override { return updateEnabled(); }
    bool select() override { return false; }
    void attachPlatform() override;
    void detachPlatform() override;

    // Building (entries come with their reference, which the menu takes) ----
    UMenuItem* insertItem(UMenuItem* item, int32 index);
    UMenuItem* addItem(UMenuItem* item) { return insertItem(item, -1); }
    // A submenu as an entry of this menu; answers it.
    UCommandMenuItem* addItem(UMenu* subMenu);
    // Null (nothing made) for a null title. "~-~" makes a separator.
    UCommandMenuItem* insertCommandItem(int32 index, const char16* title, int32 tag, CmObject* target,
                                        CmObject* icon = nullptr, uint32 flags = 0);
    UCommandMenuItem* addCommandItem(const char16* title, int32 tag, CmObject* target, void* icon = nullptr,
                                     int32 flags = 0);
    // An entry for the command `name` of `category` (made in the command
    // manager when absent): target the command, title the given one or the
    // command's, the command's last key, disabled when the command is.
    UCommandMenuItem* addCommand(const char* category, const char* name, const char16* title,
                                 int32 index = -1, int32 tag = 0, CmObject* icon = nullptr);
    UCommandMenuItem* addCommand(const char* category, const char* name, int32 position = -1)
    {
        return addCommand(category, name, static_cast<const char16*>(nullptr), position);
    }
    // Detaches, removes and releases; nothing when the entry is not here.
    void removeItem(UMenuItem* item);
    bool removeAll();

    // Lookups -----------------------------------------------------------------
    int32 getItemCount() const { return items.count(); }
    // Null outside 0..count - 1.
    UCommandMenuItem* getItem(int32 index) const;
    int32 indexOf(const UMenuItem* item) const { return item ? items.indexOfIdentical(item) : -1; }
    int32 indexOfItem(const UMenuItem* item) const { return indexOf(item); }
    // A direct entry first, then the submenus in order; never a separator.
    UCommandMenuItem* findItem(int32 tag) const;
    UCommandMenuItem* findItemByTitle(const char16* text) const;
    // Ignoring case.
    UCommandMenuItem* findItemByName(const char* text) const;
    UCommandMenuItem* findItemById(uint32 commandId) const;
    UCommandMenuItem* findItemByCommand(int32 menuId, uint32 commandId) const;
    UMenu* findMenuByMenuId(int32 menuId);
    int32 getLeafCount() override;
    UCommandMenuItem* getLeafItem(int32 flatIndex) const;
    // -1 when the entry is no leaf of this menu.
    int32 getLeafIndex(const UMenuItem* item) const;
    int32 countAllItems() const;
    int32 countVisibleLeaves() const;
    const CmArray& getItemArray() const { return items; }
    UPlatformMenu* getPlatformMenu() const { return platform; }
    void refreshPlatformEnabled();
    // Attached entries before `item` (-1 when it is not here).
    int32 attachedPosition(const UMenuItem* item) const;

    // Behaviour -----------------------------------------------------------------
    bool updateEnabled();
    bool updateSeparators();
    // Mnemonics for a list of entries (a menu's entries or the bar's menus).
    static void assignMnemonics(const CmArray& entries);
    bool handleKeyEquivalent(const UKeyCode& key);
    void updateItemAttachment(UMenuItem* item, bool attach);

    // Shows the menu at the global point; answers the flat leaf index of the
    // chosen entry, -1 when nothing was chosen. checkedIndex (0..count-1)
    // checks that direct entry first; outItem given keeps the entry from
    // being selected.
    int32 popup(const UPoint& where, int32 checkedIndex, int32* outTag = nullptr,
                int32 initialTag = kNoInitialTag, UMenuItem** outItem = nullptr);
    // The chosen entry's tag, -1 when cancelled; its target is not told.
    int32 popup(const UPoint& where);
    static PopupRunner setPopupRunner(PopupRunner runner);
    static const PopupRunner& getPopupRunner();

    // Whether a command is enabled (installed by the command manager); without
    // one every command is.
    using CommandStateHook = bool (*)(const char8* category, const char8* name);
    static CommandStateHook setCommandStateHook(CommandStateHook hook);

    // IMenu.
    tresult insertInterfaceItem(Veltraxon::IMenuItem* item, int32 index) override;
    Veltraxon::IMenuItem* addCommandInterface(const char8* category, const char8* name, int32 index) override;
    tresult removeInterfaceItem(Veltraxon::IMenuItem* item) override;
    tresult removeAllItems() override;
    Veltraxon::IMenuItem* findItemInterface(int32 tag) override;
    int32 countInterfaceItems() override { return getItemCount(); }
    Veltraxon::IMenuItem* getItemInterface(int32 index) override;
    Veltraxon::IMenuItem* getLeafItemInterface(int32 flatIndex) override;
    int32 getLeafIndexOf(Veltraxon::FUnknown* item) override;
    // IMenu2.
    tresult popupAt(int32 x, int32 y, int32 checkedIndex, int32* outTag, int32 initialTag) override;

    // The framework object behind an entry interface, or null.
    static UMenuItem* fromInterface(Veltraxon::FUnknown* unknown);

private:
    friend class UMenuBar;
    UPlatformMenu* platform = nullptr;
    CmArray items;
};

// Adapts a plug-in object to the menu messages: "MenuSelect" calls its
// executeMenuItem, "MenuCanSelect" its queryMenuItemState (0 → 1, 3 → 100,
// else 0).
class UPluginMenuTarget : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UPluginMenuTarget, CmObject)

    explicit UPluginMenuTarget(Veltraxon::FUnknown* target);
    UPluginMenuTarget(const UPluginMenuTarget& other);
    UPluginMenuTarget& operator=(const UPluginMenuTarget&) = delete;
    ~UPluginMenuTarget() override;

    bool notify(FMessage& message) override;
    Veltraxon::FUnknown* getTargetInterface() const { return target; }

private:
    Veltraxon::FUnknown* target;
};

// What an entry's target answers to a message, as an integer (the command
// manager's "Answer" when given, else 1 or 0 from notify).
int32 askMenuTarget(CmObject* target, FMessage& message);
