// Track data objects: connecting to a channel the track owns or to a device
// node, keeping the channel's state while no channel exists, and the attribute
// and binary forms of the connection.

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fdependencies.h"
#include "base/object/cmuid.h"
#include "base/streams/fmemorystream.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/channels/pchannel.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/tracks/mtrack.h"
#include "support/modeltesting.h"
#include "transport/time/marchivemode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// What the test device and its channels were asked, in order.
std::vector<std::string>& mtJournal()
{
    // One list serves the device and all channels, which is what makes the order between them
    // testable. It outlives a single test, so SetUp() empties it.
    static std::vector<std::string> entries;
    return entries;
}

// Compares whole entries, so "create 3 0" does not match "create 3 7".
bool mtJournalHas(const std::string& entry)
{
    for (const std::string& seen : mtJournal())
        if (seen == entry) return true;
    return false;
}

// A channel whose state is one number, "Gain".
class MtChannel : public PChannel
{
    CM_DECLARE_CLASS_NO_RECORD(MtChannel, PChannel)

    MtChannel(int32 id, int32 number) : PChannel("MtChannel", u"MtChannel", nullptr), id(id), number(number) {}
    MtChannel(const MtChannel& other) = default;

    bool storeAttributes(FAttributes& attributes) override
    {
        mtJournal().push_back("store");
        // The attempt is journalled even when it is refused, and the list is then left without a
        // "Gain".
        if (!canStore) return false;
        return attributes.setInt("Gain", gain);
    }
    bool restoreAttributes(FAttributes& attributes) override
    {
        // The journal entry separates this ordinary restore from readSettings(), which the track
        // uses for a state marked as a duplicate.
        mtJournal().push_back("restore");
        modesSeen = MArchiveMode.load();
        attributes.getInt("Gain", gain);
        return true;
    }
    bool readSettings(FAttributes& attributes, int32 mode) override
    {
        // The mode is part of the entry, so a test can tell a duplicate's "settings 2" from any
        // other mode.
        mtJournal().push_back("settings " + std::to_string(mode));
        modesSeen = MArchiveMode.load();
        attributes.getInt("Gain", gain);
        return true;
    }
    bool readBinary(FArchive& archive) override
    {
        mtJournal().push_back("load");
        return archive.getStream()->readInt32(gain);
    }
    bool readState(FArchive& archive, int32 mode) override
    {
        mtJournal().push_back("state " + std::to_string(mode));
        uint32 marker = 0;
        // The marker lies in front of the gain and has to be consumed first; a failed read of it
        // ends the call before the gain is touched.
        return archive.getStream()->readInt32u(marker) && archive.getStream()->readInt32(gain);
    }
    void resetToDefaults() override { mtJournal().push_back("defaults"); }
    void setAllocationData(CmObject* data, FAttributes* state) override
    {
        allocation = data;
        // Records whether a state list came along, because a duplicate gets its allocation data
        // without one.
        mtJournal().push_back(state ? "allocation with list" : "allocation");
    }
    void setAllocationData(CmObject* data, FStream* /*state*/) override
    {
        allocation = data;
        mtJournal().push_back("allocation with stream");
    }

    int32 id;
    int32 number;
    // Starts at 0, so a gain seen in a later channel must have come from the kept state.
    int32 gain = 0;
    bool canStore = true;
    uint32 modesSeen = 0;
    CmObject* allocation = nullptr;
};

// The device that makes and removes the tracks' own channels.
class MtDevice : public PDevice
{
    CM_DECLARE_CLASS_NO_RECORD(MtDevice, PDevice)

    explicit MtDevice(const char8* name) : PDevice(name) {}
    MtDevice(const MtDevice& other) = default;

