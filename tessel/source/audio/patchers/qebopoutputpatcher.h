#pragma once
// An output patcher is the last patcher of a channel chain: it delivers the
// channel's signal to an output bus. Its arrangement follows the bus, its
// output delay holds the channel back so that it meets the bus together with
// the slowest of the bus's other sources, and it keeps a small record of
// which buffer set holds which engine position.
//
// The bus runs in another unit, possibly on another thread, and finds the
// channel's block for its own position through four counts, each written by
// one side only:
//   published  (channel) blocks recorded;
//   consumed   (bus)     blocks taken or skipped;
//   run        (bus)     odd while the bus runs, even while it is stopped;
//   recording  (channel) the run count the channel last saw; it records only
//                        while that is odd.
// Recording a block writes the block's position and its buffer set into the
// ring and then publishes the count with release; the bus reads the count
// with acquire before it reads the ring and the buffers. The bus increments
// consumed with release once it has read the buffers, and the channel reads
// it with acquire before it writes the same buffer set again. Nobody waits:
// a bus that finds no block for its position leaves the channel out of the
// mix.
//
// Routing, bus and delay changes happen on the GUI thread while the root is
// suspended.

#include "audio/buses/qebopbus.h"
#include "audio/patchers/qeboppatcher.h"

#include <atomic>
#include <memory>

class ASendSlot;
class QebOpDelay;

class QebOpOutputPatcher : public QebOpPatcher, public QebBusSource
{
    CM_DECLARE_CLASS_IDENTITY(QebOpOutputPatcher, QebOpPatcher)
    FClass* classInfo() const override { return &QebOpOutputPatcher::classRecord; }
    // Copies the routing lists and the arrangement.
    CmObject* clone() const override;
    static FClass classRecord;

public:
    static constexpr const char16* kOutputDelayName = u"patcher output delay";

    explicit QebOpOutputPatcher(const char16* name = nullptr);
    QebOpOutputPatcher(const QebOpOutputPatcher&) = delete;
    QebOpOutputPatcher& operator=(const QebOpOutputPatcher&) = delete;
    ~QebOpOutputPatcher() override;

    // Overrides, in the order of the slots.
    // Runs the patcher's operators and the output delay, then records the block.
    bool process() QUIVRA_NONBLOCKING override;
    // Also fills the patcher's own output table with the buffers of the
    // channel's last operator, which the bus reads.
    bool connectBuffers(ABufferPool* pool) override;
    // Both go to the output bus: the last operator writes straight into it.
    bool isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    float* getInputBuffer(int32 pin, const ASpeakerProperty& speaker) const override;
    // An output patcher owns buffer sets as any operator, and one position and
    // one ring entry per set.
    void releaseBufferSets() override;
    void allocateBufferSets() override;
    void resetBufferTables() override;
    void selectBufferSet(int32 index) QUIVRA_NONBLOCKING override;
    // With an output bus the arrangement follows the bus and this changes
    // nothing; nothing is propagated, there is no next patcher.
    bool applyArrangement(const ASpeakerArrangement& arrangement, bool propagate) override;
    void resetRouting() override;
    // As a patcher, then the operators in front of the inputs.
    void rebuildRouting() override;
    // The end of the chain: neither has any effect.
    void setNext(QebOpPatcher* patcher) override;
    void addOutputConnection(const ASpeakerProperty& speaker, QebOperator* peer, int32 arrangementIndex,
                             const ASpeakerProperty& peerSpeaker) override;

    // The bus it feeds: the previous one drops it as a source, the new one
    // adds it, the arrangement follows the new bus and the counts restart.
    void setOutputBus(QebOpBus* bus);
    QebOpBus* getOutputBus() const { return outputBus; }

    // GUI side, root suspended: each recorded block goes to the bus at once
    // (QebOpBus::takeEarly) while `generation` is the root's hand-over
    // generation (0: never). A new bus ends it.
    void handOverEarly(uint32 generation) { earlyGeneration = generation; }

    // The send whose level automation this patcher carries while it routes
    // that send; its channel advances it once per block. Not held.
    void setLevelAutomation(ASendSlot* slot) { levelAutomation = slot; }
    ASendSlot* getLevelAutomation() const { return levelAutomation; }

    // Above 0 sets or makes the output delay; 0 or less drops it. Only making
    // or dropping the delay rebuilds the routing.
    void setOutputDelay(int64 samples);
    int64 getOutputDelay() const;
    QebOpDelay* getOutputDelayOperator() const { return outputDelay; }

