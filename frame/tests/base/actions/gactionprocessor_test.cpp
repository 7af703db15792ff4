// Undo histories: recording and uniting on an injected clock (also across a
// wrap of the 32-bit time), the undo limit, locking, the edit-menu updates,
// filtered and combined views, the open group of a macro, copies and the
// "Maximum Undo" value.

#include "actiontesting.h"

#include "base/actions/gmaxundovalue.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace actiontesting;

// Gives each test a history driven by a settable clock, two executors that mark their actions
// undoable, a dependent that records change codes and an application that counts menu updates.
class GActionProcessorTest : public ::testing::Test
{
protected:
    GActionProcessorTest()
    {
        // The time is a global shared by all tests here, so each one starts from the same value.
        gNow = 100000;
        history.setClock(&testClock);
        history.addDependent(&dependent);
    }
    ~GActionProcessorTest() override { history.removeDependent(&dependent); }

    // Performs a new action of the executor, `after` ms after the last.
    GAction* performAfter(int64 after, RecordingExecutor& executor, GActionProcessorBase& to)
    {
        // The clock moves before the action is performed, so the history sees the new time when it
        // records.
        gNow += after;
        GAction* action = makeAction(&executor);
        to.perform(action);
        // The caller gets a pointer without a reference of its own. It stays valid only while a
        // history or a group holds the action.
        action->releaseRef();
        return action;
    }
    // 10 seconds is far outside the 800 ms window for uniting, so these recordings stay separate
    // entries.
    GAction* performApart(RecordingExecutor& executor) { return performAfter(10000, executor, history); }

    // Members are destroyed in reverse order: the history goes first and releases its actions
    // while their executors and the log still exist.
    Log log;
    RecordingExecutor first{&log, "first"};
    RecordingExecutor second{&log, "second"};
    MenuApplication application;
    CountingDependent dependent;
    GActionProcessor history;
};

// An action is recorded only if executing it marked it undoable. One executor does so, the other
// does not.
TEST_F(GActionProcessorTest, PerformExecutesAndRecordsOnlyWhatBecameUndoable)
{
    GAction* action = makeAction(&first);
    EXPECT_FALSE(action->isUndoable());
    EXPECT_TRUE(history.perform(action));
    EXPECT_EQ(history.getUndoAction(), action);
    // One reference belongs to the test, the other to the history.
    EXPECT_EQ(action->getRefCount(), 2);
    action->releaseRef();

    RecordingExecutor idle(&log, "idle", false);
    GAction* nothing = makeAction(&idle);
    nothing->retain();
    // False means not recorded, although the action did run, as the log below shows. The unchanged
    // count of 2 proves that the history kept no reference.
    EXPECT_FALSE(history.perform(nothing));
    EXPECT_EQ(nothing->getRefCount(), 2);
    nothing->releaseRef();
    nothing->releaseRef();

    EXPECT_EQ(history.countUndo(), 1);
    EXPECT_EQ(dependent.codes, (std::vector<int32>{GActionProcessor::kChangeRecorded}));
    EXPECT_EQ(log, (Log{"Execute:first", "Execute:idle"}));

    EXPECT_TRUE(history.undo());
    EXPECT_TRUE(history.redo());
    EXPECT_EQ(log.back(), "Redo:first");
    // The codes for recording, undo and redo, in that order. The action that was not recorded sent
    // none.
    EXPECT_EQ(dependent.codes, (std::vector<int32>{1000, 1001, 1002}));
}

