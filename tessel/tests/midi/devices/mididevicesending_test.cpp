#include "devicesendingtesting.h"
#include "devicetesting.h"
#include "gui/controller/ucontroller.h"
#include "midi/tracks/mmiditrack.h"
#include "model/automation/iautomationcurve.h"
#include "model/devices/nodes/idevice.h"
#include "model/devices/ports/pportvalue.h"

#include <functional>

#include <gtest/gtest.h>

using namespace Midi::Device;
using namespace Midi::Message;
using DeviceSendingTesting::Bytes;
using MidiTesting::kSynth;
using MidiTesting::kSynth2;

namespace
{

using DeviceSending = DeviceSendingTesting::SendingTest;

// Records what reaches an output's destination and may act while the
// output is still sending.
class SendingProbe : public IMidiEventReceiver
{
public:
    int32 onMidiEvent(std::intptr_t, PMidiEvent* event) override
    {
        Bytes bytes(static_cast<size_t>(event->getBytes(nullptr, 0)));
        event->getBytes(bytes.data(), static_cast<int32>(bytes.size()));
        got.push_back(bytes);
        if (onFirst)
        {
            auto action = onFirst;
            onFirst = nullptr;
            action();
        }
        return 1;
    }

    std::vector<Bytes> got;
    std::function<void()> onFirst;
};

IdentifiedInstance* sendingMessage(const char* key, int32 data)
{
    NamedCreator* creator = findBuiltInCreator(key);
    IdentifiedInstance* message = creator->createInstance(true);
    creator->getDataValue(0)->setValue(*message, data);
    return message;
}

} // namespace

TEST_F(DeviceSending, PortsAreNamedAfterTheDeviceAndNodeAndPairedByIndex)
{
    Node* root = makeDevice("Rack");
    auto* synthB = new Node;
    synthB->setID("Synth B");
    synthB->setPortRoot();
    root->addChild(synthB);
    Device* device = root->getDevice();

    ASSERT_TRUE(root->createPorts());
    ASSERT_TRUE(root->createPorts()) << "a second pass makes nothing";
    ASSERT_EQ(device->countOutputPorts(), 2);
    ASSERT_EQ(device->countInputPorts(), 2);
    auto* first = static_cast<Output*>(*root->getOutputPortCell());
    auto* second = static_cast<Output*>(*synthB->getOutputPortCell());
    auto* secondIn = static_cast<Input*>(*synthB->getInputPortCell());
    ASSERT_TRUE(first && second && secondIn);
    EXPECT_EQ(MidiTesting::text8(first->getName()), "Rack") << "a root named like its device";
    EXPECT_EQ(MidiTesting::text8(second->getName()), "Rack/Synth B");
    EXPECT_EQ(MidiTesting::text8(secondIn->getName()), "Rack/Synth B");
    EXPECT_EQ(first->getPortIndex(), 0);
    EXPECT_EQ(second->getPortIndex(), 1);
    EXPECT_EQ(secondIn->getPortIndex(), 1);
    EXPECT_STREQ(second->getSubType(), "proxy");
    EXPECT_STREQ(secondIn->getSubType(), "proxy");
    EXPECT_EQ(root->findNodeOfPort(second, -1), synthB);
    EXPECT_EQ(root->findNodeOfPort(secondIn, -1), synthB);
    EXPECT_EQ(root->findNodeOfPort(first, -1), root);
    EXPECT_EQ(synthB->findNodeOfPort(first, -1), nullptr) << "only a top node searches below";

    Veltraxon::String description;
    secondIn->getDisplayName(description);
    EXPECT_EQ(MidiTesting::text8(description), "Rack/Synth B (Not Connected)");

    // Ports of the same device are refused both ways.
    EXPECT_FALSE(first->connect(secondIn));
    EXPECT_FALSE(secondIn->connect(first));

    // What arrives at input 1 leaves through output 1 only.
    ASSERT_TRUE(first->addDestination(PPortID("O|Synth|In")));
    ASSERT_TRUE(second->addDestination(PPortID("O|Synth|In 2")));
    auto* event = new PMidiEvent(0xC1, 5);
    event->setTime(-1.0);
    event->setFlags(PMidiEvent::kImmediate);
    secondIn->receive(event);
    event->release();
    EXPECT_TRUE(sentTo(kSynth).empty());
    EXPECT_EQ(sentTo(kSynth2), (std::vector<Bytes>{{0xC1, 5}}));
    EXPECT_EQ(second->countEchoes(), 1);
}

