// A statistics entry: what a new source and a reset do to the source's
// references and to the split counts, the counts an entry answers for whole
// and for split values, and the handlers it keeps by attribute.

#include "media/statistics/statobserverentry.h"

#include "media/attributes/valuelisthandler.h"
#include "media/lists/medialistimp.h"

#include "attributes/attributetesting.h"

#include "base/strings/variant.h"
#include "base/values/cmvariant.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// Value counts as a result list keeps them: "A|B" three times, "A" twice.
WzMedia::OrderedArrayWithFlags* statEntrySource()
{
    auto* source = new WzMedia::OrderedArrayWithFlags;
    source->addValue(CmVariant(u"A|B"), 3);
    source->addValue(CmVariant(u"A"), 2);
    return source;
}

class StatObserverEntryTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        source = statEntrySource();
        entry = new WzMedia::StatObserverEntry(nullptr, "MusicalCharacter");
        entry->setSource(source);
    }
    void TearDown() override
    {
        entry->releaseRef();
        EXPECT_EQ(source->getRefCount(), 1);
        source->releaseRef();
        StandardRegistry::TearDown();
    }
    int32 count(const char16* value) { return entry->countOf(Variant(value)); }

    WzMedia::OrderedArrayWithFlags* source = nullptr;
    WzMedia::StatObserverEntry* entry = nullptr;
};

TEST_F(StatObserverEntryTest, SplitValuesAddTheCountsOfEveryValueThatHoldsThem)
{
    ASSERT_NE(entry->getSplitCounts(), nullptr);
    EXPECT_EQ(count(u"A"), 5);
    EXPECT_EQ(count(u"B"), 3);
    EXPECT_EQ(count(u"A|B"), 0) << "a whole value is no sub-value";
    EXPECT_EQ(count(u"C"), 0);
    EXPECT_EQ(entry->getSplitCounts()->count(), 2);
}

// The counts are built again on the first query after the source changed,
// also when another entry over the same source asked first: one entry
// lowering the source's flag must not hide the change from the other.
TEST_F(StatObserverEntryTest, TheCountsFollowTheSourceForEveryEntryThatReadsIt)
{
    WzMedia::StatObserverEntry other(nullptr, "MusicalCharacter");
    other.setSource(source);
    EXPECT_EQ(count(u"B"), 3);
    EXPECT_EQ(other.countOf(Variant(u"B")), 3);

    source->addValue(CmVariant(u"B|C"));
    EXPECT_EQ(other.countOf(Variant(u"B")), 4);
    EXPECT_EQ(count(u"B"), 4);
    EXPECT_EQ(count(u"C"), 1);

    // A medium leaving the list lowers the counts too.
    source->removeValue(CmVariant(u"A"));
    EXPECT_EQ(count(u"A"), 4);
    EXPECT_EQ(other.countOf(Variant(u"A")), 4);
    other.setSource(nullptr);
}

TEST_F(StatObserverEntryTest, TheSourceItHasKeepsTheCountsAnotherOrNoneEmptiesThem)
{
    EXPECT_EQ(source->getRefCount(), 2);
    EXPECT_EQ(count(u"A"), 5);
    entry->setSource(source);
    EXPECT_EQ(entry->getSplitCounts()->count(), 2);
    EXPECT_EQ(source->getRefCount(), 2);

    auto* other = new WzMedia::OrderedArrayWithFlags;
    other->addValue(CmVariant(u"D"));
    entry->setSource(other);
    EXPECT_EQ(entry->getSplitCounts()->count(), 0);
    EXPECT_EQ(source->getRefCount(), 1);
    EXPECT_EQ(other->getRefCount(), 2);
    EXPECT_EQ(entry->getSource(), other);
    EXPECT_EQ(count(u"A"), 0);
    EXPECT_EQ(count(u"D"), 1);

    entry->setSource(nullptr);
    EXPECT_EQ(entry->getSplitCounts()->count(), 0);
    EXPECT_EQ(other->getRefCount(), 1);
    EXPECT_EQ(count(u"D"), 0);
    other->releaseRef();
}

TEST_F(StatObserverEntryTest, ResetKeepsTheEmptyCountsUntilTheEntryGoes)
{
    EXPECT_EQ(count(u"A"), 5);
    WzMedia::OrderedArrayWithFlags* counts = entry->getSplitCounts();
    entry->reset();
    EXPECT_EQ(entry->getSplitCounts(), counts);
    EXPECT_EQ(counts->count(), 0);
    EXPECT_EQ(source->getRefCount(), 1);
    EXPECT_EQ(entry->getSource(), nullptr);
    EXPECT_EQ(count(u"A"), 0);
    // A second reset finds nothing to give back.
    entry->reset();
    EXPECT_EQ(source->getRefCount(), 1);
    // The same source again counts afresh.
    entry->setSource(source);
    EXPECT_EQ(count(u"A"), 5);
}

