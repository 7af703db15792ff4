#pragma once
// The menu interfaces that plug-ins build and show menus through. The menu
// classes implement them directly, so an interface pointer and the entry,
// menu or bar behind it are one object. Slots follow the plug-in layout; the
// C++ names differ from the framework's own where both would clash (the
// framework's getTitle answers a string, the interface's a text pointer).
//
// Result codes: 0 success, 1 false (nothing chosen, not a menu), 2 invalid
// argument. Interface pointers answered carry no added reference; an entry
// handed in for insertion is taken over with the caller's reference.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IMenu;

class IMenuItem : public FUnknown
{
public:
    // 3: 0 entry, 1 submenu, 2 separator.
    virtual int32 getType() = 0;
    // 4, 5: the title as 16-bit text; setting applies the 100-character rule.
    virtual const char16* getTitleText() = 0;
    virtual void setTitleText(const char16* title) = 0;
    // 6: null unless the parent is a menu.
    virtual IMenu* getParentMenu() = 0;
    // 7, 8: bits 1 enabled, 2 checked; setting answers 0.
    virtual int32 getState() = 0;
    virtual tresult setState(int32 state) = 0;
    // 9, 10: 0 and nothing for entries without tag.
    virtual int32 getItemTag() = 0;
    virtual void setItemTag(int32 tag) = 0;
    // 11, 12: the plug-in object that receives the entry's choice.
    virtual tresult setPluginTarget(FUnknown* target) = 0;
    virtual FUnknown* getPluginTarget() = 0;

    static const FUID iid;

protected:
    ~IMenuItem() = default;
};

class IMenu : public FUnknown
{
public:
    // 3: null inserts a separator; a negative index appends.
    virtual tresult insertInterfaceItem(IMenuItem* item, int32 index) = 0;
    // 4: an entry for the command, titled as the command.
    virtual IMenuItem* addCommandInterface(const char8* category, const char8* name, int32 index) = 0;
    // 5: 0 also when the entry was not in the menu.
    virtual tresult removeInterfaceItem(IMenuItem* item) = 0;
    // 6
    virtual tresult removeAllItems() = 0;
    // 7
    virtual IMenuItem* findItemInterface(int32 tag) = 0;
    // 8
    virtual int32 countInterfaceItems() = 0;
    // 9: a direct entry or null.
    virtual IMenuItem* getItemInterface(int32 index) = 0;
    // 10 to 12: the leaves (entries with every submenu replaced by its
    // leaves).
    virtual int32 getLeafCount() = 0;
    virtual IMenuItem* getLeafItemInterface(int32 flatIndex) = 0;
    virtual int32 getLeafIndexOf(FUnknown* item) = 0;

    static const FUID iid;

protected:
    ~IMenu() = default;
};

class IMenu2 : public FUnknown
{
public:
    // 3: shows the menu at the global point; 0 when an entry was chosen (its
    // target is told), 1 when not. initialTag -99999999 means no initial entry.
    virtual tresult popupAt(int32 x, int32 y, int32 checkedIndex, int32* outTag, int32 initialTag) = 0;

    static const FUID iid;

protected:
    ~IMenu2() = default;
};

class IMenuBar : public FUnknown
{
public:
    // 3 to 8.
    virtual int32 getMenuCount() = 0;
    virtual IMenu* getMenuInterface(int32 index) = 0;
    virtual IMenu* findMenuInterface(const char8* path) = 0;
    virtual tresult addMenuInterface(IMenu* menu) = 0;
    virtual tresult removeMenuInterface(IMenu* menu) = 0;
    virtual tresult updateInterface() = 0;

    static const FUID iid;

protected:
    ~IMenuBar() = default;
};

// What a plug-in object offers to be the target of an entry (slots 3 and 4).
class IMenuItemTarget : public FUnknown
{
public:
    virtual tresult executeMenuItem(IMenuItem* item) = 0;
    // 0 enabled, 3 "the entry decides", anything else disabled.
    virtual tresult queryMenuItemState(IMenuItem* item) = 0;

protected:
    ~IMenuItemTarget() = default;
};

} // namespace Veltraxon
