#include "miditesting.h"

#include "midi/pdevicesettings.h"
#include "midi/pmididevice.h"
#include "midi/pmidiport.h"

#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

#include <string>

using namespace MidiTesting;

namespace
{

// A MIDI device with one input and one output, whose settings group is its
// own name and goes away with the test.
class DeviceTestMidiDevice : public PMidiDevice
{
public:
    explicit DeviceTestMidiDevice(const char8* name) : PMidiDevice(name, 0x80)
    {
        input = new PMidiInput(this, "In", 0, &receiver, 7);
        output = new PMidiOutput(this, "Out");
        addInputPort(input, false);
        addOutputPort(output, false);
    }
    ~DeviceTestMidiDevice() override
    {
        Veltraxon::String name(getID());
        name.toMultiByte();
        FDefaultPool::instance()->removeDefaults(name.text8());
    }

    RecordingReceiver receiver;
    PMidiInput* input;
    PMidiOutput* output;
};

void deviceTestStore(const FNode& device, const char8* inDevice, const char8* inPort, const char8* outDevice,
                     const char8* outPort)
{
    if (inDevice) PDeviceSettings::setText(device, PMidiDevice::kInputDevice, inDevice);
    if (inPort) PDeviceSettings::setText(device, PMidiDevice::kInputPort, inPort);
    if (outDevice) PDeviceSettings::setText(device, PMidiDevice::kOutputDevice, outDevice);
    if (outPort) PDeviceSettings::setText(device, PMidiDevice::kOutputPort, outPort);
}

bool deviceTestConnectedTo(PPort* port, const char8* device, const char8* name)
{
    for (int32 i = 0; i < port->getConnectionCount(); ++i)
    {
        Veltraxon::String deviceName;
        PPort* peer = port->getConnection(i);
        peer->getDeviceName(deviceName);
        Veltraxon::String portName(peer->getName());
        deviceName.toMultiByte();
        portName.toMultiByte();
        if (std::string(deviceName.text8()) == device && std::string(portName.text8()) == name) return true;
    }
    return false;
}

} // namespace

TEST(PDeviceSettings, ForwardToTheDefaultsPoolUnderTheDeviceName)
{
    auto* device = new DeviceTestMidiDevice("Settings Test Device");
    FDefaultPool* pool = FDefaultPool::instance();
    EXPECT_EQ(PDeviceSettings::getInt(*device, "Channel", 9), 9); // missing: the fallback
    EXPECT_TRUE(PDeviceSettings::setInt(*device, "Channel", 3));
    EXPECT_EQ(PDeviceSettings::getInt(*device, "Channel", 9), 3);
    int32 stored = 0;
    EXPECT_EQ(pool->getInt("Settings Test Device", "Channel", stored), 1);
    EXPECT_EQ(stored, 3);
    pool->setInt("Settings Test Device", "Level", 63);
    EXPECT_EQ(PDeviceSettings::getInt(*device, "Level"), 63);

    EXPECT_EQ(PDeviceSettings::getObject(*device, "Ports"), nullptr);
    auto* object = new CmString("kept");
    EXPECT_TRUE(PDeviceSettings::setObject(*device, "Ports", object));
    EXPECT_EQ(PDeviceSettings::getObject(*device, "Ports"), object);
    EXPECT_EQ(PDeviceSettings::getObject(*device, "Ports", "CmString"), object);
    EXPECT_EQ(pool->getObject("Settings Test Device", "Ports", nullptr), object);
    EXPECT_TRUE(PDeviceSettings::setObject(*device, "Ports", nullptr)); // removes it
    EXPECT_EQ(PDeviceSettings::getObject(*device, "Ports"), nullptr);

    EXPECT_TRUE(PDeviceSettings::getText(*device, "InputPort").isEmpty());
    EXPECT_TRUE(PDeviceSettings::setText(*device, "InputPort", "Port 1"));
    EXPECT_STREQ(pool->getString8("Settings Test Device", "InputPort"), "Port 1");
    device->release();
}

using PMidiDeviceLoopback = LoopbackTest;

TEST_F(PMidiDeviceLoopback, ActivationConnectsByTheStoredNamesAndDeactivationDisconnects)
{
    auto* device = new DeviceTestMidiDevice("Connect Test Device");
    EXPECT_EQ(device->getNodeFlags() & 0x80, 0x80u);
    EXPECT_STREQ(device->getDeviceKind(), "MIDI");
    deviceTestStore(*device, "Keys", "Port 1", "Synth", "In 2");
    EXPECT_TRUE(device->activatePorts());
    EXPECT_TRUE(deviceTestConnectedTo(device->input, "Keys", "Port 1"));
    EXPECT_TRUE(deviceTestConnectedTo(device->output, "Synth", "In 2"));
    EXPECT_EQ(device->output->getDestinationCount(), 1);
    EXPECT_EQ(loopback.countOpenSources(kKeyboard), 1);

    auto* event = new PMidiEvent(0xF8);
    device->output->send(event);
    event->release();
    EXPECT_EQ(loopback.arrived(kSynth2).size(), 1u);
    EXPECT_TRUE(loopback.arrived(kSynth).empty());

    // Activating again adds nothing twice.
    EXPECT_TRUE(device->activatePorts());
    EXPECT_EQ(device->output->getDestinationCount(), 1);
    EXPECT_EQ(device->input->getConnectionCount(), 1);

    EXPECT_TRUE(device->deactivatePorts());
    EXPECT_EQ(device->input->getConnectionCount(), 0);
    EXPECT_EQ(device->output->getConnectionCount(), 0);
    EXPECT_EQ(loopback.countOpenSources(kKeyboard), 0); // nobody listens: closed
    device->release();
}

