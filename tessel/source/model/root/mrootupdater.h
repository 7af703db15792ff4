#pragma once
// MRootUpdater, the update queue of a project root. Data nodes that change
// hand themselves to it from any thread; it keeps each node once (with a
// reference, marked kNodeQueued) and defers one change notice, so that the
// root runs the update pass on the GUI thread when the notice is delivered.
// Finished recording macros wait here for the next "Idle" of the active root.
//
// The queue lock guards the queue and the recorded macros only; nothing is
// called out while it is held.

#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/threads/flock.h"

class MDataNode;
class MMacroCommand;
class MRoot;

class MRootUpdater : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MRootUpdater, CmObject)

    MRootUpdater();
    // Copies of the queue (each node with a reference of its own) and of the
    // recorded macros; a new lock.
    MRootUpdater(const MRootUpdater& other);
    MRootUpdater& operator=(const MRootUpdater&) = delete;
    ~MRootUpdater() override;

    // Any thread. Queues the node once and defers a change notice.
    void queueNode(MDataNode* node);
    void dequeueNode(MDataNode* node);
    // Finishes every queued node, empties the queue and drops the pending notice.
    void clear();
    bool hasQueuedNodes();
    // Takes over the caller's reference.
    void addRecordedMacro(MMacroCommand* macro);
    int32 countRecordedMacros();
    // Hands the waiting macros to the caller (one reference each) and empties the list.
    void takeRecordedMacros(CmArray& macros);
    // Moves the queued nodes (with their references) into the list, clearing kNodeQueued.
    void takeQueue(CmLinkedList& nodes);
    // A copy of the queue without references.
    void copyQueue(CmLinkedList& nodes);

    // The update pass.
    void processQueue(MRoot* root);

private:
    CmLinkedList queue;
    CmArray recordedMacros;
    FLock lock{"MRootUpdater"};
};
