/*
 * Links a colour set to a grid of colour cells and, in one layout, to text fields for the names.
 * Both directions meet in update: a notice from the set is copied into the cells and fields, and
 * an edited value is written to the set entry that its tag encodes. A busy flag stops each
 * direction from echoing into the other. The grid comes from a description template or is built
 * here, and resizeGrid later adds or removes cells and puts the grid into a scroll view, or takes
 * it out, as its height requires.
 */
#include "gui/colorsets/ucolorsetcontroller.h"

#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/uhuesatselectorview.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextedit.h"
#include "gui/values/ucolorvalue.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

CM_IMPLEMENT_CLASS(UColorSetController, FController, 1);

namespace
{

UScheme* colorSetControllerScheme()
{
    UScheme* scheme = UScheme::getDialogScheme();
    return scheme ? scheme : UScheme::getDefault();
}

UIWizard* colorSetControllerWizard()
{
    return UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
}

} // namespace

UColorSetController::UColorSetController(UColorSet* colorSet) : set(colorSet)
{
    // The reference keeps the set alive as long as this controller, and the registration brings
    // its notices to update. The destructor undoes both.
    if (set)
    {
        set->retain();
        set->addDependent(this);
    }
}

// The copy shares the set but takes its own reference and registration. The cells, name fields and
// view are not taken over from the other controller.
UColorSetController::UColorSetController(const UColorSetController& other)
    : FController(other), set(other.set)
{
    if (set)
    {
        set->retain();
        set->addDependent(this);
    }
}

UColorSetController::~UColorSetController()
{
    if (set)
    {
        // Unregisters first, because the release may destroy the set.
        set->removeDependent(this);
        set->release();
    }
    set = nullptr;
}

int32 UColorSetController::indexOfCell(const UColorCell* cell)
{
    // Reverses the tag given in makeCellValue: kCellTagBase + 3 gives 3. Without a cell or a value
    // the result is -1; the difference itself is not checked against the number of cells.
    if (!cell) return -1;
    UValue* value = const_cast<UColorCell*>(cell)->getValue();
    return value ? value->getTag() - kCellTagBase : -1;
}

UColorCell* UColorSetController::getCell(int32 index) const
{
    return index >= 0 && index < countCells() ? cells[size_t(index)] : nullptr;
}

UTextEdit* UColorSetController::getNameField(int32 index) const
{
    return index >= 0 && index < countNameFields() ? nameFields[size_t(index)] : nullptr;
}

// The caller owns the returned reference. addCell drops it once its cell is built, and verifyView
// does so for values that findValue gave to a description. Without a set, or for an index outside
// it, the value starts white.
UColorValue* UColorSetController::makeCellValue(int32 index)
{
    auto* value = new UColorValue;
    value->setController(this, kCellTagBase + index, false);
    value->setColor(set ? set->getColor(index) : UColor(UColor::kWhite));
    return value;
}

UValue* UColorSetController::findValue(const char8* name)
{
    static constexpr char kPrefix[] = "colorCell";
    // Compares the 9 letters of the prefix without its terminator, so "colorCell12" passes and the
    // scan below yields 12.
    if (!name || std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) != 0) return nullptr;
    int index = 0;
    // A missing number reads as 0, as scanf leaves it.
    std::sscanf(name, "colorCell%d", &index);
    return makeCellValue(index);
}

UView* UColorSetController::createView(const char8* name, FViewNode* node)
{
    if (!name || !node) return nullptr;
    if (std::strcmp(name, "ColorSet StdSetupView") == 0) return buildStandardLayout(node->getRect());
    if (std::strcmp(name, "ColorSet EditNamesSetupView") == 0) return buildNamesLayout(node->getRect());
    if (std::strcmp(name, "colorfadeview") == 0)
    {
        const char* a = node->getAttribute("cellA");
        const char* b = node->getAttribute("cellB");
        // Both attributes must be present and not empty, as their first characters are read next:
        // the character '3' minus '0' gives cell 3.
        if (!a || !b || !*a || !*b) return nullptr;
        return new UColorFadeView(node->getRect(), set, a[0] - '0', b[0] - '0');
    }
    return nullptr;
}

// Collects the cells that a description made with values from findValue; addCell registers the
// cells built here itself. Since update writes entry i to cells[i], the cells have to arrive in
// entry order.
UView* UColorSetController::verifyView(UView* built, FViewNode* node)
{
    if (built && built->isA("UColorCell"))
    {
        auto* cell = static_cast<UColorCell*>(built);
        UValue* value = cell->getValue();
        // Only the values findValue made carry the reference to drop.
        if (value && value->getOwner() == this && uint32(value->getTag() - kCellTagBase) < uint32(kTagRange))
        {
            value->releaseRef();
            cells.push_back(cell);
        }
    }
    return FController::verifyView(built, node);
}

