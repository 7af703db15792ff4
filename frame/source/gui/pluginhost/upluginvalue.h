#pragma once
// One parameter of a plug-in as a host value: controls bind to it as to any
// value, every read and write goes to the parameter, and the parameter's
// change notices come back as the value's change messages, delivered on the
// GUI thread's idle pass (the parameter may announce them from a thread of
// its own).
//
// The parameter object's own operations (`IParameterOperations`) occupy
// the first six slots of the value interface `IValue2`; a parameter that
// also answers the value interface is used through it.

#include "base/notify/iupdatehandler.h"
#include "base/values/uplugtarget.h"
#include "base/values/uvalue.h"
#include "gui/pluginhost/iplugbinding.h"

#include <string>

class UPluginValue : public Veltraxon::IDependent, public Veltraxon::IPlugController, public UValue
{
    CM_DECLARE_CLASS_IDENTITY(UPluginValue, UValue)
    CmObject* clone() const override { return nullptr; }

public:
    // Holds one reference to the parameter; links itself to its notices.
    UPluginValue(Veltraxon::IParameter* parameter, const char8* name);
    UPluginValue(const UPluginValue&) = delete;
    UPluginValue& operator=(const UPluginValue&) = delete;
    ~UPluginValue() override;

    // Its interfaces are not counted: the value lives by its framework count.
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return UValue::addRef(); }
    uint32 release() override { return UValue::release(); }

    // ----- IDependent: a notice of the parameter becomes the value's.
    void update(Veltraxon::FUnknown* changed, int32 message) override;
    using UValue::update;
    // ----- IPlugController
    Veltraxon::tresult getParameter(const char8* name, Veltraxon::IParameter** parameter) override;
    // The parameter changed (what it tells linked controllers).
    Veltraxon::tresult valueChanged(Veltraxon::IValue2* value, int32 tag) override;

    // ----- UValue, each going to the parameter
    void setValue(int32 value) override;
    void editValue(int32 value) override;
    int32 getValue() const override;
    int32 getMin() const override;
    int32 getMax() const override;
    void setMin(int32 value) override;
    void setMax(int32 value) override;
    float getNormalized() const override;
    void setNormalized(float normalized) override;
    void enableNotify(bool on) override;
    void beginEdit() override;
    void endEdit() override;
    bool isEditing() const override;
    void setEditing(bool state) override;
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;

    const std::string& getName() const { return name; }
    Veltraxon::IParameter* getParameterObject() const { return parameter; }
    // The parameter's value interface, or null.
    Veltraxon::IValue2* getValueInterface() const { return valueInterface; }

    // The text buffer of a parameter without the value interface.
    static constexpr int32 kTextCharacters = 512;

private:
    // The parameter's own operations, through the value interface when it has one.
    int32 ownValue() const;
    void ownEdit(int32 value) const;

    std::string name;
    Veltraxon::IParameter* parameter;
    Veltraxon::IValue2* valueInterface = nullptr;
    // The parameter's controller link (no reference kept), or null.
    Veltraxon::IParameterControllerLink* link = nullptr;
};
