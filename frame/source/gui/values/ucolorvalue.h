#pragma once
// Value kinds that carry a drawing object: a colour (packed 0xRRGGBB, shown
// "#RRGGBB") and an on/off value that carries a bitmap for the control that
// shows it.

#include "base/values/uvalue.h"

class UBitmap;
class UColor;

class UColorValue : public UIntValue
{
    CM_DECLARE_CLASS(UColorValue, UIntValue)

    // 0 .. 2147483647 at 0.
    UColorValue() : UIntValue(0, INT32_MAX) {}
    UColorValue(const UColorValue& other) = default;

    // The colour's 24-bit form.
    void setColor(const UColor& color);
    // Always true.
    bool getColor(UColor& color) const;

    // "#" and six upper-case hexadecimal digits.
    void toString(Veltraxon::String& out) const override;
    // "#" and hexadecimal digits, else a decimal number, as an edit; an empty
    // or unreadable text (or -1) changes nothing.
    void fromString(const char16* text) override;
};

class UBitmapValue : public UValue
{
    CM_DECLARE_CLASS(UBitmapValue, UValue)

    UBitmapValue() = default;
    // The same bitmap, with a reference of its own.
    UBitmapValue(const UBitmapValue& other);
    ~UBitmapValue() override;

    // Another bitmap replaces the held one (a reference of its own) and is
    // told; null is refused.
    void setBitmap(UBitmap* newBitmap);
    // setBitmap, then the edit is signalled.
    void setBitmapEdited(UBitmap* newBitmap);
    UBitmap* getBitmap() const { return bitmap; }

private:
    UBitmap* bitmap = nullptr;
};
