#pragma once
// Channels that feed a bus the way the mixer's channels do: a signal source
// into a previous patcher, a section operator, and an output patcher that
// hands each block to a bus in a unit of its own. The output patcher tests
// and the engine benchmark build their graphs from them.

#include "audio/buses/qebopbus.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/patchers/qebopoutputpatcher.h"

#include <atomic>
#include <vector>

// The test signal: channel c of voice v at engine sample t. Whole numbers,
// so sums of a few voices are exact in floats.
inline float outpTone(int64 t, int32 channel, int32 voice)
{
    return t < 0 ? 0.0f
                 : static_cast<float>((t % 8192) + 1) * static_cast<float>(voice + 1) + 100000.0f * channel;
}

// A source writing outpTone at the block's engine position into every channel.
class OutpToneOp : public QebOperator
{
public:
    explicit OutpToneOp(const char16* name = u"tone") : QebOperator(name) {}
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override
    {
        setInputArrangement(0, input);
        setOutputArrangement(0, output);
        return true;
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        const int64 position = root ? root->getEnginePosition() : 0;
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
        {
            float* target = outputBufferAt(0, c);
            if (!target || (root && target == root->getDiscardBuffer())) continue;
            for (int32 i = 0; i < blockSize; ++i)
                target[i] = outpTone(position + i, c, voice);
        }
        return true;
    }
    int32 voice = 0;
};

// A unit holding one bus; the channels routed to it are its input units.
class OutpBusUnit : public QebProcessUnit
{
public:
    explicit OutpBusUnit(int32 arrangementType) : QebProcessUnit(u"bus unit"), bus(u"bus")
    {
        ASpeakerArrangement input(arrangementType);
        ASpeakerArrangement output(arrangementType);
        bus.setArrangement(input, output);
        addChild(&bus);
    }
    ~OutpBusUnit() override { removeAllChildren(); }

    int32 inputUnitCount() const override { return static_cast<int32>(inputs.size()); }
    QebProcessUnit* inputUnitAt(int32 index) const override
    {
        return index >= 0 && index < inputUnitCount() ? inputs[static_cast<size_t>(index)] : nullptr;
    }
    bool assignBuffers(ABufferPool* pool) override { return bus.connectBuffers(pool); }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        signal = bus.process();
        if (onBlock) onBlock(*this);
        blocks.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    QebOpBus bus;
    std::vector<QebProcessUnit*> inputs;
    // What the bus's last block answered.
    bool signal = false;
    std::atomic<int64> blocks{0};
    // Called inside every block on the processing thread, after the bus, when set.
    void (*onBlock)(OutpBusUnit&) QUIVRA_NONBLOCKING = nullptr;
};

// source -> previous patcher -> section operator -> output patcher -> bus.
// The source feeds the previous patcher's inputs directly; the junction in
// front of the output patcher is laid down by the patchers themselves.
template <class SourceOperator, class SectionOperator, class Patcher = QebOpOutputPatcher>
class OutpChannelOf : public QebProcessUnit
{
public:
    OutpChannelOf(const char16* unitName, const char16* sourceName, const char16* sectionName,
                  int32 arrangementType)
        : QebProcessUnit(unitName), source(sourceName), previous(u"previous patcher"), section(sectionName),
          patcher(u"main output patcher")
    {
        const ASpeakerArrangement arrangement(arrangementType);
        source.setInputArrangement(0, ASpeakerArrangement());
        source.setOutputArrangement(0, arrangement);
        section.setInputArrangement(0, arrangement);
        section.setOutputArrangement(0, arrangement);
        previous.applyArrangement(arrangement, false);
        for (int32 c = 0; c < arrangement.getSpeakerCount(); ++c)
        {
            const ASpeakerProperty speaker(arrangement.getSpeaker(c)->getType());
            source.connectOutput(0, speaker, &previous, 0, speaker);
        }
        addChild(&source);
        addChild(&previous);
        addChild(&patcher);
        patcher.setPrevious(&previous);
        previous.setNext(&patcher);
    }
    ~OutpChannelOf() override
    {
        patcher.setOutputBus(nullptr);
        previous.setNext(nullptr);
        removeAllChildren();
    }

    // Routes the channel to the bus of `unit`, through the section operator.
    void routeTo(OutpBusUnit& unit)
    {
        patcher.setOutputBus(&unit.bus);
        patcher.setSectionOperator(&section, false, true);
        unit.inputs.push_back(this);
        busUnit = &unit;
    }

    int32 outputUnitCount() const override { return busUnit ? 1 : 0; }
    QebProcessUnit* outputUnitAt(int32 index) const override { return index == 0 ? busUnit : nullptr; }
    bool destinationsConsumed() const QUIVRA_NONBLOCKING override { return patcher.outputConsumed(); }
    bool destinationsIdle() const override { return patcher.outputIdle(); }
    bool assignBuffers(ABufferPool* pool) override
    {
        source.connectBuffers(pool);
        previous.connectBuffers(pool);
        patcher.connectBuffers(pool);
        return true;
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        // A bus still holding the last block keeps its buffers: write the next set.
        if (!patcher.outputConsumed() && bufferSetCount > 1)
            selectBufferSet((currentBufferSet + 1) & (bufferSetCount - 1));
        source.process();
        patcher.process();
        threadOfLastBlock.store(getThreadIndex(), std::memory_order_relaxed);
        blocks.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    SourceOperator source;
    QebOpPatcher previous;
    SectionOperator section;
    // Mutable: the consumed query of a const unit settles the counts.
    mutable Patcher patcher;
    OutpBusUnit* busUnit = nullptr;
    std::atomic<int32> threadOfLastBlock{-1};
    std::atomic<int64> blocks{0};
};
