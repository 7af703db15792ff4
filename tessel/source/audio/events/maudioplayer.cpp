/*
 * Turns audio events into playback segments and hands them on with overlaps resolved. A collector
 * calls collectTree, whose walk brings audio events to playEvent; that computes whole-frame
 * positions, makes a segment and sorts it into the queue. A reader from createFlatReader then
 * drains the queue, and the collector passes the segments to a receiver or an output queue. The
 * queue is shared by all these steps and is emptied before and after a collection. Lookups
 * repeated for many events are cached while collectDepth is above zero and dropped when the
 * outermost collectTree ends.
 */
#include "audio/events/maudioplayer.h"

#include "audio/events/eventplaybackstream.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiosegment.h"
#include "audio/streams/acrossfadestream.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiocurvestream.h"
#include "audio/warp/clustersegmentsplitter.h"
#include "base/object/fseam.h"
#include "model/audio/mautofadesetting.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposeplayer.h"

#include <algorithm>
#include <atomic>

namespace
{

std::atomic<MAudioPlayer::FlatReaderMaker> flatReaderMaker{nullptr};

// The queue as it stands, when no flat transformer is installed.
class QueueReader final : public IAudioFlatReader
{
public:
    explicit QueueReader(MAudioPlayer& player) : player(player) {}
    PAudioSegment* nextSegment() override { return player.takeFirst(); }

private:
    MAudioPlayer& player;
};

// The flattened segments split per cluster segment (option 0x0200): what
// the collector then reads plays plain streams, each at its own place.
class SplitReader final : public IAudioFlatReader
{
public:
    SplitReader(IAudioFlatReader* flat, double sampleRate) : source{flat}, splitter(&source, sampleRate) {}
    // The reader passed in is owned from here on, so collectRange deletes just the outermost
    // reader.
    ~SplitReader() override { delete source.flat; }
    PAudioSegment* nextSegment() override { return splitter.next(); }

private:
    struct Source final : IAudioSegmentSource
    {
        explicit Source(IAudioFlatReader* flat) : flat(flat) {}
        PAudioSegment* nextSegment() override { return flat->nextSegment(); }
        // The flattened reading passes once; nothing to start again.
        void rewind() override {}
        IAudioFlatReader* flat;
    };

    // Declared before the splitter, and therefore constructed first, because the splitter is given
    // its address.
    Source source;
    ClusterSegmentSplitter splitter;
};

MAudioEvent* asAudioEvent(MEvent* event)
{
    return event && event->isA("MAudioEvent") ? static_cast<MAudioEvent*>(event) : nullptr;
}

// The context of the content of `target`, searched from `parent` down
// through container parts and tracks; one reference for the caller.
MPlayContext* findContextOf(MPlayContext& parent, MEvent* target)
{
    MDataNode* node = parent.getContentNode();
    if (!node) return nullptr;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    if (!accessor) return nullptr;
    MPlayContext* found = nullptr;
    for (accessor->first(); !found && !accessor->isDone();)
    {
        MEvent* event = accessor->next();
        // Identity is tested before any descent, and the loop stops at the first hit, so found is
        // assigned at most once with a context.
        if (event == target)
            found = new MPlayContext(parent, event);
        else if ((event->isTrack() || (event->isPart() && event->isContainerPart())) && event->getChildNode())
        {
            MPlayContext child(parent, event);
            found = findContextOf(child, target);
        }
    }
    accessor->releaseRef();
    return found;
}

} // namespace

// The key is built in 16-bit steps, vertical position above priority, with the owning track's pair
// above the event's. An event with vertical 2 and priority 3 has the event key 2 * 65536 + 3 =
// 131075. On a track that value fills the low half below the track's own pair; under another owner
// it moves up 32 bits, so the event's vertical takes the place of the track's. The sums are
// unsigned so that negative values wrap in a defined way: priority -1 with vertical 2 gives
// 131071, just below priority 0.
int64 audioSegmentPrecedence(MContext& context, MEvent* event)
{
    const auto eventKey = (static_cast<uint64>(static_cast<int64>(event->getVertical())) << 16) +
                          static_cast<uint64>(static_cast<int64>(event->getPriority()));
    MEvent* owner = context.getOwner();
    if (owner && owner->isTrack())
        return static_cast<int64>((static_cast<uint64>(static_cast<int64>(owner->getVertical())) << 48) +
                                  (static_cast<uint64>(static_cast<int64>(owner->getPriority())) << 32) +
                                  eventKey);
    return static_cast<int64>(eventKey << 32);
}

