// Devices: their ports, the connector, the freeze lock, channels and views.

#include "model/devices/nodes/pdevice.h"

#include "base/components/fcomponentregistry.h"
#include "devicetesting.h"
#include "gui/views/uview.h"

#include <gtest/gtest.h>

using namespace DeviceTesting;

namespace
{

class PDeviceTest : public RegistryTest
{
};

// A device class with a "Setup" view of its own.
class SetupTestDevice : public PDevice
{
    CM_DECLARE_CLASS_IDENTITY(SetupTestDevice, PDevice)

public:
    SetupTestDevice() : PDevice("SetupTest") {}
    CmObject* clone() const override { return nullptr; }
};

} // namespace

TEST_F(PDeviceTest, ConnectorAnswersByTheKindOfPeerAndTheDevicesPorts)
{
    DeviceHolder device("Synth");
    auto* midiIn = device.addInput(new TestInput(device.get(), "MIDI In", "midi"));
    DeviceHolder other("Keyboard");
    auto* keys = other.addOutput(new TestOutput(other.get(), "Keys", "midi"));
    auto* audio = other.addOutput(new TestOutput(other.get(), "Audio", "audio"));
    auto* wanting = other.addInput(new TestInput(other.get(), "Wants Output", "midi"));
    Veltraxon::IConnector* connector = device.get();

    EXPECT_EQ(connector->connect(static_cast<Veltraxon::IPort*>(keys)), 0);
    EXPECT_TRUE(midiIn->isConnectedTo(keys));
    EXPECT_TRUE(connector->isConnected(static_cast<Veltraxon::IPort*>(keys)));
    // A port of another type, a non-port, no output port for an input peer.
    EXPECT_EQ(connector->connect(static_cast<Veltraxon::IPort*>(audio)), Veltraxon::kInvalidArgument);
    auto* plain = new CmObject;
    EXPECT_EQ(connector->connect(plain), Veltraxon::kInvalidArgument);
    EXPECT_FALSE(connector->isConnected(plain));
    plain->releaseRef();
    EXPECT_EQ(connector->connect(static_cast<Veltraxon::IPort*>(wanting)), 4);
    EXPECT_FALSE(connector->isConnected(static_cast<Veltraxon::IPort*>(wanting)));
    EXPECT_TRUE(midiIn->isConnectedTo(keys)); // the refusals changed nothing

    // Null disconnects every port of the device.
    EXPECT_EQ(connector->connect(nullptr), 0);
    EXPECT_FALSE(midiIn->isConnected());
    EXPECT_FALSE(keys->isConnected());

    void* answer = nullptr;
    ASSERT_EQ(device->queryInterface(Veltraxon::IConnector::iid, &answer), Veltraxon::kResultOk);
    EXPECT_EQ(answer, connector);
    connector->release();
}

TEST_F(PDeviceTest, FreezeLockIsSentThroughTheMidiInputsOnlyWhenItChanges)
{
    DeviceHolder device("Instrument");
    auto* midiIn = device.addInput(new TestInput(device.get(), "MIDI In", "midi"));
    auto* audioIn = device.addInput(new TestInput(device.get(), "Audio In", "audio"));
    DeviceHolder source("Source");
    auto* midiPeer = source.addOutput(new TestMultiOutput(source.get(), "Out", "midi"));
    auto* audioPeer = source.addOutput(new TestMultiOutput(source.get(), "Audio", "audio"));
    midiIn->connect(midiPeer);
    audioIn->connect(audioPeer);

    device->setFreezeLock(true);
    EXPECT_EQ(midiPeer->messages, (std::vector<std::string>{"SetFreezeLock"}));
    EXPECT_EQ(midiPeer->states, (std::vector<int64>{1}));
    EXPECT_EQ(midiPeer->devices, (std::vector<CmObject*>{device.get()}));
    EXPECT_TRUE(audioPeer->messages.empty());

    device->setFreezeLock(true);
    EXPECT_EQ(midiPeer->messages.size(), 1u);
    device->setFreezeLock(false);
    EXPECT_EQ(midiPeer->states, (std::vector<int64>{1, 0}));
    runIdle();
}