    PDeviceNode* createChannel(int32 id, int32 number) override
    {
        mtJournal().push_back("create " + std::to_string(id) + " " + std::to_string(number));
        // A refusal comes after the journal entry and leaves the last made channel untouched.
        if (refuse) return nullptr;
        made = new MtChannel(id, number);
        // The setting is copied at this moment; changing the device's flag later does not reach a
        // channel that already exists.
        made->canStore = channelsStore;
        addChannel(made);
        return made;
    }
    bool disposeChannel(PDeviceNode* channel) override
    {
        mtJournal().push_back("dispose");
        // Cleared before the release, so no test can follow a pointer to a channel that has ended.
        if (channel == made) made = nullptr;
        // The release belongs to a successful removal; a node that is not one of this device's
        // channels keeps its references.
        if (removeChannel(channel)) channel->releaseRef();
        return true;
    }
    void beginChannelChange() override { mtJournal().push_back("begin"); }
    void endChannelChange() override { mtJournal().push_back("end"); }

    // The channel made last, or null once it has been disposed of. Tests use it to reach the
    // channel the track is using.
    MtChannel* made = nullptr;
    bool refuse = false;
    bool channelsStore = true;
};

// Hears the change codes of the objects it depends on.
class MtChangeListener : public CmObject
{
public:
    ~MtChangeListener() override
    {
        // Takes the listener out of the dependencies before it ends, so no later change can be
        // sent to it. The registry itself may already be gone.
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->removeDependent(nullptr, this);
    }
    void update(CmObject* /*sender*/, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

// A track data object with a port of its own.
class MtPortTrack : public MTrack
{
    CM_DECLARE_CLASS_NO_RECORD(MtPortTrack, MTrack)

    MtPortTrack() = default;
    MtPortTrack(const MtPortTrack& other) = default;

    // Counts the calls, which is how a test sees whether refreshAll() reached this object.
    void refresh(int32, int32, int32, int32) override { ++refreshes; }
    int32 refreshes = 0;
};

class MtTrackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mtJournal().clear();
        studio = new PStudio;
        device = new MtDevice("MtMixer");
        ASSERT_TRUE(studio->addDevice(device, 0));
    }

    void TearDown() override
    {
        // Connecting queues an announcement. It is delivered here, before the devices and the
        // studio are taken down.
        UController::instance().idle();
        studio->removeAllDevices();
        studio->releaseRef();
    }

    // A type-1 track of the test device.
    static MTrack* ownedTrack(int32 channelID = 3)
    {
        return new MTrack(nullptr, PConnectionInfo("MtMixer", channelID));
    }

    static FAttributes* gainList(int32 gain, bool duplicate = false)
    {
        auto* list = new FAttributes;
        list->setInt("Gain", gain);
        // The mark sends the state down the duplicate path on the next connect instead of the
        // ordinary restore.
        if (duplicate) list->setInt(MTrack::kDuplicateMark, 1);
        return list;
    }

    // The object written into a memory stream and read back.
    static MTrack* throughBinary(MTrack* track)
    {
        FMemoryStream stream;
        {
            FNewArchive writer(&stream, true);
            EXPECT_TRUE(writer.writeObject(track));
            EXPECT_EQ(writer.getError(), 0);
        }
        stream.rewind();
        FNewArchive reader(&stream, false);
        CmObject* object = reader.readObject("MTrack");
        EXPECT_EQ(reader.getError(), 0);
        return static_cast<MTrack*>(object);
    }

    PStudio* studio = nullptr;
    MtDevice* device = nullptr;
};

} // namespace