// Each case performs two actions of one executor and checks whether the second is offered for
// uniting. That takes a gap under 800 ms, no clock running backwards and a new action without
// children.
TEST_F(GActionProcessorTest, ARecordingCloseToThePreviousOneIsOfferedToItsExecutor)
{
    struct Case
    {
        // The two times at which the older and the newer action are performed.
        int64 previousAt;
        int64 now;
        bool withChild;
        // What the executor replies to "UniteActions", and whether it should be asked at all.
        bool answer;
        bool offered;
    };
    constexpr int64 kWrap = int64(1) << 32;
    // The gaps 799 and 800 mark the edge of the window. The gap of 3000000000 ms would be
    // -1294967296 as a signed 32-bit number and could pass for less than 800, so it must be told
    // apart from a real short gap.
    const Case cases[] = {
        {5000, 5000, false, true, true},
        {5000, 5799, false, true, true},
        {5000, 5800, false, true, false},
        {5000, 5100, true, true, false},
        {5000, 5100, false, false, true},
        // Across the wrap of the 32-bit time: 768 ms apart.
        {kWrap - 0x200, kWrap + 0x100, false, true, true},
        // Far apart, even where the 32-bit times differ by a negative amount.
        {0x7FFFFF00, 0x7FFFFF00 + 3000000000LL, false, true, false},
        // A clock that went back is far apart as well.
        {5000, 4000, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.previousAt << " -> " << c.now << " child " << c.withChild);
        Log seen;
        RecordingExecutor executor(&seen, "x");
        // A new history for each case, so that the last recording of the previous case plays no
        // part.
        GActionProcessor local;
        local.setClock(&testClock);
        executor.unite = c.answer;
        gNow = c.previousAt;
        GAction* older = makeAction(&executor);
        local.perform(older);
        gNow = c.now;
        GAction* newer = makeAction(&executor);
        if (c.withChild) newer->addSubAction(makeAction(&executor));
        local.perform(newer);

        const bool united = c.offered && c.answer;
        // The offer comes after the execution, so it is the last message if it was made; otherwise
        // the last one is "Execute:x".
        EXPECT_EQ(seen.back() == "UniteActions:x", c.offered);
        EXPECT_EQ(local.countUndo(), united ? 1 : 2);
        // When united, the older action stays on the stack and stands for both. The newer one is
        // not kept, which leaves only the test's reference.
        EXPECT_EQ(local.getUndoAction(), united ? older : newer);
        EXPECT_EQ(newer->getRefCount(), united ? 1 : 2);
        older->releaseRef();
        newer->releaseRef();
    }
}

// Uniting with the entry on top changes no stack and sends no code, while a real recording drops
// what could be redone.
TEST_F(GActionProcessorTest, AMergeLeavesTheRedoStackAndARecordingEmptiesIt)
{
    second.unite = true;
    GAction* kept = performApart(second);
    performApart(first);
    history.undo();
    ASSERT_EQ(history.countRedo(), 1);

    // Within the window of the undone recording: offered to the one below it.
    performAfter(100, second, history);
    // The time counts from the last recording, even though it was undone. "kept" was recorded at
    // 110000 and the undone action at 120000; the new one at 120100 is 10100 ms after "kept" but
    // only 100 ms after the last recording, so it is offered to "kept".
    EXPECT_EQ(history.countRedo(), 1);
    EXPECT_EQ(history.countUndo(), 1);
    EXPECT_EQ(history.getUndoAction(), kept);
    EXPECT_EQ(dependent.codes, (std::vector<int32>{1000, 1000, 1001}));

    second.unite = false;
    // The executor now refuses, so the action becomes an entry of its own and the redo stack is
    // emptied.
    performAfter(100, second, history);
    EXPECT_EQ(history.countRedo(), 0);
    EXPECT_EQ(history.countUndo(), 2);
}

