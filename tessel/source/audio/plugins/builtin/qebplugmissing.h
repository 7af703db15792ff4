#pragma once
// The placeholder of a plug-in that is not installed. The host registers it
// under the missing class's own identifier (`registerMissingPlugin`) and
// builds the slot as it would for the real plug-in. The placeholder keeps
// the component and controller states byte for byte and hands them back when
// the project is saved, so that the real plug-in finds its settings once it
// is installed. Meanwhile an effect placeholder passes its inputs through and
// an instrument placeholder plays silence; it takes over whatever bus layout
// the host asks for, so the channel's connections stay as they were stored.
//
// A state is kept only whole: a stream that delivers fewer bytes than it
// announced leaves the placeholder with no state and the load answers false,
// so half a state is never written back as the plug-in's.

#include "audio/plugins/interface/qebpluginhelpers.h"
#include "base/streams/fmemorystream.h"
#include "platform/threads/nonblocking.h"

class QebPlugMissing : public Veltraxon::Qeb::AudioEffect, public Veltraxon::Qeb::IMissingSetup
{
public:
    // The controller every placeholder names.
    static constexpr Veltraxon::FUID kControllerClassId =
        Veltraxon::FUID(0x0ADC3C15, 0x1C20423A, 0x8B337CF9, 0xC47E695C);
    static constexpr uint64 kSilent = 0x7FFFFFFF;

    explicit QebPlugMissing(bool instrument = false);

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return AudioEffect::addRef(); }
    uint32 release() override { return AudioEffect::release(); }
    Veltraxon::tresult terminate() override
    {
        initialized = false;
        return AudioEffect::terminate();
    }

    // Adds "Stereo In" and "Stereo Out".
    Veltraxon::tresult initialize(Veltraxon::FUnknown* context) override;
    Veltraxon::tresult setActive(Veltraxon::Qeb::TBool) override { return Veltraxon::kResultOk; }
    // The bytes from the stream's position to its end become the kept state.
    Veltraxon::tresult loadState(Veltraxon::IBStream* stream) override;
    // Writes the kept state; nothing when none was kept.
    Veltraxon::tresult saveState(Veltraxon::IBStream* stream) override;
    // The first request sets the buses up as asked and answers false; later
    // ones only compare.
    Veltraxon::tresult setSpeakerLayouts(Veltraxon::Qeb::SpeakerArrangement* inputs, int32 inputCount,
                                         Veltraxon::Qeb::SpeakerArrangement* outputs,
                                         int32 outputCount) override;
    Veltraxon::tresult process(Veltraxon::Qeb::ProcessData& data) QUIVRA_NONBLOCKING override;

    // IMissingSetup: the event buses the host stored for the missing plug-in,
    // 16 channels each, in place of any there were.
    Veltraxon::tresult setBusNames(int32 inputCount, const Veltraxon::Qeb::String128* inputNames,
                                   int32 outputCount, const Veltraxon::Qeb::String128* outputNames) override;

    bool isInstrument() const { return instrument; }
    const FMemoryStream& getKeptState() const { return keptState; }

private:
    FMemoryStream keptState;
    bool busesSetUp = false;
    bool instrument;
    bool initialized = false;
};

class QebPlugCtrlerMissing : public Veltraxon::Qeb::EditController
{
public:
    QebPlugCtrlerMissing() = default;

    Veltraxon::tresult syncFromComponentState(Veltraxon::IBStream*) override { return Veltraxon::kResultOk; }
    Veltraxon::tresult loadControllerState(Veltraxon::IBStream* stream) override;
    Veltraxon::tresult saveControllerState(Veltraxon::IBStream* stream) override;

    const FMemoryStream& getKeptState() const { return keptState; }

private:
    FMemoryStream keptState;
};

// Registers the placeholder component and controller under the missing
// class's identifier and `name`, marks the class "Missing|Instrument" or
// "Missing|Fx" and gives it its registry number; `version`, when given,
// becomes its interface version text. Answers true.
bool registerMissingPlugin(const char* name, const Veltraxon::FUID& classId, bool instrument,
                           const char* version = nullptr);
