/*
 * Gives plug-in objects their shared behaviour: reference counting, interface lookup, bus and
 * parameter bookkeeping, and text messages between two connected objects. An interface request
 * starts at the most derived class and falls through to ComponentBase, which ends the chain.
 * initialize stores the host context that allocateMessage needs, connect stores the peer that
 * sendText needs, and terminate gives both back after the subclass has dropped its buses or
 * parameters. QebProcessDataBuffers works from the other side: it reads a component's bus
 * descriptions and builds matching buffer records, so it has to be prepared again when the buses
 * change.
 */
#include "audio/plugins/interface/qebpluginhelpers.h"

#include <cstdio>
#include <cstdlib>

namespace Veltraxon
{
namespace Qeb
{

namespace
{

// One set bit is one speaker. Each round clears the lowest set bit, so the loop runs once per
// speaker: 11 (binary 1011) goes to 10, 8 and 0, which makes 3. An arrangement of 0 gives 0
// channels.
int32 speakerCount(SpeakerArrangement arrangement)
{
    int32 count = 0;
    for (; arrangement; arrangement &= arrangement - 1)
        ++count;
    return count;
}

// An interface pointer is the address of its own root part.
tresult answer(FUnknown* self, void** obj)
{
    self->addRef();
    *obj = self;
    return kResultOk;
}

} // namespace

// Cuts what does not fit and still terminates: with capacity 4, "Bass" becomes "Bas". A null
// source gives an empty text; a null target or a capacity below 1 writes nothing.
void copyText(char16* target, int32 capacity, const char16* source)
{
    if (!target || capacity <= 0) return;
    int32 i = 0;
    for (; source && i + 1 < capacity && source[i]; ++i)
        target[i] = source[i];
    target[i] = 0;
}

// ----- Buses -----

Bus::Bus(const char16* busName, int32 type, uint32 busFlags) : name{}, busType(type), flags(busFlags)
{
    copyText(name, 128, busName);
}

// Leaves the media type and direction to Component::describeBus and the channel count to the
// subclasses. The active state is not reported.
bool Bus::getInfo(BusInfo& info) const
{
    copyText(info.name, 128, name);
    info.busType = busType;
    info.flags = flags;
    return true;
}

bool AudioBus::getInfo(BusInfo& info) const
{
    info.channelCount = speakerCount(arrangement);
    return Bus::getInfo(info);
}

bool EventBus::getInfo(BusInfo& info) const
{
    info.channelCount = channelCount;
    return Bus::getInfo(info);
}

// ----- Parameter -----

void Parameter::valueToText(ParamValue normalized, String128 text) const
{
    // A step count of 1 means two states. Exactly 0.5 still reads "Off".
    if (info.stepCount == 1)
    {
        copyText(text, 128, normalized > 0.5 ? u"On" : u"Off");
        return;
    }
    char ascii[128];
    std::snprintf(ascii, sizeof(ascii), "%.4lf", normalized);
    int32 i = 0;
    // Widens unit by unit and stops at 127, which leaves room for the terminator in the 128 units
    // of the target.
    for (; ascii[i] && i < 127; ++i)
        text[i] = static_cast<char16>(static_cast<unsigned char>(ascii[i]));
    text[i] = 0;
}

// Returns false for a null text only. strtod reads the leading number and ignores the rest, so
// "0.25 dB" gives 0.25, and a text that starts with no number gives 0. The result is not clamped
// here; setValue does that when the value is stored.
bool Parameter::textToValue(const char16* text, ParamValue& normalized) const
{
    if (!text) return false;
    char ascii[128];
    int32 i = 0;
    // A unit outside ASCII becomes '?', which ends the number for strtod instead of being cut down
    // to some other character.
    for (; text[i] && i < 127; ++i)
        ascii[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
    ascii[i] = 0;
    normalized = std::strtod(ascii, nullptr);
    return true;
}

bool Parameter::setValue(ParamValue normalized)
{
    const ParamValue clamped = normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized;
    // Compares after clamping: with 1.0 stored, setting 1.7 clamps to 1.0 and reports no change.
    if (clamped == value) return false;
    value = clamped;
    return true;
}

// ----- ComponentBase -----

ComponentBase::~ComponentBase()
{
    // Covers an object that is destroyed while it still holds these references; after terminate
    // both pointers are null.
    if (peer) peer->release();
    if (hostContext) hostContext->release();
}

// The root identifier is answered here with the IPluginBase part, whichever interface was asked,
// so one object always yields the same FUnknown address and callers can compare identities.
// Subclasses must keep passing unknown identifiers down for this to hold.
tresult ComponentBase::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IConnectionPoint::iid)) return answer(static_cast<IConnectionPoint*>(this), obj);
    if (sameIid(iid, kPluginBaseIid) || sameIid(iid, kFUnknownIid))
        return answer(static_cast<IPluginBase*>(this), obj);
    *obj = nullptr;
    return kNoInterface;
}

