// The device controller's share of the parameter flow: host values to the
// processor (queued in the pending ring), the plug-in's editor to the host
// values and the automation, and the processor's changes back to the GUI in
// the idle pass. See qebparameterflow.h for the hand-over between threads.

#include "audio/plugins/device/qebctrlinternaleffect.h"

#include "audio/plugins/device/qebeventports.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/ports/pport.h"
#include "platform/threads/monotonic.h"
#include "transport/transport/tgtransport.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// Returns null both for a null pointer and for a value of another class, so callers need a single
// check. The class is confirmed by isA() before the cast.
QebParamValue* asParamValue(UValue* value)
{
    return value && value->isA("QebParamValue") ? static_cast<QebParamValue*>(value) : nullptr;
}

} // namespace

void QebCtrlInternalEffect::connectParameterFlow()
{
    // Without a root unit the flow is still attached, with room for 0 parameters.
    int32 count = 0;
    if (QebUnitNode* root = getRootUnit()) count = root->totalParameterCount();
    flow.attach(count, inputChanges, outputChanges, changeHistory, inputEvents, outputEvents);
    flow.setControllerEvents(controllerEventInput);
    // A rate of 0 or less is not passed on, so the flow keeps what it had until a usable rate is
    // known.
    if (effect && effect->getSampleRate() > 0.0) flow.setSampleRate(effect->getSampleRate());
    connectEventPorts();
    // The idle pass is only requested when there is a component; disconnectParameterFlow() ends
    // it.
    if (component) UController::instance().addIdleClient(this);
}

void QebCtrlInternalEffect::connectEventPorts()
{
    // Both arrays start out as null and have kMaxEventPorts slots. The counts below are clamped to
    // that size, so a device with more MIDI ports has the surplus ignored rather than written past
    // the end.
    IQebEventInput* inputs[QebParameterFlow::kMaxEventPorts] = {};
    IQebEventOutput* outputs[QebParameterFlow::kMaxEventPorts] = {};
    int32 inputCount = std::min(countInputPorts("midi"), QebParameterFlow::kMaxEventPorts);
    int32 outputCount = std::min(countOutputPorts("midi"), QebParameterFlow::kMaxEventPorts);
    const bool instrument = isInstrumentPlugin();
    for (int32 i = 0; i < inputCount; ++i)
    {
        // A port without the event interface leaves null in its own slot and does not shift the
        // others: if the middle one of three ports is foreign, the flow gets {port 0, null, port
        // 2} with a count of 3.
        auto* port = dynamic_cast<IQebEventInputPort*>(getInputPort(i, "midi"));
        inputs[i] = port;
        if (!port) continue;
        if (effect && effect->getSampleRate() > 0.0) port->setEventRate(effect->getSampleRate());
        // Instruments map MIDI controllers to parameters.
        if (instrument && controller && !controllerEventInput) port->bindController(controller, i);
    }
    for (int32 i = 0; i < outputCount; ++i)
        outputs[i] = dynamic_cast<IQebEventOutputPort*>(getOutputPort(i, "midi"));
    flow.setEventInputs(inputs, inputCount);
    flow.setEventOutputs(outputs, outputCount);
}

void QebCtrlInternalEffect::disconnectParameterFlow()
{
    // Goes first so that no idle pass is started for this device once the flow below has been
    // released.
    UController::instance().removeIdleClient(this);
    // Gives back the references that editValue() took when it latched these values.
    for (QebParamValue* value : latched)
        value->release();
    latched.clear();
    // The transport may already be gone, in which case there is nothing to unregister from, and
    // the flag is reset all the same.
    if (transportListening)
        if (TGTransport* transport = TGTransport::getGlobal()) transport->removeListener(&latchListener);
    transportListening = false;
    // The flow drops its event ports before it is released.
    flow.setEventInputs(nullptr, 0);
    flow.setEventOutputs(nullptr, 0);
    flow.release();
}

// ----- Path 1: host values to the processor -----

