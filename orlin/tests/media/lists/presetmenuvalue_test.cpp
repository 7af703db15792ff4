// The preset menu value over a real result list filled from a real media
// database: the menu of file names without extension sorted case-sensitively
// with the tags of the list positions, the steps at both ends, choosing by
// medium, the path of the chosen preset, the adopted results announced to the
// views, and the list maker the layers below reach.

#include "media/database/mediabase.h"
#include "media/database/mediabasesearch.h"
#include "media/database/mediabasewriter.h"
#include "media/lists/medialist.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanfilesysargs.h"
#include "media/scanner/scanstates.h"

#include "audio/media/imedialist.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "audio/plugins/presets/presetmenuvalue.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "gui/menus/umenu.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using WzMedia::PresetMenuValue;

// A missing path object, a path of another class and a failed conversion all give an empty string,
// which equals none of the file names the tests look for.
std::string presetValuePath(WzMedia::IMedium* medium)
{
    std::string native;
    auto* path = dynamic_cast<FNPath*>(WzMedia::getMediumFilePath(medium));
    return path && path->toNative(native) ? native : std::string();
}

// Counts the notices a value sends its dependents.
class PresetValueListener : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    void update(CmObject* sender, int32 code) override
    {
        // Other codes are passed on to the base class without being counted.
        if (code == UValue::kChanged) ++changes;
        CmObject::update(sender, code);
    }
    using CmObject::update;
    // Tests set this back to 0 to leave out notices that came before the part they look at.
    int changes = 0;
};

class PresetMenuValueTest : public AttributeTesting::StandardRegistry
{
protected:
    // The order matters: the cache is built on the database and the scan states, the scan needs
    // the cache, and the list is filled from what the scan wrote.
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        WzMedia::createMediaResultLimit();
        // One file system object may already serve the process. ownFiles stays null in that case,
        // so TearDown releases just the one made here.
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        std::filesystem::create_directories(root);
        for (const char* name : {"alpha.x", "Bass.x", "Zeta"})
            std::ofstream(root + "/" + name) << "preset " << name << "\n";
        // The process's own cache must not scan this test's folder on its
        // thread: it would outlive the test and race with later ones.
        const WzMedia::ScanStates::ScanRequester kept = WzMedia::ScanStates::setScanRequester(nullptr);
        states.includeFolder(root, false);
        // The requester is put back at once, so it is missing only while includeFolder() runs.
        WzMedia::ScanStates::setScanRequester(kept);
        cache = std::make_unique<WzMedia::FileSystemCache>(*base, states);
        cache->setPacing(0, 0);
        scanRoot();
        list = new WzMedia::MediaList;
        // Backwards, so that the list's own order is not the menu's.
        fill(*list, true);
    }
    // Teardown runs against the order of SetUp. The cache refers to the database and has to go
    // before it; the null check on the list covers a SetUp that stopped early.
    void TearDown() override
    {
        if (list) list->releaseRef();
        cache.reset();
        base.reset();
        if (ownFiles) ownFiles->release();
        WzMedia::releaseMediaResultLimit();
        StandardRegistry::TearDown();
    }
    void scanRoot()
    {
        WzMedia::ScanFileSysArgs request;
        request.addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
        // Again after a file was added: a folder scanned before is left alone.
        request.forced = true;
        cache->scanPaths(request);
        // The searches read what the scan hands to the writer, so the writer has to be idle first.
        // A failure here leaves only this function, as an ASSERT returns from the function it
        // stands in.
        ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    }
    // What the database finds below the root, each a medium of its row.
    void fill(WzMedia::MediaList& target, bool backwards = false)
    {
        WzMedia::MediaBaseSearch search(base.get());
        std::vector<WzMedia::IMediaSearch::Found> found;
        ASSERT_TRUE(search.search("", nullptr, found));
        // found is turned round before the loop, since addMedium() appends and the list keeps the
        // order of the calls.
        if (backwards) std::reverse(found.begin(), found.end());
        for (const WzMedia::IMediaSearch::Found& each : found)
        {
            // Only files directly in the root count. A file in a folder below it, such as
            // "More/Kick.x", is passed over.
            if (std::filesystem::path(each.path).parent_path() != root) continue;
            auto* attributes = new WzMedia::PAttributes;
            ASSERT_TRUE(search.lookupPath(each.path, *attributes)) << each.path;
            // A row without a path attribute gets one from the path that was found, so that the
            // medium has a file to be named and compared by.
            if (!attributes->hasAttribute("FilePath"))
                attributes->setAttribute(
                    "FilePath",
                    Variant(static_cast<Veltraxon::FUnknown*>(new FNPath(FNPath::fromNative(each.path, FPath::kFile)))),
                    0);
            auto* medium = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
            // The references from new are given up once the next holder has the object: the medium
            // keeps the attributes, the list keeps the medium.
            attributes->release();
            target.addMedium(medium);
            medium->release();
        }
    }
    // The name is compared with its extension. The answer -1 would become tag 0 after adding one,
    // so callers check for it first.
    int32 indexOfName(const std::string& name)
    {
        for (int32 i = 0; i < list->count(); ++i)
            if (std::filesystem::path(presetValuePath(list->getMedium(i))).filename() == name) return i;
        return -1;
    }
    // The notices queued for the next idle pass.
    static void idle() { FDependencies::instance()->flushDeferred(); }
    // prepareMenu() builds the items; they are then read as a flat row of leaves, each as its
    // title and its tag.
    static std::vector<std::pair<std::string, int32>> menuOf(PresetMenuValue& value)
    {
        value.prepareMenu();
        std::vector<std::pair<std::string, int32>> items;
        for (int32 i = 0; i < value.countLeaves(); ++i)
            items.emplace_back(AttributeTesting::utf8(value.leafAt(i)->getTitle()), value.leafAt(i)->getTag());
        return items;
    }

    // The members below take their paths from this one, so it has to be declared first. It is also
    // destroyed last, after what works inside it.
    QuivraTesting::TempFolder folder{"presetmenu"};
    DatabaseTesting::TestVolumes volumes{folder.at("sys")};
    std::string root = folder.at("presets");
    FNFileSystem* ownFiles = nullptr;
    std::unique_ptr<WzMedia::MediaBase> base;
    WzMedia::ScanStates states{false};
    std::unique_ptr<WzMedia::FileSystemCache> cache;
    WzMedia::MediaList* list = nullptr;
};

