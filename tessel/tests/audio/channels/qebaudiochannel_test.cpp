// The audio track's channel: its track operator as the unit's source, its
// time buffer and playback reads, monitoring and scrub state handed to the
// track, and takes recorded from its input's recorder ring, placed
// sample-exact by the record offset, the record shift and the pre-record
// time.

#include "audio/buffers/abufferpool.h"
#include "audio/buffers/qebtimebuffer.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qeboptrack.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/recording/qebrecorder.h"
#include "audio/units/qebprocessbus.h"
#include "base/messages/fmessage.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestgeneratedinput.h"
#include "tessel/tests/audio/support/qebtestinserts.h"
#include "tessel/tests/audio/support/qebtestmemoryloader.h"
#include "tessel/tests/audio/support/rectestdeck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr double kChanRate = 44100.0;
constexpr int32 kChanBlock = 512;

using ChanChannelPtr = std::unique_ptr<QEBAudioChannel, void (*)(QEBAudioChannel*)>;

ChanChannelPtr chanOwn(QEBAudioChannel* channel)
{
    return ChanChannelPtr(channel, [](QEBAudioChannel* c) { c->releaseRef(); });
}

// The live input at engine position p: exact in a float, different per channel.
float chanInputAt(int32 channel, int64 position)
{
    return static_cast<float>(channel == 0 ? position + 1 : -position - 1);
}

// An input channel's recorder bus that hears chanInputAt for each block.
using ChanInputRecorder = QebTestGeneratedInput<chanInputAt>;

// A deck, a root of our own at 44100 Hz and 512 frames, and the program's
// clock, put back as found at the end.
class ChanChannelRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.setDriverHost(&driver);
        root.prepare();
        timer.setSampleRate(kChanRate);
        savedPosition = timer.getPosition();
        savedAnchor = timer.getAnchorPosition();
    }
    void TearDown() override
    {
        root.removeAllChildren();
        if (input) input->releaseRef();
        timer.reset();
        timer.setAnchorPosition(savedAnchor);
        timer.setPosition(savedPosition);
        timer.update(0, 0, 0);
    }

    ChanInputRecorder* makeInput(int32 channels)
    {
        input = new ChanInputRecorder;
        root.addChild(input);
        ASpeakerArrangement arrangement;
        arrangement.setChannelCount(channels);
        ASpeakerArrangement output(arrangement);
        input->setArrangement(arrangement, output);
        input->resizeRing();
        pool.beginAssignment(kChanBlock);
        input->connectBuffers(&pool);
        pool.settle();
        input->connectBuffers(&pool);
        return input;
    }

    // The transport runs from timeline sample `timeline` at the next block.
    void startClock(int64 timeline)
    {
        timer.setReference(10.0, static_cast<double>(timeline) / kChanRate);
        driverPosition = 0;
        timer.update(10'000'000'000, driverPosition, kChanBlock);
    }
    // Blocks of the engine: the recorder hears its block, the root and the
    // clock move on.
    void runBlocks(int32 count)
    {
        for (int32 b = 0; b < count; ++b)
        {
            input->process();
            root.process();
            driverPosition += kChanBlock;
            timer.update(10'000'000'000 + driverPosition * 22676, driverPosition, kChanBlock);
        }
    }
    static double secondsOf(int64 timeline) { return static_cast<double>(timeline) / kChanRate; }

    // Whether the take's samples are the input from its start position on.
    static ::testing::AssertionResult holdsInput(const QebRecordedTake& take, int32 inputChannels)
    {
        for (int64 f = 0; f < take.frameCount(); ++f)
            for (int32 c = 0; c < take.channelCount; ++c)
            {
                const float got = take.samples[static_cast<size_t>(f * take.channelCount + c)];
                const float expected = chanInputAt(c % inputChannels, take.startPosition + f);
                if (got != expected)
                    return ::testing::AssertionFailure()
                           << "frame " << f << " channel " << c << ": " << got << " instead of " << expected;
            }
        return ::testing::AssertionSuccess();
    }

    RecTestDeck deck{kChanRate};
    QebTestDriver driver{kChanRate, kChanBlock};
    QebProcessRoot root;
    ABufferPool pool;
    QebProcessTimer& timer = QebProcessTimer::instance();
    ChanInputRecorder* input = nullptr;
    int64 driverPosition = 0;
    int64 savedPosition = 0;
    int64 savedAnchor = 0;
};

} // namespace

