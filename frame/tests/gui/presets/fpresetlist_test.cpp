// Preset lists in memory and on disk: which presets are stored, where new ones
// go, what factory presets refuse, and the preset files of folder-backed
// lists (names, root elements, order, refusals).

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "gui/presets/fpresetlist.h"
#include "presettesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace PresetTesting;
namespace fs = std::filesystem;

namespace
{

// A list of factory presets "Factory 1", "Factory 2" and the user preset "Mine".
FPresetList* mixedList()
{
    auto* list = new FPresetList(u"Curves");
    list->addPreset(text("f1"), u"Factory 1", false);
    list->addPreset(text("f2"), u"Factory 2", false);
    list->addPreset(text("mine"), u"Mine", true);
    return list;
}

// A folder-backed list on a fresh folder "<temp>/<name>".
struct FolderList
{
    explicit FolderList(const char* name = "My Curves") : folder(temp.get() / name)
    {
        fs::create_directories(folder);
        list = new FFilePresetList(pathOf(folder, FPath::kFolder), nullptr);
    }
    ~FolderList() { list->releaseRef(); }
    // A list reading the same folder afresh.
    FFilePresetList* reread() const { return new FFilePresetList(pathOf(folder, FPath::kFolder), nullptr); }

    QuivraTesting::TempFolder temp{"presetlist"};
    fs::path folder;
    FFilePresetList* list;
};

} // namespace

TEST(FPresetList, StoredAttributesKeepOnlyTheUserPresets)
{
    FPresetList* list = mixedList();
    list->addSubList(u"Sub")->addPreset(text("s"), u"In Sub", true);
    auto* attributes = new FAttributes;
    EXPECT_TRUE(list->storeAttributes(*attributes));

    auto* restored = new FPresetList;
    ASSERT_TRUE(restored->restoreAttributes(*attributes));
    EXPECT_TRUE(restored->hasName(u"Curves"));
    EXPECT_EQ(namesOf(*restored), std::vector<std::string>{"Mine"});
    EXPECT_TRUE(restored->isModifiable(0));
    EXPECT_EQ(textOf(restored->getObject(0)), "mine");
    ASSERT_EQ(restored->subListCount(), 1);
    EXPECT_EQ(namesOf(*restored->subListAt(0)), std::vector<std::string>{"In Sub"});

    // Factory presets alone store nothing but the name.
    auto* factoryOnly = new FPresetList(u"Fixed");
    factoryOnly->addPreset(text("f"), u"Factory", false);
    auto* empty = new FAttributes;
    EXPECT_FALSE(factoryOnly->storeAttributes(*empty));
    EXPECT_TRUE(empty->hasAttribute("ID"));
    EXPECT_FALSE(empty->hasAttribute("Presets"));

    // Without "ID" restoring fails and leaves the list empty.
    auto* noName = new FAttributes;
    EXPECT_FALSE(restored->restoreAttributes(*noName));
    EXPECT_EQ(restored->count(), 0);
    EXPECT_EQ(restored->subListCount(), 0);

    for (CmObject* object :
         std::initializer_list<CmObject*>{list, attributes, restored, factoryOnly, empty, noName})
        object->releaseRef();
}

TEST(FPresetList, AddPresetPutsTheNewEntryWhereAsked)
{
    struct Case
    {
        const char* what;
        int32 existing;
        int32 index;
        int32 expected;
    };
    for (const Case& item : {Case{"appended to an empty list", 0, -1, 0}, Case{"first of two", 2, 0, 0},
                             Case{"between two", 2, 1, 1}, Case{"appended to two", 2, -1, 2},
                             Case{"past the end appends", 2, 7, 2}})
    {
        SCOPED_TRACE(item.what);
        auto* list = new FPresetList(u"List");
        for (int32 i = 0; i < item.existing; ++i)
            list->addPreset(text("old"), i == 0 ? u"Old 1" : u"Old 2", true);
        EXPECT_EQ(list->addPreset(text("new"), u"New", true, item.index), item.expected);
        EXPECT_EQ(narrow(list->getName(item.expected)), "New");
        EXPECT_EQ(list->count(), item.existing + 1);
        list->releaseRef();
    }
}

