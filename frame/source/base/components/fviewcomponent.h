#pragma once
// A class-bound view factory: makes an object (typically a view or a
// controller) for objects of a class in a named context, such as the
// "Inspector View" of a track. The component registry keeps them in
// registration order and picks the one for an object's own class first,
// falling back to one registered for a base class.

#include "base/components/fcomponentregistry.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class FViewComponent : public CmObject
{
    CM_DECLARE_CLASS(FViewComponent, CmObject)

    FViewComponent() : create(nullptr) {}
    FViewComponent(const char* className, const char* contextName, ViewCreateFunction create)
        : objectClass(className ? className : ""), context(contextName ? contextName : ""), create(create)
    {
    }

    const char* getClassName() const { return objectClass.text8(); }
    const char* getContextName() const { return context.text8(); }
    ViewCreateFunction getCreateFunction() const { return create; }
    // The create function's result; null without one.
    CmObject* createView(CmObject* object, CmObject* argument) const
    {
        return create ? create(object, argument) : nullptr;
    }

private:
    Veltraxon::String objectClass;
    Veltraxon::String context;
    ViewCreateFunction create;
};
