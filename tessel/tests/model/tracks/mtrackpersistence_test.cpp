// The stored forms of a track data object: its connection record, the kept
// state of its own channel in both forms, the older records it still reads,
// and damaged binary records, which fail the load instead of being trusted.

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/object/cmuid.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "model/devices/channels/pchannel.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/tracks/lastappliedfileinfo.h"
#include "model/tracks/mtrack.h"
#include "support/modeltesting.h"
#include "testsupport/archivetesting.h"
#include "transport/time/marchivemode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ArchiveTesting::ByteWriter;
using ArchiveTesting::Bytes;

namespace
{

// Holds the calls MtpChannel received, in order, as short texts that a test can compare as a
// whole. The static list lives as long as the process and is shared by the tests, so SetUp()
// clears it, and some tests clear it again just before the step they check.
std::vector<std::string>& mtpJournal()
{
    static std::vector<std::string> entries;
    return entries;
}

// A channel whose state is one number, "Gain"; in its binary forms the number
// follows the marker (state block) or stands alone (record).
class MtpChannel : public PChannel
{
    CM_DECLARE_CLASS_NO_RECORD(MtpChannel, PChannel)

    MtpChannel() : PChannel("MtpChannel", u"MtpChannel", nullptr) {}
    MtpChannel(const MtpChannel& other) = default;

    // With canStore off this writes nothing and returns false, which is how a test gets a
    // connected channel that has no state to give.
    bool storeAttributes(FAttributes& attributes) override
    {
        if (!canStore) return false;
        return attributes.setInt("Gain", gain);
    }
    // Notes the archive modes in force during the call, so a test can still look at them after the
    // track has put the modes back.
    bool restoreAttributes(FAttributes& attributes) override
    {
        mtpJournal().push_back("restore");
        modesSeen = MArchiveMode.load();
        attributes.getInt("Gain", gain);
        return true;
    }
    // The journal entry carries the mode, as in "settings 3", so a test sees both which method the
    // track chose and what it passed.
    bool readSettings(FAttributes& attributes, int32 mode) override
    {
        mtpJournal().push_back("settings " + std::to_string(mode));
        attributes.getInt("Gain", gain);
        return true;
    }
    // Takes one 32-bit number from where the stream stands and looks for no marker, so the stream
    // has to be at the very start of the record.
    bool readBinary(FArchive& archive) override
    {
        mtpJournal().push_back("load");
        return archive.getStream()->readInt32(gain);
    }
    // Steps over the four marker bytes without checking their value, then reads the gain, and
    // fails if either is cut short. Telling the two binary forms apart is left to the track.
    bool readState(FArchive& archive, int32 mode) override
    {
        mtpJournal().push_back("state " + std::to_string(mode));
        uint32 marker = 0;
        return archive.getStream()->readInt32u(marker) && archive.getStream()->readInt32(gain);
    }
    // The journal text separates the two uses of this overload: "allocation with list" when a
    // state list comes along, plain "allocation" when that pointer is null.
    void setAllocationData(CmObject* data, FAttributes* state) override
    {
        allocation = data;
        mtpJournal().push_back(state ? "allocation with list" : "allocation");
    }
    void setAllocationData(CmObject* data, FStream* /*state*/) override
    {
        allocation = data;
        mtpJournal().push_back("allocation with stream");
    }

    int32 gain = 0;
    bool canStore = true;
    uint32 modesSeen = 0;
    // The object handed over last, kept without a reference. Compare its address, but do not rely
    // on the object still being alive.
    CmObject* allocation = nullptr;
};

// Remembers the channel it made last, so a test can reach the channel that came into being inside
// MTrack::connect().
class MtpDevice : public PDevice
{
    CM_DECLARE_CLASS_NO_RECORD(MtpDevice, PDevice)

    explicit MtpDevice(const char8* name) : PDevice(name) {}
    MtpDevice(const MtpDevice& other) = default;

