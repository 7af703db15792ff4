/*
 * Pans a mono or stereo signal by turning pan positions into channel gains and applying them with
 * short ramps, and registers the processor together with its edit controller. The bus layouts and
 * the stereo setting select a mode in `chooseMode`, and `process` branches on it. Each block first
 * takes parameter changes, computes target gains with `getPanGains`, ramps from the gains left by
 * the previous block and then stores the targets as the new starting point. The processor's state
 * is five four-byte fields, and the controller decodes it with the same `readState`, so both sides
 * apply the same corrections. The controller holds normalized values and converts them to and from
 * text.
 */
#include "audio/plugins/builtin/qebplugpanner.h"

#include "audio/channels/panner/qebpannertypes.h"
#include "audio/dsp/brisolde.h"
#include "audio/dsp/optchannelsplitter.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/cmuid.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// The law constants, in 32-bit floats as the gains are.
constexpr float kSqrt2 = 1.4142135f;
// The side slopes are chosen so that the straight lines meet the centre value: 1 - 0.5858 * 0.5 =
// 0.7071, which is also 1.4142 * 0.5. The fourth-root constants do the same for 0.5946.
constexpr float kTwoMinusSqrt2 = 2.0f - kSqrt2;
constexpr float kSqrt2MinusOne = kSqrt2 - 1.0f;
constexpr float kRoot4 = 1.1892071f;
constexpr float kTwoMinusRoot4 = 2.0f - kRoot4;
constexpr float kRoot4MinusOne = kRoot4 - 1.0f;
// Positions from 0.4999 to 0.5001 count as the centre, so a pan that misses 0.5 by rounding still
// gives two identical gains.
constexpr float kCentreLow = 0.4999f;
constexpr float kCentreHigh = 0.5001f;
constexpr double kPi = 3.14159265358979323846;

// Each round clears the lowest set bit, so the loop runs once per speaker: 3 becomes 2, then 0,
// which counts two.
int32 speakerCount(SpeakerArrangement arrangement) QUIVRA_NONBLOCKING
{
    int32 count = 0;
    for (; arrangement; arrangement &= arrangement - 1)
        ++count;
    return count;
}

// Bits 0 .. n - 1.
uint64 channelMask(int32 channels) QUIVRA_NONBLOCKING
{
    if (channels <= 0) return 0;
    // Shifting a 64-bit value by 64 is undefined, hence the separate case. Two channels give the
    // mask 3.
    return channels >= 64 ? ~uint64(0) : (uint64(1) << channels) - 1;
}

// A bus without channels has an empty mask and therefore counts as silent.
bool allSilent(const AudioBusBuffers& bus) QUIVRA_NONBLOCKING
{
    const uint64 mask = channelMask(bus.numChannels);
    return (bus.silenceFlags & mask) == mask;
}

// The channel pointer, or null when the bus has no such channel.
float* channelOf(const AudioBusBuffers& bus, int32 channel) QUIVRA_NONBLOCKING
{
    if (!bus.channelBuffers32 || channel < 0 || channel >= bus.numChannels) return nullptr;
    return bus.channelBuffers32[channel];
}

// Four samples as one value, which both compilers keep in one SSE register.
// The loop vectorised on its own leaves the input in a stack copy between
// the load and the two multiplies.
typedef float Lanes __attribute__((vector_size(16)));

// Copying through memcpy puts no alignment demand on the channel buffers.
Lanes loadLanes(const float* samples) QUIVRA_NONBLOCKING
{
    Lanes lanes;
    std::memcpy(&lanes, samples, sizeof(lanes));
    return lanes;
}

void storeLanes(float* samples, Lanes lanes) QUIVRA_NONBLOCKING
{
    std::memcpy(samples, &lanes, sizeof(lanes));
}

// Both sides of a mono input at gains that hold still, from sample `from`
// on. Each step reads its eight samples before it writes either side, so a
// side may be the input buffer; the products are those of one multiply per
// sample, as the plain loop gives them.
void panSteady(const float* in, float* left, float* right, float leftGain, float rightGain, int32 from,
               int32 n) QUIVRA_NONBLOCKING
{
    const Lanes l = {leftGain, leftGain, leftGain, leftGain};
    const Lanes r = {rightGain, rightGain, rightGain, rightGain};
    int32 i = from;
    // Eight samples go per round and the loop below finishes the rest: from 0 to 100, twelve
    // rounds cover 96 samples and four remain.
    for (; i + 8 <= n; i += 8)
    {
        const Lanes a = loadLanes(in + i);
        const Lanes b = loadLanes(in + i + 4);
        storeLanes(left + i, a * l);
        storeLanes(left + i + 4, b * l);
        storeLanes(right + i, a * r);
        storeLanes(right + i + 4, b * r);
    }
    for (; i < n; ++i)
    {
        const float x = in[i];
        left[i] = x * leftGain;
        right[i] = x * rightGain;
    }
}

