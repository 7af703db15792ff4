/*
 * Hosts a plug-in MIDI effect inside a slot of the program's own effect chain. The host reaches
 * the plug-in through its interfaces, and the plug-in calls back through an accessor object and a
 * parameter listener. Events wait in an input queue, move to a plug-in queue and are handed over
 * slice by slice as clones whose times count in ticks, while the host's output times are in
 * seconds. Parameters are mirrored as normalized host values between 0 and 1, built and removed on
 * the GUI thread and read by the playback thread under a reader count. Changes asked for on other
 * threads are parked in atomics and applied at the next GUI sync. If the plug-in cannot be found,
 * its saved state is kept and written back unchanged.
 */
#include "midi/effects/plugin/pmidieffectplugin.h"

#include "audio/plugins/interface/qebmidieffect.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/plugins/fplugstate.h"
#include "base/strings/variant.h"
#include "base/values/fattributevalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/urect.h"
#include "gui/pluginhost/iplugbinding.h"
#include "gui/pluginhost/uplugincontroller.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectpresets.h"
#include "midi/effects/builtin/pparaeffects.h"
#include "midi/effects/plugin/pmeaccessor.h"
#include "midi/effects/plugin/pmidiplugdevice.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

using namespace Veltraxon;

// The factory makes a host with no plug-in in it. restoreAttributes or readBinary then looks the
// plug-in up by the effect's stored title.
FClass PMidiEffectPlugin::classRecord(
    "PMidiEffectPlugin", &PMidiEffect::classRecord, []() -> CmObject* { return new PMidiEffectPlugin; },
    sizeof(PMidiEffectPlugin), 1);

namespace
{

constexpr int32 kPlugNameSize = 128;

// Asks an object for an interface; a null object or a refusal gives null, so callers may pass a
// plug-in that is not there. A non-null result carries a reference that the caller must release.
template <class Interface>
Interface* plugQuery(FUnknown* object, const FUID& iid)
{
    void* face = nullptr;
    if (!object || object->queryInterface(iid.toTUID(), &face) != kResultOk) return nullptr;
    return static_cast<Interface*>(face);
}

// The plug-in's parameter list (one reference for the caller), or null.
IPlugParameterList* plugParameterList(FUnknown* plugin)
{
    return plugQuery<IPlugParameterList>(plugin, kIPlugObjectIid);
}

// The name of parameter `index` as the plug-in gives it, always terminated.
std::string plugParameterName(IPlugParameterList& list, int32 index)
{
    // The buffer starts zeroed and its last byte is forced to zero after the call, so a plug-in
    // that fills all 128 bytes still yields a terminated name of at most 127 characters.
    char8 name[kPlugNameSize] = {};
    if (list.getParameterName(index, name) != kResultOk) return {};
    name[kPlugNameSize - 1] = 0;
    return name;
}

// Converts towards zero, so 959.9 gives 959 and -1.7 gives -1. NaN becomes 0 and values outside
// the int32 range are clamped first, because casting such a double straight to an integer is
// undefined behaviour.
int32 plugTruncate(double value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32>::min();
    return static_cast<int32>(value);
}

// Wraps an already created plug-in object in a host. Null means the object was refused, and the
// caller then still owns its reference to it. Name and class identifier are set before initPlugin,
// so the host is already identified when the plug-in initializes.
PMidiEffectBase* makePluginHost(CmObject* object, const FUID& classId)
{
    auto* host = new PMidiEffectPlugin;
    // The description's name is the one the host is found again by.
    if (const char* name = FComponentRegistry::instance()->getNameById(classId))
    {
        String text(name);
        host->setEffectName(text.text16());
    }
    host->setClassIdFrom(classId);
    // On success the host has the caller's reference to the object.
    if (host->initPlugin(object)) return host;
    host->releaseRef();
    return nullptr;
}

FInitializer gPluginHostingInitializer(&PMidiEffectPlugin::installHosting, "PMidiEffectPlugin", "MModulBase");

} // namespace

// Gives the effect base class a function pointer for making hosts, so that the base needs no
// knowledge of this class.
void PMidiEffectPlugin::installHosting()
{
    PMidiEffectBase::setPluginHostMaker(&makePluginHost);
}

// ---------------------------------------------------------------------------
// MIDIParamValue

MIDIParamValue::MIDIParamValue(FUnknown* plugin, const char8* name)
    : UFloatValue(0.0f, 1.0f), plugin(plugin), name(name ? name : "")
{
    // Resolved once and kept, so that the playback thread needs no search by name. The two
    // conversions below look the parameter up again each time through a local of the same name.
    parameter = findParameter();
}

// Searches by name through the plug-in's controller interface. Only that interface is released
// here; the parameter is returned as a borrowed pointer that nobody in this code releases.
IPlugParameter* MIDIParamValue::findParameter() const
{
    auto* access = plugQuery<IPlugController>(plugin, kIPlugControllerIid);
    if (!access) return nullptr;
    IParameter* found = nullptr;
    const bool ok = access->getParameter(name.c_str(), &found) == kResultOk;
    access->release();
    // The plug-in's parameters are its own parameter objects.
    return ok ? static_cast<IPlugParameter*>(found) : nullptr;
}

