/*
 * Sends notes through the quantizing effect and compares their new times. Playback notes count in
 * ticks and move to the nearest line; live notes count in seconds, carry the immediate flag and
 * move forward to the next line. A moved live note-on leaves an entry waiting, so that its
 * note-off gets the same shift and the note keeps its length.
 */
#include "midi/effects/builtin/regroover.h"

#include "../effecttesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace EffectTesting;

namespace
{

// Without a transport the effect counts 120 beats per minute from bar 0.
PMidiEvent* through(EffectRig<ReGroover>& rig, PMidiEvent* event)
{
    // The result is the last captured event, without a reference for the caller. Use it before the
    // next call, which clears the capture.
    clear(*rig.capture);
    rig.effect->sendEvent(event);
    event->releaseRef();
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    return rig.capture->events.empty() ? nullptr : rig.capture->events.back();
}

void set(EffectRig<ReGroover>& rig, int32 tag, int32 value)
{
    rig.effect->getParameterByTag(tag)->setValue(value);
}

} // namespace

TEST(ReGroover, PlaybackNotesGoToTheNearestLine)
{
    struct Case
    {
        int32 grid, strength, swing, delay;
        double from, to;
    };
    const Case cases[] = {
        {4, 100, 1, 0, 59.0, 0.0},       {4, 100, 1, 0, 60.0, 120.0},    {4, 100, 1, 0, 181.0, 240.0},
        {4, 50, 1, 0, 59.0, 30.0},       {4, 100, 100, 0, 120.0, 160.0}, {4, 100, 100, 0, 240.0, 240.0},
        {4, 100, 100, 0, 350.0, 400.0},  {12, 100, 1, 0, 100.7, 100.0},  {12, 100, 1, 10, 100.7, 109.6},
        {10, 100, 1, 0, 1919.0, 1920.0},
    };
    // Grid 4 has a line every 120 ticks, and the midpoint goes up: 59 moves to 0, 60 to 120. Half
    // strength takes 59 to 30, as the shift of 29.5 counts as 29. Full swing puts the odd lines a
    // third of the spacing later, 120 to 160 and 360 to 400, and leaves 240 alone. A delay of 10
    // ms is 9.6 ticks, because 120 beats per minute make 960 ticks a second.
    for (const Case& c : cases)
    {
        EffectRig<ReGroover> rig;
        set(rig, ReGroover::kQuantize, c.grid);
        set(rig, ReGroover::kStrength, c.strength);
        set(rig, ReGroover::kSwing, c.swing);
        set(rig, ReGroover::kDelay, c.delay);
        PMidiEvent* event = MidiChannelTest::note(0x90, 60, 100, c.from);
        event->setLength(100.0);
        PMidiEvent* out = through(rig, event);
        ASSERT_NE(out, nullptr);
        EXPECT_NEAR(out->getTime(), c.to, 1e-9)
            << c.grid << "/" << c.strength << "/" << c.swing << " " << c.from;
        EXPECT_NEAR(out->getLength(), 100.0, 1e-9) << "the length stays";
    }
}

TEST(ReGroover, LiveNotesGoToTheNextLineAndTheirEndsFollow)
{
    EffectRig<ReGroover> rig;
    PMidiEvent* off = through(rig, live(0x90, 60, 100));
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->getTime(), -1.0) << "with realTime off live notes pass as they are";
    set(rig, ReGroover::kRealTime, 1);

    // 500 ticks at 120 beats per minute; the next line of the 16th grid is 600.
    const double start = 500.0 / 960.0;
    PMidiEvent* on = MidiChannelTest::note(0x90, 60, 100, start);
    on->setFlags(PMidiEvent::kImmediate);
    PMidiEvent* moved = through(rig, on);
    ASSERT_NE(moved, nullptr);
    EXPECT_NEAR(moved->getTime(), 600.0 / 960.0, 1e-9);
    EXPECT_EQ(moved->getFlags() & 0x200u, 0u) << "a time of its own: not waiting for an end";
    EXPECT_EQ(rig.effect->countPending(), 1);
    // Another key's note-off is left alone.
    PMidiEvent* other = MidiChannelTest::note(0x80, 62, 0, 0.7);
    other->setFlags(PMidiEvent::kImmediate);
    EXPECT_NEAR(through(rig, other)->getTime(), 0.7, 1e-12);
    PMidiEvent* end = MidiChannelTest::note(0x80, 60, 0, 0.7);
    end->setFlags(PMidiEvent::kImmediate);
    // The note-on moved by 100 ticks, about 0.104 s, so the end moves from 0.7 to about 0.804. It
    // uses up the waiting entry, and the count returns to 0.
    EXPECT_NEAR(through(rig, end)->getTime(), 0.7 + (600.0 - 500.0) / 960.0, 1e-9) << "the same shift";
    EXPECT_EQ(rig.effect->countPending(), 0);

    // A note just past a line still goes forward, never back.
    PMidiEvent* late = MidiChannelTest::note(0x90, 60, 100, 610.0 / 960.0);
    // The time 610 is 10 ticks past the line at 600. The nearest line would lie in the past for
    // live input, so 720 is expected.
    late->setFlags(PMidiEvent::kImmediate);
    EXPECT_NEAR(through(rig, late)->getTime(), 720.0 / 960.0, 1e-9);
    // Entering free running forgets the waiting notes.
    rig.effect->enterFreeRunning();
    // The note-on sent just before was still waiting for this end; with its entry gone there is no
    // shift left to apply.
    PMidiEvent* lost = MidiChannelTest::note(0x80, 60, 0, 0.9);
    lost->setFlags(PMidiEvent::kImmediate);
    EXPECT_NEAR(through(rig, lost)->getTime(), 0.9, 1e-12);
}

TEST(ReGroover, AutomationSetsTheLiveCopiesAndStorageKeepsEverything)
{
    EffectRig<ReGroover> rig;
    PParamEvent* grid = new PParamEvent(0, ReGroover::kQuantize, 0.0, 7.0f / 12.0f);
    rig.effect->applyParameterEvent(grid);
    grid->releaseRef();
    PMidiEvent* out = through(rig, MidiChannelTest::note(0x90, 60, 100, 130.0));
    EXPECT_NEAR(out->getTime(), 240.0, 1e-9) << "the 8th grid from automation";
    EXPECT_EQ(rig.effect->getParameterByTag(ReGroover::kQuantize)->getValue(), 4)
        << "the value keeps its setting";

    set(rig, ReGroover::kSwing, 40);
    set(rig, ReGroover::kRealTime, 1);
    set(rig, ReGroover::kDelay, -7);
    Veltraxon::String name;
    ASSERT_TRUE(rig.effect->getParameterName(ReGroover::kDelay, name));
    EXPECT_EQ(std::string(name.text8()), "Delay in ms Ins 1");
    expectBothFormsKeep(*rig.effect);
}
