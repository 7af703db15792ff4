/*
 * Checks how a UBarScale divides its rectangle, using a callback that paints nothing and logs a
 * part number and a rectangle for each request. Part 1 is the bar or the maximum's marker, part 0
 * the rest and part 2 the background. The fixture builds scales over 0..1000 values, draws them
 * directly or through a window, and compares the log with the expected list. The log is shared by
 * the whole namespace, so it is emptied before each step that is measured.
 */
#include "gui/controls/ubarscale.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "bitmapcontrols.h"

#include <gtest/gtest.h>

#include <vector>

using Veltraxon::Rect;

namespace bar_scale_test
{

using BitmapControlTesting::rectText;

struct Call
{
    int32 part;
    Rect rect;
    bool operator==(const Call& other) const { return part == other.part && rect == other.rect; }
};

std::ostream& operator<<(std::ostream& out, const Call& c)
{
    return out << c.part << " " << rectText(c.rect);
}

// Lives outside the fixture because the scale is given `record` as a plain function, with nothing
// through which it could reach a test object.
std::vector<Call> calls;

void record(int32 part, UBarScale*, UDrawPort&, const URect& r)
{
    calls.push_back({part, r});
}

class BarScaleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 200, 200), u"bar scales");
        window->show();
        // The log outlives each fixture, so entries left by an earlier test are dropped here.
        calls.clear();
    }
    void TearDown() override
    {
        window->hide();
        window->releaseRef();
        if (value) value->releaseRef();
        if (maximum) maximum->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // A 100 x 100 scale over 0..1000 values, with a maximum when asked.
    UBarScale* add(int32 style, int32 level, int32 max = -1, int32 kind = 0)
    {
        if (value) value->releaseRef();
        if (maximum) maximum->releaseRef();
        value = new UIntDefValue(0, 1000, 0);
        // Later setValue calls then take effect at once, which the maximum test needs when it
        // reads the log straight after changing the value.
        value->setImmediateNotify(true);
        value->setValue(level);
        if (kind) value->setKind(kind);
        maximum = nullptr;
        // -1 means no maximum object at all, while 0 creates one that stands at 0; the "marker 0"
        // case needs that difference.
        if (max >= 0)
        {
            maximum = new UIntDefValue(0, 1000, 0);
            maximum->setImmediateNotify(true);
            maximum->setValue(max);
        }
        auto* scale = new UBarScale(Rect(10, 10, 110, 110), style, &record, value, maximum);
        window->addView(scale);
        return scale;
    }
    std::vector<Call> drawn(UBarScale* scale)
    {
        calls.clear();
        // The rectangle is in the scale's own coordinates: the view sits at (10, 10) in the
        // window, yet its drawing starts at (0, 0).
        scale->draw(Rect(0, 0, 100, 100));
        return calls;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UIntDefValue* value = nullptr;
    UIntDefValue* maximum = nullptr;
};

TEST_F(BarScaleTest, PartsOfTheBar)
{
    struct Case
    {
        const char* name;
        // Kind 6 contains the bit of kind 4, so the two kind cases together show that the kind is
        // compared as a whole and not as a flag.
        int32 style, level, max, kind;
        // Vectors compare in order, so the drawing sequence counts too: bar, then rest, then
        // marker.
        std::vector<Call> expected;
    };
    constexpr int32 V = UBarScale::kVertical, C = UBarScale::kCentred;
    // Level 250 of 1000 over 100 pixels is 25, so the bar covers 0..25, or 75..100 when vertical.
    // A centred bar spans from 50 to the level: 750 gives 50..75. The marker is two pixels thick
    // and ends at its level, so 500 gives 48..50; vertically it starts there and runs down,
    // 50..52.
    const std::vector<Case> cases = {
        {"horizontal 0.25", 0, 250, -1, 0, {{1, {0, 0, 25, 100}}, {0, {25, 0, 100, 100}}}},
        {"level 0: the rest alone", 0, 0, -1, 0, {{0, {0, 0, 100, 100}}}},
        {"level 1: the bar alone", 0, 1000, -1, 0, {{1, {0, 0, 100, 100}}}},
        {"vertical 0.25 from the bottom", V, 250, -1, 0, {{1, {0, 75, 100, 100}}, {0, {0, 0, 100, 75}}}},
        {"centred 0.75",
         C,
         750,
         -1,
         0,
         {{1, {50, 0, 75, 100}}, {0, {0, 0, 50, 100}}, {0, {75, 0, 100, 100}}}},
        {"centred 0.5: no bar", C, 500, -1, 0, {{0, {0, 0, 50, 100}}, {0, {50, 0, 100, 100}}}},
        {"centred 0.25",
         C,
         250,
         -1,
         0,
         {{1, {25, 0, 50, 100}}, {0, {0, 0, 25, 100}}, {0, {50, 0, 100, 100}}}},
        {"centred vertical 0.75",
         C | V,
         750,
         -1,
         0,
         {{1, {0, 25, 100, 50}}, {0, {0, 0, 100, 25}}, {0, {0, 50, 100, 100}}}},
        {"centred, kind 4, 0.75 draws as 0.25",
         C,
         750,
         -1,
         4,
         {{1, {25, 0, 50, 100}}, {0, {0, 0, 25, 100}}, {0, {50, 0, 100, 100}}}},
        {"centred, kind 6 is not kind 4",
         C,
         750,
         -1,
         6,
         {{1, {50, 0, 75, 100}}, {0, {0, 0, 50, 100}}, {0, {75, 0, 100, 100}}}},
        {"centred shows no marker", C, 500, 800, 0, {{0, {0, 0, 50, 100}}, {0, {50, 0, 100, 100}}}},
        {"marker 0.5", 0, 0, 500, 0, {{0, {0, 0, 100, 100}}, {1, {48, 0, 50, 100}}}},
        {"marker 1.0", 0, 0, 1000, 0, {{0, {0, 0, 100, 100}}, {1, {98, 0, 100, 100}}}},
        {"marker 0: none", 0, 0, 0, 0, {{0, {0, 0, 100, 100}}}},
        {"vertical marker 0.5", V, 0, 500, 0, {{0, {0, 0, 100, 100}}, {1, {0, 50, 100, 52}}}},
        {"vertical marker 1.0", V, 0, 1000, 0, {{0, {0, 0, 100, 100}}, {1, {0, 0, 100, 2}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UBarScale* scale = add(c.style, c.level, c.max, c.kind);
        EXPECT_EQ(drawn(scale), c.expected);
    }
}

TEST_F(BarScaleTest, BackgroundIsPartTwoOverTheFrame)
{
    UBarScale* scale = add(0, 0);
    calls.clear();
    // Only a 5 x 5 corner is asked for, but the callback still gets the whole frame.
    scale->drawBackground(Rect(0, 0, 5, 5));
    EXPECT_EQ(calls, (std::vector<Call>{{2, {0, 0, 100, 100}}}));
}

TEST_F(BarScaleTest, TheMaximumRedrawsUntilItIsDestroyed)
{
    UBarScale* scale = add(0, 0, 500);
    // The first full drawing of the window ends its deferred state.
    window->updateNow(true);
    calls.clear();
    maximum->setValue(250);
    // The window draws the scale's background, then the bar.
    EXPECT_EQ(calls,
              (std::vector<Call>{{2, {0, 0, 100, 100}}, {0, {0, 0, 100, 100}}, {1, {23, 0, 25, 100}}}));

    // The scale does not keep its maximum alive: this release destroys it, and the scale then
    // reports none and draws no marker.
    maximum->releaseRef();
    // Cleared so that TearDown does not release it a second time.
    maximum = nullptr;
    EXPECT_EQ(scale->getMaximumValue(), nullptr);
    EXPECT_EQ(drawn(scale), (std::vector<Call>{{0, {0, 0, 100, 100}}}));
}

TEST_F(BarScaleTest, TheWheelChangesNothing)
{
    UBarScale* scale = add(0, 300);
    FMessage wheel("Wheel");
    wheel.setInt("Axis", 1);
    wheel.setInt("Distance", 5);
    // The message is reported as handled although the value stays at 300.
    EXPECT_TRUE(scale->notify(wheel));
    EXPECT_EQ(value->getValue(), 300);
    EXPECT_FALSE(scale->isValueEditable());
    EXPECT_STREQ(scale->className(), "UBarScale");
}

} // namespace bar_scale_test
