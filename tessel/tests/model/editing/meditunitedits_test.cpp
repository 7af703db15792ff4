// The edit unit's operations over a project built in code: mute and unmute
// with their step names, delete later, copy to tracks, the transfer matrix of
// a selection or a range and its paste (rows, snap point, selecting the
// pasted events, a refusing pool), the clipboard's paste with the range that
// follows it, colour; and that every operation asked as a query changes
// nothing.

#include "editing/editunittesting.h"

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "gui/windows/uclipboard.h"
#include "model/commands/mmacrocommand.h"
#include "model/editing/meventselection.h"
#include "support/testpool.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace EditUnitTesting;

namespace
{

// A unit over one part per track (or both parts on the first) with an event
// selection shown.
struct EditsFixture
{
    // By default the parts sit on separate tracks. Passing 0 puts both on the first track, which
    // leaves the second free for a test that builds its own parts there. The order of the two
    // addContext calls matters: the first part acts as the unit's current context, and tests such
    // as the deletion rely on that.
    explicit EditsFixture(int32 secondTrack = 1)
    {
        parts[0] = project.addPart(0, 0.0, 20.0);
        parts[1] = project.addPart(secondTrack, 0.0, 20.0);
        unit.addContext(parts[0]);
        unit.addContext(parts[1]);
        // The fixture holds the creating reference to the selection, while the unit is handed a
        // bare pointer in the next line. A test that shows a range instead must put this selection
        // back before it releases the range.
        selection = new MEventSelection(&unit, &unit);
        unit.selection = selection;
    }
    ~EditsFixture()
    {
        // The unit is a member and outlives this destructor body, so its pointer is cleared before
        // the reference goes. Otherwise the unit could be left pointing at a selection that no
        // longer exists while it is being destroyed.
        unit.selection = nullptr;
        selection->releaseRef();
    }
    TimedEvent* add(int32 part, double start, double length, int32 vertical = 0)
    {
        return project.addEvent(parts[part], start, length, vertical);
    }
    void select(std::initializer_list<MEvent*> events)
    {
        // Emptying first makes each call replace the selection, so a test can call this repeatedly
        // without events of an earlier step staying selected.
        selection->removeAll();
        for (MEvent* event : events)
            selection->add(event);
    }
    // Starts, lengths, rows and flags of every event, and the selection.
    std::string snapshot() const
    {
        // The text is meant for comparison before and after a call. A muted or moved event changes
        // its entry, and the bar after each part makes a move from one part to the other visible
        // too. std::to_string writes six decimals, so a start of 1.0 reads "1.000000" and a shift
        // below about a millionth goes unnoticed.
        std::string text;
        for (MContext* part : parts)
        {
            MDataNode* node = part->getContentNode();
            for (int32 i = 0; i < node->count(); ++i)
            {
                MEvent* event = node->eventAt(i);
                text += std::to_string(event->getStart()) + "/" + std::to_string(event->getLength()) + "/" +
                        std::to_string(event->getVertical()) + "/" + std::to_string(event->getFlags()) + " ";
            }
            text += "| ";
        }
        return text + std::to_string(selection->count());
    }

    // The project is declared before the unit, so it is destroyed after it and the parts the unit
    // refers to are still there when the unit goes.
    EditProject project;
    MContext* parts[2];
    ProbeUnit unit;
    MEventSelection* selection;
};

// A pool that refuses one transfer matrix, or every one when none is named.
class RefusingPool : public ModelTesting::TestPool
{
public:
    using ModelTesting::TestPool::TestPool;
    // With refused null the expression is false for whatever matrix comes in. With a matrix named,
    // that one alone yields false and others yield true, which lets a test fail the second of two
    // imports.
    bool importTransfer(MTransferMatrix* matrix) override { return refused && matrix != refused; }
    MTransferMatrix* refused = nullptr;
};

// An event whose snap point lies half a second after its start.
class SnappedEvent : public TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(SnappedEvent, TimedEvent)
    using TimedEvent::TimedEvent;
    SnappedEvent(const SnappedEvent& other) = default;
    // An event starting at 2.0 thus snaps at 2.5. To bring that point to 10.0, a paste has to
    // start the event at 9.5.
    double getSnapOffset() const override { return 0.5; }
};

// Changes the fixture's selection as a side effect: after two calls only the events of the second
// are selected. The result may be null, and otherwise the caller owns a reference and has to
// release it.
MTransferMatrix* matrixOf(EditsFixture& f, std::initializer_list<MEvent*> events)
{
    f.select(events);
    return f.unit.buildTransferMatrix(f.selection);
}

std::vector<double> trackStarts(MTransferTrack* track)
{
    // A null track gives an empty list, so a failed lookup shows up as a mismatch in the
    // comparison instead of a crash. The starts are those stored in the matrix, which count from
    // the start of its range and not from the project's.
    std::vector<double> starts;
    for (MEvent* event = track ? track->getFirstEvent() : nullptr; event;
         event = static_cast<MEvent*>(event->getNext()))
        starts.push_back(event->getStart());
    return starts;
}

} // namespace

