// The studio's stored data: the device list in the preferences, and the device
// states of a project in the attribute and the binary form, with the states of
// devices that are not present kept and written back unchanged.

#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/studio/pstudiosetup.h"
#include "studiotesting.h"

#include <gtest/gtest.h>

using namespace DeviceTesting;
using namespace StudioTesting;

namespace
{

using Bytes = std::vector<uint8>;

// The defaulted comparison checks the identity and the block together, so comparing two vectors of
// entries checks order, names and bytes at once.
struct Entry
{
    std::string identity;
    Bytes data;
    bool operator==(const Entry& other) const = default;
};

// The binary device states as entries; `count` is the stored count.
std::vector<Entry> entriesOf(FMemoryStream& stream, int32& count)
{
    // Entries read before a failure are still returned, so the vector can be shorter than `count`.
    // That is why the tests check the count and the vector's size separately.
    std::vector<Entry> entries;
    // The stream still stands where the last write or read left it.
    stream.seek(0, 0);
    // Overwrites whatever the caller's variable held from an earlier call, so a stale count cannot
    // pass for this stream's.
    count = -1;
    if (!stream.readInt32(count)) return entries;
    for (int32 i = 0; i < count; ++i)
    {
        FString identity;
        if (!identity.readBinary(stream)) break;
        identity.toMultiByte();
        int32 size = 0;
        if (!stream.readInt32(size)) break;
        // A size of 0 gives an empty block and skips the raw read. Such an entry is still listed.
        Bytes data(static_cast<size_t>(size));
        if (size > 0 && stream.readRaw(data.data(), size) != size) break;
        entries.push_back({identity.text8(), data});
    }
    return entries;
}

// The stream comes back even when the write fails, so the answer travels separately in `written`.
// The caller has to release the stream in both cases.
FMemoryStream* writeStates(PStudio* studio, bool& written)
{
    auto* stream = new FMemoryStream;
    FNewArchive archive(stream, true);
    written = studio->writeDeviceStates(archive);
    return stream;
}

// Rewinds first, so one stream can be inspected with entriesOf() and then read into the studio, or
// read several times.
bool readStates(PStudio* studio, FMemoryStream& stream)
{
    stream.seek(0, 0);
    FNewArchive archive(&stream, false);
    return studio->readDeviceStates(archive);
}

// A stream of hand-made entries.
class StateStream
{
public:
    // The count is written as given and never checked against the entries appended afterwards, so
    // a stream can promise more entries than it holds.
    explicit StateStream(int32 count) { stream->writeInt32(count); }
    ~StateStream() { stream->releaseRef(); }
    // A copy would share the pointer, and both destructors would release the one reference.
    StateStream(const StateStream&) = delete;
    StateStream& operator=(const StateStream&) = delete;

    StateStream& identity(const char8* text)
    {
        FString(text).writeBinary(*stream);
        return *this;
    }
    // The stored size and the bytes are separate arguments so that they can disagree: block(1000,
    // {1, 2}) writes the size 1000 followed by two bytes.
    StateStream& block(int32 size, const Bytes& bytes)
    {
        stream->writeInt32(size);
        if (!bytes.empty()) stream->writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
        return *this;
    }

    // Member initialisers run before the constructor's body, so the stream exists when the count
    // is written into it.
    FMemoryStream* stream = new FMemoryStream;
};

} // namespace

using StudioStateTest = StudioTest;

