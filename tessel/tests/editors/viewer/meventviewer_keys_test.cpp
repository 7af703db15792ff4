// The event viewer's keyboard edits through the action path: nudges by the
// grid step bounded by the origin, value steps, navigation and its
// extension, and glue, each one undo step.
#include "tessel/tests/editors/viewer/viewertesting.h"

#include "editors/timescale/ptimescale.h"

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

    viewer()->getSelection()->removeAll();
    select({notes[1]});
    for (int32 i = 0; i < 3; ++i)
        run("Navigate", "Add Right");
    EXPECT_EQ(selected(), (std::vector<MEvent*>{notes[1], notes[2], notes[3], notes[4]}));
    run("Navigate", "Add Left");
    EXPECT_EQ(selected(), (std::vector<MEvent*>{notes[1], notes[2], notes[3]}));
    EXPECT_EQ(history()->countUndo(), 0);

    viewer()->setOption(MEventViewer::kNoNavigation, true);
    EXPECT_EQ(run("Navigate", "Right").done, -1);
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
