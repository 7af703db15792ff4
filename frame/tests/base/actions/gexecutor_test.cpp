// Executors: the action messages turned into execute, undo and redo; macro
// executors that roll back at a failure, describe, unite and take over an
// action's executor.

#include "actiontesting.h"

#include "base/actions/gexecutor.h"

#include <gtest/gtest.h>

namespace
{

using namespace actiontesting;

// Logs "x:<name>" and "u:<name>"; fails, describes and unites as told.
class StepExecutor : public GExecutor
{
    CM_DECLARE_CLASS_NO_RECORD(StepExecutor, GExecutor)

    StepExecutor(Log* log, const char* name, bool undoable = true, bool fails = false)
        : log(log), name(name), fails(fails)
    {
        // A macro keeps only steps that can be undone after running, so this flag decides whether
        // the step stays in its list.
        setUndoable(undoable);
    }
    StepExecutor(const StepExecutor&) = default;

    void doExecute() override
    {
        log->push_back("x:" + name);
        // The failure is set after the log entry, so a failing step still leaves its "x:" line.
        // Tests rely on this to tell a step that ran and failed from one that was never reached.
        if (fails) setFailed(true);
    }
    void doUndo() override { log->push_back("u:" + name); }
    bool getDescription(FString& text) override
    {
        // Answers before touching the text, so a silent step leaves what others have already
        // written unchanged.
        if (!describe) return false;
        text.append(name.c_str());
        return true;
    }
    bool unite(GExecutor* other) override
    {
        // Logged before the answer is given, so tests can count how many pairs were asked even
        // when the answer is no.
        log->push_back("unite:" + name);
        (void)other;
        return unites;
    }

