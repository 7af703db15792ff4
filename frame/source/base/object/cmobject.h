#pragma once
// CmObject, the root class of every model, view, service and container object.
//
// Each object carries one atomic reference count (1 when made; the object
// deletes itself when a release finds 1), answers the root interface, knows its
// class by name (compiled into each class by CM_DECLARE_CLASS, so identity
// tests never consult a table), and offers the hooks the rest of the framework
// calls on any object: equality, ordering, hashing, dependents, persistence and
// messages. The virtual functions keep the published slot order.

#include "base/object/funknown.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <cstring>

class FClass;
class FArchive;
class FAttributes;
class FMessage;
class CmObject;

// Where dependents and change notices live. The dependency registry installs
// itself here when it is made; until then the root hooks do without it.
class CmDependencyRegistry
{
public:
    virtual void addDependent(CmObject* object, CmObject* dependent) = 0;
    virtual void removeDependent(CmObject* object, CmObject* dependent) = 0;
    // Tells every dependent of `object` now.
    virtual void changed(CmObject* object, int32 code) = 0;
    // Queues the notice for delivery on the idle cycle.
    virtual void deferChanged(CmObject* object, int32 code) = 0;
    // The object is going and had a dependent or a queued notice: they go
    // with it, so a later object at the same address inherits none of them.
    virtual void forget(CmObject* object) = 0;

    static CmDependencyRegistry* current() { return installed; }
    static void install(CmDependencyRegistry* registry);

protected:
    ~CmDependencyRegistry() = default;

private:
    static inline CmDependencyRegistry* installed = nullptr;
};

class CmObject : public Veltraxon::FUnknown
{
public:
    CmObject() : refCount(1) {}
    // A copy starts with its own count of 1.
    CmObject(const CmObject&) : Veltraxon::FUnknown(), refCount(1) {}
    // The count is the object's own; assignment copies nothing of the root part.
    CmObject& operator=(const CmObject&) { return *this; }

    // Slots 0 to 2: the root interface.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // Slots 3 to 25.
    virtual FClass* classInfo() const;
    virtual const char* className() const { return "CmObject"; }
    virtual bool isTypeOf(const char* name) const { return name && std::strcmp(name, "CmObject") == 0; }
    virtual bool isA(const char* name) const { return name && std::strcmp(name, "CmObject") == 0; }
    virtual CmObject* clone() const { return new CmObject(*this); }
    virtual ~CmObject();
    virtual bool isEqual(const CmObject* other) const { return other == this; }
    virtual int32 compare(const CmObject* other) const;
    virtual uint32 hash(uint32 tableSize) const;
    // An atomic increment: safe on the audio thread, which takes references
    // this way (releasing may delete, so it never releases).
    virtual int32 retain() QUIVRA_NONBLOCKING;
    virtual int32 releaseRef();
    virtual void addDependent(CmObject* dependent);
    virtual void removeDependent(CmObject* dependent);
    virtual void changed(int32 code);
    virtual void deferChanged(int32 code);
    virtual void didChange(int32 /*code*/) {}
    virtual void update(CmObject* /*sender*/, int32 /*code*/) {}
    virtual bool readBinary(FArchive& /*archive*/) { return true; }
    virtual bool writeBinary(FArchive& /*archive*/) { return true; }
    virtual bool storeAttributes(FAttributes& /*attributes*/) { return false; }
    virtual bool restoreAttributes(FAttributes& /*attributes*/) { return false; }
    virtual bool notify(FMessage& /*message*/) { return false; }

    int32 getRefCount() const { return refCount.load(); }

    // The framework object behind an interface pointer when it is one and its
    // `isA` accepts `className`; else null. Adds no reference.
    static CmObject* castFromUnknown(Veltraxon::FUnknown* unknown, const char* className);

    // The identifier answered by every CmObject without adding a reference.
    static const Veltraxon::FUID iid;

    static FClass classRecord;

private:
    friend class FDependencies;
    std::atomic<int32> refCount;
    // Set once the object had a dependent or a queued notice, so that only
    // those objects ask the registry on their way out: objects made and
    // destroyed on the audio thread's stack never take its lock.
    std::atomic<bool> listened{false};
};

// Class identity, declared once per class inside its body. `Parent` is the
// CmObject-derived base class.
#define CM_DECLARE_CLASS_IDENTITY(Class, Parent)                                                             \
public:                                                                                                      \
    const char* className() const override                                                                   \
    {                                                                                                        \
        return #Class;                                                                                       \
    }                                                                                                        \
    bool isTypeOf(const char* name) const override                                                           \
    {                                                                                                        \
        return name && std::strcmp(name, #Class) == 0;                                                       \
    }                                                                                                        \
    bool isA(const char* name) const override                                                                \
    {                                                                                                        \
        return (name && std::strcmp(name, #Class) == 0) || Parent::isA(name);                                \
    }

// A class without a record of its own: inherits `classInfo`.
#define CM_DECLARE_CLASS_NO_RECORD(Class, Parent)                                                            \
    CM_DECLARE_CLASS_IDENTITY(Class, Parent)                                                                 \
    CmObject* clone() const override                                                                         \
    {                                                                                                        \
        return new Class(*this);                                                                             \
    }

// A creatable class with its own record, defined by CM_IMPLEMENT_CLASS.
#define CM_DECLARE_CLASS(Class, Parent)                                                                      \
    CM_DECLARE_CLASS_NO_RECORD(Class, Parent)                                                                \
    FClass* classInfo() const override                                                                       \
    {                                                                                                        \
        return &Class::classRecord;                                                                          \
    }                                                                                                        \
    static FClass classRecord;

// An abstract class with its own record (no create function, no clone).
#define CM_DECLARE_ABSTRACT_CLASS(Class, Parent)                                                             \
    CM_DECLARE_CLASS_IDENTITY(Class, Parent)                                                                 \
    FClass* classInfo() const override                                                                       \
    {                                                                                                        \
        return &Class::classRecord;                                                                          \
    }                                                                                                        \
    static FClass classRecord;

// In the class's source file: registers its record at start-up.
#define CM_IMPLEMENT_CLASS(Class, Parent, version)                                                           \
    FClass Class::classRecord(                                                                               \
        #Class, &Parent::classRecord, []() -> CmObject* { return new Class; }, sizeof(Class), version)

#define CM_IMPLEMENT_ABSTRACT_CLASS(Class, Parent, version)                                                  \
    FClass Class::classRecord(#Class, &Parent::classRecord, nullptr, sizeof(Class), version)

#include "base/object/fclass.h"
