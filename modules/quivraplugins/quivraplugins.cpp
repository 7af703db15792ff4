// The program's own plug-ins, one module on the plug-in interface headers that
// the program finds in its "QEB3" folder at start-up: "Quivra Synth", a small
// polyphonic instrument, and "Quivra Gain", an effect that sets the level.
// Class 0 and 2 are the components, 1 and 3 their controllers.
//
// The synth plays 16 voices, each a saw oscillator beside a quieter one
// slightly above it (so that the key's pitch never cancels), through a
// two-pole low-pass, shaped by an attack, a decay to a sustain of
// 0.6 and a release. A seventeenth note takes the voice that has sounded the
// longest. Events are taken in their order within the block, at their
// sample offsets; a note-on of velocity 0 is a note-off, and the controllers
// 120 and 123 silence every voice.
//
// Parameter changes take effect from the block they arrive in: the level of
// both plug-ins moves to its new value across that block, so that a change
// does not click. A component's state is its parameters' normalised values
// behind a mark and their count; a shorter state of a later version leaves
// the others at their defaults.
//
// Nothing on the audio thread allocates or locks: voices and parameters are
// fixed members, the parameters atomic because state loads and the
// controller's edits reach them from the GUI thread.

#include "audio/plugins/interface/qebeventrecords.h"
#include "audio/plugins/interface/qebpluginhelpers.h"
#include "base/components/ipluginfactory.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// A host enters through GetPluginFactory, and Factory looks the wanted class id up in kClasses and
// has createClass build the processor or controller. Both halves of a plug-in are built from one
// ParameterSpec table, whose row number serves as parameter id, as slot in Values and as place in
// the saved state. In each block a processor first takes the parameter changes into Values, then
// computes its sound from them. The state that saveValues writes is read by loadValues in the
// processor and by syncFromComponentState in the controller, so both must agree on its layout.
constexpr FUID kFactoryIid = FUID::fromHex("63810B8F2D024E1181D4755C3FEABA00");
constexpr FUID kFactoryExIid = FUID::fromHex("E84AC597299C47D1957D1668FD31B532");
constexpr FUID kFactory16Iid = FUID::fromHex("C23E46FC425E47BD9836C7364B67D272");

// These ids join three places: the rows of kClasses, the lookup in createInstance and the
// setControllerClass call of each processor. They must stay distinct, since createInstance takes
// the first row that matches.
constexpr FUID kSynthId = FUID::fromHex("5175697672615379A4E10C2B7D3E0001");
constexpr FUID kSynthControllerId = FUID::fromHex("5175697672615379A4E10C2B7D3E0002");
constexpr FUID kGainId = FUID::fromHex("5175697672614761B7C2913E6F4A0001");
constexpr FUID kGainControllerId = FUID::fromHex("5175697672614761B7C2913E6F4A0002");

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Parameters

// A level in decibels between `floor` (silence at normalised 0) and `top`.
struct LevelScale
{
    double floor;
    double top;

    // Linear in decibels: on the synth's scale 0.5 gives -60 + 0.5 * 66 = -27 dB.
    double decibels(ParamValue normalized) const { return floor + normalized * (top - floor); }
    // Unity exactly where the stored (float) value rounds near 0 dB, so that
    // the default passes its input unchanged.
    double gain(ParamValue normalized) const
    {
        // The scale's lower end would still let -60 dB through, a factor of 0.001, so normalised 0
        // is made true silence here.
        if (normalized <= 0.0) return 0.0;
        const double level = decibels(normalized);
        // A default kept as a float misses 0 dB by a few millionths of a decibel, well inside the
        // 1e-4 window, so the factor becomes exactly 1.
        return std::fabs(level) < 1e-4 ? 1.0 : std::pow(10.0, level / 20.0);
    }
    // The normalised position of 0 dB: 60 / 66, about 0.909, for the synth and 60 / 72, about
    // 0.833, for the gain. It needs a floor below zero and a top above it.
    ParamValue unity() const { return -floor / (top - floor); }
};

constexpr LevelScale kSynthVolume{-60.0, 6.0};
constexpr LevelScale kGainLevel{-60.0, 12.0};

// A time in seconds spread over three decades from `shortest`.
double seconds(double shortest, ParamValue normalized)
{
    // Equal steps of the control multiply the time equally. With a shortest time of 0.01 s, 0.5
    // gives 0.01 * 31.6, about 0.316 s, and 1 gives 10 s.
    return shortest * std::pow(1000.0, normalized);
}
// The low-pass's corner: 200 Hz to 16 kHz.
double brightnessHertz(ParamValue normalized)
{
    // At the default of 0.6 this is 200 * 80^0.6, about 2770 Hz.
    return 200.0 * std::pow(80.0, normalized);
}

