// The states of the program's own plug-ins, which projects and presets keep:
// the synth's and the gain's components and controllers each read the
// bytes. Whatever they hold, the plug-ins must then play finite samples no
// louder than their own limits, and a state a component took must be written
// back as it reads again. The module's source is compiled in, so that the
// harness reaches its classes without loading it.
#include "modules/quivraplugins/quivraplugins.cpp"
#include "support/fuzzing.h"

#include <cmath>
#include <vector>

namespace
{

constexpr int32 kFrames = 64;

class NoteList final : public IEventList
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 eventCount() QUIVRA_NONBLOCKING override { return 1; }
    tresult eventAt(int32 index, Event& event) QUIVRA_NONBLOCKING override
    {
        if (index != 0) return kResultFalse;
        event = Event{};
        event.type = Event::kNoteOn;
        writeRecord(event, NoteOnEvent{0, 60, 0.0f, 1.0f, 0, -1});
        return kResultOk;
    }
    tresult addEvent(Event&) QUIVRA_NONBLOCKING override { return kResultFalse; }
};

// Plays two blocks after the state; `limit` bounds every sample.
void play(AudioEffect& plugin, const uint8_t* data, size_t size, bool effect, float limit)
{
    plugin.initialize(nullptr);
    FMemoryStream state;
    Fuzzing::fill(state, data, size);
    const bool taken = plugin.loadState(&state) == kResultOk;
    ProcessSetup setup{kRealtime, kSample32, kFrames, 44100.0};
    plugin.prepareProcessing(setup);
    plugin.setActive(1);
    plugin.setProcessingRunning(1);
    std::vector<float> source(kFrames, 1.0f), left(kFrames), right(kFrames);
    float* in[2] = {source.data(), source.data()};
    float* out[2] = {left.data(), right.data()};
    AudioBusBuffers inBus{2, 0, in};
    AudioBusBuffers outBus{2, 0, out};
    NoteList notes;
    ProcessData block;
    std::memset(&block, 0, sizeof(block));
    block.numSamples = kFrames;
    block.numInputs = effect ? 1 : 0;
    block.numOutputs = 1;
    block.inputs = effect ? &inBus : nullptr;
    block.outputs = &outBus;
    block.inputEvents = effect ? nullptr : &notes;
    for (int32 pass = 0; pass < 2; ++pass)
    {
        plugin.process(block);
        for (const std::vector<float>* channel : {&left, &right})
            for (float sample : *channel)
                if (!std::isfinite(sample) || std::fabs(sample) > limit) __builtin_trap();
    }
    if (taken)
    {
        // What it took, written and read again, is written the same.
        FMemoryStream first;
        plugin.saveState(&first);
        first.rewind();
        if (plugin.loadState(&first) != kResultOk) __builtin_trap();
        FMemoryStream second;
        plugin.saveState(&second);
        if (first.getSize() != second.getSize() ||
            std::memcmp(first.getData(), second.getData(), static_cast<size_t>(first.getSize())) != 0)
            __builtin_trap();
    }
    plugin.terminate();
}

void sync(Controller& controller, const uint8_t* data, size_t size, int32 count)
{
    controller.initialize(nullptr);
    FMemoryStream state;
    Fuzzing::fill(state, data, size);
    controller.syncFromComponentState(&state);
    for (int32 id = 0; id < count; ++id)
    {
        const ParamValue value = controller.getParameterValue(static_cast<ParamID>(id));
        if (!(value >= 0.0 && value <= 1.0)) __builtin_trap();
        String128 text;
        controller.formatParameter(static_cast<ParamID>(id), value, text);
    }
    controller.terminate();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The synth's voices sum to a few times full scale at most at +6 dB; the
    // gain's input of 1 comes out at +12 dB at most.
    auto* synth = new SynthProcessor;
    play(*synth, data, size, false, 16.0f);
    synth->release();
    auto* gain = new GainProcessor;
    play(*gain, data, size, true, 4.0f);
    gain->release();
    auto* synthController = new Controller(kSynthParameters, kSynthParameterCount);
    sync(*synthController, data, size, kSynthParameterCount);
    synthController->release();
    auto* gainController = new Controller(kGainParameters, kGainParameterCount);
    sync(*gainController, data, size, kGainParameterCount);
    gainController->release();
    return 0;
}
