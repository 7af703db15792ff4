/*
 * Checks the keyword tables, code lookup and registrations behind the logical settings, and the
 * byte swap of a stored preset record. The two table tests call buildTables() first, then read
 * rows by pointer and index or go through lookup(). The registration test reads file types,
 * variables and menus from shared objects that outlive it. The record tests swap a kReadSize array
 * in place, comparing it first with a hand-written byte layout and then with Python's struct
 * module, so /usr/bin/python3 must be present.
 */
#include "midi/logical/logicalrecord.h"
#include "midi/logical/logicalsettings.h"

#include "base/files/ffiletype.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{

// Returns the keyword of a code when raw is true and its display text otherwise, so 342 gives
// "LanesActive" or "Lanes Active". The result is a std::u16string, built before the local text it
// reads from is destroyed.
std::u16string logicalLookup(int32 code, bool raw)
{
    Veltraxon::String text;
    LogicalSettings::lookup(code, raw, text);
    return text.text16();
}

} // namespace

TEST(LogicalSettings, TheFiveTablesInTheirOrder)
{
    LogicalSettings::buildTables();
    ASSERT_TRUE(LogicalSettings::areTablesBuilt());
    struct Case
    {
        const char* what;
        const LogicalKeyword* table;
        int32 index;
        const char* keyword;
        int32 code;
        const char16* text;
    };
    // The condition targets table carries the logic table at its end: 16 targets at 0 to 15, then
    // the 6 logic rows at 16 to 21, which makes the count of 22 checked below. Inserting a target
    // moves the logic rows and changes that count.
    const Case cases[] = {
        {"first comparison", LogicalSettings::getComparisons(), 0, ">", 202, u"Bigger"},
        {"is", LogicalSettings::getComparisons(), 10, "is", 200, u"Equal"},
        {"state", LogicalSettings::getComparisons(), 12, "state", 0, u"State"},
        {"last comparison", LogicalSettings::getComparisons(), 23, "matchesCycle", 220, u"Exactly Matching Cycle"},
        {"logic ?", LogicalSettings::getLogic(), 0, "?", 100, u"?"},
        {"logic )", LogicalSettings::getLogic(), 5, ")", 102, u")"},
        {"first target", LogicalSettings::getConditionTargets(), 0, "Position", 4000, u"Position"},
        {"last target", LogicalSettings::getConditionTargets(), 15, "None", 4016, u"No Condition set"},
        {"logic after the targets", LogicalSettings::getConditionTargets(), 16, "?", 100, u"?"},
        {"logic ends the targets", LogicalSettings::getConditionTargets(), 21, ")", 102, u")"},
        {"first action", LogicalSettings::getActions(), 0, "add", 304, u"add"},
        {"lanes", LogicalSettings::getActions(), 42, "LanesActive", 342, u"Lanes Active"},
        {"plain text", LogicalSettings::getActions(), 43, "ConnectOut", 343, u"Connect Output"},
        {"last action", LogicalSettings::getActions(), 47, "SetColor", 302, u"Set Color"},
        {"hidden flag", LogicalSettings::getFlags(), 3, "hidden", 3, u"Event is hidden"},
    };
    for (const Case& c : cases)
    {
        // Stops the test here, since the next lines index into the table.
        ASSERT_NE(c.table, nullptr) << c.what;
        EXPECT_STREQ(c.table[c.index].keyword, c.keyword) << c.what;
        EXPECT_EQ(c.table[c.index].code, c.code) << c.what;
        // Both sides become strings because comparing two char16 pointers would compare addresses,
        // not characters.
        EXPECT_EQ(std::u16string(c.table[c.index].text), std::u16string(c.text)) << c.what;
    }
    // A count can be smaller than the table. Action rows 43 and 47 and flag row 3 were read above,
    // yet the counts are 43 and 2, so a search bounded by them ends at action row 42 and flag row
    // 1.
    EXPECT_EQ(LogicalSettings::kComparisonCount, 24);
    EXPECT_EQ(LogicalSettings::kLogicCount, 6);
    EXPECT_EQ(LogicalSettings::kConditionTargetCount, 22);
    EXPECT_EQ(LogicalSettings::kActionCount, 43);
    EXPECT_EQ(LogicalSettings::kFlagCount, 2);

    // A second build changes nothing.
    const LogicalKeyword* before = LogicalSettings::getActions();
    LogicalSettings::buildTables();
    EXPECT_EQ(LogicalSettings::getActions(), before);
}

