/*
 * Feeds MIDI events into a per-channel memory of last values and checks what can be rebuilt from
 * it: events that repeat the state, events that return it to neutral, and events for a part.
 * Recording has to come first, since emitting and resetting act on known values. Emitting leaves
 * the memory as it is, whereas a reset forgets each value it neutralises. A separate tracker
 * counts live notes and turns those still held into note-offs. Helpers print the queues as text,
 * so that order, bytes and channel are compared in one step.
 */
#include "midi/effects/base/pmidichasestate.h"

#include "base/containers/cmlinkedlist.h"
#include "midi/model/mmidievent.h"
#include "midi/pcrescendo.h"
#include "midi/pmidievent.h"
#include "model/devices/events/peventqueue.h"
#include "model/devices/ports/pport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The low four bits of the status carry the channel: 0xB3 is a controller on channel 3. The time
// matters to record only when its second argument says that the event is timed.
PMidiEvent event(uint8 status, uint8 data1, uint8 data2 = 0, double time = 0.0)
{
    PMidiEvent made(status, data1, data2);
    made.setTime(time);
    return made;
}

// Follows the links of the queue and gives one text per event, the status without its channel and
// the channel after a slash, as in "D0 00 00/3". It suits queues filled by resetControllers: an
// event without the reset flag fails the test here.
std::vector<std::string> queueTexts(const PEventQueue& queue)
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
    // Gives reset a value to clear; on an untouched state the checks below would prove little.
    state.record(event(0xB3, 7, 100), true);
    state.reset();
    for (int32 channel = 0; channel < 16; ++channel)
    {
        const PMidiChaseState::Channel& c = state.getChannel(channel);
        EXPECT_EQ(c.used, 0);
        // The marks for an unknown value lie outside the data range of 0 to 127, -1 in some fields
        // and 255 in others, so a recorded 0 is not mistaken for one.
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
    EXPECT_TRUE(queueTexts(queue).empty());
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
    // With the flag false the time of 3.0 is dropped: further down the controller's time is still
    // 0.0 and it counts as not timed.
    EXPECT_TRUE(state.record(event(0xB3, 8, 5, 3.0), false));
    EXPECT_TRUE(state.record(event(0xC4, 12), false));
    EXPECT_TRUE(state.record(event(0xD5, 90, 0, 4.0), true));
    EXPECT_TRUE(state.record(event(0xE6, 1, 70, 5.0), true));
    EXPECT_TRUE(state.record(event(0xF0, 0), false));
    // Notes are not remembered: the answer is false and channel 7 stays unused.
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
    // Stems from the 0xF0 event, the only one so far whose low four bits are 0.
    EXPECT_EQ(state.getChannel(0).used, 1);
    EXPECT_EQ(state.getChannel(7).used, 0);

    PDirection direction(3);
    EXPECT_TRUE(state.record(direction, false));
    EXPECT_EQ(state.getChannel(0).direction, 3);
    PCrescendo crescendo(40, 120);
    crescendo.setTime(10.0);
    crescendo.setLength(4.0);
    EXPECT_TRUE(state.record(crescendo, false));
    // The start is kept although the flag was false; together with the length it gives the end,
    // from which emit works out what is left.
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
    // Each kind has a channel of its own, so recording one cannot change the answer for another.
    // The note expects false both times because record does not keep it.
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
    // The stored bend is (0, 64), so a difference in the first data byte alone is enough.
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
    // Pressure and bend come first, then the controllers by rising number, then poly pressure:
    // 0x3D is 61 and still follows controller 64. The bend goes to its centre, 00 40, and the rest
    // to 0.
    EXPECT_EQ(queueTexts(queue), (std::vector<std::string>{"D0 00 00/3", "E0 00 40/3", "B0 01 00/3",
                                                        "B0 40 00/3", "A0 3D 00/3"}));
    for (auto* link = static_cast<CmIDLink*>(queue.at(0)); link; link = link->getNext())
        EXPECT_EQ(static_cast<PEvent*>(link)->getTime(), 2.5);
    // Volume and program got no reset event and keep their values; whatever was reset goes back to
    // unknown.
    EXPECT_EQ(state.getChannel(3).controllers[7], 100);
    EXPECT_EQ(state.getChannel(3).controllers[64], -1);
    EXPECT_EQ(state.getChannel(3).bendData1, 255);
    EXPECT_EQ(state.getChannel(3).pressure, -1);
    EXPECT_EQ(state.getChannel(3).program, 4);
    EXPECT_EQ(state.getChannel(3).used, 1);

    // The neutralised values are unknown by now, so the second call queues nothing and says so
    // with false.
    PEventQueue again;
    EXPECT_FALSE(state.resetControllers(again, 3.0));

    for (int32 number = 0; number < 128; ++number)
    {
        // The numbers from 33 to 51 are the fine halves of the first ones, 32 higher: 1, 2 and 4
        // give 33, 34 and 36, and 16 to 19 give 48 to 51. The switches 64 to 69 have no such
        // partner.
        const bool inSet = number == 1 || number == 2 || number == 4 || (number >= 16 && number <= 19) ||
                           number == 33 || number == 34 || number == 36 || (number >= 48 && number <= 51) ||
                           (number >= 64 && number <= 69);
        EXPECT_EQ(PMidiChaseState::isChaseController(number), inSet) << number;
    }
}

