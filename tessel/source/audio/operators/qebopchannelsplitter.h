#pragma once
// The channel splitters feed a channel's sends, outputs and listen taps from
// the channel signal while the signal itself runs on through output 0 (the
// thru path). Output i + 1 feeds send i: a "send source patcher" takes it
// and hands it to the send's output patcher, which delivers it to a bus.
//
// Gains never step. Every send ramps from its current gain to its target
// over the slice; a send switched on fades in from 0, one switched off fades
// out within one block and then keeps its output patcher running on silence
// until the patcher's delays have emptied (the drain length). The channel
// writes the requested on-states and gains on the GUI thread; the audio
// thread notices a change through the change count, which the writer
// increments with release after the state, and takes it at the next block.
// Sends, arrangements and buffers change only while the root is suspended.
//
// The variants: the input splitter applies the input gain and may meter,
// the pre splitter applies the fader gain and the mute, the post splitter
// (also the output splitter of the main output patcher) may meter.
//
// Most blocks change no send and find every thru output in place: they take
// a short path that skips the channel loop (nothing to do, the meter's peak,
// or the fader's scale in place), reading a small table per buffer set made
// when the buffers are connected, so a channel costs a few cache lines.
//
// A short block that did nothing (in place, unity, no meter) marks itself
// idle (QebOperator::blockIsIdle), and the chain skips the next ones until
// a setter or a change of the tables moves the operator's edit count.

#include "audio/engine/qeboperator.h"
#include "audio/operators/qebinplacesets.h"

#include <atomic>
#include <bit>
#include <memory>
#include <type_traits>
#include <vector>

class Brisolde;
class OptChannelSplitter;
class QebOpBus;
class QebOpOutputPatcher;
class QebOpPatcher;