// One side at a gain that holds still; the output may be the input.
void scaleSteady(const float* in, float* out, float gain, int32 n) QUIVRA_NONBLOCKING
{
    const Lanes g = {gain, gain, gain, gain};
    int32 i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const Lanes a = loadLanes(in + i);
        const Lanes b = loadLanes(in + i + 4);
        storeLanes(out + i, a * g);
        storeLanes(out + i + 4, b * g);
    }
    for (; i < n; ++i)
        out[i] = in[i] * gain;
}

// Whether two channels share memory without being the same channel.
bool overlapsApart(const float* a, const float* b, int32 n) QUIVRA_NONBLOCKING
{
    // The addresses are compared as integers, since ordering pointers into unrelated arrays has no
    // defined result. With 64 samples, or 256 bytes, a distance of 4 bytes overlaps and a distance
    // of 256 does not.
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
    return x != y && x < y + bytes && y < x + bytes;
}

// The gain change per sample, with `inverse` being one over the ramp length. Going from 0.25 to
// 0.75 over 440 samples gives about 0.00114. Equal gains give exactly 0, which `process` relies on
// to recognise a gain that holds still.
float toStep(float target, float current, double inverse) QUIVRA_NONBLOCKING
{
    return static_cast<float>((static_cast<double>(target) - current) * inverse);
}

// Writes the low byte first whatever the machine's own byte order, so 1 is stored as 01 00 00 00.
// `getInt32` must mirror this.
void putInt32(uint8* bytes, int32 value)
{
    const auto bits = static_cast<uint32>(value);
    for (int32 i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8>(bits >> (8 * i));
}

// The bit pattern is stored, not a rounded number, so a float comes back from `getFloat` exactly
// as saved.
void putFloat(uint8* bytes, float value)
{
    int32 bits;
    std::memcpy(&bits, &value, 4);
    putInt32(bytes, bits);
}

int32 getInt32(const uint8* bytes)
{
    uint32 bits = 0;
    for (int32 i = 0; i < 4; ++i)
        bits |= static_cast<uint32>(bytes[i]) << (8 * i);
    return static_cast<int32>(bits);
}

float getFloat(const uint8* bytes)
{
    const int32 bits = getInt32(bytes);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void copyAscii(String128 text, const char* ascii)
{
    // At most 127 characters are copied, which leaves room for the terminator in a String128.
    int32 i = 0;
    for (; ascii[i] && i < 127; ++i)
        text[i] = static_cast<char16>(static_cast<unsigned char>(ascii[i]));
    text[i] = 0;
}

// The integer part of a normalized value scaled to a step count, for the
// selector parameters; values far outside the range saturate.
int32 stepOf(double value, double scale)
{
    // Adding a half before the truncation rounds to the nearest step: 0.25 on a scale of 4 gives
    // 1.5 and so step 1.
    const double x = value * scale + 0.5;
    // The comparison is negated so that NaN also ends here, before a conversion to int that would
    // be undefined for it.
    if (!(x > -1e9)) return 0;
    if (x > 1e9) return 1000000000;
    return static_cast<int32>(x);
}

// ----- Registration -----

template <class Plugin>
CmObject* createWrapped(FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    auto* plugin = new Plugin;
    auto* wrapper = new CmDelegatingUnknown(static_cast<IPluginBase*>(static_cast<ComponentBase*>(plugin)));
    // Gives back the reference from creation once the wrapper exists; the plug-in then lives
    // through the wrapper.
    plugin->release();
    return wrapper;
}

void registerPanner()
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    // When the class cannot be registered, the function leaves without touching any description
    // under that identifier.
    if (!registry->registerComponent("Audio Module Class", "Panner", FComponentDescription::kManyInstances,
                                     createWrapped<QebPlugPanner>,
                                     reinterpret_cast<const char*>(QebPlugPanner::kClassId.toTUID())))
        return;
    if (FComponentDescription* description = registry->findById(QebPlugPanner::kClassId))
    {
        description->setSdkVersion("QEB 3.0.1");
        description->setVersion("1.0.0.0");
        description->setSubCategories("Spatial");
    }
}

void registerPannerController()
{
    FComponentRegistry::instance()->registerComponent(
        "Component Controller Class", "Standard Panner Controller", FComponentDescription::kManyInstances,
        createWrapped<QebPlugCtrlerPanner>,
        reinterpret_cast<const char*>(QebPlugPanner::kControllerClassId.toTUID()));
}

FInitializer gPannerRecord(registerPanner, "QebPlugPanner");
FInitializer gPannerControllerRecord(registerPannerController, "QebPlugCtrlerPanner");

const UTranslatedString gEqualPower(u"Equal Power");
const UTranslatedString gLeftRight(u"Left-Right");
const UTranslatedString gPanLR(u"PanLR");
const UTranslatedString gPanLeftRight2(u"Pan Left-Right2");
const UTranslatedString gPanLR2(u"PanLR2");

} // namespace