namespace
{

std::vector<std::string> emitted(const PEventQueue& queue)
{
    std::vector<std::string> texts;
    for (auto* link = static_cast<CmIDLink*>(queue.at(0)); link; link = link->getNext())
    {
        auto* midi = static_cast<PMidiEvent*>(link);
        char text[48];
        std::snprintf(text, sizeof text, "%02X %02X %02X@%g", unsigned(midi->getStatusByte()),
                      unsigned(midi->getData1()), unsigned(midi->getData2()), midi->getTime());
        texts.push_back(text);
    }
    return texts;
}

// Counts what a port hands on, keeping the bytes.
class CountingInput : public PInput
{
public:
    CountingInput() : PInput(nullptr, "In") {}
    int32 receive(void* data) override
    {
        auto* event = static_cast<PMidiEvent*>(data);
        // Keeps text and not the pointer, so no reference is needed; " now" marks an event flagged
        // as immediate.
        got.push_back(event->toText() + (event->getFlags() & PMidiEvent::kImmediate ? " now" : ""));
        return 1;
    }
    std::vector<std::string> got;
};

} // namespace

TEST(PMidiChaseState, EmitResendsEachKindOnceInItsOrder)
{
    PMidiChaseState state;
    PEventQueue nothing;
    state.emit(nothing, 1.0);
    EXPECT_TRUE(emitted(nothing).empty()) << "nothing recorded, nothing sent";
    EXPECT_EQ(state.getValue(7, 0xB0, 3), -1);
    // Takes the status before the number, whereas getValue takes the number before the status. A
    // time that was never set reads 0.0, a missing value -1.
    EXPECT_EQ(state.getTime(0xB0, 7, 3), 0.0);

    state.record(event(0xB3, 7, 100), false);
    PEventQueue queue;
    state.emit(queue, 2.5);
    EXPECT_EQ(emitted(queue), (std::vector<std::string>{"B3 07 64@2.5"}));
    // CC7 is no chase controller: a reset leaves it; CC64 goes to 0.
    state.record(event(0xB3, 64, 127), false);
    PEventQueue resets;
    state.resetControllers(resets, 3.0);
    EXPECT_EQ(queueTexts(resets), (std::vector<std::string>{"B0 40 00/3"}));
    EXPECT_EQ(state.getChannel(3).controllers[7], 100);

    // Every kind on one channel: pressure, bend, controllers with their poly
    // pressure, program, in that order.
    PMidiChaseState all;
    // Recorded in a different order from the one expected below, so the sequence must come from
    // emit and not from arrival.
    all.record(event(0xC1, 9), false);
    all.record(event(0xA1, 5, 20), false);
    all.record(event(0xB1, 5, 30), false);
    all.record(event(0xE1, 1, 2), false);
    all.record(event(0xD1, 44), false);
    PEventQueue order;
    all.emit(order, 0.5);
    // Pressure and program use one data byte; the unused second one reads FF in these events.
    EXPECT_EQ(emitted(order), (std::vector<std::string>{"D1 2C FF@0.5", "E1 01 02@0.5", "B1 05 1E@0.5",
                                                        "A1 05 14@0.5", "C1 09 FF@0.5"}));
}

