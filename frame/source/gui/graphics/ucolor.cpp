/*
 * Builds, compares, converts, parses and stores colour values. Packed values and standard indices
 * pass through setRGB, which widens 8-bit channels and makes the colour direct; the hue and
 * lightness methods work on the high bytes and write whole-byte channels back. A colour made from
 * a name asks the installed lookup first, then parse, then the standard table. The lookup pair is
 * shared by the whole process, so it has to be installed before colours are made from skin names.
 */
#include "gui/graphics/ucolor.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
// Constant initialisation puts the empty pair in place before dynamic initialisers run, so an
// installation made while the library loads is not overwritten later.
constinit UColor::NamedColors colorNamedColors;
} // namespace

QUIVRA_SEAM(colorNamedColorsSeam, "UColor::setNamedColors", "frame_gui");

CM_IMPLEMENT_CLASS(UColor, CmObject, 0);

namespace
{

struct Standard
{
    const char* key;
    const char* displayName;
    uint32 rgb;
};

// Does no range check: callers test validStandard first or loop below kStandardCount. Row order is
// the index, so kRed is 12 because "red" is the thirteenth row; a row put in the middle shifts
// those after it.
const Standard& standard(int index)
{
    static const Standard table[UColor::kStandardCount] = {
        {"black", "Black", 0x000000},
        {"white", "White", 0xFFFFFF},
        {"gray5", "Gray 5", 0xEBEBEB},
        {"gray10", "Gray 10", 0xEBEBEB},
        {"gray20", "Gray 20", 0xDEDEDE},
        {"gray30", "Gray 30", 0xC8C8C8},
        {"gray40", "Gray 40", 0xB4B4B4},
        {"gray50", "Gray 50", 0xA0A0A0},
        {"gray60", "Gray 60", 0x8C8C8C},
        {"gray70", "Gray 70", 0x787878},
        {"gray80", "Gray 80", 0x6E6E6E},
        {"gray90", "Gray 90", 0x505050},
        {"red", "Red", 0xFF0000},
        {"lightred", "Light Red", 0xFF7D7D},
        {"darkred", "Dark Red", 0x5A0000},
        {"green", "Green", 0x00FF00},
        {"lightgreen", "Light Green", 0x8CFF8C},
        {"darkgreen", "Dark Green", 0x005A00},
        {"blue", "Blue", 0x0000FF},
        {"lightblue", "Light Blue", 0x99C1FF},
        {"darkblue", "Dark Blue", 0x00005A},
        {"magenta", "Magenta", 0xFF00FF},
        {"lightmagenta", "Light Magenta", 0xFFA3FF},
        {"darkmagenta", "Dark Magenta", 0x700070},
        {"yellow", "Yellow", 0xFFFF00},
        {"lightyellow", "Light Yellow", 0xFFFFC8},
        {"darkyellow", "Dark Yellow", 0x646400},
        {"orange", "Orange", 0xFFA500},
        {"lightorange", "Light Orange", 0xFFD564},
        {"darkorange", "Dark Orange", 0x9F6700},
        {"gold", "Gold", 0xFFCC66},
        {"black50", "Black 50", 0x323232},
        {"black70", "Black 70", 0x464646},
    };
    return table[index];
}

bool validStandard(int index)
{
    return index >= 0 && index < UColor::kStandardCount;
}

// The mask lets callers pass a value with higher bytes still in it: 0x123456 >> 8 is 0x1234, of
// which 0x34 is kept and 0x3400 returned.
uint16 channel(uint32 value8)
{
    return uint16((value8 & 0xFF) << 8);
}

} // namespace

// The index keeps its default -1, so a mix is direct. Between 0 and 0xFF00 with t 0.5 a channel
// gets 32640 (0x7F80). t is not clamped; keep it within 0..1 so that the result fits 16 bits.
UColor::UColor(const UColor& a, const UColor& b, float t)
{
    auto mix = [t](uint16 x, uint16 y) { return uint16(std::trunc(float(x) + (float(y) - float(x)) * t)); };
    red = mix(a.red, b.red);
    green = mix(a.green, b.green);
    blue = mix(a.blue, b.blue);
}

UColor::UColor(const char* name, int defaultIndex)
{
    // The lookup comes before parse, so a skin can redefine a standard name such as "red". It gets
    // the name as passed; the null and empty tests are in parse.
    if (colorNamedColors.find && colorNamedColors.find(name, *this)) return;
    if (parse(name, *this)) return;
    setStandard(defaultIndex);
}

UColor::NamedColors UColor::setNamedColors(const NamedColors& colors)
{
    // find alone decides whether the seam counts as installed. The exchange returns the previous
    // pair, so a caller can put it back.
    colorNamedColorsSeam.setInstalled(colors.find != nullptr);
    return std::exchange(colorNamedColors, colors);
}

void UColor::changeNamedColor(const char* name, const UColor& color)
{
    if (colorNamedColors.change) colorNamedColors.change(name, color);
}

bool UColor::operator==(const UColor& other) const
{
    // Different indices differ even with equal channels. Direct colours are compared in all 16
    // bits, so 0x1200 and 0x1201 differ here though getRGB gives 0x12 for both.
    if (index != other.index) return false;
    if (index >= 0) return true;
    return red == other.red && green == other.green && blue == other.blue;
}

