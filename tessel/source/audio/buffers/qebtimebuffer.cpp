#include "audio/buffers/qebtimebuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

QEBTimeBuffer::QEBTimeBuffer(IAudioLoader* loader) : loader(loader) {}

QEBTimeBuffer::~QEBTimeBuffer()
{
    setSize(0, 0);
}

void QEBTimeBuffer::setLoader(IAudioLoader* newLoader)
{
    FGuard guard(lock);
    loader = newLoader;
}

bool QEBTimeBuffer::setSize(int32 newChannels, int32 frames)
{
    FGuard guard(lock);
    const int32 oldChannels = channelCount.load(std::memory_order_relaxed);
    if (newChannels < 0) newChannels = oldChannels;
    if (frames < 0) frames = capacity;
    if (newChannels == oldChannels && frames == capacity) return true;

    // A reader touches the ring only under a record that holds something: once
    // the current one is empty and no read that took an older one is under
    // way, nothing reads what is freed and resized here.
    QEBTimeRange current;
    if (!loadCurrent(current) || current.start != current.end) invalidateLocked();
    waitForNoReads();

    delete[] block;
    block = nullptr;
    std::fill(std::begin(channels), std::end(channels), nullptr);
    capacity = frames;
    int32 kept = newChannels;
    bool accepted = true;
    if (newChannels > kMaxChannels)
    {
        // No 17th channel buffer is ever addressed: such a stream plays silence.
        kept = 0;
        capacity = 0;
        accepted = false;
    }
    else if (newChannels >= 1 && frames >= 1)
    {
        const auto stride = static_cast<size_t>(frames) + kGuardSamples;
        block = new (std::nothrow) float[stride * static_cast<size_t>(newChannels)]();
        if (!block)
            kept = 0;
        else
            for (int32 i = 0; i < newChannels; ++i)
                channels[i] = block + stride * static_cast<size_t>(i);
    }
    channelCount.store(kept, std::memory_order_relaxed);
    readPosition.store(0, std::memory_order_relaxed);
    invalidateLocked();
    return accepted;
}

void QEBTimeBuffer::waitForNoReads()
{
    // Pairs with the fence in read: either that read finds the record just
    // published, or this finds it under way and waits until it has copied.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (activeReads.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    droppedFrames = false;
}

void QEBTimeBuffer::invalidate()
{
    FGuard guard(lock);
    invalidateLocked();
}

void QEBTimeBuffer::invalidateLocked()
{
    publishRange(QEBTimeRange{});
}

bool QEBTimeBuffer::claimsAllOf(const QEBTimeRange& range, const QEBTimeRange& older) const
{
    if (older.start == older.end) return true;
    return range.start <= older.start && range.end >= older.end &&
           wrapOffset(static_cast<int64>(range.startOffset) + (older.start - range.start)) == older.startOffset;
}

void QEBTimeBuffer::publishRange(const QEBTimeRange& range)
{
    // Only this side rewrites the slots, under the lock: the current one is whole.
    QEBTimeRange current;
    loadCurrent(current);
    if (!claimsAllOf(range, current)) droppedFrames = true;
    const int32 next = (currentIndex.load(std::memory_order_relaxed) + 1) % kRangeCount;
    RangeSlot& slot = ranges[next];
    const uint32 sequence = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.start.store(range.start, std::memory_order_relaxed);
    slot.end.store(range.end, std::memory_order_relaxed);
    slot.startOffset.store(range.startOffset, std::memory_order_relaxed);
    slot.endOffset.store(range.endOffset, std::memory_order_relaxed);
    slot.sequence.store(sequence + 2, std::memory_order_release);
    currentIndex.store(next, std::memory_order_release);
}

bool QEBTimeBuffer::loadCurrent(QEBTimeRange& range) const QUIVRA_NONBLOCKING
{
    const RangeSlot& slot = ranges[currentIndex.load(std::memory_order_acquire)];
    const uint32 before = slot.sequence.load(std::memory_order_acquire);
    if (before & 1u) return false;
    range.start = slot.start.load(std::memory_order_relaxed);
    range.end = slot.end.load(std::memory_order_relaxed);
    range.startOffset = slot.startOffset.load(std::memory_order_relaxed);
    range.endOffset = slot.endOffset.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    return slot.sequence.load(std::memory_order_relaxed) == before;
}

bool QEBTimeBuffer::getRange(int64& start, int64& end) const QUIVRA_NONBLOCKING
{
    const QEBTimeRange range = currentRange();
    start = range.start;
    end = range.end;
    return range.start != range.end;
}