// Adds four actions under each limit. They are marked undoable by hand because addAction is used
// here without executing them.
TEST_F(GActionProcessorTest, TheUndoLimitDropsTheOldestAtTheNextRecording)
{
    struct Case
    {
        int32 limit;
        int32 kept;
    };
    // Limit 3 drops the first of four, -1 keeps all of them, 0 refuses each one and 1 leaves just
    // the newest.
    for (const Case c : {Case{3, 3}, Case{-1, 4}, Case{0, 0}, Case{1, 1}})
    {
        SCOPED_TRACE(c.limit);
        // The limit is shared by all histories; the scope puts the old value back at the end of
        // each round.
        UndoLimitScope scope(c.limit);
        GActionProcessor local;
        GAction* oldest = nullptr;
        for (int i = 0; i < 4; ++i)
        {
            GAction* action = makeAction(&first);
            action->setUndoable(true);
            // An extra reference keeps the oldest action readable after the history has dropped
            // it.
            if (i == 0) (oldest = action)->retain();
            EXPECT_EQ(local.addAction(action), c.limit != 0);
            action->releaseRef();
            gNow += 10000;
        }
        EXPECT_EQ(local.countUndo(), c.kept);
        // Only without a limit does the history still hold the oldest action next to the test's
        // own reference.
        EXPECT_EQ(oldest->getRefCount(), c.limit == -1 ? 2 : 1);
        oldest->releaseRef();
    }
}

// An undo that cannot run must leave no trace: no code, no message to an executor and no menu
// update.
TEST_F(GActionProcessorTest, UndoOnAnEmptyOrALockedHistorySendsNothing)
{
    EXPECT_FALSE(history.undo());
    EXPECT_FALSE(history.redo());
    EXPECT_TRUE(dependent.codes.empty());
    EXPECT_EQ(application.deliver(), 0);

    performApart(first);
    // Delivers the update left by the recording, so that later counts concern the locks alone.
    application.deliver();
    dependent.codes.clear();
    log.clear();

    history.setLocked(true);
    EXPECT_TRUE(history.isLocked());
    EXPECT_FALSE(history.undo());
    // Locks are counted. This is the second one, so the first unlock brings the count from 2 to 1
    // and undo is still refused; only the next unlock frees the history.
    history.setLocked(true);
    history.setLocked(false);
    EXPECT_FALSE(history.undo());
    history.setLocked(false);
    EXPECT_FALSE(history.isLocked());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(dependent.codes.empty());
    EXPECT_EQ(history.countUndo(), 1);
    // Locking and the last unlock each told the menus.
    EXPECT_EQ(application.deliver(), 1);

    // An unlock without a lock does nothing: the next lock still locks.
    history.setLocked(false);
    // The count does not go below zero. At -1, the next lock would only bring it back to 0 and
    // leave the history open.
    EXPECT_EQ(history.getLockCount(), 0);
    history.setLocked(true);
    EXPECT_TRUE(history.isLocked());
    history.setLocked(false);
}

// Menu updates are posted as messages and delivered later, so several changes within one event can
// share a single update.
TEST_F(GActionProcessorTest, EditMenuUpdatesGoToTheApplicationOncePerEvent)
{
    performApart(first);
    performApart(second);
    history.undo();
    EXPECT_TRUE(application.waiting());
    // Two recordings and an undo came before this, yet only one update arrives.
    EXPECT_EQ(application.deliver(), 1);

    // Without the menu-updates bit changes post nothing.
    history.enableMenuUpdates(false, true);
    EXPECT_FALSE(history.hasMenuUpdates());
    history.redo();
    performApart(first);
    history.clear();
    EXPECT_EQ(application.deliver(), 0);

    // Switching on tells the menus (when asked) and the dependents (1).
    dependent.codes.clear();
    history.enableMenuUpdates(true, false);
    // The second argument decides whether switching on also tells the menus. Here it is false, so
    // only the dependents hear of it.
    EXPECT_EQ(application.deliver(), 0);
    history.enableMenuUpdates(false, false);
    history.setActive(true, true);
    EXPECT_EQ(application.deliver(), 1);
    // One code for each time the updates were switched on; switching them off in between sent
    // none.
    EXPECT_EQ(dependent.codes, (std::vector<int32>{1, 1}));
    // They are on already, so this changes nothing and posts nothing.
    history.setActive(true, true);
    EXPECT_EQ(application.deliver(), 0);
}