// Maps 0..1 onto the plug-in's integer range and answers 0 if the parameter is gone. With a range
// of 0 to 127, 0.5 gives 63.5001 and so 63, while a float that stands for 64/127 may multiply out
// just below 64 and is lifted back to 64 by the margin.
int32 MIDIParamValue::toPlugValue(float normalized) const
{
    IPlugParameter* parameter = findParameter();
    if (!parameter) return 0;
    const int32 low = parameter->getMin();
    const int32 high = parameter->getMax();
    // The margin keeps a value made from an integer on that integer.
    return low + plugTruncate(double(high - low) * double(normalized) + 1.0e-4);
}

// The inverse of toPlugValue: 32 in a range of 0 to 127 gives about 0.252. An empty or reversed
// range answers 0, which also avoids dividing by zero.
float MIDIParamValue::fromPlugValue(int32 value) const
{
    IPlugParameter* parameter = findParameter();
    if (!parameter) return 0.0f;
    const int32 low = parameter->getMin();
    const int32 high = parameter->getMax();
    if (high <= low) return 0.0f;
    return static_cast<float>(double(value - low) / double(high - low));
}

// ---------------------------------------------------------------------------
// PMEPlugController

tresult PMEPlugController::queryInterface(const TUID iid, void** obj)
{
    // Only its own interface: the plug-in holds it as its parameters'
    // listener and asks it for nothing else.
    if (iidEqual(iid, kIPlugControllerIid))
    {
        *obj = static_cast<IPlugController*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// The plug-in cannot look up host parameters here: the answer is a cleared pointer and
// kResultFalse for whatever name it asks.
tresult PMEPlugController::getParameter(const char8*, IParameter** parameter)
{
    if (parameter) *parameter = nullptr;
    return kResultFalse;
}

// The tag is taken as the parameter's index in the plug-in's list, the same number buildParameters
// uses. This may arrive on any thread; pluginParameterChanged sorts that out.
tresult PMEPlugController::valueChanged(IValue2*, int32 tag)
{
    effect.pluginParameterChanged(tag);
    return kResultFalse;
}

// ---------------------------------------------------------------------------
// Construction

PMidiEffectPlugin::PMidiEffectPlugin() : PMidiEffect()
{
    // The plug-in queue holds a reference to the events in it, which is why processSlice hands a
    // reference over when it moves an event and does not release after unlinking.
    pluginQueue.ownership = 1;
    // Two separate claims on the shared device: acquire is paired with relinquish, and retain with
    // releaseRef. The destructor gives both back.
    plugDevice = PMidiPlugDevice::acquire();
    plugDevice->retain();
}

PMidiEffectPlugin::~PMidiEffectPlugin()
{
    // The order matters. Windows go first because they show the plug-in, then activity stops, then
    // the parameters are removed while the plug-in still exists to have its listener taken off.
    // Only after that is the plug-in itself let go.
    closeViews();
    deactivate();
    removeParameters();
    releasePlugin();
    pluginQueue.removeAll();
    if (presetController) presetController->releaseRef();
    if (presetList) presetList->releaseRef();
    if (orphanState) orphanState->releaseRef();
    plugDevice->releaseRef();
    PMidiPlugDevice::relinquish();
}

void PMidiEffectPlugin::setClassIdFrom(const FUID& id)
{
    setClassId(id);
}

// Ends the plug-in before dropping its references, and frees the accessor last because the plug-in
// may still call the host while it terminates. The accessor ignores the plug-in's own reference
// counting, so releaseRef here is what ends it. Each pointer is cleared, so a second call does
// nothing.
void PMidiEffectPlugin::releasePlugin()
{
    if (plugin)
    {
        plugin->terminate();
        plugin->release();
        plugin = nullptr;
    }
    if (component)
    {
        component->releaseRef();
        component = nullptr;
    }
    if (accessor)
    {
        accessor->releaseRef();
        accessor = nullptr;
    }
}

tresult PMidiEffectPlugin::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IPresetStorage::iid))
    {
        addRef();
        *obj = static_cast<IPresetStorage*>(this);
        return kResultOk;
    }
    return PMidiEffect::queryInterface(iid, obj);
}

// Takes over the caller's reference to the object only when it returns true; on false the caller
// must still release it. It refuses a null object, a host that already has a plug-in and an object
// without the effect interface. The members are set only after initialize succeeded, so calls the
// plug-in makes during initialize still find a host without a plug-in.
bool PMidiEffectPlugin::initPlugin(CmObject* made)
{
    if (!made || plugin) return false;
    auto* face = plugQuery<IMidiEffect>(made, IMidiEffect::iid);
    if (!face) return false;
    auto* made_accessor = new PMEAccessor(this);
    if (face->initialize(static_cast<IMEAccessor3*>(made_accessor)) != kResultOk)
    {
        face->release();
        made_accessor->releaseRef();
        return false;
    }
    plugin = face;
    component = made;
    accessor = made_accessor;
    emptyEffect = false;
    return true;
}

