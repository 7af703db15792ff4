#pragma once
// MTrack, the track data object of a track event: the track's link to the
// audio and MIDI side. It records how the track is connected (a channel the
// track owns, an existing device node, or a port), connects and disconnects
// that device, keeps the channel's state while no channel exists, and holds
// the queue of engine events the track's player hands to the engine.
//
// Connected objects are in one process-wide list (`countLive`, `liveAt`), so
// that all of them, or all of one class, can be refreshed or have their
// channel states saved when a project is deactivated. Connecting,
// disconnecting and persistence run on the GUI thread; the list takes no lock.
// The event queue is filled by the player and read by the engine side: every
// access takes the queue lock, and MEventQueueAccessor holds it for its whole
// life.

#include "base/threads/flock.h"
#include "model/devices/events/peventqueue.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/events/mevent.h"

class FMemoryStream;
class FStream;
class MTrackEvent;
class PChannel;
class PDevice;
class PMixerChannel;
class PPort;
class TTime;

class MTrack : public CmObject
{
    CM_DECLARE_CLASS(MTrack, CmObject)

    // Track flags.
    enum TrackFlags : uint16
    {
        // A player's catch-up waits for this track; only the player sets it.
        kTrackCatchUpPending = 0x1,
        // `connect` ran and `disconnect` did not.
        kTrackConnected = 0x2,
        // Set and cleared by setQueueFlag; read by the kinds when they clear
        // their queue.
        kTrackQueueFlag = 0x4,
        // The channel's state has been copied into the device attributes.
        kTrackStateSaved = 0x8,
        // The device attributes were read under the archive mode bit 0x400
        // (0x4000) and are applied under it again.
        kTrackRestoreNoTimes = 0x10,
        kTrackRestoreMode4000 = 0x20,
    };

    // Connection types beyond those PConnectionInfo names.
    static constexpr uint16 kNotConnectable = 4;
    // Older forms that carried a device identifier; converted when read.
    static constexpr uint16 kOldDeviceID = 5;
    static constexpr uint16 kOldDeviceID2 = 6;
    static constexpr uint16 kConvertedDeviceID2 = 7;

    // The change code of connecting and disconnecting.
    static constexpr int32 kConnectionChanged = 1002;

    // Markers of the channel state in the binary form.
    static constexpr int32 kAttributesFollow = -88888;
    static constexpr int32 kAllocationDataFollows = -77777;
    // The integer that marks a channel state taken for a duplicate.
    static constexpr const char8* kDuplicateMark = "___duplicate___";

    // Connection type 2, everything cleared.
    MTrack();
    // Holds the event (not owned) and a copy of the record (the allocation
    // data shared with a reference).
    MTrack(MTrackEvent* event, const PConnectionInfo& info);
    // Track event, time offset and connection record; no channel, a lock and
    // an empty queue of its own, and copies of the kept device attributes and
    // channel setup (the source keeps its own).
    MTrack(const MTrack& other);
    MTrack& operator=(const MTrack&) = delete;
    // The object leaves the live list if it is still there.
    ~MTrack() override;

    // ----- Persistence -----
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool notify(FMessage& /*message*/) override { return false; }

    // ----- Virtual operations, in slot order -----
    // The MIDI kinds answer an object of their own.
    virtual CmObject* getAuxiliaryObject() { return nullptr; }
    // Null clears the channel. A PChannel is connected in place of the current
    // one (disconnect, store, connect again). Anything else is stored as it is.
    virtual bool setChannel(CmObject* channel);
    // Disconnects, forgets the channel and connects again when it was connected.
    virtual bool reconnect();
    // The connected device channel or device node; null while unconnected.
    virtual CmObject* getChannel() const { return channel; }
    virtual const PConnectionInfo& getConnectionInfo() const { return connection; }
    virtual void setConnectionInfo(const PConnectionInfo& info) { connection = info; }
    // The kinds with ports answer them.
    virtual PPort* getSecondPort() { return nullptr; }
    // A mixer channel of the track's own beside the connected one (an
    // instrument track's audio channel, whose MIDI channel is the connected
    // one): it takes the track's number too, so that its strip stands in the
    // mixer where the track stands in the list.
    virtual PMixerChannel* getOwnMixerChannel() const { return nullptr; }
    virtual PPort* getPort() { return nullptr; }
    // False when already connected, for a missing device node of type 0 and
    // for types 4 and 5; in the last two cases the object counts as connected.
    virtual bool connect();
    // False when not connected.
    virtual bool disconnect();
    virtual bool isConnected() const { return (flags & kTrackConnected) != 0; }
    // Copies a connected owned channel's state into the device attributes, so
    // that it survives while another project's devices are active.
    virtual bool saveChannelState();
    virtual bool setQueueFlag(bool on);
    virtual void refresh(int32 /*a*/, int32 /*b*/, int32 /*c*/, int32 /*d*/) {}
    // The global transport's position; null without a transport.
    virtual const TTime* getTransportPosition() const;
    // Under the queue lock, by time; the queue adds a reference of its own.
    virtual bool queueEvent(PEvent* event);
    virtual void resetQueue() { clearQueue(); }
    // Under the queue lock; each event is released.
    virtual void clearQueue();
    // The MIDI kinds use these.
    virtual void processUpTo(double /*time*/) {}
    virtual void requeueFrom(double /*time*/) {}
    virtual void playbackHook() {}
    // Makes the record describe the live connection: a port's connection
    // (type 3) or the channel's path (type 0).
    virtual void updateConnectionInfo();

