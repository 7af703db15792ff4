// The recorder operations of the audio track: what the channel tells the
// track about its takes becomes a clip in the pool and events on the track.
//
// The channel calls from its recording side (the transport's commands, the
// recorder thread). There only frames and positions are handled: the take's
// start, its pre-record shift and its stop are posted through the messenger
// and turned into model work on the GUI thread, under the document's write
// access, because they add clips to the pool, perform commands and join the
// project's record macro. The recorded samples go straight to the waveform
// image writer under `recordLock`. Lock order: the document, then
// `recordLock`; the recorder thread takes only `recordLock`.

#include "audio/tracks/maudiotrack.h"

#include "audio/events/maudioevent.h"
#include "audio/events/mregionmarker.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimagewriter.h"
#include "audio/events/paudiosegment.h"
#include "audio/streams/audiocluster.h"
#include "audio/tracks/audiotakeplan.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "base/threads/flock.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mwriteaccess.h"
#include "model/contexts/mcontext.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transportdevices/transportdevice.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

// Shared by the event names and the region marker names, so both sides of a cycle recording read
// alike; untranslated, 3 gives "Take 3".
UTranslatedString gTakeFormat(u"Take %d");

// The messages that carry the channel's news to the GUI thread.
constexpr const char8* kStartMessage = "Audio Record Start";
// The one message whose "Seconds" value is read; start and stop carry it as 0.0.
constexpr const char8* kShiftMessage = "Audio Record Shift";
constexpr const char8* kStopMessage = "Audio Record Stop";

// The receiver of those messages: one for the run, so that nothing needs to
// cancel them; the message holds the track and the segment.
class RecordPostReceiver final : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    bool notify(FMessage& message) override
    {
        // A message without a track, or with an object of another class, is reported as not
        // handled and no recorder operation runs.
        CmObject* object = message.getObject("Track");
        if (!object || !object->isA("MAudioTrack")) return false;
        auto* track = static_cast<MAudioTrack*>(object);
        // Null when the sender attached no segment. For a stop that is meaningful: stopRecording
        // treats a null segment as a cancelled take.
        auto* segment = static_cast<PAudioSegment*>(message.getObject("Segment"));
        if (message.isMessage(kStartMessage))
            track->startRecording(segment);
        else if (message.isMessage(kShiftMessage))
        {
            double seconds = 0.0;
            message.getFloat("Seconds", seconds);
            track->shiftRecording(seconds);
        }
        else if (message.isMessage(kStopMessage))
            track->stopRecording(segment);
        return true;
    }
};

RecordPostReceiver& postReceiver()
{
    // Created at the first call and never deleted, so no destructor at exit can take the receiver
    // away from a message that is still waiting.
    static RecordPostReceiver* receiver = new RecordPostReceiver;
    return *receiver;
}

void setTakeName(MAudioEvent* event, int32 number)
{
    // Zero and negative numbers mean "not a numbered take" and clear the description, so an event
    // that was named during the recording can lose its name again at the stop.
    if (number <= 0)
    {
        event->setDescription(u"");
        return;
    }
    FString text;
    text.printf(gTakeFormat.getText(), number);
    event->setDescription(text.text16());
}

TransportDevice* transport()
{
    return TransportDevice::getInstance();
}

double transportOffset()
{
    // Without a transport device the offset is 0.0, and origin times are then plain project
    // positions.
    TransportDevice* device = transport();
    return device ? device->getProjectStart().seconds() : 0.0;
}

// Seconds into the clip's own domain, from the file's first frame.
double toClipDomain(PAudioClip* clip, double seconds)
{
    return TTimeDomain::convert(TTimeDomain::secondsDomain, clip->getDomain(), seconds);
}

} // namespace

// ---------------------------------------------------------------------------
// The channel's side

