/*
 * Checks how older logical preset records are turned into the preset objects used now. Each test
 * fills a zeroed byte record at fixed offsets, converts it, and compares the resulting condition
 * and action lists as short strings, along with the function. The last test takes the same path
 * through files in a scratch folder: older files are converted in bulk, then the new file is read
 * back and compared the same way.
 */
#include "midi/logical/logicalpresetfile.h"

#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using Bytes = std::vector<uint8>;

// An older record as its program wrote it: numbers most significant byte
// first.
struct OldRecord
{
    // Zeros mean that flags a test doesn't set stay off, so a record yields just the lines the
    // test asks for.
    Bytes bytes = Bytes(224, 0);
    OldRecord& put16(int32 offset, int32 value)
    {
        bytes[size_t(offset)] = uint8(uint32(value) >> 8);
        bytes[size_t(offset) + 1] = uint8(value);
        return *this;
    }
    OldRecord& put32(int32 offset, int32 value)
    {
        // The shift runs 24, 16, 8, 0, so 72 at offset 76 leaves 0, 0, 0, 72 in bytes 76 to 79.
        for (int32 i = 0; i < 4; ++i) bytes[size_t(offset + i)] = uint8(uint32(value) >> (24 - 8 * i));
        return *this;
    }
    OldRecord& put8(int32 offset, int32 value)
    {
        bytes[size_t(offset)] = uint8(value);
        return *this;
    }
};

// Presets are reference counted, so the holder gives back its one reference instead of deleting
// the object.
struct OldPresetReleaser
{
    void operator()(CmObject* object) const
    {
        if (object) object->releaseRef();
    }
};
using OldPresetHeld = std::unique_ptr<logicalPreset, OldPresetReleaser>;

// Flattens a list to one entry per line, each ended by a space: a token as its bare code, a
// condition or action as class name, colon and code. One string comparison then covers count,
// order, classes and codes.
std::string oldShape(const CmLinkedList& list)
{
    std::string shape;
    CmIterator* each = list.newIterator();
    while (CmObject* line = each->next())
    {
        if (line->isA("leConditionTarget"))
            shape += std::string(line->classInfo()->getName()) + ":" +
                     std::to_string(static_cast<leConditionTarget*>(line)->getOperator());
        else if (line->isA("leToken"))
            shape += std::to_string(static_cast<leToken*>(line)->getCode());
        else if (line->isA("leActionBase"))
            shape += std::string(line->classInfo()->getName()) + ":" +
                     std::to_string(static_cast<leActionBase*>(line)->getOperation());
        shape += ' ';
    }
    // The iterator belongs to the caller, unlike the lines it returns.
    delete each;
    return shape;
}

// The caller takes over the new preset's reference. The check is EXPECT because ASSERT can't be
// used in a function that returns a value.
logicalPreset* fromRecord(const OldRecord& record, int64 size = 224)
{
    auto* preset = new logicalPreset;
    EXPECT_TRUE(LogicalPresetFile::fromOldRecord(record.bytes.data(), size, *preset));
    return preset;
}

} // namespace

