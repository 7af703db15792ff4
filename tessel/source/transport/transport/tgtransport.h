#pragma once
// TGTransport, the one object through which every start, stop, locate and
// punch of the system passes.
//
// Requests arrive from any thread and are queued as commands; the tick of the
// transport clock (every 0.02 s on the "Timer" thread) carries them out,
// advances the running time against the reference clock, maps it to project
// time through the global time transformer, fires the periodic tasks and the
// timed wakeups, and tells the listeners. In offline mode (transport state 1)
// the tick does nothing: start, stop and locate carry the queue out at once on
// the calling thread, and a renderer advances the time with advanceOffline.
//
// Time terms: clock time is the monotonic clock in seconds; running time grows
// with the clock while playing and equals the position at every locate; the
// position is the place on the project's time line (with the cycle engaged it
// jumps back while the running time goes on); the musical position is in
// ticks, 480 to the quarter note.
//
// Locks, in the only order in which they may be nested: tick lock, command
// lock, wakeup lock, the listener lock of TTransport, the GUI controller's
// idle lock, the record lock; all recursive. The time transformer's write
// lock is taken after the listener lock. The tick only tries the tick lock
// (an "Idle" tick arrives under the idle lock and must not wait for it). The command lock is never held while
// another lock is taken, so a listener that queues a command during a
// broadcast cannot close a cycle. Nothing that runs under the idle lock (the
// idle clients) may then call an operation that takes the tick lock. A leaf
// lock guards the values read across threads that are not single words (the
// locators, punch times, domains, tracks and the reference clock); it is never
// held while anything is called out.
//
// The position, running time, clock time, musical position, run phase and
// requested state are published as atomics: any thread may read them at any
// time. Change notices raised on the timer thread are deferred to the GUI
// thread.

#include "base/containers/cmdlinkedlist.h"
#include "base/threads/flock.h"
#include "transport/time/ttime.h"
#include "transport/transformer/ieternaltransformer.h"
#include "transport/transport/tlistenerlist.h"
#include "transport/transport/ttransport.h"

#include <atomic>

class TGTransportClock;
class TTimer;

namespace Veltraxon
{
class IRefClock;
class ITempoTrack;
class ISignatureTrack;
class ITransportDevice2;
} // namespace Veltraxon

// A client of the transport's periodic tasks and timed wakeups.
class IWakeup
{
public:
    virtual void wakeup(int32 message, double time) = 0;
    // True while a clock-driven task of this target has nothing to do: a
    // stopped transport's clock may then sleep past its times. A target that
    // has work again calls TGTransport::wakeClock.
    virtual bool isAsleep() { return false; }
    // A one-shot wakeup that a stop cleared before it fired; its target may
    // free what it kept for the wakeup. Called under the wakeup lock: it
    // adds or removes no wakeups.
    virtual void dropped(int32 /*message*/) {}

protected:
    ~IWakeup() = default;
};

// A recorder, told of every punch in and out (running time in seconds).
class IRecord
{
public:
    virtual void punchIn(double time) = 0;
    virtual void punchOut(double time) = 0;

protected:
    ~IRecord() = default;
};

class TCommand : public CmIDLink
{
    CM_DECLARE_CLASS_NO_RECORD(TCommand, CmIDLink)

    enum Kind : int32
    {
        kStop = 0,
        kStart = 1,
        kStartAtClockTime = 2, // start at the preset start clock time
        kLocate = 3,           // value: the position in seconds
        kPunchIn = 4,
        kPunchOut = 5,
    };

    TCommand(int32 kind = kStop, double value = 0.0) : kind(kind), value(value) {}

    int32 kind;
    double value;
};

// A timed wakeup: when the running time reaches `time`, the target's wakeup
// is called with the message; a one-shot wakeup then leaves the list.
class TWakeup : public CmIDLink
{
    CM_DECLARE_CLASS_NO_RECORD(TWakeup, CmIDLink)

    TWakeup(IWakeup* target = nullptr, int32 message = 0, double time = 0.0, bool oneShot = false)
        : target(target), message(message), time(time), oneShot(oneShot)
    {
    }

    IWakeup* target;
    int32 message;
    double time;
    bool oneShot;
};

// A periodic task: whenever its list's time reaches the next time, the
// target's wakeup is called with the argument and the next time becomes that
// time plus the interval. Linear tasks count running seconds (clock-driven
// ones clock seconds), the others ticks.
class TTask : public CmIDLink
{
    CM_DECLARE_CLASS_NO_RECORD(TTask, CmIDLink)

