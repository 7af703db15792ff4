// The audio track without the engine: audible sections, the solo word in
// both persistent forms, the legacy arrangement bit, copies, a track without
// channel, the track class and the name kept equal with the channel.

#include "audio/events/maudioevent.h"
#include "audio/events/playsection.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmorderedarray.h"
#include "base/streams/fmemorystream.h"
#include "events/eventtesting.h"
#include "model/audio/mautofadesetting.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "transport/time/marchivemode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Checks the audio track and its track event with no sound engine running, often on a bare object
// without a root. SectionRig turns a list of Lane entries into events, has the track compute its
// audible sections and returns them as Piece values that name events by their place in the list,
// which expectPieces() compares. The other tests each build their own objects and cover the stored
// forms of the solo word, duplicates, channels, names and fade settings. Two settings are shared
// by the whole process, the treatment of muted events and MArchiveMode, and the tests that change
// them put the old value back. Roots have their update queue cleared before they are released.
struct Piece
{
    double start;
    double end;
    int32 which; // index of the event, -1 none
};

// One event to be placed, times in seconds. The lane goes to the event as it stands and may be
// negative or above 63, since both are cases to be tested.
struct Lane
{
    double start;
    double length;
    int32 vertical;
    bool muted;
};

// A track of a root with events placed as given; the sections of a forced
// computation, by event index.
class SectionRig
{
public:
    // The track gets the root as its constructor argument but is not inserted in it, so the rig
    // owns the track's reference and gives it back before the root goes.
    SectionRig() : root(new MRoot(&document)), track(new MAudioTrackEvent(root, PConnectionInfo(), u"Audio"))
    {
    }
    ~SectionRig()
    {
        track->releaseRef();
        root->clearUpdateQueue();
        root->releaseRef();
    }

    // Meant for one call per rig: the events stay in the track, so a second call would compute
    // over both lists.
    std::vector<Piece> sections(const std::vector<Lane>& lanes)
    {
        std::vector<MAudioEvent*> events;
        for (const Lane& lane : lanes)
        {
            auto* event = new MAudioEvent;
            event->setStart(lane.start);
            event->setLength(lane.length);
            event->setVertical(lane.vertical);
            event->setMuted(lane.muted);
            track->getChildNode()->insertEvent(event);
            events.push_back(event);
        }
        MContext rootContext(root);
        // The track's own context, nested in the root's. The sections are empty in any other, as
        // the test with the root context shows.
        MContext context(rootContext, track);
        CmOrderedArray out;
        // The array owns its sections and frees them at the end of this method, which is why the
        // answer holds copied values instead of pointers.
        out.ownership = 1;
        track->computeAudibleSections(&context, out, true);
        std::vector<Piece> answer;
        for (int32 i = 0; i < out.count(); ++i)
        {
            auto* section = static_cast<PlaySection*>(out.at(i));
            int32 which = -1;
            // Events are matched by identity, not by time, so two events at equal times stay
            // apart. A section whose event was not placed here keeps -1 and fails the comparison.
            for (size_t e = 0; e < events.size(); ++e)
                if (section->getEvent() == events[e]) which = static_cast<int32>(e);
            answer.push_back({section->getStart(), section->getEnd(), which});
        }
        return answer;
    }

    GDocument document;
    MRoot* root;
    MAudioTrackEvent* track;
};

void expectPieces(const std::vector<Piece>& actual, const std::vector<Piece>& expected, const char* label)
{
    // A wrong count ends the helper here, before the loop could index past the shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(actual[i].start, expected[i].start) << label << " piece " << i;
        EXPECT_DOUBLE_EQ(actual[i].end, expected[i].end) << label << " piece " << i;
        EXPECT_EQ(actual[i].which, expected[i].which) << label << " piece " << i;
    }
}

} // namespace

