#include "model/editing/meditmethods.h"

#include "base/containers/cmcontainer.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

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

bool MEditMethods::duplicateObjects(MRoot* /*root*/, const CmContainer& source, CmContainer& destination,
                                    int32 mode)
{
    CmIterator* iterator = source.newIterator();
    bool copied = true;
    while (iterator && !iterator->done())
    {
        CmObject* object = iterator->next();
        if (!object || !object->isA("MEvent"))
        {
            copied = false;
            break;
        }
        auto* event = static_cast<MEvent*>(object);
        int32 depth = 0;
        if (mode == 1)
            depth = 2;
        else if (mode == 2)
            depth = event->getChildNode() && event->getChildNode()->instanceCount() > 1 ? 2 : 0;
        MEvent* copy = event->duplicate(depth);
        if (!copy || !destination.add(copy))
        {
            if (copy) copy->releaseRef();
            copied = false;
            break;
        }
        // One reference each, whatever the destination's mode.
        if (destination.ownership == 2) copy->releaseRef();
    }
    delete iterator;
    if (!copied)
    {
        // The copies made so far go with the failure.
        destination.ownership = 1;
        destination.removeAll();
    }
    return copied;
}
