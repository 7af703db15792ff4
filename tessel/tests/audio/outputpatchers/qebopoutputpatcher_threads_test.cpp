// Channels and their bus in different units, drawn by the root's worker
// threads: every block the bus mixes is the sum of the channels' blocks for
// the very same engine position.
#include "outpchannel.h"
#include "outpharness.h"

#include "base/components/fsharedlibrary.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"
#include "tessel/tests/audio/support/qebteststress.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// The voices are numbered 0 to 5 and count 1 to 6 times in the expected mix, so the ramp is scaled
// by 6 * 7 / 2 = 21.
constexpr int32 kOutpThreadVoices = 6;
constexpr auto kOutpThreadBlocks = static_cast<int32>(qebTestStressCount(100000));

using OutpThreadChannel = OutpChannelOf<OutpToneOp, QebOpTestEffect>;

// A bus unit that checks each block it mixes against the sum of the voices.
class OutpCheckingBusUnit : public OutpBusUnit
{
public:
    OutpCheckingBusUnit() : OutpBusUnit(ASpeakerArrangement::kStereo)
    {
        // The hook receives the base type; the downcast in check is valid because this constructor
        // installs it on an object of this very class.
        onBlock = &OutpCheckingBusUnit::check;
    }

    static void check(OutpBusUnit& unit) QUIVRA_NONBLOCKING
    {
        static_cast<OutpCheckingBusUnit&>(unit).verify();
    }

    // Runs inside the bus's block, so it reports through counters and leaves the gtest
    // expectations to the test body. The flag latches: a block counts as wrong once, however many
    // samples differ.
    void verify() QUIVRA_NONBLOCKING
    {
        const QebProcessRoot* top = bus.getRoot();
        const int64 position = top ? top->getEnginePosition() : 0;
        if (!signal) silentBlocks.fetch_add(1, std::memory_order_relaxed);
        bool wrong = false;
        for (int32 c = 0; c < 2; ++c)
        {
            const float* out = bus.outputBufferAt(0, c);
            // The sum of outpTone over the voices, in closed form.
            for (int32 i = 0; out && i < blockSize; ++i)
            {
                // The ramp runs from 1 to 8192 and starts again: positions 0, 8191 and 8192 give
                // 1, 8192 and 1. It is never 0, so a buffer of zeros cannot match.
                const auto ramp = static_cast<float>((position + i) % 8192 + 1);
                const float expected = ramp * (kOutpThreadVoices * (kOutpThreadVoices + 1) / 2) +
                                       100000.0f * static_cast<float>(c * kOutpThreadVoices);
                // Exact comparison works because the expected values are whole numbers: the
                // largest, 8192 * 21 + 600000 = 772032, lies below 2^24, up to which a float holds
                // integers exactly.
                if (out[i] != expected) wrong = true;
            }
            if (!out) wrong = true;
        }
        if (wrong) wrongBlocks.fetch_add(1, std::memory_order_relaxed);
        // One channel last drawn on another thread is enough, and the break keeps it to one count
        // per block.
        for (const OutpThreadChannel* channel : channels)
            if (channel->threadOfLastBlock.load(std::memory_order_relaxed) != getThreadIndex())
            {
                crossThreadBlocks.fetch_add(1, std::memory_order_relaxed);
                break;
            }
    }

    std::vector<OutpThreadChannel*> channels;
    std::atomic<int64> wrongBlocks{0};
    std::atomic<int64> silentBlocks{0};
    std::atomic<int64> crossThreadBlocks{0};
};

} // namespace

// With two buffer sets the bus walks the ring; with one it takes the block
// straight from the hand-over line.
TEST(OutpThreads, TheBusAlwaysMixesTheChannelsBlocksOfItsOwnPosition)
{
    for (int32 sets : {2, 1})
    {
        SCOPED_TRACE(::testing::Message() << sets << " buffer sets");
        constexpr int32 kThreads = 2;
        QebTestDriver driver{48000.0, kOutpBlock};
        QebProcessRoot root;
        OutpCheckingBusUnit busUnit;
        std::vector<std::unique_ptr<OutpThreadChannel>> channels;
        root.setDriverHost(&driver);
        root.setDisabled(true);
        for (int32 voice = 0; voice < kOutpThreadVoices; ++voice)
        {
            channels.push_back(std::make_unique<OutpThreadChannel>(u"channel", u"tone", u"section",
                                                                   ASpeakerArrangement::kStereo));
            OutpThreadChannel& channel = *channels.back();
            channel.source.voice = voice;
            channel.routeTo(busUnit);
            channel.applyBufferSetCount(sets);
            busUnit.channels.push_back(&channel);
            root.addChild(&channel);
        }
        root.addChild(&busUnit);
        // The override spans just this setup and is back at 0 before the root is prepared. With a
        // single thread the cross-thread expectation below could not be met, hence the assertion
        // on the thread count.
        FProcessorInfo::setProcessorCountOverride(kThreads);
        root.setPacing(QebMpPace::Mode::kShared);
        root.setMultiprocessing(true);
        FProcessorInfo::setProcessorCountOverride(0);
        root.prepare();
        root.flushPendingResumes();
        root.resume();
        ASSERT_EQ(root.getThreadCount(), kThreads);

        for (int32 block = 0; block < kOutpThreadBlocks; ++block)
            root.processOffline();

        root.suspend();
        // Without this, zero wrong blocks could also mean that the bus mixed nothing.
        EXPECT_EQ(busUnit.blocks.load(), kOutpThreadBlocks);
        EXPECT_EQ(busUnit.wrongBlocks.load(), 0);
        EXPECT_EQ(busUnit.silentBlocks.load(), 0);
        EXPECT_GT(busUnit.crossThreadBlocks.load(), 0)
            << "the channels never ran on another thread than the bus";
        for (const auto& channel : channels)
        {
            // A block lost or taken twice would part these counts from the loop's.
            EXPECT_EQ(channel->patcher.getPublishedCount(), static_cast<uint32>(kOutpThreadBlocks));
            EXPECT_EQ(channel->patcher.getConsumedCount(), static_cast<uint32>(kOutpThreadBlocks));
        }
        // The root lets go of its children before the channels are destroyed. The bus still holds
        // raw pointers to them, but no block runs after this point.
        root.setMultiprocessing(false);
        root.removeAllChildren();
        channels.clear();
    }
}
