// The audio channel's playback side: the loader over the track's playlist,
// stale ranges, the speaker set-up, the fixed insert and the messages.

#include "audio/channels/qebaudiochannel.h"

#include "audio/buffers/qebtimebuffer.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/events/paudiosegment.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qeboptrack.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "transport/time/ttime.h"
#include "transport/transformer/teternaltoprojecttransformer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// restoreSpeakerSetup writes the message under these two names and notify reads it back under
// them, so both ends change together.
constexpr const char8* kSetupBuffers = "SetupBuffers";
constexpr const char8* kChannelsKey = "Channels";
constexpr const char8* kRecordDirKey = "RecordDir";
// Above this version of a stored list the set-up belongs to a newer layout.
constexpr int64 kNewestSetupVersion = 0x5FFFFFFF;

// Slice ends to whole samples, a little away from zero so that ends just
// below a whole number still round to it.
int64 sliceSample(double value)
{
    // The bias shifts the rounding threshold: 99.4995 becomes 99.5005 and rounds to 100, and
    // -99.4995 goes to -100 in the same way. load and prefetch both round through here, so they
    // agree on where a slice begins and ends.
    return static_cast<int64>(std::round(value + (value < 0.0 ? -0.001 : 0.001)));
}

// Adds half a sample and truncates, which is the nearest sample for times from zero up: 0.00002 s
// at 48000 is 0.96, plus 0.5 is 1.46, giving sample 1.
int64 secondsToSamples(double seconds, double rate)
{
    return static_cast<int64>(seconds * rate + 0.5);
}

// `at` and `count` are frames within each buffer. A count of zero or less does nothing, so callers
// pass whatever remains without testing it, and null buffers are skipped.
void zeroFill(float** buffers, int32 channels, int64 at, int64 count)
{
    if (count <= 0) return;
    for (int32 c = 0; c < channels; ++c)
        if (buffers[c]) std::memset(buffers[c] + at, 0, static_cast<size_t>(count) * sizeof(float));
}

} // namespace

// constinit sets these ids before any dynamic initialiser runs, so start-up code in other sources
// can already compare against them.
constinit const Veltraxon::FUID Veltraxon::IAudioPlaylist::iid =
    Veltraxon::FUID::fromHex("6A1F0C3B2E9D4B17A4C85E07D2F9B361");
constinit const Veltraxon::FUID Veltraxon::IAudioRecorder::iid =
    Veltraxon::FUID::fromHex("0D5E7B92C4A14F3E9B2086D1F3A7C548");
constinit const Veltraxon::FUID Veltraxon::IAudioChannel::iid =
    Veltraxon::FUID::fromHex("B37C1E05984D4A6C8E21F6A0D95B7C13");

tresult QEBAudioChannel::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IAudioChannel::iid))
    {
        // The caller receives a reference of its own. The cast on the next line matters because
        // the class has several bases: the pointer handed out must be that of the IAudioChannel
        // part, not of the object's start.
        addRef();
        *obj = static_cast<Veltraxon::IAudioChannel*>(this);
        return Veltraxon::kResultOk;
    }
    return QEBChannel::queryInterface(queried, obj);
}

// ---------------------------------------------------------------------------
// The track's side

void QEBAudioChannel::setPlaylist(Veltraxon::IAudioPlaylist* list)
{
    // The playlist is stored before the channel becomes the loader, because readEvents answers -1
    // without one. On letting go, a loader that somebody else set is left in place.
    playlist.store(list, std::memory_order_release);
    if (list)
        setPlaybackLoader(this);
    else if (getPlaybackLoader() == this)
        setPlaybackLoader(nullptr);
    // Only drops the cached event, which belongs to the former playlist. No range is marked stale
    // here.
    invalidate(false, 0.0, 0.0);
}

void QEBAudioChannel::setRecordListener(Veltraxon::IAudioRecorder* listener)
{
    // The same lock under which notify picks the listener up. The pointer is only stored, no
    // reference is taken.
    std::lock_guard<std::mutex> guard(recordMutex);
    recordListener = listener;
}

