// The writer thread against a real file: when it starts, the order it takes
// works in, what inserts, updates, removals and moves do to the rows (exact
// prefixes, no wildcards), what observers hear, the commit window, a work
// that throws, a kill in the middle of a batch, and its end.

#include "media/database/mediabasewriter.h"
#include "media/lists/medialist.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/database/mediabase.h"
#include "media/database/mediatable.h"
#include "media/database/sqlitedatabase.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "platform/files/volumes.h"
#include "testsupport/killwhilesaving.h"
#include "testsupport/testsupport.h"

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

namespace
{

using DatabaseTesting::cli;

// A medium with an attribute set and its file path.
class WriterTestMedium : public WzMedia::IMedium, public CmObject
{
public:
    explicit WriterTestMedium(const std::string& path)
    {
        if (!path.empty())
            info.setAttribute("FilePath",
                              Variant(static_cast<Veltraxon::FUnknown*>(new FNPath(FNPath::fromNative(path, 0)))), 0);
    }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMedium::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMedium*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    WzMedia::IAttributes* getInfo() override { return &info; }
    bool saveInfo() override { return false; }
    bool setChunkEnabled(const char*, bool) override { return false; }
    bool canWrite() override { return false; }
    bool isAvailable() override { return true; }

    WriterTestMedium* text(const char* id, const char16* value, uint32 flags = 0)
    {
        info.setAttribute(id, Variant(value), flags);
        return this;
    }
    WriterTestMedium* integer(const char* id, int64 value, uint32 flags = 0)
    {
        info.setAttribute(id, Variant(value), flags);
        return this;
    }

    WzMedia::PAttributes info;
};

// A work that runs a function on the writer thread.
class WriterTestWork : public WzMedia::DataBaseWork
{
public:
    WriterTestWork(std::function<void(WzMedia::MediaBaseWriter&)> body, bool notify = false,
                   bool exclusive = false)
        : DataBaseWork(notify), body(std::move(body)), exclusive(exclusive)
    {
    }
    CmObject* clone() const override { return nullptr; }
    void execute(WzMedia::MediaBaseWriter& writer) override { body(writer); }
    bool isExclusive() const override { return exclusive; }
    std::function<void(WzMedia::MediaBaseWriter&)> body;
    bool exclusive;
};

// Counts the batches it hears of and the items in each.
class WriterTestObserver : public WzMedia::IDataBaseObserver, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IDataBaseObserver::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IDataBaseObserver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void databaseChanged(const CmArray& changes) override
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<int32> kinds;
        for (int32 i = 0; i < changes.count(); ++i)
        {
            kinds.push_back(static_cast<WzMedia::DataBaseWork*>(changes.at(i))->getChangeKind());
            times.push_back(static_cast<WzMedia::DataBaseWork*>(changes.at(i))->getTime());
        }
        batches.push_back(kinds);
    }
    void databaseClosed() override { ++closed; }

    std::mutex lock;
    std::vector<std::vector<int32>> batches;
    std::vector<int32> times;
    std::atomic<int> closed{0};
};

class MediaBaseWriterTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo", folder.at("sys"));
        FNPath where = FNPath::fromNative(file, FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
    }
    void TearDown() override
    {
        base.reset();
        Platform::setVolumeSources("", "");
        StandardRegistry::TearDown();
    }
    WzMedia::MediaBaseWriter& writer() { return *base->getWriter(); }
    void settle() { ASSERT_TRUE(writer().waitIdle(120000)); }
    void insert(WriterTestMedium* medium, bool notify = false)
    {
        base->insert(medium, notify);
        medium->release();
    }
    void insertPaths(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths)
        {
            std::u16string name(path.begin() + static_cast<long>(path.rfind('/') + 1), path.end());
            insert((new WriterTestMedium(path))->text("FileName", name.c_str()));
        }
        settle();
    }
    // The urls below file://1/, in order, with their depths.
    std::string rows()
    {
        settle();
        return cli(file, "SELECT url, depth, FileName FROM media ORDER BY url");
    }
    // A work that holds the writer until `open` is set; an exclusive one
    // runs outside every batch transaction.
    WzMedia::DataBaseWork* gate(bool exclusive = false)
    {
        return new WriterTestWork(
            [this](WzMedia::MediaBaseWriter&) {
                held = true;
                auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
                while (!open && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            false, exclusive);
    }

    // Until the gate holds the writer.
    bool waitHeld()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!held && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return held;
    }

    QuivraTesting::TempFolder folder{"mediawriter"};
    std::string file = folder.at("karnbox.db");
    std::unique_ptr<WzMedia::MediaBase> base;
    std::atomic<bool> held{false}, open{false};
};

