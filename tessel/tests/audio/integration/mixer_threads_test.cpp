// The mixer device's upkeep against a running engine: the null device's
// block thread drives the program's root with worker threads, and the mixer
// holds input, output, audio, group and effect-return channels whose units
// the root processes. Every change of the channel set is made on this (the
// GUI) thread while blocks run; after it and the idle pass the engine runs
// on, and no block processed a unit of a channel the change removed, nor a
// unit that had left the root.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebctrleq.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qeboptrack.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fsharedlibrary.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/streams/fmemorystream.h"
#include "gui/dialogs/ualert.h"
#include "testsupport/testsupport.h"
#include "transport/transport/tgtransport.h"

#include "integtestrig.h"

#include "../support/legacymixerwriter.h"
#include "../support/qebtestenginestate.h"

#include <optional>
#include <string>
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
        // Removals take the global transport's listener lock, which its clock
        // thread takes for every broadcast.
        ASSERT_EQ(TGTransport::getGlobal(), nullptr);
        transport = new TGTransport;
        ASSERT_TRUE(transport->startClock());
        previousAlert = UAlert::setPresenter(&integMixerAlert);
        // A loaded machine may take long for the block that acknowledges a
        // suspension; the tests want that block, not the give-up.
        root.setStopTimeoutMs(120000);
        root.setDriverHost(&driver);
        root.prepare();
        root.flushPendingResumes();
        root.resume(); // the root is made suspended: its first resume

        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        ASSERT_NE(mixer->createOutputBus(u"Stereo Out", ASpeakerArrangement::kStereo, false), nullptr);
        ASSERT_NE(mixer->createInputBus(u"Stereo In", ASpeakerArrangement::kStereo, false), nullptr);
        for (int32 kind :
             {PMixerChannel::kDisk, PMixerChannel::kDisk, PMixerChannel::kSubmixer, PMixerChannel::kFxMixer})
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

        root.setPacing(QebMpPace::Mode::kShared);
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
        if (transport)
        {
            transport->stopClock();
            transport->releaseRef();
        }
        UAlert::setPresenter(previousAlert);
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

    // Runs `change` on the running engine and expects that it suspended the
    // engine and that the block which acknowledged it ran (the audio thread
    // needed nothing the change held), then that the engine runs on without
    // the units of `removed`.
    template <typename Change>
    void changeWhileRunning(const std::vector<int32>& removed, Change change)
    {
        ASSERT_TRUE(root.waitBlocks(2));
        const int64 acknowledged = root.acknowledgements.load();
        change();
        EXPECT_GT(root.acknowledgements.load(), acknowledged)
            << "no block acknowledged the change's suspension";
        expectRunsOnWithout(removed);
    }

    // Reads the writer's binary mixer on the running engine: every channel
    // that was there before goes.
    void readBinaryWhileRunning(legacymixerwriter::Writer& writer)
    {
        FMemoryStream& stream = writer.getStream();
        stream.seek(0, 0);
        FNewArchive archive(&stream, false);
        const std::vector<int32> before = processedSerials(allChannels());
        bool read = false;
        changeWhileRunning(before, [&] { read = mixer->readBinary(archive); });
        EXPECT_TRUE(read);
        for (const int32 serial : before)
            EXPECT_TRUE(log.isGone(serial)) << serial;
    }

    int32 countKind(int32 kind) const { return mixer->countChannelsOfKind(kind); }

    static int32 integMixerAlert(const UAlert::Request&) { return 0; }

    std::optional<QebTestEngineState> engine;
    IntegUnitLog log;
    IntegProbeRoot root;
    std::optional<IntegProgramRoot> programRoot;
    QebTestNullDriver driver{root, kIntegMixerFrames, true};
    QEBMixerDevice* mixer = nullptr;
    QebOpBus* groupBus = nullptr;
    TGTransport* transport = nullptr;
    UAlert::Presenter previousAlert = nullptr;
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

TEST_F(IntegMixerThreads, RemovingAChannelOfEachKindLeavesTheEngineRunningWithoutItsUnit)
{
    // The group is read by audio 1 and reads into "Stereo Out"; the output
    // goes last, with every unit that played into it already gone.
    for (int32 kind : {PMixerChannel::kDisk, PMixerChannel::kSubmixer, PMixerChannel::kFxMixer,
                       PMixerChannel::kInput, PMixerChannel::kOutput})
    {
        SCOPED_TRACE(kind);
        QEBChannel* going = channel(kind);
        ASSERT_NE(going, nullptr);
        const int32 before = countKind(kind);
        const std::vector<int32> serials = processedSerials({going});
        changeWhileRunning(serials, [&] { EXPECT_TRUE(mixer->removeMixerChannel(going)); });
        EXPECT_EQ(countKind(kind), before - 1);
        EXPECT_TRUE(log.isGone(serials[0])) << "the removed channel's unit stayed";
    }
    EXPECT_EQ(allChannels().size(), 1u);
}

