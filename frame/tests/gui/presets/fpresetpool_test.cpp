// The preset pool: finding lists by mode, the files it writes and reads, the
// fallbacks of the start-up load, and that a save or an unreadable file never
// costs the user's presets.

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "gui/presets/fpresetpool.h"
#include "platform/files/standardfolders.h"
#include "presettesting.h"
#include "testsupport/archivetesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace PresetTesting;
namespace fs = std::filesystem;

namespace
{

// A settings folder and a contents folder of their own.
struct PoolFolders
{
    PoolFolders()
    {
        fs::create_directories(settings);
        fs::create_directories(contents);
        folders.set(Platform::kSettingsFolder, settings.string());
        folders.set(Platform::kContentsFolder, contents.string());
    }
    fs::path userPresets() const { return settings / "Presets"; }
    fs::path factoryPresets() const { return contents / "Presets"; }

    QuivraTesting::TempFolder temp{"presetpool"};
    fs::path settings = temp.get() / "settings";
    fs::path contents = temp.get() / "contents";
    QuivraTesting::ScopedStandardFolders folders;
};

// Saves a pool of one kind-0 list "Curves" with a user preset into the folder.
void savePoolWith(const fs::path& folder, const char16* preset, bool ownFile = false)
{
    FPresetPool pool;
    pool.findList(u"Curves", ownFile ? FPresetPool::kOwnFile : FPresetPool::kCreate)
        ->addPreset(text("curve"), preset, true);
    FNPath* path = pathOf(folder, FPath::kFolder);
    ASSERT_TRUE(pool.save(*path));
    path->releaseRef();
}

std::vector<std::string> loadedNames(FPresetPool& pool, const char16* list)
{
    FPresetList* found = pool.findExistingList(list);
    return found ? namesOf(*found) : std::vector<std::string>{"<no list>"};
}

// The legacy binary pool: a container record of lists.
void writeLegacyFile(const fs::path& file, const char16* preset)
{
    auto* list = new FPresetList(u"Curves");
    list->addPreset(text("old"), preset, true);
    auto* stream = new FMemoryStream;
    {
        FNewArchive writer(stream, true);
        stream->writeInt16u(1);
        stream->writeInt32(1);
        ASSERT_TRUE(writer.writeObject(list, true));
    }
    const ArchiveTesting::Bytes bytes = ArchiveTesting::contentOf(*stream);
    QuivraTesting::writeFile(file, std::string(bytes.begin(), bytes.end()));
    stream->releaseRef();
    list->releaseRef();
}

// A list whose presets the test reaches; it is written as the list it is.
struct OpenPresetList : FPresetList
{
    using FPresetList::FPresetList;
    using FPresetList::presetAt;
};

// An object whose state cannot be stored.
struct Unstorable : CmObject
{
    bool storeAttributes(FAttributes&) override { return false; }
};

std::vector<int32> gHookRuns;
FPresetPool* gHookPool = nullptr;
std::vector<std::string> gHookSaw;

} // namespace

TEST(FPresetPool, ListsAreFoundByNameAndMode)
{
    FPresetPool pool;
    FPresetList* memory = pool.findList(u"Curves", FPresetPool::kCreate);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->kind(), 0);
    EXPECT_EQ(pool.findList(u"Curves", FPresetPool::kCreate), memory);
    // An existing kind-0 list answers the own-file mode as well.
    EXPECT_EQ(pool.findList(u"Curves", FPresetPool::kOwnFile), memory);
    EXPECT_EQ(pool.findList(u"Own", FPresetPool::kOwnFile)->kind(), 1);
    // Names compare exactly; 8-bit and 16-bit names are one name.
    EXPECT_NE(pool.findList(u"curves", FPresetPool::kCreate), memory);
    EXPECT_EQ(pool.findList("Curves", FPresetPool::kCreate), memory);
    EXPECT_EQ(pool.countLists(), 3);
    // The look-up of existing lists makes nothing.
    EXPECT_EQ(pool.findExistingList(u"Missing"), nullptr);
    EXPECT_EQ(pool.countLists(), 3);
    EXPECT_TRUE(pool.removeList(u"Own"));
    EXPECT_FALSE(pool.removeList(u"Own"));
}

