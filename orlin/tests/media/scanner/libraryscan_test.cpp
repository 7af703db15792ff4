// A content library without a script of its own is scanned like a folder:
// the scan states take the library's URL as a root of its own, and the scan
// walks the mounted library through its archive, so that its members' rows
// are in the database after the start.

#include "media/scanner/filesystemcache.h"
#include "media/scanner/libraryfolders.h"
#include "media/scanner/scanfilesysargs.h"
#include "media/scanner/scanstates.h"

#include "frame/tests/storage/archives/resourcetesting.h"

#include "media/content/archiveinfo.h"
#include "media/content/contentimport.h"
#include "media/content/contentmanager.h"
#include "media/content/contentpack.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"

#include "attributes/attributetesting.h"
#include "base/files/fnfilesystem.h"
#include "database/databasetesting.h"
#include "platform/files/standardfolders.h"
#include "platform/files/volumes.h"
#include "storage/archives/farchivemanager.h"
#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace ResourceTesting;

namespace
{

constexpr const char* kScannedKitId = "0123456789ABCDEF0123456789ABCDEF";

std::vector<std::pair<std::string, bool>> libraryScanRequests;
void recordLibraryScan(const std::string& folder, bool force)
{
    libraryScanRequests.emplace_back(folder, force);
}

TEST(LibraryLocationTest, ALibrarysUrlIsARootOfItsOwn)
{
    struct Case
    {
        const char* path;
        bool library;
        const char* parent;
    };
    for (const Case& each : {
             Case{"qebsound://ID", true, ""},
             Case{"qebsound://ID/", true, ""},
             Case{"qebsound://ID/Drums", true, "qebsound://ID"},
             Case{"qebsound://ID/Drums/Kick.wav", true, "qebsound://ID/Drums"},
             Case{"tonvale://ID/Loops", true, "tonvale://ID"},
             Case{"qebsound://", false, ""},
             Case{"://ID", false, ""},
             Case{"/home/user/a://b", false, ""},
             Case{"/home/user", false, ""},
         })
    {
        EXPECT_EQ(WzMedia::isLibraryLocation(each.path), each.library) << each.path;
        EXPECT_EQ(WzMedia::libraryParentFolder(each.path), each.parent) << each.path;
    }
}

class LibraryScanTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        WzMedia::ContentPack::registerKinds();
        WzMedia::ContentManager::instance().unmountLibraries();
        WzMedia::AttributeRegistry::destroy();
        WzMedia::registerStandardAttributes();
        libraryScanRequests.clear();
        previousRequester = WzMedia::ScanStates::setScanRequester(&recordLibraryScan);
        ASSERT_TRUE(data.set(Platform::kUserDataFolder, at("home data")));
        ASSERT_TRUE(data.set(Platform::kSharedDataFolders, at("machine data")));
    }
    void TearDown() override
    {
        WzMedia::ScanStates::setScanRequester(previousRequester);
        cache.reset();
        WzMedia::ContentManager::instance().unmountLibraries();
        // The start kept the test's states in the process's manager: they
        // go with the test, and a later test's user content folder would
        // reach them through the manager.
        WzMedia::ContentManager::instance().scanStates = nullptr;
        base.reset();
        FArchiveManager::terminate();
        WzMedia::AttributeRegistry::destroy();
        data.restore();
        ArchiveTest::TearDown();
    }
    // The kit in the user's library folder, packed from a folder with two
    // sounds in "Drums" and a note at the top, and no script (the members
    // stored as they are, or compressed with kCompress).
    void packKit(int16 options = FResourceArchive::kIncludeSubfolders)
    {
        write("source kit/Drums/Kick.wav", "kick");
        write("source kit/Drums/Snare.wav", "snare");
        write("source kit/Notes.txt", "notes");
        auto* pack = keep(new WzMedia::ContentPack(path("home data/Veltraxon/Content/QEB Sound/kit.qebsound")));
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->identifier.assign(kScannedKitId);
        info->shortName.assign("Kit");
        info->longName.assign("Studio Kit");
        pack->setArchiveInfo(info);
        info->releaseRef();
        ASSERT_TRUE(pack->packFolder(path("source kit", FPath::kFolder), options, nullptr, nullptr));
        ASSERT_TRUE(pack->close());
    }
    void openDatabase()
    {
        FNPath where = FNPath::fromNative(at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        cache = std::make_unique<WzMedia::FileSystemCache>(*base, states);
        cache->setPacing(0, 0);
    }
    // What the scanner's threads do with each request the states made.
    void runRequestedScans()
    {
        for (const auto& [folder, force] : libraryScanRequests)
        {
            WzMedia::ScanFileSysArgs request;
            request.addLocation(new FNPath(FNPath::fromNative(folder, FPath::kFolder)));
            request.recursive = true;
            request.forced = force;
            cache->scanPaths(request);
        }
        ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    }
    std::string rows()
    {
        return DatabaseTesting::cli(at("karnbox.db"), "SELECT url, FileName FROM media ORDER BY url");
    }

    const std::string url = std::string("qebsound://") + kScannedKitId;
    QuivraTesting::ScopedStandardFolders data;
    DatabaseTesting::TestVolumes volumes{at("sys")};
    WzMedia::ScanStates states{false};
    std::unique_ptr<WzMedia::MediaBase> base;
    std::unique_ptr<WzMedia::FileSystemCache> cache;
    WzMedia::ScanStates::ScanRequester previousRequester = nullptr;
};

