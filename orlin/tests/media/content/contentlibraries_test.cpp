// The content manager's libraries: found in the library folders (editions,
// the user's copy before the machine's, links), mounted so that their
// members are reachable as "qebsound://<identifier>/...", and unmounted; and
// its settings file, which keeps them and the folders from run to run.

#include "media/content/content.h"
#include "media/content/contentmanager.h"
#include "media/content/contentpack.h"

#include "frame/tests/storage/archives/resourcetesting.h"

#include "media/content/contentimport.h"
#include "media/content/startupinformation.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/scanner/filesysobserver.h"
#include "media/scanner/scanstates.h"

#include "attributes/attributetesting.h"
#include "base/archive/fattributes.h"
#include "base/notify/falerthost.h"
#include "base/notify/fdependencies.h"
#include "base/object/fclass.h"
#include "base/strings/utf8text.h"
#include "database/databasetesting.h"
#include "gui/files/ufileselector.h"
#include "storage/archives/farchivemanager.h"
#include "storage/xml/fxmlarchive.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace ResourceTesting;

namespace
{

// The identifier is both a library's identity and the host part of its URL: files packed with the
// same one compete and one is kept, while files with different ones stand side by side.
constexpr const char* kLibrariesKitId = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kLibrariesPadsId = "FFEEDDCCBBAA99887766554433221100";
constexpr const char* kLibrariesLoopsId = "0F0E0D0C0B0A09080706050403020100";

// Works on the one manager the whole process shares, so whatever a test leaves in it would reach
// the next. Derived fixtures run this SetUp before their own steps and this TearDown after theirs,
// which nests the saving and restoring of the shared state.
class ContentLibrariesTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        // Imports include folders: the process's own file-system cache, when
        // an earlier test made one, must not scan them on its thread while
        // the test unmounts the libraries under it.
        requesterBefore = WzMedia::ScanStates::setScanRequester(nullptr);
        WzMedia::ContentPack::registerKinds();
        // The manager outlives a single test, so libraries still held from an earlier one are let
        // go before this test looks for its own.
        manager().unmountLibraries();
        // The folders exist even when a test puts nothing in them, because a folder that cannot be
        // listed makes findLibraries return false. "user" and "machine" are the ones searched;
        // "elsewhere" holds the targets of links.
        for (const char* folder : {"user", "machine", "elsewhere"})
            std::filesystem::create_directories(at(folder));
    }
    void TearDown() override
    {
        // Comes first, while the archive manager that the mounted libraries are hosts of still
        // exists, and while the scan states a derived fixture holds as a member are still alive.
        manager().unmountLibraries();
        // The states a test gave live no longer than the test.
        manager().scanStates = nullptr;
        FArchiveManager::terminate();
        // Put back only after the libraries are unmounted, so that the file-system cache cannot
        // start scanning them in between.
        WzMedia::ScanStates::setScanRequester(requesterBefore);
        ArchiveTest::TearDown();
    }
    // The requester that SetUp displaced; null when there was none, and null is then what TearDown
    // puts back.
    WzMedia::ScanStates::ScanRequester requesterBefore = nullptr;
    static WzMedia::ContentManager& manager() { return WzMedia::ContentManager::instance(); }
    // A library file of that identifier and edition holding one file that
    // names it.
    void library(const std::string& file, const char* id, const char* edition)
    {
        // The source folder takes its name from the library file, so the libraries of one test
        // never share a source. For "user/kit.qebsound" it is "source user/kit.qebsound", and the
        // packed Name.txt holds the text "user/kit.qebsound", by which a reader can tell which
        // library answered.
        const std::string source = "source " + file;
        write(source + "/Name.txt", file);
        auto* pack = keep(new WzMedia::ContentPack(path(file)));
        // The default record is filled in before the pack gets it, and the local reference is
        // released straight after. From then on nothing here touches the record, since it may
        // belong to the pack alone.
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->identifier.assign(id);
        info->edition.assign(edition);
        info->shortName.assign("Kit");
        info->longName.assign("Studio Kit");
        pack->setArchiveInfo(info);
        info->releaseRef();
        // A failed ASSERT returns from this helper only, not from the test that called it, so the
        // test body goes on and can fail a second time over the library it does not find.
        ASSERT_TRUE(pack->packFolder(path(source, FPath::kFolder), 1, nullptr, nullptr));
        ASSERT_TRUE(pack->close());
    }
    // The libraries as "<file> <edition>".
    std::vector<std::string> found()
    {
        // Only the file name is kept, not the folder: "user/b kit.qebsound" of edition 3 becomes
        // "b kit.qebsound 3". Tests that must tell two copies apart therefore give them different
        // file names.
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
    // One identifier at editions 2, 3 and 3 in the order of the names: b replaces a because 3 is
    // higher than 2, and c does not replace b because 3 is not higher than 3.
    library("user/a kit.qebsound", kLibrariesKitId, "2");
    library("user/b kit.qebsound", kLibrariesKitId, "3");
    library("user/c kit.qebsound", kLibrariesKitId, "3");
    library("user/pads.qebsound", kLibrariesPadsId, "1");
    write("user/notes.txt", "no library");
    // By its number, edition 9 would beat all the user's copies. It loses because "machine" is
    // second in the list given to findLibraries: an identifier found in an earlier folder is not
    // replaced from a later one.
    library("machine/kit.qebsound", kLibrariesKitId, "9");
    library("machine/loops.tonvale", kLibrariesLoopsId, "1");
    library("elsewhere/linked.qebsound", kLibrariesLoopsId, "4");
    // The link and its target have different names, so the expected "linked.qebsound" shows that
    // the target's path is the one recorded. Its edition 4 also takes the place of the loops in
    // the machine's folder.
    std::filesystem::create_symlink(at("elsewhere/linked.qebsound"), at("user/link.qebsound"));

    ASSERT_TRUE(manager().findLibraries({at("user"), at("machine")}));
    EXPECT_EQ(found(), (std::vector<std::string>{"b kit.qebsound 3", "linked.qebsound 4", "pads.qebsound 1"}))
        << "the higher edition, the first of equal ones; a link is its target; the user's copy before the "
           "machine's whatever the edition";

    // A folder that cannot be listed ends the search.
    EXPECT_FALSE(manager().findLibraries({at("machine"), at("missing"), at("user")}));
    // The second search replaces the first one's result instead of adding to it. What was found
    // before the missing folder stays, and "user" after it is not reached, or the pads would be
    // listed here as well.
    EXPECT_EQ(found(), (std::vector<std::string>{"kit.qebsound 9", "loops.tonvale 1"}));
}

TEST_F(ContentLibrariesTest, MountedLibrariesAreReachableByTheirUrlUntilUnmounted)
{
    library("user/kit.qebsound", kLibrariesKitId, "1");
    library("user/pads.qebsound", kLibrariesPadsId, "1");
    // Has the extension of a library but ends after its first line. It must not be counted, which
    // is why two libraries are expected below although three files carry the extension.
    write("user/broken.qebsound", "Veltraxon Resource File\r\nnothing after");
    ASSERT_TRUE(manager().findLibraries({at("user")}));
    ASSERT_EQ(manager().getLibraries().size(), 2u);
    // The result is the number of libraries mounted by this call, not the number that are mounted:
    // 2 now, and 0 when it is called again.
    EXPECT_EQ(manager().mountLibraries(), 2);
    EXPECT_EQ(manager().mountLibraries(), 0) << "mounted already";
    // Each library is read through its own identifier and must return the text that names its own
    // file, so two libraries mounted under each other's identifier would not go unnoticed.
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
    // The empty list alone would not prove the unmounting, as the archive manager keeps its own
    // hosts. Both are checked, and then a read through the URL.
    EXPECT_FALSE(FArchiveManager::instance()->containsHost(Veltraxon::String(kLibrariesKitId)));
    EXPECT_FALSE(FArchiveManager::instance()->containsHost(Veltraxon::String(kLibrariesPadsId)));
    FNPath* gone = keep(
        new FNPath(utf16(std::string("qebsound://") + kLibrariesKitId + "/Name.txt").c_str(), FPath::kFile));
    // No value at all is expected, which differs from an empty text: the entry can no longer be
    // opened, although the library file is still on disk.
    EXPECT_EQ(readEntry(native, gone), std::nullopt);
}