// Compares removing one action, removing by executor and clearing by the codes they send.
TEST_F(GActionProcessorTest, ClearingAndRemovingSendTheirCodes)
{
    GAction* older = performApart(first);
    GAction* newer = performApart(second);
    older->retain();
    EXPECT_TRUE(history.removeAction(older));
    // The history has released its reference; the one taken by the test is left.
    EXPECT_EQ(older->getRefCount(), 1);
    EXPECT_FALSE(history.removeAction(older));
    older->releaseRef();
    EXPECT_TRUE(history.removeActionsOf(&second));
    EXPECT_EQ(history.countUndo(), 0);
    (void)newer;
    history.clear();
    // Two recordings, two removals with code 1, then the clear. The failed removal sent nothing,
    // whereas clearing sends 1003 even though the history was already empty.
    EXPECT_EQ(dependent.codes, (std::vector<int32>{1000, 1000, 1, 1, 1003}));
}

// Accepts the actions whose own executor is the given object, compared by address. It takes no
// reference, so the executor must outlive it.
struct ExecutorIs : GActionIdentifier
{
    explicit ExecutorIs(CmObject* executor) : executor(executor) {}
    bool matches(GAction* action) override { return action->getExecutor() == executor; }
    CmObject* executor;
};

// Spreads actions over the undo stack, the redo stack and an open group, and then looks each of
// them up by its executor.
TEST_F(GActionProcessorTest, FindsInTheOpenGroupThenFromTheTopOfTheUndoThenTheRedoStack)
{
    RecordingExecutor inner(&log, "inner");
    gNow += 10000;
    // Has no executor of its own; it is recorded because its child becomes undoable.
    GAction* parent = makeAction(nullptr);
    GAction* child = makeAction(&inner);
    parent->addSubAction(child);
    history.perform(parent);
    parent->releaseRef();
    GAction* undone = performApart(second);
    history.undo();

    ExecutorIs byInner(&inner), bySecond(&second), byFirst(&first);
    EXPECT_EQ(history.findAction(byInner), child);
    // findAction returns the matching child itself, the top-level search the recorded entry that
    // contains it.
    EXPECT_EQ(history.findTopLevelAction(byInner), parent);
    // This action was undone, so it is found on the redo stack.
    EXPECT_EQ(history.findAction(bySecond), undone);
    EXPECT_EQ(history.findAction(byFirst), nullptr);

    // Removing the child takes the parent, which has no executor left.
    EXPECT_TRUE(history.removeAction(child));
    EXPECT_EQ(history.countUndo(), 0);

    auto* group = new GAction("Macro", "Steps");
    ASSERT_TRUE(GActionProcessorBase::openGroup(group));
    GAction* grouped = performApart(first);
    // The history's own stacks are empty here; the match comes from the open group.
    EXPECT_EQ(history.findAction(byFirst), grouped);
    EXPECT_TRUE(history.removeAction(grouped));
    // Removal through the history reaches into the open group as well.
    EXPECT_EQ(group->countSubActions(), 0);
    GActionProcessorBase* destination = nullptr;
    EXPECT_EQ(GActionProcessorBase::closeGroup(&destination), group);
    EXPECT_EQ(destination, &history);
    // Two releases: one for the reference from new, one for the reference that closeGroup handed
    // back.
    group->releaseRef();
    group->releaseRef();
}

// An open group belongs to no single history: actions performed through different processors all
// join it, and the first of these processors is remembered as the destination.
TEST_F(GActionProcessorTest, WhileAGroupIsOpenRecordingsJoinItAndAFilteredProcessorNotesItsBase)
{
    GFilteredActionProcessor filtered(&history, new ExecutorIs(&first));
    auto* group = new GAction("Macro", "Steps");
    ASSERT_TRUE(GActionProcessorBase::openGroup(group));
    // Only one group can be open at a time, so the second attempt is refused.
    EXPECT_FALSE(GActionProcessorBase::openGroup(group));
    // Performed through the filtered view, but what gets noted is the history behind it.
    performAfter(10000, first, filtered);
    GActionProcessor other;
    performAfter(10000, second, other);
    // Not undoable: not even the group takes it.
    RecordingExecutor idle(&log, "idle", false);
    performAfter(10000, idle, history);

    // The actions of "first" and "second" joined; the one that did not become undoable stayed out.
    EXPECT_EQ(group->countSubActions(), 2);
    EXPECT_EQ(history.countUndo(), 0);
    EXPECT_EQ(other.countUndo(), 0);
    // The later recording through "other" did not replace the destination.
    EXPECT_EQ(GActionProcessorBase::getGroupDestination(), &history);
    GActionProcessorBase* destination = nullptr;
    GAction* closed = GActionProcessorBase::closeGroup(&destination);
    EXPECT_EQ(destination, &history);
    EXPECT_EQ(GActionProcessorBase::getOpenGroup(), nullptr);
    closed->releaseRef();

    // Outside a group nothing is noted.
    performAfter(10000, first, filtered);
    // The action went straight into the history, as the next check shows.
    EXPECT_EQ(GActionProcessorBase::getGroupDestination(), nullptr);
    EXPECT_EQ(history.countUndo(), 1);
    group->releaseRef();
}

