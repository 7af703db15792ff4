// The flat sequence of a track: automatic crossfades at junctions, automatic
// fades, the frame extensions the cluster is laid with, and the playback
// iterator over the result.

#include "audio/events/maudioflattransformer.h"
#include "audio/events/maudioplaybackiterator.h"
#include "audio/events/paudiosegment.h"
#include "audio/streams/acrossfadestream.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiocurvestream.h"
#include "audio/streams/audiomemorystream.h"
#include "model/audio/mautofadesetting.h"
#include "model/curves/mspline.h"
#include "model/devices/events/pevent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

constexpr uint32 kAllBits =
    PAudioSegment::kAutoFadeIn | PAudioSegment::kAutoFadeOut | PAudioSegment::kAutoCrossFade;

// A mono float stream of `frames` frames at 44100 Hz, all 1.0.
AudioMemoryStream* makeStream(int64 frames)
{
    auto* stream = new AudioMemoryStream;
    stream->setChannels(1);
    stream->setSampleSize(32);
    stream->setSampleFormat(AudioCoding::kFloat);
    stream->setSampleRate(44100.0f);
    std::vector<float> ones(static_cast<size_t>(frames), 1.0f);
    stream->setPosition(0);
    stream->write(static_cast<int32>(frames), ones.data());
    return stream;
}

MAutoFadeSetting* makeSettings(double length)
{
    auto* settings = new MAutoFadeSetting;
    settings->setFlags(MAutoFadeSetting::kAutoFadeIn | MAutoFadeSetting::kAutoFadeOut |
                       MAutoFadeSetting::kAutoCrossFade);
    settings->setFadeLength(length);
    settings->setFadeInCurve(createBuiltInFadeCurve(true));
    settings->setFadeOutCurve(createBuiltInFadeCurve(false));
    settings->setCrossFadeInCurve(createBuiltInFadeCurve(true));
    settings->setCrossFadeOutCurve(createBuiltInFadeCurve(false));
    return settings;
}

// Segments handed out in the order given; the transformer takes a reference
// on each.
class Source : public PFlatTransformer::EventSource
{
public:
    ~Source()
    {
        for (PAudioSegment* segment : segments)
            segment->releaseRef();
    }
    PAudioSegment* add(AudioStream* stream, double start, double length, double offset, uint32 bits,
                       MAutoFadeSetting* settings)
    {
        auto* segment = new PAudioSegment(stream);
        segment->setStart(start);
        segment->setLength(length);
        segment->setOffset(offset);
        segment->setAutoFade(settings);
        segment->clearFlags(PAudioSegment::kAutoBits);
        segment->setFlags(bits);
        segments.push_back(segment);
        return segment;
    }
    PEvent* nextSourceEvent() override
    {
        if (next >= segments.size()) return nullptr;
        PAudioSegment* segment = segments[next++];
        segment->retain();
        return segment;
    }

    std::vector<PAudioSegment*> segments;
    size_t next = 0;
};

std::vector<PAudioSegment*> drain(MAudioFlatTransformer& flat)
{
    std::vector<PAudioSegment*> out;
    while (PAudioSegment* segment = flat.next())
        out.push_back(segment);
    return out;
}

void releaseAll(std::vector<PAudioSegment*>& segments)
{
    for (PAudioSegment* segment : segments)
        segment->releaseRef();
    segments.clear();
}

// The cluster piece that plays frame `at`, or null when the stream is no
// cluster.
AClusterSegment* pieceAt(PAudioSegment* segment, int64 at)
{
    AudioStream* stream = segment->getStream();
    if (!stream || !stream->isA("AudioCluster")) return nullptr;
    return static_cast<AudioCluster*>(stream)->segmentAt(at);
}

} // namespace