// A manager made by class name is empty and starts nothing; a clone shares
// the libraries (each held once more) and has folders of its own.
TEST_F(ContentLibrariesTest, AManagerByClassNameIsEmptyAndACloneSharesTheLibraries)
{
    library("user/kit.qebsound", kLibrariesKitId, "2");
    ASSERT_TRUE(manager().findLibraries({at("user")}));
    ASSERT_EQ(manager().mountLibraries(), 1);
    // The registry hands back the general base type and a reference that the caller owns. The cast
    // below is not checked at run time and relies on the class name given here.
    CmObject* made = FClassRegistry::instance()->createInstance("WzMedia::ContentManager");
    ASSERT_NE(made, nullptr);
    auto* empty = static_cast<WzMedia::ContentManager*>(made);
    EXPECT_NE(empty, &manager());
    EXPECT_TRUE(empty->getLibraries().empty());
    EXPECT_TRUE(empty->contentFolders.empty());
    empty->releaseRef();

    // A copy of the list, not a reference, because it is compared again after the clone's own list
    // has been changed.
    const std::vector<std::string> folders = manager().contentFolders;
    auto* copy = static_cast<WzMedia::ContentManager*>(manager().clone());
    // The elements are pointers, so equality here means the very same library objects, not
    // libraries that merely look alike.
    ASSERT_EQ(copy->getLibraries(), manager().getLibraries());
    EXPECT_EQ(copy->contentFolders, folders);
    copy->contentFolders.push_back(at("mine"));
    // The clone is released before the manager's library is looked at again. If the clone had not
    // taken references of its own, this release could have freed objects that the manager still
    // points to.
    copy->releaseRef();
    EXPECT_EQ(manager().contentFolders, folders);
    ASSERT_EQ(manager().getLibraries().size(), 1u);
    EXPECT_EQ(manager().getLibraries()[0]->edition, 2) << "still held by the manager";
    EXPECT_NE(manager().getLibraries()[0]->getArchive(), nullptr) << "still open";
}

// The start-up's step over folders of the test's own: the user's library
// folder is made, the machine's only read, and a library's script brings its
// rows into the database.
TEST_F(ContentLibrariesTest, TheStartUpFindsMountsAndImportsTheLibrariesOfTheDataFolders)
{
    // Begins with just the standard attributes, whatever an earlier test had registered, and the
    // end of the test destroys them again for the same reason.
    WzMedia::AttributeRegistry::destroy();
    WzMedia::registerStandardAttributes();
    QuivraTesting::ScopedStandardFolders data;
    ASSERT_TRUE(data.set(Platform::kUserDataFolder, at("home data")));
    ASSERT_TRUE(data.set(Platform::kSharedDataFolders, at("machine data")));
    // Asking for the folders is what makes the user's one. The machine's folder is listed only if
    // it exists, so there is one entry here and there are two further down, once a library has
    // been written to the machine's side.
    EXPECT_EQ(WzMedia::ContentManager::libraryFolders(),
              (std::vector<std::string>{at("home data/Veltraxon/Content/QEB Sound")}));
    EXPECT_FALSE(std::filesystem::exists(at("machine data"))) << "nothing is made outside the user's folder";

    const std::string url = std::string("qebsound://") + kLibrariesKitId;
    write("source kit/Kick.wav", "kick");
    // Only Kick.wav is packed, while the script also inserts a row for Snare.wav. Two rows can
    // therefore come from the script alone and not from a scan of the library's files.
    write("source kit/.veltraxon/karnbox_insert.sql",
          "INSERT INTO media (url, depth, FileName) VALUES ('" + url +
              "/Kick.wav', 2, 'Kick')\n"
              "INSERT INTO media (url, depth, FileName) VALUES ('" +
              url + "/Snare.wav', 2, 'Snare')\n");
    // Packed by hand because library() adds no script. No edition is set here, and the library is
    // still listed as edition 1 below, so that is what a record without one counts as.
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
    // Counts both libraries, although only the kit has a script: a library without one is still
    // found and mounted.
    EXPECT_EQ(manager().startLibraries(base.get(), &states), 2);
    EXPECT_EQ(found(), (std::vector<std::string>{"kit.qebsound 1", "pads.qebsound 1"}));
    EXPECT_EQ(WzMedia::countLibraryRows(*base, url), 2) << "the kit's script ran";
    EXPECT_EQ(WzMedia::countLibraryRows(*base, std::string("qebsound://") + kLibrariesPadsId), 0)
        << "no script";
    // The next check reads the database file from outside the open database, so the writer must
    // have finished its work before that.
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_EQ(DatabaseTesting::cli(at("karnbox.db"), "SELECT FileName FROM media ORDER BY FileName"),
              R"([{"FileName":"Kick"},{"FileName":"Snare"}])");
    // The order matters: the libraries go first, then the database is closed, and only then is the
    // attribute registry destroyed, which the open database may still use.
    manager().unmountLibraries();
    base.reset();
    WzMedia::AttributeRegistry::destroy();
}

// A library whose script goes past its bounds is refused with a message that
// names it; the start goes on, and the next library is imported.
TEST_F(ContentLibrariesTest, TheStartUpGoesOnPastALibraryWhoseScriptIsRefused)
{
    WzMedia::AttributeRegistry::destroy();
    WzMedia::registerStandardAttributes();
    QuivraTesting::ScopedStandardFolders data;
    ASSERT_TRUE(data.set(Platform::kUserDataFolder, at("home data")));
    ASSERT_TRUE(data.set(Platform::kSharedDataFolders, at("machine data")));
    const std::string folder = "home data/Veltraxon/Content/QEB Sound/";
    // Like library(), but with a script and a short name of its own, and packed straight into the
    // user's library folder. A failed ASSERT in it leaves the lambda only, not the test.
    auto pack = [&](const std::string& file, const char* id, const char* shortName, const std::string& script) {
        const std::string source = "source " + file;
        write(source + "/Kick.wav", "kick");
        write(source + "/.veltraxon/karnbox_insert.sql", script);
        auto* made = keep(new WzMedia::ContentPack(path(folder + file)));
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->identifier.assign(id);
        info->shortName.assign(shortName);
        made->setArchiveInfo(info);
        info->releaseRef();
        ASSERT_TRUE(made->packFolder(path(source, FPath::kFolder), 1, nullptr, nullptr));
        ASSERT_TRUE(made->close());
    };
    const std::string hostile = std::string("qebsound://") + kLibrariesPadsId;
    // The script starts with one row under the library's own URL. This statement is within bounds
    // by itself, so the refusal has to come from what the later ones add.
    std::string doubling =
        "INSERT INTO media (url, depth, FileName) VALUES ('" + hostile + "/Kick.wav', 2, 'Kick')\n";
    // Each round copies every row of the table into it, doubling the count: 1, 2, 4 and so on up
    // to 2^28, or 268,435,456 rows after 28 rounds. The script itself stays at 29 short lines, so
    // its length says nothing about its effect.
    for (int i = 0; i < 28; ++i)
        doubling += "INSERT INTO media (url, depth, FileName) SELECT url, depth, FileName FROM media\n";
    // The names begin with "a" and "b" so that the refused library comes before the kit. In the
    // other order, the kit's rows would not show that the start goes on after a refusal.
    pack("a pads.qebsound", kLibrariesPadsId, "Endless Pads", doubling);
    const std::string kit = std::string("qebsound://") + kLibrariesKitId;
    pack("b kit.qebsound", kLibrariesKitId, "Kit",
         "INSERT INTO media (url, depth, FileName) VALUES ('" + kit + "/Kick.wav', 2, 'Kick')\n"
         "INSERT INTO media (url, depth, FileName) VALUES ('" + kit + "/Snare.wav', 2, 'Snare')\n");

    FNPath where = FNPath::fromNative(at("karnbox.db"), FPath::kFile);
    auto base = std::make_unique<WzMedia::MediaBase>(&where);
    WzMedia::ScanStates states{false};
    // The capture lasts until GetCapturedStderr is called. There is no ASSERT between the two,
    // since an early return would leave the error output of later tests captured.
    testing::internal::CaptureStderr();
    // Still 2: refusing a script stops that library's import, but the library itself is counted
    // like the other.
    EXPECT_EQ(manager().startLibraries(base.get(), &states), 2);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("the database script of the library \"Endless Pads\" (" + hostile + ") goes past its bounds"),
              std::string::npos)
        << told;
    // Even the first, harmless row is gone. A refusal undoes what the script had already inserted
    // instead of keeping the part that came before the bound.
    EXPECT_EQ(WzMedia::countLibraryRows(*base, hostile), 0) << "refused whole";
    EXPECT_EQ(WzMedia::countLibraryRows(*base, kit), 2) << "the next library's script ran";
    manager().unmountLibraries();
    base.reset();
    WzMedia::AttributeRegistry::destroy();
}

