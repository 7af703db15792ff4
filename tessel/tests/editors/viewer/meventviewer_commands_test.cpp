// The event viewer's command table: selection, clipboard and deletion
// commands, the range edits, the splits at the cursor and the loop, layer
// order, navigation names, colours, playing around the selection, and the
// viewer's reaction to document changes.
#include "tessel/tests/editors/viewer/viewertesting.h"

#include "base/containers/cmarray.h"
#include "editors/range/prangeselection.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/uclipboard.h"
#include "model/editing/meventselection.h"
#include "model/project/pcolorcontroller.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"

#include <algorithm>
#include <set>

using namespace ViewerTesting;

namespace
{

// Widens the part to 0..100 s, so that a note's time inside the part equals its project time and
// the numbers in the tests can be compared directly. Most tests add notes, select them, send a
// named command through run or edit, and then check the two answers, the node's contents, the
// selection and the undo step.
class ViewerCommandsTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // The part from the project's start: its times are the project's.
        part->start = 0.0;
        part->length = 100.0;
        // The part's start and length were written straight into its fields, so the context has to
        // be told to take them up before notes are added.
        partContext->refresh();
        viewer()->rows = 40;
        viewer()->maxValueAnswer = 40;
        // Starts with an empty cycle, which the loop commands treat as no cycle at all; a test
        // that needs one sets it itself.
        device->setCycle(0.0, 0.0);
    }
    void TearDown() override
    {
        // The clipboard is one shared instance that outlives the test. It is emptied before the
        // base class takes the document down, so nothing copied here reaches the next test.
        UClipboard::getInstance()->clear();
        ViewerTest::TearDown();
    }

    // Builds the action, lets dress add arguments, and has it asked and, unless interpret is
    // false, also run. In the answers, query is the reply to the question and done the reply to
    // the run: 1 stands for yes, 0 for no and -1 for refused or not recognised, while a few
    // commands answer 2 when done.
    Answers run(const char8* category, const char8* name, void (*dress)(GAction&) = nullptr,
                bool interpret = true)
    {
        auto* action = new GAction(category, name);
        if (dress) dress(*action);
        const Answers answers = perform(action, interpret);
        action->release();
        return answers;
    }
    Answers edit(const char8* name, bool interpret = true) { return run("Edit", name, nullptr, interpret); }

    // Looks only at the first part's node. Events of the second part do not appear here, so tests
    // that use them ask those events directly.
    std::set<MEvent*> selected()
    {
        std::set<MEvent*> out;
        for (MEvent* event : eventsOf(content))
            if (event->isSelected()) out.insert(event);
        return out;
    }
    // The viewer gets the selection and the returned pointer is borrowed. When end is not after
    // start, setRange is skipped and the selection stays without a range, which is how the tests
    // make an empty one with useRange(0.0, 0.0).
    PRangeSelection* useRange(double start, double end)
    {
        auto* range = new PRangeSelection(viewer(), nullptr);
        range->setObjectMode(true);
        range->setFlag(PRangeSelection::kFullVertical, true);
        if (end > start) range->setRange(seconds(start), seconds(end));
        viewer()->setSelection(range);
        return range;
    }
    // The cast is unchecked: call this only while a selection made by useRange is the viewer's
    // current one.
    PRangeSelection* range() { return static_cast<PRangeSelection*>(viewer()->getSelection()); }
    void placeCursor(double time) { controller->showCursorTime(seconds(time)); }
    // Start, length, flags (but the selected state) and layer of every
    // event of the node, in order.
    std::string documentOf(MDataNode* node)
    {
        // A text to compare before and after a command. The selected state is masked out, so a
        // command that merely selects leaves the text equal. Times have six decimals, and the
        // vertical value is not part of it, so a change of value alone would go unnoticed.
        std::string text;
        for (MEvent* event : eventsOf(node))
            text += "[" + std::to_string(event->getStart()) + "+" + std::to_string(event->getLength()) +
                    " f" + std::to_string(event->getFlags() & ~MEvent::kSelected) + " z" +
                    std::to_string(event->getPriority()) + "]";
        return text;
    }
    // The lengths of the node's events, in order.
    std::vector<double> lengthsOf(MDataNode* node)
    {
        std::vector<double> out;
        for (MEvent* event : eventsOf(node))
            out.push_back(event->getLength());
        return out;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Dispatch

TEST_F(ViewerCommandsTest, NamesAreMatchedWholeAndExactlyElseTheTimeViewAnswers)
{
    NoteEvent* a = addNote(1.0, 1.0, 3);
    select({a});
    // The viewer's own names answer; near misses are not its commands.
    struct Case
    {
        const char8* category;
        const char8* name;
        // The expected answers show how far each category reaches: any name under "Color" is
        // taken, an unknown name under "Navigate" gives -1, and an unknown "Edit" name or a
        // category in the wrong case gives 0.
        int32 query;
    } cases[] = {
        {"Edit", "Select All", 1},    {"Edit", "select all", 0},   {"Edit", "Select All ", 0},
        {"Edit", "Select None", 1},   {"Edit", "Select", 0},       {"Edit", "Delete", 1},
        {"Edit", "Delete ", 0},       {"edit", "Delete", 0},       {"Edit", "Invert Selection", 1},
        {"Edit", "Move to Front", 0}, {"Color", "Anything", 1},    {"Colour", "Apply", 0},
        {"Navigate", "Left", 1},      {"Navigate", "Add Top", -1}, {"Navigate", "left", -1},
        {"Edit", "Crop Range", 0},    {"Unknown", "Delete", 0},
    };
    for (const Case& c : cases)
    {
        // The commands are only asked, not run. Running "Delete" or "Select None" would remove the
        // selection that the following rows and the check on a depend on.
        EXPECT_EQ(run(c.category, c.name, nullptr, false).query, c.query) << c.category << "/" << c.name;
        EXPECT_TRUE(a->isSelected()) << c.name;
    }
    EXPECT_EQ(history()->countUndo(), 0);

    // The messages around the commands.
    FMessage prepare("Move Events Prepare");
    EXPECT_EQ(GCommandManager::ask(viewer(), prepare), -1);
    FMessage bare("Interpret");
    EXPECT_EQ(GCommandManager::ask(viewer(), bare), -1);
    FMessage wrongObject("CanInterpret");
    // An "Action" argument that is an event rather than an action must be turned away, not cast
    // and used.
    wrongObject.setObject("Action", a, 0);
    EXPECT_EQ(GCommandManager::ask(viewer(), wrongObject), -1);
}

// ---------------------------------------------------------------------------
// Selection commands

TEST_F(ViewerCommandsTest, SelectNoneIsOfferedOnlyForAFilledSelectionAndAnswersTwo)
{
    NoteEvent* a = addNote(1.0, 1.0, 3);
    NoteEvent* b = addNote(3.0, 1.0, 4);
    EXPECT_EQ(edit("Select None").query, 0);
    select({a, b});
    const Answers answers = edit("Select None");
    EXPECT_EQ(answers.query, 1);
    // This command answers 2 when done, unlike "Select All" with its 1, so code that compares the
    // answer with exactly 1 would take it for not done.
    EXPECT_EQ(answers.done, 2);
    EXPECT_TRUE(selected().empty());
    // Everything of the editable contexts comes back with "Select All".
    EXPECT_EQ(edit("Select All").done, 1);
    EXPECT_EQ(selected(), (std::set<MEvent*>{a, b}));
}

TEST_F(ViewerCommandsTest, SelectAllOnARangeCoversTheProjectStartToTheLatestEnd)
{
    addNote(20.0, 5.0, 3);
    addNote(31.0, 4.0, 3); // ends last: 35 s
    addNote(33.0, 1.0, 3);
    // The range starts at 22..23 s to show that its old borders do not matter. The end has to be
    // the maximum over all notes: the one that starts last, at 33 s, ends at 34 s, before the 35 s
    // of its predecessor.
    useRange(22.0, 23.0);
    EXPECT_EQ(edit("Select All").done, 1);
    EXPECT_DOUBLE_EQ(range()->getStart().seconds(), 0.0);
    EXPECT_DOUBLE_EQ(range()->getEnd().seconds(), 35.0);
}

TEST_F(ViewerCommandsTest, SelectInLoopTakesWhatLiesInTheCycleButNotWhatOnlyTouchesIt)
{
    device->setCycle(12.0, 16.0);
    NoteEvent* before = addNote(10.0, 2.0, 1);          // ends on the cycle's start
    NoteEvent* nearStart = addNote(10.0, 2.0000005, 2); // ends within 1e-6 after it
    // Runs from 11 to 13 s and so crosses the left locator. Overlapping the cycle is enough; a
    // note need not lie wholly inside, as lastIn (15..18 s) shows at the other end.
    NoteEvent* across = addNote(11.0, 2.0, 3);
    NoteEvent* inside = addNote(13.0, 1.0, 4);
    NoteEvent* nearEnd = addNote(15.9999995, 1.0, 5); // starts within 1e-6 before the end
    NoteEvent* after = addNote(16.0, 1.0, 6);
    NoteEvent* lastIn = addNote(15.0, 3.0, 7);
    NoteEvent* outside = addNote(30.0, 1.0, 8);
    select({outside});

    // Taken so that the later comparison proves that the command touched nothing but the selected
    // state, which this text leaves out.
    const std::string document = documentOf(content);
    EXPECT_EQ(edit("Select in Loop", false).query, 1);
    EXPECT_EQ(selected(), (std::set<MEvent*>{outside}));
    EXPECT_EQ(edit("Select in Loop").done, 1);
    EXPECT_EQ(selected(), (std::set<MEvent*>{across, inside, lastIn}));
    EXPECT_EQ(documentOf(content), document);
    for (MEvent* left : {static_cast<MEvent*>(before), static_cast<MEvent*>(nearStart),
                         static_cast<MEvent*>(nearEnd), static_cast<MEvent*>(after)})
        EXPECT_FALSE(left->isSelected());

    // An event selected in a context the unit does not edit stays selected.
    addSecondPart();
    NoteEvent* other = addNote(0.5, 1.0, 1, secondContent);
    viewer()->setEditActiveContextOnly(true);
    select({other});
    EXPECT_EQ(edit("Select in Loop").done, 1);
    EXPECT_TRUE(other->isSelected());
    EXPECT_TRUE(inside->isSelected());

    // A cycle with nothing in it: nothing there to select.
    device->setCycle(50.0, 60.0);
    // Two cases are kept apart here: a real cycle with no notes in it answers 0, while a cycle of
    // no length is refused with -1.
    EXPECT_EQ(edit("Select in Loop", false).query, 0);
    // An empty cycle is refused.
    device->setCycle(12.0, 12.0);
    EXPECT_EQ(edit("Select in Loop", false).query, -1);
}

TEST_F(ViewerCommandsTest, SelectInLoopSetsARangeSelectionToTheCycle)
{
    // With a range selection the command moves the range itself to the locators and looks at no
    // events, so it is done even though the part is empty.
    device->setCycle(12.0, 16.0);
    useRange(1.0, 2.0);
    EXPECT_EQ(edit("Select in Loop").done, 1);
    EXPECT_DOUBLE_EQ(range()->getStart().seconds(), 12.0);
    EXPECT_DOUBLE_EQ(range()->getEnd().seconds(), 16.0);
}

TEST_F(ViewerCommandsTest, SelectEqualVerticalTakesTheFirstSelectedValueInTheCurrentPart)
{
    // The notes separate the two conditions: b shares the value 5 and the part, c differs in
    // value, and the one in the second part has the value but not the part.
    NoteEvent* a = addNote(1.0, 1.0, 5);
    NoteEvent* b = addNote(3.0, 1.0, 5);
    NoteEvent* c = addNote(4.0, 1.0, 6);
    addSecondPart();
    NoteEvent* elsewhere = addNote(1.0, 1.0, 5, secondContent);
    // Nothing selected: refused.
    EXPECT_EQ(edit("Select Equal Vertical").query, -1);
    select({a});
    viewer()->setVerticalLocked(true);
    // With the vertical position locked, the command is refused for the question and the run
    // alike, although a is selected and b would match.
    const Answers locked = edit("Select Equal Vertical");
    EXPECT_EQ(locked.query, -1);
    EXPECT_EQ(locked.done, -1);
    EXPECT_FALSE(b->isSelected());
    viewer()->setVerticalLocked(false);
    EXPECT_EQ(edit("Select Equal Vertical", false).query, 1);
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(edit("Select Equal Vertical").done, 1);
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(c->isSelected());
    EXPECT_FALSE(elsewhere->isSelected());
}

TEST_F(ViewerCommandsTest, LoopAndLocateSelectionMoveTheTransportToTheSelection)
{
    EXPECT_EQ(edit("Loop Selection").query, 0);
    NoteEvent* a = addNote(12.0, 2.0, 3);
    NoteEvent* b = addNote(15.0, 3.0, 3);
    // The notes cover 12..14 s and 15..18 s. The cycle spans from the earliest start to the latest
    // end, 12..18 s, and the gap between them plays no part; locating then goes to the start of
    // that span.
    select({a, b});
    EXPECT_EQ(edit("Loop Selection").done, 1);
    EXPECT_DOUBLE_EQ(device->getCycleLeft(), 12.0);
    EXPECT_DOUBLE_EQ(device->getCycleRight(), 18.0);
    EXPECT_EQ(edit("Locate Selection").done, 1);
    EXPECT_DOUBLE_EQ(device->getDisplayPosition(), 12.0);
}

TEST_F(ViewerCommandsTest, LockCommandsAreOnlyOfferedAndChangeNothing)
{
    NoteEvent* a = addNote(1.0, 1.0, 3);
    select({a});
    const std::string document = documentOf(content);
    for (bool option : {false, true})
    {
        // The option changes nothing but the answers: 0 without it, 1 with it. The flags are part
        // of the document text, so a lock set by either command would show below.
        viewer()->setOption(MEventViewer::kLockCommands, option);
        for (const char8* name : {"Lock", "Unlock"})
        {
            const Answers answers = edit(name);
            EXPECT_EQ(answers.query, option ? 1 : 0) << name;
            EXPECT_EQ(answers.done, option ? 1 : 0) << name;
        }
    }
    EXPECT_EQ(documentOf(content), document);
    EXPECT_EQ(history()->countUndo(), 0);
}

// ---------------------------------------------------------------------------
// Clipboard and deletion

TEST_F(ViewerCommandsTest, DeleteSelectsTheEventAfterTheLastDeletedOne)
{
    NoteEvent* n0 = addNote(1.0, 1.0, 3);
    NoteEvent* n1 = addNote(3.0, 1.0, 3);
    NoteEvent* n2 = addNote(5.0, 1.0, 3);
    NoteEvent* n3 = addNote(7.0, 1.0, 3);
    NoteEvent* n4 = addNote(9.0, 1.0, 3);
    // Selected in no particular order, with a gap.
    select({n3, n0, n1});
    const Answers answers = edit("Delete");
    EXPECT_EQ(answers.query, 1);
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(eventsOf(content), (std::vector<MEvent*>{n2, n4}));
    // The last deleted note in order is n3 at 7 s, so n4 becomes selected. n2 also follows a
    // deleted note, n1, but lies before the last one and is passed over.
    EXPECT_EQ(selected(), (std::set<MEvent*>{n4}));
    EXPECT_EQ(undoTitle(), "Delete");
    EXPECT_EQ(history()->countUndo(), 1);
    // Undo brings them back, none of them selected.
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(eventsOf(content).size(), 5u);
    for (MEvent* back : {static_cast<MEvent*>(n0), static_cast<MEvent*>(n1), static_cast<MEvent*>(n3)})
        EXPECT_FALSE(back->isSelected());
}

TEST_F(ViewerCommandsTest, DeleteSelectsNothingAfterTheLastEventOrByMouse)
{
    NoteEvent* n0 = addNote(1.0, 1.0, 3);
    NoteEvent* n1 = addNote(3.0, 1.0, 3);
    NoteEvent* n2 = addNote(5.0, 1.0, 3);
    // A deletion that ends at the part's last event.
    select({n2, n1});
    EXPECT_EQ(edit("Delete").done, 1);
    // n2 was the last note, so there is no successor, and n0 before the gap is not taken in its
    // place.
    EXPECT_TRUE(selected().empty());
    ASSERT_TRUE(history()->undo());
    // A deletion from a mouse gesture keeps nothing selected.
    select({n0});
    // Without the mouse argument n1 would be selected next, as the note after n0. The lambda
    // captures nothing, which is what lets it convert to the plain function pointer that run
    // takes.
    EXPECT_EQ(run("Edit", "Delete", [](GAction& action) { action.setInt("MouseManipulation", 1); }).done, 1);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(eventsOf(content), (std::vector<MEvent*>{n1, n2}));
}

TEST_F(ViewerCommandsTest, DeleteLeavesProtectedEventsAndAnswersByWhatWasRemoved)
{
    NoteEvent* kept = addNote(1.0, 1.0, 3);
    kept->setRemovable(false);
    NoteEvent* gone = addNote(3.0, 1.0, 3);
    select({kept});
    EXPECT_EQ(edit("Delete").query, 0);
    select({gone});
    EXPECT_EQ(edit("Delete").done, 1);
    EXPECT_EQ(eventsOf(content), (std::vector<MEvent*>{kept}));
    // An event that may not be removed stays in the node and also keeps its selected state through
    // a deletion that removes others.
    EXPECT_TRUE(kept->isSelected());
    // One event by mouse: never offered, done at once.
    NoteEvent* clicked = addNote(6.0, 1.0, 3);
    auto* action = new GAction("Edit", "Delete");
    // The event to delete travels in the action, so the selection does not have to contain it. The
    // question gives -1 although the run succeeds: whoever sends this form has to run it without
    // asking first.
    action->setObject("Object", clicked, false);
    const Answers answers = perform(action);
    action->release();
    EXPECT_EQ(answers.query, -1);
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(eventsOf(content), (std::vector<MEvent*>{kept}));
}

TEST_F(ViewerCommandsTest, CutCopiesBeforeItDeletesAndAFailedCopyKeepsTheClipboard)
{
    NoteEvent* a = addNote(1.0, 1.0, 3);
    NoteEvent* b = addNote(3.0, 1.0, 3);
    UClipboard* clipboard = UClipboard::getInstance();
    // A marker entry. After the release the clipboard alone holds it, and finding the same pointer
    // there later proves that a failed copy did not clear or replace the contents.
    auto* earlier = new GAction("Earlier", "Content");
    clipboard->add(earlier);
    earlier->release();

    // What may not be copied is neither copied nor cut.
    a->setRecordable(false);
    select({a});
    EXPECT_EQ(edit("Copy").query, 0);
    // Cutting deletes only after the copy has succeeded. Deleting first, or regardless of the
    // copy, would lose a with nothing on the clipboard to bring it back.
    EXPECT_EQ(edit("Cut").done, 0);
    ASSERT_EQ(clipboard->count(), 1);
    EXPECT_EQ(clipboard->at(0), earlier);
    EXPECT_EQ(eventsOf(content).size(), 2u);

    // Takes a out of the selection first; otherwise the note that may not be copied would be part
    // of the next cut as well.
    viewer()->getSelection()->removeAll();
    select({b});
    EXPECT_EQ(edit("Cut").done, 1);
    ASSERT_EQ(clipboard->count(), 1);
    EXPECT_TRUE(clipboard->at(0)->isA("MTransferMatrix"));
    EXPECT_EQ(eventsOf(content), (std::vector<MEvent*>{a}));
    // Cutting events is recorded under the title of the deletion. Cutting a range, in the test
    // below, has the title "Cut" of its own.
    EXPECT_EQ(undoTitle(), "Delete");
}

// ---------------------------------------------------------------------------
// Range commands

TEST_F(ViewerCommandsTest, RangeCommandsRunAsOneStepEachUnderTheirTitle)
{
    struct Case
    {
        const char8* name;
        const char8* title;
        // True when the range has no length left after the run, its end having moved to its start:
        // 12..15 s becomes 12..12 s.
        bool collapses;
        // True for the commands that also fill the clipboard, which is emptied at the start of
        // each pass so that the count belongs to the one command.
        bool copies;
    } cases[] = {
        {"Delete", "Delete", true, false},
        {"Cut", "Cut", true, true},
        {"Crop Range", "Crop", false, false},
        {"InsertSilence", "Insert Silence", false, false},
        {"Delete Time", "Delete Time", false, false},
        {"Cut Time", "Cut Time", false, true},
        {"Split Range", "Split Range", false, false},
    };
    // The first note, 10..20 s, reaches over both borders of the range 12..15 s; the second,
    // 30..32 s, lies behind it, where commands that insert or remove time have something to shift.
    addNote(10.0, 10.0, 3);
    addNote(30.0, 2.0, 3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UClipboard::getInstance()->clear();
        useRange(12.0, 15.0);
        const std::string document = documentOf(content);
        const int32 steps = history()->countUndo();
        const Answers answers = edit(c.name);
        EXPECT_EQ(answers.query, 1);
        EXPECT_EQ(answers.done, 1);
        EXPECT_NE(documentOf(content), document);
        EXPECT_EQ(history()->countUndo(), steps + 1);
        EXPECT_EQ(undoTitle(), c.title);
        EXPECT_DOUBLE_EQ(range()->getStart().seconds(), 12.0);
        EXPECT_DOUBLE_EQ(range()->getEnd().seconds(), c.collapses ? 12.0 : 15.0);
        EXPECT_EQ(UClipboard::getInstance()->count(), c.copies ? 1 : 0);
        // The undo is checked against the full text and also prepares the next pass, which has to
        // start from the same two whole notes.
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(documentOf(content), document);

        // A viewer of time ranges only refuses them; an empty range has
        // nothing to edit.
        viewer()->setOption(MEventViewer::kTimeRangeOnly, true);
        // A refusal gives -1 to both the question and the run. That differs from the empty range
        // further down, where the command is accepted but has nothing to do and answers 0.
        const Answers refused = edit(c.name);
        EXPECT_EQ(refused.query, -1);
        EXPECT_EQ(refused.done, -1);
        viewer()->setOption(MEventViewer::kTimeRangeOnly, false);
        useRange(0.0, 0.0);
        EXPECT_EQ(edit(c.name).done, 0);
        EXPECT_EQ(documentOf(content), document);
    }
}

TEST_F(ViewerCommandsTest, RangeCommandsStayWithinTheEditableParts)
{
    addNote(10.0, 10.0, 3);
    addSecondPart();
    // Puts the second part at the project start as well, so the range lies over both parts and
    // only the setting for the active context decides which notes are split.
    secondPart->start = 0.0;
    secondContext->refresh();
    addNote(11.0, 20.0, 3, secondContent);
    useRange(12.0, 15.0);
    for (bool activeOnly : {true, false})
    {
        viewer()->setEditActiveContextOnly(activeOnly);
        EXPECT_EQ(edit("Split Range").done, 1);
        // The note 10..20 s is cut at 12 and 15 s into pieces of 2, 3 and 5 s. The second part's
        // note, 11..31 s, gives 1, 3 and 16 s when it is editable and otherwise keeps its 20 s.
        EXPECT_EQ(lengthsOf(content), (std::vector<double>{2.0, 3.0, 5.0}));
        EXPECT_EQ(lengthsOf(secondContent),
                  activeOnly ? std::vector<double>{20.0} : (std::vector<double>{1.0, 3.0, 16.0}));
        ASSERT_TRUE(history()->undo());
    }
}

TEST_F(ViewerCommandsTest, ARangeOverASharedCopyCollectsItsEventsOnce)
{
    addNote(12.0, 2.0, 3);
    addNote(30.0, 2.0, 3);
    // A second part over the same events, at the same place.
    auto* copy = new ViewPart(content);
    copy->start = 0.0;
    copy->length = 100.0;
    copy->methods = &methods;
    insertEvent(trackContent, copy);
    auto* copyContext = new MEditContext(*trackContext, copy);
    viewer()->addContext(copyContext);
    PRangeSelection* range = useRange(11.0, 15.0);
    CmArray* objects = range->getObjects();
    ASSERT_NE(objects, nullptr);
    // The note at 12 s is reachable through two contexts that share one node. Counting by context
    // would give 2; the note at 30 s is outside the range.
    EXPECT_EQ(objects->count(), 1);
    // The viewer lets go of the context before the test gives up its reference, so that the viewer
    // does not go on listing a context that may be gone.
    viewer()->removeContext(copyContext);
    copyContext->releaseRef();
}

// ---------------------------------------------------------------------------
// Splits at the cursor and the loop

TEST_F(ViewerCommandsTest, SplitAtCursorSplitsTheSelectedEventsThereElseEveryEventThere)
{
    NoteEvent* a = addNote(10.0, 10.0, 3);
    NoteEvent* b = addNote(12.0, 10.0, 4);
    NoteEvent* away = addNote(30.0, 2.0, 5);
    placeCursor(15.0);
    // With the selection elsewhere every event under the cursor is split.
    select({away});
    const Answers all = edit("Split At Cursor");
    EXPECT_EQ(all.query, 1);
    EXPECT_EQ(all.done, 2);
    // In order of start, the pieces are 10..15, 12..15, 15..20, 15..22 and the untouched 30..32 s.
    // The selected note is not under the cursor, so it does not limit the split.
    EXPECT_EQ(lengthsOf(content), (std::vector<double>{5.0, 3.0, 5.0, 7.0, 2.0}));
    EXPECT_EQ(undoTitle(), "Split at Cursor");
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(eventsOf(content), (std::vector<MEvent*>{a, b, away}));
    // A selected event under the cursor is split alone.
    viewer()->getSelection()->removeAll();
    select({b});
    // The answer is 2 here as well, with just one note split, so it is not a count of the events
    // that were cut.
    EXPECT_EQ(edit("Split At Cursor").done, 2);
    EXPECT_EQ(lengthsOf(content), (std::vector<double>{10.0, 3.0, 7.0, 2.0}));
    // Nothing under the cursor: refused.
    placeCursor(50.0);
    EXPECT_EQ(edit("Split At Cursor").query, -1);
}

TEST_F(ViewerCommandsTest, SplitLoopCutsAtBothLocators)
{
    NoteEvent* a = addNote(10.0, 10.0, 3);
    device->setCycle(12.0, 15.0);
    EXPECT_EQ(edit("Split Loop").done, 2);
    EXPECT_EQ(lengthsOf(content), (std::vector<double>{2.0, 3.0, 5.0}));
    EXPECT_EQ(undoTitle(), "Split Loop");
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(eventsOf(content), (std::vector<MEvent*>{a}));
    // Locators the wrong way round split nothing.
    device->setCycle(15.0, 12.0);
    // Whether the device keeps reversed locators is left to the device. The check applies only if
    // they are still reversed after being set.
    if (device->getCycleLeft() > device->getCycleRight())
    {
        EXPECT_EQ(edit("Split Loop").done, 0);
    }
}

TEST_F(ViewerCommandsTest, InStepModeNoSplitIsOfferedOrDone)
{
    addNote(10.0, 10.0, 3);
    placeCursor(15.0);
    device->setCycle(12.0, 15.0);
    // The note 10..20 s lies under the cursor at 15 s and over both locators, so each command
    // would have something to cut; the answer 0 comes from step mode alone.
    viewer()->setViewerFlag(MTimeView::kStepMode, true);
    for (const char8* name : {"Split At Cursor", "Split Loop"})
    {
        const Answers answers = edit(name);
        EXPECT_EQ(answers.query, 0) << name;
        EXPECT_EQ(answers.done, 0) << name;
    }
    EXPECT_EQ(eventsOf(content).size(), 1u);
    EXPECT_EQ(history()->countUndo(), 0);
}

// ---------------------------------------------------------------------------
// Layer order

TEST_F(ViewerCommandsTest, LayerOrderIsOnlyForSortedViewsAndEventsOnOneSpotCountOnce)
{
    NoteEvent* a = addNote(10.0, 4.0, 3);
    // Starts 0.005 s and ends 0.009 s after a (14.009 s against 14 s). Both differences are under
    // the tolerance, so the two count as one spot.
    NoteEvent* twin = addNote(10.005, 4.004, 3); // the same spot within 0.01 s
    NoteEvent* c = addNote(20.0, 2.0, 3);
    a->priority = 1;
    twin->priority = 2;
    c->priority = 3;
    select({a, twin, c});
    EXPECT_EQ(edit("Move to Front").query, 0);
    viewer()->setViewerFlag(MTimeView::kSortedMode, true);
    EXPECT_EQ(edit("Move to Front").done, 1);
    EXPECT_EQ(undoTitle(), "To Front");
    // Of the two on one spot only the later in order moved; the moved keep
    // their order above everything else.
    EXPECT_EQ(a->priority, 1);
    // The highest layer was 3, so twin has to end above it, and c above twin because it was above
    // it before; 4 and 5 would do. a gives way to twin and keeps its layer 1.
    EXPECT_GT(twin->priority, 3);
    EXPECT_GT(c->priority, twin->priority);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(twin->priority, 2);
    EXPECT_EQ(c->priority, 3);
}

TEST_F(ViewerCommandsTest, MoveToBackSelectsWhatWasJustBehind)
{
    viewer()->setViewerFlag(MTimeView::kSortedMode, true);
    NoteEvent* moved = addNote(10.0, 4.0, 3);
    NoteEvent* below = addNote(11.0, 2.0, 3);
    NoteEvent* lower = addNote(12.0, 4.0, 3);
    NoteEvent* above = addNote(9.0, 3.0, 3);
    // Covers 13.995..16.995 s and so shares just 0.005 s with the moved note, which ends at 14 s.
    NoteEvent* touching = addNote(13.995, 3.0, 3); // overlaps less than 0.01 s
    NoteEvent* apart = addNote(30.0, 1.0, 3);
    moved->priority = 7;
    below->priority = 5;
    lower->priority = 3;
    above->priority = 9;
    touching->priority = 6;
    apart->priority = 6;
    select({moved});
    EXPECT_EQ(edit("Move to Back").done, 1);
    EXPECT_EQ(undoTitle(), "Move to Back");
    EXPECT_LT(moved->priority, 0);
    // Candidates need a layer under the old 7 and a real overlap in time. Two notes on layer 6 are
    // closer in layer, but one barely touches and the other lies at 30 s, so the next is below
    // with 5, ahead of lower with 3.
    EXPECT_EQ(selected(), (std::set<MEvent*>{below}));
}

// ---------------------------------------------------------------------------
// Navigation names

TEST_F(ViewerCommandsTest, NavigationNamesStepValuesOrRefuse)
{
    NoteEvent* a = addNote(10.0, 1.0, 20);
    select({a});
    struct Case
    {
        const char8* name;
        uint32 options;
        bool locked;
        // Being offered does not mean that the run succeeds: with the vertical lock "Up" is
        // offered and then does 0, and with navigation switched off "Left" is offered and then
        // answers -1.
        int32 query;
        int32 done;
        // The note starts each row at 20. "Up" adds 1 and "Add Up" adds 10; with the values
        // running top down, "Add Down" raises the value, giving 30.
        int32 value; // afterwards
    } cases[] = {
        {"Up", 0, false, 1, 1, 21},
        {"Add Up", 0, false, 1, 1, 30},
        {"Down", 0, false, 1, 1, 19},
        {"Add Down", MEventViewer::kValuesTopDown, false, 1, 1, 30},
        {"Top", 0, false, 1, 1, 21},
        {"Bottom", 0, false, 1, 1, 21},
        {"Up", 0, true, 1, 0, 20},
        {"Left", MEventViewer::kNoNavigation, false, 1, -1, 20},
        {"Add Bottom", 0, false, -1, -1, 20},
        {"Sideways", 0, false, -1, -1, 20},
    };
    for (const Case& c : cases)
    {
        a->setVertical(20);
        // Options stay set in the viewer from row to row. Both are cleared before the row's own is
        // switched on, or the reversed direction of one row would carry over into the next.
        viewer()->setOption(MEventViewer::kValuesTopDown | MEventViewer::kNoNavigation, false);
        viewer()->setOption(c.options, c.options != 0);
        viewer()->setVerticalLocked(c.locked);
        const Answers answers = run("Navigate", c.name);
        EXPECT_EQ(answers.query, c.query) << c.name;
        EXPECT_EQ(answers.done, c.done) << c.name;
        EXPECT_EQ(a->getVertical(), c.value) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Colours

TEST_F(ViewerCommandsTest, OnlyAColourOfTheProjectsPaletteIsApplied)
{
    NoteEvent* a = addNote(10.0, 1.0, 3);
    select({a});
    UColorSet* project = PColorController::instance().getEventColors(root);
    UColorSet* other = PColorController::getDefaultPalette(PColorController::kScoreColors);
    ASSERT_NE(project, nullptr);
    // The refusal of the other palette means something only if the two really are different
    // objects.
    ASSERT_NE(project, other);
    struct Case
    {
        UColorSet* colors;
        int64 index;
        bool coloured;
    } cases[] = {{other, 4, false}, {nullptr, 4, false}, {project, 4, true}};
    for (const Case& c : cases)
    {
        const int32 steps = history()->countUndo();
        auto* action = new GAction("Color", "Apply");
        if (c.colors) action->setObject("ColorSet", c.colors, false);
        action->setInt("ColorIndex", c.index);
        const Answers answers = perform(action);
        action->release();
        EXPECT_EQ(answers.query, 1);
        EXPECT_EQ(answers.done, 1);
        // The answers are 1 in all three rows, even when no colour is applied. The undo count is
        // what tells a refused palette, or a missing one, from the project's own.
        EXPECT_EQ(history()->countUndo(), steps + (c.coloured ? 1 : 0));
        if (c.coloured)
        {
            EXPECT_EQ(undoTitle(), "Colorize Events");
        }
    }
    // The colour controller is a shared instance and was asked for this root's colours, so it is
    // told to forget the root before the fixture takes it down.
    PColorController::instance().forgetRoot(root);
}

namespace
{

// A window controller that hands every action to the viewer, as an editor's
// controller does with its views.
class ColorSetupListener : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        ++heard;
        // Sends the message back down to the viewer. The limit ends the exchange if the viewer
        // should pass it up again each time, so the test would fail on its count instead of
        // recursing without end.
        if (viewer && heard < 10) GCommandManager::ask(viewer, message);
        return GCommandManager::answer(message, 1);
    }
    CmObject* viewer = nullptr;
    int32 heard = 0;
};

} // namespace

TEST_F(ViewerCommandsTest, AColourSetupChangeGoesUpToTheWindowsControllerOnce)
{
    ColorSetupListener listener;
    listener.viewer = viewer();
    UWindow* shown = viewer()->getWindow();
    ASSERT_NE(shown, nullptr);
    CmObject* before = shown->getController();
    shown->setController(&listener);
    const Answers answers = run("Color", "Setup Changed");
    // The listener lives on the stack, so the window gets its former controller back before the
    // checks and before the listener goes out of scope.
    shown->setController(before);
    EXPECT_EQ(answers.query, 1);
    EXPECT_EQ(answers.done, 1);
    // Asking does not go up; running goes up once, and what comes back down
    // stops at the viewer.
    EXPECT_EQ(listener.heard, 1);
}

// ---------------------------------------------------------------------------
// Changes of the document

TEST_F(ViewerCommandsTest, ARootNoticeRevalidatesTheSelectionOnceTheSkipIsUsedUp)
{
    NoteEvent* a = addNote(10.0, 1.0, 3);
    select({a});
    auto* selection = static_cast<MEventSelection*>(viewer()->getSelection());
    ASSERT_EQ(selection->count(), 1);
    ASSERT_FALSE(selection->isDirty());
    // Nothing changed in the shown nodes: the notice is dropped.
    content->clearFlags(MDataNode::kChangeStructure | MDataNode::kChangeContent);
    viewer()->setOption(MEventViewer::kSkipNextRefresh, true);
    viewer()->update(root, 1);
    // A notice without changes in the shown nodes must not use up the skip; otherwise the next
    // real change would refresh the selection too early.
    EXPECT_TRUE(viewer()->hasOption(MEventViewer::kSkipNextRefresh));
    // The first changed notice only uses up the skip.
    content->setFlags(MDataNode::kChangeContent);
    viewer()->update(root, 1);
    EXPECT_FALSE(viewer()->hasOption(MEventViewer::kSkipNextRefresh));
    EXPECT_FALSE(selection->isDirty());
    viewer()->update(root, 1);
    // The change flag set by hand is still on the node, and the skip has been spent by the notice
    // before, so this time the selection is marked for revalidation. It still holds a, which has
    // not left the node.
    EXPECT_TRUE(selection->isDirty());
    EXPECT_EQ(selection->count(), 1);
    // A change of the current part revalidates too.
    selection->count();
    viewer()->update(partContext, 1);
    EXPECT_TRUE(selection->isDirty());
}

// ---------------------------------------------------------------------------
// Playing around the selection

namespace
{

// Stands in for a view with a selection at 10..14 s, so the play commands can be tested without
// one. Start and end are filled in even when has is false; the return value alone says whether
// they count.
class FixedPlayRange : public IPlaySelection
{
public:
    bool getPlayRange(double& start, double& end) override
    {
        start = from;
        end = to;
        return has;
    }
    double from = 10.0;
    double to = 14.0;
    bool has = true;
};

} // namespace

TEST_F(ViewerCommandsTest, PlayCommandsPlaceTheStopAndTheStartAroundTheSelection)
{
    struct Case
    {
        const char8* name;
        // Roll times in seconds. A named pre-roll or post-roll command given 0 falls back to 2 s:
        // the post-roll from 10 s stops at 12 s, and the pre-roll to 10 s starts at 8 s.
        double preRoll, postRoll;
        // These switches matter for "Play Selection Range": on, 10..14 s with rolls of 1 and 3 s
        // plays 9..17 s; off, it plays just 10..14 s. The commands named after a roll use its time
        // with the switches off, as 14 + 0.5 = 14.5 s shows.
        bool preOn, postOn;
        double position;  // the transport's before
        // "Play to Selection End" plays on from 5 s without a locate, since 14 s is still ahead.
        // From 12 s, the start at 10 s is already behind, so the transport goes to 10 - 1 = 9 s.
        double locatedTo; // -1: no locate
        double stopAt;    // -1: none
    } cases[] = {
        {"Play Selection Range", 1.0, 3.0, true, true, 0.0, 9.0, 17.0},
        {"Play Selection Range", 1.0, 3.0, false, false, 0.0, 10.0, 14.0},
        {"Postroll from Selection Start", 0.0, 0.0, false, false, 0.0, 10.0, 12.0},
        {"Postroll from Selection End", 1.5, 0.5, false, false, 0.0, 14.0, 14.5},
        {"Preroll to Selection Start", 0.0, 0.0, false, false, 0.0, 8.0, 10.0},
        {"Preroll to Selection End", 0.5, 0.0, false, false, 0.0, 13.5, 14.0},
        {"Play to Selection End", 1.0, 0.0, false, false, 5.0, -1.0, 14.0},
        // Before the transport's position: a pre-roll to it.
        {"Play to Selection Start", 1.0, 0.0, false, false, 12.0, 9.0, 10.0},
        {"Play from Selection End", 1.0, 0.0, false, false, 0.0, 14.0, -1.0},
    };
    FixedPlayRange view;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears what the row before left behind: its play request and its automatic stop. The
        // tick lets the transport carry out the stop before the new position is set.
        transport->stop();
        tick();
        transport->setAutoStop(-1.0, false);
        locateTo(c.position);
        device->setPreRollTime(c.preRoll);
        device->setPostRollTime(c.postRoll);
        device->setPreRollOn(c.preOn);
        device->setPostRollOn(c.postOn);
        auto* action = new GAction("Transport", c.name);
        // Kept to show that asking leaves the transport alone; the second call, with the flag
        // false, is the one that requests playing.
        const int32 requested = transport->getRequestedState();
        EXPECT_EQ(playAroundSelection(&view, action, true), 1);
        EXPECT_EQ(transport->getRequestedState(), requested);
        EXPECT_EQ(playAroundSelection(&view, action, false), 1);
        action->release();
        EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
        EXPECT_DOUBLE_EQ(transport->getAutoStopTime(), c.stopAt);
        // The locate is carried out by the transport's next tick, not by the call itself, so the
        // position can be compared only after it.
        tick();
        EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), c.locatedTo >= 0.0 ? c.locatedTo : c.position);
    }
}

