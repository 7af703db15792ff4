// The project root's side of the edit history: the update queue around each
// command, the recording macro, follow-up edits of storage participants, the
// "Idle" duties of the active root, and removing tracks for good together
// with every undo step that refers to them.

#include "model/root/mroot.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/fseam.h"
#include "model/commands/mcommand.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/minserttrackcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/interfaces/finterfaceholder.h"
#include "model/nodes/mdatanode.h"
#include "model/project/pprojectedit.h"
#include "model/root/mrootremove.h"
#include "model/root/mroottransport.h"
#include "model/root/mrootupdater.h"

#include <vector>

namespace
{
// One finisher for all roots; null means there is none.
void (*gReplaceBatchFinisher)() = nullptr;
} // namespace

QUIVRA_SEAM(mRootSetReplaceBatchFinisherSeam, "MRoot::setReplaceBatchFinisher", "tessel_model");

void MRoot::setReplaceBatchFinisher(void (*finisher)())
{
    mRootSetReplaceBatchFinisherSeam.setInstalled(finisher != nullptr);
    gReplaceBatchFinisher = finisher;
}

void MRoot::didChange(int32 code)
{
    // Runs before the group passes the change on, and on every change of any root.
    if (gReplaceBatchFinisher) gReplaceBatchFinisher();
    MGroupEvent::didChange(code);
}

// Takes over the caller's reference. It is called with the root's macroLock held, so this lock is
// the inner one of the two.
void MRootUpdater::addRecordedMacro(MMacroCommand* macro)
{
    if (!macro) return;
    FGuard guard(lock);
    recordedMacros.add(macro);
}

// ---------------------------------------------------------------------------
// Update queue

bool MRoot::queueNode(MDataNode* node)
{
    // False tells the caller that the node was not queued: there is no updater, or the root has
    // never been active.
    if (!updater || !hasBeenActivated()) return false;
    updater->queueNode(node);
    return true;
}

void MRoot::dequeueNode(MDataNode* node)
{
    if (updater) updater->dequeueNode(node);
}

void MRoot::clearUpdateQueue()
{
    if (updater) updater->clear();
}

void MRoot::setUpdatesEnabled(bool on)
{
    const bool enabled = (rootState & kRootUpdatesSuspended) == 0;
    // The state is a single flag, not a counter: after two calls with false, one call with true
    // enables updates again.
    if (on == enabled || !updater) return;
    if (!on)
    {
        rootState |= kRootUpdatesSuspended;
        // Only the notification is cut; queueNode does not look at the flag, so nodes go on
        // gathering in the queue.
        updater->removeDependent(this);
        return;
    }
    rootState &= ~kRootUpdatesSuspended;
    updater->addDependent(this);
    // Nodes queued during the pause had no listening root, so the notice is raised anew for them.
    if (updater->hasQueuedNodes()) updater->deferChanged(1);
}

void MRoot::update(CmObject* sender, int32 code)
{
    if (sender && sender == updater)
    {
        updater->processQueue(this);
        return;
    }
    MGroupEvent::update(sender, code);
}

// True only while a recording macro exists and one of its commands touches the event. The lock
// keeps the macro from being retired during the search.
bool MRoot::isChangedByRecording(MEvent* event)
{
    if (!event) return false;
    FGuard guard(macroLock);
    if (!recordMacro) return false;
    CmLinkedList events;
    events.ownership = 0;
    recordMacro->collectObjects(nullptr, &events);
    return events.containsIdentical(event);
}

// ---------------------------------------------------------------------------
// Recording macro

MMacroCommand* MRoot::getRecordMacro(bool create)
{
    // Each caller gets one reference and returns it through releaseRecordMacro. The first user
    // receives the one from creation; the root holds none itself, so the count equals the number
    // of users.
    FGuard guard(macroLock);
    if (recordMacro)
    {
        recordMacro->retain();
        return recordMacro;
    }
    if (!create) return nullptr;
    recordMacro = new MMacroCommand;
    return recordMacro;
}

