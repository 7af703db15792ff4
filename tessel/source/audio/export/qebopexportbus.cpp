/*
 * Carries blocks from the audio thread to the export processor. `process` mixes, blanks what lies
 * before the range and lets `captureBlock` queue the rest, which must continue exactly at
 * `captureNext`. `handOnQueued` is the one place that empties the ring, and each caller holds the
 * drain lock, so there is a single consumer at a time even when the renderer or a ring rebuild
 * drains. Failures are only flagged here; the renderer has to read the flags.
 */
#include "audio/export/qebopexportbus.h"

#include "audio/channels/iaudioexportprocessor.h"
#include "audio/dsp/brisolde.h"
#include "audio/engine/qebprocessroot.h"
#include "platform/threads/monotonic.h"

#include <algorithm>
#include <chrono>
#include <cmath>

CM_IMPLEMENT_CLASS(QebOpExportBus, QebOpBus, 1);

// ---------------------------------------------------------------------------
// Export thread

VExportThread::VExportThread(QebOpExportBus* bus) : FThread(kThreadName), bus(bus) {}

int32 VExportThread::run()
{
    while (running.load())
    {
        const bool woken = semaphore.wait(pollMs.load());
        if (!running.load()) break;
        // Cleared before the drain, so that a request made while it runs signals again instead of
        // being lost.
        bus->drainAsked.store(false);
        bus->drainFromThread(woken);
        {
            // Under the lock, so that a renderer between its check and its wait hears it.
            const std::lock_guard<std::mutex> lock(bus->roomLock);
        }
        bus->roomChanged.notify_all();
    }
    return 0;
}

void VExportThread::requestEnd()
{
    // The flag goes first: the signal wakes a waiting thread, which must then find it cleared and
    // leave without draining.
    running.store(false);
    semaphore.signal(1);
}

// ---------------------------------------------------------------------------
// Construction

QebOpExportBus::QebOpExportBus(const char16* nodeName, int32 kind, IAudioExportProcessor* exportProcessor)
    : QebOpBus(nodeName, kind), processor(exportProcessor), thread(std::make_unique<VExportThread>(this))
{
    thread->setPriority(VExportThread::kPriority);
    // Started in the body, when the ring, indices and locks declared after `thread` exist. Until
    // buffers are connected the thread finds both indices at 0 and nothing to do.
    thread->start();
}

QebOpExportBus::~QebOpExportBus()
{
    thread->requestEnd();
    thread->join();
    thread.reset();
    // The processor may be gone with its renderer: what is left is dropped.
    forgetRing(false);
}

int32 QebOpExportBus::computeRingSize(double sampleRate, int32 blockSize)
{
    if (blockSize < 1 || !(sampleRate > 0.0)) return kMaxRingEntries;
    // At 48000 Hz and 1024 frames this is 234 entries; 44100 Hz and 512 frames give 430, capped at
    // 256. One entry always stays free, so 256 entries hold 255 blocks.
    const double blocks = std::trunc(sampleRate * kRingSeconds / blockSize);
    return static_cast<int32>(std::clamp(blocks, double(kMinRingEntries), double(kMaxRingEntries)));
}

void QebOpExportBus::setExportRange(int64 start, int64 end)
{
    rangeStart.store(start, std::memory_order_relaxed);
    rangeEnd.store(end, std::memory_order_relaxed);
    // `captureNext` equal to the range start is how `captureBlock` knows that nothing was queued
    // yet.
    captureNext.store(start, std::memory_order_relaxed);
}

void QebOpExportBus::restartCapture()
{
    captureNext.store(rangeStart.load(std::memory_order_relaxed), std::memory_order_relaxed);
    startMissed.store(false);
}

void QebOpExportBus::setRoomTimeouts(int32 wakeMs, int32 timeoutMs)
{
    roomWakeMs = std::max(wakeMs, 1);
    // With a timeout of 0 `waitForRoom` gives up at its first look at a ring without room.
    roomTimeoutMs = std::max(timeoutMs, 0);
}

// ---------------------------------------------------------------------------
// Ring

