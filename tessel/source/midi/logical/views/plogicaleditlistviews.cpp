/*
 * Shows the conditions or the actions of one logical preset as editable rows beside two buttons,
 * with a script field in expert mode. The base class builds the child views and gathers their
 * notifications in update(), while the two derived lists supply the row count, the line edits and
 * the script conversion. An edit goes to the preset first, then to the matrix, and ends in a
 * change of the preset, which comes back to update() and sets the row count again. The derived
 * constructors have to call build(); until then there is no matrix, and the methods that use it
 * check for that.
 */
#include "midi/logical/views/plogicaleditlistviews.h"

#include "base/containers/cmlinkedlist.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/utextbutton.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/udragpack.h"
#include "gui/views/umatrixview.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/plogicaleditlistdefs.h"
#include "midi/views/pbarrange.h"
#include "model/events/mevent.h"
#include "model/editing/meventselection.h"
#include "model/events/mevent.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr int32 kListChanged = 1;
constexpr uint64 kListMatrixStyle = 579862554;
constexpr int32 kListButtonWidth = 80;
constexpr int32 kListButtonHeight = 20;
constexpr int32 kListScriptLines = 5;
constexpr int32 kListLineHeight = 14;
// Targets that new lines start with: a condition takes 4010 in the project domain and 4006
// otherwise, an action 4000 and 4002.
constexpr int32 kTypeTarget = 4006;
constexpr int32 kMediaTypeTarget = 4010;
constexpr int32 kValue1Target = 4002;
constexpr int32 kPositionTarget = 4000;
constexpr int32 kNoOperation = 355;

// Without a global translator the key itself is shown, so keys have to be readable titles.
const char16* listText(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

// A missing preset or domain value counts as not being the project domain, which is value 1.
bool listProjectDomain(const logicalPreset* preset)
{
    return preset && preset->getDomainValue() && preset->getDomainValue()->getValue() == 1;
}

// The events of a drop: one event selection whose first event is a MIDI
// event; empty for anything else.
std::vector<MEvent*> listDroppedEvents(UDragPack* drag)
{
    std::vector<MEvent*> events;
    if (!drag || drag->count() != 1) return events;
    CmObject* item = drag->at(0);
    auto* selection = item ? dynamic_cast<MEventSelection*>(item) : nullptr;
    if (!selection) return events;
    selection->collectEvents(events);
    // Only the first event is tested. Later events of other kinds stay in the vector and reach
    // conditionsFromEvents() as they are.
    if (events.empty() || !events.front() || !events.front()->isA("MMidiEvent")) events.clear();
    return events;
}

} // namespace

// ---------------------------------------------------------------------------
// What both lists share

PLogicalEditListView::PLogicalEditListView(const URect& frame, logicalPreset* preset)
    : UView(frame), preset(preset)
{
    // A list without a preset is allowed, which is why the methods below test the pointer again.
    // The destructor undoes both steps.
    if (preset)
    {
        preset->retain();
        preset->addDependent(this);
    }
}

// Leaves each object before giving up its reference, because others may hold it longer and would
// go on notifying a view that is gone.
PLogicalEditListView::~PLogicalEditListView()
{
    if (definition)
    {
        definition->removeDependent(this);
        definition->releaseRef();
    }
    // The script value is null without expert mode. The cast gives the three list elements one
    // type, which the loop needs.
    for (UValue* value : {addValue, deleteValue, static_cast<UValue*>(scriptValue)})
        if (value)
        {
            value->removeDependent(this);
            value->releaseRef();
        }
    if (preset)
    {
        preset->removeDependent(this);
        preset->releaseRef();
    }
}

// build() reads this once, so a list keeps its layout when the switch changes later; another
// layout takes a new view.
bool PLogicalEditListView::isExpert() const
{
    return preset && preset->getExpertValue() && preset->getExpertValue()->getValue() != 0;
}

UValue* PLogicalEditListView::getButtonValue(int32 tag) const
{
    return tag == kAddTag ? addValue : tag == kDeleteTag ? deleteValue : nullptr;
}