TEST(LogicalSettings, LookupsSearchUpToTheCounts)
{
    LogicalSettings::buildTables();
    struct Case
    {
        int32 code;
        bool raw;
        const char16* text;
    };
    // Codes are not unique, so the order of the search decides the answer: 200 belongs to both "="
    // and "is", and the earlier row wins. A keyword is not unique either, as "is" stands for 200
    // in the comparisons and also answers 312. A code that is not found gives "Not set" whether
    // raw is set or not.
    const Case cases[] = {
        {345, false, u"Not set"}, // beyond the count of 43
        {343, false, u"Not set"},
        {342, false, u"Lanes Active"},
        {342, true, u"LanesActive"},
        {200, false, u"Equal"}, // "=" comes first
        {200, true, u"="},
        {312, true, u"is"},
        {2, false, u"Not set"}, // the "locked" flag lies beyond the flag count
        {1, true, u"selected"},
        {0, true, u"state"}, // comparisons before flags
        {104, false, u"Or"},
        {4016, true, u"None"},
        {99999, true, u"Not set"},
    };
    for (const Case& c : cases) EXPECT_EQ(logicalLookup(c.code, c.raw), std::u16string(c.text)) << c.code;
}

TEST(LogicalSettings, FileTypesSettingsObjectAndMenus)
{
    FFileType* log = FFileType::findRegistered(u"log");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(std::u16string(log->getName().text16()), u"Brixol5 Logical Preset");
    FFileType* lpr = FFileType::findRegistered(u"lpr");
    ASSERT_NE(lpr, nullptr);
    EXPECT_EQ(std::u16string(lpr->getName().text16()), u"Logical Preset");
    // The type code packs four characters with the first in the highest byte: 0x6B, 0x63, 0x4C,
    // 0x47 become 0x6B634C47. Both file types share it, so the extension is what tells them apart.
    const uint32 kcLG = (uint32('k') << 24) | (uint32('c') << 16) | (uint32('L') << 8) | uint32('G');
    EXPECT_EQ(log->getMacType(), kcLG);
    EXPECT_EQ(lpr->getMacType(), kcLG);

    LogicalSettings* settings = LogicalSettings::instance();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(std::u16string(settings->getName().text16()), u"Logical Edit");
    // The second call replaces the 3 with 5, while the name with a small first letter is a
    // separate variable. The test does not remove them, so they stay set on the shared settings
    // object.
    settings->setVariable(u"LogicalSettingsTestA", 3);
    settings->setVariable(u"LogicalSettingsTestA", 5);
    settings->setVariable(u"logicalSettingsTestA", 7);
    int32 value = 0;
    EXPECT_TRUE(settings->getVariable(u"LogicalSettingsTestA", value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(settings->getVariable(u"logicalSettingsTestA", value));
    EXPECT_EQ(value, 7) << "names are case-sensitive";
    EXPECT_FALSE(settings->getVariable(u"LogicalSettingsTestB", value));

    LogPresetMenu* menu = LogPresetMenu::find(u"Process Logical Preset");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(std::u16string(menu->getCategory().text16()), u"Logical Edit");
    LogPresetMenu* project = LogPresetMenu::find(u"Process Project Logical Editor");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(std::u16string(project->getCategory().text16()), u"Project Logical Editor");
}

TEST(LogicalRecord, SwappingTheFieldsOfTheRecord)
{
    std::array<uint8, LogicalRecord::kReadSize> record{};
    // Each byte holds its own offset, so a byte found after the swap tells where it came from.
    // This works while kReadSize is at most 256, beyond which uint8 would wrap.
    for (int32 i = 0; i < LogicalRecord::kReadSize; ++i) record[size_t(i)] = uint8(i);
    EXPECT_TRUE(LogicalRecord::swapPresetRecord(record.data()));
    struct Run
    {
        int32 offset;
        std::vector<int32> bytes;
    };
    // Expected bytes from each offset on: pairs are 16-bit fields, reversed fours are 32-bit
    // fields, and ascending runs are bytes that must not move. Offsets 40 and 184 are the first
    // and last of 37 32-bit fields in a row (40 + 36 * 4 = 184). The fields are packed without
    // padding, so the one at 202 is not aligned to four bytes.
    const Run runs[] = {
        {0, {1, 0, 3, 2, 5, 4}},      {6, {6, 7, 8, 9, 10, 11}},
        {12, {15, 14, 13, 12}},       {16, {19, 18, 17, 16}},
        {20, {21, 20, 23, 22}},       {40, {43, 42, 41, 40}},
        {184, {187, 186, 185, 184}},  {188, {189, 188, 191, 190}},
        {192, {195, 194, 193, 192}},  {196, {196, 197, 198, 199}},
        {200, {201, 200}},            {202, {205, 204, 203, 202}},
        {210, {211, 210}},            {212, {215, 214, 213, 212}},
        {220, {221, 220}},            {222, {222, 223}},
    };
    for (const Run& run : runs)
        for (size_t i = 0; i < run.bytes.size(); ++i)
            EXPECT_EQ(record[size_t(run.offset) + i], run.bytes[i]) << "offset " << run.offset + int32(i);
    // The 16 bytes from 24 to 39 are a byte run and keep their order.
    for (int32 i = 24; i < 40; ++i) EXPECT_EQ(record[size_t(i)], i);

    // The swap is its own inverse, so one function serves both directions.
    std::array<uint8, LogicalRecord::kReadSize> twice = record;
    LogicalRecord::swapPresetRecord(twice.data());
    for (int32 i = 0; i < LogicalRecord::kReadSize; ++i) EXPECT_EQ(twice[size_t(i)], i) << "swapping twice";
    EXPECT_FALSE(LogicalRecord::swapPresetRecord(nullptr));
}

TEST(LogicalRecord, MatchesPythonsBigEndianPacking)
{
    // The same fields packed big-endian and in this machine's order by
    // Python's struct; the swap turns the one into the other.
    const std::string script =
        "import struct,random\n"
        "random.seed(7)\n"
        "fmt='3H6s2I2H16s37I2HI4sH2IH2IH'\n"
        "vals=[]\n"
        "for c,n in [('H',3),('s',6),('I',2),('H',2),('s',16),('I',37),('H',2),('I',1),('s',4),('H',1),('I',2),"
        "('H',1),('I',2),('H',1)]:\n"
        "    if c=='s': vals.append(bytes(random.randrange(256) for _ in range(n)))\n"
        "    else: vals.extend(random.randrange(1<<(16 if c=='H' else 32)) for _ in range(n))\n"
        "big=struct.pack('>'+fmt,*vals)\n"
        "little=struct.pack('='+fmt,*vals)\n"
        "assert len(big)==222\n"
        "print(big.hex())\n"
        "print(little.hex())\n";
    QuivraTesting::TempFolder folder("logicalrecord");
    const std::string path = folder.at("pack.py");
    ASSERT_TRUE(QuivraTesting::writeFile(path, script));
    std::string output;
    // The output doubles as the failure message, so a Python error shows up in the test log.
    ASSERT_EQ(QuivraTesting::runCommand("/usr/bin/python3 " + path, output), 0) << output;
    const size_t newline = output.find('\n');
    ASSERT_NE(newline, std::string::npos) << output;
    const std::string big = output.substr(0, newline);
    // 222 packed bytes make 444 hex digits; the length also cuts off the newline that ends the
    // second line.
    const std::string little = output.substr(newline + 1, 444);
    ASSERT_EQ(big.size(), 444u);
    ASSERT_EQ(little.size(), 444u);
    auto bytesOf = [](const std::string& hex)
    {
        std::array<uint8, LogicalRecord::kReadSize> bytes{};
        for (size_t i = 0; i < 222; ++i) bytes[i] = uint8(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
        // The format covers 222 bytes, and these two follow it. They are the same in both arrays,
        // so comparing whole arrays also proves that the swap leaves them alone; exchanged, they
        // would read 0x55, 0xAA.
        bytes[222] = 0xAA;
        bytes[223] = 0x55;
        return bytes;
    };
    std::array<uint8, LogicalRecord::kReadSize> record = bytesOf(big);
    LogicalRecord::swapPresetRecord(record.data());
    EXPECT_EQ(record, bytesOf(little));
    LogicalRecord::swapPresetRecord(record.data());
    EXPECT_EQ(record, bytesOf(big));
}
