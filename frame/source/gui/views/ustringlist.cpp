/*
 * Shows rows of text in a matrix view and keeps the selected row in a value. The string list owns
 * its entries, and each change of their number ends in one step that renews the selection's range
 * and the row count. The translating list adds a table of keys that its entries refer to by id,
 * while the list box stores no text and asks its control's value for each row. Cell definitions do
 * the drawing and the clicks, and text edited in place returns to the list through a value's
 * change notice. A panel offers a string list in its own window through a host interface.
 */
#include "gui/views/ustringlist.h"

#include "base/containers/cmcontainer.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/text/utextedit.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/ucolumnlist.h"
#include "gui/windows/udocwindow.h"

#include <algorithm>
#include <memory>
#include <string>

using Veltraxon::Point;
using Veltraxon::Rect;

QUIVRA_DEFINE_IID(Veltraxon::IStringListPanel, "F4AD4D6B9AB0473686BE9F4A58A7AA79");

namespace
{

// An entry is drawn as a horizontal line when its whole text equals this.
constexpr const char16* kSeparatorText = u"~-~";

// Falls back to the key itself without a translator or a translation, so the result is null only
// for a null key. The text is not copied.
const char16* translated(const char16* key)
{
    if (UTranslator* translator = UTranslator::global())
        if (const char16* text = translator->translate(key)) return text;
    return key;
}

int32 rowHeightOfScheme()
{
    // A row height below 1 would divide by zero; it counts as 1.
    return std::max(1, UScheme::getDefault()->getMetric(UScheme::kListRowHeight));
}

bool isSeparator(const Veltraxon::String& text)
{
    return std::u16string(text.text16()) == kSeparatorText;
}

Veltraxon::FUnknown* newStringListPanel()
{
    auto* panel = new UStringListPanel;
    // The cast goes through the panel interface to pick that base's `FUnknown`. The caller
    // receives the creation reference.
    return static_cast<Veltraxon::IStringListPanel*>(panel);
}

// Initialising this constant is what adds the registrar; the comma expression then makes it true.
const bool panelRegistered =
    (FHostClasses::addRegistrar(
         [] { FHostClasses::registerClass(Veltraxon::IStringListPanel::iid, &newStringListPanel); }),
     true);

} // namespace

// ---------------------------------------------------------------- definition

CmString* UStringListDef::entryAt(int32 row) const
{
    return list ? list->getEntry(row) : nullptr;
}

bool UStringListDef::drawCell(UDrawPort& port, const URect& rect, int32, int32 row)
{
    // During an iteration the counter names the entry and `row` does not; -1 means that none is
    // running.
    CmString* entry = entryAt(iterationRow >= 0 ? iterationRow : row);
    if (!entry) return false;
    if (isSeparator(*entry))
    {
        const int32 middle = rect.top + rect.getHeight() / 2;
        port.moveTo(Point(rect.left, middle));
        port.lineTo(Point(rect.right, middle));
        return true;
    }
    // A copy, so that the port's colour and the marked row's style do not stick to the list's
    // font.
    UFont font(list->getFont());
    font.setColor(port.getFont().getColor());
    if (row == list->getMarkedRow()) font.addStyle(1);
    port.setFont(font);
    const char16* text =
        (list->getListStyle() & UStringList::kTranslated) ? translated(entry->text16()) : entry->text16();
    URect r = rect;
    r.left += 3;
    port.drawString(text, r, 1, 0);
    return true;
}

// Gives the stored text, which in a translated list is the key and not what `drawCell` shows.
bool UStringListDef::getCellText(int32, int32 row, Veltraxon::String& out)
{
    CmString* entry = entryAt(row);
    if (!entry) return false;
    out.assign(entry->text16());
    return true;
}

void UStringListDef::beginIteration(int32 firstRow)
{
    iterationRow = firstRow;
}

void UStringListDef::nextIteration()
{
    // The test keeps -1 as it is, so a call outside an iteration does not turn the counter on.
    if (iterationRow >= 0) ++iterationRow;
}

void UStringListDef::endIteration()
{
    iterationRow = -1;
}