namespace
{
// False without a messenger: the caller then does the work itself.
bool post(MAudioTrack* track, const char8* name, PAudioSegment* segment, double seconds)
{
    FMessenger* messenger = FMessenger::instance();
    if (!messenger) return false;
    auto* message = new FMessage(name);
    message->setObject("Track", track, 2);
    // A null segment is left out rather than stored, which is how a cancelled stop keeps its
    // meaning on the way to the GUI thread.
    if (segment) message->setObject("Segment", segment, 2);
    message->setFloat("Seconds", seconds);
    // Nothing here releases the message after it is posted; the receiver gets it later, so the
    // caller must not expect the model work to be done when post returns.
    messenger->postMessage(static_cast<CmObject*>(&postReceiver()), message, false);
    return true;
}
} // namespace

void MAudioTrack::takeStarted(PAudioSegment* segment)
{
    // When nothing can be posted, the work runs at once on the calling thread. The result of
    // startRecording is dropped either way, so the channel does not learn that a start was
    // refused.
    if (!post(this, kStartMessage, segment, 0.0)) startRecording(segment);
}

void MAudioTrack::setStartOffset(double seconds)
{
    if (!post(this, kShiftMessage, nullptr, seconds)) shiftRecording(seconds);
}

void MAudioTrack::samplesRecorded(float** buffers, int32 frames)
{
    // Not posted: the samples are copied out of the caller's buffers before this returns, so the
    // buffers need to stay valid only for the call.
    appendRecordImage(buffers, frames);
}

void MAudioTrack::refresh()
{
    // Not posted either. updateRecording takes the document's write access on the calling thread,
    // so this must not be called from the recorder thread.
    updateRecording();
}

void MAudioTrack::takeFinished(PAudioSegment* segment)
{
    // The segment may be null here; that cancels the take but still runs the full stop.
    if (!post(this, kStopMessage, segment, 0.0)) stopRecording(segment);
}

// ---------------------------------------------------------------------------
// The five recorder operations (GUI thread but appendRecordImage)

bool MAudioTrack::startRecording(PAudioSegment* source)
{
    MTrackEvent* trackEvent = getTrackEvent();
    MDataNode* node = trackEvent ? trackEvent->getChildNode() : nullptr;
    MRoot* root = getRoot();
    // The document comes before `recordLock`, as in the other model operations here. The locals
    // are destroyed in reverse, so `recordLock` is given back first.
    MWriteAccess access(node);
    FGuard guard(recordLock);
    // A second start during a take is refused before any field is touched, so the running take
    // keeps its event, context and macro.
    if (recordEvent || recordContext) return false;
    if (!source || !node || !root) return false;
    recordContext = MContext::createContext(node);
    if (!recordContext) return false;
    // Kept as a plain pointer with no reference taken: the segment has to outlive the recording.
    // stopRecording and updateRecording read its start from here.
    recordSource = source;
    lastRecordedEvent = nullptr;
    const double punchIn = source->getStart();

    // Stays null when the segment has no stream or one that is neither an AudioFile nor an
    // AudioCluster; the start then fails below.
    PAudioClip* clip = nullptr;
    if (AudioStream* stream = source->getStream())
    {
        if (stream->isA("AudioFile"))
            clip = new PAudioClip(static_cast<AudioFile*>(stream));
        else if (stream->isA("AudioCluster"))
        {
            clip = new PAudioClip;
            clip->setCluster(stream, false);
        }
    }
    if (!clip)
    {
        // Undoes what was set so far. A context left behind would make the check at the top refuse
        // the next start and make isRecording report a take.
        recordSource = nullptr;
        recordContext->releaseRef();
        recordContext = nullptr;
        return false;
    }
    clip->setMediaFlags(0x1 | PMediaDescriptor::kMediaRecordPending);
    if (PPool* pool = PPool::of(root)) pool->insertMedium(clip);

    auto* event = new MAudioEvent(clip);
    // Copied once for each take, so switching the preference during a recording takes effect only
    // with the next one.
    recordFlags = isCreateImagesDuringRecord() ? kRecordWriteImage : 0;
    if ((recordFlags & kRecordWriteImage) != 0)
        if (PAudioImage* image = clip->getImage(false))
            if (AudioImageWriter* writer = image->getRecordWriter()) writer->start();
    // From here on the other operations see a recording, though only once the lock is released;
    // appendRecordImage therefore finds the image writer already started.
    recordEvent = event;

    TransportDevice* device = transport();
    const double left = device ? device->getCycleLeft() : 0.0;
    const double right = device ? device->getCycleRight() : 0.0;
    // The lap of the punch-in is the baseline: updateRecording renames and moves the event only
    // when the lap number rises above it. With the cycle off it is 0.
    recordLap = device && device->isCycleActive() ? cycleLapOf(punchIn, left, right) : 0;

    // The event begins with length zero at the punch-in and is in place before it is inserted;
    // updateRecording then stretches it to the transport position.
    recordContext->moveEventTo(event, punchIn, false);
    recordContext->setEventLength(event, 0.0);
    // The event, and the track event further down, stay locked for the length of the take;
    // buildTakes unlocks both.
    event->setLockFlag(MEvent::kLocked, true);
    event->setPriority(static_cast<int32>(node->nextZOrder()));
    if (MEvent* track = recordContext->getTrack(); track && track->isTrack())
    {
        auto* owner = static_cast<MTrackEvent*>(track);
        event->setVertical(owner->nextFreeLane(event, recordContext));
        owner->setLockFlag(MEvent::kLocked, true);
    }
    recordMacro = root->getRecordMacro(true);
    // This extra reference belongs to `recordEvent`. It keeps the event alive even if the node
    // lets it go in a discard, and stopRecording releases it.
    event->retain();
    auto* insert = new MInsertCommand(event, node);
    MCommand::perform(insert);
    // Exactly one of the two happens: the record macro takes over the command, or the command's
    // creation reference is released here.
    if (recordMacro) recordMacro->add(insert);
    else insert->releaseRef();
    // The creation reference goes last, after the pool and the event have been given the clip.
    clip->releaseRef();
    return true;
}

