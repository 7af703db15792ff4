#pragma once
// Units made of a signal source feeding a mono gain stage: the root's tests
// use one that reads from other units and counts its blocks, the engine
// bench one with real sample work.

#include "audio/engine/qebprocessunit.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include <atomic>
#include <vector>

// The chain's wiring and buffers, for any pair of operators made from a name.
template <class SourceOperator, class GainOperator>
class EnodeChainOf : public QebProcessUnit
{
public:
    EnodeChainOf(const char16* unitName, const char16* sourceName, const char16* gainName)
        : QebProcessUnit(unitName), source(sourceName), gain(gainName)
    {
        ASpeakerArrangement mono(ASpeakerArrangement::kMono);
        source.setInputArrangement(0, ASpeakerArrangement());
        source.setOutputArrangement(0, mono);
        gain.setInputArrangement(0, mono);
        gain.setOutputArrangement(0, mono);
        source.connectOutput(0, ASpeakerProperty(0), &gain, 0, ASpeakerProperty(0));
        addChild(&source);
        addChild(&gain);
    }
    ~EnodeChainOf() override { removeAllChildren(); }

    bool assignBuffers(ABufferPool* pool) override
    {
        source.connectBuffers(pool);
        gain.connectBuffers(pool);
        return true;
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        runChain();
        return true;
    }

    SourceOperator source;
    GainOperator gain;

protected:
    void runChain() QUIVRA_NONBLOCKING
    {
        source.process();
        gain.process();
    }
};

class EnodeChainUnit : public EnodeChainOf<QebOpTestEffect, QebOpTestEffect>
{
public:
    EnodeChainUnit() : EnodeChainOf(u"chain unit", u"test source", u"test gain") {}

    int32 inputUnitCount() const override { return static_cast<int32>(inputs.size()); }
    QebProcessUnit* inputUnitAt(int32 index) const override
    {
        return index >= 0 && index < inputUnitCount() ? inputs[static_cast<size_t>(index)] : nullptr;
    }
    int32 outputUnitCount() const override { return static_cast<int32>(outputs.size()); }
    QebProcessUnit* outputUnitAt(int32 index) const override
    {
        return index >= 0 && index < outputUnitCount() ? outputs[static_cast<size_t>(index)] : nullptr;
    }
    void readFrom(EnodeChainUnit& input)
    {
        inputs.push_back(&input);
        input.outputs.push_back(this);
    }

    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        if (onThread) onThread(*this);
        runChain();
        blocks.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    std::vector<QebProcessUnit*> inputs;
    std::vector<QebProcessUnit*> outputs;
    std::atomic<int64> blocks{0};
    // Called inside every block on the processing thread, when set.
    void (*onThread)(EnodeChainUnit&) QUIVRA_NONBLOCKING = nullptr;
};