    // Not owned: the log has to outlive each call made to the step.
    Log* log;
    std::string name;
    bool fails;
    bool describe = false;
    bool unites = true;
};

// Behaves exactly like its parent and differs only in class, so where uniting is refused for it,
// the class alone is the reason.
class OtherExecutor : public StepExecutor
{
    CM_DECLARE_CLASS_NO_RECORD(OtherExecutor, StepExecutor)
    using StepExecutor::StepExecutor;
    OtherExecutor(const OtherExecutor&) = default;
};

// Executors made on the heap and held here as well, so their states can be
// read after the macro executor let them go.
struct Steps
{
    ~Steps()
    {
        // Gives back the one extra reference that add() took for each step.
        for (StepExecutor* step : held)
            step->releaseRef();
    }
    StepExecutor* add(GMacroExecutor& macro, StepExecutor* step)
    {
        // The reference from new goes to the macro, so a second one is taken first. When the macro
        // drops the step, the count falls from 2 to 1 and the step can still be inspected.
        step->retain();
        held.push_back(step);
        macro.addExecutor(step);
        return step;
    }
    std::vector<StepExecutor*> held;
};

// The second of three steps fails. The macro stops there, undoes the finished steps and empties
// itself, so the history gets no action.
TEST(GMacroExecutor, AFailedStepRollsBackTheStepsBeforeItAndLeavesNothingToRecord)
{
    Log log;
    Steps steps;
    auto* macro = new GMacroExecutor;
    EXPECT_TRUE(macro->isUndoable());
    StepExecutor* one = steps.add(*macro, new StepExecutor(&log, "one"));
    StepExecutor* two = steps.add(*macro, new StepExecutor(&log, "two", true, true));
    StepExecutor* three = steps.add(*macro, new StepExecutor(&log, "three"));

    GActionProcessor history;
    EXPECT_FALSE(macro->perform(u"Steps", &history));
    EXPECT_EQ(log, (Log{"x:one", "x:two", "u:one"}));
    // Three different ends: the first step ran and was rolled back, the failing one stays executed
    // because its own undo is not called, and the third was never started.
    EXPECT_EQ(one->getState(), GExecutor::kUndone);
    EXPECT_EQ(two->getState(), GExecutor::kExecuted);
    EXPECT_EQ(three->getState(), GExecutor::kNotExecuted);
    EXPECT_TRUE(macro->isFailed());
    EXPECT_FALSE(macro->isUndoable());
    EXPECT_EQ(macro->countExecutors(), 0);
    // The macro also let go of the step that never ran; the reference left is the one held by
    // Steps.
    EXPECT_EQ(three->getRefCount(), 1);
    EXPECT_EQ(history.countUndo(), 0);
    macro->releaseRef();
}

TEST(GMacroExecutor, StepsThatCannotBeUndoneAreDroppedAndAnEmptyMacroIsNotUndoable)
{
    struct Case
    {
        std::vector<bool> undoable;
        int32 kept;
    };
    // In the second case all three steps run, but only the middle one can be undone, so 1 is kept.
    // The last case has no steps: a new macro calls itself undoable, and running it empty turns
    // that to false.
    for (const Case& c : {Case{{false, false}, 0}, Case{{false, true, false}, 1}, Case{{}, 0}})
    {
        SCOPED_TRACE(c.undoable.size());
        Log log;
        GMacroExecutor macro;
        for (bool undoable : c.undoable)
            macro.addExecutor(new StepExecutor(&log, "s", undoable));
        macro.run();
        EXPECT_EQ(macro.countExecutors(), c.kept);
        EXPECT_EQ(macro.isUndoable(), c.kept > 0);
        // Dropping steps is no failure: the macro still ends as executed, only without anything to
        // undo.
        EXPECT_FALSE(macro.isFailed());
        EXPECT_EQ(macro.getState(), GExecutor::kExecuted);
    }
}

TEST(GMacroExecutor, UndoGoesBackwardsAndRedoForwardsThroughTheHistory)
{
    Log log;
    auto* macro = new GMacroExecutor;
    macro->addExecutor(new StepExecutor(&log, "a"));
    macro->addExecutor(new StepExecutor(&log, "b"));
    GActionProcessor history;
    EXPECT_TRUE(macro->perform(u"Both", &history));
    // Stops the test here if nothing was recorded, because the next line uses the undo action
    // without a check.
    ASSERT_EQ(history.countUndo(), 1);
    EXPECT_EQ(std::u16string(history.getUndoAction()->getTitle().text16()), u"Both");
    history.undo();
    EXPECT_EQ(macro->getState(), GExecutor::kUndone);
    // Undoing the macro must also move its steps to the undone state; index 1 is "b", the first to
    // be undone.
    EXPECT_EQ(macro->getExecutor(1)->getState(), GExecutor::kUndone);
    history.redo();
    EXPECT_EQ(log, (Log{"x:a", "x:b", "u:b", "u:a", "x:a", "x:b"}));
    EXPECT_EQ(macro->getState(), GExecutor::kExecuted);
    // After the redo the macro is executed again, so the first revert has something to undo. The
    // second finds it already undone and answers false. The log was compared before, so these undo
    // entries do not disturb it.
    EXPECT_TRUE(macro->revert());
    EXPECT_FALSE(macro->revert());
    macro->releaseRef();
}

TEST(GMacroExecutor, TenDescriptionsAreJoinedThenAnEllipsis)
{
    struct Case
    {
        int count;
        const char* text;
    };
    const Case cases[] = {
        {12, "d0, d1, d2, d3, d4, d5, d6, d7, d8, d9..."},
        {2, "d0, d1"},
        {0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        Log log;
        std::vector<std::string> names;
        GMacroExecutor macro;
        // Twelve steps give d0 to d11. The first ten are joined with commas, and the two left over
        // become the three dots.
        for (int i = 0; i < c.count; ++i)
        {
            names.push_back("d" + std::to_string(i));
            auto* step = new StepExecutor(&log, names.back().c_str());
            step->describe = true;
            macro.addExecutor(step);
        }
        // One that gives no description joins nothing.
        macro.addExecutor(new StepExecutor(&log, "silent"));
        FString text;
        // With a count of 0 the silent step is the only one, so the answer is false and the text
        // stays empty. With a count of 2 it comes third and must not add a trailing comma.
        EXPECT_EQ(macro.getDescription(text), c.count > 0);
        EXPECT_EQ(text, c.text);
    }

    // Through the action: the message answers whether something was written.
    Log log;
    auto* described = new StepExecutor(&log, "moved");
    described->describe = true;
    GAction* action = makeAction(described);
    CmString text;
    EXPECT_TRUE(action->getDescription(text));
    EXPECT_EQ(text, "moved");
    // The same action now answers false, since the result comes from the executor at each call and
    // is not remembered.
    described->describe = false;
    EXPECT_FALSE(action->getDescription(text));
    FMessage noString(GAction::kGetDescription);
    // A message that carries no string to write into is answered with -1 instead of a description.
    EXPECT_EQ(described->handleMessage(noString), -1);
    described->releaseRef();
    action->releaseRef();
}

TEST(GMacroExecutor, UnitesOnlyListsOfTheSameLengthAndClassesPairByPair)
{
    struct Case
    {
        int own;
        int other;
        bool otherClass;
        bool unites;
        bool result;
        size_t asked;
    };
    // The last number is how many pairs were asked. A different length or class is refused before
    // any step is asked (0). When the first step declines, the second is not asked (1). Two empty
    // macros unite with nobody asked.
    const Case cases[] = {
        {2, 2, false, true, true, 2},   {2, 3, false, true, false, 0}, {2, 2, true, true, false, 0},
        {2, 2, false, false, false, 1}, {0, 0, false, true, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.own << " " << c.other << " " << c.otherClass << " " << c.unites);
        Log log;
        GMacroExecutor own, other;
        for (int i = 0; i < c.own; ++i)
        {
            auto* step = new StepExecutor(&log, "own");
            step->unites = c.unites;
            own.addExecutor(step);
        }
        for (int i = 0; i < c.other; ++i)
            other.addExecutor(c.otherClass ? new OtherExecutor(&log, "other")
                                           : new StepExecutor(&log, "other"));
        EXPECT_EQ(own.unite(&other), c.result);
        // No step is executed here, so the log holds nothing but "unite:" lines and its size is
        // the number of questions.
        EXPECT_EQ(log.size(), c.asked);
    }
}

TEST(GExecutor, TheHistoryUnitesOnlyExecutorsOfExactlyTheSameClass)
{
    struct Case
    {
        bool sameClass;
        bool answer;
        int32 recorded;
    };
    for (const Case c : {Case{true, true, 1}, Case{true, false, 2}, Case{false, true, 2}})
    {
        SCOPED_TRACE(testing::Message() << c.sameClass << c.answer);
        Log log;
        GActionProcessor history;
        // The clock stands still, so both actions fall on the same time and only the class and the
        // answer vary between the cases.
        history.setClock(+[]() -> int64 { return 5000; });
        auto* earlier = new StepExecutor(&log, "earlier");
        earlier->unites = c.answer;
        earlier->perform(u"First", &history);
        StepExecutor* later =
            c.sameClass ? new StepExecutor(&log, "later") : new OtherExecutor(&log, "later");
        later->perform(u"Second", &history);
        EXPECT_EQ(history.countUndo(), c.recorded);
        // The later step runs first and the question follows, put to the earlier executor. With
        // different classes the question is not put at all, so the execution stays the last entry,
        // and two actions are recorded.
        EXPECT_EQ(log.back(), c.sameClass ? "unite:earlier" : "x:later");

        // Asked directly: another class, or no previous action, answers 0.
        FMessage unite(GAction::kUniteActions);
        GAction* previous = history.getUndoAction();
        unite.setObject(GAction::kPrevActionKey, previous, 0);
        // A macro is no StepExecutor, so it refuses the previous action whatever that action's
        // executor would have answered.
        GMacroExecutor stranger;
        EXPECT_EQ(stranger.handleMessage(unite), 0);
        FMessage alone(GAction::kUniteActions);
        EXPECT_EQ(later->handleMessage(alone), 0);
        earlier->releaseRef();
        later->releaseRef();
    }
}

TEST(GExecutor, RecordingAChangeAlreadyMadeDoesNotRunItAgain)
{
    Log log;
    GActionProcessor history;
    auto* executor = new StepExecutor(&log, "done");
    EXPECT_TRUE(executor->record(u"Done", &history));
    // record() moves the state to executed without calling doExecute(), which is why the log is
    // still empty.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(executor->getState(), GExecutor::kExecuted);
    GAction* action = history.getUndoAction();
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isUndoable());
    EXPECT_EQ(action->getExecutor(), executor);
    EXPECT_EQ(action->getObject(GAction::kExecutorKey), executor);
    // One reference belongs to the test and one to the recorded action.
    EXPECT_EQ(executor->getRefCount(), 2);
    history.undo();
    EXPECT_EQ(log, (Log{"u:done"}));
    EXPECT_EQ(executor->getState(), GExecutor::kUndone);
    executor->releaseRef();

    // Not undoable: performed, never recorded.
    auto* passing = new StepExecutor(&log, "passing", false);
    EXPECT_FALSE(passing->perform(u"Passing", &history));
    EXPECT_EQ(passing->getState(), GExecutor::kExecuted);
    EXPECT_EQ(history.countUndo(), 0);
    // Without a recorded action nobody else kept a reference.
    EXPECT_EQ(passing->getRefCount(), 1);
    passing->releaseRef();
}

TEST(GMacroExecutor, TakesOverTheExecutorOfAnActionThatRanSoLaterStepsUndoWithIt)
{
    Log log;
    GActionProcessor history;
    auto* inner = new StepExecutor(&log, "inner");
    // The inner step has to run before the macro is built, because the macro takes over only an
    // executor that is already executed.
    inner->perform(u"Edit", &history);
    GAction* action = history.getUndoAction();
    ASSERT_NE(action, nullptr);

    auto* macro = new GMacroExecutor(action);
    EXPECT_EQ(macro->getState(), GExecutor::kExecuted);
    EXPECT_EQ(macro->countExecutors(), 1);
    // The action now leads to the macro, and the macro holds the former executor as its first
    // step. Undoing the action therefore reaches the inner step through the macro.
    EXPECT_EQ(action->getObject(GAction::kExecutorKey), macro);
    EXPECT_EQ(action->getExecutor(), macro);
    EXPECT_TRUE(macro->executeAndAdd(new StepExecutor(&log, "added")));
    // The answer tells whether the step was kept, not whether it ran: "x:unrecorded" appears in
    // the log below, yet the count stays at 2.
    EXPECT_FALSE(macro->executeAndAdd(new StepExecutor(&log, "unrecorded", false)));
    EXPECT_EQ(macro->countExecutors(), 2);
    // The action still holds the macro, so the undo below works after the test gives up its own
    // reference.
    macro->releaseRef();

    history.undo();
    EXPECT_EQ(log, (Log{"x:inner", "x:added", "x:unrecorded", "u:added", "u:inner"}));
    EXPECT_EQ(inner->getState(), GExecutor::kUndone);
    inner->releaseRef();

    // An executor that has not run is left where it is.
    auto* fresh = makeAction(nullptr);
    auto* waiting = new StepExecutor(&log, "waiting");
    // Attaching connects the step with the action but does not run it.
    waiting->attach(fresh, u"Waiting");
    auto* empty = new GMacroExecutor(fresh);
    EXPECT_EQ(empty->getState(), GExecutor::kNotExecuted);
    EXPECT_EQ(empty->countExecutors(), 0);
    EXPECT_EQ(fresh->getExecutor(), waiting);
    // A macro that has not executed takes no further steps this way and answers false.
    EXPECT_FALSE(empty->executeAndAdd(new StepExecutor(&log, "refused")));
    empty->releaseRef();
    waiting->releaseRef();
    fresh->releaseRef();
}

TEST(GMacroExecutor, FindsAndRemovesExecutorsAlsoInsideNestedMacros)
{
    Log log;
    GMacroExecutor outer;
    auto* nested = new GMacroExecutor;
    auto* deep = new StepExecutor(&log, "deep");
    deep->retain();
    nested->addExecutor(deep);
    outer.addExecutor(nested);
    auto* top = new StepExecutor(&log, "top");
    top->retain();
    outer.addExecutor(top);
    StepExecutor stranger(&log, "stranger");

    EXPECT_TRUE(outer.containsExecutor(deep));
    EXPECT_TRUE(outer.containsExecutor(top));
    // The same class is not enough: the search compares the objects themselves, while isOrContains
    // goes by class name.
    EXPECT_FALSE(outer.containsExecutor(&stranger));
    EXPECT_FALSE(outer.containsExecutor(nullptr));
    EXPECT_TRUE(outer.isOrContains("StepExecutor"));
    EXPECT_FALSE(outer.isOrContains("OtherExecutor"));

    EXPECT_TRUE(outer.removeExecutor(deep));
    // Removal reached into the nested macro and released its reference, leaving only the one taken
    // by the test.
    EXPECT_EQ(deep->getRefCount(), 1);
    EXPECT_FALSE(outer.containsExecutor(deep));
    EXPECT_TRUE(outer.removeExecutor(top));
    EXPECT_FALSE(outer.removeExecutor(top));
    EXPECT_FALSE(outer.removeExecutor(nullptr));
    // The nested macro is now empty but stays in the outer one; removing its last step does not
    // remove it.
    EXPECT_EQ(outer.countExecutors(), 1);
    deep->releaseRef();
    top->releaseRef();

    // A copy holds the same executors with references of its own.
    auto* copy = static_cast<GMacroExecutor*>(outer.clone());
    // Cloning does not clone the steps: both macros point to the same nested one, whose count
    // rises from 1 to 2.
    EXPECT_EQ(copy->getExecutor(0), nested);
    EXPECT_EQ(nested->getRefCount(), 2);
    copy->releaseRef();
    EXPECT_EQ(nested->getRefCount(), 1);
}

} // namespace

