/*
 * Drives a plug-in's two halves for the host: the audio component with its buses, buffers and
 * processing, and the edit controller with its parameters, texts and editor. Both query their
 * interfaces once at construction, keep the references until destruction, and answer with a
 * neutral result when an interface is absent. `create` builds and initialises the component, which
 * then supplies its controller through `createController`. For audio, `prepareBuffers` lays out
 * the one `ProcessData` that the three process methods fill and pass on, so each of them has to
 * set the fields another may have changed.
 */
#include "audio/plugins/host/qebaudiocomponent.h"

#include "audio/engine/qeboperator.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/strings/fstring.h"

#include <array>
#include <memory>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// The answer carries a reference the caller must release. Null stands for a missing source, a
// refusal and an empty answer alike.
template <class Interface>
Interface* queryFrom(FUnknown* source, const FUID& iid)
{
    if (!source) return nullptr;
    void* answer = nullptr;
    if (source->queryInterface(iid.toTUID(), &answer) != kResultOk) return nullptr;
    return static_cast<Interface*>(answer);
}

template <class Interface>
void releaseField(Interface*& field)
{
    if (field) field->release();
    field = nullptr;
}

// State calls are optional for a plug-in, so "not implemented" passes as success.
bool accepted(tresult result)
{
    return result == kResultOk || result == kNotImplemented;
}

constexpr int32 kNamedSpeakers = 19;

} // namespace

// Speaker type n from 1 up takes bit n - 1. Negative types follow the 19 named ones: -1 becomes
// code 21 and so bit 20, and -44 becomes 64, the last bit. Codes beyond that are left out of the
// mask. A lone speaker of type 0 is mono and has a mask of its own.
uint64 qebSpeakerMask(const ASpeakerArrangement& arrangement)
{
    if (arrangement.getSpeakerCount() == 1 && arrangement.getSpeaker(0)->getType() == 0) return kSpeakerMono;
    uint64 mask = 0;
    for (int32 i = 0; i < arrangement.getSpeakerCount(); ++i)
    {
        int32 code = arrangement.getSpeaker(i)->getType();
        if (code < 0) code = kNamedSpeakers + 1 - code; // unnamed speakers after the named ones
        if (code == 0) code = 1;
        if (code >= 1 && code <= 64) mask |= uint64(1) << (code - 1);
    }
    return mask;
}

// The way back from `qebSpeakerMask`: bit 2 gives type 3, bit 20 gives 20 - 21 = -1. Speakers are
// added in rising bit order, whatever order the arrangement had that made the mask.
void qebArrangementFromMask(uint64 mask, ASpeakerArrangement& arrangement)
{
    arrangement.removeAll();
    if (mask == kSpeakerMono)
    {
        arrangement.addSpeaker(0);
        return;
    }
    for (int32 bit = 0; bit < 64; ++bit)
        if (mask & (uint64(1) << bit))
            arrangement.addSpeaker(bit < kNamedSpeakers ? bit + 1 : kNamedSpeakers + 1 - (bit + 1));
}

// ----- QebAudioComponent -----

QebAudioComponent::QebAudioComponent(FUnknown* plugin, FComponentDescription* description)
    : PlugInstance(plugin, description)
{
    component = queryFrom<IComponent>(plugin, IComponent::iid);
    connection = queryFrom<IConnectionPoint>(plugin, IConnectionPoint::iid);
    processor = queryFrom<IAudioProcessor>(plugin, IAudioProcessor::iid);
    programData = queryFrom<IProgramDataAccess>(plugin, IProgramDataAccess::iid);
    std::memset(&context, 0, sizeof(context));
    // The zeroed context stands in until a process call puts its block's context here.
    buffers.data.processContext = &context;
}

QebAudioComponent::~QebAudioComponent()
{
    // Runs before the base destructor, so buffers and interfaces are let go before the plug-in is
    // terminated.
    buffers.unprepare();
    releaseField(programData);
    releaseField(processor);
    releaseField(connection);
    releaseField(component);
}

bool QebAudioComponent::isValid() const
{
    return PlugInstance::isValid() && component && processor;
}