// The manager as the test found it: its folders, and no settings read (so a
// test's settings are not written at the end of the run).
class ContentSettingsTest : public ContentLibrariesTest
{
protected:
    void SetUp() override
    {
        ContentLibrariesTest::SetUp();
        // These are copied before forget() below, which wipes the very values being kept.
        keptFolders = manager().contentFolders;
        keptUser = manager().userContentFolder;
        keptUserContent = manager().userContent;
        keptRead = manager().settingsRead;
        forget();
        for (const char* folder : {"mine", "theirs", "factory", "older mine", "older folder", "other"})
            std::filesystem::create_directories(at(folder));
    }
    void TearDown() override
    {
        // Clears what the test read, including the stored libraries, before the kept values go
        // back. The other order would lose them, as forget() also empties the content folders and
        // resets the flag.
        forget();
        manager().contentFolders = keptFolders;
        manager().userContentFolder = keptUser;
        manager().userContent = keptUserContent;
        manager().settingsRead = keptRead;
        ContentLibrariesTest::TearDown();
    }
    // Restoring from an empty list empties the stored libraries and the user content. Content
    // folders already in memory survive a restore, so they are cleared by hand, and the flag is
    // reset so that a test can see whether a read sets it.
    static void forget()
    {
        auto* empty = new FAttributes;
        manager().restoreAttributes(*empty);
        empty->releaseRef();
        manager().contentFolders.clear();
        manager().settingsRead = false;
    }
    // The path is relative to the test's directory. It has to be the same file that
    // writeSettingsFile() saves by its bare name and that the manager reads and writes.
    std::string settingsFile() const { return read("settings/ContentManager.xml"); }
    // A settings file as an earlier run (or an older program) left it.
    void writeSettingsFile(const std::function<void(FAttributes&)>& fill)
    {
        // The list becomes the whole content of the file, so whatever fill leaves out is missing
        // from it, and nothing of an earlier call remains. The save is checked with EXPECT and not
        // ASSERT, so that the release below is always reached.
        auto* list = new FAttributes;
        fill(*list);
        EXPECT_TRUE(FXmlArchive::saveAttributes(u"ContentManager.xml", "ContentManager", *list, false));
        list->releaseRef();
    }
    // Calls with the same key append to that key's list in the order they are made. The path
    // object is created for the list and is not released here.
    static void addFolder(FAttributes& list, const char* key, const std::string& native)
    {
        list.addListObject(key, new FNPath(FNPath::fromNative(native, FPath::kFolder)), true);
    }
    // A library as the settings remember it: path, identifier, protocol and edition, with nothing
    // opened. The file does not have to exist, which the tests of missing libraries rely on. The
    // caller gets the reference.
    static WzMedia::Content* record(const std::string& native, const char* id, const char* protocol)
    {
        auto* made = new WzMedia::Content(FNPath::fromNative(native, FPath::kFile));
        made->identifierText = id;
        made->protocol = protocol;
        made->edition = 1;
        return made;
    }
    // These are the libraries read from the settings file, a separate list from getLibraries(),
    // which holds those found on disk in this run.
    static std::vector<std::string> storedIds()
    {
        std::vector<std::string> ids;
        for (WzMedia::Content* each : manager().getStoredLibraries())
            ids.push_back(each->identifierText);
        return ids;
    }

    std::vector<std::string> keptFolders;
    std::string keptUser;
    std::vector<std::string> keptUserContent;
    bool keptRead = false;
};

