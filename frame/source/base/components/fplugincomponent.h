#pragma once
// Components that plug-in modules bring: one FPluginComponent per factory
// class. Instances are made through the module's factory; `createInstance`
// hands out a framework object (the plug-in object in a CmDelegatingUnknown
// holder that keeps the module loaded, or what a registered wrapper made of
// it), `instantiate(false)` the bare plug-in object, which the component
// remembers until the registry's `releaseInstance`.

#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/files/fnpath.h"
#include "base/containers/cmtarray.h"

class FModule;

class FPluginComponent : public FComponentDescription
{
    CM_DECLARE_CLASS_NO_RECORD(FPluginComponent, FComponentDescription)

    // Cardinality 1 stays 1, anything else allows any number. An empty class
    // vendor falls back to the factory's; web address and e-mail come from
    // the factory only when there is a vendor. A non-empty path text is where
    // the class's instances lie.
    FPluginComponent(FModule* module, const Veltraxon::PluginClassInfo16& info,
                     const char16* pathText = nullptr);
    FPluginComponent(const FPluginComponent& other);
    ~FPluginComponent() override;

    const char16* getVendor() const override { return vendor.text16(); }
    const char16* getUrl() const override { return url.text16(); }
    const char16* getEmail() const override { return email.text16(); }
    // The leaf name of `getPath`.
    const char16* getFileName() const override;
    // The registration's path, else the module's.
    const FNPath& getPath() const override;
    CmObject* createInstance(Veltraxon::FUnknown* context) override;
    Veltraxon::FUnknown* instantiate(bool wrap) override;

    FModule* getModule() const { return module; }
    // Forgets `unknown` (its root interface) when this component made it;
    // answers whether it did.
    bool forgetInstance(Veltraxon::FUnknown* unknown);
    bool hasInstance(Veltraxon::FUnknown* unknown) const;
    int32 countInstances() const { return instances.count(); }

private:
    // A new plug-in object of this class answering the root interface, or null.
    Veltraxon::FUnknown* createPluginObject();

    FModule* module;
    FNPath* path = nullptr;
    Veltraxon::String vendor;
    Veltraxon::String url;
    Veltraxon::String email;
    CmTArray<Veltraxon::FUnknown*> instances;
    mutable Veltraxon::String fileName;
};

// A registered wrap function: applies to the plug-in classes of a category or
// to objects that answer an interface.
class FPluginWrapper : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FPluginWrapper, CmObject)

    FPluginWrapper(const Veltraxon::FUID& interfaceId, WrapFunction wrap)
        : interfaceId(interfaceId), wrap(wrap)
    {
    }

    const Veltraxon::String& getCategory() const { return category; }
    const Veltraxon::FUID& getInterfaceId() const { return interfaceId; }
    WrapFunction getWrapFunction() const { return wrap; }

private:
    Veltraxon::String category;
    Veltraxon::FUID interfaceId;
    WrapFunction wrap;
};
