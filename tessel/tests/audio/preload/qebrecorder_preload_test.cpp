// The recorder's preload side and the preload thread's view of the engine:
// the extra time buffers, the preload time reaching the audio channels, the
// passes over the mixer's channels, and the threads registering the
// recorder with the transport once.

#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preload/qebpreloadenginehost.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/recording/qebrecorder.h"
#include "base/object/cmref.h"
#include "base/object/finitializer.h"
#include "model/devices/channels/pmixerchannel.h"
#include "preloadtestfakes.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

namespace
{

// Counts what the transport tells it instead of punching channels.
class PreloadCountingRecorder : public QEBRecorder
{
public:
    // Neither override calls the base class, so a punch leaves a count and nothing else. One call
    // from the transport adds exactly one, which lets a double registration show as 2.
    void punchIn(double /*time*/) override { ++punchIns; }
    void punchOut(double /*time*/) override { ++punchOuts; }
    int32 punchIns = 0;
    int32 punchOuts = 0;
};

// The program's root, a mixer device and a recorder of the test's own, put
// back as they were found.
class PreloadEngine : public ::testing::Test
{
protected:
    // Saves each global before replacing it, so that TearDown can restore it. Resumes left pending
    // by earlier work are flushed before the suspend count is read; otherwise the balance check at
    // the end would compare against an unsettled number.
    void SetUp() override
    {
        FPreInitializer::runAll();
        root = QebProcessRoot::instance();
        ASSERT_NE(root, nullptr);
        root->flushPendingResumes();
        suspendsBefore = root->getSuspendCount();
        // The windows below are those of 44100 Hz.
        savedRate = root->getSampleRate();
        root->setSampleRate(44100.0);
        savedFactory = QEBChannel::getUnitFactory();
        QEBChannel::setUnitFactory(nullptr);
        previousDevice = QEBMixerDevice::getInstance();
        device = new QEBMixerDevice;
        QEBMixerDevice::setInstance(device);
        previousRecorder = QEBRecorder::instance();
        // The instance is cleared before the new recorder is made. The constructor installs the
        // recorder itself, which the assertion after it confirms.
        QEBRecorder::setInstance(nullptr);
        recorder = new PreloadCountingRecorder;
        ASSERT_EQ(QEBRecorder::instance(), recorder);
    }

    // The threads stop first, because they work through the recorder and the mixer device released
    // next. The previous instances are set after each release, so they stand whatever the release
    // did to the global. The threads are stopped even in tests that never started them or stopped
    // them already.
    void TearDown() override
    {
        QEBPreloadThread::instance().stopThreads();
        recorder->releaseRef();
        QEBRecorder::setInstance(previousRecorder);
        device->releaseRef();
        QEBMixerDevice::setInstance(previousDevice);
        QEBChannel::setUnitFactory(savedFactory);
        root->setSampleRate(savedRate);
        root->flushPendingResumes();
        // Compared after the flush: a suspend left without its resume would carry over into later
        // tests.
        EXPECT_EQ(root->getSuspendCount(), suspendsBefore);
        EXPECT_FALSE(QEBPreloadThread::instance().isPaused());
    }

    // With a null loader the channel exists but has no playback, which the tests use as the silent
    // case. The downcast is unchecked and relies on the device making a QEBAudioChannel for kDisk.
    QEBAudioChannel* addChannel(IAudioLoader* loader)
    {
        QEBChannel* made = device->createChannel(nullptr, PMixerChannel::kDisk);
        EXPECT_NE(made, nullptr);
        auto* channel = static_cast<QEBAudioChannel*>(made);
        if (loader) channel->setPlaybackLoader(loader);
        return channel;
    }

    QebProcessRoot* root = nullptr;
    int32 suspendsBefore = 0;
    double savedRate = 0.0;
    QEBChannel::UnitFactory savedFactory = nullptr;
    QEBMixerDevice* previousDevice = nullptr;
    QEBMixerDevice* device = nullptr;
    QEBRecorder* previousRecorder = nullptr;
    PreloadCountingRecorder* recorder = nullptr;
};

} // namespace

