#pragma once
// The base of option menus that open a pop-up of their own on a click
// instead of the menu of their value's choices (the colour-set pop-up of the
// colour cells derives from it).

#include "gui/controls/uoptionmenu.h"

class UOptionPopup : public UOptionMenu
{
    CM_DECLARE_CLASS_IDENTITY(UOptionPopup, UOptionMenu)

    UOptionPopup(const Veltraxon::Rect& frame, int32 style, UValue* value, const char16* title,
                 int32 fieldWidth);
    // Only derived classes are made: they copy themselves.
    CmObject* clone() const override = 0;

    // Without a value, or with a disabled one, the click is consumed and
    // nothing opens.
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool redrawRect(const Veltraxon::Rect& r) override { return UTextDisplay::redrawRect(r); }

    virtual bool openPopup() = 0;

protected:
    UOptionPopup(const UOptionPopup& other) = default;
};
