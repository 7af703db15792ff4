#include "media/scanner/filesystemcache.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/lists/mediareceiver.h"
#include "media/scanner/scanstates.h"

#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/windows/utimer.h"
#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "platform/files/volumes.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace WzMedia;

namespace
{

// Generous: the machine may be busy; every wait ends at its event.
constexpr auto kDeadline = std::chrono::seconds(60);

std::string nameOf(const FNPath& path)
{
    std::string native;
    path.toNative(native);
    return std::filesystem::path(native).filename().string();
}

std::string firstLocation(const ScanFileSysArgs& args)
{
    auto* path = args.locations.count() > 0 ? dynamic_cast<FNPath*>(args.locations.at(0)) : nullptr;
    return path ? nameOf(*path) : std::string();
}

// Records what the work items hand on, as "item:a", "folder:a", "lookup:a".
// A name in `holdOn` blocks its call until the request's receiver is
// finished, as a long scan that checks its receiver would.
class RecordingFolderScan : public IFolderScan
{
public:
    void scanItem(FNPath& path, ScanFileSysArgs& args) override { record("item:" + nameOf(path), args); }
    void scanFolder(FNPath& path, ScanFileSysArgs& args) override { record("folder:" + nameOf(path), args); }
    void lookupMedia(ScanFileSysArgs& args) override { record("lookup:" + firstLocation(args), args); }
    void scanPaths(ScanFileSysArgs& args) override { record("paths:" + firstLocation(args), args); }

    // True once `event` has been heard `times` times.
    bool waitFor(const std::string& event, int times = 1)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return heard.wait_for(lock, kDeadline, [&] { return countLocked(event) >= times; });
    }
    int count(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return countLocked(event);
    }
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    // The receiver's finished mark when each call began.
    std::vector<bool> finishedAtStart()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return finishedMarks;
    }
    // Blocks the next call of the event until its receiver is finished.
    void hold(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdOn.push_back(event);
    }

private:
    int countLocked(const std::string& event) const
    {
        int n = 0;
        for (const std::string& call : calls) n += call == event;
        return n;
    }
    void record(const std::string& event, ScanFileSysArgs& args)
    {
        bool block = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(event);
            finishedMarks.push_back(args.receiver && args.receiver->isFinished());
            for (auto it = holdOn.begin(); it != holdOn.end(); ++it)
                if (*it == event)
                {
                    holdOn.erase(it);
                    block = true;
                    break;
                }
            heard.notify_all();
        }
        if (!block) return;
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (args.receiver && !args.receiver->isFinished() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("stopped:" + event);
        heard.notify_all();
    }

    std::mutex mutex;
    std::condition_variable heard;
    std::vector<std::string> calls;
    std::vector<bool> finishedMarks;
    std::vector<std::string> holdOn;
};

// A browser's receiver: a client identifier and a finished mark.
class ClientReceiver : public IMediaReceiver, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(ClientReceiver, CmObject)

public:
    explicit ClientReceiver(uint32 clientId) : clientId(clientId) {}
    CmObject* clone() const override { return nullptr; }
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kNoInterface; }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void receive(CmContainer* collection) override
    {
        if (collection) collection->releaseRef();
    }
    void finish() override { finished = true; }
    void reset() override { finished = false; }
    void beginWork() override {}
    void endWork() override {}
    bool isFinished() override { return finished; }
    bool isDone() override { return finished; }
    bool isBusy() override { return false; }
    int32 getBatchSize() override { return 10; }
    int64 getStartTime() override { return 0; }
    uint32 getClientId() override { return clientId; }

    std::atomic<bool> finished{false};
    const uint32 clientId;
};

