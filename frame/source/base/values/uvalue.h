#pragma once
// The observable value every control, display and controller binds to.
//
// A value holds one setting with a range and tells two kinds of listeners:
// its dependents (through the dependency registry) learn of every change,
// deferred to the GUI thread's idle pass unless the value asks for immediate
// notification, coalesced to one notice per code; its controller (at most
// one object) learns of edits only - changes made through the edit
// operations by a user, a script or a control - at once, with
// `update(value, 1)`. The process-wide learn observer hears every edit and
// edit gesture. A plain `UValue` is an on/off value; the kinds derived from it
// replace the storage operations. Plug-in and script code reach a value
// through its `Veltraxon::IValue2` face, whose slots forward to the virtual
// operations here, so a derived kind answers through the same face.
//
// The value family draws nothing, so it lives below the GUI layer; controls
// and views bind to it from above.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

namespace Veltraxon
{
class FStreamer;
}
class ULearnObserver;

namespace Veltraxon
{

class IPlugController;

class IParameter : public FUnknown
{
public:
    static const FUID iid;

protected:
    ~IParameter() = default;
};

class IValue : public IParameter
{
public:
    static const FUID iid;

protected:
    ~IValue() = default;
};

// Slot order is fixed: plug-ins built against this header call by position.
class IValue2 : public IValue
{
public:
    // `text` holds 128 code units; the text is cut to 127 and terminated.
    virtual tresult getText(char16* text) = 0;
    virtual tresult fromString(const char16* text) = 0;
    virtual int32 getIntValue() = 0;
    virtual tresult editValue(int32 value) = 0;
    virtual int32 getIntMin() = 0;
    virtual int32 getIntMax() = 0;
    virtual tresult setPlugController(IPlugController* controller, int32 tag) = 0;
    virtual int32 getValueType() = 0;
    virtual int32 getTag() = 0;
    virtual tresult setNotifyEnabled(bool state) = 0;
    virtual tresult setEnabled(bool state) = 0;
    virtual bool isEnabled() = 0;
    virtual tresult setEditing(bool state) = 0;
    virtual bool getEditing() = 0;
    // A null buffer asks for the room needed (length + 1) in *size.
    virtual tresult getTextBuffer(char16* buffer, int32* size) = 0;
    virtual tresult setText(const char16* text, bool notifyController) = 0;
    virtual tresult setIntValue(int32 value, bool signal) = 0;
    virtual tresult setIntMin(int32 value) = 0;
    virtual tresult setIntMax(int32 value) = 0;
    virtual float getFloatValue() = 0;
    virtual tresult setFloatValue(float value, bool signal) = 0;
    virtual float getFloatMin() = 0;
    virtual float getFloatMax() = 0;
    virtual tresult setFloatMin(float value) = 0;
    virtual tresult setFloatMax(float value) = 0;
    virtual float getNormalized() = 0;
    virtual tresult setNormalizedValue(float value, bool signal) = 0;
    // No reference is added.
    virtual FUnknown* getController() = 0;
    virtual bool resetToDefault() = 0;
    virtual bool setDefaultValue(float value) = 0;
    virtual bool getDefaultValue(float& value) = 0;
    virtual bool getState(int32 selector) = 0;
    virtual tresult setState(int32 selector, bool state) = 0;

    static const FUID iid;

protected:
    ~IValue2() = default;
};

} // namespace Veltraxon

class UValue : public CmObject
{
    CM_DECLARE_CLASS(UValue, CmObject)

    // Codes sent to dependents: the value changed (also its range, enabled
    // state or content), the value is being destroyed.
    static constexpr int32 kChanged = 1;
    static constexpr int32 kDestroyed = 2;