TEST_F(ChanChannelRig, TheChannelsTrackIsItsUnitsSourceAndPlaysItsStream)
{
    QebTestChannelUnits units(root);
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    EXPECT_TRUE(channel->isA("QEBAudioChannel"));
    EXPECT_EQ(channel->getKind(), PMixerChannel::kDisk);
    QebOpTrack* track = channel->getTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->getBusKind(), QebOpBus::kTrack);
    EXPECT_EQ(track->getMainOutputChannels(), 2);
    EXPECT_EQ(track->getPlaybackStream(), static_cast<IAudioPlaybackStream*>(channel.get()));
    auto* unit = dynamic_cast<QebProcessChannel*>(channel->getUnit());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->getSource(), track);
    EXPECT_EQ(track->findUnit(), unit);

    // The track's unit runs after the unit of its monitor source.
    EXPECT_EQ(unit->inputUnitCount(), 0);
    makeInput(2);
    auto* inputUnit = new QebProcessUnit(u"input unit");
    root.addChild(inputUnit);
    root.removeChild(input);
    inputUnit->addChild(input);
    channel->setInputBus(input);
    EXPECT_EQ(channel->getInputBus(), input);
    EXPECT_EQ(track->getMonitorSource(), input);
    EXPECT_EQ(unit->inputUnitCount(), 1);
    EXPECT_EQ(unit->inputUnitAt(0), inputUnit);
    EXPECT_EQ(unit->inputUnitAt(1), nullptr);
    inputUnit->removeChild(input);
    channel->setInputBus(nullptr);
    EXPECT_EQ(unit->inputUnitCount(), 0);
    channel.reset();
    inputUnit->releaseRef();
}

TEST_F(ChanChannelRig, TheTimeBufferHoldsThePreloadTimeAtTheDevicesRate)
{
    const struct
    {
        int32 channels;
        double seconds;
        int32 frames;
    } cases[] = {{2, 2.0, 88200}, {1, 0.5, 22050}, {6, 3.0, 132300}, {2, 0.0, 0}};
    for (const auto& test : cases)
    {
        ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio", nullptr, test.channels));
        EXPECT_EQ(channel->getPreloadTime(), QEBRecorder::instance()->getPreloadTime());
        channel->setPreloadTime(test.seconds);
        EXPECT_EQ(channel->getPreloadTime(), test.seconds);
        EXPECT_EQ(channel->getChannelCount(), test.channels);
        EXPECT_EQ(channel->getTimeBuffer()->getChannelCount(), test.channels) << test.seconds;
        EXPECT_EQ(channel->getTimeBuffer()->getCapacity(), test.frames) << test.seconds;
        // A negative or missing time changes nothing.
        channel->setPreloadTime(-1.0);
        channel->setPreloadTime(std::nan(""));
        EXPECT_EQ(channel->getTimeBuffer()->getCapacity(), test.frames);
    }
    // At another rate, the window follows it.
    deck.get()->setSampleRate(48000.0, 1.0);
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio", nullptr, 2));
    channel->setPreloadTime(2.0);
    EXPECT_EQ(channel->getTimeBuffer()->getCapacity(), 96000);
}

