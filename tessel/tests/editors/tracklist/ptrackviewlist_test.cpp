// The event area over a track list: its rows follow the list's entries and
// heights, and it routes hover and drags to the row under the pointer.

#include "tessel/tests/editors/tracklist/tracklisttesting.h"

#include "editors/timescale/ptimescale.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/views/udragpack.h"
#include "model/contexts/mcontext.h"

#include <string>
#include <vector>

namespace
{

using namespace TrackListTesting;

// One log shared by the track views of a test, in order of arrival. Each item is the call and the
// track's name, such as "enter A"; SetUp empties it because it outlives a single test.
std::vector<std::string> areaLog;

std::string nameOf(MTrackEvent* track)
{
    // A null track or a null name becomes an empty string, and a null text8 result is caught as
    // well, since building a std::string from a null pointer is undefined.
    const Veltraxon::String name(track && track->getName() ? track->getName() : u"");
    return name.text8() ? name.text8() : "";
}

// A track view that logs what reaches it and answers a fixed snap time.
class LoggingTrackView : public PTrackView
{
public:
    LoggingTrackView(MTrackEvent* track, MContext* context) : PTrackView(track, context) {}
    // Every search through the view's contexts asks for them.
    void getContexts(std::vector<MContext*>& out) const override
    {
        // Counted before the base call, so a test can tell which rows a search has asked and which
        // it passed over.
        ++contextQueries;
        PTrackView::getContexts(out);
    }
    // Mutable because getContexts is const. Tests set it back to zero between searches.
    mutable int32 contextQueries = 0;
    bool onMouseEnter(const Veltraxon::Point&) override { return log("enter"); }
    bool onMouseLeave(const Veltraxon::Point&) override { return log("leave"); }
    bool onDragOver(const Veltraxon::Point&, UDragPack*) override { return log("dragover"); }
    bool onDragLeave(const Veltraxon::Point&, UDragPack*) override { return log("dragleave"); }
    bool findNearestSnapTime(double& result, double, bool) override
    {
        // A negative snapAnswer stands for "no answer": the call returns false and leaves result
        // untouched.
        if (snapAnswer < 0) return false;
        result = snapAnswer;
        return true;
    }
    double snapAnswer = -1;

private:
    // Returns true, so each logged call counts as handled. The callers ignore the point and the
    // drag pack, which is why a test can pass a null pack.
    bool log(const char* what)
    {
        areaLog.push_back(std::string(what) + " " + nameOf(getTrack()));
        return true;
    }
};

// The tracks of this class have a track view (edit state 0 and 1 each give
// a new one); the fixture's plain test tracks have none.
class AreaTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(AreaTrack, TestTrack)

    AreaTrack(MDataNode* node, MTrack* data) : TestTrack(node, data) {}
    AreaTrack(const AreaTrack& other) = default;
};

// Makes the views for one track and keeps a reference to the latest, so getView can hand out the
// same object until createView replaces it.
class AreaViewFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(AreaViewFactory, EditUnitFactory)

    explicit AreaViewFactory(MTrackEvent* track) : track(track) {}
    AreaViewFactory(const AreaViewFactory&) = delete;
    ~AreaViewFactory() override
    {
        // Gives back the reference taken in createView; a view that someone else still holds lives
        // on.
        if (view) view->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }

    bool hasView(int32 index) override { return index == 0 || index == 1; }
    Veltraxon::IEditUnit* createView(int32, MContext* context) override
    {
        // The index is ignored: each call builds a new view, so a changed edit state shows up as a
        // different object. The former view loses the factory's reference here and may be
        // destroyed.
        if (view) view->releaseRef();
        view = new LoggingTrackView(track, context);
        // This second reference belongs to the factory. The one from construction goes to the
        // caller with the returned pointer.
        view->addRef();
        return view;
    }
    UView* getView() override
    {
        // The caller receives its own reference and has to release it. Before the first createView
        // the result is null.
        if (view) view->retain();
        return view;
    }

    // A plain pointer without a reference, so the track has to outlive the use made of it here.
    MTrackEvent* track;
    LoggingTrackView* view = nullptr;
};

