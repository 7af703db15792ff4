/*
 * Turns audio events into playback segments and checks what comes out: times rounded to whole
 * frames, stream, volume, auto fade bits, precedence key and owner. The first fixture asks the
 * player for one segment at a time, so fades and crossfades show up as sub-streams of the
 * segment's cluster. The second runs whole tracks through the collectors, with the flattening step
 * switched off, and reads the resulting queues or a receiver. A segment returned by createSegment
 * carries a reference that the test has to release. Tests that link two events as crossfade
 * partners unlink them again before they end.
 */
#include "audio/events/maudioplayer.h"

#include "audio/events/paudiosegment.h"
#include "audio/streams/acrossfadestream.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiocurvestream.h"
#include "audio/streams/audiowarpstream.h"
#include "playertesting.h"

using namespace PlayerTesting;

namespace
{

// The sub-streams of a segment's cluster of one kind.
template <class T> std::vector<T*> mapSubstreamsOf(PAudioSegment* segment)
{
    // Yields an empty list for a null segment, a segment without a stream or one whose stream is
    // no cluster, so callers can check the size alone. Matches keep the order of the cluster's
    // sub-streams, which the fade test relies on: fade-in first, fade-out second.
    std::vector<T*> out;
    auto* cluster = segment ? dynamic_cast<AudioCluster*>(segment->getStream()) : nullptr;
    if (!cluster) return out;
    for (int32 i = 0; i < cluster->getSubstreams().count(); ++i)
        if (auto* found = dynamic_cast<T*>(cluster->getSubstream(i))) out.push_back(found);
    return out;
}

// Rounds to the nearest frame, for times that are not negative. At 44100 Hz 0.25 s gives 11025.
// Without the added half, a product that lands just below a whole number would lose a frame.
int64 mapFrames(double seconds)
{
    return static_cast<int64>(seconds * kRate + 0.5);
}

// Collects what a track collector hands on.
class MapReceiver final : public IAudioSegmentReceiver
{
public:
    ~MapReceiver()
    {
        for (PAudioSegment* segment : segments)
            segment->releaseRef();
    }
    void addSegment(PAudioSegment* segment) override
    {
        // The receiver takes its own reference because the collector empties its queue after
        // handing the segments on; the destructor gives it back.
        segment->retain();
        segments.push_back(segment);
    }
    std::vector<PAudioSegment*> segments;
};

std::vector<std::pair<double, double>> mapSpansOf(const PEventQueue& queue)
{
    // Reads start and end by following the links and takes nothing out, so the queue can still be
    // examined afterwards.
    std::vector<std::pair<double, double>> out;
    for (PEvent* event = queue.first(); event; event = static_cast<PEvent*>(event->getNext()))
        out.emplace_back(event->getTime(), event->getEnd());
    return out;
}

} // namespace

class AudioPlayer : public PlayerTest
{
protected:
    PAudioSegment* segmentOf(MAudioEvent* event, uint32 options = 0)
    {
        // The player lives just for this call, so streams it caches on the event are gone when the
        // segment is returned. The context is the root without a track, which means no track
        // settings and the short form of the precedence key. The result may be null; otherwise the
        // caller releases it.
        MAudioPlayer player;
        player.setOptions(options, true);
        MPlayContext context(root);
        return player.createSegment(context, *event);
    }

    // A clip whose media is not there.
    PAudioClip* offlineClip()
    {
        auto* clip = new PAudioClip;
        clips.push_back(clip);
        return clip;
    }
};

