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
#include "database/databasetesting.h"
#include "storage/archives/farchivemanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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
        base.reset();
        FArchiveManager::terminate();
        WzMedia::AttributeRegistry::destroy();
        data.restore();
        ArchiveTest::TearDown();
    }
    // The kit in the user's library folder, packed from a folder with two
    // sounds in "Drums" and a note at the top, and no script.
    void packKit()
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
        ASSERT_TRUE(pack->packFolder(path("source kit", FPath::kFolder), 1, nullptr, nullptr));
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
