/*
 * Lets a plug-in show a table through a value: the value offers IMatrix to the plug-in, and a
 * shared definition describes the columns for the matrix view. Cell contents are not stored here;
 * the definition asks the plug-in's cell source for them by row and column name whenever they are
 * drawn or clicked. Commands run from the value through the definition to the view, and a row
 * chosen in the view comes back through rowSelected to takeSelectedRow. A view may be absent, so
 * the row count is also kept in the definition for the next one.
 */
#include "gui/values/umatrixvalue.h"

#include "base/notify/fhostclasses.h"
#include "gui/controller/uinputrouting.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"

#include <algorithm>
#include <string>

QUIVRA_DEFINE_IID(Veltraxon::IMatrix, "27394E7F5D1246309A0A04BBC58F9AAF");
QUIVRA_DEFINE_IID(Veltraxon::IMatrixCellSource, "7A0C2E51B9D84F3C8E16A4D0C35B2F97");

namespace Veltraxon
{
// Initialised at compile time, so the identifier is ready for registration code that runs during
// static initialisation.
constinit const FUID kMatrixValueClassId = FUID::fromHex("C1B3E7B472C54C608ED701E1DA039AB6");
} // namespace Veltraxon

namespace
{

// A new matrix value as a host class; the caller receives the value face's
// only reference.
Veltraxon::FUnknown* newMatrixValue()
{
    // The object starts with one reference and the interface adds another; dropping the first
    // leaves the caller as the only holder.
    auto* value = new UMatrixValue;
    Veltraxon::FUnknown* face = UValue::toInterface(value);
    value->releaseRef();
    return face;
}

// The variable exists for its initialiser: the comma expression adds the registrar during static
// initialisation and then yields true.
const bool matrixValueRegistered =
    (FHostClasses::addRegistrar(
         [] { FHostClasses::registerClass(Veltraxon::kMatrixValueClassId, &newMatrixValue); }),
     true);

} // namespace

// ---------------------------------------------------------------- column

UPlugColDef::UPlugColDef(const char8* columnName, uint32 style, int32 textAlignment, UBitmap* picture)
    : name(columnName ? columnName : ""), kind(uint16(style & 0xFFFF)), options(uint16(style >> 16)),
      alignment(textAlignment), bitmap(picture)
{
    if (bitmap) bitmap->retain();
}

UPlugColDef::~UPlugColDef()
{
    if (bitmap) bitmap->releaseRef();
}

// ---------------------------------------------------------------- definition

UPlugMatrixDef::UPlugMatrixDef(UMatrixValue* value) : owner(value) {}

UPlugMatrixDef::~UPlugMatrixDef()
{
    if (source) source->release();
    for (UPlugColDef* column : columns)
        column->releaseRef();
}

void UPlugMatrixDef::addColumn(const char8* name, uint32 style, int32 alignment, UBitmap* bitmap)
{
    // The new column's first reference belongs to the vector and is dropped in the destructor.
    columns.push_back(new UPlugColDef(name, style, alignment, bitmap));
}

int32 UPlugMatrixDef::findColumn(const char8* name) const
{
    if (!name) return -1;
    // With duplicate names the first column wins.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i]->name == name) return int32(i);
    return -1;
}

const UPlugColDef* UPlugMatrixDef::getColumn(int32 index) const
{
    // Callers pass on indexes from the view unchecked and rely on null for those out of range,
    // including the -1 from findColumn.
    return index >= 0 && index < countColumns() ? columns[size_t(index)] : nullptr;
}

void UPlugMatrixDef::setSource(Veltraxon::IMatrixCellSource* newSource)
{
    // Adding before releasing keeps the source alive when the same one is set again.
    if (newSource) newSource->addRef();
    if (source) source->release();
    source = newSource;
}

void UPlugMatrixDef::setRowCount(int32 count)
{
    if (UMatrixView* matrix = getView()) matrix->setRowCount(count);
    // Stored with or without a view, so that setView can give the count to a view attached later.
    rowCount = count;
}

void UPlugMatrixDef::setView(UMatrixView* newView)
{
    UMatrixDef::setView(newView);
    if (newView) newView->setRowCount(rowCount);
}

const char16* UPlugMatrixDef::getCellText(int32 row, int32 column)
{
    const UPlugColDef* described = getColumn(column);
    const char16* text = nullptr;
    if (!source || !described) return nullptr;
    // The text pointer is the source's own and is not copied here, so it is good only as long as
    // the source keeps it.
    if (source->getCellText(row, described->name.text8(), text) != Veltraxon::kResultOk) return nullptr;
    return text;
}

bool UPlugMatrixDef::setCellText(int32 row, int32 column, const char16* text)
{
    const UPlugColDef* described = getColumn(column);
    return source && described &&
           source->setCellText(row, described->name.text8(), text ? text : u"") == Veltraxon::kResultOk;
}

