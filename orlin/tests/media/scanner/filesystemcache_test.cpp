// The folder scan against a real folder tree and a real database: new files
// inserted in groups of ten with a batch each, rows of deleted files and
// folders removed, changed files updated with notice, folders already
// scanned left alone, hidden and excluded entries skipped, and the direct
// walk that answers without the database.

#include "media/scanner/filesystemcache.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/scanner/scanstates.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "platform/files/volumes.h"
#include "testsupport/testsupport.h"

#include "audio/media/mediafilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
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
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo", folder.at("sys"));
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        base->addObserver(observer);
        std::filesystem::create_directories(root);
        states.includeFolder(root, false);
        cache = std::make_unique<WzMedia::FileSystemCache>(*base, states);
        cache->setPacing(0, 0);
    }
    void TearDown() override
    {
        base->removeObserver(observer);
        cache.reset();
        base.reset();
        observer->releaseRef();
        Platform::setVolumeSources("", "");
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

} // namespace
