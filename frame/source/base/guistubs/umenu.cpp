#include "base/guistubs/umenu.h"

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

UCommandMenuItem* UMenu::getItem(int32 index) const
{
    if (index < 0 || index >= items.count()) return nullptr;
    return static_cast<UCommandMenuItem*>(items.at(index));
}
