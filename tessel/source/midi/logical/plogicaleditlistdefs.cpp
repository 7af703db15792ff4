/*
 * Draws and edits the conditions and the actions of a logicalPreset as two lists of matrix cells.
 * Painting reads the preset row by row and takes its words from the keyword tables. A click on a
 * selected row opens a popup or an edit control, and a popup choice is written into the preset at
 * once. An edit control reports through its value instead: bindValue gives the value a tag, and
 * update sorts the incoming change by that tag. Values stay retained from bindValue until
 * unbindValue or the destructor, so a control may go before its value does.
 */
#include "midi/logical/plogicaleditlistdefs.h"

#include "base/containers/cmlinkedlist.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/views/uwindow.h"
#include "midi/logical/lemenuselector.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/views/pbarrange.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>

namespace
{

constexpr int32 kListCellInset = 3;
// Message numbers as update receives them: 1 for a changed value, 2 for a sender that is going
// away.
constexpr int32 kListDefChanged = 1;
constexpr int32 kListDefGone = 2;
constexpr int32 kListDefAnd = 103;
constexpr int32 kListDefOr = 104;
constexpr int32 kListDefInsideBars = 206;
constexpr int32 kListDefOutsideBars = 208;

enum class ListDefTable
{
    kComparisons,
    kActions,
    kLogic,
    kTargets,
};

// The display text of a code in one table; null when the table lacks it, so
// that the cell stays empty. The tables are built on first use.
const char16* listDefText(ListDefTable table, int32 code)
{
    LogicalSettings::buildTables();
    const LogicalKeyword* found = nullptr;
    switch (table)
    {
    case ListDefTable::kComparisons:
        found =
            LogicalSettings::find(LogicalSettings::getComparisons(), LogicalSettings::kComparisonCount, code);
        break;
    case ListDefTable::kActions:
        found = LogicalSettings::find(LogicalSettings::getActions(), LogicalSettings::kActionCount, code);
        break;
    case ListDefTable::kLogic:
        found = LogicalSettings::find(LogicalSettings::getLogic(), LogicalSettings::kLogicCount, code);
        break;
    case ListDefTable::kTargets:
        found = LogicalSettings::find(LogicalSettings::getConditionTargets(),
                                      LogicalSettings::kConditionTargetCount, code);
        break;
    }
    return found ? found->text : nullptr;
}

// The first table that knows the code wins, in the order comparisons, actions, logic, targets.
// Popups use this because their code lists do not say which table they come from.
const char16* listDefAnyText(int32 code)
{
    for (ListDefTable table :
         {ListDefTable::kComparisons, ListDefTable::kActions, ListDefTable::kLogic, ListDefTable::kTargets})
        if (const char16* text = listDefText(table, code)) return text;
    return nullptr;
}

// Null and empty texts draw nothing, so a code that its table lacks leaves a blank cell.
void listDefDraw(UDrawPort& port, const URect& cell, const char16* text, bool right)
{
    if (!text || !*text) return;
    port.drawString(text, cell, right ? UDrawDevice::kAlignRight : UDrawDevice::kAlignLeft, kListCellInset);
}

void listDefSignature(int32 ppq, int32& numerator, int32& denominator)
{
    numerator = 4;
    denominator = 4;
    // Without a transport the preset 4/4 stands. A failed query, or a part below 1, also goes back
    // to 4/4, since the call may have written only one of the two numbers.
    if (TGTransport* transport = TGTransport::getGlobal())
        if (!transport->getSignatureAt(ppq, numerator, denominator) || numerator < 1 || denominator < 1)
        {
            numerator = 4;
            denominator = 4;
        }
}

int32 listDefCurrentPpq()
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return 0;
    const double ppq = transport->getPositionPpq();
    // The range is tested before the cast because converting a double outside int32 is undefined.
    // Negative positions, NaN and values too large all give 0.
    return ppq > 0.0 && ppq < 2147483647.0 ? static_cast<int32>(ppq) : 0;
}

UValue* listDefValueOf(CmObject* control)
{
    if (!control || !control->isA("UControl")) return nullptr;
    return static_cast<UControl*>(control)->getValue();
}

} // namespace

// ---------------------------------------------------------------------------
// What both lists share

PLogicalEditListDef::PLogicalEditListDef(const PLogicalEditListDef& other)
    : UMatrixDef(other), preset(other.preset), editRow(other.editRow)
{
}

