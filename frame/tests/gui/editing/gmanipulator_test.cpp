/*
 * Runs manipulators, the objects that follow a drag, through their whole life. A press reaches the
 * viewer, which takes a manipulator from itself or its tool, lets it track the pointer and then
 * has the result finished. While tracking, reports go out as phase 1 for the begin, 2 for a move
 * and 3 for the end, and the recording classes turn them into log text to compare. A test sets the
 * pointer's path with script, or its resting place with place, before it calls track, because
 * tracking reads it from there.
 */
#include "gui/editing/gmanipulator.h"

#include "frame/tests/gui/editing/viewertesting.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/windows/urubberband.h"

#include <gtest/gtest.h>

namespace ManipulatorTests
{

using namespace ViewerTesting;

// Raised by both constructors of NotingHook and lowered by its destructor. Tests that add such
// hooks expect 0 at the end, which shows that no hook leaked or was released twice.
int liveHooks = 0;

// Notes every report; counts the live hooks.
class NotingHook : public GManipulationHook
{
    CM_DECLARE_CLASS_NO_RECORD(NotingHook, GManipulationHook)

    NotingHook(Log& log, const char* name) : log(&log), name(name) { ++liveHooks; }
    // Cloning a manipulator copies its hooks through here. The copy must count itself, or its
    // destructor would push liveHooks below zero. The probe is left behind, so a copy writes to
    // the log but calls back nobody.
    NotingHook(const NotingHook& other) : GManipulationHook(other), log(other.log), name(other.name)
    {
        ++liveHooks;
    }
    ~NotingHook() override { --liveHooks; }
    // The phase is read from the manipulator at the moment of the call, so "hook 2 5,6" means that
    // phase 2 was set while the hook ran.
    void onManipulation(GManipulator* manipulator, const Veltraxon::Point& p) override
    {
        log->push_back(name + " " + std::to_string(manipulator->getPhase()) + " " + pointText(p));
        if (probe) probe(manipulator);
    }
    Log* log;
    std::string name;
    // Lets a test look at the manipulator in the middle of a drag, for things that are gone once
    // track returns.
    std::function<void(GManipulator*)> probe;
};

// Derives from the text feedback hook, so notifyFeedbackHooks picks it out while a NotingHook
// beside it is passed over.
class LabelHook : public GStringFeedbackManipHook
{
    CM_DECLARE_CLASS_NO_RECORD(LabelHook, GStringFeedbackManipHook)

