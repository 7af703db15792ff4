// Recording on real threads: the null device's block thread fills its input
// ports with a signal that names its own driver position, the driver input
// bus hands it through a unit to the recorder bus's ring, worker threads
// share the blocks, and the real preload thread writes the audio channel's
// take from the ring while the recording runs longer than the ring holds.
// After punch-in and punch-out the take in memory is the input, sample for
// sample, from the punch-in (less the pre-record time) to the punch-out,
// placed through the recorder's record offset.

#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/units/qebprocessbus.h"
#include "base/components/fsharedlibrary.h"
#include "base/messages/fmessenger.h"
#include "platform/audiodriver/nulldevice.h"

#include "integtestrig.h"

#include "../buses/ebustestsource.h"
#include "../support/qebtestmanagednulldevice.h"
#include "../support/rectestdeck.h"

#include <cmath>

using namespace Veltraxon;

namespace
{

constexpr int32 kIntegRecordFrames = 128;
constexpr double kIntegRecordRate = 44100.0;

// Sample d of input port p holds d + 1 + p / 2: exact in a float for the
// first minutes, and it says which driver position it came from.
float integRecordSignal(int32 port, int64 driverPosition)
{
    return static_cast<float>(driverPosition + 1) + 0.5f * static_cast<float>(port);
}

class IntegRecordHooks : public Platform::Audio::NullDeviceHooks
{
public:
    void fillInput(int32 port, float* buffer, int32 frames, int64 position) override
    {
        for (int32 i = 0; i < frames; ++i)
            buffer[i] = integRecordSignal(port, position + i);
    }
};

// The publisher ahead of the recorder bus, which also notes how the driver
// position of its block (read back from the signal) lies to the engine's
// timeline position.
class IntegRecordPublisher : public EbusPublisher
{
public:
    using EbusPublisher::EbusPublisher;
    bool process() QUIVRA_NONBLOCKING override
    {
        if (root && root->isRunning())
            if (const float* left = inputBufferAt(0, 0); left && isInputActiveAt(0, 0))
                driverToTimeline.store(static_cast<int64>(left[0]) - 1 - root->getCurrentPosition(),
                                       std::memory_order_relaxed);
        return EbusPublisher::process();
    }
    std::atomic<int64> driverToTimeline{INT64_MIN};
};

// The driver input bus and the publisher, run in order.
class IntegInputUnit : public QebProcessUnit
{
public:
    IntegInputUnit() : QebProcessUnit(u"record input unit") {}
    ~IntegInputUnit() override { removeAllChildren(); }
    void add(QebOperator* op)
    {
        ops.push_back(op);
        addChild(op);
    }
    bool assignBuffers(ABufferPool* pool) override
    {
        for (QebOperator* op : ops)
            op->connectBuffers(pool);
        return true;
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        for (size_t i = 0; i < ops.size(); ++i)
            ops[i]->process();
        return true;
    }
    std::vector<QebOperator*> ops;
};

class IntegRecording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(driver.open(kIntegRecordFrames, &hooks, u"Integ Device"));
        device = driver.device;

        previousMixer = QEBMixerDevice::getInstance();
        previousFactory = QEBChannel::getUnitFactory();
        // The audio channel's unit reads the recorder bus's unit, which puts
        // that unit into the processing order.
        QEBChannel::setUnitFactory(&QebProcessChannel::makeUnit);
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        mixer->setIOUpdateHook(
            [](void* context)
            {
                auto* test = static_cast<IntegRecording*>(context);
                test->inputUnit.updateBuffers();
                if (test->recorderUnit) test->recorderUnit->updateBuffers();
            },
            this);

        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        inputBus = new QebOpDroskInputBus(u"Stereo In");
        inputBus->setArrangement(stereo, stereo);
        publisher = std::make_unique<IntegRecordPublisher>(stereo);
        for (int32 c = 0; c < 2; ++c)
        {
            const ASpeakerProperty speaker(*stereo.getSpeaker(c));
            inputBus->connectOutput(0, speaker, publisher.get(), 0, speaker);
        }
        inputUnit.add(inputBus);
        inputUnit.add(publisher.get());

        recorderUnit = new QebProcessRecorder(QebProcessRecorder::kProcessorName, QebOpBus::kRecorder);
        QebOpRecorder* ring = recorderUnit->getRecorder();
        ASSERT_NE(ring, nullptr);
        ring->setArrangement(stereo, stereo);
        ring->addSource(publisher.get());

        for (int32 i = 0; i < 2; ++i)
            ASSERT_TRUE(inputBus->pinAt(i)->connect(device->getPort(Drosk::kInputPorts, i)));
        root.addChild(&inputUnit);
        root.addChild(recorderUnit);
        driver.start(root);

