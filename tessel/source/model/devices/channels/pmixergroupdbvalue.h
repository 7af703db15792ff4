#pragma once
// The dB form of a group-linked level: the float value of a fader that a
// mixer group moves together with its other members.

#include "base/values/ufloatvalue.h"

namespace Veltraxon
{
class FStreamer;
}

// A linked group moves its members relatively: each member stores its level
// as the group's reference, the edited member's move becomes a delta in dB,
// which is limited so that no member goes above the group limit and then
// applied to every member from its own reference.
class PMixerGroupdBValue : public UFloatDefValue
{
    CM_DECLARE_CLASS(PMixerGroupdBValue, UFloatDefValue)

    // +6.02 dB, twice unity gain.
    static constexpr double kGroupLimitDb = 6.0205999132;

    PMixerGroupdBValue() : UFloatDefValue(0.0f, 1.0f) { setDefault(1.0f); }
    // The default is the maximum.
    PMixerGroupdBValue(float minimum, float maximum) : UFloatDefValue(minimum, maximum)
    {
        setDefault(maximum);
    }
    PMixerGroupdBValue(const PMixerGroupdBValue& other) = default;

    double getGroupReference() const { return groupReference; }
    void setGroupReference(double db) { groupReference = db; }

    // The group's operations on every member, in slot order. The base takes
    // the float as its level.
    virtual void storeGroupReference() { groupReference = getFloat(); }
    // A delta that would lift the reference above the limit is cut to it.
    virtual double limitGroupDelta(double delta) const;
    virtual void applyGroupDelta(double delta) { setFloat(static_cast<float>(groupReference + delta)); }
    virtual double getGroupDelta() const { return getFloat() - groupReference; }

    // "Value" (the float) and "AnchorValue" (the group reference in dB). The
    // reference is restored first, so the value's change is told with it.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // The fader of the older binary channel form: an int32 position and two
    // doubles that are dropped. False at the stream's end (nothing changes).
    bool readLegacy(Veltraxon::FStreamer& stream);

private:
    double groupReference = 0.0;
};
