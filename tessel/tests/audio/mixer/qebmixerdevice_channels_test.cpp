// The mixer device's channels by kind: names, arrays in mixer index order,
// selection of the first channel, change notices, bus channels with their
// identifiers, pin limits and unique names, the default buses, the export
// channel, the older binary entries of bus channels, and the channels node's
// synth names.
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebbusvalue.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebchannelsnode.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fmemorystream.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/channels/psolomanager.h"
#include "tessel/tests/audio/support/legacymixerwriter.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "tessel/tests/audio/support/qebtestmixerwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

std::string qcreateText(const ConstString& text)
{
    String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Records the change notices of the device it listens to.
class QcreateNoticeLog : public CmObject
{
public:
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    bool saw(int32 code) const { return std::count(codes.begin(), codes.end(), code) > 0; }
    std::vector<int32> codes;
};

// A bare device (no start-up around it) on the suspended root, without
// channel units; what the test leaves on the root is resumed at the end.
class QcreateMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.emplace();
        ASSERT_NE(engine->root(), nullptr);
        device = new QEBMixerDevice;
        device->addDependent(&log);
    }

    void TearDown() override
    {
        FDependencies::instance()->flushDeferred(device);
        device->removeDependent(&log);
        device->releaseRef();
        // Every suspension of the device was paired with a deferred resume.
        engine.reset();
    }

    const std::vector<int32>& notices()
    {
        FDependencies::instance()->flushDeferred(device);
        return log.codes;
    }

    std::string nameOf(QEBChannel* channel) { return channel ? qcreateText(channel->getName()) : "<none>"; }

    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* device = nullptr;
    QcreateNoticeLog log;
};

// The same device with the channels' process units on the program's root,
// which routing reaches.
class QcreateMixerUnitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.emplace(QebTestEngineState::kKeepUnits);
        ASSERT_NE(engine->root(), nullptr);
        units.emplace(*engine->root());
        device = new QEBMixerDevice;
        // The program's mixer, which the channels' bus selectors ask.
        QEBMixerDevice::setInstance(device);
    }
    void TearDown() override
    {
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        units.reset();
        engine.reset();
    }

    std::optional<QebTestEngineState> engine;
    std::optional<QebTestChannelUnits> units;
    QEBMixerDevice* device = nullptr;
};

} // namespace

TEST_F(QcreateMixerTest, ChannelsAreNamedByTheirKindsCountAndKeptInTheirKindsArray)
{
    struct Case
    {
        int32 kind;
        const char* className;
        const char* names[3];
    };
    const Case cases[] = {
        {PMixerChannel::kDisk, "QEBAudioChannel", {"Audio 1", "Audio 2", "Audio 3"}},
        {PMixerChannel::kSubmixer, "QEBGroupChannel", {"Group 1", "Group 2", "Group 3"}},
        {PMixerChannel::kFxMixer, "QEBFxChannel", {"FX 1", "FX 2", "FX 3"}},
        {PMixerChannel::kSynth, "QEBSynthChannel", {"Synth", "Synth", "Synth"}},
        {PMixerChannel::kInstrument, "QebInstrumentChannel", {"Instrument", "Instrument", "Instrument"}},
    };
    for (const Case& test : cases)
        for (int32 n = 0; n < 3; ++n)
        {
            SCOPED_TRACE(test.names[n]);
            QEBChannel* channel = device->createChannel(nullptr, test.kind);
            ASSERT_NE(channel, nullptr);
            EXPECT_STREQ(channel->className(), test.className);
            EXPECT_EQ(channel->getKind(), test.kind);
            EXPECT_EQ(nameOf(channel), test.names[n]);
            EXPECT_EQ(device->countChannelsOfKind(test.kind), n + 1);
            EXPECT_EQ(device->channelOfKind(test.kind, n), channel);
            EXPECT_EQ(channel->getMixerDevice(), device);
            EXPECT_GE(device->indexOfChannel(channel), 0);
            EXPECT_TRUE(PSoloManager::instance().isRegistered(channel));
            EXPECT_FALSE(channel->isModified());
        }
    EXPECT_EQ(device->countChannels(), 15);

    // Kinds this creation does not make: nothing, no notice.
    const size_t before = notices().size();
    for (const int32 kind : {int32(0), int32(PMixerChannel::kInterApp), int32(PMixerChannel::kInput),
                             int32(PMixerChannel::kOutput), int32(9), int32(-1)})
        EXPECT_EQ(device->createChannel(nullptr, kind), nullptr) << kind;
    EXPECT_EQ(notices().size(), before);
    EXPECT_EQ(device->countChannels(), 15);
    EXPECT_EQ(device->countChannelsOfKind(42), 0);
    EXPECT_EQ(device->channelOfKind(42, 0), nullptr);
    EXPECT_EQ(device->channelOfKind(PMixerChannel::kDisk, 3), nullptr);
    EXPECT_EQ(device->channelOfKind(PMixerChannel::kDisk, -1), nullptr);
}

TEST_F(QcreateMixerTest, TheInstrumentChannelKnowsItsOwnerAndTheChannelsTakeTheMetersFallback)
{
    CmObject owner;
    auto* instrument =
        static_cast<QebInstrumentChannel*>(device->createChannel(&owner, PMixerChannel::kInstrument));
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->getOwnerObject(), &owner);
    // Slow fallback 2.3 while meterFast is off, truncated.
    EXPECT_EQ(instrument->getCalls().meterFallback, 2.0f);
    device->getParameterByTag(PMixerDevice::kMeterFastTag)->setValue(1);
    QEBChannel* audio = device->createChannel(nullptr, PMixerChannel::kDisk);
    EXPECT_EQ(audio->getCalls().meterFallback, 4.0f);
}

TEST_F(QcreateMixerTest, AnInstrumentTracksAllocationDataIsAppliedToItsChannelAndIsNoOwner)
{
    auto* data = new QebInstrumentChannelAllocData;
    auto* instrument =
        static_cast<QebInstrumentChannel*>(device->createChannel(data, PMixerChannel::kInstrument));
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->getOwnerObject(), nullptr);
    // Its own slot, empty: the data names no plug-in.
    ASSERT_NE(instrument->getSynthSlot(), nullptr);
    EXPECT_EQ(instrument->getSynthSlot()->getPluginDevice(), nullptr);
    EXPECT_EQ(instrument->findInstrumentSlot(nullptr), instrument->getSynthSlot());
    // The MIDI channel comes from the MIDI side, which this program lacks.
    EXPECT_EQ(instrument->getMidiChannel(), nullptr);
    data->releaseRef();
}