    // Ignores the requested ID and number, passes channelsStore on to the new channel and adds it
    // to the device before returning it. The pointer in made takes no reference of its own.
    PDeviceNode* createChannel(int32 /*id*/, int32 /*number*/) override
    {
        made = new MtpChannel;
        made->canStore = channelsStore;
        addChannel(made);
        return made;
    }
    // Clears made first, so that it does not outlive the channel. The reference is released only
    // if removeChannel() reports success; a channel it did not take out keeps its count.
    bool disposeChannel(PDeviceNode* channel) override
    {
        if (channel == made) made = nullptr;
        if (removeChannel(channel)) channel->releaseRef();
        return true;
    }

    MtpChannel* made = nullptr;
    // Read at the moment a channel is created. To change a channel that already exists, set
    // canStore on the channel itself.
    bool channelsStore = true;
};

// Gives each test a studio with one device named "MtpMixer", the name ownedTrack() refers to.
// Tests that connect a track disconnect it before they end, so the channel goes back while the
// device and the studio still exist.
class MtpTrackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mtpJournal().clear();
        studio = new PStudio;
        device = new MtpDevice("MtpMixer");
        ASSERT_TRUE(studio->addDevice(device, 0));
    }

    void TearDown() override
    {
        // The devices go while the studio is still alive, and only then is the reference from
        // SetUp() given up. The device has no release of its own here.
        studio->removeAllDevices();
        studio->releaseRef();
    }

    // Makes a track that is not connected yet but whose record names the fixture's device, so
    // connect() can find it. The caller holds the reference and has to release it.
    static MTrack* ownedTrack()
    {
        return new MTrack(nullptr, PConnectionInfo("MtpMixer", 3));
    }

    // Builds a state like the one MtpChannel stores. The tests pass the list on to a track or to
    // another list and do not release it afterwards.
    static FAttributes* gainList(int32 gain)
    {
        auto* list = new FAttributes;
        list->setInt("Gain", gain);
        return list;
    }

    PStudio* studio = nullptr;
    MtpDevice* device = nullptr;
};

Bytes mtpArchived(CmObject* object)
{
    FMemoryStream stream;
    {
        // The writer's scope ends before the content is taken, so whatever the writer still does
        // on destruction is already in the stream.
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(object));
        EXPECT_EQ(writer.getError(), 0);
    }
    return ArchiveTesting::contentOf(stream);
}

// The object read from the bytes, or null; `error` gets the archive's code.
MTrack* mtpRead(const Bytes& bytes, int32* error = nullptr)
{
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    // Writing leaves the stream at its end, and a reader starting there would find no data.
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* object = reader.readObject("MTrack");
    // Fetched even when no object came back, because a failed load may show as a null object, as
    // an error code or as both.
    if (error) *error = reader.getError();
    return static_cast<MTrack*>(object);
}

// An archive holding one MTrack record of the given class version.
Bytes mtpRecord(int32 version, const Bytes& data)
{
    // The frame is -1, the class name, a 16-bit version, a 32-bit data size and then the data. The
    // size is taken from the data itself, so a damaged case is wrong inside the record while its
    // frame stays consistent.
    return ByteWriter()
        .i32(-1)
        .name("MTrack")
        .i16(version)
        .i32(static_cast<int64>(data.size()))
        .raw(data)
        .bytes;
}

} // namespace

// ---------------------------------------------------------------------------
// Attribute form

TEST_F(MtpTrackTest, KeptStateStoredWhileDisconnectedReachesTheNextChannel)
{
    MTrack* track = ownedTrack();
    // The track has no channel at this point, so the list it keeps is the only place the stored
    // state can come from.
    track->setDeviceAttributes(gainList(21));
    FAttributes stored;
    ASSERT_TRUE(track->storeAttributes(stored));
    EXPECT_EQ(stored.getInt64Value("Connection Type"), 1);
    EXPECT_STREQ(stored.getStringPtr("Device Name"), "MtpMixer");
    EXPECT_EQ(stored.getInt64Value("Channel ID"), 3);
    ASSERT_NE(stored.getSubAttributes("DeviceAttributes"), nullptr);
    EXPECT_EQ(stored.getSubAttributes("DeviceAttributes")->getInt64Value("Gain"), 21);
    track->releaseRef();

    // Starts without a connection record, so the device name, channel ID and state that connect()
    // uses all have to come from the stored list.
    auto* restored = new MTrack;
    ASSERT_TRUE(restored->restoreAttributes(stored));
    ASSERT_NE(restored->getDeviceAttributes(), nullptr);
    ASSERT_TRUE(restored->connect());
    ASSERT_NE(device->made, nullptr);
    EXPECT_EQ(device->made->gain, 21);
    EXPECT_EQ(restored->getDeviceAttributes(), nullptr) << "handed over and forgotten";
    restored->disconnect();
    restored->releaseRef();
}