// ----- The pan laws -----

void getPanGains(int32 mode, int32 law, float p, float& left, float& right) QUIVRA_NONBLOCKING
{
    // Balance ignores the chosen law and uses law 2, which keeps the centre at full level. A law
    // outside 0 to 4, which a stored state may contain, falls back to the same one.
    if (mode == QebPlugPanner::kBalance || law < 0 || law > 4) law = 2;
    if (law == 4)
    {
        // The angle runs over a quarter circle, so the squares of the two gains add up to 1. The
        // centre gives about 0.7071 on both sides. At p = 1 the left gain is tiny but not exactly
        // zero, because the angle is rounded.
        const auto angle = static_cast<float>(static_cast<double>(p) * kPi * 0.5);
        left = std::cos(angle);
        right = std::sin(angle);
        return;
    }
    const bool centre = p >= kCentreLow && p <= kCentreHigh;
    const bool leftSide = p < kCentreLow;
    switch (law)
    {
    case 0:
        if (centre)
            left = right = 0.5f;
        else
        {
            // The two gains add up to 1: p = 0.25 gives 0.75 and 0.25.
            left = 1.0f - p;
            right = p;
        }
        return;
    case 1:
        if (centre)
            left = right = 0.70710677f;
        else if (leftSide)
        {
            // Two straight pieces meet at the centre. At p = 0.25 the gains are about 0.854 and
            // 0.354, and at p = 0 they are 1 and 0.
            left = 1.0f - kTwoMinusSqrt2 * p;
            right = kSqrt2 * p;
        }
        else
        {
            left = kSqrt2 * (1.0f - p);
            right = kSqrt2MinusOne + kTwoMinusSqrt2 * p;
        }
        return;
    case 3:
        if (centre)
            left = right = 0.59460354f;
        else if (leftSide)
        {
            // Built like law 1 with the fourth root of 2, so the centre lies between those of laws
            // 1 and 2. At p = 0.25 the gains are about 0.797 and 0.297.
            left = 1.0f - kTwoMinusRoot4 * p;
            right = kRoot4 * p;
        }
        else
        {
            left = kRoot4 * (1.0f - p);
            right = kRoot4MinusOne + kTwoMinusRoot4 * p;
        }
        return;
    default:
        if (centre)
            left = right = 1.0f;
        else if (leftSide)
        {
            // The nearer side stays at full level and only the other is lowered: p = 0.25 gives 1
            // and 0.5.
            left = 1.0f;
            right = 2.0f * p;
        }
        else
        {
            left = 2.0f * (1.0f - p);
            right = 1.0f;
        }
        return;
    }
}

// ----- QebPlugPanner -----

QebPlugPanner::QebPlugPanner()
{
    // The identifier must be the one `registerPannerController` registers, as it links the
    // processor to its controller.
    setControllerClass(kControllerClassId);
}

tresult QebPlugPanner::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, ISuspendable::iid))
    {
        addRef();
        *obj = static_cast<ISuspendable*>(this);
        return kResultOk;
    }
    return AudioEffect::queryInterface(iid, obj);
}

float QebPlugPanner::sanePan(double value) QUIVRA_NONBLOCKING
{
    // NaN has to be caught first, because both range comparisons are false for it and it would
    // pass through unchanged.
    if (std::isnan(value)) return 0.5f;
    return value < 0.0 ? 0.0f : value > 1.0 ? 1.0f : static_cast<float>(value);
}

tresult QebPlugPanner::initialize(FUnknown* context)
{
    // A second call would add a second pair of buses.
    if (initialized) return kResultFalse;
    initialized = true;
    addAudioInput(u"Stereo In", 3);
    addAudioOutput(u"Stereo Out", 3);
    pan = secondPan = 0.5f;
    panLaw = 1;
    stereoMode = kBalance;
    bypass = 0;
    // Provisional values until `prepareProcessing` knows the sample rate; 440 is also what it
    // computes for 44100 Hz when blocks are long enough.
    rampLength = 440;
    inverseRamp = 1.0 / 440.0;
    for (float& gain : gains)
        gain = 0.5f;
    restartRequest = false;
    // Comes after the buses and `stereoMode` are set, since the mode is derived from them.
    chooseMode();
    return AudioEffect::initialize(context);
}

int32 QebPlugPanner::busChannels(BusList& list) const QUIVRA_NONBLOCKING
{
    // A missing bus counts as zero channels, which `chooseMode` turns into kNothing.
    auto* bus = static_cast<AudioBus*>(list.at(0));
    return bus ? speakerCount(bus->arrangement) : 0;
}