// Goes through a whole cycle: write, lose a device, read, write again, and add the device back.
// "Plain" has no kProjectState flag, so three devices give a stored count of 2.
TEST_F(StudioStateTest, AMissingDevicesBinaryStateIsKeptAndWrittenBackUnchanged)
{
    StudioDevice* synth = add("Synth", PStudio::kProjectState);
    StudioDevice* keys = add("Keys", PStudio::kProjectState);
    add("Plain");
    synth->level = 7;
    keys->level = 3;
    bool written = false;
    FMemoryStream* first = writeStates(studio, written);
    ASSERT_TRUE(written);
    int32 count = 0;
    std::vector<Entry> stored = entriesOf(*first, count);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].identity, "Synth");
    EXPECT_EQ(stored[1].identity, "Keys");

    // The project comes back without "Keys": its state is kept.
    studio->removeDevice(keys);
    // Cleared so that the 7 expected below can have come only from the stream.
    synth->level = 0;
    ASSERT_TRUE(readStates(studio, *first));
    EXPECT_EQ(synth->level, 7);
    ASSERT_EQ(studio->countKeptStates(), 1);
    EXPECT_EQ(std::string(studio->getKeptState(0)->getIdentity().text8()), "Keys");

    // Saving again writes it back byte for byte.
    FMemoryStream* second = writeStates(studio, written);
    ASSERT_TRUE(written);
    std::vector<Entry> again = entriesOf(*second, count);
    EXPECT_EQ(count, 2);
    // Compares with the entries of the first write, so the kept block must match in content and
    // also keep its place after "Synth".
    EXPECT_EQ(again, stored);

    // A device of that identity added while the devices are started gets it.
    studio->startDevices();
    // The handover happens inside addDevice() because the devices are already started. The level
    // goes from its default 0 to the stored 3, and the kept entry is used up.
    StudioDevice* back = add("Keys", PStudio::kProjectState);
    EXPECT_EQ(back->level, 3);
    EXPECT_EQ(studio->countKeptStates(), 0);
    first->releaseRef();
    second->releaseRef();
}

// The counterpart of the handover above: here the device returns while the studio is stopped, so
// its state is still kept when the next write begins.
TEST_F(StudioStateTest, AKeptStateIsPrunedWhenItsDeviceIsBackBeforeABinaryWrite)
{
    StudioDevice* keys = add("Keys", PStudio::kProjectState);
    keys->level = 5;
    bool written = false;
    FMemoryStream* stream = writeStates(studio, written);
    // This extra reference keeps the device alive through removeDevice(). The addDevice() below
    // takes it over, just as the fixture's add() leaves its own reference with the studio.
    keys->retain();
    studio->removeDevice(keys);
    ASSERT_TRUE(readStates(studio, *stream));
    ASSERT_EQ(studio->countKeptStates(), 1);
    // Back while the devices are stopped: nothing hands the state over, but
    // the next write drops it rather than writing the identity twice.
    ASSERT_TRUE(studio->addDevice(keys, 0));
    FMemoryStream* next = writeStates(studio, written);
    int32 count = 0;
    std::vector<Entry> entries = entriesOf(*next, count);
    // A count of 2 here would mean that "Keys" was written once by the device and once more from
    // the kept state.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(studio->countKeptStates(), 0);
    stream->releaseRef();
    next->releaseRef();
}

// A project's device states read back: each device ends its restore once,
// and only when every device has its state again (the mixer closes its
// progress there).
TEST_F(StudioStateTest, EachRestoredDeviceEndsItsRestoreOnceAllAreBack)
{
    // The studio holds the devices in the order they are added, and "Synth" comes before "Keys".
    // The check on `seen` depends on that order.
    StudioDevice* synth = add("Synth", PStudio::kProjectState);
    StudioDevice* keys = add("Keys", PStudio::kProjectState);
    StudioDevice* plain = add("Plain", 0);
    synth->level = 7;
    keys->level = 3;
    auto* attributes = new FAttributes;
    ASSERT_TRUE(studio->storeAttributes(*attributes));
    synth->level = 0;
    keys->level = 0;
    std::vector<int32> seen;
    // Records the level of the other device at the moment "Synth" is told that its restore is
    // done. Had that call come straight after the restore of "Synth", the recorded value would be
    // 0, as "Keys" would not have been read yet.
    synth->onRestoreDone = [&] { seen.push_back(keys->level); };
    // The same attributes were just written, and their lists are read from a current position, so
    // they go back to the start before the restore.
    attributes->rewindLists();
    ASSERT_TRUE(studio->restoreAttributes(*attributes));
    EXPECT_EQ(synth->restoresDone, 1);
    EXPECT_EQ(keys->restoresDone, 1);
    EXPECT_EQ(plain->restoresDone, 0) << "a device without project state restores nothing";
    // One element also proves that the callback ran once.
    EXPECT_EQ(seen, std::vector<int32>{3}) << "the first device ends after the last one is back";
    attributes->releaseRef();
}

