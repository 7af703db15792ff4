// The preload pass on the calling thread: windows, shortfalls, which tasks
// run, what they load, the meter, the lag, the recording pass's limit, the
// synchronous load and the nested pause.

#include "audio/preload/qebpreloadthread.h"
#include "preloadtestfakes.h"

#include <gtest/gtest.h>

namespace
{

using Reads = std::vector<PreloadRead>;

// At 44100 Hz and 2 s, around the fake engine's position of 100000.
constexpr int64 kPreloadWs = 100000 - 2048;
constexpr int64 kPreloadWe = kPreloadWs + 88200;
constexpr int32 kPreloadChunk = 57330; // 1.3 s

class PreloadPass : public ::testing::Test
{
protected:
    // A track whose buffer already holds [from, to) of the ramp.
    std::unique_ptr<PreloadFakeTrack> preloadedTrack(int64 from, int64 to)
    {
        auto track = std::make_unique<PreloadFakeTrack>();
        if (to > from)
        {
            EXPECT_TRUE(track->buffer.fillRange(from, to));
        }
        track->loader.takeReads();
        return track;
    }

    PreloadFakeHost host;
    QEBPreloadThread preloader{&host};
};

} // namespace

TEST(PreloadArithmetic, TheWindowSpansThePreloadTimeAroundThePosition)
{
    EXPECT_EQ(QEBPreloadThread::preloadSamplesFor(2.0, 44100.0), 88200);
    EXPECT_EQ(QEBPreloadThread::preloadSamplesFor(1.5, 48000.0), 72000);
    EXPECT_EQ(QEBPreloadThread::preloadSamplesFor(-1.0, 44100.0), 0);

    const struct
    {
        int64 base;
        bool backward;
        int64 start, end;
    } cases[] = {
        {100000, false, 97952, 186152},
        {100000, true, 13848, 102048},
        // Backward near the start the window is cut at 0.
        {1000, true, 0, 3048},
        {0, false, -2048, 86152},
    };
    for (const auto& c : cases)
    {
        const QEBPreloadThread::Window window = QEBPreloadThread::computeWindow(c.base, 88200, c.backward);
        EXPECT_EQ(window.start, c.start) << c.base << " " << c.backward;
        EXPECT_EQ(window.end, c.end) << c.base << " " << c.backward;
    }
}

TEST(PreloadArithmetic, MissingAmountsBelow4096CountAsNothing)
{
    const QEBPreloadThread::Window window{0, 88200};
    const struct
    {
        bool loaded;
        int64 start, end;
        int64 missing;
    } cases[] = {
        {false, 0, 0, 88200},          {true, 90000, 100000, 88200}, // after the window
        {true, -50000, 0, 88200},                                    // ends where the window starts
        {true, 0, 88200, 0},           {true, 0, 88200 - 3000, 0},
        {true, 0, 88200 - 4095, 0},    {true, 0, 88200 - 4096, 4096},
        {true, 0, 88200 - 5000, 5000}, {true, 6000, 88200 - 5000, 6000}, // the larger side counts
        {true, 7000, 88200, 7000},     {true, -1000, 100000, 0},         // covers it all
    };
    for (const auto& c : cases)
        EXPECT_EQ(QEBPreloadThread::computeMissing(window, c.loaded, c.start, c.end), c.missing)
            << c.loaded << " [" << c.start << ", " << c.end << ")";
}

TEST(PreloadArithmetic, TheLoadOfAGapStaysBetweenZeroAndOneForEveryWindow)
{
    // s = 88200 - 6144 = 82056: an eighth of s is no load, seven eighths full.
    EXPECT_FLOAT_EQ(QEBPreloadThread::loadOfGap(10257, 88200), 0.0f);
    EXPECT_NEAR(QEBPreloadThread::loadOfGap(44100, 88200), (44100 - 10257.0) / 61542.0, 1e-5);
    EXPECT_FLOAT_EQ(QEBPreloadThread::loadOfGap(71799, 88200), 1.0f);
    EXPECT_FLOAT_EQ(QEBPreloadThread::loadOfGap(200000, 88200), 1.0f);
    // Windows of 6144 samples or less must not divide by zero or flip sign.
    for (int64 preload : {0, 100, 6144, 6145})
        for (int64 gap : {0, 1, 4096, 100000})
        {
            const float load = QEBPreloadThread::loadOfGap(gap, preload);
            EXPECT_GE(load, 0.0f) << preload << " " << gap;
            EXPECT_LE(load, 1.0f) << preload << " " << gap;
        }
    EXPECT_FLOAT_EQ(QEBPreloadThread::loadOfGap(4096, 6144), 1.0f);
}