PLogicalEditListDef::~PLogicalEditListDef()
{
    // unbindValue erases the entry it is given, so the list shrinks with each pass and the loop
    // ends.
    while (!boundValues.empty())
        unbindValue(boundValues.back());
}

void PLogicalEditListDef::bindValue(UValue* value, int32 tag)
{
    if (!value) return;
    // A value is retained once however often it is bound, which matches the single release in
    // unbindValue. Binding it again only renews the formatter and the tag.
    if (std::find(boundValues.begin(), boundValues.end(), value) == boundValues.end())
    {
        value->retain();
        boundValues.push_back(value);
    }
    value->setFormatter(this, tag, false);
}

void PLogicalEditListDef::unbindValue(UValue* value)
{
    auto found = std::find(boundValues.begin(), boundValues.end(), value);
    if (found == boundValues.end()) return;
    boundValues.erase(found);
    // The formatter is taken off only while it is still this definition; another owner that has
    // taken over the value since keeps its own. The release comes last because it may end the
    // value.
    if (value->getOwner() == this) value->setFormatter(nullptr, value->getTag(), false);
    value->releaseRef();
}

// Shows the texts as a menu at the lower left corner of the cell and returns the index of the
// chosen one, or -1 for an empty list or no choice. Each item's tag is its index, so the answer
// can be used on the caller's list directly.
int32 PLogicalEditListDef::popupTexts(const URect& cell, const std::vector<Veltraxon::String>& texts)
{
    UMatrixView* view = getView();
    if (texts.empty()) return -1;
    UMenu menu;
    for (size_t i = 0; i < texts.size(); ++i)
        menu.addCommandItem(texts[i].text16(), static_cast<int32>(i), nullptr);
    Veltraxon::Point corner(cell.left, cell.bottom);
    if (view && view->getMatrixClient()) view->getMatrixClient()->localToGlobal(corner);
    const int32 chosen = menu.popup(UPoint(corner));
    return chosen >= 0 && chosen < static_cast<int32>(texts.size()) ? chosen : -1;
}

int32 PLogicalEditListDef::popupCodes(const URect& cell, const std::vector<int32>& codes, int32 endCode)
{
    std::vector<int32> shown;
    std::vector<Veltraxon::String> texts;
    for (int32 code : codes)
    {
        // The list ends at its end code or at kMaxCodes entries, whichever comes first.
        if (code == endCode || static_cast<int32>(shown.size()) >= kMaxCodes) break;
        const char16* text = listDefAnyText(code);
        shown.push_back(code);
        // A code without a text still gets an empty item; leaving it out would shift the later
        // indices, and shown[chosen] would then name the wrong code.
        texts.emplace_back(text ? text : u"");
    }
    const int32 chosen = popupTexts(cell, texts);
    // 0 means that nothing was chosen, so callers test the result before they write it.
    return chosen < 0 ? 0 : shown[chosen];
}

// Places a parameter control over the cell and binds its value under the tag, so that later
// changes arrive in update. The reference to the control is taken over: it goes to the view, or is
// released here when there is no view or the object is no UView. False means that no editing
// began.
bool PLogicalEditListDef::editParameter(CmObject* control, const URect& cell, int32 row, int32 tag)
{
    UMatrixView* view = getView();
    if (!control || !control->isA("UView") || !view)
    {
        if (control) control->releaseRef();
        return false;
    }
    // Kept for update, which may run long after this call and has no row of its own.
    editRow = row;
    auto* editor = static_cast<UView*>(control);
    // Only a control without a size gets the cell's rectangle; one that brought its own frame
    // keeps it.
    if (editor->getFrameRect().isEmpty()) editor->setFrameRect(cell, false);
    view->setEditControl(editor, true);
    UValue* value = listDefValueOf(editor);
    bindValue(value, tag);
    // A menu selector is finished within this call: the click opens it, the pending change is
    // delivered, and then value and control are let go. Other controls stay in place as the view's
    // edit control with their value bound. The comparison makes sure that the view really took
    // this control.
    if (editor->isA("LeMenuSelector") && view->getEditControl() == editor)
    {
        editor->onMouseDown(Veltraxon::Point(0, 0));
        // The choice reaches this definition before the value lets go of it.
        if (value)
            if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(value);
        redrawRow(row);
        // The reference held by the binding has kept the value alive until here; it must not be
        // touched afterwards. A null value is simply not found.
        unbindValue(value);
        view->setEditControl(nullptr, false);
    }
    return true;
}

