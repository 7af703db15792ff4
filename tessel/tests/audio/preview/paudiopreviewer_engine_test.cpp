// The previewer on a running engine: media previews play through the
// preview channel's track while the null device's thread renders blocks,
// and previews started, replaced, paused, moved and stopped in quick turns
// leave no block inside a player that was let go of (the thread-sanitizer
// tree runs this too).

#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qeboptrack.h"
#include "audio/preview/paudiopreviewer.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "streams/streamtesting.h"

#include "../support/qebtestmixerrig.h"
#include "../support/qebtestnulldriver.h"
#include "../support/qebtestrenderdriver.h"

#include <gtest/gtest.h>

namespace
{

constexpr int32 kEngineBlock = 256;
using EngineRenderDriver = QebTestRenderDriver<kEngineBlock>;

class PreviewsOnTheEngine : public ::testing::Test
{
protected:
    PreviewsOnTheEngine() : driver(engine, 1), rig(engine)
    {
        // The program's player factory among them.
        FInitializer::runAll();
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
        mixer.setPreviewTrackChannel(preview);
        QEBMixerDevice::setInstance(&mixer);
        QebProcessTimer::instance().setReference(static_cast<double>(Platform::monotonicNanoseconds()) * 1e-9,
                                                 0.0);
        started = driver.device.start(&driver);
        source = StreamTesting::floatRamp(200000);
        previewer = new PAudioPreviewer;
    }
    ~PreviewsOnTheEngine() override
    {
        previewer->stop();
        deliver();
        previewer->releaseRef();
        source->releaseRef();
        driver.device.stop();
        QEBMixerDevice::setInstance(nullptr);
        QebProcessTimer::instance().reset();
        engine.suspend();
        preview->releaseRef();
        engine.resume();
    }
    // A medium, as a media browser hands it over.
    CmObject* media() const { return source; }
    static void deliver()
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }

    QebProcessRoot engine;
    EngineRenderDriver driver;
    QebTestMixerRig rig;
    QEBMixerDevice mixer;
    QEBPreviewAudioChannel* preview = nullptr;
    AudioTesting::MemoryStream* source = nullptr;
    PAudioPreviewer* previewer = nullptr;
    bool started = false;
};

} // namespace

TEST_F(PreviewsOnTheEngine, APreviewIsPulledThroughThePreviewTrack)
{
    ASSERT_TRUE(started);
    QebOpTrack* track = preview->getTrack();
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(previewer->play(media(), 0, 0, false));
    EXPECT_NE(track->getPlaybackStream(), nullptr) << "the player is the track's stream";
    EXPECT_TRUE(qebTestWaitFor([&] { return previewer->getSamplesPlayed() > 4 * kEngineBlock; }, 30000));
    previewer->stop();
    EXPECT_EQ(track->getPlaybackStream(), nullptr) << "given back when the preview stops";
}

TEST_F(PreviewsOnTheEngine, QuickTurnsLeaveNoBlockInAPlayerLetGoOf)
{
    ASSERT_TRUE(started);
    for (int32 i = 0; i < 1000; ++i)
    {
        // Short sections: most end, and wait for the engine to play them
        // out, while the next turn comes.
        ASSERT_TRUE(previewer->play(media(), (i * 37) % 1000, 256 + (i % 7) * 64, false)) << i;
        switch (i % 4)
        {
        case 0:
            previewer->stop();
            break;
        case 1:
            previewer->setPaused(true);
            break;
        case 2:
            previewer->setPosition(500);
            break;
        default:
            previewer->setLoop(i % 8 == 3);
            break;
        }
        if (i % 16 == 0) deliver();
    }
    previewer->stop();
    deliver();
    EXPECT_EQ(previewer->getState() & Veltraxon::IAudioPreviewer::kPlaying, 0);
    EXPECT_EQ(preview->getTrack()->getPlaybackStream(), nullptr);
    // The engine went on rendering all along.
    const int64 before = engine.getEnginePosition();
    EXPECT_TRUE(qebTestWaitFor([&] { return engine.getEnginePosition() > before; }, 30000));
}

// Through the preview channel itself: a loop reports its place inside the
// section, and a section that played out ends only when the GUI thread
// takes the "Stop" the read-ahead posted.
TEST_F(PreviewsOnTheEngine, ALoopStaysInsideItsSectionAndAnEndWaitsForThePostedStop)
{
    ASSERT_TRUE(started);
    previewer->setLoop(true);
    ASSERT_TRUE(previewer->play(media(), 100, 1000, false));
    EXPECT_EQ(preview->getTrack()->getPlaybackStream(), static_cast<IAudioPlaybackStream*>(preview));
    EXPECT_TRUE(qebTestWaitFor([&] { return previewer->getSamplesPlayed() > 5000; }, 30000));
    for (int32 i = 0; i < 50; ++i)
    {
        const int64 position = previewer->getPosition();
        EXPECT_GE(position, 0);
        EXPECT_LT(position, 1000);
    }
    EXPECT_NE(previewer->getState() & Veltraxon::IAudioPreviewer::kPlaying, 0);

    previewer->setLoop(false);
    ASSERT_TRUE(previewer->play(media(), 0, 2000, false));
    EXPECT_TRUE(qebTestWaitFor([&] { return previewer->getSamplesPlayed() >= 2000; }, 30000));
    // Nothing but this thread's delivery ends it.
    EXPECT_NE(previewer->getState() & Veltraxon::IAudioPreviewer::kPlaying, 0);
    EXPECT_TRUE(qebTestWaitFor(
        [&]
        {
            deliver();
            return (previewer->getState() & Veltraxon::IAudioPreviewer::kPlaying) == 0;
        },
        30000));
    EXPECT_EQ(preview->getTrack()->getPlaybackStream(), nullptr);
}

// A synced preview through the channel runs on the channel's clock from
// where it was started, and a move puts the clock there.
TEST_F(PreviewsOnTheEngine, ASyncedPreviewFollowsTheChannelsClock)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(previewer->playSynced(media(), 1000));
    EXPECT_EQ(previewer->getLength(), -1);
    EXPECT_TRUE(preview->isClockRunning());
    EXPECT_TRUE(qebTestWaitFor([&] { return previewer->getPosition() > 1000 + 4 * kEngineBlock; }, 30000));
    ASSERT_TRUE(previewer->setPosition(50000));
    EXPECT_GE(previewer->getPosition(), 50000);
    EXPECT_TRUE(qebTestWaitFor([&] { return previewer->getPosition() > 50000 + 4 * kEngineBlock; }, 30000));
    // Only the preview that holds the channel gives it back.
    CmObject* stranger = new CmObject;
    mixer.endChannelPreview(stranger);
    stranger->releaseRef();
    EXPECT_EQ(preview->getTrack()->getPlaybackStream(), static_cast<IAudioPlaybackStream*>(preview));
    EXPECT_TRUE(preview->isClockRunning());
    previewer->stop();
    EXPECT_FALSE(preview->isClockRunning()) << "given back, the channel is reset";
    EXPECT_EQ(preview->getTrack()->getPlaybackStream(), nullptr);
    // What the channel played stays readable once it went.
    EXPECT_GE(previewer->getSamplesPlayed(), 50000 + 4 * kEngineBlock);
}
