#pragma once
// The registry's record of one component: its category and name, how many
// instances make sense, how to create one, its class identifier, whether the
// user made it available, and the descriptive texts that lists of components
// show. Built-in components use this class as it is; plug-in classes use
// FPluginComponent, which overrides the texts and the creation.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class FComponentDescription;
class FNPath;

// Makes a new component with one reference for the caller, or null.
using ComponentCreateFunction = CmObject* (*)(Veltraxon::FUnknown* context,
                                              FComponentDescription* description);

class FComponentDescription : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FComponentDescription, CmObject)

    static constexpr int32 kOneInstance = 1;
    static constexpr int32 kManyInstances = 0x7FFFFFFF;

    FComponentDescription(const char* category, const char* name, ComponentCreateFunction create,
                          int32 cardinality, const char* classId = nullptr);
    FComponentDescription(const FComponentDescription& other) = default;
    ~FComponentDescription() override = default;

    // Category first, then name, both exact: -1, 0 or 1.
    int32 compare(const CmObject* other) const override;

    virtual const char16* getName() const;
    virtual void setName(const char* newName);
    virtual const char* getCategory() const;
    virtual const Veltraxon::FUID& getClassId() const { return classId; }
    virtual int32 getCardinality() const { return cardinality; }
    virtual const char16* getVendor() const;
    virtual const char16* getUrl() const;
    virtual const char16* getEmail() const;
    virtual const char16* getFileName() const;
    // Built-in components: the application's executable. The path is shared by
    // all built-in descriptions and valid until the next call.
    virtual const FNPath& getPath() const;
    // Calls the create function with (context, this); a new object makes the
    // component available.
    virtual CmObject* createInstance(Veltraxon::FUnknown* context);
    // `createInstance` with no context; `wrap` matters to plug-in classes only.
    virtual Veltraxon::FUnknown* instantiate(bool wrap);

    // A number unique for this run, handed out in the order of first requests
    // (the first is 1).
    int32 getUniqueNumber();
    // The stored number, -1 when never asked.
    int32 peekUniqueNumber() const { return uniqueNumber; }
    // The last number handed out in this run, 0 before the first.
    static int32 getLastUniqueNumber();

    // The name as 8-bit text (converted in place when stored 16-bit).
    const char* getName8() const { return name.text8(); }
    const Veltraxon::String& getNameString() const { return name; }
    const Veltraxon::String& getCategoryString() const { return category; }

    bool isAvailable() const { return available; }
    void setAvailable(bool state) { available = state; }

    uint32 getClassFlags() const { return classFlags; }
    const Veltraxon::String& getSubCategories() const { return subCategories; }
    const Veltraxon::String& getVersion() const { return version; }
    const Veltraxon::String& getSdkVersion() const { return sdkVersion; }
    const Veltraxon::String& getLocation() const { return location; }
    // Built-in plug-in classes describe themselves as a module's class would.
    void setSubCategories(const char* text) { subCategories = Veltraxon::String(text ? text : ""); }
    void setVersion(const char* text) { version = Veltraxon::String(text ? text : ""); }
    void setSdkVersion(const char* text) { sdkVersion = Veltraxon::String(text ? text : ""); }
    void setLocation(const Veltraxon::ConstString& text) { location = Veltraxon::String(text); }
    ComponentCreateFunction getCreateFunction() const { return create; }

    // What built-in components report as their maker; no web or mail
    // address is published.
    static constexpr const char16* kDefaultVendor = u"Quivra";
    static constexpr const char16* kDefaultUrl = u"";
    static constexpr const char16* kDefaultEmail = u"";

protected:
    uint32 classFlags = 0;
    Veltraxon::String subCategories;
    Veltraxon::String version;
    Veltraxon::String sdkVersion;
    Veltraxon::String location;
    ComponentCreateFunction create;
    int32 cardinality;
    Veltraxon::String name;
    Veltraxon::String category;
    Veltraxon::FUID classId;
    int32 uniqueNumber = -1;
    bool available = true;
};
