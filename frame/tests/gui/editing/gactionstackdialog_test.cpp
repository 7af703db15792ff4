// The edit history dialog on the headless display: rows and their colours,
// the marker stepped by keys and by a drag (each step undoes or redoes the
// history itself), a locked history, the dialog's layout, its closing and the
// installed opener.

#include "gui/editing/gactionstackdialog.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/graphics/ucolor.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"

#include "../../base/actions/actiontesting.h"
#include "../views/matrixtesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using actiontesting::Log;
using actiontesting::RecordingExecutor;
using Platform::DisplayEventKind;

// The tests drive the dialog over a real action history and check that its marker and the
// history's stacks agree. The fixture builds the history on a fake clock, fills it through a
// recording executor and opens the dialog on the history's own undo and redo stacks. Each test
// then moves the marker by keys, mouse events or direct calls and reads back the marker, the stack
// counts or the log. Throughout, the marker's position is the number of redoable actions less one:
// -1 with nothing undone, the last row with everything undone.
int64 gHistoryDialogNow = 0;
// The counter is shared by the file's tests and not reset, so the time only rises: 10000 on the
// first call, 20000 on the second, across fixtures too.
int64 historyDialogClock()
{
    // Every recording stands apart, so none is united with the one before.
    return gHistoryDialogNow += 10000;
}

class ActionStackDialogTest : public ScrollTesting::ScrollFixture
{
protected:
    void SetUp() override
    {
        ScrollFixture::SetUp();
        history = new GActionProcessor;
        history->setClock(&historyDialogClock);
    }
    // The dialog goes before the history, because it was built on the addresses of the history's
    // two stacks.
    void TearDown() override
    {
        if (dialog)
        {
            // A test may have closed the dialog itself. The fixture's reference keeps the object
            // readable after that, so the state can be asked and a second close avoided.
            if (!dialog->isDisposed()) dialog->close();
            dialog->releaseRef();
        }
        history->releaseRef();
        ScrollFixture::TearDown();
    }
    // Performs `count` actions named "a0", "a1", ... and undoes `undone` of them.
    void perform(int32 count, int32 undone = 0)
    {
        for (int32 i = 0; i < count; ++i)
        {
            // The title has one digit, so `count` should stay at 10 or below; an index of 10 would
            // give ':' instead of a number.
            const std::u16string title = u"a" + std::u16string(1, char16(u'0' + i));
            GAction* action = actiontesting::makeAction(&executor, title.c_str());
            history->perform(action);
            action->releaseRef();
        }
        // Undo takes the newest action first: perform(4, 2) undoes a3, then a2, which leaves a2 as
        // the next redo.
        for (int32 i = 0; i < undone; ++i)
            history->undo();
        // Tests that compare the log see only what they cause themselves, not the entries of this
        // preparation.
        log.clear();
    }
    // The dialog on the history, shown; the test holds one reference.
    GActionStackDialog* open()
    {
        // The dialog gets the live stacks, not a snapshot, so undoing or redoing after this point
        // shows in its rows.
        dialog = new GActionStackDialog(history, &history->getUndoStack(), &history->getRedoStack());
        dialog->show();
        dialog->setUpdateLocked(false);
        // Drawn as it is shown, its rows asked for their descriptions.
        log.clear();
        return dialog;
    }
    // This and list() go through `dialog`, so they are valid only once a test has created one.
    GActionStackDef* def() const { return dialog->getStackView()->getDefinition(); }
    UStackView* list() const { return dialog->getStackView()->getList(); }
    // Joins the titles from the top row down without separators. A row without an action adds
    // nothing, so it would show as a shorter string. Narrowing to char is enough because the
    // titles are plain ASCII.
    std::string titles() const
    {
        std::string out;
        for (int32 row = 0; row < def()->countRows(); ++row)
            if (GAction* action = def()->getAction(row))
                for (const char16* c = action->getTitle().text16(); *c; ++c)
                    out += char(*c);
        return out;
    }

    Log log;
    // Declared after the log whose address it takes, so it is destroyed first.
    RecordingExecutor executor{&log, "x"};
    GActionProcessor* history = nullptr;
    // Null means there is nothing to close or release. A test that releases the dialog itself must
    // set this back to null, or TearDown would release it again.
    GActionStackDialog* dialog = nullptr;
};