// Creates the plug-in by name, and answers true at once if there is one already. The class
// identifier is set even when creation fails.
bool PMidiEffectPlugin::findPlugin(const char16* name)
{
    if (plugin) return true;
    String text(name ? name : u"");
    // The class identifier is the name's first 16 bytes, the rest zero.
    char8 bytes[16] = {};
    // "Transposer" fills ten bytes and leaves six zero. Longer names are cut, so two names with
    // the same first 16 bytes get the same identifier.
    if (const char8* eight = text.text8()) std::memcpy(bytes, eight, std::min(std::strlen(eight), sizeof bytes));
    setClassId(FUID(bytes));
    setDeviceId();
    const char8* eight = text.text8();
    CmObject* made =
        eight ? FComponentRegistry::instance()->createComponent(nullptr, kCategory, eight) : nullptr;
    if (!made) return false;
    if (initPlugin(made)) return true;
    made->releaseRef();
    return false;
}

// ---------------------------------------------------------------------------
// Parameters

void PMidiEffectPlugin::buildParameters()
{
    // Starting from nothing makes repeated calls possible, since attach may run more than once. It
    // also unpublishes the values, so the playback thread cannot read the vector while it grows.
    removeParameters();
    clearParameterMap();
    IPlugParameterList* list = plugParameterList(plugin);
    if (!list) return;
    const int32 count = list->getParameterCount();
    // One flag per parameter, all starting false; they mark changes reported away from the main
    // thread.
    parameterPending.reset(count > 0 ? new std::atomic<bool>[size_t(count)]() : nullptr);
    for (int32 index = 0; index < count; ++index)
    {
        const std::string name = plugParameterName(*list, index);
        IPlugParameter* parameter = nullptr;
        list->getParameterAt(index, &parameter);
        if (auto* link = plugQuery<IParameterControllerLink>(parameter, IParameterControllerLink::iid))
        {
            link->addController(&plugController);
            link->release();
        }
        auto* value = new MIDIParamValue(plugin, name.c_str());
        value->setImmediateNotify(true);
        // The start value is set before the controller and the dependent are attached, so it does
        // not come back through update as a change to send to the plug-in.
        if (parameter) value->setFloat(value->fromPlugValue(parameter->getValue()));
        value->setController(this, index, false);
        value->addDependent(this);
        // Position in the vector, index in the plug-in's list and tag are one and the same number;
        // the other methods index by tag directly.
        parameters.push_back(value);
        registerParameter(index);
    }
    list->release();
    // Published last: a reader that sees true also sees the completed vector.
    parametersPublished.store(true, std::memory_order_release);
}