TEST(PMidiChaseState, ACrescendoGoesOnOnlyWhileItRuns)
{
    PMidiChaseState state;
    PCrescendo crescendo(40, 120);
    crescendo.setTime(10.0);
    crescendo.setLength(4.0);
    state.record(crescendo, false);
    struct Case
    {
        double at;
        bool made;
        double length;
    };
    // The end is 10 + 4 = 14 and the new length is what remains: 14 - 12 = 2 and 14 - 9 = 5. At 14
    // nothing remains, so nothing is made. The start is no lower limit: 9.0 lies before it and
    // still gives an event.
    for (const Case& c : {Case{12.0, true, 2.0}, Case{14.0, false, 0.0}, Case{9.0, true, 5.0}})
    {
        PEventQueue queue;
        state.emit(queue, c.at);
        PEvent* first = queue.first();
        ASSERT_EQ(first != nullptr, c.made) << c.at;
        if (!first) continue;
        ASSERT_TRUE(first->isA("PCrescendo"));
        EXPECT_EQ(first->getTime(), c.at);
        EXPECT_EQ(first->getLength(), c.length);
        // The levels are not adapted to the elapsed part: at 12.0, halfway through, the new
        // crescendo still begins at 40.
        EXPECT_EQ(static_cast<PCrescendo*>(first)->startLevel, 40);
        EXPECT_EQ(static_cast<PCrescendo*>(first)->endLevel, 120);
    }
}

TEST(PMidiChaseState, ValuesTimesAndPartEvents)
{
    PMidiChaseState state;
    // A bend kept as data bytes (0, 64) reads as 64 and resets to the centre.
    state.record(event(0xE4, 0, 64), false);
    // This is the second data byte alone; both bytes joined to 14 bits would give 64 * 128 = 8192.
    EXPECT_EQ(state.getValue(0, 0xE0, 4), 64);
    PEventQueue resets;
    state.resetControllers(resets, 1.0);
    // A bend that is known gets its reset event even if it already stands at the centre.
    EXPECT_EQ(queueTexts(resets), (std::vector<std::string>{"E0 00 40/4"}));

    // A channel without a value answers the last one found below it.
    PMidiChaseState lower;
    lower.record(event(0xB2, 10, 77), false);
    // The search goes from channel 5 down to 2 and finds 77 there. Begun at 1, it meets no value
    // down to channel 0 and answers -1.
    EXPECT_EQ(lower.getValue(10, 0xB0, 5), 77);
    EXPECT_EQ(lower.getValue(10, 0xB0, 1), -1);
    EXPECT_EQ(lower.getValue(10, 0xB0, -1), -1) << "-1 asks channel 0 alone";
    lower.record(event(0xB0, 10, 3), false);
    EXPECT_EQ(lower.getValue(10, 0xB0, -1), 3);
    EXPECT_EQ(lower.getValue(10, 0xA0, 0), -1) << "not a kind it answers";

    // Times: stamped changes keep theirs; stampTimes fills the rest.
    PMidiChaseState times;
    times.record(event(0xB1, 1, 5, 2.0), true);
    times.record(event(0xB1, 2, 5, 3.0), false);
    // Kind, channel and number select the entry; the value 0 passed here differs from the recorded
    // 5.
    EXPECT_TRUE(times.isTimed(event(0xB1, 1)));
    EXPECT_FALSE(times.isTimed(event(0xB1, 2)));
    EXPECT_FALSE(times.isTimed(event(0xD1, 0)));
    // A time this close to 0 is replaced by a small negative one, because 0.0 is what an unstamped
    // entry holds. Controller 1 keeps the 2.0 of its own event.
    times.stampTimes(0.000001);
    EXPECT_EQ(times.getTime(0xB0, 1, 1), 2.0);
    EXPECT_EQ(times.getTime(0xB0, 2, 1), -0.0000001) << "a time near 0 still reads as stamped";
    // Pressure was never recorded on this channel and gets a time all the same, so a stamp does
    // not prove that there is a value.
    EXPECT_EQ(times.getTime(0xD0, 0, 1), -0.0000001);
    EXPECT_TRUE(times.isTimed(event(0xD1, 0)));
    // Numbers end at 127 and channels at 15; past either limit the answer is -1.0 instead of the
    // 0.0 of an unstamped entry.
    EXPECT_EQ(times.getTime(0xB0, 128, 1), -1.0);
    EXPECT_EQ(times.getTime(0xB0, 1, 16), -1.0);

    // Part events: chase controllers above 0 and the other kinds.
    PMidiChaseState parts;
    parts.record(event(0xB2, 64, 127), false);
    parts.record(event(0xB2, 66, 0), false);
    parts.record(event(0xB2, 7, 90), false);
    parts.record(event(0xD2, 30), false);
    CmLinkedList list;
    list.ownership = 1;
    // The result tells whether an event was made, which is why the empty state at the end answers
    // false.
    EXPECT_TRUE(parts.toPartEvents(list, 480.0));
    ASSERT_EQ(list.count(), 2) << "aftertouch and CC64; CC66 at 0 and CC7 (no chase controller) not";
    // Pressure leads although it was recorded last.
    EXPECT_TRUE(list.at(0)->isA("MMidiAfterTouch"));
    EXPECT_TRUE(list.at(1)->isA("MMidiController"));
    EXPECT_EQ(static_cast<MMidiEvent*>(list.at(1))->getStart(), 480.0);
    CmLinkedList none;
    none.ownership = 1;
    EXPECT_FALSE(PMidiChaseState().toPartEvents(none, 0.0));
}