TEST_F(MtpTrackTest, ConnectedTrackStoresItsChannelsFreshState)
{
    struct Case
    {
        bool channelStores;
        bool expectState;
    };
    const Case cases[] = {{true, true}, {false, false}};
    for (const Case& entry : cases)
    {
        // Has to be set before connect(), because createChannel() copies it into the new channel.
        device->channelsStore = entry.channelStores;
        MTrack* track = ownedTrack();
        ASSERT_TRUE(track->connect());
        // Set after connecting, so 17 can reach the record only if the track asks the channel
        // while storing.
        device->made->gain = 17;
        FAttributes stored;
        ASSERT_TRUE(track->storeAttributes(stored));
        FAttributes* state = stored.getSubAttributes("DeviceAttributes");
        EXPECT_EQ(state != nullptr, entry.expectState);
        if (state)
        {
            EXPECT_EQ(state->getInt64Value("Gain"), 17);
        }
        EXPECT_FALSE(stored.hasAttribute("AllocData"));

        // Restored over the live channel: its state in place (mode 3).
        mtpJournal().clear();
        auto* update = gainList(30);
        // Puts a state into the record in both cases, also in the one where the channel stored
        // none.
        stored.setObject("DeviceAttributes", update, 1);
        ASSERT_TRUE(track->restoreAttributes(stored));
        // A single entry shows that the live channel was updated through readSettings() and not
        // through restoreAttributes(). The gain goes from 17 to 30 on the connected channel.
        EXPECT_EQ(mtpJournal(), std::vector<std::string>{"settings 3"});
        EXPECT_EQ(device->made->gain, 30);
        track->disconnect();
        track->releaseRef();
    }
}

TEST_F(MtpTrackTest, NoDeviceDataModeStoresTheRecordAlone)
{
    MTrack* track = ownedTrack();
    track->setDeviceAttributes(gainList(1));
    // The track does keep a state list, so its absence from the record is the work of this mode
    // and not of an empty track.
    ModelTesting::ArchiveModeScope modes(kArchiveNoDeviceData);
    FAttributes stored;
    ASSERT_TRUE(track->storeAttributes(stored));
    // The count is what rules out "DeviceAttributes" or another extra key; the checks below prove
    // only that the three expected keys are there.
    EXPECT_EQ(stored.countEntries(), 3);
    EXPECT_TRUE(stored.hasAttribute("Connection Type"));
    EXPECT_TRUE(stored.hasAttribute("Device Name"));
    EXPECT_TRUE(stored.hasAttribute("Channel ID"));
    track->releaseRef();
}