void PMidiEffectPlugin::removeParameters()
{
    // Both sides sequentially consistent: a pass that counted itself in
    // before this store saw the values published and is waited for; one that
    // came later sees them taken down.
    parametersPublished.store(false, std::memory_order_seq_cst);
    // Readers stay counted in for a single parameter event only, so this wait is short. It must
    // not run inside handleParameterEvent, where the count could never reach zero.
    while (parameterReaders.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    if (parameters.empty()) return;
    IPlugParameterList* list = plugParameterList(plugin);
    // The values are taken down even if the plug-in no longer gives a list; only removing the
    // listener needs the plug-in's parameter.
    for (int32 index = 0; index < static_cast<int32>(parameters.size()); ++index)
    {
        IPlugParameter* parameter = nullptr;
        if (list) list->getParameterAt(index, &parameter);
        if (auto* link = plugQuery<IParameterControllerLink>(parameter, IParameterControllerLink::iid))
        {
            link->removeController(&plugController);
            link->release();
        }
        MIDIParamValue* value = parameters[size_t(index)];
        value->removeDependent(this);
        value->setController(nullptr, index, false);
        value->releaseRef();
    }
    if (list) list->release();
    parameters.clear();
    parameterPending.reset();
}

// Checked against the plug-in's own count rather than the host's values, so names are available
// before buildParameters has run. The output is left alone when the answer is false.
bool PMidiEffectPlugin::getParameterName(int32 tag, String& out)
{
    IPlugParameterList* list = plugParameterList(plugin);
    if (!list) return false;
    const bool inside = tag >= 0 && tag < list->getParameterCount();
    if (inside) out.assign(plugParameterName(*list, tag).c_str());
    list->release();
    return inside;
}

bool PMidiEffectPlugin::getParameterNameByIndex(int32 index, String& out)
{
    return getParameterName(index, out);
}

UValue* PMidiEffectPlugin::getParameterByTag(int32 tag)
{
    return tag >= 0 && tag < static_cast<int32>(parameters.size()) ? parameters[size_t(tag)] : nullptr;
}

// Plug-in parameter names are tried first and must match exactly; with duplicate names the first
// one wins. Any other path goes to the base class.
UValue* PMidiEffectPlugin::findValueByPath(const char8* path)
{
    if (path)
        for (MIDIParamValue* value : parameters)
            if (std::strcmp(value->getParameterName(), path) == 0) return value;
    return PMidiEffect::findValueByPath(path);
}

// Takes a value already in the plug-in's integer range. False means that there is no plug-in, no
// controller interface or no parameter of that name.
bool PMidiEffectPlugin::setPlugParameter(const char8* name, int32 value)
{
    auto* access = plugQuery<IPlugController>(plugin, kIPlugControllerIid);
    if (!access) return false;
    IParameter* found = nullptr;
    const bool ok = access->getParameter(name, &found) == kResultOk && found;
    access->release();
    if (!ok) return false;
    static_cast<IPlugParameter*>(found)->setValue(value);
    return true;
}

// Passes the new host value on to the plug-in, scaled to its range. A value that is not one of the
// parameters is accepted as well and only marks the effect modified.
bool PMidiEffectPlugin::acceptValueChange(UValue* value, double /*time*/)
{
    setModified();
    for (MIDIParamValue* each : parameters)
        if (each == value)
        {
            setPlugParameter(each->getParameterName(), each->toPlugValue(each->getFloat()));
            break;
        }
    return true;
}

void PMidiEffectPlugin::update(CmObject* sender, int32 code)
{
    // The applyingFromPlugin test breaks the loop: a value that was just copied from the plug-in
    // must not be sent back to it as a user change.
    if (code == UValue::kChanged && sender && !applyingFromPlugin)
        for (MIDIParamValue* each : parameters)
            if (each == sender)
            {
                valueChanged(each, ParaEffects::cursorTime());
                break;
            }
    PDeviceNode::update(sender, code);
}

// Brings the host value in line with the plug-in's. The new value is not passed along but read
// from the plug-in when it is shown, so several changes made before the next GUI sync collapse
// into one update with the latest value.
void PMidiEffectPlugin::pluginParameterChanged(int32 tag)
{
    if (tag < 0 || tag >= static_cast<int32>(parameters.size())) return;
    if (!UController::isMainThread())
    {
        parameterPending[size_t(tag)].store(true, std::memory_order_release);
        requestGuiSync();
        return;
    }
    IPlugParameterList* list = plugParameterList(plugin);
    IPlugParameter* parameter = nullptr;
    if (list) list->getParameterAt(tag, &parameter);
    setModified();
    if (parameter)
    {
        // The plug-in has the value already: it is shown, not sent back.
        applyingFromPlugin = true;
        MIDIParamValue* value = parameters[size_t(tag)];
        value->setFloat(value->fromPlugValue(parameter->getValue()));
        applyingFromPlugin = false;
    }
    if (list) list->release();
}

// Applies the event at once instead of queueing it. The caller's event is altered: its time
// becomes -1.
bool PMidiEffectPlugin::applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    event->setTime(-1.0);
    handleParameterEvent(event);
    return true;
}

