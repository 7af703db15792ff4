#pragma once
// Makes the move of a range selection undoable. An edit that moves the
// events inside a range selection moves the range with them; this command,
// added to the edit's macro after the event commands, puts the moved range
// into the view at every execution and the range before the edit at the
// next, by swapping its two ranges each time. Do and undo run the same
// steps. When the editor that showed the range has closed, an execution only
// swaps, so that a later one in a reopened editor applies the right state.

#include "model/commands/mcommand.h"

class GSelection;
class MEvent;
class MTimeView;
class PRangeSelection;

class PRangeSelectionMoveCommand : public MCommand
{
    CM_DECLARE_CLASS(PRangeSelectionMoveCommand, MCommand)

    PRangeSelectionMoveCommand() = default;
    // `ownerEvent` is the model whose editor shows the range (not held);
    // takes over the caller's references to both ranges. The first
    // execution applies `newRange`.
    PRangeSelectionMoveCommand(MEvent* ownerEvent, PRangeSelection* previousRange, PRangeSelection* newRange);
    // Shares both ranges, with references of its own.
    PRangeSelectionMoveCommand(const PRangeSelectionMoveCommand& other);
    PRangeSelectionMoveCommand& operator=(const PRangeSelectionMoveCommand&) = delete;
    ~PRangeSelectionMoveCommand() override;

    // Both apply the range to apply, then swap the ranges.
    void doIt() override;
    void undoIt() override { doIt(); }
    // Nothing: the command adds no description of its own to the edit's.
    void collectObjects(CmContainer* /*nodes*/, CmContainer* /*events*/) override {}

    MEvent* getOwnerEvent() const { return ownerEvent; }
    PRangeSelection* getRangeToApply() const { return rangeToApply; }
    PRangeSelection* getOtherRange() const { return otherRange; }

    // The command for an edit that moves `range` to [start, end] (global
    // seconds): the range as it is now and a moved copy, applied by the
    // command's first execution. Null for a selection that is no range.
    // This is what an event view answers when its edit unit asks for the
    // move of its range selection.
    static PRangeSelectionMoveCommand* createMove(MEvent* ownerEvent, GSelection* range, double start,
                                                  double end);

    // The first event view of the window that shows the model whose
    // contexts include one owned by it; null when none.
    static MTimeView* findViewShowing(MEvent* ownerEvent);

private:
    MEvent* ownerEvent = nullptr;
    PRangeSelection* rangeToApply = nullptr;
    PRangeSelection* otherRange = nullptr;
};
