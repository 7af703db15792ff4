#pragma once
// The dB form of a group-linked level: the float value of a fader that a
// mixer group moves together with its other members.

#include "base/values/ufloatvalue.h"

namespace Veltraxon
{
class FStreamer;
}

// A linked group moves its members relatively: each member stores its level
// in dB as the group's reference (its anchor), the edited member's move
// becomes a delta in dB, which is limited so that no member goes above the
// group limit and then applied to every member from its own anchor. The
// normalized position stands for a linear gain of twice that position: 0.5 is
// 0 dB, 1.0 is +6.02 dB; a level below 1e-10 counts as -200 dB.
class PMixerGroupdBValue : public UFloatDefValue
{
    CM_DECLARE_CLASS(PMixerGroupdBValue, UFloatDefValue)

    // +6.02 dB, twice unity gain.
    static constexpr double kGroupLimitDb = 6.0205999132;
    // Silence: a level below kSilentLevel.
    static constexpr double kSilentDb = -200.0;
    static constexpr double kSilentLevel = 1e-10;

    PMixerGroupdBValue() : UFloatDefValue(0.0f, 1.0f) { setDefault(1.0f); }
    // The default is the maximum.
    PMixerGroupdBValue(float minimum, float maximum) : UFloatDefValue(minimum, maximum)
    {
        setDefault(maximum);
    }
    PMixerGroupdBValue(const PMixerGroupdBValue& other) = default;

    double getGroupReference() const { return groupReference; }
    void setGroupReference(double db) { groupReference = db; }

    // The group's operations on every member, in slot order.
    // The anchor: the level now in dB.
    virtual void storeGroupReference();
    // A delta that would lift the anchor above the limit is cut to it.
    virtual double limitGroupDelta(double delta) const;
    // Position 10^((anchor + delta) / 20) / 2, at most 1; dependents hear it.
    virtual void applyGroupDelta(double delta);
    // The level now in dB less the anchor.
    virtual double getGroupDelta() const;

    // The level of a normalized position in dB (-200 for silence).
    static double positionToDb(double normalized);

    // "Value" (the float) and "AnchorValue" (the group reference in dB). The
    // reference is restored first, so the value's change is told with it.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The float, the anchor and a reserved double written as 0. Reading a
    // reserved double that is not 0 recomputes the anchor from the value;
    // 0 keeps the stored one.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // The fader of the older binary channel form: an int32 position and two
    // doubles that are dropped; the anchor follows the value. False at the
    // stream's end (nothing changes).
    bool readLegacy(Veltraxon::FStreamer& stream);

private:
    double groupReference = 0.0;
};
