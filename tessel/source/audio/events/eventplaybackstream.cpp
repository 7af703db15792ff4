/*
 * Builds the stream for one event by choosing between three results: the clip's stream itself, one
 * warp stream over the event's range, or a cluster patched piece by piece with warp streams. The
 * shorter `createEventStream` overloads gather the transpose context and the clip facts, then pass
 * them to the last one, which decides. That one first collects the time warp, then tries
 * transposition, and falls back to the event's own pitch. Times arrive in seconds and become
 * frames at the root's sample rate. Each stream handed back carries one reference that the caller
 * must release.
 */
#include "audio/events/eventplaybackstream.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiowarpstream.h"
#include "audio/warp/paudiowarpscale.h"
#include "audio/warp/twarpscale.h"
#include "base/containers/cmtarray.h"
#include "base/notify/fhostclasses.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposeplayer.h"

#include <cmath>

namespace
{

// 2^(1/12), 2^(1/1200) and the half-step bounds around 1.
const double kSemitone = std::exp2(1.0 / 12.0);
const double kCent = std::exp2(1.0 / 1200.0);
const double kHalfSemitone = std::exp2(0.5 / 12.0);
const double kHalfCent = std::exp2(0.5 / 1200.0);
// Far beyond any factor the warp streams take (0.2..5.0 is ±28 semitones).
constexpr int32 kMaxSteps = 100000;

// Steps of `step` that bring the factor within [1/half, half], and the rest.
int32 countSteps(double& factor, double step, double half)
{
    int32 steps = 0;
    while (factor >= half && steps < kMaxSteps)
    {
        factor /= step;
        ++steps;
    }
    while (factor < 1.0 / half && steps > -kMaxSteps)
    {
        factor *= step;
        --steps;
    }
    return steps;
}

// Only one of the loops runs, depending on the sign. With 0 steps the factor comes back untouched.
double multiplySteps(double factor, double step, int32 steps)
{
    for (int32 i = 0; i < steps; ++i)
        factor *= step;
    for (int32 i = 0; i > steps; --i)
        factor /= step;
    return factor;
}

// Rounds to the nearest frame for values from zero up, halves upwards: 2.5 becomes 3. The cast
// alone would cut off the fraction.
int64 whole(double value)
{
    return static_cast<int64>(value + 0.5);
}

// Accepts a setting stored as a float or as an integer; a missing key or another kind gives the
// fallback.
double clipNumber(const PAudioClip& clip, const char8* key, double fallback)
{
    FStringIDAttribute* entry = clip.find(key);
    if (!entry) return fallback;
    if (entry->getKind() == FAttributeValue::kFloat) return entry->getFloat();
    if (entry->getKind() == FAttributeValue::kInteger) return static_cast<double>(entry->getInt());
    return fallback;
}

// Never returns zero or a negative rate, so frame positions do not collapse when there is no root.
double rootRate(MContext& context)
{
    MRoot* root = context.getRoot();
    const double rate = root ? root->getSampleRate() : 0.0;
    return rate > 0.0 ? rate : PAudioClip::kDefaultRate;
}

} // namespace

void AudioPitch::splitFactor(double factor, int32& semitones, int32& cents)
{
    semitones = 0;
    cents = 0;
    // Written as a negation so that NaN is caught too. Zero or infinity would never come near 1
    // and would run the loops to their step limit; such factors yield 0 and 0.
    if (!(factor > 0.0) || !std::isfinite(factor)) return;
    // Semitones come first and leave their rest in `factor` for the cents. For 1.5, seven
    // semitones leave about 1.0011, which is nearly 2 cents, so the result is 7 and 2.
    semitones = countSteps(factor, kSemitone, kHalfSemitone);
    cents = countSteps(factor, kCent, kHalfCent);
}

// Gives exactly 1.0 for 0 and 0, which the test for unchanged pieces in `createEventStream` relies
// on.
double AudioPitch::joinFactor(int32 semitones, int32 cents)
{
    return multiplySteps(multiplySteps(1.0, kSemitone, semitones), kCent, cents);
}