TEST_F(QcreateMixerTest, TheFirstChannelOfAnEmptyMixerIsSelectedAndLaterOnesAreNot)
{
    ASSERT_EQ(device->countChannels(), 0);
    QEBChannel* first = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    EXPECT_TRUE(first->isSelected());
    EXPECT_EQ(device->getSelectionValue()->getValue(), 0);
    QEBChannel* second = device->createChannel(nullptr, PMixerChannel::kDisk);
    EXPECT_FALSE(second->isSelected());
    EXPECT_TRUE(first->isSelected());
}

TEST_F(QcreateMixerTest, GetChannelAtIndexWalksTheKindsInMixerIndexOrder)
{
    // Made in an order unlike the mixer index.
    QEBChannel* fx = device->createChannel(nullptr, PMixerChannel::kFxMixer);
    QEBChannel* group = device->createChannel(nullptr, PMixerChannel::kSubmixer);
    QEBChannel* synth = device->createChannel(nullptr, PMixerChannel::kSynth);
    QEBChannel* audio1 = device->createChannel(nullptr, PMixerChannel::kDisk);
    QEBChannel* audio2 = device->createChannel(nullptr, PMixerChannel::kDisk);
    QEBChannel* instrument = device->createChannel(nullptr, PMixerChannel::kInstrument);
    device->createOutputBus(u"Out", ASpeakerArrangement::kStereo, false);
    device->createInputBus(u"In", ASpeakerArrangement::kStereo, false);
    QEBChannel* output = device->channelOfKind(PMixerChannel::kOutput, 0);
    QEBChannel* input = device->channelOfKind(PMixerChannel::kInput, 0);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(input, nullptr);

    const QEBChannel* expected[] = {input, instrument, audio1, audio2, synth, group, fx, output};
    for (int32 i = 0; i < 8; ++i)
        EXPECT_EQ(device->getChannelAtIndex(i), expected[i]) << i;
    EXPECT_EQ(device->getChannelAtIndex(8), nullptr);
    EXPECT_EQ(device->getChannelAtIndex(-1), nullptr);
}

TEST_F(QcreateMixerTest, CreationSendsTheKindsNoticeAndTheBusAndDefaultNotices)
{
    device->createChannel(nullptr, PMixerChannel::kDisk);
    device->createChannel(nullptr, PMixerChannel::kSubmixer);
    device->createChannel(nullptr, PMixerChannel::kFxMixer);
    EXPECT_TRUE(log.codes.empty()) << "notices are deferred";
    const std::vector<int32> codes = notices();
    for (int32 code : {101, 102, 106})
        EXPECT_TRUE(log.saw(code)) << code;
    EXPECT_FALSE(log.saw(107));
    log.codes.clear();

    // The first input bus becomes the default input, the first output bus the
    // default output; later ones change nothing of the defaults.
    device->createInputBus(u"In", ASpeakerArrangement::kStereo, false);
    device->createOutputBus(u"Out", ASpeakerArrangement::kStereo, false);
    notices();
    for (int32 code : {107, 108, 9999, 10000})
        EXPECT_TRUE(log.saw(code)) << code;
    log.codes.clear();
    device->createInputBus(u"In", ASpeakerArrangement::kMono, false);
    device->createOutputBus(u"Out", ASpeakerArrangement::kMono, false);
    notices();
    EXPECT_TRUE(log.saw(107));
    EXPECT_TRUE(log.saw(108));
    EXPECT_FALSE(log.saw(9999));
    EXPECT_FALSE(log.saw(10000));
}

TEST_F(QcreateMixerTest, BusChannelsCarryIdentifiersFromOneCounterAndTheirBuses)
{
    QebOpDroskBus* inBus = device->createInputBus(u"In", ASpeakerArrangement::kStereo, false);
    QebOpDroskBus* outBus = device->createOutputBus(u"Out", ASpeakerArrangement::kStereo, false);
    QebOpDroskBus* inBus2 = device->createInputBus(u"In B", ASpeakerArrangement::kMono, false);
    ASSERT_NE(inBus, nullptr);
    ASSERT_NE(outBus, nullptr);
    ASSERT_NE(inBus2, nullptr);

    auto* input = static_cast<QEBInputChannel*>(device->channelOfKind(PMixerChannel::kInput, 0));
    auto* output = static_cast<QEBOutputChannel*>(device->channelOfKind(PMixerChannel::kOutput, 0));
    auto* input2 = static_cast<QEBInputChannel*>(device->channelOfKind(PMixerChannel::kInput, 1));
    // 10000 + n and 20000 + n from one program-wide counter.
    const int32 n = input->getIdentifier() - QEBMixerDevice::kInputIdentifierBase;
    EXPECT_GE(n, 0);
    EXPECT_EQ(output->getIdentifier(), QEBMixerDevice::kOutputIdentifierBase + n + 1);
    EXPECT_EQ(input2->getIdentifier(), QEBMixerDevice::kInputIdentifierBase + n + 2);

    // The input channel reads the driver bus and records into its recorder;
    // the output channel reads a bus of its own and plays to the driver bus.
    EXPECT_EQ(input->getInputBus(), inBus);
    EXPECT_TRUE(inBus->isA("QebOpDroskInputBus"));
    ASSERT_NE(input->getOutputBus(), nullptr);
    EXPECT_EQ(input->getOutputBus()->getBusKind(), QebOpBus::kRecorder);
    EXPECT_EQ(output->getOutputBus(), outBus);
    EXPECT_TRUE(outBus->isA("QebOpDroskOutputBus"));
    EXPECT_EQ(output->getInputBus()->getBusKind(), QebOpBus::kOutputChannel);

    // Named, with the arrangement's speakers as pins.
    EXPECT_EQ(nameOf(input), "In");
    EXPECT_EQ(qcreateText(inBus->getName()), "In");
    EXPECT_EQ(qcreateText(input->getOutputBus()->getName()), "In");
    EXPECT_EQ(inBus->pinCount(), 2);
    EXPECT_EQ(inBus2->pinCount(), 1);
    EXPECT_EQ(outBus->pinCount(), 2);
    EXPECT_EQ(device->countInputBusChannels(), 3);
    EXPECT_EQ(device->countOutputBusChannels(), 2);

    // Inputs take part in mute only, outputs in solo and mute.
    EXPECT_TRUE(PSoloManager::instance().isMuteOnly(input));
    EXPECT_FALSE(PSoloManager::instance().isSoloable(input));
    EXPECT_TRUE(PSoloManager::instance().isSoloable(output));

    // The defaults are the first ones: the recorder and the output channel's
    // own bus.
    EXPECT_EQ(device->getDefaultInputBus(), input->getOutputBus());
    EXPECT_EQ(device->getDefaultOutputBus(), output->getInputBus());
    EXPECT_EQ(device->defaultInputChannel(), input);
    EXPECT_EQ(device->defaultOutputChannel(), output);
}

