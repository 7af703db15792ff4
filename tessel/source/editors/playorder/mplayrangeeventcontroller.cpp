/*
 * Registers two factories that build the info-line controller of play ranges. One takes a single
 * range from its context and passes it on; the other only checks that the context is a range and
 * creates a controller without one. The registration runs through a static FInitializer and does
 * nothing without a component registry.
 */
#include "editors/playorder/mplayrangeeventcontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "model/events/mevent.h"

namespace
{

std::vector<MEvent*> playRangeSelection(MEvent* event)
{
    // A null event gives an empty selection, not a list holding null; the multi-event factory
    // relies on this through the constructor's default argument.
    return event ? std::vector<MEvent*>{event} : std::vector<MEvent*>{};
}

CmObject* createPlayRangeController(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    auto* event = static_cast<MEvent*>(CmObject::castFromUnknown(context, "MPlayRangeEvent"));
    return event ? new MPlayRangeEventController(event) : nullptr;
}

CmObject* createPlayRangeMultiController(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    return CmObject::castFromUnknown(context, "MPlayRangeEvent") ? new MPlayRangeEventController : nullptr;
}

void registerPlayRangeControllers()
{
    if (FComponentRegistry* registry = FComponentRegistry::instance())
    {
        registry->registerComponent("EventController", "MPlayRangeEvent", 1, createPlayRangeController);
        registry->registerComponent("MultiEventController", "MPlayRangeEvent", 2147483647,
                                    createPlayRangeMultiController);
    }
}

FInitializer gPlayRangeControllerRecord(registerPlayRangeControllers, "MPlayRangeEventController");

} // namespace

MPlayRangeEventController::MPlayRangeEventController(MEvent* event)
    : MEventInfoController(playRangeSelection(event), nullptr)
{
}
