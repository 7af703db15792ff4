#include "model/commands/mnodecommands.h"

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "model/access/maccessor.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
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
    if (old) old->retain();
    markNodeTreeChanged(old);
    event->setChildNode(node);
    // New content joins the project the old content belonged to, once.
    if (state == kCommandNew && old && node && node->getRoot() != old->getRoot()) event->setRoot(old->getRoot());
    markNodeTreeChanged(node);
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
    node->setFlags(kChangeDomain);
    domain = old;
    node->changed(1);
}
