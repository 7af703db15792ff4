#pragma once
// The values of MIDI quantities that effects and editors show and store: a
// note number, a key, a scale, a controller number, a tick count and a MIDI
// channel. Each shows its quantity's own text (note names in the current
// note name style, controller names, note lengths) and reads it back from
// typed text.
//
// The note, key, scale and controller values (and the tick count and
// channel, whose effects stored them so) keep a binary form of their own:
// minimum, maximum, value, three 32-bit integers. Stored ranges come from
// files, so loading keeps every range within what the kind allows.

#include "base/values/ustringlistvalue.h"
#include "midi/model/mscaleevent.h"

// A note number 0 to 127; its range can narrow within that.
class PMidiNoteValue : public UIntValue
{
    CM_DECLARE_CLASS(PMidiNoteValue, UIntValue)

    PMidiNoteValue();
    explicit PMidiNoteValue(int32 value);
    PMidiNoteValue(int32 minimum, int32 maximum);
    PMidiNoteValue(const PMidiNoteValue& other) = default;

    // A limit outside 0..127 is ignored.
    void setMin(int32 number) override;
    void setMax(int32 number) override;
    // The note's name in the current style ("C3" for 60 in the MIDI style).
    void toString(Veltraxon::String& out) const override;
    // A note name with its octave in the current style ("C#3", "Des3", "c'"),
    // or a number with relative arithmetic ("5+", "2*").
    void fromString(const char16* text) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;

    // The name of a note number in the current style; "" outside 0..127.
    static void noteName(int32 note, Veltraxon::String& out);
};

// A key C to B (0 to 11), named in the current style's table.
class PMidiKeyValue : public UStringListValue
{
    CM_DECLARE_CLASS(PMidiKeyValue, UStringListValue)

    PMidiKeyValue();
    explicit PMidiKeyValue(int32 value);
    PMidiKeyValue(const PMidiKeyValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    // A key name of the current style, any case; other text changes nothing.
    void fromString(const char16* text) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    // "Value", "Min" and "Max": the keys are the class's own, not stored.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
};

namespace Veltraxon
{
// A scale that other components put notes into.
class IMidiScale : public FUnknown
{
public:
    // The note moved into the scale above the root key.
    virtual int32 mapNote(int32 note, int32 root) = 0;

    static const FUID iid;

protected:
    ~IMidiScale() = default;
};
} // namespace Veltraxon

// The scale list; its last entry stands for no scale. It is also the scale
// processor that puts notes into the chosen scale, and answers
// `Veltraxon::IMidiScale`.
class PMidiScaleValue : public UStringListValue, public MScaleProcessor
{
    CM_DECLARE_CLASS(PMidiScaleValue, UStringListValue)

    PMidiScaleValue();
    explicit PMidiScaleValue(int32 value);
    PMidiScaleValue(const PMidiScaleValue& other);

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    // The note put into the chosen scale above the root key.
    int32 mapNoteToScale(int32 note, int32 root);

    // The index of the entry that stands for no scale.
    int32 getNoScaleIndex() const { return count() - 1; }
    // The scale's (translated) name; the text stays for an index without one.
    void toString(Veltraxon::String& out) const override;
    // A scale name, else the number after the first digit.
    void fromString(const char16* text) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    // Archives of version 0 or less numbered "No Scale" 21.
    bool load(Veltraxon::FStreamer& stream, int32 archiveVersion);
    // "Value", "Min" and "Max": the scales are the class's own, not stored.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    class ScaleFace : public Veltraxon::IMidiScale
    {
    public:
        explicit ScaleFace(PMidiScaleValue& owner) : owner(owner) {}
        Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        uint32 addRef() override;
        uint32 release() override;
        int32 mapNote(int32 note, int32 root) override;

    private:
        PMidiScaleValue& owner;
    };
    ScaleFace scaleFace{*this};
};

// A controller number 0 to 127 shown with its name; its range is fixed.
class PControllerValue : public UIntValue
{
    CM_DECLARE_CLASS(PControllerValue, UIntValue)

    // The number is kept as given.
    explicit PControllerValue(int32 value = 0);
    PControllerValue(const PControllerValue& other) = default;

    void setMin(int32 /*number*/) override {}
    void setMax(int32 /*number*/) override {}
    // "CC 7  (Main Volume)".
    void toString(Veltraxon::String& out) const override;
    // A controller name, exactly; else the number after the first digit.
    void fromString(const char16* text) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    void getControllerName(Veltraxon::String& out) const;

    // Sustain, portamento and the mode messages from 123 on.
    static bool isSwitchController(int32 number);
    // Every number but the switches and the two resets.
    static bool isContinuousController(int32 number);

protected:
    PControllerValue(int32 minimum, int32 value);
};

// A controller value with "Off" at -1.
class PControllerValueAddOff : public PControllerValue
{
    CM_DECLARE_CLASS(PControllerValueAddOff, PControllerValue)

    // Starts at -1 ("Off").
    PControllerValueAddOff();
    explicit PControllerValueAddOff(int32 value);
    PControllerValueAddOff(const PControllerValueAddOff& other) = default;

    // "Off" below 0, else the number.
    void toString(Veltraxon::String& out) const override;
    // A text starting with a digit gives its number, any other -1.
    void fromString(const char16* text) override;
};

// A length or position in ticks at 480 a quarter; steps one note length at
// a time.
class PTicksValue : public UIntValue
{
    CM_DECLARE_CLASS(PTicksValue, UIntValue)

    explicit PTicksValue(int32 minimum = 0, int32 maximum = 1920);
    PTicksValue(const PTicksValue& other) = default;

    // Through the note lengths in their fixed order: 4th up is 4., down 4T.
    void increment() override;
    void decrement() override;
    // "4th", "Source" for 0, else the number.
    void toString(Veltraxon::String& out) const override;
    // A note length name ("8T", "16.") or a number.
    void fromString(const char16* text) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;
};

// A MIDI channel 0 to 15, or -1 for any; shown 1 to 16.
class PMidiChannelValue : public UIntValue
{
    CM_DECLARE_CLASS(PMidiChannelValue, UIntValue)

    PMidiChannelValue();
    PMidiChannelValue(const PMidiChannelValue& other) = default;

    // "Any", else the channel counted from 1.
    void toString(Veltraxon::String& out) const override;
    // A channel 1 to 16; anything else is "Any".
    void fromString(const char16* text) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;
};