// The preload thread rests while nothing needs filling: every change that
// gives it a window to fill wakes it.
TEST_F(ChanChannelRig, EveryChangeToWhatThePreloadThreadFillsWakesIt)
{
    QebTestChannelUnits units(root);
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    QebTestMemoryLoader loader(2, 100000);
    QEBPreloadThread& preloader = QEBPreloadThread::instance();
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a new playback source", [&] { channel->setPlaybackLoader(&loader); }},
        {"playback taken away", [&] { channel->setPlaybackLoader(nullptr); }},
        {"an edit marks a range stale", [&] { channel->invalidate(true, 1.0, 2.0); }},
        {"everything stale", [&] { channel->invalidate(true, 0.0, 0.0); }},
        {"a new preload time", [&] { channel->setPreloadTime(3.0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32 before = preloader.getWakeCount();
        c.change();
        EXPECT_GT(preloader.getWakeCount(), before);
    }
    // Dropping a cached event without a stale range gives nothing to fill.
    const uint32 before = preloader.getWakeCount();
    channel->invalidate(false, 0.0, 0.0);
    EXPECT_EQ(preloader.getWakeCount(), before);
}

TEST_F(ChanChannelRig, PlaybackComesFromTheTimeBufferOnlyForRangesItHolds)
{
    QebTestChannelUnits units(root);
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    std::vector<float> left(300), right(300), extra(300, 7.0f);
    float* two[2] = {left.data(), right.data()};
    EXPECT_FALSE(channel->hasPlayback());
    EXPECT_FALSE(channel->readPlayback(0, 256, 2, two));

    QebTestMemoryLoader loader(2, 100000);
    channel->setPlaybackLoader(&loader);
    EXPECT_TRUE(channel->hasPlayback());
    EXPECT_EQ(channel->getTimeBuffer()->getLoader(), &loader);
    ASSERT_TRUE(channel->getTimeBuffer()->fillFresh(1000, 5000));

    const struct
    {
        int64 start;
        int64 end;
        bool delivered;
    } ranges[] = {{1000, 1256, true}, {4744, 5000, true},  {4745, 5001, false},
                  {999, 1255, false}, {3000, 3000, false}, {3000, 2900, false}};
    for (const auto& range : ranges)
    {
        std::fill(left.begin(), left.end(), 9.0f);
        EXPECT_EQ(channel->readPlayback(range.start, range.end, 2, two), range.delivered) << range.start;
        EXPECT_EQ(channel->process(range.start, range.end, 2, two), range.delivered ? 1 : 0);
        if (!range.delivered)
        {
            EXPECT_EQ(left[0], 9.0f) << "a miss leaves the buffers alone";
            continue;
        }
        for (int64 p = range.start; p < range.end; ++p)
        {
            ASSERT_EQ(left[static_cast<size_t>(p - range.start)], QebTestMemoryLoader::valueAt(0, p));
            ASSERT_EQ(right[static_cast<size_t>(p - range.start)], QebTestMemoryLoader::valueAt(1, p));
        }
    }
    // Fewer buffers than channels cannot take the read; more than the
    // buffer holds get silence on every channel and count as a miss.
    EXPECT_FALSE(channel->readPlayback(1000, 1256, 1, two));
    float* three[3] = {left.data(), right.data(), extra.data()};
    std::fill(left.begin(), left.end(), 9.0f);
    EXPECT_FALSE(channel->readPlayback(1000, 1256, 3, three));
    EXPECT_EQ(channel->process(1000, 1256, 3, three), 0);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(left[255], 0.0f);
    EXPECT_EQ(extra[0], 0.0f);
    EXPECT_EQ(extra[255], 0.0f);
    EXPECT_EQ(extra[256], 7.0f);

    channel->setPlaybackLoader(nullptr);
    EXPECT_FALSE(channel->readPlayback(1000, 1256, 2, two));
}

TEST_F(ChanChannelRig, TheTrackPlaysTheChannelsBufferAtTheRootPosition)
{
    QebTestChannelUnits units(root);
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    QebTestMemoryLoader loader(2, 200000);
    channel->setPlaybackLoader(&loader);
    ASSERT_TRUE(channel->getTimeBuffer()->fillFresh(44100, 44100 + 8192));
    QebOpTrack* track = channel->getTrack();
    pool.beginAssignment(kChanBlock);
    track->connectBuffers(&pool);
    pool.settle();
    track->connectBuffers(&pool);

    startClock(44100);
    ASSERT_TRUE(root.isRunning());
    for (int32 block = 0; block < 4; ++block)
    {
        ASSERT_TRUE(track->process()) << block;
        const int64 start = 44100 + block * kChanBlock;
        for (int32 i = 0; i < kChanBlock; i += 97)
        {
            EXPECT_EQ(track->outputBufferAt(0, 0)[i], QebTestMemoryLoader::valueAt(0, start + i));
            EXPECT_EQ(track->outputBufferAt(0, 1)[i], QebTestMemoryLoader::valueAt(1, start + i));
        }
        driverPosition += kChanBlock;
        timer.update(0, driverPosition, kChanBlock);
    }
}

TEST_F(ChanChannelRig, MonitoringPlaybackModeAndHardwareMonitoringReachTheTrack)
{
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    QebOpTrack* track = channel->getTrack();
    const struct
    {
        int32 monitoring;
        int32 mode;
        bool hardware;
        int32 expectedMonitoring;
        int32 expectedMode;
    } steps[] = {
        {2, 0, false, 2, 0}, {0, 2, true, 0, 2},   {1, 1, false, 0, 2},
        {2, 2, true, 2, 2},  {-5, 7, false, 2, 2},
    };
    for (const auto& step : steps)
    {
        channel->setMonitoring(step.monitoring);
        channel->setPlaybackMode(step.mode);
        channel->setHardwareMonitoring(step.hardware);
        EXPECT_EQ(channel->getMonitoring(), step.expectedMonitoring);
        EXPECT_EQ(channel->getPlaybackMode(), step.expectedMode);
        EXPECT_EQ(track->isMonitoringRequested(), step.expectedMonitoring == 2);
        EXPECT_EQ(track->isReadWhileStopped(), step.expectedMode == 2);
        EXPECT_EQ(track->isHardwareMonitoring(), step.hardware);
        EXPECT_EQ(channel->isHardwareMonitoring(), step.hardware);
    }
}

TEST_F(ChanChannelRig, ScrubbingBypassesTheActiveInsertsAndRestoresExactlyThose)
{
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    ASlotFolder* inserts = channel->getInserts();
    ASSERT_EQ(inserts->countSlots(), 3);
    inserts->slotAt(0)->setActive(true);
    inserts->slotAt(1)->setActive(false);
    inserts->slotAt(2)->setActive(true);

    channel->bypassInsertsForScrub(true);
    EXPECT_EQ(channel->getScrubBypassMask(), 0b101u);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_FALSE(inserts->slotAt(i)->isActive()) << i;
    // A second switch on must not forget what was active.
    channel->bypassInsertsForScrub(true);
    EXPECT_EQ(channel->getScrubBypassMask(), 0b101u);

    channel->bypassInsertsForScrub(false);
    EXPECT_TRUE(inserts->slotAt(0)->isActive());
    EXPECT_FALSE(inserts->slotAt(1)->isActive());
    EXPECT_TRUE(inserts->slotAt(2)->isActive());
    EXPECT_EQ(channel->getScrubBypassMask(), 0u);
    // Off while not bypassed changes nothing.
    inserts->slotAt(0)->setActive(false);
    channel->bypassInsertsForScrub(false);
    EXPECT_FALSE(inserts->slotAt(0)->isActive());
}

TEST_F(ChanChannelRig, ATakeHoldsTheInputFromThePreRecordTimeToThePunchOut)
{
    const struct
    {
        int32 inputChannels;
        int32 trackChannels;
        double preRecord;
        int32 shift;
    } cases[] = {{2, 2, 0.0, 0}, {2, 2, 0.5, 0}, {2, 2, 0.0, 300}, {1, 2, 0.25, 64}, {2, 1, 0.0, 0}};
    for (const auto& test : cases)
    {
        root.removeAllChildren();
        if (input) input->releaseRef();
        makeInput(test.inputChannels);
        deck.get()->setPreRecordTime(test.preRecord);
        deck.get()->setRecordShift(test.shift);
        ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, test.trackChannels));
        channel->setInputBus(input);
        EXPECT_EQ(channel->getRecordSource(), input);

        // The transport runs from 10 s; the engine counts on from where it is.
        const int64 timelineStart = 441000;
        const int64 engineStart = root.getEnginePosition();
        startClock(timelineStart);
        runBlocks(200);
        int64 offset = 0;
        ASSERT_TRUE(input->getRecordOffset(offset));
        EXPECT_EQ(offset, engineStart - timelineStart);

        ASSERT_TRUE(channel->prepareRecordFile());
        const int64 punchIn = timelineStart + 60000;
        ASSERT_TRUE(channel->startRecording(secondsOf(punchIn)));
        EXPECT_TRUE(channel->isRecording());
        for (int32 i = 0; i < 10; ++i)
        {
            runBlocks(20);
            channel->writeRecordedAudio();
        }
        const int64 punchOut = punchIn + 70000;
        channel->markStopTime(secondsOf(punchOut));
        EXPECT_TRUE(channel->isPunchOutPending());
        runBlocks(150);
        EXPECT_TRUE(channel->stopRecording(secondsOf(punchOut)));
        EXPECT_FALSE(channel->isRecording());
        EXPECT_FALSE(channel->isPunchOutPending());

        ASSERT_EQ(channel->countFinishedTakes(), 1);
        const QebRecordedTake& take = *channel->getFinishedTake(0);
        const int64 preFrames = static_cast<int64>(std::floor(test.preRecord * kChanRate));
        // A recorder of no input channel has no record latency: the device's
        // shift belongs to inputs of input channels (see below).
        EXPECT_EQ(channel->recordLatency(), 0);
        EXPECT_EQ(take.punchInPosition, punchIn + offset);
        EXPECT_EQ(take.startPosition, take.punchInPosition - preFrames);
        EXPECT_EQ(take.stopPosition, punchOut + offset);
        EXPECT_EQ(take.frameCount(), punchOut - punchIn + preFrames);
        EXPECT_EQ(take.channelCount, test.trackChannels);
        EXPECT_DOUBLE_EQ(take.startTime, secondsOf(punchIn));
        EXPECT_TRUE(take.finished);
        EXPECT_TRUE(holdsInput(take, test.inputChannels)) << test.preRecord << " " << test.shift;
        EXPECT_EQ(channel->getPostRecordCount(), 1);
        EXPECT_FALSE(channel->writeRecordedAudio());
    }
}

