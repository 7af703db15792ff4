/*
 * Turns the flattened events of a source into audio segments with their automatic fades laid in.
 * Each call of next hands out one segment and may read one ahead into pending, because a crossfade
 * needs both sides of a cut and changes the later one before it is handed out. The junction is
 * treated before the plain fades, since it clears the flags they depend on. Both write into one
 * cluster laid over the segment's stream, and both take their curves from a cache scaled to the
 * fade length.
 */
#include "audio/events/maudioflattransformer.h"

#include "audio/events/paudiosegment.h"
#include "audio/streams/acrossfadestream.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiocurvestream.h"
#include "base/object/finitializer.h"
#include "model/audio/mautofadesetting.h"
#include "model/curves/minterpolator.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>

namespace
{

// The collectors read their queues through this transformer.
void installFlatReader()
{
    MAudioPlayer::setFlatReaderMaker(&MAudioFlatTransformer::makeReader);
}

FInitializer gFlatReaderRecord(installFlatReader, "MAudioFlatTransformer");

// The cluster is made by the first fade that needs it and shared by the next, so a segment without
// fades keeps its plain stream. The reference stays with next, which releases it after setStream.
AudioCluster* clusterOver(AudioCluster*& cluster, AudioStream* stream)
{
    if (!cluster) cluster = new AudioCluster(stream);
    return cluster;
}

} // namespace

MAudioFlatTransformer::MAudioFlatTransformer(EventSource* source) : PFlatTransformer(source)
{
    // Without a global transport, or with a rate of zero or below, sampleRate keeps its initial
    // value.
    if (TGTransport* transport = TGTransport::getGlobal())
        if (transport->getSampleRate() > 0.0) sampleRate = transport->getSampleRate();
}

MAudioFlatTransformer::~MAudioFlatTransformer()
{
    if (pending) pending->releaseRef();
    dropMappedCurves();
}

IAudioFlatReader* MAudioFlatTransformer::makeReader(MAudioPlayer& player)
{
    return new MAudioFlatTransformer(&player);
}

void MAudioFlatTransformer::reset()
{
    PFlatTransformer::reset();
    if (pending) pending->releaseRef();
    pending = nullptr;
    dropMappedCurves();
}

const MInterpolator* MAudioFlatTransformer::mappedCurve(MInterpolator* curve, int64 length)
{
    if (!curve || length <= 0) return curve;
    for (const MappedCurve& entry : mapped)
        if (entry.source == curve && entry.length == length) return entry.copy;
    // A reading meets a few fade lengths; a track of many lengths only stops
    // sharing, it never grows the list without end.
    if (mapped.size() >= 32) dropMappedCurves();
    // The setting's curve is shared, so a clone is scaled instead: for 480 frames it runs from 0
    // to 480 across and from 0 to 1 in value. The entry owns the clone and lends it out.
    auto* copy = static_cast<MInterpolator*>(curve->clone());
    if (copy->setRange(0.0, static_cast<double>(length), 0.0, 1.0)) copy->recalculate();
    // Held, so that no other curve can come to the same address meanwhile.
    curve->retain();
    mapped.push_back({curve, length, copy});
    return copy;
}

void MAudioFlatTransformer::dropMappedCurves()
{
    for (const MappedCurve& entry : mapped)
    {
        entry.copy->releaseRef();
        entry.source->releaseRef();
    }
    mapped.clear();
}

PAudioSegment* MAudioFlatTransformer::cloneSegment(PAudioSegment* segment)
{
    return segment ? new PAudioSegment(*segment) : nullptr;
}

PEvent* MAudioFlatTransformer::createOutputEvent()
{
    return new PAudioSegment;
}

PEvent* MAudioFlatTransformer::createOutputFor(PEvent* input)
{
    if (!input || !input->isA("PAudioSegment")) return createOutputEvent();
    // The base releases its input once the output is made: a segment nobody
    // else holds becomes the output itself, sparing a copy per event of every
    // rebuild.
    if (input->getRefCount() == 1)
    {
        // The count goes from 1 to 2 here and back to 1 with the base's release, so the segment
        // survives as the output.
        input->retain();
        return input;
    }
    return cloneSegment(static_cast<PAudioSegment*>(input));
}