// Takes older connection types through restoring and storing again. An ID stored beside type 5 or
// 6 replaces the name "Old" with the ID's text, plain for 5, in braces and dashes for 6, and turns
// the type into 0 or 7. Without an ID, type and name stay as they were stored.
TEST(MtpTrackAttributes, RecordKeysAndOlderTypes)
{
    CmUID id(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);
    struct Case
    {
        int32 type;
        bool withID;
        uint16 expectType;
        const char8* expectName;
    };
    const Case cases[] = {
        {5, true, 0, "0123456789ABCDEF0123456789ABCDEF"},
        {6, true, 7, "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
        {5, false, 5, "Old"},
        {6, false, 6, "Old"},
        {-1, false, 0xFFFF, "Old"}, // sign-extended in the list, 16 bits in the record
    };
    for (const Case& entry : cases)
    {
        FAttributes stored;
        stored.setInt("Connection Type", entry.type);
        stored.setString("Device Name", "Old");
        if (entry.withID) stored.storeObject("DeviceID", &id);
        auto* track = new MTrack;
        ASSERT_TRUE(track->restoreAttributes(stored)) << entry.type;
        EXPECT_EQ(track->getConnectionInfo().type, entry.expectType) << entry.type;
        EXPECT_STREQ(track->getConnectionInfo().deviceName.text8(), entry.expectName) << entry.type;
        // None of these lists has a "Channel ID", and the field then reads 0.
        EXPECT_EQ(track->getConnectionInfo().channelID, 0);

        FAttributes again;
        ASSERT_TRUE(track->storeAttributes(again));
        // The cast turns 0xFFFF back into -1, the value the list started with; 0, 5, 6 and 7 pass
        // through it unchanged.
        EXPECT_EQ(again.getInt64Value("Connection Type"), static_cast<int16>(entry.expectType));
        track->releaseRef();
    }

    // Without a type nothing is restored.
    FAttributes empty;
    empty.setString("Device Name", "Dev");
    auto* track = new MTrack;
    EXPECT_FALSE(track->restoreAttributes(empty));
    EXPECT_EQ(track->getConnectionInfo().type, PConnectionInfo::kNotConnected);

    // A port record keeps its port name; empty names are not written.
    FAttributes port;
    port.setInt("Connection Type", PConnectionInfo::kPort);
    port.setString("Port Name", "Out 1");
    // This is the track whose restore failed just above, so the port values can come only from the
    // new list.
    ASSERT_TRUE(track->restoreAttributes(port));
    FAttributes stored;
    ASSERT_TRUE(track->storeAttributes(stored));
    EXPECT_STREQ(stored.getStringPtr("Port Name"), "Out 1");
    EXPECT_FALSE(stored.hasAttribute("Device Name"));
    EXPECT_FALSE(stored.hasAttribute("Channel ID"));
    track->releaseRef();
}

// Restoring a disconnected track only keeps the state, so the modes in force at that time are kept
// beside it as track flags. The later connect() turns them on while the channel restores and then
// clears the flags.
TEST_F(MtpTrackTest, RestoreModesTravelWithTheKeptStateAndAreGivenBack)
{
    MTrack* source = ownedTrack();
    source->setDeviceAttributes(gainList(4));
    FAttributes stored;
    ASSERT_TRUE(source->storeAttributes(stored));
    source->releaseRef();

    auto* track = new MTrack;
    {
        // This scope ends before the flags are checked, so what is read below is the track's own
        // memory of the modes.
        ModelTesting::ArchiveModeScope modes(kArchiveNoTimes | kArchiveMode4000);
        ASSERT_TRUE(track->restoreAttributes(stored));
    }
    EXPECT_EQ(track->getTrackFlags() & (MTrack::kTrackRestoreNoTimes | MTrack::kTrackRestoreMode4000),
              MTrack::kTrackRestoreNoTimes | MTrack::kTrackRestoreMode4000);

    // Applied under both modes; afterwards only what was set before stays.
    ModelTesting::ArchiveModeScope outer(kArchiveNoTimes);
    // Only kArchiveNoTimes is set from outside here, so kArchiveMode4000 can reach the channel
    // only through the track's flag. After the call it must be off again, while kArchiveNoTimes
    // stays on.
    ASSERT_TRUE(track->connect());
    ASSERT_NE(device->made, nullptr);
    EXPECT_EQ(device->made->modesSeen & (kArchiveNoTimes | kArchiveMode4000), kArchiveNoTimes | kArchiveMode4000);
    EXPECT_EQ(MArchiveMode.load() & (kArchiveNoTimes | kArchiveMode4000), kArchiveNoTimes);
    EXPECT_EQ(track->getTrackFlags() & (MTrack::kTrackRestoreNoTimes | MTrack::kTrackRestoreMode4000), 0);
    track->disconnect();
    track->releaseRef();
}

TEST_F(MtpTrackTest, AllocationDataIsStoredWithItsByteOrderAndHandedToTheChannel)
{
    PConnectionInfo info("MtpMixer", 3);
    auto* allocation = new FMemoryStream;
    allocation->setByteOrder(1);
    info.setObject(allocation);
    // The info goes on using the stream after this release, so it has to hold a reference of its
    // own.
    allocation->releaseRef();
    auto* track = new MTrack(nullptr, info);
    FAttributes stored;
    ASSERT_TRUE(track->storeAttributes(stored));
    // The stream has no content, and its key is written all the same.
    EXPECT_TRUE(stored.hasAttribute("AllocData"));
    EXPECT_EQ(stored.getInt64Value("AllocDataByteOrder"), 1);
    track->releaseRef();

    // The source stream had order 1. Reading back 0 after this edit shows that the order comes
    // from this key.
    stored.setInt("AllocDataByteOrder", 0);
    auto* restored = new MTrack;
    ASSERT_TRUE(restored->restoreAttributes(stored));
    CmObject* data = restored->getConnectionInfo().getObject();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->isA("FStream"));
    EXPECT_EQ(static_cast<FStream*>(data)->getByteOrder(), 0);
    ASSERT_TRUE(restored->connect());
    // The addresses are equal because the channel gets the very object the record held, not a copy
    // of it.
    EXPECT_EQ(device->made->allocation, data);
    EXPECT_EQ(restored->getConnectionInfo().getObject(), nullptr) << "dropped once the channel has it";
    restored->disconnect();
    restored->releaseRef();
}

