// What a drag over the event area shows and whether it is taken: on the
// fixture project of tracks A, B and C (events at 0, 10 and 20 s, 5 s long),
// the folder F and a track without a view. The moved events are detached
// copies drawn in the rows they would land in while the document never
// changes; the insert bar follows the cursor width; shuffle marks keep to
// rows of one time domain; the drag enter picks the feedback by what is
// dragged; own drags and transfers are checked against their destination
// rows.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/timeview/meventimage.h"
#include "editors/tracklist/ptrackviewlist_feedback.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uguidescription.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "model/editing/meditmethods.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"
#include "platform/display/display.h"
#include "platform/display/overlay.h"
#include "platform/graphics/surface.h"
#include "testsupport/testsupport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>

using namespace TrackViewListTesting;

namespace
{

// The fixture's tracks take events and transfer tracks.
class FeedbackEditMethods : public MEditMethods
{
public:
    // Accepts by class name alone; the context isn't looked at, and a null object is refused
    // before isA could be called on it.
    bool canAccept(CmObject* object, MContext*) override
    {
        return object && (object->isA("MEvent") || object->isA("MTransferTrack"));
    }
};

// Start, parent node and vertical value of every event of the tracks.
struct EventState
{
    MEvent* event;
    double start;
    MDataNode* parent;
    int32 value;
    // The start times are compared with plain ==, not within a tolerance, so a move that is undone
    // with a rounding error counts as a changed document.
    bool operator==(const EventState& other) const
    {
        return event == other.event && start == other.start && parent == other.parent && value == other.value;
    }
};

} // namespace

// Adds what a drag needs to the base fixture: a time edit controller for scale and snapping, edit
// methods that let the tracks take events, and a single drag pack. Tests go through select,
// pressAt, and then either moveTo on a feedback they built themselves or enter on the area;
// pressAt has to follow select because the pack stands for the selection of that moment.
class TrackViewListDragTest : public TrackViewListTest
{
protected:
    // The base goes first because it makes the area and the tracks used here. The unit gets its
    // controller before the area gets the unit, and the area takes over the controller's time
    // scale, so pixelOf and the feedbacks convert with the same scale.
    void SetUp() override
    {
        TrackViewListTest::SetUp();
        controller = new PTimeEditController;
        unit = new GEditUnitController;
        unit->setController(controller);
        area->setUnitController(unit);
        area->setTimeScale(controller->getTimeScale());
        for (SyncTrack* track : tracks)
            track->methods = &methods;
        // The cursor width is a setting shared by all time views, not one of this area, so it is
        // remembered here and put back in TearDown for later tests.
        cursorWidth = PTimeView::getCursorWidth();
    }
    // Takes things down while what they refer to is still there: the pack, which names the area as
    // its source, goes before the area, and the tracks let go of the methods member before the
    // base clears them. The unit and controller are released last, once the area no longer points
    // to them.
    void TearDown() override
    {
        PTimeView::cursorWidthChanged(cursorWidth);
        if (pack) pack->release();
        for (SyncTrack* track : tracks)
        {
            // The methods object is a member of this fixture and not owned by the track, so the
            // pointer is cleared before the fixture ends. The lock is cleared as well, since the
            // acceptance tests may leave one set.
            track->methods = nullptr;
            track->setTrackLocked(false);
        }
        area->setUnitController(nullptr);
        TrackViewListTest::TearDown();
        unit->releaseRef();
        controller->releaseRef();
    }

    // Gives the middle of a row, which keeps the pointer clear of the borders with its neighbours.
    // It needs a row that has a view; tests that aim below the rows use getRowTopAt instead.
    int32 rowY(int32 row)
    {
        const URect frame = area->getTrackViewAt(row)->getFrameRect();
        return (frame.top + frame.bottom) / 2;
    }
    // The tests name horizontal places in seconds and convert them here, so 11.0 lies inside an
    // event that runs from 10 to 15 s whatever the zoom is.
    int32 pixelOf(double seconds)
    {
        int32 x = 0;
        area->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x);
        return x;
    }
    // Replaces the selection instead of adding to it, so a loop over cases can call it again
    // without clearing first.
    void select(std::initializer_list<MEvent*> chosen)
    {
        selection()->removeAll();
        for (MEvent* each : chosen)
            selection()->add(each);
    }
    // A drag of the area's selection pressed at `press`, grabbing `grabbed`.
    UDragPack* pressAt(const Veltraxon::Point& press, MEvent* grabbed)
    {
        // The press is kept twice: in pressed, from which tests measure their offsets, and as the
        // controller's mouse position, which is set before the pack is made.
        pressed = press;
        UController::instance().setMousePosition(press.x, press.y);
        // Drops the pack of an earlier case, so calling this in a loop leaves one live pack. The
        // fixture keeps the reference; callers must not release the returned pointer.
        if (pack) pack->release();
        pack = new UDragPack(grabbed, area, 0);
        pack->setRefObject(grabbed);
        return pack;
    }
    // Drives the feedback directly and bypasses the area's own drag handling, so a test sees the
    // feedback's calculation alone.
    void moveTo(GDragFeedback& feedback, const Veltraxon::Point& to)
    {
        feedback.move(pack, area, UPoint(to.x, to.y));
    }
    // Walks the tracks and each track's event list in a fixed order, so two snapshots can be
    // compared element by element. The lists are the fixture's own: the snapshot tells whether
    // those events changed.
    std::vector<EventState> documentState()
    {
        std::vector<EventState> state;
        for (SyncTrack* track : tracks)
            for (MEvent* each : events[track])
                state.push_back({each, each->getStart(), each->getParentNode(), each->getVertical()});
        return state;
    }
    // The drag enter's feedback, and whether the enter took the drag.
    IDragFeedback* enter(const Veltraxon::Point& where, bool& taken)
    {
        // The two results are separate on purpose. A drag can be taken and still have no feedback,
        // as a MIDI file is, so a null return must not be read as a refusal.
        taken = area->onDragEnter(where, pack);
        return pack->getFeedback();
    }

    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
    FeedbackEditMethods methods;
    UDragPack* pack = nullptr;
    Veltraxon::Point pressed;
    int32 cursorWidth = 1;
};