// Clears the whole field first, so the text is terminated and no old characters remain behind it.
// At most 127 characters are copied, which keeps the last place zero.
void writeText(String128 text, const char* ascii)
{
    std::memset(text, 0, sizeof(String128));
    for (int32 i = 0; ascii[i] && i < 127; ++i)
        text[i] = static_cast<char16>(static_cast<unsigned char>(ascii[i]));
}

// The number a text starts with; false when it starts with none.
bool readNumber(const char16* text, double& number)
{
    // The text is narrowed for strtod into a fixed buffer, and what lies beyond 63 characters is
    // not looked at. Null text leaves the buffer empty and so counts as no number.
    char ascii[64];
    int32 length = 0;
    while (text && text[length] && length < 63)
    {
        // A character outside ASCII becomes a space, which ends the number instead of turning into
        // some unrelated byte.
        ascii[length] = text[length] < 128 ? static_cast<char>(text[length]) : ' ';
        ++length;
    }
    ascii[length] = 0;
    char* end = nullptr;
    number = std::strtod(ascii, &end);
    // strtod leaves end at the start when it converted nothing. Text after the number is accepted,
    // so "250 ms" reads as 250.
    return end != ascii;
}

// Selects the pair of formulas that valueToText and textToValue use. A new shape needs a branch in
// both, because their last else treats whatever is left as hertz.
enum class Shape
{
    level,
    time,
    hertz,
};

// One parameter whose texts are in its units: decibels (with "-inf" for
// silence), milliseconds or hertz.
class ShapedParameter : public Parameter
{
public:
    // The scale matters only to a level and the shortest time only to a time; the other shapes
    // carry them unused.
    ShapedParameter(const ParameterInfo& record, Shape shape, const LevelScale& scale, double shortest)
        : Parameter(record), shape(shape), scale(scale), shortest(shortest)
    {
    }

    // Times are kept in seconds and shown in milliseconds, hence the factor of 1000. Rounding to
    // the printed digits means that a text read back may give a slightly different value.
    void valueToText(ParamValue normalized, String128 text) const override
    {
        char ascii[32];
        if (shape == Shape::level)
        {
            if (normalized <= 0.0)
                std::snprintf(ascii, sizeof(ascii), "-inf");
            else
                std::snprintf(ascii, sizeof(ascii), "%.1f", scale.decibels(normalized));
        }
        else if (shape == Shape::time)
            std::snprintf(ascii, sizeof(ascii), "%.0f", seconds(shortest, normalized) * 1000.0);
        else
            std::snprintf(ascii, sizeof(ascii), "%.0f", brightnessHertz(normalized));
        writeText(text, ascii);
    }
    bool textToValue(const char16* text, ParamValue& normalized) const override
    {
        // Catches the "-inf" that valueToText prints for silence, before any number is read. Two
        // characters are enough to tell it from a negative number, and for times and frequencies
        // the text is refused.
        if (text && text[0] == u'-' && text[1] == u'i')
        {
            normalized = 0.0;
            return shape == Shape::level;
        }
        double number = 0.0;
        if (!readNumber(text, number)) return false;
        ParamValue value = 0.0;
        // Each branch inverts the formula behind valueToText. "100" for the attack gives 100 /
        // 1000 / 0.001 = 100 and log(100) / log(1000), about 0.667; "0" for the synth's volume
        // gives 60 / 66, about 0.909.
        if (shape == Shape::level)
            value = (number - scale.floor) / (scale.top - scale.floor);
        else if (shape == Shape::time)
            value = number > 0.0 ? std::log(number / 1000.0 / shortest) / std::log(1000.0) : 0.0;
        else
            value = number > 0.0 ? std::log(number / 200.0) / std::log(80.0) : 0.0;
        // Entries beyond the range are accepted and moved to the nearest end: "20" dB on the gain
        // ends at 1, which is 12 dB.
        normalized = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
        return true;
    }

private:
    Shape shape;
    LevelScale scale;
    double shortest;
};

// One row of a plug-in's parameter table. The position of the row is the parameter's id, and
// fields that its shape does not use are only filled in.
struct ParameterSpec
{
    const char16* title;
    const char16* units;
    ParamValue defaultValue;
    Shape shape;
    LevelScale scale;
    double shortest;
};

constexpr int32 kSynthParameterCount = 4;
// These must match the rows of kSynthParameters, and they also fix the order of the floats in a
// saved state. A new parameter belongs at the end, or older states would load into the wrong ones.
enum SynthParameter : int32
{
    kVolume = 0,
    kAttack = 1,
    kRelease = 2,
    kBrightness = 3,
};
// Attack 1 ms to 1 s (5 ms at first), release 10 ms to 10 s (about 300 ms).
const ParameterSpec kSynthParameters[kSynthParameterCount] = {
    {u"Volume", u"dB", kSynthVolume.unity(), Shape::level, kSynthVolume, 0.0},
    {u"Attack", u"ms", 0.233, Shape::time, kSynthVolume, 0.001},
    {u"Release", u"ms", 0.5, Shape::time, kSynthVolume, 0.01},
    {u"Brightness", u"Hz", 0.6, Shape::hertz, kSynthVolume, 0.0},
};
constexpr int32 kGainParameterCount = 1;
const ParameterSpec kGainParameters[kGainParameterCount] = {
    {u"Gain", u"dB", kGainLevel.unity(), Shape::level, kGainLevel, 0.0},
};

