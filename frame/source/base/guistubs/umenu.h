#pragma once
// The part of menus that the framework builds before the view layer exists: a
// list of items, each with a title, a tag, a target, an identifier text, a
// check mark, an enabled state and possibly a sub-menu. An item titled "~-~"
// is a separator. Showing a menu goes through an installable runner (the
// popup seam) that answers the chosen tag; without one every popup counts as
// cancelled. Each item may show a key (the packed form of a UKeyCode, 0 for
// none); the command manager sets them from its key commands. The view
// layer's menu takes these names over.

#include "base/containers/cmarray.h"
#include "base/strings/vstring.h"

#include <functional>

class UPoint;

class UMenu;

class UCommandMenuItem : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UCommandMenuItem, CmObject)

    static constexpr const char16* kSeparatorText = u"~-~";

    UCommandMenuItem(const char16* title, int32 tag, CmObject* target)
        : title(title ? title : u""), tag(tag), target(target)
    {
    }
    // Copies the sub-menu too, so that no two items release one menu.
    UCommandMenuItem(const UCommandMenuItem& other);
    UCommandMenuItem& operator=(const UCommandMenuItem&) = delete;
    ~UCommandMenuItem() override;

    const Veltraxon::String& getTitle() const { return title; }
    void setTitle(const char16* text) { title = Veltraxon::String(text ? text : u""); }
    int32 getTag() const { return tag; }
    // Not owned: the target outlives the menu.
    CmObject* getTarget() const { return target; }
    void setIdentifier(const char* text) { identifier = Veltraxon::String(text ? text : ""); }
    const Veltraxon::String& getIdentifier() const { return identifier; }

    // The command an item of a command menu stands for.
    void setCommand(const char* category, const char* name)
    {
        commandCategory = Veltraxon::String(category ? category : "");
        commandName = Veltraxon::String(name ? name : "");
    }
    const Veltraxon::String& getCommandCategory() const { return commandCategory; }
    const Veltraxon::String& getCommandName() const { return commandName; }

    // The shortcut shown, as UKeyCode::toInt packs it; 0 removes it.
    void setKeyCode(uint32 packedKey) { keyCode = packedKey; }
    uint32 getKeyCode() const { return keyCode; }

    bool isSeparator() const { return title == kSeparatorText; }
    void setChecked(bool state) { checked = state; }
    bool isChecked() const { return checked; }
    void setEnabled(bool state) { enabled = state; }
    bool isEnabled() const { return enabled; }
    // The item takes over the menu (null removes it).
    void setSubMenu(UMenu* menu);
    UMenu* getSubMenu() const { return subMenu; }

private:
    Veltraxon::String title;
    int32 tag;
    CmObject* target;
    Veltraxon::String identifier;
    Veltraxon::String commandCategory;
    Veltraxon::String commandName;
    bool checked = false;
    bool enabled = true;
    uint32 keyCode = 0;
    UMenu* subMenu = nullptr;
};

class UMenu : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UMenu, CmObject)

    // Shows the menu at a screen point and answers the chosen tag, or a
    // negative number when the user cancelled.
    using PopupRunner = std::function<int32(UMenu& menu, const UPoint& where)>;

    explicit UMenu(const char16* title = nullptr, int32 flags = 0);
    UMenu(const UMenu& other);

    // Appends a command item and answers it (owned by the menu). The title
    // "~-~" makes a separator.
    UCommandMenuItem* addCommandItem(const char16* title, int32 tag, CmObject* target, void* icon = nullptr,
                                     int32 flags = 0);
    // An item for the command `name` of `category`, titled with the name, at
    // `position` (-1: the end); disabled when the command state hook says the
    // command is disabled.
    UCommandMenuItem* addCommand(const char* category, const char* name, int32 position = -1);
    // Appends an item that opens `subMenu` (taken over), titled as the sub-menu.
    UCommandMenuItem* addItem(UMenu* subMenu);
    void removeAll() { items.removeAll(); }
    int32 getItemCount() const { return items.count(); }
    // Null outside 0..count - 1.
    UCommandMenuItem* getItem(int32 index) const;
    // -1 when the item is not in this menu.
    int32 indexOfItem(const UCommandMenuItem* item) const;
    // The first item that is not a separator with the tag; null when none.
    UCommandMenuItem* findItem(int32 tag) const;
    const Veltraxon::String& getTitle() const { return title; }
    void setTitle(const char16* text) { title = Veltraxon::String(text ? text : u""); }

    // The chosen tag, or -1 when cancelled or nothing can show the menu.
    int32 popup(const UPoint& where);
    // Installs the runner (empty removes it); answers the one installed before.
    static PopupRunner setPopupRunner(PopupRunner runner);

    // Whether a command is enabled, as the command registry (a higher layer)
    // answers it; installed at start-up. Without one every command is enabled.
    using CommandStateHook = bool (*)(const char8* category, const char8* name);
    static CommandStateHook setCommandStateHook(CommandStateHook hook);

private:
    Veltraxon::String title;
    int32 flags;
    CmArray items;
};
