// The key editor: its default layout (key column beside the note grid, one
// vertical scroll for both), the title naming every edited part, and the
// display-transpose switch all open key editors follow.

#include "tessel/tests/editors/midi/midiviewertesting.h"
#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "base/actions/gaction.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalueproxy.h"
#include "base/settings/fdefaultpool.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/info/pselectioninfoview.h"
#include "editors/midi/mkeyeditcontroller.h"
#include "editors/midi/pmidieditorquantizevalue.h"
#include "editors/midi/pmidiscaleview.h"
#include "editors/timescale/ptimescale.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ucontrol.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessenger.h"
#include "editors/midi/pcontrollerlanememory.h"
#include "gui/controls/uoptiontoggle.h"
#include "gui/description/fviewnode.h"
#include "gui/presets/fpresetlist.h"
#include "gui/prompt/ucommondialog.h"
#include "editors/midi/pmidicontrollerselectview.h"
#include "editors/midi/pmidicontrollerview.h"
#include "gui/layout/useparatorview.h"
#include "gui/menus/umenu.h"
#include "midi/functions/mmidiactioninterpreter.h"
#include "midi/pmidievent.h"
#include "midi/trackservices/pmidistepinput.h"
#include "midi/setup/pcontrollerlanesetup.h"
#include "midi/setup/pmidisetup.h"
#include "midi/views/pkeyboardview.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <tuple>
#include <memory>
#include <vector>
#include <string>

namespace
{

using MidiViewerTesting::midiViewerInsert;

// A track with three MIDI parts ("Verse", "Chorus", "Bridge") and key
// editors opened on them in windows of their own.
class KeyEditControllerTest : public TimeEditTesting::EditorTest
{
protected:
    // What open() hands back. The fixture holds one reference each to the controller and the
    // window, which TearDown releases. The unit is borrowed: addUnit gives it to the controller,
    // and no test releases it.
    struct Editor
    {
        MTimeEditController* controller = nullptr;
        MKeyEditController* unit = nullptr;
        UWindow* window = nullptr;
    };

    void SetUp() override
    {
        // The start-up first, so that the program's transport device is the
        // one the editor fixture puts aside and gives back.
        FInitializer::runAll();
        EditorTest::SetUp();
        // Builds the project tree from the top: the root, the "Tracks" list, the track, the
        // track's content, then the parts. Each list is told its root by hand once it is attached,
        // and so is each part's own child node further down.
        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        midiViewerInsert(top, track);
        trackContent->setRoot(root);
        // The contexts nest as the tree does: a part's context is made from the track's, and the
        // track's from the root's. Editors are opened on the part contexts, so these have to
        // outlive each editor.
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        const char16* names[] = {u"Verse", u"Chorus", u"Bridge"};
        // The parts start at 10, 30 and 50 and are 10 long, so they never overlap. For i = 2 the
        // start is 10 + 20 * 2 = 50 and the part ends at 60.
        for (int32 i = 0; i < 3; ++i)
        {
            parts[i] = new MMidiPartEvent(names[i], TTimeDomain());
            parts[i]->setStart(10.0 + 20.0 * i);
            parts[i]->setLength(10.0);
            midiViewerInsert(trackContent, parts[i]);
            parts[i]->getChildNode()->setRoot(root);
            partContexts[i] = new MEditContext(*trackContext, parts[i]);
        }
        // The transpose switch is one value for all key editors, not a member of one. It is set
        // back here and again in TearDown, and flushed, so that a test that leaves it on cannot
        // change how the next one's editors open.
        MKeyEditController::getDisplayTransposeValue()->setValue(0);
        FDependencies::instance()->flushDeferred();
        // Editors closed by earlier tests keep their zoom as the default.
        FDefaultPool::instance()->setFloat(MMidiEditController::kDefaultsGroup, "Vertical Zoom", 1.0);
    }
    // Takes things down in the reverse order of their making: editors, then the contexts they were
    // opened on, then the tree. The track and the parts get no release of their own, having been
    // inserted into the tree. Subclasses call this last, after releasing what they added.
    void TearDown() override
    {
        for (Editor& editor : editors)
        {
            editor.window->hide();
            editor.window->releaseRef();
            editor.controller->releaseRef();
        }
        MKeyEditController::getDisplayTransposeValue()->setValue(0);
        FDependencies::instance()->flushDeferred();
        for (MEditContext* context : partContexts)
            context->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
        EditorTest::TearDown();
    }

    // Opens an editor on the parts in the order given, which matters: the first one heads the
    // window title. The height is that of the window and of the main view alike. The editor stays
    // open until TearDown unless the test closes it and takes it out of the list itself.
    Editor& open(const std::vector<int32>& partIndices, int32 height = 400)
    {
        CmLinkedList contexts;
        for (int32 i : partIndices)
            contexts.add(partContexts[i]);
        Editor editor;
        editor.unit = new MKeyEditController(contexts);
        editor.controller = new MTimeEditController;
        // The unit joins the controller before the main view is made, because that view holds the
        // unit's grid and key column. The window is shown next, and "Before Open" comes last, sent
        // by hand to the controller as the final step of opening.
        editor.controller->addUnit(editor.unit);
        editor.window = new UWindow(URect(0, 0, 600, height), u"key editor");
        editor.window->addView(editor.controller->createMainView(URect(0, 0, 600, height)));
        editor.window->show();
        FMessage message("Before Open");
        editor.controller->notify(message);
        // The struct of pointers is copied into the deque, and the reference returned is to that
        // copy, not to the local one.
        editors.push_back(editor);
        return editors.back();
    }

