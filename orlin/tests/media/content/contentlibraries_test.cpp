// The content manager's libraries: found in the library folders (editions,
// the user's copy before the machine's, links), mounted so that their
// members are reachable as "qebsound://<identifier>/...", and unmounted.

#include "media/content/content.h"
#include "media/content/contentmanager.h"
#include "media/content/contentpack.h"

#include "frame/tests/storage/archives/resourcetesting.h"

#include "media/content/contentimport.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/scanner/scanstates.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "storage/archives/farchivemanager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace ResourceTesting;

namespace
{

constexpr const char* kLibrariesKitId = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kLibrariesPadsId = "FFEEDDCCBBAA99887766554433221100";
constexpr const char* kLibrariesLoopsId = "0F0E0D0C0B0A09080706050403020100";

class ContentLibrariesTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        WzMedia::ContentPack::registerKinds();
        manager().unmountLibraries();
        for (const char* folder : {"user", "machine", "elsewhere"})
            std::filesystem::create_directories(at(folder));
    }
    void TearDown() override
    {
        manager().unmountLibraries();
        FArchiveManager::terminate();
        ArchiveTest::TearDown();
    }
    static WzMedia::ContentManager& manager() { return WzMedia::ContentManager::instance(); }
    // A library file of that identifier and edition holding one file that
    // names it.
    void library(const std::string& file, const char* id, const char* edition)
    {
        const std::string source = "source " + file;
        write(source + "/Name.txt", file);
        auto* pack = keep(new WzMedia::ContentPack(path(file)));
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->identifier.assign(id);
        info->edition.assign(edition);
        info->shortName.assign("Kit");
        info->longName.assign("Studio Kit");
        pack->setArchiveInfo(info);
        info->releaseRef();
        ASSERT_TRUE(pack->packFolder(path(source, FPath::kFolder), 1, nullptr, nullptr));
        ASSERT_TRUE(pack->close());
    }
    // The libraries as "<file> <edition>".
    std::vector<std::string> found()
    {
        std::vector<std::string> names;
        for (WzMedia::Content* each : manager().getLibraries())
        {
            std::string native;
            each->path.toNative(native);
            names.push_back(std::filesystem::path(native).filename().string() + " " +
                            std::to_string(each->edition));
        }
        return names;
    }
};

TEST_F(ContentLibrariesTest, TheHigherEditionAndTheUsersCopyAreKept)
{
    library("user/a kit.qebsound", kLibrariesKitId, "2");
    library("user/b kit.qebsound", kLibrariesKitId, "3");
    library("user/c kit.qebsound", kLibrariesKitId, "3");
    library("user/pads.qebsound", kLibrariesPadsId, "1");
    write("user/notes.txt", "no library");
    library("machine/kit.qebsound", kLibrariesKitId, "9");
    library("machine/loops.tonvale", kLibrariesLoopsId, "1");
    library("elsewhere/linked.qebsound", kLibrariesLoopsId, "4");
    std::filesystem::create_symlink(at("elsewhere/linked.qebsound"), at("user/link.qebsound"));

    ASSERT_TRUE(manager().findLibraries({at("user"), at("machine")}));
    EXPECT_EQ(found(), (std::vector<std::string>{"b kit.qebsound 3", "linked.qebsound 4", "pads.qebsound 1"}))
        << "the higher edition, the first of equal ones; a link is its target; the user's copy before the "
           "machine's whatever the edition";

    // A folder that cannot be listed ends the search.
    EXPECT_FALSE(manager().findLibraries({at("machine"), at("missing"), at("user")}));
    EXPECT_EQ(found(), (std::vector<std::string>{"kit.qebsound 9", "loops.tonvale 1"}));
}