TEST_F(MtTrackTest, OwnedChannelIsMadeOnConnectAndItsStateKeptOnDisconnect)
{
    MTrack* track = ownedTrack(3);
    // The number goes into the record and comes back as the second argument of createChannel(),
    // seen as "create 3 7" below.
    track->setOrderNumber(7);
    const int32 liveBefore = MTrack::countLive();
    ASSERT_TRUE(track->connect());
    EXPECT_TRUE(track->isConnected());
    EXPECT_EQ(MTrack::countLive(), liveBefore + 1);
    ASSERT_NE(device->made, nullptr);
    EXPECT_EQ(track->getChannel(), device->made);
    // Channel id and the record's track number; a fresh channel gets its defaults.
    EXPECT_EQ(mtJournal(), (std::vector<std::string>{"begin", "create 3 7", "defaults", "allocation", "end"}));
    // A second connect is refused, so no second channel is made for the same track.
    EXPECT_FALSE(track->connect()) << "already connected";

    device->made->gain = 42;
    mtJournal().clear();
    ASSERT_TRUE(track->disconnect());
    EXPECT_FALSE(track->isConnected());
    EXPECT_EQ(track->getChannel(), nullptr);
    EXPECT_EQ(MTrack::countLive(), liveBefore);
    // The state is read before the channel is disposed of; in the other order there would be
    // nothing left to ask.
    EXPECT_EQ(mtJournal(), (std::vector<std::string>{"store", "dispose"}));
    ASSERT_NE(track->getDeviceAttributes(), nullptr);
    EXPECT_EQ(track->getDeviceAttributes()->getInt64Value("Gain"), 42);
    EXPECT_FALSE(track->disconnect()) << "not connected";

    // Connecting again hands the kept state to the new channel and forgets it.
    mtJournal().clear();
    ASSERT_TRUE(track->connect());
    // The 42 went from the old channel into the track's list and from there into a newly made
    // channel, whose own gain starts at 0.
    EXPECT_EQ(device->made->gain, 42);
    EXPECT_TRUE(mtJournalHas("allocation with list"));
    EXPECT_TRUE(mtJournalHas("restore"));
    // The list is dropped once it has been handed over, so an outdated state cannot be used a
    // second time.
    EXPECT_EQ(track->getDeviceAttributes(), nullptr);
    track->disconnect();
    track->releaseRef();
}

TEST_F(MtTrackTest, ChannelThatStoresNothingLeavesNoKeptState)
{
    // Has to be set before connecting, as the device passes the setting on when it makes the
    // channel.
    device->channelsStore = false;
    MTrack* track = ownedTrack();
    ASSERT_TRUE(track->connect());
    ASSERT_TRUE(track->disconnect());
    // A failed store leaves null, not an empty list, so the next connect treats the channel as a
    // fresh one.
    EXPECT_EQ(track->getDeviceAttributes(), nullptr);
    track->releaseRef();
}

TEST_F(MtTrackTest, DuplicateStateIsRestoredInDuplicateMode)
{
    MTrack* track = ownedTrack();
    track->setDeviceAttributes(gainList(11, true));
    ASSERT_TRUE(track->connect());
    // Allocation data first, without the list, then the duplicate mode.
    EXPECT_EQ(mtJournal(),
              (std::vector<std::string>{"begin", "create 3 0", "allocation", "settings 2", "end"}));
    // The gain arrived through readSettings(). The journal shows neither "defaults" nor "restore",
    // so the duplicate path replaces both.
    EXPECT_EQ(device->made->gain, 11);
    EXPECT_EQ(track->getDeviceAttributes(), nullptr);
    track->disconnect();
    track->releaseRef();
}

TEST_F(MtTrackTest, ChannelStateCopyIsMarkedAsDuplicate)
{
    MTrack* track = ownedTrack();
    EXPECT_EQ(track->createChannelStateCopy(), nullptr) << "neither channel nor kept state";

    // From the kept state: a copy of its own, the source untouched.
    track->setDeviceAttributes(gainList(5));
    FAttributes* copy = track->createChannelStateCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, track->getDeviceAttributes());
    EXPECT_EQ(copy->getInt64Value("Gain"), 5);
    EXPECT_EQ(copy->getInt64Value(MTrack::kDuplicateMark), 1);
    // The mark goes on the copy alone; on the source it would turn the track's next connect into a
    // duplicate restore.
    EXPECT_FALSE(track->getDeviceAttributes()->hasAttribute(MTrack::kDuplicateMark));
    // The caller owns the returned list, both here and in the two live cases below.
    copy->releaseRef();

    // From a live channel; a channel that stores nothing still gives a list.
    ASSERT_TRUE(track->connect());
    device->made->gain = 8;
    copy = track->createChannelStateCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getInt64Value("Gain"), 8);
    EXPECT_EQ(copy->getInt64Value(MTrack::kDuplicateMark), 1);
    copy->releaseRef();
    // The refusal now comes from the live channel. The caller still gets a list to release, just
    // without a gain in it.
    device->made->canStore = false;
    copy = track->createChannelStateCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->hasAttribute("Gain"));
    copy->releaseRef();
    track->disconnect();
    track->releaseRef();
}