// ---------------------------------------------------------------------------
// The moved events

TEST_F(TrackViewListDragTest, TheMovedEventsAreCopiesAndTheDocumentNeverChanges)
{
    // Both events start at 10 s, one in row 0 and one in row 1, so one expected start serves for
    // both copies in the checks below.
    select({event(0, 1), event(1, 1)});
    pressAt(Veltraxon::Point(pixelOf(11.0), rowY(0)), event(0, 1));
    const std::vector<EventState> before = documentState();
    {
        // The inner scope ends the feedback before the last comparison, so its destruction is also
        // shown to leave the document alone.
        PTVLMoveFeedback feedback(area, pack, true);
        struct Step
        {
            int32 dx, row;
            int32 rowOffset; // where the two rows land: A's row plus this
        };
        // Each dx is counted from the press, not from the step before. As the press is in row 0,
        // the pointer's row is also the row offset: row 2 puts the two copies in rows 2 and 3. The
        // zero step has to stay last because the checks after the loop expect the drag to be back
        // at its start.
        const Step steps[] = {{40, 0, 0}, {-25, 1, 1}, {90, 2, 2}, {10, 0, 0}, {-300, 1, 1}, {0, 0, 0}};
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.dx);
            moveTo(feedback, Veltraxon::Point(pressed.x + step.dx, rowY(step.row)));
            ASSERT_EQ(feedback.getShown().size(), 2u);
            EXPECT_EQ(feedback.getRowOffset(), step.rowOffset);
            for (const PTVLMoveFeedback::Shown& shown : feedback.getShown())
            {
                EXPECT_NE(shown.copy, event(0, 1));
                EXPECT_NE(shown.copy, event(1, 1));
                EXPECT_EQ(shown.copy->getParentNode(), nullptr);
                // Each copy is put back after the computation.
                EXPECT_DOUBLE_EQ(shown.copy->getStart(), 10.0);
                // The new time is held beside the copy, not in it: a delta of 1.5 s gives a shown
                // start of 11.5 while the copy itself still says 10.
                EXPECT_NEAR(shown.start, 10.0 + feedback.getDeltaSeconds(), 1e-9);
            }
            std::vector<int32> rows;
            for (const PTVLMoveFeedback::Shown& shown : feedback.getShown())
                rows.push_back(shown.row);
            // Sorted because the test makes no demand on the order in which the copies are listed.
            std::sort(rows.begin(), rows.end());
            EXPECT_EQ(rows, (std::vector<int32>{step.rowOffset, 1 + step.rowOffset}));
            EXPECT_EQ(documentState(), before);
        }
        // Back at the press: the copies show the originals as they are.
        EXPECT_EQ(feedback.getDeltaSeconds(), 0.0);
        // Exact equality, unlike the tolerance in the loop: with no offset nothing may be lost to
        // rounding.
        EXPECT_EQ(feedback.getShown()[0].start, 10.0);
    }
    EXPECT_EQ(documentState(), before);
}

