/*
 * Checks how a named skin colour is resolved: the scheme's colour if it has one, otherwise the
 * default given at construction. The value is read at construction and again at a skin change, not
 * at each getRGB.
 */
#include "gui/skin/uskincolor.h"

#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

TEST(SkinColorTest, TheSkinsColourOfTheNameElseTheDefaultAndAgainAtEachSkinChange)
{
    UScheme* scheme = UScheme::getDefault();
    scheme->setNamedColor("skincolortest", nullptr);
    USkinColor color("skincolortest", UColor::kRed);
    EXPECT_EQ(color.getRGB(), UColor(UColor::kRed).getRGB()) << "no such colour in the skin";
    EXPECT_STREQ(color.className(), "UColor");
    EXPECT_TRUE(color.isA("UColor"));

    const UColor skinned = UColor::fromRgb(0x336699);
    scheme->setNamedColor("skincolortest", &skinned);
    EXPECT_EQ(color.getRGB(), UColor(UColor::kRed).getRGB()) << "taken again only when told";
    UGuiDescription::notifySkinChanged();
    EXPECT_EQ(color.getRGB(), 0x336699u);

    USkinColor given("skincolortest", UColor::fromRgb(0x102030));
    EXPECT_EQ(given.getRGB(), 0x336699u) << "the skin's wins over a given default too";
    // Setting null removes the name, so after the notification each object returns to its own
    // default: red and 0x102030.
    scheme->setNamedColor("skincolortest", nullptr);
    UGuiDescription::notifySkinChanged();
    EXPECT_EQ(color.getRGB(), UColor(UColor::kRed).getRGB());
    EXPECT_EQ(given.getRGB(), 0x102030u);
}
