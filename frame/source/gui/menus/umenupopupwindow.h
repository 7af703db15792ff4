#pragma once
// The window of an open pop-up menu: one row per shown entry, measured and
// drawn by the scheme, the hovered row selected. UX11PlatformMenu runs it.

#include "gui/views/uwindow.h"

#include <functional>
#include <vector>

class UMenu;
class UMenuItem;
class UScheme;

class UMenuPopupWindow : public UWindow
{
public:
    struct Row
    {
        UMenuItem* entry = nullptr;
        Veltraxon::String title;
        Veltraxon::String keyText;
        URect rect; // in the window
    };

    // Rows of the menu's shown entries; the frame's top-left at `where`
    // (global), raised to fit the display; transient for `owner`.
    UMenuPopupWindow(UMenu* menu, const UPoint& where, UWindow* owner);
    ~UMenuPopupWindow() override;

    bool draw(const Veltraxon::Rect& update) override;

    // Runs the pop-up until the user chooses or cancels: the chosen entry, or
    // null. `initial` is hovered first. `timeoutMilliseconds` -1 waits
    // without limit. An entry with a submenu opens it beside itself as soon
    // as the pointer rests on it (or on a click, or the right arrow key); the
    // pointer back on another entry of this menu, Escape or the left arrow
    // close the submenu again and this menu goes on. The event loop's timers
    // fire meanwhile; a dialog one of them opens takes the input, and the
    // pop-up closes with nothing chosen.
    UMenuItem* run(UMenuItem* initial, int32 timeoutMilliseconds);
    // Told once the pop-up shows and holds the input.
    void setShownHook(std::function<void(UMenuPopupWindow&)> hook) { shownHook = std::move(hook); }

    const std::vector<Row>& getRows() const { return rows; }
    int32 getHover() const { return hover; }
    // The row at a point of the window; -1 outside or between rows.
    int32 rowAt(int32 x, int32 y) const;
    // Redraws one row (or all for -1) and presents it.
    void redrawRow(int32 row);
    // The entry's row again from the entry (after an aspect changed).
    void refreshRow(UMenuItem* entry);
    // The size the rows need, as the scheme measures them.
    static UPoint measure(UMenu* menu);

    // The width of the column that shows a submenu's arrow.
    static constexpr int32 kArrowColumn = 12;

private:
    // `parent` is the menu whose entry opened this one, or null. Sets
    // `backToParent` when the pointer went back onto the parent's entries,
    // Escape or the left arrow closed this menu; `pointer` is then where the
    // pointer is (global).
    UMenuItem* runWithin(UMenuPopupWindow* parent, UMenuItem* initial, int32 timeoutMilliseconds,
                         bool& backToParent, UPoint& pointer);
    // A pointer or key record the X server sent a menu that opened this one:
    // until this menu's grab takes over, the opener's grab gets the input,
    // the pointer in its own coordinates. Such a record is made this
    // window's; false for others.
    bool takeOpenersInput(Platform::DisplayEvent& event) const;
    bool hasSubMenu(int32 row) const;
    bool isSelectable(int32 row) const;
    void moveHover(int32 step);
    void setHover(int32 row);

    UMenu* menu;
    // The menu whose entry opened this one while it runs; null otherwise.
    UMenuPopupWindow* opener = nullptr;
    std::function<void(UMenuPopupWindow&)> shownHook;
    std::vector<Row> rows;
    int32 hover = -1;
};
