#pragma once
// The component registry as plug-ins see it: list the classes of a category
// and create them by name, or by class identifier with the category "UID".

#include "base/object/funknown.h"

namespace Veltraxon
{

class IComponentFactory : public FUnknown
{
public:
    virtual int32 countClasses(const char8* category) = 0;
    virtual const char8* getClassName(const char8* category, int32 index) = 0;
    // The new object with one reference, or null.
    virtual FUnknown* createInstance(const char8* category, const char8* name) = 0;
    virtual void releaseInstance(FUnknown* instance) = 0;
    // Registers the classes of a factory of a module the registry holds:
    // kResultOk, or 2 when no held module has that factory.
    virtual tresult registerFactoryClasses(FUnknown* factory, FUnknown* context) = 0;

    static const FUID iid;

protected:
    ~IComponentFactory() = default;
};

} // namespace Veltraxon