TEST(LogicalPresetOldFile, ConditionsInTheRecordsOrderJoinedByAnd)
{
    OldRecord record;
    // Comparison codes sit apart from their operands: byte 27 for the type, 24 for the position,
    // 25 for value 1. Code 3 comes out as 200 and code 5 as 207, whose range here runs from 60 to
    // 72.
    record.put16(0, 0x105).put8(6, 0x90).put8(27, 3).put8(24, 5).put8(25, 1).put8(7, 60).put32(76, 72);
    // Positions are stored in 32nds, so 128 and 256 read back as 4.0 and 8.0.
    record.put32(180, 32 * 4).put32(184, 32 * 8);
    OldPresetHeld preset(fromRecord(record));
    EXPECT_EQ(oldShape(preset->getConditions()),
              "101 leTypesTarget:200 103 lePositionTarget:207 103 leValue1Target:202 102 ");
    CmLinkedList& conditions = preset->getConditions();
    // Tokens take up indexes too: 101 is at 0, the type at 1, 103 at 2, the position at 3, 103 at
    // 4 and value 1 at 5.
    auto* position = static_cast<leConditionTarget*>(conditions.at(3));
    ASSERT_TRUE(position->getParameter1() && position->getParameter2());
    EXPECT_FLOAT_EQ(position->getParameter1()->getFloatValue(), 4.0f);
    EXPECT_FLOAT_EQ(position->getParameter2()->getFloatValue(), 8.0f);
    auto* value1 = static_cast<leConditionTarget*>(conditions.at(5));
    ASSERT_TRUE(value1->getParameter1() && value1->getParameter2());
    EXPECT_EQ(value1->getParameter1()->getValue(), 60);
    EXPECT_EQ(value1->getParameter2()->getValue(), 72);
    EXPECT_TRUE(preset->getActions().isEmpty()) << "action flags 0: no actions";
}

// Flag 0x2 turns "inside" and "outside" into their bar-range forms for every
// condition of the record. A code of no comparison (221) becomes "=" as the
// condition constructors make it.
TEST(LogicalPresetOldFile, ComparisonsByTheBarRangeFlag)
{
    const struct
    {
        int32 flags;
        int32 code;
        const char* shape;
    } cases[] = {
        {0x4, 5, "101 leValue1Target:207 102 "},
        {0x6, 5, "101 lePositionTarget:200 103 leValue1Target:206 102 "},
        {0x4, 6, "101 leValue1Target:209 102 "},
        {0x6, 6, "101 lePositionTarget:200 103 leValue1Target:208 102 "},
        {0x4, 4, "101 leValue1Target:201 102 "},
        {0x4, 9, "101 leValue1Target:200 102 "},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(std::to_string(each.flags) + "/" + std::to_string(each.code));
        OldRecord record;
        // Byte 24 stays 0, so the position line that flag 0x2 adds shows 200 whatever code the
        // case puts in byte 25.
        record.put16(0, each.flags).put8(25, each.code);
        OldPresetHeld preset(fromRecord(record));
        EXPECT_EQ(oldShape(preset->getConditions()), each.shape);
    }
}

// With status 0x80 the type line goes, and its joining 103 with it, so the brackets hold value 1
// alone.
TEST(LogicalPresetOldFile, StatusBelowNoteOnMakesNoTypeCondition)
{
    OldRecord record;
    record.put16(0, 0x104).put8(6, 0x80).put8(25, 3);
    OldPresetHeld preset(fromRecord(record));
    EXPECT_EQ(oldShape(preset->getConditions()), "101 leValue1Target:200 102 ");
}

TEST(LogicalPresetOldFile, ActionsAndFunction)
{
    OldRecord record;
    // Operation code 1 becomes 304, and the amount is stored in hundredths: 250 reads back as 2.5.
    record.put16(2, 0x1).put8(32, 1).put32(40, 250).put16(220, 48);
    OldPresetHeld preset(fromRecord(record));
    EXPECT_EQ(oldShape(preset->getActions()), "leActionTargetStart:304 ");
    auto* move = static_cast<leActionBase*>(preset->getActions().at(0));
    ASSERT_TRUE(move->getParameter1());
    EXPECT_FLOAT_EQ(move->getParameter1()->getFloatValue(), 2.5f);
    EXPECT_EQ(preset->getFunction(), logicalPreset::kTransform);

    const struct
    {
        int32 code;
        int32 function;
    } functions[] = {{35, logicalPreset::kDelete}, {49, logicalPreset::kInsert}, {55, logicalPreset::kCopy},
                     {56, logicalPreset::kExtract}, {20, logicalPreset::kSelect}, {7, logicalPreset::kSelect},
                     {1, logicalPreset::kSelect}};
    // Flags stay 0 here, so the function word at 220 is all that differs between cases. Codes 1, 7
    // and 20 all give kSelect.
    for (const auto& each : functions)
    {
        SCOPED_TRACE(each.code);
        OldRecord other;
        other.put16(220, each.code);
        OldPresetHeld converted(fromRecord(other));
        EXPECT_EQ(converted->getFunction(), each.function);
    }
}