        // The audio channel of the mixer device that records from the recorder bus.
        QEBChannel* made = mixer->createChannel(nullptr, 1);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->isA("QEBAudioChannel"));
        channel = static_cast<QEBAudioChannel*>(made);
        channel->setInputBus(ring);
        root.flushPendingResumes();
    }

    void TearDown() override
    {
        driver.stop();
        root.setMultiprocessing(false);
        root.flushPendingResumes();
        FProcessorInfo::setProcessorCountOverride(0);
        // Units go only inside a suspension.
        root.suspend();
        if (channel) channel->setInputBus(nullptr);
        if (mixer)
        {
            mixer->setIOUpdateHook(nullptr, nullptr);
            mixer->releaseRef();
        }
        root.removeAllChildren();
        inputUnit.removeAllChildren();
        if (recorderUnit) recorderUnit->releaseRef();
        if (inputBus) inputBus->releaseRef();
        FMessenger::instance()->deliverMessages();
        QEBMixerDevice::setInstance(previousMixer);
        QEBChannel::setUnitFactory(previousFactory);
        driver.close();
    }

    int64 timeline() const { return root.getCurrentPosition(); }
    bool playUntil(int64 position)
    {
        return qebTestWaitFor([&] { return timeline() >= position; }, 60000);
    }

    IntegRecordHooks hooks;
    QebTestManagedNullDevice driver;
    QebProcessRoot root;
    IntegProgramRoot programRoot{root};
    RecTestDeck deck{kIntegRecordRate};
    PDroskDevice* device = nullptr;
    QEBMixerDevice* mixer = nullptr;
    QEBMixerDevice* previousMixer = nullptr;
    QEBChannel::UnitFactory previousFactory = nullptr;
    IntegInputUnit inputUnit;
    QebProcessRecorder* recorderUnit = nullptr;
    QebOpDroskInputBus* inputBus = nullptr;
    std::unique_ptr<IntegRecordPublisher> publisher;
    QEBAudioChannel* channel = nullptr;
};

} // namespace

TEST_F(IntegRecording, TheTakeIsTheInputFromPunchInLessPreRecordToPunchOutSampleForSample)
{
    constexpr double kPreRecord = 0.5;
    deck.get()->setPreRecordTime(kPreRecord);
    root.flushPendingResumes();
    ASSERT_EQ(driver.manager->start(), kResultOk);
    root.prepare();
    FProcessorInfo::setProcessorCountOverride(3);
    root.setPacing(QebMpPace::Mode::kShared);
    root.setMultiprocessing(true);
    root.flushPendingResumes();
    ASSERT_TRUE(root.isMultiprocessing());
    root.resume(); // the root is made suspended: its first resume
    ASSERT_FALSE(root.isSuspended());

    QEBRecorder* recorder = deck.recorder();
    ASSERT_NE(recorder, nullptr);
    channel->setRecordEnable(1);
    ASSERT_TRUE(recorder->recordEnableChanged(channel));
    ASSERT_TRUE(channel->hasPreparedFile());

    IntegTimerRunning playing;
    IntegPreloadThreads threads(*recorder);
    ASSERT_TRUE(qebTestWaitFor([&] { return root.isRunning(); }));
    // A second in, so that the pre-record time lies inside the ring.
    ASSERT_TRUE(playUntil(timeline() + 44100));
    const int64 punchIn = timeline();
    recorder->punchIn(static_cast<double>(punchIn) / kIntegRecordRate);
    ASSERT_TRUE(channel->isRecording());
    // Longer than the ring holds: the preload thread must write while it runs.
    ASSERT_TRUE(playUntil(punchIn + static_cast<int64>(5.5 * kIntegRecordRate)));
    const int64 punchOut = timeline();
    recorder->punchOut(static_cast<double>(punchOut) / kIntegRecordRate);
    EXPECT_FALSE(channel->isRecording());
    const int64 driverToTimeline = publisher->driverToTimeline.load();
    driver.manager->stop(true);

    ASSERT_EQ(channel->countFinishedTakes(), 1);
    const QebRecordedTake* take = channel->getFinishedTake(0);
    ASSERT_NE(take, nullptr);
    ASSERT_EQ(take->channelCount, 2);
    const auto preRecord = static_cast<int64>(kPreRecord * kIntegRecordRate);
    EXPECT_EQ(take->frameCount(), punchOut - punchIn + preRecord);
    ASSERT_NE(driverToTimeline, INT64_MIN);
    // Sample i is the input of driver position (punch-in - pre-record + i) on the timeline's scale.
    const int64 firstDriver = punchIn - preRecord + driverToTimeline;
    int64 mismatches = 0;
    int64 firstBad = -1;
    for (int64 i = 0; i < take->frameCount(); ++i)
        for (int32 c = 0; c < 2; ++c)
            if (take->samples[static_cast<size_t>(2 * i + c)] != integRecordSignal(c, firstDriver + i))
            {
                if (firstBad < 0) firstBad = i;
                ++mismatches;
            }
    EXPECT_EQ(mismatches, 0) << "first at frame " << firstBad << ": "
                             << (firstBad >= 0 ? take->samples[static_cast<size_t>(2 * firstBad)] : 0.0f)
                             << " for driver position " << firstDriver + firstBad;
    EXPECT_EQ(root.takeFailedBlocks(), 0);
}
