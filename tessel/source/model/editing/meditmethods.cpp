#include "model/editing/meditmethods.h"

#include "base/containers/cmcontainer.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

#include <memory>
#include <vector>

bool MEditMethods::canAccept(CmObject* /*object*/, MContext* /*context*/)
{
    return false;
}

const TTimeDomain& MEditMethods::getEventDomain(MContext* context, MEvent* event)
{
    if (MDataNode* node = event ? event->getChildNode() : nullptr) return node->getDomain();
    return context ? context->getDomain() : TTimeDomain::secondsDomain;
}

MEvent* MEditMethods::placeObject(MContext* context, CmObject* object, double time)
{
    if (!object || !object->isA("MEvent")) return nullptr;
    auto* event = static_cast<MEvent*>(object);
    if (context) context->moveEventTo(event, time, false);
    return event;
}

bool MEditMethods::duplicateObjects(MRoot* /*root*/, const CmContainer& source, CmContainer& destination,
                                   int32 mode)
{
    std::vector<MEvent*> copies;
    bool complete = true;
    std::unique_ptr<CmIterator> walk(source.newIterator());
    while (walk && !walk->done())
    {
        CmObject* object = walk->next();
        if (!object) continue;
        MEvent* copy = nullptr;
        if (object->isA("MEvent"))
        {
            auto* event = static_cast<MEvent*>(object);
            MDataNode* child = event->getChildNode();
            const int32 depth = mode == 1 ? 2 : mode == 2 && child && child->instanceCount() > 1 ? 2 : 0;
            copy = event->duplicate(depth);
        }
        if (!copy || !destination.add(copy))
        {
            if (copy) copy->releaseRef();
            complete = false;
            break;
        }
        // One reference each, whatever the destination's mode.
        if (destination.ownership == 2) copy->releaseRef();
        copies.push_back(copy);
    }
    if (complete) return true;
    // The copies made here are released; what the destination held before
    // goes by its own rule.
    const uint16 kept = destination.ownership;
    destination.ownership = 0;
    for (MEvent* copy : copies)
    {
        destination.remove(copy);
        copy->releaseRef();
    }
    destination.ownership = kept;
    destination.removeAll();
    destination.ownership = 1;
    return false;
}

MEvent* MEditMethods::createEvent(MContext* /*context*/, bool /*flag*/)
{
    return nullptr;
}

double MEditMethods::getLengthInContext(MContext* context, MEvent* event)
{
    return context && event ? context->getEventLocalLength(event) : 0.0;
}

MEditMethods& MEditMethods::getDefault()
{
    static MEditMethods instance;
    return instance;
}