TEST_F(TrackViewListDragTest, TheShapeIsTheEventsInTheirNewRowsGrownLeftRightAndDown)
{
    select({event(0, 1), event(1, 2)});
    pressAt(Veltraxon::Point(pixelOf(11.0), rowY(0)), event(0, 1));
    PTVLMoveFeedback feedback(area, pack, true);
    moveTo(feedback, Veltraxon::Point(pressed.x + 30, rowY(1)));
    const double delta = feedback.getDeltaSeconds();
    // Without a real move to the right the expected rectangle would only test the change of row,
    // so the test stops here if the delta is zero.
    ASSERT_GT(delta, 0.0);
    // The two events as the area shows them now, each one row lower and
    // moved by the time offset.
    URect expected;
    for (auto [original, row] : {std::pair<MEvent*, int32>{event(0, 1), 0}, {event(1, 2), 1}})
    {
        URect rect;
        ASSERT_TRUE(area->getEventRect(original, nullptr, rect));
        // Taken from the row tops and not from a fixed height, so the expectation holds for rows
        // of different heights.
        const int32 down = area->getRowTopAt(row + 1) - area->getRowTopAt(row);
        // Computed for each event from the feedback's time offset and not taken as the 30 pixels
        // of the pointer. Snapping may change the offset, and rounding to pixels can differ
        // between an event at 10 s and one at 20 s.
        const int32 right = pixelOf(original->getStart() + delta) - pixelOf(original->getStart());
        rect.offset(right, down);
        // The first rectangle replaces the empty one; joining with it could pull the corner at 0,
        // 0 into the result.
        if (expected.isEmpty())
            expected = rect;
        else
            expected.join(rect);
    }
    URect shape;
    // Called for the rectangle it hands back in shape, which is the area the feedback claims for
    // its drawing.
    feedback.draw(pack, shape, false);
    // The growth is uneven: 10 pixels left, 2 right, 1 down and none at the top. Events covering
    // 100, 20 to 180, 60 give a shape of 90, 20 to 182, 61.
    EXPECT_EQ(shape, URect(expected.left - 10, expected.top, expected.right + 2, expected.bottom + 1));
}

TEST_F(TrackViewListDragTest, ADragPulledAboveTheTopStopsWithTheTopDraggedRowOnRowZero)
{
    struct Case
    {
        const char* what;
        // The row the pointer is moved to; -1 stands for a point 200 pixels above the area.
        int32 toRow;
        int32 offset;
    };
    const Case cases[] = {
        {"one row up", 1, -1},
        {"two rows up: B would leave the rows", 0, -1},
        {"far above the area", -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // B and C, pressed in C's row.
        select({event(1, 1), event(2, 1)});
        // Pressed in row 2, so a pointer in row 0 asks for an offset of -2. B starts in row 1 and
        // can rise by one row only, which limits the whole drag to -1 and keeps B and C one row
        // apart.
        pressAt(Veltraxon::Point(pixelOf(11.0), rowY(2)), event(2, 1));
        PTVLMoveFeedback feedback(area, pack, true);
        const int32 y = c.toRow < 0 ? -200 : rowY(c.toRow);
        moveTo(feedback, Veltraxon::Point(pressed.x, y));
        EXPECT_EQ(feedback.getRowOffset(), c.offset);
        std::vector<int32> rows;
        for (const PTVLMoveFeedback::Shown& shown : feedback.getShown())
            rows.push_back(shown.row);
        std::sort(rows.begin(), rows.end());
        // The same rows in every case: 1 and 2 moved by -1. A limit applied to each event by
        // itself would have put both in row 0.
        EXPECT_EQ(rows, (std::vector<int32>{0, 1}));
    }
}

// ---------------------------------------------------------------------------
// The insert bar and the shuffle marks

TEST_F(TrackViewListDragTest, TheInsertBarFollowsTheCursorWidthOverTheRowUnderThePointer)
{
    struct Case
    {
        int32 cursorWidth;
        int32 left, right; // from the pointer's x
    };
    // At least 2 pixels: a 1 pixel cursor still gets a 2 pixel bar.
    const Case cases[] = {{1, -1, 1}, {2, -1, 1}, {3, -1, 2}, {4, -2, 2}};
    // The bar starts half the width, rounded down, left of the pointer: width 3 gives -1 to 2,
    // width 4 gives -2 to 2. Width 1 is treated like 2 and gives -1 to 1.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cursorWidth);
        PTimeView::cursorWidthChanged(c.cursorWidth);
        if (pack) pack->release();
        // An empty pack is enough, since the bar depends on the pointer and the cursor width and
        // not on what is dragged.
        pack = new UDragPack;
        PTVLInsertFeedback feedback(area, pack);
        feedback.move(pack, area, UPoint(pixelOf(12.0), rowY(1)));
        // The position is read back from the feedback, so the expected bar stays right even if the
        // time under the pointer was snapped to another pixel.
        const int32 x = feedback.getPosition().x;
        URect bar;
        feedback.draw(pack, bar, false);
        EXPECT_EQ(bar, URect(x + c.left, area->getTrackViewAt(1)->getFrameRect().top, x + c.right,
                             area->getTrackViewAt(2)->getFrameRect().top));
    }
}