void QebPlugPanner::chooseMode() QUIVRA_NONBLOCKING
{
    const int32 in = busChannels(audioInputs);
    const int32 out = busChannels(audioOutputs);
    if (in <= 0 || out <= 0)
        mode = kNothing;
    else if (in == 1)
        mode = out == 1 ? kMonoToMono : out == 2 ? kMonoToStereo : kMultiChannel;
    else if (in == 2)
        // A stereo mode without a processing branch of its own is balance.
        mode = out == 1   ? kStereoToMono
               : out == 2 ? (stereoMode >= 0 && stereoMode <= 2 ? stereoMode : kBalance)
                          : kMultiChannel;
    else
        mode = out == 1 ? kMultiToMono : kMultiChannel;
}

// Jumps the gains to the current pan positions without a ramp. The second pair is filled in all
// modes, though `process` applies it only in the dual and combined ones.
void QebPlugPanner::resetGains() QUIVRA_NONBLOCKING
{
    getPanGains(mode, panLaw, pan, gains[0], gains[1]);
    getPanGains(mode, panLaw, secondPan, gains[2], gains[3]);
}

tresult QebPlugPanner::setActive(TBool /*state*/)
{
    resetGains();
    return kResultOk;
}

bool QebPlugPanner::readState(IBStream* stream, State& state)
{
    uint8 bytes[kStateSize] = {};
    int32 got = 0;
    // A failed read is treated as if nothing had arrived, and a null stream ends the same way, so
    // the fields below all start from zero.
    if (stream && stream->read(bytes, kStateSize, &got) != kResultOk) got = 0;
    if (got < 0) got = 0;
    // A field that cannot be read whole is 0.
    for (int32 i = got / 4 * 4; i < kStateSize; ++i)
        bytes[i] = 0;
    // Incomplete fields have been cleared by now: with 10 bytes delivered, the two pan values
    // survive and bytes 8 onwards are zero.
    decodeState(bytes, state);
    // Older states keep the dual and combined modes, which now load as a
    // centred balance.
    if (state.stereoMode < kBalance)
    {
        state.stereoMode = kBalance;
        state.pan = 0.5f;
    }
    // Outside values would play far too loud, NaN or not at all.
    if (state.stereoMode > kBalance) state.stereoMode = kBalance;
    state.pan = sanePan(state.pan);
    state.secondPan = sanePan(state.secondPan);
    // Tells whether the whole state was present. `state` is filled in and corrected either way, so
    // a caller can ignore the answer and still have usable values.
    return got >= kStateSize;
}

tresult QebPlugPanner::loadState(IBStream* stream)
{
    if (!stream) return kInvalidArgument;
    State state;
    readState(stream, state);
    // Only the settings change here. The gains keep their values, so the next block ramps to the
    // new position instead of jumping. `panLaw` is taken as stored, because `getPanGains` deals
    // with values outside its range.
    pan = state.pan;
    secondPan = state.secondPan;
    panLaw = state.panLaw;
    stereoMode = state.stereoMode;
    bypass = state.bypass;
    return kResultOk;
}

// The layout is pan at byte 0, second pan at 4, law at 8, stereo mode at 12 and bypass at 16.
// `decodeState` uses the same offsets, and changing either one alone would make saved projects
// load wrongly.
void QebPlugPanner::encodeState(const State& state, uint8* bytes)
{
    putFloat(bytes, state.pan);
    putFloat(bytes + 4, state.secondPan);
    putInt32(bytes + 8, state.panLaw);
    putInt32(bytes + 12, state.stereoMode);
    putInt32(bytes + 16, state.bypass);
}

void QebPlugPanner::decodeState(const uint8* bytes, State& state)
{
    state.pan = getFloat(bytes);
    state.secondPan = getFloat(bytes + 4);
    state.panLaw = getInt32(bytes + 8);
    state.stereoMode = getInt32(bytes + 12);
    state.bypass = getInt32(bytes + 16);
}

tresult QebPlugPanner::saveState(IBStream* stream)
{
    if (!stream) return kInvalidArgument;
    uint8 bytes[kStateSize];
    encodeState(State{pan, secondPan, panLaw, stereoMode, bypass}, bytes);
    int32 written = 0;
    // A short write is reported as a failure, since `readState` would later fill the missing
    // fields with zeros.
    if (stream->write(bytes, kStateSize, &written) != kResultOk || written != kStateSize) return kResultFalse;
    return kResultOk;
}

tresult QebPlugPanner::setSpeakerLayouts(SpeakerArrangement* inputs, int32 inputCount,
                                         SpeakerArrangement* outputs, int32 outputCount)
{
    // There is one bus on each side, so a request for more is refused before anything is changed.
    if (inputCount > 1 || outputCount > 1) return kResultFalse;
    // A side requested without a bus gets an empty arrangement, which makes `chooseMode` pick
    // kNothing.
    if (inputCount <= 0 || !inputs)
        if (auto* bus = static_cast<AudioBus*>(audioInputs.at(0))) bus->arrangement = 0;
    if (outputCount <= 0 || !outputs)
        if (auto* bus = static_cast<AudioBus*>(audioOutputs.at(0))) bus->arrangement = 0;
    const tresult result = AudioEffect::setSpeakerLayouts(inputs, inputCount, outputs, outputCount);
    // Runs whatever the base class answered, because the lines above may already have emptied an
    // arrangement.
    chooseMode();
    return result;
}