TEST_F(ContentSettingsTest, TheLibrariesAndFoldersOfThisRunAreReadAtTheNext)
{
    library("user/kit.qebsound", kLibrariesKitId, "2");
    library("user/pads.qebsound", kLibrariesPadsId, "5");
    ASSERT_TRUE(manager().findLibraries({at("user")}));
    // The three calls leave "theirs", "mine" as the list and "theirs" as the active folder:
    // choosing a listed folder again makes it active without moving or repeating it.
    manager().setUserContentFolder(at("theirs"));
    manager().setUserContentFolder(at("mine"));
    manager().setUserContentFolder(at("theirs"));
    EXPECT_EQ(manager().userContent, (std::vector<std::string>{at("theirs"), at("mine")}))
        << "a chosen folder joins the user content once";
    manager().addContentFolder(at("factory"));
    ASSERT_TRUE(manager().writeSettings());

    const std::string text = settingsFile();
    const size_t libraries = text.find("\"QEB Sound Libraries\"");
    const size_t user = text.find("\"QEB Sound User Content\"");
    const size_t folders = text.find("\"QEB Sound Content Folders\"");
    const size_t active = text.find("\"Active User Content\"");
    // Checking the last key is enough. A key that is not found has the highest possible position,
    // so if one of the other three were missing, the comparison with the key after it would fail.
    ASSERT_NE(active, std::string::npos) << text;
    EXPECT_LT(libraries, user) << text;
    EXPECT_LT(user, folders) << text;
    EXPECT_LT(folders, active) << text;
    EXPECT_EQ(text.find("Tonvale"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(at("settings/ContentManager.xml_new"))) << "put in place";

    // What the next run starts from; the content folders it already has stay.
    manager().unmountLibraries();
    // Memory is made to differ from the file in every list, so the values checked after reading
    // cannot be left over from before it.
    manager().userContent = {at("other")};
    manager().userContentFolder = at("other");
    manager().contentFolders = {at("other")};
    ASSERT_TRUE(manager().readSettings());
    EXPECT_TRUE(manager().settingsRead);
    EXPECT_EQ(storedIds(), (std::vector<std::string>{kLibrariesKitId, kLibrariesPadsId}));
    const std::vector<WzMedia::Content*>& stored = manager().getStoredLibraries();
    ASSERT_EQ(stored.size(), 2u);
    std::string native;
    EXPECT_TRUE(stored[1]->path.toNative(native));
    EXPECT_EQ(native, at("user/pads.qebsound"));
    EXPECT_EQ(stored[1]->edition, 5);
    EXPECT_EQ(stored[1]->protocol, "qebsound");
    // The name comes from the library's short name "Kit", not from its long name "Studio Kit".
    EXPECT_EQ(stored[1]->name, u"Kit");
    // The file's user content replaces what was in memory, so "other" is gone. Content folders are
    // merged instead: "other" stays in front and "factory" from the file follows it.
    EXPECT_EQ(manager().userContent, (std::vector<std::string>{at("theirs"), at("mine")}));
    EXPECT_EQ(manager().getUserContentFolder(), at("theirs"));
    EXPECT_EQ(manager().contentFolders, (std::vector<std::string>{at("other"), at("factory")}));

    // Read again, nothing is listed twice.
    ASSERT_TRUE(manager().readSettings());
    // Each list would hold more than two entries if a second read appended without looking: the
    // libraries and the user content would be listed twice, and "factory" would be added again.
    EXPECT_EQ(storedIds().size(), 2u);
    EXPECT_EQ(manager().userContent.size(), 2u);
    EXPECT_EQ(manager().contentFolders.size(), 2u);
}

TEST_F(ContentSettingsTest, AnOlderFilesTonvaleListsAreReadAndNeverWrittenBack)
{
    // The older keys are added first here, yet their entries are expected last. The order of the
    // result is that of reading, current key before older key, and not that of the list.
    writeSettingsFile(
        [this](FAttributes& list)
        {
            list.addListObject("Tonvale Libraries",
                               record(at("machine/loops.tonvale"), kLibrariesLoopsId, "tonvale"), true);
            addFolder(list, "Tonvale User Content", at("older mine"));
            addFolder(list, "Tonvale Content Folders", at("older folder"));
            list.addListObject("QEB Sound Libraries",
                               record(at("user/kit.qebsound"), kLibrariesKitId, "qebsound"), true);
            addFolder(list, "QEB Sound User Content", at("mine"));
            // A single value, not a list. It names a folder that stands only in the older list, so
            // whether the active folder is known has to be decided after both lists have been
            // joined.
            list.setObject("Active User Content",
                           new FNPath(FNPath::fromNative(at("older mine"), FPath::kFolder)), 1);
        });
    ASSERT_TRUE(manager().readSettings());
    EXPECT_EQ(storedIds(), (std::vector<std::string>{kLibrariesKitId, kLibrariesLoopsId}))
        << "the current lists first";
    EXPECT_EQ(manager().userContent, (std::vector<std::string>{at("mine"), at("older mine")}));
    EXPECT_EQ(manager().contentFolders, (std::vector<std::string>{at("older folder")}));
    EXPECT_EQ(manager().getUserContentFolder(), at("older mine"));

    // Written back under the current keys; the stored libraries go only when
    // found again at this run, and none was.
    ASSERT_TRUE(manager().writeSettings());
    EXPECT_EQ(settingsFile().find("Tonvale"), std::string::npos) << settingsFile();
    ASSERT_TRUE(manager().readSettings());
    EXPECT_TRUE(storedIds().empty());
    EXPECT_EQ(manager().userContent, (std::vector<std::string>{at("mine"), at("older mine")}));
    EXPECT_EQ(manager().getUserContentFolder(), at("older mine"));
}

// Folders gone from disk are read as stored; the start's update of the
// content folders and its validation of the user content let them go with
// their media, and a deleted active folder gives way to "User Content" in
// the user's library folder. An active folder that is not among the user
// content is dropped on reading.
TEST_F(ContentSettingsTest, FoldersGoneFromDiskLeaveAtTheStartAndAnUnlistedActiveFolderOnReading)
{
    const std::string userContent = at("XDG_DATA_HOME/Veltraxon/Content/QEB Sound/User Content");
    // The first two values go into the settings file. The two wanted ones describe the state after
    // validation, not the one straight after reading, which is checked separately in the loop.
    struct Case
    {
        const char* what;
        std::vector<std::string> userContent;
        std::string active;
        std::vector<std::string> wantUserContent;
        std::string wantActive;
    };
    // In the first case "gone" leaves the list and the new folder is appended, giving "mine" and
    // "User Content". In the second, removing the entry before the active one must not shift the
    // choice. In the last two no folder is active when validation starts, so none is made.
    const std::vector<Case> cases = {
        {"the active folder deleted",
         {at("mine"), at("gone")},
         at("gone"),
         {at("mine"), userContent},
         userContent},
        {"a folder deleted before the active one",
         {at("gone"), at("mine")},
         at("mine"),
         {at("mine")},
         at("mine")},
        {"the active folder not among the user content", {at("mine")}, at("theirs"), {at("mine")}, ""},
        {"no active folder", {at("theirs")}, "", {at("theirs")}, ""},
    };
    for (const Case& each : cases)
    {
        writeSettingsFile(
            [&](FAttributes& list)
            {
                for (const std::string& folder : each.userContent)
                    addFolder(list, "QEB Sound User Content", folder);
                addFolder(list, "QEB Sound Content Folders", at("gone"));
                addFolder(list, "QEB Sound Content Folders", at("factory"));
                if (!each.active.empty())
                    list.setObject("Active User Content",
                                   new FNPath(FNPath::fromNative(each.active, FPath::kFolder)), 1);
            });
        // Reading adds to the content folders in memory, so those of the case before are cleared.
        // The "User Content" folder it may have made is removed too, or the check for its
        // existence would pass without anything being done.
        manager().contentFolders.clear();
        std::filesystem::remove_all(userContent);
        ASSERT_TRUE(manager().readSettings()) << each.what;
        EXPECT_EQ(manager().userContent, each.userContent) << each.what;
        EXPECT_EQ(manager().contentFolders, (std::vector<std::string>{at("gone"), at("factory")}))
            << each.what;
        // Only the third case has "theirs" as its active folder, and reading drops it because it
        // is not listed. The deleted "gone" stays active at this point: reading does not look at
        // the disk.
        EXPECT_EQ(manager().getUserContentFolder(), each.active == at("theirs") ? "" : each.active)
            << each.what;

        // The program's own folder stays; the library folders have none.
        manager().addContentFolder(at("factory"));
        // The states live for one round only, while the manager keeps a plain pointer to them. The
        // pointer is cleared before the round ends, and the checks until then are EXPECTs, so none
        // can leave early with the pointer still set.
        WzMedia::ScanStates states{false};
        manager().scanStates = &states;
        // Both folders are entered in the states up front, so that the end of the round can tell a
        // folder that was reset from one that was left alone.
        for (const std::string& folder : {at("gone"), at("mine")})
            states.includeFolder(folder, false);
        EXPECT_TRUE(manager().updateContentFolders({at("user")})) << each.what;
        EXPECT_TRUE(manager().validateUserContent()) << each.what;
        manager().scanStates = nullptr;
        EXPECT_EQ(manager().userContent, each.wantUserContent) << each.what;
        EXPECT_EQ(manager().getUserContentFolder(), each.wantActive) << each.what;
        EXPECT_EQ(manager().contentFolders, (std::vector<std::string>{at("factory")})) << each.what;
        // The folder exists in the first case only: it is made when an active folder has been
        // deleted, not whenever none is chosen.
        EXPECT_EQ(std::filesystem::is_directory(userContent), each.wantActive == userContent) << each.what;
        EXPECT_EQ(states.getEntries().count(at("gone")), 0u) << each.what << ": reset";
        EXPECT_EQ(states.getEntries().count(at("mine")), 1u) << each.what << ": kept";
    }
}

TEST_F(ContentSettingsTest, ItemsOfAnotherKindAreSkippedAndTheRestRead)
{
    writeSettingsFile(
        [this](FAttributes& list)
        {
            // A folder where a library is expected, followed by a proper library. The wrong item
            // must be passed over without ending the reading of its list.
            list.addListObject("QEB Sound Libraries",
                               new FNPath(FNPath::fromNative(at("user"), FPath::kFolder)), true);
            list.addListObject("QEB Sound Libraries",
                               record(at("user/kit.qebsound"), kLibrariesKitId, "qebsound"), true);
            list.addListObject("QEB Sound User Content",
                               record(at("user/pads.qebsound"), kLibrariesPadsId, "qebsound"), true);
            addFolder(list, "QEB Sound User Content", at("mine"));
            // The path of this record is that of a listed folder, but the object is a library and
            // not a path. The active folder stays empty, so the kind of object decides and not the
            // place it names.
            list.setObject("Active User Content", record(at("mine"), kLibrariesPadsId, "qebsound"), 1);
        });
    ASSERT_TRUE(manager().readSettings());
    EXPECT_EQ(storedIds(), (std::vector<std::string>{kLibrariesKitId}));
    EXPECT_EQ(manager().userContent, (std::vector<std::string>{at("mine")}));
    EXPECT_EQ(manager().getUserContentFolder(), "");

    // A file that is not a settings file, or none: false, and it is read at
    // the start all the same, so the run's lists are written at quit.
    for (const std::string& bytes : {std::string("not a settings file"), std::string()})
    {
        // Resets the flag as well, so finding it set below proves that the failed read set it. An
        // empty text in this loop stands for a file that is removed.
        forget();
        if (bytes.empty())
            std::filesystem::remove(at("settings/ContentManager.xml"));
        else
            write("settings/ContentManager.xml", bytes);
        EXPECT_FALSE(manager().readSettings());
        EXPECT_TRUE(manager().settingsRead);
        EXPECT_TRUE(storedIds().empty());
        EXPECT_TRUE(manager().userContent.empty());
    }
}

namespace MissingLibraries
{

// What the questions showed (their text and buttons) and what the user
// answers them and the file selector with, in order; an answer list run dry
// ends a question without a button and a choice without a file.
struct Script
{
    // One entry for each question, as text and three buttons joined by "|". An absent text or
    // button shows as "-".
    std::vector<std::string> shown;
    // 1 to 3 is the number of the button pressed, and 0 means that none was. Every alert uses one
    // up, including a plain message with a single OK.
    std::vector<int32> answers;
    std::vector<std::string> titles;
    std::vector<std::string> starts;
    // An empty text is a cancelled choice. It takes its turn in the list, so a test can cancel
    // once and still choose a file the next time.
    std::vector<std::string> files;
};
// The presenter and the runner are free functions, so this is how they share state with the test.
// It is reset by the fixture and between the rounds of a test.
Script gScript;

int32 answerQuestion(const FAlertRequest& request)
{
    auto text = [](const char16* each) { return each ? utf8Of(Veltraxon::String(each)) : std::string("-"); };
    gScript.shown.push_back(text(request.text) + "|" + text(request.button1) + "|" + text(request.button2) +
                            "|" + text(request.button3));
    // The question has already been recorded above, so one that gets no answer still counts as
    // asked.
    if (gScript.answers.empty()) return 0;
    const int32 answer = gScript.answers.front();
    gScript.answers.erase(gScript.answers.begin());
    return answer;
}

void chooseFile(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    gScript.titles.push_back(utf8Of(Veltraxon::String(request.prompt ? request.prompt : u"")));
    std::string start;
    if (request.startFolder) request.startFolder->toNative(start);
    gScript.starts.push_back(start);
    // Title and start folder are recorded before this return, so both lists have one entry for
    // every time the selector was opened, whether or not a file was chosen.
    if (gScript.files.empty()) return;
    const std::string file = gScript.files.front();
    gScript.files.erase(gScript.files.begin());
    if (!file.empty()) answer.paths.add(new FNPath(FNPath::fromNative(file, FPath::kFile)));
}

} // namespace MissingLibraries

// The libraries of the last run as the settings file lists them: the kit
// (gone from where it was; a copy lies elsewhere) and the pads, still in the
// user's library folder.
constexpr const char* kUserLibrary = "home data/Veltraxon/Content/QEB Sound";

class MissingLibraryTest : public ContentSettingsTest
{
protected:
    void SetUp() override
    {
        ContentSettingsTest::SetUp();
        ASSERT_TRUE(data.set(Platform::kUserDataFolder, at("home data")));
        ASSERT_TRUE(data.set(Platform::kSharedDataFolders, at("machine data")));
        // Can be asked only after the data folders have been redirected above. storeLastRun()
        // builds the path of the pads from it and so has to come later still.
        userFolder = WzMedia::ContentManager::userLibraryFolder();
        ASSERT_EQ(userFolder, at(kUserLibrary));
        library(std::string(kUserLibrary) + "/pads.qebsound", kLibrariesPadsId, "1");
        library("moved/kit.qebsound", kLibrariesKitId, "2");
        library("elsewhere/other.qebsound", kLibrariesLoopsId, "1");
        write("moved/notes.txt", "no library");
        storeLastRun();
        // The hooks are put in last, once the libraries and the settings file are in place, and
        // the script is emptied after that, so a test begins with no questions recorded.
        keptPresenter = FAlertHost::setPresenter(&MissingLibraries::answerQuestion);
        keptRunner = UFileSelector::setRunner(&MissingLibraries::chooseFile);
        MissingLibraries::gScript = {};
    }
    void TearDown() override
    {
        FAlertHost::setPresenter(keptPresenter);
        UFileSelector::setRunner(keptRunner);
        MissingLibraries::gScript = {};
        // The data folders are restored before the base fixture's teardown, in the reverse order
        // of SetUp.
        data.restore();
        ContentSettingsTest::TearDown();
    }
    void storeLastRun()
    {
        writeSettingsFile(
            [this](FAttributes& list)
            {
                list.addListObject("QEB Sound Libraries",
                                   record(at("gone/kit.qebsound"), kLibrariesKitId, "qebsound"), true);
                list.addListObject("QEB Sound Libraries",
                                   record(userFolder + "/pads.qebsound", kLibrariesPadsId, "qebsound"), true);
            });
    }
    // One start's step: the settings read, the libraries found and the
    // missing ones asked about; then the quit's writing.
    void startAndQuit()
    {
        // A library is missing when the settings list it and the search does not find it, so both
        // steps must come before the question. Writing comes last because it stores the outcome of
        // the answers. No scan states are passed, so nothing is reset in any.
        ASSERT_TRUE(manager().readSettings());
        ASSERT_TRUE(manager().findLibraries(WzMedia::ContentManager::libraryFolders()));
        manager().askAboutMissingLibraries(nullptr);
        ASSERT_TRUE(manager().writeSettings());
    }
    // Gives full paths, unlike found(), because these tests must tell a library in its folder from
    // one reached through a link.
    std::vector<std::string> listed()
    {
        std::vector<std::string> paths;
        for (WzMedia::Content* each : manager().getLibraries())
        {
            std::string native;
            each->path.toNative(native);
            paths.push_back(native);
        }
        return paths;
    }
    std::string question() const
    {
        // The order of the buttons gives the answers their meaning in the scripts: 1 is Remove, 2
        // is Ignore and 3 is Locate.
        return "QEB Sound Library not found:\n" + at("gone/kit.qebsound") + "|Remove|Ignore|Locate";
    }
    bool fileListsTheKit() { return settingsFile().find(kLibrariesKitId) != std::string::npos; }

    QuivraTesting::ScopedStandardFolders data;
    std::string userFolder;
    FAlertHost::Presenter keptPresenter = nullptr;
    UFileSelector::Runner keptRunner = nullptr;
};

TEST_F(MissingLibraryTest, RemoveOrIgnoreAsksOnceAndNeverAgainWhileNoAnswerAsksAtTheNextStart)
{
    struct Case
    {
        const char* what;
        int32 answer;
        bool kept;
    };
    for (const Case& each : {Case{"Remove", 1, false}, Case{"Ignore", 2, false}, Case{"no button", 0, true}})
    {
        // The round before has rewritten the settings file at its quit, possibly without the kit,
        // so the file is put back to its starting state for each answer.
        storeLastRun();
        MissingLibraries::gScript = {};
        MissingLibraries::gScript.answers = {each.answer};
        startAndQuit();
        EXPECT_EQ(MissingLibraries::gScript.shown, std::vector<std::string>{question()}) << each.what;
        EXPECT_TRUE(MissingLibraries::gScript.titles.empty()) << each.what;
        EXPECT_EQ(listed(), std::vector<std::string>{userFolder + "/pads.qebsound"}) << each.what;
        EXPECT_EQ(fileListsTheKit(), each.kept) << each.what << settingsFile();

        // The next start asks only about a library the question got no
        // answer for.
        MissingLibraries::gScript = {};
        // An answer is laid ready in all three rounds but used only after "no button", where the
        // kit was still listed. Ignoring it there removes it, so the kit ends up unlisted in every
        // round.
        MissingLibraries::gScript.answers = {2};
        startAndQuit();
        EXPECT_EQ(MissingLibraries::gScript.shown.size(), each.kept ? 1u : 0u) << each.what;
        EXPECT_FALSE(fileListsTheKit()) << each.what;
    }
}

// "Remove" resets the library's URL in the scan states (its media leave
// the database with it); a record without an identifier has no URL of its
// own, so removing it resets nothing, not even the other libraries'.
TEST_F(MissingLibraryTest, RemoveResetsTheLibrarysUrlInTheScanStates)
{
    writeSettingsFile(
        [this](FAttributes& list)
        {
            list.addListObject("QEB Sound Libraries",
                               record(at("gone/kit.qebsound"), kLibrariesKitId, "qebsound"), true);
            list.addListObject("QEB Sound Libraries", record(at("gone/plain.qebsound"), "", "qebsound"),
                               true);
        });
    const std::string kit = std::string("qebsound://") + kLibrariesKitId;
    const std::string pads = std::string("qebsound://") + kLibrariesPadsId;
    WzMedia::ScanStates states{false};
    for (const std::string& url : {kit, pads})
        states.setPathState(url, WzMedia::kScanComplete, false, false);
    ASSERT_EQ(states.getEntries().count(kit), 1u);
    MissingLibraries::gScript.answers = {1, 1};
    // The steps are run one by one rather than through startAndQuit(), because the scan states
    // have to be passed to the question.
    ASSERT_TRUE(manager().readSettings());
    ASSERT_TRUE(manager().findLibraries(WzMedia::ContentManager::libraryFolders()));
    manager().askAboutMissingLibraries(&states);
    EXPECT_EQ(MissingLibraries::gScript.shown.size(), 2u);
    EXPECT_EQ(states.getEntries().count(kit), 0u) << "reset";
    EXPECT_EQ(states.getEntries().count(pads), 1u) << "another library's";
}

TEST_F(MissingLibraryTest, LocateAsksAgainUntilTheChosenFileIsTheLibraryAndLinksIt)
{
    // Links to the old file (the letters' case aside) and a broken one named
    // as it go; a broken link of another name and a working one stay.
    std::string upper = at("gone/kit.qebsound");
    // The whole path is changed, folders included, so the link names the old file only when case
    // is ignored. The cast to unsigned char is needed because toupper is undefined for negative
    // values.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::filesystem::create_symlink(upper, userFolder + "/old kit.qebsound");
    // This broken link occupies the very name the new link needs, so it must be gone before the
    // new one can be made.
    std::filesystem::create_symlink(at("nowhere/kit.qebsound"), userFolder + "/kit.qebsound");
    std::filesystem::create_symlink(at("nowhere/else.qebsound"), userFolder + "/else.qebsound");
    // Since this link works, the search finds its target, and a third library appears in the list
    // below beside the pads and the kit.
    std::filesystem::create_symlink(at("elsewhere/other.qebsound"), userFolder + "/other.qebsound");

    // Four rounds of Locate: a cancelled choice, the library with the loops' identifier, a text
    // file and finally the kit. Each of the first three must lead back to the question.
    MissingLibraries::gScript.answers = {3, 3, 3, 3};
    MissingLibraries::gScript.files = {"", at("elsewhere/other.qebsound"), at("moved/notes.txt"),
                                       at("moved/kit.qebsound")};
    startAndQuit();
    EXPECT_EQ(MissingLibraries::gScript.shown, std::vector<std::string>(4, question()))
        << "cancelled, another library and a file that is none ask again";
    EXPECT_EQ(MissingLibraries::gScript.titles,
              std::vector<std::string>(4, "Locate QEB Sound Library: kit.qebsound"));
    EXPECT_EQ(MissingLibraries::gScript.starts, std::vector<std::string>(4, at("gone")))
        << "where the library was";
    // The first two come from the search, in the order of their names in the folder. The located
    // kit is added afterwards and so stands last, under the chosen file's path and not the link's.
    EXPECT_EQ(listed(), (std::vector<std::string>{at("elsewhere/other.qebsound"),
                                                  userFolder + "/pads.qebsound", at("moved/kit.qebsound")}));
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(userFolder + "/kit.qebsound", error), at("moved/kit.qebsound"));
    EXPECT_FALSE(std::filesystem::is_symlink(userFolder + "/old kit.qebsound", error));
    EXPECT_TRUE(std::filesystem::is_symlink(userFolder + "/else.qebsound", error));
    EXPECT_TRUE(std::filesystem::is_symlink(userFolder + "/other.qebsound", error));
    // The closing quote directly after the slash shows that the folder is stored as a value of its
    // own, apart from the file name.
    EXPECT_NE(settingsFile().find("value=\"" + at("moved/") + "\""), std::string::npos)
        << "listed under the chosen file " << settingsFile();

    // The next start finds it through its link and asks nothing.
    startAndQuit();
    // The script has not been reset since the first start, so the count is cumulative: still 4
    // means that the second start asked nothing.
    EXPECT_EQ(MissingLibraries::gScript.shown.size(), 4u);
    EXPECT_EQ(listed().size(), 3u);
}

