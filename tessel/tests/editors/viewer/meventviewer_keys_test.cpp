// The event viewer's keyboard edits through the action path: nudges by the
// grid step bounded by the origin, value steps, navigation and its
// extension, and glue, each one undo step.
#include "tessel/tests/editors/viewer/viewertesting.h"

#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "editors/timescale/ptimescale.h"
#include "gui/views/uscrollview.h"

#include <cmath>
#include <string>
#include <vector>

using namespace ViewerTesting;

namespace
{

// The part starts at the project's origin: part-local times are global.
class ViewerKeysTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        part->start = 0.0;
        partContext->refresh();
        viewer()->setOption(MEventViewer::kNudgeEnabled, true);
        viewer()->rows = 99;
        viewer()->maxValueAnswer = 99;
        TTime step;
        ASSERT_TRUE(viewer()->getSnapStep(step));
        grid = step.seconds();
        ASSERT_GT(grid, 0.0);
    }
    Answers run(const char8* category, const char8* name, int64 repeat = 0)
    {
        auto* action = new GAction(category, name);
        if (repeat != 0) action->setInt("Repeat", repeat);
        const Answers answers = perform(action);
        action->release();
        return answers;
    }
    std::vector<MEvent*> selected()
    {
        std::vector<MEvent*> out;
        GSelection* selection = viewer()->getSelection();
        for (int32 i = 0, n = selection->count(); i < n; ++i)
            out.push_back(static_cast<MEvent*>(selection->at(i)));
        std::sort(out.begin(), out.end(), [](MEvent* a, MEvent* b) { return a->getStart() < b->getStart(); });
        return out;
    }

    double grid = 0.0;
};

} // namespace

TEST_F(ViewerKeysTest, LeftMovesByTheRepeatedStepButNeverBeforeTheOrigin)
{
    struct Case
    {
        const char* what;
        double first, second; // starts in grid steps
        int32 answer;
        double movedBy; // grid steps
    };
    const Case cases[] = {
        {"room enough", 6.0, 8.0, 1, -4.0},
        {"two steps from the origin", 2.0, 5.0, 1, -2.0},
        {"at the origin", 0.0, 3.0, -1, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        viewer()->getSelection()->removeAll();
        history()->clear();
        NoteEvent* a = addNote(c.first * grid, grid / 2, 3);
        NoteEvent* b = addNote(c.second * grid, grid / 2, 4);
        select({a, b});
        EXPECT_EQ(run("Nudge", "Left", 4).done, c.answer);
        EXPECT_NEAR(a->getStart(), (c.first + c.movedBy) * grid, 1e-9);
        EXPECT_NEAR(b->getStart(), (c.second + c.movedBy) * grid, 1e-9);
        if (c.answer == 1)
        {
            EXPECT_EQ(history()->countUndo(), 1);
            EXPECT_EQ(undoTitle(), "Nudge");
            ASSERT_TRUE(history()->undo());
            EXPECT_NEAR(a->getStart(), c.first * grid, 1e-9);
        }
        else
            EXPECT_EQ(history()->countUndo(), 0);
    }
}

TEST_F(ViewerKeysTest, NudgesWithoutAGridStepAreRefused)
{
    NoteEvent* a = addNote(5.0, 1.0, 3);
    select({a});
    viewer()->noGrid = true;
    EXPECT_EQ(run("Nudge", "Right").done, -1);
    EXPECT_DOUBLE_EQ(a->getStart(), 5.0);
    // Without the option the category is not handled at all.
    viewer()->setOption(MEventViewer::kNudgeEnabled, false);
    EXPECT_EQ(run("Nudge", "Right").query, 0);
}

TEST_F(ViewerKeysTest, ValueStepsFollowTheDirectionOfTheAxis)
{
    NoteEvent* a = addNote(5.0, 1.0, 50);
    select({a});
    EXPECT_EQ(run("Nudge", "Up More").done, 1);
    EXPECT_EQ(a->getVertical(), 60);
    EXPECT_EQ(undoTitle(), "Up More");
    viewer()->setOption(MEventViewer::kValuesTopDown, true);
    EXPECT_EQ(run("Nudge", "Up").done, 1);
    EXPECT_EQ(a->getVertical(), 59);
    // Navigation steps the values with their own title.
    EXPECT_EQ(run("Navigate", "Add Down").done, 1);
    EXPECT_EQ(a->getVertical(), 69);
    EXPECT_EQ(undoTitle(), "Move Vertical");
    EXPECT_EQ(history()->countUndo(), 3);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(a->getVertical(), 59);
    // Past the axis the event stays.
    a->setVertical(99);
    viewer()->setOption(MEventViewer::kValuesTopDown, false);
    EXPECT_EQ(run("Nudge", "Up").done, 1);
    EXPECT_EQ(a->getVertical(), 99);
}

TEST_F(ViewerKeysTest, StartRightAtTheStartMaximumAddsNoCommand)
{
    NoteEvent* a = addNote(5.0, 2.0, 3);
    a->limit(0.0, 5.0, 5.5, 100.0);
    select({a});
    EXPECT_EQ(run("Nudge", "Start Right").done, 1);
    EXPECT_DOUBLE_EQ(a->getStart(), 5.0);
    EXPECT_EQ(history()->countUndo(), 0);
    // The end moves by one step.
    EXPECT_EQ(run("Nudge", "End Right").done, 1);
    EXPECT_NEAR(a->getLength(), 2.0 + grid, 1e-9);
    EXPECT_EQ(undoTitle(), "Nudge");
}

namespace
{

// Takes every command it is offered and notes it.
class CommandWitness : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        const bool interpret = message.isMessage("Interpret");
        if (!interpret && !message.isMessage("CanInterpret")) return false;
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action) return false;
        if (interpret)
            performed.push_back(std::string(action->getCategory().text8()) + "/" + action->getName().text8());
        return GCommandManager::answer(message, 1);
    }
    std::vector<std::string> performed;
};

} // namespace

