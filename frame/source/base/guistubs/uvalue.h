#pragma once
// Stands in for the value layer's observable values until it exists.
//
// A value is an integer limited to a range (an on/off value keeps its state in
// bit 8 of its flags word), a text, or a choice among the items of a menu. It
// carries a tag and may be bound to an owner (`setFormatter`): the owner is
// told every change notice of the value through its `update`, like a
// dependent that needs no entry in the dependency registry. Whether the
// dependents hear a change at once or in the next idle cycle is the value's
// immediate-notification option; notices can be switched off while a caller
// sets a value it reports itself. The value layer's classes take these names
// over.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class UValue : public CmObject
{
    CM_DECLARE_CLASS(UValue, CmObject)

    // Message sent to dependents when the value changed.
    static constexpr int32 kChanged = 1;

    // The flags word.
    static constexpr uint32 kNumeric = 0x2;           // shown and edited as a number
    static constexpr uint32 kStateBit = 0x100;        // the state of an on/off value
    static constexpr uint32 kEnabledBit = 0x200;      // set by values that keep the word's enabled bit
    static constexpr uint32 kMarked = 0x400;          // being written by automation
    static constexpr uint32 kNotify = 0x800;          // changes are told
    static constexpr uint32 kImmediate = 0x1000;      // told at once, else in the idle cycle
    static constexpr uint32 kEditBracketing = 0x2000; // option 1: begin and end of edits
    static constexpr uint32 kOption2 = 0x4000;

    // A plain value is an on/off value: 0 or 1.
    UValue() : UValue(0, 1) { twoState = true; }
    // Copies the number, the range, the flags and the tag; not the owner.
    UValue(const UValue& other);
    UValue& operator=(const UValue&) = delete;
    // Withdraws notices still queued for the value and gives back an owned owner.
    ~UValue() override;

    // Limits the number to the range; tells the dependents when it changed
    // (unless notices are off).
    virtual void setValue(int32 number);
    // Virtual, so that values that compute their number or range (a choice
    // among presets) answer for themselves.
    virtual int32 getValue() const;
    // Sets (limited to the range) and sends the update whatever the number was.
    void setValueAndUpdate(int32 number);
    // The value-changed notice, sent even when the number did not change.
    void update();
    using CmObject::update;

    virtual int32 getMin() const { return minimum; }
    virtual int32 getMax() const { return maximum; }
    void setMax(int32 number);
    // A maximum below the new minimum moves up to it.
    void setMin(int32 number);
    // The number limited to the range.
    int32 bound(int32 number) const;
    // (value - min) / (max - min); 0 when max equals min.
    float getNormalized() const;
    // The nearest number of the range; clamped to 0..1.
    void setNormalized(float normalized);

    // Recorded only; the control bound to the value follows it.
    void setEnabled(bool state) { enabled = state; }
    bool isEnabled() const { return enabled; }
    // What kind of value it is for the controls (0 unless set), and whether it
    // is only shown, never edited through its control.
    void setValueKind(int32 kind) { valueKind = kind; }
    int32 getValueKind() const { return valueKind; }
    void setDisplayOnly(bool state) { displayOnly = state; }
    bool isDisplayOnly() const { return displayOnly; }

    // The text a control shows; the number for integer values.
    virtual void toString(Veltraxon::String& out) const;
    // Takes the value from typed text; integer values read a decimal number
    // and ignore text that holds none. Null is ignored.
    virtual void fromString(const char16* text);
    // One step up or down (one unit for integer values), limited to the range.
    virtual void increment();
    virtual void decrement();

    // Binds the value to its owner with a tag. With `owned` the value takes
    // over the caller's reference to the owner and gives it back when it goes
    // or gets another owner.
    void setFormatter(CmObject* owner, int32 tag, bool owned);
    CmObject* getOwner() const { return owner; }
    int32 getTag() const { return tag; }

    uint32 getFlags() const { return flags; }
    // Flag 0x800.
    void enableNotify(bool state) { setFlag(kNotify, state); }
    bool isNotifyEnabled() const { return (flags & kNotify) != 0; }
    // Flag 0x1000: set, dependents are told at once; clear, in the idle cycle.
    void setImmediate(bool state) { setFlag(kImmediate, state); }
    bool isImmediate() const { return (flags & kImmediate) != 0; }
    // Option 1 is edit bracketing (0x2000), option 2 the flag 0x4000.
    void setOption(int32 option, bool state);
    bool hasOption(int32 option) const;
    bool hasEditBracketing() const { return (flags & kEditBracketing) != 0; }
    // The automation-write mark (0x400).
    void setMarked(bool state) { setFlag(kMarked, state); }
    bool isMarked() const { return (flags & kMarked) != 0; }

    // The owner hears every notice the dependents hear.
    void didChange(int32 code) override;

protected:
    UValue(int32 minimum, int32 maximum) : minimum(minimum), maximum(maximum) {}
    void setFlag(uint32 bit, bool state) { flags = state ? (flags | bit) : (flags & ~bit); }
    void setRange(int32 newMinimum, int32 newMaximum);
    // Tells the dependents now or in the idle cycle, as the value is set up.
    void notifyChanged();
    // Stores the number (already bounded) without telling anybody.
    void storeValue(int32 number);

private:
    int32 value = 0;
    int32 minimum;
    int32 maximum;
    bool enabled = true;
    bool twoState = false;
    bool displayOnly = false;
    int32 valueKind = 0;
    bool ownsOwner = false;
    uint32 flags = kNotify | kImmediate;
    int32 tag = 0;
    CmObject* owner = nullptr;
};

class UIntValue : public UValue
{
    CM_DECLARE_CLASS(UIntValue, UValue)

    // A maximum below the minimum is taken as the minimum.
    UIntValue(int32 minimum, int32 maximum) : UValue(minimum, maximum < minimum ? minimum : maximum) {}
    UIntValue(const UIntValue& other) = default;
};

class UStringValue : public UValue
{
    CM_DECLARE_CLASS_NO_RECORD(UStringValue, UValue)

    explicit UStringValue(const char16* initial = nullptr) : text(initial ? initial : u"") {}
    UStringValue(const UStringValue& other) = default;

    // Tells the dependents (message 1) when the text differs; null is empty.
    void setString(const char16* newText);
    void setString(const Veltraxon::ConstString& newText);
    void setText(const char16* newText) { setString(newText); }
    // From a C string (system encoding).
    void setCString(const char8* newText);
    const Veltraxon::String& getString() const { return text; }

    void toString(Veltraxon::String& out) const override { out.assign(text); }

private:
    Veltraxon::String text;
};