TEST(MAudioTrackEvent, AudibleSectionsLetTheHighestLaneWin)
{
    struct Case
    {
        const char* label;
        bool mutedAsDeleted;
        std::vector<Lane> lanes;
        std::vector<Piece> expected;
    };
    // In "half over" the events span 0 to 2 and 1 to 3 s, and the lower one keeps 0 to 1. The two
    // muted cases place the same events: the muted one either cuts the lower event at 1.0 or,
    // treated as deleted, leaves it whole. In "tolerance" the second event starts at 1.0005, but
    // its piece starts at 1.0, where the free space begins.
    const std::vector<Case> cases = {
        // Lane 1 covers the second half of lane 0.
        {"half over", false, {{0.0, 2.0, 0, false}, {1.0, 2.0, 1, false}}, {{0.0, 1.0, 0}, {1.0, 3.0, 1}}},
        // A muted lane-1 event hides what lies below it and plays nothing.
        {"muted over", false, {{0.0, 2.0, 0, false}, {1.0, 2.0, 1, true}}, {{0.0, 1.0, 0}}},
        {"muted as deleted", true, {{0.0, 2.0, 0, false}, {1.0, 2.0, 1, true}}, {{0.0, 2.0, 0}}},
        // Lane 70 counts as 63: both in one lane, the first listed subtracts first.
        {"lane 70", false, {{0.0, 2.0, 63, false}, {1.0, 2.0, 70, false}}, {{0.0, 2.0, 0}, {2.0, 3.0, 1}}},
        // A free piece starting within 0.001 s of an event counts as starting with it.
        {"tolerance",
         false,
         {{0.0, 1.0, 1, false}, {1.0005, 0.9995, 0, false}},
         {{0.0, 1.0, 0}, {1.0, 2.0, 1}}},
        // Negative lanes take no part.
        {"negative lane", false, {{0.0, 1.0, -1, false}, {0.5, 1.0, 0, false}}, {{0.5, 1.5, 1}}},
    };
    // The setting is static, so it is saved here and put back after the loop. A failed case does
    // not skip that, because the ASSERT in expectPieces() leaves the helper alone.
    const bool before = MAudioEvent::isPlayMutedAsDeleted();
    for (const Case& test : cases)
    {
        MAudioEvent::setPlayMutedAsDeleted(test.mutedAsDeleted);
        SectionRig rig;
        expectPieces(rig.sections(test.lanes), test.expected, test.label);
    }
    MAudioEvent::setPlayMutedAsDeleted(before);
}

TEST(MAudioTrackEvent, AudibleSectionsOnlyWhenForcedAndInTheTracksOwnContext)
{
    SectionRig rig;
    auto* event = new MAudioEvent;
    event->setLength(1.0);
    rig.track->getChildNode()->insertEvent(event);
    MContext rootContext(rig.root);
    MContext context(rootContext, rig.track);
    CmOrderedArray out;
    out.ownership = 1;
    // The array is still empty after this call and the next, so the count of 1 at the end comes
    // from the third call alone, the one that is forced and has the right context.
    rig.track->computeAudibleSections(&context, out, false);
    EXPECT_EQ(out.count(), 0);
    rig.track->computeAudibleSections(&rootContext, out, true);
    EXPECT_EQ(out.count(), 0);
    rig.track->computeAudibleSections(&context, out, true);
    EXPECT_EQ(out.count(), 1);
}

TEST(MAudioTrack, TheSoloWordIsStoredAsFlagsAndRestored)
{
    // state 0x4 -> 0x02, 0x1 -> 0x04, 0x10 -> 0x08, 0x8 -> 0x10; 0x2 is not stored.
    EXPECT_EQ(MAudioTrack::packSoloState(0x1 | 0x8), 0x14);
    EXPECT_EQ(MAudioTrack::packSoloState(0x4 | 0x10 | 0x2), 0x0A);
    EXPECT_EQ(MAudioTrack::unpackSoloState(0x14), 0x1 | 0x8);
    EXPECT_EQ(MAudioTrack::unpackSoloState(0x0A), 0x4 | 0x10);

    MAudioTrack saved(nullptr, PConnectionInfo());
    // The bit 0x2 is set on purpose to show that it gets lost: the state 0x0B is stored as 0x14
    // and comes back as 0x09.
    saved.setSoloState(0x1 | 0x8 | 0x2);
    FAttributes list;
    ASSERT_TRUE(saved.storeAttributes(list));
    int32 flags = 0;
    ASSERT_TRUE(list.getInt("Flags", flags));
    EXPECT_EQ(flags, 0x14);

    MAudioTrack restored(nullptr, PConnectionInfo());
    // A state that is not in the list, so the check below also proves that restoring replaces the
    // old word and does not merge with it.
    restored.setSoloState(0x10);
    ASSERT_TRUE(restored.restoreAttributes(list));
    EXPECT_EQ(restored.getSoloState(), 0x1 | 0x8);

    // Missing "Flags": the state word is 0.
    FAttributes empty;
    // Calling the base class directly gives a valid track list without "Flags". The restored track
    // still holds 0x09 from before and has to fall back to 0.
    ASSERT_TRUE(saved.MTrack::storeAttributes(empty));
    restored.restoreAttributes(empty);
    EXPECT_EQ(restored.getSoloState(), 0);

    // Track templates carry no solo state.
    const uint32 modes = MArchiveMode.fetch_or(kArchiveNoTimes);
    FAttributes templated;
    saved.storeAttributes(templated);
    MArchiveMode.store(modes);
    EXPECT_FALSE(templated.hasAttribute("Flags"));
}