tresult QebPlugPanner::prepareProcessing(ProcessSetup& newSetup)
{
    // The ramp lasts 10 ms: 480 samples at 48000 Hz, and 441 rounded down to 440 at 44100 Hz.
    double samples = newSetup.sampleRate * 0.01;
    // The negated test also turns a NaN rate into 0, which then ends up at the minimum ramp.
    if (!(samples > 0.0)) samples = 0.0;
    // The ramp is held to the largest block so that it can finish inside a full one, as `process`
    // treats the targets as reached at the end of each block.
    if (newSetup.maxSamplesPerBlock < samples) samples = newSetup.maxSamplesPerBlock;
    if (samples > 1 << 30) samples = 1 << 30;
    int32 ramp = samples > 0.0 ? static_cast<int32>(samples) & ~3 : 0;
    // Under 4 samples the ramp would vanish and its inverse divide by zero.
    if (ramp < 4) ramp = 4;
    rampLength = ramp;
    inverseRamp = 1.0 / ramp;
    return AudioEffect::prepareProcessing(newSetup);
}

tresult QebPlugPanner::setProcessingRunning(TBool state) QUIVRA_NONBLOCKING
{
    // Only leaves a note for `process`, which resets the gains at its next call, after that
    // block's parameter changes have been taken.
    if (state) restartRequest = true;
    return kResultOk;
}

// Edits the given State and answers whether the identifier is one of its parameters. Values arrive
// normalized and are converted here to the units the processor keeps.
bool QebPlugPanner::applyChange(State& state, ParamID id, ParamValue value) QUIVRA_NONBLOCKING
{
    switch (id)
    {
    case kPan:
        state.pan = sanePan(value);
        return true;
    case kSecondPan:
        state.secondPan = sanePan(value);
        return true;
    case kPanLaw:
        // The value is limited before the conversion, because a double too large for an int32 has
        // no defined result. 0.25 becomes law 1 and 1.0 law 4, while 2.0 gives 8, which
        // `getPanGains` replaces. NaN is tested separately because fmax would drop it and return
        // the bound.
        state.panLaw =
            std::isnan(value) ? 0 : static_cast<int32>(std::fmin(std::fmax(value, -1.0), 2.0) * 4.0 + 0.5);
        return true;
    case kBypass:
        // This truncates instead of rounding, so bypass starts only at 1.0; 0.99 still gives 0.
        state.bypass = std::isnan(value) ? 0 : static_cast<int32>(std::fmin(std::fmax(value, -1.0), 2.0));
        return true;
    case kStereoMode:
        // Three steps cover the range: 0 gives 0, 0.5 gives 1 and 1.0 gives 2.
        state.stereoMode = std::isnan(value)
                               ? kBalance
                               : static_cast<int32>(std::fmin(std::fmax(value, 0.0), 1.0) * 2.0 + 0.5);
        return true;
    default:
        return false;
    }
}

void QebPlugPanner::takeChanges(IParameterChanges* changes) QUIVRA_NONBLOCKING
{
    if (!changes) return;
    // The changes are collected in a copy, so `applyChange` needs no access to the members, which
    // are written back together below.
    State state{pan, secondPan, panLaw, stereoMode, bypass};
    bool modeChanged = false;
    const int32 count = changes->queueCount();
    for (int32 i = 0; i < count; ++i)
    {
        IParamValueQueue* queue = changes->queueAt(i);
        if (!queue) continue;
        const int32 points = queue->pointCount();
        int32 offset = 0;
        ParamValue value = 0.0;
        // Only the last point of a queue counts and its sample offset is not used; the ramp in
        // `process` smooths the step. Empty queues and failed reads leave the parameter as it was.
        if (points <= 0 || queue->pointAt(points - 1, offset, value) != kResultOk) continue;
        if (applyChange(state, queue->parameterId(), value) && queue->parameterId() == kStereoMode)
            modeChanged = true;
    }
    pan = state.pan;
    secondPan = state.secondPan;
    panLaw = state.panLaw;
    stereoMode = state.stereoMode;
    bypass = state.bypass;
    // The processing mode depends on `stereoMode`, so a new value must be followed by a new choice
    // before the block is processed.
    if (modeChanged) chooseMode();
}

