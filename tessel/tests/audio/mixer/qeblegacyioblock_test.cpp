// The older projects' IO block: which records make buses, and that a block
// whose counts claim more than it holds is read only inside its bytes.

#include "audio/mixer/qeblegacyioblock.h"
#include "tessel/tests/audio/support/legacymixerwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using legacymixerwriter::IOBlock;
using legacymixerwriter::IORecord;

TEST(QebLegacyIOBlock, ActiveFirstHalvesOfPairsMakeOneStereoBusEach)
{
    IOBlock io;
    io.deviceName = "Studio Card";
    io.inputs = {{0, 1, "In 1/2"}, {0, 1, "In 2"}, {0, 0, "In 3/4"}, {0, 1, "In 4"}, {0, 1, "In 5/6"}};
    io.outputs = {{1, 1, "Out 1/2"}, {1, 1, "Out 2"}};
    io.assignments = {4, 3, 8};
    const std::vector<uint8> bytes = io.bytes();
    const QebLegacyIOBlock block = readLegacyIOBlock(bytes.data(), bytes.size());
    ASSERT_TRUE(block.valid);
    EXPECT_EQ(block.deviceName, "Studio Card");
    // Position 1 is the second half of the first pair; 2 is not active; 4 is.
    EXPECT_EQ(block.inputs, (std::vector<std::string>{"In 1/2", "In 5/6"}));
    EXPECT_EQ(block.outputs, (std::vector<std::string>{"Out 1/2"}));
    // Only the first two assignments are used.
    EXPECT_EQ(block.assignments[0], 4);
    EXPECT_EQ(block.assignments[1], 3);
    EXPECT_FALSE(block.endedEarly);
}

TEST(QebLegacyIOBlock, BlocksThatAreNotIOBlocksAreIgnored)
{
    const struct
    {
        const char* what;
        uint32 magic;
        int32 version;
        int32 cutTo;
    } cases[] = {
        {"wrong magic", 0x73754276, 1, -1},
        {"version 0", QebLegacyIOBlock::kMagic, 0, -1},
        {"negative version", QebLegacyIOBlock::kMagic, -3, -1},
        {"too short for the magic", QebLegacyIOBlock::kMagic, 1, 3},
        {"too short for the version", QebLegacyIOBlock::kMagic, 1, 6},
    };
    for (const auto& item : cases)
    {
        IOBlock io;
        io.magic = item.magic;
        io.version = item.version;
        io.cutTo = item.cutTo;
        io.inputs = {{0, 1, "In"}};
        const std::vector<uint8> bytes = io.bytes();
        const QebLegacyIOBlock block = readLegacyIOBlock(bytes.data(), bytes.size());
        EXPECT_FALSE(block.valid) << item.what;
        EXPECT_TRUE(block.inputs.empty()) << item.what;
    }
    EXPECT_FALSE(readLegacyIOBlock(nullptr, 500).valid);
}

TEST(QebLegacyIOBlock, RecordsAreUsedOnlyWhenWhollyInsideTheBlock)
{
    const struct
    {
        const char* what;
        int32 claimedInputs;
        int32 claimedOutputs;
        int32 cutTo;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
    } cases[] = {
        {"counts far beyond the block", 0x7FFFFFFF, 0x7FFFFFFF, -1, {"A", "C"}, {}},
        {"negative counts", -1, -8, -1, {}, {}},
        {"third record cut short", 4, 0, 152 + 2 * 32 + 31, {"A"}, {}},
        {"header only", 4, 2, 152, {}, {}},
        {"block ends inside the header", 4, 2, 40, {}, {}},
    };
    for (const auto& item : cases)
    {
        IOBlock io;
        io.inputs = {{0, 1, "A"}, {0, 1, "B"}, {0, 1, "C"}, {0, 1, "D"}};
        io.claimedInputs = item.claimedInputs;
        io.claimedOutputs = item.claimedOutputs;
        io.cutTo = item.cutTo;
        // The fault shows under the address sanitizer: the bytes end exactly
        // where the block does.
        const std::vector<uint8> bytes = io.bytes();
        const QebLegacyIOBlock block = readLegacyIOBlock(bytes.data(), bytes.size());
        EXPECT_EQ(block.inputs, item.inputs) << item.what;
        EXPECT_EQ(block.outputs, item.outputs) << item.what;
    }
}

TEST(QebLegacyIOBlock, NamesStopAtTheirFieldAndTheBlocksEnd)
{
    IOBlock io;
    // Texts that fill their fields have no zero byte; what follows the
    // record's name field is the next record, not more name.
    io.deviceName = std::string(96, 'D');
    io.inputs = {{0, 1, std::string(24, 'N')}};
    io.outputs = {{1, 1, "Main"}};
    std::vector<uint8> bytes = io.bytes();
    QebLegacyIOBlock block = readLegacyIOBlock(bytes.data(), bytes.size());
    EXPECT_EQ(block.deviceName, std::string(96, 'D'));
    EXPECT_EQ(block.inputs, (std::vector<std::string>{std::string(24, 'N')}));
    EXPECT_EQ(block.outputs, (std::vector<std::string>{"Main"}));

    // The block ends in the middle of the device name: no byte past it is read.
    io.cutTo = 70;
    bytes = io.bytes();
    block = readLegacyIOBlock(bytes.data(), bytes.size());
    ASSERT_TRUE(block.valid);
    EXPECT_EQ(block.deviceName, std::string(14, 'D'));
}

TEST(QebLegacyIOBlock, ARecordOfTheWrongDirectionEndsTheBlock)
{
    IOBlock io;
    io.inputs = {{0, 1, "In 1"}, {0, 1, "In 2"}, {1, 1, "Stray"}, {0, 1, "In 4"}};
    io.outputs = {{1, 1, "Out"}};
    io.assignments = {2};
    const std::vector<uint8> bytes = io.bytes();
    const QebLegacyIOBlock block = readLegacyIOBlock(bytes.data(), bytes.size());
    EXPECT_TRUE(block.endedEarly);
    EXPECT_EQ(block.inputs, (std::vector<std::string>{"In 1"}));
    EXPECT_TRUE(block.outputs.empty());
    EXPECT_EQ(block.assignments[0], 0);
}