TEST_F(PresetMenuValueTest, TheMenuListsNamesWithoutExtensionUpperCaseFirstTaggedByListPosition)
{
    ASSERT_EQ(list->count(), 3);
    const int32 bass = indexOfName("Bass.x");
    const int32 zeta = indexOfName("Zeta");
    const int32 alpha = indexOfName("alpha.x");
    ASSERT_GE(bass, 0);
    ASSERT_GE(zeta, 0);
    ASSERT_GE(alpha, 0);
    // If list and menu had the same order, a tag counted by menu position would pass unnoticed.
    ASSERT_LT(alpha, bass) << "the list's own order differs from the menu's";
    ASSERT_LT(zeta, bass);

    PresetMenuValue value(list);
    EXPECT_EQ(value.getValue(), 0);
    EXPECT_EQ(value.getMin(), 0);
    using Items = std::vector<std::pair<std::string, int32>>;
    // A tag is the list index plus one, as 0 means no preset. Both other files stand before Bass.x
    // in the list, so it has index 2 and tag 3, yet it heads the menu. Capitals sort before small
    // letters, which puts "alpha" last.
    EXPECT_EQ(menuOf(value), (Items{{"Bass", bass + 1}, {"Zeta", zeta + 1}, {"alpha", alpha + 1}}));
    // Built twice, the menu holds each preset once.
    EXPECT_EQ(menuOf(value), (Items{{"Bass", bass + 1}, {"Zeta", zeta + 1}, {"alpha", alpha + 1}}));

    // A medium without a name gets no item, and the tags after it still
    // count it.
    auto* nameless = new WzMedia::PMedium(nullptr);
    // The medium without attributes takes index 3, so the next one added gets index 4 and tag 5.
    const int32 position = list->addMedium(nameless);
    nameless->release();
    ASSERT_EQ(position, 3);
    std::ofstream(root + "/Echo.long.x") << "preset\n";
    scanRoot();
    // A second list is filled and only the new file's medium is moved over. Filling the first list
    // again would add the old files twice and spoil the indices taken above.
    auto* later = new WzMedia::MediaList;
    fill(*later);
    const int32 added = later->count();
    for (int32 i = 0; i < later->count(); ++i)
        if (std::filesystem::path(presetValuePath(later->getMedium(i))).filename() == "Echo.long.x")
            list->addMedium(later->getMedium(i));
    later->releaseRef();
    // Checked after the release, because a failing ASSERT leaves the test and would skip it. Four
    // are the three first files and the new one; the nameless medium was never in the database.
    ASSERT_EQ(added, 4);
    // Only the last extension is cut: "Echo.long.x" becomes "Echo.long".
    EXPECT_EQ(menuOf(value),
              (Items{{"Bass", bass + 1}, {"Echo.long", 5}, {"Zeta", zeta + 1}, {"alpha", alpha + 1}}));
    value.clearMenu();
    EXPECT_EQ(value.countLeaves(), 0);
    EXPECT_EQ(value.getMin(), 0) << "the least value stays 0";
    // The minimum cannot be raised, so 0 remains a legal value for no preset.
    value.setMin(3);
    EXPECT_EQ(value.getMin(), 0);
}

