/*
 * Checks how a MIDI device turns stored device and port names into live connections, and how the
 * setup views edit those names. The tests build a device whose settings sit in the shared defaults
 * pool under the device's own name; deviceTestStore fills them, activatePorts connects by them,
 * and deviceTestConnectedTo inspects the resulting peers. The view tests pick menu entries by
 * index, then read back both the settings and the connections. The pool is a singleton that
 * outlives a device, so the device destructors clear their group, and names stored by hand go in
 * before activation.
 */
#include "miditesting.h"
#include "views/recordedwindow.h"

#include "midi/pdevicesettings.h"
#include "midi/pmididevice.h"
#include "midi/pmidiport.h"

#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"
#include "base/values/ustringlistvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MidiTesting;

namespace
{

// A MIDI device with one input and one output, whose settings group is its
// own name and goes away with the test.
class DeviceTestMidiDevice : public PMidiDevice
{
public:
    // The ports need the device as their owner, so they are made in the body, once the base is
    // complete. The members keep plain pointers to them so that a test can inspect each port
    // directly. The second base argument, 0x80, shows up again in getNodeFlags.
    explicit DeviceTestMidiDevice(const char8* name) : PMidiDevice(name, 0x80)
    {
        input = new PMidiInput(this, "In", 0, &receiver, 7);
        output = new PMidiOutput(this, "Out");
        addInputPort(input, false);
        addOutputPort(output, false);
    }
    // The ID is converted to 8-bit text because the pool's groups are addressed that way. Since
    // the group goes with the device, a table test can use one device name in each round and still
    // begin without settings left by the round before.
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

// A null argument leaves its key unwritten, which differs from storing an empty text: the cases
// can so tell a name that was never stored from one that matches no port.
void deviceTestStore(const FNode& device, const char8* inDevice, const char8* inPort, const char8* outDevice,
                     const char8* outPort)
{
    if (inDevice) PDeviceSettings::setText(device, PMidiDevice::kInputDevice, inDevice);
    if (inPort) PDeviceSettings::setText(device, PMidiDevice::kInputPort, inPort);
    if (outDevice) PDeviceSettings::setText(device, PMidiDevice::kOutputDevice, outDevice);
    if (outPort) PDeviceSettings::setText(device, PMidiDevice::kOutputPort, outPort);
}

// Walks all connections of the port, since a port may have several peers, and needs the device
// name and the port name to match on the same peer. Port names alone are not enough, as two
// devices may both have an "In". The texts are compared as std::string, by content and not by
// address.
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
    // The pool reports through its result whether the value was found and hands the value back
    // through the last argument, so both are checked.
    EXPECT_EQ(pool->getInt("Settings Test Device", "Channel", stored), 1);
    EXPECT_EQ(stored, 3);
    // The opposite direction: a value written straight into the pool is visible through the device
    // helper, so the helper keeps no copy of its own.
    pool->setInt("Settings Test Device", "Level", 63);
    EXPECT_EQ(PDeviceSettings::getInt(*device, "Level"), 63);

    EXPECT_EQ(PDeviceSettings::getObject(*device, "Ports"), nullptr);
    // The checks compare pointers, not contents: the settings hand back the very object that was
    // stored. Asking with the class name "CmString" finds it too, because that is the object's
    // class.
    auto* object = new CmString("kept");
    EXPECT_TRUE(PDeviceSettings::setObject(*device, "Ports", object));
    EXPECT_EQ(PDeviceSettings::getObject(*device, "Ports"), object);
    EXPECT_EQ(PDeviceSettings::getObject(*device, "Ports", "CmString"), object);
    EXPECT_EQ(pool->getObject("Settings Test Device", "Ports", nullptr), object);
    EXPECT_TRUE(PDeviceSettings::setObject(*device, "Ports", nullptr)); // removes it
    EXPECT_EQ(PDeviceSettings::getObject(*device, "Ports"), nullptr);

