// Banks of the generic remote: rows that follow the control table, entries
// by layer, the preset banks and the binary form.
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrolmap.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Works on a copy because the conversion to multi-byte text changes the string it is called on. A
// null result becomes "", since building a std::string from a null pointer is undefined.
std::string bkText8(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Names count from 1 while rows and addresses count from 0, so tableOf(5) ends with "Control 5" at
// row 4 with address 4. The caller holds the reference to the table and has to release it.
PUniRemoteControlMap* tableOf(int32 controls)
{
    auto* map = new PUniRemoteControlMap("t");
    for (int32 i = 0; i < controls; ++i)
    {
        Veltraxon::String name;
        name.printf("Control %d", i + 1);
        map->addNewEntry(name.text8(), 0xB0, 0, uint16(i), 127, 1);
    }
    return map;
}

// Reads the tag of a row's current entry. The kind is compared before the cast because a row can
// also hold a plain, command or group entry. The -100 for "no value entry here" lies outside the
// tags these tests use, such as 1002 or -1, so a failed lookup cannot pass for a match.
int32 tagAt(PUniRemoteBank& bank, int32 row)
{
    PUniDescription* entry = bank.getEntry(row, -1);
    if (!entry || entry->getKind() != PUniRemoteBankValueEntry::kKind) return -100;
    return static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress().tag;
}

} // namespace

// Two banks share one table, so a change made through the table has to reach both of them without
// a call on either bank.
TEST(PUniRemoteBank, RowsFollowTheControlTable)
{
    PUniRemoteControlMap* map = tableOf(5);
    auto* first = new PUniRemoteBank(map, "A");
    auto* second = new PUniRemoteBank(map, "B");
    ASSERT_EQ(first->rowCount(), 5);
    // The rows exist from the start but hold no entry, unlike the row added later, which comes
    // with one.
    for (int32 row = 0; row < 5; ++row)
        EXPECT_EQ(first->getEntry(row, -1), nullptr) << row;

    // A sixth control gives every bank a sixth row with a plain entry.
    ASSERT_TRUE(map->addNewEntry("Control 6", 0xB0, 0, 5, 127, 1));
    for (PUniRemoteBank* bank : {first, second})
    {
        ASSERT_EQ(bank->rowCount(), 6);
        PUniDescription* added = bank->getEntry(5, -1);
        ASSERT_NE(added, nullptr);
        // The entry that comes with a new row has the base kind, so tagAt would answer -100 for it
        // until a value entry is added.
        EXPECT_EQ(added->getKind(), PUniDescription::kKind);
        EXPECT_EQ(added->getLayer(), -1);
    }

    // Destroying control 2 removes row 2 everywhere; row 3 moves up.
    for (int32 row : {1, 2})
        ASSERT_TRUE(first->addEntry(row, new PUniRemoteBankValueEntry(1000 + row, 0, 0, 0, -1)));
    // The second bank gets an entry in row 2 alone. Its tag 2002 differs from the first bank's
    // 1002, so a mix-up between the banks would show.
    ASSERT_TRUE(second->addEntry(2, new PUniRemoteBankValueEntry(2002, 0, 0, 0, -1)));
    // Index 1 is "Control 2". The first bank loses tag 1001 with it, and 1002 moves from row 2 to
    // row 1. Had the last row been dropped instead, row 1 would still answer 1001.
    ASSERT_TRUE(map->removeEntry(1));
    EXPECT_EQ(first->rowCount(), 5);
    EXPECT_EQ(second->rowCount(), 5);
    EXPECT_EQ(tagAt(*first, 1), 1002);
    EXPECT_EQ(tagAt(*second, 1), 2002);
    // The entry of the new row 1 still follows its control.
    ASSERT_TRUE(map->removeEntry(1));
    // The second removal takes "Control 3" together with its entry 1002. Row 1 now belongs to
    // "Control 4", which was given no entry, so the lookup gives null.
    EXPECT_EQ(first->rowCount(), 4);
    EXPECT_EQ(first->getEntry(1, -1), nullptr);

    first->releaseRef();
    second->releaseRef();
    map->releaseRef();
}