TEST_F(IntegMixerThreads, RemovingAllChannelsButTheInputsAndThenTheRest)
{
    const std::vector<QEBChannel*> list = allChannels();
    std::vector<QEBChannel*> others;
    for (QEBChannel* each : list)
        if (each->getKind() != PMixerChannel::kInput) others.push_back(each);
    const std::vector<int32> inputs = processedSerials({channel(PMixerChannel::kInput)});
    const std::vector<int32> otherSerials = processedSerials(others);
    changeWhileRunning(otherSerials, [&] { mixer->removeAllChannels("QEBInputChannel"); });
    ASSERT_EQ(allChannels().size(), 1u);
    EXPECT_EQ(countKind(PMixerChannel::kInput), 1);
    for (const int32 serial : otherSerials)
        EXPECT_TRUE(log.isGone(serial)) << serial;

    const int64 processed = log.timesProcessed(inputs[0]);
    ASSERT_TRUE(root.waitBlocks(kIntegMixerBlocksAfter));
    EXPECT_GT(log.timesProcessed(inputs[0]), processed) << "the kept input channel no longer plays";

    changeWhileRunning(inputs, [&] { mixer->removeAllChannels(); });
    EXPECT_TRUE(allChannels().empty());
    EXPECT_TRUE(log.isGone(inputs[0]));
}

TEST_F(IntegMixerThreads, ResetKeepsTheBusChannelsPlayingAndRemovesTheRest)
{
    std::vector<QEBChannel*> going;
    std::vector<QEBChannel*> kept;
    for (QEBChannel* each : allChannels())
    {
        const int32 kind = each->getKind();
        (kind == PMixerChannel::kInput || kind == PMixerChannel::kOutput ? kept : going).push_back(each);
    }
    ASSERT_EQ(going.size(), 4u);
    const std::vector<int32> keptSerials = processedSerials(kept);
    const std::vector<int32> goneSerials = processedSerials(going);
    QEBChannel* keptOutput = nullptr;
    for (QEBChannel* each : kept)
        if (each->getKind() == PMixerChannel::kOutput) keptOutput = each;
    ASSERT_NE(keptOutput, nullptr);
    keptOutput->getVolume().setGain(0.5f);
    changeWhileRunning(goneSerials, [&] { mixer->reset(); });
    EXPECT_EQ(allChannels(), kept);
    EXPECT_EQ(keptOutput->getVolume().getValue(), QEBVolumeValue::kUnity)
        << "the kept output is not at its default";
    for (const int32 serial : goneSerials)
        EXPECT_TRUE(log.isGone(serial));
    std::vector<int64> processed;
    for (const int32 serial : keptSerials)
        processed.push_back(log.timesProcessed(serial));
    ASSERT_TRUE(root.waitBlocks(kIntegMixerBlocksAfter));
    for (size_t i = 0; i < keptSerials.size(); ++i)
        EXPECT_GT(log.timesProcessed(keptSerials[i]), processed[i]) << "kept channel " << i;
}

TEST_F(IntegMixerThreads, AResetAskedForRunsOnTheNextIdlePass)
{
    const std::vector<int32> goneSerials =
        processedSerials({channel(PMixerChannel::kDisk, 0), channel(PMixerChannel::kDisk, 1),
                          channel(PMixerChannel::kSubmixer), channel(PMixerChannel::kFxMixer)});
    mixer->markResetPending();
    ASSERT_TRUE(root.waitBlocks(2));
    const int64 acknowledged = root.acknowledgements.load();
    // The idle pass of expectRunsOnWithout carries the reset out.
    idle();
    EXPECT_GT(root.acknowledgements.load(), acknowledged);
    expectRunsOnWithout(goneSerials);
    EXPECT_EQ(allChannels().size(), 2u);
}