// ---------------------------------------------------------------------------
// MAudioPlayer

MAudioPlayer::MAudioPlayer() = default;

// The queue, the list of stream owners and the pass caches start empty in the copy, so its
// destructor detaches just the streams it attached itself.
MAudioPlayer::MAudioPlayer(const MAudioPlayer& other)
    : MPlayer(other), PFlatTransformer::EventSource(), sampleRate(other.sampleRate)
{
}

MAudioPlayer::~MAudioPlayer()
{
    while (!streamOwners.isEmpty())
    {
        // The cast holds because getEventStream appends nothing but audio events. An event whose
        // stream was found already attached by another player is not in this list and keeps it.
        auto* event = static_cast<MAudioEvent*>(streamOwners.removeFirst());
        event->removeAttribute(MAudioEvent::kPlaybackStreamId);
    }
    queue.removeAll();
}

bool MAudioPlayer::acceptsTrack(MEvent* track)
{
    return track && track->isA("MAudioTrackEvent");
}

bool MAudioPlayer::acceptsContainer(MEvent* event)
{
    if (!event) return false;
    if (event->isA("MAudioTrackEvent") || event->isA("MAudioPartEvent")) return true;
    return event->isKindOf("audio");
}

bool MAudioPlayer::playEvent(MEvent* event, MPlayContext& context, MPlayRange& /*range*/)
{
    MAudioEvent* audio = asAudioEvent(event);
    if (!audio) return false;
    PAudioSegment* segment = createSegment(context, *audio);
    if (!segment) return false;
    queueSegment(context, *audio, segment);
    // Gives back the reference from createSegment; a queued segment lives on by the queue's own.
    // The result is true even when queueSegment dropped the segment for having no length.
    segment->releaseRef();
    return true;
}

PEvent* MAudioPlayer::createItem(MPlayContext& context, MEvent* event)
{
    MAudioEvent* audio = asAudioEvent(event);
    return audio ? createSegment(context, *audio) : nullptr;
}

void MAudioPlayer::addItem(MPlayRange& /*range*/, MPlayContext& /*context*/, PEvent* item)
{
    if (item && item->getLength() > 0.0) queue.insertSorted(item);
}

void MAudioPlayer::queueSegment(MPlayContext& /*context*/, MAudioEvent& /*event*/, PAudioSegment* segment)
{
    if (segment && segment->getLength() > 0.0) queue.insertSorted(segment);
}

PAudioSegment* MAudioPlayer::takeFirst()
{
    return static_cast<PAudioSegment*>(queue.removeFirst());
}

// Feeds a flat transformer from the same queue that QueueReader drains. Both go through the
// virtual takeFirst, so an override of that changes what either one reads.
PEvent* MAudioPlayer::nextSourceEvent()
{
    return takeFirst();
}

bool MAudioPlayer::isEventPlayable(MAudioEvent& event)
{
    if (event.isMuted() && !(options & kMutedPlay)) return false;
    // Written as a negated comparison so that a volume that is not a number fails too.
    // createSegment relies on this test when it divides by the event's volume for the crossfade
    // gain.
    if (!(event.getVolume() > 0.0f)) return false;
    PAudioClip* clip = event.getAudioClip();
    if (!clip) return false;
    // Outside a collection there is no point at which a cached answer would be dropped, so the
    // clip is asked afresh.
    if (collectDepth == 0) return clip->isAvailable();
    return passClip(*clip).present;
}

MAudioPlayer::PassClip& MAudioPlayer::passClip(PAudioClip& clip)
{
    auto known = passClips.find(&clip);
    if (known == passClips.end())
    {
        known = passClips.emplace(&clip, PassClip{}).first;
        known->second.present = clip.isAvailable();
    }
    // The reference stays valid while more clips are added, since an unordered_map does not move
    // its elements when it grows; getEventStream keeps one across further calls.
    return known->second;
}

