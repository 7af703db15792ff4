// The host's overhead around a plug-in: QebOpEffect::process with a
// pass-through plug-in (the operator's guards, buffer binding, context copy
// and change lists included) against a direct call of the same plug-in's
// process with a ready-made process data record, the physical limit. At 64,
// 256 and 1024 frames, with no parameter changes and with 128 automated
// parameters (one point each per block); time per block.

#include "audio/buffers/abufferpool.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/plugins/host/qebparameterchanges.h"
#include "audio/plugins/qebopeffect.h"
#include "base/components/fcomponentdescription.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestsink.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// Copies its stereo input to its output at the gain its parameter 0 says,
// and reads every queue it is given.
class PassThrough : public AudioEffect
{
public:
    PassThrough()
    {
        addAudioInput(u"In", 3);
        addAudioOutput(u"Out", 3);
    }
    // Only the last point of a queue counts, and its offset is ignored: the new gain holds for the
    // whole block and stays until parameter 0 changes again. pointAt comes before the id check, so
    // queues of other parameters are read too and their values dropped. An empty queue is asked
    // for index -1, and its value is used only if the call reports kResultOk.
    tresult process(ProcessData& data) QUIVRA_NONBLOCKING override
    {
        if (IParameterChanges* changes = data.inputParameterChanges)
            for (int32 q = 0; q < changes->queueCount(); ++q)
            {
                IParamValueQueue* queue = changes->queueAt(q);
                int32 offset = 0;
                ParamValue value = 0.0;
                if (queue && queue->pointAt(queue->pointCount() - 1, offset, value) == kResultOk &&
                    queue->parameterId() == 0)
                    gain = static_cast<float>(value);
            }
        // This check follows the parameter loop, so a block without buses still updates the gain.
        if (data.numInputs < 1 || data.numOutputs < 1) return kResultOk;
        for (int32 c = 0; c < 2; ++c)
        {
            const float* in = data.inputs[0].channelBuffers32[c];
            float* out = data.outputs[0].channelBuffers32[c];
            // A channel without a buffer on either side is skipped and its output left untouched.
            if (!in || !out) continue;
            for (int32 i = 0; i < data.numSamples; ++i)
                out[i] = in[i] * gain;
        }
        return kResultOk;
    }
    // Starts at unity; the automation below also sends 1.0, so the samples come out unchanged with
    // or without parameter changes.
    float gain = 1.0f;
};

// process() writes nothing, so the samples that Rig puts into the output buffer once remain the
// input of every block.
class Source : public QebOperator
{
public:
    Source() : QebOperator(u"bench source")
    {
        setInputArrangement(0, ASpeakerArrangement());
        setOutputArrangement(0, ASpeakerArrangement(ASpeakerArrangement::kStereo));
    }
    bool process() QUIVRA_NONBLOCKING override { return true; }
};

// 128 parameters with one point each, refilled every block.
class Automation : public QebEffectController
{
public:
    // Room for the queues is requested here, outside the nonblocking supplyBlock().
    explicit Automation(int32 parameters) : parameters(parameters) { changes.allocate(parameters); }
    void supplyBlock(double, double, QebEffectBlock& block) QUIVRA_NONBLOCKING override
    {
        changes.clear();
        for (int32 p = 0; p < parameters; ++p)
        {
            int32 index = 0, point = 0;
            // p % 64 keeps the offset between 0 and 63, inside even the smallest block of 64
            // frames: parameter 63 lands on 63, parameter 64 on 0 again.
            if (IParamValueQueue* queue = changes.addQueue(static_cast<ParamID>(p), index))
                queue->addPoint(p % 64, 1.0, point);
        }
        // The block gets a pointer to this object's own list, which the next supplyBlock() clears.
        // With no parameters it gets null, and the plug-in skips its queue loop.
        block.inputChanges = parameters > 0 ? &changes : nullptr;
    }
    void supplyChanges(double, double, QebEffectBlock&) QUIVRA_NONBLOCKING override {}

private:
    int32 parameters;
    QebParameterChanges changes;
};

