/*
 * Plays single notes and other events through a PEchoGenerator in a test rig and checks what comes
 * out. The table test goes through echoOf, which plays one note, runs a slice and copies the
 * captured events into Heard records under the capture's lock. Settings have to be made before the
 * note is played, as they shape its repeats. The remaining tests cut the time into short slices,
 * send events that must not repeat, play a live note measured in seconds, and store and reload the
 * parameters.
 */
#include "midi/effects/echo/pechogenerator.h"

#include "../effecttesting.h"

#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

namespace
{

using EchoGeneratorRig = EffectRig<PEchoGenerator>;
using E = PEchoGenerator;

// A captured event reduced to plain numbers, so it can be compared as a whole and kept after the
// rig is gone.
struct Heard
{
    int32 pitch;
    int32 velocity;
    double time;
    double length;
    // Doubles are compared exactly, which works because the expected times and lengths are whole
    // ticks.
    bool operator==(const Heard&) const = default;
};

// GoogleTest finds this operator through the namespace of Heard, so the two have to stay together;
// without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << h.pitch << "/" << h.velocity << "@" << h.time << "+" << h.length;
}

// The note at `at` and what the effect made of it over two bars.
std::vector<Heard> echoOf(EchoGeneratorRig& rig, uint8 pitch, uint8 velocity, double at,
                          double length = 100.0)
{
    PMidiEvent* event = note(0x90, pitch, velocity, at);
    event->setLength(length);
    rig.play(event);
    rig.slice(0.0, 3840.0);
    std::vector<Heard> out;
    // Held until the function returns, so a writer taking the same lock can't change the list
    // during the copy.
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    for (PMidiEvent* each : rig.capture->events)
        out.push_back({each->getData1(), each->getData2(), each->getTime(), each->getLength()});
    return out;
}

// The tag must belong to the effect, because the value found is used without a null check.
void setEchoGenerator(EchoGeneratorRig& rig, int32 tag, int32 value)
{
    rig.effect->getParameterByTag(tag)->setValue(value);
}

} // namespace

TEST(PEchoGenerator, RepeatsByTheTable)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32, int32>> settings;
        uint8 pitch;
        uint8 velocity;
        double at;
        std::vector<Heard> heard; // the note itself first
    };
    // The first repeat falls on the kQuantize grid, strictly after the note: a grid of 1 moves 0
    // to 1, and a grid of 120 moves both 120 and 130 to 240. Pitch 2 gets a single repeat at 1,
    // since the next would be 0. Velocity 50 with a decay of -36 gives 14, and then -22 is held at
    // 1. The length decay already counts for the first repeat: 120 times 0.5 is 60.
    const Case cases[] = {
        {"defaults",
         {},
         60,
         100,
         0.0,
         {{60, 100, 0, 100},
          {59, 96, 1, 120},
          {58, 92, 121, 120},
          {57, 88, 241, 120},
          {56, 84, 361, 120},
          {55, 80, 481, 120}}},
        {"no repeats", {{E::kRepeatRate, 0}}, 60, 100, 0.0, {{60, 100, 0, 100}}},
        {"pitch leaves the notes", {{E::kPitchDecay, -1}}, 2, 100, 0.0, {{2, 100, 0, 100}, {1, 96, 1, 120}}},
        {"velocity never 0",
         {{E::kVelocityDecay, -36}, {E::kRepeatRate, 2}, {E::kPitchDecay, 0}},
         60,
         50,
         0.0,
         {{60, 50, 0, 100}, {60, 14, 1, 120}, {60, 1, 121, 120}}},
        // k - 1 times 120 times 0.5 to the power k - 1: later repeats land
        // earlier, as the spacing shrinks faster than k grows.
        {"echo decay 50",
         {{E::kEchoDecay, 50}, {E::kPitchDecay, 0}, {E::kVelocityDecay, 0}, {E::kQuantize, 120}},
         60,
         100,
         0.0,
         // In time order: t0 + 0, 60, 60, 45, 30 with t0 = 120.
         {{60, 100, 0, 100},
          {60, 100, 120, 120},
          {60, 100, 150, 120},
          {60, 100, 165, 120},
          {60, 100, 180, 120},
          {60, 100, 180, 120}}},
        {"start grid from 130",
         {{E::kQuantize, 120}, {E::kRepeatRate, 1}},
         60,
         100,
         130.0,
         {{60, 100, 130, 100}, {59, 96, 240, 120}}},
        {"start grid from 120",
         {{E::kQuantize, 120}, {E::kRepeatRate, 1}},
         60,
         100,
         120.0,
         {{60, 100, 120, 100}, {59, 96, 240, 120}}},
        {"length 0 keeps the note's",
         {{E::kLength, 0}, {E::kRepeatRate, 1}},
         60,
         100,
         0.0,
         {{60, 100, 0, 100}, {59, 96, 1, 100}}},
        {"length decay",
         {{E::kLengthDecay, 50}, {E::kRepeatRate, 1}},
         60,
         100,
         0.0,
         {{60, 100, 0, 100}, {59, 96, 1, 60}}},
    };
    for (const Case& c : cases)
    {
        // A new rig per case brings back the default settings and an empty capture, so no case
        // depends on the one before.
        EchoGeneratorRig rig;
        for (auto [tag, value] : c.settings)
            setEchoGenerator(rig, tag, value);
        std::vector<Heard> heard = echoOf(rig, c.pitch, c.velocity, c.at);
        // The direct output goes out in time order after the note itself.
        EXPECT_EQ(heard, c.heard) << c.name;
    }
}

