#include "base/archive/fxmlobject.h"

#include "base/archive/fattributes.h"
#include "base/object/fclass.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// FXmlObject

bool FXmlObject::isEqual(const CmObject* other) const
{
    return other && other->isA("FXmlObject") &&
           static_cast<const FXmlObject*>(other)->identifier == identifier;
}

int32 FXmlObject::compare(const CmObject* other) const
{
    if (!other || !other->isA("FXmlObject")) return CmObject::compare(other);
    const uint32 difference = static_cast<uint32>(identifier) -
                              static_cast<uint32>(static_cast<const FXmlObject*>(other)->identifier);
    return static_cast<int32>(difference);
}

uint32 FXmlObject::hash(uint32 tableSize) const
{
    if (tableSize == 0) return 0;
    return static_cast<uint32>((identifier >> 4) % tableSize);
}

uint64 FXmlObject::identifierOf(const CmObject* object)
{
    return static_cast<uint64>(reinterpret_cast<std::uintptr_t>(object));
}

int32 archiveObjectHash(const CmObject* object, int32 bucketCount)
{
    if (bucketCount <= 0) return 0;
    if (object && object->isA("FXmlObject"))
        return static_cast<int32>(object->hash(static_cast<uint32>(bucketCount)));
    const auto address = static_cast<uint32>(reinterpret_cast<std::uintptr_t>(object));
    return static_cast<int32>((address >> 4) % static_cast<uint32>(bucketCount));
}

// ---------------------------------------------------------------------------
// FXmlInstance

FXmlInstance::FXmlInstance(uint64 identifier, FAttributes* attributes, const char8* archiveName)
    : FXmlObject(identifier), attributes(attributes), archiveName(archiveName ? archiveName : "")
{
}

FXmlInstance::FXmlInstance(const FXmlInstance& other)
    : FXmlObject(other), object(other.object), attributes(other.attributes), archiveName(other.archiveName)
{
    if (object) object->retain();
    if (attributes) attributes->retain();
}

FXmlInstance::~FXmlInstance()
{
    if (attributes) attributes->releaseRef();
    if (object) object->releaseRef();
}

CmObject* FXmlInstance::getObject()
{
    // A request while the object is being made comes from a cycle in the
    // stored state (an object that names itself, directly or through others):
    // it gets nothing, so that the cycle ends here instead of in a stack
    // overflow, and no object ends up holding a reference to itself.
    if (object || making || !attributes || archiveName.isEmpty()) return object;
    CmObject* made = FClassRegistry::instance()->createInstance(archiveName.text8());
    if (made)
    {
        making = true;
        // The list stays alive even if restoring drops the last other reference.
        FAttributes* state = attributes;
        state->retain();
        const bool restored = made->restoreAttributes(*state);
        state->releaseRef();
        making = false;
        if (!restored)
        {
            made->releaseRef();
            made = nullptr;
        }
    }
    // Dropped either way: a class nobody knows leaves the instance empty for good.
    if (FAttributes* state = attributes)
    {
        attributes = nullptr;
        state->releaseRef();
    }
    object = made;
    return object;
}

void FXmlInstance::setAttributes(FAttributes* list)
{
    FAttributes* old = attributes;
    attributes = list;
    if (old) old->releaseRef();
}

// ---------------------------------------------------------------------------
// FXmlReference

FXmlReference::FXmlReference(const FXmlReference& other) : FXmlObject(other), target(other.target)
{
    if (target) target->retain();
}

FXmlReference::~FXmlReference()
{
    if (target) target->releaseRef();
}

CmObject* FXmlReference::getObject()
{
    return target ? target->getObject() : nullptr;
}

FAttributes* FXmlReference::getAttributes()
{
    return target ? target->getAttributes() : nullptr;
}

void FXmlReference::setTarget(FXmlInstance* instance)
{
    if (instance) instance->retain();
    FXmlInstance* old = target;
    target = instance;
    if (old) old->releaseRef();
}

// ---------------------------------------------------------------------------
// FXmlReferenceGraph

bool FXmlReferenceGraph::allow(uint64 owner, uint64 target)
{
    if (owner == 0) return true;
    if (reaches(target, owner)) return false;
    edges[owner].push_back(target);
    return true;
}

bool FXmlReferenceGraph::reaches(uint64 from, uint64 to)
{
    ++stamp;
    stack.assign(1, from);
    while (!stack.empty())
    {
        const uint64 node = stack.back();
        stack.pop_back();
        if (node == to) return true;
        uint32& mark = seen[node];
        if (mark == stamp) continue;
        mark = stamp;
        const auto out = edges.find(node);
        if (out != edges.end()) stack.insert(stack.end(), out->second.begin(), out->second.end());
    }
    return false;
}

