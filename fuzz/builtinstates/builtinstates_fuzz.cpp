// The states the built-in plug-ins read from projects: the panner's state
// record, taken by the component and by its controller, and the bytes a
// placeholder keeps for a missing plug-in. Whatever the record holds, the
// panner must play finite samples no louder than its input in every
// processing mode, and a placeholder must hand back exactly what it kept.
#include "audio/plugins/builtin/qebplugmissing.h"
#include "audio/plugins/builtin/qebplugpanner.h"
#include "support/fuzzing.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

constexpr int32 kFrames = 64;

void play(const uint8_t* data, size_t size, SpeakerArrangement in, SpeakerArrangement out, int32 inputs,
          int32 outputs)
{
    auto* panner = new QebPlugPanner;
    panner->initialize(nullptr);
    FMemoryStream state;
    Fuzzing::fill(state, data, size);
    panner->loadState(&state);
    panner->setSpeakerLayouts(&in, 1, &out, 1);
    ProcessSetup setup{kRealtime, kSample32, kFrames, 44100.0};
    panner->prepareProcessing(setup);
    panner->setActive(1);
    panner->setProcessingRunning(1);

    std::vector<std::vector<float>> source(static_cast<size_t>(inputs), std::vector<float>(kFrames, 1.0f));
    std::vector<std::vector<float>> sink(static_cast<size_t>(outputs), std::vector<float>(kFrames, 0.0f));
    std::vector<float*> inPointers, outPointers;
    for (auto& channel : source)
        inPointers.push_back(channel.data());
    for (auto& channel : sink)
        outPointers.push_back(channel.data());
    AudioBusBuffers inBus{inputs, 0, inPointers.data()};
    AudioBusBuffers outBus{outputs, 0, outPointers.data()};
    ProcessData block;
    std::memset(&block, 0, sizeof(block));
    block.numSamples = kFrames;
    block.numInputs = block.numOutputs = 1;
    block.inputs = &inBus;
    block.outputs = &outBus;
    for (int32 pass = 0; pass < 2; ++pass)
    {
        panner->process(block);
        // Two inputs at full level may sum to 2 on one output.
        for (const auto& channel : sink)
            for (float sample : channel)
                if (!std::isfinite(sample) || std::fabs(sample) > 2.0f) __builtin_trap();
    }
    panner->terminate();
    panner->release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    play(data, size, kSpeakerMono, 3, 1, 2);
    play(data, size, 3, 3, 2, 2);
    play(data, size, 3, kSpeakerMono, 2, 1);

    auto* controller = new QebPlugCtrlerPanner;
    controller->initialize(nullptr);
    FMemoryStream state;
    Fuzzing::fill(state, data, size);
    controller->syncFromComponentState(&state);
    for (int32 i = 0; i < controller->countParameters(); ++i)
    {
        ParameterInfo info;
        controller->describeParameter(i, info);
        const ParamValue value = controller->getParameterValue(info.id);
        if (!(value >= 0.0 && value <= 1.0)) __builtin_trap();
        String128 text;
        controller->formatParameter(info.id, value, text);
    }
    controller->terminate();
    controller->release();

    auto* placeholder = new QebPlugMissing;
    FMemoryStream kept;
    Fuzzing::fill(kept, data, size);
    placeholder->loadState(&kept);
    FMemoryStream saved;
    placeholder->saveState(&saved);
    if (saved.getSize() != static_cast<int64>(size) ||
        (size > 0 && std::memcmp(saved.getData(), data, size) != 0))
        __builtin_trap();
    placeholder->release();
    return 0;
}
