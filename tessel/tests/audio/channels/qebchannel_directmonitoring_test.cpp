// Which hardware outputs a channel's direct-monitoring nodes learn: the
// walk from the output bus through group channels to the driver output bus,
// the pins whose driver port can monitor directly, the dead end of a
// side-chain bus, the split between a dual panner's two nodes, and a
// connection that leaves its matrix cell once its output is no longer
// reached.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/panner/qebpannertypes.h"
#include "audio/channels/qebchannel.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/monitoring/qebdirectmonitoringmanager.h"
#include "audio/monitoring/qebdirectmonitoringnode.h"
#include "audio/operators/qeboptrack.h"
#include "audio/streams/aspeakerarrangement.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestdroskdevice.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessenger.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace
{

using Targets = std::set<std::pair<int32, Veltraxon::Drosk::IPort*>>;

// Reduces a node's targets to speaker and port pairs. A null node ends the loop at once and gives
// an empty set, so nodes that do not exist can be passed in. As a set it ignores the order of the
// targets, and a pair held twice counts once.
Targets targetsOf(const QebDirectMonitoringNode* node)
{
    Targets found;
    for (int32 i = 0; node && i < node->countTargets(); ++i)
        found.emplace(node->getTarget(i)->getSpeaker(), node->getTarget(i)->getPort());
    return found;
}

// The same reduction for a list filled by collectDirectMonitoring. The cast is unchecked, so the
// list may hold nothing but QebDirectMonitoringTarget objects. The source speaker is left out of
// the pair; the test that cares about it reads it from the target itself.
Targets targetsOf(const CmContainer& list)
{
    Targets found;
    for (int32 i = 0; i < list.count(); ++i)
    {
        auto* target = static_cast<QebDirectMonitoringTarget*>(list.at(i));
        found.emplace(target->getSpeaker(), target->getPort());
    }
    return found;
}

// A mixer of real channel units, an output channel whose driver output bus plays
// into ports Out 1 and Out 2 of a test device, and the speaker codes of its
// two pins.
class ChannelDirectMonitoring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.setDriverHost(&driver);
        units.emplace(root);
        previousMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        root.prepare();
        root.flushPendingResumes();
        root.resume();

        device = new PDroskDevice(u"Monitoring Device", &hardware);
        output = new QEBOutputChannel(nullptr, 20000, 0);
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        // The class check guards the cast on the next line. A failed assertion returns from SetUp
        // with driverBus still null, which is why TearDown tests that pointer before it uses it.
        ASSERT_TRUE(output->getOutputBus() && output->getOutputBus()->isA("QebOpDroskOutputBus"));
        driverBus = static_cast<QebOpDroskBus*>(output->getOutputBus());
        driverBus->setArrangement(input, stereo);
        ASSERT_EQ(driverBus->pinCount(), 2);
        for (int32 pin = 0; pin < 2; ++pin)
        {
            ASSERT_TRUE(driverBus->pinAt(pin)->connect(device->getOutputPort(pin)));
            // The flag sits on the same port object that hardwarePort returns, so a test can clear
            // it later and see the effect on the next collection.
            hardware.ports[Veltraxon::Drosk::kOutputPorts][static_cast<size_t>(pin)]->directMonitoring = true;
        }
        // The codes are read from the pins once the stereo arrangement is set, so the expectations
        // follow the bus and hold no fixed speaker numbers. Pin 0 gives left and is wired to port
        // 0, pin 1 gives right and is wired to port 1.
        left = driverBus->pinAt(0)->getSpeakerCode();
        right = driverBus->pinAt(1)->getSpeakerCode();
    }

    // Takes things down in dependency order: the channels let go of their monitoring nodes while
    // the buses, ports and mixer still exist, and the pins are disconnected before the device
    // goes. The null checks cover a SetUp that an assertion ended early.
    void TearDown() override
    {
        for (QEBChannel* channel : made)
            channel->releaseDirectMonitoring();
        root.suspend();
        if (driverBus) driverBus->disconnectAllPins();
        for (QebOpBus* each : buses)
            each->releaseRef();
        // The earlier instance goes back before this mixer is released, so the global pointer does
        // not name a released mixer.
        QEBMixerDevice::setInstance(previousMixer);
        mixer->releaseRef();
        if (output) output->releaseRef();
        if (device) device->releaseRef();
        root.flushPendingResumes();
        root.removeAllChildren();
        // The units were built on the root, so they end while it still exists.
        units.reset();
        FMessenger::instance()->deliverMessages();
    }

    // Failure is reported with EXPECT because a gtest ASSERT can only stand in a function
    // returning void; the result can therefore be null. Each channel made is noted so that
    // TearDown can release its monitoring.
    QEBChannel* make(int32 kind)
    {
        QEBChannel* channel = mixer->createChannel(nullptr, kind);
        EXPECT_NE(channel, nullptr) << kind;
        if (channel) made.push_back(channel);
        return channel;
    }
    // A group channel reading a group bus of its own.
    QEBChannel* group(const char16* name)
    {
        QEBChannel* channel = make(PMixerChannel::kSubmixer);
        QebOpBus* bus = busOf(name, QebOpBus::kGroup);
        channel->setInputBus(bus);
        return channel;
    }
    // The reference from new stays with the buses list until TearDown, so callers borrow the
    // pointer and must not release it.
    QebOpBus* busOf(const char16* name, int32 kind)
    {
        auto* bus = new QebOpBus(name, kind);
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        bus->setArrangement(input, stereo);
        buses.push_back(bus);
        return bus;
    }
    Veltraxon::Drosk::IPort* hardwarePort(int32 index)
    {
        return hardware.ports[Veltraxon::Drosk::kOutputPorts][static_cast<size_t>(index)].get();
    }
    // What the channel's own nodes were given, the panner's included.
    static Targets nodeTargets(QEBChannel& channel)
    {
        // Joins the output node's targets with those of both panner nodes, because which of them
        // holds the list depends on the panner. A test that only asks which outputs are reached
        // can then ignore that split. The casts give the initializer list one common pointer type.
        Targets all = targetsOf(channel.getDirectMonitorOutput());
        if (QebCtrlPanner* panner = channel.getPanner())
            for (const QebDirectMonitoringNode* node :
                 {static_cast<QebDirectMonitoringNode*>(panner->getMonitorNodeA()),
                  static_cast<QebDirectMonitoringNode*>(panner->getMonitorNodeB())})
            {
                const Targets more = targetsOf(node);
                all.insert(more.begin(), more.end());
            }
        return all;
    }

    QebTestDriver driver{48000.0, 64};
    QebProcessRoot root;
    std::optional<QebTestChannelUnits> units;
    QEBMixerDevice* mixer = nullptr;
    QEBMixerDevice* previousMixer = nullptr;
    // The device built in SetUp keeps working on this object by address, so it has to stay alive
    // until TearDown has released the device.
    QebTestDroskDevice hardware{4, 2};
    PDroskDevice* device = nullptr;
    QEBOutputChannel* output = nullptr;
    // Borrowed from the output channel and never released by the fixture.
    QebOpDroskBus* driverBus = nullptr;
    int32 left = 0;
    int32 right = 0;
    std::vector<QebOpBus*> buses;
    // Borrowed as well: TearDown only releases the monitoring of these channels, not a reference.
    std::vector<QEBChannel*> made;
};

} // namespace