TEST_F(QcreateMixerTest, TheDriverBusesTogetherHoldAtMost128Pins)
{
    struct Case
    {
        const char* what;
        bool output;
    };
    for (const Case& test : {Case{"inputs", false}, Case{"outputs", true}})
    {
        SCOPED_TRACE(test.what);
        auto create = [&](const ASpeakerArrangement& arrangement)
        {
            return test.output ? device->createOutputBus(u"Bus", arrangement, false)
                               : device->createInputBus(u"Bus", arrangement, false);
        };
        const int32 kind = test.output ? PMixerChannel::kOutput : PMixerChannel::kInput;
        ASpeakerArrangement wide;
        wide.setChannelCount(130);
        EXPECT_EQ(create(wide), nullptr);
        EXPECT_EQ(device->countChannelsOfKind(kind), 0);

        ASpeakerArrangement many;
        many.setChannelCount(125);
        ASSERT_NE(create(many), nullptr);
        const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        const ASpeakerArrangement mono(ASpeakerArrangement::kMono);
        ASSERT_NE(create(mono), nullptr);
        ASSERT_NE(create(mono), nullptr);
        // 127 pins: a stereo bus would pass the limit, a mono one fills it.
        EXPECT_EQ(create(stereo), nullptr);
        EXPECT_NE(create(mono), nullptr);
        EXPECT_EQ(create(mono), nullptr);
        EXPECT_EQ(device->countChannelsOfKind(kind), 4);
    }
}

TEST_F(QcreateMixerTest, BusNamesAreMadeUniqueAmongTheBusesOfTheirKind)
{
    device->createInputBus(u"Stereo In", ASpeakerArrangement::kStereo, false);
    device->createInputBus(u"Stereo In", ASpeakerArrangement::kStereo, false);
    device->createInputBus(u"Stereo In", ASpeakerArrangement::kMono, false);
    // An output bus of the same name does not collide with the inputs.
    device->createOutputBus(u"Stereo In", ASpeakerArrangement::kStereo, false);
    const char* expected[] = {"Stereo In", "Stereo In 2", "Stereo In 3"};
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(nameOf(device->channelOfKind(PMixerChannel::kInput, i)), expected[i]);
    EXPECT_EQ(nameOf(device->channelOfKind(PMixerChannel::kOutput, 0)), "Stereo In");

    // A free name stays; a taken one takes the first free counter.
    String name(u"Fresh");
    EXPECT_TRUE(device->makeBusNameUnique(name, QebMixerBusList::bitOf(QebOpBus::kDriverInput), nullptr));
    EXPECT_EQ(qcreateText(name), "Fresh");
    name.assign(u"Stereo In");
    EXPECT_TRUE(device->makeBusNameUnique(name, QebMixerBusList::bitOf(QebOpBus::kDriverInput), nullptr));
    EXPECT_EQ(qcreateText(name), "Stereo In 4");

    // With a bus given, only its child buses count.
    auto* parent = new QebOpBus(u"Parent");
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    parent->setArrangement(stereo, stereo);
    const ASpeakerArrangement left(ASpeakerArrangement::kMono);
    parent->createChildBus(u"Side", left);
    name.assign(u"Side");
    EXPECT_TRUE(device->makeBusNameUnique(name, 0, parent));
    EXPECT_EQ(qcreateText(name), "Side 2");
    name.assign(u"Stereo In");
    EXPECT_TRUE(device->makeBusNameUnique(name, 0, parent));
    EXPECT_EQ(qcreateText(name), "Stereo In");
    parent->releaseRef();
}

TEST_F(QcreateMixerTest, DefaultBusesArePickedPreferringStereoAndMadeOnlyWhenAsked)
{
    // No input or output channels: nothing to pick, nothing made.
    EXPECT_EQ(device->ensureDefaultInputBus(false), nullptr);
    EXPECT_EQ(device->ensureDefaultOutputBus(false), nullptr);
    EXPECT_EQ(device->defaultInputChannel(), nullptr);
    EXPECT_EQ(device->defaultOutputChannel(), nullptr);
    EXPECT_EQ(device->defaultOutputBusOrFirst(), nullptr);
    EXPECT_EQ(device->countChannels(), 0);

    // Asked to, they make "Stereo In" and "Stereo Out".
    QebOpBus* in = device->ensureDefaultInputBus(true);
    QebOpBus* out = device->ensureDefaultOutputBus(true);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(nameOf(device->defaultInputChannel()), "Stereo In");
    EXPECT_EQ(nameOf(device->defaultOutputChannel()), "Stereo Out");
    EXPECT_EQ(device->ensureDefaultInputBus(true), in);
    EXPECT_EQ(device->countChannelsOfKind(PMixerChannel::kInput), 1);
    EXPECT_EQ(device->defaultOutputBusOrFirst(), out);
    notices();
    EXPECT_TRUE(log.saw(9999));
    EXPECT_TRUE(log.saw(10000));
}

