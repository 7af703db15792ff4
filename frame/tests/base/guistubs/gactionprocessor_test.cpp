// The action history: what it sends to an action's target, when it records,
// unites, trims and drops actions, and how it finds and removes them.

#include "base/guistubs/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The current time for the histories under test. It is global because the clock is handed over as
// a plain function, which can carry no state of its own.
int64 gHistoryTestNow = 0;

int64 historyTestClock()
{
    return gHistoryTestNow;
}

// Receives an action's messages: logs them as "<message>:<action title>",
// marks an executed action undoable when told to, and answers "UniteActions"
// as told.
struct HistoryTarget : CmObject
{
    bool notify(FMessage& message) override
    {
        auto* action = static_cast<GAction*>(message.getObject("Action"));
        std::string entry = std::string(message.getName()) + ":";
        if (action)
            for (const char16* c = action->getTitle().text16(); *c; ++c)
                entry += static_cast<char>(*c);
        // This question returns early, so its answer comes from unite; the other messages end in
        // true.
        if (message.isMessage("UniteActions"))
        {
            auto* previous = static_cast<GAction*>(message.getObject("PrevAction"));
            entry += previous ? "+prev" : "+none";
            log.push_back(entry);
            return unite;
        }
        log.push_back(entry);
        // The mark has to be set while "Execute" is handled, since execute() keeps an action in
        // the history just when it is undoable afterwards.
        if (message.isMessage("Execute") && action && makeUndoable) action->setUndoable(true);
        return true;
    }

    std::vector<std::string> log;
    bool unite = false;
    bool makeUndoable = true;
};

// Hears from two sides: update() collects the codes a history announces to its dependents,
// notify() the names of messages delivered by the messenger.
struct HistoryListener : CmObject
{
    ~HistoryListener() override
    {
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->removeDependent(nullptr, this);
    }
    void update(CmObject* /*sender*/, int32 code) override { codes.push_back(code); }
    bool notify(FMessage& message) override
    {
        messages.push_back(message.getName());
        return true;
    }
    std::vector<int32> codes;
    std::vector<std::string> messages;
};

class GActionProcessorTest : public ::testing::Test
{
protected:
    GActionProcessorTest()
    {
        // Set anew for each test, because the time left by the previous one would otherwise carry
        // over.
        gHistoryTestNow = 10000;
        history.setClock(&historyTestClock);
    }

    // A new action for the target; the caller holds its reference.
    GAction* makeAction(const char16* title, HistoryTarget* to = nullptr)
    {
        auto* action = new GAction("Edit", "Command");
        action->setTitle(title);
        action->setTarget(to ? to : &target);
        return action;
    }

    // Executes a fresh action, advancing the clock past the unite window first.
    GAction* executeApart(const char16* title)
    {
        // One step past the window: with the limit of 800 that the case table below shows, the
        // clock goes from 10000 to 10801. The returned pointer carries no reference, so it is
        // valid just as long as the history keeps the action; a test that needs it longer must
        // retain it.
        gHistoryTestNow += GActionProcessor::kUniteWindow + 1;
        GAction* action = makeAction(title);
        history.execute(action);
        action->releaseRef();
        return action;
    }

    // Declared before the history and therefore destroyed after it, so the actions in the history
    // do not outlive the target they point to.
    HistoryTarget target;
    GActionProcessor history;
};

TEST_F(GActionProcessorTest, ExecuteRunsSubActionsThenTheActionAndRecordsWhatBecameUndoable)
{
    HistoryTarget inner;
    GAction* action = makeAction(u"main");
    GAction* sub = makeAction(u"sub", &inner);
    // The reference from makeAction passes to the parent here, which is why sub is not released at
    // the end.
    action->addSubAction(sub);

    EXPECT_TRUE(history.execute(action));
    EXPECT_EQ(inner.log, (std::vector<std::string>{"Execute:sub"}));
    EXPECT_EQ(target.log, (std::vector<std::string>{"Execute:main"}));
    EXPECT_EQ(history.getLastAction(), action);
    // One reference is the test's and one the history's.
    EXPECT_EQ(action->getRefCount(), 2);

    // Undo takes the action back first, then its sub-actions; redo the other way.
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(history.getLastAction(), nullptr);
    EXPECT_EQ(history.getRedoAction(), action);
    EXPECT_TRUE(history.redo());
    EXPECT_EQ(target.log, (std::vector<std::string>{"Execute:main", "Undo:main", "Redo:main"}));
    EXPECT_EQ(inner.log, (std::vector<std::string>{"Execute:sub", "Undo:sub", "Redo:sub"}));
    EXPECT_FALSE(history.redo());
    action->releaseRef();
}