void PMidiEffectPlugin::handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || !plugin) return;
    const int32 tag = event->paramID;
    // The GUI thread builds and removes the values while the effect may play:
    // they are read only while published, and taken down only once no pass
    // reads them any more (removeParameters).
    parameterReaders.fetch_add(1, std::memory_order_seq_cst);
    if (parametersPublished.load(std::memory_order_seq_cst) && tag >= 0 &&
        tag < static_cast<int32>(parameters.size()))
        if (IPlugParameter* parameter = parameters[size_t(tag)]->getParameter())
        {
            const int32 low = parameter->getMin();
            const int32 high = parameter->getMax();
            // For a range of 0 to 127 a start value of 0.25 gives 31.75, which becomes 31. The
            // plug-in's parameter is set directly; the host value follows only when the plug-in
            // reports the change.
            parameter->setValue(low + plugTruncate(double(high - low) * double(event->startValue)));
        }
    parameterReaders.fetch_sub(1, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Deferred settings

void PMidiEffectPlugin::requestWakeupPeriod(double ticks)
{
    if (!UController::isMainThread())
    {
        // The value is stored before the flag, and the flag with release order, so applyDeferred
        // finds the value once it sees the flag. If several requests come in before that, the last
        // one counts.
        pendingWakeup.store(ticks, std::memory_order_relaxed);
        wakeupPending.store(true, std::memory_order_release);
        requestGuiSync();
        return;
    }
    deactivate();
    wakeupPeriod = ticks;
    activate();
}

void PMidiEffectPlugin::requestPlayInStop(bool on)
{
    if (!UController::isMainThread())
    {
        pendingPlayInStop.store(on, std::memory_order_relaxed);
        playInStopPending.store(true, std::memory_order_release);
        requestGuiSync();
        return;
    }
    deactivate();
    playInStop = on;
    activate();
}

// Carries out what other threads asked for, and must run on the main thread: elsewhere each
// request would only park itself again. Flags are cleared before the values are read, so a request
// arriving in between sets its flag anew and is handled at the next sync.
void PMidiEffectPlugin::applyDeferred()
{
    if (wakeupPending.exchange(false, std::memory_order_acq_rel))
        requestWakeupPeriod(pendingWakeup.load(std::memory_order_relaxed));
    if (playInStopPending.exchange(false, std::memory_order_acq_rel))
        requestPlayInStop(pendingPlayInStop.load(std::memory_order_relaxed));
    for (int32 tag = 0; tag < static_cast<int32>(parameters.size()); ++tag)
        if (parameterPending[size_t(tag)].exchange(false, std::memory_order_acq_rel))
            pluginParameterChanged(tag);
}

void PMidiEffectPlugin::syncOnGui()
{
    applyDeferred();
}

// ---------------------------------------------------------------------------
// Events

PEvent* PMidiEffectPlugin::convertToPlugin(PEvent& event) const QUIVRA_NONBLOCKING
{
    CmObject* made = event.clone();
    if (!made) return nullptr;
    auto* copy = static_cast<PEvent*>(made);
    TGTransport* transport = TGTransport::getGlobal();
    // A negative time means now. The copy is marked immediate and gets the current position, or 0
    // without a transport; its length stays as cloned.
    if (copy->getTime() < 0.0)
    {
        copy->setFlags(PMidiEvent::kImmediate);
        double now = 0.0;
        if (transport)
            now = isFreeRunning() ? ticksFromSeconds(transport->getPlayPosition())
                                  : transport->getPositionPpq();
        copy->setTime(now);
    }
    else
    {
        // Start and end are converted separately and then subtracted, because the tempo may change
        // in between. At a steady 120 BPM from zero, 2.0 to 2.5 seconds becomes tick 1920 with a
        // length of 480.
        const double start = ticksFromSeconds(event.getTime());
        const double end = ticksFromSeconds(event.getEnd());
        copy->setTime(start);
        copy->setLength(end > start ? end - start : 0.0);
    }
    return copy;
}

// The way back, done in place: ticks become seconds, by the effect's own tempo when free running
// and by the transport otherwise. Both ends are read before the time is changed, since moving the
// event could move its end too. kRunningTime is set only for times that follow the transport.
void PMidiEffectPlugin::convertFromPlugin(PEvent& event) const QUIVRA_NONBLOCKING
{
    const double start = event.getTime();
    const double end = event.getEnd();
    if (isFreeRunning())
    {
        event.setTime(secondsFromTicks(start));
        event.setLength(secondsFromTicks(end) - secondsFromTicks(start));
        event.clearFlags(PEvent::kRunningTime);
    }
    else
    {
        const double from = transportSeconds(start);
        const double to = transportSeconds(end);
        event.setTime(from);
        event.setLength(to > from ? to - from : 0.0);
        event.setFlags(PEvent::kRunningTime);
    }
}

// In a send slot MIDI events first get the channel set for this slot by the owner; other events
// and slots go out as they are.
void PMidiEffectPlugin::sendLater(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    if (isSend && owner && (event->getFlags() & PEvent::kMidiEvent))
        owner->applySendChannel(index, *static_cast<PMidiEvent*>(event));
    sendOutput(event);
}

// Bypasses the effect's normal output and plays straight to the plug-in device. It answers false
// for anything but a MIDI event, or when there is no output.
bool PMidiEffectPlugin::sendToPlugInPort(PEvent* event)
{
    if (!event || !plugDevice || !(event->getFlags() & PEvent::kMidiEvent)) return false;
    PMidiOutput* output = plugDevice->getOutput();
    if (!output) return false;
    output->send(static_cast<PMidiEvent*>(event));
    return true;
}

void PMidiEffectPlugin::handToPlugin(PEvent* event) QUIVRA_NONBLOCKING
{
    if (plugin && event) plugin->takeEvent(PMEAccessor::handleOf(event));
}

bool PMidiEffectPlugin::processEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    // Bypassed or without a plug-in, the effect lets events through unchanged. The exception is a
    // program change (status 0xC0) in a send slot, which is held back with false.
    if (isBypassed() || !plugin)
    {
        if (isSend && (event->getFlags() & PEvent::kMidiEvent) &&
            static_cast<PMidiEvent*>(event)->getStatus() == 0xC0)
            return false;
        sendEvent(event);
        return true;
    }
    const bool immediate = (event->getFlags() & PMidiEvent::kImmediate) != 0;
    if (!immediate && event->getTime() >= 0.0)
    {
        // Through the input inbox, which any thread may fill: the slice
        // moves it into the plug-in queue.
        queueInput(event);
        return true;
    }
    // Immediate events and those with a negative time skip the queues and reach the plug-in on the
    // calling thread.
    if (PEvent* copy = convertToPlugin(*event))
    {
        handToPlugin(copy);
        copy->releaseRef();
    }
    return true;
}