TEST(PreloadArithmetic, TasksAreEqualAndOrderedByTheirShortfall)
{
    QebPreloadTask small;
    QebPreloadTask large;
    QebPreloadTask sameAsSmall;
    small.missing = 5000;
    large.missing = 9000;
    sameAsSmall.missing = 5000;
    EXPECT_TRUE(small.isEqual(&sameAsSmall));
    EXPECT_FALSE(small.isEqual(&large));
    EXPECT_LT(small.compare(&large), 0);
    EXPECT_GT(large.compare(&small), 0);
    EXPECT_EQ(small.compare(&sameAsSmall), 0);
    EXPECT_STREQ(small.className(), "QebPreloadTask");
}

TEST_F(PreloadPass, ABufferShortByMoreThanASmallGapLoadsWhatItLacks)
{
    const struct
    {
        int64 shortBy;
        Reads reads;
    } cases[] = {
        {3000, {}},
        {4096, {}}, // a task, but a load needs more than 4096
        {4097, {{kPreloadWe - 4097, 4097}}},
        {5000, {{kPreloadWe - 5000, 5000}}},
        // Up to half the window in steps of 8192.
        {20000, {{kPreloadWe - 20000, 8192}}},
        // More than half: 1.3 s at once.
        {60000, {{kPreloadWe - 60000, kPreloadChunk}}},
    };
    for (const auto& c : cases)
    {
        auto track = preloadedTrack(kPreloadWs, kPreloadWe - c.shortBy);
        host.setBuffers({&track->buffer});
        preloader.pass(-1, QEBPreloadThread::kPlay, false);
        EXPECT_EQ(track->loader.takeReads(), c.reads) << c.shortBy;
        EXPECT_EQ(preloader.getLastTaskCount(), c.shortBy >= 4096 ? 1 : 0) << c.shortBy;
    }

    // A buffer whose window starts before what it holds loads backwards.
    auto behind = preloadedTrack(kPreloadWs + 6000, kPreloadWe);
    host.setBuffers({&behind->buffer});
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_EQ(behind->loader.takeReads(), (Reads{{kPreloadWs, 6000}}));
}

TEST_F(PreloadPass, AnEmptyBufferLoadsOneChunkFromItsWindowStartAndOverloads)
{
    auto track = preloadedTrack(0, 0);
    auto full = preloadedTrack(kPreloadWs, kPreloadWe);
    host.setBuffers({&full->buffer, &track->buffer});
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_EQ(track->loader.takeReads(), (Reads{{kPreloadWs, kPreloadChunk}}));
    EXPECT_TRUE(full->loader.takeReads().empty());
    EXPECT_TRUE(preloader.isOverloaded());
    EXPECT_FLOAT_EQ(preloader.getPeakLoad(), 1.0f);

    // The loaded samples are the window's.
    float left[4];
    float right[4];
    float* channels[] = {left, right};
    ASSERT_TRUE(track->buffer.read(kPreloadWs + 100, kPreloadWs + 104, channels));
    EXPECT_EQ(left[0], static_cast<float>(kPreloadWs + 100));
    EXPECT_EQ(right[3], static_cast<float>(kPreloadWs + 103) + 0.5f);

    // A pass that finds everything in place publishes a quiet meter.
    host.setBuffers({&full->buffer});
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_FALSE(preloader.isOverloaded());
    EXPECT_FLOAT_EQ(preloader.getPeakLoad(), 0.0f);

    // Half a window short shows the gap's load.
    auto half = preloadedTrack(kPreloadWs, kPreloadWe - 44100);
    host.setBuffers({&half->buffer});
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_FALSE(preloader.isOverloaded());
    EXPECT_NEAR(preloader.getPeakLoad(), QEBPreloadThread::loadOfGap(44100, 88200), 1e-6);
    EXPECT_GT(preloader.getPeakLoad(), 0.5f);
}