TEST_F(DeviceSending, ChannelRootsConnectByTheirRecordAndSendTheirChannel)
{
    Node* root = makeDevice("Rack", 3);
    Output* output = connect(root);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->getConnectionCount(), 1) << "the record names Synth/In";
    EXPECT_EQ(root->getConnection().channelID, 3);

    Parameter* volume = addParameter(root, "CC: Main Volume", 1, 0, 127);
    Parameter* hold = addParameter(root, "CC: Hold 1", 2, 64, 64);
    Parameter* unknown = addParameter(root, "CC: Pan", 3, 0, 127);
    std::vector<FString> texts = unknown->getFormulaTexts();
    for (FString& text : texts)
        if (MidiTesting::text8(text) == "channel")
            text = FString("nowhere");
    unknown->setFormulaTexts(texts);
    root->refreshParameters();

    struct Case
    {
        const char* name;
        std::function<void()> act;
        std::vector<Bytes> sent;
    };
    const Case cases[] = {
        {"a change sends on the node's channel", [&] { change(volume, 100); }, {{0xB3, 0x07, 100}}},
        {"an unknown variable leaves the value as created", [&] { change(unknown, 9); }, {{0xB0, 0x0A, 9}}},
        {"a switch that is off is switched on and sends its number",
         [&] {
             ASSERT_TRUE(hold->transmitCurrent());
             EXPECT_EQ(hold->getValueObject()->getValue(), 1);
             FDependencies::instance()->flushDeferred();
         },
         {{0xB3, 0x40, 64}}},
        {"a switch that is on sends again", [&] { hold->transmitCurrent(); }, {{0xB3, 0x40, 64}}},
        {"a normalized value in single precision, truncated", [&] { volume->sendNormalized(-1.0, 0.5f); },
         {{0xB3, 0x07, 63}}},
        {"a switch below one half sends nothing", [&] { hold->sendNormalized(-1.0, 0.4f); }, {}},
        {"nothing without the transmit bit",
         [&] {
             volume->setFlag(ParameterBase::kTransmit, false);
             EXPECT_TRUE(volume->transmitCurrent());
             volume->setFlag(ParameterBase::kTransmit, true);
         },
         {}},
    };
    for (const Case& c : cases)
    {
        loopback.clearArrived();
        c.act();
        EXPECT_EQ(sentTo(kSynth), c.sent) << c.name;
    }
    EXPECT_EQ(volume->getFlags(), ParameterBase::kTransmit) << "the sending bit is clear again";
}

TEST_F(DeviceSending, AValueArrivingWhileAChangeIsSentIsSentAfterIt)
{
    Node* root = makeDevice("Rack", 0);
    root->createPorts();
    auto* output = static_cast<Output*>(*root->getOutputPortCell());
    Parameter* volume = addParameter(root, "CC: Main Volume", 1, 0, 127);
    SendingProbe probe;
    auto* input = new PMidiInput(nullptr, "Probe", 0, &probe, 0);
    ASSERT_TRUE(output->connect(input));
    probe.onFirst = [&] {
        EXPECT_TRUE(volume->getFlags() & ParameterBase::kSending);
        volume->sendNormalized(-1.0, 1.0f);
        EXPECT_FLOAT_EQ(volume->getDeferredValue(), 1.0f) << "kept while sending";
    };
    change(volume, 10);
    EXPECT_EQ(probe.got, (std::vector<Bytes>{{0xB0, 0x07, 10}, {0xB0, 0x07, 127}}));
    EXPECT_FLOAT_EQ(volume->getDeferredValue(), -1.0f);
    EXPECT_EQ(volume->getFlags(), ParameterBase::kTransmit);

    // An echo ends while the value is being sent (its transmit bit was clear
    // when the send began): the send leaves that bit as the echo left it.
    volume->setFlag(ParameterBase::kTransmit, false);
    probe.onFirst = [&] { volume->setFlag(ParameterBase::kTransmit, true); };
    volume->sendValue(-1.0, 5);
    EXPECT_EQ(volume->getFlags(), ParameterBase::kTransmit);
    output->disconnect(input);
    input->release();
}

