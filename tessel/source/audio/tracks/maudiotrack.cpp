/*
 * An audio track serves its channel as playlist and as recorder, and connect and disconnect set up
 * and undo that link together with the solo coupling. Playback data flows from the track event
 * through a collector into a sorted queue of segments, which getSegment searches for the channel.
 * Whatever alters the track ends in playlistChanged, which rebuilds the queue under the playlist
 * lock and then tells the channel. The solo state is kept apart from this and stored as a small
 * packed word.
 */
#include "audio/tracks/maudiotrack.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudiosegment.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "model/devices/channels/pchannel.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/root/mroot.h"
#include "model/tracks/trackloophandler.h"
#include "transport/time/marchivemode.h"

CM_IMPLEMENT_CLASS(MAudioTrack, MTrack, 1);

namespace
{

// One setting shared by all tracks, not a property of a single one.
bool gCreateImagesDuringRecord = true;

// Track templates set this archive mode bit: they carry no solo state.
bool writingTemplate()
{
    return (MArchiveMode.load() & kArchiveNoTimes) != 0;
}

// A track's loop changed: an audio track builds its playlist anew and its
// channel reads the range again. The players of other kinds of tracks are
// told through the same notice.
void trackPlaybackChanged(MTrack* track, double start, double end)
{
    // The class test has to come before the cast, because the notice arrives for other kinds of
    // tracks too.
    if (track && track->isA("MAudioTrack")) static_cast<MAudioTrack*>(track)->playlistChanged(start, end);
}

FInitializer gPlaybackNoticeRecord([] { TrackLoopHandler::setPlaybackNotice(&trackPlaybackChanged); },
                                   "MAudioTrack");

} // namespace

MAudioTrack::MAudioTrack() = default;

MAudioTrack::MAudioTrack(MTrackEvent* event, const PConnectionInfo& connection) : MTrack(event, connection) {}

// The solo handler base is built anew instead of being copied from the other track.
MAudioTrack::MAudioTrack(const MAudioTrack& other) : MTrack(other), PSoloHandler() {}

MAudioTrack::~MAudioTrack()
{
    // A channel must never read a playlist that is gone.
    if (isConnected()) attachToChannel(false);
    FGuard guard(getPlaylistLock());
    clearPlaylist();
}

tresult MAudioTrack::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IAudioPlaylist::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IAudioPlaylist*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, Veltraxon::IAudioRecorder::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IAudioRecorder*>(this);
        return Veltraxon::kResultOk;
    }
    return MTrack::queryInterface(iid, obj);
}

// ---------------------------------------------------------------------------
// Solo state and its stored form

uint16 MAudioTrack::packSoloState(int32 state)
{
    // The stored bits do not follow the state bits in order: kState10 goes to 0x08 and kState8 to
    // 0x10, so this and unpackSoloState must change together. Soloed plus kState8 gives 0x04 |
    // 0x10 = 0x14. Bit 0x01 stays unused because readBinary takes it for stereo in older records.
    uint16 word = 0;
    if (state & kState4) word |= 0x02;
    if (state & kStateSoloed) word |= 0x04;
    if (state & kState10) word |= 0x08;
    if (state & kState8) word |= 0x10;
    return word;
}

// Bits without a meaning here are ignored, so readBinary can pass its word with
// kArrangementInRecord still set.
int32 MAudioTrack::unpackSoloState(uint16 word)
{
    int32 state = 0;
    if (word & 0x02) state |= kState4;
    if (word & 0x04) state |= kStateSoloed;
    if (word & 0x08) state |= kState10;
    if (word & 0x10) state |= kState8;
    return state;
}

bool MAudioTrack::storeAttributes(FAttributes& attributes)
{
    if (!MTrack::storeAttributes(attributes)) return false;
    if (!writingTemplate()) attributes.setInt("Flags", packSoloState(soloState));
    return true;
}

bool MAudioTrack::restoreAttributes(FAttributes& attributes)
{
    if (!MTrack::restoreAttributes(attributes)) return false;
    // Returns before the state is cleared, so in template mode the track keeps the solo state it
    // has. Otherwise a missing "Flags" entry leaves it at 0.
    if (writingTemplate()) return true;
    soloState = 0;
    int32 word = 0;
    if (attributes.getInt("Flags", word)) soloState = unpackSoloState(static_cast<uint16>(word));
    return true;
}

