#pragma once
// Whole-lane operations on automation: filling the gaps that end points leave
// in a curve, removing the automation of a lane, a node or a parameter group,
// showing the automation of one parameter group on every track of the
// project, and giving a channel its automation track before writing goes on.
// The edits build undoable commands; the callers execute them (the command
// handler and the recorder), except that the removals commit themselves as
// "Remove Automation" when no outer macro is given.

#include "base/archive/fattributes.h"
#include "model/tracks/mtrackwalk.h"

class MAutomationNode;
class MAutomationTrackEvent;
class MMacroCommand;
class MRoot;
class MTrackEvent;
class PDeviceNode;

class MAutomationTools
{
public:
    // Gap-fill modes.
    enum FillMode : int32
    {
        // Each gap takes the value of the end point that opens it.
        kFillFromEndPoint = 0,
        // Each gap takes the value, starting just after the end point.
        kFillWithValueAfterEnd = 1,
        // Each gap takes the value.
        kFillWithValue = 2,
    };

    // A new macro with the commands, or none when there is nothing to do.
    static MMacroCommand* fillGaps(MAutomationTrackEvent* lane, float value, int32 mode);
    // Removes every point of the lane: into the outer macro, else as one undo
    // step.
    static void removeAutomation(MAutomationTrackEvent* lane, MMacroCommand* outerMacro);
    // Every lane of the node whose parameter belongs to the group (none:
    // every lane), as one undo step or into the outer macro.
    static void removeAutomationOfGroup(MAutomationNode* node, const char8* group, MMacroCommand* outerMacro);
    // Shows the group's parameter on every track of the active project; with
    // usedOnly only lanes that have points. Repeated calls cycle through the
    // group's parameters.
    static void showParameterGroup(const char8* group, bool usedOnly);
    // Gives a channel without one its automation track, so that a write
    // switch set on afterwards stays on: a track's automation node makes its
    // first automation track only when first shown, and would then set the
    // switch back to its own state. The node of the active project's track
    // that plays through the channel binds it; a channel no track plays
    // through asks for its device track first.
    static void giveAutomationTrack(PDeviceNode* channel);
    // The root's track whose automation node automates the channel: a track
    // that plays through it or, with `deviceTracks`, the channel's device
    // track; none without.
    static MTrackEvent* trackOfChannel(MRoot* root, PDeviceNode* channel, bool deviceTracks = true);
};

// Shows one parameter group on each track it visits. The first track of a
// kind ("audio", "midi") fixes the parameter every further track of that
// kind shows in the same run.
class MShowParameterGroupTask : public MTraversalTask
{
public:
    MShowParameterGroupTask(const char8* group, bool usedOnly);
    // 2 for an event that is no track, 0 for a track without automation,
    // else 3 after showing the group on it.
    int32 visit(MEvent* event, MContext* context) override;
    // The same on one track's node.
    void showOn(MTrackEvent* track, MAutomationNode* node);

private:
    FString group;
    bool usedOnly;
    FAttributes memory;
};