TEST_F(PreloadPass, OnlyTasksNearTheWorstShortfallRun)
{
    const struct
    {
        int64 shortBy[3];
        bool loads[3];
    } cases[] = {
        // 1000 is no task; 9000 lies more than 8192 below 20000 and waits.
        {{1000, 9000, 20000}, {false, false, true}},
        {{9000, 12000, 17000}, {true, true, true}},
        // The spread must reach 8193 before anything is dropped.
        {{9000, 17192, 17000}, {true, true, true}},
        {{9000, 17193, 17000}, {false, true, true}},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<PreloadFakeTrack> tracks[3];
        std::vector<QEBTimeBuffer*> buffers;
        for (int32 i = 0; i < 3; ++i)
        {
            tracks[i] = preloadedTrack(kPreloadWs, kPreloadWe - c.shortBy[i]);
            buffers.push_back(&tracks[i]->buffer);
        }
        host.setBuffers(buffers);
        preloader.pass(-1, QEBPreloadThread::kPlay, false);
        for (int32 i = 0; i < 3; ++i)
            EXPECT_EQ(!tracks[i]->loader.takeReads().empty(), c.loads[i]) << c.shortBy[i];
    }
}

TEST_F(PreloadPass, ALoaderThatPrefetchesItselfGetsNoTaskUnlessAPunchOutWaits)
{
    auto track = preloadedTrack(0, 0);
    track->loader.handlesPrefetch = true;
    host.setBuffers({&track->buffer});
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_EQ(track->loader.prefetches.load(), 1);
    EXPECT_TRUE(track->loader.takeReads().empty());

    host.punchOutPending = true;
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_EQ(track->loader.prefetches.load(), 1);
    EXPECT_EQ(track->loader.takeReads(), (Reads{{kPreloadWs, kPreloadChunk}}));
}

TEST_F(PreloadPass, ThePassDurationSetsTheLag)
{
    const struct
    {
        int64 milliseconds;
        bool running;
        double lag;
    } cases[] = {
        {3000, true, 2.5}, {800, true, 0.0}, {1000, true, 0.0}, {1500, true, 1.5}, {3000, false, 0.0},
    };
    for (const auto& c : cases)
    {
        auto track = preloadedTrack(0, 0);
        host.setBuffers({&track->buffer});
        host.millisStep = c.milliseconds;
        host.running = c.running;
        preloader.pass(-1, QEBPreloadThread::kPlay, false);
        EXPECT_DOUBLE_EQ(preloader.getLag(), c.lag) << c.milliseconds << " " << c.running;
    }

    // Behind by 2.5 s, an empty buffer loads where the engine will be.
    host.millisStep = 3000;
    host.running = true;
    auto first = preloadedTrack(0, 0);
    host.setBuffers({&first->buffer});
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    ASSERT_DOUBLE_EQ(preloader.getLag(), 2.5);
    auto late = preloadedTrack(0, 0);
    host.setBuffers({&late->buffer});
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_EQ(late->loader.takeReads(), (Reads{{kPreloadWs + 110250, kPreloadChunk}}));
}

TEST_F(PreloadPass, ARecordingPassStopsTakingTasksAfterHalfASecond)
{
    std::vector<std::unique_ptr<PreloadFakeTrack>> tracks;
    std::vector<QEBTimeBuffer*> buffers;
    for (int32 i = 0; i < 5; ++i)
    {
        tracks.push_back(preloadedTrack(0, 0));
        buffers.push_back(&tracks.back()->buffer);
    }
    host.setBuffers(buffers);
    host.recording = true;
    host.nanosStep = 300000000;
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_TRUE(preloader.wasLastPassRecording());
    int32 loaded = 0;
    for (auto& track : tracks)
        loaded += track->loader.takeReads().empty() ? 0 : 1;
    // 0.3 s in: one task; 0.6 s in: the pass gives up.
    EXPECT_EQ(loaded, 1);

    // The abort ends with its pass.
    host.recording = false;
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_FALSE(preloader.wasLastPassRecording());
    loaded = 0;
    for (auto& track : tracks)
        loaded += track->loader.takeReads().empty() ? 0 : 1;
    EXPECT_EQ(loaded, 4);
}

