#pragma once
// A flat button: a USwitchBase that draws the scheme's button frame, an
// optional icon at its natural size and an optional title, and that can stay
// invisible until the mouse is over it or it is on (a rollover button over
// the window's background). Unlike USwitch, the wheel steps its value.

#include "gui/controls/uswitch.h"

class UTransparentButton : public USwitchBase
{
    CM_DECLARE_CLASS(UTransparentButton, USwitchBase)

    // How far the icon and the title keep from the left edge and each other.
    static constexpr int32 kIconInset = 3;

    UTransparentButton(const Veltraxon::Rect& frame, UBitmap* bitmap, int32 style);
    UTransparentButton(const Veltraxon::Rect& frame, const char16* title, int32 style);
    // The title is set when one is given.
    UTransparentButton(const Veltraxon::Rect& frame, UValue* value, UBitmap* bitmap, int32 style,
                       const char16* title = nullptr);
    UTransparentButton() = default;
    UTransparentButton(const UTransparentButton& other) = default;

    bool draw(const Veltraxon::Rect& update) override;
    // Always through the window: the looks do not cover their background.
    bool redrawRect(const Veltraxon::Rect& r) override;

    // The drawing terms: lit (above the minimum or held), shown (held,
    // hovered, or lit in any mode but "multiple").
    bool isLit();
    bool isShown();
};