    TTask(IWakeup* target = nullptr, int32 argument = 0, int32 linear = 1, double nextTime = 0.0,
          double interval = 0.0, bool clockDriven = false)
        : target(target), argument(argument), linear(linear), nextTime(nextTime), interval(interval),
          clockDriven(clockDriven)
    {
    }

    IWakeup* target;
    int32 argument;
    int32 linear;
    double nextTime;
    double interval;
    bool clockDriven;
    // Set when the task leaves its list, so that a walk that still holds it
    // skips it.
    bool removed = false;
};

class TGTransport : public TTransport, public IWakeup
{
    CM_DECLARE_CLASS_IDENTITY(TGTransport, TTransport)

    enum RunPhase : int32
    {
        kStopped = 0,
        kLocated = 1,
        kStarted = 2, // waiting for the start clock time
        kRunning = 3,
    };
    enum RequestedState : int32
    {
        kRequestStop = 0,
        kRequestLocate = 1,
        kRequestPlay = 3,
    };
    enum Mode : int32
    {
        kRealTime = 0,
        kOffline = 1,
        kPreview = 2,
    };
    // Messages of the transport's own punch wakeups.
    static constexpr int32 kPunchInMessage = 10000;
    static constexpr int32 kPunchOutMessage = 10001;
    // The tick period of the transport clock.
    static constexpr double kTickPeriod = 0.02;

    // Publishes itself as the global transport; takes the host's default
    // tempo and signature tracks.
    TGTransport();
    TGTransport(const TGTransport&) = delete;
    TGTransport& operator=(const TGTransport&) = delete;
    ~TGTransport() override;

    // The global transport; null when there is none.
    static TGTransport* getGlobal() { return global.load(); }

    CmObject* clone() const override { return nullptr; }
    void update(CmObject* sender, int32 code) override;
    // "PreRecording" sets the pre-recording flag.
    bool notify(FMessage& message) override;

    // ----- Transport control (any thread) -----
    // Sets the start delay, queues a start and requests play.
    bool start() override;
    // Sets the start delay, queues a stop and requests stop.
    bool stop() override;
    // Queues a stop and a locate and requests locate; a locate stops.
    bool locate(const TTime& position) override;
    // The mode (0 real time, 1 offline, 2 preview); re-bases the clock tasks.
    bool setTransportState(int32 state) override;
    // Under the tick lock; re-bases the transformer and broadcasts.
    bool setLocators(const TTime& left, const TTime& right) override;
    // The position; the reference stays valid until the calling thread asks
    // again.
    const TTime& getPosition() override;
    // The start delay: the largest listener latency plus 0.1 s, at least 0.2 s.
    double getStartLatency() override;

    // Punch messages of the transport's own wakeups.
    void wakeup(int32 message, double time) override;

    // Locates at once and plays on when play was requested.
    bool locateAndResume(const TTime& position);
    // Locates even to the same position; without a position to the locate
    // target (after a locate request) or the current position.
    bool relocate(const TTime* position);
    // Starts at a clock time from a position (count-in, external sync); a
    // negative position starts from 0 that much later. Ignored offline.
    bool startAt(double clockTime, const TTime& position);
    bool queuePunchIn();
    bool queuePunchOut();
    // Stops by itself when the running time passes `time` (-1.0: never);
    // cleared offline.
    void setAutoStop(double time, bool returnAfterStop);
    double getAutoStopTime() { return autoStopTime.load(); }
    // Waits (5 ms at a time, at most 5000 ms) until the queue is empty.
    void waitForCommands();
    bool hasPendingCommands();
    bool lockTick();
    bool unlockTick();

    // ----- Locators, cycle and punch (GUI thread) -----
    TTime getLeftLocator();
    TTime getRightLocator();
    double getCycleLength();
    void setCycleOn(bool on);
    bool isCycleOn();
    bool isCycleActive();
    bool isCycleReversed();
    // The active transformer is a cycle transformer that loops.
    bool computeCycleActive();
    void setPunchInEnabled(bool on);
    void setPunchOutEnabled(bool on);
    void setPunchInTime(const TTime& time);
    void setPunchOutTime(const TTime& time);
    // A one-shot punch in at `time` (seconds).
    void schedulePunchInAt(const TTime& time);
    TTime getPunchInTime();
    TTime getPunchOutTime();
    bool isPunchInEnabled() { return punchInEnabled.load(); }
    bool isPunchOutEnabled() { return punchOutEnabled.load(); }
    // Keeps locators and punch points at their musical positions after a
    // tempo or signature change.
    void followMusicalLocators();