TEST_F(ViewerKeysTest, NudgesInEditModeLocateTheTransportToTheSelection)
{
    NoteEvent* a = addNote(6.0 * grid, 2.0 * grid, 3);
    select({a});
    UValue* editMode = device->findValueByPath("editMode");
    ASSERT_NE(editMode, nullptr);
    CommandWitness witness;
    GCommandManager::instance().addHandler(&witness);
    struct Case
    {
        const char8* name;
        const char8* located; // null: no locate
    };
    const Case inEditMode[] = {
        {"Right", "Transport/Locate Selection Grab"},    {"Left", "Transport/Locate Selection Grab"},
        {"End Right", "Transport/Locate Selection End"}, {"Start Right", "Transport/Locate Selection"},
        {"Start Left", "Transport/Locate Selection"},
    };
    editMode->setValue(1);
    for (const Case& c : inEditMode)
    {
        witness.performed.clear();
        EXPECT_EQ(run("Nudge", c.name).done, 1) << c.name;
        EXPECT_EQ(witness.performed, std::vector<std::string>{c.located}) << c.name;
    }
    // Value steps never locate; nor does anything outside edit mode.
    witness.performed.clear();
    EXPECT_EQ(run("Nudge", "Up").done, 1);
    EXPECT_TRUE(witness.performed.empty());
    editMode->setValue(0);
    EXPECT_EQ(run("Nudge", "Right").done, 1);
    EXPECT_TRUE(witness.performed.empty());
    // Nothing selected: nothing to follow.
    editMode->setValue(1);
    viewer()->getSelection()->removeAll();
    EXPECT_EQ(run("Nudge", "Right").done, 1);
    EXPECT_TRUE(witness.performed.empty());
    editMode->setValue(0);
    GCommandManager::instance().removeHandler(&witness);
}

TEST_F(ViewerKeysTest, ANudgedEventOutOfSightIsScrolledBackIntoView)
{
    // Visible: 0 to 60 s. The note ends just inside and is pushed past it.
    NoteEvent* a = addNote(58.0, 1.0, 3);
    select({a});
    const int64 steps = static_cast<int64>(std::ceil(10.0 / grid));
    EXPECT_EQ(run("Nudge", "Right", steps).done, 1);
    ASSERT_GT(a->getStart(), 60.0);
    // The editor's scroll position moves just so far that the note, in the
    // view's content pixels, ends at the right edge; the zoom stays.
    URect visible, shown;
    ASSERT_TRUE(viewer()->getVisibleRect(visible));
    ASSERT_TRUE(viewer()->getObjectRect(a, shown));
    ASSERT_GT(shown.right, visible.getWidth()) << "the note went out of sight";
    EXPECT_EQ(scrollPosition(), shown.right - visible.getWidth());
    TTime left, right;
    controller->getVisibleRange(left, right);
    EXPECT_NEAR(right.seconds() - left.seconds(), 60.0, 0.5);

    // A selection wider than the view scrolls by the step instead.
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    viewer()->getSelection()->removeAll();
    NoteEvent* b = addNote(1.0, 1.0, 4);
    NoteEvent* c = addNote(80.0, 1.0, 5);
    select({b, c});
    EXPECT_EQ(run("Nudge", "Right", steps).done, 1);
    controller->getVisibleRange(left, right);
    EXPECT_NEAR(left.seconds(), double(steps) * grid, 0.2);
}