TEST_F(IntegMixerThreads, AnOlderBinaryMixerReplacesTheWholeChannelSet)
{
    // Two effect returns whose plug-ins are missing, and an IO block with
    // two active inputs (one stereo input bus) and two outputs.
    legacymixerwriter::LegacyImage image;
    image.fxReturns.resize(2);
    image.fxReturns[0].identifier = "Integ Missing Echo";
    image.fxReturns[1].slot = 1;
    image.fxReturns[1].identifier = "Integ Missing Echo";
    image.withIO = true;
    image.io.deviceName = "Null Device";
    image.io.inputs = {{0, 1, "In 1"}, {0, 1, "In 2"}};
    image.io.outputs = {{1, 1, "Out 1"}, {1, 1, "Out 2"}};
    legacymixerwriter::Writer writer;
    writer.legacy(image);
    readBinaryWhileRunning(writer);
    EXPECT_EQ(countKind(PMixerChannel::kFxMixer), 2);
    EXPECT_EQ(countKind(PMixerChannel::kInput), 1);
    EXPECT_GE(countKind(PMixerChannel::kOutput), 1);
    EXPECT_EQ(mixer->countWarnings(), 2);
    changeWhileRunning({}, [&] { mixer->restoreDone(); });
    // The loaded channels play.
    ASSERT_FALSE(allChannels().empty());
    processedSerials(allChannels());
    mixer->clearWarnings();
}

TEST_F(IntegMixerThreads, AChunkedBinaryMixerReplacesTheWholeChannelSet)
{
    // One input and two output channels, as a current project stores them.
    legacymixerwriter::Writer writer;
    legacymixerwriter::writeChunked(writer, legacymixerwriter::ChunkedImage{});
    readBinaryWhileRunning(writer);
    EXPECT_EQ(countKind(PMixerChannel::kInput), 1);
    EXPECT_EQ(countKind(PMixerChannel::kOutput), 2);
    EXPECT_EQ(allChannels().size(), 3u);
    changeWhileRunning({}, [&] { mixer->restoreDone(); });
    processedSerials(allChannels());
}

TEST_F(IntegMixerThreads, LoadingASettingsFileIntoTheRunningChannels)
{
    QuivraTesting::TempFolder folder{"integmixer"};
    const std::string file = folder.at("mixer.qms");
    const std::u16string wide(file.begin(), file.end());
    FNPath path(wide.c_str(), FPath::kFile);
    QEBChannel* audio = channel(PMixerChannel::kDisk, 1);
    audio->getVolume().setGain(0.25f);
    const int32 stored = audio->getVolume().getValue();
    ASSERT_TRUE(mixer->saveSettingsFile(path, false));
    audio->getVolume().setGain(1.0f);

    const std::vector<int32> serials = processedSerials(allChannels());
    bool loaded = false;
    changeWhileRunning({}, [&] { loaded = mixer->loadSettingsFile(path, false); });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(audio->getVolume().getValue(), stored);
    for (const int32 serial : serials)
        EXPECT_FALSE(log.isGone(serial));
}

TEST_F(IntegMixerThreads, LendingThePreviewBypassesTheMainOutputWhileItPlays)
{
    auto* preview = new QEBPreviewAudioChannel(nullptr, static_cast<CmObject*>(mixer));
    mixer->setPreviewChannel(preview);
    preview->releaseRef();
    CmObject first;
    CmObject second;
    // A mono preview track: the first lending gives it the stereo output's
    // arrangement inside a suspension of the running engine.
    QebOpTrack track;
    ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    ASpeakerArrangement monoOut(ASpeakerArrangement::kMono);
    track.setArrangement(mono, monoOut);
    preview->setTrack(&track);
    // The preview lets go of the track (and its holders) before they go,
    // even when a check fails.
    struct TrackRelease
    {
        QEBMixerDevice* mixer;
        QEBPreviewAudioChannel* preview;
        ~TrackRelease()
        {
            mixer->releasePreviewChannel(nullptr);
            preview->setTrack(nullptr);
        }
    } trackRelease{mixer, preview};
    QEBChannel* output = channel(PMixerChannel::kOutput);
    ASSERT_NE(output->getInserts(), nullptr);
    const std::vector<int32> serials = processedSerials(allChannels());

    QEBPreviewAudioChannel* lent = nullptr;
    for (int32 round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        // Another requester takes it over from the holder.
        CmObject* requester = round % 2 == 0 ? &first : &second;
        if (round == 0)
            changeWhileRunning({}, [&] { lent = mixer->acquirePreviewChannel(requester, true); });
        else
            lent = mixer->acquirePreviewChannel(requester, true);
        ASSERT_EQ(lent, preview);
        EXPECT_EQ(track.getOutputArrangement(0)->getSpeakerCount(), 2);
        EXPECT_EQ(preview->getChannelCount(), 2);
        EXPECT_EQ(output->getInserts()->getBypassValue().getValue(), 1);
        if (QebCtrlEQ* eq = output->getEQ())
        {
            EXPECT_EQ(eq->getBypassValue().getValue(), 1);
        }
        expectRunsOnWithout({});
    }
    mixer->releasePreviewChannel(&first);
    EXPECT_EQ(output->getInserts()->getBypassValue().getValue(), 0);
    if (QebCtrlEQ* eq = output->getEQ())
    {
        EXPECT_EQ(eq->getBypassValue().getValue(), 0);
    }
    expectRunsOnWithout({});
    for (const int32 serial : serials)
        EXPECT_FALSE(log.isGone(serial));
}