TEST(MAudioFlatTransformer, SeamlessCutOfOneClipGetsNoCrossfadeAndNoFade)
{
    AudioMemoryStream* clip = makeStream(44100 * 4);
    MAutoFadeSetting* settings = makeSettings(0.25);
    Source source;
    // Cut at one frame: the second piece goes on where the first ends.
    source.add(clip, 0.0, 1.0, 0.5, kAllBits, settings);
    source.add(clip, 1.0, 1.0, 1.5, kAllBits, settings);
    MAudioFlatTransformer flat(&source);
    std::vector<PAudioSegment*> out = drain(flat);
    ASSERT_EQ(out.size(), 2u);
    const int64 cut = flat.toFrames(1.5);
    // The first keeps its fade-in only; nothing is laid at its end.
    EXPECT_EQ(out[0]->getFlags() & (PAudioSegment::kAutoFadeOut | PAudioSegment::kAutoCrossFade), 0u);
    EXPECT_DOUBLE_EQ(out[0]->getEnd(), 1.0);
    ASSERT_NE(pieceAt(out[0], cut - 1), nullptr);
    EXPECT_FALSE(pieceAt(out[0], cut - 1)->getStream()->isA("AudioCurveStream"));
    EXPECT_FALSE(pieceAt(out[0], cut - 1)->getStream()->isA("ACrossfadeStream"));
    // The second has no fade-in at the cut.
    EXPECT_EQ(out[1]->getFlags() & PAudioSegment::kAutoFadeIn, 0u);
    EXPECT_DOUBLE_EQ(out[1]->getStart(), 1.0);
    ASSERT_NE(pieceAt(out[1], cut), nullptr);
    EXPECT_FALSE(pieceAt(out[1], cut)->getStream()->isA("AudioCurveStream"));
    EXPECT_FALSE(pieceAt(out[1], cut)->getStream()->isA("ACrossfadeStream"));
    releaseAll(out);
    settings->releaseRef();
    clip->releaseRef();
}

TEST(MAudioFlatTransformer, TouchingSegmentsCrossfadeOverHalfTheShorterOne)
{
    AudioMemoryStream* a = makeStream(44100 * 10);
    AudioMemoryStream* b = makeStream(44100 * 10);
    MAutoFadeSetting* settings = makeSettings(1.0);
    Source source;
    // 1 s and 0.4 s touching at 3 s, both with audio around the junction.
    // (An automatic fade-in of the first would be laid over the crossfade.)
    source.add(a, 2.0, 1.0, 2.0, PAudioSegment::kAutoFadeOut | PAudioSegment::kAutoCrossFade, settings);
    source.add(b, 3.0, 0.4, 2.0, PAudioSegment::kAutoFadeIn, settings);
    MAudioFlatTransformer flat(&source);
    std::vector<PAudioSegment*> out = drain(flat);
    ASSERT_EQ(out.size(), 2u);
    PAudioSegment* seg = out[0];
    PAudioSegment* nxt = out[1];
    const double frame = 1.0 / flat.getSampleRate();

    // 0.2 s, from 0.1 s before the junction to 0.1 s after it.
    const int64 segEnd = flat.toFrames(3.0);
    const int64 startA = segEnd - flat.toFrames(0.2) / 2;
    AClusterSegment* piece = pieceAt(seg, startA);
    ASSERT_NE(piece, nullptr);
    ASSERT_TRUE(piece->getStream()->isA("ACrossfadeStream"));
    auto* crossfade = static_cast<ACrossfadeStream*>(piece->getStream());
    EXPECT_EQ(piece->getStart(), startA);
    EXPECT_EQ(crossfade->getStartA(), startA);
    EXPECT_EQ(crossfade->getStreamB(), b);
    EXPECT_EQ(crossfade->getFrameCount(), flat.toFrames(0.2));
    // Placed for one frame more than its length.
    EXPECT_EQ(piece->getLength(), flat.toFrames(0.2) + 1);

    EXPECT_NEAR(seg->getEnd(), 3.1, frame);
    EXPECT_NEAR(nxt->getStart(), 3.1, frame);
    EXPECT_NEAR(nxt->getOffset(), 2.1, frame);
    EXPECT_NEAR(nxt->getLength(), 0.3, frame);
    EXPECT_EQ(seg->getFlags() & PAudioSegment::kAutoFadeOut, 0u);
    EXPECT_EQ(nxt->getFlags() & PAudioSegment::kAutoFadeIn, 0u);
    releaseAll(out);
    settings->releaseRef();
    a->releaseRef();
    b->releaseRef();
}