TEST_F(ViewerKeysTest, WhileTheTransportsStateFlagIsSetANudgeNeitherScrollsNorLocates)
{
    // A note at the view's right edge, nudged past it in edit mode.
    NoteEvent* a = addNote(58.0, 1.0, 3);
    select({a});
    UValue* editMode = device->findValueByPath("editMode");
    ASSERT_NE(editMode, nullptr);
    editMode->setValue(1);
    CommandWitness witness;
    GCommandManager::instance().addHandler(&witness);
    const int64 steps = static_cast<int64>(std::ceil(10.0 / grid));
    for (const bool flag : {true, false})
    {
        SCOPED_TRACE(flag ? "flag set" : "flag clear");
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        a->setStart(58.0);
        witness.performed.clear();
        const int32 before = scrollPosition();
        device->setStateFlag(flag);
        EXPECT_EQ(run("Nudge", "Right", steps).done, 1);
        ASSERT_GT(a->getStart(), 60.0) << "the nudge itself is done";
        EXPECT_EQ(scrollPosition() == before, flag);
        EXPECT_EQ(witness.performed.empty(), flag);
    }
    device->setStateFlag(false);
    editMode->setValue(0);
    GCommandManager::instance().removeHandler(&witness);
}

namespace
{

// A viewer a thousand pixels tall (values 99 at the top to 0 at the bottom)
// of which the editor shows only the top.
class TallViewerKeysTest : public ViewerKeysTest
{
protected:
    void SetUp() override
    {
        laneViewHeight = 1000;
        ViewerKeysTest::SetUp();
    }
};

} // namespace

TEST_F(TallViewerKeysTest, AValueStepBringsTheEventsIntoSightFromTheSideTheyMovedTo)
{
    // A note on value 20 (y 790 to 800), below what is shown. Moved up on
    // the screen its bounds (grown by 5) come in at the top; moved down, at
    // the bottom.
    struct Case
    {
        const char8* key;
        int32 value; // afterwards
        bool topAligned;
    };
    for (const Case& c : {Case{"Up", 21, true}, Case{"Down", 19, false}})
    {
        SCOPED_TRACE(c.key);
        viewer()->getSelection()->removeAll();
        NoteEvent* a = addNote(5.0, 1.0, 20);
        select({a});
        // The view scrolls by its scroll view's vertical value, once the
        // value's notice is delivered.
        auto* scrollView = static_cast<UScrollView*>(viewer()->findScrollView());
        ASSERT_NE(scrollView, nullptr);
        UValue* vertical = scrollView->getScrollValue(true);
        ASSERT_NE(vertical, nullptr);
        vertical->setValue(0);
        FDependencies::instance()->flushDeferred(nullptr);
        URect visible;
        ASSERT_TRUE(viewer()->getVisibleRect(visible));
        ASSERT_LT(visible.bottom, 780) << "the fixture's view shows only its top";
        EXPECT_EQ(run("Nudge", c.key).done, 1);
        EXPECT_EQ(a->getVertical(), c.value);
        FDependencies::instance()->flushDeferred(nullptr);
        URect shown;
        ASSERT_TRUE(viewer()->getObjectRect(a, shown));
        ASSERT_TRUE(viewer()->getVisibleRect(visible));
        if (c.topAligned)
        {
            EXPECT_EQ(visible.top, shown.top - 5);
        }
        else
        {
            EXPECT_EQ(visible.bottom, shown.bottom + 5);
        }
        ASSERT_TRUE(history()->undo());
        MAccessor* accessor = content->createAccessor(MAccessor::kWrite);
        accessor->remove(a);
        accessor->release();
        history()->clear();
    }
}

