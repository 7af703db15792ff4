// The key edit viewer's pitch grid at two zooms, its rows, the zoom limit,
// the Option-click insertion, and the piano key column beside it: incoming
// notes, the key of the pitch under the mouse, the track it listens to.

#include "tessel/tests/editors/midi/midiviewertesting.h"

#include "base/notify/fdependencies.h"
#include "base/actions/gaction.h"
#include "editors/midi/pmidicontrollerselectview.h"
#include "editors/midi/pmidicontrollerview.h"
#include "editors/timeview/ptimecurvemanipulator.h"
#include "gui/commands/gcommandmanager.h"
#include "model/curves/minterpolator.h"
#include "editors/midi/pmidiscaleview.h"
#include "editors/timeview/pstroketool.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uscreen.h"
#include "gui/tools/gtool.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "midi/pmidievent.h"
#include "midi/views/pkeyboardview.h"
#include "platform/graphics/recordingcontext.h"

#include <functional>
#include <map>

using namespace MidiViewerTesting;

namespace
{

using Veltraxon::Rect;

// Packs recorded components as 0xRRGGBB so they compare directly with the colour constants below:
// 210/256 becomes 210 (0xD2), and 1.0 is capped at 255.
uint32 keyEditRecorded(const std::vector<double>& rgba)
{
    auto byte = [](double c) { return std::min<uint32>(255, static_cast<uint32>(c * 256.0 + 0.5)); };
    return (byte(rgba[0]) << 16) | (byte(rgba[1]) << 8) | byte(rgba[2]);
}

// A key edit viewer on its own, at a zoom.
struct KeyEditAtZoom
{
    // The viewer gets no contexts: only its geometry is asked for. The scale allows zooms from 0.5
    // to 4.0, and the viewer's frame stays 750 pixels high whatever the zoom.
    explicit KeyEditAtZoom(double zoom)
    {
        CmLinkedList none;
        viewer = new PKeyEditViewer(Rect(0, 0, 400, 750), none);
        scale = new UScale(zoom, 0.5, 4.0);
        viewer->setValueScale(scale);
    }
    // The viewer goes first, because it was given the scale and may still refer to it.
    ~KeyEditAtZoom()
    {
        viewer->releaseRef();
        scale->releaseRef();
    }
    PKeyEditViewer* viewer;
    UScale* scale;
};

TEST(KeyEditViewerGeometry, PitchesAndRowsAtZoomOneAndTwo)
{
    struct Case
    {
        double zoom;
        int32 height;
        int32 middleC; // yOfPitch(60)
    };
    // The 128 pitches take 75 white keys (ten octaves of seven, then C to G), so 75 * 10 = 750
    // pixels at zoom one. Below pitch 60 lie 35 white keys: its key ends at 750 - 350 = 400, and
    // its middle is 395.
    for (const Case c : {Case{1.0, 750, 395}, Case{2.0, 1500, 790}})
    {
        SCOPED_TRACE(c.zoom);
        KeyEditAtZoom grid(c.zoom);
        PKeyEditViewer& v = *grid.viewer;
        EXPECT_EQ(v.getGridHeight(), c.height);
        EXPECT_EQ(v.yOfPitch(60), c.middleC);
        EXPECT_EQ(v.pitchAtY(c.height - 1), 0) << "the lowest row";
        EXPECT_EQ(v.pitchAtY(c.height + 5), 0) << "below the grid";
        EXPECT_EQ(v.pitchAtY(0), 127) << "above the top row";
        // Every pitch must survive the way to its row and back. The assertion stops at the first
        // that doesn't, instead of reporting up to 128 failures.
        for (int32 pitch = 0; pitch < 128; ++pitch)
            ASSERT_EQ(v.pitchAtY(v.yOfPitch(pitch)), pitch);
        // Off the range: pitch 127's row, and the lowest one.
        EXPECT_EQ(v.yOfPitch(200), v.yOfPitch(127));
        // A pitch outside 0 to 127 is held at the nearest end and not carried on beyond the grid.
        EXPECT_EQ(v.yOfPitch(-3), v.yOfPitch(0));
        // E-F and B-C a white key apart, the other neighbours half a key.
        const int32 key = static_cast<int32>(10 * c.zoom);
        // One octave from C (24) to B (35); the last step compares B with the C above it, pitch
        // 36.
        for (int32 pitch = 24; pitch < 36; ++pitch)
        {
            const int32 semitone = pitch % 12;
            // y grows downwards, so the lower pitch has the larger y and the difference is
            // positive. At zoom one, E to F gives 10 and C to C sharp gives 5.
            const int32 apart = v.yOfPitch(pitch) - v.yOfPitch(pitch + 1);
            EXPECT_EQ(apart, semitone == 4 || semitone == 11 ? key : key / 2) << pitch;
        }
        // Starts at a value that is no pitch, so a call that returns true without writing the
        // result would show.
        int32 value = -1;
        EXPECT_TRUE(v.valueAtY(c.middleC, value));
        EXPECT_EQ(value, 60);
        Veltraxon::String name;
        ASSERT_TRUE(v.getPitchName(c.middleC, name));
        EXPECT_EQ(std::u16string(name.text16()), u"C3");
    }
}

TEST(KeyEditViewerGeometry, TheSmallestZoomKeepsTheGridAsTallAsTheVisibleHeight)
{
    struct Case
    {
        int32 visible;
        double smallest;
    };
    // The zoom that fills the view is its height over 750: 900 gives 1.2 and 600 gives 0.8. A
    // height of 300 would give 0.4 but is held at 0.8.
    for (const Case c : {Case{300, 0.8}, Case{600, 0.8}, Case{900, 1.2}})
    {
        SCOPED_TRACE(c.visible);
        CmLinkedList none;
        auto* viewer = new PKeyEditViewer(Rect(0, 0, 300, 750), none);
        // Made with a smallest zoom of 0.5, which is none of the expected values, so a limit that
        // was never updated fails every case.
        auto* scale = new UScale(1.0, 0.5, 4.0);
        viewer->setValueScale(scale);
        auto* scroller = new UScrollView(Rect(0, 0, 300, c.visible), viewer);
        // The size notice is sent by hand, once the viewer has both its scale and a scroll view to
        // take the visible height from.
        viewer->onSize(Rect(0, 0, 300, 750));
        EXPECT_DOUBLE_EQ(scale->getMinZoom(), c.smallest);
        EXPECT_DOUBLE_EQ(scale->getMaxZoom(), 4.0) << "the largest stays";
        scroller->releaseRef();
        scale->releaseRef();
    }
}

// The rows drawn into a recording screen: black-key bands and the two lines.
class KeyEditRowsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        UPlatformDisplay::set(&display);
        // 1600 pixels high, so that the whole grid at zoom two (1500) fits and no row is cut by
        // the window.
        window = new UWindow(Rect(0, 0, 400, 1600), u"rows");
        window->show();
        window->setUpdateLocked(false);
        screen = new UScreen(window, &recording);
    }
    void TearDown() override
    {
        screen->release();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    struct Rows
    {
        // Keyed by height, so one drawing shows both how tall the bands are and whether any of
        // them differs from the rest.
        std::map<int32, int32> bandHeights; // height -> count, black-key colour
        int32 lines = 0;                    // in the line colour
        int32 lighterLines = 0;             // in the second line colour
    };
    // Draws the grid's background once at the given zoom and counts the bands and lines in the
    // recording. The viewer is in the window only while it draws and is taken out before the
    // grid's destructor releases it.
    Rows drawRows(double zoom)
    {
        KeyEditAtZoom grid(zoom);
        window->addView(grid.viewer);
        // Adding the view may already have drawn something; only the calls made from here on are
        // to be counted.
        recording.clear();
        {
            UDrawPort port(grid.viewer);
            // Asks for the full grid height, which doubles with the zoom, so every row is drawn in
            // both cases.
            grid.viewer->drawBackground(port, Rect(0, 0, 400, grid.viewer->getGridHeight()));
        }
        window->removeView(grid.viewer);
        Rows rows;
        uint32 fill = 0, stroke = 0;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "setFillColor") fill = keyEditRecorded(call.arguments);
            if (call.name == "setStrokeColor") stroke = keyEditRecorded(call.arguments);
            // A band is recognised by the fill colour in effect and counted under its height, the
            // fourth argument of fillRect. Other fills, such as the background's, are passed over.
            if (call.name == "fillRect" && fill == 0xD2D2D2) ++rows.bandHeights[int32(call.arguments[3])];
            if (call.name == "lineTo")
            {
                // One lineTo stands for one line. The two kinds differ only in their stroke
                // colour.
                if (stroke == 0xA0A0A0) ++rows.lines;
                if (stroke == 0xAAAAAA) ++rows.lighterLines;
            }
        }
        return rows;
    }
    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
};

