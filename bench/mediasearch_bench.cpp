// Reading the media database back: a search of 100,000 rows by a filter of
// three conditions through MediaBase::search, its growing batches and the
// database media it makes, beside the same SELECT stepped directly with the
// columns read; and a result list taking in 100,000 media in batches of
// 1000 through update, beside a plain list sorting the same media once.

#include "media/attributes/attributeregistry.h"
#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/lists/medialist.h"
#include "media/scanner/scanfilesysargs.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/files/fnpath.h"
#include "base/values/uvalue.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Must stay a multiple of 1000, because the batch benchmark indexes the media in full blocks of
// that size.
constexpr int kSearchBenchMedia = 100000;

// Returns a medium whose one reference belongs to the caller.
WzMedia::PMedium* searchBenchMedium(int i)
{
    auto* attributes = new WzMedia::PAttributes;
    std::string name = "take " + std::to_string(i) + ".wav";
    // A thousand files share a folder: 12345 becomes "/bench/folder 12/take 12345.wav", and the
    // folders run from 0 to 99.
    std::string path = "/bench/folder " + std::to_string(i / 1000) + "/" + name;
    attributes->setAttribute("FilePath",
                             Variant(static_cast<Veltraxon::FUnknown*>(new FNPath(FNPath::fromNative(path, 0)))), 0);
    std::u16string wide(name.begin(), name.end());
    attributes->setAttribute("FileName", Variant(wide.c_str()), 8);
    // Two of three media are Rock; multiples of 3 are Jazz.
    attributes->setAttribute("MusicalStyle", Variant(i % 3 ? u"Rock" : u"Jazz"), 0);
    attributes->setAttribute("MediaRating", Variant(static_cast<int64>(i % 6)), 0);
    auto* medium = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
    attributes->release();
    return medium;
}

// Rock, rated 3 or more, "take 1" in the name.
WzMedia::Filter* searchBenchFilter()
{
    // All three conditions must hold. Medium 16 passes: 16 % 3 is 1, so it is Rock, its rating is
    // 16 % 6 = 4, and its name is "take 16.wav". Medium 15 fails as Jazz, and 13 fails with a
    // rating of 1.
    auto* filter = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAllOf);
    filter->addCondition("MusicalStyle", Variant(u"Rock"), WzMedia::Condition::kEquals, false);
    filter->addCondition("MediaRating", Variant(static_cast<int64>(3)), WzMedia::Condition::kGreaterOrEqual, false);
    filter->addCondition("FileName", Variant(u"take 1"), WzMedia::Condition::kContains, false);
    return filter;
}

