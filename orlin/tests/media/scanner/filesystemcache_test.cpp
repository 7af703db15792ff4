// The folder scan against a real folder tree and a real database: new files
// inserted in groups of ten with a batch each, rows of deleted files and
// folders removed, changed files updated with notice, folders already
// scanned left alone, hidden and excluded entries skipped, and the direct
// walk that answers without the database.

#include "media/scanner/filesystemcache.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/lists/medialist.h"
#include "media/lists/mediareceiver.h"
#include "media/scanner/scanstates.h"

#include "base/files/fnfilesystem.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "platform/files/standardfolders.h"
#include "platform/files/volumes.h"
#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include "audio/media/mediafilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using DatabaseTesting::cli;

class ScanTestReceiver : public WzMedia::IMediaReceiver, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMediaReceiver::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMediaReceiver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void receive(CmContainer* collection) override
    {
        sizes.push_back(collection->count());
        for (int32 i = 0; i < collection->count(); ++i)
        {
            auto* medium = static_cast<WzMedia::DatabaseMedium*>(collection->at(i));
            if (medium->getRealMedium(false)) ++attached;
        }
        collection->releaseRef();
    }
    void finish() override { finished = true; }
    void reset() override { finished = false; }
    void beginWork() override { ++work; }
    void endWork() override { --work; }
    bool isFinished() override { return finished; }
    bool isDone() override { return false; }
    bool isBusy() override { return work > 0; }
    int32 getBatchSize() override { return 1000; }
    int64 getStartTime() override { return 0; }
    uint32 getClientId() override { return 1; }

    std::vector<int32> sizes;
    int attached = 0;
    std::atomic<bool> finished{false};
    std::atomic<int> work{0};
};

class ScanTestObserver : public WzMedia::IDataBaseObserver, public CmObject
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
        for (int32 i = 0; i < changes.count(); ++i)
            kinds.push_back(static_cast<WzMedia::DataBaseWork*>(changes.at(i))->getChangeKind());
    }
    void databaseClosed() override {}

    std::mutex lock;
    std::vector<int32> kinds;
};

class FileSystemCacheTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        base->addObserver(observer);
        std::filesystem::create_directories(root);
        // The folder is this cache's: the process's scan (which an earlier
        // test's start-up may have installed) keeps out of it.
        const WzMedia::ScanStates::ScanRequester kept = WzMedia::ScanStates::setScanRequester(nullptr);
        states.includeFolder(root, false);
        WzMedia::ScanStates::setScanRequester(kept);
        cache = std::make_unique<WzMedia::FileSystemCache>(*base, states);
        cache->setPacing(0, 0);
    }
    // The file names a list shows once it has taken every update, sorted.
    static std::vector<std::string> listedNames(WzMedia::MediaList& list)
    {
        bool more = true;
        while (more) list.update(more);
        std::vector<std::string> names;
        for (int32 i = 0; i < list.count(); ++i)
            names.push_back(std::filesystem::path(WzMedia::MediaItem::pathKeyOf(list.itemAt(i)->getAttributes()))
                                .filename()
                                .string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void TearDown() override
    {
        base->removeObserver(observer);
        cache.reset();
        base.reset();
        observer->releaseRef();
        StandardRegistry::TearDown();
    }
    void file(const std::string& relative)
    {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + relative).parent_path());
        std::ofstream(root + "/" + relative) << "x";
    }
    // Scans the root and waits for the writer.
    ScanTestReceiver* scan(bool forced, bool notify = false, WzMedia::Filter* filter = nullptr)
    {
        WzMedia::ScanFileSysArgs request;
        auto* receiver = new ScanTestReceiver;
        request.setReceiver(receiver);
        request.setFilter(filter);
        request.addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
        request.forced = forced;
        request.notify = notify;
        cache->scanPaths(request);
        EXPECT_EQ(receiver->work, 0);
        EXPECT_TRUE(base->getWriter()->waitIdle(120000));
        return receiver;
    }
    std::string rows()
    {
        return cli(folder.at("karnbox.db"), "SELECT FileName FROM media ORDER BY url");
    }

    QuivraTesting::TempFolder folder{"folderscan"};
    DatabaseTesting::TestVolumes volumes{folder.at("sys")};
    std::string root = folder.at("media");
    std::unique_ptr<WzMedia::MediaBase> base;
    WzMedia::ScanStates states{false};
    std::unique_ptr<WzMedia::FileSystemCache> cache;
    ScanTestObserver* observer = new ScanTestObserver;
};