// Returns a new instance the caller owns, or null. An unknown class has no description, which
// makes the instance invalid and `initialize` fail, as does an object lacking the component or
// processor interface.
QebAudioComponent* QebAudioComponent::create(const FUID& classId)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    FUnknown* object = registry->createInstanceById(classId, true);
    if (!object) object = registry->createComponentById(nullptr, classId);
    if (!object) return nullptr;
    auto* instance = new QebAudioComponent(object, registry->findById(classId));
    // The instance has added its own reference, so the one from the registry goes back; from here
    // releasing the instance also frees the object.
    object->release();
    if (instance->initialize()) return instance;
    instance->release();
    return nullptr;
}

// Two cases: a plug-in that is its own controller is shared, otherwise a separate object is made
// from the class the component names.
QebEditController* QebAudioComponent::createController()
{
    if (auto* own = queryFrom<IEditController>(plugin, IEditController::iid))
    {
        // The pointer's type picks the sharing constructor, which gives the base no plug-in
        // object. The object is thus neither initialised here nor terminated a second time when
        // the controller goes.
        auto* instance = new QebEditController(own, description);
        own->release();
        return instance;
    }
    FUID classId;
    if (!controllerClassId(classId)) return nullptr;
    FComponentRegistry* registry = FComponentRegistry::instance();
    FUnknown* object = registry->createInstanceById(classId, true);
    if (!object) object = registry->createComponentById(nullptr, classId);
    if (!object) return nullptr;
    auto* instance = new QebEditController(object, registry->findById(classId));
    object->release();
    if (instance->initialize()) return instance;
    instance->release();
    return nullptr;
}

// `classId` is written only on success.
bool QebAudioComponent::controllerClassId(FUID& classId)
{
    if (!component) return false;
    TUID bytes;
    if (component->getControllerClass(bytes) != kResultOk) return false;
    classId = bytes;
    return true;
}

int32 QebAudioComponent::busCount(int32 mediaType, int32 direction)
{
    return component ? component->countBuses(mediaType, direction) : 0;
}

bool QebAudioComponent::busInfo(int32 mediaType, int32 direction, int32 index, BusInfo& info)
{
    return component && component->describeBus(mediaType, direction, index, info) == kResultOk;
}

bool QebAudioComponent::activateBus(int32 mediaType, int32 direction, int32 index, bool state)
{
    return component && component->setBusActive(mediaType, direction, index, state ? 1 : 0) == kResultOk;
}

bool QebAudioComponent::setupProcessing(ProcessSetup& setup)
{
    if (!processor) return false;
    // Noted even when the processor refuses, so `setBusArrangements` will not put its default
    // setup over the caller's.
    processingSetUp = true;
    // Kept in the process data, so each later block runs in the mode that was set up.
    buffers.data.processMode = setup.processMode;
    return processor->prepareProcessing(setup) == kResultOk;
}

void QebAudioComponent::setProcessing(bool state) QUIVRA_NONBLOCKING
{
    if (processor) processor->setProcessingRunning(state ? 1 : 0);
}

// Only a real change reaches the component, but the cached latency is dropped on each call, so
// repeating the current state is enough to have it asked for again.
void QebAudioComponent::setActive(bool state)
{
    if (component && state != active)
    {
        active = state;
        component->setActive(state ? 1 : 0);
    }
    latency = -1;
}

int32 QebAudioComponent::latencySamples()
{
    if (!processor) return 0;
    // A negative value means "not known yet"; after that the processor is not asked again until
    // `setActive` clears it.
    if (latency < 0) latency = static_cast<int32>(processor->latencyInSamples());
    return latency;
}

int32 QebAudioComponent::tailSamples()
{
    return processor ? static_cast<int32>(processor->tailInSamples()) : 0;
}

// On failure `arrangement` keeps its old content; on success it is replaced as a whole.
bool QebAudioComponent::inputArrangement(int32 bus, ASpeakerArrangement& arrangement)
{
    SpeakerArrangement mask = 0;
    if (!processor || processor->getSpeakerLayout(kInput, bus, mask) != kResultOk) return false;
    qebArrangementFromMask(mask, arrangement);
    return true;
}