TEST_F(AudioPlayer, MutedAndSilentEventsKeepTheirPlaceWithoutSound)
{
    PAudioClip* clip = makeClip("clip.raw", 44100);
    struct Case
    {
        const char* name;
        bool muted;
        float volume;
        uint32 options;
        bool segment;
        bool stream;
        float storedVolume;
    };
    // Skipping wins when both muted options are set. Muting removes the stream but leaves the
    // stored volume at 1.0, while a volume of 0 or below removes the stream and is stored as 0.
    const Case cases[] = {
        {"plain", false, 0.5f, 0, true, true, 0.5f},
        {"muted", true, 1.0f, 0, true, false, 1.0f},
        {"muted, muted events play", true, 1.0f, MAudioPlayer::kMutedPlay, true, true, 1.0f},
        {"muted, muted events skipped", true, 1.0f, MAudioPlayer::kMutedSkip, false, false, 0.0f},
        {"muted, both", true, 1.0f, MAudioPlayer::kMutedPlay | MAudioPlayer::kMutedSkip, false, false, 0.0f},
        {"volume 0", false, 0.0f, 0, true, false, 0.0f},
        {"negative volume", false, -0.5f, 0, true, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MAudioEvent* event = makeEvent(clip, 0.25, 0.5, 0.1);
        event->setMuted(c.muted);
        event->setVolume(c.volume);
        PAudioSegment* segment = segmentOf(event, c.options);
        ASSERT_EQ(segment != nullptr, c.segment);
        // The skipped cases have no segment to look at; going on would use a null pointer.
        if (!segment) continue;
        EXPECT_EQ(segment->getStream() != nullptr, c.stream);
        if (c.stream)
        {
            // Without fades or processing no new cluster is built: the segment plays the clip's
            // own.
            EXPECT_EQ(segment->getStream(), clip->getCluster());
        }
        // Times are compared through the frame grid, since the player rounds them: start 11025,
        // end 33075 and offset 4410 frames at 44100 Hz.
        EXPECT_DOUBLE_EQ(segment->getStart(), framesToSeconds(mapFrames(0.25)));
        EXPECT_DOUBLE_EQ(segment->getEnd(), framesToSeconds(mapFrames(0.75)));
        EXPECT_DOUBLE_EQ(segment->getOffset(), framesToSeconds(mapFrames(0.1)));
        EXPECT_EQ(segment->getVolume(), c.storedVolume);
        // The owner stays unset unless kRememberOwner is given, as the next test does.
        EXPECT_EQ(segment->getOwner(), nullptr);
        segment->releaseRef();
    }
}

TEST_F(AudioPlayer, AnOfflineClipAndAnEmptyEventAreHandledApart)
{
    MAudioEvent* offline = makeEvent(offlineClip(), 0.0, 0.5);
    PAudioSegment* segment = segmentOf(offline, MAudioPlayer::kRememberOwner);
    ASSERT_NE(segment, nullptr);
    // Missing media costs the segment its stream, not its existence, so the event keeps its place
    // in the sequence.
    EXPECT_EQ(segment->getStream(), nullptr);
    EXPECT_EQ(segment->getOwner(), offline);
    segment->releaseRef();

    // A segment whose end is not after its start is discarded.
    EXPECT_EQ(segmentOf(makeEvent(makeClip("short.raw", 100), 1.0, 0.0)), nullptr);
    // The event is 1e-6 s long, about 0.04 of a frame, so start and end round to the same frame
    // and nothing is left.
    EXPECT_EQ(segmentOf(makeEvent(nullptr, 1.0, 1.0e-6)), nullptr);
}

TEST_F(AudioPlayer, FadesBecomeCurveStreamsAndTheFadeOutStreamIsFiveFramesLonger)
{
    PAudioClip* clip = makeClip("fades.raw", 44100);
    MAudioEvent* event = makeEvent(clip, 0.5, 0.5, 0.1);
    addFadeIn(event, 0.1);
    addFadeOut(event, 0.2);
    PAudioSegment* segment = segmentOf(event);
    ASSERT_NE(segment, nullptr);
    // The segment now plays a cluster of its own, but the source stream still names the clip's
    // cluster the material came from.
    EXPECT_EQ(segment->getSourceStream(), clip->getCluster());
    const auto curves = mapSubstreamsOf<AudioCurveStream>(segment);
    ASSERT_EQ(curves.size(), 2u);
    // Curve streams are placed in clip frames, not track time. With an offset of 0.1 s the fade-in
    // starts at frame 4410; the event ends at 0.6 s in the clip, so a fade-out of 0.2 s starts at
    // 0.4 s, frame 17640.
    EXPECT_EQ(curves[0]->getStartFrame(), mapFrames(0.1));
    EXPECT_EQ(curves[0]->getFrameCount(), mapFrames(0.1));
    EXPECT_EQ(curves[1]->getStartFrame(), mapFrames(0.4));
    EXPECT_EQ(curves[1]->getFrameCount(), mapFrames(0.2) + 5);
    EXPECT_DOUBLE_EQ(segment->getStart(), framesToSeconds(mapFrames(0.5)));
    // The five extra frames belong to the stream alone; the segment still ends where the event
    // does.
    EXPECT_DOUBLE_EQ(segment->getEnd(), framesToSeconds(mapFrames(1.0)));

    // The cluster plays the faded material where the segment reads it.
    auto* accessor = new AudioAccessor(segment->getStream(), AudioCoding::kRead, 1);
    accessor->setSampleFormat(AudioCoding::kFloat);
    accessor->setSampleSize(32);
    std::vector<float> frames(static_cast<size_t>(mapFrames(0.5)));
    accessor->setPosition(mapFrames(0.1));
    ASSERT_EQ(accessor->readFrames(static_cast<int32>(frames.size()), frames.data()),
              static_cast<int32>(frames.size()));
    accessor->releaseRef();
    const int64 fadeIn = mapFrames(0.1);
    // From here on, positions count from the first frame read: 17640 - 4410 = 13230.
    const int64 fadeOutStart = mapFrames(0.4) - mapFrames(0.1);
    const int64 fadeOut = mapFrames(0.2) + 5;
    // The frames chosen are both ends and the middle of each fade: frame `fadeIn` is the first at
    // full gain, and the last one read lies inside the fade-out.
    for (int64 i : {int64(0), fadeIn / 2, fadeIn, fadeOutStart, fadeOutStart + fadeOut / 2,
                    static_cast<int64>(frames.size()) - 1})
    {
        double gain = 1.0;
        if (i < fadeIn) gain = static_cast<double>(i) / static_cast<double>(fadeIn);
        // The slope runs over the extended length of 8825 frames, so the event's last frame is not
        // quite silent: index 8819 of the fade still has a gain of 6/8825.
        if (i >= fadeOutStart)
            gain = 1.0 - static_cast<double>(i - fadeOutStart) / static_cast<double>(fadeOut);
        EXPECT_NEAR(frames[static_cast<size_t>(i)], clipSample(mapFrames(0.1) + i) * gain, 1e-7) << i;
    }
    segment->releaseRef();

    MAudioEvent* plain = makeEvent(clip, 2.0, 0.5);
    segment = segmentOf(plain);
    EXPECT_EQ(segment->getStream(), clip->getCluster());
    segment->releaseRef();

    // A fade-out that ends at the clip's last frame: its stream runs five
    // frames past the clip, and the event's own frames still read in full.
    MAudioEvent* whole = makeEvent(clip, 0.0, 1.0);
    addFadeOut(whole, 0.5);
    segment = segmentOf(whole);
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(mapSubstreamsOf<AudioCurveStream>(segment).size(), 1u);
    EXPECT_EQ(mapSubstreamsOf<AudioCurveStream>(segment)[0]->getFrameCount(), 22050 + 5);
    accessor = new AudioAccessor(segment->getStream(), AudioCoding::kRead, 1);
    accessor->setSampleFormat(AudioCoding::kFloat);
    accessor->setSampleSize(32);
    std::vector<float> last(10);
    accessor->setPosition(44100 - 10);
    EXPECT_EQ(accessor->readFrames(10, last.data()), 10);
    accessor->releaseRef();
    // The fade starts at frame 22050, so frame 44099 is its index 22049 out of 22055, which leaves
    // a gain of 6/22055.
    EXPECT_NEAR(last[9], clipSample(44099) * (1.0 - 22049.0 / 22055.0), 1e-9);
    segment->releaseRef();
}

TEST_F(AudioPlayer, CrossfadesOfFewerThanSixFramesAreNone)
{
    PAudioClip* clip = makeClip("cross.raw", 88200);
    struct Case
    {
        int64 width;
        bool crossfade;
    };
    // The two widths sit on either side of the limit: five frames give no crossfade, six give one.
    for (const Case c : {Case{5, false}, Case{6, true}})
    {
        SCOPED_TRACE(c.width);
        MAudioEvent* left = makeEvent(clip, 0.0, 1.0);
        // The right event starts `width` frames before the left one ends. The 0.3 s fades set
        // below are far longer than that overlap, so a crossfade that used them would have the
        // wrong length.
        MAudioEvent* right = makeEvent(clip, 1.0 - framesToSeconds(c.width), 0.5, 0.5);
        addFadeOut(left, 0.3);
        addFadeIn(right, 0.3);
        left->setCrossfadePartner(right);
        PAudioSegment* a = segmentOf(left);
        PAudioSegment* b = segmentOf(right);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        const auto crossfades = mapSubstreamsOf<ACrossfadeStream>(a);
        EXPECT_EQ(crossfades.size(), c.crossfade ? 1u : 0u);
        // With a partner the own fades are not used, crossfade or not.
        EXPECT_TRUE(mapSubstreamsOf<AudioCurveStream>(a).empty());
        EXPECT_TRUE(mapSubstreamsOf<AudioCurveStream>(b).empty());
        // The fades follow the overlap: the region ends where the left event
        // does, so it gets no extension, and the right one starts there.
        EXPECT_DOUBLE_EQ(a->getEnd(), 1.0);
        // For six frames the crossfade covers frames 44094 to 44099 inside the left segment, so
        // the right one starts at 44100 and its offset grows by the same six frames. For five
        // frames it keeps its own start, 44095.
        const double rightStart = c.crossfade ? 1.0 : framesToSeconds(mapFrames(1.0) - c.width);
        EXPECT_DOUBLE_EQ(b->getStart(), rightStart);
        EXPECT_NEAR(b->getOffset(), 0.5 + (rightStart - right->getStart()), 1e-12);
        if (c.crossfade)
        {
            EXPECT_EQ(crossfades[0]->getFrameCount(), c.width);
            EXPECT_EQ(crossfades[0]->getStartPosition(), mapFrames(1.0) - c.width);
            // Stream B is read from the right event's clip offset, 0.5 s or frame 22050.
            EXPECT_EQ(crossfades[0]->getStreamB(), clip->getCluster());
            EXPECT_EQ(crossfades[0]->getStartB(), mapFrames(0.5));
        }
        a->releaseRef();
        b->releaseRef();
        left->setCrossfadePartner(nullptr);
    }
}

TEST_F(AudioPlayer, ADetachedCrossfadeReachesToTheLaterFadeEnd)
{
    PAudioClip* clip = makeClip("detached.raw", 88200);
    MAudioEvent* left = makeEvent(clip, 0.0, 1.0);
    MAudioEvent* right = makeEvent(clip, 1.0 - framesToSeconds(100), 0.5, 0.5);
    // With this off, each fade keeps its own length instead of being fitted to the overlap of 100
    // frames.
    left->setCrossfadeFitsOverlap(false);
    left->setVolume(0.5f);
    right->setVolume(0.25f);
    addFadeOut(left, framesToSeconds(100));
    addFadeIn(right, framesToSeconds(300));
    left->setCrossfadePartner(right);
    PAudioSegment* a = segmentOf(left);
    PAudioSegment* b = segmentOf(right);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const auto crossfades = mapSubstreamsOf<ACrossfadeStream>(a);
    ASSERT_EQ(crossfades.size(), 1u);
    // Both fades start together at frame 44000, where the right event begins, so their distance is
    // 0 and the longer one, 300 frames, sets the length of the region.
    EXPECT_EQ(crossfades[0]->getDistance(), 0);
    EXPECT_EQ(crossfades[0]->getLengthA(), 100);
    EXPECT_EQ(crossfades[0]->getLengthB(), 300);
    EXPECT_EQ(crossfades[0]->getFrameCount(), 300);
    // The ratio is the right volume over the left one, 0.25 / 0.5.
    EXPECT_FLOAT_EQ(crossfades[0]->getVolumeRatio(), 0.5f);
    // The region ends at frame 44000 + 300 = 44300, which is 200 past the left event's own end.
    // The left segment is stretched to there, and the right one starts there, 300 frames further
    // into its clip.
    EXPECT_DOUBLE_EQ(a->getEnd(), framesToSeconds(mapFrames(1.0) + 200));
    EXPECT_DOUBLE_EQ(b->getStart(), framesToSeconds(mapFrames(1.0) + 200));
    EXPECT_NEAR(b->getOffset(), 0.5 + framesToSeconds(300), 1e-12);
    a->releaseRef();
    b->releaseRef();
    left->setCrossfadePartner(nullptr);
}

TEST_F(AudioPlayer, AnOfflineLeftPartnerIsIgnored)
{
    PAudioClip* clip = makeClip("right.raw", 88200);
    MAudioEvent* left = makeEvent(offlineClip(), 0.0, 1.0);
    MAudioEvent* right = makeEvent(clip, 0.9, 0.5);
    addFadeOut(left, 0.1);
    addFadeIn(right, 0.1);
    left->setCrossfadePartner(right);
    PAudioSegment* segment = segmentOf(right);
    ASSERT_NE(segment, nullptr);
    // A left partner without media cannot carry the crossfade, so the right event is treated as if
    // it had none: it keeps its own start and its own fade-in.
    EXPECT_DOUBLE_EQ(segment->getStart(), framesToSeconds(mapFrames(0.9)));
    const auto curves = mapSubstreamsOf<AudioCurveStream>(segment);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0]->getFrameCount(), mapFrames(0.1));
    segment->releaseRef();
    left->setCrossfadePartner(nullptr);
}

