// The context remote: its banks per user path, the addresses of remote items,
// MIDI learn through the loopback and the real idle pass, the 1,024-control
// bound, and the filter the delivery thread reads.

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "midi/pmergedmidiinput.h"
#include "remote/pcontextremote.h"
#include "remote/pmidieventanalyzer.h"
#include "remote/premotecontroldescription.h"
#include "remote/premoteitem.h"
#include "remote/puniremotecontrolmap.h"
#include "remote/remotetext.h"
#include "remotetesting.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <filesystem>

#include <gtest/gtest.h>

using namespace RemoteTesting;

namespace
{

std::string text8(const Veltraxon::ConstString& text)
{
    return RemoteText::utf8Of(text);
}

// An item as the views make it, with the given paths and type.
PRemoteItem* makeItem(const char* userPath, const char* viewPath, const char* valuePath, const char* type,
                      const char* flags = "automatable")
{
    FAttributes fields;
    fields.setString("ValuePath", valuePath);
    fields.setString("ViewPath", viewPath);
    fields.setString("UserPath", userPath);
    fields.setString("ControlType", type);
    fields.setString("Flags", flags);
    // The new item carries one reference, which the caller has to release: the fixture does so in
    // TearDown, the plain tests by hand.
    auto* item = new PRemoteItem;
    item->restoreAttributes(fields);
    return item;
}

// Holds the remote under test and the items made for it, and redirects the settings folder to a
// temporary one so that stored descriptions stay out of the real settings.
class ContextRemoteTest : public RemoteStudioTest
{
protected:
    void SetUp() override
    {
        RemoteStudioTest::SetUp();
        ASSERT_TRUE(folders.set(Platform::kSettingsFolder, settings.get().string()));
        // files stays null when a file system already exists, so TearDown releases just the one
        // created here.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
    }
    void TearDown() override
    {
        for (PRemoteItem* item : items)
            item->releaseRef();
        // A test that removes its remote itself must set the member to null, or the same device
        // would be removed a second time here. The removal has to come before the base TearDown,
        // while the studio can still be used.
        if (remote) studio->removeDevice(remote);
        remote = nullptr;
        RemoteStudioTest::TearDown();
        if (files) files->releaseRef();
        folders.restore();
    }

    // A context remote in the studio, active and listening to the surface.
    PContextRemote* makeRemote()
    {
        remote = new PContextRemote(uniqueName("Context Remote").c_str());
        EXPECT_TRUE(studio->addDevice(remote, 0));
        EXPECT_TRUE(remote->activatePorts());
        EXPECT_TRUE(remote->connectInput(surfaceSource()));
        return remote;
    }
    PRemoteItem* item(const char* userPath, const char* valuePath, const char* type = "Knob")
    {
        // The view path is fixed to "Top", so item("P", "gain") gets the address
        // "context:P|Top|gain" that the tests compare with. The fixture keeps the reference, and
        // the pointer stays good until TearDown.
        items.push_back(makeItem(userPath, "Top", valuePath, type));
        return items.back();
    }
    // The control a learned message names, as the analyzer reports it.
    static UniControlData control(uint8 status, uint16 address, uint32 flags = 0)
    {
        UniControlData data;
        data.status = status;
        data.channel = 0;
        data.address = address;
        data.flags = flags;
        return data;
    }
    // Hands the remote a finished analyzer report without any MIDI traffic, so one call is enough
    // where the surface has to send its message twice. The message carries just the address of
    // data, which must therefore live until notify returns.
    void learn(const UniControlData& data)
    {
        FMessage message(PMidiEventAnalyzer::kReportMessage);
        FAttributeValue pointer;
        pointer.setPointer(const_cast<UniControlData*>(&data));
        message.setValue(PMidiEventAnalyzer::kRecordKey, pointer);
        remote->notify(message);
    }
    std::string rowName(const char* bankName, int32 row)
    {
        PUniRemoteBank* bank = remote->getBank(remote->findBankByName(bankName));
        PUniDescription* entry = bank ? bank->getEntry(row, -1) : nullptr;
        // The kind is checked before the cast below, since a bank can hold other entries than
        // value entries. An empty result covers a missing bank, a missing entry and an entry of
        // another kind alike.
        if (!entry || entry->getKind() != PUniRemoteBankValueEntry::kKind) return "";
        return text8(static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress().valueName);
    }