AudioStream* MAudioPlayer::getEventStream(MAudioEvent& event, MContext& context)
{
    // An attached stream is returned as it is, without a comparison with the event's present
    // settings. The destructor of the player that attached it takes it off again.
    if (auto* cached = static_cast<AudioStream*>(event.getObject(MAudioEvent::kPlaybackStreamId)))
        if (cached->isA("AudioStream")) return cached;
    PAudioClip* clip = event.getAudioClip();
    AudioStream* stream = nullptr;
    if (collectDepth > 0 && clip && clip->getCluster())
    {
        // The separate flag records that the search was made, so a null result is not searched for
        // again with every event.
        if (!passTransposeFound) passTranspose = EventPlayback::findTransposeContext();
        passTransposeFound = true;
        PassClip& known = passClip(*clip);
        // The facts are read at the first need and not in passClip, because isEventPlayable asks
        // for a partner or a muted-out neighbour without needing more than the clip's presence.
        if (!known.factsRead) known.facts = EventPlayback::ClipFacts::of(*clip);
        known.factsRead = true;
        stream = EventPlayback::createEventStream(event, context, passTranspose, known.facts);
    }
    else
        stream = EventPlayback::createEventStream(event, context);
    if (!stream) return nullptr;
    AudioStream* own = clip ? clip->getCluster() : nullptr;
    // The clip's own cluster is not attached to the event, so the event does not enter
    // streamOwners and the next call comes through here again. Without a clip, own is null and
    // cannot match.
    if (stream == own)
    {
        // The clip keeps it alive.
        stream->releaseRef();
        return stream;
    }
    // Transient (never archived); the list holds its own reference.
    event.setObject(MAudioEvent::kPlaybackStreamId, stream, 2, 1);
    stream->releaseRef();
    streamOwners.append(&event);
    return static_cast<AudioStream*>(event.getObject(MAudioEvent::kPlaybackStreamId));
}

double MAudioPlayer::sampleRateOf(MContext& context)
{
    MRoot* root = context.getRoot();
    const double rate = root ? root->getSampleRate() : 0.0;
    // The fallback covers a missing root as well as a rate of zero or less, which keeps toSeconds
    // from dividing by zero.
    return rate > 0.0 ? rate : 44100.0;
}

int64 MAudioPlayer::toFrames(double seconds) const
{
    // Uses the sampleRate member, which createSegment and the flattener's playEvent set from the
    // context first. The cast truncates toward zero: 1.75 frames become 2, but -1.75 become -1.
    return static_cast<int64>(seconds * sampleRate + 0.5);
}

double MAudioPlayer::toSeconds(int64 frames) const
{
    return static_cast<double>(frames) / sampleRate;
}

// Start and end are rounded separately, not as start plus length, so two events that share a
// boundary in seconds get the same frame there. clipStart is where frame 0 of the stream would lie
// on the timeline: start 1000 with offset 200 gives 800. Subtracting it turns a timeline position
// into a stream position.
void MAudioPlayer::computeFrames(MContext& context, MAudioEvent& event, AudioEventFrames& out)
{
    out = AudioEventFrames{};
    out.event = &event;
    out.start = toFrames(context.getEventStart(&event));
    out.end = toFrames(context.getEventEnd(&event));
    out.offset = toFrames(context.getEventOffset(&event));
    out.clipStart = out.start - out.offset;
    if (event.getFadeIn())
        out.fadeInLength = toFrames(context.eventLengthToSeconds(&event, event.getFadeInLength()));
    if (event.getFadeOut())
    {
        const double fadeStart = context.contentPositionToSeconds(
            &event, event.getOffset() + event.getLength() - event.getFadeOutLength());
        // The fade is measured back from the rounded end, so it finishes exactly there: end 5000
        // and a fade start at 4400 give 600 frames.
        out.fadeOutLength = out.end - toFrames(fadeStart);
    }
}