TEST_F(AudioPlayer, TheTracksAutoFadesGoToSegmentsThatHaveNoFadeOfTheirOwn)
{
    PAudioClip* clip = makeClip("auto.raw", 88200);
    PlayerTestTrack* track = addTrack();
    auto* settings = new MAutoFadeSetting;
    settings->setFlags(MAutoFadeSetting::kAutoFadeIn | MAutoFadeSetting::kAutoFadeOut |
                       MAutoFadeSetting::kAutoCrossFade);
    track->setSettings(settings);
    MPlayContext rootContext(root);
    // The auto fade settings are the track's, so the segments must be made with the track's
    // context; the root context would not lead to them.
    MPlayContext context(rootContext, track);

    MAudioEvent* plain = makeEvent(clip, 0.0, 0.5);
    MAudioEvent* faded = makeEvent(clip, 1.0, 0.5);
    addFadeIn(faded, 0.1);
    MAudioEvent* left = makeEvent(clip, 2.0, 0.5);
    MAudioEvent* right = makeEvent(clip, 2.4, 0.5);
    left->setCrossfadePartner(right);
    MAudioEvent* muted = makeEvent(clip, 3.0, 0.5);
    muted->setMuted(true);

    struct Case
    {
        const char* name;
        MAudioEvent* event;
        uint32 options;
        uint32 bits;
    };
    // The table shows which end each bit serves. 0x70 is the full set; a fade-in or a left partner
    // takes away 0x10 at the start, and a right partner takes away 0x60 at the end. A segment
    // without a stream gets none.
    const Case cases[] = {
        {"no fades", plain, 0, 0x70},
        {"own fade-in", faded, 0, 0x60},
        {"right partner", left, 0, 0x10},
        {"left partner", right, 0, 0x60},
        {"muted: no stream", muted, 0, 0},
        {"option 0x80", plain, MAudioPlayer::kNoAutoFades, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MAudioPlayer player;
        player.setOptions(c.options, true);
        PAudioSegment* segment = player.createSegment(context, *c.event);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->getFlags() & PAudioSegment::kAutoBits, c.bits);
        // The settings travel with the segment just when at least one bit is left.
        EXPECT_EQ(segment->getAutoFade() != nullptr, c.bits != 0);
        segment->releaseRef();
    }

    // Settings with no flags on are treated like no settings, even for the event that got the full
    // set above.
    settings->setFlags(0);
    MAudioPlayer player;
    PAudioSegment* segment = player.createSegment(context, *plain);
    EXPECT_EQ(segment->getAutoFade(), nullptr);
    segment->releaseRef();
    left->setCrossfadePartner(nullptr);
}