    // Told when the part an editor works in becomes current or stops being so.
    virtual void setCurrentPart(MEvent* /*part*/, bool /*current*/, bool /*flag*/) {}
    // The device the track's automation lanes play into: its channel. A track
    // whose level is another channel's (an instrument's) answers that one.
    virtual CmObject* getAutomationChannel() const { return getChannel(); }

    // ----- Plain operations -----
    void setTrackEvent(MTrackEvent* event) { trackEvent = event; }
    MTrackEvent* getTrackEvent() const { return trackEvent; }
    uint16 getTrackFlags() const { return flags; }
    void setCatchUpPending(bool on) { setTrackFlags(kTrackCatchUpPending, on); }
    double getTimeOffset() const { return timeOffset; }
    void setTimeOffset(double seconds) { timeOffset = seconds; }

    // The mixer channel's number when the channel is a mixer channel, else the
    // record's track number. Setting it numbers the track's own mixer channel
    // as well.
    int32 getTrackNumber() const;
    void setTrackNumber(int32 number);
    // The record's track number, which orders tracks without mixer channel.
    int32 getOrderNumber() const { return connection.reserved; }
    void setOrderNumber(int32 number) { connection.reserved = number; }

    // Releases the kept list and keeps this one without adding a reference.
    void setDeviceAttributes(FAttributes* list);
    FAttributes* getDeviceAttributes() const { return deviceAttributes; }
    FMemoryStream* getChannelSetup() const { return channelSetup; }
    // The channel's state into the list, with "___duplicate___" = 1 first when
    // asked; object values are resolved. False without channel or list.
    bool storeChannelState(FAttributes* list, bool markDuplicate);
    // A new list with the channel's state, or a copy of the kept device
    // attributes, marked as a duplicate; null with neither. One reference for
    // the caller.
    FAttributes* createChannelStateCopy();

    // The queue and its lock, for the accessor and the kinds.
    PEventQueue& getQueue() { return queue; }
    FLock& getQueueLock() { return queueLock; }

    // ----- The live list -----
    // Every live object (of that class when a name is given) gets refresh(0, 0, 0, 0).
    static void refreshAll(const char8* className);
    // Every live object gets saveChannelState.
    static void saveAllChannelStates();
    static int32 countLive();
    static MTrack* liveAt(int32 index);

protected:
    void setTrackFlags(uint16 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }

private:
    // Type 1: the owned channel, made by the device the record names.
    void createOwnedChannel();
    void releaseOwnedChannel();
    void applyKeptState(PChannel* made);
    // The device the record's device name names, when it is a PDevice.
    PDevice* findRecordDevice() const;
    // The track event's flushDirtyRange; false without track event.
    bool flushTrackEventDirtyRange();
    // The device attributes replaced by a fresh copy of the channel's state;
    // false (and no list) when the channel stores nothing.
    bool copyChannelStateToAttributes();
    void setChannelSetup(FMemoryStream* stream);
    bool writeChannelState(FArchive& archive);
    bool readChannelState(FArchive& archive, int32 version);
    void joinLiveList();
    void leaveLiveList();

    uint16 flags = 0;
    MTrackEvent* trackEvent = nullptr;
    double timeOffset = 0.0;
    FLock queueLock{"MTrack queue"};
    PEventQueue queue;
    PConnectionInfo connection;
    CmObject* channel = nullptr;
    FAttributes* deviceAttributes = nullptr;
    FMemoryStream* channelSetup = nullptr;
};
