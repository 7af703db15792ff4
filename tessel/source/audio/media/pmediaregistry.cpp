/*
 * Keeps the medium factories, UI handlers and dependants, and walks them to make a medium, find or
 * run a handler, or pass on a change. Walks that call factories or handlers share one pattern:
 * `entriesOf` copies the list under the lock with a reference per entry, the calls run without the
 * lock, and `releaseEntries` gives the references back. Dependants are held as plain pointers, so
 * `mediumChanged` looks each one up again just before calling it.
 */
#include "audio/media/pmediaregistry.h"

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "base/convert/uconverter.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "base/object/finitializer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include <unistd.h>

QUIVRA_DEFINE_IID(WzMedia::IMediumFactory, "3C5E9A1247B84D0F8E2A61B5C7D9E014");
QUIVRA_DEFINE_IID(WzMedia::IMediaUIHandler, "9D1F2B7A64C34E58A0B7C2E1F3A5D826");
QUIVRA_DEFINE_IID(WzMedia::IMediaRegistry, "6A0E4C9B31D74F2A8B5E07C1D9F3A264");

namespace
{
// Read without the lock once made; the lock makes the first one only once.
constinit std::atomic<WzMedia::PMediaRegistry*> gMediaRegistry{nullptr};
// Constant-initialised like the pointer above, so both are ready even when a static initialiser in
// another source file asks for the registry.
constinit std::mutex gMediaRegistryMaking;

void releaseMediaRegistry()
{
    WzMedia::PMediaRegistry* registry = nullptr;
    {
        std::lock_guard<std::mutex> guard(gMediaRegistryMaking);
        registry = gMediaRegistry.exchange(nullptr);
    }
    // Released after the mutex is let go: the last release runs the destructor and may end entries
    // too, and if one of them called `instance()` with the mutex still held, it would deadlock.
    if (registry) registry->release();
}

FTerminator gMediaRegistryEnd(&releaseMediaRegistry, "gMediaRegistry");

// The getter answers the registry only once someone made it.
Veltraxon::FUnknown* existingMediaRegistry()
{
    WzMedia::PMediaRegistry* registry = WzMedia::PMediaRegistry::existing();
    if (!registry) return nullptr;
    void* face = nullptr;
    if (registry->queryInterface(WzMedia::IMediaRegistry::iid, &face) != Veltraxon::kResultOk) return nullptr;
    // `queryInterface` stored an `IMediaRegistry` pointer in `face`, so the cast back from void
    // must name that same type. The reference it added goes to the caller.
    return static_cast<WzMedia::IMediaRegistry*>(face);
}

void registerMediaRegistryClass()
{
    FHostClasses::registerClass(WzMedia::IMediaRegistry::iid, existingMediaRegistry);
}

struct MediaRegistryClassRegistration
{
    MediaRegistryClassRegistration() { FHostClasses::addRegistrar(&registerMediaRegistryClass); }
} gMediaRegistryClassRegistration;

// The entry's interface with a reference for the caller, or null. Under the
// registry's lock.
template <typename Interface>
Interface* registryEntry(Veltraxon::IList* list, int32 index)
{
    Veltraxon::FUnknown* entry = list->getAt(index);
    void* face = nullptr;
    if (!entry || entry->queryInterface(Interface::iid, &face) != Veltraxon::kResultOk || !face) return nullptr;
    return static_cast<Interface*>(face);
}

template <typename Interface>
void releaseEntries(const std::vector<Interface*>& entries)
{
    for (Interface* entry : entries) entry->release();
}

// The native file system can open the item for reading (a folder counts).
bool isReadablePath(FPath* path)
{
    auto* native = dynamic_cast<FNPath*>(path);
    std::string text;
    // `access` tests the permission without opening the item, and does so for the real user ID of
    // the process.
    return native && native->toNative(text) && !text.empty() && ::access(text.c_str(), R_OK) == 0;
}

// The medium's "FilePath" when it holds a path object; no reference added.
FPath* mediumFilePath(CmObject* object)
{
    if (!object) return nullptr;
    void* face = nullptr;
    if (object->queryInterface(WzMedia::IMedium::iid, &face) != Veltraxon::kResultOk || !face) return nullptr;
    auto* medium = static_cast<WzMedia::IMedium*>(face);
    FPath* path = nullptr;
    if (WzMedia::IAttributes* attributes = medium->getInfo())
    {
        Variant value;
        // The kind is checked before `value.object` is read. The value only refers to the
        // attribute's storage and owns nothing.
        if (attributes->getAttribute("FilePath", value) == 0 && value.getKind() == Variant::kObject)
            path = static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath"));
    }
    // This gives back the reference from `queryInterface`. The path still belongs to the medium's
    // attributes, so the caller may use it only while the medium lives and the attribute is
    // unchanged.
    medium->release();
    return path;
}

} // namespace

