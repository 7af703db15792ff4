#pragma once
// An export bus mixes its sources like any bus and, besides, copies every
// block that falls inside its export range into a ring of block buffers. Its
// own thread (VExportThread) empties the ring into the export processor,
// which writes the file: nothing on the audio thread ever calls the
// processor, touches a file or waits.
//
// The ring is single-producer, single-consumer. The audio thread fills the
// entry at the write index and then publishes the index with a release
// store; the export thread reads the write index with an acquire load,
// hands the entry on and publishes the read index the same way. A block that
// finds the ring full is dropped and marks the export failed: an entry the
// export thread has not handed on yet is never overwritten. The ring is made
// whenever buffers are connected, so capturing never lacks one; what the old
// ring still held is handed on first, so a buffer update loses no block.
//
// The audio thread does not signal the export thread: every semaphore here
// takes a lock. The export thread instead looks for new entries every few
// milliseconds, which the ring's five seconds of audio leave ample room for
// in real time. An offline render runs far faster than that poll, so the
// renderer's thread wakes the export thread itself once an eighth of the ring
// is queued (`waitForRoom`, `requestDrain`), and waits for room on a
// condition the export thread signals after each drain: the file is written
// beside the rendering instead of in the render's pauses. A refused entry is
// offered again only when more blocks were queued since, or when another
// thread wakes the export thread after a second without room.

#include "audio/buses/qebopbus.h"
#include "base/threads/fsemaphore.h"
#include "base/threads/fthread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class IAudioExportProcessor;
class QebOpExportBus;

// The thread that empties one export bus's ring.
class VExportThread : public Veltraxon::FThread
{
public:
    static constexpr const char* kThreadName = "FThread";
    static constexpr int32 kPriority = 3;
    // How often the thread looks for queued blocks without being woken.
    static constexpr int32 kPollMs = 5;

    explicit VExportThread(QebOpExportBus* bus);

    int32 run() override;

    // Tests lengthen the poll to see who woke the thread.
    void setPollMs(int32 ms) { pollMs.store(ms); }

    // Wakes the thread for a drain.
    void wake() { semaphore.signal(1); }
    // Clears the running flag and wakes the thread; the owner joins it.
    void requestEnd();
    bool isRunning() const { return running.load(); }

private:
    FSemaphore semaphore;
    QebOpExportBus* bus;
    std::atomic<bool> running{true};
    std::atomic<int32> pollMs{kPollMs};
};