// Builds the controller's parameter objects from the same table that gives the processor its
// defaults, so both sides start with equal values and equal ids.
void addParameters(CArray<Parameter>& list, const ParameterSpec* specs, int32 count)
{
    for (int32 id = 0; id < count; ++id)
    {
        ParameterInfo info;
        // Zeroing the record terminates the title and units copied below, which stop at 127
        // characters, and clears the fields that are not set here.
        std::memset(&info, 0, sizeof(info));
        info.id = static_cast<ParamID>(id);
        for (int32 i = 0; specs[id].title[i] && i < 127; ++i)
            info.title[i] = specs[id].title[i];
        for (int32 i = 0; specs[id].units[i] && i < 127; ++i)
            info.units[i] = specs[id].units[i];
        info.defaultNormalizedValue = specs[id].defaultValue;
        info.flags = ParameterInfo::kCanAutomate;
        auto* parameter = new ShapedParameter(info, specs[id].shape, specs[id].scale, specs[id].shortest);
        // A parameter that the list did not take still belongs to this function and has to be
        // deleted here.
        if (!list.add(parameter)) delete parameter;
    }
}

// ---------------------------------------------------------------------------
// State: the mark, the count, then one float a parameter.

constexpr uint32 kStateMark = 0x51565031; // "QVP1"

// A plug-in's current normalised values, shared between the threads. Each slot is atomic by itself
// but the set is not, so a block processed during a state load may see some new values beside old
// ones.
template <int32 N>
struct Values
{
    std::atomic<float> value[N];

    // The table must have at least N rows; its defaults hold until a state or a parameter change
    // arrives.
    explicit Values(const ParameterSpec* specs)
    {
        for (int32 i = 0; i < N; ++i)
            value[i].store(static_cast<float>(specs[i].defaultValue), std::memory_order_relaxed);
    }
    // Relaxed order is enough because no other data is published through a value; the reader needs
    // only a whole float.
    float get(int32 i) const QUIVRA_NONBLOCKING { return value[i].load(std::memory_order_relaxed); }
    void set(int32 i, double v) QUIVRA_NONBLOCKING
    {
        // Clamping here keeps the formulas for gain, time and frequency within their ranges,
        // whatever number a host sends.
        value[i].store(static_cast<float>(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v)), std::memory_order_relaxed);
    }
};

// A short read counts as failure, as does a missing stream, so callers never work on a half-filled
// value.
bool readAll(IBStream* stream, void* buffer, int32 size)
{
    int32 read = 0;
    return stream && stream->read(buffer, size, &read) == kResultOk && read == size;
}

bool writeAll(IBStream* stream, const void* buffer, int32 size)
{
    int32 written = 0;
    return stream && stream->write(buffer, size, &written) == kResultOk && written == size;
}

// Reads a state into `out` (at most `count` values, the rest left alone).
bool readState(IBStream* stream, float* out, int32 count)
{
    uint32 mark = 0;
    int32 stored = 0;
    // A wrong mark or a negative count is refused before any value is read. Mark, count and floats
    // are raw four-byte values in the host's byte order, so a synth state takes 8 + 4 * 4 = 24
    // bytes.
    if (!readAll(stream, &mark, 4) || mark != kStateMark || !readAll(stream, &stored, 4) || stored < 0)
        return false;
    // Runs over the stored count, not the caller's: with six stored and four wanted, the last two
    // are read and dropped, which leaves the stream just behind the state.
    for (int32 i = 0; i < stored; ++i)
    {
        float value = 0.0f;
        // Entries before this one may already be changed when the data ends early, so callers pass
        // a local array and discard it on failure.
        if (!readAll(stream, &value, 4)) return false;
        // A value that is not finite leaves its entry as it was; clamping alone would let a NaN
        // through.
        if (i < count && std::isfinite(value)) out[i] = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    }
    return true;
}

// Works on a copy of the present values, so a state with fewer entries keeps the remaining ones
// and a broken state changes nothing. Values is written only once the whole state has been read.
template <int32 N>
tresult loadValues(IBStream* stream, Values<N>& values)
{
    float read[N];
    for (int32 i = 0; i < N; ++i)
        read[i] = values.get(i);
    if (!readState(stream, read, N)) return kResultFalse;
    for (int32 i = 0; i < N; ++i)
        values.set(i, read[i]);
    return kResultOk;
}