bool UPlugMatrixDef::getCellState(int32 row, int32 column, bool& state)
{
    const UPlugColDef* described = getColumn(column);
    // Set before the checks, so the caller reads false when there is no source or the source
    // refuses.
    state = false;
    return source && described &&
           source->getCellState(row, described->name.text8(), state) == Veltraxon::kResultOk;
}

bool UPlugMatrixDef::setCellState(int32 row, int32 column, bool state)
{
    const UPlugColDef* described = getColumn(column);
    return source && described &&
           source->setCellState(row, described->name.text8(), state) == Veltraxon::kResultOk;
}

// Draws by column kind. Text and counter cells are finished early; the remaining kinds need an
// on/off state from the source first. False means nothing was drawn because the source, the column
// or the cell's data was missing, while a cell whose state is off still counts as drawn.
bool UPlugMatrixDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    const UPlugColDef* described = getColumn(column);
    if (!source || !described) return false;
    if (described->kind == UPlugColDef::kText)
    {
        const char16* text = getCellText(row, column);
        if (!text) return false;
        port.drawString(text, cell, described->alignment, 3);
        return true;
    }
    if (described->kind == UPlugColDef::kCounter)
    {
        // Rows count from 0 but are shown from 1, so row 0 draws "1". The digits are plain ASCII
        // and can be widened one by one.
        const std::string number = std::to_string(row + 1);
        const std::u16string wide(number.begin(), number.end());
        port.drawString(wide.c_str(), cell, described->alignment, 3);
        return true;
    }
    bool state = false;
    if (!getCellState(row, column, state)) return false;
    UScheme* scheme = getView() ? getView()->getScheme() : UScheme::getDefault();
    if (described->kind == UPlugColDef::kCheckBox)
    {
        if (scheme) scheme->drawCheckBox(&port, cell, state, UColor(18), 13);
    }
    else if (described->kind == UPlugColDef::kCheckMark)
    {
        // The mark's colour depends on the selection, so that it can differ on a selected row.
        const bool selected = getView() && getView()->isRowSelected(row);
        if (state && scheme) scheme->drawCheckMark(&port, cell, getColor(selected ? 3 : 4));
    }
    else if (described->kind == UPlugColDef::kBitmap && state && described->bitmap)
    {
        UBitmap* bitmap = described->bitmap;
        const int32 w = bitmap->getWidth(), h = bitmap->getHeight();
        // Centres the bitmap: a 16 wide picture in a 40 wide cell starts 12 from the left edge. A
        // picture larger than the cell gets a negative offset and starts outside it.
        const Veltraxon::Point at(cell.left + (cell.getWidth() - w) / 2, cell.top + (cell.getHeight() - h) / 2);
        port.drawBitmap(bitmap, at, 3);
    }
    return true;
}

// Acts on a click or key in an editable cell: text opens an editor and state cells are toggled
// through the source. Everything else, including a disabled value or a missing source, returns
// false.
bool UPlugMatrixDef::cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard)
{
    const UPlugColDef* described = getColumn(column);
    if (!owner || !owner->isEnabled() || !source || !described || !(described->options & UPlugColDef::kEditable))
        return false;
    // A key stands for the double click.
    const bool doubled = byKeyboard || UInputRouting::isDoubleClick();
    if ((described->options & UPlugColDef::kDoubleClick) && !doubled && described->kind != UPlugColDef::kCounter)
        return false;
    if (described->kind == UPlugColDef::kText)
    {
        const char16* text = getCellText(row, column);
        UMatrixView* matrix = getView();
        if (!text || !matrix) return false;
        // Editing only starts here; the new text is written to the source in update, when a
        // UStringValue reports to this definition.
        matrix->beginTextEdit(cell, text, this, 0, described->alignment);
        return true;
    }
    if (described->kind == UPlugColDef::kCounter) return false;
    bool state = false;
    if (!getCellState(row, column, state)) return false;
    // The source has the last word: the row is redrawn only if it accepts the new state, but the
    // click counts as used either way.
    if (setCellState(row, column, !state))
        if (UMatrixView* matrix = getView()) matrix->redrawRow(row);
    return true;
}

bool UPlugMatrixDef::rowSelected(int32 row)
{
    // The definition is reference counted and may outlive its value, so the owner is tested before
    // use.
    if (owner) owner->takeSelectedRow(row);
    return true;
}

void UPlugMatrixDef::update(CmObject* sender, int32 message)
{
    UMatrixView* matrix = getView();
    // Only a string value's notice, with a view present, is taken as edited text; the rest goes to
    // the base class.
    if (!sender || !sender->isA("UStringValue") || !matrix)
    {
        UMatrixDef::update(sender, message);
        return;
    }
    // The notice carries no cell position, so the text goes to the cell that has the focus at this
    // moment.
    const int32 column = matrix->getFocusColumn(), row = matrix->getFocusRow();
    const UPlugColDef* described = getColumn(column);
    if (!described || described->kind != UPlugColDef::kText) return;
    const Veltraxon::String& text = static_cast<UStringValue*>(sender)->getString();
    if (setCellText(row, column, text.text16())) matrix->redrawRow(row);
}

