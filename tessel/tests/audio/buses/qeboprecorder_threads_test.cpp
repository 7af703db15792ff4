// The recorder bus's ring between threads: the audio thread writes blocks and
// publishes their stamps while another thread reads the newest frames; every
// read that succeeds must hold exactly the input of those positions.

#include "audio/buffers/abufferpool.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/engine/qebprocessroot.h"

#include "ebustestsource.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/rectestdeck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{

float recThreadSample(int32 channel, int64 position)
{
    // Wraps well inside a float's exact integers.
    const auto value = static_cast<float>(position % 4000000);
    return channel == 0 ? value : -value;
}

// A stereo recorder bus in a root of 64-frame blocks, fed with
// `recThreadSample` one block at a time on whichever thread calls `block`.
struct RecRingRig
{
    RecRingRig()
    {
        root.setDriverHost(&driver);
        root.prepare();
        frames = root.getBlockSize();
        root.addChild(recorder);
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        recorder->setArrangement(stereo, stereo);
        recorder->resizeRing();
        source = std::make_unique<EbusScriptedSource>(2, frames);
        recorder->addSource(source.get());
        pool.beginAssignment(frames);
        recorder->connectBuffers(&pool);
        pool.settle();
        recorder->connectBuffers(&pool);
    }
    ~RecRingRig()
    {
        root.removeAllChildren();
        recorder->releaseRef();
    }
    RecRingRig(const RecRingRig&) = delete;
    RecRingRig& operator=(const RecRingRig&) = delete;

    void block()
    {
        const int64 at = root.getEnginePosition();
        source->record(0, at, 0.0f);
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < frames; ++i)
                source->data[0][static_cast<size_t>(c)][static_cast<size_t>(i)] = recThreadSample(c, at + i);
        recorder->process();
        root.process();
    }

    RecTestDeck deck{44100.0};
    QebTestDriver driver{44100.0, 64};
    QebProcessRoot root;
    int32 frames = 0;
    QebOpRecorder* recorder = new QebOpRecorder(u"recorder bus");
    std::unique_ptr<EbusScriptedSource> source;
    ABufferPool pool;
};

} // namespace

TEST(RecRingThreadsTest, AReaderOnAnotherThreadGetsExactlyTheInputOfEveryRangeItIsGiven)
{
    RecRingRig rig;
    QebOpRecorder* recorder = rig.recorder;

    // At least this many blocks, and on until the reader has read enough
    // (within a limit, for a reader that is never scheduled).
    constexpr int32 kBlocks = 40000;
    constexpr int32 kBlockLimit = 4000000;
    constexpr int64 kReads = 200;
    std::atomic<bool> done{false};
    std::atomic<int64> reads{0};
    std::thread audio([&] {
        for (int32 b = 0; b < kBlockLimit && (b < kBlocks || reads.load() < kReads); ++b)
            rig.block();
        done.store(true);
    });

    int64 wrong = 0;
    std::vector<float> copy(2 * 200);
    while (!done.load())
    {
        int64 start = 0;
        int64 length = 0;
        if (!recorder->getRecordedRange(start, length) || start + length < 200) continue;
        const int64 from = start + length - 200;
        if (!recorder->read(from, 200, copy.data())) continue;
        reads.fetch_add(1);
        for (int32 f = 0; f < 200; ++f)
            if (copy[static_cast<size_t>(2 * f)] != recThreadSample(0, from + f) ||
                copy[static_cast<size_t>(2 * f + 1)] != recThreadSample(1, from + f))
            {
                ++wrong;
                break;
            }
    }
    audio.join();

    EXPECT_GE(reads.load(), kReads);
    EXPECT_EQ(wrong, 0) << "of " << reads.load() << " reads";
}

// The ring is sized anew (a new rate, a new channel count) on the GUI thread
// while the engine stands, but the preload thread may be reading it then: it
// must never see a length or channel count that belongs to another ring.
TEST(RecRingThreadsTest, AReaderWhileTheRingIsSizedAnewSeesOneRingAtATime)
{
    RecTestDeck deck{44100.0};
    auto* recorder = new QebOpRecorder(u"recorder bus");
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    recorder->setArrangement(stereo, stereo);
    ASSERT_TRUE(recorder->hasRing());

    std::atomic<bool> stop{false};
    std::atomic<int64> reads{0};
    std::thread reader([&] {
        std::vector<float> copy(2 * 4096);
        while (!stop.load())
        {
            int64 start = 0;
            int64 length = 0;
            // Cleared stamps leave the frames just before position 0 in reach.
            if (recorder->getRecordedRange(start, length) && recorder->read(-4096, 4096, copy.data()))
                reads.fetch_add(1);
        }
    });
    // The sizing starts once the reader reads (within a limit).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reads.load() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_GT(reads.load(), 0) << "the reader never read";
    for (int32 round = 0; round < 100; ++round)
    {
        deck.get()->setSampleRate(round % 2 ? 48000.0 : 44100.0, 1.0);
        recorder->resizeRing();
        if (round % 4 == 0) recorder->setArrangement(mono, mono);
        if (round % 4 == 2) recorder->setArrangement(stereo, stereo);
    }
    stop.store(true);
    reader.join();

    EXPECT_TRUE(recorder->hasRing());
    EXPECT_GE(recorder->getRingLength(), QebOpRecorder::ringLengthFor(48000.0, 0)) << "sized for the last rate";
    recorder->releaseRef();
}

// A reader at the oldest end of the ring copies frames the audio thread is
// about to write over, and the audio thread may reach them while it copies:
// the copy must only ever be thrown away then, and the two threads share the
// frames through atomics, never as a data race.
TEST(RecRingThreadsTest, AReaderAtTheOldestEndGetsTheInputOrNothing)
{
    RecRingRig rig;
    QebOpRecorder* recorder = rig.recorder;

    // On until the reader tried often enough (within a limit).
    constexpr int32 kBlockLimit = 4000000;
    constexpr int64 kTries = 2000;
    std::atomic<bool> done{false};
    std::atomic<int64> tries{0};
    std::thread audio([&] {
        for (int32 b = 0; b < kBlockLimit && tries.load() < kTries; ++b)
            rig.block();
        done.store(true);
    });

    constexpr int32 kCount = 1024;
    int64 wrong = 0;
    int64 good = 0;
    std::vector<float> copy(2 * kCount);
    while (!done.load())
    {
        int64 start = 0;
        int64 length = 0;
        // Once the ring went round, its oldest frames are input.
        if (!recorder->getRecordedRange(start, length) || start < 0) continue;
        tries.fetch_add(1);
        if (!recorder->read(start, kCount, copy.data())) continue;
        ++good;
        for (int32 f = 0; f < kCount; ++f)
            if (copy[static_cast<size_t>(2 * f)] != recThreadSample(0, start + f) ||
                copy[static_cast<size_t>(2 * f + 1)] != recThreadSample(1, start + f))
            {
                ++wrong;
                break;
            }
    }
    audio.join();

    EXPECT_GE(tries.load(), kTries);
    EXPECT_EQ(wrong, 0) << "of " << good << " reads";
}
