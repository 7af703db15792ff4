/*
 * Finds optional modules on disk, verifies them and wraps generic objects through their create
 * entry, and keeps the process-wide table of objects in use. make() constructs a family's factory,
 * whose constructor already runs loadModule(); create() then calls into whatever was loaded. The
 * table is separate: no factory here writes to it, so a created object gets there only through
 * exchange(). An object made by a module runs that module's code, so it has to be released before
 * its factory unloads.
 */
#include "audio/dsp/modulefactory.h"

#include "platform/modules/bundle.h"
#include "platform/modules/modulefiles.h"

#include <atomic>
#include <cstdio>

namespace
{

std::atomic<BaseModule*> gSlots[ModuleSlots::kCount] = {};

} // namespace

BaseModule* ModuleSlots::get(int32 family) QUIVRA_NONBLOCKING
{
    if (family < 0 || family >= kCount) return nullptr;
    return gSlots[family].load(std::memory_order_acquire);
}

BaseModule* ModuleSlots::exchange(int32 family, BaseModule* module)
{
    // An out-of-range family hands the rejected object straight back, so a caller that releases
    // the answer does not leak it. The slots themselves delete nothing.
    if (family < 0 || family >= kCount) return module;
    return gSlots[family].exchange(module, std::memory_order_acq_rel);
}

// A bundle is closed when the module goes; a plain library stays mapped for
// the rest of the run, as the platform layer keeps every plain library.
struct ModuleFactory::Library
{
    Platform::Bundle bundle;
    void* plain = nullptr;

    void* lookup(const char* name) const
    {
        return bundle.isOpen() ? bundle.lookup(name) : Platform::librarySymbol(plain, name);
    }
};

ModuleFactory::~ModuleFactory()
{
    unload();
}

void ModuleFactory::load(const char8* /*folder*/) {}

void ModuleFactory::unload()
{
    delete module;
    module = nullptr;
    // It points into the library just let go, so a later create() must not find it.
    createFunction = nullptr;
}

void ModuleFactory::loadModule(const char8* folder, const char8* loadName, const char8* className,
                               int32 version)
{
    unload();
    std::string path;
    if (folder)
        path = folder;
    else if (!Platform::programFolder(path))
        return;
    // Only an absolute folder: a relative one would depend on the current
    // folder.
    if (path.empty() || path[0] != '/') return;
    path += '/';
    path += loadName;

    auto* library = new Library;
    if (!library->bundle.open(path + ".bundle") && Platform::fileExists(path + ".so"))
        library->plain = Platform::openLibrary(path + ".so");
    if (!library->bundle.isOpen() && !library->plain)
    {
        delete library;
        return;
    }

    char entry[255] = {};
    std::snprintf(entry, sizeof entry, "Check%s", className);
    auto check = reinterpret_cast<CheckFunction>(library->lookup(entry));
    // The version is compared before the create entry is even looked up: a module answering 2 is
    // dropped when 3 is asked for.
    if (!check || check() != version)
    {
        delete library;
        return;
    }
    char createEntry[255] = {};
    std::snprintf(createEntry, sizeof createEntry, "Create%s", className);
    module = library;
    // A module with no create entry still counts as loaded, but create() then answers the generic
    // object.
    createFunction = reinterpret_cast<CreateFunction>(library->lookup(createEntry));
}

BaseModule* ModuleFactory::create(BaseModule* generic, int32 argument)
{
    if (!generic || !createFunction) return generic;
    if (BaseModule* optimised = createFunction(generic, argument)) return optimised;
    return generic;
}

int32 ModuleFactory::describe(int32 /*optimisation*/, char8* /*text*/, int32 /*size*/)
{
    return 0;
}

bool ModuleFactory::isLoaded() const
{
    return module != nullptr;
}

ModuleFactory* ModuleFactory::make(int32 family, const char8* folder)
{
    switch (family)
    {
    case ModuleSlots::kIntFloatConverter:
        return new OptIntFloatConvFactory(folder);
    case ModuleSlots::kAudioPrimitives:
        return new BrisoldeFactory(folder);
    case ModuleSlots::kChannelSplitter:
        return new OptChannelSplitterFactory(folder);
    case ModuleSlots::kAudioDSP:
        return new TarnwickFactory(folder);
    default:
        return nullptr;
    }
}