CmObject* createAreaViewFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    // The context is accepted only if it is a CmObject whose class check confirms an MTrackEvent;
    // the static_cast relies on that check. A null or different context gives a factory with a
    // null track.
    auto* object = dynamic_cast<CmObject*>(context);
    return new AreaViewFactory(object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object)
                                                                    : nullptr);
}

// An event that keeps its start and length in plain fields, so tests can place it at exact times.
class AreaEvent : public MEvent
{
    CM_DECLARE_CLASS_NO_RECORD(AreaEvent, MEvent)

    explicit AreaEvent(double start) : start(start) {}
    AreaEvent(const AreaEvent& other) = default;
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }

    double start;
    // With the default length an event started at 4.0 covers 4.0 to 5.0, which the press test
    // relies on when it clicks at 4.5.
    double length = 1.0;
};

// A new event in the track's content, held by the node.
AreaEvent* addEvent(MTrackEvent* track, double start)
{
    // The returned pointer is borrowed: the node holds the event, and callers don't release it.
    auto* event = new AreaEvent(start);
    insertTrack(track->getChildNode(), event);
    return event;
}

// Tests add their tracks first and then call openArea, which builds the area over the finished
// list. Tracks added later need list->rebuild and settle before the rows are compared.
class TrackViewListTest : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        // The registry is a process-wide instance, so the factory is registered once for all tests
        // of this fixture rather than in each SetUp.
        static bool registered = false;
        if (!registered)
            FComponentRegistry::instance()->registerComponent(EditUnitFactory::kCategory, "AreaTrack",
                                                              0x7FFFFFFF, createAreaViewFactory);
        registered = true;
        areaLog.clear();
    }
    void TearDown() override
    {
        // The area goes before the base fixture is torn down, because it was built over that
        // fixture's list. It is null if a test has already released it.
        if (area) area->releaseRef();
        TrackListTest::TearDown();
    }

    AreaTrack* addViewTrack(const char16* name)
    {
        auto* content = new MListNode(name);
        auto* data = new MTrack;
        auto* track = new AreaTrack(content, data);
        // Drops the creation references to the node and the data; from here on the track is what
        // keeps them alive.
        content->releaseRef();
        data->releaseRef();
        track->setName(name);
        insertTrack(top(), track);
        attachController(track);
        return track;
    }
    void openArea()
    {
        open();
        // Starts with height 0; the update that follows creates the rows and gives the area its
        // content height.
        area = new PTrackViewList(URect(0, 0, 600, 0), list);
        area->update(list, 0);
    }
    // The tracks of the area's children, in child order.
    std::vector<std::string> rowTracks()
    {
        std::vector<std::string> out;
        // The cast is unchecked and relies on the area having track views as its only children.
        for (UView* child : area->subViews())
            out.push_back(nameOf(static_cast<PTrackView*>(child)->getTrack()));
        return out;
    }
    // Every child's frame lies at its row of the list's height scale.
    void expectFramesAtRows()
    {
        // The child index serves as the scale's row number, so this also checks that an entry
        // without a view takes no row in the scale.
        UScale* scale = list->getHeightScale();
        for (int32 row = 0; row < area->countSubViews(); ++row)
        {
            int32 rowTop = 0, rowBottom = 0;
            scale->getPosition(row, rowTop);
            // The bottom of a row is the top of the next one, so the rows must adjoin without
            // gaps.
            scale->getPosition(row + 1, rowBottom);
            const URect& f = area->getSubView(row)->getFrameRect();
            EXPECT_EQ(f.top, rowTop) << "row " << row;
            EXPECT_EQ(f.bottom, rowBottom) << "row " << row;
        }
    }
    Veltraxon::Point middleOf(int32 row)
    {
        const URect& f = area->getSubView(row)->getFrameRect();
        return Veltraxon::Point(50, (f.top + f.bottom) / 2);
    }

    PTrackViewList* area = nullptr;
};

