/*
 * Shows single colours as swatches and the standard colours as a clickable grid. A cell reads and
 * writes its colour through its bound value and keeps only selection, style and radius itself.
 * Both draw and an immediate redrawRect end in drawCell, which shrinks one rectangle layer by
 * layer. A clicked cell sends a message to its value's owner, while the array edits its value
 * directly. At start-up the creator for skins is registered and the shared selection colour is
 * read.
 */
#include "gui/colorsets/ucolorcell.h"

#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/ucolorvalue.h"
#include "gui/windows/uframe.h"

#include <cstring>

namespace
{

// Function-local, so the colour is built on first use, even by a caller that runs during static
// initialisation.
UColor& colorCellSelection()
{
    static UColor color(UColor::kBlack);
    return color;
}

// The caller gets the creation reference and must release it once a control has taken its own.
UValue* colorCellNewValue(const UColor& color)
{
    auto* value = new UColorValue;
    value->setColor(color);
    return value;
}

const UWordEntry kColorCellStyleWords[] = {
    {"offscreen", UColorCell::kOffscreen, 0},
    {"border", UColorCell::kBorder, 0},
    {"outline", UColorCell::kOutline, 0},
    {"selection", UColorCell::kSelection, 0},
    {"click", UColorCell::kClick, 0},
    {"dblclick", UColorCell::kDoubleClick, 0},
    {"clickthrough", UColorCell::kClickThrough, 0},
    {nullptr, 0, 0},
};

void colorCellStroke(UDrawPort& port, const Veltraxon::Rect& r)
{
    port.setPen(UPen(UColor::kBlack));
    port.drawRect(r);
}

// A sunken edge: the left and top lines in the first standard colour, the
// right and bottom ones in the second.
void colorCellRing(UDrawPort& port, const Veltraxon::Rect& r, int topLeft, int bottomRight)
{
    port.setPen(UPen(topLeft));
    // For a rectangle from (0, 0) to (10, 10) the first pen runs (0, 9), (0, 0), (8, 0) and the
    // second (9, 0), (9, 9), (1, 9), so the two pens share no corner point.
    port.moveTo(Veltraxon::Point(r.left, r.bottom - 1));
    port.lineTo(Veltraxon::Point(r.left, r.top));
    port.lineTo(Veltraxon::Point(r.right - 2, r.top));
    port.setPen(UPen(bottomRight));
    port.moveTo(Veltraxon::Point(r.right - 1, r.top));
    port.lineTo(Veltraxon::Point(r.right - 1, r.bottom - 1));
    port.lineTo(Veltraxon::Point(r.left + 1, r.bottom - 1));
}

} // namespace

// ----- UColorCell -----

UColorCell::UColorCell(const Veltraxon::Rect& frame, UValue* value, int32 cellStyle, int32 cellRadius)
    : UControl(frame, nullptr, value), style(cellStyle), radius(cellRadius)
{
    setWantsFocus(true);
}

UColorCell::UColorCell(const Veltraxon::Rect& frame, const UColor& color, int32 cellStyle, int32 cellRadius)
    : UControl(frame, nullptr, colorCellNewValue(color)), style(cellStyle), radius(cellRadius)
{
    getValue()->releaseRef(); // the control's reference keeps it
    setWantsFocus(true);
}

void UColorCell::setColor(const UColor& color)
{
    // Does nothing over any other kind of value, although getColor can show a plain number as a
    // colour.
    if (UValue* value = getValue(); value && value->isA("UColorValue"))
        static_cast<UColorValue*>(value)->setColor(color);
}

UColor UColorCell::getColor() const
{
    UColor color(UColor::kBlack);
    // A colour value answers for itself; from any other value the low 24 bits are taken, so
    // 0x1123456 gives 0x123456. Without a value the cell is black.
    if (UValue* value = getValue(); value && value->isA("UColorValue"))
        static_cast<UColorValue*>(value)->getColor(color);
    else if (value)
        color = UColor(uint32(value->getValue()) & 0xFFFFFFu);
    return color;
}

void UColorCell::setSelected(bool state)
{
    if (selected == state) return;
    selected = state;
    redrawRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
}

const UColor& UColorCell::getSelectionColor()
{
    return colorCellSelection();
}

void UColorCell::setSelectionColor(const UColor& color)
{
    colorCellSelection() = color;
}

void UColorCell::loadSelectionColor()
{
    UColor color(UColor::kBlack);
    if (UIDescription* description = UGuiDescription::getDescription())
        description->getColor("dialogback", color);
    setSelectionColor(color);
}

void UColorCell::drawCell(UDrawPort& port)
{
    // Each layer paints and then insets r, so the order fixes the look. A 20 by 20 cell with
    // selection and border loses 1 pixel a side to the selection and 2 to the rings, leaving a 14
    // by 14 swatch.
    Veltraxon::Rect r(0, 0, getWidth(), getHeight());
    if (style & kSelection)
    {
        port.setBrush(UBrush(getSelectionColor()));
        port.fillRect(r);
        if (selected) colorCellStroke(port, r);
        r.inset(1);
    }
    if (style & kBorder)
    {
        colorCellRing(port, r, UColor::kGray70, UColor::kWhite);
        r.inset(1);
        colorCellRing(port, r, 11, 5);
        r.inset(1);
    }
    else if (radius == 0)
    {
        port.setBrush(UBrush(6));
        port.fillRect(r);
    }
    if (style & kOutline)
    {
        colorCellStroke(port, r);
        r.inset(1);
    }
    // Without a border the selection style takes one more pixel a side: a plain 20 by 20 cell ends
    // with a 16 by 16 swatch inside a line of standard colour 6.
    if ((style & kSelection) && !(style & kBorder)) r.inset(1);
    port.setBrush(UBrush(getColor()));
    if (radius != 0)
        port.fillRoundRect(r, radius);
    else
        port.fillRect(r);
}

