// The input transformer on live input: 100000 note and controller messages
// through transformInput with all four transformers on, each a preset of
// three conditions and two actions (Transform), beside, in the same run, the
// same messages through a module with every transformer off (the channel's
// pass-through) and through a hand-written loop that makes the same test
// and change on the raw bytes. Messages per second.

#include "midi/logical/inputtransformer.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/pmidievent.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int kTransformerMessages = 100000;

struct Message
{
    uint8 status;
    uint8 data1;
    uint8 data2;
};

std::vector<Message> transformerStream()
{
    std::vector<Message> messages;
    messages.reserve(kTransformerMessages);
    for (int i = 0; static_cast<int>(messages.size()) < kTransformerMessages; ++i)
    {
        const uint8 key = static_cast<uint8>(36 + (i * 7) % 60);
        messages.push_back({static_cast<uint8>(0x90 | (i % 4)), key, static_cast<uint8>(1 + i % 126)});
        messages.push_back({static_cast<uint8>(0x80 | (i % 4)), key, 64});
        messages.push_back({static_cast<uint8>(0xB0 | (i % 4)), 7, static_cast<uint8>(i % 128)});
    }
    messages.resize(kTransformerMessages);
    return messages;
}

InputTransformer* transformerModule(bool on)
{
    LogicalSettings::buildTables();
    auto* module = new InputTransformer;
    for (int32 i = 0; i < InputTransformer::kTransformers; ++i)
    {
        logicalPreset* preset = module->getPreset(i);
        preset->readConditions(u"( Type = 144 AND Value1 >= 40 AND Channel < 8 ) ");
        preset->readActions(u" Value1 add 1 Value2 subtract 1");
        preset->updateEventKindMask();
        preset->validate();
        module->presetChanged(i);
        module->getActiveValue(i)->setValue(on ? 1 : 0);
    }
    return module;
}

void runModule(benchmark::State& state, bool on)
{
    const std::vector<Message> messages = transformerStream();
    InputTransformer* module = transformerModule(on);
    PMidiEvent event(0x90, 60, 100);
    int64_t kept = 0;
    for (auto _ : state)
        for (const Message& m : messages)
        {
            event.setStatusByte(m.status);
            event.setData1(m.data1);
            event.setData2(m.data2);
            kept += module->transformInput(&event) == InputTransformer::kKeep ? 1 : 0;
            benchmark::DoNotOptimize(event.getData1());
        }
    benchmark::DoNotOptimize(kept);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(messages.size()));
    module->releaseRef();
}

void BM_InputTransformerFourPresets(benchmark::State& state)
{
    runModule(state, true);
}

void BM_InputTransformerPassThrough(benchmark::State& state)
{
    runModule(state, false);
}

// The same four tests and changes written out by hand, with the note-off
// going to where its note-on went.
void BM_InputTransformerHandWritten(benchmark::State& state)
{
    const std::vector<Message> messages = transformerStream();
    std::vector<uint8> pitchMap(16 * 128);
    for (size_t i = 0; i < pitchMap.size(); ++i)
        pitchMap[i] = static_cast<uint8>(i & 0x7F);
    int64_t kept = 0;
    for (auto _ : state)
        for (const Message& m : messages)
        {
            uint8 status = m.status, data1 = m.data1, data2 = m.data2;
            const uint8 kind = status & 0xF0;
            const int32 channel = status & 0x0F;
            const bool off = kind == 0x80 || (kind == 0x90 && data2 == 0);
            const int32 index = channel * 128 + (data1 & 0x7F);
            if (off)
                data1 = pitchMap[index];
            else
            {
                for (int32 t = 0; t < 4; ++t)
                    if (kind == 0x90 && data1 >= 40 && channel < 8)
                    {
                        data1 = static_cast<uint8>(data1 < 127 ? data1 + 1 : 127);
                        data2 = static_cast<uint8>(data2 > 0 ? data2 - 1 : 0);
                    }
                if (kind == 0x90) pitchMap[index] = data1;
            }
            ++kept;
            benchmark::DoNotOptimize(data1);
            benchmark::DoNotOptimize(data2);
        }
    benchmark::DoNotOptimize(kept);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(messages.size()));
}

} // namespace

BENCHMARK(BM_InputTransformerFourPresets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputTransformerPassThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputTransformerHandWritten)->Unit(benchmark::kMillisecond);