TEST_F(KeyEditRowsTest, BlackKeyBandsAreFourPixelsAtZoomOneAndTenAtTwo)
{
    // The counts depend on these exact colours, so a different default would leave them all at
    // zero; checking it first names the cause.
    EXPECT_EQ(PKeyEditViewer::blackKeyColor().getRGB() & 0xFFFFFF, 0xD2D2D2u) << "without a skin colour";
    EXPECT_EQ(PKeyEditViewer::lineColor().getRGB() & 0xFFFFFF, 0xA0A0A0u);
    struct Case
    {
        double zoom;
        int32 band;
    };
    for (const Case c : {Case{1.0, 4}, Case{2.0, 10}})
    {
        SCOPED_TRACE(c.zoom);
        Rows rows = drawRows(c.zoom);
        // 10 octaves of five black keys, and C#, D#, F# of the eleventh;
        // the band on the top edge (above G8) is cut at the grid's top.
        EXPECT_EQ(rows.bandHeights[c.band], 53);
        // The cut band keeps half its height: 2 of 4 pixels at zoom one, 5 of 10 at zoom two.
        EXPECT_EQ(rows.bandHeights[c.band / 2], 1);
        // No third height may appear, so a band rounded a pixel off at some octave would be
        // caught.
        EXPECT_EQ(rows.bandHeights.size(), 2u);
        // Below each C (v = 0, 7, ..., 70) and between each E and F (3 ... 73).
        EXPECT_EQ(rows.lines, 11);
        // The grid holds eleven C's and eleven pairs of E and F, the last of each in the
        // unfinished top octave, so both counts are the same.
        EXPECT_EQ(rows.lighterLines, 11);
    }
}

class KeyEditViewerTest : public MidiViewerTest
{
protected:
    // Asks the base fixture for a key edit viewer; the cast in keys() depends on it.
    bool keyEditor() const override { return true; }
    PKeyEditViewer* keys() { return static_cast<PKeyEditViewer*>(viewer()); }
    // The modifiers belong to the one controller instance, so a test that stops early with Option
    // held would otherwise pass it on to the next.
    void TearDown() override
    {
        UController::instance().setModifiers(0);
        MidiViewerTest::TearDown();
    }
};

TEST_F(KeyEditViewerTest, ANotesBarIsHalfAWhiteKeyOnItsRowBetweenItsPixels)
{
    EXPECT_TRUE(keys()->isA("PKeyEditViewer"));
    EXPECT_TRUE(keys()->isA("PMidiViewer"));
    // Part times are ten seconds behind global ones in these tests: the note at 2.0 begins at 12 s
    // and, being one second long, ends at 13 s.
    MMidiNote* middle = note(2.0, 60);
    URect rect;
    ASSERT_TRUE(keys()->getEventRect(middle, partContexts[0], rect));
    int32 left = 0, right = 0;
    viewer()->timeToPixel(seconds(12.0), left);
    viewer()->timeToPixel(seconds(13.0), right);
    // Five pixels high, half of a white key at zoom one, around the row's middle at y = 395.
    EXPECT_EQ(rect, URect(left, 392, right, 397));
    // A controller event has no pitch row, so the viewer must refuse it and not place its number
    // as if it were one.
    MMidiController volume(7, 100);
    EXPECT_FALSE(keys()->getEventRect(&volume, partContexts[0], rect)) << "notes only";
}

TEST_F(KeyEditViewerTest, OptionClickOnEmptySpaceInsertsOneNoteAtTheInsertVelocity)
{
    auto* tool = new GSelectTool(viewer());
    int32 x = 0;
    viewer()->timeToPixel(seconds(14.0), x);
    // Fourteen seconds is an empty place in the part, four seconds after its start, and y is the
    // middle of pitch 64's row.
    const Veltraxon::Point where(x, keys()->yOfPitch(64));
    // Without Option the select tool inserts nothing.
    GManipulator* plain = viewer()->createManipulator(tool, where);
    // Whether a manipulator comes back doesn't matter here, only that the part stays empty; one
    // that does come back still has to be released.
    if (plain) plain->release();
    EXPECT_EQ(parts[0]->getChildNode()->count(), 0);

    UController::instance().setModifiers(UController::kOption);
    // The note is written inside this call: nothing else runs before the part is found to hold it.
    GManipulator* manipulator = viewer()->createManipulator(tool, where);
    ASSERT_NE(manipulator, nullptr);
    manipulator->release();
    MDataNode* content = parts[0]->getChildNode();
    ASSERT_EQ(content->count(), 1);
    ASSERT_TRUE(content->eventAt(0)->isA("MMidiNote"));
    auto* inserted = static_cast<MMidiNote*>(content->eventAt(0));
    EXPECT_EQ(inserted->getVertical(), 64);
    EXPECT_EQ(inserted->getData2(), viewer()->getInsertVelocity());
    EXPECT_TRUE(inserted->isSelected());
    // Must hold before the title is read from the action in the next line.
    ASSERT_NE(root->getActionHistory()->getUndoAction(), nullptr);
    EXPECT_EQ(std::u16string(root->getActionHistory()->getUndoAction()->getTitle().text16()), u"Insert Note");

    // On the note itself nothing more is inserted.
    URect bar;
    ASSERT_TRUE(keys()->getEventRect(inserted, partContexts[0], bar));
    // One pixel inside the bar's corner, so the press falls on the note itself. Option is still
    // held, so only the note prevents another insertion.
    GManipulator* onNote = viewer()->createManipulator(tool, Veltraxon::Point(bar.left + 1, bar.top + 1));
    if (onNote) onNote->release();
    EXPECT_EQ(content->count(), 1);
    // A single undo empties the part, so the insertion is one action and the press on the note has
    // added nothing after it.
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(content->count(), 0);
    tool->release();
}

