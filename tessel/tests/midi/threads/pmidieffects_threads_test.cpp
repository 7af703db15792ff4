// A channel with Track FX, Quantizer, Density and MidiControl in its inserts
// and the test effect in a send, driven from the four threads that meet in
// the effects: the player plays slices of a part, the MIDI input thread
// plays live notes and controllers, the wake-up thread flushes the clock-time
// output and wakes the free-running effect, the GUI thread changes
// parameters and runs the idle pass. The thread tree checks that they share
// nothing unguarded; here it must also end with every note ended.
#include "../effects/effecttesting.h"

#include "gui/controller/ucontroller.h"
#include "midi/effects/base/ptesteffect.h"
#include "midi/effects/builtin/densityprocessor.h"
#include "midi/effects/builtin/genericccplug.h"
#include "midi/effects/builtin/regroover.h"
#include "midi/effects/builtin/trackparaeffect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace EffectTesting;

TEST(MidiEffectThreads, FourThreadsThroughOneChain)
{
    registerEffects();
    Track track;
    auto* channel = new PMidiChannel(&track);
    auto* output = new CountingDevice;
    channel->getOutputPort()->connect(output->input);
    channel->update();
    auto* trackFx = static_cast<TrackParaEffect*>(channel->getInsert(0)->getEffectDevice());
    auto* quantizer = new ReGroover;
    auto* density = new DensityProcessor;
    auto* control = new GenericCCPlug;
    auto* drums = new PTestEffect;
    channel->setInsert(1, quantizer);
    channel->setInsert(2, density);
    channel->setInsert(3, control);
    channel->setSend(0, drums);
    channel->setSendOn(0, true);
    quantizer->getParameterByTag(ReGroover::kRealTime)->setValue(1);
    control->getEvaluateMidiIn().setValue(1);
    channel->activate();

    constexpr int32 kRounds = 300;
    std::atomic<bool> go{false};
    std::atomic<int32> running{4};
    auto start = [&go]
    {
        while (!go.load())
            std::this_thread::yield();
    };

    std::thread player(
        [&]
        {
            start();
            PMidiSliceRecord slice;
            for (int32 i = 0; i < kRounds; ++i)
            {
                slice.start = i * 120.0;
                slice.end = slice.start + 120.0;
                slice.bound = slice.end;
                PMidiEvent* part = note(0x90, uint8(48 + i % 24), 100, slice.start + 10.0);
                part->setLength(60.0);
                channel->onMidiEvent(0, part);
                part->releaseRef();
                PParamEvent* swing = new PParamEvent(0, ReGroover::kSwing, -1.0, float(i % 10) / 10.0f);
                quantizer->applyParameterEvent(swing);
                swing->releaseRef();
                channel->playSlice(slice);
            }
            running.fetch_sub(1);
        });
    std::thread input(
        [&]
        {
            start();
            for (int32 i = 0; i < kRounds; ++i)
            {
                const auto pitch = uint8(60 + i % 12);
                for (PMidiEvent* event :
                     {live(0x90, pitch, 90), live(0xB0, 11, uint8(i & 0x7F)), live(0x80, pitch, 0)})
                {
                    channel->onMidiEvent(0, event);
                    event->releaseRef();
                }
            }
            running.fetch_sub(1);
        });
    std::thread wakeups(
        [&]
        {
            start();
            for (int32 i = 0; i < kRounds; ++i)
            {
                PMidiEvent* made = live(0x99, 42, 80);
                drums->scheduleOutput(made);
                made->releaseRef();
                drums->wakeup(1, i * 0.01);
                drums->flushScheduled(0.0, 1.0e9);
            }
            running.fetch_sub(1);
        });
    std::thread gui(
        [&]
        {
            start();
            for (int32 i = 0; i < kRounds; ++i)
            {
                trackFx->getParameterByTag(TrackParaEffect::kTranspose)->setValue(i % 5);
                trackFx->getParameterByTag(TrackParaEffect::kRandom1Target)->setValue(i % 5);
                density->getParameterByTag(DensityProcessor::kDensity)->setValue(100 + (i % 3) * 100);
                control->getRowValue(i % 8).setValue(i & 0x7F);
                if (i % 50 == 0) quantizer->enterFreeRunning();
                UController::instance().idle();
            }
            running.fetch_sub(1);
        });
    go.store(true);
    for (std::thread* each : {&player, &input, &wakeups, &gui})
        each->join();
    EXPECT_EQ(running.load(), 0);
    UController::instance().idle();
    // The channel's stages put out through the outputs' sender thread.
    ASSERT_TRUE(PMidiOutput::waitForPosted());

    EXPECT_GT(output->noteOns.load(), kRounds) << "part and live notes came through";
    EXPECT_GT(output->others.load(), kRounds);
    EXPECT_EQ(trackFx->getDroppedEvents() + quantizer->getDroppedEvents() + density->getDroppedEvents(), 0);
    // Every live note the track effect let through was ended.
    EXPECT_EQ(trackFx->getNoteTracker().countSounding(), 0);

    channel->deactivate();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    output->releaseRef();
}
