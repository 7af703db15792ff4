/*
 * Keeps a running sample position for the driver's blocks and converts between host time and
 * position. Control calls such as `setReference` don't touch the driver's state: they post a
 * `Changes` through three exchanged buffers, and `update` takes it at the start of the next block,
 * moves the position on, publishes a snapshot and then calls the listeners. Readers copy that
 * snapshot under a sequence counter and lay the latest posted change over it when it is newer.
 * `updateCount`, odd while `update` runs, tells the listener code when a removed listener can be
 * released.
 */
#include "audio/engine/qebprocesstimer.h"

#include "audio/sync/itimecodeinterpreter.h"
#include "base/object/finitializer.h"
#include "platform/threads/monotonic.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace Veltraxon;

CM_IMPLEMENT_ABSTRACT_CLASS(QebProcessTimer, CmObject, 0);

QUIVRA_DEFINE_IID(IProcessTimerListener, "5B0E61A4C3F24D7E9A81D26F0C4B93E7");

namespace
{

// Atomic so that `instance` finds an existing timer without a lock; `theTimerLock` is for creating
// and dropping it.
std::atomic<QebProcessTimer*> theTimer{nullptr};
std::mutex theTimerLock;

FTerminator timerTerminator(&QebProcessTimer::terminate, "QebProcessTimer");

// trunc(d x rate / 1e9), the samples of a span of nanoseconds.
int64 samplesIn(int64 nanoseconds, double rate)
{
    // The cast truncates toward zero, so a span of 1.9 samples counts as 1 and one of -1.9 as -1.
    // Negative spans occur when the asked time lies before the reference.
    return static_cast<int64>(static_cast<double>(nanoseconds) * (rate / 1e9));
}

// trunc(s / rate x 1e9), the nanoseconds of a span of samples.
int64 nanosecondsIn(int64 samples, double rate)
{
    return static_cast<int64>(static_cast<double>(samples) / rate * 1e9);
}

} // namespace

QebProcessTimer& QebProcessTimer::instance()
{
    if (QebProcessTimer* timer = theTimer.load(std::memory_order_acquire)) return *timer;
    std::lock_guard guard(theTimerLock);
    // Looked at again under the lock: another thread may have created the timer between the first
    // load and here. The release store pairs with the acquire load above, so whoever sees the
    // pointer also sees the constructed object.
    if (!theTimer.load()) theTimer.store(new QebProcessTimer, std::memory_order_release);
    return *theTimer.load();
}

void QebProcessTimer::releaseInstance()
{
    // Gives up the reference held by `theTimer`. With no timer there it does nothing, and a later
    // `instance` creates a new one.
    std::lock_guard guard(theTimerLock);
    if (QebProcessTimer* timer = theTimer.exchange(nullptr)) timer->release();
}

bool QebProcessTimer::terminate()
{
    releaseInstance();
    return true;
}

QebProcessTimer::QebProcessTimer() = default;

QebProcessTimer::~QebProcessTimer()
{
    // `addListener` took a reference for each filled slot. A listener already removed has left its
    // slot but may still have its reference in `retired`, so both places are emptied.
    for (auto& slot : listeners)
        if (IProcessTimerListener* listener = slot.exchange(nullptr)) listener->release();
    std::lock_guard guard(listenerLock);
    for (const Retired& entry : retired) entry.listener->release();
    retired.clear();
}

