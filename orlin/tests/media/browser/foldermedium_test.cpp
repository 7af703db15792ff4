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
#include "base/object/finitializer.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// Gives a readable text instead of failing, so a null path, or one that is not native, shows up in
// the comparison as "<no path>".
std::string folderMediumNative(FPath* path)
{
    std::string text;
    auto* native = dynamic_cast<FNPath*>(path);
    if (!native || !native->toNative(text)) return "<no path>";
    return text;
}

uint32 folderMediumFlags(WzMedia::IAttributes& attributes, const char* id)
{
    // Starts with a value no test expects, so a call that leaves the flags alone does not pass for
    // one that answered.
    uint32 flags = 0xFFFF;
    attributes.getAttributeFlags(id, flags);
    return flags;
}

// The bytes of a 16-bit mono WAV file of `frames` zero frames: a file the
// audio media factory takes.
std::string folderWave(uint32 frames)
{
    std::string bytes;
    // Writes the low byte first whatever the machine's own order: 44100 is 0xAC44 and goes out as
    // 44 AC 00 00.
    auto put = [&bytes](uint32 value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    // The size leaves out the first 8 bytes of the file. For 100 frames it is 236, in a file of
    // 244 bytes.
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    // Bytes per second: 44100 frames of one channel with two bytes each.
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    return bytes + std::string(frames * 2, '\0');
}

// The names of the media an iterator yields, in order, each with "/" after
// a folder medium's.
std::vector<std::string> folderWalk(WzMedia::IMediaIterator& entries)
{
    std::vector<std::string> names;
    // Each medium comes with a reference that the loop gives back after reading the name.
    while (WzMedia::IMedium* each = entries.next())
    {
        const bool folder = dynamic_cast<FolderMedium*>(each) != nullptr;
        names.push_back(textOf(*each->getInfo(), "FileName") + (folder ? "/" : ""));
        each->release();
    }
    return names;
}

// The folder's entries in the native file system's order, as folderWalk
// names them, of those that are kept.
std::vector<std::string> folderListing(const std::string& folder, const std::set<std::string>& kept)
{
    // The file system promises no order, so the expected names are gathered by listing the folder
    // the same way and picking the kept ones. A walk can then be compared entry by entry without
    // sorting.
    std::vector<std::string> names;
    FNPath path = FNPath::fromNative(folder, FPath::kFolder);
    FFileIterator* entries = FNFileSystem::instance()->newIterator(&path, true);
    // A folder that gives no iterator yields an empty list. The entries are not released here,
    // only the iterator is.
    while (FPath* entry = entries ? entries->next() : nullptr)
    {
        std::string name = AttributeTesting::utf8(Veltraxon::String(entry->getName().text16()));
        // The slash is added before the look-up, so kept must name folders as "Drums/" and files
        // without one.
        if (entry->isFolder()) name += "/";
        if (kept.count(name)) names.push_back(name);
    }
    if (entries) entries->releaseRef();
    return names;
}

// Each test gets its own folder tree, database and scan states, and a cache that joins them. Tests
// that need a walk hand this cache to a FolderMediumIterator themselves, so they do not depend on
// the process's own cache.
class FolderMediumTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        // Made only when the process has none yet; otherwise the pointer stays null and TearDown
        // leaves the existing one alone.
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        std::filesystem::create_directories(root);
        // The process's own cache must not scan this test's folder on its
        // thread: it would outlive the test and race with later ones.
        const WzMedia::ScanStates::ScanRequester kept = WzMedia::ScanStates::setScanRequester(nullptr);
        // Everything below root counts as covered from here on. Folders outside it stay uncovered,
        // which the iteration test makes use of.
        states.includeFolder(root, false);
        WzMedia::ScanStates::setScanRequester(kept);
        cache = std::make_unique<WzMedia::FileSystemCache>(*base, states);
        cache->setPacing(0, 0);
    }
    void TearDown() override
    {
        // The cache was built over the database and the scan states, so it ends first.
        cache.reset();
        base.reset();
        if (ownFiles) ownFiles->release();
        StandardRegistry::TearDown();
    }
    // Makes a file of one letter with the folders above it. A name ending in .wav does not make it
    // a wave file; tests that need real audio use folderWave.
    void file(const std::string& relative)
    {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + relative).parent_path());
        std::ofstream(root + "/" + relative) << "x";
    }
    // The path goes to the medium with the call. The caller has one reference to the medium and
    // gives it back with releaseRef or release.
    static FolderMedium* medium(const std::string& native)
    {
        return new FolderMedium(new FNPath(FNPath::fromNative(native, FPath::kFolder)));
    }

    QuivraTesting::TempFolder folder{"foldermedium"};
    // Takes its place in the test's folder, so it must be declared after it.
    DatabaseTesting::TestVolumes volumes{folder.at("sys")};
    std::string root = folder.at("media");
    FNFileSystem* ownFiles = nullptr;
    std::unique_ptr<WzMedia::MediaBase> base;
    // Declared before the cache that is built over it, and so destroyed after it.
    WzMedia::ScanStates states{false};
    std::unique_ptr<WzMedia::FileSystemCache> cache;
};

