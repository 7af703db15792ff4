#pragma once
// MPlayer, the base of everything that feeds the engine from the project
// while the transport runs. It listens to the global transport, wakes up on
// the transport's timer thread every interval, walks the project from the
// current context down through tracks, parts and events, cuts out what falls
// into the next window, turns each event into an engine event and hands it on
// (by default to the queue of the track data object of the event's track).
// It answers stop and locate, and brings tracks added while playing up to
// date in the next idle pass.
//
// Engine events carry the range's mode in userWord1 and their target (the
// track data object, or the part they came from) as their source, not held.
//
// Clients are track data objects (not held: a client removes itself before it
// goes). Bit 0x1 of a client's track flags marks a waiting catch-up; only the
// player sets and clears it.
//
// Threads: wakeups come on the transport's timer thread, transport notices
// from its command processing, catch-ups from the GUI thread's idle pass.
// Everything that touches the clients, the position or the options takes the
// player's recursive lock. The project's current context is copied, with a
// reference on its owner, for every collection and released afterwards, so no
// pointer into the tree survives from one wakeup to the next.

#include "base/containers/cmlinkedlist.h"
#include "base/threads/flock.h"
#include "model/contexts/mcontext.h"
#include "transport/time/ttime.h"
#include "transport/transport/itransport.h"
#include "transport/transport/tgtransport.h"

class FMessage;
class MDataNode;
class MEvent;
class MTrack;
class PEvent;
class TTask;

// How far a player has collected.
struct MPlayPosition
{
    // The transport (running) time up to which events were handed on.
    TTime collected;
    // The last locate target, seconds.
    double locateTime = 0.0;
    int32 word = 0;
    void* pointer = nullptr;
    // Only tracks with a waiting catch-up take part.
    uint8 pendingOnly = 0;
    // Set while a locate collects.
    uint8 locating = 0;
    // The project time that corresponds to the collected time.
    TTime projectTime;
};

// One window of one collection.
struct MPlayRange
{
    enum Mode : int32
    {
        kNormal = 0,
        // Collect what is needed to continue from a new position.
        kChase = 1,
    };

    // Events that began before the window take part, cut at its start.
    uint8 continuing = 0;
    // Engine events are cut at the limit.
    uint8 clip = 0;
    uint8 reserved[2] = {0, 0};
    double start = 0.0;
    double end = 0.0;
    // Added to the start of every engine event made.
    double offset = 0.0;
    double limit = 0.0;
    int32 mode = kNormal;
    uint8 pendingOnly = 0;
};

class MPlayer : public CmObject, public ITransport, public IWakeup
{
    CM_DECLARE_CLASS_NO_RECORD(MPlayer, CmObject)

    // Options.
    static constexpr uint32 kIgnoreEditSolo = 0x2;
    static constexpr uint32 kNoTimeOffsetClamp = 0x4;
    static constexpr uint32 kCatchUpWaiting = 0x10;
    static constexpr uint32 kPlayNotRecording = 0x20;

    // The client's track flag of a waiting catch-up.
    static constexpr uint16 kCatchUpPending = 0x1;
    // The change code objects of the stop list receive through `update`.
    static constexpr int32 kPlaybackStopped = 0x5053;
    // Events, parts and windows closer than this count as touching.
    static constexpr double kTimeTolerance = 1e-4;
    // A jump of the project time by at least this much resets the clients.
    static constexpr double kJumpTolerance = 1e-5;
    // Accessors are placed this far before the window.
    static constexpr double kSeekAhead = 0.001;

    MPlayer();
    // The options, position, play range and a copy of the stop list; no
    // clients and no wakeup (the copy is not registered with the transport),
    // and a lock of its own.
    MPlayer(const MPlayer& other);
    MPlayer& operator=(const MPlayer&) = delete;
    // Unregisters from the transport when still registered.
    ~MPlayer() override;

    // The "Idle" message: leaves the idle clients and runs the waiting catch-up.
    bool notify(FMessage& message) override;

    // ----- ITransport, routed to the player's operations -----
    bool start() override { return onTransportStart(); }
    bool stop() override { return onTransportStop(); }
    bool locate(const TTime& /*position*/) override { return onTransportNotice(); }
    // The chase runs here, before the listeners that play from the new position.
    bool prepareLocate(const TTime& position) override
    {
        onLocate(position);
        return true;
    }
    bool setLocators(const TTime& /*left*/, const TTime& /*right*/) override
    {
        onTransportOther();
        return true;
    }

    // ----- IWakeup -----
    void wakeup(int32 /*message*/, double /*time*/) override { onWakeup(); }