// The second argument of getEntry has two uses: -1 asks for the row's current entry, while a layer
// index picks the entry of that layer and makes it current. The lookups therefore change state,
// and the order of the checks matters.
TEST(PUniRemoteBank, EntriesByLayerAndTheCurrentOne)
{
    PUniRemoteControlMap* map = tableOf(2);
    auto* bank = new PUniRemoteBank(map, "Layers");
    ASSERT_TRUE(bank->addLayer("zero"));
    ASSERT_TRUE(bank->addLayer("one"));
    ASSERT_TRUE(bank->addLayer("two"));
    ASSERT_TRUE(bank->addLayer("one")); // present already: no second name
    // Layer indices follow the order of adding: "zero" is 0, "one" is 1 and "two" is 2. The
    // repeated "one" succeeds but leaves the count at 3.
    EXPECT_EQ(bank->layerCount(), 3);
    auto* zero = new PUniRemoteBankValueEntry(10, 0, 0, 0, -1);
    auto* two = new PUniRemoteBankValueEntry(12, 0, 0, 0, -1);
    // Both entries are created with layer -1 and get their layer from the name given here. That is
    // why getEntry(0, 2) can find the second one further down.
    ASSERT_TRUE(bank->addEntryByNames("zero", "Control 1", zero));
    ASSERT_TRUE(bank->addEntryByNames("two", "Control 1", two));
    auto* missing = new PUniRemoteBankValueEntry(13, 0, 0, 0, -1);
    // An unknown layer name and an unknown control name both refuse the entry. A refused entry
    // stays with the caller, so the same object can be tried twice and then has to be released by
    // the test.
    EXPECT_FALSE(bank->addEntryByNames("three", "Control 1", missing));
    EXPECT_FALSE(bank->addEntryByNames("zero", "Control 9", missing));
    missing->releaseRef();

    EXPECT_EQ(bank->getEntry(0, -1), zero); // the first without a current one
    EXPECT_EQ(bank->getEntry(0, 2), two);
    EXPECT_EQ(bank->getEntry(0, -1), two); // the layer's entry became current
    // Layer 1 exists but has no entry in this row. The miss gives null and leaves the current
    // entry alone, as the next check shows.
    EXPECT_EQ(bank->getEntry(0, 1), nullptr);
    EXPECT_EQ(bank->getEntry(0, -1), two);
    EXPECT_EQ(bank->getEntry(1, -1), nullptr);
    // Indices past the end give null: row 9 of 2, layer 3 of 3, and device 0 of a bank without
    // devices.
    EXPECT_EQ(bank->getEntry(9, -1), nullptr);
    EXPECT_EQ(bank->getLayerName(3), nullptr);
    EXPECT_EQ(bank->getDeviceName(0), nullptr);
    bank->releaseRef();
    map->releaseRef();
}