TEST_F(FolderMediumTest, TheAttributesAreMadeOnceAndCopiesShareThem)
{
    // No such folder is made on disk: type, name and path come from the path alone.
    FolderMedium* folderMedium = medium(root + "/Drums");
    WzMedia::IAttributes* attributes = folderMedium->getInfo();
    ASSERT_NE(attributes, nullptr);
    // The same address twice: the second call gives the set made by the first one.
    EXPECT_EQ(folderMedium->getInfo(), attributes);
    auto* copy = static_cast<FolderMedium*>(folderMedium->clone());
    EXPECT_EQ(copy->getInfo(), attributes);
    // Copies share the path object as well as the attributes, so a change to either would be seen
    // in both media.
    EXPECT_EQ(copy->getPath(), folderMedium->getPath());

    struct Expected
    {
        const char* id;
        std::string text;
        uint32 flags;
    };
    // The name of an ordinary folder is the one entry of the three that is not write-protected.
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
    // Nothing beyond the three; the file facts come from the scanner, as the test of the root
    // shows.
    EXPECT_EQ(attributes->countAttributes(), 3);
    copy->releaseRef();
    folderMedium->releaseRef();
}

TEST_F(FolderMediumTest, TheRootIsNamedByItsVolumeAndThatNameIsReadOnly)
{
    FolderMedium* rootMedium = medium("/");
    Veltraxon::String volume;
    // The expected name is asked from the file system, as it depends on the volumes set up for the
    // test.
    ASSERT_TRUE(FNFileSystem::instance()->getVolumeName(rootMedium->getPath(), volume));
    ASSERT_FALSE(volume.isEmpty());
    WzMedia::IAttributes* attributes = rootMedium->getInfo();
    EXPECT_EQ(textOf(*attributes, "FileName"), AttributeTesting::utf8(volume));
    // One flag more than an ordinary folder's name has, so the volume's name cannot be edited as a
    // folder's can.
    EXPECT_EQ(folderMediumFlags(*attributes, "FileName"), WzMedia::kWriteProtected | WzMedia::kFileAttribute);
    rootMedium->releaseRef();

    // The scanner's file facts leave the root's name as its medium gave it.
    ASSERT_TRUE(WzMedia::registerFolderMedium());
    // The cache reads the root's file facts into the medium. Its path has no last part to serve as
    // a name, so the volume's name must still be there afterwards.
    WzMedia::IMedium* scanned = cache->createMedium("/", true);
    ASSERT_NE(dynamic_cast<FolderMedium*>(scanned), nullptr);
    EXPECT_EQ(textOf(*scanned->getInfo(), "FileName"), AttributeTesting::utf8(volume));
    // Shows that the file facts were really added; otherwise the kept name would prove nothing.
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
    // The second path is never created, so the pair shows both answers.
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
    // Excluded after the cache was built. The iterator still leaves the folder out, so the states
    // are asked while walking.
    states.excludeFolder(root + "/out", false);

    FolderMedium* folderMedium = medium(root);
    // Only that an iterator is made is checked here. It takes no cache argument, so the walk
    // itself uses one built over the fixture's cache.
    WzMedia::IMediaIterator* made = folderMedium->newIterator();
    ASSERT_NE(made, nullptr);
    made->release();

    WzMedia::FolderMediumIterator entries(folderMedium->getPath(), cache.get());
    // Before the first next() there is no entry to have a path.
    EXPECT_EQ(entries.currentPath(), nullptr);
    std::set<std::string> folders;
    std::set<std::string> files;
    while (WzMedia::IMedium* each = entries.next())
    {
        // The current path belongs to the medium given last and moves on with each call.
        ASSERT_NE(entries.currentPath(), nullptr);
        const std::string name = textOf(*each->getInfo(), "FileName");
        EXPECT_EQ(folderMediumNative(WzMedia::getMediumFilePath(each)), root + "/" + name);
        EXPECT_EQ(folderMediumNative(entries.currentPath()), root + "/" + name);
        (dynamic_cast<FolderMedium*>(each) ? folders : files).insert(name);
        each->release();
    }
    // Of the three folders, out is excluded and .cache is invisible by its leading dot.
    EXPECT_EQ(folders, std::set<std::string>{"in"});
    // No medium factory takes these files here (the program's start-up
    // registers the audio files' one: the walk below runs with it), and a
    // file of no media type is no medium.
    EXPECT_EQ(files, std::set<std::string>{});
    EXPECT_EQ(entries.currentPath(), nullptr) << "past the end";
    // Asking again past the end gives null again instead of starting over.
    EXPECT_EQ(entries.next(), nullptr);

    // Inside a folder the scan does not cover, every sub-folder reads as
    // excluded: there only what is invisible stays out.
    const std::string outside = folder.at("elsewhere");
    std::filesystem::create_directories(outside + "/sub");
    std::filesystem::create_directories(outside + "/.dot");
    FNPath outsidePath = FNPath::fromNative(outside, FPath::kFolder);
    // Uses the same cache and states as before; only the folder lies outside the included root. If
    // exclusion were applied here as it is inside, nothing would be left to browse.
    WzMedia::FolderMediumIterator elsewhere(&outsidePath, cache.get());
    WzMedia::IMedium* sub = elsewhere.next();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(textOf(*sub->getInfo(), "FileName"), "sub");
    sub->release();
    // The folder with the leading dot was skipped, so the walk ends after one entry.
    EXPECT_EQ(elsewhere.next(), nullptr);
    folderMedium->releaseRef();
}