TEST(FPresetPool, AFolderListIsSharedByItsUsersAndGoesWithTheLast)
{
    PoolFolders folders;
    FPresetPool pool;
    FPresetList* first = pool.findList(u"Grooves", FPresetPool::kFolder);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind(), 2);
    EXPECT_EQ(pool.findList(u"Grooves", 3), first);
    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_EQ(pool.countFileLists(), 1);
    EXPECT_EQ(pool.countLists(), 0);
    // Below "Presets" in the user's settings folder.
    std::string native;
    ASSERT_TRUE(static_cast<FFilePresetList*>(first)->getFolder()->toNative(native));
    EXPECT_EQ(fs::path(native).lexically_normal(), (folders.userPresets() / "Grooves").lexically_normal());

    first->releaseUse();
    EXPECT_EQ(pool.countFileLists(), 1);
    first->releaseUse();
    EXPECT_EQ(pool.countFileLists(), 0);
    FPresetList* third = pool.findList(u"Grooves", FPresetPool::kFolder);
    EXPECT_EQ(third->getRefCount(), 1);
    EXPECT_EQ(pool.countFileLists(), 1);
    third->releaseUse();

    // A given base folder replaces the settings folder; a name that cannot
    // be a folder name gets no list.
    FNPath* base = pathOf(folders.temp.get(), FPath::kFolder);
    FPresetList* based = pool.findList(u"Based", FPresetPool::kFolder, base);
    ASSERT_TRUE(static_cast<FFilePresetList*>(based)->getFolder()->toNative(native));
    EXPECT_EQ(fs::path(native).lexically_normal(),
              (folders.temp.get() / "Presets" / "Based").lexically_normal());
    based->releaseUse();
    base->releaseRef();
    EXPECT_EQ(pool.findList(u"../Out", FPresetPool::kFolder), nullptr);
}

TEST(FPresetPool, SavingWritesThePoolFileAndOneFilePerOwnFileList)
{
    QuivraTesting::TempFolder temp("presetpool");
    FNPath* folder = pathOf(temp.get(), FPath::kFolder);
    {
        // No lists, no file.
        FPresetPool empty;
        EXPECT_TRUE(empty.save(*folder));
        EXPECT_TRUE(fs::is_empty(temp.get()));
    }
    FPresetPool pool;
    pool.findList(u"Factory Curves", FPresetPool::kCreate)->addPreset(text("f"), u"Fixed", false);
    pool.findList(u"Own List", FPresetPool::kOwnFile)->addPreset(text("o"), u"Owned", true);
    ASSERT_TRUE(pool.save(*folder));
    const fs::path poolFile = temp.get() / "RAMPresets.xml";
    const fs::path ownFile = temp.get() / "Own List.pxml";
    ASSERT_TRUE(fs::exists(poolFile));
    ASSERT_TRUE(fs::exists(ownFile));
    EXPECT_EQ(xmlProblems(poolFile), "");
    EXPECT_EQ(xmlProblems(ownFile), "");
    const std::string poolText = QuivraTesting::readFile(poolFile);
    EXPECT_NE(poolText.find("<string name=\"ID\" value=\"Factory Curves\""), std::string::npos) << poolText;
    EXPECT_EQ(poolText.find("name=\"Presets\""), std::string::npos) << poolText;
    EXPECT_EQ(poolText.find("Fixed"), std::string::npos) << poolText;
    EXPECT_EQ(poolText.find("Own List"), std::string::npos) << poolText;
    EXPECT_NE(QuivraTesting::readFile(ownFile).find("Owned"), std::string::npos);

    // Read back: the factory list by name only, the own-file list whole.
    FPresetPool again;
    ASSERT_TRUE(again.load(*folder));
    ASSERT_NE(again.findExistingList(u"Factory Curves"), nullptr);
    EXPECT_EQ(again.findExistingList(u"Factory Curves")->count(), 0);
    EXPECT_EQ(loadedNames(again, u"Own List"), std::vector<std::string>{"Owned"});
    EXPECT_EQ(again.findExistingList(u"Own List")->kind(), 1);
    folder->releaseRef();
}

