// The event viewer's repeat, duplicate, move to cursor and context lookup:
// copies placed end to end after the copied range as one "Repeat" step, the
// "Repeat Events" dialog with its shared copies and its cancel, the refused
// counts, "Move to Cursor" keeping the distances and leaving locked events,
// and the contexts found by time, value and row.

#include "tessel/tests/editors/viewer/rowviewertesting.h"
#include "tessel/tests/model/support/tempotesting.h"

#include "base/actions/gaction.h"
#include "base/values/uvalue.h"
#include "editors/range/prangeselection.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uvaluebox.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/windows/udesktop.h"
#include "model/commands/mmacrocommand.h"
#include "model/transfer/mtransfermatrix.h"

#include <gtest/gtest.h>

#include <functional>

using namespace RowViewerTesting;

namespace
{

class PasteTest : public RowViewerTest
{
protected:
    void SetUp() override
    {
        RowViewerTest::SetUp();
        part->methods = &methods;
    }
    void TearDown() override
    {
        UModalDialog::setRunner(nullptr);
        RowViewerTest::TearDown();
    }
    // Answers every prompt with OK or Cancel and counts them; in the
    // "Repeat Events" dialog it first types `typed` (0: leaves the count)
    // and sets the shared box to `share` (-1: leaves it), noting what the
    // dialog offered.
    void answerPrompts(bool ok, int32 typed = 0, int32 share = -1)
    {
        UModalDialog::setRunner(
            [this, ok, typed, share](UModalDialog& shown)
            {
                ++prompts;
                promptTitle = std::u16string(shown.getTitle().text16());
                std::vector<UValueBox*> boxes;
                std::vector<UCheckBox*> checks;
                collect(&shown, boxes);
                collect(&shown, checks);
                offeredCount = boxes.size() == 1 ? boxes[0]->getValue()->getValue() : -1;
                offeredShared = checks.size() == 1 ? checks[0]->getValue()->getValue() : -1;
                if (typed != 0 && boxes.size() == 1) boxes[0]->getValue()->setValue(typed);
                if (share >= 0 && checks.size() == 1) checks[0]->getValue()->setValue(share);
                shown.findControlByTag(ok ? UModalDialog::kOkTag : UModalDialog::kCancelTag)
                    ->getValue()
                    ->editValue(1);
                return 0;
            });
    }
    template <typename T>
    static void collect(UView* view, std::vector<T*>& out)
    {
        for (int32 i = 0, n = view->countSubViews(); i < n; ++i)
        {
            UView* child = view->getSubView(i);
            if (auto* found = dynamic_cast<T*>(child)) out.push_back(found);
            collect(child, out);
        }
    }
    int32 run(const char8* name, std::function<void(GAction&)> fill = nullptr, bool checkOnly = false)
    {
        GAction action("Edit", name);
        if (fill) fill(action);
        const std::string which(name);
        if (which == "Repeat") return viewer()->repeatEvents(&action, checkOnly);
        if (which == "Duplicate") return viewer()->duplicateEvents(&action, checkOnly);
        return viewer()->moveToCursor(&action, checkOnly);
    }

    // Edit methods whose copies fail from the given call on.
    class FailingMethods : public EventViewTesting::ViewEditMethods
    {
    public:
        bool duplicateObjects(MRoot* root, const CmContainer& source, CmContainer& destination,
                              int32 mode) override
        {
            modes.push_back(mode);
            if (++calls >= failFrom) return false;
            return ViewEditMethods::duplicateObjects(root, source, destination, mode);
        }
        std::vector<int32> modes; // the copy mode of every call
        int32 calls = 0;
        int32 failFrom = 1000;
    };