namespace WzMedia
{

// Goes through `addItem`, so both selections share the same objects and each holds its own
// references, which its destructor releases.
PMediaSelection::PMediaSelection(const PMediaSelection& other) : CmObject(other)
{
    for (const Item& item : other.items)
        addItem(item.object, item.attributes);
}

PMediaSelection::~PMediaSelection()
{
    for (Item& item : items)
    {
        if (item.object) item.object->release();
        if (item.attributes) item.attributes->release();
    }
}

void PMediaSelection::addItem(CmObject* object, PAttributes* attributes)
{
    if (object) object->retain();
    if (attributes) attributes->retain();
    items.push_back({object, attributes});
}

CmObject* PMediaSelection::getItemObject(int32 index) const
{
    return index >= 0 && index < countItems() ? items[static_cast<std::size_t>(index)].object : nullptr;
}

PAttributes* PMediaSelection::getItemAttributes(int32 index) const
{
    return index >= 0 && index < countItems() ? items[static_cast<std::size_t>(index)].attributes : nullptr;
}

PMediaRegistry& PMediaRegistry::instance()
{
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees a fully constructed registry.
    if (PMediaRegistry* made = gMediaRegistry.load(std::memory_order_acquire)) return *made;
    std::lock_guard<std::mutex> guard(gMediaRegistryMaking);
    // Looks again under the mutex, since another thread may have made the registry while this one
    // waited. The mutex already gives the ordering, so a relaxed load is enough.
    PMediaRegistry* made = gMediaRegistry.load(std::memory_order_relaxed);
    if (!made)
    {
        // The reference that comes with `new` is the one `releaseMediaRegistry` drops at the end.
        made = new PMediaRegistry;
        gMediaRegistry.store(made, std::memory_order_release);
    }
    return *made;
}

PMediaRegistry* PMediaRegistry::existing()
{
    return gMediaRegistry.load(std::memory_order_acquire);
}

IMediaRegistry* getMediaRegistry()
{
    return &PMediaRegistry::instance();
}

PMediaRegistry::PMediaRegistry() : factories(UHostList::make()), uiHandlers(UHostList::make()) {}

PMediaRegistry::~PMediaRegistry()
{
    // Gives up the lists made in the constructor. Dependants are not released, because adding one
    // takes no reference.
    factories->release();
    uiHandlers->release();
}

tresult PMediaRegistry::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IMediaRegistry::iid))
    {
        // The caller owns this reference. The cast picks the `IMediaRegistry` base, whose address
        // differs from that of the `CmObject` base.
        addRef();
        *obj = static_cast<IMediaRegistry*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// The references keep the entries alive once the lock is gone, even if the list changes meanwhile.
// Entries that do not answer the interface are left out, so the result can be shorter than the
// list. The caller must pass it to `releaseEntries`.
template <typename Interface>
std::vector<Interface*> PMediaRegistry::entriesOf(Veltraxon::IList* list) const
{
    std::vector<Interface*> entries;
    FGuard guard(lock);
    entries.reserve(static_cast<std::size_t>(list->getCount()));
    for (int32 i = 0; i < list->getCount(); ++i)
        if (Interface* entry = registryEntry<Interface>(list, i)) entries.push_back(entry);
    return entries;
}

void PMediaRegistry::addMediumFactory(IMediumFactory* factory)
{
    FGuard guard(lock);
    factories->add(factory);
}

void PMediaRegistry::addMediaUIHandler(IMediaUIHandler* handler)
{
    FGuard guard(lock);
    uiHandlers->add(handler);
}

IMedium* PMediaRegistry::createMedium(Veltraxon::FUnknown* object)
{
    auto* path = static_cast<FPath*>(CmObject::castFromUnknown(object, "FPath"));
    if (!path || !isReadablePath(path)) return nullptr;
    path->getFileType();
    const std::vector<IMediumFactory*> asked = entriesOf<IMediumFactory>(factories);
    IMedium* medium = nullptr;
    // Registration order decides: if the first factory answers null and the second makes a medium,
    // the third is not asked.
    for (IMediumFactory* factory : asked)
        if ((medium = factory->createMedium(path)) != nullptr) break;
    releaseEntries(asked);
    return medium;
}

IMediaUIHandler* PMediaRegistry::findUIHandler(Veltraxon::FUnknown* medium)
{
    const std::vector<IMediaUIHandler*> asked = entriesOf<IMediaUIHandler>(uiHandlers);
    IMediaUIHandler* found = nullptr;
    for (IMediaUIHandler* handler : asked)
        if (handler->canHandle(medium))
        {
            found = handler;
            break;
        }
    // The list keeps its own reference.
    releaseEntries(asked);
    return found;
}

void PMediaRegistry::appendCommands(Veltraxon::FUnknown* medium, UMenu* menu)
{
    const std::vector<IMediaUIHandler*> asked = entriesOf<IMediaUIHandler>(uiHandlers);
    for (IMediaUIHandler* handler : asked)
        if (handler->canHandle(medium)) handler->appendContextMenu(medium, menu);
    releaseEntries(asked);
}

tresult PMediaRegistry::executeCommand(Veltraxon::FUnknown* medium, PMediaSelection* target, const char* category,
                                       const char* name, bool checkOnly)
{
    const std::vector<IMediaUIHandler*> asked = entriesOf<IMediaUIHandler>(uiHandlers);
    bool took = false;
    // A handler that can handle the medium may still decline the command with a nonzero answer;
    // the search then goes on to the next one.
    for (IMediaUIHandler* handler : asked)
        if (handler->canHandle(medium) && handler->handleCommand(target, category, name, checkOnly) == 0)
        {
            took = true;
            break;
        }
    releaseEntries(asked);
    return took ? 0 : 1;
}

int32 PMediaRegistry::countFactories() const
{
    FGuard guard(lock);
    return factories->getCount();
}

int32 PMediaRegistry::countHandlers() const
{
    FGuard guard(lock);
    return uiHandlers->getCount();
}

IMediumFactory* PMediaRegistry::getFactory(int32 index) const
{
    FGuard guard(lock);
    IMediumFactory* factory = registryEntry<IMediumFactory>(factories, index);
    // `registryEntry` added a reference, which is dropped again here. The caller gets a borrowed
    // pointer that the list's own reference keeps alive.
    if (factory) factory->release();
    return factory;
}

IMediaUIHandler* PMediaRegistry::getHandler(int32 index) const
{
    FGuard guard(lock);
    IMediaUIHandler* handler = registryEntry<IMediaUIHandler>(uiHandlers, index);
    if (handler) handler->release();
    return handler;
}

void PMediaRegistry::addMediumDependend(IMediumDependend* dependend)
{
    FGuard guard(lock);
    // Search and insertion happen under one lock, so two threads adding the same dependant cannot
    // both get it in. Only the pointer is stored: a dependant must be removed before it is
    // destroyed.
    if (!dependend || std::find(dependends.begin(), dependends.end(), dependend) != dependends.end()) return;
    dependends.push_back(dependend);
}

void PMediaRegistry::removeMediumDependend(IMediumDependend* dependend)
{
    // The first entry of it goes, the rest keep their order.
    if (!dependend) return;
    FGuard guard(lock);
    const auto found = std::find(dependends.begin(), dependends.end(), dependend);
    if (found != dependends.end()) dependends.erase(found);
}

int32 PMediaRegistry::countMediumDependends() const
{
    FGuard guard(lock);
    return static_cast<int32>(dependends.size());
}

bool PMediaRegistry::hasDependend(IMediumDependend* dependend) const
{
    FGuard guard(lock);
    return std::find(dependends.begin(), dependends.end(), dependend) != dependends.end();
}

void PMediaRegistry::mediumChanged(CmObject* medium)
{
    if (!medium) return;
    // A dependant may remove itself or another while it hears the change.
    std::vector<IMediumDependend*> told;
    {
        FGuard guard(lock);
        told = dependends;
    }
    // The lock is free during each call, so a dependant may add or remove entries. If A, B and C
    // are in the copy and A removes B, the lookup fails for B and C is told next. One added during
    // the round is not in the copy and first hears the next change.
    for (IMediumDependend* dependend : told)
        if (hasDependend(dependend)) dependend->mediumChanged(medium);
}

bool MediumToPathFilter::canConvert(CmObject* object)
{
    return mediumFilePath(object) != nullptr;
}

CmObject* MediumToPathFilter::convert(CmObject* object)
{
    FPath* path = mediumFilePath(object);
    // `mediumFilePath` only lends the path, so the reference for the caller is added here.
    if (path) path->retain();
    return path;
}

void addMediumToPathFilter(const char8* className)
{
    // Without a converter nothing is registered and the caller is not told, so the converter must
    // exist by the time this is called.
    if (UConverter* converter = UConverter::instance()) converter->addObjectFilter(new MediumToPathFilter(className));
}

} // namespace WzMedia