TEST(MEditUnitEdits, MuteNamesItsStepByWhatChangedAndLeavesProtectedTracksAlone)
{
    // The member test holds the expected answer of the query, and an empty title stands for a run
    // that makes no undo step.
    struct Case
    {
        const char* what;
        int32 mode;
        bool firstMuted;
        bool secondMuted;
        bool lockSecondTrack;
        int32 test;
        const char* title;
        bool firstAfter;
        bool secondAfter;
    };
    // In the toggle case one event is muted and one is not, so both flip and the step carries the
    // combined name. In the last case the first event is muted already and the second is protected
    // by its track, so nothing is left to change and the query answers 0.
    for (const Case& c : {
             Case{"toggle both", MEditUnit::kToggleMute, true, false, false, 1, "Mute / Unmute Events", false,
                  true},
             Case{"mute the unmuted", MEditUnit::kMute, true, false, false, 1, "Mute Events", true, true},
             Case{"unmute the muted", MEditUnit::kUnmute, true, false, false, 1, "Unmute Events", false,
                  false},
             Case{"all muted already", MEditUnit::kMute, true, true, false, 0, "", true, true},
             Case{"the other on a locked track", MEditUnit::kMute, true, false, true, 0, "", true, false},
         })
    {
        SCOPED_TRACE(c.what);
        EditsFixture f;
        TimedEvent* first = f.add(0, 1.0, 1.0);
        TimedEvent* second = f.add(1, 1.0, 1.0);
        // The starting state is set directly on the events and makes no step, so the undo count
        // further down reflects the mute call alone.
        first->setMuted(c.firstMuted);
        second->setMuted(c.secondMuted);
        // The lock is put on the track, not on the event, so the case shows that the unit looks at
        // the event's surroundings as well.
        if (c.lockSecondTrack) f.project.tracks[1]->setLockFlag(MEvent::kLocked, true);
        f.select({first, second});
        EXPECT_EQ(f.unit.muteSelection(nullptr, c.mode, true), c.test);
        EXPECT_EQ(first->isMuted(), c.firstMuted) << "the test changes nothing";
        // The real run answers 1 even in the two cases where the query said 0. The return value
        // therefore does not tell whether a step was made; the undo count and the title do.
        EXPECT_EQ(f.unit.muteSelection(nullptr, c.mode, false), 1);
        EXPECT_EQ(first->isMuted(), c.firstAfter);
        EXPECT_EQ(second->isMuted(), c.secondAfter);
        EXPECT_EQ(f.project.lastTitle(), c.title);
        EXPECT_EQ(f.project.undoCount(), *c.title ? 1 : 0);
        // Without a step there is nothing to undo, so the way back is checked only where a title
        // is expected.
        if (*c.title)
        {
            ASSERT_TRUE(f.project.undo());
            EXPECT_EQ(first->isMuted(), c.firstMuted);
            EXPECT_EQ(second->isMuted(), c.secondMuted);
        }
    }
    EditsFixture f;
    // The answer -1 differs from the 0 above: 0 means there is nothing to change, while -1 comes
    // back here before any event has been added or selected.
    f.unit.inView = false;
    EXPECT_EQ(f.unit.muteSelection(nullptr, MEditUnit::kMute, true), -1) << "outside a time view";
}

TEST(MEditUnitEdits, DeleteLaterTakesWhatStartsAtThePositionAndKeepsWhatReachesPastIt)
{
    EditsFixture f;
    // The event reaches from 3.5 to 5.5 and so sounds across the position 4.0, yet it stays whole
    // because its start lies before it. The next one starts exactly at 4.0 and is taken, so the
    // limit is inclusive.
    f.add(0, 3.5, 2.0);
    f.add(0, 4.0, 1.0);
    f.add(0, 6.0, 1.0);
    TimedEvent* kept = f.add(0, 7.0, 1.0);
    // This one starts after the position too, and its flag alone keeps it from being deleted.
    kept->setRemovable(false);
    f.add(1, 5.0, 1.0);
    EXPECT_TRUE(f.unit.deleteFrom(4.0));
    EXPECT_EQ(f.project.startsIn(f.parts[0]), (std::vector<double>{3.5, 7.0}));
    EXPECT_EQ(f.project.startsIn(f.parts[1]), std::vector<double>{5.0}) << "only the current context";
    EXPECT_EQ(f.project.lastTitle(), "Delete");
    ASSERT_TRUE(f.project.undo());
    // Both deleted events return with a single undo, so the deletion of several events is one
    // step.
    EXPECT_EQ(f.project.startsIn(f.parts[0]), (std::vector<double>{3.5, 4.0, 6.0, 7.0}));

    // A unit without contexts has nothing to delete and still answers true, so the result is no
    // sign that an event was removed.
    ProbeUnit empty;
    EXPECT_TRUE(empty.deleteFrom(0.0));
}

