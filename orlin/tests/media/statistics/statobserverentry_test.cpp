// A media statistics entry: what setting its item and resetting it do to the
// item's references and to the counter records.

#include "media/statistics/statobserverentry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// A counter record that says when it is gone.
class StatEntryRecord : public CmObject
{
public:
    explicit StatEntryRecord(int32& alive) : alive(alive) { ++alive; }
    ~StatEntryRecord() override { --alive; }
    CmObject* clone() const override { return nullptr; }
    int32& alive;
};

class StatObserverEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        item = new CmObject;
        source = new CmObject;
        entry = new WzMedia::StatObserverEntry(nullptr, FString(u"Rating"));
        entry->setSource(source);
        entry->setItem(item);
        fill();
    }
    void TearDown() override
    {
        delete entry;
        EXPECT_EQ(source->getRefCount(), 1);
        EXPECT_EQ(item->getRefCount(), 1);
        EXPECT_EQ(alive, 0);
        source->releaseRef();
        item->releaseRef();
    }
    void fill()
    {
        for (int32 i = 0; i < 3; ++i)
            entry->getCountTable()->add(new StatEntryRecord(alive));
    }

    int32 alive = 0;
    CmObject* item = nullptr;
    CmObject* source = nullptr;
    WzMedia::StatObserverEntry* entry = nullptr;
};

TEST_F(StatObserverEntryTest, TheItemItHasKeepsTheCountsAnotherOrNoneEmptiesThem)
{
    ASSERT_NE(entry->getCountTable(), nullptr);
    EXPECT_EQ(item->getRefCount(), 2);
    entry->setItem(item);
    EXPECT_EQ(entry->getCountTable()->count(), 3);
    EXPECT_EQ(item->getRefCount(), 2);

    CmObject* other = new CmObject;
    entry->setItem(other);
    EXPECT_EQ(entry->getCountTable()->count(), 0);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(item->getRefCount(), 1);
    EXPECT_EQ(other->getRefCount(), 2);
    EXPECT_EQ(entry->getItem(), other);

    fill();
    entry->setItem(nullptr);
    EXPECT_EQ(entry->getCountTable()->count(), 0);
    EXPECT_EQ(other->getRefCount(), 1);
    EXPECT_EQ(entry->getItem(), nullptr);
    other->releaseRef();
}

TEST_F(StatObserverEntryTest, ResetKeepsTheEmptyTableUntilTheEntryGoes)
{
    CmOrderedArray* table = entry->getCountTable();
    entry->reset();
    EXPECT_EQ(entry->getCountTable(), table);
    EXPECT_EQ(table->count(), 0);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(item->getRefCount(), 1);
    EXPECT_EQ(entry->getItem(), nullptr);
    // A second reset finds nothing to give back.
    entry->reset();
    EXPECT_EQ(item->getRefCount(), 1);
    fill();
}

// The statistics hook resets entries under its lock taken only for reading:
// two threads resetting one entry give its item back once.
TEST_F(StatObserverEntryTest, ResetsFromTwoThreadsReleaseTheItemOnce)
{
    for (int32 round = 0; round < 200; ++round)
    {
        entry->setItem(item);
        std::vector<std::thread> threads;
        for (int32 i = 0; i < 2; ++i)
            threads.emplace_back([this] { entry->reset(); });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(item->getRefCount(), 1) << round;
    }
}

TEST(StatObserverEntry, AnEntryWithoutItemOrSourceResetsToNothingAndAnswersItsIdentity)
{
    WzMedia::StatObserverEntry entry(nullptr, FString(u"Rating"));
    entry.reset();
    EXPECT_EQ(entry.getCountTable(), nullptr);
    EXPECT_EQ(entry.getItem(), nullptr);
    EXPECT_STREQ(entry.className(), "WzMedia::StatObserverEntry");
    EXPECT_FALSE(entry.isTypeOf("CmObject"));
    EXPECT_TRUE(entry.isA("CmObject"));
}

} // namespace
