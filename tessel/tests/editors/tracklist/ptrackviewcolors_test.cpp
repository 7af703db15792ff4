// The meter and separator colours of the track rows: standard colours while
// the skin does not name them, the skin's after a skin change that does.

#include "editors/tracklist/ptrackviewcolors.h"

#include "gui/description/uguidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

// One colour under test: the name a skin uses for it, the index that reaches it in the code, and
// its value before and after the skin defines it.
struct Expected
{
    const char* skinName;
    int32 meter; // -1: the separator
    uint32 standardRGB;
    uint32 skinRGB;
};

// The separator has no meter index, so any negative value selects it and never reaches meter().
const UColor& colorOf(const Expected& e)
{
    return e.meter < 0 ? PTrackViewColors::separator() : PTrackViewColors::meter(e.meter);
}

} // namespace

TEST(TrackViewColors, StandardColoursUntilTheSkinNamesItsOwn)
{
    const std::vector<Expected> table = {
        {"vuMeterColor0", PTrackViewColors::kMeterColor0, 0x00FF00, 0x102030},
        {"vuMeterColor1", PTrackViewColors::kMeterColor1, 0xFFFF00, 0x203040},
        {"vuMeterColor2", PTrackViewColors::kMeterColor2, 0xFF0000, 0x304050},
        {"vuMeterForeColor", PTrackViewColors::kMeterFore, 0x00FF00, 0x405060},
        {"vuMeterBackColor", PTrackViewColors::kMeterBack, 0x000000, 0x506070},
        {"projHGridColor", -1, 0xA0A0A0, 0x607080},
    };
    // The scheme is fetched, not made here, so whatever it already names is kept before the names
    // are taken out.
    UScheme* scheme = UScheme::getDefault();
    std::vector<std::optional<UColor>> kept;
    for (const Expected& e : table)
    {
        UColor found;
        kept.push_back(scheme->findColor(e.skinName, found) ? std::optional<UColor>(found) : std::nullopt);
        scheme->setNamedColor(e.skinName, nullptr);
    }
    UGuiDescription::notifySkinChanged();
    for (const Expected& e : table)
        EXPECT_EQ(colorOf(e).getRGB(), e.standardRGB) << e.skinName;
    EXPECT_EQ(PTrackViewColors::meter(9).getRGB(), 0x000000u) << "out of range: the background";

    for (const Expected& e : table)
    {
        // Channels are 16 bits wide and 257 spreads a byte over both halves: 0x10 becomes 0x1010
        // and 0xFF becomes 0xFFFF, so getRGB() can give the same byte back.
        const UColor skin(uint16((e.skinRGB >> 16) * 257), uint16(((e.skinRGB >> 8) & 0xFF) * 257),
                          uint16((e.skinRGB & 0xFF) * 257));
        scheme->setNamedColor(e.skinName, &skin);
    }
    UGuiDescription::notifySkinChanged();
    for (const Expected& e : table)
        EXPECT_EQ(colorOf(e).getRGB(), e.skinRGB) << e.skinName;

    // A name that was absent before is taken out again by the null. The checks above are EXPECTs,
    // which do not leave the test, so this also runs after a failure.
    for (size_t i = 0; i < table.size(); ++i)
        scheme->setNamedColor(table[i].skinName, kept[i] ? &*kept[i] : nullptr);
    UGuiDescription::notifySkinChanged();
}
