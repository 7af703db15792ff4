#pragma once
// The standard panner of every channel and send, written as an ordinary
// plug-in on the helper classes and registered in the component registry at
// start-up, so that the panner device loads it like any other plug-in.
//
// `QebPlugPanner` pans mono to stereo, balances or pans the two sides of a
// stereo signal, folds stereo or more channels to mono, and ramps every gain
// change over at most 10 ms. Its processing mode comes from the channel
// counts of its one input and one output bus. Parameter values reach it only
// through the parameter changes of the process data; the host calls the
// other operations while processing is stopped. The ramp ends with its
// block: a block shorter than the ramp leaves the next block to start from
// the targets.
//
// `QebPlugCtrlerPanner` publishes the five parameters (pan, second pan,
// stereo mode, bypass and pan law) and follows the component's state record.

#include "audio/plugins/interface/qebpluginhelpers.h"
#include "platform/threads/nonblocking.h"

namespace Veltraxon
{
class IBStream;
}

// The gains of a pan position p (0 hard left ... 1 hard right) under a pan
// law (0 "-6dB", 1 "-3dB", 2 "0dB", 3 "-4.5dB", 4 "Equal Power"; other laws
// behave as 2). Processing mode 2 (balance) always follows law 2. The panner
// device takes its direct-monitoring gains from here too.
void getPanGains(int32 mode, int32 law, float position, float& left, float& right) QUIVRA_NONBLOCKING;

class QebPlugPanner : public Veltraxon::Qeb::AudioEffect, public Veltraxon::Qeb::ISuspendable
{
public:
    static constexpr Veltraxon::FUID kClassId =
        Veltraxon::FUID(0x44E1149E, 0xDB3E4387, 0xBDD827FE, 0xA3A39EE7);
    static constexpr Veltraxon::FUID kControllerClassId =
        Veltraxon::FUID(0xFE7B3549, 0xEBAC4FF1, 0xA8555C08, 0xDC035649);

    // Parameter identifiers.
    static constexpr Veltraxon::Qeb::ParamID kPan = 0;
    static constexpr Veltraxon::Qeb::ParamID kSecondPan = 3;
    static constexpr Veltraxon::Qeb::ParamID kPanLaw = 13;
    static constexpr Veltraxon::Qeb::ParamID kBypass = 100;
    static constexpr Veltraxon::Qeb::ParamID kStereoMode = 101;

    // Processing modes beside the stereo modes 0 dual, 1 combined, 2 balance.
    enum Mode : int32
    {
        kDual = 0,
        kCombined = 1,
        kBalance = 2,
        kNothing = 3,
        kMonoToStereo = 4,
        kMonoToMono = 6,
        kMultiChannel = 7,
        kStereoToMono = 8,
        kMultiToMono = 9
    };

    // The state record: pan, second pan (floats), law, stereo mode, bypass
    // (signed 32-bit), little-endian.
    static constexpr int32 kStateSize = 20;
    static constexpr uint64 kSilentOutput = 0x7FFFF;

