/*
 * Keeps who listens to which object, in two tables: one for framework objects and one for plug-in
 * objects seen through interfaces. A change copies the listeners under the table's lock and calls
 * them after letting go of it, so they may add, remove or change things themselves. Framework
 * changes go to the framework listeners first and then to the plug-in table. Deferred changes wait
 * in a queue per table, at most once per object and code when posted, until a flush tells them.
 * Where both locks are needed, the framework table's is taken first.
 */
#include "base/notify/fdependencies.h"

#include "base/controller/fguihost.h"

#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"

#include <algorithm>
#include <cstdint>
#include <new>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IUpdateHandler, "F5246D5686544D60B026AFB57B697B37");
QUIVRA_DEFINE_IID(Veltraxon::IDependent, "F52B7AAEDE72416D8AF18ACE9DD7BD5E");

namespace
{

constinit std::atomic<FDependencies*> gRegistry{nullptr};
// Both globals are constant-initialised and have trivial destructors, so they can be read before
// other static objects are made and after they are gone.
constinit std::atomic<bool> gRegistryDestroyed{false};

// Objects are compared by their full address.
inline std::uintptr_t addressOf(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// Delivery arrays are read by the delivering thread without the lock while a
// remover may clear entries under it.
inline CmObject* loadEntry(CmObject*& entry)
{
    return std::atomic_ref<CmObject*>(entry).load(std::memory_order_acquire);
}

inline void clearEntry(CmObject*& entry)
{
    std::atomic_ref<CmObject*>(entry).store(nullptr, std::memory_order_release);
}

// Made during static initialisation, so the root hooks find the registry
// before the application object exists.
[[maybe_unused]] const bool gRegistryMade = FDependencies::instance() != nullptr;

} // namespace

//------------------------------------------------------------------------------
// FDependencies
//------------------------------------------------------------------------------

FDependencies::FDependencies() : lock("FDependencies"), updateStack(nullptr), hooks(*this) {}

// Copies the pairs and the queue together with its counts, which must agree. Deliveries in
// progress are not copied: their records lie on the stacks of calls running on the other registry.
FDependencies::FDependencies(const FDependencies& other)
    : CmObject(other), lock("FDependencies"), updateStack(nullptr), hooks(*this)
{
    FGuard guard(other.lock);
    for (int32 i = 0; i < kBucketCount; ++i)
        buckets[i] = other.buckets[i];
    deferred = other.deferred;
    deferredCounts = other.deferredCounts;
}

FDependencies::~FDependencies()
{
    FDependencies* self = this;
    // Only the registry that was published takes the hooks out; a copy that dies finds another
    // address in the global and changes nothing.
    if (gRegistry.compare_exchange_strong(self, nullptr))
    {
        gRegistryDestroyed.store(true);
        CmDependencyRegistry::install(nullptr);
    }
}

FDependencies* FDependencies::instance()
{
    if (gRegistryDestroyed.load(std::memory_order_acquire)) return nullptr;
    // The static pointer outlives the registry it points to and would still look valid during
    // shutdown, hence the test of the destroyed flag both before and after it.
    static FDependencies* const made = []
    {
        static FDependencies registry;
        gRegistry.store(&registry);
        CmDependencyRegistry::install(&registry.hooks);
        return &registry;
    }();
    return gRegistryDestroyed.load(std::memory_order_acquire) ? nullptr : made;
}

std::vector<FDependencies::Dependency>& FDependencies::bucketOf(const CmObject* object)
{
    // Objects in the same 4096-byte block share a bucket: 0x5010 and 0x5FF0 both shift to 5. The
    // mask replaces a modulo and needs kBucketCount to be a power of two.
    return buckets[(addressOf(object) >> 12) & (kBucketCount - 1)];
}

// Relies on each bucket being sorted by object address. Without a pair for the object the answer
// is the place where one would go, which may be the end or another object's pair, so callers
// compare before using it.
std::vector<FDependencies::Dependency>::iterator FDependencies::findFirst(CmObject* object)
{
    auto& bucket = bucketOf(object);
    return std::lower_bound(bucket.begin(), bucket.end(), addressOf(object),
                            [](const Dependency& d, std::uintptr_t a) { return addressOf(d.object) < a; });
}

// The caller holds the lock. The stack links the deliveries of all threads, so an object being
// told on another thread counts too.
bool FDependencies::isBeingDelivered(const CmObject* object) const
{
    for (const FUpdateData* record = updateStack; record; record = record->next)
        if (record->object == object) return true;
    return false;
}

// Asks the counts instead of walking the queue. The caller holds the lock.
bool FDependencies::isQueued(const CmObject* object, int32 code) const
{
    auto found = deferredCounts.find(object);
    if (found == deferredCounts.end()) return false;
    const auto& codes = found->second;
    return std::any_of(codes.begin(), codes.end(), [code](const auto& c) { return c.first == code; });
}

// Keeps the counts in step with the queue; call it with 1 for an entry added and -1 for one taken
// out. A count can pass 1: a flush uncounts a notice it postpones, the same pair may be queued
// anew meanwhile, and putting the postponed one back makes 2. Taking one out then leaves 1, and
// the pair still counts as queued.
void FDependencies::countDeferred(const DeferedChange& entry, int32 delta)
{
    auto found =
        delta > 0 ? deferredCounts.try_emplace(entry.object).first : deferredCounts.find(entry.object);
    if (found == deferredCounts.end()) return;
    auto& codes = found->second;
    auto code =
        std::find_if(codes.begin(), codes.end(), [&](const auto& c) { return c.first == entry.code; });
    if (code == codes.end())
    {
        if (delta <= 0) return;
        try
        {
            codes.emplace_back(entry.code, delta);
        }
        catch (const std::bad_alloc&)
        {
            // An object left with an empty code list would look queued to hasQueued, so the fresh
            // entry goes before the exception travels on.
            if (codes.empty()) deferredCounts.erase(found);
            throw;
        }
        return;
    }
    if ((code->second += delta) > 0) return;
    codes.erase(code);
    // The object's entry goes with its last code, because hasQueued takes the mere presence of an
    // entry as its answer.
    if (codes.empty()) deferredCounts.erase(found);
}

bool FDependencies::hasQueued(const CmObject* object) const
{
    return deferredCounts.find(object) != deferredCounts.end();
}

void FDependencies::dropQueued(const CmObject* object)
{
    if (!hasQueued(object)) return;
    for (auto it = deferred.begin(); it != deferred.end();)
    {
        if (it->object == object)
        {
            // Uncounted before the erase, since the count is looked up through the entry itself.
            countDeferred(*it, -1);
            it = deferred.erase(it);
        }
        else
            ++it;
    }
}

bool FDependencies::addDependent(CmObject* object, CmObject* dependent)
{
    if (!object || !dependent) return false;
    FGuard guard(lock);
    auto& bucket = bucketOf(object);
    // After every pair of the same object, so dependents keep their order.
    auto at = std::upper_bound(bucket.begin(), bucket.end(), addressOf(object),
                               [](std::uintptr_t a, const Dependency& d) { return a < addressOf(d.object); });
    try
    {
        // Duplicates are not filtered: a dependent added twice is told twice, and one
        // removeDependent for the pair takes out both.
        bucket.insert(at, Dependency{object, dependent});
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    object->listened.store(true, std::memory_order_relaxed);
    return true;
}

// Either argument may be null as a wildcard: without a dependent all listeners of the object go,
// without an object the dependent leaves every object. Two nulls are refused, as they would empty
// the whole table.
bool FDependencies::removeDependent(CmObject* object, CmObject* dependent)
{
    if (!object && !dependent) return false;
    FGuard guard(lock);

    // Deliveries in progress skip what is removed now.
    for (FUpdateData* record = updateStack; record; record = record->next)
    {
        if (object && record->object != object) continue;
        // Entries are set to null in place rather than closed up, because the delivering thread
        // walks the array by index without the lock.
        for (int32 i = 0; i < record->count; ++i)
            if (!dependent || loadEntry(record->dependents[i]) == dependent)
                clearEntry(record->dependents[i]);
    }

    if (!object)
    {
        for (auto& bucket : buckets)
            std::erase_if(bucket, [dependent](const Dependency& d) { return d.dependent == dependent; });
        return true;
    }

    auto& bucket = bucketOf(object);
    auto first = findFirst(object);
    auto last = first;
    while (last != bucket.end() && last->object == object)
        ++last;
    if (!dependent)
    {
        bucket.erase(first, last);
        dropQueued(object);
        return true;
    }
    auto kept =
        std::remove_if(first, last, [dependent](const Dependency& d) { return d.dependent == dependent; });
    // Decided before the erase, which invalidates the iterators compared here. With listeners A,
    // B, A, removing A keeps B and the queued notices; removing B as well leaves none, and the
    // notices go too.
    bool noneLeft = kept == first;
    bucket.erase(kept, last);
    if (noneLeft) dropQueued(object);
    return true;
}

// Tells the listeners in the order they were added and answers whether there were any, which
// flushDeferred uses to decide about didChange. The listener array and its record live in this
// call's frame, so the record must be off the stack before the call returns. Listeners added
// during the delivery are first told by the next change.
bool FDependencies::changed(CmObject* object, int32 code)
{
    if (!object) return false;

    CmObject* dependents[kMaxDependents];
    FUpdateData record{object, dependents, 0, nullptr};
    {
        FGuard guard(lock);
        auto& bucket = bucketOf(object);
        for (auto it = findFirst(object); it != bucket.end() && it->object == object; ++it)
        {
            // Listeners beyond kMaxDependents are not told by this change; the limit keeps the
            // array from overflowing.
            if (record.count == kMaxDependents) break;
            dependents[record.count++] = it->dependent;
        }
        // Most changed objects have nobody listening: with no call to make,
        // nothing can remove or flush while the delivery runs, so it goes on
        // no stack and the lock is not taken again.
        if (record.count > 0)
        {
            record.next = updateStack;
            updateStack = &record;
        }
    }

    if (record.count > 0)
    {
        // Each entry is read just before its call: if the first listener's update removes the
        // second, the second entry is null by then and is skipped.
        for (int32 i = 0; i < record.count; ++i)
            if (CmObject* dependent = loadEntry(dependents[i])) dependent->update(object, code);

        FGuard guard(lock);
        // Deliveries on other threads may have ended out of order.
        for (FUpdateData** link = &updateStack; *link; link = &(*link)->next)
        {
            if (*link == &record)
            {
                *link = record.next;
                break;
            }
        }
    }

    // Counts the listeners found at the start, including those removed while the delivery ran.
    bool found = record.count > 0;
    // Uses the table only if it exists, so that a change does not create one just to find it
    // empty. The cast gives the same pointer that keyOf files a framework object under.
    if (FPlugDependencies* plug = FPlugDependencies::existingInstance())
        if (plug->deliver(static_cast<FUnknown*>(object), code)) found = true;
    return found;
}

// Queues the notice if the object has a framework or plug-in listener; otherwise didChange is
// called at once. A pair already waiting is not queued again, so three changes with code 5 before
// a flush are told as one.
void FDependencies::deferChanged(CmObject* object, int32 code)
{
    if (!object) return;
    bool listened;
    bool queued = false;
    {
        FGuard guard(lock);
        auto& bucket = bucketOf(object);
        auto first = findFirst(object);
        listened = first != bucket.end() && first->object == object;
        if (!listened)
            if (FPlugDependencies* plug = FPlugDependencies::existingInstance())
                listened = plug->hasKey(static_cast<FUnknown*>(object));
        if (listened && !isQueued(object, code))
        {
            try
            {
                deferred.push_back(DeferedChange{object, code});
                try
                {
                    countDeferred(deferred.back(), 1);
                    object->listened.store(true, std::memory_order_relaxed);
                    queued = true;
                }
                catch (const std::bad_alloc&)
                {
                    // Queue and counts change together or not at all; an uncounted entry would be
                    // missed by isQueued and dropQueued.
                    deferred.pop_back();
                    throw;
                }
            }
            catch (const std::bad_alloc&)
            {
                // Without room to queue it the notice is told now.
                listened = false;
            }
        }
    }
    // Sent after the lock is released, and only when an entry was really added.
    if (queued) FGuiHost::notifyWorkPosted();
    if (!listened) object->didChange(code);
}

// Tells the waiting notices of one object, or of all objects and the plug-in table when given
// null. One notice is taken per round and the lock dropped for its call, so notices that listeners
// queue meanwhile are told by the same flush.
void FDependencies::flushDeferred(CmObject* object)
{
    // Notices of objects being delivered further up wait here and go back to
    // the end of the queue, so a later flush tells them.
    std::list<DeferedChange> postponed;
    for (;;)
    {
        std::list<DeferedChange> current;
        {
            FGuard guard(lock);
            if (object && !hasQueued(object)) break;
            auto it = deferred.begin();
            if (object)
                while (it != deferred.end() && it->object != object)
                    ++it;
            if (it == deferred.end()) break;
            // Uncounted before it is told, so a listener that defers the same change again gets a
            // new entry instead of being taken for a duplicate.
            countDeferred(*it, -1);
            auto& target = isBeingDelivered(it->object) ? postponed : current;
            // Splicing moves the list node without allocating, so no notice can be lost to a lack
            // of memory.
            target.splice(target.end(), deferred, it);
        }
        // The notice went to the postponed list; it has left the queue, so the loop still comes to
        // an end.
        if (current.empty()) continue;
        const DeferedChange entry = current.front();
        if (changed(entry.object, entry.code)) entry.object->didChange(entry.code);
    }

    if (!object)
        if (FPlugDependencies* plug = FPlugDependencies::existingInstance()) plug->flushDeferred();

    // Postponed notices are counted again under the same lock that returns them to the queue.
    FGuard guard(lock);
    for (const DeferedChange& entry : postponed)
        countDeferred(entry, 1);
    deferred.splice(deferred.end(), postponed);
}

void FDependencies::cancelDeferred(CmObject* object)
{
    if (!object) return;
    FGuard guard(lock);
    dropQueued(object);
}

// Removes the pairs in which the object is the one listened to, and its queued notices. These hold
// no reference to it, so they must go before it does. Pairs in which it is the listener stay;
// removeDependent with a null object clears those.
void FDependencies::forget(CmObject* object)
{
    if (!object) return;
    FGuard guard(lock);
    auto& bucket = bucketOf(object);
    auto first = findFirst(object);
    auto last = first;
    while (last != bucket.end() && last->object == object)
        ++last;
    bucket.erase(first, last);
    dropQueued(object);
}

// The hooks pass each call on to the registry they were made for and drop its answer.
void FDependencies::RootHooks::addDependent(CmObject* object, CmObject* dependent)
{
    owner.addDependent(object, dependent);
}

void FDependencies::RootHooks::removeDependent(CmObject* object, CmObject* dependent)
{
    owner.removeDependent(object, dependent);
}

void FDependencies::RootHooks::changed(CmObject* object, int32 code)
{
    owner.changed(object, code);
}

void FDependencies::RootHooks::deferChanged(CmObject* object, int32 code)
{
    owner.deferChanged(object, code);
}

void FDependencies::RootHooks::forget(CmObject* object)
{
    owner.forget(object);
}

//------------------------------------------------------------------------------
// FPlugDependencies
//------------------------------------------------------------------------------

constinit std::atomic<FPlugDependencies*> FPlugDependencies::theInstance{nullptr};

namespace
{

FUnknown* plugDependenciesGetter()
{
    return FPlugDependencies::instance();
}

// Registers the getter, not an object; the table is made by the first call to instance().
FInitializer gPlugInitializer([]
                              { FHostClasses::registerClass(IUpdateHandler::iid, plugDependenciesGetter); },
                              "FPlugDependencies");
FTerminator gPlugTerminator([] { FPlugDependencies::destroy(); }, "FPlugDependencies");

} // namespace

FPlugDependencies::FPlugDependencies() : lock("FPlugDependencies") {}

// Queued notices are not told any more; only the reference each one holds on its key is given
// back.
FPlugDependencies::~FPlugDependencies()
{
    for (const FPlugDeferedChange& entry : deferred)
        entry.key->release();
}

// Threads may race to make the table: the exchange lets one win, and the loser deletes its own and
// returns the winner's, which the failed exchange stored in `current`. Null means no memory. After
// destroy() a new call makes a new table.
FPlugDependencies* FPlugDependencies::instance()
{
    FPlugDependencies* current = theInstance.load(std::memory_order_acquire);
    if (current) return current;
    auto* made = new (std::nothrow) FPlugDependencies;
    if (!made) return nullptr;
    if (theInstance.compare_exchange_strong(current, made, std::memory_order_acq_rel)) return made;
    delete made; // another thread was first
    return current;
}

FPlugDependencies* FPlugDependencies::existingInstance()
{
    return theInstance.load(std::memory_order_acquire);
}

bool FPlugDependencies::destroy()
{
    // The pointer is cleared before the delete, so calls made while the destructor releases keys
    // no longer find the dying table through existingInstance().
    delete theInstance.exchange(nullptr, std::memory_order_acq_rel);
    return true;
}

tresult FPlugDependencies::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, FUnknown::iid) || iidEqual(queried, IUpdateHandler::iid))
    {
        addRef();
        *obj = static_cast<IUpdateHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Finds the one pointer an object is filed under, whichever of its interfaces the caller passed:
// the FUnknown base of a framework object, otherwise the answer to a query for FUnknown. The
// reference from that query is given back at once, so the key is borrowed and lives only as long
// as someone else holds the object.
FUnknown* FPlugDependencies::keyOf(FUnknown* object)
{
    if (!object) return nullptr;
    if (CmObject* framework = CmObject::castFromUnknown(object, "CmObject"))
        return static_cast<FUnknown*>(framework);
    void* identity = nullptr;
    if (object->queryInterface(FUnknown::iid, &identity) != kResultOk || !identity) return nullptr;
    object->release();
    return static_cast<FUnknown*>(identity);
}

std::vector<FPlugDependencies::FPlugDependency>& FPlugDependencies::bucketOf(const FUnknown* key)
{
    // Blocks of 256 bytes share a bucket: 0x5010 and 0x50F0 both shift to 0x50, while 0x5110 gives
    // 0x51.
    return buckets[(addressOf(key) >> 8) & (kBucketCount - 1)];
}

bool FPlugDependencies::hasKey(FUnknown* key)
{
    FGuard guard(lock);
    auto& bucket = bucketOf(key);
    auto it =
        std::lower_bound(bucket.begin(), bucket.end(), addressOf(key),
                         [](const FPlugDependency& d, std::uintptr_t a) { return addressOf(d.key) < a; });
    return it != bucket.end() && it->key == key;
}

tresult FPlugDependencies::addDependent(FUnknown* object, IDependent* dependent)
{
    FUnknown* key = keyOf(object);
    // A null dependent would be called on the next change.
    if (!key || !dependent) return kResultFalse;
    FGuard guard(lock);
    auto& bucket = bucketOf(key);
    auto at =
        std::upper_bound(bucket.begin(), bucket.end(), addressOf(key),
                         [](std::uintptr_t a, const FPlugDependency& d) { return a < addressOf(d.key); });
    try
    {
        // Inserted behind the key's other pairs, which keeps them adjacent and in order of
        // arrival; deliver relies on both. No reference is taken to either side.
        bucket.insert(at, FPlugDependency{key, dependent});
    }
    catch (const std::bad_alloc&)
    {
        return kResultFalse;
    }
    return kResultOk;
}

tresult FPlugDependencies::removeDependent(FUnknown* object, IDependent* dependent)
{
    FUnknown* key = keyOf(object);
    if (!key) return kResultFalse;
    std::list<FPlugDeferedChange> dropped;
    {
        FGuard guard(lock);
        auto& bucket = bucketOf(key);
        // Takes out one pair only, so a dependent added twice must be removed twice. A pair that
        // is not there still answers kResultOk.
        auto it =
            std::find_if(bucket.begin(), bucket.end(),
                         [&](const FPlugDependency& d) { return d.key == key && d.dependent == dependent; });
        if (it != bucket.end())
        {
            bucket.erase(it);
            bool keyLeft = std::any_of(bucket.begin(), bucket.end(),
                                       [key](const FPlugDependency& d) { return d.key == key; });
            if (!keyLeft)
            {
                for (auto q = deferred.begin(); q != deferred.end();)
                {
                    // Fetched before the splice: afterwards `q` belongs to the dropped list, and
                    // stepping from it would walk the wrong list.
                    auto next = std::next(q);
                    if (q->key == key) dropped.splice(dropped.end(), deferred, q);
                    q = next;
                }
            }
        }
    }
    // Giving references back may destroy objects, whose destructors may call in.
    for (const FPlugDeferedChange& entry : dropped)
        entry.key->release();
    return kResultOk;
}

bool FPlugDependencies::deliver(FUnknown* key, int32 code)
{
    IDependent* dependents[FDependencies::kMaxDependents];
    int32 count = 0;
    {
        FGuard guard(lock);
        auto& bucket = bucketOf(key);
        auto it = std::find_if(bucket.begin(), bucket.end(),
                               [key](const FPlugDependency& d) { return d.key == key; });
        for (; it != bucket.end() && it->key == key && count < FDependencies::kMaxDependents; ++it)
            dependents[count++] = it->dependent;
    }
    // Called without the lock, so a dependent may add or remove pairs. It receives the key, which
    // can differ from the interface pointer passed to changed.
    for (int32 i = 0; i < count; ++i)
        dependents[i]->update(key, code);
    return count > 0;
}

tresult FPlugDependencies::changed(FUnknown* object, int32 message)
{
    // Framework objects are told through their own changed; other objects have listeners in this
    // table only.
    if (CmObject* framework = CmObject::castFromUnknown(object, "CmObject"))
    {
        framework->changed(message);
        return kResultOk;
    }
    FUnknown* key = keyOf(object);
    if (!key) return kResultFalse;
    deliver(key, message);
    return kResultOk;
}

tresult FPlugDependencies::deferChanged(FUnknown* object, int32 message)
{
    if (CmObject* framework = CmObject::castFromUnknown(object, "CmObject"))
    {
        // Framework objects wait in the registry's queue, not in this one; once the registry is
        // gone the object is told directly.
        if (FDependencies* registry = FDependencies::instance())
            registry->deferChanged(framework, message);
        else
            framework->didChange(message);
        return kResultOk;
    }
    FUnknown* key = keyOf(object);
    if (!key) return kResultFalse;
    // The queued entry's reference is taken before a flush on another thread
    // can see the entry, and given back outside the lock when not queued.
    key->addRef();
    bool queued = false;
    tresult result = kResultOk;
    {
        FGuard guard(lock);
        auto& bucket = bucketOf(key);
        // With nobody listening the notice is dropped and the answer is still kResultOk;
        // kResultFalse means no key or no memory.
        bool listened = std::any_of(bucket.begin(), bucket.end(),
                                    [key](const FPlugDependency& d) { return d.key == key; });
        bool already = std::any_of(deferred.begin(), deferred.end(),
                                   [&](const FPlugDeferedChange& entry)
                                   { return entry.key == key && entry.code == message; });
        if (listened && !already)
        {
            try
            {
                deferred.push_back(FPlugDeferedChange{key, message});
                queued = true;
            }
            catch (const std::bad_alloc&)
            {
                result = kResultFalse;
            }
        }
    }
    if (!queued) key->release();
    return result;
}

void FPlugDependencies::flushDeferred()
{
    for (;;)
    {
        FPlugDeferedChange entry;
        {
            FGuard guard(lock);
            if (deferred.empty()) break;
            // The entry's reference passes to the local copy and keeps the object alive through
            // the call, until the release below. The lock is free meanwhile, so what listeners
            // defer is told before the loop ends.
            entry = deferred.front();
            deferred.pop_front();
        }
        changed(entry.key, entry.code);
        entry.key->release();
    }
}
