// The recorder: punch in and out from the transport, arming and disarming
// channels alone and in record enable groups, the punch tasks and their
// counters, and channels whose record file cannot be prepared.

#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/recording/qebdroptask.h"
#include "audio/recording/qebrecorder.h"
#include "gui/dialogs/ualert.h"
#include "transport/transport/tgtransport.h"

#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "tessel/tests/audio/support/rectestdeck.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

// What the recorder told its owner, in order.
class RecCallbackLog : public IQebRecorderCallback
{
public:
    void recordEnableChanged(QEBAudioChannel* channel) override { entries.push_back({channel, 'E', false}); }
    void recordStateChanged(QEBAudioChannel* channel, bool started) override
    {
        entries.push_back({channel, 'S', started});
    }
    int32 countState(bool started) const
    {
        int32 n = 0;
        for (const Entry& entry : entries)
            if (entry.kind == 'S' && entry.started == started) ++n;
        return n;
    }
    int32 countEnable() const
    {
        int32 n = 0;
        for (const Entry& entry : entries)
            if (entry.kind == 'E') ++n;
        return n;
    }

    struct Entry
    {
        QEBAudioChannel* channel;
        char kind;
        bool started;
    };
    std::vector<Entry> entries;
};

// A channel unit that notes whether the engine stood when it went.
int32 recUnitDeaths = 0;
bool recUnitDiedSuspended = false;
class RecWatchedUnit : public QebProcessUnit
{
public:
    RecWatchedUnit() : QebProcessUnit(u"watched unit") {}
    ~RecWatchedUnit() override
    {
        ++recUnitDeaths;
        QebProcessRoot* root = QebProcessRoot::instance();
        recUnitDiedSuspended = root && root->isSuspended();
    }
};
QebProcessUnit* recMakeWatchedUnit(QEBChannel&, const QebChannelDescription&)
{
    return new RecWatchedUnit;
}

int32 recAlertCount = 0;
int32 recCountAlerts(const UAlert::Request&)
{
    ++recAlertCount;
    return 2;
}

// A mixer device with audio channels that record from a recorder bus each,
// the global transport, and the deck's recorder reporting to a log.
class RecRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.emplace();
        root = engine->root();
        ASSERT_NE(root, nullptr);
        device = new QEBMixerDevice;
        QEBMixerDevice::setInstance(device);
        ASSERT_EQ(TGTransport::getGlobal(), nullptr);
        transport = new TGTransport;
        recorder()->setCallback(&log);
        transport->addRecordListener(recorder());
        savedPresenter = UAlert::setPresenter(&recCountAlerts);
        recAlertCount = 0;
    }

    void TearDown() override
    {
        UAlert::setPresenter(savedPresenter);
        transport->removeRecordListener(recorder());
        transport->releaseRef();
        device->releaseRef();
        engine.reset();
        EXPECT_EQ(QebDropTask::countPunchIns(), 0) << "a punch-in task outlived its carrying out";
        EXPECT_EQ(QebDropTask::countPunchOuts(), 0) << "a punch-out task outlived its carrying out";
    }

    QEBRecorder* recorder() const { return deck.recorder(); }

    // An audio channel of the device recording from a stereo recorder bus.
    // The bus keeps no ring: nothing runs the engine here, and a stop would
    // wait for a ring that never reaches its position.
    QEBAudioChannel* addChannel()
    {
        QEBChannel* made = device->createChannel(nullptr, PMixerChannel::kDisk);
        EXPECT_NE(made, nullptr);
        auto* channel = static_cast<QEBAudioChannel*>(made);
        auto* input = new QebOpRecorder(u"recorder bus", QebOpBus::kRecorder, true);
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        input->setArrangement(stereo, stereo);
        channel->setInputBus(input);
        input->releaseRef();
        return channel;
    }
    // Armed as the audio device arms it: the value, then the recorder.
    // (A locate stops the transport, which punches out: tests move only
    // while nothing records.)
    bool arm(QEBAudioChannel* channel, bool on)
    {
        channel->setRecordEnable(on ? 1 : 0);
        return recorder()->recordEnableChanged(channel);
    }
    void moveTo(double seconds) { transport->locateAndResume(TTime(TTimeDomain::secondsDomain, seconds)); }

    static double startOf(QEBAudioChannel* channel)
    {
        const QebRecordedTake* take = channel->getPreparedTake();
        return take ? take->startTime : -2.0;
    }

    RecTestDeck deck;
    RecCallbackLog log;
    std::optional<QebTestEngineState> engine;
    QebProcessRoot* root = nullptr;
    QEBMixerDevice* device = nullptr;
    TGTransport* transport = nullptr;
    UAlert::Presenter savedPresenter = nullptr;
};

} // namespace