// Runs from the derived constructors' bodies and not from the base constructor, because it calls
// printScript(), which is pure virtual until the derived part exists.
void PLogicalEditListView::build(const Column* columns, int32 count, const URect& matrixFrame,
                                 PLogicalEditListDef* made, int32 rows)
{
    const bool expert = isExpert();
    auto* list = new UColumnList(0);
    for (int32 i = 0; i < count; ++i)
        list->addColumn(expert ? columns[i].expertWidth : columns[i].plainWidth, listText(columns[i].title));
    definition = made;
    // This reference is the view's own and lasts until the destructor, since addLine(),
    // deleteLine() and update() go on using the definition.
    definition->retain();
    matrix = new UMatrixView(matrixFrame, kListMatrixStyle, made, list, -1, 0);
    matrix->setRowHeight(kRowHeight);
    matrix->setRowCount(rows);
    addView(matrix);
    // Running lower edge of the content. The condition list starts at 100 + 4 = 104, and its
    // script field adds 5 * 14 + 4 for 178; the action list gets 84 and 158.
    int32 below = matrixFrame.bottom + 4;
    if (expert)
    {
        scriptValue = new UStringValue;
        scriptValue->setTag(kScriptTag);
        scriptValue->setImmediateNotify(true);
        scriptValue->addDependent(this);
        definition->addDependent(this);
        const int32 height = kListScriptLines * kListLineHeight;
        addView(new UTextEdit(Veltraxon::Rect(matrixFrame.left, below, matrixFrame.right, below + height), 128,
                              scriptValue, nullptr, matrixFrame.right - matrixFrame.left));
        below += height + 4;
        // Comes after the value exists, without which printScript() returns at once, and after
        // this view depends on it, so that the printing flag covers the notification.
        printScript();
    }
    else
        definition->addDependent(this);
    addValue = new UIntValue(0, 1);
    addValue->setTag(kAddTag);
    addValue->setImmediateNotify(true);
    addValue->addDependent(this);
    deleteValue = new UIntValue(0, 1);
    deleteValue->setTag(kDeleteTag);
    deleteValue->setImmediateNotify(true);
    deleteValue->addDependent(this);
    const int32 left = matrixFrame.right + 4;
    addView(new UTextButton(Veltraxon::Rect(left, matrixFrame.top, left + kListButtonWidth,
                                            matrixFrame.top + kListButtonHeight),
                            0, addValue, listText(u"Add Line")));
    addView(new UTextButton(Veltraxon::Rect(left, matrixFrame.top + kListButtonHeight + 4,
                                            left + kListButtonWidth, matrixFrame.top + 2 * kListButtonHeight + 4),
                            0, deleteValue, listText(u"Delete Line")));
    // As high as what it holds: the script field below the matrix, else the
    // two buttons beside it.
    const int32 height = std::max(below, matrixFrame.top + 2 * kListButtonHeight + 8);
    // The height given to the constructor was provisional; position and width of the frame stay as
    // they are.
    const URect& frame = getFrameRect();
    setFrameRect(Veltraxon::Rect(frame.left, frame.top, frame.right, frame.top + height), false);
}

void PLogicalEditListView::rowsChanged()
{
    if (!matrix) return;
    matrix->updateClientSize();
    if (UView* content = matrix->getMatrixClient()) content->changed(kListChanged);
    matrix->redrawRow(-1);
}

bool PLogicalEditListView::notify(FMessage& /*message*/)
{
    return false;
}

