#pragma once
// Rigs of the per-block and delay-compensation tests of the channel unit: a
// source bus playing a level or an impulse, a plug-in that really delays by
// the latency it reports, insert slots holding such plug-ins, a bus unit that
// records what reaches its bus, and a root that blocks are run on by hand.

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestinserts.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

constexpr int32 kCprocBlock = 64;

// A channel's source: the first sample of every block at `level`, or with
// `impulseAt` set, 1.0 at that engine sample only.
class CprocSourceBus : public QebOpBus
{
public:
    CprocSourceBus() : QebOpBus(u"source bus")
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        setArrangement(input, output);
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        processed.fetch_add(1, std::memory_order_relaxed);
        const int64 position = root ? root->getEnginePosition() : 0;
        const int64 impulse = impulseAt.load(std::memory_order_relaxed);
        const float value = level.load(std::memory_order_relaxed);
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
        {
            float* target = outputBufferAt(0, c);
            if (!target || (root && target == root->getDiscardBuffer())) continue;
            for (int32 i = 0; i < blockSize; ++i)
                target[i] = impulse >= 0 ? (position + i == impulse ? 1.0f : 0.0f) : (i == 0 ? value : 0.0f);
        }
        return true;
    }

    std::atomic<float> level{0.0f};
    std::atomic<int64> impulseAt{-1};
    std::atomic<int64> processed{0};
};

// A plug-in whose output is its input delayed by the latency it reports; the
// test plug-in counts its starts, stops, rests and wakes.
class CprocEffect : public QebOpTestEffect
{
public:
    explicit CprocEffect(const char16* name = u"cproc plug-in") : QebOpTestEffect(name) {}

    // Only while nothing processes.
    void setDelay(int32 samples)
    {
        setLatencySamples(samples);
        delay = samples;
        lines.assign(2, std::vector<float>(static_cast<size_t>(samples) + 1, 0.0f));
        cursor = 0;
    }
    // Takes whatever the patcher offers.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override
    {
        setInputArrangement(0, input);
        setOutputArrangement(0, output);
        return true;
    }
    // Counts the offsets it learns while its unit runs: the block reads them.
    void applyDelayCompensation(QebCompensationContext& context) override
    {
        if (QebProcessUnit* unit = findUnit(); unit && !unit->isStopped()) ++offsetsWhileRunning;
        QebOpTestEffect::applyDelayCompensation(context);
    }
    // Set: the plug-in never reports a silent output (a reverb's tail, say).
    bool isOutputSilent() const QUIVRA_NONBLOCKING override
    {
        return !neverSilent && QebOpEffect::isOutputSilent();
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        processed.fetch_add(1, std::memory_order_relaxed);
        lastInputFlags.store(getInputSilenceFlags(), std::memory_order_relaxed);
        if (delay == 0) return QebOpEffect::process();
        prepareBlock(root ? root->getPosition() : 0);
        const int32 inputs = getMainInputChannels();
        const auto length = static_cast<int32>(lines[0].size());
        int32 at = cursor;
        for (int32 c = 0; c < getMainOutputChannels() && c < 2; ++c)
        {
            float* target = outputBufferAt(0, c);
            const float* source = inputs > c ? inputBufferAt(0, c) : nullptr;
            std::vector<float>& line = lines[static_cast<size_t>(c)];
            at = cursor;
            for (int32 i = 0; i < blockSize; ++i)
            {
                line[static_cast<size_t>(at)] = source ? source[i] : 0.0f;
                const int32 from = (at + 1) % length;
                if (target && (!root || target != root->getDiscardBuffer()))
                    target[i] = line[static_cast<size_t>(from)];
                at = from;
            }
        }
        cursor = at;
        return true;
    }

    int32 delay = 0;
    bool neverSilent = false;
    std::vector<std::vector<float>> lines;
    int32 cursor = 0;
    int32 offsetsWhileRunning = 0;
    std::atomic<uint64> lastInputFlags{0};
};

using CprocInserts = QebTestInserts<CprocEffect>;

// A unit holding one bus: its inputs are the units of the bus's sources; it
// brings them to the bus's required latency and records channel 0 of every
// block it mixes, by engine sample.
class CprocBusUnit : public QebProcessUnit
{
public:
    explicit CprocBusUnit(int32 capacity = 8192) : QebProcessUnit(u"cproc bus unit"), bus(u"cproc bus")
    {
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        bus.setArrangement(input, output);
        addChild(&bus);
        recorded.assign(static_cast<size_t>(capacity), 0.0f);
    }
    ~CprocBusUnit() override { removeAllChildren(); }

    int32 inputUnitCount() const override { return bus.sourceCount(); }
    QebProcessUnit* inputUnitAt(int32 index) const override
    {
        QebOperator* source = bus.ownSourceAt(index);
        return source ? source->findUnit() : nullptr;
    }
    bool assignBuffers(ABufferPool* pool) override { return bus.connectBuffers(pool); }
    void resetDelayCompensation() override { bus.resetLatencyTarget(); }
    void applyDelayCompensation(QebCompensationContext& context) override
    {
        context.latency = bus.getRequiredLatency();
        bus.applyLatencyTarget(context);
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        // A bus that found no block leaves its buffers as they were.
        const bool mixedAny = bus.process();
        const int64 position = root() ? root()->getEnginePosition() : 0;
        const float* mixed = bus.outputBufferAt(0, 0);
        for (int32 i = 0; mixed && i < blockSize; ++i)
            if (position + i >= 0 && position + i < static_cast<int64>(recorded.size()))
                recorded[static_cast<size_t>(position + i)] = mixedAny ? mixed[i] : 0.0f;
        return true;
    }
    QebProcessRoot* root() const QUIVRA_NONBLOCKING { return bus.getRoot(); }

    // The engine samples that carry anything audible, with their values. A
    // channel's panner keeps its filters out of denormals with a signal far
    // below that (about -200 dB).
    std::vector<std::pair<int64, float>> heard() const
    {
        std::vector<std::pair<int64, float>> found;
        for (size_t i = 0; i < recorded.size(); ++i)
            if (std::fabs(recorded[i]) > 1.0e-6f) found.emplace_back(static_cast<int64>(i), recorded[i]);
        return found;
    }
    void forget() { std::fill(recorded.begin(), recorded.end(), 0.0f); }

    QebOpBus bus;
    std::vector<float> recorded;
};

// A root at 48 kHz in blocks of 64 whose blocks the test runs.
class CprocRoot
{
public:
    CprocRoot() { root.setDriverHost(&driver); }
    ~CprocRoot() { root.removeAllChildren(); }

    // Sizes every unit and runs the order; the idle pass included.
    void begin()
    {
        root.prepare();
        root.flushPendingResumes();
        root.resume();
    }
    void idle() { root.flushPendingResumes(); }
    void blocks(int32 count)
    {
        for (int32 i = 0; i < count; ++i)
            root.processAll();
    }
    int64 position() const { return root.getEnginePosition(); }

    QebTestDriver driver{48000.0, kCprocBlock};
    QebProcessRoot root;
};

// Routes the channel's main output to `bus` and lists its destinations again.
inline void cprocRouteMain(QebProcessChannel& channel, QebOpBus* bus)
{
    QebProcessRoot* root = channel.getRoot();
    if (root) root->suspend();
    channel.getMainOutputPatcher()->setOutputBus(bus);
    channel.collectDestinations();
    channel.collectEffectDestinations();
    channel.updateBuffers();
    if (root)
    {
        root->markOrderDirty();
        root->resume();
    }
}