TEST_F(PDeviceTest, PortsAreRegisteredWhenAskedAndTakenOutOfServiceWhenRemoved)
{
    DeviceHolder device("Interface");
    auto* output = device.addOutput(new TestOutput(device.get(), "Out 1", "midi"));
    auto* unregistered = device.addInput(new TestInput(device.get(), "In 1", "midi"), false);
    EXPECT_TRUE(output->getFlags() & PPort::kRegistered);
    EXPECT_GT(output->getRuntimeID(), 0);
    EXPECT_FALSE(unregistered->getFlags() & PPort::kRegistered);
    EXPECT_EQ(registry->findPortByID(PPortID("I|Interface|Out 1"), false), output);

    DeviceHolder peer("Peer");
    auto* input = peer.addInput(new TestInput(peer.get(), "In", "midi"));
    output->connect(input);
    output->retain();
    EXPECT_TRUE(device->removeOutputPort(output));
    EXPECT_FALSE(input->isConnected());
    EXPECT_FALSE(output->getFlags() & PPort::kRegistered);
    EXPECT_EQ(device->countOutputPorts(), 0);
    EXPECT_EQ(output->getRefCount(), 1); // the array let go
    output->releaseRef();
}

TEST_F(PDeviceTest, ADeviceThatGoesDisconnectsAndUnregistersItsPorts)
{
    auto* device = new PDevice("Leaving");
    auto* output = new TestOutput(device, "Out", "midi");
    device->addOutputPort(output, true);
    DeviceHolder peer("Staying");
    auto* input = peer.addInput(new TestInput(peer.get(), "In", "midi"));
    output->connect(input);
    output->retain(); // a holder beyond the device

    device->releaseRef();
    EXPECT_FALSE(input->isConnected());
    EXPECT_EQ(registry->findPortByID(PPortID("I|Leaving|Out"), false), nullptr);
    EXPECT_EQ(output->getOwner(), nullptr); // no pointer to the device that went
    output->releaseRef();
}

TEST_F(PDeviceTest, ACloneSharesThePortsWithReferencesOfItsOwn)
{
    DeviceHolder device("Original");
    auto* output = device.addOutput(new TestOutput(device.get(), "Out", "midi"));
    DeviceHolder peer("Peer");
    auto* input = peer.addInput(new TestInput(peer.get(), "In", "midi"));
    output->connect(input);
    device->setDeviceClass("Synthesizer");
    const int32 before = output->getRefCount();

    auto* copy = static_cast<PDevice*>(device->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getDeviceClass(), "Synthesizer");
    EXPECT_EQ(copy->getOutputPort(0), output);
    EXPECT_EQ(output->getRefCount(), before + 1);
    EXPECT_EQ(copy->getChannelsNode(), nullptr);
    copy->releaseRef();
    // The original still uses its port.
    EXPECT_EQ(output->getRefCount(), before);
    EXPECT_TRUE(output->isConnectedTo(input));
    EXPECT_TRUE(output->getFlags() & PPort::kRegistered);
}

TEST_F(PDeviceTest, PortsAreFoundByIndexTypeAndName)
{
    DeviceHolder device("Box");
    auto* audio1 = device.addInput(new TestInput(device.get(), "A1", "audio"), false);
    auto* midi1 = device.addInput(new TestInput(device.get(), "M1", "midi"), false);
    auto* audio2 = device.addInput(new TestInput(device.get(), "A2", "AUDIO"), false);
    auto* out = device.addOutput(new TestOutput(device.get(), "O1", "midi"), false);

    EXPECT_EQ(device->countInputPorts(), 3);
    EXPECT_EQ(device->countInputPorts("audio"), 2);
    EXPECT_EQ(device->getInputPort(1), midi1);
    EXPECT_EQ(device->getInputPort(1, "audio"), audio2);
    EXPECT_EQ(device->getInputPort(2, "audio"), nullptr);
    EXPECT_EQ(device->getInputPort(5), nullptr);
    EXPECT_EQ(device->findInputPort("A1"), audio1);
    EXPECT_EQ(device->findInputPort("a1"), nullptr);
    EXPECT_EQ(device->findPort(nullptr, "O1", false), out);
    EXPECT_EQ(device->findPort("Box", "M1", true), midi1);
    EXPECT_EQ(device->findPort("Other", "M1", true), nullptr);

    EXPECT_STREQ(device->getDeviceClass(), "Device Class");
    device->setDeviceClass("Sampler");
    EXPECT_STREQ(device->getDeviceClass(), "Sampler");
    device->setDeviceClass("Device Class");
    EXPECT_STREQ(device->getDeviceClass(), "Device Class");
}