// In this form "StoredDevices" lists the identities, and the state of a device lies in
// sub-attributes named after its identity. A kept state holds on to those sub-attributes instead
// of a block of bytes.
TEST_F(StudioStateTest, AMissingDevicesAttributeStateIsKeptInItsForm)
{
    StudioDevice* synth = add("Synth", PStudio::kProjectState);
    StudioDevice* keys = add("Keys", PStudio::kProjectState);
    synth->level = 7;
    keys->level = 3;
    auto* attributes = new FAttributes;
    ASSERT_TRUE(studio->storeAttributes(*attributes));
    EXPECT_EQ(attributes->getListCount("StoredDevices"), 2);
    ASSERT_NE(attributes->getSubAttributes("Keys"), nullptr);
    EXPECT_EQ(attributes->getSubAttributes("Keys")->getInt64Value("Level"), 3);

    studio->removeDevice(keys);
    synth->level = 0;
    attributes->rewindLists();
    ASSERT_TRUE(studio->restoreAttributes(*attributes));
    EXPECT_EQ(synth->level, 7);
    ASSERT_EQ(studio->countKeptStates(), 1);
    // Non-null attributes tell a state kept from this form from one kept as binary data.
    EXPECT_NE(studio->getKeptState(0)->getAttributes(), nullptr);

    // Saved again in the attribute form: the kept list is written unchanged.
    auto* again = new FAttributes;
    ASSERT_TRUE(studio->storeAttributes(*again));
    Veltraxon::String identity;
    std::vector<std::string> identities;
    // Reads the list to its end. The present device comes first and the kept one after it.
    while (again->nextString("StoredDevices", identity))
        identities.push_back(text8(identity));
    EXPECT_EQ(identities, (std::vector<std::string>{"Synth", "Keys"}));
    ASSERT_NE(again->getSubAttributes("Keys"), nullptr);
    EXPECT_EQ(again->getSubAttributes("Keys")->getInt64Value("Level"), 3);

    // A binary write drops the attribute form's state.
    bool written = false;
    // Bytes cannot be made from kept attributes, so the write leaves "Keys" out and the studio
    // forgets the state: one entry is written and none stays kept.
    FMemoryStream* stream = writeStates(studio, written);
    int32 count = 0;
    std::vector<Entry> entries = entriesOf(*stream, count);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].identity, "Synth");
    EXPECT_EQ(studio->countKeptStates(), 0);
    stream->releaseRef();
    again->releaseRef();
    attributes->releaseRef();
}

// The two forms differ here: storing attributes skips a binary kept state but leaves it with the
// studio, whereas a binary write discards a state kept as attributes.
TEST_F(StudioStateTest, ABinaryKeptStateIsNotWrittenIntoTheAttributeForm)
{
    StudioDevice* keys = add("Keys", PStudio::kProjectState);
    bool written = false;
    // The level is still 0 in this write. The test is about where the state goes, not about its
    // value.
    FMemoryStream* stream = writeStates(studio, written);
    studio->removeDevice(keys);
    ASSERT_TRUE(readStates(studio, *stream));
    ASSERT_EQ(studio->countKeptStates(), 1);
    auto* attributes = new FAttributes;
    ASSERT_TRUE(studio->storeAttributes(*attributes));
    EXPECT_EQ(attributes->getListCount("StoredDevices"), 0);
    EXPECT_EQ(attributes->getSubAttributes("Keys"), nullptr);
    // It stays kept for the next binary save.
    EXPECT_EQ(studio->countKeptStates(), 1);
    attributes->releaseRef();
    stream->releaseRef();
}