TEST_F(TrackViewListTest, OneNoticeLeavesTheRowsInTheListsOrderAndEntriesWithoutViewTakeNoRow)
{
    AreaTrack* a = addViewTrack(u"A");
    addTrack(u"plain");
    AreaTrack* c = addViewTrack(u"C");
    AreaTrack* d = addViewTrack(u"D");
    openArea();
    // Two ways of counting are in play: the list has four entries, but only three have views. C is
    // therefore view 1 while its entry row is 2, behind A and "plain".
    EXPECT_EQ(area->getEntryCount(), 4);
    EXPECT_EQ(rowTracks(), (std::vector<std::string>{"A", "C", "D"}));
    expectFramesAtRows();
    EXPECT_EQ(area->getTrackViewOfTrack(c), area->getTrackViewAt(1));
    EXPECT_EQ(area->getRowOfTrackView(area->getTrackViewOfTrack(c)), 2); // counting every entry

    // Removal, addition and reordering in one notice: A moves behind C (its
    // entry stays and moves), D goes, E comes last.
    PTrackListEntry* entryOfA = list->findEntry(a);
    UView* viewOfA = area->getSubView(0);
    a->retain();
    // D is still used as a lookup key after its removal, so this reference keeps it valid until
    // the release at the end. A needs one too, to survive until it is inserted again.
    d->retain();
    MAccessor* accessor = top()->createAccessor(MAccessor::kWrite);
    accessor->remove(a);
    accessor->remove(d);
    accessor->release();
    insertTrack(top(), a);
    AreaTrack* e = addViewTrack(u"E");
    list->rebuild();
    settle();
    // The entries are now plain, C, A, E. The same entry object must stand for A, which is what
    // lets its view be kept rather than rebuilt.
    ASSERT_EQ(list->findEntry(a), entryOfA);
    ASSERT_EQ(list->count(), 4);
    ASSERT_EQ(list->entryAt(2), entryOfA);
    EXPECT_EQ(rowTracks(), (std::vector<std::string>{"C", "A", "E"}));
    EXPECT_EQ(area->getSubView(1), viewOfA);
    EXPECT_EQ(area->getEntryCount(), list->count());
    // E is view 2 although its entry index is 3, again because "plain" has no view.
    EXPECT_EQ(area->getTrackViewOfTrack(e), area->getTrackViewAt(2));
    expectFramesAtRows();
    URect rect;
    ASSERT_TRUE(area->getTrackRect(c, rect));
    // C is the first row with a view, so its rectangle starts at the top and spans the full width,
    // even though "plain" precedes it in the list.
    EXPECT_EQ(rect, URect(0, 0, area->getWidth(), area->getSubView(0)->getFrameRect().bottom));
    EXPECT_FALSE(area->getTrackRect(d, rect));
    d->releaseRef();
}

TEST_F(TrackViewListTest, AGoingAreaUnregistersItsViewsFromTheEntriesAndTheListOutlivesIt)
{
    AreaTrack* a = addViewTrack(u"A");
    openArea();
    PTrackListEntry* entry = list->findEntry(a);
    // Compared as a difference, so the test doesn't depend on how many other views the entry has
    // registered.
    const int32 before = entry->countViews();
    UView* view = area->getSubView(0);
    ASSERT_TRUE(entry->hasView(view));
    area->releaseRef();
    area = nullptr;
    EXPECT_EQ(entry->countViews(), before - 1);
    // The view may be destroyed by now; its address serves only as a key and is not dereferenced
    // by the test.
    EXPECT_FALSE(entry->hasView(view));
    // The list's next notices reach no area.
    addViewTrack(u"B");
    list->rebuild();
    settle();
    EXPECT_EQ(list->count(), 2);
}