// Writes the layout that readState expects. A failure part way leaves an incomplete state in the
// stream, and the result tells the caller so.
template <int32 N>
tresult saveValues(IBStream* stream, const Values<N>& values)
{
    const uint32 mark = kStateMark;
    const int32 count = N;
    if (!writeAll(stream, &mark, 4) || !writeAll(stream, &count, 4)) return kResultFalse;
    for (int32 i = 0; i < N; ++i)
    {
        const float value = values.get(i);
        if (!writeAll(stream, &value, 4)) return kResultFalse;
    }
    return kResultOk;
}

// The last value of every queue in the block, by parameter id.
template <int32 N>
void takeChanges(ProcessData& data, Values<N>& values) QUIVRA_NONBLOCKING
{
    IParameterChanges* changes = data.inputParameterChanges;
    if (!changes) return;
    for (int32 i = 0; i < changes->queueCount(); ++i)
    {
        IParamValueQueue* queue = changes->queueAt(i);
        if (!queue || queue->pointCount() <= 0) continue;
        const ParamID id = queue->parameterId();
        int32 offset = 0;
        ParamValue value = 0.0;
        // ParamID is compared unsigned, so a single test keeps ids beyond the table out of Values.
        // If the point cannot be read, the old value stays.
        if (id < static_cast<ParamID>(N) &&
            queue->pointAt(queue->pointCount() - 1, offset, value) == kResultOk)
            values.set(static_cast<int32>(id), value);
    }
}

// ---------------------------------------------------------------------------
// The synth

class Voice
{
public:
    // Inside this class kAttack and kRelease mean these stages, while in SynthProcessor the same
    // names are parameter indices.
    enum Stage
    {
        kOff,
        kAttack,
        kDecay,
        kRelease,
    };

    void start(int16 noteChannel, int16 notePitch, int32 id, float tuning, float velocity, int64 startedAt,
               double rate) QUIVRA_NONBLOCKING
    {
        channel = noteChannel;
        pitch = notePitch;
        noteId = id;
        age = startedAt;
        // Key 69 is 440 Hz and twelve keys double it, so key 81 gives 880 Hz. The tuning is in
        // hundredths of a key.
        const double hertz = 440.0 * std::pow(2.0, (notePitch - 69 + tuning / 100.0) / 12.0);
        // Steps are cycles per sample: 440 Hz at 44100 gives about 0.01. The second oscillator is
        // 0.3 percent higher, 441.32 Hz here, so the pair beats slowly.
        step[0] = hertz / rate;
        step[1] = hertz * 1.003 / rate;
        // Only a silent voice starts from zero. One that is restarted or taken over keeps its
        // phase, filter and level, and the attack climbs from there instead of dropping to silence
        // first.
        if (stage == kOff)
        {
            phase[0] = 0.0;
            phase[1] = 0.0;
            low[0] = low[1] = 0.0;
            level = 0.0;
        }
        // Velocity 1 gives 0.2 and velocity 0.5 gives 0.2 * 0.625 = 0.125. Even the softest note
        // keeps about 0.05, and the low top leaves room for several voices in the sum.
        loudness = 0.2 * (0.25 + 0.75 * velocity);
        stage = kAttack;
    }
    void release() QUIVRA_NONBLOCKING
    {
        // The test keeps a silent voice silent; without it a release would bring back the level
        // left over from an earlier note.
        if (stage != kOff) stage = kRelease;
    }
    void stop() QUIVRA_NONBLOCKING { stage = kOff; }

    bool sounding() const { return stage != kOff; }
    // A voice in its release still sounds but is no longer held, so noteOff passes it by and
    // noteOn prefers it when every voice is busy.
    bool held() const { return stage == kAttack || stage == kDecay; }

    // Adds `count` samples to `out`.
    void render(float* out, int32 count, double attackStep, double decayFactor, double releaseFactor,
                double lowPass) QUIVRA_NONBLOCKING
    {
        constexpr double kSustain = 0.6;
        for (int32 s = 0; s < count && stage != kOff; ++s)
        {
            if (stage == kAttack)
            {
                // A straight climb: 5 ms at 44100 is 220.5 samples, so the full level is reached
                // on the 221st from silence.
                level += attackStep;
                if (level >= 1.0)
                {
                    level = 1.0;
                    stage = kDecay;
                }
            }
            else if (stage == kDecay)
                level = kSustain + (level - kSustain) * decayFactor;
            else
            {
                level *= releaseFactor;
                // The fall would never quite reach zero, so the voice is freed at 80 dB below full
                // level. From the sustain of 0.6 that takes about 94 percent of the release time.
                if (level < 1e-4)
                {
                    stage = kOff;
                    break;
                }
            }
            double sample = 0.0;
            for (int32 o = 0; o < 2; ++o)
            {
                sample += saw(phase[o], step[o]) * (o == 0 ? 1.0 : 0.5);
                phase[o] += step[o];
                // One subtraction suffices while a step stays below 1; key 127 untuned at 44100
                // has about 0.284.
                if (phase[o] >= 1.0) phase[o] -= 1.0;
            }
            // The factor brings the sum's peak of 1 + 0.5 back to about 1. The two one-pole stages
            // run in series, so the second must use the value the first has just produced.
            low[0] += lowPass * (sample * 0.67 - low[0]);
            low[1] += lowPass * (low[0] - low[1]);
            out[s] += static_cast<float>(low[1] * level * loudness);
        }
    }

