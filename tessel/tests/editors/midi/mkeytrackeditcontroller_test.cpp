// The key editor inside a track row, on the program's skin: its first
// opening (one low velocity lane, the selected part active), the lane band
// a stored set-up is scaled into and what a removed lane leaves, the state
// kept on the track while the editor is closed, the view that shows an
// event, the one tool bar pop-up, "Open/Close Editor", and the edit-unit
// entries in the inner views' own coordinates (snapping on a musical ruler
// among them).

#include "tessel/tests/editors/midi/midiviewertesting.h"
#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "editors/midi/mkeytrackeditcontroller.h"
#include "editors/midi/pkeyeditviewer.h"
#include "editors/midi/pmidicontrollerselectview.h"
#include "editors/midi/pmidicontrollerview.h"
#include "editors/midi/pmidiscaleview.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/timeview/mactivecontextviewer.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/model/mmidievent.h"
#include "midi/setup/pcontrollerlanesetup.h"
#include "midi/setup/pmidisetup.h"
#include "midi/views/pkeyboardview.h"
#include "model/access/maccessor.h"
#include "model/quantize/mgridquantize.h"
#include "transport/tempo/tdefaulttracks.h"
#include "transport/tempo/tlocaltempotrack.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

using MidiViewerTesting::midiViewerInsert;

// Keeps what is posted to the row's window for the track list.
class RowWindow : public UWindow
{
public:
    using UWindow::UWindow;
    bool notify(FMessage& message) override
    {
        if (message.isMessage("SetTrackEditMode"))
        {
            auto* tracks = static_cast<CmContainer*>(message.getObject("Tracks"));
            posted.push_back({message.getInt("State"), tracks ? tracks->count() : -1,
                              tracks && tracks->count() > 0 ? tracks->at(0) : nullptr});
            return true;
        }
        return UWindow::notify(message);
    }
    struct Posted
    {
        int64 state;
        int32 tracks;
        CmObject* first;
    };
    std::vector<Posted> posted;
};

// The track's side of "this part is the one being edited".
class CurrentPartTrackData : public MidiPartTesting::PartTestTrackData
{
public:
    void setCurrentPart(MEvent* part, bool current, bool flag) override
    {
        calls.push_back({part, current, flag});
    }
    struct Call
    {
        MEvent* part;
        bool current;
        bool flag;
    };
    std::vector<Call> calls;
};

// A MIDI track with three parts ("Verse", "Chorus", "Bridge") and its key
// editor opened in a row of a window: the header at the left, the editor
// beside it.
class KeyTrackEditControllerTest : public TimeEditTesting::EditorTest
{
protected:
    void SetUp() override
    {
        // The start-up first, so that the program's transport device is the
        // one the editor fixture puts aside and gives back.
        FInitializer::runAll();
        EditorTest::SetUp();
        previousSkin = UIWizard::instance()->peekDescription();
        if (previousSkin) previousSkin->retain();
        const std::string folder = std::string(QUIVRA_EDITORS_TEST_DATA) + "/../../../program";
        FNPath* path = new FNPath(FNPath::fromNative(folder, FPath::kFolder));
        UIWizard wizard;
        ASSERT_TRUE(wizard.loadSkin(path));
        path->release();
        UIWizard::instance()->setDescription(wizard.peekDescription());

        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        track->data->releaseRef();
        trackData = new CurrentPartTrackData;
        track->data = trackData;
        midiViewerInsert(top, track);
        trackContent->setRoot(root);
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        const char16* names[] = {u"Verse", u"Chorus", u"Bridge"};
        for (int32 i = 0; i < 3; ++i)
        {
            parts[i] = new MMidiPartEvent(names[i], TTimeDomain());
            parts[i]->setStart(10.0 + 20.0 * i);
            parts[i]->setLength(10.0);
            midiViewerInsert(trackContent, parts[i]);
            parts[i]->getChildNode()->setRoot(root);
            partContexts[i] = new MEditContext(*trackContext, parts[i]);
        }
        FDefaultPool::instance()->removeDefaults(MKeyTrackEditController::kTrackDefaultsGroup);
        FDependencies::instance()->flushDeferred();
    }
    void TearDown() override
    {
        close();
        for (MEditContext* context : partContexts)
            context->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
        UIWizard::instance()->setDescription(previousSkin);
        if (previousSkin) previousSkin->releaseRef();
        EditorTest::TearDown();
    }

    // The editor over every part, in a row `height` pixels high.
    ::testing::AssertionResult open(int32 height)
    {
        CmLinkedList contexts;
        for (MEditContext* context : partContexts)
            contexts.add(context);
        unit = new MKeyTrackEditController(contexts);
        window = new RowWindow(URect(0, 0, 800, height), u"row");
        PTrackControls* controls = unit->createTrackControls();
        if (!controls) return ::testing::AssertionFailure() << "the skin built no header row";
        controls->setFrameRect(URect(0, 0, 200, height), false);
        window->addView(controls);
        UView* editor = unit->createEditorView();
        editor->setFrameRect(URect(200, 0, 800, height), false);
        window->addView(editor);
        window->show();
        unit->setActive(true);
        FDependencies::instance()->flushDeferred();
        return ::testing::AssertionSuccess();
    }
    // Closes and lets go of the row; the editor's state stays on the track.
    void close()
    {
        if (!unit) return;
        unit->setActive(false);
        window->hide();
        window->releaseRef();
        unit->releaseRef();
        unit = nullptr;
        window = nullptr;
    }

    std::vector<PMidiControllerView*> lanes() const
    {
        std::vector<PMidiControllerView*> out;
        for (IMidiViewerLane* entry : static_cast<PKeyEditViewer*>(unit->getViewer())->getLanes())
            if (auto* lane = dynamic_cast<PMidiControllerView*>(entry)) out.push_back(lane);
        return out;
    }
    std::vector<int32> laneHeights() const
    {
        std::vector<int32> out;
        for (PMidiControllerView* lane : lanes())
            out.push_back(lane->getFrameRect().getHeight());
        return out;
    }
    int32 noteAreaHeight() const
    {
        UView* scroll = unit->getViewer()->getParent();
        while (scroll && !scroll->isA("UScrollView"))
            scroll = scroll->getParent();
        return scroll ? scroll->getFrameRect().getHeight() : -1;
    }
    // A point of an inner view in the editor root's coordinates.
    Veltraxon::Point inRoot(UView* view, Veltraxon::Point at) const
    {
        Veltraxon::Point corner(0, 0), rootCorner(0, 0);
        view->toWindowCoords(corner);
        unit->getEditorRoot()->toWindowCoords(rootCorner);
        return Veltraxon::Point(at.x + corner.x - rootCorner.x, at.y + corner.y - rootCorner.y);
    }
    // Scrolls the grid down, so that its coordinates and the root's differ
    // by more than the row's place in the window.
    void scrollGrid(int32 pixels)
    {
        UView* scroll = unit->getViewer()->getParent();
        while (scroll && !scroll->isA("UScrollView"))
            scroll = scroll->getParent();
        ASSERT_NE(scroll, nullptr);
        static_cast<UScrollView*>(scroll)->getScrollValue(true)->setValue(pixels);
        FDependencies::instance()->flushDeferred();
    }
    static PControllerLaneSetup* setupOf(int32 count, int32 height)
    {
        auto* setup = new PControllerLaneSetup;
        for (int32 i = 0; i < count; ++i)
            setup->addLane(height, 6, static_cast<int16>(1 + i));
        return setup;
    }