void QEBAudioChannel::invalidate(bool markStale, double from, double to)
{
    std::lock_guard<std::mutex> guard(streamMutex);
    // The cached event is just the hint readEvents starts its search from. A load under way keeps
    // the reference it took itself, so releasing this one does not pull the event from under it.
    if (cachedEvent) cachedEvent->releaseRef();
    cachedEvent = nullptr;
    if (!markStale) return;
    // Both times zero stand for the whole timeline, not for an empty range.
    if (from == 0.0 && to == 0.0)
    {
        reloadStart = 0;
        reloadEnd = std::numeric_limits<int64>::max();
    }
    else
    {
        const double rate = effectiveRate();
        // Edits add up to one range that also covers the gaps between them. At 48000, an edit from
        // 2 s back to 1 s gives 48000 to 96000, and a later one from 4 s to 5 s widens that to
        // 48000 to 240000. The empty state, start at the maximum and end at 0, lets the first edit
        // set both ends.
        reloadStart = std::min(reloadStart, secondsToSamples(std::min(from, to), rate));
        reloadEnd = std::max(reloadEnd, secondsToSamples(std::max(from, to), rate));
    }
    // Set while the lock is held: prefetch clears the flag and empties the range under the same
    // lock, so an edit lands wholly before or wholly after that reset.
    flags.fetch_or(kReloadPending);
    // The next pass reloads the stale range, also at rest.
    QEBPreloadThread::wakeInstance();
}

void QEBAudioChannel::getStaleRange(int64& start, int64& end)
{
    std::lock_guard<std::mutex> guard(streamMutex);
    start = reloadStart;
    end = reloadEnd;
}

// ---------------------------------------------------------------------------
// The loader's side

IEternalTransformer* QEBAudioChannel::currentMapping() const
{
    // Null means the transport's own mapping applies; each caller then turns to the
    // TEternalToProjectTransformer instance.
    return playContext.load(std::memory_order_acquire);
}

// Decides whether the samples held are still right. The buffer is restarted for a changed time
// mapping or for a stale range that meets what it holds; in other cases the answer is false and
// the buffer stays as it is.
bool QEBAudioChannel::prefetch(int64 from, int64 to)
{
    takeScrubSettings();
    int64 held = 0;
    int64 heldEnd = 0;
    const bool holds = timeBuffer->getRange(held, heldEnd);
    bool reload = false;
    if (holds)
    {
        int32 stamp = -1;
        if (IEternalTransformer* context = currentMapping())
            stamp = context->getChangeCount();
        else
            stamp = TEternalToProjectTransformer::instance().getChangeCount();
        // A stamp of -1 means no mapping has been seen yet, so the first pass that finds samples
        // in the buffer only notes the count. Later differences force a restart whatever the stale
        // range says.
        if (stamp != mapStamp)
        {
            // A new mapping puts other project time behind every buffered sample.
            if (mapStamp != -1) flags.fetch_or(kReloadPending);
            reload = mapStamp != -1;
            mapStamp = stamp;
        }
    }
    if (!(flags.load() & kReloadPending)) return false;
    {
        std::lock_guard<std::mutex> guard(streamMutex);
        // The stale range counts project samples and the buffer counts running time, so the two
        // compare only after the mapping has cut the buffered range into slices. With a changed
        // mapping the comparison is pointless and skipped.
        if (holds && !reload && reloadStart < reloadEnd)
        {
            // The buffered range in project time, slice by slice.
            const TTimeDomain domain(TTimeDomain::kSamples, effectiveRate());
            TProjectSlices slices;
            IEternalTransformer* context = currentMapping();
            const bool sliced =
                context ? context->getSlices(static_cast<double>(held), static_cast<double>(heldEnd), domain,
                                             slices)
                        : TEternalToProjectTransformer::instance().getSlices(
                              static_cast<double>(held), static_cast<double>(heldEnd), domain, slices);
            // Without slices there is no telling what the buffer holds, so it is restarted.
            if (!sliced) reload = true;
            for (int32 i = 0; i < slices.count() && !reload; ++i)
            {
                const int64 start = sliceSample(slices.at(i)->projectStart);
                const int64 end = sliceSample(slices.at(i)->projectEnd);
                // Both ranges are half open: a slice starting at 96000 does not meet a stale range
                // ending at 96000.
                reload = start < reloadEnd && end > reloadStart;
            }
        }
        // The range is emptied even when nothing overlapped, since samples outside the buffer are
        // read from the playlist anew once the buffer reaches them.
        reloadStart = std::numeric_limits<int64>::max();
        reloadEnd = 0;
        flags.fetch_and(~static_cast<uint32>(kReloadPending));
    }
    if (!holds || !reload) return false;
    // Called after streamMutex is let go: readEvents locks that mutex too, and it is not
    // recursive, so a fill that loads from the playlist under it would deadlock.
    return timeBuffer->fillFresh(from, to);
}