TEST_F(FolderMediumTest, TheFactoryMakesFolderMediaOfNativeFolderPathsOnly)
{
    file("take.wav");
    FNPath folderPath = FNPath::fromNative(root, FPath::kFolder);
    FNPath filePath = FNPath::fromNative(root + "/take.wav", FPath::kFile);
    // An object of another class, to show that the factory looks at what it is given and not just
    // for null.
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
        // Stops the test on a wrong answer, as the lines below use the medium.
        ASSERT_EQ(made != nullptr, c.made);
        if (!made) continue;
        auto* asFolder = dynamic_cast<FolderMedium*>(made);
        ASSERT_NE(asFolder, nullptr);
        // The medium must not depend on the caller's path, which here lives on the stack.
        EXPECT_NE(asFolder->getPath(), &folderPath) << "a copy";
        EXPECT_EQ(folderMediumNative(asFolder->getPath()), root);
        made->release();
    }
}

TEST_F(FolderMediumTest, GoingInsideAppliesToAFirstMediumThatIsAFolder)
{
    file("take.wav");
    FolderMedium* folderMedium = medium(root);
    // Made by the cache from a file that no audio factory takes, yet it is a medium; what matters
    // here is that it is not a folder's.
    WzMedia::IMedium* fileMedium = cache->createMedium(root + "/take.wav", false);
    ASSERT_NE(fileMedium, nullptr);
    // The selection holds objects, not interfaces, so the medium is looked at from its object
    // side.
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
        // 0 when the command applies, 1 when it is left to others.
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
        // A new selection for each row, as the order of its items decides: a folder in second
        // place does not count.
        WzMedia::PMediaSelection selection;
        for (CmObject* each : c.selected)
            selection.addItem(each, nullptr);
        // Checking and doing must agree, or a command would be offered and then refused.
        for (bool checkOnly : {true, false})
            EXPECT_EQ(handler.handleCommand(&selection, c.category, c.name, checkOnly), c.answer);
    }
    // No selection at all is answered like an empty one.
    EXPECT_EQ(handler.handleCommand(nullptr, "Navigate", "Inside", false), 1);
    fileMedium->release();
    folderMedium->releaseRef();
}