TEST_F(ChanChannelRig, AWriterThatFallsBehindTheRingStopsTheTakeWithWhatItWrote)
{
    makeInput(2);
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    channel->setInputBus(input);
    startClock(0);
    runBlocks(20);
    ASSERT_TRUE(channel->prepareRecordFile());
    ASSERT_TRUE(channel->startRecording(secondsOf(5000)));
    runBlocks(20);
    EXPECT_TRUE(channel->writeRecordedAudio());
    const int64 written = channel->getPreparedTake()->frameCount();
    ASSERT_GT(written, 0);
    // Far more than the ring's 4.5 s go by before the next write: the
    // samples in between are gone, and the take stops rather than play a
    // hole as if it were the input.
    runBlocks(600);
    EXPECT_FALSE(channel->writeRecordedAudio());
    EXPECT_NE(channel->getFlags() & QEBAudioChannel::kTakeStopped, 0u);
    runBlocks(20);
    EXPECT_FALSE(channel->writeRecordedAudio());
    EXPECT_EQ(channel->getPreparedTake()->frameCount(), written);
    channel->closeRecordFile(true);
    EXPECT_FALSE(channel->isRecording());
    ASSERT_EQ(channel->countFinishedTakes(), 1);
    EXPECT_EQ(channel->getFinishedTake(0)->frameCount(), written);
    EXPECT_TRUE(holdsInput(*channel->getFinishedTake(0), 2));
}

