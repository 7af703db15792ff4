// The preview channel heard through the null device: the stream a preview
// hands the channel's track reaches "Stereo Out" through the channel's unit,
// and silence follows once the track lets go of it; a renderer playing
// through the channel itself is heard, and silent while paused.

#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/operators/qeboptrack.h"
#include "audio/preview/qebrenderer.h"
#include "base/object/cmref.h"
#include "streams/streamtesting.h"

#include "../support/qebtestmixerrig.h"
#include "../support/qebtestnulldriver.h"
#include "../support/qebtestrenderdriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{

constexpr int32 kPreviewBlock = 256;
using PreviewRenderDriver = QebTestRenderDriver<kPreviewBlock>;

// A preview's player as the track sees it: a constant level on every output.
class ConstantPreview final : public IAudioPlaybackStream
{
public:
    int32 process(int64 start, int64 end, int16 count, float** outputs) QUIVRA_NONBLOCKING override
    {
        for (int16 c = 0; c < count; ++c)
            if (outputs[c]) std::fill(outputs[c], outputs[c] + (end - start), 0.25f);
        pulls.fetch_add(1);
        return 1;
    }
    std::atomic<int32> pulls{0};
};

// Stays inside its block a while after it counted the pull, so that whoever
// frees it too early does so under a running block.
class LingeringPreview final : public IAudioPlaybackStream
{
public:
    int32 process(int64 start, int64 end, int16 count, float** outputs) QUIVRA_NONBLOCKING override
    {
        pulls.fetch_add(1);
        const int64 until = Platform::monotonicNanoseconds() + 300000;
        while (Platform::monotonicNanoseconds() < until)
            level = level * 0.5f + 0.125f;
        for (int16 c = 0; c < count; ++c)
            if (outputs[c]) std::fill(outputs[c], outputs[c] + (end - start), level);
        return 1;
    }
    std::atomic<int32> pulls{0};
    float level = 0.25f;
};

class PreviewChannelRender : public ::testing::Test
{
protected:
    explicit PreviewChannelRender(bool paced = false) : driver(engine, 4096, paced), rig(engine)
    {
        engine.setDriverHost(&driver);
        engine.suspend();
        preview = new QEBPreviewAudioChannel(nullptr, nullptr);
        auto* playback = new QEBAudioChannel(u"Preview", nullptr);
        preview->setPlaybackChannel(playback);
        playback->releaseRef();
        rig.routeMainOutput(*playback, rig.getStereoOutBus());
        engine.resumeLater();
        engine.prepare();
        rig.idle();
        engine.resume();
        driver.mix = rig.getStereoOutBus();
        // A block whose chain "Stereo Out" stopped for want of input is silence.
        driver.output = &QebTestMixerRig::unitOf(rig.getStereoOut());
        QebProcessTimer::instance().setReference(static_cast<double>(Platform::monotonicNanoseconds()) * 1e-9,
                                                 0.0);
        started = driver.device.start(&driver);
    }
    ~PreviewChannelRender() override
    {
        driver.device.stop();
        QebProcessTimer::instance().reset();
        engine.suspend();
        preview->releaseRef();
        engine.resume();
    }

    // The last block "Stereo Out" played once a few more have passed.
    bool lastBlockSounds()
    {
        const int32 from = driver.count.load();
        EXPECT_TRUE(qebTestWaitFor([&] { return driver.count.load() >= from + 24; }, 30000));
        const PreviewRenderDriver::Block& block = driver.blocks[static_cast<size_t>(driver.count.load() - 1)];
        for (int32 c = 0; c < 2; ++c)
            if (std::any_of(block.samples[c], block.samples[c] + kPreviewBlock,
                            [](float sample) { return std::fabs(sample) > 0.01f; }))
                return true;
        return false;
    }

    // Whether any of the next 24 blocks sounds: a read-ahead a moment late
    // on a busy machine leaves a block silent, which is no fault here.
    bool someBlockSounds()
    {
        const int32 from = driver.count.load();
        EXPECT_TRUE(qebTestWaitFor([&] { return driver.count.load() >= from + 24; }, 30000));
        for (int32 b = from; b < driver.count.load(); ++b)
        {
            const PreviewRenderDriver::Block& block = driver.blocks[static_cast<size_t>(b)];
            for (int32 c = 0; c < 2; ++c)
                if (std::any_of(block.samples[c], block.samples[c] + kPreviewBlock,
                                [](float sample) { return std::fabs(sample) > 0.01f; }))
                    return true;
        }
        return false;
    }

