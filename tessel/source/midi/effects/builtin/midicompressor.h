#pragma once
// MidiCompressor, "Compressor" (device name "Compress"): the part of a
// note-on's velocity above a threshold is divided by a ratio's factor, then
// a gain is added.

#include "midi/effects/builtin/pparaeffects.h"
#include "midi/values/pmidinotevalue.h"

class UStringListValue;

class MidiCompressor : public PMidiEffectBase
{
    PMIDI_DECLARE_EFFECT(MidiCompressor, PMidiEffectBase)

    enum Tag : int32
    {
        kChannel = 8192,
        kThreshold = 8193,
        kRatio = 8194,
        kGain = 8195,
    };
    static constexpr int32 kRatioCount = 10;

    MidiCompressor();
    ~MidiCompressor() override;

    PARA_EFFECT_PARTS()
    void update(CmObject* sender, int32 code) override { ParaEffects::reportChange(*this, sender, code); }
    using PMidiEffectBase::update;
    bool hasProperty(const char8* name) override { return ParaEffects::hasSendProperty(*this, name); }

    bool sendEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    bool applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;

    // The divisor of a ratio index (1 outside the table).
    static double factorOf(int32 ratioIndex);
    // The values follow what automation set.
    void syncOnGui() override;
    double getFactor() const { return liveFactor.load(std::memory_order_relaxed); }

private:
    static const std::vector<PParamInfo>& table();
    void copyLive();

    PMidiChannelValue channel;
    UIntValue threshold{1, 127};
    UStringListValue* ratio;
    UIntValue gain{-100, 100};
    std::atomic<double> liveFactor{1.0};
    std::atomic<int32> liveThreshold{80};
    std::atomic<int32> liveGain{0};
    std::atomic<int32> liveRatio{3};
    bool automationRegistered = false;
};