// The accepted action lies below a newer one that the filter rejects, so undo has to take it out
// of the middle of the stack.
TEST_F(GActionProcessorTest, AFilteredProcessorUndoesItsNewestAcceptedActionWhereverItStands)
{
    GAction* older = performApart(first);
    GAction* newer = performApart(second);
    auto filtered = std::unique_ptr<GFilteredActionProcessor, void (*)(GFilteredActionProcessor*)>(
        new GFilteredActionProcessor(&history, new ExecutorIs(&first)),
        [](GFilteredActionProcessor* p) { p->releaseRef(); });
    CountingDependent filteredDependent;
    filtered->addDependent(&filteredDependent);
    // Drops the codes of the setup, so that the lists below hold only what the filtered calls
    // cause.
    dependent.codes.clear();
    application.deliver();

    EXPECT_EQ(filtered->getUndoAction(), older);
    EXPECT_TRUE(filtered->undo());
    EXPECT_EQ(history.getUndoAction(), newer);
    EXPECT_EQ(history.countUndo(), 1);
    EXPECT_EQ(history.getRedoAction(), older);
    // The entry moved from one stack to the other, so the history still holds exactly one
    // reference.
    EXPECT_EQ(older->getRefCount(), 1);
    EXPECT_EQ(dependent.codes, (std::vector<int32>{1001}));
    EXPECT_EQ(filteredDependent.codes, (std::vector<int32>{1001}));
    EXPECT_EQ(application.deliver(), 1);
    // What remains on the undo stack belongs to "second", which the filter does not accept.
    EXPECT_FALSE(filtered->undo());

    EXPECT_TRUE(filtered->redo());
    // Redo puts the action on top, not back in its old place: the order is now newer, older.
    EXPECT_EQ(history.getUndoAction(), older);
    EXPECT_EQ(dependent.codes, (std::vector<int32>{1001, 1002}));
    EXPECT_EQ(filteredDependent.codes, (std::vector<int32>{1001, 1002}));
    EXPECT_EQ(log, (Log{"Execute:first", "Execute:second", "Undo:first", "Redo:first"}));

    // The base's own changes are passed on once, while menu updates are on.
    history.undo();
    EXPECT_EQ(filteredDependent.codes.back(), 1001);
    filtered->enableMenuUpdates(false, false);
    // The switch is passed on to the base, so it holds for both.
    EXPECT_FALSE(history.hasMenuUpdates());
    history.redo();
    // Still 1001, 1002 and 1001: the redo made while updates were off was not passed on.
    EXPECT_EQ(filteredDependent.codes.size(), 3u);
    filtered->enableMenuUpdates(true, false);

    // Locks, clearing and recording go to the base.
    filtered->setLocked(true);
    EXPECT_TRUE(history.isLocked());
    filtered->setLocked(false);
    performAfter(10000, second, *filtered);
    EXPECT_EQ(history.countUndo(), 3);
    // The action just recorded is newer, but its executor is rejected by the filter, so the answer
    // does not change.
    EXPECT_EQ(filtered->getUndoAction(), older);
    filtered->clear();
    EXPECT_EQ(history.countUndo(), 0);
    filtered->removeDependent(&filteredDependent);
}