    QebProcessRoot engine;
    PreviewRenderDriver driver;
    QebTestMixerRig rig;
    QEBPreviewAudioChannel* preview = nullptr;
    bool started = false;
};

TEST_F(PreviewChannelRender, WhatThePreviewHandsTheTrackIsHeardThroughStereoOut)
{
    ASSERT_TRUE(started);
    QebOpTrack* track = preview->getTrack();
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track, preview->getPlaybackChannel()->getTrack());
    EXPECT_EQ(track->getPlaybackStream(), nullptr) << "nothing plays before a preview";
    EXPECT_FALSE(lastBlockSounds());

    ConstantPreview stream;
    track->setPlaybackStream(&stream);
    EXPECT_TRUE(lastBlockSounds());
    EXPECT_GT(stream.pulls.load(), 0);

    track->setPlaybackStream(nullptr);
    const int32 pulled = stream.pulls.load();
    EXPECT_FALSE(lastBlockSounds());
    EXPECT_LE(stream.pulls.load(), pulled + 1) << "at most the block that was running";
}

// The preview's player goes as soon as its holder has it back: the wait for
// the running block is what keeps the block thread out of freed memory.
TEST_F(PreviewChannelRender, AStreamLetGoOfIsReadByNoBlockOnceTheRunningBlockEnded)
{
    ASSERT_TRUE(started);
    QebOpTrack* track = preview->getTrack();
    ASSERT_NE(track, nullptr);
    for (int32 i = 0; i < 100; ++i)
    {
        auto* stream = new LingeringPreview;
        track->setPlaybackStream(stream);
        ASSERT_TRUE(qebTestWaitFor([&] { return stream->pulls.load() > 0; }, 30000));
        track->setPlaybackStream(nullptr);
        engine.waitForRunningBlock();
        delete stream;
    }
}

// Paced: the read-ahead runs beside the blocks as it does beside a device.
class PreviewChannelPacedRender : public PreviewChannelRender
{
protected:
    PreviewChannelPacedRender() : PreviewChannelRender(true) {}
};

// A renderer playing through the channel itself, read ahead on a thread of
// its own while the engine reads the channel: heard through "Stereo Out",
// silent while the GUI side holds it paused, heard again once resumed.
TEST_F(PreviewChannelPacedRender, ARendererThroughTheChannelItselfIsHeardAndFallsSilentWhilePaused)
{
    ASSERT_TRUE(started);
    QebOpTrack* track = preview->getTrack();
    ASSERT_NE(track, nullptr);
    CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(48000, 2, 1.0f / 48000.0f));
    CmRef<AStreamRenderer> renderer(new AStreamRenderer(stream.get(), 0, 0, nullptr, false));
    renderer->setFlag(QEBRenderer::kLoop, true);
    preview->setSource(renderer.get());
    preview->locate(0);
    std::atomic<bool> done{false};
    std::thread prefetch(
        [&]
        {
            // Unpaced, as the test driver renders faster than real time.
            while (!done.load())
            {
                preview->readAhead();
                std::this_thread::yield();
            }
        });
    track->setPlaybackStream(preview);
    // Heard once the read-ahead has filled the buffer.
    EXPECT_TRUE(qebTestWaitFor([&] { return preview->getPlayPosition() > 4 * kPreviewBlock; }, 30000));
    EXPECT_TRUE(someBlockSounds());
    const int64 played = preview->getPlayPosition();

    preview->setChannelFlag(QEBPreviewAudioChannel::kPaused, true);
    EXPECT_FALSE(lastBlockSounds());
    EXPECT_LE(preview->getPlayPosition(), played + kPreviewBlock) << "a paused channel stays where it is";
    preview->setChannelFlag(QEBPreviewAudioChannel::kPaused, false);
    const int64 resumed = preview->getPlayPosition();
    EXPECT_TRUE(
        qebTestWaitFor([&] { return preview->getPlayPosition() > resumed + 4 * kPreviewBlock; }, 30000));
    EXPECT_TRUE(someBlockSounds());

    track->setPlaybackStream(nullptr);
    engine.waitForRunningBlock();
    done.store(true);
    prefetch.join();
    preview->setSource(nullptr);
}

} // namespace