    // googletest makes a new fixture object for each test, so these initializers give every test a
    // tree of its own before SetUp runs.
    ViewerTesting::ViewRoot* root = new ViewerTesting::ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MidiPartTesting::PartTestTrack* track = nullptr;
    MMidiPartEvent* parts[3] = {};
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContexts[3] = {};
    // References to its elements stay valid as editors are opened.
    std::deque<Editor> editors;
};

// A view's frame (its frame lines included) in window coordinates.
URect keyEditFrameInWindow(UView* view)
{
    // A frame is given in its parent's coordinates, so the parent converts the corner; a view
    // without a parent keeps its own numbers. The size is carried over unchanged. A frame (50, 20,
    // 400, 300) in a parent whose origin lies at (0, 24) in the window gives (50, 44, 400, 324).
    URect r = view->getFrameRect();
    Veltraxon::Point corner(r.left, r.top);
    if (UView* parent = view->getParent()) parent->toWindowCoords(corner);
    return URect(corner.x, corner.y, corner.x + r.getWidth(), corner.y + r.getHeight());
}

// Checks the layout in three stages: the frames of column and grid meet, the keys line up with the
// rows, and both views scroll through one value. The same line-up check is repeated after each
// scroll.
TEST_F(KeyEditControllerTest, KeyColumnSitsRightLeftOfTheGridAndScrollsWithIt)
{
    Editor& editor = open({0});
    PMidiScaleView* column = editor.unit->getKeyColumn();
    UScrollView* grid = editor.unit->getGridScrollView();
    ASSERT_NE(column, nullptr);
    ASSERT_NE(grid, nullptr);
    PKeyEditViewer* notes = static_cast<PKeyEditViewer*>(editor.unit->getViewer());
    ASSERT_NE(notes, nullptr);
    // The column's frame, its frame lines included, ends where the grid's
    // begins, as tall.
    const URect columnFrame = keyEditFrameInWindow(column);
    const URect gridFrame = keyEditFrameInWindow(grid);
    EXPECT_EQ(columnFrame.right, gridFrame.left);
    EXPECT_EQ(columnFrame.getWidth(), MKeyEditController::kKeyColumnWidth);
    EXPECT_EQ(columnFrame.top, gridFrame.top);
    EXPECT_EQ(columnFrame.bottom, gridFrame.bottom);
    // Holds at vertical zoom 1, which SetUp puts back as the default. A window taller than the
    // grid would zoom it and make it higher than kGridHeight.
    EXPECT_EQ(notes->getFrameRect().getHeight(), PKeyEditViewer::kGridHeight);
    EXPECT_NE(column->getStyle() & UScrollView::kFrame, 0u) << "the plain column is framed";

    // Each key lies beside its row: the keys begin where the grid's rows
    // do, whatever the frame, and are as tall; the frame hides the keys'
    // outer pixels rather than pushing them off the rows.
    PKeyboardView* keys = column->getKeyboard();
    ASSERT_NE(keys, nullptr);
    // Compares the keys with where the notes are now, so it can be repeated after scrolling. Left
    // and right are held against the column's frame as first measured, since scrolling moves the
    // content up and down but not the column itself.
    const auto expectKeysBesideTheRows = [&]
    {
        EXPECT_EQ(keyEditFrameInWindow(keys).top, keyEditFrameInWindow(notes).top);
        EXPECT_EQ(keys->getFrameRect().getHeight(), notes->getFrameRect().getHeight());
        EXPECT_EQ(keyEditFrameInWindow(keys).left, columnFrame.left);
        EXPECT_EQ(keyEditFrameInWindow(keys).right, columnFrame.right);
    };
    expectKeysBesideTheRows();

    // One value scrolls both, whichever of them moves it, with one range:
    // at the end of it the last key ends with the last row.
    UValue* shared = grid->getScrollValue(true);
    ASSERT_NE(shared, nullptr);
    // Compares the pointers: both views have to hold the very same value, not two values that
    // happen to agree.
    EXPECT_EQ(column->getScrollValue(true), shared);
    // Scrolls and then flushes the deferred notifications. The other view learns of the change
    // through them, so without the flush it might still be at its old position when it is
    // measured.
    const auto scroll = [](UScrollView* view, int32 y)
    {
        view->scrollTo(0, y);
        FDependencies::instance()->flushDeferred();
    };
    scroll(grid, 120);
    // Scrolling down by 120 moves the content up by as much: the top of the notes lies 120 above
    // the top of the frame that shows them.
    EXPECT_EQ(keyEditFrameInWindow(notes).top, gridFrame.top - 120) << "the grid moved";
    expectKeysBesideTheRows();
    // Now the column is the one that moves, back from 120 to 40, which proves that the link works
    // in both directions.
    scroll(column, 40);
    EXPECT_EQ(shared->getValue(), 40);
    EXPECT_EQ(grid->getScrollValue(true)->getValue(), 40);
    expectKeysBesideTheRows();
    // The furthest scroll position is the content's height less the part that is visible. With
    // content 1000 high and a client area of 300 it would be 700.
    const int32 gridMost = PKeyEditViewer::kGridHeight - grid->getClient()->getHeight();
    // Both views write their range into the one shared value, so whichever adjusts last sets it.
    // Each is asked in turn to show that they work out the same maximum; if they differed, the end
    // of the scroll range would depend on the order of calls.
    column->adjustScrollRanges();
    EXPECT_EQ(shared->getMax(), gridMost) << "the column's range";
    grid->adjustScrollRanges();
    EXPECT_EQ(shared->getMax(), gridMost) << "the grid's range";
    // Asks for more than the range allows, as the whole grid height is larger than gridMost. The
    // value has to stop at gridMost, where the bottom of the last row meets the bottom of the
    // grid's frame.
    scroll(column, PKeyEditViewer::kGridHeight);
    EXPECT_EQ(shared->getValue(), gridMost);
    expectKeysBesideTheRows();
    EXPECT_EQ(keyEditFrameInWindow(notes).bottom, gridFrame.bottom);
}

// A window taller than the grid at zoom 1 zooms the grid to its height: the
// grid, its keys and the column's keyboard keep one height, so that each
// pitch row stays beside its key.
TEST_F(KeyEditControllerTest, ATallWindowZoomsGridAndKeysAlike)
{
    Editor& editor = open({0}, 1000);
    auto* grid = static_cast<PKeyEditViewer*>(editor.unit->getViewer());
    PMidiScaleView* column = editor.unit->getKeyColumn();
    UScrollView* scroll = editor.unit->getGridScrollView();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(column, nullptr);
    ASSERT_NE(scroll, nullptr);
    // The test means something only if the window really shows more than the grid's height at zoom
    // 1. The assertion on the visible height stops it if a larger kGridHeight or a taller tool bar
    // takes that condition away.
    URect visible;
    scroll->getVisibleRect(visible);
    ASSERT_GT(visible.getHeight(), PKeyEditViewer::kGridHeight);
    EXPECT_GT(grid->getVerticalZoom(), 1.0);
    EXPECT_EQ(grid->getFrameRect().getHeight(), grid->getGridHeight());
    // At least as high, not exactly: the zoomed grid has to leave no empty strip below its last
    // row, but it may be a little taller than the visible area.
    EXPECT_GE(grid->getFrameRect().getHeight(), visible.getHeight());
    ASSERT_NE(column->getKeyboard(), nullptr);
    EXPECT_EQ(column->getKeyboard()->getFrameRect().getHeight(), grid->getGridHeight());
}

TEST_F(KeyEditControllerTest, TitleNamesEveryEditedPart)
{
    // The first context names the title and the others follow in brackets, in the order of the
    // list. The case {2, 0} shows that it is not the order in time: Bridge starts at 50 and Verse
    // at 10, yet Bridge comes first.
    const std::pair<std::vector<int32>, std::u16string> cases[] = {
        {{0}, u"Key Editor: Verse"},
        {{0, 1, 2}, u"Key Editor: Verse (Chorus, Bridge)"},
        {{2, 0}, u"Key Editor: Bridge (Verse)"}};
    for (const auto& [indices, expected] : cases)
    {
        Editor& editor = open(indices);
        Veltraxon::String title;
        ASSERT_TRUE(editor.unit->getTitle(title));
        EXPECT_EQ(std::u16string(title.text16()), expected);
    }
    // The rest of the checks use the first editor, opened on "Verse" alone. It is still open,
    // because each round of the loop adds an editor and closes none.
    Veltraxon::String tag;
    ASSERT_TRUE(editors.front().unit->getWindowTag(tag));
    EXPECT_EQ(std::u16string(tag.text16()), u"keyeditor");
    EXPECT_EQ(editors.front().unit->getPreferredExtent(), 280);
    EXPECT_EQ(editors.front().unit->getInsetLeft(), 50);
}

TEST_F(KeyEditControllerTest, DisplayTransposeSwitchesEveryOpenKeyEditorAndIsStored)
{
    Editor& first = open({0});
    Editor& second = open({1});
    PMidiViewer* viewers[] = {first.unit->getViewer(), second.unit->getViewer()};
    for (PMidiViewer* viewer : viewers)
        ASSERT_NE(viewer, nullptr);
    FDefaultPool* pool = FDefaultPool::instance();
    // On first, then off. SetUp leaves the switch at 0, so starting with 1 makes both steps real
    // changes that the viewers and the stored setting have to follow.
    for (int32 state : {1, 0})
    {
        SCOPED_TRACE(state);
        // Switched through the first editor's tool bar value.
        UValue* value = first.unit->findValue("displayTranspose");
        // Both editors hand out the same value object. That is why setting it through the first
        // one reaches the second as well.
        ASSERT_EQ(value, second.unit->findValue("displayTranspose"));
        value->setValue(state);
        FDependencies::instance()->flushDeferred();
        for (PMidiViewer* viewer : viewers)
            EXPECT_EQ(viewer->hasViewerFlag(MTimeView::kTransposedValues), state == 1);
        // Starts at -1, which is neither state, so a read that left the variable untouched could
        // not pass for a stored 0 or 1.
        int32 stored = -1;
        ASSERT_TRUE(pool->getInt(MKeyEditController::kTransposeGroup, MKeyEditController::kTransposeKey, stored));
        EXPECT_EQ(stored, state);
    }
    // An editor opened while the switch is on starts transposed.
    MKeyEditController::getDisplayTransposeValue()->setValue(1);
    FDependencies::instance()->flushDeferred();
    Editor& third = open({2});
    EXPECT_TRUE(third.unit->getViewer()->hasViewerFlag(MTimeView::kTransposedValues));
}

} // namespace

namespace
{

TEST_F(KeyEditControllerTest, MidiPartsOpenInTheKeyEditorThroughTheRegistryAndTheMidiFunctions)
{
    // Finds the editor from the part alone, through the registry of constructors. The second half
    // of the test goes the other way, through the opener registered by name for the MIDI
    // functions.
    MEditorConstructor* constructor = MEditorConstructor::findConstructorFor(parts[0]);
    ASSERT_NE(constructor, nullptr);
    EXPECT_TRUE(constructor->isA("MKeyEditorConstructor"));
    EXPECT_STREQ(constructor->getCategory(), "midi");
    EXPECT_FALSE(constructor->canEdit(track)) << "a track is no MIDI part";

    CmObject* registered = MMidiEditorContructor::findRegistered(FString("Open Key Editor"));
    ASSERT_NE(registered, nullptr);
    // Guards the cast to MMidiEventEditorOpener below. It is an assertion that ends the test,
    // since calling openEditors on an object of another class would be undefined.
    ASSERT_TRUE(registered->isA("MMidiEventEditorOpener"));
    EXPECT_EQ(MMidiEditorContructor::getInstance()->getDefaultEditor(), registered);

    // The MIDI functions hand over plain contexts of the parts.
    MContext* parent = MContext::createContext(parts[1]->getParentNode());
    // createContext gives the test a reference, which it lets go as soon as the part's context has
    // been made from it. The context made here is a plain MContext, not the MEditContext that the
    // fixture uses elsewhere.
    ASSERT_NE(parent, nullptr);
    auto* plain = new MContext(*parent, parts[1]);
    parent->releaseRef();
    // Windows are counted against this number rather than against zero, so the test does not
    // depend on what else is open.
    const int32 before = UDesktop::countWindows();
    // Two objects are passed, but only the part's context leads to an editor; the track is passed
    // over. The call answers 1, and the desktop has one window more.
    EXPECT_EQ(static_cast<MMidiEventEditorOpener*>(registered)->openEditors({plain, track}, 0), 1);
    plain->releaseRef();
    ASSERT_EQ(UDesktop::countWindows(), before + 1);
    UWindow* window = nullptr;
    // The opener does not return its window, so it is looked up by title. The part is parts[1],
    // hence "Chorus".
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (UDesktop::getWindow(i)->hasTitle(u"Key Editor: Chorus")) window = UDesktop::getWindow(i);
    ASSERT_NE(window, nullptr) << "the window names the part";
    // Minimum width and height, then maximum: the window made from the whole
    // screen can still be made small.
    URect limits;
    window->getSizeLimits(limits);
    EXPECT_EQ(limits.left, 300);
    EXPECT_EQ(limits.top, 293);
    EXPECT_GT(limits.right, limits.left);
    EXPECT_GT(limits.bottom, limits.top);
    // This window was not made by open() and is not in the editors list, so TearDown knows nothing
    // of it. The test has to close it itself.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(UDesktop::countWindows(), before);
}

} // namespace

