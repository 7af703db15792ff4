// The preset object of a MIDI track: stored with the patch in the project
// file and in the track event's binary form, read back as it was, and left
// out where the patch is.

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/channel/pmidichannel.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "storage/xml/fxmlarchive.h"

#include "../model/midiparttesting.h"
#include "../../model/devices/presettesting.h"
#include "midi/pmidiport.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/presets/ppresetchoicevalue.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using MidiPartTesting::Held;
using MidiPartTesting::PartTestRoot;

// The caller receives the object's first reference; the cases hand it to a Held, which drops it at
// the end of the scope.
FAttributes* midiPresetSample()
{
    auto* preset = new FAttributes;
    preset->setString("Name", "Warm Pad");
    preset->setInt("Program", 12);
    return preset;
}

// Compares by content, since reading back makes a new object. A failed ASSERT here returns only
// from this helper, so the calling case runs on and must still cope with a null object.
void expectMidiPresetSample(CmObject* object)
{
    ASSERT_TRUE(object);
    ASSERT_TRUE(object->isA("FAttributes"));
    auto* preset = static_cast<FAttributes*>(object);
    ASSERT_TRUE(preset->getStringPtr("Name"));
    EXPECT_EQ(std::string(preset->getStringPtr("Name")), "Warm Pad");
    EXPECT_EQ(preset->getInt64Value("Program"), 12);
}

TEST(MidiTrackPreset, TheProjectFileKeepsThePresetObject)
{
    Held<MMidiTrack> stored(new MMidiTrack(nullptr, PConnectionInfo()));
    stored->setPresetIndex(3);
    Held<FAttributes> preset(midiPresetSample());
    stored->setPresetObject(preset.get());
    FMemoryStream stream;
    {
        // The writing archive lives in its own scope, so it is finished and destroyed before the
        // stream is rewound and read.
        FXmlArchive archive(&stream, true);
        archive.addInlineRoot("Track", stored.get());
        ASSERT_TRUE(archive.write("MidiTrack"));
    }
    stream.rewind();
    Held<MMidiTrack> read(new MMidiTrack);
    // A preset read before goes when the file holds another.
    Held<FAttributes> old(new FAttributes);
    read->setPresetObject(old.get());
    FXmlArchive archive(&stream, false);
    ASSERT_TRUE(archive.read("MidiTrack"));
    ASSERT_TRUE(archive.restoreInlineRoot("Track", read.get()));
    EXPECT_EQ(read->getPresetIndex(), 3);
    expectMidiPresetSample(read->getPresetObject());
    // A count of one means that only the Held still refers to the old preset: the track dropped
    // its own reference when the file's preset replaced it.
    EXPECT_EQ(old->getRefCount(), 1);
}

TEST(MidiTrackPreset, APatchFilterLeavesThePresetOutAndAMissingOneIsNone)
{
    MMidiTrack track(nullptr, PConnectionInfo());
    Held<FAttributes> preset(midiPresetSample());
    track.setPresetObject(preset.get());
    {
        FAttributes list;
        track.storeAttributes(list);
        EXPECT_TRUE(list.hasAttribute("PresetObject"));
    }
    // The filter is static and applies to every track, so it is switched off again right after the
    // one store it is meant for. Left on, it would strip the patch from later cases.
    MMidiTrack::setStorageFilter(MMidiTrack::kStoreNoPatch, true);
    FAttributes filtered;
    track.storeAttributes(filtered);
    MMidiTrack::setStorageFilter(MMidiTrack::kStoreNoPatch, false);
    EXPECT_FALSE(filtered.hasAttribute("PresetObject"));
    EXPECT_FALSE(filtered.hasAttribute("PresetIndex"));
    FAttributes without;
    without.setInt("PresetIndex", 2);
    // The track still holds the sample preset here. A list without the object clears it rather
    // than leaving it in place, while the index 2 is taken as usual.
    track.restoreAttributes(without);
    EXPECT_EQ(track.getPresetObject(), nullptr);
    EXPECT_EQ(track.getPresetIndex(), 2);
}

TEST(MidiTrackPreset, TheTrackEventsBinaryFormCarriesThePresetObject)
{
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
    event->getMidiTrack()->setPresetIndex(5);
    Held<FAttributes> preset(midiPresetSample());
    event->getMidiTrack()->setPresetObject(preset.get());
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(event.get()));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    Held<CmObject> read(reader.readObject("MTrackEvent", true));
    // The object was asked for as an MTrackEvent, so null and the exact class are both checked
    // before the cast below.
    ASSERT_TRUE(read.get() && read->isA("MMidiTrackEvent"));
    MMidiTrack* track = static_cast<MMidiTrackEvent*>(read.get())->getMidiTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->getPresetIndex(), 5);
    expectMidiPresetSample(track->getPresetObject());
}