bool UColor::operator!=(const UColor& other) const
{
    if (index != other.index) return true;
    if (index != -1) return false;
    return red != other.red || green != other.green || blue != other.blue;
}

void UColor::setRGB(uint32 rgb)
{
    index = -1;
    red = channel(rgb >> 16);
    green = channel(rgb >> 8);
    blue = channel(rgb);
}

uint32 UColor::getRGB() const
{
    return (uint32(red >> 8) << 16) | (uint32(green >> 8) << 8) | uint32(blue >> 8);
}

void UColor::setChannels(uint16 r, uint16 g, uint16 b)
{
    index = -1;
    red = r;
    green = g;
    blue = b;
}

// Copies the table's value through setRGB, which leaves the index at -1, so the result compares by
// channels and does not remember its standard number.
UColor& UColor::setStandard(int standardIndex)
{
    // Indices outside the table are outside the model; black rather than a
    // read past it.
    setRGB(validStandard(standardIndex) ? standard(standardIndex).rgb : 0);
    return *this;
}

const char16* UColor::getStandardName(int standardIndex)
{
    if (!validStandard(standardIndex))
    {
        static const char16 unknown[] = u"Unknown Color";
        return unknown;
    }
    // Each slot is filled on first request and kept for the life of the process.
    static UTranslatedString* names[kStandardCount] = {};
    if (!names[standardIndex])
        names[standardIndex] = new UTranslatedString(standard(standardIndex).displayName);
    return names[standardIndex]->getText();
}

const char* UColor::getStandardKey(int standardIndex)
{
    return validStandard(standardIndex) ? standard(standardIndex).key : nullptr;
}

uint32 UColor::getStandardRGB(int standardIndex)
{
    return validStandard(standardIndex) ? standard(standardIndex).rgb : 0;
}

UColor& UColor::invert()
{
    // 0xFF00 becomes 0 and 0x4000 becomes 0xBF00; a second call restores the channels. A palette
    // colour is left as it is.
    if (index == -1)
    {
        red = uint16(0xFF00 - red);
        green = uint16(0xFF00 - green);
        blue = uint16(0xFF00 - blue);
    }
    return *this;
}

void UColor::getHSV(int& hue, int& saturation, int& value) const
{
    float r = float(red >> 8), g = float(green >> 8), b = float(blue >> 8);
    float max = std::max({r, g, b}), min = std::min({r, g, b});
    value = int(max);
    saturation = max > 0 ? int(std::trunc((max - min) * 255.0f / max)) : 0;
    // Zero saturation means max equals min, since a difference of 1 already gives at least 1.
    // Returning here keeps d from being a zero divisor below.
    if (saturation == 0)
    {
        hue = 0;
        return;
    }
    float d = max - min;
    float rc = (max - r) / d, gc = (max - g) / d, bc = (max - b) / d;
    // On a circle of six sectors red lies at 0, green at 2 and blue at 4, and the other two
    // channels shift h by up to one either way. Pure green gives 2 and so hue 85. A red leaning to
    // blue comes out negative and is wrapped by adding 6.
    float h;
    if (r == max)
        h = bc - gc;
    else if (g == max)
        h = 2 + rc - bc;
    else
        h = 4 + gc - rc;
    if (h < 0) h += 6;
    hue = int(std::trunc(h / 6 * 255));
}

int UColor::getSaturation() const
{
    int h, s, v;
    getHSV(h, s, v);
    return s;
}

void UColor::setHue(int hue)
{
    int h, saturation, value;
    getHSV(h, saturation, value);
    if (saturation == 0)
    {
        red = green = blue = uint16(value * 256);
        return;
    }
    // The factor is 1/256, so hue 0..255 stays below 6 and picks sectors 0 to 5. For a fully
    // saturated colour of value 255, hue 85 gives hh 1.992, sector 1 and channels 1, 255, 0. Hue
    // 256 would reach the default case and give black.
    double hh = hue * 6 * 0.00390625;
    int i = int(std::trunc(hh));
    double f = hh - i, s = saturation / 255.0, v = value;
    int p = int(std::trunc((1 - s) * v));
    int q = int(std::trunc((1 - f * s) * v));
    int t = int(std::trunc((1 - (1 - f) * s) * v));
    int r = 0, g = 0, b = 0;
    switch (i)
    {
    case 0:
        r = value, g = t, b = p;
        break;
    case 1:
        r = q, g = value, b = p;
        break;
    case 2:
        r = p, g = value, b = t;
        break;
    case 3:
        r = p, g = q, b = value;
        break;
    case 4:
        r = t, g = p, b = value;
        break;
    case 5:
        r = value, g = p, b = q;
        break;
    default:
        break;
    }
    red = uint16(r * 256);
    green = uint16(g * 256);
    blue = uint16(b * 256);
}