// With two of four actions undone, rows 0 and 1 come from the redo stack and rows 2 and 3 from the
// undo stack. The marker's position names the row it stands below, here row 1 with a2.
TEST_F(ActionStackDialogTest, RowsRunFromTheFurthestRedoToTheOldestAction)
{
    perform(4, 2); // a3 and a2 undone (a2 last), a1 and a0 performed
    open();
    EXPECT_EQ(list()->getRowCount(), 4);
    EXPECT_EQ(titles(), "a3a2a1a0");
    EXPECT_EQ(def()->getPosition(), 1) << "the marker below the next redo";
    EXPECT_EQ(def()->getAction(-1), nullptr);
    EXPECT_EQ(def()->getAction(4), nullptr);
}

TEST_F(ActionStackDialogTest, UndoneRowsPerformedRowsAndTheMarkerHaveTheirColours)
{
    perform(3, 1);
    open();
    ASSERT_EQ(def()->getPosition(), 0);
    MatrixTesting::ClientPixels pixels(list()->getMatrixClient());
    pixels.drawAll();
    const int32 h = list()->getRowHeight();
    // The samples at half a row's height must stay clear of the marker's pixels at h - 1 and h; in
    // a row of height 2 the middle would already be one of them.
    ASSERT_GT(h, 4);
    EXPECT_EQ(pixels.at(200, h / 2), UColor::getStandardRGB(GActionStackDef::kUndoneColor)) << "row 0";
    EXPECT_EQ(pixels.at(200, h + h / 2), UColor::getStandardRGB(GActionStackDef::kPerformedColor)) << "row 1";
    EXPECT_EQ(pixels.at(200, 2 * h + h / 2), UColor::getStandardRGB(GActionStackDef::kPerformedColor));
    // The marker between rows 0 and 1, on both sides of the edge.
    EXPECT_EQ(pixels.at(200, h - 1), UColor::getStandardRGB(GActionStackDef::kMarkerColor));
    EXPECT_EQ(pixels.at(200, h), UColor::getStandardRGB(GActionStackDef::kMarkerColor));
    EXPECT_NE(pixels.at(200, 2 * h), UColor::getStandardRGB(GActionStackDef::kMarkerColor))
        << "one marker only";
    // Three rows end at 3 * h, so this point lies below the last of them.
    EXPECT_NE(pixels.at(200, 4 * h + 2), UColor::getStandardRGB(GActionStackDef::kPerformedColor))
        << "no row there";
}

// The steps build on each other, so their order matters. In each entry position and undo count add
// up to 2, for example 0 and 2 after the first key, or 1 and 1 after the single redo.
TEST_F(ActionStackDialogTest, KeysStepTheMarkerAndTheHistory)
{
    struct Step
    {
        uint8 key;
        bool handled;
        int32 position; // afterwards
        int32 undoCount;
    };
    // Three performed actions: the marker starts above row 0.
    const Step steps[] = {
        {UKeyCode::kDown, true, 0, 2},   // one undo
        {UKeyCode::kEnd, true, 2, 0},    // everything undone
        {UKeyCode::kHome, true, -1, 3},  // everything redone
        {UKeyCode::kUp, true, -1, 3},    // nothing above
        {16, true, 2, 0},                // PgDown by 10, clamped at the last row
        {UKeyCode::kUp, true, 1, 1},     // one redo
        {15, true, -1, 3},               // PgUp by 10, clamped at -1
        {UKeyCode::kLeft, false, -1, 3}, // not the list's
        {UKeyCode::kRight, false, -1, 3},
        {UKeyCode::kReturn, false, -1, 3},
    };
    perform(3);
    open();
    ASSERT_EQ(def()->getPosition(), -1);
    for (const Step& s : steps)
    {
        EXPECT_EQ(list()->onKeyDown(UKeyCode(0, s.key, 0)), s.handled) << int(s.key);
        EXPECT_EQ(def()->getPosition(), s.position) << int(s.key);
        EXPECT_EQ(history->countUndo(), s.undoCount) << int(s.key);
        // Stepping only moves actions between the two stacks; none is lost or added.
        EXPECT_EQ(history->countUndo() + history->countRedo(), 3);
    }
    EXPECT_EQ(titles(), "a2a1a0") << "the rows stay in step with the stacks";
}

TEST_F(ActionStackDialogTest, EachRowIsOneUndoOrRedoOfTheHistoryInOrder)
{
    perform(3);
    open();
    // From -1 to 1 is two rows and so two undos, a2 and then a1, which makes a1 the next redo.
    def()->setPosition(1);
    EXPECT_EQ(log, (Log{"Undo:x", "Undo:x"}));
    EXPECT_EQ(std::u16string(history->getRedoAction()->getTitle().text16()), u"a1");
    log.clear();
    // A target above the top is clamped to -1, so the way from 1 takes two redos and no more.
    def()->setPosition(-5);
    EXPECT_EQ(log, (Log{"Redo:x", "Redo:x"}));
    EXPECT_EQ(def()->getPosition(), -1);
}