    // ----- Recording -----
    // Refused outside real time.
    bool punchIn(double time);
    // False unless recording or pre-recording.
    bool punchOut(double time);
    bool addRecordListener(IRecord* listener);
    bool removeRecordListener(IRecord* listener);
    bool isRecording() { return recording.load(); }

    // ----- Tasks and wakeups (any thread) -----
    TTask* addTask(IWakeup* target, int32 argument, double interval, int32 linear, bool clockDriven);
    bool removeTask(TTask* task);
    // Fires at the next processing; a positive interval replaces the old one.
    void resetTask(TTask* task, double interval);
    // Inserted behind the wakeups of the same time. Wakeups at or before the
    // running time have fired already: the new one becomes the next to fire
    // only when it is due later and before the current next one.
    TWakeup* addWakeup(IWakeup* target, int32 message, double time, bool oneShot);
    // A wakeup no longer listed is left alone.
    void removeWakeup(TWakeup* wakeup);

    // ----- Time queries (any thread) -----
    double getPositionSeconds() { return position.load(); }
    // The running time.
    double getCursorTime() { return runningTime.load(); }
    // The clock time of the last tick; offline the running time.
    double getPlayPosition();
    double getPositionPpq() { return musicalPosition.load(); }
    double getPositionSamples() { return position.load() * sampleRate.load(); }
    double getPositionFrames();
    double clockTimeOf(const TTime& runningTime);
    double runningToClockTime(double seconds);
    double clockToRunningTime(double seconds);
    double runningToProjectTime(double seconds);
    double clockToProjectTime(double seconds);
    TTimeDomain getMusicalDomain();
    TTimeDomain getTimeDomain();
    // The tracks, with a reference for the caller.
    Veltraxon::ITempoTrack* getTempoTrack();
    Veltraxon::ISignatureTrack* getSignatureTrack();
    // Through the tempo track, taking no lock: the player and audio threads
    // convert with them (see liveTempo).
    double secondsToPpq(double seconds);
    double ppqToSeconds(double ppq);
    float getTempoAtPpq(double ppq);
    float getTempoAtTime(const TTime& time);
    // False when the signature track has no signature there.
    bool getSignatureAt(int32 ppq, int32& numerator, int32& denominator);
    double getSampleRate() { return sampleRate.load(); }
    double getNominalSampleRate();
    double getPullFactor();
    int32 getFrameRateType() { return frameRateType.load(); }
    double getFramesPerSecond();
    bool isPlayOrderActive();
    int32 getRunPhase() { return runPhase.load(); }
    int32 getRequestedState() { return requestedState.load(); }
    bool isOffline() { return transportState.load() == kOffline; }

    // ----- Settings (GUI thread) -----
    // Null takes the host's default track.
    void setTempoTrack(Veltraxon::ITempoTrack* track);
    void setSignatureTrack(Veltraxon::ISignatureTrack* track);
    void setTimeDomainType(int32 type);
    void setSampleRate(double rate);
    void setPullFactor(double factor);
    void setFrameRateType(int32 type);
    // Null installs a new identity reference clock.
    void setRefClock(Veltraxon::IRefClock* clock);
    // The clock in force, retained for the caller (who hands it back or
    // releases it); null only while the transport is being torn down.
    Veltraxon::IRefClock* acquireRefClock();

    // ----- Life cycle -----
    // Installs a cycle transformer, makes and starts the transport clock (on
    // `timer` when one is given, else on a timer of its own).
    bool startClock(TTimer* timer = nullptr);
    bool stopClock();
    // After the audio engine restarted: starts again where it would be.
    void resync();

    // ----- Driving -----
    // One step of the transport; called by the clock. Skipped when another
    // thread holds the tick lock.
    void tick();
    // The clock time before which a tick has nothing to do, so that the
    // clock may sleep until then: while the transport is stopped or located
    // with no command queued, the next time of a clock-driven task whose
    // target is awake (infinity for none). At or before `now` while the
    // transport moves, commands wait, or the tick lock is taken.
    double getRestUntil(double now);
    // Tells a resting clock that a tick may have work again (a command, a
    // task, a target awake). Any thread; takes no lock.
    void wakeClock();
    // Carries the queued commands out (under the tick lock).
    void processCommands();
    // Offline: advances the running time to `time` in steps of 0.02 s.
    void advanceOffline(double time);

