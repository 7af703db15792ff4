/*
 * Builds events on test clips, asks EventPlayback for the stream that plays them and checks its
 * class, frame range and factors. An unchanged event gets the clip's own cluster, a pitched or
 * stretched one a warp stream, and one with transpositions a new cluster that mixes warp streams
 * with the clip's file. EpsTransposeContext stands in for the program's transpose source, and
 * epsSegmentsOf flattens a cluster into start and stream pairs for comparison. Each created stream
 * carries a reference that the test gives back.
 */
#include "audio/events/eventplaybackstream.h"

#include "audio/streams/audiocluster.h"
#include "audio/streams/audiowarpstream.h"
#include "audio/warp/twarpscale.h"
#include "model/tempo/mtransposeplayer.h"
#include "playertesting.h"

#include <cmath>

using namespace PlayerTesting;

namespace
{

// Answers fixed transposition points (positions in seconds), or declines.
class EpsTransposeContext final : public ITransposeContext
{
public:
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // The count is constant because the context lives on the test's stack and must not be
    // destroyed by a release.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool setRootKey(int16) override { return false; }
    int16 getRootKey() override { return 0; }
    int16 getRootKeyShift(int16) override { return 0; }
    bool getTranspositions(const TTimeDomain&, double from, double to, int16 offset, int16 partKey,
                           CmTArray<TransposePoint>& out) override
    {
        // The query is recorded before the decision to decline, so a test can tell "asked and
        // declined" from "not asked at all".
        asked = {from, to};
        askedOffset = offset;
        askedKey = partKey;
        if (!answers) return false;
        for (const TransposePoint& point : points)
            out.add(point);
        return true;
    }
    bool hasTransposition(bool) override { return answers; }

    bool answers = true;
    // Each point is a shift in semitones and the track time where it begins; it holds until the
    // next point.
    std::vector<TransposePoint> points;
    std::pair<double, double> asked{0.0, 0.0};
    int16 askedOffset = 0;
    int16 askedKey = 0;
};

// Which stream plays each of the cluster's segments.
std::vector<std::pair<int64, AudioStream*>> epsSegmentsOf(AudioStream* stream)
{
    std::vector<std::pair<int64, AudioStream*>> out;
    auto* cluster = dynamic_cast<AudioCluster*>(stream);
    // A stream that is no cluster, or a null one, gives an empty list, so the tests assert the
    // size before they index.
    if (!cluster) return out;
    for (int32 i = 0; i < cluster->countSegments(); ++i)
        out.emplace_back(cluster->getSegment(i)->getStart(), cluster->getSegment(i)->getStream());
    return out;
}

} // namespace

TEST(AudioPitch, SplitsAndJoinsFactorsByRepeatedSteps)
{
    struct Case
    {
        double factor;
        int32 semitones;
        int32 cents;
    };
    // The third case is -500 + 30 = -470 cents: the nearest semitone is -5, and the rest is +30
    // cents. The cents can therefore have the opposite sign to the semitones.
    const Case cases[] = {
        {1.0, 0, 0},
        {std::pow(2.0, 7.0 / 12.0), 7, 0},
        {std::pow(2.0, -5.0 / 12.0) * std::pow(2.0, 30.0 / 1200.0), -5, 30},
        // 0.6 semitone rounds to one semitone, 40 cents down.
        {std::pow(2.0, 0.6 / 12.0), 1, -40},
        {2.0, 12, 0},
        {0.5, -12, 0},
    };
    for (const Case& c : cases)
    {
        // 99 occurs in no case, so an output left unwritten fails the comparison.
        int32 semitones = 99;
        int32 cents = 99;
        AudioPitch::splitFactor(c.factor, semitones, cents);
        EXPECT_EQ(semitones, c.semitones) << c.factor;
        EXPECT_EQ(cents, c.cents) << c.factor;
        // The tolerance is relative: 1e-4 of the factor is about 0.17 cents.
        EXPECT_NEAR(AudioPitch::joinFactor(semitones, cents), c.factor, 1e-4 * c.factor);
    }
    int32 semitones = 1;
    int32 cents = 1;
    // A factor of zero has no logarithm. It must give 0 and 0, and the starting values of 1 prove
    // that both were written.
    AudioPitch::splitFactor(0.0, semitones, cents);
    EXPECT_EQ(semitones, 0);
    EXPECT_EQ(cents, 0);
    EXPECT_DOUBLE_EQ(AudioPitch::joinFactor(7, 0), std::pow(2.0, 7.0 / 12.0));
}

class EventPlaybackStream : public PlayerTest
{
};