TEST(FPresetList, FactoryPresetsRefuseRenameAndRemoveInEveryKind)
{
    FolderList onDisk;
    ASSERT_GE(onDisk.list->addPreset(text("f"), u"Factory", false), 0);
    FPresetList* inMemory = mixedList();
    for (FPresetList* list : {inMemory, static_cast<FPresetList*>(onDisk.list)})
    {
        SCOPED_TRACE(list->kind());
        const int32 before = list->count();
        EXPECT_FALSE(list->isModifiable(0));
        EXPECT_FALSE(list->rename(0, u"Renamed"));
        EXPECT_FALSE(list->remove(0));
        EXPECT_EQ(narrow(list->getName(0)), "Factory" + std::string(list->kind() == 0 ? " 1" : ""));
        EXPECT_EQ(list->count(), before);
        EXPECT_FALSE(list->isRenamed(0));
    }
    EXPECT_TRUE(fs::exists(onDisk.folder / "Factory.xml"));
    // A user preset takes a new name and is marked renamed.
    EXPECT_TRUE(inMemory->rename(2, u"Yours"));
    EXPECT_TRUE(inMemory->isRenamed(2));
    inMemory->clearRenamed(2);
    EXPECT_FALSE(inMemory->isRenamed(2));
    inMemory->releaseRef();
}

TEST(FPresetList, RemovingFixedPresetsRemovesOnlyThem)
{
    auto* userOnly = new FPresetList(u"User");
    userOnly->addPreset(text("a"), u"A", true);
    userOnly->addPreset(text("b"), u"B", true);
    EXPECT_FALSE(userOnly->removeFixedPresets());
    EXPECT_EQ(namesOf(*userOnly), (std::vector<std::string>{"A", "B"}));

    FPresetList* mixed = mixedList();
    EXPECT_TRUE(mixed->removeFixedPresets());
    EXPECT_EQ(namesOf(*mixed), std::vector<std::string>{"Mine"});
    userOnly->releaseRef();
    mixed->releaseRef();
}

TEST(FPresetList, MergingMovesPresetsAndJoinsSubListsOfOneName)
{
    auto* target = new FPresetList(u"Curves");
    target->addPreset(text("t"), u"Target", true);
    target->addSubList(u"Shared")->addPreset(text("1"), u"One", true);
    auto* source = new FPresetList(u"Curves");
    source->addPreset(text("s"), u"Source", true);
    source->addSubList(u"Shared")->addPreset(text("2"), u"Two", true);
    source->addSubList(u"Own");
    target->merge(*source);
    EXPECT_EQ(namesOf(*target), (std::vector<std::string>{"Target", "Source"}));
    ASSERT_EQ(target->subListCount(), 2);
    EXPECT_EQ(namesOf(*target->findSubList(u"Shared")), (std::vector<std::string>{"One", "Two"}));
    EXPECT_NE(target->findSubList(u"Own"), nullptr);
    EXPECT_EQ(source->count(), 0);
    EXPECT_EQ(source->subListCount(), 0);
    source->releaseRef();
    target->releaseRef();
}

TEST(FPresetList, ACopySharesTheObjectsWithReferencesOfItsOwn)
{
    FPresetList* list = mixedList();
    CmObject* mine = list->getObject(2);
    auto* copy = static_cast<FPresetList*>(list->clone());
    EXPECT_EQ(copy->getObject(2), mine);
    EXPECT_EQ(mine->getRefCount(), 2);
    list->releaseRef();
    // The source gone, the copy's objects live on.
    EXPECT_EQ(mine->getRefCount(), 1);
    EXPECT_EQ(textOf(copy->getObject(2)), "mine");
    EXPECT_FALSE(copy->isModifiable(0));
    copy->releaseRef();
}

TEST(FPresetList, TheBinaryFormHoldsTheNameAndTheUserPresets)
{
    FPresetList* list = mixedList();
    list->addSubList(u"Not written");
    auto* stream = new FMemoryStream;
    {
        FNewArchive writer(stream, true);
        ASSERT_TRUE(list->writeBinary(writer));
    }
    stream->rewind();
    auto* read = new FPresetList;
    {
        FNewArchive reader(stream, false);
        ASSERT_TRUE(read->readBinary(reader));
    }
    EXPECT_TRUE(read->hasName(u"Curves"));
    EXPECT_EQ(namesOf(*read), std::vector<std::string>{"Mine"});
    EXPECT_EQ(textOf(read->getObject(0)), "mine");
    EXPECT_EQ(read->subListCount(), 0);
    read->releaseRef();
    stream->releaseRef();
    list->releaseRef();
}