    int16 channel = 0;
    int16 pitch = -1;
    int32 noteId = -1;
    int64 age = 0;

private:
    // A saw with the step at the wrap smoothed (two-sample polynomial), so
    // that high notes do not alias much.
    static double saw(double t, double dt) QUIVRA_NONBLOCKING
    {
        // The plain ramp from -1 to 1 over one cycle; the branches below correct only the samples
        // within one step of the jump.
        double value = 2.0 * t - 1.0;
        if (t < dt)
        {
            const double x = t / dt;
            // At t = 0 the ramp gives -1 and the correction lifts it to 0; at t = dt the
            // correction is 0 and the plain ramp takes over. The other branch meets it from above,
            // so the jump passes through 0.
            value -= x + x - x * x - 1.0;
        }
        else if (t > 1.0 - dt)
        {
            const double x = (t - 1.0) / dt;
            value -= x * x + x + x + 1.0;
        }
        return value;
    }

    Stage stage = kOff;
    double phase[2] = {0.0, 0.0};
    double step[2] = {0.0, 0.0};
    double low[2] = {0.0, 0.0};
    double level = 0.0;
    double loudness = 0.0;
};

// Owns the fixed set of voices and plays the host's events into them. Only process moves the
// voices, the clock and the last volume forward; state loads touch the atomic values alone.
class SynthProcessor : public AudioEffect
{
public:
    static constexpr int32 kVoices = 16;
    // Bounds the event array on the stack, so that no memory is requested while processing. Events
    // listed after the first 512 readable ones in a block are dropped.
    static constexpr int32 kMaxEvents = 512;

    SynthProcessor() : values(kSynthParameters)
    {
        addAudioOutput(u"Stereo Out", 3);
        addEventInput(u"Notes");
        setControllerClass(kSynthControllerId);
    }

    tresult setActive(TBool state) override
    {
        // Without this, notes held when the plug-in was switched off would go on sounding when it
        // is switched on again.
        if (!state)
            for (Voice& voice : voices)
                voice.stop();
        return kResultOk;
    }
    tresult setProcessingRunning(TBool) QUIVRA_NONBLOCKING override { return kResultOk; }
    tresult loadState(IBStream* stream) override { return loadValues(stream, values); }
    tresult saveState(IBStream* stream) override { return saveValues(stream, values); }

