// A new MIDI track plays to the default MIDI output: the destination chosen
// last, else the first MIDI destination the port registry knows. The track's
// output record names its destination, and storing and restoring keep it.

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "midi/channel/pmidichannel.h"
#include "midi/imidieventreceiver.h"
#include "midi/pmidiport.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pportfilter.h"
#include "model/devices/ports/pportregistry.h"

#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using MidiPartTesting::Held;
using MidiPartTesting::PartTree;

std::string midiDefaultOutputId(PPort* port)
{
    PPortID id;
    return port && port->getID(id) ? std::string(id.text8()) : std::string();
}

// A device that takes MIDI in under a name of its own; by default a device
// of the device manager's kind, which a track can play to.
class MidiDefaultDestination : public PDevice, public IMidiEventReceiver
{
public:
    explicit MidiDefaultDestination(const char8* name, const char8* kind = "proxy") : PDevice(name)
    {
        input = new PMidiInput(this, "In", 0, this, 0);
        input->setKind(kind);
        addInputPort(input, false);
    }
    ~MidiDefaultDestination() override { input->setReceiver(nullptr); }
    int32 onMidiEvent(std::intptr_t, PMidiEvent*) override { return 1; }

    PMidiInput* input;
};

// Two MIDI destinations the registry knows, and the remembered default put
// back afterwards.
class MidiDefaultOutputTest : public ::testing::Test
{
protected:
    MidiDefaultOutputTest() : before(MMidiTrack::getDefaultMidiOutput())
    {
        registry = PPortRegistry::instance();
        registry->registerPort(first->input);
        registry->registerPort(second->input);
    }
    ~MidiDefaultOutputTest() override
    {
        registry->removePort(first->input);
        registry->removePort(second->input);
        first->release();
        second->release();
        MMidiTrack::setDefaultMidiOutput(before.text8());
    }
    // A new track event inserted into the tree the way a project takes it.
    MMidiTrackEvent* insertNewTrack()
    {
        MMidiTrackEvent* event = MMidiTrackEvent::create(tree.root);
        event->retain();
        MidiPartTesting::insert(tree.top, event);
        event->refreshContent();
        return event;
    }
    void removeTrack(MMidiTrackEvent* event)
    {
        event->invalidateContexts();
        event->releaseRef();
    }

    FString before;
    PPortRegistry* registry = nullptr;
    MidiDefaultDestination* first = new MidiDefaultDestination("Default Out A");
    MidiDefaultDestination* second = new MidiDefaultDestination("Default Out B");
    PartTree tree;
};

TEST_F(MidiDefaultOutputTest, ANewTrackPlaysToTheDestinationChosenLast)
{
    MMidiTrack::setDefaultMidiOutput(midiDefaultOutputId(second->input).c_str());
    MMidiTrackEvent* event = insertNewTrack();
    MMidiTrack* track = event->getMidiTrack();
    EXPECT_EQ(track->getConnectionInfo().type, PConnectionInfo::kPort);
    EXPECT_EQ(std::string(track->getConnectionInfo().portName.text8()), "In");
    EXPECT_TRUE(track->getOutputPort()->isConnectedTo(second->input));
    EXPECT_FALSE(track->getOutputPort()->isConnectedTo(first->input));

    // Choosing another destination makes it the next track's.
    track->setOutput(first->input);
    EXPECT_EQ(std::string(MMidiTrack::getDefaultMidiOutput().text8()), midiDefaultOutputId(first->input));
    MMidiTrackEvent* next = insertNewTrack();
    EXPECT_TRUE(next->getMidiTrack()->getOutputPort()->isConnectedTo(first->input));
    EXPECT_FALSE(next->getMidiTrack()->getOutputPort()->isConnectedTo(second->input));

    // The record follows the live destination when the track leaves.
    removeTrack(event);
    removeTrack(next);
}