TEST_F(ViewerCommandsTest, PlayingTheRangeStopsARunningTransportFirstAndOtherNamesAreNotPlayCommands)
{
    FixedPlayRange view;
    play();
    ASSERT_EQ(transport->getRunPhase(), TGTransport::kRunning);
    auto* range = new GAction("Transport", "Play Selection Range");
    EXPECT_EQ(playAroundSelection(&view, range, false), 1);
    // The stop and the locate were carried out before the new start.
    tick();
    // The transport was running elsewhere when the command came, so standing at 10 s shows that
    // the locate was not lost behind the new start.
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 10.0);
    EXPECT_DOUBLE_EQ(transport->getAutoStopTime(), 14.0);
    view.has = false;
    // Without a play range even the right command answers 0. The two actions below show that the
    // category and the name both have to match.
    EXPECT_EQ(playAroundSelection(&view, range, true), 0);
    range->release();
    view.has = true;
    auto* other = new GAction("Transport", "Play");
    auto* wrong = new GAction("Edit", "Play Selection Range");
    EXPECT_EQ(playAroundSelection(&view, other, true), 0);
    EXPECT_EQ(playAroundSelection(&view, wrong, true), 0);
    other->release();
    wrong->release();
}

// ---------------------------------------------------------------------------
// Part ranges and drops