TEST(FPresetPool, RemovingTheLastUserPresetOfAListIsSavedToo)
{
    for (int32 mode : {FPresetPool::kCreate, FPresetPool::kOwnFile})
    {
        SCOPED_TRACE(mode);
        QuivraTesting::TempFolder temp("presetpool");
        FNPath* folder = pathOf(temp.get(), FPath::kFolder);
        FPresetPool pool;
        FPresetList* list = pool.findList(u"Curves", mode);
        list->addPreset(text("f"), u"Fixed", false);
        list->addPreset(text("m"), u"Mine", true);
        ASSERT_TRUE(pool.save(*folder));
        ASSERT_TRUE(list->remove(1));
        ASSERT_TRUE(pool.save(*folder));
        FPresetPool again;
        again.load(*folder);
        EXPECT_EQ(loadedNames(again, u"Curves"), std::vector<std::string>{});
        folder->releaseRef();
    }
}

TEST(FPresetPool, AListInThePoolFileAndInItsOwnFileLoadsAsOne)
{
    QuivraTesting::TempFolder temp("presetpool");
    // The own-file list first: the second save writes the pool file again.
    savePoolWith(temp.get(), u"From Own File", true);
    savePoolWith(temp.get(), u"From Pool");
    ASSERT_TRUE(fs::exists(temp.get() / "Curves.pxml"));
    FNPath* folder = pathOf(temp.get(), FPath::kFolder);
    FPresetPool pool;
    // A list asked for before the load receives the loaded presets.
    FPresetList* early = pool.findList(u"Curves", FPresetPool::kCreate);
    ASSERT_TRUE(pool.load(*folder));
    EXPECT_EQ(pool.countLists(), 1);
    EXPECT_EQ(pool.findExistingList(u"Curves"), early);
    std::vector<std::string> names = namesOf(*early);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"From Own File", "From Pool"}));
    folder->releaseRef();
}

TEST(FPresetPool, AnUnreadablePoolFileIsSetAsideAndNeverOverwritten)
{
    struct Case
    {
        const char* what;
        const char* content;
    };
    for (const Case& item :
         {Case{"not XML", "garbage <<<"}, Case{"another document", "<Other></Other>\n"},
          Case{"cut off", "<?xml version=\"1.0\"?>\n<Presets>\n   <obj class=\"FPresetPool\""}})
    {
        SCOPED_TRACE(item.what);
        QuivraTesting::TempFolder temp("presetpool");
        QuivraTesting::writeFile(temp.get() / "RAMPresets.xml", item.content);
        FNPath* folder = pathOf(temp.get(), FPath::kFolder);
        FPresetPool pool;
        EXPECT_FALSE(pool.load(*folder));
        EXPECT_FALSE(fs::exists(temp.get() / "RAMPresets.xml"));
        EXPECT_EQ(QuivraTesting::readFile(temp.get() / "RAMPresets.unreadable.xml"), item.content);
        // The next save writes a new pool file beside the set-aside one.
        pool.findList(u"Curves", FPresetPool::kCreate)->addPreset(text("c"), u"New", true);
        ASSERT_TRUE(pool.save(*folder));
        EXPECT_EQ(QuivraTesting::readFile(temp.get() / "RAMPresets.unreadable.xml"), item.content);
        EXPECT_EQ(xmlProblems(temp.get() / "RAMPresets.xml"), "");
        folder->releaseRef();
    }
}

