// A gain plug-in module for the hosting tests, built on our own interface
// headers and helper classes in variants (see tessel/CMakeLists.txt). The
// class identifiers come from the bundle's name, so that each test can copy
// the module under a name of its own. Class 0 is the component, class 1 its
// controller. Parameter 0 is the gain (normalised, default 1.0), applied
// sample by sample from each queued point's offset on. Events the host
// cannot see otherwise are counted in the environment under
// "QEB_<EVENT>_<bundle>".
//
// Variants: QEB_COMBINED (one object is component and controller),
// QEB_NO_CONTROLLER, QEB_STATE_3 (state calls not implemented), QEB_TWO_AUX
// (two auxiliary stereo inputs), QEB_PARAMETERS=n, QEB_NAN_LAST and
// QEB_DENORMAL_LAST (the last output sample), QEB_INIT_FAILS,
// QEB_EVENT_BUSES=n (n event inputs and n event outputs), QEB_KNOB_MODE
// (a controller with the knob-mode interface and the older value texts),
// QEB_CATEGORY="..." (the class's sub-categories, "Fx" otherwise),
// QEB_OUTPUT_FUTURE (a read-only parameter 1 "Level" written at 0.75 in
// every block, stamped 20 ms after the block's start) and QEB_UNITS (units
// "Synth" 1 with program list 7 of four programs and "Filter" 2 below it,
// parameters "Cutoff" in unit 2 and "Program" in unit 1), QEB_BYPASS (an
// on/off bypass parameter 2 "Bypass") and QEB_PLAIN_SCALE (plain values are
// the normalised ones times 100), QEB_OUTPUTS=n (an instrument of n stereo
// outputs, "Stereo Out", then "Out 2" ..., output k playing the level (k + 1) / 8).

#include "audio/plugins/interface/qebpluginhelpers.h"
#include "base/components/ipluginfactory.h"
#include "testeffectprobe.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <limits>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

#ifndef QEB_PARAMETERS
// The count includes the gain: QEB_PARAMETERS=4 gives the gain and three spare parameters with ids
// 1 to 3.
#define QEB_PARAMETERS 1
#endif
#ifndef QEB_CATEGORY
#define QEB_CATEGORY "Fx"
#endif