TEST_F(ChannelDirectMonitoring, TheWalkFindsTheHardwareOutputsTheSignalReaches)
{
    QEBChannel* groupChannel = group(u"Group 1");
    QEBChannel* source = make(PMixerChannel::kSubmixer);
    QEBChannel* sideChained = make(PMixerChannel::kSubmixer);
    QEBChannel* unrouted = make(PMixerChannel::kSubmixer);
    QEBChannel* toOutput = make(PMixerChannel::kSubmixer);
    ASSERT_TRUE(groupChannel && source && sideChained && unrouted && toOutput);
    groupChannel->setOutputBus(driverBus);
    toOutput->setOutputBus(output->getInputBus());
    // The source plays into the bus that the group channel reads, so its walk is: group bus, group
    // channel, driver bus, then Out 1 and Out 2. It should end with the same two targets as the
    // group channel's own walk.
    source->setOutputBus(groupChannel->getInputBus());
    sideChained->setOutputBus(busOf(u"Side Chain", QebOpBus::kSideChain));

    const Targets both = {{left, hardwarePort(0)}, {right, hardwarePort(1)}};
    struct Case
    {
        const char* what;
        QEBChannel* channel;
        Targets expected;
    };
    const Case cases[] = {
        {"straight to the driver bus", groupChannel, both},
        {"through a group channel", source, both},
        {"through the output channel", toOutput, both},
        {"into a side-chain bus", sideChained, {}},
        {"nowhere", unrouted, {}},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        // The nodes must already know their targets after this call alone; the first expectation
        // runs before anything is collected.
        item.channel->createDirectMonitoring();
        EXPECT_EQ(nodeTargets(*item.channel), item.expected) << "made with the nodes";
        CmArray list(0, 4);
        // The list is made the owner of the targets it receives, so the loop does not release
        // them.
        list.ownership = 1;
        item.channel->collectDirectMonitoring(nullptr, &list);
        EXPECT_EQ(targetsOf(list), item.expected) << "handed to the caller";
        // Filling a caller's list must leave the nodes' own targets as they were.
        EXPECT_EQ(nodeTargets(*item.channel), item.expected);
    }

    // A port the hardware cannot route by itself is left out.
    hardware.ports[Veltraxon::Drosk::kOutputPorts][1]->directMonitoring = false;
    // Without a list the call still refreshes the nodes. Of the two targets found before, the one
    // on port 1 drops out and only left on port 0 remains.
    source->collectDirectMonitoring(nullptr, nullptr);
    EXPECT_EQ(nodeTargets(*source), (Targets{{left, hardwarePort(0)}}));
}