// Sorts by sender. A cell edit arrives from the definition, prints the script and changes the
// preset; that change arrives here again with the preset as sender and refreshes the rows.
void PLogicalEditListView::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    if (sender == preset)
    {
        // The constructor registers with the preset before build() makes the matrix, so a change
        // may come without one.
        if (matrix)
        {
            matrix->setRowCount(countRows());
            matrix->redrawRow(-1);
        }
        return;
    }
    if (sender == definition)
    {
        // A cell edited the lines: whoever runs the preset takes them.
        if (scriptValue) printScript();
        if (preset) preset->changed(kListChanged);
        return;
    }
    if (message == UValue::kChanged && (sender == addValue || sender == deleteValue || sender == scriptValue))
    {
        // The cast holds because the sender was just found equal to one of the three values.
        auto* value = static_cast<UValue*>(sender);
        if (value == scriptValue)
        {
            // The text was written by printScript() itself. Without this test it would be parsed
            // back into the preset in the middle of the edit that printed it.
            if (printing) return;
            readScript();
        }
        // A button goes back to 0 when released: that is no second press.
        else if (value->getValue() == 0)
            return;
        else if (value == addValue)
            addLine();
        else
            deleteLine();
        rowsChanged();
        // readScript() has already told the preset, so only the buttons report here.
        if (value != scriptValue && preset) preset->changed(kListChanged);
        return;
    }
    // Whatever else arrives is passed on to the dependents of this view, under the one message
    // kListChanged.
    changed(kListChanged);
}

// ---------------------------------------------------------------------------
// The condition list

PLogicalEditFilterListView::PLogicalEditFilterListView(logicalPreset* shown)
    : PLogicalEditListView(URect(10, 12, kWidth, kHeight), shown)
{
    // Without brackets the parenthesis columns shrink to a width of 1 instead of being left out,
    // so column numbers are the same in both modes. Filter Target and Condition each take 28 of
    // the freed width.
    static const Column kColumns[] = {
        {u"(", 30, 1},           {u"Filter Target", 101, 129}, {u"Condition", 131, 159},
        {u"Parameter 1", 100, 100}, {u"Parameter 2", 100, 100},  {u"Bar Range", 110, 110},
        {u")", 30, 1},           {u"bool", -1, -1},
    };
    // A copy, because the table is shared by all lists of this class and the bar range width
    // depends on the preset.
    Column columns[std::size(kColumns)];
    for (size_t i = 0; i < std::size(kColumns); ++i)
        columns[i] = kColumns[i];
    // Live input has no bars.
    if (shown && shown->isRealTime()) columns[5].expertWidth = columns[5].plainWidth = 1;
    build(columns, static_cast<int32>(std::size(columns)), URect(0, 0, 650, 100),
          new PLogicalEditFilterListDef(shown), shown ? shown->countConditionRows() : 0);
}

int32 PLogicalEditFilterListView::countRows() const
{
    return preset ? preset->countConditionRows() : 0;
}

void PLogicalEditFilterListView::printScript()
{
    if (!scriptValue || !preset) return;
    Veltraxon::String text;
    preset->printConditions(text, true);
    // Raised around setString() alone, so that later typing by the user is read again.
    printing = true;
    scriptValue->setString(text.text16());
    printing = false;
}

// The preset decides first: if it refuses the line, matrix and selection stay untouched.
void PLogicalEditFilterListView::addLine()
{
    if (!preset || !matrix) return;
    const int32 row = matrix->firstSelectedRow();
    const int32 target = listProjectDomain(preset) ? kMediaTypeTarget : kTypeTarget;
    if (!preset->addConditionRow(target, row)) return;
    // The count has to grow before the selection moves. With the last of three rows selected, row
    // 2, the new row 3 exists only once the count is 4.
    matrix->setRowCount(matrix->getRowCount() + 1);
    matrix->redrawRow(-1);
    matrix->setSelectedRow(row + 1);
    // Goes through update(), which prints the script with the new line and tells the preset's
    // dependents.
    definition->changed(kListChanged);
    preset->updateEventKindMask();
}

void PLogicalEditFilterListView::deleteLine()
{
    if (!preset || !matrix) return;
    // A bar-range editor open in a cell edits the line about to go.
    if (UView* editor = matrix->getEditControl())
        if (editor->isA("PBarRange")) matrix->setEditControl(nullptr, false);
    const int32 row = matrix->firstSelectedRow();
    if (row < 0) return;
    // The second argument tells the preset that the only remaining row is going. A refusal leaves
    // the matrix as it was.
    if (!preset->deleteConditionRow(row, matrix->getRowCount() == 1)) return;
    matrix->setRowCount(std::max(0, matrix->getRowCount() - 1));
    definition->changed(kListChanged);
}