void MAudioTrack::shiftRecording(double seconds)
{
    MWriteAccess access(recordContext ? recordContext->getContentNode() : nullptr);
    FGuard guard(recordLock);
    // A shift that arrives before the start or after the stop has no effect.
    if (!recordEvent || !recordContext) return;
    // Shifts add up: 0.5 and then 0.25 leave the offset 0.75 higher. Start and length of the event
    // stay as they are.
    recordContext->setEventOffset(recordEvent, recordContext->getEventOffset(recordEvent) + seconds);
}

void MAudioTrack::appendRecordImage(float** data, int32 frames)
{
    // Only `recordLock` is taken. Asking for the document here as well would reverse the lock
    // order and could deadlock against a start or stop.
    FGuard guard(recordLock);
    if ((recordFlags & kRecordWriteImage) == 0 || !recordEvent || !data || frames <= 0) return;
    PAudioClip* clip = recordEvent->getAudioClip();
    PAudioImage* image = clip ? clip->getImage() : nullptr;
    AudioImageWriter* writer = image ? image->getRecordWriter() : nullptr;
    if (!writer || writer->hasFailed()) return;
    int32 channels = 0;
    // The channel count is found by looking for the first null pointer, up to 16. With fewer than
    // 16 channels the array must therefore end in a null entry.
    while (channels < 16 && data[channels])
        ++channels;
    if (channels == 0) return;
    // One buffer for each calling thread, kept between calls, so memory is allocated only when a
    // block is larger than those before it.
    thread_local std::vector<float> imageScratch;
    imageScratch.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    // Turns separate channel buffers into interleaved samples: with two channels, frame 3 of
    // channel 1 lands at index 3 * 2 + 1 = 7.
    for (int32 f = 0; f < frames; ++f)
        for (int32 c = 0; c < channels; ++c)
            imageScratch[static_cast<size_t>(f * channels + c)] = data[c][f];
    writer->add(imageScratch.data(), frames);
}

