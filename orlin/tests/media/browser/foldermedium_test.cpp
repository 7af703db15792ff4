// Folder media over a real folder tree and a real media database: the
// attribute set made once and shared by copies, a volume's root named by its
// volume and read-only, the iteration that leaves out excluded folders and
// invisible entries and hands files to the database's medium maker, the
// factory, the "Navigate"/"Inside" answer and the registration the program's
// start-up makes.

#include "media/browser/foldermedium.h"

#include "media/database/mediabase.h"
#include "media/scanner/filescanner.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "audio/media/pmediaregistry.h"
#include "base/convert/uconverter.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using AttributeTesting::textOf;
using WzMedia::FolderMedium;

std::string folderMediumNative(FPath* path)
{
    std::string text;
    auto* native = dynamic_cast<FNPath*>(path);
    if (!native || !native->toNative(text)) return "<no path>";
    return text;
}

uint32 folderMediumFlags(WzMedia::IAttributes& attributes, const char* id)
{
    uint32 flags = 0xFFFF;
    attributes.getAttributeFlags(id, flags);
    return flags;
}

class FolderMediumTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        std::filesystem::create_directories(root);
        // The process's own cache must not scan this test's folder on its
        // thread: it would outlive the test and race with later ones.
        const WzMedia::ScanStates::ScanRequester kept = WzMedia::ScanStates::setScanRequester(nullptr);
        states.includeFolder(root, false);
        WzMedia::ScanStates::setScanRequester(kept);
        cache = std::make_unique<WzMedia::FileSystemCache>(*base, states);
        cache->setPacing(0, 0);
    }
    void TearDown() override
    {
        cache.reset();
        base.reset();
        if (ownFiles) ownFiles->release();
        StandardRegistry::TearDown();
    }
    void file(const std::string& relative)
    {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + relative).parent_path());
        std::ofstream(root + "/" + relative) << "x";
    }
    static FolderMedium* medium(const std::string& native)
    {
        return new FolderMedium(new FNPath(FNPath::fromNative(native, FPath::kFolder)));
    }

    QuivraTesting::TempFolder folder{"foldermedium"};
    DatabaseTesting::TestVolumes volumes{folder.at("sys")};
    std::string root = folder.at("media");
    FNFileSystem* ownFiles = nullptr;
    std::unique_ptr<WzMedia::MediaBase> base;
    WzMedia::ScanStates states{false};
    std::unique_ptr<WzMedia::FileSystemCache> cache;
};

TEST_F(FolderMediumTest, TheAttributesAreMadeOnceAndCopiesShareThem)
{
    FolderMedium* folderMedium = medium(root + "/Drums");
    WzMedia::IAttributes* attributes = folderMedium->getInfo();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(folderMedium->getInfo(), attributes);
    auto* copy = static_cast<FolderMedium*>(folderMedium->clone());
    EXPECT_EQ(copy->getInfo(), attributes);
    EXPECT_EQ(copy->getPath(), folderMedium->getPath());

    struct Expected
    {
        const char* id;
        std::string text;
        uint32 flags;
    };
    for (const Expected& e : {Expected{"MediaType", "Folder", WzMedia::kWriteProtected},
                              Expected{"FileName", "Drums", WzMedia::kFileAttribute},
                              Expected{"FilePath", "<object>", WzMedia::kWriteProtected | WzMedia::kFileAttribute}})
    {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(textOf(*attributes, e.id), e.text);
        EXPECT_EQ(folderMediumFlags(*attributes, e.id), e.flags);
    }
    // The path in the set is a copy of the folder's, not the medium's own.
    FPath* stored = WzMedia::getMediumFilePath(folderMedium);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, folderMedium->getPath());
    EXPECT_EQ(folderMediumNative(stored), root + "/Drums");
    EXPECT_EQ(attributes->countAttributes(), 3);
    copy->releaseRef();
    folderMedium->releaseRef();
}