    // A text that was never stored reads as empty, so a caller needs no fallback argument here.
    EXPECT_TRUE(PDeviceSettings::getText(*device, "InputPort").isEmpty());
    EXPECT_TRUE(PDeviceSettings::setText(*device, "InputPort", "Port 1"));
    EXPECT_STREQ(pool->getString8("Settings Test Device", "InputPort"), "Port 1");
    device->release();
}

using PMidiDeviceLoopback = LoopbackTest;

// Follows one device through its whole cycle: store, activate, send, activate again, deactivate.
// The counts on the loopback side show that the system's ports are opened and closed along with
// the connections.
TEST_F(PMidiDeviceLoopback, ActivationConnectsByTheStoredNamesAndDeactivationDisconnects)
{
    auto* device = new DeviceTestMidiDevice("Connect Test Device");
    EXPECT_EQ(device->getNodeFlags() & 0x80, 0x80u);
    EXPECT_STREQ(device->getDeviceKind(), "MIDI");
    // "Synth" has two inputs, "In" and "In 2". Storing the second one proves that the port name
    // takes part in the choice and that activation does not just take the device's first port.
    deviceTestStore(*device, "Keys", "Port 1", "Synth", "In 2");
    EXPECT_TRUE(device->activatePorts());
    EXPECT_TRUE(deviceTestConnectedTo(device->input, "Keys", "Port 1"));
    EXPECT_TRUE(deviceTestConnectedTo(device->output, "Synth", "In 2"));
    EXPECT_EQ(device->output->getDestinationCount(), 1);
    EXPECT_EQ(loopback.countOpenSources(kKeyboard), 1);

    // 0xF8 is the MIDI clock, a message of a single byte, so one send must arrive as exactly one
    // message. It has to reach kSynth2 and leave kSynth empty. The test drops its own reference
    // after sending.
    auto* event = new PMidiEvent(0xF8);
    device->output->send(event);
    event->release();
    EXPECT_EQ(loopback.arrived(kSynth2).size(), 1u);
    EXPECT_TRUE(loopback.arrived(kSynth).empty());

    // Activating again adds nothing twice.
    EXPECT_TRUE(device->activatePorts());
    EXPECT_EQ(device->output->getDestinationCount(), 1);
    EXPECT_EQ(device->input->getConnectionCount(), 1);

    // Only the connections go; the device and its two ports stay usable, which is why the counts
    // can still be asked afterwards.
    EXPECT_TRUE(device->deactivatePorts());
    EXPECT_EQ(device->input->getConnectionCount(), 0);
    EXPECT_EQ(device->output->getConnectionCount(), 0);
    EXPECT_EQ(loopback.countOpenSources(kKeyboard), 0); // nobody listens: closed
    device->release();
}

// Ports that are not there are a normal state, for instance with an unplugged keyboard.
// activatePorts therefore still answers true, and only isConnected tells whether a link was made.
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
    // Each direction is judged by itself. In the last row "Keys" has no "Port 2", so the input
    // stays open, yet "Synth" with "In" is found and the output connects. The swapped row names
    // real ports, but a source cannot serve as a destination or the reverse.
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

// Runs the choice through the setup view and then through the input selector, without a window.
// Both write the settings and reconnect at once, with no further activatePorts call.
TEST_F(PMidiDeviceLoopback, TheSetupViewStoresTheChoiceAndReconnects)
{
    auto* device = new DeviceTestMidiDevice("Setup Test Device");
    // Only the output is stored, so the view has one direction with a choice and one without; the
    // empty one must read as a pair of empty texts.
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
    // The argument picks the direction: true lists what an input can listen to, false what an
    // output can send to. The lists come from the system and not from this device, so no view is
    // needed to ask for them.
    EXPECT_EQ(PMidiSetupView::getChoices(true), (std::vector<Choice>{{"Keys", "Port 1"}}));
    EXPECT_EQ(PMidiSetupView::getChoices(false), (std::vector<Choice>{{"Synth", "In"}, {"Synth", "In 2"}}));
    EXPECT_EQ(setup->getChoice(false), (Choice{"Synth", "In"}));
    EXPECT_EQ(setup->getChoice(true), (Choice{"", ""}));
    // The output already has two peers here, "In" and the program's own. Changing the choice must
    // swap the first for "In 2" and leave the second alone, which the checks below look at one by
    // one.
    setup->choose(false, "Synth", "In 2");
    setup->choose(true, "Keys", "Port 1");
    EXPECT_EQ(text8(PDeviceSettings::getText(*device, PMidiDevice::kOutputPort)), "In 2");
    EXPECT_EQ(text8(PDeviceSettings::getText(*device, PMidiDevice::kInputDevice)), "Keys");
    EXPECT_FALSE(deviceTestConnectedTo(device->output, "Synth", "In"));
    EXPECT_TRUE(deviceTestConnectedTo(device->output, "Synth", "In 2"));
    EXPECT_TRUE(device->output->isConnectedTo(own));
    EXPECT_TRUE(deviceTestConnectedTo(device->input, "Keys", "Port 1"));
    // The view is released while the device lives on, and the connections it made remain for the
    // selector below to change.
    view->release();

    // The input selector edits the input choice the same way.
    auto* selector = new PMidiInputPortSelector(device, u"MTC Input", u"Where time code comes in", 20, 200);
    EXPECT_EQ(text8(selector->getLabel()), "MTC Input");
    EXPECT_EQ(selector->getWidth(), 200);
    selector->choose("Keys", "Port 9"); // not there: stored, and nothing connected
    // The input was connected to "Port 1" by the earlier choice. Choosing a port that is absent
    // still drops that link, so the count falls from 1 to 0 and the old port is not kept by
    // mistake.
    EXPECT_EQ(device->input->getConnectionCount(), 0);
    EXPECT_EQ(text8(PDeviceSettings::getText(*device, PMidiDevice::kInputPort)), "Port 9");
    selector->release();

    // Other kinds go to the device base, which has no MIDI view.
    EXPECT_EQ(device->createView(PMidiDevice::kInputSelectorView, 0), nullptr);
    // Deactivation goes further than a new choice: it drops every connection, the program's own
    // included. That is why the count is 0 here and the own input can be released with no link
    // left on the output.
    device->deactivatePorts();
    EXPECT_EQ(device->output->getConnectionCount(), 0);
    own->release();
    device->release();
}

// ---------------------------------------------------------------------------
// The port choice views, shown in a window of the headless display

namespace
{

// The texts of a menu value's entries and its selection.
struct DeviceTestMenu
{
    std::vector<std::string> entries;
    int32 selected;
};

// Copies the menu into plain values so that one comparison covers all entries in order. A null
// value, as for a direction without a row, gives no entries and the selection -1, which no real
// entry can have.
DeviceTestMenu deviceTestMenuOf(UStringListValue* value)
{
    DeviceTestMenu menu{{}, -1};
    if (!value) return menu;
    for (int32 i = 0; i < value->count(); ++i)
    {
        Veltraxon::String text(value->getString(i));
        menu.entries.push_back(text8(text));
    }
    menu.selected = value->getValue();
    return menu;
}

// A key that was never stored and one that was cleared both come back as "", so a test can compare
// with a literal in either case.
std::string deviceTestSetting(const FNode& device, const char8* key)
{
    return text8(PDeviceSettings::getText(device, key));
}

// A device with ports of one direction only, or none.
class DeviceTestOneWayDevice : public PMidiDevice
{
public:
    // With both flags false the device has no ports at all, a state the setup view treats
    // differently from a device with ports of just one direction.
    DeviceTestOneWayDevice(const char8* name, bool withInput, bool withOutput) : PMidiDevice(name)
    {
        if (withInput) addInputPort(new PMidiInput(this, "In", 0, &receiver, 0), false);
        if (withOutput) addOutputPort(new PMidiOutput(this, "Out"), false);
    }
    ~DeviceTestOneWayDevice() override
    {
        Veltraxon::String name(getID());
        name.toMultiByte();
        FDefaultPool::instance()->removeDefaults(name.text8());
    }
    RecordingReceiver receiver;
};

// The window is a member of the derived fixture, so C++ destroys it before the loopback base:
// views still shown at the end of a test go while the MIDI system they list is still there.
class PMidiSetupViewTest : public LoopbackTest
{
protected:
    MidiViewTesting::RecordedWindow shown;
};

} // namespace

// A pick in either menu stores all four settings at once and reconnects;
// "Not Connected" clears its direction.
TEST_F(PMidiSetupViewTest, APickStoresTheFourSettingsAtOnceAndReconnects)
{
    auto* device = new DeviceTestMidiDevice("Setup View Device");
    deviceTestStore(*device, nullptr, nullptr, "Synth", "In");
    device->activatePorts();
    auto* view = shown.show(static_cast<PMidiSetupView*>(device->createView(PMidiDevice::kSetupView, 0)));
    ASSERT_EQ(view->getDevice(), device);

    // Entry 0 is "Not Connected", so the ports of the system begin at index 1. Nothing is stored
    // for the input, hence 0; "Synth" with "In" is the first output port, hence 1.
    const DeviceTestMenu inputs = deviceTestMenuOf(view->getMenuValue(true));
    EXPECT_EQ(inputs.entries, (std::vector<std::string>{"Not Connected", "Keys - Port 1"}));
    EXPECT_EQ(inputs.selected, 0);
    const DeviceTestMenu outputs = deviceTestMenuOf(view->getMenuValue(false));
    EXPECT_EQ(outputs.entries, (std::vector<std::string>{"Not Connected", "Synth - In", "Synth - In 2"}));
    EXPECT_EQ(outputs.selected, 1);
    shown.redrawAll();
    for (const char* text : {"MIDI Input", "MIDI Output", "Not Connected", "Synth - In"})
        EXPECT_TRUE(shown.painted(text)) << text;

    // The recording still holds the full redraw from above. Without clearing it, the check that
    // "Synth - In" was not painted again would fail whatever the pick does.
    shown.recording.clear();
    // Sets the value the way a pick by the user would. Index 1 is "Keys - Port 1"; the flush then
    // paints what the change has marked for redrawing.
    view->getMenuValue(true)->setValueAndUpdate(1);
    shown.flush();
    EXPECT_TRUE(shown.painted("Keys - Port 1")) << "the menu shows the pick";
    EXPECT_FALSE(shown.painted("Synth - In")) << "the other menu is not redrawn";
    EXPECT_EQ(deviceTestSetting(*device, PMidiDevice::kInputDevice), "Keys");
    EXPECT_EQ(deviceTestSetting(*device, PMidiDevice::kInputPort), "Port 1");
    // The output pair is written along with the input pair, so it has to come through unchanged
    // when only the input was picked.
    EXPECT_EQ(deviceTestSetting(*device, PMidiDevice::kOutputDevice), "Synth");
    EXPECT_EQ(deviceTestSetting(*device, PMidiDevice::kOutputPort), "In");
    EXPECT_TRUE(deviceTestConnectedTo(device->input, "Keys", "Port 1"));

    // Index 0 empties the stored names of the output and disconnects it, while the input keeps the
    // port picked a moment ago.
    view->getMenuValue(false)->setValueAndUpdate(0);
    EXPECT_EQ(deviceTestSetting(*device, PMidiDevice::kOutputPort), "");
    EXPECT_EQ(device->output->getConnectionCount(), 0);
    EXPECT_TRUE(deviceTestConnectedTo(device->input, "Keys", "Port 1")) << "the input stays";
    device->deactivatePorts();
    device->release();
}

// A stored port the system lacks is shown as missing and stays the choice,
// through a pick in the other menu and through closing the view; picking a
// present port drops the missing entry.
TEST_F(PMidiSetupViewTest, AStoredPortThatIsGoneShowsAsMissingAndStaysSelected)
{
    auto* device = new DeviceTestMidiDevice("Missing View Device");
    deviceTestStore(*device, "Keys", "Port 9", "Synth", "In");
    device->activatePorts();
    auto* view = shown.show(new PMidiSetupView(device));
    const DeviceTestMenu inputs = deviceTestMenuOf(view->getMenuValue(true));
    // The missing port is appended after the present ones, so those keep their usual indexes:
    // "Keys - Port 1" stays 1 and the missing entry gets 2, which is also the selection.
    EXPECT_EQ(inputs.entries,
              (std::vector<std::string>{"Not Connected", "Keys - Port 1", "Missing: Keys - Port 9"}));
    EXPECT_EQ(inputs.selected, 2);
    shown.redrawAll();
    EXPECT_TRUE(shown.painted("Missing: Keys - Port 9"));

    // In the output menu index 2 is "Synth - In 2". As a pick writes all four settings, the absent
    // input name has to be written back as it was and not be replaced by an empty text.
    view->getMenuValue(false)->setValueAndUpdate(2);
    EXPECT_EQ(deviceTestSetting(*device, PMidiDevice::kInputPort), "Port 9");
    EXPECT_EQ(deviceTestSetting(*device, PMidiDevice::kOutputPort), "In 2");
    EXPECT_EQ(view->getMenuValue(true)->getValue(), 2);

    // The view leaves the window before its reference is given up, so the window no longer holds
    // it when the settings are read. Closing must not write a choice of its own over the stored
    // names.
    shown.window->removeView(view);
    view->releaseRef();
    EXPECT_EQ(deviceTestSetting(*device, PMidiDevice::kInputDevice), "Keys") << "closing keeps it";
    EXPECT_EQ(deviceTestSetting(*device, PMidiDevice::kInputPort), "Port 9");

    // A second view on the same device starts again from the stored names, with the missing entry
    // included. Picking index 1 replaces the stored port, after which the menu is back to two
    // entries.
    view = shown.show(new PMidiSetupView(device));
    view->getMenuValue(true)->setValueAndUpdate(1);
    EXPECT_EQ(deviceTestMenuOf(view->getMenuValue(true)).entries,
              (std::vector<std::string>{"Not Connected", "Keys - Port 1"}));
    EXPECT_EQ(view->getMenuValue(true)->getValue(), 1);
    EXPECT_TRUE(deviceTestConnectedTo(device->input, "Keys", "Port 1"));
    device->deactivatePorts();
    device->release();
}

// A device without any ports gets both rows, the same as a device with both directions; a row is
// left out only if the device has ports of the other direction alone.
TEST_F(PMidiSetupViewTest, TheViewHasARowForEachDirectionTheDeviceHasPortsOf)
{
    struct Case
    {
        const char* name;
        bool withInput, withOutput;
        bool inputRow, outputRow;
    };
    const Case cases[] = {
        {"both", true, true, true, true},
        {"output only (the metronome)", false, true, false, true},
        {"input only", true, false, true, false},
        {"no ports yet", false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* device = new DeviceTestOneWayDevice("Rows Device", c.withInput, c.withOutput);
        auto* view = new PMidiSetupView(device);
        EXPECT_EQ(view->getMenuValue(true) != nullptr, c.inputRow);
        EXPECT_EQ(view->getMenuValue(false) != nullptr, c.outputRow);
        // Worked out for one row: the height is two margins and one row height, with two subviews.
        // For both rows it is two margins and two row heights, with four subviews.
        const int32 rows = (c.inputRow ? 1 : 0) + (c.outputRow ? 1 : 0);
        EXPECT_EQ(view->getHeight(), 2 * PMidiPortChoiceView::kMargin + rows * PMidiPortChoiceView::kRowHeight);
        EXPECT_EQ(view->countSubViews(), 2 * rows) << "a label and a menu a row";
        view->releaseRef();
        device->release();
    }
}

// The selector in its two sizes: the label above the menu when two rows
// fit, beside it otherwise; the help text is the tool tip; a pick stores
// and connects the input.
TEST_F(PMidiSetupViewTest, TheInputPortSelectorLaysOutItsLabelByItsSize)
{
    struct Case
    {
        int32 height, width;
        URect label, menu;
    };
    // At height 32 the label and the menu each get 16 of it and the full width. At height 20 they
    // share the line and the label takes a third of the width: 80 of 240, or 40 of 120, with the
    // menu filling the rest.
    const Case cases[] = {
        {32, 160, URect(0, 0, 160, 16), URect(0, 16, 160, 32)},
        {20, 240, URect(0, 0, 80, 20), URect(80, 0, 240, 20)},
        {20, 120, URect(0, 0, 40, 20), URect(40, 0, 120, 20)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.height) + "x" + std::to_string(c.width));
        auto* device = new DeviceTestMidiDevice("Selector Device");
        device->activatePorts();
        auto* selector = shown.show(
            new PMidiInputPortSelector(device, u"MTC Input", u"MIDI In port for MIDI Timecode", c.height, c.width));
        EXPECT_EQ(selector->getWidth(), c.width);
        EXPECT_EQ(selector->getHeight(), c.height);
        // This one is an assert because the lines below index the two subviews: the label is 0 and
        // the menu is 1.
        ASSERT_EQ(selector->countSubViews(), 2);
        EXPECT_EQ(Veltraxon::Rect(selector->getSubView(0)->getFrameRect()), Veltraxon::Rect(c.label));
        EXPECT_EQ(Veltraxon::Rect(selector->getSubView(1)->getFrameRect()), Veltraxon::Rect(c.menu));
        EXPECT_EQ(selector->getMenuValue(false), nullptr) << "inputs only";
        Veltraxon::String tip;
        // The tip is asked of the menu, at a point just inside its corner, since the help text
        // belongs to the control and not to the label.
        selector->getSubView(1)->getToolTip(tip, Veltraxon::Point(1, 1));
        EXPECT_EQ(text8(tip), "MIDI In port for MIDI Timecode");
        shown.redrawAll();
        EXPECT_TRUE(shown.painted("MTC Input"));

        selector->getMenuValue(true)->setValueAndUpdate(1);
        EXPECT_EQ(deviceTestSetting(*device, PMidiDevice::kInputPort), "Port 1");
        EXPECT_TRUE(deviceTestConnectedTo(device->input, "Keys", "Port 1"));
        shown.window->removeView(selector);
        selector->releaseRef();
        device->deactivatePorts();
        device->release();
    }
}

// A source plugged in while the view is open joins the input menu once the
// system's ports have changed; the stored choice stays selected.
TEST_F(PMidiSetupViewTest, APortPluggedInWhileTheViewIsOpenJoinsItsMenu)
{
    // The change of ports reaches the view by messages, and the test delivers these by hand, so it
    // cannot go on without a messenger.
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    // As the program's start-up has it: the system's ports are registered.
    PMidiSystem::instance().setRegistering(true);
    PMidiSystem::instance().synchronize();
    auto* device = new DeviceTestMidiDevice("Hot Plug View Device");
    // The device is never activated in this test, so the selected entry comes from the stored
    // names alone and not from a live connection.
    deviceTestStore(*device, "Keys", "Port 1", nullptr, nullptr);
    auto* view = shown.show(new PMidiSetupView(device));
    ASSERT_EQ(deviceTestMenuOf(view->getMenuValue(true)).entries,
              (std::vector<std::string>{"Not Connected", "Keys - Port 1"}));

    loopback.addSource(Platform::Midi::Endpoint{"Drums", "Pads"});
    // Delivers and repaints several times, so that a message posted while another is being
    // delivered still arrives in a later round.
    for (int i = 0; i < 3; ++i)
    {
        messenger->deliverMessages();
        shown.flush();
    }
    const DeviceTestMenu inputs = deviceTestMenuOf(view->getMenuValue(true));
    // The new source is added at the end, so the stored port keeps index 1 and the selection needs
    // no move.
    EXPECT_EQ(inputs.entries, (std::vector<std::string>{"Not Connected", "Keys - Port 1", "Drums - Pads"}));
    EXPECT_EQ(inputs.selected, 1) << "the stored choice stays";
    shown.window->removeView(view);
    view->releaseRef();
    device->release();
    // Registering is a state of the shared MIDI system, so it is switched off again for the tests
    // that run afterwards.
    PMidiSystem::instance().setRegistering(false);
}
