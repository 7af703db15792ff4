// The free warp tool in a sample editor on the headless display: clicks and
// scripted drags on the waveform and in the ruler, what they leave in the
// clip's warp scale and in the one undo step each makes, the stretch and
// slide limits, the first and last tab, copy on write for a clip that two
// events play, the delete keys, the cursors, the hover text, the ruler's tab
// markers and ratio labels, and the ruler's own copy of the tool.

#include "events/playertesting.h"
#include "events/waveformtesting.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/images/audioimage.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/range/prangeselecttool.h"
#include "editors/sampleeditor/paudiowarptool.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/sampleeditor/pwarpmanipulators.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace WarpToolTesting
{

using Veltraxon::Point;

constexpr int64 kFrames = 44100;
constexpr double kLength = static_cast<double>(kFrames);
constexpr int32 kWidth = 600;
// Positions read back from a column pass through the scale's domains.
constexpr double kSampleTolerance = 0.05;
constexpr int32 kHeight = 240;
// Serves as the mask that clears the options before a test or a case sets its own, so that nothing
// carries over.
constexpr uint32 kAllModes = PAudioWarpTool::kShowRatios | PAudioWarpTool::kShowDragTime |
                             PAudioWarpTool::kAlwaysSnap | PAudioWarpTool::kCopyOnWrite |
                             PAudioWarpTool::kRulerDeletes;

// The controller takes its clock as a plain function, so the time lives at namespace level. It
// advances by 10 in an idle pass and by 2000 before a drag, which makes timing independent of the
// machine.
int64 warpNow = 100000;
int64 warpClock()
{
    return warpNow;
}

// Runs a pointer script, one step per idle pass.
class PointerScript : public CmObject
{
public:
    // The counter goes up before the step runs, so a script sees its first pass as 1. Time
    // advances even without a script.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        warpNow += 10;
        ++passes;
        if (step) step(passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

// SetUp() makes the clip, its event and the contexts but no editor. Tests call open() themselves,
// so they can put tabs or further events on the clip before the editor sees it. From then on
// drag() plays the mouse, and the helpers read the tabs and the undo history back.
class WarpToolTest : public PlayerTesting::PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // Start-up code registers, among other things, the tool's modifier group, which the delete
        // key test looks up.
        FInitializer::runAll();
        // Read while the previous clock is still in place. Starting 100000 ahead keeps the test's
        // time from falling behind stamps taken earlier.
        warpNow = UController::getSystemTime() + 100000;
        previousClock = UController::setClock(&warpClock);
        UPlatformDisplay::set(&display);
        // The options are shared by all warp tools, not held by one of them, so a test that
        // changes them must put them back.
        previousModes = PAudioWarpTool::getModeWord();
        track = addTrack();
        clip = makeClip("clip.qraw", kFrames);
        clip->setRoot(root);
        // The event plays the whole clip: its edges need no pins.
        event = makeEvent(clip, 2.0, 1.0, 0.0);
        event->retain();
        insert(track->getChildNode(), event);
        rootContext = new MEditContext(root);
        context = new MEditContext(*rootContext, event);
        UController::instance().addIdleClient(&script);
    }

    void TearDown() override
    {
        UController::instance().removeIdleClient(&script);
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        // The screen was made on the window and is released before it.
        if (screen) screen->release();
        // Tests that never call open() have neither a window nor an editor.
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (editor) editor->releaseRef();
        context->releaseRef();
        rootContext->releaseRef();
        // setModeBits() touches just the bits it is given, so restoring takes two calls: clear all
        // five, then set those that were on.
        PAudioWarpTool::setModeBits(kAllModes, false);
        PAudioWarpTool::setModeBits(previousModes, true);
        UPlatformDisplay::set(nullptr);
        UController::setClock(previousClock);
        clip->setRoot(nullptr);
        PlayerTest::TearDown();
    }

    // The editor with its warp tool chosen; then the tool's options.
    void open(uint32 modes)
    {
        // The controller joins the editor before the main view is built, and the viewer and the
        // ruler are asked for after the "Before Open" message.
        controller = new PSampleEditController(event, context);
        editor = new MTimeEditController;
        editor->addUnit(controller);
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"sample editor");
        UView* frame = editor->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        editor->notify(message);
        viewer = controller->getViewer();
        ruler = editor->getRuler();
        ASSERT_NE(viewer, nullptr);
        ASSERT_NE(ruler, nullptr);
        // Choosing the tool takes both the value behind the tool button and the tool itself; the
        // last part of the ruler copy test undoes the choice with the same pair.
        controller->getValues().findValue("selectWarpTool")->setValue(1);
        controller->setTool(controller->getWarpTool());
        // kShowRatios and kShowDragTime are on by default, so without this clearing open(0) would
        // not give a tool with all options off.
        PAudioWarpTool::setModeBits(kAllModes, false);
        PAudioWarpTool::setModeBits(modes, true);
    }

    // Tabs at these source positions, each where it plays.
    PAudioWarpScale* giveTabs(std::vector<double> positions, PAudioClip* to = nullptr)
    {
        // Without a target the tabs go to the fixture's clip. As source and played position are
        // equal, the new scale leaves the sound as it was.
        PAudioClip* target = to ? to : clip;
        auto* scale = new PAudioWarpScale(target);
        for (double position : positions)
            scale->addTab(position, position);
        // Takes the place of a scale the clip already has, so a loop can call this for a fresh
        // start. Setting the attribute to null removes the scale.
        target->setObjectAttribute(scale, "Warpscale");
        return scale;
    }
    PAudioWarpScale* scaleOf(PAudioClip* of = nullptr) const { return (of ? of : clip)->getAudioWarpScale(); }
    // A clip without a scale gives an empty list. A test that must tell a missing scale from one
    // without tabs asks scaleOf().
    std::vector<double> warpedValues(PAudioClip* of = nullptr) const
    {
        std::vector<double> out;
        if (PAudioWarpScale* scale = scaleOf(of))
            for (int32 i = 0; i < scale->getTabCount(); ++i)
                out.push_back(scale->getTab(i)->warped);
        return out;
    }
    // Lists source positions in the same tab order as warpedValues(), so comparing the two lists
    // for equality tests that nothing is warped.
    std::vector<double> positions(PAudioClip* of = nullptr) const
    {
        std::vector<double> out;
        if (PAudioWarpScale* scale = scaleOf(of))
            for (int32 i = 0; i < scale->getTabCount(); ++i)
                out.push_back(scale->getTab(i)->position);
        return out;
    }

    // The column where a clip sample plays, and the sample that plays at a
    // column (both through the current tabs).
    int32 xOf(double sample)
    {
        // A sample that can't be mapped fails the test but does not stop it; the column is then
        // whatever the call left, 0 at first.
        int32 x = 0;
        EXPECT_TRUE(viewer->sampleToPixel(sample, x));
        return x;
    }
    double displayAt(int32 x)
    {
        TTime time(viewer->getSampleDomain(), 0.0);
        viewer->pixelToTime(x, time);
        // Taking off the scale's origin makes the result count from the ruler's zero, which makes
        // it comparable with a tab's played position.
        return time.convertTo(viewer->getSampleDomain()) -
               viewer->getTimeScale()->getOrigin().convertTo(viewer->getSampleDomain());
    }
    // The ruler's column of a clip sample.
    int32 rulerXOf(double sample)
    {
        // The ruler and the viewer need not start at the same column, so the way goes through
        // global coordinates.
        int32 x = xOf(sample);
        Point at(x, 0);
        viewer->localToGlobal(at);
        ruler->globalToLocal(at);
        return at.x;
    }

    // Hovers at (`fromX`, `y`) of the view with the keys held, presses, moves
    // along `steps` (each held two idle passes) and releases at the last.
    void drag(PTimeView* view, int32 fromX, std::vector<int32> steps, int32 keys = 0, int32 y = -1)
    {
        // Row 10 lies within the ruler and row 60 on the waveform; a caller can ask for another
        // row.
        if (y < 0) y = view == ruler ? 10 : 60;
        // Far enough from the last recording that the history keeps the
        // two apart.
        warpNow += 2000;
        // The keys are down before the hover, because what the tool would do at a tab depends on
        // them.
        UController::instance().setModifiers(keys);
        view->onMouseMove(Point(fromX, y));
        Point start(fromX, y);
        view->localToGlobal(start);
        // The button is set on the display, which the drag polls, and on the controller; the
        // script later releases it on both.
        display.setPointer(start.x, start.y, 1);
        UController::instance().setMouseButtons(1);
        script.passes = 0;
        script.step = [this, view, steps, y, fromX](int pass)
        {
            // Passes count from 1 and odd ones act. With two steps, pass 1 moves to the first,
            // pass 3 to the second, and pass 5 finds index 2 past the end and releases at the
            // second. The even passes leave the pointer where it is.
            if ((pass - 1) % 2 != 0) return;
            const size_t index = static_cast<size_t>(pass - 1) / 2;
            // With no steps the very first pass releases at the pressed column, which is how
            // click() works.
            Point at(index < steps.size() ? steps[index] : (steps.empty() ? fromX : steps.back()), y);
            view->localToGlobal(at);
            const bool held = index < steps.size();
            display.setPointer(at.x, at.y, held ? 1 : 0);
            if (!held) UController::instance().setMouseButtons(0);
        };
        // The drag runs inside this call: its loop makes the idle passes that drive the script,
        // and it returns after the release. Results can be checked straight afterwards.
        view->onMouseDown(Point(fromX, y));
        // Later idle passes must not move the pointer again.
        script.step = nullptr;
        // A press that started no drag has no passes to release the button, so it is released here
        // too.
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
    }
    void click(PTimeView* view, int32 x, int32 keys = 0) { drag(view, x, {}, keys); }

    GActionProcessor* history() const { return root->getActionHistory(); }
    // Gives -1 when there is no history at all, which keeps that apart from an empty one.
    int32 steps() const { return history() ? history()->countUndo() : -1; }
    std::string lastTitle() const
    {
        GAction* last = history() ? history()->getUndoAction() : nullptr;
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }
    void undo() { history()->undo(); }
    // The editor learns of a changed clip through deferred notices. Tests that look at the editor
    // or convert columns after a copy call this first.
    static void flushNotices() { FDependencies::instance()->flushDeferred(nullptr); }
    void redo() { history()->redo(); }

    Platform::HeadlessDisplay display;
    UController::Clock previousClock = nullptr;
    uint32 previousModes = 0;
    PointerScript script;
    PlayerTesting::PlayerTestTrack* track = nullptr;
    PAudioClip* clip = nullptr;
    MAudioEvent* event = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* context = nullptr;
    PSampleEditController* controller = nullptr; // the editor's
    MTimeEditController* editor = nullptr;
    UWindow* window = nullptr;
    // The screen draws into this, so it has to outlive the screen; TearDown releases the screen
    // while the members still exist.
    Platform::RecordingContext recording;
    UScreen* screen = nullptr;
    PSampleViewer* viewer = nullptr;
    PTimeScaleView* ruler = nullptr;
};