void QebOpExportBus::forgetRing(bool handOn)
{
    std::lock_guard<std::mutex> lock(drainLock);
    // Entries the processor refuses, or any left after `finish`, are dropped with the ring.
    if (handOn) handOnQueued();
    ring.reset();
    ringSize.store(0, std::memory_order_relaxed);
    ringChannels = 0;
    ringFrames = 0;
    writeIndex.store(0, std::memory_order_release);
    readIndex.store(0, std::memory_order_release);
    refusedAtWrite.store(-1);
}

void QebOpExportBus::rebuildRing()
{
    const int32 size = computeRingSize(sampleRate, blockSize);
    const int32 channels = std::max(getMainOutputChannels(), 0);
    const int32 frames = std::max(blockSize, 1);
    // Everything is allocated before the drain lock is taken, so the export thread is held up only
    // for the last hand-over and the swap.
    auto fresh = std::make_unique<RingEntry[]>(static_cast<size_t>(size));
    for (int32 i = 0; i < size; ++i)
    {
        RingEntry& entry = fresh[static_cast<size_t>(i)];
        entry.table = std::make_unique<float*[]>(static_cast<size_t>(std::max(channels, 1)));
        for (int32 c = 0; c < channels; ++c)
        {
            entry.channels.push_back(std::make_unique<float[]>(static_cast<size_t>(frames)));
            entry.table[static_cast<size_t>(c)] = entry.channels.back().get();
        }
    }
    std::lock_guard<std::mutex> lock(drainLock);
    // Blocks queued before the engine stopped for this still belong to the export.
    handOnQueued();
    ring = std::move(fresh);
    ringSize.store(size, std::memory_order_relaxed);
    ringChannels = channels;
    ringFrames = frames;
    writeIndex.store(0, std::memory_order_release);
    readIndex.store(0, std::memory_order_release);
    // The indices start again at 0, so an old refusal mark could match the new write index and
    // hold back polls for a refusal that is gone.
    refusedAtWrite.store(-1);
}

int32 QebOpExportBus::countQueued() const
{
    const int32 size = ringSize.load(std::memory_order_relaxed);
    if (size < 1) return 0;
    const int32 write = writeIndex.load(std::memory_order_acquire);
    const int32 read = readIndex.load(std::memory_order_acquire);
    // Adding the size handles the wrap: size 8, write 2 and read 6 give 4 queued.
    return (write - read + size) % size;
}

bool QebOpExportBus::queueBlock(int64 start, int32 from, int32 frames) QUIVRA_NONBLOCKING
{
    const int32 size = ringSize.load(std::memory_order_relaxed);
    if (!ring || size < 1 || frames > ringFrames) return false;
    // The write index is this thread's own; the read index comes from the
    // export thread, and an entry it still holds is never written.
    const int32 write = writeIndex.load(std::memory_order_relaxed);
    const int32 next = write + 1 == size ? 0 : write + 1;
    // Full is one entry short of the size, because equal indices already mean empty.
    if (next == readIndex.load(std::memory_order_acquire)) return false;

    RingEntry& entry = ring[static_cast<size_t>(write)];
    entry.start = start;
    entry.end = start + frames;
    entry.frames = frames;
    Brisolde& primitives = Brisolde::instance();
    const int32 channels = std::min(ringChannels, getMainOutputChannels());
    // Runs over the ring's channels, not the bus's: a channel without a source gets silence, or
    // the entry would hand on samples of an earlier block.
    for (int32 c = 0; c < ringChannels; ++c)
    {
        float* target = entry.table[static_cast<size_t>(c)];
        const float* source = c < channels ? captureSource(c) : nullptr;
        if (source)
            primitives.copy(frames, source + from, target);
        else
            primitives.fillAlternating(frames, target, 0.0f);
    }
    // Published last, so that the export thread sees the entry only once its samples are complete.
    writeIndex.store(next, std::memory_order_release);
    return true;
}

const float* QebOpExportBus::captureSource(int32 channel) const QUIVRA_NONBLOCKING
{
    return outputBufferAt(0, channel);
}