TEST_F(FileSystemCacheTest, NewFilesGoInGroupsOfTenWithABatchEach)
{
    for (int i = 0; i < 25; ++i) file(std::to_string(100 + i) + ".wav");
    ScanTestReceiver* receiver = scan(false);
    EXPECT_EQ(receiver->sizes, (std::vector<int32>{10, 10, 5}));
    EXPECT_EQ(receiver->attached, 0) << "the batch's media are detached from the scanned ones";
    receiver->release();
    EXPECT_EQ(cli(folder.at("karnbox.db"), "SELECT count(*) AS n FROM media"), R"([{"n":25}])");
    EXPECT_TRUE(observer->kinds.empty()) << "the request asked for no notice";
    EXPECT_EQ(states.getState(root) & WzMedia::kScanStateMask, WzMedia::kScanComplete);
}

TEST_F(FileSystemCacheTest, RowsOfWhatLeftTheDiskGoWithEverythingBelow)
{
    file("a.wav");
    file("b.wav");
    file("sub/c.wav");
    file("sub/deeper/d.wav");
    scan(false)->release();
    EXPECT_EQ(rows(), R"([{"FileName":"a.wav"},{"FileName":"b.wav"},{"FileName":"sub"},{"FileName":"c.wav"},)"
                      R"({"FileName":"deeper"},{"FileName":"d.wav"}])");
    std::filesystem::remove(root + "/b.wav");
    std::filesystem::remove_all(root + "/sub");
    scan(true)->release();
    EXPECT_EQ(rows(), R"([{"FileName":"a.wav"}])");
}

TEST_F(FileSystemCacheTest, AChangedFileIsUpdatedWithNoticeAndAScannedFolderIsLeftAlone)
{
    file("a.wav");
    file("b.wav");
    scan(false)->release();
    ASSERT_TRUE(observer->kinds.empty());
    // Another modification second: the file was written since.
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/a.wav").c_str(), times, 0), 0);
    file("late.wav");
    scan(false)->release();
    EXPECT_EQ(cli(folder.at("karnbox.db"), "SELECT count(*) AS n FROM media"), R"([{"n":2}])")
        << "a folder scanned before is not listed unless forced";
    scan(true, false)->release();
    EXPECT_EQ(cli(folder.at("karnbox.db"), "SELECT FileDModified FROM media WHERE FileName='a.wav'"),
              R"([{"FileDModified":1000000000}])");
    EXPECT_EQ(observer->kinds, std::vector<int32>{WzMedia::IDataBaseChangeItem::kUpdated})
        << "the update notifies, the insert of late.wav does not";
}

TEST_F(FileSystemCacheTest, HiddenFilesTheInsideOfExcludedFoldersAndRefusedMediaStayOut)
{
    file(".hidden.wav");
    file("kick.wav");
    file("snare.wav");
    file("skip/x.wav");
    file("keep/y.wav");
    states.excludeFolder(root + "/skip", false);
    auto* kicks = new WzMedia::Condition("FileName", Variant(u"kick"), WzMedia::Condition::kContains, false);
    ScanTestReceiver* receiver = scan(false, false, kicks);
    EXPECT_EQ(receiver->sizes, std::vector<int32>{1}) << "the filter decides what the receiver hears";
    receiver->release();
    // The excluded folder is listed (the browser can show it), its files are not.
    EXPECT_EQ(rows(), R"([{"FileName":"keep"},{"FileName":"y.wav"},{"FileName":"kick.wav"},{"FileName":"skip"},)"
                      R"({"FileName":"snare.wav"}])");
}

