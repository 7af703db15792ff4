#include "midi/effects/base/pmidichasestate.h"

#include "midi/pcrescendo.h"
#include "midi/pmidievent.h"
#include "model/devices/events/peventqueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

PMidiEvent event(uint8 status, uint8 data1, uint8 data2 = 0, double time = 0.0)
{
    PMidiEvent made(status, data1, data2);
    made.setTime(time);
    return made;
}

std::vector<std::string> textsOf(const PEventQueue& queue)
{
    std::vector<std::string> texts;
    for (auto* link = static_cast<CmIDLink*>(queue.at(0)); link; link = link->getNext())
    {
        auto* midi = static_cast<PMidiEvent*>(link);
        char channel[8];
        std::snprintf(channel, sizeof(channel), "/%d", midi->getChannel());
        texts.push_back(midi->toText() + channel);
        EXPECT_NE(midi->getFlags() & PMidiChaseState::kResetEvent, 0u);
    }
    return texts;
}

} // namespace

TEST(PMidiChaseState, AfterResetNothingIsKnown)
{
    PMidiChaseState state;
    state.record(event(0xB3, 7, 100), true);
    state.reset();
    for (int32 channel = 0; channel < 16; ++channel)
    {
        const PMidiChaseState::Channel& c = state.getChannel(channel);
        EXPECT_EQ(c.used, 0);
        EXPECT_EQ(c.pressure, -1);
        EXPECT_EQ(c.program, 255);
        EXPECT_EQ(c.bendData1, 255);
        EXPECT_EQ(c.controllers[7], -1);
        EXPECT_EQ(c.controllerTimes[7], 0.0);
        EXPECT_EQ(c.crescendoValue1, 100);
        EXPECT_EQ(c.direction, -1);
    }
    PEventQueue queue;
    EXPECT_FALSE(state.resetControllers(queue, 1.0));
    EXPECT_TRUE(textsOf(queue).empty());
}

TEST(PMidiChaseState, RecordKeepsEachKindsValue)
{
    PMidiChaseState state;
    struct Case
    {
        PMidiEvent event;
        bool timed;
        bool kept;
    };
    EXPECT_TRUE(state.record(event(0xA2, 60, 33), false));
    EXPECT_TRUE(state.record(event(0xB3, 7, 100, 2.5), true));
    EXPECT_TRUE(state.record(event(0xB3, 8, 5, 3.0), false));
    EXPECT_TRUE(state.record(event(0xC4, 12), false));
    EXPECT_TRUE(state.record(event(0xD5, 90, 0, 4.0), true));
    EXPECT_TRUE(state.record(event(0xE6, 1, 70, 5.0), true));
    EXPECT_TRUE(state.record(event(0xF0, 0), false));
    EXPECT_FALSE(state.record(event(0x97, 60, 100), true));
    EXPECT_FALSE(state.record(event(0xF8, 0), false));

    EXPECT_EQ(state.getChannel(2).polyPressure[60], 33);
    EXPECT_EQ(state.getChannel(3).controllers[7], 100);
    EXPECT_EQ(state.getChannel(3).controllerTimed[7], 1);
    EXPECT_EQ(state.getChannel(3).controllerTimes[7], 2.5);
    EXPECT_EQ(state.getChannel(3).controllerTimed[8], 0);
    EXPECT_EQ(state.getChannel(3).controllerTimes[8], 0.0);
    EXPECT_EQ(state.getChannel(4).program, 12);
    EXPECT_EQ(state.getChannel(5).pressure, 90);
    EXPECT_EQ(state.getChannel(5).pressureTime, 4.0);
    EXPECT_EQ(state.getChannel(6).bendData1, 1);
    EXPECT_EQ(state.getChannel(6).bendData2, 70);
    EXPECT_EQ(state.getChannel(6).bendTime, 5.0);
    EXPECT_EQ(state.getChannel(0).used, 1);
    EXPECT_EQ(state.getChannel(7).used, 0);

    PDirection direction(3);
    EXPECT_TRUE(state.record(direction, false));
    EXPECT_EQ(state.getChannel(0).direction, 3);
    PCrescendo crescendo(40, 120);
    crescendo.setTime(10.0);
    crescendo.setLength(4.0);
    EXPECT_TRUE(state.record(crescendo, false));
    EXPECT_EQ(state.getChannel(0).crescendoStart, 10.0);
    EXPECT_EQ(state.getChannel(0).crescendoLength, 4.0);
    EXPECT_EQ(state.getChannel(0).crescendoValue1, 40);
    EXPECT_EQ(state.getChannel(0).crescendoValue2, 120);
}

