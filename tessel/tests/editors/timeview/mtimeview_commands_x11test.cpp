// The time views' keys on a real X server, in the editor window of
// editorwindowx11testing.h: with a range selection 20..40 s, E and D move the
// range's sides to the editor's cursor, P sets the locators to the range, L
// locates the project to its start and Shift+G loops it; Ctrl+arrows nudge
// the selected note, each nudge a step of the editor's own history.

#include "editors/range/prangeselection.h"
#include "editors/timeedit/pnudgecontroller.h"
#include "tessel/tests/editors/controllers/editorwindowx11testing.h"
#include "transport/transport/tgtransport.h"

#include <cmath>
#include <string>

namespace
{

class X11TimeViewKeysTest : public EditorWindowX11Testing::X11EditorWindowTest
{
protected:
    PRangeSelection* range() { return dynamic_cast<PRangeSelection*>(unit->viewer->getSelection()); }
    bool spans(double start, double end)
    {
        PRangeSelection* shown = range();
        return shown && std::abs(shown->getStart().seconds() - start) < 1e-6 &&
               std::abs(shown->getEnd().seconds() - end) < 1e-6;
    }
    void placeCursor(double seconds) { editor->showCursorTime(TTime(TTimeDomain::secondsDomain, seconds)); }
};

} // namespace

TEST_F(X11TimeViewKeysTest, TheKeysMoveTheRangeToTheCursorAndTheTransportToTheRange)
{
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_NE(unit->viewer, nullptr);
    auto* selection = new PRangeSelection(unit->viewer, nullptr);
    selection->setObjectMode(true);
    selection->setRange(TTime(TTimeDomain::secondsDomain, 20.0), TTime(TTimeDomain::secondsDomain, 40.0));
    unit->viewer->setSelection(selection);
    device->setCycle(0.0, 4.0);
    device->setCycleActive(false);

    placeCursor(30.0);
    EXPECT_TRUE(press("e", [&] { return spans(30.0, 40.0); })) << "E: the start to the cursor";
    placeCursor(35.0);
    EXPECT_TRUE(press("d", [&] { return spans(30.0, 35.0); })) << "D: the end to the cursor";
    EXPECT_TRUE(press("p", [&] { return device->getCycleLeft() == 30.0 && device->getCycleRight() == 35.0; }))
        << "P: the locators to the range";
    EXPECT_FALSE(device->isCycleActive());
    EXPECT_TRUE(press("l", [&] { return std::abs(device->getPosition() - 30.0) < 1e-6; }))
        << "L: the project to the range's start";

    placeCursor(50.0);
    EXPECT_TRUE(press("d", [&] { return spans(30.0, 50.0); }));
    EXPECT_TRUE(press("shift+g", [&] { return device->isCycleActive() && device->getCycleRight() == 50.0; }))
        << "Shift+G: the range looped";
    EXPECT_DOUBLE_EQ(device->getCycleLeft(), 30.0);
}

// Ctrl+Right nudges the selected note one grid step later, Ctrl+Left back,
// each one "Nudge" step of the editor's own history, which its Undo and Redo
// keys take back and bring again.
TEST_F(X11TimeViewKeysTest, CtrlArrowsNudgeTheSelectedNoteByTheGridStep)
{
    PNudgeController::registerCommands();
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_NE(viewer(), nullptr);
    viewer()->setOption(MEventViewer::kNudgeEnabled, true);
    ASSERT_EQ(content->count(), 1);
    viewer()->getSelection()->add(note);
    ASSERT_EQ(viewer()->getSelection()->count(), 1);
    TTime step;
    ASSERT_TRUE(viewer()->getSnapStep(step));
    const double grid = step.seconds();
    ASSERT_GT(grid, 0.0);
    auto startsAt = [&](double seconds)
    { return [this, seconds] { return std::abs(note->getStart() - seconds) < 1e-6; }; };

    EXPECT_TRUE(press("ctrl+Right", startsAt(10.0 + grid))) << "Ctrl+Right: start " << note->getStart();
    ASSERT_EQ(root->history->countUndo(), 1);
    EXPECT_TRUE(undoneAndRedoneByKeys("Nudge", startsAt(10.0), startsAt(10.0 + grid)));
    EXPECT_TRUE(press("ctrl+Left", startsAt(10.0))) << "Ctrl+Left: start " << note->getStart();
    ASSERT_EQ(root->history->countUndo(), 2);
    EXPECT_TRUE(undoneAndRedoneByKeys("Nudge", startsAt(10.0 + grid), startsAt(10.0)));
    EXPECT_EQ(note->getVertical(), 5) << "a nudge in time only";
}