// A receiver that finishes once it received a batch of that many media.
class FinishingReceiver : public ScanTestReceiver
{
public:
    explicit FinishingReceiver(int32 size) : size(size) {}
    void receive(CmContainer* collection) override
    {
        const bool big = collection->count() >= size;
        ScanTestReceiver::receive(collection);
        if (big) finish();
    }
    const int32 size;
};

// Stopped inside the deepest, last folder of the tree: no folder above it
// counts as scanned, so the next scan goes down there again and finds the
// rest.
TEST_F(FileSystemCacheTest, AStopInsideTheLastSubFolderLeavesTheFoldersAboveUnfinished)
{
    for (char name = 'a'; name <= 'l'; ++name)
        file(std::string("Outer/Inner/") + name + ".wav");
    WzMedia::ScanFileSysArgs request;
    // The first ten files of the inner folder come as one batch.
    auto* receiver = new FinishingReceiver(10);
    request.setReceiver(receiver);
    request.addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
    request.recursive = true;
    cache->scanPaths(request);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    ASSERT_TRUE(receiver->isFinished()) << "the stop came inside the inner folder";
    receiver->release();
    for (const std::string& path : {root, root + "/Outer", root + "/Outer/Inner"})
        EXPECT_NE(states.getState(path) & WzMedia::kScanStateMask, WzMedia::kScanComplete) << path;

    WzMedia::ScanFileSysArgs again;
    auto* whole = new ScanTestReceiver;
    again.setReceiver(whole);
    again.addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
    again.recursive = true;
    cache->scanPaths(again);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    whole->release();
    EXPECT_EQ(cli(folder.at("karnbox.db"), "SELECT count(*) AS n FROM media WHERE FileName LIKE '%.wav'"),
              R"([{"n":12}])");
    EXPECT_EQ(states.getState(root) & WzMedia::kScanStateMask, WzMedia::kScanComplete);
}

TEST_F(FileSystemCacheTest, AReceiverFinishedBeforeTheScanStopsIt)
{
    file("a.wav");
    WzMedia::ScanFileSysArgs request;
    auto* receiver = new ScanTestReceiver;
    receiver->finished = true;
    request.setReceiver(receiver);
    request.addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
    cache->scanPaths(request);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_TRUE(receiver->sizes.empty());
    receiver->release();
    EXPECT_EQ(rows(), "");
}

TEST_F(FileSystemCacheTest, TheDirectWalkAnswersWithoutTheDatabase)
{
    file("a.wav");
    file("sub/b.wav");
    file(".c.wav");
    WzMedia::ScanFileSysArgs request;
    auto* receiver = new ScanTestReceiver;
    request.setReceiver(receiver);
    request.addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
    request.recursive = true;
    cache->walkPaths(request);
    EXPECT_EQ(receiver->sizes, (std::vector<int32>{2, 1})) << "a.wav and sub, then b.wav";
    receiver->release();
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_EQ(rows(), "");
}

// A tree deeper than any the database addresses (a pack's listing, a
// hostile disk) is entered down to the depth limit, by the scan and the
// walk alike: the folder at the limit is stored, nothing inside it.
TEST_F(FileSystemCacheTest, TheScanAndTheWalkEnterFoldersDownToTheDepthLimit)
{
    constexpr int32 kLimit = WzMedia::FileSystemCache::kMaxScanDepth;
    std::string deep;
    for (int32 level = 0; level < kLimit + 3; ++level)
        deep += "d/";
    file(deep + "deepest.wav");
    file("top.wav");

    ScanTestReceiver* scanned = scan(false);
    scanned->release();
    // The root's entries, then one folder a level down to the limit.
    EXPECT_EQ(cli(folder.at("karnbox.db"), "SELECT count(*) AS n FROM media WHERE FileName = 'd'"),
              "[{\"n\":" + std::to_string(kLimit + 1) + "}]");
    EXPECT_EQ(cli(folder.at("karnbox.db"), "SELECT count(*) AS n FROM media WHERE FileName = 'deepest.wav'"),
              "[{\"n\":0}]");
    EXPECT_EQ(cli(folder.at("karnbox.db"), "SELECT count(*) AS n FROM media WHERE FileName = 'top.wav'"),
              "[{\"n\":1}]");

    WzMedia::ScanFileSysArgs request;
    auto* walked = new ScanTestReceiver;
    request.setReceiver(walked);
    request.addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
    request.recursive = true;
    cache->walkPaths(request);
    int32 offered = 0;
    for (int32 size : walked->sizes)
        offered += size;
    EXPECT_EQ(offered, kLimit + 2) << "top.wav and a folder on each level down to the limit";
    walked->release();
}