TEST_F(RecRecorderTest, ThePunchesOfTheTransportStartAndStopTheArmedChannels)
{
    QEBAudioChannel* first = addChannel();
    QEBAudioChannel* idle = addChannel();
    QEBAudioChannel* second = addChannel();
    ASSERT_TRUE(arm(first, true));
    ASSERT_TRUE(arm(second, true));
    EXPECT_EQ(log.countEnable(), 2);
    EXPECT_FALSE(first->isRecording()) << "arming while the transport does not record starts nothing";
    EXPECT_FALSE(recorder()->isRecording());

    moveTo(2.0);
    ASSERT_TRUE(transport->punchIn(2.0));
    for (QEBAudioChannel* channel : {first, second})
    {
        EXPECT_TRUE(channel->isRecording());
        EXPECT_FALSE(channel->isPunchInPending());
        EXPECT_EQ(startOf(channel), 2.0);
    }
    EXPECT_FALSE(idle->isRecording());
    EXPECT_EQ(log.countState(true), 2);
    EXPECT_TRUE(recorder()->isRecording());
    EXPECT_EQ(recorder()->countPendingTasks(), 0);

    // Out: both stop, each with a new file prepared for the next take.
    recorder()->punchOut(5.0);
    for (QEBAudioChannel* channel : {first, second})
    {
        EXPECT_FALSE(channel->isRecording());
        EXPECT_FALSE(channel->isPunchOutPending());
        EXPECT_EQ(channel->countFinishedTakes(), 1);
        EXPECT_TRUE(channel->hasPreparedFile());
        EXPECT_EQ(channel->getRecordEnable(), 1);
    }
    EXPECT_EQ(log.countState(false), 2);
    EXPECT_FALSE(recorder()->isRecording());
}

TEST_F(RecRecorderTest, TheRecordSwitchUnderItsTagArmsTheChannelThroughTheRecorder)
{
    // A header's Record Enable toggles the channel's value found by its tag:
    // that is the switch its path, the recorder and the channel itself use.
    QEBAudioChannel* channel = addChannel();
    UValue* byTag = channel->getParameterByTag(QEBChannel::kRecordEnableTag);
    ASSERT_NE(byTag, nullptr);
    EXPECT_EQ(byTag, &channel->getRecordEnableValue());
    EXPECT_EQ(byTag, channel->findValueByPath("recordEnable"));

    byTag->editValue(1);
    EXPECT_EQ(channel->getRecordEnable(), 1);
    EXPECT_EQ(log.countEnable(), 1) << "the recorder heard the arming";
    EXPECT_TRUE(channel->hasPreparedFile());
    moveTo(1.0);
    ASSERT_TRUE(transport->punchIn(1.0));
    EXPECT_TRUE(channel->isRecording());

    recorder()->punchOut(2.0);
    byTag->editValue(0);
    EXPECT_EQ(channel->getRecordEnable(), 0);
    EXPECT_EQ(log.countEnable(), 2);
    moveTo(3.0);
    ASSERT_TRUE(transport->punchIn(3.0));
    EXPECT_FALSE(channel->isRecording()) << "a disarmed channel stays out of the next take";
    recorder()->punchOut(4.0);
}

TEST_F(RecRecorderTest, APunchOutWithNothingRecordingDoesNothing)
{
    QEBAudioChannel* armed = addChannel();
    ASSERT_TRUE(arm(armed, true));
    log.entries.clear();
    recorder()->punchOut(1.0);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(recorder()->countPendingTasks(), 0);
    EXPECT_EQ(armed->countFinishedTakes(), 0);
    EXPECT_TRUE(armed->hasPreparedFile());
    EXPECT_FALSE(recorder()->isRecording());
}

TEST_F(RecRecorderTest, ChannelsArmedInsideAGroupWhileRecordingPunchInTogetherAtTheGroupsPosition)
{
    moveTo(3.0);
    ASSERT_TRUE(recorder()->recordEnableGroup(true));
    EXPECT_EQ(recorder()->getGroupTime(), 3.0);
    moveTo(4.5);
    ASSERT_TRUE(transport->punchIn(4.5));
    EXPECT_FALSE(recorder()->recordEnableGroup(true)) << "a second group while one is open";
    EXPECT_EQ(recorder()->getGroupTime(), 3.0) << "the first group keeps its time";

    std::vector<QEBAudioChannel*> channels = {addChannel(), addChannel(), addChannel()};
    for (QEBAudioChannel* channel : channels)
        ASSERT_TRUE(arm(channel, true));
    // Waiting for the group's end, each with its punch in pending.
    EXPECT_EQ(recorder()->countPendingTasks(), 3);
    EXPECT_EQ(QebDropTask::countPunchIns(), 3);
    for (QEBAudioChannel* channel : channels)
    {
        EXPECT_FALSE(channel->isRecording());
        EXPECT_TRUE(channel->isPunchInPending());
    }
    EXPECT_TRUE(recorder()->isRecording()) << "punches pending count as recording";

    ASSERT_TRUE(recorder()->recordEnableGroup(false));
    EXPECT_EQ(recorder()->getGroupTime(), QEBRecorder::kNoGroup);
    EXPECT_EQ(recorder()->countPendingTasks(), 0);
    for (QEBAudioChannel* channel : channels)
    {
        EXPECT_TRUE(channel->isRecording());
        EXPECT_EQ(startOf(channel), 3.0);
    }
    EXPECT_EQ(log.countState(true), 3);

    // A new group may begin once the last one ended.
    EXPECT_TRUE(recorder()->recordEnableGroup(true));
    EXPECT_TRUE(recorder()->recordEnableGroup(false));
    recorder()->punchOut(6.0);
}