bool MAudioTrack::writeBinary(FArchive& archive)
{
    if (!MTrack::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    // The extra bit tells readBinary that the connection record already holds the arrangement;
    // without it, reading would replace that one with mono or stereo.
    return stream->writeInt16u(static_cast<uint16>(packSoloState(soloState) | kArrangementInRecord)) &&
           archive.getError() == 0;
}

bool MAudioTrack::readBinary(FArchive& archive)
{
    if (!MTrack::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    uint16 word = 0;
    // Older files end here.
    const int64 here = stream->tell();
    // Seeking to the end gives the stream's length; the position is put back before anything is
    // read. With fewer than two bytes left the word stays 0, which the code below treats as an old
    // mono track without solo.
    const int64 end = stream->seek(0, 2);
    stream->seek(here, 0);
    if (here >= 0 && end - here >= 2 && !stream->readInt16u(word)) word = 0;
    if ((word & kArrangementInRecord) == 0)
    {
        // Written before the arrangement moved into the connection record:
        // bit 0x01 said stereo.
        auto* arrangement = new ASpeakerArrangement((word & 0x01) ? ASpeakerArrangement::kStereo
                                                                  : ASpeakerArrangement::kMono);
        PConnectionInfo info = getConnectionInfo();
        info.setObject(arrangement);
        setConnectionInfo(info);
        arrangement->releaseRef();
    }
    soloState = unpackSoloState(word);
    return archive.getError() == 0;
}

bool MAudioTrack::notify(FMessage& message)
{
    if (message.isMessage("Domain Changed"))
    {
        if (isRecording()) stopRecording(nullptr);
        return true;
    }
    if (message.isMessage("Set Record Folder"))
    {
        // The message counts as handled even when there is no channel to pass it to.
        if (CmObject* channel = getChannel()) channel->notify(message);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Activation

Veltraxon::IAudioChannel* MAudioTrack::getAudioChannel() const
{
    CmObject* channel = getChannel();
    if (!channel) return nullptr;
    void* answer = nullptr;
    if (channel->queryInterface(Veltraxon::IAudioChannel::iid, &answer) != Veltraxon::kResultOk || !answer)
        return nullptr;
    // The channel outlives this use; the query's reference is not kept.
    auto* audio = static_cast<Veltraxon::IAudioChannel*>(answer);
    audio->release();
    return audio;
}

// Null for a channel of another class, so callers have to test the result before coupling or
// decoupling.
PSoloHandler* MAudioTrack::getChannelSoloHandler() const
{
    CmObject* channel = getChannel();
    return channel && channel->isA("PChannel") ? static_cast<PChannel*>(channel) : nullptr;
}

// Does nothing when the track has no channel or the channel lacks the audio interface. Passing
// null for both roles is how the channel is made to let go of the track.
void MAudioTrack::attachToChannel(bool on)
{
    Veltraxon::IAudioChannel* audio = getAudioChannel();
    if (!audio) return;
    audio->setRecordListener(on ? static_cast<Veltraxon::IAudioRecorder*>(this) : nullptr);
    audio->setPlaylist(on ? static_cast<Veltraxon::IAudioPlaylist*>(this) : nullptr);
}

// The playlist is built last, when the channel is already attached, so the invalidation reaches
// it. If the base class refuses, nothing has been attached or coupled.
bool MAudioTrack::connect()
{
    if (!MTrack::connect()) return false;
    attachToChannel(true);
    // The track and its channel solo and mute together.
    if (PSoloHandler* channelSolo = getChannelSoloHandler()) channelSolo->couple(this);
    PSoloManager::instance().addHandler(this);
    playlistChanged(0.0, 0.0);
    return true;
}

// The steps depend on their order: a recording is stopped while the channel still has its
// listener, the channel lets go of the playlist before the queue is emptied, and the base class
// disconnects last because the steps before it still need the channel.
bool MAudioTrack::disconnect()
{
    if (!isConnected()) return false;
    if (isRecording()) stopRecording(nullptr);
    PSoloManager::instance().removeHandler(this);
    attachToChannel(false);
    if (PSoloHandler* channelSolo = getChannelSoloHandler()) channelSolo->decouple(this);
    {
        FGuard guard(getPlaylistLock());
        clearPlaylist();
    }
    return MTrack::disconnect();
}

// ---------------------------------------------------------------------------
// Playlist

void MAudioTrack::clearPlaylist()
{
    // Takes no lock itself; the callers hold the playlist lock.
    getQueue().removeAll();
}

int32 MAudioTrack::countSegments()
{
    FGuard guard(getPlaylistLock());
    return getQueue().count();
}

// Inserting in sorted order is what lets getSegment walk on from one segment to the next in time.
void MAudioTrack::addSegment(PAudioSegment* segment)
{
    if (segment) getQueue().insertSorted(segment);
}

// Clears before the checks, so a track with kTrackQueueFlag set or without an audio track event
// ends up with an empty playlist, not a stale one.
void MAudioTrack::rebuildPlaylist()
{
    clearPlaylist();
    if (getTrackFlags() & kTrackQueueFlag) return;
    MTrackEvent* track = getTrackEvent();
    if (!track || !track->isA("MAudioTrackEvent")) return;
    MAudioTrackCollector collector;
    collector.collectTrack(track, *this);
}

void MAudioTrack::playlistChanged(double from, double to)
{
    {
        // The inner block ends the lock before the channel is told, so a getSegment call that
        // follows from the invalidation does not wait for this one.
        FGuard guard(getPlaylistLock());
        rebuildPlaylist();
    }
    if (Veltraxon::IAudioChannel* audio = getAudioChannel()) audio->invalidate(true, from, to);
}

// The segment comes back with a reference added, which the caller has to release. `previous` is
// asked for its start before it is looked up in the queue, so the caller must still hold it, even
// if a rebuild has removed it from the playlist.
PAudioSegment* MAudioTrack::getSegment(double seconds, PAudioSegment* previous)
{
    FGuard guard(getPlaylistLock());
    PEventQueue& list = getQueue();
    // The loader steps on from the segment it asked about last: that one
    // while it still sounds, else the one after it. A caller that went back
    // before it, or whose segment has left the playlist, searches from the
    // start for the first segment whose end is at or after the time.
    if (previous && previous->getStart() <= seconds)
        for (PEvent* event = list.first(); event; event = static_cast<PEvent*>(event->getNext()))
            if (event == previous)
            {
                // The end must lie after the time here, while the search from the start also
                // accepts an equal end. With segments from 0 to 4 and 4 to 8, a query for 4 that
                // names the first as previous gets the second; without a previous segment it gets
                // the first.
                for (PEvent* at = event; at; at = static_cast<PEvent*>(at->getNext()))
                    if (at->getEnd() > seconds && at->isA("PAudioSegment"))
                    {
                        at->retain();
                        return static_cast<PAudioSegment*>(at);
                    }
                // Nothing sounds after the previous segment, so the playlist is at its end and no
                // search from the start follows.
                return nullptr;
            }
    for (PEvent* event = list.first(); event; event = static_cast<PEvent*>(event->getNext()))
        if (event->getEnd() >= seconds && event->isA("PAudioSegment"))
        {
            event->retain();
            return static_cast<PAudioSegment*>(event);
        }
    return nullptr;
}

void MAudioTrack::refresh(int32 /*a*/, int32 /*b*/, int32 /*c*/, int32 /*d*/)
{
    playlistChanged(0.0, 0.0);
}

// ---------------------------------------------------------------------------
// Solo

bool MAudioTrack::setSoloMute(bool silenced)
{
    // No state is kept here: the track and its root, if it has one, are marked as changed, and the
    // caller gets its own value back.
    deferChanged(1);
    if (MRoot* root = getRoot())
    {
        root->deferChanged(1);
    }
    return silenced;
}

bool MAudioTrack::setSolo(bool soloed)
{
    deferChanged(1);
    return soloed;
}

// ---------------------------------------------------------------------------
// Plain operations

MRoot* MAudioTrack::getRoot() const
{
    MTrackEvent* event = getTrackEvent();
    return event ? event->getChildRoot() : nullptr;
}

int32 MAudioTrack::getChannelParameter4003() const
{
    CmObject* channel = getChannel();
    // A track without a channel, or whose channel is no device node, answers 2.
    if (!channel || !channel->isA("PDeviceNode")) return 2;
    return static_cast<PDeviceNode*>(channel)->getParameterValue(kChannelParameter4003);
}

bool MAudioTrack::isCreateImagesDuringRecord()
{
    return gCreateImagesDuringRecord;
}

void MAudioTrack::setCreateImagesDuringRecord(bool state)
{
    gCreateImagesDuringRecord = state;
}

bool* MAudioTrack::createImagesFlag()
{
    // A write through this pointer changes the setting for all tracks, just as the setter does.
    return &gCreateImagesDuringRecord;
}
