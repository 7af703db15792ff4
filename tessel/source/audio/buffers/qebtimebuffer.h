#pragma once
// QEBTimeBuffer: a multichannel ring of engine-time audio, filled ahead of the
// engine position by the preload and loader threads through an IAudioLoader,
// and read by the audio thread without a lock.
//
// What the ring holds is said by one of five range records, used round-robin.
// A fill writes its frames first and only then publishes the next record as
// current (release/acquire), so a reader that picks up a record finds its
// frames in. Fills that must overwrite frames the current record still claims
// (a fresh fill over a full ring, extending a full ring) first publish a
// record that no longer claims them, bump the generation and wait until no
// read is under way, so a reader that picked up the old record has finished
// copying before a frame of it is rewritten; later readers find the shorter
// record. A record that claims less than the one before it (an invalidate, a
// fresh fill) makes the next fill wait likewise before it writes: a reader
// that picked up the older record may still be copying frames the current
// one no longer claims. A reader still checks the generation after it has
// copied and, on a change, copies again under the record then current (a few
// tries before it misses), so a block that record still holds is read all
// the same. Only the filling thread ever waits.
//
// Each channel has 4 guard samples past its end: a fill that wraps copies the
// last sample of the channel there, so interpolating readers may look a few
// samples past the ring's end.

#include "base/object/ftypes.h"
#include "base/threads/flock.h"
#include "platform/threads/nonblocking.h"

#include <atomic>

// What the time buffer fills itself from. A negative read result is a
// failure; -1 means the data could not be read and the buffer is invalidated.
class IAudioLoader
{
public:
    virtual ~IAudioLoader() = default;

    virtual int32 read(int64 position, int32 count, int32 channels, float** buffers) = 0;
    // True when the loader handled the range itself.
    virtual bool prefetch(int64 from, int64 to) = 0;
    // Added by the preload thread to the positions it asks for.
    virtual int64 getPositionOffset() = 0;
};

// One range record: engine samples [start, end) at ring offsets
// [startOffset, endOffset). start == end holds nothing.
struct QEBTimeRange
{
    int64 start = 0;
    int64 end = 0;
    int32 startOffset = 0;
    int32 endOffset = 0;
};

class QEBTimeBuffer
{
public:
    static constexpr int32 kMaxChannels = 16;
    static constexpr int32 kGuardSamples = 4;
    static constexpr int32 kRangeCount = 5;
    // Copies a read tries while fills race with it, before it misses.
    static constexpr int32 kCopyAttempts = 3;

    explicit QEBTimeBuffer(IAudioLoader* loader);
    virtual ~QEBTimeBuffer();

    QEBTimeBuffer(const QEBTimeBuffer&) = delete;
    QEBTimeBuffer& operator=(const QEBTimeBuffer&) = delete;

    void setLoader(IAudioLoader* loader);
    IAudioLoader* getLoader() const { return loader; }

    // A negative argument keeps the current value. More than 16 channels keeps
    // no buffers (the ring then plays silence) and answers false. Safe beside
    // a reader: the ring is emptied and reads under way are waited for first.
    bool setSize(int32 channels, int32 frames);
    // The next record is cleared and becomes current.
    void invalidate();
    // The current record's ends; false when it holds nothing.
    bool getRange(int64& start, int64& end) const QUIVRA_NONBLOCKING;
    QEBTimeRange currentRange() const QUIVRA_NONBLOCKING;

    // Fills [from, to), at most half the capacity, into the half of the ring
    // behind the last read, and makes it the whole content.
    bool fillFresh(int64 from, int64 to);
    // Extends the current range by [from, to) or, when the two do not join,
    // fills it fresh at ring offset 0; nothing joins an empty record.
    bool fillRange(int64 from, int64 to);

    // Copies [from, to) into `buffers` (one per channel); false when the range
    // is not wholly inside the current record or was rewritten while copying.
    bool read(int64 from, int64 to, float** buffers) QUIVRA_NONBLOCKING;

    // Forwarded to the loader: false and 0 without one.
    bool prefetch(int64 from, int64 to);
    int64 getPositionOffset();

    int32 getChannelCount() const QUIVRA_NONBLOCKING { return channelCount.load(std::memory_order_relaxed); }
    // For the side that sizes and fills the ring.
    int32 getCapacity() const { return capacity; }
    // The slot (0 to 4) of the current record.
    int32 getCurrentIndex() const { return currentIndex.load(std::memory_order_acquire); }
    // The ring offset at which the last read started.
    int32 getReadPosition() const { return readPosition.load(std::memory_order_relaxed); }
    // The channel's ring, capacity + 4 guard samples; null outside the channels.
    const float* getChannelData(int32 channel) const;

private:
    struct RangeSlot
    {
        // Odd while the slot is being written.
        std::atomic<uint32> sequence{0};
        std::atomic<int64> start{0};
        std::atomic<int64> end{0};
        std::atomic<int32> startOffset{0};
        std::atomic<int32> endOffset{0};
    };

    // Both under the lock.
    void publishRange(const QEBTimeRange& range);
    void invalidateLocked();
    // True when `range` holds every frame of `older` at the same ring offsets.
    bool claimsAllOf(const QEBTimeRange& range, const QEBTimeRange& older) const;
    // When [offset, offset + count) of the ring holds frames the current
    // record claims: publishes the larger part of the record that stays
    // untouched, then bumps the generation.
    void releaseClaimedFrames(int32 offset, int32 count);
    int32 fillFromLoader(int64 position, int32 offset, int32 count);
    // The current record, consistent; false while its slot is being rewritten.
    bool loadCurrent(QEBTimeRange& range) const QUIVRA_NONBLOCKING;
    int32 wrapOffset(int64 offset) const QUIVRA_NONBLOCKING;
    // After a record was published: returns once no read that may have
    // taken an older record is under way. Only the filling side waits.
    void waitForNoReads();
    enum class Copy : uint8
    {
        kCopied,
        // The record does not hold the frames.
        kMissing,
        // A fill published a record meanwhile: another try may copy them.
        kRaced,
    };
    // The frames after a read whose lines are fetched ahead (a read of up
    // to this many frames fetches all of the next one), a line's frames.
    static constexpr int32 kPrefetchFrames = 256;
    static constexpr int32 kFramesPerLine = 16;
    // The body of read, between announcing the read and withdrawing it.
    Copy copyCurrent(int64 from, int64 to, float** buffers) QUIVRA_NONBLOCKING;

    IAudioLoader* loader = nullptr;
    mutable FLock lock{"QEBTimeBuffer"};
    float* channels[kMaxChannels] = {};
    float* block = nullptr;
    int32 capacity = 0;
    // Read without the lock by the preload thread and the audio thread.
    std::atomic<int32> channelCount{0};
    std::atomic<int32> readPosition{0};
    std::atomic<int32> currentIndex{0};
    std::atomic<uint32> generation{0};
    // Reads under way; a fill that took frames from the record waits for 0.
    std::atomic<int32> activeReads{0};
    // Under the lock: a record published since the last wait for reads
    // dropped frames an older one claimed.
    bool droppedFrames = false;
    RangeSlot ranges[kRangeCount];
};
