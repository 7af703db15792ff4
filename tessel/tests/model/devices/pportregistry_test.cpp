// The port registry: registration, lookups by identity, mapping and
// descriptor, stored connections, and the port setup that outlives the ports.

#include "model/devices/ports/pportregistry.h"

#include "base/containers/cmarray.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/plugstring.h"
#include "devicetesting.h"
#include "model/devices/ports/pportdescriptor.h"
#include "model/devices/ports/pportvalue.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

using namespace DeviceTesting;
using Veltraxon::String;

namespace
{

class PPortRegistryTest : public RegistryTest
{
protected:
    // Registry descriptors from plain records.
    void describe(std::initializer_list<std::vector<std::pair<const char8*, const char8*>>> records)
    {
        // Builds the same "PortDescriptors" list that storeDescriptors writes, one attribute
        // object per record, so the registry reads these records the way it reads stored ones.
        auto* attributes = new FAttributes;
        for (const auto& fields : records)
        {
            auto* entry = new FAttributes;
            for (const auto& [key, value] : fields)
                entry->setString(key, value);
            attributes->queueObject("PortDescriptors", entry);
        }
        registry->restoreDescriptors(*attributes);
        attributes->releaseRef();
    }

    // Reads the setup file as raw bytes, so the text can be written back unchanged later. If the
    // file cannot be opened, the result is an empty string.
    std::string fileText() const
    {
        std::ifstream in(std::filesystem::path(root) / "settings" / "Port Setup.xml", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
};

struct Recorder : IPortRegistryNotification
{
    void portRegistryChanged(PPort* port, int32 code) override { heard.push_back({port, code}); }
    std::vector<std::pair<PPort*, int32>> heard;
};

} // namespace

// ---------------------------------------------------------------------------
// Registration and lookups

TEST_F(PPortRegistryTest, RegisteredPortsAreNumberedAndFoundByIdentityAndNumber)
{
    DeviceHolder device("Interface");
    auto* out = device.addOutput(new TestOutput(device.get(), "Out 1", "midi"));
    auto* loose = new TestInput(nullptr, "Loose", "midi");
    registry->registerPort(loose); // no owner: registered, but without identity

    // Counts are taken against portsBefore, as the registry need not be empty when a test begins.
    EXPECT_EQ(registry->getPortCount(), portsBefore + 2);
    // The identity is a direction letter, the device name and the port name, joined by bars. An
    // output has "I" and an input "O". The false asks for an exact lookup only, without the search
    // for a substitute.
    EXPECT_EQ(registry->findPortByID(PPortID("I|Interface|Out 1"), false), out);
    // Identities are case-sensitive, the direction letter included.
    EXPECT_EQ(registry->findPortByID(PPortID("i|Interface|Out 1"), false), nullptr);
    EXPECT_EQ(registry->findPortByRuntimeID(out->getRuntimeID()), out);
    EXPECT_EQ(registry->findPortByRuntimeID(loose->getRuntimeID()), loose);
    EXPECT_EQ(registry->findPort("I|Interface|Out 1"), static_cast<Veltraxon::IPort*>(out));
    // An index one past the end gives null.
    EXPECT_EQ(registry->getPort(registry->getPortCount()), nullptr);
    EXPECT_TRUE(registry->hasPortOfDevice("Interface"));
    EXPECT_FALSE(registry->hasPortOfDevice("interface"));

    // The interface's removal: 2 for what is no port, 0 once, then 1.
    auto* plain = new CmObject;
    EXPECT_EQ(registry->unregisterPort(plain), Veltraxon::kInvalidArgument);
    plain->releaseRef();
    EXPECT_EQ(registry->unregisterPort(static_cast<Veltraxon::IPort*>(loose)), Veltraxon::kResultOk);
    EXPECT_EQ(registry->unregisterPort(static_cast<Veltraxon::IPort*>(loose)), Veltraxon::kResultFalse);
    EXPECT_FALSE(registry->removePort(loose));
    // The port has no owning device, so the test gives up its own reference, and does so after the
    // registry has let go of the port.
    loose->releaseRef();

    auto* receiver = new Veltraxon::PlugString;
    // The last argument picks the direction letter: false gives "O". The text is delivered through
    // the receiver object, and without a receiver the call fails.
    EXPECT_EQ(registry->buildPortID(receiver, "Dev", "Port", false), Veltraxon::kResultOk);
    EXPECT_STREQ(receiver->text8(), "O|Dev|Port");
    EXPECT_EQ(registry->buildPortID(nullptr, "Dev", "Port", false), Veltraxon::kInvalidArgument);
    receiver->release();
}

// A device's port registered again by hand stays listed once, so the device's
// own removal takes it out and nothing is left pointing at it once it goes.
TEST_F(PPortRegistryTest, APortRegisteredTwiceIsListedOnceAndGoesWithOneRemoval)
{
    // Kept outside the inner block so the number can still be looked up once the port is gone.
    int32 runtimeID = 0;
    {
        DeviceHolder device("Twice");
        auto* out = device.addOutput(new TestOutput(device.get(), "Out 1", "midi"));
        runtimeID = out->getRuntimeID();
        // The second registration reports success but changes nothing: the count stays one above
        // the start and the port keeps its number.
        EXPECT_TRUE(registry->registerPort(out));
        EXPECT_EQ(registry->getPortCount(), portsBefore + 1);
        EXPECT_EQ(out->getRuntimeID(), runtimeID);
    }
    // Leaving the block removed the device and its port. All three ways to reach the port, by
    // count, number and identity, have to come up empty.
    EXPECT_EQ(registry->getPortCount(), portsBefore);
    EXPECT_EQ(registry->findPortByRuntimeID(runtimeID), nullptr);
    EXPECT_EQ(registry->findPortByID(PPortID("I|Twice|Out 1"), false), nullptr);
}

TEST_F(PPortRegistryTest, IsOfferedToComponentsAsAHostClass)
{
    // The registrars run before the lookup, since getInstance is asked for a class by its
    // interface id and has to find it entered.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* offered = FHostClasses::getInstance(Veltraxon::IPortRegistry::iid);
    ASSERT_NE(offered, nullptr);
    // The cast matters: the pointer handed out is compared with the registry's IPortRegistry part,
    // whose address may differ from that of the whole object.
    EXPECT_EQ(offered, static_cast<Veltraxon::IPortRegistry*>(registry));
    // Gives back the reference that getInstance handed out.
    offered->release();
}

TEST_F(PPortRegistryTest, ChangesReachPortValuesThenTheDeferredNoticeThenTheListeners)
{
    struct Counter : CmObject
    {
        void update(CmObject*, int32 code) override { codes.push_back(code); }
        std::vector<int32> codes;
    };
    Counter valueWatcher, registryWatcher;
    // A filter for both directions and no particular type lets the value hear about the port made
    // below.
    auto* value = new PPortValue(nullptr, PPortFilter(PPortFilter::kBothDirections, nullptr));
    value->addDependent(&valueWatcher);
    registry->addDependent(&registryWatcher);

    // For each notice, stores the code and how many updates the value's watcher and the registry's
    // watcher have received at that moment. The counts prove the order of delivery without any
    // timing.
    struct Ordered : IPortRegistryNotification
    {
        void portRegistryChanged(PPort*, int32 code) override
        {
            // The value heard it first; the registry's own notice still waits.
            order.push_back({code, static_cast<int32>(valueWatcher->codes.size()),
                             static_cast<int32>(registryWatcher->codes.size())});
        }
        Counter* valueWatcher;
        Counter* registryWatcher;
        std::vector<std::array<int32, 3>> order;
    } listener;
    listener.valueWatcher = &valueWatcher;
    listener.registryWatcher = &registryWatcher;
    registry->addListener(&listener);

    DeviceHolder device("Device");
    auto* out = device.addOutput(new TestOutput(device.get(), "Out", "midi")); // 100
    out->setUserName(u"Renamed");                                              // 101
    out->setVisible(false);                                                    // 102
    // Read {101, 2, 0} as follows: at the rename the value had already passed on two updates,
    // while the registry's dependents had still heard none.
    EXPECT_EQ(listener.order, (std::vector<std::array<int32, 3>>{{100, 1, 0}, {101, 2, 0}, {102, 3, 0}}));
    // Delivers the waiting notices. The three codes arrive separately and in order; they are not
    // merged into one.
    runIdle();
    EXPECT_EQ(registryWatcher.codes, (std::vector<int32>{100, 101, 102}));

    // The listener and both watchers live on the stack, so they must be off the lists before the
    // test ends. Removing the device's port at the end of the scope would otherwise be reported to
    // them.
    registry->removeListener(&listener);
    registry->removeDependent(&registryWatcher);
    value->removeDependent(&valueWatcher);
    value->releaseRef();
}

// ---------------------------------------------------------------------------
// Alias ports taken over by returning ports

TEST_F(PPortRegistryTest, APortRegisteredUnderAnAliasIdentityTakesItsConnections)
{
    describe({{{"ID", "I|Old Interface|Port 1"}, {"Type", "midi"}}});
    // With true, a missing port is searched for and, failing that, replaced by an alias built from
    // its descriptor.
    PPort* alias = registry->findPortByID(PPortID("I|Old Interface|Port 1"), true);
    ASSERT_NE(alias, nullptr);
    ASSERT_TRUE(alias->isSubType("alias"));
    DeviceHolder tracks("Tracks");
    auto* a = tracks.addInput(new TestInput(tracks.get(), "Track 1", "midi"));
    auto* b = tracks.addInput(new TestInput(tracks.get(), "Track 2", "midi"));
    alias->connect(a);
    alias->connect(b);

    // The device and port names match the descriptor, so the new port gets the identity the alias
    // is standing in for.
    DeviceHolder back("Old Interface");
    // Registration happens inside addOutput and moves the connections over at once. The port must
    // accept several peers, since the alias has two, and they keep their order.
    auto* returned = back.addOutput(new TestMultiOutput(back.get(), "Port 1", "midi"));
    EXPECT_EQ(peersOf(returned), (std::vector<PPort*>{a, b}));
    EXPECT_FALSE(alias->isConnected());
    EXPECT_EQ(registry->countAliasPorts(), 1); // goes once the check is delivered
    runIdle();
    EXPECT_EQ(registry->countAliasPorts(), 0);
    // An exact lookup now reaches the real port, with no alias left under the same identity.
    EXPECT_EQ(registry->findPortByID(PPortID("I|Old Interface|Port 1"), false), returned);
}

// ---------------------------------------------------------------------------
// Resolving missing ports

TEST_F(PPortRegistryTest, AMappingWithAMissingDestinationEndsTheMappingsButNotTheSearch)
{
    // The user name in the descriptor is what the later search can match: no present port has this
    // identity, but one carries the user name "Keys".
    describe({{{"ID", "I|Gone|Port"}, {"Type", "midi"}, {"UserName", "Keys"}}});
    DeviceHolder device("Present");
    auto* byUserName = device.addOutput(new TestMultiOutput(device.get(), "Other", "midi"));
    byUserName->setUserName(u"Keys");
    DeviceHolder mapped("Mapped");
    auto* mappedPort = mapped.addOutput(new TestMultiOutput(mapped.get(), "Port", "midi"));

    // The first mapping for the missing port points to a port that does not exist. That ends the
    // walk through the mappings, so the valid second one is not used, and the search goes on with
    // the descriptor and finds byUserName.
    registry->addMapping(PPortID("I|Gone|Port"), PPortID("I|Nowhere|Port"));
    registry->addMapping(PPortID("I|Gone|Port"), PPortID("I|Mapped|Port")); // never reached
    EXPECT_EQ(registry->countMappings(), 2);
    registry->addMapping(PPortID("I|Gone|Port"), PPortID("I|Mapped|Port"));
    EXPECT_EQ(registry->countMappings(), 2); // the same pair once
    EXPECT_EQ(registry->findPortByID(PPortID("I|Gone|Port"), true), byUserName);
    EXPECT_NE(registry->findPortByID(PPortID("I|Gone|Port"), true), mappedPort);
    // Without resolving, neither the mappings nor the descriptor are consulted.
    EXPECT_EQ(registry->findPortByID(PPortID("I|Gone|Port"), false), nullptr);

    // A mapping whose destination is present decides.
    registry->addMapping(PPortID("I|Elsewhere|X"), PPortID("I|Mapped|Port"));
    EXPECT_EQ(registry->findPortByID(PPortID("I|Elsewhere|X"), true), mappedPort);
}

TEST_F(PPortRegistryTest, OfTheMatchingPortsTheOneWithFewestConnectionsWinsThenTheEarlier)
{
    // The first record can be matched by port name, type and subtype. The second names a port that
    // exists nowhere and is found by its role instead.
    describe({{{"ID", "O|Gone|Main Out"}, {"Type", "audio"}, {"Subtype", "system"}},
              {{"ID", "I|Gone|Role Port"}, {"Type", "audio"}, {"Role", "left"}}});
    DeviceHolder card("Card");
    // Three inputs match the first record equally well, so only their connections and their order
    // can separate them.
    auto* busy = card.addInput(new TestMultiInput(card.get(), "Main Out", "audio", "system"));
    auto* idle = card.addInput(new TestMultiInput(card.get(), "Main Out", "audio", "system"));
    auto* idleToo = card.addInput(new TestMultiInput(card.get(), "Main Out", "audio", "system"));
    auto* wrongSubtype = card.addInput(new TestMultiInput(card.get(), "Main Out", "audio", "virtual"));
    DeviceHolder users("Users");
    // Gives busy two connections while idle and idleToo have none. Those two tie at zero, and idle
    // wins because it was added first.
    for (const char8* name : {"U1", "U2"})
        busy->connect(users.addOutput(new TestOutput(users.get(), name, "audio")));
    EXPECT_EQ(registry->findPortByID(PPortID("O|Gone|Main Out"), true), idle);
    (void)idleToo;
    (void)wrongSubtype;

    // An audio port found by its role.
    auto* byRole = card.addOutput(new TestMultiOutput(card.get(), "Out L", "audio", "system", "left"));
    EXPECT_EQ(registry->findPortByID(PPortID("I|Gone|Role Port"), true), byRole);
    // Each user port is cut loose from its own side, which also frees busy at the other end.
    for (int32 i = 0; i < users->countOutputPorts(); ++i)
        users->getOutputPort(i)->disconnectAll();
}

TEST_F(PPortRegistryTest, WithoutAMatchAMissingPortBecomesAnAlias)
{
    // An alias needs a descriptor to be built from, so resolving an identity nobody described
    // gives null.
    EXPECT_EQ(registry->findPortByID(PPortID("I|Gone|Port"), true), nullptr); // no descriptors
    describe({{{"ID", "I|Gone|Port"}, {"Type", "midi"}, {"Subtype", "extern"}}});
    PPort* alias = registry->findPortByID(PPortID("I|Gone|Port"), true);
    ASSERT_NE(alias, nullptr);
    EXPECT_TRUE(alias->isType("midi"));
    // The alias is a registered port like others, which is why the next lookup finds it by
    // identity instead of making a second one.
    EXPECT_TRUE(alias->getFlags() & PPort::kRegistered);
    EXPECT_EQ(registry->findAliasPort(PPortID("I|Gone|Port")), alias);
    // Next time the alias itself is found by its identity.
    EXPECT_EQ(registry->findPortByID(PPortID("I|Gone|Port"), true), alias);
    EXPECT_EQ(registry->countAliasPorts(), 1);
    // An alias does not make its device count as present.
    EXPECT_FALSE(registry->hasPortOfDevice("Gone"));
}

// ---------------------------------------------------------------------------
// Stored connections

TEST_F(PPortRegistryTest, StoredConnectionsAreRestoredByIdentityOrThroughTheStudio)
{
    DeviceHolder synth("Synth");
    auto* synthIn = synth.addInput(new TestMultiInput(synth.get(), "In", "midi"));
    DeviceHolder track("Track");
    auto* trackOut = track.addOutput(new TestMultiOutput(track.get(), "Out", "midi"));

    // Without a port to connect from, the call fails.
    EXPECT_FALSE(registry->connectByRecord(nullptr, PConnectionInfo("Synth", "In"), false));
    // A record of another kind is no error: the call returns true and leaves the port alone.
    EXPECT_TRUE(registry->connectByRecord(trackOut, PConnectionInfo("Synth", 2), false)); // not a port record
    EXPECT_FALSE(trackOut->isConnected());
    // The record holds only device and port name. The direction comes from the port being
    // connected: trackOut is an output, so an input is looked for, here "O|Synth|In".
    ASSERT_TRUE(registry->connectByRecord(trackOut, PConnectionInfo("Synth", "In"), false));
    EXPECT_TRUE(trackOut->isConnectedTo(synthIn));

    // A port the registry does not know: the studio's devices are asked.
    struct Studio : PPortRegistry::StudioLookup
    {
        PDeviceNode* lookupNode(const char8* path) override
        {
            paths.push_back(path);
            return std::string(path) == "Rack\\Sampler" ? sampler : nullptr;
        }
        int32 countDevices() override { return static_cast<int32>(devices.size()); }
        PDevice* deviceAt(int32 index) override { return devices[static_cast<size_t>(index)]; }
        std::vector<std::string> paths;
        std::vector<PDevice*> devices;
        PDevice* sampler = nullptr;
    } studio;
    DeviceHolder sampler("Sampler");
    // The false keeps this input out of the registry, so it can be reached through its device
    // only.
    auto* hiddenIn = sampler.addInput(new TestMultiInput(sampler.get(), "Hidden In", "midi"), false);
    DeviceHolder other("Other");
    auto* otherIn = other.addInput(new TestMultiInput(other.get(), "Port", "midi"), false);
    studio.sampler = sampler.get();
    studio.devices = {sampler.get(), other.get()};
    // The lookup points to an object on this stack frame and must be unset before the test
    // returns. The checks up to the reset are all EXPECT; an ASSERT there could return early and
    // leave the pointer set.
    PPortRegistry::setStudioLookup(&studio);

    EXPECT_TRUE(registry->connectByRecord(trackOut, PConnectionInfo("Rack\\Sampler", "Hidden In"), false));
    EXPECT_TRUE(trackOut->isConnectedTo(hiddenIn));
    EXPECT_EQ(studio.paths, (std::vector<std::string>{"Rack\\Sampler"}));
    // lookupNode answers null for "Other", so the device has to come from the list given by
    // countDevices and deviceAt.
    EXPECT_TRUE(registry->connectByRecord(trackOut, PConnectionInfo("Other", "Port"), false));
    EXPECT_TRUE(trackOut->isConnectedTo(otherIn));
    // Neither the path nor the list knows this device, and the last argument forbids an alias, so
    // the connection fails.
    EXPECT_FALSE(registry->connectByRecord(trackOut, PConnectionInfo("Rack\\Missing", "Port"), false));
    PPortRegistry::setStudioLookup(nullptr);

    // Still nothing: an alias when asked for.
    ASSERT_TRUE(registry->connectByRecord(trackOut, PConnectionInfo("Far Away", "Port"), true));
    PPort* alias = registry->findAliasPort(PPortID("O|Far Away|Port"));
    ASSERT_NE(alias, nullptr);
    EXPECT_TRUE(alias->isType("midi"));
    EXPECT_TRUE(trackOut->isConnectedTo(alias));
    EXPECT_FALSE(registry->connectByRecord(trackOut, PConnectionInfo("Farther", "Port"), false));
    trackOut->disconnectAll();
}

TEST_F(PPortRegistryTest, ConnectionsAreDescribedByDeviceAndPortName)
{
    DeviceHolder device("Device");
    auto* out = device.addOutput(new TestMultiOutput(device.get(), "Out", "midi"));
    auto* unregistered = device.addInput(new TestInput(device.get(), "Unregistered", "midi"), false);
    DeviceHolder other("Other");
    auto* in = other.addInput(new TestInput(other.get(), "In", "midi"));
    // The unregistered peer is connected first on purpose of the check below: the description
    // passes over it and reports the registered input "In" of "Other".
    out->connect(unregistered);
    out->connect(in);

    // Starts as a record of another kind with other contents, so the checks show that both the
    // kind and the names are overwritten.
    PConnectionInfo record("Something", 4);
    ASSERT_TRUE(registry->describeFirstConnection(out, record));
    EXPECT_EQ(record.type, PConnectionInfo::kPort);
    EXPECT_EQ(text8(record.deviceName), "Other");
    EXPECT_EQ(text8(record.portName), "In");
    // Null counts as "no connection": the call succeeds and empties the record.
    EXPECT_TRUE(registry->describeConnection(nullptr, record));
    EXPECT_TRUE(record.deviceName.isEmpty());
    auto* orphan = new TestInput(nullptr, "Orphan", "midi");
    // A port without an owner has no device name to store, so it cannot be described.
    EXPECT_FALSE(registry->describeConnection(orphan, record));
    orphan->releaseRef();
    out->disconnectAll();
}

TEST_F(PPortRegistryTest, DescriptorsAreStoredForConnectedPortsOtherThanMergedAndAliases)
{
    DeviceHolder device("Card");
    auto* connected = device.addOutput(new TestMultiOutput(device.get(), "Out", "audio", "system", "left"));
    connected->setUserName(u"Main");
    // This output stays unconnected and therefore gets no descriptor.
    device.addOutput(new TestMultiOutput(device.get(), "Unused", "audio", "system"));
    auto* merged = device.addOutput(new TestMultiOutput(device.get(), "Merged", "midi", "merged"));
    DeviceHolder users("Users");
    auto* user = users.addInput(new TestMultiInput(users.get(), "In", "audio"), false);
    connected->connect(user);
    // The merged port is connected as well, so its subtype is the only thing that keeps it out of
    // the stored list.
    merged->connect(user);

    auto* attributes = new FAttributes;
    EXPECT_TRUE(registry->storeDescriptors(*attributes));
    ASSERT_EQ(attributes->getListCount("PortDescriptors"), 1);
    FAttributes* stored = attributes->nextObject("PortDescriptors");
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->getString8Ptr("ID"), "I|Card|Out");
    EXPECT_STREQ(stored->getString8Ptr("Type"), "audio");
    EXPECT_STREQ(stored->getString8Ptr("Subtype"), "system");
    EXPECT_STREQ(stored->getString8Ptr("UserName"), "Main");
    EXPECT_STREQ(stored->getString8Ptr("Role"), "left");
    EXPECT_FALSE(stored->hasAttribute("SysName"));
    stored->releaseRef();
    // nextObject has moved past the single entry. Without the rewind, restoreDescriptors would
    // start reading behind it.
    attributes->rewindLists();

