#pragma once
// The repeat counter of the arranger editor: one box per repeat of the item
// play order is in, the current repeat marked; repeats that do not fit end
// in an arrow, which stands for the last one. A click sets the value to the
// repeat under the mouse. Skins make it by the control class
// "playordercountercontrol", bound to an integer value of the controller
// (normally "playordercounter", ranging over the item's repeats).

#include "gui/controls/ucontrol.h"
#include "gui/graphics/ucolor.h"

class FViewNode;
class IController;
class UDrawPort;

class CCounterControl : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(CCounterControl, UControl)

    static constexpr int32 kBoxStep = 7;
    static constexpr int32 kBoxWidth = 5;

    CCounterControl(const URect& frame, UValue* value);
    CCounterControl(const CCounterControl&) = delete;
    CmObject* clone() const override { return nullptr; }

    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point& where) override;

    // Boxes shown for `count` repeats in a control `width` wide, and whether
    // the last of them is the overflow arrow.
    static int32 visibleBoxes(int32 width, int32 count, bool& overflow);
    // The repeat a click at local `x` means, for a value ranging to `maximum`.
    static int32 repeatAt(int32 x, int32 width, int32 maximum);

    // Boxes of `count` that fit `span` pixels, and whether the last one shown
    // is the overflow arrow; the chain list's counter cells share it.
    static int32 fittingBoxes(int32 span, int32 count, bool& overflow);
    // Paints `boxes` boxes from `left`, between `top` and `bottom`, box `lit`
    // (-1 for none) in `selected`; the overflow arrow, on `arrowBack`, is lit
    // once `lit` reaches it, since it stands for the repeats behind it.
    static void paintBoxes(UDrawPort& port, int32 left, int32 top, int32 bottom, int32 boxes, bool overflow,
                           int32 lit, const UColor& arrowBack, const UColor& normal, const UColor& selected);

    // The skin's creator and its registration (the start-up's).
    static UView* create(FViewNode* node, IController* controller);
    static void registerCreator();

private:
    UColor background;
    UColor normalColor;
    UColor selectedColor;
};