TEST(MEditUnitEdits, CopyToTracksLandsOnTheWholeMusicalPositionOfThePartFoundThere)
{
    // The second track holds only the parts of the test.
    EditsFixture f(0);
    // The source part starts at 0.0, so positions converted through it can also be used as the
    // starts of the new parts. Writing the test in ticks keeps the whole-number landings readable.
    MContext* source = f.parts[0];
    // The second track's parts in ticks: [5, 10) and [14, 20).
    auto seconds = [&](double ticks) { return source->musicalToLocal(ticks); };
    MContext* early = f.project.addPart(1, seconds(5), seconds(10) - seconds(5));
    MContext* late = f.project.addPart(1, seconds(14), seconds(20) - seconds(14));
    struct Case
    {
        const char* what;
        double ticks;
        MContext* part;
        int32 landsAt;
    };
    // The landing tick is the whole part of the event's tick: 7.9 gives 7 and 12.2 gives 12. The
    // part is the one that contains the tick, or else the one before it, so 12.2 in the gap from
    // 10 to 14 goes to the early part. With no part before it, as at 2.5, the first part takes the
    // event.
    for (const Case& c :
         {Case{"inside a part", 7.9, early, 7}, Case{"in a gap", 12.2, early, 12},
          Case{"before every part", 2.5, early, 2}, Case{"in the later part", 15.0, late, 15}})
    {
        SCOPED_TRACE(c.what);
        // Three events share one position and differ only in their flags. If the target gains
        // exactly one event, the other two were filtered out because of those flags.
        TimedEvent* event = f.add(0, seconds(c.ticks), 0.0);
        TimedEvent* notCopyable = f.add(0, seconds(c.ticks), 0.0);
        notCopyable->setRecordable(false);
        TimedEvent* recording = f.add(0, seconds(c.ticks), 0.0);
        recording->setRecording(true);
        // The events of earlier rounds remain in the source part, since the undo removes only the
        // copy. Selecting anew keeps them out of this round.
        f.select({event, notCopyable, recording});
        // The action refers to this list, which lives on the stack to the end of the round and so
        // outlasts the action released below.
        CmArray targets;
        targets.add(f.project.tracks[1]);
        auto* action = new GAction("Edit", "Copy To Tracks");
        action->setObject("Track List", &targets, false);
        const int32 before = c.part->getContentNode()->count();
        // The same action serves the query and the real run, which differ only in the last
        // argument.
        EXPECT_EQ(f.unit.copyToTracks(f.selection, action, true), 1);
        EXPECT_EQ(c.part->getContentNode()->count(), before) << "the test copies nothing";
        EXPECT_EQ(f.unit.copyToTracks(f.selection, action, false), 1);
        action->releaseRef();
        EXPECT_EQ(f.project.lastTitle(), "Copy");
        ASSERT_EQ(c.part->getContentNode()->count(), before + 1)
            << "events that may not be copied or edited stay";
        // The expected start is converted through the target part, because its events are stored
        // in that part's local time and not in the source's. The tolerance absorbs rounding from
        // the conversions.
        bool found = false;
        for (double start : f.project.startsIn(c.part))
            found = found || std::abs(start - c.part->musicalToLocal(c.landsAt)) < 1e-9;
        EXPECT_TRUE(found);
        // Undoing brings the target part back to its former count, so the next case does not find
        // this copy there.
        ASSERT_TRUE(f.project.undo());
        EXPECT_EQ(c.part->getContentNode()->count(), before);
    }
}

TEST(MEditUnitEdits, TheTransferMatrixOfARangeCutsItsCopiesAtBothEnds)
{
    EditsFixture f;
    // The events cover 1 to 11, 5 to 6, 8 to 12 and 2 to 3. The last may not be copied, and its
    // early start would show in the range if it were counted.
    TimedEvent* across = f.add(0, 1.0, 10.0);
    TimedEvent* inside = f.add(0, 5.0, 1.0);
    TimedEvent* other = f.add(1, 8.0, 4.0);
    TimedEvent* notCopyable = f.add(1, 2.0, 1.0);
    notCopyable->setRecordable(false);

    // Outside range mode the range is the union of the copyable events.
    std::unique_ptr<MTransferMatrix, void (*)(MTransferMatrix*)> plain(
        matrixOf(f, {inside, other, notCopyable}), [](MTransferMatrix* m) { m->releaseRef(); });
    // The custom deleter drops the reference when the pointer leaves scope, so a failing ASSERT,
    // which returns from the test at once, does not leak the matrix.
    ASSERT_NE(plain, nullptr);
    // The range runs from the first start, 5.0, to the last end, 8.0 + 4.0 = 12.0. The event at
    // 2.0 would have pulled the start down to 2.0.
    EXPECT_DOUBLE_EQ(plain->getLinearRange().getStart(), 5.0);
    EXPECT_DOUBLE_EQ(plain->getLinearRange().getEnd(), 12.0);
    ASSERT_EQ(plain->countTracks(), 2);
    // Starts are stored relative to the range: 5.0 - 5.0 = 0.0 on the first track and 8.0 - 5.0 =
    // 3.0 on the second. This keeps the distance between tracks when the matrix is pasted
    // elsewhere.
    EXPECT_EQ(trackStarts(static_cast<MTransferTrack*>(plain->getTracks().at(0))), std::vector<double>{0.0});
    EXPECT_EQ(trackStarts(static_cast<MTransferTrack*>(plain->getTracks().at(1))), std::vector<double>{3.0});

    // A range selection [3, 7]: the event across both ends is cut at both.
    auto* range = new ProbeRange(3.0, 7.0);
    range->list.add(across);
    range->list.add(inside);
    std::unique_ptr<MTransferMatrix, void (*)(MTransferMatrix*)> cut(
        f.unit.buildTransferMatrix(range), [](MTransferMatrix* m) { m->releaseRef(); });
    ASSERT_NE(cut, nullptr);
    // Both listed events are on the first track, so the second gets no transfer track.
    ASSERT_EQ(cut->countTracks(), 1);
    auto* track = static_cast<MTransferTrack*>(cut->getTracks().at(0));
    ASSERT_EQ(track->countEvents(), 2);
    // The copy of the event from 1 to 11 is cut to 3 to 7. It starts at 0.0 relative to the range
    // and keeps a length of 7.0 - 3.0 = 4.0.
    MEvent* copy = track->getFirstEvent();
    EXPECT_DOUBLE_EQ(copy->getStart(), 0.0);
    EXPECT_DOUBLE_EQ(copy->getLength(), 4.0);
    EXPECT_DOUBLE_EQ(across->getStart(), 1.0) << "the document keeps its event";
    EXPECT_DOUBLE_EQ(across->getLength(), 10.0);
    range->list.ownership = 0;
    range->releaseRef();

    f.select({notCopyable});
    EXPECT_EQ(f.unit.buildTransferMatrix(f.selection), nullptr) << "no transfer track: none";
    ProbeUnit empty;
    EXPECT_EQ(empty.buildTransferMatrix(f.selection), nullptr);
}