TEST_F(PresetMenuValueTest, StepsMoveThroughTheListAndStopAtItsEnds)
{
    struct Case
    {
        const char* what;
        int32 from; // list index of the current preset, -1 for none
        bool next;
        int32 to; // list index afterwards, -1 for none
    };
    // Without a current preset both directions go to the first entry. At the ends a step changes
    // nothing; there is no wrap from last to first.
    for (const Case& c : {Case{"next without a current preset", -1, true, 0},
                          Case{"previous without a current preset", -1, false, 0},
                          Case{"next from the first", 0, true, 1},
                          Case{"previous from the last", 2, false, 1},
                          Case{"next on the last", 2, true, 2},
                          Case{"previous on the first", 0, false, 0}})
    {
        SCOPED_TRACE(c.what);
        PresetMenuValue value(list);
        // With -1 no preset is set and the value starts from 0.
        if (c.from >= 0) ASSERT_TRUE(value.setPreset(list->getMedium(c.from)));
        auto* listener = new PresetValueListener;
        // The listener joins after the starting preset was set, so that its count concerns the
        // step.
        value.addDependent(listener);
        if (c.next)
            value.increment();
        else
            value.decrement();
        // Notices are queued, so without this pass the listener would have counted nothing yet.
        idle();
        const bool moved = c.to != c.from;
        // Index plus one again: a step from the first entry leads to index 1 and value 2, and -1
        // would be value 0.
        EXPECT_EQ(value.getValue(), c.to + 1);
        EXPECT_EQ(value.getCurrent(), c.to >= 0 ? list->getMedium(c.to) : nullptr);
        EXPECT_EQ(listener->changes > 0, moved) << "a step tells the dependents; none at the ends";
        value.removeDependent(listener);
        listener->releaseRef();
    }

    // An empty list and no list: nothing to step to.
    auto* empty = new WzMedia::MediaList;
    // The value holds the list by a reference of its own, so the test can release it in the next
    // line.
    PresetMenuValue overEmpty(empty);
    empty->releaseRef();
    PresetMenuValue withoutList(nullptr);
    for (PresetMenuValue* value : {&overEmpty, &withoutList})
    {
        value->increment();
        value->decrement();
        EXPECT_EQ(value->getValue(), 0);
        EXPECT_EQ(value->getCurrent(), nullptr);
    }
}

TEST_F(PresetMenuValueTest, ChoosingByMediumAndThePathOfTheChoice)
{
    PresetMenuValue value(list);
    FNPath path;
    EXPECT_FALSE(value.getPresetPath(path)) << "no preset yet";
    const int32 zeta = indexOfName("Zeta");
    // Another medium of the same file counts as listed.
    auto* attributes = new WzMedia::PAttributes;
    attributes->setAttribute(
        "FilePath", Variant(static_cast<Veltraxon::FUnknown*>(new FNPath(FNPath::fromNative(root + "/Zeta", FPath::kFile)))),
        0);
    auto* sameFile = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
    attributes->release();
    // The medium is matched by its file, as it is a different object from the listed one. The
    // value takes the position of the listed medium, while the current preset is the object passed
    // in.
    ASSERT_TRUE(value.setPreset(sameFile));
    EXPECT_EQ(value.getValue(), zeta + 1);
    EXPECT_EQ(value.getCurrent(), sameFile);
    ASSERT_TRUE(value.getPresetPath(path));
    std::string native;
    ASSERT_TRUE(path.toNative(native));
    EXPECT_EQ(native, root + "/Zeta");
    // The value goes on using this medium as its current preset below, so it must hold a reference
    // of its own.
    sameFile->release();

    // An unlisted medium: the value says none, the current preset stays.
    std::ofstream(folder.at("elsewhere.x")) << "preset\n";
    WzMedia::IMedium* unlisted = cache->createMedium(folder.at("elsewhere.x"), false);
    ASSERT_NE(unlisted, nullptr);
    EXPECT_FALSE(value.setPreset(unlisted));
    EXPECT_EQ(value.getValue(), 0);
    // A value of 0 therefore does not imply that there is no current preset.
    EXPECT_EQ(presetValuePath(value.getCurrent()), root + "/Zeta");
    unlisted->release();
    EXPECT_FALSE(value.setPreset(nullptr));

    PresetMenuValue withoutList(nullptr);
    // Even a medium that would be found in the fixture's list is refused when the value has no
    // list.
    EXPECT_FALSE(withoutList.setPreset(list->getMedium(0)));
    EXPECT_FALSE(withoutList.adoptResults(list));

    // A clone keeps its own references and hears the list too.
    auto* copy = static_cast<PresetMenuValue*>(value.clone());
    EXPECT_EQ(copy->getList(), static_cast<WzMedia::IMediaList*>(list));
    EXPECT_EQ(presetValuePath(copy->getCurrent()), root + "/Zeta");
    auto* listener = new PresetValueListener;
    copy->addDependent(listener);
    list->changed(WzMedia::IMediaResultList::kResultsAdopted);
    idle();
    // Exactly one notice: the clone listens to the list itself and is registered there once.
    EXPECT_EQ(listener->changes, 1);
    // Dependents are taken out before they are released, so no later notice can go to a deleted
    // object.
    copy->removeDependent(listener);
    listener->releaseRef();
    copy->releaseRef();
}