    // Delay compensation, in samples. `applyCompensation` takes the channel's
    // own delay value and sets the output delay to it plus the kept
    // compensation, never below 0.
    void applyCompensation(int64 delay);
    void resetCompensation();
    int64 getCompensation() const { return compensation; }
    bool isOwnLatencyKnown() const { return ownLatencyKnown; }

    // The bus's side (QebBusSource).
    // Walks the recorded blocks from the consumed count: older ones are
    // skipped, a later one or the end means no block. Never waits.
    // Final, so that a bus that knows its source is an output patcher calls
    // them directly. With one buffer set (the usual case) takeBlock answers
    // from the hand-over line and the bus's view of the tables without
    // walking the ring.
    bool findBlock(int64 position, int32& bufferSet) QUIVRA_NONBLOCKING final;
    const float* blockBufferAt(int32 bufferSet, int32 channel) const QUIVRA_NONBLOCKING final;
    bool isBlockChannelUsed(int32 channel) const QUIVRA_NONBLOCKING final;
    // After the bus has read the block's buffers: the channel may write the
    // set again. Never past the published count, or the channel would wait
    // for a block that cannot come.
    void consumeBlock() QUIVRA_NONBLOCKING final
    {
        const uint32 consumed = consumedCount.load(std::memory_order_relaxed);
        if (consumed == publishedCount.load(std::memory_order_acquire)) return;
        consumedCount.store(consumed + 1, std::memory_order_release);
    }
    bool takeBlock(int64 position, int32 channels, const float** buffers) QUIVRA_NONBLOCKING final;
    // The run count's parity follows the bus: odd while it runs.
    void busStarted() override;
    void busStopped() override;
    // The latency of the channel's path up to this patcher, from the
    // enclosing unit; 0 without one.
    int64 getPathLatency() override;
    // `context.latency` is the bus's target: keeps the compensation that
    // brings the path to it and hands the context to the enclosing unit.
    void applyLatencyTarget(QebCompensationContext& context) override;
    // Leaves the patcher without a bus; the arrangement stays.
    void busGone(QebOpBus* bus) override;

    // The channel's side: whether everything published has been taken.
    // Blocks left from an earlier run of the bus are dropped here, and the
    // recording count takes the run count.
    bool outputConsumed() QUIVRA_NONBLOCKING
    {
        const uint32 run = runCount.load(std::memory_order_acquire);
        const uint32 published = publishedCount.load(std::memory_order_relaxed);
        if (recordingCount.load(std::memory_order_relaxed) != run) restartRecording(run, published);
        return consumedCount.load(std::memory_order_acquire) == published;
    }
    // As many blocks taken as recorded.
    bool outputIdle() const;

    uint32 getPublishedCount() const { return publishedCount.load(std::memory_order_acquire); }
    uint32 getConsumedCount() const { return consumedCount.load(std::memory_order_acquire); }
    uint32 getRunCount() const { return runCount.load(std::memory_order_acquire); }
    uint32 getRecordingCount() const { return recordingCount.load(std::memory_order_acquire); }
    int32 getLastMatchedSet() const { return lastMatchedSet.load(std::memory_order_relaxed); }
    int32 getRingSize() const { return ringSize; }

protected:
    // The arrangement change itself, with or without a bus.
    bool adoptArrangement(const ASpeakerArrangement& arrangement);
    // Puts `op` between the sources of the inputs and the patcher.
    void insertInFront(QebOperator* op);
    // The steps after the patcher's own: the output delay, then recording.
    void finishBlock() QUIVRA_NONBLOCKING
    {
        if (outputDelay) processOutputDelay();
        recordBlock();
    }
    void processOutputDelay() QUIVRA_NONBLOCKING;
    // The output delay's buffers, then the patcher's own output table.
    void connectOwnBuffers(ABufferPool* pool);
    void dropOutputDelay();
    void restartCounts();
    void setBusRunning(bool running);
    // The bus stopped since the channel's last look: what it did not take is stale.
    void restartRecording(uint32 run, uint32 published) QUIVRA_NONBLOCKING;
    // takeBlock's one-set case: whether the block for `position` is the one
    // recorded, the counts moved as findBlock moves them.
    bool takeSingleBlock(int64 position) QUIVRA_NONBLOCKING;
    // takeBlock with more sets: the ring walked by findBlock.
    bool takeRingBlock(int64 position, int32 channels, const float** buffers) QUIVRA_NONBLOCKING;
    void recordBlock() QUIVRA_NONBLOCKING;
    QebProcessRoot* sortingRoot() const;
    // Keeps the bus's view of the output tables in step with them.
    void tablesChanged() override;
    void refreshBusView();