TEST_F(QcreateMixerTest, TheRepickTakesTheFirstStereoBusChannelElseTheFirst)
{
    // A mono channel first, then a stereo one: the first made became the
    // default; forgetting it and picking again prefers the stereo one.
    device->createInputBus(u"Mono In", ASpeakerArrangement::kMono, false);
    device->createInputBus(u"Pair In", ASpeakerArrangement::kStereo, false);
    device->createOutputBus(u"Mono Out", ASpeakerArrangement::kMono, false);
    device->createOutputBus(u"Pair Out", ASpeakerArrangement::kStereo, false);
    EXPECT_EQ(nameOf(device->defaultInputChannel()), "Mono In");
    device->setDefaultInputBus(nullptr);
    device->setDefaultOutputBus(nullptr);
    device->ensureDefaultInputBus(false);
    device->ensureDefaultOutputBus(false);
    EXPECT_EQ(nameOf(device->defaultInputChannel()), "Pair In");
    EXPECT_EQ(nameOf(device->defaultOutputChannel()), "Pair Out");
}

TEST_F(QcreateMixerTest, DefaultsAreSetByTheDriverSideBusOfAChannel)
{
    QebOpDroskBus* in1 = device->createInputBus(u"In 1", ASpeakerArrangement::kStereo, false);
    QebOpDroskBus* in2 = device->createInputBus(u"In 2", ASpeakerArrangement::kStereo, false);
    QebOpDroskBus* out1 = device->createOutputBus(u"Out 1", ASpeakerArrangement::kStereo, false);
    QebOpDroskBus* out2 = device->createOutputBus(u"Out 2", ASpeakerArrangement::kStereo, false);
    QEBChannel* input2 = device->channelOfKind(PMixerChannel::kInput, 1);
    QEBChannel* output2 = device->channelOfKind(PMixerChannel::kOutput, 1);
    notices();
    log.codes.clear();

    device->setDefaultInputByBus(in2);
    device->setDefaultOutputByBus(out2);
    EXPECT_EQ(device->defaultInputChannel(), input2);
    EXPECT_EQ(device->defaultOutputChannel(), output2);
    EXPECT_EQ(device->getDefaultInputBus(), input2->getOutputBus());
    EXPECT_EQ(device->getDefaultOutputBus(), output2->getInputBus());
    notices();
    EXPECT_TRUE(log.saw(10000));
    EXPECT_TRUE(log.saw(9999));

    // A bus no channel has changes nothing; the same output again sends nothing.
    log.codes.clear();
    auto* stray = new QebOpBus(u"Stray");
    device->setDefaultInputByBus(stray);
    device->setDefaultOutputByBus(stray);
    device->setDefaultOutputByBus(out2);
    stray->releaseRef();
    EXPECT_EQ(device->defaultInputChannel(), input2);
    EXPECT_EQ(device->defaultOutputChannel(), output2);
    notices();
    EXPECT_FALSE(log.saw(9999));
    (void)in1;
    (void)out1;
}

TEST_F(QcreateMixerTest, FindChannelWithBusLooksAtTheSideAskedAndTheChildBuses)
{
    QebOpDroskBus* in = device->createInputBus(u"In", ASpeakerArrangement::kStereo, false);
    device->createOutputBus(u"Out", ASpeakerArrangement::kStereo, false);
    QEBChannel* output = device->channelOfKind(PMixerChannel::kOutput, 0);
    QEBChannel* input = device->channelOfKind(PMixerChannel::kInput, 0);
    QebOpBus* outputSide = output->getInputBus();
    const ASpeakerArrangement left(ASpeakerArrangement::kMono);
    QebOpBus* child = outputSide->createChildBus(u"Left", left);
    ASSERT_NE(child, nullptr);

    EXPECT_EQ(device->findChannelWithBus(in, true), input);
    EXPECT_EQ(device->findChannelWithBus(in, false), nullptr);
    EXPECT_EQ(device->findChannelWithBus(input->getOutputBus(), false), input);
    EXPECT_EQ(device->findChannelWithBus(outputSide, true), output);
    EXPECT_EQ(device->findChannelWithBus(child, true), output);
    EXPECT_EQ(device->findChannelWithBus(nullptr, true), nullptr);
}

TEST_F(QcreateMixerTest, TheExportChannelIsOneOfItsOwnOutsideTheMixer)
{
    QEBExportChannel* first = device->createExportChannel(u"Mixdown");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getIdentifier(), QEBMixerDevice::kExportIdentifier);
    EXPECT_EQ(first->getIdentifier(), 55555);
    EXPECT_EQ(device->getExportChannel(), first);
    EXPECT_EQ(device->countChannels(), 0);
    EXPECT_EQ(device->indexOfChannel(first), -1);

    QEBExportChannel* second = device->createExportChannel(u"Again");
    EXPECT_EQ(device->getExportChannel(), second);
    EXPECT_EQ(qcreateText(second->getName()), "Again");
    device->releaseExportChannel();
    EXPECT_EQ(device->getExportChannel(), nullptr);
    device->releaseExportChannel();
}

TEST_F(QcreateMixerTest, StoredBusChannelsAreRestoredOrSkippedWhole)
{
    for (const bool output : {false, true})
    {
        SCOPED_TRACE(output ? "outputs" : "inputs");
        const int32 kind = output ? PMixerChannel::kOutput : PMixerChannel::kInput;
        legacymixerwriter::Writer writer;
        writer.int32At(2);
        writer.busChannel({"Front", ASpeakerArrangement::kStereo}, !output);
        writer.busChannel({"Rear", ASpeakerArrangement::kMono}, !output);
        writer.int32At(0x5A5A5A5A);
        FMemoryStream& stream = writer.getStream();
        auto restore = [&](bool skip)
        {
            FNewArchive archive(&stream, false);
            return output ? device->restoreOutputChannels(archive, skip)
                          : device->restoreInputChannels(archive, skip);
        };
        const int32 before = device->countChannelsOfKind(kind);

        // Skipped: everything read, nothing made; the reader stands behind.
        stream.seek(0, 0);
        EXPECT_TRUE(restore(true));
        int32 marker = 0;
        EXPECT_TRUE(stream.readInt32(marker));
        EXPECT_EQ(marker, 0x5A5A5A5A);
        EXPECT_EQ(device->countChannelsOfKind(kind), before);

        // Restored: two channels of the kind, named as stored, in order, their
        // buses on both sides with the stored speakers (more than two come
        // back as stereo, as every stored arrangement does).
        stream.seek(0, 0);
        EXPECT_TRUE(restore(false));
        ASSERT_EQ(device->countChannelsOfKind(kind), before + 2);
        EXPECT_EQ(nameOf(device->channelOfKind(kind, before)), "Front");
        EXPECT_EQ(nameOf(device->channelOfKind(kind, before + 1)), "Rear");
        EXPECT_TRUE(stream.readInt32(marker));
        EXPECT_EQ(marker, 0x5A5A5A5A);
        const int32 speakers[] = {2, 1};
        for (int32 i = 0; i < 2; ++i)
        {
            QEBChannel* channel = device->channelOfKind(kind, before + i);
            EXPECT_GE(device->indexOfChannel(channel), 0);
            EXPECT_EQ(channel->getArrangement()->getSpeakerCount(), speakers[i]);
            ASSERT_NE(channel->getOutputBus(), nullptr);
            EXPECT_TRUE(channel->getOutputBus()->isA(output ? "QebOpDroskOutputBus" : "QebOpRecorder"));
            EXPECT_EQ(channel->getOutputArrangement()->getSpeakerCount(), speakers[i]);
        }
    }
}