TEST_F(RecRecorderTest, DisarmingARecordingChannelPunchesItOutAtTheCurrentPosition)
{
    QEBAudioChannel* kept = addChannel();
    QEBAudioChannel* dropped = addChannel();
    ASSERT_TRUE(arm(kept, true));
    ASSERT_TRUE(arm(dropped, true));
    moveTo(2.5);
    ASSERT_TRUE(transport->punchIn(1.0));
    ASSERT_TRUE(dropped->isRecording());
    log.entries.clear();

    EXPECT_TRUE(arm(dropped, false));
    EXPECT_FALSE(dropped->isRecording());
    ASSERT_EQ(dropped->countFinishedTakes(), 1);
    EXPECT_EQ(dropped->getFinishedTake(0)->stopPosition, 110250) << "2.5 s at 44100 Hz";
    EXPECT_FALSE(dropped->hasPreparedFile()) << "a disarmed channel needs no next file";
    EXPECT_TRUE(kept->isRecording());
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].channel, dropped);
    EXPECT_EQ(log.entries[0].kind, 'S');
    EXPECT_FALSE(log.entries[0].started);
    EXPECT_EQ(log.entries[1].kind, 'E');
    EXPECT_TRUE(recorder()->isRecording()) << "the other channel still records";

    // Disarming inside a group waits for its end, like arming.
    ASSERT_TRUE(recorder()->recordEnableGroup(true));
    EXPECT_TRUE(arm(kept, false));
    EXPECT_TRUE(kept->isRecording());
    EXPECT_TRUE(kept->isPunchOutPending());
    EXPECT_FALSE(recorder()->isRecording()) << "a punch out pending no longer counts";
    recorder()->recordEnableGroup(false);
    EXPECT_FALSE(kept->isRecording());
    EXPECT_EQ(QebDropTask::countPunchOuts(), 0);
}

TEST_F(RecRecorderTest, AFileThatCannotBePreparedDisarmsTheChannelWithoutAnAlert)
{
    QEBAudioChannel* channel = addChannel();
    channel->setPrepareFails(true);
    EXPECT_FALSE(arm(channel, true));
    EXPECT_EQ(channel->getRecordEnable(), 0);
    EXPECT_EQ(log.countEnable(), 0);
    EXPECT_EQ(recAlertCount, 0);

    // While the transport records: no punch in either.
    ASSERT_TRUE(transport->punchIn(0.0));
    EXPECT_FALSE(arm(channel, true));
    EXPECT_FALSE(channel->isRecording());
    EXPECT_EQ(recorder()->countPendingTasks(), 0);

    // The next file after a punch out fails: the channel is disarmed.
    channel->setPrepareFails(false);
    ASSERT_TRUE(arm(channel, true));
    ASSERT_TRUE(channel->isRecording());
    channel->setPrepareFails(true);
    recorder()->punchOut(2.0);
    EXPECT_FALSE(channel->isRecording());
    EXPECT_EQ(channel->getRecordEnable(), 0);
    EXPECT_EQ(recAlertCount, 0);
}

TEST_F(RecRecorderTest, AChannelWaitingForItsGroupIsStartedOnceWhenTheTransportPunchesIn)
{
    QEBAudioChannel* channel = addChannel();
    moveTo(1.0);
    ASSERT_TRUE(recorder()->recordEnableGroup(true));
    ASSERT_TRUE(transport->punchIn(0.5));
    ASSERT_TRUE(arm(channel, true));
    ASSERT_TRUE(channel->isPunchInPending());
    // The transport's punch carries the group's task out and adds none.
    recorder()->punchIn(2.0);
    EXPECT_TRUE(channel->isRecording());
    EXPECT_EQ(startOf(channel), 1.0);
    EXPECT_EQ(log.countState(true), 1);
    recorder()->recordEnableGroup(false);
    EXPECT_TRUE(channel->isRecording());
    recorder()->punchOut(3.0);
}