namespace
{

using LaneRow = std::tuple<int32, int32, int32>; // height, kind, number

// Builds a set-up from rows and returns it with one reference, which the caller has to release or
// hand on. Kind 0 is velocity, 1 is pitch bend and 6 is a controller, whose number is the third
// field. The height is passed on at its full width, so a test can put an absurd one in.
PControllerLaneSetup* laneSetup(const std::vector<LaneRow>& rows)
{
    auto* setup = new PControllerLaneSetup;
    for (const auto& [height, kind, number] : rows)
        setup->addLane(height, static_cast<int16>(kind), static_cast<int16>(number));
    return setup;
}

// The way back from laneSetup: reads a set-up into rows that can be compared with ==. A null
// set-up gives no rows, the same as an empty one, so a caller that has to tell them apart must
// check the pointer first.
std::vector<LaneRow> laneRows(const PControllerLaneSetup* setup)
{
    std::vector<LaneRow> rows;
    for (int32 i = 0; setup && i < setup->countLanes(); ++i)
    {
        int32 height = 0;
        int16 kind = 0;
        int16 number = 0;
        setup->getLane(i, height, kind, number);
        rows.emplace_back(height, kind, number);
    }
    return rows;
}

// Finds the nearest scroll view around a lane, starting at its parent. The lane's size and place
// in the layout are those of this scroll view, not of the lane view inside it. Gives null for a
// null lane or one that sits in no scroll view.
UScrollView* laneScroll(UView* lane)
{
    for (UView* view = lane ? lane->getParent() : nullptr; view; view = view->getParent())
        if (view->isA("UScrollView")) return static_cast<UScrollView*>(view);
    return nullptr;
}

// Converts from the view's own coordinates, unlike keyEditFrameInWindow, which goes through the
// parent. With y left at 0 it gives the height at which the view's content begins.
int32 windowY(UView* view, int32 y = 0)
{
    Veltraxon::Point point(0, y);
    view->toWindowCoords(point);
    return point.y;
}

// The key editor's lanes with a part holding notes, pitch bend and
// controllers, and a second track, each test starting from no default lanes.
class KeyEditorLanesTest : public KeyEditControllerTest
{
protected:
    void SetUp() override
    {
        KeyEditControllerTest::SetUp();
        // The default lanes belong to the program's one PMidiSetup and outlast the test. A copy is
        // put aside and the original emptied, so that a new editor opens without lanes; TearDown
        // fills it again from the copy.
        PControllerLaneSetup& lanes = PMidiSetup::instance()->getDefaultLaneSetup();
        savedDefault = new PControllerLaneSetup(lanes);
        lanes.clear();
        MDataNode* content = parts[0]->getChildNode();
        // Out of order: the lanes list controllers ascending.
        const std::pair<double, MEvent*> events[] = {{1.0, new MMidiNote(60, 100)},
                                                     {2.0, new MMidiController(7, 100)},
                                                     {3.0, new MMidiPitchBend(0, 80)},
                                                     {4.0, new MMidiController(1, 20)},
                                                     {5.0, new MMidiController(7, 90)}};
        for (auto [start, event] : events)
        {
            event->setStart(start);
            midiViewerInsert(content, event);
        }
        // A second track under the same root, with its own content list, contexts and part. It is
        // there for the tests that open one editor on parts of two tracks; the part starts at 10,
        // just as "Verse" does.
        otherTrack = new MidiPartTesting::PartTestTrack(otherContent);
        midiViewerInsert(top, otherTrack);
        otherContent->setRoot(root);
        otherTrackContext = new MEditContext(*rootContext, otherTrack);
        otherPart = new MMidiPartEvent(u"Outro", TTimeDomain());
        otherPart->setStart(10.0);
        otherPart->setLength(10.0);
        midiViewerInsert(otherContent, otherPart);
        otherPart->getChildNode()->setRoot(root);
        otherPartContext = new MEditContext(*otherTrackContext, otherPart);
    }
    void TearDown() override
    {
        // The editors go first: they hold the contexts.
        for (Editor& editor : editors)
        {
            editor.window->hide();
            editor.window->releaseRef();
            editor.controller->releaseRef();
        }
        // The list is emptied so that the base TearDown, which walks it as well, finds nothing and
        // does not release the same editors twice.
        editors.clear();
        otherPartContext->releaseRef();
        otherTrackContext->releaseRef();
        otherContent->releaseRef();
        // The lanes are put back row by row, because the set-up object itself belongs to
        // PMidiSetup and only its content can be changed. This comes after the editors are gone
        // and before the saved copy is released.
        PControllerLaneSetup& lanes = PMidiSetup::instance()->getDefaultLaneSetup();
        lanes.clear();
        for (const auto& [height, kind, number] : laneRows(savedDefault))
            lanes.addLane(height, static_cast<int16>(kind), static_cast<int16>(number));
        savedDefault->releaseRef();
        KeyEditControllerTest::TearDown();
    }

    // The editor's note area is `height` pixels high.
    Editor& openWithNoteArea(const std::vector<int32>& partIndices, int32 height)
    {
        // Measures once how much of the window is not note area, using a probe editor in the
        // default window of 400. If its note area is 340 high, chrome is 60, and a request for 300
        // opens a window of 360. The first call has to come while new editors open without lanes,
        // or their height would be counted in. The probe stays open until TearDown.
        if (chrome < 0)
        {
            Editor& probe = open(partIndices);
            chrome = 400 - probe.unit->getGridScrollView()->getFrameRect().getHeight();
        }
        Editor& editor = open(partIndices, height + chrome);
        // Checked only when the editor opened without lanes; lanes restored from the track or the
        // default take their room out of the note area.
        if (lanesOf(editor).empty()) EXPECT_EQ(editor.unit->getGridScrollView()->getFrameRect().getHeight(), height);
        return editor;
    }

    // Captures the editor's lanes and releases the set-up it was given, so callers deal in plain
    // rows. These are the heights that the editor would store, which can differ from the heights
    // on screen when the lanes are squeezed.
    static std::vector<LaneRow> lanesOf(Editor& editor)
    {
        PControllerLaneSetup* setup = editor.unit->captureLaneSetup();
        std::vector<LaneRow> rows = laneRows(setup);
        if (setup) setup->releaseRef();
        return rows;
    }
    static void apply(Editor& editor, const std::vector<LaneRow>& rows)
    {
        PControllerLaneSetup* setup = laneSetup(rows);
        editor.unit->applyLaneSetup(*setup);
        setup->releaseRef();
    }
    // Top to bottom.
    static std::vector<PMidiControllerView*> laneViews(Editor& editor)
    {
        // The viewer's list of lanes is not taken to be in screen order, so the lanes are sorted
        // by their height in the window. Anything in the list that is not a PMidiControllerView is
        // left out. The positions in the result then match the rows of a set-up.
        std::vector<PMidiControllerView*> lanes;
        for (IMidiViewerLane* lane : editor.unit->getViewer()->getLanes())
            if (auto* view = dynamic_cast<PMidiControllerView*>(lane)) lanes.push_back(view);
        std::sort(lanes.begin(), lanes.end(),
                  [](PMidiControllerView* a, PMidiControllerView* b) { return windowY(a) < windowY(b); });
        return lanes;
    }
    static UView* contentOf(Editor& editor) { return editor.unit->getGridScrollView()->getParent(); }
    // The selectors come in the order of the child views, not from top to bottom. To find the one
    // that belongs to a lane, compare getLane() rather than using the index.
    static std::vector<PMidiControllerSelectView*> selectorsOf(Editor& editor)
    {
        std::vector<PMidiControllerSelectView*> selectors;
        for (UView* child : contentOf(editor)->subViews())
            if (child->isA("PMidiControllerSelectView"))
                selectors.push_back(static_cast<PMidiControllerSelectView*>(child));
        return selectors;
    }
    static int32 noteHeight(Editor& editor) { return editor.unit->getGridScrollView()->getFrameRect().getHeight(); }
    // Every lane has one selector, in the column left of it and as high.
    static void expectSelectorsBesideLanes(Editor& editor)
    {
        // Equal counts, together with a selector found for every lane, make the pairing one to
        // one: no lane goes without and no selector is left over from a lane that was removed. The
        // frames can be compared directly because both views lie in the same parent.
        std::vector<PMidiControllerView*> lanes = laneViews(editor);
        std::vector<PMidiControllerSelectView*> selectors = selectorsOf(editor);
        EXPECT_EQ(selectors.size(), lanes.size());
        for (PMidiControllerView* lane : lanes)
        {
            auto found = std::find_if(selectors.begin(), selectors.end(),
                                      [lane](PMidiControllerSelectView* s) { return s->getLane() == lane; });
            ASSERT_NE(found, selectors.end());
            const URect scroll = laneScroll(lane)->getFrameRect();
            const URect beside = (*found)->getFrameRect();
            EXPECT_EQ(beside.left, 0);
            EXPECT_EQ(beside.right, scroll.left);
            EXPECT_EQ(beside.top, scroll.top);
            EXPECT_EQ(beside.bottom, scroll.bottom);
        }
    }
    static MEvent::IDList* ids(MEvent* event) { return static_cast<MEvent::IDList*>(event); }
    // Reads the lanes stored on a track or a part. An attribute that is missing, or is of another
    // class, gives no rows, just as an empty set-up does.
    static std::vector<LaneRow> storedOn(MEvent* event)
    {
        CmObject* object = ids(event)->getObject(MMidiEditController::kLaneSetupId);
        if (!object || !object->isA("PControllerLaneSetup")) return {};
        return laneRows(static_cast<PControllerLaneSetup*>(object));
    }
    // Goes to the time controller, not to the unit, as open() does with "Before Open". Sending
    // "Before Close" this way makes the editor store its lanes while it stays open for further
    // checks.
    static void send(Editor& editor, const char8* name)
    {
        FMessage message(name);
        editor.controller->notify(message);
    }