    explicit LabelHook(Log& log) : log(&log) {}
    LabelHook(const LabelHook& other) = default;
    void onManipulation(GManipulator* manipulator, const Veltraxon::Point& p) override
    {
        log->push_back("label " + std::to_string(manipulator->getPhase()) + " " + pointText(p));
    }
    Log* log;
};

class ManipulatorTest : public ViewerFixture
{
protected:
    // The viewer in its unit of an editor that notes the bracket.
    void joinEditor()
    {
        editor = new RecordingEditController(log);
        unit = new GEditUnitController;
        editor->addUnit(unit);
        viewer->setUnitController(unit);
    }
    // The viewer lets go of the unit before the editor is released, since the unit was handed to
    // the editor and may go with it. A test that never called joinEditor has no editor to release.
    void TearDown() override
    {
        if (viewer) viewer->setUnitController(nullptr);
        if (editor) editor->releaseRef();
        ViewerFixture::TearDown();
    }
    RecordingEditController* editor = nullptr;
    GEditUnitController* unit = nullptr;
};

// ------------------------------------------------------------ the base

TEST_F(ManipulatorTest, ConstructorsSetPhaseAndOptionsAndBothOwnTheirHooks)
{
    {
        // The inner block ends both manipulators before the last count of liveHooks. Made with a
        // viewer, a manipulator starts in phase 1 and tells the controller; made without
        // arguments, it starts in phase 0 with no options and no viewer.
        GManipulator full(viewer, Veltraxon::Point(3, 4), 7);
        EXPECT_EQ(full.getPhase(), 1);
        EXPECT_EQ(full.getOptions(), GManipulator::kTellController);
        EXPECT_EQ(full.getTag(), 7);
        EXPECT_EQ(full.getStartPoint(), Veltraxon::Point(3, 4));
        EXPECT_TRUE(full.track());
        EXPECT_FALSE(full.finish()) << "no interpreter";
        full.addHook(new NotingHook(log, "a"));
        full.setInt("Mode", 3);
        GManipulator bare;
        EXPECT_EQ(bare.getPhase(), 0);
        EXPECT_EQ(bare.getOptions(), 0);
        EXPECT_EQ(bare.getViewer(), nullptr);
        bare.addHook(new NotingHook(log, "b"));
        auto* copy = static_cast<GManipulator*>(full.clone());
        EXPECT_EQ(copy->countHooks(), 1);
        EXPECT_EQ(copy->getIntOrZero("Mode"), 3) << "the named parameters are copied";
        EXPECT_EQ(copy->getPhase(), 1);
        // The hooks a and b plus the clone's own copy of a. Releasing the clone and leaving the
        // block brings the count to 0.
        EXPECT_EQ(liveHooks, 3);
        copy->releaseRef();
    }
    EXPECT_EQ(liveHooks, 0) << "hooks of both constructors go with their manipulator";
}

TEST_F(ManipulatorTest, HooksHearThePhaseInOrderTheViewerFirstOnlyWhenAsked)
{
    GManipulator manipulator(viewer, Veltraxon::Point(0, 0), 0);
    auto* hook = new NotingHook(log, "hook");
    manipulator.addHook(hook);
    // Each addHook takes over one reference. The one from new went with the first call, so the
    // second needs another, or the hook would be released once too often.
    hook->retain();
    manipulator.addHook(hook); // twice: runs twice
    // Null is ignored, so the count is 3: the same hook twice and the label.
    manipulator.addHook(nullptr);
    manipulator.addHook(new LabelHook(log));
    EXPECT_EQ(manipulator.countHooks(), 3);
    // The phase passed in holds for this round of reports, whatever the manipulator's own phase
    // was. The last argument decides whether the viewer hears of it, and then it comes before the
    // hooks.
    manipulator.notifyHooks(Veltraxon::Point(5, 6), 2, true);
    EXPECT_EQ(log, (Log{"viewer progress 2 5,6", "hook 2 5,6", "hook 2 5,6", "label 2 5,6"}));
    log.clear();
    manipulator.notifyHooks(Veltraxon::Point(7, 8), 3, false);
    EXPECT_EQ(log, (Log{"hook 3 7,8", "hook 3 7,8", "label 3 7,8"}));
    log.clear();
    manipulator.setPhase(2);
    // False hides the labels by reporting phase 3, true shows them by reporting phase 2. The
    // manipulator's own phase is only borrowed for this and put back.
    manipulator.notifyFeedbackHooks(false, Veltraxon::Point(1, 1));
    manipulator.notifyFeedbackHooks(true, Veltraxon::Point(2, 2));
    EXPECT_EQ(log, (Log{"label 3 1,1", "label 2 2,2"})) << "only the text labels";
    EXPECT_EQ(manipulator.getPhase(), 2) << "the phase comes back";
}

// ----------------------------------------------------------- the press

TEST_F(ManipulatorTest, APressNeedsAToolAndAManipulatorTheViewersFirst)
{
    EXPECT_FALSE(viewer->onMouseDown(Veltraxon::Point(10, 10))) << "no tool";
    auto* tool = new RecordingTool(log);
    viewer->setTool(tool);
    tool->releaseRef();
    log.clear();
    // This tool has no manipulator to give, so it is asked once and the press stays unhandled.
    EXPECT_FALSE(viewer->onMouseDown(Veltraxon::Point(10, 10)));
    EXPECT_EQ(log, (Log{"tool createManipulator 10,10"}));

    log.clear();
    // Both the viewer and the tool have one ready. The viewer's is used and the tool is not even
    // asked, so the tool's stays with the test and is released at the end.
    viewer->ownManipulator = new RecordingManipulator(log, viewer, true, true);
    tool->manipulator = new RecordingManipulator(log, viewer, true, true);
    EXPECT_TRUE(viewer->onMouseDown(Veltraxon::Point(10, 10)));
    // With no interpreter set, the finish goes from the viewer to the tool and on to the
    // manipulator. The manipulator is already gone when the viewer hears ManipulatorFinished, so
    // nothing may reach for it there.
    EXPECT_EQ(log, (Log{"viewer createManipulator 10,10", "track", "viewer manipulationFinished", "tool finish",
                        "manipulator finish", "manipulator gone", "viewer ManipulatorFinished"}));
    tool->manipulator->releaseRef();
    tool->manipulator = nullptr;
}

TEST_F(ManipulatorTest, TheFinishIsTheInterpretersElseTheViewersElseTheTools)
{
    // Without an editor there would be nobody to write the "manipulating" and "manipulated"
    // entries.
    joinEditor();
    auto* tool = new RecordingTool(log);
    viewer->setTool(tool);
    tool->releaseRef();
    // Lives on the stack and is lent to the manipulators; it outlasts them because each is gone
    // when its press returns.
    RecordingInterpreter interpreter(log);
    struct Case
    {
        const char* what;
        bool tracks;
        bool interpreted;
        bool viewerFinishes;
        uint16 options;
        bool answer;
        Log heard;
    };
    // The first row has an interpreter and a viewer willing to finish, yet neither is heard: a
    // drag that track cancels skips the finish and still counts as handled. Options of 1 bring the
    // pair around the tracking, 0 leaves it out. In the last row nobody takes the result, so the
    // press answers false.
    const std::vector<Case> cases = {
        {"cancelled", false, true, true, 1, true,
         {"manipulating", "track", "manipulated", "manipulator gone", "viewer ManipulatorFinished"}},
        {"interpreter", true, true, true, 1, true,
         {"manipulating", "track", "manipulated", "interpret", "manipulator gone", "viewer ManipulatorFinished"}},
        {"viewer", true, false, true, 0, true,
         {"track", "viewer manipulationFinished", "manipulator gone", "viewer ManipulatorFinished"}},
        {"tool", true, false, false, 0, false,
         {"track", "viewer manipulationFinished", "tool finish", "manipulator finish", "manipulator gone",
          "viewer ManipulatorFinished"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        auto* manipulator = new RecordingManipulator(log, viewer, c.tracks, false);
        manipulator->setOptions(c.options);
        if (c.interpreted) manipulator->setInterpreter(&interpreter);
        viewer->finishAnswer = c.viewerFinishes;
        tool->manipulator = manipulator;
        EXPECT_EQ(viewer->onMouseDown(Veltraxon::Point(10, 10)), c.answer);
        // Drops the first entry so that the rows hold only what follows the making of the
        // manipulator.
        log.erase(log.begin()); // the tool's createManipulator
        EXPECT_EQ(log, c.heard);
    }
}

TEST_F(ManipulatorTest, NestedViewersTheShallowestUnderThePointMakesItWithTheConvertedPoint)
{
    // The point 60,60 lies in both nested viewers. The search stops at inner, whose corner is at
    // 50,50, and so asks it with 10,10; deeper has a manipulator ready that nobody asks for.
    auto* inner = new RecordingViewer(log, "inner", Veltraxon::Rect(50, 50, 250, 180));
    auto* deeper = new RecordingViewer(log, "deeper", Veltraxon::Rect(5, 5, 100, 100));
    inner->addView(deeper);
    viewer->addView(inner);
    auto* tool = new RecordingTool(log);
    viewer->setTool(tool);
    tool->releaseRef();
    log.clear();
    inner->ownManipulator = new RecordingManipulator(log, inner, true, true);
    deeper->ownManipulator = new RecordingManipulator(log, deeper, true, true);
    EXPECT_TRUE(viewer->onMouseDown(Veltraxon::Point(60, 60)));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "inner createManipulator 10,10");
    EXPECT_EQ(log.back(), "inner ManipulatorFinished") << "to the manipulator's viewer";
    EXPECT_EQ(inner->getTool(), tool) << "the outer tool";
    // Never used, so its reference is still the test's to give back.
    deeper->ownManipulator->releaseRef();
    deeper->ownManipulator = nullptr;
}

TEST_F(ManipulatorTest, ANullManipulatorConsumesThePressOrLetsItPass)
{
    joinEditor();
    auto* tool = new RecordingTool(log);
    viewer->setTool(tool);
    tool->releaseRef();
    for (bool consume : {true, false})
    {
        log.clear();
        // Does no tracking reports, only says whether the press is used up. When it is, the
        // editor's pair is written and the answer is true; when not, the editor hears nothing. The
        // viewer is told of the end both times.
        auto* null = new GNullManipulator(consume);
        null->addHook(new NotingHook(log, "hook"));
        EXPECT_EQ(null->isConsuming(), consume);
        tool->manipulator = null;
        EXPECT_EQ(viewer->onMouseDown(Veltraxon::Point(3, 3)), consume);
        const Log expected = consume ? Log{"tool createManipulator 3,3", "manipulating", "manipulated",
                                           "viewer ManipulatorFinished"}
                                     : Log{"tool createManipulator 3,3", "viewer ManipulatorFinished"};
        EXPECT_EQ(log, expected) << "no hook ran";
    }
    // The manipulators went with their presses and took their hooks along.
    EXPECT_EQ(liveHooks, 0);
}

// ------------------------------------------------------ direct drags

TEST_F(ManipulatorTest, DirectDragsFollowTheScriptedPointer)
{
    const int32 cmd = UController::kCommand;
    // A step is a position, then the button state, then the modifier keys held. The expected
    // entries leave out the leading "viewer", which the loop puts in front.
    struct Case
    {
        const char* what;
        uint32 flags;
        Step start;
        std::vector<Step> path;
        Log heard;
    };
    // The visible part is 300 by 200, so 400,-10 becomes 300,0 and -5,250 becomes 0,200. Locking
    // measures from the start: 80,60 is 30 across and 10 down from 50,50, so y goes back to 50.
    // Pressed in mid-drag, the lock keeps its axis: 90,90 still gives 90,50. Held from the start,
    // it is chosen anew on each move: 60,90 is 10 across and 40 down and gives 50,90.
    const std::vector<Case> cases = {
        {"no motion: begin and end only", 0, {50, 50}, {{50, 50}}, {"direct 1 50,50", "direct 3 50,50"}},
        {"clamped to the visible part",
         0,
         {50, 50},
         {{400, -10}, {-5, 250}},
         {"direct 1 50,50", "direct 2 300,0", "direct 2 0,200", "direct 3 0,200"}},
        {"Command mid-drag locks the larger axis, releasing it frees",
         GDirectManipulator::kConstrain,
         {50, 50},
         {{60, 55}, {80, 60, 1, cmd}, {90, 90, 1, cmd}, {95, 95}},
         {"direct 1 50,50", "direct 2 60,55", "direct 2 80,50", "direct 2 90,50", "direct 2 95,95",
          "direct 3 95,95"}},
        {"a tie locks the vertical movement",
         GDirectManipulator::kConstrain,
         {50, 50},
         {{70, 70, 1, cmd}},
         {"direct 1 50,50", "direct 2 50,70", "direct 3 50,70"}},
        {"Command from the start chooses on every move",
         GDirectManipulator::kConstrain,
         {50, 50, 1, cmd},
         {{80, 60, 1, cmd}, {60, 90, 1, cmd}},
         {"direct 1 50,50", "direct 2 80,50", "direct 2 50,90", "direct 3 50,90"}},
        {"without the flag Command does nothing", 0, {50, 50}, {{80, 60, 1, cmd}}, {"direct 1 50,50",
                                                                                  "direct 2 80,60",
                                                                                  "direct 3 80,60"}},
        {"free axes are not clamped",
         GDirectManipulator::kFreeX | GDirectManipulator::kFreeY,
         {50, 50},
         {{400, -10}},
         {"direct 1 50,50", "direct 2 400,-10", "direct 3 400,-10"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        GDirectManipulator drag(viewer, Veltraxon::Point(c.start.x, c.start.y), c.flags, nullptr);
        // Has to come before track, which runs the whole drag and returns only when the scripted
        // path has ended.
        script(c.start, c.path);
        EXPECT_TRUE(drag.track());
        Log expected;
        for (const std::string& line : c.heard)
            expected.push_back("viewer " + line);
        EXPECT_EQ(log, expected);
    }
}

TEST_F(ManipulatorTest, ADirectDragAtAnEdgeThatCannotScrollTriesAgainOnlyWhenThePointChanges)
{
    // The label hook hears every report; the hide and show around a scroll
    // attempt are the pairs "label 3" + "label 2" at the raw point.
    GDirectManipulator drag(viewer, Veltraxon::Point(50, 50), GDirectManipulator::kScroll, nullptr);
    // The viewer does not hear the hiding and showing around a scroll attempt, so only the label
    // entries tell when an attempt was made.
    drag.addHook(new LabelHook(log));
    // At 370,60 no attempt is made, but the clamped point moves from 300,50 to 300,60, and that
    // allows the next one at 380,60. That attempt fails and the clamped point stays, so only
    // coming back inside at 100,60 opens the way for the one at 390,60.
    script({50, 50}, {{350, 50}, {360, 50}, {370, 60}, {380, 60}, {100, 60}, {390, 60}});
    EXPECT_TRUE(drag.track());
    EXPECT_EQ(log, (Log{"label 1 50,50", "viewer direct 1 50,50",
                        // outside: tried, could not; the clamped point moved, so it may try again
                        "label 3 350,50", "label 2 350,50", "label 2 300,50", "viewer direct 2 300,50",
                        // tried, could not, and the clamped point stayed: no more tries ...
                        "label 3 360,50", "label 2 360,50",
                        // ... until it changes
                        "label 2 300,60", "viewer direct 2 300,60",
                        "label 3 380,60", "label 2 380,60",
                        // back inside
                        "label 2 100,60", "viewer direct 2 100,60",
                        "label 3 390,60", "label 2 390,60", "label 2 300,60", "viewer direct 2 300,60",
                        // the release pass reads the pointer once more
                        "label 3 390,60", "label 2 390,60",
                        "label 3 300,60", "viewer direct 3 300,60"}));
}

TEST_F(ManipulatorTest, ADirectDragAddsItsOffsetAndSnapsEveryPoint)
{
    viewer->snap = 10;
    GDirectManipulator drag(viewer, Veltraxon::Point(50, 50), GDirectManipulator::kSnap, nullptr);
    drag.setOffset(Veltraxon::Point(5, 5));
    // The offset is added before snapping: 63,67 becomes 68,72 and snaps down to 60,70. Snapped
    // without it, y would be 60. The next step, 64,68, becomes 69,73 and lands on the same point,
    // so it brings no second report.
    script({50, 50}, {{63, 67}, {64, 68}});
    EXPECT_TRUE(drag.track());
    EXPECT_EQ(log, (Log{"viewer direct 1 50,50", "viewer direct 2 60,70", "viewer direct 3 60,70"}));
}

// ------------------------------------------------------ rubber band

class SelectTest : public ManipulatorTest
{
protected:
    // The base comes first because it makes the viewer the boxes go into. Boxes a, b and c stand
    // in a row between y 20 and 40, and d lies far off, so a band from 10,10 to 110,50 catches the
    // first three and never d.
    void SetUp() override
    {
        ManipulatorTest::SetUp();
        viewer->addBox("a", URect(20, 20, 40, 40));
        viewer->addBox("b", URect(50, 20, 70, 40));
        viewer->addBox("c", URect(80, 20, 100, 40));
        viewer->addBox("d", URect(200, 150, 220, 170));
    }
};

TEST_F(SelectTest, TheBandGrowsFromThePressAndWhatItCatchesIsAdded)
{
    GSelectManipulator band(viewer, Veltraxon::Point(10, 10));
    ASSERT_NE(band.getBand(), nullptr);
    EXPECT_EQ(band.getBand()->getMode(), URubberBand::kSelection);
    URect rect;
    band.getRect(rect);
    // The band starts as an empty rectangle at the press and then spans from there to the pointer.
    EXPECT_EQ(rect, URect(10, 10, 10, 10));
    script({10, 10}, {{60, 30}, {110, 50}});
    EXPECT_TRUE(band.track());
    band.getRect(rect);
    EXPECT_EQ(rect, URect(10, 10, 110, 50));
    // Drops the tracking reports, so what is compared is the finish alone: three objects added
    // with one change notice.
    log.clear();
    EXPECT_TRUE(band.finish());
    EXPECT_EQ(viewer->selected(), "abc");
    EXPECT_EQ(log, (Log{"viewer selectionChanged"}));
}

TEST_F(SelectTest, CommandTogglesWhatTheBandCatchesAndOneCaughtObjectIsPicked)
{
    // One selected box inside the band and one outside. Toggling takes a out, adds b and c and
    // leaves d alone, which makes "dbc".
    viewer->getSelection()->add(viewer->box("a"));
    viewer->getSelection()->add(viewer->box("d"));
    GSelectManipulator band(viewer, Veltraxon::Point(10, 10));
    const int32 cmd = UController::kCommand;
    script({10, 10}, {{110, 50, 1, cmd}});
    EXPECT_TRUE(band.track());
    log.clear();
    bool lockedDuringToggle = false;
    // The lock can only be seen from inside the change, so the flag is read in the callback that
    // runs before the selection changes.
    viewer->onWillChange = [&] { lockedDuringToggle = window->isUpdateLocked(); };
    EXPECT_FALSE(window->isUpdateLocked());
    EXPECT_TRUE(band.finish());
    // The callback refers to a local variable and must not stay behind on the viewer.
    viewer->onWillChange = nullptr;
    EXPECT_TRUE(lockedDuringToggle) << "one redraw for the whole toggle";
    EXPECT_FALSE(window->isUpdateLocked()) << "the window's drawing comes back";
    EXPECT_EQ(viewer->selected(), "dbc");
    EXPECT_EQ(log, (Log{"viewer selectionWillChange", "viewer selectionChanged"}));

    // From 45,15 to 75,45 the band covers b alone. Command is not held, so b is added, and as the
    // single catch it is also reported as picked.
    GSelectManipulator one(viewer, Veltraxon::Point(45, 15));
    script({45, 15}, {{75, 45}});
    EXPECT_TRUE(one.track());
    log.clear();
    EXPECT_TRUE(one.finish());
    EXPECT_EQ(log, (Log{"viewer selectionChanged", "viewer pick b false"}));
}

TEST_F(SelectTest, AViewerThatCannotListObjectsAndACancelledBandChangeNothing)
{
    // The drag itself still runs; it is the finish that fails when the viewer cannot say what lies
    // in the band.
    viewer->listsObjects = false;
    GSelectManipulator band(viewer, Veltraxon::Point(10, 10));
    script({10, 10}, {{110, 50}});
    EXPECT_TRUE(band.track());
    EXPECT_FALSE(band.finish());
    EXPECT_EQ(viewer->selected(), "");

    viewer->listsObjects = true;
    auto* tool = new RecordingTool(log);
    viewer->setTool(tool);
    tool->releaseRef();
    tool->manipulator = new GSelectManipulator(viewer, Veltraxon::Point(10, 10));
    script({10, 10}, {{110, 50}, {120, 60}});
    Platform::DisplayEvent escape = WindowTesting::record(Platform::DisplayEventKind::kKeyPress, window);
    escape.keysym = 0xFF1B;
    // Queued before the press, so tracking meets it at once: the log has no phase 2, and the
    // scripted steps never become a band.
    display.postEvent(escape);
    log.clear();
    EXPECT_TRUE(viewer->onMouseDown(Veltraxon::Point(10, 10))) << "cancelled counts as handled";
    EXPECT_EQ(viewer->selected(), "");
    EXPECT_EQ(log, (Log{"tool createManipulator 10,10", "viewer progress 1 10,10", "viewer progress 3 10,10",
                        "viewer ManipulatorFinished"}))
        << "begun and ended, never finished";
    // The event queue is shared with later tests, so an event still waiting is taken out here.
    Platform::DisplayEvent drained;
    UPlatformDisplay::get().waitForEvent(~0u, 0, drained, true);
}

// ------------------------------------------------------------ sizing

class SizeTest : public SelectTest
{
protected:
    // The "Size" action's parameters as text, from inside the viewer.
    std::string sizeAction(GSizeManipulator& manipulator)
    {
        // The parameters are read while the action is being sent, inside finish, because the
        // action need not live longer. A rectangle that is missing or of another class becomes
        // "-", and a flag is named only if it is exactly 1. When finish sends no action the text
        // stays empty.
        std::string text;
        viewer->onAction = [&text](GAction& action)
        {
            auto rect = [&action](const char* key)
            {
                CmObject* object = action.getObject(key);
                if (!object || !object->isA("URect")) return std::string("-");
                auto* r = static_cast<URect*>(object);
                return std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) +
                       "," + std::to_string(r->bottom);
            };
            text = "new " + rect("NewSize") + " old " + rect("OldSize") + " max " + rect("MaxSize");
            for (const char* key : {"Alternative", "No Snapping", "Common Position", "SizeSelection"})
                if (action.getInt(key) == 1) text += std::string(" ") + key;
            // Cast without a check: the tests using this pass one of the fixture's boxes as the
            // object.
            if (CmObject* object = action.getObject("Object")) text += " object " + static_cast<Box*>(object)->name;
            if (CmObject* list = action.getObject("Additional Objects"))
                text += " additional " + std::to_string(static_cast<CmArray*>(list)->count());
        };
        manipulator.finish();
        // The callback writes to this function's local text, so it has to be gone before the
        // return.
        viewer->onAction = nullptr;
        return text;
    }
};

TEST_F(SizeTest, ALeftEdgeDragKeepsTheStartHeightAndTheLimitBoundsThePoint)
{
    Box* a = viewer->box("a");
    // The press at 21,30 is near a's left edge at 20. Vertical movement is dropped, so 15,80 is
    // reported as 15,30, and the limit starts at x 10, so 2,90 is reported as 10,30.
    GSizeManipulator size(viewer, Veltraxon::Point(21, 30), GSizeManipulator::kLeft | GSizeManipulator::kRight,
                          a->rect, URect(10, 0, 100, 200), a);
    auto* hook = new NotingHook(log, "hook");
    int16 mode = 0;
    // Reads the band's mode during the drag. The count is checked first because a report can come
    // while no band exists.
    hook->probe = [&mode, &size](GManipulator*)
    {
        if (size.countBands() > 0) mode = size.getBand(0)->getMode();
    };
    size.addHook(hook);
    script({21, 30}, {{15, 80}, {2, 90}});
    EXPECT_TRUE(size.track());
    EXPECT_EQ(mode, URubberBand::kLeftEdge) << "the left edge wins";
    EXPECT_EQ(size.countBands(), 0) << "bands live only while tracking";
    EXPECT_EQ(log, (Log{"viewer progress 1 21,30", "hook 1 21,30", "viewer progress 2 15,30", "hook 2 15,30",
                        "viewer progress 2 10,30", "hook 2 10,30", "viewer progress 3 10,30", "hook 3 10,30"}));
    URect sized;
    // The reports were held to the limit, but this rectangle takes the pointer's own x of 2, which
    // makes the delta 2 - 20 = -18. With kSnappedRect, tested next, the edge stops at 10.
    size.getNewRect(sized);
    EXPECT_EQ(sized, URect(2, 20, 40, 40)) << "the raw point without 0x80";
    EXPECT_EQ(size.getHorizontalDelta(), -18);

    GSizeManipulator limited(viewer, Veltraxon::Point(21, 30),
                             GSizeManipulator::kLeft | GSizeManipulator::kSnappedRect, a->rect,
                             URect(10, 0, 100, 200), a);
    script({21, 30}, {{2, 90}});
    EXPECT_TRUE(limited.track());
    limited.getNewRect(sized);
    EXPECT_EQ(sized, URect(10, 20, 40, 40)) << "the limited point with 0x80";
}

TEST_F(SizeTest, TheSizeActionCarriesWhatTheFlagsSay)
{
    Box* a = viewer->box("a");
    // Pressed on the right edge itself: the edge stays where it was.
    GSizeManipulator still(viewer, Veltraxon::Point(40, 30), GSizeManipulator::kRight, a->rect, URect(), a);
    script({40, 30}, {{40, 30}});
    EXPECT_TRUE(still.track());
    log.clear();
    EXPECT_TRUE(still.finish());
    EXPECT_TRUE(log.empty()) << "no motion, no action";

    struct Case
    {
        uint32 flags;
        URect limit;
        bool additional;
        std::string heard;
    };
    // The press at 39 and the end at 60 put the right edge at 60 in each row. An empty limit means
    // no MaxSize is passed at all, which reads as "-".
    const std::vector<Case> cases = {
        {GSizeManipulator::kRight, URect(), false, "new 20,20,60,40 old 20,20,40,40 max - object a"},
        {GSizeManipulator::kRight | GSizeManipulator::kAlternative | GSizeManipulator::kNoSnapping,
         URect(0, 0, 100, 200), false,
         "new 20,20,60,40 old 20,20,40,40 max 0,0,100,200 Alternative No Snapping object a"},
        {GSizeManipulator::kRight | GSizeManipulator::kSelection, URect(), true,
         "new 20,20,60,40 old 20,20,40,40 max - SizeSelection object a additional 1"},
    };
    for (const Case& c : cases)
    {
        GSizeManipulator size(viewer, Veltraxon::Point(39, 30), c.flags, a->rect, c.limit, a);
        if (c.additional) size.addAdditionalObject(viewer->box("b"));
        script({39, 30}, {{60, 30}});
        EXPECT_TRUE(size.track());
        EXPECT_EQ(sizeAction(size), c.heard) << c.flags;
        // The list belongs to the manipulator; the action only carries it, so it must still be
        // filled after the action has gone.
        EXPECT_EQ(size.getAdditionalObjects().count(), c.additional ? 1 : 0) << "not released with the action";
    }
}

TEST_F(SizeTest, SizingTheSelectionKeepsTheOtherBandsAtTheirOffsets)
{
    Box* a = viewer->box("a");
    // Box a ends at 40 and c at 100. Band 0 belongs to the dragged box and band 1 to the other
    // selected one.
    viewer->getSelection()->add(a);
    viewer->getSelection()->add(viewer->box("c"));
    GSizeManipulator size(viewer, Veltraxon::Point(39, 30), GSizeManipulator::kRight | GSizeManipulator::kSelection,
                          a->rect, URect(0, 0, 300, 200), a);
    std::vector<std::string> rights;
    auto* hook = new NotingHook(log, "hook");
    hook->probe = [&rights, &size](GManipulator* m)
    {
        // Only moves are of interest; the begin and the end are skipped, so two steps give two
        // texts.
        if (m->getPhase() != 2) return;
        std::string text;
        for (int32 i = 0; i < size.countBands(); ++i)
            text += std::to_string(size.getBand(i)->getRect().right) + " ";
        rights.push_back(text);
    };
    size.addHook(hook);
    script({39, 30}, {{50, 30}, {55, 30}});
    EXPECT_TRUE(size.track());
    // The hooks run before the bands follow: each pass shows the previous one.
    ASSERT_EQ(rights.size(), 2u);
    EXPECT_EQ(rights[0], "40 100 ");
    EXPECT_EQ(rights[1], "50 110 ") << "c keeps its 60 pixels to a's right edge";
}

TEST_F(SizeTest, SnappingFollowsItsFlagAndTheMissingGroupIsNeverHeld)
{
    EXPECT_EQ(GEditModifierPool::find("Size Objects"), nullptr) << "no one registers it";
    // With both keys down, the false answer below comes from the missing group and not from a key
    // that is up.
    UController::instance().setModifiers(UController::kCommand | UController::kShift);
    GSizeManipulator plain(viewer, Veltraxon::Point(0, 0), GSizeManipulator::kRight, URect(), URect(), nullptr);
    EXPECT_TRUE(plain.isSnapping());
    EXPECT_FALSE(GSizeManipulator::isCommonPositionHeld());
    // Snapping is on unless this flag turns it off; the keys held do not matter.
    GSizeManipulator unsnapped(viewer, Veltraxon::Point(0, 0), GSizeManipulator::kNoSnapping, URect(), URect(),
                               nullptr);
    EXPECT_FALSE(unsnapped.isSnapping());
}

// -------------------------------------------------------------- lines

TEST_F(SelectTest, ALineIsReportedFromItsLeftEndAndALineWithoutLengthIsNot)
{
    // Collects the action's name and its two points. A missing point is written as "-".
    std::string heard;
    viewer->onAction = [&heard](GAction& action)
    {
        auto point = [&action](const char* key)
        {
            auto* p = static_cast<UPoint*>(action.getObject(key));
            return p ? pointText(*p) : std::string("-");
        };
        heard = std::string(action.getName().text8()) + " " + point("Start") + " " + point("End");
    };
    GLineManipulator line(viewer, Veltraxon::Point(100, 50));
    // Dragged leftwards from 100,50 to 40,80, so the ends are exchanged for the action: Start is
    // the one with the smaller x.
    script({100, 50}, {{70, 60}, {40, 80}});
    EXPECT_TRUE(line.track());
    EXPECT_TRUE(line.finish());
    EXPECT_EQ(heard, "LineManipulation 40,80 100,50");

    heard.clear();
    GLineManipulator still(viewer, Veltraxon::Point(100, 50));
    script({100, 50}, {{100, 50}});
    EXPECT_TRUE(still.track());
    // As with sizing, an empty drag counts as finished; only the action is left out.
    EXPECT_TRUE(still.finish());
    EXPECT_EQ(heard, "");

    // A line tied to its start's x. The pointer at 40,500 gives x 100 from the press, and y is
    // held to the limit's bottom at 120.
    struct Vertical : GLineManipulator
    {
        using GLineManipulator::GLineManipulator;
        bool isVerticalOnly() override { return true; }
    } vertical(viewer, Veltraxon::Point(100, 50));
    vertical.setLimit(URect(0, 0, 300, 120));
    script({100, 50}, {{40, 500}});
    EXPECT_TRUE(vertical.track());
    EXPECT_EQ(vertical.getEndPoint(), Veltraxon::Point(100, 120)) << "x kept, inside the limit";
    // With no limit set, the visible part takes its place: 900,-40 becomes 300,0.
    GLineManipulator outside(viewer, Veltraxon::Point(10, 10));
    script({10, 10}, {{900, -40}});
    EXPECT_TRUE(outside.track());
    EXPECT_EQ(outside.getEndPoint(), Veltraxon::Point(300, 0)) << "inside the visible part";
    viewer->onAction = nullptr;
}

TEST_F(SizeTest, TheStandardToolsRunTheirManipulatorsFromThePress)
{
    // From here the manipulators are not built by hand: each press goes through the viewer to the
    // standard tool, which makes the one that fits.
    auto* select = new GSelectTool;
    viewer->setTool(select);
    select->releaseRef();
    script({10, 10}, {{60, 30}, {110, 50}});
    EXPECT_TRUE(viewer->onMouseDown(Veltraxon::Point(10, 10)));
    EXPECT_EQ(viewer->selected(), "abc") << "the select tool's rubber band";

    std::string heard;
    viewer->onAction = [&heard](GAction& action) { heard = action.getName().text8(); };
    auto* size = new GSizeTool(viewer, GSizeManipulator::kRight);
    viewer->setTool(size);
    size->releaseRef();
    script({40, 30}, {{55, 30}});
    // Pressed one pixel inside a's right edge at 40 and let go at 55, so there is a change and the
    // action is sent.
    EXPECT_TRUE(viewer->onMouseDown(Veltraxon::Point(39, 30)));
    EXPECT_EQ(heard, "Size") << "the size tool's edge drag";

    heard.clear();
    auto* line = new GLineTool(viewer);
    viewer->setTool(line);
    line->releaseRef();
    // The end lies left of the press and away from it, so the line has a length and is reported.
    script({150, 100}, {{120, 140}});
    EXPECT_TRUE(viewer->onMouseDown(Veltraxon::Point(150, 100)));
    EXPECT_EQ(heard, "LineManipulation");
    viewer->onAction = nullptr;
}

// A press handled only after the button went up (a busy program, a quick
// hand): every gesture still ends where the pointer was let go, not at the
// press.
TEST_F(SizeTest, APressHandledAfterTheReleaseStillEndsWhereTheButtonWentUp)
{
    GDirectManipulator direct(viewer, Veltraxon::Point(50, 50), 0, nullptr);
    // Sets the pointer with the button already up, so tracking never sees a move while it is held.
    // It still has to read the position once: the begin stays at the press, and 80,60 is reported
    // as a move before the end.
    place({80, 60, 0});
    EXPECT_TRUE(direct.track());
    EXPECT_EQ(log, (Log{"viewer direct 1 50,50", "viewer direct 2 80,60", "viewer direct 3 80,60"}));

    GSelectManipulator band(viewer, Veltraxon::Point(10, 10));
    place({110, 50, 0});
    EXPECT_TRUE(band.track());
    URect rect;
    band.getRect(rect);
    EXPECT_EQ(rect, URect(10, 10, 110, 50)) << "the band";

    Box* a = viewer->box("a");
    GSizeManipulator size(viewer, Veltraxon::Point(21, 30), GSizeManipulator::kLeft, a->rect,
                          URect(10, 0, 100, 200), a);
    // Only x matters for the left edge: 15 lies inside the limit that starts at 10, so the box
    // becomes 15 to 40 with its height unchanged.
    place({15, 80, 0});
    EXPECT_TRUE(size.track());
    size.getNewRect(rect);
    EXPECT_EQ(rect, URect(15, 20, 40, 40)) << "the left edge";

    GLineManipulator line(viewer, Veltraxon::Point(100, 50));
    // Both coordinates count for a line, and 40,80 is within the visible part, so the end point is
    // the pointer's place unchanged.
    place({40, 80, 0});
    EXPECT_TRUE(line.track());
    EXPECT_EQ(line.getEndPoint(), Veltraxon::Point(40, 80)) << "the line";
}

} // namespace ManipulatorTests
