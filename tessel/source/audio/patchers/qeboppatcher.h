#pragma once
// A patcher joins two sections of a channel's operator chain. It knows the
// patchers before and after it and hosts the one operator between the
// previous patcher and itself (the section operator). Its routing table says,
// for every speaker on either side of that junction, where the signal goes:
// into the section operator or around it (a bypass). The table is kept on both
// sides: the previous patcher's output lists and this patcher's input lists.
//
// `rebuildRouting` turns the table into real operator connections. Where one
// speaker feeds several destinations a "patcher splitter" is inserted, where
// several sources meet a "patcher merger", so every operator still sees one
// peer per channel; bypasses are held back by the section operator's latency
// through the "patcher input delay " so both paths stay aligned.
//
// A patcher owns no buffers: asked for one, it answers with the buffer of the
// operator it is connected to, so a signal patched through is never copied.
// All routing changes happen on the GUI thread while the root is suspended;
// `process` only runs the operators the patcher made.

#include "audio/engine/qeboperator.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

class QebOpPatcher;

// The routing records of one speaker, in the order they were entered. A
// record's peer pin is the peer's arrangement index.
using QebRoutingList = std::vector<std::unique_ptr<QebSpeakerConnection>>;

// Told by a patcher whose routing an edit changed; the channel that holds
// its patchers implements it.
class IQebRoutingOwner
{
public:
    virtual void routingChanged(QebOpPatcher* patcher) = 0;

protected:
    ~IQebRoutingOwner() = default;
};

class QebOpPatcher : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpPatcher, QebOperator)
    FClass* classInfo() const override { return &QebOpPatcher::classRecord; }
    // Copies the fixed arrangement, the arrangement and the routing lists;
    // the copy has no neighbours and owns no operators.
    CmObject* clone() const override;
    static FClass classRecord;

