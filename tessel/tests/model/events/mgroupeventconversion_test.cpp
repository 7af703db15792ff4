// Reading an older group record whose track list holds automation tracks of
// its own: each becomes a device track in the same place, which keeps the
// automation in its automation node.

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "model/automation/mautomationnode.h"
#include "model/events/mgroupevent.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mdevicetrackevent.h"
#include "model/tracks/mtracklist.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace ModelTesting;

namespace
{

// A missing event, node or name gives an empty string, so a failed lookup shows up as a plain
// mismatch in the comparison instead of a crash.
std::u16string m5devNodeName(MEvent* event)
{
    MDataNode* node = event ? event->getChildNode() : nullptr;
    const char16* text = node ? node->getName().text16() : nullptr;
    return text ? std::u16string(text) : std::u16string();
}

// The result carries one reference that belongs to the caller. Tree::insert takes it over; a track
// that is not inserted has to be released by the test.
MTrackEvent* m5devTrackNamed(const char16* name, bool automation)
{
    auto* node = new MListNode(name);
    auto* data = new MTrack;
    MTrackEvent* track = automation ? static_cast<MTrackEvent*>(new MAutomationTrackEvent(node, data))
                                    : new MTrackEvent(node, data);
    // The track event holds both the node and the data now, so the two references from creation
    // are given back.
    node->releaseRef();
    data->releaseRef();
    return track;
}

TEST(MGroupEventConversion, AutomationTracksInTheTrackListBecomeDeviceTracksInTheirPlace)
{
    auto* song = new MGroupEvent(u"Song");
    Tree::insert(song->getChildNode(), m5devTrackNamed(u"a", false));
    MTrackEvent* volume = m5devTrackNamed(u"Volume", true);
    // One point inside Volume, so that the end of the test can tell whether the contents moved
    // along with the track or just its name.
    Tree::insert(volume->getChildNode(), new TimedEvent(1.0, 0.0));
    Tree::insert(song->getChildNode(), volume);
    Tree::insert(song->getChildNode(), m5devTrackNamed(u"b", false));
    Tree::insert(song->getChildNode(), m5devTrackNamed(u"Pan", true));

    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        // The song is written with the automation tracks still lying directly in its track list.
        // The change to device tracks happens while reading.
        ASSERT_TRUE(writer.writeObject(song, true));
    }
    song->releaseRef();
    stream.rewind();
    FNewArchive reader(&stream, false);
    auto* read = static_cast<MGroupEvent*>(reader.readObject("MGroupEvent", true));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(reader.getError(), 0);

    MDataNode* tracks = read->getChildNode();
    ASSERT_EQ(tracks->count(), 4);
    // One entry for each place in the list. Null stands for a track that must stay an ordinary
    // one; a name is that of the automation track which the device track at this place must have
    // taken in. The places 0 to 3 match a, Volume, b and Pan.
    const struct
    {
        const char16* automation;
    } expected[] = {{nullptr}, {u"Volume"}, {nullptr}, {u"Pan"}};
    for (int32 i = 0; i < 4; ++i)
    {
        MEvent* track = tracks->eventAt(i);
        ASSERT_TRUE(track->isA("MTrackEvent")) << i;
        // Holds at every place: no automation track may be left directly in the track list.
        EXPECT_FALSE(static_cast<MTrackEvent*>(track)->isAutomationTrack()) << i;
        if (!expected[i].automation)
        {
            EXPECT_FALSE(track->isA("MDeviceTrackEvent")) << i;
            continue;
        }
        ASSERT_TRUE(track->isA("MDeviceTrackEvent")) << i;
        auto* device = static_cast<MDeviceTrackEvent*>(track);
        ASSERT_NE(device->getTrack(), nullptr);
        // The link has to run both ways, from the device track to its data and from the data back
        // to the event.
        EXPECT_EQ(device->getTrack()->getTrackEvent(), device);
        MAutomationNode* automation = device->getAutomationNode();
        ASSERT_NE(automation, nullptr);
        ASSERT_EQ(automation->count(), 1) << i;
        MEvent* adopted = automation->eventAt(0);
        EXPECT_TRUE(adopted->isA("MAutomationTrackEvent"));
        EXPECT_EQ(m5devNodeName(adopted), expected[i].automation);
    }
    // The automation points went along.
    MEvent* adopted = static_cast<MDeviceTrackEvent*>(tracks->eventAt(1))->getAutomationNode()->eventAt(0);
    EXPECT_EQ(adopted->getChildNode()->count(), 1);
    read->releaseRef();
}

TEST(MGroupEventConversion, ANodeTakesOnlyAutomationTracks)
{
    MAutomationNode automation;
    EXPECT_FALSE(automation.adoptTrack(nullptr));
    MTrackEvent* plain = m5devTrackNamed(u"plain", false);
    EXPECT_FALSE(automation.adoptTrack(plain));
    // Neither refusal may leave anything behind in the node.
    EXPECT_EQ(automation.count(), 0);
    // A refused track stays with the caller, so the reference from its creation is still the
    // test's to give back.
    plain->releaseRef();
}

} // namespace