bool QebCtrlInternalEffect::valueChanged(UValue* value, double time)
{
    if (!value) return false;
    QebParamValue* parameter = asParamValue(value);
    // The device's own values go to the device node.
    if (!parameter || static_cast<int32>(parameter->getParameterTag()) < kTagBase)
        return QebCtrlEffect::valueChanged(value, time);
    // The value is read from the parameter itself, so callers must store the new value before they
    // call. The time argument plays no part for plug-in parameters.
    const float normalized = parameter->getNormalized();
    // The plug-in's controller and its processor are told separately: the controller directly
    // here, the processor through the flow's queue. Either may be missing, and the change still
    // counts as handled.
    if (controller) controller->setNormalizedValue(parameter->getParameterId(), normalized);
    if (component) flow.queue(*parameter, normalized);
    return true;
}

bool QebCtrlInternalEffect::acceptValueChange(UValue* value, double time)
{
    QebParamValue* parameter = asParamValue(value);
    if (!parameter || static_cast<int32>(parameter->getParameterTag()) < kTagBase)
        return QebCtrlEffect::acceptValueChange(value, time);
    // Plug-in parameters take the same route as an ordinary change, so both entry points update
    // controller and queue alike.
    return valueChanged(value, time);
}

void QebCtrlInternalEffect::setAutomationLink(IDeviceAutomation* link)
{
    // The processing thread lets go of the old link before the node does.
    ownAutomation.setLink(link);
    QebCtrlEffect::setAutomationLink(link);
}

void QebCtrlInternalEffect::parameterChanged(QebParamValue* value)
{
    if (!value) return;
    // The knob-mode controller changed it itself: queue it now.
    if (knobMode) value->setPending(false);
    // Recording takes the place of the direct route: with an automation client and edit bracketing
    // the change goes to recordValue(), and valueChanged() is not called from here.
    if (automationClient && value->hasEditBracketing())
        automationClient->recordValue(cursorTime(), this, value);
    else
        valueChanged(value, -1.0);
}

double QebCtrlInternalEffect::cursorTime() const
{
    TGTransport* transport = TGTransport::getGlobal();
    // Without a transport, edits are recorded at time 0.
    return transport ? transport->getCursorTime() : 0.0;
}

// ----- Path 2: the plug-in's editor to the host -----

tresult QebCtrlInternalEffect::editStarted(ParamID id)
{
    QebParamValue* value = asParamValue(getValueByTag(static_cast<int32>(id) + kTagBase));
    // An ID the host has no value for is still answered with kResultOk, here as well as in
    // editValue() and editEnded().
    if (!value) return kResultOk;
    // Set before recording, so that the recorded point already belongs to a running edit.
    value->setEditingFlag(true);
    // In knob mode the pending mark covers exactly the span of the call and is taken off again
    // before returning. The early return above comes before it is set, so it cannot stay behind.
    if (knobMode) value->setPending(true);
    if (automationClient && value->hasEditBracketing())
        automationClient->recordValue(cursorTime(), this, value);
    if (knobMode) value->setPending(false);
    return kResultOk;
}

tresult QebCtrlInternalEffect::editValue(ParamID id, ParamValue normalized)
{
    QebParamValue* value = asParamValue(getValueByTag(static_cast<int32>(id) + kTagBase));
    if (!value) return kResultOk;
    if (knobMode) value->setPending(true);
    TGTransport* transport = TGTransport::getGlobal();
    // An edit without its start while automation is written: latched until
    // the transport stops.
    if (!value->isEditing() && !value->isEditBegun() && automationClient && value->hasEditBracketing() &&
        automationClient->isWriting() && transport && transport->getTransportState() == 3)
    {
        // While this flag is set, further edits of the same value skip this branch.
        // transportStopped() clears it for the latched values.
        value->setEditingFlag(true);
        // The listener is added along with the first latched value only. The result is kept so
        // that removal is attempted only after a successful addListener().
        if (latched.empty()) transportListening = transport->addListener(&latchListener);
        latched.push_back(value);
        // Each entry in the list holds its own reference, given back by transportStopped() or
        // disconnectParameterFlow().
        value->addRef();
    }
    // Must come before the two calls below: neither is passed the number, and valueChanged() reads
    // it back from the parameter.
    value->setNormalizedValue(static_cast<float>(normalized), true);
    if (automationClient && value->hasEditBracketing())
        automationClient->recordValue(cursorTime(), this, value);
    else
        valueChanged(value, -1.0);
    if (knobMode) value->setPending(false);
    return kResultOk;
}

