// The preview channel playing a renderer: blocks at the play position from
// what the read-ahead put in its time buffer, the paused, synced and context
// reads, locating and its local clock, the "Stop" once everything delivered
// was heard, resetting, the proxies and the channel's own volume.

#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/preview/qebrenderer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/cmref.h"
#include "streams/streamtesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr int32 kPlayBlock = 256;

// Counts the "Stop" messages it is sent.
class StopCounter final : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Stop")) return CmObject::notify(message);
        ++stops;
        return true;
    }
    int32 stops = 0;
};

// Plays its frame numbers and keeps the ranges it was asked for.
class AskedRenderer final : public QEBRenderer
{
public:
    AskedRenderer() : QEBRenderer(0, 1 << 30, nullptr) {}
    bool getArrangement(ASpeakerArrangement& out) override
    {
        out.setChannelCount(1);
        return true;
    }
    bool fill(int64 from, int64 to, int16 count, float** buffers) override
    {
        asked.emplace_back(from, to);
        for (int16 c = 0; c < count; ++c)
            for (int64 f = from; f < to; ++f)
                buffers[c][f - from] = static_cast<float>(f + 1);
        return true;
    }
    std::vector<std::pair<int64, int64>> asked;
};

class PreviewChannelPlayback : public ::testing::Test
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
        for (QEBRenderer* renderer : renderers)
            renderer->releaseRef();
        channel->releaseRef();
        if (FMessenger* messenger = FMessenger::instance())
            messenger->cancelMessages(static_cast<CmObject*>(&previewer), nullptr);
    }

    // A renderer over a ramp of `frames`, played from `start` for `length`.
    QEBRenderer* ramp(int64 frames, int64 start = 0, int64 length = 0)
    {
        CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(frames));
        auto* made = new AStreamRenderer(stream.get(), start, length, &previewer, false);
        renderers.push_back(made);
        return made;
    }

    // One block as the audio thread reads it: its answer and its samples.
    std::pair<int32, std::vector<float>> block(int64 start = 0)
    {
        std::vector<float> out(kPlayBlock, 99.0f);
        float* outputs[] = {out.data()};
        const int32 answer = channel->process(start, start + kPlayBlock, 1, outputs);
        return {answer, out};
    }

    static std::vector<float> rampFrom(int64 frame, int32 count = kPlayBlock)
    {
        std::vector<float> out;
        for (int64 k = frame; k < frame + count; ++k)
            out.push_back(StreamTesting::rampValue(k));
        return out;
    }

    static void deliver()
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }

    QEBPreviewAudioChannel* channel = nullptr;
    StopCounter previewer;
    std::vector<QEBRenderer*> renderers;
};

} // namespace

TEST_F(PreviewChannelPlayback, BlocksComeFromTheReadAheadAtThePlayPosition)
{
    EXPECT_TRUE(channel->getName() == u"Preview");
    channel->setSource(ramp(100000));
    channel->locate(0);
    // Nothing read ahead yet: silence, and the position stays.
    auto [missed, silent] = block();
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(silent, std::vector<float>(kPlayBlock, 0.0f));
    EXPECT_EQ(channel->getPlayPosition(), 0);

    channel->readAhead();
    for (int32 i = 0; i < 4; ++i)
    {
        // The engine's own positions do not matter to a free-running preview.
        auto [answer, samples] = block(7777 + i);
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(samples, rampFrom(static_cast<int64>(i) * kPlayBlock)) << i;
    }
    EXPECT_EQ(channel->getPlayPosition(), 4 * kPlayBlock);

    // Read-aheads keep the window ahead of the position without a gap.
    for (int32 i = 4; i < 200; ++i)
    {
        channel->readAhead();
        ASSERT_EQ(block().second, rampFrom(static_cast<int64>(i) * kPlayBlock)) << i;
    }

    // Half volume.
    channel->setGain(0.5f);
    channel->readAhead();
    std::vector<float> half = rampFrom(200 * kPlayBlock);
    for (float& sample : half)
        sample *= 0.5f;
    EXPECT_EQ(block().second, half);
}