TEST_F(FileSystemCacheTest, TheItemScanInsertsNewUpdatesChangedAndRetriesWhatItCannotRead)
{
    file("a.wav");
    FNPath a = FNPath::fromNative(root + "/a.wav", FPath::kFile);
    WzMedia::ScanFileSysArgs quiet;
    cache->scanItem(a, quiet);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_EQ(rows(), R"([{"FileName":"a.wav"}])");
    EXPECT_TRUE(observer->kinds.empty()) << "inserted without notice, as asked";

    // Unchanged: nothing is written, even with notice asked for.
    WzMedia::ScanFileSysArgs noticed;
    noticed.notify = true;
    cache->scanItem(a, noticed);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_TRUE(observer->kinds.empty());
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/a.wav").c_str(), times, 0), 0);
    cache->scanItem(a, noticed);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_EQ(observer->kinds, std::vector<int32>{WzMedia::IDataBaseChangeItem::kUpdated});
    EXPECT_EQ(cli(folder.at("karnbox.db"), "SELECT FileDModified FROM media"), R"([{"FileDModified":1000000000}])");

    // What cannot be read is tried again later, one try fewer left.
    std::vector<std::pair<int32, int32>> retries;
    cache->setRescanTimer([&retries](WzMedia::FileSystemCache&, int32 delay, WzMedia::ScanFileSysArgs* args) {
        retries.emplace_back(delay, args->retriesLeft);
        args->releaseRef();
    });
    FNPath missing = FNPath::fromNative(root + "/missing.wav", FPath::kFile);
    cache->scanItem(missing, noticed);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_EQ(retries, (std::vector<std::pair<int32, int32>>{{500, 4}}));
    EXPECT_EQ(rows(), R"([{"FileName":"a.wav"}])");

    // A receiver already finished stops it before anything is looked at.
    file("b.wav");
    auto* receiver = new ScanTestReceiver;
    receiver->finished = true;
    noticed.setReceiver(receiver);
    FNPath b = FNPath::fromNative(root + "/b.wav", FPath::kFile);
    cache->scanItem(b, noticed);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_EQ(rows(), R"([{"FileName":"a.wav"}])");
    EXPECT_EQ(receiver->work, 0);
    receiver->release();
}

// A browser's look-up through the cache's threads: the stored rows at once,
// then the scan on the client's look-up thread brings what is new on disk.
TEST_F(FileSystemCacheTest, ALookUpAnswersFromTheDatabaseThenScansOnTheClientsThread)
{
    file("a.wav");
    file("b.wav");
    scan(false)->release();
    file("c.wav");
    cache->setThreadPacing(0, 0);
    cache->addClient(1);
    auto* receiver = new ScanTestReceiver;
    WzMedia::ScanFileSysArgs request;
    request.setReceiver(receiver);
    request.addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
    request.forced = true;
    cache->lookup(request);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    FNPath c = FNPath::fromNative(root + "/c.wav", FPath::kFile);
    WzMedia::DatabaseMedium* found = nullptr;
    while (!(found = base->findMedium(c)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(found, nullptr) << "the look-up's scan stored the new file";
    found->releaseRef();
    // The threads end before the receiver is read.
    cache->shutdown();
    int32 heard = 0;
    for (int32 size : receiver->sizes) heard += size;
    EXPECT_EQ(heard, 3) << "a.wav and b.wav from the database, then c.wav from the scan";
    ASSERT_FALSE(receiver->sizes.empty());
    EXPECT_EQ(receiver->sizes.back(), 1);
    EXPECT_EQ(receiver->work, 0) << "every step that began its work ended it";
    receiver->release();
}

// The cache's own folder scan, with the look-up's scan of the shown folders
// (scanPaths) held until the test lets it go; counts the folder scans and
// the look-up scans that ended.
class HeldLookupScan : public WzMedia::IFolderScan
{
public:
    explicit HeldLookupScan(WzMedia::IFolderScan& own) : own(own) {}
    void scanItem(FNPath& path, WzMedia::ScanFileSysArgs& args) override { own.scanItem(path, args); }
    void scanFolder(FNPath& path, WzMedia::ScanFileSysArgs& args) override
    {
        own.scanFolder(path, args);
        std::lock_guard<std::mutex> guard(lock);
        ++folders;
        changed.notify_all();
    }
    void lookupMedia(WzMedia::ScanFileSysArgs& args) override { own.lookupMedia(args); }
    void scanPaths(WzMedia::ScanFileSysArgs& args) override
    {
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [this] { return released; });
        }
        own.scanPaths(args);
        std::lock_guard<std::mutex> guard(lock);
        ++lookups;
        changed.notify_all();
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
    bool waitFor(const int& counter)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(120), [&counter] { return counter > 0; });
    }

    WzMedia::IFolderScan& own;
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    int folders = 0;
    int lookups = 0;
};