TEST_F(ViewerKeysTest, NavigationMovesOrExtendsTheSelectionAlongThePart)
{
    std::vector<NoteEvent*> notes;
    for (int32 i = 0; i < 6; ++i)
        notes.push_back(addNote(1.0 + i, 0.5, 3));
    // From the last event forward: nothing new, the selection stays.
    select({notes[5]});
    EXPECT_EQ(run("Navigate", "Right").done, 1);
    EXPECT_EQ(selected(), std::vector<MEvent*>{notes[5]});
    EXPECT_EQ(run("Navigate", "Left").done, 1);
    EXPECT_EQ(selected(), std::vector<MEvent*>{notes[4]});
    ASSERT_FALSE(viewer()->focused.empty());
    EXPECT_EQ(viewer()->focused.back(), notes[4]) << "the event moved to is the focus object";

    viewer()->getSelection()->removeAll();
    select({notes[1]});
    for (int32 i = 0; i < 3; ++i)
        run("Navigate", "Add Right");
    EXPECT_EQ(selected(), (std::vector<MEvent*>{notes[1], notes[2], notes[3], notes[4]}));
    EXPECT_EQ(viewer()->focused.back(), notes[4]) << "the added event";
    run("Navigate", "Add Left");
    EXPECT_EQ(selected(), (std::vector<MEvent*>{notes[1], notes[2], notes[3]}));
    EXPECT_EQ(viewer()->focused.back(), notes[3]) << "the new last event after the last one left";
    // Growing left from one event, then shrinking from the left.
    viewer()->getSelection()->removeAll();
    select({notes[3]});
    run("Navigate", "Add Left");
    run("Navigate", "Add Left");
    EXPECT_EQ(selected(), (std::vector<MEvent*>{notes[1], notes[2], notes[3]}));
    EXPECT_EQ(viewer()->focused.back(), notes[1]);
    run("Navigate", "Add Right");
    EXPECT_EQ(selected(), (std::vector<MEvent*>{notes[2], notes[3]}));
    EXPECT_EQ(viewer()->focused.back(), notes[2]) << "the new first event after the first one left";
    // From an empty selection the part's first event is selected and focused.
    viewer()->getSelection()->removeAll();
    EXPECT_EQ(run("Navigate", "Right").done, 1);
    EXPECT_EQ(selected(), std::vector<MEvent*>{notes[0]});
    EXPECT_EQ(viewer()->focused.back(), notes[0]);
    EXPECT_EQ(history()->countUndo(), 0);

    viewer()->setOption(MEventViewer::kNoNavigation, true);
    EXPECT_EQ(run("Navigate", "Right").done, -1);
}

namespace
{

// Counts the notices it hears from what it depends on.
class KeysSelectionListener : public CmObject
{
public:
    void update(CmObject*, int32) override { ++heard; }
    int32 heard = 0;
};

} // namespace

TEST_F(ViewerKeysTest, AnExtendedSelectionIsAnnouncedBeforeTheViewRedraws)
{
    std::vector<NoteEvent*> notes;
    for (int32 i = 0; i < 3; ++i)
        notes.push_back(addNote(1.0 + i, 0.5, 3));
    select({notes[0]});
    GSelection* selection = viewer()->getSelection();
    FDependencies::instance()->flushDeferred(nullptr);
    KeysSelectionListener listener;
    FDependencies::instance()->addDependent(selection, &listener);
    // Growing and shrinking: the listener has heard each change when the
    // key's handling ends, and no stale notice follows at the next idle.
    for (const char8* key : {"Add Right", "Add Right", "Add Left"})
    {
        SCOPED_TRACE(key);
        listener.heard = 0;
        EXPECT_EQ(run("Navigate", key).done, 1);
        EXPECT_EQ(listener.heard, 1);
        FDependencies::instance()->flushDeferred(nullptr);
        EXPECT_EQ(listener.heard, 1);
    }
    EXPECT_EQ(selected(), (std::vector<MEvent*>{notes[0], notes[1]}));
    FDependencies::instance()->removeDependent(selection, &listener);
}

TEST_F(ViewerKeysTest, GlueSelectedJoinsEachValueOnItsOwnAndASingleNoteWithItsNeighbour)
{
    NoteEvent* a1 = addNote(1.0, 1.0, 3);
    NoteEvent* a2 = addNote(3.0, 1.0, 3);
    NoteEvent* b1 = addNote(1.5, 1.0, 5);
    NoteEvent* b2 = addNote(4.0, 2.0, 5); // b1's neighbour, not selected
    (void)b2;
    select({a1, a2, b1});
    auto* action = new GAction("Edit", "Glue");
    action->setObject("Object", a1, false);
    action->setObject("Point", new UPoint(pixelOf(1.2), yOf(3)), true);
    action->setInt("Glue Selected", 1);
    const Answers answers = perform(action);
    action->release();
    EXPECT_EQ(answers.query, -1);
    EXPECT_EQ(answers.done, 1);
    std::vector<std::pair<int32, std::pair<double, double>>> spans;
    for (MEvent* event : eventsOf(content))
        spans.push_back({event->getVertical(), {event->getStart(), event->getStart() + event->getLength()}});
    std::sort(spans.begin(), spans.end());
    EXPECT_EQ(spans,
              (std::vector<std::pair<int32, std::pair<double, double>>>{{3, {1.0, 4.0}}, {5, {1.5, 6.0}}}));
    EXPECT_EQ(history()->countUndo(), 1);
    EXPECT_EQ(undoTitle(), "Glue");
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(eventsOf(content).size(), 4u);
}
