// The fixed table of channel parameter tags and paths, and the computed
// insert parameter paths on both sides of it.

#include "audio/channels/qebchannelparameterpaths.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Packs four characters into a tag, the first one in the highest byte: "EQG2" becomes 0x45514732.
// The array reference of size 5 accepts just four-character literals, as the fifth element is the
// terminator.
constexpr int32 cpathFourCC(const char (&code)[5])
{
    // The casts through uint8 and uint32 stop a negative char from spreading its sign and keep the
    // shift by 24 unsigned.
    return static_cast<int32>((static_cast<uint32>(static_cast<uint8>(code[0])) << 24) |
                              (static_cast<uint32>(static_cast<uint8>(code[1])) << 16) |
                              (static_cast<uint32>(static_cast<uint8>(code[2])) << 8) |
                              static_cast<uint32>(static_cast<uint8>(code[3])));
}

// A null text buffer becomes an empty string, since std::string must not be built from null.
std::string cpathText(const Veltraxon::String& value)
{
    return value.text8() ? std::string(value.text8()) : std::string();
}

} // namespace

// From index 98 on, paths are computed with 256 per slot: slot 16, tag 4455 is 98 + 15 * 256 + 255
// = 4193, and 4194 is past the end.
TEST(QebChannelParameterPaths, ByIndex)
{
    const struct
    {
        int32 index;
        const char* path;
    } cases[] = {
        {0, "volume"},
        {11, "quickControls:QuickControl1"},
        {26, "eqs/band1:gain"},
        {62, "sends/slot8:prePost"},
        {64, "inserts/slot1:on"},
        {97, "enableAlertDim"},
        {98, "inserts/slot1:[Tag:4200]"},
        {353, "inserts/slot1:[Tag:4455]"},
        {354, "inserts/slot2:[Tag:4200]"},
        {4193, "inserts/slot16:[Tag:4455]"},
        {4194, nullptr},
        {-1, nullptr},
    };
    for (const auto& item : cases)
    {
        // The preset text shows that a failed lookup leaves the output alone.
        Veltraxon::String out("untouched");
        EXPECT_EQ(getChannelParameterPath(item.index, out), item.path != nullptr) << item.index;
        EXPECT_EQ(cpathText(out), item.path ? item.path : "untouched") << item.index;
    }
}

// Computed tags start at 6000: slot 16 ends at 6000 + 15 * 256 + 255 = 10095. Digits in
// four-character tags count from zero, so "EQG2" is band 3.
TEST(QebChannelParameterPaths, ByTag)
{
    const struct
    {
        int32 tag;
        const char* path;
    } cases[] = {
        {6000, "inserts/slot1:[Tag:4200]"},
        {6255, "inserts/slot1:[Tag:4455]"},
        {6256, "inserts/slot2:[Tag:4200]"},
        {10095, "inserts/slot16:[Tag:4455]"},
        {10096, nullptr},
        {4009, "allMeter"},
        {4015, "writeEnable"},
        {cpathFourCC("EQG2"), "eqs/band3:gain"},
        {cpathFourCC("EQQ0"), "eqs/band1:q"},
        {cpathFourCC("FXO7"), "sends/slot8:on"},
        {5060, "inserts/slot8:on"},
        {5068, "inserts/slot8:edit"},
        // The rows without a tag of their own: the first of them.
        {QebChannelParameterPaths::kNoTag, "quickControls:QuickControl1"},
        {4013, nullptr},
    };
    for (const auto& item : cases)
    {
        Veltraxon::String out("untouched");
        EXPECT_EQ(findChannelParameterPath(item.tag, out), item.path != nullptr) << item.tag;
        EXPECT_EQ(cpathText(out), item.path ? item.path : "untouched") << item.tag;
    }
}