TEST_F(ChanChannelRig, PreparedFilesFollowTheDeviceAndCloseOnlyWhenAllowed)
{
    makeInput(2);
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    channel->setInputBus(input);

    // Nothing prepared: nothing to start, nothing to renew.
    EXPECT_FALSE(channel->startRecording(1.0));
    channel->renewRecordFile();
    EXPECT_FALSE(channel->hasPreparedFile());

    channel->setPrepareFails(true);
    EXPECT_FALSE(channel->prepareRecordFile());
    EXPECT_FALSE(channel->hasPreparedFile());
    channel->setPrepareFails(false);

    ASSERT_TRUE(channel->prepareRecordFile());
    EXPECT_EQ(channel->getPreparedTake()->number, 1);
    EXPECT_EQ(channel->getPreparedTake()->sampleWidth, deck.get()->getRecordSampleWidth());
    EXPECT_EQ(channel->getPreparedTake()->formatIndex, deck.get()->getRecordFileFormatIndex());
    channel->renewRecordFile();
    EXPECT_EQ(channel->getPreparedTake()->number, 2);
    channel->closeRecordFile(false);
    EXPECT_FALSE(channel->hasPreparedFile());

    // While recording, an unforced close and a renew leave the take alone.
    startClock(0);
    runBlocks(4);
    ASSERT_TRUE(channel->prepareRecordFile());
    ASSERT_TRUE(channel->startRecording(secondsOf(1024)));
    EXPECT_FALSE(channel->startRecording(secondsOf(1024)));
    EXPECT_TRUE(channel->prepareRecordFile());
    channel->closeRecordFile(false);
    channel->renewRecordFile();
    EXPECT_TRUE(channel->isRecording());
    EXPECT_EQ(channel->getPreparedTake()->number, 3);
    runBlocks(8);
    channel->closeRecordFile(true);
    EXPECT_FALSE(channel->isRecording());
    ASSERT_EQ(channel->countFinishedTakes(), 1);
    EXPECT_EQ(channel->getFinishedTake(0)->number, 3);
    EXPECT_TRUE(holdsInput(*channel->getFinishedTake(0), 2));
    EXPECT_GT(channel->getFinishedTake(0)->frameCount(), 0);
    // Stopping what does not record answers false and clears the mark.
    channel->markStopTime(2.0);
    EXPECT_FALSE(channel->stopRecording(2.0));
    EXPECT_FALSE(channel->isPunchOutPending());
}

