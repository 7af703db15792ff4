/*
 * Plays an audio source stretched in time, by one factor or along the warp tabs of a clip.
 * buildTimeMap() lays down a map from output position to source frame, and sourcePositionAt()
 * looks frames up in it. openAccessStream() sets up the accessor and the fifo; read() then drains
 * the fifo and has renderNext() refill it. blendEdges() crossfades between the rendered signal and
 * the plain source at both ends of the range. Until a map has been built, read() hands the source
 * through unchanged, so the map has to come first for warped output.
 */
#include "audio/warp/audiowarpstreambase.h"

#include "audio/events/paudioclip.h"
#include "audio/streams/audioaccessor.h"
#include "audio/warp/paudiowarpscale.h"
#include "model/curves/minterpolator.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "transport/tempo/tlocaltempotrack.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

CM_IMPLEMENT_ABSTRACT_CLASS(AudioWarpStreamBase, AudioProcessingStreamBase, 0);

namespace
{

// The map is built in project samples, not at the source's own rate. The clip's project decides,
// then the global transport, and 44100 serves when there is neither.
double warpStreamProjectRate(PAudioClip* clip)
{
    if (MRoot* project = clip ? clip->getRoot() : nullptr) return project->getSampleRate();
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->getSampleRate();
    return 44100.0;
}

} // namespace

// The access of an open made while the stream is open: a copy of the stream
// with its own accessor and buffer, ended with this access.
class AudioWarpStreamBase::CopyAccess : public AudioAccessStream
{
public:
    // Takes over the caller's reference to `copy`. The base is given the owner, so the copy stays
    // an internal detail.
    CopyAccess(AudioWarpStreamBase& owner, AudioWarpStreamBase* copy, AudioAccessStream* inner)
        : AudioAccessStream(&owner), copy(copy), inner(inner)
    {
    }
    // Not copyable: two of these would close the same inner access and release the same copy
    // twice.
    CopyAccess(const CopyAccess&) = delete;
    CopyAccess& operator=(const CopyAccess&) = delete;
    ~CopyAccess() override
    {
        // The inner access is a member of the copy, so it has to be closed before the reference
        // that keeps the copy alive is given up.
        inner->close();
        copy->releaseRef();
    }

    int32 read(int32 frames, void* buffer) override { return inner->read(frames, buffer); }
    int32 write(int32 frames, const void* buffer) override { return inner->write(frames, buffer); }
    int64 setPosition(int64 position) override { return inner->setPosition(position); }
    int64 getPosition() override { return inner->getPosition(); }

private:
    AudioWarpStreamBase* copy;
    AudioAccessStream* inner;
};

AudioWarpStreamBase::AudioWarpStreamBase(AudioStream* source) : source(source)
{
    if (source) source->retain();
    // Holds only until buildTimeMap() works out the stretched length.
    outputLength = source ? source->getFrameCount() : 0;
}

// The map and the tempo track are cloned, because each stream releases its own, while the source
// is shared under one more reference. The accessor and the fifo are not taken over, so a copy can
// be opened for itself while the original is being read.
AudioWarpStreamBase::AudioWarpStreamBase(const AudioWarpStreamBase& other)
    : AudioProcessingStreamBase(other), ITimeWarpHook(other), outputLength(other.outputLength),
      channelCount(other.channelCount), blockSize(other.blockSize), rateRatio(other.rateRatio),
      stretchFactor(other.stretchFactor), sampleRate(other.sampleRate),
      timeMap(other.timeMap ? static_cast<MLinearInterpolator*>(other.timeMap->clone()) : nullptr),
      localTempo(other.localTempo ? static_cast<TLocalTempoTrack*>(other.localTempo->clone()) : nullptr),
      source(other.source), fadeTable(other.fadeTable), rangeStart(other.rangeStart),
      rangeEnd(other.rangeEnd), ready(other.ready), warpEnabled(other.warpEnabled)
{
    if (source) source->retain();
}

AudioWarpStreamBase::~AudioWarpStreamBase()
{
    if (accessor) accessor->releaseRef();
    if (timeMap) timeMap->releaseRef();
    if (localTempo) localTempo->releaseRef();
    if (source) source->releaseRef();
}

int32 AudioWarpStreamBase::getChannels()
{
    // One channel without a source keeps buffer sizes that are computed from this above zero.
    return source ? source->getChannels() : 1;
}

float AudioWarpStreamBase::getSampleRate()
{
    return source ? source->getSampleRate() : 1.0f;
}

bool AudioWarpStreamBase::getSpeakerArrangement(ASpeakerArrangement& out)
{
    return source ? source->getSpeakerArrangement(out) : AudioStream::getSpeakerArrangement(out);
}

