#include "model/editing/meditmethods.h"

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
