#pragma once
// Archived object wrappers: an object as an archive document holds it.
//
// An FXmlInstance carries one object's stored state (its attribute list and the
// archive name of its class) under a 64-bit identifier; an FXmlReference points
// to an instance by that identifier. The archive readers produce them, and the
// wrapping pass (FAttributes::resolveObjects) produces them from live objects,
// so that an attribute tree can be kept or written without the objects that
// filled it. An instance makes its object from the stored state on the first
// request, through the class registry, and keeps it from then on.
//
// Archive tables find wrappers by identifier and live objects by identity:
// FXmlObject's isEqual and hash work on the identifier, and
// `archiveObjectHash` hashes any other object by its address.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

#include <unordered_map>
#include <vector>

class FAttributes;

class FXmlObject : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FXmlObject, CmObject)

    explicit FXmlObject(uint64 identifier = 0) : identifier(identifier) {}
    FXmlObject(const FXmlObject& other) = default;
    ~FXmlObject() override = default;

    CmObject* clone() const override = 0;
    // Another wrapper with the same identifier.
    bool isEqual(const CmObject* other) const override;
    // The low 32 bits of the identifiers, subtracted with wrap-around.
    int32 compare(const CmObject* other) const override;
    // (identifier >> 4) modulo the table size.
    uint32 hash(uint32 tableSize) const override;

    // The object this wrapper stands for, or null; no reference is added.
    virtual CmObject* getObject() = 0;
    // The stored state, or null; no reference is added.
    virtual FAttributes* getAttributes() = 0;

    uint64 getIdentifier() const { return identifier; }

    // The identifier of a live object: its address with zero high bits.
    static uint64 identifierOf(const CmObject* object);

protected:
    uint64 identifier;
};

class FXmlInstance : public FXmlObject
{
    CM_DECLARE_CLASS_IDENTITY(FXmlInstance, FXmlObject)

    // Takes over the caller's reference on `attributes` (null allowed); the
    // class name is copied.
    FXmlInstance(uint64 identifier, FAttributes* attributes, const char8* archiveName);
    // Same identifier, object and list (a reference on each) and class name.
    FXmlInstance(const FXmlInstance& other);
    FXmlInstance& operator=(const FXmlInstance&) = delete;
    ~FXmlInstance() override;

    CmObject* clone() const override { return new FXmlInstance(*this); }

    // Makes the object on the first call: by class name through the class
    // registry, restored from the stored state. The stored state is dropped
    // whether or not that worked, so an unknown class stays empty for good.
    // Null while the object is being made (a cycle in the stored state).
    CmObject* getObject() override;
    // The stored state until getObject has tried to make the object.
    FAttributes* getAttributes() override { return attributes; }

    // Replaces the stored state, taking over the caller's reference.
    void setAttributes(FAttributes* list);
    // The archive name of the object's class.
    const FString& getArchiveName() const { return archiveName; }

private:
    CmObject* object = nullptr;
    FAttributes* attributes;
    FString archiveName;
    bool making = false;
};

class FXmlReference : public FXmlObject
{
    CM_DECLARE_CLASS_IDENTITY(FXmlReference, FXmlObject)

    explicit FXmlReference(uint64 identifier = 0) : FXmlObject(identifier) {}
    // Same identifier and target (a new reference).
    FXmlReference(const FXmlReference& other);
    FXmlReference& operator=(const FXmlReference&) = delete;
    ~FXmlReference() override;

    CmObject* clone() const override { return new FXmlReference(*this); }

    // The target's answers; null without a target.
    CmObject* getObject() override;
    FAttributes* getAttributes() override;

    FXmlInstance* getTarget() const { return target; }
    // Holds a reference on the new target (null allowed).
    void setTarget(FXmlInstance* instance);

private:
    FXmlInstance* target = nullptr;
};

// The hash function of archive tables (CmHashTable::HashFunction): an
// FXmlObject's own hash, else (address >> 4) modulo the bucket count.
int32 archiveObjectHash(const CmObject* object, int32 bucketCount);

// Which references of a document a reader may resolve. An instance holds its
// stored state, and a resolved reference in that state holds its target: a
// reference that closes a cycle would keep every instance of the cycle alive
// for good. Readers enter the nesting of instances first, then offer each
// reference in document order; one whose target already reaches its owner is
// left unresolved (its identifier stays).
class FXmlReferenceGraph
{
public:
    // `owner`'s stored state holds the instance `child`.
    void addHolding(uint64 owner, uint64 child) { edges[owner].push_back(child); }
    // True, and the edge recorded, unless `target` reaches `owner` (or is it).
    // An owner of 0 is no instance: its references never close a cycle.
    bool allow(uint64 owner, uint64 target);

private:
    bool reaches(uint64 from, uint64 to);

    std::unordered_map<uint64, std::vector<uint64>> edges;
    std::unordered_map<uint64, uint32> seen;
    std::vector<uint64> stack;
    uint32 stamp = 0;
};

