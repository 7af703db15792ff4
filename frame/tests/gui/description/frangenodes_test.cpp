/*
 * Checks the sliders, knobs, scales, bars and scroll displays that a description can declare. Most
 * cases go through tables that give an element, its attributes, the attributes expected when it is
 * written back and, where the record keeps less, the values expected after a round trip. Style
 * bits and constructor defaults are read from the nodes directly. Knobs also touch a program-wide
 * mode, so the tests that set it hold a scope object that puts the old mode back.
 */
#include "gui/description/frangenodes.h"

#include "controlnodetesting.h"
#include "descriptiontesting.h"
#include "gui/controls/uknob.h"

#include <gtest/gtest.h>

// Named, since the test files of a folder are compiled together.
namespace RangeNodeTests
{

using namespace ControlNodeTesting;
using namespace DescriptionTesting;

// The program-wide knob mode as it was before the test.
class KnobModeScope
{
public:
    // The initializer reads the old mode before the body changes it; the other way round, the
    // destructor would restore the new mode.
    explicit KnobModeScope(int16 mode) : saved(UKnob::getKnobMode()) { UKnob::setKnobMode(mode); }
    ~KnobModeScope() { UKnob::setKnobMode(saved); }
    // A copy would restore the mode a second time, at another moment, so copying is off.
    KnobModeScope(const KnobModeScope&) = delete;
    KnobModeScope& operator=(const KnobModeScope&) = delete;

private:
    int16 saved;
};

TEST(RangeNodes, SlidersReadKindsFlagsAndTheRotaryMultiplier)
{
    // The record leaves out the bitmap and the multiplier.
    const Entries lost = {{"bitmap", ""}, {"rotary-multiplier", "16"}};
    // After a round trip the multiplier is 16 again, whether 40 or #1F was parsed. Text that
    // cannot be read falls back too: "fast" gives 16, and an offset with one number gives 0,0.
    checkCases({
        {"slider", {}, {{"style", ""}, {"rotary-multiplier", "16"}}, lost},
        {"slider", {{"style", "vertical-small ramp"}}, {{"style", "vertical-small|ramp"}}, lost},
        {"slider",
         {{"style", "horizontal jump touch no-reverse"}},
         {{"style", "horizontal|no-reverse|jump|touch"}},
         lost},
        {"slider", {{"rotary-multiplier", "#1F"}}, {{"rotary-multiplier", "31"}}, lost},
        {"slider", {{"rotary-multiplier", "fast"}}, {{"rotary-multiplier", "16"}}, lost},
        {"slider", {{"rotary-multiplier", "40"}, {"bitmap", "strip"}}, {{"bitmap", "strip"}}, lost},
        {"slider",
         {{"handle", "h"}, {"background", "bg"}, {"offset", "2,3"}, {"stripcolor", "#102030"}},
         {{"handle", "h"}, {"background", "bg"}, {"offset", "2,3"}, {"stripcolor", "#102030"}},
         lost},
        {"slider", {{"offset", "2,"}}, {{"offset", "0,0"}}, lost},
    });
    // Parsing replaces the constructor's style: 8 on a fresh node, 0 after reading an element that
    // names no style.
    EXPECT_EQ(made<FSliderNode>("slider", {})->getSliderStyle(), 0);
    EXPECT_EQ(FSliderNode().getSliderStyle(), 8);
    EXPECT_EQ(made<FSliderNode>("slider", {{"style", "vertical-small ramp"}})->getSliderStyle(), 0x202);
    EXPECT_EQ(made<FSliderNode>("slider", {{"rotary-multiplier", "#1F"}})->getRotaryMultiplier(), 31);
}

TEST(RangeNodes, AKnobWithABitmapIgnoresHandleBackgroundAndOffset)
{
    // The last case names a knob mode, which parsing applies to the whole program; the scope
    // undoes that.
    KnobModeScope scope(0);
    checkCases({
        {"knob",
         {{"bitmap", "strip"}, {"handle", "h"}, {"background", "bg"}, {"offset", "1,1"}},
         {{"bitmap", "strip"}, {"handle", ""}, {"background", ""}, {"offset", "0,0"}}},
        {"knob",
         {{"handle", "h"}, {"background", "bg"}, {"offset", "1,2"}},
         {{"bitmap", ""}, {"handle", "h"}, {"background", "bg"}, {"offset", "1,2"}}},
        {"knob", {{"style", "showvalue popup-slider"}}, {{"style", "popup-slider|showvalue"}}},
        {"knob", {{"style", "alphaDial rotate-handle"}}, {{"style", "rotate-handle|alphaDial"}}},
        {"knob", {{"knobmode", "linear"}}, {{"knobmode", "<absent>"}}},
    });
}

TEST(RangeNodes, AKnobElementSetsTheProgramWideKnobMode)
{
    struct Case
    {
        const char* mode;
        int16 before;
        int16 after;
    };
    // Unknown words select mode 0: "spin" does, and so does "relative-circular", because the
    // accepted spelling is "relativ-circular". The starting mode differs from the expected one so
    // that a change shows, except for the absent attribute, where 2 has to stay 2.
    for (const Case& c :
         {Case{"linear", 0, 2}, Case{"relativ-circular", 0, 1}, Case{"circular", 2, 0}, Case{"spin", 2, 0},
          Case{"relative-circular", 1, 0}, Case{nullptr, 2, 2}, Case{"", 1, 0}})
    {
        // Ends with each pass, so one case's mode does not reach the next.
        KnobModeScope scope(c.before);
        if (c.mode)
            made("knob", {{"knobmode", c.mode}});
        else
            made("knob", {{"bitmap", "k"}});
        EXPECT_EQ(UKnob::getKnobMode(), c.after) << (c.mode ? c.mode : "<absent>");
    }
    // Reading a record leaves the mode alone.
    KnobModeScope scope(2);
    auto knob = made<FKnobNode>("knob", {{"handle", "h"}});
    // Changed after parsing, so a load that set the mode back to 2 or to 0 would show.
    UKnob::setKnobMode(1);
    ASSERT_NE(roundTrip(*knob), nullptr);
    EXPECT_EQ(UKnob::getKnobMode(), 1);
}

TEST(RangeNodes, ScalesBarsAndScrollDisplaysKeepWhatTheirRecordsHold)
{
    // Numbers that cannot be read fall back by attribute: segmentsize and step to 1, distance and
    // rate to 0. A scrollbar without a style is horizontal, and horizontal also wins when both
    // words are given.
    checkCases({
        {"bitmapscale",
         {{"bitmap", "leds"},
          {"background", "off"},
          {"maximum", "peak"},
          {"segmentsize", "4"},
          {"offset", "1,2"}},
         {{"maximum", "peak"}, {"segmentsize", "4"}, {"offset", "1,2"}, {"style", ""}}},
        {"bitmapscale",
         {{"bitmap", "leds"}, {"background", "off"}, {"style", "vertical manipulate"}, {"segmentsize", "x"}},
         {{"style", "vertical|manipulate"}, {"segmentsize", "1"}}},
        {"bitmapscale", {{"bitmap", "leds"}}, {{"background", ""}}, {}, false},
        {"bitmapscale", {{"background", "off"}}, {{"bitmap", ""}}, {}, false},
        // The bar's record is the view's alone.
        {"progressbar", {{"style", "border animated"}}, {{"style", "border|animated"}}, {{"style", ""}}},
        {"progressbar", {{"style", "nodigits"}}, {{"style", "nodigits"}}, {{"style", ""}}},
        {"scrollbar",
         {{"style", "vertical"}, {"bitmaps", "bars"}},
         {{"style", "vertical"}, {"bitmaps", "bars"}}},
        {"scrollbar", {}, {{"style", "horizontal"}}},
        {"scrollbar", {{"style", "vertical horizontal"}}, {{"style", "horizontal"}}},
        // The scroll display's record leaves out the bitmap font.
        {"scrolldisplay",
         {{"bitmapfont", "digits"}, {"step", "#10"}, {"distance", "3"}, {"modeval", "mode"}, {"rate", "75"}},
         {{"bitmapfont", "digits"}, {"step", "16"}, {"distance", "3"}, {"modeval", "mode"}, {"rate", "75"}},
         {{"bitmapfont", ""}}},
        {"scrolldisplay",
         {{"step", "many"}, {"distance", "far"}, {"rate", "quick"}},
         {{"step", "1"}, {"distance", "0"}, {"rate", "0"}}},
    });
    // The rate of 150 belongs to a node that has not been parsed; reading an element without a
    // rate sets 0.
    EXPECT_EQ(made<FScrollDisplayNode>("scrolldisplay", {})->getRate(), 0);
    EXPECT_EQ(FScrollDisplayNode().getRate(), 150);
    EXPECT_EQ(made<FBitmapScaleNode>("bitmapscale", {})->getSegmentSize(), 1);
    auto bar = made<FProgressBarNode>("progressbar", {{"style", "border animated"}});
    // The two words give 5 when parsed; the record lacks the style, so the loaded copy ends up
    // with 0.
    EXPECT_EQ(bar->getProgressStyle(), 5);
    EXPECT_EQ(roundTrip(*bar)->getProgressStyle(), 0);
}

TEST(RangeNodes, RecordsCutShortDoNotLoad)
{
    // A single missing byte falls in the last field, so a load has to check its final read as well
    // as the earlier ones.
    auto slider = made<FSliderNode>("slider", {{"handle", "h"}, {"stripcolor", "#102030"}});
    auto scale = made<FBitmapScaleNode>("bitmapscale", {{"bitmap", "b"}, {"background", "g"}});
    // The slider's colour and the scale's point come after their texts.
    EXPECT_FALSE(loadsWhenCut(*slider, 1));
    EXPECT_FALSE(loadsWhenCut(*scale, 1));
    EXPECT_FALSE(loadsWhenCut(*made("knob", {}), 1));
    EXPECT_FALSE(loadsWhenCut(*made("scrolldisplay", {{"modeval", "m"}}), 1));
    EXPECT_FALSE(loadsWhenCut(*made("scrollbar", {}), 1));
}

} // namespace RangeNodeTests