TEST_F(FolderMediumTest, TheRootIsNamedByItsVolumeAndThatNameIsReadOnly)
{
    FolderMedium* rootMedium = medium("/");
    Veltraxon::String volume;
    ASSERT_TRUE(FNFileSystem::instance()->getVolumeName(rootMedium->getPath(), volume));
    ASSERT_FALSE(volume.isEmpty());
    WzMedia::IAttributes* attributes = rootMedium->getInfo();
    EXPECT_EQ(textOf(*attributes, "FileName"), AttributeTesting::utf8(volume));
    EXPECT_EQ(folderMediumFlags(*attributes, "FileName"), WzMedia::kWriteProtected | WzMedia::kFileAttribute);
    rootMedium->releaseRef();

    // The scanner's file facts leave the root's name as its medium gave it.
    ASSERT_TRUE(WzMedia::registerFolderMedium());
    WzMedia::IMedium* scanned = cache->createMedium("/", true);
    ASSERT_NE(dynamic_cast<FolderMedium*>(scanned), nullptr);
    EXPECT_EQ(textOf(*scanned->getInfo(), "FileName"), AttributeTesting::utf8(volume));
    EXPECT_TRUE(scanned->getInfo()->hasAttribute("FileDModified"));
    scanned->release();

    // A medium without a path is a folder of nowhere: a type, no name, not there.
    FolderMedium nowhere(nullptr);
    EXPECT_EQ(textOf(*nowhere.getInfo(), "MediaType"), "Folder");
    EXPECT_FALSE(nowhere.getInfo()->hasAttribute("FileName"));
    EXPECT_FALSE(nowhere.isAvailable());
}

TEST_F(FolderMediumTest, AFolderIsAvailableOnlyWhileItCanBeRead)
{
    std::filesystem::create_directories(root + "/Here");
    for (const auto& [path, available] : {std::pair{root + "/Here", true}, std::pair{root + "/Gone", false}})
    {
        SCOPED_TRACE(path);
        FolderMedium* each = medium(path);
        EXPECT_EQ(each->isAvailable(), available);
        each->releaseRef();
    }
}

TEST_F(FolderMediumTest, IteratingSkipsExcludedFoldersAndInvisibleEntries)
{
    file("take.wav");
    file(".hidden.wav");
    file("in/inner.wav");
    file("out/left.wav");
    file(".cache/kept.wav");
    states.excludeFolder(root + "/out", false);

    FolderMedium* folderMedium = medium(root);
    WzMedia::IMediaIterator* made = folderMedium->newIterator();
    ASSERT_NE(made, nullptr);
    made->release();

    WzMedia::FolderMediumIterator entries(folderMedium->getPath(), cache.get());
    EXPECT_EQ(entries.currentPath(), nullptr);
    std::set<std::string> folders;
    std::set<std::string> files;
    while (WzMedia::IMedium* each = entries.next())
    {
        ASSERT_NE(entries.currentPath(), nullptr);
        const std::string name = textOf(*each->getInfo(), "FileName");
        EXPECT_EQ(folderMediumNative(WzMedia::getMediumFilePath(each)), root + "/" + name);
        EXPECT_EQ(folderMediumNative(entries.currentPath()), root + "/" + name);
        (dynamic_cast<FolderMedium*>(each) ? folders : files).insert(name);
        each->release();
    }
    EXPECT_EQ(folders, std::set<std::string>{"in"});
    EXPECT_EQ(files, std::set<std::string>{"take.wav"});
    EXPECT_EQ(entries.currentPath(), nullptr) << "past the end";
    EXPECT_EQ(entries.next(), nullptr);

    // Inside a folder the scan does not cover, every sub-folder reads as
    // excluded: there only what is invisible stays out.
    const std::string outside = folder.at("elsewhere");
    std::filesystem::create_directories(outside + "/sub");
    std::filesystem::create_directories(outside + "/.dot");
    FNPath outsidePath = FNPath::fromNative(outside, FPath::kFolder);
    WzMedia::FolderMediumIterator elsewhere(&outsidePath, cache.get());
    WzMedia::IMedium* sub = elsewhere.next();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(textOf(*sub->getInfo(), "FileName"), "sub");
    sub->release();
    EXPECT_EQ(elsewhere.next(), nullptr);
    folderMedium->releaseRef();
}

TEST_F(FolderMediumTest, TheFactoryMakesFolderMediaOfNativeFolderPathsOnly)
{
    file("take.wav");
    FNPath folderPath = FNPath::fromNative(root, FPath::kFolder);
    FNPath filePath = FNPath::fromNative(root + "/take.wav", FPath::kFile);
    WzMedia::StdMedium notAPath;
    struct Case
    {
        const char* what;
        Veltraxon::FUnknown* object;
        bool made;
    };
    WzMedia::FolderMediumFactory factory;
    for (const Case& c : {Case{"folder", static_cast<CmObject*>(&folderPath), true},
                          Case{"file", static_cast<CmObject*>(&filePath), false},
                          Case{"medium", static_cast<CmObject*>(&notAPath), false}, Case{"null", nullptr, false}})
    {
        SCOPED_TRACE(c.what);
        WzMedia::IMedium* made = factory.createMedium(c.object);
        ASSERT_EQ(made != nullptr, c.made);
        if (!made) continue;
        auto* asFolder = dynamic_cast<FolderMedium*>(made);
        ASSERT_NE(asFolder, nullptr);
        EXPECT_NE(asFolder->getPath(), &folderPath) << "a copy";
        EXPECT_EQ(folderMediumNative(asFolder->getPath()), root);
        made->release();
    }
}