bool QebAudioComponent::outputArrangement(int32 bus, ASpeakerArrangement& arrangement)
{
    SpeakerArrangement mask = 0;
    if (!processor || processor->getSpeakerLayout(kOutput, bus, mask) != kResultOk) return false;
    qebArrangementFromMask(mask, arrangement);
    return true;
}

namespace
{

// An element that is no arrangement gives an empty mask instead of being skipped, so position i in
// the result stays bus i. A null list gives no masks.
std::vector<SpeakerArrangement> masksOf(CmArray* list)
{
    std::vector<SpeakerArrangement> masks;
    for (int32 i = 0; list && i < list->count(); ++i)
    {
        CmObject* element = list->at(i);
        masks.push_back(element && element->isA("ASpeakerArrangement")
                            ? qebSpeakerMask(*static_cast<ASpeakerArrangement*>(element))
                            : 0);
    }
    return masks;
}

} // namespace

bool QebAudioComponent::setBusArrangements(CmArray* inputs, CmArray* outputs)
{
    if (!processor) return false;
    std::vector<SpeakerArrangement> in = masksOf(inputs);
    std::vector<SpeakerArrangement> out = masksOf(outputs);
    // Processing is set up before layouts are offered. If nobody has done so yet, a default of
    // realtime, 32-bit samples, blocks of 1024 and 44100 Hz is used.
    if (!processingSetUp)
    {
        ProcessSetup setup{kRealtime, kSample32, 1024, 44100.0};
        setupProcessing(setup);
    }
    return processor->setSpeakerLayouts(in.empty() ? nullptr : in.data(), static_cast<int32>(in.size()),
                                        out.empty() ? nullptr : out.data(),
                                        static_cast<int32>(out.size())) == kResultOk;
}

// Shorthand for one bus on each side. The list form turns the copies into masks before it calls
// the processor, so the lists can be emptied straight afterwards.
bool QebAudioComponent::setBusArrangements(const ASpeakerArrangement& input,
                                           const ASpeakerArrangement& output)
{
    CmArray inputs, outputs;
    inputs.ownership = outputs.ownership = 1;
    inputs.add(new ASpeakerArrangement(input));
    outputs.add(new ASpeakerArrangement(output));
    const bool result = setBusArrangements(&inputs, &outputs);
    inputs.removeAll();
    outputs.removeAll();
    return result;
}

// Lays out the buses from the component, then enters the caller's channel pointers. Only the
// pointers are stored, so the sample memory must stay in place for as long as `processBlock` uses
// it.
bool QebAudioComponent::prepareBuffers(CmArray* inputs, float*** inBuffers, CmArray* outputs,
                                       float*** outBuffers)
{
    if (!component) return false;
    if (!buffers.prepare(component)) return false;
    auto fill = [](CmArray* list, float*** channels, AudioBusBuffers* buses, int32 count)
    {
        // List position and bus index are the same number, and a skipped pin still uses up its
        // index. Only channels both sides have are set: a stereo bus with a one-channel pin gets
        // channel 0 alone.
        for (int32 i = 0; list && i < list->count() && i < count; ++i)
        {
            auto* pin = dynamic_cast<QebConnectionArrangement*>(list->at(i));
            if (!pin || pin->getChannelCount() == 0) continue;
            for (int32 c = 0; c < buses[i].numChannels && c < pin->getChannelCount(); ++c)
                buses[i].channelBuffers32[c] = channels && channels[i] ? channels[i][c] : nullptr;
        }
    };
    fill(inputs, inBuffers, buffers.data.inputs, buffers.data.numInputs);
    fill(outputs, outBuffers, buffers.data.outputs, buffers.data.numOutputs);
    // With this at 0, the first block that reports a silent input writes the flags into the new
    // buffers.
    appliedSilence = 0;
    return true;
}