TEST(MAudioTrack, TheLegacyBinaryWordGivesTheArrangement)
{
    struct Case
    {
        bool withWord;
        uint16 word;
        int32 expectedType; // -2: no arrangement set
        int32 expectedState;
    };
    // Without bit 0x20 the lowest bit chooses stereo or mono, and a stream that ends before the
    // word counts as mono. With 0x20 the word carries the packed solo flags and no arrangement is
    // made: 0x14 unpacks to 0x1 | 0x8.
    const Case cases[] = {
        {true, 0x0001, ASpeakerArrangement::kStereo, 0},
        {true, 0x0000, ASpeakerArrangement::kMono, 0},
        {false, 0, ASpeakerArrangement::kMono, 0},
        {true, 0x0020 | 0x0014, -2, 0x1 | 0x8},
    };
    for (const Case& test : cases)
    {
        FMemoryStream stream;
        {
            // The base class writes its own part alone, and the word is put behind it by hand;
            // this produces words that MAudioTrack itself would not write.
            MTrack plain(nullptr, PConnectionInfo());
            FNewArchive writer(&stream, true);
            ASSERT_TRUE(plain.writeBinary(writer));
            if (test.withWord)
            {
                ASSERT_TRUE(stream.writeInt16u(test.word));
            }
        }
        stream.rewind();
        // The reader reports version 2 for MTrack, whichever version the writer would state today.
        EventTesting::VersionedArchive reader(&stream, {{"MTrack", 2}});
        MAudioTrack track;
        ASSERT_TRUE(track.readBinary(reader)) << test.word;
        CmObject* object = track.getConnectionInfo().getObject();
        if (test.expectedType == -2)
            EXPECT_EQ(object, nullptr);
        else
        {
            ASSERT_NE(object, nullptr);
            ASSERT_TRUE(object->isA("ASpeakerArrangement"));
            EXPECT_EQ(static_cast<ASpeakerArrangement*>(object)->getType(), test.expectedType) << test.word;
        }
        EXPECT_EQ(track.getSoloState(), test.expectedState);
    }

    // What this program writes carries 0x20 and reads back unchanged.
    FMemoryStream stream;
    {
        MAudioTrack track(nullptr, PConnectionInfo());
        track.setSoloState(0x4);
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(track.writeBinary(writer));
    }
    stream.rewind();
    EventTesting::VersionedArchive reader(&stream, {{"MTrack", 2}});
    MAudioTrack back;
    ASSERT_TRUE(back.readBinary(reader));
    EXPECT_EQ(back.getSoloState(), 0x4);
    // A word without 0x20 would have set a mono arrangement here, so the empty object shows that
    // the bit was written.
    EXPECT_EQ(back.getConnectionInfo().getObject(), nullptr);
}

TEST(MAudioTrackEvent, DuplicateModeOneIsAnEmptyAudioTrackLikeThisOne)
{
    GDocument document;
    auto* root = new MRoot(&document);
    auto* track = new MAudioTrackEvent(root, PConnectionInfo("Device", 3), u"Drums");
    auto* event = new MAudioEvent;
    event->setLength(1.0);
    track->getChildNode()->insertEvent(event);
    // An attribute the track knows nothing about, to show that the copy takes over foreign values
    // as well.
    track->setInt(MEvent::makeId("Tst1"), 42);
    const TTimeDomain musical(root->getTempoTrack(), root->getSignatureTrack());
    track->setDomain(musical);

    // Mode 2 is refused with null, so callers have to check the result before they use it.
    EXPECT_EQ(track->duplicate(2), nullptr);
    MEvent* copy = track->duplicate(1);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isA("MAudioTrackEvent"));
    auto* empty = static_cast<MAudioTrackEvent*>(copy);
    // The copy has the name "Audio" and not "Drums": the settings go over, the name and the events
    // do not.
    EXPECT_EQ(std::u16string(empty->getName()), u"Audio");
    EXPECT_EQ(empty->getChildNode()->count(), 0);
    EXPECT_TRUE(empty->getDomain() == track->getDomain());
    int64 value = 0;
    EXPECT_TRUE(empty->getInt(MEvent::makeId("Tst1"), value));
    EXPECT_EQ(value, 42);
    ASSERT_NE(empty->getAudioTrack(), nullptr);
    EXPECT_TRUE(empty->getAudioTrack()->getConnectionInfo() == track->getAudioTrack()->getConnectionInfo());
    // The copy belongs to the caller and is not part of any node, so it has to be released here.
    copy->releaseRef();
    track->releaseRef();
    root->clearUpdateQueue();
    root->releaseRef();
}

