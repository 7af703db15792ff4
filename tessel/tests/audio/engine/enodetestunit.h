#pragma once
// A unit for the root's tests: a chain of a test source and a gain stage,
// reading from the units given as its inputs, that counts its blocks.

#include "audio/engine/qebprocessunit.h"
#include "audio/standins/qebopteststandin.h"

#include <atomic>
#include <vector>

class EnodeChainUnit : public QebProcessUnit
{
public:
    EnodeChainUnit() : QebProcessUnit(u"chain unit")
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
    ~EnodeChainUnit() override { removeAllChildren(); }

    bool assignBuffers(ABufferPool* pool) override
    {
        source.connectBuffers(pool);
        gain.connectBuffers(pool);
        return true;
    }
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
        source.process();
        gain.process();
        blocks.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    QebOpTestEffect source{u"test source"};
    QebOpTestEffect gain{u"test gain"};
    std::vector<QebProcessUnit*> inputs;
    std::vector<QebProcessUnit*> outputs;
    std::atomic<int64> blocks{0};
    // Called inside every block on the processing thread, when set.
    void (*onThread)(EnodeChainUnit&) QUIVRA_NONBLOCKING = nullptr;
};