class QebOpExportBus : public QebOpBus
{
    CM_DECLARE_CLASS_IDENTITY(QebOpExportBus, QebOpBus)
    FClass* classInfo() const override { return &QebOpExportBus::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    static constexpr double kRingSeconds = 5.0;
    static constexpr int32 kMinRingEntries = 8;
    static constexpr int32 kMaxRingEntries = 256;
    // waitForRoom: its poll, how long without room before it wakes the
    // thread and rests, and when it gives up.
    static constexpr int32 kRoomPollMs = 2;
    static constexpr int32 kRoomWakeMs = 1000;
    static constexpr int32 kRoomRestMs = 100;
    static constexpr int32 kRoomTimeoutMs = 5000;

    // Starts the export thread.
    explicit QebOpExportBus(const char16* name = nullptr, int32 kind = kPlain,
                            IAudioExportProcessor* processor = nullptr);
    // Ends and joins the export thread before the ring goes.
    ~QebOpExportBus() override;

    // trunc(rate x 5 / block), raised to 8 and capped at 256.
    static int32 computeRingSize(double sampleRate, int32 blockSize);

    // The export range, end exclusive; set before the export runs.
    void setExportRange(int64 start, int64 end);
    int64 getRangeStart() const { return rangeStart.load(std::memory_order_relaxed); }
    int64 getRangeEnd() const { return rangeEnd.load(std::memory_order_relaxed); }
    // Every sample of the range was queued, in one unbroken run.
    bool isRangeCaptured() const
    {
        return captureNext.load(std::memory_order_relaxed) >= rangeEnd.load(std::memory_order_relaxed);
    }
    // The first block the bus saw running lay past the range's start, so
    // nothing was queued: the renderer may start the range again.
    bool isStartMissed() const { return startMissed.load(); }
    // The renderer's thread, with the engine's clock stopped: the range is
    // taken from its start again.
    void restartCapture();

    // Operator behaviour.
    // A new channel count forgets the ring; the next connection makes it again.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    bool connectBuffers(ABufferPool* pool) override;
    bool process() QUIVRA_NONBLOCKING override;

    // Operations export buses add, in their published order.
    // The export thread's work: hands the queued entries to the processor,
    // in order, until the ring is empty or the processor refuses one.
    virtual void drain();
    // Called by the renderer when it is done, before it tells the processor:
    // from then on neither thread offers the processor a block (a drain
    // under way ends first), which may have closed its file by then.
    virtual void finish();
    // True once the ring is empty or less than a quarter full; false, with
    // failed set, when that did not happen in time.
    virtual bool waitForRoom();
    virtual bool isDrained() const;
    // The renderer's thread (never the audio thread): wakes the export thread
    // for a drain when entries are queued, unless it stopped at a refusal and
    // nothing was queued since; once until that drain begins.
    void requestDrain();
    // The renderer's end: asks for drains and waits on them until the ring is
    // empty. False when it was not by `deadline`, or when the export failed,
    // which leaves a refused entry in the ring for good.
    bool waitUntilDrained(std::chrono::steady_clock::time_point deadline);

    // Flags the renderer reads; the renderer's processor sets complete.
    bool isFailed() const { return failed.load(); }
    bool isComplete() const { return complete.load(); }
    void setComplete(bool state) { complete.store(state); }
    int32 getPassMarker() const { return passMarker; }
    void setPassMarker(int32 marker) { passMarker = marker; }
    int64 getCurrentPosition() const { return currentPosition; }
    IAudioExportProcessor* getExportProcessor() const { return processor; }

    // The ring as the threads see it.
    int32 getRingSize() const { return ringSize.load(std::memory_order_relaxed); }
    int32 getRingChannels() const { return ringChannels; }
    int32 getWriteIndex() const { return writeIndex.load(std::memory_order_acquire); }
    int32 getReadIndex() const { return readIndex.load(std::memory_order_acquire); }
    // Entries queued and not yet handed on.
    int32 countQueued() const;
    // The last drain stopped at a refused entry, and nothing was queued since:
    // the export thread waits to be woken.
    bool isHeldByRefusal() const
    {
        const int32 refused = refusedAtWrite.load();
        return refused >= 0 && refused == writeIndex.load(std::memory_order_acquire);
    }

    // How long waitForRoom waits in all and between wakes; tests shorten them.
    void setRoomTimeouts(int32 wakeMs, int32 timeoutMs);
    void setThreadPollMs(int32 ms) { thread->setPollMs(ms); }

protected:
    struct RingEntry
    {
        int64 start = 0;
        int64 end = 0;
        int64 frames = 0;
        // One block per channel, and the table the processor is handed.
        std::vector<std::unique_ptr<float[]>> channels;
        std::unique_ptr<float*[]> table;
    };

    // The position of the block: the root's current position plus the
    // bus's latency in samples.
    void takeCurrentPosition() QUIVRA_NONBLOCKING;
    // Queues the part of the block that lies inside the range.
    void captureBlock() QUIVRA_NONBLOCKING;
    // Copies `frames` frames from offset `from` of every output channel into
    // the next ring entry; false when the ring is full or missing.
    bool queueBlock(int64 start, int32 from, int32 frames) QUIVRA_NONBLOCKING;
    // Where channel c is captured from: the bus's output.
    virtual const float* captureSource(int32 channel) const QUIVRA_NONBLOCKING;
    // Makes the ring for the current channel count, rate and block size.
    // Both first hand the queued entries on (on the calling thread, never the
    // audio thread's), so that a buffer update during an export loses no block.
    void rebuildRing();
    void forgetRing(bool handOn);

private:
    friend class VExportThread;
    // The thread's drain: skipped on a poll when the last drain stopped at a
    // refusal and nothing was queued since.
    void drainFromThread(bool woken);
    // drain's loop, with the drain lock held.
    void handOnQueued();

    std::atomic<int64> rangeStart{0};
    std::atomic<int64> rangeEnd{0};
    // The first sample not queued yet. A block from anywhere else (the
    // engine's clock jumped, as when the first block after a real-time start
    // came after the pre-roll) would leave a hole or a repeat in the file.
    std::atomic<int64> captureNext{0};
    std::atomic<bool> startMissed{false};
    int64 currentPosition = 0;
    int32 passMarker = -1;
    IAudioExportProcessor* processor = nullptr;
    std::unique_ptr<VExportThread> thread;

    // Replaced only while the engine is suspended, and under the drain lock
    // so that the export thread never walks a ring being freed.
    std::unique_ptr<RingEntry[]> ring;
    // Atomic because the renderer reads it, unlocked, while a rebuild may set it.
    std::atomic<int32> ringSize{0};
    int32 ringChannels = 0;
    int32 ringFrames = 0;
    std::atomic<int32> writeIndex{0};
    std::atomic<int32> readIndex{0};
    std::mutex drainLock;
    // Set by finish, under the drain lock.
    bool finished = false;
    // The write index at the last refusal, or -1.
    std::atomic<int32> refusedAtWrite{-1};

    // A drain was asked for and has not begun.
    std::atomic<bool> drainAsked{false};
    // Signalled after every drain, for the renderer waiting for room.
    std::mutex roomLock;
    std::condition_variable roomChanged;

    std::atomic<bool> failed{false};
    std::atomic<bool> complete{false};
    int32 roomWakeMs = kRoomWakeMs;
    int32 roomTimeoutMs = kRoomTimeoutMs;
};