TEST_F(WarpToolTest, AClickOnAClipWithoutTabsPinsItsEndsAndTheClickInOneStep)
{
    open(0);
    ASSERT_EQ(scaleOf(), nullptr);
    // A column stands for several samples, so the click rarely hits a quarter of the clip exactly.
    // The new tab is therefore compared with the sample at the column.
    const int32 x = xOf(kLength / 4);
    click(viewer, x);
    ASSERT_NE(scaleOf(), nullptr);
    const std::vector<double> tabs = positions();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_DOUBLE_EQ(tabs[0], 0.0);
    EXPECT_NEAR(tabs[1], displayAt(x), kSampleTolerance) << "the new tab lies on the mapping it found";
    EXPECT_DOUBLE_EQ(tabs[2], kLength);
    EXPECT_EQ(warpedValues(), tabs) << "a new tab changes no sound";
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastTitle(), "Warp Samples");
    EXPECT_FALSE(root->isRecordingFlag()) << "the live mark goes with the release";
    undo();
    EXPECT_EQ(scaleOf(), nullptr) << "undo takes the scale away again";
    redo();
    EXPECT_EQ(positions().size(), 3u);
}

TEST_F(WarpToolTest, ElevenPixelsFromATabDragItTwelveMakeANewOne)
{
    // The reach is 11 px to both sides. Within it the middle tab is taken and the count stays at
    // 3; one pixel further the press adds a fourth.
    struct Case
    {
        int32 offset;
        size_t tabs;
    } cases[] = {{11, 3}, {-11, 3}, {12, 4}, {-12, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        giveTabs({0.0, kLength / 2, kLength});
        // The editor is opened once, after the first tabs exist; later cases swap the scale
        // beneath it.
        if (!viewer) open(0);
        const int32 tabX = xOf(kLength / 2);
        drag(viewer, tabX + c.offset, {tabX + c.offset + 20});
        ASSERT_EQ(positions().size(), c.tabs);
        if (c.tabs == 3)
        {
            EXPECT_DOUBLE_EQ(positions()[1], kLength / 2) << "the dragged tab keeps its audio";
            // A tab taken off centre jumps to the mouse and does not keep its distance: at offset
            // 11 it ends 31 px right of where it was, not 20.
            EXPECT_NEAR(warpedValues()[1], displayAt(tabX + c.offset + 20), kSampleTolerance)
                << "and plays where the mouse let go";
        }
        else
            EXPECT_DOUBLE_EQ(warpedValues()[c.offset > 0 ? 1 : 2], kLength / 2) << "the old tab stays";
        EXPECT_EQ(lastTitle(), "Warp Samples");
    }
}

// An event that plays the middle half of the clip: a new tab also pins
// the event's edges, unless a tab already holds one there.
TEST_F(WarpToolTest, ANewTabAlsoPinsTheEdgesOfTheEditedEventInTheSameStep)
{
    // The clip lasts one second, so the event plays samples 11025 to 33075.
    event->setOffset(0.25);
    event->setLength(0.5);
    const double start = kLength / 4;
    const double end = 3 * kLength / 4;
    // Without a scale the click makes five tabs: both clip ends, both event edges and the click
    // itself. In the second case a tab already holds the start edge, so three tabs gain the click
    // and the end edge, again five, and undo leads back to three.
    struct Case
    {
        std::vector<double> before; // none: no scale
        size_t tabsAfter;
        size_t tabsAfterUndo;
    } cases[] = {
        {{}, 5, 0},
        {{0.0, start, kLength}, 5, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before.size());
        if (!c.before.empty()) giveTabs(c.before);
        if (!viewer) open(0);
        const int32 before = steps();
        const int32 x = xOf(kLength / 2) + 3;
        click(viewer, x);
        ASSERT_EQ(positions().size(), c.tabsAfter);
        EXPECT_DOUBLE_EQ(positions()[1], start);
        EXPECT_NEAR(positions()[2], displayAt(x), kSampleTolerance);
        EXPECT_DOUBLE_EQ(positions()[3], end);
        EXPECT_EQ(warpedValues(), positions()) << "pins change no sound";
        EXPECT_EQ(steps(), before + 1);
        undo();
        EXPECT_EQ(positions().size(), c.tabsAfterUndo) << "one undo takes the click and the pins";
        // The next case must not start with tabs this one left behind.
        clip->setObjectAttribute(nullptr, "Warpscale");
    }
}

TEST_F(WarpToolTest, StretchingStopsAtAHundredTimesAndSqueezingAtAHundredth)
{
    // Both limits apply to both neighbouring segments, so four cases are needed. A first segment
    // of 100 samples can grow to 10000. Half the clip is 22050 samples, of which a hundredth is
    // 220.5, so that tab stops at 43879.5 on the right and at 220.5 on the left.
    struct Case
    {
        std::vector<double> tabs;
        double dragged;  // the source position of the tab taken
        bool toTheRight; // drag far right, else far left
        double stopsAt;  // where the tab plays then
    } cases[] = {
        // The segment before it at 100 times its length.
        {{0.0, 100.0, kLength}, 100.0, true, 10000.0},
        // The segment after it squeezed to a hundredth.
        {{0.0, kLength / 2, kLength}, kLength / 2, true, kLength - 0.01 * kLength / 2},
        // The segment before it squeezed to a hundredth.
        {{0.0, kLength / 2, kLength}, kLength / 2, false, 0.01 * kLength / 2},
        // The segment after it at 100 times its length.
        {{0.0, kLength - 100.0, kLength}, kLength - 100.0, false, kLength - 10000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stopsAt);
        giveTabs(c.tabs);
        if (!viewer) open(0);
        const int32 x = xOf(c.dragged);
        // The target lies outside the view, so the limit decides where the tab stops and not the
        // mouse.
        drag(viewer, x, {c.toTheRight ? kWidth + 200 : -200});
        ASSERT_EQ(positions().size(), 3u);
        EXPECT_DOUBLE_EQ(positions()[1], c.dragged);
        // The stop is computed from the limit and not read from a column, which allows a far
        // tighter tolerance than kSampleTolerance.
        EXPECT_NEAR(warpedValues()[1], c.stopsAt, 1e-6);
    }
}

TEST_F(WarpToolTest, TheFirstAndLastTabsCanNeitherBeDraggedSlidNorDeleted)
{
    struct Case
    {
        const char* what;
        bool inRuler;
        uint32 modes;
        int32 keys;
    } cases[] = {
        {"warp", false, 0, 0},
        {"slide", true, 0, 0},
        {"delete in the ruler", true, PAudioWarpTool::kRulerDeletes, 0},
        {"delete with the keys", false, 0, 1},
    };
    // The key case needs "Delete Tab" to be registered, otherwise holding 1 would have no meaning.
    PAudioWarpTool::registerModifiers();
    for (const Case& c : cases)
        for (double end : {0.0, kLength})
        {
            SCOPED_TRACE(std::string(c.what) + (end == 0.0 ? " first" : " last"));
            giveTabs({0.0, kLength / 2, kLength});
            if (!viewer) open(c.modes);
            // The editor stays open across the cases, so the options given to open() hold for the
            // first one alone and are set again here.
            PAudioWarpTool::setModeBits(kAllModes, false);
            PAudioWarpTool::setModeBits(c.modes, true);
            const int32 before = steps();
            const int32 x = c.inRuler ? rulerXOf(end) : xOf(end);
            // Three pixels towards the middle is well inside the reach of the end tab. The drag
            // then goes 40 px both ways, so a tab that could move in one direction would show it.
            const int32 inside = end == 0.0 ? x + 3 : x - 3;
            drag(c.inRuler ? static_cast<PTimeView*>(ruler) : viewer, inside, {inside + 40, inside - 40},
                 c.keys);
            EXPECT_EQ(positions(), (std::vector<double>{0.0, kLength / 2, kLength}));
            EXPECT_EQ(warpedValues(), (std::vector<double>{0.0, kLength / 2, kLength}));
            EXPECT_EQ(steps(), before) << "nothing to undo";
        }
}

TEST_F(WarpToolTest, SlidingATabInTheRulerStopsTwelvePixelsBeforeItsNeighbours)
{
    open(0);
    for (bool right : {true, false})
    {
        SCOPED_TRACE(right);
        giveTabs({0.0, kLength / 4, kLength / 2, 3 * kLength / 4, kLength});
        // Taken before the drag, while the tabs are still evenly placed.
        const int32 neighbour = rulerXOf(right ? 3 * kLength / 4 : kLength / 4);
        const int32 x = rulerXOf(kLength / 2);
        // Aims past the neighbour and out of the ruler, so what stops the tab is the gap. It
        // equals the distance at which a press no longer takes a tab, so neighbours stay
        // separately reachable.
        drag(ruler, x, {right ? kWidth + 100 : -100});
        EXPECT_EQ(lastTitle(), "Edit Warp Tab");
        const double moved = positions()[2];
        EXPECT_NE(moved, kLength / 2);
        EXPECT_EQ(rulerXOf(moved), right ? neighbour - 12 : neighbour + 12);
        EXPECT_EQ(positions().size(), 5u);
        // Checks the step and also leaves the history as it was for the other direction.
        undo();
        EXPECT_DOUBLE_EQ(positions()[2], kLength / 2) << "undo puts the tab back on its audio";
        EXPECT_DOUBLE_EQ(warpedValues()[2], kLength / 2);
    }
}

// One event or two on the clip; a scale before the drag or none.
TEST_F(WarpToolTest, CopyOnWriteGivesTheEditedEventACopyOnlyWhenAnotherEventPlaysTheClip)
{
    struct Case
    {
        bool shared;
        bool hadScale;
        bool copied;
    } cases[] = {
        // An event made for a case stays a user of the clip: the one-user
        // case comes first.
        {false, true, false},
        {true, true, true},
        // The hook saves the scale once the click has made it: a first click
        // on a shared clip also goes to a copy, and the clip keeps the new
        // tabs where they play it as before.
        {true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.shared) + std::to_string(c.hadScale));
        MAudioEvent* other = nullptr;
        // A second event at another time is what makes the clip shared; the edited event is the
        // same in all cases.
        if (c.shared)
        {
            other = makeEvent(clip, 10.0, 1.0, 0.0);
            other->retain();
            insert(track->getChildNode(), other);
        }
        if (c.hadScale) giveTabs({0.0, kLength / 2, kLength});
        if (!viewer) open(PAudioWarpTool::kCopyOnWrite);
        const std::string nameBefore = FString(event->getName()).text8();
        const int32 x = xOf(kLength / 2);
        // With a scale the press takes the middle tab and moves it 30 px right. Without one it
        // makes a tab at 40 px and drags that back to 30, so both ways end at the same column.
        drag(viewer, c.hadScale ? x : x + 40, {x + 30});
        // An absolute count works because the history is cleared after each case.
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(lastTitle(), "Warp Samples");
        PAudioClip* played = event->getAudioClip();
        if (c.copied)
        {
            ASSERT_NE(played, clip);
            EXPECT_EQ(other->getAudioClip(), clip) << "the other event keeps the clip";
            if (c.hadScale)
                EXPECT_EQ(warpedValues(), (std::vector<double>{0.0, kLength / 2, kLength}))
                    << "the clip has its tabs from before";
            else
                EXPECT_EQ(warpedValues(), positions()) << "the clip plays as before";
            EXPECT_NEAR(warpedValues(played)[1], displayAt(x + 30), kSampleTolerance) << "the copy is warped";
            EXPECT_NE(scaleOf(played), scaleOf()) << "each clip its own scale";
            // A copied scale must belong to the clip that carries it, not to the one it was copied
            // from.
            EXPECT_EQ(scaleOf(played)->getOwner(), played);
            EXPECT_EQ(scaleOf()->getOwner(), clip);
            EXPECT_EQ(FString(played->getName()).text8(), std::string(FString(clip->getName()).text8()));
        }
        else
        {
            EXPECT_EQ(played, clip) << "warped in place";
            EXPECT_FALSE(warpedValues().empty());
        }
        // Kept to compare with the result of redo, which has to make the same warp again.
        const std::vector<double> warped = warpedValues(played);
        const std::string name = FString(event->getName()).text8();
        undo();
        EXPECT_EQ(event->getAudioClip(), clip) << "undo gives the event its clip back";
        EXPECT_EQ(FString(event->getName()).text8(), nameBefore) << "and its name";
        if (c.hadScale)
            EXPECT_EQ(warpedValues(), (std::vector<double>{0.0, kLength / 2, kLength}));
        else
            EXPECT_EQ(scaleOf(), nullptr);
        // The event changes its clip again only if the first run made a copy; the expression
        // compares exactly that with the case.
        redo();
        EXPECT_EQ(event->getAudioClip() != clip, c.copied);
        EXPECT_EQ(FString(event->getName()).text8(), name);
        if (c.copied)
        {
            EXPECT_EQ(name, nameBefore) << "the copy carries the clip's name";
        }
        EXPECT_EQ(warpedValues(event->getAudioClip()), warped) << "redo makes the same warp";
        // Next case on a fresh event and clip state.
        undo();
        // The history goes before the other event is removed, so no step remains that refers to
        // this case's state.
        history()->clear();
        if (other)
        {
            MAccessor* access = track->getChildNode()->createAccessor(MAccessor::kWrite);
            access->remove(other);
            access->release();
        }
        clip->setObjectAttribute(nullptr, "Warpscale");
    }
}

