/*
 * Shows a value's text in a field and turns a click into a choice from a popup menu. A menu value
 * prepares and supplies its own menu; for other values a temporary menu is built and released
 * after the popup. On both paths a choice reaches the value as one edit, and a cancelled popup
 * starts none.
 */
#include "gui/guistubs/uoptionmenu.h"

#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/umenuvalue.h"

#include <algorithm>

using Veltraxon::Point;
using Veltraxon::Rect;

UOptionMenu::UOptionMenu(const URect& rect, UValue* value, int32 style, const char16* title)
    : UControl(rect, title, value), style(style)
{
}

UMenu* UOptionMenu::createValueMenu(UValue& value)
{
    auto* menu = new UMenu;
    Veltraxon::String text;
    // A range of -2 to 3 lists 0 to 3; a maximum below 0 leaves the menu empty.
    for (int32 number = std::max(value.getMin(), 0); number <= value.getMax(); ++number)
    {
        value.valueToString(number, text);
        menu->insertCommandItem(-1, text.text16() ? text.text16() : u"", number, nullptr);
    }
    return menu;
}

bool UOptionMenu::draw(const Rect&)
{
    UDrawPort port(this);
    const URect local(0, 0, getWidth(), getHeight());
    UScheme* scheme = UScheme::getDefault();
    scheme->drawTextFieldFrame(&port, local);
    Veltraxon::String text;
    if (UValue* value = getValue()) value->toString(text);
    URect inner = local;
    inner.inset(4, 0);
    if (text.text16()) port.drawString(text.text16(), inner, UDrawDevice::kAlignLeft, 0);
    return true;
}

bool UOptionMenu::onMouseDown(const Point& where)
{
    (void)where;
    UValue* value = getValue();
    // A missing or disabled value leaves the click unconsumed; once a popup was offered, the click
    // counts as consumed even when cancelled.
    if (!value || !value->isEnabled()) return false;
    Point below(0, getHeight());
    localToGlobal(below);
    int32 chosen = -1;
    bool picked = false;
    if (value->isA("UMenuValue"))
    {
        auto* menuValue = static_cast<UMenuValue*>(value);
        menuValue->prepareMenu();
        menuValue->updateRange();
        UMenu* menu = menuValue->getMenu();
        if (menu)
        {
            int32 tag = 0;
            // Over tags the position is passed as -1 and the number as the initial tag; over
            // positions it is the other way round, with kNoInitialTag.
            const int32 position =
                menu->popup(below, menuValue->usesTags() ? -1 : menuValue->getValue(), &tag,
                            menuValue->usesTags() ? menuValue->getValue() : UMenu::kNoInitialTag);
            picked = position >= 0;
            chosen = menuValue->usesTags() ? tag : position;
        }
        if (picked)
        {
            value->beginEdit();
            value->editValue(chosen);
            value->endEdit();
        }
        // Told after the edit, and also when nothing was picked.
        menuValue->menuClosed();
        return true;
    }
    UMenu* menu = createValueMenu(*value);
    const int32 current = value->getValue();
    int32 tag = 0;
    const int32 first = std::max(value->getMin(), 0);
    // Positions start at 0, so with a minimum of 3 the value 5 preselects position 2.
    picked = menu->popup(below, current - first, &tag) >= 0;
    menu->releaseRef();
    if (picked)
    {
        value->beginEdit();
        value->editValue(tag);
        value->endEdit();
    }
    return true;
}