// A browser's look-up of one folder scans it twice at once: its own scan,
// which offers the browser what the database lacked, and the cache's
// background scan. What the background scan stores first, the look-up's scan
// finds stored and does not offer; the browser's list still shows it.
TEST_F(FileSystemCacheTest, WhatTheBackgroundScanOfALookUpStoresFirstReachesTheBrowsersList)
{
    file("a.wav");
    file("b.wav");
    const bool ownLimit = !WzMedia::mediaResultLimit();
    WzMedia::createMediaResultLimit();
    auto* list = new WzMedia::MediaList;
    list->setDatabase(base.get());
    FNPath shown = FNPath::fromNative(root, FPath::kFolder);
    auto* location = new FNPath(shown);
    list->setLocation(location);
    location->releaseRef();
    list->setIncludeSubfolders(false);
    auto* files = new WzMedia::Condition("MediaType", Variant("Folder"), WzMedia::Condition::kEquals, true);
    list->setFilter(files);
    files->releaseRef();
    base->addObserver(list);
    HeldLookupScan held(*cache->getFolderScan());
    cache->setFolderScan(&held);
    cache->setThreadPacing(0, 0);
    cache->addClient(7);

    WzMedia::ScanFileSysArgs request;
    auto* receiver = new WzMedia::MediaReceiverImp(list, 7, 1000, false);
    request.setReceiver(receiver);
    receiver->release();
    request.addLocation(new FNPath(shown));
    request.recursive = false;
    cache->lookup(request);
    ASSERT_TRUE(held.waitFor(held.folders)) << "the background scan of the folder ended";
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    held.release();
    ASSERT_TRUE(held.waitFor(held.lookups));
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    cache->shutdown();
    cache->setFolderScan(nullptr);

    EXPECT_EQ(listedNames(*list), (std::vector<std::string>{"a.wav", "b.wav"}));
    base->removeObserver(list);
    list->releaseRef();
    if (ownLimit) WzMedia::releaseMediaResultLimit();
}