TEST_F(QcreateMixerTest, BrokenStoredBusChannelsAreErrorsNeverBackwardSeeks)
{
    struct Case
    {
        const char* what;
        int32 count;
        int32 nameSize;
        int32 blockSize;
        bool truncate;
    };
    const Case cases[] = {
        {"negative count", -1, 5, 0, false},
        {"negative name size", 1, -8, 0, false},
        {"negative block size", 1, 5, -12, false},
        {"block past the end", 1, 5, 400, true},
        {"name past the end", 1, 0x7FFFFFF0, 0, false},
        {"missing entry", 2, 5, 0, false},
    };
    for (const Case& test : cases)
        for (const bool skip : {true, false})
        {
            SCOPED_TRACE(std::string(test.what) + (skip ? " (skip)" : " (restore)"));
            FMemoryStream stream;
            stream.writeInt32(test.count);
            stream.writeInt32(test.nameSize);
            if (test.nameSize > 0) stream.writeRaw("Name", std::min(test.nameSize, 5));
            // A version of the channels' own form, which reads the block's size.
            stream.writeInt32(0x60000009);
            stream.writeInt32(test.blockSize);
            if (!test.truncate)
                for (int32 i = 0; i < std::max(test.blockSize, 0); ++i)
                    stream.writeInt8(0);
            stream.seek(0, 0);
            FNewArchive archive(&stream, false);
            EXPECT_FALSE(device->restoreInputChannels(archive, skip));
            EXPECT_GE(stream.tell(), 4) << "never moved backwards";
        }
}

TEST_F(QcreateMixerTest, TheChannelsNodeFindsSynthChannelsUnderEitherName)
{
    QEBChannel* audio = device->createChannel(nullptr, PMixerChannel::kDisk);
    auto* node = static_cast<QEBChannelsNode*>(device->getChannelsNode());
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isA("QEBChannelsNode"));
    EXPECT_STREQ(node->getID().text8(), "Channels");
    EXPECT_EQ(device->indexOfChannel(audio), 0);

    auto* synthChannel = new PDeviceNode("SynthChannel 3");
    auto* synth = new PDeviceNode("Synth 5");
    auto* both = new PDeviceNode("Synth 7");
    auto* bothOld = new PDeviceNode("SynthChannel 7");
    for (PDeviceNode* child : {synthChannel, synth, both, bothOld})
        ASSERT_TRUE(node->addChild(child));

    struct Case
    {
        const char* lookup;
        PDeviceNode* found;
    };
    const Case cases[] = {
        {"Synth 3", synthChannel}, {"SynthChannel 3", synthChannel},
        {"SynthChannel 5", synth}, {"Synth 5", synth},
        {"Synth 7", both},         {"SynthChannel 7", bothOld},
        {"Synth 4", nullptr},      {"SynthChannel 4", nullptr},
        {"Audio 9", nullptr},      {"Synthesizer 3", nullptr},
    };
    for (const Case& test : cases)
        EXPECT_EQ(node->findChild(test.lookup), test.found) << test.lookup;
    EXPECT_EQ(node->findChild(nullptr), nullptr);
}

TEST_F(QcreateMixerTest, GroupAndEffectReturnChannelsAndBusesAnnounceThemselvesToRoutingViews)
{
    QcreateNoticeLog routing;
    device->getRoutingTarget().addDependent(&routing);
    auto* connections = new QebTestMixerWindow("QEBConnectionsWindow", device);
    UDesktop::addWindow(connections);

    struct Case
    {
        const char* what;
        std::function<void()> make;
        bool routingChanged;
        bool addGroupFX;
    };
    const Case cases[] = {
        {"audio", [&] { device->createChannel(nullptr, PMixerChannel::kDisk); }, false, false},
        {"synth", [&] { device->createChannel(nullptr, PMixerChannel::kSynth); }, false, false},
        {"group", [&] { device->createChannel(nullptr, PMixerChannel::kSubmixer); }, true, true},
        {"effect return", [&] { device->createChannel(nullptr, PMixerChannel::kFxMixer); }, true, true},
        {"input bus", [&] { device->createInputBus(u"In", ASpeakerArrangement::kStereo, false); }, true,
         false},
        {"output bus", [&] { device->createOutputBus(u"Out", ASpeakerArrangement::kStereo, false); }, true,
         false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        routing.codes.clear();
        connections->messages.clear();
        test.make();
        EXPECT_EQ(routing.saw(1), test.routingChanged);
        EXPECT_EQ(connections->messages == std::vector<std::string>{"Add GroupFX"}, test.addGroupFX);
        if (!test.addGroupFX)
        {
            EXPECT_TRUE(connections->messages.empty());
        }
    }

    device->getRoutingTarget().removeDependent(&routing);
    // The desktop holds the window's only reference.
    UDesktop::removeWindow(connections);
}

// A bus channel's unit read its bus before the bus had speakers: its chain
// must still carry them, or the channel passes nothing on. An output
// channel's chain is joined to its bus on every speaker (an input channel's
// driver bus is live only on speakers connected to ports, none here).
TEST_F(QcreateMixerUnitsTest, ABusChannelsChainCarriesTheSpeakersItsBusIsMadeWith)
{
    struct Case
    {
        const char* what;
        bool input;
        int32 type;
    };
    const Case cases[] = {
        {"mono input", true, ASpeakerArrangement::kMono},
        {"stereo input", true, ASpeakerArrangement::kStereo},
        {"5.1 input", true, ASpeakerArrangement::k51},
        {"mono output", false, ASpeakerArrangement::kMono},
        {"stereo output", false, ASpeakerArrangement::kStereo},
        {"5.1 output", false, ASpeakerArrangement::k51},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const ASpeakerArrangement wanted(test.type);
        const int32 before =
            device->countChannelsOfKind(test.input ? PMixerChannel::kInput : PMixerChannel::kOutput);
        if (test.input)
            ASSERT_NE(device->createInputBus(u"Bus", test.type, false), nullptr);
        else
            ASSERT_NE(device->createOutputBus(u"Bus", test.type, false), nullptr);
        QEBChannel* channel =
            device->channelOfKind(test.input ? PMixerChannel::kInput : PMixerChannel::kOutput, before);
        ASSERT_NE(channel, nullptr);
        QebProcessChannel* unit = channel->getProcessChannel();
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->getSource(), channel->getInputBus());
        const ASpeakerArrangement* chain = unit->getInputSplitter()->getInputArrangement(0);
        ASSERT_NE(chain, nullptr);
        EXPECT_TRUE(chain->isSameAs(wanted)) << chain->getSpeakerCount() << " speakers";
        for (int32 i = 0; !test.input && i < wanted.getSpeakerCount(); ++i)
            EXPECT_TRUE(unit->getInputSplitterPatcher()->isOutputActive(
                0, ASpeakerProperty(wanted.getSpeaker(i)->getType())))
                << "speaker " << i;
    }
}

