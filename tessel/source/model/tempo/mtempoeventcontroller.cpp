/*
 * Shows the tempo and function of selected tempo events as two editable values and turns entries
 * into commands. getValue makes each value on first request and fills it through updateValue,
 * which copies from the event into the value. makeCommand goes the other way, from an entered
 * value to a command for one event, or to a refusal. A tag ties each value to its field, and other
 * tags go to the base class.
 */
#include "model/tempo/mtempoeventcontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "model/contexts/mcontext.h"
#include "model/tempo/mtempocommands.h"
#include "model/tempo/mtempoevent.h"

#include <cmath>
#include <cstring>

namespace
{

// Prefers the content node and falls back to the track node. A null context gives a null node.
MDataNode* controllerNodeOf(MContext* context)
{
    if (!context) return nullptr;
    return context->getContentNode() ? context->getContentNode() : context->getTrackNode();
}

// The class check comes before the cast, so null and events of other classes both come out as
// null.
MTempoEvent* controllerAsTempo(MEvent* event)
{
    return event && event->isA("MTempoEvent") ? static_cast<MTempoEvent*>(event) : nullptr;
}

CmObject* createController(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    auto* event = static_cast<MEvent*>(CmObject::castFromUnknown(context, "MTempoEvent"));
    if (!event) return nullptr;
    return new MTempoEventController({event}, nullptr);
}

void registerControllers()
{
    if (FComponentRegistry* registry = FComponentRegistry::instance())
    {
        registry->registerComponent("EventController", "MTempoEvent", 1, createController);
        registry->registerComponent("MultiEventController", "MTempoEvent", 2147483647, createController);
    }
}

FInitializer gTempoControllerRecord(registerControllers, "MTempoEventController");

} // namespace

MTempoEventController::~MTempoEventController()
{
    if (tempo) tempo->releaseRef();
    if (function) function->releaseRef();
}

UValue* MTempoEventController::getValue(const char* name)
{
    if (name && std::strcmp(name, "tempo") == 0)
    {
        if (!tempo)
        {
            tempo = new UFloatValue(0.0f, 300.0f);
            tempo->setFormatter(this, kTempoTag, false);
            // The member must be set before this call, since updateValue skips a value that is
            // still null.
            updateValue(kTempoTag, getFirstEvent(), getContext());
        }
        return tempo;
    }
    if (name && std::strcmp(name, "function") == 0)
    {
        if (!function)
        {
            function = new UIntValue(0, 1);
            function->setFormatter(this, kFunctionTag, false);
            updateValue(kFunctionTag, getFirstEvent(), getContext());
        }
        return function;
    }
    return MEventInfoController::getValue(name);
}

void MTempoEventController::updateValue(int32 tag, MEvent* event, MContext* context)
{
    MTempoEvent* tempoEvent = controllerAsTempo(event);
    if (!tempoEvent)
    {
        MEventInfoController::updateValue(tag, event, context);
        return;
    }
    if ((tag == kTempoTag || tag == kUpdateAllTag) && tempo) tempo->setFloat(tempoEvent->getBpm());
    if ((tag == kFunctionTag || tag == kUpdateAllTag) && function)
        function->setValue(tempoEvent->getFunctionValue());
    // An update of everything fills the two values above and still goes on to the base class for
    // its own fields.
    if (tag != kTempoTag && tag != kFunctionTag) MEventInfoController::updateValue(tag, event, context);
}

MCommand* MTempoEventController::makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value,
                                             bool& refused, bool& performed, MEvent* reference,
                                             MContext* referenceContext, bool relative)
{
    MTempoEvent* tempoEvent = controllerAsTempo(event);
    if (tag >= kFunctionTag && !tempoEvent) return nullptr;
    if (!tempoEvent || !value || (tag != kTempoTag && tag != kFunctionTag))
        return MEventInfoController::makeCommand(tag, event, context, value, refused, performed, reference,
                                                 referenceContext, relative);

    MTempoEvent* referenceTempo = relative ? controllerAsTempo(reference) : nullptr;
    if (tag == kTempoTag)
    {
        const double entered = value->isA("UFloatValue") ? static_cast<UFloatValue*>(value)->getFloat()
                                                         : static_cast<double>(value->getValue());
        // In relative mode the event moves by as much as the reference would: with the event at
        // 120, the reference at 100 and 110 entered, the result is 130.
        const double bpm =
            referenceTempo ? tempoEvent->getBpm() + (entered - referenceTempo->getBpm()) : entered;
        // The negated test also refuses a NaN, which fails both comparisons.
        if (!(bpm >= 0.0 && bpm < 300.0))
        {
            refused = true;
            return nullptr;
        }
        return new MSetTempoCommand(tempoEvent, controllerNodeOf(context), static_cast<float>(bpm));
    }
    const double entered = static_cast<double>(value->getValue());
    // Relative entry works on the function too: an event at 0 with a reference at 1 and 0 entered
    // gives -1, which is refused below.
    const double result =
        referenceTempo ? tempoEvent->getFunctionValue() + (entered - referenceTempo->getFunctionValue())
                       : entered;
    if (!(result >= 0.0 && result <= 1.0))
    {
        refused = true;
        return nullptr;
    }
    // Truncation lets only a full 1 become a ramp; 0.7 becomes 0, a jump.
    return new MTempoTypeCommand(tempoEvent, controllerNodeOf(context),
                                 static_cast<int32>(std::trunc(result)));
}