TEST(MEditUnitEdits, PastingAGroupAtARowKeepsItsSpreadAboveZero)
{
    // The rows are the expected vertical values of the pasted events in ascending order.
    struct Case
    {
        const char* what;
        int32 flags;
        std::vector<int32> rows;
    };
    // The copied rows are 10 and 15, five apart, and the target row is 3. With the highest on row
    // 3 the lower would fall to -2, so the pair moves up by two to 0 and 5. With the lowest on row
    // 3 they land on 3 and 8 and need no correction.
    for (const Case& c : {Case{"highest on the row", 0, {0, 5}},
                          Case{"lowest on the row", MEditUnit::kPasteAnchorLowest, {3, 8}}})
    {
        SCOPED_TRACE(c.what);
        EditsFixture f;
        TimedEvent* low = f.add(0, 1.0, 1.0, 10);
        TimedEvent* high = f.add(0, 2.0, 1.0, 15);
        MTransferMatrix* matrix = matrixOf(f, {low, high});
        ASSERT_NE(matrix, nullptr);
        auto* macro = new MMacroCommand;
        // The value -1.0 cannot be a result of this paste, so the check below proves that the call
        // wrote the position it used.
        double used = -1.0;
        EXPECT_TRUE(f.unit.pasteTransfer(matrix, 10.0, macro, 3, c.flags, 0, &used, nullptr));
        EXPECT_DOUBLE_EQ(used, 10.0);
        EXPECT_EQ(f.project.startsIn(f.parts[0]).size(), 2u) << "the preparer executes nothing";
        // pasteTransfer only collects commands in the macro; this call carries them out as one
        // step. The caller keeps its own reference to the macro and releases it afterwards.
        ASSERT_TRUE(MMacroCommand::executeIfNotEmpty(macro, u"Paste", f.project.tree.root));
        macro->releaseRef();
        std::vector<int32> rows;
        // The originals start at 1.0 and 2.0 and the pasted events at 10.0 and 11.0, so the limit
        // of 10.0 picks out the pasted ones. Sorting then makes the comparison independent of the
        // order in the node.
        MDataNode* node = f.parts[0]->getContentNode();
        for (int32 i = 0; i < node->count(); ++i)
            if (node->eventAt(i)->getStart() >= 10.0) rows.push_back(node->eventAt(i)->getVertical());
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows);
        matrix->releaseRef();
    }
}

TEST(MEditUnitEdits, PastingOneTrackBySnapPointMovesThePositionEarlier)
{
    EditsFixture f;
    // The fixture's add creates plain events, so this one, which needs its own snap offset, is
    // built here and inserted directly.
    auto* snapped = new SnappedEvent(2.0, 1.0);
    ASSERT_TRUE(Tree::insert(f.parts[0]->getContentNode(), snapped));
    MTransferMatrix* matrix = matrixOf(f, {snapped});
    ASSERT_NE(matrix, nullptr);
    auto* macro = new MMacroCommand;
    double used = -1.0;
    // The two flags are combined so that one paste covers both the alignment and the selection of
    // the result.
    EXPECT_TRUE(f.unit.pasteTransfer(matrix, 10.0, macro, -1,
                                     MEditUnit::kPasteAlignSnapPoint | MEditUnit::kPasteSelectPasted, 0,
                                     &used, nullptr));
    // The snap point, not the start, lands on 10.0, so the event starts at 10.0 - 0.5 = 9.5. The
    // position comes back through the pointer because it differs from the one asked for.
    EXPECT_DOUBLE_EQ(used, 9.5);
    // Both notices, and the deselection checked next, happen while the paste is prepared, before
    // the macro has run.
    EXPECT_EQ(f.unit.notices, (std::vector<std::string>{"will", "did"}));
    EXPECT_FALSE(snapped->isSelected()) << "only the pasted events are selected";
    ASSERT_TRUE(MMacroCommand::executeIfNotEmpty(macro, u"Paste", f.project.tree.root));
    macro->releaseRef();
    EXPECT_EQ(f.project.startsIn(f.parts[0]), (std::vector<double>{2.0, 9.5}));
    // The pasted event entered the document through the macro, so the selection is invalidated
    // first and then answers for the state after it.
    f.selection->invalidate();
    ASSERT_EQ(f.selection->count(), 1);
    std::vector<MEvent*> selected;
    f.selection->collectEvents(selected);
    EXPECT_DOUBLE_EQ(selected[0]->getStart(), 9.5);
    matrix->releaseRef();
}