struct SearchBenchData
{
    SearchBenchData()
    {
        WzMedia::AttributeRegistry::destroy();
        WzMedia::registerStandardAttributes();
        WzMedia::createMediaResultLimit();
        // Set far above the 100,000 media, so that the limit does not decide how many results the
        // benchmarks handle.
        WzMedia::mediaResultLimit()->setValue(1000000);
        // An array and not a pointer to a literal, because mkdtemp writes the folder's final name
        // into it.
        char pattern[] = "/tmp/quivra-searchbench-XXXXXX";
        if (char* made = mkdtemp(pattern)) folder = made;
        file = folder + "/karnbox.db";
        FNPath where = FNPath::fromNative(file, FPath::kFile);
        base = new WzMedia::MediaBase(&where);
        for (int i = 0; i < kSearchBenchMedia; ++i)
        {
            WzMedia::PMedium* medium = searchBenchMedium(i);
            base->insert(medium, false);
            // The same media go into the database and stay in memory, where the two list
            // benchmarks use them without reading the database.
            media.push_back(medium);
        }
        // Waits for the writer to work off the inserts, so that the searches, and the second
        // connection opened by the plain SELECT, find the rows in the file.
        base->getWriter()->waitIdle(600000);
    }
    ~SearchBenchData()
    {
        for (WzMedia::PMedium* medium : media) medium->release();
        // The database is let go before its folder is deleted.
        base->releaseRef();
        std::error_code ignored;
        // Nothing is deleted if no folder was made. The error code overload reports a failure
        // without throwing, which matters in a destructor.
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    std::string folder, file;
    WzMedia::MediaBase* base = nullptr;
    std::vector<WzMedia::PMedium*> media;
};

// The first benchmark to call this builds the data and the others share it until the program ends.
// Callers fetch it ahead of their loops, so the long build is not timed, and they must leave the
// data unchanged.
SearchBenchData& searchBenchData()
{
    static SearchBenchData data;
    return data;
}

// Counts what arrives and lets it go.
class SearchBenchReceiver : public WzMedia::IMediaReceiver, public CmObject
{
public:
    // These three forward to CmObject, so a pointer to either base works on the same reference
    // count.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override { return CmObject::queryInterface(iid, obj); }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void receive(CmContainer* collection) override
    {
        found += collection->count();
        // The collection arrives with a reference for the receiver, which is given back here once
        // the count is taken.
        collection->releaseRef();
    }
    void finish() override {}
    void reset() override {}
    void beginWork() override {}
    void endWork() override {}
    // This and the next two give the same answer throughout, so the receiver itself never reports
    // an end to the work.
    bool isFinished() override { return false; }
    bool isDone() override { return false; }
    bool isBusy() override { return false; }
    int32 getBatchSize() override { return 1000; }
    int64 getStartTime() override { return 0; }
    uint32 getClientId() override { return 1; }
    int64 found = 0;
};

void MediaSearchThroughSearch(benchmark::State& state)
{
    SearchBenchData& data = searchBenchData();
    int64 found = 0;
    for (auto _ : state)
    {
        WzMedia::ScanFileSysArgs request;
        // A new receiver for each pass, so its count starts from zero.
        auto* receiver = new SearchBenchReceiver;
        request.setReceiver(receiver);
        request.setFilter(searchBenchFilter());
        request.addLocation(new FNPath(FNPath::fromNative("/bench", FPath::kFolder)));
        data.base->search(request);
        // Read as soon as search returns and before the receiver is released, so the batches must
        // have been delivered by then.
        found = receiver->found;
        receiver->release();
    }
    // The count of the last pass. The plain SELECT reports it under the same name, so differing
    // results show up next to the times.
    state.counters["found"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * kSearchBenchMedia);
}
BENCHMARK(MediaSearchThroughSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

// The SELECT the search runs, stepped directly, url and name read per row.
void MediaSearchPlainSelect(benchmark::State& state)
{
    SearchBenchData& data = searchBenchData();
    int64 found = 0;
    for (auto _ : state)
    {
        // Opening, preparing and closing are inside the loop and so part of each measured pass.
        sqlite3* db = nullptr;
        sqlite3_open_v2(data.file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT * FROM media WHERE (url > ? AND url < ?) AND \"MusicalStyle\"=? AND "
                           "\"MediaRating\" >= ? AND \"FileName\" LIKE ?",
                           -1, &select, nullptr);
        sqlite3_bind_text(select, 1, "file://1/bench/", -1, SQLITE_STATIC);
        sqlite3_bind_text(select, 2, "file://1/bench0", -1, SQLITE_STATIC);
        sqlite3_bind_text(select, 3, "Rock", -1, SQLITE_STATIC);
        sqlite3_bind_text(select, 4, "3", -1, SQLITE_STATIC);
        // The percent signs let the text stand anywhere in the name, matching the contains
        // condition of the filter.
        sqlite3_bind_text(select, 5, "%take 1%", -1, SQLITE_STATIC);
        found = 0;
        while (sqlite3_step(select) == SQLITE_ROW)
        {
            // Keeps the compiler from dropping the reads. The column numbers count from 0 and
            // follow the table's column order because of SELECT *, so a changed table layout
            // changes what is read.
            benchmark::DoNotOptimize(sqlite3_column_text(select, 2));
            benchmark::DoNotOptimize(sqlite3_column_text(select, 3));
            ++found;
        }
        // The statement has to be finalized first; sqlite3_close refuses to close a connection
        // that still has one.
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    state.counters["found"] = static_cast<double>(found);
    // Counts the rows searched, not the rows found, in both search benchmarks.
    state.SetItemsProcessed(state.iterations() * kSearchBenchMedia);
}
BENCHMARK(MediaSearchPlainSelect)->Unit(benchmark::kMillisecond)->Iterations(5);

void ResultListUpdateInBatches(benchmark::State& state)
{
    SearchBenchData& data = searchBenchData();
    for (auto _ : state)
    {
        // Making the list and, further down, destroying it are left out of the time.
        state.PauseTiming();
        auto* list = new WzMedia::MediaList;
        list->setSortKey("FileName", false);
        state.ResumeTiming();
        for (int start = 0; start < kSearchBenchMedia; start += 1000)
        {
            auto* batch = new WzMedia::MediaListImp(false);
            WzMedia::MediaListImp::SortLevel levels[3];
            // The batch takes over the sort levels of the list, so both are ordered alike before
            // the batch is merged in.
            list->getSortLevels(levels);
            batch->setSortLevels(levels);
            for (int i = start; i < start + 1000; ++i) batch->addMedium(data.media[static_cast<size_t>(i)]);
            list->enqueueBatch(batch);
            batch->release();
            // Starts as true so that update runs at least once; update then sets it through the
            // reference. Each batch is fully taken in before the next is queued.
            bool more = true;
            while (more) list->update(more);
        }
        benchmark::DoNotOptimize(list->count());
        state.PauseTiming();
        list->releaseRef();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSearchBenchMedia);
}
BENCHMARK(ResultListUpdateInBatches)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same media added unsorted to a plain list and sorted once.
void ResultListSortOnce(benchmark::State& state)
{
    SearchBenchData& data = searchBenchData();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto* list = new WzMedia::MediaListImp(true);
        state.ResumeTiming();
        for (WzMedia::PMedium* medium : data.media) list->addMedium(medium);
        // The key is set only after all media are in, so the sorting is done on the complete list
        // and not while it grows.
        list->setSortKey("FileName", false);
        benchmark::DoNotOptimize(list->count());
        state.PauseTiming();
        // Releases the list alone; the media belong to the shared data and serve the next pass
        // again.
        list->release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSearchBenchMedia);
}
BENCHMARK(ResultListSortOnce)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
