// The statistics hook over real result lists: the counts and states a value
// column reads while the query runs and once it is complete, split values,
// attributes nobody observes, removing registrations, and what attaching
// something other than a result list does.

#include "media/statistics/mediastatisticshook.h"

#include "media/lists/medialist.h"
#include "statistics/statisticstesting.h"

#include "attributes/attributetesting.h"

#include "base/strings/variant.h"

#include <gtest/gtest.h>

namespace
{

using StatisticsTesting::CountingStatisticsObserver;
using WzMedia::IAttributeStatisticsHook;

// Feeds media through real result lists into one statistics hook and compares the counts and
// states it answers with what was shown. A test registers the counting observer for an attribute
// first, then fills the list with show and reads the answers through count and state, because a
// list keeps no counts for an attribute without an observer. listComplete and listReset stand for
// the end and the start of a query. The fixture holds one reference each to hook, observer and
// list, and TearDown checks that the hook has no other holder left.
class MediaStatisticsHookTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        WzMedia::createMediaResultLimit();
        hook = new WzMedia::MediaStatisticsHook;
        observer = new CountingStatisticsObserver;
        // Made last, since newList registers the hook with the list.
        list = newList();
    }
    void TearDown() override
    {
        // Drops all registrations of the observer at once, so a test need not undo its own
        // addObserver calls.
        hook->removeObserver(observer);
        list->releaseRef();
        // With the list gone only the fixture's reference may remain; a higher count means that a
        // list or an interface query kept one.
        EXPECT_EQ(hook->getRefCount(), 1);
        hook->releaseRef();
        observer->releaseRef();
        WzMedia::releaseMediaResultLimit();
        StandardRegistry::TearDown();
    }
    // A result list the hook observes, as the browser makes one per query.
    WzMedia::MediaList* newList()
    {
        // The caller owns the returned reference; a test that replaces the list releases the old
        // one first.
        auto* made = new WzMedia::MediaList;
        made->addObserver(hook);
        return made;
    }
    void show(const char* id, const std::vector<Variant>& values)
    {
        // The running serial gives every medium its own path, so two equal values come from two
        // media and count twice. A failed assertion leaves only this helper, and the test goes on.
        ASSERT_TRUE(StatisticsTesting::showInList(*list, StatisticsTesting::mediaWith(id, values, serial)));
    }
    int32 count(const char* id, const Variant& value) { return hook->countOf(id, value); }
    int32 state(const char* id, const Variant& value) { return hook->getValueState(id, value); }

    WzMedia::MediaStatisticsHook* hook = nullptr;
    CountingStatisticsObserver* observer = nullptr;
    WzMedia::MediaList* list = nullptr;
    int32 serial = 0;
};

TEST_F(MediaStatisticsHookTest, UnseenValuesAreUnknownUntilTheQueryIsCompleteCountedOnesAtOnce)
{
    hook->addObserver("MusicalStyle", observer);
    show("MusicalStyle", {Variant(u"Rock"), Variant(u"Rock"), Variant(u"Jazz")});
    // A lower bound, because the test fixes only that the update is heard, not how many notices it
    // takes.
    EXPECT_GE(observer->told.load(), 1) << "the list's update attaches it";
    EXPECT_EQ(count("MusicalStyle", Variant(u"Rock")), 2);
    EXPECT_EQ(state("MusicalStyle", Variant(u"Rock")), IAttributeStatisticsHook::kValueCounted);
    EXPECT_EQ(count("MusicalStyle", Variant(u"Ambient")), 0);
    // While the query runs, a later batch may still bring the value, so a count of 0 does not yet
    // mean that it is absent.
    EXPECT_EQ(state("MusicalStyle", Variant(u"Ambient")), IAttributeStatisticsHook::kValueUnknown);

    // A later batch counts on.
    show("MusicalStyle", {Variant(u"Ambient")});
    EXPECT_EQ(state("MusicalStyle", Variant(u"Ambient")), IAttributeStatisticsHook::kValueCounted);

    // Taken as a base because the number of earlier notices is open; with one registration,
    // completing and resetting add exactly one notice each.
    const int32 before = observer->told.load();
    hook->listComplete();
    EXPECT_TRUE(hook->isComplete());
    EXPECT_EQ(observer->told.load(), before + 1);
    // Techno was never shown, and the complete list can no longer bring it, so unknown turns into
    // missing.
    EXPECT_EQ(state("MusicalStyle", Variant(u"Techno")), IAttributeStatisticsHook::kValueMissing);
    EXPECT_EQ(state("MusicalStyle", Variant(u"Jazz")), IAttributeStatisticsHook::kValueCounted);

    // A new query starts from nothing until its list is attached.
    hook->listReset();
    EXPECT_FALSE(hook->isComplete());
    EXPECT_EQ(observer->told.load(), before + 2);
    EXPECT_EQ(count("MusicalStyle", Variant(u"Rock")), 0);
    EXPECT_EQ(state("MusicalStyle", Variant(u"Techno")), IAttributeStatisticsHook::kValueUnknown);
    // The old list still holds Rock and Jazz. A fresh one makes sure that the counts below come
    // from the new query alone.
    list->releaseRef();
    list = newList();
    show("MusicalStyle", {Variant(u"Techno")});
    EXPECT_EQ(count("MusicalStyle", Variant(u"Techno")), 1);
    EXPECT_EQ(count("MusicalStyle", Variant(u"Rock")), 0);
}