// Writes to a and b as well as to the region: when the fades follow the overlap both lengths are
// replaced, even if the result is false, and createSegment goes on with the new values. If a ends
// at 1000 and b starts at 900, both fades become 100 and the region is 900 to 1000. With fixed
// fades of 50 out and 200 in, it is min(950, 900) = 900 to max(1000, 1100) = 1100.
bool MAudioPlayer::crossfadeRegion(AudioEventFrames& a, AudioEventFrames& b, int64& from, int64& to)
{
    if (a.event && a.event->crossfadeFitsOverlap())
    {
        const int64 overlap = std::max<int64>(0, a.end - b.start);
        b.fadeInLength = overlap;
        a.fadeOutLength = overlap;
    }
    from = std::min(a.end - a.fadeOutLength, b.start);
    to = std::max(a.end, b.start + b.fadeInLength);
    return to - from >= kShortestCrossfade;
}

IAudioTrackPlayback* MAudioPlayer::playbackOf(MEvent* track)
{
    if (collectDepth == 0) return dynamic_cast<IAudioTrackPlayback*>(track);
    // Consecutive events mostly share a track, so one remembered cast is enough. A null outcome is
    // remembered as well, and a null track matches the initial state and gives null.
    if (track != passTrack)
    {
        passTrack = track;
        passPlayback = dynamic_cast<IAudioTrackPlayback*>(track);
    }
    return passPlayback;
}

