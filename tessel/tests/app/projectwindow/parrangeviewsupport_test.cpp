/*
 * Checks how PArrangeViewSupport puts the recording settings into one line of text and how it
 * looks up sizes by name in a skin's scheme. The tests share no state, as the skins are built by
 * hand and passed in.
 */
#include "app/projectwindow/parrangeviewsupport.h"

#include "gui/description/fschemenodes.h"
#include "gui/description/uidescription.h"

#include <utility>

#include <gtest/gtest.h>

TEST(ArrangeViewSupport, TheSettingsTextGivesRateWidthAndTheRecordingTimeLeft)
{
    struct Case
    {
        double rate;
        int32 bits;
        int32 minutes;
        const char* expected;
    };
    // The minutes split into hours and a two-digit rest: 125 is 2 * 60 + 5, so "2h 05min".
    const Case cases[] = {
        {44100.0, 24, 125, "Rec: 44100 Hz - 24 Bit - Max: 2h 05min"},
        {48000.0, 16, 0, "Rec: 48000 Hz - 16 Bit - Max: 0h 00min"},
        {96000.0, 32, 59, "Rec: 96000 Hz - 32 Bit - Max: 0h 59min"},
        {44100.0, 24, 60, "Rec: 44100 Hz - 24 Bit - Max: 1h 00min"},
        // The rate is rounded, and a device that reports no time shows none.
        {44099.6, 24, -3, "Rec: 44100 Hz - 24 Bit - Max: 0h 00min"},
    };
    for (const Case& c : cases)
    {
        Veltraxon::String text = PArrangeViewSupport::formatProjectSettings(c.rate, c.bits, c.minutes);
        text.toMultiByte();
        EXPECT_STREQ(text.text8(), c.expected);
    }
}

TEST(ArrangeViewSupport, SkinSizesComeFromTheSchemeElseTheFallback)
{
    // Made by hand: a parsed scheme would be applied to the program's scheme.
    UIDescription* skin = new UIDescription;
    for (auto [name, value] : {std::pair{"trackMemSize", 20}, std::pair{"trackListExtend", 240}})
    {
        auto* size = new FSizeNode(name);
        size->setValue(value);
        skin->getRoot()->getScheme()->appendChild(size);
    }
    EXPECT_EQ(PArrangeViewSupport::skinSize("trackMemSize", 16, skin), 20);
    EXPECT_EQ(PArrangeViewSupport::skinSize("trackListExtend", 200, skin), 240);
    // Not in the scheme, so the caller's 160 comes back.
    EXPECT_EQ(PArrangeViewSupport::skinSize("trackListNormal", 160, skin), 160);
    // A size that is not found must leave the variable alone; the -1 would reveal a stray write.
    int32 value = -1;
    EXPECT_FALSE(PArrangeViewSupport::findSkinSize("transposeTrackHeight", value, skin));
    EXPECT_EQ(value, -1);

    // A description without any sizes gives the fallback too.
    UIDescription* empty = new UIDescription;
    EXPECT_EQ(PArrangeViewSupport::skinSize("trackMemSize", 16, empty), 16);
    empty->release();
    skin->release();
}