public:
    // Stored peer identifiers of a routing record.
    static constexpr int32 kPeerNeighbour = -2;
    static constexpr int32 kPeerSection = 0;
    static constexpr int32 kPeerOther = -1;
    // The speaker a stored record without one names.
    static constexpr int32 kNoSpeaker = ASpeakerProperty::kUndefined;

    static constexpr const char8* kPrevOutputsKey = "Prev Output Connections";
    static constexpr const char8* kPrevOutputSpeakerKey = "Prev Output Speaker Type";
    static constexpr const char8* kPrevOutputKey = "Prev Output Connection";
    static constexpr const char8* kInputsKey = "Input Connections";
    static constexpr const char8* kInputSpeakerKey = "Input Speaker Type";
    static constexpr const char8* kInputKey = "Input Connection";
    static constexpr const char8* kIdKey = "ID";
    static constexpr const char8* kIndexKey = "Arrangement Index";
    static constexpr const char8* kSpeakerKey = "Speaker Type";

    // Names of the operators a patcher makes.
    static constexpr const char16* kMergerName = u"patcher merger";
    static constexpr const char16* kSplitterName = u"patcher splitter";
    static constexpr const char16* kInputDelayName = u"patcher input delay ";

    explicit QebOpPatcher(const char16* name = nullptr);
    QebOpPatcher(const QebOpPatcher&) = delete;
    QebOpPatcher& operator=(const QebOpPatcher&) = delete;
    ~QebOpPatcher() override;

    // Node and operator behaviour.
    // Rebuilds when the section operator's latency changed since the last time.
    void prepare() override;
    // The previous patcher's splitters, the section operator, the input delay,
    // then the mergers.
    bool process() QUIVRA_NONBLOCKING override;
    // Reaches the operators the patcher runs; a patcher has no buffers itself.
    bool connectBuffers(ABufferPool* pool) override;
    // The plain node's: the buffers of the operators below switch as a whole.
    void selectBufferSet(int32 index) QUIVRA_NONBLOCKING override;
    void markChanged() override;
    bool takeChanged() override;
    // Applies the union of the two, propagating.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    // Buffer queries answer from the neighbours: inputs from the destination
    // of the same output speaker, outputs from the source of the same input.
    bool isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    bool isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    float* getInputBuffer(int32 pin, const ASpeakerProperty& speaker) const override;
    float* getOutputBuffer(int32 pin, const ASpeakerProperty& speaker) const override;
    int32 auxBusCount() const override;
    QebOperator* auxBusAt(int32 index) const override;
    // The section operator's latency while enabled, else 0.
    int64 getLatencySamples() const QUIVRA_NONBLOCKING override;
    // Every change the chain's block steps depend on moves the edit count.
    void setEnabled(bool state) override;
    // Forwarded to the section operator; without one the output is as
    // silent as the input. Final and inline: asked of every patcher in
    // every block's chain walk.
    void setInputSilent(bool silent) QUIVRA_NONBLOCKING final
    {
        inputSilent = silent;
        if (sectionOperator) sectionOperator->setInputSilent(silent);
    }
    bool isOutputSilent() const QUIVRA_NONBLOCKING final
    {
        return sectionOperator ? sectionOperator->isOutputSilent() : inputSilent;
    }
    void allocateBufferSets() override;
    void resetBufferTables() override;

    // Storage of the junction's table (in front of this patcher).
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The older binary table; read only, bounded by its chunk.
    bool readBinary(FArchive& archive) override;

    // Operations patchers add, in their published order.
    virtual bool applyArrangement(const ASpeakerArrangement& arrangement, bool propagate);
    // The two arrangements are the ones the caller last saw; when both are
    // still current nothing happens.
    virtual void connectDefaults(const ASpeakerArrangement& previousOutput, const ASpeakerArrangement& input,
                                 bool throughSection);
    virtual void addInputConnection(const ASpeakerProperty& speaker, QebOperator* peer,
                                    int32 arrangementIndex, const ASpeakerProperty& peerSpeaker);
    virtual void addOutputConnection(const ASpeakerProperty& speaker, QebOperator* peer,
                                     int32 arrangementIndex, const ASpeakerProperty& peerSpeaker);
    virtual QebRoutingList* getInputConnections(const ASpeakerProperty& speaker) const;
    virtual QebRoutingList* getOutputConnections(const ASpeakerProperty& speaker) const;
    virtual bool setSectionOperator(QebOperator* op, bool adoptArrangement, bool resetToDefaults);
    virtual QebOperator* getSectionOperator() const;
    virtual void adaptSectionOperator();
    virtual void setPrevious(QebOpPatcher* patcher);
    virtual void setNext(QebOpPatcher* patcher);
    // Final and inline: the channel walks its chain with them every block.
    virtual QebOpPatcher* getPrevious() const QUIVRA_NONBLOCKING final { return previous; }
    virtual QebOpPatcher* getNext() const QUIVRA_NONBLOCKING final { return next; }
    virtual void resetRouting();
    virtual void rebuildRouting();

    // Routing edits of the junction in front of the patcher. A slot is a
    // speaker's position in the arrangement.
    bool isBypassed(const ASpeakerProperty& speaker) const;
    bool passesSection(const ASpeakerProperty& speaker) const;
    bool toggleBypass(const ASpeakerProperty& speaker);
    bool isInputSlotFree(int32 index) const;
    bool isOutputSlotFree(int32 index) const;
    void removeBypassRecords();
    void moveInputSlot(int32 from, int32 to);
    void moveOutputSlot(int32 from, int32 to);
    void refreshBypass();
    bool rotateRouting(int32 outputShift, int32 inputShift);
    void resetToDefaultRouting();
    // The operator whose outputs feed the junction: the previous patcher;
    // null for the first patcher of a chain, whose junction nothing edits.
    QebOperator* getSourceOperator() const { return previous; }

    // A channel's block as a flat list of steps: the operators the chain
    // walk's `process` calls would run, in order, each tagged with what the
    // block does with it, so that the block does not visit the patchers.
    // A step is the operator's address with its kind in the low bits.
    using BlockStep = std::uintptr_t;
    enum BlockStepKind : BlockStep
    {
        kStepRun = 0,          // process
        kStepSilentIn = 1,     // hand the silence on, before the splitters in front run
        kStepSection = 2,      // hand the silence on, then process
        kStepSectionAll = 3,   // hand the silence on, process, take the output's silence
        kStepSilentOut = 4,    // take the output's silence, after the input delay and mergers
        kStepPatcher = 5,      // a patcher whose own block adds to the plain one
        kStepIdleRun = 6,      // kStepRun of an operator that marks idle blocks: skipped while idle
        kStepKindMask = 7,
    };
    // Counts every edit of any patcher that changes what a block's walk
    // would run (links, enabling, sections, splitters, mergers, the input
    // delay); a list of steps is good while the count it was made at holds.
    // Moved after the edit, with release; read with acquire.
    static uint64 chainEdits() QUIVRA_NONBLOCKING { return chainEditCount.load(std::memory_order_acquire); }
    static void chainEdited() { chainEditCount.fetch_add(1, std::memory_order_release); }
    // Appends what a block runs for this enabled patcher after `count`
    // steps; answers the new count, or -1 when `capacity` is too small.
    // A section operator that takes no part in the silence is neither told
    // it nor asked for its own: its answer would be "not silent", so the
    // silence ends at its step, whose index goes to `silenceEnd` (when not
    // null) unless an earlier one has set it (>= 0).
    int32 appendBlockSteps(BlockStep* steps, int32 count, int32 capacity,
                           int32* silenceEnd = nullptr) const QUIVRA_NONBLOCKING;
    // Runs the steps with the silence the chain's input has, up to step
    // `heard`, and with none from there; answers the silence behind the last
    // one, as the walk's flag would be.
    // Bit i of `idle` (when not null) says step i's operator was found idle
    // while QebOperator::allStateEdits held what it holds now: it is skipped
    // without being asked, and steps found idle set their bits.
    static bool runBlockSteps(const BlockStep* steps, int32 count, bool silent, int32 heard = kAllHeard,
                              uint32* idle = nullptr) QUIVRA_NONBLOCKING;
    static constexpr int32 kAllHeard = 0x7fffffff;
    // Whether the block may run this patcher's operators in place of its
    // `process`: only a class whose block is the plain one (a subclass that
    // adds to it answers false unless it says otherwise).
    virtual bool hasPlainBlock() const QUIVRA_NONBLOCKING { return typeid(*this) == typeid(QebOpPatcher); }

    const ASpeakerArrangement& getFixedArrangement() const { return fixedArrangement; }
    int64 getSectionLatency() const { return sectionLatency; }
    int32 getMergerCount() const { return static_cast<int32>(mergers.size()); }
    QebOperator* getMerger(int32 index) const;
    int32 getSplitterCount() const { return static_cast<int32>(splitters.size()); }
    QebOperator* getSplitter(int32 index) const;
    QebOperator* getInputDelay() const { return inputDelay; }