TEST_F(PDeviceTest, ChannelsLiveInAFolderMadeOnTheFirstInsertion)
{
    DeviceHolder device("Mixer");
    EXPECT_EQ(device->countChannels(), 0);
    EXPECT_FALSE(device->removeChannel(nullptr));
    auto* first = new PDeviceNode("Channel");
    auto* second = new PDeviceNode("Channel");
    ASSERT_TRUE(device->addChannel(first));
    PDeviceNode* folder = device->getChannelsNode();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->getID(), "Channels");
    EXPECT_EQ(text8(folder->getTitleString()), "");
    EXPECT_EQ(folder->getParent(), device.get());
    ASSERT_TRUE(device->insertChannel(second, 0));
    EXPECT_EQ(device->countChannels(), 2);
    EXPECT_EQ(device->getChannel(0), second);
    EXPECT_EQ(second->getID(), "Channel 2");
    EXPECT_EQ(device->indexOfChannel(first), 1);

    // removeChannel hands the reference back; removeChannelAt lets it go.
    ASSERT_TRUE(device->removeChannel(second));
    second->releaseRef();
    ASSERT_TRUE(device->removeChannelAt(0));
    EXPECT_EQ(device->countChannels(), 0);
    EXPECT_FALSE(device->removeChannelAt(0));

    // Removing the folder forgets it.
    ASSERT_TRUE(device->removeChild(folder));
    EXPECT_EQ(device->getChannelsNode(), nullptr);
    folder->releaseRef();
}

TEST_F(PDeviceTest, TheSetupViewComesFromTheFactoryForTheDevicesClass)
{
    FComponentRegistry::instance()->registerFactory("SetupTestDevice", "Setup",
                                                    [](CmObject* object, CmObject*) -> CmObject*
                                                    {
                                                        auto* view = new UView;
                                                        view->setTitle(object->isA("PDevice") ? u"Setup"
                                                                                              : u"?");
                                                        return view;
                                                    });
    auto* device = new SetupTestDevice;
    CmObject* view = device->createView(100, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(text8(static_cast<UView*>(view)->getTitle()), "Setup");
    view->releaseRef();
    EXPECT_EQ(device->createView(0, 0), nullptr);

    // A plain device has no setup view.
    DeviceHolder plain("Plain");
    EXPECT_EQ(plain->createView(100, 0), nullptr);
    device->releaseRef();
}

TEST(PDeviceTree, HoldsTheStudiosDevicesUnderItsRoot)
{
    auto* tree = static_cast<PDeviceTree*>(FClassRegistry::instance()->createInstance("PDeviceTree"));
    ASSERT_NE(tree, nullptr);
    auto* root = static_cast<PDeviceNode*>(tree->getRoot());
    EXPECT_EQ(root->getID(), "Device Root");
    EXPECT_EQ(text8(root->getTitleString()), "Device Root");
    EXPECT_EQ(text8(tree->getName()), "Devices");
    auto* device = new PDevice("Device");
    EXPECT_TRUE(tree->addDevice(device));
    EXPECT_EQ(root->getChild(0), device);
    EXPECT_TRUE(tree->removeDevice(device));
    device->releaseRef();

    auto* made = FClassRegistry::instance()->createInstance("PDevice");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<PDevice*>(made)->getID(), "");
    made->releaseRef();
    tree->releaseRef();
}

TEST(PConnectionInfo, RecordsCompareByTypeAndNamesAndHoldTheirObject)
{
    PConnectionInfo none;
    EXPECT_EQ(none.type, PConnectionInfo::kNotConnected);
    EXPECT_FALSE(none == PConnectionInfo());
    PConnectionInfo port("Dev", "Port");
    EXPECT_EQ(port.type, PConnectionInfo::kPort);
    EXPECT_TRUE(port == PConnectionInfo("Dev", "Port"));
    EXPECT_FALSE(port == PConnectionInfo("Dev", "port"));
    PConnectionInfo channel("Dev", 3);
    EXPECT_TRUE(channel == PConnectionInfo("Dev", 5)); // the channel is not compared
    EXPECT_FALSE(channel == PConnectionInfo("Dev"));

    auto* object = new CmObject;
    port.setObject(object);
    port.reserved = 9;
    {
        PConnectionInfo copy(port);
        EXPECT_EQ(copy.getObject(), object);
        EXPECT_EQ(copy.reserved, 0);
        EXPECT_EQ(object->getRefCount(), 3);
        PConnectionInfo assigned;
        assigned.reserved = 4;
        assigned = port;
        EXPECT_EQ(assigned.reserved, 4);
        EXPECT_EQ(object->getRefCount(), 4);
    }
    EXPECT_EQ(object->getRefCount(), 2);
    port.setObject(nullptr);
    EXPECT_EQ(object->getRefCount(), 1);
    object->releaseRef();
}