bool UColorCell::draw(const Veltraxon::Rect&)
{
    UDrawPort port(this);
    drawCell(port);
    return true;
}

bool UColorCell::redrawRect(const Veltraxon::Rect& r)
{
    if (!isVisible()) return true;
    // With deferred drawing nothing is painted here; the area is only marked for the window's
    // pass.
    if (isDeferredDrawing()) return invalidRect(r);
    if (style & kOffscreen)
    {
        UDrawPort port(this, new UOffscreen(this, r), &r, UBitmap::kPlain);
        drawCell(port);
    }
    else
    {
        UDrawPort port(this);
        drawCell(port);
    }
    // A draw outside the window's pass stays in its back buffer; the pass
    // puts the cell on the screen.
    return invalidRect(r);
}

bool UColorCell::onMouseDown(const Veltraxon::Point&)
{
    // False leaves the click unhandled; the later exits answer true, even when no owner is there
    // to be told.
    if (style & kClickThrough) return false;
    UValue* value = getValue();
    CmObject* owner = value ? value->getOwner() : nullptr;
    if (!owner) return true;
    FMessage message("ColorCell Selected");
    message.setObject("ColorCell", this, 0);
    const URect& size = getSizeRect();
    // The point sent is the cell's bottom left corner in global coordinates, not the mouse
    // position.
    Veltraxon::Point where(0, size.getHeight());
    localToGlobal(where);
    message.setObject("where", new UPoint(where.x, where.y), 1);
    // The entry exists only with this style bit, so a receiver must not count on finding it.
    if (style & kDoubleClick) message.setInt("Dbl Click", UPlatformController::isDoubleClick() ? 1 : 0);
    owner->notify(message);
    return true;
}

bool UColorCell::notify(FMessage& message)
{
    if (message.isMessage("Wheel")) return true;
    return UControl::notify(message);
}

int32 UColorCell::parseStyle(const char* text)
{
    return text ? parseWords(text, kColorCellStyleWords) : 0;
}

UView* UColorCell::createFromDescription(FViewNode* node, IController* controller)
{
    if (!node) return nullptr;
    const char* styleText = node->getAttribute("style");
    const char* name = node->getName().empty() ? nullptr : node->getName().c_str();
    UValue* value = nullptr;
    bool ownValue = false;
    // This word is not in the style table; it is searched for as a substring and switches the
    // source of the colour from the controller's value to the default scheme. Either way an
    // unnamed node makes no cell.
    if (styleText && std::strstr(styleText, "schemelookup"))
    {
        UScheme* scheme = UScheme::getDefault();
        UColor color;
        if (!scheme || !name || !scheme->findColor(name, color)) return nullptr;
        value = colorCellNewValue(color);
        ownValue = true;
    }
    else
    {
        value = controller && name ? controller->getValue(name) : nullptr;
        if (!value || !value->isA("UColorValue")) return nullptr;
    }
    int32 radius = 0;
    if (const char* text = node->getAttribute("radius")) scanLeadingInt(text, radius);
    auto* cell = new UColorCell(node->getRect(), value, parseStyle(styleText), radius);
    // The cell holds its own reference by now. A value from the controller was only borrowed and
    // must not be released.
    if (ownValue) value->releaseRef();
    return cell;
}

// ----- UColorCellArray -----

UColorCellArray::UColorCellArray(const Veltraxon::Rect& frame, UValue* value)
    : UControl(frame, nullptr, value), cellWidth((2 * frame.getWidth()) / 33),
      rowHeight(frame.getHeight() / 2)
{
    // Both measures must be set before this call. A frame 330 wide and 36 high gives cells 20 wide
    // and rows 18 high.
    addCells();
}

UColorCellArray::UColorCellArray(const UColorCellArray& other)
    : UControl(other), cellWidth(other.cellWidth), rowHeight(other.rowHeight)
{
}

void UColorCellArray::addCells()
{
    const int32 w = cellWidth, h = rowHeight;
    Veltraxon::Rect slot(0, 0, w, h);
    const Veltraxon::Rect inner(0, 0, w - 5, h - 5);
    for (int32 i = 0; i < kStandardColorCount; ++i)
    {
        auto* frame = new UFrame(URect(slot), 3, nullptr);
        slot.offset(w, 0);
        frame->addView(new UColorCell(inner, UColor(int(i)), 0, 0));
        addView(frame);
        // Sixteen cells fill the upper row; the slot then returns to the left edge one row down
        // for indices 16 to 32.
        if (i == 15)
        {
            slot.left = 0;
            slot.right = w;
            slot.offset(0, h);
        }
    }
}

bool UColorCellArray::onMouseDown(const Veltraxon::Point& where)
{
    if (cellWidth <= 0) return true;
    // With cells 20 wide in a control 36 high, a click at (45, 30) gives 2, then 18 for the lower
    // row. A y of exactly 18 still counts as the upper row.
    int32 index = where.x / cellWidth;
    if (where.y > getHeight() / 2) index += 16;
    if (UValue* value = getValue()) value->editValue(index);
    return true;
}

namespace
{

// Until this has run, getSelectionColor answers black unless a colour was set.
void registerColorCells()
{
    UControlClass::registerCreator("colorcell", &UColorCell::createFromDescription);
    UColorCell::loadSelectionColor();
}

FInitializer gColorCellRecord(&registerColorCells, "UColorCell", "FSkinManager");

} // namespace