void AudioWarpStreamBase::setRateRatio(double ratio)
{
    // std::clamp would let NaN through, since every comparison with it is false. Infinity needs no
    // such test: it ends at 5.0.
    if (std::isnan(ratio)) return;
    rateRatio = std::clamp(ratio, 0.2, 5.0);
}

void AudioWarpStreamBase::setRange(int64 start, int64 end)
{
    // Positions are output frames. An unusable range leaves the previous one in force; the end is
    // checked against the output length only in buildTimeMap(), where that length becomes known.
    if (start < 0 || start >= end) return;
    rangeStart = start;
    rangeEnd = end;
}

void AudioWarpStreamBase::setStretchFactor(double factor)
{
    // buildTimeMap() divides by the factor, so zero, negative and non-finite values are ignored. A
    // factor of 2 makes the output twice as long as the source.
    if (factor > 0.0 && std::isfinite(factor)) stretchFactor = factor;
}

bool AudioWarpStreamBase::buildTimeMap(PAudioClip* clip, TWarpContext* context)
{
    ready = false;
    // Switched on again for each build, because the test for a short range further down may have
    // switched it off the last time.
    warpEnabled = true;
    if (timeMap) timeMap->releaseRef();
    timeMap = new MLinearInterpolator;
    if (localTempo) localTempo->releaseRef();
    localTempo = nullptr;
    mapHint = 0;
    sampleRate = warpStreamProjectRate(clip);

    PAudioWarpScale* scale = nullptr;
    if (context)
        for (int32 i = 0; i < context->countScales() && i < 3; ++i)
        {
            TWarpScale* element = context->getScale(i);
            // A factor found among the scales replaces the one given to setStretchFactor().
            if (element->isA("PWarpFactor")) stretchFactor = static_cast<PWarpFactor*>(element)->getFactor();
            if (element->isA("PAudioWarpScale")) scale = static_cast<PAudioWarpScale*>(element);
        }
    const TTimeDomain samples(TTimeDomain::kSamples, sampleRate);
    const double sourceFrames = source ? static_cast<double>(source->getFrameCount()) : 0.0;
    if (context)
    {
        // The source length is handed over in frames, so the context has to count in samples
        // before it warps.
        context->setDomain(samples);
        outputLength = static_cast<int64>(context->warp(sourceFrames));
    }
    else
        outputLength = static_cast<int64>(sourceFrames * stretchFactor + 0.5);

    // A negative end stands for the whole output. The end is settled first because the start is
    // tested against it: with 48000 output frames, a range of 50000 to 60000 gets the end 48000,
    // and the start, now behind it, falls back to 0.
    if (rangeEnd < 0 || rangeEnd > outputLength) rangeEnd = outputLength;
    if (rangeStart < 0 || rangeStart >= rangeEnd) rangeStart = 0;

    if (!scale)
    {
        // Without tabs the map is a straight line through two points. With a factor of 2 and a
        // range of 0 to 96000 they are (0, 0) and (96000, 48000), so output frame 24000 comes from
        // source frame 12000.
        timeMap->addPoint(
            MPoint(static_cast<double>(rangeStart), static_cast<double>(rangeStart) / stretchFactor));
        timeMap->addPoint(
            MPoint(static_cast<double>(rangeEnd), static_cast<double>(rangeEnd) / stretchFactor));
    }
    else
    {
        // A musical clip's tabs are mapped in ticks from the clip's start,
        // which the local tempo curve turns output frames into.
        localTempo = makeLocalTempo(clip, *context, samples);
        // From here on x is measured in the clip's own domain, which is why sourcePositionAt()
        // converts through localTempo when there is one. Without it the context stays in samples
        // and x is the output frame itself.
        if (localTempo) context->setDomain(clip->getDomain());
        // Tabs come in order of position: each point lands at the end, so the
        // map grows in n log n at worst.
        for (int32 i = 0; i < scale->getTabCount(); ++i)
        {
            // v is the tab's place before warping, in the context's domain. Warped it gives the
            // output position x; converted to samples it gives the source frame y.
            const double v = scale->samplesToContext(scale->getTab(i)->position, *context);
            const double x = context->warp(v);
            const double y = context->convert(context->getDomain(), samples, v);
            if (std::isfinite(x) && std::isfinite(y)) timeMap->addPoint(MPoint(x, y));
        }
    }
    timeMap->recalculate();
    timeMap->fitRangeToPoints();

    // A range shorter than one block is not rendered at all: read() then passes the source
    // straight through.
    if (rangeEnd - rangeStart < blockSize) warpEnabled = false;
    chunkSourceStart = 0;
    chunkStart = 0;
    channelCount = std::max(1, getChannels());
    fadeTable.resize(kFadeFrames);
    for (int32 i = 0; i < kFadeFrames; ++i)
    {
        // The squared sine rises smoothly from 0 at index 0 to 1 at index 79, since 79/158 of pi
        // is a quarter turn.
        const auto s = static_cast<float>(std::sin(i * std::numbers::pi / 158.0));
        fadeTable[static_cast<std::size_t>(i)] = s * s;
    }
    ready = true;
    return true;
}