TEST_F(EventPlaybackStream, APlainEventPlaysItsClipStreamItself)
{
    PAudioClip* clip = makeClip("plain.raw", 44100);
    MAudioEvent* event = makeEvent(clip, 1.0, 0.5, 0.25);
    MContext context(root);
    // Counted before the call, so that the single reference added for the caller shows up below.
    const int32 before = clip->getCluster()->getRefCount();
    AudioStream* stream = EventPlayback::createEventStream(*event, context, nullptr);
    EXPECT_EQ(stream, clip->getCluster());
    EXPECT_EQ(clip->getCluster()->getRefCount(), before + 1);
    if (stream) stream->releaseRef();

    // The lookup among the host classes finds the program's transpose
    // context, which transposes nothing in a project without a transpose track.
    stream = EventPlayback::createEventStream(*event, context);
    EXPECT_EQ(stream, clip->getCluster());
    if (stream) stream->releaseRef();

    // Without a clip there is nothing to play, and the result is null rather than an empty stream.
    MAudioEvent* empty = makeEvent(nullptr, 0.0, 1.0);
    EXPECT_EQ(EventPlayback::createEventStream(*empty, context, nullptr), nullptr);
}

TEST_F(EventPlaybackStream, PitchAndStretchPlayAWarpStreamOverTheEventsFrames)
{
    PAudioClip* clip = makeClip("warp.raw", 88200);
    clip->setFloat("Grain Size", 2048.0);
    clip->setInt("Warp Overlap", 4);
    MAudioEvent* pitched = makeEvent(clip, 2.0, 0.5, 0.25);
    pitched->setPitchFactor(1.5);
    MContext context(root);
    AudioStream* stream = EventPlayback::createEventStream(*pitched, context, nullptr);
    auto* warp = dynamic_cast<AudioWarpStream*>(stream);
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(dynamic_cast<AudioZPlaneStream*>(stream), nullptr);
    EXPECT_EQ(warp->getPitchFactor(), 1.5);
    // The range is in clip frames at 44100 Hz: the offset of 0.25 s is frame 11025, and 0.5 s more
    // ends at 33075. The event's place on the track, 2 s, plays no part.
    EXPECT_EQ(warp->getRangeStart(), 11025);
    EXPECT_EQ(warp->getRangeEnd(), 33075);
    EXPECT_EQ(warp->getGrainSize(), 2048.0);
    EXPECT_EQ(warp->getWarpOverlap(), 4.0);
    EXPECT_EQ(warp->getClip(), clip);
    // Not warped: no scale.
    EXPECT_EQ(warp->getWarpScale(), nullptr);
    stream->releaseRef();

    MAudioEvent* stretched = makeEvent(clip, 2.0, 0.5, 0.25);
    stretched->setStretchFactor(2.0);
    TWarpScale scale;
    EXPECT_TRUE(EventPlayback::prepareEventWarp(*stretched, context, scale));
    EXPECT_EQ(scale.countElements(), 1);
    // The origin is the track time at which clip time zero would fall: start 2.0 minus offset
    // 0.25. The stretch factor does not scale the offset here.
    EXPECT_DOUBLE_EQ(scale.getOrigin(), 1.75);
    stream = EventPlayback::createEventStream(*stretched, context, nullptr);
    warp = dynamic_cast<AudioWarpStream*>(stream);
    ASSERT_NE(warp, nullptr);
    // Stretching alone leaves the pitch at 1; the change of length is carried by the scale.
    EXPECT_EQ(warp->getPitchFactor(), 1.0);
    ASSERT_NE(warp->getWarpScale(), nullptr);
    EXPECT_DOUBLE_EQ(warp->getWarpScale()->getOrigin(), 1.75);
    stream->releaseRef();

    TWarpScale none;
    // With a stretch factor of 1 there is nothing to warp, which the false result reports.
    EXPECT_FALSE(EventPlayback::prepareEventWarp(*makeEvent(clip, 0.0, 1.0), context, none));
}

TEST_F(EventPlaybackStream, StretchPresetSixGivesTheFormantStream)
{
    PAudioClip* clip = makeClip("zplane.raw", 44100);
    clip->setInt("Stretch Preset", 6);
    MAudioEvent* event = makeEvent(clip, 0.0, 0.5);
    // The pitch change gives the event something to process; the preset then decides which class
    // of stream does it.
    event->setPitchFactor(0.75);
    MContext context(root);
    AudioStream* stream = EventPlayback::createEventStream(*event, context, nullptr);
    auto* zplane = dynamic_cast<AudioZPlaneStream*>(stream);
    ASSERT_NE(zplane, nullptr);
    EXPECT_EQ(zplane->getPitchFactor(), 0.75);
    stream->releaseRef();
}

