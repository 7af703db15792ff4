/*
 * Shows the first selected automation point through value objects made on request, and turns edits
 * of those values into undoable commands for the selected points. Data flows out through
 * updateValue, which copies a point's state into whichever values exist. It flows back through
 * update, which recognises the changed value by its address and runs applyPointValue or
 * applyEndPoint. Both gather one command per point in a macro and execute it on the root. The lane
 * that owns the point list supplies the device and parameter tag needed for the name and for plain
 * units.
 */
#include "model/automation/mparameventcontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "base/values/uyesnovalue.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"

#include <cmath>
#include <cstring>

namespace
{

MParamEvent* controllerAsPoint(MEvent* event)
{
    return event && event->isA("MParamEvent") ? static_cast<MParamEvent*>(event) : nullptr;
}

// Climbs from the point to its list and on to the list's first owner. The result is null for a
// point outside a list or a list owned by something else, so callers must check it.
MAutomationTrackEvent* controllerLaneOf(MParamEvent* point)
{
    MDataNode* list = point ? point->getParentNode() : nullptr;
    MEvent* owner = list ? list->getFirstOwner() : nullptr;
    return owner && owner->isA("MAutomationTrackEvent") ? static_cast<MAutomationTrackEvent*>(owner)
                                                        : nullptr;
}

CmObject* createSingle(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    // Both registrations below use this function, so the controller starts with the one event
    // found in the context. Null is returned when that is no automation point.
    auto* event = static_cast<MEvent*>(CmObject::castFromUnknown(context, "MParamEvent"));
    return event ? new MParamEventController({event}, nullptr) : nullptr;
}

void registerControllers()
{
    if (FComponentRegistry* registry = FComponentRegistry::instance())
    {
        registry->registerComponent("EventController", "MParamEvent", 1, createSingle);
        registry->registerComponent("MultiEventController", "MParamEvent", 2147483647, createSingle);
    }
}

FInitializer gParamControllerRecord(registerControllers, "MParamEventController");

} // namespace

MParamEventController::~MParamEventController()
{
    // Each value exists only if getValue was asked for it, hence the null checks.
    if (name) name->releaseRef();
    if (point) point->releaseRef();
    if (endPoint) endPoint->releaseRef();
}

MParamEvent* MParamEventController::currentPoint() const
{
    return controllerAsPoint(getFirstEvent());
}

std::vector<MParamEvent*> MParamEventController::points() const
{
    std::vector<MParamEvent*> out;
    for (MEvent* event : getSelection())
        if (MParamEvent* p = controllerAsPoint(event)) out.push_back(p);
    return out;
}

UValue* MParamEventController::getValue(const char* key)
{
    MParamEvent* current = currentPoint();
    MAutomationTrackEvent* lane = controllerLaneOf(current);
    PDeviceNode* device = lane ? lane->getDeviceNode() : nullptr;
    const int32 tag = lane ? lane->getParameterTag() : -1;
    if (key && std::strcmp(key, "type") == 0)
    {
        // The text is made once and kept: updateValue does not renew it. The fallback covers a
        // missing lane or device as well as an empty name.
        if (!name)
        {
            Veltraxon::String text;
            if (!device || !device->getParameterName(tag, text) || text.isEmpty())
                text.assign(UTranslator::global()->translate(u"No Automation Object"));
            text.toWideString();
            name = new UStringValue(text.text16());
        }
        return name;
    }
    if (key && std::strcmp(key, "value") == 0)
    {
        if (!point)
        {
            // The clone brings the parameter's kind and range along but is a separate object, so
            // loading a point's value into it does not set the device's parameter. Without a proxy
            // target a plain 0 to 1 value stands in.
            UValue* own = device ? device->getParameterByTag(tag) : nullptr;
            UValue* target =
                own && own->isA("UValueProxy") ? static_cast<UValueProxy*>(own)->getTarget() : nullptr;
            point = target ? static_cast<UValue*>(target->clone()) : new UFloatValue(0.0f, 1.0f);
            point->setFormatter(this, kValueTag, false);
            point->setEditBracketing(false);
            point->setEnabled(true);
            // Must follow the assignment of the member, because updateValue skips values that do
            // not exist yet.
            updateValue(kValueTag, current, getContext());
        }
        return point;
    }
    if (key && std::strcmp(key, "isEndPoint") == 0)
    {
        if (!endPoint)
        {
            endPoint = new UYesNoValue;
            endPoint->setFormatter(this, kEndPointTag, false);
            endPoint->setEditBracketing(false);
            updateValue(kEndPointTag, current, getContext());
        }
        return endPoint;
    }
    return MEventInfoController::getValue(key);
}