// Copies the part of the project's tempo curve that lies under the clip, with times and musical
// positions counted from the clip's start. Returns null for a clip that isn't musical or has no
// usable tempo track, and the map then stays in samples. The caller owns the track. It reads
// rangeEnd, so the range must be settled before the call.
TLocalTempoTrack* AudioWarpStreamBase::makeLocalTempo(PAudioClip* clip, const TWarpContext& context,
                                                      const TTimeDomain& samples) const
{
    if (!clip || !clip->isMusical()) return nullptr;
    const TTimeDomain& musical = clip->getDomain();
    auto* tempo = dynamic_cast<MTempoTrackEvent*>(musical.getTempoTrack());
    if (!tempo || tempo->isRehearsalMode()) return nullptr;

    const TTime& start = context.getStart();
    const double startSeconds = start.convertTo(TTimeDomain::secondsDomain);
    const double startMusical = start.convertTo(musical);
    // rangeEnd counts from the clip's start, so the start is added to get a project position. At
    // 48000 Hz, a clip starting at 10 s with a rangeEnd of 96000 ends at sample 576000, or 12 s,
    // and its last tab lies at 2 s.
    const double endSamples = static_cast<double>(rangeEnd) + start.convertTo(samples);
    const double endSeconds = TTimeDomain::convert(samples, TTimeDomain::secondsDomain, endSamples);
    const double endMusical = TTimeDomain::convert(samples, musical, endSamples);

    auto* track = new TLocalTempoTrack;
    track->setTempo(tempo->getTempo(0.0));
    // The event in force at the start, then those inside the clip.
    const int32 count = tempo->countEvents();
    // Stays -1 when no event lies at or before the start; the first tab then gets a jump, and the
    // second loop begins with event 0.
    int32 index = -1;
    for (int32 i = 0; i < count; ++i)
    {
        MTempoEvent* event = tempo->eventAt(i);
        if (event && event->getStart() <= startMusical) index = i;
    }
    MTempoEvent* inForce = index >= 0 ? tempo->eventAt(index) : nullptr;
    int32 curve = inForce ? inForce->getFunctionValue() : TTempoTab::kJump;
    // The tempo is read at the clip's start, not from the event in force, which may lie well
    // before it with a ramp running in between.
    track->addTab(new TTempoTab(TLocalTempoTrack::secondsPerQuarter(tempo->getTempoAtTime(startSeconds)), 0.0,
                                0.0, curve));
    // A tab's curve is that of the stretch that ends at it, so the end's is
    // the curve of the first event at or after the end: a ramp towards an
    // event after the clip ramps inside it too.
    int32 endCurve = TTempoTab::kJump;
    for (int32 i = index + 1; i < count; ++i)
    {
        MTempoEvent* event = tempo->eventAt(i);
        if (!event) continue;
        const double position = event->getStart();
        if (position >= endMusical)
        {
            endCurve = event->getFunctionValue();
            break;
        }
        if (!(position > startMusical)) continue;
        curve = event->getFunctionValue();
        track->addTab(new TTempoTab(event->getSecondsPerQuarter(),
                                    tempo->ppqToSeconds(position) - startSeconds, position - startMusical,
                                    curve));
    }
    track->addTab(new TTempoTab(TLocalTempoTrack::secondsPerQuarter(tempo->getTempoAtTime(endSeconds)),
                                endSeconds - startSeconds, endMusical - startMusical, endCurve));
    return track;
}