tresult QebCtrlInternalEffect::editEnded(ParamID id)
{
    QebParamValue* value = asParamValue(getValueByTag(static_cast<int32>(id) + kTagBase));
    // An end without a running edit is ignored, so it records no point and queues nothing.
    if (!value || !value->isEditing()) return kResultOk;
    if (knobMode) value->setPending(true);
    // The controller's own value wins at the end of an edit.
    if (controller) value->setNormalizedValue(controller->normalizedValue(id), true);
    // Cleared before recording, so the last point is written with the edit already closed.
    value->setEditingFlag(false);
    if (automationClient && value->hasEditBracketing())
        automationClient->recordValue(cursorTime(), this, value);
    else
        valueChanged(value, -1.0);
    if (knobMode) value->setPending(false);
    return kResultOk;
}

// Closes the edits that editValue() latched, since the plug-in never announced their start.
bool QebCtrlInternalEffect::transportStopped()
{
    for (QebParamValue* value : latched)
    {
        // The order matters: close the edit, record its last point, and only then let go of the
        // reference, as the value may not outlive the release.
        value->setEditingFlag(false);
        if (automationClient) automationClient->recordValue(cursorTime(), this, value);
        value->release();
    }
    latched.clear();
    // Unregistering here lets the next latched edit register again, because editValue() adds the
    // listener whenever the list is empty.
    if (transportListening)
        if (TGTransport* transport = TGTransport::getGlobal()) transport->removeListener(&latchListener);
    transportListening = false;
    return true;
}

void QebCtrlInternalEffect::setAutomationClient(IQebAutomationClient* client)
{
    // Device and flow have to refer to the same client. With null, editor changes go through
    // valueChanged() again instead of being recorded.
    automationClient = client;
    flow.setAutomationClient(client);
}

// ----- Per block (processing thread) -----

void QebCtrlInternalEffect::supplyBlock(double start, double length, QebEffectBlock& block) QUIVRA_NONBLOCKING
{
    // The clock only stamps what comes in as events: without an event list
    // there is nothing to stamp, and the read would cost every block.
    const int64 systemTime = flow.getInputEvents() ? Platform::monotonicNanoseconds() : 0;
    // Events and parameter changes are collected for the same span, from start to start + length.
    block.inputEvents = flow.collectInputEvents(start, start + length, systemTime, 0.0);
    block.inputChanges = flow.collectInputChanges(start, start + length, true, false);
    block.outputChanges = &outputChanges;
    // May be null when the device has no output event list.
    block.outputEvents = outputEvents;
    // When the flow has nothing to hand over, the block gets the device's own list, so its
    // inputChanges pointer is never null.
    if (!block.inputChanges) block.inputChanges = &inputChanges;
}

// The parameter part of supplyBlock() alone: the event lists and the output changes in the block
// are left as they were.
void QebCtrlInternalEffect::supplyChanges(double start, double length,
                                          QebEffectBlock& block) QUIVRA_NONBLOCKING
{
    block.inputChanges = flow.collectInputChanges(start, start + length, true, false);
    if (!block.inputChanges) block.inputChanges = &inputChanges;
}

void QebCtrlInternalEffect::blockProcessed(double samplePosition, int64 systemTime,
                                           double blockTime) QUIVRA_NONBLOCKING
{
    // Without an allocated flow nobody reads the output, so it is emptied here. Otherwise what the
    // processor wrote would pile up from block to block.
    if (!flow.isAllocated())
    {
        outputChanges.clear();
        if (outputEvents) outputEvents->clear();
        return;
    }
    flow.blockProcessed(samplePosition, systemTime, blockTime);
}

// ----- Idle pass (GUI thread) -----

