/*
 * Opens a module's bundle, calls its entry function, obtains its plug-in factory and tears all of
 * this down once the module is unused. FModuleBase owns the path copy, the bundle and the resource
 * map reference and keeps two counts; FModule adds the factory through the initialize and
 * terminate hooks. load opens, enters, then initializes; unload terminates first and closes the
 * bundle last. Nothing here takes a lock.
 */
#include "base/components/fmodule.h"

#include "base/files/fnpath.h"
#include "platform/modules/bundle.h"
#include "platform/modules/resourcemap.h"
#include "base/object/fseam.h"

#include <cstring>
#include <string>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(FModuleBase, CmObject, 1);
CM_IMPLEMENT_CLASS(FModule, FModuleBase, 1);

namespace
{

FPath* copyOf(const FPath* path)
{
    return path ? static_cast<FPath*>(path->clone()) : nullptr;
}

} // namespace

FModuleBase::FModuleBase(const FPath* path) : path(copyOf(path)) {}

// A copy starts unloaded with no users: only the path is shared knowledge.
FModuleBase::FModuleBase(const FModuleBase& other)
    : CmObject(other), path(copyOf(other.path)), flags(other.flags)
{
}

FModuleBase::~FModuleBase()
{
    // The derived destructor has unloaded already; a bare base unloads here.
    if (bundle) FModuleBase::unload();
    if (path) path->release();
}

bool FModuleBase::isEqual(const CmObject* other) const
{
    // Modules compare by path alone, so a loaded and an unloaded module of one path are equal, as
    // are two without a path.
    if (other && other != this && other->isA("FModuleBase"))
    {
        const FPath* otherPath = static_cast<const FModuleBase*>(other)->path;
        if (path && otherPath) return path->isEqual(otherPath);
        return !path && !otherPath;
    }
    return CmObject::isEqual(other);
}

int32 FModuleBase::retainUse()
{
    return ++useCount;
}

int32 FModuleBase::releaseUse()
{
    // Never below 0: a count left negative would swallow the next retain.
    if (useCount > 0) --useCount;
    unloadWhenUnused();
    return useCount;
}

int32 FModuleBase::addInstance()
{
    return ++instanceCount;
}

int32 FModuleBase::removeInstance()
{
    if (instanceCount > 0) --instanceCount;
    unloadWhenUnused();
    return instanceCount;
}

void FModuleBase::unloadWhenUnused()
{
    // Both counts must reach 0: with one use and one instance, releaseUse keeps the bundle open
    // and the later removeInstance closes it, unless kKeepLoaded is set.
    if (useCount == 0 && instanceCount == 0 && !(flags & kKeepLoaded)) unload();
}

void FModuleBase::getName(String& name) const
{
    name = String();
    if (path) path->getBaseName(name, false);
}

void* FModuleBase::getFunction(const char* name) const
{
    return bundle ? bundle->lookup(name) : nullptr;
}

bool FModuleBase::load()
{
    std::string native;
    if (!path || !path->isA("FNPath") || !static_cast<const FNPath*>(path)->toNative(native))
    {
        unload();
        return false;
    }
    if (!bundle)
    {
        auto* opened = new Platform::Bundle;
        if (opened->open(native))
        {
            if (auto entry = reinterpret_cast<BundleEntryFunction>(opened->lookup("bundleEntry")))
            {
                // Set before the entry function runs, since a non-null bundle is what marks the
                // module as open from here on.
                bundle = opened;
                resourceMapRef = Platform::openResourceMap(native);
                entry(bundle);
            }
        }
        // A bundle without an entry is refused: its code is unmapped again.
        if (!bundle) delete opened;
    }
    if (!bundle)
    {
        unload();
        return false;
    }
    if (initialize()) return true;
    unload();
    return false;
}

void FModuleBase::unload()
{
    if (!bundle) return;
    // Must precede deleting the bundle: FModule releases its factory here, and that release runs
    // code inside the bundle.
    terminate();
    if (bundle)
        if (auto exit = reinterpret_cast<BundleExitFunction>(bundle->lookup("bundleExit"))) exit();
    if (resourceMapRef != 0) Platform::closeResourceMap(resourceMapRef);
    resourceMapRef = 0;
    delete bundle;
    bundle = nullptr;
    // A direct unload drops outstanding uses; a late releaseUse then finds 0 and leaves it there.
    useCount = 0;
}

// ---------------------------------------------------------------------------

FModule::FModule(const FPath* path) : FModuleBase(path)
{
    std::memset(&factoryInfo, 0, sizeof(factoryInfo));
}

FModule::FModule(const FModule& other) : FModuleBase(other)
{
    std::memcpy(&factoryInfo, &other.factoryInfo, sizeof(factoryInfo));
}

FModule::~FModule()
{
    // Here, while terminate is still FModule's own.
    unload();
}

// The caller gets a borrowed pointer, with no reference added; it is null when loading fails or
// was not asked for.
IPluginFactory* FModule::getFactory(bool loadIfNeeded)
{
    if (!factory && loadIfNeeded) load();
    return factory;
}

void FModule::setFactoryInfo(const PluginFactoryInfo& info)
{
    std::memcpy(&factoryInfo, &info, sizeof(factoryInfo));
    // The flag is only added here: later info without it does not make the module unloadable
    // again.
    if (factoryInfo.flags & PluginFactoryInfo::kComponentNonDiscardable) flags |= kKeepLoaded;
}

bool FModule::initialize()
{
    if (!bundle) return false;
    auto getFactoryFunction = reinterpret_cast<GetPluginFactoryFunction>(getFunction("GetPluginFactory"));
    if (!getFactoryFunction) return false;
    // load on an open bundle skips the opening but comes here again, so the reference from the
    // earlier call is given back first.
    if (factory) factory->release();
    factory = getFactoryFunction();
    if (!factory) return false;
    void* answer = nullptr;
    // IPluginFactory16 is optional: a factory without it gets no host context but still
    // initializes successfully.
    if (factory->queryInterface(IPluginFactory16::iid, &answer) == kResultOk && answer)
    {
        auto* factory16 = static_cast<IPluginFactory16*>(answer);
        if (hostContext) factory16->setHostContext(hostContext);
        factory16->release();
    }
    return true;
}

void FModule::terminate()
{
    if (factory) factory->release();
    factory = nullptr;
}

QUIVRA_SEAM(fModuleSetHostContextSeam, "FModule::setHostContext", "tessel_audio");

// Reaches a factory only when initialize runs; one already obtained is not told of the change.
void FModule::setHostContext(Veltraxon::FUnknown* context)
{
    fModuleSetHostContextSeam.setInstalled(context != nullptr);
    hostContext = context;
}