    UIDescription* previousSkin = nullptr;
    ViewerTesting::ViewRoot* root = new ViewerTesting::ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MidiPartTesting::PartTestTrack* track = nullptr;
    CurrentPartTrackData* trackData = nullptr;
    MMidiPartEvent* parts[3] = {};
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContexts[3] = {};
    MKeyTrackEditController* unit = nullptr;
    RowWindow* window = nullptr;
};

TEST_F(KeyTrackEditControllerTest, TheRowHoldsTheGridAboveThePartStripAndTheHeaderHoldsItsKeys)
{
    ASSERT_TRUE(open(300));
    UView* editor = unit->getEditorRoot();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(unit->getPartStrip(), nullptr);
    EXPECT_EQ(unit->getPartStrip()->getFrameRect().getHeight(), MKeyTrackEditController::kPartStripHeight);
    EXPECT_EQ(unit->getPartStrip()->getFrameRect().bottom, editor->getFrameRect().getHeight());
    // The edit-unit face serves the same grid.
    IEditUnit* face = nullptr;
    ASSERT_EQ(unit->queryInterface(IEditUnit::iid, reinterpret_cast<void**>(&face)), Veltraxon::kResultOk);
    EXPECT_EQ(face->maxValue(), 127);
    face->release();
    ASSERT_NE(unit->getLeftColumn(), nullptr) << "the header has no column for the lane selectors";
    PMidiScaleView* keys = unit->getKeyColumn();
    ASSERT_NE(keys, nullptr) << "the header has no key column";
    EXPECT_EQ(static_cast<PKeyEditViewer*>(unit->getViewer())->getPianoKeyColumn(), keys);
    EXPECT_TRUE(unit->getViewer()->hasViewerFlag(MTimeView::kSubView));
}

TEST_F(KeyTrackEditControllerTest, TheFirstOpeningShowsOneLowVelocityLane)
{
    const struct
    {
        int32 row;
        bool half;
    } cases[] = {{300, false}, {100, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(open(c.row));
        const int32 band = noteAreaHeight() + laneHeights().front();
        const int32 expected = c.half ? band / 2 : MKeyTrackEditController::kTrackLaneHeight;
        EXPECT_EQ(laneHeights(), std::vector<int32>{expected});
        EXPECT_EQ(lanes().front()->getLaneKind(), PMidiControllerView::kVelocityLane);
        // Its selector in the header's column, below the key column.
        std::vector<CmObject*> selectors;
        for (UView* child : unit->getLeftColumn()->subViews())
            if (child->isA("PMidiControllerSelectView")) selectors.push_back(child);
        ASSERT_EQ(selectors.size(), 1u);
        EXPECT_EQ(static_cast<PMidiControllerSelectView*>(selectors.front())->getLane(), lanes().front());
        EXPECT_GE(static_cast<UView*>(selectors.front())->getFrameRect().top,
                  unit->getKeyColumn()->getFrameRect().bottom);
        // Nothing kept on the track: the part chosen is the first.
        EXPECT_EQ(unit->getFirstContext(), partContexts[0]);
        // Wipe what closing keeps, for the next case.
        close();
        static_cast<MEvent::IDList*>(track)->removeAttribute(MKeyTrackEditController::kInPlaceStateId);
    }
}

// The note area is the row less the part strip: 200, 250 and 285 pixels.
TEST_F(KeyTrackEditControllerTest, ASetUpTallerThanTheRoomIsScaledToAddUpExactly)
{
    const struct
    {
        int32 row;
        std::vector<int32> stored, expected;
    } cases[] = {
        {215, {100, 100, 100}, {50, 50, 50}}, // 300 > 200 - 42: (200 / 4) * 3
        {265, {80, 80, 80}, {62, 62, 62}},    // 240 > 250 - 42: (250 / 4) * 3 = 186
        {300, {80, 80, 80}, {80, 80, 80}},    // 240 < 285 - 42: as stored
        {215, {90, 60, 50}, {67, 45, 38}},    // 150 of 200: the last lane takes what rounding left
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.row << " " << ::testing::PrintToString(c.stored));
        ASSERT_TRUE(open(c.row));
        // The default lane goes, the set-up comes in its place.
        auto* setup = new PControllerLaneSetup;
        for (size_t i = 0; i < c.stored.size(); ++i)
            setup->addLane(c.stored[i], PMidiControllerView::kControllerLane, static_cast<int16>(1 + i));
        unit->applyLaneSetup(*setup);
        setup->releaseRef();
        EXPECT_EQ(laneHeights(), c.expected);
        EXPECT_GE(noteAreaHeight(), MKeyTrackEditController::kMinTrackNoteArea);
        // Stacked top to bottom in the set-up's order, down to the part strip.
        int32 next = noteAreaHeight();
        int16 number = 1;
        for (PMidiControllerView* lane : lanes())
        {
            EXPECT_EQ(lane->getFrameRect().top, next);
            EXPECT_EQ(lane->getLaneNumber(), number++);
            next = lane->getFrameRect().bottom;
        }
        EXPECT_EQ(next, unit->getPartStrip()->getFrameRect().top);
        close();
        static_cast<MEvent::IDList*>(track)->removeAttribute(MKeyTrackEditController::kInPlaceStateId);
    }
}