TEST_F(PreloadPass, WhatEachModeWritesAndWhereItReads)
{
    host.position = 500000;
    host.rate = 48000.0;
    auto track = preloadedTrack(0, 0);
    host.setBuffers({&track->buffer});

    // Playing: the channels and the preview write, the plug-ins hear the time.
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_EQ(host.channelWrites.load(), 1);
    EXPECT_EQ(host.previewWrites.load(), 1);
    EXPECT_EQ(host.previewReads.load(), 1);
    EXPECT_DOUBLE_EQ(host.pluginTime.load(), 500000 / 48000.0);
    track->loader.takeReads();

    // Scrubbing: only the preview writes; the window follows the scrub
    // position and its direction.
    host.state = QEBPreloadThread::kTransportScrub;
    const struct
    {
        bool backward;
        int64 start;
    } scrubs[] = {{false, 200000 - 2048}, {true, 200000 + 2048 - 96000}};
    for (const auto& s : scrubs)
    {
        auto scrubbed = preloadedTrack(0, 0);
        host.setBuffers({&scrubbed->buffer});
        preloader.pass(200000, QEBPreloadThread::kScrub, s.backward);
        EXPECT_EQ(scrubbed->loader.takeReads(), (Reads{{s.start, 62400}})) << s.backward;
    }
    EXPECT_EQ(host.channelWrites.load(), 1);
    EXPECT_EQ(host.previewWrites.load(), 3);

    // A walk stops once the transport's state no longer is its mode.
    auto idle = preloadedTrack(0, 0);
    host.setBuffers({&idle->buffer});
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_TRUE(idle->loader.takeReads().empty());

    // Without a root nothing happens at all.
    host.state = QEBPreloadThread::kTransportIdle;
    host.engine = false;
    const int64 passes = preloader.getPassCount();
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_EQ(preloader.getPassCount(), passes);
    EXPECT_TRUE(idle->loader.takeReads().empty());
}

TEST_F(PreloadPass, LoadAtFillsTheWholeWindowAtOnceEvenWhilePaused)
{
    auto empty = preloadedTrack(0, 0);
    auto shifted = preloadedTrack(0, 0);
    shifted->loader.positionOffset = 1000;
    auto partly = preloadedTrack(51000, 100000);
    PreloadFakeTrack silent(0, 88200);
    host.setBuffers({&empty->buffer, &shifted->buffer, &partly->buffer, &silent.buffer});

    preloader.pause();
    const int32 channelWrites = host.channelWrites.load();
    preloader.loadAt(50000);
    preloader.resume();
    EXPECT_EQ(empty->loader.takeReads(), (Reads{{50000, 88200}}));
    EXPECT_EQ(shifted->loader.takeReads(), (Reads{{51000, 88200}}));
    // After the loaded end first, then before the loaded start.
    EXPECT_EQ(partly->loader.takeReads(), (Reads{{100000, 38200}, {50000, 1000}}));
    EXPECT_TRUE(silent.loader.takeReads().empty());
    int64 start = 0;
    int64 end = 0;
    ASSERT_TRUE(partly->buffer.getRange(start, end));
    EXPECT_EQ(start, 50000);
    EXPECT_EQ(end, 138200);
    // Only the preview writes in a synchronous pass; the meter stays.
    EXPECT_EQ(host.channelWrites.load(), channelWrites);
    EXPECT_FALSE(preloader.isOverloaded());
}