TEST_F(MtTrackTest, ConnectAnswersByConnectionType)
{
    // A node found by name is a node of a device; one further down is found
    // by its path from the studio's root, as "CreateAutomation" stores it.
    auto* node = new PDeviceNode("MtNode", u"Node Title");
    ASSERT_TRUE(device->addChild(node));
    auto* deep = new PDeviceNode("MtDeep", u"Deep Title");
    ASSERT_TRUE(node->addChild(deep));
    struct Case
    {
        uint16 type;
        const char8* deviceName;
        bool answer;
        bool counted; // connected and in the live list afterwards
        CmObject* channel;
    };
    // The answer tells whether the target was found, not whether the track is connected: "Missing"
    // gives false, yet the track counts as connected with a null channel. A path has to name every
    // level, so "MtMixer\\MtDeep" fails where "MtMixer\\MtNode\\MtDeep" succeeds, and a trailing
    // separator fails too.
    const Case cases[] = {
        {PConnectionInfo::kDevice, "MtMixer", true, true, device}, // by id
        {PConnectionInfo::kDevice, "MtNode", true, true, node},    // by name inside a device
        {PConnectionInfo::kDevice, "Node Title", true, true, node},
        {PConnectionInfo::kDevice, "MtMixer\\MtNode", true, true, node},
        {PConnectionInfo::kDevice, "MtMixer\\MtNode\\MtDeep", true, true, deep},
        {PConnectionInfo::kDevice, "MtDeep", false, true, nullptr}, // by name only one level down
        {PConnectionInfo::kDevice, "MtMixer\\MtDeep", false, true, nullptr},
        {PConnectionInfo::kDevice, "MtMixer\\MtNode\\", false, true, nullptr},
        {PConnectionInfo::kDevice, "Missing", false, true, nullptr},
        {PConnectionInfo::kNotConnected, "", true, true, nullptr},
        {PConnectionInfo::kPort, "MtMixer", true, true, nullptr}, // no port
        {MTrack::kNotConnectable, "MtMixer", false, true, nullptr},
        {MTrack::kOldDeviceID, "MtMixer", false, true, nullptr},
        {MTrack::kOldDeviceID2, "", true, true, nullptr},
        {MTrack::kConvertedDeviceID2, "", true, true, nullptr},
    };
    for (const Case& entry : cases)
    {
        PConnectionInfo info;
        info.type = entry.type;
        info.deviceName.assign(entry.deviceName);
        auto* track = new MTrack(nullptr, info);
        const int32 liveBefore = MTrack::countLive();
        EXPECT_EQ(track->connect(), entry.answer) << entry.type << " " << entry.deviceName;
        EXPECT_EQ(track->isConnected(), entry.counted) << entry.type << " " << entry.deviceName;
        EXPECT_EQ(MTrack::countLive(), liveBefore + 1) << entry.type << " " << entry.deviceName;
        EXPECT_EQ(track->getChannel(), entry.channel) << entry.type << " " << entry.deviceName;
        // Needed after a false answer as well, because the track entered the live list in any
        // case.
        EXPECT_TRUE(track->disconnect());
        EXPECT_EQ(track->getChannel(), nullptr);
        EXPECT_EQ(MTrack::countLive(), liveBefore);
        track->releaseRef();
    }
}