TEST_F(AudioPlayer, ThePrecedenceKeyRanksTrackAboveEvent)
{
    PAudioClip* clip = makeClip("key.raw", 44100);
    PlayerTestTrack* track = addTrack();
    track->setVertical(3);
    track->setPriority(2);
    MAudioEvent* event = makeEvent(clip, 0.0, 0.5);
    event->setVertical(5);
    event->setPriority(7);
    MPlayContext rootContext(root);
    MPlayContext context(rootContext, track);
    // The key packs four values from high to low: track vertical at bit 48, track priority at 32,
    // event vertical at 16 and event priority at 0. Comparing two keys as numbers thus decides by
    // track first and by event on a tie.
    EXPECT_EQ(audioSegmentPrecedence(context, event), (int64(3) << 48) + (int64(2) << 32) + (5 << 16) + 7);
    // Without a track, the event's two values move up into the places of the track's.
    EXPECT_EQ(audioSegmentPrecedence(rootContext, event), ((int64(5) << 16) + 7) << 32);
    PAudioSegment* segment = segmentOf(event);
    EXPECT_EQ(segment->getPrecedence(), ((int64(5) << 16) + 7) << 32);
    segment->releaseRef();
}

TEST_F(AudioPlayer, ProcessedStreamsAreCachedPerEventUntilThePlayerGoes)
{
    PAudioClip* clip = makeClip("cache.raw", 44100);
    MAudioEvent* pitched = makeEvent(clip, 0.0, 0.5);
    pitched->setPitchFactor(1.25);
    MAudioEvent* plain = makeEvent(clip, 1.0, 0.5);
    MPlayContext context(root);
    {
        // The inner scope ends the player's life before the last check, which is what should clear
        // the cache.
        MAudioPlayer player;
        AudioStream* first = player.getEventStream(*pitched, context);
        // A warp stream, or the program's transpose context's cluster of them.
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, clip->getCluster());
        // The processed stream is kept on the event itself, so asking again must return the same
        // object and not a second one.
        EXPECT_EQ(pitched->getObject(MAudioEvent::kPlaybackStreamId), first);
        EXPECT_EQ(player.getEventStream(*pitched, context), first);
        EXPECT_EQ(player.getEventStream(*plain, context), clip->getCluster());
        // An unprocessed event plays the clip's cluster, and nothing is stored on it.
        EXPECT_EQ(plain->getObject(MAudioEvent::kPlaybackStreamId), nullptr);
        PAudioSegment* segment = player.createSegment(context, *pitched);
        EXPECT_EQ(segment->getStream(), first);
        segment->releaseRef();
    }
    EXPECT_EQ(pitched->getObject(MAudioEvent::kPlaybackStreamId), nullptr);
}