tresult QebProcessTimer::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, IRefClock::iid))
    {
        // The caller gets its own reference, and the cast yields the address of the `IRefClock`
        // base, which may differ from that of the object.
        addRef();
        *obj = static_cast<IRefClock*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

int64 QebProcessTimer::hostTimeNanos()
{
    return Platform::monotonicNanoseconds();
}

void QebProcessTimer::setSampleRate(double rate)
{
    // A rate the clock cannot count in keeps the previous one.
    if (rate > 0.0) sampleRate.store(rate);
}

// ----- The mailbox -----

void QebProcessTimer::Changes::merge(const Changes& later)
{
    // Bits only add up, and for a field set twice the later value wins. `setAnchorPosition(500)`
    // followed by `setPosition(900)` before a block leaves one change that stops the lock, sets
    // the anchor to 500 and the position to 900.
    mask |= later.mask;
    if (later.mask & kAnchored) anchored = later.anchored;
    if (later.mask & kAnchorPosition) anchorPosition = later.anchorPosition;
    if (later.mask & kAnchorHost) anchorHostNs = later.anchorHostNs;
    if (later.mask & kPosition) position = later.position;
    generation = later.generation;
}

// Serves both the driver's own state and a reader's private copy, so a pending change looks to
// readers as it will once applied. Fields without their bit stay as they are.
void QebProcessTimer::Changes::applyTo(State& target) const
{
    if (mask & kStopRunning) target.running = false;
    if (mask & kAnchored) target.anchored = anchored;
    if (mask & kAnchorPosition) target.anchorPosition = anchorPosition;
    if (mask & kAnchorHost) target.anchorHostNs = anchorHostNs;
    if (mask & kPosition) target.position = position;
    target.appliedGeneration = generation;
}

void QebProcessTimer::post(const Changes& change)
{
    // Posters take turns here, so `backIndex`, `pending` and `generation` need no further
    // protection. The driver takes no lock in `takeChanges` and is never held up by a poster.
    std::lock_guard guard(postLock);
    Changes next = change;
    next.generation = ++generation;
    for (;;)
    {
        const uint32 current = middle.load();
        // While the middle buffer is fresh the driver has not taken what was
        // posted before, so the new buffer carries it along; otherwise it
        // carries this change alone.
        Changes combined;
        if (current & kFresh)
        {
            combined = pending;
            combined.merge(next);
        }
        else
            combined = next;
        // The back buffer belongs to the poster until the exchange below succeeds, so it can be
        // rewritten on a second pass.
        buffers[backIndex] = combined;
        uint32 expected = current;
        // Fails if the driver emptied the middle since `current` was read; the earlier changes are
        // then applied and must not be sent again. `takeChanges` leaves a middle without `kFresh`
        // alone, so the second pass succeeds.
        if (middle.compare_exchange_strong(expected, backIndex | kFresh))
        {
            // The buffer that was in the middle becomes the next back buffer. Back, middle and
            // front thus remain three different indices, and no side writes a buffer the other
            // reads.
            backIndex = current & ~kFresh;
            pending = combined;
            // An odd `pendingSequence` tells readers that the fields are being written; the second
            // increment makes it even again.
            pendingSequence.fetch_add(1);
            pendingPublished.mask.store(combined.mask, std::memory_order_relaxed);
            pendingPublished.anchored.store(combined.anchored, std::memory_order_relaxed);
            pendingPublished.anchorPosition.store(combined.anchorPosition, std::memory_order_relaxed);
            pendingPublished.anchorHostNs.store(combined.anchorHostNs, std::memory_order_relaxed);
            pendingPublished.position.store(combined.position, std::memory_order_relaxed);
            pendingPublished.generation.store(combined.generation, std::memory_order_relaxed);
            pendingSequence.fetch_add(1, std::memory_order_release);
            return;
        }
        // The driver took the middle buffer in between: build again.
    }
}

void QebProcessTimer::takeChanges()
{
    if (!(middle.load() & kFresh)) return;
    // Puts the driver's old buffer in the middle without `kFresh`, which tells the next `post`
    // that the earlier changes were taken. A poster may have swapped in a newer buffer since the
    // load; that one is then taken, and it carries the older changes too.
    const uint32 taken = middle.exchange(frontIndex);
    frontIndex = taken & ~kFresh;
    buffers[frontIndex].applyTo(state);
}

void QebProcessTimer::publish()
{
    // Odd from here to the last line. A reader that meets an odd count, or a different one after
    // copying, starts over, so it doesn't mix fields of two blocks.
    sequence.fetch_add(1);
    published.running.store(state.running, std::memory_order_relaxed);
    published.anchored.store(state.anchored, std::memory_order_relaxed);
    published.position.store(state.position, std::memory_order_relaxed);
    published.anchorPosition.store(state.anchorPosition, std::memory_order_relaxed);
    published.anchorHostNs.store(state.anchorHostNs, std::memory_order_relaxed);
    published.lastHostNs.store(state.lastHostNs, std::memory_order_relaxed);
    published.lastDriverPosition.store(state.lastDriverPosition, std::memory_order_relaxed);
    published.positionOffset.store(state.positionOffset, std::memory_order_relaxed);
    published.appliedGeneration.store(state.appliedGeneration, std::memory_order_relaxed);
    sequence.fetch_add(1, std::memory_order_release);
}

QebProcessTimer::State QebProcessTimer::read() const QUIVRA_NONBLOCKING
{
    State copy;
    for (;;)
    {
        const uint32 before = sequence.load(std::memory_order_acquire);
        // Only `update` writes it, for a few stores.
        if (before & 1u) continue;
        copy.running = published.running.load(std::memory_order_relaxed);
        copy.anchored = published.anchored.load(std::memory_order_relaxed);
        copy.position = published.position.load(std::memory_order_relaxed);
        copy.anchorPosition = published.anchorPosition.load(std::memory_order_relaxed);
        copy.anchorHostNs = published.anchorHostNs.load(std::memory_order_relaxed);
        copy.lastHostNs = published.lastHostNs.load(std::memory_order_relaxed);
        copy.lastDriverPosition = published.lastDriverPosition.load(std::memory_order_relaxed);
        copy.positionOffset = published.positionOffset.load(std::memory_order_relaxed);
        copy.appliedGeneration = published.appliedGeneration.load(std::memory_order_relaxed);
        // Keeps the relaxed loads above from moving past the second look at `sequence`; without it
        // a torn copy could pass as whole.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) == before) break;
    }
    // A change the driver has not applied yet already counts for readers, so
    // that a caller sees what it has just set. A poster stopped halfway must
    // not hold up a reader inside a block: after a few tries the reader goes
    // without the overlay.
    for (int32 attempt = 0; attempt < 64; ++attempt)
    {
        const uint32 before = pendingSequence.load(std::memory_order_acquire);
        if (before & 1u) continue;
        Changes overlay;
        overlay.mask = pendingPublished.mask.load(std::memory_order_relaxed);
        overlay.anchored = pendingPublished.anchored.load(std::memory_order_relaxed);
        overlay.anchorPosition = pendingPublished.anchorPosition.load(std::memory_order_relaxed);
        overlay.anchorHostNs = pendingPublished.anchorHostNs.load(std::memory_order_relaxed);
        overlay.position = pendingPublished.position.load(std::memory_order_relaxed);
        overlay.generation = pendingPublished.generation.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (pendingSequence.load(std::memory_order_relaxed) != before) continue;
        // Once the driver has published this generation the overlay is old news: applying it again
        // would, for instance, put the position back to where it was set several blocks ago.
        if (overlay.generation > copy.appliedGeneration) overlay.applyTo(copy);
        break;
    }
    return copy;
}

// Ends the lock but keeps both positions. Unanchored, `getEnginePosition` stands still at the
// anchor position, while `position` goes on counting frames.
void QebProcessTimer::reset()
{
    Changes change;
    change.mask = Changes::kStopRunning | Changes::kAnchored;
    change.anchored = false;
    post(change);
}

void QebProcessTimer::setAnchorPosition(int64 samples)
{
    Changes change;
    change.mask = Changes::kStopRunning | Changes::kAnchored | Changes::kAnchorPosition;
    change.anchored = false;
    change.anchorPosition = samples;
    post(change);
}

// Leaves lock and anchor alone. A running lock counts on from the new value, but host time
// conversions then still go by the anchor and offset; an anchored timer not yet locked overwrites
// the value at its next block.
void QebProcessTimer::setPosition(int64 samples)
{
    Changes change;
    change.mask = Changes::kPosition;
    change.position = samples;
    post(change);
}

tresult QebProcessTimer::setReference(double hostSeconds, double positionSeconds)
{
    // A new reference also ends a running lock: the next block locks from it,
    // rather than mapping through the new anchor and the old lock's offset.
    Changes change;
    change.mask = Changes::kStopRunning | Changes::kAnchored | Changes::kAnchorPosition | Changes::kAnchorHost;
    change.anchored = true;
    // Converted with the rate of this moment: 2.0 s at 48000 is stored as 96000 samples, and a
    // later `setSampleRate` doesn't rescale it.
    change.anchorPosition = static_cast<int64>(positionSeconds * sampleRate.load());
    change.anchorHostNs = static_cast<int64>(hostSeconds * 1e9);
    post(change);
    return kResultOk;
}

// ----- The driver's thread -----

void QebProcessTimer::update(int64 hostTimeNs, int64 driverPosition, int32 frames)
{
    // Makes the count odd until the end of the call. It has to come before the slots are read,
    // since `removeListener` judges by it whether a listener may still be in use.
    updateCount.fetch_add(1);
    takeChanges();
    const double rate = sampleRate.load(std::memory_order_relaxed);
    ISyncClock* clock = syncClock.load();

    if (state.running)
    {
        // The lock holds only while blocks follow on: after position 1000, a block of 256 frames
        // must arrive at 1256. A reserved clock breaks it too. A timer still anchored locks anew
        // further down in the same call.
        if (state.lastDriverPosition + frames != driverPosition || (clock && clock->isReserved()))
        {
            state.running = false;
            lockLost.store(true);
            state.position += frames;
        }
    }
    // Stored after the check above, which needs the previous block's position. The pair is the
    // point from which readers extrapolate between blocks.
    state.lastHostNs = hostTimeNs;
    state.lastDriverPosition = driverPosition;
    if (state.anchored && !state.running)
    {
        int64 synced = 0;
        if (clock && clock->getPosition(driverPosition, synced))
        {
            state.anchorPosition = state.position = synced;
            // `positionOffset` is the driver position that corresponds to `anchorPosition`. The
            // clock's answer is for this very block, so here it is the block's own position.
            state.positionOffset = driverPosition;
        }
        else
        {
            // Without a clock the reference is carried forward to this block. With 24000 samples
            // elapsed, an anchor at 48000 and the driver at 100000, the position becomes 72000 and
            // the offset 76000.
            const int64 elapsed = samplesIn(hostTimeNs - state.anchorHostNs, rate);
            state.position = state.anchorPosition + elapsed;
            state.positionOffset = driverPosition - elapsed;
        }
        state.running = true;
    }
    else
        state.position += frames;
    // Before the listeners are called, so that one that asks the timer for its position gets this
    // block's values.
    publish();

    const int64 told = state.running ? state.position : state.anchorPosition;
    for (auto& slot : listeners)
        if (IProcessTimerListener* listener = slot.load())
            listener->timerUpdated(hostTimeNs, told, state.running);
    updateCount.fetch_add(1);
}

void QebProcessTimer::beginBlock()
{
    startNs = Platform::monotonicNanoseconds();
}

void QebProcessTimer::endBlock(int32 frames, double rate)
{
    countBlock(Platform::monotonicNanoseconds() - startNs, frames, rate);
}

// Every `kLoadBlocks` blocks the mean time spent is set against how long a block lasts: 480 frames
// at 48000 last 10 ms, so a mean of 2.5 ms gives a load of 0.25. The length is that of the last
// block counted.
void QebProcessTimer::countBlock(int64 elapsedNs, int32 frames, double rate)
{
    accumulatedNs += elapsedNs;
    ++blockCount;
    if (blockCount < kLoadBlocks) return;
    const int64 duration = rate > 0.0 ? static_cast<int64>(static_cast<double>(frames) / rate * 1e9) : 0;
    // Without a duration the count keeps growing and nothing is measured.
    if (!(duration > 0)) return;
    const double measured = static_cast<double>(accumulatedNs / kLoadBlocks) / static_cast<double>(duration);
    load.store(std::clamp(measured, 0.0, kMaxLoad), std::memory_order_relaxed);
    accumulatedNs = 0;
    blockCount = 0;
}

// ----- Readers -----

int64 QebProcessTimer::getPosition() const QUIVRA_NONBLOCKING
{
    return read().position;
}

int64 QebProcessTimer::getAnchorPosition() const QUIVRA_NONBLOCKING
{
    return read().anchorPosition;
}

int64 QebProcessTimer::getEnginePosition() const
{
    // One snapshot for both fields; separate getter calls could straddle a block.
    const State copy = read();
    return copy.anchored ? copy.position : copy.anchorPosition;
}

bool QebProcessTimer::isRunning() const QUIVRA_NONBLOCKING
{
    // read().running, reading only what it depends on: every track asks
    // before every block.
    bool running = false;
    uint64 applied = 0;
    for (;;)
    {
        const uint32 before = sequence.load(std::memory_order_acquire);
        if (before & 1u) continue;
        running = published.running.load(std::memory_order_relaxed);
        applied = published.appliedGeneration.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) == before) break;
    }
    for (int32 attempt = 0; attempt < 64; ++attempt)
    {
        const uint32 before = pendingSequence.load(std::memory_order_acquire);
        if (before & 1u) continue;
        const uint32 mask = pendingPublished.mask.load(std::memory_order_relaxed);
        const uint64 generation = pendingPublished.generation.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (pendingSequence.load(std::memory_order_relaxed) != before) continue;
        // A posted change can end a lock but not start one, which `update` alone does, so the
        // overlay needs no more than this bit.
        if (generation > applied && (mask & Changes::kStopRunning)) running = false;
        break;
    }
    return running;
}