// ---------------------------------------------------------------------------
// Processing

bool QebOpExportBus::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    const bool result = QebOpBus::setArrangement(input, output);
    // From here until the next `connectBuffers` there is no ring, and a block due for capture
    // fails the export.
    forgetRing(true);
    return result;
}

bool QebOpExportBus::connectBuffers(ABufferPool* pool)
{
    const bool result = QebOpBus::connectBuffers(pool);
    rebuildRing();
    return result;
}

void QebOpExportBus::takeCurrentPosition() QUIVRA_NONBLOCKING
{
    const int64 base = root ? root->getCurrentPosition() : 0;
    // The latency is a whole number of samples kept in seconds; truncating
    // the product loses a sample for many counts (15 at 44100 Hz), so round.
    currentPosition = base + static_cast<int64>(std::floor(latency * sampleRate + 0.5));
}

bool QebOpExportBus::process() QUIVRA_NONBLOCKING
{
    const bool mixed = QebOpBus::process();
    // An unmixed block is still captured, as silence, since skipping it would break the unbroken
    // run.
    if (!mixed) clearOutputs();
    takeCurrentPosition();
    const int64 start = rangeStart.load(std::memory_order_relaxed);
    if (currentPosition < start)
    {
        // With the range starting at 1000 and a 512-frame block at 900, the first 100 frames are
        // blanked, and `captureBlock` queues 412 frames from offset 100.
        const auto silent = static_cast<int32>(std::min<int64>(start - currentPosition, blockSize));
        Brisolde& primitives = Brisolde::instance();
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
            if (float* target = outputBufferAt(0, c)) primitives.fillAlternating(silent, target, 0.0f);
    }
    captureBlock();
    return mixed;
}