namespace
{

// The part at 10..20 s and the track's second part at 30..40 s, part
// borders shown.
class ViewerPartRangesTest : public ViewerTest
{
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        addSecondPart();
        viewer()->setViewerFlag(MTimeView::kPartBordersShown, true);
        // The expected colours are looked up in the scheme instead of being written into the test,
        // so the checks still hold if the scheme's colours change.
        UScheme::getDefault()->lookupColor("partRange1", 10, outside);
        UScheme::getDefault()->lookupColor("partRange2", 8, others);
    }
    uint32 colourAt(const Platform::Image& picture, Point local)
    {
        // The point is passed by value and turned into the picture's coordinates in place. The
        // mask then drops the alpha byte, so the result can be compared with getRGB.
        viewer()->localToGlobal(local);
        return picture.getPixel(local.x, local.y) & 0xFFFFFF;
    }
    Platform::Image drawn()
    {
        Platform::Surface* surface = window->getBackBuffer();
        // Starts from plain black, so that a pixel the viewer leaves alone does not show the
        // shading of an earlier drawing. The flush has to come before the copy into the picture.
        surface->fill(0xFF000000);
        viewer()->draw(URect(0, 0, viewer()->getWidth(), viewer()->getHeight()));
        surface->flush();
        Platform::Image picture;
        surface->toImage(picture);
        return picture;
    }

