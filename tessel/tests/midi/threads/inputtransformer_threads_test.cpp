// Live input runs the input transformer on its own thread while the GUI
// thread edits the presets, switches transformers on and off, loads a
// stored preset and asks for history resets: the MIDI side reads only the
// published copies (no race), every answer is keep or drop, and once the
// GUI's last edit is published the MIDI side runs it.

#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "midi/logical/inputtransformer.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/pmidievent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

TEST(InputTransformerThreads, LiveInputRunsPublishedCopiesWhileTheGuiEdits)
{
    LogicalSettings::buildTables();
    auto* module = new InputTransformer;
    for (int32 i = 0; i < InputTransformer::kTransformers; ++i)
    {
        logicalPreset* preset = module->getPreset(i);
        ASSERT_TRUE(preset->readConditions(u"( Type is 144 ) "));
        ASSERT_TRUE(preset->readActions(u" Value1 add 1"));
        preset->validate();
        module->presetChanged(i);
    }
    module->getActiveValue(0)->setValueAndUpdate(1);

    std::atomic<bool> stop{false};
    std::atomic<int64> sent{0};
    std::atomic<int32> wrongAnswers{0};
    std::thread midi(
        [&]
        {
            PMidiEvent event(0x90, 60, 100);
            while (!stop.load(std::memory_order_acquire))
            {
                for (uint8 status : {0x90, 0x80, 0xB0})
                {
                    event.setStatusByte(status);
                    event.setData1(60);
                    event.setData2(status == 0x80 ? 0 : 100);
                    const int32 answer = module->transformInput(&event);
                    if (answer != InputTransformer::kKeep && answer != InputTransformer::kDrop) ++wrongAnswers;
                }
                sent.fetch_add(1, std::memory_order_release);
            }
        });

    // The GUI's edits, each waited for until live input has run past it.
    const auto waitForMessages = [&]
    {
        const int64 from = sent.load(std::memory_order_acquire);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (sent.load(std::memory_order_acquire) < from + 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return sent.load(std::memory_order_acquire) >= from + 3;
    };
    auto* stored = static_cast<FMemoryStream*>(module->createPresetObject(nullptr));
    ASSERT_NE(stored, nullptr);
    for (int32 round = 0; round < 40; ++round)
    {
        const int32 i = round % InputTransformer::kTransformers;
        logicalPreset* preset = module->getPreset(i);
        ASSERT_TRUE(preset->readActions(round % 2 ? u" Value1 add 2" : u" Value1 subtract 1"));
        preset->changed(UValue::kChanged);
        module->getActiveValue(i)->setValueAndUpdate(round % 3 != 0 ? 1 : 0);
        module->getInitValue()->setValueAndUpdate(round % 5 == 0 ? 1 : 0);
        if (round % 7 == 0) module->applyPresetObject(nullptr, stored);
        module->selectTransformer((round + 1) % InputTransformer::kTransformers);
        ASSERT_TRUE(waitForMessages()) << round;
    }

    // The last state: only transformer 0 on, adding 5.
    for (int32 i = 0; i < InputTransformer::kTransformers; ++i)
        module->getActiveValue(i)->setValueAndUpdate(i == 0 ? 1 : 0);
    ASSERT_TRUE(module->getPreset(0)->readConditions(u"( Type is 144 ) "));
    ASSERT_TRUE(module->getPreset(0)->readActions(u" Value1 add 5"));
    module->getPreset(0)->validate();
    module->presetChanged(0);
    ASSERT_TRUE(waitForMessages());
    stop.store(true, std::memory_order_release);
    midi.join();
    EXPECT_EQ(wrongAnswers.load(), 0);

    PMidiEvent event(0x90, 60, 100);
    EXPECT_EQ(module->transformInput(&event), InputTransformer::kKeep);
    EXPECT_EQ(event.getData1(), 65);
    stored->releaseRef();
    module->releaseRef();
}

} // namespace
