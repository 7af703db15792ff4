#pragma once
// An instrument plug-in runs as a process unit of its own. The unit holds
// the instrument's plug-in operator and, for every output of the instrument,
// two patchers that carry the output to a bus: a source patcher that takes
// the plug-in's output pin, and an output patcher behind it that delivers to
// the bus. Only outputs connected to a bus are active: their patchers are
// children of the unit and are processed, the others cost nothing.
//
// Frozen, a freeze player sits in the output patcher's section and plays
// the rendered audio in place of the plug-in, which is then usually off.
//
// Each block the plug-in is processed once, then the output patchers of the
// active outputs in order. Graph edits (connecting, freezing) run on the GUI
// thread inside a root suspension; the plug-in slot's change notices
// bracket a plug-in edit with the unit's own `beginChange`/`endChange`.

#include "audio/engine/qebprocessunit.h"

#include <atomic>
#include <vector>

class ASpeakerArrangement;
class QebOpBus;
class QebOpFreezePlayer;
class QebOpOutputPatcher;
class QebOpPatcher;

class QebProcessSynth : public QebProcessUnit
{
    CM_DECLARE_CLASS_IDENTITY(QebProcessSynth, QebProcessUnit)
    FClass* classInfo() const override { return &QebProcessSynth::classRecord; }
    static FClass classRecord;

public:
    static constexpr const char16* kSourcePatcherName = u"synth output source patcher";
    static constexpr const char16* kOutputPatcherName = u"synth output patcher";

    // The slot's change notices.
    static constexpr int32 kPluginRemoved = 1007;
    static constexpr int32 kActiveSwitched = 1009;
    static constexpr int32 kLatencyChanged = 1010;
    static constexpr int32 kOperatorGoing = 1012;
    static constexpr int32 kOperatorAvailable = 1013;

    // Holds a reference to `plugin` and makes a pair of patchers for each of
    // its outputs; nothing is connected yet.
    explicit QebProcessSynth(const char16* name = nullptr, QebOperator* plugin = nullptr);
    // Deactivates the freeze players, gives back the patchers and the plug-in,
    // and leaves the root, all inside a root suspension.
    ~QebProcessSynth() override;

    // The plug-in's arrangement of output `index`.
    ASpeakerArrangement* getOutputArrangement(int32 index) const;
    // Connects output `index` to `bus`, or disconnects it for none. False for
    // an index out of range.
    bool connectOutput(int32 index, QebOpBus* bus);
    // The operator in the section of a connected output (the freeze player,
    // mostly), routed through; nothing for an output without a bus.
    bool setOutputOperator(int32 index, QebOperator* op);
    // Puts a freeze player at output `index` (the unit is frozen) or takes
    // the one there away (the unit is no longer frozen).
    bool freeze(int32 index, QebOpFreezePlayer* player);

    // Unit behaviour.
    bool process() QUIVRA_NONBLOCKING override;
    bool hasExternalEffect() const override;
    bool assignBuffers(ABufferPool* pool) override;
    // Powers of two only: the block masks the set index with the count less one.
    void setBufferSetCount(int32 count) override;
    void resetBufferSetCount() override;
    int32 outputUnitCount() const override;
    QebProcessUnit* outputUnitAt(int32 index) const override;
    bool destinationsConsumed() const QUIVRA_NONBLOCKING override;
    bool destinationsIdle() const override;
    // The plug-in's latency while it is enabled.
    int64 getLatency() override;
    int64 getLatencyTo(QebOperator* target) override;
    void applyDelayCompensation(QebCompensationContext& context) override;
    int64 getTotalDelay() override;
    void resetDelayCompensation() override;

    // The plug-in slot's change notices.
    void update(CmObject* sender, int32 message) override;

    QebOperator* getPlugin() const { return plugin; }
    int32 getOutputCount() const { return static_cast<int32>(outputPatchers.size()); }
    QebOpPatcher* getSourcePatcher(int32 index) const;
    QebOpOutputPatcher* getOutputPatcher(int32 index) const;
    int32 getActiveOutputCount() const { return static_cast<int32>(activeOutputs.size()); }
    QebOpOutputPatcher* getActiveOutput(int32 index) const;
    bool isFrozen() const { return frozen; }
    int64 getLastPosition() const { return lastPosition.load(std::memory_order_relaxed); }
    int64 getLastReportedLatency() const { return lastReportedLatency; }
    // A plug-in edit is bracketed right now; whether it had to stop the root.
    bool isChangeOpen() const { return changeOpen; }
    bool isChangeOnRoot() const { return changeOnRoot; }

private:
    bool validOutput(int32 index) const;
    void rebuildActiveOutputs();
    // The freeze player in the section of output `index`, if one sits there.
    QebOpFreezePlayer* freezePlayerAt(int32 index) const;
    QebOperator* sectionOperatorAt(int32 index) const;
    void openChange();
    void closeChange();

    QebOperator* plugin = nullptr;
    // One of each per plug-in output, owned.
    std::vector<QebOpPatcher*> sourcePatchers;
    std::vector<QebOpOutputPatcher*> outputPatchers;
    // The output patchers with a bus, in output order, and their source patchers.
    std::vector<QebOpOutputPatcher*> activeOutputs;
    std::vector<QebOpPatcher*> activeSources;
    int64 lastReportedLatency = 0;
    // Written by the block, read on the GUI thread.
    std::atomic<int64> lastPosition{0};
    bool frozen = false;
    bool changeOpen = false;
    bool changeOnRoot = false;
};