// Two different reasons lead to the same result: "Failed" has the project flag but did not start,
// and "Outside" runs but lacks the flag. Of three devices one is stored, in both forms.
TEST_F(StudioStateTest, DevicesThatFailedToStartOrAreNotOfTheProjectAreLeftOut)
{
    StudioDevice* failed = add("Failed", PStudio::kProjectState);
    // Has to be set before startDevices(), since that is when activatePorts() looks at it.
    failed->failActivate = true;
    studio->startDevices();
    ASSERT_NE(failed->getNodeFlags() & PStudio::kFailedToStart, 0u);
    StudioDevice* good = add("Good", PStudio::kProjectState);
    add("Outside");
    good->level = 4;
    // A value that neither of the restores below carries, so any restore that reached the device
    // would show.
    failed->level = 9;

    bool written = false;
    FMemoryStream* stream = writeStates(studio, written);
    int32 count = 0;
    std::vector<Entry> entries = entriesOf(*stream, count);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].identity, "Good");
    auto* attributes = new FAttributes;
    ASSERT_TRUE(studio->storeAttributes(*attributes));
    EXPECT_EQ(attributes->getListCount("StoredDevices"), 1);
    EXPECT_EQ(attributes->getSubAttributes("Failed"), nullptr);

    // Restoring passes over the failed device in both forms.
    auto* foreign = new FAttributes;
    // The identity is listed and has a state, so the entry is complete and is passed over because
    // of the device alone.
    foreign->addStringAsWide("StoredDevices", "Failed");
    auto* state = new FAttributes;
    state->setInt("Level", 1);
    foreign->setObject("Failed", state, 1);
    ASSERT_TRUE(studio->restoreAttributes(*foreign));
    EXPECT_EQ(failed->level, 9);
    StateStream hand(1);
    // Four bytes are announced and four follow, so the size check has nothing to object to and
    // reading can answer true.
    hand.identity("Failed").block(4, Bytes{1, 2, 3, 4});
    ASSERT_TRUE(readStates(studio, *hand.stream));
    EXPECT_EQ(failed->level, 9);
    // The device is present even though it failed, so its state is neither applied nor kept as
    // that of a missing one.
    EXPECT_EQ(studio->countKeptStates(), 0);
    foreign->releaseRef();
    attributes->releaseRef();
    stream->releaseRef();
}

// The list is worked through in order: the first "Synth" takes the device, the second finds it
// already taken, "Gone" has no device, and "No List" has neither a device nor sub-attributes.
TEST_F(StudioStateTest, AnIdentityNamedTwiceMatchesTheDeviceOnce)
{
    StudioDevice* synth = add("Synth", PStudio::kProjectState);
    auto* attributes = new FAttributes;
    attributes->addStringAsWide("StoredDevices", "Synth");
    attributes->addStringAsWide("StoredDevices", "Synth");
    attributes->addStringAsWide("StoredDevices", "Gone");
    attributes->addStringAsWide("StoredDevices", "No List");
    auto* state = new FAttributes;
    // The device fills the attributes itself first, so that what PDevice stores is there too. Then
    // the level is replaced by 6, which the device does not have yet.
    ASSERT_TRUE(synth->storeAttributes(*state));
    state->setInt("Level", 6);
    attributes->setObject("Synth", state, 1);
    auto* gone = new FAttributes;
    gone->setInt("Level", 2);
    attributes->setObject("Gone", gone, 1);
    ASSERT_TRUE(studio->restoreAttributes(*attributes));
    EXPECT_EQ(synth->level, 6);
    // The second "Synth" and "Gone" are kept; "No List" has nothing to keep.
    ASSERT_EQ(studio->countKeptStates(), 2);
    EXPECT_EQ(std::string(studio->getKeptState(0)->getIdentity().text8()), "Synth");
    EXPECT_EQ(std::string(studio->getKeptState(1)->getIdentity().text8()), "Gone");
    attributes->releaseRef();

    // A device whose restore fails makes the answer false.
    synth->failLoad = true;
    auto* failing = new FAttributes;
    auto* failingState = new FAttributes;
    // Has to run before failSave is set below, or the device would report a failed store.
    synth->storeAttributes(*failingState);
    failing->setObject("Synth", failingState, 1);
    // The two states kept by the earlier restore survive this failing one, as the store below
    // shows.
    EXPECT_FALSE(studio->restoreAttributes(*failing));
    failing->releaseRef();
    // And a device whose store fails is left out of the attribute form.
    synth->failSave = true;
    auto* stored = new FAttributes;
    // A failed store of one device does not change the answer here, unlike in the binary form,
    // where a failing save makes writeDeviceStates() answer false.
    EXPECT_TRUE(studio->storeAttributes(*stored));
    // Only the two kept states are written; the kept "Synth" is the one read.
    EXPECT_EQ(stored->getListCount("StoredDevices"), 2);
    ASSERT_NE(stored->getSubAttributes("Synth"), nullptr);
    EXPECT_EQ(stored->getSubAttributes("Synth")->getInt64Value("Level"), 6);
    EXPECT_EQ(stored->getSubAttributes("Gone")->getInt64Value("Level"), 2);
    stored->releaseRef();
}

