// The value lists, the statistics hook and the location cache between the
// threads of a browser: the GUI thread chooses categories, reads the values
// and asks for counts; a location-observer worker rescans the values and
// fills the cache entry of its location as a value column does; a second
// thread starts queries (result lists filled and attached, reset and
// complete) and writes media, whose reports reach the cache on the
// database's writer thread. ThreadSanitizer reports any unordered access.

#include "media/attributes/attributelocationcache.h"
#include "media/attributes/mediadefaults.h"
#include "media/attributes/valuelisthandler.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/filters/valuelistfiltercontroller.h"
#include "media/lists/medialist.h"
#include "media/statistics/mediastatisticshook.h"

#include "attributes/attributetesting.h"
#include "platform/files/volumes.h"
#include "statistics/statisticstesting.h"
#include "testsupport/testsupport.h"

#include "audio/media/fcategorytree.h"
#include "audio/media/filterdefaults.h"
#include "audio/media/valuelistfilter.h"
#include "base/messages/fmessenger.h"
#include "base/object/fclass.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/values/cmvariant.h"
#include "base/values/ustringlistvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using StatisticsTesting::Values;

// Reads the values on every notice, as a value column redraws.
class ThreadsValueReader : public CmObject
{
public:
    // Keeps a plain reference, so the handler must outlive the reader; the test removes the reader
    // from the handler before it releases either.
    explicit ThreadsValueReader(WzMedia::ValueListHandler& handler) : handler(handler) {}
    void update(CmObject* /*sender*/, int32 code) override
    {
        if (code != 1) return;
        // The array owns the copied values and frees them at the end of each notice.
        CmArray copy(0, 10);
        copy.ownership = 1;
        handler.copyValues(copy, true);
        ++heard;
    }
    WzMedia::ValueListHandler& handler;
    // A plain counter without a lock; the test reads it only after both threads have been joined.
    int32 heard = 0;
};

// Gives each test a media database in a temporary folder with twelve media already written, on top
// of the standard attribute registry. The media hold only a few different values, so a test can
// name what a query of the folder "/m" must find.
class StatisticsThreadsTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        WzMedia::createMediaResultLimit();
        // Set before the database is made, so that volume lookups read the mount table of the test
        // data and not that of the machine.
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo",
                                   folder.at("sys"));
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        for (int32 i = 0; i < 12; ++i)
        {
            // Odd numbers get Brass|Horn and even ones Strings|Violin, six each. Numbers 0, 3, 6
            // and 9 get Soft, the other eight Warm|Dark.
            WzMedia::PMedium* medium = StatisticsTesting::medium(
                "/m/" + std::to_string(i) + ".wav",
                {{"MusicalInstrument", Variant(i % 2 ? u"Brass|Horn" : u"Strings|Violin")},
                 {"MusicalCharacter", Variant(i % 3 ? u"Warm|Dark" : u"Soft")}});
            base->insert(medium, false);
            medium->release();
        }
        // Inserting only hands the medium to the writer thread; waiting here lets each test start
        // with all twelve stored.
        ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    }
    void TearDown() override
    {
        // The database goes first, while the volume sources and the folder with its file are still
        // there.
        base.reset();
        Platform::setVolumeSources("", "");
        WzMedia::releaseMediaResultLimit();
        StandardRegistry::TearDown();
    }

    // Declared before the database, so it is also destroyed after it if TearDown did not get that
    // far.
    QuivraTesting::TempFolder folder{"statisticsthreads"};
    std::unique_ptr<WzMedia::MediaBase> base;
};