// Folders a, b (with b/inner) and c in a temporary folder; a cache on a
// transport stand-in whose run state the test sets.
class ScanThreadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FDependencies::instance();
        ASSERT_FALSE(temp.path.empty());
        top = std::filesystem::canonical(temp.path).string();
        for (const char* folder : {"a", "b/inner", "b/.hidden", "b/excluded", "c"}) std::filesystem::create_directories(top + "/" + folder);
        FNPath where = FNPath::fromNative(top + "/karnbox.db", FPath::kFile);
        base = std::make_unique<MediaBase>(&where);
        // Wherever the temporary folder lies, only its own exclusions count.
        states.addExcludedRoot(top + "/b/excluded", true);
        transport = new CmObject;
        cache = new FileSystemCache(*base, states, transport);
        cache->setThreadPacing(0, 0);
        cache->setRunStateReader([this] { return runState.load(); });
        cache->setFolderScan(&scan);
    }
    void TearDown() override
    {
        cache->shutdown();
        cache->releaseRef();
        transport->releaseRef();
        base.reset();
    }

    ScanFileSysArgs* request(const std::string& name, bool urgent = false)
    {
        auto* args = new ScanFileSysArgs;
        args->addLocation(new FNPath(FNPath::fromNative(top + "/" + name, FPath::kFolder)));
        args->urgent = urgent;
        return args;
    }
    void submit(const std::string& name, bool urgent = false)
    {
        ScanFileSysArgs* args = request(name, urgent);
        cache->submitScan(*args);
        args->releaseRef();
    }

    QuivraTesting::TempFolder temp{"filesystemcache"};
    std::string top;
    ScanStates states{false};
    std::unique_ptr<MediaBase> base;
    CmObject* transport = nullptr;
    FileSystemCache* cache = nullptr;
    RecordingFolderScan scan;
    std::atomic<int32> runState{0};
};

TEST_F(ScanThreadsTest, LastBrowserClosedDropsNormalScansButRunsUrgentOnes)
{
    cache->addClient(7);
    cache->removeClient(7);
    ASSERT_TRUE(cache->isPaused());

    submit("a");
    submit("b", true);
    ASSERT_TRUE(scan.waitFor("folder:b"));

    // The preference off lets scanning go on without a browser.
    cache->setStopWhenClosed(false);
    EXPECT_FALSE(cache->isPaused());
    submit("c");
    ASSERT_TRUE(scan.waitFor("folder:c"));
    EXPECT_EQ(scan.count("item:a"), 0) << "a normal request made while paused is dropped";
}

TEST_F(ScanThreadsTest, AFolderIsScannedAsItemThenBelowIt)
{
    submit("a");
    ASSERT_TRUE(scan.waitFor("folder:a"));
    EXPECT_EQ(scan.events(), (std::vector<std::string>{"item:a", "folder:a"}));

    ScanFileSysArgs* children = request("b");
    children->childFoldersOnly = true;
    cache->submitScan(*children);
    children->releaseRef();
    ASSERT_TRUE(scan.waitFor("folder:inner"));
    submit("c");
    ASSERT_TRUE(scan.waitFor("folder:c"));
    EXPECT_EQ(scan.count("item:b"), 0) << "only its sub-folders are scanned";
    EXPECT_EQ(scan.count("folder:.hidden"), 0) << "the scan states refuse hidden folders";
    EXPECT_EQ(scan.count("folder:excluded"), 0);
    EXPECT_EQ(scan.count("folder:inner"), 1);

    FNPath changed = FNPath::fromNative(top + "/a", FPath::kFolder);
    cache->rescanPath(changed);
    ASSERT_TRUE(scan.waitFor("item:a", 2));
    submit("c", true);
    ASSERT_TRUE(scan.waitFor("folder:c", 2));
    EXPECT_EQ(scan.count("folder:a"), 1) << "a re-scan of a changed path takes its item only";
}

TEST_F(ScanThreadsTest, FirstBrowserResumesAndThePausedScanStartsAgainClean)
{
    cache->addClient(1);
    scan.hold("folder:a");
    submit("a");
    ASSERT_TRUE(scan.waitFor("folder:a"));

    // The last browser closes while a scans: it stops and goes back.
    cache->removeClient(1);
    ASSERT_TRUE(scan.waitFor("stopped:folder:a"));
    EXPECT_TRUE(cache->isPaused());

    cache->addClient(2);
    EXPECT_FALSE(cache->isPaused());
    ASSERT_TRUE(scan.waitFor("folder:a", 2));
    const std::vector<std::string> events = scan.events();
    EXPECT_EQ(events, (std::vector<std::string>{"item:a", "folder:a", "stopped:folder:a", "item:a", "folder:a"}));
    const std::vector<bool> finished = scan.finishedAtStart();
    ASSERT_EQ(finished.size(), 4u);
    EXPECT_FALSE(finished[2]) << "the receiver is reset before the work runs again";
}