TEST(FPresetList, TheOlderClassNamesStillMakeTheLists)
{
    for (const char* name : {"PPreset", "PPresetList"})
    {
        SCOPED_TRACE(name);
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isA(std::string(name) == "PPreset" ? "FPreset" : "FPresetList"));
        made->releaseRef();
    }
}

TEST(FFilePresetList, PresetFilesAreNamedAfterThePresetWithTheListsRootElement)
{
    FolderList curves("My Curves");
    EXPECT_TRUE(curves.list->hasName(u"My Curves"));
    ASSERT_EQ(curves.list->addPreset(text("steep"), u"Steep", true), 0);
    const fs::path file = curves.folder / "Steep.xml";
    ASSERT_TRUE(fs::exists(file));
    const std::string content = QuivraTesting::readFile(file);
    EXPECT_NE(content.find("<My_CurvesPreset"), std::string::npos) << content;
    EXPECT_EQ(xmlProblems(file), "");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(curves.folder), fs::directory_iterator()), 1);

    // Read back, by this list and by one that reads the folder afresh.
    CmObject* object = curves.list->getObject(0);
    EXPECT_EQ(textOf(object), "steep");
    if (object) object->releaseRef();
    FFilePresetList* again = curves.reread();
    ASSERT_EQ(again->count(), 1);
    EXPECT_TRUE(again->isModifiable(0));
    object = again->getObject(0);
    EXPECT_EQ(textOf(object), "steep");
    if (object) object->releaseRef();
    again->releaseRef();
}

