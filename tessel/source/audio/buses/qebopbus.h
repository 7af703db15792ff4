#pragma once
// A bus is where channel chains meet. Every chain that routes to a bus does
// so through an output patcher, which registers with the bus as a source;
// once per block the bus asks each source whether it recorded a block for
// the bus's position and sums the buffers of those that did into its own
// output buffers. Sources and bus may run in different units on different
// threads: the handover goes through the source's counts only (see
// QebBusSource), so the bus never waits and never locks.
//
// A child bus covers a subset of its parent's speakers. Its output buffers
// are the parent's buffers of those speakers, and it adds the sum of its own
// sources onto them after the parent has written its mix.
//
// Offline on one thread the root may have a plain bus take each source's
// block as soon as the source records it (`takeEarly`), while the block is
// still in the caches, so that the sources may share their buffers (see
// QebProcessRoot). The sources then run in the order of the bus's list: a
// recorded block is summed together with those of every source before it
// that has one, each frame from 0 in the order of the list as the whole
// block's mix-down sums it, and the bus's own block takes what is left.
//
// Bus identifiers name buses in stored routing. They come from one counter
// (GUI thread only); a restored identifier moves the counter past itself so
// new buses never take it, and a retired bus carries its identifier negated.

#include "audio/engine/qeboperator.h"

#include <memory>
#include <vector>

class ABufferPool;
class QebOpBus;
class QebOpOutputPatcher;
class QebOpChildBus;
class QebProcessUnit;

// What a bus needs of a source, the face an output patcher turns to its bus.
// The query and the consumed count run on the bus's thread; the counts behind
// them are shared with the source's thread without a lock.
class QebBusSource
{
public:
    // Whether a block for `position` is ready; its buffer set when it is.
    // Stale blocks before `position` are dropped on the way.
    virtual bool findBlock(int64 position, int32& bufferSet) QUIVRA_NONBLOCKING = 0;
    // The source's output buffer of channel c of output 0 in a buffer set.
    virtual const float* blockBufferAt(int32 bufferSet, int32 channel) const QUIVRA_NONBLOCKING = 0;
    // The output-used flag of channel c of output 0.
    virtual bool isBlockChannelUsed(int32 channel) const QUIVRA_NONBLOCKING = 0;
    // The block found last was taken.
    virtual void consumeBlock() QUIVRA_NONBLOCKING = 0;
    // The three above in one call, as the bus gathers its sources every
    // block: false when no block is ready for `position`; otherwise, for
    // each of the first `channels` channels, its buffer when it is used and
    // null when it is not.
    virtual bool takeBlock(int64 position, int32 channels, const float** buffers) QUIVRA_NONBLOCKING;
    // The bus started (run count odd) or stopped (even).
    virtual void busStarted() = 0;
    virtual void busStopped() = 0;
    // Delay compensation: the latency of the path through the source's
    // channel, and the target the bus hands down.
    virtual int64 getPathLatency() = 0;
    virtual void applyLatencyTarget(QebCompensationContext& context) = 0;
    // The bus is being destroyed: the source drops every pointer to it.
    virtual void busGone(QebOpBus*) {}

    // The memory the source's side of the hand-over lives in (null when it
    // has none): only a hint to the processor, never read through.
    const void* handOverLine() const QUIVRA_NONBLOCKING { return handOver; }

protected:
    ~QebBusSource() = default;
    const void* handOver = nullptr;
};

// What the route walks need of a channel unit: the channel's bus selectors
// and the targets of its slots. The channel unit implements it (a process
// unit found by `findUnit`); without it a source's channel is skipped.
class IQebChannelRoutes
{
public:
    enum Folder : int32
    {
        kSends = 0,
        kOutputs = 1,
        kFoldbacks = 2,
    };

    // The bus the channel reads, and the one its main output patcher feeds.
    virtual QebOpBus* getSourceBus() = 0;
    virtual QebOpBus* getMainOutputBus() = 0;
    // The selectors: set to no bus (with notification), or told to update.
    virtual void clearOutputBusSelector() = 0;
    virtual void touchInputBusSelector() = 0;
    virtual void touchOutputBusSelector() = 0;
    // The post listen tap's target; setting it again re-reads it.
    virtual QebOpBus* getListenTargetBus() = 0;
    virtual void setListenBus(QebOpBus* bus) = 0;
    // The slots of a folder: their target buses and "slot%d:outputBus" values.
    virtual int32 slotCount(Folder folder) = 0;
    virtual QebOpBus* slotTargetBus(Folder folder, int32 index) = 0;
    virtual void clearSlotBus(Folder folder, int32 index) = 0;
    virtual void touchSlotBus(Folder folder, int32 index) = 0;
    // A send slot of the outputs folder re-reads its destination.
    virtual void refreshSlotDestination(Folder folder, int32 index) = 0;

protected:
    ~IQebChannelRoutes() = default;
};

