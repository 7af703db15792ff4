#pragma once
// MRoot, the project root: the event at the top of a project's tree. Its
// read-write lock guards the whole tree (accessors take it), its update queue
// collects the data nodes that changed until the GUI thread announces them, and
// it holds the tempo and signature tracks through which musical time converts.
//
// This class holds what the events, nodes, accessors and contexts ask of the
// root; the root's own state, persistence and activation build on it.

#include "model/events/mevent.h"

class FRwLock;
class GActionProcessor;
class MDataNode;

namespace Veltraxon
{
class ITempoTrack;
class ISignatureTrack;
} // namespace Veltraxon

class MRoot : public MEvent
{
    CM_DECLARE_CLASS_IDENTITY(MRoot, MEvent)

    MRoot() = default;
    MRoot(const MRoot& other) = default;

    // The lock that guards every node of the tree.
    virtual FRwLock& getModelLock() = 0;
    // Takes a changed node into the update queue; false when the root does not
    // take it (not activated yet, or no queue), so the caller announces it itself.
    virtual bool queueNode(MDataNode* node) = 0;
    // Drops the node from the update queue.
    virtual void dequeueNode(MDataNode* node) = 0;
    virtual bool hasBeenActivated() const = 0;
    // No reference added.
    virtual Veltraxon::ITempoTrack* getTempoTrack() const = 0;
    virtual Veltraxon::ISignatureTrack* getSignatureTrack() const = 0;
    // True when the root's open recording macro (none is opened for asking)
    // changes the event.
    virtual bool isChangedByRecording(MEvent* event) = 0;

    // What the edit commands ask of the root. The project root answers them
    // for real; these defaults stand for a root without history or project list.
    // The project's undo history; null sends commands to the global history.
    virtual GActionProcessor* getActionHistory() const { return nullptr; }
    // Whether this is the project list's active root: events entering or
    // leaving its tree are then attached to or detached from the engine.
    virtual bool isActive() const { return false; }
    // Gives the event a name that no other event of its class in the project has.
    virtual void makeNameUnique(MEvent* /*event*/) {}
    // Numbers the tracks after tracks were added, removed or moved.
    virtual void renumberTracks() {}

    // The root occurs once in its project.
    uint32 instanceCount() const override { return 1; }

    double getEnd() const { return getStart() + getLength(); }
};