TEST_F(LibraryScanTest, ALibraryWithoutAScriptIsScannedAndItsRowsAreThereAfterTheStart)
{
    packKit();
    openDatabase();
    EXPECT_EQ(WzMedia::ContentManager::instance().startLibraries(base.get(), &states), 1);
    EXPECT_EQ(libraryScanRequests, (std::vector<std::pair<std::string, bool>>{{url, true}}))
        << "the library is included with a forced scan";
    EXPECT_EQ(states.getState(url), WzMedia::kScanNone);
    EXPECT_EQ(states.getState(url + "/Drums"), WzMedia::kScanNone) << "what lies in the library is included";
    EXPECT_EQ(states.getState("qebsound://FFEEDDCCBBAA99887766554433221100"), WzMedia::kScanExcluded)
        << "another library is a root of its own";

    runRequestedScans();
    const std::string drums = url + "/Drums";
    EXPECT_EQ(rows(), R"([{"url":")" + drums + R"(","FileName":"Drums"},)"
                      R"({"url":")" + drums + R"(/Kick.wav","FileName":"Kick.wav"},)"
                      R"({"url":")" + drums + R"(/Snare.wav","FileName":"Snare.wav"},)"
                      R"({"url":")" + url + R"(/Notes.txt","FileName":"Notes.txt"}])")
        << "the members under the library's URL, its description left out";
    EXPECT_EQ(states.getState(url), WzMedia::kScanComplete);
    EXPECT_EQ(states.getState(drums), WzMedia::kScanComplete);

    // The next start finds the rows and scans nothing.
    libraryScanRequests.clear();
    WzMedia::ContentManager::instance().unmountLibraries();
    EXPECT_EQ(WzMedia::ContentManager::instance().startLibraries(base.get(), &states), 1);
    EXPECT_TRUE(libraryScanRequests.empty());
}

// The scans the states ask for run on the fixture's cache's own threads,
// as the program's run on the process's cache.
WzMedia::FileSystemCache* threadedScanCache = nullptr;
void submitLibraryScan(const std::string& folder, bool force)
{
    if (!threadedScanCache) return;
    WzMedia::ScanFileSysArgs request;
    request.addLocation(new FNPath(FNPath::fromNative(folder, FPath::kFolder)));
    request.recursive = true;
    request.forced = force;
    request.notify = true;
    threadedScanCache->submitScan(request);
}