TEST_F(KeyTrackEditControllerTest, ClosingKeepsZoomLanesAndThePartOnTheTrackAndTheSelectedPartWins)
{
    ASSERT_TRUE(open(300));
    PControllerLaneSetup* setup = setupOf(2, 40);
    unit->applyLaneSetup(*setup);
    setup->releaseRef();
    ASSERT_TRUE(unit->selectActiveContext(2));
    EXPECT_EQ(unit->getFirstContext()->getOwner(), parts[2]);
    unit->getVerticalZoom()->setZoom(2.5);
    close();

    CmObject* kept = static_cast<MEvent::IDList*>(track)->getObject(MKeyTrackEditController::kInPlaceStateId);
    ASSERT_NE(kept, nullptr) << "nothing was kept on the track";
    ASSERT_TRUE(kept->isA("FAttributes"));
    int64 index = -1;
    EXPECT_TRUE(static_cast<FAttributes*>(kept)->getInt64(MKeyTrackEditController::kActiveContextKey, index));
    EXPECT_EQ(index, 2);
    // The zoom went to the in-track editor's own defaults, not the window's.
    double zoom = 0.0;
    EXPECT_TRUE(FDefaultPool::instance()->getFloat(MKeyTrackEditController::kTrackDefaultsGroup,
                                                   "Vertical Zoom", zoom));
    EXPECT_DOUBLE_EQ(zoom, 2.5);

    ASSERT_TRUE(open(300));
    EXPECT_EQ(laneHeights(), (std::vector<int32>{40, 40}));
    EXPECT_EQ(lanes().front()->getLaneNumber(), 1);
    EXPECT_EQ(lanes().back()->getLaneNumber(), 2);
    EXPECT_EQ(unit->getFirstContext()->getOwner(), parts[2]);
    EXPECT_DOUBLE_EQ(unit->getVerticalZoom()->getZoom(), 2.5);
    close();

    // With parts selected, the first selected one wins over the kept index.
    parts[1]->setSelected(true);
    parts[2]->setSelected(true);
    ASSERT_TRUE(open(300));
    EXPECT_EQ(unit->getFirstContext()->getOwner(), parts[1]);
}

TEST_F(KeyTrackEditControllerTest, WithNothingKeptTheFirstSelectedPartIsActive)
{
    parts[2]->setSelected(true);
    parts[1]->setSelected(true);
    ASSERT_TRUE(open(300));
    EXPECT_EQ(unit->getFirstContext()->getOwner(), parts[1]);
}

TEST_F(KeyTrackEditControllerTest, ARemovedLanesRoomGoesToTheViewAboveAndTheLanesBelowStay)
{
    ASSERT_TRUE(open(300));
    auto* setup = new PControllerLaneSetup;
    for (int16 number : {1, 2, 3})
        setup->addLane(40, PMidiControllerView::kControllerLane, number);
    unit->applyLaneSetup(*setup);
    setup->releaseRef();
    const auto count = [&](const char* className)
    {
        int32 n = 0;
        for (UView* child : unit->getLeftColumn()->subViews())
            n += child->isA(className) ? 1 : 0;
        return n;
    };
    ASSERT_EQ(laneHeights(), (std::vector<int32>{40, 40, 40}));
    const int32 notes = noteAreaHeight();
    const int32 lastTop = lanes().back()->getFrameRect().top;

    // The middle one: the first lane grows, the last stays; one separator joins them.
    unit->removeLane(lanes()[1]);
    EXPECT_EQ(laneHeights(), (std::vector<int32>{80, 40}));
    EXPECT_EQ(noteAreaHeight(), notes);
    EXPECT_EQ(lanes().back()->getFrameRect().top, lastTop);
    EXPECT_EQ(count("PMidiControllerSelectView"), 2);
    EXPECT_EQ(count("USeparatorView"), 2);
    // The first one: the note area grows.
    unit->removeLane(lanes()[0]);
    EXPECT_EQ(laneHeights(), std::vector<int32>{40});
    EXPECT_EQ(noteAreaHeight(), notes + 80);
    EXPECT_EQ(lanes().front()->getLaneNumber(), 3);
    // The last one: the note area reaches the part strip again.
    unit->removeLane(lanes()[0]);
    EXPECT_TRUE(lanes().empty());
    EXPECT_EQ(noteAreaHeight(), unit->getPartStrip()->getFrameRect().top);
    EXPECT_EQ(count("PMidiControllerSelectView"), 0);
    EXPECT_EQ(count("USeparatorView"), 0);
}

TEST_F(KeyTrackEditControllerTest, EventsAreShownByTheGridOrTheirLaneAndNothingElseIsShown)
{
    ASSERT_TRUE(open(300));
    PControllerLaneSetup* setup = new PControllerLaneSetup;
    setup->addLane(30, PMidiControllerView::kVelocityLane, 0);
    setup->addLane(30, PMidiControllerView::kControllerLane, 7);
    setup->addLane(30, PMidiControllerView::kPitchBendLane, 0);
    unit->applyLaneSetup(*setup);
    setup->releaseRef();
    const std::vector<PMidiControllerView*> shown = lanes();
    ASSERT_EQ(shown.size(), 3u);

    auto* note = new MMidiNote(60, 100);
    auto* volume = new MMidiController(7, 100);
    auto* modulation = new MMidiController(1, 100);
    auto* bend = new MMidiPitchBend(0, 64);
    EXPECT_EQ(unit->findViewForEvent(note), unit->getViewer());
    EXPECT_EQ(unit->findViewForEvent(volume), shown[1]);
    EXPECT_EQ(unit->findViewForEvent(modulation), nullptr) << "no lane of controller 1";
    EXPECT_EQ(unit->findViewForEvent(bend), shown[2]);
    EXPECT_EQ(unit->findViewForEvent(parts[0]), nullptr) << "a part is no event of a lane";
    EXPECT_EQ(unit->findViewForEvent(nullptr), nullptr);
    for (MEvent* event : {static_cast<MEvent*>(note), static_cast<MEvent*>(volume),
                          static_cast<MEvent*>(modulation), static_cast<MEvent*>(bend)})
        event->releaseRef();
    // Only notes move between pitches.
    EXPECT_FALSE(unit->refusesVerticalMove(nullptr));
}

// The grid's scroll view is framed, and the frame hides the grid's outer
// pixels: the grid keeps the row's time positions, those of the lane below
// it, and the rows of the key column in the header beside it, scrolled or
// not.
TEST_F(KeyTrackEditControllerTest, TheGridLinesUpWithTheKeysAndTheLaneUnderItsFrame)
{
    ASSERT_TRUE(open(300));
    auto* grid = static_cast<PKeyEditViewer*>(unit->getViewer());
    UView* parent = grid->getParent();
    while (parent && !parent->isA("UScrollView"))
        parent = parent->getParent();
    ASSERT_NE(parent, nullptr);
    EXPECT_NE(static_cast<UScrollView*>(parent)->getStyle() & UScrollView::kFrame, 0u);
    ASSERT_NE(unit->getKeyColumn(), nullptr);
    UView* keys = unit->getKeyColumn()->getKeyboard();
    ASSERT_NE(keys, nullptr);
    ASSERT_FALSE(lanes().empty());
    PMidiControllerView* lane = lanes().front();
    const Veltraxon::Point corner(0, 0);
    for (int32 scrolled : {0, 120})
    {
        SCOPED_TRACE(scrolled);
        scrollGrid(scrolled);
        EXPECT_EQ(inRoot(grid, corner).x, 0) << "the row's time origin";
        EXPECT_EQ(inRoot(grid, corner).x, inRoot(lane, corner).x);
        EXPECT_EQ(grid->getFrameRect().getWidth(), unit->getEditorRoot()->getFrameRect().getWidth());
        EXPECT_EQ(inRoot(grid, corner).y, -scrolled);
        // The keys' frame (the keyboard's own border included) beside the
        // grid's.
        Veltraxon::Point gridTop(0, 0), keysTop(keys->getFrameRect().left, keys->getFrameRect().top);
        grid->toWindowCoords(gridTop);
        keys->getParent()->toWindowCoords(keysTop);
        EXPECT_EQ(gridTop.y, keysTop.y) << "the keys beside their rows";
        EXPECT_EQ(keys->getFrameRect().getHeight(), grid->getFrameRect().getHeight());
    }
}