void QebCtrlInternalEffect::idle(int64 milliseconds)
{
    // The activity display is refreshed at most once in every 150 ms: after a refresh at 1000, a
    // pass at 1150 is skipped and one at 1151 goes through. Events arriving in between are
    // reported by the next refresh.
    if (midiInput && milliseconds - lastActivityTime > 150)
    {
        lastActivityTime = milliseconds;
        midiActivity.setValue(flow.takeEventsArrived() ? 1 : 0);
    }
    // Stands before the activity check, so that ports release their events for an inactive device
    // too.
    for (int32 i = 0; i < countInputPorts("midi"); ++i)
        if (auto* port = dynamic_cast<IQebEventInputPort*>(getInputPort(i, "midi"))) port->releaseEvents();
    if (!isActive()) return;
    // Runs before the pending check, so that changes which get into the queue on this retry are
    // counted by it.
    flow.retryWaiting();
    // Changes reach the plug-in even while it processes no audio: the
    // operator flushes when the generation moved.
    if (flow.hasPending() && effect) effect->raiseChangeGeneration();
    // Most of the remaining work is avoided when the processor reported nothing, including the
    // clock read.
    if (!flow.historyMayHoldChanges()) return;
    const auto now = static_cast<double>(Platform::monotonicNanoseconds());
    flow.applyHistory(
        now,
        [](void* context, ParamID id, float normalized)
        {
            auto* device = static_cast<QebCtrlInternalEffect*>(context);
            QebParamValue* value = asParamValue(device->getValueByTag(static_cast<int32>(id) + kTagBase));
            if (!value) return;
            // Updates the host value and the controller without calling valueChanged(), so a
            // change that came from the processor is not queued back to it here.
            value->setNormalizedValue(normalized, true);
            if (device->controller) device->controller->setNormalizedValue(id, normalized);
        },
        this);
}

bool QebCtrlInternalEffect::notify(FMessage& message)
{
    // Preset messages get the first look; `answer` is only meaningful when notifyPresets() returns
    // true.
    if (bool answer = false; notifyPresets(message, answer)) return answer;
    if (message.isMessage("Idle"))
    {
        idle(message.getInt("Time"));
        return true;
    }
    return QebCtrlEffect::notify(message);
}

// ----- Values by path -----

namespace
{

// The index after `prefix`, or -1 when the path is not prefix + digits.
int32 indexAfter(const char8* path, const char8* prefix)
{
    const std::size_t length = std::strlen(prefix);
    // A bare prefix is refused as well: "param12" gives 12, while "param" and "param1x" both give
    // -1.
    if (std::strncmp(path, prefix, length) != 0 || path[length] == 0) return -1;
    int32 index = 0;
    for (const char8* c = path + length; *c; ++c)
    {
        // The limit is tested before multiplying, which keeps int32 from overflowing: the largest
        // index that may still grow is 100000000, and one more digit makes at most 1000000009.
        if (*c < '0' || *c > '9' || index > 100000000) return -1;
        index = index * 10 + (*c - '0');
    }
    return index;
}

} // namespace

UValue* QebCtrlInternalEffect::findFlowValueByPath(const char8* path)
{
    if (!path) return nullptr;
    QebUnitNode* root = getRootUnit();
    // A "param" path yields the live parameter itself, whereas "title" and "unit" paths yield
    // string values made on demand.
    if (int32 index = indexAfter(path, "param"); index >= 0)
        return root ? root->parameterAtGlobalIndex(index) : nullptr;
    if (indexAfter(path, "title") < 0 && indexAfter(path, "unit") < 0) return nullptr;
    // Asking again for the same path returns the same object. The list keeps the reference from
    // its creation until releasePathValues(), so callers are handed a borrowed pointer.
    for (auto& entry : pathValues)
        if (entry.first == path) return entry.second;
    auto* value = new UStringValue;
    pathValues.emplace_back(path, value);
    // Fills in the new entry and refreshes the older ones. An index without a parameter still gets
    // a value, which simply receives no text.
    updatePathValues();
    return value;
}

void QebCtrlInternalEffect::updatePathValues()
{
    QebUnitNode* root = getRootUnit();
    for (auto& entry : pathValues)
    {
        // findFlowValueByPath() admits only "title" and "unit" paths, so whatever is not a title
        // must be a unit.
        const bool title = entry.first.compare(0, 5, "title") == 0;
        const int32 index = indexAfter(entry.first.c_str(), title ? "title" : "unit");
        QebParamValue* parameter = root ? root->parameterAtGlobalIndex(index) : nullptr;
        // An entry whose parameter no longer exists keeps its last text.
        if (!parameter) continue;
        entry.second->setString(title ? parameter->getTitle() : parameter->getUnits());
    }
}

void QebCtrlInternalEffect::releasePathValues()
{
    for (auto& entry : pathValues)
        entry.second->release();
    pathValues.clear();
}