TEST_F(MissingLibraryTest, ALinkThatCannotBeMadeIsReportedAndTheQuestionAskedAgain)
{
    // A file of the chosen file's name is in the way of the link.
    write(std::string(kUserLibrary) + "/kit.qebsound", "in the way");
    // The message about the link is an alert like any other and uses up an answer: 3 locates the
    // file, 1 confirms the message and 2 ignores the library when it is asked about again.
    MissingLibraries::gScript.answers = {3, 1, 2};
    MissingLibraries::gScript.files = {at("moved/kit.qebsound")};
    startAndQuit();
    EXPECT_EQ(MissingLibraries::gScript.shown,
              (std::vector<std::string>{question(), "Could not create link for:\nkit.qebsound\n|OK|-|-",
                                        question()}));
    // The file keeps its content. Making room for the link removes broken links, as another test
    // shows, but not a real file.
    EXPECT_EQ(read(std::string(kUserLibrary) + "/kit.qebsound"), "in the way");
    EXPECT_EQ(listed(), std::vector<std::string>{userFolder + "/pads.qebsound"});
    EXPECT_FALSE(fileListsTheKit());
}

namespace ContentLocations
{

// What the scan states asked the scanner for: "<folder> <force>".
std::vector<std::string> gScans;
// Takes the place of the scanner, so requests are written down and nothing is scanned. The order
// of the entries is the order of the requests.
void recordScan(const std::string& folder, bool force)
{
    gScans.push_back(folder + (force ? " forced" : " unforced"));
}

// What a dependent of the manager hears.
class Listener : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    // Keeps the codes in the order they arrive, so a test can check how often the manager spoke as
    // well as what it said.
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

} // namespace ContentLocations