int64 MAudioFlatTransformer::toFrames(double seconds) const
{
    // Rounds to the nearest frame for times of zero or more: 0.01 seconds at 44100 give 441.
    return static_cast<int64>(seconds * sampleRate + 0.5);
}

double MAudioFlatTransformer::toSeconds(int64 frames) const
{
    return static_cast<double>(frames) / sampleRate;
}

PAudioSegment* MAudioFlatTransformer::nextFlat()
{
    PEvent* event = nextFlatEvent();
    if (!event || event->isA("PAudioSegment")) return static_cast<PAudioSegment*>(event);
    event->releaseRef();
    return nullptr;
}

PAudioSegment* MAudioFlatTransformer::next()
{
    PAudioSegment* seg = pending;
    pending = nullptr;
    if (!seg) seg = nextFlat();
    if (!seg) return nullptr;

    MAutoFadeSetting* settings = seg->getAutoFade();
    // A segment without automatic fades goes out at once and nothing is read ahead; the next call
    // then fetches for itself.
    if (seg->getLength() <= 0.0 || !seg->hasAutoBits() || !settings) return seg;
    const double fadeLength = settings->getFadeLength();

    pending = nextFlat();
    AudioCluster* cluster = nullptr;
    crossfadeJunction(seg, fadeLength, cluster);
    applyFades(seg, fadeLength, cluster);
    if (cluster)
    {
        seg->setStream(cluster);
        cluster->releaseRef();
    }
    return seg;
}

void MAudioFlatTransformer::crossfadeJunction(PAudioSegment* seg, double fadeLength, AudioCluster*& cluster)
{
    PAudioSegment* nxt = pending;
    if (!nxt || !nxt->getStream() || std::fabs(nxt->getStart() - seg->getEnd()) > kJunctionTolerance) return;
    AudioStream* stream = seg->getStream();
    if (!stream) return;

    const int64 segEnd = toFrames(seg->getOffset() + seg->getLength());
    const int64 nxtOff = toFrames(nxt->getOffset());
    // Seamless material of one source: no fades at such a cut.
    if (seg->getSourceStream() == nxt->getSourceStream() && segEnd == nxtOff)
    {
        // The second segment continues exactly where the first stops in the same source, so a fade
        // would only dent the sound. Clearing the crossfade flag also ends the method just below.
        seg->clearFlags(PAudioSegment::kAutoFadeOut | PAudioSegment::kAutoCrossFade);
        nxt->clearFlags(PAudioSegment::kAutoFadeIn);
    }
    if (!(seg->getFlags() & PAudioSegment::kAutoCrossFade)) return;
    // Taking at most half of either segment leaves room for a fade at the other end: a fade of
    // 0.02 next to a segment of 0.03 becomes 0.015.
    const double x = std::min({fadeLength, seg->getLength() / 2.0, nxt->getLength() / 2.0});
    if (x <= 0.0) return;

    const int64 half = toFrames(x) / 2;
    const int64 segHalf = (segEnd - toFrames(seg->getOffset())) / 2;
    // The crossfade is centred on the cut. At 48000 with x = 0.01, half is 240 and len 480, so a
    // cut at stream frame 48000 is covered from 47760 to 48240.
    int64 startA = std::max<int64>(0, segEnd - std::min(half, segHalf));
    int64 len = 2 * half;
    // The same moment as startA, counted in the next segment's stream.
    int64 startB =
        toFrames(seg->getStart() - seg->getOffset()) + startA - toFrames(nxt->getStart() - nxt->getOffset());
    // The next stream has no material that early, so the crossfade moves later: a startB of -100
    // becomes 0 and startA grows by 100.
    if (startB < 0)
    {
        startA -= startB;
        startB = 0;
    }
    // The first stream must still have frames after the cut, and the fade may not pass the middle
    // of the next segment. If nothing remains, the flags stay set and applyFades can lay plain
    // fades.
    len = std::min(len, stream->getFrameCount() - segEnd);
    len = std::min(len, nxtOff - startB + toFrames(nxt->getLength()) / 2);
    if (len <= 0) return;

    MAutoFadeSetting* settings = seg->getAutoFade();
    // The mixed stretch belongs to the first segment and takes its volume, so the next stream is
    // scaled to make up for it: volumes 0.5 and 1.0 give a ratio of 2.
    const float ratio = seg->getVolume() > 0.0f ? nxt->getVolume() / seg->getVolume() : 1.0f;
    auto* crossfade =
        new ACrossfadeStream(stream, startA, mappedCurve(settings->getCrossFadeOutCurve(), len), len,
                             nxt->getStream(), startB, mappedCurve(settings->getCrossFadeInCurve(), len), len, 0, ratio);
    // The crossfade is laid for one frame more than its length, as it always
    // has been; the cluster takes no source shorter than the range, so the
    // stream goes in through a piece of that length (its last frame reads as
    // silence and lies past the end the segment gets).
    auto* piece = new AudioCluster(crossfade);
    crossfade->releaseRef();
    if (AClusterSegment* only = piece->segmentAt(0)) only->setLength(len + 1);
    auto* made = new AudioCluster(stream);
    const bool placed = made->replaceRange(startA, len + 1, piece);
    piece->releaseRef();
    // On failure neither segment has been changed yet, so the plain fades still apply.
    if (!placed)
    {
        made->releaseRef();
        return;
    }
    cluster = made;

    // The first segment now reaches to the end of the crossfade. In the example above, d is 240
    // frames or 0.005 seconds: the next segment starts and reads that much later and is that much
    // shorter.
    const double d = toSeconds(startA + len - segEnd);
    nxt->clearFlags(PAudioSegment::kAutoFadeIn);
    nxt->setTime(nxt->getStart() + d);
    nxt->setOffset(nxt->getOffset() + d);
    nxt->setLength(nxt->getLength() - d);
    if (nxt->getLength() < kMinimumLength)
    {
        nxt->releaseRef();
        pending = nullptr;
    }
    seg->setLength(seg->getLength() + d);
    seg->clearFlags(PAudioSegment::kAutoFadeOut);
}