    // Declared before folders, so it is destroyed after it: the temporary directory outlives the
    // object that points the standard folder at it.
    QuivraTesting::TempFolder settings{"contextsettings"};
    QuivraTesting::ScopedStandardFolders folders;
    FNFileSystem* files = nullptr;
    SteppedClock clock;
    PContextRemote* remote = nullptr;
    std::vector<PRemoteItem*> items;
};

} // namespace

TEST_F(ContextRemoteTest, AFreshRemoteHasAnEmptyTableAndTheMainBank)
{
    // This remote never joins the studio, so the test holds its own reference and gives it back at
    // the end.
    auto* fresh = new PContextRemote;
    ASSERT_NE(fresh->getControlMap(), nullptr);
    EXPECT_EQ(text8(fresh->getControlMap()->getName()), "ControlMap");
    EXPECT_EQ(fresh->getControlMap()->count(), 0);
    ASSERT_EQ(fresh->countBanks(), 1);
    PUniRemoteBank* main = fresh->getBank(0);
    EXPECT_EQ(text8(main->getName()), "Main");
    EXPECT_TRUE(main->isA("PContextRemoteBank"));
    ASSERT_EQ(main->deviceCount(), 2);
    EXPECT_EQ(text8(*main->getDeviceName(0)), "Context Remote");
    EXPECT_EQ(text8(*main->getDeviceName(1)), "QEB Mixer");
    EXPECT_FALSE(fresh->hasStatusWindow()) << "its banks follow the GUI, not a bank menu";
    EXPECT_EQ(fresh->clone(), nullptr);
    EXPECT_EQ(main->clone(), nullptr);
    for (const char* name : {"PContextRemote", "PUniRemote", "PMidiRemote", "PRemote", "PDevice"})
        EXPECT_TRUE(fresh->isA(name)) << name;
    IContextRemote* face = nullptr;
    ASSERT_EQ(fresh->queryInterface(IContextRemote::iid, reinterpret_cast<void**>(&face)), Veltraxon::kResultOk);
    EXPECT_EQ(face, static_cast<IContextRemote*>(fresh));
    // Balances the reference that a successful queryInterface adds for its caller.
    face->release();
    EXPECT_NE(fresh->queryValue("context"), nullptr);
    fresh->releaseRef();
}

TEST_F(ContextRemoteTest, TheStartUpHookAddsOneContextRemoteThatCannotBeRemoved)
{
    PContextRemote::startUp();
    // The device is looked up by class name because the fixture's own remote member plays no part
    // here; that lookup is also what justifies the cast below.
    PDevice* made = studio->findDeviceOfClass("PContextRemote");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<PContextRemote*>(made)->getDeviceName(), "Context Remote");
    EXPECT_TRUE(made->getNodeFlags() & PContextRemote::kNotRemovable);
}

TEST(ContextRemoteAddresses, FlagsFollowTheControlTypeAndAutomation)
{
    // The expected values add up from independent parts: 0x100 comes with OnOffSwitch, 0x001 with
    // PushSwitch and MenuSwitch, and 0x200 whenever "automatable" is absent. So an OnOffSwitch
    // without it gives 0x100 + 0x200 = 0x300, and a MenuSwitch 0x001 + 0x200 = 0x201.
    const struct
    {
        const char* type;
        const char* flags;
        uint32 expected;
    } cases[] = {
        {"OnOffSwitch", "", 0x300},      {"OnOffSwitch", "automatable", 0x100}, {"Knob", "automatable", 0},
        {"Knob", "", 0x200},             {"PushSwitch", "automatable", 0x001},  {"MenuSwitch", "", 0x201},
        {"Fader", "automatable", 0},
    };
    for (const auto& c : cases)
    {
        PRemoteItem* item = makeItem("P/Q", "Top/A", "gain", c.type, c.flags);
        std::optional<UniValueAddress> address = PContextRemote::makeItemAddress(item);
        ASSERT_TRUE(address) << c.type;
        EXPECT_EQ(address->flags, c.expected) << c.type << " " << c.flags;
        EXPECT_EQ(address->channel, -1);
        EXPECT_EQ(address->device, 0);
        EXPECT_EQ(address->tag, -1);
        // Bars separate the three paths while slashes stay inside them, which is what lets
        // getUserPath cut the name apart again.
        EXPECT_EQ(RemoteText::utf8Of(address->valueName), "context:P/Q|Top/A|gain");
        item->releaseRef();
    }
    // The user path is the text between "context:" and the first bar. A null expectation means no
    // result: the path is empty, the bar is missing or the prefix is another one. "context:A|"
    // still yields "A", so nothing needs to follow the bar.
    const struct
    {
        const char* name;
        const char* userPath;
    } paths[] = {{"context:P/Q|Top|v", "P/Q"}, {"context:|Top|v", nullptr}, {"context:P", nullptr},
                 {"quickControls:x", nullptr}, {"context:A|", "A"}};
    for (const auto& p : paths)
    {
        std::optional<std::string> userPath = PContextRemote::getUserPath(UniValueAddress(p.name, -1, 0, 0));
        EXPECT_EQ(userPath.has_value(), p.userPath != nullptr) << p.name;
        if (userPath && p.userPath) EXPECT_EQ(*userPath, p.userPath) << p.name;
    }
}