// The manager's locations in the scan states of the test, with the
// scanner's requests recorded.
class ContentLocationsTest : public ContentSettingsTest
{
protected:
    void SetUp() override
    {
        ContentSettingsTest::SetUp();
        // The manager gets a plain pointer to a member of this fixture. Members outlive TearDown,
        // and the base fixture clears the pointer there, so it does not dangle.
        manager().scanStates = &states;
        // The base SetUp has already set the requester to none, and that is what is kept here. The
        // two fixtures undo their changes in reverse order, which finally brings back the original
        // one.
        keptRequester = WzMedia::ScanStates::setScanRequester(&ContentLocations::recordScan);
        ContentLocations::gScans.clear();
        keptPresetFolders = manager().presetFolders;
        manager().presetFolders.clear();
    }
    void TearDown() override
    {
        WzMedia::ScanStates::setScanRequester(keptRequester);
        // The observer is shared by the whole process, so watches that a test switched on are
        // ended here instead of reaching the next test.
        manager().setObserveUserContent(false);
        manager().presetFolders = keptPresetFolders;
        ContentSettingsTest::TearDown();
    }
    // Whether a scan may enter a hidden item of the folder.
    bool hiddenAllowed(const std::string& folder, WzMedia::ScanStates* in = nullptr)
    {
        // Writes a real file and leaves it in the folder. write() takes a path inside the test's
        // directory, so the root and its slash are cut off: "outside/Loops" under the root becomes
        // "outside/Loops/.hidden".
        write(folder.substr(at("").size() + 1) + "/.hidden", "hidden");
        return (in ? in : &states)->accept(folder + "/.hidden");
    }