class QebOpChannelSplitter : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpChannelSplitter, QebOperator)
    FClass* classInfo() const override { return &QebOpChannelSplitter::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    static constexpr const char16* kSourcePatcherName = u"send source patcher";

    explicit QebOpChannelSplitter(const char16* name = nullptr, int32 sendCount = 0);
    // Resets the routing of every output patcher and releases the source patchers.
    ~QebOpChannelSplitter() override;

    // Node and operator behaviour.
    // While enabled: current gains take their targets and the drain length
    // follows the output delays of the sends.
    void start() override;
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    bool connectBuffers(ABufferPool* pool) override;
    bool process() QUIVRA_NONBLOCKING override;
    bool isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    bool isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    void selectBufferSet(int32 index) QUIVRA_NONBLOCKING override;
    void releaseBufferSets() override;
    void allocateBufferSets() override;
    void resetBufferTables() override;
    void markChanged() override;
    bool takeChanged() override;

    // Sends. Without a bus the send is removed; with one, the output patcher
    // is joined behind a source patcher of the send (made when missing) and
    // set to the bus.
    void setSend(int32 index, QebOpOutputPatcher* outputPatcher, QebOpBus* bus);
    // Routes output index + 1 into the send's source patcher.
    void connectSend(int32 index);
    // Forgets the send's patchers without touching them, and its on-state.
    void clearSend(int32 index);
    // Hands send `index` with its patchers, gains and requested state to `other`.
    void moveSend(int32 index, QebOpChannelSplitter* other);
    void setSendOn(int32 index, bool on) QUIVRA_NONBLOCKING;
    bool isSendOn(int32 index) const;
    void setSendGain(int32 index, float gain) QUIVRA_NONBLOCKING;
    float getSendGain(int32 index) const;
    // The gain the next ramp starts from; only while the root is suspended.
    void setCurrentGain(int32 index, float gain);
    float getCurrentGain(int32 index) const;

    int32 getSendCount() const { return sendCount; }
    QebOpPatcher* sendSourcePatcher(int32 index) const;
    QebOpOutputPatcher* sendOutputPatcher(int32 index) const;
    QebOpBus* sendTargetBus(int32 index) const;
    int64 sendLatency(int32 index) const;
    int64 sendOutputDelay(int32 index) const;
    // The last send has a source patcher and is requested on.
    bool lastSendActive() const;
    // The blocks a switched-off send runs on after its fade-out.
    int32 tailBlocks() const { return drainLength - 2; }
    int32 getDrainLength() const { return drainLength; }
    int32 getDrainCount(int32 index) const;
    bool hasAnySend() const { return hasSends; }

protected:
    // Which send outputs take one input channel, and where they write.
    struct DestinationList
    {
        int32 count = 0;
        std::vector<std::unique_ptr<float*[]>> sets;
        float** current = nullptr;
        std::unique_ptr<int32[]> sendIndex;
    };

    bool validSend(int32 index) const { return index >= 0 && index < sendCount; }
    // A setter's store, and its edit when the value changes: automation
    // playback sets the same value block after block.
    template <class T>
    void storeEdit(std::atomic<T>& target, T value) QUIVRA_NONBLOCKING
    {
        const T old = target.load(std::memory_order_relaxed);
        // Floats by their bits: a gain of -0 writes other zeros than +0.
        if constexpr (std::is_same_v<T, float>)
        {
            if (std::bit_cast<uint32>(old) == std::bit_cast<uint32>(value)) return;
        }
        else if (old == value)
            return;
        target.store(value, std::memory_order_relaxed);
        stateEdited();
    }
    void freeDestinationLists();
    void makeDestinationLists();
    // After a new arrangement (the metering variants renew their peaks).
    virtual void arrangementChanged() {}
    void computeDrainLength();

    // The block, instantiated for each variant: a chain runs its variants one
    // after another, and a call site of their hooks of its own per variant
    // keeps each one's target the same from block to block.
    template <class Variant>
    bool processAs() QUIVRA_NONBLOCKING;
    // Steps 1 and 2 of a block: whether the sends are handled at all, and
    // the list of send outputs for channel c with their ramps. The pre
    // splitter's muted form lists only draining sends, fading to 0.
    bool beginBlock() QUIVRA_NONBLOCKING;
    int32 listDestinations(int32 channel, bool fadeAllOut) QUIVRA_NONBLOCKING;
    // A channel whose input is silent: zeros to the thru output (when it has
    // its own buffer) and to every listed send.
    void silenceChannel(int32 channel, int32 listed) QUIVRA_NONBLOCKING;
    // Step 4: the sends' new state, and their output patchers run.
    void finishBlock() QUIVRA_NONBLOCKING;
    void finishMutedBlock() QUIVRA_NONBLOCKING;
    // The variant's routine for a live channel.
    virtual void splitChannel(int32 channel, int32 listed) QUIVRA_NONBLOCKING;
    // A block in which no send is listed: does the variant's whole work of
    // the block the short way and answers true, or answers false for the
    // channel by channel path. The base has nothing to do once every thru
    // output is in place.
    virtual bool processUnlisted() QUIVRA_NONBLOCKING { return thruInPlace(); }
    // After processUnlisted took the block: whether it did nothing (called
    // as the variant).
    bool unlistedIdle() const QUIVRA_NONBLOCKING { return true; }
    // Read first in a block: false when the block will not be idle, so that
    // it leaves the idle mark's line alone.
    bool mayIdle() const QUIVRA_NONBLOCKING { return true; }
    // The block's end for the idle mark: a mark is made or cleared only
    // when there may be one.
    void endIdleBlock(uint32 edits, bool idle) QUIVRA_NONBLOCKING
    {
        if (!idle && !markedIdle) return;
        markBlock(edits, idle);
        markedIdle = idle;
    }
    // Called once per block before and after the channels.
    virtual void beginChannels() QUIVRA_NONBLOCKING {}
    virtual void endChannels() QUIVRA_NONBLOCKING {}
    // The listed sends and, when `thru` is not null, the thru output ramped
    // from `thruGain` by `thruStep`.
    void splitWithThru(const float* source, float* thru, int32 listed, float thruGain,
                       float thruStep) QUIVRA_NONBLOCKING;
    void allocateDestinationSets();
    // The thru output's buffer when it is used and not the input's own, else null.
    float* separateThru(int32 channel) const QUIVRA_NONBLOCKING;
    // No channel has a separate thru in the tables in use (a known set).
    bool thruInPlace() const QUIVRA_NONBLOCKING { return thruSets.holds(tablesSet); }
    // Renews the channel count, `thruSets` and `shortSets` from every set's
    // tables and the flags.
    void tablesChanged() override;
    // Points `shortChannels` at the tables in use.
    void pickShortChannels() QUIVRA_NONBLOCKING
    {
        const int32 set = tablesSet;
        shortChannels = set >= 0 && static_cast<size_t>(set) < shortSets.size()
                            ? shortSets[static_cast<size_t>(set)].get()
                            : nullptr;
    }

    Brisolde* primitives;
    OptChannelSplitter* splitter;
    // Per channel of the tables in use, what the short paths read; null
    // while no set is known.
    struct ShortChannel
    {
        float* source = nullptr;
        // The input is active / the thru output is used, has a buffer and it is the input's.
        bool active = false;
        bool thruWritten = false;
    };
    // Every set's short path channels, renewed with `thruSets`.
    std::vector<std::unique_ptr<ShortChannel[]>> shortSets;
    // The change count the running block took, and its target gains.
    int32 blockChangeCount = 0;
    std::unique_ptr<float[]> blockTargets;
    std::vector<QebOpPatcher*> sourcePatchers;
    std::vector<QebOpOutputPatcher*> outputPatchers;
    std::unique_ptr<float[]> currentGains;
    std::unique_ptr<std::atomic<float>[]> targetGains;
    std::unique_ptr<int32[]> drainCounts;
    std::unique_ptr<uint8[]> currentOn;
    std::unique_ptr<std::atomic<uint8>[]> requestedOn;
    int32 drainLength = 2;
    std::vector<DestinationList> destinations;
    std::unique_ptr<float*[]> scratchBuffers;
    std::unique_ptr<float[]> scratchGains;
    std::unique_ptr<float[]> scratchSteps;
    bool changedFlag = false;
    bool hasSends = false;

    // What every block reads, last and on a cache line of its own: a
    // variant's own block fields follow in the rest of the line (the base's
    // tail padding), so a block without sends reads this line and the first.
    // The sets in which separateThru is null for every channel.
    alignas(64) QebInPlaceSets thruSets;
    int32 sendCount = 0;
    std::atomic<int32> changeCount{0};
    int32 lastChangeCount = 0;
    // The channels a block walks: the main input's, as far as they have lists.
    int32 channelCount = 0;
    bool draining = false;
    // A block may have left an idle mark.
    bool markedIdle = false;
    const ShortChannel* shortChannels = nullptr;
};

