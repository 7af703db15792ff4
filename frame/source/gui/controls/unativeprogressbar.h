#pragma once
// Progress bars bound to a value. The bar follows the value's normalized
// value on a bar of its own with the range 0..10000 (0..0 while disabled),
// which exists only while the view is part of a window, between attached()
// and removed(); style and text survive detaching and are applied again on
// the next attach. Style bit 0x4 makes it indeterminate: a busy pattern
// that moves one step every 50 ms while attached. The determinate bar is
// the scheme's progress element.
//
// The bar is as thick as the theme's large bar when the view is high
// enough for one, else the normal bar, centred vertically with the
// platform's offset rule (which may let it stand out of a low view).
//
// UProgressBar is the class the GUI description's "progressbar" element
// makes and the progress dialogs look for in their templates.

#include "base/strings/vstring.h"
#include "gui/controls/ucontrol.h"

class UTimer;

class UNativeProgressBar : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(UNativeProgressBar, UControl)

    static constexpr int32 kIndeterminate = 0x4;
    static constexpr int32 kRange = 10000;
    // The theme's fixed bar thicknesses (its large and normal metrics).
    static constexpr int32 kLargeThickness = 16;
    static constexpr int32 kNormalThickness = 14;
    static constexpr uint32 kBusyInterval = 50; // milliseconds

    // The value with a reference of the bar's own (null binds a new 0..100
    // value, as every control does).
    UNativeProgressBar(const Veltraxon::Rect& frame, UValue* value, int32 style);
    // A 0..1 value of the bar's own.
    UNativeProgressBar(const Veltraxon::Rect& frame, int32 style);
    // The same value, style and text; no bar until attached.
    UNativeProgressBar(const UNativeProgressBar& other);
    UNativeProgressBar& operator=(const UNativeProgressBar&) = delete;
    ~UNativeProgressBar() override;
    CmObject* clone() const override { return new UNativeProgressBar(*this); }

    void setStyle(int32 flags);
    void addStyle(int32 bits) { setStyle(style | bits); }
    void removeStyle(int32 bits) { setStyle(style & ~bits); }
    int32 getStyle() const { return style; }
    // Applies the indeterminate bit to the bar again.
    void updateIndeterminate();
    // Null is empty; an attached bar redraws.
    void setText(const char16* text);
    const Veltraxon::String& getText() const { return text; }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;
    bool setEnabled(bool enable) override;

    // The bar while attached.
    struct Bar
    {
        int32 minimum = 0;
        int32 maximum = 0;
        int32 value = 0;
        bool indeterminate = false;
        bool large = false;
        int32 top = 0; // in the view, the bar's own height apart
        int32 bottom = 0;
        int32 busyStep = 0;
    };
    // Null while detached.
    const Bar* getBar() const { return attachedBar ? &bar : nullptr; }
    // The thickness of the bar for a view of this height and the offset
    // from the view's top (and bottom) that centres it.
    static int32 barOffset(int32 height, int32& thickness, bool& large);
    // What the value shows on the bar: its normalized value × 10000,
    // truncated; an empty range shows 0, or full when the value is at its
    // end; anything not finite counts as 0.
    static int32 barValueOf(UValue* value);
    // The timer of the busy pattern; null unless attached and indeterminate.
    UTimer* getBusyTimer() const { return busyTimer; }

private:
    void startBusy();
    void stopBusy();

    int32 style = 0;
    Veltraxon::String text;
    Bar bar;
    bool attachedBar = false;
    UTimer* busyTimer = nullptr;
};

class UProgressBar : public UNativeProgressBar
{
    CM_DECLARE_CLASS_IDENTITY(UProgressBar, UNativeProgressBar)

    UProgressBar(const Veltraxon::Rect& frame, UValue* value, int32 style)
        : UNativeProgressBar(frame, value, style)
    {
    }
    UProgressBar(const Veltraxon::Rect& frame, int32 style) : UNativeProgressBar(frame, style) {}
    UProgressBar(const UProgressBar& other) = default;
    CmObject* clone() const override { return new UProgressBar(*this); }
};
