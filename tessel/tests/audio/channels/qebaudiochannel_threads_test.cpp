// An audio channel records while the engine runs on a thread of its own and
// a preload-like thread writes the take: the punch-out on the GUI thread
// waits for the ring to pass the stop, and the take is the input, sample for
// sample, from the punch-in to the punch-out.

#include "audio/buffers/abufferpool.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/buffers/qebtimebuffer.h"
#include "audio/operators/qeboptrack.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestgeneratedinput.h"
#include "tessel/tests/audio/support/qebtestmemoryloader.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"
#include "tessel/tests/audio/support/rectestdeck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

constexpr double kChanThreadsRate = 44100.0;
constexpr int32 kChanThreadsBlock = 512;

float chanThreadsInput(int32 channel, int64 position)
{
    const auto value = static_cast<float>(position % 4000000);
    return channel == 0 ? value : -value - 1.0f;
}

using ChanThreadsInput = QebTestGeneratedInput<chanThreadsInput>;

// Waits, within a limit, until `done` answers true.
template <class Condition>
bool chanThreadsWait(Condition done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(ChanThreadsTest, ATakeRecordedWhileTheEngineRunsIsTheInputFromPunchInToPunchOut)
{
    RecTestDeck deck{kChanThreadsRate};
    QebTestDriver driver{kChanThreadsRate, kChanThreadsBlock};
    QebProcessRoot root;
    root.setDriverHost(&driver);
    root.prepare();
    QebProcessTimer& timer = QebProcessTimer::instance();
    const int64 savedPosition = timer.getPosition();
    const int64 savedAnchor = timer.getAnchorPosition();
    timer.setSampleRate(kChanThreadsRate);

    auto* input = new ChanThreadsInput;
    root.addChild(input);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    input->setArrangement(stereo, stereo);
    input->resizeRing();
    ABufferPool pool;
    pool.beginAssignment(kChanThreadsBlock);
    input->connectBuffers(&pool);
    pool.settle();
    input->connectBuffers(&pool);
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr, 2);
    channel->setInputBus(input);

    // The transport runs from 20 s on; each block takes about a millisecond,
    // so the 4.5 s ring spans far longer than any writer's pause.
    timer.setReference(10.0, 20.0);
    timer.update(10'000'000'000, 0, kChanThreadsBlock);
    std::atomic<bool> stopEngine{false};
    std::atomic<int32> blocks{0};
    std::thread engine(
        [&]
        {
            int64 driverPosition = 0;
            while (!stopEngine.load())
            {
                input->process();
                root.process();
                driverPosition += kChanThreadsBlock;
                timer.update(10'000'000'000, driverPosition, kChanThreadsBlock);
                blocks.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    std::atomic<bool> stopWriter{false};
    std::atomic<int32> writes{0};
    std::thread writer(
        [&]
        {
            while (!stopWriter.load())
            {
                if (channel->writeRecordedAudio()) writes.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    ASSERT_TRUE(chanThreadsWait([&] { return blocks.load() >= 20; }));
    const int64 punchIn = timer.getPosition() + 10 * kChanThreadsBlock + 17;
    ASSERT_TRUE(channel->prepareRecordFile());
    ASSERT_TRUE(channel->startRecording(static_cast<double>(punchIn) / kChanThreadsRate));
    EXPECT_TRUE(chanThreadsWait([&] { return timer.getPosition() > punchIn + 100 * kChanThreadsBlock; }));
    const int64 punchOut = timer.getPosition() + 30 * kChanThreadsBlock + 5;
    channel->markStopTime(static_cast<double>(punchOut) / kChanThreadsRate);
    EXPECT_TRUE(channel->stopRecording(static_cast<double>(punchOut) / kChanThreadsRate));

    stopWriter.store(true);
    writer.join();
    stopEngine.store(true);
    engine.join();

    EXPECT_GT(writes.load(), 0);
    int64 offset = 0;
    ASSERT_TRUE(input->getRecordOffset(offset));
    ASSERT_EQ(channel->countFinishedTakes(), 1);
    const QebRecordedTake& take = *channel->getFinishedTake(0);
    EXPECT_EQ(take.startPosition, punchIn + offset);
    EXPECT_EQ(take.frameCount(), punchOut - punchIn);
    EXPECT_EQ(take.stopPosition - take.startPosition, punchOut - punchIn);
    int64 wrong = 0;
    for (int64 f = 0; f < take.frameCount(); ++f)
        for (int32 c = 0; c < 2; ++c)
            if (take.samples[static_cast<size_t>(f * 2 + c)] != chanThreadsInput(c, take.startPosition + f))
                ++wrong;
    EXPECT_EQ(wrong, 0);

    channel->releaseRef();
    root.removeAllChildren();
    input->releaseRef();
    timer.reset();
    timer.setAnchorPosition(savedAnchor);
    timer.setPosition(savedPosition);
    timer.update(0, 0, 0);
}

// A root the null device runs on its own thread, as hardware would, with
// the channel model's units joining it.
class ChanRunningGraph : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (!root.isSuspended()) root.suspend();
        driver.device.stop();
        root.flushPendingResumes();
    }
    // Prepares the root and lets the device run it.
    ::testing::AssertionResult startDevice()
    {
        root.setDriverHost(&driver);
        root.prepare();
        root.flushPendingResumes();
        root.resume();
        if (!driver.device.start(&driver)) return ::testing::AssertionFailure() << "the device did not start";
        return runBlocks();
    }
    // Waits until the device has run `count` more blocks.
    ::testing::AssertionResult runBlocks(int64 count = 20)
    {
        const int64 seen = driver.blocks.load();
        if (qebTestWaitFor([&] { return driver.blocks.load() > seen + count; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the device ran no blocks";
    }

    RecTestDeck deck{kChanThreadsRate};
    QebProcessRoot root;
    QebTestNullDriver driver{root, 64};
    QebTestChannelUnits units{root};
};

// The last reference to a channel may go while the device runs the graph:
// its track and the time buffer the track reads on the audio thread must go
// only while the graph stands (the thread tree sees the race otherwise).
TEST_F(ChanRunningGraph, AChannelLetGoWhileTheDeviceRunsLeavesWhileTheGraphStands)
{
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr, 2);
    QebTestMemoryLoader loader(2, 100000);
    channel->setPlaybackLoader(&loader);
    // Read while the transport stands, so every block reads the buffer.
    channel->setPlaybackMode(QEBAudioChannel::kPlaybackScrub);
    const int64 at = root.getCurrentPosition();
    ASSERT_TRUE(channel->getTimeBuffer()->fillFresh(at, at + 8192));
    ASSERT_TRUE(startDevice());

    // The blocks do read the channel's buffer through its track.
    root.suspend();
    const float* played = channel->getTrack()->outputBufferAt(0, 1);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played[0], QebTestMemoryLoader::valueAt(1, at));
    root.resume();
    ASSERT_TRUE(runBlocks());

    channel->releaseRef();
    // What the idle pass does after a change; the graph runs on without it.
    root.flushPendingResumes();
    EXPECT_EQ(root.getSuspendCount(), 0);
    EXPECT_TRUE(runBlocks());
}

// The input bus is the track's monitor source, read on the audio thread in
// every monitored block: a new input, and the old bus going with the
// channel's last reference to it, must wait for the graph to stand.
TEST_F(ChanRunningGraph, AnInputBusReplacedWhileTheDeviceRunsGoesWhileTheGraphStands)
{
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr, 2);
    channel->setMonitoring(QEBAudioChannel::kMonitoringOn);
    auto* first = new QebOpBus(u"first input", QebOpBus::kRecorder);
    channel->setInputBus(first);
    first->releaseRef();
    ASSERT_TRUE(startDevice());

    for (int32 round = 0; round < 4; ++round)
    {
        // The channel holds the only reference: the old bus goes here.
        auto* next = round < 3 ? new QebOpBus(u"next input", QebOpBus::kRecorder) : nullptr;
        channel->setInputBus(next);
        if (next) next->releaseRef();
        root.flushPendingResumes();
        EXPECT_EQ(root.getSuspendCount(), 0) << round;
        EXPECT_EQ(channel->getTrack()->getMonitorSource(), next);
        ASSERT_TRUE(runBlocks()) << round;
    }
    root.suspend();
    channel->releaseRef();
}