    tresult process(ProcessData& data) QUIVRA_NONBLOCKING override
    {
        // Has to come before the envelope and filter factors are worked out, so that they use this
        // block's values.
        takeChanges(data, values);
        const double rate = getSetup().sampleRate > 0.0 ? getSetup().sampleRate : 44100.0;
        const int32 count = data.numSamples;
        if (data.numOutputs < 1 || count <= 0 || data.outputs[0].numChannels < 1)
        {
            // Without a channel to write to, notes are still started and released, so that the
            // voices do not miss a note-off.
            takeEvents(data, count, rate);
            return kResultOk;
        }
        AudioBusBuffers& out = data.outputs[0];
        float* left = out.channelBuffers32[0];
        if (!left) return kResultOk;
        // The voices add to this buffer, so it must start at zero.
        std::memset(left, 0, sizeof(float) * static_cast<size_t>(count));

        // These factors hold for the whole block and are the same for every voice, so the costly
        // functions run once instead of once per sample.
        const double attackStep = 1.0 / (seconds(0.001, values.get(kAttack)) * rate);
        // The decay has a fixed time constant of 0.3 s, after which about 37 percent of the
        // distance to the sustain remains.
        const double decayFactor = std::exp(-1.0 / (0.3 * rate));
        // The release falls by 80 dB over its time.
        const double releaseFactor = std::exp(std::log(1e-4) / (seconds(0.01, values.get(kRelease)) * rate));
        const double corner = brightnessHertz(values.get(kBrightness));
        // Turns the corner into a one-pole factor: 2770 Hz at 44100 gives about 0.33. The limit of
        // 0.45 of the rate matters at low rates; at 22050 the top corner becomes 9922.5 Hz.
        const double lowPass = 1.0 - std::exp(-2.0 * kPi * std::fmin(corner, rate * 0.45) / rate);

        Event events[kMaxEvents];
        const int32 taken = sortedEvents(data, count, events);
        int32 done = 0;
        // Renders up to each event, then applies it; the extra last pass renders the rest. With
        // 512 samples and events at 100, 100 and 300 the pieces are 100, 0, 200 and 212 samples
        // long.
        for (int32 e = 0; e <= taken; ++e)
        {
            const int32 until = e < taken ? events[e].sampleOffset : count;
            for (Voice& voice : voices)
                if (voice.sounding())
                    voice.render(left + done, until - done, attackStep, decayFactor, releaseFactor, lowPass);
            done = until;
            if (e < taken) apply(events[e], rate);
        }
        // Advanced after the events, so notes begun in one block share the same start time.
        clock += count;

        // The level, moved across the block.
        const double target = kSynthVolume.gain(values.get(kVolume));
        // A negative lastVolume marks the first block, which has no earlier level to move from and
        // starts at the target.
        const double from = lastVolume < 0.0 ? target : lastVolume;
        bool silent = true;
        for (int32 s = 0; s < count; ++s)
        {
            // The last sample lands exactly on the target: from 1 to 0.5 over four samples the
            // factors are 0.875, 0.75, 0.625 and 0.5.
            left[s] = static_cast<float>(left[s] * (from + (target - from) * (s + 1) / count));
            if (left[s] != 0.0f) silent = false;
        }
        lastVolume = target;
        // The synth is mono: the other channels receive copies of the first one, made after the
        // level has been applied.
        for (int32 c = 1; c < out.numChannels; ++c)
            if (float* channel = out.channelBuffers32[c])
                std::memcpy(channel, left, sizeof(float) * static_cast<size_t>(count));
        // One bit for each channel, so two silent channels give 3. Shifting a 64-bit one by 64 is
        // undefined, hence the separate case.
        out.silenceFlags = silent ? (out.numChannels >= 64 ? ~0ull : (1ull << out.numChannels) - 1) : 0;
        return kResultOk;
    }

private:
    // The block's events by their offsets (the list's order among equal
    // ones), each offset within the block.
    static int32 sortedEvents(ProcessData& data, int32 count, Event* events) QUIVRA_NONBLOCKING
    {
        IEventList* list = data.inputEvents;
        if (!list) return 0;
        int32 taken = 0;
        const int32 listed = list->eventCount();
        for (int32 i = 0; i < listed && taken < kMaxEvents; ++i)
        {
            Event event;
            if (list->eventAt(i, event) != kResultOk) continue;
            // Offsets are brought into the block because process uses them as positions in the
            // buffer. An event moved to count is applied behind the last sample and is heard from
            // the next block on.
            if (event.sampleOffset < 0) event.sampleOffset = 0;
            if (event.sampleOffset > count) event.sampleOffset = count;
            int32 at = taken++;
            // An insertion sort in place, cheap when the list is already in order. Only strictly
            // later events move, so offsets 30, 10, 30 become 10, 30, 30 with the two at 30 still
            // in their listed order.
            while (at > 0 && events[at - 1].sampleOffset > event.sampleOffset)
            {
                events[at] = events[at - 1];
                --at;
            }
            events[at] = event;
        }
        return taken;
    }

    void takeEvents(ProcessData& data, int32 count, double rate) QUIVRA_NONBLOCKING
    {
        Event events[kMaxEvents];
        const int32 taken = sortedEvents(data, count, events);
        for (int32 e = 0; e < taken; ++e)
            apply(events[e], rate);
    }

    // Events of other types are ignored. Each payload is copied into its own record before its
    // fields are read, so the alignment of the event's data does not matter.
    void apply(const Event& event, double rate) QUIVRA_NONBLOCKING
    {
        if (event.type == Event::kNoteOn)
        {
            NoteOnEvent on;
            std::memcpy(&on, event.data, sizeof(on));
            if (on.velocity <= 0.0f)
                noteOff(on.channel, on.pitch, on.noteId);
            else
                noteOn(on, rate);
        }
        else if (event.type == Event::kNoteOff)
        {
            NoteOffEvent off;
            std::memcpy(&off, event.data, sizeof(off));
            noteOff(off.channel, off.pitch, off.noteId);
        }
        else if (event.type == EventTypes::kController)
        {
            ControllerEvent controller;
            std::memcpy(&controller, event.data, sizeof(controller));
            if (controller.controlNumber == 120 || controller.controlNumber == 123)
                for (Voice& voice : voices)
                    controller.controlNumber == 120 ? voice.stop() : voice.release();
        }
    }