int32 QEBAudioChannel::read(int64 position, int32 count, int32 channels, float** buffers)
{
    // The caller's buffers must match the time buffer's channel count, because load takes the
    // count from the time buffer and would index past a shorter array.
    if (channels != timeBuffer->getChannelCount()) return -1;
    const int32 result = load(position, count, buffers);
    // There is no partial success: load fills what no slice covers with silence, so the answer is
    // the full count or a negative error.
    return result < 0 ? result : count;
}

int32 QEBAudioChannel::load(int64 start, int32 count, float** buffers)
{
    const int32 channels = timeBuffer->getChannelCount();
    // The track and the time buffer change their channel counts at different moments, as
    // restoreSpeakerSetup sets the track directly but posts the buffer's change. Loads fail until
    // the two agree.
    if (!track || track->getMainOutputChannels() != channels || !buffers || count < 0) return -1;
    if (count == 0) return 0;
    const TTimeDomain domain(TTimeDomain::kSamples, effectiveRate());
    TProjectSlices slices;
    const double from = static_cast<double>(start);
    const double to = static_cast<double>(start + count);
    IEternalTransformer* context = currentMapping();
    const bool sliced = context
                            ? context->getSlices(from, to, domain, slices)
                            : TEternalToProjectTransformer::instance().getSlices(from, to, domain, slices);
    // Frames of the output already filled. Slices follow each other in running time, so each one
    // is written at `done` wherever it lies in the project.
    int64 done = 0;
    std::vector<float*> at(static_cast<size_t>(channels));
    for (int32 i = 0; sliced && i < slices.count() && done < count; ++i)
    {
        const TProjectSlice& slice = *slices.at(i);
        const int64 projectStart = sliceSample(slice.projectStart);
        int64 projectEnd = sliceSample(slice.projectEnd);
        // Cuts the last slice to the space left: for 1000 frames and two slices of 600, the second
        // is shortened to 400.
        projectEnd = std::min(projectEnd, projectStart + (count - done));
        const int64 length = projectEnd - projectStart;
        if (length <= 0) continue;
        if (slice.flags & kSilentSlice)
        {
            zeroFill(buffers, channels, done, length);
        }
        else
        {
            for (int32 c = 0; c < channels; ++c)
                at[static_cast<size_t>(c)] = buffers[c] + done;
            const int32 result = readEvents(projectStart, projectEnd, channels, at.data());
            // An error ends the load at once, with the slices before it already written to the
            // buffers.
            if (result < 0) return result;
        }
        done += length;
    }
    // What no slice covers plays nothing.
    zeroFill(buffers, channels, done, count - done);
    return 0;
}