TEST_F(FolderMediumTest, ACopyOutlivesItsSource)
{
    std::filesystem::create_directories(root + "/A");
    std::filesystem::create_directories(root + "/B");
    FolderMedium* source = medium(root + "/Drums");
    // The attributes are made before the copy, so the copy shares a finished set and has to keep
    // it alive by itself.
    source->getInfo();
    auto* copy = static_cast<FolderMedium*>(source->clone());
    // The source's last reference. Everything read below is held by the copy.
    source->releaseRef();
    EXPECT_EQ(folderMediumNative(copy->getPath()), root + "/Drums");
    EXPECT_EQ(textOf(*copy->getInfo(), "FileName"), "Drums");
    EXPECT_EQ(folderMediumNative(WzMedia::getMediumFilePath(copy)), root + "/Drums");
    copy->releaseRef();

    // An iterator's copy reads on from where the original stands (they
    // share the listing) and keeps its own entry.
    FNPath folderPath = FNPath::fromNative(root, FPath::kFolder);
    // Made on the heap, so that it can end while its copy is still reading.
    auto* original = new WzMedia::FolderMediumIterator(&folderPath, cache.get());
    WzMedia::IMedium* first = original->next();
    ASSERT_NE(first, nullptr);
    // Whether A or B comes first is up to the file system; the test keeps the name and later asks
    // only for a different one.
    const std::string firstName = textOf(*first->getInfo(), "FileName");
    first->release();
    auto* follower = static_cast<WzMedia::FolderMediumIterator*>(original->clone());
    ASSERT_NE(follower, nullptr);
    ASSERT_NE(follower->currentPath(), nullptr);
    // The entry's path is copied, not shared, so the follower's stays valid when the original
    // goes.
    EXPECT_NE(follower->currentPath(), original->currentPath());
    original->releaseRef();
    EXPECT_EQ(folderMediumNative(follower->currentPath()), root + "/" + firstName);
    WzMedia::IMedium* second = follower->next();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(textOf(*second->getInfo(), "FileName"), firstName);
    second->release();
    // Two folders in all: the original took one, the copy the other, and nothing is left. A copy
    // that began anew would still have one to give.
    EXPECT_EQ(follower->next(), nullptr);
    follower->releaseRef();
}

TEST_F(FolderMediumTest, EachFaceAnswersTheSameObjectWithAReference)
{
    FolderMedium* folderMedium = medium(root);
    FNPath folderPath = FNPath::fromNative(root, FPath::kFolder);
    WzMedia::FolderMediumIterator entries(&folderPath, cache.get());
    WzMedia::FolderMediumFactory factory;
    WzMedia::FolderMediumUIHandler handler;
    struct Case
    {
        const char* what;
        CmObject* object;
        // A reference to the class's static identifier, which outlives the table.
        const Veltraxon::FUID& iid;
        // The address the matching interface has inside the object, which may differ from the
        // object's own.
        void* face;
    };
    for (const Case& c : {
             Case{"medium", folderMedium, WzMedia::IMedium::iid, static_cast<WzMedia::IMedium*>(folderMedium)},
             Case{"container", folderMedium, WzMedia::IMediaContainer::iid,
                  static_cast<WzMedia::IMediaContainer*>(folderMedium)},
             Case{"iterator", &entries, WzMedia::IMediaIterator::iid, static_cast<WzMedia::IMediaIterator*>(&entries)},
             Case{"factory", &factory, WzMedia::IMediumFactory::iid, static_cast<WzMedia::IMediumFactory*>(&factory)},
             Case{"UI handler", &handler, WzMedia::IMediaUIHandler::iid,
                  static_cast<WzMedia::IMediaUIHandler*>(&handler)},
         })
    {
        SCOPED_TRACE(c.what);
        // The count is compared with what it was, since objects on the stack and on the heap need
        // not start the same.
        const int32 before = c.object->getRefCount();
        void* face = nullptr;
        ASSERT_EQ(c.object->queryInterface(c.iid, &face), Veltraxon::kResultOk);
        EXPECT_EQ(face, c.face);
        EXPECT_EQ(c.object->getRefCount(), before + 1);
        static_cast<Veltraxon::FUnknown*>(face)->release();
        EXPECT_EQ(c.object->getRefCount(), before);
        face = nullptr;
        // None of the five is an attribute set; a refused question leaves the pointer null and
        // adds no reference.
        EXPECT_NE(c.object->queryInterface(WzMedia::IAttributes::iid, &face), Veltraxon::kResultOk);
        EXPECT_EQ(face, nullptr);
    }
    // The folder answers the medium's flag questions as a plain file does.
    WzMedia::StdMedium plain;
    // Compared with an ordinary medium's answers instead of written values, so the test holds the
    // two alike whatever they are.
    EXPECT_EQ(folderMedium->saveInfo(), plain.saveInfo());
    EXPECT_EQ(folderMedium->setChunkEnabled("bext", true), plain.setChunkEnabled("bext", true));
    EXPECT_EQ(folderMedium->canWrite(), plain.canWrite());
    folderMedium->releaseRef();
}