TEST_F(RecRecorderTest, AChannelDisarmedWhileItsGroupIsOpenDoesNotPunchInWhenTheGroupEnds)
{
    QEBAudioChannel* dropped = addChannel();
    QEBAudioChannel* kept = addChannel();
    moveTo(1.0);
    ASSERT_TRUE(transport->punchIn(1.0));
    ASSERT_TRUE(recorder()->recordEnableGroup(true));
    ASSERT_TRUE(arm(dropped, true));
    ASSERT_TRUE(arm(kept, true));
    ASSERT_TRUE(dropped->isPunchInPending());
    log.entries.clear();

    // Taken back before the group ends: its punch in goes, the other stays.
    EXPECT_TRUE(arm(dropped, false));
    EXPECT_FALSE(dropped->isPunchInPending());
    EXPECT_EQ(recorder()->countPendingTasks(), 1);
    EXPECT_EQ(QebDropTask::countPunchIns(), 1);
    EXPECT_EQ(log.countState(false), 1) << "the owner hears the punch in will not come";

    ASSERT_TRUE(recorder()->recordEnableGroup(false));
    EXPECT_FALSE(dropped->isRecording()) << "a disarmed channel records nothing";
    EXPECT_EQ(dropped->countFinishedTakes(), 0);
    EXPECT_TRUE(kept->isRecording());
    EXPECT_EQ(startOf(kept), 1.0);
    EXPECT_TRUE(recorder()->isRecording());
    recorder()->punchOut(2.0);
    EXPECT_FALSE(recorder()->isRecording());
}

TEST_F(RecRecorderTest, ARecorderThatGoesWhileItListensToTheTransportIsNoLongerCalled)
{
    // As the audio device's start of its threads leaves it: listening.
    auto* listening = new QEBRecorder;
    transport->addRecordListener(listening);
    listening->releaseRef();
    EXPECT_FALSE(transport->removeRecordListener(listening)) << "it took itself off the list as it went";

    QEBAudioChannel* channel = addChannel();
    ASSERT_TRUE(arm(channel, true));
    ASSERT_TRUE(transport->punchIn(1.0));
    EXPECT_TRUE(channel->isRecording()) << "the program's recorder still hears the punch";
    recorder()->punchOut(2.0);
}

TEST_F(RecRecorderTest, AChannelRemovedWhileItsPunchOutWaitsForTheGroupGoesAtOnceWhileTheEngineStands)
{
    QEBChannel::setUnitFactory(&recMakeWatchedUnit);
    QEBAudioChannel* channel = addChannel();
    QEBChannel::setUnitFactory(nullptr);
    ASSERT_NE(channel->getUnit(), nullptr);
    ASSERT_TRUE(arm(channel, true));
    ASSERT_TRUE(transport->punchIn(1.0));
    ASSERT_TRUE(channel->isRecording());
    ASSERT_TRUE(recorder()->recordEnableGroup(true));

    // The audio device disarms it, carries out the punch out that would
    // wait for the group, and lets it go inside its own suspension: no task
    // is left holding a channel that no mixer has.
    recUnitDeaths = 0;
    ASSERT_TRUE(deck.get()->removeChannel(channel));
    EXPECT_EQ(recUnitDeaths, 1);
    EXPECT_TRUE(recUnitDiedSuspended) << "a unit may die only while the engine stands";
    EXPECT_EQ(recorder()->countPendingTasks(), 0);
    root->flushPendingResumes();
    ASSERT_EQ(root->getSuspendCount(), 1);
    root->resume();
    ASSERT_FALSE(root->isSuspended());
    recorder()->recordEnableGroup(false);
    root->flushPendingResumes();
    const bool runningAfter = !root->isSuspended();
    root->suspend();

    EXPECT_EQ(recUnitDeaths, 1);
    EXPECT_TRUE(runningAfter) << "the group's end leaves the engine running";
    EXPECT_EQ(recorder()->countPendingTasks(), 0);
}

TEST(RecRecorderGlobalTest, TheFirstRecorderIsTheGlobalOneUntilItGoes)
{
    QEBRecorder* previous = QEBRecorder::instance();
    QEBRecorder::setInstance(nullptr);
    auto* first = new QEBRecorder;
    auto* second = new QEBRecorder;
    EXPECT_EQ(QEBRecorder::instance(), first);
    EXPECT_EQ(first->getPreloadTime(), 2.0);
    second->releaseRef();
    EXPECT_EQ(QEBRecorder::instance(), first);
    first->releaseRef();
    EXPECT_EQ(QEBRecorder::instance(), nullptr);
    QEBRecorder::setInstance(previous);

    // The lock is the owner's to take around its own changes, more than once.
    QEBRecorder recorder;
    recorder.lock();
    recorder.lock();
    recorder.unlock();
    recorder.unlock();
    QEBRecorder::setInstance(previous);
}