    UColor outside, others;
};

} // namespace

TEST_F(ViewerPartRangesTest, BesideTheCurrentPartTheTracksOtherPartsAreShadedApart)
{
    // If the scheme gave both ranges one colour, the checks below could not tell the track's other
    // part from the empty space around it.
    ASSERT_NE(outside.getRGB(), others.getRGB());
    const Platform::Image picture = drawn();
    const int32 y = 35;
    // With parts at 10..20 and 30..40 s, the times 5, 25 and 45 s lie in no part and take the
    // outside colour; 35.5 s lies in the other part, and 15.5 s in the current one, which has
    // neither colour.
    EXPECT_EQ(colourAt(picture, Point(pixelOf(5.0), y)), outside.getRGB());
    EXPECT_EQ(colourAt(picture, Point(pixelOf(25.0), y)), outside.getRGB());
    EXPECT_EQ(colourAt(picture, Point(pixelOf(35.5), y)), others.getRGB());
    EXPECT_EQ(colourAt(picture, Point(pixelOf(45.0), y)), outside.getRGB());
    const uint32 inside = colourAt(picture, Point(pixelOf(15.5), y));
    EXPECT_NE(inside, outside.getRGB());
    EXPECT_NE(inside, others.getRGB());
    // Without part borders nothing is shaded.
    viewer()->setViewerFlag(MTimeView::kPartBordersShown, false);
    EXPECT_NE(colourAt(drawn(), Point(pixelOf(5.0), y)), outside.getRGB());
}

