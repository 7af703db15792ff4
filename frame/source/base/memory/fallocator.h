#pragma once
// Heap allocators. FAllocator is the object audio buffers allocate through; its
// two subclasses only carry a class identity of their own. FMemoryAllocatorImp
// offers the same heap to plug-ins as Veltraxon::IMemoryAllocator, so a block a
// plug-in gets can be resized and freed by either side.

#include "base/object/cmobject.h"

namespace Veltraxon
{

class IMemoryAllocator : public FUnknown
{
public:
    virtual void* allocate(uint32 size) = 0;
    // The block resized, moved when needed; null keeps the old block.
    virtual void* reallocate(void* memory, uint32 size) = 0;
    // A null block is ignored.
    virtual void free(void* memory) = 0;

    static const FUID iid;

protected:
    ~IMemoryAllocator() = default;
};

} // namespace Veltraxon

class FAllocator : public CmObject
{
public:
    CM_DECLARE_CLASS(FAllocator, CmObject)

    FAllocator() = default;
    FAllocator(const FAllocator&) = default;

    void* allocate(uint32 size);
    void* reallocate(void* memory, uint32 size);
    bool free(void* memory);

    // The default allocator of audio buffers; lives until exit.
    static FAllocator& instance();
};

class FSharedAllocator : public FAllocator
{
public:
    CM_DECLARE_CLASS(FSharedAllocator, FAllocator)

    FSharedAllocator() = default;
    FSharedAllocator(const FSharedAllocator&) = default;

    static FSharedAllocator& instance();
};

class FLockedAllocator : public FAllocator
{
public:
    CM_DECLARE_CLASS(FLockedAllocator, FAllocator)

    FLockedAllocator() = default;
    FLockedAllocator(const FLockedAllocator&) = default;

    static FLockedAllocator& instance();
};

// The plug-in facing heap. It keeps no count and is never destroyed.
class FMemoryAllocatorImp : public Veltraxon::IMemoryAllocator
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void* allocate(uint32 size) override;
    void* reallocate(void* memory, uint32 size) override;
    void free(void* memory) override;

    // The one instance, registered with the host classes at start-up.
    static FMemoryAllocatorImp& instance();

private:
    FMemoryAllocatorImp() = default;
    ~FMemoryAllocatorImp() = default;
};
