#pragma once
// The change-notification interfaces offered to code that sees objects only
// through interfaces (plug-in editors and the host objects they talk to). The
// host publishes its handler as a host class under IUpdateHandler's identifier.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IDependent;

class IUpdateHandler : public FUnknown
{
public:
    // Each answers kResultOk, or kResultFalse when the object has no identity.
    virtual tresult addDependent(FUnknown* object, IDependent* dependent) = 0;
    virtual tresult removeDependent(FUnknown* object, IDependent* dependent) = 0;
    virtual tresult changed(FUnknown* object, int32 message) = 0;
    virtual tresult deferChanged(FUnknown* object, int32 message) = 0;

    static const FUID iid;

protected:
    ~IUpdateHandler() = default;
};

class IDependent : public FUnknown
{
public:
    // `changedUnknown` is the identity of the changed object.
    virtual void update(FUnknown* changedUnknown, int32 message) = 0;

    static const FUID iid;

protected:
    ~IDependent() = default;
};

} // namespace Veltraxon