// The steps depend on their order: the rate must be set before any frame is computed, the streams
// are placed with the event's untouched positions, and only then do the crossfades move the
// segment's start and end.
PAudioSegment* MAudioPlayer::createSegment(MPlayContext& context, MAudioEvent& event)
{
    if ((options & kMutedSkip) && event.isMuted()) return nullptr;
    sampleRate = sampleRateOf(context);

    // An event that cannot play still gets a segment, with a null stream, which holds its time
    // span and precedence. It skips the whole fade and crossfade part below.
    AudioStream* stream = isEventPlayable(event) ? getEventStream(event, context) : nullptr;
    AudioEventFrames p;
    computeFrames(context, event, p);

    PAudioSegment* segment = nullptr;
    bool leftPresent = false;
    bool rightPresent = false;
    bool fadeInMade = false;
    bool fadeOutMade = false;
    if (stream)
    {
        int64 leftShift = 0;
        int64 rightExtension = 0;
        MAudioEvent* left = event.getPrevPartner();
        if (left && isEventPlayable(*left))
        {
            leftPresent = true;
            AudioEventFrames l;
            computeFrames(context, *left, l);
            int64 from = 0;
            int64 to = 0;
            // The earlier event's segment plays the crossfade, so this one begins where the region
            // ends. With a region of 900 to 1000 and a start of 900 the shift is 100.
            if (crossfadeRegion(l, p, from, to)) leftShift = to - p.start;
        }

        ACrossfadeStream* crossfade = nullptr;
        MAudioEvent* right = event.getNextPartner();
        if (right && isEventPlayable(*right))
        {
            rightPresent = true;
            AudioEventFrames n;
            computeFrames(context, *right, n);
            int64 from = 0;
            int64 to = 0;
            if (crossfadeRegion(p, n, from, to))
            {
                AudioStream* partner = getEventStream(*right, context);
                const int64 fadeStart = p.end - p.fadeOutLength;
                // Positions inside the stream count from clipStart: an end of 1000, a fade of 100
                // and a clipStart of -200 put the crossfade at stream frame 1100. The last
                // argument is a volume ratio because the finished segment plays at this event's
                // volume: 0.5 here and 0.25 for the partner give 0.5, and 0.5 * 0.5 is the
                // partner's 0.25 again.
                crossfade = new ACrossfadeStream(stream, fadeStart - p.clipStart, event.getFadeOutCurve(),
                                                 p.fadeOutLength, partner, n.offset, right->getFadeInCurve(),
                                                 n.fadeInLength, n.start - fadeStart,
                                                 right->getVolume() / event.getVolume());
                rightExtension = to - p.end;
            }
        }

        AudioCurveStream* fadeIn = nullptr;
        // A playable partner rules out the event's own fade on that side, even when the region was
        // too narrow to make a crossfade. A fade-out stream and a crossfade therefore cannot both
        // exist.
        if (event.getFadeIn() && !leftPresent && p.fadeInLength > 0 && event.getFadeInCurve())
            fadeIn = new AudioCurveStream(stream, p.offset, event.getFadeInCurve(), p.fadeInLength);
        AudioCurveStream* fadeOut = nullptr;
        if (event.getFadeOut() && !rightPresent && p.fadeOutLength > 0 && event.getFadeOutCurve())
            fadeOut = new AudioCurveStream(stream, p.end - p.fadeOutLength - p.clipStart,
                                           event.getFadeOutCurve(), p.fadeOutLength + kFadeOutExtension);
        fadeInMade = fadeIn != nullptr;
        fadeOutMade = fadeOut != nullptr;

        if (fadeIn || fadeOut || crossfade)
        {
            // The stream may be the clip's own cluster, which other events share, so the ranges
            // are replaced in a copy; any other stream is wrapped in a new cluster.
            AudioCluster* cluster = stream->isA("AudioCluster")
                                        ? new AudioCluster(*static_cast<AudioCluster*>(stream))
                                        : new AudioCluster(stream);
            if (fadeIn) cluster->replaceRange(fadeIn->getStartFrame(), fadeIn->getFrameCount(), fadeIn);
            if (fadeOut) cluster->replaceRange(fadeOut->getStartFrame(), fadeOut->getFrameCount(), fadeOut);
            if (crossfade)
                cluster->replaceRange(crossfade->getStartPosition(), crossfade->getFrameCount(), crossfade);
            segment = new PAudioSegment(cluster);
            segment->setSourceStream(stream);
            cluster->releaseRef();
        }
        if (fadeIn) fadeIn->releaseRef();
        if (fadeOut) fadeOut->releaseRef();
        if (crossfade) crossfade->releaseRef();

        if (leftShift > 0)
        {
            // Start and offset move together, so the audio keeps its place in time: start 900 and
            // offset 200 shifted by 100 give 1000 and 300, and their difference stays 700.
            p.start += leftShift;
            p.offset += leftShift;
        }
        if (rightExtension > 0) p.end += rightExtension;
    }

    if (!(options & kNoTimeOffset))
    {
        // Rounded once and added to both ends, so the length in frames does not change. The offset
        // stays, since the content moves along.
        const int64 shift = toFrames(context.getTimeOffset());
        p.start += shift;
        p.end += shift;
    }
    // A crossfade from the left can use up the whole event. The segment may exist by now, so it
    // has to be released before leaving.
    if (p.end - p.start <= 0)
    {
        if (segment) segment->releaseRef();
        return nullptr;
    }
    if (!segment) segment = new PAudioSegment(stream);
    if (options & kRememberOwner) segment->setOwner(&event);
    segment->setStart(toSeconds(p.start));
    segment->setEnd(toSeconds(p.end));
    segment->setOffset(toSeconds(p.offset));
    segment->setPrecedence(audioSegmentPrecedence(context, &event));
    segment->setVolume(event.getVolume());

    if (!(options & kNoAutoFades) && stream)
        if (IAudioTrackPlayback* track = playbackOf(context.getTrack()))
            if (MAutoFadeSetting* settings = track->getAutoFadeSettings(); settings && settings->getFlags() != 0)
            {
                segment->setAutoFade(settings);
                // Automatic fades fill in only where the event has nothing of its own: a playable
                // partner or a drawn fade switches off the automatic one at that end. This must
                // follow setAutoFade, which brings in the settings these flags qualify.
                if (leftPresent || fadeInMade) segment->clearFlags(PAudioSegment::kAutoFadeIn);
                if (rightPresent || fadeOutMade)
                    segment->clearFlags(PAudioSegment::kAutoFadeOut | PAudioSegment::kAutoCrossFade);
            }
    return segment;
}

