// The result list between its three threads: what the receiver may queue,
// what database changes do to the visible items at the next update (older
// changes, refused media, moves), the 200 ms budget of one update, closing,
// the observers and the list controller, and a real database reporting its
// writes to the list.

#include "media/lists/medialist.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/scanner/scanfilesysargs.h"

#include "attributes/attributetesting.h"
#include "platform/files/volumes.h"
#include "testsupport/testsupport.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/controller/fguihost.h"
#include "base/files/fnpath.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Returns a medium carrying one reference that the caller must release or hand on. A null style
// leaves MusicalStyle out altogether instead of storing an empty value.
WzMedia::PMedium* listMedium(const std::string& path, const char16* style = u"Rock")
{
    auto* attributes = new WzMedia::PAttributes;
    auto* file = new FNPath(FNPath::fromNative(path, FPath::kFile));
    attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(file)), 0);
    // The name is the part after the last slash: "/m/sub/b.wav" gives "b.wav". A path without a
    // slash is taken whole, because npos + 1 wraps to 0. Bytes are widened one by one, so test
    // paths have to stay ASCII.
    std::u16string name(path.begin() + static_cast<long>(path.rfind('/') + 1), path.end());
    attributes->setAttribute("FileName", Variant(name.c_str()), 0);
    if (style) attributes->setAttribute("MusicalStyle", Variant(style), 0);
    auto* medium = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
    attributes->release();
    return medium;
}

// The caller's reference; the list takes its own.
CmLinkedList* listBatch(const std::vector<std::string>& paths)
{
    // With ownership set, the container takes over the reference that listMedium returns, which is
    // why the media are not released here.
    auto* batch = new CmLinkedList;
    batch->ownership = 1;
    for (const std::string& path : paths) batch->append(listMedium(path));
    return batch;
}

FNPath listPath(const std::string& path, int16 kind = FPath::kFile)
{
    return FNPath::fromNative(path, kind);
}