TEST_F(FolderMediumTest, GoingInsideAppliesToAFirstMediumThatIsAFolder)
{
    file("take.wav");
    FolderMedium* folderMedium = medium(root);
    WzMedia::IMedium* fileMedium = cache->createMedium(root + "/take.wav", false);
    ASSERT_NE(fileMedium, nullptr);
    auto* fileObject = dynamic_cast<CmObject*>(fileMedium);
    ASSERT_NE(fileObject, nullptr);

    WzMedia::FolderMediumUIHandler handler;
    EXPECT_TRUE(handler.canHandle(static_cast<WzMedia::IMedium*>(folderMedium)));
    EXPECT_FALSE(handler.canHandle(fileMedium));
    EXPECT_FALSE(handler.canHandle(nullptr));

    struct Case
    {
        const char* what;
        std::vector<CmObject*> selected;
        const char* category;
        const char* name;
        tresult answer;
    };
    for (const Case& c : {
             Case{"folder", {folderMedium}, "Navigate", "Inside", 0},
             Case{"folder, then a file", {folderMedium, fileObject}, "Navigate", "Inside", 0},
             Case{"file first", {fileObject, folderMedium}, "Navigate", "Inside", 1},
             Case{"another action", {folderMedium}, "Navigate", "Outside", 1},
             Case{"another category", {folderMedium}, "Media", "Inside", 1},
             Case{"nothing selected", {}, "Navigate", "Inside", 1},
         })
    {
        SCOPED_TRACE(c.what);
        WzMedia::PMediaSelection selection;
        for (CmObject* each : c.selected)
            selection.addItem(each, nullptr);
        for (bool checkOnly : {true, false})
            EXPECT_EQ(handler.handleCommand(&selection, c.category, c.name, checkOnly), c.answer);
    }
    EXPECT_EQ(handler.handleCommand(nullptr, "Navigate", "Inside", false), 1);
    fileMedium->release();
    folderMedium->releaseRef();
}

// What the start-up's registration changes for everybody who makes media of
// paths: a folder becomes a folder medium (the scanner's too), its commands
// find the folder handler, and a dragged folder medium converts to its path.
TEST_F(FolderMediumTest, TheRegistrationReachesEveryMakerOfMediaAndTheConverter)
{
    ASSERT_TRUE(WzMedia::registerFolderMedium());
    ASSERT_TRUE(WzMedia::registerFolderMedium()) << "a second call adds nothing";
    WzMedia::PMediaRegistry& registry = WzMedia::PMediaRegistry::instance();
    int32 folderFactories = 0;
    for (int32 i = 0; i < registry.countFactories(); ++i)
        if (dynamic_cast<WzMedia::FolderMediumFactory*>(registry.getFactory(i))) ++folderFactories;
    EXPECT_EQ(folderFactories, 1);

    std::filesystem::create_directories(root + "/Loops");
    FNPath loops = FNPath::fromNative(root + "/Loops", FPath::kFolder);
    WzMedia::IMedium* made = registry.createMedium(static_cast<CmObject*>(&loops));
    ASSERT_NE(dynamic_cast<FolderMedium*>(made), nullptr);
    EXPECT_NE(dynamic_cast<WzMedia::FolderMediumUIHandler*>(registry.findUIHandler(made)), nullptr);

    UConverter* converter = UConverter::instance();
    ASSERT_NE(converter, nullptr);
    auto* object = dynamic_cast<CmObject*>(made);
    CmObject* converted = converter->convert(object, "FPath");
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(folderMediumNative(static_cast<FPath*>(converted)), root + "/Loops");
    converted->releaseRef();
    made->release();

    // The scanner's media of folders are folder media with its file facts.
    WzMedia::IMedium* scanned = cache->createMedium(root + "/Loops", true);
    ASSERT_NE(dynamic_cast<FolderMedium*>(scanned), nullptr);
    EXPECT_EQ(textOf(*scanned->getInfo(), "MediaType"), "Folder");
    EXPECT_EQ(textOf(*scanned->getInfo(), "FileName"), "Loops");
    EXPECT_TRUE(scanned->getInfo()->hasAttribute("FileDModified"));
    scanned->release();
}

} // namespace