TEST_F(IntegMixerThreads, RestoringAStoredMixerIntoTheRunningOne)
{
    FAttributes stored;
    ASSERT_TRUE(mixer->storeAttributes(stored));
    auto names = [this](int32 kind)
    {
        std::vector<std::u16string> list;
        for (int32 i = 0; QEBChannel* each = channel(kind, i); ++i)
        {
            Veltraxon::String name(each->getName());
            name.toWideString();
            list.emplace_back(name.text16() ? name.text16() : u"");
        }
        return list;
    };
    const auto inputs = names(PMixerChannel::kInput);
    const auto outputs = names(PMixerChannel::kOutput);
    ASSERT_NE(mixer->createOutputBus(u"Side Out", ASpeakerArrangement::kStereo, false), nullptr);
    idle();

    const std::vector<int32> before = processedSerials(allChannels());
    bool restored = false;
    changeWhileRunning(before, [&] { restored = mixer->restoreAttributes(stored); });
    EXPECT_TRUE(restored);
    changeWhileRunning({}, [&] { mixer->restoreDone(); });
    for (const int32 serial : before)
        EXPECT_TRUE(log.isGone(serial)) << serial;
    EXPECT_EQ(names(PMixerChannel::kInput), inputs);
    EXPECT_EQ(names(PMixerChannel::kOutput), outputs);
    ASSERT_FALSE(allChannels().empty());
    processedSerials(allChannels());
}

TEST_F(IntegMixerThreads, ApplyingABusConfigurationToTheRunningMixer)
{
    struct Case
    {
        bool inputs;
        bool keepExisting;
    };
    for (const Case& each : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}})
    {
        SCOPED_TRACE(testing::Message()
                     << (each.inputs ? "inputs" : "outputs") << (each.keepExisting ? ", kept" : ", anew"));
        const int32 kind = each.inputs ? PMixerChannel::kInput : PMixerChannel::kOutput;
        FAttributes configuration;
        ASSERT_TRUE(mixer->storeBusConfiguration(configuration, each.inputs));
        const std::vector<int32> busChannels = processedSerials({channel(kind)});
        const std::vector<int32> others = processedSerials({channel(PMixerChannel::kDisk, 1)});

        // A reused channel stays; without keepExisting every one goes and the
        // entry makes a new one.
        const std::vector<int32> removed = each.keepExisting ? std::vector<int32>{} : busChannels;
        changeWhileRunning(
            removed, [&]
            { EXPECT_TRUE(mixer->restoreBusConfiguration(configuration, each.inputs, each.keepExisting)); });
        EXPECT_EQ(countKind(kind), 1);
        EXPECT_EQ(log.isGone(busChannels[0]), !each.keepExisting);
        EXPECT_FALSE(log.isGone(others[0]));
        processedSerials({channel(kind)});
    }
}

TEST_F(IntegMixerThreads, PastingIntoTwoSelectedChannelsWhileBlocksRun)
{
    QEBChannel* source = channel(PMixerChannel::kDisk, 0);
    QEBChannel* first = channel(PMixerChannel::kDisk, 1);
    QEBChannel* second = mixer->createChannel(nullptr, PMixerChannel::kDisk);
    ASSERT_NE(second, nullptr);
    idle();
    source->getVolume().setGain(0.25f);
    const int32 copied = source->getVolume().getValue();
    mixer->selectChannel(source, true, PMixerDevice::kModeExclusive);
    mixer->getParameterByTag(PMixerDevice::kCopyTag)->setValueAndUpdate(1);
    ASSERT_TRUE(mixer->hasClipboard());

    mixer->selectChannel(first, true, PMixerDevice::kModeExclusive);
    mixer->selectChannel(second, true, PMixerDevice::kModeToggle);
    ASSERT_TRUE(first->isSelected());
    ASSERT_TRUE(second->isSelected());
    ASSERT_FALSE(source->isSelected());
    const std::vector<int32> serials = processedSerials(allChannels());
    changeWhileRunning({}, [&] { mixer->getParameterByTag(PMixerDevice::kPasteTag)->setValueAndUpdate(1); });
    EXPECT_EQ(first->getVolume().getValue(), copied);
    EXPECT_EQ(second->getVolume().getValue(), copied);
    for (const int32 serial : serials)
        EXPECT_FALSE(log.isGone(serial));
    processedSerials({first, second});
}