// Hears the list and its controller's notices.
class ListTestObserver : public WzMedia::IMediaListObserver, public WzMedia::IMediaListController, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // Answers for the observer interface itself, since CmObject does not know it. The cast
        // picks that base's subobject, whose address can differ from that of the whole object. The
        // controller interface is not answered here; the fixture passes the object directly to
        // setListController instead.
        if (Veltraxon::iidEqual(iid, WzMedia::IMediaListObserver::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMediaListObserver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both interfaces and CmObject bring their own addRef and release. Overriding them here sends
    // every path to the one count in CmObject.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void listChanged(WzMedia::IMediaList*) override { ++changes; }
    bool wantsValueStatistics(const char* id) override { return wanted == id; }
    void mediumArrived(WzMedia::IMedium* medium) override
    {
        // Keeps the path key in order of arrival, so that a test can compare both which media were
        // announced and how often.
        arrived.push_back(WzMedia::MediaItem::pathKeyOf(medium->getInfo()));
    }

    int changes = 0;
    std::string wanted;
    std::vector<std::string> arrived;
};

// The clock is installed as a plain function pointer and can capture nothing, hence these globals.
std::atomic<int64> listTestNow{0};
std::atomic<int64> listTestStep{0};
int64 listTestClock()
{
    // fetch_add returns the value before the addition, so the step is added again to return the
    // new time. From 0 with step 150 the calls give 150, 300, 450. With step 0 the time stands
    // still.
    return listTestNow.fetch_add(listTestStep) + listTestStep;
}

// Gives each test a list over the folder /m that accepts the style Rock, a database in a temporary
// folder, and one observer. The list is not registered with the database here; a test that wants
// real write notices does so itself, and the others feed works in through changes().
class ResultListTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        WzMedia::createMediaResultLimit();
        // Set before the database is constructed and replaced only after it is destroyed, so that
        // one set of volumes holds for the database's whole life.
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo", folder.at("sys"));
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        list = new WzMedia::MediaList;
        list->setDatabase(base.get());
        FNPath location = listPath("/m", FPath::kFolder);
        list->setLocation(static_cast<FPath*>(location.clone()));
        // The list holds its own reference to the location, so the one that came with the clone is
        // dropped. The filter below follows the same pattern.
        list->getLocation()->releaseRef();
        list->setFilter(new WzMedia::Condition("MusicalStyle", Variant(u"Rock"), WzMedia::Condition::kEquals, false));
        list->getFilter()->releaseRef();
        observer = new ListTestObserver;
        list->addObserver(observer);
        // One object plays both roles: "changes" counts what it hears as observer, "arrived" what
        // it hears as controller. Removing it as observer does not end its role as controller.
        list->setListController(observer);
    }
    void TearDown() override
    {
        // The clock is global and would otherwise carry over into later tests.
        FGuiHost::setClock(nullptr);
        // The database must not keep a pointer to a list that is about to be released. The call is
        // also made for tests that never registered the list.
        base->removeObserver(list);
        list->releaseRef();
        observer->releaseRef();
        base.reset();
        Platform::setVolumeSources("", "");
        WzMedia::releaseMediaResultLimit();
        StandardRegistry::TearDown();
    }
    // The visible paths in list order.
    std::vector<std::string> shown()
    {
        std::vector<std::string> paths;
        for (int32 i = 0; i < list->count(); ++i)
            paths.push_back(WzMedia::MediaItem::pathKeyOf(list->itemAt(i)->getAttributes()));
        return paths;
    }
    // Runs one update and expects it to finish the work, then returns whether the visible list
    // changed. Tests that expect work to be left over call list->update themselves.
    bool update()
    {
        bool more = false;
        bool changed = list->update(more);
        EXPECT_FALSE(more);
        return changed;
    }
    // Drops the caller's reference whether or not the list took the batch. With keep set, the
    // batch leaves the list's replaced-only mark as it was; without it, the mark is cleared.
    bool queue(const std::vector<std::string>& paths, bool keep = false)
    {
        CmLinkedList* batch = listBatch(paths);
        const bool taken = list->enqueueBatch(batch, keep);
        batch->releaseRef();
        return taken;
    }
    // Adds to what is already visible; nothing is removed first. A failed ASSERT leaves this
    // helper but not the calling test, which goes on with the failure recorded.
    void show(const std::vector<std::string>& paths)
    {
        ASSERT_TRUE(queue(paths));
        ASSERT_TRUE(update());
    }
    void changes(std::vector<WzMedia::DataBaseWork*> works)
    {
        CmArray array(0, 4);
        // The array owns the works and lets go of them at the end of this function. Callers
        // therefore pass freshly made works and must not use them afterwards.
        array.ownership = 1;
        for (WzMedia::DataBaseWork* work : works) array.add(work);
        list->databaseChanged(array);
    }
    WzMedia::UpdateWork* updated(const std::string& path, const char16* style)
    {
        WzMedia::PMedium* medium = listMedium(path, style);
        auto* work = new WzMedia::UpdateWork(medium, base->getVolumes(), true);
        // The work keeps its own reference to the medium, so the one from listMedium ends here.
        medium->release();
        return work;
    }

    // Declared before the database, so that the folder is destroyed after it even if TearDown did
    // not get as far as resetting the database.
    QuivraTesting::TempFolder folder{"medialist"};
    std::unique_ptr<WzMedia::MediaBase> base;
    WzMedia::MediaList* list = nullptr;
    ListTestObserver* observer = nullptr;
};