// Runs the plug-in for the ticks from `from` up to but not including `to`. First come the start
// call, a pending clear and the new input, then the due events, and last the plug-in's own process
// call, so it has received its events before it works on the slice. The result tells whether
// process succeeded.
bool PMidiEffectPlugin::processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING
{
    if (!plugin) return false;
    // Wake-up passes do not start the plug-in. This stands before the empty-slice test, so a slice
    // with from equal to to can start it but does nothing more.
    if (!pluginStarted.load(std::memory_order_acquire) && !immediate)
    {
        plugin->start(plugTruncate(from));
        pluginStarted.store(true, std::memory_order_release);
    }
    if (from == to) return false;
    // Done before the input is drained, so a stop discards only what was queued earlier and not
    // events that are arriving now.
    if (dropPluginQueue.exchange(false, std::memory_order_acq_rel)) pluginQueue.removeAll();
    drainInput();
    // Everything moves over, including events for later slices; insertSorted keeps them in time
    // order, which lets the next loop stop at the first event that is not due.
    while (PEvent* event = inputQueue.first())
    {
        // The input queue's reference goes over to the plug-in queue.
        event->retain();
        inputQueue.unlink(event);
        pluginQueue.insertSorted(event);
    }
    while (PEvent* event = pluginQueue.first())
    {
        if (event->getFlags() & PEvent::kMidiEvent)
        {
            // With `to` at 960 an event at 959 is delivered and one at 960 waits for the next
            // slice. There is no lower limit, so late events are still delivered.
            if (event->getTime() >= to) break;
            // Cloned before unlinking, because unlinking may drop the last reference to the event.
            // The plug-in gets the clone and may change it freely.
            CmObject* made = event->clone();
            pluginQueue.unlink(event);
            if (made)
            {
                auto* copy = static_cast<PEvent*>(made);
                handToPlugin(copy);
                copy->releaseRef();
            }
            continue;
        }
        if (event->isParamEvent())
        {
            if (event->getTime() >= to) break;
            handleParameterEvent(static_cast<PParamEvent*>(event));
        }
        // Reached by parameter events that were applied and by events of other kinds, which are
        // dropped here. Without this the loop would meet the same event forever.
        pluginQueue.unlink(event);
    }
    return plugin->process(plugTruncate(from), plugTruncate(to), immediate) == kResultOk;
}

void PMidiEffectPlugin::locate(const BarBeatPosition& /*position*/)
{
    // Cleared so that the next normal slice calls start again with the new position.
    pluginStarted.store(false, std::memory_order_release);
    // The locate position itself: the record's bar start plus its ticks
    // within the beat would drop the whole beats before it.
    if (plugin) plugin->locate(plugTruncate(position));
}

// The plug-in is told start and length, not start and end: a cycle from 1920 to 5760 is passed as
// 1920 and 3840. The plug-in stays started across the jump.
void PMidiEffectPlugin::cycleJump(double cycleEndAt, double cycleStart,
                                  const BarBeatPosition& /*position*/) QUIVRA_NONBLOCKING
{
    clearInputQueues();
    const int32 start = plugTruncate(cycleStart);
    if (plugin) plugin->cycle(start, plugTruncate(cycleEndAt) - start);
}

// Input and scheduled output go at once, while the plug-in queue is only marked for clearing. The
// started flag is cleared last, so the next start or slice begins the plug-in afresh.
void PMidiEffectPlugin::stopped() QUIVRA_NONBLOCKING
{
    clearInputQueues();
    dropOutputFrom(false, 0.0);
    // The plug-in queue belongs to the slice and wake-up threads, and a stop
    // comes from the GUI thread too: the next pass empties it.
    dropPluginQueue.store(true, std::memory_order_release);
    if (plugin) plugin->stop(plugTruncate(freePosition));
    pluginStarted.store(false, std::memory_order_release);
}

void PMidiEffectPlugin::started()
{
    // A slice may have started the plug-in already; the flag keeps it from being started twice.
    if (pluginStarted.load(std::memory_order_acquire)) return;
    if (plugin) plugin->start(plugTruncate(freePosition));
    pluginStarted.store(true, std::memory_order_release);
}

// Answers the period in seconds. At 120 BPM a quarter lasts 0.5 seconds, so 15 ticks give 0.5 * 15
// / 480 = 0.015625 seconds. When free running, the tempo is first refreshed from the transport.
double PMidiEffectPlugin::getWakeupPeriod()
{
    if (isFreeRunning())
        if (TGTransport* transport = TGTransport::getGlobal())
            setTempoFromTransport(transport->getPositionPpq());
    return 60.0 / getTempo() * wakeupPeriod / 480.0;
}

// The unit of `time` depends on the mode: seconds with a free wake-up, transport ticks otherwise.
// Both branches process in ticks and flush in seconds. Starting each pass at 0 takes in whatever
// became due since the last one.
void PMidiEffectPlugin::onWakeup(int32 id, double time)
{
    if (!isActive()) return;
    if (hasFreeWakeup())
    {
        PMidiEffect::onWakeup(id, time);
        processSlice(0.0, ticksFromSeconds(time), true);
        flushScheduled(0.0, time);
    }
    else
    {
        processSlice(0.0, time, true);
        flushScheduled(0.0, transportSeconds(time));
    }
}

// ---------------------------------------------------------------------------
// Slot

