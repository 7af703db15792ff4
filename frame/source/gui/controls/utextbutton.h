#pragma once
// The push button of dialogs and panels: the theme's push button with a
// centred title. A click released over it (or Return while it has the
// focus) sets its value to the maximum with the update message, so the
// value's owner hears every press; the value is never reset by the button.
// A dialog's default button pulses from its first draw on, kept moving by a
// 100 ms timer while the button is in a shown window: the face shows the
// pulse as of the timer's last tick, so a draw for any other reason (an
// expose, the window's activation, however late a busy machine brings it)
// repeats the face the last tick drew.

#include "base/strings/vstring.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/ufont.h"

class UTimer;

class UTextButton : public UControl
{
    CM_DECLARE_CLASS(UTextButton, UControl)

    static constexpr uint32 kPulseMilliseconds = 100;
    // The title's sizes: 13 points, 11 in a view lower than scheme metric 1.
    static constexpr int32 kTitleSize = 13;
    static constexpr int32 kSmallTitleSize = 11;
    // What sizeToFit adds to the title's width.
    static constexpr int32 kFitExtra = 28;
    // The button is drawn this far inside the view.
    static constexpr int32 kInset = 3;

    // `value` null binds a new 0..100 value. An empty frame takes the
    // scheme's metrics 2 and 1 as its size.
    UTextButton(const Veltraxon::Rect& frame, int32 style, UValue* value, const char16* title);
    UTextButton();
    // No timer until the copy is attached.
    UTextButton(const UTextButton& other);
    UTextButton& operator=(const UTextButton&) = delete;
    ~UTextButton() override;

    // "Timer" redraws a default button; "Wheel" is not handled.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect&) override { return true; }
    bool windowActivated(bool active) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    // Return presses the button, also while its value is disabled.
    bool onKeyDown(const UKeyCode& key) override;
    void onFocusIn() override;
    void onFocusOut() override;
    void setTitle(const char16* text) override;
    // The old shadow of the theme button goes with the old frame.
    bool setFrameRect(const Veltraxon::Rect& frame, bool redraw) override;
    bool onSize(const Veltraxon::Rect&) override { return true; }
    // Title width (scheme font 0) + 28; the button only grows.
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;
    void setDefaultButton(bool state) override { isDefault = state; }
    bool isDefaultButton() override { return isDefault; }

    int32 getStyle() const { return style; }
    bool isPressed() const { return (flags & kHilited) != 0; }
    bool isWindowActive() const { return windowActive; }
    UTimer* getTimer() const { return timer; }
    // When the default look began to pulse (seconds on the controller's
    // clock): at the first draw since the button was attached; -1 before it.
    double getPulseStart() const { return pulseStart; }
    // The title's font for the view's present height.
    UFont getTitleFont();
    // The theme's push-button heights, read once by the first button.
    static int32 getPushButtonHeight();
    static int32 getSmallPushButtonHeight();
    // The theme kind for a button rectangle of device height `h`: 0 push,
    // 26 small, 27 mini.
    static int32 kindForHeight(int32 h);

private:
    void init(int32 newStyle);
    void redrawWhole();
    void pressValue();

    bool isDefault = false;
    int32 style = 0;
    bool windowActive = true;
    double pulseStart = -1;
    // The controller's clock at the pulse's last tick (its start before one).
    double pulseTick = -1;
    UTimer* timer = nullptr;
};

// A button that shows help: pressed, it opens the page of its help id (its
// window's help id when it has none of its own) through the online help, and
// nothing while the help registry does not exist. Its id also becomes its
// window's help id when it is shown in one.
class UHelpButton : public UTextButton
{
    CM_DECLARE_CLASS_NO_RECORD(UHelpButton, UTextButton)

public:
    // No title: the translated "Help". The button hears its value's presses.
    UHelpButton(const Veltraxon::Rect& frame, int32 style, UValue* value, const char16* title,
                const char16* helpId = nullptr);

    // Also the window's help id when the button is in one.
    void setHelpId(const char16* id);
    const Veltraxon::String& getHelpId() const { return helpId; }

    bool attached(UView* parent) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

private:
    Veltraxon::String helpId;
};