TEST_F(TrackViewListTest, AnEntryFlaggedForRebuildGetsANewViewAtItsRow)
{
    addViewTrack(u"A");
    AreaTrack* b = addViewTrack(u"B");
    addViewTrack(u"C");
    openArea();
    UView* before = area->getSubView(1);
    const URect frameBefore = before->getFrameRect();
    // Without this reference the old view could be freed and the new one allocated at the same
    // address, which would make the pointer comparison meaningless.
    before->retain(); // to compare with after it left
    PTrackListEntry* entry = list->findEntry(b);
    // State 1 also has a view in the factory, so the row stays and only its view object is
    // replaced. The explicit update applies the change.
    ASSERT_TRUE(entry->setEditState(1));
    area->update(list, 0);
    ASSERT_EQ(area->countSubViews(), 3);
    EXPECT_NE(area->getSubView(1), before);
    EXPECT_EQ(static_cast<PTrackView*>(area->getSubView(1))->getTrack(), b);
    EXPECT_EQ(area->getSubView(1)->getFrameRect().top, frameBefore.top);
    EXPECT_TRUE(entry->hasView(area->getSubView(1)));
    EXPECT_FALSE(entry->hasView(before));
    before->releaseRef();
}

TEST_F(TrackViewListTest, ContentHeightHasAnEmptyRowOnlyForTheMainListAndFillsTheScrollView)
{
    addViewTrack(u"A");
    addViewTrack(u"B");
    openArea();
    const int32 rowsBottom = area->getLastSubView()->getFrameRect().bottom;
    // One cell of the height scale is the size of the spare row below the last track.
    const int32 unit = list->getHeightScale()->getCellSize();
    EXPECT_EQ(area->getContentHeight(), rowsBottom + unit);
    EXPECT_EQ(area->getHeight(), rowsBottom + unit);

    // With the secondary flag set the spare row goes, and the content ends exactly at the last
    // track.
    list->setFlags(list->getFlags() | PTrackList::kSecondary);
    EXPECT_EQ(area->getContentHeight(), rowsBottom);

    // Inside a scroll view taller than the rows: the scroll view's height.
    area->retain();
    // The extra reference taken just before is for the scroll view, so TearDown can still release
    // the area after the scroll view is gone.
    auto* scrolled = new UScrollView(URect(0, 0, 600, rowsBottom + 200), area);
    window->addView(scrolled);
    EXPECT_EQ(area->getContentHeight(), scrolled->getHeight());
    list->setFlags(list->getFlags() & ~PTrackList::kSecondary);
    // Restoring the spare row changes nothing here, since the 200 extra pixels of the scroll view
    // already exceed the rows plus one cell.
    EXPECT_EQ(area->getContentHeight(), scrolled->getHeight());
    window->removeView(scrolled);
    scrolled->releaseRef();
}

TEST_F(TrackViewListTest, HoverAndDragsReachTheRowUnderThePointerLeaveFirst)
{
    addViewTrack(u"A");
    addViewTrack(u"B");
    addViewTrack(u"C");
    openArea();
    area->onMouseMove(middleOf(0));
    area->onMouseMove(middleOf(0));
    area->onMouseMove(middleOf(1));
    // The second move inside row A adds nothing to the log; only a change of row does, and the old
    // row's leave precedes the new row's enter.
    EXPECT_EQ(areaLog, (std::vector<std::string>{"enter A", "leave A", "enter B"}));

    // Below the last row: the hovered row is left.
    areaLog.clear();
    area->onMouseMove(Veltraxon::Point(50, area->getLastSubView()->getFrameRect().bottom + 3));
    EXPECT_EQ(areaLog, (std::vector<std::string>{"leave B"}));

    areaLog.clear();
    area->onDragOver(middleOf(1), nullptr);
    area->onDragOver(middleOf(2), nullptr);
    EXPECT_EQ(area->getDragRow(), 2);
    area->onDragLeave(middleOf(2), nullptr);
    // A drag sends no separate enter: the first dragover announces the row. Moving from B to C
    // sends dragleave to B before C hears anything.
    EXPECT_EQ(areaLog, (std::vector<std::string>{"dragover B", "dragleave B", "dragover C", "dragleave C"}));
    EXPECT_EQ(area->getDragRow(), -1);
}