void PMidiEffectPlugin::attach(PMidiChannel* channelOwner, int32 slot, bool insert, bool send)
{
    // Without a plug-in the slot is not taken up at all, and the ports are marked not ready.
    if (!plugin)
    {
        portsReady = false;
        return;
    }
    emptyEffect = false;
    PMidiEffect::attach(channelOwner, slot, insert, send);
    // Every attach goes back to 15 ticks, 32 wake-ups to the quarter, whatever period was
    // requested before.
    wakeupPeriod = 15.0;
    activatePorts();
    plugin->setSlotKind(isInsert ? IMidiEffect::kInsert
                        : isSend ? IMidiEffect::kSend
                                 : IMidiEffect::kOtherSlot);
    // Comes last, so the values are made for a plug-in that already knows its slot.
    buildParameters();
}

bool PMidiEffectPlugin::hasEditor()
{
    MEPlugInfo info{8, 0};
    // A plug-in that does not answer the query counts as having no editor.
    return plugin && plugin->getInformation(&info) == kResultOk && (info.flags & MEPlugInfo::kHasEditor);
}

bool PMidiEffectPlugin::hasInspector()
{
    MEPlugInfo info{8, 0};
    return plugin && plugin->getInformation(&info) == kResultOk && (info.flags & MEPlugInfo::kHasInspector);
}

// Kind 0 gives a bare inspector view, kind 1 the editor in a window, anything else null. An effect
// has at most one editor window through this path: a second request brings the existing one to the
// front.
CmObject* PMidiEffectPlugin::openView(int32 kind, const char16* title)
{
    if (!plugin) return nullptr;
    if (kind == 0) return UPluginController::createPlugView(plugin, "inspector", this);
    if (kind != 1) return nullptr;
    // The window that already shows the effect (it answers "ModelCompare").
    CmLinkedList shown;
    if (UDesktop::collectWindowsForModel(nullptr, shown, this) > 0)
    {
        auto* window = static_cast<UWindow*>(shown.at(0));
        window->bringToFront();
        return window;
    }
    UView* view = UPluginController::createPlugView(plugin, "editor", this);
    if (!view) return nullptr;
    String text;
    // The title "Lead" on an effect called "Transposer" gives "Lead-Transposer"; without a title
    // the effect's own name stands alone.
    if (title && title[0])
    {
        text.assign(title);
        text.append(u"-");
        text.append(getTitleString());
    }
    else
        text.assign(getTitleString());
    text.toWideString();
    view->setTitle(text.text16());
    UWindow* window = nullptr;
    if (UBaseView::windowize(view, UBaseView::kDocumentWindow))
    {
        // The window took a reference of its own.
        window = view->getWindow();
        view->release();
    }
    else
    {
        // A view of the plug-in's own that cannot windowize itself gets a
        // window of its size, which takes over the view's reference.
        const URect& frame = view->getFrameRect();
        window = new UWindow(Rect(100, 100, 100 + frame.getWidth(), 100 + frame.getHeight()), text.text16());
        window->addView(view);
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        window->show();
    }
    if (!window) return nullptr;
    // How the desktop finds it again; the host closes it when it goes.
    window->setModel(this);
    return window;
}

// The windows are collected first, so closing them does not disturb the loop. The model is cleared
// before close, so a closing window no longer points to an effect that may be going away. True
// means that something was closed here or in the base class.
bool PMidiEffectPlugin::closeViews()
{
    CmLinkedList shown;
    UDesktop::collectWindowsForModel(nullptr, shown, this);
    for (int32 i = 0; i < shown.count(); ++i)
        if (auto* window = static_cast<UWindow*>(shown.at(i)))
        {
            window->setModel(nullptr);
            window->close();
        }
    const bool closed = PMidiEffect::closeViews();
    return closed || shown.count() > 0;
}

// Builds nodes named "host." plus a template name from the program's own descriptions:
// "host.Preset" creates the template "Preset". That one is run by the preset controller if there
// is one, the others by the effect.
UView* PMidiEffectPlugin::createSubView(FViewNode* node)
{
    if (!node) return nullptr;
    const std::string& name = node->getName();
    if (name.compare(0, 5, "host.") != 0) return PMidiEffect::createSubView(node);
    const std::string templateName = name.substr(5);
    IController* controller = this;
    if (templateName == "Preset")
        if (auto* presets = dynamic_cast<IController*>(getPresetController("Preset"))) controller = presets;
    UView* view = UGuiDescription::createView(templateName.c_str(), controller);
    if (view)
    {
        const URect rect = node->getRect();
        // An empty rectangle in the node leaves the view at its template's size.
        if (!rect.isEmpty()) view->setFrameRect(rect, false);
    }
    return view;
}

// ---------------------------------------------------------------------------
// Storage