// Builds the chain source, effect, sink under one process root, so that effect->process() can be
// called alone in the loop. The operators are connected first, then the effect gets its component
// and controller, then buffers are assigned, and only then is it enabled.
struct Rig
{
    Rig(int32 frames, int32 parameters) : driver(48000.0, frames)
    {
        driver.block = frames;
        root.setDriverHost(&driver);
        root.prepare();
        plugin = new PassThrough;
        description = new FComponentDescription("Bench", "Pass-through", nullptr, 1);
        component = new QebAudioComponent(static_cast<IComponent*>(plugin), description);
        controller = new Automation(parameters);
        source = std::make_unique<Source>();
        effect = std::make_unique<QebOpEffect>(u"bench effect");
        const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        effect->setInputArrangement(0, stereo);
        effect->setOutputArrangement(0, stereo);
        sink = std::make_unique<QebTestSink>();
        sink->shape(stereo, frames);
        root.addChild(source.get());
        root.addChild(effect.get());
        root.addChild(sink.get());
        // Connections are made per speaker: left and right each run from source to effect to sink.
        for (int32 c = 0; c < 2; ++c)
        {
            const ASpeakerProperty& speaker = *stereo.getSpeaker(c);
            source->connectOutput(0, speaker, effect.get(), 0, speaker);
            effect->connectOutput(0, speaker, sink.get(), 0, speaker);
        }
        effect->setComponent(component);
        effect->setDeviceController(controller);
        // The assignment takes two rounds over the operators in signal order, with settle() once
        // between them. The source's buffer is fetched only after both.
        pool.beginAssignment(frames);
        for (int pass = 0; pass < 2; ++pass)
        {
            source->connectBuffers(&pool);
            effect->connectBuffers(&pool);
            sink->connectBuffers(&pool);
            if (pass == 0) pool.settle();
        }
        effect->setEnabled(true);
        // The same 0.25 fills the input in directProcess, so both sides copy equal samples.
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < frames; ++i)
                source->outputBufferAt(0, c)[i] = 0.25f;
    }
    // The effect lets go of controller and component before they are released, and the root of its
    // children before the unique_ptrs delete them. The plug-in is released last because the
    // component was built around it.
    ~Rig()
    {
        effect->setDeviceController(nullptr);
        effect->setComponent(nullptr);
        root.removeAllChildren();
        controller->release();
        component->release();
        description->release();
        plugin->release();
    }

    // The constructor's own initialiser replaces this default, so the driver is made with the
    // benchmark's frame count rather than 64.
    QebTestDriver driver{48000.0, 64};
    QebProcessRoot root;
    ABufferPool pool;
    PassThrough* plugin;
    FComponentDescription* description;
    QebAudioComponent* component;
    Automation* controller;
    std::unique_ptr<Source> source;
    std::unique_ptr<QebOpEffect> effect;
    std::unique_ptr<QebTestSink> sink;
};

// The rig is built before the loop and stays out of the time; one iteration is one block.
void hostedProcess(benchmark::State& state)
{
    Rig rig(static_cast<int32>(state.range(0)), static_cast<int32>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.effect->process());
    state.SetLabel("ns per block");
}

void directProcess(benchmark::State& state)
{
    const int32 frames = static_cast<int32>(state.range(0));
    PassThrough plugin;
    std::vector<float> in(static_cast<size_t>(frames), 0.25f), out(static_cast<size_t>(frames));
    // Both channels share one input and one output vector. The second channel writes the same
    // values over the first, so the result doesn't depend on the order.
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out.data(), out.data()};
    AudioBusBuffers inBus{2, 0, inputs};
    AudioBusBuffers outBus{2, 0, outputs};
    Automation automation(static_cast<int32>(state.range(1)));
    QebEffectBlock block;
    // The empty braces zero the record, so fields not set below are null or 0.
    ProcessData data{};
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    for (auto _ : state)
    {
        // Refilling the change lists is inside the timed loop, so the direct figure includes it.
        automation.supplyBlock(0.0, 0.0, block);
        data.inputParameterChanges = block.inputChanges;
        benchmark::DoNotOptimize(plugin.process(data));
    }
    state.SetLabel("ns per block");
}

} // namespace

// Each line gives 3 * 2 = 6 runs: range(0) is the frame count and range(1) the number of
// parameters. Both lists must stay equal for the hosted and direct times to be compared pair by
// pair.
BENCHMARK(hostedProcess)->ArgsProduct({{64, 256, 1024}, {0, 128}});
BENCHMARK(directProcess)->ArgsProduct({{64, 256, 1024}, {0, 128}});
