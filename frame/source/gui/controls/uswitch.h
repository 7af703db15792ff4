#pragma once
// Switches: a control bound to one value that a click or the Return key sets,
// toggles, pulses or steps according to its mode (the low byte of the style
// word), optionally performing a command action when switched on.
//
// USwitchBase draws nothing; USwitch draws one frame of a vertical film strip
// chosen by the value, the mode and the mouse state: k frames per value state
// (normal, pressed, and hover with "rollover"), n value states (2 for the
// on/off and menu modes, one group per step for "multiple", else 1).
//
// The gestures run their own loops on the GUI thread (holding the button,
// the 130 ms press of the Return key). Each pass runs the controller's idle
// processing, which may close the window and drop the switch, so every loop
// holds a reference on the switch and ends when it left its window.

#include "gui/controls/ucontrol.h"

#include <functional>

class GAction;
class UBitmap;
class UDIBitmap;
class UDrawPort;
class UValue;

class USwitchBase : public UControl
{
    CM_DECLARE_CLASS(USwitchBase, UControl)

    // Modes (low byte of the style word).
    enum Mode : int32
    {
        kPush = 0,
        kOnOff = 1,
        kOn = 2,
        kOff = 3,
        kButton = 4,
        kMenu = 5,
        kCommandMenu = 6,
        kRepeat = 7,
        kMultiple = 8,
        kNotify = 9,
        kPostMessage = 10,
    };
    // Style bits.
    static constexpr int32 kImmediate = 0x100;
    static constexpr int32 kRollover = 0x400;
    static constexpr int32 kNoDraw = 0x800;
    static constexpr int32 kModifiedClick = 0x1000;
    static constexpr int32 kClickThrough = 0x2000;
    static constexpr int32 kShaped = 0x4000;
    static constexpr int32 kScheme = 0x8000;
    static constexpr int32 kAction = 0x10000;
    static constexpr int32 kToggle = 0x20000;

    // The UI events fired by mouse clicks of modes 1 to 3.
    static constexpr int32 kEventSwitchOn = 4;
    static constexpr int32 kEventSwitchOff = 5;

    // How long the Return key holds a switch pressed.
    static constexpr int64 kKeyPressMilliseconds = 130;
    // "repeat": the first repeat comes after this, the next ones after 50 ms.
    static constexpr int64 kFirstRepeatMilliseconds = 650;
    static constexpr int64 kRepeatMilliseconds = 50;

    // A new plain two-state value, held by the control alone.
    USwitchBase(const Veltraxon::Rect& frame, UBitmap* bitmap, int32 style);
    // `value` null binds a new plain two-state value.
    USwitchBase(const Veltraxon::Rect& frame, UValue* value, UBitmap* bitmap, int32 style);
    USwitchBase();
    // Same fields; its own references on the bitmap and action; not pressed.
    USwitchBase(const USwitchBase& other);
    ~USwitchBase() override;

    // The "action" hook, then the control's update.
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point&) override { return true; }
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    void drawFocus(bool on) override;

    virtual void setStyle(int32 newStyle) { style = newStyle; }
    virtual int32 getStyle() const { return style; }
    // Takes a reference (null allowed) and invalidates; the frame stays.
    virtual void setBitmap(UBitmap* newBitmap);
    virtual void setAction(const char8* category, const char8* name);

    UBitmap* getBitmap() const { return bitmap; }
    GAction* getAction() const { return action; }
    int32 getMode() const { return style & 0xFF; }
    bool isPressed() const { return (flags & kHilited) != 0; }

    // The film-strip quantities.
    int32 getPressState();
    int32 getValueState();
    int32 getFrameHeight();
    int32 getFrameIndex();
    // Draws the current frame in `mode` (4 normal, 5 dimmed).
    void drawFrame(UDrawPort& port, int16 mode);
    // "Switch Mouse Down" to the value's owner (mode 9 at once, 10 posted).
    bool sendMouseDownMessage();

    // The menu of the value's states that modes 5 and 6 pop up, until the
    // option menu exists: the point is in screen coordinates; answers the
    // chosen state or -1. Without one, nothing pops up.
    using MenuPopup = int32 (*)(const Veltraxon::Point& screenPoint, UValue* value, bool flag,
                                bool noCurrentItem);
    static MenuPopup setMenuPopup(MenuPopup popup);

protected:
    // Value states of the film strip (n).
    int32 getStateCount();
    void setPressed(bool state) { setFlag(kHilited, state); }
    void redrawWhole();

    int32 style = 0;
    UBitmap* bitmap = nullptr;
    GAction* action = nullptr;

private:
    void init(UBitmap* newBitmap, int32 newStyle);
    void touch() { announceValueTouch(); }
    void set(int32 number);
    // One pass of the idle processing inside a gesture; false when the switch
    // left the window it had when the gesture began.
    bool idleStep(bool hadWindow);
    // Runs `pass`, then an idle step, for as long as a mouse button is held;
    // false when the switch left its window.
    bool whileHeld(bool hadWindow, const std::function<void()>& pass);
    // Waits while a mouse button is held; `repeat` sets the maximum again as
    // mode 7 does.
    void waitForRelease(bool hadWindow, bool repeat);
    // Runs the idle processing until `milliseconds` have passed since `start`.
    void sleepUntil(int64 start, int64 milliseconds, bool hadWindow);
    void fireEvent(int32 event);
    bool hasWindow() { return getWindow() != nullptr; }
};

class USwitch : public USwitchBase
{
    CM_DECLARE_CLASS(USwitch, USwitchBase)

    USwitch(const Veltraxon::Rect& frame, UBitmap* bitmap, int32 style);
    USwitch(const Veltraxon::Rect& frame, UValue* value, UBitmap* bitmap, int32 style);
    USwitch() = default;
    USwitch(const USwitch& other) = default;

    // "Wheel" is not handled; "GetOpticalClientRect" answers "OpticalClient".
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;

    virtual bool hasOpticalShape();
    // Whether the current frame's pixel under the point is opaque; a point
    // off the bitmap is not.
    virtual bool isOpaqueAt(const Veltraxon::Point& where);

    void sizeToBitmap();

private:
    // The pixel bitmap behind the film strip (directly or a skin's), or null.
    UDIBitmap* getPixelBitmap() const;
};