TEST_F(KeyTrackEditControllerTest, EntriesOfTheRowReachTheInnerViewsInTheirOwnCoordinates)
{
    auto* first = new MMidiNote(64, 100);
    first->setStart(2.0);
    first->setLength(1.0);
    midiViewerInsert(parts[0]->getChildNode(), first);
    auto* second = new MMidiNote(67, 90);
    second->setStart(6.0);
    second->setLength(1.0);
    midiViewerInsert(parts[0]->getChildNode(), second);
    ASSERT_TRUE(open(300));
    auto* grid = static_cast<PKeyEditViewer*>(unit->getViewer());
    UView* parent = grid->getParent();
    while (parent && !parent->isA("UScrollView"))
        parent = parent->getParent();
    ASSERT_NE(parent, nullptr);
    auto* scroll = static_cast<UScrollView*>(parent);
    UView* root = unit->getEditorRoot();
    auto inRoot = [&](UView* view, Veltraxon::Point at)
    {
        Veltraxon::Point corner(0, 0), rootCorner(0, 0);
        view->toWindowCoords(corner);
        root->toWindowCoords(rootCorner);
        return Veltraxon::Point(at.x + corner.x - rootCorner.x, at.y + corner.y - rootCorner.y);
    };
    int32 topAt = 0;
    for (int32 scrolled : {0, 120})
    {
        SCOPED_TRACE(scrolled);
        scroll->getScrollValue(true)->setValue(scrolled);
        FDependencies::instance()->flushDeferred();
        // Vertical only: a pitch's row in the root follows the scroll, and
        // the row answers the same pitch.
        int32 y = -1, pitch = -1;
        ASSERT_TRUE(unit->yOfValue(64, y));
        EXPECT_EQ(y, inRoot(grid, Veltraxon::Point(0, grid->yOfPitch(64))).y);
        if (scrolled == 0)
            topAt = y;
        else
            EXPECT_NE(y, topAt) << "the row moved with the scroll";
        ASSERT_TRUE(unit->laneAt(y, pitch));
        EXPECT_EQ(pitch, 64);
    }
    // The pitch name only where the grid shows its rows.
    URect shown;
    ASSERT_TRUE(grid->getVisibleRect(shown));
    const int32 visibleTop = inRoot(grid, Veltraxon::Point(0, shown.top)).y;
    Veltraxon::String name, expected;
    ASSERT_TRUE(unit->getPitchName(visibleTop, name));
    grid->getPitchName(shown.top, expected);
    EXPECT_EQ(std::u16string(name.text16()), std::u16string(expected.text16()));
    EXPECT_FALSE(unit->getPitchName(visibleTop - 1, name)) << "above the grid's visible rows";
    EXPECT_FALSE(unit->getPitchName(root->getFrameRect().getHeight(), name)) << "in the part strip";

    // The track list's time scale reaches every inner view, and the root
    // takes its width, its left edge kept.
    auto* scale = new PTimeScale;
    // Both notes within the grid's first 100 pixels.
    scale->setZoom(0.2);
    scale->setEnd(TTime(TTimeDomain::secondsDomain, 80.0));
    EXPECT_TRUE(unit->setTimeScale(scale));
    EXPECT_EQ(grid->getTimeScale(), scale);
    EXPECT_EQ(lanes().front()->getTimeScale(), scale);
    EXPECT_EQ(unit->getPartStrip()->getTimeScale(), scale);
    int32 x0 = 0, x1 = 0;
    scale->timeToPixel(scale->getOrigin(), x0);
    scale->timeToPixel(scale->getEnd(), x1);
    ASSERT_NE(root->getFrameRect().getWidth(), x1 - x0) << "the fixture's row is narrower";
    const int32 left = root->getFrameRect().left;
    EXPECT_TRUE(unit->refreshTimeScale());
    EXPECT_EQ(root->getFrameRect().getWidth(), x1 - x0);
    EXPECT_EQ(root->getFrameRect().left, left);
    EXPECT_FALSE(unit->refreshTimeScale()) << "nothing changed the second time";

    // A point: the note under the root's point of its image.
    grid->scrollToNotes(true);
    URect image;
    ASSERT_TRUE(grid->getEventRect(first, partContexts[0], image));
    const Veltraxon::Point centre =
        inRoot(grid, Veltraxon::Point((image.left + image.right) / 2, (image.top + image.bottom) / 2));
    MEvent* hit = nullptr;
    MContext* context = nullptr;
    EXPECT_TRUE(unit->eventAt(centre, hit, context));
    EXPECT_EQ(hit, first);

    // A rectangle: the root's rectangle around the first image finds that
    // note, none of the second.
    const Veltraxon::Point corner = inRoot(grid, Veltraxon::Point(image.left, image.top));
    CmArray found;
    const Veltraxon::Rect around(corner.x, corner.y, corner.x + image.getWidth(), corner.y + image.getHeight());
    EXPECT_TRUE(unit->collectEvents(around, found));
    EXPECT_NE(found.indexOfIdentical(first), -1);
    EXPECT_EQ(found.indexOfIdentical(second), -1);

    // Union: the selection's rectangle holds the selected note's image in
    // the grid and its bar in the velocity lane.
    first->setSelected(true);
    URect selected;
    ASSERT_TRUE(unit->selectionRect(nullptr, selected));
    URect bar;
    PMidiControllerView* velocities = lanes().front();
    ASSERT_TRUE(velocities->getEventRect(first, partContexts[0], bar));
    const Veltraxon::Point barCorner = inRoot(velocities, Veltraxon::Point(bar.left, bar.top));
    const Veltraxon::Point imageEnd(corner.x + image.getWidth() - 1, corner.y);
    const Veltraxon::Point barEnd(barCorner.x, barCorner.y + bar.getHeight() - 1);
    for (const Veltraxon::Point& at : {corner, imageEnd, barCorner, barEnd})
        EXPECT_TRUE(Veltraxon::Rect(selected).pointInside(at)) << at.x << "," << at.y;
    first->setSelected(false);
    EXPECT_FALSE(unit->selectionRect(nullptr, selected)) << "nothing selected";

    // A selection change reaches the grid and every lane, which show the
    // selection again once it is done; the part strip is left alone.
    GSelection* selection = grid->getSelection();
    ASSERT_NE(selection, nullptr);
    std::vector<PTimeView*> views = {grid};
    for (PMidiControllerView* lane : lanes())
        views.push_back(lane);
    for (PTimeView* view : views)
        view->setViewerFlag(PTimeView::kSelectionShown, false);
    unit->getPartStrip()->setViewerFlag(PTimeView::kSelectionShown, false);
    EXPECT_TRUE(unit->beginSelectionChange(selection));
    EXPECT_TRUE(unit->endSelectionChange(selection));
    for (PTimeView* view : views)
        EXPECT_TRUE(view->hasViewerFlag(PTimeView::kSelectionShown));
    EXPECT_FALSE(unit->getPartStrip()->hasViewerFlag(PTimeView::kSelectionShown));

    // A drag that started in a lane is the row's own; one from elsewhere not.
    auto* fromLane = new UDragPack(first, velocities, 0);
    auto* fromElsewhere = new UDragPack(first, root, 0);
    EXPECT_TRUE(unit->takesDrag(fromLane));
    EXPECT_FALSE(unit->takesDrag(fromElsewhere));
    EXPECT_FALSE(unit->takesDrag(nullptr));
    fromLane->releaseRef();
    fromElsewhere->releaseRef();

    scale->releaseRef();
    // Union: the span covers both notes (12 s to 17 s in the project);
    // nearest: the note edge closest to the time asked.
    TTime start, end;
    ASSERT_TRUE(unit->eventsSpan(start, end));
    EXPECT_LE(start.seconds(), 12.0);
    EXPECT_GE(end.seconds(), 17.0);
    double nearest = -1.0;
    ASSERT_TRUE(unit->nearestEventTime(nearest, 17.3, false));
    EXPECT_DOUBLE_EQ(nearest, 17.0);
}