TEST(PMidiChaseState, MatchesTellsTheEventsThatChangeNothing)
{
    PMidiChaseState state;
    struct Case
    {
        const char* what;
        PMidiEvent event;
        bool before;
        bool after;
    };
    const Case cases[] = {
        {"controller", event(0xB3, 7, 100), false, true}, {"poly pressure", event(0xA1, 60, 20), false, true},
        {"program", event(0xC2, 5), false, true},         {"channel pressure", event(0xD4, 30), false, true},
        {"pitch bend", event(0xE5, 0, 64), false, true},  {"note", event(0x90, 60, 100), false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state.matches(c.event), c.before) << c.what;
    for (const Case& c : cases)
        state.record(c.event, false);
    for (const Case& c : cases)
        EXPECT_EQ(state.matches(c.event), c.after) << c.what;
    // Another value, another channel, another number.
    EXPECT_FALSE(state.matches(event(0xB3, 7, 101)));
    EXPECT_FALSE(state.matches(event(0xB4, 7, 100)));
    EXPECT_FALSE(state.matches(event(0xB3, 8, 100)));
    EXPECT_FALSE(state.matches(event(0xE5, 1, 64)));
}

TEST(PMidiChaseState, ResetControllersReturnsTheChaseSetToNeutral)
{
    PMidiChaseState state;
    state.record(event(0xB3, 7, 100), false);  // volume: not in the chase set
    state.record(event(0xB3, 64, 127), false); // sustain
    state.record(event(0xB3, 1, 40), false);
    state.record(event(0xE3, 5, 80), false);
    state.record(event(0xD3, 50), false);
    state.record(event(0xA3, 61, 9), false);
    state.record(event(0xC3, 4), false);

    PEventQueue queue;
    EXPECT_TRUE(state.resetControllers(queue, 2.5));
    EXPECT_EQ(textsOf(queue), (std::vector<std::string>{"D0 00 00/3", "E0 00 40/3", "B0 01 00/3",
                                                        "B0 40 00/3", "A0 3D 00/3"}));
    for (auto* link = static_cast<CmIDLink*>(queue.at(0)); link; link = link->getNext())
        EXPECT_EQ(static_cast<PEvent*>(link)->getTime(), 2.5);
    EXPECT_EQ(state.getChannel(3).controllers[7], 100);
    EXPECT_EQ(state.getChannel(3).controllers[64], -1);
    EXPECT_EQ(state.getChannel(3).bendData1, 255);
    EXPECT_EQ(state.getChannel(3).pressure, -1);
    EXPECT_EQ(state.getChannel(3).program, 4);
    EXPECT_EQ(state.getChannel(3).used, 1);

    PEventQueue again;
    EXPECT_FALSE(state.resetControllers(again, 3.0));

    for (int32 number = 0; number < 128; ++number)
    {
        const bool inSet = number == 1 || number == 2 || number == 4 || (number >= 16 && number <= 19) ||
                           number == 33 || number == 34 || number == 36 || (number >= 48 && number <= 51) ||
                           (number >= 64 && number <= 69);
        EXPECT_EQ(PMidiChaseState::isChaseController(number), inSet) << number;
    }
}