uint32 ComponentBase::addRef()
{
    return ++refCount;
}

// The count starts at 1, so the creator owns the first reference. The new count is kept in a local
// because the object may be gone by the time it is returned.
uint32 ComponentBase::release()
{
    const uint32 left = --refCount;
    if (left == 0) delete this;
    return left;
}

tresult ComponentBase::initialize(FUnknown* context)
{
    // A second call is refused until terminate has run. With a null context the call succeeds but
    // stores nothing, so a later call can still supply one.
    if (hostContext) return kResultFalse;
    hostContext = context;
    if (hostContext) hostContext->addRef();
    return kResultOk;
}

tresult ComponentBase::terminate()
{
    if (hostContext)
    {
        hostContext->release();
        hostContext = nullptr;
    }
    if (peer)
    {
        IConnectionPoint* other = peer;
        // The pointer is cleared before the peer is told. If the peer answers by calling
        // disconnect on this object, the call finds no match and returns kResultFalse, so the
        // reference is released once, below, and the peer stays alive until then.
        peer = nullptr;
        other->disconnect(this);
        other->release();
    }
    return kResultOk;
}

tresult ComponentBase::onTextMessage(const char16*)
{
    return kResultOk;
}

// Links one direction only; the peer needs its own connect call to send back. An existing link is
// never replaced: disconnect has to come first.
tresult ComponentBase::connect(IConnectionPoint* other)
{
    if (!other) return kInvalidArgument;
    if (peer) return kResultFalse;
    peer = other;
    peer->addRef();
    return kResultOk;
}

tresult ComponentBase::disconnect(IConnectionPoint* other)
{
    if (!other || other != peer) return kResultFalse;
    peer = nullptr;
    other->release();
    return kResultOk;
}

// Accepts only the message that sendText builds. Any other id gives kResultFalse, so a subclass
// with messages of its own overrides this and passes the rest on.
tresult ComponentBase::notify(IMessage* message)
{
    if (!message) return kInvalidArgument;
    const char8* id = message->messageId();
    if (!id || std::strcmp(id, "TextMessage") != 0) return kResultFalse;
    String128 text{};
    // 256 is the buffer's size in bytes, 128 units of two bytes each. Without the attribute list,
    // the text stays empty and onTextMessage is still called.
    if (IAttributeList* attributes = message->attributes()) attributes->getText("Text", text, 256);
    return onTextMessage(text);
}

// The message is made by the host, so this needs an initialised object whose context answers
// IHostApplication. The caller owns the reference it gets and has to release it.
IMessage* ComponentBase::allocateMessage()
{
    if (!hostContext) return nullptr;
    void* host = nullptr;
    if (hostContext->queryInterface(IHostApplication::iid, &host) != kResultOk || !host) return nullptr;
    auto* application = static_cast<IHostApplication*>(host);
    void* made = nullptr;
    // The same identifier serves as the class to create and the interface wanted; it is copied
    // into local arrays for the call.
    TUID cid, iid;
    std::memcpy(cid, IMessage::iid.toTUID(), 16);
    std::memcpy(iid, IMessage::iid.toTUID(), 16);
    const tresult result = application->createHostObject(cid, iid, &made);
    application->release();
    return result == kResultOk ? static_cast<IMessage*>(made) : nullptr;
}

tresult ComponentBase::sendText(const char16* text)
{
    if (!peer) return kResultFalse;
    IMessage* message = allocateMessage();
    if (!message) return kResultFalse;
    message->setMessageId("TextMessage");
    if (IAttributeList* attributes = message->attributes()) attributes->putText("Text", text);
    // The peer handles the message within this call. The reference is dropped right after, so a
    // receiver that keeps the message must add its own.
    const tresult result = peer->notify(message);
    message->release();
    return result;
}

// ----- Component -----

tresult Component::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IComponent::iid)) return answer(static_cast<IComponent*>(this), obj);
    return ComponentBase::queryInterface(iid, obj);
}

// Bus pointers returned by the add functions are dead after this. The lists are left empty, so a
// repeated call finds nothing more to delete.
tresult Component::terminate()
{
    removeAudioBuses();
    removeEventBuses();
    return ComponentBase::terminate();
}

tresult Component::getControllerClass(TUID classId)
{
    static constexpr char zero[16] = {};
    if (sameIid(controllerClass, zero)) return kResultFalse;
    std::memcpy(classId, controllerClass, 16);
    return kResultOk;
}

