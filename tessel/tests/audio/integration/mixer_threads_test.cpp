// The mixer device's upkeep against a running engine: the null device's
// block thread drives the program's root with worker threads, and the mixer
// holds input, output, audio, group and effect-return channels whose units
// the root processes. Every change of the channel set is made on this (the
// GUI) thread while blocks run; after it and the idle pass the engine runs
// on, and no block processed a unit of a channel the change removed, nor a
// unit that had left the root.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fsharedlibrary.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"

#include "integtestrig.h"

#include "../support/qebtestenginestate.h"

#include <optional>
#include <vector>

namespace
{

constexpr int32 kIntegMixerFrames = 128;
constexpr int32 kIntegMixerWorkers = 3;
// Blocks that must run after a change before the test looks back: enough
// for every worker to have taken part many times.
constexpr int64 kIntegMixerBlocksAfter = 40;

// The running engine and a mixer of every kind of channel the upkeep
// touches. Channel units are probe units that write into `log`.
class IntegMixerThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.emplace(QebTestEngineState::kKeepUnits);
        FProcessorInfo::setProcessorCountOverride(kIntegMixerWorkers);
        programRoot.emplace(root);
        IntegUnitLog::current().store(&log);
        QEBChannel::setUnitFactory(&IntegProbeChannelUnit::make);
        root.setDriverHost(&driver);
        root.prepare();
        root.flushPendingResumes();
        root.resume(); // the root is made suspended: its first resume

        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        ASSERT_NE(mixer->createOutputBus(u"Stereo Out", ASpeakerArrangement::kStereo, false), nullptr);
        ASSERT_NE(mixer->createInputBus(u"Stereo In", ASpeakerArrangement::kStereo, false), nullptr);
        for (int32 kind : {PMixerChannel::kDisk, PMixerChannel::kDisk, PMixerChannel::kSubmixer,
                           PMixerChannel::kFxMixer})
            ASSERT_NE(mixer->createChannel(nullptr, kind), nullptr) << kind;
        idle();
        // Audio 1 plays into the group, the rest into "Stereo Out", so that
        // units depend on the ones they go before.
        groupBus = new QebOpBus(u"Group 1", QebOpBus::kGroup);
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        ASpeakerArrangement stereoOut(ASpeakerArrangement::kStereo);
        groupBus->setArrangement(stereo, stereoOut);
        QEBChannel* group = channel(PMixerChannel::kSubmixer);
        QEBChannel* output = channel(PMixerChannel::kOutput);
        ASSERT_NE(group, nullptr);
        ASSERT_NE(output, nullptr);
        group->attachInputBus(groupBus);
        // The channel model does not hand its buses to the units yet; the
        // rig does, as the channel tests do.
        root.suspend();
        unitOf(*group)->setSource(groupBus);
        unitOf(*output)->setSource(output->getInputBus());
        root.resumeLater();
        route(*channel(PMixerChannel::kDisk, 0), groupBus);
        route(*group, output->getInputBus());
        route(*channel(PMixerChannel::kDisk, 1), output->getInputBus());
        route(*channel(PMixerChannel::kFxMixer), output->getInputBus());
        idle();

