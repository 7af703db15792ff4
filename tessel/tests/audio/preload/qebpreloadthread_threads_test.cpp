// The preload thread and its six loaders as real threads: they start and end
// with their names, fill many buffers together, stay out of their passes
// while paused, follow the scrub position and stop without hanging while
// passes run, and rest while nothing needs them until something wakes them.

#include "audio/preload/qebpreloadthread.h"
#include "platform/threads/spinwait.h"
#include "preloadtestfakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

namespace
{

using PreloadClock = std::chrono::steady_clock;

// System threads of this process with that name.
int32 preloadCountThreadsNamed(const std::string& name)
{
    int32 count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    return count;
}

// Waits at most `seconds` for the condition: a minute, as 24 windows of slow
// reads under the thread checker on a busy machine outlast ten seconds.
template <class Condition>
bool preloadWaitFor(Condition condition, double seconds = 60.0)
{
    const auto deadline = PreloadClock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (PreloadClock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool preloadHolds(QEBTimeBuffer& buffer, int64 start, int64 end)
{
    int64 s = 0;
    int64 e = 0;
    return buffer.getRange(s, e) && s <= start && e >= end;
}

// A read held until the test opens the gate (never longer than 10 s).
std::atomic<bool> preloadGateOpen{true};
std::atomic<int32> preloadReadsHeld{0};

void preloadHeldRead()
{
    preloadReadsHeld.fetch_add(1);
    const auto deadline = PreloadClock::now() + std::chrono::seconds(10);
    while (!preloadGateOpen.load() && PreloadClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The one thread whose reads the gate does not hold (see below).
std::atomic<std::thread::id> preloadFreeReader{};

void preloadHeldUnlessFree()
{
    if (std::this_thread::get_id() != preloadFreeReader.load()) preloadHeldRead();
}

// Reads that take long on the one free reader's thread, or on every other.
void preloadSlowOnFree()
{
    if (std::this_thread::get_id() == preloadFreeReader.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void preloadSlowUnlessFree()
{
    if (std::this_thread::get_id() != preloadFreeReader.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void preloadSlowRead()
{
    std::this_thread::sleep_for(std::chrono::microseconds(300));
}

// Reads that wait (at most 10 s) until a second thread reads beside them:
// a load that hands its windows to no other thread times out here.
std::atomic<int32> preloadReadersInside{0};
std::atomic<int32> preloadMostReadersInside{0};

void preloadMeetingRead()
{
    const int32 inside = preloadReadersInside.fetch_add(1) + 1;
    int32 most = preloadMostReadersInside.load();
    while (inside > most && !preloadMostReadersInside.compare_exchange_weak(most, inside))
    {
    }
    const auto deadline = PreloadClock::now() + std::chrono::seconds(10);
    while (preloadMostReadersInside.load() < 2 && PreloadClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    preloadReadersInside.fetch_sub(1);
}

// What the buffer holds of [from, to), channel by channel.
std::vector<float> preloadContent(QEBTimeBuffer& buffer, int64 from, int64 to)
{
    std::vector<float> left(static_cast<size_t>(to - from));
    std::vector<float> right(left.size());
    float* channels[] = {left.data(), right.data()};
    if (!buffer.read(from, to, channels)) return {};
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Refuses to make one of its threads: the loaders are started first (0 to
// 5), then the preload thread (6).
class PreloadRefusingStart : public QEBPreloadThread
{
public:
    PreloadRefusingStart(IQebPreloadHost* host, int32 refused) : QEBPreloadThread(host), refused(refused) {}

protected:
    bool startThread(Veltraxon::FThread& thread) override
    {
        if (asked++ == refused) return false;
        return QEBPreloadThread::startThread(thread);
    }

private:
    int32 refused;
    int32 asked = 0;
};

class PreloadThreads : public ::testing::Test
{
protected:
    void TearDown() override
    {
        preloadGateOpen = true;
        preloadFreeReader = std::thread::id{};
        preloader.stopThreads();
    }

    // The fixture keeps the tracks until its tear-down has stopped the
    // threads that fill them.
    std::vector<PreloadFakeTrack*> makeTracks(int32 count, void (*delay)() = nullptr)
    {
        std::vector<PreloadFakeTrack*> tracks;
        std::vector<QEBTimeBuffer*> buffers;
        for (int32 i = 0; i < count; ++i)
        {
            kept.push_back(std::make_unique<PreloadFakeTrack>());
            tracks.push_back(kept.back().get());
            tracks.back()->loader.readDelay = delay;
            buffers.push_back(&tracks.back()->buffer);
        }
        host.setBuffers(buffers);
        return tracks;
    }

    bool passesGoOn()
    {
        const int64 passes = preloader.getPassCount();
        return preloadWaitFor([&] { return preloader.getPassCount() > passes + 1; });
    }

    std::vector<std::unique_ptr<PreloadFakeTrack>> kept;
    PreloadFakeHost host;
    QEBPreloadThread preloader{&host};
};

} // namespace

TEST_F(PreloadThreads, StartingMakesOnePreloaderAndSixLoadersAndStoppingEndsThem)
{
    const int32 preloaders = preloadCountThreadsNamed("Qeb Preloader");
    const int32 loaders = preloadCountThreadsNamed("Qeb Loader");
    // A second start replaces the threads; a second stop does nothing.
    for (int32 round = 0; round < 2; ++round)
    {
        preloader.startThreads();
        preloader.startThreads();
        EXPECT_TRUE(preloader.isRunning());
        EXPECT_EQ(preloadCountThreadsNamed("Qeb Preloader"), preloaders + 1);
        EXPECT_EQ(preloadCountThreadsNamed("Qeb Loader"), loaders + QEBPreloadThread::kLoaderCount);
        EXPECT_TRUE(passesGoOn());
        preloader.stopThreads();
        preloader.stopThreads();
        EXPECT_FALSE(preloader.isRunning());
        EXPECT_FALSE(preloader.isPaused());
        EXPECT_TRUE(preloadWaitFor(
            [&]
            {
                return preloadCountThreadsNamed("Qeb Preloader") == preloaders &&
                       preloadCountThreadsNamed("Qeb Loader") == loaders;
            }));
    }

    // Destroying a running preloader ends its threads too.
    auto* other = new QEBPreloadThread(&host);
    other->startThreads();
    EXPECT_EQ(preloadCountThreadsNamed("Qeb Loader"), loaders + QEBPreloadThread::kLoaderCount);
    delete other;
    EXPECT_TRUE(preloadWaitFor([&] { return preloadCountThreadsNamed("Qeb Loader") == loaders; }));
}

TEST_F(PreloadThreads, TheLoadersAndThePreloadThreadFillEveryWindowTogether)
{
    auto tracks = makeTracks(24, preloadSlowRead);
    host.running = true;
    preloader.startThreads();
    constexpr int64 ws = 100000 - 2048;
    constexpr int64 we = ws + 88200;
    for (PreloadFakeTrack* track : tracks)
        EXPECT_TRUE(preloadWaitFor([&] { return preloadHolds(track->buffer, ws, we); }));

    // What they loaded is the window's audio, read by the pass's threads.
    std::vector<float> left(64);
    std::vector<float> right(64);
    float* channels[] = {left.data(), right.data()};
    for (PreloadFakeTrack* track : tracks)
    {
        ASSERT_TRUE(track->buffer.read(we - 64, we, channels));
        EXPECT_EQ(left[0], static_cast<float>(we - 64));
        EXPECT_EQ(right[63], static_cast<float>(we - 1) + 0.5f);
        for (std::thread::id id : track->loader.readingThreads())
            EXPECT_NE(id, std::this_thread::get_id());
    }

    // The engine moves on; the windows follow, and a synchronous load from
    // another thread takes its turn between the passes.
    host.position = 400000;
    preloader.loadAt(700000);
    for (PreloadFakeTrack* track : tracks)
        EXPECT_TRUE(
            preloadWaitFor([&] { return preloadHolds(track->buffer, 400000 - 2048, 400000 + 86152); }));
}

TEST_F(PreloadThreads, ASynchronousLoadOnSeveralThreadsHandsTheWindowsToTheLoaders)
{
    // As an offline render does: the preload thread paused, the windows
    // loaded at the render's position on as many threads as it renders on.
    constexpr int64 kAt = 300000;
    auto tracks = makeTracks(24, preloadMeetingRead);
    preloadMostReadersInside = 0;
    // Offline the preload thread makes no passes of its own.
    host.state = QEBPreloadThread::kTransportOffline;
    preloader.startThreads();
    {
        const QEBPreloadThread::PauseGuard pause(preloader);
        for (PreloadFakeTrack* track : tracks)
            track->loader.takeReads();
        preloader.loadAt(kAt, 4);
    }
    EXPECT_GE(preloadMostReadersInside.load(), 2);
    // Each window whole, in one read, as on one thread; no more threads than asked for.
    std::vector<std::thread::id> readers;
    for (PreloadFakeTrack* track : tracks)
    {
        EXPECT_EQ(track->loader.takeReads(), (std::vector<PreloadRead>{{kAt, 88200}}));
        for (std::thread::id id : track->loader.readingThreads())
            if (std::find(readers.begin(), readers.end(), id) == readers.end()) readers.push_back(id);
    }
    EXPECT_LE(readers.size(), 4u);

    // On one thread the caller reads alone, and the same samples are loaded.
    auto alone = makeTracks(24);
    {
        const QEBPreloadThread::PauseGuard pause(preloader);
        for (PreloadFakeTrack* track : alone)
            track->loader.takeReads();
        preloader.loadAt(kAt, 1);
    }
    for (size_t i = 0; i < alone.size(); ++i)
    {
        for (std::thread::id id : alone[i]->loader.readingThreads())
            EXPECT_EQ(id, std::this_thread::get_id());
        const std::vector<float> one = preloadContent(alone[i]->buffer, kAt, kAt + 88200);
        ASSERT_FALSE(one.empty());
        EXPECT_EQ(preloadContent(tracks[i]->buffer, kAt, kAt + 88200), one);
    }
}

TEST_F(PreloadThreads, StoppingWaitsForASynchronousLoadOnTheLoadersAndLaterLoadsRunAlone)
{
    auto tracks = makeTracks(8, preloadHeldRead);
    preloadReadsHeld = 0;
    host.state = QEBPreloadThread::kTransportOffline;
    preloader.startThreads();
    preloader.pause();
    preloadGateOpen = false;
    std::atomic<bool> loaded{false};
    std::thread loader(
        [&]
        {
            preloader.loadAt(500000, 7);
            loaded = true;
        });
    ASSERT_TRUE(preloadWaitFor([] { return preloadReadsHeld.load() > 0; }));
    std::atomic<bool> stopped{false};
    std::thread stopper(
        [&]
        {
            preloader.stopThreads();
            stopped = true;
        });
    // The stopper may not meet the loaders while they serve the load.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stopped.load());
    EXPECT_FALSE(loaded.load());
    preloadGateOpen = true;
    const bool ended = preloadWaitFor([&] { return stopped.load() && loaded.load(); }, 20.0);
    if (!ended)
    {
        stopper.detach();
        loader.detach();
        FAIL() << "stopping beside a synchronous load hung";
    }
    stopper.join();
    loader.join();
    for (PreloadFakeTrack* track : tracks)
        EXPECT_TRUE(preloadHolds(track->buffer, 500000, 500000 + 88200));
    preloader.resume();

    // Without loaders a load asked for several threads runs on its caller.
    EXPECT_FALSE(preloader.isRunning());
    for (PreloadFakeTrack* track : tracks)
        track->loader.takeReads();
    preloader.loadAt(900000, 4);
    for (PreloadFakeTrack* track : tracks)
    {
        EXPECT_EQ(track->loader.takeReads(), (std::vector<PreloadRead>{{900000, 88200}}));
        EXPECT_EQ(track->loader.readingThreads().back(), std::this_thread::get_id());
    }
}

TEST_F(PreloadThreads, PausingTwiceAndResumingOnceKeepsThePreloadThreadOutOfItsPasses)
{
    auto tracks = makeTracks(2);
    preloader.startThreads();
    ASSERT_TRUE(passesGoOn());

    preloader.pause();
    preloader.pause();
    const int64 passes = preloader.getPassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(preloader.getPassCount(), passes);
    preloader.resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(preloader.getPassCount(), passes);
    preloader.resume();
    EXPECT_TRUE(passesGoOn());
}

TEST_F(PreloadThreads, EveryPauserWaitsForTheRunningPassAndAnyThreadMayResume)
{
    auto tracks = makeTracks(1, preloadHeldRead);
    preloadGateOpen = false;
    preloadReadsHeld = 0;
    preloader.startThreads();
    ASSERT_TRUE(preloadWaitFor([] { return preloadReadsHeld.load() > 0; }));

    // Two pausers while a pass is held inside a read: neither may return.
    std::atomic<int32> paused{0};
    std::thread first(
        [&]
        {
            preloader.pause();
            paused.fetch_add(1);
        });
    ASSERT_TRUE(preloadWaitFor([&] { return preloader.getPauseCount() == 1; }));
    std::thread second(
        [&]
        {
            preloader.pause();
            paused.fetch_add(1);
        });
    ASSERT_TRUE(preloadWaitFor([&] { return preloader.getPauseCount() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(paused.load(), 0);

    preloadGateOpen = true;
    EXPECT_TRUE(preloadWaitFor([&] { return paused.load() == 2; }));
    first.join();
    second.join();

    // Once they returned nothing reads any more.
    tracks[0]->loader.takeReads();
    const int64 passes = preloader.getPassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(tracks[0]->loader.takeReads().empty());
    EXPECT_EQ(preloader.getPassCount(), passes);

    // Resumed by a thread that did not pause.
    preloader.resume();
    preloader.resume();
    EXPECT_TRUE(passesGoOn());
}

TEST_F(PreloadThreads, TheRunningThreadFollowsTheScrubPositionAndItsDirection)
{
    auto ahead = makeTracks(1);
    host.state = QEBPreloadThread::kTransportScrub;
    preloader.startThreads();
    // No scrub source yet: no pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(preloader.getPassCount(), 0);

    host.scrubSamples = 300000.0;
    host.scrubbing = true;
    ASSERT_TRUE(preloadWaitFor([&] { return preloadHolds(ahead[0]->buffer, 297952, 297952 + 1000); }));

    // Moving back: the window now ends 2048 after the position.
    host.scrubSamples = 250000.5;
    ASSERT_TRUE(passesGoOn());
    auto behind = makeTracks(1);
    ASSERT_TRUE(preloadWaitFor([&] { return preloadHolds(behind[0]->buffer, 252048 - 1000, 252048); }));
    const std::vector<PreloadRead> reads = behind[0]->loader.takeReads();
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0], (PreloadRead{252048 - 88200, 57330}));

    // Offline the thread leaves the buffers alone. A pass that read the scrub
    // state before the change has counted itself before the thread next asks
    // for the state, and so before it hears "offline".
    host.offlineAnswers = 0;
    host.state = QEBPreloadThread::kTransportOffline;
    ASSERT_TRUE(preloadWaitFor([&] { return host.offlineAnswers.load() > 0; }));
    const int64 passes = preloader.getPassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(preloader.getPassCount(), passes);
}

TEST_F(PreloadThreads, StoppingWhilePassesRunNeverHangs)
{
    auto tracks = makeTracks(16, preloadSlowRead);
    for (int32 round = 0; round < 6; ++round)
    {
        host.position = 100000 + round * 200000;
        preloader.startThreads();
        ASSERT_TRUE(preloadWaitFor([&] { return !tracks[0]->loader.takeReads().empty(); })) << round;
        std::atomic<bool> stopped{false};
        std::thread stopper(
            [&]
            {
                preloader.stopThreads();
                stopped = true;
            });
        const bool ended = preloadWaitFor([&] { return stopped.load(); }, 20.0);
        if (!ended)
        {
            stopper.detach();
            FAIL() << "stopping hung in round " << round;
        }
        stopper.join();
        EXPECT_FALSE(preloader.isPaused()) << round;
    }
}

TEST_F(PreloadThreads, AThreadThatCannotBeMadeFailsTheStartAndLeavesNothingRunning)
{
    makeTracks(2);
    const int32 preloaders = preloadCountThreadsNamed("Qeb Preloader");
    const int32 loaders = preloadCountThreadsNamed("Qeb Loader");
    struct Case
    {
        int32 refused;
        bool starts;
    };
    for (const Case entry : {Case{0, false}, Case{3, false}, Case{5, false}, Case{6, false}, Case{-1, true}})
    {
        SCOPED_TRACE(entry.refused);
        // Kept on a hang, since the stuck thread still uses it.
        auto* starter = new PreloadRefusingStart(&host, entry.refused);
        std::atomic<bool> done{false};
        bool started = !entry.starts;
        bool running = !entry.starts;
        int64 passes = 0;
        std::thread worker(
            [&]
            {
                started = starter->startThreads();
                running = starter->isRunning();
                if (running) preloadWaitFor([&] { return starter->getPassCount() > 0; }, 10.0);
                passes = starter->getPassCount();
                starter->stopThreads();
                done = true;
            });
        if (!preloadWaitFor([&] { return done.load(); }, 20.0))
        {
            worker.detach();
            FAIL() << "a start with thread " << entry.refused << " refused hung";
        }
        worker.join();
        delete starter;
        EXPECT_EQ(started, entry.starts);
        EXPECT_EQ(running, entry.starts);
        EXPECT_EQ(passes > 0, entry.starts);
        EXPECT_TRUE(preloadWaitFor(
            [&]
            {
                return preloadCountThreadsNamed("Qeb Preloader") == preloaders &&
                       preloadCountThreadsNamed("Qeb Loader") == loaders;
            }));
    }
}

TEST_F(PreloadThreads, LoadingAheadFillsTheWindowsOnTheLoadersWhileTheCallerGoesOn)
{
    // On one processor the loads stay in turn with the blocks.
    if (Platform::usableProcessorCount() < 2) GTEST_SKIP() << "one usable processor";
    // An offline render on 4 threads: 2 s windows of 88200 frames, blocks of 1024.
    auto tracks = makeTracks(8, preloadHeldRead);
    host.state = QEBPreloadThread::kTransportOffline;
    // Beside the blocks throughout: what the loaders measure is no part of it.
    preloader.setLoadPacing(QebLoadPace::Mode::kBeside);
    preloader.startThreads();
    const QEBPreloadThread::PauseGuard pause(preloader);
    // Whether the caller made the track's last read.
    const auto callerRead = [&](PreloadFakeTrack* track)
    { return track->loader.readingThreads().back() == std::this_thread::get_id(); };

    // Nothing loaded: the first load is whole before the first block.
    EXPECT_TRUE(preloader.loadAhead(0, 1024, 4));
    EXPECT_FALSE(preloader.isLoadingAhead());
    for (PreloadFakeTrack* track : tracks)
    {
        EXPECT_TRUE(preloadHolds(track->buffer, 0, 88200));
        track->loader.takeReads();
    }
    // More than three quarters ahead: nothing to do.
    EXPECT_FALSE(preloader.loadAhead(20000, 1024, 4));

    // Less: the loaders fill while the caller goes on, and the blocks read
    // what the windows held before.
    preloadGateOpen = false;
    preloadReadsHeld = 0;
    EXPECT_TRUE(preloader.loadAhead(30000, 1024, 4));
    EXPECT_TRUE(preloader.isLoadingAhead());
    ASSERT_TRUE(preloadWaitFor([] { return preloadReadsHeld.load() > 0; }));
    EXPECT_FALSE(preloader.loadAhead(40000, 1024, 4));
    for (PreloadFakeTrack* track : tracks)
    {
        const std::vector<float> block = preloadContent(track->buffer, 40000, 41024);
        ASSERT_EQ(block.size(), 2048u);
        EXPECT_EQ(block[0], 40000.0f);
        EXPECT_EQ(block[2047], 41023.5f);
    }
    preloadGateOpen = true;
    preloader.finishLoadAhead();
    EXPECT_FALSE(preloader.isLoadingAhead());
    for (PreloadFakeTrack* track : tracks)
    {
        // The same read as a load in turn at that position (on a loader, or
        // on the caller for a window no loader had begun when it finished).
        EXPECT_EQ(track->loader.takeReads(), (std::vector<PreloadRead>{{88200, 30000}}));
        EXPECT_TRUE(preloadHolds(track->buffer, 30000, 118200));
    }

    // Finishing waits for the loaders.
    preloadGateOpen = false;
    preloadReadsHeld = 0;
    EXPECT_TRUE(preloader.loadAhead(60000, 1024, 4));
    ASSERT_TRUE(preloadWaitFor([] { return preloadReadsHeld.load() > 0; }));
    std::atomic<bool> opened{false};
    std::thread opener(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            opened = true;
            preloadGateOpen = true;
        });
    preloader.finishLoadAhead();
    EXPECT_TRUE(opened.load());
    opener.join();
    // 48200 ahead of 100000 once the load at 60000 is in: the next one starts.
    EXPECT_TRUE(preloader.loadAhead(100000, 1024, 4));
    preloader.finishLoadAhead();
    for (PreloadFakeTrack* track : tracks)
    {
        // The second fill wraps at the ring's end.
        EXPECT_EQ(track->loader.takeReads(),
                  (std::vector<PreloadRead>{{118200, 30000}, {148200, 28200}, {176400, 11800}}));
        EXPECT_TRUE(preloadHolds(track->buffer, 100000, 188200));
        EXPECT_EQ(preloadContent(track->buffer, 100000, 100001), (std::vector<float>{100000.0f, 100000.5f}));
    }

    // On one thread it loads in turn, on the caller, once half a window is used.
    EXPECT_FALSE(preloader.loadAhead(140000, 1024, 1));
    EXPECT_TRUE(preloader.loadAhead(150000, 1024, 1));
    for (PreloadFakeTrack* track : tracks)
    {
        EXPECT_EQ(track->loader.takeReads(), (std::vector<PreloadRead>{{188200, 50000}}));
        EXPECT_TRUE(callerRead(track));
    }

    // Stopping the threads on the caller's thread ends its load first.
    EXPECT_TRUE(preloader.loadAhead(190000, 1024, 4));
    preloader.stopThreads();
    EXPECT_FALSE(preloader.isLoadingAhead());
    for (PreloadFakeTrack* track : tracks)
        EXPECT_TRUE(preloadHolds(track->buffer, 190000, 278200));
}

TEST_F(PreloadThreads, ALoaderThatLostItsProcessorInsideAWindowHoldsUpOnlyTheBlocksThatReadIt)
{
    if (Platform::usableProcessorCount() < 2) GTEST_SKIP() << "one usable processor";
    // 8 windows of 88200 on 4 threads: 3 loaders, each held inside its read.
    auto tracks = makeTracks(8, preloadHeldUnlessFree);
    host.state = QEBPreloadThread::kTransportOffline;
    // Beside the blocks throughout: what the loaders measure is no part of it.
    preloader.setLoadPacing(QebLoadPace::Mode::kBeside);
    preloader.startThreads();
    const QEBPreloadThread::PauseGuard pause(preloader);
    preloadFreeReader = std::this_thread::get_id();
    EXPECT_TRUE(preloader.loadAhead(0, 1024, 4));
    for (PreloadFakeTrack* track : tracks)
        track->loader.takeReads();

    preloadGateOpen = false;
    preloadReadsHeld = 0;
    EXPECT_TRUE(preloader.loadAhead(30000, 1024, 4));
    ASSERT_TRUE(preloadWaitFor([] { return preloadReadsHeld.load() == 3; }));
    // Less than a quarter ahead: the caller fills the five windows no loader
    // began and goes on, since every window still holds the next blocks.
    EXPECT_FALSE(preloader.loadAhead(70000, 1024, 4));
    EXPECT_FALSE(preloadGateOpen.load());
    EXPECT_TRUE(preloader.isLoadingAhead());
    int32 filled = 0;
    for (PreloadFakeTrack* track : tracks)
    {
        filled += preloadHolds(track->buffer, 30000, 118200) ? 1 : 0;
        // What the blocks read there is what the windows held.
        EXPECT_EQ(preloadContent(track->buffer, 86000, 86001), (std::vector<float>{86000.0f, 86000.5f}));
    }
    EXPECT_EQ(filled, 5);

    // Less than two blocks ahead in a held window: the caller waits for it.
    std::atomic<bool> calling{false};
    std::thread opener(
        [&]
        {
            preloadWaitFor([&] { return calling.load(); }, 10.0);
            preloadGateOpen = true;
        });
    calling = true;
    // Once the held windows are in, the next load starts at 87000.
    EXPECT_TRUE(preloader.loadAhead(87000, 1024, 4));
    opener.join();
    for (PreloadFakeTrack* track : tracks)
        EXPECT_TRUE(preloadHolds(track->buffer, 87000, 118200));
    preloader.finishLoadAhead();
    for (PreloadFakeTrack* track : tracks)
    {
        const std::vector<PreloadRead> reads = track->loader.takeReads();
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads.front().position, 88200);
        EXPECT_EQ(reads.front().count, 30000);
        EXPECT_TRUE(preloadHolds(track->buffer, 87000, 175200));
    }
}

TEST_F(PreloadThreads, FinishingALoadAheadFillsTheWindowsNoLoaderHasBegunOnTheCaller)
{
    if (Platform::usableProcessorCount() < 2) GTEST_SKIP() << "one usable processor";
    // 8 windows on 4 threads, so 3 loaders; each is held inside its first
    // read, as a loader that lost its processor, while the caller's reads go.
    auto tracks = makeTracks(8, preloadHeldUnlessFree);
    host.state = QEBPreloadThread::kTransportOffline;
    // Beside the blocks throughout: what the loaders measure is no part of it.
    preloader.setLoadPacing(QebLoadPace::Mode::kBeside);
    preloader.startThreads();
    const QEBPreloadThread::PauseGuard pause(preloader);
    const std::thread::id caller = std::this_thread::get_id();
    preloadFreeReader = caller;
    EXPECT_TRUE(preloader.loadAhead(0, 1024, 4));
    for (PreloadFakeTrack* track : tracks)
        track->loader.takeReads();
    const auto filledByCaller = [&]
    {
        // Every window's fill below is one read.
        int32 count = 0;
        for (PreloadFakeTrack* track : tracks)
            for (const std::thread::id reader : track->loader.readingThreads())
                count += reader == caller ? 1 : 0;
        return count;
    };
    const int32 before = filledByCaller();

    preloadGateOpen = false;
    preloadReadsHeld = 0;
    EXPECT_TRUE(preloader.loadAhead(30000, 1024, 4));
    ASSERT_TRUE(preloadWaitFor([] { return preloadReadsHeld.load() == 3; }));
    // The held loaders go on once the caller has filled the other five, or
    // after 10 s: a caller that only waits for them fills none.
    std::thread opener(
        [&]
        {
            preloadWaitFor([&] { return filledByCaller() - before >= 5; }, 10.0);
            preloadGateOpen = true;
        });
    preloader.finishLoadAhead();
    opener.join();
    EXPECT_FALSE(preloader.isLoadingAhead());
    EXPECT_EQ(filledByCaller() - before, 5);
    for (PreloadFakeTrack* track : tracks)
    {
        EXPECT_EQ(track->loader.takeReads(), (std::vector<PreloadRead>{{88200, 30000}}));
        EXPECT_TRUE(preloadHolds(track->buffer, 30000, 118200));
    }
}

// Rest: with the transport at rest and every window filled, the preload
// thread sleeps until woken. Here the rest has no time limit, so only a wake
// can end it: a missing wake leaves the test waiting for its deadline.
class PreloadRest : public PreloadThreads
{
protected:
    void SetUp() override
    {
        host.atRest = true;
        preloader.setRestWait(-1);
    }

    // A mark before a change: the passes after it come to rest.
    int64 mark() const { return preloader.getPassCount(); }
    // A pass after `before` rested, and no pass comes by itself after it.
    void expectResting(int64 before)
    {
        ASSERT_TRUE(preloadWaitFor([&] { return mark() > before && preloader.wasLastPassAtRest(); }));
        const int64 resting = mark();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(mark(), resting) << "a pass came without a wake";
    }
};

TEST_F(PreloadRest, AFilledWindowAtRestSleepsUntilAWakeOrTheEndOfAPause)
{
    auto tracks = makeTracks(2);
    preloader.startThreads();
    // The first passes fill the windows; the first that finds them filled rests.
    expectResting(0);
    for (PreloadFakeTrack* track : tracks)
        EXPECT_TRUE(preloadHolds(track->buffer, 100000 - 2048, 100000 + 80000));

    struct Case
    {
        const char* name;
        std::function<void()> wake;
    };
    const Case cases[] = {
        {"a wake", [&] { preloader.wake(); }},
        {"the end of a pause", [&] { QEBPreloadThread::PauseGuard pause(preloader); }},
        {"the end of nested pauses", [&]
         {
             QEBPreloadThread::PauseGuard outer(preloader);
             QEBPreloadThread::PauseGuard inner(preloader);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int64 before = mark();
        c.wake();
        expectResting(before);
    }
}

TEST_F(PreloadRest, AWokenThreadFillsWhatChangedAndRestsAgain)
{
    auto tracks = makeTracks(1);
    preloader.startThreads();
    expectResting(0);

    // A locate: the window at the new position is filled, then it rests.
    int64 before = mark();
    host.position = 400000;
    preloader.wake();
    ASSERT_TRUE(preloadWaitFor([&] { return preloadHolds(tracks[0]->buffer, 400000 - 2048, 400000 + 80000); }));
    expectResting(before);

    // A new channel (the channel set changes under a pause).
    auto added = std::make_unique<PreloadFakeTrack>();
    before = mark();
    {
        QEBPreloadThread::PauseGuard pause(preloader);
        host.setBuffers({&tracks[0]->buffer, &added->buffer});
    }
    ASSERT_TRUE(preloadWaitFor([&] { return preloadHolds(added->buffer, 400000 - 2048, 400000 + 80000); }));
    expectResting(before);
    // The thread reads it no more once it is gone.
    before = mark();
    {
        QEBPreloadThread::PauseGuard pause(preloader);
        host.setBuffers({&tracks[0]->buffer});
    }
    expectResting(before);

    // A buffer emptied (a new file on its channel).
    before = mark();
    tracks[0]->buffer.invalidate();
    preloader.wake();
    ASSERT_TRUE(preloadWaitFor([&] { return preloadHolds(tracks[0]->buffer, 400000 - 2048, 400000 + 80000); }));
    expectResting(before);
}

TEST_F(PreloadRest, NoRestWhileTheTransportMovesOrAPassHasWorkLeft)
{
    makeTracks(1);
    preloader.startThreads();
    expectResting(0);

    struct Case
    {
        const char* name;
        std::atomic<bool>& flag;
    };
    Case cases[] = {
        {"the transport starts", host.atRest},
        {"recorded audio to write", host.recording},
        {"a punch-out waits", host.punchOutPending},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.flag = !c.flag.load();
        preloader.wake();
        // Passes go on by themselves, none of them resting...
        ASSERT_TRUE(passesGoOn());
        EXPECT_FALSE(preloader.wasLastPassAtRest());
        // ...until the work is done: then the thread rests without a wake.
        const int64 before = mark();
        c.flag = !c.flag.load();
        expectResting(before);
    }
}

TEST_F(PreloadRest, ARestEndsByItselfAfterTheRestWaitAndStoppingEndsIt)
{
    makeTracks(1);
    preloader.startThreads();
    expectResting(0);
    // The program's rest has a limit: a change nobody announced is found.
    preloader.setRestWait(20);
    preloader.wake();
    ASSERT_TRUE(passesGoOn());
    // Resting without a limit, the stop still ends the thread.
    preloader.setRestWait(-1);
    const int64 before = mark();
    preloader.wake();
    expectResting(before);
    preloader.stopThreads();
    EXPECT_FALSE(preloader.isRunning());
}

TEST_F(PreloadThreads, ARenderLoadsInTurnWhereTheLoadersCostMoreThanTheyGainAndBesideWhereTheyGain)
{
    if (Platform::usableProcessorCount() < 2) GTEST_SKIP() << "one usable processor";
    struct Case
    {
        const char* name;
        void (*read)();
        QebLoadPace::Way kept;
    };
    // A render's loads beside its blocks wait for loaders that read slowly
    // (as woken loaders do that lose their processors); loads in turn wait
    // for the render's own slow reads.
    const Case cases[] = {
        {"slow loaders", preloadSlowUnlessFree, QebLoadPace::Way::kInTurn},
        {"a slow render thread", preloadSlowOnFree, QebLoadPace::Way::kBeside},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QEBPreloadThread render(&host);
        auto tracks = makeTracks(8, c.read);
        host.state = QEBPreloadThread::kTransportOffline;
        preloadFreeReader = std::this_thread::get_id();
        render.startThreads();
        {
            const QEBPreloadThread::PauseGuard pause(render);
            // Blocks of 1024 that take a millisecond each, over four 2 s
            // windows of 88200 frames.
            for (int64 at = 0; at < 4 * 88200; at += 1024)
            {
                render.loadAhead(at, 1024, 4);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            render.finishLoadAhead();
        }
        EXPECT_EQ(render.getLoadPace().getMeasureCount(), 1);
        EXPECT_EQ(render.getLoadPace().getWay(), c.kept);
        EXPECT_GT(render.getLoadPace().getBesideCost(), 0.0);
        EXPECT_GT(render.getLoadPace().getInTurnCost(), 0.0);
        // Loading in turn, the render's thread reads every window itself.
        if (c.kept == QebLoadPace::Way::kInTurn)
            for (PreloadFakeTrack* track : tracks)
                EXPECT_EQ(track->loader.readingThreads().back(), std::this_thread::get_id());
        render.stopThreads();
        preloadFreeReader = std::thread::id{};
    }
}
