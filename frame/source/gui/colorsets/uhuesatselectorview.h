#pragma once
// The views that pick a colour by hue, saturation and luminance: a colour
// wheel (angle = hue counter-clockwise from straight up, distance from the
// centre = saturation), a vertical strip of all luminances of one hue and
// saturation (bright at the top), and a horizontal strip fading between two
// colours of a colour set.
//
// The wheel and the strip report the user's drag with "HLS Change" ("Hue",
// "Sat", for the strip also "Lum", and "Sender") to their window's notify,
// synchronously from their mouse loops. Their markers are sprites in the
// window's transparent layer, so a drag restores the pixels beneath the
// marker without drawing the wheel or the strip again; the markers exist
// while the views are in a shown window.
//
// A view of zero width or height draws nothing, hits nothing and reports
// nothing: its formulas would divide by zero.

#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"
#include "gui/views/uimage.h"

class UColorSet;
class UDrawDevice;
class UDrawPort;
class USprite;

class UHueSatSelectorView : public UImage
{
    CM_DECLARE_CLASS_IDENTITY(UHueSatSelectorView, UImage)

    static constexpr int32 kMarkerSize = 11;
    // The luminance of the computed wheel.
    static constexpr int32 kWheelLuminance = 130;

    // With a bitmap (a reference is taken) the bitmap is the wheel; without
    // one the wheel is computed pixel by pixel.
    UHueSatSelectorView(const URect& rect, UBitmap* bitmap);
    UHueSatSelectorView(const UHueSatSelectorView&) = delete;
    UHueSatSelectorView& operator=(const UHueSatSelectorView&) = delete;
    ~UHueSatSelectorView() override;
    CmObject* clone() const override { return nullptr; }

    // The hue and saturation (0..255, truncated) of a point of a wheel of
    // the given size: hue is the point's angle around the centre as a
    // fraction of a turn, saturation its distance as a fraction of the
    // radius (half the width), at most 255. True when the point lies on the
    // wheel; false (and 0, 0) for a wheel of no width or height.
    static bool pointToHueSat(const Veltraxon::Point& point, int32 width, int32 height, int32& hue,
                              int32& saturation);
    // Where the marker's centre goes for a hue and saturation.
    static Veltraxon::Point hueSatToPoint(int32 hue, int32 saturation, int32 width, int32 height);

    // The hit test of the view: stores the point's hue and saturation and
    // answers whether it lies inside.
    bool hitHueSat(const Veltraxon::Point& point);

    int32 getHue() const { return hue; }
    int32 getSaturation() const { return saturation; }
    // Sets both fields; the caller moves the marker.
    void setHueSat(int32 newHue, int32 newSaturation)
    {
        hue = newHue;
        saturation = newSaturation;
    }
    // The marker goes to the place of the stored hue and saturation.
    void moveMarker();
    USprite* getMarker() const { return marker; }

    bool drawBackground(const Veltraxon::Rect& area) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool attached(UView* parent) override;
    bool removed(UView* parent) override;

    // The computed wheel's pixels of `area` (view coordinates, both bounds
    // included) on the port.
    static void drawWheel(UDrawDevice& port, const Veltraxon::Rect& area, int32 width, int32 height);
    // Four 2-pixel bars around an open centre, in black.
    static void drawMarkerShape(UDrawDevice& port, USprite* sprite);

private:
    void dropMarker();

    int32 hue = 0;
    int32 saturation = 0;
    USprite* marker = nullptr;
};

class ULumSelectorView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(ULumSelectorView, UView)

    static constexpr int32 kMarkerHeight = 2;

    explicit ULumSelectorView(const URect& rect);
    ULumSelectorView(const ULumSelectorView&) = delete;
    ULumSelectorView& operator=(const ULumSelectorView&) = delete;
    ~ULumSelectorView() override;
    CmObject* clone() const override { return nullptr; }

    int32 getHue() const { return hue; }
    int32 getSaturation() const { return saturation; }
    int32 getLuminance() const { return luminance; }
    void setHueSat(int32 newHue, int32 newSaturation)
    {
        hue = newHue;
        saturation = newSaturation;
    }
    void setLuminance(int32 value) { luminance = value; }
    // The marker goes to the place of the stored luminance.
    void moveMarker();
    // The whole strip drawn again now, through an offscreen.
    void redrawStrip();
    USprite* getMarker() const { return marker; }

    // The marker's top for a luminance in a strip of that height, kept
    // inside the strip.
    static int32 luminanceToY(int32 luminance, int32 height);
    // The luminance of a row; 0 for a strip of no height.
    static int32 yToLuminance(int32 y, int32 height);
    // The bar's left edge and width: centred, half the view's width.
    static void barOf(int32 width, int32& left, int32& barWidth);

    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool attached(UView* parent) override;
    bool removed(UView* parent) override;

    // The strip's rows of `area` (both bounds included) on the port.
    void drawStrip(UDrawDevice& port, const Veltraxon::Rect& area);

private:
    void dropMarker();

    int32 hue = 0;
    int32 saturation = 0;
    int32 luminance = 255;
    USprite* marker = nullptr;
};

class UColorFadeView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UColorFadeView, UView)

    // Takes a reference to the set and depends on it.
    UColorFadeView(const URect& rect, UColorSet* set, int32 indexA, int32 indexB);
    UColorFadeView(const UColorFadeView&) = delete;
    UColorFadeView& operator=(const UColorFadeView&) = delete;
    ~UColorFadeView() override;
    CmObject* clone() const override { return nullptr; }

    int32 getIndexA() const { return indexA; }
    int32 getIndexB() const { return indexB; }
    const UColor& getColorA() const { return colorA; }
    const UColor& getColorB() const { return colorB; }
    UColorSet* getColorSet() const { return set; }

    // width + 1 columns from colour A at x = 0 to colour B at x = width.
    static void drawFade(UDrawDevice& port, const UColor& a, const UColor& b, int32 width, int32 height);

    bool draw(const Veltraxon::Rect& update) override;
    // The set's change: both colours read again, the view invalidated.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

private:
    UColorSet* set;
    int32 indexA;
    int32 indexB;
    UColor colorA;
    UColor colorB;
};