TEST_F(ContentLibrariesTest, MountedLibrariesAreReachableByTheirUrlUntilUnmounted)
{
    library("user/kit.qebsound", kLibrariesKitId, "1");
    library("user/pads.qebsound", kLibrariesPadsId, "1");
    write("user/broken.qebsound", "Veltraxon Resource File\r\nnothing after");
    ASSERT_TRUE(manager().findLibraries({at("user")}));
    ASSERT_EQ(manager().getLibraries().size(), 2u);
    EXPECT_EQ(manager().mountLibraries(), 2);
    EXPECT_EQ(manager().mountLibraries(), 0) << "mounted already";
    for (const auto& [id, file] :
         {std::pair{kLibrariesKitId, "user/kit.qebsound"}, std::pair{kLibrariesPadsId, "user/pads.qebsound"}})
    {
        FNPath* member =
            keep(new FNPath(utf16(std::string("qebsound://") + id + "/Name.txt").c_str(), FPath::kFile));
        EXPECT_EQ(readEntry(native, member), file) << id;
    }
    for (WzMedia::Content* each : manager().getLibraries())
        EXPECT_NE(each->getArchive(), nullptr);

    manager().unmountLibraries();
    EXPECT_TRUE(manager().getLibraries().empty());
    EXPECT_FALSE(FArchiveManager::instance()->containsHost(Veltraxon::String(kLibrariesKitId)));
    EXPECT_FALSE(FArchiveManager::instance()->containsHost(Veltraxon::String(kLibrariesPadsId)));
    FNPath* gone = keep(
        new FNPath(utf16(std::string("qebsound://") + kLibrariesKitId + "/Name.txt").c_str(), FPath::kFile));
    EXPECT_EQ(readEntry(native, gone), std::nullopt);
}

// The start-up's step over folders of the test's own: the user's library
// folder is made, the machine's only read, and a library's script brings its
// rows into the database.
TEST_F(ContentLibrariesTest, TheStartUpFindsMountsAndImportsTheLibrariesOfTheDataFolders)
{
    WzMedia::AttributeRegistry::destroy();
    WzMedia::registerStandardAttributes();
    QuivraTesting::ScopedStandardFolders data;
    ASSERT_TRUE(data.set(Platform::kUserDataFolder, at("home data")));
    ASSERT_TRUE(data.set(Platform::kSharedDataFolders, at("machine data")));
    EXPECT_EQ(WzMedia::ContentManager::libraryFolders(),
              (std::vector<std::string>{at("home data/Veltraxon/Content/QEB Sound")}));
    EXPECT_FALSE(std::filesystem::exists(at("machine data"))) << "nothing is made outside the user's folder";

    const std::string url = std::string("qebsound://") + kLibrariesKitId;
    write("source kit/Kick.wav", "kick");
    write("source kit/.veltraxon/karnbox_insert.sql",
          "INSERT INTO media (url, depth, FileName) VALUES ('" + url +
              "/Kick.wav', 2, 'Kick')\n"
              "INSERT INTO media (url, depth, FileName) VALUES ('" +
              url + "/Snare.wav', 2, 'Snare')\n");
    auto* pack = keep(new WzMedia::ContentPack(path("home data/Veltraxon/Content/QEB Sound/kit.qebsound")));
    WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
    info->identifier.assign(kLibrariesKitId);
    info->shortName.assign("Kit");
    info->longName.assign("Studio Kit");
    pack->setArchiveInfo(info);
    info->releaseRef();
    ASSERT_TRUE(pack->packFolder(path("source kit", FPath::kFolder), 1, nullptr, nullptr));
    ASSERT_TRUE(pack->close());
    library("machine data/Veltraxon/Content/QEB Sound/pads.qebsound", kLibrariesPadsId, "1");
    EXPECT_EQ(WzMedia::ContentManager::libraryFolders().size(), 2u);

    FNPath where = FNPath::fromNative(at("karnbox.db"), FPath::kFile);
    auto base = std::make_unique<WzMedia::MediaBase>(&where);
    WzMedia::ScanStates states{false};
    EXPECT_EQ(manager().startLibraries(base.get(), &states), 2);
    EXPECT_EQ(found(), (std::vector<std::string>{"kit.qebsound 1", "pads.qebsound 1"}));
    EXPECT_EQ(WzMedia::countLibraryRows(*base, url), 2) << "the kit's script ran";
    EXPECT_EQ(WzMedia::countLibraryRows(*base, std::string("qebsound://") + kLibrariesPadsId), 0)
        << "no script";
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_EQ(DatabaseTesting::cli(at("karnbox.db"), "SELECT FileName FROM media ORDER BY FileName"),
              R"([{"FileName":"Kick"},{"FileName":"Snare"}])");
    manager().unmountLibraries();
    base.reset();
    WzMedia::AttributeRegistry::destroy();
}

} // namespace