// Any direction other than kInput selects the outputs. An unknown media type gives null, which the
// callers turn into a count of 0 or kResultFalse.
BusList* Component::listOf(int32 mediaType, int32 direction)
{
    if (mediaType == kAudio) return direction == kInput ? &audioInputs : &audioOutputs;
    if (mediaType == kEvent) return direction == kInput ? &eventInputs : &eventOutputs;
    return nullptr;
}

int32 Component::countBuses(int32 mediaType, int32 direction)
{
    BusList* list = listOf(mediaType, direction);
    return list ? list->count() : 0;
}

tresult Component::describeBus(int32 mediaType, int32 direction, int32 index, BusInfo& info)
{
    BusList* list = listOf(mediaType, direction);
    Bus* bus = list ? list->at(index) : nullptr;
    if (!bus) return kResultFalse;
    // Set here because the bus's own getInfo fills in the remaining fields but not these two.
    info.mediaType = mediaType;
    info.direction = direction;
    return bus->getInfo(info) ? kResultOk : kResultFalse;
}

tresult Component::setBusActive(int32 mediaType, int32 direction, int32 index, TBool state)
{
    BusList* list = listOf(mediaType, direction);
    Bus* bus = list ? list->at(index) : nullptr;
    if (!bus) return kResultFalse;
    // Only records the state; no buffers are made or freed.
    bus->active = state;
    return kResultOk;
}

namespace
{

// The bus constructors leave audio and input as defaults, so the real media type and direction are
// written here. The list takes ownership; the returned pointer is for further set-up and must not
// be deleted by the caller.
template <class T>
T* appendBus(BusList& list, T* bus, int32 mediaType, int32 direction)
{
    bus->mediaType = mediaType;
    bus->direction = direction;
    list.append(bus);
    return bus;
}

} // namespace

AudioBus* Component::addAudioInput(const char16* name, SpeakerArrangement arrangement, int32 busType,
                                   uint32 flags)
{
    return appendBus(audioInputs, new AudioBus(name, arrangement, busType, flags), kAudio, kInput);
}

AudioBus* Component::addAudioOutput(const char16* name, SpeakerArrangement arrangement, int32 busType,
                                    uint32 flags)
{
    return appendBus(audioOutputs, new AudioBus(name, arrangement, busType, flags), kAudio, kOutput);
}

EventBus* Component::addEventInput(const char16* name, int32 channels, int32 busType, uint32 flags)
{
    return appendBus(eventInputs, new EventBus(name, channels, busType, flags), kEvent, kInput);
}

EventBus* Component::addEventOutput(const char16* name, int32 channels, int32 busType, uint32 flags)
{
    return appendBus(eventOutputs, new EventBus(name, channels, busType, flags), kEvent, kOutput);
}

void Component::removeAudioBuses()
{
    audioInputs.removeAll();
    audioOutputs.removeAll();
}

void Component::removeEventBuses()
{
    eventInputs.removeAll();
    eventOutputs.removeAll();
}

// ----- AudioEffect -----

AudioEffect::AudioEffect() : setup{kRealtime, kSample32, 1024, 44100.0} {}

tresult AudioEffect::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IAudioProcessor::iid)) return answer(static_cast<IAudioProcessor*>(this), obj);
    return Component::queryInterface(iid, obj);
}

// Layouts are matched to buses by index. Surplus entries are skipped, buses without an entry keep
// their arrangement, and a null array leaves that side alone. The new arrangement also changes the
// channel count the bus reports. The casts rely on the audio lists holding nothing but AudioBus
// objects.
tresult AudioEffect::setSpeakerLayouts(SpeakerArrangement* inputs, int32 inputCount,
                                       SpeakerArrangement* outputs, int32 outputCount)
{
    for (int32 i = 0; i < inputCount && inputs; ++i)
        if (auto* bus = static_cast<AudioBus*>(audioInputs.at(i))) bus->arrangement = inputs[i];
    for (int32 i = 0; i < outputCount && outputs; ++i)
        if (auto* bus = static_cast<AudioBus*>(audioOutputs.at(i))) bus->arrangement = outputs[i];
    return kResultOk;
}

tresult AudioEffect::getSpeakerLayout(int32 direction, int32 index, SpeakerArrangement& arrangement)
{
    auto* bus = static_cast<AudioBus*>(direction == kInput ? audioInputs.at(index) : audioOutputs.at(index));
    if (!bus) return kResultFalse;
    arrangement = bus->arrangement;
    return kResultOk;
}