EventPlayback::ClipFacts EventPlayback::ClipFacts::of(PAudioClip& clip)
{
    ClipFacts facts;
    facts.warpScale = clip.getObject("Warpscale") != nullptr;
    facts.transposeLock = clipNumber(clip, "TransposeLock", 0.0);
    facts.rootKey = clipNumber(clip, "MusicalRootKey", -1.0);
    return facts;
}

bool EventPlayback::prepareEventWarp(MAudioEvent& event, MContext& context, TWarpScale& scale)
{
    PAudioClip* clip = event.getAudioClip();
    return prepareEventWarp(event, context, scale, clip && clip->getObject("Warpscale"));
}

bool EventPlayback::prepareEventWarp(MAudioEvent& event, MContext& context, TWarpScale& scale, bool clipWarped)
{
    if (clipWarped) scale.addClipScale();
    const double stretch = event.getStretchFactor();
    if (stretch != 1.0) scale.addElement(PWarpFactor(stretch));
    // With nothing to warp the origin stays unset, and the caller passes on no scale at all.
    if (scale.countElements() == 0) return false;
    scale.setOrigin(context.getEventContentStart(&event));
    return true;
}

AudioWarpStream* EventPlayback::createWarpStream(AudioStream* clipStream, PAudioClip* clip, int64 startFrame,
                                                 int64 endFrame, const TWarpScale* scale, double pitchFactor)
{
    AudioWarpStream* stream = nullptr;
    // Without a clip or without the setting the value is 0, which leads to the plain warp stream.
    if (clip && clipNumber(*clip, "Stretch Preset", 0.0) == static_cast<double>(kZPlanePreset))
        stream = new AudioZPlaneStream(clipStream);
    else
    {
        stream = new AudioWarpStream(clipStream);
        if (clip)
        {
            stream->setGrainSize(clipNumber(*clip, "Grain Size", 0.0));
            stream->setWarpPrecision(clipNumber(*clip, "Warp Precision", 0.0));
            stream->setWarpOverlap(clipNumber(*clip, "Warp Overlap", 0.0));
            stream->setWarpVariance(clipNumber(*clip, "Warp Variance", 0.0));
        }
    }
    stream->setPitchFactor(pitchFactor);
    stream->setRange(startFrame, endFrame);
    stream->setClip(clip);
    stream->setWarpScale(scale);
    // The time map: the clip's tabs and the event's stretch, counted from the
    // event's content start.
    auto* warpContext = new TWarpContext;
    if (scale)
    {
        // The clip's own tabs go in before the event's stretch factor, and a factor of 1 is left
        // out.
        if (PAudioWarpScale* clipScale = clip ? clip->getAudioWarpScale() : nullptr)
            warpContext->addScale(clipScale);
        if (scale->getFactor() != 1.0)
        {
            auto* factor = new PWarpFactor(scale->getFactor());
            warpContext->addScale(factor);
            // Drops the local reference once the context has been given the factor.
            factor->releaseRef();
        }
        warpContext->setStart(TTime(TTimeDomain::secondsDomain, scale->getOrigin()));
    }
    // Without a scale the context is still empty, so null is passed instead; the local reference
    // is released either way.
    stream->prepareTimeMap(clip, scale ? warpContext : nullptr);
    warpContext->releaseRef();
    return stream;
}

// A successful `queryInterface` adds a reference, and that is the one the caller has to release.
ITransposeContext* EventPlayback::findTransposeContext()
{
    Veltraxon::FUnknown* unknown = FHostClasses::getInstance(ITransposeContext::iid);
    void* found = nullptr;
    if (!unknown || unknown->queryInterface(ITransposeContext::iid, &found) != Veltraxon::kResultOk)
        return nullptr;
    return static_cast<ITransposeContext*>(found);
}

AudioStream* EventPlayback::createEventStream(MAudioEvent& event, MContext& context)
{
    ITransposeContext* transpose = findTransposeContext();
    AudioStream* stream = createEventStream(event, context, transpose);
    // Released only after the stream is built, because the call above still uses the context.
    if (transpose) transpose->release();
    return stream;
}

AudioStream* EventPlayback::createEventStream(MAudioEvent& event, MContext& context,
                                              ITransposeContext* transpose)
{
    PAudioClip* clip = event.getAudioClip();
    if (!clip || !clip->getCluster()) return nullptr;
    return createEventStream(event, context, transpose, ClipFacts::of(*clip));
}