TEST_F(ResultListTest, AFullListRefusesMediaButStillNotesPaths)
{
    // Ten media in one batch then reach the limit exactly. The limit is created in SetUp and
    // released in TearDown, so the value does not outlast this test.
    WzMedia::mediaResultLimit()->setValue(10);
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("/m/" + std::to_string(i) + ".wav");
    show(ten);
    ASSERT_EQ(list->count(), 10);
    CmLinkedList* refused = listBatch({"/m/x.wav"});
    EXPECT_FALSE(list->enqueueBatch(refused, true));
    refused->releaseRef();
    WzMedia::PMedium* medium = listMedium("/m/y.wav");
    EXPECT_FALSE(list->notePendingMedium(medium));
    medium->release();
    // A full list must still accept affected paths, as these are what removes items: noting 3.wav
    // takes the count from 10 to 9 at the next update.
    FNPath gone = listPath("/m/3.wav");
    EXPECT_TRUE(list->noteAffectedPath(&gone));
    EXPECT_TRUE(update());
    EXPECT_EQ(list->count(), 9);
    EXPECT_FALSE(list->noteAffectedPath(nullptr));
}

TEST_F(ResultListTest, OnlyChangesInsideTheLocationAndNotOlderThanTheListCount)
{
    show({"/m/a.wav", "/m/sub/b.wav", "/n/c.wav"});
    struct Case
    {
        const char* path;
        bool older;
        bool includeSubfolders;
        bool removed;
    };
    // The cases share one list and build on each other. The older removal must leave a.wav in
    // place for the second case to remove, and the one without subfolders must leave sub/b.wav for
    // the fourth. /n/c.wav lies outside /m, so its removal is ignored.
    const Case cases[] = {
        {"/m/a.wav", true, true, false},      {"/m/a.wav", false, true, true},
        {"/m/sub/b.wav", false, false, false}, {"/m/sub/b.wav", false, true, true},
        {"/n/c.wav", false, true, false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::string(each.path) + (each.older ? " older" : ""));
        list->setIncludeSubfolders(each.includeSubfolders);
        FNPath path = listPath(each.path);
        auto* work = new WzMedia::RemoveWork(&path, base->getVolumes(), true);
        // One tick before the list's creation time is the nearest value that counts as older.
        if (each.older) work->created = list->getCreationTime() - 1;
        const int32 before = list->count();
        changes({work});
        // The result is ignored, because in some cases nothing is meant to change.
        update();
        EXPECT_EQ(list->count(), before - (each.removed ? 1 : 0));
    }
}

TEST_F(ResultListTest, AChangedMediumTheFilterRefusesOnlyLeavesTheList)
{
    show({"/m/a.wav", "/m/b.wav"});
    observer->arrived.clear();
    WzMedia::PMedium* inserted = listMedium("/m/b.wav", u"Jazz");
    // Three outcomes in one notice: a.wav is visible and now Jazz, so it leaves; b.wav is reported
    // as inserted but is refused as well, and its visible item leaves; c.wav was never visible but
    // passes the filter, so it is added.
    changes({updated("/m/a.wav", u"Jazz"), new WzMedia::InsertWork(inserted, base->getVolumes(), true),
             updated("/m/c.wav", u"Rock")});
    inserted->release();
    EXPECT_TRUE(update());
    EXPECT_EQ(shown(), std::vector<std::string>{"/m/c.wav"});
    EXPECT_EQ(observer->arrived, std::vector<std::string>{"/m/c.wav"});
}

TEST_F(ResultListTest, AnAcceptedChangeReplacesTheVisibleItem)
{
    show({"/m/a.wav", "/m/b.wav"});
    changes({updated("/m/a.wav", u"Rock")});
    // Cleared after the notice but before the update, so the arrival expected below must come from
    // the update and not from databaseChanged.
    observer->arrived.clear();
    EXPECT_TRUE(update());
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(observer->arrived, std::vector<std::string>{"/m/a.wav"});
    const WzMedia::MediaAttributeStatistic* style = list->findStatistic("MusicalStyle");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->count, 2) << "the old item's statistics went with it";
}