// A block is a 32-bit size followed by that many bytes. A bad size or missing bytes make the read
// fail, while a complete block that holds no object succeeds with null; the result is null in both
// outcomes.
TEST(MidiTrackPreset, ADamagedBlockIsRefusedOrReadAsNoObject)
{
    struct Case
    {
        const char* what;
        int32 size;
        std::string payload;
        int64 available;
        bool read;
    };
    // The size is checked against the bytes said to be available: 0x70000000 exceeds 1000 and is
    // refused. The block cut short passes that check, since 8 is below 1000, but fails because the
    // stream holds only 3 bytes.
    const Case cases[] = {
        {"no archive inside", 8, "zzzzzzzz", 1000, true},
        {"larger than what is left", 0x70000000, "", 1000, false},
        {"negative size", -1, "", 1000, false},
        {"cut short", 8, "zzz", 1000, false},
        {"empty", 0, "", 1000, true},
    };
    for (const Case& each : cases)
    {
        FMemoryStream stream;
        stream.writeInt32(each.size);
        stream.writeRaw(each.payload.data(), int64(each.payload.size()));
        stream.rewind();
        // Starts as a non-null pointer that is never used as an object, so the null check below
        // proves that readPresetBlock sets the result even when it fails.
        CmObject* object = reinterpret_cast<CmObject*>(&stream);
        EXPECT_EQ(MMidiTrack::readPresetBlock(stream, each.available, object), each.read) << each.what;
        EXPECT_EQ(object, nullptr) << each.what;
    }
    // What the writer makes comes back.
    Held<FAttributes> preset(midiPresetSample());
    FMemoryStream stream;
    ASSERT_TRUE(MMidiTrack::writePresetBlock(stream, preset.get()));
    stream.rewind();
    CmObject* object = nullptr;
    ASSERT_TRUE(MMidiTrack::readPresetBlock(stream, stream.getSize(), object));
    expectMidiPresetSample(object);
    // The read hands over a reference that the caller must release. The null check matters because
    // a failed assertion inside the helper does not end this case.
    if (object) object->releaseRef();
}

} // namespace

namespace
{
// A device whose preset list is a host preset bank over a pool list, with a
// MIDI input the track's channel plays to.
class MidiPresetListDevice : public PDevice
{
public:
    // Takes over the caller's reference to the bank, which the destructor releases. The input is
    // not added to the device's ports, so the device releases that itself as well, after breaking
    // its connections.
    explicit MidiPresetListDevice(PPresetBank* bank) : PDevice("Preset Device"), bank(bank)
    {
        input = new PMidiInput(this, "In");
    }
    ~MidiPresetListDevice() override
    {
        input->disconnectAll();
        input->releaseRef();
        bank->releaseRef();
    }
    // Only index 0 has a list; any other index gives null. The bank is returned without an added
    // reference.
    CmObject* getPresetSource(int32 index) override { return index == 0 ? bank : nullptr; }

    PPresetBank* bank;
    PMidiInput* input;
};
} // namespace

TEST(MidiTrackPreset, AWaitingPresetMeetsTheOutputDevicesList)
{
    // Declared before the device and so destroyed after it: the device's bank refers to this pool
    // by its id. Quiet gets index 0 and Loud index 1.
    PresetTesting::PoolList pool;
    pool.list->addPreset(PresetTesting::snapshot(1025, 0.1), u"Quiet", true);
    pool.list->addPreset(PresetTesting::snapshot(1025, 1.0), u"Loud", true);
    Held<MidiPresetListDevice> device(new MidiPresetListDevice(new PHostPresets(u"Host", pool.id.c_str(), 0)));
    Held<MMidiTrack> track(new MMidiTrack(nullptr, PConnectionInfo()));
    ASSERT_NE(track->getOutputPort(), nullptr);

    // Nothing waits: nothing changes.
    track->setPresetIndex(5);
    track->resolvePreset();
    EXPECT_EQ(track->getPresetIndex(), 5);

    // Without a device behind the output the object keeps waiting.
    Held<FAttributes> loud(PresetTesting::snapshot(1025, 1.0));
    // A separate snapshot, not the object in the pool, so the later match at index 1 can only come
    // from comparing contents.
    track->setPresetObject(loud.get());
    track->resolvePreset();
    EXPECT_EQ(track->getPresetIndex(), 5);
    EXPECT_EQ(track->getPresetObject(), loud.get());

    ASSERT_TRUE(track->getOutputPort()->connect(device->input));
    ASSERT_EQ(track->getMidiChannelObject()->getOutputDevice(0), device.get());
    // Found in the list (an equal preset): its index, and the object goes.
    track->resolvePreset();
    EXPECT_EQ(track->getPresetIndex(), 1);
    EXPECT_EQ(track->getPresetObject(), nullptr);

    // Not in the list: the device's current choice, and the object waits on.
    Held<FAttributes> other(PresetTesting::snapshot(1025, 0.5));
    track->setPresetObject(other.get());
    ASSERT_NE(device->getPresetChoice(), nullptr);
    // Read before resolving, so the expectation is the choice the device had beforehand. The value
    // 0.5 matches neither 0.1 nor 1.0, which makes the track fall back to this choice.
    const int32 current = device->getPresetChoice()->getValue();
    track->resolvePreset();
    EXPECT_EQ(track->getPresetIndex(), current);
    EXPECT_EQ(track->getPresetObject(), other.get());
    track->getOutputPort()->disconnect(device->input);
}