// Goes through an optional interface of the plug-in; without it the names are dropped silently.
void QebAudioComponent::setBusNames(CmArray* inputNames, CmArray* outputNames)
{
    auto* setup = queryFrom<IMissingSetup>(plugin, IMissingSetup::iid);
    if (!setup) return;
    auto namesOf = [](CmArray* list)
    {
        std::vector<std::array<char16, 128>> names;
        for (int32 i = 0; list && i < list->count(); ++i)
        {
            CmObject* element = list->at(i);
            // Other elements are left out, so the counts passed on are those of the strings found.
            if (!element || !element->isA("CmString")) continue;
            std::array<char16, 128> name{};
            copyText(name.data(), 128, static_cast<CmString*>(element)->text16());
            names.push_back(name);
        }
        return names;
    };
    auto in = namesOf(inputNames);
    auto out = namesOf(outputNames);
    // Each array of 128 characters has the layout of a `String128`, so the vectors can be passed
    // as plain arrays of names.
    setup->setBusNames(static_cast<int32>(in.size()), reinterpret_cast<const String128*>(in.data()),
                       static_cast<int32>(out.size()), reinterpret_cast<const String128*>(out.data()));
    setup->release();
}

bool QebAudioComponent::programDataSupported(int32 listId)
{
    return programData && programData->programDataSupported(listId) == kResultOk;
}

bool QebAudioComponent::getProgramData(int32 listId, int32 index, IBStream* stream)
{
    return programData && programData->getProgramData(listId, index, stream) == kResultOk;
}

bool QebAudioComponent::setProgramData(int32 listId, int32 index, IBStream* stream)
{
    return programData && programData->setProgramData(listId, index, stream) == kResultOk;
}

// Having no component or no stream counts as success: there is nothing to load.
bool QebAudioComponent::setState(IBStream* stream)
{
    return !component || !stream || accepted(component->loadState(stream));
}

bool QebAudioComponent::getState(IBStream* stream)
{
    return !component || !stream || accepted(component->saveState(stream));
}

// Asks only whether the interface is there. The pointer is compared after its release but not used
// again.
bool QebAudioComponent::offersControllerEventInput()
{
    auto* extra = queryFrom<FUnknown>(plugin, kControllerEventInputIid);
    if (extra) extra->release();
    return extra != nullptr;
}

bool QebAudioComponent::isSuspendable()
{
    auto* suspendable = queryFrom<FUnknown>(plugin, ISuspendable::iid);
    if (suspendable) suspendable->release();
    return suspendable != nullptr;
}

// Runs one block on the channels set by `prepareBuffers`. Context, changes and events are set anew
// each time, since `processParametersOnly` clears some of them in the shared data.
bool QebAudioComponent::processBlock(QebEffectBlock& block) QUIVRA_NONBLOCKING
{
    if (!processor) return false;
    ProcessData& data = buffers.data;
    data.numSamples = block.sampleCount;
    data.processContext = block.context;
    data.inputParameterChanges = block.inputChanges;
    data.outputParameterChanges = block.outputChanges;
    data.inputEvents = block.inputEvents;
    data.outputEvents = block.outputEvents;
    // The block has one silence bit per bus, the plug-in one per channel. A mask of 2 marks bus 1
    // silent with all 32 low bits and clears bus 0. Flags are rewritten only when the mask differs
    // from the last one applied.
    if (block.inputSilence != appliedSilence)
    {
        for (int32 i = 0; i < data.numInputs; ++i)
            data.inputs[i].silenceFlags = i < 32 && (block.inputSilence & (1u << i)) ? 0xFFFFFFFFull : 0;
        appliedSilence = block.inputSilence;
    }
    const tresult result = processor->process(data);
    block.outputSilence = 0;
    // Buses from 32 on have no bit in the block's mask and are left out.
    for (int32 i = 0; i < data.numOutputs && i < 32; ++i)
        if (data.outputs[i].silenceFlags) block.outputSilence |= 1u << i;
    return result == kResultOk;
}

