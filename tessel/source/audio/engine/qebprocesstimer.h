#pragma once
// QebProcessTimer is the engine's reference clock. The driver's thread calls
// `update` at the start of every block with the block's host time and driver
// sample position; the timer turns them into the timeline position of the
// block. Without a reference the position simply advances by each block. After
// `setReference` (host time, timeline position) the next block locks the
// position to the driver's sample counter, and the lock holds until the driver
// skips or repeats samples, or the sync clock asks for a new lock.
//
// Threads. Only `update` writes the clock's state. Other threads post reset,
// anchor, reference and position changes into a mailbox (a triple buffer that
// coalesces changes the driver has not taken yet) which `update` applies at its
// start, so an anchor is never torn and a stale lock is never taken. `update`
// publishes the state under a sequence counter, and the posters publish what
// `update` has not taken yet under another; readers copy both until two reads
// of each counter agree and lay the change not yet applied over the state.
// Reading takes no lock: operators ask for the position inside a block.
// Listener slots are atomic pointers; a removed listener is released only once
// no `update` can still be calling it.
//
// The engine load meter sits beside the clock: `beginBlock` and `endBlock`
// bracket the root's work for one block, and every 8th block sets the load, the
// share of the block's duration the engine needed.

#include "base/object/cmobject.h"
#include "platform/threads/nonblocking.h"
#include "transport/clock/treferenceclock.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace Veltraxon
{
class ISyncClock;
}

// Told of every block after the timer has updated.
class IProcessTimerListener : public Veltraxon::FUnknown
{
public:
    virtual void timerUpdated(int64 hostTimeNs, int64 position, bool running) QUIVRA_NONBLOCKING = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IProcessTimerListener() = default;
};

class QebProcessTimer : public CmObject, public Veltraxon::IRefClock
{
    CM_DECLARE_ABSTRACT_CLASS(QebProcessTimer, CmObject)

public:
    static constexpr int32 kListenerSlots = 10;
    static constexpr double kMaxLoad = 1.1;
    static constexpr int32 kLoadBlocks = 8;

    // The process-wide timer, made on first use.
    static QebProcessTimer& instance();
    // Releases the process-wide timer; the next `instance` makes a new one.
    static void releaseInstance();
    // The shut-down terminator "QebProcessTimer": releases the timer when there
    // is one and always answers true, so a second run is harmless.
    static bool terminate();

    QebProcessTimer();
    QebProcessTimer(const QebProcessTimer&) = delete;
    QebProcessTimer& operator=(const QebProcessTimer&) = delete;
    ~QebProcessTimer() override;
    CmObject* clone() const override { return nullptr; }

    // ----- FUnknown -----
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- The driver's thread -----
    using CmObject::update;
    // Once per block before any processing; `frames` is the block size.
    void update(int64 hostTimeNs, int64 driverPosition, int32 frames) QUIVRA_NONBLOCKING;
    // The load meter around the root's work for one block.
    void beginBlock() QUIVRA_NONBLOCKING;
    void endBlock(int32 frames, double sampleRate) QUIVRA_NONBLOCKING;
    // The meter's count for one block that took `elapsedNs`; endBlock measures it.
    void countBlock(int64 elapsedNs, int32 frames, double sampleRate) QUIVRA_NONBLOCKING;

    // ----- IRefClock (seconds) -----
    // Anchors at trunc(positionSeconds x rate) and trunc(hostSeconds x 1e9) and
    // ends a running lock; the lock is taken at the next block. Answers 0.
    tresult setReference(double hostSeconds, double positionSeconds) override;
    double toTransportTime(double hostSeconds) override { return getPositionAtHostTime(hostSeconds); }
    double toClockTime(double positionSeconds) override { return getHostTimeAtPosition(positionSeconds); }
    double getPositionAtHostTime(double hostSeconds) const;
    double getHostTimeAtPosition(double positionSeconds) const;

    // ----- Changes from other threads, applied at the next block -----
    // Not running, not anchored.
    void reset();
    // Not running, not anchored, anchor position = samples.
    void setAnchorPosition(int64 samples);
    void setPosition(int64 samples);
    // The metronome's name for setPosition: the position a count-in counts from.
    void setSamplePosition(int64 samples) { setPosition(samples); }

    // ----- State, any thread -----
    int64 getPosition() const QUIVRA_NONBLOCKING;
    int64 getSamplePosition() const { return getPosition(); }
    int64 getAnchorPosition() const QUIVRA_NONBLOCKING;
    // The engine's current position: the position while anchored, else the anchor.
    int64 getEnginePosition() const;
    bool isRunning() const QUIVRA_NONBLOCKING;
    bool isAnchored() const QUIVRA_NONBLOCKING;
    // Set when a lock was dropped; the mixer device reads and clears it on idle.
    bool isLockLost() const { return lockLost.load(); }
    bool takeLockLost() { return lockLost.exchange(false); }