void MAudioPlayer::collectTree(MPlayContext& context, MEvent* event, double start, double end)
{
    MPlayRange range;
    range.start = start;
    range.end = end;
    range.continuing = 1;
    ++collectDepth;
    // A lone audio event goes straight to playEvent; anything else is walked for the events inside
    // it.
    if (asAudioEvent(event))
        playEvent(event, context, range);
    else
        walk(event, context, range);
    // Nested calls share the caches, and the outermost one clears them. They are keyed by plain
    // pointers and hold availability answers that may change between collections, so nothing may
    // outlast this point.
    if (--collectDepth == 0)
    {
        passClips.clear();
        passTrack = nullptr;
        passPlayback = nullptr;
        if (passTranspose) passTranspose->release();
        passTranspose = nullptr;
        passTransposeFound = false;
    }
}

MPlayContext* MAudioPlayer::findTrackContext(MEvent* track)
{
    MDataNode* node = track ? track->getParentNode() : nullptr;
    MRoot* root = node ? node->getRoot() : nullptr;
    if (!root) return nullptr;
    MPlayContext rootContext(root);
    return findContextOf(rootContext, track);
}

// Leftovers of an earlier collection go first. On success the caller owns the context and releases
// it after the queue has been read; on null the queue is left as it was.
MPlayContext* MAudioPlayer::collectTrackSegments(MEvent* trackEvent)
{
    MPlayContext* context = findTrackContext(trackEvent);
    if (!context) return nullptr;
    queue.removeAll();
    collectTree(*context, trackEvent, kTrackRangeStart, kTrackRangeEnd);
    return context;
}

QUIVRA_SEAM(mAudioPlayerSetFlatReaderMakerSeam, "MAudioPlayer::setFlatReaderMaker", "tessel_audio");

void MAudioPlayer::setFlatReaderMaker(FlatReaderMaker maker)
{
    mAudioPlayerSetFlatReaderMakerSeam.setInstalled(maker != nullptr);
    flatReaderMaker.store(maker);
}

MAudioPlayer::FlatReaderMaker MAudioPlayer::getFlatReaderMaker()
{
    return flatReaderMaker.load();
}

IAudioFlatReader* MAudioPlayer::createFlatReader()
{
    // One load serves both the test and the call, so a change in between cannot lead to a call
    // through null. The caller deletes the reader.
    if (FlatReaderMaker maker = flatReaderMaker.load()) return maker(*this);
    return new QueueReader(*this);
}

// ---------------------------------------------------------------------------
// Collectors

MAudioCollector::MAudioCollector()
{
    // collectRange subtracts an origin taken from getEventStart, to which no time offset was
    // added; segments carrying the offset would end up displaced by it.
    options |= MPlayer::kIgnoreEditSolo | kNoTimeOffset;
}

MAudioCollector::MAudioCollector(const MAudioCollector& other) : MAudioPlayer(other) {}

MAudioCollector::~MAudioCollector()
{
    output.removeAll();
}

// With an origin of 10 and a shift of 2, a segment from 11 to 15 moves to -1 to 3 and is trimmed
// to 0 to 3; a windowEnd of 2 cuts it to 0 to 2. The output is not emptied here, so successive
// calls gather into one queue and the result also counts what earlier calls left there.
bool MAudioCollector::collectRange(MPlayContext& context, MEvent* event, double shift, double windowEnd)
{
    if (!event || !context.getRoot()) return false;
    const double origin = context.getEventStart(event);
    queue.removeAll();
    collectTree(context, event, -kTrackRangeEnd, kTrackRangeEnd);
    IAudioFlatReader* reader = createFlatReader();
    if (options & kWarpSegments) reader = new SplitReader(reader, sampleRateOf(context));
    // Flattening sees the uncut segments, so overlaps and junctions are settled before anything is
    // moved or trimmed to the window.
    while (PAudioSegment* segment = reader->nextSegment())
    {
        segment->setStart(segment->getStart() - origin - shift);
        // A segment that ends exactly at 0 has nothing left to play and is dropped.
        bool keep = segment->getEnd() > 0.0;
        if (keep && segment->getStart() < 0.0) segment->trimStart(-segment->getStart());
        if (keep && windowEnd > 0.0)
        {
            if (segment->getStart() > windowEnd)
                keep = false;
            else if (segment->getEnd() > windowEnd)
                segment->trimEnd(segment->getEnd() - windowEnd);
        }
        if (keep) output.insertSorted(segment);
        segment->releaseRef();
    }
    delete reader;
    queue.removeAll();
    return output.count() > 0;
}