TEST_F(MtTrackTest, ConnectAnnouncesLaterAndDisconnectAtOnce)
{
    MTrack* track = ownedTrack();
    MtChangeListener listener;
    track->addDependent(&listener);
    ASSERT_TRUE(track->connect());
    // The announcement is only queued at this point; the idle pass below delivers it once.
    EXPECT_TRUE(listener.codes.empty());
    UController::instance().idle();
    EXPECT_EQ(listener.codes, std::vector<int32>{MTrack::kConnectionChanged});
    listener.codes.clear();
    // No idle pass follows: the listener has its code by the time disconnect() returns.
    ASSERT_TRUE(track->disconnect());
    EXPECT_EQ(listener.codes, std::vector<int32>{MTrack::kConnectionChanged});
    track->removeDependent(&listener);
    track->releaseRef();
}

TEST_F(MtTrackTest, TypeZeroRecordTakesTheChannelsPathOnDisconnect)
{
    auto* node = new MtChannel(0, 0);
    node->setID("MtNamed");
    ASSERT_TRUE(device->addChild(node));
    // A bare name without a path; the search one level down inside a device finds the node.
    PConnectionInfo info("MtNamed");
    auto* track = new MTrack(nullptr, info);
    ASSERT_TRUE(track->connect());
    EXPECT_EQ(track->getChannel(), node);
    track->disconnect();
    // The short name has been replaced by the path from the studio's root, device first, which
    // stays exact if another device has a node of the same name.
    EXPECT_STREQ(track->getConnectionInfo().deviceName.text8(), "MtMixer\\MtNamed");
    // The path it took finds the channel again.
    ASSERT_TRUE(track->connect());
    EXPECT_EQ(track->getChannel(), node);
    track->disconnect();
    track->releaseRef();
}

TEST_F(MtTrackTest, SettingAChannelReconnectsAroundIt)
{
    auto* other = new MtChannel(9, 9);
    // This channel belongs to the device from the start and was not made for the track, so it must
    // survive the track's disconnects.
    ASSERT_TRUE(device->addChannel(other));
    MTrack* track = ownedTrack();
    ASSERT_TRUE(track->connect());
    MtChannel* owned = device->made;
    ASSERT_NE(owned, nullptr);
    mtJournal().clear();
    // The track disconnects from its own channel, takes the new one and connects again. The
    // channel already set keeps that second connect from making another, so the journal has no
    // "create 3 0".
    EXPECT_TRUE(track->setChannel(other));
    // The owned channel went (its state kept); the new one stays connected.
    EXPECT_TRUE(mtJournalHas("dispose"));
    EXPECT_FALSE(mtJournalHas("create 3 0"));
    EXPECT_EQ(track->getChannel(), other);
    EXPECT_TRUE(track->isConnected());
    EXPECT_TRUE(track->setChannel(other)) << "the same channel again";
    EXPECT_EQ(track->getChannel(), other);

    // Anything that is not a channel is stored as it is; null clears.
    CmObject plain;
    EXPECT_TRUE(track->setChannel(&plain));
    EXPECT_EQ(track->getChannel(), &plain);
    // The plain object is local and ends before the track is out of use, so the pointer is cleared
    // first.
    EXPECT_TRUE(track->setChannel(nullptr));
    EXPECT_EQ(track->getChannel(), nullptr);
    track->disconnect();
    track->releaseRef();
}

TEST_F(MtTrackTest, ReconnectMakesAFreshChannel)
{
    MTrack* track = ownedTrack();
    // Reports success without doing anything, since there is no connection to renew.
    EXPECT_TRUE(track->reconnect());
    EXPECT_FALSE(track->isConnected()) << "a track that was not connected stays so";
    ASSERT_TRUE(track->connect());
    device->made->gain = 6;
    mtJournal().clear();
    EXPECT_TRUE(track->reconnect());
    EXPECT_TRUE(track->isConnected());
    // The old channel went and a new one came (its address may be reused).
    EXPECT_TRUE(mtJournalHas("dispose"));
    // rfind() with position 0 tests for a prefix, so any id and number after "create " will do.
    EXPECT_TRUE(std::any_of(mtJournal().begin(), mtJournal().end(),
                            [](const std::string& entry) { return entry.rfind("create ", 0) == 0; }));
    ASSERT_NE(device->made, nullptr);
    EXPECT_EQ(track->getChannel(), device->made);
    // The 6 passed through the kept state: stored by the disconnect, restored by the connect that
    // follows it.
    EXPECT_EQ(device->made->gain, 6);
    track->disconnect();
    track->releaseRef();
}