TEST_F(DeviceSending, TimedSendsWaitForTriggerAndFlushPortsDropsThem)
{
    Node* root = makeDevice("Rack", 1);
    Output* output = connect(root);
    auto* inner = new Node;
    inner->setID("Inner");
    root->addChild(inner);
    Parameter* volume = addParameter(root, "CC: Main Volume", 1, 0, 127);
    Parameter* pan = addParameter(inner, "CC: Pan", 2, 0, 127);
    Device* device = root->getDevice();

    volume->sendValue(3.0, 30);
    volume->sendValue(2.0, 20);
    pan->sendValue(2.5, 25);
    ASSERT_EQ(output->countQueued(), 3);
    EXPECT_EQ(output->getQueuedTime(0), 2.0);
    EXPECT_EQ(output->getQueuedTime(1), 2.5);
    EXPECT_EQ(output->getQueuedTime(2), 3.0);
    EXPECT_TRUE(sentTo(kSynth).empty()) << "nothing leaves while the transport stands";

    output->flushQueue(static_cast<FNode*>(inner));
    EXPECT_EQ(output->countQueued(), 2) << "only the inner node's event goes";

    FMessage trigger("Trigger");
    EXPECT_FALSE(handleDevicePortMessage(*device, trigger));
    EXPECT_EQ(output->countQueued(), 0);
    EXPECT_TRUE(output->isSendingDirect());
    EXPECT_EQ(sentTo(kSynth), (std::vector<Bytes>{{0xB1, 0x07, 20}, {0xB1, 0x07, 30}}));

    volume->sendValue(4.0, 40);
    EXPECT_EQ(output->countQueued(), 0) << "after Trigger every event goes at once";
    EXPECT_EQ(sentTo(kSynth).size(), 3u);

    FMessage flush("Flush Ports");
    device->notify(flush);
    EXPECT_FALSE(output->isSendingDirect());
    volume->sendValue(5.0, 50);
    EXPECT_EQ(output->countQueued(), 1);
    device->notify(flush);
    EXPECT_EQ(output->countQueued(), 0);
    EXPECT_EQ(sentTo(kSynth).size(), 3u) << "the flushed event never left";
}

TEST_F(DeviceSending, SentMessagesEchoToEveryDefinitionOnTheSameSystemPort)
{
    Node* sender = makeDevice("Keys", 2);
    Node* listener = makeDevice("Rack", 2);
    Node* otherChannel = makeDevice("Module", 5);
    Output* out = connect(sender);
    connect(listener);
    connect(otherChannel);
    Parameter* program = addParameter(sender, "Program Change", 1, 0, 127);
    Parameter* heard = addParameter(listener, "Program Change", 1, 0, 127);
    Parameter* narrow = addParameter(listener, "CC: Main Volume", 2, 0, 10);
    Parameter* elsewhere = addParameter(otherChannel, "Program Change", 1, 0, 127);
    Parameter* volume = addParameter(sender, "CC: Main Volume", 2, 0, 127);
    FMessage idle("Idle");

    // Two messages of one creator in one interval: only the first echoes.
    change(program, 5);
    program->sendValue(-1.0, 9);
    ASSERT_EQ(sentTo(kSynth), (std::vector<Bytes>{{0xC2, 5}, {0xC2, 9}}));
    ASSERT_EQ(out->countEchoes(), 2);
    loopback.clearArrived();
    UController::instance().idle(); // the output is one of the idle clients
    EXPECT_EQ(out->countEchoes(), 0);
    EXPECT_EQ(heard->getValueObject()->getValue(), 5);
    EXPECT_EQ(program->getValueObject()->getValue(), 5);
    EXPECT_EQ(elsewhere->getValueObject()->getValue(), 0) << "a channel-2 message leaves channel 5 alone";
    FDependencies::instance()->flushDeferred();
    EXPECT_TRUE(sentTo(kSynth).empty()) << "an echo is not sent back out";
    EXPECT_EQ(heard->getFlags(), ParameterBase::kTransmit);

    // Out of the listener's range: ignored there.
    change(volume, 100);
    loopback.clearArrived();
    out->notify(idle);
    EXPECT_EQ(narrow->getValueObject()->getValue(), 0);
    change(volume, 7);
    out->notify(idle);
    EXPECT_EQ(narrow->getValueObject()->getValue(), 7);

    // The transport starting empties the echo queue: the echoes are stale.
    program->sendValue(-1.0, 3);
    ASSERT_EQ(out->countEchoes(), 1);
    transport->start();
    transport->waitForCommands();
    EXPECT_EQ(out->countEchoes(), 0);
}

