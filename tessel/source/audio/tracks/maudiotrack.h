#pragma once
// MAudioTrack, the data object of an audio track and its link to the engine.
// It keeps the playlist, the flattened playback segments of the track's
// events in start order, which the track's audio channel reads on the loader
// threads through IAudioPlaylist; it is a solo handler of its own; and it
// hears about recorded takes through IAudioRecorder.
//
// The playlist and its lock are the queue and the queue lock of MTrack. The
// GUI thread rebuilds the playlist under the lock and the loader reads it
// under the same lock, so a reader never sees a half-built list. While the
// queue flag (0x4) is set the playlist stays empty.
//
// The recording fields belong to the recorder operations
// (maudiotrack_recording.cpp); `recordLock` guards them.

#include "audio/channels/iaudiochannel.h"
#include "audio/events/maudioplayer.h"
#include "base/threads/flock.h"
#include "model/devices/channels/psolohandler.h"
#include "model/tracks/mtrack.h"

class MAudioEvent;
class MContext;
class MMacroCommand;
class MRoot;

class MAudioTrack : public MTrack,
                    public PSoloHandler,
                    public Veltraxon::IAudioPlaylist,
                    public Veltraxon::IAudioRecorder,
                    public IAudioSegmentReceiver
{
    CM_DECLARE_CLASS(MAudioTrack, MTrack)

    // The solo state bits that are stored, and their bits in "Flags".
    static constexpr int32 kStateSoloed = 0x1;
    static constexpr int32 kStateSilenced = 0x2;
    static constexpr int32 kState4 = 0x4;
    static constexpr int32 kState8 = 0x8;
    static constexpr int32 kState10 = 0x10;
    // The binary form's word: the arrangement lives in the connection record.
    static constexpr uint16 kArrangementInRecord = 0x20;
    // recordFlags: write the waveform image while recording.
    static constexpr uint32 kRecordWriteImage = 0x1;
    // The channel parameter the track-template code reads.
    static constexpr int32 kChannelParameter4003 = 4003;

    static constexpr const char8* kRecordPreferenceGroup = "Audio Record";
    static constexpr const char8* kCreateImagesKey = "Create Images During Record";

    MAudioTrack();
    // The track event (not held) and a copy of the record; nothing recording.
    MAudioTrack(MTrackEvent* event, const PConnectionInfo& connection);
    // As MTrack copies; a lock, solo state and playlist of its own, nothing
    // recording.
    MAudioTrack(const MAudioTrack& other);
    MAudioTrack& operator=(const MAudioTrack&) = delete;
    ~MAudioTrack() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return MTrack::addRef(); }
    uint32 release() override { return MTrack::release(); }

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // "Domain Changed" stops a running recording; "Set Record Folder" goes on
    // to the channel. Both handled; anything else not.
    bool notify(FMessage& message) override;

    // Activation: the base connects the channel, then the channel gets the
    // recorder and the playlist, the solo handler is linked and registered,
    // and the playlist is built. Disconnecting reverses it.
    bool connect() override;
    bool disconnect() override;
    // Every refresh of the live tracks rebuilds the playlist.
    void refresh(int32 a, int32 b, int32 c, int32 d) override;

    // ----- Playlist -----
    // Empties the playlist and, unless the queue flag is set, collects the
    // whole track into it. The caller holds the playlist lock.
    void rebuildPlaylist();
    // Under the playlist lock: rebuilds; then the channel re-reads from..to
    // (both 0: everything).
    virtual void playlistChanged(double from, double to);
    // Into the playlist in start order, one reference of the list's own; the
    // caller holds the lock (the collector's receiver).
    void addSegment(PAudioSegment* segment) override;
    FLock& getPlaylistLock() { return getQueueLock(); }
    int32 countSegments();

    // ----- Solo -----
    virtual bool setSoloMute(bool silenced);
    virtual bool setSolo(bool soloed);
    // What the solo manager tells the track.
    bool muteStateChanged(bool mute) override { return setSoloMute(mute); }
    bool soloStateChanged(bool solo) override { return setSolo(solo); }

    // ----- IAudioPlaylist -----
    // Stepping on from `previous`: that segment while it still sounds at
    // `seconds`, else the one after it that does; when `previous` is null, no
    // longer in the playlist or after `seconds`, the first segment whose end
    // is at or after `seconds`. With a reference for the caller; under the
    // lock.
    virtual PAudioSegment* getSegment(double seconds, PAudioSegment* previous);
    PAudioSegment* getEventAt(double seconds, PAudioSegment* previous) override
    {
        return getSegment(seconds, previous);
    }

    // ----- IAudioRecorder (bodies in maudiotrack_recording.cpp) -----
    virtual bool startRecording(PAudioSegment* source);
    virtual void shiftRecording(double seconds);
    virtual void appendRecordImage(float** data, int32 frames);
    virtual void updateRecording();
    virtual void stopRecording(PAudioSegment* source);
    // The channel's recording side: start, shift and stop are posted to the
    // GUI thread, where the model work runs; samples go to the image writer.
    void takeStarted(PAudioSegment* segment) override;
    void setStartOffset(double seconds) override;
    void samplesRecorded(float** buffers, int32 frames) override;
    void refresh() override;
    void takeFinished(PAudioSegment* segment) override;

    // ----- Plain operations -----
    // The channel's value of parameter 4003; 2 without a channel.
    int32 getChannelParameter4003() const;
    // The channel's IAudioChannel (no reference kept), or null.
    Veltraxon::IAudioChannel* getAudioChannel() const;
    // The project root of the track event, or null.
    MRoot* getRoot() const;
    void setSoloState(int32 state) { soloState = state; }

    // The solo state as the "Flags" word, and back.
    static uint16 packSoloState(int32 state);
    static int32 unpackSoloState(uint16 word);

    MAudioEvent* getLastRecordedEvent() const { return lastRecordedEvent; }
    bool isRecording() const { return recordContext != nullptr; }

    // The switch "Create Images During Record" that startRecording copies
    // into recordFlags; true until the preferences are read.
    static bool isCreateImagesDuringRecord();
    static void setCreateImagesDuringRecord(bool state);
    static bool* createImagesFlag();

protected:
    friend class MAudioTrackRecording;
    FLock recordLock{"MAudioTrack record"};
    MAudioEvent* recordEvent = nullptr;
    MAudioEvent* lastRecordedEvent = nullptr;
    PAudioSegment* recordSource = nullptr;
    MContext* recordContext = nullptr;
    MMacroCommand* recordMacro = nullptr;
    int32 recordLap = 0;
    uint32 recordFlags = 0;

private:
    void clearPlaylist();
    // Tells the channel which playlist and recorder it reads (null for none).
    void attachToChannel(bool on);
    PSoloHandler* getChannelSoloHandler() const;
};