TEST(FPresetPool, AFailedSaveKeepsThePreviousFile)
{
    QuivraTesting::TempFolder temp("presetpool");
    savePoolWith(temp.get(), u"Good");
    const std::string good = QuivraTesting::readFile(temp.get() / "RAMPresets.xml");
    ASSERT_FALSE(good.empty());
    FNPath* folder = pathOf(temp.get(), FPath::kFolder);
    {
        // A preset whose state cannot be written fails the document: the
        // last good file stays as it was.
        FPresetPool pool;
        pool.findList(u"Curves", FPresetPool::kCreate)->addPreset(new Unstorable, u"Broken", true);
        EXPECT_FALSE(pool.save(*folder));
        EXPECT_EQ(QuivraTesting::readFile(temp.get() / "RAMPresets.xml"), good);
    }
    {
        // An own-file list whose name is no file name is reported, the rest
        // is saved.
        FPresetPool pool;
        pool.findList(u"Curves", FPresetPool::kCreate)->addPreset(text("c"), u"Newer", true);
        pool.findList(u"a/b", FPresetPool::kOwnFile)->addPreset(text("c"), u"Lost", true);
        EXPECT_FALSE(pool.save(*folder));
        EXPECT_NE(QuivraTesting::readFile(temp.get() / "RAMPresets.xml").find("Newer"), std::string::npos);
        EXPECT_FALSE(fs::exists(temp.get() / "a"));
    }
    // No temporary file is left behind in any case.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(temp.get()))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"RAMPresets.xml"});

    // A pool file that cannot be replaced (a folder took its name) leaves the
    // folder as it was.
    QuivraTesting::TempFolder blocked("presetpool");
    fs::create_directories(blocked.get() / "RAMPresets.xml" / "inside");
    FNPath* blockedFolder = pathOf(blocked.get(), FPath::kFolder);
    FPresetPool pool;
    pool.findList(u"Curves", FPresetPool::kCreate)->addPreset(text("c"), u"Blocked", true);
    EXPECT_FALSE(pool.save(*blockedFolder));
    EXPECT_TRUE(fs::is_directory(blocked.get() / "RAMPresets.xml" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(blocked.get()), fs::directory_iterator()), 1);
    blockedFolder->releaseRef();
    folder->releaseRef();
}

TEST(FPresetPool, TheStartUpLoadFallsBackFromTheUserFolderToTheFactoryFolderToTheLegacyFile)
{
    struct Case
    {
        const char* what;
        bool userFolder;  // an empty user "Presets" folder exists
        bool factoryPool; // the factory folder holds a pool file
        bool legacy;      // the contents folder holds "Presets2.bin"
        std::vector<std::string> expected;
        bool copied; // the factory folder was copied into the user's
        bool legacyRemoved;
    };
    const Case cases[] = {
        {"first run copies the factory folder", false, true, false, {"Factory"}, true, false},
        {"an empty user folder reads the factory folder", true, true, false, {"Factory"}, false, false},
        {"nothing else: the legacy file", false, false, true, {"Legacy"}, false, true},
        {"nothing at all", false, false, false, {"<no list>"}, false, false},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        PoolFolders folders;
        if (item.userFolder) fs::create_directories(folders.userPresets());
        if (item.factoryPool)
        {
            fs::create_directories(folders.factoryPresets());
            savePoolWith(folders.factoryPresets(), u"Factory");
        }
        if (item.legacy) writeLegacyFile(folders.contents / "Presets2.bin", u"Legacy");
        FPresetPool pool;
        pool.loadAtStartUp();
        EXPECT_EQ(loadedNames(pool, u"Curves"), item.expected);
        EXPECT_EQ(fs::exists(folders.userPresets() / "RAMPresets.xml"), item.copied || item.legacy);
        if (item.legacy)
        {
            EXPECT_EQ(!fs::exists(folders.contents / "Presets2.bin"), item.legacyRemoved);
            EXPECT_EQ(xmlProblems(folders.userPresets() / "RAMPresets.xml"), "");
        }
    }
}

TEST(FPresetPool, AnUnreadableLegacyFileStays)
{
    PoolFolders folders;
    QuivraTesting::writeFile(folders.contents / "Presets2.bin", std::string("\x01\x00\xff\xff\xff\x7f", 6));
    FPresetPool pool;
    pool.loadAtStartUp();
    EXPECT_TRUE(fs::exists(folders.contents / "Presets2.bin"));
    EXPECT_FALSE(fs::exists(folders.userPresets() / "RAMPresets.xml"));
}