// Turns an output frame into a source frame, usually a fractional one. With a local tempo the
// frame first becomes seconds and then a musical position, the unit of the map's x. Without a map
// the frame comes back unchanged, and past the last point the result stays at the map's highest
// source position.
double AudioWarpStreamBase::sourcePositionAt(int64 frame)
{
    if (!timeMap || timeMap->countPoints() == 0) return static_cast<double>(frame);
    auto x = static_cast<double>(frame);
    if (localTempo) x = localTempo->secondsToPpq(x / sampleRate);
    if (x > timeMap->getXMax()) return timeMap->getYMax();
    // Reads move forward a little at a time; after a jump the segment is
    // found by halving rather than by walking from the last one.
    const int32 count = timeMap->countPoints();
    if (count > 8)
    {
        const int32 hint = std::clamp(mapHint, 0, count - 1);
        // The hint serves while x lies in its segment or the next one. With points every 100 and
        // hint 3, x = 450 is near because point 5 is at 500; x = 650 is not, and the halving moves
        // the hint to 6.
        const bool near =
            timeMap->getPoint(hint)->x <= x && (hint + 2 >= count || timeMap->getPoint(hint + 2)->x >= x);
        if (!near)
        {
            int32 low = 0;
            int32 high = count - 1;
            while (high - low > 1)
            {
                const int32 middle = low + (high - low) / 2;
                if (timeMap->getPoint(middle)->x <= x)
                    low = middle;
                else
                    high = middle;
            }
            mapHint = low;
        }
    }
    return timeMap->calculate(x, mapHint);
}

AudioAccessStream* AudioWarpStreamBase::openAccessStream(int32 mode)
{
    // Reading only; a source without frames can't be opened either.
    if ((mode & AudioCoding::kWrite) || !source || source->getFrameCount() <= 0) return nullptr;
    if (accessor)
    {
        // A second reader: a copy of its own.
        auto* copy = static_cast<AudioWarpStreamBase*>(clone());
        // The copy has no accessor yet, so this call takes the ordinary path below and does not
        // copy again.
        AudioAccessStream* inner = copy->openAccessStream(mode);
        if (!inner)
        {
            copy->releaseRef();
            return nullptr;
        }
        return new CopyAccess(*this, copy, inner);
    }
    channelCount = std::max(1, getChannels());
    // Room for twelve blocks of interleaved samples: 512 frames in stereo make 512 * 12 * 2 =
    // 12288 floats.
    fifo.assign(static_cast<std::size_t>(blockSize) * 12 * static_cast<std::size_t>(channelCount), 0.0f);
    edgeSource.assign(static_cast<std::size_t>(kFadeFrames) * static_cast<std::size_t>(channelCount), 0.0f);
    fifoFrames = 0;
    fifoReadIndex = 0;
    accessor = new AudioAccessor(source, mode, 1);
    if (!accessor->isValid())
    {
        // The accessor must not stay behind: a later open would take the stream for one in use and
        // go through a copy.
        close();
        return nullptr;
    }
    accessor->setByteOrder(0);
    accessor->setFrameFormat(0);
    // read() and blendEdges() handle the samples as interleaved 32-bit floats, so the accessor has
    // to deliver exactly that.
    accessor->setSampleFormat(AudioCoding::kFloat);
    accessor->setSampleSize(32);
    accessor->setChannels(static_cast<int16>(channelCount));
    return &access;
}

bool AudioWarpStreamBase::close()
{
    if (!accessor) return false;
    accessor->releaseRef();
    accessor = nullptr;
    fifo.clear();
    fifo.shrink_to_fit();
    fifoFrames = 0;
    fifoReadIndex = 0;
    return true;
}

// Moves the unread frames to the front to make room behind them, and clears the rest. With 1000
// frames held and 300 read, 700 move to the front; the two areas overlap, hence memmove.
void AudioWarpStreamBase::compactFifo()
{
    const int32 available = fifoFrames - fifoReadIndex;
    if (fifoReadIndex > 0 && available > 0)
        std::memmove(fifo.data(), fifo.data() + static_cast<std::size_t>(fifoReadIndex) * channelCount,
                     static_cast<std::size_t>(available) * channelCount * sizeof(float));
    fifoReadIndex = 0;
    fifoFrames = std::max(0, available);
    std::fill(fifo.begin() + static_cast<std::ptrdiff_t>(fifoFrames) * channelCount, fifo.end(), 0.0f);
}