namespace
{

constexpr FUID kFactoryIid = FUID::fromHex("63810B8F2D024E1181D4755C3FEABA00");
constexpr FUID kFactoryExIid = FUID::fromHex("E84AC597299C47D1957D1668FD31B532");
constexpr FUID kFactory16Iid = FUID::fromHex("C23E46FC425E47BD9836C7364B67D272");

// The bundle's name: the code file's name without ".so". Plain C strings
// throughout, so that no library template is instantiated (and exported)
// here.
const char* bundleName()
{
    static char name[256];
    // The name is worked out once and then kept. When dladdr fails nothing is kept, and the next
    // call asks again.
    if (name[0]) return name;
    Dl_info info;
    // The address of this very function leads dladdr to the file it was loaded from, so each copy
    // of the module finds its own name.
    if (!dladdr(reinterpret_cast<void*>(&bundleName), &info) || !info.dli_fname) return "Unknown";
    const char* file = std::strrchr(info.dli_fname, '/');
    std::snprintf(name, sizeof(name), "%s", file ? file + 1 : info.dli_fname);
    const size_t length = std::strlen(name);
    // Only a final ".so" is removed, and only if something remains before it.
    if (length > 3 && std::strcmp(name + length - 3, ".so") == 0) name[length - 3] = 0;
    return name;
}

// The test computes the same: FNV-1a of the name, in two halves, then "QEB3"
// and the class index, each word big-endian.
FUID classId(int32 index)
{
    // Each byte is mixed in first and the product taken afterwards, with overflow wrapping at 64
    // bits. Changing the order or either constant would give identifiers that the tests do not
    // expect.
    uint64 hash = 14695981039346656037ull;
    for (const char* c = bundleName(); *c; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return FUID(static_cast<uint32>(hash >> 32), static_cast<uint32>(hash), 0x51454233,
                static_cast<uint32>(index));
}

// Raises a counter held as text in the environment: countEvent("LATENCY") in bundle "abc" turns
// "QEB_LATENCY_abc" from unset to "1", then to "2". It reads and then writes without a lock, so
// calls at the same time could lose a count.
void countEvent(const char* what)
{
    char key[320];
    std::snprintf(key, sizeof(key), "QEB_%s_%s", what, bundleName());
    const char* value = std::getenv(key);
    char number[16];
    std::snprintf(number, sizeof(number), "%d", (value ? std::atoi(value) : 0) + 1);
    setenv(key, number, 1);
}

// Spoils the end of a block in two variants and does nothing otherwise. The count must be at least
// 1, which process checks before calling.
void writeLastSample(float* channel, int32 count)
{
    (void)channel;
    (void)count;
#if defined(QEB_NAN_LAST)
    channel[count - 1] = std::numeric_limits<float>::quiet_NaN();
#elif defined(QEB_DENORMAL_LAST)
    // Below the smallest normal float of about 1.18e-38, so it can only be held as a denormal
    // number.
    channel[count - 1] = 1e-40f;
#endif
}

// The component. Process applies the gain, and nearly all calls leave a trace in the probe or in
// the environment for a test to look at. Combined derives from it, so changes here reach that
// variant too.
class GainProcessor : public AudioEffect
{
public:
    GainProcessor()
    {
        addAudioInput(u"Stereo In", 3);
#ifdef QEB_TWO_AUX
        // The order of these calls sets the bus numbers: the main input is 0 and the side inputs
        // are 1 and 2.
        addAudioInput(u"Side 1", 3, kAux, 0);
        addAudioInput(u"Side 2", 3, kAux, 0);
#endif
        addAudioOutput(u"Stereo Out", 3);
#ifdef QEB_OUTPUTS
        static const char16* const kMoreOutputs[] = {u"Out 2",  u"Out 3",  u"Out 4",  u"Out 5",  u"Out 6",
                                                     u"Out 7",  u"Out 8",  u"Out 9",  u"Out 10", u"Out 11",
                                                     u"Out 12", u"Out 13", u"Out 14", u"Out 15", u"Out 16"};
        // Starts at 1 because "Stereo Out" is output 0. The bound of 16 keeps i - 1 within the
        // fifteen names; with QEB_OUTPUTS=3 the loop adds "Out 2" and "Out 3".
        for (int32 i = 1; i < QEB_OUTPUTS && i < 16; ++i)
            addAudioOutput(kMoreOutputs[i - 1], 3);
#endif
#ifdef QEB_EVENT_BUSES
        for (int32 i = 0; i < QEB_EVENT_BUSES; ++i)
        {
            addEventInput(u"Notes");
            addEventOutput(u"Echo");
        }
#endif
#ifndef QEB_NO_CONTROLLER
        // The same identifier that the factory gives class 1. Without a controller nothing is set,
        // so a host is not sent to look for a class that the factory does not list.
        setControllerClass(classId(1));
#endif
    }

    tresult initialize(FUnknown* context) override
    {
        // Counted before the base class runs, so that failed attempts are counted as well.
        countEvent("INITIALIZE");
        const tresult result = AudioEffect::initialize(context);
#ifdef QEB_INIT_FAILS
        (void)result;
        // The base class has been initialised by now; only the answer says otherwise.
        return kResultFalse;
#else
        return result;
#endif
    }
    tresult terminate() override
    {
        countEvent("TERMINATE");
        return AudioEffect::terminate();
    }
    tresult setActive(TBool state) override
    {
        // Each direction has a counter of its own, so a test can check that the calls come in
        // pairs.
        countEvent(state ? "ACTIVATE" : "DEACTIVATE");
        return kResultOk;
    }
    uint32 latencyInSamples() override
    {
        // Counts how often the host asks. The 32 samples are only reported, as process adds no
        // delay.
        countEvent("LATENCY");
        return 32;
    }
    tresult setProcessingRunning(TBool) QUIVRA_NONBLOCKING override
    {
        return kResultOk;
    }

#ifndef QEB_STATE_3
    // With QEB_STATE_3 both state calls are left to the base class. Here the stream must not be
    // null. The gain changes only after all four bytes have arrived.
    tresult loadState(IBStream* stream) override
    {
        float value = 0.0f;
        int32 read = 0;
        if (stream->read(&value, 4, &read) != kResultOk || read != 4) return kResultFalse;
        gain = value;
        return kResultOk;
    }
    tresult saveState(IBStream* stream) override
    {
        int32 written = 0;
        // Writes the current gain as four raw bytes, the format which loadState and the
        // controller's syncFromComponentState read.
        return stream->write(&gain, 4, &written) == kResultOk && written == 4 ? kResultOk : kResultFalse;
    }
#endif

    // Records what the host passed, then takes one of three paths: fixed levels for the instrument
    // variant, parameters alone when there are no buses, or the gain sample by sample. Each path
    // ends with applyAll, so the block's last gain point is in force for the next block.
    tresult process(ProcessData& data) QUIVRA_NONBLOCKING override
    {
        // Looks for the queue of parameter 0; the others are ignored. If several carry that id,
        // the last one is used.
        IParamValueQueue* queue = nullptr;
        if (IParameterChanges* changes = data.inputParameterChanges)
            for (int32 i = 0; i < changes->queueCount(); ++i)
                if (IParamValueQueue* candidate = changes->queueAt(i);
                    candidate && candidate->parameterId() == 0)
                    queue = candidate;
        // A rate of -1 shows a test that no context was passed, which a real rate could not be
        // mistaken for.
        probe.lastRate = data.processContext ? data.processContext->sampleRate : -1.0;
        probe.lastSampleCount = data.numSamples;
        // The address is recorded, not a copy, so it tells whether and which context came in.
        probe.lastContext = data.processContext;
#ifdef QEB_OUTPUTS
        // An instrument: output k plays the level (k + 1) / 8, with or
        // without an input.
        for (int32 bus = 0; bus < data.numOutputs; ++bus)
        {
            // No output is silent here, as the lowest level is 1 / 8, so the flags are cleared.
            // Bus 0 plays 0.125 and bus 3 plays 0.5.
            data.outputs[bus].silenceFlags = 0;
            for (int32 c = 0; c < data.outputs[bus].numChannels; ++c)
                if (float* target = data.outputs[bus].channelBuffers32[c])
                    for (int32 s = 0; s < data.numSamples; ++s)
                        target[s] = static_cast<float>(bus + 1) / 8.0f;
        }
        ++probe.blocks;
        // The gain has no part in the levels, but it is still tracked so that the state and the
        // probe show it. This variant returns here and does not reach the code below.
        applyAll(queue);
        return kResultOk;
#endif
        // Without an input or an output bus the call only delivers parameters. It is counted as a
        // flush, not as a block, and must return before bus 0 is touched below.
        if (data.numOutputs < 1 || data.numInputs < 1)
        {
            ++probe.flushes;
            applyAll(queue);
            return kResultOk;
        }
        ++probe.blocks;
        // With no side input the value is 0, the same as for a side input not marked silent.
        probe.lastSideSilence = data.numInputs > 1 ? data.inputs[1].silenceFlags : 0;
        probe.lastMainSilence = data.inputs[0].silenceFlags;
        AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        // The next point not yet applied, with its offset and value. While pending is false the
        // two values mean nothing.
        int32 point = 0;
        int32 nextOffset = 0;
        ParamValue nextValue = 0.0;
        bool pending =
            queue && queue->pointAt(point, nextOffset, nextValue) == kResultOk && point < queue->pointCount();
        for (int32 s = 0; s < data.numSamples; ++s)
        {
            // A loop, not a single test, so that several points at one offset are all taken and
            // the last wins. With points 0.5 at offset 0 and 0.25 at offset 4, samples 0 to 3 get
            // 0.5 and those from 4 on get 0.25.
            while (pending && nextOffset <= s)
            {
                gain = static_cast<float>(nextValue);
                ++point;
                // The count is checked first, so pointAt is not asked for an index past the end.
                pending =
                    point < queue->pointCount() && queue->pointAt(point, nextOffset, nextValue) == kResultOk;
            }
            for (int32 c = 0; c < out.numChannels; ++c)
            {
                // Output channels beyond the input's get zeros, and a null output buffer is
                // skipped. Each sample is read before its place is written, so input and output
                // may share a buffer.
                const float* source = c < in.numChannels ? in.channelBuffers32[c] : nullptr;
                if (float* target = out.channelBuffers32[c]) target[s] = source ? source[s] * gain : 0.0f;
            }
        }
        // Catches points that the loop did not reach, such as one at offset 600 in a block of 512,
        // and blocks with no samples at all.
        applyAll(queue);
        writeOutputChanges(data);
        // Comes after the gain loop, which would otherwise overwrite the odd sample. An empty
        // block is left out because it has no last sample.
        for (int32 c = 0; c < out.numChannels && data.numSamples > 0; ++c)
            if (out.channelBuffers32[c]) writeLastSample(out.channelBuffers32[c], data.numSamples);
        // Scaling silence gives silence, so the input's flags hold for the output as well.
        out.silenceFlags = in.silenceFlags;
        return kResultOk;
    }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Lets a test read what the plug-in saw without an export.
        if (sameIid(iid, kTestEffectProbeIid))
        {
            *obj = &probe;
            // The pointer is handed out without a new reference. It points into this object, so
            // the caller must not release it and must hold the component by another interface
            // while using it.
            return kResultOk;
        }
        return AudioEffect::queryInterface(iid, obj);
    }

    tresult prepareProcessing(ProcessSetup& setup) override
    {
        // The setup is noted before the base class sees it, so a test can compare it with what it
        // asked for. The rate also serves writeOutputChanges later.
        probe.lastProcessMode = setup.processMode;
        probe.lastMaxBlock = setup.maxSamplesPerBlock;
        probe.lastSetupRate = setup.sampleRate;
        return AudioEffect::prepareProcessing(setup);
    }
    tresult setSpeakerLayouts(SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
                              int32 outputCount) override
    {
        // Counted and noted whether or not the base class accepts the layouts.
        ++probe.speakerCalls;
        probe.lastInputCount = inputCount;
        probe.lastInputsNull = inputs == nullptr;
        // The first input's arrangement, or 0 when there is none. The separate null flag tells a
        // missing array from an empty one.
        probe.lastInputArrangement = inputs && inputCount > 0 ? inputs[0] : 0;
        return AudioEffect::setSpeakerLayouts(inputs, inputCount, outputs, outputCount);
    }

    // Another name for the probe's field, not a copy, so that a test reading the probe sees each
    // change of the gain at once.
    float& gain = probe.gain;
    QebTestEffectProbe probe;

private:
    void writeOutputChanges(ProcessData& data) QUIVRA_NONBLOCKING
    {
        (void)data;
#ifdef QEB_OUTPUT_FUTURE
        IParameterChanges* changes = data.outputParameterChanges;
        // A host may pass no place for output changes, and the block is then processed without
        // them.
        if (!changes) return;
        // The block's rate, else the one the plug-in was set up with.
        const double rate = data.processContext && data.processContext->sampleRate > 0.0
                                ? data.processContext->sampleRate
                                : probe.lastSetupRate;
        int32 index = 0;
        // At 48000 Hz the offset is 960, which lies past the end of a 512-sample block, so the
        // host has to carry the point over to a later one. The index variable is reused for the
        // point's number, as neither is needed afterwards.
        if (IParamValueQueue* level = changes->addQueue(1, index))
            level->addPoint(static_cast<int32>(rate * 0.02), 0.75, index);
#endif
    }

    // Sets the gain to the queue's last point whatever its offset. A null or empty queue leaves
    // the gain as it is, and so does a point that cannot be read.
    void applyAll(IParamValueQueue* queue) QUIVRA_NONBLOCKING
    {
        int32 offset = 0;
        ParamValue value = 0.0;
        if (queue && queue->pointCount() > 0 &&
            queue->pointAt(queue->pointCount() - 1, offset, value) == kResultOk)
            gain = static_cast<float>(value);
    }
};

// Shared by GainController and Combined, so both variants show the same parameters. The order of
// the calls is the order in which they are added.
void addParameters(EditController& controller)
{
    controller.addParameter(u"Gain", u"", 0, 1.0, ParameterInfo::kCanAutomate, 0);
#ifdef QEB_OUTPUT_FUTURE
    controller.addParameter(u"Level", u"dB", 0, 0.0, ParameterInfo::kIsReadOnly, 1);
#endif
#ifdef QEB_UNITS
    controller.addParameter(u"Cutoff", u"Hz", 0, 0.5, ParameterInfo::kCanAutomate, 10, 2);
    // Three steps make four positions, one for each name in kPrograms. The last two arguments are
    // the id and the unit; unit 1 is the one that carries the program list.
    controller.addParameter(u"Program", u"", 3, 0.0, ParameterInfo::kIsProgramChange, 11, 1);
#endif
#ifdef QEB_BYPASS
    controller.addParameter(u"Bypass", u"", 1, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass,
                            2);
#endif
    // Spare ids run from 1 to QEB_PARAMETERS - 1, in the same number range as "Level" 1, "Bypass"
    // 2, "Cutoff" 10 and "Program" 11, so keep the count low when variants are joined.
    for (int32 i = 1; i < QEB_PARAMETERS; ++i)
        controller.addParameter(u"Spare", u"", 0, 0.0, ParameterInfo::kCanAutomate, i);
}

#ifdef QEB_UNITS
using ControllerBase = EditControllerEx1;
constexpr int32 kProgramList = 7;
const char* const kPrograms[] = {"Init", "Bass", "Lead", "Pad"};
#else
using ControllerBase = EditController;
#endif

// The separate controller. Its base class depends on QEB_UNITS, so the overrides call
// ControllerBase and not either class by name.
class GainController : public ControllerBase
#ifdef QEB_KNOB_MODE
    ,
                       public IKnobMode,
                       public IValueLookup
#endif
{
public:
    tresult initialize(FUnknown* context) override
    {
        countEvent("CONTROLLER_INITIALIZE");
        const tresult result = ControllerBase::initialize(context);
        addParameters(*this);
#ifdef QEB_UNITS
        // Unit ids must match those given to addParameters, where "Cutoff" names unit 2 and
        // "Program" unit 1. The parent is added before its child.
        UnitInfo synth{};
        synth.id = 1;
        synth.parentUnitId = 0;
        copyText(synth.name, u"Synth");
        synth.programListId = kProgramList;
        addUnit(synth);
        UnitInfo filter{};
        filter.id = 2;
        filter.parentUnitId = 1;
        copyText(filter.name, u"Filter");
        // The filter has no program list of its own, which -1 says.
        filter.programListId = -1;
        addUnit(filter);
#endif
        return result;
    }
    tresult terminate() override
    {
        countEvent("CONTROLLER_TERMINATE");
        return ControllerBase::terminate();
    }
#ifdef QEB_PLAIN_SCALE
    ParamValue toPlainValue(ParamID, ParamValue normalized) override
    {
        // Holds for every parameter: 0.5 becomes 50. The function below must stay its exact
        // reverse, or values would drift when a host converts them back and forth.
        return normalized * 100.0;
    }
    ParamValue toNormalizedValue(ParamID, ParamValue plain) override
    {
        return plain / 100.0;
    }
#endif
#ifdef QEB_UNITS
    int32 countProgramLists() override
    {
        return 1;
    }
    tresult describeProgramList(int32 index, ProgramListInfo& info) override
    {
        if (index != 0) return kResultFalse;
        info.id = kProgramList;
        copyText(info.name, u"Factory");
        // Must equal the number of names in kPrograms, as must the limit in getProgramTitle.
        info.programCount = 4;
        return kResultOk;
    }
    tresult getProgramTitle(int32 listId, int32 index, String128 name) override
    {
        if (listId != kProgramList || index < 0 || index >= 4) return kResultFalse;
        std::memset(name, 0, sizeof(String128));
        // Needs no limit, since the names are far shorter than 128 characters, and the clearing
        // above leaves the terminator.
        for (int32 i = 0; kPrograms[index][i]; ++i)
            name[i] = static_cast<char16>(kPrograms[index][i]);
        return kResultOk;
    }
    tresult findUnitOfBus(int32 mediaType, int32, int32 busIndex, int32, int32& unitId) override
    {
        // Only event bus 0 belongs to a unit, namely "Synth". The unnamed arguments are ignored,
        // so the answer is the same for each of their values. On refusal unitId is left alone.
        if (mediaType != kEvent || busIndex != 0) return kResultFalse;
        unitId = 1;
        return kResultOk;
    }
#endif
#ifdef QEB_KNOB_MODE
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (sameIid(iid, IKnobMode::iid))
        {
            // Counted before it is handed out. Each extra interface needs its own cast, as each
            // base part has its own address in the object.
            addRef();
            *obj = static_cast<IKnobMode*>(this);
            return kResultOk;
        }
        if (sameIid(iid, IValueLookup::iid))
        {
            addRef();
            *obj = static_cast<IValueLookup*>(this);
            return kResultOk;
        }
        return ControllerBase::queryInterface(iid, obj);
    }
    uint32 addRef() override
    {
        return ControllerBase::addRef();
    }
    uint32 release() override
    {
        return ControllerBase::release();
    }
    tresult setKnobMode(int32 mode) override
    {
        // Puts the mode into the counter's name, so mode 2 in bundle "abc" is counted under
        // "QEB_KNOB_MODE_2_abc" and a test can tell which mode was set.
        char name[32];
        std::snprintf(name, sizeof(name), "KNOB_MODE_%d", mode);
        countEvent(name);
        return kResultOk;
    }
    // The older texts: "<percent> %", read back the same way.
    tresult lookupText(ParamID id, String128 text) override
    {
        char number[32];
        // Adding 0.5 before the cut to int rounds to the nearest percent: 0.256 gives 26.1 and so
        // "26 %". The doubled sign prints a single one.
        std::snprintf(number, sizeof(number), "%d %%", static_cast<int>(getParameterValue(id) * 100.0 + 0.5));
        std::memset(text, 0, sizeof(String128));
        for (int32 i = 0; number[i]; ++i)
            text[i] = static_cast<char16>(number[i]);
        return kResultOk;
    }
    tresult lookupValue(ParamID, const char16* text, ParamValue& normalized) override
    {
        // Reads leading digits and stops at the first other character: "50 %" gives 50 and then
        // 0.5. Text without a leading digit gives 0, still with kResultOk, and numbers above 100
        // are not limited.
        int32 percent = 0;
        for (; *text >= u'0' && *text <= u'9'; ++text)
            percent = percent * 10 + (*text - u'0');
        normalized = percent / 100.0;
        return kResultOk;
    }
#endif
#ifdef QEB_UNITS
private:
    static void copyText(String128 field, const char16* text)
    {
        // Uses the type's size, because the parameter itself is a pointer. The loop leaves the
        // last place zero.
        std::memset(field, 0, sizeof(String128));
        for (int32 i = 0; text[i] && i < 127; ++i)
            field[i] = text[i];
    }

public:
#endif
#ifndef QEB_STATE_3
    // Reads the component's four-byte state so that the controller shows the loaded gain. The
    // value goes through setParameterValue, and parameter 0 stays unchanged when the stream is too
    // short.
    tresult syncFromComponentState(IBStream* stream) override
    {
        float value = 0.0f;
        int32 read = 0;
        if (stream->read(&value, 4, &read) != kResultOk || read != 4) return kResultFalse;
        setParameterValue(0, value);
        return kResultOk;
    }
#endif
};