// The preset banks address their targets in two ways: the mixer bank by tag and a fixed channel,
// the quick control bank by value name on the selected channel.
TEST(PUniRemoteBank, PresetBanks)
{
    auto* standard = new PUniStandardMIDIControlMap;
    // The 16 is the first channel counted from 0, which the name shows counted from 1: channels 16
    // to 31 become "17-32".
    auto* qeb = new PUniStandardMIDIRemoteBank(standard, 16);
    EXPECT_EQ(bkText8(qeb->getName()), "QEB 17-32");
    ASSERT_EQ(qeb->deviceCount(), 1);
    EXPECT_EQ(bkText8(*qeb->getDeviceName(0)), "QEB Mixer");
    struct Case
    {
        const char* control;
        int32 tag;
        uint32 flags;
    };
    // The five cases are one strip, number 3, seen through each group of the standard table. The
    // mute alone carries flags; 0x101 is the pair that the flag column further down prints as
    // "P,T, ".
    const Case cases[] = {{"Fader 3", 1025, 0},
                          {"Pan 3", 1026, 0},
                          {"Send-1 3", uniTag('F', 'X', '1', '0'), 0},
                          {"Send-2 3", uniTag('F', 'X', '1', '1'), 0},
                          {"Mute 3", 1027, 0x101}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.control);
        // A row of the bank is a row of its control table, so the index found by name in the table
        // serves directly as the row in the bank.
        const int32 row = standard->findEntryByName(c.control);
        ASSERT_GE(row, 0);
        PUniDescription* entry = qeb->getEntry(row, -1);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->getKind(), PUniRemoteBankValueEntry::kKind);
        const UniValueAddress& address = static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress();
        EXPECT_EQ(address.tag, c.tag);
        EXPECT_EQ(address.flags, c.flags);
        // Strip 3 lies 2 channels after the bank's first channel, so its entries point at channel
        // 18.
        EXPECT_EQ(address.channel, 16 + 2);
        EXPECT_EQ(address.device, 0);
        EXPECT_FALSE(address.hasValueName);
    }
    qeb->releaseRef();
    standard->releaseRef();

    auto* quickTable = new PUniQuickControlMap;
    // The table is filled before the bank is built on it, and the loop below expects an entry in
    // each of the eight rows.
    quickTable->fillQuickControls();
    auto* quick = new PUniQuickControlRemoteBank(quickTable);
    EXPECT_EQ(bkText8(*quick->getDeviceName(0)), "Mixer");
    for (int32 row = 0; row < 8; ++row)
    {
        // Casting a null pointer keeps it null, so the next check still catches a row without an
        // entry.
        auto* entry = static_cast<PUniRemoteBankValueEntry*>(quick->getEntry(row, -1));
        ASSERT_NE(entry, nullptr);
        // The names count from 1, so row 0 is bound to "quickControls:QuickControl1". With a name
        // in the address the tag stays at -1.
        EXPECT_EQ(bkText8(entry->getAddress().valueName), "quickControls:QuickControl" + std::to_string(row + 1));
        EXPECT_EQ(entry->getAddress().channel, UniValueAddress::kSelectedChannel);
        EXPECT_EQ(entry->getAddress().tag, -1);
    }
    quick->releaseRef();
    quickTable->releaseRef();
}

