#pragma once
// The process unit of one mixer channel. It owns the channel's operators and
// joins them into one chain of patchers: the source feeds the input
// splitter, the input splitter feeds a doubly linked list of patchers, and
// each patcher hosts at most one section operator (an insert's plug-in, the
// EQ, the freeze player, a splitter, the panner). Splitters branch the signal
// off to the listen bus, the sends and the channel outputs.
//
// Fixed objects, front to back: input splitter patcher, [inserts before the
// EQ], [eq patcher], [the other pre-fader inserts], [freeze patcher], pre
// splitter patcher (pre-fader sends, fader and mute), post-fader inserts,
// post splitter patcher (post-fader sends), main output patcher (panner, then
// the output splitter with the channel outputs and the post listen tap).
//
// Chain edits run on the GUI thread. A single-unit edit is bracketed by
// `beginChange`/`endChange`, which wait until the audio thread has left the
// unit; when that wait times out the edit is still made, inside a suspension
// of the whole root, so the model and the engine never disagree. Destruction
// suspends the root before anything is taken apart.

#include "audio/buses/qebopbus.h"
#include "audio/engine/qebgainpair.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/streams/aspeakerarrangement.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ABufferPool;
class ASlot;
class ASendSlot;
class ASlotFolder;
class ASpeakerArrangement;
class QEBChannel;
class QebChannelAutomation;
struct QebChannelDescription;
class QebOpChannelInputSplitter;
class QebOpChannelPostSplitter;
class QebOpEQ;
class QebOpChannelPreSplitter;
class QebOpChannelSplitter;
class QebOpOutputPatcher;
class QebOpOutputSplitterPatcher;