TEST_F(ActionStackDialogTest, ALockedHistoryKeepsTheMarkerWhereTheHistoryIs)
{
    perform(3);
    open();
    history->setLocked(true);
    // The key counts as handled even though the locked history refuses the undo; the marker must
    // not run ahead to row 2.
    EXPECT_TRUE(list()->onKeyDown(UKeyCode(0, UKeyCode::kEnd, 0)));
    EXPECT_EQ(history->countUndo(), 3);
    EXPECT_EQ(def()->getPosition(), -1) << "the marker shows the state the history is in";
    history->setLocked(false);
    EXPECT_TRUE(list()->onKeyDown(UKeyCode(0, UKeyCode::kEnd, 0)));
    EXPECT_EQ(def()->getPosition(), 2);
}

TEST_F(ActionStackDialogTest, KeysDoNothingWhileTheListIsNotShown)
{
    perform(2);
    // Built without open(), since that would show it. TearDown still closes and releases it.
    dialog = new GActionStackDialog(history, &history->getUndoStack(), &history->getRedoStack());
    EXPECT_TRUE(list()->onKeyDown(UKeyCode(0, UKeyCode::kEnd, 0))) << "handled without effect";
    EXPECT_EQ(history->countUndo(), 2);
    EXPECT_FALSE(list()->onKeyDown(UKeyCode(0, UKeyCode::kLeft, 0)));
}

TEST_F(ActionStackDialogTest, DraggingFromRowTwoToTheTopOfRowZeroRedoesEverything)
{
    perform(3, 3);
    open();
    ASSERT_EQ(def()->getPosition(), 2);
    UMatrixClient* client = list()->getMatrixClient();
    const int32 h = list()->getRowHeight();
    // Display events carry window coordinates, while the rows are measured in the client's, so
    // each point is converted first.
    auto windowPoint = [&](int32 y)
    {
        Veltraxon::Point p(40, y);
        client->toWindowCoords(p);
        return p;
    };
    const Veltraxon::Point press = windowPoint(2 * h + h / 2);
    const Veltraxon::Point top = windowPoint(1);
    auto at = [&](DisplayEventKind kind, const Veltraxon::Point& p)
    {
        Platform::DisplayEvent e;
        e.kind = kind;
        e.window = dialog->getPlatformWindow();
        e.x = p.x;
        e.y = p.y;
        e.button = 1;
        return e;
    };
    std::vector<int32> seen;
    // The script must exist before the press is dispatched, as tracking runs inside that dispatch.
    // Each pass notes the marker and then posts an event: motion to the top while the pass is
    // below 2, after that the release that ends the tracking.
    ScrollTesting::IdleScript script(
        [&](int pass)
        {
            seen.push_back(def()->getPosition());
            display.postEvent(
                at(pass < 2 ? DisplayEventKind::kMotion : DisplayEventKind::kButtonRelease, top));
        });
    // The pointer comes to row 2 before it presses there.
    UWindow::dispatchEvent(at(DisplayEventKind::kMotion, press));
    UWindow::dispatchEvent(at(DisplayEventKind::kButtonPress, press));
    ASSERT_FALSE(seen.empty()) << "the marker was tracked";
    EXPECT_EQ(seen.front(), 2) << "a press on the lower half of row 2 leaves the marker below it";
    // The release point at y 1 is in the upper half of row 0, so the marker ends above it: from 2
    // to -1, three redos.
    EXPECT_EQ(def()->getPosition(), -1);
    EXPECT_EQ(history->countRedo(), 0);
    EXPECT_EQ(history->countUndo(), 3);
}

TEST_F(ActionStackDialogTest, ThePressOutsideTheRowsIsNotTracked)
{
    perform(2);
    open();
    // A press on the header row leaves the marker.
    Veltraxon::Point header(40, 2);
    list()->toWindowCoords(header);
    Platform::DisplayEvent e;
    e.kind = DisplayEventKind::kButtonPress;
    e.window = dialog->getPlatformWindow();
    e.x = header.x;
    e.y = header.y;
    e.button = 1;
    // The header may track the press itself until the button goes up.
    Platform::DisplayEvent up = e;
    up.kind = DisplayEventKind::kButtonRelease;
    ScrollTesting::IdleScript script([&](int) { display.postEvent(up); });
    UWindow::dispatchEvent(e);
    EXPECT_EQ(def()->getPosition(), -1);
    EXPECT_EQ(history->countUndo(), 2);
}