TEST_F(TrackViewListTest, QueriesOverTheRows)
{
    addViewTrack(u"A");
    addViewTrack(u"B");
    addViewTrack(u"C");
    openArea();

    // Nothing selected: empty bounds as zeros.
    URect bounds(1, 2, 3, 4);
    // The rectangle starts with non-zero values, so the comparison proves that the call overwrites
    // it rather than leaving it alone.
    area->getSelectionRect(nullptr, bounds);
    EXPECT_EQ(bounds, URect(0, 0, 0, 0));

    // Nearest snap time: the closest answer; on equal distance the earlier row.
    struct Case
    {
        double a, b, c, expected;
    };
    // The query time is 2.0 and -1 marks a row without an answer. In the last case A is 3 away
    // while B and C are both 0.5 away, so B wins with 1.5 as the earlier row.
    const Case cases[] = {{1.0, 3.0, -1, 1.0}, // 1 s either side of 2 s: row A's
                          {1.0, 2.5, -1, 2.5},
                          {-1, -1, 2.25, 2.25},
                          {5.0, 1.5, 2.5, 1.5}};
    for (const Case& c : cases)
    {
        static_cast<LoggingTrackView*>(area->getTrackViewAt(0))->snapAnswer = c.a;
        static_cast<LoggingTrackView*>(area->getTrackViewAt(1))->snapAnswer = c.b;
        static_cast<LoggingTrackView*>(area->getTrackViewAt(2))->snapAnswer = c.c;
        double result = -7;
        EXPECT_TRUE(area->findNearestSnapTime(result, 2.0, false));
        EXPECT_DOUBLE_EQ(result, c.expected);
    }
    for (int32 row = 0; row < 3; ++row)
        static_cast<LoggingTrackView*>(area->getTrackViewAt(row))->snapAnswer = -1;
    double none = -7;
    EXPECT_FALSE(area->findNearestSnapTime(none, 2.0, false));
    // Without any answer the result is still written, as 0.0, so callers have to look at the
    // return value to tell this from a real snap at zero.
    EXPECT_EQ(none, 0.0);

    // Tracks of a class, inside folders too, without the view's help.
    TestFolder* folder = addFolder(u"Folder");
    addTrack(u"inside", folder->getChildNode());
    CmLinkedList plain;
    EXPECT_TRUE(area->collectTracksOfType("TestTrack", plain));
    // Only "inside" counts. A, B and C are of the derived class AreaTrack and are not collected,
    // so the name has to match the track's own class.
    EXPECT_EQ(plain.count(), 1);
    CmLinkedList noTracks;
    EXPECT_FALSE(area->collectTracksOfType("NoSuchTrack", noTracks));

    // Hit tests through the rows; outside any row nothing.
    PTrackView* hit = nullptr;
    int32 row = -1;
    EXPECT_EQ(area->hitTrackView(middleOf(1), &hit, &row), area->getSubView(1));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(hit, area->getTrackViewAt(1));
    // The row and view outputs are optional and left out here.
    EXPECT_EQ(area->hitTrackView(Veltraxon::Point(5, area->getLastSubView()->getFrameRect().bottom + 2)),
              nullptr);
    // Valid indices are 0 to 2; one past the end and a negative index both give null.
    EXPECT_EQ(area->getTrackViewAt(3), nullptr);
    EXPECT_EQ(area->getTrackViewAt(-1), nullptr);
}