// The draw tool writes with a plain press what the select tool writes with
// Option; on a note neither writes a second one.
TEST_F(KeyEditViewerTest, TheDrawToolsPressWritesTheNoteTheSelectToolWritesWithOption)
{
    struct Case
    {
        const char* name;
        bool draw;
        int32 modifiers;
        bool inserts;
    };
    // Option makes no difference to the draw tool but decides for the select tool. The last case
    // shows that the place alone doesn't write a note.
    const Case cases[] = {{"the draw tool", true, 0, true},
                          {"the draw tool with Option", true, UController::kOption, true},
                          {"the select tool with Option", false, UController::kOption, true},
                          {"the select tool alone", false, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cast gives both branches a common type; pointers to two different tool classes don't
        // convert to each other.
        GTool* tool = c.draw ? static_cast<GTool*>(new GDrawTool(viewer())) : new GSelectTool(viewer());
        int32 x = 0;
        viewer()->timeToPixel(seconds(14.0), x);
        const Veltraxon::Point where(x, keys()->yOfPitch(67));
        UController::instance().setModifiers(c.modifiers);
        GManipulator* manipulator = viewer()->createManipulator(tool, where);
        if (manipulator) manipulator->release();
        MDataNode* content = parts[0]->getChildNode();
        // Without an insertion there is no note to look at, so the case puts the modifiers and the
        // tool back itself and goes on.
        if (!c.inserts)
        {
            UController::instance().setModifiers(0);
            EXPECT_EQ(content->count(), 0);
            tool->release();
            continue;
        }
        ASSERT_EQ(content->count(), 1);
        ASSERT_TRUE(content->eventAt(0)->isA("MMidiNote"));
        auto* inserted = static_cast<MMidiNote*>(content->eventAt(0));
        EXPECT_EQ(inserted->getVertical(), 67);
        // The start passes through whole pixels and possibly the grid, so it is compared with half
        // a second to spare.
        EXPECT_NEAR(partContexts[0]->toGlobalTime(inserted->getStart()), 14.0, 0.5);
        EXPECT_EQ(inserted->getData2(), viewer()->getInsertVelocity());
        EXPECT_EQ(std::u16string(root->getActionHistory()->getUndoAction()->getTitle().text16()),
                  u"Insert Note");

        URect bar;
        ASSERT_TRUE(keys()->getEventRect(inserted, partContexts[0], bar));
        GManipulator* onNote = viewer()->createManipulator(tool, Veltraxon::Point(bar.left + 1, bar.top + 1));
        if (onNote) onNote->release();
        // Cleared before the assertion below, which may leave the test at once.
        UController::instance().setModifiers(0);
        EXPECT_EQ(content->count(), 1) << "a press on the note writes no second one";
        // Besides checking the undo, this empties the part for the next case, which again expects
        // exactly one note.
        ASSERT_TRUE(root->getActionHistory()->undo());
        EXPECT_EQ(content->count(), 0);
        tool->release();
    }
}

// An Option-click starts a drag at once: the new note's end follows the mouse
// to where the button goes up; released on or before its start the note
// keeps its one grid step.
TEST_F(KeyEditViewerTest, TheOptionClickDragStretchesTheNewNoteToTheRelease)
{
    // One pointer step per idle pass of the drag, then the release.
    struct Script : CmObject
    {
        // Runs once for each idle pass of the drag loop. Pass 1 leaves the pointer where it was
        // pressed, pass 2 moves it with the button down, pass 3 lets the drag see it there, and
        // pass 4 lets the button go.
        bool notify(FMessage& message) override
        {
            if (!message.isMessage("Idle")) return false;
            // The tests' clock stands still unless it is moved, so each pass adds 10 to it for
            // whatever the drag measures by time.
            TimeEditTesting::fakeNow += 10;
            if (++passes == 2) display->setPointer(to.x, to.y, 1);
            if (passes == 4)
            {
                display->setPointer(to.x, to.y, 0);
                // The button is known to both the display and the controller. Both must report it
                // up, or the loop could go on waiting for the release.
                UController::instance().setMouseButtons(0);
            }
            return true;
        }
        Platform::HeadlessDisplay* display = nullptr;
        Veltraxon::Point to;
        int passes = 0;
    };
    struct Case
    {
        const char* name;
        // Released at 17.5 s the note grows towards 3.5 s; at 12 s the drag would make it
        // negative, and at 14 s zero.
        double releaseSeconds; // the note starts at 14 s
        bool longer;
    };
    for (const Case c : {Case{"to the right", 17.5, true}, Case{"left of its start", 12.0, false},
                         Case{"where it was pressed", 14.0, false}})
    {
        SCOPED_TRACE(c.name);
        auto* tool = new GSelectTool(viewer());
        int32 x = 0;
        viewer()->timeToPixel(seconds(14.0), x);
        int32 releaseX = 0;
        viewer()->timeToPixel(seconds(c.releaseSeconds), releaseX);
        const Veltraxon::Point where(x, keys()->yOfPitch(64));
        Script script;
        script.display = &display;
        script.to = Veltraxon::Point(releaseX, where.y);
        // The display's pointer is in global coordinates, while the positions from the viewer are
        // its own.
        viewer()->localToGlobal(script.to);
        Veltraxon::Point press = where;
        viewer()->localToGlobal(press);
        // The button must already be down before the manipulator is asked for, because the whole
        // drag runs inside that call and ends when the button goes up.
        display.setPointer(press.x, press.y, 1);
        UController::instance().setMouseButtons(1);
        UController::instance().setModifiers(UController::kOption);
        UController::instance().addIdleClient(&script);
        GManipulator* manipulator = viewer()->createManipulator(tool, where);
        // The script lives on the stack of this pass, so the controller must drop it before it
        // goes out of scope.
        UController::instance().removeIdleClient(&script);
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        ASSERT_NE(manipulator, nullptr);
        // The drag is over by now, so what comes back has nothing left to do.
        EXPECT_TRUE(manipulator->isA("GNullManipulator"));
        manipulator->release();
        tool->release();
        MDataNode* content = parts[0]->getChildNode();
        ASSERT_EQ(content->count(), 1);
        auto* inserted = static_cast<MMidiNote*>(content->eventAt(0));
        const double start = inserted->getStart();
        // The snapped length of a zero drag is one grid step, the shortest length the new note may
        // have.
        const double step = viewer()->snapLength(start, 0.0, where.y);
        ASSERT_GT(step, 0.0);
        if (c.longer)
        {
            TTime up = seconds(0.0);
            viewer()->pixelToTime(releaseX, up);
            // Goes back from the release pixel to a time, so that the rounding to whole pixels is
            // part of the expected length as well.
            const double dragged = partContexts[0]->toLocalTime(up.seconds()) - start;
            EXPECT_GT(inserted->getLength(), step);
            EXPECT_NEAR(inserted->getLength(), viewer()->snapLength(start, dragged, where.y), 1e-9);
        }
        else
            EXPECT_DOUBLE_EQ(inserted->getLength(), step);
        // Undo takes the stretched note away with its insertion.
        ASSERT_TRUE(root->getActionHistory()->undo());
        EXPECT_EQ(content->count(), 0);
    }
}

TEST_F(KeyEditViewerTest, ScrollingToTheNotesCentresTheDensestWindowUnlessANoteIsInView)
{
    auto* scroller = static_cast<UScrollView*>(keys()->findAncestorOfType("UScrollView"));
    ASSERT_NE(scroller, nullptr);
    // The pitch at the middle of the visible rows, once the scroll value's
    // deferred notice has moved the view.
    auto middle = [&]
    {
        // Without this the visible rectangle would still be the one from before the scroll.
        FDependencies::instance()->flushDeferred();
        URect visible;
        EXPECT_TRUE(keys()->getVisibleRect(visible));
        return keys()->pitchAtY((visible.top + visible.bottom) / 2);
    };
    auto scrolledTop = [&]
    {
        FDependencies::instance()->flushDeferred();
        URect visible;
        keys()->getVisibleRect(visible);
        return visible.top;
    };
    // An empty part: the middle row.
    keys()->scrollToNotes(true);
    // Half of 127 is 63.5, so either middle row will do.
    EXPECT_NEAR(middle(), 63, 1);

    // Two clusters of equal size farther apart than the view shows: the
    // lower one wins; a single note between them counts less.
    for (uint8 pitch : {30, 32, 110, 112})
        note(pitch * 0.05, pitch);
    // Lies between the clusters, so a plain average of all pitches, (30 + 32 + 110 + 112 + 70) / 5
    // = 70.8, would end up here and not at a cluster.
    note(3.0, 70);
    keys()->scrollToNotes(true);
    // The middle of the lower cluster's pitches 30 and 32.
    EXPECT_NEAR(middle(), 31, 1);
    // A note is in view: without force nothing moves.
    scroller->scrollTo(0, keys()->yOfPitch(112) - 20);
    // The position is taken after the scroll has settled, so that a late notice isn't mistaken for
    // a move by scrollToNotes.
    const int32 top = scrolledTop();
    keys()->scrollToNotes(false);
    EXPECT_EQ(scrolledTop(), top);
    // None in view: it scrolls.
    scroller->scrollTo(0, keys()->yOfPitch(66));
    // Settles the scroll to the empty rows first, so the check for notes in view sees those and
    // not the old position.
    FDependencies::instance()->flushDeferred();
    keys()->scrollToNotes(false);
    EXPECT_NEAR(middle(), 31, 1);
}

TEST_F(KeyEditViewerTest, TheEditVelocityKeysOnANoteDragItsVelocity)
{
    GEditModifiers* group = GEditModifierPool::find(GTool::getSelectToolGroupName());
    // The key assignment is shared by all select tools, so the old one is kept and put back at the
    // end. A missing group counts as no keys.
    const uint32 previousKeys = group ? uint32(group->getModifiers("Edit Velocity")) : 0;
    GTool::setSelectToolModifier("Edit Velocity", UController::kCommand | UController::kOption);
    auto* tool = new GSelectTool(viewer());
    MMidiNote* middle = note(2.0, 60);
    URect bar;
    ASSERT_TRUE(keys()->getEventRect(middle, partContexts[0], bar));
    const Veltraxon::Point onNote(bar.left + 2, bar.top + 1);
    // Forty pixels past the note's end but on the same row, so only the missing note makes the
    // difference.
    const Veltraxon::Point beside(bar.right + 40, bar.top + 1);
    struct Case
    {
        const char* what;
        int32 modifiers;
        Veltraxon::Point where;
        bool velocity;
    };
    const Case cases[] = {{"the keys on a note", UController::kCommand | UController::kOption, onNote, true},
                          {"the keys beside it", UController::kCommand | UController::kOption, beside, false},
                          {"no keys", 0, onNote, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UController::instance().setModifiers(c.modifiers);
        GManipulator* made = viewer()->createManipulator(tool, c.where);
        // A null result is allowed where no velocity drag is expected; the test for null comes
        // first, so isA is never called on it.
        EXPECT_EQ(made && made->isA("PVelocityManipulator"), c.velocity);
        if (made) made->release();
    }
    // The keys include Option, which alone inserts a note on empty space. Beside the note, the two
    // together must not.
    EXPECT_EQ(parts[0]->getChildNode()->count(), 1) << "nothing inserted";
    tool->release();
    GTool::setSelectToolModifier("Edit Velocity", previousKeys);
}

// A key column that records the notes its keys play: "on P" or "off P",
// each with its velocity, channel and whether the program made it.
class SoundingKeyColumn : public PMidiScaleView
{
public:
    using PMidiScaleView::PMidiScaleView;
    std::vector<std::string> played;

protected:
    // Writes the event down as text instead of playing it and reports success. Status 0x90 counts
    // as "on" and anything else as "off", so a key pressed at pitch 64 reads "on 64 v127 ch0
    // program".
    bool playKeyNote(PMidiEvent* event, MContext*) override
    {
        played.push_back(std::string(event->getStatus() == 0x90 ? "on " : "off ") +
                         std::to_string(event->getData1()) + " v" + std::to_string(event->getData2()) + " ch" +
                         std::to_string(event->getChannel()) +
                         ((event->getFlags() & PMidiEvent::kMadeByProgram) ? " program" : ""));
        return true;
    }
};

// A freehand stroke with the curve tool, its phases driven as the
// manipulator runs them.
class KeyEditPaintTest : public KeyEditViewerTest
{
protected:
    void SetUp() override
    {
        KeyEditViewerTest::SetUp();
        tool = new PCurveTool(viewer());
        tool->setOption(1);
        viewer()->setTool(tool);
    }
    // The viewer lets go of the tool before it is released. Snapping is switched off again before
    // the base class takes down what it built.
    void TearDown() override
    {
        viewer()->setTool(nullptr);
        tool->release();
        midiController->getSnapValue()->setValue(0);
        KeyEditViewerTest::TearDown();
    }
    // A stroke along one pitch from one time to another (global seconds).
    void stroke(int32 pitch, double from, double to)
    {
        const int32 y = keys()->yOfPitch(pitch);
        int32 x0 = 0, x1 = 0;
        viewer()->timeToPixel(seconds(from), x0);
        viewer()->timeToPixel(seconds(to), x1);
        GManipulator* made = viewer()->createManipulator(tool, Veltraxon::Point(x0, y));
        ASSERT_TRUE(made && made->isA("GDirectManipulator"));
        // The phases run as in a real drag: 1 at the press, 2 for every move, 3 at the release.
        // Setting the phase only marks the step; directManipulate does the work.
        made->setPhase(1);
        keys()->directManipulate(made, Veltraxon::Point(x0, y));
        made->setPhase(2);
        // Moves three pixels at a time and may stop up to two short of the end, so the release
        // below names the exact end itself.
        for (int32 x = x0 + 3; x <= x1; x += 3)
            keys()->directManipulate(made, Veltraxon::Point(x, y));
        made->setPhase(3);
        keys()->directManipulate(made, Veltraxon::Point(x1, y));
        made->release();
    }
    // The type is checked before the pitch, so an event of another kind with the same number isn't
    // taken for a note.
    std::vector<MMidiNote*> notesOf(int32 pitch)
    {
        std::vector<MMidiNote*> out;
        MDataNode* content = parts[0]->getChildNode();
        for (int32 i = 0; i < content->count(); ++i)
            if (MEvent* event = content->eventAt(i); event->isA("MMidiNote") && event->getVertical() == pitch)
                out.push_back(static_cast<MMidiNote*>(event));
        return out;
    }
    // Gives an empty string when there is nothing to undo, so a comparison with a title fails
    // instead of reaching through a null pointer.
    std::u16string undoTitle()
    {
        GAction* action = root->getActionHistory()->getUndoAction();
        return action ? std::u16string(action->getTitle().text16()) : std::u16string();
    }
    PCurveTool* tool = nullptr;
};

TEST_F(KeyEditPaintTest, WithoutSnappingAStrokeAlongOnePitchStretchesOneNote)
{
    midiController->getSnapValue()->setValue(0);
    ASSERT_FALSE(viewer()->isSnapActive());
    stroke(64, 11.0, 15.0);
    const std::vector<MMidiNote*> painted = notesOf(64);
    ASSERT_EQ(painted.size(), 1u);
    // The stroke begins at 11 s, which is 1.0 in the part's own time; the tolerance covers the way
    // through whole pixels.
    EXPECT_NEAR(painted[0]->getStart(), 1.0, 0.11);
    // The stroke ends at 5.0 in part time. Many short notes, or one never stretched, would not
    // reach past 4.0.
    EXPECT_GT(painted[0]->getStart() + painted[0]->getLength(), 4.0) << "stretched along the stroke";
    EXPECT_EQ(undoTitle(), u"Paint Events");
    // The steps of the stroke must not each leave an action of their own, or one undo would take
    // back only the last of them.
    EXPECT_EQ(root->getActionHistory()->countUndo(), 1) << "one action";
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_TRUE(notesOf(64).empty());
}

TEST_F(KeyEditPaintTest, WithSnappingEachGridPositionGetsANoteAndANoteThereIsKept)
{
    midiController->getSnapValue()->setValue(1);
    ASSERT_TRUE(viewer()->isSnapActive());
    // The grid positions the stroke's columns fall on (part-local times).
    const int32 y = keys()->yOfPitch(67);
    int32 x0 = 0, x1 = 0;
    viewer()->timeToPixel(seconds(10.0), x0);
    viewer()->timeToPixel(seconds(10.6), x1);
    // Filled by asking the viewer for the snapped time of every pixel column, so the expected
    // positions follow whatever grid the fixture has.
    std::vector<double> positions;
    for (int32 x = x0; x <= x1; ++x)
    {
        TTime at = seconds(0.0);
        viewer()->pixelToTime(x, at);
        const double local = partContexts[0]->toLocalTime(viewer()->getHoverTime(at.seconds(), y, nullptr, 1));
        // Times only grow from left to right, so equal positions are neighbours and comparing with
        // the last one is enough to drop repeats.
        if (positions.empty() || local != positions.back()) positions.push_back(local);
    }
    // The next line uses the third position, and the stroke should have others on both sides of
    // it.
    ASSERT_GE(positions.size(), 4u);
    // Short enough (0.05 s) that the note claims its own grid position without reaching far along
    // the row.
    MMidiNote* there = note(positions[2], 67);
    there->setLength(0.05);
    const int32 before = parts[0]->getChildNode()->count();
    stroke(67, 10.0, 10.6);
    const std::vector<MMidiNote*> painted = notesOf(67);
    // With n positions the stroke adds n - 1 notes, since the one already there counts in before.
    EXPECT_EQ(parts[0]->getChildNode()->count(), before + static_cast<int32>(positions.size()) - 1)
        << "one new note a position but where one was";
    std::vector<double> starts;
    for (MMidiNote* n : painted)
        starts.push_back(n->getStart());
    std::sort(starts.begin(), starts.end());
    // Must hold before the loop, which reads both vectors with the same index.
    ASSERT_EQ(starts.size(), positions.size());
    for (size_t k = 0; k < starts.size(); ++k)
        EXPECT_NEAR(starts[k], positions[k], 1e-9) << k;
    // Compares the pointers, so a note deleted and painted anew at the same place would not count
    // as kept.
    EXPECT_EQ(std::count(painted.begin(), painted.end(), there), 1) << "kept, not painted over";
    EXPECT_EQ(undoTitle(), u"Paint Events");
    EXPECT_EQ(root->getActionHistory()->countUndo(), 1) << "one action";
}

// Painting along a drawn line: each row the line crosses gets one note,
// ending where the next begins, all as one "Paint Events" action.
class KeyEditCurveTest : public KeyEditPaintTest
{
protected:
    // Rests at the end for two passes, then releases there.
    struct Release : CmObject
    {
        bool notify(FMessage& message) override
        {
            if (!message.isMessage("Idle")) return false;
            TimeEditTesting::fakeNow += 10;
            // Passes 1 and 2 keep the button down at the end point; pass 3 lets it go.
            const bool down = ++passes < 3;
            display->setPointer(end.x, end.y, down ? 1 : 0);
            if (!down) UController::instance().setMouseButtons(0);
            return true;
        }
        Platform::HeadlessDisplay* display = nullptr;
        Veltraxon::Point end;
        int passes = 0;
    };
    // Draws from one pitch and time to another with the mouse loop a user's drag would run: press
    // at the start, then the idle client moves to the end and releases. The second time may be the
    // earlier one, for a line drawn leftwards.
    void drawLine(int32 fromPitch, double fromSeconds, int32 toPitch, double toSeconds)
    {
        int32 x0 = 0, x1 = 0;
        viewer()->timeToPixel(seconds(fromSeconds), x0);
        viewer()->timeToPixel(seconds(toSeconds), x1);
        const Veltraxon::Point from(x0, keys()->yOfPitch(fromPitch) + 2);
        MLinearInterpolator line;
        // Two points, (0, 0) and (1, 1), make the curve a straight line from the press to the
        // pointer.
        line.addPoint(MPoint(0.0, 0.0));
        line.addPoint(MPoint(1.0, 1.0));
        PTimeCurveManipulator curve(viewer(), from, &line, nullptr, true);
        Release release;
        release.display = &display;
        release.end = Veltraxon::Point(x1, keys()->yOfPitch(toPitch) + 2);
        viewer()->localToGlobal(release.end);
        Veltraxon::Point press = from;
        viewer()->localToGlobal(press);
        display.setPointer(press.x, press.y, 1);
        UController::instance().setMouseButtons(1);
        // Must be in place before track(), which returns only once the button is up; without it
        // nothing would ever let go.
        UController::instance().addIdleClient(&release);
        const bool tracked = curve.track();
        // Removed before the assertion, so a failed track can't leave the controller with a client
        // from a stack frame that is gone.
        UController::instance().removeIdleClient(&release);
        UController::instance().setMouseButtons(0);
        ASSERT_TRUE(tracked);
        // Ends the drag that track() has followed; the notes are looked at only after this.
        curve.finish();
    }
    std::vector<MMidiNote*> allNotes()
    {
        std::vector<MMidiNote*> out;
        MDataNode* content = parts[0]->getChildNode();
        for (int32 i = 0; i < content->count(); ++i)
            if (MEvent* event = content->eventAt(i); event->isA("MMidiNote"))
                out.push_back(static_cast<MMidiNote*>(event));
        // Sorted by start, so neighbours in the result are neighbours in time whatever order the
        // part holds them in.
        std::sort(out.begin(), out.end(), [](MMidiNote* a, MMidiNote* b) { return a->getStart() < b->getStart(); });
        return out;
    }
};

TEST_F(KeyEditCurveTest, ARisingLineGivesOneNoteARowEachEndingWhereTheNextStarts)
{
    struct Case
    {
        const char* name;
        int32 snap;
        bool rightToLeft;
        // The snapped line takes four times as long, so that its rows don't all fall on the same
        // few grid steps.
        double seconds; // long enough for a grid step a row when snapped
    };
    for (const Case c :
         {Case{"unsnapped", 0, false, 2.0}, Case{"snapped", 1, false, 8.0}, Case{"drawn leftwards", 0, true, 2.0}})
    {
        SCOPED_TRACE(c.name);
        // Six rows up from near the bottom of what the grid shows.
        URect visible;
        ASSERT_TRUE(keys()->getVisibleRect(visible));
        // Twelve pixels above the lower edge, so the lowest row isn't cut off there.
        const int32 low = keys()->pitchAtY(visible.bottom - 12);
        const int32 high = low + 6;
        ASSERT_GT(keys()->yOfPitch(high), visible.top);
        midiController->getSnapValue()->setValue(c.snap);
        // The same line with its ends exchanged: the press is at the high, late end, yet the notes
        // must come out rising in time as before.
        if (c.rightToLeft)
            drawLine(high, 11.0 + c.seconds, low, 11.0);
        else
            drawLine(low, 11.0, high, 11.0 + c.seconds);
        const std::vector<MMidiNote*> notes = allNotes();
        // Seven rows are crossed. The rows at the ends may be missed, and with snapping several
        // rows may share a grid step, so fewer notes are asked for.
        ASSERT_GE(notes.size(), c.snap ? 3u : 5u);
        EXPECT_EQ(notes.front()->getVertical(), low);
        EXPECT_GE(notes.back()->getVertical(), high - 1);
        const double step = viewer()->snapLength(notes.front()->getStart(), 0.0, 0);
        // Written as k + 1 < size, because size() - 1 would wrap around to a huge number for an
        // empty vector.
        for (size_t k = 0; k + 1 < notes.size(); ++k)
        {
            EXPECT_LT(notes[k]->getVertical(), notes[k + 1]->getVertical()) << k;
            // Each note must end exactly where the next begins, so the painted line has neither
            // gaps nor overlaps.
            EXPECT_NEAR(notes[k]->getStart() + notes[k]->getLength(), notes[k + 1]->getStart(), 1e-9) << k;
            if (c.snap)
            {
                // The distance from the first note counted in grid steps. It has to be a whole
                // number, such as 3.0 and not 3.4.
                const double steps = (notes[k + 1]->getStart() - notes.front()->getStart()) / step;
                EXPECT_NEAR(steps, std::round(steps), 1e-6) << "on the grid from the start, " << k;
            }
        }
        EXPECT_NEAR(notes.front()->getStart(), 1.0, 0.11);
        EXPECT_EQ(undoTitle(), u"Paint Events");
        EXPECT_EQ(root->getActionHistory()->countUndo(), 1) << "one action";
        ASSERT_TRUE(root->getActionHistory()->undo());
        EXPECT_TRUE(allNotes().empty());
        // Undo leaves the action ready to be redone; clearing the history lets the next case count
        // from an empty one.
        root->getActionHistory()->clear();
    }
}

TEST_F(KeyEditCurveTest, OnlyInterpretPaintsAndACurveActionNeedsItsManipulator)
{
    // Sends a message with a fresh action that names no manipulator and returns the viewer's
    // answer.
    auto ask = [&](const char* messageName)
    {
        GAction action("Edit", "CurveManipulation");
        FMessage message(messageName);
        message.setObject("Action", &action, 0);
        return GCommandManager::ask(viewer(), message);
    };
    // Whether the viewer can interpret is answered without the manipulator; only carrying it out
    // needs one.
    EXPECT_EQ(ask("CanInterpret"), 1);
    EXPECT_EQ(ask("Interpret"), -1) << "no manipulator";
    EXPECT_TRUE(allNotes().empty());
    EXPECT_EQ(root->getActionHistory()->countUndo(), 0);
}

class PianoKeyColumnTest : public KeyEditViewerTest
{
protected:
    // Adds a key column to the viewer, and a value for the pitch under the mouse. The value is
    // passed to the column only after the viewer knows the column.
    void SetUp() override
    {
        KeyEditViewerTest::SetUp();
        column = new SoundingKeyColumn(Rect(0, 0, 60, 180), 1.0, keys(), true);
        keys()->setPianoKeyColumn(column);
        mouseNote = new UIntValue(0, 127);
        column->setMouseNoteValue(mouseNote);
    }
    void TearDown() override
    {
        // The viewer forgets the column before it is released, and the column goes before the
        // mouse value it listens to.
        keys()->setPianoKeyColumn(nullptr);
        column->releaseRef();
        mouseNote->releaseRef();
        KeyEditViewerTest::TearDown();
    }
    static PMidiEvent event(uint8 status, uint8 pitch, uint8 velocity)
    {
        PMidiEvent made;
        made.setStatusByte(status);
        made.setData1(pitch);
        made.setData2(velocity);
        return made;
    }
    // The mouse over a key of the column, as the keyboard's press finds it.
    void mouseOverKey(int32 key)
    {
        // The middle of the key is turned into a global position and handed to the controller. The
        // last check makes sure the keyboard really finds this key there, so that a wrong position
        // isn't blamed on the code under test.
        Veltraxon::Rect rect;
        ASSERT_TRUE(column->getKeyboard()->getKeyRect(key, rect));
        Veltraxon::Point middle((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        column->getKeyboard()->localToGlobal(middle);
        UController::instance().setMousePosition(middle.x, middle.y);
        ASSERT_EQ(column->getKeyboard()->getKeyAt(ControlTracking::mouseIn(column->getKeyboard())), key);
    }
    SoundingKeyColumn* column = nullptr;
    UIntValue* mouseNote = nullptr;
};

TEST_F(PianoKeyColumnTest, IncomingNotesPressAndReleaseKeysOnTheNextIdle)
{
    PKeyboardView* keyboard = column->getKeyboard();
    ASSERT_NE(keyboard, nullptr);
    struct Step
    {
        const char* what;
        PMidiEvent event;
        bool pressed60, pressed64;
    };
    // Each step builds on the keys left by the one before. The status' low half is the channel, so
    // 0x91 shows that another channel counts too, and velocity 1 is still a note-on while 0 is a
    // note-off.
    const Step steps[] = {
        {"note-on 60", event(0x90, 60, 100), true, false},
        {"note-on 64", event(0x91, 64, 1), true, true},
        {"velocity 0 ends 60", event(0x90, 60, 0), false, true},
        {"a controller changes nothing", event(0xB0, 64, 0), false, true},
        {"note-off 64", event(0x80, 64, 64), false, false},
        {"data above 127 change nothing", event(0x90, 200, 100), false, false},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        // The steps are const and the column takes a plain pointer, so each event is passed as a
        // copy.
        PMidiEvent incoming = s.event;
        EXPECT_EQ(column->onMidiEvent(0, &incoming), 0);
        // The keys are read only after this: the incoming event is noted first and shown on the
        // keyboard by the idle pass.
        column->onIdle(0);
        EXPECT_EQ(keyboard->isKeyPressed(60), s.pressed60);
        EXPECT_EQ(keyboard->isKeyPressed(64), s.pressed64);
        // 200 without its top bit is 72, so this key would light if a value too large were cut
        // down instead of refused.
        EXPECT_EQ(keyboard->isKeyPressed(200 - 128), false);
    }
}

TEST_F(PianoKeyColumnTest, ThePitchUnderTheMouseLightsItsKeyUntilTheValueIsDisabled)
{
    PKeyboardView* keyboard = column->getKeyboard();
    // A value's notices are deferred: each step delivers them.
    auto deliver = [] { FDependencies::instance()->flushDeferred(); };
    // The pitch is set before the value is enabled, so the column first hears of it with the right
    // pitch.
    mouseNote->setValue(67);
    mouseNote->setEnabled(true);
    deliver();
    EXPECT_EQ(column->getHighlightedPitch(), 67);
    EXPECT_TRUE(keyboard->isKeyPressed(67));
    mouseNote->setValue(69);
    deliver();
    // Only one key follows the mouse: lighting 69 must put 67 out.
    EXPECT_FALSE(keyboard->isKeyPressed(67));
    EXPECT_TRUE(keyboard->isKeyPressed(69));
    // A key the track holds stays on when the mouse leaves the grid.
    PMidiEvent held = event(0x90, 69, 90);
    // From here on key 69 is lit for two reasons, the mouse and the held note; taking away one
    // must not end the other.
    column->onMidiEvent(0, &held);
    mouseNote->setEnabled(false);
    deliver();
    // -1 stands for no pitch, as 0 is a real one.
    EXPECT_EQ(column->getHighlightedPitch(), -1);
    column->onIdle(0);
    EXPECT_TRUE(keyboard->isKeyPressed(69));
    // The same object and not just equal numbers: viewer and column share one value, so a pitch
    // set through either reaches both.
    EXPECT_EQ(keys()->getPitchNoteValue(), column->getPitchNoteValue());
}

// A drag delivers no notices until it ends: the pitch under it lights its
// key at once.
TEST_F(PianoKeyColumnTest, ADragLightsTheKeyUnderThePointerAtOnce)
{
    // The viewer is handed the same value the column listens to, which joins the two for this
    // test.
    static_cast<SoundingKeyEditViewer*>(keys())->mouseNote = mouseNote;
    int32 x = 0;
    viewer()->timeToPixel(seconds(14.0), x);
    keys()->updateDragHover(Veltraxon::Point(x, keys()->yOfPitch(65)));
    // No notices are delivered before this check, unlike in the tests above, so the key must have
    // been lit by the call itself.
    EXPECT_EQ(column->getHighlightedPitch(), 65);
    EXPECT_TRUE(column->getKeyboard()->isKeyPressed(65));
    keys()->updateDragHover(Veltraxon::Point(x, keys()->yOfPitch(66)));
    EXPECT_EQ(column->getHighlightedPitch(), 66);
    EXPECT_FALSE(column->getKeyboard()->isKeyPressed(65));
    // Taken back before TearDown releases the value, so the viewer isn't left pointing to it.
    static_cast<SoundingKeyEditViewer*>(keys())->mouseNote = nullptr;
}

// The pitches at both ends of the range light their keys as any other does.
TEST_F(PianoKeyColumnTest, TheLowestAndHighestPitchesUnderTheMouseLightTheirKeys)
{
    PKeyboardView* keyboard = column->getKeyboard();
    mouseNote->setEnabled(true);
    // From the top straight to the bottom and on to its neighbour: 0 must not be taken for "no
    // pitch", and 127 must not be cut off.
    for (const int32 pitch : {127, 0, 1})
    {
        SCOPED_TRACE(pitch);
        mouseNote->setValue(pitch);
        FDependencies::instance()->flushDeferred();
        EXPECT_EQ(column->getHighlightedPitch(), pitch);
        // The other keys are checked as well, so one left lit from the step before shows.
        for (const int32 key : {0, 1, 127})
            EXPECT_EQ(keyboard->isKeyPressed(key), key == pitch) << key;
    }
    mouseNote->setEnabled(false);
    FDependencies::instance()->flushDeferred();
    for (const int32 key : {0, 1, 127})
        EXPECT_FALSE(keyboard->isKeyPressed(key)) << key;
}

TEST_F(PianoKeyColumnTest, AKeyPlaysItsNoteAndAGlideEndsTheFirst)
{
    PKeyboardView* keyboard = column->getKeyboard();
    auto deliver = [] { FDependencies::instance()->flushDeferred(); };
    // Pressed.
    mouseOverKey(64);
    // Called directly in place of a click; the mouse was put over the key first because the column
    // looks for it there.
    keyboard->setKeyState(64, true, true);
    EXPECT_EQ(column->played, (std::vector<std::string>{"on 64 v127 ch0 program"}));
    deliver();
    // Pressing a key also acts as the mouse being on that pitch: the value is switched on and
    // takes the key's number.
    EXPECT_TRUE(mouseNote->isEnabled());
    EXPECT_EQ(mouseNote->getValue(), 64);
    EXPECT_EQ(column->getPitchNoteValue()->getValue(), 64);
    // Glided to the next key: the first ends, the second sounds.
    column->played.clear();
    // The mouse moves before the keys change, as it does in a real glide.
    mouseOverKey(65);
    keyboard->setKeyState(64, false, true);
    keyboard->setKeyState(65, true, true);
    // The order matters: the first note ends before the second begins, so the two never sound
    // together.
    EXPECT_EQ(column->played, (std::vector<std::string>{"off 64 v127 ch0 program", "on 65 v127 ch0 program"}));
    // Released: its note ends and the mouse note is off.
    column->played.clear();
    keyboard->setKeyState(65, false, true);
    EXPECT_EQ(column->played, (std::vector<std::string>{"off 65 v127 ch0 program"}));
    deliver();
    // Switched off and not set to 0, because 0 is a pitch of its own.
    EXPECT_FALSE(mouseNote->isEnabled());
}

TEST_F(PianoKeyColumnTest, CommandOnAKeySelectsExactlyTheNotesOfItsPitch)
{
    MMidiNote* a = note(0.0, 62);
    MMidiNote* b = note(3.0, 62);
    // Pitch 74 is 62 + 12, the same key name one octave up, which would be caught by comparing
    // names instead of numbers.
    MMidiNote* other = note(1.0, 74);
    MMidiNote* chosen = note(2.0, 50);
    // Selected beforehand, so the test can tell a replaced selection from one that was only added
    // to.
    viewer()->getSelection()->add(chosen);
    mouseOverKey(62);
    UController::instance().setModifiers(UController::kCommand);
    column->getKeyboard()->setKeyState(62, true, true);
    UController::instance().setModifiers(0);
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(other->isSelected()) << "the octave above is another pitch";
    EXPECT_FALSE(chosen->isSelected()) << "the selection is replaced";
}

TEST(PianoKeyColumnStrip, ADragBeyondTheColumnZoomsByOnePercentOfTheRangeAPixel)
{
    // The range 0.8..4.0: 0.032 a pixel from the zoom at the press (1.0);
    // the zoom last set (1.5) stays while the pointer is inside.
    struct Case
    {
        int32 x;
        double zoom;
    };
    // The column is 60 wide. At -5 the zoom is 1.0 - 5 * 0.032 = 0.84, and -10 would give 0.68 but
    // stops at 0.8. At 70 it is 1.0 + 10 * 0.032 = 1.32, and 200 would give 5.48 but stops at 4.0.
    // Both edges, 0 and 60, still count as inside.
    for (const Case c : {Case{-5, 0.84}, Case{-10, 0.8}, Case{0, 1.5}, Case{30, 1.5}, Case{60, 1.5},
                         Case{70, 1.32}, Case{200, 4.0}})
    {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(PMidiScaleView::stripZoom(1.0, 0.8, 4.0, 1.5, c.x, 60), c.zoom, 1e-9);
    }
}

// While the strip drag zooms, the column scrolls so that the key under the
// pointer stays under it: zooming in and back out again.
class StripTimeline : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // One step for each idle pass. When the steps have run out, further passes do nothing but
        // are still answered.
        if (pass < steps.size()) steps[pass]();
        ++pass;
        return true;
    }
    std::vector<std::function<void()>> steps;
    size_t pass = 0;
};

TEST_F(PianoKeyColumnTest, TheKeyUnderThePointerStaysThereWhileTheStripZooms)
{
    auto* scale = new UScale(1.0, 0.8, 4.0);
    keys()->setValueScale(scale);
    // The viewer keeps using the scale after this, so it has to hold its own reference.
    scale->releaseRef();
    PKeyboardView* keyboard = column->getKeyboard();
    UValue* scroll = column->getScrollValue(true);
    ASSERT_NE(scroll, nullptr);
    // Starts halfway, leaving room to scroll in both directions as the keyboard grows and shrinks.
    scroll->setValue(scroll->getMax() / 2);
    FDependencies::instance()->flushDeferred();
    const int32 y = 90;
    auto pointer = [&](int32 x, bool down)
    {
        // The pointer keeps its y within the column for the whole drag; only x changes, and that
        // is what sets the zoom.
        Veltraxon::Point at(x, y);
        column->localToGlobal(at);
        display.setPointer(at.x, at.y, down ? 1 : 0);
        UController::instance().setMouseButtons(down ? 1 : 0);
    };
    auto keyUnderPointer = [&] { return keyboard->getKeyAt(ControlTracking::mouseIn(keyboard)); };
    pointer(3, true);
    // The key every later step is compared with, read before the drag has changed anything.
    const int32 before = keyUnderPointer();
    ASSERT_GE(before, 0);
    std::vector<int32> seen;
    std::vector<int32> heights;
    StripTimeline timeline;
    auto note = [&]
    {
        seen.push_back(keyUnderPointer());
        heights.push_back(keyboard->getHeight());
    };
    // From a zoom of 1.0, 20 pixels past the edge lead to 1.64, 60 pixels to 2.92, and 5 pixels
    // left of the column to 0.84. Each look at the keyboard comes one pass after its move, so the
    // drag has had time to act on it.
    timeline.steps = {[&] { pointer(60 + 20, true); }, note, [&] { pointer(60 + 60, true); }, note,
                      [&] { pointer(-5, true); }, note, [&] { pointer(-5, false); }};
    UController::instance().addIdleClient(&timeline);
    // The whole drag runs inside this call and ends when the last step lets the button go.
    EXPECT_TRUE(column->onMouseDown(Veltraxon::Point(3, y)));
    UController::instance().removeIdleClient(&timeline);
    // Fewer than three would mean the drag ended early, and the heights below would be read past
    // their end.
    ASSERT_EQ(seen.size(), 3u);
    // Shows that the zoom really changed; with a zoom that never moved, the key would trivially
    // stay under the pointer.
    EXPECT_LT(heights[0], heights[1]) << "zoomed in";
    EXPECT_GT(heights[1], heights[2]) << "and out";
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], before) << "after step " << i << " at height " << heights[i];
    // Takes the test's scale away from the viewer again before the fixture is taken down.
    keys()->setValueScale(nullptr);
}