TEST_F(ActionStackDialogTest, TheDialogsLayout)
{
    perform(1);
    open();
    EXPECT_EQ(dialog->getHistory(), history);
    EXPECT_EQ(dialog->getUndoStack(), &history->getUndoStack());
    EXPECT_EQ(dialog->getRedoStack(), &history->getRedoStack());
    GActionStackView* view = dialog->getStackView();
    EXPECT_EQ(view->getWidth(), 350);
    EXPECT_EQ(view->getHeight(), 320);
    UColumnList* columns = list()->getColumnList();
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->countColumns(), 2);
    // Integer division gives 116. With the second column's 700 the columns are wider than the
    // view's 350.
    EXPECT_EQ(columns->columnAt(0)->getWidth(), 350 / 3);
    EXPECT_EQ(columns->columnAt(1)->getWidth(), 700);
    EXPECT_TRUE(columns->hasFlag(UColumnList::columnsResizable));
    const int32 s = UModalDialog::getScheme()->getMetric(UScheme::kMargin);
    EXPECT_EQ(view->getFrameRect().left, s);
    EXPECT_EQ(view->getFrameRect().top, s);
    EXPECT_EQ(view->getAttachment(), UView::kAttachAll);
    // The view starts one margin in, so its right edge is s + 350 and the dialog is 350 + 2 * s
    // wide, with equal margins on both sides.
    EXPECT_EQ(dialog->getWidth(), s + view->getFrameRect().right);
    EXPECT_TRUE(list()->wantsFocus());
    EXPECT_TRUE(dialog->hasButtons()) << "an OK button";
    EXPECT_EQ(dialog->findControlByTag(UModalDialog::kCancelTag), nullptr) << "and no Cancel";
}

TEST_F(ActionStackDialogTest, TheCloseOverrideLastsAsLongAsTheDialog)
{
    perform(1);
    ASSERT_FALSE(UWindow::isCloseOverride());
    open();
    EXPECT_TRUE(UWindow::isCloseOverride());
    dialog->close();
    dialog->releaseRef();
    dialog = nullptr;
    // Checked after both the close and the last release, so the test does not tell which of the
    // two ends the override.
    EXPECT_FALSE(UWindow::isCloseOverride());
}

TEST_F(ActionStackDialogTest, OkAndTheHistoryCommandCloseTheDialog)
{
    struct Case
    {
        const char* what;
        int kind; // 0 OK value, 1 other value tag, 2 "History" command, 3 another command
        bool closes;
    };
    const Case cases[] = {
        {"OK", 0, true},
        {"another value", 1, false},
        {"History", 2, true},
        {"Undo", 3, false},
    };
    perform(1);
    // Each case opens a fresh dialog on the same history, because a closed one cannot serve the
    // next case.
    for (const Case& c : cases)
    {
        open();
        if (c.kind <= 1)
        {
            UValue value;
            value.setTag(c.kind == 0 ? 1 : 5);
            dialog->update(&value, 1);
        }
        else
        {
            auto* action = new GAction("Edit", c.kind == 2 ? "History" : "Undo");
            FMessage message("Interpret");
            message.setObject("Action", action, 1);
            // The return value tells whether the dialog took the command: true for "History",
            // false for "Undo", which also leaves it open.
            EXPECT_EQ(dialog->notify(message), c.kind == 2) << c.what;
        }
        EXPECT_EQ(dialog->isDisposed(), c.closes) << c.what;
        if (!dialog->isDisposed()) dialog->close();
        dialog->releaseRef();
        dialog = nullptr;
    }
}

TEST_F(ActionStackDialogTest, TheInstalledOpenerRunsTheDialogOnTheHistory)
{
    perform(2, 1);
    GActionStackDialog::install();
    // Stays -1 if the runner is never called, which the check for 2 rows would then reveal.
    int32 rows = -1;
    // The runner stands in for the modal loop: it receives the dialog that showHistory() opens,
    // presses Home in it and returns a result at once. The fixture's own `dialog` stays null here.
    auto previous = UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            auto* opened = static_cast<GActionStackDialog*>(&shown);
            rows = opened->getStackView()->getList()->getRowCount();
            opened->getStackView()->getList()->onKeyDown(UKeyCode(0, UKeyCode::kHome, 0));
            return 1;
        });
    history->showHistory();
    // The runner and the history opener are static settings, so both are put back before the
    // checks and do not reach later tests.
    UModalDialog::setRunner(previous);
    GActionProcessor::setHistoryDialog(nullptr);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(history->countRedo(), 0) << "closing keeps what the marker did";
}

} // namespace