void MAudioTrack::updateRecording()
{
    MWriteAccess access(recordContext ? recordContext->getContentNode() : nullptr);
    FGuard guard(recordLock);
    // Any refresh outside a recording ends here, so the channel may keep calling after the stop.
    if (!recordEvent || !recordContext || !recordSource) return;
    PAudioClip* clip = recordEvent->getAudioClip();
    MDataNode* node = recordContext->getContentNode();
    if ((recordFlags & kRecordWriteImage) != 0 && clip)
        if (PAudioImage* image = clip->getImage())
            if (AudioImageWriter* writer = image->getRecordWriter())
            {
                // The count is compared around the flush so that the clip announces a change only
                // when new frames really came in.
                const int64 before = writer->getFramesAdded();
                writer->flush();
                if (writer->getFramesAdded() > before)
                {
                    clip->setFlags(PAudioClip::kClipAudioChanged | PAudioClip::kClipImageReady);
                    clip->changed(1);
                }
            }
    // Once the channel has fixed the end of the take, the event must no longer grow with the
    // transport. The waveform above is still flushed, since samples may have arrived meanwhile.
    if (Veltraxon::IAudioChannel* channel = getAudioChannel(); channel && channel->isTakeEndFixed()) return;

    TransportDevice* device = transport();
    // Without a device the event's own end stands in, so the comparison at the bottom finds
    // nothing to extend.
    double now = device ? device->getPosition() : recordContext->getEventEnd(recordEvent);
    if (MEvent* track = recordContext->getTrack(); track && track->isTrack())
        recordEvent->setVertical(static_cast<MTrackEvent*>(track)->nextFreeLane(recordEvent, recordContext));

    const double left = device ? device->getCycleLeft() : 0.0;
    const double right = device ? device->getCycleRight() : 0.0;
    const double cycle = right - left;
    if (device && device->isCycleActive() && cycle > 0.0)
    {
        const int32 laps = cycleLapOf(now, left, right);
        // Runs once when a new lap begins; refreshes within the same lap skip it.
        if (laps > recordLap)
        {
            recordLap = laps;
            double s = recordSource->getStart();
            // The whole cycles between the left locator and the punch-in. With left 10, right 14
            // and a start at 19, k is trunc(9 / 4) = 2 and s folds back to 11. A start before the
            // left locator gives no positive k and stays unfolded.
            const double k = std::trunc((s - left) / cycle);
            if (k > 0.0) s -= k * cycle;
            // The lap that counts as take 1. A punch-in inside a cycle makes only a partial lap,
            // so counting begins with the next: s = 11 gives 2 + 1 = 3, and lap 3 is "Take 1".
            // Starting at 18 folds to exactly 10, so first is 2 and lap 3 is already "Take 2".
            const int32 first = static_cast<int32>(std::max(k, 0.0)) + (s > left ? 1 : 0);
            setTakeName(recordEvent, laps - first + 1);
            const double a = recordContext->getEventStart(recordEvent);
            // How far the event's audio moves on at the wrap. With left 10 and right 14, an event
            // starting at 11 moves to 10 and its offset grows by 14 - 11 = 3. One starting at 10,
            // or at 8 before the cycle, keeps its start and gains a full cycle of 4.
            double shift = cycle;
            if (a > left)
            {
                shift = right - a;
                recordContext->moveEventTo(recordEvent, left, false);
            }
            // After a wrap the event covers the cycle up to the right locator instead of growing
            // again from the left.
            if (right > a) recordContext->setEventEnd(recordEvent, right);
            recordContext->setEventOffset(recordEvent, recordContext->getEventOffset(recordEvent) + shift);
            if (node)
            {
                node->setFlags(MDataNode::kChangeContent);
                node->changed(1);
            }
        }
        // Done at every refresh, not only at a new lap: with a cycle of 4, position 19 in lap 2
        // becomes 11, which can be compared with the event's end.
        if (laps > 0) now -= laps * cycle;
    }
    if (clip)
        if (auto* cluster = clip->getClusterObject()) cluster->syncLengthWithFile();
    // The event only grows here. After a wrap it already reaches the right locator, so a folded
    // position inside the cycle changes nothing and announces nothing.
    if (now > recordContext->getEventEnd(recordEvent))
    {
        recordContext->setEventEnd(recordEvent, now);
        if (node)
        {
            node->setFlags(MDataNode::kChangeContent);
            node->changed(1);
        }
    }
}