TEST_F(DeviceSending, PresetMessagesGoOutOnTheTargetsChannel)
{
    Node* root = makeDevice("Rack", 6);
    connect(root);
    std::vector<IdentifiedInstance*> messages = {sendingMessage("CC: BankSelect MSB", 1),
                                                 sendingMessage("CC: BankSelect LSB", 2),
                                                 sendingMessage("Program Change", 17)};
    EXPECT_TRUE(sendPresetMessages(root, messages));
    EXPECT_EQ(sentTo(kSynth), (std::vector<Bytes>{{0xB6, 0x00, 1}, {0xB6, 0x20, 2}, {0xC6, 17}}));

    SendingProbe probe;
    loopback.clearArrived();
    EXPECT_TRUE(sendPresetMessages(root, messages, &probe));
    EXPECT_EQ(probe.got.size(), 3u) << "a receiver takes the events instead of the output";
    EXPECT_TRUE(sentTo(kSynth).empty());

    std::vector<IdentifiedInstance*> gap = {messages[0], nullptr};
    EXPECT_FALSE(sendPresetMessages(root, gap));
    EXPECT_TRUE(sentTo(kSynth).empty()) << "a missing message sends none";
    auto* loose = new Node;
    EXPECT_FALSE(sendPresetMessages(loose, messages)) << "no output";
    loose->release();
    for (IdentifiedInstance* message : messages)
        message->release();
}

TEST_F(DeviceSending, ActivationMakesAndConnectsThePortsAndRenamingFollowsTheDevice)
{
    Node* root = makeDevice("Rack");
    auto* synthB = new Node;
    synthB->setID("Synth B");
    synthB->setPortRoot();
    root->addChild(synthB);
    auto* part = new Node;
    part->setID("Part");
    part->setDefaultChannel(4);
    synthB->addChild(part);
    part->setChannelNode(true);
    part->getConnection().channelID = -1;
    PConnectionInfo& connection = synthB->getConnection();
    connection.type = PConnectionInfo::kPort;
    connection.deviceName = FString("Synth");
    connection.portName = FString("In 2");
    Device* device = root->getDevice();

    ASSERT_TRUE(device->activatePorts());
    EXPECT_EQ(part->getConnection().channelID, 4) << "a channel root's record takes its channel";
    auto* output = static_cast<Output*>(*synthB->getOutputPortCell());
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(*part->getOutputPortCell(), nullptr) << "a channel root below a port root has no ports";
    EXPECT_EQ(part->getOutput(), output);
    EXPECT_EQ(output->getConnectionCount(), 1);
    EXPECT_EQ(static_cast<Output*>(*root->getOutputPortCell())->getConnectionCount(), 0)
        << "a record of type 2 connects nothing";
    EXPECT_EQ(root->findNodeOfPort(output, 4), part);
    EXPECT_EQ(root->findNodeOfPort(output, 5), nullptr);
    EXPECT_TRUE(definitionHasChannelNodes(*device));

    renameDefinitionPorts(*device, FString("Rack"), FString("Studio Rack"));
    EXPECT_EQ(MidiTesting::text8(output->getName()), "Studio Rack/Synth B");
    EXPECT_EQ(MidiTesting::text8(static_cast<Input*>(*synthB->getInputPortCell())->getName()), "Studio Rack/Synth B");
    EXPECT_EQ(MidiTesting::text8(static_cast<Output*>(*root->getOutputPortCell())->getName()), "Studio Rack");

    device->deactivatePorts();
    EXPECT_EQ(output->getConnectionCount(), 0);
    EXPECT_EQ(device->countOutputPorts(), 2) << "the ports stay for the next activation";
    EXPECT_EQ(connection.type, PConnectionInfo::kPort) << "and so does the record";
    ASSERT_TRUE(device->activatePorts());
    EXPECT_EQ(device->countOutputPorts(), 2);
    EXPECT_EQ(output->getConnectionCount(), 1);
}