    // An outside clock that anchors the lock (not owned; null removes it).
    void setSyncClock(Veltraxon::ISyncClock* clock) { syncClock.store(clock); }
    Veltraxon::ISyncClock* getSyncClock() const { return syncClock.load(); }
    // The sync clock holds the position still; false without one.
    bool isHolding() const QUIVRA_NONBLOCKING;

    // The engine's sample rate, set by the root when it prepares; 44100 until then.
    void setSampleRate(double rate);
    double getSampleRate() const { return sampleRate.load(); }

    // The slot taken (a reference is kept), -1 when all are taken or the
    // listener is null.
    int32 addListener(IProcessTimerListener* listener);
    // The slot freed, -1 when absent.
    int32 removeListener(IProcessTimerListener* listener);

    // The engine load, 0 to 1.1.
    double getLoad() const { return load.load(); }

    // The current host time in nanoseconds.
    static int64 hostTimeNanos();

private:
    // The clock's state, written by `update` alone.
    struct State
    {
        bool running = false;
        bool anchored = false;
        int64 position = 0;
        int64 anchorPosition = 0;
        int64 anchorHostNs = 0;
        int64 lastHostNs = 0;
        int64 lastDriverPosition = 0;
        int64 positionOffset = 0;
        uint64 appliedGeneration = 0;
    };

    // Changes not yet applied, each field last writer wins.
    struct Changes
    {
        static constexpr uint32 kStopRunning = 1;
        static constexpr uint32 kAnchored = 2;
        static constexpr uint32 kAnchorPosition = 4;
        static constexpr uint32 kAnchorHost = 8;
        static constexpr uint32 kPosition = 16;
        uint32 mask = 0;
        bool anchored = false;
        int64 anchorPosition = 0;
        int64 anchorHostNs = 0;
        int64 position = 0;
        uint64 generation = 0;

        void merge(const Changes& later);
        void applyTo(State& state) const;
    };

    void post(const Changes& change);
    void takeChanges() QUIVRA_NONBLOCKING;
    void publish() QUIVRA_NONBLOCKING;
    // The published state with the not yet applied changes laid over it.
    State read() const QUIVRA_NONBLOCKING;
    void releaseRetired(bool wait);

    // The driver's thread's own copy.
    State state;

    // Published copy: odd sequence while `update` writes it.
    std::atomic<uint32> sequence{0};
    struct Published
    {
        std::atomic<bool> running{false};
        std::atomic<bool> anchored{false};
        std::atomic<int64> position{0};
        std::atomic<int64> anchorPosition{0};
        std::atomic<int64> anchorHostNs{0};
        std::atomic<int64> lastHostNs{0};
        std::atomic<int64> lastDriverPosition{0};
        std::atomic<int64> positionOffset{0};
        std::atomic<uint64> appliedGeneration{0};
    } published;

    // The changes not yet taken, for readers: odd sequence while a poster writes.
    std::atomic<uint32> pendingSequence{0};
    struct PendingPublished
    {
        std::atomic<uint32> mask{0};
        std::atomic<bool> anchored{false};
        std::atomic<int64> anchorPosition{0};
        std::atomic<int64> anchorHostNs{0};
        std::atomic<int64> position{0};
        std::atomic<uint64> generation{0};
    } pendingPublished;

    // The mailbox: three buffers, one owned by the posters, one by `update`,
    // and one in the middle, named by `middle` with the fresh bit.
    static constexpr uint32 kFresh = 4;
    std::array<Changes, 3> buffers;
    std::atomic<uint32> middle{1};
    uint32 backIndex = 0;  // under postLock
    uint32 frontIndex = 2; // the driver's thread's
    Changes pending;       // under postLock: what `update` has not taken yet
    uint64 generation = 0; // under postLock
    std::mutex postLock;

    std::atomic<bool> lockLost{false};
    std::atomic<Veltraxon::ISyncClock*> syncClock{nullptr};
    std::atomic<double> sampleRate{44100.0};

    // Listener slots, changed under listenerLock, read by `update` without it.
    std::array<std::atomic<IProcessTimerListener*>, kListenerSlots> listeners{};
    // Counts `update` calls: odd while one runs.
    std::atomic<uint64> updateCount{0};
    struct Retired
    {
        IProcessTimerListener* listener;
        uint64 count;
    };
    std::vector<Retired> retired; // under listenerLock
    std::mutex listenerLock;

    // The load meter.
    std::atomic<double> load{0.0};
    int64 startNs = 0;
    int64 accumulatedNs = 0;
    int32 blockCount = 0;
};