TEST_F(MediaStatisticsHookTest, SubValuesCountEveryMediumWhoseValueHoldsThem)
{
    hook->addObserver("MusicalCharacter", observer);
    show("MusicalCharacter",
         {Variant(u"A|B"), Variant(u"A|B"), Variant(u"A|B"), Variant(u"A"), Variant(u"A")});
    // Three media hold A|B and two hold A: A gets 3 + 2 = 5, B gets 3.
    EXPECT_EQ(count("MusicalCharacter", Variant(u"A")), 5);
    EXPECT_EQ(count("MusicalCharacter", Variant(u"B")), 3);
    // Counted again after the list grew.
    show("MusicalCharacter", {Variant(u"B|C")});
    // The split counts follow the source: the three earlier media plus the new B|C give 4.
    EXPECT_EQ(count("MusicalCharacter", Variant(u"B")), 4);
    EXPECT_EQ(count("MusicalCharacter", Variant(u"C")), 1);
    EXPECT_EQ(state("MusicalCharacter", Variant(u"C")), IAttributeStatisticsHook::kValueCounted);

    // Entry paths count by their entries.
    hook->addObserver("MusicalInstrument", observer);
    // MusicalInstrument was registered after the first list had been filled, so its values go into
    // a new list.
    list->releaseRef();
    list = newList();
    show("MusicalInstrument", {Variant(u"Brass|Horn"), Variant(u"Brass|Horn"), Variant(u"Brass|Trumpet")});
    EXPECT_EQ(count("MusicalInstrument", Variant(u"Horn")), 2);
    EXPECT_EQ(count("MusicalInstrument", Variant(u"Trumpet")), 1);
    // Brass is only the category in front of the entry, so it gets no count although three media
    // carry it.
    EXPECT_EQ(count("MusicalInstrument", Variant(u"Brass")), 0);
}

TEST_F(MediaStatisticsHookTest, AnAttributeNobodyObservesAnswersNothingAndTheListKeepsNoValues)
{
    hook->addObserver("MusicalStyle", observer);
    show("MediaRating", {Variant(int64(3)), Variant(int64(3))});
    EXPECT_FALSE(hook->observesAttribute("MediaRating"));
    EXPECT_TRUE(hook->observesAttribute("MusicalStyle"));
    EXPECT_FALSE(hook->observesAttribute("musicalstyle")) << "ids compare exactly";
    EXPECT_EQ(list->valueStatistics("MediaRating"), nullptr);
    EXPECT_EQ(count("MediaRating", Variant(int64(3))), 0);
    EXPECT_EQ(state("MediaRating", Variant(int64(3))), 0);
    hook->listComplete();
    // Completing the list changes nothing here: without a registration the state stays 0 and does
    // not become missing.
    EXPECT_EQ(state("MediaRating", Variant(int64(3))), 0);
}