// What stop works with, under the document and `recordLock`.
class MAudioTrackRecording
{
public:
    // Steps 2 to 13 of a stop: the result event, or null.
    static MAudioEvent* buildTakes(MAudioTrack& track, PAudioSegment* source, bool cancelled, bool& madeTakes);
    // Drops the recording event and its clip.
    static void discard(MAudioTrack& track);
    // A new event of the recording's clip, inserted by a performed command
    // that joins the record macro.
    static MAudioEvent* addTake(MAudioTrack& track, int32 lane);
    // Finishes the stop after buildTakes: removes overlaps in replace mode, announces the node's
    // changes and gives up the record macro. It needs `recordContext`, which must not be released
    // before.
    static void commit(MAudioTrack& track, MAudioEvent* result, bool madeTakes);
    // Takes a result that is not null; stopRecording checks that.
    static void snap(MAudioEvent* result, MContext& context);
};

MAudioEvent* MAudioTrackRecording::addTake(MAudioTrack& track, int32 lane)
{
    MContext* context = track.recordContext;
    MDataNode* node = context->getContentNode();
    // Each take plays the recording's one clip; the takes differ only in start, length and offset,
    // which the caller sets after the insertion.
    auto* take = new MAudioEvent(track.recordEvent->getAudioClip());
    take->setPriority(static_cast<int32>(node->nextZOrder()));
    take->setSelected(true);
    take->setVertical(lane);
    auto* insert = new MInsertCommand(take, node);
    MCommand::perform(insert);
    if (track.recordMacro)
        track.recordMacro->add(insert);
    else
        insert->releaseRef();
    // No reference for the caller: buildTakes uses the pointer and does not release it.
    return take;
}

void MAudioTrackRecording::discard(MAudioTrack& track)
{
    MAudioEvent* event = track.recordEvent;
    MDataNode* node = track.recordContext->getContentNode();
    PAudioClip* clip = event->getAudioClip();
    // Held across the removal, because the clip is still needed for the pool after its event has
    // left the node.
    if (clip) clip->retain();
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
    // The node gives its reference back as the event leaves; the insert
    // command still holds one, and withdrawing the command releases it.
    const bool removed = accessor && accessor->remove(event);
    if (accessor) accessor->releaseRef();
    if (removed)
    {
        if (clip && track.getRoot() && PPool::of(track.getRoot())) PPool::of(track.getRoot())->removeFromTree(clip);
        // Without this the insert command would stay in the macro, and redoing the recording could
        // bring the discarded event back.
        if (track.recordMacro)
            for (int32 i = 0; i < track.recordMacro->countCommands(); ++i)
            {
                MCommand* command = track.recordMacro->commandAt(i);
                if (command->isA("MInsertCommand") && static_cast<MInsertCommand*>(command)->getEvent() == event)
                {
                    track.recordMacro->removeCommand(command);
                    // An event has one insert command, and the loop must not go on with an index
                    // into a list that has just become shorter.
                    break;
                }
            }
    }
    if (clip) clip->releaseRef();
}