TEST_F(PMidiDeviceLoopback, AMissingNameOrPortLeavesThePortUnconnectedWithoutAnError)
{
    struct Case
    {
        const char* name;
        const char8* inDevice;
        const char8* inPort;
        const char8* outDevice;
        const char8* outPort;
        bool inputConnected;
        bool outputConnected;
    };
    const Case cases[] = {
        {"nothing stored", nullptr, nullptr, nullptr, nullptr, false, false},
        {"only device names", "Keys", nullptr, "Synth", nullptr, false, false},
        {"a device the system lacks", "Drums", "Port 1", "Organ", "In", false, false},
        {"a port the system lacks", "Keys", "Port 9", "Synth", "Out", false, false},
        {"directions swapped", "Synth", "In", "Keys", "Port 1", false, false},
        {"only the output present", "Keys", "Port 2", "Synth", "In", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* device = new DeviceTestMidiDevice("Missing Test Device");
        deviceTestStore(*device, c.inDevice, c.inPort, c.outDevice, c.outPort);
        EXPECT_TRUE(device->activatePorts());
        EXPECT_EQ(device->input->isConnected(), c.inputConnected);
        EXPECT_EQ(device->output->isConnected(), c.outputConnected);
        EXPECT_TRUE(device->deactivatePorts());
        device->release();
    }
}

TEST_F(PMidiDeviceLoopback, TheSetupViewStoresTheChoiceAndReconnects)
{
    auto* device = new DeviceTestMidiDevice("Setup Test Device");
    deviceTestStore(*device, nullptr, nullptr, "Synth", "In");
    device->activatePorts();
    // A connection the program made itself is not the setup's to drop.
    auto* own = new PMidiInput(nullptr, "Monitor");
    device->output->connect(own);

    CmObject* view = device->createView(PMidiDevice::kSetupView, 0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isA("PMidiSetupView"));
    auto* setup = static_cast<PMidiSetupView*>(view);
    EXPECT_EQ(setup->getDevice(), device);
    using Choice = std::pair<std::string, std::string>;
    EXPECT_EQ(PMidiSetupView::getChoices(true), (std::vector<Choice>{{"Keys", "Port 1"}}));
    EXPECT_EQ(PMidiSetupView::getChoices(false), (std::vector<Choice>{{"Synth", "In"}, {"Synth", "In 2"}}));
    EXPECT_EQ(setup->getChoice(false), (Choice{"Synth", "In"}));
    EXPECT_EQ(setup->getChoice(true), (Choice{"", ""}));
    setup->choose(false, "Synth", "In 2");
    setup->choose(true, "Keys", "Port 1");
    EXPECT_EQ(text8(PDeviceSettings::getText(*device, PMidiDevice::kOutputPort)), "In 2");
    EXPECT_EQ(text8(PDeviceSettings::getText(*device, PMidiDevice::kInputDevice)), "Keys");
    EXPECT_FALSE(deviceTestConnectedTo(device->output, "Synth", "In"));
    EXPECT_TRUE(deviceTestConnectedTo(device->output, "Synth", "In 2"));
    EXPECT_TRUE(device->output->isConnectedTo(own));
    EXPECT_TRUE(deviceTestConnectedTo(device->input, "Keys", "Port 1"));
    view->release();

    // The input selector edits the input choice the same way.
    auto* selector = new PMidiInputPortSelector(device, u"MTC Input", u"Where time code comes in", 200, 20);
    EXPECT_EQ(text8(selector->getLabel()), "MTC Input");
    EXPECT_EQ(selector->getWidth(), 200);
    selector->choose("Keys", "Port 9"); // not there: stored, and nothing connected
    EXPECT_EQ(device->input->getConnectionCount(), 0);
    EXPECT_EQ(text8(PDeviceSettings::getText(*device, PMidiDevice::kInputPort)), "Port 9");
    selector->release();

    // Other kinds go to the device base, which has no MIDI view.
    EXPECT_EQ(device->createView(PMidiDevice::kInputSelectorView, 0), nullptr);
    device->deactivatePorts();
    EXPECT_EQ(device->output->getConnectionCount(), 0);
    own->release();
    device->release();
}