TEST_F(ContextRemoteTest, ABankOfTwoLevelsStartsWithTheValueEntriesOfItsParent)
{
    makeRemote();
    remote->selectBankForUserPath("P");
    PRemoteItem* knob = item("P", "gain");
    const UniControlData seven = control(0xB0, 7);
    // The parent needs its assignment before "P/Q" is first selected, because the new bank takes
    // over the parent's entries when it is created. The check that "P/Q" is not yet found guards
    // this order.
    remote->assignControl(&seven, knob);
    ASSERT_EQ(rowName("P", 0), "context:P|Top|gain");
    ASSERT_LT(remote->findBankByName("P/Q"), 0);
    remote->selectBankForUserPath("P/Q");
    ASSERT_GE(remote->findBankByName("P/Q"), 0);
    EXPECT_EQ(text8(remote->getActiveBank()->getName()), "P/Q");
    EXPECT_EQ(rowName("P/Q", 0), "context:P|Top|gain") << "seeded with the parent's value entries";
    // A deeper path creates the missing levels first.
    remote->selectBankForUserPath("X/Y/Z");
    EXPECT_GE(remote->findBankByName("X"), 0);
    EXPECT_GE(remote->findBankByName("X/Y"), 0);
    // Without views the current user path is none: nothing changes, force rebinds.
    remote->followContext(false);
    EXPECT_EQ(text8(remote->getActiveBank()->getName()), "X/Y/Z");
    remote->followContext(true);
    EXPECT_EQ(text8(remote->getActiveBank()->getName()), "X/Y/Z");
}

