// The controller's modal loops: levels that end on their own flag, the menu
// bar kept modal until the outermost loop ends, and idle passes that go on in
// a loop opened from inside the idle pass.

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/umenubar.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Each test opens modal loops on the shared controller and drives them from a pass function, which
// is called once per turn. A level is named by the object handed to runModalLoop. It ends when
// endModal is called with that object, when the object is forgotten or when the pass answers
// false. Time comes from a manual clock, so idle timers come due when pump() moves it on.
class ModalLoop : public testing::Test
{
protected:
    void SetUp() override
    {
        // The controller is one object for all tests, so it is reset here and again in TearDown.
        UController::instance().resetForTesting();
        UCarbonEventHandler::setTimerPending(false);
        // The handler is given the address of a fixture member, which is why TearDown takes it
        // back before the fixture goes.
        UCarbonEventHandler::instance().setEventLoop(&loop);
        auto* created = new UMenuBar;
        UController::instance().setMenuBar(created);
        bar = created;
        // This gives up the reference from new. From here bar is a plain pointer that relies on
        // the controller's hold until TearDown clears the menu bar.
        created->releaseRef();
    }
    void TearDown() override
    {
        UController::instance().setMenuBar(nullptr);
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        UCarbonEventHandler::setTimerPending(true);
        UController::instance().resetForTesting();
    }
    // One turn of the event loop, a timer period later.
    bool pump()
    {
        // No real time passes, so a timer set one period ahead would not come due without this
        // step.
        clock.advance(UCarbonEventHandler::kIdlePeriod);
        loop.runOnce(0, {});
        // The constant answer lets a pass function end in pump(), as in "++pumps < 5 && pump()",
        // where the count alone decides whether to go on.
        return true;
    }
    UController& controller = UController::instance();
    UMenuBar* bar = nullptr;
    Platform::ManualClock clock;
    // It is given the address of clock and so stands after it: members are destroyed in reverse
    // order, and the loop goes first.
    Platform::EventLoop loop{nullptr, &clock};
    // Plain objects are enough here, as the loops are told apart by the object's address and need
    // no real window.
    CmObject outer;
    CmObject inner;
};

TEST_F(ModalLoop, EndingTheOuterLoopLetsTheInnerRunOnAndTheBarStaysModalUntilTheOuterEnds)
{
    int outerPasses = 0;
    int innerPasses = 0;
    int32 innerAnswer = 0;
    bool modalAfterInner = false;
    int32 depthInside = 0;
    const int32 answer = controller.runModalLoop(&outer,
                                                 [&]
                                                 {
                                                     // A second outer pass would open no further inner
                                                     // loop; it would just be counted, and the check on
                                                     // outerPasses would report it.
                                                     if (++outerPasses > 1) return true;
                                                     innerAnswer = controller.runModalLoop(
                                                         &inner,
                                                         [&]
                                                         {
                                                             // Read from inside the inner pass, where both levels
                                                             // are open, hence the expected 2.
                                                             depthInside = controller.getModalDepth();
                                                             if (++innerPasses == 1)
                                                             {
                                                                 // The outer level is not the innermost one here, yet
                                                                 // its end is accepted. The 7 is kept until control
                                                                 // is back in the outer loop.
                                                                 EXPECT_TRUE(controller.endModal(&outer, 7));
                                                             }
                                                             // Ending at the third pass leaves two passes after
                                                             // the outer end, which shows that the inner loop was
                                                             // not cut short by it.
                                                             if (innerPasses == 3)
                                                                 controller.endModal(&inner, 2);
                                                             // The limit of 10 stops the loop should endModal
                                                             // have no effect.
                                                             return innerPasses < 10;
                                                         });
                                                     // The inner loop has returned but the outer pass is
                                                     // still running, so a bar released at the inner end
                                                     // would show up here as not modal.
                                                     modalAfterInner = bar->isModal();
                                                     return true;
                                                 });
    EXPECT_EQ(innerPasses, 3) << "the outer end did not end the inner loop";
    EXPECT_EQ(innerAnswer, 2);
    EXPECT_EQ(depthInside, 2);
    EXPECT_TRUE(modalAfterInner);
    EXPECT_EQ(outerPasses, 1) << "the outer loop ends as soon as the inner returns";
    EXPECT_EQ(answer, 7);
    EXPECT_FALSE(bar->isModal());
    EXPECT_FALSE(controller.isInModalLoop());
}

