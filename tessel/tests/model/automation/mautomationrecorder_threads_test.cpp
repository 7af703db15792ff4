// Transport notices arrive on the transport's timer thread while the idle
// pass runs on the GUI thread: the notices only store atomics, the idle pass
// takes them up, and none is lost.

#include "model/automation/mautomationrecorder.h"

#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

// Stands in for a transport that is stopped, yields no slices and maps running time to project
// time unchanged, so the position is the one thing that varies during the test.
class QuietTransport : public IRecorderTransport
{
public:
    bool isRunning() override { return false; }
    double getPosition() override { return position.load(); }
    double getCursorTime() override { return position.load(); }
    double toProjectTime(double running) override { return running; }
    bool getSlices(double, double, TProjectSlices&) override { return false; }
    void getLocators(double& left, double& right) override { left = right = 0.0; }
    bool addListener(ITransport*) override { return true; }
    bool removeListener(ITransport*) override { return true; }

    // Atomic because the timer thread stores it while the recorder may read it from either thread.
    std::atomic<double> position{0.0};
};

TEST(MAutomationRecorderThreads, NoticesFromTheTimerThreadRaceTheIdlePassWithoutLoss)
{
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    // The recorder is a shared instance, so state from earlier tests is cleared first.
    recorder.reset();
    QuietTransport transport;
    IRecorderTransport* previous = MAutomationRecorder::setTransport(&transport);
    std::atomic<bool> done{false};
    constexpr int32 kRounds = 100000;
    std::thread timer(
        [&]
        {
            for (int32 i = 0; i < kRounds; ++i)
            {
                transport.position.store(i * 0.001);
                recorder.locate(TTime(TTimeDomain::secondsDomain, i * 0.001));
                recorder.stop();
            }
            // Posted before done is set, so a loop that sees done knows no further notice will
            // come.
            recorder.locate(TTime(TTimeDomain::secondsDomain, 1.0));
            done.store(true);
        });
    while (!done.load())
        recorder.onIdle();
    timer.join();
    // The last pass in the loop may have run before the final locate; this one, after the join,
    // takes up whatever remains.
    recorder.onIdle();
    EXPECT_FALSE(recorder.hasPendingNotices()) << "every notice was taken up";
    EXPECT_FALSE(recorder.getStateWord() & MAutomationRecorder::kLocated);
    EXPECT_FALSE(recorder.getStateWord() & MAutomationRecorder::kPunchOutPending);
    // The timer thread stores positions from 0.0 to 99.999, so -1.0 cannot be one of them.
    EXPECT_DOUBLE_EQ(recorder.getStopPosition(), -1.0);
    // Put back before the local transport goes out of scope.
    MAutomationRecorder::setTransport(previous);
    recorder.reset();
}

} // namespace