TEST(PEchoGenerator, RepeatsLaterThanTheSliceWaitForTheirSlice)
{
    auto heard = [](const std::vector<double>& bounds)
    {
        EchoGeneratorRig rig;
        PMidiEvent* event = MidiChannelTest::note(0x90, 60, 100, 0.0);
        event->setLength(100.0);
        rig.play(event);
        // Neighbouring bounds form a slice, so nine bounds make eight slices. Adding to i instead
        // of subtracting from the unsigned size keeps an empty list from wrapping around.
        for (size_t i = 0; i + 1 < bounds.size(); ++i)
            rig.slice(bounds[i], bounds[i + 1]);
        std::vector<double> times;
        std::lock_guard<std::mutex> guard(rig.capture->lock);
        for (PMidiEvent* each : rig.capture->events)
            times.push_back(each->getTime());
        return times;
    };
    // The run in one slice is pinned to numbers first, so the split run is compared with a known
    // result. In the split, 121 and 481 are both a bound and the time of a repeat, so a repeat on
    // a bound has to come out exactly once.
    const std::vector<double> whole = heard({0.0, 3840.0});
    EXPECT_EQ(whole, (std::vector<double>{0, 1, 121, 241, 361, 481}));
    EXPECT_EQ(heard({0.0, 10.0, 20.0, 121.0, 122.0, 480.0, 481.0, 482.0, 3840.0}), whole) << "none lost";
}

TEST(PEchoGenerator, OtherEventsPassUnrepeated)
{
    EchoGeneratorRig rig;
    rig.play(MidiChannelTest::note(0x80, 60, 0, 10.0));
    rig.play(MidiChannelTest::note(0xB0, 7, 100, 20.0));
    // A note on with velocity 0 means note off in MIDI, so it must not start repeats either.
    rig.play(MidiChannelTest::note(0x90, 60, 0, 30.0));
    rig.slice(0.0, 3840.0);
    EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{"80 3C 00", "B0 07 64", "90 3C 00"}));
}

TEST(PEchoGenerator, LiveRepeatsLastTheQuantize)
{
    EchoGeneratorRig rig;
    // With length 0 a repeat takes the note's own length, but a live note has none yet when it
    // arrives; the quantize of 30 ticks then stands in for it.
    setEchoGenerator(rig, E::kLength, 0);
    setEchoGenerator(rig, E::kRepeatRate, 1);
    setEchoGenerator(rig, E::kQuantize, 30);
    PMidiEvent* event = live(0x90, 60, 100);
    event->setTime(0.0);
    rig.effect->processEvent(event);
    event->releaseRef();
    rig.effect->processSlice(0.0, 100.0, true);
    rig.effect->flushScheduled(0.0, 1.0e9);
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    ASSERT_EQ(rig.capture->events.size(), 2u);
    EXPECT_EQ(rig.capture->events[1]->getData1(), 59);
    // A quarter note has 480 ticks and lasts 0.5 seconds at this tempo, so 30 ticks are 0.03125
    // seconds.
    EXPECT_NEAR(rig.capture->events[1]->getLength(), 30.0 / 480.0 * 0.5, 1e-9)
        << "30 ticks at 120 BPM, in seconds";
}

TEST(PEchoGenerator, StoredFormsAndTheBlock)
{
    EchoGeneratorRig rig;
    setEchoGenerator(rig, E::kPitchDecay, 7);
    setEchoGenerator(rig, E::kEcho, 333);
    setEchoGenerator(rig, E::kLengthDecay, 40);
    expectBothFormsKeep(*rig.effect);
    FMemoryStream* block = rig.effect->storePreset();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getSize(), 48);
    EchoGeneratorRig fresh;
    EXPECT_TRUE(fresh.effect->loadPreset(block));
    EXPECT_EQ(fresh.effect->live(E::kEcho), 333);
    EXPECT_EQ(fresh.effect->live(E::kLengthDecay), 40);
    // A foreign tag is stepped back over and changes nothing.
    block->seek(4, 0);
    block->writeInt32u(0x41424344);
    // Back to the tag, so that readBlock starts on the foreign one; the position must be 4 again
    // afterwards.
    block->seek(4, 0);
    EchoGeneratorRig other;
    EXPECT_TRUE(other.effect->readBlock(*block));
    EXPECT_EQ(block->tell(), 4);
    EXPECT_EQ(other.effect->live(E::kEcho), 120);
    // The stream from storePreset is released here by the test, after its last use.
    block->releaseRef();
    EXPECT_FALSE(fresh.effect->loadPreset(nullptr));
    EXPECT_EQ(rig.effect->findValueByPath("channel"), nullptr) << "offered in send slots only";
    EchoGeneratorRig send(1, false);
    EXPECT_NE(send.effect->findValueByPath("channel"), nullptr);
}
