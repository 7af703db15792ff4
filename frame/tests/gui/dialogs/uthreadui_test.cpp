/*
 * Checks that UThreadUI lets a worker thread show alerts and modal dialogs on the GUI thread,
 * which here is the thread running the test. A call on the worker posts a request through
 * FMessenger and blocks; the test thread delivers the messages, the presenter or runner answers,
 * and the worker goes on with that answer. The test thread must therefore deliver before it joins,
 * or both would wait for each other. Only a requested quit ends the wait without delivery, and the
 * answer is then 0.
 */
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{

std::atomic<std::thread::id> threadUIShownOn{};
std::atomic<int> threadUIShown{0};
std::u16string threadUIText;

class ThreadUITest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(FMessenger::instance(), nullptr);
        threadUIShown = 0;
        previous = UAlert::setPresenter(
            [](const UAlert::Request& request)
            {
                threadUIShownOn = std::this_thread::get_id();
                threadUIText = request.text ? request.text : u"";
                ++threadUIShown;
                // Questions answer 2 and plain messages 1, so the two calls cannot be confused
                // with each other or with the 0 of an ended wait.
                return request.question ? 2 : 1;
            });
    }
    void TearDown() override
    {
        UAlert::setPresenter(previous);
        UModalDialog::setRunner(nullptr);
        UController::instance().setQuitRequested(false);
        // Empties the queue, so requests left by a worker do not turn up in the next test.
        FMessenger::instance()->deliverMessages();
    }
    // Delivers on this (the GUI) thread until the flag is set or 10 s pass.
    static void deliverUntil(const std::atomic<bool>& flag)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!flag.load() && std::chrono::steady_clock::now() < end)
        {
            FMessenger::instance()->deliverMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Waits without delivering, so that the posted request stays in the queue.
    static void waitForPost()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!FMessenger::instance()->hasMessages(nullptr) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    UAlert::Presenter previous = nullptr;
};

TEST_F(ThreadUITest, AWorkersAlertShowsOnTheGuiThreadAndAnswersTheButton)
{
    std::atomic<bool> done{false};
    std::atomic<int32> asked{-1};
    std::atomic<int32> told{-1};
    std::thread worker(
        [&]
        {
            auto* bridge = new UThreadUI;
            asked = bridge->ask(u"Really?", u"Yes", u"No");
            told = bridge->showMessage(u"Told");
            bridge->releaseRef();
            // Set last, because deliverUntil stops delivering once it sees the flag; set earlier,
            // a later call of the worker would wait unanswered.
            done = true;
        });
    deliverUntil(done);
    worker.join();
    EXPECT_EQ(asked.load(), 2);
    EXPECT_EQ(told.load(), 1);
    EXPECT_EQ(threadUIShown.load(), 2);
    EXPECT_EQ(threadUIShownOn.load(), std::this_thread::get_id());
    EXPECT_EQ(threadUIText, u"Told");
}

TEST_F(ThreadUITest, AWorkersModalDialogRunsOnTheGuiThread)
{
    static std::atomic<std::thread::id> ranOn{};
    UModalDialog::setRunner(
        [](UModalDialog&)
        {
            ranOn = std::this_thread::get_id();
            return 1;
        });
    // The test keeps this reference and releases it only after the join, so the dialog outlives
    // the worker's use of it.
    auto* dialog = new UModalDialog(Veltraxon::Rect(0, 0, 100, 60), 0, u"From a worker");
    std::atomic<bool> done{false};
    std::atomic<int32> answer{-1};
    std::thread worker(
        [&]
        {
            auto* bridge = new UThreadUI;
            answer = bridge->runModal(dialog);
            // The runner would have answered 1, so 0 shows that a null dialog never reaches it.
            EXPECT_EQ(bridge->runModal(nullptr), 0);
            bridge->releaseRef();
            done = true;
        });
    deliverUntil(done);
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(ranOn.load(), std::this_thread::get_id());
    dialog->releaseRef();
}

TEST_F(ThreadUITest, QuittingEndsTheWaitWithNothingAndTheLeftRequestShowsNothing)
{
    std::atomic<int32> answer{-1};
    auto* dialog = new UModalDialog(Veltraxon::Rect(0, 0, 100, 60), 0, u"Never run");
    static std::atomic<int> runs{0};
    // The counter is static and keeps its value when the test is repeated in one process.
    runs = 0;
    UModalDialog::setRunner(
        [](UModalDialog&)
        {
            ++runs;
            return 1;
        });
    std::thread worker(
        [&]
        {
            auto* bridge = new UThreadUI;
            answer = bridge->ask(u"Never shown");
            // The quit is already requested when the first wait ends, so this call comes back with
            // 0 as well.
            const int32 modal = bridge->runModal(dialog);
            EXPECT_EQ(modal, 0);
            bridge->releaseRef(); // the queued messages keep it
        });
    // The request must be in the queue before the quit is set; otherwise the test would not show a
    // wait that has begun being broken off.
    waitForPost();
    UController::instance().setQuitRequested(true);
    worker.join();
    EXPECT_EQ(answer.load(), 0);
    dialog->releaseRef(); // the bridge still holds it for its queued request
    // Now the leftover requests do arrive, and neither the presenter nor the runner may be called
    // for them.
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(threadUIShown.load(), 0);
    EXPECT_EQ(runs.load(), 0);

    // Other messages are not the bridge's.
    auto* bridge = new UThreadUI;
    FMessage other("other");
    EXPECT_FALSE(bridge->notify(other));
    bridge->releaseRef();
}

} // namespace