// ---------------------------------------------------------------- value

UMatrixValue::UMatrixValue() : UIntValue(0, 1), definition(new UPlugMatrixDef(this)) {}

UMatrixValue::UMatrixValue(const UMatrixValue& other) : UIntValue(other), IMatrix(), definition(other.definition)
{
    // A copy shares the definition, and with it the columns, the source and the view.
    if (definition) definition->retain();
}

UMatrixValue::~UMatrixValue()
{
    if (definition)
    {
        // Copies or a view may keep the definition alive, so it is told about the owner's end
        // before the reference goes.
        definition->forgetOwner(this);
        definition->release();
    }
    definition = nullptr;
}

Veltraxon::tresult UMatrixValue::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IMatrix::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IMatrix*>(this);
        return Veltraxon::kResultOk;
    }
    return UIntValue::queryInterface(iid, obj);
}

Veltraxon::tresult UMatrixValue::setSource(Veltraxon::IMatrixCellSource* source)
{
    if (definition) definition->setSource(source);
    return Veltraxon::kResultOk;
}

Veltraxon::tresult UMatrixValue::setRowCount(int32 count)
{
    if (!definition) return Veltraxon::kResultFalse;
    // The view's own count is compared when there is one. An equal count leaves the definition
    // alone and only asks for a redraw, as the cells may have new contents.
    if (count == getRowCount())
    {
        if (UMatrixView* matrix = view()) matrix->redrawRow(-1);
        return Veltraxon::kResultOk;
    }
    definition->setRowCount(count);
    return Veltraxon::kResultOk;
}

Veltraxon::tresult UMatrixValue::refreshRow(int32 row)
{
    if (UMatrixView* matrix = view()) matrix->redrawRow(row);
    return Veltraxon::kResultOk;
}

Veltraxon::tresult UMatrixValue::select(int32 row)
{
    UMatrixView* matrix = view();
    if (!matrix) return Veltraxon::kResultFalse;
    // Row -1 means all rows, here and in deselect.
    if (row == -1)
        matrix->selectAll();
    else
        matrix->selectRow(row);
    return Veltraxon::kResultOk;
}

Veltraxon::tresult UMatrixValue::deselect(int32 row)
{
    UMatrixView* matrix = view();
    if (!matrix) return Veltraxon::kResultFalse;
    if (row == -1)
        matrix->deselectAll();
    else
        matrix->deselectRow(row);
    return Veltraxon::kResultOk;
}

int32 UMatrixValue::getRowCount()
{
    // The view's count comes first, because setMax changes it there without going through the
    // definition.
    if (UMatrixView* matrix = view()) return matrix->getRowCount();
    return definition ? definition->getStoredRowCount() : 0;
}

bool UMatrixValue::isSelected(int32 row)
{
    UMatrixView* matrix = view();
    return matrix && matrix->isRowSelected(row);
}

int32 UMatrixValue::getFirstSelected()
{
    UMatrixView* matrix = view();
    return matrix ? matrix->firstSelectedRow() : -1;
}

Veltraxon::tresult UMatrixValue::showCell(const char8* column, int32 row)
{
    UMatrixView* matrix = view();
    if (!matrix || !definition) return Veltraxon::kResultFalse;
    // An unknown or null column name gives -1, which is raised to 0, so the first column is shown.
    matrix->scrollCellIntoView(std::max(definition->findColumn(column), 0), row);
    return Veltraxon::kResultOk;
}

int32 UMatrixValue::getValue() const
{
    UMatrixView* matrix = view();
    // Without a view this gives 0, unlike getFirstSelected, which gives -1.
    return matrix ? matrix->firstSelectedRow() : 0;
}

void UMatrixValue::setValue(int32 row)
{
    if (UMatrixView* matrix = view()) matrix->selectRow(row);
}

int32 UMatrixValue::getMax() const
{
    // getRowCount is not const in the interface but changes nothing here, so the cast is harmless.
    // Ten rows give 9 and an empty table gives -1.
    return const_cast<UMatrixValue*>(this)->getRowCount() - 1;
}

void UMatrixValue::setMax(int32 maximum)
{
    // The reverse of getMax: a maximum of 9 means 10 rows.
    if (UMatrixView* matrix = view()) matrix->setRowCount(maximum + 1);
}

void UMatrixValue::takeSelectedRow(int32 row)
{
    // With 5 rows, row 7 is stored as 4 and row -1 as 0. An empty table has the maximum -1, and
    // the inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. setValue is not used, because it would select the row in the view again.
    storeValue(std::clamp(row, 0, std::max(getMax(), 0)));
    changed(kChanged);
}