TEST_F(GActionProcessorTest, AnActionThatStaysNotUndoableIsDroppedAndReleased)
{
    target.makeUndoable = false;
    GAction* action = makeAction(u"nothing");
    // The extra reference keeps the action alive for the count below even if the history released
    // once too often. The count is 2 before and after execute(), so the history keeps nothing of
    // its own.
    action->retain();
    EXPECT_FALSE(history.execute(action));
    EXPECT_EQ(history.countUndo(), 0);
    EXPECT_EQ(action->getRefCount(), 2);
    action->releaseRef();
    action->releaseRef();

    EXPECT_FALSE(history.push(nullptr));
    EXPECT_FALSE(history.undo());
}

TEST_F(GActionProcessorTest, UnitesOnlyWithinTheWindowWithATargetAndWhenTheTargetAgrees)
{
    // One row: the time between two pushes, the target's answer, whether the second action has a
    // target, and whether the two should end up as one.
    struct Case
    {
        int64 after;
        bool answer;
        bool withTarget;
        bool united;
    };
    // The limit is inclusive: pushes at 5000 and 5800 unite, while 5801 is too late. The last two
    // rows lie within the window and fail for the other reasons, a refusal and a missing target.
    const Case cases[] = {
        {0, true, true, true},      {800, true, true, true},    {801, true, true, false},
        {100, false, true, false}, {100, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.after << " " << c.answer << " " << c.withTarget);
        GActionProcessor local;
        local.setClock(&historyTestClock);
        HistoryTarget to;
        to.unite = c.answer;
        gHistoryTestNow = 5000;
        GAction* first = makeAction(u"first", &to);
        // push() records without sending "Execute", so the target cannot set the mark and the test
        // does it.
        first->setUndoable(true);
        local.push(first);
        gHistoryTestNow += c.after;
        GAction* second = makeAction(u"second", &to);
        if (!c.withTarget) second->setTarget(nullptr);
        second->setUndoable(true);
        EXPECT_TRUE(local.push(second));
        EXPECT_EQ(local.countUndo(), c.united ? 1 : 2);
        EXPECT_EQ(local.getLastAction(), c.united ? first : second);
        // A united action is absorbed into the first, which leaves just the test's reference; a
        // recorded one has the history's as well.
        EXPECT_EQ(second->getRefCount(), c.united ? 1 : 2);
        // Where the window has passed or the target is missing, the question need not have been
        // asked and the log may be empty, so back() is called in the remaining cases alone.
        if (c.withTarget && c.after <= GActionProcessor::kUniteWindow)
        {
            EXPECT_EQ(to.log.back(), "UniteActions:second+prev");
        }
        first->releaseRef();
        second->releaseRef();
    }
}

TEST_F(GActionProcessorTest, AUnitedActionRestartsTheWindowAndAnUndoClosesIt)
{
    target.unite = true;
    GAction* first = executeApart(u"first");
    // The three actions come 700, 1400 and 2100 after the first. Measured from the first, the
    // window of 800 would end before the second of them; they unite because each one starts it
    // again.
    for (int i = 0; i < 3; ++i)
    {
        gHistoryTestNow += 700;
        GAction* more = makeAction(u"more");
        history.execute(more);
        more->releaseRef();
    }
    EXPECT_EQ(history.countUndo(), 1);
    EXPECT_EQ(history.getLastAction(), first);

    // Right after an undo nothing is offered to the action that remains.
    executeApart(u"second");
    history.undo();
    // The clock has not moved and the target still agrees to unite, so the undo alone keeps this
    // action apart. The list then holds first and third; without that rule third would vanish into
    // first and the count would be 1.
    GAction* third = makeAction(u"third");
    history.execute(third);
    EXPECT_EQ(history.countUndo(), 2);
    EXPECT_EQ(history.getLastAction(), third);
    third->releaseRef();
}

TEST_F(GActionProcessorTest, ANewActionClearsTheRedoListAndTrimmingDropsTheOldest)
{
    GAction* a = executeApart(u"a");
    // Retained, like b below, so that its count can still be read once the history has dropped it.
    a->retain();
    GAction* b = executeApart(u"b");
    b->retain();
    history.undo();
    EXPECT_EQ(history.countRedo(), 1);
    executeApart(u"c");
    EXPECT_EQ(history.countRedo(), 0);
    // The undo moved b to the redo list, and recording c emptied that list, so the test's
    // reference is the last one.
    EXPECT_EQ(b->getRefCount(), 1);

    history.setMaxUndoCount(2);
    // The undo list was a, c and becomes a, c, d; the limit of 2 removes a from the old end.
    executeApart(u"d");
    EXPECT_EQ(history.countUndo(), 2);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(history.getUndoAction()->getTitle(), u"d");

    // Lowering the limit trims at once, without waiting for the next action.
    history.setMaxUndoCount(1);
    EXPECT_EQ(history.countUndo(), 1);
    // A negative limit means none: the one action left and five more make 6.
    history.setMaxUndoCount(-1);
    for (int i = 0; i < 5; ++i)
        executeApart(u"more");
    EXPECT_EQ(history.countUndo(), 6);
    a->releaseRef();
    b->releaseRef();
}