TEST_F(ChannelDirectMonitoring, ADualPannerSplitsTheOutputsBetweenItsNodes)
{
    QEBChannel* channel = group(u"Group 1");
    ASSERT_NE(channel, nullptr);
    QebCtrlPanner* panner = channel->getPanner();
    ASSERT_NE(panner, nullptr);
    channel->setOutputBus(driverBus);
    panner->getPannerTypeValue().setValue(QebPannerTypes::kStereoDual);
    channel->createDirectMonitoring();
    ASSERT_NE(panner->getMonitorNodeA(), nullptr);
    ASSERT_NE(panner->getMonitorNodeB(), nullptr);

    EXPECT_EQ(targetsOf(panner->getMonitorNodeA()), (Targets{{left, hardwarePort(0)}}));
    EXPECT_EQ(targetsOf(panner->getMonitorNodeB()), (Targets{{right, hardwarePort(1)}}));
    // Each node holds a single target here, yet still reports two speakers on either side: the
    // split divides the targets, not the width of the node.
    EXPECT_EQ(panner->getMonitorNodeA()->getInputSpeakers(), 2);
    EXPECT_EQ(panner->getMonitorNodeA()->getOutputSpeakers(), 2);
    // The output node keeps the whole list only without panner nodes.
    EXPECT_EQ(channel->getDirectMonitorOutput()->countTargets(), 0);
}