    PControllerLaneSetup* savedDefault = nullptr;
    MListNode* otherContent = new MListNode(u"Track 2");
    MidiPartTesting::PartTestTrack* otherTrack = nullptr;
    MEditContext* otherTrackContext = nullptr;
    MMidiPartEvent* otherPart = nullptr;
    MEditContext* otherPartContext = nullptr;
    int32 chrome = -1;
};

TEST_F(KeyEditorLanesTest, TheFirstLaneTakesAQuarterOfTheNoteAreaAndAtLeast52)
{
    // A quarter of 400 is 100. A quarter of 150 would be 37, which is below the minimum, so the
    // lane gets 52.
    for (auto [area, expected] : {std::pair{400, 100}, {150, 52}})
    {
        SCOPED_TRACE(area);
        Editor& editor = openWithNoteArea({0}, area);
        ASSERT_TRUE(lanesOf(editor).empty());
        editor.unit->insertLanes(nullptr);
        EXPECT_EQ(lanesOf(editor), (std::vector<LaneRow>{{expected, 0, 0}}));
        // The note area gives up the room and half the splitter.
        EXPECT_EQ(noteHeight(editor), area - expected - 2);
        UScrollView* notes = editor.unit->getGridScrollView();
        EXPECT_EQ(keyEditFrameInWindow(editor.unit->getKeyColumn()).bottom,
                  keyEditFrameInWindow(notes).bottom)
            << "the key column ends with the note area";
        expectSelectorsBesideLanes(editor);
        // A second lane goes below the first, which keeps its height.
        editor.unit->insertLanes(nullptr);
        ASSERT_EQ(lanesOf(editor).size(), 2u);
        EXPECT_EQ(lanesOf(editor)[0], (LaneRow{expected, 0, 0}));
        // Only the kind of the second lane is checked, not its height. The first lane's height is
        // checked above, since adding another must not change it.
        EXPECT_EQ(std::get<1>(lanesOf(editor)[1]), 0);
        expectSelectorsBesideLanes(editor);
    }
}

TEST_F(KeyEditorLanesTest, ASetUpTallerThanTheRoomIsSqueezedAndKeepsItsLaneHeights)
{
    Editor& editor = openWithNoteArea({0}, 300);
    const std::vector<LaneRow> rows = {{100, 0, 0}, {100, 6, 7}, {100, 1, 0}};
    apply(editor, rows);
    // The three lanes ask for 300, the whole note area, and get 225 of it, three quarters. With
    // the 2 for the splitter the note area keeps 73.
    EXPECT_EQ(noteHeight(editor), 300 - 225 - 2);
    // Although the lanes are shown smaller, the captured set-up still says 100 for each. Otherwise
    // storing the lanes from a low window would shrink them for good.
    EXPECT_EQ(lanesOf(editor), rows);
    std::vector<PMidiControllerView*> lanes = laneViews(editor);
    ASSERT_EQ(lanes.size(), 3u);
    EXPECT_EQ(lanes[1]->getLaneKind(), PMidiControllerView::kControllerLane);
    EXPECT_EQ(lanes[1]->getLaneNumber(), 7);
    expectSelectorsBesideLanes(editor);
}

TEST_F(KeyEditorLanesTest, RemovingALaneGivesItsRoomToTheNoteAreaAndTheOthersKeepTheirHeights)
{
    const std::vector<LaneRow> rows = {{70, 0, 0}, {60, 6, 7}, {50, 1, 0}};
    // Takes out the bottom, the middle and the top lane, each in a fresh editor, since what lies
    // above and below the gap differs in each case.
    for (size_t removed : {size_t(2), size_t(1), size_t(0)})
    {
        SCOPED_TRACE(removed);
        Editor& editor = openWithNoteArea({0}, 400);
        apply(editor, rows);
        std::vector<PMidiControllerView*> lanes = laneViews(editor);
        ASSERT_EQ(lanes.size(), 3u);
        // The heights on screen are measured here rather than taken from the rows, because the
        // splitters can make them differ from the heights asked for.
        std::vector<int32> heights;
        for (PMidiControllerView* lane : lanes)
            heights.push_back(laneScroll(lane)->getFrameRect().getHeight());
        const int32 before = noteHeight(editor);
        editor.unit->removeLane(lanes[removed]);
        // The note area gains the lane's height and the 4 pixels of the splitter that goes with
        // it.
        EXPECT_EQ(noteHeight(editor), before + heights[removed] + 4);
        std::vector<PMidiControllerView*> left = laneViews(editor);
        ASSERT_EQ(left.size(), 2u);
        std::vector<LaneRow> expected = rows;
        expected.erase(expected.begin() + std::ptrdiff_t(removed));
        // i counts the old lanes and j those that are left. With the middle one removed, old lane
        // 0 is compared with new lane 0 and old lane 2 with new lane 1.
        for (size_t i = 0, j = 0; i < 3; ++i)
        {
            if (i == removed) continue;
            EXPECT_EQ(left[j]->getLaneKind(), std::get<1>(expected[j]));
            EXPECT_EQ(laneScroll(left[j])->getFrameRect().getHeight(), heights[i]) << i;
            ++j;
        }
        expectSelectorsBesideLanes(editor);
        // The bottom lane still ends at the content's bottom.
        UScrollView* last = laneScroll(left.back());
        EXPECT_EQ(last->getFrameRect().bottom, contentOf(editor)->getFrameRect().getHeight());
    }
}

TEST_F(KeyEditorLanesTest, CapturingTheLanesAndApplyingThemChangesNothing)
{
    Editor& editor = openWithNoteArea({0}, 400);
    apply(editor, {{80, 0, 0}, {64, 6, 74}, {52, 2, 0}});
    std::vector<PMidiControllerView*> lanes = laneViews(editor);
    std::vector<URect> frames;
    for (PMidiControllerView* lane : lanes)
        frames.push_back(laneScroll(lane)->getFrameRect());
    PControllerLaneSetup* captured = editor.unit->captureLaneSetup();
    ASSERT_NE(captured, nullptr);
    editor.unit->applyLaneSetup(*captured);
    captured->releaseRef();
    // The pointers are compared, so the lanes have to be kept and not merely rebuilt to look the
    // same. A view made anew would lose whatever state it holds beyond its set-up.
    EXPECT_EQ(laneViews(editor), lanes) << "the same lane views";
    for (size_t i = 0; i < lanes.size(); ++i)
        EXPECT_EQ(Veltraxon::Rect(laneScroll(lanes[i])->getFrameRect()), Veltraxon::Rect(frames[i]));
    // An empty set-up takes every lane and gives the note area its room back.
    apply(editor, {});
    EXPECT_TRUE(laneViews(editor).empty());
    EXPECT_TRUE(selectorsOf(editor).empty());
    EXPECT_GE(noteHeight(editor), 400);
}

TEST_F(KeyEditorLanesTest, ADamagedSetUpGivesLanesTheLayoutCanShow)
{
    Editor& editor = openWithNoteArea({0}, 400);
    const int32 most = std::numeric_limits<int32>::max();
    // Each row is wrong in its own way: a negative height, the largest possible height twice, two
    // unknown kinds (99 and -1), and controller 300, where MIDI numbers controllers from 0 to 127.
    // The huge heights would also overflow if they were simply added together.
    apply(editor, {{-5, 0, 0}, {most, 6, 7}, {60, 99, 3}, {60, 6, 300}, {60, -1, 0}, {most, 1, 0}});
    // Unknown contents become velocity lanes; the splitters keep their
    // minimums, so heights move a little but stay within bounds.
    const std::vector<std::pair<int32, int32>> contents = {{0, 0}, {6, 7}, {0, 0}, {0, 0}, {0, 0}, {1, 0}};
    std::vector<LaneRow> lanes = lanesOf(editor);
    ASSERT_EQ(lanes.size(), contents.size());
    for (size_t i = 0; i < lanes.size(); ++i)
    {
        const auto& [height, kind, number] = lanes[i];
        EXPECT_EQ((std::pair<int32, int32>{kind, number}), contents[i]) << i;
        EXPECT_GE(height, MMidiEditController::kMinLaneHeight) << i;
        EXPECT_LE(height, MMidiEditController::kMaxLaneHeight + 4) << i;
    }
    // However much the lanes ask for, some of the note area has to remain visible.
    EXPECT_GT(noteHeight(editor), 0);
    expectSelectorsBesideLanes(editor);
    // No more lanes than one per controller and kind.
    std::vector<LaneRow> many(1000, LaneRow{52, 6, 10});
    apply(editor, many);
    EXPECT_EQ(laneViews(editor).size(), size_t(MMidiEditController::kMaxLanes));
    apply(editor, {});
    EXPECT_TRUE(laneViews(editor).empty());
}

TEST_F(KeyEditorLanesTest, AFixedLaneComesFromTheDescriptionWithItsSelectorBeside)
{
    Editor& editor = openWithNoteArea({0}, 400);
    // The three cases set the width of the selector column and the scroll bar apart from each
    // other. A width of "0" has the same effect as leaving the attribute out: there is no selector
    // and the lane starts at the left edge.
    const struct
    {
        const char* setupWidth;
        bool scrollBar;
        bool selector;
    } cases[] = {{"40", true, true}, {nullptr, false, false}, {"0", true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setupWidth ? c.setupWidth : "none");
        auto* node = new FViewNode(FViewNode::kView, "ControllerViewer", "", URect(0, 0, 300, 60));
        if (c.setupWidth) node->setAttribute("setupWidth", c.setupWidth);
        if (!c.scrollBar) node->setAttribute("vertical-scrollbar", "false");
        // Counted afresh in each round, so the check does not depend on whether the lane of the
        // round before has left the viewer.
        const size_t lanesBefore = editor.unit->getViewer()->getLanes().size();
        UView* made = editor.unit->createViewFromNode(node);
        node->releaseRef();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(editor.unit->getViewer()->getLanes().size(), lanesBefore + 1) << "a lane of the note viewer";
        UScrollView* scroll = nullptr;
        PMidiControllerSelectView* selector = nullptr;
        // The scroll view and the selector are looked up among the direct children of the view
        // that was made; the lane itself lies deeper, inside the scroll view.
        for (UView* child : made->subViews())
            if (child->isA("UScrollView"))
                scroll = static_cast<UScrollView*>(child);
            else if (child->isA("PMidiControllerSelectView"))
                selector = static_cast<PMidiControllerSelectView*>(child);
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->getScrollBar(true) != nullptr, c.scrollBar);
        EXPECT_EQ(selector != nullptr, c.selector);
        // With a selector of 40 the lane takes the span from 40 to 300, without one the full 300.
        // Its right edge stays the same in all three cases.
        const int32 left = c.selector ? 40 : 0;
        EXPECT_EQ(scroll->getFrameRect().left, left);
        EXPECT_EQ(scroll->getFrameRect().right, 300);
        if (selector)
        {
            EXPECT_EQ(Veltraxon::Rect(selector->getFrameRect()), Veltraxon::Rect(URect(0, 0, 40, 60)));
            EXPECT_EQ(laneScroll(selector->getLane()), scroll);
            // Laid out by the skin's selector template, with its short texts.
            EXPECT_TRUE(selector->isCompact());
        }
        // The view was never put into a window, so the test holds it and has to let it go.
        made->releaseRef();
    }
    // Without a note viewer there is no lane to make.
    auto* bare = new MMidiEditController;
    auto* node = new FViewNode(FViewNode::kView, "ControllerViewer", "", URect(0, 0, 300, 60));
    EXPECT_EQ(bare->createViewFromNode(node), nullptr);
    node->releaseRef();
    bare->releaseRef();
}