// After a copy on write the editor shows the copy, so the next warp stays on
// it; undo takes the editor back to the clip with the event.
TEST_F(WarpToolTest, TheEditorFollowsTheCopySoASecondWarpKeepsTheFirst)
{
    MAudioEvent* other = makeEvent(clip, 10.0, 1.0, 0.0);
    other->retain();
    insert(track->getChildNode(), other);
    giveTabs({0.0, kLength / 4, kLength / 2, 3 * kLength / 4, kLength});
    // The event at 10.0 shares the clip, so the first drag has to make a copy while the second
    // finds a clip with one user.
    open(PAudioWarpTool::kCopyOnWrite);
    const int32 first = xOf(kLength / 4);
    drag(viewer, first, {first + 20});
    // Until the notices are delivered the viewer may still show the shared clip, and the next
    // press would be placed by its tabs.
    flushNotices();
    PAudioClip* copy = event->getAudioClip();
    ASSERT_NE(copy, clip);
    EXPECT_EQ(controller->getClip(), copy);
    EXPECT_EQ(viewer->getClip(), copy);
    // Computed through the copy's tabs, as the viewer has changed clips by now.
    const int32 second = xOf(3 * kLength / 4);
    drag(viewer, second, {second - 20});
    flushNotices();
    EXPECT_EQ(event->getAudioClip(), copy) << "only the event plays the copy: warped in place";
    const std::vector<double> warped = warpedValues(copy);
    ASSERT_EQ(warped.size(), 5u);
    // Tabs 1 and 3 come from different drags. Both being off their source positions shows that the
    // second drag built on the first.
    EXPECT_NE(warped[1], kLength / 4) << "the first warp is kept";
    EXPECT_NE(warped[3], 3 * kLength / 4);
    EXPECT_EQ(warpedValues(), positions()) << "the shared clip plays as before";
    EXPECT_EQ(other->getAudioClip(), clip);
    // One for each drag: the first takes back the warp within the copy, the second the copy
    // itself.
    undo();
    undo();
    flushNotices();
    EXPECT_EQ(event->getAudioClip(), clip);
    EXPECT_EQ(controller->getClip(), clip) << "the editor follows the event back";
    EXPECT_EQ(viewer->getClip(), clip);
}

