#pragma once
// An invisible control that is active while the mouse is over it: its value
// is 1 then, 0 otherwise. One pad in the whole program is active at a time,
// held by a program-wide reference; the pad that was active goes to 0 before
// the next goes to 1. "Hesitate" pads wait 75 ms with the mouse inside
// before they activate, "modified" pads act only while a modifier key is
// held. Leaving the active pad while a text edit is open in place keeps the
// pad active until that edit reports, so a pop-up field inside a hover area
// does not vanish under the user's typing.

#include "gui/controls/ucontrol.h"

class UTimer;

class UHoverPad : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(UHoverPad, UControl)

    static constexpr int32 kHesitate = 0x1;
    static constexpr int32 kModified = 0x2;
    static constexpr int32 kHesitateMilliseconds = 75;

    UHoverPad(const Veltraxon::Rect& frame, UValue* value, int32 style);
    // The control and the style, without a pending timer.
    UHoverPad(const UHoverPad& other);
    CmObject* clone() const override { return new UHoverPad(*this); }
    // Makes no pad active (whichever it was) and stops the pending timer.
    ~UHoverPad() override;

    // Makes `pad` (null: none) the active pad.
    static void setActivePad(UHoverPad* pad);
    static UHoverPad* getActivePad();
    // The text edit whose in-place edit keeps a pad active; null when none.
    static CmObject* getPendingEditView();

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    bool isValueEditable() const { return false; }

    int32 getStyle() const { return style; }
    UTimer* getHoverTimer() const { return hoverTimer; }

private:
    void stopHoverTimer();
    // Active while a modifier is held, inactive while none is.
    void followModifiers();

    int32 style = 0;
    UTimer* hoverTimer = nullptr;
};