TEST_F(ContextRemoteTest, LearningThroughTheLoopbackAddsNumberedControlsAndAssignsThem)
{
    makeRemote();
    remote->selectBankForUserPath("P");
    PRemoteItem* first = item("P", "gain");
    PRemoteItem* second = item("P", "pan");
    // Setup mode comes first, then the item to learn for, then the MIDI messages; the item
    // selected last is the one the learned control is assigned to.
    ASSERT_EQ(remote->remoteSetupActivated(true), 0);
    ASSERT_EQ(remote->remoteItemSelected(first), 0);
    // The same message twice names the control.
    surfaceSends({0xB0, 20, 64});
    // The values 64 and 65 differ, but status 0xB0 and controller 20 agree, and those two are what
    // the learned entry keeps.
    surfaceSends({0xB0, 20, 65});
    // The analyzer works from the idle pass, for which it is registered until setup mode ends, so
    // a pass has to run between the sends and the checks.
    idlePass();
    PUniRemoteControlMap* map = remote->getControlMap();
    ASSERT_EQ(map->count(), 1);
    const UniControlData& learned = map->getEntry(0)->getData();
    EXPECT_EQ(text8(learned.name), "Remote Item 1");
    EXPECT_EQ(learned.status, 0xB0);
    EXPECT_EQ(learned.address, 20);
    EXPECT_EQ(learned.maxValue, 127u);
    EXPECT_TRUE(learned.flags & PUniRemoteControlEntry::kReceive);
    EXPECT_EQ(rowName("P", 0), "context:P|Top|gain");
    EXPECT_FALSE(remote->getLearnTarget()) << "learning ends with the assignment";
    // A learned control is shown on the overlay's current item; one assigned
    // to a given item is shown on it.
    auto* object = new PRemoteControlDescription(map->getEntry(0));
    EXPECT_EQ(remote->assignRemoteObject(first, object), 0);
    // The test gives up its reference right after the assignment, so the checks below read what
    // the item itself holds on to.
    object->releaseRef();
    ASSERT_NE(first->getAssignment(), nullptr);
    EXPECT_EQ(text8(first->getAssignment()->getName()), "Remote Item 1");
    EXPECT_TRUE(remote->isAssignedToItem(first, first->getAssignment()));
    EXPECT_TRUE(remote->isAssignedInUserPath(first->getAssignment(), "P"));
    EXPECT_FALSE(remote->isAssignedInUserPath(first->getAssignment(), "R"));

    // Learning ended with the first assignment, so a new target must be selected before the next
    // control can be learned.
    ASSERT_EQ(remote->remoteItemSelected(second), 0);
    surfaceSends({0x90, 60, 100});
    surfaceSends({0x90, 60, 100});
    idlePass();
    ASSERT_EQ(map->count(), 2);
    EXPECT_EQ(text8(map->getEntry(1)->getData().name), "Remote Item 2");
    EXPECT_EQ(map->getEntry(1)->getData().maxValue, 1u) << "a note is on or off";
    // The second control in the map fills the second row of the bank: rows follow the order of the
    // controls in the map, not the order of the items.
    EXPECT_EQ(rowName("P", 1), "context:P|Top|pan");

    // Learning the control that already drives the item only ends learning.
    remote->remoteItemSelected(first);
    learn(control(0xB0, 20));
    EXPECT_FALSE(remote->getLearnTarget());
    EXPECT_EQ(map->count(), 2);

    // Maxima of the other kinds.
    const struct
    {
        UniControlData data;
        uint32 maximum;
    } kinds[] = {{control(0xE0, 0), 16383}, {control(0xB0, 3, PUniRemoteControlEntry::k14Bit), 16383},
                 {control(0x80, 61), 1}, {control(0xD0, 0), 127}};
    for (const auto& k : kinds)
    {
        // A target is selected again for each kind, since the previous assignment ended learning.
        // None of these controls is in the map yet (note 61, not the learned 60), so each adds an
        // entry and the last entry is the one to check.
        remote->remoteItemSelected(item("P", "other"));
        learn(k.data);
        EXPECT_EQ(map->getEntry(map->count() - 1)->getData().maxValue, k.maximum) << int(k.data.status);
    }
    remote->remoteSetupActivated(false);
    EXPECT_FALSE(remote->getAnalyzer()->isIdleRegistered());
}

TEST_F(ContextRemoteTest, MovingAnItemToAnotherControlClearsTheOldRow)
{
    makeRemote();
    remote->selectBankForUserPath("P");
    PRemoteItem* knob = item("P", "gain");
    PRemoteItem* other = item("P", "pan");
    // The six controls are new and arrive in order, so address n lands in row n. The other item
    // moves along with each assignment and ends on row 5, while knob stays on row 3.
    for (uint16 address = 0; address < 6; ++address)
    {
        const UniControlData data = control(0xB0, address);
        remote->assignControl(&data, address == 3 ? knob : other);
    }
    ASSERT_EQ(rowName("P", 3), "context:P|Top|gain");
    const UniControlData five = control(0xB0, 5);
    // Row 5 belongs to the other item at this point. The assignment therefore has to do two
    // things: empty knob's old row 3 and put knob in place of the previous value in row 5.
    remote->assignControl(&five, knob);
    EXPECT_EQ(rowName("P", 3), "");
    EXPECT_EQ(rowName("P", 5), "context:P|Top|gain");
    // Resetting an item that is not assigned changes nothing.
    PRemoteItem* loose = item("P", "loose");
    // An unassigned item still gives 0, the same result as a real reset; of the calls here, just
    // the one with a null item returns 1.
    EXPECT_EQ(remote->resetAssignment(loose), 0);
    EXPECT_EQ(rowName("P", 5), "context:P|Top|gain");
    EXPECT_EQ(remote->resetAssignment(knob), 0);
    EXPECT_EQ(rowName("P", 5), "");
    EXPECT_EQ(remote->resetAssignment(nullptr), 1);
}

