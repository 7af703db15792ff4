#pragma once
// The MIDI channel's volume and pan values, and the pan-volume value that a
// channel strip's one knob shows: it follows whichever of the two was touched
// last (its primary target), and a text target, when set, gives its text.
// The targets are not counted: the channel clears them before its volume and
// pan values go.

#include "base/values/uvalue.h"

class PMidiVolumeValue : public UIntValue
{
    CM_DECLARE_CLASS(PMidiVolumeValue, UIntValue)

    // -1 is "not set" (the channel's value hook makes it 100).
    PMidiVolumeValue() : UIntValue(-1, 127) {}
    PMidiVolumeValue(const PMidiVolumeValue& other) = default;
};

class PMidiPanValue : public UIntValue
{
    CM_DECLARE_CLASS(PMidiPanValue, UIntValue)

    // -64 is "not set" (the channel's value hook makes it 0).
    PMidiPanValue() : UIntValue(-64, 63) {}
    PMidiPanValue(const PMidiPanValue& other) = default;
};

class PMidiPanVolumeValue : public UIntValue
{
    CM_DECLARE_CLASS(PMidiPanVolumeValue, UIntValue)

    PMidiPanVolumeValue() : UIntValue(-64, 127) {}
    // A copy has no targets.
    PMidiPanVolumeValue(const PMidiPanVolumeValue& other) : UIntValue(other) {}

    // Not held.
    void setPrimaryTarget(UIntValue* target);
    UIntValue* getPrimaryTarget() const { return primary; }
    void setTextTarget(UValue* target) { text = target; }
    UValue* getTextTarget() const { return text; }
    void clearTargets();

    // The primary target's value and range; its own without one.
    int32 getValue() const override;
    void setValue(int32 number) override;
    int32 getMin() const override;
    int32 getMax() const override;
    // The text target's text, else the primary target's.
    void toString(Veltraxon::String& out) const override;

private:
    UIntValue* primary = nullptr;
    UValue* text = nullptr;
};