TEST_F(KeyEditorLanesTest, ShowUsedControllersGivesALaneForEachKindAndControllerThePartHolds)
{
    Editor& editor = openWithNoteArea({0}, 400);
    editor.unit->showUsedControllers();
    // Half of the content's height is shared among the four lanes, with at most 80 for each. With
    // a content 400 high that is 400 / 2 / 4 = 50, so 50 and not 80.
    const int32 height = std::min(80, contentOf(editor)->getFrameRect().getHeight() / 2 / 4);
    // Velocity comes first, then pitch bend, then the controllers in ascending order. Controller 7
    // occurs twice in the part and 1 comes after it, but the result has one lane for 1 followed by
    // one lane for 7.
    EXPECT_EQ(lanesOf(editor), (std::vector<LaneRow>{{height, 0, 0}, {height, 1, 0}, {height, 6, 1}, {height, 6, 7}}));
    // An empty part takes every lane away.
    Editor& empty = openWithNoteArea({2}, 400);
    apply(empty, {{80, 0, 0}});
    empty.unit->showUsedControllers();
    EXPECT_TRUE(lanesOf(empty).empty());
}

TEST_F(KeyEditorLanesTest, LanesAreKeptOnTheTrackAndComeBackInTheNextEditor)
{
    const std::vector<LaneRow> rows = {{80, 0, 0}, {60, 6, 64}};
    Editor& first = openWithNoteArea({0}, 400);
    apply(first, rows);
    send(first, "Before Close");
    EXPECT_EQ(storedOn(track), rows);
    EXPECT_EQ(laneRows(&PMidiSetup::instance()->getDefaultLaneSetup()), rows) << "new editors start with them";
    // A second store replaces the default rather than adding to it.
    send(first, "Before Close");
    EXPECT_EQ(laneRows(&PMidiSetup::instance()->getDefaultLaneSetup()), rows);
    // The default was just filled with the same rows. It is emptied so that the lanes of the next
    // editor can have come only from the track.
    PMidiSetup::instance()->getDefaultLaneSetup().clear();
    // Another part of the same track: the track's lanes, not the default.
    Editor& second = openWithNoteArea({1}, 400);
    EXPECT_EQ(lanesOf(second), rows);
    expectSelectorsBesideLanes(second);
    // Without anything on the track the default applies.
    ids(track)->removeAttribute(MMidiEditController::kLaneSetupId);
    PMidiSetup::instance()->getDefaultLaneSetup().addLane(52, 2, 0);
    Editor& third = openWithNoteArea({1}, 400);
    EXPECT_EQ(lanesOf(third), (std::vector<LaneRow>{{52, 2, 0}}));
}

TEST_F(KeyEditorLanesTest, PartsOfTwoTracksStoreNothingOnATrackWhileTheDefaultFollows)
{
    // Put together by hand because open() takes only parts of the first track. The steps are those
    // of open(), and the editor is added to the list so that TearDown closes it.
    CmLinkedList contexts;
    contexts.add(partContexts[0]);
    contexts.add(otherPartContext);
    Editor editor;
    editor.unit = new MKeyEditController(contexts);
    editor.controller = new MTimeEditController;
    editor.controller->addUnit(editor.unit);
    editor.window = new UWindow(URect(0, 0, 600, 400), u"key editor");
    editor.window->addView(editor.controller->createMainView(URect(0, 0, 600, 400)));
    editor.window->show();
    editors.push_back(editor);
    send(editors.back(), "Before Open");
    const std::vector<LaneRow> rows = {{70, 6, 1}};
    apply(editors.back(), rows);
    send(editors.back(), "Before Close");
    // Neither track may receive the lanes, as neither is the track of all the edited parts. The
    // program's default is still updated.
    EXPECT_TRUE(storedOn(track).empty());
    EXPECT_TRUE(storedOn(otherTrack).empty());
    EXPECT_EQ(laneRows(&PMidiSetup::instance()->getDefaultLaneSetup()), rows);
}

TEST_F(KeyEditorLanesTest, AnOlderProjectsPartLanesMoveToTheTrackOnlyWhenStoredThere)
{
    const std::vector<LaneRow> older = {{90, 6, 7}, {60, 0, 0}};
    for (bool twoTracks : {false, true})
    {
        SCOPED_TRACE(twoTracks);
        // Puts the lanes on the part itself, where older projects have them. Nothing is released
        // here: the new set-up goes to the attribute with a last argument of 1.
        ids(parts[0])->setObject(MMidiEditController::kLaneSetupId, laneSetup(older), 1);
        // The first round ends with the lanes stored on the track. They have to go before the
        // second round, or the editor could take them from there instead of from the part.
        ids(track)->removeAttribute(MMidiEditController::kLaneSetupId);
        CmLinkedList contexts;
        contexts.add(partContexts[0]);
        if (twoTracks) contexts.add(otherPartContext);
        Editor editor;
        editor.unit = new MKeyEditController(contexts);
        editor.controller = new MTimeEditController;
        editor.controller->addUnit(editor.unit);
        editor.window = new UWindow(URect(0, 0, 600, 500), u"key editor");
        editor.window->addView(editor.controller->createMainView(URect(0, 0, 600, 500)));
        editor.window->show();
        editors.push_back(editor);
        send(editors.back(), "Before Open");
        EXPECT_EQ(lanesOf(editors.back()), older);
        EXPECT_EQ(storedOn(parts[0]), older) << "the part keeps them while the editor is open";
        send(editors.back(), "Before Close");
        // Parts of two tracks have no one track to keep them: the part does.
        EXPECT_EQ(storedOn(track), twoTracks ? std::vector<LaneRow>{} : older);
        // The lanes are in one place or the other, never in both. With one track they move there
        // and the part's copy is removed; with two tracks the part's copy stays, or the lanes
        // would be lost.
        EXPECT_EQ(storedOn(parts[0]), twoTracks ? older : std::vector<LaneRow>{});
    }
}

TEST_F(KeyEditorLanesTest, TheLaneContextMenuAndTheSelectorRemoveTheLaneTheyBelongTo)
{
    Editor& editor = openWithNoteArea({0}, 400);
    apply(editor, {{80, 0, 0}, {70, 6, 7}, {60, 1, 0}});
    std::vector<PMidiControllerView*> lanes = laneViews(editor);
    ASSERT_EQ(lanes.size(), 3u);
    // A right click in the middle lane, then "Remove this Lane".
    UScrollView* middle = laneScroll(lanes[1]);
    // The point lies 10 across and 20 down in the middle lane and is converted to window
    // coordinates. It is what tells the editor which lane was clicked.
    Veltraxon::Point inside(10, 20);
    middle->toWindowCoords(inside);
    auto* menu = new UMenu(u"Context");
    FMessage context("ContextMenu");
    // The last argument says who keeps the object: the menu goes in with 0 and the test releases
    // it, while the point goes in with 1 and is not released here.
    context.setObject("Menu", menu, 0);
    context.setObject("Where", new UPoint(inside), 1);
    EXPECT_TRUE(editor.unit->notify(context));
    menu->releaseRef();
    // The choice carries only a tag and no position, so the editor has to remember the lane from
    // the "ContextMenu" message before it. The two have to be sent in this order.
    FMessage select("MenuSelect");
    select.setInt("Tag", MMidiEditController::kRemoveLaneItem);
    EXPECT_TRUE(editor.unit->notify(select));
    EXPECT_EQ(lanesOf(editor), (std::vector<LaneRow>{{80, 0, 0}, {60, 1, 0}}));

    // The selector's remove button asks the window's controller.
    PMidiControllerSelectView* selector = nullptr;
    for (PMidiControllerSelectView* candidate : selectorsOf(editor))
        if (candidate->getLane() == laneViews(editor)[0]) selector = candidate;
    ASSERT_NE(selector, nullptr);
    FMessage remove("MenuSelect");
    remove.setInt("Tag", PMidiControllerSelectView::kRemoveLaneMenuTag);
    EXPECT_TRUE(selector->notify(remove));
    // The selector posts its request instead of carrying it out at once, as removing the lane
    // takes away the selector that is still handling the click. The lane goes when the messages
    // are delivered.
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(lanesOf(editor), (std::vector<LaneRow>{{60, 1, 0}}));
    // And its new-lane entry adds one at the bottom.
    selector = selectorsOf(editor).front();
    FMessage insert("MenuSelect");
    insert.setInt("Tag", PMidiControllerSelectView::kInsertLaneMenuTag);
    EXPECT_TRUE(selector->notify(insert));
    FMessenger::instance()->deliverMessages();
    ASSERT_EQ(lanesOf(editor).size(), 2u);
    EXPECT_EQ(std::get<1>(lanesOf(editor)[1]), 0);
    expectSelectorsBesideLanes(editor);
}

} // namespace