namespace
{

TEST(GExecutorClasses, TheActionClassesAreRegisteredAndOnlyTheConcreteOnesAreMadeByName)
{
    FClassRegistry* registry = FClassRegistry::instance();
    ASSERT_NE(registry, nullptr);
    struct Case
    {
        const char* name;
        const char* parent;
        bool creatable;
    };
    const Case cases[] = {
        {"GAction", "CmObject", true},
        {"GActionProcessorBase", "CmObject", true},
        {"GActionProcessor", "GActionProcessorBase", true},
        {"GFilteredActionProcessor", "GActionProcessorBase", false},
        {"GCombinedActionProcessor", "GActionProcessorBase", true},
        {"GExecutor", "CmObject", false},
        {"GMacroExecutor", "GExecutor", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FClass* record = registry->find(c.name);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_STREQ(record->getParent()->getName(), c.parent);
        // A class registered without a way to make it, such as the base GExecutor, answers null
        // here although find() knows it.
        CmObject* made = registry->createInstance(c.name);
        EXPECT_EQ(made != nullptr, c.creatable);
        if (!made) continue;
        EXPECT_STREQ(made->className(), c.name);
        made->releaseRef();
    }
    // A macro made by name has to start in the same state as one made with new: empty and
    // undoable.
    auto* macro = static_cast<GMacroExecutor*>(registry->createInstance("GMacroExecutor"));
    EXPECT_EQ(macro->countExecutors(), 0);
    EXPECT_TRUE(macro->isUndoable());
    EXPECT_TRUE(macro->isA("GExecutor"));
    macro->releaseRef();
}

} // namespace
