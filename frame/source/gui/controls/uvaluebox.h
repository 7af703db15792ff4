#pragma once
// Value boxes: small controls that show a bound value as text and let the
// user change it by typing, clicking, dragging, the arrow keys, the wheel,
// an arrow column beside the text, a value bar under it, or a pop-up slider.
//
// How a left click acts is one process-wide preference, the mouse mode
// (shared with the transport's time display): 0 starts text entry, 1 steps
// down (a right click up) with auto-repeat, 2 steps by vertical dragging
// (a right click starts text entry). The application's start-up sets 2.
//
// The mouse loops run nested event passes so that the display follows the
// value while a button is held; each keeps the box and its window
// referenced, ends when the window goes, and closes its edit bracketing
// before it returns. The arrow column and the value bar lie outside the
// text field, so clicks on them arrive as clicks on the frame.
//
// USegmentedValueBox draws its text in segments of a subclass's own;
// URationalValueBox edits a fraction with a text edit between two up/down
// boxes.

#include "gui/text/utextedit.h"

class UUpDownBox;
class GPreferenceValue;

class UValueBox : public UTextDisplay
{
    CM_DECLARE_CLASS_IDENTITY(UValueBox, UTextDisplay)

    // Style bits read here (the others are the text display's).
    static constexpr int32 kFramed = 0x1;
    static constexpr int32 kNoSizeToFit = 0x10;
    static constexpr int32 kSmall = 0x20;
    static constexpr int32 kCellKeepsFocus = 0x100;
    static constexpr int32 kBarNotCleared = 0x200;
    static constexpr int32 kNoArrows = 0x8000;
    static constexpr int32 kSliderBelow = 0x10000;
    static constexpr int32 kSliderBeside = 0x20000;
    static constexpr int32 kNoOptionSlider = 0x40000;
    static constexpr int32 kValueBar = 0x80000;
    static constexpr int32 kBipolarBar = 0x100000;
    static constexpr int32 kCellClosesWindow = 0x200000;
    static constexpr int32 kClosesWindow = 0x400000;

    static constexpr int32 kBarHeight = 7;
    static constexpr int32 kBarStrip = 6;
    // The preference of the mouse mode.
    static constexpr int32 kMousePreferenceId = 123;

    // Over the value (a reference is taken); without one over an integer
    // value 0..100 of its own. `limit` is the display's text width limit.
    UValueBox(const URect& rect, UValue* value, int32 style = 0, const char16* title = nullptr,
              int32 limit = -1);
    // Over a new integer value min..max set to `current`.
    UValueBox(const URect& rect, int32 style, int32 current, int32 min, int32 max,
              const char16* title = nullptr, int32 limit = -1);
    UValueBox(const UValueBox& other);
    ~UValueBox() override;
    CmObject* clone() const override { return new UValueBox(*this); }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;
    bool wantsFocus() override;
    void onFocusIn() override;
    void onFocusOut() override;
    void drawFocus(bool) override {}
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;
    URect& updateSizeRect(URect& out) override;
    // The arrow column and the value bar (frame-relative point).
    bool onFrameMouseDown(const Veltraxon::Point& where) override;
    void setValue(UValue* value) override;
    bool isValueEditable() override { return true; }

    // The process-wide mouse mode (0, 1 or 2).
    static int32 getMouseMode();
    static void setMouseMode(int32 mode);
    // Registers the mouse mode as a preference; nothing without a
    // preference manager.
    static void addPreferences();
    // The preference's callback (written: the mode follows the value; read:
    // the value shows the mode).
    static void mouseModeChanged(UValue* value, int32 direction);

    // Steps by n: proportionally (1 % of the range, 0.05 % with fine steps)
    // for ranges above 149 without unit steps, else by whole units.
    void stepValue(int32 n);
    // The pop-up slider on the value: horizontal under the box, or vertical
    // beside it.
    virtual void openPopupSlider(bool below);
    void beginValueEdit();
    // Also the deferred window close of style 0x400000.
    void endValueEdit();

    UTextEditCell& getCell() { return cell; }
    bool isEditing() const { return cell.isEditing(); }
    // Which arrow the column shows pressed: 1 up, -1 down, 0 none.
    int32 getPressedArrow() const { return pressedArrow; }

protected:
    void init();
    // Text entry in the cell: the box takes the keyboard focus, whose
    // focus-in opens the field; false when it has it or the field is open.
    bool startTextEntry();
    // The deferred window close of style 0x400000.
    void closeWindowIfStyled();
    int32 arrowColumnWidth() const { return (style & kSmall) ? 7 : 13; }
    // In local coordinates.
    URect upArrowRect() const;
    URect downArrowRect() const;
    URect barRect() const;
    // A local rectangle in frame-relative coordinates (the background's).
    URect inFrame(URect r) const
    {
        r.offset(contentRect.left, contentRect.top);
        return r;
    }
    void drawArrows(UDrawPort& port);
    void drawValueBar(UDrawPort& port);
    void redrawArrows();
    void redrawBar();
    // Steps in the direction the user gave (inverted for kind 4).
    int32 userDirection(int32 direction) const;
    bool inBarStrip(const Veltraxon::Point& where) const;

    void middleButtonLoop(const Veltraxon::Point& where);
    void repeatLoop(bool rightClick);
    void dragLoop();
    void arrowLoop();

    UTextEditCell cell;
    int32 pressedArrow = 0;
};

class USegmentedValueBox : public UTextDisplay
{
    CM_DECLARE_CLASS_IDENTITY(USegmentedValueBox, UTextDisplay)

    USegmentedValueBox(const URect& rect, int32 style, const char16* title, UValue* value);
    USegmentedValueBox(const USegmentedValueBox& other);
    CmObject* clone() const override { return new USegmentedValueBox(*this); }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    // The children only.
    bool onMouseDown(const Veltraxon::Point& where) override { return UView::onMouseDown(where); }
    bool onKeyDown(const UKeyCode&) override { return true; }
    void onFocusIn() override {}
    void onFocusOut() override { invalidate(); }

    // Added here: a subclass draws the segments.
    virtual void drawSegments(UDrawPort& /*port*/, const URect& /*rect*/) {}

    const Veltraxon::String& getValueText() const { return valueText; }

protected:
    Veltraxon::String valueText;
    Veltraxon::String extraText;
    int16 segmentState = 0;
};

class URationalValueBox : public UTextDisplay
{
    CM_DECLARE_CLASS_IDENTITY(URationalValueBox, UTextDisplay)

    static constexpr int32 kNumeratorTag = 6;
    static constexpr int32 kDenominatorTag = 7;

    // Over the fraction (a reference is taken); without one over a
    // URationalValue of its own.
    URationalValueBox(const URect& rect, int32 style, const char16* title, UValue* value);
    URationalValueBox(const URationalValueBox&) = delete;
    URationalValueBox& operator=(const URationalValueBox&) = delete;
    ~URationalValueBox() override;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool draw(const Veltraxon::Rect&) override { return true; }
    bool redrawRect(const Veltraxon::Rect& r) override;
    void setFont(const UFont& font) override;
    void setAlignment(uint8 flags) override;
    void setBackgroundBrush(const UBrush& brush) override;

    UTextEdit* getTextEdit() const { return edit; }
    UUpDownBox* getNumeratorBox() const { return numeratorBox; }
    UUpDownBox* getDenominatorBox() const { return denominatorBox; }

private:
    void build();
    void syncBoxes();

    UTextEdit* edit = nullptr;
    UUpDownBox* numeratorBox = nullptr;
    UUpDownBox* denominatorBox = nullptr;
};