    void noteOn(const NoteOnEvent& on, double rate) QUIVRA_NONBLOCKING
    {
        if (on.pitch < 0 || on.pitch > 127) return;
        // The same key again restarts its voice; else a silent voice, else
        // the oldest released one, else the oldest.
        Voice* chosen = nullptr;
        // Reusing the voice, even one in its release, keeps at most one sounding voice for a key
        // on a channel.
        for (Voice& voice : voices)
            if (voice.sounding() && voice.pitch == on.pitch && voice.channel == on.channel) chosen = &voice;
        // Pass 0 looks for silent voices, pass 1 for released ones and pass 2 accepts all, so a
        // voice has been chosen by the end. Among equal ages the first in the array wins.
        for (int32 pass = 0; pass < 3 && !chosen; ++pass)
            for (Voice& voice : voices)
            {
                const bool fits = pass == 0 ? !voice.sounding() : (pass == 1 ? !voice.held() : true);
                if (fits && (!chosen || voice.age < chosen->age)) chosen = &voice;
            }
        chosen->start(on.channel, on.pitch, on.noteId, on.tuning, on.velocity, clock, rate);
    }

    void noteOff(int16 channel, int16 pitch, int32 noteId) QUIVRA_NONBLOCKING
    {
        for (Voice& voice : voices)
            if (voice.held() && voice.channel == channel && voice.pitch == pitch &&
                (noteId < 0 || voice.noteId < 0 || voice.noteId == noteId))
                voice.release();
    }

    Values<kSynthParameterCount> values;
    Voice voices[kVoices];
    int64 clock = 0;
    // Negative until the first rendered block; real gains are zero or more, so the mark cannot be
    // mistaken for one.
    double lastVolume = -1.0;
};

// ---------------------------------------------------------------------------
// The gain

class GainProcessor : public AudioEffect
{
public:
    GainProcessor() : values(kGainParameters)
    {
        addAudioInput(u"Stereo In", 3);
        addAudioOutput(u"Stereo Out", 3);
        setControllerClass(kGainControllerId);
    }

    tresult setProcessingRunning(TBool) QUIVRA_NONBLOCKING override { return kResultOk; }
    tresult loadState(IBStream* stream) override { return loadValues(stream, values); }
    tresult saveState(IBStream* stream) override { return saveValues(stream, values); }

    tresult process(ProcessData& data) QUIVRA_NONBLOCKING override
    {
        takeChanges(data, values);
        const double target = kGainLevel.gain(values.get(0));
        const double from = lastGain < 0.0 ? target : lastGain;
        // Stored before the early return, so a block without samples or buses still takes over the
        // new value and the next block starts from it.
        lastGain = target;
        const int32 count = data.numSamples;
        if (data.numOutputs < 1 || data.numInputs < 1 || count <= 0) return kResultOk;
        AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        for (int32 c = 0; c < out.numChannels; ++c)
        {
            float* target32 = out.channelBuffers32[c];
            if (!target32) continue;
            // An output channel without a matching input is filled with zeros, as the second one
            // is when a mono input meets a stereo output.
            const float* source = c < in.numChannels ? in.channelBuffers32[c] : nullptr;
            // Each sample is read before its place is written, so input and output may be the same
            // buffer.
            for (int32 s = 0; s < count; ++s)
                target32[s] = source
                                  ? static_cast<float>(source[s] * (from + (target - from) * (s + 1) / count))
                                  : 0.0f;
        }
        out.silenceFlags = in.silenceFlags;
        return kResultOk;
    }

private:
    Values<kGainParameterCount> values;
    double lastGain = -1.0;
};

// ---------------------------------------------------------------------------
// The controllers

class Controller : public EditController
{
public:
    Controller(const ParameterSpec* specs, int32 count) : specs(specs), count(count) {}

    tresult initialize(FUnknown* context) override
    {
        const tresult result = EditController::initialize(context);
        // The parameters are added only once the base class is ready, and a failed start leaves
        // the list without them.
        if (result == kResultOk) addParameters(parameters, specs, count);
        return result;
    }
    tresult syncFromComponentState(IBStream* stream) override
    {
        // Filled with the present values first, so that a shorter state leaves the remaining
        // parameters unchanged. The array is sized for the synth, the larger table, and the
        // assertion below the class guards that.
        float read[kSynthParameterCount];
        for (int32 i = 0; i < count; ++i)
            read[i] = static_cast<float>(getParameterValue(static_cast<ParamID>(i)));
        if (!readState(stream, read, count)) return kResultFalse;
        for (int32 i = 0; i < count; ++i)
            setParameterValue(static_cast<ParamID>(i), read[i]);
        return kResultOk;
    }

private:
    const ParameterSpec* specs;
    int32 count;
};
static_assert(kGainParameterCount <= kSynthParameterCount);

// ---------------------------------------------------------------------------
// The factory