TEST_F(MediaStatisticsHookTest, RemovingAnObserverRemovesEachOfItsRegistrations)
{
    auto* other = new CountingStatisticsObserver;
    hook->addObserver("MusicalStyle", observer);
    hook->addObserver("MusicalCharacter", observer);
    hook->addObserver("MusicalStyle", other);
    // An entry stands for one pair of attribute and observer: two for the first observer and one
    // for the other.
    EXPECT_EQ(hook->countEntries(), 3);

    hook->listComplete();
    EXPECT_EQ(observer->told.load(), 2) << "told once per registration";
    EXPECT_EQ(other->told.load(), 1);

    hook->removeObserver(observer);
    // Both entries of the first observer go in one call, 3 - 2 = 1, while the other's entry for
    // MusicalStyle stays.
    EXPECT_EQ(hook->countEntries(), 1);
    EXPECT_FALSE(hook->observesAttribute("MusicalCharacter"));
    EXPECT_TRUE(hook->observesAttribute("MusicalStyle"));
    show("MusicalStyle", {Variant(u"Rock")});
    EXPECT_EQ(count("MusicalStyle", Variant(u"Rock")), 1) << "the other observer's entry still counts";
    EXPECT_EQ(observer->told.load(), 2);
    hook->removeObserver(other);
    EXPECT_EQ(hook->countEntries(), 0);
    other->releaseRef();
}

TEST_F(MediaStatisticsHookTest, AttachingWhatIsNoResultListResetsEverything)
{
    hook->addObserver("MusicalStyle", observer);
    show("MusicalStyle", {Variant(u"Rock")});
    hook->listComplete();
    ASSERT_EQ(count("MusicalStyle", Variant(u"Rock")), 1);

    auto* plainList = new WzMedia::MediaListImp(true);
    CmObject plainObject;
    for (Veltraxon::FUnknown* notAList :
         {static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(plainList)),
          static_cast<Veltraxon::FUnknown*>(&plainObject), static_cast<Veltraxon::FUnknown*>(nullptr)})
    {
        // Attaches the real list again in each pass, so that every argument, null included, meets
        // a hook with counts and a complete query to lose.
        hook->attachList(static_cast<CmObject*>(list));
        hook->listComplete();
        ASSERT_EQ(count("MusicalStyle", Variant(u"Rock")), 1);
        const int32 before = observer->told.load();
        hook->attachList(notAList);
        EXPECT_EQ(observer->told.load(), before + 1);
        EXPECT_FALSE(hook->isComplete());
        EXPECT_EQ(count("MusicalStyle", Variant(u"Rock")), 0);
        EXPECT_EQ(state("MusicalStyle", Variant(u"Techno")), 0);
    }
    plainList->releaseRef();
    // The object lives on the stack, so the hook must not keep a reference to it after the call.
    EXPECT_EQ(plainObject.getRefCount(), 1);
}

TEST_F(MediaStatisticsHookTest, ItAnswersBothInterfacesAndACopyCountsOnItsOwn)
{
    void* face = nullptr;
    ASSERT_EQ(hook->queryInterface(IAttributeStatisticsHook::iid, &face), Veltraxon::kResultOk);
    // Each interface has its own base pointer within the hook, so the address must be the one of
    // the requested base. The release that follows gives back the reference from the query, which
    // TearDown would otherwise find.
    EXPECT_EQ(face, static_cast<IAttributeStatisticsHook*>(hook));
    static_cast<IAttributeStatisticsHook*>(face)->release();
    ASSERT_EQ(hook->queryInterface(WzMedia::IMediaListObserver::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, static_cast<WzMedia::IMediaListObserver*>(hook));
    static_cast<WzMedia::IMediaListObserver*>(face)->release();
    EXPECT_STREQ(hook->className(), "WzMedia::MediaStatisticsHook");
    EXPECT_TRUE(hook->isA("CmObject"));

    hook->addObserver("MusicalCharacter", observer);
    show("MusicalCharacter", {Variant(u"Warm|Dark"), Variant(u"Dark")});
    hook->listComplete();
    auto* copy = static_cast<WzMedia::MediaStatisticsHook*>(hook->clone());
    EXPECT_TRUE(copy->isComplete());
    EXPECT_EQ(copy->countEntries(), 1);
    // Warm|Dark and Dark both hold Dark, hence 2. The copy keeps that count and its completeness
    // after the original is reset, so Cold is still answered as missing.
    EXPECT_EQ(copy->countOf("MusicalCharacter", Variant(u"Dark")), 2);
    hook->listReset();
    EXPECT_EQ(copy->countOf("MusicalCharacter", Variant(u"Dark")), 2);
    EXPECT_EQ(copy->getValueState("MusicalCharacter", Variant(u"Cold")),
              IAttributeStatisticsHook::kValueMissing);
    copy->releaseRef();
}

} // namespace
