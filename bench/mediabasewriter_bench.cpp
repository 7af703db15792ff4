// 100,000 media inserted into a new media database through the writer
// thread (one work each: address made, queued, batched into exclusive
// transactions, every column bound) beside a plain prepared INSERT of the
// same three attributes in one transaction on the same schema.

#include "media/attributes/attributeregistry.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "base/files/fnpath.h"
#include "base/strings/variant.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Measures inserting media into a fresh database, through MediaBase and its writer thread or
// through SQLite directly. Both benchmarks share one WriterBenchData, whose media and paths run in
// parallel: entry i of each describes the same file. Every iteration starts from a deleted and
// newly made database, prepared while the timer is paused. The timed part has to reach the end of
// the writing, which is waitIdle on one side and COMMIT on the other.
constexpr int kWriterBenchMedia = 100000;

// Holds its attributes in memory and has no file behind it. Both bases declare the reference
// counting, so the three overrides send it to the one counter in CmObject. getInfo hands out a
// pointer to a member, valid only while the medium lives.
class WriterBenchMedium : public WzMedia::IMedium, public CmObject
{
public:
    WriterBenchMedium(const std::string& path, const std::u16string& name, int64 size)
    {
        info.setAttribute("FilePath",
                          Variant(static_cast<Veltraxon::FUnknown*>(new FNPath(FNPath::fromNative(path, 0)))), 0);
        // The 8 passed with the name and the size is the same number the plain benchmark binds to
        // f_FileName and f_FileSize.
        info.setAttribute("FileName", Variant(name.c_str()), 8);
        info.setAttribute("FileSize", Variant(size), 8);
    }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override { return CmObject::queryInterface(iid, obj); }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    WzMedia::IAttributes* getInfo() override { return &info; }
    bool saveInfo() override { return false; }
    bool setChunkEnabled(const char*, bool) override { return false; }
    bool canWrite() override { return false; }
    bool isAvailable() override { return true; }
    WzMedia::PAttributes info;
};

struct WriterBenchData
{
    WriterBenchData()
    {
        // Starts the registry afresh, so that it holds the standard attributes and nothing
        // registered earlier.
        WzMedia::AttributeRegistry::destroy();
        WzMedia::registerStandardAttributes();
        // mkdtemp writes the final name into the array, so this cannot be a string literal. It
        // returns null on failure, and folder then stays empty, which the destructor checks before
        // removing anything.
        char pattern[] = "/tmp/quivra-writerbench-XXXXXX";
        if (char* made = mkdtemp(pattern)) folder = made;
        for (int i = 0; i < kWriterBenchMedia; ++i)
        {
            std::string name = "take " + std::to_string(i) + ".wav";
            // A thousand names go to a folder: number 12345 becomes "/bench/folder 12/take
            // 12345.wav" with size 13345.
            std::string path = "/bench/folder " + std::to_string(i / 1000) + "/" + name;
            media.push_back(new WriterBenchMedium(path, std::u16string(name.begin(), name.end()), 1000 + i));
            paths.push_back(path);
        }
    }
    ~WriterBenchData()
    {
        for (WriterBenchMedium* medium : media) medium->release();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    std::string fresh(const char* name)
    {
        std::string file = folder + "/" + name;
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        // SQLite may take a journal left beside a database for an interrupted transaction and play
        // it back, so it goes together with the file. The error code overload keeps a missing file
        // from throwing.
        std::filesystem::remove(file + "-journal", ignored);
        return file;
    }
    std::string folder;
    std::vector<WriterBenchMedium*> media;
    std::vector<std::string> paths;
};

// Built on the first call and kept until the program exits. The benchmarks call it ahead of their
// loops, so making 100,000 media is not timed.
WriterBenchData& writerBenchData()
{
    static WriterBenchData data;
    return data;
}

void MediaInsertsThroughTheWriter(benchmark::State& state)
{
    WriterBenchData& data = writerBenchData();
    for (auto _ : state)
    {
        state.PauseTiming();
        FNPath where = FNPath::fromNative(data.fresh("writer.db"), FPath::kFile);
        auto* base = new WzMedia::MediaBase(&where);
        state.ResumeTiming();
        for (WriterBenchMedium* medium : data.media) base->insert(medium, false);
        // insert queues its work, so without this wait the loop would time the queueing and not
        // the writing.
        if (!base->getWriter()->waitIdle(600000)) state.SkipWithError("the writer did not finish");
        state.PauseTiming();
        base->releaseRef();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWriterBenchMedia);
}
BENCHMARK(MediaInsertsThroughTheWriter)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same rows with one prepared statement in one transaction, on the
// schema the database made.
void MediaInsertsPlainPrepared(benchmark::State& state)
{
    WriterBenchData& data = writerBenchData();
    for (auto _ : state)
    {
        state.PauseTiming();
        // The inner scope ends the MediaBase once its schema is made, before a second connection
        // opens the file and asks for an exclusive lock.
        std::string file = data.fresh("plain.db");
        {
            FNPath where = FNPath::fromNative(file, FPath::kFile);
            WzMedia::MediaBase schema(&where);
        }
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT OR IGNORE INTO media (url, depth, FileName, f_FileName, FileSize, f_FileSize) "
                           "VALUES (?,?,?,?,?,?)",
                           -1, &insert, nullptr);
        for (size_t i = 0; i < data.paths.size(); ++i)
        {
            std::string url = "file://1" + data.paths[i];
            std::string name = data.paths[i].substr(data.paths[i].rfind('/') + 1);
            // SQLite refuses new bindings on a statement that has been stepped and not reset. On
            // the first row the reset does nothing.
            sqlite3_reset(insert);
            // SQLITE_TRANSIENT makes SQLite copy the text; url and name are gone at the end of
            // each turn.
            sqlite3_bind_text(insert, 1, url.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 2, 3);
            sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 4, 8);
            sqlite3_bind_int64(insert, 5, 1000 + static_cast<int64>(i));
            sqlite3_bind_int64(insert, 6, 8);
            sqlite3_step(insert);
        }
        // The statement has to be finalized before the connection is closed, as sqlite3_close
        // refuses while one is open. COMMIT stays in the timed part because it completes the
        // write.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWriterBenchMedia);
}
BENCHMARK(MediaInsertsPlainPrepared)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