// The collectors read the queue as it stands: the flattening pass (its own
// tests) is taken out for these.
class AudioCollectors : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // The maker is set on the class, not on one player, so it outlives the test. It is saved
        // here and put back in TearDown; otherwise later tests in the same run would go without
        // flattening.
        saved = MAudioPlayer::getFlatReaderMaker();
        MAudioPlayer::setFlatReaderMaker(nullptr);
    }
    void TearDown() override
    {
        MAudioPlayer::setFlatReaderMaker(saved);
        PlayerTest::TearDown();
    }

    // Events at 0..1 s, 2..3 s and 2.5..4 s.
    PlayerTestTrack* threeEventTrack()
    {
        PAudioClip* clip = makeClip("track.raw", 4 * 44100);
        PlayerTestTrack* track = addTrack();
        // The second and third events overlap from 2.5 to 3 s. With the flattening off, both must
        // come out at full length.
        for (auto [start, length] : {std::pair{0.0, 1.0}, {2.0, 1.0}, {2.5, 1.5}})
        {
            MAudioEvent* event = makeEvent(clip, start, length);
            // The track's node takes over a reference on insert, so one is added for it; the
            // fixture's `events` list goes on using the event.
            event->retain();
            insert(track->getChildNode(), event);
        }
        return track;
    }

    MAudioPlayer::FlatReaderMaker saved = nullptr;
};

