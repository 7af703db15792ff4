#pragma once
// The option menu: a text display that shows the text of its bound value
// and, when clicked, pops up a menu of every choice of that value; choosing
// an entry sets the value. The base of the preset option menu and of the
// controls that pop up menus of their own.
//
// The choices come from a menu value (UMenuValue, reached directly or
// through a value proxy), whose menu lists them, or from any other value,
// whose every integer from the minimum to the maximum is one choice shown
// with the value's own text for it. With the list presentation (0x100000)
// the choices are a string list in a pop-up selector instead of a menu.
//
// The text field is narrowed by the arrow column at its right; the column
// and the frame lie outside the field, so clicks on them arrive as clicks
// on the frame and open the menu too.

#include "gui/text/utextdisplay.h"

class UMenu;
class UMenuValue;

class UOptionMenu : public UTextDisplay
{
    CM_DECLARE_CLASS_IDENTITY(UOptionMenu, UTextDisplay)

    // Style bits read here (the others are the text display's).
    static constexpr int32 kFramed = 0x1;
    static constexpr int32 kNoFocus = 0x2;
    static constexpr int32 kNoSizeToFit = 0x10;
    static constexpr int32 kSmall = 0x20;
    static constexpr int32 kButtonFrame = 0x200;
    static constexpr int32 kDrawsNothing = 0x2000;
    static constexpr int32 kNoArrow = 0x8000;
    static constexpr int32 kPullDown = 0x20000;
    static constexpr int32 kUpdateEnabled = 0x40000;
    static constexpr int32 kMenuFlag = 0x80000;
    static constexpr int32 kListPresentation = 0x100000;
    static constexpr int32 kFlat = 0x200000;
    static constexpr int32 kInvisible = 0x400000;
    static constexpr int32 kHideAtMinimum = 0x800000;

    // Bits of the display's flag byte beside its own brush and font bits.
    static constexpr uint8 kClickFocuses = 0x4;
    static constexpr uint8 kMenuOpen = 0x10;
    // The menu flag style 0x80000 sets.
    static constexpr uint32 kOptionMenuItemFlag = 0x4;
    // The list presentation's matrix style.
    static constexpr uint64 kListStyle = 0x20000012;

    // Over the value (a reference is taken; null: the display's own text
    // value). `limit` is the display's text width limit.
    UOptionMenu(const URect& rect, UValue* value, int32 style, const char16* title = nullptr,
                int32 limit = -1);
    // Over a new menu value of the menu; with `ownsMenu` the value takes
    // over the caller's reference, else it takes one of its own.
    UOptionMenu(const URect& rect, int32 style, UMenu* menu, const char16* title, int32 limit, bool ownsMenu);
    UOptionMenu(const UOptionMenu& other);
    CmObject* clone() const override { return new UOptionMenu(*this); }

    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point&) override { return true; }
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    void onFocusOut() override;
    void drawFocus(bool focused) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;
    URect& updateSizeRect(URect& out) override;
    // The arrow column and the frame: the menu opens, the focus first when
    // a click takes it. Not handled in the flat style.
    bool onFrameMouseDown(const Veltraxon::Point& where) override;
    void getText(Veltraxon::String& out) override;
    UFont& getTextFont() override;

    // Operations added, in slot order.
    virtual UMenu* getMenu();
    // Binds a new menu value over the menu (not owned) that takes over the
    // old value's tag and current value.
    virtual void setMenu(UMenu* menu);

    // The bound value when it is a menu value, or the one behind a bound
    // value proxy; null otherwise.
    UMenuValue* getMenuValue() const;

    // Where the choices pop up and how large the list presentation is: the
    // left and top move it from the bottom-left corner; empty by default.
    void setPopupRect(const URect& rect) { popupRect = rect; }
    const URect& getPopupRect() const { return popupRect; }
    bool isMenuOpen() const { return (ownLook & kMenuOpen) != 0; }

    // A menu of every integer of the value from its minimum to its maximum,
    // titled with the value's text for it, tagged with the integer, for the
    // target; the current one checked unless `noMarks`. One reference for
    // the caller.
    static UMenu* buildMenu(UValue* value, CmObject* target, bool menuFlag, bool noMarks);
    // Pops up the choices of any value at a screen point and applies the
    // choice: the chosen index, negative when nothing was chosen.
    static int32 popupValueMenu(const Veltraxon::Point& where, UValue* value, bool menuFlag, bool noMarks);

protected:
    void init();
    // The width of the arrow column: 7 small, 15 framed, 12 plain, 0 without.
    int32 arrowWidth() const;
    void drawArrow(UDrawPort& port, const URect& column);
    bool popupList(const Veltraxon::Point& where);
    // Sets the value to a new choice when it differs; true when it did.
    bool choose(int32 number);

    URect popupRect;
};