TEST_F(TrackViewListDragTest, ShuffleMarksAreTwoPixelsWideAndLeaveOutRowsOfAnotherTimeDomain)
{
    struct Case
    {
        const char* what;
        bool otherDomain; // C's content counts in frames
        size_t marks;
    };
    const Case cases[] = {{"one time domain", false, 3u}, {"C in frames", true, 2u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The domain is changed before the feedback is built and set back at the end of each case,
        // so the next one starts with all three contents in seconds.
        MDataNode* content = tracks[2]->getChildNode();
        const TTimeDomain seconds = content->getDomain();
        if (c.otherDomain) content->setDomain(TTimeDomain(TTimeDomain::kFrames25, 0.0));
        select({event(0, 1), event(1, 1), event(2, 1)});
        pressAt(Veltraxon::Point(pixelOf(11.0), rowY(0)), event(0, 1));
        PShuffleFeedback feedback(area, pack);
        moveTo(feedback, Veltraxon::Point(pressed.x + 20, rowY(0)));
        const std::vector<URect> marks = feedback.getMarks();
        EXPECT_EQ(marks.size(), c.marks);
        // All marks are expected between the top of row 0 and the top of row 1, the row under the
        // pointer, although the dragged events come from three rows.
        const int32 top = area->getTrackViewAt(0)->getFrameRect().top;
        const int32 bottom = area->getTrackViewAt(1)->getFrameRect().top;
        for (const URect& mark : marks)
        {
            EXPECT_EQ(mark.getWidth(), 2);
            EXPECT_EQ(mark.top, top);
            EXPECT_EQ(mark.bottom, bottom);
        }
        ASSERT_FALSE(marks.empty());
        // The mark straddles the position: with x at 200 it covers the pixels 199 and 200.
        EXPECT_EQ(marks[0].left, feedback.getPosition().x - 1);
        content->setDomain(seconds);
    }
}

TEST_F(TrackViewListDragTest, TheTrackTypeCollectorFindsTheTracksOfOneTimebase)
{
    MDataNode* content = tracks[1]->getChildNode();
    const TTimeDomain seconds = content->getDomain();
    // A domain built from the tempo and signature tracks makes B's content musical, while A and C
    // stay in seconds.
    content->setDomain(TTimeDomain(root->getTempoTrack(), root->getSignatureTrack()));
    CmLinkedList musical, linear;
    // The second argument picks the timebase: true gathers the musical tracks, false the linear
    // ones, each into its own list.
    PTrackTypeCollector musicalTracks(musical, true), linearTracks(linear, false);
    MTrackWalker::walk(musicalTracks, top());
    MTrackWalker::walk(linearTracks, top());
    // Set back before the first assertion, so a failing one can't leave B in the musical domain.
    content->setDomain(seconds);
    ASSERT_EQ(musical.count(), 1);
    EXPECT_EQ(musical.at(0), tracks[1]);
    EXPECT_FALSE(linear.contains(tracks[1]));
    EXPECT_TRUE(linear.contains(tracks[0]));
    EXPECT_TRUE(linear.contains(tracks[2]));
    musical.removeAll();
    linear.removeAll();
}

// ---------------------------------------------------------------------------
// Drag enter

TEST_F(TrackViewListDragTest, TheDragEnterPicksTheFeedbackByWhatIsDragged)
{
    QuivraTesting::TempFolder folder("trackviewlist-feedback");
    const std::string midi = folder.at("song.mid");
    // The length is given because the text holds zero bytes; without it the string would end after
    // the first four letters and the file would be cut short.
    ASSERT_TRUE(QuivraTesting::writeFile(midi, std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14)));

    // A standard MIDI file from the desktop: taken, nothing shown.
    pack = new UDragPack;
    // The test drops its own reference right after adding, so the path lives on through the pack
    // alone until the pack is released.
    auto* path = new FNPath(FNPath::fromNative(midi, FPath::kFile));
    pack->add(path);
    path->release();
    bool taken = false;
    EXPECT_EQ(enter(Veltraxon::Point(pixelOf(5.0), rowY(1)), taken), nullptr);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(area->checkDrop(Veltraxon::Point(pixelOf(5.0), rowY(1)), pack));

    // Anything else from elsewhere: the insert bar.
    pack->release();
    pack = new UDragPack;
    // An event without a track, in a pack without a source view: this is what makes it a drag from
    // elsewhere.
    auto* loose = new SyncEvent(1.0);
    pack->add(loose);
    loose->release();
    EXPECT_NE(dynamic_cast<PTVLInsertFeedback*>(enter(Veltraxon::Point(pixelOf(5.0), rowY(1)), taken)),
              nullptr);
    EXPECT_TRUE(taken);

    // A drag a row started itself is the row's: not taken here.
    pack->release();
    // The source is the view of row 1 and not the area. That alone turns the drag away; the
    // position is the same one at which the insert bar was shown.
    pack = new UDragPack(nullptr, area->getTrackViewAt(1), 0);
    EXPECT_EQ(enter(Veltraxon::Point(pixelOf(5.0), rowY(1)), taken), nullptr);
    EXPECT_FALSE(taken);
}