// ----- Building

void UColorSetController::addCell(UView* into, const URect& rect, int32 index)
{
    UColorValue* value = makeCellValue(index);
    auto* cell = new UColorCell(rect, value, kCellStyle, 0);
    cells.push_back(cell);
    // Released only after the cell has been constructed with the value.
    value->releaseRef();
    into->addView(cell);
}

void UColorSetController::addNameField(UView* into, const URect& rect, int32 index)
{
    auto* value = new UStringValue(set ? set->getColorName(index).text16() : nullptr);
    // Name fields have a tag base of their own, by which update tells an edited name from an
    // edited colour.
    value->setController(this, kNameTagBase + index, false);
    auto* field = new UTextEdit(rect, 2, value, nullptr, rect.getWidth());
    nameFields.push_back(field);
    value->releaseRef();
    into->addView(field);
}

// Must give the same places as the stepwise offsets in the two build methods, because resizeGrid
// puts new cells beside those. In the standard layout with a margin of 20, half is 10 and step is
// 30; with 4 columns, index 6 is column 2, row 1, at left 60 and top 30.
URect UColorSetController::cellRectOf(int32 index) const
{
    const int32 column = index % columns, row = index / columns;
    const int32 rowStep = (flags & kNamesLayout) ? half + fieldHeight : step;
    return URect(column * step, row * rowStep, column * step + kCellSize, row * rowStep + kCellSize);
}

URect UColorSetController::fieldRectOf(int32 index) const
{
    const int32 column = index % columns, row = index / columns;
    // The field starts half a margin to the right of its cell and shares its top, with the row
    // height that cellRectOf uses for the names layout.
    const int32 left = kCellSize + half + column * step, top = row * (half + fieldHeight);
    return URect(left, top, left + kNameFieldWidth, top + fieldHeight);
}

UView* UColorSetController::buildStandardLayout(const URect& rect)
{
    // Marks the grid as one built here, which update requires before it resizes and
    // createSetupView before it unwraps a template.
    flags |= kStandardLayout;
    margin = colorSetControllerScheme()->getMetric(UScheme::kMargin);
    half = margin / 2;
    step = half + 20;
    // A rectangle narrower than one step still gets one cell a row.
    columns = std::max(step > 0 ? rect.getWidth() / step : 1, 1);
    URect frame = rect;
    auto* grid = new UView(rect);
    URect cell(0, 0, kCellSize, kCellSize);
    const int32 count = set ? set->countColors() : 0;
    for (int32 i = 0; i < count; ++i)
    {
        addCell(grid, cell, i);
        cell.offset(step, 0);
        // The cell has moved only sideways so far, so its bottom is still that of the last row;
        // after the wrap below it could be a row too low. An empty set keeps the height it was
        // given.
        if (i == count - 1) frame.bottom = frame.top + cell.bottom + margin;
        if (i % columns == columns - 1)
        {
            cell.left = 0;
            cell.right = kCellSize;
            cell.offset(0, step);
        }
    }
    grid->setFrameRect(frame, false);
    return grid;
}

UView* UColorSetController::buildNamesLayout(const URect& rect)
{
    flags |= kNamesLayout;
    UScheme* scheme = colorSetControllerScheme();
    margin = scheme->getMetric(UScheme::kMargin);
    fieldHeight = scheme->getMetric(UScheme::kDataFieldHeight);
    half = margin / 2;
    // The horizontal step has to cover a cell together with its name field, so it is much wider
    // than in the standard layout.
    step = half + margin + 110;
    columns = std::max(step > 0 ? rect.getWidth() / step : 1, 1);
    URect frame = rect;
    auto* grid = new UView(rect);
    URect cell(0, 0, kCellSize, kCellSize);
    URect field(kCellSize + half, 0, kCellSize + half + kNameFieldWidth, fieldHeight);
    const int32 count = set ? set->countColors() : 0;
    for (int32 i = 0; i < count; ++i)
    {
        addCell(grid, cell, i);
        addNameField(grid, field, i);
        cell.offset(step, 0);
        field.offset(step, 0);
        if (i == count - 1) frame.bottom = frame.top + field.bottom + margin;
        if (i % columns == columns - 1)
        {
            cell.left = 0;
            cell.right = kCellSize;
            field.left = kCellSize + half;
            field.right = field.left + kNameFieldWidth;
            // Cell and field move down by the same amount, which keeps each name beside its
            // colour.
            cell.offset(0, half + fieldHeight);
            field.offset(0, half + fieldHeight);
        }
    }
    grid->setFrameRect(frame, false);
    return grid;
}

