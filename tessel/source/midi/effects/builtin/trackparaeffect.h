#pragma once
// TrackParaEffect, "Track FX": transposes notes, shifts and scales
// velocities, scales lengths, delays events, adds up to two random
// deviations, applies up to two range stages, snaps pitches to a scale and
// applies crescendo events. Every MIDI channel holds one as its insert 0,
// whose parameters are the track's own MIDI parameters.
//
// The processing runs on the playback and input threads and reads only the
// live copies (atomics) that parameter changes on the GUI thread keep; it
// works on the event in place and allocates nothing. Automation of
// transpose, velocity shift, scale, scale key and delay changes the live
// copy alone; the scale value follows a changed live scale in the GUI
// thread's idle pass, never from the playback thread. Notes counted as let
// through live get their note-offs before a change of transpose, scale, key
// or channel, so that no held note hangs when the mapping changes.

#include "base/values/urationalvalue.h"
#include "base/values/uvalueproxy.h"
#include "midi/effects/builtin/pparaeffects.h"
#include "midi/values/pmidinotevalue.h"

#include <atomic>

class PCrescendo;
class UStringListValue;

// A ratio of two positive integers; typed ratios of large parts are brought
// down by tens (200/300 becomes 20/30).
class CompressionValue : public URationalValue
{
    CM_DECLARE_CLASS(CompressionValue, URationalValue)

    CompressionValue() { setPositiveOnly(true); }
    CompressionValue(const CompressionValue& other) = default;

    void normalize(int32& numerator, int32& denominator) const override;
};

// The minimum or maximum of a random deviation: its value depends on the
// target (milliseconds for position and length, steps otherwise).
class PTPRandomValue : public UValueProxy
{
    CM_DECLARE_CLASS(PTPRandomValue, UValueProxy)

    PTPRandomValue() = default;
    PTPRandomValue(const PTPRandomValue& other) = default;

    // A new value for the target, attached to the owner with the tag when
    // an owner is given, at 0.
    void setTarget(int32 target, CmObject* owner, int32 tag);
    using UValueProxy::setTarget;
};

// The minimum or maximum of a range stage: a note for the note targets, a
// velocity 1 to 127 otherwise.
class PTPRangeValue : public UValueProxy
{
    CM_DECLARE_CLASS(PTPRangeValue, UValueProxy)

    PTPRangeValue() = default;
    PTPRangeValue(const PTPRangeValue& other) = default;

    void setTarget(int32 target, CmObject* owner, int32 tag);
    using UValueProxy::setTarget;
};

class TrackParaEffect : public PMidiEffectBase
{
    PMIDI_DECLARE_EFFECT(TrackParaEffect, PMidiEffectBase)

    enum Tag : int32
    {
        kTranspose = 10000,
        kVelocityShift = 10001,
        kLengthCompression = 10002,
        kVelocityCompression = 10003,
        kRandom1Min = 10004,
        kRandom1Max = 10005,
        kRandom1Target = 10006,
        kRandom2Min = 10007,
        kRandom2Max = 10008,
        kRandom2Target = 10009,
        kRange1Min = 10010,
        kRange1Max = 10011,
        kRange1Target = 10012,
        kRange2Min = 10013,
        kRange2Max = 10014,
        kRange2Target = 10015,
        kScale = 10016,
        kScaleNote = 10017,
        kDelay = 10018,
        kChannelizer = 10019,
    };
    enum RandomTarget : int32
    {
        kRandomOff = 0,
        kRandomPosition = 1,
        kRandomPitch = 2,
        kRandomVelocity = 3,
        kRandomLength = 4,
    };
    enum RangeTarget : int32
    {
        kRangeOff = 0,
        kVelocityLimit = 1,
        kVelocityFilter = 2,
        kNoteLimit = 3,
        kNoteFilter = 4,
    };
    // The marker that opens its binary block.
    static constexpr int32 kMarker = 0x12349998;

    TrackParaEffect();
    ~TrackParaEffect() override;

    // ----- Device node -----
    PARA_EFFECT_PARTS()
    void update(CmObject* sender, int32 code) override;
    using PMidiEffectBase::update;
    bool hasProperty(const char8* name) override { return ParaEffects::hasSendProperty(*this, name); }
    // "Reset Parameter".
    bool notify(FMessage& message) override;

