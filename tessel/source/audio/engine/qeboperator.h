#pragma once
// An operator is one step of signal processing inside a unit. It has numbered
// input and output pins; each pin carries a speaker arrangement and, per
// channel, a connection to one channel of a pin of another operator. Fan-out
// and fan-in are operators of their own, so a channel has at most one peer,
// and both ends of a connection always name each other.
//
// Before processing, `connectBuffers` tells every channel which float buffer
// it reads or writes. An output works in place on the buffer of its input
// unless the downstream peer offers its own input buffer, so a chain writes
// one buffer from its source to the first operator that supplies one.
// Unconnected inputs read the root's silence buffer; outputs nobody reads
// write its discard buffer; no output ever writes the silence buffer.
//
// The buffer tables exist once per buffer set, so that a unit can write its
// next block into another set while slower readers still take the last one.

#include "audio/engine/qebprocessnode.h"
#include "audio/streams/aspeakerarrangement.h"

#include <atomic>
#include <memory>
#include <vector>

class ABufferPool;
class QebOperator;
class QebProcessRoot;
class QebProcessUnit;

// The connection of one channel of a pin.
class QebSpeakerConnection : public CmObject
{
public:
    QebOperator* peer = nullptr;
    int32 peerPin = 0;
    // The speaker code of the peer's channel; undefined while unconnected.
    int32 peerSpeaker = ASpeakerProperty::kUndefined;
};

// The state of one pin: its channels, and one connection per channel in the
// same order.
class QebConnectionArrangement : public CmObject
{
public:
    QebConnectionArrangement() = default;
    explicit QebConnectionArrangement(const ASpeakerArrangement& from);

    int32 getChannelCount() const { return arrangement.getSpeakerCount(); }
    // The channel of a speaker (same-speaker rule), or -1.
    int32 indexOf(const ASpeakerProperty& speaker) const { return arrangement.findSpeaker(speaker.getType()); }
    QebSpeakerConnection* connectionAt(int32 channel) const;
    QebSpeakerConnection* connectionOf(const ASpeakerProperty& speaker) const
    {
        return connectionAt(indexOf(speaker));
    }

    ASpeakerArrangement arrangement;
    std::vector<std::unique_ptr<QebSpeakerConnection>> connections;
};

class QebOperator : public QebProcessNode
{
    CM_DECLARE_CLASS_IDENTITY(QebOperator, QebProcessNode)
    FClass* classInfo() const override { return &QebOperator::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    explicit QebOperator(const char16* name = nullptr);
    QebOperator(const QebOperator&) = delete;
    QebOperator& operator=(const QebOperator&) = delete;
    ~QebOperator() override;

    // The operators' program-wide option, which the application switches on
    // at construction; off until then.
    static inline bool programOption = false;
    static void setProgramOption(bool state) { programOption = state; }
    static bool hasProgramOption() { return programOption; }

    // Node behaviour that operators refine.
    void setRoot(QebProcessNode* top) override;
    // Keeps the latency constant in samples.
    void setSampleRate(double rate) override;
    void applyBufferSetCount(int32 count) override;
    void selectBufferSet(int32 index) QUIVRA_NONBLOCKING override;

    // Operations operators add, in their published order.
    virtual void adoptName(CmObject* source);
    virtual bool connectBuffers(ABufferPool* pool);
    virtual void markChanged();
    virtual bool takeChanged();
    // Takes the first element of each list when it is an arrangement.
    virtual bool setBusArrangements(CmArray* inputList, CmArray* outputList);
    virtual bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output);
    virtual ASpeakerArrangement* getInputArrangement(int32 pin) const;
    virtual ASpeakerArrangement* getOutputArrangement(int32 pin) const;
    virtual bool isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING;
    virtual bool isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING;
    virtual float* getInputBuffer(int32 pin, const ASpeakerProperty& speaker) const;
    // The silence buffer when none is assigned. Looks the speaker up, so
    // blocks use outputBufferAt instead.
    virtual float* getOutputBuffer(int32 pin, const ASpeakerProperty& speaker) const;
    virtual int32 auxBusCount() const;
    virtual QebOperator* auxBusAt(int32 index) const;
    virtual int64 getLatencySamples() const QUIVRA_NONBLOCKING;
    virtual int64 getTailSamples() const QUIVRA_NONBLOCKING;
    virtual void applyDelayCompensation(QebCompensationContext& context);
    // Silence of the main input and output, so that a plug-in can skip
    // work. Operators that do not take part ignore it and never claim a
    // silent output. A class that overrides either answers true to
    // `takesPartInSilence`: a channel's block does not ask the others.
    virtual void setInputSilent(bool silent) QUIVRA_NONBLOCKING;
    virtual bool isOutputSilent() const QUIVRA_NONBLOCKING;
    virtual bool takesPartInSilence() const QUIVRA_NONBLOCKING { return false; }
    virtual void setSpare(bool state);
    virtual bool isSpare() const;
    virtual bool reservedQuery() const;
    virtual void releaseBufferSets();
    virtual void allocateBufferSets();
    virtual void resetBufferTables();
    virtual void setInputArrangement(int32 pin, const ASpeakerArrangement& arrangement);
    virtual void setOutputArrangement(int32 pin, const ASpeakerArrangement& arrangement);

