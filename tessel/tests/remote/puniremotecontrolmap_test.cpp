// The generic remote's control table: incoming bytes to (control, number),
// numbers back to bytes (checked against mido), the panel texts, MIDI learn,
// the preset tables and the binary form.
#include "remotetesting.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "gui/translation/ulanguage.h"
#include "remote/pmidiremote.h"
#include "remote/puniremotecontrolmap.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace RemoteTesting;
using Entry = PUniRemoteControlEntry;

namespace
{

// Converts a copy, as the conversion changes the string itself, and turns a null result into "" so
// that comparisons cannot crash.
std::string cmText8(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// The wide counterpart, used for the panel texts, which may hold characters outside ASCII.
std::u16string cmText16(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    return copy.text16() ? copy.text16() : u"";
}

struct Sent
{
    std::vector<Bytes> messages;
};

// A MIDI remote whose output the test reads from the loopback.
class CmTransmitRemote : public PMidiRemote
{
public:
    CmTransmitRemote() : PMidiRemote("Transmit Remote") {}
    // Incoming events are dropped, as the remote serves the test for output alone.
    void handleMidiEvent(PMidiEvent*) override {}
};

// (status, channel, address, max, flags) of one entry.
struct Row
{
    // The order of these fields is the order of the braces in the tables below and has to stay in
    // step with them. The status is either a MIDI status without its channel or one of the entry's
    // own codes, such as kNRPN.
    uint8 status;
    uint8 channel;
    uint16 address;
    // Also decides the width of the number: 127 is used for seven bits and 16383 for 14.
    uint32 maxValue;
    // 1 is receive and 0x10 the 14-bit flag, so 0x11 in the tables means both.
    uint32 flags;
};

// An ASSERT leaves only the function it stands in. After a failure here the calling test goes on
// with a shorter table, and its own checks then fail as well.
void fill(PUniRemoteControlMap& map, const std::vector<Row>& rows)
{
    for (const Row& row : rows)
        ASSERT_TRUE(map.addNewEntry("c", row.status, row.channel, row.address, row.maxValue, row.flags));
}

// The (index, value) of each message in turn, -1 for none.
std::vector<std::pair<int32, int32>> translateAll(PUniRemoteControlMap& map, const std::vector<Bytes>& messages)
{
    // The map remembers halves and parameter selections from one message to the next, so the list
    // is one running conversation and its order matters.
    std::vector<std::pair<int32, int32>> out;
    for (const Bytes& m : messages)
    {
        // Set anew for each message, so a result cannot leak into the next one. Messages shorter
        // than three bytes get 0 for what they lack, as program change and channel pressure do.
        int32 index = -1, value = -1;
        if (!map.translate(m[0], m.size() > 1 ? m[1] : 0, m.size() > 2 ? m[2] : 0, index, value))
            out.push_back({-1, -1});
        else
            out.push_back({index, value});
    }
    return out;
}

} // namespace

// Some numbers arrive spread over several messages. The map then answers -1 to the early parts and
// reports the control at the message that completes the number, so the position of each answer is
// checked as well as its content.
TEST(PUniRemoteControlMapTranslate, TurnsMessagesIntoControlsAndNumbers)
{
    using Got = std::vector<std::pair<int32, int32>>;
    struct Case
    {
        const char* name;
        std::vector<Row> table;
        std::vector<Bytes> messages;
        Got got;
    };
    // 14-bit numbers are coarse * 128 + fine: controller 7 with 100 and 39 with 5 give 12805.
    // Parameters are addressed the same way, 99 with 2 and 98 with 44 making 300; 6 with 7 and 38
    // with 0x68 then give 7 * 128 + 104 = 1000. Fennick splits 0x2142 into controller 0x21 and
    // data byte 0x42, whose lowest bit carries the state, so 0x43 is the same control with number
    // 1.
    const Case cases[] = {
        {"without parameter entries 6, 38 and 98-101 are plain controllers",
         {{0xB0, 0, 6, 127, 1}, {0xB0, 0, 38, 127, 1}, {0xB0, 0, 99, 127, 1}, {0xB0, 0, 101, 127, 1}},
         {{0xB0, 99, 5}, {0xB0, 6, 9}, {0xB0, 38, 10}, {0xB0, 101, 11}, {0xB0, 98, 1}},
         {{2, 5}, {0, 9}, {1, 10}, {3, 11}, {-1, -1}}},
        {"a 14-bit controller answers on its second half; a lone 39 is itself",
         {{0xB0, 0, 7, 16383, 1}, {0xB0, 0, 39, 127, 1}},
         {{0xB0, 7, 100}, {0xB0, 39, 5}, {0xB0, 39, 6}},
         {{-1, -1}, {0, 100 * 128 + 5}, {1, 6}}},
        {"channels are told apart", {{0xB0, 2, 7, 127, 1}}, {{0xB0, 7, 1}, {0xB2, 7, 3}}, {{-1, -1}, {0, 3}}},
        {"JLCooper: the data byte names the control, the controller is the number",
         {{Entry::kJLCooper, 1, 5, 127, 1}},
         {{0xB1, 3, 5}, {0xB1, 16, 5}, {0xB0, 3, 5}, {0xB1, 3, 6}},
         {{0, 3}, {-1, -1}, {-1, -1}, {-1, -1}}},
        {"Fennick: controller and data byte name it, the low bit is the number",
         {{Entry::kFennick, 0, 0x2142, 1, 1}},
         {{0xB0, 0x21, 0x43}, {0xB0, 0x21, 0x42}, {0xB0, 0x22, 0x42}},
         {{0, 1}, {0, 0}, {-1, -1}}},
        {"notes, pressure and programs",
         {{0x90, 0, 60, 127, 1}, {0xC0, 0, 0, 127, 1}, {0xD0, 3, 0, 127, 1}, {0xA0, 0, 61, 127, 1}},
         {{0x90, 60, 99}, {0x90, 61, 99}, {0xC0, 12}, {0xD3, 44}, {0xA0, 61, 7}},
         {{0, 99}, {-1, -1}, {1, 12}, {2, 44}, {3, 7}}},
        {"pitch bend combines both bytes", {{0xE0, 0, 0, 16383, 1}}, {{0xE0, 0x11, 0x22}}, {{0, 0x22 * 128 + 0x11}}},
        {"NRPN with a seven-bit value answers at the data entry",
         {{Entry::kNRPN, 0, 300, 127, 1}},
         {{0xB0, 99, 2}, {0xB0, 98, 44}, {0xB0, 6, 77}, {0xB0, 38, 1}},
         {{-1, -1}, {-1, -1}, {0, 77}, {-1, -1}}},
        {"NRPN 14-bit without flag 0x10 answers at the coarse byte",
         {{Entry::kNRPN, 0, 300, 16383, 1}},
         {{0xB0, 99, 2}, {0xB0, 98, 44}, {0xB0, 6, 7}},
         {{-1, -1}, {-1, -1}, {0, 7 * 128}}},
        {"NRPN with flag 0x10 answers at the fine byte",
         {{Entry::kNRPN, 0, 300, 16383, 1 | Entry::k14Bit}},
         {{0xB0, 99, 2}, {0xB0, 98, 44}, {0xB0, 6, 7}, {0xB0, 38, 0x68}},
         {{-1, -1}, {-1, -1}, {-1, -1}, {0, 1000}}},
        {"RPN selects by 101 and 100",
         {{Entry::kRPN, 0, 2, 127, 1}, {Entry::kNRPN, 0, 2, 127, 1}},
         {{0xB0, 101, 0}, {0xB0, 100, 2}, {0xB0, 6, 50}, {0xB0, 99, 0}, {0xB0, 98, 2}, {0xB0, 6, 51}},
         {{-1, -1}, {-1, -1}, {0, 50}, {-1, -1}, {-1, -1}, {1, 51}}},
        {"an unknown parameter gives nothing",
         {{Entry::kNRPN, 0, 300, 127, 1}},
         {{0xB0, 99, 0}, {0xB0, 98, 1}, {0xB0, 6, 5}},
         {{-1, -1}, {-1, -1}, {-1, -1}}},
        {"system messages and unknown kinds give nothing", {{0xB0, 0, 7, 127, 1}}, {{0xF8}, {0xF2, 1, 2}}, {{-1, -1}, {-1, -1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh map per case, because a parameter selected in one case would still be selected
        // in the next.
        auto* map = new PUniRemoteControlMap("t");
        fill(*map, c.table);
        EXPECT_EQ(translateAll(*map, c.messages), c.got);
        map->releaseRef();
    }
}

// An entry prints its own columns without belonging to a map, so each case fills in just the three
// fields that the texts depend on.
TEST(PUniRemoteControlMapTexts, ColumnsOfThePanel)
{
    struct Case
    {
        Row row;
        std::u16string status, address, flags;
    };
    // For MMC the address is a command and shows its name where there is one, as 68 and 1 do; 70
    // falls back to the number. Other kinds print the address in decimal, so 0x2142 reads 8514.
    // The flag columns stand for receive, transmit and relative, with a space for one that is off.
    const Case cases[] = {
        {{0xB0, 0, 7, 127, Entry::kReceive | Entry::kTransmit}, u"Controller", u"7", u"R,T, "},
        {{Entry::kMMC, 0, 68, 127, Entry::kRelative}, u"MMC", u"Locate", u" , ,R"},
        {{Entry::kMMC, 0, 70, 127, 0}, u"MMC", u"70", u" , , "},
        {{Entry::kMMC, 0, 1, 127, 0}, u"MMC", u"Stop", u" , , "},
        {{0xE0, 0, 0, 16383, 1}, u"Unknown", u"0", u"R, , "},
        {{Entry::kText, 0, 0, 127, 1}, u"Unknown", u"0", u"R, , "},
        {{Entry::kFennick, 0, 0x2142, 1, 1}, u"Ctrl-Fennick", u"8514", u"R, , "},
    };
    // The words and letters depend on the language, so it is fixed before the comparison.
    ULanguage::instance().setLanguage(ULanguage::kEnglish);
    for (const Case& c : cases)
    {
        auto* entry = new Entry;
        entry->getData().status = c.row.status;
        entry->getData().address = c.row.address;
        entry->getData().flags = c.row.flags;
        EXPECT_EQ(cmText16(entry->getStatusText()), c.status);
        EXPECT_EQ(cmText16(entry->getAddressText()), c.address);
        EXPECT_EQ(cmText16(entry->getFlagsText()), c.flags);
        entry->releaseRef();
    }
    // Japanese, Chinese and Korean show the whole words.
    for (int language : {ULanguage::kJapanese, ULanguage::kChinese, ULanguage::kKorean})
    {
        ULanguage::instance().setLanguage(language);
        auto* entry = new Entry;
        entry->getData().flags = Entry::kReceive | Entry::kTransmit;
        EXPECT_EQ(cmText16(entry->getFlagsText()), u"Receive,Transmit, ") << language;
        entry->releaseRef();
    }
    // The language object is shared by the whole process, so the test must not leave Korean behind
    // for the tests that follow.
    ULanguage::instance().setLanguage(-1);
}

// Learning runs alongside translation: while a record is set, translate notes each message it is
// given, and applyLearn copies the note into an entry. It fails without a record, with an empty
// one and for an index that has no entry.
TEST(PUniRemoteControlMapLearn, TakesTheLastMessageReceived)
{
    auto* map = new PUniRemoteControlMap("learn");
    fill(*map, {{0xB0, 0, 1, 127, Entry::kReceive}});
    EXPECT_FALSE(map->applyLearn(0)); // no record
    map->setLearnRecord(new UniControlData);
    // An empty record is not the same as no record, but both must make applyLearn fail and leave
    // the entry as it was.
    map->getLearnRecord()->clear();
    EXPECT_FALSE(map->applyLearn(0)); // nothing learned
    int32 index = -1, value = -1;
    // No entry of the table matches this pitch bend, and it is learned all the same; otherwise a
    // new control could not be taught. The status byte 0xE3 is split into the kind 0xE0 and
    // channel 3, and the address is 0 because pitch bend has none.
    map->translate(0xE3, 0x10, 0x20, index, value);
    // A failed attempt leaves the record intact, which is why the next call with a valid index can
    // still use it.
    EXPECT_FALSE(map->applyLearn(1)); // no entry there
    ASSERT_TRUE(map->applyLearn(0));
    EXPECT_EQ(map->getEntry(0)->getData().status, 0xE0);
    EXPECT_EQ(map->getEntry(0)->getData().channel, 3);
    EXPECT_EQ(map->getEntry(0)->getData().address, 0);
    EXPECT_FALSE(map->applyLearn(0)); // the record was used up

    // A 14-bit data entry teaches flag 0x10 as well.
    map->addNewEntry("n", Entry::kNRPN, 0, 5, 16383, Entry::kReceive);
    // The first two messages select parameter 0 * 128 + 5 = 5. The fine byte at 38 comes last and
    // marks the number as 14-bit. No new record is set, so the earlier one takes notes again after
    // being used.
    for (const Bytes& m : std::vector<Bytes>{{0xB0, 99, 0}, {0xB0, 98, 5}, {0xB0, 6, 1}, {0xB0, 38, 2}})
        map->translate(m[0], m[1], m[2], index, value);
    ASSERT_TRUE(map->applyLearn(0));
    EXPECT_EQ(map->getEntry(0)->getData().status, Entry::kNRPN);
    EXPECT_EQ(map->getEntry(0)->getData().address, 5);
    EXPECT_TRUE(map->getEntry(0)->getData().flags & Entry::k14Bit);
    map->releaseRef();
}

// The standard table is compared in full, since the preset banks find their rows by these names.
TEST(PUniRemoteControlMapPresets, StandardMidiAndTheQuickControls)
{
    auto* standard = new PUniStandardMIDIControlMap;
    ASSERT_EQ(standard->count(), 80);
    EXPECT_EQ(cmText8(standard->getName()), "Standard MIDI");
    const char* groups[] = {"Fader %d", "Pan %d", "Mute %d", "Send-1 %d", "Send-2 %d"};
    const uint16 controllers[] = {7, 10, 64, 12, 13};
    for (int32 g = 0; g < 5; ++g)
        for (int32 n = 1; n <= 16; ++n)
        {
            // The table is laid out in groups of 16, one strip per channel, so "Mute 1" is at 2 *
            // 16 + 1 - 1 = 32.
            const UniControlData& data = standard->getEntry(g * 16 + n - 1)->getData();
            char expected[32];
            std::snprintf(expected, sizeof expected, groups[g], n);
            EXPECT_EQ(cmText8(data.name), expected);
            EXPECT_EQ(data.status, 0xB0);
            EXPECT_EQ(data.channel, n - 1);
            EXPECT_EQ(data.address, controllers[g]);
            EXPECT_EQ(data.maxValue, 127u);
            EXPECT_EQ(data.flags, Entry::kReceive);
        }
    standard->releaseRef();

    auto* quick = new PUniQuickControlMap;
    EXPECT_FALSE(quick->isEditable());
    // Fills the table although it is not editable; the refusal applies to addNewEntry, as the
    // attempt at a ninth control shows.
    quick->fillQuickControls();
    ASSERT_EQ(quick->count(), 8);
    EXPECT_EQ(cmText8(quick->getEntry(7)->getName()), "QuickControl 8");
    // The quick controls differ by channel: number 8 listens on channel 7, counted from 0.
    EXPECT_EQ(quick->getEntry(7)->getData().channel, 7);
    EXPECT_FALSE(quick->addNewEntry("ninth", 0xB0, 0, 7, 127, 1));
    EXPECT_EQ(quick->count(), 8);
    quick->releaseRef();
}

TEST(PUniRemoteControlMapLimits, RefusesTheControlPastTheBindingsTable)
{
    auto* map = new PUniRemoteControlMap("large");
    int32 added = 0;
    // Channel and address together are different for every control, from channel 0 with address 0
    // up to channel 11 with address 68, so no attempt can be refused as a duplicate.
    for (int32 i = 0; i < 1100; ++i)
        added += map->addNewEntry("c", 0xB0, uint8(i % 16), uint16(i / 16), 127, 1) ? 1 : 0;
    // Both numbers are checked: a refused control has to return false and must also leave the
    // table as it is.
    EXPECT_EQ(added, PUniRemoteControlMap::kMaxControls);
    EXPECT_EQ(map->count(), PUniRemoteControlMap::kMaxControls);
    map->releaseRef();
}

TEST(PUniRemoteControlMapArchive, KeepsTheTableAndStopsAtADamagedCount)
{
    auto* map = new PUniRemoteControlMap("stored");
    // The three rows cover what a stored entry may hold: a plain controller, a parameter with a
    // 14-bit maximum and flag, and an address of 0x2142 that does not fit into one byte.
    fill(*map, {{0xB0, 3, 7, 127, 3}, {Entry::kNRPN, 1, 300, 16383, 0x11}, {Entry::kFennick, 0, 0x2142, 1, 1}});
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(map->writeBinary(writer));
    }
    map->releaseRef();
    stream.rewind();
    auto* loaded = new PUniRemoteControlMap("other");
    {
        FNewArchive reader(&stream, false);
        ASSERT_TRUE(loaded->readBinary(reader));
    }
    EXPECT_EQ(cmText8(loaded->getName()), "stored");
    ASSERT_EQ(loaded->count(), 3);
    EXPECT_EQ(loaded->getEntry(1)->getData().address, 300);
    EXPECT_EQ(loaded->getEntry(1)->getData().maxValue, 16383u);
    EXPECT_EQ(loaded->getEntry(1)->getData().flags, 0x11u);
    // Follows from the NRPN entry in the table. If it were lost in loading, 99, 98, 6 and 38 would
    // be translated as plain controllers.
    EXPECT_TRUE(loaded->hasParameters());
    EXPECT_EQ(loaded->getEntry(2)->getData().address, 0x2142);
    loaded->releaseRef();

    // A count of 2^31 - 1 over one entry's bytes: one entry, then the end.
    FMemoryStream damaged;
    {
        FNewArchive writer(&damaged, true);
        FString("damaged").writeBinary(writer);
        damaged.writeInt32(0x7FFFFFFF);
        // One whole entry in the stored order: name, status, channel, a two-byte address, maximum
        // and flags.
        FString("only").writeBinary(writer);
        damaged.writeInt8(int8(0xB0));
        damaged.writeInt8(0);
        damaged.writeInt16u(7);
        damaged.writeInt32u(127);
        damaged.writeInt32u(1);
        damaged.writeInt8(1); // a short piece of a second entry
    }
    damaged.rewind();
    auto* partial = new PUniRemoteControlMap("partial");
    {
        FNewArchive reader(&damaged, false);
        // Running out of data is not reported as a failure; the entries read up to there are kept.
        EXPECT_TRUE(partial->readBinary(reader));
    }
    EXPECT_EQ(partial->count(), 1);
    partial->releaseRef();
}

using PUniRemoteControlMapTransmit = RemoteStudioTest;

// Compares the bytes on the wire with those of an independent MIDI library, so an error shared by
// translate and transmit cannot hide.
TEST_F(PUniRemoteControlMapTransmit, SendsWhatMidoBuildsForEachKind)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 with python3-mido is needed";
    struct Case
    {
        const char* name;
        Row row;
        int32 value;
        // mido messages as Python expressions, one list per case.
        const char* mido;
    };
    // 1000 goes out as 7 and 104. The second half of a 14-bit controller uses the controller 32
    // above, 7 with 39; for 100 that would be 132, past the last controller, so the coarse byte
    // goes alone. With flag 0x10 the number 200 is split into 1 and 72. In the last row masking
    // turns channel 17 into 1, address 200 into 72 and 300 into 44. mido counts pitch from the
    // centre, hence the minus 8192.
    const Case cases[] = {
        {"NRPN 300 = 1000 on 14 bits", {Entry::kNRPN, 0, 300, 16383, 1}, 1000,
         "[cc(0,99,2), cc(0,98,44), cc(0,6,7), cc(0,38,104)]"},
        {"RPN 2 = 64 on 7 bits", {Entry::kRPN, 4, 2, 127, 1}, 64, "[cc(4,101,0), cc(4,100,2), cc(4,6,64)]"},
        {"controller", {0xB0, 2, 7, 127, 1}, 100, "[cc(2,7,100)]"},
        {"14-bit controller", {0xB0, 0, 7, 16383, 1}, 1000, "[cc(0,7,7), cc(0,39,104)]"},
        {"14-bit controller on 100 sends the first half only", {0xB0, 0, 100, 16383, 1}, 1000, "[cc(0,100,7)]"},
        {"flag 0x10 on 7 bits sends both halves", {0xB0, 0, 1, 127, 0x11}, 200, "[cc(0,1,1), cc(0,33,72)]"},
        {"JLCooper", {Entry::kJLCooper, 1, 5, 127, 1}, 3, "[cc(1,3,5)]"},
        {"Fennick", {Entry::kFennick, 0, 0x2142, 1, 1}, 1, "[cc(0,0x21,0x43)]"},
        {"note on", {0x90, 9, 60, 127, 1}, 100, "[mido.Message('note_on', channel=9, note=60, velocity=100)]"},
        {"note off", {0x80, 0, 61, 127, 1}, 1, "[mido.Message('note_off', channel=0, note=61, velocity=1)]"},
        {"poly pressure", {0xA0, 0, 62, 127, 1}, 5, "[mido.Message('polytouch', channel=0, note=62, value=5)]"},
        {"program change", {0xC0, 3, 0, 127, 1}, 12, "[mido.Message('program_change', channel=3, program=12)]"},
        {"aftertouch", {0xD0, 0, 0, 127, 1}, 44, "[mido.Message('aftertouch', channel=0, value=44)]"},
        {"pitch bend", {0xE0, 5, 0, 16383, 1}, 0x22 * 128 + 0x11,
         "[mido.Message('pitchwheel', channel=5, pitch=0x22*128+0x11-8192)]"},
        {"MMC sends nothing", {Entry::kMMC, 0, 2, 127, 1}, 1, "[]"},
        {"code 4 sends nothing", {Entry::kText, 0, 0, 127, 1}, 1, "[]"},
        // Out-of-range fields from a file are masked on the wire.
        {"a channel above 15 and an address above 127", {0xB0, 17, 200, 127, 1}, 300, "[cc(1,72,44)]"},
    };
    std::ostringstream script;
    script << "import mido\n"
              "def cc(c, n, v):\n"
              "    return mido.Message('control_change', channel=c, control=n, value=v)\n";
    // Prints one line per case in the order of the table. An empty list still gives an empty line,
    // which keeps the lines matched with the cases that send nothing.
    for (const Case& c : cases)
        script << "print(' '.join('%02X' % b for m in " << c.mido << " for b in m.bytes()))\n";
    QuivraTesting::TempFolder folder("quivra-remote-mido");
    // The file object is a temporary, so it is closed at the end of this statement and the script
    // is complete on disk before Python starts.
    std::ofstream(folder.at("expected.py")) << script.str();
    std::string output;
    // One run computes the expected bytes for the whole table, so Python starts once and not per
    // case.
    ASSERT_EQ(QuivraTesting::runCommand("/usr/bin/python3 '" + folder.at("expected.py") + "'", output), 0)
        << "mido is missing: " << output;
    std::istringstream lines(output);

    auto* remote = new CmTransmitRemote;
    ASSERT_TRUE(remote->connectOutput(surfaceDestination()));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* map = new PUniRemoteControlMap("t");
        fill(*map, {c.row});
        // The entry is passed directly with its number, without a bank or a binding in between.
        map->transmit(*remote, *map->getEntry(0), c.value);
        std::string got;
        // The messages are joined into one row of bytes, in the same form as the script's output.
        // Reading them here also empties the loopback for the next case.
        for (const Bytes& message : surfaceGot())
            for (uint8 b : message)
            {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", b);
                got += (got.empty() ? "" : " ") + std::string(hex);
            }
        std::string expected;
        // One line is taken per case, so the table must be walked in the same order as when the
        // script was written.
        ASSERT_TRUE(std::getline(lines, expected));
        EXPECT_EQ(got, expected);
        map->releaseRef();
    }
    // Disconnects the output before the test gives up its reference to the remote.
    remote->connectOutput(nullptr);
    remote->releaseRef();
}