TEST_F(AudioCollectors, ACollectorMovesTheSubtreeToItsOriginAndCutsItToTheWindow)
{
    PlayerTestTrack* track = threeEventTrack();
    MPlayContext context(root);
    struct Case
    {
        const char* name;
        double shift;
        double windowEnd;
        std::vector<std::pair<double, double>> spans;
        double firstOffset;
    };
    // The shift is subtracted from the times. With 0.5 the first event lands at -0.5..0.5 s, is
    // cut at 0 and starts 0.5 s into its clip. With 1.5 it ends before 0 and drops out. A window
    // end of 2.2 shortens the second event and drops the third, which starts at 2.5.
    const Case cases[] = {
        {"windowEnd 0 does not cut", 0.0, 0.0, {{0.0, 1.0}, {2.0, 3.0}, {2.5, 4.0}}, 0.0},
        {"shifted: cut at the front", 0.5, 0.0, {{0.0, 0.5}, {1.5, 2.5}, {2.0, 3.5}}, 0.5},
        {"shifted past the first", 1.5, 0.0, {{0.5, 1.5}, {1.0, 2.5}}, 0.0},
        {"window", 0.0, 2.2, {{0.0, 1.0}, {2.0, 2.2}}, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MAudioCollector collector;
        EXPECT_TRUE(collector.collectRange(context, track, c.shift, c.windowEnd));
        const auto spans = mapSpansOf(collector.getOutput());
        ASSERT_EQ(spans.size(), c.spans.size());
        for (size_t i = 0; i < spans.size(); ++i)
        {
            EXPECT_NEAR(spans[i].first, c.spans[i].first, 1e-9) << i;
            EXPECT_NEAR(spans[i].second, c.spans[i].second, 1e-9) << i;
        }
        EXPECT_NEAR(collector.getOutput().first()->getOffset(), c.firstOffset, 1e-9);
        // The player's own queue is emptied afterwards.
        EXPECT_EQ(collector.getQueue().count(), 0);
    }

    MAudioCollector collector;
    // A shift of 10 s puts the whole track before the origin, and an empty result is reported as
    // false.
    EXPECT_FALSE(collector.collectRange(context, track, 10.0, 0.0));
    // A single event is its own subtree.
    EXPECT_TRUE(collector.collectRange(context, events[1], 0.0, 0.0));
    ASSERT_EQ(collector.getOutput().count(), 1);
    // The event lies at 2..3 s in its track but ends at 1.0 here, because times count from the
    // start of the collected subtree.
    EXPECT_NEAR(collector.getOutput().first()->getEnd(), 1.0, 1e-9);
}

TEST_F(AudioCollectors, TheFlattenerQueuesPlainSegmentsAndCrossfadePieces)
{
    PAudioClip* clip = makeClip("flat.raw", 4 * 44100);
    PlayerTestTrack* track = addTrack();
    MAudioEvent* left = makeEvent(clip, 0.0, 1.0);
    MAudioEvent* right = makeEvent(clip, 0.9, 1.0, 0.5);
    addFadeOut(left, 0.1);
    addFadeIn(right, 0.1);
    left->setCrossfadePartner(right);
    MAudioEvent* muted = makeEvent(clip, 3.0, 0.5);
    muted->setMuted(true);
    for (MAudioEvent* event : {left, right, muted})
    {
        event->retain();
        insert(track->getChildNode(), event);
    }

    MAudioTrackFlattener flattener;
    PEventQueue out;
    ASSERT_TRUE(flattener.flattenTrack(track, out));
    // Left event, crossfade piece, right event and muted event. Unlike createSegment, the
    // flattener gives the crossfade a segment of its own instead of building it into the left
    // one's cluster, which is why the left segment can play the clip's cluster directly.
    ASSERT_EQ(out.count(), 4);
    auto* segment = static_cast<PAudioSegment*>(out.first());
    // The left event ends where the crossfade begins; the piece covers the
    // crossfade; the right event starts at its end.
    EXPECT_EQ(segment->getOwner(), left);
    EXPECT_NEAR(segment->getEnd(), 0.9, 1e-9);
    EXPECT_EQ(segment->getStream(), clip->getCluster());
    segment = static_cast<PAudioSegment*>(segment->getNext());
    EXPECT_EQ(segment->getOwner(), left);
    EXPECT_NE(segment->getFlags() & PAudioSegment::kCrossfadePiece, 0u);
    EXPECT_NEAR(segment->getStart(), 0.9, 1e-9);
    EXPECT_NEAR(segment->getEnd(), 1.0, 1e-9);
    // The piece plays a stream made for the crossfade, so it is read from its beginning and not
    // from a clip position.
    EXPECT_EQ(segment->getOffset(), 0.0);
    segment = static_cast<PAudioSegment*>(segment->getNext());
    EXPECT_EQ(segment->getOwner(), right);
    EXPECT_NEAR(segment->getStart(), 1.0, 1e-9);
    // The right event's offset of 0.5 s plus the 0.1 s that the crossfade has already played.
    EXPECT_NEAR(segment->getOffset(), 0.6, 1e-9);
    EXPECT_EQ(segment->getFlags() & PAudioSegment::kCrossfadePiece, 0u);
    segment = static_cast<PAudioSegment*>(segment->getNext());
    EXPECT_EQ(segment->getOwner(), muted);
    EXPECT_EQ(segment->getStream(), nullptr);
    EXPECT_NEAR(segment->getLength(), 0.5, 1e-9);
    // Emptied here so that the count of 0 below speaks for the failed call alone.
    out.removeAll();
    left->setCrossfadePartner(nullptr);

    // Not in a project: no context, nothing queued.
    auto* loose = new PlayerTestTrack(nullptr);
    EXPECT_FALSE(flattener.flattenTrack(loose, out));
    EXPECT_EQ(out.count(), 0);
    MapReceiver receiver;
    MAudioTrackCollector collector;
    EXPECT_FALSE(collector.collectTrack(loose, receiver));
    loose->releaseRef();
}

TEST_F(AudioCollectors, TheTrackCollectorHandsEverySegmentToItsReceiver)
{
    PlayerTestTrack* track = threeEventTrack();
    MAudioTrackCollector collector;
    MapReceiver receiver;
    ASSERT_TRUE(collector.collectTrack(track, receiver));
    ASSERT_EQ(receiver.segments.size(), 3u);
    EXPECT_NEAR(receiver.segments[2]->getStart(), 2.5, 1e-9);
    EXPECT_EQ(collector.getQueue().count(), 0);
    // The context comes back with a reference for the caller, released below.
    MPlayContext* context = MAudioPlayer::findTrackContext(track);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getTrack(), track);
    context->releaseRef();
}