// A new audio channel plays into the main output, the default output bus
// at the time it is made, and its output selector names that bus; without
// any output channel it plays nowhere. A channel already made stays where it
// is when the default moves on.
TEST_F(QcreateMixerUnitsTest, ANewAudioChannelPlaysIntoTheDefaultOutputBus)
{
    QEBChannel* lonely = device->createChannel(nullptr, PMixerChannel::kDisk);
    ASSERT_NE(lonely, nullptr);
    EXPECT_EQ(lonely->getOutputBus(), nullptr);
    EXPECT_EQ(lonely->getOutputBusValue().getRole(), QEBBusValue::kTrackOutput);
    EXPECT_EQ(lonely->getOutputBusValue().getBus(), nullptr);

    device->createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
    device->createOutputBus(u"Other", ASpeakerArrangement::kStereo, false);
    QebOpBus* main = device->getDefaultOutputBus();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(lonely->getOutputBus(), nullptr);

    QEBChannel* first = device->createChannel(nullptr, PMixerChannel::kDisk);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getOutputBus(), main);
    EXPECT_EQ(first->getOutputBusValue().getBus(), main);
    // The bus counts the channel's main output among its sources.
    EXPECT_EQ(main->sourceCount(), 1);

    QEBChannel* other = device->channelOfKind(PMixerChannel::kOutput, 1);
    ASSERT_NE(other, nullptr);
    device->setDefaultOutputByBus(other->getOutputBus());
    ASSERT_EQ(device->getDefaultOutputBus(), other->getInputBus());
    QEBChannel* second = device->createChannel(nullptr, PMixerChannel::kDisk);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getOutputBus(), other->getInputBus());
    EXPECT_EQ(first->getOutputBus(), main);
    EXPECT_EQ(main->sourceCount(), 1);
    EXPECT_EQ(other->getInputBus()->sourceCount(), 1);
}

// What an output channel's chain plays must reach its driver bus: the main
// output feeds the bus on every speaker the bus is made with, and the bus
// counts it as its one source. Held but not routed, the device got silence.
TEST_F(QcreateMixerUnitsTest, AnOutputChannelsMainOutputFeedsItsDriverBus)
{
    for (const int32 type :
         {ASpeakerArrangement::kMono, ASpeakerArrangement::kStereo, ASpeakerArrangement::k51})
    {
        const ASpeakerArrangement wanted(type);
        SCOPED_TRACE(wanted.getSpeakerCount());
        const int32 before = device->countChannelsOfKind(PMixerChannel::kOutput);
        QebOpDroskBus* driverBus = device->createOutputBus(u"Out", type, false);
        ASSERT_NE(driverBus, nullptr);
        QEBChannel* channel = device->channelOfKind(PMixerChannel::kOutput, before);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->getOutputBus(), driverBus);
        QebProcessChannel* unit = channel->getProcessChannel();
        ASSERT_NE(unit, nullptr);
        QebOpOutputSplitterPatcher* main = unit->getMainOutputPatcher();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->getOutputBus(), driverBus);
        EXPECT_EQ(driverBus->sourceCount(), 1);
        const ASpeakerArrangement* speakers = main->getOutputArrangement(0);
        ASSERT_NE(speakers, nullptr);
        EXPECT_TRUE(speakers->isSameAs(wanted)) << speakers->getSpeakerCount() << " speakers";
    }
}