TEST(MEditUnitEdits, APasteIntoTheEditorItCameFromGoesBackToItsOwnContext)
{
    EditsFixture f;
    // The event comes from the second part on purpose, because the first part is what a paste
    // falls back to. Landing in the second one thus shows that the origin was recognised.
    TimedEvent* second = f.add(1, 1.0, 1.0);
    MTransferMatrix* matrix = matrixOf(f, {second});
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->sourceEvent, f.parts[0]->getOwner()) << "the matrix knows the editor's current owner";
    struct Case
    {
        const char* what;
        MContext* target;
        MEvent* source;
        int32 into;
    };
    // The origin counts only when the matrix names this editor's owner and no target is given. In
    // the third case the origin matches as well, but the given target wins and the event goes to
    // the first part.
    for (const Case& c : {Case{"the editor it came from", nullptr, f.parts[0]->getOwner(), 1},
                          Case{"another editor: the first that accepts", nullptr, nullptr, 0},
                          Case{"a target given", f.parts[0], f.parts[0]->getOwner(), 0}})
    {
        SCOPED_TRACE(c.what);
        matrix->sourceEvent = c.source;
        // The pastes of earlier cases stay in the parts, so the counts are taken afresh for each
        // case. The same matrix serves all three, since pasting does not use it up.
        const size_t before[2] = {f.project.startsIn(f.parts[0]).size(),
                                  f.project.startsIn(f.parts[1]).size()};
        auto* macro = new MMacroCommand;
        EXPECT_TRUE(f.unit.pasteTransfer(matrix, 10.0, macro, -1, 0, 0, nullptr, c.target));
        ASSERT_TRUE(MMacroCommand::executeIfNotEmpty(macro, u"Paste", f.project.tree.root));
        macro->releaseRef();
        EXPECT_EQ(f.project.startsIn(f.parts[c.into]).size(), before[c.into] + 1);
        // The index 1 - c.into names the other part, which must not gain an event.
        EXPECT_EQ(f.project.startsIn(f.parts[1 - c.into]).size(), before[1 - c.into]);
    }
    matrix->releaseRef();
}

TEST(MEditUnitEdits, APasteFailsWhenThePoolRefusesOrNoSelectionIsShown)
{
    EditsFixture f;
    MTransferMatrix* matrix = matrixOf(f, {f.add(0, 1.0, 1.0)});
    ASSERT_NE(matrix, nullptr);
    auto* macro = new MMacroCommand;
    // Selecting the pasted events needs a selection to put them in, so the paste fails without
    // one. It fails before notifying the view: the list checked below holds a single pair, which
    // belongs to the second attempt.
    f.unit.selection = nullptr;
    EXPECT_FALSE(
        f.unit.pasteTransfer(matrix, 5.0, macro, -1, MEditUnit::kPasteSelectPasted, 0, nullptr, nullptr));
    f.unit.selection = f.selection;
    f.project.tree.root->setPool(new RefusingPool(f.project.tree.root));
    // The root has taken hold of the pool by now, so the reference from its creation can be
    // dropped.
    f.project.tree.root->getPool()->releaseRef();
    EXPECT_FALSE(
        f.unit.pasteTransfer(matrix, 5.0, macro, -1, MEditUnit::kPasteSelectPasted, 0, nullptr, nullptr));
    EXPECT_EQ(f.unit.notices, (std::vector<std::string>{"will", "did"}))
        << "the view hears the end also on failure";
    // A refused paste leaves no half-filled macro behind, and the selection goes back to
    // notifying, so a caller can carry on with both.
    EXPECT_TRUE(macro->isEmpty());
    EXPECT_TRUE(f.selection->isNotifying());

    // The clipboard's paste then executes nothing and answers -1.
    UClipboard::getInstance()->dropItems();
    UClipboard::getInstance()->add(matrix);
    // The fifth argument makes the call a query; the fourth asks for time to be inserted and the
    // sixth for a paste at the origin. The query answers 1 although the pool will refuse, so a
    // caller must still check the result of the real paste.
    EXPECT_EQ(f.unit.pasteClipboard(f.selection, 5.0, nullptr, false, true, false, nullptr), 1);
    EXPECT_EQ(f.unit.pasteClipboard(f.selection, 5.0, nullptr, false, false, false, nullptr), -1);
    EXPECT_EQ(f.project.undoCount(), 0);
    // The clipboard is one shared instance, so it is emptied before the test ends to keep the
    // matrix out of other tests.
    UClipboard::getInstance()->dropItems();
    macro->releaseRef();
    matrix->releaseRef();
    // Without a context the paste answers false even with a null matrix and a null macro.
    ProbeUnit empty;
    EXPECT_FALSE(empty.pasteTransfer(nullptr, 0.0, nullptr, -1, 0, 0, nullptr, nullptr));
}

TEST(MEditUnitEdits, PastingTheClipboardIntoARangeMovesTheRangeInTheSameStep)
{
    EditsFixture f;
    MTransferMatrix* matrix = matrixOf(f, {f.add(0, 1.0, 2.0)});
    ASSERT_NE(matrix, nullptr);
    UClipboard::getInstance()->dropItems();
    UClipboard::getInstance()->add(matrix);
    // The range is one second long and the copied material two, so the end has to move for the
    // range to cover the paste.
    auto* range = new ProbeRange(6.0, 7.0);
    f.unit.selection = range;
    // The position passed is 0.0, but the range selection's own start takes precedence and the
    // event lands at 6.0.
    EXPECT_EQ(f.unit.pasteClipboard(range, 0.0, nullptr, false, false, false, nullptr), 1);
    EXPECT_EQ(f.project.undoCount(), 1);
    EXPECT_EQ(f.project.lastTitle(), "Paste");
    EXPECT_EQ(f.project.startsIn(f.parts[0]), (std::vector<double>{1.0, 6.0}))
        << "pasted at the range's start";
    EXPECT_DOUBLE_EQ(range->start, 6.0);
    // The new end is the paste position plus the length of the matrix, 6.0 + 2.0 = 8.0. The undo
    // count of 1 shows that the paste and the change of the range share one step.
    EXPECT_DOUBLE_EQ(range->end, 8.0) << "the range covers the pasted material";
    ASSERT_TRUE(f.project.undo());
    EXPECT_EQ(f.project.startsIn(f.parts[0]), std::vector<double>{1.0});
    EXPECT_DOUBLE_EQ(range->end, 7.0) << "undo restores the old range";
    ASSERT_TRUE(f.project.tree.root->history->redo());
    EXPECT_EQ(f.project.startsIn(f.parts[0]), (std::vector<double>{1.0, 6.0}));
    EXPECT_DOUBLE_EQ(range->end, 8.0) << "redo moves it again";
    UClipboard::getInstance()->dropItems();
    // The unit must not keep pointing at the range once its reference is released, so the
    // fixture's selection is shown again first.
    f.unit.selection = f.selection;
    range->releaseRef();
    matrix->releaseRef();
}

