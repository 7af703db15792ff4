#pragma once
// A grid of equal cells numbered from 0 (USubRects), a view made of one that
// its derived class draws cell by cell and that can pop itself up under the
// mouse to pick a cell (USubRectView), and the option menu whose entries are
// the cells of such a view (UPopupWindowControl).
//
// The pick runs a tracking loop while the button that opened it stays held:
// only the cell the mouse leaves and the one it enters are redrawn, so the
// derived drawCell is called twice per change of cell and never while the
// mouse rests inside one.

#include "gui/controls/uoptionmenu.h"
#include "gui/views/uview.h"

class USubRects
{
public:
    // Column order: cells numbered down the columns.
    static constexpr int16 kColumnOrder = 1;

    USubRects(int16 perLine, int16 cellCount, int16 cellWidth, int16 cellHeight, int16 order);
    virtual ~USubRects() = default;

    virtual Veltraxon::Rect& getSubRect(Veltraxon::Rect& out, int16 index) const;
    // The union of every cell, starting from the zero rectangle.
    virtual Veltraxon::Rect& getBounds(Veltraxon::Rect& out) const;

    int16 getPerLine() const { return perLine; }
    int16 getCellCount() const { return cellCount; }
    int16 getCellWidth() const { return cellWidth; }
    int16 getCellHeight() const { return cellHeight; }
    int16 getOrder() const { return order; }

protected:
    int16 perLine;
    int16 cellCount;
    int16 cellWidth;
    int16 cellHeight;
    int16 order;
};

class USubRectView : public UView, public USubRects
{
    CM_DECLARE_CLASS_IDENTITY(USubRectView, UView)

    // The frame is the grid's bounds at the origin.
    USubRectView(int16 perLine, int16 cellCount, int16 cellWidth, int16 cellHeight, int16 order);
    ~USubRectView() override = default;

    // Every cell in order, not highlighted; the update rectangle is not used.
    bool draw(const Veltraxon::Rect& update) override;
    // Draws one cell; called with -1 when no cell was highlighted yet, which
    // a derived class ignores.
    virtual void drawCell(int16 index, bool highlighted) = 0;

    // Shows the grid in a pop-up window at the screen point (moved into the
    // work area when it fits) and follows the mouse while the buttons held
    // now stay held; answers the cell under the mouse at the release, -1
    // outside every cell.
    int16 trackPopup(const Veltraxon::Point& screenPoint);
};

class UPopupWindowControl : public UOptionMenu
{
    // No class information of its own: it reports the option menu's name.
public:
    // Takes over the caller's reference on `cells`; the value's range
    // becomes 0 .. cellCount - 1.
    UPopupWindowControl(const Veltraxon::Rect& frame, const char16* title, USubRectView* cells,
                        UValue* value);
    UPopupWindowControl(const UPopupWindowControl& other);
    ~UPopupWindowControl() override;
    CmObject* clone() const override { return new UPopupWindowControl(*this); }

    // Picks a cell below the control; a release outside every cell changes
    // nothing. The value's enabled state is not consulted.
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool redrawRect(const Veltraxon::Rect& r) override { return UView::redrawRect(r); }

    USubRectView* getCells() const { return cells; }

private:
    USubRectView* cells = nullptr;
};
