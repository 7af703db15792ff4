/*
 * Swaps an event's child node, the domain of an event or data node, or the shown state of an
 * automation lane with the value kept in the command, so that the next run reverses the last.
 * MSetNodeCommand owns a reference on the node it holds and trades it at each swap, while the
 * other commands keep plain pointers. Changes to data nodes are announced through change flags and
 * notifications, and a new node domain is also sent to the connected tracks that own the node.
 */
#include "model/commands/mnodecommands.h"

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"

// ---------------------------------------------------------------------------
// MSetNodeCommand

MSetNodeCommand::MSetNodeCommand(MEvent* event, MDataNode* parentNode, MDataNode* node)
    : event(event), parentNode(parentNode), node(node)
{
    if (node) node->retain();
}

MSetNodeCommand::MSetNodeCommand(const MSetNodeCommand& other)
    : MCommand(other), event(other.event), parentNode(other.parentNode), node(other.node)
{
    // The copy needs a reference of its own, since both destructors release the node.
    if (node) node->retain();
}

MSetNodeCommand::~MSetNodeCommand()
{
    if (node) node->releaseRef();
}

void MSetNodeCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    if (nodes)
    {
        if (parentNode) nodes->add(parentNode);
        if (node) nodes->add(node);
    }
    if (events && event) events->add(event);
}

void MSetNodeCommand::doIt()
{
    if (!event)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    // Held across the whole swap and released at the end. It stays null when there is no parent
    // node, and the swap then goes ahead without access.
    MAccessor* accessor = nullptr;
    if (parentNode)
    {
        accessor = parentNode->createAccessor(MAccessor::kWrite);
        if (!accessor)
        {
            clearFlags(kCommandUndoable);
            return;
        }
        parentNode->notifyEventChanged(event, true);
    }

    MDataNode* old = event->getChildNode();
    // Retained before setChildNode, which may drop the event's own hold on it. This reference
    // becomes the command's: if the event has A and the command holds B, afterwards the event has
    // B and the command owns one reference on A.
    if (old) old->retain();
    markNodeTreeChanged(old);
    event->setChildNode(node);
    // New content joins the project the old content belonged to, once.
    if (state == kCommandNew && old && node && node->getRoot() != old->getRoot())
        event->setRoot(old->getRoot());
    markNodeTreeChanged(node);
    // Given up only after the event has received the node, so the node stays alive through the
    // exchange.
    if (node) node->releaseRef();
    node = old;

    if (accessor) accessor->releaseRef();
}

// ---------------------------------------------------------------------------
// MEventDomainCommand

void MEventDomainCommand::collectObjects(CmContainer* /*nodes*/, CmContainer* events)
{
    if (events && event) events->add(event);
}

void MEventDomainCommand::doIt()
{
    if (!event) return;
    TTimeDomain old(event->getDomain());
    event->setDomain(domain);
    domain = old;
}

// ---------------------------------------------------------------------------
// MNodeDomainCommand

void MNodeDomainCommand::collectObjects(CmContainer* nodes, CmContainer* /*events*/)
{
    if (nodes && node) nodes->add(node);
}

void MNodeDomainCommand::doIt()
{
    if (!node) return;
    TTimeDomain old(node->getDomain());
    node->setDomain(domain);
    // Set before changed(1), so that the pending bit is already there when the change is reported.
    node->setFlags(kChangeDomain);
    domain = old;
    node->changed(1);

    // Connected track data objects convert what they play; an unconnected
    // one learns the domain when it connects.
    FMessage message(kDomainChanged);
    const CmLinkedList& owners = node->getOwners();
    for (int32 i = 0; i < owners.count(); ++i)
    {
        auto* owner = static_cast<MEvent*>(owners.at(i));
        // The class check is what permits the cast to MTrackEvent; owners of other kinds are
        // passed over.
        if (!owner->isTrack() || !owner->isA("MTrackEvent")) continue;
        MTrack* track = static_cast<MTrackEvent*>(owner)->getTrack();
        if (track && track->isConnected()) track->notify(message);
    }
}

// ---------------------------------------------------------------------------
// MHideAutoTrackCommand

MHideAutoTrackCommand::MHideAutoTrackCommand(MEvent* lane) : lane(lane), automationNode(nullptr)
{
    // The parent is looked up once, here, and kept. If it is not an automation node the pointer
    // stays null and doIt returns at once.
    MDataNode* parent = lane ? lane->getParentNode() : nullptr;
    if (parent && parent->isA("MAutomationNode")) automationNode = parent;
}

void MHideAutoTrackCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    if (nodes && automationNode) nodes->add(automationNode);
    if (events && lane) events->add(lane);
}

void MHideAutoTrackCommand::doIt()
{
    if (!automationNode || !lane) return;
    auto* lanes = static_cast<MAutomationNode*>(automationNode);
    // Only automation tracks have lanes to show; another event in the node is
    // left as it is.
    auto* track = lane->isA("MAutomationTrackEvent") ? static_cast<MAutomationTrackEvent*>(lane) : nullptr;
    if (shown)
    {
        if (track) track->setLaneShown(true);
        // A lane can only be seen while the node's lanes are open, so showing one opens them if
        // needed.
        if (!lanes->areLanesOpen()) lanes->setLanesOpen(true);
    }
    else
    {
        if (track) track->setLaneShown(false);
        // Counted after the lane was hidden, so hiding the last shown lane also closes the node's
        // lanes, while another lane still shown keeps them open.
        if (lanes->countShownLanes(0) == 0) lanes->setLanesOpen(false);
    }
    // Selects the opposite action for the next run. The field starts at 0, so the first run hides,
    // the second shows, the third hides again.
    shown = shown ? 0 : 1;
    automationNode->setFlags(MDataNode::kChangeMembers);
    automationNode->changed(1);
}
