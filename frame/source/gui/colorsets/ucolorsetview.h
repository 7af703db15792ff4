#pragma once
// The strip of a colour set's swatches that a popup selector window shows:
// cell 0 is the default colour, cell i the set's colour i - 1, and a text
// line below names the highlighted colour. The popup functions make the
// view, run the popup and answer the chosen colour index (-1 the default).

#include "gui/graphics/ucolor.h"
#include "gui/views/uview.h"
#include "gui/windows/upopupselector.h"

class UColorSet;
class UWindowShape;

class UColorSetView : public UView, public UPopupSelector
{
    CM_DECLARE_CLASS_IDENTITY(UColorSetView, UView)

    // The set is not retained: the caller keeps it alive while the view
    // lives.
    UColorSetView(int32 cellWidth, int32 cellHeight, UColorSet* set, const UColor& defaultColor,
                  bool withText);
    UColorSetView(const UColorSetView&) = delete;
    UColorSetView& operator=(const UColorSetView&) = delete;
    ~UColorSetView() override;
    CmObject* clone() const override { return nullptr; }

    using UView::hitTest;
    using UView::setHighlight;
    // UPopupSelector: the cell index in `first`.
    bool hitTest(const Veltraxon::Point& where, int32& first, int32& second) override;
    void setHighlight(int32 first, int32 second, bool on) override;
    bool getSelection(int32& first, int32& second) override;
    Veltraxon::IWindowShape* getWindowShape() override;
    // The view's own highlight: set and redrawn at once.
    void highlightCell(int32 cell);
    int32 getHighlightedCell() const { return highlighted; }

    bool draw(const Veltraxon::Rect& update) override;

    const URect& getCellsRect() const { return cells; }
    const URect& getTextRect() const { return text; }
    // "Default Color", the colour's name or "No Change".
    void getHighlightText(Veltraxon::String& out) const;

    // The chosen colour index, or current cell - 1 when nothing was chosen.
    static int32 popupColorIndex(UColorSet* set, const UColor& defaultColor, const UPoint& where,
                                 int32 currentCell, int32 cellWidth, int32 cellHeight);
    // `index` comes in as the current cell and leaves as the chosen colour
    // index; false, index untouched, when nothing was chosen.
    static bool popupColor(UColorSet* set, int32& index, const UPoint& where, const UColor& defaultColor,
                           int32 cellWidth, int32 cellHeight);

    int32 countCells() const;
    // The default colour for cell 0, else the set's colour cell - 1.
    UColor cellColor(int32 cell) const;

private:
    UColorSet* set;
    UColor defaultColor;
    int32 highlighted = -1;
    URect cells;
    URect text;
    UWindowShape* shape = nullptr;
};