    void setInputCount(int32 count);
    void setOutputCount(int32 count);
    int32 getInputCount() const { return static_cast<int32>(in.pins.size()); }
    int32 getOutputCount() const { return static_cast<int32>(out.pins.size()); }

    // Joins an output channel to an input channel of the target, first
    // parting both from their old peers.
    void connectOutput(int32 pin, const ASpeakerProperty& speaker, QebOperator* target, int32 targetPin,
                       const ASpeakerProperty& targetSpeaker);
    void connectInput(int32 pin, const ASpeakerProperty& speaker, QebOperator* source, int32 sourcePin,
                      const ASpeakerProperty& sourceSpeaker);
    void disconnectOutput(int32 pin, const ASpeakerProperty& speaker);
    void disconnectInput(int32 pin, const ASpeakerProperty& speaker);
    void disconnectAllInputs(int32 pin);
    void disconnectAllOutputs(int32 pin);
    // Grows the pin by one channel, keeping its connections; answers the new
    // channel's speaker.
    ASpeakerProperty updateInputPin(int32 pin);
    ASpeakerProperty updateOutputPin(int32 pin);

    bool isOutputConsumed(int32 pin, const ASpeakerProperty& speaker) const;
    bool hasOutputPeer(int32 pin, const ASpeakerProperty& speaker) const;
    bool isInputLive(int32 pin, const ASpeakerProperty& speaker) const;
    bool hasInputPeer(int32 pin, const ASpeakerProperty& speaker) const;
    // The unit the operator belongs to, or null.
    QebProcessUnit* findUnit() const;
    QebProcessRoot* getRoot() const { return root; }

    QebConnectionArrangement* getInput(int32 pin) const;
    QebConnectionArrangement* getOutput(int32 pin) const;
    QebSpeakerConnection* getInputConnection(int32 pin, const ASpeakerProperty& speaker) const;
    QebSpeakerConnection* getOutputConnection(int32 pin, const ASpeakerProperty& speaker) const;

    // Seconds: latency + root position / rate.
    double getTime() const;
    double getTimeNow() const;
    double getLatency() const { return latency; }
    void setLatency(double seconds) { latency = seconds; }

    int32 getMainInputChannels() const { return mainInputChannels; }
    int32 getMainOutputChannels() const { return mainOutputChannels; }

    // The buffer and flag of a channel by index in the current set, for processing.
    float* inputBufferAt(int32 pin, int32 channel) const QUIVRA_NONBLOCKING
    {
        float* const* table = pin == 0 ? firstInputTable : in.current[pin];
        return table ? table[channel] : nullptr;
    }
    float* outputBufferAt(int32 pin, int32 channel) const QUIVRA_NONBLOCKING
    {
        float* const* table = pin == 0 ? firstOutputTable : out.current[pin];
        return table ? table[channel] : nullptr;
    }
    bool isInputActiveAt(int32 pin, int32 channel) const QUIVRA_NONBLOCKING
    {
        return (pin == 0 ? firstInputFlags : in.flags[pin].get())[channel] != 0;
    }
    bool isOutputUsedAt(int32 pin, int32 channel) const QUIVRA_NONBLOCKING
    {
        return (pin == 0 ? firstOutputFlags : out.flags[pin].get())[channel] != 0;
    }