TEST_F(ViewerPartRangesTest, StackedPartsAreShadedByTheirBands)
{
    // Values 0..4 are the current part's band, 5..9 the second's.
    viewer()->stackRows = 5;
    viewer()->stack = {partContext, secondContext};
    const Platform::Image picture = drawn();
    const int32 current = yOf(2), second = yOf(7), neither = yOf(0) + 3 * TestViewer::kRowPitch;
    EXPECT_EQ(colourAt(picture, Point(pixelOf(35.5), second)), others.getRGB());
    EXPECT_EQ(colourAt(picture, Point(pixelOf(35.5), neither)), outside.getRGB());
    EXPECT_NE(colourAt(picture, Point(pixelOf(15.5), current)), outside.getRGB());
    // Time and band both have to fit: at 15.5 s only the current part is present, so the second
    // part's band counts as outside there, just as 35.5 s does in a row that belongs to neither
    // band.
    EXPECT_EQ(colourAt(picture, Point(pixelOf(15.5), second)), outside.getRGB());
}

TEST_F(ViewerPartRangesTest, ADropIsAcceptedWhenTheCurrentPartTakesIt)
{
    NoteEvent* note = addNote(1.0, 1.0, 3);
    EXPECT_TRUE(viewer()->canAccept(Point(0, 0), note));
    auto* stranger = new GAction("Edit", "Nothing");
    EXPECT_FALSE(viewer()->canAccept(Point(0, 0), stranger));
    stranger->release();

    // A copy of the part's own events, and one from the track's other part.
    select({note});
    // The matrix is built for the caller, who releases it after the check.
    MTransferMatrix* own = viewer()->buildTransferMatrix(viewer()->getSelection());
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(viewer()->canAccept(Point(0, 0), own));
    own->release();
    auto* foreign = new MTransferMatrix;
    auto* entry = new MTransferTrack(secondContext, 0, false);
    entry->addEvent(new NoteEvent(1.0, 1.0, 3));
    foreign->addTrack(entry);
    // The copied event is an ordinary note and its part is on the same track, yet the drop is
    // refused, because the entry belongs to a context other than the current one.
    EXPECT_FALSE(viewer()->canAccept(Point(0, 0), foreign));
    foreign->release();
}
