// MIDI input reaches a controller lane on the input thread through its
// track, while the GUI thread switches the lane's kind and value box, draws
// strokes and delivers the posted values: no access may race, and the value
// box ends with the last value played.

#include "controllerlanetesting.h"

#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "midi/pmidievent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ControllerLaneTesting;

namespace
{

TEST_F(ControllerLaneTest, InputOnItsOwnThreadRacesNothingTheGuiThreadDoes)
{
    openLane(PMidiControllerView::kControllerLane, 7);
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    auto* shown = new UIntValue(-20000, 20000);
    auto* other = new UIntValue(-20000, 20000);
    lane()->setMouseValue(shown);
    std::atomic<bool> stop{false};
    std::atomic<int32> sent{0};
    std::thread input(
        [&]
        {
            for (int32 i = 0; !stop.load() || i < 200; ++i)
            {
                PMidiEvent event(0xB0, 7, uint8(i % 128));
                track->data->onMidiEvent(0, &event);
                PMidiEvent bend(0xE0, uint8(i % 128), 64);
                track->data->onMidiEvent(0, &bend);
                sent.fetch_add(1);
            }
        });
    for (int32 round = 0; round < 40; ++round)
    {
        lane()->setLaneType(round % 2 ? PMidiControllerView::kPitchBendLane : PMidiControllerView::kControllerLane,
                            round % 2 ? 0 : 7);
        lane()->setMouseValue(round % 3 ? shown : other);
        controllerStroke({Point(100 + round, 10 + round), Point(110 + round, 90 - round)});
        messenger->deliverMessages();
    }
    stop.store(true);
    input.join();
    EXPECT_GE(sent.load(), 200);

    // Once the input is quiet, the value box shows what was played last.
    lane()->setLaneType(PMidiControllerView::kControllerLane, 7);
    lane()->setMouseValue(shown);
    std::thread last(
        [&]
        {
            PMidiEvent event(0xB0, 7, 33);
            track->data->onMidiEvent(0, &event);
        });
    last.join();
    messenger->deliverMessages();
    EXPECT_EQ(shown->getValue(), 33);
    lane()->setMouseValue(nullptr);
    shown->releaseRef();
    other->releaseRef();
}

} // namespace