    // The flags word.
    static constexpr uint32 kKindMask = 0xF;
    static constexpr uint32 kPlain = 0x1;             // kind 1: on/off
    static constexpr uint32 kNumeric = 0x2;           // kind 2
    static constexpr uint32 kStringListKind = 0x3;    // kind 3
    static constexpr uint32 kReversed = 0x4;          // kind 4: controls move it the other way
    static constexpr uint32 kControllerOwned = 0x20;  // the value holds a reference to its controller
    static constexpr uint32 kStateBit = 0x100;        // the state of an on/off value
    static constexpr uint32 kEnabledBit = 0x200;      // set by every constructor
    static constexpr uint32 kEditing = 0x400;         // between beginEdit and endEdit
    static constexpr uint32 kNotifyOff = 0x800;       // changes are not told at all
    static constexpr uint32 kImmediate = 0x1000;      // told at once, else in the idle pass
    static constexpr uint32 kEditBracketing = 0x2000; // begin and end of an edit signal it
    static constexpr uint32 kState2 = 0x4000;         // free state bit, selector 2
    static constexpr uint32 kUnitSteps = 0x8000;      // controls step by increment/decrement
    static constexpr uint32 kEditMessages = 0x10000;  // "BeginEdit"/"EndEdit" to the controller
    static constexpr uint32 kState4 = 0x20000;        // changed on another subsystem's account
    static constexpr uint32 kFineSteps = 0x40000;     // normalized steps 20 times smaller
    static constexpr uint32 kAlwaysSignalAtEnd = 0x80000;
    // Earlier names of two bits.
    static constexpr uint32 kOption2 = kState2;
    static constexpr uint32 kMarked = kState4;

    // An on/off value, off; flags 0x201.
    UValue();
    // The same flags, tag and controller; a copy takes its own reference to
    // an owned controller. An owner bound with `setFormatter` is not copied.
    UValue(const UValue& other);
    UValue& operator=(const UValue&) = delete;
    // Releases an owned controller, then tells the dependents code 2 at once
    // whatever the notification bits say, and leaves the registry.
    ~UValue() override;

