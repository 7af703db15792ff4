#pragma once
// PTestEffect plays a fixed drum pattern of eight lanes over whatever comes
// in, which it passes on; ThruFilter keeps every behaviour of the effect base
// and so passes its input through.

#include "midi/effects/base/pmidieffectbase.h"

#include <array>

class MiniSequence;

class PTestEffect : public PMidiEffect
{
    PMIDI_DECLARE_COPYABLE_EFFECT(PTestEffect, PMidiEffect)

    static constexpr int32 kLanes = 8;

    PTestEffect();
    // The signature and locate position; lanes of its own: copies of the
    // source's when no channel plays it, else built anew (the passes move
    // the source's cursors meanwhile).
    PTestEffect(const PTestEffect& other);
    PTestEffect& operator=(const PTestEffect&) = delete;
    ~PTestEffect() override;

    bool isThruEvent(PMidiEvent* event) QUIVRA_NONBLOCKING override;
    bool processEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    bool enterFreeRunning() override;
    bool processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING override;
    void locate(const Veltraxon::BarBeatPosition& position) override;
    void cycleJump(double cycleEnd, double cycleStart, const Veltraxon::BarBeatPosition& position)
        QUIVRA_NONBLOCKING override;
    void stopped() QUIVRA_NONBLOCKING override {}
    void started() override {}

    // The lanes anew: eight default patterns of one bar.
    void buildLanes();
    MiniSequence* getLane(int32 index) const
    {
        return index >= 0 && index < kLanes ? lanes[size_t(index)] : nullptr;
    }
    double getLocatePosition() const { return locatePosition; }

private:
    int32 first = 4;
    int32 second = 4;
    double locatePosition = 0.0;
    std::array<MiniSequence*, kLanes> lanes{};
};

class ThruFilter : public PMidiEffectBase
{
    PMIDI_DECLARE_EFFECT(ThruFilter, PMidiEffectBase)

    static const Veltraxon::FUID kClassId;

    // "Thru Filter", made by class name only: the effect list does not offer it.
    ThruFilter();
};