// Two browsers show one folder. The first one's look-up scans it and stores
// what the database lacked; the second one's list, which read the database
// before those rows were written, finds the folder scanned when its own
// look-up comes: it hears of the rows only through the writes' notices.
TEST_F(FileSystemCacheTest, WhatALookUpsOwnScanStoresReachesAnotherBrowsersList)
{
    file("a.wav");
    file("b.wav");
    const bool ownLimit = !WzMedia::mediaResultLimit();
    WzMedia::createMediaResultLimit();
    auto* other = new WzMedia::MediaList;
    other->setDatabase(base.get());
    auto* location = new FNPath(FNPath::fromNative(root, FPath::kFolder));
    other->setLocation(location);
    location->releaseRef();
    other->setIncludeSubfolders(true);
    auto* files = new WzMedia::Condition("MediaType", Variant("Folder"), WzMedia::Condition::kEquals, true);
    other->setFilter(files);
    files->releaseRef();
    base->addObserver(other);
    cache->setThreadPacing(0, 0);
    cache->addClient(1);

    // The first browser's look-up: recursive, so no background scan beside.
    auto* receiver = new ScanTestReceiver;
    WzMedia::ScanFileSysArgs request;
    request.setReceiver(receiver);
    request.addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
    request.recursive = true;
    cache->lookup(request);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const auto stored = [&](const char* leaf)
    {
        WzMedia::DatabaseMedium* found = base->findMedium(FNPath::fromNative(root + "/" + leaf, FPath::kFile));
        if (found) found->releaseRef();
        return found != nullptr;
    };
    while (!(stored("a.wav") && stored("b.wav")) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(stored("a.wav") && stored("b.wav")) << "the look-up's scan stored both files";
    cache->shutdown();
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    receiver->release();

    EXPECT_EQ(listedNames(*other), (std::vector<std::string>{"a.wav", "b.wav"}));
    base->removeObserver(other);
    other->releaseRef();
    if (ownLimit) WzMedia::releaseMediaResultLimit();
}

// Hears the media the scans queued for writing, by file name.
class ScanTestCacheObserver : public WzMedia::IFileSystemCacheObserver, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IFileSystemCacheObserver::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IFileSystemCacheObserver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void onFileAdded(WzMedia::IMedium* medium) override
    {
        Variant name;
        if (medium->getInfo() && medium->getInfo()->getAttribute("FileName", name) == 0 &&
            name.getKind() == Variant::kString16 && name.string16)
        {
            Veltraxon::String text(name.string16);
            text.toMultiByte();
            names.push_back(text.text8() ? text.text8() : "");
        }
    }
    std::vector<std::string> names;
};

TEST_F(FileSystemCacheTest, TheCacheObserversHearWhatTheScansWrite)
{
    auto* told = new ScanTestCacheObserver;
    cache->addObserver(told);
    file("a.wav");
    file("b.wav");
    scan(false)->release();
    EXPECT_EQ(told->names, (std::vector<std::string>{"a.wav", "b.wav"})) << "the folder scan's inserts";
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/a.wav").c_str(), times, 0), 0);
    scan(true)->release();
    EXPECT_EQ(told->names, (std::vector<std::string>{"a.wav", "b.wav", "a.wav"})) << "and its updates, not the unchanged";
    file("c.wav");
    FNPath c = FNPath::fromNative(root + "/c.wav", FPath::kFile);
    WzMedia::ScanFileSysArgs request;
    cache->scanItem(c, request);
    // Written before it is looked at again: then it is unchanged.
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    cache->scanItem(c, request);
    EXPECT_EQ(told->names, (std::vector<std::string>{"a.wav", "b.wav", "a.wav", "c.wav"})) << "the item scan's, once";
    cache->removeObserver(told);
    told->releaseRef();
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
}

// A look-up over a stored folder and a removable disk: the stored rows come
// from the database, the disk is listed directly and nothing of it is
// written; the request keeps the locations it came with.
TEST_F(FileSystemCacheTest, ALookUpWalksARemovableDiskWithoutTheDatabase)
{
    file("a.wav");
    scan(false)->release();
    const std::string usb = folder.at("usb");
    std::filesystem::create_directories(usb + "/sub");
    std::ofstream(usb + "/stick.wav") << "x";
    std::ofstream(usb + "/sub/deep.wav") << "x";
    // The disk a partition of a removable device, mounted below the test's
    // folder, as the kernel's block device folders describe it.
    std::filesystem::create_directories(folder.at("removable/block/sdb/sdb1"));
    std::ofstream(folder.at("removable/block/sdb/removable")) << "1";
    std::ofstream(folder.at("removable/block/sdb/sdb1/partition")) << "1";
    std::filesystem::create_directories(folder.at("removable/dev/block"));
    std::filesystem::create_directory_symlink(folder.at("removable/block/sdb/sdb1"),
                                              folder.at("removable/dev/block/8:17"));
    std::ofstream(folder.at("mountinfo")) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                          << "30 22 8:17 / " << usb << " rw,relatime - vfat /dev/sdb1 rw\n";
    Platform::setVolumeSources(folder.at("mountinfo"), folder.at("removable"));
    FNPath disk = FNPath::fromNative(usb, FPath::kFolder);
    ASSERT_EQ(FNFileSystem::instance()->getVolumeKind(&disk), 4) << "the test's disk counts as removable";

    auto* receiver = new ScanTestReceiver;
    WzMedia::ScanFileSysArgs request;
    request.setReceiver(receiver);
    request.addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
    request.addLocation(new FNPath(disk));
    cache->lookupMedia(request);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    // a.wav from the database; then stick.wav and sub, and deep.wav, walked.
    int32 heard = 0;
    for (int32 size : receiver->sizes) heard += size;
    EXPECT_EQ(heard, 4);
    ASSERT_GE(receiver->sizes.size(), 3u);
    EXPECT_EQ(std::vector<int32>(receiver->sizes.end() - 2, receiver->sizes.end()), (std::vector<int32>{2, 1}));
    EXPECT_EQ(rows(), R"([{"FileName":"a.wav"}])") << "nothing of the disk is stored";
    ASSERT_EQ(request.locations.count(), 2);
    EXPECT_EQ(static_cast<FPath*>(request.locations.at(1))->isEqual(&disk), true);
    EXPECT_EQ(receiver->work, 0);
    receiver->release();
}

