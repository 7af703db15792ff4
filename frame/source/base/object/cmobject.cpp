#include "base/object/cmobject.h"

#include "platform/threads/atomic.h"
#include "base/object/fseam.h"

#include <cstdint>

using namespace Veltraxon;

constinit const FUID FUnknown::iid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constinit const FUID CmObject::iid;

FClass CmObject::classRecord(
    "CmObject", nullptr, []() -> CmObject* { return new CmObject; }, sizeof(CmObject), 0);

FClass* CmObject::classInfo() const
{
    return &CmObject::classRecord;
}

tresult CmObject::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, CmObject::iid))
    {
        *obj = this;
        return kResultOk;
    }
    if (iidEqual(queried, FUnknown::iid))
    {
        addRef();
        *obj = static_cast<FUnknown*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 CmObject::addRef()
{
    return static_cast<uint32>(retain());
}

uint32 CmObject::release()
{
    return static_cast<uint32>(releaseRef());
}

int32 CmObject::compare(const CmObject* other) const
{
    if (other == this) return 0;
    return reinterpret_cast<std::uintptr_t>(this) > reinterpret_cast<std::uintptr_t>(other) ? 1 : -1;
}

uint32 CmObject::hash(uint32 tableSize) const
{
    return static_cast<uint32>((reinterpret_cast<std::uintptr_t>(this) >> 4) % tableSize);
}

int32 CmObject::retain() QUIVRA_NONBLOCKING
{
    return Platform::atomicAdd(refCount, 1);
}

int32 CmObject::releaseRef()
{
    int32 after = Platform::atomicAdd(refCount, -1);
    if (after == 0)
    {
        delete this;
        return 0;
    }
    return after;
}

CmObject::~CmObject()
{
    if (listened.load(std::memory_order_relaxed))
        if (auto* registry = CmDependencyRegistry::current()) registry->forget(this);
}

void CmObject::addDependent(CmObject* dependent)
{
    if (auto* registry = CmDependencyRegistry::current()) registry->addDependent(this, dependent);
}

void CmObject::removeDependent(CmObject* dependent)
{
    if (auto* registry = CmDependencyRegistry::current()) registry->removeDependent(this, dependent);
}

void CmObject::changed(int32 code)
{
    if (auto* registry = CmDependencyRegistry::current()) registry->changed(this, code);
    didChange(code);
}

void CmObject::deferChanged(int32 code)
{
    if (auto* registry = CmDependencyRegistry::current())
        registry->deferChanged(this, code);
    else
        didChange(code);
}

CmObject* CmObject::castFromUnknown(FUnknown* unknown, const char* className)
{
    if (!unknown) return nullptr;
    void* obj = nullptr;
    if (unknown->queryInterface(CmObject::iid, &obj) != kResultOk || !obj) return nullptr;
    auto* object = static_cast<CmObject*>(obj);
    return object->isA(className) ? object : nullptr;
}

QUIVRA_SEAM(cmDependencyRegistryInstallSeam, "CmDependencyRegistry::install", "frame_base");

void CmDependencyRegistry::install(CmDependencyRegistry* registry)
{
    cmDependencyRegistryInstallSeam.setInstalled(registry != nullptr);
    installed = registry;
}