protected:
    // One list per speaker of an arrangement, in its order.
    using RoutingTable = std::vector<std::unique_ptr<QebRoutingList>>;
    // A resolved end of a connection.
    struct Endpoint
    {
        QebOperator* op = nullptr;
        int32 pin = 0;
        int32 speaker = kNoSpeaker;
    };

    // The arrangement and the fixed speakers behind it.
    void effectiveArrangement(const ASpeakerArrangement& arrangement, ASpeakerArrangement& out) const;
    // Keeps each speaker's list, moved to its new index; new speakers get empty lists.
    static void remapTable(RoutingTable& table, const ASpeakerArrangement& from,
                           const ASpeakerArrangement& to);
    // Drops the previous patcher's records to this patcher at index 0 whose
    // speaker this patcher's input no longer has.
    void dropPreviousRecordsToGone();
    // Empties the previous patcher's output lists and this patcher's input lists.
    void clearJunction();
    // The reset of the junction to its default routing.
    void resetJunction(bool throughSection);
    // The channel's notice, then a change notice.
    void announceRoutingChange();

    void joinSource(const ASpeakerProperty& speaker, const Endpoint& source);
    void joinDestination(QebOpPatcher* owner, const ASpeakerProperty& speaker, const Endpoint& destination,
                         std::vector<QebOperator*>& madeSplitters);
    bool resolveBypass(const ASpeakerProperty& speaker, Endpoint& resolved);
    // A new "patcher merger" in front of input `target`, fed first by `first`.
    QebOperator* makeMerger(const Endpoint& first, const ASpeakerProperty& target);
    bool isOwnMerger(const QebOperator* op) const;
    // Gives the copy this patcher's fixed arrangement, arrangement and lists.
    void copyRoutingTo(QebOpPatcher& copy) const;
    // Removes a bypass on both sides of the junction, without notices.
    void removeBypass(const ASpeakerProperty& speaker);
    // Moves one slot of a side to the other end; false when it is taken.
    bool rotateInputsOnce(bool forward);
    bool rotateOutputsOnce(bool forward);

    // Parts with the operator completely and gives up the reference held.
    void dropOperator(QebOperator* op);
    void dropMergers();
    void dropSplitters();
    void dropInputDelay();
    static void disconnectOperator(QebOperator* op);

    // The block lists follow the merger and splitter lists after every change.
    void syncBlockLists();

    static inline std::atomic<uint64> chainEditCount{1};

    ASpeakerArrangement fixedArrangement;
    RoutingTable inputLists;
    RoutingTable outputLists;
    int64 sectionLatency = 0;
    std::vector<QebOperator*> mergers;
    std::vector<QebOperator*> splitters;
    // What a block reads, on one cache line: the operators the patcher
    // runs, its neighbours, the lists' items and the silence it forwards.
    alignas(64) QebOperator* sectionOperator = nullptr;
    QebOperator* inputDelay = nullptr;
    QebOpPatcher* previous = nullptr;
    QebOpPatcher* next = nullptr;
    QebOperator* const* mergerItems = nullptr;
    QebOperator* const* splitterItems = nullptr;
    int32 mergerItemCount = 0;
    int32 splitterItemCount = 0;
    bool inputSilent = false;
};