MAudioEvent* MAudioTrackRecording::buildTakes(MAudioTrack& track, PAudioSegment* source, bool cancelled,
                                              bool& madeTakes)
{
    madeTakes = false;
    MAudioEvent* event = track.recordEvent;
    MContext* context = track.recordContext;
    MDataNode* node = context->getContentNode();
    PAudioClip* clip = event->getAudioClip();
    TransportDevice* device = TransportDevice::getInstance();

    // The plan is computed from the segment and the transport, not from the event, whose start and
    // offset updateRecording may have changed at each lap.
    AudioTakePlan::Input input;
    input.punchIn = source->getStart();
    input.punchOut = source->getEnd();
    input.preRecord = source->getOffset();
    input.cycleActive = device && device->isCycleActive();
    input.left = device ? device->getCycleLeft() : 0.0;
    input.right = device ? device->getCycleRight() : 0.0;
    input.cycleMode = device ? device->getCycleRecordMode() : AudioTakePlan::kMix;
    input.cancelled = cancelled;

    // The clip becomes what the segment plays; the event is placed.
    if (clip) source->setStream(clip->getCluster());
    // The same test as in commit. In replace mode the takes start at lane 0, since the events they
    // overlap are removed afterwards; otherwise a free lane is looked for.
    const bool replace = device && device->getRecordMode() == 2;
    int32 lane = 0;
    MTrackEvent* owner = nullptr;
    if (MEvent* trackEvent = context->getTrack(); trackEvent && trackEvent->isTrack())
        owner = static_cast<MTrackEvent*>(trackEvent);
    if (!replace && owner) lane = owner->nextFreeLane(event, context);
    event->setVertical(lane);
    event->setLockFlag(MEvent::kLocked, false);
    event->setSelected(true);
    if (owner) owner->setLockFlag(MEvent::kLocked, false);
    if (node) node->setFlags(MDataNode::kChangeContent);

    int64 frames = 0;
    if (clip)
    {
        // The order matters: the length is brought up to date and the clip finishes its recording
        // before the frames are counted, because the plan decides on that count.
        if (auto* cluster = clip->getClusterObject()) cluster->syncLengthWithFile();
        clip->postRecord();
        frames = clip->getFrameCount();
        input.clipLength = TTimeDomain::convert(clip->getDomain(), TTimeDomain::secondsDomain,
                                                static_cast<double>(frames));
    }
    // A clip without frames, or no clip at all, reaches the plan as "no frames".
    input.hasFrames = frames > 0;
    const AudioTakePlan plan = AudioTakePlan::compute(input);
    // The file's start on the project's time scale: a file start of 5 with a project start of 3600
    // gives 3605.
    if (clip) clip->setOriginTime(plan.fileStart + transportOffset());

    // `result` is null and `madeTakes` still false on this path, so commit removes no overlaps.
    if (plan.kind == AudioTakePlan::kDiscard)
    {
        discard(track);
        return nullptr;
    }
    if (node) node->setFlags(MDataNode::kChangeContent | MDataNode::kChangeMembers);
    MAudioEvent* result = nullptr;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
    // Stays false when the plan has no piece for the recording event, or no pieces at all; the
    // event is then discarded at the end, after addTake has had its last use of the event's clip.
    bool eventPlaced = false;
    for (const AudioTakePlan::Piece& piece : plan.pieces)
    {
        MAudioEvent* target = event;
        if (piece.usesRecordEvent)
        {
            // Re-sorted: out of the node's order and back in at its new start.
            MEventCarrier carrier(event);
            // If the event cannot be taken out, it is still placed by the calls below but not
            // inserted a second time.
            const bool out = accessor && carrier.remove(*accessor);
            context->moveEventTo(event, piece.start, false);
            context->setEventLength(event, piece.length);
            context->setEventOffset(event, piece.fileOffset);
            if (out) carrier.insert(*accessor);
            eventPlaced = true;
        }
        else
        {
            // The lane is the base lane plus the piece's step: base 2 and step 1 give lane 3.
            target = addTake(track, lane + piece.laneStep);
            context->moveEventTo(target, piece.start, false);
            context->setEventLength(target, piece.length);
            context->setEventOffset(target, piece.fileOffset);
            if (accessor)
            {
                // addTake inserts the event before it has a position, so it is taken out and put
                // back to be sorted by its real start.
                MEventCarrier carrier(target);
                if (carrier.remove(*accessor)) carrier.insert(*accessor);
            }
        }
        target->setVertical(lane + piece.laneStep);
        setTakeName(target, piece.takeNumber);
        // If several pieces were marked, the last one would win; with none marked the result stays
        // null even though takes exist, which is why `madeTakes` is reported separately.
        if (piece.isResult) result = target;
        if (plan.kind == AudioTakePlan::kCycle) madeTakes = true;
    }
    if (accessor) accessor->releaseRef();
    if (clip && !plan.regions.empty())
        if (MAccessor* regions = clip->createAccessor(MAccessor::kWrite))
        {
            for (const AudioTakePlan::Region& region : plan.regions)
            {
                FString name;
                name.printf(gTakeFormat.getText(), region.takeNumber);
                auto* marker = new MRegionMarker(name.text16());
                marker->setLockFlag(MEvent::kLocked, true);
                marker->setStart(toClipDomain(clip, region.fileStart));
                // The length is the difference of two converted positions, not a converted length,
                // because the domain conversion applies to positions in the clip. Regions that
                // meet in seconds therefore also meet in the clip's domain.
                marker->setLength(toClipDomain(clip, region.fileStart + region.length) -
                                  toClipDomain(clip, region.fileStart));
                // The same for every region, since all laps sound from the left locator: left 10
                // and a project start of 3600 give 3610.
                marker->setOrigin(input.left + transportOffset());
                // Only a refused marker is released here; an accepted one belongs to the clip's
                // regions.
                if (!regions->insert(marker)) marker->releaseRef();
            }
            regions->releaseRef();
        }
    // Every piece took its place: a recording event no piece used goes.
    if (!eventPlaced) discard(track);
    return result;
}

