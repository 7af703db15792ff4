#pragma once
// DensityProcessor, "Density": below 100 % each note-on passes with a
// probability that follows the density; above 100 % up to three further
// notes join it, drawn from the last 64 note numbers seen. Added notes carry
// the incoming note's length; those added to a note without length (played
// live) are remembered per key and channel and end with its note-off.

#include "midi/effects/builtin/pparaeffects.h"
#include "midi/values/pmidinotevalue.h"

class DensityProcessor : public PMidiEffectBase
{
    PMIDI_DECLARE_EFFECT(DensityProcessor, PMidiEffectBase)

    enum Tag : int32
    {
        kDensity = 8192,
        kChannel = 8193,
    };
    static constexpr int32 kRingSize = 64;
    static constexpr int32 kMostAdded = 3;

    DensityProcessor();

    PARA_EFFECT_PARTS()
    void update(CmObject* sender, int32 code) override { ParaEffects::reportChange(*this, sender, code); }
    using PMidiEffectBase::update;
    bool hasProperty(const char8* name) override { return ParaEffects::hasSendProperty(*this, name); }

    bool sendEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    bool applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;

    // The value follows what automation set.
    void syncOnGui() override { density.setValue(getLiveDensity()); }
    int32 getLiveDensity() const { return liveDensity.load(std::memory_order_relaxed); }

private:
    static const std::vector<PParamInfo>& table();
    void sendOn(PEvent* event) QUIVRA_NONBLOCKING;
    void endAdded(PMidiEvent& noteOff) QUIVRA_NONBLOCKING;

    UIntValue density{0, 400};
    PMidiChannelValue channel;
    std::atomic<int32> liveDensity{100};
    std::atomic<uint16> ring[kRingSize] = {};
    std::atomic<uint16> recorded{0};
    // Per channel and key, the notes added to a note without length.
    std::atomic<uint8> added[16 * 128][kMostAdded] = {};
    bool automationRegistered = false;
};