    // The idle lock, taken before the record lock on every punch: the GUI
    // controller's, unless another is installed (tests); null goes back to
    // the controller's.
    static void setIdleLock(FLock* lock);
    // The millisecond clock waitForCommands measures with; null restores the
    // monotonic clock.
    static void setMillisecondClock(int64 (*clock)());

protected:
    // Appends a command under the command lock.
    void queue(int32 kind, double value = 0.0);

private:
    struct Values;

    void computeStartDelay();
    // Command bodies (tick lock held).
    void carryOutStop();
    void carryOutStart();
    void carryOutStartAt();
    void carryOutLocate(double value);
    void locateTo(double seconds);
    void autoStop();
    // Segment walk of the tick and of advanceOffline.
    // False when the transport stopped by itself on the way.
    bool advanceRunningTime(double newRunningTime, bool offline);
    void updateMusicalPosition();
    void rebaseTasks(CmIDLinkedList& tasks, double time);
    void fireTasks(CmIDLinkedList& tasks, double time);
    // Fires due wakeups: at or before `time`, or only before it.
    void fireWakeups(double time, bool inclusive);
    void clearOneShotWakeups();
    // Unlinks (and releases) a listed wakeup, keeping the next-wakeup and
    // punch pointers off it.
    void unlinkWakeup(TWakeup* wakeup);
    bool isListed(TWakeup* wakeup);
    void armPunch(TWakeup*& slot, int32 message, bool on, double time);
    CmIDLinkedList* listFor(TTask* task);
    Veltraxon::ITransportDevice2* acquireDevice();
    // Clears "prerolling", announces "timeFormat", refreshes "timeFormat2".
    void touchOptionValue(const char8* name, int32 action);
    double readClock();
    static FLock& idleLock();

    static inline std::atomic<TGTransport*> global{nullptr};

    CmIDLinkedList musicalTasks;
    CmIDLinkedList linearTasks;
    CmIDLinkedList clockTasks;
    FLock wakeupLock{"TGTransport wakeups"};
    CmIDLinkedList wakeups;
    FLock commandLock{"TGTransport commands"};
    CmIDLinkedList commands;
    FLock recordLock{"TGTransport record"};
    TListenerList<IRecord> recordListeners;
    FLock tickLock{"TGTransport tick"};
    FLock valueLock{"TGTransport values"};
    TWakeup* nextWakeup = nullptr;

    std::atomic<double> position{0.0};
    std::atomic<double> locateTarget{0.0};
    std::atomic<double> runningTime{0.0};
    std::atomic<double> musicalPosition{0.0};
    std::atomic<double> clockTime{0.0};
    std::atomic<double> autoStopTime{-1.0};
    std::atomic<bool> returnAfterAutoStop{false};
    std::atomic<bool> punchInEnabled{false};
    std::atomic<bool> punchOutEnabled{false};
    std::atomic<bool> musicalTimeFlag{false};
    std::atomic<bool> cycleOn{false};
    std::atomic<bool> cycleActive{false};
    std::atomic<bool> recording{false};
    std::atomic<bool> preRecording{false};
    std::atomic<int32> runPhase{kStopped};
    std::atomic<int32> requestedState{kRequestStop};
    std::atomic<double> startDelay{0.2};
    std::atomic<double> startClockTime{0.0};
    std::atomic<double> sampleRate{44100.0};
    std::atomic<int32> frameRateType{TTimeDomain::kFrames25};
    // Tick lock.
    TWakeup* punchInWakeup = nullptr;  // wakeup lock
    TWakeup* punchOutWakeup = nullptr; // wakeup lock
    TGTransportClock* clock = nullptr;
    // The running clock's timer, for wakeClock on any thread.
    std::atomic<TTimer*> clockTimer{nullptr};
    bool recordAtStart = false;
    int32 processingDepth = 0;
    // Under the value lock.
    Values* values;
    // The tempo track of `values`, for the conversions above: a reader counts
    // itself in, loads it and counts itself out; a replaced track is released
    // only once no reader is counted in after the exchange.
    std::atomic<Veltraxon::ITempoTrack*> liveTempo{nullptr};
    std::atomic<int32> tempoReaders{0};
    void publishTempoTrack(Veltraxon::ITempoTrack* track);
};