void MRoot::releaseRecordMacro(MMacroCommand* macro)
{
    if (!macro) return;
    FGuard guard(macroLock);
    // No longer the current macro, so only the reference is given back.
    if (macro != recordMacro)
    {
        macro->releaseRef();
        return;
    }
    // With two users the count is 2: the first release lowers it to 1, the second finds 1 and
    // retires the macro. Testing and clearing under macroLock keeps getRecordMacro from handing it
    // out in between.
    if (macro->getRefCount() > 1)
    {
        macro->releaseRef();
        return;
    }
    recordMacro = nullptr;
    // The last reference moves to the updater, where pushRecordedMacros collects it; an empty
    // macro is dropped and leaves no undo step.
    if (macro->countCommands() > 0 && updater)
        updater->addRecordedMacro(macro);
    else
        macro->releaseRef();
}

namespace
{

// What storage participants add after a command: each one that offers
// follow-up edits records them into a transaction of its own; what it
// recorded is performed into the target macro at once, so that one undo
// takes the command and its follow-ups back together.
void offerFollowUps(MRoot* root, GAction* action, MCommand* command,
                    CmTLinkedList<Veltraxon::IProjectStorageNotification*>& participants)
{
    if (!command) return;
    MMacroCommand* target = nullptr;
    CmTIterator<Veltraxon::IProjectStorageNotification*>* walk = participants.newIterator();
    while (!walk->done())
    {
        const FInterfaceCast<Veltraxon::IProjectCommandHook> hook(*walk->next());
        if (!hook) continue;
        auto* edit = new PProjectEdit;
        hook->offerCommand(static_cast<Veltraxon::IProject2*>(root),
                           static_cast<Veltraxon::IProjectEdit2*>(edit));
        MMacroCommand* followUp = edit->getMacro(false);
        if (followUp && !followUp->isEmpty())
        {
            // The target is settled at the first real follow-up and shared by all later
            // participants, so a command without follow-ups is never wrapped.
            if (!target)
            {
                if (command->isA("MMacroCommand"))
                {
                    target = static_cast<MMacroCommand*>(command);
                }
                else if (action)
                {
                    // The new macro takes the command's place in the action,
                    // which keeps it; unattached it has nothing to extend.
                    auto* wrapper = new MMacroCommand(action);
                    // The action is asked whether it really took the wrapper before anything is
                    // added to it.
                    if (action->getObject(MCommand::kCommandKey) == wrapper)
                        target = wrapper;
                    else
                        wrapper->releaseRef();
                }
            }
            if (target)
            {
                followUp->retain();
                target->addPerformed(followUp);
                // A target that is not done leaves the reference with us.
                if (target->getState() != MCommand::kCommandDone) followUp->releaseRef();
            }
        }
        // Comes after the retain above, as the follow-up macro was obtained from this edit.
        edit->release();
    }
    delete walk;
}

} // namespace

void MRoot::pushRecordedMacros()
{
    if (!updater) return;
    FGuard guard(macroLock);
    CmArray macros;
    // The array owns the macros taken from the updater and releases them when it goes out of
    // scope.
    macros.ownership = 1;
    updater->takeRecordedMacros(macros);
    for (int32 i = 0; i < macros.count(); ++i)
    {
        auto* macro = static_cast<MMacroCommand*>(macros.at(i));
        MCommand::pushPerformed(macro, u"Record", this, false);
        // No action is passed, and none is needed: the command is a macro already and takes the
        // follow-ups itself.
        offerFollowUps(this, nullptr, macro, participants);
    }
}

void MRoot::testConstraints(FMessage& message)
{
    CmLinkedList nodes;
    nodes.ownership = 0;
    if (updater) updater->copyQueue(nodes);
    // The count is read anew each round because parents are appended below. A change thus climbs
    // from a node to its parent and on to that one's parent; the identity test keeps each from
    // being added twice.
    for (int32 i = 0; i < nodes.count(); ++i)
    {
        auto* node = static_cast<MDataNode*>(nodes.at(i));
        node->notify(message);
        const CmLinkedList& owners = node->getOwners();
        for (int32 k = 0; k < owners.count(); ++k)
        {
            auto* owner = static_cast<MEvent*>(owners.at(k));
            // Skips the root itself, owners without instances, and owners that meanwhile have
            // another child node.
            if (owner == this || owner->instanceCount() == 0 || owner->getChildNode() != node) continue;
            owner->notify(message);
            MDataNode* parent = owner->getParentNode();
            if (parent && (parent->getFlags() & (MDataNode::kChangeStructure | MDataNode::kChangeContent)) &&
                !nodes.containsIdentical(parent))
                nodes.add(parent);
        }
    }
    auto* action = static_cast<GAction*>(message.getObject("Action"));
    CmObject* command = action ? action->getObject(MCommand::kCommandKey) : nullptr;
    if (command && command->isA("MCommand"))
        offerFollowUps(this, action, static_cast<MCommand*>(command), participants);
    // Measured after the follow-ups, so their events count too. With start 0, end 100 and events
    // reaching 120, the new length is 130.
    const double end = computeEventsEnd();
    if (end > getEnd()) setLength(end - getStart() + 10.0);
}