TEST(MAudioFlatTransformer, AutoFadesShareTheSegmentAndTheFadeOutRunsTwoFramesLonger)
{
    struct Case
    {
        const char* label;
        int64 clipFrames;
        double offset;
        double length;
        double fadeLength;
        double expectedIn;
        double expectedOut;
    };
    const Case cases[] = {
        // 1 s each on 1.5 s: both cut to 0.75 s.
        {"shared", 44100 * 4, 0.5, 1.5, 1.0, 0.75, 0.75},
        {"room enough", 44100 * 4, 0.5, 1.5, 0.25, 0.25, 0.25},
        // The fade-out ends at the clip's last frame: its curve stream still
        // runs two frames past it.
        {"clip end", 44100 * 2, 0.5, 1.5, 0.25, 0.25, 0.25},
    };
    for (const Case& test : cases)
    {
        AudioMemoryStream* clip = makeStream(test.clipFrames);
        MAutoFadeSetting* settings = makeSettings(test.fadeLength);
        Source source;
        source.add(clip, 1.0, test.length, test.offset,
                   PAudioSegment::kAutoFadeIn | PAudioSegment::kAutoFadeOut, settings);
        MAudioFlatTransformer flat(&source);
        std::vector<PAudioSegment*> out = drain(flat);
        ASSERT_EQ(out.size(), 1u) << test.label;
        const int64 from = flat.toFrames(test.offset);
        AClusterSegment* in = pieceAt(out[0], from);
        ASSERT_NE(in, nullptr) << test.label;
        ASSERT_TRUE(in->getStream()->isA("AudioCurveStream")) << test.label;
        EXPECT_EQ(in->getStart(), from) << test.label;
        EXPECT_EQ(in->getLength(), flat.toFrames(test.expectedIn)) << test.label;

        const int64 end = flat.toFrames(test.offset + test.length);
        const int64 outFrom = end - flat.toFrames(test.expectedOut);
        AClusterSegment* fade = pieceAt(out[0], outFrom);
        ASSERT_NE(fade, nullptr) << test.label;
        ASSERT_TRUE(fade->getStream()->isA("AudioCurveStream")) << test.label;
        EXPECT_EQ(fade->getStart(), outFrom) << test.label;
        EXPECT_EQ(fade->getLength(), flat.toFrames(test.expectedOut) + 2) << test.label;
        if (end == test.clipFrames)
        {
            EXPECT_EQ(out[0]->getStream()->getFrameCount(), test.clipFrames + 2) << test.label;
        }
        // The segment itself keeps its place.
        EXPECT_DOUBLE_EQ(out[0]->getStart(), 1.0) << test.label;
        EXPECT_DOUBLE_EQ(out[0]->getLength(), test.length) << test.label;
        releaseAll(out);
        settings->releaseRef();
        clip->releaseRef();
    }
}

TEST(MAudioFlatTransformer, SegmentsWithoutAutoBitsOrSettingsPassUnchanged)
{
    AudioMemoryStream* clip = makeStream(44100 * 4);
    MAutoFadeSetting* settings = makeSettings(1.0);
    Source source;
    source.add(clip, 0.0, 1.0, 0.0, 0, settings);
    source.add(clip, 1.0, 1.0, 2.0, kAllBits, nullptr);
    // Overlapping: the later one on equal keys wins where they overlap.
    source.add(clip, 1.5, 1.0, 0.0, 0, nullptr);
    MAudioFlatTransformer flat(&source);
    std::vector<PAudioSegment*> out = drain(flat);
    ASSERT_EQ(out.size(), 3u);
    for (PAudioSegment* segment : out)
        EXPECT_EQ(segment->getStream(), clip);
    EXPECT_DOUBLE_EQ(out[1]->getEnd(), 1.5);
    EXPECT_DOUBLE_EQ(out[2]->getStart(), 1.5);
    // A piece cut by the base keeps what the segment carries.
    EXPECT_EQ(out[1]->getFlags() & PAudioSegment::kAutoBits, kAllBits);
    releaseAll(out);
    flat.reset();
    EXPECT_EQ(flat.next(), nullptr);
    settings->releaseRef();
    clip->releaseRef();
}

namespace
{

MInterpolator* makeSpline(std::initializer_list<MPoint> points)
{
    auto* curve = new MSpline;
    for (const MPoint& point : points)
        curve->addPoint(point);
    curve->recalculate();
    return curve;
}

} // namespace