    WzMedia::ScanStates states{false};
    WzMedia::ScanStates::ScanRequester keptRequester = nullptr;
    std::vector<std::string> keptPresetFolders;
};

TEST_F(ContentLocationsTest, TheLibraryFoldersGiveTheContentFoldersAndTakeBackThoseGone)
{
    // In the user's library folder: two folders, a link to one outside,
    // "User Content" (the user's own, not a content folder), a link to
    // another "User Content", a broken link and a file.
    for (const char* folder : {"user/Drums", "user/User Content", "user/Keys", "outside/Loops",
                               "outside/User Content", "left library"})
        std::filesystem::create_directories(at(folder));
    std::filesystem::create_symlink(at("outside/Loops"), at("user/Loops link"));
    // Left out because of its target's name: the link itself is called "theirs link", so comparing
    // the link's name would let it through.
    std::filesystem::create_symlink(at("outside/User Content"), at("user/theirs link"));
    std::filesystem::create_symlink(at("nowhere"), at("user/broken"));
    write("user/notes.txt", "no folder");
    // Known from the last run: a folder still there, one gone, one no longer
    // in a library folder, and the program's own.
    manager().contentFolders = {at("user/Drums"), at("user/Gone"), at("left library")};
    manager().addContentFolder(at("factory"));
    // All four are entered in the states beforehand, so the entries of the two that leave can be
    // seen to vanish. The requests recorded up to here are then cleared, which leaves only those
    // of the update.
    for (const char* folder : {"user/Drums", "user/Gone", "left library", "factory"})
        states.includeFolder(at(folder), false);
    ContentLocations::gScans.clear();

    ASSERT_TRUE(manager().updateContentFolders({at("user")}));
    // Of "Drums", "Gone", "left library" and "factory", the second and third go and the others
    // keep their order. The new ones are appended by name, the linked one under its target's path.
    EXPECT_EQ(manager().contentFolders, (std::vector<std::string>{at("user/Drums"), at("factory"),
                                                                  at("user/Keys"), at("outside/Loops")}));
    EXPECT_EQ(ContentLocations::gScans,
              (std::vector<std::string>{at("user/Keys") + " unforced", at("outside/Loops") + " unforced"}))
        << "only the new ones are scanned";
    const std::map<std::string, int32> entries = states.getEntries();
    for (const char* folder : {"user/Gone", "left library"})
        EXPECT_EQ(entries.count(at(folder)), 0u) << folder << ": reset";
    for (const char* folder : {"user/Drums", "factory", "user/Keys", "outside/Loops"})
        EXPECT_NE(states.getState(at(folder)), WzMedia::kScanExcluded) << folder;
    EXPECT_TRUE(hiddenAllowed(at("outside/Loops")));
    EXPECT_FALSE(hiddenAllowed(at("factory"))) << "not until the locations are registered";

    // A library folder that cannot be listed changes nothing.
    const std::vector<std::string> before = manager().contentFolders;
    // The first folder can be listed and the second cannot, and still nothing changes: the folders
    // are taken over all together or not at all.
    EXPECT_FALSE(manager().updateContentFolders({at("user"), at("missing")}));
    EXPECT_EQ(manager().contentFolders, before);

    manager().registerLocations();
    EXPECT_TRUE(hiddenAllowed(at("factory")));
}

// A deleted active folder whose stand-in cannot be made (a file is in the
// way of "User Content") leaves no folder chosen.
TEST_F(ContentLocationsTest, ValidationThatCannotMakeTheUserContentFolderChoosesNone)
{
    write("XDG_DATA_HOME/Veltraxon/Content/QEB Sound/User Content", "a file");
    manager().userContent = {at("gone"), at("mine")};
    manager().userContentFolder = at("gone");
    // The failure concerns only the replacement folder. The deleted one is taken off the list all
    // the same, and "mine", though it is there, is not chosen in its place.
    EXPECT_FALSE(manager().validateUserContent());
    EXPECT_EQ(manager().userContent, std::vector<std::string>{at("mine")});
    EXPECT_EQ(manager().getUserContentFolder(), "");
    EXPECT_EQ(read("XDG_DATA_HOME/Veltraxon/Content/QEB Sound/User Content"), "a file");

    // Validated on asking: a chosen folder deleted meanwhile is let go.
    manager().userContentFolder = at("mine");
    EXPECT_EQ(manager().getActiveUserContent(), at("mine"));
    std::filesystem::remove_all(at("mine"));
    // Empty because the file is still in the way of "User Content". Without it, the deleted folder
    // would be replaced as in the test of the settings, and that folder would be returned.
    EXPECT_EQ(manager().getActiveUserContent(), "");
    EXPECT_TRUE(manager().userContent.empty());
}

