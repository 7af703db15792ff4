// Effects copied on the GUI thread while they play: the player plays slices
// and the input thread live notes into a channel holding a context gate and
// a phrase player, and the GUI thread copies both each round, edits the
// copies and lets them go. A copy reads only what the GUI thread owns; the
// thread tree checks that it touches nothing the passes are changing.
#include "../effects/effecttesting.h"

#include "gui/controller/ucontroller.h"
#include "midi/effects/gate/pmidicontextgate.h"
#include "midi/effects/phrase/phrasor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace EffectTesting;

TEST(PMidiEffectCopiesThreads, CopiesOfPlayingEffects)
{
    registerEffects();
    Track track;
    auto* channel = new PMidiChannel(&track);
    auto* output = new CountingDevice;
    channel->getOutputPort()->connect(output->input);
    channel->update();
    auto* gate = new PMidiContextGate;
    auto* phrasor = new Phrasor;
    channel->setInsert(0, gate);
    channel->setInsert(1, phrasor);
    channel->activate();

    constexpr int32 kRounds = 150;
    std::atomic<bool> go{false};
    auto start = [&go]
    {
        while (!go.load())
            std::this_thread::yield();
    };
    std::thread input(
        [&]
        {
            start();
            for (int32 i = 0; i < kRounds; ++i)
                for (uint8 status : {uint8(0x90), uint8(0x80)})
                    for (uint8 step : {0, 4, 7, 11})
                    {
                        PMidiEvent* event = live(status, uint8(48 + i % 12 + step), status == 0x90 ? 100 : 0);
                        event->setTime(0.0);
                        channel->onMidiEvent(0, event);
                        event->releaseRef();
                    }
        });
    std::thread player(
        [&]
        {
            start();
            PMidiSliceRecord slice;
            for (int32 i = 0; i < kRounds; ++i)
            {
                slice.start = i * 60.0;
                slice.end = slice.start + 60.0;
                slice.bound = slice.end;
                PMidiEvent* part = note(0x91, uint8(60 + i % 7), 90, slice.start + 5.0);
                part->setLength(150.0);
                channel->onMidiEvent(0, part);
                part->releaseRef();
                channel->playSlice(slice);
                gate->processSlice(slice.start, slice.end, true);
                phrasor->processSlice(slice.start, slice.end, true);
            }
        });
    int32 copies = 0;
    std::thread gui(
        [&]
        {
            start();
            for (int32 i = 0; i < kRounds; ++i)
            {
                for (PMidiEffectBase* source : {static_cast<PMidiEffectBase*>(gate),
                                                static_cast<PMidiEffectBase*>(phrasor)})
                {
                    CmObject* made = source->clone();
                    if (!made) continue;
                    ++copies;
                    auto* copy = static_cast<PMidiEffectBase*>(made);
                    if (UValue* value = copy->getParameterByTag(0x2001)) value->setValue(i % 3);
                    copy->releaseRef();
                }
                UController::instance().idle();
            }
        });
    go.store(true);
    for (std::thread* each : {&input, &player, &gui})
        each->join();
    UController::instance().idle();
    EXPECT_EQ(copies, 2 * kRounds);
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    // A copy of an effect that has played stores what its source stores.
    for (PMidiEffectBase* source :
         {static_cast<PMidiEffectBase*>(gate), static_cast<PMidiEffectBase*>(phrasor)})
    {
        CmObject* copy = source->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(storedText(*copy), storedText(*source)) << source->className();
        copy->releaseRef();
    }

    channel->deactivate();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    output->releaseRef();
}
