/*
 * Maps an integer to a menu item, by tag or by position, and derives the value's range from the
 * items. Replacing or emptying the menu here, or switching between tags and positions, ends in
 * menuChanged; code that edits the menu directly has to call it itself.
 */
#include "gui/guistubs/umenuvalue.h"

#include "gui/menus/umenu.h"

#include <limits>

QUIVRA_DEFINE_IID(Veltraxon::IMenuPopupSelector, "F8F2E25EA68D4694A311312145F8D359");

UMenuValue::UMenuValue(UMenu* menu, bool owns) : UIntValue(0, 0), menu(menu), ownsMenu(owns)
{
    menuChanged();
}

// The copy owns its cloned menu even when the source only borrowed one.
UMenuValue::UMenuValue(const UMenuValue& other)
    : UIntValue(other), menu(other.menu ? new UMenu(*other.menu) : nullptr), ownsMenu(true), tags(other.tags)
{
}

UMenuValue::~UMenuValue()
{
    if (ownsMenu && menu) menu->releaseRef();
}

void UMenuValue::setMenu(UMenu* newMenu)
{
    // Setting the same menu again must not release it, but still refreshes the range.
    if (newMenu != menu)
    {
        if (ownsMenu && menu) menu->releaseRef();
        menu = newMenu;
    }
    menuChanged();
}

void UMenuValue::setUsesTags(bool state)
{
    tags = state;
    menuChanged();
}

void UMenuValue::menuChanged()
{
    const int32 count = menu ? menu->getItemCount() : 0;
    if (!tags)
    {
        // Three items give 0 to 2; separators count, since they take up positions.
        setRange(0, count > 0 ? count - 1 : 0);
        return;
    }
    bool found = false;
    int32 low = 0, high = 0;
    for (int32 i = 0; i < count; ++i)
    {
        UCommandMenuItem* item = menu->getItem(i);
        if (item->isSeparator()) continue;
        // Tags 5, 2 and 9 give 2 to 9. The first item sets both ends, so the initial 0 never
        // widens the range.
        if (!found || item->getTag() < low) low = item->getTag();
        if (!found || item->getTag() > high) high = item->getTag();
        found = true;
    }
    if (found)
        setRange(low, high);
    else
        setRange(std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max());
}

UCommandMenuItem* UMenuValue::itemOfValue(int32 number) const
{
    if (!menu) return nullptr;
    if (tags) return menu->findItem(number);
    UCommandMenuItem* item = menu->getItem(number);
    return item && !item->isSeparator() ? item : nullptr;
}

void UMenuValue::getText(Veltraxon::String& out) const
{
    getTextOfValue(getValue(), out);
}

void UMenuValue::getTextOfValue(int32 number, Veltraxon::String& out) const
{
    if (UCommandMenuItem* item = itemOfValue(number))
        out.assign(item->getTitle());
    else
        out.assign(u"");
}

void UMenuValue::clearMenu()
{
    if (menu) menu->removeAll();
    menuChanged();
}