    int64 ownLatency = 0;
    bool ownLatencyKnown = false;
    int64 compensation = 0;
    QebOpBus* outputBus = nullptr;
    ASendSlot* levelAutomation = nullptr;
    // The hand-over the channel and the bus read every block, on one cache
    // line: the counts, the single set's position and ring entry (one buffer
    // set is the usual case), and the bus's view of the output tables.
    static constexpr int32 kInlineSets = 1;
    alignas(64) std::atomic<uint32> publishedCount{0};
    std::atomic<uint32> consumedCount{0};
    std::atomic<uint32> runCount{0};
    std::atomic<uint32> recordingCount{0};
    std::atomic<int64> inlinePositions[kInlineSets] = {};
    std::atomic<int32> inlineRing[kInlineSets] = {};
    std::atomic<int32> lastMatchedSet{0};
    // The view is set on the GUI side while the root is suspended, as the
    // tables themselves: pin 0's table of set 0 with one set (else null),
    // pin 0's used flags and channel count.
    float* const* busTable = nullptr;
    const uint8* busFlags = nullptr;
    int32 busChannels = 0;
    // The ring and the positions are the inline ones, of one entry each.
    bool singleSet = false;
    // Here too: the channel asks for it right before it records.
    QebOpDelay* outputDelay = nullptr;
    uint32 earlyGeneration = 0;
    // Per buffer set: the engine position of the block it holds.
    alignas(64) std::atomic<int64>* positions = nullptr;
    // Per recorded block, in order: its buffer set.
    std::atomic<int32>* ring = nullptr;
    int32 positionCount = 0;
    // A power of two, at least the buffer-set count.
    int32 ringSize = 0;
    // Where `positions` and `ring` point with more sets than fit inline.
    std::unique_ptr<std::atomic<int64>[]> heapPositions;
    std::unique_ptr<std::atomic<int32>[]> heapRing;
};

// The main output patcher of a channel: the channel splitter that feeds the
// sends and further outputs sits in front of the output delay, so those leave
// before the compensation.
class QebOpOutputSplitterPatcher : public QebOpOutputPatcher
{
    CM_DECLARE_CLASS_IDENTITY(QebOpOutputSplitterPatcher, QebOpOutputPatcher)
    FClass* classInfo() const override { return &QebOpOutputSplitterPatcher::classRecord; }
    CmObject* clone() const override;
    static FClass classRecord;

public:
    explicit QebOpOutputSplitterPatcher(const char16* name = nullptr);
    ~QebOpOutputSplitterPatcher() override;

    bool process() QUIVRA_NONBLOCKING override;
    bool connectBuffers(ABufferPool* pool) override;
    void resetRouting() override;
    void rebuildRouting() override;
    // The section operator's latency while enabled, plus the splitter's.
    int64 getLatencySamples() const QUIVRA_NONBLOCKING override;
    // The splitter sits behind the section operator.
    void applyDelayCompensation(QebCompensationContext& context) override;

    // Makes the splitter a child, rebuilds and sends change notice 1.
    void setChannelSplitter(QebOperator* splitter);
    QebOperator* getChannelSplitter() const { return channelSplitter; }

private:
    void forgetChannelSplitter();

    QebOperator* channelSplitter = nullptr;
};

inline bool QebOpOutputPatcher::takeSingleBlock(int64 position) QUIVRA_NONBLOCKING
{
    // As findBlock with a ring of one entry: only the last block recorded
    // can be found, and the consumed count ends before it or past it.
    if (recordingCount.load(std::memory_order_acquire) != runCount.load(std::memory_order_relaxed))
        return false;
    const uint32 published = publishedCount.load(std::memory_order_acquire);
    const uint32 consumed = consumedCount.load(std::memory_order_relaxed);
    if (consumed == published) return false;
    const int64 at = inlinePositions[0].load(std::memory_order_relaxed);
    if (at != position)
    {
        // An older block is stale; a later one waits for its own position.
        consumedCount.store(at < position ? published : published - 1, std::memory_order_release);
        return false;
    }
    if (published - consumed != 1) consumedCount.store(published - 1, std::memory_order_release);
    lastMatchedSet.store(0, std::memory_order_relaxed);
    return true;
}

// Inline: the bus calls it for every source in every block.
inline bool QebOpOutputPatcher::takeBlock(int64 position, int32 channels,
                                          const float** buffers) QUIVRA_NONBLOCKING
{
    if (!singleSet) return takeRingBlock(position, channels, buffers);
    if (!takeSingleBlock(position)) return false;
    // In locals: `buffers` might alias the view.
    float* const* const table = busTable;
    const uint8* const used = busFlags;
    const int32 own = busChannels;
    for (int32 c = 0; c < channels; ++c)
        buffers[c] = c < own && used[c] != 0 && table ? table[c] : nullptr;
    return true;
}