tresult AudioEffect::prepareProcessing(ProcessSetup& newSetup)
{
    // Tested before the copy, so a refused set-up leaves the previous one in force.
    if (newSetup.symbolicSampleSize != kSample32) return kResultFalse;
    setup = newSetup;
    return kResultOk;
}

// ----- EditController -----

EditController::~EditController()
{
    if (handler) handler->release();
}

tresult EditController::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IEditController::iid)) return answer(static_cast<IEditController*>(this), obj);
    return ComponentBase::queryInterface(iid, obj);
}

// Parameter pointers obtained earlier are dead after this, and edits return kResultFalse until a
// new handler is set.
tresult EditController::terminate()
{
    parameters.removeAll();
    if (handler)
    {
        handler->release();
        handler = nullptr;
    }
    return ComponentBase::terminate();
}

// Takes a position in the list, whereas the functions below take the parameter's id; the two
// differ as soon as ids are chosen by hand.
tresult EditController::describeParameter(int32 index, ParameterInfo& info)
{
    Parameter* parameter = parameters.at(index);
    if (!parameter) return kResultFalse;
    info = parameter->info;
    return kResultOk;
}

tresult EditController::formatParameter(ParamID id, ParamValue normalized, String128 text)
{
    Parameter* parameter = getParameter(id);
    if (!parameter) return kResultFalse;
    parameter->valueToText(normalized, text);
    return kResultOk;
}

tresult EditController::parseParameter(ParamID id, const char16* text, ParamValue& normalized)
{
    Parameter* parameter = getParameter(id);
    if (!parameter) return kResultFalse;
    return parameter->textToValue(text, normalized) ? kResultOk : kResultFalse;
}

ParamValue EditController::toPlainValue(ParamID id, ParamValue normalized)
{
    Parameter* parameter = getParameter(id);
    return parameter ? parameter->toPlain(normalized) : normalized;
}

ParamValue EditController::toNormalizedValue(ParamID id, ParamValue plain)
{
    Parameter* parameter = getParameter(id);
    return parameter ? parameter->toNormalized(plain) : plain;
}

ParamValue EditController::getParameterValue(ParamID id)
{
    Parameter* parameter = getParameter(id);
    return parameter ? parameter->value : 0.0;
}

// Succeeds for any known id, even if the value was clamped or did not change. The handler is not
// told, so a value coming from the host does not echo back to it.
tresult EditController::setParameterValue(ParamID id, ParamValue normalized)
{
    Parameter* parameter = getParameter(id);
    if (!parameter) return kResultFalse;
    parameter->setValue(normalized);
    return kResultOk;
}

tresult EditController::setEditHandler(IComponentHandler* newHandler)
{
    // The new handler is referenced before the old one is released: if both are the same object,
    // releasing first could destroy it. Null just drops the current handler.
    if (newHandler) newHandler->addRef();
    if (handler) handler->release();
    handler = newHandler;
    return kResultOk;
}

tresult EditController::startEdit(ParamID id)
{
    return handler ? handler->startEdit(id) : kResultFalse;
}

// Reports the edit to the handler without storing it in the parameter; setParameterValue is what
// changes the stored value.
tresult EditController::applyEdit(ParamID id, ParamValue normalized)
{
    return handler ? handler->applyEdit(id, normalized) : kResultFalse;
}

tresult EditController::finishEdit(ParamID id)
{
    return handler ? handler->finishEdit(id) : kResultFalse;
}

Parameter* EditController::addParameter(const char16* title, const char16* units, int32 stepCount,
                                        ParamValue defaultValue, int32 flags, int32 id, int32 unitId)
{
    ParameterInfo info;
    // Fields that have no argument here stay zero.
    std::memset(&info, 0, sizeof(info));
    copyText(info.title, 128, title);
    copyText(info.units, 128, units);
    info.stepCount = stepCount;
    info.defaultNormalizedValue = defaultValue;
    info.flags = flags;
    // With three parameters present, a negative id becomes 3. The number is not checked against
    // ids given explicitly, so mixing both styles needs care to keep them unique.
    info.id = static_cast<ParamID>(id < 0 ? parameters.count() : id);
    info.unitId = unitId;
    return addParameter(info);
}

Parameter* EditController::addParameter(const ParameterInfo& info)
{
    auto* parameter = new Parameter(info);
    if (parameters.add(parameter)) return parameter;
    // The array owns only what it accepted, so a parameter it could not take is deleted here.
    delete parameter;
    return nullptr;
}

// A linear search in the order added; if an id occurs twice, the first parameter wins.
Parameter* EditController::getParameter(ParamID id) const
{
    for (int32 i = 0; i < parameters.count(); ++i)
        if (parameters.at(i)->info.id == id) return parameters.at(i);
    return nullptr;
}

