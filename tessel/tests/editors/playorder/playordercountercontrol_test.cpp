// The arranger editor's repeat counter: how many boxes fit, the overflow
// arrow and its colour, clicks, and a disabled counter.

#include "base/values/uvalue.h"
#include "editors/playorder/playordercountercontrol.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

namespace
{

// The control's pixels, drawn into an offscreen of its size.
class CounterPixels
{
public:
    explicit CounterPixels(CCounterControl* control)
    {
        bitmap = new UDIBitmap(UPoint(control->getWidth(), control->getHeight()), 32);
        auto* offscreen = new ViewCreateOffscreen(bitmap);
        control->setDrawDevice(offscreen);
        offscreen->releaseRef();
        control->draw(Veltraxon::Rect(0, 0, control->getWidth(), control->getHeight()));
        control->setDrawDevice(nullptr);
    }
    ~CounterPixels() { bitmap->releaseRef(); }
    CounterPixels(const CounterPixels&) = delete;
    CounterPixels& operator=(const CounterPixels&) = delete;

    uint32 at(int32 x, int32 y) const
    {
        const uint8* p = bitmap->getPixel(x, y);
        return (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
    }

private:
    UDIBitmap* bitmap = nullptr;
};

uint32 counterColor(const char* name, const UColor& fallback)
{
    UColor color = fallback;
    if (UScheme* scheme = UScheme::getDefault()) scheme->findColor(name, color);
    return color.getRGB() & 0xFFFFFF;
}

} // namespace

TEST(CounterControlTest, BoxesFitTheWidthAndOverflowIntoAnArrow)
{
    struct Case
    {
        int32 width;
        int32 count;
        int32 boxes;
        bool overflow;
    };
    const Case cases[] = {
        {60, 30, 8, true}, {60, 8, 8, false}, {60, 9, 8, true}, {60, 1, 1, false}, {100, 30, 14, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.width << " " << test.count);
        bool overflow = !test.overflow;
        EXPECT_EQ(CCounterControl::visibleBoxes(test.width, test.count, overflow), test.boxes);
        EXPECT_EQ(overflow, test.overflow);
    }
    // A click on a box is its repeat, on the arrow's box that box's index,
    // beyond it the last repeat.
    EXPECT_EQ(CCounterControl::repeatAt(1 + 7 * 3 + 2, 60, 29), 3);
    EXPECT_EQ(CCounterControl::repeatAt(1 + 7 * 7 + 2, 60, 29), 7);
    EXPECT_EQ(CCounterControl::repeatAt(58, 60, 29), 29);
    EXPECT_EQ(CCounterControl::repeatAt(58, 60, 5), 8) << "no overflow: the value's range bounds it";
}

// Maximum 30 in 60 pixels: seven boxes and the arrow in the eighth place,
// the arrow in the select colour while the current repeat is 20; box 2 is
// the current one at 2.
TEST(CounterControlTest, TheArrowShowsARepeatBeyondTheVisibleBoxes)
{
    const uint32 back = counterColor("datafieldback", UColor(UColor::kWhite));
    const uint32 normal = counterColor("countersegnormalcolor", UColor(UColor::kGray50));
    const uint32 selected = counterColor("countersegselectcolor", UColor(UColor::kBlack));
    ASSERT_NE(normal, selected);
    auto* value = new UIntValue(0, 29);
    auto* control = new CCounterControl(URect(0, 0, 60, 12), value);
    value->setValue(20);
    {
        CounterPixels pixels(control);
        for (int32 i = 0; i < 7; ++i)
            EXPECT_EQ(pixels.at(1 + 7 * i + 2, 6), normal) << i;
        const int32 arrow = 1 + 7 * 7;
        EXPECT_EQ(pixels.at(arrow, 6), selected) << "the arrow's point column";
        EXPECT_EQ(pixels.at(arrow + 4, 1), back) << "the arrow's box is background around it";
        EXPECT_EQ(pixels.at(0, 0), back);
    }
    value->setValue(2);
    {
        CounterPixels pixels(control);
        EXPECT_EQ(pixels.at(1 + 7 * 2 + 2, 6), selected);
        EXPECT_EQ(pixels.at(1 + 7 * 7, 6), normal) << "the arrow is normal below its index";
    }
    control->releaseRef();
    value->releaseRef();
}

// A click sets the value with update; a disabled counter shows only its
// background and ignores clicks.
TEST(CounterControlTest, ClicksSetTheValueUnlessDisabled)
{
    const uint32 back = counterColor("datafieldback", UColor(UColor::kWhite));
    auto* value = new UIntValue(0, 29);
    auto* control = new CCounterControl(URect(0, 0, 60, 12), value);
    control->onMouseDown(Veltraxon::Point(1 + 7 * 4 + 1, 5));
    EXPECT_EQ(value->getValue(), 4);
    control->onMouseDown(Veltraxon::Point(58, 5));
    EXPECT_EQ(value->getValue(), 29);

    value->setEnabled(false);
    control->onMouseDown(Veltraxon::Point(1 + 7 * 2 + 1, 5));
    EXPECT_EQ(value->getValue(), 29);
    CounterPixels pixels(control);
    for (int32 x : {3, 10, 17, 50})
        EXPECT_EQ(pixels.at(x, 6), back) << x;
    control->releaseRef();
    value->releaseRef();
}