// ----- Queries -----

bool QebCtrlInternalEffect::hasProperty(const char8* name)
{
    if (!name) return false;
    QebUnitNode* root = getRootUnit();
    if (std::strcmp(name, "hasProgram") == 0) return true;
    if (std::strcmp(name, "multiProgram") == 0)
        return root && root->getProgramList() && root->getProgramList()->programCount() > 1;
    // Only the first nine characters count, so any suffix after "hasBypass" gets the same answer.
    if (std::strncmp(name, "hasBypass", 9) == 0) return bypass.getTarget() != nullptr;
    struct Indexed
    {
        const char8* prefix;
        bool (*answer)(QebParamValue& value);
    };
    // Properties made of a prefix and a global parameter index: "isReadOnly3" asks about the
    // parameter at index 3. Program change and bypass parameters answer false to "hasParam".
    static const Indexed kIndexed[] = {
        {"hasParam",
         [](QebParamValue& value) {
             return (value.getParameterFlags() &
                     (ParameterInfo::kIsProgramChange | ParameterInfo::kIsBypass)) == 0;
         }},
        {"isReadOnly", [](QebParamValue& value) { return !value.isEnabled(); }},
        {"isReverse", [](QebParamValue& value) { return (value.getKind() & 4) != 0; }},
    };
    for (const Indexed& entry : kIndexed)
    {
        const int32 index = indexAfter(name, entry.prefix);
        // A name with this prefix but no valid index is not an error; it goes on to the next entry
        // and finally to the base class.
        if (index < 0) continue;
        QebParamValue* value = root ? root->parameterAtGlobalIndex(index) : nullptr;
        // A valid index without a parameter behind it answers false and does not reach the base
        // class.
        return value && entry.answer(*value);
    }
    return QebCtrlEffect::hasProperty(name);
}

bool QebCtrlInternalEffect::isPluginParameterTag(int32 tag) const
{
    if (tag < kTagBase) return false;
    QebParamValue* value = asParamValue(const_cast<QebCtrlInternalEffect*>(this)->getValueByTag(tag));
    // A tag in the plug-in's range counts as a plug-in parameter even when no value exists for it.
    if (!value) return true;
    return (value->getParameterFlags() & (ParameterInfo::kIsProgramChange | ParameterInfo::kIsBypass)) == 0;
}

// ----- Parameters by tag -----

bool QebCtrlInternalEffect::getParameterName(int32 tag, String& out)
{
    if (tag < kTagBase) return QebCtrlEffect::getParameterName(tag, out);
    QebParamValue* value = asParamValue(getValueByTag(tag));
    if (value)
        out = value->getTitle();
    else
        out.assign(u"-");
    return true;
}

bool QebCtrlInternalEffect::getParameterShortName(int32 tag, String& out, int32 maxChars)
{
    if (tag < kTagBase) return QebCtrlEffect::getParameterShortName(tag, out, maxChars);
    getParameterName(tag, out);
    // Names are cut only when longer than the limit: with maxChars 8, a name of 9 characters loses
    // its last one. A limit of 0 or less leaves the name whole.
    if (maxChars > 0 && maxChars < out.length()) out.remove(maxChars);
    return true;
}

bool QebCtrlInternalEffect::isAutomatable(int32 tag)
{
    // The device-wide switch is asked first and therefore rules out the device's own tags too.
    if (!isAutomationEnabled()) return false;
    if (tag < kTagBase) return QebCtrlEffect::isAutomatable(tag);
    QebParamValue* value = asParamValue(getValueByTag(tag));
    if (!value) return false;
    // The unit node knows whether its own automation is off.
    QebUnitNode* root = getRootUnit();
    QebUnitNode* unit = root ? root->findNodeWithTag(tag) : nullptr;
    // If no unit claims the tag, the parameter's own setting decides.
    return unit ? unit->isAutomatable(tag) : value->isAutomatableParameter();
}

void QebCtrlInternalEffect::setParameterNormalized(int32 tag, float normalized)
{
    if (tag < kTagBase || !controller)
    {
        QebCtrlEffect::setParameterNormalized(tag, normalized);
        return;
    }
    UValue* value = getValueByTag(tag);
    // With no host value for the tag, the controller is left alone as well, so the two do not
    // drift apart.
    if (!value) return;
    value->setNormalizedValue(normalized, true);
    controller->setNormalizedValue(static_cast<uint32>(tag - kTagBase), normalized);
}

