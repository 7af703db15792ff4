#include "storage/net/nobjectlock.h"

#include "base/archive/fattributes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::u16string text(const char16* chars)
{
    return chars ? std::u16string(chars) : std::u16string();
}

} // namespace

TEST(NObjectLock, ANewLockHoldsItsNumberAndNothingElse)
{
    NObjectLock lock(17);
    EXPECT_EQ(lock.getObjectId(), 17);
    EXPECT_EQ(text(lock.getOwnerName().text16()), u"");
    EXPECT_EQ(lock.getLockState(), 0);
    for (int32 i = 0; i < NObjectLock::kLockDataSize; ++i)
        EXPECT_EQ(lock.getLockData()[i], 0);

    CmObject* made = FClassRegistry::instance()->createInstance("NObjectLock");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("NObjectLock"));
    EXPECT_EQ(static_cast<NObjectLock*>(made)->getObjectId(), 0);
    made->releaseRef();
}

TEST(NObjectLock, StoresAndRestoresNumberAndOwnerOnly)
{
    NObjectLock lock(-5);
    lock.setOwnerName(u"Bob");
    lock.setLockState(3);
    lock.getLockData()[0] = 0xAB;
    auto* attributes = new FAttributes;
    EXPECT_TRUE(lock.storeAttributes(*attributes));
    EXPECT_EQ(attributes->getInt64Value("ObjectID"), -5); // sign-extended to 64 bits
    EXPECT_EQ(text(attributes->getWideStringPtr("OwnerName")), u"Bob");

    NObjectLock restored;
    EXPECT_TRUE(restored.restoreAttributes(*attributes));
    EXPECT_EQ(restored.getObjectId(), -5);
    EXPECT_EQ(text(restored.getOwnerName().text16()), u"Bob");
    EXPECT_EQ(restored.getLockState(), 0); // not saved
    EXPECT_EQ(restored.getLockData()[0], 0);
    attributes->releaseRef();
}

TEST(NObjectLock, AnEmptyListRestoresNumberZeroAndNoOwner)
{
    NObjectLock lock(9);
    lock.setOwnerName(u"Carol");
    auto* empty = new FAttributes;
    EXPECT_TRUE(lock.restoreAttributes(*empty));
    EXPECT_EQ(lock.getObjectId(), 0);
    EXPECT_EQ(text(lock.getOwnerName().text16()), u"");
    empty->releaseRef();
}

TEST(NObjectLock, CopiesEveryField)
{
    NObjectLock lock(4);
    lock.setOwnerName(u"Dan");
    lock.setLockState(2);
    lock.getLockData()[15] = 0x5A;
    NObjectLock copy(lock);
    EXPECT_EQ(copy.getObjectId(), 4);
    EXPECT_EQ(text(copy.getOwnerName().text16()), u"Dan");
    EXPECT_EQ(copy.getLockState(), 2);
    EXPECT_EQ(copy.getLockData()[15], 0x5A);

    CmObject* clone = lock.clone();
    EXPECT_EQ(static_cast<NObjectLock*>(clone)->getLockData()[15], 0x5A);
    clone->releaseRef();
}