// Walks the playlist from `from` to `to`, alternating silence for gaps with pieces of events. Each
// round either moves `position` on, asks for a further event or ends the loop.
int32 QEBAudioChannel::readEvents(int64 from, int64 to, int32 channels, float** buffers)
{
    Veltraxon::IAudioPlaylist* list = getPlaylist();
    if (!list) return -1;
    const double rate = effectiveRate();
    PAudioSegment* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(streamMutex);
        previous = cachedEvent;
        // A reference of its own, so that invalidate can drop the cached event while this load
        // still uses it as its hint.
        if (previous) previous->retain();
    }
    int64 position = from;
    int32 result = 0;
    while (position < to)
    {
        // Asked at the sample's centre: segment bounds are rounded to samples
        // below, and a segment ending on this sample's start in seconds would
        // otherwise be answered again and hide the ones after it.
        PAudioSegment* event = list->getEventAt((static_cast<double>(position) + 0.5) / rate, previous);
        // Compared before the old reference goes, while the pointer still names a living event.
        const bool same = event && event == previous;
        if (previous) previous->releaseRef();
        // The event answered comes with a reference, which passes to `previous` and is released in
        // the next round or after the loop. The cache takes a separate one.
        previous = event;
        {
            std::lock_guard<std::mutex> guard(streamMutex);
            cmHoldInstead(cachedEvent, event);
        }
        if (!event)
        {
            zeroFill(buffers, channels, position - from, to - position);
            break;
        }
        // Bounds are rounded one by one to samples, so neighbours that share a time in seconds
        // also share a sample, with neither gap nor overlap.
        const int64 start = secondsToSamples(event->getStart(), rate);
        const int64 end = secondsToSamples(event->getEnd(), rate);
        const int64 offset = secondsToSamples(event->getOffset(), rate);
        // The next event begins behind the range, so all that is left is silence.
        if (start >= to)
        {
            zeroFill(buffers, channels, position - from, to - position);
            break;
        }
        if (end <= position)
        {
            // Passed over; a playlist that answers it again has nothing more here.
            if (same)
            {
                zeroFill(buffers, channels, position - from, to - position);
                break;
            }
            // Asks again at the same position, now with the passed event as the hint. The test for
            // `same` above keeps this from looping forever.
            continue;
        }
        if (start > position)
        {
            zeroFill(buffers, channels, position - from, start - position);
            position = start;
        }
        // At least one frame, since both the event's end and `to` lie beyond `position` here; that
        // is what guarantees progress.
        const int64 count = std::min(end, to) - position;
        std::vector<float*> at(static_cast<size_t>(channels));
        for (int32 c = 0; c < channels; ++c)
            at[static_cast<size_t>(c)] = buffers[c] + (position - from);
        // The clip frame is the event's offset plus the distance into the event: with offset 200,
        // start 1000 and position 1500, reading begins at clip frame 700.
        result = readEventRange(*event, offset + (position - start), count, channels, at.data());
        if (result < 0) break;
        position += count;
    }
    if (previous) previous->releaseRef();
    return result < 0 ? result : static_cast<int32>(to - from);
}

