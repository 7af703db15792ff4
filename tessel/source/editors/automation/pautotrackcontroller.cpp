#include "editors/automation/pautotrackcontroller.h"

#include "model/automation/mautomationnode.h"

// Interface first; the bodies follow.

PAutoTagListValue::PAutoTagListValue(PAutoTrackController* owner, MAutomationTrackEvent* lane)
    : UMenuValue(nullptr, true), controller(owner), track(lane)
{
}

PAutoTagListValue::~PAutoTagListValue()
{
    clearEntries();
}

void PAutoTagListValue::buildMenu() {}
bool PAutoTagListValue::notify(FMessage& message)
{
    return UMenuValue::notify(message);
}
void PAutoTagListValue::selectItem(int32 /*itemTag*/) {}
bool PAutoTagListValue::selectCurrent()
{
    return false;
}
PParameterDescription* PAutoTagListValue::getEntry(int32 index) const
{
    return index >= 0 && index < countEntries() ? entries[static_cast<size_t>(index)] : nullptr;
}
void PAutoTagListValue::parameterText(PDeviceNode*, PDeviceNode*, int32, Veltraxon::String& out)
{
    out = {};
}
void PAutoTagListValue::clearEntries()
{
    entries.clear();
}
void PAutoTagListValue::addEntry(const Veltraxon::String&, PDeviceNode*, int32) {}
void PAutoTagListValue::addDeviceEntries(PDeviceNode*, PDeviceNode*, bool) {}

PAutoTrackController::PAutoTrackController(MAutomationTrackEvent* track) : PTrackController(track) {}
PAutoTrackController::~PAutoTrackController() = default;
void PAutoTrackController::update(CmObject* sender, int32 message)
{
    PTrackController::update(sender, message);
}
int32 PAutoTrackController::handleNotify(FMessage& message)
{
    return PTrackController::handleNotify(message);
}
UValue* PAutoTrackController::getValue(const char8* name)
{
    return PTrackController::getValue(name);
}
UView* PAutoTrackController::createSubObject(FViewNode* node)
{
    return PTrackController::createSubObject(node);
}
bool PAutoTrackController::checkCondition(const char8* name)
{
    return PTrackController::checkCondition(name);
}
UView* PAutoTrackController::adaptView(UView* view, FViewNode* node)
{
    return PTrackController::adaptView(view, node);
}
void PAutoTrackController::setFrozen(bool frozen)
{
    setReadOnly(frozen);
}
void PAutoTrackController::setReadOnly(bool state)
{
    flags = state ? flags | kReadOnly : flags & ~kReadOnly;
}
MAutomationTrackEvent* PAutoTrackController::getAutomationTrackEvent() const
{
    return static_cast<MAutomationTrackEvent*>(getTrack());
}
MAutomationNode* PAutoTrackController::getAutomationNode() const
{
    return nullptr;
}
void PAutoTrackController::syncSwitches() {}
void PAutoTrackController::registerComponents() {}
void PAutoTrackController::removeAuto() {}
void PAutoTrackController::runAddDialog() {}
void PAutoTrackController::removeParameter() {}
void PAutoTrackController::removeUnused() {}
void PAutoTrackController::selectTrack(int32, PDeviceNode*) {}
bool PAutoTrackController::addTrack()
{
    return false;
}
void PAutoTrackController::refreshDevice() {}
void PAutoTrackController::refreshName() {}
void PAutoTrackController::refreshParameterName() {}
void PAutoTrackController::setLocked(bool) {}
void PAutoTrackController::applyMute(bool) {}
void PAutoTrackController::observe(bool) {}
