/*
 * Lays out a row of colour swatches with an optional text line, draws it, maps points to cells and
 * runs it as a popup. The constructor fixes the rectangles once; draw and hitTest later divide the
 * row's width by the current number of cells. The highlighted cell links the steps: highlightCell
 * sets it, and draw, getSelection and getHighlightText read it.
 */
#include "gui/colorsets/ucolorsetview.h"

#include "base/strings/utranslator.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uwindowshape.h"

namespace
{

constexpr int32 kColorSetViewFont = 5;
constexpr int32 kColorSetViewBackBrush = 32;
constexpr int32 kColorSetViewFramePen = 33;

const char16* colorSetViewText(const char16* key)
{
    return UTranslator::global()->translate(key);
}

void colorSetViewJoinExtent(URect& extent, UFont& font, const char16* text)
{
    Veltraxon::Rect r;
    font.getStringRect(text, r);
    extent.join(r);
}

} // namespace

// With 3 colours and cells of 12 by 12 there are 4 cells: `cells` runs from 2 to 50 across and 2
// to 14 down, and without text the frame is 54 by 18.
UColorSetView::UColorSetView(int32 cellWidth, int32 cellHeight, UColorSet* colorSet, const UColor& color,
                             bool withText)
    : UView(Veltraxon::Rect()), UPopupSelector(this), set(colorSet), defaultColor(color)
{
    const int32 count = (set ? set->countColors() : 0) + 1;
    cells = URect(2, 2, 2 + count * cellWidth, 2 + cellHeight);
    if (withText)
    {
        UFont font = UScheme::getDefault()->getFont(kColorSetViewFont);
        URect extent;
        // The text area joins the extents of both fixed labels and each colour name, so it need
        // not change size as the highlight moves.
        colorSetViewJoinExtent(extent, font, colorSetViewText(u"Default Color"));
        colorSetViewJoinExtent(extent, font, colorSetViewText(u"No Change"));
        for (int32 i = 0; set && i < set->countColors(); ++i)
            colorSetViewJoinExtent(extent, font, set->getColorName(i).text16());
        extent.right += 16;
        extent.bottom += 4;
        extent.moveTo(Veltraxon::Point(cells.left, cells.bottom));
        extent.offset(0, 4);
        text = extent;
    }
    URect frame = cells;
    if (!text.isEmpty()) frame.join(text);
    frame.right += 4;
    frame.bottom += 4;
    setFrameRect(Veltraxon::Rect(0, 0, frame.right, frame.bottom), false);
}

UColorSetView::~UColorSetView()
{
    if (shape) shape->release();
}

int32 UColorSetView::countCells() const
{
    return (set ? set->countColors() : 0) + 1;
}

UColor UColorSetView::cellColor(int32 cell) const
{
    if (cell == 0) return defaultColor;
    return set ? set->getColor(cell - 1) : UColor(UColor::kWhite);
}

bool UColorSetView::hitTest(const Veltraxon::Point& where, int32& first, int32& second)
{
    second = 0;
    if (!cells.pointInside(where)) return false;
    const int32 width = cells.getWidth() / countCells();
    if (width <= 0) return false;
    first = (where.x - cells.left) / width;
    // A width that does not divide evenly leaves a rest at the right: 48 over 5 cells gives 9
    // each, so offset 47 yields 5 and is pulled back to cell 4.
    if (first >= countCells()) first = countCells() - 1;
    return true;
}

void UColorSetView::setHighlight(int32 first, int32, bool on)
{
    // Switching off needs no work: draw repaints the whole strip from `highlighted`, so the next
    // highlight replaces the old one.
    if (!on) return;
    highlightCell(first);
}

void UColorSetView::highlightCell(int32 cell)
{
    // Stored before the visibility check, so that a cell can be set ahead of showing the view, as
    // popupColor does.
    highlighted = cell;
    if (!isVisible()) return;
    invalidate();
    if (UWindow* window = getWindow()) window->updateNow(true);
}

bool UColorSetView::getSelection(int32& first, int32& second)
{
    first = highlighted;
    second = 0;
    return true;
}

Veltraxon::IWindowShape* UColorSetView::getWindowShape()
{
    // The window takes the cells' shape; the text line offers itself to the
    // shape but adds nothing.
    if (!shape) shape = new UWindowShape;
    return shape;
}

void UColorSetView::getHighlightText(Veltraxon::String& out) const
{
    // Without a set countCells() is 1, so the middle branch is reached only when there is a set to
    // ask. Cell 3 names colour 2.
    if (highlighted == 0)
        out = Veltraxon::String(colorSetViewText(u"Default Color"));
    else if (highlighted > 0 && highlighted < countCells())
        out = Veltraxon::String(set->getColorName(highlighted - 1));
    else
        out = Veltraxon::String(colorSetViewText(u"No Change"));
    out.toWideString();
}

bool UColorSetView::draw(const Veltraxon::Rect&)
{
    UScheme* scheme = UScheme::getDefault();
    UDrawPort port(this);
    port.setBrush(scheme->getBrush(kColorSetViewBackBrush));
    port.fillRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
    port.setPen(scheme->getPen(kColorSetViewFramePen));
    port.drawRect(cells);
    const int32 count = countCells();
    const int32 width = cells.getWidth() / count;
    Veltraxon::Rect cell(cells.left, cells.top, cells.left + width, cells.bottom);
    for (int32 i = 0; i < count; ++i)
    {
        if (i == highlighted)
        {
            // The black stays visible as a border 2 wide around the inner rectangle.
            port.setBrush(UBrush(UColor::kBlack));
            port.fillRect(cell);
            Veltraxon::Rect inner = cell;
            inner.inset(2);
            port.setBrush(UBrush(cellColor(i)));
            port.fillRect(inner);
        }
        else
        {
            port.setBrush(UBrush(cellColor(i)));
            port.fillRect(cell);
        }
        cell.offset(width, 0);
    }
    if (text.isEmpty()) return true;
    port.setBrush(scheme->getBrush(kColorSetViewBackBrush));
    port.fillRect(text);
    // Views carry no scheme of their own here: the current one is theirs.
    port.setFont(scheme->getFont(kColorSetViewFont));
    Veltraxon::String line;
    getHighlightText(line);
    port.drawString(line.text16(), text, 1, 8);
    return true;
}

int32 UColorSetView::popupColorIndex(UColorSet* set, const UColor& defaultColor, const UPoint& where,
                                     int32 currentCell, int32 cellWidth, int32 cellHeight)
{
    int32 index = currentCell;
    // A failed popupColor leaves `index` a cell number, so the fallback takes one off itself and
    // both paths answer a colour index.
    if (popupColor(set, index, where, defaultColor, cellWidth, cellHeight)) return index;
    return currentCell - 1;
}

bool UColorSetView::popupColor(UColorSet* set, int32& index, const UPoint& where, const UColor& defaultColor,
                               int32 cellWidth, int32 cellHeight)
{
    auto* view = new UColorSetView(cellWidth, cellHeight, set, defaultColor, true);
    view->highlightCell(index);
    int32 first = -1, second = -1;
    const bool chosen = view->popup(Veltraxon::Point(where.x, where.y), first, second);
    view->releaseRef();
    // A negative cell counts as no choice too. Cell 0 becomes -1 and cell 3 becomes 2, so a caller
    // passing the result in again must add one first.
    if (!chosen || first < 0) return false;
    index = first - 1;
    return true;
}