// Lets the plug-in take in parameter changes without touching audio: it sees zero buses, no events
// and no place for output changes.
bool QebAudioComponent::processParametersOnly(QebEffectBlock& block) QUIVRA_NONBLOCKING
{
    if (!processor) return false;
    ProcessData& data = buffers.data;
    data.inputParameterChanges = block.inputChanges;
    data.numSamples = block.sampleCount;
    data.processContext = block.context;
    data.outputParameterChanges = nullptr;
    data.inputEvents = nullptr;
    data.outputEvents = nullptr;
    const int32 inputs = data.numInputs;
    const int32 outputs = data.numOutputs;
    data.numInputs = 0;
    data.numOutputs = 0;
    const tresult result = processor->process(data);
    // The buffers themselves were not freed, so the counts must come back or the next
    // `processBlock` would run without buses.
    data.numInputs = inputs;
    data.numOutputs = outputs;
    // No audio was made, so each output bus is reported silent.
    block.outputSilence = ~0u;
    return result == kResultOk;
}

// Takes channel pointers with each block instead of from `prepareBuffers`, for the first bus on
// either side only. A bus of 2 channels and a block of 6 set 2 pointers; further buses keep what
// they had.
bool QebAudioComponent::processSimple(QebSimpleBlock& block) QUIVRA_NONBLOCKING
{
    if (!processor) return false;
    ProcessData& data = buffers.data;
    if (data.numInputs > 0)
    {
        AudioBusBuffers& bus = data.inputs[0];
        for (int32 c = 0; c < bus.numChannels && c < block.inputChannels; ++c)
            bus.channelBuffers32[c] = block.inputs ? block.inputs[c] : nullptr;
        // Here the block's value is passed on directly as the channel flags, not as one bit per
        // bus as in `processBlock`.
        bus.silenceFlags = block.inputSilence;
    }
    if (data.numOutputs > 0)
    {
        AudioBusBuffers& bus = data.outputs[0];
        for (int32 c = 0; c < bus.numChannels && c < block.outputChannels; ++c)
            bus.channelBuffers32[c] = block.outputs ? block.outputs[c] : nullptr;
    }
    data.numSamples = block.sampleCount;
    data.processContext = block.context;
    data.inputParameterChanges = block.inputChanges;
    data.outputParameterChanges = block.outputChanges;
    data.inputEvents = block.inputEvents;
    data.outputEvents = block.outputEvents;
    return processor->process(data) == kResultOk;
}

// ----- QebEditController -----

QebEditController::QebEditController(FUnknown* plugin, FComponentDescription* description)
    : PlugInstance(plugin, description)
{
    controller = queryFrom<IEditController>(plugin, IEditController::iid);
    queryExtras(plugin);
}

QebEditController::QebEditController(IEditController* shared, FComponentDescription* description)
    : PlugInstance(nullptr, description), controller(shared)
{
    // The base holds no object in this form, so this reference is what keeps the shared one alive.
    if (controller) controller->addRef();
    queryExtras(controller);
}

// Optional interfaces, each null when the source lacks it. The methods using them then report
// failure.
void QebEditController::queryExtras(FUnknown* source)
{
    connection = queryFrom<IConnectionPoint>(source, IConnectionPoint::iid);
    unitInfo = queryFrom<IUnitInfo>(source, IUnitInfo::iid);
    extra = queryFrom<IControllerExtra>(source, kControllerExtraIid);
    valueLookup = queryFrom<IValueLookup>(source, kValueLookupIid);
}

QebEditController::~QebEditController()
{
    releaseField(valueLookup);
    releaseField(extra);
    releaseField(unitInfo);
    releaseField(connection);
    releaseField(controller);
}

// Beyond the base's check, the object must have answered the controller interface.
bool QebEditController::isValid() const
{
    return PlugInstance::isValid() && controller;
}

bool QebEditController::offersKnobModeInterface()
{
    auto* knobs = queryFrom<FUnknown>(controller, kKnobModeIid);
    if (knobs) knobs->release();
    return knobs != nullptr;
}

bool QebEditController::lookupText(uint32 id, Veltraxon::String& text)
{
    if (!valueLookup) return false;
    // Starts zeroed and gets a closing zero below, so the text ends within the 128 characters
    // whatever the plug-in wrote.
    String128 buffer = {};
    if (valueLookup->lookupText(id, buffer) != kResultOk) return false;
    buffer[127] = 0;
    text = Veltraxon::String(buffer);
    return true;
}