TEST_F(GActionProcessorTest, AFilteredProcessorIsNotCopiedAndDeletesItsFilter)
{
    // Counts its living instances through the given int, so the test can see when the filter is
    // destroyed.
    struct CountedFilter : ExecutorIs
    {
        CountedFilter(int* alive) : ExecutorIs(nullptr), alive(alive) { ++*alive; }
        ~CountedFilter() override { --*alive; }
        int* alive;
    };
    int alive = 0;
    const int32 references = history.getRefCount();
    auto* filtered = new GFilteredActionProcessor(&history, new CountedFilter(&alive));
    // The filtered processor holds one reference to its base and gives it back at the end.
    EXPECT_EQ(history.getRefCount(), references + 1);
    EXPECT_EQ(filtered->clone(), nullptr);
    filtered->releaseRef();
    // The last release destroyed the processor and the filter it was given.
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(history.getRefCount(), references);
}

// Copies a history with one action to undo and one to redo, then empties the original.
TEST_F(GActionProcessorTest, ACopyOfAHistoryHoldsItsActionsItself)
{
    GAction* older = performApart(first);
    performApart(second);
    history.undo();
    auto* copy = static_cast<GActionProcessor*>(history.clone());
    ASSERT_NE(copy, nullptr);
    history.clear();
    // The original has let go of its actions, so the copy's own references are what keeps them
    // alive.
    EXPECT_EQ(copy->getUndoAction(), older);
    EXPECT_EQ(copy->countRedo(), 1);
    EXPECT_TRUE(copy->redo());
    EXPECT_EQ(copy->countUndo(), 2);
    copy->releaseRef();
}

// Two histories record in turn: a, b, then a again. The combined view has to follow the order of
// recording across both, not history by history.
TEST_F(GActionProcessorTest, ACombinedProcessorUndoesInTheOrderTheMembersRecorded)
{
    RecordingExecutor inA(&log, "a"), inB(&log, "b"), inA2(&log, "a2");
    GActionProcessor a, b;
    a.setClock(&testClock);
    b.setClock(&testClock);
    GCombinedActionProcessor combined;
    combined.addProcessor(&a);
    combined.addProcessor(&b);
    performAfter(10000, inA, a);
    performAfter(10000, inB, b);
    performAfter(10000, inA2, a);
    log.clear();

    // Three undos take a2, b and a, newest first; the fourth finds nothing.
    EXPECT_TRUE(combined.undo());
    EXPECT_TRUE(combined.undo());
    EXPECT_TRUE(combined.undo());
    EXPECT_FALSE(combined.undo());
    EXPECT_EQ(log, (Log{"Undo:a2", "Undo:b", "Undo:a"}));
    log.clear();
    EXPECT_TRUE(combined.redo());
    EXPECT_TRUE(combined.redo());
    // Redo starts with the action undone last. That leaves a2 as the only one still to be redone.
    EXPECT_EQ(log, (Log{"Redo:a", "Redo:b"}));

    // Clearing a member takes only its entries out of both orders.
    a.clear();
    // Clearing took the done "a" and the undone "a2" away, so b's entry is on top for undo and
    // nothing is left to redo.
    EXPECT_EQ(combined.getUndoAction(), b.getUndoAction());
    EXPECT_EQ(combined.getRedoAction(), nullptr);
    log.clear();
    EXPECT_TRUE(combined.undo());
    EXPECT_FALSE(combined.undo());
    EXPECT_EQ(log, (Log{"Undo:b"}));

    // New actions go to the target, else to the global processor.
    combined.setTarget(&b);
    performAfter(10000, inB, combined);
    // The target recorded the new action itself, and the combined view shows the same entry.
    EXPECT_EQ(b.countUndo(), 1);
    EXPECT_EQ(combined.getUndoAction(), b.getUndoAction());
    // A copy holds the members itself and follows them as well.
    const int32 references = a.getRefCount();
    auto* copy = static_cast<GCombinedActionProcessor*>(combined.clone());
    // The copy adds its own reference to each member, so it does not depend on the combined
    // processor it came from.
    EXPECT_EQ(a.getRefCount(), references + 1);
    EXPECT_EQ(copy->getUndoAction(), b.getUndoAction());
    b.undo();
    // The undo was made directly on the member, and the copy has followed it.
    EXPECT_EQ(copy->getRedoAction(), b.getRedoAction());
    b.redo();
    copy->releaseRef();
    EXPECT_EQ(a.getRefCount(), references);

    combined.setLocked(true);
    // Locking the combined processor locks its members, not just the view.
    EXPECT_TRUE(a.isLocked());
    EXPECT_TRUE(combined.isLocked());
    combined.setLocked(false);
    combined.clear();
    EXPECT_EQ(b.countUndo(), 0);
    EXPECT_EQ(combined.getUndoAction(), nullptr);
}