void MParamEventController::updateValue(int32 tag, MEvent* event, MContext* context)
{
    MParamEvent* p = controllerAsPoint(event);
    if (!p)
    {
        MEventInfoController::updateValue(tag, event, context);
        return;
    }
    if ((tag == kValueTag || tag == kUpdateAllTag) && point)
        point->setNormalizedValue(p->getParamValue(), false);
    if ((tag == kEndPointTag || tag == kUpdateAllTag) && endPoint)
        endPoint->setValue(p->isEndPoint() ? 1 : 0);
    if (tag == kUpdateAllTag) MEventInfoController::updateValue(tag, event, context);
}

bool MParamEventController::getFlag(const char* key)
{
    // Asking for a flag creates the point value if necessary, since the kind is read from it.
    UValue* value = getValue("value");
    if (!key || !value) return false;
    if (std::strcmp(key, "toggleType") == 0) return value->getKind() == 1;
    if (std::strcmp(key, "discreteType") == 0) return value->getKind() == 3;
    return false;
}

void MParamEventController::update(CmObject* sender, int32 code)
{
    // The null test matters: before the values are made the members are null too, and a null
    // sender would match them.
    if (sender && sender == point)
    {
        applyPointValue();
        return;
    }
    if (sender && sender == endPoint)
    {
        applyEndPoint();
        return;
    }
    MEventInfoController::update(sender, code);
}

bool MParamEventController::applyPointValue()
{
    const std::vector<MParamEvent*> selected = points();
    MAutomationTrackEvent* lane = selected.empty() ? nullptr : controllerLaneOf(selected.front());
    PDeviceNode* device = lane ? lane->getDeviceNode() : nullptr;
    if (!device || !point) return false;
    const int32 tag = lane->getParameterTag();
    auto plain = [&](double normalized) { return device->normalizedToPlain(tag, normalized); };
    const double minimum = plain(0.0);
    const double maximum = plain(1.0);
    // The first point sets the distance for the whole selection. If it stands at 50 in plain units
    // and the user enters 70, the delta is 20.
    double delta = plain(point->getNormalized()) - plain(selected.front()->getParamValue());
    for (MParamEvent* p : selected)
    {
        const double value = plain(p->getParamValue());
        // Shrinks the delta until each point fits. With a range of 0 to 100, points at 50 and 90
        // and a delta of 20, the second would reach 110, so the delta drops to 10 and the points
        // end at 60 and 100. One pass is enough for points inside the range, as the delta only
        // moves towards zero.
        if (value + delta > maximum)
            delta -= value + delta - maximum;
        else if (value + delta < minimum)
            delta += minimum - (value + delta);
    }
    // Measured in plain units after limiting, so a selection already held at the border yields no
    // undo step.
    if (std::fabs(delta) <= 0.0001) return false;
    auto* macro = new MMacroCommand;
    for (MParamEvent* p : selected)
    {
        // The delta is added in plain units and converted back per point; adding it to normalised
        // values would distort the distances on a curved scale.
        const double moved = device->plainToNormalized(tag, plain(p->getParamValue()) + delta);
        macro->add(new MParamValueCommand(p, p->getParentNode(), static_cast<float>(moved)));
    }
    MRoot* root = getContext() ? getContext()->getRoot() : lane->getPointList()->getRoot();
    const bool done = MMacroCommand::executeIfNotEmpty(
        macro, UTranslator::global()->translate(u"Set Automation Value"), root);
    macro->releaseRef();
    return done;
}

bool MParamEventController::applyEndPoint()
{
    if (!endPoint) return false;
    const bool mark = endPoint->getValue() != 0;
    auto* macro = new MMacroCommand;
    MRoot* root = nullptr;
    for (MParamEvent* p : points())
    {
        // Points already in the wanted state are left out. A mixed selection therefore ends
        // uniform, and a selection that already agrees leaves the macro empty.
        if (p->isEndPoint() == mark) continue;
        macro->add(new MParamEndPointCommand(p, p->getParentNode(), mark));
        if (!root && p->getParentNode()) root = p->getParentNode()->getRoot();
    }
    // The context's root takes precedence; the root of the first changed point serves when there
    // is no context.
    if (getContext()) root = getContext()->getRoot();
    const bool done = MMacroCommand::executeIfNotEmpty(
        macro, UTranslator::global()->translate(u"Set Automation Terminator State"), root);
    macro->releaseRef();
    return done;
}