// Malformed streams are run from a table first, then failures raised by the devices themselves.
// What was applied before a failure stays applied; nothing is rolled back.
TEST_F(StudioStateTest, ReadingTheBinaryFormChecksEverySizeAndStopsAtTheFirstFailure)
{
    StudioDevice* synth = add("Synth", PStudio::kProjectState);
    StudioDevice* keys = add("Keys", PStudio::kProjectState);
    bool written = false;
    synth->level = 11;
    FMemoryStream* good = writeStates(studio, written);
    int32 count = 0;
    const std::vector<Entry> entries = entriesOf(*good, count);
    ASSERT_EQ(entries.size(), 2u);
    // A real block of "Synth" with the level 11 in it, reused below so that a valid entry can
    // stand before the point of failure. It refers into `entries`, which lives as long as the
    // test.
    const Bytes& synthBlock = entries[0].data;
    synth->level = 0;

    struct Case
    {
        const char* what;
        std::function<void(StateStream&)> fill;
        // The count written at the head of the stream, whatever `fill` appends after it.
        int32 count;
        bool accepted;
        // The level of "Synth" after the read: 11 where its entry was applied before the failure,
        // 0 where nothing reached it.
        int32 synthLevel;
    };
    // In the second case the count promises 0x7FFFFFFF entries but one follows: "Synth" is
    // applied, the next identity cannot be read, and the answer is false with the level at 11.
    const Case cases[] = {
        {"no count", [](StateStream& s) { s.stream->setSize(0); }, 0, false, 0},
        {"a count far beyond the data",
         [&](StateStream& s)
         { s.identity("Synth").block(static_cast<int32>(synthBlock.size()), synthBlock); },
         0x7FFFFFFF, false, 11},
        {"a size beyond the bytes left",
         [](StateStream& s) {
             // 1000 bytes are announced and two are there, so the block is refused before the
             // device sees any of it.
             s.identity("Synth").block(1000, Bytes{1, 2});
         },
         1, false, 0},
        {"a negative size", [](StateStream& s) { s.identity("Synth").block(-4, Bytes{}); }, 1, false, 0},
        {"a missing identity", [](StateStream&) {}, 1, false, 0},
        {"an empty block is ignored",
         [&](StateStream& s)
         {
             // Size 0 is valid but carries no state: reading goes on to the next entry, the levels
             // stay 0 and nothing is kept.
             s.identity("Synth").block(0, Bytes{});
             s.identity("Keys").block(0, Bytes{});
         },
         2, true, 0},
    };
    for (const Case& c : cases)
    {
        // The oversized count leaves the level at 11, which would spoil the cases after it.
        synth->level = 0;
        StateStream hand(c.count);
        c.fill(hand);
        if (c.count == 0) hand.stream->setSize(0);
        EXPECT_EQ(readStates(studio, *hand.stream), c.accepted) << c.what;
        EXPECT_EQ(synth->level, c.synthLevel) << c.what;
        // Both devices are present in every case, so a kept state would mean that a broken entry
        // had been mistaken for that of a missing device.
        EXPECT_EQ(studio->countKeptStates(), 0) << c.what;
    }

    // A device whose load fails stops the reading with false.
    keys->failLoad = true;
    // "Synth" is the first entry and is applied before "Keys" fails, so its level is 11 although
    // the read answers false.
    EXPECT_FALSE(readStates(studio, *good));
    EXPECT_EQ(synth->level, 11);
    keys->failLoad = false;
    // And a device whose save fails stops the writing with false.
    keys->failSave = true;
    FMemoryStream* failed = writeStates(studio, written);
    EXPECT_FALSE(written);
    failed->releaseRef();
    good->releaseRef();
}