TEST_F(StatisticsThreadsTest, TheGuiAWorkerAndTheNoticesShareListsCountsAndCache)
{
    constexpr int32 kRounds = 20;
    // Made here, on the GUI thread: the vocabularies load on first use.
    FCategoryTree::instance();
    WzMedia::ValueListHandler* instruments = handler("MusicalInstrument")->createValueListHandler();
    // The cast holds because this attribute's values are entry paths, which get a
    // SubValueListHandler; setCategories is called through it below.
    auto* entries = static_cast<WzMedia::SubValueListHandler*>(instruments);
    auto* reader = new ThreadsValueReader(*instruments);
    instruments->addDependent(reader);

    auto* hook = new WzMedia::MediaStatisticsHook;
    auto* observer = new StatisticsTesting::CountingStatisticsObserver;
    hook->addObserver("MusicalCharacter", observer);
    hook->addObserver("MusicalInstrument", observer);

    auto* cache = new WzMedia::AttributeLocationCache(base.get());
    // Looked up once before the threads start. Both the worker and the GUI thread use this item
    // afterwards, and its value items only under its lock.
    WzMedia::AttributeCacheItem* item = cache->attributeItem(u"MusicalInstrument");
    ASSERT_NE(item->getValueHandler(), nullptr);
    CmArray locations(0, 1);
    locations.ownership = 1;
    locations.add(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));

    // Counts the threads still at work; each lowers it after its last round, and the GUI loop ends
    // at 0.
    std::atomic<int32> running{2};
    // The location observer: the query of a value column, then its entry.
    std::thread worker(
        [&]
        {
            for (int32 round = 0; round < kRounds; ++round)
            {
                // Stays false, so every rescan runs to its end and the entry is filled from a full
                // query.
                std::atomic<bool> cancel{false};
                instruments->rescan(base.get(), "MusicalInstrument", locations, true, &cancel, false);
                // Taken after the rescan, so the database query does not hold up the GUI thread,
                // and kept until the entry is full again, so no other holder of the lock sees it
                // half filled.
                FGuard guard(item->lock);
                WzMedia::ValueCacheItem* entry = item->findValueItem(u"music");
                // The first round creates the entry for this location; later rounds find it and
                // refill it.
                if (!entry)
                {
                    entry = new WzMedia::ValueCacheItem(u"music");
                    item->valueItems.add(entry);
                }
                entry->filling = 1;
                // Emptied first, or each round would add the same values again.
                entry->values.removeAll();
                entry->setLocations(locations);
                // The check at the end looks for Violin, which lies outside Brass, so this copy
                // must not depend on the category the GUI thread has chosen at the moment.
                instruments->copyValues(entry->values, false);
                entry->filling = 0;
            }
            --running;
        });
    // The browser's queries and the database's writes.
    std::thread notices(
        [&]
        {
            int32 serial = 100;
            for (int32 round = 0; round < kRounds; ++round)
            {
                auto* list = new WzMedia::MediaList;
                list->addObserver(hook);
                // The order matters: the reset drops the previous query, the update in showInList
                // attaches the new list, and only then is the query complete. A reset after the
                // update would throw the new counts away.
                hook->listReset();
                StatisticsTesting::showInList(
                    *list, {StatisticsTesting::medium("/m/q" + std::to_string(round) + ".wav",
                                                      {{"MusicalCharacter", Variant(u"Warm|Bright")},
                                                       {"MusicalInstrument", Variant(u"Brass|Trumpet")}}),
                            StatisticsTesting::medium("/m/r" + std::to_string(round) + ".wav",
                                                      {{"MusicalCharacter", Variant(u"Warm")}})});
                hook->listComplete();
                // Goes into the database but into no result list, so the counts of the hook and
                // the entries of the cache change independently of each other.
                WzMedia::PMedium* written = StatisticsTesting::medium(
                    "/m/sub/" + std::to_string(serial++) + ".wav",
                    {{"MusicalInstrument", Variant(round % 2 ? u"Brass|Tuba" : u"Strings|Cello")}});
                base->insert(written, true);
                written->release();
                // The hook still answers from this list's counts after the release, because its
                // entries hold their own references to them.
                list->releaseRef();
            }
            --running;
        });

    // The GUI thread: chosen categories, shown values, counts, the cache.
    CmArray brass(0, 1);
    brass.ownership = 1;
    brass.add(new CmVariant(u"Brass"));
    // An empty array takes the choice of categories back.
    CmArray none(0, 1);
    int32 passes = 0;
    while (running.load() > 0)
    {
        // Odd passes choose Brass and even passes nothing, so the choice changes while the worker
        // rescans.
        entries->setCategories(++passes % 2 ? brass : none);
        CmArray shown(0, 10);
        shown.ownership = 1;
        instruments->copyValues(shown, true);
        // The answers are dropped, since they depend on which round the other thread is in; what
        // matters is reading while the lists change.
        hook->countOf("MusicalCharacter", Variant(u"Warm"));
        hook->getValueState("MusicalInstrument", Variant(u"Trumpet"));
        hook->observesAttribute("MusicalCharacter");
        {
            // Held as long as the entry pointer is in use, because the worker adds and refills
            // entries under the same lock.
            FGuard guard(item->lock);
            if (WzMedia::ValueCacheItem* entry = item->findValueItem(u"music"))
                EXPECT_LE(entry->values.count(), 8);
        }
        // Delivers the waiting notices on this thread, after the block above has given the item's
        // lock back.
        FDependencies::instance()->flushDeferred();
    }
    worker.join();
    notices.join();
    // The writer thread may still have media queued when the thread that inserted them has ended.
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    FDependencies::instance()->flushDeferred();

    // What each ends with: the last query's counts, the database's entries.
    EXPECT_EQ(hook->countOf("MusicalCharacter", Variant(u"Warm")), 2);
    // Only the last round counts: its two media hold Warm twice and Trumpet once. The 19 rounds
    // before it were dropped by their resets.
    EXPECT_EQ(hook->countOf("MusicalInstrument", Variant(u"Trumpet")), 1);
    EXPECT_GE(reader->heard, 1);
    // A write after the fills reaches the entry through the database's report.
    WzMedia::PMedium* last =
        StatisticsTesting::medium("/m/sub/last.wav", {{"MusicalInstrument", Variant(u"Brass|Flugelhorn")}});
    // The worker has ended and nothing rescans any more, so Flugelhorn can reach the entry only
    // through the report of this write. Its folder lies below "/m", so subfolders must count as
    // part of the location.
    base->insert(last, true);
    last->release();
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    {
        FGuard guard(item->lock);
        WzMedia::ValueCacheItem* entry = item->findValueItem(u"music");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->filling, 0);
        // Horn and Violin come from the media of SetUp, Flugelhorn from the last write; the report
        // must add to the entry without losing what the worker filled in.
        for (const char16* expected : {u"Flugelhorn", u"Horn", u"Violin"})
        {
            CmVariant value(expected);
            EXPECT_TRUE(entry->values.contains(&value));
        }
    }

    // Removed while both still live, because the reader copies values from the handler on every
    // notice.
    instruments->removeDependent(reader);
    reader->releaseRef();
    instruments->releaseRef();
    hook->removeObserver(observer);
    observer->releaseRef();
    hook->releaseRef();
    // The cache was built on the database and has to go before TearDown destroys it.
    cache->releaseRef();
}