TEST_F(ChanChannelRig, TheRecordEnableValueIsReachedByPath)
{
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    UValue* value = channel->findValueByPath("recordEnable");
    ASSERT_EQ(value, &channel->getRecordEnableValue());
    EXPECT_EQ(channel->getRecordEnable(), 0);
    channel->setRecordEnable(1);
    EXPECT_EQ(value->getValue(), 1);
    value->setValue(0);
    EXPECT_EQ(channel->getRecordEnable(), 0);
    EXPECT_NE(channel->findValueByPath("volume"), nullptr);
}

// A driver input bus whose device reports an input latency.
class ChanLateDriverBus : public QebOpDroskInputBus
{
public:
    static constexpr int64 kLatency = 512;
    ChanLateDriverBus() : QebOpDroskInputBus(u"late") {}
    int64 getLatencySamples() const QUIVRA_NONBLOCKING override { return kLatency; }
};

// The take begins where the input that belongs to the punch-in arrives: the
// hardware's input latency (on the input channel's driver bus) and the
// device's shift later than the punch-in's engine position.
TEST_F(ChanChannelRig, TheRecordLatencyOfAnInputChannelsRecorderPlacesTheTake)
{
    makeInput(2);
    // The input channel whose output bus the channel records from.
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice* previous = QEBMixerDevice::getInstance();
    QEBMixerDevice::setInstance(mixer);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    ASSERT_NE(mixer->createInputBus(u"In 1", stereo, false), nullptr);
    QEBChannel* inputChannel = mixer->channelOfKind(PMixerChannel::kInput, 0);
    ASSERT_NE(inputChannel, nullptr);
    inputChannel->setOutputBus(input);
    ASSERT_EQ(inputChannel->getOutputBus(), input);
    QebOpBus* ownDriverBus = inputChannel->getInputBus();
    ASSERT_NE(ownDriverBus, nullptr);
    ownDriverBus->addRef();
    auto* late = new ChanLateDriverBus;
    inputChannel->setInputBus(late);
    {
        ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
        channel->setInputBus(input);
        ASSERT_EQ(channel->findSourceInputChannel(), inputChannel);
        deck.get()->setRecordShift(300);
        EXPECT_EQ(channel->recordLatency(), 300 + ChanLateDriverBus::kLatency);

        const int64 timelineStart = 441000;
        startClock(timelineStart);
        runBlocks(200);
        int64 offset = 0;
        ASSERT_TRUE(input->getRecordOffset(offset));
        ASSERT_TRUE(channel->prepareRecordFile());
        const int64 punchIn = timelineStart + 60000;
        ASSERT_TRUE(channel->startRecording(secondsOf(punchIn)));
        runBlocks(20);
        channel->writeRecordedAudio();
        const int64 punchOut = punchIn + 5000;
        channel->markStopTime(secondsOf(punchOut));
        runBlocks(20);
        ASSERT_TRUE(channel->stopRecording(secondsOf(punchOut)));
        ASSERT_EQ(channel->countFinishedTakes(), 1);
        const QebRecordedTake& take = *channel->getFinishedTake(0);
        EXPECT_EQ(take.punchInPosition, punchIn + offset + channel->recordLatency());
        EXPECT_EQ(take.stopPosition, punchOut + offset + channel->recordLatency());
        EXPECT_TRUE(holdsInput(take, 2));
        // Without an audio device nothing is late.
        QebDeck* saved = QebDeck::instance();
        QebDeck::setInstance(nullptr);
        EXPECT_EQ(channel->recordLatency(), 0);
        QebDeck::setInstance(saved);
        channel->setInputBus(nullptr);
    }
    inputChannel->setInputBus(ownDriverBus);
    ownDriverBus->releaseRef();
    late->releaseRef();
    inputChannel->setOutputBus(nullptr);
    QEBMixerDevice::setInstance(previous);
    mixer->releaseRef();
    // The mixer's changes asked the program's root for resumes later.
    if (QebProcessRoot* program = QebProcessRoot::instance()) program->flushPendingResumes();
}

