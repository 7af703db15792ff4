/*
 * Runs an effect that sends pan controllers (controller 10) from an oscillator and checks their
 * times and values. Slices advance a cursor over a grid of 30 ticks, and each grid point passed
 * yields one event with the oscillator's value there. Parameters change the waveform and its
 * limits, which the tests read back both from the parameters and from the oscillator. Events
 * played into the effect pass through unchanged, without waiting for a slice.
 */
#include "midi/effects/autopan/pautopanner.h"

#include "../effecttesting.h"

#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace EffectTesting;

namespace
{

using AutoPannerRig = EffectRig<PAutoPanner>;
using A = PAutoPanner;

struct Sent
{
    double time;
    int32 value;
};

std::vector<Sent> sentOf(AutoPannerRig& rig)
{
    std::vector<Sent> out;
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    for (PMidiEvent* event : rig.capture->events)
    {
        // Checks inside the helper make the calling test fail on any event other than a pan
        // controller on the first channel.
        EXPECT_EQ(event->getStatus(), 0xB0);
        EXPECT_EQ(event->getData1(), 10);
        out.push_back({event->getTime(), event->getData2()});
    }
    return out;
}

void setAutoPanner(AutoPannerRig& rig, int32 tag, int32 value)
{
    rig.effect->getParameterByTag(tag)->setValue(value);
}

} // namespace

TEST(PAutoPanner, DefaultsSweepASineEveryThirtyTicks)
{
    AutoPannerRig rig;
    rig.slice(0.0, 481.0);
    const std::vector<Sent> sent = sentOf(rig);
    ASSERT_EQ(sent.size(), 16u);
    for (size_t i = 0; i < sent.size(); ++i)
    {
        // The first event comes at 30 and not at 0, so 481 ticks hold sixteen. At 120 the value is
        // 63 + 63 = 126, at 360 it is 0. The expected value is truncated like the sent one: a sine
        // a hair below zero at 480 would turn 63 into 62.
        const double at = 30.0 * double(i + 1);
        EXPECT_EQ(sent[i].time, at);
        EXPECT_EQ(sent[i].value,
                  static_cast<int32>(std::trunc(63.0 + 63.0 * std::sin(2.0 * std::numbers::pi * at / 480.0))))
            << at;
    }
}

TEST(PAutoPanner, SlicesEndBeforeOrOnTheGrid)
{
    struct Case
    {
        double end;
        size_t events;
    };
    // A grid point is sent if it lies before the end of the slice, not on it: 60.0 gives the event
    // at 30 alone, 60.5 also the one at 60.
    for (const Case& c : {Case{30.0, 0}, Case{31.0, 1}, Case{60.0, 1}, Case{60.5, 2}})
    {
        AutoPannerRig rig;
        rig.slice(0.0, c.end);
        EXPECT_EQ(sentOf(rig).size(), c.events) << c.end;
    }
    AutoPannerRig split;
    split.slice(0.0, 31.0);
    split.slice(31.0, 95.0);
    const std::vector<Sent> sent = sentOf(split);
    ASSERT_EQ(sent.size(), 3u) << "the cursor stays on the grid across slices";
    EXPECT_EQ(sent[2].time, 90.0);
}

TEST(PAutoPanner, PulseSwitchesHalfWay)
{
    AutoPannerRig rig;
    setAutoPanner(rig, A::kType1 + 7, 1);
    EXPECT_EQ(rig.effect->getOscillator().getType(), PpqOscillator::kPulse);
    EXPECT_EQ(rig.effect->getParameterByTag(A::kType)->getValue(), 7);
    EXPECT_FALSE(rig.effect->getParameterByTag(A::kType1)->getValue());
    setAutoPanner(rig, A::kMinValue, 20);
    setAutoPanner(rig, A::kMaxValue, 100);
    rig.slice(0.0, 961.0);
    for (const Sent& s : sentOf(rig))
    {
        // The upper value starts after the middle of the period: phase 240 itself still gives 20,
        // and 480 wraps to phase 0 and gives 20 too.
        const double phase = std::fmod(s.time, 480.0);
        EXPECT_EQ(s.value, phase > 240.0 ? 100 : 20) << s.time;
    }
}

TEST(PAutoPanner, MinMaxAndRangeMoveTogether)
{
    struct Case
    {
        std::vector<std::pair<int32, int32>> steps;
        int32 min;
        int32 max;
        int32 range;
    };
    // kRange is the middle of min and max, cut to a whole number: 0 and 5 give 2. A min above max
    // pushes max to min + 1, here 121. Setting kRange moves both limits and keeps their distance:
    // 10 and 60 around 45 become 20 and 70.
    const Case cases[] = {
        {{{A::kMaxValue, 100}, {A::kMinValue, 120}}, 120, 121, 120},
        {{{A::kMinValue, 10}, {A::kMaxValue, 117}, {A::kRange, 53}}, 0, 107, 53},
        {{{A::kMinValue, 10}, {A::kMaxValue, 60}, {A::kRange, 45}}, 20, 70, 45},
        {{{A::kMaxValue, 5}, {A::kMinValue, 0}}, 0, 5, 2},
    };
    for (const Case& c : cases)
    {
        AutoPannerRig rig;
        for (auto [tag, value] : c.steps)
            setAutoPanner(rig, tag, value);
        EXPECT_EQ(rig.effect->getParameterByTag(A::kMinValue)->getValue(), c.min);
        EXPECT_EQ(rig.effect->getParameterByTag(A::kMaxValue)->getValue(), c.max);
        EXPECT_EQ(rig.effect->getParameterByTag(A::kRange)->getValue(), c.range);
        EXPECT_EQ(rig.effect->getOscillator().getMin(), c.min);
        EXPECT_EQ(rig.effect->getOscillator().getMax(), c.max);
    }
}

TEST(PAutoPanner, StoredFormsKeepEveryValue)
{
    AutoPannerRig rig;
    setAutoPanner(rig, A::kNumber, 74);
    setAutoPanner(rig, A::kQuantize, 60);
    setAutoPanner(rig, A::kLength, 960);
    setAutoPanner(rig, A::kPeriod, 3);
    setAutoPanner(rig, A::kType, 2);
    // The binary form centres the range on min and max (128 as built is not).
    setAutoPanner(rig, A::kMinValue, 2);
    expectBothFormsKeep(*rig.effect);
    FMemoryStream* block = rig.effect->storePreset();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getSize(), 44);
    AutoPannerRig fresh;
    EXPECT_TRUE(fresh.effect->loadPreset(block));
    for (int32 tag : {A::kNumber, A::kQuantize, A::kLength, A::kPeriod, A::kType})
        EXPECT_EQ(fresh.effect->getParameterByTag(tag)->getValue(),
                  rig.effect->getParameterByTag(tag)->getValue());
    // Three periods of 480 ticks make 1440; the length of 960 set above does not enter into it.
    EXPECT_EQ(fresh.effect->getOscillator().getFadeWidth(), 3.0 * 480.0);
    block->releaseRef();
    EXPECT_FALSE(fresh.effect->loadPreset(nullptr));
    rig.play(MidiChannelTest::note(0x90, 60, 100, 5.0));
    EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{"90 3C 64"})) << "events pass at once";
}