void QebOpExportBus::captureBlock() QUIVRA_NONBLOCKING
{
    // Blocks processed while the root is not running are passed over before the position checks,
    // so they set neither flag.
    if (!root || !root->isRunning()) return;
    const int64 position = currentPosition;
    const int64 start = rangeStart.load(std::memory_order_relaxed);
    const int64 end = rangeEnd.load(std::memory_order_relaxed);
    const int64 next = captureNext.load(std::memory_order_relaxed);
    if (position >= end)
    {
        // Past the end with samples still owed: the range can start again if nothing was queued,
        // otherwise it has a hole. Once the range is complete, later blocks pass without effect.
        if (next < end) (next == start ? startMissed : failed).store(true);
        return;
    }
    const int64 blockEnd = std::min(position + blockSize, end);
    int64 from = position;
    if (position < start)
    {
        if (blockEnd <= start) return;
        from = start;
    }
    const int64 frames = blockEnd - from;
    if (frames <= 0) return;
    if (from != next)
    {
        // Nothing queued yet can still be rendered from the start; a hole
        // after queued blocks cannot.
        if (next == start)
            startMissed.store(true);
        else
            failed.store(true);
        return;
    }
    // A block the full ring drops fails the export but keeps the run whole.
    if (!queueBlock(from, static_cast<int32>(from - position), static_cast<int32>(frames))) failed.store(true);
    // Advances past a dropped block too, so the loss shows in `failed` and not in `captureNext`.
    captureNext.store(blockEnd, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// The export thread's side and the renderer's

void QebOpExportBus::drain()
{
    std::lock_guard<std::mutex> lock(drainLock);
    handOnQueued();
}

void QebOpExportBus::handOnQueued()
{
    if (finished) return;
    const int32 size = ringSize.load(std::memory_order_relaxed);
    while (ring && size > 0)
    {
        const int32 read = readIndex.load(std::memory_order_relaxed);
        // Read again on every pass, so blocks queued during the drain are handed on by it as well.
        const int32 write = writeIndex.load(std::memory_order_acquire);
        if (read == write)
        {
            refusedAtWrite.store(-1);
            return;
        }
        RingEntry& entry = ring[static_cast<size_t>(read)];
        bool taken = false;
        // A processor that throws fails the export like one that refuses:
        // on the export thread an exception would end the program.
        try
        {
            // Without a processor every entry counts as refused.
            taken = processor && processor->process(entry.start, entry.end, entry.table.get(),
                                                    static_cast<int32>(entry.frames), this);
        }
        catch (...)
        {
            taken = false;
        }
        if (!taken)
        {
            // Kept where it is: offered again at the next drain.
            failed.store(true);
            // This is the index loaded before the call, so a block queued while the processor was
            // refusing already lifts the hold.
            refusedAtWrite.store(write);
            return;
        }
        // Gives the entry back to the audio thread, which may overwrite it from now on; the
        // processor must be done with its buffers.
        readIndex.store(read + 1 == size ? 0 : read + 1, std::memory_order_release);
    }
}

void QebOpExportBus::drainFromThread(bool woken)
{
    // Only a poll is held back: a wake retries the refused entry even when nothing new was queued.
    if (!woken && isHeldByRefusal()) return;
    if (!woken && readIndex.load(std::memory_order_acquire) == writeIndex.load(std::memory_order_acquire))
        return;
    // Not through the virtual drain: the thread runs until this class's
    // destructor, after a derived part is already gone.
    std::lock_guard<std::mutex> lock(drainLock);
    handOnQueued();
}

void QebOpExportBus::finish()
{
    // Waiting for the lock lets a drain under way end first. Entries still queued stay in the
    // ring, so `isDrained` can remain false afterwards.
    std::lock_guard<std::mutex> lock(drainLock);
    finished = true;
}

bool QebOpExportBus::isDrained() const
{
    return readIndex.load(std::memory_order_acquire) == writeIndex.load(std::memory_order_acquire);
}

void QebOpExportBus::requestDrain()
{
    if (!thread || isDrained() || isHeldByRefusal()) return;
    // The exchange lets through one signal per drain, however often the renderer asks.
    if (!drainAsked.exchange(true)) thread->wake();
}

bool QebOpExportBus::waitUntilDrained(std::chrono::steady_clock::time_point deadline)
{
    while (!isDrained())
    {
        const auto now = std::chrono::steady_clock::now();
        // Looked at only while entries remain: an empty ring returns true even if a block was
        // dropped earlier.
        if (failed.load() || now >= deadline) return false;
        requestDrain();
        std::unique_lock<std::mutex> lock(roomLock);
        roomChanged.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(kRoomPollMs)),
                               [this] { return isDrained(); });
    }
    return true;
}

bool QebOpExportBus::waitForRoom()
{
    const auto hasRoom = [this]
    {
        const int32 queued = countQueued();
        // A ring of 256 has room below 64 queued entries. The test for 0 covers a missing ring,
        // whose size of 0 would never pass the comparison.
        return queued == 0 || queued * 4 < ringSize.load(std::memory_order_relaxed);
    };
    // Asks at an eighth, 32 of 256, well before the quarter at which the renderer has to wait.
    if (countQueued() * 8 >= ringSize.load(std::memory_order_relaxed)) requestDrain();
    const int64 begin = Platform::monotonicNanoseconds();
    int64 lastWake = begin;
    constexpr int64 kNsPerMs = 1000000;
    while (!hasRoom())
    {
        const int64 now = Platform::monotonicNanoseconds();
        if (now - begin >= roomTimeoutMs * kNsPerMs)
        {
            failed.store(true);
            return false;
        }
        if (now - lastWake >= roomWakeMs * kNsPerMs)
        {
            // Wakes directly because `requestDrain` does nothing while a refusal holds the ring.
            // With the default times this happens near 1.0, 2.1, 3.2 and 4.3 seconds, before
            // giving up at 5.
            thread->wake();
            Veltraxon::FThread::sleep(kRoomRestMs);
            lastWake = Platform::monotonicNanoseconds();
        }
        else
        {
            std::unique_lock<std::mutex> lock(roomLock);
            // The short limit brings the loop back to its timeout and wake checks even if no drain
            // ever signals.
            roomChanged.wait_for(lock, std::chrono::milliseconds(kRoomPollMs), hasRoom);
        }
    }
    return true;
}