// A project's mixer builds its bus channels from storage, not through
// createInputBus and createOutputBus: each unit read its bus before the
// stored speakers came back, and its chain must carry them all the same, an
// output channel's main output feeding its own driver bus on them. Also
// when the project is opened a second time. Before, a reopened project
// played nothing: the restored output's chain had no speakers.
TEST_F(QcreateMixerUnitsTest, BusChannelsRestoredFromAStoredMixerCarryTheirSpeakersToTheirBuses)
{
    struct Case
    {
        const char* what;
        bool input;
        int32 type;
    };
    const Case cases[] = {
        {"mono input", true, ASpeakerArrangement::kMono},
        {"stereo input", true, ASpeakerArrangement::kStereo},
        {"5.1 input", true, ASpeakerArrangement::k51},
        {"mono output", false, ASpeakerArrangement::kMono},
        {"stereo output", false, ASpeakerArrangement::kStereo},
        {"5.1 output", false, ASpeakerArrangement::k51},
    };
    for (const Case& test : cases)
        if (test.input)
            ASSERT_NE(device->createInputBus(u"In", test.type, false), nullptr);
        else
            ASSERT_NE(device->createOutputBus(u"Out", test.type, false), nullptr);
    FAttributes stored;
    ASSERT_TRUE(device->storeAttributes(stored));

    auto* fresh = new QEBMixerDevice;
    QEBMixerDevice::setInstance(fresh);
    for (int pass = 1; pass <= 2; ++pass)
    {
        SCOPED_TRACE(pass == 1 ? "restored" : "restored again");
        ASSERT_TRUE(fresh->restoreAttributes(stored));
        ASSERT_EQ(fresh->countChannelsOfKind(PMixerChannel::kInput), 3);
        ASSERT_EQ(fresh->countChannelsOfKind(PMixerChannel::kOutput), 3);
        int32 index[2] = {0, 0};
        for (const Case& test : cases)
        {
            SCOPED_TRACE(test.what);
            const ASpeakerArrangement wanted(test.type);
            QEBChannel* channel = fresh->channelOfKind(
                test.input ? PMixerChannel::kInput : PMixerChannel::kOutput, index[test.input ? 0 : 1]++);
            ASSERT_NE(channel, nullptr);
            QebProcessChannel* unit = channel->getProcessChannel();
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(unit->getSource(), channel->getInputBus());
            const ASpeakerArrangement* chain = unit->getInputSplitter()->getInputArrangement(0);
            ASSERT_NE(chain, nullptr);
            EXPECT_TRUE(chain->isSameAs(wanted)) << chain->getSpeakerCount() << " speakers in the chain";
            if (test.input) continue;
            for (int32 i = 0; i < wanted.getSpeakerCount(); ++i)
                EXPECT_TRUE(unit->getInputSplitterPatcher()->isOutputActive(
                    0, ASpeakerProperty(wanted.getSpeaker(i)->getType())))
                    << "speaker " << i;
            QebOpBus* driverBus = channel->getOutputBus();
            ASSERT_NE(driverBus, nullptr);
            EXPECT_TRUE(driverBus->isA("QebOpDroskOutputBus"));
            QebOpOutputSplitterPatcher* main = unit->getMainOutputPatcher();
            ASSERT_NE(main, nullptr);
            EXPECT_EQ(main->getOutputBus(), driverBus);
            EXPECT_EQ(driverBus->sourceCount(), 1);
            const ASpeakerArrangement* speakers = main->getOutputArrangement(0);
            ASSERT_NE(speakers, nullptr);
            EXPECT_TRUE(speakers->isSameAs(wanted)) << speakers->getSpeakerCount() << " speakers out";
        }
        fresh->restoreDone();
    }
    FDependencies::instance()->flushDeferred(fresh);
    QEBMixerDevice::setInstance(device);
    fresh->releaseRef();
}

// What an input channel's chain delivers is what tracks record: the main
// output feeds the channel's recorder bus on every speaker the bus is made
// with, and the bus counts it as its one source. Held but not routed, every
// take recorded silence.
TEST_F(QcreateMixerUnitsTest, AnInputChannelsMainOutputFeedsItsRecorderBus)
{
    for (const int32 type : {ASpeakerArrangement::kMono, ASpeakerArrangement::kStereo, ASpeakerArrangement::k51})
    {
        const ASpeakerArrangement wanted(type);
        SCOPED_TRACE(wanted.getSpeakerCount());
        const int32 before = device->countChannelsOfKind(PMixerChannel::kInput);
        ASSERT_NE(device->createInputBus(u"In", type, false), nullptr);
        QEBChannel* channel = device->channelOfKind(PMixerChannel::kInput, before);
        ASSERT_NE(channel, nullptr);
        QebOpBus* recorder = channel->getOutputBus();
        ASSERT_NE(recorder, nullptr);
        ASSERT_TRUE(recorder->isA("QebOpRecorder"));
        QebProcessChannel* unit = channel->getProcessChannel();
        ASSERT_NE(unit, nullptr);
        QebOpOutputSplitterPatcher* main = unit->getMainOutputPatcher();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->getOutputBus(), recorder);
        EXPECT_EQ(recorder->sourceCount(), 1);
        const ASpeakerArrangement* speakers = main->getOutputArrangement(0);
        ASSERT_NE(speakers, nullptr);
        EXPECT_TRUE(speakers->isSameAs(wanted)) << speakers->getSpeakerCount() << " speakers";
    }
}

namespace
{

// The stored speakers of a restored bus channel reach every step of its
// path: the chain reads its bus on them and its main output feeds its own
// bus (recorder or driver output bus), the bus's one source, on them.
void qcreateExpectRouted(QEBChannel* channel, bool input, int32 type)
{
    const ASpeakerArrangement wanted(type);
    ASSERT_NE(channel, nullptr);
    QebProcessChannel* unit = channel->getProcessChannel();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->getSource(), channel->getInputBus());
    const ASpeakerArrangement* chain = unit->getInputSplitter()->getInputArrangement(0);
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(chain->isSameAs(wanted)) << chain->getSpeakerCount() << " speakers in the chain";
    QebOpBus* own = channel->getOutputBus();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->isA(input ? "QebOpRecorder" : "QebOpDroskOutputBus"));
    QebOpOutputSplitterPatcher* main = unit->getMainOutputPatcher();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->getOutputBus(), own);
    EXPECT_EQ(own->sourceCount(), 1);
    const ASpeakerArrangement* speakers = main->getOutputArrangement(0);
    ASSERT_NE(speakers, nullptr);
    EXPECT_TRUE(speakers->isSameAs(wanted)) << speakers->getSpeakerCount() << " speakers out";
    const ASpeakerArrangement* ownSpeakers = own->getInputArrangement(0);
    ASSERT_NE(ownSpeakers, nullptr);
    EXPECT_TRUE(ownSpeakers->isSameAs(wanted)) << ownSpeakers->getSpeakerCount() << " speakers on the bus";
    if (input) return;
    for (int32 i = 0; i < wanted.getSpeakerCount(); ++i)
        EXPECT_TRUE(unit->getInputSplitterPatcher()->isOutputActive(
            0, ASpeakerProperty(wanted.getSpeaker(i)->getType())))
            << "speaker " << i;
    EXPECT_EQ(static_cast<QebOpDroskBus*>(own)->pinCount(), wanted.getSpeakerCount());
}

} // namespace