// A switch as a click changes it: its notice goes out on the next pass.
void switchTo(UValue* value, int32 state)
{
    value->setValue(state);
    FDependencies::instance()->flushDeferred();
}

// The open in-track tool bars, by the controller their view serves.
std::vector<IController*> openToolbars()
{
    std::vector<IController*> out;
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (UWindow* shown = UDesktop::getWindow(i);
            shown && shown->isA("UPopupWindow") && shown->countSubViews() > 0)
            if (UView* top = shown->getSubView(0); top->isA("UBaseView"))
                out.push_back(static_cast<UBaseView*>(top)->getController());
    return out;
}

TEST_F(KeyTrackEditControllerTest, TheToolsSwitchOpensAndClosesOneToolBarForAllTrackEditors)
{
    ASSERT_TRUE(open(300));
    auto* face = static_cast<IController*>(unit);
    UValue* tools = unit->findValue("popupToolbar");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(unit->findValue("popupToolbar"), tools) << "one switch, made once";
    ASSERT_TRUE(openToolbars().empty());
    switchTo(tools, 1);
    EXPECT_EQ(openToolbars(), std::vector<IController*>{face});
    switchTo(tools, 0);
    EXPECT_TRUE(openToolbars().empty()) << "the second change closes it";

    // Another track's editor opening its tool bar closes this one's.
    switchTo(tools, 1);
    CmLinkedList contexts;
    contexts.add(partContexts[0]);
    auto* other = new MKeyTrackEditController(contexts);
    switchTo(other->findValue("popupToolbar"), 1);
    EXPECT_EQ(openToolbars(), std::vector<IController*>{static_cast<IController*>(other)});
    switchTo(other->findValue("popupToolbar"), 0);
    EXPECT_TRUE(openToolbars().empty());
    other->releaseRef();
}

TEST_F(KeyTrackEditControllerTest, ThePointerOverTheRowIsHeardByTheViewUnderItInItsCoordinates)
{
    ASSERT_TRUE(open(300));
    auto* grid = static_cast<PKeyEditViewer*>(unit->getViewer());
    UView* scroll = grid->getParent();
    while (scroll && !scroll->isA("UScrollView"))
        scroll = scroll->getParent();
    ASSERT_NE(scroll, nullptr);
    static_cast<UScrollView*>(scroll)->getScrollValue(true)->setValue(120);
    FDependencies::instance()->flushDeferred();
    UView* root = unit->getEditorRoot();
    auto inRoot = [&](UView* view, Veltraxon::Point at)
    {
        Veltraxon::Point corner(0, 0), rootCorner(0, 0);
        view->toWindowCoords(corner);
        root->toWindowCoords(rootCorner);
        return Veltraxon::Point(at.x + corner.x - rootCorner.x, at.y + corner.y - rootCorner.y);
    };
    UValue* pitch = unit->findValue("mouseNoteValue");
    ASSERT_NE(pitch, nullptr);
    URect shown;
    ASSERT_TRUE(grid->getVisibleRect(shown));
    const int32 middle = (shown.top + shown.bottom) / 2;
    const Veltraxon::Point overGrid = inRoot(grid, Veltraxon::Point(shown.left + 20, middle));

    unit->onMouseEnter(overGrid);
    unit->onMouseMove(overGrid);
    EXPECT_EQ(unit->getHoverView(), grid);
    EXPECT_EQ(pitch->getValue(), grid->pitchAtY(middle)) << "the pitch of the row under the pointer";
    EXPECT_TRUE(pitch->isEnabled());

    // Into the lane: the grid hears it leave.
    PMidiControllerView* lane = lanes().front();
    const Veltraxon::Point overLane =
        inRoot(lane, Veltraxon::Point(20, lane->getFrameRect().getHeight() / 2));
    unit->onMouseMove(overLane);
    EXPECT_EQ(unit->getHoverView(), lane);
    EXPECT_FALSE(pitch->isEnabled());

    // A lane taken away while the pointer is on it is no hover view any more.
    unit->removeLane(lane);
    EXPECT_EQ(unit->getHoverView(), nullptr);
    unit->onMouseEnter(overGrid);
    EXPECT_EQ(unit->getHoverView(), grid);
    unit->onMouseLeave(overGrid);
    EXPECT_EQ(unit->getHoverView(), nullptr);
    EXPECT_FALSE(pitch->isEnabled());
}