TEST_F(WarpToolTest, ARulerDragDeletesEveryInnerTabItPassesInOneStep)
{
    giveTabs({0.0, kLength / 4, kLength / 2, 3 * kLength / 4, kLength});
    open(PAudioWarpTool::kRulerDeletes);
    const int32 first = rulerXOf(kLength / 4);
    const int32 second = rulerXOf(kLength / 2);
    // The press takes the first tab from 2 px away. The drag then crosses to the second and ends
    // 30 px past it, far from the tab at three quarters, which therefore stays.
    drag(ruler, first + 2, {(first + second) / 2, second - 1, second + 30});
    EXPECT_EQ(positions(), (std::vector<double>{0.0, 3 * kLength / 4, kLength}));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastTitle(), "Delete Warp Tab");
    // One undo brings both tabs back, so the whole drag is a single step.
    undo();
    EXPECT_EQ(positions(), (std::vector<double>{0.0, kLength / 4, kLength / 2, 3 * kLength / 4, kLength}));
}

TEST_F(WarpToolTest, ARulerDeleteOfASharedClipsTabGoesToACopy)
{
    MAudioEvent* other = makeEvent(clip, 10.0, 1.0, 0.0);
    other->retain();
    insert(track->getChildNode(), other);
    giveTabs({0.0, kLength / 2, kLength});
    // Both options work together: the deletion is made on a copy, leaving it the two end tabs,
    // while the shared clip keeps all three.
    open(PAudioWarpTool::kRulerDeletes | PAudioWarpTool::kCopyOnWrite);
    click(ruler, rulerXOf(kLength / 2));
    EXPECT_EQ(lastTitle(), "Delete Warp Tab");
    ASSERT_NE(event->getAudioClip(), clip);
    EXPECT_EQ(positions(event->getAudioClip()), (std::vector<double>{0.0, kLength}));
    EXPECT_EQ(positions(), (std::vector<double>{0.0, kLength / 2, kLength}));
    EXPECT_EQ(other->getAudioClip(), clip);
}