TEST_F(ContentLocationsTest, AChosenUserContentFolderIsScannedAndWatchedWhileObserving)
{
    WzMedia::FileSysObserver* observer = WzMedia::FileSysObserver::getInstance();
    ASSERT_NE(observer, nullptr);
    auto watched = [&](const std::string& folder)
    {
        for (int32 i = 0; i < observer->countWatches(); ++i)
        {
            std::string native;
            observer->watchAt(i)->toNative(native);
            // Slashes at the end are cut off so that both forms of a folder's path compare equal.
            // The length check keeps the root "/" from becoming empty.
            while (native.size() > 1 && native.back() == '/')
                native.pop_back();
            if (native == folder) return true;
        }
        return false;
    };
    ContentLocations::Listener listener;
    manager().addDependent(&listener);
    manager().setUserContentFolder(at("mine"));
    EXPECT_TRUE(listener.codes.empty()) << "told later";
    // The change is announced with a delay, so it is delivered by hand here. The listener lives on
    // the stack and is removed right after, before anything else can reach it.
    FDependencies::instance()->flushDeferred(&manager());
    manager().removeDependent(&listener);
    EXPECT_EQ(listener.codes, std::vector<int32>{WzMedia::ContentManager::kUserContentChanged});
    EXPECT_EQ(ContentLocations::gScans, std::vector<std::string>{at("mine") + " forced"});
    EXPECT_TRUE(hiddenAllowed(at("mine")));
    EXPECT_FALSE(watched(at("mine"))) << "not observing";

    // Switching on also covers the folder that was chosen earlier, while nothing was observed.
    manager().setObserveUserContent(true);
    EXPECT_TRUE(watched(at("mine")));
    manager().setUserContentFolder(at("theirs"));
    EXPECT_TRUE(watched(at("theirs"))) << "chosen while observing";
    EXPECT_EQ(manager().userContent, (std::vector<std::string>{at("mine"), at("theirs")}));

    // Ends the watch on both folders of the user content, not just on the active one.
    manager().setObserveUserContent(false);
    EXPECT_FALSE(watched(at("mine")));
    EXPECT_FALSE(watched(at("theirs")));
}

TEST_F(ContentLocationsTest, PresetFoldersAreScannedWholeOnlyWithoutStoredStatesElseByInstalledClass)
{
    for (const char* folder : {"first/QEB3 Presets/Maker/Synth", "first/QEB3 Presets/Maker/Unused",
                               "first/QEB3 Presets/Other/Synth", "later/QEB3 Presets/Maker/Synth",
                               "later/QEB3 Presets/Maker_Co/Keys_2", "later/Presets/Maker/Synth"})
        std::filesystem::create_directories(at(folder));
    WzMedia::StartupInformation::create();
    WzMedia::StartupInformation::instance()->addSeen(u"Maker", u"Synth");
    // Recorded as seen but without a folder in either tree, so it must not lead to a scan request.
    WzMedia::StartupInformation::instance()->addSeen(u"Maker", u"Absent");
    // Named as the host names the folders it saves presets in; a name
    // cannot lead out of the preset folder.
    WzMedia::StartupInformation::instance()->addSeen(u"Maker.Co", u"Keys.2");
    // Taken literally, the two names would lead from "later/QEB3 Presets" up to the test's own
    // root, which exists and so would turn up among the requests below.
    WzMedia::StartupInformation::instance()->addSeen(u"..", u"..");

    // The first start (no stored states): the whole folder.
    {
        WzMedia::ScanStates first(false);
        first.startUp(false);
        ASSERT_TRUE(first.hasNoStoredStates());
        manager().scanStates = &first;
        manager().addPresetFolder(at("first/QEB3 Presets"));
        EXPECT_EQ(ContentLocations::gScans, std::vector<std::string>{at("first/QEB3 Presets") + " unforced"});
        EXPECT_TRUE(hiddenAllowed(at("first/QEB3 Presets"), &first));
        EXPECT_FALSE(hiddenAllowed(at("later/Presets"), &first));
        // The manager is turned back to the fixture's states before the local ones are shut down
        // and go out of scope.
        manager().scanStates = &states;
        first.shutDownStates();
    }
    // Later starts: the classes recorded at this start that have a folder,
    // forced; other preset folders are not scanned.
    ContentLocations::gScans.clear();
    // Of the recorded pairs, "Maker" with "Synth" and "Maker.Co" with "Keys.2" have a folder here,
    // the second as "Maker_Co/Keys_2" with its dots replaced. The requests follow the order in
    // which the classes were recorded.
    manager().addPresetFolder(at("later/QEB3 Presets"));
    manager().addPresetFolder(at("later/Presets"));
    EXPECT_EQ(ContentLocations::gScans,
              (std::vector<std::string>{at("later/QEB3 Presets/Maker/Synth") + " forced",
                                        at("later/QEB3 Presets/Maker_Co/Keys_2") + " forced"}));
    // A preset folder that is not scanned at this start is registered all the same, so a later
    // scan may enter its hidden items.
    EXPECT_TRUE(hiddenAllowed(at("later/Presets")));
    EXPECT_EQ(
        manager().presetFolders,
        (std::vector<std::string>{at("first/QEB3 Presets"), at("later/QEB3 Presets"), at("later/Presets")}));
    WzMedia::StartupInformation::destroy();
}

TEST_F(ContentLocationsTest, FamiliesAndRootsOfTheMountedLibraries)
{
    // Like library(), but with a family name and without an edition. Two of the three libraries
    // share the family "Drums".
    auto make = [&](const std::string& file, const char* id, const char* family)
    {
        const std::string source = "source " + file;
        write(source + "/Name.txt", file);
        auto* pack = keep(new WzMedia::ContentPack(path(file)));
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->identifier.assign(id);
        info->shortName.assign("Kit");
        info->longName.assign("Kit");
        info->longFamilyName.assign(family);
        pack->setArchiveInfo(info);
        info->releaseRef();
        ASSERT_TRUE(pack->packFolder(path(source, FPath::kFolder), 1, nullptr, nullptr));
        ASSERT_TRUE(pack->close());
    };
    make("user/a.qebsound", kLibrariesKitId, "Drums");
    make("user/b.qebsound", kLibrariesPadsId, "Keys");
    make("user/c.qebsound", kLibrariesLoopsId, "Drums");
    ASSERT_TRUE(manager().findLibraries({at("user")}));
    std::vector<std::string> roots;
    // A null family asks for the roots of all mounted libraries. Being found is not enough, as the
    // empty result before mounting shows.
    manager().collectLibraryRoots(roots, nullptr);
    EXPECT_TRUE(roots.empty()) << "none mounted yet";
    ASSERT_EQ(manager().mountLibraries(), 3);

    const std::string kit = std::string("qebsound://") + kLibrariesKitId;
    const std::string pads = std::string("qebsound://") + kLibrariesPadsId;
    const std::string loops = std::string("qebsound://") + kLibrariesLoopsId;
    manager().collectLibraryRoots(roots, nullptr);
    EXPECT_EQ(roots, (std::vector<std::string>{kit, pads, loops}));
    // Emptied between the calls so that the filtered result is seen alone. The family is passed by
    // pointer and therefore needs a variable of its own.
    roots.clear();
    const std::u16string drums = u"Drums";
    manager().collectLibraryRoots(roots, &drums);
    EXPECT_EQ(roots, (std::vector<std::string>{kit, loops}));

    // The kit's root handed in as a preset folder: its family is left out
    // unless all are asked for; the loops still give "Drums".
    std::vector<std::u16string> families;
    manager().collectFamilies(families, false);
    // "Drums" appears once although two libraries carry it.
    EXPECT_EQ(families, (std::vector<std::u16string>{u"Drums", u"Keys"}));
    manager().scanStates = nullptr;
    // The pads are the only library of the family "Keys", so once their root is a preset folder
    // that family disappears from the list. Passing true brings it back.
    manager().addPresetFolder(pads);
    families.clear();
    manager().collectFamilies(families, false);
    EXPECT_EQ(families, (std::vector<std::u16string>{u"Drums"}));
    families.clear();
    manager().collectFamilies(families, true);
    EXPECT_EQ(families, (std::vector<std::u16string>{u"Drums", u"Keys"}));
}

} // namespace