TEST_F(KeyTrackEditControllerTest, ADragPreviewsThePitchUnderItOnlyWithEditFeedbackAndStopsWhenAsked)
{
    auto* note = new MMidiNote(64, 100);
    note->setStart(2.0);
    note->setLength(1.0);
    midiViewerInsert(parts[0]->getChildNode(), note);
    ASSERT_TRUE(open(300));
    auto* grid = static_cast<PKeyEditViewer*>(unit->getViewer());
    UValue* feedback = PMidiSetup::instance()->findValue("editFeedback");
    ASSERT_NE(feedback, nullptr);
    const int32 saved = feedback->getValue();
    URect shown;
    ASSERT_TRUE(grid->getVisibleRect(shown));
    UView* root = unit->getEditorRoot();
    Veltraxon::Point corner(0, 0), rootCorner(0, 0);
    grid->toWindowCoords(corner);
    root->toWindowCoords(rootCorner);
    auto rootPointOfRow = [&](int32 y)
    { return Veltraxon::Point(shown.left + 10 + corner.x - rootCorner.x, y + corner.y - rootCorner.y); };
    const int32 upper = shown.top + shown.getHeight() / 3;
    const int32 lower = shown.top + 2 * shown.getHeight() / 3;
    ASSERT_NE(grid->pitchAtY(upper), grid->pitchAtY(lower));

    // The clicked note is what a drag sounds like; no preview left over.
    grid->playFeedback(false, nullptr, nullptr, false, false);
    feedback->setValue(0);
    grid->eventClicked(note, false);
    unit->playPitchAt(rootPointOfRow(upper), nullptr);
    EXPECT_EQ(PMidiViewer::getPreviewPitch(), -1) << "no feedback while it is off";
    feedback->setValue(1);
    unit->playPitchAt(rootPointOfRow(upper), nullptr);
    EXPECT_EQ(PMidiViewer::getPreviewPitch(), grid->pitchAtY(upper));
    unit->playPitchAt(rootPointOfRow(lower), nullptr);
    EXPECT_EQ(PMidiViewer::getPreviewPitch(), grid->pitchAtY(lower));
    EXPECT_TRUE(unit->stopFeedbackNote());
    EXPECT_EQ(PMidiViewer::getPreviewPitch(), -1);
    EXPECT_TRUE(unit->stopHeldFeedback());
    feedback->setValue(saved);
}

TEST_F(KeyTrackEditControllerTest, PartsWithoutAContextGetOneAndTheTracksControllerIsAskedForOnce)
{
    // A locked part stays out, as the track list leaves it out of editing.
    auto* locked = new MMidiPartEvent(u"Locked", TTimeDomain());
    locked->setStart(80.0);
    locked->setLength(5.0);
    locked->setLockFlag(MEvent::kLocked, true);
    midiViewerInsert(trackContent, locked);
    CmLinkedList contexts;
    contexts.add(partContexts[0]);
    contexts.add(partContexts[2]);
    auto* editor = new MKeyTrackEditController(contexts);
    for (uint16 ownership : {uint16(1), uint16(2)})
    {
        SCOPED_TRACE(ownership);
        CmArray made;
        made.ownership = ownership;
        editor->collectPartContexts(made);
        ASSERT_EQ(made.count(), 1) << "only the middle part has no context";
        auto* context = dynamic_cast<MEditContext*>(made.at(0));
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->getOwner(), parts[1]);
        EXPECT_EQ(context->getParent(), partContexts[0]->getParent());
    }

    // "trackevent": the controller the track keeps, asked for once.
    auto* kept = new CmObject;
    ASSERT_TRUE(static_cast<MEvent::IDList*>(track)->setObject(MEvent::kControllerId, kept, 1, 3));
    EXPECT_EQ(editor->findSubController("trackevent"), kept);
    static_cast<MEvent::IDList*>(track)->removeAttribute(MEvent::kControllerId);
    EXPECT_EQ(editor->findSubController("trackevent"), kept) << "the first answer is kept";
    editor->releaseRef();

    auto* bare = new MKeyTrackEditController(CmLinkedList());
    CmArray none;
    none.ownership = 1;
    bare->collectPartContexts(none);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(bare->findSubController("trackevent"), nullptr);
    bare->releaseRef();
}

TEST_F(KeyTrackEditControllerTest, OpenCloseEditorOnTheSelectedTrackAsksForItsPlainRow)
{
    ASSERT_TRUE(open(300));
    const auto interpret = [&]
    {
        GAction action("Edit", "Open/Close Editor");
        FMessage message("Interpret");
        message.setObject("Action", &action, 0);
        return unit->notify(message);
    };
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    // Unselected: left to the key editor; nothing is posted.
    interpret();
    messenger->deliverMessages();
    messenger->deliverMessages();
    EXPECT_TRUE(window->posted.empty());

    track->setSelected(true);
    EXPECT_TRUE(interpret());
    messenger->deliverMessages();
    messenger->deliverMessages();
    ASSERT_EQ(window->posted.size(), 1u);
    EXPECT_EQ(window->posted[0].state, 0);
    EXPECT_EQ(window->posted[0].tracks, 1);
    EXPECT_EQ(window->posted[0].first, track);
    track->setSelected(false);
}

// A note whose snap point lies half a second after its start.
class SnapPointNote : public MMidiNote
{
public:
    using MMidiNote::MMidiNote;
    double getSnapOffset() const override { return 0.5; }
};

// A musical ruler of 120 beats a minute (960 ticks a second, 4/4 bars of
// 2 s) over the row, and the first part's grid in sixteenths.
class KeyTrackEditSnapTest : public KeyTrackEditControllerTest
{
protected:
    void SetUp() override
    {
        KeyTrackEditControllerTest::SetUp();
        tempo = new TLocalTempoTrack;
        tempo->addTab(new TTempoTab(0.5f, 0.0, 0.0, TTempoTab::kJump));
        signature = new TDefaultSignatureTrack;
        root->tempo = tempo;
        root->signature = signature;
        parts[0]->getQuantize()->setGrid(4);
        parts[0]->getQuantize()->setType(MGridQuantize::kStraight);
        scale = new PTimeScale;
        scale->setTracks(tempo, signature);
        scale->setDisplayFormat(TTimeDomain::kMusical);
        // 60 s over 600 pixels: the grid's positions lie a half note apart.
        scale->setZoom(0.1);
        scale->setEnd(TTime(TTimeDomain::secondsDomain, 60.0));
    }
    void TearDown() override
    {
        if (unit) unit->setController(nullptr);
        close();
        owner->releaseRef();
        scale->releaseRef();
        root->tempo = nullptr;
        root->signature = nullptr;
        KeyTrackEditControllerTest::TearDown();
        tempo->release();
        signature->release();
    }
    double ticksOf(const TTime& time) const { return time.convertTo(TTimeDomain(tempo, signature)); }
    TTime ticks(double value) const { return TTime(TTimeDomain(tempo, signature), value); }

