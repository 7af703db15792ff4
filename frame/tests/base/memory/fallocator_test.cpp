/*
 * Checks the allocators that exist as single instances: their class identity, the interfaces they
 * answer to, and that a block allocated through one can be resized and freed through the other.
 * References do not govern the life of FMemoryAllocatorImp, whose addRef and release both answer
 * 1.
 */
#include "base/memory/fallocator.h"

#include "base/notify/fhostclasses.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Veltraxon;

TEST(FAllocator, ServesTheHeap)
{
    FAllocator& allocator = FAllocator::instance();
    auto* block = static_cast<char*>(allocator.allocate(16));
    ASSERT_NE(block, nullptr);
    // Fifteen characters and the terminator fill the 16 bytes, so the text can be compared as a
    // string after the block has grown.
    std::memcpy(block, "0123456789abcde", 16);
    block = static_cast<char*>(allocator.reallocate(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "0123456789abcde");
    EXPECT_TRUE(allocator.free(block));
}

TEST(FAllocator, ClassIdentityAndSingleInstances)
{
    EXPECT_STREQ(FSharedAllocator::instance().className(), "FSharedAllocator");
    EXPECT_TRUE(FLockedAllocator::instance().isA("FAllocator"));
    EXPECT_TRUE(FLockedAllocator::instance().isA("CmObject"));
    EXPECT_FALSE(FAllocator::instance().isA("FLockedAllocator"));
    EXPECT_EQ(&FAllocator::instance(), &FAllocator::instance());
    // Asking for the instance adds no reference, so callers have nothing to release.
    EXPECT_EQ(FAllocator::instance().getRefCount(), 1);

    CmObject* made = FClassRegistry::instance()->createInstance("FSharedAllocator");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("FSharedAllocator"));
    made->releaseRef();
}

TEST(FMemoryAllocatorImp, AnswersItsInterfacesOnly)
{
    FMemoryAllocatorImp& allocator = FMemoryAllocatorImp::instance();
    void* obj = nullptr;
    EXPECT_EQ(allocator.queryInterface(IMemoryAllocator::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IMemoryAllocator*>(&allocator));
    EXPECT_EQ(allocator.queryInterface(FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IMemoryAllocator*>(&allocator));
    // The class record of the framework is not reachable through this object: the query is refused
    // and the output pointer is set to null.
    EXPECT_EQ(allocator.queryInterface(CmObject::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST(FMemoryAllocatorImp, ReleaseNeverDestroysIt)
{
    IMemoryAllocator* allocator = &FMemoryAllocatorImp::instance();
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(allocator->release(), 1u);
    EXPECT_EQ(allocator->addRef(), 1u);
    // An allocation after a thousand releases shows that the object still works.
    void* block = allocator->allocate(32);
    ASSERT_NE(block, nullptr);
    allocator->free(block);
}

TEST(FMemoryAllocatorImp, SharesOneHeapWithTheFramework)
{
    IMemoryAllocator* plugIn = &FMemoryAllocatorImp::instance();
    // A block from either side may be resized and freed by the other.
    auto* block = static_cast<char*>(plugIn->allocate(8));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "quivra!", 8);
    // The block grows to 65536 bytes on one side and shrinks to 64 on the other. The eight bytes
    // of text must survive both moves.
    block = static_cast<char*>(FAllocator::instance().reallocate(block, 1 << 16));
    ASSERT_NE(block, nullptr);
    block = static_cast<char*>(plugIn->reallocate(block, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "quivra!");
    plugIn->free(block);
    plugIn->free(nullptr);
}

TEST(FMemoryAllocatorImp, IsTheHostClassForItsInterface)
{
    FHostClasses::runRegistrars();
    // The cast goes by way of IMemoryAllocator to name which FUnknown pointer is expected.
    EXPECT_EQ(FHostClasses::getInstance(IMemoryAllocator::iid),
              static_cast<FUnknown*>(static_cast<IMemoryAllocator*>(&FMemoryAllocatorImp::instance())));
}