TEST(FFilePresetList, SubFoldersKeepTheStemWhileAddedSubListsUseTheirOwn)
{
    FolderList curves("My Curves");
    fs::create_directories(curves.folder / "Found Set");
    auto* found = static_cast<FFilePresetList*>(curves.list->findSubList(u"Found Set"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(narrow(found->getTagStem().text16() ? found->getTagStem().text16() : u""), "My_Curves");
    ASSERT_GE(found->addPreset(text("x"), u"In Found", true), 0);
    EXPECT_NE(QuivraTesting::readFile(curves.folder / "Found Set" / "In Found.xml").find("<My_CurvesPreset"),
              std::string::npos);

    FPresetList* added = curves.list->addSubList(u"New Set");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->kind(), 2);
    // The folder is not made on disk by adding the sub-list.
    EXPECT_FALSE(fs::exists(curves.folder / "New Set"));
    ASSERT_GE(added->addPreset(text("y"), u"In New", true), 0);
    const fs::path file = curves.folder / "New Set" / "In New.xml";
    EXPECT_NE(QuivraTesting::readFile(file).find("<New_SetPreset"), std::string::npos);
    EXPECT_EQ(xmlProblems(file), "");
}

TEST(FFilePresetList, ScannedPresetsSortByExactNameAndOtherEntriesAreLeftOut)
{
    FolderList list;
    for (const char* name : {"a", "c", "B"})
        ASSERT_GE(list.list->addPreset(text(name), widen(name).c_str(), true), 0);
    QuivraTesting::writeFile(list.folder / "notes.txt", "not a preset");
    QuivraTesting::writeFile(list.folder / ".hidden.xml.part", "half written");
    fs::create_directories(list.folder / "Folder");
    EXPECT_EQ(namesOf(*list.list), (std::vector<std::string>{"B", "a", "c"}));

    FFilePresetList* again = list.reread();
    EXPECT_EQ(namesOf(*again), (std::vector<std::string>{"B", "a", "c"}));
    ASSERT_EQ(again->subListCount(), 1);
    EXPECT_TRUE(again->subListAt(0)->hasName(u"Folder"));
    CmArray collected;
    EXPECT_FALSE(again->collectObjects(collected));
    EXPECT_EQ(collected.count(), 0);
    again->releaseRef();
}

TEST(FFilePresetList, AddingRefusesNamesThatAreNoFileNamesAndExistingFiles)
{
    FolderList list;
    QuivraTesting::writeFile(list.folder / "Taken.xml", "the user's own file");
    // A dangling link that only the rename itself can see.
    fs::create_symlink(list.folder / "nowhere", list.folder / "Linked.xml");
    struct Case
    {
        const char16* name;
    };
    for (const Case& item : {Case{u""}, Case{u"."}, Case{u".."}, Case{u"../Escaped"}, Case{u"a/b"},
                             Case{u"Taken"}, Case{u"Linked"}})
    {
        SCOPED_TRACE(narrow(item.name));
        EXPECT_EQ(list.list->addPreset(text("x"), item.name, true), -1);
    }
    EXPECT_EQ(QuivraTesting::readFile(list.folder / "Taken.xml"), "the user's own file");
    EXPECT_TRUE(fs::is_symlink(list.folder / "Linked.xml"));
    EXPECT_FALSE(fs::exists(list.temp.get() / "Escaped.xml"));
    // Nothing else came into the folder: no preset files, no temporary ones.
    EXPECT_EQ(std::distance(fs::directory_iterator(list.folder), fs::directory_iterator()), 2);
    EXPECT_EQ(namesOf(*list.list), std::vector<std::string>{"Taken"});
}

TEST(FFilePresetList, RenamingMovesTheFileButNeverOntoAnotherPreset)
{
    FolderList list;
    ASSERT_GE(list.list->addPreset(text("one"), u"One", true), 0);
    ASSERT_GE(list.list->addPreset(text("two"), u"Two", true), 0);
    const std::string twoBefore = QuivraTesting::readFile(list.folder / "Two.xml");
    for (const char16* refused : {u"Two", u"a/b", u"..", u""})
    {
        SCOPED_TRACE(narrow(refused));
        EXPECT_FALSE(list.list->rename(0, refused));
        EXPECT_EQ(narrow(list.list->getName(0)), "One");
    }
    EXPECT_EQ(QuivraTesting::readFile(list.folder / "Two.xml"), twoBefore);
    EXPECT_TRUE(fs::exists(list.folder / "One.xml"));

    ASSERT_TRUE(list.list->rename(0, u"Three"));
    EXPECT_FALSE(fs::exists(list.folder / "One.xml"));
    EXPECT_TRUE(fs::exists(list.folder / "Three.xml"));
    EXPECT_TRUE(list.list->isRenamed(0));
    EXPECT_EQ(narrow(list.list->getName(0)), "Three");
    // The preset's path follows the file.
    CmObject* object = list.list->getObject(0);
    EXPECT_EQ(textOf(object), "one");
    if (object) object->releaseRef();
}

TEST(FFilePresetList, RemovingDeletesTheFile)
{
    FolderList list;
    ASSERT_GE(list.list->addPreset(text("one"), u"One", true), 0);
    ASSERT_TRUE(list.list->remove(0));
    EXPECT_FALSE(fs::exists(list.folder / "One.xml"));
    EXPECT_EQ(list.list->count(), 0);
    // A preset whose file went elsewhere stays listed.
    ASSERT_GE(list.list->addPreset(text("two"), u"Two", true), 0);
    fs::remove(list.folder / "Two.xml");
    EXPECT_FALSE(list.list->remove(0));
    EXPECT_EQ(list.list->count(), 1);
    EXPECT_EQ(list.list->getObject(0), nullptr);
}

TEST(FFilePresetList, ACopyHasItsOwnFolderPath)
{
    FolderList list;
    ASSERT_GE(list.list->addPreset(text("one"), u"One", true), 0);
    auto* copy = static_cast<FFilePresetList*>(list.list->clone());
    ASSERT_NE(copy->getFolder(), nullptr);
    EXPECT_NE(copy->getFolder(), list.list->getFolder());
    EXPECT_EQ(copy->getTagStem().compareAt(0, list.list->getTagStem()), 0);
    EXPECT_TRUE(copy->isScanned());
    CmObject* object = copy->getObject(0);
    EXPECT_EQ(textOf(object), "one");
    if (object) object->releaseRef();
    copy->releaseRef();
}