void PLogicalEditListDef::redrawRow(int32 row)
{
    if (UMatrixView* view = getView()) view->redrawRow(row);
}

void PLogicalEditListDef::tellParent()
{
    if (UMatrixView* view = getView())
        if (UView* parent = view->getParent()) parent->changed(kListDefChanged);
}

// The tag of a changed value, or 0 for another message or a sender that is no UValue. The update
// methods act on listed tags only, so 0 falls through.
int32 PLogicalEditListDef::editedTag(CmObject* sender, int32 message)
{
    if (message != kListDefChanged || !sender || !sender->isA("UValue")) return 0;
    return static_cast<UValue*>(sender)->getTag();
}

// ---------------------------------------------------------------------------
// The condition list

PLogicalEditFilterListDef::PLogicalEditFilterListDef(const PLogicalEditFilterListDef& other)
    : PLogicalEditListDef(other)
{
}

PLogicalEditFilterListDef::~PLogicalEditFilterListDef()
{
    dropDependencies();
}

// Registers once per value and takes no reference. The list is what dropDependencies signs off
// from, so each entry has to be a value that still exists; update removes those that announce
// their end.
void PLogicalEditFilterListDef::dependOn(UValue* value)
{
    if (!value || std::find(dependencies.begin(), dependencies.end(), value) != dependencies.end()) return;
    value->addDependent(this);
    dependencies.push_back(value);
}

void PLogicalEditFilterListDef::dropDependencies()
{
    for (UValue* value : dependencies)
        value->removeDependent(this);
    dependencies.clear();
}

// How many parameter cells a condition uses: none, one or two by its operator, plus one each for a
// history or variable type target. Operator 214 gives 0, or 1 on a leHistoryTarget; operator 206
// gives 2. A row without a condition gives 0, which keeps both parameter columns blank and closed
// to clicks.
int32 PLogicalEditFilterListDef::parameterCount(int32 row) const
{
    const logicalPreset::ConditionRow line =
        preset ? preset->getConditionRow(row) : logicalPreset::ConditionRow{};
    if (!line.line) return 0;
    const int32 op = line.line->getOperator();
    int32 count = 1;
    if (op == 214 || (op >= 216 && op <= 220))
        count = 0;
    else if ((op >= 206 && op <= 209) || op == 4015)
        count = 2;
    if (line.line->isA("leHistoryTarget")) ++count;
    if (line.line->isA("leVariableTypeTarget")) ++count;
    return count;
}

bool PLogicalEditFilterListDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    const logicalPreset::ConditionRow line =
        preset ? preset->getConditionRow(row) : logicalPreset::ConditionRow{};
    if (!line.line) return false;
    Veltraxon::String text;
    switch (column)
    {
    case kOpenColumn:
    case kCloseColumn:
    {
        const int32 brackets = column == kOpenColumn ? line.opening : line.closing;
        for (int32 i = 0; i < brackets; ++i)
            text.append(column == kOpenColumn ? u"(" : u")");
        listDefDraw(port, cell, text.text16(), false);
        break;
    }
    case kTargetColumn:
        line.line->title(text);
        listDefDraw(port, cell, text.text16(), false);
        break;
    case kOperatorColumn:
        listDefDraw(port, cell, listDefText(ListDefTable::kComparisons, line.line->getOperator()), false);
        break;
    case kParameter1Column:
    case kParameter2Column:
    {
        const int32 index = column - kParameter1Column;
        // The column index starts at 0, so a count of 1 fills the first parameter column and
        // leaves the second blank.
        if (parameterCount(row) <= index) break;
        line.line->parameterText(index, text);
        listDefDraw(port, cell, text.text16(), true);
        break;
    }
    case kBarRangeColumn:
    {
        const int32 op = line.line->getOperator();
        // The bar range is drawn for operators 206 and 208 only, and only when both parameters
        // have a value object.
        if (op != kListDefInsideBars && op != kListDefOutsideBars) break;
        if (!line.line->getParameter1() || !line.line->getParameter2()) break;
        int32 numerator = 4;
        int32 denominator = 4;
        listDefSignature(listDefCurrentPpq(), numerator, denominator);
        PBarRange::drawRange(cell, port, line.line->getParameter2(), line.line->getParameter1(), numerator,
                             denominator);
        break;
    }
    case kLogicColumn:
        // The logic word joins a row to the next one, so the last row shows none. The preset is
        // not null here, since a line was found in it.
        if (row < preset->countConditionRows() - 1)
            listDefDraw(port, cell, listDefText(ListDefTable::kLogic, line.logic), false);
        break;
    default:
        break;
    }
    return true;
}