TEST_F(DeviceSending, ADeviceWithUnequalPortCountsGivesNoNodePorts)
{
    Node* root = makeDevice("Rack");
    Device* device = root->getDevice();
    auto* stray = new PMidiOutput(device, "Stray");
    device->addOutputPort(stray, false);
    EXPECT_FALSE(root->createPorts());
    EXPECT_EQ(*root->getOutputPortCell(), nullptr);
    EXPECT_FALSE(definitionHasChannelNodes(*device));
}

namespace
{

// One lane of points, read as the automation track's curves are.
class SendingCurve final : public IAutomationCurve
{
public:
    SendingCurve(uint32 tag, std::vector<PAutomationPoint> points) : tag(tag), points(std::move(points)) {}
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kNoInterface; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    uint32 getTag() QUIVRA_NONBLOCKING override { return tag; }
    int32 getPoints(double start, double end, double, PAutomationPoint* buffer,
                    int32* inOutCount) QUIVRA_NONBLOCKING override
    {
        int32 count = 0;
        for (const PAutomationPoint& point : points)
            if (point.time >= start && (end < 0.0 || point.time < end) && count < *inOutCount)
                buffer[count++] = point;
        *inOutCount = count;
        return count ? 0 : 1;
    }
    int32 generateEvents(double, double, bool, double, double, int32, PEventQueue*) QUIVRA_NONBLOCKING override
    {
        return 1;
    }
    int32 getValue(double time, int32, double* outValue) QUIVRA_NONBLOCKING override
    {
        const PAutomationPoint* last = nullptr;
        for (const PAutomationPoint& point : points)
            if (point.time <= time)
                last = &point;
        if (!last)
            return 1;
        *outValue = last->value;
        return 0;
    }

private:
    uint32 tag;
    std::vector<PAutomationPoint> points;
};

class SendingAutomation : public IDeviceAutomation, public IAutomationCurveList
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kNoInterface; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void reserveCurves(int32) override {}
    IAutomationCurveList* getCurveList() QUIVRA_NONBLOCKING override { return this; }
    bool parameterChanged(double, PDeviceNode*, UValue*) override { return false; }
    bool writeValue(double, UValue*, bool) override { return false; }
    void removeAutomationOf(PDeviceNode*) override {}
    CmObject* createTrackFor(PDeviceNode*) override { return nullptr; }
    void setWrite(bool) override {}
    void setRead(bool state) override { read = state; }
    bool isRead() override { return read; }
    bool isWrite() override { return false; }
    bool isIsolated() override { return false; }
    void setIsolated(bool) override {}
    int32 count() QUIVRA_NONBLOCKING override { return static_cast<int32>(curves.size()); }
    IAutomationCurve* getCurve(int32 index) QUIVRA_NONBLOCKING override
    {
        return index >= 0 && index < count() ? &curves[static_cast<size_t>(index)] : nullptr;
    }

    bool read = true;
    std::vector<SendingCurve> curves;
};

} // namespace

