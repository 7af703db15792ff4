// The MIDI file export of a track that plays into a MIDI device definition:
// the messages of the definition's current preset are captured instead of
// sent, and with "Export Inspector Patch" they open the track at tick 0 on
// the track's channel.

#include "midi/smf/mmidifilewriter.h"

#include "base/streams/fmemorystream.h"
#include "midi/devices/midipresets.h"
#include "midi/pmidiport.h"
#include "midi/setup/pmidisetup.h"
#include "midi/smf/mmidifilereader.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/devices/presets/ppresetchoicevalue.h"

#include "../../model/support/tempotesting.h"
#include "../devices/devicesendingtesting.h"
#include "smftesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Midi::Device;
using namespace Midi::Message;

namespace
{
using SmfTesting::Bytes;

// The channel events of an exported file as "T<chunk> @<tick> <hex>".
class DevicePatchDump : public MidiFileReader
{
public:
    explicit DevicePatchDump(FStream& stream) : MidiFileReader(stream) {}
    bool onHeaderRead() override { return true; }
    Track createTrack(int32 index) override { return reinterpret_cast<Track>(intptr_t(index + 1)); }
    void setTrackName(Track, const char8*) override {}
    void endTrack(Track, int64) override {}
    void onSysex(Track, int64, const uint8*, int32) override {}
    void onMetaEvent(Track, int64, uint8, int32, const uint8*) override {}
    void onTextEvent(Track, int64, uint8, int32, const uint8*) override {}
    void onTempo(int64, float) override {}
    void onTimeSignature(int64, int32, int32) override {}
    bool onMarker(int64, uint8, int32, const uint8*) override { return true; }
    void onChannelEvent(Track track, int64 time, uint8 status, uint8 data1, uint8 data2) override
    {
        const uint8 bytes[3] = {status, data1, data2};
        lines.push_back("T" + std::to_string(intptr_t(track)) + " @" + std::to_string(time) + " " +
                        SmfTesting::hex(bytes, Smf::dataBytesOf(status) + 1));
    }
    std::vector<std::string> lines;
};

// A definition node whose preset choice the test makes.
class DevicePatchNode : public Node
{
public:
    using PDeviceNode::makePresetChoice;
};

class DevicePatchExport : public DeviceSendingTesting::SendingTest
{
protected:
    DevicePatchExport() : saved(setup().exportFlags) {}
    ~DevicePatchExport() override { setup().exportFlags = saved; }
    static PMidiFileFilterSetup& setup() { return PMidiSetup::instance()->getFileFilterSetup(); }

    // A bank of presets, each a bank select and a program change.
    static RomBank* patchBank()
    {
        auto* bank = new RomBank(u"Factory");
        for (int32 program : {3, 17})
        {
            auto* preset = new Preset(u"Patch");
            for (const auto& [key, value] : {std::pair<const char*, int32>{"CC: BankSelect MSB", 2},
                                             std::pair<const char*, int32>{"Program Change", program}})
            {
                NamedCreator* creator = findBuiltInCreator(key);
                IdentifiedInstance* message = creator->createInstance(true);
                creator->getDataValue(0)->setValue(*message, value);
                preset->insertMessage(-1, message);
                message->release();
            }
            bank->appendPreset(preset);
            preset->release();
        }
        return bank;
    }

    // A device whose root node of the same name is a channel root of `channel`.
    DevicePatchNode* makeChoosingDevice(const char* name, int32 channel)
    {
        auto* device = new Device;
        device->setID(name);
        auto* root = new DevicePatchNode;
        root->setID(name);
        root->setDevice(device);
        root->setDefaultChannel(channel);
        root->setChannelNode(true);
        root->getConnection().channelID = -1;
        device->addChild(root);
        devices.push_back(device);
        return root;
    }

    std::vector<std::string> exported()
    {
        FMemoryStream stream;
        MMidiFilter filter;
        filter.setStream(&stream);
        EXPECT_TRUE(filter.exportObject(project.root));
        stream.seek(0, 0);
        DevicePatchDump dump(stream);
        EXPECT_TRUE(dump.readFile(-1.0));
        return dump.lines;
    }

    ModelTesting::TempoProject project;
    uint32 saved;
};

} // namespace

TEST_F(DevicePatchExport, TheDefinitionsCurrentPresetOpensTheTrackOnItsChannel)
{
    DevicePatchNode* root = makeChoosingDevice("Rack", 6);
    Output* output = connect(root);
    ASSERT_NE(output, nullptr);
    RomBank* bank = patchBank();
    root->getDevice()->addPresetBank(bank);
    bank->addRef();
    root->getBanks().push_back(bank);
    ASSERT_TRUE(root->makePresetChoice(bank, 1));

    // A MIDI track on channel 3 with one note, playing into the definition.
    const Bytes note = {0x00, 0x92, 60, 100, 0x83, 0x60, 0x82, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    {
        const Bytes file = SmfTesting::smfFile(1, 480, {note});
        FMemoryStream stream;
        stream.writeRaw(file.data(), int64(file.size()));
        stream.seek(0, 0);
        MMidiFilter filter;
        filter.setStream(&stream);
        ASSERT_TRUE(filter.importInto(project.root));
    }
    auto* track = dynamic_cast<MMidiTrackEvent*>(project.root->getChildNode()->eventAt(0));
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->getMidiChannel(), 2);
    PMidiOutput* trackOutput = track->getMidiTrack()->getOutputPort();
    ASSERT_NE(trackOutput, nullptr);
    auto* input = static_cast<Input*>(*root->getInputPortCell());
    ASSERT_NE(input, nullptr);
    // Only to the definition, whatever default output the track found.
    trackOutput->disconnectAll();
    ASSERT_TRUE(trackOutput->connect(input));

    setup().exportFlags = PMidiFileFilterSetup::kExportInspectorPatch;
    loopback.clearArrived();
    const std::vector<std::string> lines = exported();
    EXPECT_TRUE(sentTo(MidiTesting::kSynth).empty()) << "the preset is captured, not sent";
    // The note first (the track's own events at 0), then the captured preset
    // on the track's channel.
    EXPECT_EQ(lines, (std::vector<std::string>{"T2 @0 92 3C 64", "T2 @0 B2 00 02", "T2 @0 C2 11",
                                               "T2 @480 82 3C 00"}));

    // Without the option nothing of the preset goes out.
    setup().exportFlags = 0;
    EXPECT_EQ(exported(), (std::vector<std::string>{"T2 @0 92 3C 64", "T2 @480 82 3C 00"}));
    trackOutput->disconnect(input);
}