// Adopting a browser's results replaces the list's media and query; the
// views hear of it once the list announces it, and only from the list.
TEST_F(PresetMenuValueTest, AdoptedResultsReplaceTheMenuAndOnlyTheListsNoticeCounts)
{
    PresetMenuValue value(list);
    ASSERT_TRUE(value.setPreset(list->getMedium(0)));
    auto* listener = new PresetValueListener;
    value.addDependent(listener);

    PresetValueListener stranger;
    // This flushes whatever setPreset() left in the queue; the count then starts from zero.
    idle();
    listener->changes = 0;
    // The right code from the wrong sender, and in the next line the right sender with another
    // code. Neither may count.
    value.update(&stranger, WzMedia::IMediaResultList::kResultsAdopted);
    list->changed(UValue::kChanged);
    idle();
    EXPECT_EQ(listener->changes, 0) << "another object's 101 and the list's other notices";

    std::filesystem::create_directories(root + "/More");
    std::ofstream(root + "/More/Kick.x") << "preset\n";
    auto* browsed = new WzMedia::MediaList;
    WzMedia::IMedium* kick = cache->createMedium(root + "/More/Kick.x", false);
    ASSERT_NE(kick, nullptr);
    browsed->addMedium(kick);
    kick->release();
    auto* more = new FNPath(FNPath::fromNative(root + "/More", FPath::kFolder));
    browsed->setLocation(more);
    // The path lives on through the browsed list, so the pointer can still be compared after the
    // adoption.
    more->releaseRef();

    ASSERT_TRUE(value.adoptResults(browsed));
    EXPECT_EQ(listener->changes, 0) << "announced on the next idle pass";
    idle();
    EXPECT_EQ(listener->changes, 1) << "the list's 101 reached the views";
    // The list object is the same one the value was built with; its three media gave way to the
    // one adopted.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(presetValuePath(list->getMedium(0)), root + "/More/Kick.x");
    // The location is the very path object of the browsed list, not an equal copy.
    EXPECT_EQ(list->getLocation(), static_cast<FPath*>(more));
    EXPECT_TRUE(list->isClosed()) << "the list's own query stopped";
    using Items = std::vector<std::pair<std::string, int32>>;
    EXPECT_EQ(menuOf(value), (Items{{"Kick", 1}}));
    value.removeDependent(listener);
    listener->releaseRef();
    browsed->releaseRef();
}

TEST_F(PresetMenuValueTest, TheLayersBelowMakeResultListsOnceTheMakerIsRegistered)
{
    // The maker has to be registered before createMediaResultList() is called, since that function
    // lies below the class that implements the list.
    WzMedia::MediaList::registerResultListMaker();
    WzMedia::IMediaList* made = WzMedia::createMediaResultList();
    ASSERT_NE(made, nullptr);
    auto* asList = dynamic_cast<WzMedia::MediaList*>(made);
    ASSERT_NE(asList, nullptr);
    EXPECT_EQ(made->count(), 0);
    PresetMenuValue value(made);
    // The value keeps the list alive from here, which is why made can be used further down.
    made->release();
    EXPECT_TRUE(value.adoptResults(list));
    EXPECT_EQ(made->count(), list->count());
    // Only another media list can be adopted.
    void* face = nullptr;
    // The query hands out a reference, which the release at the end gives back. The void pointer
    // must be cast to the very interface that was asked for.
    ASSERT_EQ(made->queryInterface(WzMedia::IMediaResultList::iid, &face), Veltraxon::kResultOk);
    auto* results = static_cast<WzMedia::IMediaResultList*>(face);
    WzMedia::StdMedium notAList;
    // A medium that is no list, the list itself and null are refused, and the count afterwards
    // shows that a refusal leaves the content alone.
    EXPECT_FALSE(results->adoptResults(static_cast<WzMedia::IMedium*>(&notAList)));
    EXPECT_FALSE(results->adoptResults(results));
    EXPECT_FALSE(results->adoptResults(nullptr));
    EXPECT_EQ(made->count(), list->count());
    results->release();
}

} // namespace