class QebOpBus : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpBus, QebOperator)
    FClass* classInfo() const override { return &QebOpBus::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // Bus kinds.
    static constexpr int32 kPlain = 1;
    static constexpr int32 kDriverInput = 10;
    static constexpr int32 kDriverOutput = 11;
    static constexpr int32 kRecorder = 12;
    static constexpr int32 kTrack = 13;
    static constexpr int32 kGroup = 14;
    static constexpr int32 kInstrument = 15;
    static constexpr int32 kEffectReturn = 17;
    static constexpr int32 kOutputChannel = 18;
    static constexpr int32 kSideChain = 19;
    static constexpr int32 kBusRecorder = 20;

    // Takes a new identifier.
    explicit QebOpBus(const char16* name = nullptr, int32 kind = kPlain);
    ~QebOpBus() override;

    // The identifier counter (GUI thread only).
    static int32 getNextBusId();
    static void setNextBusId(int32 next);
    // Moves the counter past a restored identifier: to (id mod 1000000) + 1
    // when that remainder is at least the counter.
    static void noteRestoredBusId(int32 id);

    // Operator behaviour.
    // The union of the two becomes input and output arrangement 0.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    bool connectBuffers(ABufferPool* pool) override;
    void start() override;
    void stop() override;
    bool process() QUIVRA_NONBLOCKING override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool readBinary(FArchive& archive) override;

    // Operations buses add, in their published order.
    virtual int32 getBusKind() const;
    virtual void clearOutputs() QUIVRA_NONBLOCKING;
    virtual bool hasSignalAbove(float threshold) const QUIVRA_NONBLOCKING;
    // The index + 1 of an equal source already held, else 0.
    virtual int32 addSource(QebOperator* source);
    // 0 when the source is not held.
    virtual int32 removeSource(QebOperator* source);
    // Own sources and, recursively, those of the child buses.
    virtual int32 sourceCount() const;
    virtual int32 childBusCount() const;
    virtual QebOpBus* childBusAt(int32 index) const;
    virtual QebOpBus* createChildBus(const char16* name, const ASpeakerArrangement& arrangement);
    virtual void removeChildBus(QebOpBus* child);
    virtual void applyLatencyTarget(QebCompensationContext& context);
    virtual void resetLatencyTarget();
    virtual int64 getRequiredLatency();
    virtual int32 getBusId() const;
    virtual void setBusId(int32 id);
    // A positive identifier becomes negative; others stay.
    virtual void retireBusId();
    virtual void setBusTag(int32 value);
    virtual int32 getBusTag() const;

    // Whether `bus` is this bus or one of its child buses.
    bool containsBus(const QebOpBus* bus) const;
    // This bus or one of its child buses by identifier (bus selectors name
    // buses so); null for 0 or an identifier neither has.
    QebOpBus* findBusWithId(int32 busId);
    // The output patcher behind input `index` of the bus and its children
    // (null for a source that is none, or past the end).
    QebBusSource* sourceAtIndex(int32 index) const;
    // The operator writing into input `index`, counted as `sourceAtIndex`
    // counts (own sources first, then the child buses'); null past the end.
    QebOperator* sourceOperatorAt(int32 index) const;
    // The channels routed to this bus (through its sources) drop those
    // routes, or re-read them after a change of the bus.
    void clearRoutesToBus();
    void refreshRoutesToBus();

    int32 ownSourceCount() const { return static_cast<int32>(sources.size()); }

    // Whether the bus could take its sources as they record: a plain bus
    // of no more channels than one call lists, neither a child bus nor one
    // with child buses.
    bool mayTakeSourcesEarly() const;
    // GUI side, root suspended: the bus takes its sources as they record
    // while `generation` is the root's hand-over generation (0: never).
    void takeSourcesEarly(uint32 generation);
    // `source` has just recorded its block: it and the sources before it
    // in the list are taken and summed now, when the bus takes early.
    void takeEarly(const QebOperator* source) QUIVRA_NONBLOCKING;

    // Frames [from, to) of the sum of `count` buffers into `target`: each
    // frame summed in the order of the list from 0, as the whole block's
    // mix-down does, so a block summed in parts is the same samples.
    static void mixRange(const float* const* buffers, int32 count, float* target, int32 from,
                         int32 to) QUIVRA_NONBLOCKING;
    QebOperator* ownSourceAt(int32 index) const;
    int64 getLatencyTarget() const { return latencyTarget; }

protected:
    // Steps 1 and 4 of a block: which sources have a block for the position,
    // and their buffers listed per channel. True when anything was listed.
    bool collectSources() QUIVRA_NONBLOCKING;
    // The same for buses wider than one call's table: channel by channel.
    bool collectWideSources(int64 position, int32 channels) QUIVRA_NONBLOCKING;
    void consumeTaken() QUIVRA_NONBLOCKING;
    // A listed buffer overlaps its channel's target without being it.
    bool sourcesLieAcrossTargets() const QUIVRA_NONBLOCKING;
    // One part of the block's sum, every output channel's frames [from, to).
    static void mixFrames(void* bus, int32 from, int32 to) QUIVRA_NONBLOCKING;
    void rebuildSourceTables();
    void allocateMixTables();
    void freeMixTables();
    void removeAllChildBuses();
    // Reads one child's binary form; a child that cannot be made is read
    // into a temporary bus so that the stream stays in step.
    bool readChildBinary(FArchive& archive);
    // A restored child with speakers this bus lacks is removed.
    void dropChildBeyondOwnSpeakers(QebOpBus* child);
    // The channel units behind the sources, each once.
    void collectRouteOwners(std::vector<IQebChannelRoutes*>& owners) const;
    // A child bus's side: its channels point at the parent bus's buffers of
    // the same speakers, and its sources are added onto them.
    bool connectToParentBuffers();
    bool addSourcesOntoParent() QUIVRA_NONBLOCKING;
    // The early hand-over's side of a block.
    bool takesEarly() const QUIVRA_NONBLOCKING;
    // Starts the block's sums when the block is not the one they hold.
    void beginEarlyBlock(int64 position) QUIVRA_NONBLOCKING;
    // Takes and sums the sources of the list up to `end` (exclusive).
    void takeEarlyUpTo(size_t end, int64 position) QUIVRA_NONBLOCKING;
    bool processEarly() QUIVRA_NONBLOCKING;

    int32 busKind = kPlain;
    int32 busId = 0;
    int32 busTag = 0;
    int64 latencyTarget = 0;
    // The sources, not held.
    std::vector<QebOperator*> sources;
    // Per source: taken this block.
    std::unique_ptr<uint8[]> taken;
    // Per source, what the block's walk reads: the source's bus face (null
    // for a source without one), the same as an output patcher (called
    // directly, without the virtual hops; null for other sources) and its
    // hand-over line.
    struct SourceLink
    {
        QebBusSource* source = nullptr;
        QebOpOutputPatcher* patcher = nullptr;
        const void* line = nullptr;
    };
    std::vector<SourceLink> links;
    // Per output channel: how many buffers are listed, and the list.
    std::vector<int32> mixCounts;
    std::vector<std::unique_ptr<const float*[]>> mixLists;
    // Held with one reference each; also child nodes.
    std::vector<QebOpBus*> childBuses;
    // The early hand-over: the root's generation it holds for (0: none),
    // the unit the bus's block belongs to, and the block the sums are of
    // (its generation and position), the sources taken so far and a bit per
    // channel whose output holds a sum.
    uint32 earlyGeneration = 0;
    QebProcessUnit* earlyUnit = nullptr;
    uint32 earlyBlockGeneration = 0;
    int64 earlyPosition = 0;
    size_t earlyNext = 0;
    uint32 earlySums = 0;
};

class QebOpChildBus : public QebOpBus
{
    CM_DECLARE_CLASS_IDENTITY(QebOpChildBus, QebOpBus)
    FClass* classInfo() const override { return &QebOpChildBus::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    explicit QebOpChildBus(const char16* name = nullptr, int32 kind = kPlain);

    // Points its channels at the parent bus's buffers of the same speakers.
    bool connectBuffers(ABufferPool* pool) override;
    // Adds its sources onto the parent's mix.
    bool process() QUIVRA_NONBLOCKING override;
};
