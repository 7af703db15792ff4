// The preview channel between its three threads: the audio side reads its
// blocks and the prefetch side reads ahead while the GUI side locates,
// pauses and replaces the renderer; a locate waits for a read under way.

#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/preview/qebrenderer.h"
#include "base/messages/fmessenger.h"
#include "base/object/cmref.h"
#include "streams/streamtesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

constexpr int32 kThreadBlock = 256;

class PreviewChannelThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        channel = new QEBPreviewAudioChannel(nullptr, nullptr);
        channel->setChannelCount(1);
    }
    void TearDown() override
    {
        channel->setSource(nullptr);
        channel->releaseRef();
        // What the finished renderers posted goes with them.
        if (FMessenger* messenger = FMessenger::instance())
            messenger->cancelMessages(static_cast<CmObject*>(&previewer), nullptr);
    }
    QEBPreviewAudioChannel* channel = nullptr;
    CmObject previewer;
};

// The renderer's fill, under way on the prefetch side, holds the read until
// a locate is seen waiting for it or has moved the channel anyway; then the
// renderer finishes, so that the read records where its audio ended.
std::atomic<bool> previewChannelHoldWaited{false};

void previewChannelSawHoldWait()
{
    previewChannelHoldWaited.store(true);
}

class PreviewChannelHeldRenderer final : public QEBRenderer
{
public:
    static constexpr int64 kLocated = 5000;
    static constexpr int64 kDelivered = 100;

    explicit PreviewChannelHeldRenderer(QEBPreviewAudioChannel& channel)
        : QEBRenderer(0, 1 << 20, nullptr), channel(channel)
    {
    }
    bool getArrangement(ASpeakerArrangement& out) override
    {
        out.setChannelCount(1);
        return true;
    }
    bool fill(int64 from, int64 to, int16 count, float** buffers) override
    {
        for (int16 c = 0; c < count; ++c)
            std::fill(buffers[c], buffers[c] + (to - from), 1.0f);
        if (reading.exchange(true)) return true;
        while (!previewChannelHoldWaited.load() && channel.getPlayPosition() != kLocated)
            std::this_thread::yield();
        positionDuringRead.store(channel.getPlayPosition());
        position.store(from + kDelivered);
        setFlag(kFinished, true);
        return true;
    }

    QEBPreviewAudioChannel& channel;
    std::atomic<bool> reading{false};
    std::atomic<int64> positionDuringRead{-1};
};

} // namespace

// A locate while the read-ahead is inside the renderer waits for it: the
// position moves only once the read has left, and the end that read
// delivered at the old place is forgotten (else the preview would stop at
// it).
TEST(PreviewChannelHold, ALocateWaitsForTheReadUnderWay)
{
    const QEBPreviewAudioChannel::HoldWaitHook before =
        QEBPreviewAudioChannel::setHoldWaitHook(&previewChannelSawHoldWait);
    previewChannelHoldWaited.store(false);
    CmRef<QEBPreviewAudioChannel> channel(new QEBPreviewAudioChannel(nullptr, nullptr));
    channel->setChannelCount(1);
    CmRef<PreviewChannelHeldRenderer> renderer(new PreviewChannelHeldRenderer(*channel.get()));
    channel->setSource(renderer.get());
    std::thread prefetch([&] { channel->readAhead(); });
    while (!renderer->reading.load())
        std::this_thread::yield();
    channel->locate(PreviewChannelHeldRenderer::kLocated);
    prefetch.join();
    EXPECT_TRUE(previewChannelHoldWaited.load()) << "the locate did not wait for the read";
    EXPECT_EQ(renderer->positionDuringRead.load(), 0) << "the locate moved the channel inside the read";
    EXPECT_EQ(channel->getPlayPosition(), PreviewChannelHeldRenderer::kLocated);
    EXPECT_EQ(channel->getDeliveredEnd(), -1);
    channel->setSource(nullptr);
    QEBPreviewAudioChannel::setHoldWaitHook(before);
}

// The audio and prefetch sides read while the GUI side moves, pauses and
// replaces the renderer, releasing each replaced one at once: none is read
// after it went, and every block is whole frames of a source or silence.
TEST_F(PreviewChannelThreads, ASourceReplacedWhileBothSidesReadIsNotReadAfterItGoes)
{
    std::atomic<bool> done{false};
    std::atomic<int32> bad{0};
    std::atomic<int64> blocks{0};
    std::atomic<int64> heard{0};
    std::thread audio(
        [&]
        {
            std::vector<float> out(kThreadBlock);
            float* outputs[] = {out.data()};
            while (!done.load())
            {
                channel->process(0, kThreadBlock, 1, outputs);
                // A ramp's frame k holds k + 1: consecutive, silent, or a loop
                // starting again at frame 0.
                for (int32 f = 1; f < kThreadBlock; ++f)
                    if (out[f] != 0.0f && out[f - 1] != 0.0f && out[f] != out[f - 1] + 1.0f && out[f] != 1.0f)
                        bad.fetch_add(1);
                blocks.fetch_add(1);
                if (out[0] != 0.0f) heard.fetch_add(1);
            }
        });
    std::thread prefetch(
        [&]
        {
            while (!done.load())
            {
                channel->readAhead();
                std::this_thread::yield();
            }
        });
    constexpr int64 kRampFrames = 20000;
    for (int32 turn = 0; turn < 1000; ++turn)
    {
        const bool loops = (turn % 3) == 0;
        const bool paused = (turn % 7) == 0;
        // Until the renderer is heard, so that the prefetch side reads on in
        // it while it is replaced (a paused one only until blocks pass). The
        // audio side here runs without a device's pace: on a busy machine it
        // can pass a renderer's whole ramp while the prefetch side waits for
        // a processor, and a renderer that ends unheard is replaced by a
        // fresh one for the same turn.
        std::atomic<int64>& counted = paused ? blocks : heard;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool wasHeard = false;
        QEBRenderer* renderer = nullptr;
        while (!wasHeard && std::chrono::steady_clock::now() < deadline)
        {
            CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(kRampFrames));
            renderer = new AStreamRenderer(stream.get(), 0, 0, &previewer, false);
            renderer->setFlag(QEBRenderer::kLoop, loops);
            channel->setSource(renderer);
            channel->setChannelFlag(QEBPreviewAudioChannel::kPaused, paused);
            channel->locate(0);
            const int64 before = counted.load();
            const auto passedUnheard = [&]
            { return !loops && !paused && renderer->isFinished() && channel->getPlayPosition() > kRampFrames; };
            while (counted.load() < before + 3 && !passedUnheard() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            wasHeard = counted.load() >= before + 3;
            if (wasHeard) break;
            channel->setSource(nullptr);
            renderer->releaseRef();
            renderer = nullptr;
        }
        if (!wasHeard)
        {
            ADD_FAILURE() << "turn " << turn << " was never heard: at " << channel->getPlayPosition() << ", flags "
                          << channel->getChannelFlags();
            break;
        }
        channel->setSource(nullptr);
        renderer->releaseRef();
    }
    done.store(true);
    audio.join();
    prefetch.join();
    EXPECT_EQ(bad.load(), 0);
}