// Without "ruler deletes": the "Delete Tab" keys alone delete, other keys
// warp (waveform) or slide (ruler).
TEST_F(WarpToolTest, TheDeleteKeysAloneDeleteATabOnTheWaveformAsInTheRuler)
{
    // Start-up made the group with "Delete Tab" on shift.
    ASSERT_NE(GEditModifierPool::find("Audio Warp Tool"), nullptr);
    // The cases below use 1 as the delete keys, so they would mean something else under another
    // setting.
    ASSERT_EQ(GEditModifierPool::getModifiers("Audio Warp Tool", "Delete Tab"), 1);
    // The keys must match exactly: 1 deletes, but 1 with 2 held as well does what the place does
    // without keys. A warp on the waveform moves just the played position, a slide in the ruler
    // moves the source position too.
    struct Case
    {
        bool inRuler;
        int32 keys;
        size_t tabs;
        bool positionMoved;
        bool warpedMoved;
        const char* title;
    } cases[] = {
        {false, 1, 2, false, false, "Delete Warp Tab"},
        {true, 1, 2, false, false, "Delete Warp Tab"},
        {false, 1 | 2, 3, false, true, "Warp Samples"},
        {true, 1 | 2, 3, true, true, "Edit Warp Tab"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.inRuler) + " " + std::to_string(c.keys));
        giveTabs({0.0, kLength / 2, kLength});
        if (!viewer) open(0);
        PTimeView* view = c.inRuler ? static_cast<PTimeView*>(ruler) : viewer;
        const int32 x = c.inRuler ? rulerXOf(kLength / 2) : xOf(kLength / 2);
        drag(view, x + 2, {x + 40}, c.keys);
        ASSERT_EQ(positions().size(), c.tabs);
        // A deleted tab has nothing left to compare, so the two flags count only where three tabs
        // remain.
        if (c.tabs == 3)
        {
            EXPECT_EQ(positions()[1] != kLength / 2, c.positionMoved);
            EXPECT_EQ(warpedValues()[1] != kLength / 2, c.warpedMoved);
        }
        EXPECT_EQ(lastTitle(), c.title);
    }
}

