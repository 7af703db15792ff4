#pragma once
// Check boxes and radio buttons: a two-state control with a small box at
// the left edge and the title to its right, on whenever its value differs
// from the minimum. UCheckBoxBase holds all the behaviour (geometry, title,
// mouse and Space key, focus, value mapping); the kinds differ in the box:
// the theme's check box or radio button, a framed square with a cross
// (UCrossBox), or one of six frames of a skin bitmap. Radio kinds stay on
// when clicked again.
//
// UCrossBox and the bitmap kinds declare no class of their own: they answer
// as UCheckBoxBase, and their copies are plain UCheckBoxBase controls.

#include "gui/controls/ucontrol.h"
#include "gui/graphics/ufont.h"

class UBitmap;
class UDrawPort;

class UCheckBoxBase : public UControl
{
    CM_DECLARE_CLASS(UCheckBoxBase, UControl)

    // Bits of the check flags.
    static constexpr uint16 kStaysOn = 0x1;
    static constexpr uint16 kOwnFont = 0x2;
    static constexpr uint16 kMomentary = 0x4;
    static constexpr uint16 kWindowActive = 0x8;
    // Where the title starts after the box, and what sizeToFit adds.
    static constexpr int32 kTitleGap = 5;
    static constexpr int32 kFitExtra = 26;

    // `value` null binds a new 0..100 value.
    UCheckBoxBase(const Veltraxon::Rect& frame, UValue* value, const char16* title);
    UCheckBoxBase();
    UCheckBoxBase(const UCheckBoxBase& other);
    UCheckBoxBase& operator=(const UCheckBoxBase&) = delete;

    bool draw(const Veltraxon::Rect& update) override;
    bool windowActivated(bool active) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    // Always true.
    bool onMouseDown(const Veltraxon::Point& where) override;
    // Space, only inside a modal dialog; a disabled control swallows it.
    bool onKeyDown(const UKeyCode& key) override;
    void onFocusIn() override;
    void onFocusOut() override;
    void drawFocus(bool show) override;
    // The margins are not used: box width + 26 + the title's width.
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;

    // Virtual operations of their own, in slot order.
    // The title's font from now on (with its colour); nothing is redrawn.
    virtual void setFont(const UFont& newFont);
    virtual void drawBox(UDrawPort& port);
    virtual int32 getBoxWidth() { return 0; }

    void drawTitle(UDrawPort& port);
    uint16 getCheckFlags() const { return checkFlags; }
    void setCheckFlags(uint16 bits) { checkFlags = bits; }
    void setCheckFlag(uint16 bit, bool state) { checkFlags = state ? checkFlags | bit : checkFlags & ~bit; }
    const UFont& getOwnFont() const { return font; }
    // On: the value differs from its minimum.
    bool isOn();
    bool isPressed() const { return (flags & kHilited) != 0; }
    // The box rectangle for a box of `boxHeight`, centred vertically.
    Veltraxon::Rect boxRect(int32 boxHeight);

protected:
    void redrawWhole();
    // Off turns on, on turns off, as the user's edit.
    void toggle();
    // The title's font: the scheme's font 1, or the own font.
    UFont titleFont();

    UFont font;
    uint16 checkFlags = kWindowActive;
};

// The theme's check box.
class UCustomCheckBox : public UCheckBoxBase
{
    CM_DECLARE_CLASS(UCustomCheckBox, UCheckBoxBase)

    UCustomCheckBox(const Veltraxon::Rect& frame, UValue* value, const char16* title);
    UCustomCheckBox() = default;
    UCustomCheckBox(const UCustomCheckBox& other) = default;

    void drawBox(UDrawPort& port) override;
    int32 getBoxWidth() override;
};

class UCheckBox : public UCustomCheckBox
{
    CM_DECLARE_CLASS(UCheckBox, UCustomCheckBox)

    UCheckBox(const Veltraxon::Rect& frame, UValue* value, const char16* title);
    UCheckBox() = default;
    UCheckBox(const UCheckBox& other) = default;
};

// The theme's radio button.
class UCustomRadioButton : public UCheckBoxBase
{
    CM_DECLARE_CLASS(UCustomRadioButton, UCheckBoxBase)

    UCustomRadioButton(const Veltraxon::Rect& frame, UValue* value, const char16* title);
    UCustomRadioButton() = default;
    UCustomRadioButton(const UCustomRadioButton& other) = default;

    void drawBox(UDrawPort& port) override;
    int32 getBoxWidth() override;
};

class URadioButton : public UCustomRadioButton
{
    CM_DECLARE_CLASS(URadioButton, UCustomRadioButton)

    URadioButton(const Veltraxon::Rect& frame, UValue* value, const char16* title);
    URadioButton() = default;
    URadioButton(const URadioButton& other) = default;
};

// A 13-pixel square drawn by the scheme, with a cross while on.
class UCrossBox : public UCheckBoxBase
{
public:
    static constexpr int32 kBoxSize = 13;

    UCrossBox(const Veltraxon::Rect& frame, UValue* value, const char16* title);
    UCrossBox() = default;

    void drawBox(UDrawPort& port) override;
    int32 getBoxWidth() override { return kBoxSize; }
};

// One of six frames of a skin bitmap: off, off pressed, off disabled, on, on
// pressed, on disabled (disabled wins over pressed).
class UBitmapCheckBox : public UCheckBoxBase
{
public:
    static constexpr int32 kFrames = 6;

    // Takes a reference on the bitmap (null allowed: no box).
    UBitmapCheckBox(const Veltraxon::Rect& frame, UValue* value, const char16* title, UBitmap* bitmap);
    UBitmapCheckBox() = default;
    UBitmapCheckBox(const UBitmapCheckBox&) = delete;
    UBitmapCheckBox& operator=(const UBitmapCheckBox&) = delete;
    ~UBitmapCheckBox() override;

    bool redrawRect(const Veltraxon::Rect& r) override;
    void drawBox(UDrawPort& port) override;
    int32 getBoxWidth() override;

    UBitmap* getBitmap() const { return bitmap; }
    int32 getFrameIndex();
    int32 getFrameHeight();
    // The bitmap's source rectangle of the current frame.
    Veltraxon::Rect getSourceRect();

private:
    UBitmap* bitmap = nullptr;
};

class UBitmapRadioButton : public UBitmapCheckBox
{
public:
    UBitmapRadioButton(const Veltraxon::Rect& frame, UValue* value, const char16* title, UBitmap* bitmap);
    UBitmapRadioButton() = default;
};