bool PLogicalEditFilterListDef::cellClicked(const URect& cell, int32 column, int32 row, bool /*byKeyboard*/)
{
    const logicalPreset::ConditionRow line =
        preset ? preset->getConditionRow(row) : logicalPreset::ConditionRow{};
    if (!line.line) return false;
    UMatrixView* view = getView();
    // The first click on an unselected row only selects it; editing takes another click. This path
    // returns before the parent is told, as nothing in the preset has changed.
    if (view && !view->isRowSelected(row))
    {
        view->setSelectedRow(row);
        return true;
    }
    switch (column)
    {
    case kTargetColumn:
    {
        std::vector<int32> codes;
        preset->getConditionTargetCodes(codes);
        const int32 target = popupCodes(cell, codes, logicalPreset::kEndOfTargets);
        // A cancelled popup gives 0 and leaves the preset alone. After a replacement, line still
        // describes the condition fetched before it, so the row is redrawn from the preset and not
        // from line.
        if (target && preset->replaceConditionLine(row, target))
        {
            preset->changed(kListDefChanged);
            preset->refresh();
            redrawRow(row);
            changed(kListDefChanged);
        }
        break;
    }
    case kOperatorColumn:
    {
        std::vector<int32> codes;
        line.line->operators(codes);
        const int32 op = popupCodes(cell, codes, leConditionTarget::kEndOfCodes);
        if (op)
        {
            // The event kinds the preset currently covers are passed along with the new operator.
            line.line->setOperator(preset->getEventKindMask(), op);
            preset->changed(kListDefChanged);
            redrawRow(row);
            changed(kListDefChanged);
        }
        break;
    }
    case kParameter1Column:
    case kParameter2Column:
    {
        const int32 index = column - kParameter1Column;
        // Clicks follow the same count as drawing, so a blank parameter cell opens no control.
        if (parameterCount(row) <= index) break;
        editParameter(line.line->createParameterControl(column), cell, row,
                      index == 0 ? kParameter1Tag : kParameter2Tag);
        break;
    }
    case kBarRangeColumn:
    {
        const int32 op = line.line->getOperator();
        if (op == kListDefInsideBars || op == kListDefOutsideBars) editBarRange(cell, row);
        break;
    }
    case kLogicColumn:
    {
        if (row >= preset->countConditionRows() - 1 || !line.logic) break;
        // The search starts behind the row's closing brackets: with the first at position 5 and
        // two of them, it begins at 7.
        const int32 at = preset->getTokenPosition(row, logicalPreset::kCloseBracket) + line.closing;
        // The logic token may stand after a NOT or the like: the first logic
        // token after the row's brackets.
        for (int32 i = at; i < preset->getConditions().count(); ++i)
        {
            CmObject* token = preset->getConditions().at(i);
            // The next condition, or anything that is no token, ends the search, so the logic of a
            // later row is never switched by a click on this one.
            if (!token->isA("leToken") || token->isA("leConditionTarget")) break;
            auto* logic = static_cast<leToken*>(token);
            if (logic->getCode() != kListDefAnd && logic->getCode() != kListDefOr) continue;
            // One click swaps the two codes, 103 to 104 or back, without a menu.
            logic->setCode(logic->getCode() == kListDefAnd ? kListDefOr : kListDefAnd);
            preset->changed(kListDefChanged);
            changed(kListDefChanged);
            redrawRow(row);
            break;
        }
        break;
    }
    case kOpenColumn:
    case kCloseColumn:
        editBrackets(cell, column, row);
        break;
    default:
        break;
    }
    // Reached by every click on a selected row, also when a popup was cancelled or the cell had
    // nothing to edit.
    tellParent();
    return true;
}