// A folder scan that stays inside the library's folder until its request is
// finished (or the test lets it go), then reads the library as the cache's
// scan does between two entries.
class HeldLibraryScan : public WzMedia::IFolderScan
{
public:
    void scanItem(FNPath&, WzMedia::ScanFileSysArgs&) override {}
    void scanFolder(FNPath& path, WzMedia::ScanFileSysArgs& args) override
    {
        std::string folder;
        path.toNative(folder);
        {
            std::unique_lock<std::mutex> guard(lock);
            running = true;
            changed.notify_all();
            // A finished request tells nobody: it is looked at each millisecond.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!let && !(args.receiver && args.receiver->isFinished()) &&
                   std::chrono::steady_clock::now() < deadline)
                changed.wait_for(guard, std::chrono::milliseconds(1));
        }
        std::vector<WzMedia::LibraryEntry> entries;
        WzMedia::listLibraryFolder(folder, entries);
        std::lock_guard<std::mutex> guard(lock);
        running = false;
        ++ended;
        changed.notify_all();
    }
    void lookupMedia(WzMedia::ScanFileSysArgs&) override {}
    void scanPaths(WzMedia::ScanFileSysArgs&) override {}

    bool waitRunning()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(120), [&] { return running; });
    }
    bool isRunning()
    {
        std::lock_guard<std::mutex> guard(lock);
        return running;
    }
    void letGo()
    {
        std::unique_lock<std::mutex> guard(lock);
        let = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(120), [&] { return !running; });
        let = false;
    }

    std::mutex lock;
    std::condition_variable changed;
    bool running = false;
    bool let = false;
    int32 ended = 0;
};

// The start-up imports a library without a script as a scan of it, and the
// next look for libraries (or the quit) unmounts it: the scan thread reads
// the library's archive (its path, its tree) while the unmount closes and
// releases it. The unmount finishes the library's scans and waits for them,
// so none reads a library once it is unmounted; round after round.
TEST_F(LibraryScanTest, ALibraryUnmountedWhileItsScanRunsIsNoLongerReadByTheScan)
{
    packKit();
    openDatabase();
    HeldLibraryScan scan;
    cache->setFolderScan(&scan);
    threadedScanCache = cache.get();
    WzMedia::ScanStates::setScanRequester(&submitLibraryScan);

    WzMedia::ContentManager& manager = WzMedia::ContentManager::instance();
    for (int round = 0; round < 4; ++round)
    {
        ASSERT_EQ(manager.startLibraries(base.get(), &states), 1);
        ASSERT_TRUE(scan.waitRunning()) << "round " << round << ": the library's scan began";
        manager.unmountLibraries();
        const bool stillRunning = scan.isRunning();
        EXPECT_FALSE(stillRunning) << "round " << round << ": the library's scan still ran after the unmount";
        if (stillRunning) scan.letGo();
        std::lock_guard<std::mutex> guard(scan.lock);
        EXPECT_EQ(scan.ended, round + 1) << "one scan a start";
    }

    WzMedia::ScanStates::setScanRequester(&recordLibraryScan);
    threadedScanCache = nullptr;
    cache->shutdown();
    cache->setFolderScan(nullptr);
}

// A reader of a library member (a preview, a loader) that reads the first
// block, waits while the test unmounts the library, then reads the rest.
class HeldMemberReader
{
public:
    explicit HeldMemberReader(const std::string& member) : member(member) {}
    void run()
    {
        FNFileSystem* files = FNFileSystem::instance();
        FNPath item = FNPath::fromNative(member, FPath::kFile);
        FStream* stream = files ? files->openFile(&item, FFileSystem::kReadMode, nullptr) : nullptr;
        char block[4096];
        bool first = true;
        for (int64 got = stream ? stream->readRaw(block, sizeof(block)) : 0; got > 0;
             got = stream->readRaw(block, sizeof(block)))
        {
            read.append(block, size_t(got));
            if (first) hold();
            first = false;
        }
        if (first) hold();
        if (stream) files->closeFile(stream);
    }
    void waitHolding()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(120), [&] { return holding; });
    }
    void letGo()
    {
        std::lock_guard<std::mutex> guard(lock);
        let = true;
        changed.notify_all();
    }

    std::string read;