// Reads `count` frames from clip frame `clipOffset` on. The pointers in `buffers` may be moved
// forward, so the caller passes an array it does not need again, as readEvents does with one per
// event.
int32 QEBAudioChannel::readEventRange(PAudioSegment& event, int64 clipOffset, int64 count, int32 channels,
                                      float** buffers)
{
    AudioStream* stream = event.getStream();
    // An event without a stream counts as silence, not as an error, so the rest of the range still
    // plays.
    if (!stream)
    {
        zeroFill(buffers, channels, 0, count);
        return 0;
    }
    AudioAccessor* accessor = event.getAccessor();
    if (!accessor)
    {
        // Made on the first read and kept on the event, so that later loads do not open the stream
        // again. It delivers 32-bit float whatever the clip's own format is.
        accessor =
            new AudioAccessor(stream, AudioCoding::kRead | AudioCoding::kPassOn | AudioCoding::kDirect, 1);
        accessor->setSampleSize(32);
        accessor->setSampleFormat(AudioCoding::kFloat);
        event.setAccessor(accessor);
        // Drops the creator's reference; from here the one the event holds keeps the accessor
        // alive.
        accessor->releaseRef();
    }
    if (!accessor->isValid()) return -1;
    // The event sounds at its volume: the reader scales what it converts,
    // and a crossfade piece carries its partner's level as a ratio to this.
    accessor->setVolume(event.getVolume());
    // At least 1, so that the scratch size and the interleaved index below never work with zero
    // channels.
    const int32 clipChannels = std::max<int32>(accessor->getChannels(), 1);
    // Whole clips end where the stream does; reading on would be a short read.
    const int64 frames = accessor->getFrameCount();
    int64 readable = count;
    if (clipOffset < 0)
    {
        // Frames before the clip's start are silent: with clipOffset -100 and a count of 256, 100
        // zeros are written and 156 frames follow from clip frame 0.
        const int64 before = std::min(-clipOffset, count);
        zeroFill(buffers, channels, 0, before);
        readable -= before;
        clipOffset = 0;
        for (int32 c = 0; c < channels; ++c)
            buffers[c] += before;
    }
    if (readable <= 0) return 0;
    // Positioned once; the reads below then run on from each other, so nothing in the loop may
    // move the accessor.
    if (accessor->setPosition(clipOffset) < 0) return -1;
    // A stereo clip on two channels goes to them side by side, converted
    // where the file's bytes lie; other layouts pass through the scratch.
    const bool sideBySide = clipChannels == 2 && channels == 2;
    // Set on every call because the accessor outlives it, and the channel count may have changed
    // since the last one.
    accessor->setFrameFormat(sideBySide ? AudioCoding::kChannelBuffers : AudioCoding::kInterleaved);
    // Reads straight into the buffers come in large pieces: each read asks
    // the stream for its format again, which costs as much as converting a
    // few thousand frames. Layouts through the scratch keep it small.
    constexpr int64 kDirectStep = 65536;
    constexpr int64 kScratchStep = 8192;
    const int64 largest = (clipChannels == 1 && channels == 1) || sideBySide ? kDirectStep : kScratchStep;
    for (int64 done = 0; done < readable;)
    {
        const auto step = static_cast<int32>(std::min(largest, readable - done));
        // A piece reaching past the clip's last frame fails before it is read. Pieces already
        // converted stay in the buffers.
        if (clipOffset + done + step > frames) return -1;
        if (clipChannels == 1 && channels == 1)
        {
            const int32 got = accessor->readFrames(step, buffers[0] + done);
            // A negative answer is passed on as the error code; a short read has none and becomes
            // -1.
            if (got != step) return got < 0 ? got : -1;
        }
        else if (sideBySide)
        {
            float* sides[2] = {buffers[0] + done, buffers[1] + done};
            const int32 got = accessor->readFrames(step, sides);
            if (got != step) return got < 0 ? got : -1;
        }
        else
        {
            // Holds one interleaved piece of at most 8192 frames. The vector keeps its capacity,
            // so repeated loads rarely allocate.
            loadScratch.resize(static_cast<size_t>(step) * static_cast<size_t>(clipChannels));
            const int32 got = accessor->readFrames(step, loadScratch.data());
            if (got != step) return got < 0 ? got : -1;
            for (int32 c = 0; c < channels; ++c)
            {
                // A mono clip plays on every channel; channels the clip lacks are silent.
                const int32 source = clipChannels == 1 ? 0 : c;
                float* out = buffers[c] + done;
                if (source >= clipChannels)
                {
                    std::memset(out, 0, static_cast<size_t>(step) * sizeof(float));
                    continue;
                }
                // Picks one channel out of the interleaved frames: channel 2 of frame 10 in a
                // six-channel clip is scratch sample 62. Clip channels beyond the buffers' count
                // are not heard.
                for (int32 i = 0; i < step; ++i)
                    out[i] = loadScratch[static_cast<size_t>(i) * static_cast<size_t>(clipChannels) +
                                         static_cast<size_t>(source)];
            }
        }
        done += step;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Speaker set-up

bool QEBAudioChannel::setupBuffers(int32 channels)
{
    if (channels < 1 || channels > QEBTimeBuffer::kMaxChannels) return false;
    // Stored first, since sizeTimeBuffer is told no count of its own.
    channelCount = channels;
    sizeTimeBuffer();
    return true;
}

void QEBAudioChannel::restoreSpeakerSetup(CmObject* source, FAttributes* version)
{
    if (version)
    {
        int64 number = 0;
        // A newer layout leaves everything alone, the fixed insert included.
        if (version->getInt64("Version", number) && number > kNewestSetupVersion) return;
    }
    ASpeakerArrangement arrangement;
    bool found = false;
    if (!source)
    {
        arrangement.setType(ASpeakerArrangement::kStereo);
        found = true;
    }
    else if (auto* attributes = dynamic_cast<FAttributes*>(source))
    {
        // Asked for by class name, which is what the cast below relies on. Without the key nothing
        // is set up.
        if (CmObject* stored = attributes->getXmlObject("speakerArr", "ASpeakerArrangement"))
        {
            arrangement.assign(*static_cast<ASpeakerArrangement*>(stored));
            found = true;
        }
    }
    else if (auto* given = dynamic_cast<ASpeakerArrangement*>(source))
    {
        arrangement.assign(*given);
        found = true;
    }
    else if (auto* stream = dynamic_cast<FMemoryStream*>(source))
    {
        // The stream holds two 32-bit words. -2 and 1 mean one channel by count, while -2 and 6
        // are accepted as six and turned into stereo below; a short stream is ignored.
        int32 words[2] = {0, 0};
        int32 got = 0;
        stream->seek(0, 0);
        if (stream->read(words, static_cast<int32>(sizeof(words)), &got) == Veltraxon::kResultOk &&
            got == static_cast<int32>(sizeof(words)))
        {
            if (words[0] == -2)
            {
                // By channel count: only counts the time buffer can hold.
                if (words[1] >= 1 && words[1] <= QEBTimeBuffer::kMaxChannels)
                {
                    arrangement.setChannelCount(words[1]);
                    found = true;
                }
            }
            else if (words[0] >= 0 && words[0] < ASpeakerArrangement::kTypeCount)
            {
                arrangement.setType(words[0]);
                // A type that has no speakers counts as not found.
                found = arrangement.getSpeakerCount() > 0;
            }
        }
    }
    // The track plays mono or stereo; wider arrangements come from older layouts.
    if (found && arrangement.getSpeakerCount() > 2) arrangement.setType(ASpeakerArrangement::kStereo);
    if (found && arrangement.getSpeakerCount() >= 1)
    {
        const int32 channels = arrangement.getSpeakerCount();
        // The buffer change goes through the messenger when there is one, else it is handled on
        // the spot. Only the message handled here is released here; the posted one is left to the
        // messenger.
        auto* message = new FMessage(kSetupBuffers);
        message->setInt(kChannelsKey, channels);
        if (FMessenger* messenger = FMessenger::instance())
        {
            messenger->postMessage(static_cast<CmObject*>(this), message, false);
        }
        else
        {
            notify(*message);
            message->releaseRef();
        }
        if (track)
        {
            // Input and output get equal arrangements, each in an object of its own.
            ASpeakerArrangement output(arrangement);
            track->setArrangement(arrangement, output);
            // After the track has its new arrangement, a fitting input is chosen, and only then is
            // the prepared take renewed, so that it is made with both already in place.
            connectDefaultInput(arrangement);
            renewRecordFile();
        }
    }
    ensureFixedInsert();
}

void QEBAudioChannel::restoreSpeakerSetupFromAttributes(FAttributes& attributes, FAttributes* version)
{
    if (version)
    {
        int64 number = 0;
        if (version->getInt64("Version", number) && number > kNewestSetupVersion) return;
    }
    // The version has been checked above against the caller's attributes, so null is passed to
    // skip a second check.
    restoreSpeakerSetup(&attributes, nullptr);
}

ASpeakerArrangement* QEBAudioChannel::copySpeakerArrangement() const
{
    const ASpeakerArrangement* speakers = track ? track->getOutputArrangement(0) : nullptr;
    // The copy belongs to the caller, who may change or release it without touching the track.
    return speakers ? new ASpeakerArrangement(*speakers) : nullptr;
}

void QEBAudioChannel::connectDefaultInput(const ASpeakerArrangement& arrangement)
{
    // A bus qualifies only as a recorder whose first output has exactly this arrangement; null is
    // accepted and does not qualify.
    auto fits = [&](QebOpBus* bus)
    {
        if (!bus || !bus->isA("QebOpRecorder")) return false;
        const ASpeakerArrangement* speakers = bus->getOutputArrangement(0);
        return speakers && speakers->isSameAs(arrangement);
    };
    auto firstChild = [&](QebOpBus* bus) -> QebOpBus*
    {
        for (int32 c = 0; bus && c < bus->childBusCount(); ++c)
            if (fits(bus->childBusAt(c))) return bus->childBusAt(c);
        return nullptr;
    };
    // The current input, the mixer's default input, the recorder buses of
    // the mixer, then the children of those two in the same order.
    QebOpBus* found = fits(getRecordSource()) ? getRecordSource() : nullptr;
    auto* mixer = QEBMixerDevice::getInstance();
    QebOpBus* fallback = mixer ? mixer->getDefaultInputBus() : nullptr;
    const uint32 recorders = QebMixerBusList::bitOf(QebOpBus::kRecorder);
    // Stays 0 without a mixer, which is what keeps the loops below from using a null `mixer`.
    const int32 count = mixer ? mixer->getBusList().count(recorders) : 0;
    if (!found && fits(fallback)) found = fallback;
    for (int32 i = 0; i < count && !found; ++i)
        if (fits(mixer->getBusList().busAt(recorders, i))) found = mixer->getBusList().busAt(recorders, i);
    if (!found) found = firstChild(fallback && fallback->isA("QebOpRecorder") ? fallback : nullptr);
    for (int32 i = 0; i < count && !found; ++i)
        found = firstChild(mixer->getBusList().busAt(recorders, i));
    // Bus id 0 disconnects the input when nothing fits.
    getInputBusValue().setBusId(found ? found->getBusId() : 0);
}

void QEBAudioChannel::ensureFixedInsert()
{
    ASlotFolder* folder = getInserts();
    if (!folder) return;
    Veltraxon::FUID uid;
    if (!uid.fromString(kFixedInsertClass)) return;
    // The class is a plug-in of its own: where it is not installed the user's
    // third insert stays as it is.
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry || !registry->findById(uid)) return;
    std::string current;
    // Slots are counted from 0 here but from 1 in value paths, so index 2 is the "slot3" used
    // below.
    if (folder->getPluginClassId(2, current))
    {
        Veltraxon::FUID held;
        // Compared as ids rather than as text, so the spelling of the stored string does not
        // matter. A slot that already holds the class is left as it is, its bypass state included.
        if (held.fromString(current.c_str()) && held == uid) return;
    }
    CmObject* device = folder->loadPlugin(kFixedInsertClass, 2, true, false);
    if (auto* node = dynamic_cast<PDeviceNode*>(device))
        if (UValue* bypass = node->findValueByPath("bypass"))
        {
            // A freshly loaded insert starts bypassed, so adding it does not alter the sound.
            // setValue alone is followed by changed to tell the value's dependents.
            bypass->setValue(1);
            bypass->changed(1);
        }
    if (UValue* param = findValueByPath("inserts/slot3:param2")) param->setKind(4);
}

// ---------------------------------------------------------------------------
// Stored state

bool QEBAudioChannel::storeAttributes(FAttributes& attributes)
{
    if (!QEBChannel::storeAttributes(attributes)) return false;
    if (recordFolder)
    {
        std::string native;
        // A path with no native form is left out, and the rest of the state is still stored.
        if (recordFolder->toNative(native)) attributes.setString(kRecordDirKey, native.c_str());
    }
    return true;
}

bool QEBAudioChannel::restoreAttributes(FAttributes& attributes)
{
    // The folder and the insert are handled even when the base fails; only the base's result is
    // answered.
    const bool restored = QEBChannel::restoreAttributes(attributes);
    if (const char8* stored = attributes.getStringPtr(kRecordDirKey); stored && *stored)
    {
        // A folder that is gone falls back to the device's, else stays as stored.
        FNPath path = FNPath::fromNative(stored, FPath::kFolder);
        FNFileSystem* files = FNFileSystem::instance();
        QebDeck* deck = QebDeck::instance();
        if (files && files->exists(&path))
            setRecordFolder(&path);
        else if (deck && deck->getRecordFolder())
            setRecordFolder(deck->getRecordFolder());
        else
        {
            // Set directly because setRecordFolder ignores a path that is not a folder, and the
            // stored one would be lost. The creator's reference goes once the member holds its
            // own.
            auto* kept = new FNPath(path);
            cmHoldInstead(recordFolder, kept);
            kept->releaseRef();
        }
    }
    // Comes after the base's restore, so that restored inserts do not displace the fixed one.
    ensureFixedInsert();
    return restored;
}

void QEBAudioChannel::releaseFreezeCache()
{
    // Lets the cached event go without marking anything stale, so the time buffer is not
    // restarted.
    invalidate(false, 0.0, 0.0);
    QEBChannel::releaseFreezeCache();
}

// ---------------------------------------------------------------------------
// Messages

bool QEBAudioChannel::notify(FMessage& message)
{
    if (message.isMessage(kSetupBuffers))
    {
        int64 channels = 0;
        // Clamped before narrowing: 4294967298 would otherwise shrink to 2 and look valid, but
        // becomes 1048576, which setupBuffers refuses.
        if (message.getInt(kChannelsKey, channels) == Veltraxon::kResultOk)
            setupBuffers(static_cast<int32>(std::clamp<int64>(channels, -1, 1 << 20)));
        return true;
    }
    if (message.isMessage("Set Record Folder"))
    {
        // An object of another class is ignored, yet the message still counts as handled.
        if (auto* path = dynamic_cast<FNPath*>(message.getObject("Path"))) setRecordFolder(path);
        return true;
    }
    if (message.isMessage(kRecordAlertMessage))
    {
        showRecordAlert(message);
        return true;
    }
    if (message.isMessage(kRecordChangeMessage))
    {
        int64 code = 0;
        // Runs on the GUI thread, which is why the recorder thread posts its changes instead of
        // calling changed itself.
        if (message.getInt("Code", code) == Veltraxon::kResultOk) changed(static_cast<int32>(code));
        return true;
    }
    if (message.isMessage("Connect Default Input"))
    {
        const ASpeakerArrangement* own = track ? track->getOutputArrangement(0) : nullptr;
        if (own) connectDefaultInput(*own);
        return true;
    }
    if (message.isMessage("Idle"))
    {
        Veltraxon::IAudioRecorder* listener = nullptr;
        {
            std::lock_guard<std::mutex> guard(recordMutex);
            // Picked up under the lock but called after it, so a slow refresh does not hold up the
            // preload thread's writing and may itself use methods that take recordMutex.
            listener = isRecording() ? recordListener : nullptr;
        }
        if (listener) listener->refresh();
        // Idle goes on to the base as well, unlike the messages above, which end here.
        return QEBChannel::notify(message);
    }
    return QEBChannel::notify(message);
}

void QEBAudioChannel::update(CmObject* sender, int32 message)
{
    // When the channel's name value changes, the take names follow it and their counter starts
    // again. The base then gets the change in any case.
    if (message == 1 && sender && sender->isA("UValue") && static_cast<UValue*>(sender)->getTag() == kNameTag)
        setRecordBaseName(getName().text16());
    QEBChannel::update(sender, message);
}