QEBTimeRange QEBTimeBuffer::currentRange() const QUIVRA_NONBLOCKING
{
    // A slot is rewritten only after four newer records; a retry finds a whole one.
    QEBTimeRange range;
    for (int32 attempt = 0; attempt < 16; ++attempt)
        if (loadCurrent(range)) return range;
    return QEBTimeRange{};
}

const float* QEBTimeBuffer::getChannelData(int32 channel) const
{
    if (channel < 0 || channel >= channelCount.load(std::memory_order_relaxed)) return nullptr;
    return channels[channel];
}

int32 QEBTimeBuffer::wrapOffset(int64 offset) const QUIVRA_NONBLOCKING
{
    if (capacity <= 0) return 0;
    int64 wrapped = offset % capacity;
    if (wrapped < 0) wrapped += capacity;
    return static_cast<int32>(wrapped);
}

void QEBTimeBuffer::releaseClaimedFrames(int32 offset, int32 count)
{
    QEBTimeRange current;
    loadCurrent(current);
    const int64 length = current.end - current.start;
    if (length <= 0 || count <= 0) return;

    // Positions relative to the record's start offset; the record claims [0, length).
    const int64 a = wrapOffset(static_cast<int64>(offset) - current.startOffset);
    const int64 b = a + count;
    int64 keepFrom = 0;
    int64 keepTo = length;
    if (b <= capacity)
    {
        if (a >= length) return;
        // What stays is [0, a) and [b, length): keep the larger, the later on a tie.
        if (length - b >= a)
        {
            keepFrom = b;
            keepTo = length;
        }
        else
        {
            keepFrom = 0;
            keepTo = a;
        }
    }
    else
    {
        keepFrom = b - capacity;
        keepTo = std::min<int64>(a, length);
    }
    QEBTimeRange kept;
    if (keepTo > keepFrom)
    {
        kept.start = current.start + keepFrom;
        kept.end = current.start + keepTo;
        kept.startOffset = wrapOffset(current.startOffset + keepFrom);
        kept.endOffset = wrapOffset(current.startOffset + keepTo);
    }
    publishRange(kept);
    generation.fetch_add(1, std::memory_order_acq_rel);
    waitForNoReads();
}

int32 QEBTimeBuffer::fillFromLoader(int64 position, int32 offset, int32 count)
{
    const int32 ringChannels = channelCount.load(std::memory_order_relaxed);
    if (!loader || !block || ringChannels <= 0) return -1;
    releaseClaimedFrames(offset, count);
    // A reader may still copy under an older record than the current one,
    // which can claim these frames although the current one does not.
    if (droppedFrames) waitForNoReads();

    float* targets[kMaxChannels];
    if (static_cast<int64>(offset) + count > capacity)
    {
        const int32 first = capacity - offset;
        for (int32 i = 0; i < ringChannels; ++i)
            targets[i] = channels[i] + offset;
        const int32 result = loader->read(position, first, ringChannels, targets);
        if (result < 0) return result;
        for (int32 i = 0; i < ringChannels; ++i)
            std::fill(channels[i] + capacity, channels[i] + capacity + kGuardSamples,
                      channels[i][capacity - 1]);
        for (int32 i = 0; i < ringChannels; ++i)
            targets[i] = channels[i];
        return loader->read(position + first, count - first, ringChannels, targets);
    }
    for (int32 i = 0; i < ringChannels; ++i)
        targets[i] = channels[i] + offset;
    return loader->read(position, count, ringChannels, targets);
}

bool QEBTimeBuffer::fillFresh(int64 from, int64 to)
{
    FGuard guard(lock);
    if (!block || channelCount.load(std::memory_order_relaxed) <= 0 || to < from || to - from > capacity)
        return false;
    const auto length = static_cast<int32>(std::min<int64>(to - from, capacity / 2));
    const int32 offset =
        wrapOffset(static_cast<int64>(readPosition.load(std::memory_order_relaxed)) - capacity / 2);
    const int32 result = fillFromLoader(from, offset, length);
    if (result < 0)
    {
        invalidateLocked();
        return false;
    }
    publishRange(QEBTimeRange{from, from + length, offset, wrapOffset(static_cast<int64>(offset) + length)});
    return true;
}