TEST_F(DeviceSending, AutomationSlicesQueueTheirValuesAndAChaseSendsThePositionsValue)
{
    Node* root = makeDevice("Rack", 0);
    Output* output = connect(root);
    addParameter(root, "CC: Main Volume", 1, 0, 127);
    SendingAutomation automation;
    automation.curves.emplace_back(1, std::vector<PAutomationPoint>{{1.0, 0.5, PAutomationPoint::kHold},
                                                                    {1.5, 1.0, PAutomationPoint::kHold},
                                                                    {3.0, 0.0, PAutomationPoint::kHold}});
    root->setAutomationLink(&automation);
    Device* device = root->getDevice();

    MMidiPlaySlice slice;
    slice.start = 0.5;
    slice.end = 2.0;
    slice.offset = 0.5; // transport seconds 1.0 to 2.5
    Manager::playSlice(device, &slice);
    ASSERT_EQ(output->countQueued(), 2) << "the transport stands: the values wait";
    EXPECT_EQ(output->getQueuedTime(0), 1.0);
    EXPECT_EQ(output->getQueuedTime(1), 1.5);
    EXPECT_TRUE(sentTo(kSynth).empty());

    FMessage trigger("Trigger");
    device->notify(trigger);
    EXPECT_EQ(sentTo(kSynth), (std::vector<Bytes>{{0xB0, 0x07, 63}, {0xB0, 0x07, 127}}));
    FMessage flush("Flush Ports");
    device->notify(flush);
    loopback.setTime(std::int64_t(1000) * 1000000000);
    loopback.clearArrived();

    automation.read = false;
    Manager::playSlice(device, &slice);
    EXPECT_EQ(output->countQueued(), 0) << "nothing plays with the read switch off";
    automation.read = true;
    Manager::playSlice(device, &slice);

    // A locate's chase flushes and sends the values at the new position now.
    MMidiPlaySlice chase;
    chase.start = chase.end = 2.5;
    chase.offset = 0.5;
    chase.mode = 1;
    playDefinitionSlice(*device, chase);
    EXPECT_EQ(output->countQueued(), 0);
    EXPECT_EQ(sentTo(kSynth), (std::vector<Bytes>{{0xB0, 0x07, 0}}));

    Manager::playSlice(device, &slice);
    loopback.clearArrived();
    root->chaseAutomation();
    EXPECT_EQ(output->countQueued(), 0) << "the top node drops all it queued";
    EXPECT_TRUE(sentTo(kSynth).empty()) << "no lane has a value at position 0";
    root->setAutomationLink(nullptr);
}

namespace
{

// Stands for the system interface a definition's output leads to.
class SendingInterface : public PDevice
{
public:
    SendingInterface() : PDevice("Interface") {}
    bool notify(FMessage& message) override
    {
        heard = message.getName() ? message.getName() : "";
        input = message.getObject("Input");
        return true;
    }
    std::string heard;
    CmObject* input = nullptr;
};

} // namespace

TEST_F(DeviceSending, MidiThruGoesToTheInterfaceBehindThePairedOutput)
{
    Node* root = makeDevice("Rack");
    root->createPorts();
    Device* device = root->getDevice();
    auto* output = static_cast<Output*>(*root->getOutputPortCell());
    auto* input = static_cast<Input*>(*root->getInputPortCell());
    auto* interface = new SendingInterface;
    auto* socket = new PMidiInput(interface, "Out 1");

    FMessage unpaired("ConnectMidiThru");
    unpaired.setObject("Input", input, 0);
    EXPECT_FALSE(handleDevicePortMessage(*device, unpaired)) << "the output sends nowhere yet";

    ASSERT_TRUE(output->connect(socket));
    for (const char* name : {"ConnectMidiThru", "DisconnectMidiThru"})
    {
        FMessage message(name);
        message.setObject("Input", input, 0);
        interface->heard.clear();
        EXPECT_TRUE(handleDevicePortMessage(*device, message)) << name;
        EXPECT_EQ(interface->heard, name);
        EXPECT_EQ(interface->input, socket) << "the message names the output's destination";
    }
    FMessage other("Something");
    EXPECT_FALSE(handleDevicePortMessage(*device, other));
    output->disconnect(socket);
    socket->release();
    interface->release();
}

