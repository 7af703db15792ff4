// The audio track's playlist inside a project: rebuilt from the flattened
// events, read the way the channel's loader reads it, and the playback
// iterator over the same events.

#include "audio/events/maudioplaybackiterator.h"
#include "gui/preferences/gpreferencevalue.h"
#include "model/audio/mautofadesetting.h"
#include "model/devices/events/pevent.h"
#include "tracktesting.h"

using namespace TrackTesting;

namespace
{

class MAudioTrackPlaylist : public TrackTest
{
};

} // namespace

TEST_F(MAudioTrackPlaylist, HoldsTheFlattenedEventsWithTheHighestLaneOnTop)
{
    PAudioClip* clip = makeClip(0, 44100 * 6);
    MAudioTrackEvent* track = addTrack();
    addEvent(track, clip, 0.0, 2.0, 0.0, 0);
    addEvent(track, clip, 1.0, 2.0, 2.0, 1);
    addEvent(track, clip, 4.0, 1.0, 0.5, 0);
    MAudioTrack* data = track->getAudioTrack();
    data->playlistChanged(0.0, 0.0);

    const std::vector<TrackTest::Piece> pieces = walk(data);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_DOUBLE_EQ(pieces[0].start, 0.0);
    EXPECT_DOUBLE_EQ(pieces[0].end, 1.0);
    EXPECT_DOUBLE_EQ(pieces[1].start, 1.0);
    EXPECT_DOUBLE_EQ(pieces[1].end, 3.0);
    EXPECT_DOUBLE_EQ(pieces[1].offset, 2.0);
    EXPECT_DOUBLE_EQ(pieces[2].start, 4.0);
    EXPECT_DOUBLE_EQ(pieces[2].offset, 0.5);

    // By time: the segment sounding, else the next; after the last nothing.
    PAudioSegment* at = data->getSegment(3.5, nullptr);
    ASSERT_NE(at, nullptr);
    EXPECT_DOUBLE_EQ(at->getStart(), 4.0);
    // Stepping back before the segment asked about last searches afresh.
    PAudioSegment* back = data->getSegment(0.5, at);
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->getStart(), 0.0);
    EXPECT_EQ(data->getSegment(5.5, nullptr), nullptr);
    at->releaseRef();

    // After a rebuild the old segment is no longer in the playlist: the
    // search starts over by time.
    data->playlistChanged(0.0, 0.0);
    PAudioSegment* again = data->getSegment(1.5, back);
    ASSERT_NE(again, nullptr);
    EXPECT_DOUBLE_EQ(again->getStart(), 1.0);
    EXPECT_NE(again, back);
    again->releaseRef();
    back->releaseRef();

    // While the queue flag is set the playlist stays empty.
    data->setQueueFlag(true);
    data->playlistChanged(0.0, 0.0);
    EXPECT_EQ(data->countSegments(), 0);
    data->setQueueFlag(false);
    data->playlistChanged(0.0, 0.0);
    EXPECT_EQ(data->countSegments(), 3);
}

// The playlist follows the track's events once the node's update is over:
// an event inserted into a connected track plays without anyone asking for
// a rebuild, a second one too, and one removed leaves the playlist. A track
// not connected keeps no playlist.
TEST_F(MAudioTrackPlaylist, FollowsTheEventsOfAConnectedTrackAfterEachUpdate)
{
    PAudioClip* clip = makeClip(0, 44100 * 6);
    MAudioTrackEvent* track = addTrack();
    MAudioTrack* data = track->getAudioTrack();
    ASSERT_TRUE(data->connect());
    EXPECT_EQ(data->countSegments(), 0);

    MAudioEvent* first = addEvent(track, clip, 1.0, 2.0);
    std::vector<TrackTest::Piece> pieces = walk(data);
    ASSERT_EQ(pieces.size(), 1u) << "an inserted event did not reach the playlist";
    EXPECT_DOUBLE_EQ(pieces[0].start, 1.0);
    EXPECT_DOUBLE_EQ(pieces[0].end, 3.0);

    addEvent(track, clip, 4.0, 1.0, 0.5);
    pieces = walk(data);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_DOUBLE_EQ(pieces[1].start, 4.0);
    EXPECT_DOUBLE_EQ(pieces[1].offset, 0.5);

    first->retain();
    MAccessor* accessor = track->getChildNode()->createAccessor(MAccessor::kWrite);
    ASSERT_NE(accessor, nullptr);
    EXPECT_TRUE(accessor->remove(first));
    accessor->release();
    first->releaseRef();
    pieces = walk(data);
    ASSERT_EQ(pieces.size(), 1u) << "a removed event stayed in the playlist";
    EXPECT_DOUBLE_EQ(pieces[0].start, 4.0);

    data->disconnect();
    addEvent(track, clip, 6.0, 1.0);
    EXPECT_EQ(data->countSegments(), 0);
}