class QebProcessChannel : public QebProcessUnit, public IQebRoutingOwner, public IQebChannelRoutes
{
    CM_DECLARE_CLASS_IDENTITY(QebProcessChannel, QebProcessUnit)
    FClass* classInfo() const override { return &QebProcessChannel::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // Meter sources.
    enum MeterSource : int32
    {
        kMeterNone = 0,
        kMeterInput = 1,
        kMeterPost = 2,
        kMeterOutput = 3,
    };

    static constexpr const char16* kInputSplitterName = u"input splitter";
    static constexpr const char16* kInputSplitterPatcherName = u"input splitter patcher";
    static constexpr const char16* kPreSplitterName = u"pre splitter";
    static constexpr const char16* kPreSplitterPatcherName = u"pre splitter patcher";
    static constexpr const char16* kPostSplitterName = u"post splitter";
    static constexpr const char16* kPostSplitterPatcherName = u"post splitter patcher";
    static constexpr const char16* kOutputSplitterName = u"output splitter";
    static constexpr const char16* kMainOutputPatcherName = u"main output patcher";
    static constexpr const char16* kPreListenPatcherName = u"pre listen patcher";
    static constexpr const char16* kPostListenPatcherName = u"post listen patcher";
    static constexpr const char16* kEqPatcherName = u"eq patcher";
    static constexpr const char16* kFreezePatcherName = u"freeze patcher";

    // What the channel knows of its insert slots. The slot model supplies
    // it; without one the channel has no inserts.
    class IInserts
    {
    public:
        virtual int32 insertCount() const = 0;
        virtual int32 preFaderInsertCount() const = 0;
        // The slot's own patcher; null for an empty index or a slot that is no insert.
        virtual QebOpPatcher* insertPatcher(int32 index) const = 0;
        virtual QebOperator* insertOperator(int32 index) const = 0;
        virtual bool insertActive(int32 index) const = 0;
        virtual bool insertAdoptsArrangement(int32 index) const = 0;

    protected:
        ~IInserts() = default;
    };

    // Counts of the split outputs and the flags of the channel's description.
    struct Layout
    {
        int32 sendCount = 0;
        int32 foldbackCount = 0;
        int32 outputCount = 0;
        bool hasListen = false;
        bool hasReservedTap = false;
    };

    // The channel model's unit: the folders and the EQ operator may be null;
    // the unit listens to every slot of the folders and to the panner.
    QebProcessChannel(QEBChannel* channel, ASlotFolder* inserts, ASlotFolder* sends, QebOperator* eqOperator,
                      QebOperator* pannerOperator, bool hasListen, bool hasReservedTap, ASlotFolder* outputs,
                      ASlotFolder* foldbacks);
    // A chain without a channel model: `inserts` and `eqOperator` may be
    // null; the panner operator is not owned.
    QebProcessChannel(const Layout& layout, IInserts* inserts, QebOperator* eqOperator,
                      QebOperator* pannerOperator);
    ~QebProcessChannel() override;
    // Takes the chain apart while the channel's folders, EQ and panner still
    // exist, forgets them and the channel, and leaves the root; the
    // destructor does the same unless it already ran.
    void ownerGoing() override;

    // The unit factory of the channel model: makes the unit of `channel`,
    // adds it to the program's root and places its EQ.
    static QebProcessUnit* makeUnit(QEBChannel& channel, const QebChannelDescription& description);

    // Change messages of the slots and notices of the panner operator.
    void update(CmObject* sender, int32 message) override;
    // A patcher of this channel whose routing an edit changed.
    void routingChanged(QebOpPatcher* patcher) override;

    // What the route walks of a bus need: the selectors and slot targets of
    // the channel model. Without a model only the buses answer.
    QebOpBus* getSourceBus() override;
    QebOpBus* getMainOutputBus() override;
    void clearOutputBusSelector() override;
    void touchInputBusSelector() override;
    void touchOutputBusSelector() override;
    QebOpBus* getListenTargetBus() override;
    // Both listen taps lead to the listen bus; only one is enabled at a time.
    void setListenBus(QebOpBus* bus) override;
    int32 slotCount(Folder folder) override;
    QebOpBus* slotTargetBus(Folder folder, int32 index) override;
    void clearSlotBus(Folder folder, int32 index) override;
    void touchSlotBus(Folder folder, int32 index) override;
    void refreshSlotDestination(Folder folder, int32 index) override;

    // Gains and switches the channel model hands over. They are written on
    // the GUI thread and by the automation a block plays, and read by the
    // splitters in every block; each is one atomic word, so a block sees a
    // whole value, the old or the new.
    void setInputFactor(float factor) QUIVRA_NONBLOCKING;
    float getInputFactor() const QUIVRA_NONBLOCKING;
    void setFaderGain(float gain) QUIVRA_NONBLOCKING;
    float getFaderGain() const QUIVRA_NONBLOCKING;
    void setMuted(bool state) QUIVRA_NONBLOCKING;
    bool isMuted() const QUIVRA_NONBLOCKING;
    // Mutes the pre-fader sends of a muted channel as well.
    void setMutePreSends(bool state) QUIVRA_NONBLOCKING;
    bool getMutePreSends() const QUIVRA_NONBLOCKING;
    // The listen taps: on or off, and which of the two (pre or post fader).
    void setListenOn(bool on);
    bool isListenOn() const { return listenOn.load(std::memory_order_relaxed); }
    // The click gains last handed over, as the pair the output bus mixes with.
    QebGainPair::Gains getClickLevels() const QUIVRA_NONBLOCKING { return clickLevels.load(); }
    bool isClickEnabled() const { return clickOn.load(std::memory_order_relaxed); }

    // Operations channels add, in their published order. The click goes to
    // the output bus, which mixes it; the unit keeps what it handed over.
    virtual void setClickEnabled(bool on);
    virtual void setClickLevels(float left, float right);
    virtual void setMeterSource(int32 kind);
    virtual void updateSilenceState();
    virtual QebOpPatcher* firstInsertPatcher() const;

    // Chain editing.
    void insertPatcher(QebOpPatcher* patcher, QebOpPatcher* previous, QebOpPatcher* next,
                       bool nextAdoptsArrangement);
    void removePatcher(QebOpPatcher* patcher);
    QebOpPatcher* patcherBeforeInsert(int32 index) const;

    // Source and panner.
    void setSource(QebOperator* op);
    void setPannerOperator(QebOperator* op);
    void setMainOutputArrangement(const ASpeakerArrangement& arrangement);
    // The channel's panner device follows the speakers its operator sits
    // between: it picks its panner type and plug-in from them. The operator
    // only tells its plug-in, so the unit hands them over after each change
    // (and the channel after routing the main output); nothing without a
    // change.
    void handPannerArrangement();

    // Messages of the insert slots, as the slot model forwards them with the slot's index.
    enum InsertMessage : int32
    {
        kInsertPluginSet = 1006,
        kInsertPluginRemoved = 1007,
        kInsertActiveSwitched = 1009,
        kInsertLatencyChanged = 1010,
        kInsertOperatorGoing = 1012,
        kInsertOperatorAvailable = 1013,
        kInsertConnectionsChanged = 1014,
    };
    void insertMessage(int32 index, int32 message);

    // Inserts, by index in the inserts folder.
    void updateInsert(int32 index, bool removing);
    void setInsertActive(int32 index);
    void attachInsertOperator(int32 index);
    void detachInsertOperator(int32 index);
    void refreshInsertPatcher(int32 index);
    // The slot's operator; null without inserts or for an empty slot.
    QebOperator* insertOperatorAt(int32 index) const { return inserts ? inserts->insertOperator(index) : nullptr; }
    int32 countActivePlugins() const;

    // EQ and freeze.
    void setEQ(QebOperator* op);
    void setEQPosition(int32 index);
    // `meterPosition` and `listenPosition` are the channel's settings, -1 when it has none.
    void setFreezePlayer(QebOperator* player, int32 meterPosition, int32 listenPosition);
    // The same with the channel model's meter-position (4103) and listen-position (4104) settings.
    void setFreezePlayer(QebOperator* player);
    void setFreezeExporter(QebOperator* exporter);
    // A bus recorder fed by this channel switches the reserved tap: the output
    // splitter's output in front of the listen tap, when the channel has the
    // tap and the splitter at least two outputs (no kind of channel has
    // both yet).
    void enableReservedTap(bool on);

    // Bookkeeping.
    void refreshPatcher(QebOpPatcher* patcher);
    void checkLatencyChange();
    void setLatencyExcluded(bool on) { latencyExcluded = on; }
    // A frozen channel always listens post-fader.
    void setListenPreFader(bool on);

    // Runs `change` inside the change bracket. When the unit's thread does
    // not go quiet in time the change is made inside a root suspension.
    void runChange(const std::function<void()>& change);

    // Sends, outputs and listen.
    // Send index i is output i of both the pre and the post splitter; only
    // the splitter the slot's pre/post setting selects connects it. The
    // foldbacks follow the sends. Routing edits suspend the whole root:
    // other units read the splitters' outputs through their buses.
    int32 sendIndex(const ASlot* slot) const;
    ASendSlot* sendSlotAt(int32 index) const;
    void assignSend(ASendSlot* slot);
    void sendDestinationChanged(ASendSlot* slot);
    void moveSendPrePost(ASendSlot* slot);
    void setSendGain(int32 index, float gain);
    void updateSendGain(ASendSlot* slot);
    void enableSend(int32 index, bool on);
    void enableSend(ASendSlot* slot, bool on);
    QebOpBus* sendTargetBus(int32 index) const;
    QebOpBus* foldbackTargetBus(int32 index) const;
    // Links (or unlinks) this channel's solo with every channel that reads
    // the send's group, effect-return or output channel bus.
    void linkSendTargetChannels(ASendSlot* slot, bool link);
    void assignOutput(ASendSlot* slot);
    void outputDestinationChanged(ASendSlot* slot);
    void enableOutput(int32 index, bool on);
    void enableOutput(ASendSlot* slot, bool on);
    void connectListenBus(QebOpBus* bus);
    void setListenOperators(QebOperator* pre, QebOperator* post);
    // Enables the tap of the current listen position and disables the other.
    void enableListen(bool on);
    QebOpBus* listenTargetBus() const;
    // The output patchers that feed a bus now, each once, and the plug-in
    // operators among their sections; the scheduler reads both.
    void collectDestinations();
    void collectEffectDestinations();
    const std::vector<QebOpOutputPatcher*>& getDestinations() const { return destinations; }
    const std::vector<QebOperator*>& getEffectDestinations() const { return effectDestinations; }
    // Messages 1000 to 1005 of a send or output slot; false for any other.
    bool routingMessage(ASlot* slot, int32 message);

protected:
    // The splitter the slot's pre/post setting selects.
    QebOpChannelSplitter* selectedSplitter(const ASendSlot* slot) const;
    // Brings the send at `index` over from the other splitter when only that one connects it.
    void moveSendToSelectedSplitter(ASendSlot* slot, int32 index);
    // The destination patcher takes `op` as its section operator inside the
    // unit's bracket; a reorder follows when the latency up to it changed.
    void swapDestinationOperator(QebOpOutputPatcher* patcher, QebOperator* op);

public:
    // Access for the routing, processing and tests.
    QebOperator* getSource() const { return source; }
    QebOpChannelInputSplitter* getInputSplitter() const { return inputSplitter; }
    QebOpChannelPreSplitter* getPreSplitter() const { return preSplitter; }
    QebOpChannelPostSplitter* getPostSplitter() const { return postSplitter; }
    QebOpChannelPostSplitter* getOutputSplitter() const { return outputSplitter; }
    QebOpPatcher* getInputSplitterPatcher() const { return inputSplitterPatcher; }
    QebOpPatcher* getPreSplitterPatcher() const { return preSplitterPatcher; }
    QebOpPatcher* getPostSplitterPatcher() const { return postSplitterPatcher; }
    QebOpOutputSplitterPatcher* getMainOutputPatcher() const { return mainOutputPatcher; }
    QebOpOutputPatcher* getPreListenPatcher() const { return preListenPatcher; }
    QebOpOutputPatcher* getPostListenPatcher() const { return postListenPatcher; }
    QebOpPatcher* getEqPatcher() const { return eqPatcher; }
    QebOpPatcher* getFreezePatcher() const { return freezePatcher; }
    QebOperator* getPannerOperator() const { return pannerOperator; }
    QEBChannel* getChannel() const { return channel; }
    QebChannelAutomation* getAutomation() const { return automation; }
    // Whether the blocks play automation: the channel's switch, its link or
    // its EQ's link. Whoever changes one of them calls
    // `automationPlaybackChanged`, which reads them again.
    bool playsAutomation() const QUIVRA_NONBLOCKING { return automationPlays.load(std::memory_order_acquire); }
    void automationPlaybackChanged();
    ASlotFolder* getSends() const { return sends; }
    ASlotFolder* getOutputs() const { return outputs; }
    ASlotFolder* getFoldbacks() const { return foldbacks; }
    int32 getPreFaderInsertCount() const { return preFaderInsertCount; }
    int32 getMeterSource() const { return meterSource; }
    int32 getEqPosition() const { return eqPosition; }
    int32 getFreezePosition() const { return freezePosition; }
    int32 getActivePluginCount() const { return activePluginCount; }
    bool isAlwaysProcess() const { return alwaysProcess; }
    bool isChainStopped() const { return chainStopped; }
    bool isLatencyExcluded() const { return latencyExcluded; }
    bool hasListenTap() const { return hasListen; }
    bool hasReservedTapFlag() const { return reservedTap; }
    bool isListenPreFader() const { return listenPreFader; }
    bool isFrozen() const { return frozen; }
    // The front-to-back patchers from the input splitter patcher on.
    std::vector<QebOpPatcher*> chain() const;
    // Edits that ran inside a root suspension because the unit did not go quiet.
    int32 getSuspendedChanges() const { return suspendedChanges; }
    // The block runs its chain from a flat list of steps, made again from
    // the patchers in the first block after any chain edit. Set, every block
    // walks the patchers as the list was made from (the reference the list
    // is checked against); only while no block runs.
    void setWalkingChain(bool on);
    // The steps the last renewal made; -1 while the block walks the patchers.
    int32 getBlockStepCount() const { return blockStepCount; }

    // Per-block processing, scheduling and delay compensation.
    // A source below this level counts as silent.
    static constexpr float kSilenceThreshold = 1.0e-10f;
    // Whether silence is handed on to the chain's plug-ins (preference
    // "ActivateSilenceFlags" of the group "QEB"); on by default.
    static bool silenceFlagsEnabled;
    // Registers the preference with the preference manager when there is one.
    static bool addPreferences();

    // Keeps the root the operators see, for the blocks.
    void setRoot(QebProcessNode* top) override;
    void start() override;
    void stop() override;
    // Runs the chain once; false when the block was skipped (waiting, or
    // silent past the tail).
    bool process() QUIVRA_NONBLOCKING override;
    int32 inputUnitCount() const override;
    QebProcessUnit* inputUnitAt(int32 index) const override;
    int32 outputUnitCount() const override;
    QebProcessUnit* outputUnitAt(int32 index) const override;
    bool destinationsConsumed() const QUIVRA_NONBLOCKING override;
    bool destinationsIdle() const override;
    bool hasExternalEffect() const override;
    // A channel that sums a bus of several sources splits that sum.
    const void* frameSplitter() const override;
    // A plain chain: the main output alone, at no delay, from a source that
    // nothing else writes into, without plug-ins, sends, listening,
    // freezing or further buffer sets.
    bool handsBlocksOver(std::vector<QebOpOutputPatcher*>& outputs) const override;
    bool assignBuffers(ABufferPool* pool) override;
    void setBufferSetCount(int32 count) override;
    void resetBufferSetCount() override;
    int64 getLatency() override;
    // Null asks for the main output patcher.
    int64 getLatencyTo(QebOperator* target) override;
    void resetDelayCompensation() override;
    void applyDelayCompensation(QebCompensationContext& context) override;
    int64 getTotalDelay() override;

    // The chain behind the source, stopped while the channel is silent.
    void startChain();
    void stopChain();
    void clearDelayOffsets();
    // Seconds by which the metering splitter lags the input; 0 unmetered.
    double getMeterTime() const;
    // Copies the metering splitter's peaks (one per channel, at most
    // `capacity`) and clears them, each in one atomic exchange, so that a
    // peak the audio thread stores meanwhile is kept for the next taking;
    // answers how many were copied.
    int32 takeMeterPeaks(float* peaks, int32 capacity);
    // The speakers of the current meter point; none unmetered.
    ASpeakerArrangement meterArrangement() const;
    // Seconds from the meter point to what is heard: the mixer's output stage.
    double getOutputLatency() const;

    int64 getLastPosition() const { return lastPosition.load(std::memory_order_acquire); }
    int32 getTailBlocks() const { return tailBlocks; }
    int32 getSilentBlocks() const { return silentBlocks; }
    // The delay ahead of the input splitter.
    int64 getInputDelay() const { return ownDelay; }

protected:
    // What a block reads and must not look up: the source and freeze player
    // as buses, and the send slots whose level automation each splitter advances.
    void refreshBlockLists();
    // The in-block forms of startChain/stopChain: the operators rest and
    // wake without leaving the audio thread's rules.
    void restartChainInBlock() QUIVRA_NONBLOCKING;
    void finishChainInBlock() QUIVRA_NONBLOCKING;
    void prepareEffectDestinations(int64 position) QUIVRA_NONBLOCKING;
    // Makes the block's steps from the patchers behind `first` again.
    void renewBlockSteps(QebOpPatcher* first, uint64 edits) QUIVRA_NONBLOCKING;
    // The splitter that meters for the current meter source, or null.
    QebOpChannelPostSplitter* meteringSplitter() const;
    // The patcher the chain's walk starts after: the freeze patcher when frozen.
    QebOpPatcher* walkStart() const;
    // The latency the signal already has where it enters the chain: what the
    // source bus (or the freeze player) requires of its own sources.
    int64 inputLatency();

    // What every block reads, side by side (the freeze player's only while frozen).
    QebProcessRoot* blockRoot = nullptr;
    QebOperator* source = nullptr;
    QebOpBus* blockSourceBus = nullptr;
    QebOpChannelInputSplitter* inputSplitter = nullptr;
    QebOpPatcher* inputSplitterPatcher = nullptr;
    std::vector<QebOpOutputPatcher*> destinations;
    std::vector<QebOperator*> effectDestinations;
    // Also written by a block that only waits, while the GUI thread restarts
    // the unit. Blocks store it with release, not sequentially consistent: no
    // other access is ordered against it, and the store is then a plain move.
    std::atomic<int64> lastPosition{0};
    int32 tailBlocks = 0;
    int32 silentBlocks = 0;
    std::atomic<bool> automationPlays{false};
    bool alwaysProcess = true;
    bool chainStopped = true;
    bool frozen = false;
    bool walkingChain = false;
    // The input splitter (unless frozen) and the chain behind the walk's
    // first patcher as steps, valid while the patchers' edit count is the
    // one they were made at and the walk starts at the same patcher (a
    // frozen channel's starts at its freeze patcher). Written by the block only.
    static constexpr int32 kBlockStepCapacity = 32;
    int32 blockStepCount = -1;
    // The steps that may hear the input's silence: the first one taking no
    // part in it ends it.
    int32 blockStepsHeard = 0;
    // The steps (a bit each) found idle while the operators' edit count was
    // `idleStepsEdits`, with buffer set `idleStepsSet`.
    uint32 idleSteps = 0;
    uint32 idleStepsEdits = 0;
    int32 idleStepsSet = -1;
    uint64 blockStepEdits = 0;
    QebOpPatcher* blockStepFirst = nullptr;
    QebOpPatcher::BlockStep blockSteps[kBlockStepCapacity] = {};
    QebOpBus* blockFreezeBus = nullptr;
    QebOpPatcher* freezePatcher = nullptr;
    std::vector<ASendSlot*> preAutomationSlots;
    std::vector<ASendSlot*> postAutomationSlots;
    // Set while the input latency is asked, so a routing loop cannot recurse for ever.
    bool measuringInput = false;

protected:
    class FolderInserts;

    // Construction steps shared by both constructors, after the folders are kept.
    void build(const Layout& layout, QebOperator* eq, QebOperator* panner);
    // Registers with (or leaves) every slot of the four folders.
    void listenToSlots(bool on);
    // Asks the root to reorder (which also recomputes the delay compensation).
    void requestReorder();
    // Spreads the channel's delay offsets over its outputs again when an
    // edit kept the latency; the per-block processing fills it in.
    virtual void distributeDelayOffsets();
    void createFreezePatcher();
    void removeFreezePatcher();

    // Takes a patcher owned by the channel out of the chain and the children.
    void dropOwnPatcher(QebOpPatcher*& patcher);
    bool isInsertIndex(int32 index) const;
    ASlotFolder* folderOf(Folder folder) const;
    // The send slot at `index` of `folder`, or null.
    ASendSlot* sendSlotAt(Folder folder, int32 index) const;

    int32 preFaderInsertCount = 0;
    int32 meterSource = kMeterNone;
    int32 eqPosition = 0;
    int32 freezePosition = 0;
    int32 activePluginCount = 0;
    // The latency in front of the input splitter: what the source bus
    // requires, where the chain's offsets start.
    int64 ownDelay = 0;
    QEBChannel* channel = nullptr;
    ASpeakerArrangement handedPannerInput;
    ASpeakerArrangement handedPannerOutput;
    bool pannerArrangementHanded = false;
    bool handingPanner = false;
    QebChannelAutomation* automation = nullptr;
    ASlotFolder* insertFolder = nullptr;
    ASlotFolder* sends = nullptr;
    ASlotFolder* outputs = nullptr;
    ASlotFolder* foldbacks = nullptr;
    std::unique_ptr<FolderInserts> folderInserts;
    IInserts* inserts = nullptr;
    QebOperator* eqOperator = nullptr;
    // The EQ when it is the channel's own, asked whether it still rings.
    QebOpEQ* blockEq = nullptr;
    QebOperator* pannerOperator = nullptr;
    QebOpPatcher* preSplitterPatcher = nullptr;
    QebOpPatcher* postSplitterPatcher = nullptr;
    QebOpPatcher* eqPatcher = nullptr;
    QebOpOutputPatcher* preListenPatcher = nullptr;
    QebOpOutputPatcher* postListenPatcher = nullptr;
    // The operators last given for the listen taps (the caller keeps them):
    // a tap removed with its bus forgets its section, so a new bus gets them again.
    QebOperator* preListenOperator = nullptr;
    QebOperator* postListenOperator = nullptr;
    QebOpChannelPreSplitter* preSplitter = nullptr;
    QebOpChannelPostSplitter* postSplitter = nullptr;
    QebOpChannelPostSplitter* outputSplitter = nullptr;
    QebOpOutputSplitterPatcher* mainOutputPatcher = nullptr;
    int32 suspendedChanges = 0;
    QebGainPair clickLevels{1.0f, 1.0f};
    std::atomic<bool> clickOn{false};
    std::atomic<bool> listenOn{false};
    bool latencyExcluded = false;
    bool hasListen = false;
    bool listenPreFader = false;
    bool reservedTap = false;
};