private:
    void hold()
    {
        std::unique_lock<std::mutex> guard(lock);
        holding = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(120), [&] { return let; });
    }

    std::string member;
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    bool let = false;
};

// A preview or a loader reads a library member while the next look for
// libraries (or the quit) unmounts the library: it reads the member whole,
// the pack it reads staying open for it until it lets go, round after round,
// with the members stored as they are and compressed.
TEST_F(LibraryScanTest, ALibraryUnmountedWhileAReaderReadsAMemberLeavesTheReaderItsMember)
{
    // Random bytes, so that the member stays long when compressed too.
    std::string sound(size_t(256) << 10, '\0');
    uint32 seed = 12345;
    for (char& byte : sound)
    {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    write("source kit/Loops/Long.wav", sound);
    WzMedia::ContentManager& manager = WzMedia::ContentManager::instance();
    for (const int16 options : {int16(FResourceArchive::kIncludeSubfolders),
                                int16(FResourceArchive::kIncludeSubfolders | FResourceArchive::kCompress)})
    {
        SCOPED_TRACE(options & FResourceArchive::kCompress ? "compressed" : "stored");
        packKit(options);
        if (!base) openDatabase();
        for (int round = 0; round < 3; ++round)
        {
            ASSERT_EQ(manager.startLibraries(base.get(), &states), 1);
            HeldMemberReader reader(url + "/Loops/Long.wav");
            std::thread reading([&] { reader.run(); });
            reader.waitHolding();
            manager.unmountLibraries();
            reader.letGo();
            reading.join();
            EXPECT_EQ(reader.read.size(), sound.size()) << "round " << round;
            EXPECT_TRUE(reader.read == sound) << "round " << round << ": the member's bytes";
        }
    }
}

// Counts what the process's scans queue for writing.
class LibraryEndWatcher : public WzMedia::IFileSystemCacheObserver, public CmObject
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IFileSystemCacheObserver::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IFileSystemCacheObserver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    Veltraxon::uint32 addRef() override { return CmObject::addRef(); }
    Veltraxon::uint32 release() override { return CmObject::release(); }
    void onFileAdded(WzMedia::IMedium*) override { ++added; }

    std::atomic<int32> added{0};
};