TEST(MEditUnitEdits, PasteTimeMovesWhatFollowsThePositionInTheSameStep)
{
    EditsFixture f;
    // The source runs from 1.0 to 3.0, so the matrix covers two seconds. The events at 5.0 show in
    // which parts time is inserted.
    TimedEvent* source = f.add(0, 1.0, 2.0);
    f.add(0, 5.0, 1.0);
    f.add(1, 5.0, 1.0);
    MTransferMatrix* matrix = matrixOf(f, {source});
    ASSERT_NE(matrix, nullptr);
    UClipboard::getInstance()->dropItems();
    UClipboard::getInstance()->add(matrix);
    // The fourth argument asks for inserted time. Two seconds open at 4.0, so the event at 5.0
    // moves to 7.0 and the pasted one takes 4.0, while the source before the position stays at
    // 1.0.
    EXPECT_EQ(f.unit.pasteClipboard(f.selection, 4.0, nullptr, true, false, false, nullptr), 1);
    EXPECT_EQ(f.project.undoCount(), 1);
    EXPECT_EQ(f.project.lastTitle(), "Paste");
    EXPECT_EQ(f.project.startsIn(f.parts[0]), (std::vector<double>{1.0, 4.0, 7.0}))
        << "the time of the matrix's range goes in at the position, the paste into it";
    EXPECT_EQ(f.project.startsIn(f.parts[1]), std::vector<double>{5.0}) << "only the context pasted into";
    f.selection->invalidate();
    std::vector<MEvent*> selected;
    f.selection->collectEvents(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_DOUBLE_EQ(selected[0]->getStart(), 4.0) << "the pasted event alone is selected";
    // One undo removes the pasted event and closes the inserted time again.
    ASSERT_TRUE(f.project.undo());
    EXPECT_EQ(f.project.startsIn(f.parts[0]), (std::vector<double>{1.0, 5.0}));
    UClipboard::getInstance()->dropItems();
    matrix->releaseRef();
}

TEST(MEditUnitEdits, AClipboardPasteThatFailsPartWayExecutesNothing)
{
    // The first matrix pastes, the second is refused: the whole paste goes,
    // with the range that would have followed it.
    EditsFixture f;
    // Each matrix is built from its own selection, and the second call's change of selection does
    // not affect the first matrix.
    MTransferMatrix* good = matrixOf(f, {f.add(0, 1.0, 2.0)});
    MTransferMatrix* refused = matrixOf(f, {f.add(1, 4.0, 1.0)});
    ASSERT_NE(good, nullptr);
    ASSERT_NE(refused, nullptr);
    auto* pool = new RefusingPool(f.project.tree.root);
    // Naming one matrix makes the pool accept the other, so the failure comes after part of the
    // paste has been prepared.
    pool->refused = refused;
    f.project.tree.root->setPool(pool);
    pool->releaseRef();
    UClipboard::getInstance()->dropItems();
    // The order matters: with the refused matrix first, the test would not reach the case where
    // earlier work has to be thrown away.
    UClipboard::getInstance()->add(good);
    UClipboard::getInstance()->add(refused);
    auto* range = new ProbeRange(6.0, 7.0);
    f.unit.selection = range;
    EXPECT_EQ(f.unit.pasteClipboard(range, 0.0, nullptr, false, true, false, nullptr), 1)
        << "the query cannot tell";
    // Both parts and both ends of the range are checked afterwards, because either could betray a
    // partial paste: the good matrix alone would have put an event at 6.0 and moved the end to
    // 8.0.
    EXPECT_EQ(f.unit.pasteClipboard(range, 0.0, nullptr, false, false, false, nullptr), -1);
    EXPECT_EQ(f.project.undoCount(), 0);
    EXPECT_EQ(f.project.startsIn(f.parts[0]), std::vector<double>{1.0});
    EXPECT_EQ(f.project.startsIn(f.parts[1]), std::vector<double>{4.0});
    EXPECT_DOUBLE_EQ(range->start, 6.0);
    EXPECT_DOUBLE_EQ(range->end, 7.0);

    // Either one alone pastes or fails on its own.
    UClipboard::getInstance()->dropItems();
    // The accepted matrix pastes under the same pool and range, so the failure above was due to
    // the second matrix and left nothing that blocks a later paste.
    UClipboard::getInstance()->add(good);
    EXPECT_EQ(f.unit.pasteClipboard(range, 0.0, nullptr, false, false, false, nullptr), 1);
    EXPECT_EQ(f.project.undoCount(), 1);
    EXPECT_DOUBLE_EQ(range->end, 8.0);
    UClipboard::getInstance()->dropItems();
    f.unit.selection = f.selection;
    range->releaseRef();
    good->releaseRef();
    refused->releaseRef();
}

TEST(MEditUnitEdits, EveryOperationAskedAsAQueryChangesNothing)
{
    // Each query runs with the event selection or a range selection shown;
    // the document, the selected flags and the range are compared before
    // and after, and the view must hear of no change.
    using Query = std::function<int32(EditsFixture&, ProbeRange*)>;
    // Emptying the clipboard on both sides keeps the queries independent of each other and lets
    // the caller release its item afterwards. A null item leaves the clipboard empty, which is
    // itself one of the cases.
    auto onClipboard = [](CmObject* item, const std::function<int32()>& query)
    {
        UClipboard::getInstance()->dropItems();
        if (item) UClipboard::getInstance()->add(item);
        const int32 answer = query();
        UClipboard::getInstance()->dropItems();
        return answer;
    };
    // The answer is stored before the action is released, and the list outlives the action. The
    // selection is a parameter so that the event selection and the range can take the same path.
    auto copyToTracks = [](EditsFixture& f, GSelection* selection)
    {
        CmArray targets;
        targets.add(f.project.tracks[1]);
        auto* action = new GAction("Edit", "Copy To Tracks");
        action->setObject("Track List", &targets, false);
        const int32 answer = f.unit.copyToTracks(selection, action, true);
        action->releaseRef();
        return answer;
    };
    // Building has no query flag, so the matrix is really built and released, and its existence
    // becomes the answer. What matters here is that cutting events to a range leaves the document
    // as it was.
    auto matrixBuilt = [](EditsFixture& f, GSelection* selection)
    {
        MTransferMatrix* matrix = f.unit.buildTransferMatrix(selection);
        if (!matrix) return 0;
        matrix->releaseRef();
        return 1;
    };
    // The helper is captured by value because the resulting lambdas are stored in the case table
    // and must not depend on a reference. The inner lambda may capture by reference, since it runs
    // before this call returns.
    auto pasteQuery = [onClipboard](EditsFixture& f, GSelection* selection, CmObject* item, bool atOrigin)
    {
        return onClipboard(
            item,
            [&] { return f.unit.pasteClipboard(selection, 3.0, nullptr, false, true, atOrigin, nullptr); });
    };
    struct Case
    {
        const char* what;
        bool rangeShown;
        Query query;
        int32 answer;
    };
    // The answer -1 marks what the unit does not take on: muting and inverting while a range is
    // shown, a loose event pasted at its origin, and an empty clipboard. Copying and building a
    // matrix work with either kind of selection.
    const std::vector<Case> cases = {
        {"mute", false,
         [](EditsFixture& f, ProbeRange*) { return f.unit.muteSelection(nullptr, MEditUnit::kMute, true); },
         1},
        {"unmute", false,
         [](EditsFixture& f, ProbeRange*) { return f.unit.muteSelection(nullptr, MEditUnit::kUnmute, true); },
         1},
        {"toggle", false,
         [](EditsFixture& f, ProbeRange*)
         { return f.unit.muteSelection(nullptr, MEditUnit::kToggleMute, true); },
         1},
        {"mute over a range", true,
         [](EditsFixture& f, ProbeRange*) { return f.unit.muteSelection(nullptr, MEditUnit::kMute, true); },
         -1},
        {"invert", false, [](EditsFixture& f, ProbeRange*) { return f.unit.invertSelection(true); }, 1},
        {"invert over a range", true,
         [](EditsFixture& f, ProbeRange*) { return f.unit.invertSelection(true); }, -1},
        {"copy to tracks", false,
         [copyToTracks](EditsFixture& f, ProbeRange*) { return copyToTracks(f, f.selection); }, 1},
        {"copy a range to tracks", true,
         [copyToTracks](EditsFixture& f, ProbeRange* range) { return copyToTracks(f, range); }, 1},
        {"transfer matrix of the selection", false,
         [matrixBuilt](EditsFixture& f, ProbeRange*) { return matrixBuilt(f, f.selection); }, 1},
        {"transfer matrix of the range", true,
         [matrixBuilt](EditsFixture& f, ProbeRange* range) { return matrixBuilt(f, range); }, 1},
        {"paste a matrix", false,
         [pasteQuery](EditsFixture& f, ProbeRange*)
         {
             MTransferMatrix* matrix = f.unit.buildTransferMatrix(f.selection);
             const int32 answer = pasteQuery(f, f.selection, matrix, false);
             matrix->releaseRef();
             return answer;
         },
         1},
        {"paste a matrix into the range", true,
         [pasteQuery](EditsFixture& f, ProbeRange* range)
         {
             // The matrix comes from the event selection even though the range is shown; the range
             // serves only as the place to paste into.
             MTransferMatrix* matrix = f.unit.buildTransferMatrix(f.selection);
             const int32 answer = pasteQuery(f, range, matrix, false);
             matrix->releaseRef();
             return answer;
         },
         1},
        {"paste an event a context takes", false,
         [pasteQuery](EditsFixture& f, ProbeRange*)
         {
             // This event belongs to no part and goes on the clipboard without a matrix, so the
             // query has to find a context that accepts it.
             auto* loose = new TimedEvent(0.0, 1.0);
             const int32 answer = pasteQuery(f, f.selection, loose, false);
             loose->releaseRef();
             return answer;
         },
         1},
        {"paste an event at its origin", false,
         [pasteQuery](EditsFixture& f, ProbeRange*)
         {
             // The event is the same as in the case before and only the origin flag differs, so
             // the flag alone turns the answer from 1 to -1.
             auto* loose = new TimedEvent(0.0, 1.0);
             const int32 answer = pasteQuery(f, f.selection, loose, true);
             loose->releaseRef();
             return answer;
         },
         -1},
        {"paste of an empty clipboard", false,
         [pasteQuery](EditsFixture& f, ProbeRange*) { return pasteQuery(f, f.selection, nullptr, false); },
         -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a new fixture, so a query that did change something would not disturb the
        // cases after it.
        EditsFixture f;
        TimedEvent* muted = f.add(0, 1.0, 1.0, 2);
        // One selected event is muted and the other is not, so the mute, unmute and toggle queries
        // each find something they could change.
        muted->setMuted(true);
        TimedEvent* plain = f.add(1, 3.0, 1.0, 4);
        TimedEvent* across = f.add(1, 6.0, 4.0);
        f.select({muted, plain});
        // The range from 2.0 to 7.0 contains the event at 3.0 and cuts the one from 6.0 to 10.0.
        // If the cut reached the document, that event's length would fall from 4.0 to 1.0 in the
        // snapshot.
        auto* range = new ProbeRange(2.0, 7.0);
        range->list.add(plain);
        range->list.add(across);
        if (c.rangeShown) f.unit.selection = range;
        // The lambda reads the fixture and the range by reference at each call, so calling it
        // again after the query gives the new state.
        auto state = [&] {
            return f.snapshot() + " [" + std::to_string(range->start) + ", " + std::to_string(range->end) +
                   "]";
        };
        const std::string before = state();
        const int32 undo = f.project.undoCount();
        EXPECT_EQ(c.query(f, range), c.answer);
        // The state and the undo count are checked separately: a change made outside the history
        // would leave the count alone, and an empty step would leave the state alone.
        EXPECT_EQ(state(), before);
        EXPECT_EQ(f.project.undoCount(), undo);
        EXPECT_TRUE(f.unit.notices.empty()) << "the view heard of no change";
        f.unit.selection = f.selection;
        range->releaseRef();
    }
}

TEST(MEditUnitEdits, ColourGoesToEverySelectedEventInOneStep)
{
    EditsFixture f;
    TimedEvent* first = f.add(0, 1.0, 1.0);
    TimedEvent* second = f.add(1, 1.0, 1.0);
    f.select({first, second});
    auto* action = new GAction("Color", "Apply");
    // The colour travels in the action as an index, and the same index is read back from each
    // event below.
    action->setInt("ColorIndex", 3);
    EXPECT_EQ(f.unit.colorizeSelection(action), 1);
    action->releaseRef();
    EXPECT_EQ(f.project.undoCount(), 1);
    EXPECT_EQ(f.project.lastTitle(), "Colorize Events");
    for (MEvent* event : {static_cast<MEvent*>(first), static_cast<MEvent*>(second)})
    {
        // Starting from -1 keeps a failed read from passing as a colour index.
        int64 index = -1;
        EXPECT_TRUE(event->getInt(MEvent::kColorIndexId, index));
        EXPECT_EQ(index, 3);
    }
    ASSERT_TRUE(f.project.undo());
    int64 index = -1;
    // Undo removes the attribute instead of setting some default, so reading it fails, as it would
    // for an event that has not been coloured.
    EXPECT_FALSE(first->getInt(MEvent::kColorIndexId, index));
}

// A loose object of the clipboard is pasted as a copy each time: the
// clipboard keeps its own for the next paste, and the project never holds
// the same object twice.
TEST(MEditUnitEdits, ALooseObjectIsPastedAsANewCopyEachTime)
{
    EditsFixture f;
    auto* loose = new TimedEvent(0.0, 2.0, 7);
    // The matrix is assembled by hand from an event that was never part of a project, instead of
    // being built from a selection.
    auto* matrix = new MTransferMatrix;
    matrix->addTransferEvent(new MTransferEvent(loose));
    // The matrix holds its own reference from here on, so the pointer remains valid for the
    // comparison near the end.
    loose->releaseRef();
    for (double at : {4.0, 12.0})
    {
        SCOPED_TRACE(at);
        auto* macro = new MMacroCommand;
        // The row of -1 asks for no particular row, so the copies keep the row 7 of the original.
        // With no target given, both pastes go to the first part.
        EXPECT_TRUE(f.unit.pasteTransfer(matrix, at, macro, -1, 0, 0, nullptr, nullptr));
        ASSERT_TRUE(MMacroCommand::executeIfNotEmpty(macro, u"Paste", f.project.tree.root));
        macro->releaseRef();
    }
    MDataNode* node = f.parts[0]->getContentNode();
    std::vector<MEvent*> pasted;
    for (int32 i = 0; i < node->count(); ++i)
        pasted.push_back(node->eventAt(i));
    ASSERT_EQ(pasted.size(), 2u);
    // Distinct pointers rule out one object listed twice, which two equal sets of values would not
    // reveal.
    EXPECT_NE(pasted[0], pasted[1]);
    for (MEvent* event : pasted)
    {
        EXPECT_NE(event, loose) << "the clipboard's object stays out of the project";
        EXPECT_EQ(event->getVertical(), 7);
    }
    EXPECT_EQ(f.project.startsIn(f.parts[0]), (std::vector<double>{4.0, 12.0}));
    // Each paste ran in a macro of its own, so one undo takes back the second and leaves the first
    // at 4.0.
    ASSERT_TRUE(f.project.undo());
    EXPECT_EQ(f.project.startsIn(f.parts[0]), (std::vector<double>{4.0}));
    matrix->releaseRef();
}