bool UStringListDef::onCellClick(const URect& rect, int32, int32 row, bool forced)
{
    if (row < 0 || !list) return false;
    const int32 style = list->getListStyle();
    if (!(style & (UStringList::kEditOnDoubleClick | UStringList::kEditOnClick))) return false;
    // With only the double-click bit an edit needs a second click or `forced`; with the click bit,
    // alone or with the other, the first click is enough.
    if ((style & UStringList::kEditOnDoubleClick) && !(style & UStringList::kEditOnClick) && !forced &&
        UCarbonEventHandler::countClicks(1) < 2)
        return false;
    CmString* entry = entryAt(row);
    if (!entry) return true;
    if (editValue)
    {
        // The old value must stop reporting here before its reference goes, or a late notice could
        // be taken for the new edit.
        editValue->removeDependent(this);
        editValue->releaseRef();
    }
    // The field edits a copy of the text. The entry itself changes only when `update` hands the
    // result to `setString`.
    editValue = new UStringValue(entry->text16());
    editValue->setImmediateNotify(true);
    editValue->addDependent(this);
    auto* edit = new UTextEdit(rect, 0, editValue, nullptr, 0);
    edit->setTarget(this);
    editedRow = row;
    list->setEditControl(edit);
    return true;
}

void UStringListDef::update(CmObject* subject, int32 message)
{
    // Reacts only to the value made by `onCellClick`, which is why the cast to `UStringValue`
    // below holds.
    if (subject != editValue || message != UValue::kChanged || !list || editedRow < 0) return;
    const int32 row = editedRow;
    list->setString(row, static_cast<UStringValue*>(editValue)->getString().text16());
    list->setSelection(row);
}

// ---------------------------------------------------------------- string list

UStringList::UStringList(const URect& frameRect, uint64 matrixStyle, int32 style, const char16* title)
    : UMatrixView(frameRect, uint32((matrixStyle & ~uint64(0x1000000 | 0x8000000)) | (title ? 0x8 : 0)), 0,
                  new UStringListDef(this), nullptr, 16, 0),
      listStyle(style)
{
    const int32 height = rowHeightOfScheme();
    URect local;
    getLocalRect(local);
    URect cut = frame;
    // Cuts the frame so that only whole rows fit: a height of 105 with rows of 20 loses 5 pixels.
    cut.bottom -= local.getHeight() % height;
    setFrameRect(cut, true);
    font = UScheme::getDefault()->getFont(9);
    if (title)
    {
        auto* columns = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsResizable);
        columns->addColumn(100, title);
        setColumnList(columns);
    }
    setRowHeight(height);
    // -1 stands for no selection. An empty list has the range -1 to -1, so nothing else can be
    // selected.
    selection.setMin(-1);
    selection.setMax(-1);
}

UStringList::~UStringList()
{
    for (CmString* entry : entries)
        entry->releaseRef();
    entries.clear();
}

// Null for a row out of range; the other methods rely on this check instead of making their own.
CmString* UStringList::getEntry(int32 row) const
{
    return row >= 0 && row < getCount() ? entries[size_t(row)] : nullptr;
}

// Has to follow every insertion or removal. Three entries give the selection the range -1 to 2 and
// the matrix three rows.
void UStringList::afterCountChange()
{
    selection.setMax(getCount() - 1);
    setRowCount(getCount());
}

// Works only with a horizontal scroll bar, and only ever widens. A text 144 pixels wide needs 150,
// so columns totalling 100 have the first one set to 150, while columns totalling 200 stay as they
// are.
void UStringList::widenFor(const char16* text)
{
    UColumnList* columns = getColumnList();
    if (!getScrollBar(false) || !text) return;
    const int32 width = font.getStringWidth(text) + 6;
    if (!columns)
    {
        columns = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsResizable);
        columns->addColumn(getWidth(), nullptr);
        setColumnList(columns);
    }
    if (UColumn* first = columns->visibleColumnAt(0); first && width > columns->totalVisibleWidth())
    {
        columns->setColumnWidth(first->getNumber(), width);
        updateContentSize();
    }
}

// Takes over the caller's reference. An index outside 0 to the count appends, and -1 is passed for
// that on purpose.
void UStringList::insertEntry(int32 index, CmString* entry)
{
    if (index < 0 || index > getCount())
        entries.push_back(entry);
    else
        entries.insert(entries.begin() + index, entry);
    widenFor(entry->text16());
    afterCountChange();
}

void UStringList::addString(const char16* text)
{
    insertEntry(-1, new CmString(text ? text : u""));
}