TEST_F(ScanThreadsTest, PlaybackPausesNormalScansOnly)
{
    cache->setStopWhenClosed(false);
    scan.hold("folder:a");
    submit("a");
    ASSERT_TRUE(scan.waitFor("folder:a"));

    runState = 3;
    transport->changed(1);
    ASSERT_TRUE(scan.waitFor("stopped:folder:a"));
    EXPECT_TRUE(cache->isPaused());
    submit("b", true);
    ASSERT_TRUE(scan.waitFor("folder:b")) << "urgent scans go on during playback";

    runState = 0;
    transport->changed(1);
    EXPECT_FALSE(cache->isPaused());
    ASSERT_TRUE(scan.waitFor("folder:a", 2)) << "the paused scan runs again from its start";
    EXPECT_EQ(scan.count("item:a"), 2);
}

TEST_F(ScanThreadsTest, TheTransportGoingAwayShutsTheCacheDown)
{
    transport->changed(2);
    submit("a", true);
    cache->setStopWhenClosed(false);
    EXPECT_TRUE(scan.events().empty());
}

TEST_F(ScanThreadsTest, ANewLookupAbortsTheClientsRunningOne)
{
    cache->addClient(5);
    auto* first = new ClientReceiver(5);
    auto* second = new ClientReceiver(5);
    ScanFileSysArgs* args = request("a");
    args->setReceiver(first);
    scan.hold("lookup:a");
    cache->lookup(*args);
    ASSERT_TRUE(scan.waitFor("lookup:a"));

    ScanFileSysArgs* next = request("b");
    next->setReceiver(second);
    cache->lookup(*next);
    ASSERT_TRUE(scan.waitFor("lookup:b"));
    EXPECT_TRUE(first->finished) << "the running look-up was aborted";
    EXPECT_EQ(scan.count("stopped:lookup:a"), 1);

    // Without cancelLookups the running one goes on.
    auto* third = new ClientReceiver(5);
    next->setReceiver(third);
    next->cancelLookups = false;
    scan.hold("lookup:b");
    cache->lookup(*next);
    ASSERT_TRUE(scan.waitFor("lookup:b", 2));
    ScanFileSysArgs* other = request("c");
    auto* fourth = new ClientReceiver(5);
    other->setReceiver(fourth);
    other->cancelLookups = false;
    cache->lookup(*other);
    EXPECT_FALSE(third->finished);
    third->finish();
    ASSERT_TRUE(scan.waitFor("lookup:c"));

    // A receiver of an unknown client is not looked up for.
    auto* stranger = new ClientReceiver(99);
    other->setReceiver(stranger);
    cache->lookup(*other);
    cache->shutdown();
    EXPECT_EQ(scan.count("lookup:c"), 1);

    for (ClientReceiver* receiver : {first, second, third, fourth, stranger}) receiver->release();
    args->releaseRef();
    next->releaseRef();
    other->releaseRef();
}

TEST_F(ScanThreadsTest, CancellingAPathFinishesTheScansThatMeetIt)
{
    cache->setStopWhenClosed(false);
    scan.hold("folder:a");
    submit("a");
    ASSERT_TRUE(scan.waitFor("folder:a"));
    submit("b/inner");
    submit("c");

    // b contains the queued b/inner; a and c are apart from it.
    cache->cancelScansFor(FNPath::fromNative(top + "/b", FPath::kFolder));
    cache->cancelScansFor(FNPath::fromNative(top + "/a", FPath::kFolder));
    ASSERT_TRUE(scan.waitFor("stopped:folder:a"));
    ASSERT_TRUE(scan.waitFor("folder:c"));
    EXPECT_EQ(scan.count("item:inner"), 0);
}

