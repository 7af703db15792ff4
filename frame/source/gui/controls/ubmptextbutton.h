#pragma once
// A push button drawn from up to nine skin bitmaps, each stretched to any
// width in three slices (a 16-pixel left cap, a 20-pixel right cap, the
// middle stretched), with its title in bitmap fonts or a plain font. It
// shows a hover look under the mouse and a pressed look while the mouse is
// held inside. A click inside, or its shortcut, triggers the value: the
// value's negation with the update message, then 0.
//
// Buttons of this class in one parent share out command-key shortcuts from
// the letters of their titles: the first button of the parent keeps the
// characters given out so far, and every later one takes the first letter of
// its title not yet taken, underlines it and adds the key to its tool tip.
//
// The frames and the fonts belong to the skin: the button counts only its
// leader and the leader's list of used characters.

#include "gui/commands/ukeycode.h"
#include "gui/controls/ucontrol.h"

#include <string>

class UBitmap;
class UBitmapCollection;
class UBitmapFont;
class UDrawPort;
class FViewNode;
class IController;

class UBmpTextButton : public UControl
{
    CM_DECLARE_CLASS(UBmpTextButton, UControl)

    // State bits.
    static constexpr uint16 kOn = 0x1;
    static constexpr uint16 kPressed = 0x2;
    static constexpr uint16 kHover = 0x4;
    static constexpr uint16 kDisabledState = 0x8;
    static constexpr uint16 kDefault = 0x10;

    // Frames of the collection.
    static constexpr int32 kBackground = 0;
    static constexpr int32 kBackgroundPressed = 1;
    static constexpr int32 kBackgroundHover = 2;
    static constexpr int32 kOnOffset = 3;
    static constexpr int32 kOverlay = 6;
    static constexpr int32 kOverlayDisabled = 7;
    static constexpr int32 kOverlayDefault = 8;

    static constexpr int32 kLeftCap = 16;
    static constexpr int32 kRightCap = 20;
    // What sizeToFit adds to the title's width.
    static constexpr int32 kFitExtra = 40;

    // None of the bitmaps and fonts is counted. `onTextFont` null takes
    // `textFont`, `disabledTextFont` null the given `onTextFont`. An empty
    // frame takes the scheme's metrics 2 and 1 as its size.
    UBmpTextButton(const Veltraxon::Rect& frame, const char16* title, UValue* value,
                   UBitmapCollection* frameBitmaps, UBitmapFont* textFont, UBitmapFont* onTextFont,
                   UBitmapFont* disabledTextFont);
    UBmpTextButton();
    UBmpTextButton(const UBmpTextButton& other);
    UBmpTextButton& operator=(const UBmpTextButton&) = delete;
    ~UBmpTextButton() override;

    // "Wheel" is not handled.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point&) override { return true; }
    bool onMouseMove(const Veltraxon::Point&) override { return true; }
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    void setTitle(const char16* text) override;
    // Title width + 40; the button only grows, by its attachment.
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;
    bool attached(UView* parent) override;
    void setDefaultButton(bool state) override;
    bool isDefaultButton() override { return (stateFlags & kDefault) != 0; }
    bool setEnabled(bool enable) override;
    bool getShortcut(UKeyCode& key) override;

    // The button's action: the value's negation told, then 0 set quietly.
    void triggerValue();
    // Draws the frame bitmap into `dest` in three slices.
    static void drawThreeSlice(UDrawPort& port, const Veltraxon::Rect& dest, UBitmap* frameBitmap);

    // The GUI description's "bitmaptextbutton".
    static UView* createFromDescription(FViewNode* node, IController* controller);

    uint16 getStateFlags() const { return stateFlags; }
    const UKeyCode& getShortcutKey() const { return shortcutKey; }
    const Veltraxon::Rect& getUnderlineRect() const { return underlineRect; }
    UBmpTextButton* getKeyLeader() const { return keyLeader; }
    // The characters given out in the parent; empty on a button that is not
    // a leader or gave none out.
    std::u16string getUsedKeys() const;
    UBitmapCollection* getFrameBitmaps() const { return frameBitmaps; }
    UBitmapFont* getTextFont() const { return textFont; }
    UBitmapFont* getOnTextFont() const { return onTextFont; }
    UBitmapFont* getDisabledTextFont() const { return disabledTextFont; }
    // The font the title is drawn in now (null: the plain font).
    UBitmapFont* currentTitleFont();

private:
    class UsedKeys;

    void findKeyLeader(UView* parent);
    void assignShortcut(UBmpTextButton* button);
    void setShortcut(char16 character, int32 index);
    void setHover(bool on);
    UBitmap* frameAt(int32 index);

    UBitmapCollection* frameBitmaps = nullptr;
    UBitmapFont* textFont = nullptr;
    UBitmapFont* onTextFont = nullptr;
    UBitmapFont* disabledTextFont = nullptr;
    uint16 stateFlags = 0;
    UBmpTextButton* keyLeader = nullptr;
    UsedKeys* usedKeys = nullptr;
    UKeyCode shortcutKey;
    Veltraxon::Rect underlineRect;
};