void UStringList::addString(const char* text)
{
    auto* entry = new CmString(text ? text : "");
    // Widened before insertion, because measuring, comparing and drawing use the 16-bit text.
    entry->toWideString();
    insertEntry(-1, entry);
}

bool UStringList::insertString(int32 index, const char16* text)
{
    // Refuses a bad index, where `insertEntry` would append. An index equal to the count is valid
    // and appends.
    if (index < 0 || index > getCount()) return false;
    insertEntry(index, new CmString(text ? text : u""));
    return true;
}

// Expects entries already in order. It stops at the first greater one, so equal texts keep their
// order of insertion: B into A, B, B, C gives 3.
int32 UStringList::sortedIndex(const CmString& entry) const
{
    int32 index = 0;
    for (CmString* other : entries)
    {
        if (entry.compare(other) < 0) break;
        ++index;
    }
    return index;
}

void UStringList::addStringSorted(const char16* text)
{
    const char16* key = text ? text : u"";
    const bool translate = (listStyle & kTranslated) != 0;
    // Translated lists order by the translation and keep the key.
    CmString shown(translate ? translated(key) : key);
    int32 index = 0;
    for (CmString* other : entries)
    {
        // Each entry holds its key, so it is translated anew for every comparison.
        CmString otherShown(translate ? translated(other->text16()) : other->text16());
        if (shown.compare(&otherShown) < 0) break;
        ++index;
    }
    // The key is stored, not the translation, because `drawCell` translates it when drawing.
    insertEntry(index, new CmString(key));
}

void UStringList::setString(int32 row, const char16* text)
{
    CmString* entry = getEntry(row);
    if (!entry) return;
    // Changes the entry in place, so the row count and the selection stay. A sorted list is not
    // put in order again.
    entry->assign(text ? text : u"");
    widenFor(entry->text16());
    invalidateRow(row);
}

const Veltraxon::String& UStringList::getString(int32 row) const
{
    // Lets a missing row return a reference too. Otherwise the reference points into the entry and
    // lasts only as long as that entry.
    static const Veltraxon::String empty;
    CmString* entry = getEntry(row);
    return entry ? static_cast<const Veltraxon::String&>(*entry) : empty;
}

bool UStringList::removeAt(int32 row)
{
    CmString* entry = getEntry(row);
    if (!entry) return false;
    entries.erase(entries.begin() + row);
    entry->releaseRef();
    // Read before the range shrinks, so that the comparison sees the value as it was with the row
    // still there.
    const bool wasSelected = selection.getValue() == row;
    afterCountChange();
    if (wasSelected) setSelection(-1);
    return true;
}

void UStringList::removeAll()
{
    for (CmString* entry : entries)
        entry->releaseRef();
    entries.clear();
    afterCountChange();
    // The test spares dependents a notice when nothing was selected.
    if (selection.getValue() != -1) setSelection(-1);
}

// Stores widened copies of the container's strings and skips elements of other classes. The
// caller's objects are not kept.
void UStringList::setStrings(const CmContainer& strings)
{
    for (CmString* entry : entries)
        entry->releaseRef();
    entries.clear();
    std::unique_ptr<CmIterator> iterator(strings.newIterator());
    int32 widest = 0;
    while (iterator && !iterator->done())
    {
        CmObject* element = iterator->next();
        if (!element || !element->isA("CmString")) continue;
        auto* entry = new CmString(*static_cast<CmString*>(element));
        entry->toWideString();
        entries.push_back(entry);
        if (getScrollBar(false)) widest = std::max(widest, font.getStringWidth(entry->text16()));
    }
    // The column is set once for the widest text instead of growing with each entry as in
    // `insertEntry`.
    if (widest > 0)
        if (UColumnList* columns = getColumnList(); columns && widest + 6 > columns->totalVisibleWidth())
            columns->setColumnWidth(columns->columnNumberOfVisible(0), widest + 6);
    afterCountChange();
}

void UStringList::setSelection(int32 row)
{
    // `bound` applies the range kept by `afterCountChange`, so callers may pass -1 to select
    // nothing.
    selection.editValue(selection.bound(row));
}

void UStringList::selectRow(int32 row)
{
    UMatrixView::selectRow(row);
    // The value follows only if the matrix view really selected the row.
    if (isRowSelected(row)) setSelection(row);
}

void UStringList::unselectRow(int32 row)
{
    UMatrixView::unselectRow(row);
    if (selection.getValue() != -1) setSelection(-1);
}