TEST_F(ContextRemoteTest, LearningStopsAddingControlsWhenTheTableIsFull)
{
    makeRemote();
    remote->selectBankForUserPath("P");
    PRemoteItem* knob = item("P", "gain");
    // A control that is already in the table is reused rather than added, so each pass needs its
    // own combination. The address runs from 0 to 127 and the channel goes up after each 128: n =
    // 130 gives channel 1, address 2. With 1,024 controls the last is channel 7, address 127, and
    // the status stays 0xB0.
    for (int32 n = 0; n < PUniRemoteControlMap::kMaxControls; ++n)
    {
        const UniControlData data = control(uint8(0xB0), uint16(n % 128), 0);
        UniControlData distinct = data;
        distinct.channel = uint8(n / 128);
        distinct.status = n / 128 < 16 ? 0xB0 : 0x90;
        remote->assignControl(&distinct, knob);
    }
    ASSERT_EQ(remote->getControlMap()->count(), PUniRemoteControlMap::kMaxControls);
    // Knob has moved from control to control through the loop, so it sits on one row now. A
    // negative row would mean it was not found, and comparing two such results later would prove
    // nothing.
    const int32 before = PContextRemote::findRowOfAddress(remote->getActiveBank(), *PContextRemote::makeItemAddress(knob));
    ASSERT_GE(before, 0);
    // Pitch bend on channel 15 matches none of the controls added above, so assigning it would
    // need a new entry in the full table.
    UniControlData extra = control(0xE0, 0);
    extra.channel = 15;
    remote->assignControl(&extra, knob);
    EXPECT_EQ(remote->getControlMap()->count(), PUniRemoteControlMap::kMaxControls);
    EXPECT_EQ(PContextRemote::findRowOfAddress(remote->getActiveBank(), *PContextRemote::makeItemAddress(knob)), before)
        << "the item keeps its old assignment";
}

TEST(ContextRemoteFilter, AssignedControlsAndTheirPartnersMatch)
{
    // An entry holds the status without its channel, then the channel, then the address; {0x90, 1,
    // 60} is note 60 on channel 1, which arrives with the status byte 0x91.
    const std::vector<PContextRemote::FilterEntry> filter = {{0xB0, 0, 20}, {0x90, 1, 60}, {0xE0, 2, 0}};
    const struct
    {
        uint8 status;
        uint8 data1;
        // Controller 52 matches because it is 20 + 32, the low-order partner of controller 20 in
        // 14-bit MIDI. Note-off 0x81 matches the assigned note-on of the same channel and key.
        // Pitch bend matches whatever its first data byte is, so 0xE2 passes with 5, while 0xE0
        // fails on the channel.
        bool matches;
    } cases[] = {
        {0xB0, 20, true},  {0xB0, 52, true},  {0xB0, 21, false}, {0xB1, 20, false}, {0x91, 60, true},
        {0x81, 60, true},  {0x91, 61, false}, {0xE2, 5, true},   {0xE0, 5, false},  {0xC0, 20, false},
    };
    for (const auto& c : cases)
    {
        auto* event = new PMidiEvent;
        event->setStatusByte(c.status);
        event->setData1(c.data1);
        EXPECT_EQ(PContextRemote::filterMatches(filter, *event), c.matches) << std::hex << int(c.status) << " " << int(c.data1);
        event->releaseRef();
    }
}

TEST_F(ContextRemoteTest, RemoteObjectsAreListedSortedAndRenamedUniquely)
{
    makeRemote();
    PUniRemoteControlMap* map = remote->getControlMap();
    // Added in reverse alphabetical order, so that a list in map order would fail the checks
    // below.
    map->addNewEntry("Zeta", 0xB0, 0, 1, 127, 1);
    map->addNewEntry("Alpha", 0xB0, 0, 2, 127, 1);
    CmArray list;
    EXPECT_EQ(list.ownership, 0);
    EXPECT_EQ(remote->collectRemoteObjects(list), 0);
    // The call switches the array to owning its contents, which is why the test releases none of
    // the descriptions. The pointers taken from it below are good only as long as list lives.
    EXPECT_EQ(list.ownership, 1);
    ASSERT_EQ(list.count(), 2);
    auto* first = static_cast<PRemoteControlDescription*>(list.at(0));
    auto* second = static_cast<PRemoteControlDescription*>(list.at(1));
    EXPECT_EQ(text8(first->getName()), "Alpha");
    EXPECT_EQ(text8(second->getName()), "Zeta");
    // Renaming an object to the name it already has succeeds; the clash test must not count the
    // object itself. A name held by another entry gives 1 and leaves the old name.
    EXPECT_EQ(remote->renameRemoteObject(first, "Alpha"), 0);
    EXPECT_EQ(remote->renameRemoteObject(first, "Zeta"), 1);
    EXPECT_EQ(text8(first->getName()), "Alpha");
    EXPECT_EQ(remote->renameRemoteObject(first, "Beta"), 0);
    // Alpha was added second, so it is still entry 1 of the map: sorting affects the collected
    // list, not the map, and the rename reaches the map entry behind the description.
    EXPECT_EQ(text8(map->getEntry(1)->getData().name), "Beta");
    EXPECT_EQ(remote->renameRemoteObject(nullptr, "x"), 1);
}

