// The event viewer's drag feedbacks: the move feedback shows the selected
// events where they would land without ever writing an original (nor taking
// the root's lock), also after many computations and back at the start; a
// position-locked first event freezes every time shift; rows clamp to 0 and
// the top row; the insert and shuffle marks.

#include "tessel/tests/editors/viewer/rowviewertesting.h"
#include "tessel/tests/model/support/tempotesting.h"

#include "base/threads/frwlock.h"
#include "editors/viewer/meventdragfeedback.h"
#include "gui/controller/ucontroller.h"

#include <gtest/gtest.h>

#include <random>

using namespace RowViewerTesting;

namespace
{

class DragFeedbackTest : public RowViewerTest
{
protected:
    // Two selected events at 11 s (row 2) and 13 s (row 4), a third unselected.
    void SetUp() override
    {
        RowViewerTest::SetUp();
        first = addEvent(1.0, 1.0, 2);
        second = addEvent(3.0, 1.0, 4);
        addEvent(6.0, 1.0, 1);
        select({first, second});
    }
    // A drag of the selection pressed inside the first event.
    UDragPack* startDrag()
    {
        pressed = Point(pixelOf(11.0) + 3, RowViewer::kRowTop + 2 * RowViewer::kRowPitch + 5);
        const Point g = global(pressed);
        UController::instance().setMousePosition(g.x, g.y);
        return new UDragPack(first, viewer(), 0);
    }
    // The pointer moved by (dx, rows) from the press.
    void moveBy(GDragFeedback& feedback, UDragPack* pack, int32 dx, int32 rows)
    {
        const Point g = global(Point(pressed.x + dx, pressed.y + rows * RowViewer::kRowPitch));
        feedback.move(pack, viewer(), UPoint(g.x, g.y));
    }
    std::vector<std::string> shown(const MEVMoveFeedback& feedback)
    {
        std::vector<std::string> out;
        for (const MEVMoveFeedback::Shown& each : feedback.getShown())
            out.push_back(std::to_string(std::lround(each.start * 1000)) + ":" + std::to_string(each.value));
        return out;
    }