TEST_F(PreloadEngine, TheRecorderKeepsEachExtraTimeBufferOnce)
{
    PreloadFakeTrack first;
    PreloadFakeTrack second;
    EXPECT_DOUBLE_EQ(recorder->getPreloadTime(), 2.0);
    recorder->addTimeBuffer(&first.buffer);
    // A duplicate and a null are both ignored, so four calls leave two entries, in the order they
    // were first added.
    recorder->addTimeBuffer(&first.buffer);
    recorder->addTimeBuffer(nullptr);
    recorder->addTimeBuffer(&second.buffer);
    ASSERT_EQ(recorder->countTimeBuffers(), 2);
    EXPECT_EQ(recorder->getTimeBuffer(0), &first.buffer);
    EXPECT_EQ(recorder->getTimeBuffer(1), &second.buffer);
    // Index 2 is one past the end. An index out of range on either side answers null.
    EXPECT_EQ(recorder->getTimeBuffer(2), nullptr);
    EXPECT_EQ(recorder->getTimeBuffer(-1), nullptr);

    recorder->removeTimeBuffer(&first.buffer);
    // Removing an absent or null buffer does nothing. The remaining entry moves down to index 0.
    recorder->removeTimeBuffer(&first.buffer);
    recorder->removeTimeBuffer(nullptr);
    ASSERT_EQ(recorder->countTimeBuffers(), 1);
    EXPECT_EQ(recorder->getTimeBuffer(0), &second.buffer);
    recorder->removeTimeBuffer(&second.buffer);
    EXPECT_EQ(recorder->countTimeBuffers(), 0);
}

TEST_F(PreloadEngine, ANewPreloadTimeResizesEveryAudioChannelBetweenASuspendAndAResume)
{
    PreloadFakeLoader loader;
    QEBAudioChannel* playing = addChannel(&loader);
    QEBAudioChannel* silent = addChannel(nullptr);
    // Both counts are taken after the channels are made, so the comparison below covers
    // setPreloadTime alone.
    const int32 suspends = root->getSuspendCount();
    const int32 pending = root->getPendingResumes();

    recorder->setPreloadTime(3.0);
    EXPECT_DOUBLE_EQ(recorder->getPreloadTime(), 3.0);
    for (QEBAudioChannel* channel : {playing, silent})
    {
        EXPECT_DOUBLE_EQ(channel->getPreloadTime(), 3.0);
        // The capacity is the preload time in frames: 3 s at 44100 Hz is 132300. It changes for
        // the channel without a loader too.
        EXPECT_EQ(channel->getTimeBuffer()->getCapacity(), 3 * 44100);
    }
    EXPECT_EQ(root->getSuspendCount(), suspends);
    EXPECT_EQ(root->getPendingResumes(), pending);
    EXPECT_FALSE(QEBPreloadThread::instance().isPaused());

    // The preload thread reads the new time.
    QebPreloadEngineHost host;
    EXPECT_DOUBLE_EQ(host.getPreloadTime(), 3.0);

    // The same time again changes nothing.
    playing->setPreloadTime(1.0);
    // The channel was moved to 1.0 behind the recorder's back. Had the recorder passed its
    // unchanged 3.0 on again, the channel would read 3.0.
    recorder->setPreloadTime(3.0);
    EXPECT_DOUBLE_EQ(playing->getPreloadTime(), 1.0);
}

TEST_F(PreloadEngine, TheEngineHostServesThePlayingChannelsThenTheExtraBuffers)
{
    PreloadFakeLoader firstLoader;
    PreloadFakeLoader thirdLoader;
    QEBAudioChannel* first = addChannel(&firstLoader);
    // Placed between the two playing channels, so the list below shows both that it is skipped and
    // that the others keep their order.
    addChannel(nullptr);
    QEBAudioChannel* third = addChannel(&thirdLoader);
    PreloadFakeTrack extra;
    recorder->addTimeBuffer(&extra.buffer);

    QebPreloadEngineHost host;
    std::vector<QEBTimeBuffer*> buffers;
    host.collectTimeBuffers(buffers);
    EXPECT_EQ(buffers,
              (std::vector<QEBTimeBuffer*>{first->getTimeBuffer(), third->getTimeBuffer(), &extra.buffer}));
    EXPECT_TRUE(host.hasEngine());
    EXPECT_DOUBLE_EQ(host.getSampleRate(), root->getSampleRate());
    EXPECT_FALSE(host.isPunchOutPending());
    // Nothing records, so a pass is no recording pass.
    EXPECT_FALSE(host.writeRecordedAudio(true));

    // The smallest loaded end of the channels that play.
    ASSERT_TRUE(first->getTimeBuffer()->fillRange(0, 50000));
    // The loaded ends are now 50000 and 30000, so the smallest is 30000. Excluding the third
    // channel leaves 50000, and excluding both leaves no end to report, which is answered with
    // false rather than a number. The extra buffer, to which this test loads nothing, does not
    // lower the result.
    ASSERT_TRUE(third->getTimeBuffer()->fillRange(0, 30000));
    int64 end = 0;
    ASSERT_TRUE(host.getSmallestLoadedEnd(end));
    EXPECT_EQ(end, 30000);
    third->setExcluded(true);
    ASSERT_TRUE(host.getSmallestLoadedEnd(end));
    EXPECT_EQ(end, 50000);
    first->setExcluded(true);
    EXPECT_FALSE(host.getSmallestLoadedEnd(end));
    first->setExcluded(false);
    third->setExcluded(false);

    // The transport's state word, from the global transport.
    EXPECT_EQ(host.getTransportState(), QEBPreloadThread::kTransportIdle);
    {
        // The host finds this transport without being handed it. Offline is reported as a state of
        // its own and does not count as running.
        CmRef<TGTransport> transport(new TGTransport);
        transport->setTransportState(TGTransport::kOffline);
        EXPECT_EQ(host.getTransportState(), QEBPreloadThread::kTransportOffline);
        EXPECT_FALSE(host.isTransportRunning());
        transport->setTransportState(TGTransport::kRealTime);
    }
    // The recorder holds a plain pointer to a buffer inside a local object and outlives this test
    // body, so the entry must go before the local does.
    recorder->removeTimeBuffer(&extra.buffer);
}

