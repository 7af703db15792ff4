#include "base/values/ustringlistvalue.h"
#include "devicesendingtesting.h"
#include "midi/devices/midipresets.h"
#include "midi/pmidiinterface.h"
#include "model/devices/presets/ppresetchoicevalue.h"

#include <gtest/gtest.h>

using namespace Midi::Device;
using namespace Midi::Message;
using DeviceSendingTesting::Bytes;
using MidiTesting::kSynth;
using MidiTesting::kSynth2;

namespace
{

using DevicePorts = DeviceSendingTesting::SendingTest;

// A definition that notes what its receiver is handed before passing it on.
class ListeningDevice : public Device
{
public:
    int32 onMidiEvent(std::intptr_t portIndex, PMidiEvent* event) override
    {
        heard.push_back(static_cast<int32>(portIndex));
        return Device::onMidiEvent(portIndex, event);
    }
    std::vector<int32> heard;
};

// A node whose preset choice a test can make.
class ChoosingNode : public Node
{
public:
    using PDeviceNode::makePresetChoice;
};

class PortChangeCounter : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        if (code == 1)
            ++changes;
    }
    int32 changes = 0;
};

PMidiEvent* portsEvent(uint8 status, uint8 data)
{
    auto* event = new PMidiEvent(status, data);
    event->setTime(-1.0);
    event->setFlags(PMidiEvent::kImmediate);
    return event;
}

// The interface's port node of the synth's input `name`.
PMidiPortNode* portsStudioNode(const char* name)
{
    // The socket first: the system makes its interfaces when asked for a port.
    PMidiOutSocket* socket = PMidiSystem::instance().findDestination("Synth", name);
    PMidiInterface* interface = PMidiSystem::instance().findInterface("Synth");
    if (!interface || !socket)
        return nullptr;
    for (int32 i = 0; i < interface->countChildren(); ++i)
        if (FNode* child = interface->getChild(i);
            child && child->isA("PMidiPortNode") && static_cast<PMidiPortNode*>(child)->getSocket() == socket)
            return static_cast<PMidiPortNode*>(child);
    return nullptr;
}

// A bank of program changes 0..count-1 named `name`, held by the caller.
RomBank* portsBank(const char16* name, int32 firstProgram, int32 count)
{
    auto* bank = new RomBank(name);
    for (int32 i = 0; i < count; ++i)
    {
        auto* preset = new Preset(u"Patch");
        NamedCreator* creator = findBuiltInCreator("Program Change");
        IdentifiedInstance* message = creator->createInstance(true);
        creator->getDataValue(0)->setValue(*message, firstProgram + i);
        preset->insertMessage(-1, message);
        message->release();
        bank->appendPreset(preset);
        preset->release();
    }
    return bank;
}

} // namespace

TEST_F(DevicePorts, InputsHandTheirEventsToTheDeviceWhichSendsThemOnTheirIndex)
{
    auto* device = new ListeningDevice;
    device->setID("Rack");
    auto* root = new Node;
    root->setID("Rack");
    root->setDevice(device);
    root->setPortRoot();
    device->addChild(root);
    auto* synthB = new Node;
    synthB->setID("Synth B");
    synthB->setPortRoot();
    root->addChild(synthB);
    ASSERT_TRUE(root->createPorts());
    auto* firstIn = static_cast<Input*>(*root->getInputPortCell());
    auto* secondIn = static_cast<Input*>(*synthB->getInputPortCell());
    auto* second = static_cast<Output*>(*synthB->getOutputPortCell());
    ASSERT_TRUE(firstIn && secondIn && second);
    EXPECT_EQ(secondIn->getReceiver(), static_cast<IMidiEventReceiver*>(device)) << "made with the device";
    EXPECT_EQ(secondIn->getContext(), 1);
    ASSERT_TRUE(static_cast<Output*>(*root->getOutputPortCell())->addDestination(PPortID("O|Synth|In")));
    ASSERT_TRUE(second->addDestination(PPortID("O|Synth|In 2")));

    PMidiEvent* event = portsEvent(0xC1, 5);
    secondIn->receive(event);
    EXPECT_EQ(device->heard, (std::vector<int32>{1}));
    EXPECT_TRUE(sentTo(kSynth).empty());
    EXPECT_EQ(sentTo(kSynth2), (std::vector<Bytes>{{0xC1, 5}}));

    // The device's receiver itself: an index without output sends nothing.
    loopback.clearArrived();
    EXPECT_EQ(device->onMidiEvent(7, event), 0);
    EXPECT_TRUE(sentTo(kSynth).empty() && sentTo(kSynth2).empty());

    // An input made without a receiver still goes through the device's.
    device->heard.clear();
    auto* loose = new Input(device, "Loose", nullptr, 0);
    loose->receive(event);
    EXPECT_EQ(device->heard, (std::vector<int32>{0}));
    EXPECT_EQ(sentTo(kSynth), (std::vector<Bytes>{{0xC1, 5}}));
    loose->release();

    // An input a sender still holds outlives its device and delivers nowhere.
    secondIn->addRef();
    device->release();
    EXPECT_EQ(secondIn->getReceiver(), nullptr);
    EXPECT_EQ(secondIn->getOwner(), nullptr);
    secondIn->receive(event);
    secondIn->release();
    event->release();
}