// ---------------------------------------------------------------------------
// Binary form

TEST_F(MtpTrackTest, BinaryRecordsReadBack)
{
    auto* allocation = new FMemoryStream;
    allocation->setByteOrder(1);
    PConnectionInfo withAllocation("MtpMixer", 3);
    withAllocation.setObject(allocation);
    allocation->releaseRef();

    // One track for each thing that can follow the record of a disconnected channel, a kept list,
    // an allocation stream or nothing, and then the port and node forms of the connection.
    MTrack* keptState = ownedTrack();
    keptState->setDeviceAttributes(gainList(9));
    auto* allocated = new MTrack(nullptr, withAllocation);
    MTrack* bare = ownedTrack();
    auto* port = new MTrack(nullptr, PConnectionInfo("Dev", "Port 2"));
    auto* node = new MTrack(nullptr, PConnectionInfo("Some Node"));
    for (MTrack* track : {keptState, allocated, bare, port, node})
    {
        MTrack* copy = mtpRead(mtpArchived(track));
        ASSERT_NE(copy, nullptr);
        const PConnectionInfo& expected = track->getConnectionInfo();
        const PConnectionInfo& got = copy->getConnectionInfo();
        EXPECT_EQ(got.type, expected.type);
        EXPECT_STREQ(got.deviceName.text8(), expected.deviceName.text8());
        EXPECT_STREQ(got.portName.text8(), expected.portName.text8());
        EXPECT_EQ(got.channelID, expected.channelID);
        // Only keptState may come back with a list and, further down, only allocated with a
        // stream. A state that turns up on the wrong track fails just like a lost one.
        EXPECT_EQ(copy->getDeviceAttributes() != nullptr, track == keptState);
        if (track == keptState)
        {
            EXPECT_EQ(copy->getDeviceAttributes()->getInt64Value("Gain"), 9);
        }
        EXPECT_EQ(got.getObject() != nullptr, track == allocated);
        if (track == allocated)
        {
            ASSERT_TRUE(got.getObject()->isA("FStream"));
            EXPECT_EQ(static_cast<FStream*>(got.getObject())->getByteOrder(), 1);
        }
        copy->releaseRef();
        track->releaseRef();
    }
}

TEST_F(MtpTrackTest, ConnectedTrackWritesItsChannelsState)
{
    MTrack* track = ownedTrack();
    ASSERT_TRUE(track->connect());
    device->made->gain = 55;
    // The copy is not connected, so the state the channel gave while writing arrives there as a
    // kept list.
    MTrack* copy = mtpRead(mtpArchived(track));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->getDeviceAttributes(), nullptr);
    EXPECT_EQ(copy->getDeviceAttributes()->getInt64Value("Gain"), 55);
    copy->releaseRef();

    // A channel that stores nothing leaves the marker 0.
    device->made->canStore = false;
    copy = mtpRead(mtpArchived(track));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDeviceAttributes(), nullptr);
    copy->releaseRef();
    track->disconnect();
    track->releaseRef();
}

