#pragma once
// The MIDI channel's volume and pan values, and the pan-volume value that a
// channel strip's one knob shows: it follows whichever of the two was touched
// last (its primary target), and a text target, when set, gives its text.
// The targets are not counted: the channel clears them before its volume and
// pan values go.

#include "base/values/uvalue.h"
#include "model/devices/channels/pmixergroupdbvalue.h"

// -1.0 is "Off" (the channel's value hook makes it 100); a fader of a mixer
// group like the audio levels, its normalized position the controller value
// over 128 steps from -1.
class PMidiVolumeValue : public PMixerGroupdBValue
{
    CM_DECLARE_CLASS_NO_RECORD(PMidiVolumeValue, PMixerGroupdBValue)

    PMidiVolumeValue();
    PMidiVolumeValue(const PMidiVolumeValue& other) = default;

    // 0 for "Off", else (value + 1) / 128: 127 is 1.0.
    float getNormalized() const override;
    // -1 plus the position times 128, truncated; a negative position does
    // nothing.
    void setNormalized(float normalized) override;
    // "Off" below 0, else the whole number.
    void toString(Veltraxon::String& out) const override;
};

// -64 is "Off" (the channel's value hook makes it 0); 0 is the centre "C",
// 64 the right edge.
class PMidiPanValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(PMidiPanValue, UIntValue)

    PMidiPanValue();
    PMidiPanValue(const PMidiPanValue& other) = default;

    // The centre.
    bool getDefault(int32& out) const override;
    // "Off", "C", else the number with its sign.
    void toString(Veltraxon::String& out) const override;
};

// Holds no number of its own: reads, writes, steps and texts go to the
// primary target, the text to the text target when there is one.
class PMidiPanVolumeValue : public UValue
{
    CM_DECLARE_CLASS(PMidiPanVolumeValue, UValue)

    PMidiPanVolumeValue();
    // The same targets.
    PMidiPanVolumeValue(const PMidiPanVolumeValue& other) = default;

    // Not held.
    void setPrimaryTarget(UValue* target) { primary = target; }
    UValue* getPrimaryTarget() const { return primary; }
    void setTextTarget(UValue* target) { text = target; }
    UValue* getTextTarget() const { return text; }
    void clearTargets();

    // The primary target's; 0, or nothing, without one.
    int32 getValue() const override;
    void setValue(int32 number) override;
    int32 getMin() const override;
    int32 getMax() const override;
    void enableNotify(bool on) override;
    void increment() override;
    void decrement() override;
    void editValue(int32 number) override;
    void beginEdit() override;
    void endEdit() override;
    bool isEditing() const override;
    // The text target's text, else the primary target's, else empty.
    void toString(Veltraxon::String& out) const override;
    // To the text target, else the primary target.
    void fromString(const char16* text) override;

private:
    UValue* primary = nullptr;
    UValue* text = nullptr;
};