// A legacy preset whose value is a list holding the preset itself (or the
// preset itself): the value is refused, the preset kept, nothing holds itself.
TEST(FPresetPool, ALegacyPresetHoldingItsOwnContainerLoadsWithoutItsValue)
{
    for (bool itself : {false, true})
    {
        SCOPED_TRACE(itself ? "the preset itself" : "a list holding the preset");
        PoolFolders folders;
        auto* list = new OpenPresetList(u"Curves");
        list->addPreset(text("plain"), u"Plain", true);
        list->addPreset(nullptr, u"Looped", true);
        FPreset* looped = list->presetAt(1);
        ASSERT_NE(looped, nullptr);
        // Each value holds a reference of its own.
        looped->retain();
        if (itself)
            looped->setObject(looped);
        else
        {
            auto* holder = new OpenPresetList(u"Holder");
            holder->addPreset(nullptr, u"Inner", true);
            holder->presetAt(0)->setObject(looped);
            looped->setObject(holder);
        }
        auto* stream = new FMemoryStream;
        {
            FNewArchive writer(stream, true);
            stream->writeInt16u(1);
            stream->writeInt32(1);
            ASSERT_TRUE(writer.writeObject(list, true));
        }
        const ArchiveTesting::Bytes bytes = ArchiveTesting::contentOf(*stream);
        stream->releaseRef();
        // The cycle written is broken again before the list goes.
        looped->setObject(nullptr);
        list->releaseRef();

        const fs::path file = folders.contents / "Presets2.bin";
        QuivraTesting::writeFile(file, std::string(bytes.begin(), bytes.end()));
        FNPath* path = pathOf(file, FPath::kFile);
        FPresetPool pool;
        ASSERT_TRUE(pool.loadLegacy(*path));
        path->releaseRef();
        FPresetList* read = pool.findExistingList(u"Curves");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(namesOf(*read), (std::vector<std::string>{"Plain", "Looped"}));
        EXPECT_NE(read->getObject(0), nullptr);
        EXPECT_EQ(read->getObject(1), nullptr);
    }
}

TEST(FPresetPool, LoadedHooksRunInOrderAfterTheStartUpLoad)
{
    PoolFolders folders;
    fs::create_directories(folders.userPresets());
    savePoolWith(folders.userPresets(), u"User");
    static bool added = false;
    if (!added)
    {
        added = true;
        FPresetPool::addLoadedHook(
            []
            {
                gHookRuns.push_back(1);
                if (gHookPool) gHookSaw = loadedNames(*gHookPool, u"Curves");
            });
        FPresetPool::addLoadedHook([] { gHookRuns.push_back(2); });
    }
    gHookRuns.clear();
    gHookSaw.clear();
    FPresetPool pool;
    gHookPool = &pool;
    pool.loadAtStartUp();
    gHookPool = nullptr;
    EXPECT_EQ(gHookRuns, (std::vector<int32>{1, 2}));
    EXPECT_EQ(gHookSaw, std::vector<std::string>{"User"});
}

TEST(FPresetPool, TheSaveWithTheSettingsGoesToTheUserFolder)
{
    PoolFolders folders;
    FPresetPool pool;
    EXPECT_TRUE(pool.saveToUserFolder());
    EXPECT_FALSE(fs::exists(folders.userPresets()));
    pool.findList(u"Curves", FPresetPool::kCreate)->addPreset(text("c"), u"Saved", true);
    ASSERT_TRUE(pool.saveToUserFolder());
    FPresetPool again;
    FNPath* user = pathOf(folders.userPresets(), FPath::kFolder);
    ASSERT_TRUE(again.load(*user));
    EXPECT_EQ(loadedNames(again, u"Curves"), std::vector<std::string>{"Saved"});
    user->releaseRef();
}