// The media library as the program starts it (its medium factories
// registered), a folder walked, and its end: nothing after it.
int folderWalkChild(const std::string& base)
{
    // Set before the start-up runs, so that configuration and data folders are looked for below
    // the test's folder and not in the user's own.
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    FInitializer::runAll();
    const std::string root = base + "/media";
    auto write = [&root](const std::string& relative, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + relative).parent_path());
        std::ofstream(root + "/" + relative, std::ios::binary) << bytes;
    };
    // The files must be real waves here, because the registered audio factory is to recognise
    // them; notes.txt is the counter-example.
    const std::string wave = folderWave(100);
    write("Drums/kick.wav", wave);
    write("Bass/line.wav", wave);
    write(".hidden.wav", wave);
    write("take.wav", wave);
    write("notes.txt", "no media type");
    // Links stand for what they point to; one that points nowhere is nothing.
    const std::string links = base + "/links";
    std::filesystem::create_directories(links);
    std::filesystem::create_directories(base + "/elsewhere/Folder");
    std::ofstream(base + "/elsewhere/target.wav", std::ios::binary) << wave;
    // One link to a file, one to a folder and one to a file that does not exist, so the walk has
    // to follow the first two and drop the third.
    std::filesystem::create_symlink(base + "/elsewhere/target.wav", links + "/linked.wav");
    std::filesystem::create_symlink(base + "/elsewhere/Folder", links + "/Linked");
    std::filesystem::create_symlink(base + "/elsewhere/gone.wav", links + "/dangling.wav");

    // The scan states the program keeps leave temporary folders out: these
    // take the folder in.
    WzMedia::MediaBase* database = WzMedia::MediaBase::instance();
    if (!database) return 1;
    const WzMedia::ScanStates::ScanRequester kept = WzMedia::ScanStates::setScanRequester(nullptr);
    WzMedia::ScanStates states(false);
    states.includeFolder(root, false);
    states.includeFolder(links, false);
    WzMedia::ScanStates::setScanRequester(kept);
    // Becomes the process's exit code, which tells the failed step: 1 no database, 2 the walk of
    // the tree, 3 the links, 4 the medium's own iterator, 5 the time after the end.
    int32 result = 0;
    {
        // Lives in a block of its own, so it is gone before the terminators take down the database
        // it works on.
        WzMedia::FileSystemCache cache(*database, states);
        cache.setPacing(0, 0);
        FNPath rootPath = FNPath::fromNative(root, FPath::kFolder);
        WzMedia::FolderMediumIterator entries(&rootPath, &cache);
        const std::vector<std::string> walked = folderWalk(entries);
        // Bass and Drums are expected with their slashes and take.wav without; the hidden wave and
        // the text file are in neither the list nor the walk.
        if (walked != folderListing(root, {"Drums/", "Bass/", "take.wav"}))
        {
            // The parent sees only an exit code, so the names are printed for whoever has to find
            // the reason.
            for (const std::string& name : walked) std::fprintf(stderr, "walked %s\n", name.c_str());
            result = 2;
        }
        FNPath linksPath = FNPath::fromNative(links, FPath::kFolder);
        WzMedia::FolderMediumIterator links(&linksPath, &cache);
        std::vector<std::string> linked = folderWalk(links);
        // Sorted by bytes, where the capital L puts the folder before linked.wav.
        std::sort(linked.begin(), linked.end());
        if (linked != std::vector<std::string>{"Linked/", "linked.wav"}) result = 3;
    }
    if (result) return result;

    // The program's own walk, then its end.
    FolderMedium drums(new FNPath(FNPath::fromNative(root + "/Drums", FPath::kFolder)));
    WzMedia::IMediaIterator* before = drums.newIterator();
    // Made before the end but read only after it, to cover an iterator that somebody still holds
    // at shut-down.
    WzMedia::IMediaIterator* kept2 = drums.newIterator();
    if (folderWalk(*before) != std::vector<std::string>{"kick.wav"}) return 4;
    before->release();
    // Ends the library while the folder medium and one unread iterator are still there; both have
    // to cope with a cache that has gone.
    FTerminator::runAll();
    // An iterator is still given after the end; it just has no entries, so callers need no null
    // check for this case.
    WzMedia::IMediaIterator* after = drums.newIterator();
    if (after->next() || kept2->next()) return 5;
    after->release();
    kept2->release();
    return 0;
}