TEST_F(TrackViewListDragTest, ManySelectedEventsGetTheOutlineAndShuffleModeTheMarks)
{
    // A holds 3 events; 18 more make 21.
    for (int32 i = 0; i < 18; ++i)
        events[tracks[0]].push_back(addEvent(tracks[0], 30.0 + i * 6.0));
    struct Case
    {
        const char* what;
        int32 selected;
        bool shuffle;
        const char* feedback; // "move", "outline", "shuffle"
    };
    // The first two cases sit on either side of the limit: up to 20 events are drawn one by one,
    // from 21 on only an outline is shown. The third has few events, so its result comes from the
    // mode and not from the number.
    const Case cases[] = {
        {"20 events", 20, false, "move"},
        {"21 events", 21, false, "outline"},
        {"shuffle mode", 2, true, "shuffle"},
    };
    auto* snapper = dynamic_cast<PSnapper*>(controller->getSnapper());
    ASSERT_NE(snapper, nullptr);
    const int32 mode = snapper->getMode();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        selection()->removeAll();
        for (int32 i = 0; i < c.selected; ++i)
            selection()->add(events[tracks[0]][i]);
        // Set for every case, either to shuffle or to the mode found at the start, so no case
        // depends on the one before it.
        snapper->setMode(c.shuffle ? PSnapper::kShuffle : mode);
        pressAt(Veltraxon::Point(pixelOf(1.0), rowY(0)), event(0, 0));
        bool taken = false;
        IDragFeedback* feedback = enter(Veltraxon::Point(pixelOf(1.0), rowY(0)), taken);
        EXPECT_TRUE(taken);
        // The outline class is tried last, so a feedback that also belongs to one of the other two
        // is reported under the more specific name.
        const std::string made = dynamic_cast<PShuffleFeedback*>(feedback)   ? "shuffle"
                                 : dynamic_cast<PTVLMoveFeedback*>(feedback) ? "move"
                                 : dynamic_cast<PTVLDragFeedback*>(feedback) ? "outline"
                                                                             : "none";
        EXPECT_EQ(made, c.feedback);
        if (made == "outline")
        {
            // The plain cast is sound here, because the name "outline" is given only after a
            // dynamic cast to this class succeeded.
            auto* outline = static_cast<PTVLDragFeedback*>(feedback);
            EXPECT_TRUE(outline->getFlags() & PTVLDragFeedback::kSimpleDrawing);
            // The outline starts over the selected events.
            URect shown, bounds;
            outline->draw(pack, shown, false);
            // The pointer hasn't moved since the enter, so the outline must match the selection's
            // own rectangle exactly.
            ASSERT_TRUE(area->getSelectionRect(selection(), bounds));
            EXPECT_EQ(shown, bounds);
        }
        // Ends the drag on the area while the pack still exists; the next pressAt releases it.
        area->onDragLeave(Veltraxon::Point(0, 0), pack);
    }
    snapper->setMode(mode);
}

// ---------------------------------------------------------------------------
// Drag acceptance

TEST_F(TrackViewListDragTest, OwnDragsAreTakenWhereEveryEventFitsItsDestination)
{
    struct Case
    {
        const char* what;
        int32 firstRow; // the events at 10 s of this row and the next
        int32 count;    // 2, or 1 for the first row's alone
        // The pointer's way in rows. Their difference is the offset for every dragged event, and
        // fromRow must be one of the selected rows, since its event is the one grabbed.
        int32 fromRow, toRow;
        int32 locked; // a locked track, -1 none
        bool accepted;
    };
    // What counts is the lock of the row an event lands in. From row 0 to 1, A and B land in rows
    // 1 and 2, so a locked C refuses the drop while a locked A, which is only left, doesn't.
    // Within the same row the drop is taken even though B is locked.
    const Case cases[] = {
        {"same row", 0, 2, 1, 1, 1, true},
        {"one row down", 0, 2, 0, 1, -1, true},
        {"onto a locked track", 0, 2, 0, 1, 2, false},
        {"from a locked track onto a free one", 0, 2, 0, 1, 0, true},
        // C's event would land in the folder's row, which takes no events.
        {"into the folder", 1, 2, 1, 2, -1, false},
        // Below the rows the move makes a copy of C's track for its event.
        {"past the last row", 2, 1, 2, 4, -1, true},
        // B and C pressed in C's row, pulled two rows up: cut at row 0.
        {"past the first row", 1, 2, 2, 0, -1, true},
        {"past the first row onto a locked A", 1, 2, 2, 0, 0, false},
    };
    // Rows without a view have no frame to take the middle of, so for them the point is 2 pixels
    // below the row's computed top.
    auto yOfRow = [this](int32 row)
    { return row < area->countSubViews() ? rowY(row) : area->getRowTopAt(row) + 2; };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (SyncTrack* track : tracks)
            track->setTrackLocked(false);
        if (c.count == 2)
            select({event(c.firstRow, 1), event(c.firstRow + 1, 1)});
        else
            select({event(c.firstRow, 1)});
        pressAt(Veltraxon::Point(pixelOf(11.0), rowY(c.fromRow)), event(c.fromRow, 1));
        bool taken = false;
        // The enter has to come before checkDrop and before the lock is set, so the area has begun
        // the drag with free tracks and the lock can affect only the drop check.
        enter(pressed, taken);
        ASSERT_TRUE(taken);
        if (c.locked >= 0) tracks[c.locked]->setTrackLocked(true);
        EXPECT_EQ(area->checkDrop(Veltraxon::Point(pressed.x + 15, yOfRow(c.toRow)), pack), c.accepted);
        area->onDragLeave(Veltraxon::Point(0, 0), pack);
    }
}