TEST_F(TrackViewListTest, TheContextOfAnEventComesFromTheLastAnsweringRowFirst)
{
    AreaTrack* a = addViewTrack(u"A");
    AreaTrack* b = addViewTrack(u"B");
    AreaTrack* c = addViewTrack(u"C");
    AreaEvent* onB = addEvent(b, 1.0);
    AreaEvent* alsoOnB = addEvent(b, 3.0);
    AreaEvent* onC = addEvent(c, 2.0);
    openArea();
    auto* viewA = static_cast<LoggingTrackView*>(area->getTrackViewOfTrack(a));
    auto* viewB = static_cast<LoggingTrackView*>(area->getTrackViewOfTrack(b));
    auto* viewC = static_cast<LoggingTrackView*>(area->getTrackViewOfTrack(c));
    ASSERT_TRUE(viewA && viewB && viewC);

    MContext* context = area->contextOfEvent(onB);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context, viewB->getFirstContext());
    EXPECT_EQ(context->getTrack(), b);

    // The next event of the same track: only B is asked.
    viewA->contextQueries = viewB->contextQueries = viewC->contextQueries = 0;
    EXPECT_EQ(area->contextOfEvent(alsoOnB), viewB->getFirstContext());
    EXPECT_EQ(viewA->contextQueries, 0);
    EXPECT_GT(viewB->contextQueries, 0);
    EXPECT_EQ(viewC->contextQueries, 0);

    // Another track's event is found, and its row answers first from then on.
    EXPECT_EQ(area->contextOfEvent(onC), viewC->getFirstContext());
    // C's counter is left out because C is expected to be asked. The first search for onC may ask
    // other rows; the repeated one must not.
    viewA->contextQueries = viewB->contextQueries = 0;
    EXPECT_EQ(area->contextOfEvent(onC), viewC->getFirstContext());
    EXPECT_EQ(viewA->contextQueries + viewB->contextQueries, 0);

    // The track and row of an event.
    MTrackEvent* track = nullptr;
    int32 row = -1;
    MContext* found = nullptr;
    ASSERT_TRUE(area->findTrackViewOfEvent(onB, &track, &row, &found));
    EXPECT_EQ(track, b);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(area->getTrackViewOfEvent(onC), viewC);

    // Every event of every row once.
    int32 visited = 0;
    EXPECT_TRUE(area->forEachEvent(
        [](MEvent*, MContext*, void* count)
        {
            ++*static_cast<int32*>(count);
            return true;
        },
        &visited));
    // Two events on B and one on C; A has none and adds nothing.
    EXPECT_EQ(visited, 3);

    // An event no row shows: none.
    auto* loose = new AreaEvent(0.0);
    EXPECT_EQ(area->contextOfEvent(loose), nullptr);
    EXPECT_FALSE(area->findTrackViewOfEvent(loose, &track, &row, &found));
    loose->releaseRef();
}

TEST_F(TrackViewListTest, APressOnARowWithSeveralContextsMakesTheContextUnderThePointCurrentFirst)
{
    addViewTrack(u"A");
    AreaTrack* b = addViewTrack(u"B");
    AreaTrack* c = addViewTrack(u"C");
    addEvent(b, 1.0);
    addEvent(c, 4.0);
    openArea();
    auto* scale = new PTimeScale;
    // Zoom is seconds per pixel: 1 / 0.05 gives 20 pixels, so an event one second long is 20
    // pixels wide.
    scale->setZoom(0.05); // 20 pixels a second
    area->setTimeScale(scale);
    scale->releaseRef();
    PTrackView* viewB = area->getTrackViewOfTrack(b);
    ASSERT_NE(viewB, nullptr);
    // The area passes its time scale on to its rows, so a pixel computed from the area means the
    // same time in the row.
    EXPECT_EQ(viewB->getTimeScale(), area->getTimeScale());
    // Fetched before the second context is added, because a press can change which context comes
    // first.
    MContext* own = viewB->getFirstContext();
    MEditContext* other = root->contextFor(c);
    ASSERT_TRUE(viewB->addContext(other));
    // contextFor gave the test a reference; once the view has accepted the context, it is no
    // longer needed here.
    other->releaseRef();
    const auto pressAt = [&](double seconds)
    {
        // For an unscrolled scale, 4.5 seconds gives x = 90, inside C's event from 80 to 100. The
        // height is the middle of row B, so B receives the press although the event belongs to C's
        // track.
        int32 x = 0;
        area->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x);
        const URect& row = viewB->getFrameRect();
        area->onMouseDown(Veltraxon::Point(x, (row.top + row.bottom) / 2));
    };
    pressAt(4.5); // over the other context's event
    EXPECT_EQ(viewB->getFirstContext(), other);
    pressAt(1.5); // over its own again
    EXPECT_EQ(viewB->getFirstContext(), own);
    // Neither event covers 8.0: B's ends at 2.0 and C's at 5.0.
    pressAt(8.0); // empty: the time view keeps its current context
    EXPECT_EQ(viewB->getFirstContext(), own);
}

} // namespace