    FailingMethods methods;
    int32 prompts = 0;
    std::u16string promptTitle;
    int32 offeredCount = -1;
    int32 offeredShared = -1;
};

TEST_F(PasteTest, RepeatPlacesTheCopiesEndToEndAfterTheRangeAsOneStep)
{
    CountedEvent* a = addEvent(1.0, 1.0, 2);
    CountedEvent* b = addEvent(2.5, 0.5, 3);
    select({a, b});
    const std::vector<std::string> before = contents(content);
    answerPrompts(true);
    EXPECT_EQ(run("Repeat", nullptr, true), 1);
    EXPECT_EQ(run("Repeat", [](GAction& action) { action.setInt("RepeatCount", 3); }), 1);
    EXPECT_EQ(prompts, 0);
    // The range is 1 s to 3 s: copies at 3, 5 and 7 s, each with both events.
    const std::vector<std::string> after{"1000:2", "2500:3", "3000:2", "4500:3",
                                         "5000:2", "6500:3", "7000:2", "8500:3"};
    EXPECT_EQ(contents(content), after);
    EXPECT_EQ(history()->countUndo(), 1);
    EXPECT_EQ(lastTitle(), u"Repeat");
    // Pasted copies are selected instead of the originals.
    GSelection* selection = viewer()->getSelection();
    EXPECT_GT(selection->count(), 0);
    EXPECT_FALSE(selection->containsIdentical(a));
    EXPECT_FALSE(selection->containsIdentical(b));
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(contents(content), before);
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(contents(content), after);
}

TEST_F(PasteTest, RepeatInMusicalTimeStepsInBarsAndBeatsThroughTempoChanges)
{
    // 120 bpm up to 2 s (tick 1920), 60 bpm after; the part from 0 s counts ticks.
    ModelTesting::TempoMap map;
    root->tempo = map.tempoTrack();
    root->signature = map.signatureTrack();
    part->start = 0.0;
    part->length = 30.0;
    content->setDomain(map.musical());
    partContext->setup(trackContext, part, content);
    ASSERT_TRUE(partContext->getDomain().isMusical());
    // One beat from tick 0: the copies start a beat apart in ticks, which
    // after the change is two seconds, not one.
    CountedEvent* a = addEvent(0.0, 960.0, 2);
    select({a});
    EXPECT_EQ(run("Repeat", [](GAction& action) { action.setInt("RepeatCount", 3); }), 1);
    EXPECT_EQ(contents(content), (std::vector<std::string>{"0:2", "960000:2", "1920000:2", "2880000:2"}));
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(contents(content), (std::vector<std::string>{"0:2"}));
    root->tempo = nullptr;
    root->signature = nullptr;
}

TEST_F(PasteTest, ARepeatWhosePasteFailsChangesNothing)
{
    CountedEvent* a = addEvent(1.0, 1.0, 2);
    select({a});
    // The selection's copy is the first call, the first paste the second:
    // the second paste fails.
    methods.failFrom = 3;
    EXPECT_EQ(run("Repeat", [](GAction& action) { action.setInt("RepeatCount", 3); }), -1);
    EXPECT_EQ(contents(content), (std::vector<std::string>{"1000:2"}));
    EXPECT_EQ(history()->countUndo(), 0);
}

TEST_F(PasteTest, DuplicatePastesOneCopyRightAfter)
{
    CountedEvent* a = addEvent(1.0, 1.0, 2);
    select({a});
    EXPECT_EQ(run("Duplicate"), 1);
    EXPECT_EQ(contents(content), (std::vector<std::string>{"1000:2", "2000:2"}));
    EXPECT_EQ(lastTitle(), u"Repeat");
}

TEST_F(PasteTest, TheRepeatDialogTheSharedCopiesAndTheRefusedCounts)
{
    // The selection's copy is the first copy made: its mode says whether
    // the copies share the originals' contents (1) or not (0).
    struct Case
    {
        const char* name;
        int64 count;    // "RepeatCount", 0: missing
        int32 shared;   // "SharedCopies", 0: missing
        bool ok;        // the dialog's answer
        int32 typed;    // typed into the dialog, 0: nothing
        int32 share;    // the dialog's shared box, -1: untouched
        int32 expected; // the answer
        int32 prompts;
        int32 offeredShared; // the box as the dialog opened, -1: no dialog
        size_t events;       // afterwards
        int32 copyMode;      // of the selection's copy, -1: none made
    };
    const Case cases[] = {
        {"missing count, cancelled", 0, 0, false, 0, -1, -1, 1, 0, 1, -1},
        {"negative count, cancelled", -4, 0, false, 0, -1, -1, 1, 0, 1, -1},
        {"above the largest", 10001, 0, true, 0, -1, -1, 0, -1, 1, -1},
        {"missing count, default one", 0, 0, true, 0, -1, 1, 1, 0, 2, 0},
        {"typed above the old prompt's 100", 0, 0, true, 120, -1, 1, 1, 0, 121, 0},
        {"shared copies ticked in the dialog", 0, 0, true, 2, 1, 1, 1, 0, 3, 1},
        {"the action's shared copies", 2, 1, true, 0, -1, 1, 0, -1, 3, 1},
        {"the dialog offers the action's choice and may undo it", 0, 1, true, 2, 0, 1, 1, 1, 3, 0},
    };
    CountedEvent* a = addEvent(1.0, 1.0, 2);
    for (const Case& c : cases)
    {
        viewer()->getSelection()->removeAll();
        select({a});
        prompts = 0;
        offeredCount = offeredShared = -1;
        methods.modes.clear();
        answerPrompts(c.ok, c.typed, c.share);
        const Case each = c;
        EXPECT_EQ(run("Repeat",
                      [each](GAction& action)
                      {
                          if (each.count != 0) action.setInt("RepeatCount", each.count);
                          if (each.shared != 0) action.setInt("SharedCopies", each.shared);
                      }),
                  c.expected)
            << c.name;
        EXPECT_EQ(prompts, c.prompts) << c.name;
        if (c.prompts > 0)
        {
            EXPECT_EQ(promptTitle, u"Repeat Events") << c.name;
            EXPECT_EQ(offeredCount, 1) << c.name;
            EXPECT_EQ(offeredShared, c.offeredShared) << c.name;
        }
        EXPECT_EQ(contents(content).size(), c.events) << c.name;
        if (c.copyMode < 0)
        {
            EXPECT_TRUE(methods.modes.empty()) << c.name;
        }
        else
        {
            ASSERT_FALSE(methods.modes.empty()) << c.name;
            EXPECT_EQ(methods.modes.front(), c.copyMode) << c.name;
        }
        // Every case starts from the one event again.
        while (history()->countUndo() > 0)
            ASSERT_TRUE(history()->undo());
        ASSERT_EQ(contents(content).size(), 1u) << c.name;
    }
}

TEST_F(PasteTest, RepeatIsRefusedOrEmptyWhereItCannotWork)
{
    EXPECT_EQ(run("Repeat", [](GAction& action) { action.setInt("RepeatCount", 2); }), 0);
    CountedEvent* a = addEvent(1.0, 1.0, 2);
    select({a});
    viewer()->setDistinctMoves(true);
    EXPECT_EQ(run("Repeat", [](GAction& action) { action.setInt("RepeatCount", 2); }), 0);
    EXPECT_EQ(run("Duplicate"), 0);
    EXPECT_EQ(history()->countUndo(), 0);
}

TEST_F(PasteTest, MoveToCursorPutsTheSnapPointOnTheCursorAndKeepsTheDistances)
{
    // Global starts 12 s and 15 s; the first event's snap point 0.5 s in.
    CountedEvent* a = addEvent(2.0, 1.0, 1);
    a->snapOffset = 0.5;
    CountedEvent* b = addEvent(5.0, 1.0, 2);
    CountedEvent* locked = addEvent(7.0, 1.0, 3);
    locked->setLockFlag(MEvent::kPositionLocked, true);
    select({a, b, locked});
    controller->showCursorTime(seconds(13.2));
    EXPECT_EQ(run("Move to Cursor", nullptr, true), 1);
    EXPECT_EQ(history()->countUndo(), 0);
    EXPECT_EQ(run("Move to Cursor"), 1);
    // The snap point on the cursor: 12.7 s, and the second 3 s later.
    EXPECT_NEAR(partContext->getEventStart(a), 12.7, 1e-9);
    EXPECT_NEAR(partContext->getEventStart(b), 15.7, 1e-9);
    EXPECT_DOUBLE_EQ(locked->getStart(), 7.0);
    EXPECT_EQ(lastTitle(), u"Move to Cursor");
    ASSERT_TRUE(history()->undo());
    EXPECT_DOUBLE_EQ(a->getStart(), 2.0);
    EXPECT_DOUBLE_EQ(b->getStart(), 5.0);
}

TEST_F(PasteTest, MoveToCursorNeverGoesBeforeTheProjectStart)
{
    // A root-level view: the cursor at 0.2 s, the snap point 0.5 s in.
    part->start = 0.0;
    partContext->setup(trackContext, part, content);
    CountedEvent* a = addEvent(2.0, 1.0, 1);
    a->snapOffset = 0.5;
    CountedEvent* b = addEvent(3.0, 1.0, 2);
    select({a, b});
    controller->showCursorTime(seconds(0.2));
    EXPECT_EQ(run("Move to Cursor"), 1);
    EXPECT_NEAR(partContext->getEventStart(a), 0.0, 1e-9);
    EXPECT_NEAR(partContext->getEventStart(b), 1.0, 1e-9);
}

TEST_F(PasteTest, MoveToCursorLeavesPositionLockedTracksAndRefusesWithoutSelection)
{
    EXPECT_EQ(run("Move to Cursor"), -1);
    CountedEvent* a = addEvent(2.0, 1.0, 1);
    select({a});
    track->setLockFlag(MEvent::kPositionLocked, true);
    controller->showCursorTime(seconds(15.0));
    EXPECT_EQ(run("Move to Cursor", nullptr, true), -1);
    EXPECT_EQ(run("Move to Cursor"), 1);
    EXPECT_DOUBLE_EQ(a->getStart(), 2.0);
    EXPECT_EQ(history()->countUndo(), 0);
    track->setLockFlag(MEvent::kPositionLocked, false);
    viewer()->setDistinctMoves(true);
    EXPECT_EQ(run("Move to Cursor"), -1);
}

TEST_F(PasteTest, PastingAtAValueWithARangeSelectionShiftsTheRows)
{
    CountedEvent* a = addEvent(1.0, 1.0, 2);
    CountedEvent* b = addEvent(2.0, 1.0, 3);
    select({a, b});
    MTransferMatrix* matrix = viewer()->buildTransferMatrix(viewer()->getSelection());
    ASSERT_NE(matrix, nullptr);
    auto* range = new PRangeSelection(viewer(), nullptr);
    range->setRange(seconds(30.0), seconds(31.0));
    viewer()->setSelection(range);
    ASSERT_EQ(viewer()->getSelectionKind(), MEditUnit::kRangeSelection);
    struct Case
    {
        const char* name;
        int32 value;
        std::vector<std::string> added;
    };
    // The lowest copied row lands on the value; without one the rows stay.
    const Case cases[] = {
        {"at row 5", 5, {"5000:5", "6000:6"}},
        {"no value", -1, {"5000:2", "6000:3"}},
    };
    for (const Case& c : cases)
    {
        auto* macro = new MMacroCommand;
        double pastedAt = -1.0;
        EXPECT_TRUE(viewer()->pasteTransfer(matrix, 15.0, macro, c.value, 0, 0, &pastedAt, nullptr))
            << c.name;
        EXPECT_DOUBLE_EQ(pastedAt, 15.0) << c.name;
        ASSERT_TRUE(MMacroCommand::executeIfNotEmpty(macro, u"Insert", root)) << c.name;
        macro->releaseRef();
        std::vector<std::string> expected{"1000:2", "2000:3"};
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> now = contents(content);
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, expected) << c.name;
        ASSERT_TRUE(history()->undo());
    }
    matrix->releaseRef();
}