// A browser's look-up delivers a file in a batch (its scan found it, or its
// search read its row) while another scan's write of the same file reaches
// the list as a database notice: in whichever order the two arrive, in one
// update or in two, the list shows the file once.
TEST_F(ResultListTest, AFileABatchAndANoticeBothBringIsListedOnce)
{
    struct Case
    {
        // b: the batch queued, n: the notice, u: an update.
        const char* steps;
        // The batch as the browser's receiver makes it (sorted as the list),
        // else a plain container.
        bool throughReceiver;
    };
    // In "nubu" the notice shows hat.wav first and the batch then adds just kick.wav. In "bunu"
    // both files are visible before the notice replaces hat.wav.
    const Case cases[] = {{"bnu", false}, {"nbu", false}, {"nubu", false}, {"bunu", false},
                          {"bnu", true},  {"nbu", true},  {"nubu", true},  {"bunu", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.steps << (c.throughReceiver ? " through the receiver" : ""));
        list->removeAllMedia();
        // The rounds reuse one list, so the key may already be set; either a change or an existing
        // FileName key will do. Sorting by name lets shown() be compared in a fixed order.
        ASSERT_TRUE(list->setSortKey("FileName", false) || list->getSortLevel(0).attributeID == "FileName");
        observer->arrived.clear();
        for (const char* step = c.steps; *step; ++step)
            switch (*step)
            {
            case 'b':
                if (c.throughReceiver)
                {
                    auto* receiver = new WzMedia::MediaReceiverImp(list, 1, 1000, false);
                    // The receiver takes over the batch's reference, unlike enqueueBatch, after
                    // which queue() releases its own.
                    receiver->receive(listBatch({"/m/hat.wav", "/m/kick.wav"}));
                    receiver->release();
                }
                else
                    ASSERT_TRUE(queue({"/m/hat.wav", "/m/kick.wav"}));
                break;
            case 'n':
                changes({updated("/m/hat.wav", u"Rock")});
                break;
            default:
                update();
            }
        EXPECT_EQ(shown(), (std::vector<std::string>{"/m/hat.wav", "/m/kick.wav"}));
        const WzMedia::MediaAttributeStatistic* style = list->findStatistic("MusicalStyle");
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->count, 2) << "each shown file counts once";
        // Arrivals are counted for kick.wav, which the batch alone brings. hat.wav may rightly be
        // announced twice, since replacing a visible item is reported as an arrival too.
        EXPECT_EQ(std::count(observer->arrived.begin(), observer->arrived.end(), "/m/kick.wav"), 1);
    }
}

TEST_F(ResultListTest, AMoveNotesBothPathsAndLooksTheNewOneUp)
{
    show({"/m/a.wav", "/m/keep.wav"});
    // The stored row of the new path answers the medium the move lacks.
    WzMedia::PMedium* stored = listMedium("/m/b.wav");
    base->insert(stored, false);
    stored->release();
    // The row is written by the database's writer, so the test waits for it; an update that ran
    // earlier could look up /m/b.wav and find nothing.
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    FNPath from = listPath("/m/a.wav"), to = listPath("/m/b.wav");
    // The work carries two paths and no medium. The update has to drop the item at the old path
    // and fetch the new one from the database, while keep.wav stays untouched.
    changes({new WzMedia::MoveWork(&from, &to, base->getVolumes(), true)});
    EXPECT_TRUE(update());
    std::vector<std::string> paths = shown();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/m/b.wav", "/m/keep.wav"}));
}

TEST_F(ResultListTest, AnUpdateStopsAfterTheBatchThatCrossedItsBudget)
{
    // Three batches of one medium each, because the budget is checked between batches; a single
    // batch of three would be taken in whole.
    for (const char* path : {"/m/1.wav", "/m/2.wav", "/m/3.wav"}) ASSERT_TRUE(queue({path}));
    listTestNow = 0;
    // Each look at the clock adds 150 ms. The update starts at 150, reads 300 after the first
    // batch (150 spent, under 200) and 450 after the second (300 spent), so it stops with the
    // third batch still queued.
    listTestStep = 150;
    FGuiHost::setClock(&listTestClock);
    bool more = false;
    EXPECT_TRUE(list->update(more));
    EXPECT_TRUE(more);
    EXPECT_EQ(list->count(), 2) << "150 ms after the first batch, 300 after the second";
    EXPECT_TRUE(list->update(more));
    EXPECT_FALSE(more);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(observer->changes, 2);
}