// A connection that reached an output adds to its cell; once the channel no
// longer reaches that output, the cell loses exactly that share.
TEST(QebDirectMonitoringTargets, AConnectionToAnOutputNoLongerReachedLeavesItsCell)
{
    QebTestDroskPort out1("Out 1", "Out 1");
    QebTestDroskPort out2("Out 2", "Out 2");
    QebTestDroskPort in1("In 1", "In 1");
    for (QebTestDroskPort* port : {&out1, &out2, &in1})
        port->directMonitoring = true;
    QebDirectMonitoringRoot root(nullptr);
    root.getManager()->useTransport(nullptr);
    // Outputs come first and inputs second, the same order in which getGain names a cell below.
    root.getManager()->initialize({&out1, &out2}, {&in1});

    auto* node = new QebDirectMonitoringGainNode;
    root.addNode(node);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    const int32 leftCode = stereo.getSpeaker(0)->getType();
    QebDirectMonitoringStreams in;
    QebDirectMonitoringStreams out;
    auto* stream = new QebDirectMonitoringStream(leftCode);
    auto* toOut1 = new QebDirectMonitoringConnection(&in1);
    toOut1->setOutputPort(&out1);
    auto* toOut2 = new QebDirectMonitoringConnection(&in1);
    toOut2->setOutputPort(&out2);
    stream->addConnection(toOut1);
    stream->addConnection(toOut2);
    // The stream holds the connections from here on, so the raw pointers stay usable; toOut2 is
    // read again after its output is dropped.
    toOut1->releaseRef();
    toOut2->releaseRef();
    in.adopt(stream);
    node->process(stereo, stereo, in, out);

    auto* first = new QebDirectMonitoringTarget(leftCode, &out1);
    auto* second = new QebDirectMonitoringTarget(leftCode, &out2);
    // Both targets carry the speaker code of the stream, so both connections find their output and
    // the gain of 0.5 lands in two cells, Out 1 from In 1 and Out 2 from In 1.
    node->setTargets({first, second}, 2, 2);
    node->setGain(0.5f);
    EXPECT_FLOAT_EQ(root.getManager()->getGain(&out1, &in1), 0.5f);
    EXPECT_FLOAT_EQ(root.getManager()->getGain(&out2, &in1), 0.5f);

    // Only the second output is dropped. Its cell goes from 0.5 to 0 while the first stays at 0.5,
    // and the connection loses its output port, so the later change to 0.25 has no second cell to
    // write to.
    node->setTargets({first}, 2, 2);
    EXPECT_FLOAT_EQ(root.getManager()->getGain(&out1, &in1), 0.5f);
    EXPECT_EQ(root.getManager()->getGain(&out2, &in1), 0.0f);
    EXPECT_EQ(toOut2->getOutputPort(), nullptr);
    // Later gain changes no longer reach the forgotten cell.
    node->setGain(0.25f);
    EXPECT_FLOAT_EQ(root.getManager()->getGain(&out1, &in1), 0.25f);
    EXPECT_EQ(root.getManager()->getGain(&out2, &in1), 0.0f);

    first->releaseRef();
    second->releaseRef();
    root.removeNode(node);
    node->releaseRef();
    root.getManager()->shutdown();
}