    TLocalTempoTrack* tempo = nullptr;
    TDefaultSignatureTrack* signature = nullptr;
    PTimeScale* scale = nullptr;
    PTimeEditController* owner = new PTimeEditController;
};

TEST_F(KeyTrackEditSnapTest, TimesAndPointsOfTheRowLandOnTheGridsMusicalPositionsAndRows)
{
    ASSERT_TRUE(open(300));
    ASSERT_TRUE(unit->setTimeScale(scale));
    // A controller with its snap switch on and no snapper of its own: the
    // grid snaps to its part's positions.
    unit->setController(owner);
    owner->getSnapValue()->setValue(1);
    owner->setSnapper(nullptr);
    auto* grid = static_cast<PKeyEditViewer*>(unit->getViewer());
    ASSERT_TRUE(scale->getDomain().isMusical());
    scrollGrid(120);
    URect shown;
    ASSERT_TRUE(grid->getVisibleRect(shown));
    const int32 middle = (shown.top + shown.bottom) / 2;

    // A time between two grid positions goes to one of them, as the grid
    // snaps it at the same row.
    TTime time = ticks(1400.0);
    TTime direct = time;
    const int32 rootRow = inRoot(grid, Veltraxon::Point(0, middle)).y;
    ASSERT_TRUE(unit->snapTime(time, rootRow, nullptr, 0));
    ASSERT_TRUE(grid->snapTime(direct, middle, nullptr, 0));
    EXPECT_DOUBLE_EQ(ticksOf(time), ticksOf(direct));
    EXPECT_NE(ticksOf(time), 1400.0) << "nothing snapped";
    const double step = parts[0]->getQuantize()->getStep();
    EXPECT_NEAR(std::remainder(ticksOf(time), step), 0.0, 1e-6) << ticksOf(time);

    // A point of the grid: its time on a grid position, its row the top of
    // the pitch under it, both in the root's coordinates.
    int32 x = 0;
    grid->timeToPixel(ticks(1400.0), x);
    Veltraxon::Point local(x, middle);
    const Veltraxon::Point asked = inRoot(grid, local);
    Veltraxon::Point snapped = asked;
    ASSERT_TRUE(unit->snapPoint(snapped, nullptr));
    ASSERT_TRUE(grid->snapPoint(local, nullptr));
    const Veltraxon::Point expected = inRoot(grid, local);
    EXPECT_EQ(snapped.x, expected.x);
    EXPECT_EQ(snapped.y, expected.y);
    EXPECT_NE(snapped.x, asked.x) << "the time did not move";
    int32 before = -1, after = -1;
    ASSERT_TRUE(unit->laneAt(asked.y, before));
    ASSERT_TRUE(unit->laneAt(snapped.y, after));
    EXPECT_EQ(after, before) << "the point left its pitch";

    // With a snapper the time under a note's row goes to the note's snap
    // point; the row is the root's, the grid's lies lower by the scroll.
    auto* note = new SnapPointNote(64, 100);
    note->setStart(2.0);
    note->setLength(2.0);
    midiViewerInsert(parts[0]->getChildNode(), note);
    auto* snapper = new PSnapper(owner);
    snapper->setMode(PSnapper::kEvents);
    owner->setSnapper(snapper);
    snapper->releaseRef();
    int32 noteRow = -1;
    ASSERT_TRUE(unit->yOfValue(64, noteRow));
    int32 otherRow = -1;
    ASSERT_TRUE(unit->yOfValue(76, otherRow));
    TTime onNote(TTimeDomain::secondsDomain, 13.0);
    ASSERT_TRUE(unit->snapTime(onNote, noteRow + 1, nullptr, 0));
    EXPECT_NEAR(onNote.seconds(), 12.5, 1e-6);
    TTime offNote(TTimeDomain::secondsDomain, 13.0);
    unit->snapTime(offNote, otherRow + 1, nullptr, 0);
    EXPECT_NE(offNote.seconds(), 12.5) << "another row snapped to the note";

    // Below every view of the row nothing snaps it.
    Veltraxon::Point outside(asked.x, unit->getEditorRoot()->getFrameRect().getHeight() + 10);
    const Veltraxon::Point kept = outside;
    EXPECT_FALSE(unit->snapPoint(outside, nullptr));
    EXPECT_EQ(outside.x, kept.x);
    EXPECT_EQ(outside.y, kept.y);
}

