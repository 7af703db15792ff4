#pragma once
// Loadable modules. A module is a bundle on disk, found by its native path,
// loaded on demand and counted by its users: `retainUse`/`releaseUse` for
// holders of the module itself and `addInstance`/`removeInstance` for live
// objects made from its code. The bundle is unloaded once neither kind of user
// is left, unless the module is marked to stay loaded; an object whose code is
// still mapped is never left behind by an unload.
//
// Loading maps the bundle's code, opens its resource map and calls its
// "bundleEntry"; a bundle without that entry is refused. Unloading calls
// "bundleExit", closes the resource map and unmaps the code.
//
// FModule is the module of a plug-in bundle: after loading it asks the bundle
// for its factory ("GetPluginFactory") and hands the factory the program's
// plug-in host context when the factory takes one. A factory that answers null
// fails the load.

#include "base/components/ipluginfactory.h"
#include "base/object/cmobject.h"

namespace Platform
{
class Bundle;
}
class FPath;
namespace Veltraxon
{
class String;
}

class FModuleBase : public CmObject
{
    CM_DECLARE_CLASS(FModuleBase, CmObject)

    // Keep the bundle loaded when its last user is gone.
    static constexpr uint32 kKeepLoaded = 1;

    // Keeps its own copy of the path.
    explicit FModuleBase(const FPath* path = nullptr);
    FModuleBase(const FModuleBase& other);
    FModuleBase& operator=(const FModuleBase&) = delete;
    ~FModuleBase() override;

    // Another module with an equal path.
    bool isEqual(const CmObject* other) const override;

    // Added virtual operations, in slot order.
    // Returns the new use count.
    virtual int32 retainUse();
    // Returns the remaining use count (never below 0); unloads when no user
    // is left.
    virtual int32 releaseUse();
    // The path's leaf name without its extension; empty without a path.
    virtual void getName(Veltraxon::String& name) const;
    // Loads the bundle, calls its "bundleEntry", then `initialize`; false
    // leaves the module unloaded.
    virtual bool load();
    // `terminate`, "bundleExit", the resource map, then the bundle's code.
    virtual void unload();
    virtual bool initialize() { return true; }
    virtual void terminate() {}

    // Returns the instance count after raising it.
    int32 addInstance();
    // Returns the remaining instance count; unloads when no user is left.
    int32 removeInstance();

    bool isLoaded() const { return bundle != nullptr; }
    const FPath* getPath() const { return path; }
    // An exported function of the loaded bundle, or null.
    void* getFunction(const char* name) const;
    int32 getUseCount() const { return useCount; }
    int32 getInstanceCount() const { return instanceCount; }
    uint32 getFlags() const { return flags; }
    // The reference number of the bundle's resource map; 0 when none is open.
    int16 getResourceMapRef() const { return resourceMapRef; }

protected:
    void unloadWhenUnused();

    FPath* path;
    Platform::Bundle* bundle = nullptr;
    int32 useCount = 0;
    uint32 flags = 0;
    int16 resourceMapRef = 0;
    int32 instanceCount = 0;
};

class FModule : public FModuleBase
{
    CM_DECLARE_CLASS(FModule, FModuleBase)

    explicit FModule(const FPath* path = nullptr);
    FModule(const FModule& other);
    ~FModule() override;

    // The module's factory (no reference added); loads the bundle first when
    // none is held and `loadIfNeeded` is set. Null when loading fails.
    Veltraxon::IPluginFactory* getFactory(bool loadIfNeeded);
    // The factory if the bundle is loaded, without loading it.
    Veltraxon::IPluginFactory* getLoadedFactory() const { return factory; }

    // Keeps a copy; flag 8 marks the module to stay loaded.
    void setFactoryInfo(const Veltraxon::PluginFactoryInfo& info);
    const Veltraxon::PluginFactoryInfo& getFactoryInfo() const { return factoryInfo; }

    bool initialize() override;
    void terminate() override;

    // The program's plug-in host context (one for the whole run, installed by
    // the host), handed to factories that take one.
    static void setHostContext(Veltraxon::FUnknown* context);
    static Veltraxon::FUnknown* getHostContext() { return hostContext; }

private:
    Veltraxon::PluginFactoryInfo factoryInfo;
    Veltraxon::IPluginFactory* factory = nullptr;

    static inline Veltraxon::FUnknown* hostContext = nullptr;
};