tresult QebPlugPanner::process(ProcessData& data) QUIVRA_NONBLOCKING
{
    // Comes before all early returns, so changes sent with no samples or without buses are still
    // taken.
    takeChanges(data.inputParameterChanges);
    if (restartRequest)
    {
        // Follows the parameter changes, so a restarted run begins at the new pan position without
        // a ramp from the old one.
        resetGains();
        restartRequest = false;
    }
    if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs) return kResultOk;
    AudioBusBuffers& input = data.inputs[0];
    AudioBusBuffers& output = data.outputs[0];
    const int32 n = data.numSamples;
    if (n <= 0) return mode == kMultiChannel ? kResultFalse : kResultOk;

    switch (mode)
    {
    case kMonoToMono:
    {
        float* in = channelOf(input, 0);
        float* out = channelOf(output, 0);
        // Pan has no effect from mono to mono. When both channels are the same buffer, the signal
        // is already in place.
        if (!in || !out || in == out || (output.silenceFlags & 1)) return kResultOk;
        if (input.silenceFlags & 1)
            std::memset(out, 0, sizeof(float) * static_cast<size_t>(n));
        else
            Brisolde::instance().copyScaled(n, in, out, 1.0f);
        return kResultOk;
    }
    case kMultiChannel:
        // Clears only the output channels that have no input channel beside them: with 2 inputs
        // and 6 outputs, channels 2 to 5. The shared channels are not written, and the answer is
        // kResultFalse.
        for (int32 c = input.numChannels < 0 ? 0 : input.numChannels; c < output.numChannels; ++c)
            if (float* out = channelOf(output, c))
                std::memset(out, 0, sizeof(float) * static_cast<size_t>(n));
        return kResultFalse;
    case kMultiToMono:
    {
        float* out = channelOf(output, 0);
        if (!out || (output.silenceFlags & 1)) return kResultOk;
        const int32 channels = input.numChannels;
        // A single missing input channel makes the result silence, because `mixDown` is handed the
        // whole pointer array. A bus without channels counts as silent, so the division by
        // `channels` below never sees zero.
        bool sounding = !allSilent(input) && input.channelBuffers32;
        for (int32 c = 0; sounding && c < channels; ++c)
            sounding = input.channelBuffers32[c] != nullptr;
        if (sounding)
            Brisolde::instance().mixDown(n, input.channelBuffers32, out, channels,
                                         1.0f / static_cast<float>(channels));
        else
            std::memset(out, 0, sizeof(float) * static_cast<size_t>(n));
        return kResultOk;
    }
    case kNothing:
        return kResultOk;
    default:
        break;
    }

    // In these two modes each input channel has its own pan position and its own pair of gains: 0
    // and 1 for the first channel, 2 and 3 for the second.
    const bool dual = mode == kDual || mode == kCombined;
    const bool bypassed = bypass >= 1;
    // Starting from the current gains gives the unused second pair a step of 0 outside the dual
    // modes, so it cannot start a ramp.
    float targets[4] = {gains[0], gains[1], gains[2], gains[3]};
    // Bypass is done with pan positions, so it ramps in and out like any move. The dual modes put
    // the first channel fully left and the second fully right; the others go to the centre, which
    // for balance means a gain of 1 on both sides.
    getPanGains(mode, panLaw, bypassed ? (dual ? 0.0f : 0.5f) : pan, targets[0], targets[1]);
    if (dual) getPanGains(mode, panLaw, bypassed ? 1.0f : secondPan, targets[2], targets[3]);
    float steps[4];
    bool ramping = false;
    for (int32 k = 0; k < 4; ++k)
    {
        steps[k] = toStep(targets[k], gains[k], inverseRamp);
        ramping = ramping || steps[k] != 0.0f;
    }

    const int32 inChannels = mode == kMonoToStereo ? 1 : 2;
    const int32 outChannels = mode == kStereoToMono ? 1 : 2;
    float* in[2] = {channelOf(input, 0), channelOf(input, 1)};
    float* out[2] = {channelOf(output, 0), channelOf(output, 1)};
    // A missing channel ends the call before the gains move, so a later block still ramps from
    // where the sound stopped.
    for (int32 c = 0; c < inChannels; ++c)
        if (!in[c]) return kResultOk;
    for (int32 c = 0; c < outChannels; ++c)
        if (!out[c]) return kResultOk;

    if (allSilent(input))
    {
        for (int32 c = 0; c < outChannels; ++c)
            std::memset(out[c], 0, sizeof(float) * static_cast<size_t>(n));
        output.silenceFlags = kSilentOutput;
        // The next sounding block starts at the targets, as after a block
        // that ramped: no ramp from a position the silence moved away from.
        for (int32 k = 0; k < (dual ? 4 : 2); ++k)
            gains[k] = targets[k];
        return kResultOk;
    }

    // With a ramp length of 440 and a block of 512, 440 samples ramp and the remaining 72 use the
    // steady targets. Without any gain change the whole block is steady.
    const int32 ramp = ramping ? (rampLength < n ? rampLength : n) : 0;
    switch (mode)
    {
    case kMonoToStereo:
    {
        float l = gains[0], r = gains[1];
        int32 i = 0;
        for (; i < ramp; ++i)
        {
            // The sample is read before either side is written, because an output may be the input
            // buffer.
            const float x = in[0][i];
            out[0][i] = x * l;
            out[1][i] = x * r;
            l += steps[0];
            r += steps[1];
        }
        // The rest uses the targets themselves and not `l` and `r`, which carry the rounding of
        // many small additions.
        panSteady(in[0], out[0], out[1], targets[0], targets[1], i, n);
        break;
    }
    case kStereoToMono:
    {
        float l = gains[0], r = gains[1];
        int32 i = 0;
        for (; i < ramp; ++i)
        {
            // Both inputs are read before the output is written, so the output may share a buffer
            // with either one.
            out[0][i] = in[0][i] * l + in[1][i] * r;
            l += steps[0];
            r += steps[1];
        }
        for (; i < n; ++i)
            out[0][i] = in[0][i] * targets[0] + in[1][i] * targets[1];
        break;
    }
    case kDual:
    case kCombined:
    {
        float l1 = gains[0], r1 = gains[1], l2 = gains[2], r2 = gains[3];
        int32 i = 0;
        for (; i < ramp; ++i)
        {
            // Both samples are needed for both outputs, so they are copied first; writing `out[0]`
            // could otherwise overwrite the input of the second line.
            const float a = in[0][i], b = in[1][i];
            out[0][i] = a * l1 + b * l2;
            out[1][i] = a * r1 + b * r2;
            l1 += steps[0];
            r1 += steps[1];
            l2 += steps[2];
            r2 += steps[3];
        }
        for (; i < n; ++i)
        {
            const float a = in[0][i], b = in[1][i];
            out[0][i] = a * targets[0] + b * targets[2];
            out[1][i] = a * targets[1] + b * targets[3];
        }
        break;
    }
    case kBalance:
        for (int32 c = 0; c < 2; ++c)
        {
            // A side at full level, standing still and processed in place already holds its
            // result. This is the usual case for a centred balance.
            if (targets[c] == 1.0f && steps[c] == 0.0f && in[c] == out[c]) continue;
            float gain = gains[c];
            // A side held still is the splitter's steady loop without the call
            // around it; buffers that overlap in part keep the splitter's
            // sample-by-sample order.
            if (steps[c] == 0.0f && !overlapsApart(in[c], out[c], n))
            {
                scaleSteady(in[c], out[c], gain, n);
                continue;
            }
            // The splitter serves a single output here, so it gets the address of one pointer,
            // gain and step. `gain` is a local copy; the member is set from the targets below,
            // whatever the call leaves in it.
            float* destination = out[c];
            OptChannelSplitter::instance().splitChannels(n, ramp, in[c], &destination, &gain, &steps[c], 1);
        }
        break;
    default:
        break;
    }
    // Storing the targets instead of the ramped values keeps rounding from building up, and lets
    // an unchanged pan give steps of exactly 0 in the next block.
    gains[0] = targets[0];
    gains[1] = targets[1];
    if (dual)
    {
        gains[2] = targets[2];
        gains[3] = targets[3];
    }
    return kResultOk;
}