TEST_F(MtTrackTest, SaveChannelStateKeepsTheStateOnce)
{
    MTrack* track = ownedTrack();
    // Succeeds although there is no channel, and leaves no list behind.
    EXPECT_TRUE(track->saveChannelState());
    EXPECT_EQ(track->getDeviceAttributes(), nullptr) << "not connected";
    ASSERT_TRUE(track->connect());
    device->made->gain = 12;
    mtJournal().clear();
    // Works on the list of live tracks, so this one is reached because it is connected.
    MTrack::saveAllChannelStates();
    ASSERT_NE(track->getDeviceAttributes(), nullptr);
    EXPECT_EQ(track->getDeviceAttributes()->getInt64Value("Gain"), 12);
    EXPECT_TRUE(track->getTrackFlags() & MTrack::kTrackStateSaved);
    // Saved already: neither a second save nor the disconnect stores again.
    device->made->gain = 13;
    EXPECT_TRUE(track->saveChannelState());
    track->disconnect();
    EXPECT_EQ(mtJournal(), (std::vector<std::string>{"store", "dispose"}));
    EXPECT_EQ(track->getDeviceAttributes()->getInt64Value("Gain"), 12);
    // Connecting clears the mark.
    ASSERT_TRUE(track->connect());
    EXPECT_FALSE(track->getTrackFlags() & MTrack::kTrackStateSaved);
    track->disconnect();
    track->releaseRef();
}

TEST_F(MtTrackTest, RefreshAllReachesLiveObjectsOfTheClassAsked)
{
    auto* connected = new MtPortTrack;
    auto* idle = new MtPortTrack;
    auto* plain = new MTrack;
    ASSERT_TRUE(connected->connect());
    ASSERT_TRUE(plain->connect());
    MTrack::refreshAll("MtPortTrack");
    MTrack::refreshAll(nullptr);
    // The name has to be the object's own class: the derived track is not reached, so its count
    // stays at 2, one from its own name and one from null.
    MTrack::refreshAll("MTrack");
    EXPECT_EQ(connected->refreshes, 2);
    // This track never connected and is therefore not in the live list, whatever name is asked
    // for.
    EXPECT_EQ(idle->refreshes, 0);
    connected->disconnect();
    plain->disconnect();
    connected->releaseRef();
    idle->releaseRef();
    plain->releaseRef();
}

TEST_F(MtTrackTest, ReleasedWhileConnectedLeavesTheLiveList)
{
    const int32 liveBefore = MTrack::countLive();
    auto* track = new MTrack;
    ASSERT_TRUE(track->connect());
    EXPECT_EQ(MTrack::countLive(), liveBefore + 1);
    track->releaseRef();
    EXPECT_EQ(MTrack::countLive(), liveBefore);
    // Walks the live list once more; an entry left behind by the released track would be used here
    // after its end.
    MTrack::refreshAll(nullptr);
}

TEST(MTrackNumber, FollowsTheMixerChannelElseTheRecord)
{
    auto* track = new MTrack;
    track->setTrackNumber(4);
    EXPECT_EQ(track->getTrackNumber(), 4);
    // Without a mixer channel the number is kept in the connection record, in this field.
    EXPECT_EQ(track->getConnectionInfo().reserved, 4);
    EXPECT_EQ(track->getOrderNumber(), 4);

    auto* mixer = new PMixerChannel;
    mixer->setOrder(9);
    track->setChannel(mixer);
    // A mixer channel takes precedence: its order 9 hides the record's 4.
    EXPECT_EQ(track->getTrackNumber(), 9);
    track->setTrackNumber(2);
    // The write went to the channel as well, so the 4 in the record comes back into use once the
    // channel is gone.
    EXPECT_EQ(mixer->getOrder(), 2);
    EXPECT_EQ(track->getOrderNumber(), 4) << "the record keeps its own";
    // The track lets go of the channel before the test releases it.
    track->setChannel(nullptr);
    mixer->releaseRef();
    track->releaseRef();
}