TEST(PUniRemoteBank, TheBinaryFormKeepsEntriesAndLayersButNoValueNames)
{
    PUniRemoteControlMap* map = tableOf(4);
    auto* bank = new PUniRemoteBank(map, "Stored");
    bank->addDevice("First");
    bank->addDevice(""); // an empty place
    bank->addDevice("Third");
    bank->addLayer("L");
    // The arguments are tag, channel, device, flags and layer. They all differ here, so a swap of
    // two fields in writing or reading would show in the checks after the load.
    ASSERT_TRUE(bank->addEntry(0, new PUniRemoteBankValueEntry(1025, 3, 2, 0x2101, 0)));
    ASSERT_TRUE(bank->addEntry(1, new PUniRemoteBankCommandEntry("Remote", "Bank Increment", 1, -1)));
    ASSERT_TRUE(bank->addEntry(2, new PUniRemoteBankValueEntry("quickControls:QuickControl1", -2, 0, 0, -1)));
    ASSERT_TRUE(bank->addEntry(3, new PUniRemoteBankGroupEntry));
    FMemoryStream stream;
    {
        // The block ends the writer's life before the stream is rewound for reading; the reader
        // below has a block of its own for the same reason.
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(bank->writeBinary(writer));
    }
    bank->releaseRef();
    stream.rewind();
    // The new bank starts under another name, so "Stored" can only have come from the stream. It
    // sits on the same table and therefore has the four rows the entries need.
    auto* loaded = new PUniRemoteBank(map, "Other");
    {
        FNewArchive reader(&stream, false);
        ASSERT_TRUE(loaded->readBinary(reader));
    }
    EXPECT_EQ(bkText8(loaded->getName()), "Stored");
    // "Third" was added at index 2 and is found at index 1 after the load.
    ASSERT_EQ(loaded->deviceCount(), 2); // the empty place is lost
    EXPECT_EQ(bkText8(*loaded->getDeviceName(1)), "Third");
    EXPECT_EQ(loaded->layerCount(), 1);
    auto* value = static_cast<PUniRemoteBankValueEntry*>(loaded->getEntry(0, -1));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getLayer(), 0);
    EXPECT_EQ(value->getAddress().tag, 1025);
    EXPECT_EQ(value->getAddress().channel, 3);
    EXPECT_EQ(value->getAddress().device, 2);
    EXPECT_EQ(value->getAddress().flags, 0x2101u);
    auto* command = static_cast<PUniRemoteBankCommandEntry*>(loaded->getEntry(1, -1));
    ASSERT_EQ(command->getKind(), PUniRemoteBankCommandEntry::kKind);
    EXPECT_EQ(bkText8(command->category), "Remote");
    EXPECT_EQ(bkText8(command->action), "Bank Increment");
    // The entry comes back as a value entry, but without the name it was built with.
    auto* named = static_cast<PUniRemoteBankValueEntry*>(loaded->getEntry(2, -1));
    EXPECT_FALSE(named->getAddress().hasValueName);
    EXPECT_EQ(loaded->getEntry(3, -1)->getKind(), PUniRemoteBankGroupEntry::kKind);
    loaded->releaseRef();

    // An unknown kind ends the load, keeping what came before it.
    FMemoryStream damaged;
    {
        // Built by hand in the order the loader reads: the name, two empty lists, the number of
        // rows, and then for each row its number of entries followed by kind and layer. Row 0 gets
        // one complete plain entry of kind 0.
        FNewArchive writer(&damaged, true);
        FString("Damaged").writeBinary(writer);
        damaged.writeInt32(0);
        damaged.writeInt32(0);
        damaged.writeInt32(0x7FFFFFFF); // rows
        damaged.writeInt32(1);
        damaged.writeInt32u(0);
        damaged.writeInt32(-1);
        damaged.writeInt32(0x7FFFFFFF); // entries of row 1
        damaged.writeInt32u(9);         // no such kind
        damaged.writeInt32(-1);
    }
    damaged.rewind();
    auto* partial = new PUniRemoteBank(map, "Partial");
    {
        FNewArchive reader(&damaged, false);
        // Stopping early still counts as a successful load, so the caller cannot tell a shortened
        // bank by the result.
        EXPECT_TRUE(partial->readBinary(reader));
    }
    ASSERT_NE(partial->getEntry(0, -1), nullptr);
    EXPECT_EQ(partial->getEntry(1, -1), nullptr);
    // The number of rows comes from the four controls of the table, not from the huge count in the
    // stream.
    EXPECT_EQ(partial->rowCount(), 4);
    partial->releaseRef();
    map->releaseRef();
}

// The columns are separated by commas, and a column that is off prints as a single space. A value
// entry with 0x101 has its first two columns on and the third blank; the command entry has a
// single column.
TEST(PUniRemoteBankTexts, FlagColumns)
{
    auto* value = new PUniRemoteBankValueEntry(1025, 0, 0, 0x101, -1);
    Veltraxon::String text = value->getFlagsText();
    // The text is made wide before text16 is read, because std::u16string needs a valid wide
    // pointer.
    text.toWideString();
    EXPECT_EQ(std::u16string(text.text16()), u"P,T, ");
    auto* command = new PUniRemoteBankCommandEntry("Remote", "Bank Increment", 1, -1);
    text = command->getFlagsText();
    text.toWideString();
    EXPECT_EQ(std::u16string(text.text16()), u"P");
    value->releaseRef();
    command->releaseRef();
}
