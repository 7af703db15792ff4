#include "editors/controllers/mcontextlistvalue.h"

#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/timeview/mtimeview.h"
#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"

MContextListValue::MContextListValue(const CmLinkedList* list) : UIntValue(0, 1), list(list) {}

int32 MContextListValue::getMax() const
{
    return list ? list->count() - 1 : 0;
}

void MContextListValue::toString(Veltraxon::String& out) const
{
    if (!list) return;
    CmObject* object = list->at(getValue());
    if (!object || !object->isA("MContext")) return;
    if (MEvent* owner = static_cast<MContext*>(object)->getOwner()) out.assign(owner->getName());
}

namespace
{

bool holds(const CmArray& list, const CmObject* object)
{
    if (!object) return false;
    for (int32 i = 0, n = list.count(); i < n; ++i)
        if (list.at(i) == object) return true;
    return false;
}

} // namespace

bool MTimeEditorActionFilter::acceptsOne(GAction* action)
{
    auto* command = dynamic_cast<MCommand*>(action ? action->getObject("Command") : nullptr);
    if (!command || !controller) return false;
    CmArray nodes(10, 10);
    CmArray events(10, 10);
    command->collectObjects(&nodes, &events);
    if (MRoot* root = controller->getRoot())
        if (MTempoTrackEvent* tempo = root->getTempoTrackEvent();
            tempo && holds(nodes, tempo->getChildNode()))
            return true;
    const CmLinkedList& contexts = controller->getContexts();
    for (int32 i = 0, n = contexts.count(); i < n; ++i)
    {
        auto* context = static_cast<MContext*>(contexts.at(i));
        if (holds(nodes, context->getContentNode()) || holds(events, context->getOwner())) return true;
    }
    for (int32 i = 0, n = contexts.count(); i < n; ++i)
    {
        MDataNode* node = static_cast<MContext*>(contexts.at(i))->getContentNode();
        MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
        if (!accessor) continue;
        bool found = false;
        while (!found)
        {
            MEvent* event = accessor->next();
            if (!event) break;
            MDataNode* content = event->getChildNode();
            if (!content) break;
            found = holds(nodes, content);
        }
        accessor->release();
        if (found) return true;
    }
    return false;
}

bool MTimeEditorActionFilter::accepts(GAction* action)
{
    if (!action) return false;
    if (acceptsOne(action)) return true;
    for (int32 i = 0, n = action->countSubActions(); i < n; ++i)
        if (accepts(action->getSubAction(i))) return true;
    return false;
}

bool MConstructorEventFilter::accepts(MEvent* event)
{
    if (!event || !constructor || !view || !constructor->canEdit(event)) return false;
    MContext* context = view->contextOfEvent(event);
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    if (!methods || !methods->canInsert(context, event)) return false;
    MEvent* track = context->getTrack();
    return !track || !track->isLocked();
}