TEST_F(ResultListTest, PendingMediaAndTheReplacedOnlyMark)
{
    EXPECT_TRUE(list->isPendingOnlyReplaced());
    WzMedia::PMedium* first = listMedium("/m/a.wav");
    // Same path as the first medium, but with a style the filter would refuse. It is added all the
    // same: pending media are not held against the filter.
    WzMedia::PMedium* again = listMedium("/m/a.wav", u"Pop");
    EXPECT_TRUE(list->notePendingMedium(first));
    EXPECT_FALSE(list->isPendingOnlyReplaced());
    update();
    EXPECT_TRUE(list->isPendingOnlyReplaced());
    EXPECT_TRUE(list->notePendingMedium(again));
    EXPECT_FALSE(list->isPendingOnlyReplaced()) << "pending is new after each update";
    // Noting the same path twice before an update leaves one pending entry. The count below is
    // therefore 2, one item from each update, and not 3.
    EXPECT_TRUE(list->notePendingMedium(again));
    update();
    EXPECT_EQ(list->count(), 2) << "a pending medium not noted as affected is added";
    first->release();
    again->release();

    // The preceding update has set the mark back to true; a batch queued with keep leaves it so,
    // and the next one without keep clears it.
    ASSERT_TRUE(queue({"/m/k.wav"}, true));
    EXPECT_TRUE(list->isPendingOnlyReplaced());
    ASSERT_TRUE(queue({"/m/l.wav"}));
    EXPECT_FALSE(list->isPendingOnlyReplaced());
}

TEST_F(ResultListTest, AClosedListTakesNothing)
{
    show({"/m/a.wav"});
    list->close();
    CmLinkedList* batch = listBatch({"/m/b.wav"});
    EXPECT_FALSE(list->enqueueBatch(batch, false));
    batch->releaseRef();
    WzMedia::PMedium* medium = listMedium("/m/c.wav");
    EXPECT_FALSE(list->notePendingMedium(medium));
    medium->release();
    FNPath path = listPath("/m/a.wav");
    // Closing goes further than being full: a full list still accepts affected paths, a closed one
    // refuses them too. What was visible stays visible.
    EXPECT_FALSE(list->noteAffectedPath(&path));
    changes({new WzMedia::RemoveWork(&path, base->getVolumes(), true)});
    EXPECT_FALSE(update());
    EXPECT_EQ(shown(), std::vector<std::string>{"/m/a.wav"});
}

TEST_F(ResultListTest, ObserversDecideWhichValuesTheStatisticsKeep)
{
    EXPECT_FALSE(list->wantsValueStatistics("MusicalStyle"));
    // Set before the media are shown, so that the statistic is built with its values from the
    // start.
    observer->wanted = "MusicalStyle";
    EXPECT_TRUE(list->wantsValueStatistics("MusicalStyle"));
    show({"/m/a.wav", "/m/b.wav"});
    const WzMedia::MediaAttributeStatistic* style = list->findStatistic("MusicalStyle");
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(style->keepsValues);
    // The fixture still holds a reference, so the observer stays valid and its counter can be read
    // afterwards.
    list->removeObserver(observer);
    EXPECT_FALSE(list->wantsValueStatistics("MusicalStyle"));
    const int before = observer->changes;
    show({"/m/c.wav"});
    EXPECT_EQ(observer->changes, before);
}