TEST_F(EventPlaybackStream, TransposedStretchesGetAWarpStreamEachAndShortOnesKeepTheClip)
{
    PAudioClip* clip = makeClip("transposed.raw", 44100);
    clip->setInt("MusicalRootKey", 3);
    // One second at 1 s on the track, from 0.1 s into the clip, pitched a
    // fifth and 20 cents up.
    MAudioEvent* event = makeEvent(clip, 1.0, 0.5, 0.1);
    // The factor is 720 cents in all and splits into 7 semitones and 20 cents. The semitones go to
    // the context as the offset, while the cents stay with the event.
    event->setPitchFactor(std::pow(2.0, 7.0 / 12.0) * std::pow(2.0, 20.0 / 1200.0));
    MContext context(root);
    EpsTransposeContext transpose;
    const double end = 1.5;
    // +2 from the start; a change 50 frames before the end, and a 100-frame
    // +5 stretch before that: both too short to be transposed.
    transpose.points = {{2, 1.0}, {5, end - framesToSeconds(150)}, {0, end - framesToSeconds(50)}};
    AudioStream* stream = EventPlayback::createEventStream(*event, context, &transpose);
    // The context is asked about the event's span on the track, 1.0 to 1.5 s, not about its place
    // in the clip.
    EXPECT_EQ(transpose.asked, std::make_pair(1.0, 1.5));
    EXPECT_EQ(transpose.askedOffset, 7);
    EXPECT_EQ(transpose.askedKey, 3);
    ASSERT_NE(dynamic_cast<AudioCluster*>(stream), nullptr);
    const auto segments = epsSegmentsOf(stream);
    // Clip frames 4410.. hold the event's start: the first stretch is warped.
    const int64 offset = 4410;
    // The event lasts 22050 frames and the +5 point lies 150 before its end, so the first stretch
    // has 21900 frames: clip frames 4410 to 26310.
    const int64 firstLength = 22050 - 150;
    ASSERT_GE(segments.size(), 3u);
    // The cluster keeps the clip's own frame numbers, so the part ahead of the event's start is
    // still there, unwarped.
    EXPECT_EQ(segments[0].first, 0);
    EXPECT_EQ(segments[0].second, clip->getAudioFile());
    EXPECT_EQ(segments[1].first, offset);
    auto* warp = dynamic_cast<AudioWarpStream*>(segments[1].second);
    ASSERT_NE(warp, nullptr);
    // The answered +2 replaces the 7 semitones sent in the query instead of adding to them; only
    // the 20 cents are kept, which makes 220 cents.
    EXPECT_NEAR(warp->getPitchFactor(), std::pow(2.0, 2.0 / 12.0) * std::pow(2.0, 20.0 / 1200.0), 1e-9);
    EXPECT_EQ(warp->getRangeStart(), offset);
    EXPECT_EQ(warp->getRangeEnd(), offset + firstLength);
    // Everything after the first stretch, the short one and the last 50
    // frames included, is the clip again.
    EXPECT_EQ(segments[2].first, offset + firstLength);
    EXPECT_EQ(segments[2].second, clip->getAudioFile());
    // The number of segments behind the warped one is left open; what matters is that none of them
    // is a warp stream.
    for (size_t i = 3; i < segments.size(); ++i)
        EXPECT_EQ(dynamic_cast<AudioWarpStream*>(segments[i].second), nullptr) << i;
    stream->releaseRef();

    // Untransposed stretches of an event that is not warped play the clip.
    MAudioEvent* plain = makeEvent(clip, 1.0, 0.5);
    transpose.points = {{0, 1.0}, {3, 1.25}};
    stream = EventPlayback::createEventStream(*plain, context, &transpose);
    const auto plainSegments = epsSegmentsOf(stream);
    ASSERT_EQ(plainSegments.size(), 3u);
    EXPECT_EQ(plainSegments[0].second, clip->getAudioFile());
    // The +3 begins 0.25 s after the event's start, which is frame 11025. It lasts to the event's
    // end at 22050, and the clip follows from there.
    EXPECT_EQ(plainSegments[1].first, 11025);
    warp = dynamic_cast<AudioWarpStream*>(plainSegments[1].second);
    ASSERT_NE(warp, nullptr);
    EXPECT_DOUBLE_EQ(warp->getPitchFactor(), AudioPitch::joinFactor(3, 0));
    EXPECT_EQ(warp->getRangeEnd(), 22050);
    EXPECT_EQ(plainSegments[2].first, 22050);
    stream->releaseRef();
}

TEST_F(EventPlaybackStream, ALockedClipOrADecliningContextFallsBackToThePitchFactor)
{
    PAudioClip* clip = makeClip("locked.raw", 44100);
    MAudioEvent* event = makeEvent(clip, 0.0, 0.5);
    MContext context(root);
    EpsTransposeContext transpose;
    // A shift of +4 over the whole event would give a warp stream if it were used, so getting the
    // bare cluster back shows that it was not.
    transpose.points = {{4, 0.0}};

    transpose.answers = false;
    AudioStream* stream = EventPlayback::createEventStream(*event, context, &transpose);
    EXPECT_EQ(stream, clip->getCluster());
    stream->releaseRef();

    transpose.answers = true;
    clip->setInt("TransposeLock", 1);
    // No event here starts at -1, so the value survives only if the locked clip keeps the context
    // from being asked.
    transpose.asked = {-1.0, -1.0};
    stream = EventPlayback::createEventStream(*event, context, &transpose);
    EXPECT_EQ(stream, clip->getCluster());
    EXPECT_EQ(transpose.asked.first, -1.0);
    stream->releaseRef();
}