// ----- Parameters -----

namespace QebPanParameters
{

void PanParameter::valueToText(ParamValue normalized, String128 text) const
{
    // The distance from the centre becomes a whole percentage, rounded away from zero at the half:
    // 0.25 gives -50 and the text "L50", 0.75 gives "R50". Less than half a percent off the centre
    // reads "C", and the two ends drop their number.
    const float difference = static_cast<float>(normalized) - 0.5f;
    const double scaled = 2.0 * difference * 100.0;
    const long n = static_cast<long>(normalized >= 0.5 ? scaled + 0.5 : scaled - 0.5);
    char ascii[32];
    if (n == 0)
        std::snprintf(ascii, sizeof(ascii), "C");
    else if (n == 100)
        std::snprintf(ascii, sizeof(ascii), "R");
    else if (n == -100)
        std::snprintf(ascii, sizeof(ascii), "L");
    else if (n > 0)
        std::snprintf(ascii, sizeof(ascii), "R%ld", n);
    else
        std::snprintf(ascii, sizeof(ascii), "L%ld", -n);
    copyAscii(text, ascii);
}

bool PanParameter::textToValue(const char16* text, ParamValue& normalized) const
{
    if (!text) return false;
    std::string ascii;
    // A decimal comma becomes a point for the number parser. Characters outside ASCII become
    // question marks, so they can match neither a side letter nor a digit.
    for (int32 i = 0; text[i] && i < 127; ++i)
        ascii += text[i] < 128 ? static_cast<char>(text[i] == ',' ? '.' : text[i]) : '?';
    // Tested before the side letters, so a C anywhere in the text means the centre whatever else
    // it holds.
    if (ascii.find_first_of("Cc") != std::string::npos)
    {
        normalized = 0.5;
        return true;
    }
    // The side letter, or the minus sign, comes before the number.
    size_t at = ascii.find_first_of("Ll");
    bool left = at != std::string::npos;
    if (!left)
    {
        at = ascii.find_first_of("Rr");
        if (at == std::string::npos)
        {
            at = ascii.find('-');
            // Without a letter, a minus sign means left and a plain number means right: "-20"
            // gives 0.4 and "30" gives 0.65.
            left = at != std::string::npos;
        }
    }
    const char* start = ascii.c_str() + (at == std::string::npos ? 0 : at + 1);
    char* end = nullptr;
    double number = std::strtod(start, &end);
    // A side letter without a number means all the way, so "L" alone gives 0.
    if (end == start || std::isnan(number)) number = 100.0;
    number = number < 0.0 ? 0.0 : number > 100.0 ? 100.0 : number;
    // The inverse of `valueToText`: "L50" becomes -0.5, then 0.5 after the shift, and finally
    // 0.25.
    normalized = ((left ? -number : number) / 100.0 + 1.0) * 0.5;
    return true;
}

void PanLawParameter::valueToText(ParamValue normalized, String128 text) const
{
    // The index is the law number of `getPanGains`, and each name is the level of its centre gain:
    // 0.5 is about -6 dB and 0.7071 about -3 dB. The order must follow that switch. Step 4 and
    // anything outside the table read as equal power.
    static constexpr const char* kNames[] = {"-6dB", "-3dB", "0dB", "-4.5dB"};
    const int32 law = stepOf(normalized, 4.0);
    if (law >= 0 && law <= 3)
        copyAscii(text, kNames[law]);
    else
        copyText(text, 128, gEqualPower.getText());
}

void PanTypeParameter::valueToText(ParamValue normalized, String128 text) const
{
    // Uses the same scale of 2 as `applyChange`, so the name shown matches the step the processor
    // takes.
    copyText(text, 128, QebStereoPanTypeValue::nameOf(stepOf(normalized, 2.0)));
}

} // namespace QebPanParameters