TEST_F(ContextRemoteTest, OnTheMergedInputOnlyAssignedControlsAreWithheld)
{
    auto* merged = new PMergedMidiInput;
    ASSERT_TRUE(studio->addDevice(merged, 0));
    // makeRemote is not used here because it would connect the remote straight to the surface, and
    // this test needs the merged input.
    remote = new PContextRemote(uniqueName("Context Remote").c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    ASSERT_TRUE(remote->activatePorts());
    remote->updateMergedFlag();
    ASSERT_TRUE(remote->isInputMerged()) << "a new context remote listens to all inputs";
    remote->selectBankForUserPath("P");
    PRemoteItem* knob = item("P", "gain");
    PRemoteItem* note = item("P", "mute", "OnOffSwitch");
    const UniControlData twenty = control(0xB0, 20);
    const UniControlData c60 = control(0x90, 60);
    remote->assignControl(&twenty, knob);
    remote->assignControl(&c60, note);
    const struct
    {
        Bytes bytes;
        bool withheld;
    } cases[] = {
        {{0xB0, 20, 1}, true},  {{0xB0, 52, 1}, true},  {{0xB0, 21, 1}, false}, {{0x80, 60, 0}, true},
        {{0x90, 60, 9}, true},  {{0x90, 61, 9}, false}, {{0xF8}, false},        {{0xB1, 20, 1}, false},
    };
    // Calls receive directly and returns its verdict, true meaning withheld. Missing data bytes
    // are filled with 0, so the one-byte clock message 0xF8 can go through the same path.
    auto deliver = [&](const Bytes& bytes) {
        auto* event = new PMidiEvent(bytes[0], bytes.size() > 1 ? bytes[1] : 0, bytes.size() > 2 ? bytes[2] : 0);
        const bool withheld = remote->receive(0, event);
        event->releaseRef();
        return withheld;
    };
    for (const auto& c : cases)
        EXPECT_EQ(deliver(c.bytes), c.withheld) << std::hex << int(c.bytes[0]) << " " << int(c.bytes.size() > 1 ? c.bytes[1] : 0);
    // While the setup mode is on every channel message is the remote's.
    remote->remoteSetupActivated(true);
    // Controller 21 was let through in the table above; setup mode alone makes the difference. The
    // clock message 0xF8 has no channel and passes even now.
    EXPECT_TRUE(deliver({0xB0, 21, 1}));
    EXPECT_TRUE(deliver({0xC3, 1, 0}));
    EXPECT_FALSE(deliver({0xF8}));
    remote->remoteSetupActivated(false);
    EXPECT_FALSE(deliver({0xB0, 21, 1}));
    // Another bank withholds only what it assigns.
    remote->selectBankForUserPath("R");
    // Bank R has no entry for controller 20. The delivery follows the bank switch without an idle
    // pass in between, and going back to P restores the old answer.
    EXPECT_FALSE(deliver({0xB0, 20, 1}));
    remote->selectBankForUserPath("P");
    EXPECT_TRUE(deliver({0xB0, 20, 1}));
    idlePass();
    remote->deactivatePorts();
    // P is still the active bank and still holds the assignment, but a remote with inactive ports
    // withholds nothing.
    EXPECT_FALSE(deliver({0xB0, 20, 1}));
    studio->removeDevice(remote);
    remote = nullptr;
    studio->removeDevice(merged);
}

TEST_F(ContextRemoteTest, TheStoredDescriptionComesBackAtTheNextActivation)
{
    // The name is kept in a variable because the preferences are looked up by device name: the
    // second remote finds the stored path only under the same one.
    const std::string name = uniqueName("Context Remote");
    remote = new PContextRemote(name.c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    ASSERT_TRUE(remote->activatePorts());
    remote->selectBankForUserPath("P");
    const UniControlData twenty = control(0xB0, 20);
    remote->assignControl(&twenty, item("P", "gain"));
    remote->storeDeviceSettings();
    ASSERT_NE(PStudio::getPreferenceObject(name.c_str(), "RemoteScript", "FNPath"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(settings.get() / "ContextController.xml"));
    studio->removeDevice(remote);
    idlePass();

    remote = new PContextRemote(name.c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    // Guards the precondition of the rest: if adding the device had changed its name, the lookup
    // by name would miss the stored path.
    ASSERT_EQ(remote->getDeviceName(), name);
    ASSERT_NE(PStudio::getPreferenceObject(name.c_str(), "RemoteScript", "FNPath"), nullptr);
    {
        FNPath again(*static_cast<FNPath*>(PStudio::getPreferenceObject(name.c_str(), "RemoteScript", "FNPath")));
        // A separate remote outside the studio imports the stored file first. If this passes and
        // the checks after activation fail, the fault lies in the activation and not in the file.
        auto* probe = new PContextRemote("probe");
        EXPECT_TRUE(probe->importDescription(again));
        probe->releaseRef();
    }
    ASSERT_TRUE(remote->activatePorts());
    ASSERT_EQ(remote->getControlMap()->count(), 1);
    EXPECT_EQ(text8(remote->getControlMap()->getEntry(0)->getData().name), "Remote Item 1");
    EXPECT_EQ(rowName("P", 0), "context:P|Top|gain");
}

TEST_F(ContextRemoteTest, ThePortChosenInTheInputMenuIsStoredAndListenedTo)
{
    // The menu names system ports by their registered numbers.
    struct Registering
    {
        // Tied to the scope so that registering is switched off again even when a failing ASSERT
        // leaves the test early.
        Registering() { PMidiSystem::instance().setRegistering(true); }
        ~Registering() { PMidiSystem::instance().setRegistering(false); }
    } registering;
    auto* merged = new PMergedMidiInput;
    ASSERT_TRUE(studio->addDevice(merged, 0));
    remote = new PContextRemote(uniqueName("Context Remote").c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    ASSERT_TRUE(remote->activatePorts());
    UValue* value = remote->findValueByPath("inputPort");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(remote->findValueByPath("inputPort"), value) << "made once";
    EXPECT_EQ(value->getTag(), PContextRemote::kInputPortTag);
    auto* menu = remote->peekInputPortValue();
    ASSERT_EQ(static_cast<UValue*>(menu), value);
    Veltraxon::String text;
    menu->getPortText(merged->getOutputPort(0), text);
    EXPECT_EQ(text8(text), "All Available Inputs");
    text.assign("");
    menu->getPortText(surfaceSource(), text);
    EXPECT_NE(text8(text), "All Available Inputs");

    PPort* input = remote->getInputPort(0);
    // Asking for exactly one connection as well as the right port shows that a new choice replaces
    // the old connection instead of adding to it.
    auto listensTo = [&](PPort* port) { return input->getConnectionCount() == 1 && input->getConnection(0) == port; };
    ASSERT_TRUE(listensTo(merged->getOutputPort(0))) << "all inputs by default";
    auto choose = [&](PPort* port) {
        // The port is set before the edit is signalled, so whoever reacts to the signal already
        // finds the new choice.
        menu->selectPort(port);
        menu->signalEdit();
    };
    choose(surfaceSource());
    EXPECT_TRUE(listensTo(surfaceSource())) << "restarted on the chosen port";
    EXPECT_EQ(remote->getPortChoice(true), std::make_pair(kSurfaceOut.device, kSurfaceOut.port));
    EXPECT_TRUE(remote->isContextActive());

    // The port it listens to already: nothing is stored, nothing restarts.
    remote->setPreference("InputDevice", new CmString("kept"));
    choose(surfaceSource());
    EXPECT_EQ(remote->getPortChoice(true).first, "kept");
    EXPECT_TRUE(listensTo(surfaceSource()));

    // A null port is a choice of its own: it is stored as "Not Connected" for both device and
    // port, and the input ends up without any connection.
    choose(nullptr);
    EXPECT_EQ(remote->getPortChoice(true), std::make_pair(std::string("Not Connected"), std::string("Not Connected")));
    EXPECT_EQ(input->getConnectionCount(), 0);
    choose(merged->getOutputPort(0));
    EXPECT_TRUE(listensTo(merged->getOutputPort(0)));
    remote->deactivatePorts();
    studio->removeDevice(remote);
    remote = nullptr;
    studio->removeDevice(merged);
}