// The change is announced last, so that dependents meet the new lines with mask and validation
// done. update() answers it with the row count alone, which leaves the typed text in the field.
void PLogicalEditFilterListView::readScript()
{
    if (!preset || !scriptValue) return;
    preset->readConditions(scriptValue->getString().text16());
    preset->updateEventKindMask();
    preset->validate();
    preset->changed(kListChanged);
}

// Looks at the number of items only; what they hold is examined in onDrop().
bool PLogicalEditFilterListView::onDragEnter(const Veltraxon::Point& /*where*/, UDragPack* drag)
{
    if (!drag || !preset) return false;
    const int32 items = drag->count();
    return preset->countConditionRows() > 0 ? items == 1 : items >= 1;
}

bool PLogicalEditFilterListView::onDragLeave(const Veltraxon::Point& /*where*/, UDragPack* /*drag*/)
{
    return true;
}

bool PLogicalEditFilterListView::onDragOver(const Veltraxon::Point& where, UDragPack* drag)
{
    return onDragEnter(where, drag);
}

int32 PLogicalEditFilterListView::onDrop(const Veltraxon::Point& /*where*/, UDragPack* drag)
{
    if (!preset) return 0;
    // The events are gathered and checked before the preset is touched, so a drop that does not
    // fit answers 0 and changes nothing.
    const std::vector<MEvent*> events = listDroppedEvents(drag);
    if (events.empty()) return 0;
    preset->conditionsFromEvents(events);
    if (matrix) matrix->setRowCount(preset->countConditionRows());
    if (scriptValue) printScript();
    rowsChanged();
    preset->changed(kListChanged);
    return 2;
}

// ---------------------------------------------------------------------------
// The action list

PLogicalEditActionListView::PLogicalEditActionListView(logicalPreset* shown)
    : PLogicalEditListView(URect(10, 12, kWidth, kHeight), shown)
{
    // The widths are the same with and without brackets, so the shared table goes to build()
    // uncopied.
    static const Column kColumns[] = {
        {u"Action Target", 155, 155},
        {u"Operation", 215, 215},
        {u"Parameter 1", 115, 115},
        {u"Parameter 2", 115, 115},
    };
    build(kColumns, static_cast<int32>(std::size(kColumns)), URect(0, 0, 650, 80),
          new PLogicalEditActionListDef(shown), shown ? shown->getActions().count() : 0);
}

int32 PLogicalEditActionListView::countRows() const
{
    return preset ? preset->getActions().count() : 0;
}

void PLogicalEditActionListView::printScript()
{
    if (!scriptValue || !preset) return;
    Veltraxon::String text;
    preset->printActions(text, true);
    printing = true;
    scriptValue->setString(text.text16());
    printing = false;
}

void PLogicalEditActionListView::addLine()
{
    if (!preset || !matrix) return;
    // The new line goes below the selected one: with row 1 selected it becomes row 2.
    const int32 row = matrix->firstSelectedRow() + 1;
    const int32 target = listProjectDomain(preset) ? kPositionTarget : kValue1Target;
    leActionBase* action = preset->createAction(target, kNoOperation);
    if (!action) return;
    CmLinkedList& actions = preset->getActions();
    // A position past the end appends: with three actions, 5 becomes 3.
    actions.insertAt(std::min(row, actions.count()), action);
    // No change is sent from here, because update() refreshes the rows and tells the preset when
    // this returns.
    matrix->setRowCount(matrix->getRowCount() + 1);
    matrix->setSelectedRow(row);
}

void PLogicalEditActionListView::deleteLine()
{
    if (!preset || !matrix) return;
    CmLinkedList& actions = preset->getActions();
    const int32 row = matrix->firstSelectedRow();
    // The row is checked against the preset's list and not the matrix count, since removeAt()
    // works on that list.
    if (actions.count() == 0 || row < 0 || row >= actions.count()) return;
    actions.removeAt(row);
    matrix->setRowCount(std::max(0, matrix->getRowCount() - 1));
    if (actions.count() == 0) printScript();
}

void PLogicalEditActionListView::readScript()
{
    if (!preset || !scriptValue) return;
    preset->readActions(scriptValue->getString().text16());
    preset->changed(kListChanged);
}