TEST(MtpTrackBinary, VersionZeroHasASixteenBitChannelID)
{
    // 513 is 0x0201, two different bytes that are both non-zero. Read in the wrong byte order it
    // would be 258, and cut to its low byte it would be 1, so either mistake shows.
    const Bytes data = ByteWriter().i16(PConnectionInfo::kDevice).name("Dev").i16(513).bytes;
    MTrack* track = mtpRead(mtpRecord(0, data));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->getConnectionInfo().type, PConnectionInfo::kDevice);
    EXPECT_STREQ(track->getConnectionInfo().deviceName.text8(), "Dev");
    EXPECT_EQ(track->getConnectionInfo().channelID, 513);
    track->releaseRef();
}

TEST(MtpTrackBinary, OldDeviceIdentifierBecomesTheDeviceName)
{
    // The identifier's record is its 32 digits as a sized string.
    const Bytes data = ByteWriter()
                           .i16(MTrack::kOldDeviceID)
                           .name("")
                           .i32(0)
                           .name("0123456789ABCDEF0123456789ABCDEF")
                           .bytes;
    MTrack* track = mtpRead(mtpRecord(2, data));
    ASSERT_NE(track, nullptr);
    // The old type does not survive the load: the digits take the place of the name read before
    // them, and the type becomes kDevice.
    EXPECT_EQ(track->getConnectionInfo().type, PConnectionInfo::kDevice);
    EXPECT_STREQ(track->getConnectionInfo().deviceName.text8(), "0123456789ABCDEF0123456789ABCDEF");
    track->releaseRef();
}

// A version 1 record holds the setup as a size and raw bytes, which the track keeps as a stream
// until connect(). There 0x88664422 as first word leads to readState(), while another value, here
// 77, leads to readBinary(). The gain is 77 in the second case too, so the word that was inspected
// is still there to be read as data.
TEST_F(MtpTrackTest, VersionOneChannelSetupIsAppliedByItsFirstWord)
{
    struct Case
    {
        Bytes setup;
        std::vector<std::string> journal;
    };
    // The setup is read in byte order 1, most significant byte first.
    const Case cases[] = {
        // A state block: the marker first.
        {{0x88, 0x66, 0x44, 0x22, 0, 0, 0, 77}, {"allocation", "state 2"}},
        // The channel's own record.
        {{0, 0, 0, 77}, {"allocation with stream", "load"}},
    };
    for (const Case& entry : cases)
    {
        const Bytes data = ByteWriter()
                               .i16(PConnectionInfo::kDeviceChannel)
                               .name("MtpMixer")
                               .i32(3)
                               .i32(static_cast<int64>(entry.setup.size()))
                               .raw(entry.setup)
                               .bytes;
        MTrack* track = mtpRead(mtpRecord(1, data));
        ASSERT_NE(track, nullptr);
        ASSERT_NE(track->getChannelSetup(), nullptr);
        EXPECT_EQ(track->getChannelSetup()->getByteOrder(), 1);
        EXPECT_EQ(track->getChannelSetup()->getSize(), static_cast<int64>(entry.setup.size()));
        // Drops the entries of the previous round, so that the comparison covers only this
        // connect().
        mtpJournal().clear();
        ASSERT_TRUE(track->connect());
        EXPECT_EQ(mtpJournal(), entry.journal);
        EXPECT_EQ(device->made->gain, 77);
        EXPECT_EQ(track->getChannelSetup(), nullptr);
        track->disconnect();
        track->releaseRef();
    }
}