// Counts the writes the process's cache queues.
class CacheEndWatcher : public WzMedia::IFileSystemCacheObserver, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IFileSystemCacheObserver::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IFileSystemCacheObserver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void onFileAdded(WzMedia::IMedium*) override { ++added; }

    std::atomic<int> added{0};
};

// A test program that ends while the process's cache still scans, as a
// fixture that hands its folder to the process's scan leaves it: the scan's
// thread ends before the static objects it asks (the native file system,
// the registries) are destroyed, so the process ends with status 0 and the
// thread tree reports nothing.
TEST(FileSystemCacheEnd, AProcessThatEndsWhileItsCacheScansEndsTheScanFirst)
{
    const std::string parent = QuivraTesting::besideProgramOutsideSystemFolders("cacheendtemp");
    QuivraTesting::inChildProcess(
        [&parent]
        {
            // Until the child's exit: its end comes while the scan runs in it.
            static QuivraTesting::TempFolder made(parent, "cacheend");
            // Only the start reads them: the database is open by the scan.
            QuivraTesting::ScopedStandardFolders standard;
            QuivraTesting::ScopedXdgFolders xdg(made.at("xdg"));
            for (const char* name : {"settings", "xdg", "sys"}) std::filesystem::create_directories(made.at(name));
            // Enough entries that the scan runs for seconds at its own pace.
            for (int sub = 0; sub < 40; ++sub)
                for (int file = 0; file < 20; ++file)
                {
                    const std::string at = made.at("media/" + std::to_string(sub));
                    std::filesystem::create_directories(at);
                    std::ofstream(at + "/" + std::to_string(file) + ".wav") << "x";
                }
            standard.set(Platform::kSettingsFolder, made.at("settings"));
            std::ofstream(made.at("mountinfo")) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
            Platform::setVolumeSources(made.at("mountinfo"), made.at("sys"));
            WzMedia::ScanStates::setScanRequester(nullptr);
            WzMedia::ScanStates* states = WzMedia::ScanStates::getInstance();
            ASSERT_NE(states, nullptr);
            states->includeFolder(made.at("media"), false);
            WzMedia::FileSystemCache* cache = WzMedia::FileSystemCache::getInstance();
            ASSERT_NE(cache, nullptr);
            auto* watcher = new CacheEndWatcher;
            cache->addObserver(watcher);
            WzMedia::ScanFileSysArgs request;
            request.addLocation(new FNPath(FNPath::fromNative(made.at("media"), FPath::kFolder)));
            request.recursive = true;
            cache->submitScan(request);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (watcher->added == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_GT(watcher->added, 0) << "the scan had begun";
            EXPECT_LT(watcher->added, 800) << "the scan had not ended";
            cache->removeObserver(watcher);
            watcher->releaseRef();
        });
    std::error_code ignored;
    std::filesystem::remove_all(parent, ignored);
}

} // namespace