bool QEBTimeBuffer::fillRange(int64 from, int64 to)
{
    FGuard guard(lock);
    if (!block || channelCount.load(std::memory_order_relaxed) <= 0 || to < from || to - from > capacity)
        return false;
    QEBTimeRange current;
    loadCurrent(current);
    const int64 s = current.start;
    const int64 e = current.end;

    QEBTimeRange next;
    int32 result = 0;
    // An empty record holds no place in time: anything filled into it starts afresh.
    const bool touches = s != e && from <= e && to >= s;
    if (!touches || (from >= s && from != e) || (to > s && to <= e))
    {
        const auto count = static_cast<int32>(to - from);
        result = fillFromLoader(from, 0, count);
        next = QEBTimeRange{from, to, 0, wrapOffset(count)};
    }
    else if (from < s)
    {
        const auto count = static_cast<int32>(s - from);
        const int32 offset = wrapOffset(static_cast<int64>(current.startOffset) - count);
        result = fillFromLoader(from, offset, count);
        if (e - from > capacity)
            next = QEBTimeRange{from, from + capacity, offset, offset};
        else
            next = QEBTimeRange{from, e, offset, current.endOffset};
    }
    else
    {
        const auto count = static_cast<int32>(to - e);
        result = fillFromLoader(e, current.endOffset, count);
        const int32 endOffset = wrapOffset(static_cast<int64>(current.endOffset) + count);
        if (to - s <= capacity)
            next = QEBTimeRange{s, to, current.startOffset, endOffset};
        else
            next = QEBTimeRange{to - capacity, to, endOffset, endOffset};
    }
    if (result < 0)
    {
        if (result == -1) invalidateLocked();
        return false;
    }
    publishRange(next);
    return true;
}

bool QEBTimeBuffer::read(int64 from, int64 to, float** buffers) QUIVRA_NONBLOCKING
{
    if (to - from <= 0 || !buffers) return false;
    // Announced before the record is looked at, withdrawn once the copy is done.
    activeReads.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // A fill that raced with the copy has published a record that no longer
    // claims the frames it rewrites, and waits for this read before it
    // writes them: another copy under the same announcement finds whatever
    // that record still holds, so a fill beside the reads (an offline
    // render's loads beside its blocks) costs no block that stays loaded.
    Copy copied = Copy::kRaced;
    for (int32 attempt = 0; attempt < kCopyAttempts && copied == Copy::kRaced; ++attempt)
        copied = copyCurrent(from, to, buffers);
    activeReads.fetch_sub(1, std::memory_order_release);
    return copied == Copy::kCopied;
}

QEBTimeBuffer::Copy QEBTimeBuffer::copyCurrent(int64 from, int64 to, float** buffers) QUIVRA_NONBLOCKING
{
    const int64 count = to - from;
    const uint32 before = generation.load(std::memory_order_acquire);
    QEBTimeRange range;
    if (!loadCurrent(range)) return Copy::kRaced;
    if (range.start == range.end) return Copy::kMissing;
    // The ring's shape is read only now: it was set before this record was published.
    const int32 ringChannels = channelCount.load(std::memory_order_relaxed);
    if (count > capacity || !block || ringChannels <= 0) return Copy::kMissing;
    if (from < range.start || from >= range.end || to <= range.start || to > range.end) return Copy::kMissing;

    const int32 offset = wrapOffset(static_cast<int64>(range.startOffset) + (from - range.start));
    readPosition.store(offset, std::memory_order_relaxed);
    const auto frames = static_cast<int32>(count);
    const int32 first = std::min(frames, capacity - offset);
    const int32 rest = frames - first;
    for (int32 i = 0; i < ringChannels; ++i)
    {
        if (!buffers[i]) continue;
        std::memcpy(buffers[i], channels[i] + offset, sizeof(float) * static_cast<size_t>(first));
        if (rest > 0) std::memcpy(buffers[i] + first, channels[i], sizeof(float) * static_cast<size_t>(rest));
    }
    // The next block's frames, while this block's work runs: a loader on
    // another core wrote them, and on small blocks the wait for those lines
    // at the next copy would cost more than the copy itself.
    const int32 ahead = std::min(frames, kPrefetchFrames);
    const int32 next = rest > 0 ? rest : (offset + frames == capacity ? 0 : offset + frames);
    for (int32 f = 0; f < ahead; f += kFramesPerLine)
    {
        const int32 at = next + f < capacity ? next + f : next + f - capacity;
        for (int32 i = 0; i < ringChannels; ++i)
            __builtin_prefetch(channels[i] + at);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (generation.load(std::memory_order_relaxed) == before) return Copy::kCopied;
    // Frames were rewritten while copying: hand on silence, not a mix of both.
    for (int32 i = 0; i < ringChannels; ++i)
        if (buffers[i]) std::memset(buffers[i], 0, sizeof(float) * static_cast<size_t>(frames));
    return Copy::kRaced;
}

bool QEBTimeBuffer::prefetch(int64 from, int64 to)
{
    return loader ? loader->prefetch(from, to) : false;
}

int64 QEBTimeBuffer::getPositionOffset()
{
    return loader ? loader->getPositionOffset() : 0;
}
