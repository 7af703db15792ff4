#pragma once
// Macro commands that compute their sub-commands on their first run, from
// the document as it is once the main commands of an edit have run: which
// events follow a resized event, which neighbours a moved event now overlaps.
// Undo and redo replay exactly the sub-commands made then; the parameters
// only serve that first run. One that found nothing to do holds no
// sub-commands and is not undoable.

#include "base/containers/cmlinkedlist.h"
#include "model/commands/mmacrocommand.h"

class MContext;
class MDataNode;
class MEvent;

// Every event of a node from a reference event's start on moves by a distance.
class MShuffleMoveCommand : public MMacroCommand
{
    CM_DECLARE_CLASS(MShuffleMoveCommand, MMacroCommand)

    MShuffleMoveCommand() = default;
    // The reference event itself moves only with `includeReference`.
    MShuffleMoveCommand(MDataNode* node, MEvent* reference, double distance, bool includeReference);
    MShuffleMoveCommand(const MShuffleMoveCommand& other) = default;

    void doIt() override;

    MDataNode* getNode() const { return node; }
    MEvent* getReference() const { return reference; }
    double getDistance() const { return distance; }
    bool getIncludeReference() const { return includeReference; }

private:
    MDataNode* node = nullptr;
    double distance = 0.0;
    MEvent* reference = nullptr;
    bool includeReference = false;
};

// Every event of a node from a local time on moves by a distance, except the listed ones.
class MShuffleMoveVCommand : public MMacroCommand
{
    CM_DECLARE_CLASS(MShuffleMoveVCommand, MMacroCommand)

    MShuffleMoveVCommand() = default;
    // A given event starts the excluded list.
    MShuffleMoveVCommand(MDataNode* node, double from, double distance, MEvent* excluded);
    MShuffleMoveVCommand(const MShuffleMoveVCommand& other) = default;

    void doIt() override;

    void addExcluded(MEvent* event);
    MDataNode* getNode() const { return node; }
    double getFrom() const { return from; }
    double getDistance() const { return distance; }
    const CmLinkedList& getExcluded() const { return excluded; }

private:
    MDataNode* node = nullptr;
    double from = 0.0;
    double distance = 0.0;
    CmLinkedList excluded;
};

// Whatever lies in a time range of a context is removed through the edit
// methods of the context's owner.
class MRemoveRangePostCommand : public MMacroCommand
{
    CM_DECLARE_CLASS(MRemoveRangePostCommand, MMacroCommand)

    MRemoveRangePostCommand() = default;
    // Takes a reference on the context until the first run. An automation
    // fill of 0 or more erases an automation lane's points with that fill
    // mode (see MAutomationTrackEditMethods::eraseRange) in place of the
    // plain range delete.
    MRemoveRangePostCommand(MContext* context, double start, double length, int32 automationFill = -1);
    MRemoveRangePostCommand(const MRemoveRangePostCommand& other);
    ~MRemoveRangePostCommand() override;

    void doIt() override;

    MContext* getContext() const { return context; }
    double getStart() const { return start; }
    double getLength() const { return length; }
    int32 getAutomationFill() const { return automationFill; }

private:
    MContext* context = nullptr;
    double start = 0.0;
    double length = 0.0;
    int32 automationFill = -1;
};

// Other events of a node that the edited events now overlap are cut back or removed.
class MRemoveOverlapsPostCommand : public MMacroCommand
{
    CM_DECLARE_CLASS(MRemoveOverlapsPostCommand, MMacroCommand)

    MRemoveOverlapsPostCommand() = default;
    // Takes a reference on the context until the first run; the event is the
    // first edited event.
    MRemoveOverlapsPostCommand(MContext* context, MEvent* edited);
    MRemoveOverlapsPostCommand(const MRemoveOverlapsPostCommand& other);
    ~MRemoveOverlapsPostCommand() override;

    void doIt() override;

    void addEvent(MEvent* event);
    // Also resolve the overlaps among the edited events themselves.
    void setTrimEdited(bool state) { trimEdited = state; }
    bool getTrimEdited() const { return trimEdited; }
    MContext* getContext() const { return context; }
    const CmLinkedList& getEditedEvents() const { return editedEvents; }

private:
    void trimEditedEvents(MDataNode* node);
    void cutNeighbours(MDataNode* node);

    MContext* context = nullptr;
    bool trimEdited = false;
    CmLinkedList editedEvents;
};