double QebCtrlInternalEffect::normalizedToPlain(int32 tag, double value)
{
    IEditController* plugin = controller ? controller->getController() : nullptr;
    // The plug-in does its own scaling. Without its controller, or for the device's own tags, the
    // base class converts.
    if (tag < kTagBase || !plugin) return QebCtrlEffect::normalizedToPlain(tag, value);
    return plugin->toPlainValue(static_cast<ParamID>(tag - kTagBase), value);
}

double QebCtrlInternalEffect::plainToNormalized(int32 tag, double value)
{
    IEditController* plugin = controller ? controller->getController() : nullptr;
    if (tag < kTagBase || !plugin) return QebCtrlEffect::plainToNormalized(tag, value);
    return plugin->toNormalizedValue(static_cast<ParamID>(tag - kTagBase), value);
}

bool QebCtrlInternalEffect::collectValues(int32 kind, int32 excludeTag, CmContainer& container)
{
    // No other kind is collected here; the container stays untouched.
    if (kind != 1) return false;
    if (QebUnitNode* root = getRootUnit())
    {
        const int32 total = root->totalParameterCount();
        for (int32 i = 0; i < total; ++i)
        {
            QebParamValue* value = root->parameterAtGlobalIndex(i);
            if (!value) continue;
            const auto tag = static_cast<int32>(value->getParameterTag());
            if (tag != excludeTag && isAutomatable(tag)) container.add(value);
        }
    }
    // Tells whether the container holds anything, which includes values the caller had already put
    // in.
    return !container.isEmpty();
}

bool QebCtrlInternalEffect::translateTag(int32 oldTag, int32& newTag)
{
    // Applies to the bypass tag in knob mode only, and maps it to the parameter that bypass
    // currently targets. Whenever the answer is false, newTag is unchanged.
    if (!knobMode || oldTag != kBypassTag) return false;
    QebParamValue* target = asParamValue(bypass.getTarget());
    if (!target) return false;
    newTag = static_cast<int32>(target->getParameterTag());
    return true;
}

PDeviceNode* QebCtrlInternalEffect::nodeForValue(UValue* value)
{
    QebParamValue* parameter = asParamValue(value);
    if (!parameter) return nullptr;
    // Unit nodes are matched by their ID as decimal text. Sixteen characters are enough for any
    // int32, whose longest form, -2147483648, takes 11 plus the terminator.
    char8 name[16];
    std::snprintf(name, sizeof(name), "%d", parameter->getUnitId());
    // Breadth first: a level is searched whole before the one below it.
    std::vector<FNode*> level{this};
    while (!level.empty())
    {
        std::vector<FNode*> next;
        for (FNode* node : level)
            for (int32 i = 0; i < node->countChildren(); ++i)
            {
                FNode* child = node->getChild(i);
                // Only unit nodes are followed, so a unit beneath another kind of node is not
                // found.
                if (!child || !child->isA("QebUnitNode")) continue;
                if (child->getID() == name) return static_cast<QebUnitNode*>(child);
                next.push_back(child);
            }
        level.swap(next);
    }
    return nullptr;
}

int32 QebCtrlInternalEffect::findParameterAt(FUnknown* view, int32 x, int32 y, UValue*& value, String& title)
{
    if (!view) return 0;
    void* face = nullptr;
    // Views without a parameter finder simply report that nothing was found.
    if (view->queryInterface(IParameterFinder::iid.toTUID(), &face) != kResultOk || !face) return 0;
    auto* finder = static_cast<IParameterFinder*>(face);
    int32 found = 0;
    ParamID id = 0;
    if (finder->findParameter(x, y, id) == kResultOk)
        if (QebParamValue* parameter = asParamValue(getValueByTag(static_cast<int32>(id) + kTagBase)))
        {
            // value and title are written only on a hit; otherwise the caller's variables keep
            // their contents.
            value = parameter;
            title = parameter->getTitle();
            found = 1;
        }
    // Balances the reference obtained from queryInterface(), whether or not a parameter was found.
    finder->release();
    return found;
}