// Storing the list does two things: it asks all devices to store their settings, and it records
// the ones that can be made again from a category and a name. The flags on "Transport" and
// "Plugged" exclude those two from the second part alone.
TEST_F(StudioStateTest, TheDeviceListLeavesOutFixedAndInterfaceDevices)
{
    StudioDevice* synth = add("Synth");
    // The device class becomes the category of the list item, which is what restoring later looks
    // the component up by.
    synth->setDeviceClass(kTestCategory);
    add("Transport", 0x182);
    add("Plugged", 0x200);
    StudioDevice* sampler = add("Sampler");
    sampler->setDeviceClass(kTestCategory);
    // Drops the notes made while the devices were added, so the journal holds just the calls made
    // by storeDeviceList().
    journal().clear();
    studio->storeDeviceList();
    EXPECT_EQ(journal(), (std::vector<std::string>{"Synth settings", "Transport settings", "Plugged settings",
                                                   "Sampler settings"}));
    // The test does not release this object. The fixture's TearDown() removes the "Studio"
    // defaults from the pool.
    CmObject* object = FDefaultPool::instance()->getObject("Studio", "DeviceList", "PStudioSetup", 0);
    ASSERT_NE(object, nullptr);
    auto* setup = static_cast<PStudioSetup*>(object);
    ASSERT_EQ(setup->countItems(), 2);
    EXPECT_EQ(std::string(setup->getItem(0)->getCategory().text8()), kTestCategory);
    EXPECT_EQ(std::string(setup->getItem(0)->getName().text8()), "Synth");
    EXPECT_EQ(std::string(setup->getItem(1)->getName().text8()), "Sampler");
}

// Of the four items, "Synth" and "Sampler" are registered and make devices, "Not A Device" is
// registered but makes a plain CmObject, and "Gone Component" is not registered at all. Two
// devices are therefore expected.
TEST_F(StudioStateTest, RestoringTheDeviceListMakesTheDevicesUnlessOnlyShiftIsHeld)
{
    auto* setup = new PStudioSetup;
    setup->addItem(kTestCategory, "Synth");
    setup->addItem(kTestCategory, "Gone Component");
    setup->addItem(kTestCategory, "Not A Device");
    setup->addItem(kTestCategory, "Sampler");
    ASSERT_TRUE(FDefaultPool::instance()->setObject("Studio", "DeviceList", setup, 0));

    // Shift alone skips the list, yet the answer is still true: skipping does not count as a
    // failure.
    UController::instance().setModifiers(UController::kShift);
    EXPECT_TRUE(studio->restoreDeviceList());
    EXPECT_EQ(studio->countDevices(), 0);

    // A second modifier next to Shift means that the list is restored as usual.
    UController::instance().setModifiers(UController::kShift | UController::kCommand);
    // Started while empty, so that the restart after the restore can be seen in the journal.
    studio->startDevices();
    journal().clear();
    EXPECT_TRUE(studio->restoreDeviceList());
    UController::instance().setModifiers(0);
    // Components that no longer exist (or are no devices) are passed over
    // without a word.
    ASSERT_EQ(studio->countDevices(), 2);
    EXPECT_EQ(std::string(studio->deviceAt(0)->getClassName().text8()), "Synth");
    EXPECT_STREQ(studio->deviceAt(0)->getDeviceClass(), kTestCategory);
    EXPECT_EQ(std::string(studio->deviceAt(1)->getClassName().text8()), "Sampler");
    EXPECT_TRUE(alerts().empty());
    // The devices were stopped for it and started again.
    EXPECT_TRUE(studio->isStarted());
    // No "deactivate" appears, because there was no device yet when the studio was stopped. All
    // devices are activated before the first one is reset.
    EXPECT_EQ(journal(), (std::vector<std::string>{"Synth activate", "Sampler activate", "Synth reset",
                                                   "Sampler reset"}));

    // Without a list nothing changes.
    FDefaultPool::instance()->removeDefaults("Studio", 0);
    // A missing list answers true as well, and the two devices made before remain.
    EXPECT_TRUE(studio->restoreDeviceList());
    EXPECT_EQ(studio->countDevices(), 2);
}

