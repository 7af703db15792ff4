// The preview channel between its three threads: the audio side reads its
// blocks and the prefetch side reads ahead while the GUI side locates,
// pauses and replaces the renderer.

#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/preview/qebrenderer.h"
#include "base/messages/fmessenger.h"
#include "base/object/cmref.h"
#include "streams/streamtesting.h"

#include <gtest/gtest.h>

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

} // namespace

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
    for (int32 turn = 0; turn < 1000; ++turn)
    {
        CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(20000));
        auto* renderer = new AStreamRenderer(stream.get(), 0, 0, &previewer, false);
        renderer->setFlag(QEBRenderer::kLoop, (turn % 3) == 0);
        channel->setSource(renderer);
        const bool paused = (turn % 7) == 0;
        channel->setChannelFlag(QEBPreviewAudioChannel::kPaused, paused);
        channel->locate(0);
        // Until the renderer is heard, so that the prefetch side reads on in
        // it while it is replaced (a paused one only until blocks pass).
        std::atomic<int64>& counted = paused ? blocks : heard;
        const int64 before = counted.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (counted.load() < before + 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (counted.load() < before + 3)
        {
            int64 heldStart = -1;
            int64 heldEnd = -1;
            channel->getTimeBuffer().getRange(heldStart, heldEnd);
            ADD_FAILURE() << "turn " << turn << " was never heard: at " << channel->getPlayPosition() << ", held "
                          << heldStart << " to " << heldEnd << ", renderer at " << renderer->getPosition()
                          << (renderer->isFinished() ? " finished" : "") << ", flags " << channel->getChannelFlags();
            channel->setSource(nullptr);
            renderer->releaseRef();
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