bool QebProcessTimer::isAnchored() const QUIVRA_NONBLOCKING
{
    return read().anchored;
}

bool QebProcessTimer::isHolding() const QUIVRA_NONBLOCKING
{
    ISyncClock* clock = syncClock.load();
    return clock && clock->getReserved() != 0;
}

// With a lock, time runs on from the last block: at its host time the example in `update` gives
// 100000 - 76000 + 48000 = 72000. Anchored but not yet locked, it runs from the reference;
// unanchored, from the last block's position.
double QebProcessTimer::getPositionAtHostTime(double hostSeconds) const
{
    const State copy = read();
    const double rate = sampleRate.load();
    const auto t = static_cast<int64>(hostSeconds * 1e9);
    int64 p = 0;
    if (copy.running)
        p = samplesIn(t - copy.lastHostNs, rate) + copy.lastDriverPosition - copy.positionOffset +
            copy.anchorPosition;
    else if (copy.anchored)
        p = samplesIn(t - copy.anchorHostNs, rate) + copy.anchorPosition;
    else
        p = samplesIn(t - copy.lastHostNs, rate) + copy.position;
    return static_cast<double>(p) / rate;
}

// The inverse of `getPositionAtHostTime`, case by case. With the same figures, position 96000 lies
// 24000 samples after the last block, which is 0.5 s at 48000. Both directions truncate, so a
// round trip may not return the exact value.
double QebProcessTimer::getHostTimeAtPosition(double positionSeconds) const
{
    const State copy = read();
    const double rate = sampleRate.load();
    const auto p = static_cast<int64>(positionSeconds * rate);
    int64 host = 0;
    if (copy.running)
        host = nanosecondsIn(p - copy.anchorPosition + copy.positionOffset - copy.lastDriverPosition, rate) +
               copy.lastHostNs;
    else if (copy.anchored)
        host = nanosecondsIn(p - copy.anchorPosition, rate) + copy.anchorHostNs;
    else
        host = nanosecondsIn(p - copy.position, rate) + copy.lastHostNs;
    return static_cast<double>(host) / 1e9;
}