TEST_F(KeyTrackEditControllerTest, SelectionDisplayObjectsClicksAndDropsReachTheInnerViews)
{
    auto* first = new MMidiNote(64, 100);
    first->setStart(2.0);
    first->setLength(1.0);
    midiViewerInsert(parts[0]->getChildNode(), first);
    auto* second = new MMidiNote(67, 90);
    second->setStart(6.0);
    second->setLength(1.0);
    midiViewerInsert(parts[0]->getChildNode(), second);
    ASSERT_TRUE(open(300));
    auto* grid = static_cast<PKeyEditViewer*>(unit->getViewer());
    // Both notes within the first 100 pixels of the row.
    auto* scale = new PTimeScale;
    scale->setZoom(0.2);
    scale->setEnd(TTime(TTimeDomain::secondsDomain, 80.0));
    ASSERT_TRUE(unit->setTimeScale(scale));
    scale->releaseRef();
    grid->scrollToNotes(true);
    PMidiControllerView* velocities = lanes().front();
    std::vector<PTimeView*> views = {grid, velocities, unit->getPartStrip()};

    // The selection shown: every inner view, the part strip too.
    for (bool state : {false, true})
    {
        unit->setSelectionNoted(state);
        for (size_t i = 0; i < views.size(); ++i)
            EXPECT_EQ(views[i]->hasViewerFlag(PTimeView::kSelectionShown), state)
                << "grid, lane, strip: " << i;
    }

    // An object's rectangle is the union of the note's image and its bar,
    // whether selected or not.
    URect image, bar, reported;
    ASSERT_TRUE(grid->getEventRect(first, partContexts[0], image));
    ASSERT_TRUE(velocities->getEventRect(first, partContexts[0], bar));
    ASSERT_TRUE(unit->getObjectRect(first, reported));
    const Veltraxon::Point imageCorner = inRoot(grid, Veltraxon::Point(image.left, image.top));
    const Veltraxon::Point imageEnd = inRoot(grid, Veltraxon::Point(image.right - 1, image.bottom - 1));
    const Veltraxon::Point barEnd = inRoot(velocities, Veltraxon::Point(bar.right - 1, bar.bottom - 1));
    for (const Veltraxon::Point& at : {imageCorner, imageEnd, barEnd})
        EXPECT_TRUE(Veltraxon::Rect(reported).pointInside(at)) << at.x << "," << at.y;
    EXPECT_FALSE(
        Veltraxon::Rect(reported).pointInside(inRoot(grid, Veltraxon::Point(image.left - 1, image.top))))
        << "wider than the note";
    EXPECT_FALSE(unit->getObjectRect(parts[1], reported)) << "a part is no event of the views";
    EXPECT_FALSE(unit->getObjectRect(nullptr, reported));

    // Drops: the grid decides, at the root's point.
    auto* dropped = new MMidiNote(60, 80);
    const Veltraxon::Point overGrid = inRoot(grid, Veltraxon::Point(image.left, image.top));
    EXPECT_EQ(unit->acceptsObject(overGrid, dropped),
              grid->acceptsObject(Veltraxon::Point(image.left, image.top), dropped));
    EXPECT_TRUE(unit->acceptsObject(overGrid, dropped));
    CmArray notAnEvent;
    EXPECT_FALSE(unit->acceptsObject(overGrid, &notAnEvent));
    dropped->releaseRef();

    // A click: the front viewer hears it; held, the viewer under the
    // pointer, wherever that lies in the window.
    UValue* feedback = PMidiSetup::instance()->findValue("editFeedback");
    ASSERT_NE(feedback, nullptr);
    const int32 saved = feedback->getValue();
    feedback->setValue(0); // nothing sounds
    grid->setFeedbackEvent(nullptr, nullptr);
    EXPECT_TRUE(unit->eventClicked(first, false));
    EXPECT_EQ(grid->getFeedbackNote(), first);
    const auto pointerAt = [&](UView* view, Veltraxon::Point at)
    {
        view->toWindowCoords(at);
        Platform::DisplayEvent motion;
        motion.kind = Platform::DisplayEventKind::kMotion;
        motion.x = at.x;
        motion.y = at.y;
        window->deliverPointer(motion);
    };
    pointerAt(velocities, Veltraxon::Point(20, bar.top));
    EXPECT_FALSE(unit->eventClicked(second, true)) << "a lane plays no click";
    EXPECT_EQ(grid->getFeedbackNote(), first);
    URect secondImage;
    ASSERT_TRUE(grid->getEventRect(second, partContexts[0], secondImage));
    pointerAt(grid, Veltraxon::Point(secondImage.left + 1, secondImage.top + 1));
    EXPECT_TRUE(unit->eventClicked(second, true));
    EXPECT_EQ(grid->getFeedbackNote(), second);
    feedback->setValue(saved);

    // The grid is made growing the parts to what is edited in them.
    EXPECT_TRUE(unit->isInPlaceViewFlag());
    grid->setOption(MEventViewer::kShowEditFeedback, false);
    EXPECT_FALSE(unit->isInPlaceViewFlag());
    grid->setOption(MEventViewer::kShowEditFeedback, true);
}

TEST_F(KeyTrackEditControllerTest, WithoutItsViewsTheRowAnswersNothing)
{
    CmLinkedList contexts;
    contexts.add(partContexts[0]);
    auto* closed = new MKeyTrackEditController(contexts);
    Veltraxon::Point point(10, 10);
    TTime time(TTimeDomain::secondsDomain, 3.3);
    URect rect;
    auto* note = new MMidiNote(60, 80);
    EXPECT_FALSE(closed->snapTime(time, 10, nullptr, 0));
    EXPECT_DOUBLE_EQ(time.seconds(), 3.3);
    EXPECT_FALSE(closed->snapPoint(point, nullptr));
    EXPECT_FALSE(closed->getObjectRect(note, rect));
    EXPECT_FALSE(closed->eventClicked(note, false));
    EXPECT_FALSE(closed->eventClicked(note, true));
    EXPECT_FALSE(closed->acceptsObject(point, note));
    EXPECT_FALSE(closed->isInPlaceViewFlag());
    EXPECT_EQ(closed->newEventIterator(0, nullptr), nullptr);
    closed->setSelectionNoted(true);
    note->releaseRef();
    closed->releaseRef();
}

// The track list walks a row's events (select all, select in range) with
// the row's accessor: it must give what any view of the row shows.
TEST_F(KeyTrackEditControllerTest, TheRowsEventsAreWhatAnyOfItsViewsShows)
{
    MDataNode* content = parts[0]->getChildNode();
    auto* note = new MMidiNote(60, 100);
    auto* volume = new MMidiController(7, 100);
    auto* modulation = new MMidiController(1, 20);
    auto* bend = new MMidiPitchBend(0, 80);
    double start = 1.0;
    for (MEvent* event : std::initializer_list<MEvent*>{note, volume, modulation, bend})
    {
        event->setStart(start++);
        midiViewerInsert(content, event);
    }
    ASSERT_TRUE(open(300));
    auto* setup = new PControllerLaneSetup;
    setup->addLane(40, PMidiControllerView::kVelocityLane, 0);
    setup->addLane(40, PMidiControllerView::kControllerLane, 7);
    unit->applyLaneSetup(*setup);
    setup->releaseRef();
    ASSERT_EQ(lanes().size(), 2u);

    const auto walk = [&]
    {
        std::vector<MEvent*> out;
        MAccessor* events = unit->newEventIterator(0, partContexts[0]);
        if (!events) return out;
        events->first();
        while (MEvent* event = events->next())
            out.push_back(event);
        events->release();
        return out;
    };
    EXPECT_EQ(walk(), (std::vector<MEvent*>{note, volume}));
    EXPECT_EQ(walk(), (std::vector<MEvent*>{note, volume})) << "the second call sees the same";
    unit->removeLane(lanes().back());
    EXPECT_EQ(walk(), std::vector<MEvent*>{note}) << "the removed lane's controller stays out";
}

TEST_F(KeyTrackEditControllerTest, ClosingTellsTheTrackItsActivePartIsNoLongerEdited)
{
    for (int64 active : {0, 2})
    {
        SCOPED_TRACE(active);
        ASSERT_TRUE(open(300));
        unit->selectActiveContext(active);
        ASSERT_EQ(unit->getFirstContext()->getOwner(), parts[active]);
        trackData->calls.clear();
        close();
        ASSERT_FALSE(trackData->calls.empty());
        EXPECT_EQ(trackData->calls.back().part, parts[active]);
        EXPECT_FALSE(trackData->calls.back().current);
        EXPECT_TRUE(trackData->calls.back().flag);
        static_cast<MEvent::IDList*>(track)->removeAttribute(MKeyTrackEditController::kInPlaceStateId);
    }
}

} // namespace