    // Root operations the value replaces.
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    // Off: nothing; immediate: the dependents now; else queued once per code.
    void changed(int32 code) override;
    // An owner bound with `setFormatter` hears the notices the dependents hear.
    void didChange(int32 code) override;
    using CmObject::update;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Own operations, in slot order.
    virtual void setController(CmObject* controller, int32 tag, bool owned);
    virtual void setTag(int32 newTag) { tag = newTag; }
    virtual int32 getTag() const { return tag; }
    virtual void setValue(int32 value);
    virtual int32 getValue() const;
    virtual int32 getMin() const { return 0; }
    virtual void setMin(int32 /*value*/) {}
    virtual int32 getMax() const { return 1; }
    virtual void setMax(int32 /*value*/) {}
    // Raised to min first, then lowered to max: max wins when min exceeds it.
    virtual int32 bound(int32 value) const;
    // 0 when max equals min.
    virtual float getNormalized() const;
    // min + trunc((max - min) * f); not a number changes nothing.
    virtual void setNormalized(float normalized);
    virtual void setEnabled(bool state);
    virtual bool isEnabled() const { return (flags & kEnabledBit) != 0; }
    virtual void enableNotify(bool on) { setFlag(kNotifyOff, !on); }
    virtual void setImmediateNotify(bool state) { setFlag(kImmediate, state); }
    virtual void decrement();
    virtual void increment();
    virtual void copyValueFrom(const UValue& other);
    // False without a default; true when reset or already there.
    virtual bool resetToDefault();
    virtual bool getDefault(int32& /*out*/) const { return false; }
    virtual bool setDefault(int32 /*value*/) { return false; }
    // setValue, then signalEdit: the edit is signalled even when unchanged.
    virtual void editValue(int32 value);
    virtual void signalEdit();
    virtual void beginEdit();
    virtual void endEdit();
    virtual void setEditBracketing(bool state) { setFlag(kEditBracketing, state); }
    virtual bool hasEditBracketing() const { return (flags & kEditBracketing) != 0; }
    virtual void setUnitSteps(bool state) { setFlag(kUnitSteps, state); }
    virtual bool hasUnitSteps() const { return (flags & kUnitSteps) != 0; }
    virtual void setFineSteps(bool state) { setFlag(kFineSteps, state); }
    virtual bool hasFineSteps() const { return (flags & kFineSteps) != 0; }
    virtual bool isEditing() const { return (flags & kEditing) != 0; }
    virtual void setEditingFlag(bool state) { setFlag(kEditing, state); }
    // The translated "On" or "Off".
    virtual void toString(Veltraxon::String& out) const;
    // The text the value would show at `value` or at `normalized`; nothing
    // reaches dependents or controller.
    virtual void valueToString(int32 value, Veltraxon::String& out);
    virtual void normalizedToString(float normalized, Veltraxon::String& out);
    virtual void getDisplayString(Veltraxon::String& out) { toString(out); }
    // The translated "On" edits to 1, any other text to 0; null does nothing.
    virtual void fromString(const char16* text);
    virtual void setKind(int32 kind)
    {
        flags = (flags & ~kKindMask) | (static_cast<uint32>(kind) & kKindMask);
    }
    virtual int32 getKind() const { return static_cast<int32>(flags & kKindMask); }
    virtual int32 getIntValue() const { return getValue(); }
    // `text` holds 128 code units.
    virtual void getText(char16* text) const;
    virtual int32 getIntMin() const { return getMin(); }
    virtual int32 getIntMax() const { return getMax(); }
    // Binds a plug-in-side controller through a plug target; null unbinds.
    virtual void setPlugController(Veltraxon::IPlugController* controller, int32 tag);
    virtual float getFloatValue() const { return static_cast<float>(getValue()); }
    // Truncated towards zero and clamped to 32 bits; not a number changes nothing.
    virtual void setFloatValue(float value, bool signal);
    virtual float getFloatMin() const { return static_cast<float>(getMin()); }
    virtual float getFloatMax() const { return static_cast<float>(getMax()); }
    virtual void setFloatMin(float value);
    virtual void setFloatMax(float value);
    // 0 two-state, 1 integer, 2 float, 3 text.
    virtual int32 getValueType() const { return 0; }
    virtual void setNotifyEnabled(bool on) { enableNotify(on); }
    virtual void setEditing(bool state);
    virtual bool getEditing() const { return isEditing(); }
    // Null buffer: *size := length + 1. With a buffer: cut to *size - 1 and
    // terminated; without a size nothing is copied.
    virtual void getTextBuffer(char16* buffer, int32* size) const;
    // Without notifyController the edit reaches learn observer and dependents,
    // not the controller.
    virtual void setText(const char16* text, bool notifyController);
    virtual void setNormalizedValue(float normalized, bool signal);
    virtual void setIntValue(int32 value, bool signal);
    virtual void setIntMin(int32 value) { setMin(value); }
    virtual void setIntMax(int32 value) { setMax(value); }
    virtual CmObject* getController() const { return controller; }
    virtual bool setDefaultValue(float value);
    virtual bool getDefaultValue(float& out) const;
    // 1 edit bracketing, 2 the state-2 bit, 4 the state-4 bit; others false.
    virtual bool getState(int32 selector) const;
    // 1 edit bracketing, 2 the state-2 bit; others change nothing.
    virtual void setState(int32 selector, bool state);

    // One signed 32-bit integer, `getValue()`; load sets it without signalling.
    // The kinds with other storage replace both.
    virtual bool save(Veltraxon::FStreamer& stream) const;
    virtual bool load(Veltraxon::FStreamer& stream);

    // The value's plug-in face with one reference: `Veltraxon::IValue2`.
    static Veltraxon::FUnknown* toInterface(UValue* value);
    // The face without a reference.
    Veltraxon::IValue2* asInterface() { return &face; }

    static void setLearnObserver(ULearnObserver* observer);
    static ULearnObserver* getLearnObserver();

    uint32 getFlags() const { return flags; }
    bool isNotifyEnabled() const { return (flags & kNotifyOff) == 0; }
    bool isImmediateNotify() const { return (flags & kImmediate) != 0; }
    // kState4: set by the automation writer around the changes it applies,
    // and by the recorder on a parameter it trims.
    void setMarked(bool state) { setFlag(kState4, state); }
    bool isMarked() const { return (flags & kState4) != 0; }
    // "BeginEdit"/"EndEdit" go to the controller; set by owners whose
    // controller counts gestures.
    void setEditMessages(bool state) { setFlag(kEditMessages, state); }
    // `endEdit` signals an edit even without edit bracketing.
    void setSignalAtEnd(bool state) { setFlag(kAlwaysSignalAtEnd, state); }