TEST_F(PreloadEngine, APassOverTheEngineFillsTheChannelsAroundTheEnginePosition)
{
    // Loaders that read 10000 samples ahead of the engine, so the window
    // lies clear of position 0.
    PreloadFakeLoader loader;
    loader.positionOffset = 10000;
    QEBAudioChannel* channel = addChannel(&loader);
    PreloadFakeTrack extra;
    extra.loader.positionOffset = 10000;
    recorder->addTimeBuffer(&extra.buffer);

    // A preloader of the test's own, with no threads started: its passes run inside the calls
    // below, so the reads can be checked straight after.
    QEBPreloadThread preloader;
    const int64 position = root->getCurrentPosition();
    preloader.pass(-1, QEBPreloadThread::kPlay, false);
    const std::vector<PreloadRead> reads = loader.takeReads();
    ASSERT_EQ(reads.size(), 1u);
    // The read begins 2048 frames before the loader's position. With the engine at 0 that is 7952;
    // without the offset it would fall below 0. The 57330 frames are less than the full window of
    // 88200.
    EXPECT_EQ(reads[0], (PreloadRead{position + 10000 - 2048, 57330}));
    // The extra buffer has the same offset and gets the same read as the channel.
    EXPECT_EQ(extra.loader.takeReads(), reads);

    // A synchronous load fills the whole window at once.
    loader.positionOffset = 0;
    preloader.loadAt(441000);
    // Two seconds at 44100 Hz give 88200 frames, starting exactly at the asked position. A single
    // entry is expected because the earlier takeReads emptied the log.
    EXPECT_EQ(loader.takeReads(), (std::vector<PreloadRead>{{441000, 88200}}));
    float left[2];
    float right[2];
    float* buffers[] = {left, right};
    ASSERT_TRUE(channel->readPlayback(441000, 441002, 2, buffers));
    // The fake loader's samples equal their frame position, so the second frame read from 441000
    // is 441001, a whole number that a float holds exactly.
    EXPECT_EQ(left[1], 441001.0f);
    recorder->removeTimeBuffer(&extra.buffer);
}

TEST_F(PreloadEngine, StartingTheThreadsRegistersTheRecorderWithTheTransportOnce)
{
    // The transport must exist before startThreads, which registers the recorder with it.
    CmRef<TGTransport> transport(new TGTransport);
    recorder->startThreads();
    // A second registration would make each punch below count twice.
    recorder->startThreads();
    EXPECT_TRUE(QEBPreloadThread::instance().isRunning());
    transport->punchIn(1.0);
    transport->punchOut(2.0);
    EXPECT_EQ(recorder->punchIns, 1);
    EXPECT_EQ(recorder->punchOuts, 1);

    recorder->stopThreads();
    EXPECT_FALSE(QEBPreloadThread::instance().isRunning());
    // Stopping also takes the recorder off the transport, so these punches leave the counts at 1.
    transport->punchIn(3.0);
    transport->punchOut(4.0);
    EXPECT_EQ(recorder->punchIns, 1);
    EXPECT_EQ(recorder->punchOuts, 1);
}