TEST_F(PianoKeyColumnTest, TheKeyColumnsPitchMovesOnlyTheFirstPolyPressureLane)
{
    auto* first = new PMidiControllerView(keys());
    auto* second = new PMidiControllerView(keys());
    // Each selector sets its lane to poly pressure at a pitch of its own, 50 and 52, so a lane
    // that follows the column can be told from one that doesn't.
    auto* firstSelector = new PMidiControllerSelectView(Rect(0, 0, 60, 70), first, 3, 50, nullptr, false);
    auto* secondSelector = new PMidiControllerSelectView(Rect(0, 0, 60, 70), second, 3, 52, nullptr, false);
    ASSERT_EQ(first->getLaneNumber(), 50);
    ASSERT_EQ(second->getLaneNumber(), 52);

    column->getPitchNoteValue()->setValue(64);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(first->getLaneNumber(), 64);
    // The selector has to follow its lane, or it would show the old pitch beside the new lane.
    EXPECT_EQ(firstSelector->getPitchValue()->getValue(), 64);
    EXPECT_EQ(second->getLaneNumber(), 52) << "another poly-pressure lane keeps its pitch";
    EXPECT_EQ(secondSelector->getPitchValue()->getValue(), 52);

    // Once the first lane shows something else, the next one follows.
    first->setLaneType(PMidiControllerView::kControllerLane, 7);
    // The first lane now shows controller 7. Its number must stay 7 and not become 66, although it
    // is still the first in the row.
    column->getPitchNoteValue()->setValue(66);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(first->getLaneNumber(), 7);
    EXPECT_EQ(second->getLaneNumber(), 66);

    // The casts give the list one common type. The selectors go before the lanes they were made
    // for.
    for (CmObject* made : {static_cast<CmObject*>(firstSelector), static_cast<CmObject*>(secondSelector),
                           static_cast<CmObject*>(first), static_cast<CmObject*>(second)})
        made->releaseRef();
}

} // namespace
