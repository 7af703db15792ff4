// The colour selector and its dialog, played through the modal runner: how
// the brightness, the standard colours, the components and the typed colour
// move each other, what the selector's dependents hear, and the dialog's
// layout and defaults.

#include "gui/colorsets/ucolorselector.h"

#include "../windows/windowtesting.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/ucolorvalue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ColorSelectorTests
{

// Records the selector's colour at each notice, in order, so a test can check both how many
// notices came and what the colour was at that moment. Other senders and codes are ignored, and
// the isA test must come before the cast.
class Dependent : public CmObject
{
public:
    void update(CmObject* sender, int32 code) override
    {
        if (sender->isA("UColorSelector") && code == 1)
            colors.push_back(static_cast<UColorSelector*>(sender)->getColor().getRGB());
    }
    std::vector<uint32> colors;
};

class ColorSelectorTest : public WindowTesting::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowTesting::WindowFixture::SetUp();
        // The dialogs take measures from a scheme, so the default schemes are created before a
        // test body opens one.
        UScheme::createDefaultSchemes();
    }
    void TearDown() override
    {
        // The runner set in runWith captures that call's locals by reference and is not cleared
        // there, so it must not survive the test.
        UModalDialog::setRunner(nullptr);
        UScheme::setCurrent(nullptr);
        WindowTesting::WindowFixture::TearDown();
    }
    // Runs the selector with `play` as the user.
    void runWith(UColorSelector& selector, std::function<void(UColorSelectorDialog&)> play,
                 bool expected = true)
    {
        // The checks live inside a callback. Without this flag a run that never showed the dialog
        // would pass with none of them made.
        bool played = false;
        UModalDialog::setRunner(
            [&](UModalDialog& shown)
            {
                auto* dialog = dynamic_cast<UColorSelectorDialog*>(&shown);
                // EXPECT is used with a separate null check because ASSERT returns without a
                // value, which does not compile in a lambda that returns an int.
                EXPECT_NE(dialog, nullptr);
                if (dialog) play(*dialog);
                played = true;
                // The result is 0 in every run, so whether run answers true or false depends on
                // the selector's form and the buttons pressed, not on the runner.
                return 0;
            });
        EXPECT_EQ(selector.run(), expected);
        EXPECT_TRUE(played);
    }
    // A press sets the button's value to 1 and back to 0. Without the way back a second press
    // would set 1 over 1 and be no change, and the test that applies twice relies on it.
    static void press(UColorSelectorDialog& dialog, int32 tag)
    {
        UControl* button = dialog.getButton(tag);
        ASSERT_NE(button, nullptr);
        button->getValue()->setValue(1);
        button->getValue()->setValue(0);
    }
};

// The order is red, green, blue, brightness, slider. Comparing all five at once also catches a
// field that failed to follow the others.
std::vector<int32> shown(UColorSelectorDialog& d)
{
    return {d.getRed(), d.getGreen(), d.getBlue(), d.getBrightness(), d.getSliderValue()};
}

// The start colour is 51, 102, 153, so the brightness starts at the largest, 153. Setting 255
// scales each part by 255 / 153, giving 85, 170, 255. The base colour stays put, so the next
// change to 102 scales from the start colour again and not from an already rounded result.
TEST_F(ColorSelectorTest, TheBrightnessScalesTheStartColourUntilItsLargestComponentMatches)
{
    UColorSelector selector(UColor(0x336699u), false);
    runWith(selector,
            [](UColorSelectorDialog& d)
            {
                EXPECT_EQ(shown(d), (std::vector<int32>{51, 102, 153, 153, 153}));
                EXPECT_EQ(d.getPreviewColor().getRGB(), 0x336699u);
                d.getSliderValueObject()->setValue(255);
                EXPECT_EQ(shown(d), (std::vector<int32>{85, 170, 255, 255, 255}));
                EXPECT_EQ(d.getPreviewColor().getRGB(), 0x55AAFFu);
                EXPECT_EQ(d.getBaseColor().getRGB(), 0x336699u) << "the brightness keeps the base colour";
                d.getBrightnessValue()->setValue(102);
                EXPECT_EQ(d.getSliderValue(), 102) << "the box moves the slider";
                EXPECT_EQ(shown(d)[2], 102);
            });
    EXPECT_EQ(selector.getColor().getRGB(), 0x336699u) << "nothing accepted";
}