// ----- EditControllerEx1 -----

tresult EditControllerEx1::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IUnitInfo::iid)) return answer(static_cast<IUnitInfo*>(this), obj);
    return EditController::queryInterface(iid, obj);
}

tresult EditControllerEx1::describeUnit(int32 index, UnitInfo& info)
{
    Unit* unit = units.at(index);
    if (!unit) return kResultFalse;
    info = unit->info;
    return kResultOk;
}

// The controller owns the accepted unit. Null means the array could not grow, and the new unit has
// already been deleted.
Unit* EditControllerEx1::addUnit(const UnitInfo& info)
{
    auto* unit = new Unit(info);
    if (units.add(unit)) return unit;
    delete unit;
    return nullptr;
}

} // namespace Qeb
} // namespace Veltraxon

// ----- QebProcessDataBuffers -----

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

// Clears the pointers without freeing what they point to, so unprepare must come first if arrays
// are held.
void QebProcessDataBuffers::initialize()
{
    std::memset(&data, 0, sizeof(data));
    data.symbolicSampleSize = kSample32;
}

namespace
{

// Returns false only when an allocation fails, and leaves the partial result in buses and count
// for the caller to free. A component without buses in this direction succeeds with both
// untouched.
bool makeBuses(IComponent* component, int32 direction, AudioBusBuffers*& buses, int32& count,
               std::vector<void*>& arrays)
{
    const int32 wanted = component->countBuses(kAudio, direction);
    if (wanted <= 0) return true;
    buses = new (std::nothrow) AudioBusBuffers[static_cast<size_t>(wanted)];
    if (!buses) return false;
    arrays.push_back(buses);
    // Zeroed before the count is published: if a later allocation fails, freeBuses walks all the
    // records and deletes null for those not yet filled.
    std::memset(buses, 0, sizeof(AudioBusBuffers) * static_cast<size_t>(wanted));
    count = wanted;
    for (int32 i = 0; i < wanted; ++i)
    {
        BusInfo info;
        std::memset(&info, 0, sizeof(info));
        // A bus that cannot be described or has no channels keeps its zeroed record, so the
        // indexes still match the component's buses.
        if (component->describeBus(kAudio, direction, i, info) != kResultOk || info.channelCount <= 0)
            continue;
        // One pointer per channel, all null at first; the caller points them at its sample memory
        // before processing.
        buses[i].channelBuffers32 = new (std::nothrow) float*[static_cast<size_t>(info.channelCount)]();
        if (!buses[i].channelBuffers32) return false;
        arrays.push_back(buses[i].channelBuffers32);
        buses[i].numChannels = info.channelCount;
    }
    return true;
}

// Frees the pointer arrays, not the samples they point to. The inner arrays go first, since they
// are reached through the records.
void freeBuses(AudioBusBuffers*& buses, int32& count)
{
    for (int32 i = 0; buses && i < count; ++i)
        delete[] buses[i].channelBuffers32;
    delete[] buses;
    buses = nullptr;
    count = 0;
}

} // namespace

bool QebProcessDataBuffers::prepare(IComponent* component)
{
    // Frees the arrays of an earlier call, so preparing repeatedly does not leak. With a null
    // component the data is left without buses.
    unprepare();
    if (!component) return false;
    // The record is packed: its pointer fields are passed through locals.
    AudioBusBuffers* inputs = nullptr;
    AudioBusBuffers* outputs = nullptr;
    int32 inputCount = 0, outputCount = 0;
    const bool made = makeBuses(component, kInput, inputs, inputCount, arrays) &&
                      makeBuses(component, kOutput, outputs, outputCount, arrays);
    // Stored even after a failure, because unprepare finds the arrays to free through these
    // fields.
    data.inputs = inputs;
    data.numInputs = inputCount;
    data.outputs = outputs;
    data.numOutputs = outputCount;
    if (!made) unprepare();
    return made;
}

// Can be called at any time, also twice: null arrays are skipped and the counts return to 0. Other
// fields of the record keep their values.
void QebProcessDataBuffers::unprepare()
{
    AudioBusBuffers* inputs = data.inputs;
    AudioBusBuffers* outputs = data.outputs;
    int32 inputCount = data.numInputs, outputCount = data.numOutputs;
    freeBuses(inputs, inputCount);
    freeBuses(outputs, outputCount);
    data.inputs = data.outputs = nullptr;
    data.numInputs = data.numOutputs = 0;
    // Only forgets the duplicate pointers; the memory behind them was freed above.
    arrays.clear();
}
