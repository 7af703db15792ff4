// MEvent::changeDomain: records the commands that re-express an event's
// content in another time domain without moving anything in global time.
// Nothing is changed here; the caller runs (or drops) the macro.
//
// Starts count in the domain of the node that holds an event, lengths and
// offsets in the event's own domain (its child node's, else its holder's).

#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "model/access/maccessor.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mnodecommands.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{

bool sameKindOfDomain(const TTimeDomain& a, const TTimeDomain& b)
{
    return a.getType() == b.getType() && a.getPeriod() == b.getPeriod();
}

// The first raising step of a start that would not exceed the one before.
constexpr double kFirstStartStep = 1e-7;

// Raises `start` until it exceeds `previous`: 1e-7 first, then a tenth of the
// step before, each added on top. Once a step is too small to change the value
// at all, the next double above `previous` is taken, so the loop always ends.
double raisedAbove(double start, double previous)
{
    if (start > previous) return start;
    double step = kFirstStartStep;
    double raised = start + step;
    while (raised <= previous)
    {
        step /= 10.0;
        const double next = raised + step;
        if (next == raised) return std::nextafter(previous, std::numeric_limits<double>::infinity());
        raised = next;
    }
    return raised;
}

// Whether another owner of the part's content lies in a node other than `node`.
bool sharedElsewhere(MDataNode* content, MEvent* part, MDataNode* node)
{
    const CmLinkedList& owners = content->getOwners();
    for (int32 i = 0; i < owners.count(); ++i)
    {
        auto* owner = static_cast<MEvent*>(owners.at(i));
        if (owner != part && owner->getParentNode() != node) return true;
    }
    return false;
}

} // namespace

bool MEvent::changeDomain(MContext* context, MMacroCommand* macro, const TTimeDomain& domain,
                          CmContainer& visited)
{
    if (!context || !macro) return false;
    MDataNode* node = getChildNode();
    if (!node || sameKindOfDomain(node->getDomain(), domain)) return true;

    MContext inside(*context, this);
    MContext converted(inside);
    converted.setDomain(domain);

    // This event's own length and offset follow its content into the domain.
    const double length = context->getEventLength(this);
    const double offset = context->getEventOffset(this);
    if (length != 0.0 || offset != 0.0)
    {
        auto* command = new MSizeCommand(this, context->getContentNode());
        const TTimeDomain kept(node->getDomain());
        node->setDomain(domain);
        if (length != 0.0) command->applyLength(context->secondsToEventLength(this, length));
        if (offset != 0.0) command->applyOffset(context->secondsToEventOffset(this, offset));
        node->setDomain(kept);
        macro->add(command);
    }

    // A shared copy is converted once.
    if (visited.containsIdentical(node)) return true;
    visited.add(node);
    const bool uniqueStarts = (node->getNodeFlags() & MDataNode::kNodeUniqueStarts) != 0;

    std::vector<MEvent*> parts;
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    if (accessor)
    {
        bool first = true;
        double previousStart = 0.0;
        while (MEvent* event = accessor->next())
        {
            const double start = inside.getEventStart(event);
            MDataNode* content = event->getChildNode();
            double eventLength = 0.0;
            double eventOffset = 0.0;
            if (!content)
            {
                if (!event->isPointEvent())
                {
                    eventLength = inside.getEventLength(event);
                    eventOffset = inside.getEventOffset(event);
                }
            }
            else if (event->isPart() && content->instanceCount() > 1 && sharedElsewhere(content, event, node))
            {
                accessor->releaseRef();
                return false;
            }

            double newStart = converted.toLocalTime(start);
            if (uniqueStarts && !first) newStart = raisedAbove(newStart, previousStart);
            first = false;
            previousStart = newStart;

            auto* command = new MSizeCommand(event, node);
            command->applyStart(newStart);
            macro->add(command);

            if (!content && !event->isPointEvent())
            {
                // Measured from where the event will start.
                const double kept = event->getStart();
                event->setStart(newStart);
                if (eventLength != 0.0)
                    command->applyLength(converted.secondsToEventLength(event, eventLength));
                if (eventOffset != 0.0)
                    command->applyOffset(converted.secondsToEventOffset(event, eventOffset));
                event->setStart(kept);
            }
            if (content && event->isPart()) parts.push_back(event);
        }
        accessor->releaseRef();
    }

    for (MEvent* part : parts)
        if (!part->changeDomain(&inside, macro, domain, visited)) return false;

    macro->add(new MNodeDomainCommand(node, domain));
    return true;
}