// A mixer read from the older binary form builds its bus channels from
// their stored forms, not through createInputBus and createOutputBus. Each
// unit read its bus before the stored speakers came back; the chains must
// carry them all the same, an input channel's main output feeding its
// recorder bus (or every take is silence) and an output channel's its
// driver bus (or the device plays silence). Both the one-pass versions and
// those that pass over the channels first.
TEST_F(QcreateMixerUnitsTest, BusChannelsOfABinaryStoredMixerFeedTheirOwnBusesOnTheirSpeakers)
{
    using legacymixerwriter::BusChannel;
    // A stored arrangement of more than two speakers comes back as stereo.
    struct Case
    {
        BusChannel stored;
        int32 restored;
    };
    const std::vector<Case> inputs = {{{"In M", ASpeakerArrangement::kMono}, ASpeakerArrangement::kMono},
                                      {{"In S", ASpeakerArrangement::kStereo}, ASpeakerArrangement::kStereo},
                                      {{"In 6", ASpeakerArrangement::k51}, ASpeakerArrangement::kStereo}};
    const std::vector<Case> outputs = {{{"Main", ASpeakerArrangement::kStereo}, ASpeakerArrangement::kStereo},
                                       {{"Surround", ASpeakerArrangement::k51}, ASpeakerArrangement::kStereo},
                                       {{"Mono", ASpeakerArrangement::kMono}, ASpeakerArrangement::kMono}};
    // The program's mixer, with the rack the older versions read at once.
    device->build();
    for (const int32 version : {0x60000002, 0x60000003, 0x60000004, QEBMixerDevice::kChunkedLast})
    {
        SCOPED_TRACE(::testing::Message() << std::hex << version);
        legacymixerwriter::ChunkedImage image;
        image.version = version;
        image.inputs.clear();
        image.outputs.clear();
        for (const Case& test : inputs)
            image.inputs.push_back(test.stored);
        for (const Case& test : outputs)
            image.outputs.push_back(test.stored);
        legacymixerwriter::Writer writer;
        legacymixerwriter::writeChunked(writer, image);
        FMemoryStream& stream = writer.getStream();
        stream.rewind();
        {
            FNewArchive archive(&stream, false);
            ASSERT_TRUE(device->readBinary(archive));
        }
        EXPECT_EQ(stream.tell(), stream.getSize());
        ASSERT_EQ(device->countChannelsOfKind(PMixerChannel::kInput), 3);
        ASSERT_EQ(device->countChannelsOfKind(PMixerChannel::kOutput), 3);
        // Also once the load is done and the engine resumed.
        for (const bool done : {false, true})
        {
            SCOPED_TRACE(done ? "restore done" : "read");
            if (done)
            {
                device->restoreDone();
                engine->root()->flushPendingResumes();
            }
            for (int32 i = 0; i < 3; ++i)
            {
                const Case& test = inputs[static_cast<size_t>(i)];
                SCOPED_TRACE(test.stored.name);
                qcreateExpectRouted(device->channelOfKind(PMixerChannel::kInput, i), true, test.restored);
            }
            for (int32 i = 0; i < 3; ++i)
            {
                const Case& test = outputs[static_cast<size_t>(i)];
                SCOPED_TRACE(test.stored.name);
                qcreateExpectRouted(device->channelOfKind(PMixerChannel::kOutput, i), false, test.restored);
            }
        }
        device->closeLoadProgress();
        device->setBatch(false);
    }
}

// A stored bus channel whose form brought its input bus but not its own
// bus behind: the own bus takes the channel's speakers before the main
// output joins it, so the main output does not stay without speakers.
TEST_F(QcreateMixerUnitsTest, ABinaryStoredBusChannelWithoutItsOwnBusStillFeedsIt)
{
    for (const bool input : {true, false})
    {
        SCOPED_TRACE(input ? "input" : "output");
        legacymixerwriter::Writer writer;
        writer.int32At(1);
        std::u16string name(u"Lone");
        qebchannelrecords::Generation2 record;
        record.name = name.c_str();
        record.inputPhase = 0;
        FNewArchive out(&writer.getStream(), true);
        record.ownInputBus = [&](FMemoryStream&)
        {
            if (input)
                qebchannelrecords::writeDriverBus(out, 1000077, QebOpBus::kDriverInput,
                                                  ASpeakerArrangement::kStereo, name.c_str());
            else
                qebchannelrecords::writeBus(out, 3000077, QebOpBus::kOutputChannel,
                                            ASpeakerArrangement::kStereo, name.c_str());
        };
        qebchannelrecords::writeGeneration2(writer.getStream(), record);
        FMemoryStream& stream = writer.getStream();
        stream.rewind();
        const int32 kind = input ? PMixerChannel::kInput : PMixerChannel::kOutput;
        const int32 before = device->countChannelsOfKind(kind);
        {
            FNewArchive archive(&stream, false);
            ASSERT_TRUE(input ? device->restoreInputChannels(archive, false)
                              : device->restoreOutputChannels(archive, false));
        }
        qcreateExpectRouted(device->channelOfKind(kind, before), input, ASpeakerArrangement::kStereo);
    }
}

// A stored channel of the first generation holds no buses: its input bus,
// still without speakers, gets one, and the chain and the own bus behind
// must take it over as they take stored speakers.
TEST_F(QcreateMixerUnitsTest, AFirstGenerationBusChannelIsRoutedOnOneSpeaker)
{
    for (const bool input : {true, false})
    {
        SCOPED_TRACE(input ? "input" : "output");
        FMemoryStream stream;
        stream.writeInt32(1);
        const std::vector<uint8> record = qebchannelrecords::writeGeneration1(0, 0, 0);
        stream.writeRaw(record.data(), static_cast<int64>(record.size()));
        stream.rewind();
        const int32 kind = input ? PMixerChannel::kInput : PMixerChannel::kOutput;
        const int32 before = device->countChannelsOfKind(kind);
        {
            FNewArchive archive(&stream, false);
            ASSERT_TRUE(input ? device->restoreInputChannels(archive, false)
                              : device->restoreOutputChannels(archive, false));
        }
        qcreateExpectRouted(device->channelOfKind(kind, before), input, ASpeakerArrangement::kMono);
    }
}