bool QebEditController::lookupValue(uint32 id, const char16* text, float& value)
{
    if (!valueLookup || !text) return false;
    ParamValue normalized = 0.0;
    if (valueLookup->lookupValue(id, text, normalized) != kResultOk) return false;
    // Held to the range 0 to 1: an answer of 1.2 becomes 1.0 and -0.1 becomes 0.
    value = static_cast<float>(normalized < 0.0 ? 0.0 : (normalized > 1.0 ? 1.0 : normalized));
    return true;
}

bool QebEditController::callProgramExtension(int32 listId, int32 a, int32 b)
{
    return extra && extra->programListRequest(listId, b, a) == kResultOk;
}

FUnknown* QebEditController::createEditorView(const char8* name)
{
    if (!controller) return nullptr;
    // The knob mode is passed on before the view exists, so the editor is built with the mode
    // already known to its controller.
    if (auto* knobs = queryFrom<IKnobMode>(controller, kKnobModeIid))
    {
        knobs->setKnobMode(globalKnobMode());
        knobs->release();
    }
    // Our reference; the editor host wraps the view once the GUI has one.
    return controller->createEditorView(name);
}

// One value for all controllers. Writing through the reference reaches a controller when its next
// editor view is made.
int32& QebEditController::globalKnobMode()
{
    static int32 mode = 0;
    return mode;
}

bool QebEditController::setComponentHandler(IComponentHandler* handler)
{
    return controller && controller->setEditHandler(handler) == kResultOk;
}

bool QebEditController::setComponentState(IBStream* stream)
{
    // Stricter than `setState`: here a controller answering "not implemented" counts as a failure.
    return !controller || !stream || controller->syncFromComponentState(stream) == kResultOk;
}

bool QebEditController::setState(IBStream* stream)
{
    return !controller || !stream || accepted(controller->loadControllerState(stream));
}

bool QebEditController::getState(IBStream* stream)
{
    return !controller || !stream || accepted(controller->saveControllerState(stream));
}

int32 QebEditController::parameterCount()
{
    if (!controller) return 0;
    // A count above zero is kept, while zero is asked for again on each call.
    if (parameters == 0) parameters = controller->countParameters();
    return parameters;
}

bool QebEditController::parameterInfo(int32 index, ParameterInfo& info)
{
    return controller && controller->describeParameter(index, info) == kResultOk;
}

// `text` is changed only when the controller could format the value.
bool QebEditController::valueToText(uint32 id, float normalized, String& text)
{
    if (!controller) return false;
    String128 units{};
    if (controller->formatParameter(id, static_cast<double>(normalized), units) != kResultOk) return false;
    text = String(units);
    return true;
}

bool QebEditController::textToValue(uint32 id, const char16* text, float& value)
{
    // Empty text is refused here, before the plug-in sees it.
    if (!controller || !text || !*text) return false;
    ParamValue normalized = 0.0;
    if (controller->parseParameter(id, text, normalized) != kResultOk) return false;
    value = static_cast<float>(normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized);
    return true;
}

// The 0 given without a controller looks the same as a parameter standing at 0.
float QebEditController::normalizedValue(uint32 id)
{
    return controller ? static_cast<float>(controller->getParameterValue(id)) : 0.0f;
}

bool QebEditController::setNormalizedValue(uint32 id, float value)
{
    return controller && controller->setParameterValue(id, static_cast<double>(value)) == kResultOk;
}

// The map is an optional interface, queried and released per call. `kResultFalse` counts as an
// answer too, so only a missing map or another result code gives false.
bool QebEditController::midiControllerAssignment(int32 bus, int16 channel, int16 number, uint32& id)
{
    auto* map = queryFrom<IMidiControllerMap>(controller, IMidiControllerMap::iid);
    if (!map) return false;
    const tresult result = map->getMidiControllerAssignment(bus, channel, number, id);
    map->release();
    return result == kResultOk || result == kResultFalse;
}