void MAudioFlatTransformer::applyFades(PAudioSegment* seg, double fadeLength, AudioCluster*& cluster)
{
    const bool in = (seg->getFlags() & PAudioSegment::kAutoFadeIn) != 0;
    const bool out = (seg->getFlags() & PAudioSegment::kAutoFadeOut) != 0;
    double fi = in ? fadeLength : 0.0;
    double fo = out ? fadeLength : 0.0;
    // Fades may not overlap: two of 0.01 on a segment of 0.012 become 0.006 each, while a single
    // one may fill the whole segment.
    if (fi + fo > seg->getLength())
    {
        double limit = seg->getLength();
        if (in && out) limit /= 2.0;
        fi = std::min(fi, limit);
        fo = std::min(fo, limit);
    }
    AudioStream* stream = seg->getStream();
    if (!stream) return;
    MAutoFadeSetting* settings = seg->getAutoFade();
    if (in && fi > 0.0)
    {
        const int64 from = toFrames(seg->getOffset());
        const int64 length = toFrames(fi);
        auto* fade = new AudioCurveStream(stream, from, mappedCurve(settings->getFadeInCurve(), length), length);
        clusterOver(cluster, stream)->replaceRange(from, length, fade);
        fade->releaseRef();
    }
    if (out && fo > 0.0)
    {
        const int64 from = toFrames(seg->getOffset() + seg->getLength()) - toFrames(fo);
        // Two frames past the fade, as it has always been laid.
        const int64 length = toFrames(fo) + 2;
        auto* fade = new AudioCurveStream(stream, from, mappedCurve(settings->getFadeOutCurve(), length), length);
        clusterOver(cluster, stream)->replaceRange(from, length, fade);
        fade->releaseRef();
    }
}
