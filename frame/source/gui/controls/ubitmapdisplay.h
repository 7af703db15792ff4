#pragma once
// A control that shows its value as one frame of a film strip: frames are
// stacked from the top, one for each integer of the value's range. It has no
// mouse handling of its own; the wheel steps the value through the control
// base.

#include "gui/controls/ucontrol.h"

class UBitmap;

class UBitmapDisplay : public UControl
{
    CM_DECLARE_CLASS(UBitmapDisplay, UControl)

    // Style bits.
    static constexpr int32 kInactiveDimmed = 0x1;
    static constexpr int32 kInactiveNoDraw = 0x2;

    // Takes a reference to the strip; null draws nothing.
    UBitmapDisplay(const Veltraxon::Rect& frame, UValue* value, UBitmap* bitmap, int32 style);
    UBitmapDisplay();
    UBitmapDisplay(const UBitmapDisplay& other);
    UBitmapDisplay& operator=(const UBitmapDisplay&) = delete;
    ~UBitmapDisplay() override;

    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    // The value is shown, never edited here.
    virtual bool isValueEditable() { return false; }

    // The strip's rectangle drawn for the value now; empty when the strip
    // or the value's range gives no frame.
    Veltraxon::Rect frameSource();

    UBitmap* getBitmap() const { return bitmap; }
    int32 getStyle() const { return style; }

private:
    UBitmap* bitmap = nullptr;
    int32 style = 0;
};