TEST(MtpTrackBinary, PositiveMarkerIsANestedArchiveOfTheState)
{
    auto* list = new FAttributes;
    list->setInt("Gain", 66);
    // The nested bytes are a complete archive of their own, made by the helper that also archives
    // whole tracks. Their count, written further down, serves as the marker.
    const Bytes nested = mtpArchived(list);
    list->releaseRef();
    const Bytes data = ByteWriter()
                           .i16(PConnectionInfo::kDeviceChannel)
                           .name("Dev")
                           .i32(1)
                           .i32(static_cast<int64>(nested.size()))
                           .raw(nested)
                           .bytes;
    MTrack* track = mtpRead(mtpRecord(2, data));
    ASSERT_NE(track, nullptr);
    // This test has no studio or device; the load alone fills the track's kept list, without
    // connecting.
    ASSERT_NE(track->getDeviceAttributes(), nullptr);
    EXPECT_EQ(track->getDeviceAttributes()->getInt64Value("Gain"), 66);
    track->releaseRef();
}

TEST(MtpTrackBinary, DamagedRecordsFailTheLoad)
{
    // Starts a sound record with type, name and channel ID 1, so that the damage lies in what a
    // case appends to it.
    const auto owned = [](int32 /*version*/) {
        return ByteWriter().i16(PConnectionInfo::kDeviceChannel).name("Dev").i32(1);
    };
    struct Case
    {
        const char* what;
        int32 version;
        Bytes data;
    };
    // The sizes are wrong in relation to what follows. One setup claims 1000 bytes and has four,
    // one nested archive claims 64 and has four, and the short channel ID has two bytes where
    // version 2 reads four.
    const Case cases[] = {
        {"negative setup size", 1, owned(1).i32(-4).i32(0).bytes},
        {"setup size beyond the data", 1, owned(1).i32(1000).i32(0).bytes},
        {"huge setup size", 1, owned(1).i32(0x7FFFFFFF).bytes},
        {"unknown negative marker", 2, owned(2).i32(-5).bytes},
        {"nested archive beyond the data", 2, owned(2).i32(64).i32(0).bytes},
        {"nested archive that is no list", 2, owned(2).i32(8).i32(7).i32(7).bytes},
        {"negative name size", 2, ByteWriter().i16(0).i32(-2).i32(0).bytes},
        {"name size beyond the data", 2, ByteWriter().i16(0).i32(0x7FFFFFF0).bytes},
        {"short channel id", 2, ByteWriter().i16(0).name("Dev").i16(1).bytes},
        {"short allocation byte order", 2, owned(2).i32(MTrack::kAllocationDataFollows).i32(0).bytes},
        {"port name missing", 2, ByteWriter().i16(PConnectionInfo::kPort).name("Dev").i32(0).bytes},
    };
    for (const Case& entry : cases)
    {
        int32 error = 0;
        MTrack* track = mtpRead(mtpRecord(entry.version, entry.data), &error);
        // Either sign of failure is enough. If an object comes back together with an error code,
        // it still belongs to the caller and is released below.
        EXPECT_TRUE(track == nullptr || error != 0) << entry.what;
        if (track) track->releaseRef();
    }
}

// The preset a track was given last, its path record damaged: the record
// reads without the path and keeps the name shown for it.
TEST(MtpTrackBinary, TheLastAppliedPresetKeepsItsNameWhenItsPathIsDamaged)
{
    LastAppliedFileInfo info(new FNPath(u"/presets/Warm Lead.trackpreset", FPath::kFile), u"Warm Lead");
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(&info, false));
    }
    Bytes bytes = ArchiveTesting::contentOf(stream);
    // The path's file name ends in ".trackpreset" and the shown name does not, so the longer text
    // picks out the path record and leaves the name as it was.
    ASSERT_TRUE(ArchiveTesting::damageNameCount(bytes, "Warm Lead.trackpreset"));
    FMemoryStream damaged;
    damaged.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    damaged.rewind();
    FNewArchive archive(&damaged, false);
    auto* read = static_cast<LastAppliedFileInfo*>(archive.readObject("LastAppliedFileInfo", false));
    // The outer object has to arrive although the path inside it could not be read; the path is
    // then null.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getPath(), nullptr);
    EXPECT_TRUE(Veltraxon::String(read->getName()) == u"Warm Lead");
    read->releaseRef();
}
