#pragma once
// The adapter that turns a value's controller notices into calls on a
// plug-in-side controller. The value owns the adapter as its controller; the
// plug-in controller is borrowed and must outlive the values bound to it (or
// unbind them first). A plug-in controller that also implements the edit
// interface hears each gesture once, as beginEdit and endEdit, and every edit
// in between as valueChanged.

#include "base/object/cmobject.h"

namespace Veltraxon
{

class IParameter;
class IValue2;

class IPlugController : public FUnknown
{
public:
    // The plug-in's parameter of that name (no reference added): 0, or 1
    // with null. Not used by the value family.
    virtual tresult getParameter(const char8* name, IParameter** parameter) = 0;
    virtual tresult valueChanged(IValue2* value, int32 tag) = 0;

    static const FUID iid;

protected:
    ~IPlugController() = default;
};

// The edit interface a plug-in controller may implement besides.
class IPlugEditNotify : public FUnknown
{
public:
    virtual tresult beginEdit(IValue2* value) = 0;
    virtual tresult endEdit(IValue2* value) = 0;

    static const FUID iid;

protected:
    ~IPlugEditNotify() = default;
};

} // namespace Veltraxon

class UPlugTarget : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UPlugTarget, CmObject)

    explicit UPlugTarget(Veltraxon::IPlugController* target) : target(target) {}
    UPlugTarget(const UPlugTarget& other) = default;

    Veltraxon::IPlugController* getTarget() const { return target; }

    // From a value (any code): the target's valueChanged with its face and tag.
    void update(CmObject* sender, int32 code) override;
    // "BeginEdit"/"EndEdit" with the object "Value": the edit interface's
    // beginEdit/endEdit; both names answer true even when nothing was called.
    bool notify(FMessage& message) override;

private:
    Veltraxon::IPlugController* target;
};