// The statistics hook resets entries under its lock taken only for reading:
// two threads resetting one entry give its source back once.
TEST_F(StatObserverEntryTest, ResetsFromTwoThreadsReleaseTheSourceOnce)
{
    for (int32 round = 0; round < 200; ++round)
    {
        entry->setSource(source);
        std::vector<std::thread> threads;
        for (int32 i = 0; i < 2; ++i)
            threads.emplace_back([this] { entry->reset(); });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(source->getRefCount(), 1) << round;
    }
}

TEST_F(StatObserverEntryTest, ACopyHoldsItsOwnReferencesAndCounts)
{
    EXPECT_EQ(count(u"A"), 5);
    auto* copy = static_cast<WzMedia::StatObserverEntry*>(entry->clone());
    EXPECT_EQ(source->getRefCount(), 3);
    EXPECT_NE(copy->getSplitCounts(), entry->getSplitCounts());
    EXPECT_NE(copy->getValueListHandler(), entry->getValueListHandler());
    EXPECT_EQ(copy->getSplitCounts()->count(), 2);
    EXPECT_EQ(copy->countOf(Variant(u"B")), 3);
    entry->reset();
    EXPECT_EQ(copy->countOf(Variant(u"B")), 3);
    copy->releaseRef();
    EXPECT_EQ(source->getRefCount(), 1);
}

// Which entries split: the character list and the entry paths, not whole
// values, and nothing for an attribute the registry does not know.
TEST_F(StatObserverEntryTest, OnlyAttributesWithSubValuesKeepAHandlerAndSplitCounts)
{
    struct Case
    {
        const char* id;
        const char* handlerClass;
    };
    const Case cases[] = {
        {"MusicalCharacter", "WzMedia::DelimitedValueListHandler"},
        {"MusicalInstrument", "WzMedia::SubValueListHandler"},
        {"MusicalSubStyle", "WzMedia::SubValueListHandler"},
        {"MusicalStyle", nullptr},
        {"MediaRating", nullptr},
        {"NoSuchAttribute", nullptr},
    };
    for (const Case& each : cases)
    {
        WzMedia::StatObserverEntry made(nullptr, each.id);
        EXPECT_EQ(made.getAttributeId(), each.id);
        if (each.handlerClass)
        {
            ASSERT_NE(made.getValueListHandler(), nullptr) << each.id;
            EXPECT_STREQ(made.getValueListHandler()->className(), each.handlerClass);
            EXPECT_NE(made.getSplitCounts(), nullptr) << each.id;
        }
        else
        {
            EXPECT_EQ(made.getValueListHandler(), nullptr) << each.id;
            EXPECT_EQ(made.getSplitCounts(), nullptr) << each.id;
        }
    }
}

TEST_F(StatObserverEntryTest, WholeValuesAreLookedUpInTheSource)
{
    auto* tempi = new WzMedia::OrderedArrayWithFlags;
    tempi->addValue(CmVariant(int64(120)), 4);
    tempi->addValue(CmVariant(int64(90)));
    WzMedia::StatObserverEntry plain(nullptr, "MediaRating");
    EXPECT_EQ(plain.countOf(Variant(int64(120))), 0) << "no source yet";
    plain.setSource(tempi);
    EXPECT_EQ(plain.countOf(Variant(int64(120))), 4);
    EXPECT_EQ(plain.countOf(Variant(int64(90))), 1);
    EXPECT_EQ(plain.countOf(Variant(int64(100))), 0);
    plain.reset();
    tempi->releaseRef();
}

TEST(StatObserverEntry, AnEntryWithoutSourceResetsToNothingAndAnswersItsIdentity)
{
    WzMedia::StatObserverEntry entry(nullptr, "Unregistered");
    entry.reset();
    EXPECT_EQ(entry.getSplitCounts(), nullptr);
    EXPECT_EQ(entry.getSource(), nullptr);
    EXPECT_EQ(entry.countOf(Variant(u"x")), 0);
    EXPECT_STREQ(entry.className(), "WzMedia::StatObserverEntry");
    EXPECT_FALSE(entry.isTypeOf("CmObject"));
    EXPECT_TRUE(entry.isA("CmObject"));
}

} // namespace
