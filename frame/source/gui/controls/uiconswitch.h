#pragma once
// Three bitmap switches with one addition each: UIconSwitch draws an icon
// centred over its film-strip frame, UBlinkSwitch is an "onoff" switch that
// blinks while it is on and its blink value rests at its minimum, and
// UCustomSwitch leaves its drawing to a plain function of its creator. All
// keep the mode, style, mouse, key, hover and optical behaviour of USwitch.

#include "gui/controls/uswitch.h"

class UDrawPort;
class URect;

class UIconSwitch : public USwitch
{
    CM_DECLARE_CLASS(UIconSwitch, USwitch)

    UIconSwitch(const Veltraxon::Rect& frame, UBitmap* bitmap, UBitmap* icon, int32 style, UValue* value);
    UIconSwitch(const Veltraxon::Rect& frame, UBitmap* bitmap, UBitmap* icon, int32 style);
    UIconSwitch() = default;
    UIconSwitch(const UIconSwitch& other);
    UIconSwitch& operator=(const UIconSwitch&) = delete;
    ~UIconSwitch() override;

    bool draw(const Veltraxon::Rect& update) override;

    // Takes a reference (null allowed); draws at once in a shown window.
    void setIcon(UBitmap* newIcon);
    UBitmap* getIcon() const { return icon; }
    void setIconOffset(const Veltraxon::Point& offset) { iconOffset = offset; }
    const Veltraxon::Point& getIconOffset() const { return iconOffset; }

private:
    Veltraxon::Point iconOffset;
    UBitmap* icon = nullptr;
};

class UBlinkSwitch : public USwitch
{
    CM_DECLARE_CLASS(UBlinkSwitch, USwitch)

    // The fixed style: "onoff" with "immediate".
    static constexpr int32 kBlinkStyle = 0x101;
    // The view flag that marks a blinking switch (an idle client then).
    static constexpr uint32 kBlinking = 0x10000;
    static constexpr int64 kPeriodMilliseconds = 500;

    // The switch is a dependent of `blinkValue` but keeps it alive no
    // longer than its owner does.
    UBlinkSwitch(const Veltraxon::Rect& frame, UBitmap* bitmap, UValue* value, UValue* blinkValue);
    UBlinkSwitch() = default;
    // Registers with the same blink value and blinks by the same rule.
    UBlinkSwitch(const UBlinkSwitch& other);
    UBlinkSwitch& operator=(const UBlinkSwitch&) = delete;
    ~UBlinkSwitch() override;

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    // "Idle" sets the blink phase; the rest as USwitch.
    bool notify(FMessage& message) override;

    UValue* getBlinkValue() const { return blinkValue; }
    bool isBlinking() const { return (flags & kBlinking) != 0; }

private:
    void applyBlinkRule();
    void stopBlinking(bool redraw);

    UValue* blinkValue = nullptr;
};

class UCustomSwitch : public USwitch
{
    CM_DECLARE_CLASS(UCustomSwitch, USwitch)

    // `pressed` is true while the switch is held or lit, not while it only
    // shows its hover frame.
    using DrawProc = void (*)(UDrawPort& port, const URect& rect, bool pressed, UValue* value);

    UCustomSwitch(const Veltraxon::Rect& frame, UValue* value, DrawProc drawProc, int32 style,
                  UBitmap* bitmap);
    UCustomSwitch(const Veltraxon::Rect& frame, DrawProc drawProc, int32 style, UBitmap* bitmap);
    UCustomSwitch() = default;
    UCustomSwitch(const UCustomSwitch& other) = default;

    bool draw(const Veltraxon::Rect& update) override;

    DrawProc getDrawProc() const { return drawProc; }

private:
    DrawProc drawProc = nullptr;
};
