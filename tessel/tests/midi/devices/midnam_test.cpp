// MIDNAM patch lists (two small documents of our own, one with an escaped
// character in its names) turned into definitions: names, numbers and counts survive the definitions file,
// and every preset carries bank select MSB, LSB and the program on the node's channel. An outside reader
// (python3's XML parser) counts the patches.
#include "definitiontesting.h"
#include "devicesendingtesting.h"
#include "devicetesting.h"
#include "midnamtesting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Midi::Device;
using namespace Midi::Message;
using DefinitionTesting::DefinitionTest;

namespace
{

// One bank as the outside script prints it: a line of seven tab-separated cells in the order of
// these fields. `first` and `last` name the bank's outer patches, and `program` belongs to the
// first one, so it is compared with preset 0 only.
struct MidnamReferenceBank
{
    std::string name;
    int32 msb = 0;
    int32 lsb = 0;
    int32 count = 0;
    std::string first;
    std::string last;
    int32 program = 0;
};

// Runs the script on one file and splits what it prints: the first line becomes the title, each
// further line a bank. A run that fails or prints nothing leaves the list empty, which is why the
// callers assert that it is not empty before they index into it.
std::vector<MidnamReferenceBank> midnamReference(const std::string& path, std::string& title)
{
    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "midnampatches.py").string();
    std::string output;
    // EXPECT and not ASSERT, because a googletest ASSERT returns without a value and so cannot
    // stand in a function that returns a vector.
    EXPECT_EQ(QuivraTesting::runCommand("/usr/bin/python3 '" + script + "' '" + path + "'", output), 0)
        << output;
    std::vector<MidnamReferenceBank> banks;
    std::istringstream in(output);
    std::getline(in, title);
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<std::string> cells;
        std::istringstream row(line);
        std::string cell;
        // An empty cell between two tabs is kept as an empty string, so a nameless patch does not
        // shift the numbers behind it into the wrong column.
        while (std::getline(row, cell, '\t'))
            cells.push_back(cell);
        // A blank or short line is skipped before cells[6] is read. A bank lost this way still
        // shows, because the callers compare the number of rows with the number of sub-banks or
        // send by row index.
        if (cells.size() < 7) continue;
        banks.push_back({cells[0], std::stoi(cells[1]), std::stoi(cells[2]), std::stoi(cells[3]), cells[4],
                         cells[5], std::stoi(cells[6])});
    }
    return banks;
}

// The order counts: the first test pairs files[d] with the device at index d after loading.
std::vector<std::string> midnamFixtures()
{
    const auto data = QuivraTesting::sourcePath(__FILE__).parent_path() / "data";
    return {(data / "desk_synth.midnam").string(), (data / "rack_module.midnam").string()};
}

// Brings the program's wide text into 8-bit form for comparison with the script's output. Null
// text on either side of the conversion becomes an empty string, and the result is a copy that
// outlives `converted`.
std::string midnamNarrow(const char16* text)
{
    Veltraxon::String converted(text ? text : u"");
    converted.toMultiByte();
    return converted.text8() ? converted.text8() : "";
}

// The creators live outside the fixture, and makeDefinition looks them up by key, so they have to
// be built before a test makes its first definition.
class MidnamTest : public DefinitionTest
{
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        // Released first, so that building starts from nothing whatever ran before this test.
        releaseBuiltInCreators();
        ASSERT_TRUE(buildBuiltInCreators());
    }
    void TearDown() override
    {
        releaseBuiltInCreators();
        DefinitionTest::TearDown();
    }
};

} // namespace