// Returns -1 when the stream isn't open and 0 for an empty request. A warped read reports the full
// count even when rendering runs dry, with silence in place of what is missing, so the count does
// not show the end of the material.
int32 AudioWarpStreamBase::read(int32 frames, void* out)
{
    if (!accessor) return -1;
    if (frames <= 0 || !out) return 0;
    auto* buffer = static_cast<float*>(out);
    // This path returns the accessor's own count, which may be smaller than the request.
    if (!timeMap || !warpEnabled) return accessor->readFrames(frames, out);

    const auto total = static_cast<std::size_t>(frames) * channelCount;
    int32 done = 0;
    const int64 at = tell();
    if (at < rangeStart)
    {
        done = static_cast<int32>(std::min<int64>(frames, rangeStart - at));
        std::fill(buffer, buffer + static_cast<std::size_t>(done) * channelCount, 0.0f);
        seek(rangeStart);
    }
    if (!ready || done >= frames)
    {
        std::fill(buffer + static_cast<std::size_t>(done) * channelCount, buffer + total, 0.0f);
        return frames;
    }
    if (fifoFrames - fifoReadIndex <= 0 && !renderNext())
    {
        std::fill(buffer + static_cast<std::size_t>(done) * channelCount, buffer + total, 0.0f);
        return frames;
    }
    // Stays true only if the first copy out of the fifo covers the whole request.
    bool firstCopyMet = true;
    bool first = true;
    while (done < frames)
    {
        const int32 take = std::min(frames - done, fifoFrames - fifoReadIndex);
        if (take > 0)
        {
            std::memcpy(buffer + static_cast<std::size_t>(done) * channelCount,
                        fifo.data() + static_cast<std::size_t>(fifoReadIndex) * channelCount,
                        static_cast<std::size_t>(take) * channelCount * sizeof(float));
            fifoReadIndex += take;
            done += take;
        }
        if (done >= frames) break;
        if (first) firstCopyMet = false;
        first = false;
        const int32 before = fifoFrames - fifoReadIndex;
        // Stops when a render adds nothing, even if it reports success; otherwise the loop would
        // never end.
        if (!renderNext() || fifoFrames - fifoReadIndex <= before) break;
    }
    // A read that the fifo could serve at once renders one step ahead for the next one. A read
    // that had to render inside the loop does no extra work.
    if (firstCopyMet) renderNext();
    std::fill(buffer + static_cast<std::size_t>(done) * channelCount, buffer + total, 0.0f);
    return frames;
}

// `buffer` holds `frames` rendered frames beginning at output frame `position`; only the part that
// overlaps a fade is touched. The accessor is moved here, so whoever reads the source through it
// afterwards has to set the position again.
void AudioWarpStreamBase::blendEdges(float* buffer, int64 position, int32 frames)
{
    if (!accessor || frames <= 0 || fadeTable.size() < static_cast<std::size_t>(kFadeFrames)) return;
    const int64 end = position + frames;
    const auto channels = static_cast<std::size_t>(channelCount);
    // Head: from the unprocessed source into the rendered signal.
    const int64 headFrom = std::max(position, rangeStart);
    const int64 headTo = std::min(end, rangeStart + kFadeFrames);
    if (headFrom < headTo)
    {
        const auto n = static_cast<int32>(headTo - headFrom);
        // Only the first frame is looked up in the map, and the rest follow at the source's own
        // speed. Adding 0.5 rounds to the nearest frame where the cast alone would cut off.
        accessor->setPosition(static_cast<int64>(sourcePositionAt(headFrom) + 0.5));
        // A failed or short read leaves the remaining frames as they were rendered.
        const int32 got = std::max(0, accessor->readFrames(n, edgeSource.data()));
        for (int32 j = 0; j < got; ++j)
        {
            // The index counts from the start of the range, not of the buffer, so a fade split
            // over two blocks carries on where it stopped. The two weights add up to 1, so equal
            // signals keep their level.
            const float f = fadeTable[static_cast<std::size_t>(headFrom - rangeStart + j)];
            float* frame = buffer + static_cast<std::size_t>(headFrom - position + j) * channels;
            for (std::size_t c = 0; c < channels; ++c)
                frame[c] = f * frame[c] + (1.0f - f) * edgeSource[static_cast<std::size_t>(j) * channels + c];
        }
    }
    // Tail: the rendered signal hands back to the source by the last frame.
    const int64 tailFrom = std::max(position, rangeEnd - kFadeFrames);
    const int64 tailTo = std::min(end, rangeEnd);
    if (tailFrom < tailTo)
    {
        const auto n = static_cast<int32>(tailTo - tailFrom);
        accessor->setPosition(static_cast<int64>(sourcePositionAt(tailFrom) + 0.5));
        const int32 got = std::max(0, accessor->readFrames(n, edgeSource.data()));
        for (int32 j = 0; j < got; ++j)
        {
            // The same table with its roles swapped: the weight of the source grows towards the
            // end of the range.
            const float f = fadeTable[static_cast<std::size_t>(tailFrom - (rangeEnd - kFadeFrames) + j)];
            float* frame = buffer + static_cast<std::size_t>(tailFrom - position + j) * channels;
            for (std::size_t c = 0; c < channels; ++c)
                frame[c] = (1.0f - f) * frame[c] + f * edgeSource[static_cast<std::size_t>(j) * channels + c];
        }
    }
}