TEST_F(MidiDefaultOutputTest, ATrackWhoseDestinationIsUnknownStaysUnconnected)
{
    MMidiTrackEvent* event = MMidiTrackEvent::create(tree.root);
    event->retain();
    PConnectionInfo record;
    record.type = PConnectionInfo::kPort;
    record.deviceName.assign("Nowhere");
    record.portName.assign("Gone");
    event->getMidiTrack()->setConnectionInfo(record);
    const int32 aliases = registry->countAliasPorts();
    MidiPartTesting::insert(tree.top, event);
    event->refreshContent();
    EXPECT_EQ(event->getMidiTrack()->getOutputPort()->getConnectionCount(), 0);
    EXPECT_EQ(registry->countAliasPorts(), aliases);
    // Leaving keeps the record for the day the port is back.
    event->invalidateContexts();
    EXPECT_EQ(std::string(event->getMidiTrack()->getConnectionInfo().portName.text8()), "Gone");
    event->releaseRef();
}

TEST_F(MidiDefaultOutputTest, WithoutAPresentDefaultTheFirstMidiDestinationIsTakenAndRemembered)
{
    CmArray destinations(0, 10);
    ASSERT_TRUE(registry->queryPorts(MMidiTrack::destinationFilter(), destinations));
    auto* expected = static_cast<PPort*>(destinations.at(0));
    // A remembered port that is gone counts as none.
    for (const char8* remembered : {"", "O|Gone|Away"})
    {
        MMidiTrack::setDefaultMidiOutput(remembered);
        PConnectionInfo connection;
        ASSERT_TRUE(MMidiTrack::findDefaultMidiOutput(connection)) << remembered;
        PConnectionInfo described;
        ASSERT_TRUE(registry->describeConnection(expected, described));
        EXPECT_EQ(std::string(connection.deviceName.text8()), std::string(described.deviceName.text8()));
        EXPECT_EQ(std::string(connection.portName.text8()), std::string(described.portName.text8()));
        EXPECT_EQ(std::string(MMidiTrack::getDefaultMidiOutput().text8()), midiDefaultOutputId(expected));
    }
    // Sources of MIDI are no destinations.
    for (int32 i = 0; i < destinations.count(); ++i)
        EXPECT_FALSE(static_cast<PPort*>(destinations.at(i))->isOutput());
}

// Without a remembered default a new track plays to one of the computer's
// MIDI destinations, though the program's inner devices that take MIDI in
// (the time code reader's input) were registered before it.
TEST_F(MidiDefaultOutputTest, WithoutADefaultTheComputersDestinationComesBeforeTheProgramsOwnInputs)
{
    auto* system = new MidiDefaultDestination("Default Out System");
    system->input->setKind("system");
    registry->registerPort(system->input);
    for (const char8* remembered : {"", "O|Gone|Away"})
    {
        MMidiTrack::setDefaultMidiOutput(remembered);
        MMidiTrackEvent* event = insertNewTrack();
        EXPECT_TRUE(event->getMidiTrack()->getOutputPort()->isConnectedTo(system->input)) << remembered;
        EXPECT_FALSE(event->getMidiTrack()->getOutputPort()->isConnectedTo(first->input)) << remembered;
        EXPECT_EQ(std::string(MMidiTrack::getDefaultMidiOutput().text8()), midiDefaultOutputId(system->input));
        removeTrack(event);
    }
    registry->removePort(system->input);
    system->release();
}