TEST_F(MidnamTest, PatchListsSurviveTheDefinitionsFile)
{
    const std::vector<std::string> files = midnamFixtures();
    // Checked ahead of the work, so that a machine without the interpreter gets the install hint
    // and not a puzzling mismatch further down.
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "install python3 (./dev deps)";
    for (const std::string& file : files)
        ASSERT_EQ(access(file.c_str(), R_OK), 0) << file;

    for (const std::string& file : files)
    {
        MidnamTesting::Document document;
        ASSERT_TRUE(MidnamTesting::readDocument(file, document)) << file;
        Device* device = MidnamTesting::makeDefinition(document);
        // Channels count from zero here: 2 becomes the low half of the status byte, which gives
        // the B2 and C2 expected below.
        device->getRootNode()->setDefaultChannel(2);
        device->getRootNode()->setChannelNode(true);
        ASSERT_TRUE(manager->addDevice(device));
    }
    // From here on the checks read what came back from the file. The manager is remade between
    // saving and loading, so a field that is not written or not read cannot be hidden by the
    // objects built above.
    ASSERT_TRUE(manager->saveDefinitions());
    remakeManager();
    ASSERT_TRUE(manager->loadDefinitions());
    ASSERT_EQ(manager->countDevices(), 2);

    for (int32 d = 0; d < 2; ++d)
    {
        std::string title;
        const std::vector<MidnamReferenceBank> reference =
            midnamReference(files[static_cast<size_t>(d)], title);
        SCOPED_TRACE(title);
        ASSERT_FALSE(reference.empty());
        Device* device = manager->getDevice(d);
        EXPECT_EQ(std::string(device->getID().text8()), title);
        // The document's banks all hang below one top bank, so the device itself lists a single
        // bank however many the file has.
        ASSERT_EQ(device->countPresetBanks(), 1);
        PPresetBank* top = device->getPresetBank(0);
        Node* root = device->getRootNode();
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->getBanks().size(), 1u);
        EXPECT_EQ(root->getBanks()[0], top) << "node and device share the bank";
        EXPECT_EQ(root->getChannel(), 2);
        ASSERT_EQ(top->countSubBanks(), static_cast<int32>(reference.size()));
        // Presets are numbered through all sub-banks. With banks of 3 and 2 patches the offsets
        // are 0 and 3, and the top bank counts 5.
        int32 total = 0;
        for (size_t b = 0; b < reference.size(); ++b)
        {
            const MidnamReferenceBank& expected = reference[b];
            SCOPED_TRACE(expected.name);
            auto* bank = static_cast<RomBank*>(top->getSubBank(static_cast<int32>(b)));
            ASSERT_TRUE(bank->isA("Midi::Device::RomBank"));
            EXPECT_EQ(midnamNarrow(bank->getTitle().text16()), expected.name);
            ASSERT_EQ(bank->countPresets(), expected.count);
            EXPECT_EQ(bank->offset(), total) << "numbers run across the tree";
            total += expected.count;
            EXPECT_EQ(midnamNarrow(bank->getPresetName(0)), expected.first);
            EXPECT_EQ(midnamNarrow(bank->getPresetName(expected.count - 1)), expected.last);

            // The first preset on the node's channel: B2 00 msb B2 20 lsb C2 program.
            Preset* preset = bank->getPreset(0);
            ASSERT_EQ(preset->countMessages(), 3);
            char bytes[64];
            // For MSB 0, LSB 1 and program 5 this gives "B2 00 00|B2 20 01|C2 05". Hex 20 is
            // controller 32, the LSB half of bank select. With two-digit values the text has 23
            // characters, well within the buffer.
            std::snprintf(bytes, sizeof bytes, "B2 00 %02X|B2 20 %02X|C2 %02X", expected.msb, expected.lsb,
                          expected.program);
            std::string sent;
            for (int32 m = 0; m < 3; ++m)
            {
                IdentifiedInstance* message = preset->getMessageAt(m);
                // The channel is set on the message before its bytes are read, so the status byte
                // carries the node's channel.
                message->findValueByTag(kChannelTag)->setValue(*message, root->getChannel());
                sent += (m ? "|" : "") + DeviceTesting::hexOf(message);
            }
            EXPECT_EQ(sent, bytes);
            // Gives back the reference that getPreset handed out.
            preset->release();
        }
        EXPECT_EQ(top->totalPresets(), total);
    }
}

// A patch of each bank, chosen on an activated definition, reaches the synth's
// input as bank select MSB, LSB and program change on the node's channel.
using MidnamSending = DeviceSendingTesting::SendingTest;

TEST_F(MidnamSending, APatchOfAMidnamBankArrivesAsBankSelectAndProgramChange)
{
    const std::vector<std::string> files = midnamFixtures();
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "install python3 (./dev deps)";
    int32 channel = 2;
    for (const std::string& file : files)
    {
        ASSERT_EQ(access(file.c_str(), R_OK), 0) << file;
        std::string title;
        const std::vector<MidnamReferenceBank> reference = midnamReference(file, title);
        SCOPED_TRACE(title);
        ASSERT_FALSE(reference.empty());
        MidnamTesting::Document document;
        ASSERT_TRUE(MidnamTesting::readDocument(file, document));
        Device* device = MidnamTesting::makeDefinition(document);
        devices.push_back(device);
        Node* root = device->getRootNode();
        root->setDefaultChannel(channel);
        root->setChannelNode(true);
        root->getConnection().channelID = -1;
        // A reference into the node, so the type and names written here are in place when
        // activatePorts looks for the port to connect.
        PConnectionInfo& connection = root->getConnection();
        connection.type = PConnectionInfo::kPort;
        connection.deviceName = FString("Synth");
        connection.portName = FString("In");
        ASSERT_TRUE(device->activatePorts());
        auto* output = static_cast<Output*>(*root->getOutputPortCell());
        ASSERT_NE(output, nullptr);
        // Without a connection nothing could arrive, and the comparisons below would fail for a
        // reason that is hard to see.
        ASSERT_EQ(output->getConnectionCount(), 1);

        PPresetBank* top = device->getPresetBank(0);
        for (size_t b = 0; b < reference.size(); ++b)
        {
            const MidnamReferenceBank& expected = reference[b];
            SCOPED_TRACE(expected.name);
            // Emptied for each bank, so the comparison sees this bank's messages alone.
            loopback.clearArrived();
            auto* bank = static_cast<RomBank*>(top->getSubBank(static_cast<int32>(b)));
            ASSERT_TRUE(bank->applyPreset(0, root));
            // Joins message kind and channel: 0xB0 with channel 2 is 0xB2, and 0xC0 with channel 9
            // is 0xC9.
            const auto status = [&](int32 kind) { return static_cast<uint8>(kind | channel); };
            // Comparing whole lists checks count and order as well as bytes. The order matters to
            // a synth, which applies the selected bank when the program change arrives.
            EXPECT_EQ(sentTo(MidiTesting::kSynth),
                      (std::vector<DeviceSendingTesting::Bytes>{
                          {status(0xB0), 0x00, static_cast<uint8>(expected.msb)},
                          {status(0xB0), 0x20, static_cast<uint8>(expected.lsb)},
                          {status(0xC0), static_cast<uint8>(expected.program)}}));
        }
        device->deactivatePorts();
        channel = 9; // the second file on another channel
    }
}
