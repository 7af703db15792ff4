// The context gate driven from the threads that meet in it: the MIDI input
// thread plays live chords, the wake-up thread runs its live pass and the
// gate time, the player plays slices of a part, and the GUI thread changes
// modes, resets, presses panic and runs the idle pass that shows the chord.
// The thread tree checks that no table is touched by two of them.
#include "../effects/effecttesting.h"

#include "gui/controller/ucontroller.h"
#include "midi/effects/gate/pmidicontextgate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace EffectTesting;

TEST(PMidiContextGateThreads, InputWakeupsPlayerAndGui)
{
    registerEffects();
    Track track;
    auto* channel = new PMidiChannel(&track);
    auto* output = new CountingDevice;
    channel->getOutputPort()->connect(output->input);
    channel->update();
    auto* gate = new PMidiContextGate;
    channel->setInsert(1, gate);
    channel->activate();

    constexpr int32 kRounds = 300;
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
            {
                const auto root = uint8(48 + i % 12);
                for (uint8 step : {0, 4, 7, 11})
                {
                    PMidiEvent* on = live(0x90, uint8(root + step), 100);
                    on->setTime(0.0);
                    channel->onMidiEvent(0, on);
                    on->releaseRef();
                }
                for (uint8 step : {0, 4, 7, 11})
                {
                    PMidiEvent* off = live(0x80, uint8(root + step), 0);
                    off->setTime(0.0);
                    channel->onMidiEvent(0, off);
                    off->releaseRef();
                }
            }
        });
    std::thread wakeups(
        [&]
        {
            start();
            for (int32 i = 0; i < kRounds; ++i)
            {
                gate->processSlice(i * 15.0, i * 15.0 + 15.0, true);
                gate->checkGateTime(i % 50 == 0 ? 1.0e6 * i : 0.0);
                gate->flushScheduled(0.0, 1.0e9);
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
            }
        });
    std::thread gui(
        [&]
        {
            start();
            for (int32 i = 0; i < kRounds; ++i)
            {
                gate->getParameterByTag(PMidiContextGate::kChordMode)->setValue(i % 2);
                gate->getParameterByTag(PMidiContextGate::kMinimumPolyPhony)->setValue(3 + i % 3);
                gate->getParameterByTag(PMidiContextGate::kPolyTriggerModeVoice)->setValue(i % 3 == 0);
                if (i % 25 == 0) gate->getParameterByTag(PMidiContextGate::kPanic)->setValue(i % 50 == 0);
                if (i % 40 == 0) gate->reset();
                UController::instance().idle();
            }
        });
    go.store(true);
    for (std::thread* each : {&input, &wakeups, &player, &gui})
        each->join();
    // What the threads let through depends on how they interleaved (a chord
    // mode, a polyphony above the chord, a panic): afterwards, in a plain
    // state, one chord must still open the gate (its endings depend on gate
    // times the threads left behind; the gate's own tests check them).
    gate->getParameterByTag(PMidiContextGate::kPanic)->setValue(0);
    gate->getParameterByTag(PMidiContextGate::kChordMode)->setValue(0);
    gate->getParameterByTag(PMidiContextGate::kMinimumPolyPhony)->setValue(3);
    gate->getParameterByTag(PMidiContextGate::kPolyTriggerModeVoice)->setValue(0);
    UController::instance().idle();
    output->noteOns.store(0);
    output->others.store(0);
    for (const int32 status : {0x90, 0x80})
        for (uint8 pitch : {60, 64, 67})
        {
            PMidiEvent* event = live(status, pitch, status == 0x90 ? 100 : 0);
            event->setTime(0.0);
            channel->onMidiEvent(0, event);
            event->releaseRef();
            gate->processSlice(0.0, 15.0, true);
            gate->flushScheduled(0.0, 1.0e9);
        }
    UController::instance().idle();
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_GT(output->noteOns.load(), 0) << "the gate played the chord";

    channel->deactivate();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    output->releaseRef();
}