namespace
{

// The lane memory button of a key editor window, over the shared preset list.
class LaneMemoryTest : public KeyEditorLanesTest
{
protected:
    void SetUp() override
    {
        KeyEditorLanesTest::SetUp();
        // Stands in for the dialog that asks for a name: it answers with the text in `typed`, and
        // an empty text counts as cancelled. It holds a pointer to the fixture, so TearDown has to
        // put the previous runner back.
        previousText = UCommonDialog::setTextRunner(
            [this](const char16*, const char16*, const char16*, Veltraxon::String& out)
            {
                if (typed.empty()) return false;
                out.assign(typed.c_str());
                return true;
            });
        editor = &openWithNoteArea({0}, 400);
        // The null bitmap name means the skin's default button. The view is added to the editor's
        // window and gets no release of its own in TearDown.
        memory = new PControllerLaneMemory(URect(0, 0, 40, 16), editor->unit, nullptr);
        editor->window->addView(memory);
        // The preset list is shared and outlives the button, so it is emptied before and after
        // each test. In TearDown this has to come before the base class closes the window that
        // holds the button.
        memory->getPresetList()->clear();
    }
    void TearDown() override
    {
        memory->getPresetList()->clear();
        UMenu::setPopupRunner(nullptr);
        UCommonDialog::setTextRunner(previousText);
        KeyEditorLanesTest::TearDown();
    }
    struct Shown
    {
        std::vector<std::u16string> titles;
        std::vector<int32> tags;
    };
    // Presses the button; the menu answers `choose`.
    Shown press(int32 choose = -1)
    {
        // The runner takes the place of the pop-up menu: it notes the entries and answers at once,
        // so `shown` is filled when editValue returns. It refers to a local variable and is
        // therefore taken out again before the function ends. An answer of -1 means that nothing
        // was chosen, and 0 takes the first entry.
        Shown shown;
        UMenu::setPopupRunner(
            [&shown, choose](UMenu& menu, const UPoint&)
            {
                for (int32 i = 0; i < menu.getItemCount(); ++i)
                {
                    UCommandMenuItem* item = menu.getItem(i);
                    shown.titles.emplace_back(item->isSeparator() ? u"-" : item->getTitle().text16());
                    shown.tags.push_back(item->getTag());
                }
                return choose;
            });
        memory->getButtonValue()->editValue(1);
        UMenu::setPopupRunner(nullptr);
        return shown;
    }
    // Sends the choice straight to the button view without opening the menu. The result is 1 when
    // the view takes the message.
    int32 select(int32 tag)
    {
        FMessage message("MenuSelect");
        message.setInt("Tag", tag);
        return GCommandManager::ask(memory, message);
    }

    Editor* editor = nullptr;
    PControllerLaneMemory* memory = nullptr;
    std::u16string typed;
    UCommonDialog::TextRunner previousText;
};

TEST_F(LaneMemoryTest, TheMenuListsThePresetsThenTheFixedLayoutsAddAndOrganize)
{
    const std::vector<std::u16string> fixed = {u"No Controller Lanes", u"Velocity Only", u"Show Used Controllers",
                                               u"-", u"Add", u"Organize..."};
    Shown empty = press();
    EXPECT_EQ(empty.titles, fixed) << "no leading separator without presets";
    // Separators carry tag 0, and the fixed entries have tags of their own in the 5000s. Their
    // tags do not follow their position, as "No Controller Lanes" comes first but has 5002.
    EXPECT_EQ(empty.tags, (std::vector<int32>{5002, 5003, 5004, 0, 5000, 5001}));
    memory->getPresetList()->addPreset(laneSetup({{80, 0, 0}}), u"Velocities", true);
    std::vector<std::u16string> withPreset = {u"Velocities", u"-"};
    // The presets and a separator go in front, and the fixed part has to follow unchanged.
    withPreset.insert(withPreset.end(), fixed.begin(), fixed.end());
    EXPECT_EQ(press().titles, withPreset);
}

TEST_F(LaneMemoryTest, TheFixedLayoutsSetTheLanes)
{
    // Five lanes to start with, of several kinds, so that each layout has lanes to take away and
    // not just one to add.
    apply(*editor, {{60, 0, 0}, {60, 6, 1}, {60, 6, 7}, {60, 1, 0}, {60, 2, 0}});
    EXPECT_EQ(select(PControllerLaneMemory::kVelocityOnlyTag), 1);
    EXPECT_EQ(lanesOf(*editor), (std::vector<LaneRow>{{80, 0, 0}}));
    expectSelectorsBesideLanes(*editor);
    EXPECT_EQ(select(PControllerLaneMemory::kNoLanesTag), 1);
    EXPECT_TRUE(lanesOf(*editor).empty());
    EXPECT_EQ(select(PControllerLaneMemory::kUsedControllersTag), 1);
    EXPECT_EQ(lanesOf(*editor).size(), 4u) << "notes, pitch bend, controllers 1 and 7";
    EXPECT_EQ(select(4999), 1) << "any other choice is taken and does nothing";
    EXPECT_EQ(lanesOf(*editor).size(), 4u);
}

TEST_F(LaneMemoryTest, AddStoresTheLanesAndChoosingThemBringsThemBack)
{
    const std::vector<LaneRow> rows = {{90, 0, 0}, {70, 6, 74}};
    apply(*editor, rows);
    typed = u"Brightness";
    EXPECT_EQ(select(PControllerLaneMemory::kAddTag), 1);
    FPresetList* list = memory->getPresetList();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(std::u16string(list->getName(0)), u"Brightness");
    // Makes sure that the stored object is a lane set-up before the cast below.
    ASSERT_TRUE(list->getObject(0)->isA("PControllerLaneSetup"));
    EXPECT_EQ(laneRows(static_cast<PControllerLaneSetup*>(list->getObject(0))), rows);
    // Choosing it at once changes nothing: the same lane views stay.
    const std::vector<PMidiControllerView*> lanes = laneViews(*editor);
    // The first entry of the menu is the preset, as it is the only one and presets come before the
    // fixed entries.
    press(0);
    EXPECT_EQ(laneViews(*editor), lanes);
    // After other lanes it brings them back.
    apply(*editor, {{80, 2, 0}});
    press(0);
    EXPECT_EQ(lanesOf(*editor), rows);
    expectSelectorsBesideLanes(*editor);
}

TEST_F(LaneMemoryTest, APresetThatIsNoLaneSetUpIsRefusedAndWithoutBitmapTheButtonIsSquare)
{
    const std::vector<LaneRow> rows = {{80, 0, 0}};
    apply(*editor, rows);
    // An object with a plausible "Height" but of the wrong class. It has to be refused by its
    // class, with the lanes left as they were, and a null object likewise.
    auto* attributes = new FAttributes;
    attributes->setInt("Height", 80);
    EXPECT_FALSE(memory->applyPresetObject(editor->unit, attributes));
    EXPECT_FALSE(memory->applyPresetObject(editor->unit, nullptr));
    attributes->releaseRef();
    EXPECT_EQ(lanesOf(*editor), rows);
    // The skin's "bmZoomMemory" makes a bitmap button, a bitmap it lacks
    // a square toggle; both at the right edge.
    for (auto [bitmap, toggle] : {std::pair{static_cast<const char8*>(nullptr), false}, {"bmNowhere", true}})
    {
        SCOPED_TRACE(bitmap ? bitmap : "default");
        auto* made = new PControllerLaneMemory(URect(0, 0, 40, 16), editor->unit, bitmap);
        UView* button = made->getButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isA("UOptionToggle"), toggle);
        // The button is as wide as the view is high and sits at the right: 40 - 16 = 24, so it
        // spans 24 to 40.
        EXPECT_EQ(Veltraxon::Rect(button->getFrameRect()), Veltraxon::Rect(URect(24, 0, 40, 16)));
        made->releaseRef();
    }
}

} // namespace

namespace
{

// The control of the view tree bound to the value; null when none is.
UControl* controlBoundTo(UView* view, UValue* value)
{
    // Searches the view and everything below it, depth first, and returns the first control that
    // holds this very value object. The null check also covers a value that the editor did not
    // find, which would otherwise match a control without a value.
    if (!view || !value) return nullptr;
    if (view->isA("UControl") && static_cast<UControl*>(view)->getValue() == value)
        return static_cast<UControl*>(view);
    for (int32 i = 0; i < view->countSubViews(); ++i)
        if (UControl* found = controlBoundTo(view->getSubView(i), value)) return found;
    return nullptr;
}

// A key editor built from a description for its time editor, as the
// project window's editor page builds one.
class DescribedKeyEditorTest : public KeyEditControllerTest
{
protected:
    // Window and controller are checked one by one, because build() can fail after making the
    // controller but before making the window. They go before the base TearDown releases the
    // contexts that the editor was opened on.
    void TearDown() override
    {
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (controller) controller->releaseRef();
        KeyEditControllerTest::TearDown();
    }
    bool build(const char* templateName)
    {
        // Does the work of open() for a described page: the view comes from the named skin
        // template instead of createMainView. If the template gives no view, the result is false
        // and the controller is left for TearDown. These objects are not in the editors list.
        CmLinkedList contexts;
        contexts.add(partContexts[0]);
        unit = new MKeyEditController(contexts);
        controller = new MTimeEditController;
        controller->addUnit(unit);
        UView* built = UIWizard::instance()->createView(templateName, controller);
        if (!built) return false;
        window = new UWindow(URect(0, 0, 500, 400), u"page");
        window->addView(built);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
        return true;
    }