TEST(PNoteTracker, CountsLiveNotesAndEndsEachOnce)
{
    PNoteTracker tracker;
    PMidiEvent on(0x93, 60, 100);
    on.setFlags(PMidiEvent::kImmediate);
    PMidiEvent off(0x83, 60, 0);
    off.setFlags(PMidiEvent::kImmediate);
    PMidiEvent timed(0x93, 61, 100);
    // The count for key 60 on channel 3 runs 1, 2, 1, 0, 0, 1. If the surplus note-off took it to
    // -1, the last note-on would only bring it back to 0 and the held note would be missed.
    tracker.count(on);
    tracker.count(on);
    tracker.count(off);
    tracker.count(timed); // played from a part: not counted
    tracker.count(off);
    tracker.count(off); // below 0 it stays 0
    tracker.count(on);
    EXPECT_EQ(tracker.countSounding(), 1);
    tracker.count(on);
    tracker.count(off);

    PEventQueue list;
    tracker.collectNoteOffs(list);
    ASSERT_NE(list.first(), nullptr);
    auto* made = static_cast<PMidiEvent*>(list.first());
    // A note-on with velocity 0 serves as the note-off, which MIDI treats alike.
    EXPECT_EQ(made->toText(), "90 3C 00");
    EXPECT_EQ(made->getChannel(), 3);
    EXPECT_EQ(made->getTime(), -1.0);
    EXPECT_NE(made->getFlags() & PMidiEvent::kImmediate, 0u);
    EXPECT_EQ(made->getNext(), nullptr) << "one note-off for the one note still held";
    // Collecting also clears the counts, so the same note is not ended twice.
    EXPECT_EQ(tracker.countSounding(), 0);

    // Through a port: an input port receives, an output port sends.
    CountingInput input;
    tracker.count(on);
    tracker.sendNoteOffs(&input);
    EXPECT_EQ(input.got, (std::vector<std::string>{"90 3C 00 now"}));
    tracker.count(on);
    // With no port nothing can be sent, but the counts are cleared all the same and are not saved
    // for a later port.
    tracker.sendNoteOffs(nullptr);
    EXPECT_EQ(tracker.countSounding(), 0);
}