    // ----- Virtual operations, in slot order -----
    virtual bool onTransportStart() { return true; }
    // Every client's resetQueue and every object of the stop list is told.
    virtual bool onTransportStop();
    virtual bool onTransportNotice() { return true; }
    virtual bool onLocate(const TTime& time);
    virtual void onTransportOther() {}
    virtual void onWakeup();
    // Whether the wakeup stays registered without clients.
    virtual bool keepRunning() { return false; }
    virtual void collect(double start, double end, MPlayPosition& position, int32 mode);
    virtual bool playEvent(MEvent* event, MPlayContext& context, MPlayRange& range);
    virtual bool playPart(MEvent* part, MPlayContext& context, MPlayRange& range);
    virtual void hook36() {}
    // A track that starts inside the window.
    virtual void onTrackStart(MEvent* /*track*/, MPlayContext& /*context*/, MPlayRange& /*range*/) {}
    // Whether the walk enters a track.
    virtual bool acceptsTrack(MEvent* /*track*/) { return false; }
    // Whether a track counts when a track's context is searched.
    virtual bool matchesTrack(MEvent* /*track*/) { return false; }
    virtual void hook40() {}
    virtual double lookahead() { return 0.5; }
    virtual double interval() { return 0.25; }
    // The engine event for an event; the derived players make it.
    virtual PEvent* createItem(MPlayContext& /*context*/, MEvent* /*event*/) { return nullptr; }
    // Hands the engine event to the context's track data object.
    virtual void addItem(MPlayRange& range, MPlayContext& context, PEvent* item);
    virtual void beforeLocate(MPlayContext& /*context*/) {}

    // ----- Clients and the wakeup -----
    // Starts the wakeup with the first client; a client is listed once.
    void addClient(MTrack* client);
    // Stops the wakeup with the last client unless keepRunning.
    void removeClient(MTrack* client);
    int32 countClients();
    void startWakeup();
    void stopWakeup();
    bool isWakeupRegistered() const { return wakeupTask != nullptr; }
    // Every client's refresh(0, 0, 0, 0).
    void resetClients();
    // Marks the client; with `now` the catch-up runs at once, else in the
    // next idle pass on the GUI thread.
    void requestCatchUp(MTrack* client, bool now);
    // Collects up to the time when the collected time is not after it.
    void advanceTo(double seconds);

    // ----- Pass triggers -----
    // A pass up to `seconds` when that is not produced yet (an effect that
    // needs events up to a time).
    virtual void playUpTo(double seconds) { advanceTo(seconds); }
    // The refill of a wake-up.
    void refill() { onWakeup(); }
    // The re-chase of the tracks that asked for it.
    virtual void rechase() { catchUp(); }

    // ----- The stop list (not held) -----
    void addStopListener(CmObject* object);
    void removeStopListener(CmObject* object);

    MPlayPosition& getPosition() { return position; }
    uint32 getOptions() const { return options; }
    void setOptions(uint32 bits, bool on);
    FLock& getLock() { return lock; }

    // ----- The current context -----
    // Whether the project's current context lies in something this player
    // plays: the root, or inside a track it accepts.
    bool resolveCurrent();
    // A new context for the track event whose track data object is the
    // client, searched from the root context of the current project; one
    // reference for the caller, or null.
    MPlayContext* contextForTrack(MTrack* client);
    MPlayContext* findTrackContext(MTrack* client, MPlayContext& parent);
    // On success the track event and a copy of the context it was found in
    // (one reference for the caller).
    bool findTrackEvent(MPlayContext& parent, MTrack* client, MEvent** track, MPlayContext** context);
    // Searches automation, folders and device tracks too; null node: the
    // parent's content node.
    MPlayContext* findTrackContextInFolders(MDataNode* node, MTrack* client, MPlayContext& parent);

    // The catch-up; the lock is taken.
    void catchUp();

protected:
    // A private copy of the project's current context when the player follows
    // it (see resolveCurrent); one reference for the caller, or null.
    MPlayContext* acquireCurrent();
    void walk(MEvent* container, MPlayContext& parent, MPlayRange& range);
    // Compares the project time of `from` with the stored one.
    void checkJump(double from);
    // The project time of a transport time.
    static double projectTimeOf(double seconds);
    bool passesEditSolo(MEvent* event, MPlayContext& context);
    static bool isCatchUpPending(MPlayContext& context);

    CmLinkedList clients;
    CmLinkedList stopList;
    FLock lock{"MPlayer"};
    TTask* wakeupTask = nullptr;
    // The transport the wakeup was registered with.
    TGTransport* registeredWith = nullptr;
    uint32 options = 0;
    MPlayPosition position;
    int32 deviceStamp = 0;
};