TEST_F(DeviceSending, AParameterTakesOnlyTheMessagesItsFormulasAllow)
{
    Node* root = makeDevice("Rack", 2);
    Parameter* volume = addParameter(root, "CC: Main Volume", 1, 0, 127);
    Parameter* fixed = addParameter(root, "CC: Main Volume", 2, 0, 127);
    Parameter* blind = addParameter(root, "CC: Main Volume", 3, 0, 127);
    Parameter* hold = addParameter(root, "CC: Hold 1", 4, 64, 64);
    auto formulas = [](Parameter* parameter, const char* channel, const char* data) {
        std::vector<FString> texts = parameter->getFormulaTexts();
        for (FString& text : texts)
            text = FString(MidiTesting::text8(text) == "channel" ? channel : data);
        parameter->setFormulaTexts(texts);
    };
    formulas(fixed, "5", "x");
    formulas(blind, "channel", "3");
    root->refreshParameters();

    struct Case
    {
        const char* name;
        Parameter* parameter;
        std::string bytes;
        bool matches;
        int32 value;
    };
    const Case cases[] = {
        {"the node's channel", volume, "B2 07 40", true, 64},
        {"another channel", volume, "B3 07 40", false, 0},
        {"another controller", volume, "B2 08 40", false, 0},
        {"another kind of message", volume, "C2 07", false, 0},
        {"too short", volume, "B2 07", false, 0},
        {"a constant channel", fixed, "B5 07 11", true, 17},
        {"a constant channel, not the node's", fixed, "B2 07 11", false, 0},
        {"no value is the parameter's", blind, "B2 07 03", false, 0},
        {"a switch's number", hold, "B2 40 40", true, 64},
    };
    for (const Case& c : cases)
    {
        BufferImp* message = DeviceTesting::bufferOf(c.bytes);
        int32 value = -1;
        EXPECT_EQ(c.parameter->matchMessage(*message, &value), c.matches) << c.name;
        if (c.matches)
        {
            EXPECT_EQ(value, c.value) << c.name;
        }
        message->release();
    }

    // A switch takes 1 for its number and 0 for any other.
    struct Apply
    {
        std::string bytes;
        int32 value;
    };
    for (const Apply& a : {Apply{"B2 40 40", 1}, Apply{"B2 40 00", 0}, Apply{"B2 40 40", 1}})
    {
        BufferImp* message = DeviceTesting::bufferOf(a.bytes);
        hold->applyMessage(*message);
        EXPECT_EQ(hold->getValueObject()->getValue(), a.value) << a.bytes;
        message->release();
    }
    EXPECT_EQ(hold->getFlags(), ParameterBase::kTransmit);

    // The built message and the recognised one agree.
    for (int32 number : {0, 1, 64, 127})
    {
        IdentifiedInstance* built = volume->buildMessage(number);
        ASSERT_NE(built, nullptr);
        int32 value = -1;
        EXPECT_TRUE(volume->matchMessage(*built, &value));
        EXPECT_EQ(value, number);
        built->release();
    }
}

TEST_F(DeviceSending, ChoosingAPortRewritesTheRecordAndReconnects)
{
    Node* root = makeDevice("Rack", 3);
    Output* output = connect(root);
    PMidiOutSocket* in = PMidiSystem::instance().findDestination("Synth", "In");
    PMidiOutSocket* in2 = PMidiSystem::instance().findDestination("Synth", "In 2");
    ASSERT_TRUE(in && in2);
    ASSERT_EQ(output->getConnection(0), in);
    PConnectionInfo& connection = root->getConnection();

    root->choosePort(in2);
    EXPECT_EQ(connection.type, PConnectionInfo::kPort);
    EXPECT_EQ(MidiTesting::text8(connection.deviceName), "Synth");
    EXPECT_EQ(MidiTesting::text8(connection.portName), "In 2");
    EXPECT_EQ(connection.channelID, 3);
    ASSERT_EQ(output->getConnectionCount(), 1);
    EXPECT_EQ(output->getConnection(0), in2);

    // A port of no interface leaves the record: the tree connects as before.
    auto* stray = new PMidiInput(nullptr, "Stray");
    root->choosePort(stray);
    EXPECT_EQ(MidiTesting::text8(connection.portName), "In 2");
    EXPECT_EQ(output->getConnection(0), in2);
    stray->release();

    root->choosePort(nullptr);
    EXPECT_EQ(connection.type, PConnectionInfo::kNotConnected);
    EXPECT_EQ(connection.channelID, -1);
    EXPECT_TRUE(connection.deviceName.isEmpty());
    EXPECT_EQ(output->getConnectionCount(), 0);
}

