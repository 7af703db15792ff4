#pragma once
// The option menu control, standing in until the controls issue builds it: a
// field showing the value's text that pops a menu of the value's choices when
// clicked. Over a menu value (UMenuValue) the menu is the value's own
// (prepared, ranged, and told when it closed); over any other value it lists
// the texts of the numbers from the minimum (0 at the lowest) to the maximum,
// each tagged with its number. A choice is an edit: beginEdit, editValue,
// endEdit. The menu opens below the field, the current choice checked.

#include "gui/guistubs/ucontrol.h"

class UMenu;

class UOptionMenu : public UControl
{
    CM_DECLARE_CLASS_NO_RECORD(UOptionMenu, UControl)

    UOptionMenu(const URect& rect, UValue* value, int32 style, const char16* title = nullptr);
    UOptionMenu(const UOptionMenu& other) = default;

    bool draw(const Veltraxon::Rect& update) override;
    // Pops the menu (see the header).
    bool onMouseDown(const Veltraxon::Point& where) override;

    int32 getStyle() const { return style; }
    // Where the choices pop up and how large they are: the left and top move
    // them from the field's bottom-left corner; empty by default.
    void setPopupRect(const URect& rect) { popupRect = rect; }
    const URect& getPopupRect() const { return popupRect; }

    // The menu of a value that is no menu value, one reference for the caller.
    static UMenu* createValueMenu(UValue& value);

protected:
    int32 style;
    URect popupRect;
};
