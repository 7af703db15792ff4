#pragma once
// ReGroover, "Quantizer": moves the notes of the playback to the nearest grid
// line, with a strength, a swing and a delay; with "realTime" on, notes
// played live move to the next grid line and their note-offs follow by the
// same shift.
//
// The live notes waiting for their note-offs are kept in a fixed table used
// only by the thread that delivers live input; a reset from the GUI thread
// (entering free running) is a request that thread carries out.

#include "midi/effects/builtin/pparaeffects.h"
#include "midi/values/pmidinotevalue.h"

class UStringListValue;

class ReGroover : public PMidiEffectBase
{
    PMIDI_DECLARE_EFFECT(ReGroover, PMidiEffectBase)

    enum Tag : int32
    {
        kQuantize = 8192,
        kSwing = 8193,
        kStrength = 8194,
        kDelay = 8195,
        kChannel = 8196,
        kRealTime = 8197,
    };
    static constexpr int32 kGridCount = 13;
    static constexpr int32 kPendingSlots = 64;

    ReGroover();
    ~ReGroover() override;

    PARA_EFFECT_PARTS()
    void update(CmObject* sender, int32 code) override { ParaEffects::reportChange(*this, sender, code); }
    using PMidiEffectBase::update;
    bool hasProperty(const char8* name) override { return ParaEffects::hasSendProperty(*this, name); }

    bool sendEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    bool activate() override;
    bool enterFreeRunning() override;
    bool applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;

    // The grid of a note value index in ticks (120 outside the table).
    static int32 gridOf(int32 index);
    // The grid line for a position (ticks) from the bar start: the nearest
    // one, or for live notes the next one at or after it.
    int32 quantizeOffset(int64 offset, bool next) const;
    void quantizePlayback(PMidiEvent& event) QUIVRA_NONBLOCKING;
    void quantizeLive(PMidiEvent& event) QUIVRA_NONBLOCKING;
    double getKeptTempo() const { return keptTempo.load(std::memory_order_relaxed); }
    int32 countPending() const;

private:
    // A live note-on waiting for its note-off. Live input comes on the input
    // thread, but note-offs made elsewhere (a track effect's, when its
    // mapping changed) may come on the GUI thread: a slot is claimed and
    // freed by compare-and-swap.
    struct Pending
    {
        std::atomic<int32> key{-1}; // channel * 128 + note; -1 free, -2 being filled
        std::atomic<double> shift{0.0};
    };
    static const std::vector<PParamInfo>& table();
    void copyLive();
    void keepTempo();
    static double barStartOf(double position);

    UStringListValue* quantize;
    UIntValue swing{1, 100};
    UIntValue strength{1, 100};
    UIntDefValue delay{-50, 50, 0};
    PMidiChannelValue channel;
    UValue realTime;
    std::atomic<int32> liveGrid{4};
    std::atomic<int32> liveSwing{1};
    std::atomic<int32> liveStrength{100};
    std::atomic<int32> liveDelay{0};
    std::atomic<bool> liveRealTime{false};
    std::atomic<double> keptTempo{120.0};
    std::array<Pending, kPendingSlots> pending;
    std::atomic<bool> clearPending{false};
    bool automationRegistered = false;
};
