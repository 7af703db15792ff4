/*
 * Builds menus as owned lists of items, where an item may own a sub-menu, so releasing a menu
 * releases the tree below it. The add methods create an item, hand it to the list and return a
 * pointer the menu still owns. Two program-wide hooks connect this to other layers: one shows
 * popups, the other tells addCommand whether a command is enabled.
 */
#include "base/guistubs/umenu.h"

#include <utility>

namespace
{

// The runner is created on first use, so start-up code in other files can install one whatever the
// initialization order.
UMenu::PopupRunner& popupRunner()
{
    static UMenu::PopupRunner runner;
    return runner;
}

UMenu::CommandStateHook commandStateHook = nullptr;

} // namespace

UCommandMenuItem::UCommandMenuItem(const UCommandMenuItem& other)
    : CmObject(other), title(other.title), tag(other.tag), target(other.target), identifier(other.identifier),
      commandCategory(other.commandCategory), commandName(other.commandName), checked(other.checked),
      enabled(other.enabled), keyCode(other.keyCode),
      subMenu(other.subMenu ? new UMenu(*other.subMenu) : nullptr)
{
}

UCommandMenuItem::~UCommandMenuItem()
{
    if (subMenu) subMenu->releaseRef();
}

void UCommandMenuItem::setSubMenu(UMenu* menu)
{
    // Setting the same menu again must stop here, or the release below would drop the reference
    // the item keeps.
    if (subMenu == menu) return;
    if (subMenu) subMenu->releaseRef();
    subMenu = menu;
}

UMenu::UMenu(const char16* title, int32 flags) : title(title ? title : u""), flags(flags)
{
    items.ownership = 1;
}

UMenu::UMenu(const UMenu& other) : CmObject(other), title(other.title), flags(other.flags), items(other.items)
{
}

UCommandMenuItem* UMenu::addCommandItem(const char16* itemTitle, int32 tag, CmObject* target, void* /*icon*/,
                                        int32 /*itemFlags*/)
{
    auto* item = new UCommandMenuItem(itemTitle, tag, target);
    if (!items.add(item))
    {
        item->release();
        return nullptr;
    }
    return item;
}

UCommandMenuItem* UMenu::addCommand(const char* category, const char* name, int32 position)
{
    Veltraxon::String title(name ? name : "");
    title.toWideString();
    auto* item = new UCommandMenuItem(title.text16(), 0, nullptr);
    item->setCommand(category, name);
    // The hook is asked once, when the item is made, and only if both category and name are given.
    if (commandStateHook && category && name && !commandStateHook(category, name)) item->setEnabled(false);
    // With 3 items, position 1 inserts before the second, while -1, 3 or more append.
    const bool added =
        position < 0 || position >= items.count() ? items.add(item) : items.insertAt(position, item);
    if (!added)
    {
        item->release();
        return nullptr;
    }
    return item;
}

UCommandMenuItem* UMenu::addItem(UMenu* subMenu)
{
    if (!subMenu) return nullptr;
    UCommandMenuItem* item = addCommandItem(subMenu->getTitle().text16(), 0, nullptr);
    if (!item)
    {
        // The sub-menu was taken over on entry, so it is released on failure too; the caller must
        // not release it again.
        subMenu->releaseRef();
        return nullptr;
    }
    item->setSubMenu(subMenu);
    return item;
}

UCommandMenuItem* UMenu::getItem(int32 index) const
{
    if (index < 0 || index >= items.count()) return nullptr;
    return static_cast<UCommandMenuItem*>(items.at(index));
}

int32 UMenu::indexOfItem(const UCommandMenuItem* item) const
{
    return item ? items.indexOfIdentical(item) : -1;
}

// Looks at this menu's own items only, not inside sub-menus.
UCommandMenuItem* UMenu::findItem(int32 tag) const
{
    for (int32 i = 0; i < items.count(); ++i)
    {
        UCommandMenuItem* item = getItem(i);
        if (!item->isSeparator() && item->getTag() == tag) return item;
    }
    return nullptr;
}

int32 UMenu::popup(const UPoint& where)
{
    // Calls a copy, so a runner that installs another one meanwhile does not destroy itself while
    // running.
    PopupRunner runner = popupRunner();
    return runner ? runner(*this, where) : -1;
}

UMenu::PopupRunner UMenu::setPopupRunner(PopupRunner runner)
{
    return std::exchange(popupRunner(), std::move(runner));
}

UMenu::CommandStateHook UMenu::setCommandStateHook(CommandStateHook hook)
{
    return std::exchange(commandStateHook, hook);
}
