#include "audio/operators/qebopgainvu.h"

#include "ebasicgraph.h"

#include <atomic>
#include <thread>

namespace
{

// A stereo gain stage whose blocks run on a worker thread while the test's
// own thread plays the owner: gains, metering and the meter's reads.
class EbasicGainThreads : public EbasicGraph
{
protected:
    void build()
    {
        EbasicSource* in = source(2);
        gain = make<QebOpGainVu>();
        EbasicSink* out = sink(2, true);
        ASpeakerArrangement two;
        two.setChannelCount(2);
        gain->setArrangement(two, two);
        for (int32 c = 0; c < 2; ++c)
        {
            join(in, c, gain, c);
            join(gain, c, out, c);
        }
        connectAll();
        for (int32 c = 0; c < 2; ++c)
            fillValue(gain->inputBufferAt(0, c), frames(), 1.0f);
    }

    QebOpGainVu* gain = nullptr;
};

} // namespace

// Every block takes one of the gains whole, and every peak the owner reads is
// one a block could have written (the thread tree checks that the two sides
// meet only in atomics).
TEST_F(EbasicGainThreads, TheOwnerSetsGainsAndReadsPeaksWhileBlocksRun)
{
    build();
    constexpr int32 kBlocks = 20000;
    const float gains[] = {0.5f, 2.0f};
    std::atomic<bool> finished{false};
    std::atomic<int32> mixedBlocks{0};
    gain->setGain(gains[0]);

    std::thread worker(
        [&]
        {
            for (int32 block = 0; block < kBlocks; ++block)
            {
                gain->process();
                for (int32 c = 0; c < 2; ++c)
                {
                    const float* written = gain->outputBufferAt(0, c);
                    bool whole = written[0] == 0.5f || written[0] == 2.0f;
                    for (int32 i = 1; i < frames() && whole; ++i)
                        whole = written[i] == written[0];
                    if (!whole) mixedBlocks.fetch_add(1, std::memory_order_relaxed);
                }
            }
            finished.store(true, std::memory_order_release);
        });

    int32 strayPeaks = 0;
    for (int64 i = 0; !finished.load(std::memory_order_acquire); ++i)
    {
        gain->setGain(gains[i % 2]);
        if (i % 7 == 0) gain->setMetering(!gain->isMetering());
        if (i % 13 == 0) gain->resetPeaks();
        for (int32 c = 0; c < 2; ++c)
        {
            const float peak = gain->getPeak(c);
            if (peak != 0.0f && peak != 0.5f && peak != 2.0f) ++strayPeaks;
        }
    }
    worker.join();

    EXPECT_EQ(mixedBlocks.load(), 0);
    EXPECT_EQ(strayPeaks, 0);
}
