#pragma once
// Dependents and change notification.
//
// Objects carry no dependent lists of their own: the pairs (object, dependent)
// live in one process-wide registry, FDependencies, spread over 256 buckets by
// address bits 12 to 19 and kept sorted by object address inside a bucket, so
// an object's dependents are found by binary search and lie side by side in the
// order they were added. A change is told at once (`changed`) or queued once
// per (object, code) and told when the GUI thread's idle cycle calls
// `flushDeferred`.
//
// The registry's one recursive lock guards the buckets, the queue and the
// update stack only; it is never held while a dependent, `didChange` or the
// other registry runs, so callbacks may register, remove, change and defer
// freely, also from other threads. A delivery copies its dependents into an
// array of its own and publishes that array on the update stack; removing a
// dependent during the delivery clears its entries there, so a removed
// dependent is not called and one added later is not in the array. A change
// that finds no dependent publishes nothing and takes the lock once.
//
// FPlugDependencies offers the same service to objects seen only through
// interfaces. Both registries hear every change of a framework object. Lock
// order: FDependencies before FPlugDependencies.

#include "base/notify/iupdatehandler.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

class FDependencies : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FDependencies, CmObject)
public:
    // At most this many dependents hear one notice.
    static constexpr int32 kMaxDependents = 5000;
    static constexpr int32 kBucketCount = 256;

    FDependencies();
    // An independent copy of the pairs and the queue with a lock of its own.
    FDependencies(const FDependencies& other);
    FDependencies& operator=(const FDependencies&) = delete;
    ~FDependencies() override;

    // The process-wide registry, made on first use; null once it has been
    // destroyed at exit.
    static FDependencies* instance();

    // False when either pointer is null or the bucket cannot grow.
    bool addDependent(CmObject* object, CmObject* dependent);
    // Null object: the dependent leaves every object; null dependent: the
    // object loses all its dependents. False only when both are null.
    bool removeDependent(CmObject* object, CmObject* dependent);
    // Tells every dependent now; true when at least one (of either registry)
    // was found.
    bool changed(CmObject* object, int32 code);
    // Queues the notice, or calls `didChange` at once when nobody listens.
    void deferChanged(CmObject* object, int32 code);
    // Delivers the queued notices of one object, or of all when null.
    void flushDeferred(CmObject* object = nullptr);
    // Drops the object's queued notices without delivering them.
    void cancelDeferred(CmObject* object);
    // Drops the object's dependents and queued notices; every framework
    // object's destructor calls it last.
    void forget(CmObject* object);

    // The root-class slots of the registry object itself.
    using CmObject::addDependent;
    using CmObject::changed;
    using CmObject::removeDependent;
    // Deferring a change of the registry itself does nothing.
    void deferChanged(int32 /*code*/) override {}

private:
    struct Dependency
    {
        CmObject* object;
        CmObject* dependent;
    };
    struct DeferedChange
    {
        CmObject* object;
        int32 code;
    };
    // One delivery in progress; lives on the delivering call's stack.
    struct FUpdateData
    {
        CmObject* object;
        CmObject** dependents;
        int32 count;
        FUpdateData* next;
    };
    // The root class reaches the registry through these hooks.
    class RootHooks final : public CmDependencyRegistry
    {
    public:
        explicit RootHooks(FDependencies& owner) : owner(owner) {}
        void addDependent(CmObject* object, CmObject* dependent) override;
        void removeDependent(CmObject* object, CmObject* dependent) override;
        void changed(CmObject* object, int32 code) override;
        void deferChanged(CmObject* object, int32 code) override;
        void forget(CmObject* object) override;

    private:
        FDependencies& owner;
    };

    std::vector<Dependency>& bucketOf(const CmObject* object);
    // First pair of the object in its bucket, or the bucket's end. Call locked.
    std::vector<Dependency>::iterator findFirst(CmObject* object);
    bool isBeingDelivered(const CmObject* object) const;
    bool isQueued(const CmObject* object, int32 code) const;
    // Whether any notice of the object waits in the queue.
    bool hasQueued(const CmObject* object) const;
    void dropQueued(const CmObject* object);

    mutable FLock lock;
    std::vector<Dependency> buckets[kBucketCount];
    std::list<DeferedChange> deferred; // oldest first
    // Per object with notices in `deferred`: how often each of its codes
    // stands there. Queueing a notice asks in constant time whether it waits
    // already, and dropping or flushing the notices of an object with none
    // queued walks no queue (once a walk per removed object, which made
    // removing many objects from a long queue quadratic).
    std::unordered_map<const CmObject*, std::vector<std::pair<int32, int32>>> deferredCounts;
    void countDeferred(const DeferedChange& entry, int32 delta);
    FUpdateData* updateStack; // newest first
    RootHooks hooks;
};

// The change-notification service for objects known only through interfaces.
// One instance per process, not reference counted.
class FPlugDependencies final : public Veltraxon::IUpdateHandler
{
public:
    static constexpr int32 kBucketCount = 16;

    // The instance, made on the first call.
    static FPlugDependencies* instance();
    // The instance when it exists; never makes one.
    static FPlugDependencies* existingInstance();
    // Deletes the instance and clears the pointer.
    static bool destroy();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    tresult addDependent(Veltraxon::FUnknown* object, Veltraxon::IDependent* dependent) override;
    tresult removeDependent(Veltraxon::FUnknown* object, Veltraxon::IDependent* dependent) override;
    tresult changed(Veltraxon::FUnknown* object, int32 message) override;
    tresult deferChanged(Veltraxon::FUnknown* object, int32 message) override;

    // Delivers the whole queue.
    void flushDeferred();

    // The identity under which an object's dependents are kept: the framework
    // object, or the object's FUnknown answer. Null when it has neither.
    static Veltraxon::FUnknown* keyOf(Veltraxon::FUnknown* object);

private:
    friend class FDependencies;

    struct FPlugDependency
    {
        Veltraxon::FUnknown* key;
        Veltraxon::IDependent* dependent;
    };
    // Holds one reference to its object.
    struct FPlugDeferedChange
    {
        Veltraxon::FUnknown* key;
        int32 code;
    };

    FPlugDependencies();
    ~FPlugDependencies();
    FPlugDependencies(const FPlugDependencies&) = delete;
    FPlugDependencies& operator=(const FPlugDependencies&) = delete;

    std::vector<FPlugDependency>& bucketOf(const Veltraxon::FUnknown* key);
    bool hasKey(Veltraxon::FUnknown* key);
    // Tells the dependents of `key` now; true when any was found.
    bool deliver(Veltraxon::FUnknown* key, int32 code);

    FLock lock;
    std::vector<FPlugDependency> buckets[kBucketCount];
    std::list<FPlugDeferedChange> deferred; // oldest first

    static std::atomic<FPlugDependencies*> theInstance;
};