// Checks the attribute form and clone() first, then reads the older binary form, which is still
// readable but no longer written.
TEST(PStudioSetup, TheListSurvivesBeingArchivedAndTheOlderFormGivesDeviceClassItems)
{
    auto* setup = new PStudioSetup;
    setup->addItem("MIDI", "Keyboard");
    setup->addItem("Device Class", "Metronome");
    auto* attributes = new FAttributes;
    ASSERT_TRUE(setup->storeAttributes(*attributes));
    ASSERT_TRUE(FAttributes::resolveObjects(attributes));
    attributes->rewindLists();
    auto* restored = new PStudioSetup;
    ASSERT_TRUE(restored->restoreAttributes(*attributes));
    ASSERT_EQ(restored->countItems(), 2);
    EXPECT_EQ(std::string(restored->getItem(0)->getCategory().text8()), "MIDI");
    EXPECT_EQ(std::string(restored->getItem(1)->getName().text8()), "Metronome");
    auto* copy = static_cast<PStudioSetup*>(restored->clone());
    EXPECT_EQ(copy->countItems(), 2);
    copy->releaseRef();
    restored->releaseRef();
    attributes->releaseRef();
    setup->releaseRef();

    // The older binary form: a container of names; other elements are passed.
    auto* names = new CmArray(0, 4);
    // The elements are created in place and handed to the container; the test releases the
    // container and never the elements.
    names->ownership = 1;
    names->add(new CmString("Old Keyboard"));
    // Neither a name nor an error: it lies between two strings to show that reading goes on after
    // it, giving two items from three elements.
    names->add(new CmObject);
    names->add(new CmString("Old Mixer"));
    auto* stream = new FMemoryStream;
    {
        // The block ends the archive before the stream is rewound and opened for reading.
        FNewArchive archive(stream, true);
        ASSERT_TRUE(names->writeBinary(archive));
    }
    stream->seek(0, 0);
    auto* old = new PStudioSetup;
    {
        FNewArchive archive(stream, false);
        EXPECT_TRUE(old->readBinary(archive));
    }
    ASSERT_EQ(old->countItems(), 2);
    // The older form stores names without categories, so each item gets "Device Class".
    EXPECT_EQ(std::string(old->getItem(0)->getCategory().text8()), "Device Class");
    EXPECT_EQ(std::string(old->getItem(0)->getName().text8()), "Old Keyboard");
    EXPECT_EQ(std::string(old->getItem(1)->getName().text8()), "Old Mixer");
    // Writing the binary form writes nothing.
    const int64 before = stream->getSize();
    {
        FNewArchive archive(stream, true);
        // Writing from the end makes any output grow the stream. From an earlier position, bytes
        // could be overwritten without changing the size.
        stream->seek(0, 2);
        EXPECT_TRUE(old->writeBinary(archive));
    }
    EXPECT_EQ(stream->getSize(), before);
    old->releaseRef();
    stream->releaseRef();
    names->releaseRef();
}

// Identities are compared with case: "keys" leaves the device "Keys" alone. Both objects are made
// from the same attributes, so the identity is all that differs.
TEST(PMissingDeviceData, AppliesOnlyToItsOwnIdentity)
{
    auto* device = new StudioDevice("Keys");
    auto* attributes = new FAttributes;
    attributes->setInt("Level", 8);
    auto* kept = new PMissingDeviceData("Keys", attributes);
    auto* other = new PMissingDeviceData("keys", attributes);
    EXPECT_FALSE(other->applyTo(device));
    // A refused state must not have touched the device on the way.
    EXPECT_EQ(device->level, 0);
    EXPECT_TRUE(kept->applyTo(device));
    EXPECT_EQ(device->level, 8);
    // The attribute form writes nothing into the binary form.
    auto* stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        EXPECT_TRUE(kept->writeBinary(archive));
    }
    // The write answers true with nothing written, so a state in this form does not make a binary
    // save fail.
    EXPECT_EQ(stream->getSize(), 0);
    stream->releaseRef();
    kept->releaseRef();
    other->releaseRef();
    attributes->releaseRef();
    device->releaseRef();
}