TEST_F(PasteTest, RepeatingARangeMovesTheRangeInTheSameStep)
{
    // A time-only range: the viewer's rows do not narrow it.
    viewer()->setVerticalLocked(true);
    addEvent(1.0, 1.0, 2);
    auto* range = new PRangeSelection(viewer(), nullptr);
    range->setObjectMode(true);
    range->setRange(seconds(11.0), seconds(13.0));
    viewer()->setSelection(range);
    // The range follows an edit in the window on the desktop that shows the part.
    window->setController(static_cast<CmObject*>(controller));
    window->setModel(part);
    window->retain();
    UDesktop::addWindow(window, UDesktop::kDocumentPlane);
    EXPECT_EQ(run("Repeat", [](GAction& action) { action.setInt("RepeatCount", 2); }), 1);
    EXPECT_EQ(contents(content), (std::vector<std::string>{"1000:2", "3000:2", "5000:2"}));
    auto* shown = static_cast<PRangeSelection*>(viewer()->getSelection());
    // Over both copies.
    EXPECT_DOUBLE_EQ(shown->getStart().seconds(), 13.0);
    EXPECT_DOUBLE_EQ(shown->getEnd().seconds(), 17.0);
    EXPECT_EQ(history()->countUndo(), 1);
    ASSERT_TRUE(history()->undo());
    shown = static_cast<PRangeSelection*>(viewer()->getSelection());
    EXPECT_DOUBLE_EQ(shown->getStart().seconds(), 11.0);
    EXPECT_DOUBLE_EQ(shown->getEnd().seconds(), 13.0);
    EXPECT_EQ(contents(content), (std::vector<std::string>{"1000:2"}));
    UDesktop::removeWindow(window);
    window->setController(static_cast<CmObject*>(nullptr));
}

TEST_F(PasteTest, ATimeRangeOnlyViewerRefusesToRepeatARange)
{
    addEvent(1.0, 1.0, 2);
    auto* range = new PRangeSelection(viewer(), nullptr);
    range->setRange(seconds(11.0), seconds(13.0));
    viewer()->setSelection(range);
    viewer()->setOption(MEventViewer::kTimeRangeOnly, true);
    EXPECT_EQ(run("Repeat", [](GAction& action) { action.setInt("RepeatCount", 2); }), -1);
    EXPECT_EQ(run("Duplicate", nullptr, true), -1);
    EXPECT_EQ(history()->countUndo(), 0);
}

TEST_F(PasteTest, OneContextAnswersItselfForEveryTimeAndValue)
{
    for (double time : {-5.0, 0.0, 15.0, 500.0})
        for (int32 value : {-1, 0, 99})
        {
            EXPECT_EQ(viewer()->findContextAt(nullptr, time, value, false), partContext)
                << time << " " << value;
            EXPECT_EQ(viewer()->findContextAt(nullptr, time, value, true), partContext)
                << time << " " << value;
        }
}

} // namespace