    registry->restoreDescriptors(*attributes);
    ASSERT_NE(registry->getDescriptors(), nullptr);
    EXPECT_EQ(registry->getDescriptors()->descriptors.count(), 1);
    registry->clearDescriptors();
    // Clearing leaves null, not an empty collection, so callers have to check the pointer.
    EXPECT_EQ(registry->getDescriptors(), nullptr);
    attributes->releaseRef();
    user->disconnectAll();
}

TEST_F(PPortRegistryTest, PortListsAreReadInTheAttributeAndTheOlderPairForm)
{
    DeviceHolder device("Remote");
    // The device has an input and an output both named "Port". Names alone cannot tell them apart,
    // which matters for the older form below.
    auto* in = device.addInput(new TestInput(device.get(), "Port", "midi"));
    auto* hidden = device.addInput(new TestInput(device.get(), "Hidden", "midi"));
    hidden->setVisible(false);
    auto* out = device.addOutput(new TestOutput(device.get(), "Port", "midi"));
    FDefaultPool* pool = FDefaultPool::instance();

    CmArray ports(0, 10);
    ports.add(in);
    ports.add(hidden);
    ports.add(out);
    // Stores three ports, but the hidden one is dropped, so two come back, in the order they were
    // stored.
    registry->storePortList(ports, "DevicesTestPorts", "Stored");
    CmArray restored(0, 10);
    EXPECT_TRUE(registry->restorePortList(restored, "DevicesTestPorts", "Stored"));
    EXPECT_EQ(restored.count(), 2); // the hidden port is left out
    EXPECT_EQ(restored.at(0), in);
    EXPECT_EQ(restored.at(1), out);

    // The older form: device and port names, two by two, naming input ports.
    auto* pairs = new CmArray(0, 10);
    pairs->ownership = 1;
    // The first pair finds the input "Port", not the output of the same name. The second names no
    // existing port and is dropped without making the whole read fail.
    for (const char8* text : {"Remote", "Port", "Remote", "Missing"})
        pairs->add(new CmString(text));
    pairs->add(new CmUID); // a pair with something that is no text is skipped
    pairs->add(new CmString("Port"));
    pool->setObject("DevicesTestPorts", "Older", pairs);
    CmArray older(0, 10);
    EXPECT_TRUE(registry->restorePortList(older, "DevicesTestPorts", "Older"));
    ASSERT_EQ(older.count(), 1);
    EXPECT_EQ(older.at(0), in);

    CmArray none(0, 10);
    // An entry that does not exist gives false, unlike a list from which some ports could not be
    // found.
    EXPECT_FALSE(registry->restorePortList(none, "DevicesTestPorts", "Absent"));
    // The pool is shared, so the entries are taken out again for the tests that follow.
    pool->removeDefaults("DevicesTestPorts");
}

// ---------------------------------------------------------------------------
// The port setup

TEST_F(PPortRegistryTest, SystemPortSettingsSurviveRemovalAndARestart)
{
    {
        // The inner block ends the life of the card and its port before anything is saved, so the
        // settings written afterwards must come from what the registry remembers.
        DeviceHolder card("Sound Card");
        auto* out = card.addOutput(new TestOutput(card.get(), "Out 1", "audio", "system"));
        out->setUserName(u"Monitors");
        out->setVisible(false);
    } // removed with its device: its settings are kept
    registry->saveSetup();
    ASSERT_TRUE(setupFileExists());
    // The text is kept here and written back after the reset, so the reload does not depend on
    // what the reset does with the file.
    const std::string saved = fileText();
    EXPECT_NE(saved.find("PortSetup"), std::string::npos);
    EXPECT_NE(saved.find("Monitors"), std::string::npos);

    // A restart: the memory is gone, the file is read again.
    resetRegistry();
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before loadSetup reads it.
        std::ofstream(std::filesystem::path(root) / "settings" / "Port Setup.xml", std::ios::binary) << saved;
    }
    // Loading comes before the card is added, because the stored name and visibility are applied
    // when a port with a matching identity shows up.
    registry->loadSetup();
    DeviceHolder card("Sound Card");
    auto* back = card.addOutput(new TestOutput(card.get(), "Out 1", "audio", "system"));
    EXPECT_EQ(displayOf(back), "Monitors");
    EXPECT_FALSE(back->isVisible());
    // Ports that are not system ports get nothing.
    DeviceHolder other("Sound Card 2");
    // Subtype "virtual" is not covered by the port setup, so the port shows its own name.
    auto* plain = other.addOutput(new TestOutput(other.get(), "Out 1", "audio", "virtual"));
    EXPECT_EQ(displayOf(plain), "Out 1");
}