TEST(FolderMediumDeathTest, AFolderIsWalkedAsItsMediaUntilTheMediaLibraryShutsDown)
{
    // A process of its own: the program's start-up and end run there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With the threadsafe style the child runs the test program anew up to the exit check, so
    // parent and child each make a folder of their own.
    QuivraTesting::TempFolder folder{"folderwalk"};
    ASSERT_FALSE(folder.path.empty());
    // The returned number is turned into the exit status, so any failed step of the child fails
    // this test.
    EXPECT_EXIT(std::exit(folderWalkChild(folder.path)), ::testing::ExitedWithCode(0), "");
}

// What the start-up's registration changes for everybody who makes media of
// paths: a folder becomes a folder medium (the scanner's too), its commands
// find the folder handler, and a dragged folder medium converts to its path.
TEST_F(FolderMediumTest, TheRegistrationReachesEveryMakerOfMediaAndTheConverter)
{
    // The registry is shared by the process and another test registers too. Hence the count below
    // must be one whichever tests ran before.
    ASSERT_TRUE(WzMedia::registerFolderMedium());
    ASSERT_TRUE(WzMedia::registerFolderMedium()) << "a second call adds nothing";
    WzMedia::PMediaRegistry& registry = WzMedia::PMediaRegistry::instance();
    int32 folderFactories = 0;
    // Counted by class, since other factories may be registered as well.
    for (int32 i = 0; i < registry.countFactories(); ++i)
        if (dynamic_cast<WzMedia::FolderMediumFactory*>(registry.getFactory(i))) ++folderFactories;
    EXPECT_EQ(folderFactories, 1);

    std::filesystem::create_directories(root + "/Loops");
    FNPath loops = FNPath::fromNative(root + "/Loops", FPath::kFolder);
    // Goes through the general registry, not the folder factory itself, to show that any caller
    // who hands over a folder path gets a folder medium.
    WzMedia::IMedium* made = registry.createMedium(static_cast<CmObject*>(&loops));
    ASSERT_NE(dynamic_cast<FolderMedium*>(made), nullptr);
    EXPECT_NE(dynamic_cast<WzMedia::FolderMediumUIHandler*>(registry.findUIHandler(made)), nullptr);

    UConverter* converter = UConverter::instance();
    ASSERT_NE(converter, nullptr);
    auto* object = dynamic_cast<CmObject*>(made);
    // The target is named by its class. The result comes with a reference of its own, released
    // below apart from the medium's.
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
    // Type and name come from the folder medium, the date from the scanner; finding all three
    // shows that the facts were added to the medium's own set.
    EXPECT_TRUE(scanned->getInfo()->hasAttribute("FileDModified"));
    scanned->release();
}

} // namespace