TEST_F(TrackViewListDragTest, ATransferFitsWhenEachDestinationRowIsThereAndUnlocked)
{
    struct Case
    {
        const char* what;
        // Counted from the row under the pointer: the rows 0 and 1 dropped at row 1 need rows 1
        // and 2.
        std::vector<int32> rows; // the transfer tracks' rows
        int32 atRow;
        int32 locked;
        bool accepted;
    };
    const Case cases[] = {
        {"one track on B", {0}, 1, -1, true},
        {"two tracks on B and C", {0, 1}, 1, -1, true},
        {"on a locked C", {0}, 2, 2, false},
        // The folder's row (3) and the row without a view (4) follow C.
        {"past the rows", {0}, 5, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (SyncTrack* track : tracks)
            track->setTrackLocked(false);
        if (c.locked >= 0) tracks[c.locked]->setTrackLocked(true);
        auto* matrix = new MTransferMatrix;
        // The new tracks are handed to the matrix, and the test keeps no pointer to them.
        for (int32 row : c.rows)
            matrix->addTrack(new MTransferTrack(nullptr, row, false));
        const int32 y = c.atRow < 3 ? rowY(c.atRow) : area->getRowTopAt(c.atRow) + 2;
        // Asks the area directly with the matrix; no drag pack or enter is involved, so nothing
        // has to be left afterwards.
        EXPECT_EQ(area->acceptsObject(Veltraxon::Point(pixelOf(3.0), y), matrix), c.accepted);
        matrix->release();
    }
}

// ---------------------------------------------------------------------------
// Background

namespace
{

// SetUp gives this colour to the scheme, and the separator test looks for exactly this value, so
// nothing else in the column it samples may be drawn in it.
constexpr uint32 kFeedbackSeparatorRGB = 0x10E0A0;

// The channels are wider than a byte, and the shift by 8 keeps their upper part: a red of 0xBE00
// becomes 0xBE and ends up as 0xBE0000. This gives the same form as the pixels from drawn, so the
// two can be compared directly.
uint32 feedbackRgbOf(const UColor& colour)
{
    return uint32(colour.getRed() >> 8) << 16 | uint32(colour.getGreen() >> 8) << 8 | (colour.getBlue() >> 8);
}

} // namespace

// The fixture's event area in a headless window, following a transport
// device of its own for the locators.
class TrackViewListBackgroundTest : public TrackViewListDragTest
{
protected:
    void SetUp() override
    {
        // The area follows the device's locators from its making on.
        previousDevice = TransportDevice::getInstance();
        device = new TransportDevice;
        TransportDevice::setInstance(device);
        TrackViewListDragTest::SetUp();
        FInitializer::runAll();
        UScheme* scheme = UScheme::getDefault();
        const UColor separator(kFeedbackSeparatorRGB);
        scheme->setNamedColor("projHGridColor", &separator);
        // Colours already taken by an earlier test take it again.
        UGuiDescription::notifySkinChanged();
        // Set before the window is made, so the window opens on the headless display and its
        // pixels can be read back.
        UPlatformDisplay::set(&display);
        window = new UWindow(URect(0, 0, 600, 300), u"area");
        window->show();
        // A second name for the same view, not another one; the events, rows and selection of the
        // base fixture are the ones drawn here.
        shaded = area;
        window->addView(shaded);
        // The separator switch is shared by all lists, so its state is kept for TearDown.
        lines = PTrackViewList::areSeparatorLinesOn();
    }
    void TearDown() override
    {
        PTrackViewList::setSeparatorLinesOn(lines);
        // The area belongs to the base fixture, so it leaves the window before the window is
        // released.
        window->removeView(shaded);
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
        TrackViewListDragTest::TearDown();
        // The previous device comes back only after the base has taken down the area, which
        // follows this one, and only then is the device released.
        TransportDevice::setInstance(previousDevice);
        device->releaseRef();
    }
    // The area drawn into the window's back buffer, as 0xRRGGBB per pixel.
    std::vector<std::vector<uint32>> drawn()
    {
        Platform::Surface* surface = window->getBackBuffer();
        // Clears what an earlier call left, so a line or shade that is no longer drawn can't be
        // counted from old pixels.
        surface->fill(0xFF000000);
        shaded->draw(URect(0, 0, shaded->getWidth(), shaded->getHeight()));
        surface->flush();
        std::vector<std::vector<uint32>> pixels(shaded->getHeight(), std::vector<uint32>(shaded->getWidth()));
        for (int32 y = 0; y < shaded->getHeight(); ++y)
            for (int32 x = 0; x < shaded->getWidth(); ++x)
            {
                Veltraxon::Point p(x, y);
                // The result is indexed as y, then x, in the area's own coordinates; the surface
                // is in the window's, so each point is converted before it is read.
                shaded->toWindowCoords(p);
                // Drops the top byte, so the values compare directly with colours written as
                // 0xRRGGBB.
                pixels[y][x] = surface->getPixel(p.x, p.y) & 0xFFFFFF;
            }
        return pixels;
    }
    int32 shadedPixelOf(double seconds)
    {
        int32 x = 0;
        shaded->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x);
        return x;
    }

    // A member rather than a local, because the window needs it through the whole test; TearDown
    // unregisters it before it is destroyed.
    Platform::HeadlessDisplay display;
    TransportDevice* previousDevice = nullptr;
    TransportDevice* device = nullptr;
    UWindow* window = nullptr;
    PTrackViewList* shaded = nullptr;
    bool lines = false;
};