TEST_F(ScanThreadsTest, UnreadableFoldersAreTriedAgainLessAndLessOften)
{
    std::vector<std::pair<int32, ScanFileSysArgs*>> started;
    cache->setRescanTimer([&started](FileSystemCache&, int32 delay, ScanFileSysArgs* args) {
        started.emplace_back(delay, args);
    });
    ScanFileSysArgs* args = request("a", true);
    args->addLocation(new FNPath(FNPath::fromNative(top + "/c", FPath::kFolder)));
    const FNPath unreadable = FNPath::fromNative(top + "/b", FPath::kFolder);

    args->retriesLeft = 0;
    cache->scheduleRescan(unreadable, *args);
    EXPECT_TRUE(started.empty()) << "no retries left";

    args->retriesLeft = 5;
    cache->scheduleRescan(unreadable, *args);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, 500);
    ScanFileSysArgs* retry = started[0].second;
    EXPECT_EQ(retry->retriesLeft, 4);
    EXPECT_TRUE(retry->urgent) << "the retry is the request's copy";
    ASSERT_EQ(retry->locations.count(), 1) << "the retry holds the unreadable folder alone";
    EXPECT_EQ(firstLocation(*retry), "b");

    // The timer's message submits the retry.
    FMessage message("Trigger Rescan");
    message.setObject("Scan Args", retry, 1);
    EXPECT_TRUE(cache->notify(message));
    ASSERT_TRUE(scan.waitFor("folder:b"));
    EXPECT_EQ(scan.count("item:a"), 0);
    args->releaseRef();
}

// The message timers of re-scans still waiting when the cache shuts down
// go at once, with their requests: at the end of the run no idle pass comes
// to sweep them. None is started after shutdown.
TEST_F(ScanThreadsTest, ShutdownLeavesNoRescanTimerWaiting)
{
    const int32 before = UMessageTimer::countPending();
    ScanFileSysArgs* args = request("a");
    const FNPath unreadable = FNPath::fromNative(top + "/b", FPath::kFolder);
    cache->scheduleRescan(unreadable, *args);
    cache->scheduleRescan(unreadable, *args);
    EXPECT_EQ(UMessageTimer::countPending(), before + 2);
    cache->shutdown();
    EXPECT_EQ(UMessageTimer::countPending(), before);
    cache->scheduleRescan(unreadable, *args);
    EXPECT_EQ(UMessageTimer::countPending(), before);
    args->releaseRef();
}

// A scan thread starts a re-scan timer while the main thread's idle pass
// (which holds its lock for the whole pass) delivers an earlier one to the
// cache. The new timer waits for the pass to register; the delivery must not
// wait for the new timer, or neither ever goes on (the program froze so in a
// modal dialog while an observed folder changed).
TEST_F(ScanThreadsTest, ADeliveredRescanGoesOnWhileAScanStartsTheNextOne)
{
    class PassClient : public CmObject
    {
    public:
        explicit PassClient(std::function<void()> body) : body(std::move(body)) {}
        CmObject* clone() const override { return nullptr; }
        bool notify(FMessage& message) override
        {
            if (message.isMessage("Idle") && body) std::exchange(body, nullptr)();
            return true;
        }

    private:
        std::function<void()> body;
    };

    // The count is the whole program's: a timer an earlier test left would
    // go in the middle of it. Idle passes let such timers go first.
    const auto settle = std::chrono::steady_clock::now() + kDeadline;
    while (UMessageTimer::countPending() > 0 && std::chrono::steady_clock::now() < settle)
    {
        UController::instance().idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int32 before = UMessageTimer::countPending();
    ScanFileSysArgs* args = request("a");
    const FNPath unreadable = FNPath::fromNative(top + "/b", FPath::kFolder);
    std::thread scanning;
    std::thread delivering;
    // Outside the pass: a delivery that waited ends after it.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool delivered = false;
    PassClient client([&] {
        scanning = std::thread([&] { cache->scheduleRescan(unreadable, *args); });
        // The new timer counts itself before it registers, and registering
        // waits for this pass.
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (UMessageTimer::countPending() == before && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        ASSERT_EQ(UMessageTimer::countPending(), before + 1) << "the scan started no timer";
        delivering = std::thread([&] {
            FMessage message("Trigger Rescan");
            message.setObject("Scan Args", request("c", true), 1);
            cache->notify(message);
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            done.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        delivered = done.wait_for(lock, kDeadline, [&] { return finished; });
    });
    UController::instance().addIdleClient(&client);
    UController::instance().idle();
    UController::instance().removeIdleClient(&client);
    if (scanning.joinable()) scanning.join();
    if (delivering.joinable()) delivering.join();
    EXPECT_TRUE(delivered) << "the delivery waited for the timer the scan was starting";
    EXPECT_TRUE(scan.waitFor("folder:c")) << "the delivered re-scan ran";
    EXPECT_EQ(UMessageTimer::countPending(), before + 1) << "the scan's timer waits";
    args->releaseRef();
}

// Counts what the writer tells its observers.
class CountingObserver : public IDataBaseObserver, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IDataBaseObserver::iid))
        {
            addRef();
            *obj = static_cast<IDataBaseObserver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void databaseChanged(const CmArray& changes) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        changed += changes.count();
        heard.notify_all();
    }
    void databaseClosed() override {}
    bool waitFor(int32 count)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return heard.wait_for(guard, kDeadline, [&] { return changed >= count; });
    }

    std::mutex mutex;
    std::condition_variable heard;
    int32 changed = 0;
};