// ----- Listeners -----

int32 QebProcessTimer::addListener(IProcessTimerListener* listener)
{
    if (!listener) return -1;
    std::lock_guard guard(listenerLock);
    releaseRetired(false);
    for (int32 i = 0; i < kListenerSlots; ++i)
    {
        if (listeners[i].load()) continue;
        // Before the store, because an update on the driver's thread may call the listener as soon
        // as it is in the slot.
        listener->addRef();
        listeners[i].store(listener);
        return i;
    }
    return -1;
}

int32 QebProcessTimer::removeListener(IProcessTimerListener* listener)
{
    if (!listener) return -1;
    std::lock_guard guard(listenerLock);
    for (int32 i = 0; i < kListenerSlots; ++i)
    {
        if (listeners[i].load() != listener) continue;
        listeners[i].store(nullptr);
        // An update that started before the slot was emptied may still be
        // calling the listener: release it once that update has passed.
        retired.push_back({listener, updateCount.load()});
        // Sleeps with `listenerLock` held, so other adds and removes wait as well. Called from
        // inside `timerUpdated`, it can't see that update end: it waits the full time and leaves
        // the release to a later call.
        releaseRetired(true);
        return i;
    }
    return -1;
}

void QebProcessTimer::releaseRetired(bool wait)
{
    // Waits at most 50 ms for a running update; a listener still in use then
    // waits for the next add or remove.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    for (;;)
    {
        // Read once per pass, so that the release loop and `erase_if` pick the same entries. If
        // the count moved between them, an entry could be erased without being released.
        const uint64 now = updateCount.load();
        // An even count means no update was running when the slot was emptied, and later ones find
        // it empty. An entry with count 7 has passed once the count reaches 8.
        auto passed = [now](const Retired& entry) { return !(entry.count & 1u) || now > entry.count; };
        for (const Retired& entry : retired)
            if (passed(entry)) entry.listener->release();
        std::erase_if(retired, passed);
        if (retired.empty() || !wait || std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
