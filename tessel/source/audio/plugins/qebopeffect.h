#pragma once
// The node of the processing graph that runs one plug-in.
//
// On the audio thread `process` hands the operator's channel buffers to the
// plug-in's component together with the block's parameter changes, events
// and process context, and guards both ends: an input channel that ends in
// exact silence gets a tiny alternating offset so that the plug-in never
// computes denormals, and an output channel whose last sample is not finite
// is silenced for the block. On the GUI thread the operator keeps the
// plug-in's set-up in step with the engine (block size, rate, mode),
// negotiates bus arrangements and manages side-chain inputs; every such
// change deactivates the plug-in for its duration.
//
// The change generation is raised by the device controller on the GUI thread
// and read by the audio thread; a relaxed atomic gives the plain-value
// protocol (a stale read is picked up by the flush or the next block)
// without a data race. The operator's own context record outlives each call,
// so that a flush between blocks hands the plug-in a valid context.
//
// Without a component the operator plays its main input through, so the
// graph keeps running without the plug-in.

#include "audio/engine/qeboperator.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/plugins/host/qebprocesscontext.h"

#include <atomic>
#include <vector>

class QebOpBus;
class QebMixerBusList;

// What the operator needs of the plug-in's device controller.
class QebEffectController : public CmObject
{
public:
    // The device kind; 4 renders offline.
    virtual int32 getDeviceKind() const { return 0; }
    // The block's input events, output events, input and output parameter
    // changes for [start, start + length) in seconds.
    virtual void supplyBlock(double start, double length, QebEffectBlock& block) QUIVRA_NONBLOCKING = 0;
    // The input parameter changes only, for a flush.
    virtual void supplyChanges(double start, double length, QebEffectBlock& block) QUIVRA_NONBLOCKING = 0;
    virtual void blockProcessed(double /*samplePosition*/, int64 /*systemTime*/,
                                double /*blockTime*/) QUIVRA_NONBLOCKING
    {
    }
    // The arrangements asked for, before the plug-in answers.
    virtual void arrangementsRequested(CmArray* /*inputs*/, CmArray* /*outputs*/) {}
};

class QebOpEffect : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpEffect, QebOperator)
    FClass* classInfo() const override { return &QebOpEffect::classRecord; }
    // Copies would share the component and the controller: none are made.
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // The process flags while the engine renders offline.
    static constexpr int32 kOfflineFlag = 2;
    static constexpr float kAntiDenormal = 1e-10f;

    explicit QebOpEffect(const char16* name = u"plug-in");
    QebOpEffect(const QebOpEffect&) = delete;
    QebOpEffect& operator=(const QebOpEffect&) = delete;
    // Removes the side chains, releases the component and the controller.
    ~QebOpEffect() override;

    // ----- The plug-in -----
    // One reference kept; marks the set-up as needed.
    void setComponent(QebAudioComponent* newComponent);
    QebAudioComponent* getComponent() const { return component; }
    void setDeviceController(QebEffectController* controller);
    QebEffectController* getDeviceController() const { return deviceController; }
    // Answers the component's result; false without one.
    bool setupProcessing(bool force);
    bool needsProcessingSetup() const { return needsSetup; }

    // ----- Graph operations -----
    void setName(const Veltraxon::String& name) override;
    void setBlockSize(int32 size, int32 divisor) override;
    void setSampleRate(double rate) override;
    void activate() override;
    void prepare() override;
    void setEnabled(bool state) override;
    void setProcessFlags(int32 flags) override;
    int32 getProcessFlags() const { return processFlags; }
    // Switches the plug-in off and on, which clears its state.
    void reset() override;
    int32 getRestartCount() const { return restarts; }
    void start() override;
    void stop() override;
    // The base's buffers, then the component's bus records.
    bool connectBuffers(ABufferPool* pool) override;
    bool setBusArrangements(CmArray* inputs, CmArray* outputs) override;
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    // An empty arrangement while a change is pending.
    ASpeakerArrangement* getInputArrangement(int32 pin) const override;

    int64 getLatencySamples() const QUIVRA_NONBLOCKING override;
    int64 getTailSamples() const QUIVRA_NONBLOCKING override;

    // ----- Silence -----
    // Bit `bus` of the input silence handed to the plug-in with the next block.
    void markInputSilent(int32 bus) QUIVRA_NONBLOCKING;
    bool isOutputSilent(int32 bus) const QUIVRA_NONBLOCKING;
    // Silence flags of bus 0 when no plug-in runs, one bit per channel.
    void setInputSilenceFlags(uint64 flags) QUIVRA_NONBLOCKING;
    uint64 getInputSilenceFlags() const QUIVRA_NONBLOCKING
    {
        return inputSilence.load(std::memory_order_relaxed);
    }
    uint64 getOutputSilenceFlags() const QUIVRA_NONBLOCKING;
    void setInputSilent(bool silent) QUIVRA_NONBLOCKING override;
    bool isOutputSilent() const QUIVRA_NONBLOCKING override;
    bool takesPartInSilence() const QUIVRA_NONBLOCKING override { return true; }

    // ----- Side chains -----
    // The side-chain node; one reference held. Null removes it.
    void setAuxBus(QebOperator* bus);
    int32 auxBusCount() const override { return auxBus ? 1 : 0; }
    QebOperator* auxBusAt(int32 index) const override { return index == 0 ? auxBus : nullptr; }
    // A "SideChain" node for every auxiliary input bus from bus 1 on; the
    // first is the side-chain node. Answers the count made.
    int32 createSideChains();
    void removeSideChains();
    int32 sideChainCount() const { return auxBus ? 1 : 0; }
    int32 allSideChainCount() const { return static_cast<int32>(sideChains.size()); }
    QebOperator* sideChainNode(int32 index) const;
    bool setSideChainEnabled(bool state);
    bool isSideChainEnabled() const { return sideChainEnabled; }
    bool activateSideChainBus(int32 index, bool state);
    void updateSideChainRouting();
    // The mixer's list of buses the side-chain nodes are registered with, so
    // that channels can route to them; not held. Nodes already made move
    // from the old list to the new one. Null leaves them unregistered.
    void setBusList(QebMixerBusList* list);
    QebMixerBusList* getBusList() const { return busList; }

    // ----- Parameter changes -----
    // Raised by the device controller when it queued changes (GUI thread).
    void raiseChangeGeneration() { changeGeneration.fetch_add(1, std::memory_order_relaxed); }
    uint32 getChangeGeneration() const { return changeGeneration.load(std::memory_order_relaxed); }
    // Hands pending input changes to the plug-in without audio.
    void flushParameterChanges() QUIVRA_NONBLOCKING;

    // ----- Flags the device controller sets -----
    void setArrangementLocked(bool state) { arrangementLocked = state; }
    void setReactivateOnActivation(bool state) { reactivateOnActivation = state; }
    void setArrangementChangePending(bool state) { arrangementChangePending = state; }
    // Asks the plug-in for its arrangements again (its buses changed).
    bool rereadPluginArrangements() { return readPluginArrangements(); }
    bool isSuspendable() const { return suspendable; }

    // Hands the parameter changes of the block at `position` to the plug-in;
    // a second call for the same position does nothing.
    void prepareBlock(int64 position) QUIVRA_NONBLOCKING;
    int64 getPreparedCount() const { return prepared.load(std::memory_order_relaxed); }

    bool process() QUIVRA_NONBLOCKING override;

    // Offline processing of a selection: the channel arrays hold the
    // operator's total input and output channels; the same guards, all the
    // controller's pending changes (range -1 to -1), no events.
    bool processOffline(float** inputs, float** outputs, int32 sampleCount, QebProcessContext* offlineContext,
                        double time) QUIVRA_NONBLOCKING;

    // One block of an offline process (the plug-in offline process): the
    // pointers hold the main buses' channels. The input guard and the output
    // guard as for every block; with a component it runs as processOffline,
    // without one through processOfflineBlock.
    bool processBlock(float** inputs, float** outputs, int32 frames, QebProcessContext* offlineContext);

    // The context the last block or flush handed to the plug-in.
    const QebProcessContext& getContext() const { return context; }

    // Adds the anti-denormal offset: + at even positions, - at odd ones.
    static void addAntiDenormal(float* samples, int32 count) QUIVRA_NONBLOCKING;