    MTimeEditController* controller = nullptr;
    MKeyEditController* unit = nullptr;
    UWindow* window = nullptr;
};

TEST_F(DescribedKeyEditorTest, DescribedGridAndKeyColumnScrollTogetherAndTheLanesAreTheDescriptions)
{
    // The grid is described before the key column, and the order matters: a column that comes
    // first is not made.
    QuivraTesting::SkinTemplate page("KeyEditorTestPage", "size='0,0,400,300'",
                                     "<view name='MidiViewer' size='50,20,400,300'/>"
                                     "<view name='KeyboardView' size='0,20,50,300'/>");
    ASSERT_TRUE(build("KeyEditorTestPage"));
    EXPECT_TRUE(unit->isFixedLaneLayout()) << "the description places the lanes";
    auto* grid = dynamic_cast<PKeyEditViewer*>(unit->getViewer());
    ASSERT_NE(grid, nullptr);
    PMidiScaleView* column = unit->getKeyColumn();
    UScrollView* scroll = unit->getGridScrollView();
    ASSERT_NE(column, nullptr);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(grid->getPianoKeyColumn(), column);
    EXPECT_EQ(grid->getFrameRect().getHeight(), grid->getGridHeight());

    Veltraxon::Point columnCorner(0, 0);
    column->toWindowCoords(columnCorner);
    Veltraxon::Point gridCorner(0, 0);
    scroll->toWindowCoords(gridCorner);
    // The described left edges are 0 for the column and 50 for the grid, so the corners lie 50
    // apart at the same height.
    EXPECT_EQ(gridCorner.x - columnCorner.x, 50);
    EXPECT_EQ(gridCorner.y, columnCorner.y);
    EXPECT_EQ(column->getFrameRect().getHeight(), scroll->getFrameRect().getHeight());
    UValue* shared = scroll->getScrollValue(true);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(column->getScrollValue(true), shared);
    column->scrollTo(0, 60);
    EXPECT_EQ(scroll->getScrollValue(true)->getValue(), 60);

    // The column shows the pitch under the mouse, which starts disabled.
    UValue* mouseNote = unit->findValue("mouseNoteValue");
    ASSERT_NE(mouseNote, nullptr);
    EXPECT_EQ(column->getMouseNoteValue(), mouseNote);
    EXPECT_FALSE(mouseNote->isEnabled());
    EXPECT_EQ(unit->findValue("mouseNoteValue"), mouseNote) << "made once";

    // No lane from the context menu of a described layout.
    auto* menu = new UMenu(u"Context");
    // The same message adds lane entries where the editor manages its own lanes. Here the menu has
    // to stay empty, because the description decides which lanes there are.
    FMessage context("ContextMenu");
    context.setObject("Menu", menu, 0);
    unit->notify(context);
    EXPECT_EQ(menu->getItemCount(), 0);
    menu->releaseRef();
}

TEST_F(DescribedKeyEditorTest, ADescribedLaneStandsUnderTheGridWithItsSelectorUnderTheKeysAtEverySize)
{
    // The sizes are left, top, width and height. Grid and keys run from 20 to 220 and the lane
    // from 220 to 300, the bottom of the page. The grid is attached at top and bottom and so
    // stretches, while the lane is attached only at the bottom and so moves.
    QuivraTesting::SkinTemplate skin(
        "KeyEditorTestPage", "size='0,0,400,300'",
        "<view name='MidiViewer' size='50,20,350,200' attach='left|right|top|bottom'/>"
        "<view name='KeyboardView' size='0,20,50,200' attach='left|top|bottom'/>"
        "<view name='ControllerViewer' size='0,220,400,80' attach='left|right|bottom'>"
        "<property name='setupWidth' value='50'/></view>");
    ASSERT_TRUE(build("KeyEditorTestPage"));
    ASSERT_EQ(unit->getViewer()->getLanes().size(), 1u);
    auto* lane = dynamic_cast<PMidiControllerView*>(unit->getViewer()->getLanes().front());
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->getLaneKind(), PMidiControllerView::kVelocityLane);
    UView* page = window->getSubView(0);
    auto corner = [](UView* view)
    {
        Veltraxon::Point at(0, 0);
        view->toWindowCoords(at);
        return at;
    };
    UScrollView* grid = unit->getGridScrollView();
    PMidiScaleView* keys = unit->getKeyColumn();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(keys, nullptr);
    // As the page is made and as it grows on the editor page.
    for (int32 height : {300, 420})
    {
        SCOPED_TRACE(height);
        // Growing the page from 300 to 420 gives all of the extra 120 to the grid, which then ends
        // at 340; the lane moves down to 340 to 420 and stays 80 high. The page lies at the
        // window's top, so window heights can be compared with `height` directly.
        page->setFrameRect(URect(0, 0, 400, height), true);
        UScrollView* laneScroller = laneScroll(lane);
        ASSERT_NE(laneScroller, nullptr);
        UView* holder = laneScroller->getParent();
        PMidiControllerSelectView* selector = nullptr;
        for (UView* child : holder->subViews())
            if (child->isA("PMidiControllerSelectView"))
                selector = static_cast<PMidiControllerSelectView*>(child);
        ASSERT_NE(selector, nullptr);
        EXPECT_EQ(corner(laneScroller).x, corner(grid).x) << "the lane's times stand under the grid's";
        EXPECT_EQ(corner(selector).x, corner(keys).x);
        EXPECT_EQ(selector->getFrameRect().getWidth(), keys->getFrameRect().getWidth());
        const int32 gridBottom = corner(grid).y + grid->getFrameRect().getHeight();
        EXPECT_EQ(corner(keys).y + keys->getFrameRect().getHeight(), gridBottom)
            << "the keys end with the grid";
        EXPECT_EQ(corner(holder).y, gridBottom);
        EXPECT_EQ(corner(holder).y + holder->getFrameRect().getHeight(), height);
        EXPECT_EQ(holder->getFrameRect().getHeight(), 80) << "the lane keeps its height";
    }
}

TEST_F(DescribedKeyEditorTest, AKeyColumnDescribedBeforeTheGridIsNotMade)
{
    QuivraTesting::SkinTemplate page("KeyEditorTestPage", "size='0,0,400,300'",
                                     "<view name='KeyboardView' size='0,20,50,300'/>"
                                     "<view name='MidiViewer' size='50,20,400,300'/>");
    ASSERT_TRUE(build("KeyEditorTestPage"));
    // The page itself is still built and its grid works; just the column is left out, and the grid
    // knows of none.
    ASSERT_NE(unit->getViewer(), nullptr);
    EXPECT_EQ(unit->getKeyColumn(), nullptr) << "a key column needs the grid it shows the pitches of";
    EXPECT_EQ(static_cast<PKeyEditViewer*>(unit->getViewer())->getPianoKeyColumn(), nullptr);
}

TEST_F(DescribedKeyEditorTest, TheWindowsToolBarAndTheDescribedControlsBindTheEditorsValues)
{
    // Both templates have to be in place before open(), which builds the tool bar from them. The
    // tool bar's "midiControls" view takes its content from the "MidiControls" template, which is
    // why the selChanger switch is found inside the tool bar further down.
    QuivraTesting::SkinTemplate controls("MidiControls", "size='0,0,100,20'",
                                         "<switch name='selChanger' style='onoff' size='0,0,60,20'/>");
    QuivraTesting::SkinTemplate bar("KeyEditToolBar", "size='0,0,400,24'",
                                    "<switch name='stepInput' style='onoff' size='0,2,80,20'/>"
                                    "<optmenu name='quantMenu' size='84,2,60,18'/>"
                                    "<view name='midiControls' size='150,2,100,20'/>"
                                    "<view name='combiPosDisplay' size='260,2,90,20'/>");
    Editor& editor = open({0});
    UView* frame = editor.window->getSubView(0);
    UView* toolbar = GEditController::findToolbar(frame);
    ASSERT_NE(toolbar, nullptr) << "the key editor window has its tool bar";
    // It heads the window: nothing else of the frame lies under it.
    EXPECT_EQ(toolbar->getFrameRect().top, 0);
    for (int32 i = 0; i < frame->countSubViews(); ++i)
        if (UView* other = frame->getSubView(i); other != toolbar)
            EXPECT_GE(other->getFrameRect().top, toolbar->getFrameRect().bottom) << other->className();
    // Looks for a control that holds the editor's own value object. A switch that is merely there
    // but tied to nothing would do nothing when clicked, and would not be found here.
    EXPECT_NE(controlBoundTo(toolbar, editor.unit->findValue("stepInput")), nullptr);
    EXPECT_NE(controlBoundTo(toolbar, editor.unit->findValue("selChanger")), nullptr)
        << "the MIDI controls inside the tool bar";
    UValue* quantize = editor.unit->findValue("quantMenu");
    ASSERT_NE(quantize, nullptr);
    EXPECT_TRUE(quantize->isA("PMidiEditorQuantizeValue"));
    EXPECT_NE(controlBoundTo(toolbar, quantize), nullptr);
    EXPECT_EQ(editor.unit->findValue("quantMenu"), quantize) << "made once";
    // The position display shows the time under the mouse.
    UView* position = editor.unit->getPositionDisplay();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(static_cast<UControl*>(position)->getValue(), editor.controller->findValue("mouseTimeValue"));
    // On a reset the editor has to forget the display view, so that it does not go on using a
    // pointer to a view that may be gone.
    FMessage reset("Reset State");
    editor.unit->notify(reset);
    EXPECT_EQ(editor.unit->getPositionDisplay(), nullptr);
}

// Counts the quantizers the application's maker hands out and takes back.
struct QuantizerLedger
{
    // Returns the time unchanged. The test is about who makes and frees the quantizer, not about
    // snapping.
    struct Counting final : ITimeScaleQuantizer
    {
        double quantize(double ticks, Veltraxon::ISignatureTrack*, int32) override { return ticks; }
    };
    // The counters are static because the maker and the disposer are plain functions without an
    // object to keep them in. A test has to set them to 0 before it counts.
    static inline int made = 0;
    static inline int disposed = 0;
    static ITimeScaleQuantizer* make(MMidiQuantize*)
    {
        ++made;
        return new Counting;
    }
    static void dispose(ITimeScaleQuantizer* quantizer)
    {
        ++disposed;
        // The cast back to the class that make() created is right because the editor hands back
        // only what it got from that maker.
        delete static_cast<Counting*>(quantizer);
    }
};

TEST_F(KeyEditControllerTest, TheTimeScaleSnapsWithTheMidiQuantizeUntilTheEditorGoes)
{
    // Has to be set before the editor opens, since that is when the editor asks for its quantizer.
    // It applies to all MIDI editors, so it is taken out again at the end.
    MMidiEditController::setQuantizerMaker(&QuantizerLedger::make, &QuantizerLedger::dispose);
    QuantizerLedger::made = QuantizerLedger::disposed = 0;
    Editor& editor = open({0});
    PTimeScale* scale = editor.controller->getTimeScale();
    ASSERT_NE(scale, nullptr);
    ASSERT_NE(editor.unit->getQuantizer(), nullptr);
    EXPECT_EQ(scale->getQuantizer(), editor.unit->getQuantizer());
    FMessage again("Before Open");
    editor.controller->notify(again);
    EXPECT_EQ(QuantizerLedger::made, 1) << "made once";

    // The scale outlives the editor here: it must not keep a freed quantizer.
    scale->retain();
    // Closes the editor as TearDown would, then takes it off the list so that it is not released a
    // second time. After pop_back the reference `editor` must not be used any more.
    editor.window->hide();
    editor.window->releaseRef();
    editor.controller->releaseRef();
    editors.pop_back();
    EXPECT_EQ(QuantizerLedger::disposed, 1);
    EXPECT_EQ(scale->getQuantizer(), nullptr);
    scale->releaseRef();
    MMidiEditController::setQuantizerMaker(nullptr, nullptr);
}

} // namespace