TEST_F(TrackViewListBackgroundTest, TheLocatorSpanIsShadedAndAnEmptySpanIsNot)
{
    // The value stands only if the scheme has no such colour. It then has to be the one the area
    // falls back to, or no pixel would match.
    UColor shade = UColor::fromRgb(0xBED2D2);
    if (const UScheme* scheme = UScheme::getDefault()) scheme->findColor("cycleShade", shade);
    const uint32 rgb = feedbackRgbOf(shade);
    struct Case
    {
        const char* what;
        double left, right;
        bool shaded;
    };
    const Case cases[] = {{"2 to 6 s", 2.0, 6.0, true}, {"left right of right", 6.0, 2.0, false}};
    // Below the rows nothing covers the background.
    const int32 y = shaded->getRowTopAt(shaded->countSubViews()) + 3;
    ASSERT_LT(y, shaded->getHeight());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        device->getCycleLeftValue().setSeconds(c.left, true);
        device->getCycleRightValue().setSeconds(c.right, true);
        // The locator changes are given time to reach the area before it is drawn.
        settle();
        const auto pixels = drawn();
        // Ordered by size, so the reversed case is checked over the same pixels, 2 to 6 s, as the
        // shaded one.
        const int32 from = shadedPixelOf(std::min(c.left, c.right)),
                    to = shadedPixelOf(std::max(c.left, c.right));
        ASSERT_GT(to - from, 6);
        int32 inside = 0, outside = 0;
        // The condition chooses which counter is raised: a matching pixel counts as inside from
        // the left locator to the right one, both ends included, and as outside elsewhere.
        for (int32 x = 0; x < shaded->getWidth(); ++x)
            (x >= from && x <= to ? inside : outside) += pixels[y][x] == rgb ? 1 : 0;
        EXPECT_EQ(inside > 0, c.shaded);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(TrackViewListBackgroundTest, TheShadeFollowsTheSchemesColourAfterTheFirstDraw)
{
    UScheme* scheme = UScheme::getDefault();
    ASSERT_NE(scheme, nullptr);
    UColor before;
    // Remembers whether the scheme had the colour at all, so the end of the test can tell a colour
    // to put back from one that was missing.
    const bool had = scheme->findColor("cycleShade", before);
    device->getCycleLeftValue().setSeconds(2.0, true);
    device->getCycleRightValue().setSeconds(6.0, true);
    settle();
    const int32 from = shadedPixelOf(2.0), to = shadedPixelOf(6.0);
    const int32 y = shaded->getRowTopAt(shaded->countSubViews()) + 3;
    ASSERT_LT(y, shaded->getHeight());
    // The picture is thrown away. The draw matters because the list has then used the old colour
    // once, and one that held on to it would fail below.
    drawn();
    // Another colour of the scheme (an edit of the colour, another skin's
    // scheme) after the list has drawn once.
    for (uint32 rgb : {0x20C040u, 0xC04020u})
    {
        const UColor other = UColor::fromRgb(rgb);
        scheme->setNamedColor("cycleShade", &other);
        const auto pixels = drawn();
        int32 inside = 0;
        for (int32 x = from; x <= to; ++x)
            inside += pixels[y][x] == feedbackRgbOf(other) ? 1 : 0;
        // More than half is enough, since other lines may cross the shade: a span of 80 pixels
        // needs at least 41 in the new colour.
        EXPECT_GT(inside, (to - from) / 2) << std::hex << rgb;
    }
    scheme->setNamedColor("cycleShade", had ? &before : nullptr);
}

TEST_F(TrackViewListBackgroundTest, SeparatorsRunOnePixelAboveEachRowFromTheSecondOnceSwitchedOn)
{
    // One column near the right edge is sampled; a separator shows there as a single pixel in its
    // row.
    const int32 x = shaded->getWidth() - 5;
    auto separatorRows = [&]
    {
        const auto pixels = drawn();
        std::vector<int32> ys;
        for (int32 y = 0; y < shaded->getHeight(); ++y)
            if (pixels[y][x] == kFeedbackSeparatorRGB) ys.push_back(y);
        return ys;
    };
    // Switched off explicitly first, as the state left by earlier tests is unknown. Both
    // directions of the switch are tested this way.
    PTrackViewList::setSeparatorLinesOn(false);
    EXPECT_TRUE(separatorRows().empty());
    PTrackViewList::setSeparatorLinesOn(true);
    std::vector<int32> expected;
    // Starts at 1 because nothing is drawn above the first row. A row whose top is at 40 has its
    // line at 39.
    for (int32 row = 1; row < shaded->countSubViews(); ++row)
        expected.push_back(shaded->getRowTopAt(row) - 1);
    // With a single row both lists would be empty and the comparison would pass without testing
    // anything.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(separatorRows(), expected);
}

TEST_F(TrackViewListBackgroundTest, TheMovedCopiesAreDrawnOnTheOverlayInTheirNewRowsAndHidingClearsIt)
{
    // Rows that already have an image keep it; the others get one, so there is something to draw
    // for the events.
    for (int32 row = 0; row < 3; ++row)
        if (PTrackView* view = shaded->getTrackViewAt(row); view && !view->getViewImage())
            view->setViewImage(new MEventImage(view));
    // The window's picture with its overlays laid over it, as presented.
    auto presented = [&]
    {
        Platform::Surface* surface = window->getBackBuffer();
        std::vector<std::vector<uint32>> pixels(shaded->getHeight(), std::vector<uint32>(shaded->getWidth()));
        // The overlays lie on the surface as long as this object lives, so it has to stay in scope
        // while the pixels are read. The picture must be back afterwards, as later calls compare
        // without drawing the area again.
        Platform::LaidOverlays laid(display.getOverlays(window->getPlatformWindow()), *surface,
                                    Platform::PixelRect{0, 0, surface->getWidth(), surface->getHeight()});
        for (int32 y = 0; y < shaded->getHeight(); ++y)
            for (int32 x = 0; x < shaded->getWidth(); ++x)
            {
                Veltraxon::Point p(x, y);
                shaded->toWindowCoords(p);
                pixels[y][x] = surface->getPixel(p.x, p.y) & 0xFFFFFF;
            }
        return pixels;
    };
    select({event(0, 1), event(1, 2)});
    // Taken after the selection is made, because selected events may look different and that
    // change must not be counted as the feedback's.
    const auto before = drawn();
    ASSERT_EQ(presented(), before);
    pressAt(Veltraxon::Point(pixelOf(11.0), rowY(0)), event(0, 1));
    {
        PTVLMoveFeedback feedback(area, pack, true);
        feedback.show(pack, area);
        moveTo(feedback, Veltraxon::Point(pressed.x + 40, rowY(1)));
        ASSERT_EQ(feedback.getShown().size(), 2u);
        URect shape;
        feedback.draw(pack, shape, false);
        const auto during = presented();
        // What changed lies inside the shape, and inside each copy's place.
        int32 outside = 0;
        // One counter for each copy, so a copy that isn't drawn can't be hidden by another that
        // is.
        std::vector<int32> inside(feedback.getShown().size(), 0);
        for (int32 y = 0; y < shaded->getHeight(); ++y)
            for (int32 x = 0; x < shaded->getWidth(); ++x)
            {
                if (during[y][x] == before[y][x]) continue;
                if (!shape.pointInside(Veltraxon::Point(x, y))) ++outside;
                for (size_t i = 0; i < inside.size(); ++i)
                    if (feedback.getShown()[i].rect.pointInside(Veltraxon::Point(x, y))) ++inside[i];
            }
        EXPECT_EQ(outside, 0);
        for (size_t i = 0; i < inside.size(); ++i)
            EXPECT_GT(inside[i], 0) << "copy " << i << " in row " << feedback.getShown()[i].row;
        // Hidden while the feedback still exists, so it is the call and not the destructor that is
        // tested.
        feedback.hide(pack, area);
    }
    // The area isn't redrawn before this check, so an exact match shows that the copies were only
    // on the overlay and left the window's own picture untouched.
    EXPECT_EQ(presented(), before);
}