TEST(MAudioTrackEvent, WithoutChannelNothingPlaysAndTheArrangementMayBeSet)
{
    MAudioTrackEvent track(nullptr, PConnectionInfo(), u"Audio");
    EXPECT_EQ(track.getChannelParameter4003(), 2);
    MAudioTrack* data = track.getAudioTrack();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getSegment(0.0, nullptr), nullptr);
    EXPECT_EQ(data->countSegments(), 0);
    // With no channel to ask, the track keeps the count as an arrangement object in its connection
    // info, which is read back below.
    ASSERT_TRUE(track.setChannelCount(6));
    CmObject* object = data->getConnectionInfo().getObject();
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->isA("ASpeakerArrangement"));
    EXPECT_EQ(static_cast<ASpeakerArrangement*>(object)->getSpeakerCount(), 6);
    // The spelling in capitals is accepted here and the one in small letters on the next line.
    EXPECT_TRUE(track.isKindOf("AUDIO"));
    EXPECT_TRUE(track.isKindOf("track"));
    // The cast matters: the handler is one base of the track's data, and a base pointer may differ
    // in address from the object itself.
    EXPECT_EQ(track.getSoloHandler(), static_cast<PSoloHandler*>(data));
    EXPECT_EQ(track.getLastRecordedEvent(false), nullptr);

    // With a channel the arrangement is the channel's business.
    auto* channel = new PDeviceNode("channel", u"Audio");
    data->setChannel(channel);
    EXPECT_FALSE(track.setChannelCount(2));
    // The channel is taken off the track before it is released, so the track is not left with a
    // pointer to a freed node.
    data->setChannel(nullptr);
    channel->releaseRef();
}

TEST(MAudioTrackEvent, WithoutAudioDeviceTheTrackClassMakesNothing)
{
    MAudioTrackEvent::registerAudioTrackClass();
    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_NE(registry, nullptr);
    // Without this check the null below could also mean that the class was never registered, and
    // the test would pass for the wrong reason.
    ASSERT_NE(registry->findDescription("Track Class", "Audio"), nullptr);
    GDocument document;
    auto* root = new MRoot(&document);
    EXPECT_EQ(registry->createComponent(static_cast<CmObject*>(root), "Track Class", "Audio"), nullptr);
    root->clearUpdateQueue();
    root->releaseRef();
}

TEST(MAudioTrackEvent, TrackAndChannelNamesFollowEachOtherWithoutEcho)
{
    MAudioTrackEvent track(nullptr, PConnectionInfo(), u"Audio");
    auto* channel = new PDeviceNode("channel", u"Strings");
    track.getTrack()->setChannel(channel);
    // Run after the channel is set and before any name changes, so that the track takes up its new
    // channel first.
    track.refreshContent();

    track.setName(u"Bass");
    EXPECT_EQ(std::u16string(channel->getTitleString().text16()), u"Bass");
    channel->getTitleValue()->setString(u"Lead");
    EXPECT_EQ(std::u16string(track.getName()), u"Lead");
    // The change came from the channel, and the track's answer to it must not set the title again;
    // it still reads as it was set.
    EXPECT_EQ(std::u16string(channel->getTitleString().text16()), u"Lead");

    // This ends the link: a later change of the channel's title no longer reaches the track, which
    // keeps "Lead".
    track.invalidateContexts();
    channel->getTitleValue()->setString(u"Alone");
    EXPECT_EQ(std::u16string(track.getName()), u"Lead");
    track.getTrack()->setChannel(nullptr);
    channel->releaseRef();
}

TEST(MAudioTrackEvent, OwnAutoFadeSettingsAreStoredAndElseTheProjectsApply)
{
    GDocument document;
    auto* root = new MRoot(&document);
    MAudioTrackEvent track(root, PConnectionInfo(), u"Audio");
    EXPECT_EQ(track.getOwnAutoFadeSettings(), nullptr);
    EXPECT_EQ(track.getAutoFadeSettings(), root->getAutoFadeSetting());

    auto* own = new MAutoFadeSetting;
    own->setFlags(MAutoFadeSetting::kAutoCrossFade);
    own->setFadeLength(0.25);
    // The settings object is handed over here, and the test does not release it.
    track.setAutoFadeSettings(own);
    EXPECT_EQ(track.getAutoFadeSettings(), own);

    FAttributes list;
    ASSERT_TRUE(track.storeAttributes(list));
    MAudioTrackEvent back;
    ASSERT_TRUE(back.restoreAttributes(list));
    ASSERT_NE(back.getOwnAutoFadeSettings(), nullptr);
    EXPECT_EQ(back.getOwnAutoFadeSettings()->getFlags(), MAutoFadeSetting::kAutoCrossFade);
    EXPECT_DOUBLE_EQ(back.getOwnAutoFadeSettings()->getFadeLength(), 0.25);

    FAttributes without;
    // The base class writes a list without fade settings. The track that is restored from it must
    // drop the ones it had from the first list, so that the project's apply again.
    track.MTrackEvent::storeAttributes(without);
    back.restoreAttributes(without);
    EXPECT_EQ(back.getOwnAutoFadeSettings(), nullptr);
    root->clearUpdateQueue();
    root->releaseRef();
}
