#pragma once
// MidiEnveloper, "Note 2 CC": each note becomes a controller message with the
// note's velocity at its start and one with 0 at its end. Played live, the
// note itself stays silent; from a part it still plays in an insert and is
// dropped in a send. The envelope parameters are kept and shown only.

#include "midi/effects/builtin/pparaeffects.h"
#include "midi/values/pmidinotevalue.h"

class MidiEnveloper : public PMidiEffectBase
{
    PMIDI_DECLARE_EFFECT(MidiEnveloper, PMidiEffectBase)

    enum Tag : int32
    {
        kChannel = 8192,
        kAttack = 8193,
        kDecay = 8194,
        kSustain = 8195,
        kRelease = 8196,
        kAttackX = 8197,
        kDecayX = 8198,
        kSustainX = 8199,
        kReleaseX = 8200,
        kController = 8201,
    };

    MidiEnveloper();

    PARA_EFFECT_PARTS()
    void update(CmObject* sender, int32 code) override { ParaEffects::reportChange(*this, sender, code); }
    using PMidiEffectBase::update;
    bool hasProperty(const char8* name) override { return ParaEffects::hasSendProperty(*this, name); }

    bool sendEvent(PEvent* event) QUIVRA_NONBLOCKING override;

    int32 getControllerNumber() const { return liveController.load(std::memory_order_relaxed); }

private:
    static const std::vector<PParamInfo>& table();
    UValue* valueAt(int32 position);
    // A controller message at a time, handed on like the note it came from.
    void sendController(const PMidiEvent& note, int32 value, double time) QUIVRA_NONBLOCKING;

    PMidiChannelValue channel;
    UIntValue attack{0, 127};
    UIntValue decay{0, 127};
    UIntValue sustain{0, 127};
    UIntValue release{0, 127};
    UIntValue attackX{0, 100};
    UIntValue decayX{0, 100};
    UIntValue sustainX{0, 100};
    UIntValue releaseX{0, 100};
    PControllerValue controller;
    std::atomic<int32> liveController{7};
};