// An audio channel recording from an input channel on ports In 1 and In 2:
// monitoring in hardware routes each output the channel reaches from the
// hardware input of the recorder's speaker that feeds it, at the product of
// the gains on the way; mode 0 takes the routes out of the matrix again.
TEST_F(ChannelDirectMonitoring, HardwareMonitoringRoutesTheRecordedInputToTheOutputsReached)
{
    auto* monitoring = new QebDirectMonitoringRoot(nullptr);
    QebDirectMonitoringManager* manager = monitoring->getManager();
    manager->useTransport(nullptr);
    auto inPort = [&](int32 index) {
        return hardware.ports[Veltraxon::Drosk::kInputPorts][static_cast<size_t>(index)].get();
    };
    // SetUp marks only the output ports as able to monitor directly; the inputs this test routes
    // from need the flag too.
    for (int32 i = 0; i < 2; ++i)
        hardware.ports[Veltraxon::Drosk::kInputPorts][static_cast<size_t>(i)]->directMonitoring = true;
    manager->initialize({hardwarePort(0), hardwarePort(1)}, {inPort(0), inPort(1)});

    struct Case
    {
        const char* what;
        int32 arrangement;
        // Indexed by output: {0, 1} means Out 1 hears In 1 and Out 2 hears In 2, while {0, 0}
        // means both hear In 1.
        int32 inputOf[2]; // the hardware input each output hears
    };
    const Case cases[] = {
        {"stereo input", ASpeakerArrangement::kStereo, {0, 1}},
        {"mono input on a stereo channel", ASpeakerArrangement::kMono, {0, 0}},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        const ASpeakerArrangement arrangement(item.arrangement);
        QebOpDroskBus* inBus = mixer->createInputBus(u"In", arrangement, false);
        ASSERT_NE(inBus, nullptr);
        QEBChannel* inputChannel = nullptr;
        // createInputBus returns the bus and not its channel, so the channel is found by the bus
        // it reads. An index would not do, since the loop does not remove the input channel of the
        // case before.
        for (int32 i = 0; i < mixer->countChannelsOfKind(PMixerChannel::kInput); ++i)
            if (QEBChannel* each = mixer->channelOfKind(PMixerChannel::kInput, i); each->getInputBus() == inBus)
                inputChannel = each;
        ASSERT_NE(inputChannel, nullptr);
        for (int32 pin = 0; pin < inBus->pinCount(); ++pin)
            ASSERT_TRUE(inBus->pinAt(pin)->connect(device->getInputPort(pin)));
        auto* recorder = static_cast<QebOpRecorder*>(inputChannel->getOutputBus());
        ASSERT_TRUE(recorder && recorder->isA("QebOpRecorder"));

        auto* channel = new QEBAudioChannel(u"Audio 1", nullptr, 2);
        channel->setOutputBus(driverBus);
        channel->setInputBus(recorder);
        // Both buses are set by now, and the root is passed in so that the routes land in the
        // matrix this test reads.
        channel->createDirectMonitoring(monitoring);

        // Each route names the recorder's speaker that feeds its output.
        CmArray list(0, 4);
        list.ownership = 1;
        channel->collectDirectMonitoring(nullptr, &list);
        ASSERT_EQ(list.count(), 2);
        const ASpeakerArrangement* recorded = recorder->getOutputArrangement(0);
        for (int32 i = 0; i < list.count(); ++i)
        {
            auto* target = static_cast<QebDirectMonitoringTarget*>(list.at(i));
            // Turns the target's speaker into an index for inputOf. For the mono case side 1 still
            // looks up recorded speaker 0, so both targets must name the same source.
            const int32 side = target->getSpeaker() == left ? 0 : 1;
            EXPECT_EQ(target->getSourceSpeaker(), recorded->getSpeaker(item.inputOf[side])->getType()) << side;
        }

        auto cell = [&](int32 out, int32 in) { return manager->getMatrixGain(hardwarePort(out), inPort(in)); };
        // Returns the gains of the routed cells in output order and checks on the way that the
        // other cells are zero. Stereo yields the cells (0, 0) and (1, 1), mono (0, 0) and (1, 0),
        // so there are two values either way.
        auto routedCells = [&] {
            std::vector<float> gains;
            for (int32 out = 0; out < 2; ++out)
                for (int32 in = 0; in < 2; ++in)
                {
                    const bool routed = item.inputOf[out] == in;
                    if (routed)
                        gains.push_back(cell(out, in));
                    else
                        EXPECT_EQ(cell(out, in), 0.0f) << out << " " << in;
                }
            return gains;
        };
        ASSERT_EQ(channel->setMonitorState(1), 1);
        EXPECT_EQ(channel->countMonitorRoutes(), 2);
        EXPECT_TRUE(channel->getTrack()->isHardwareMonitoring());
        const std::vector<float> first = routedCells();
        for (float gain : first)
            EXPECT_GT(gain, 0.0f);
        // The fader moves the routes.
        const float fader = channel->getDirectMonitorOutput()->getGain();
        // Halving a gain of zero would change nothing and prove nothing.
        ASSERT_GT(fader, 0.0f);
        channel->getDirectMonitorOutput()->setGain(fader / 2.0f);
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_FLOAT_EQ(routedCells()[i], first[i] / 2.0f);
        // The old gain has to be back before the routes are compared with the first reading again
        // further down.
        channel->getDirectMonitorOutput()->setGain(fader);

        // Off: nothing routed; on again: the same gains, not twice them.
        channel->setMonitorState(0);
        EXPECT_EQ(channel->countMonitorRoutes(), 0);
        EXPECT_EQ(channel->getDirectMonitorOutput()->countConnections(), 0);
        EXPECT_EQ(routedCells(), std::vector<float>(first.size(), 0.0f));
        // Mode 2 must bring back exactly what mode 1 routed; a share left behind by the first
        // round would show as a larger gain.
        channel->setMonitorState(2);
        EXPECT_EQ(routedCells(), first);

        // Without its nodes the channel monitors in software, and the
        // hardware routes are gone.
        channel->releaseDirectMonitoring();
        EXPECT_EQ(routedCells(), std::vector<float>(first.size(), 0.0f));
        EXPECT_EQ(channel->countMonitorRoutes(), 0);
        EXPECT_FALSE(channel->getTrack()->isHardwareMonitoring());
        // The request outlives the hardware routes, which is what lets the track carry on in
        // software.
        EXPECT_TRUE(channel->getTrack()->isMonitoringRequested());

        channel->setInputBus(nullptr);
        channel->releaseRef();
        // Frees the input ports for the next case, which connects a new bus to the same device.
        inBus->disconnectAllPins();
    }
    // The manager was obtained from the monitoring root, so it is shut down while the test still
    // holds its reference to that root.
    manager->shutdown();
    monitoring->releaseRef();
}