TEST(MTrackClass, IdentityAndCopies)
{
    auto* track = new MTrack;
    EXPECT_STREQ(track->className(), "MTrack");
    EXPECT_TRUE(track->isA("MTrack"));
    EXPECT_TRUE(track->isA("CmObject"));
    // isTypeOf() asks for the exact class, whereas isA() above also accepts the base classes.
    EXPECT_FALSE(track->isTypeOf("CmObject"));
    EXPECT_EQ(track->getConnectionInfo().type, PConnectionInfo::kNotConnected);
    EXPECT_EQ(track->getAuxiliaryObject(), nullptr);
    EXPECT_EQ(track->getPort(), nullptr);
    EXPECT_EQ(track->getSecondPort(), nullptr);
    EXPECT_TRUE(track->setQueueFlag(true));
    EXPECT_TRUE(track->getTrackFlags() & MTrack::kTrackQueueFlag);
    EXPECT_TRUE(track->setQueueFlag(false));
    EXPECT_FALSE(track->getTrackFlags() & MTrack::kTrackQueueFlag);

    FClass* record = track->classInfo();
    ASSERT_NE(record, nullptr);
    // Makes an object from the class record alone; the caller gets its reference and has to
    // release it.
    CmObject* made = record->createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MTrack"));
    made->releaseRef();
    track->releaseRef();
}

TEST(MTrackClass, CopyTakesItsOwnKeptStateAndAllocationReference)
{
    PConnectionInfo info("Dev", 2);
    auto* allocation = new FMemoryStream;
    info.setObject(allocation);
    auto* source = new MTrack(nullptr, info);
    source->setTimeOffset(1.5);
    auto* kept = new FAttributes;
    kept->setInt("Gain", 3);
    // The track takes over the list, which is why the test does not release it.
    source->setDeviceAttributes(kept);
    {
        // The mode applies inside this block only. Restoring under it is what sets the flag
        // checked below, so that the copy has something to take over.
        ModelTesting::ArchiveModeScope modes(kArchiveNoTimes);
        FAttributes stored;
        ASSERT_TRUE(source->storeAttributes(stored));
        ASSERT_TRUE(source->restoreAttributes(stored));
    }
    ASSERT_TRUE(source->getTrackFlags() & MTrack::kTrackRestoreNoTimes);

    CmObject* cloned = source->clone();
    auto* copy = static_cast<MTrack*>(cloned);
    EXPECT_EQ(copy->getTimeOffset(), 1.5);
    EXPECT_EQ(copy->getConnectionInfo().deviceName.text8(), std::string("Dev"));
    EXPECT_TRUE(copy->getTrackFlags() & MTrack::kTrackRestoreNoTimes);
    ASSERT_NE(copy->getDeviceAttributes(), nullptr);
    ASSERT_NE(source->getDeviceAttributes(), nullptr) << "the source keeps its state";
    // Each has a list of its own. A shared one would be released twice, and a connect of one track
    // would use up the other's state.
    EXPECT_NE(copy->getDeviceAttributes(), source->getDeviceAttributes());
    EXPECT_EQ(copy->getDeviceAttributes()->getInt64Value("Gain"), 3);
    // Both hold the allocation data; each gives its own reference back.
    const int32 held = allocation->getRefCount();
    source->releaseRef();
    EXPECT_EQ(allocation->getRefCount(), held - 1);
    copy->releaseRef();
    EXPECT_EQ(allocation->getRefCount(), held - 2);
    // The test's own reference goes last; it kept the stream alive so that the count could be read
    // after both tracks had ended.
    allocation->releaseRef();
}
