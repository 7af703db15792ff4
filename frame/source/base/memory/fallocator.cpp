#include "base/memory/fallocator.h"

#include "base/notify/fhostclasses.h"

#include <cstdlib>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IMemoryAllocator, "306627A694D04879828E0215647EA9A3");

CM_IMPLEMENT_CLASS(FAllocator, CmObject, 0);
CM_IMPLEMENT_CLASS(FSharedAllocator, FAllocator, 0);
CM_IMPLEMENT_CLASS(FLockedAllocator, FAllocator, 0);

void* FAllocator::allocate(uint32 size)
{
    return std::malloc(size);
}

void* FAllocator::reallocate(void* memory, uint32 size)
{
    return std::realloc(memory, size);
}

bool FAllocator::free(void* memory)
{
    std::free(memory);
    return true;
}

// Made on first use so that they exist whatever order static initialisers run in.
FAllocator& FAllocator::instance()
{
    static FAllocator allocator;
    return allocator;
}

FSharedAllocator& FSharedAllocator::instance()
{
    static FSharedAllocator allocator;
    return allocator;
}

FLockedAllocator& FLockedAllocator::instance()
{
    static FLockedAllocator allocator;
    return allocator;
}

tresult FMemoryAllocatorImp::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, FUnknown::iid) || iidEqual(queried, IMemoryAllocator::iid))
    {
        addRef();
        *obj = static_cast<IMemoryAllocator*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void* FMemoryAllocatorImp::allocate(uint32 size)
{
    return std::malloc(size);
}

void* FMemoryAllocatorImp::reallocate(void* memory, uint32 size)
{
    return std::realloc(memory, size);
}

void FMemoryAllocatorImp::free(void* memory)
{
    if (memory) std::free(memory);
}

FMemoryAllocatorImp& FMemoryAllocatorImp::instance()
{
    static FMemoryAllocatorImp allocator;
    return allocator;
}

namespace
{

FUnknown* getMemoryAllocator()
{
    return static_cast<IMemoryAllocator*>(&FMemoryAllocatorImp::instance());
}

void registerMemoryAllocator()
{
    FHostClasses::registerClass(IMemoryAllocator::iid, getMemoryAllocator);
}

[[maybe_unused]] const bool allocatorRegistrarAdded =
    (FHostClasses::addRegistrar(registerMemoryAllocator), true);

} // namespace