struct ClassRecord
{
    const FUID* id;
    const char* name;
    const char* category;
    const char* subCategories;
};
// The order must match the cases of createClass, which receives the row number found here.
const ClassRecord kClasses[] = {
    {&kSynthId, "Quivra Synth", "Audio Module Class", "Instrument|Synth"},
    {&kSynthControllerId, "Quivra Synth Controller", "Component Controller Class", ""},
    {&kGainId, "Quivra Gain", "Audio Module Class", "Fx|Dynamics"},
    {&kGainControllerId, "Quivra Gain Controller", "Component Controller Class", ""},
};
constexpr int32 kClassCount = static_cast<int32>(sizeof(kClasses) / sizeof(kClasses[0]));
constexpr const char* kVendor = "Quivra";
constexpr const char* kVersion = "1.0.0";
// The interface generation, by which the host files the classes into the
// menus' sub-category folders.
constexpr const char* kSdkVersion = "QEB 3.0.0";

// createInstance uses the result without a test for null, so each row of kClasses needs its case
// here. The casts settle through which interface the object is handed on as FUnknown.
FUnknown* createClass(int32 index)
{
    switch (index)
    {
    case 0:
        return static_cast<IComponent*>(new SynthProcessor);
    case 1:
        return static_cast<IEditController*>(new Controller(kSynthParameters, kSynthParameterCount));
    case 2:
        return static_cast<IComponent*>(new GainProcessor);
    case 3:
        return static_cast<IEditController*>(new Controller(kGainParameters, kGainParameterCount));
    default:
        return nullptr;
    }
}

void copy8(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    // strncpy adds no terminator to a text that fills its length, so one place less is copied and
    // the zero from the line above stays.
    std::strncpy(field, text, size - 1);
}

// The size counts characters, not bytes as in copy8, so callers pass 64 and not the sizeof of the
// field. The last place stays zero here too.
void copy16(char16* field, size_t size, const char* text)
{
    std::memset(field, 0, size * sizeof(char16));
    for (size_t i = 0; i + 1 < size && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

class Factory : public IPluginFactory16
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        const bool answers = sameIid(iid, kFUnknownIid) || sameIid(iid, kFactoryIid) ||
                             sameIid(iid, kFactoryExIid) || sameIid(iid, kFactory16Iid);
        *obj = answers ? this : nullptr;
        return answers ? kResultOk : kNoInterface;
    }
    // The factory is a static object, so nothing is counted: the fixed answers keep callers
    // content and release never deletes it.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }

    tresult getFactoryInfo(PluginFactoryInfo* info) override
    {
        std::memset(info, 0, sizeof(*info));
        copy8(info->vendor, sizeof(info->vendor), kVendor);
        info->flags = PluginFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 countClasses() override { return kClassCount; }
    // What the three forms of a class's description share.
    template <typename Info>
    static bool beginClassInfo(int32 index, Info* info)
    {
        // A bad index leaves the caller's record untouched, and all three callers report it as
        // kResultFalse.
        if (index < 0 || index >= kClassCount) return false;
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->cid, kClasses[index].id->toTUID(), 16);
        info->cardinality = PluginClassInfo::kManyInstances;
        copy8(info->category, sizeof(info->category), kClasses[index].category);
        return true;
    }
    tresult getClassInfo(int32 index, PluginClassInfo* info) override
    {
        if (!beginClassInfo(index, info)) return kResultFalse;
        copy8(info->name, sizeof(info->name), kClasses[index].name);
        return kResultOk;
    }
    tresult getClassInfoEx(int32 index, PluginClassInfoEx* info) override
    {
        if (!beginClassInfo(index, info)) return kResultFalse;
        copy8(info->name, sizeof(info->name), kClasses[index].name);
        copy8(info->subCategories, sizeof(info->subCategories), kClasses[index].subCategories);
        copy8(info->vendor, sizeof(info->vendor), kVendor);
        copy8(info->version, sizeof(info->version), kVersion);
        copy8(info->sdkVersion, sizeof(info->sdkVersion), kSdkVersion);
        return kResultOk;
    }
    tresult getClassInfo16(int32 index, PluginClassInfo16* info) override
    {
        if (!beginClassInfo(index, info)) return kResultFalse;
        copy16(info->name, 64, kClasses[index].name);
        copy8(info->subCategories, sizeof(info->subCategories), kClasses[index].subCategories);
        copy16(info->vendor, 64, kVendor);
        copy16(info->version, 64, kVersion);
        copy16(info->sdkVersion, 64, kSdkVersion);
        return kResultOk;
    }
    tresult createInstance(const char8* cid, const char8* iid, void** obj) override
    {
        *obj = nullptr;
        for (int32 index = 0; index < kClassCount; ++index)
            if (sameIid(cid, kClasses[index].id->toTUID()))
            {
                FUnknown* object = createClass(index);
                const tresult result = object->queryInterface(iid, obj);
                // Gives up the reference the new object was created with. After a successful query
                // the caller's reference keeps it alive; after a failed one this call destroys it.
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
    // The three exported functions have C names and default visibility so that a host can look
    // them up in the module. Entry and exit have nothing to do, since the factory needs no setting
    // up.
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
        // Each call gives out the same object, which lives as long as the module is loaded.
        return &gFactory;
    }
}