bool MRoot::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        MRootTransport& transport = MRootTransport::get();
        if (transport.isRecording())
        {
            const double position = transport.getPosition();
            // Extends in large steps rather than at every idle pass. With start 0, position 300
            // and end 320, the length becomes 630, and the next extension waits until the position
            // passes 600.
            if (position + 30.0 > getEnd()) setLength(position + 330.0 - getStart());
        }
        pushRecordedMacros();
        return true;
    }
    CmObject* actionObject = message.getObject("Action");
    if (!actionObject) return true;
    auto* action = static_cast<GAction*>(actionObject);
    // While updates are off, the nodes the command touches stay in the queue, where
    // testConstraints finds them. Switching updates on again below lets the root process them.
    setUpdatesEnabled(false);
    bool answer = false;
    if (CmObject* command = action->getObject(MCommand::kCommandKey))
    {
        answer = command->notify(message);
        // Other messages reach the command alone, without constraints or follow-ups.
        if (message.isMessage("Execute") || message.isMessage("SetPerformed"))
        {
            FMessage constraints("TestConstraints");
            constraints.setObject("Action", action, 0);
            constraints.setObject("Root", this, 0);
            testConstraints(constraints);
        }
    }
    setUpdatesEnabled(true);
    return answer;
}

// ---------------------------------------------------------------------------
// Removing tracks for good

void MRoot::destroyTracks(CmContainer& tracks)
{
    // Lives to the end of the method, so the commands it extracts from macros outlast the
    // deliveries below.
    PNodesRemoveIdentifier identifier;
    CmIterator* walk = tracks.newIterator();
    while (CmObject* object = walk->next())
    {
        auto* track = static_cast<MEvent*>(object);
        // Both are registered because a command may refer to the track or only to its content
        // node.
        if (MDataNode* node = track->getChildNode()) identifier.addNode(node);
        identifier.addEvent(track);
    }
    delete walk;

    std::vector<GAction*> removed;
    if (history)
    {
        history->setActive(false, true);
        while (GAction* action = history->findAction(identifier))
        {
            // Our reference keeps the removed step, with its command, alive until the end of the
            // method.
            action->retain();
            if (!history->removeAction(action))
            {
                action->releaseRef();
                // A step that cannot be removed would be found again each time, so the loop must
                // end here.
                break;
            }
            removed.push_back(action);
        }
        history->setActive(true, true);
    }

    std::vector<MEvent*> held;
    walk = tracks.newIterator();
    while (CmObject* object = walk->next())
    {
        auto* track = static_cast<MEvent*>(object);
        track->retain();
        // Held because the command is released at once, while notices still to be delivered may
        // concern the track.
        held.push_back(track);
        if (MDataNode* parent = track->getParentNode())
        {
            MCommand* command = new MRemoveTrackCommand(track, parent);
            MCommand::perform(command);
            command->releaseRef();
        }
    }
    delete walk;

    rootState |= kRootPurging;
    if (FDependencies* registry = FDependencies::instance())
    {
        // The updater's notices go first, then all the others.
        if (updater) registry->flushDeferred(updater);
        registry->flushDeferred();
    }
    if (FMessenger* messenger = FMessenger::instance())
        for (int32 round = 0; round < 5 && messenger->hasMessages(nullptr); ++round)
            messenger->deliverMessages();
    rootState &= ~kRootPurging;

    // References are given back only now that pending notices and messages have had their turn.
    for (MEvent* track : held)
        track->releaseRef();
    for (GAction* action : removed)
        action->releaseRef();
}