TEST_F(DevicePorts, RenamingTheDeviceRenamesItsRootAndPorts)
{
    Node* root = makeDevice("Rack");
    auto* synthB = new Node;
    synthB->setID("Synth B");
    synthB->setPortRoot();
    root->addChild(synthB);
    Device* device = root->getDevice();
    device->setDeviceClass("Keyboard");
    ASSERT_TRUE(device->activatePorts());
    auto* output = static_cast<Output*>(*synthB->getOutputPortCell());
    auto* input = static_cast<Input*>(*synthB->getInputPortCell());
    auto* rootOutput = static_cast<Output*>(*root->getOutputPortCell());

    struct Case
    {
        const char16* name;
        const char* expected; // the device, root and root port name
        const char* port;     // the child port root's ports
    };
    // First while the device shows another text than its name ("Midi Device"),
    // then once both agree.
    const Case cases[] = {{u"Studio Rack", "Studio Rack", "Studio Rack/Synth B"},
                          {u"Desk", "Desk", "Desk/Synth B"}};
    for (const Case& c : cases)
    {
        device->setDisplayName(c.name);
        EXPECT_EQ(MidiTesting::text8(device->getTitleString()), c.expected);
        EXPECT_EQ(MidiTesting::text8(device->getID()), c.expected);
        EXPECT_EQ(MidiTesting::text8(root->getTitleString()), c.expected);
        EXPECT_EQ(MidiTesting::text8(root->getID()), c.expected);
        EXPECT_STREQ(device->getDeviceClass(), "Midi Device");
        EXPECT_EQ(MidiTesting::text8(rootOutput->getName()), c.expected);
        EXPECT_EQ(MidiTesting::text8(output->getName()), c.port);
        EXPECT_EQ(MidiTesting::text8(input->getName()), c.port);
    }
    EXPECT_EQ(static_cast<Output*>(findDefinitionOutput(*device, 1)), output) << "the pairing stays";

    // A track renaming the device through its name value does the same.
    device->getTitleValue()->setString(u"Stage");
    EXPECT_EQ(MidiTesting::text8(device->getID()), "Stage");
    EXPECT_EQ(MidiTesting::text8(root->getTitleString()), "Stage");
    EXPECT_EQ(MidiTesting::text8(output->getName()), "Stage/Synth B");
    EXPECT_EQ(MidiTesting::text8(device->getTitleString()), "Stage");
}