TEST_F(ResultListTest, WritesOfTheDatabaseReachTheListAtTheNextUpdate)
{
    // Connects the list to the real database, so the notices below come from actual writes and not
    // from changes().
    base->addObserver(list);
    WzMedia::PMedium* medium = listMedium("/m/new.wav");
    base->insert(medium, true);
    medium->release();
    // Passes the filter but lies outside /m, so its notice must not bring it into the list.
    WzMedia::PMedium* outside = listMedium("/n/other.wav");
    base->insert(outside, true);
    outside->release();
    // Without this wait the update could run before the writes were done and their notices had
    // reached the list.
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_TRUE(update());
    EXPECT_EQ(shown(), std::vector<std::string>{"/m/new.wav"});
    FNPath path = listPath("/m/new.wav");
    base->remove(&path, true);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_TRUE(update());
    EXPECT_TRUE(shown().empty());
}

TEST_F(ResultListTest, ASearchFillsTheListThroughAReceiver)
{
    for (const char* path : {"/m/a.wav", "/m/b.wav", "/m/c.wav"})
    {
        // Index 3 is the first letter of the file name: in "/m/b.wav" it is 'b', which makes this
        // the one Jazz medium that the filter must hold back.
        WzMedia::PMedium* medium = listMedium(path, path[3] == 'b' ? u"Jazz" : u"Rock");
        base->insert(medium, false);
        medium->release();
    }
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    WzMedia::ScanFileSysArgs request;
    auto* receiver = new WzMedia::MediaReceiverImp(list, 1, 1000, false);
    request.setReceiver(receiver);
    receiver->release();
    // The request takes over the reference passed to setFilter, so one is added for it first.
    // setReceiver differs: it keeps its own, and the test releases the receiver's.
    list->getFilter()->retain();
    request.setFilter(list->getFilter());
    request.addLocation(new FNPath(listPath("/m", FPath::kFolder)));
    EXPECT_FALSE(base->search(request));
    // The search has already delivered its batches by now, yet the media are announced by the
    // updates that take them in, so clearing here loses none of the two arrivals.
    observer->arrived.clear();
    // Starts as true so that at least one update runs, and repeats because a slow run may need
    // more than one budget.
    bool more = true;
    while (more) list->update(more);
    std::vector<std::string> paths = shown();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/m/a.wav", "/m/c.wav"}));
    EXPECT_EQ(observer->arrived.size(), 2u);
    EXPECT_TRUE(list->itemAt(0)->getMedium() != nullptr);
}

TEST_F(ResultListTest, BatchesFromAnotherThreadWhileTheGuiUpdates)
{
    std::atomic<bool> finished{false};
    std::thread producer([this, &finished] {
        // One batch per medium gives 200 separate hand-overs between the threads. The final count
        // shows that none was lost or taken twice.
        for (int i = 0; i < 200; ++i) queue({"/m/" + std::to_string(i) + ".wav"});
        finished = true;
    });
    bool more = true;
    while (!finished || more) list->update(more);
    producer.join();
    // The producer can queue its last batch and set the flag just after an update has reported
    // nothing more. The loop then ends with that batch still waiting, and this update takes it in.
    list->update(more);
    EXPECT_EQ(list->count(), 200);
}