TEST_F(PPortRegistryTest, MappingsAreSavedAndSavingNothingRemovesTheFile)
{
    registry->addMapping(PPortID("I|A|1"), PPortID("I|B|2"));
    registry->saveSetup();
    ASSERT_TRUE(setupFileExists());
    const std::string saved = fileText();
    // The reset drops the mapping from memory, so the one counted after loading was read from the
    // file.
    resetRegistry();
    {
        std::ofstream(std::filesystem::path(root) / "settings" / "Port Setup.xml", std::ios::binary) << saved;
    }
    registry->loadSetup();
    EXPECT_EQ(registry->countMappings(), 1);

    // A setup without settings content or mappings leaves no file behind.
    {
        // The single unrelated value gives the archive something to write, producing a valid setup
        // file that holds neither settings nor mappings.
        auto* dummy = new FAttributes;
        dummy->setInt("Empty", 1);
        ASSERT_TRUE(FXmlArchive::saveAttributes(PPortRegistry::kSetupFile, PPortRegistry::kSetupObject,
                                                *dummy, false));
        dummy->releaseRef();
    }
    // A file that can be read replaces what is in memory: the mapping loaded before is gone,
    // although the file says nothing about mappings.
    registry->loadSetup();
    EXPECT_EQ(registry->countMappings(), 0);
    DeviceHolder card("Card");
    // A system port is subject to the setup, but this one has no user name and is visible, so it
    // adds nothing worth writing.
    card.addOutput(new TestOutput(card.get(), "Plain", "audio", "system")); // nothing to keep
    ASSERT_TRUE(setupFileExists());
    // With nothing to write, saving deletes the old file instead of leaving outdated contents for
    // the next load.
    registry->saveSetup();
    EXPECT_FALSE(setupFileExists());

    // A missing file leaves what is in memory.
    registry->addMapping(PPortID("I|A|1"), PPortID("I|B|2"));
    // The file was just removed, so there is nothing to read and the new mapping stays. An
    // existing file without mappings would have cleared it.
    registry->loadSetup();
    EXPECT_EQ(registry->countMappings(), 1);
}