TEST_F(PreviewChannelPlayback, PausedSyncedAndContextReads)
{
    struct Case
    {
        const char* what;
        int32 flags;
        bool synced;
        bool finishedFirst;
        int32 answer;
        bool sounds;
        int64 positionAfter;
    } cases[] = {
        {"free running", 0, false, false, 1, true, 1000 + kPlayBlock},
        {"paused: silence, the position stays", QEBPreviewAudioChannel::kPaused, false, false, 1, false,
         1000},
        {"synced: where the clock stands", QEBPreviewAudioChannel::kSynced, true, false, 1, true, 1000},
        // With the transport standing, a context renderer that ended is
        // silent and no miss.
        {"context, ended", QEBPreviewAudioChannel::kContext, false, true, 1, false, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        QEBRenderer* renderer = ramp(100000);
        renderer->setFlag(QEBRenderer::kSynced, c.synced);
        channel->reset();
        channel->setSource(renderer);
        channel->setChannelFlag(c.flags, true);
        if (!c.synced) renderer->seek(1000);
        if (c.finishedFirst) renderer->setFlag(QEBRenderer::kFinished, true);
        channel->locate(1000);
        EXPECT_EQ(channel->isClockRunning(), c.synced);
        EXPECT_EQ(channel->getClockPosition(), 1000);
        channel->readAhead();
        auto [answer, samples] = block();
        EXPECT_EQ(answer, c.answer);
        if (c.sounds)
            EXPECT_EQ(samples, rampFrom(1000));
        else
            EXPECT_EQ(samples, std::vector<float>(kPlayBlock, 0.0f));
        if (c.synced)
        {
            // The clock moved by the block; the next block follows it.
            EXPECT_EQ(channel->getClockPosition(), 1000 + kPlayBlock);
            EXPECT_EQ(block().second, rampFrom(1000 + kPlayBlock));
            EXPECT_EQ(channel->getPlayPosition(), 1000 + kPlayBlock);
        }
        else
            EXPECT_EQ(channel->getPlayPosition(), c.positionAfter);
    }
    // Unsynced, the clock stands where it was put.
    channel->setChannelFlag(QEBPreviewAudioChannel::kSynced, false);
    EXPECT_FALSE(channel->isClockRunning());
}

TEST_F(PreviewChannelPlayback, TheEndIsPostedOnceEverythingDeliveredWasHeard)
{
    channel->setSource(ramp(100000, 0, 3 * kPlayBlock + 10));
    channel->locate(0);
    channel->readAhead();
    EXPECT_EQ(channel->getDeliveredEnd(), 3 * kPlayBlock + 10);
    // Finished on the prefetch side, but not heard yet: no "Stop".
    channel->readAhead();
    deliver();
    EXPECT_EQ(previewer.stops, 0);
    for (int32 i = 0; i < 3; ++i)
        block();
    channel->readAhead();
    deliver();
    EXPECT_EQ(previewer.stops, 0) << "ten frames are still to be heard";
    auto [answer, samples] = block();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(std::vector<float>(samples.begin(), samples.begin() + 10), rampFrom(3 * kPlayBlock, 10));
    EXPECT_EQ(std::vector<float>(samples.begin() + 10, samples.end()),
              std::vector<float>(kPlayBlock - 10, 0.0f));
    channel->readAhead();
    deliver();
    EXPECT_EQ(previewer.stops, 1);
    // Once only, until the channel is reset or given another source.
    channel->readAhead();
    deliver();
    EXPECT_EQ(previewer.stops, 1);

    const int32 resets = channel->getResetCount();
    channel->setChannelFlag(QEBPreviewAudioChannel::kPaused, true);
    channel->reset();
    EXPECT_EQ(channel->getResetCount(), resets + 1);
    EXPECT_EQ(channel->getChannelFlags(), 0);
    EXPECT_EQ(channel->getPlayPosition(), 0);
    EXPECT_EQ(channel->getClockPosition(), 0);
    EXPECT_FALSE(channel->isClockRunning());
    EXPECT_EQ(channel->getDeliveredEnd(), -1);
    int64 start = 0;
    int64 end = 0;
    EXPECT_FALSE(channel->getTimeBuffer().getRange(start, end)) << "the buffer is emptied";
}

TEST_F(PreviewChannelPlayback, ItsVolumeIsThePlaybackChannelsAndTheProxiesFollowTheOutputChannel)
{
    EXPECT_EQ(channel->findValue("volume"), nullptr) << "no playback channel";
    CmRef<QEBAudioChannel> playback(new QEBAudioChannel(u"Preview", nullptr));
    channel->setPlaybackChannel(playback.get());
    ASSERT_NE(channel->findValue("volume"), nullptr);
    EXPECT_EQ(channel->findValue("volume"), playback->getParameterByTag(QEBChannel::kVolumeTag));
    EXPECT_EQ(channel->findValue("unknown"), nullptr);

    struct Proxy
    {
        const char8* name;
        const char8* followed;
    } proxies[] = {{"inputMeter", "meter"}, {"inputVolume", "volume"}, {"inputMax", "allMeterMax"}};
    CmRef<QEBAudioChannel> output(new QEBAudioChannel(u"Stereo Out", nullptr));
    for (const Proxy& proxy : proxies)
    {
        auto* alias = dynamic_cast<UAliasValue*>(channel->findValue(proxy.name));
        ASSERT_NE(alias, nullptr) << proxy.name;
        EXPECT_EQ(alias->getTarget(), nullptr) << "routed nowhere, it follows nothing";
    }
    channel->followChannel(output.get());
    for (const Proxy& proxy : proxies)
    {
        auto* alias = static_cast<UAliasValue*>(channel->findValue(proxy.name));
        ASSERT_NE(output->findValueByPath(proxy.followed), nullptr) << proxy.followed;
        EXPECT_EQ(alias->getTarget(), output->findValueByPath(proxy.followed)) << proxy.name;
    }
    // The volume proxy moves the followed channel's fader.
    UValue* followedVolume = output->findValueByPath("volume");
    channel->findValue("inputVolume")->setFloatValue(0.25f, false);
    EXPECT_FLOAT_EQ(followedVolume->getFloatValue(), 0.25f);
    channel->followChannel(nullptr);
    EXPECT_EQ(static_cast<UAliasValue*>(channel->findValue("inputMax"))->getTarget(), nullptr);
    channel->setPlaybackChannel(nullptr);
}

TEST_F(PreviewChannelPlayback, InContextTheReadAheadAsksTheProjectTimeOfTheEngineTime)
{
    CmRef<AskedRenderer> renderer(new AskedRenderer);
    channel->setSource(renderer.get());
    channel->setChannelFlag(QEBPreviewAudioChannel::kContext, true);
    channel->locate(5000);
    channel->readAhead();
    // With the transport's mapping at rest, engine and project time agree.
    ASSERT_FALSE(renderer->asked.empty());
    EXPECT_EQ(renderer->asked.front().first, 5000);
    int64 asked = 0;
    for (const auto& [from, to] : renderer->asked)
        asked += to - from;
    EXPECT_EQ(asked, QEBPreviewAudioChannel::kPrefetchBlock);
    // With the transport standing, the block plays from the play position.
    EXPECT_EQ(block().second, rampFrom(5000));
    channel->setSource(nullptr);
}