    CountedEvent* first = nullptr;
    CountedEvent* second = nullptr;
    Point pressed;
};

TEST_F(DragFeedbackTest, TheMoveFeedbackDrawsCopiesAndNeverTouchesTheDocument)
{
    const std::vector<std::string> before = contents(content);
    UDragPack* pack = startDrag();
    {
        MEVMoveFeedback feedback(viewer(), pack);
        ASSERT_EQ(feedback.getCandidates().count(), 2);
        for (int32 i = 0; i < 2; ++i)
        {
            EXPECT_NE(feedback.getCandidates().eventAt(i), first);
            EXPECT_NE(feedback.getCandidates().eventAt(i), second);
            EXPECT_EQ(feedback.getCandidates().eventAt(i)->getParentNode(), nullptr);
        }
        // A reader holds the root's lock the whole time: a feedback that
        // took it for writing would never come back.
        root->getModelLock().lockRead();
        std::mt19937 random(7);
        std::uniform_int_distribution<int32> xs(-80, 200), rows(-3, 5);
        for (int32 step = 0; step < 40; ++step)
        {
            const int32 dx = xs(random), dr = rows(random);
            viewer()->drawings.clear();
            moveBy(feedback, pack, dx, dr);
            // Both copies shown together, with the same time shift and row shift.
            ASSERT_EQ(feedback.getShown().size(), 2u) << step;
            ASSERT_EQ(viewer()->drawings.size(), 2u) << step;
            EXPECT_TRUE(viewer()->drawings[0].feedback);
            EXPECT_FALSE(viewer()->hasViewerFlag(MEventViewer::kMoveFeedbackDrawing));
            EXPECT_EQ(contents(content), before) << step;
        }
        // Back at the start: the copies show exactly the originals.
        moveBy(feedback, pack, 0, 0);
        EXPECT_EQ(shown(feedback), (std::vector<std::string>{"1000:2", "3000:4"}));
        EXPECT_EQ(feedback.getDeltaSeconds(), 0.0);
        root->getModelLock().unlockRead();
    }
    EXPECT_EQ(first->writes, 0);
    EXPECT_EQ(second->writes, 0);
    EXPECT_EQ(contents(content), before);
    pack->releaseRef();
}

TEST_F(DragFeedbackTest, TheMoveFeedbackShiftsTimeAndRowsTogether)
{
    UDragPack* pack = startDrag();
    MEVMoveFeedback feedback(viewer(), pack);
    moveBy(feedback, pack, 50, 1);
    const double delta = feedback.getDeltaSeconds();
    EXPECT_GT(delta, 4.0);
    ASSERT_EQ(feedback.getShown().size(), 2u);
    EXPECT_NEAR(feedback.getShown()[0].start, 1.0 + delta, 1e-9);
    EXPECT_NEAR(feedback.getShown()[1].start, 3.0 + delta, 1e-9);
    EXPECT_EQ(feedback.getShown()[0].value, 3);
    EXPECT_EQ(feedback.getShown()[1].value, 5);
    pack->releaseRef();
}

TEST_F(DragFeedbackTest, InAMusicalPartEveryEventMovesByTheSameBeats)
{
    // 120 bpm up to 2 s (tick 1920), 60 bpm after; the part from 0 s counts ticks.
    ModelTesting::TempoMap map;
    root->tempo = map.tempoTrack();
    root->signature = map.signatureTrack();
    part->start = 0.0;
    part->length = 40.0;
    content->setDomain(map.musical());
    partContext->setup(trackContext, part, content);
    first->start = 1920.0 + 9 * 480.0;   // 11 s
    second->start = 1920.0 + 11 * 480.0; // 13 s
    UDragPack* pack = startDrag();
    MEVMoveFeedback feedback(viewer(), pack);
    // Ten seconds back: the first lands in the faster tempo at about 1 s.
    moveBy(feedback, pack, -100, 0);
    ASSERT_EQ(feedback.getShown().size(), 2u);
    const double shift = feedback.getDeltaMusical();
    EXPECT_NEAR(feedback.getShown()[0].start, first->start + shift, 1e-6);
    EXPECT_NEAR(feedback.getShown()[1].start, second->start + shift, 1e-6);
    // The same beats, not the same seconds: two seconds apart before, one after.
    const double firstAt = partContext->toGlobalTime(feedback.getShown()[0].start);
    const double secondAt = partContext->toGlobalTime(feedback.getShown()[1].start);
    EXPECT_LT(firstAt, 2.0);
    EXPECT_NEAR(secondAt - firstAt, 1.0, 1e-6);
    EXPECT_EQ(first->start, 1920.0 + 9 * 480.0);
    EXPECT_EQ(first->writes + second->writes, 0);
    pack->releaseRef();
    root->tempo = nullptr;
    root->signature = nullptr;
}

TEST_F(DragFeedbackTest, ShownTranspositionIsTakenOutWhereTheEventsLand)
{
    // Two semitones shown from 15 s on: events moved there keep their sounding row.
    viewer()->transposition = [](double at) { return int16(at >= 15.0 ? 2 : 0); };
    viewer()->setViewerFlag(MTimeView::kTransposedValues, true);
    UDragPack* pack = startDrag();
    MEVMoveFeedback feedback(viewer(), pack);
    moveBy(feedback, pack, 50, 1);
    ASSERT_EQ(feedback.getShown().size(), 2u);
    ASSERT_GT(feedback.getDeltaSeconds(), 4.0);
    EXPECT_EQ(feedback.getShown()[0].value, 2 + 1 - 2);
    EXPECT_EQ(feedback.getShown()[1].value, 4 + 1 - 2);
    // Only vertically: no time shift, no transposition taken out.
    moveBy(feedback, pack, 0, 1);
    EXPECT_EQ(shown(feedback), (std::vector<std::string>{"1000:3", "3000:5"}));
    pack->releaseRef();
}

TEST_F(DragFeedbackTest, APositionLockedFirstEventFreezesTimeForAll)
{
    first->setLockFlag(MEvent::kPositionLocked, true);
    UDragPack* pack = startDrag();
    MEVMoveFeedback feedback(viewer(), pack);
    moveBy(feedback, pack, 60, 2);
    EXPECT_EQ(feedback.getDeltaSeconds(), 0.0);
    EXPECT_EQ(shown(feedback), (std::vector<std::string>{"1000:4", "3000:6"}));
    pack->releaseRef();
}

TEST_F(DragFeedbackTest, RowsClampToZeroAndTheTopRow)
{
    struct Case
    {
        int32 rows;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {-5, {"1000:0", "3000:0"}},
        {-3, {"1000:0", "3000:1"}},
        {5, {"1000:7", "3000:7"}},
    };
    for (const Case& c : cases)
    {
        UDragPack* pack = startDrag();
        MEVMoveFeedback feedback(viewer(), pack);
        moveBy(feedback, pack, 0, c.rows);
        EXPECT_EQ(shown(feedback), c.expected) << c.rows;
        pack->releaseRef();
    }
    EXPECT_EQ(first->writes + second->writes, 0);
}

TEST_F(DragFeedbackTest, TheInsertMarkIsARowOrTheFullHeight)
{
    auto* foreign = new UDragPack(first, nullptr, 0);
    for (const bool locked : {false, true})
    {
        viewer()->setVerticalLocked(locked);
        MEVInsertFeedback feedback(viewer(), foreign);
        const Point g = global(Point(200, RowViewer::kRowTop + 3 * RowViewer::kRowPitch + 4));
        feedback.move(foreign, viewer(), UPoint(g.x, g.y));
        URect mark;
        feedback.draw(foreign, mark, false);
        const int32 x = feedback.getPosition().x;
        const URect expected = locked ? URect(x - 1, 0, x + 1, viewer()->getHeight())
                                      : URect(x - 1, RowViewer::kRowTop + 3 * RowViewer::kRowPitch, x + 1,
                                              RowViewer::kRowTop + 4 * RowViewer::kRowPitch);
        EXPECT_EQ(mark, expected) << locked;
    }
    foreign->releaseRef();
}

TEST_F(DragFeedbackTest, TheShuffleMarkFollowsThePointerOnTheFirstEventsRows)
{
    UDragPack* pack = startDrag();
    MEVShuffleFeedback feedback(viewer(), pack);
    ASSERT_EQ(feedback.getCandidates().count(), 2);
    // Rows the first event's mark lands on: up past the top it stops at row 0.
    struct Case
    {
        int32 rows;
        int32 row;
    };
    for (const Case& c : {Case{1, 3}, Case{0, 2}, Case{-1, 1}, Case{-5, 0}})
    {
        moveBy(feedback, pack, 40, c.rows);
        URect mark;
        feedback.draw(pack, mark, false);
        const int32 x = feedback.getPosition().x;
        const int32 top = RowViewer::kRowTop + c.row * RowViewer::kRowPitch;
        EXPECT_EQ(mark, URect(x - 1, top, x + 1, top + 16)) << c.rows;
    }
    pack->releaseRef();
}

} // namespace