// Replaces the whole run of opening or closing brackets of a row by the number chosen in a popup.
// It does nothing while the preset's expert value is missing or 0. The caller must have found a
// condition in the row, because the preset is used without a test.
void PLogicalEditFilterListDef::editBrackets(const URect& cell, int32 column, int32 row)
{
    UValue* bracketSwitch = preset->getExpertValue();
    if (!bracketSwitch || bracketSwitch->getValue() == 0) return;
    const bool opening = column == kOpenColumn;
    const int32 code = opening ? logicalPreset::kOpenBracket : logicalPreset::kCloseBracket;
    const int32 lineAt = preset->getTokenPosition(row, -1);
    int32 at = preset->getTokenPosition(row, code);
    // Limits the position to the proper side of the condition. With the condition at 4, opening
    // brackets go in at 4 at the latest, which pushes it back, and closing ones at 5 at the
    // latest.
    at = opening ? std::min(at, lineAt) : std::min(at, lineAt + 1);
    static const char16* const kOpenTexts[] = {u"All Off", u"(", u"((", u"((("};
    static const char16* const kCloseTexts[] = {u"All Off", u")", u"))", u")))"};
    std::vector<Veltraxon::String> texts;
    for (const char16* text : opening ? kOpenTexts : kCloseTexts)
        texts.emplace_back(text);
    // The preset stays marked busy while the menu is open and the tokens are rebuilt. Both
    // outcomes of the popup reach the call that clears the mark, so an early return must not be
    // added between them.
    preset->setBusy(true);
    const int32 chosen = popupTexts(cell, texts);
    // The menu index is also the number of brackets: 0 is "All Off", 3 is "(((". A cancelled menu
    // gives -1 and keeps the brackets as they are.
    if (chosen >= 0)
    {
        CmLinkedList& tokens = preset->getConditions();
        auto codeAt = [&tokens](int32 index)
        {
            // Past the end of the list, and for a condition, the answer is 0, which stops the
            // removal below.
            CmObject* token = index < tokens.count() ? tokens.at(index) : nullptr;
            return token && token->isA("leToken") && !token->isA("leConditionTarget")
                       ? static_cast<leToken*>(token)->getCode()
                       : 0;
        };
        // Each removal moves the next token to the same position, so the index stays put. Going
        // from "((" to "(" removes two tokens and inserts one.
        while (codeAt(at) == code)
            tokens.removeAt(at);
        for (int32 i = 0; i < chosen; ++i)
            tokens.insertAt(at, new leToken(code));
        redrawRow(row);
        preset->refresh();
        changed(kListDefChanged);
    }
    preset->setBusy(false);
}

// Opens a bar range control on the two parameters of a condition; parameter 2 is handed over as
// the end and parameter 1 as the start. If either is missing, no control is made.
void PLogicalEditFilterListDef::editBarRange(const URect& cell, int32 row)
{
    const logicalPreset::ConditionRow line = preset->getConditionRow(row);
    UMatrixView* view = getView();
    UValue* end = line.line->getParameter2();
    UValue* start = line.line->getParameter1();
    if (!view || !end || !start) return;
    editRow = row;
    auto* editor = new PBarRange(cell, PBarRange::kFramed, end, PBarRange::kSignatureBar, start);
    int32 numerator = 4;
    int32 denominator = 4;
    listDefSignature(0, numerator, denominator);
    editor->setRange(PBarRange::kSignatureBar, numerator, denominator);
    view->setEditControl(editor, true);
    bindValue(editor->getValue(), kParameter1Tag);
    // The control's own value reports through its binding. The end value is watched separately, as
    // a dependency of this definition.
    dependOn(end);
}

void PLogicalEditFilterListDef::update(CmObject* sender, int32 message)
{
    // A value that is going away is only struck from the list. If its pointer stayed,
    // dropDependencies would later call into a dead object.
    if (message == kListDefGone)
    {
        auto gone = std::find(dependencies.begin(), dependencies.end(), sender);
        if (gone != dependencies.end()) dependencies.erase(gone);
        return;
    }
    const int32 tag = editedTag(sender, message);
    if (tag != 1002 && tag != kParameter1Tag && tag != kParameter2Tag) return;
    changed(kListDefChanged);
    if (preset) preset->refresh();
    UMatrixView* view = getView();
    if (!view) return;
    UWindow* window = view->isAttached() ? view->getWindow() : nullptr;
    // An existing lock belongs to someone further out and is left in place. Only a lock set here
    // is lifted again, followed by an immediate update of the window, so that the redraw appears
    // in one go.
    const bool wasLocked = window && window->isUpdateLocked();
    if (window) window->setUpdateLocked(true);
    view->redrawRow(view->getFocusRow());
    if (window && !wasLocked)
    {
        window->setUpdateLocked(false);
        window->updateNow(false);
    }
}