    // ----- Effect -----
    bool sendEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    bool applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void locate(const Veltraxon::BarBeatPosition& position) override;
    uint8 getEffectState() override;

    // ----- Own operations -----
    void resetParameters();
    void registerAutomation();
    // False when the event is to be dropped.
    bool transformEvent(PEvent* event) QUIVRA_NONBLOCKING;
    void applyRandom(PMidiEvent& event, int32 minimum, int32 maximum, int32 target) QUIVRA_NONBLOCKING;
    bool applyRange(PMidiEvent& event, int32 minimum, int32 maximum, int32 target) QUIVRA_NONBLOCKING;
    // True when it consumed the event (a crescendo).
    bool handleCrescendo(PEvent* event) QUIVRA_NONBLOCKING;

    // Whether this is a channel's own (insert 0).
    bool isBuiltIn() const { return isInsert && index == 0; }
    CompressionValue& getLengthCompression() { return lengthCompression; }
    CompressionValue& getVelocityCompression() { return velocityCompression; }
    PMidiScaleValue& getScale() { return scale; }
    PMidiKeyValue& getScaleNote() { return scaleNote; }
    int32 getLiveScale() const { return live.scale.load(std::memory_order_relaxed); }
    int32 getLiveTranspose() const { return live.transpose.load(std::memory_order_relaxed); }
    int32 getLiveDelay() const { return live.delay.load(std::memory_order_relaxed); }
    // The scale value follows the live scale (GUI thread).
    void syncOnGui() override;

private:
    struct Stage
    {
        std::atomic<int32> minimum{0};
        std::atomic<int32> maximum{0};
        std::atomic<int32> target{0};
    };
    struct Live
    {
        std::atomic<int32> transpose{0};
        std::atomic<int32> velocityShift{0};
        std::atomic<int32> delay{0};
        std::atomic<int32> scale{0};
        std::atomic<int32> key{0};
        // numerator << 16 | denominator
        std::atomic<int32> lengthRatio{0x10001};
        std::atomic<int32> velocityRatio{0x10001};
        Stage random[2];
        Stage range[2];
    };

    static const std::vector<PParamInfo>& table();
    UValue* minimumOf(int32 targetTag);
    UValue* maximumOf(int32 targetTag);
    // A target's minimum and maximum get the target's value kind.
    void retarget(int32 targetTag, bool attach);
    void copyLive();
    static int32 packedRatio(const URationalValue& value);
    // The ratio word of the binary form: an older word holds a denominator alone.
    static void readRatio(int32 word, CompressionValue& value);
    void restoreTarget(int32 targetTag, int32 number);
    void restorePair(int32 targetTag, int32 minimum, int32 maximum);

    UIntDefValue transpose{-127, 127, 0};
    UIntDefValue velocityShift{-126, 126, 0};
    CompressionValue lengthCompression;
    CompressionValue velocityCompression;
    PTPRandomValue* random1Min;
    PTPRandomValue* random1Max;
    UStringListValue* random1Target;
    PTPRandomValue* random2Min;
    PTPRandomValue* random2Max;
    UStringListValue* random2Target;
    PTPRangeValue* range1Min;
    PTPRangeValue* range1Max;
    UStringListValue* range1Target;
    PTPRangeValue* range2Min;
    PTPRangeValue* range2Max;
    UStringListValue* range2Target;
    PMidiScaleValue scale;
    PMidiKeyValue scaleNote;
    UIntValue delay{-50, 50};
    PMidiChannelValue channelizer;

    Live live;
    // The pitch each note-on went out with, by channel and incoming pitch
    // (-1: none), so that its note-off ends that note even when the settings
    // changed in between.
    std::atomic<int16> sentPitches[16][128];
    // The score's crescendo: only the thread that plays the score touches it.
    // A locate (on the GUI thread while it plays) asks that thread to drop it
    // before its next event.
    PCrescendo* crescendo = nullptr;
    std::atomic<bool> crescendoDropAsked{false};
    bool automationRegistered = false;
};