TEST_F(ChanChannelRig, AnEditOfTheRecordSwitchGoesToTheRecorderService)
{
    makeInput(2);
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    channel->setInputBus(input);
    UValue& record = channel->getRecordEnableValue();
    // Armed by an edit: the service prepares the next take.
    record.setValue(1);
    EXPECT_EQ(channel->getRecordEnable(), 1);
    EXPECT_TRUE(channel->hasPreparedFile());
    record.setValue(0);
    EXPECT_FALSE(channel->isRecording());

    // Without the service the switch goes back to off.
    QEBRecorder* service = QEBRecorder::instance();
    QEBRecorder::setInstance(nullptr);
    record.setValue(1);
    EXPECT_EQ(channel->getRecordEnable(), 0);
    QEBRecorder::setInstance(service);
}

TEST_F(ChanChannelRig, AnInputRecorderIsUsedWhileConnectedAndNoInputEndsMonitoring)
{
    // Two bus recorders that run only while something records from them.
    QebProcessBusRecorder* units[2] = {new QebProcessBusRecorder(u"Rec A"), new QebProcessBusRecorder(u"Rec B")};
    for (QebProcessBusRecorder* unit : units)
    {
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(stereo);
        unit->getRecorder()->setArrangement(stereo, output);
        root.addChild(unit);
    }
    QebOpRecorder* a = units[0]->getRecorder();
    QebOpRecorder* b = units[1]->getRecorder();
    {
        ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
        channel->setInputBus(a);
        EXPECT_EQ(units[0]->getUseCount(), 1);
        EXPECT_TRUE(units[0]->isEnabled());
        // The same input again is one use still, and the recorder keeps running.
        channel->setInputBus(a);
        EXPECT_EQ(units[0]->getUseCount(), 1);
        EXPECT_TRUE(units[0]->isEnabled());

        // Another input: the first recorder is let go and the prepared take renewed.
        ASSERT_TRUE(channel->prepareRecordFile());
        const int32 before = channel->getPreparedTake()->number;
        channel->setInputBus(b);
        EXPECT_EQ(units[0]->getUseCount(), 0);
        EXPECT_FALSE(units[0]->isEnabled());
        EXPECT_EQ(units[1]->getUseCount(), 1);
        ASSERT_TRUE(channel->hasPreparedFile());
        EXPECT_EQ(channel->getPreparedTake()->number, before + 1);
        channel->closeRecordFile(true);

        // No input: nothing to monitor, and the recorder is let go.
        ASSERT_EQ(channel->setMonitorState(1), 1);
        ASSERT_TRUE(channel->getTrack()->isMonitoringRequested());
        channel->setInputBus(nullptr);
        EXPECT_EQ(units[1]->getUseCount(), 0);
        EXPECT_EQ(channel->getFlags() & QEBAudioChannel::kMonitorOn, 0u);
        EXPECT_EQ(channel->getMonitorValue().getValue(), 0);
        EXPECT_FALSE(channel->getTrack()->isMonitoringRequested());

        // A channel that goes away ends its use.
        channel->setInputBus(b);
        EXPECT_EQ(units[1]->getUseCount(), 1);
    }
    EXPECT_EQ(units[1]->getUseCount(), 0);
    EXPECT_FALSE(units[1]->isEnabled());
    root.flushPendingResumes();
    for (QebProcessBusRecorder* unit : units)
        unit->releaseRef();
}

TEST_F(ChanChannelRig, TheDefaultInputIsTheFirstRecorderOfTheSameArrangement)
{
    makeInput(2);
    input->setBusId(4711);
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    channel->setInputBus(input);
    ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    const ASpeakerArrangement* own = input->getOutputArrangement(0);
    ASSERT_NE(own, nullptr);
    // No recorder has a mono arrangement here: no bus.
    channel->connectDefaultInput(mono);
    EXPECT_EQ(channel->getInputBusValue().getValue(), 0);
    channel->connectDefaultInput(*own);
    EXPECT_EQ(channel->getInputBusValue().getValue(), 4711);
    // The message asks for the arrangement of the channel's own input bus.
    // (No bus collection knows 4711 here, so the announced value routed the
    // input away: connect it again.)
    channel->setInputBus(input);
    channel->getInputBusValue().setBusId(0, false);
    FMessage connect("Connect Default Input");
    EXPECT_TRUE(channel->notify(connect));
    EXPECT_EQ(channel->getInputBusValue().getValue(), 4711);
}