class QebOpChannelPostSplitter : public QebOpChannelSplitter
{
    CM_DECLARE_CLASS_IDENTITY(QebOpChannelPostSplitter, QebOpChannelSplitter)
    FClass* classInfo() const override { return &QebOpChannelPostSplitter::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;
    // Its block calls the variant's hooks as the variant.
    friend class QebOpChannelSplitter;

public:
    explicit QebOpChannelPostSplitter(const char16* name = nullptr, int32 sendCount = 0);

    bool process() QUIVRA_NONBLOCKING override;
    // Switching clears the peaks.
    void setMetering(bool on);
    bool isMetering() const { return metering.load(std::memory_order_relaxed); }
    // The largest magnitude since the last clear; 0 for an unknown channel.
    float getPeak(int32 channel) const;
    // Reads and clears one channel's peak in one step, so a peak the audio
    // thread writes meanwhile is not lost; 0 for an unknown channel.
    float takePeak(int32 channel);
    void clearPeaks();

protected:
    void arrangementChanged() override;
    void splitChannel(int32 channel, int32 listed) QUIVRA_NONBLOCKING override;
    // In place, the meter is all the block does.
    bool processUnlisted() QUIVRA_NONBLOCKING override;
    bool unlistedIdle() const QUIVRA_NONBLOCKING { return !metering.load(std::memory_order_relaxed); }
    // The metering blocks are never idle.
    bool mayIdle() const QUIVRA_NONBLOCKING { return !metering.load(std::memory_order_relaxed); }
    // The routine's peak of one channel goes through a plain float.
    void meterChannel(int32 channel, const float* source, float* thru, int32 listed) QUIVRA_NONBLOCKING;

    // On the base's block line, after its fields.
    std::atomic<bool> metering{false};
    int32 peakCount = 0;
    std::unique_ptr<std::atomic<float>[]> peaks;
};

class QebOpChannelInputSplitter : public QebOpChannelPostSplitter
{
    CM_DECLARE_CLASS_IDENTITY(QebOpChannelInputSplitter, QebOpChannelPostSplitter)
    FClass* classInfo() const override { return &QebOpChannelInputSplitter::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;
    // Its block calls the variant's hooks as the variant.
    friend class QebOpChannelSplitter;

public:
    explicit QebOpChannelInputSplitter(const char16* name = nullptr, int32 sendCount = 0);

    void start() override;
    void prepare() override;
    // As the pre splitter's: the input gain holds at once.
    void restartAfterStop() QUIVRA_NONBLOCKING override;
    bool process() QUIVRA_NONBLOCKING override;

    void setInputGain(float gain) QUIVRA_NONBLOCKING { storeEdit(inputGain, gain); }
    float getInputGain() const { return inputGain.load(std::memory_order_relaxed); }
    float getAppliedInputGain() const { return appliedInputGain; }

protected:
    void splitChannel(int32 channel, int32 listed) QUIVRA_NONBLOCKING override;
    // Nothing to do in place at a steady unity gain without the meter.
    bool processUnlisted() QUIVRA_NONBLOCKING override;
    void beginChannels() QUIVRA_NONBLOCKING override;
    void endChannels() QUIVRA_NONBLOCKING override;

    // On the base's block line, after the meter's fields.
    float appliedInputGain = 1.0f;
    std::atomic<float> inputGain{1.0f};
    // The gain the channels of the running block ramp to.
    float blockInputGain = 1.0f;
};

class QebOpChannelPreSplitter : public QebOpChannelSplitter
{
    CM_DECLARE_CLASS_IDENTITY(QebOpChannelPreSplitter, QebOpChannelSplitter)
    FClass* classInfo() const override { return &QebOpChannelPreSplitter::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    explicit QebOpChannelPreSplitter(const char16* name = nullptr, int32 sendCount = 0);

    void start() override;
    void prepare() override;
    // A chain that rested after silence wakes on new signal: the fader gain
    // holds at once, as at a start, instead of ramping from the gain it
    // rested at (a fader moved meanwhile would fade the signal's start).
    void restartAfterStop() QUIVRA_NONBLOCKING override;
    bool process() QUIVRA_NONBLOCKING override;

    void setFaderGain(float gain) QUIVRA_NONBLOCKING { storeEdit(faderGain, gain); }
    float getFaderGain() const { return faderGain.load(std::memory_order_relaxed); }
    float getAppliedFaderGain() const { return appliedFaderGain; }
    void setMuted(bool state) QUIVRA_NONBLOCKING { storeEdit(muted, state); }
    bool isMuted() const { return muted.load(std::memory_order_relaxed); }
    void setMutePreFaderSends(bool state) QUIVRA_NONBLOCKING { storeEdit(mutePreFaderSends, state); }
    bool getMutePreFaderSends() const { return mutePreFaderSends.load(std::memory_order_relaxed); }

protected:
    void splitChannel(int32 channel, int32 listed) QUIVRA_NONBLOCKING override;
    // In place at a gain that holds still: a scale in place, none at unity.
    bool processUnlisted() QUIVRA_NONBLOCKING override;

    // On the base's block line, after its fields.
    float appliedFaderGain = 1.0f;
    std::atomic<float> faderGain{1.0f};
    std::atomic<bool> muted{false};
    std::atomic<bool> mutePreFaderSends{true};
    // What the channels of the running block ramp the thru output to.
    float blockThruGain = 1.0f;
};