// ---------------------------------------------------------------------------
// The action list

int32 PLogicalEditActionListDef::parameterCount(int32 row) const
{
    if (!preset || row < 0 || row >= preset->getActions().count()) return 0;
    CmObject* line = preset->getActions().at(row);
    if (!line || !line->isA("leActionBase")) return 0;
    auto* action = static_cast<leActionBase*>(line);
    // The count depends on the operation currently set, so choosing another operation can open or
    // close parameter cells.
    return action->parameterCount(action->getOperation());
}

namespace
{

// Null for a missing preset, a row outside the list or an entry that is no leActionBase, so
// callers need just one test before they use the line.
leActionBase* listDefAction(logicalPreset* preset, int32 row)
{
    if (!preset || row < 0 || row >= preset->getActions().count()) return nullptr;
    CmObject* line = preset->getActions().at(row);
    return line && line->isA("leActionBase") ? static_cast<leActionBase*>(line) : nullptr;
}

} // namespace

bool PLogicalEditActionListDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    leActionBase* line = listDefAction(preset, row);
    if (!line) return false;
    Veltraxon::String text;
    switch (column)
    {
    case kTargetColumn:
        listDefDraw(port, cell, listDefText(ListDefTable::kTargets, line->getTarget()), false);
        break;
    case kOperationColumn:
        listDefDraw(port, cell, listDefText(ListDefTable::kActions, line->getOperation()), false);
        break;
    case kParameter1Column:
    case kParameter2Column:
    {
        const int32 index = column - kParameter1Column;
        if (parameterCount(row) <= index) break;
        line->parameterText(index, text);
        listDefDraw(port, cell, text.text16(), true);
        break;
    }
    default:
        break;
    }
    return true;
}

bool PLogicalEditActionListDef::cellClicked(const URect& cell, int32 column, int32 row, bool /*byKeyboard*/)
{
    leActionBase* line = listDefAction(preset, row);
    if (!line) return false;
    UMatrixView* view = getView();
    // As in the condition list, the first click selects and a later one edits.
    if (view && !view->isRowSelected(row))
    {
        view->setSelectedRow(row);
        return true;
    }
    switch (column)
    {
    case kTargetColumn:
    {
        std::vector<int32> codes;
        preset->getActionTargetCodes(codes);
        const int32 target = popupCodes(cell, codes, logicalPreset::kEndOfTargets);
        if (target && preset->replaceActionLine(row, target))
        {
            preset->changed(kListDefChanged);
            redrawRow(row);
            changed(kListDefChanged);
        }
        break;
    }
    case kOperationColumn:
    {
        std::vector<int32> codes;
        line->operations(codes);
        const int32 operation = popupCodes(cell, codes, leActionBase::kEndOfCodes);
        if (operation)
        {
            // Reached only with a real choice, because popupCodes answers 0 for a cancelled menu.
            line->setOperation(preset->getEventKindMask(), operation);
            preset->changed(kListDefChanged);
            redrawRow(row);
            changed(kListDefChanged);
        }
        break;
    }
    case kParameter1Column:
    case kParameter2Column:
    {
        const int32 index = column - kParameter1Column;
        if (parameterCount(row) <= index) break;
        const bool made = editParameter(line->createParameterControl(column), cell, row,
                                        index == 0 ? kParameter1Tag : kParameter2Tag);
        // The action is told of its second value directly, and the row is then redrawn with the
        // result. This is left out when no control could be opened.
        if (made && index == 1)
        {
            if (UValue* second = line->getParameter2()) line->update(second, kListDefChanged);
            redrawRow(row);
        }
        break;
    }
    default:
        break;
    }
    tellParent();
    return true;
}

// Parameter changes, and tag 1002, are passed on to the dependents and refresh the preset. Tags
// 1000 and 1001 only redraw the row whose parameter was last opened for editing, and other
// messages are ignored.
void PLogicalEditActionListDef::update(CmObject* sender, int32 message)
{
    const int32 tag = editedTag(sender, message);
    if (tag == 1002 || tag == kParameter1Tag || tag == kParameter2Tag)
    {
        changed(kListDefChanged);
        if (preset) preset->refresh();
    }
    else if (tag == 1000 || tag == 1001)
        redrawRow(editRow);
}
