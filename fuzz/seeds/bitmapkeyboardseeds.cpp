// Seeds of the bitmap keyboard harness: the keyboard elements of the
// program's skin (the virtual keyboard's 13- and 37-key ones) and the other
// layouts the element's words give (bitmap byte, key count, width and
// height in fours, then style, black length, black shift and key spacing).
#include "seeds/seeds.h"

#include <string>

namespace
{

Seeds::Bytes bitmapKeyboardSeed(uint8_t bitmap, uint8_t keys, int width, int height, const std::string& fields)
{
    Seeds::Bytes bytes{bitmap, keys, static_cast<uint8_t>(width / 4), static_cast<uint8_t>(height / 4)};
    const Seeds::Bytes text = Seeds::bytesOf(fields);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

} // namespace

QUIVRA_SEEDS(bitmapkeyboard)
{
    return {
        {"qwerty", bitmapKeyboardSeed(0, 13, 194, 82, "horizontal sendrangemessages usetopwhitenote\n50\n0\n0")},
        {"piano", bitmapKeyboardSeed(0, 37, 530, 82, "horizontal sendrangemessages usetopwhitenote\n50\n0\n0")},
        {"upright", bitmapKeyboardSeed(1, 13, 62, 194, "vertical whitesunderblacks\n20\n2\n1")},
        {"centred", bitmapKeyboardSeed(0, 128, 1000, 62, "horizontal noblackoffsets toggle\n30\n3\n2")},
        {"nobitmap", bitmapKeyboardSeed(2, 13, 194, 82, "horizontal")},
    };
}

// A spacing and a shift that put keys beyond 32-bit pixels, which were
// converted without a bound.
QUIVRA_REGRESSIONS(bitmapkeyboard)
{
    return {{"farspacing", bitmapKeyboardSeed(0, 128, 1000, 62,
                                              "horizontal noblackoffsets\n99999999999\n-2000000000\n2000000000")}};
}