void UColor::getHSL(int& hue, int& lightness, int& saturation) const
{
    double r = (red >> 8) / 255.0, g = (green >> 8) / 255.0, b = (blue >> 8) / 255.0;
    double max = std::max({r, g, b}), min = std::min({r, g, b});
    double l = (max + min) / 2;
    if (max == min)
    {
        hue = 0;
        saturation = 0;
        lightness = int(std::trunc(255 * l));
        return;
    }
    double d = max - min;
    // Neither divisor can be zero: max differs from min here, so their sum lies above 0 and below
    // 2.
    double s = l <= 0.5 ? d / (max + min) : d / (2 - max - min);
    double h;
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = 2 + (b - r) / d;
    else
        h = 4 + (r - g) / d;
    h /= 6;
    if (h < 0) h += 1;
    hue = int(std::trunc(h * 255));
    lightness = int(std::trunc(l * 255));
    saturation = int(std::trunc(s * 255));
}

void UColor::setHSL(int hue, int lightness, int saturation)
{
    double h = hue / 255.0 * 360, l = lightness / 255.0, s = saturation / 255.0;
    if (s == 0)
    {
        red = green = blue = uint16(int(std::trunc(l * 255)) * 256);
        return;
    }
    double m2 = l < 0.5 ? l * (1 + s) : l + s - l * s;
    double m1 = 2 * l - m2;
    // m2 is the highest channel level and m1 the lowest. Along the angle the level rises up to 60
    // degrees, stays high to 180, falls to 240 and then stays low. Red and blue read the same
    // curve 120 degrees to either side of green.
    auto value = [m1, m2](double x)
    {
        if (x < 0) x += 360;
        if (x > 360) x -= 360;
        if (x < 60) return m1 + (m2 - m1) * x / 60;
        if (x < 180) return m2;
        if (x < 240) return m1 + (m2 - m1) * (240 - x) / 60;
        return m1;
    };
    red = uint16(int(std::trunc(value(h + 120) * 255)) * 256);
    green = uint16(int(std::trunc(value(h) * 255)) * 256);
    blue = uint16(int(std::trunc(value(h - 120) * 255)) * 256);
}

UColor& UColor::scaleLightness(float factor)
{
    int hue, lightness, saturation;
    getHSL(hue, lightness, saturation);
    // Multiplying a lightness of 0 would never brighten it, so it takes the factor's excess over 1
    // instead: 1.5 gives trunc(127.5) = 127.
    if (lightness == 0 && factor > 1.0f)
        lightness = int(std::trunc((factor - 1.0f) * 255));
    else
        lightness = int(std::trunc(float(lightness) * factor));
    if (lightness > 255) lightness = 255;
    setHSL(hue, lightness, saturation);
    return *this;
}

bool UColor::parse(const char* text, UColor& out)
{
    if (!text || !*text) return false;
    if (std::strlen(text) == 7 && text[0] == '#')
    {
        char mark;
        // The zeros remain for channels the scan does not reach, as it stops at the first pair
        // that is not hexadecimal. mark just takes up the '#'.
        unsigned r = 0, g = 0, b = 0;
        std::sscanf(text, "%c%2x%2x%2x", &mark, &r, &g, &b);
        out.setRGB((r << 16) | (g << 8) | b);
        return true;
    }
    for (int i = 0; i < kStandardCount; ++i)
        if (std::strcmp(text, standard(i).key) == 0)
        {
            out.setStandard(i);
            return true;
        }
    return false;
}

void UColor::toString(Veltraxon::String& out) const
{
    // The first matching row wins, so 0xEBEBEB prints as "gray5", not "gray10". The match needs
    // all 16 bits: red 0xFF01 is no longer "red" and is written in hex.
    for (int i = 0; index == -1 && i < kStandardCount; ++i)
    {
        uint32 rgb = standard(i).rgb;
        if (red == channel(rgb >> 16) && green == channel(rgb >> 8) && blue == channel(rgb))
        {
            out.assign(standard(i).key);
            return;
        }
    }
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", red >> 8, green >> 8, blue >> 8);
    out.assign(text);
}

UPlatformColor UColor::createCGColor(float alpha) const
{
    // 0xFF00 becomes 0.99609375, so full intensity made from 8-bit values stays just below 1.
    // alpha is passed on unscaled and unclamped.
    constexpr double kFactor = 1.0 / 65536.0;
    return {red * kFactor, green * kFactor, blue * kFactor, alpha};
}

bool UColor::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("Red", red);
    attributes.setInt("Green", green);
    attributes.setInt("Blue", blue);
    return true;
}

bool UColor::restoreAttributes(FAttributes& attributes)
{
    attributes.getUInt16("Red", red);
    attributes.getUInt16("Green", green);
    attributes.getUInt16("Blue", blue);
    return true;
}

bool UColor::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // Blue goes before green, and readBinary takes them in the same order. Changing one side alone
    // would swap the two channels in stored data.
    stream->writeInt16u(red);
    stream->writeInt16u(blue);
    stream->writeInt16u(green);
    return archive.getError() == 0;
}

bool UColor::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // Set before the reads, so the colour turns direct even when one of them fails; without a
    // stream it keeps its index.
    index = -1;
    stream->readInt16u(red);
    stream->readInt16u(blue);
    stream->readInt16u(green);
    return archive.getError() == 0;
}