// ----- QebPlugCtrlerPanner -----

namespace
{

ParameterInfo parameterInfo(ParamID id, const char16* title, const char16* shortTitle, int32 steps,
                            ParamValue defaultValue, int32 flags, int32 unitId)
{
    ParameterInfo info;
    // Cleared first, so a field not set below is zero and not left undefined.
    std::memset(&info, 0, sizeof(info));
    info.id = id;
    copyText(info.title, 128, title);
    copyText(info.shortTitle, 128, shortTitle);
    info.stepCount = steps;
    info.defaultNormalizedValue = defaultValue;
    info.unitId = unitId;
    info.flags = flags;
    return info;
}

} // namespace

tresult QebPlugCtrlerPanner::initialize(FUnknown* context)
{
    // Parameters are added once.
    if (initialized) return kResultFalse;
    initialized = true;
    using namespace QebPanParameters;
    // Of the parameters added here, this is the only one that can be automated.
    parameters.add(new PanParameter(parameterInfo(QebPlugPanner::kPan, gLeftRight.getText(), gPanLR.getText(),
                                                  0, 0.5, ParameterInfo::kCanAutomate, -1)));
    parameters.add(new PanParameter(parameterInfo(QebPlugPanner::kSecondPan, gPanLeftRight2.getText(),
                                                  gPanLR2.getText(), 0, 0.5, 0, -1)));
    auto* type = new PanTypeParameter(
        parameterInfo(QebPlugPanner::kStereoMode, u"StereoMode", gPanLR2.getText(), 2, 0.5, 0, -1));
    // The starting value is the last of the three steps, apart from the default of 0.5 given in
    // the description.
    type->setValue(1.0);
    parameters.add(type);
    parameters.add(new Parameter(
        parameterInfo(QebPlugPanner::kBypass, u"Bypass", u"", 1, 0.0, ParameterInfo::kIsBypass, 0)));
    parameters.add(new PanLawParameter(
        parameterInfo(QebPlugPanner::kPanLaw, u"PanLaw", gPanLR2.getText(), 4, 0.5, 0, -1)));
    return EditController::initialize(context);
}

tresult QebPlugCtrlerPanner::syncFromComponentState(IBStream* stream)
{
    if (!stream) return kInvalidArgument;
    QebPlugPanner::State state;
    // Sharing the processor's reader means old modes and outside pan values are corrected here in
    // the same way. A short state still sets the parameters, as the answer is not used.
    QebPlugPanner::readState(stream, state);
    // The parameters exist only after `initialize`, so each lookup is checked.
    if (Parameter* p = getParameter(QebPlugPanner::kPan)) p->setValue(state.pan);
    if (Parameter* p = getParameter(QebPlugPanner::kSecondPan)) p->setValue(state.secondPan);
    if (Parameter* p = getParameter(QebPlugPanner::kBypass)) p->setValue(state.bypass);
    // The state holds step numbers while the parameters hold normalized values, so the mode and
    // the law are converted. The pan positions already run from 0 to 1.
    if (Parameter* p = getParameter(QebPlugPanner::kStereoMode))
        p->setValue(p->toNormalized(state.stereoMode));
    if (Parameter* p = getParameter(QebPlugPanner::kPanLaw)) p->setValue(p->toNormalized(state.panLaw));
    return kResultOk;
}