TEST_F(PreloadPass, LoadingWhenLowTopsUpEveryWindowOnceOneHasLessThanHalfAhead)
{
    // 2 s at 44100 Hz: the window is 88200 samples, half of it 44100.
    constexpr int64 kAt = 50000;
    const struct
    {
        int64 from, to, offset;
        bool low;
    } cases[] = {
        {0, 0, 0, true},                             // nothing loaded
        {kAt, kAt + 88200, 0, false},                // the whole window
        {kAt, kAt + 44100, 0, false},                // exactly half ahead
        {kAt, kAt + 44099, 0, true},                 // one sample less
        {kAt + 1, kAt + 88200, 0, true},             // starts after the position
        {kAt - 10000, kAt + 50000, 0, false},        // behind as well, enough ahead
        {kAt - 50000, kAt, 0, true},                 // ends at the position
        {kAt + 1000, kAt + 89200, 1000, false},      // its own offset, all there
        {kAt + 1000, kAt + 1000 + 44000, 1000, true} // its own offset, short
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " offset " +
                     std::to_string(c.offset));
        auto track = preloadedTrack(c.from, c.to);
        track->loader.positionOffset = c.offset;
        host.setBuffers({&track->buffer});
        const int64 passes = preloader.getPassCount();
        EXPECT_EQ(preloader.loadWhenLow(kAt), c.low);
        EXPECT_EQ(preloader.getPassCount(), passes + (c.low ? 1 : 0));
        EXPECT_EQ(track->loader.takeReads().empty(), !c.low);
        if (c.low)
        {
            EXPECT_TRUE(track->buffer.read(kAt + c.offset, kAt + c.offset + 88200,
                                           std::vector<float*>(2, nullptr).data()));
        }
    }

    // One low window tops up the others too, as a load at the position does.
    auto low = preloadedTrack(0, 0);
    auto half = preloadedTrack(kAt, kAt + 60000);
    host.setBuffers({&half->buffer, &low->buffer});
    preloader.pause();
    EXPECT_TRUE(preloader.loadWhenLow(kAt));
    preloader.resume();
    EXPECT_EQ(low->loader.takeReads(), (Reads{{kAt, 88200}}));
    EXPECT_EQ(half->loader.takeReads(), (Reads{{kAt + 60000, 28200}}));
    EXPECT_FALSE(preloader.loadWhenLow(kAt + 44100));
    EXPECT_TRUE(preloader.loadWhenLow(kAt + 44101));
}

TEST_F(PreloadPass, PausesNestAndAStrayResumeIsIgnored)
{
    auto track = preloadedTrack(0, 0);
    host.setBuffers({&track->buffer});
    preloader.resume(); // nothing to resume
    EXPECT_EQ(preloader.getPauseCount(), 0);

    preloader.pause();
    preloader.pause();
    preloader.resume();
    EXPECT_TRUE(preloader.isPaused());
    const int64 passes = preloader.getPassCount();
    EXPECT_EQ(preloader.pass(-1, QEBPreloadThread::kPlay, false), QEBPreloadThread::kPausedSleepMs);
    EXPECT_EQ(preloader.getPassCount(), passes);
    EXPECT_TRUE(track->loader.takeReads().empty());

    preloader.resume();
    EXPECT_FALSE(preloader.isPaused());
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    EXPECT_EQ(preloader.getPassCount(), passes + 1);
    EXPECT_FALSE(track->loader.takeReads().empty());
}

TEST_F(PreloadPass, WaitingForThePreloadLoadsOfflineAndOtherwiseWatchesTheChannels)
{
    auto track = preloadedTrack(0, 0);
    host.setBuffers({&track->buffer});
    host.millisStep = 50;

    // Nothing plays: nothing to wait for.
    EXPECT_TRUE(preloader.waitForPreload(10.0));
    EXPECT_TRUE(track->loader.takeReads().empty());

    host.hasPlayingChannels = true;
    host.loadedEnd = 88200;
    EXPECT_TRUE(preloader.waitForPreload(1.5));
    EXPECT_TRUE(preloader.waitForPreload(2.0));
    // Never reached: gives up after 1000 ms of the clock.
    const int64 before = host.millis.load();
    EXPECT_FALSE(preloader.waitForPreload(3.0));
    EXPECT_GE(host.millis.load() - before, 1000);

    // Offline it loads the window at that time itself.
    host.state = QEBPreloadThread::kTransportOffline;
    EXPECT_TRUE(preloader.waitForPreload(3.0));
    EXPECT_EQ(track->loader.takeReads(), (Reads{{132300, 88200}}));
}