// The quit during the scan of a library the start-up imported: the process
// ends while the process's cache walks the mounted library. The scan ends
// before the library's archive and the statics it reads go, so the process
// ends with status 0 and the sanitizers report nothing.
TEST(LibraryScanEnd, AProcessThatQuitsWhileALibraryIsScannedEndsTheScanFirst)
{
    const std::string parent = QuivraTesting::besideProgramOutsideSystemFolders("libraryendtemp");
    QuivraTesting::inChildProcess(
        [&parent]
        {
            // Until the child's exit: its end comes while the scan runs in it.
            static QuivraTesting::TempFolder made(parent, "libraryend");
            QuivraTesting::ScopedStandardFolders standard;
            QuivraTesting::ScopedXdgFolders xdg(made.at("xdg"));
            for (const char* name : {"settings", "xdg", "sys", "home data", "machine data"})
                std::filesystem::create_directories(made.at(name));
            standard.set(Platform::kSettingsFolder, made.at("settings"));
            standard.set(Platform::kUserDataFolder, made.at("home data"));
            standard.set(Platform::kSharedDataFolders, made.at("machine data"));
            std::ofstream(made.at("mountinfo")) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
            Platform::setVolumeSources(made.at("mountinfo"), made.at("sys"));

            // Enough members that the scan runs for seconds at its own pace.
            for (int sub = 0; sub < 40; ++sub)
                for (int file = 0; file < 20; ++file)
                {
                    const std::string at = made.at("kit/" + std::to_string(sub));
                    std::filesystem::create_directories(at);
                    std::ofstream(at + "/" + std::to_string(file) + ".wav") << "x";
                }
            WzMedia::ContentPack::registerKinds();
            const std::string libraries = made.at("home data/Veltraxon/Content/QEB Sound");
            std::filesystem::create_directories(libraries);
            FNPath packPath = FNPath::fromNative(libraries + "/kit.qebsound", FPath::kFile);
            auto* pack = new WzMedia::ContentPack(&packPath);
            WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
            info->identifier.assign(kScannedKitId);
            info->shortName.assign("Kit");
            pack->setArchiveInfo(info);
            info->releaseRef();
            FNPath source = FNPath::fromNative(made.at("kit"), FPath::kFolder);
            ASSERT_TRUE(pack->packFolder(&source, 1, nullptr, nullptr));
            ASSERT_TRUE(pack->close());
            pack->releaseRef();

            // The program's start-up: the library is imported as a scan on
            // the process's cache.
            WzMedia::ScanStates::setScanRequester(&WzMedia::FileSystemCache::requestFolderScan);
            WzMedia::ScanStates* states = WzMedia::ScanStates::getInstance();
            ASSERT_NE(states, nullptr);
            WzMedia::FileSystemCache* cache = WzMedia::FileSystemCache::getInstance();
            ASSERT_NE(cache, nullptr);
            auto* watcher = new LibraryEndWatcher;
            cache->addObserver(watcher);
            WzMedia::ContentManager::instance().unmountLibraries();
            EXPECT_EQ(
                WzMedia::ContentManager::instance().startLibraries(WzMedia::MediaBase::instance(), states),
                1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (watcher->added == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_GT(watcher->added, 0) << "the library's scan had begun";
            EXPECT_LT(watcher->added, 800) << "the library's scan had not ended";
            cache->removeObserver(watcher);
            watcher->releaseRef();
        });
    std::error_code ignored;
    std::filesystem::remove_all(parent, ignored);
}

TEST_F(LibraryScanTest, AFolderInsideALibraryIsExcludedBesideItsSiblings)
{
    write("source kit/Drums/Kick.wav", "kick");
    write("source kit/Keys/Piano.wav", "piano");
    write("source kit/Pads/Warm.wav", "warm");
    auto* pack = keep(new WzMedia::ContentPack(path("home data/Veltraxon/Content/QEB Sound/kit.qebsound")));
    WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
    info->identifier.assign(kScannedKitId);
    pack->setArchiveInfo(info);
    info->releaseRef();
    ASSERT_TRUE(pack->packFolder(path("source kit", FPath::kFolder), 1, nullptr, nullptr));
    ASSERT_TRUE(pack->close());
    openDatabase();
    ASSERT_EQ(WzMedia::ContentManager::instance().startLibraries(base.get(), &states), 1);

    states.excludeFolder(url + "/Keys", false);
    bool hasExclusions = false;
    EXPECT_EQ(states.getState(url, &hasExclusions), WzMedia::kScanNone);
    EXPECT_TRUE(hasExclusions) << "the library knows something below it is excluded";
    EXPECT_EQ(states.getState(url + "/Keys"), WzMedia::kScanExcluded);
    EXPECT_EQ(states.getState(url + "/Drums"), WzMedia::kScanNone);
    EXPECT_EQ(states.getState(url + "/Pads"), WzMedia::kScanNone);

    runRequestedScans();
    EXPECT_EQ(DatabaseTesting::cli(at("karnbox.db"), "SELECT FileName FROM media ORDER BY url"),
              R"([{"FileName":"Drums"},{"FileName":"Kick.wav"},{"FileName":"Keys"},{"FileName":"Pads"},)"
              R"({"FileName":"Warm.wav"}])")
        << "the excluded folder is listed, nothing inside it";
    EXPECT_EQ(states.getState(url) & WzMedia::kScanStateMask, WzMedia::kScanComplete);
}

} // namespace