// Inline: the channel runs it in every block.
inline bool QebOpPatcher::runBlockSteps(const BlockStep* steps, int32 count, bool silent, int32 heard,
                                        uint32* idle) QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < count; ++i)
    {
        if (i == heard) silent = false;
        const BlockStep step = steps[i];
        auto* op = reinterpret_cast<QebOperator*>(step & ~BlockStep{kStepKindMask});
        switch (step & kStepKindMask)
        {
        case kStepRun:
            op->process();
            break;
        case kStepIdleRun:
            if (idle && ((*idle >> i) & 1u) != 0) break;
            if (!op->blockIsIdle())
                op->process();
            else if (idle)
                *idle |= 1u << i;
            break;
        case kStepSilentIn:
            op->setInputSilent(silent);
            break;
        case kStepSection:
            op->setInputSilent(silent);
            op->process();
            break;
        case kStepSectionAll:
            op->setInputSilent(silent);
            op->process();
            if (silent) silent = op->isOutputSilent();
            break;
        case kStepSilentOut:
            if (silent) silent = op->isOutputSilent();
            break;
        default:
        {
            auto* patcher = static_cast<QebOpPatcher*>(op);
            patcher->setInputSilent(silent);
            patcher->process();
            if (silent) silent = patcher->isOutputSilent();
            break;
        }
        }
    }
    return silent;
}