// Keeps the pointer and no copy of the text, so the title must outlive the identifier; the
// literals used here do.
struct TitleIdentifier : GActionIdentifier
{
    explicit TitleIdentifier(const char16* title) : title(title) {}
    bool matches(GAction* action) override { return action->getTitle() == title; }
    const char16* title;
};

TEST_F(GActionProcessorTest, FindsActionsInTheUndoListFirstAlsoThroughSubActionsAndRemovesThem)
{
    gHistoryTestNow += GActionProcessor::kUniteWindow + 1;
    GAction* parent = makeAction(u"parent");
    GAction* child = makeAction(u"child");
    // Puts "x" two levels below parent. The separate action "x" made later is undone, so the same
    // title is then found in both lists.
    child->addSubAction(makeAction(u"x"));
    parent->addSubAction(child);
    history.execute(parent);
    parent->releaseRef();
    GAction* undone = executeApart(u"x");
    history.undo();

    TitleIdentifier byX(u"x");
    // The match lies deep inside, yet the result is the outermost action, the one that the history
    // itself holds and can remove.
    EXPECT_EQ(history.findAction(byX), parent);
    TitleIdentifier none(u"none");
    EXPECT_EQ(history.findAction(none), nullptr);

    // removeAction() gives up the history's reference, which is the last one, so parent needs
    // another to be inspected afterwards.
    parent->retain();
    EXPECT_TRUE(history.removeAction(parent));
    EXPECT_EQ(parent->getRefCount(), 1);
    EXPECT_FALSE(history.removeAction(parent));
    parent->releaseRef();

    // With parent gone the search goes on to the redo list, whose reference is what keeps undone
    // valid until it is removed.
    EXPECT_EQ(history.findAction(byX), undone);
    EXPECT_TRUE(history.removeAction(undone));
    EXPECT_EQ(history.countRedo(), 0);
    EXPECT_EQ(history.findAction(byX), nullptr);
}

TEST_F(GActionProcessorTest, SwitchingOnAnnouncesAndTellsTheMenusOnlyOnAChange)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    HistoryListener menus;
    ASSERT_TRUE(messenger->registerReceiver(GActionProcessor::kMenuReceiver, &menus));
    HistoryListener listener;
    history.addDependent(&listener);

    EXPECT_TRUE(history.isActive());
    // Already on, so there is no change to report although the second argument asks for the menus
    // to be told.
    history.setActive(true, true);
    EXPECT_FALSE(messenger->hasMessages(&menus));
    // Switching off is silent on both paths, even with that argument set.
    history.setActive(false, true);
    EXPECT_FALSE(history.isActive());
    EXPECT_FALSE(messenger->hasMessages(&menus));
    EXPECT_TRUE(listener.codes.empty());

    // Switching on announces code 1 to the dependents in either case; the second argument decides
    // just whether the menus get a message.
    history.setActive(true, false);
    EXPECT_FALSE(messenger->hasMessages(&menus));
    EXPECT_EQ(listener.codes, (std::vector<int32>{1}));
    history.setActive(false, false);
    history.setActive(true, true);
    // The message waits in the messenger until deliverMessages() runs, so nothing has reached
    // menus yet.
    EXPECT_TRUE(messenger->hasMessages(&menus));
    messenger->deliverMessages();
    // A second round shows that the message was queued once and is not delivered again.
    messenger->deliverMessages();
    EXPECT_EQ(menus.messages, (std::vector<std::string>{"UpdateEditMenus"}));

    history.removeDependent(&listener);
    // The messenger outlives this test while menus is a local, so the entry has to go before menus
    // is destroyed.
    messenger->unregisterReceiver(GActionProcessor::kMenuReceiver);
}

TEST(GActionProcessorDefault, IsOneHistoryForTheWholeRun)
{
    // Compares addresses: both calls must yield the same object, not two equal ones.
    EXPECT_EQ(&GActionProcessor::getDefault(), &GActionProcessor::getDefault());
}

} // namespace