void UStringList::unselectAll()
{
    UMatrixView::unselectAll();
    if (selection.getValue() != -1) setSelection(-1);
}

void UStringList::setTextFont(int32 number, int32 size)
{
    // The number is kept as given, while the lookup clamps it to the scheme's fonts. Row height
    // and existing column widths are not renewed.
    fontNumber = number;
    font = UFont(UScheme::getDefault()->getFont(std::clamp(number, 0, UScheme::kFontCount - 1)), size);
}

int32 UStringList::getScrollValue() const
{
    // The qualified name is needed because this method hides the base's one that takes a
    // direction.
    UValue* value = UScrollView::getScrollValue(true);
    return value ? value->getValue() : 0;
}

// ---------------------------------------------------------------- with translation

UStringListWithTranslation::UStringListWithTranslation(const URect& frameRect, uint64 matrixStyle,
                                                       const char16* title)
    : UStringList(frameRect, matrixStyle, 0, title)
{
}

UStringListWithTranslation::~UStringListWithTranslation()
{
    for (CmString* key : keys)
        key->releaseRef();
}

// With `translate` the text itself is the key and the `key` argument is ignored; otherwise the
// text is shown as it is.
void UStringListWithTranslation::addString(const char16* text, bool translate, const char16* key)
{
    const char16* given = text ? text : u"";
    const char16* shown = translate ? translated(given) : given;
    const char16* keyText = translate ? given : (key ? key : u"");
    // The id is the index its key gets in the next line, so the entry must be made before the key
    // is pushed. Adding "b" and then "a" untranslated gives the ids 0 and 1, and row 0 then shows
    // "a" with id 1.
    auto* entry = new CmStringWithId(shown, int32(keys.size()));
    keys.push_back(new CmString(keyText));
    insertEntry(sortedIndex(*entry), entry);
}

const char16* UStringListWithTranslation::getString(int32 row, bool shown) const
{
    CmString* entry = getEntry(row);
    if (!entry) return nullptr;
    if (shown) return entry->text16();
    // Entries put in through the base class's methods carry no id and therefore have no key.
    if (!entry->isA("CmStringWithId")) return nullptr;
    const int32 id = static_cast<CmStringWithId*>(entry)->getId();
    return id >= 0 && id < int32(keys.size()) ? keys[size_t(id)]->text16() : nullptr;
}

void UStringListWithTranslation::removeAll()
{
    for (CmString* key : keys)
        key->releaseRef();
    // Keys go together with the entries, since new ids start at 0 again.
    keys.clear();
    UStringList::removeAll();
}

// ---------------------------------------------------------------- list box

bool UListBoxDef::drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row)
{
    if (column != 0) return false;
    Veltraxon::String text;
    if (!getCellText(column, row, text)) return false;
    port.setFont(UScheme::getDefault()->getFont(9));
    port.drawString(text.text16(), rect, 1, 3);
    return true;
}

bool UListBoxDef::onSelectRow(int32 row)
{
    UValue* value = box ? box->getValue() : nullptr;
    if (!value) return false;
    // Set before the value changes, so that the notice reaching `UListBox::update` skips the full
    // redraw.
    box->setFromList(true);
    // Rows count from 0 and values from the minimum: with a minimum of 1, row 2 sets the value 3.
    value->editValue(value->getMin() + row);
    if (UMatrixView* view = getView()) view->UMatrixView::selectRow(row);
    return true;
}

bool UListBoxDef::getCellText(int32, int32 row, Veltraxon::String& out)
{
    UValue* value = box ? box->getValue() : nullptr;
    if (!value) return false;
    value->valueToString(value->getMin() + row, out);
    // An empty text counts as no cell, and `drawCell` then draws nothing.
    return !out.isEmpty();
}

UListBox::UListBox(const URect& frameRect, int32 style, const char16* title, UValue* given)
    : UControl(frameRect, title, given), matrixStyle(style)
{
    UColumnList* columns = nullptr;
    if (title)
    {
        columns = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsResizable);
        columns->addColumn(100, title);
    }
    // The 32-bit style widened with its sign.
    const uint64 wide = uint64(int64(style));
    auto* view = new UMatrixView(URect(0, 0, getWidth(), getHeight()), uint32(wide), 0, new UListBoxDef(this),
                                 columns, 16, 0);
    view->setAttachment(uint16(kAttachAll));
    insertView(0, view);
    view->setRowHeight(rowHeightOfScheme());
    updateRows((style & kSelectStyle) != 0);
    // Scrolls to the current value even when the style asks for no selection.
    if (UValue* value = getValue()) view->makeCellVisible(0, value->getValue() - value->getMin());
}