    QebPlugPanner();

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return AudioEffect::addRef(); }
    uint32 release() override { return AudioEffect::release(); }
    Veltraxon::tresult terminate() override
    {
        initialized = false;
        return AudioEffect::terminate();
    }

    // Adds "Stereo In" and "Stereo Out" and sets the fields to their start values.
    Veltraxon::tresult initialize(Veltraxon::FUnknown* context) override;
    // Recomputes the current gains directly, without a ramp.
    Veltraxon::tresult setActive(Veltraxon::Qeb::TBool state) override;
    Veltraxon::tresult loadState(Veltraxon::IBStream* stream) override;
    Veltraxon::tresult saveState(Veltraxon::IBStream* stream) override;
    // At most one bus each way.
    Veltraxon::tresult setSpeakerLayouts(Veltraxon::Qeb::SpeakerArrangement* inputs, int32 inputCount,
                                         Veltraxon::Qeb::SpeakerArrangement* outputs,
                                         int32 outputCount) override;
    // The ramp: min(10 ms, the largest block), a multiple of 4, at least 4.
    Veltraxon::tresult prepareProcessing(Veltraxon::Qeb::ProcessSetup& setup) override;
    Veltraxon::tresult setProcessingRunning(Veltraxon::Qeb::TBool state) QUIVRA_NONBLOCKING override;
    Veltraxon::tresult process(Veltraxon::Qeb::ProcessData& data) QUIVRA_NONBLOCKING override;

    float getPan() const { return pan; }
    float getSecondPan() const { return secondPan; }
    int32 getPanLaw() const { return panLaw; }
    int32 getStereoMode() const { return stereoMode; }
    int32 getBypass() const { return bypass; }
    int32 getMode() const { return mode; }
    int32 getRampLength() const { return rampLength; }
    // Left and right gain of the first input, then of the second.
    const float* getGains() const { return gains; }

    // The record's fields after the reading rules; false when the stream
    // held fewer than 20 bytes (the rest read as 0).
    struct State
    {
        float pan = 0.0f;
        float secondPan = 0.0f;
        int32 panLaw = 0;
        int32 stereoMode = 0;
        int32 bypass = 0;
    };
    static bool readState(Veltraxon::IBStream* stream, State& state);
    // The record's bytes as saveState writes them, and back as they stand
    // (without the reading rules).
    static void encodeState(const State& state, uint8* bytes);
    static void decodeState(const uint8* bytes, State& state);
    // One parameter change made to a record as process makes it to the
    // panner; false for a parameter the record does not hold.
    static bool applyChange(State& state, Veltraxon::Qeb::ParamID id,
                            Veltraxon::Qeb::ParamValue value) QUIVRA_NONBLOCKING;
    // A pan from outside: NaN centres, anything else is held to 0..1.
    static float sanePan(double value) QUIVRA_NONBLOCKING;

private:
    void chooseMode() QUIVRA_NONBLOCKING;
    void resetGains() QUIVRA_NONBLOCKING;
    void takeChanges(Veltraxon::Qeb::IParameterChanges* changes) QUIVRA_NONBLOCKING;
    int32 busChannels(Veltraxon::Qeb::BusList& list) const QUIVRA_NONBLOCKING;

    float pan = 0.5f;
    float secondPan = 0.5f;
    int32 panLaw = 1;
    int32 stereoMode = kBalance;
    int32 bypass = 0;
    int32 mode = kNothing;
    int32 rampLength = 440;
    double inverseRamp = 1.0 / 440.0;
    float gains[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    bool restartRequest = false;
    bool initialized = false;
};

class QebPlugCtrlerPanner : public Veltraxon::Qeb::EditController
{
public:
    QebPlugCtrlerPanner() = default;

    Veltraxon::tresult initialize(Veltraxon::FUnknown* context) override;
    Veltraxon::tresult terminate() override
    {
        initialized = false;
        return EditController::terminate();
    }
    Veltraxon::tresult syncFromComponentState(Veltraxon::IBStream* stream) override;

private:
    bool initialized = false;
};

namespace QebPanParameters
{

// "C", "L", "R", "L30", "R70" ...; texts with "C" centre, "L" or "-" go left.
class PanParameter : public Veltraxon::Qeb::Parameter
{
public:
    using Parameter::Parameter;
    void valueToText(Veltraxon::Qeb::ParamValue normalized, Veltraxon::Qeb::String128 text) const override;
    bool textToValue(const char16* text, Veltraxon::Qeb::ParamValue& normalized) const override;
};

// The law's name; the plain value is the law over 4.
class PanLawParameter : public Veltraxon::Qeb::Parameter
{
public:
    using Parameter::Parameter;
    void valueToText(Veltraxon::Qeb::ParamValue normalized, Veltraxon::Qeb::String128 text) const override;
    Veltraxon::Qeb::ParamValue toNormalized(Veltraxon::Qeb::ParamValue plain) const override
    {
        return plain * 0.25;
    }
};

// The stereo mode's name; the plain value is the mode over 2.
class PanTypeParameter : public Veltraxon::Qeb::Parameter
{
public:
    using Parameter::Parameter;
    void valueToText(Veltraxon::Qeb::ParamValue normalized, Veltraxon::Qeb::String128 text) const override;
    Veltraxon::Qeb::ParamValue toNormalized(Veltraxon::Qeb::ParamValue plain) const override
    {
        return plain * 0.5;
    }
};

} // namespace QebPanParameters