void MAudioTrackRecording::commit(MAudioTrack& track, MAudioEvent* result, bool madeTakes)
{
    TransportDevice* device = TransportDevice::getInstance();
    MContext* context = track.recordContext;
    if (context && (result || madeTakes) && device && device->getRecordMode() == 2)
    {
        auto* removal = new MRemoveOverlapsPostCommand(context, result ? result : track.recordEvent);
        MCommand::perform(removal);
        // A removal that can be undone joins the macro, so one undo step takes back the recording
        // and restores what it replaced.
        if (removal->isUndoable() && track.recordMacro)
            track.recordMacro->add(removal);
        else
            removal->releaseRef();
    }
    // buildTakes only sets the node's change flags; this single call announces them after all
    // pieces are in place.
    if (context && context->getContentNode()) context->getContentNode()->changed(1);
    if (track.recordMacro)
    {
        if (MRoot* root = track.getRoot())
            root->releaseRecordMacro(track.recordMacro);
        else
            track.recordMacro->releaseRef();
    }
    // Cleared in both cases, so the next start asks the root for a macro again.
    track.recordMacro = nullptr;
}

void MAudioTrackRecording::snap(MAudioEvent* result, MContext& context)
{
    // No project window answers "Record Snap" yet: the distance is -1.0, so
    // the event snaps at its start.
    const double distance = -1.0;
    // Compared with -1.0, even a result of length zero passes the test.
    if (context.getEventLength(result) > distance) result->setSnapPosition(distance);
}

void MAudioTrack::stopRecording(PAudioSegment* source)
{
    MWriteAccess access(recordContext ? recordContext->getContentNode() : nullptr);
    FGuard guard(recordLock);
    // Noted before `source` is replaced by the recording's own segment, after which the two cases
    // could no longer be told apart.
    const bool cancelled = source == nullptr;
    if (!source) source = recordSource;
    // With neither a segment given nor one recorded there is nothing to stop, so a repeated cancel
    // is harmless to the state.
    if (!source) return;
    // Keeps the segment alive until the end of this method, also after `recordSource` is cleared.
    source->retain();
    TransportDevice* device = TransportDevice::getInstance();
    // A cancelled take was given no end by the channel, so the transport position becomes its
    // punch-out. It must be set before buildTakes reads the segment's end.
    if (cancelled && device) source->setEnd(device->getPosition());
    MAudioEvent* result = nullptr;
    bool madeTakes = false;
    if (recordEvent && recordContext)
        result = MAudioTrackRecording::buildTakes(*this, source, cancelled, madeTakes);
    // The node holds what stays; a discarded event goes with this reference.
    if (recordEvent) recordEvent->releaseRef();
    recordEvent = nullptr;
    recordSource = nullptr;
    MAudioTrackRecording::commit(*this, result, madeTakes);
    // Not held: the pointer is valid only as long as the node or a command keeps the event. It is
    // null after a discarded take.
    lastRecordedEvent = result;
    if (result && recordContext) MAudioTrackRecording::snap(result, *recordContext);
    // Released last, because commit and snap still work with it; from here on isRecording reports
    // false and a new start is accepted.
    if (recordContext) recordContext->releaseRef();
    recordContext = nullptr;
    source->releaseRef();
}