TEST_F(WarpToolTest, TheCursorFollowsTheOptionsKeysAndPlace)
{
    PAudioWarpTool::registerModifiers();
    giveTabs({0.0, kLength / 2, kLength});
    open(0);
    // The ruler has its own copy of the tool, so its cursor is asked for there and not at the
    // viewer's tool.
    GTool* rulerTool = ruler->getTool();
    ASSERT_NE(rulerTool, nullptr);
    ASSERT_TRUE(rulerTool->isA("PAudioWarpTool"));
    // getCursor() hands out a reference, released at the end. Asking for the same number gives the
    // same object, which lets the cases compare pointers.
    UCursor* remove = UCursor::getCursor(12);
    UCursor* slide = UCursor::getCursor(4);
    // No options and no keys means slide. The delete keys or kRulerDeletes turn that into remove,
    // and a further key held turns it back. Away from a tab the tool offers no cursor.
    struct Case
    {
        uint32 modes;
        int32 keys;
        bool onTab;
        UCursor* cursor;
    } cases[] = {
        {0, 0, true, slide},
        {0, 1, true, remove},
        {0, 1 | 2, true, slide},
        {0, 0, false, nullptr},
        {PAudioWarpTool::kRulerDeletes, 0, true, remove},
        {PAudioWarpTool::kRulerDeletes, 0, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.modes) + " " + std::to_string(c.keys) + " " + std::to_string(c.onTab));
        PAudioWarpTool::setModeBits(kAllModes, false);
        PAudioWarpTool::setModeBits(c.modes, true);
        UController::instance().setModifiers(c.keys);
        // 5 px is within the 11 px reach of the tab, 40 px is well outside.
        const Point at(rulerXOf(kLength / 2) + (c.onTab ? 5 : 40), 10);
        // The move updates the hover state that the cursor choice relies on.
        rulerTool->mouseMoved(at, true);
        UCursor* cursor = rulerTool->getCursor(at);
        EXPECT_EQ(cursor, c.cursor);
        if (cursor) cursor->releaseRef();
    }
    // On the waveform the tool's own cursor, also over a tab.
    UController::instance().setModifiers(0);
    GTool* tool = viewer->getTool();
    ASSERT_NE(tool, nullptr);
    const Point over(xOf(kLength / 2), 50);
    tool->mouseMoved(over, true);
    // Makes sure the tool does see the tab, so the cursor checked next is really the one shown
    // over a tab.
    EXPECT_TRUE(static_cast<PAudioWarpTool*>(tool)->getHoverState() & PAudioWarpTool::kOverTab);
    UCursor* own = tool->getCursor(over);
    EXPECT_NE(own, nullptr);
    EXPECT_NE(own, remove);
    EXPECT_NE(own, slide);
    if (own) own->releaseRef();
    remove->releaseRef();
    slide->releaseRef();
}