TEST_F(ModalLoop, LevelsEndOnlyThroughTheirOwnWindow)
{
    EXPECT_FALSE(controller.endModal(&outer)) << "no loop runs";

    struct Case
    {
        const char* name;
        int endsAt;    // pass that ends the loop through endModal; 0 none
        int goesAt;    // pass at which the window goes; 0 none
        int givesUpAt; // pass that answers false; 0 none
        int32 answer;
        int passes;
    };
    // A level that ends without endModal answers 0. In "pass gives up" the third pass returns
    // false, giving 3 passes and 0; in "window goes" the second pass returns true, but its object
    // was forgotten, giving 2 passes and 0.
    const Case cases[] = {
        {"ended", 2, 0, 0, 1, 2},
        {"pass gives up", 0, 0, 3, 0, 3},
        {"window goes", 0, 2, 0, 0, 2},
        {"ended twice keeps the first answer", 1, 0, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        int passes = 0;
        // Stays false in the rows that do not call endModal for the outer object, so one check
        // after the loop serves every row.
        bool secondEnd = false;
        const int32 answer = controller.runModalLoop(&outer,
                                                     [&]
                                                     {
                                                         ++passes;
                                                         // No level runs for inner, so its end is refused
                                                         // even while another level is open.
                                                         EXPECT_FALSE(controller.endModal(&inner)) << c.name;
                                                         if (passes == c.endsAt)
                                                         {
                                                             controller.endModal(&outer, 1);
                                                             // The level is already marked as ended in this same
                                                             // pass: the call answers false and the 5 does not
                                                             // replace the 1.
                                                             secondEnd = controller.endModal(&outer, 5);
                                                         }
                                                         if (passes == c.goesAt)
                                                             controller.forgetView(&outer);
                                                         // Passes count from 1, so a givesUpAt of 0 matches
                                                         // none of them; the limit of 20 bounds a loop that
                                                         // fails to end.
                                                         return passes != c.givesUpAt && passes < 20;
                                                     });
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(passes, c.passes) << c.name;
        EXPECT_FALSE(secondEnd) << c.name;
        EXPECT_FALSE(bar->isModal()) << c.name;
        EXPECT_EQ(controller.getModalDepth(), 0) << c.name;
        EXPECT_FALSE(controller.endModal(&outer)) << c.name << ": the level is gone";
    }
}

// An idle client (a meter) that opens a dialog from its first pass and counts
// the passes that reach it while the dialog is up.
struct DialogOpeningClient : CmObject
{
    bool opened = false;
    int passesInDialog = 0;
    int32 answer = 0;
    // Set by the test, because turning the event loop needs the fixture's pump().
    std::function<bool()> pass;
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // Reached when an idle pass comes in while the runModalLoop call below is still on the
        // stack.
        if (opened)
        {
            if (++passesInDialog == 3) UController::instance().endModal(this, 4);
            return true;
        }
        // Set before the loop starts, since nested idle passes arrive before runModalLoop returns.
        // Set afterwards, each of them would open one more loop.
        opened = true;
        answer = UController::instance().runModalLoop(this, pass);
        return true;
    }
};

TEST_F(ModalLoop, ALoopOpenedFromTheIdlePassKeepsIdlePassesRunning)
{
    DialogOpeningClient client;
    int pumps = 0;
    // Each turn moves the clock one idle period on, so a running idle timer comes due in it. The
    // count is tested first and ends the loop at 50 if the client does not.
    client.pass = [&] { return ++pumps < 50 && pump(); };
    controller.addIdleClient(&client);
    // Returns after the dialog has ended, as the client runs its loop from within this call.
    UCarbonEventHandler::runIdlePass();
    // The client is a local object, so it leaves the controller's list before it goes out of
    // scope.
    controller.removeIdleClient(&client);
    EXPECT_EQ(client.passesInDialog, 3);
    EXPECT_EQ(client.answer, 4);
    // A count below 50 shows that endModal ended the loop and not the limit.
    EXPECT_LT(pumps, 50);
    // A handler with an idle timer of its own may rightly leave a deadline behind, so the check is
    // made when it has none.
    if (!UCarbonEventHandler::instance().hasIdleTimer())
    {
        EXPECT_EQ(loop.getNextDeadline(), -1) << "the dialog's idle timer goes with it";
    }
}

TEST_F(ModalLoop, ALoopOpenedOutsideTheIdlePassAddsNoIdleTimer)
{
    // The count is static and may already stand above zero from earlier tests, so the change is
    // compared and not the value.
    const int64 before = UCarbonEventHandler::getIdlePassCount();
    int pumps = 0;
    // Four turns are pumped, each a full idle period long; the fifth call answers false. An idle
    // timer added by the loop would have come due in them.
    controller.runModalLoop(&outer, [&] { return ++pumps < 5 && pump(); });
    if (!UCarbonEventHandler::instance().hasIdleTimer())
    {
        EXPECT_EQ(UCarbonEventHandler::getIdlePassCount(), before);
    }
}

} // namespace
