// The cell editors of the logical editor's lists: each line gives a control
// over its own parameter value for the parameter columns it edits in place.
// The list definition sizes a control made without a frame to the cell.

#include "base/values/uvalue.h"
#include "gui/controls/uvaluebox.h"
#include "gui/text/utextedit.h"
#include "midi/logical/lemenuselector.h"
#include "midi/logical/letokens.h"
#include "midi/trackservices/pmidiinputvaluebox.h"

namespace
{

// The display style byte the cells use, and the value boxes' style flags.
constexpr int32 kCellDisplayStyle = 2;
constexpr int32 kCellValueBoxStyle = 0x8002;

// The kind of control a cell gets, kNone leaving it without one. The two choosers below answer it
// from the line's class, and makeCellEditor turns the answer into a control.
enum class CellEditor
{
    kNone,
    kMenu,
    kValueBox,
    kNoteBox,
    kText,
};

CmObject* makeCellEditor(CellEditor kind, UValue* value)
{
    // A line may have no value for the parameter; it then gets no control, whatever kind was
    // chosen.
    if (!value) return nullptr;
    const URect none;
    switch (kind)
    {
    case CellEditor::kMenu: return new LeMenuSelector(none, value);
    case CellEditor::kValueBox: return new UValueBox(none, value, kCellValueBoxStyle);
    case CellEditor::kNoteBox:
        return new PMidiInputValueBox(none, kCellValueBoxStyle, value, nullptr,
                                      PMidiInputValueBox::kPitchInput);
    case CellEditor::kText: return new UTextEdit(Veltraxon::Rect(), kCellDisplayStyle, value, nullptr, 0);
    case CellEditor::kNone: break;
    }
    return nullptr;
}

// The class tests run from the top and the last return is the default, so a class not named here,
// such as lePositionTarget or leChannelTarget, gets a text field for both parameters.
CellEditor conditionEditor(const leConditionTarget& line, bool first)
{
    if (line.isA("leTypesTarget") || line.isA("leFlagsTarget"))
        // The second parameter is never read and spans the integer range.
        return first ? CellEditor::kMenu : CellEditor::kNone;
    if (line.isA("leHistoryTarget")) return first ? CellEditor::kMenu : CellEditor::kText;
    if (line.isA("leMediaTypeTarget") || line.isA("leContainerTypeTarget"))
        return first ? CellEditor::kMenu : CellEditor::kNone;
    if (line.isA("leNameTypeTarget")) return first ? CellEditor::kText : CellEditor::kNone;
    if (line.isA("leVariableTypeTarget")) return first ? CellEditor::kText : CellEditor::kValueBox;
    if (line.isA("leValue1Target")) return CellEditor::kNoteBox;
    if (line.isA("leValue2Target") || line.isA("leValue3Target")) return CellEditor::kValueBox;
    return CellEditor::kText;
}

CellEditor actionEditor(const leActionBase& line, bool first)
{
    if (line.isA("leActionTargetTypes") || line.isA("leActionTargetTrackOp"))
        return first ? CellEditor::kMenu : CellEditor::kNone;
    if (line.isA("leActionTargetName")) return first ? CellEditor::kText : CellEditor::kValueBox;
    if (line.isA("leActionTargetTrim") || line.isA("leActionTargetColor"))
        return first ? CellEditor::kText : CellEditor::kNone;
    if (line.isA("leActionTargetFlags")) return CellEditor::kNone;
    // The operation counts here as well as the class: 314 gives a menu in both columns, another
    // operation a note box in both. It is read when the control is made, so a later change of
    // operation needs a new control.
    if (line.isA("leActionTargetValue1")) return line.getOperation() == 314 ? CellEditor::kMenu : CellEditor::kNoteBox;
    if (line.isA("leActionTargetStart") && !first)
    {
        const int32 operation = line.getOperation();
        // For these four operations the second parameter is picked from a menu. LeMenuSelector
        // refuses a maximum of 128 or more, so the menu opens only on a value with a small range.
        const bool unit = operation == 303 || operation == 304 || operation == 306 || operation == 312;
        return unit ? CellEditor::kMenu : CellEditor::kNone;
    }
    return CellEditor::kText;
}

} // namespace

CmObject* leConditionTarget::createParameterControl(int32 column)
{
    // A condition's parameters sit in columns 3 and 4, one further right than an action's; another
    // column answers null.
    if (column != 3 && column != 4) return nullptr;
    const bool first = column == 3;
    return makeCellEditor(conditionEditor(*this, first), first ? getParameter1() : getParameter2());
}

CmObject* leActionBase::createParameterControl(int32 column)
{
    if (column != 2 && column != 3) return nullptr;
    const bool first = column == 2;
    return makeCellEditor(actionEditor(*this, first), first ? getParameter1() : getParameter2());
}