TEST_F(MAudioTrackPlaylist, AMutedLaneOneEventSilencesWhatItCoversUnlessMutedCountsAsDeleted)
{
    PAudioClip* clip = makeClip(0, 44100 * 6);
    MAudioTrackEvent* track = addTrack();
    addEvent(track, clip, 0.0, 2.0, 0.0, 0);
    MAudioEvent* muted = addEvent(track, clip, 1.0, 2.0, 2.0, 1);
    muted->setMuted(true);
    MAudioTrack* data = track->getAudioTrack();
    const bool before = MAudioEvent::isPlayMutedAsDeleted();

    MAudioEvent::setPlayMutedAsDeleted(false);
    data->playlistChanged(0.0, 0.0);
    std::vector<TrackTest::Piece> pieces = walk(data);
    ASSERT_EQ(pieces.size(), 2u);
    PAudioSegment* silent = data->getSegment(1.5, nullptr);
    ASSERT_NE(silent, nullptr);
    EXPECT_DOUBLE_EQ(silent->getStart(), 1.0);
    EXPECT_EQ(silent->getStream(), nullptr);
    silent->releaseRef();

    // Switching the preference rebuilds every connected audio track.
    ASSERT_TRUE(data->connect());
    GPrefBoolValue* preference = MAudioEvent::createPlayMutedPreference();
    preference->setState(true);
    preference->apply();
    pieces = walk(data);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_DOUBLE_EQ(pieces[0].end, 2.0);
    preference->setState(false);
    preference->apply();
    EXPECT_EQ(walk(data).size(), 2u);
    preference->releaseRef();
    data->disconnect();
    EXPECT_EQ(data->countSegments(), 0);
    MAudioEvent::setPlayMutedAsDeleted(before);
}

TEST_F(MAudioTrackPlaylist, AutomaticCrossfadesComeFromTheTracksOwnSettings)
{
    PAudioClip* a = makeClip(0, 44100 * 6);
    PAudioClip* b = makeClip(1, 44100 * 6);
    MAudioTrackEvent* track = addTrack();
    addEvent(track, a, 0.0, 1.0, 2.0);
    addEvent(track, b, 1.0, 0.4, 2.0);
    auto* settings = new MAutoFadeSetting;
    settings->setFlags(MAutoFadeSetting::kAutoCrossFade);
    settings->setFadeLength(1.0);
    settings->setCrossFadeInCurve(createBuiltInFadeCurve(true));
    settings->setCrossFadeOutCurve(createBuiltInFadeCurve(false));
    track->setAutoFadeSettings(settings);
    MAudioTrack* data = track->getAudioTrack();
    data->playlistChanged(0.0, 0.0);
    const std::vector<TrackTest::Piece> pieces = walk(data);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(pieces[0].end, 1.1, 1.0 / kRate);
    EXPECT_NEAR(pieces[1].start, 1.1, 1.0 / kRate);
    EXPECT_NEAR(pieces[1].offset, 2.1, 1.0 / kRate);
}

TEST_F(MAudioTrackPlaylist, ThePlaybackIteratorWalksTheFlattenedTrackWithItsEvents)
{
    PAudioClip* clip = makeClip(0, 44100 * 6);
    MAudioTrackEvent* track = addTrack();
    MAudioEvent* first = addEvent(track, clip, 0.0, 1.0);
    MAudioEvent* second = addEvent(track, clip, 2.0, 1.0, 1.0);
    Veltraxon::FUnknown* answer = track->createPlaybackIterator();
    ASSERT_NE(answer, nullptr);
    auto* iterator = static_cast<Veltraxon::IPlaybackIterator*>(answer);
    std::vector<double> starts;
    std::vector<CmObject*> owners;
    while (!iterator->isDone())
    {
        Veltraxon::IPlaybackObject* object = iterator->next();
        starts.push_back(object->getTime());
    }
    EXPECT_EQ(starts, (std::vector<double>{0.0, 2.0}));
    auto* own = static_cast<MAudioPlaybackIterator*>(iterator);
    for (PEvent* event = own->getSegments().first(); event; event = static_cast<PEvent*>(event->getNext()))
        owners.push_back(static_cast<PAudioSegment*>(event)->getOwner());
    EXPECT_EQ(owners, (std::vector<CmObject*>{first, second}));
    EXPECT_EQ(iterator->seek(10.0), nullptr);
    EXPECT_DOUBLE_EQ(iterator->seek(-1.0)->getTime(), 0.0);
    iterator->release();

    // A track outside any project has no play context.
    MAudioTrackEvent loose(nullptr, PConnectionInfo(), u"Audio");
    EXPECT_EQ(loose.createPlaybackIterator(), nullptr);
}