// Under 222 bytes there is no record; the two bytes after it may be missing.
TEST(LogicalPresetOldFile, ShortFilesAreSkipped)
{
    OldRecord record;
    record.put16(0, 0x4).put8(25, 3).put16(220, 35);
    auto* preset = new logicalPreset;
    // A marker line: it must survive the refused read and be gone after the accepted one.
    preset->getConditions().append(new leToken(104));
    EXPECT_FALSE(LogicalPresetFile::fromOldRecord(record.bytes.data(), 221, *preset));
    EXPECT_EQ(oldShape(preset->getConditions()), "104 ");
    // The function word fills bytes 220 and 221, so 222 bytes are just enough to read kDelete from
    // code 35.
    EXPECT_TRUE(LogicalPresetFile::fromOldRecord(record.bytes.data(), 222, *preset));
    EXPECT_EQ(oldShape(preset->getConditions()), "101 leValue1Target:200 102 ");
    EXPECT_EQ(preset->getFunction(), logicalPreset::kDelete);
    preset->releaseRef();
}

namespace
{

struct OldFolder
{
    OldFolder()
    {
        char pattern[] = "/tmp/logXXXXXX";
        // mkdtemp fills in the X characters in place, so the pattern has to be a writable array.
        // The result points into it and is copied to the path before the array goes out of scope.
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path = made ? made : "/tmp";
    }
    ~OldFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const char* name) const { return path + "/" + name; }
    void write(const char* name, const Bytes& bytes) const
    {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the converter runs.
        std::ofstream(file(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          std::streamsize(bytes.size()));
    }
    // A file that can't be opened gives an empty result, which is how the tests below see that a
    // file is absent.
    Bytes read(const char* name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string path;
};

} // namespace

TEST(LogicalPresetOldFile, ConverterWritesCurrentFilesBesideTheOlderOnes)
{
    OldFolder folder;
    OldRecord record;
    record.put16(0, 0x4).put8(25, 3).put8(7, 60).put16(220, 49);
    folder.write("Velocity.log", record.bytes);
    folder.write("Kept.log", record.bytes);
    const Bytes saved{1, 2, 3};
    folder.write("Kept.lpr", saved);
    folder.write("Short.log", Bytes(100, 0));
    folder.write("Other.txt", record.bytes);

    // Velocity.log alone counts: Kept already has its .lpr, Short has 100 bytes, under the 222
    // needed, and Other has a different extension.
    EXPECT_EQ(LogicalPresetFile::convertOldPresets(folder.path.c_str()), 1);
    EXPECT_EQ(folder.read("Velocity.log"), record.bytes) << "the older file stays";
    EXPECT_EQ(folder.read("Kept.lpr"), saved) << "a current file is never replaced";
    EXPECT_TRUE(folder.read("Short.lpr").empty());
    EXPECT_TRUE(folder.read("Other.lpr").empty());
    EXPECT_TRUE(folder.read("Kept.lpr.saving").empty());

    OldPresetHeld converted(new logicalPreset);
    ASSERT_TRUE(LogicalPresetFile::read(folder.file("Velocity.lpr").c_str(), *converted));
    EXPECT_EQ(oldShape(converted->getConditions()), "101 leValue1Target:200 102 ");
    EXPECT_EQ(converted->getFunction(), logicalPreset::kInsert);
    // A folder that doesn't exist counts as nothing converted.
    EXPECT_EQ(LogicalPresetFile::convertOldPresets(folder.file("missing").c_str()), 0);
}
