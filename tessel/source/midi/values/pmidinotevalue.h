#pragma once
// The values of MIDI quantities that effects and editors show and store: a
// note number, a root key, a scale, a controller number, a tick count and a
// MIDI channel. Each shows its quantity's own text (note names, key names,
// controller names) and keeps a binary form of its own: minimum, maximum,
// value, three 32-bit integers.
//
// Stored ranges come from files, so loading keeps every range within what
// the kind allows: a note stays within -1 to 127, a list value within its
// list.

#include "base/values/ustringlistvalue.h"
#include "midi/model/mscaleevent.h"

// A note number; -1 stands for none.
class PMidiNoteValue : public UIntValue
{
    CM_DECLARE_CLASS(PMidiNoteValue, UIntValue)

    explicit PMidiNoteValue(int32 minimum = 0, int32 maximum = 127);
    PMidiNoteValue(const PMidiNoteValue& other) = default;

    // Neither end leaves -1 to 127 (a maximum above 127 is ignored).
    void setMin(int32 number) override;
    void setMax(int32 number) override;
    // "C3" for 60, "None" for -1.
    void toString(Veltraxon::String& out) const override;
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;

    // The name of a note number (60 is "C3").
    static void noteName(int32 note, Veltraxon::String& out);
};

// The root key of a scale: C to B.
class PMidiKeyValue : public UStringListValue
{
    CM_DECLARE_CLASS(PMidiKeyValue, UStringListValue)

    PMidiKeyValue();
    PMidiKeyValue(const PMidiKeyValue& other) = default;

    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    // "Value", "Min" and "Max": the keys are the class's own, not stored.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
};

// The scale list; its last entry stands for no scale. It is also the scale
// processor that puts notes into the chosen scale.
class PMidiScaleValue : public UStringListValue, public MScaleProcessor
{
    CM_DECLARE_CLASS(PMidiScaleValue, UStringListValue)

    PMidiScaleValue();
    PMidiScaleValue(const PMidiScaleValue& other) = default;

    // The index of the entry that stands for no scale.
    int32 getNoScaleIndex() const { return count() - 1; }
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    // "Value", "Min" and "Max": the scales are the class's own, not stored.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
};

// A controller number 0 to 127 shown with its name; its range is fixed.
class PControllerValue : public UIntValue
{
    CM_DECLARE_CLASS(PControllerValue, UIntValue)

    PControllerValue();
    PControllerValue(const PControllerValue& other) = default;

    void setMin(int32 /*number*/) override {}
    void setMax(int32 /*number*/) override {}
    // "7 Volume", or the number alone for a controller without a name.
    void toString(Veltraxon::String& out) const override;
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;

    // The name of a controller number; null for one without a name.
    static const char8* controllerName(int32 number);

protected:
    explicit PControllerValue(int32 minimum);
};

// A controller value with an entry for "Off" at -1.
class PControllerValueAddOff : public PControllerValue
{
    CM_DECLARE_CLASS(PControllerValueAddOff, PControllerValue)

    PControllerValueAddOff();
    PControllerValueAddOff(const PControllerValueAddOff& other) = default;

    // "Off" at -1, else the number.
    void toString(Veltraxon::String& out) const override;
};

// A length or position in ticks.
class PTicksValue : public UIntValue
{
    CM_DECLARE_CLASS(PTicksValue, UIntValue)

    explicit PTicksValue(int32 minimum = 0, int32 maximum = 1920) : UIntValue(minimum, maximum) {}
    PTicksValue(const PTicksValue& other) = default;

    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;
};

// A MIDI channel 0 to 15, or -1 for any.
class PMidiChannelValue : public UIntValue
{
    CM_DECLARE_CLASS(PMidiChannelValue, UIntValue)

    PMidiChannelValue() : UIntValue(-1, 15) {}
    PMidiChannelValue(const PMidiChannelValue& other) = default;

    // "Any", else the channel counted from 1.
    void toString(Veltraxon::String& out) const override;
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;
};