protected:
    // What the plug-in reports without a component; subclasses set them.
    void setReportedLatency(int64 samples) { latency.store(samples, std::memory_order_relaxed); }
    void setReportedTail(int64 samples) { tail.store(samples, std::memory_order_relaxed); }
    // Without a component: main output channel c = main input channel c (0
    // when the input has fewer); the output silence flags follow the input's.
    virtual void processPlugin() QUIVRA_NONBLOCKING;
    // An offline block without a component: main output channel c = main
    // input channel c (0 when the input has fewer).
    virtual bool processOfflineBlock(float** inputs, float** outputs, int32 frames);

private:
    void applyArrangements(CmArray* inputs, CmArray* outputs);
    bool readPluginArrangements();
    void activatePluginBuses();
    // Start and length of the block in seconds.
    void blockRange(double& start, double& length) const QUIVRA_NONBLOCKING;
    // The block's offset in seconds: the delay compensation places the
    // operator this far ahead of the root's position (the base keeps it).
    double timeOffset() const QUIVRA_NONBLOCKING { return QebOperator::latency; }
    // The channels of each pin, counted on the GUI thread for the block.
    void countChannels();
    void bindChannels() QUIVRA_NONBLOCKING;
    void guardInputs() QUIVRA_NONBLOCKING;
    void guardOutputs() QUIVRA_NONBLOCKING;
    static void guardInputChannel(float* samples, int32 count) QUIVRA_NONBLOCKING;
    static void guardOutputChannel(float* samples, int32 count) QUIVRA_NONBLOCKING;

    QebAudioComponent* component = nullptr;
    QebEffectController* deviceController = nullptr;
    QebEffectBlock block;
    QebProcessContext context{};
    QebOperator* auxBus = nullptr;
    std::vector<QebOpBus*> sideChains;
    QebMixerBusList* busList = nullptr;
    std::vector<int32> inputChannels;
    std::vector<int32> outputChannels;
    std::atomic<uint32> pendingInputSilence{0};
    std::atomic<uint32> outputSilence{0};
    std::atomic<uint32> changeGeneration{0};
    uint32 consumedGeneration = 0;
    bool needsSetup = true;
    bool arrangementLocked = false;
    bool sideChainEnabled = false;
    bool pendingActivation = false;
    bool reactivateOnActivation = false;
    bool suspendable = false;
    bool arrangementChangePending = false;

    std::atomic<int64> latency{0};
    std::atomic<int64> tail{0};
    std::atomic<uint64> inputSilence{0};
    std::atomic<uint64> passSilence{0};
    std::atomic<int64> prepared{0};
    std::atomic<int64> preparedPosition{INT64_MIN};
    int32 processFlags = 0;
    int32 restarts = 0;
};
