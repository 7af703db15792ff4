/*
 * Turns mouse input in a view into changes of its range selection. Hovering leaves bits in
 * toolState that say what lies under the pointer, and createManipulator combines them with the
 * held keys to select an object's span, drag the contents or start a manipulator with mode bits.
 * The manipulator keeps one end and one row fixed as the anchor while the pointer moves the other,
 * and finishDrag writes the result. Notification is turned off before the manipulator is made and
 * on again in finishDrag. The tool also holds a second selection, B, which trades places with the
 * shown one and is stored with a view when the tool leaves it.
 */
#include "editors/range/prangeselecttool.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/timeview/ptimeview.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/urect.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscale.h"
#include "gui/views/uwindow.h"

#include <cstdlib>
#include <cstring>
#include <memory>

CM_IMPLEMENT_CLASS(UInverseIntValue, UIntValue, 1);

namespace
{

// Covers a null viewer, a viewer without a selection and a selection of another class alike, so
// callers need only one null check.
PRangeSelection* rangeToolSelectionOf(GViewer* viewer)
{
    GSelection* selection = viewer ? viewer->getSelection() : nullptr;
    return selection && selection->isA("PRangeSelection") ? static_cast<PRangeSelection*>(selection)
                                                          : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Tool

PRangeSelectTool::PRangeSelectTool(const PRangeSelectTool& other)
    : GTool(other), toolState(other.toolState), selectionB(other.selectionB)
{
    // Both tools point to the same B object, and each destructor releases it once.
    if (selectionB) selectionB->retain();
}

PRangeSelectTool::~PRangeSelectTool()
{
    if (selectionB) selectionB->releaseRef();
}

void PRangeSelectTool::setViewer(GViewer* newViewer)
{
    GViewer* old = getViewer();
    // Done before the base class takes the new viewer, while getViewer still gives the old one. A
    // tool that never made a B stores nothing.
    if (old && old != newViewer && old->isA("PTimeView") && selectionB)
        static_cast<PTimeView*>(old)->getAttributes().setObject("StoredSelection B",
                                                                new PStoredRangeSelection(*selectionB), 1);
    bool firstOption = false;
    if (newViewer && newViewer->isA("PTimeView") && getOptionTag() != 0)
    {
        auto* view = static_cast<PTimeView*>(newViewer);
        // A stored B lets the tool stay on its option, so the state bit is set to match; without
        // one it has to go back to option 0.
        if (view->getAttributes().getObject("StoredSelection B", "PStoredRangeSelection"))
            toolState |= kShowsB;
        else
            firstOption = true;
    }
    // The option is changed only after this call, so that code which asks for the viewer already
    // finds the new one. firstOption is set only for a PTimeView, which the cast further down
    // relies on.
    GTool::setViewer(newViewer);
    if (!firstOption) return;
    // A view that keeps no B starts on selection A, and so does the tool of
    // this class the editor lists (its tool bar shows that one's option).
    setOption(0);
    PTimeEditController* controller = static_cast<PTimeView*>(newViewer)->getTimeEditController();
    if (!controller) return;
    CmLinkedList tools;
    tools.ownership = 0;
    controller->collectTools(tools, true);
    for (int32 i = 0; i < tools.count(); ++i)
    {
        CmObject* listed = tools.at(i);
        // The class names must be equal, so a derived tool does not match. This tool is skipped
        // and the search ends at the first match.
        if (listed && listed != this && std::strcmp(listed->className(), className()) == 0)
        {
            auto* same = static_cast<GTool*>(listed);
            if (same->getOptionTag() != 0) same->setOption(0);
            break;
        }
    }
}

// Exchanges the contents of the two selections and keeps the objects, so pointers and listeners to
// the shown selection stay valid.
void PRangeSelectTool::swapSelections()
{
    PRangeSelection* shown = rangeToolSelectionOf(getViewer());
    if (!shown) return;
    PTimeView* view = shown->getOwnerView();
    if (!selectionB)
    {
        // The first swap starts B as a copy of the shown selection. If the view has no stored B,
        // both are equal, so flipping the state bit is all there is to do; otherwise the stored
        // state is loaded into the copy and the swap goes on.
        selectionB = new PRangeSelection(*shown);
        CmObject* stored =
            view ? view->getAttributes().getObject("StoredSelection B", "PStoredRangeSelection") : nullptr;
        if (!stored)
        {
            toolState ^= kShowsB;
            return;
        }
        selectionB->restore(*static_cast<PStoredRangeSelection*>(stored));
    }
    // Hidden while it still has its old content, which is what is on the screen.
    if (view) view->hideSelection(shown);
    PRangeSelection copy(*shown);
    // Whether the shown object notifies is not part of the state being exchanged, so it is read
    // before the assignment and put back after it.
    const uint32 notifying = shown->isNotifying() ? GSelection::kNotify : 0;
    shown->assign(*selectionB);
    shown->setFlag(GSelection::kNotify, notifying != 0);
    selectionB->assign(copy);
    if (view)
    {
        URect rect;
        if (shown->getRect(rect))
        {
            // A negative inset widens the rectangle: 100 to 200 becomes 70 to 230, so the
            // selection is scrolled into view with a margin around it.
            rect.inset(-30);
            view->scrollRectIntoView(rect, false);
        }
        view->showSelection(shown);
    }
    // Sent when both selections have their new content. kShowsB flips only after this, so a
    // listener called from here still reads the old bit.
    shown->changed(1);
    toolState ^= kShowsB;
}

const char16* PRangeSelectTool::getTitle()
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(u"Range Selection") : u"Range Selection";
}

UBitmap* PRangeSelectTool::getIcon()
{
    // Each step may give null, and a missing wizard or description means no icon.
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    return description ? description->getBitmap("bmRangeTool", true) : nullptr;
}

bool PRangeSelectTool::isModifierOptionPressed(const char8* option)
{
    return GEditModifierPool::isHeld("Range Tool", option);
}

void PRangeSelectTool::registerModifiers(uint32 excludeRowKeys, uint32 fullVerticalKeys)
{
    setModifierOption("Exclude Row", excludeRowKeys);
    setModifierOption("Select Full Vertical", fullVerticalKeys);
}

void PRangeSelectTool::setModifierOption(const char8* option, uint32 keys)
{
    if (!option) return;
    GEditModifiers* group = GEditModifierPool::find("Range Tool");
    // The group is made by the first option registered and shared by later ones. Its name has to
    // match the one isModifierOptionPressed asks for.
    if (!group)
    {
        group = new GEditModifiers("Range Tool");
        GEditModifierPool::add(group);
    }
    group->addAction(option, keys);
}

// Sets at most one of the three bits, testing time edges first, then row edges, then the inside; a
// corner therefore counts as a time edge. createManipulator and getCursorId depend on the result.
void PRangeSelectTool::updateHover(const Veltraxon::Point& where)
{
    PRangeSelection* selection = rangeToolSelectionOf(getViewer());
    if (!selection) return;
    const int32 modifiers = UController::instance().getModifiers();
    const bool shiftOnly = modifiers == 1;
    // With shift alone no edge or inside is reported, so a press goes on to extend the selection
    // instead of grabbing a part of it.
    if ((toolState & kDragsContents) && shiftOnly)
    {
        toolState &= ~(kInside | kOnTimeEdge | kOnRowEdge);
        return;
    }
    toolState &= ~(kInside | kOnTimeEdge | kOnRowEdge);
    URect r;
    // The bits are already cleared here, so a selection without a rectangle leaves no stale hover
    // state.
    if (!selection->getRect(r)) return;
    // Within 2 pixels of the rectangle, its edges included.
    if (where.x < r.left - 2 || where.x > r.right + 2 || where.y < r.top - 2 || where.y > r.bottom + 2)
        return;
    // With edges at 100 and 200, x from 98 to 102 and from 198 to 202 counts as an edge.
    if (std::abs(where.x - r.left) <= 2 || std::abs(where.x - r.right) <= 2)
    {
        toolState |= kOnTimeEdge;
        // track reads this flag to show the snap offset of the edge being moved. If a narrow span
        // has both edges within reach, the end wins.
        selection->setFlag(PRangeSelection::kEndIsActive, std::abs(where.x - r.right) <= 2);
        return;
    }
    if (selection->getRowScale() && (std::abs(where.y - r.top) <= 2 || std::abs(where.y - r.bottom) <= 2))
    {
        toolState |= kOnRowEdge;
        return;
    }
    // The rectangle can enclose rows that were taken out of the selection; a point over such a row
    // is not inside.
    if (!shiftOnly && r.pointInside(where) && selection->isRowSelectedAt(where.y)) toolState |= kInside;
}

void PRangeSelectTool::mouseMoved(const Veltraxon::Point& where, bool)
{
    const uint32 before = toolState;
    updateHover(where);
    // The cursor is set only when the hover bits change, not at every mouse move.
    if (toolState != before)
    {
        UCursor* cursor = getCursor(where);
        UController::instance().setCursor(cursor, getViewer());
        // Gives back the reference that getCursor returned.
        if (cursor) cursor->releaseRef();
    }
}

int32 PRangeSelectTool::getCursorId() const
{
    if ((toolState & kDragsContents) && (toolState & kInside))
        return isModifierOptionPressed("Exclude Row") || isModifierOptionPressed("Select Full Vertical") ? 2
                                                                                                         : 5;
    if (toolState & kOnTimeEdge) return 6;
    if (toolState & kOnRowEdge) return 7;
    return 2;
}

UCursor* PRangeSelectTool::getCursor(const Veltraxon::Point&)
{
    return UCursor::getCursor(getCursorId());
}

// Tries the most specific action first. Null means the press was dealt with here or there is no
// range selection; otherwise the caller gets a manipulator whose mode says which parts may change.
GManipulator* PRangeSelectTool::createManipulator(GViewer* viewer, const Veltraxon::Point& where)
{
    PRangeSelection* selection = rangeToolSelectionOf(viewer);
    if (!selection) return nullptr;
    const int32 modifiers = UController::instance().getModifiers();
    // Edges are left out so that a double click on one still edits it. Without an object under the
    // pointer the press carries on as an ordinary one.
    if (!(toolState & (kOnTimeEdge | kOnRowEdge)) && (modifiers == 0 || modifiers == 1) &&
        UController::instance().getDoubleClickState() == 2)
        if (CmObject* object = viewer->findObjectAt(where))
        {
            selectObjectSpan(viewer, *selection, object, modifiers == 1);
            return nullptr;
        }
    // waitForDrag comes last so that it is asked only for a press on draggable contents. If it
    // answers false, the press goes on to a manipulator.
    if ((toolState & kDragsContents) && (toolState & kInside) && UCarbonEventHandler::waitForDrag())
    {
        dragContents(viewer, *selection, modifiers);
        return nullptr;
    }
    // Stays off through the whole drag, during which the range is rewritten many times; finishDrag
    // turns it on again.
    selection->setNotify(false);
    int32 mode = 0;
    if (toolState & kOnTimeEdge)
        mode = PRangeSelectManipulator::kEdit | PRangeSelectManipulator::kTimesOnly;
    else if (toolState & kOnRowEdge)
        mode = PRangeSelectManipulator::kEdit | PRangeSelectManipulator::kRowsOnly;
    else if (!isModifierOptionPressed("Exclude Row"))
        mode = modifiers == 1 ? PRangeSelectManipulator::kEdit : 0;
    else
    {
        // With Exclude Row held, the column decides. For a span from 100 to 300, a press at 200
        // toggles the row there and a press at 400 moves the nearer time. A single position
        // toggles the row at any column, and an empty selection only gets times.
        const int32 x1 = selection->getStartPixel();
        const int32 x2 = selection->getEndPixel();
        const bool span = selection->size() != PRangeSelection::kEmpty;
        const int32 toggle = PRangeSelectManipulator::kEdit | PRangeSelectManipulator::kToggleRow;
        if (!span)
            mode = PRangeSelectManipulator::kEdit | PRangeSelectManipulator::kTimesOnly;
        else if (x1 == x2)
            mode = toggle | PRangeSelectManipulator::kRowsOnly;
        else if (where.x >= x1 && where.x <= x2)
            mode = toggle;
        else
            mode = PRangeSelectManipulator::kEdit | PRangeSelectManipulator::kTimesOnly;
    }
    return new PRangeSelectManipulator(viewer, where, selection->getRowScale(), mode);
}

// Selects the time span and rows of an object, or with shift grows the selection to include them.
// A plain double click on an object whose span is already selected opens it instead.
void PRangeSelectTool::selectObjectSpan(GViewer* viewer, PRangeSelection& selection, CmObject* object,
                                        bool shift)
{
    URect rect;
    if (!viewer->getObjectRect(object, rect)) return;
    bool open = false;
    {
        // The enclosing block ends the lock before the Open action is sent, so the action does not
        // run under it.
        UWindowUpdateLock lock(viewer);
        PTimeView* view = selection.getOwnerView();
        if (view) view->hideSelection(&selection);
        selection.setFlag(PRangeSelection::kFullVertical, false);
        TTime left(selection.getDomain(), 0.0);
        TTime right(selection.getDomain(), 0.0);
        FMessage message("Get Object Times");
        // The message carries pointers to these locals, and a receiver that answers fills them in
        // place.
        message.setObject("Left", &left, 0);
        message.setObject("Right", &right, 0);
        message.setObject("Object", object, 0);
        const bool answered = viewer->notify(message);
        // Taken one pixel inside the object so that a neighbour is not hit: with rows 20 pixels
        // high, an object from 20 to 40 is tested at 21 and 39, both in row 1, while 40 would
        // already be row 2.
        const int32 top = selection.rowAt(rect.top + 1);
        const int32 bottom = selection.rowAt(rect.bottom - 1);
        if (shift)
        {
            selection.addRow(top);
            selection.addRow(bottom);
        }
        else
        {
            selection.selectRowsAndNotify(top, bottom);
        }
        // When nobody answers, the times come from the object's edges on the screen and are only
        // as exact as a pixel.
        if (!answered && view)
        {
            view->pixelToTime(rect.left, left);
            view->pixelToTime(rect.right, right);
        }
        // Both times have to match exactly, so the first double click selects the span and the
        // next one opens the object.
        if (shift)
            selection.extendTo(left, right);
        else if (selection.size() != PRangeSelection::kEmpty && selection.getStart() == left &&
                 selection.getEnd() == right)
            open = true;
        else
            selection.setRange(left, right);
        if (view) view->showSelection(&selection);
    }
    if (!open) return;
    auto* action = new GAction("Edit", "Open");
    action->setObject("Object", object, false);
    FMessage interpret("Interpret");
    interpret.setObject("Action", action, 0);
    viewer->notify(interpret);
    // The action is needed only while notify runs; this drops the reference from its creation.
    action->releaseRef();
}

void PRangeSelectTool::dragContents(GViewer* viewer, PRangeSelection& selection, int32 modifiers)
{
    GEditModifiers* dragKeys = GEditModifierPool::find("Drag & Drop");
    // Without a key group the mask is 0, so the test below never sees a constraint.
    const int32 constrain = dragKeys ? dragKeys->getModifiers("Constraint Direction") : 0;
    auto* pack = new UDragPack(&selection, viewer, (modifiers & constrain) != 0 ? 15 : 11);
    if (dragKeys)
    {
        // Both interpreters capture the shared pointer, so the key settings live as long as the
        // pack keeps either of them.
        auto keys = std::make_shared<PTimeRangeDragModifierCallback>(
            static_cast<uint32>(dragKeys->getModifiers("Copy")), static_cast<uint32>(constrain));
        pack->setModifierInterpreter([keys](int32 held) { return keys->isCopy(static_cast<uint32>(held)); },
                                     [keys](int32 held)
                                     { return keys->isConstrained(static_cast<uint32>(held)); });
    }
    URect image;
    if (auto* view = viewer->isA("PTimeView") ? static_cast<PTimeView*>(viewer) : nullptr)
        if (view->getSelectionRect(&selection, image)) pack->setDragRect(image);
    pack->doDrag();
    pack->release();
}

bool PRangeSelectTool::finishManipulation(GManipulator* manipulator)
{
    // Anything but a range manipulator on a range selection is left to the base class, which also
    // makes the cast below valid.
    if (!manipulator || !manipulator->isA("PRangeSelectManipulator") || !rangeToolSelectionOf(getViewer()))
        return GTool::finishManipulation(manipulator);
    return static_cast<PRangeSelectManipulator*>(manipulator)->finishDrag();
}

// ---------------------------------------------------------------------------
// Manipulator

PRangeSelectManipulator::PRangeSelectManipulator(GViewer* viewer, const Veltraxon::Point& where,
                                                 UScale* rowScale, int32 mode)
    : GManipulator(viewer, where, 0), anchorTime(TTimeDomain(), 0.0), currentTime(TTimeDomain(), 0.0),
      mode(mode), rowScale(rowScale)
{
}

// Looked up at each call instead of being stored, so the manipulator does not hold on to a
// selection the viewer has replaced.
PRangeSelection* PRangeSelectManipulator::selection() const
{
    return rangeToolSelectionOf(viewer);
}

PTimeView* PRangeSelectManipulator::timeView() const
{
    PRangeSelection* range = selection();
    return range ? range->getOwnerView() : nullptr;
}

// The receiver changes the time in place; if nobody answers, it stays as it was.
void PRangeSelectManipulator::snap(TTime& time, int32 y)
{
    FMessage message("Snap Time");
    message.setObject("Time", &time, 0);
    message.setObject("Manipulator", this, 0);
    message.setInt("Vertical", y);
    if (viewer) viewer->notify(message);
}

int32 PRangeSelectManipulator::rowAtPoint(int32 y) const
{
    PRangeSelection* range = selection();
    // A constant 0 without rows or under full vertical means that moving up and down never looks
    // like a change of row.
    if (!rowScale || !range || range->hasFlag(PRangeSelection::kFullVertical)) return 0;
    return range->rowAt(y);
}

// Also records which end is moving. With the anchor at 4 and the pointer at 7 it gives 4 and marks
// the end active; with the pointer at 2 it gives 2 and marks the start. Equal times count as the
// anchor being first.
TTime PRangeSelectManipulator::earlierTime()
{
    PRangeSelection* range = selection();
    const bool anchorFirst = anchorTime <= currentTime;
    if (range) range->setFlag(PRangeSelection::kEndIsActive, anchorFirst);
    return anchorFirst ? anchorTime : currentTime;
}

TTime PRangeSelectManipulator::laterTime()
{
    PRangeSelection* range = selection();
    const bool anchorFirst = anchorTime <= currentTime;
    if (range) range->setFlag(PRangeSelection::kEndIsActive, anchorFirst);
    return anchorFirst ? currentTime : anchorTime;
}

// Runs in three stages: snap the press to a time, make or adjust the selection there and choose
// the fixed anchor, then follow the mouse until release. The range is already up to date on
// return, and finishDrag writes it once more from the anchor and current members.
bool PRangeSelectManipulator::track()
{
    PRangeSelection* range = selection();
    PTimeView* view = timeView();
    if (!range || !view) return false;
    // No offset of an earlier drag; editing the span keeps the moving edge's.
    if (PTimeSnapper* snapper = view->getSnapper()) snapper->clearOffset();
    // Has to read kEndIsActive before the next statement clears it, since updateHover left the
    // grabbed edge there.
    if ((mode & kEdit) && !(mode & kRowsOnly))
        view->showSnapOffset(range->hasFlag(PRangeSelection::kEndIsActive));
    range->setFlag(PRangeSelection::kEndIsActive, false);

    // The anchor: the snapped time at the press, the press column moved to it.
    anchorTime = TTime(range->getDomain(), 0.0);
    view->pixelToTime(startPoint.x, anchorTime);
    snap(anchorTime, startPoint.y);
    currentTime = anchorTime;
    int32 snappedX = startPoint.x;
    // Later distances are measured from the snapped column, so snapping alone does not count as a
    // movement of the mouse.
    if (view->timeToPixel(anchorTime, snappedX)) startPoint.x = snappedX;
    TTime lastTime = anchorTime;
    bool tracking = true;

    if ((mode & kEdit) == 0)
    {
        // A new span at the press.
        view->hideSelection(range);
        // Set before the row is looked up, because rowAtPoint answers 0 under full vertical.
        range->setFlag(PRangeSelection::kFullVertical,
                       PRangeSelectTool::isModifierOptionPressed("Select Full Vertical"));
        anchorRow = rowAtPoint(startPoint.y);
        // The zero-length span at the press is only an intermediate state, so it is written under
        // kQuietStep.
        range->setFlag(PRangeSelection::kQuietStep, true);
        range->setRange(anchorTime, anchorTime);
        range->selectRows(anchorRow, anchorRow);
        range->setFlag(PRangeSelection::kQuietStep, false);
    }
    else
    {
        anchorRow = rowAtPoint(startPoint.y);
        const int32 firstRow = range->getFirstRow();
        const int32 lastRow = range->getLastRow();
        // A press exactly on an existing position keeps it as the anchor. Clearing tracking skips
        // the adjustments below but not the mouse loop, so dragging on stretches the position into
        // a span.
        if (range->size() == PRangeSelection::kPosition && range->getStart() == anchorTime &&
            !(mode & kToggleRow))
        {
            view->hideSelection(range);
            anchorRow = range->hasFlag(PRangeSelection::kAnchorAtFirstRow) ? firstRow : lastRow;
            tracking = false;
        }
        bool inside = false;
        if (tracking && rowScale &&
            (!range->hasFlag(PRangeSelection::kFullVertical) || (mode & kToggleRow)) && !(mode & kTimesOnly))
        {
            view->hideSelection(range);
            if (mode & kToggleRow)
            {
                // Full vertical has to become real rows before one can be taken out. With lastRow
                // at 7 and a press on row 3, rows 0 to 2 and 4 to 7 remain. The anchor row is read
                // again because it was 0 while the flag was set.
                if (range->hasFlag(PRangeSelection::kFullVertical))
                {
                    range->setFlag(PRangeSelection::kFullVertical, false);
                    range->selectRows(0, lastRow);
                    anchorRow = rowAtPoint(startPoint.y);
                }
                if (range->isRowSelected(anchorRow))
                    range->removeRow(anchorRow);
                else
                    range->addRow(anchorRow);
            }
            else
            {
                int32 fixed = 0;
                if (mode & kRowsOnly)
                {
                    // The edge farther from the press stays fixed. With rows 2 to 6, a press on 6
                    // fixes row 2; a press on 4 is equally far from both and fixes row 6.
                    const bool nearerLast = std::abs(anchorRow - lastRow) < std::abs(anchorRow - firstRow);
                    fixed = (nearerLast || firstRow == lastRow) ? firstRow : lastRow;
                }
                else
                {
                    // The flag was left by the last finishDrag, so an extension keeps the same
                    // fixed row as the drag before it.
                    fixed = range->hasFlag(PRangeSelection::kAnchorAtFirstRow) ? firstRow : lastRow;
                }
                range->selectRows(std::min(anchorRow, fixed), std::max(anchorRow, fixed));
                // From here on the anchor is the fixed row, and the mouse loop moves the opposite
                // one.
                anchorRow = fixed;
            }
            view->showSelection(range);
            // Stays false if the row step was skipped, so dragging a time edge does not wait below
            // for the mouse to move.
            inside = anchorTime >= range->getStart() && anchorTime <= range->getEnd();
        }
        if (tracking && !(mode & kRowsOnly))
        {
            bool keep = false;
            if (inside)
            {
                // A press inside that does not move keeps the span.
                while (isMouseStillDown() && trackingPass())
                {
                    // Measured on the snapped point, as the view snaps it.
                    Veltraxon::Point m = getMouseIn(view);
                    view->snapPoint(m, this);
                    if (std::abs(m.x - startPoint.x) > 2) break;
                }
                if (!isMouseStillDown())
                {
                    // Released without moving: anchor and current take the span's own ends, so
                    // that finishDrag writes the same times back.
                    currentRow = rowAtPoint(startPoint.y);
                    anchorTime = range->getStart();
                    currentTime = range->getEnd();
                    keep = true;
                }
            }
            // Saved because the branches below move anchorTime to the far end of the span.
            const TTime clickTime = anchorTime;
            if (!keep)
            {
                const TTime start = range->getStart();
                const TTime end = range->getEnd();
                range->setFlag(PRangeSelection::kQuietStep, true);
                view->hideSelection(range);
                // The nearer end jumps to the press and the other becomes the anchor. For a span
                // from 4 to 10, a press at 12 gives 4 to 12, at 2 gives 2 to 10, at 8 gives 4 to 8
                // and at 5 gives 5 to 10. At 7, halfway, the start moves.
                if (anchorTime > end)
                {
                    range->setRange(start, anchorTime);
                    anchorTime = start;
                }
                else if (anchorTime < start)
                {
                    range->setRange(anchorTime, end);
                    anchorTime = end;
                }
                else if (anchorTime - start > end - anchorTime)
                {
                    range->setRange(start, anchorTime);
                    anchorTime = start;
                }
                else
                {
                    range->setRange(anchorTime, end);
                    anchorTime = end;
                }
                range->setFlag(PRangeSelection::kQuietStep, false);
                view->showSelection(range);
            }
            // The button is already up, so the mouse loop and its hooks are skipped.
            if (keep) return true;
            // Current and last time both start at the press, so the loop rewrites the span only
            // when the time really moves.
            currentTime = clickTime;
            lastTime = clickTime;
        }
    }

    // Tracking until release.
    URect visible;
    view->getVisibleRect(visible);
    notifyHooks(startPoint, 1, false);
    currentRow = anchorRow;
    int32 previousRow = anchorRow;
    Veltraxon::Point p = startPoint;
    for (DragPasses passes; passes.next();)
    {
        p = getMouseIn(view);
        // The visible area changes only if the view scrolled, so it is fetched again just then.
        if (!visible.pointInside(p) && view->scrollPointIntoView(p)) view->getVisibleRect(visible);
        if (!(mode & kRowsOnly))
        {
            // When only rows may change, currentTime keeps its value and the time comparison below
            // finds no difference.
            currentTime = TTime(range->getDomain(), 0.0);
            view->pixelToTime(p.x, currentTime);
            snap(currentTime, p.y);
        }
        // Toggling and time edits hold the row at the anchor, so vertical movement has no effect
        // on them.
        currentRow = (mode & (kTimesOnly | kToggleRow)) ? anchorRow : rowAtPoint(p.y);
        notifyHooks(p, 2, false);
        if (rowScale && !range->hasFlag(PRangeSelection::kFullVertical) && currentRow != previousRow &&
            !(mode & (kTimesOnly | kToggleRow)))
        {
            // Hidden before the rows change and shown after, so the old drawing is removed from
            // where it was.
            view->hideSelection(range);
            range->selectRows(getMinRow(), getMaxRow());
            view->showSelection(range);
        }
        if (!(currentTime == lastTime))
        {
            view->hideSelection(range);
            // Dragging across the anchor turns the span round: with the anchor at 4, moving from 7
            // to 2 changes 4 to 7 into 2 to 4.
            const TTime from = earlierTime();
            const TTime to = laterTime();
            range->setRange(from, to);
            range->setFlag(PRangeSelection::kShown, true);
            view->showSelection(range);
        }
        lastTime = currentTime;
        previousRow = currentRow;
    }
    // Hooks get 1 once before the loop, 2 in each pass and 3 once after it, with the last mouse
    // point.
    notifyHooks(p, 3, false);
    return true;
}

bool PRangeSelectManipulator::finishDrag()
{
    PRangeSelection* range = selection();
    if (!range) return false;
    // Both calls also set kEndIsActive, which is cleared again below.
    const TTime t1 = earlierTime();
    const TTime t2 = laterTime();
    range->setFlag(PRangeSelection::kShown, true);
    if (mode & kToggleRow) range->setFlag(PRangeSelection::kEndIsActive, false);
    // A toggle has already changed its row, and selecting everything from the lowest to the
    // highest row would fill the gap it made. An edit of times alone leaves the rows as they are.
    if (!(mode & (kTimesOnly | kToggleRow)))
    {
        range->selectRowsAndNotify(getMinRow(), getMaxRow());
        // Remembers which side stayed fixed, for the next press that extends the rows.
        range->setFlag(PRangeSelection::kAnchorAtFirstRow, anchorRow == getMinRow());
    }
    if (!(mode & kRowsOnly))
    {
        range->setRange(t1, t2);
        // A span without length is a position, and its marker has to be shown explicitly.
        if (t1 == t2)
            if (PTimeView* view = timeView()) view->showSelection(range);
    }
    // Ends the silence begun in createManipulator, once the final rows and times are in place.
    range->setNotify(true);
    range->setFlag(PRangeSelection::kEndIsActive, false);
    return true;
}