// Black has a largest component of 0, so there is no ratio by which it could be scaled up. The
// base therefore becomes white while the brightness drops to 0, and raising the brightness to 128
// gives 128 in all three parts, which the colour field shows as 0x808080.
TEST_F(ColorSelectorTest, BlackAsStandardColourGivesGreysWhenBrightened)
{
    UColorSelector selector(UColor(0x336699u), false);
    runWith(selector,
            [](UColorSelectorDialog& d)
            {
                d.getStandardColorValue()->setValue(12); // red
                EXPECT_EQ(shown(d), (std::vector<int32>{255, 0, 0, 255, 255}));
                d.getStandardColorValue()->setValue(0);
                EXPECT_EQ(shown(d), (std::vector<int32>{0, 0, 0, 0, 0}));
                EXPECT_EQ(d.getBaseColor().getRGB(), 0xFFFFFFu);
                d.getSliderValueObject()->setValue(128);
                EXPECT_EQ(shown(d), (std::vector<int32>{128, 128, 128, 128, 128}));
                UColor field;
                d.getColorFieldValue()->getColor(field);
                EXPECT_EQ(field.getRGB(), 0x808080u);
            });
}

// Unlike the brightness, a component rewrites the base colour. Red at 200 is 0xC8 and is now the
// largest part, so the brightness and the slider rise from 153 to 200 while green and blue stay.
TEST_F(ColorSelectorTest, AComponentMovesTheBaseColourAndTheBrightness)
{
    UColorSelector selector(UColor(0x336699u), false);
    runWith(selector,
            [](UColorSelectorDialog& d)
            {
                d.getComponentValue(0)->setValue(200);
                EXPECT_EQ(shown(d), (std::vector<int32>{200, 102, 153, 200, 200}));
                EXPECT_EQ(d.getBaseColor().getRGB(), 0xC86699u);
                EXPECT_EQ(d.getPreviewColor().getRGB(), 0xC86699u);
            });
}

// A selector made without a colour starts at black. The typed colour replaces base and preview
// alike, and the brightness follows its largest part, 0xCC.
TEST_F(ColorSelectorTest, ATypedColourSetsEverythingAsTheColourFieldSays)
{
    UColorSelector selector(false);
    runWith(selector,
            [](UColorSelectorDialog& d)
            {
                EXPECT_EQ(shown(d), (std::vector<int32>{0, 0, 0, 0, 0}));
                d.getColorFieldValue()->fromString(u"#3366CC");
                EXPECT_EQ(shown(d), (std::vector<int32>{0x33, 0x66, 0xCC, 0xCC, 0xCC}));
                EXPECT_EQ(d.getPreviewColor().getRGB(), 0x3366CCu);
                EXPECT_EQ(d.getBaseColor().getRGB(), 0x3366CCu);
            });
}

// Two presses of Apply with the same colour give two notices, so equal colours are not merged.
// Blue at 255 is set after them and never applied, so Cancel leaves 0x336600.
TEST_F(ColorSelectorTest, ApplyNotifiesEachTimeAndCancelKeepsWhatWasApplied)
{
    UColorSelector selector(UColor(0x336699u), false);
    Dependent dependent;
    selector.addDependent(&dependent);
    runWith(selector,
            [](UColorSelectorDialog& d)
            {
                d.getComponentValue(2)->setValue(0);
                press(d, UColorSelectorDialog::kApplyTag);
                press(d, UColorSelectorDialog::kApplyTag);
                d.getComponentValue(2)->setValue(255);
                press(d, UColorSelectorDialog::kCancelTag);
            });
    EXPECT_EQ(dependent.colors, (std::vector<uint32>{0x336600u, 0x336600u}));
    EXPECT_EQ(selector.getColor().getRGB(), 0x336600u);

    dependent.colors.clear();
    // The second run starts from the applied colour, so red at 255 gives 0xFF6600. OK sends a
    // single notice.
    runWith(selector,
            [](UColorSelectorDialog& d)
            {
                d.getComponentValue(0)->setValue(255);
                press(d, UColorSelectorDialog::kOkTag);
            });
    EXPECT_EQ(dependent.colors, (std::vector<uint32>{0xFF6600u}));
    // The dependent is declared after the selector and is destroyed first, so it has to be taken
    // off the list before the scope ends.
    selector.removeDependent(&dependent);
}

TEST_F(ColorSelectorTest, ReportsFromOtherObjectsOrHigherTagsAreIgnored)
{
    UColorSelector selector(UColor(0x336699u), false);
    runWith(selector,
            [](UColorSelectorDialog& d)
            {
                const std::vector<int32> before = shown(d);
                CmObject stranger;
                // The update is called directly, as if a value had reported a change. Neither a
                // sender that is no value nor a value with tag 8 may move any of the five numbers.
                d.update(&stranger, UValue::kChanged);
                UIntValue eight(0, 255);
                eight.setTag(8);
                eight.setValue(10);
                d.update(&eight, UValue::kChanged);
                EXPECT_EQ(shown(d), before);
            });
}