TEST(ResultListLocation, InsideTestsTheFolderBelowOrDirectly)
{
    struct Case
    {
        const char* location;
        const char* path;
        bool below;
        bool inside;
    };
    // /mx shares the letters of /m but is another folder, so a plain prefix comparison would be
    // wrong. /M matches /m regardless of case, a location is not inside itself, and the root
    // counts like any folder: /a.wav lies directly in it, /m/a.wav does not.
    const Case cases[] = {
        {"/m", "/m/a.wav", false, true},        {"/m", "/m/sub/a.wav", false, false},
        {"/m", "/m/sub/a.wav", true, true},     {"/m", "/mx/a.wav", true, false},
        {"/M", "/m/a.wav", false, true},        {"/m", "/m", true, false},
        {"/", "/m/a.wav", false, false},        {"/", "/a.wav", false, true},
        {"/m/sub", "/m/sub/deep/", false, true},
    };
    for (const Case& each : cases)
    {
        FNPath location = FNPath::fromNative(each.location, FPath::kFolder);
        // A trailing slash marks the path as a folder: "/m/sub/deep/" is a folder directly inside
        // /m/sub. The index needs a path of at least one character.
        FNPath path = FNPath::fromNative(each.path, each.path[std::strlen(each.path) - 1] == '/' ? FPath::kFolder
                                                                                                : FPath::kFile);
        EXPECT_EQ(WzMedia::isInsideLocation(&location, path, each.below), each.inside)
            << each.location << " " << each.path << " " << each.below;
    }
    FNPath path = FNPath::fromNative("/m/a.wav", FPath::kFile);
    EXPECT_FALSE(WzMedia::isInsideLocation(nullptr, path, true));
}

// A list adopting a browser's results keeps nothing of its own query: what
// it had shown, queued or held pending goes, later deliveries are refused,
// and the other list's media and query are taken.
TEST_F(ResultListTest, AdoptingResultsReplacesTheQueryAndDropsWhatItStillHadQueued)
{
    show({"/m/a.wav", "/m/b.wav"});
    // Queued and pending media are left waiting on purpose, without an update, so that adoption
    // finds both kinds of unfinished work.
    ASSERT_TRUE(queue({"/m/queued.wav"}));
    WzMedia::PMedium* pending = listMedium("/m/pending.wav");
    ASSERT_TRUE(list->notePendingMedium(pending));
    pending->release();

    auto* other = new WzMedia::MediaList;
    FNPath located = listPath("/n", FPath::kFolder);
    other->setLocation(static_cast<FPath*>(located.clone()));
    other->getLocation()->releaseRef();
    other->setIncludeSubfolders(false);
    for (const char* path : {"/n/x.wav", "/n/y.wav", "/n/z.wav"})
    {
        WzMedia::PMedium* medium = listMedium(path, u"Jazz");
        // Puts the media straight into the list, with no batch or update. They are Jazz, which the
        // first list's Rock filter would refuse, so their presence later shows that the old filter
        // is not applied to adopted results.
        other->addMedium(medium);
        medium->release();
    }
    void* face = nullptr;
    ASSERT_EQ(list->queryInterface(WzMedia::IMediaResultList::iid, &face), Veltraxon::kResultOk);
    auto* results = static_cast<WzMedia::IMediaResultList*>(face);
    ASSERT_TRUE(results->adoptResults(static_cast<WzMedia::IMediaList*>(other)));
    // queryInterface returned the face with a reference of its own, which ends here.
    results->release();

    EXPECT_EQ(shown(), (std::vector<std::string>{"/n/x.wav", "/n/y.wav", "/n/z.wav"}));
    // Compares pointers: both lists refer to the same location object, not to equal copies.
    EXPECT_EQ(list->getLocation(), other->getLocation());
    EXPECT_EQ(list->getFilter(), nullptr) << "the other list's query had no filter";
    EXPECT_TRUE(list->isClosed());
    // An update that returned true here would mean that queued.wav or pending.wav had survived the
    // adoption.
    EXPECT_FALSE(update()) << "nothing of the old query is taken in";
    EXPECT_EQ(list->count(), 3);
    EXPECT_FALSE(queue({"/m/late.wav"}));
    ASSERT_NE(list->findStatistic("MusicalStyle"), nullptr);
    EXPECT_EQ(list->findStatistic("MusicalStyle")->count, 3) << "the statistics are the adopted media's";
    EXPECT_EQ(list->getMediaType(), other->getMediaType());
    // The other list keeps its own media.
    EXPECT_EQ(other->count(), 3);
    other->releaseRef();
}

} // namespace