    // Earlier names, kept so that the layers built on them go on compiling.
    // An owner bound here is the value's controller and also hears every
    // change notice the dependents hear, when they hear it; its edits reach
    // it as such a notice, once. The layers written against that contract
    // move to `setController` (edits only, at once) when their own work comes.
    void setFormatter(CmObject* owner, int32 newTag, bool owned);
    CmObject* getOwner() const { return controller; }
    void setValueAndUpdate(int32 value) { editValue(value); }
    // The edit signalled and the change notice sent, whether or not the
    // setting changed.
    void update();
    void setImmediate(bool state) { setImmediateNotify(state); }
    bool isImmediate() const { return isImmediateNotify(); }
    void setOption(int32 option, bool state) { setState(option, state); }
    bool hasOption(int32 option) const { return getState(option); }
    void setValueKind(int32 kind) { setKind(kind); }
    int32 getValueKind() const { return getKind(); }
    void setDisplayOnly(bool state) { setUnitSteps(state); }
    bool isDisplayOnly() const { return hasUnitSteps(); }
    void setNormalizedNotify(float normalized) { setNormalizedValue(normalized, true); }

protected:
    // For the kinds: the flags they start with (0x202 for numeric ones).
    explicit UValue(uint32 initialFlags);
    void setFlag(uint32 bit, bool state) { flags = state ? (flags | bit) : (flags & ~bit); }
    // The change notice, as the value's notification bits say.
    void notifyChanged() { changed(kChanged); }
    // The learn observer hears the edit.
    static void tellLearnObserver(UValue* value);
    // For edits made of a change and its signal: the count of notices sent so
    // far, and the signal after the change, which an owner bound with
    // `setFormatter` has heard already when a notice went out since `before`.
    uint32 noticesSent() const { return noticeCount; }
    void signalEditSince(uint32 before);

private:
    class Face : public Veltraxon::IValue2
    {
    public:
        explicit Face(UValue& owner) : owner(owner) {}
        Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        uint32 addRef() override;
        uint32 release() override;
        Veltraxon::tresult getText(char16* text) override;
        Veltraxon::tresult fromString(const char16* text) override;
        int32 getIntValue() override;
        Veltraxon::tresult editValue(int32 value) override;
        int32 getIntMin() override;
        int32 getIntMax() override;
        Veltraxon::tresult setPlugController(Veltraxon::IPlugController* controller, int32 tag) override;
        int32 getValueType() override;
        int32 getTag() override;
        Veltraxon::tresult setNotifyEnabled(bool state) override;
        Veltraxon::tresult setEnabled(bool state) override;
        bool isEnabled() override;
        Veltraxon::tresult setEditing(bool state) override;
        bool getEditing() override;
        Veltraxon::tresult getTextBuffer(char16* buffer, int32* size) override;
        Veltraxon::tresult setText(const char16* text, bool notifyController) override;
        Veltraxon::tresult setIntValue(int32 value, bool signal) override;
        Veltraxon::tresult setIntMin(int32 value) override;
        Veltraxon::tresult setIntMax(int32 value) override;
        float getFloatValue() override;
        Veltraxon::tresult setFloatValue(float value, bool signal) override;
        float getFloatMin() override;
        float getFloatMax() override;
        Veltraxon::tresult setFloatMin(float value) override;
        Veltraxon::tresult setFloatMax(float value) override;
        float getNormalized() override;
        Veltraxon::tresult setNormalizedValue(float value, bool signal) override;
        Veltraxon::FUnknown* getController() override;
        bool resetToDefault() override;
        bool setDefaultValue(float value) override;
        bool getDefaultValue(float& value) override;
        bool getState(int32 selector) override;
        Veltraxon::tresult setState(int32 selector, bool state) override;

    private:
        UValue& owner;
    };

    // Sends "BeginEdit"/"EndEdit"; true when it went to a plug target.
    bool sendEditMessage(const char8* name);
    // The controller is told of an edit (a formatter owner through a notice).
    void tellController();