AudioStream* EventPlayback::createEventStream(MAudioEvent& event, MContext& context,
                                              ITransposeContext* transpose, const ClipFacts& facts)
{
    PAudioClip* clip = event.getAudioClip();
    AudioStream* clipStream = clip ? clip->getCluster() : nullptr;
    if (!clipStream) return nullptr;

    TWarpScale scale;
    const bool warped = prepareEventWarp(event, context, scale, facts.warpScale);
    const TWarpScale* usedScale = warped ? &scale : nullptr;
    const double rate = rootRate(context);
    const double offsetSeconds = context.getEventOffset(&event);

    // Any lock value other than 0 skips transposition and leaves the event's own pitch factor in
    // force.
    if (transpose && facts.transposeLock == 0.0)
    {
        const double start = context.getEventStart(&event);
        const double end = context.getEventEnd(&event);
        int32 semitones = 0;
        int32 cents = 0;
        // The context is given whole semitones only. The cents are kept aside and joined to each
        // point's value below, so fine tuning survives the transposition.
        AudioPitch::splitFactor(event.getPitchFactor(), semitones, cents);
        const auto rootKey = static_cast<int16>(facts.rootKey);
        CmTArray<TransposePoint> points(0, 10);
        // When this answers false, nothing has been built yet and the code below handles the event
        // without transposition.
        if (transpose->getTranspositions(TTimeDomain::secondsDomain, start, end,
                                         static_cast<int16>(semitones), rootKey, points))
        {
            // Over the clip's own segments, so that the pieces sit beside the
            // files rather than inside a cluster of a cluster.
            auto* result = clipStream->isA("AudioCluster")
                               ? new AudioCluster(*static_cast<AudioCluster*>(clipStream))
                               : new AudioCluster(clipStream);
            // The event's start inside the clip, in frames. Pieces are placed in clip frames, not
            // in event time.
            const int64 off = whole(offsetSeconds * rate);
            for (int32 i = 0; i < points.count(); ++i)
            {
                const TransposePoint& point = *points.at(i);
                // A point holds until the next one begins, and the last holds until the event
                // ends.
                const double next = i + 1 < points.count() ? points.at(i + 1)->position : end;
                const double factor = AudioPitch::joinFactor(point.value, cents);
                // The result already contains the clip audio here, so an unchanged piece needs no
                // replacement. A warped event gets a warp stream even at factor 1, since its
                // timing still differs.
                if (!warped && factor == 1.0) continue;
                // At 48000 Hz, with the event starting at 10 s and an offset of 0.5 s, a point at
                // 12 s gives 96000 + 24000 = 120000. If the next point is at 13 s, the length is
                // 48000.
                const int64 from = whole((point.position - start) * rate + static_cast<double>(off));
                const int64 length = whole((next - point.position) * rate);
                if (length <= kShortestTransposed) continue;
                AudioWarpStream* warp =
                    createWarpStream(clipStream, clip, from, from + length, usedScale, factor);
                // The warp stream is wrapped in a cluster of its own so that `copyRange` can cut
                // out just this piece. It is cut and inserted at the same position, `from`,
                // because both clusters count in clip frames.
                auto* over = new AudioCluster(warp);
                if (AudioCluster* piece = over->copyRange(from, length))
                {
                    result->replaceRange(from, length, piece);
                    piece->releaseRef();
                }
                // The local references go at the end of each pass, after the piece has been
                // inserted.
                over->releaseRef();
                warp->releaseRef();
            }
            return result;
        }
    }

    const double pitch = event.getPitchFactor();
    if (!warped && pitch == 1.0)
    {
        // Adds a reference so that the caller can release this stream just like a newly made one.
        clipStream->retain();
        return clipStream;
    }
    const double lengthSeconds = context.getEventLength(&event);
    // The end is rounded from the sum of offset and length, not from two rounded parts, so
    // rounding errors do not add up. At 48000 Hz an offset of 0.5 s and a length of 2 s give the
    // range 24000 to 120000.
    return createWarpStream(clipStream, clip, whole(offsetSeconds * rate),
                            whole((offsetSeconds + lengthSeconds) * rate), usedScale, pitch);
}