TEST_F(WarpToolTest, TheHoverTextShowsSecondsBesideAMusicalTimeAndMarksATab)
{
    open(0);
    const TTime time(TTimeDomain::secondsDomain, 2.5);
    // The sample editor's ruler counts bars and beats.
    const TTimeDomain musical = editor->getTimeScale()->getDomain();
    ASSERT_TRUE(musical.isMusical());
    Veltraxon::String seconds;
    // The expected texts are built with the same value class instead of being written out, so the
    // test does not depend on how times are formatted.
    TTimeValue asSeconds{TTime(TTimeDomain::secondsDomain, 0.0)};
    asSeconds.setTime(time);
    asSeconds.toString(seconds);
    Veltraxon::String bars;
    TTimeValue asBars{TTime(musical, 0.0)};
    asBars.setTime(time);
    asBars.toString(bars);
    const std::string secondsText = FString(seconds.text()).text8();
    const std::string barsText = FString(bars.text()).text8();
    // If both domains printed alike, a mix-up of the two could not be noticed.
    ASSERT_NE(secondsText, barsText);
    // A musical time is followed by the seconds; a ruler that already shows seconds does not
    // repeat them. The tab mark comes last in both.
    struct Case
    {
        TTimeDomain domain;
        bool onTab;
        std::string text;
    } cases[] = {
        {musical, true, barsText + " / " + secondsText + " (on warp tab)"},
        {musical, false, barsText + " / " + secondsText},
        {TTimeDomain::secondsDomain, true, secondsText + " (on warp tab)"},
        {TTimeDomain::secondsDomain, false, secondsText},
    };
    for (const Case& c : cases)
    {
        Veltraxon::String text;
        PAudioWarpTool::hoverText(time, c.domain, c.onTab, text);
        EXPECT_EQ(FString(text.text()).text8(), c.text);
    }
}

// Near a tab the marker and the text stand at the tab, not at the mouse.
TEST_F(WarpToolTest, TheHoverMarkerAndTextFollowTheTabUnderTheMouse)
{
    // The tabs are there before the editor opens, so the middle column can be computed from them.
    giveTabs({0.0, kLength / 2, kLength});
    open(PAudioWarpTool::kShowDragTime);
    screen = new UScreen(window, &recording);
    auto* tool = static_cast<PAudioWarpTool*>(viewer->getTool());
    ASSERT_NE(tool, nullptr);
    // Drawn on the view itself, where the recording sees it.
    tool->getOverlay().setEraseMethod(UOverlayDrawing::kInvalidate);
    const int32 tabX = xOf(kLength / 2);
    struct Case
    {
        // Two offsets lie within reach of the tab, one of them at its limit of 11 px, and one lies
        // beyond it.
        int32 offset;
        bool onTab;
    } cases[] = {{5, true}, {-11, true}, {40, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // What an earlier hover drew would otherwise be counted as a second marker or text.
        recording.clear();
        tool->mouseMoved(Point(tabX + c.offset, 60), true);
        std::vector<std::string> texts;
        std::vector<double> markers;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "paint") texts.push_back(call.text);
            // The marker is recognised as a filled rectangle whose third argument is 1, and its
            // first argument is taken as the column.
            if (call.name == "fillRect" && call.arguments[2] == 1.0) markers.push_back(call.arguments[0]);
        }
        ASSERT_EQ(markers.size(), 1u) << recording.names();
        ASSERT_EQ(texts.size(), 1u) << recording.names();
        const bool marked = texts[0].find("(on warp tab)") != std::string::npos;
        EXPECT_EQ(marked, c.onTab) << texts[0];
        EXPECT_NE(texts[0].find(" / "), std::string::npos) << "a musical ruler: the seconds too";
        // The drawing is recorded in window coordinates, so the expected point is taken from the
        // view to there. At offset -11 it is the tab's own column and not one 11 px to the left.
        Point at(c.onTab ? tabX : tabX + c.offset, 60);
        viewer->localToGlobal(at);
        window->globalToLocal(at);
        EXPECT_NEAR(markers[0], at.x, 1.0);
    }
}