// Relies on the matrix view staying the first subview, where the constructor puts it. Callers have
// to handle null.
UMatrixView* UListBox::getMatrixView() const
{
    UView* first = getFirstSubView();
    return first && first->isA("UMatrixView") ? static_cast<UMatrixView*>(first) : nullptr;
}

void UListBox::updateRows(bool select)
{
    UMatrixView* view = getMatrixView();
    UValue* value = getValue();
    if (!view || !value) return;
    int32 rows;
    if (value->isA("UStringListValue"))
        rows = static_cast<UStringListValue*>(value)->count();
    else
        rows = value->getMax() - value->getMin() + 1;
    // A maximum below the minimum could give a negative count, which becomes 0.
    view->setRowCount(std::max(rows, 0));
    const int32 row = value->getValue() - value->getMin();
    if (select && view->getFirstSelectedRow() != row) view->setSelectedRow(row);
    UFont font(UScheme::getDefault()->getFont(9));
    int32 widest = 0;
    Veltraxon::String text;
    // Measures every text in the range at each call, so the cost of a value change grows with the
    // range. The font has to match the one in `UListBoxDef::drawCell`.
    for (int32 i = value->getMin(); i <= value->getMax(); ++i)
    {
        value->valueToString(i, text);
        widest = std::max(widest, font.getStringWidth(text.text16()));
    }
    if (UColumnList* columns = view->getColumnList(); columns && widest + 6 > columns->totalVisibleWidth())
    {
        columns->setColumnWidth(columns->columnNumberOfVisible(0), widest + 6);
        view->updateContentSize();
    }
}

void UListBox::update(CmObject* subject, int32 message)
{
    if (message == UValue::kChanged && subject == getValue())
    {
        updateRows(true);
        if (!fromList)
        {
            URect local;
            getLocalRect(local);
            redrawRect(local);
            ++fullRedraws;
        }
        // The flag covers a single notice; the next change from elsewhere redraws the whole box
        // again.
        fromList = false;
        changed(UValue::kChanged);
        return;
    }
    UControl::update(subject, message);
}

// ---------------------------------------------------------------- panel

UStringListPanel::~UStringListPanel()
{
    // Only a hidden window is disposed of; one still on screen outlives the panel.
    if (window && !window->isVisible()) window->dispose();
}

Veltraxon::tresult UStringListPanel::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IStringListPanel::iid))
    {
        // The caller gets a reference of its own and has to release it.
        addRef();
        *obj = static_cast<Veltraxon::IStringListPanel*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// Creates the window without showing it, which takes a call of `show`. A second call keeps the
// first window and its title.
Veltraxon::tresult UStringListPanel::open(const char16* title)
{
    if (window) return kAlreadyDone;
    window = new UDocWindow(URect(0, 0, 500, 500), 0xD2, title);
    const int32 m = UScheme::getDefault()->getMetric(UScheme::kMargin);
    // The margin is kept on all sides: with 10 in a window 500 wide the list runs from 10 to 490.
    list = new UStringList(URect(m, m, window->getWidth() - m, window->getHeight() - m), 19, 0, nullptr);
    list->setAttachment(uint16(UView::kAttachAll));
    window->addView(list);
    window->centerOnScreen();
    return Veltraxon::kResultOk;
}

Veltraxon::tresult UStringListPanel::show(bool state)
{
    if (!window) return kNotOpened;
    if (state)
        window->show();
    else
        window->hide();
    return Veltraxon::kResultOk;
}

Veltraxon::tresult UStringListPanel::addString(const char16* text)
{
    // There is no list before `open`, so strings cannot be collected in advance.
    if (!list) return kNotOpened;
    list->addString(text);
    return Veltraxon::kResultOk;
}

Veltraxon::tresult UStringListPanel::removeAll()
{
    if (!list) return kNotOpened;
    list->removeAll();
    return Veltraxon::kResultOk;
}

int32 UStringListPanel::getCount()
{
    // Gives 0 before `open` as well, so the result does not tell an unopened panel from an empty
    // one.
    return list ? list->getCount() : 0;
}