namespace
{

// While editors are linked, a key editor moves to the MIDI parts another
// view of the project selects, and the part it leaves keeps its scroll
// position.
TEST_F(KeyEditControllerTest, LinkedEditorsFollowThePartsAnotherViewSelects)
{
    Editor& editor = open({0});
    // Plays the other view of the project: it shows the track, so its selection holds parts and
    // not notes.
    auto* other = new MTimeViewTesting::TestEventView(URect(0, 0, 400, 100));
    other->addContext(trackContext);
    GSelection* selection = other->getSelection();
    ASSERT_NE(selection, nullptr);
    selection->add(parts[1]);
    // Sends the message that a change of selection causes, with the project root as the model and
    // the view that changed it as the initiator. The initiator lets the editor tell its own
    // selection from another view's. The result is the editor's answer.
    const auto told = [&](CmObject* initiator)
    {
        FMessage changed("Selection Changed");
        changed.setObject("Model", root, 0);
        changed.setObject("Initiator", initiator, 0);
        return GCommandManager::askThrough(changed, [&] { return editor.unit->notify(changed); });
    };
    const auto title = [&]
    {
        Veltraxon::String text;
        editor.unit->getTitle(text);
        return std::u16string(text.text16());
    };

    MTimeEditController::setLinkEditors(false);
    told(other);
    EXPECT_EQ(title(), u"Key Editor: Verse") << "unlinked editors stay";

    MTimeEditController::setLinkEditors(true);
    // The editor's own grid selects notes, not parts.
    told(editor.unit->getViewer());
    EXPECT_EQ(title(), u"Key Editor: Verse");
    // Moves away from the top first, so that the position kept on the part can be told from a
    // default of 0.
    editor.unit->getGridScrollView()->scrollTo(0, 40);
    EXPECT_EQ(told(other), 1);
    EXPECT_EQ(title(), u"Key Editor: Chorus");
    EXPECT_EQ(editor.unit->getViewer()->getContext(0)->getOwner(), parts[1]);
    int64 kept = 0;
    EXPECT_TRUE(parts[0]->getInt(MMidiEditController::kVerticalScrollId, kept));
    EXPECT_EQ(kept, 40) << "the part it left keeps where it was scrolled";
    // The link switch is shared by all editors and has to be off again for the tests that follow.
    MTimeEditController::setLinkEditors(false);
    selection->removeAll();
    other->releaseRef();
}

} // namespace

namespace
{

TEST_F(KeyEditControllerTest, TheInfoLineSaysNothingIsSelectedThenFollowsTheNotesChosen)
{
    auto* note = new MMidiNote(60, 100);
    note->setStart(1.0);
    midiViewerInsert(parts[0]->getChildNode(), note);
    Editor& editor = open({0});
    auto* info = dynamic_cast<PSelectionInfoView*>(editor.controller->getInfoView());
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->getMessage().text8(), "No Object Selected") << "not a blank line on opening";

    PMidiViewer* viewer = editor.unit->getViewer();
    GSelection* selection = viewer->getSelection();
    ASSERT_NE(selection, nullptr);
    // As the select tool changes it: the viewer hears the change and tells
    // the line at its next idle pass.
    const auto change = [&](bool add)
    {
        viewer->selectionWillChange(selection);
        add ? void(selection->add(note)) : selection->removeAll();
        viewer->selectionChanged(selection);
        FDependencies::instance()->flushDeferred();
        viewer->onIdle(std::numeric_limits<int64>::max() / 2);
    };
    change(true);
    EXPECT_EQ(info->getFirstObject(), note);
    EXPECT_EQ(info->getObjectCount(), 1);

    change(false);
    EXPECT_STREQ(info->getMessage().text8(), "No Object Selected");

    // A hidden line is left alone.
    info->hide();
    // The note is selected in the viewer, but the hidden line keeps its old message and gets no
    // object.
    change(true);
    EXPECT_STREQ(info->getMessage().text8(), "No Object Selected");
    EXPECT_EQ(info->getFirstObject(), nullptr);
    selection->removeAll();
}

} // namespace

namespace
{

TEST_F(KeyEditControllerTest, AKeyPlayedIntoTheSelectionChangerSelectsTheNotesOfItsPitch)
{
    MDataNode* content = parts[0]->getChildNode();
    std::vector<MMidiNote*> notes;
    // Pitch 60 occurs twice with another note in between, so a search that stopped at the first
    // match would show. 67 comes once and 61 not at all.
    for (auto [start, pitch] : {std::pair{1.0, 60}, {2.0, 64}, {3.0, 60}, {4.0, 67}})
    {
        auto* note = new MMidiNote(uint8(pitch), 100);
        note->setStart(start);
        midiViewerInsert(content, note);
        notes.push_back(note);
    }
    Editor& editor = open({0});
    ASSERT_NE(editor.unit->findValue("selChanger"), nullptr);
    PMidiSelectionChanger* changer = editor.unit->getSelectionChanger();
    ASSERT_NE(changer, nullptr);
    GSelection* selection = editor.unit->getViewer()->getSelection();
    // Starts with another note selected, to show that a key played replaces the selection instead
    // of adding to it.
    selection->add(notes[3]);
    // Wraps a raw MIDI event in the message that the editor listens for and returns its answer:
    // 0x90 is a note-on and 0x80 a note-off, both on the first channel.
    const auto played = [&](uint8 status, uint8 pitch, uint8 velocity)
    {
        FMessage message("MidiSelChanger NoteOn");
        message.setObject("PMidiEvent", new PMidiEvent(status, pitch, velocity), 1);
        return GCommandManager::askThrough(message, [&] { return editor.unit->notify(message); });
    };
    const auto selected = [&]
    {
        std::vector<bool> out;
        for (MMidiNote* note : notes)
            out.push_back(selection->contains(note));
        return out;
    };

    // A note-on selects the notes of its pitch in the part, and those only.
    EXPECT_EQ(played(0x90, 60, 90), 1);
    EXPECT_EQ(selected(), (std::vector<bool>{true, false, true, false}));
    // A release or a note-on of velocity 0 is no key pressed: nothing moves.
    EXPECT_EQ(played(0x80, 64, 0), 1);
    // In MIDI a note-on of velocity 0 counts as a note-off. The message is still answered with 1,
    // but 64 must not become selected.
    EXPECT_EQ(played(0x90, 64, 0), 1);
    EXPECT_EQ(selected(), (std::vector<bool>{true, false, true, false}));
    // A pitch the part lacks empties the selection.
    EXPECT_EQ(played(0x90, 61, 90), 1);
    EXPECT_EQ(selected(), (std::vector<bool>(4, false)));

    // The way the changer sends it: posted to the desktop, which hands it to
    // every window on it and so to the editor's controller and its unit. The
    // window is put there as the editor windows' factory puts it.
    auto* desktop = new UDesktop;
    editor.window->retain(); // the desktop's, let go by removeWindow
    UDesktop::addWindow(editor.window, UDesktop::kDocumentPlane);
    // open() gives the window no controller of its own. It needs one here, as the message travels
    // from the window to its controller.
    editor.window->setController(static_cast<CmObject*>(editor.controller));
    auto* posted = new FMessage("MidiSelChanger NoteOn");
    posted->setObject("PMidiEvent", new PMidiEvent(0x90, 67, 90), 1);
    // Only queued here; the selection changes when deliverMessages runs on the next line.
    FMessenger::instance()->postMessage(static_cast<CmObject*>(desktop), posted, false);
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false, true}));
    selection->removeAll();
    // Undone in order before TearDown: the window lets go of the controller, leaves the desktop,
    // and then the desktop itself is released.
    editor.window->setController(static_cast<CmObject*>(nullptr));
    UDesktop::removeWindow(editor.window);
    desktop->releaseRef();
}

// The "MIDI Input" switch edits the changer's "active" value; the editor
// switches the changer itself, which needs a MIDI track to listen to: on a
// track without MIDI input the switch shows off again, and "Toggle MIDI
// Input" is the same switch.
TEST_F(KeyEditControllerTest, TheMidiInputSwitchAsksTheEditorToSwitchTheChanger)
{
    Editor& editor = open({0});
    UValue* input = editor.unit->findValue("selChanger");
    ASSERT_NE(input, nullptr);
    PMidiSelectionChanger* changer = editor.unit->getSelectionChanger();
    ASSERT_NE(changer, nullptr);
    // The edit asks for the changer to be switched on, and the editor's answer comes with the
    // flush: the changer cannot start, so the value falls back from 1 to 0.
    input->setValue(1);
    FDependencies::instance()->flushDeferred();
    EXPECT_FALSE(changer->isActive()) << "the test track has no MIDI input to listen to";
    EXPECT_EQ(input->getValue(), 0) << "a switch left on would claim a changer that hears nothing";

    // Switched on through the message the editors share, it goes off by the switch.
    FMessage on("MidiSelChanger Activate");
    on.setInt("Status", 1);
    editor.unit->notify(on);
    EXPECT_FALSE(changer->isActive());
    // The action lives on the stack and is only lent to the message, hence the 0 in setObject. The
    // switch is off at this point, so the toggle asks for it to go on, which is turned down again
    // and leaves the value at 0.
    GAction toggle("MIDI", "Toggle MIDI Input");
    FMessage interpret("Interpret");
    interpret.setObject("Action", &toggle, 0);
    EXPECT_TRUE(editor.unit->notify(interpret));
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(input->getValue(), 0);
}

} // namespace