        root.setMultiprocessing(true);
        idle();
        ASSERT_TRUE(root.isMultiprocessing());
        ASSERT_EQ(root.getThreadCount(), kIntegMixerWorkers);
        ASSERT_TRUE(driver.device.start(&driver));
        ASSERT_TRUE(root.waitBlocks(kIntegMixerBlocksAfter));
    }

    void TearDown() override
    {
        driver.device.stop();
        root.setMultiprocessing(false);
        root.flushPendingResumes();
        // Units go only inside a suspension.
        root.suspend();
        if (mixer)
        {
            FMessenger::instance()->cancelMessages(static_cast<CmObject*>(mixer), nullptr);
            mixer->releaseRef();
        }
        if (groupBus) groupBus->releaseRef();
        FMessenger::instance()->deliverMessages();
        root.removeAllChildren();
        IntegUnitLog::current().store(nullptr);
        programRoot.reset();
        FProcessorInfo::setProcessorCountOverride(0);
        engine.reset();
    }

    // The idle pass of the GUI thread: the mixer's, which carries out the
    // deferred resumes first, and then what it left pending.
    void idle()
    {
        FMessage message(QEBMixerDevice::kIdle);
        mixer->notify(message);
        root.flushPendingResumes();
    }

    QEBChannel* channel(int32 kind, int32 index = 0) const { return mixer->channelOfKind(kind, index); }
    static QebProcessChannel* unitOf(QEBChannel& channel)
    {
        return static_cast<QebProcessChannel*>(channel.getUnit());
    }

    // Points the channel unit's main output at `bus`, as the output selector does.
    void route(QEBChannel& from, QebOpBus* bus)
    {
        QebProcessChannel* unit = unitOf(from);
        ASSERT_NE(unit, nullptr);
        root.suspend();
        unit->getMainOutputPatcher()->setOutputBus(bus);
        unit->collectDestinations();
        unit->collectEffectDestinations();
        unit->updateBuffers();
        root.markOrderDirty();
        root.resumeLater();
    }

    // Every channel of the mixer in mixer index order.
    std::vector<QEBChannel*> allChannels() const
    {
        std::vector<QEBChannel*> list;
        for (int32 i = 0; QEBChannel* each = mixer->getChannelAtIndex(i); ++i)
            list.push_back(each);
        return list;
    }

    // The serials of the channels' units, each once processed by the
    // running engine (so that a test about them can fail).
    std::vector<int32> processedSerials(const std::vector<QEBChannel*>& list)
    {
        std::vector<int32> serials;
        for (QEBChannel* each : list)
        {
            const int32 serial = IntegProbeChannelUnit::serialOf(each);
            EXPECT_GE(serial, 0) << "a channel without a probe unit";
            EXPECT_TRUE(qebTestWaitFor([&] { return log.timesProcessed(serial) > 0; }, 60000))
                << "the engine never processed the unit of serial " << serial;
            serials.push_back(serial);
        }
        return serials;
    }

    // After a change: the idle pass resumes the engine, blocks run on, and
    // none of them processed a removed unit or one the root no longer holds.
    void expectRunsOnWithout(const std::vector<int32>& removed)
    {
        log.markRemoved(removed);
        idle();
        EXPECT_FALSE(root.isSuspended());
        EXPECT_EQ(root.getPendingResumes(), 0);
        ASSERT_TRUE(root.waitBlocks(kIntegMixerBlocksAfter)) << "the engine did not run on";
        EXPECT_EQ(log.strayBlocks(), 0) << "blocks processed a removed channel's unit";
        EXPECT_EQ(root.orphans.load(), 0) << "blocks processed a unit the root no longer held";
        EXPECT_EQ(root.takeFailedBlocks(), 0);
    }

    std::optional<QebTestEngineState> engine;
    IntegUnitLog log;
    IntegProbeRoot root;
    std::optional<IntegProgramRoot> programRoot;
    QebTestNullDriver driver{root, kIntegMixerFrames, true};
    QEBMixerDevice* mixer = nullptr;
    QebOpBus* groupBus = nullptr;
};

} // namespace

TEST_F(IntegMixerThreads, WorkersProcessTheUnitOfEveryKindOfChannel)
{
    const std::vector<QEBChannel*> list = allChannels();
    ASSERT_EQ(list.size(), 6u);
    for (int32 kind : {PMixerChannel::kInput, PMixerChannel::kOutput, PMixerChannel::kDisk,
                       PMixerChannel::kSubmixer, PMixerChannel::kFxMixer})
        EXPECT_NE(channel(kind), nullptr) << kind;
    processedSerials(list);
    EXPECT_EQ(log.strayBlocks(), 0);
    EXPECT_EQ(root.orphans.load(), 0);
    EXPECT_TRUE(root.isMultiprocessing());
}

TEST_F(IntegMixerThreads, TheProbeCountsABlockThatProcessesAUnitTheTestRemoved)
{
    // The rig itself: a unit marked removed while the engine still holds it
    // must show up, or the other tests could not fail.
    const std::vector<int32> serials = processedSerials({channel(PMixerChannel::kDisk, 1)});
    log.markRemoved(serials);
    EXPECT_TRUE(qebTestWaitFor([&] { return log.strayBlocks() > 0; }, 60000));
}