TEST_F(ColorSelectorTest, TheDialogsFrameTitleAndButtonRow)
{
    UColorSelector selector(false);
    runWith(selector,
            [](UColorSelectorDialog& d)
            {
                EXPECT_EQ(d.getFrameRect().getWidth(), 400);
                EXPECT_EQ(d.getFrameRect().getHeight(), 310);
                EXPECT_EQ(uint32(d.getStyle()), UModalDialog::dialogFlags(210));
                EXPECT_TRUE(d.getTitle() == u"Color Selector");
                UControl* ok = d.getButton(UColorSelectorDialog::kOkTag);
                UControl* apply = d.getButton(UColorSelectorDialog::kApplyTag);
                UControl* cancel = d.getButton(UColorSelectorDialog::kCancelTag);
                ASSERT_TRUE(ok && apply && cancel);
                EXPECT_TRUE(ok->getTitle() == u"OK");
                EXPECT_TRUE(apply->getTitle() == u"Apply");
                EXPECT_TRUE(cancel->getTitle() == u"Cancel");
                // From right to left the row is OK, Apply, Cancel. The right edge of OK keeps a
                // distance from the frame of the scheme's metric 0, so the check follows the
                // scheme and not a fixed number.
                EXPECT_GT(ok->getFrameRect().left, apply->getFrameRect().left);
                EXPECT_GT(apply->getFrameRect().left, cancel->getFrameRect().left);
                EXPECT_EQ(ok->getFrameRect().right, 400 - UModalDialog::getScheme()->getMetric(0));
                EXPECT_EQ(d.getDefaultButton(), ok);
            });
}

TEST_F(ColorSelectorTest, ThePickerFormAnswersWhetherAColourWasChosen)
{
    // The second argument chooses the picker form. It has no Apply button, and run answers false
    // after Cancel, whereas the other form answers true even when nothing was accepted.
    UColorSelector selector(UColor(0x112233u), true);
    Dependent dependent;
    selector.addDependent(&dependent);
    runWith(
        selector,
        [](UColorSelectorDialog& d)
        {
            EXPECT_EQ(d.getButton(UColorSelectorDialog::kApplyTag), nullptr) << "no Apply in the picker";
            d.getComponentValue(0)->setValue(255);
            press(d, UColorSelectorDialog::kCancelTag);
        },
        false);
    EXPECT_EQ(selector.getColor().getRGB(), 0x112233u);
    EXPECT_TRUE(dependent.colors.empty());

    runWith(selector,
            [](UColorSelectorDialog& d)
            {
                d.getComponentValue(0)->setValue(255);
                press(d, UColorSelectorDialog::kOkTag);
            });
    // The colour starts as 0x112233 again because the cancelled run changed nothing, and red at
    // 255 makes it 0xFF2233.
    EXPECT_EQ(dependent.colors, (std::vector<uint32>{0xFF2233u})) << "one notice";
    EXPECT_EQ(selector.getColor().getRGB(), 0xFF2233u);
    selector.removeDependent(&dependent);
}

TEST_F(ColorSelectorTest, TheDefaultsGroupGetsAWindowLocationOnlyWhenEmpty)
{
    FDefaultPool* pool = FDefaultPool::instance();
    // The pool is shared by the whole process, so the group is removed first and entries from
    // earlier use cannot affect the result.
    pool->removeDefaults("UColorSelector");
    UColorSelector::initializeDefaults();
    FDefaults* group = pool->getDefaults("UColorSelector", 0, false);
    ASSERT_NE(group, nullptr);
    CmObject* where = group->getObject("Window Location");
    ASSERT_TRUE(where && where->isA("UPoint"));
    EXPECT_EQ(static_cast<UPoint*>(where)->x, 300);
    EXPECT_EQ(static_cast<UPoint*>(where)->y, 300);

    pool->removeDefaults("UColorSelector");
    // One unrelated entry is enough to make the group count as not empty, so initializeDefaults
    // adds no location to it.
    pool->getDefaults("UColorSelector")->setInt("Other", 1);
    UColorSelector::initializeDefaults();
    EXPECT_EQ(pool->getDefaults("UColorSelector")->getObject("Window Location"), nullptr);
    // The group is removed again so that the entry made here does not reach later tests.
    pool->removeDefaults("UColorSelector");
}

} // namespace ColorSelectorTests