// One reading makes many fade streams of a few lengths and shares the curve
// mapped onto each length between them: every stream still gains as one made
// alone from the setting's own curve, for curves with coefficients of their
// own (splines) and lengths that differ between neighbours.
TEST(MAudioFlatTransformer, FadeStreamsOfOneReadingGainAsStreamsMadeAlone)
{
    AudioMemoryStream* clip = makeStream(44100 * 10);
    auto* settings = new MAutoFadeSetting;
    settings->setFlags(MAutoFadeSetting::kAutoFadeIn | MAutoFadeSetting::kAutoFadeOut |
                       MAutoFadeSetting::kAutoCrossFade);
    settings->setFadeLength(0.2);
    settings->setFadeInCurve(makeSpline({MPoint(0.0, 0.0), MPoint(0.25, 0.7), MPoint(1.0, 1.0)}));
    settings->setFadeOutCurve(makeSpline({MPoint(0.0, 1.0), MPoint(0.6, 0.5), MPoint(1.0, 0.0)}));
    settings->setCrossFadeInCurve(makeSpline({MPoint(0.0, 0.0), MPoint(0.5, 0.2), MPoint(1.0, 1.0)}));
    settings->setCrossFadeOutCurve(makeSpline({MPoint(0.0, 1.0), MPoint(0.3, 0.9), MPoint(1.0, 0.0)}));
    Source source;
    // Three touching segments (crossfades over 0.15 s and 0.125 s), one too
    // short for two whole fades, one with room for both.
    source.add(clip, 0.0, 1.0, 0.0, kAllBits, settings);
    source.add(clip, 1.0, 0.3, 3.0, kAllBits, settings);
    source.add(clip, 1.3, 0.25, 5.0, kAllBits, settings);
    source.add(clip, 3.0, 0.3, 7.0, kAllBits, settings);
    source.add(clip, 4.0, 1.0, 1.0, kAllBits, settings);
    MAudioFlatTransformer flat(&source);
    std::vector<PAudioSegment*> out = drain(flat);
    ASSERT_EQ(out.size(), 5u);

    std::vector<int64> fadeLengths, crossfadeLengths;
    for (PAudioSegment* segment : out)
    {
        AudioStream* stream = segment->getStream();
        ASSERT_TRUE(stream && stream->isA("AudioCluster"));
        const CmLinkedList& pieces = static_cast<AudioCluster*>(stream)->getSegments();
        for (int32 i = 0; i < pieces.count(); ++i)
        {
            auto* piece = static_cast<AClusterSegment*>(pieces.at(i));
            if (auto* fade = dynamic_cast<AudioCurveStream*>(piece->getStream()))
            {
                // The fade-in curves start silent, the fade-out curves at full gain.
                const bool fadeIn = fade->gainAt(0) < 0.5;
                const int64 length = fade->getFrameCount();
                auto* alone = new AudioCurveStream(
                    clip, 0, fadeIn ? settings->getFadeInCurve() : settings->getFadeOutCurve(), length);
                for (int64 frame = 0; frame < length; ++frame)
                    ASSERT_EQ(fade->gainAt(frame), alone->gainAt(frame)) << "fade of " << length << " at " << frame;
                alone->releaseRef();
                fadeLengths.push_back(length);
            }
            else if (auto* crossfade = dynamic_cast<ACrossfadeStream*>(piece->getStream()))
            {
                auto* alone = new ACrossfadeStream(
                    crossfade->getStreamA(), crossfade->getStartA(), settings->getCrossFadeOutCurve(),
                    crossfade->getLengthA(), crossfade->getStreamB(), crossfade->getStartB(),
                    settings->getCrossFadeInCurve(), crossfade->getLengthB(), crossfade->getDistance(),
                    crossfade->getVolumeRatio());
                const int64 frames = crossfade->getFrameCount();
                for (int64 frame = 0; frame < frames; ++frame)
                {
                    ASSERT_EQ(crossfade->gainA(frame), alone->gainA(frame)) << "crossfade at " << frame;
                    ASSERT_EQ(crossfade->gainB(frame), alone->gainB(frame)) << "crossfade at " << frame;
                }
                alone->releaseRef();
                crossfadeLengths.push_back(crossfade->getLengthA());
            }
        }
    }
    // Both crossfades, and fades of more than one length, were compared.
    ASSERT_EQ(crossfadeLengths.size(), 2u);
    EXPECT_NE(crossfadeLengths[0], crossfadeLengths[1]);
    std::sort(fadeLengths.begin(), fadeLengths.end());
    fadeLengths.erase(std::unique(fadeLengths.begin(), fadeLengths.end()), fadeLengths.end());
    EXPECT_GE(fadeLengths.size(), 2u);
    releaseAll(out);
    settings->releaseRef();
    clip->releaseRef();
}