TEST_F(DevicePorts, TheTreeTellsTheStudioNodesItStandsForWhenItConnectsAndLeaves)
{
    Node* root = makeDevice("Rack");
    auto* part = new Node;
    part->setID("Part");
    part->setDefaultChannel(4);
    root->addChild(part);
    part->setChannelNode(true);
    part->getConnection().channelID = -1;
    PConnectionInfo& connection = root->getConnection();
    connection.type = PConnectionInfo::kPort;
    connection.deviceName = FString("Synth");
    connection.portName = FString("In");
    Device* device = root->getDevice();

    PMidiPortNode* portNode = portsStudioNode("In");
    ASSERT_NE(portNode, nullptr);
    FNode* channel4 = portNode->getChild(4);
    FNode* channel5 = portNode->getChild(5);
    ASSERT_TRUE(channel4 && channel5);
    PortChangeCounter onPort, on4, on5, onDevice;
    portNode->addDependent(&onPort);
    channel4->addDependent(&on4);
    channel5->addDependent(&on5);
    device->addDependent(&onDevice);

    // Before the ports exist the tree stands for itself in the studio.
    std::vector<CmObject*> collected;
    root->collectStudioObjects(collected);
    EXPECT_EQ(collected, (std::vector<CmObject*>{device})) << "the device once, for the root and the part";
    EXPECT_EQ(part->findStudioNode(4), nullptr);

    ASSERT_TRUE(device->activatePorts());
    FDependencies::instance()->flushDeferred();
    EXPECT_GE(onPort.changes, 1) << "the port the root's record names";
    EXPECT_EQ(on4.changes, 1) << "the part's channel, found from its port root's output";
    EXPECT_EQ(on5.changes, 0);

    struct Case
    {
        int32 channel;
        FNode* expected;
    };
    for (const Case& c : {Case{4, channel4}, Case{-1, portNode}, Case{16, portNode}})
        EXPECT_EQ(part->findStudioNode(c.channel), c.expected) << c.channel;
    collected.clear();
    root->collectStudioObjects(collected);
    EXPECT_EQ(collected, (std::vector<CmObject*>{portNode})) << "both nodes stand for the port node";

    // Leaving: the studio nodes are found before the output lets go.
    onPort.changes = 0;
    onDevice.changes = 0;
    device->deactivatePorts();
    FDependencies::instance()->flushDeferred();
    EXPECT_GE(onPort.changes, 1);
    EXPECT_GE(onDevice.changes, 1);
    EXPECT_EQ(part->findStudioNode(4), nullptr);

    portNode->removeDependent(&onPort);
    channel4->removeDependent(&on4);
    channel5->removeDependent(&on5);
    device->removeDependent(&onDevice);
}

TEST_F(DevicePorts, TheBankPopUpChoosesTheNodesFirstBankAndItsPresets)
{
    auto* device = new Device;
    device->setID("Rack");
    devices.push_back(device);
    auto* root = new ChoosingNode;
    root->setID("Rack");
    root->setDevice(device);
    root->setDefaultChannel(2);
    root->setChannelNode(true);
    root->getConnection().channelID = -1;
    device->addChild(root);
    EXPECT_FALSE(root->chooseBank(0)) << "a device without banks";
    auto* choice = static_cast<UStringListValue*>(root->getBankChoice());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->count(), 0);
    EXPECT_FALSE(choice->isEnabled()) << "nothing to choose";

    RomBank* factory = portsBank(u"Factory", 0, 2);
    RomBank* user = portsBank(u"User", 40, 3);
    device->addPresetBank(factory);
    device->addPresetBank(user);
    factory->addRef();
    root->getBanks().push_back(factory);
    connect(root);
    ASSERT_TRUE(root->makePresetChoice(factory, 0));

    EXPECT_EQ(root->getBankChoice(), choice) << "made once";
    ASSERT_EQ(choice->count(), 2);
    EXPECT_EQ(MidiTesting::text8(FString(choice->getString(1))), "User");
    EXPECT_EQ(choice->getValue(), 0);
    EXPECT_TRUE(choice->isEnabled());
    EXPECT_TRUE(sentTo(kSynth).empty()) << "showing the pop-up chooses nothing";

    const int32 userReferences = user->getRefCount();
    choice->setValue(1);
    choice->update(); // the user's choice reaches the node
    FDependencies::instance()->flushDeferred();
    ASSERT_EQ(root->getBanks().size(), 1u) << "the first bank is replaced, not added to";
    EXPECT_EQ(root->getBanks()[0], user);
    EXPECT_EQ(user->getRefCount(), userReferences + 1);
    PPresetChoiceValue* presets = root->getPresetChoice();
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->getBank(), user);
    EXPECT_EQ(root->getBankChoice()->getValue(), 1) << "a refill shows the node's bank";
    EXPECT_EQ(presets->getValue(), 0);
    EXPECT_EQ(sentTo(kSynth), (std::vector<Bytes>{{0xC2, 40}})) << "the bank's first preset is taken and sent";

    // A preset picked there goes out on the node's channel.
    loopback.clearArrived();
    presets->setValue(2);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(sentTo(kSynth), (std::vector<Bytes>{{0xC2, 42}}));

    EXPECT_FALSE(root->chooseBank(2));
    EXPECT_EQ(root->getBanks()[0], user);
    auto* loose = new Node;
    EXPECT_EQ(loose->getBankChoice(), nullptr) << "no device";
    // A menu that keeps the value after its node went reaches nothing.
    loose->setDevice(device);
    UValue* kept = loose->getBankChoice();
    ASSERT_NE(kept, nullptr);
    kept->addRef();
    loose->release();
    kept->setValue(1);
    kept->update();
    kept->release();
}
