#pragma once
// What the range edits of automation lanes add to the edit methods
// (MAutomationTrackEditMethods, declared with the other kinds in
// model/editing/meditmethods.h): the post command that cleans up the points
// the edits leave at equal times, and the reduction of recorded or drawn
// automation.
//
// The range edits keep a curve continuous at the borders of the edited range:
// values are held or interpolated across cuts and boundary points added, each
// as a command for the caller's preparer.

#include "model/commands/mmacrocommand.h"

class MAutomationTrackEvent;
class MDataNode;

// Removes points that sit at the time of the point before them when they add
// nothing there. Computes its removals on its first execution only; afterwards
// it is the macro of those removals (undo and redo replay them).
class MRemoveSpikesPostCommand : public MMacroCommand
{
    CM_DECLARE_CLASS(MRemoveSpikesPostCommand, MMacroCommand)

    MRemoveSpikesPostCommand() = default;
    MRemoveSpikesPostCommand(MDataNode* pointList, double timeTolerance);
    MRemoveSpikesPostCommand(const MRemoveSpikesPostCommand& other) = default;

    void doIt() override;

    MDataNode* getPointList() const { return pointList; }
    double getTimeTolerance() const { return timeTolerance; }

private:
    // Not held; forgotten after the first execution.
    MDataNode* pointList = nullptr;
    double timeTolerance = 0.001;
};

namespace AutomationReduction
{

// Removes the points of the lane that add nothing: exactly for toggle and
// discrete lanes, within the reduction tolerance for continuous ones. Into
// the macro when one is given, else as one undo step "Reduce Automation".
// True when commands were made.
bool reduceAutomation(MAutomationTrackEvent* lane, MMacroCommand* macro);

// The level of the "Automation Reduction Level" preference (0.0 to 1.0) and
// the tolerance it stands for (level x 0.05).
double getReductionLevel();
void setReductionLevel(double level);
double getTolerance();

} // namespace AutomationReduction