void PMidiEffectPlugin::restorePluginState(FAttributes& attributes)
{
    if (plugin) restorePlugState(attributes, plugin);
    // The host's values show what the plug-in holds now.
    IPlugParameterList* list = plugParameterList(plugin);
    if (!list) return;
    applyingFromPlugin = true;
    for (int32 index = 0; index < static_cast<int32>(parameters.size()); ++index)
    {
        IPlugParameter* parameter = nullptr;
        list->getParameterAt(index, &parameter);
        MIDIParamValue* value = parameters[size_t(index)];
        if (parameter) value->setFloat(value->fromPlugValue(parameter->getValue()));
    }
    applyingFromPlugin = false;
    list->release();
}

// Keeps a copy of the state of a plug-in that could not be found, replacing any earlier copy, so
// that saving again does not lose it.
void PMidiEffectPlugin::keepOrphanState(const FAttributes& attributes)
{
    if (orphanState) orphanState->releaseRef();
    orphanState = new FAttributes(attributes);
}

void PMidiEffectPlugin::storeOrphanState(FAttributes& attributes) const
{
    if (!orphanState) return;
    // Every entry the host did not write itself: the plug-in's state as it
    // was read.
    for (int32 i = 0; i < orphanState->countEntries(); ++i)
    {
        FStringIDAttribute* entry = orphanState->entryAt(i);
        if (!entry || entry->getKey().isEmpty()) continue;
        const String key8(entry->getKey());
        const char8* key = key8.text8();
        // What the host has just written wins over the older entry with the same key.
        if (!key || attributes.hasAttribute(key)) continue;
        // Binary blocks are told apart by a size above zero and copied as bytes; all other entries
        // travel as variants.
        if (const uint32 size = orphanState->getBinaryDataSize(key))
        {
            std::vector<char> block(size);
            if (orphanState->getBinaryData(key, block.data(), size) == kResultOk)
                attributes.setBinaryData(key, block.data(), size, true);
            continue;
        }
        ::Variant value;
        if (orphanState->getValue(key, value) == kResultOk) attributes.setValue(key, value);
    }
}

bool PMidiEffectPlugin::storeAttributes(FAttributes& attributes)
{
    if (!PMidiEffect::storeAttributes(attributes)) return false;
    if (plugin)
        storePlugState(attributes, plugin);
    else
        storeOrphanState(attributes);
    return true;
}

bool PMidiEffectPlugin::restoreAttributes(FAttributes& attributes)
{
    if (!PMidiEffect::restoreAttributes(attributes)) return false;
    // A missing plug-in is no failure: the state is set aside and the answer is still true, so
    // loading goes on.
    if (!plugin && !findPlugin(getTitleString().text16()))
    {
        keepOrphanState(attributes);
        return true;
    }
    restorePluginState(attributes);
    return true;
}

// Writes exactly one attribute block after the base data, whether from the plug-in, the kept state
// or empty. readBinary relies on finding it.
bool PMidiEffectPlugin::writeBinary(FArchive& archive)
{
    if (!PMidiEffect::writeBinary(archive)) return false;
    if (!plugin && orphanState) return orphanState->writeBinary(archive) && archive.getError() == 0;
    FAttributes state;
    if (plugin) storePlugState(state, plugin);
    return state.writeBinary(archive) && archive.getError() == 0;
}

bool PMidiEffectPlugin::readBinary(FArchive& archive)
{
    if (!PMidiEffect::readBinary(archive)) return false;
    // If the name is unknown and equals the earlier step sequencer name, the effect is renamed and
    // looked up once more. The result is not tested here, because the check of `plugin` further
    // down covers both attempts.
    if (!plugin && !findPlugin(getTitleString().text16()))
    {
        String name(getTitleString());
        name.toWideString();
        const String earlier(kEarlierStepSequencerName);
        if (name.length() == earlier.length() && name.compareAt(0, earlier) == 0)
        {
            setEffectName(kStepSequencerName);
            findPlugin(kStepSequencerName);
        }
    }
    FAttributes state;
    // Read whether or not a plug-in was found, so the archive stands at the right place for
    // whatever follows.
    if (!state.readBinary(archive)) return false;
    if (plugin)
        restorePluginState(state);
    else
        keepOrphanState(state);
    return true;
}

// ---------------------------------------------------------------------------
// Presets

FAttributes* PMidiEffectPlugin::storePreset()
{
    auto* attributes = new FAttributes;
    if (plugin) storePlugState(*attributes, plugin);
    return attributes;
}

// Anything other than an attribute set is refused with false, and nothing changes.
bool PMidiEffectPlugin::loadPreset(CmObject* object)
{
    auto* attributes = dynamic_cast<FAttributes*>(object);
    if (!attributes) return false;
    restorePluginState(*attributes);
    return true;
}

CmObject* PMidiEffectPlugin::getPresetController(const char8* name)
{
    // The effect serves both as the preset storage and as the owner; the list and controller kept
    // here are released by the destructor.
    return MidiEffectPresets::controllerFor(name, getTitleString().text16(), this, this, presetList,
                                            presetController);
}

CmObject* PMidiEffectPlugin::createPresetObject(CmObject* /*context*/)
{
    return storePreset();
}

bool PMidiEffectPlugin::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    return loadPreset(presetObject);
}