// The current history is shared by the whole process, so the test saves it first and puts it back
// at the end.
TEST_F(GActionProcessorTest, TheCurrentHistoryFallsBackToTheGlobalOneAndForgetsAProcessorThatGoes)
{
    EXPECT_EQ(&GActionProcessor::getDefault(), &GActionProcessor::getDefault());
    GActionProcessorBase* saved = GActionProcessorBase::getCurrentHistory();
    auto* document = new GActionProcessor;
    GActionProcessorBase::setCurrentHistory(document);
    EXPECT_EQ(GActionProcessorBase::getCurrentHistory(), document);
    // Drops the last reference, which shows that being the current history does not keep a
    // processor alive. Its end resets the setting, so no dangling pointer is returned.
    document->releaseRef();
    EXPECT_EQ(GActionProcessorBase::getCurrentHistory(), &GActionProcessor::getDefault());
    // The getter also returns the default when nothing is set, so that case is restored as null,
    // not as an explicit choice.
    GActionProcessorBase::setCurrentHistory(saved == &GActionProcessor::getDefault() ? nullptr : saved);
}

TEST_F(GActionProcessorTest, TheHistoryDialogOpensOnlyOnAHistoryWithActions)
{
    // Static because the dialog function captures nothing and could not reach a local variable. It
    // is reset on the next line in case the test runs more than once.
    static int opened;
    opened = 0;
    GActionProcessor::setHistoryDialog([](GActionProcessor&) { ++opened; });
    history.showHistory();
    EXPECT_EQ(opened, 0);
    performApart(first);
    history.undo();
    history.showHistory();
    // An undone action is enough: the undo stack is empty here and only the redo stack has an
    // entry.
    EXPECT_EQ(opened, 1);
    // The dialog function is set for all histories, so it must not stay behind for other tests.
    GActionProcessor::setHistoryDialog(nullptr);
}

// The value shows the limit as a number from 1 to 100000, whose upper end stands for the stored
// limit -1.
TEST(GMaxUndoValue, TheMaximumMeansNoLimit)
{
    UndoLimitScope scope(-1);
    GMaxUndoValue value;
    EXPECT_EQ(value.getValue(), GMaxUndoValue::kUnlimited);
    struct Case
    {
        int32 set;
        int32 limit;
        int32 reads;
    };
    // 20 passes unchanged, 100000 is stored as -1 and reads back as 100000, 0 is raised to 1, and
    // 200000 is cut to the maximum and so means no limit too.
    for (const Case c : {Case{20, 20, 20}, Case{100000, -1, 100000}, Case{0, 1, 1}, Case{200000, -1, 100000}})
    {
        SCOPED_TRACE(c.set);
        value.setValue(c.set);
        EXPECT_EQ(GActionProcessor::getUndoLimit(), c.limit);
        EXPECT_EQ(value.getValue(), c.reads);
    }
    // Set behind the value's back: it reads the limit from the processor each time and keeps no
    // copy.
    GActionProcessor::setUndoLimit(50);
    EXPECT_EQ(value.getValue(), 50);
}

} // namespace