// The real folder scan behind the threads: a scan request of an included
// folder ends in the writer's rows and its observers' notices, while a
// browser's look-up thread and a pause run beside it.
class ScanThreadsDatabaseTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<MediaBase>(&where);
        base->addObserver(observer);
        for (const char* name : {"one.wav", "two.wav", "sub/three.wav"})
        {
            std::filesystem::create_directories(std::filesystem::path(root + "/" + name).parent_path());
            std::ofstream(root + "/" + name) << "x";
        }
        states.includeFolder(root, false);
        transport = new CmObject;
        cache = new FileSystemCache(*base, states, transport);
        cache->setThreadPacing(0, 0);
        cache->setPacing(0, 0);
        cache->setRunStateReader([this] { return runState.load(); });
        cache->setStopWhenClosed(false);
    }
    void TearDown() override
    {
        cache->shutdown();
        cache->releaseRef();
        transport->releaseRef();
        base->removeObserver(observer);
        base.reset();
        observer->releaseRef();
        StandardRegistry::TearDown();
    }

    QuivraTesting::TempFolder folder{"scanthreads"};
    DatabaseTesting::TestVolumes volumes{folder.at("sys")};
    std::string root = folder.at("media");
    ScanStates states{false};
    std::unique_ptr<MediaBase> base;
    CmObject* transport = nullptr;
    FileSystemCache* cache = nullptr;
    CountingObserver* observer = new CountingObserver;
    std::atomic<int32> runState{0};
};

TEST_F(ScanThreadsDatabaseTest, AScanRequestEndsInTheDatabaseAndItsNotices)
{
    cache->addClient(3);
    auto* receiver = new ClientReceiver(3);
    ScanFileSysArgs* lookup = new ScanFileSysArgs;
    lookup->setReceiver(receiver);
    // Elsewhere: a look-up of the scanned folder would stop its scan.
    lookup->addLocation(new FNPath(FNPath::fromNative(folder.at("elsewhere"), FPath::kFolder)));

    ScanFileSysArgs* args = new ScanFileSysArgs;
    args->addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
    args->recursive = true;
    args->forced = true;
    args->notify = true;
    cache->submitScan(*args);
    cache->lookup(*lookup);
    // Playback starting and stopping meanwhile only delays the scan.
    runState = 3;
    transport->changed(1);
    runState = 0;
    transport->changed(1);

    // The scanned folder's own item, two files and a folder at the top, one
    // file below; the threads end before the rows are read from outside.
    ASSERT_TRUE(observer->waitFor(5));
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    auto stored = [&](const std::string& path) {
        DatabaseMedium* found = base->findMedium(FNPath::fromNative(path, FPath::kFile));
        if (found) found->releaseRef();
        return found != nullptr;
    };
    while (!stored(root + "/sub/three.wav") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cache->shutdown();
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    const std::string rows =
        DatabaseTesting::cli(folder.at("karnbox.db"), "SELECT FileName FROM media ORDER BY url");
    for (const char* name : {"media", "one.wav", "two.wav", "three.wav"})
        EXPECT_NE(rows.find(name), std::string::npos) << name << " in " << rows;

    args->releaseRef();
    lookup->releaseRef();
    receiver->release();
}

} // namespace