TEST_F(DeviceSending, ThePortPopUpConnectsTheNodeWhereTheUserPoints)
{
    PMidiSystem::instance().setRegistering(true);
    Node* root = makeDevice("Rack", 3);
    EXPECT_EQ(root->getParameterByTag(NodeBase::kPortChoiceTag), nullptr) << "no output, no pop-up";
    Output* output = connect(root);
    auto* choice = static_cast<PPortValue*>(root->getParameterByTag(NodeBase::kPortChoiceTag));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(root->getParameterByTag(NodeBase::kPortChoiceTag), choice) << "made once";
    PMidiOutSocket* in2 = PMidiSystem::instance().findDestination("Synth", "In 2");
    ASSERT_NE(in2, nullptr);

    choice->selectPort(in2);
    choice->update(); // the user's choice reaches the node
    ASSERT_EQ(output->getConnectionCount(), 1);
    EXPECT_EQ(output->getConnection(0), in2);
    EXPECT_EQ(MidiTesting::text8(root->getConnection().portName), "In 2");

    choice->selectPort(nullptr);
    choice->update();
    EXPECT_EQ(output->getConnectionCount(), 0);
    EXPECT_EQ(root->getConnection().type, PConnectionInfo::kNotConnected);
    EXPECT_EQ(root->getConnection().channelID, -1);
    PMidiSystem::instance().setRegistering(false);
}

TEST_F(DeviceSending, AnAliasNodeSendsWithItsOwnVariableValues)
{
    Node* root = makeDevice("Rack");
    connect(root);
    auto* unit = new Node;
    unit->setID("Unit");
    root->addChild(unit);
    ASSERT_TRUE(unit->addVariable(FString("unit"), 1));
    auto* second = new NodeAlias;
    second->setOriginal(unit);
    root->addChild(second);
    second->getVariableStates()[0] = 4;

    Parameter* level = addParameter(unit, "CC: Main Volume", 1, 0, 127);
    std::vector<FString> texts = level->getFormulaTexts();
    for (FString& text : texts)
        if (MidiTesting::text8(text) == "channel")
            text = FString("unit*2+1");
    level->setFormulaTexts(texts);
    auto* mirror = static_cast<ParameterBase*>(second->findParameterByTag(1));
    ASSERT_NE(mirror, nullptr);
    root->refreshParameters();

    change(level, 10);
    change(mirror, 20);
    EXPECT_EQ(sentTo(kSynth), (std::vector<Bytes>{{0xB3, 0x07, 10}, {0xB9, 0x07, 20}}));

    // A changed variable value is used at the next send.
    loopback.clearArrived();
    second->getVariableStates()[0] = 2;
    root->refreshParameters();
    change(mirror, 21);
    EXPECT_EQ(sentTo(kSynth), (std::vector<Bytes>{{0xB5, 0x07, 21}}));
}

TEST_F(DeviceSending, TheReadSwitchHasTheTopNodeChase)
{
    Node* root = makeDevice("Rack", 0);
    Output* output = connect(root);
    auto* inner = new Node;
    inner->setID("Inner");
    root->addChild(inner);
    Parameter* volume = addParameter(root, "CC: Main Volume", 1, 0, 127);
    SendingAutomation automation;
    automation.curves.emplace_back(1, std::vector<PAutomationPoint>{{0.0, 1.0, PAutomationPoint::kHold}});
    root->setAutomationLink(&automation);
    volume->sendValue(2.0, 20);
    ASSERT_EQ(output->countQueued(), 1);

    // The inner node's switch: the top node drops what it queued and, with
    // the transport standing, sends the automation at the position.
    inner->getReadEnableValue()->setValue(1);
    EXPECT_EQ(output->countQueued(), 0);
    // Each node the switch reaches has the top node chase once.
    const std::vector<Bytes> sent = sentTo(kSynth);
    ASSERT_FALSE(sent.empty());
    for (const Bytes& bytes : sent)
        EXPECT_EQ(bytes, (Bytes{0xB0, 0x07, 127}));
    root->setAutomationLink(nullptr);
}