// A track without segments still counts as collected. The context is held until the reader has
// finished, and the reader goes before the queue it reads from is cleared.
bool MAudioTrackCollector::collectTrack(MEvent* trackEvent, IAudioSegmentReceiver& receiver)
{
    MPlayContext* context = collectTrackSegments(trackEvent);
    if (!context) return false;
    IAudioFlatReader* reader = createFlatReader();
    while (PAudioSegment* segment = reader->nextSegment())
    {
        receiver.addSegment(segment);
        segment->releaseRef();
    }
    delete reader;
    queue.removeAll();
    context->releaseRef();
    return true;
}

// Splits a crossfading pair into three stretches where createSegment would mix them in one stream.
// If A runs 0 to 1000 and B 900 to 2000 with fades that follow the overlap, A becomes 0 to 900, a
// piece covers 900 to 1000, and B starts at 1000 with its offset raised by 100. The time offset
// and automatic fades are not applied here.
bool MAudioTrackFlattener::playEvent(MEvent* item, MPlayContext& context, MPlayRange& /*range*/)
{
    MAudioEvent* event = asAudioEvent(item);
    if (!event) return false;
    sampleRate = sampleRateOf(context);
    const bool playable = isEventPlayable(*event);
    PAudioClip* clip = event->getAudioClip();
    AudioStream* stream = playable && clip ? clip->getCluster() : nullptr;
    AudioEventFrames p;
    computeFrames(context, *event, p);
    const int64 precedence = audioSegmentPrecedence(context, event);

    if (playable)
    {
        MAudioEvent* left = event->getPrevPartner();
        if (left && isEventPlayable(*left))
        {
            AudioEventFrames l;
            computeFrames(context, *left, l);
            int64 from = 0;
            int64 to = 0;
            if (crossfadeRegion(l, p, from, to))
            {
                p.offset += to - p.start;
                p.start = to;
            }
        }
        MAudioEvent* right = event->getNextPartner();
        if (right && isEventPlayable(*right))
        {
            AudioEventFrames n;
            computeFrames(context, *right, n);
            int64 from = 0;
            int64 to = 0;
            if (crossfadeRegion(p, n, from, to))
            {
                // Made while handling the earlier event of the pair, so each crossfade is queued
                // once; the later event just moves its start to the region's end.
                auto* piece = new PAudioSegment(stream);
                piece->setFlags(PAudioSegment::kCrossfadePiece);
                piece->setOwner(event);
                piece->setStart(toSeconds(from));
                piece->setEnd(toSeconds(to));
                piece->setOffset(0.0);
                piece->setPrecedence(precedence);
                piece->setVolume(event->getVolume());
                queue.insertSorted(piece);
                piece->releaseRef();
                p.end = from;
            }
        }
    }

    // An unplayable event is queued too, with a null stream, and so keeps its span and precedence
    // among the others.
    auto* segment = new PAudioSegment(stream);
    segment->setOwner(event);
    segment->setStart(toSeconds(p.start));
    segment->setEnd(toSeconds(p.end));
    segment->setOffset(toSeconds(p.offset));
    segment->setPrecedence(precedence);
    segment->setVolume(event->getVolume());
    queue.insertSorted(segment);
    segment->releaseRef();
    return true;
}

bool MAudioTrackFlattener::flattenTrack(MEvent* trackEvent, PEventQueue& out)
{
    MPlayContext* context = collectTrackSegments(trackEvent);
    if (!context) return false;
    IAudioFlatReader* reader = createFlatReader();
    while (PAudioSegment* segment = reader->nextSegment())
    {
        // Added to whatever the target already holds; the target's own reference keeps the segment
        // once this one is released.
        out.insertSorted(segment);
        segment->releaseRef();
    }
    delete reader;
    queue.removeAll();
    context->releaseRef();
    return true;
}
