// What every part of the program uses of a track without looking into it:
// class records, the track interfaces of a track event, and the track event's
// say over whether a track data object's channel state counts as kept.

#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/interfaces/itrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"

#include <gtest/gtest.h>

namespace
{

// A track event whose dirty range, handed over, keeps the channel state.
class MtsFlushingTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(MtsFlushingTrack, MTrackEvent)

    MtsFlushingTrack(MDataNode* node, MTrack* data) : MTrackEvent(node, data) {}
    MtsFlushingTrack(const MtsFlushingTrack& other) = default;

    bool flushDirtyRange() override
    {
        ++flushes;
        return keeps;
    }

    int32 flushes = 0;
    bool keeps = true;
};

} // namespace

TEST(MTrackServices, ClassRecordsMakeTracksAndTrackEvents)
{
    for (const char* name : {"MTrack", "MTrackEvent"})
    {
        FClass* record = FClassRegistry::instance()->find(name);
        ASSERT_NE(record, nullptr) << name;
        CmObject* made = record->createInstance();
        ASSERT_NE(made, nullptr) << name;
        EXPECT_STREQ(made->className(), name);
        EXPECT_TRUE(made->isA(name));
        made->releaseRef();
    }
    EXPECT_EQ(FClassRegistry::instance()->find("MTrack")->getVersion(), 2);
}

TEST(MTrackServices, TrackEventAnswersBothTrackInterfacesWithOnePart)
{
    auto* event = new MTrackEvent;
    const int32 count = event->getRefCount();
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(event->queryInterface(Veltraxon::ITrack::iid, &first), Veltraxon::kResultOk);
    EXPECT_EQ(event->getRefCount(), count + 1);
    ASSERT_EQ(event->queryInterface(Veltraxon::ITrack2::iid, &second), Veltraxon::kResultOk);
    EXPECT_EQ(event->getRefCount(), count + 2);
    auto* track = static_cast<Veltraxon::ITrack*>(first);
    auto* track2 = static_cast<Veltraxon::ITrack2*>(second);
    EXPECT_EQ(track, static_cast<Veltraxon::ITrack*>(track2));
    // Asked through the interface, the same again.
    void* again = nullptr;
    ASSERT_EQ(track->queryInterface(Veltraxon::ITrack2::iid, &again), Veltraxon::kResultOk);
    EXPECT_EQ(again, second);
    track2->release();
    track2->release();
    track->release();
    EXPECT_EQ(event->getRefCount(), count);
    event->releaseRef();
}

TEST(MTrackServices, TrackEventCopyTakesItsOwnReferenceToTheTrackDataObject)
{
    auto* data = new MTrack;
    auto* event = new MTrackEvent(nullptr, data);
    EXPECT_EQ(data->getTrackEvent(), event);
    const int32 held = data->getRefCount();
    CmObject* copy = event->clone();
    EXPECT_EQ(data->getRefCount(), held + 1);
    copy->releaseRef();
    EXPECT_EQ(data->getRefCount(), held);
    event->releaseRef();
    EXPECT_EQ(data->getRefCount(), 1);
    data->releaseRef();
}

TEST(MTrackServices, TrackEventDecidesWhetherTheChannelStateIsKept)
{
    struct Case
    {
        bool eventKeeps;
        bool stored; // the track data object copied the state itself
    };
    const Case cases[] = {{true, false}, {false, true}};
    for (const Case& entry : cases)
    {
        auto* data = new MTrack(nullptr, PConnectionInfo("No Such Device", 1));
        auto* event = new MtsFlushingTrack(nullptr, data);
        event->keeps = entry.eventKeeps;
        ASSERT_TRUE(data->connect());
        auto* channel = new PMixerChannel;
        ASSERT_TRUE(data->setChannel(channel));
        EXPECT_TRUE(data->saveChannelState());
        EXPECT_EQ(data->getDeviceAttributes() != nullptr, entry.stored) << entry.eventKeeps;

        // Disconnecting asks again before it keeps the state; kept once, it is
        // not stored twice.
        const int32 asked = event->flushes;
        EXPECT_TRUE(data->disconnect());
        EXPECT_EQ(event->flushes, asked + 1);
        EXPECT_EQ(data->getDeviceAttributes() != nullptr, entry.stored) << entry.eventKeeps;
        EXPECT_EQ(data->getChannel(), nullptr);
        channel->releaseRef();
        data->releaseRef();
        event->releaseRef();
    }
}
