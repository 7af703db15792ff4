#pragma once
// A menu bar drawn inside a window as a row of buttons, one per menu: text
// buttons, or the skin's bitmaps named after the menus ("bmMenuBar%sButton").
// A click pops the button's menu up below it; while one menu is open,
// moving onto another button asks for that button's menu, which opens once
// the first has closed. The bar can also install its menu bar as its
// window's own while it is in the window.

#include "gui/controls/utextswitch.h"
#include "gui/graphics/ufont.h"
#include "gui/views/uview.h"

class UBitmap;
class UMenu;
class UMenuBar;

class UCustomMenuBar : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UCustomMenuBar, UView)

    // Flag bits.
    static constexpr int32 kFontSet = 0x1;
    static constexpr int32 kBitmapButtons = 0x2;
    static constexpr int32 kWindowMenuBar = 0x4;
    // Option bit 0: bitmap buttons ("titledbitmaps").
    static constexpr int32 kTitledBitmaps = 0x1;
    // What a text button adds to its title's width.
    static constexpr int32 kButtonPadding = 12;

    // Without a menu bar, the application controller's; the button bitmap
    // (held; null allowed) lies under every text button.
    UCustomMenuBar(const Veltraxon::Rect& frame, UMenuBar* menuBar, UBitmap* buttonBitmap, int32 options);
    // The same bar and bitmap, each held once more, and buttons of its own.
    UCustomMenuBar(const UCustomMenuBar& other);
    UCustomMenuBar& operator=(const UCustomMenuBar&) = delete;
    ~UCustomMenuBar() override;
    CmObject* clone() const override { return new UCustomMenuBar(*this); }

    // A new bar builds the buttons again; the same bar keeps them.
    void setMenuBar(UMenuBar* menuBar);
    // Given to every button.
    void setFont(const UFont& font);
    // While on, the bar's menu bar is its window's own.
    void setWindowMenuBar(bool on);
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;

    UMenuBar* getMenuBar() const { return menuBar; }
    // The menu popped up now; null when none is.
    UMenu* getOpenMenu() const { return openMenu; }
    int32 getFlags() const { return barFlags; }

private:
    friend class UMenuBarButton;

    void buildButtons();

    UMenuBar* menuBar = nullptr;
    UMenu* openMenu = nullptr;
    UBitmap* buttonBitmap = nullptr;
    UFont font;
    int32 barFlags = 0;
};

class UMenuBarButton : public UTextSwitch
{
    CM_DECLARE_CLASS_IDENTITY(UMenuBarButton, UTextSwitch)

    // A toggling switch (style 0x501) with its title left-aligned; the menu
    // is not held (the bar holds its menu bar).
    UMenuBarButton(const Veltraxon::Rect& frame, UBitmap* bitmap, UMenu* menu, const char16* title);
    UMenuBarButton(const UMenuBarButton& other) = default;
    CmObject* clone() const override { return new UMenuBarButton(*this); }

    // Pops the menu up below the button and performs the item chosen.
    void openMenu();
    // "popup": opens the menu, or asks again later while another is open.
    bool notify(FMessage& message) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    // The title's width in the button's font plus 12; nothing without a title.
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;

    UMenu* getMenu() const { return menu; }

private:
    UCustomMenuBar* bar() const;

    UMenu* menu = nullptr;
};