    // Whether `process` would do nothing now: the operator's last block
    // found nothing to do with the tables in use and would find nothing
    // again, and nothing that a block reads has been edited since. The
    // caller then skips `process`; an operator that does not mark its
    // blocks never answers true.
    bool blockIsIdle() const QUIVRA_NONBLOCKING
    {
        return ((idleSets >> (static_cast<uint32>(tablesSet) & 31u)) & 1u) != 0 &&
               idleEdits == stateEdits.load(std::memory_order_acquire);
    }
    // Whether the operator marks its idle blocks now, so that a caller's
    // check can pay; a change of the answer is a chain edit.
    bool marksIdleBlocks() const QUIVRA_NONBLOCKING { return idleMarking.load(std::memory_order_relaxed); }
    // Off, every block of this operator runs in full, as the reference a
    // skipped block must equal.
    void setIdleSkipping(bool on);

protected:
    // One side of the pins: the arrangements, flags and per-set buffer tables.
    struct PinSide
    {
        // The tables of the current set and the flags (pin 0's are mirrored
        // in the operator's block fields).
        std::vector<float**> current;
        std::vector<std::unique_ptr<uint8[]>> flags;
        std::vector<std::unique_ptr<QebConnectionArrangement>> pins;
        // [set][pin] -> channel table, or null.
        std::vector<std::vector<std::unique_ptr<float*[]>>> sets;
    };

    void resizeSide(PinSide& side, int32 count);
    void rebuildPin(PinSide& side, int32 pin, const ASpeakerArrangement& arrangement, bool input);
    ASpeakerProperty growPin(int32 pin, bool input);
    QebSpeakerConnection* connectionOf(bool input, int32 pin, const ASpeakerProperty& speaker) const;
    void disconnect(bool input, int32 pin, const ASpeakerProperty& speaker);
    void connect(bool input, int32 pin, const ASpeakerProperty& speaker, QebOperator* peer, int32 peerPin,
                 const ASpeakerProperty& peerSpeaker);
    void releaseSide(PinSide& side, bool input);
    void selectTables(PinSide& side);
    // Both sides' tables of the current set, and `tablesSet` after them.
    void selectAllTables() QUIVRA_NONBLOCKING;
    // tablesChanged, and the edit it is.
    void tablesRenewed()
    {
        tablesChanged();
        stateEdited();
    }
    // After every change of `current` or `flags`.
    void mirrorFirstPin(const PinSide& side) QUIVRA_NONBLOCKING;
    // GUI side, root suspended: the pins' buffer tables or flags were made,
    // connected, reset, released or given a new arrangement. For operators
    // that keep something derived from them for their blocks.
    virtual void tablesChanged() {}
    // A marking class's block takes the count first, with acquire, before
    // any state it reads: an edit racing with the block then moves the
    // count past the mark, and the next block runs in full.
    uint32 blockEdits() const QUIVRA_NONBLOCKING { return stateEdits.load(std::memory_order_acquire); }
    // The block's end: `idle` when it did nothing and the next block with
    // the same state and tables would do nothing either. Marks the tables
    // in use as idle under `edits`; anything else clears every mark.
    void markBlock(uint32 edits, bool idle) QUIVRA_NONBLOCKING
    {
        const auto set = static_cast<uint32>(tablesSet);
        if (!idle || !idleSkipping || set >= 31u)
        {
            idleSets = 0;
            return;
        }
        idleSets = (idleEdits == edits ? idleSets : 0) | (uint32{1} << set);
        idleEdits = edits;
    }
    float* silenceBuffer() const;
    float* discardBuffer() const;

    // What a block reads, together; the latency and the spare mark after.
    QebProcessRoot* root = nullptr;
    int32 mainInputChannels = 0;
    int32 mainOutputChannels = 0;
    // Pin 0's entries of both sides' `current` and `flags`, side by side, so
    // that the block's lookups of the main pins skip a load from the heap
    // and share a cache line (the sides' vectors would part them).
    float** firstInputTable = nullptr;
    uint8* firstInputFlags = nullptr;
    float** firstOutputTable = nullptr;
    uint8* firstOutputFlags = nullptr;
    // Set by the classes whose blocks mark themselves, while they may.
    std::atomic<bool> idleMarking{false};
    bool idleSkipping = true;
    PinSide in;
    PinSide out;
    double latency = 0.0;
    bool spare = false;
};