#ifdef QEB_COMBINED
// One object for both sides: the controller's operations are kept in a
// member and forwarded to.
class Combined : public GainProcessor, public IEditController
{
public:
    // Filled here and not in initialize, because that call goes to the processor side alone and
    // the member is not initialised separately.
    Combined() { addParameters(parameters); }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (sameIid(iid, IEditController::iid))
        {
            // Both interfaces belong to one object with one count, so a host may hold either and
            // release them in any order.
            addRef();
            *obj = static_cast<IEditController*>(this);
            return kResultOk;
        }
        return GainProcessor::queryInterface(iid, obj);
    }
    uint32 addRef() override { return GainProcessor::addRef(); }
    uint32 release() override { return GainProcessor::release(); }
    // Both bases declare initialize and terminate. These overrides settle them on the processor's
    // version, so a call from either side is counted under the same event name.
    tresult initialize(FUnknown* context) override { return GainProcessor::initialize(context); }
    tresult terminate() override { return GainProcessor::terminate(); }

    // Accepts the state without reading it, so the parameter member keeps its value when a state
    // is loaded; the gain itself is in the processor part.
    tresult syncFromComponentState(IBStream*) override { return kResultOk; }
    tresult loadControllerState(IBStream*) override { return kNotImplemented; }
    tresult saveControllerState(IBStream*) override { return kNotImplemented; }
    int32 countParameters() override { return parameters.countParameters(); }
    tresult describeParameter(int32 index, ParameterInfo& info) override
    {
        return parameters.describeParameter(index, info);
    }
    tresult formatParameter(ParamID id, ParamValue value, String128 text) override
    {
        return parameters.formatParameter(id, value, text);
    }
    tresult parseParameter(ParamID id, const char16* text, ParamValue& value) override
    {
        return parameters.parseParameter(id, text, value);
    }
    ParamValue toPlainValue(ParamID id, ParamValue value) override
    {
        return parameters.toPlainValue(id, value);
    }
    ParamValue toNormalizedValue(ParamID id, ParamValue value) override
    {
        return parameters.toNormalizedValue(id, value);
    }
    ParamValue getParameterValue(ParamID id) override { return parameters.getParameterValue(id); }
    // Changes the parameter member only. The gain in the audio follows when the host sends the
    // change to process.
    tresult setParameterValue(ParamID id, ParamValue value) override
    {
        return parameters.setParameterValue(id, value);
    }
    // The handler is accepted but not kept, so this object reports no edits to the host.
    tresult setEditHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* createEditorView(const char8*) override { return nullptr; }