TEST_F(WarpToolTest, TheRulerMarksEveryTabAndLabelsOnlyRatiosWithRoom)
{
    open(PAudioWarpTool::kShowRatios);
    screen = new UScreen(window, &recording);
    // A tab within 30 px of the left edge, one too close to it, two apart.
    const double perPixel = kLength / (rulerXOf(kLength) - rulerXOf(0.0));
    const double nearEdge = 20 * perPixel;
    const double tooClose = 40 * perPixel;
    const double apart = 200 * perPixel;
    giveTabs({0.0, nearEdge, tooClose, apart, kLength});
    // The segment before `apart` played at twice its length.
    scaleOf()->getTab(3)->warped = tooClose + 2 * (apart - tooClose);
    // The last tab moves by the same amount, which leaves the last segment at its own length. In
    // pixels, the segment from 40 to 200 now plays from 40 to 360, a ratio of 2, and the end
    // shifts by 160, a ratio of 1.
    scaleOf()->getTab(4)->warped = kLength + (apart - tooClose);
    recording.clear();
    {
        UDrawPort port(ruler);
        static_cast<PAudioWarpTool*>(ruler->getTool())->drawTimeScale(port, *ruler);
    }
    std::vector<std::string> labels;
    int32 triangles = 0;
    for (const auto& call : recording.getCalls())
    {
        if (call.name == "paint") labels.push_back(call.text);
        if (call.name == "fillPath") ++triangles;
    }
    // All five tabs get their triangle, also those whose label is left out for want of room.
    EXPECT_EQ(triangles, 5) << recording.names();
    // The tab 200 px in reads "2.00" and the last "1.00"; the two near the
    // left edge and near each other have no label.
    ASSERT_EQ(labels.size(), 2u) << recording.names();
    EXPECT_NE(labels[0].find("2.00"), std::string::npos) << labels[0];
    EXPECT_NE(labels[1].find("1.00"), std::string::npos) << labels[1];
}

// The event plays the clip at half speed: each tab's line is where its audio
// plays, not where the clip's own time would put it.
TEST_F(WarpToolTest, TheViewerDrawsEachTabsLineWhereItsAudioPlays)
{
    // At factor 2 the tab at sample 11025 plays 22050 samples after the start, twice as far as its
    // position in the clip.
    event->setStretchFactor(2.0);
    giveTabs({0.0, kLength / 8, kLength / 4});
    open(0);
    PAudioImage* image = clip->getImage(true);
    ASSERT_NE(image, nullptr);
    // The image is built here and now, so the drawing does not depend on the background worker
    // having finished.
    ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
    ASSERT_TRUE(image->prepare());
    URect local;
    viewer->getLocalRect(local);
    WaveformTesting::WaveRecorder port;
    ASSERT_TRUE(viewer->drawContent(port, local));
    std::vector<int32> lines;
    // Tab lines are picked out by colour and by running the full height of the view; other
    // recorded lines are left aside.
    for (const auto& line : port.lines)
        if (line.color == UColor(27) && line.x1 == line.x2 && line.y1 == local.top && line.y2 == local.bottom)
            lines.push_back(line.x1);
    const std::vector<int32> expected = {xOf(0.0), xOf(kLength / 8), xOf(kLength / 4)};
    EXPECT_EQ(lines, expected);
    // The column the last tab would have if the stretch were ignored. Without this comparison the
    // test would also pass if xOf() and the drawing both ignored it.
    int32 unstretched = 0;
    viewer->timeToPixel(
        TTime(viewer->getSampleDomain(),
              viewer->getTimeScale()->getOrigin().convertTo(viewer->getSampleDomain()) + kLength / 4),
        unstretched);
    EXPECT_NE(expected[2], unstretched) << "the stretch moves the line";
    // Messages still waiting for the image are cancelled and the worker is stopped, so nothing
    // reaches the image after the test.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(image, nullptr);
    PImageWorkerThread::shutDown();
}

TEST_F(WarpToolTest, ChoosingTheToolGivesTheRulerACopyAndLeavingItTakesItAway)
{
    open(0);
    GTool* rulerTool = ruler->getTool();
    ASSERT_NE(rulerTool, nullptr);
    EXPECT_NE(rulerTool, controller->getWarpTool()) << "the ruler has a copy of its own";
    // The ruler's hook must be the very copy that is its tool, not the controller's tool. The cast
    // goes through the hook interface because the two pointers may differ in address.
    EXPECT_EQ(ruler->getHook(), dynamic_cast<ITimeScaleHook*>(static_cast<PAudioWarpTool*>(rulerTool)));
    // The same pair of calls as in open(), now choosing the range tool instead.
    controller->getValues().findValue("selectWarpTool")->setValue(0);
    controller->setTool(controller->getRangeTool());
    EXPECT_EQ(ruler->getTool(), nullptr);
    EXPECT_EQ(ruler->getHook(), nullptr) << "the ruler's own hook (none) is back";
}

TEST_F(WarpToolTest, AClickWithoutAClipIsLeftToTheView)
{
    // A tool made on its own has no clip. It still returns a manipulator, so callers need no null
    // check, but one whose finish() gives false and so leaves the click to the view.
    PAudioWarpTool tool;
    GManipulator* manipulator = tool.createManipulator(nullptr, Point(10, 10));
    ASSERT_NE(manipulator, nullptr);
    EXPECT_TRUE(manipulator->isA("GNullManipulator"));
    EXPECT_FALSE(manipulator->finish()) << "the click is not consumed";
    manipulator->releaseRef();
    // This test never calls open(), so it sees the default options. That works after other tests
    // too, because TearDown puts the saved options back.
    EXPECT_EQ(PAudioWarpTool::getModeWord() & kAllModes,
              PAudioWarpTool::kShowRatios | PAudioWarpTool::kShowDragTime);
}

} // namespace WarpToolTesting