TEST_F(MediaBaseWriterTest, TheFirstInsertStartsTheThreadAtTheLowestLevel)
{
    EXPECT_FALSE(writer().isStarted());
    insert((new WriterTestMedium("/m/a.wav"))->text("FileName", u"a.wav"));
    EXPECT_TRUE(writer().isStarted());
    EXPECT_EQ(writer().getPriority(), 0);
    EXPECT_STREQ(writer().getName(), "mediabase writer");
    EXPECT_EQ(rows(), R"([{"url":"file://1/m/a.wav","depth":2,"FileName":"a.wav"}])");
}

TEST_F(MediaBaseWriterTest, ASchemaWorkQueuedBehindInsertsRunsBeforeThem)
{
    writer().enqueue(gate());
    for (int i = 0; i < 500; ++i)
        insert((new WriterTestMedium("/m/" + std::to_string(i) + ".wav"))->text("LateColumn", u"x"));
    auto* late = new WzMedia::StringAttributeHandler("LateColumn", u"Late");
    WzMedia::AttributeRegistry::instance().addHandler(late);
    EXPECT_TRUE(base->addAttribute(late));
    ASSERT_TRUE(waitHeld());
    EXPECT_EQ(writer().countQueued(), 502) << "the inserts, the row of their volume and the column";
    open = true;
    settle();
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM media WHERE LateColumn = 'x'"), R"([{"n":500}])");
    EXPECT_TRUE(base->getTable()->hasColumn("LateColumn"));
}

TEST_F(MediaBaseWriterTest, InsertsKeepTheStoredRowAndUpdatesReplaceIt)
{
    insert((new WriterTestMedium("/m/a.wav"))->text("FileName", u"a.wav", 6)->integer("MediaRating", 3));
    settle();
    insert((new WriterTestMedium("/m/a.wav"))->text("FileName", u"other.wav")->integer("MediaRating", 4));
    // Read once the second insert is written: before, the read proves
    // nothing, and meets the writer's lock now and then.
    settle();
    EXPECT_EQ(cli(file, "SELECT FileName, f_FileName, MediaRating FROM media"),
              R"([{"FileName":"a.wav","f_FileName":6,"MediaRating":3}])");
    // An update writes every column: one without a value gets NULL in both.
    auto* changed = (new WriterTestMedium("/m/a.wav"))->integer("MediaRating", 5, 2);
    base->update(changed, false);
    changed->release();
    settle();
    EXPECT_EQ(cli(file, "SELECT url, FileName, f_FileName, MediaRating, f_MediaRating FROM media"),
              R"([{"url":"file://1/m/a.wav","FileName":null,"f_FileName":null,"MediaRating":5,"f_MediaRating":2}])");
    // A medium without a path writes nothing.
    insert((new WriterTestMedium(""))->text("FileName", u"lost.wav"));
    settle();
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM media"), R"([{"n":1}])");
}

// Removing a folder takes exactly what lies below it: not a sibling that
// starts with its name, another case, nor what "_" and "%" would match.
TEST_F(MediaBaseWriterTest, RemovingAFolderTakesExactlyWhatIsBelowIt)
{
    const std::vector<std::string> paths = {"/x/A",      "/x/A/1.wav", "/x/A/s/2.wav", "/x/AB/3.wav",
                                            "/x/a/4.wav", "/x/A_/5.wav", "/x/A%/6.wav"};
    struct Case
    {
        const char* folder;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"/x/A", {"/x/A%/6.wav", "/x/A_/5.wav", "/x/AB/3.wav", "/x/a/4.wav"}},
        {"/x/A_", {"/x/A", "/x/A%/6.wav", "/x/A/1.wav", "/x/A/s/2.wav", "/x/AB/3.wav", "/x/a/4.wav"}},
        {"/x/A%", {"/x/A", "/x/A/1.wav", "/x/A/s/2.wav", "/x/AB/3.wav", "/x/A_/5.wav", "/x/a/4.wav"}},
        {"/x/A/s/2.wav", {"/x/A", "/x/A%/6.wav", "/x/A/1.wav", "/x/AB/3.wav", "/x/A_/5.wav", "/x/a/4.wav"}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.folder);
        ASSERT_TRUE(DatabaseTesting::execSql(file, "DELETE FROM media"));
        insertPaths(paths);
        FNPath folderPath = FNPath::fromNative(each.folder, FPath::kFolder);
        base->remove(&folderPath, false);
        std::string expected;
        std::vector<std::string> left = each.left;
        for (std::string& path : left) path = "file://1" + path;
        std::sort(left.begin(), left.end());
        for (const std::string& url : left) expected += std::string(expected.empty() ? "" : ",") + "{\"url\":\"" + url + "\"}";
        settle();
        EXPECT_EQ(cli(file, "SELECT url FROM media ORDER BY url"), "[" + expected + "]");
    }
}

TEST_F(MediaBaseWriterTest, MovingAFolderRewritesWhatIsBelowItAndShiftsDepths)
{
    insertPaths({"/x/A", "/x/A/1.wav", "/x/A/s/2.wav", "/x/A/s/3.wav", "/x/AB/4.wav", "/y/z/B/3.wav.keep"});
    insertPaths({"/y/z/B/s/3.wav"});
    FNPath from = FNPath::fromNative("/x/A", FPath::kFolder);
    FNPath to = FNPath::fromNative("/y/z/B", FPath::kFolder);
    base->move(&from, &to, false);
    EXPECT_EQ(rows(), "["
                      R"({"url":"file://1/x/A/s/3.wav","depth":4,"FileName":"3.wav"},)"
                      R"({"url":"file://1/x/AB/4.wav","depth":3,"FileName":"4.wav"},)"
                      R"({"url":"file://1/y/z/B","depth":3,"FileName":"B"},)"
                      R"({"url":"file://1/y/z/B/1.wav","depth":4,"FileName":"1.wav"},)"
                      R"({"url":"file://1/y/z/B/3.wav.keep","depth":4,"FileName":"3.wav.keep"},)"
                      R"({"url":"file://1/y/z/B/s/2.wav","depth":5,"FileName":"2.wav"},)"
                      R"({"url":"file://1/y/z/B/s/3.wav","depth":5,"FileName":"3.wav"}])")
        << "a row whose new address is taken stays where it was";

    // Back up to a shallower folder with characters that count as one each.
    FNPath umlaut = FNPath::fromNative("/Bläser", FPath::kFolder);
    base->move(&to, &umlaut, false);
    settle();
    EXPECT_EQ(cli(file, "SELECT url, depth FROM media WHERE url LIKE 'file://1/Bl%' ORDER BY url"),
              "[{\"url\":\"file://1/Bl\xc3\xa4ser\",\"depth\":1},"
              "{\"url\":\"file://1/Bl\xc3\xa4ser/1.wav\",\"depth\":2},"
              "{\"url\":\"file://1/Bl\xc3\xa4ser/3.wav.keep\",\"depth\":2},"
              "{\"url\":\"file://1/Bl\xc3\xa4ser/s/2.wav\",\"depth\":3},"
              "{\"url\":\"file://1/Bl\xc3\xa4ser/s/3.wav\",\"depth\":3}]");
    // From there: the old address counts its characters, not its bytes.
    FNPath plain = FNPath::fromNative("/C", FPath::kFolder);
    base->move(&umlaut, &plain, false);
    settle();
    EXPECT_EQ(cli(file, "SELECT url FROM media WHERE url LIKE 'file://1/C%' ORDER BY url"),
              R"([{"url":"file://1/C"},{"url":"file://1/C/1.wav"},{"url":"file://1/C/3.wav.keep"},)"
              R"({"url":"file://1/C/s/2.wav"},{"url":"file://1/C/s/3.wav"}])");
}

TEST_F(MediaBaseWriterTest, ObserversHearOneCallPerBatchOfNotifiedWorks)
{
    auto* observer = new WriterTestObserver;
    base->addObserver(observer);
    insert((new WriterTestMedium("/m/a.wav"))->text("FileName", u"a.wav"));
    settle();
    EXPECT_TRUE(observer->batches.empty()) << "nothing notified, nobody told";

    writer().enqueue(gate());
    insert((new WriterTestMedium("/m/b.wav"))->text("FileName", u"b.wav"), true);
    insert((new WriterTestMedium("/m/c.wav"))->text("FileName", u"c.wav"));
    open = true;
    settle();
    EXPECT_EQ(observer->batches, (std::vector<std::vector<int32>>{{2}}));

    base->removeObserver(observer);
    insert((new WriterTestMedium("/m/d.wav")), true);
    settle();
    EXPECT_EQ(observer->batches.size(), 1u);
    base->addObserver(observer);
    base.reset();
    EXPECT_EQ(observer->closed.load(), 1);
    observer->release();
}

// A result list skips the notices older than itself: a row queued before the
// list was made but committed after the list's query read the database must
// still reach it, so a notice dates from its commit, not from its queueing.
TEST_F(MediaBaseWriterTest, ANoticeDatesFromTheCommitOfItsChange)
{
    auto* observer = new WriterTestObserver;
    base->addObserver(observer);
    writer().enqueue(gate());
    ASSERT_TRUE(waitHeld());
    const int32 queued = WzMedia::MediaList::changeClock();
    insert((new WriterTestMedium("/m/late.wav"))->text("FileName", u"late.wav"), true);
    // A list made now, while the row waits for the writer.
    int32 listMade = WzMedia::MediaList::changeClock();
    while (listMade <= queued)
    {
        std::this_thread::yield();
        listMade = WzMedia::MediaList::changeClock();
    }
    open = true;
    settle();
    ASSERT_EQ(observer->times.size(), 1u);
    EXPECT_GE(observer->times[0], listMade) << "the notice would be older than a list made before the commit";
    base->removeObserver(observer);
    observer->release();
}

TEST_F(MediaBaseWriterTest, AWorkThatThrowsDoesNotStopTheThread)
{
    auto* observer = new WriterTestObserver;
    base->addObserver(observer);
    writer().enqueue(gate());
    writer().enqueue(new WriterTestWork([](WzMedia::MediaBaseWriter&) { throw std::runtime_error("broken"); }, true));
    insert((new WriterTestMedium("/m/after.wav"))->text("FileName", u"after.wav"), true);
    open = true;
    settle();
    EXPECT_EQ(cli(file, "SELECT FileName FROM media"), R"([{"FileName":"after.wav"}])");
    EXPECT_EQ(observer->batches, (std::vector<std::vector<int32>>{{2}})) << "the broken batch is not reported";
    base->removeObserver(observer);
    observer->release();
}

// A batch commits once 2 s have passed since it began (tested after each
// work), not before. A committed batch leaves no journal beside the file,
// since the next one has not written yet. The writer's clock is moved on,
// so the test waits for no window of its own.
TEST_F(MediaBaseWriterTest, ABatchCommitsWhenItsWindowIsOver)
{
    std::string journal = file + "-journal";
    for (int32 ahead : {2001, 0})
    {
        SCOPED_TRACE(ahead);
        std::atomic<int> journalInBatch{-1};
        open = false;
        // The batch begins with the insert, after the gate.
        writer().enqueue(gate(true));
        insert((new WriterTestMedium("/w/" + std::to_string(ahead)))->text("FileName", u"w"));
        writer().enqueue(new WriterTestWork([ahead](WzMedia::MediaBaseWriter& w) { w.advanceClock(ahead); }));
        writer().enqueue(new WriterTestWork(
            [&](WzMedia::MediaBaseWriter&) { journalInBatch = std::filesystem::exists(journal) ? 1 : 0; }));
        open = true;
        settle();
        EXPECT_EQ(journalInBatch.load(), ahead > 2000 ? 0 : 1);
        EXPECT_FALSE(std::filesystem::exists(journal)) << "the empty queue commits";
        EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM media WHERE url LIKE '%/w/" + std::to_string(ahead) + "'"),
                  R"([{"n":1}])");
    }
}

// Readers decode rows on their own threads while the writer appends
// columns: each query keeps the snapshot it began with.
TEST_F(MediaBaseWriterTest, ReadersDecodeWhileTheWriterAddsColumns)
{
    insert((new WriterTestMedium("/m/r.wav"))->text("FileName", u"r.wav")->integer("MediaRating", 2));
    settle();
    std::atomic<bool> done{false};
    std::atomic<int> decoded{0}, wrong{0};
    std::thread reader([&] {
        while (!done || decoded < 20)
        {
            const WzMedia::MediaColumns& snapshot = base->getTable()->columns();
            Sqlite::Query query(*base->getDatabase(), "SELECT * FROM media", true);
            Sqlite::Transaction transaction(query);
            query.begin();
            if (!query.step()) continue;
            WzMedia::PAttributes attributes;
            WzMedia::MediaTable::readRow(query, attributes, snapshot);
            if (AttributeTesting::textOf(attributes, "FileName") == "r.wav" &&
                AttributeTesting::textOf(attributes, "MediaRating") == "2")
                ++decoded;
            else
                ++wrong;
        }
    });
    for (int i = 0; i < 8; ++i)
    {
        std::string id = "Added" + std::to_string(i);
        auto* handler = new WzMedia::StringAttributeHandler(id.c_str(), u"Added");
        WzMedia::AttributeRegistry::instance().addHandler(handler);
        base->addAttribute(handler);
    }
    settle();
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(base->getTable()->hasColumn("Added7"));
}

TEST_F(MediaBaseWriterTest, TheEndJoinsTheThreadAndDropsWhatIsQueued)
{
    auto* medium = (new WriterTestMedium("/m/never.wav"))->text("FileName", u"never.wav");
    writer().enqueue(new WriterTestWork([](WzMedia::MediaBaseWriter& w) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!w.isStopping() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    for (int i = 0; i < 20; ++i) base->insert(medium, false);
    EXPECT_EQ(medium->getRefCount(), 21);
    base.reset();
    EXPECT_EQ(medium->getRefCount(), 1) << "the queued works are gone";
    medium->release();
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM media"), R"([{"n":0}])");
    EXPECT_EQ(cli(file, "PRAGMA integrity_check"), R"([{"integrity_check":"ok"}])");
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUIVRA_WRITER_TEST_NO_FORK 1
#endif
#endif
// Killed in the middle of writing, the file stays sound: the journal rolls
// the open batch back at the next open. The children are forks that start
// the writer, which the thread sanitizer refuses in a forked child of a
// process with threads: the debug tree runs it.
#ifndef QUIVRA_WRITER_TEST_NO_FORK
TEST_F(MediaBaseWriterTest, AKillInTheMiddleOfABatchLeavesASoundFile)
{
    base.reset();
    QuivraTesting::KillWhileSaving killing;
    killing.kills = 40;
    killing.save = [&](int n) {
        FNPath where = FNPath::fromNative(file, FPath::kFile);
        WzMedia::MediaBase saving(&where);
        FNPath folderPath = FNPath::fromNative("/k", FPath::kFolder);
        saving.remove(&folderPath, false);
        for (int i = 0; i < 200; ++i)
        {
            auto* medium = (new WriterTestMedium("/k/" + std::to_string(i) + ".wav"))
                               ->text("FileName", u"k")
                               ->integer("MediaRating", n % 2);
            saving.insert(medium, false);
            medium->release();
        }
        return saving.getWriter()->waitIdle(120000);
    };
    killing.inspect = [&]() -> std::string {
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return "does not open";
        std::string verdict;
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "?";
                return 0;
            },
            &verdict, nullptr);
        sqlite3_close(db);
        return verdict == "ok" ? std::string() : "integrity: " + verdict;
    };
    const auto report = killing.run();
    EXPECT_EQ(report.broken, "");
    EXPECT_EQ(report.faults, std::vector<std::string>{});
    EXPECT_GT(report.killed, 0);
}
#endif
#undef QUIVRA_WRITER_TEST_NO_FORK

} // namespace
