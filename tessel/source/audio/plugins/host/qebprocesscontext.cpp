/*
 * Fills the process context for each block from a snapshot of the transport, and keeps the data
 * that this needs up to date from outside the audio thread. fill() takes a snapshot from the feed,
 * maps the engine position to project time through the current segment list, and derives the
 * musical, signature and time code fields. refresh() lets the feed exchange its tracks and
 * locators and rebuilds the segments when needed. The two sides meet only in atomics: current and
 * busy for the segment lists, readers for the tracks. Each successful snapshot must be followed by
 * one releaseSnapshot.
 */
#include "audio/plugins/host/qebprocesscontext.h"

#include "audio/engine/qebprocessroot.h"
#include "platform/threads/monotonic.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/time/ttime.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Veltraxon;
using Veltraxon::Qeb::ProcessContext;

QebContextSource::QebContextSource()
{
    // Fields that fill() has not yet written read as zero.
    std::memset(&context, 0, sizeof(context));
}

// The tempo and signature tracks and the transport's flag queries are read
// on the audio thread by design: they read their maps and atomics without
// locking, but their interfaces predate the nonblocking annotation.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

// On false the context keeps the values of the last successful call. The state flags are put
// together by addition, so the groups of bits that are added must not overlap.
bool QebContextSource::fill() QUIVRA_NONBLOCKING
{
    QebTransportSnapshot state;
    if (!feed || !feed->snapshot(state)) return false;
    if (!state.tempo)
    {
        // The snapshot succeeded and was counted as a reader, so it has to be given back even
        // though it cannot be used; otherwise retired tracks would never be released.
        feed->releaseSnapshot(state);
        return false;
    }
    const double rate = state.sampleRate;
    context.sampleRate = rate;
    // A transportState of 1 is set for offline processing, which counts as playing even when the
    // clock is not running.
    uint32 running = state.transportState == 1 || state.clockRunning ? ProcessContext::kPlaying : 0;
    if (state.cycleActive) running |= ProcessContext::kCycleActive;
    if (state.recording) running |= ProcessContext::kRecording;
    context.systemTime = state.systemTime;
    context.projectTimeSamples = state.positionSamples;

    double seconds = rate > 0.0 ? static_cast<double>(state.positionSamples) / rate : 0.0;
    // Offline, the position is used as it stands; otherwise it is engine time and has to be mapped
    // to project time.
    if (state.transportState != 1)
    {
        const double mapped = mapToProject(seconds);
        // The sample position is recomputed only if the mapping changed the time, so an unmapped
        // position keeps its exact integer and avoids a round trip through seconds. At 48000 Hz,
        // position 480000 is 10 s; a segment with offset 5 that covers it gives 5 s and 240000
        // samples.
        if (mapped != seconds) context.projectTimeSamples = static_cast<int64>(mapped * rate);
        seconds = mapped;
    }
    // The tempo track works in ticks, whereas the context wants quarter notes, hence the
    // divisions. The tick value is kept for the tempo and bar lookups.
    const double ticks = state.tempo->secondsToPpq(seconds);
    context.projectTimeMusic = ticks / kTicksPerQuarter;
    context.tempo = static_cast<double>(state.tempo->getTempo(ticks));
    context.cycleStartMusic = state.tempo->secondsToPpq(state.leftLocator) / kTicksPerQuarter;
    context.cycleEndMusic = state.tempo->secondsToPpq(state.rightLocator) / kTicksPerQuarter;
    context.state = running + ProcessContext::kBasicFields;

    BarBeatPosition bar;
    if (state.signature && state.signature->getBarInfo(ticks, bar) && bar.denominator > 0)
    {
        context.timeSigNumerator = bar.numerator;
        context.timeSigDenominator = bar.denominator;
        context.barPositionMusic = static_cast<double>(bar.barStart) / kTicksPerQuarter;
        // The state is built afresh from running, so kSignatureFields takes the place of
        // kBasicFields. Without a usable signature the old signature values stay in the context,
        // but this assignment does not take place.
        context.state = running + ProcessContext::kSignatureFields;
    }

    // Rounds to the nearest whole rate, so 29.97 becomes 30 and 23.976 becomes 24. The limits keep
    // the conversion to uint32 within its range.
    const double frames = std::clamp(std::trunc(state.timeCodeRate + 0.5), 0.0, 4294967295.0);
    context.frameRate = static_cast<uint32>(frames);
    const int32 format = state.timeCodeFormat;
    uint32 flags = 0;
    if (format == TTimeDomain::kFrames2997Drop || format == TTimeDomain::kFrames30Drop)
        flags |= ProcessContext::kDropFrame;
    // The 29.97 drop format appears in both tests and so gets both flags, while the 30 drop format
    // gets only the first.
    if (format == TTimeDomain::kFrames2997 || format == TTimeDomain::kFrames2997Drop ||
        format == TTimeDomain::kFrames23976 || format == TTimeDomain::kFrames24975 ||
        format == TTimeDomain::kFrames5994)
        flags |= ProcessContext::kPullDownRate;
    context.frameRateFlags = flags;
    // The offset is counted in 80ths of a frame. The small addition keeps a product just below a
    // whole number from losing one: 119.99995 becomes 120.00005 and is cut to 120.
    context.smpteOffsetSubframes = static_cast<int32>(state.timeCodeOffsetFrames * 80.0 + 0.0001);

    // A 24-tick boundary.
    const double boundary = std::trunc(ticks / 24.0) * 24.0;
    // The position subtracted is the one already mapped above, so both sides of the difference are
    // in project time.
    context.samplesToNextClock = static_cast<int32>(state.tempo->ppqToSeconds(boundary) * rate -
                                                    static_cast<double>(context.projectTimeSamples));
    context.state += ProcessContext::kTimeCodeFields;
    // The tracks are borrowed, so this must come after the last call on the tempo or signature
    // track.
    feed->releaseSnapshot(state);
    return true;
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

bool QebContextSource::advance(const QebProcessContext& from, QebProcessContext& copy,
                               double seconds) QUIVRA_NONBLOCKING
{
    // The whole context is copied first, so fields not recalculated below keep the source's
    // values. The two must be different objects, because from is still read afterwards.
    std::memcpy(&copy, &from, sizeof(QebProcessContext));
    if (!(from.state & ProcessContext::kPlaying) || seconds == 0.0) return true;
    // The tempo is per minute, so the factor is one sixtieth: half a second at 120 adds about one
    // quarter note. The tempo is taken as constant over the step.
    copy.projectTimeMusic = from.projectTimeMusic + seconds * from.tempo * 0.016666666666;
    const double numerator = static_cast<double>(from.timeSigNumerator);
    if (from.barPositionMusic > copy.projectTimeMusic)
        copy.barPositionMusic = from.barPositionMusic - numerator;
    else if (copy.projectTimeMusic > from.barPositionMusic + numerator)
        copy.barPositionMusic = from.barPositionMusic + numerator;
    copy.projectTimeSamples = from.projectTimeSamples + static_cast<int64>(seconds * from.sampleRate);
    return true;
}

double QebContextSource::mapToProject(double seconds) QUIVRA_NONBLOCKING
{
    // The flag goes up before the list index is read. refresh() gives up while it is set, so it
    // cannot come round to the list being searched here.
    busy.store(true, std::memory_order_seq_cst);
    double result = seconds;
    const int32 index = current.load(std::memory_order_acquire);
    // A negative index means that there is no list to search, and the time is returned unchanged.
    if (index >= 0)
        for (const QebTimeSegment& segment : lists[index])
            if (segment.start + segment.offset <= seconds && seconds <= segment.end + segment.offset)
            {
                // Segment bounds are in project time and the offset leads to engine time. A
                // segment from 2 to 6 with offset 5 covers engine times 7 to 11, so 10 maps to 5.
                // Both ends are included, and at a shared boundary the first segment wins.
                result = seconds - segment.offset;
                break;
            }
    busy.store(false, std::memory_order_release);
    return result;
}

void QebContextSource::refresh(double seconds)
{
    if (!feed) return;
    // Tracks and locators are brought up to date first, so they follow the transport even when the
    // segments are left alone below.
    feed->update();
    // Returning before lastChanges is updated matters: a change that arrives while the list is
    // busy is still noticed by the next call.
    if (busy.load(std::memory_order_seq_cst)) return;
    const uint32 changes = feed->transformerChanges();
    if (changes != lastChanges)
        lastChanges = changes;
    else if (std::fabs(seconds - lastRefresh) <= 1.5)
        return;
    // The next list is filled in full before its index is published, so mapToProject sees either
    // the old segments or the complete new ones.
    const int32 next = (current.load(std::memory_order_relaxed) + 1) % kLists;
    lists[next].clear();
    // The window reaches further than the 1.5 s that trigger a rebuild. Refreshed at 10 s it
    // covers 7 to 13 s and is kept up to 11.5 s, which leaves 1.5 s in reserve.
    feed->segments(std::max(seconds - 3.0, 0.0), seconds + 3.0, lists[next]);
    current.store(next, std::memory_order_release);
    lastRefresh = seconds;
}

// ----- QebTransportContextFeed -----

namespace
{

template <class Track>
void releaseTrack(Track*& track)
{
    if (track) track->release();
    // Clearing the pointer marks the slot as free, which is what update() tests before it retires
    // another track.
    track = nullptr;
}

} // namespace

QebTransportContextFeed::~QebTransportContextFeed()
{
    // The reader count is not consulted here, so no block may still hold a snapshot when the feed
    // is destroyed.
    releaseTrack(retiredTempo);
    releaseTrack(retiredSignature);
    if (ITempoTrack* track = tempo.exchange(nullptr)) track->release();
    if (ISignatureTrack* track = signature.exchange(nullptr)) track->release();
}

void QebTransportContextFeed::update()
{
    // A block that took its snapshot before the last exchange may still read
    // the retired tracks; a block that starts now reads the current ones.
    if (readers.load(std::memory_order_seq_cst) == 0)
    {
        releaseTrack(retiredTempo);
        releaseTrack(retiredSignature);
    }
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return;
    leftLocator.store(transport->getLeftLocator().seconds(), std::memory_order_relaxed);
    rightLocator.store(transport->getRightLocator().seconds(), std::memory_order_relaxed);
    // A new track waits while the one it would retire cannot go yet.
    ITempoTrack* newTempo = transport->getTempoTrack();
    // The getter's reference is either kept by the exchange or given back here. If B replaces A, A
    // waits in the retired slot until a later call finds no readers. If C turns up before that, it
    // is released and fetched again by the next call.
    if (newTempo == tempo.load() || retiredTempo)
        releaseTrack(newTempo);
    else
        retiredTempo = tempo.exchange(newTempo);
    ISignatureTrack* newSignature = transport->getSignatureTrack();
    if (newSignature == signature.load() || retiredSignature)
        releaseTrack(newSignature);
    else
        retiredSignature = signature.exchange(newSignature);
}

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

bool QebTransportContextFeed::snapshot(QebTransportSnapshot& state) QUIVRA_NONBLOCKING
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return false;
    // The reader must be counted before the track pointers are loaded, otherwise update() could
    // release a track between the load and the count. The early return above comes before the
    // count, so a false result must not be matched by releaseSnapshot.
    readers.fetch_add(1, std::memory_order_seq_cst);
    state.sampleRate = transport->getSampleRate();
    state.transportState = transport->isOffline() ? 1 : 0;
    state.clockRunning = root && root->isRunning();
    state.cycleActive = transport->isCycleActive();
    state.recording = transport->isRecording();
    state.systemTime = Platform::monotonicNanoseconds();
    state.positionSamples = root ? root->getPosition() : 0;
    state.leftLocator = leftLocator.load(std::memory_order_relaxed);
    state.rightLocator = rightLocator.load(std::memory_order_relaxed);
    state.timeCodeRate = transport->getFramesPerSecond();
    state.timeCodeFormat = transport->getFrameRateType();
    // No reference is added to either track; the reader count alone keeps them alive, and either
    // pointer may be null.
    state.tempo = tempo.load(std::memory_order_acquire);
    state.signature = signature.load(std::memory_order_acquire);
    return true;
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void QebTransportContextFeed::releaseSnapshot(QebTransportSnapshot& state) QUIVRA_NONBLOCKING
{
    // The pointers are cleared before the count drops, since from then on update() may release the
    // tracks they named.
    state.tempo = nullptr;
    state.signature = nullptr;
    readers.fetch_sub(1, std::memory_order_seq_cst);
}

uint32 QebTransportContextFeed::transformerChanges()
{
    // refresh() only compares this for being different, so the narrowing to 32 bits does not
    // disturb it when the count wraps.
    return static_cast<uint32>(TEternalToProjectTransformer::instance().getChangeCount());
}

void QebTransportContextFeed::segments(double from, double to, std::vector<QebTimeSegment>& out)
{
    TProjectSlices slices;
    const TTimeDomain seconds(TTimeDomain::kSeconds, 1.0);
    // On failure nothing is appended. As refresh() has emptied the list beforehand, it then
    // publishes an empty one, and times pass through unmapped.
    if (!TEternalToProjectTransformer::instance().getSlices(from, to, seconds, slices)) return;
    for (int32 i = 0; i < slices.count(); ++i)
    {
        const TProjectSlice& slice = *slices.at(i);
        // Growing the vector may allocate memory, which is acceptable because this runs from
        // refresh() and not from fill().
        out.push_back({slice.projectStart, slice.projectEnd, slice.offset});
    }
}