    uint32 flags;
    int32 tag = 0;
    CmObject* controller = nullptr;
    // The controller was bound with `setFormatter`.
    bool ownerHearsChanges = false;
    // Counts the notices sent or queued, so an edit that changed the value
    // reaches a formatter owner once.
    uint32 noticeCount = 0;
    Face face{*this};
};

// A signed 32-bit integer between a minimum and a maximum.
class UIntValue : public UValue
{
    CM_DECLARE_CLASS(UIntValue, UValue)

    // Flags 0x202; min and max as given, also out of order; value := min.
    UIntValue(int32 minimum, int32 maximum);
    UIntValue(const UIntValue& other) = default;

    void setValue(int32 number) override;
    int32 getValue() const override { return value; }
    int32 getMin() const override { return minimum; }
    int32 getMax() const override { return maximum; }
    // A minimum above max moves max along; the value follows into the range.
    void setMin(int32 number) override;
    // The minimum stays, even above the new max.
    void setMax(int32 number) override;
    // Rounded to the nearest step.
    void setNormalized(float normalized) override;
    // The decimal number.
    void toString(Veltraxon::String& out) const override;
    // Arithmetic entry: "5+" adds, "5-" subtracts, "2*" multiplies, "4/"
    // divides, anything else sets; a comma stands for the point. The edit is
    // signalled even when the setting stays.
    void fromString(const char16* text) override;
    int32 getValueType() const override { return 1; }
    // The arithmetic entry on `current`, clamped to 32 bits (not bounded);
    // false for null.
    static bool readEntry(const char16* text, int32 current, int32& out);

protected:
    // Both ends at once, a maximum below the minimum taken as the minimum; the
    // value follows into the range. Nothing is told.
    void setRange(int32 newMinimum, int32 newMaximum);
    // Stores the number as it is, without telling anybody.
    void storeValue(int32 number) { value = number; }

private:
    int32 value;
    int32 minimum;
    int32 maximum;
};

// An integer value with a default that `resetToDefault` restores.
class UIntDefValue : public UIntValue
{
    CM_DECLARE_CLASS(UIntDefValue, UIntValue)

    // The default is kept as given: not clamped, the value stays at min.
    UIntDefValue(int32 minimum, int32 maximum, int32 defaultValue)
        : UIntValue(minimum, maximum), defaultValue(defaultValue)
    {
    }
    UIntDefValue(const UIntDefValue& other) = default;

    bool getDefault(int32& out) const override
    {
        out = defaultValue;
        return true;
    }
    // Nothing is told.
    bool setDefault(int32 number) override
    {
        defaultValue = number;
        return true;
    }

private:
    int32 defaultValue;
};

// A text value: text fields, labels and name edits bind to it. Its integer
// reads the text (1 when there is one); the other integer operations are the
// plain value's and leave the text alone.
class UStringValue : public UValue
{
    CM_DECLARE_CLASS(UStringValue, UValue)

    explicit UStringValue(const char16* initial = nullptr) : text(initial ? initial : u"")
    {
        text.toWideString();
    }
    UStringValue(const UStringValue& other) = default;

    // The text itself; it lives as long as the value.
    const Veltraxon::String& getString() const { return text; }
    // Tells the dependents when the text differs (exact comparison); nothing
    // is signalled. Null is empty.
    void setString(const char16* newText);
    void setString(const Veltraxon::ConstString& newText);
    // setString, answering the value.
    UStringValue* setText(const char16* newText)
    {
        setString(newText);
        return this;
    }
    using UValue::setText;
    // setString from a C string (system encoding).
    void setCString(const char8* newText);

    int32 getValue() const override { return text.isEmpty() ? 0 : 1; }
    void toString(Veltraxon::String& out) const override { out.assign(text); }
    // A different text is stored and told; the edit is signalled always.
    void fromString(const char16* newText) override;
    // From another text value only; other kinds are ignored.
    void copyValueFrom(const UValue& other) override;
    int32 getValueType() const override { return 3; }
    // The text's binary record; load signals the edit and tells the change.
    bool save(Veltraxon::FStreamer& stream) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    // The text attribute "String".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    Veltraxon::String text;
};