UView* UColorSetController::createSetupView(const URect& rect)
{
    UView* result = nullptr;
    // A set named "Events" looks for the template "Events SetupView". Without a set the name is
    // just " SetupView".
    std::string templateName = set ? utf8Of(set->getName()) : std::string();
    templateName += " SetupView";
    UIWizard* wizard = colorSetControllerWizard();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    if (description && description->findTemplate(templateName.c_str()))
    {
        result = wizard->createView(templateName.c_str(), this);
        if (result && (flags & (kNamesLayout | kStandardLayout)))
        {
            // The inserted layout's children replace it in the root.
            if (UView* inserted = result->getFirstSubView())
            {
                // Afterwards the cells are direct children of the root, as resizeGrid expects when
                // it compares their parent with the grid. Each child leaves the inserted view
                // before it joins the root, which also ends the loop, and the emptied view is then
                // released.
                result->removeView(inserted);
                while (UView* child = inserted->getFirstSubView())
                {
                    inserted->removeView(child);
                    result->addView(child);
                }
                inserted->release();
            }
        }
    }
    // Reached without a template of that name, or when the wizard returned no view.
    if (!result) result = buildStandardLayout(rect);
    if (result->getHeight() > rect.getHeight())
    {
        const URect frame = result->getFrameRect();
        // Moved to the origin, because from here on the grid lies inside the scroll view.
        result->setFrameRect(URect(0, 0, frame.getWidth(), frame.getHeight()), false);
        result = new UScrollView(frame, result, kScrollStyle);
    }
    // Either the grid itself or the scroll view around it; container tells the two apart.
    view = result;
    return result;
}

// ----- Selection

bool UColorSetController::selectCell(int32 index)
{
    // Returns false only when the cell is already selected. An index without a cell clears the
    // selection and returns true, even when nothing was selected.
    UColorCell* cell = getCell(index);
    if (cell && cell == selectedCell) return false;
    if (selectedCell) selectedCell->setSelected(false);
    selectedCell = cell;
    if (cell) cell->setSelected(true);
    return true;
}

bool UColorSetController::notify(FMessage& message)
{
    if (!message.isMessage("ColorCell Selected")) return FController::notify(message);
    CmObject* object = message.getObject("ColorCell");
    // The type is checked before the cast; an object of another class counts as no cell and clears
    // the selection.
    UColorCell* cell = object && object->isA("UColorCell") ? static_cast<UColorCell*>(object) : nullptr;
    if (selectedCell && selectedCell != cell) selectedCell->setSelected(false);
    selectedCell = cell;
    if (cell) cell->setSelected(true);
    int64 doubleClick = 0;
    // The second click of a double click updates the selection here but is not passed on to the
    // window.
    if (message.getInt("Dbl Click", doubleClick) == Veltraxon::kResultOk && doubleClick >= 1) return true;
    // The same message is extended with the set and the index and then handed to the cell's
    // window. Without a cell there is no window, and nothing is forwarded.
    message.setObject("ColorSet", set, 0);
    message.setInt("Index", cell ? indexOfCell(cell) : -1);
    if (UWindow* window = cell ? cell->getWindow() : nullptr) window->notify(message);
    return true;
}

// ----- Changes

void UColorSetController::update(CmObject* subject, int32 message)
{
    // An edited cell sets the busy flag and calls set->setColor, whose notice comes back here and
    // stops. Without this test the set and the views would keep answering each other.
    if (flags & kBusy) return;
    if (subject && subject == set)
    {
        // Resizing comes before the copying below, so that new cells are there to receive their
        // colours. The set's flags can be read here because flush clears them only after the
        // notice.
        if ((set->getFlags() & UColorSet::kEntriesAddedOrRemoved) &&
            (flags & (kNamesLayout | kStandardLayout)) && view)
            resizeGrid();
        flags |= kBusy;
        // Copies by position, so after a removal in the middle the remaining cells show the
        // entries that moved up. Cells beyond the set's count turn white.
        for (int32 i = 0; i < countCells(); ++i)
            cells[size_t(i)]->setColor(set->getColor(i));
        for (int32 i = 0; i < countNameFields(); ++i)
        {
            UValue* value = nameFields[size_t(i)]->getValue();
            if (value && value->isA("UStringValue"))
                static_cast<UStringValue*>(value)->setString(set->getColorName(i));
        }
        flags &= uint16(~kBusy);
        return;
    }
    if (subject && subject->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(subject);
        flags |= kBusy;
        const int32 tag = value->getTag();
        // The tag picks the entry: kCellTagBase + 2 writes colour 2, kNameTagBase + 2 writes name
        // 2. The mask leaves the 24 colour bits.
        if (set && uint32(tag - kCellTagBase) < uint32(kTagRange))
            set->setColor(tag - kCellTagBase, UColor(uint32(value->getValue()) & 0xFFFFFFu));
        else if (set && uint32(tag - kNameTagBase) < uint32(kTagRange))
        {
            Veltraxon::String text;
            value->toString(text);
            text.toWideString();
            set->setColorName(tag - kNameTagBase, text.text16());
        }
        flags &= uint16(~kBusy);
        return;
    }
    FController::update(subject, message);
}