TEST_F(ChanChannelRig, MonitoringInSoftwareReachesTheTrackOperator)
{
    ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
    QebOpTrack* track = channel->getTrack();
    EXPECT_EQ(channel->setMonitorState(1), 1);
    EXPECT_TRUE((channel->getFlags() & QEBAudioChannel::kMonitorOn) != 0);
    EXPECT_EQ(channel->getMonitorValue().getValue(), 1);
    EXPECT_TRUE(track->isMonitoringRequested());
    EXPECT_FALSE(track->isHardwareMonitoring());
    // The monitor switch edited in the strip takes the same road.
    channel->getMonitorValue().setValue(0);
    EXPECT_FALSE((channel->getFlags() & QEBAudioChannel::kMonitorOn) != 0);
    EXPECT_FALSE(track->isMonitoringRequested());
}

TEST_F(ChanChannelRig, TheInputMetersAreTheInputChannelsAndShowWhileTheHardwareMonitors)
{
    makeInput(2);
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice* previous = QEBMixerDevice::getInstance();
    QEBMixerDevice::setInstance(mixer);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    ASSERT_NE(mixer->createInputBus(u"In 1", stereo, false), nullptr);
    QEBChannel* inputChannel = mixer->channelOfKind(PMixerChannel::kInput, 0);
    ASSERT_NE(inputChannel, nullptr);
    inputChannel->setOutputBus(input);
    // Its unit is not in this engine: its meters are given their speakers here.
    inputChannel->getMeter().setChannelCount(2);
    {
        ChanChannelPtr channel = chanOwn(new QEBAudioChannel(u"Audio 1", nullptr, 2));
        QebChannelMeterValue& levels = channel->getInputMeter();
        // Connecting the input ties each speaker to the input channel's meters.
        channel->setInputBus(input);
        ASSERT_EQ(levels.getChannelCount(), 2);
        for (int32 c = 0; c < 2; ++c)
        {
            const std::string n = std::to_string(c);
            // The meter interface hands out a reference.
            UValue* level = levels.getMeterValue(c);
            UValue* held = levels.getMeterMaxValue(c);
            EXPECT_EQ(level, inputChannel->findValueByPath(("meter" + n).c_str())) << c;
            EXPECT_EQ(held, inputChannel->findValueByPath(("meterMax" + n).c_str())) << c;
            if (level) level->releaseRef();
            if (held) held->releaseRef();
        }

        // Which values the six proxies show: the channel's own, or the input.
        auto showsInput = [&]
        {
            return channel->getMeterProxy().getTarget() == &levels &&
                   channel->getVuCountProxy().getTarget() == &levels &&
                   channel->getAllMeterProxy().getTarget() == &inputChannel->getAllMeter() &&
                   channel->getAllMeterMaxProxy().getTarget() == &inputChannel->getAllMeterMax() &&
                   channel->getPeakProxy().getTarget() == &inputChannel->getPeak() &&
                   channel->getClipProxy().getTarget() == &inputChannel->getClip();
        };
        auto showsOwn = [&]
        {
            return channel->getMeterProxy().getTarget() == &channel->getMeter() &&
                   channel->getVuCountProxy().getTarget() == &channel->getVuCount() &&
                   channel->getAllMeterProxy().getTarget() == &channel->getAllMeter() &&
                   channel->getAllMeterMaxProxy().getTarget() == &channel->getAllMeterMax() &&
                   channel->getPeakProxy().getTarget() == &channel->getPeak() &&
                   channel->getClipProxy().getTarget() == &channel->getClip();
        };
        mixer->setMetersInputWhileMonitoring(true);
        // Monitoring in software: the channel's meters hear the input anyway.
        EXPECT_EQ(channel->setMonitorState(2), 1);
        EXPECT_TRUE(showsOwn());
        channel->setMonitorState(0);
        // In hardware, the input's levels are shown while it monitors.
        channel->createDirectMonitoring();
        ASSERT_NE(channel->getDirectMonitorOutput(), nullptr);
        EXPECT_EQ(channel->setMonitorState(2), 1);
        EXPECT_TRUE(showsInput());
        channel->setMonitorState(0);
        EXPECT_TRUE(showsOwn());
        // Unless the mixer meters the channel's own signal.
        mixer->setMetersInputWhileMonitoring(false);
        channel->setMonitorState(2);
        EXPECT_TRUE(showsOwn());
        channel->setMonitorState(0);

        // Without an input the meters are untied.
        channel->setInputBus(nullptr);
        EXPECT_EQ(levels.getChannelCount(), 0);
        channel->releaseDirectMonitoring();
    }
    inputChannel->setOutputBus(nullptr);
    QEBMixerDevice::setInstance(previous);
    mixer->releaseRef();
    if (QebProcessRoot* program = QebProcessRoot::instance()) program->flushPendingResumes();
}
