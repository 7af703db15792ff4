#pragma once
// PParameter, the named handle of one controllable value of a device: the
// device model and the MIDI device definitions address parameters by name and
// by the tag of the value. The parameter does not hold the number; it stands
// for a UValue (not held) and is that value's owner while attached, so the
// value tells it its changes (a parameter does not follow them). Two
// parameters are equal when they have the same name (case-sensitive) and
// their values the same tag.

#include "base/strings/fstring.h"
#include "base/values/uvalue.h"

class PParameter : public CmObject
{
    CM_DECLARE_CLASS(PParameter, CmObject)

    PParameter() = default;
    // Copies the name; attaches the value when one is given.
    PParameter(const char16* name, UValue* value);
    // The name and the value pointer; the copy does not become the value's owner.
    PParameter(const PParameter& other);
    PParameter& operator=(const PParameter&) = delete;
    // Lets go of the value (clearing its owner when that is still this
    // parameter), then tells the dependents 2.
    ~PParameter() override;

    // Null or not attached: false; this very parameter: true; otherwise
    // another parameter with the same name (exact) and tag.
    bool isEqual(const CmObject* other) const override;
    // A parameter does not follow its value.
    void update(CmObject* /*sender*/, int32 /*code*/) override {}

    // ----- Virtual operations, in slot order -----
    // The attached value's tag; -1 without value.
    virtual int32 getTag() const;
    virtual const FString& getName() const { return name; }
    virtual const FString& getDisplayName() const { return getName(); }
    // Becomes the owner of the new value (keeping its tag, not owned); the
    // previous value, when this parameter still owns it, loses its owner.
    virtual void attachValue(UValue* value);

    UValue* getValueObject() const { return value; }
    // Sets the value and tells the parameter's dependents 1, even when the
    // number stayed; nothing without value.
    void setIntValue(int32 number);
    // -1 without value.
    int32 getIntValue() const;

protected:
    // For parameters whose name changes after they were made.
    void assignName(const Veltraxon::ConstString& text)
    {
        name = text;
        name.toWideString();
    }

private:
    void detachValue();

    FString name;
    UValue* value = nullptr;
};