// The program's inner devices that take MIDI in (the time code reader's
// input, a channel's input) are no destinations: never a new track's, though
// the registry knows them; the computer's, the published ones, the device
// manager's and plug-ins' inputs are.
TEST_F(MidiDefaultOutputTest, AnInnerDevicesInputIsNoDestination)
{
    struct Case
    {
        const char8* kind;
        bool destination;
    };
    const Case cases[] = {{"", false},      {"side", false},   {"alias", false},
                          {"system", true}, {"virtual", true}, {"proxy", true}};
    const PPortFilter filter = MMidiTrack::destinationFilter();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        auto* device = new MidiDefaultDestination("Default Out Kind", c.kind);
        EXPECT_EQ(filter.accepts(device->input), c.destination);
        device->release();
    }

    // Registered beside the fixture's destinations, the inner input is
    // passed over.
    auto* inner = new MidiDefaultDestination("Default Out Time Code", "");
    registry->registerPort(inner->input);
    MMidiTrack::setDefaultMidiOutput("");
    PConnectionInfo connection;
    ASSERT_TRUE(MMidiTrack::findDefaultMidiOutput(connection));
    EXPECT_NE(std::string(connection.deviceName.text8()), "Default Out Time Code");
    EXPECT_NE(std::string(MMidiTrack::getDefaultMidiOutput().text8()), midiDefaultOutputId(inner->input));
    MMidiTrackEvent* event = insertNewTrack();
    EXPECT_FALSE(event->getMidiTrack()->getOutputPort()->isConnectedTo(inner->input));
    removeTrack(event);
    registry->removePort(inner->input);
    inner->release();
}

TEST_F(MidiDefaultOutputTest, StoringNamesTheDestinationAndRestoringConnectsIt)
{
    MMidiTrack::setDefaultMidiOutput(midiDefaultOutputId(first->input).c_str());
    Held<MMidiTrack> track(new MMidiTrack(nullptr, PConnectionInfo()));
    PConnectionInfo record;
    record.type = PConnectionInfo::kPort;
    track->setConnectionInfo(record);
    track->setOutput(second->input);
    FAttributes list;
    track->storeAttributes(list);
    EXPECT_EQ(std::string(track->getConnectionInfo().portName.text8()), "In");
    EXPECT_FALSE(std::string(track->getConnectionInfo().deviceName.text8()).empty());

    // A track preset (routing left out) connects the destination it names.
    Held<MMidiTrack> restored(new MMidiTrack(nullptr, PConnectionInfo()));
    MMidiTrack::setStorageFilter(MMidiTrack::kStoreNoInput, true);
    EXPECT_TRUE(restored->restoreAttributes(list));
    MMidiTrack::setStorageFilter(MMidiTrack::kStoreNoInput, false);
    EXPECT_TRUE(restored->getOutputPort()->isConnectedTo(second->input));

    // A destination the registry does not know keeps the record as it was.
    const PConnectionInfo kept = track->getConnectionInfo();
    track->setOutput(nullptr);
    Held<MidiDefaultDestination> unknown(new MidiDefaultDestination("Default Out Unknown"));
    track->setOutput(unknown->input);
    track->updateConnectionInfo();
    EXPECT_EQ(std::string(track->getConnectionInfo().deviceName.text8()), std::string(kept.deviceName.text8()));
    track->setOutput(nullptr);
    restored->setOutput(nullptr);
}

// The input's record names the source it is connected to, so that a stored
// project keeps the routing chosen.
TEST_F(MidiDefaultOutputTest, StoringNamesTheInputsSource)
{
    Held<PDevice> keys(new PDevice("Default Keys"));
    auto* source = new PMidiOutput(keys.get(), "Out");
    keys->addOutputPort(source, false);
    registry->registerPort(source);
    Held<MMidiTrack> track(new MMidiTrack(nullptr, PConnectionInfo()));
    track->connectInput(source);
    FAttributes list;
    track->storeAttributes(list);
    ASSERT_TRUE(list.getStringPtr("Input Port Name"));
    EXPECT_EQ(std::string(list.getStringPtr("Input Port Name")), "Out");
    ASSERT_TRUE(list.getStringPtr("Input Device Name"));
    EXPECT_FALSE(std::string(list.getStringPtr("Input Device Name")).empty());
    track->connectInput(nullptr);
    registry->removePort(source);
}

} // namespace