private:
    class Parameters : public EditController
    {
    };
    Parameters parameters;
};
#endif

// Makes the object for a factory index. The casts choose one path to FUnknown where an object has
// several, and the caller owns the returned reference.
FUnknown* createClass(int32 index)
{
#if defined(QEB_COMBINED)
    if (index == 0) return static_cast<IComponent*>(new Combined);
#else
    if (index == 0) return static_cast<IComponent*>(new GainProcessor);
#endif
    if (index == 1) return static_cast<IEditController*>(new GainController);
    return nullptr;
}

#if defined(QEB_COMBINED) || defined(QEB_NO_CONTROLLER)
// With one class the loops and range checks of the factory stop before index 1, so the controller
// is neither listed nor created, though createClass still knows it.
constexpr int32 kClassCount = 1;
#else
constexpr int32 kClassCount = 2;
#endif

void copy8(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    // Leaves the final byte zero, so cut text still ends properly.
    std::strncpy(field, text, size - 1);
}

// The size is in characters: a field of 64 takes at most 63 and a terminator.
void copy16(char16* field, size_t size, const char* text)
{
    std::memset(field, 0, size * sizeof(char16));
    for (size_t i = 0; i + 1 < size && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

const char* className(int32 index)
{
    return index == 0 ? "Gain" : "Gain Controller";
}
const char* category(int32 index)
{
    return index == 0 ? "Audio Module Class" : "Component Controller Class";
}

// Lists the classes of the chosen variant and creates them by identifier. As a global it outlives
// its users while the module is loaded, so addRef and release return fixed numbers.
class Factory : public IPluginFactory16
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        const bool answers = sameIid(iid, kFUnknownIid) || sameIid(iid, kFactoryIid) ||
                             sameIid(iid, kFactoryExIid) || sameIid(iid, kFactory16Iid);
        *obj = answers ? this : nullptr;
        // A refused identifier also sets the pointer to null, so the caller cannot go on with an
        // old one.
        return answers ? kResultOk : kNoInterface;
    }
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }

    tresult getFactoryInfo(PluginFactoryInfo* info) override
    {
        std::memset(info, 0, sizeof(*info));
        copy8(info->vendor, sizeof(info->vendor), "Quivra Tests");
        info->flags = PluginFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 countClasses() override { return kClassCount; }
    tresult getClassInfo(int32 index, PluginClassInfo* info) override
    {
        if (index < 0 || index >= kClassCount) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        // Uses the same classId as createInstance, so an identifier read here can be passed
        // straight back to create the class.
        std::memcpy(info->cid, classId(index).toTUID(), 16);
        info->cardinality = PluginClassInfo::kManyInstances;
        copy8(info->category, sizeof(info->category), category(index));
        copy8(info->name, sizeof(info->name), className(index));
        return kResultOk;
    }
    tresult getClassInfoEx(int32 index, PluginClassInfoEx* info) override
    {
        if (index < 0 || index >= kClassCount) return kResultFalse;
        // The vendor is left empty by this and by getClassInfo16, so a host has to take it from
        // getFactoryInfo.
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->cid, classId(index).toTUID(), 16);
        info->cardinality = PluginClassInfo::kManyInstances;
        copy8(info->category, sizeof(info->category), category(index));
        copy8(info->name, sizeof(info->name), className(index));
        copy8(info->subCategories, sizeof(info->subCategories), QEB_CATEGORY);
        copy8(info->version, sizeof(info->version), "1.0");
        return kResultOk;
    }
    tresult getClassInfo16(int32 index, PluginClassInfo16* info) override
    {
        if (index < 0 || index >= kClassCount) return kResultFalse;
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->cid, classId(index).toTUID(), 16);
        info->cardinality = PluginClassInfo::kManyInstances;
        copy8(info->category, sizeof(info->category), category(index));
        copy16(info->name, 64, className(index));
        copy8(info->subCategories, sizeof(info->subCategories), QEB_CATEGORY);
        copy16(info->version, 64, "1.0");
        return kResultOk;
    }
    tresult createInstance(const char8* cid, const char8* iid, void** obj) override
    {
        *obj = nullptr;
        // Only listed classes are compared. Every index below kClassCount has an object in
        // createClass, so the result can be used without a null check.
        for (int32 index = 0; index < kClassCount; ++index)
            if (sameIid(cid, classId(index).toTUID()))
            {
                FUnknown* object = createClass(index);
                const tresult result = object->queryInterface(iid, obj);
                // Balances the reference from the creation: the object stays if the query
                // succeeded and is destroyed if it was refused.
                object->release();
                return result;
            }
        return kResultFalse;
    }
    tresult setHostContext(FUnknown*) override { return kResultOk; }
};

Factory gFactory;

} // namespace

extern "C"
{
    // Plain C names and default visibility make the three functions below findable by lookup even
    // in a build that hides other symbols.
    __attribute__((visibility("default"))) bool bundleEntry(void*)
    {
        return true;
    }
    __attribute__((visibility("default"))) bool bundleExit()
    {
        return true;
    }
    __attribute__((visibility("default"))) IPluginFactory* GetPluginFactory()
    {
        // The host gets the module's one factory. Its address becomes invalid when the module is
        // unloaded.
        return &gFactory;
    }
}
