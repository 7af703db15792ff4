#pragma once
// The colour value of the GUI toolkit: 16-bit red, green and blue channels
// and a palette index (-1 for a direct colour, which every constructor here
// makes). An 8-bit value v is stored as v x 256, so full intensity made from
// 8-bit values is 0xFF00 and the 24-bit form 0xRRGGBB takes each channel's
// high byte. 33 standard colours have fixed values and lower-case names used
// for parsing and printing; their display names go through the translator.
// Channels reach the drawing layer scaled by 1/65536 (createCGColor).

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

// A colour as the drawing layer takes it: components 0..1 and alpha.
struct UPlatformColor
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const UPlatformColor& other) const = default;
};

class UColor : public CmObject
{
    CM_DECLARE_CLASS(UColor, CmObject)

    static constexpr int kStandardCount = 33;
    // Standard colour indices.
    static constexpr int kBlack = 0;
    static constexpr int kWhite = 1;
    static constexpr int kGray5 = 2;
    static constexpr int kGray10 = 3;
    static constexpr int kGray20 = 4;
    static constexpr int kGray30 = 5;
    static constexpr int kGray40 = 6;
    static constexpr int kGray50 = 7;
    static constexpr int kGray60 = 8;
    static constexpr int kGray70 = 9;
    static constexpr int kGray80 = 10;
    static constexpr int kGray90 = 11;
    static constexpr int kRed = 12;
    static constexpr int kGreen = 15;
    static constexpr int kBlue = 18;
    static constexpr int kYellow = 24;
    static constexpr int kOrange = 27;
    static constexpr int kGold = 30;

    // Standard colour 0 (black).
    UColor() : UColor(kBlack) {}
    UColor(uint16 red, uint16 green, uint16 blue) : red(red), green(green), blue(blue) {}
    // From 0xRRGGBB; bits above 23 are ignored. A literal such as
    // UColor(0x123456) is an int and picks the standard-index constructor:
    // write fromRgb(0x123456) for packed values.
    explicit UColor(uint32 rgb) { setRGB(rgb); }
    // A standard colour; an index outside 0..32 gives black.
    explicit UColor(int standardIndex) { setStandard(standardIndex); }
    // Each channel trunc(a + (b - a) x t), in single precision.
    UColor(const UColor& a, const UColor& b, float t);
    // The skin's colour of that name, else the parsed text, else the standard
    // colour `defaultIndex`.
    UColor(const char* name, int defaultIndex);

    // The skin's named colours live in its description, floors above; the
    // description installs how a name is looked up and how a colour is
    // changed when the library loads. Without them no name is found and a
    // change goes nowhere.
    struct NamedColors
    {
        bool (*find)(const char* name, UColor& color) = nullptr;
        void (*change)(const char* name, const UColor& color) = nullptr;
    };
    // Answers the ones installed before.
    static NamedColors setNamedColors(const NamedColors& colors);
    // Tells the skin that its colour `name` is now `color`.
    static void changeNamedColor(const char* name, const UColor& color);
    UColor(const UColor& other)
        : CmObject(other), index(other.index), red(other.red), green(other.green), blue(other.blue)
    {
    }
    UColor& operator=(const UColor& other)
    {
        index = other.index;
        red = other.red;
        green = other.green;
        blue = other.blue;
        return *this;
    }

    static UColor fromRgb(uint32 rgb) { return UColor(rgb); }

    // Palette colours compare by index, direct colours by their channels.
    bool operator==(const UColor& other) const;
    bool operator!=(const UColor& other) const;

    int16 getIndex() const { return index; }
    void setIndex(int16 newIndex) { index = newIndex; }
    uint16 getRed() const { return red; }
    uint16 getGreen() const { return green; }
    uint16 getBlue() const { return blue; }

    void setRGB(uint32 rgb);
    uint32 getRGB() const;
    // The name the framework's callers know it by.
    uint32 getRgb() const { return getRGB(); }
    void setChannels(uint16 r, uint16 g, uint16 b);
    UColor& setStandard(int standardIndex);
    // The translated display name; "Unknown Color" outside 0..32.
    static const char16* getStandardName(int standardIndex);
    // The lower-case name used in texts; null outside 0..32.
    static const char* getStandardKey(int standardIndex);
    static uint32 getStandardRGB(int standardIndex);

    // Each channel 0xFF00 - channel (direct colours only).
    UColor& invert();
    // From the 8-bit channels, each 0..255.
    void getHSV(int& hue, int& saturation, int& value) const;
    int getSaturation() const;
    void setHue(int hue);
    void getHSL(int& hue, int& lightness, int& saturation) const;
    void setHSL(int hue, int lightness, int saturation);
    UColor& scaleLightness(float factor);

    // "#rrggbb" (exactly seven characters) or a standard name (exact case);
    // false, `out` unchanged, for anything else.
    static bool parse(const char* text, UColor& out);
    // The standard name of a direct colour with a standard colour's channels,
    // else "#RRGGBB".
    void toString(Veltraxon::String& out) const;

    // The colour for the drawing layer: each channel x 1/65536, and alpha.
    UPlatformColor createCGColor(float alpha) const;

    // "Red", "Green", "Blue" as 64-bit integers; reading takes those present
    // and keeps the index. Both answer true.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Red, blue, green as 16-bit values; reading makes the colour direct.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

private:
    int16 index = -1;
    uint16 red = 0;
    uint16 green = 0;
    uint16 blue = 0;
};