TEST_F(AudioCollectors, EachPassAsksAfreshWhetherAClipsFileIsThere)
{
    // One collector, three passes: the file is asked for once per pass, so
    // the pass after the file went plays nothing and the one after it came
    // back plays again.
    PlayerTestTrack* track = threeEventTrack();
    MAudioTrackCollector collector;
    // Each pass gets a new receiver but shares the collector, so an answer about the file
    // remembered from an earlier pass would show up in the result.
    auto streams = [&]
    {
        MapReceiver receiver;
        EXPECT_TRUE(collector.collectTrack(track, receiver));
        std::vector<bool> out;
        for (PAudioSegment* segment : receiver.segments)
            out.push_back(segment->getStream() != nullptr);
        return out;
    };
    EXPECT_EQ(streams(), std::vector<bool>(3, true));
    std::filesystem::rename(at("track.raw"), at("away.raw"));
    EXPECT_EQ(streams(), std::vector<bool>(3, false)) << "the events keep their place without sound";
    std::filesystem::rename(at("away.raw"), at("track.raw"));
    EXPECT_EQ(streams(), std::vector<bool>(3, true));
}

TEST_F(AudioCollectors, WithWarpSegmentsTheCollectorYieldsOnePiecePerClusterSegment)
{
    // A clip of 4 s whose second second is replaced by another file: its
    // cluster holds three back-to-back segments over two plain streams.
    PAudioClip* clip = makeClip("warpseg.raw", 4 * 44100);
    PAudioClip* other = makeClip("warpseg_other.raw", 44100);
    AudioCluster* cluster = clip->getClusterObject();
    ASSERT_NE(cluster, nullptr);
    AudioStream* patch = other->getClusterObject()->getBaseStream();
    // Frames 44100 to 88199 now come from the patch, which leaves base for 0..1 s, patch for 1..2
    // s and base again for 2..4 s.
    ASSERT_TRUE(cluster->replaceRange(44100, 44100, patch));
    ASSERT_EQ(cluster->countSegments(), 3);
    AudioStream* base = cluster->getBaseStream();

    PlayerTestTrack* track = addTrack();
    MAudioEvent* event = makeEvent(clip, 0.5, 3.0, 0.5);
    event->retain();
    insert(track->getChildNode(), event);
    MPlayContext context(root);

    struct Piece
    {
        AudioStream* stream;
        double start, end, offset;
    };
    // Copies the values out because the collector and its output end with the call. The stream
    // pointers stay usable, as the clips hold those streams.
    auto collect = [&](bool split) {
        MAudioCollector collector;
        collector.setOptions(MAudioPlayer::kWarpSegments, split);
        EXPECT_TRUE(collector.collectRange(context, track, 0.0, 0.0));
        std::vector<Piece> out;
        for (PEvent* e = collector.getOutput().first(); e; e = static_cast<PEvent*>(e->getNext()))
        {
            auto* segment = static_cast<PAudioSegment*>(e);
            out.push_back({segment->getStream(), segment->getStart(), segment->getEnd(), segment->getOffset()});
        }
        return out;
    };

    // Without the option the one segment plays the cluster.
    const auto whole = collect(false);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].stream, cluster);

    // With it: the event from 0.5 s (clip offset 0.5 s) to 3.5 s covers the
    // tail of the first segment, all of the patch and the head of the third.
    const auto pieces = collect(true);
    ASSERT_EQ(pieces.size(), 3u);
    // Start and clip offset are both 0.5 s, so track time equals clip time here. The patch is read
    // from its own frame 0, hence offset 0, while the third piece goes on at 2.0 s in the base
    // stream, as if the replaced second had been played.
    const Piece expected[] = {
        {base, 0.5, 1.0, 0.5},
        {patch, 1.0, 2.0, 0.0},
        {base, 2.0, 3.5, 2.0},
    };
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pieces[i].stream, expected[i].stream);
        EXPECT_NEAR(pieces[i].start, expected[i].start, 1e-9);
        EXPECT_NEAR(pieces[i].end, expected[i].end, 1e-9);
        EXPECT_NEAR(pieces[i].offset, expected[i].offset, 1e-9);
    }
}