// A segment the reader holds alone goes on as itself; one its source still
// holds is copied, and the source's segment keeps its times.
TEST(MAudioFlatTransformer, ASegmentOnlyTheReaderHoldsGoesOnItselfAndAHeldOneAsACopy)
{
    AudioMemoryStream* clip = makeStream(44100 * 4);
    Source source;
    // Each one covered by the next from its start: the outputs end there.
    PAudioSegment* held = source.add(clip, 0.0, 1.2, 0.0, 0, nullptr);
    PAudioSegment* handed = source.add(clip, 1.0, 1.0, 0.0, 0, nullptr);
    PAudioSegment* top = source.add(clip, 1.5, 1.0, 2.0, 0, nullptr);
    handed->userValue = 1;
    top->userValue = 2;
    // The source lets go of the second and third: the reader holds them alone.
    source.segments.resize(1);
    struct HandOver : PFlatTransformer::EventSource
    {
        Source& source;
        std::vector<PAudioSegment*> rest;
        HandOver(Source& source, std::vector<PAudioSegment*> rest) : source(source), rest(std::move(rest)) {}
        PEvent* nextSourceEvent() override
        {
            if (PEvent* first = source.nextSourceEvent()) return first;
            if (rest.empty()) return nullptr;
            PAudioSegment* next = rest.front();
            rest.erase(rest.begin());
            return next;
        }
    } handOver(source, {handed, top});
    MAudioFlatTransformer flat(&handOver);
    std::vector<PAudioSegment*> out = drain(flat);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NE(out[0], held);
    EXPECT_DOUBLE_EQ(out[0]->getEnd(), 1.0);
    EXPECT_DOUBLE_EQ(held->getEnd(), 1.2);
    EXPECT_EQ(out[1], handed);
    EXPECT_DOUBLE_EQ(out[1]->getEnd(), 1.5);
    EXPECT_EQ(out[2], top);
    EXPECT_EQ(out[2]->getRefCount(), 1);
    releaseAll(out);
    clip->releaseRef();
}

TEST(MAudioPlaybackIterator, WalksAndSeeksTheSegments)
{
    auto* iterator = new MAudioPlaybackIterator;
    EXPECT_TRUE(iterator->isDone());
    EXPECT_EQ(iterator->seek(0.0), nullptr);
    for (double start : {1.0, 3.0, 5.0})
    {
        auto* segment = new PAudioSegment;
        segment->setStart(start);
        segment->setLength(1.0);
        iterator->getSegments().insertSorted(segment);
        segment->releaseRef();
    }
    iterator->rewind();
    Veltraxon::IPlaybackObject* first = iterator->seek(-10.0);
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->getTime(), 1.0);
    EXPECT_EQ(iterator->seek(6.5), nullptr);
    Veltraxon::IPlaybackObject* second = iterator->seek(2.5);
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(second->getTime(), 3.0);
    // The end counts: a time at a segment's end answers that segment.
    EXPECT_DOUBLE_EQ(iterator->seek(4.0)->getTime(), 3.0);
    // Seeking leaves the cursor.
    std::vector<double> times;
    while (!iterator->isDone())
        times.push_back(iterator->next()->getTime());
    EXPECT_EQ(times, (std::vector<double>{1.0, 3.0, 5.0}));
    EXPECT_EQ(iterator->next(), nullptr);
    iterator->rewind();
    EXPECT_FALSE(iterator->isDone());

    void* answer = nullptr;
    ASSERT_EQ(iterator->queryInterface(Veltraxon::IPlaybackIterator::iid, &answer), Veltraxon::kResultOk);
    EXPECT_EQ(answer, static_cast<Veltraxon::IPlaybackIterator*>(iterator));
    iterator->release();
    iterator->releaseRef();
}