UView* UColorSetController::container() const
{
    if (view && view->isA("UScrollView")) return static_cast<UScrollView*>(view)->getContentView();
    return view;
}

// Brings the number of cells, and in the names layout of fields, to the set's count, then adapts
// the grid's frame and the scroll view. Needs the columns and steps computed by one of the build
// methods.
void UColorSetController::resizeGrid()
{
    UView* grid = container();
    if (!grid || !set) return;
    const int32 count = set->countColors();
    // Height and frame are read before anything changes: they describe the visible area, which a
    // new scroll view or an unwrapped grid has to fill.
    const int32 available = view->getHeight();
    const URect formerFrame = view->getFrameRect();
    // Decided before the loops, which make the two counts equal.
    const bool shrinking = countCells() > count;
    const bool growing = countCells() < count;
    // Removes from the end, so the tags of the remaining cells still match their positions.
    while (countCells() > count)
    {
        UColorCell* cell = cells.back();
        // Clears the pointer before the cell is released, as selectCell and notify would otherwise
        // use a cell that may be gone.
        if (cell == selectedCell) selectedCell = nullptr;
        // Cells that do not lie directly in the grid are dropped from the list but neither removed
        // nor released.
        if (cell->getParent() == grid)
        {
            grid->removeView(cell);
            cell->release();
        }
        cells.pop_back();
        if (countNameFields() > count)
        {
            UTextEdit* field = nameFields.back();
            if (field->getParent() == grid)
            {
                grid->removeView(field);
                field->release();
            }
            nameFields.pop_back();
        }
    }
    const bool names = (flags & kNamesLayout) != 0;
    for (int32 i = countCells(); i < count; ++i)
    {
        const URect cell = cellRectOf(i);
        addCell(grid, cell, i);
        int32 bottom = cell.bottom;
        if (names)
        {
            // Its text comes with the names written back below.
            const URect field = fieldRectOf(i);
            addNameField(grid, field, i);
            if (UValue* value = nameFields.back()->getValue(); value && value->isA("UStringValue"))
                static_cast<UStringValue*>(value)->setString(u"");
            bottom = field.bottom;
        }
        // Enlarges the grid only when the new row and its margin do not fit, so a cell that joins
        // an existing row changes nothing.
        if (bottom + margin > grid->getHeight())
        {
            const URect f = grid->getFrameRect();
            grid->setFrameRect(URect(f.left, f.top, f.right, f.top + bottom + margin), true);
        }
    }
    int32 contentHeight = 0;
    // An empty set has no last entry to measure, so its height stays 0.
    if (count > 0)
        contentHeight = (names ? fieldRectOf(count - 1).bottom : cellRectOf(count - 1).bottom) + margin;
    auto* scroll = view->isA("UScrollView") ? static_cast<UScrollView*>(view) : nullptr;
    UView* parent = view->getParent();
    if (growing)
    {
        // Still within the visible height, so no scroll view is needed.
        if (grid->getHeight() <= available) return;
        if (!scroll)
        {
            if (!parent) return;
            // The grid leaves its parent before it becomes the content of a scroll view, which
            // then takes its former frame in that parent.
            parent->removeView(grid);
            grid->setFrameRect(URect(0, 0, grid->getWidth(), grid->getHeight()), false);
            auto* made = new UScrollView(formerFrame, grid, kScrollStyle);
            parent->addView(made);
            // From now on container has to reach the grid through the scroll view.
            view = made;
        }
        else
        {
            const URect f = grid->getFrameRect();
            scroll->getClient()->setChildFrame(grid, URect(f.left, f.top, f.right, f.top + contentHeight),
                                               true);
            scroll->updateScrollBars();
        }
        return;
    }
    if (shrinking && scroll)
    {
        if (contentHeight <= available && parent)
        {
            // The extra reference keeps the grid alive while the scroll view lets go of it and is
            // released; the grid then takes over the scroll view's frame and place in the parent.
            grid->retain();
            scroll->setContentView(nullptr);
            parent->removeView(scroll);
            scroll->release();
            grid->setFrameRect(formerFrame, false);
            parent->addView(grid);
            view = grid;
        }
        else
        {
            // The rest is still too tall, or there is no parent to move the grid to, so the scroll
            // view stays and its content is cut to the new height.
            const URect f = grid->getFrameRect();
            scroll->getClient()->setChildFrame(grid, URect(f.left, f.top, f.right, f.top + contentHeight),
                                               true);
            scroll->updateScrollBars();
        }
    }
}