// The same through a value column: the GUI thread selects rows, builds
// filters, asks for counts and takes the notices in; the location-observer
// worker runs the column's location query again and again; the second
// thread fills result lists, writes media and reports added files to it.
TEST_F(StatisticsThreadsTest, AValueColumnQueriesOnAWorkerWhileTheGuiSelects)
{
    constexpr int32 kRounds = 20;
    FCategoryTree::instance();
    // Registers the two attributes the column switches between. MediaDefaults is one shared
    // instance, so the end of the test takes them out again.
    WzMedia::MediaDefaults::instance().addFilterAttribute("MusicalCharacter");
    WzMedia::MediaDefaults::instance().addFilterAttribute("MusicalStyle");
    FDependencies::instance()->flushDeferred();
    auto* hook = new WzMedia::MediaStatisticsHook;
    auto* defaults = new WzMedia::FilterDefaults;
    defaults->setStatistics(hook);
    auto* cache = new WzMedia::AttributeLocationCache(base.get());
    auto* column = static_cast<WzMedia::ValueListFilterController*>(
        FClassRegistry::instance()->createInstance("WzMedia::ValueListFilterController"));
    column->setSources(base.get(), cache);
    column->setDefaults(defaults);
    column->getAttributeList()->fromString(u"Character");
    // The choice reaches the column through a deferred notice; without the flush the check of the
    // attribute id below would come too early.
    FDependencies::instance()->flushDeferred();
    ASSERT_EQ(column->getAttributeId(), "MusicalCharacter");
    UView* view = column->createView("valueList", nullptr);
    ASSERT_NE(view, nullptr);
    CmArray folders(0, 1);
    folders.ownership = 1;
    folders.add(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
    // The browser's call on the GUI thread first.
    column->onLocationChanged(u"music", folders, true, false, nullptr);

    std::atomic<int32> running{2};
    // Only the worker appends here, and the test reads it after the join, so it needs no lock.
    std::vector<int32> answers;
    std::thread worker(
        [&]
        {
            for (int32 round = 0; round < kRounds; ++round)
            {
                // The worker builds its own array and paths in each round and leaves the GUI
                // thread's folders alone.
                CmArray again(0, 1);
                again.ownership = 1;
                again.add(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
                answers.push_back(column->onLocationChanged(u"music", again, true, true, nullptr));
            }
            --running;
        });
    std::thread notices(
        [&]
        {
            for (int32 round = 0; round < kRounds; ++round)
            {
                auto* list = new WzMedia::MediaList;
                list->addObserver(hook);
                hook->listReset();
                StatisticsTesting::showInList(
                    *list, {StatisticsTesting::medium("/m/q" + std::to_string(round) + ".wav",
                                                      {{"MusicalCharacter", Variant(u"Warm|Bright")}})});
                hook->listComplete();
                // Cold occurs neither in the media of SetUp nor in the result lists, so finding it
                // at the end proves that the writes arrived.
                WzMedia::PMedium* written = StatisticsTesting::medium(
                    "/m/w" + std::to_string(round) + ".wav", {{"MusicalCharacter", Variant(u"Cold")}});
                base->insert(written, true);
                // Reported at once, without waiting for the writer, so the column may hear of the
                // file before it is stored.
                column->onFileAdded(written);
                written->release();
                list->releaseRef();
            }
            --running;
        });
    int32 passes = 0;
    while (running.load() > 0)
    {
        // The user switches the column now and then while the worker queries.
        ++passes;
        if (passes % 2 == 0)
        {
            // The switch happens on even passes: pass 2 chooses Character, pass 4 Style, pass 6
            // Character again. Odd passes keep the last choice.
            column->getAttributeList()->fromString(passes % 4 == 0 ? u"Style" : u"Character");
            FDependencies::instance()->flushDeferred();
        }
        UMatrixView* rows = column->getValueView();
        // The rows can be empty right after a switch, and the remainder by a row count of 0 would
        // be undefined.
        if (rows->getRowCount() > 0) rows->selectRow(passes % rows->getRowCount());
        WzMedia::Filter* filter = column->createFilter();
        // createFilter hands over a reference. The filter itself is not used; building it reads
        // the selection while the worker queries.
        filter->releaseRef();
        for (int32 row = 0; row < column->countValues(); ++row)
            column->valueCount(column->valueAt(row));
        FDependencies::instance()->flushDeferred();
        // Messages go out here as well, so what the other threads post is handled on the GUI
        // thread during the run and not only at the end.
        FMessenger::instance()->deliverMessages();
    }
    worker.join();
    notices.join();
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    FDependencies::instance()->flushDeferred();
    FMessenger::instance()->deliverMessages();

    // Each of the 20 queries must report that it is done, also those during which the user
    // switched the attribute.
    for (int32 answer : answers)
        EXPECT_EQ(answer, WzMedia::IMediaLocationObserver::kLocationDone);
    // Back on the characters, queried once more as the browser would.
    column->getAttributeList()->fromString(u"Character");
    FDependencies::instance()->flushDeferred();
    // All writes are stored by now and the threads have ended, so this query sees a folder that no
    // longer changes.
    ASSERT_EQ(column->onLocationChanged(u"music", folders, true, true, nullptr),
              WzMedia::IMediaLocationObserver::kLocationDone);
    FDependencies::instance()->flushDeferred();
    // Everything the folder holds, the written media's value too.
    std::vector<std::string> shown;
    for (int32 row = 0; row < column->countValues(); ++row)
    {
        Veltraxon::String text;
        column->valueAt(row)->toString(text);
        shown.push_back(AttributeTesting::utf8(text));
    }
    // Warm and Dark come from splitting Warm|Dark. Bright is not expected, as it occurs only in
    // result lists and never in the database.
    for (const char* expected : {"Cold", "Dark", "Soft", "Warm"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), expected), shown.end()) << expected;
    WzMedia::AttributeCacheItem* item = cache->attributeItem(u"MusicalCharacter");
    {
        FGuard guard(item->lock);
        // This test never fills the entry itself, so finding it shows that the column's own
        // queries put it into the cache.
        WzMedia::ValueCacheItem* entry = item->findValueItem(u"music");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->filling, 0);
        CmVariant cold(u"Cold");
        EXPECT_TRUE(entry->values.contains(&cold));
    }
    // Released from the user to the used: the view before its column, the column before the
    // defaults, hook and cache it works with.
    view->releaseRef();
    column->releaseRef();
    defaults->releaseRef();
    hook->releaseRef();
    cache->releaseRef();
    // Leaves the shared defaults without these two attributes for the tests that follow in the
    // same process.
    WzMedia::MediaDefaults::instance().removeFilterAttribute("MusicalCharacter");
    WzMedia::MediaDefaults::instance().removeFilterAttribute("MusicalStyle");
    FDependencies::instance()->flushDeferred();
}

} // namespace
