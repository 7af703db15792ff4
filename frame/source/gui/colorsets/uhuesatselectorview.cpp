/*
 * Converts between mouse positions and hue, saturation and luminance, and draws the wheel, the
 * luminance strip and the fade that show them. In the two selector views the stored numbers are
 * the state and the marker sprite only follows them, so values set before a marker exists are
 * picked up when attached() creates it. A press runs a loop that updates the fields, moves the
 * marker and reports to the window until the button is let go. The fade view takes no input and
 * follows two entries of a colour set.
 */
#include "gui/colorsets/uhuesatselectorview.h"

#include "base/messages/fmessage.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/usprite.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// The wheel's own constants, kept as the stored colours were computed with.
constexpr double kHueSatPi = 3.14159265;
constexpr double kHueSatTwoPi = 6.2831853;
constexpr double kHueSatHalfPi = 1.570796325;

// A point no mouse loop starts at, so that the first pass is always handled.
constexpr int32 kHueSatNoPoint = -0x40000000;

// The message both views hand their window during a drag.
void hueSatReport(UView* sender, UWindow* window, int32 hue, int32 saturation, const int32* luminance)
{
    // A view outside a window has nobody to report to.
    if (!window) return;
    FMessage message("HLS Change");
    message.setInt("Hue", hue);
    message.setInt("Sat", saturation);
    // The wheel passes null and sends no "Lum", so a receiver can tell that luminance was not
    // touched.
    if (luminance) message.setInt("Lum", *luminance);
    message.setObject("Sender", sender, 0);
    window->notify(message);
}

} // namespace

// ---------------------------------------------------------------------------
// UHueSatSelectorView

UHueSatSelectorView::UHueSatSelectorView(const URect& rect, UBitmap* bitmap) : UImage(rect, bitmap) {}

// removed() may already have dropped the marker; dropMarker() copes with being called twice.
UHueSatSelectorView::~UHueSatSelectorView()
{
    dropMarker();
}

bool UHueSatSelectorView::pointToHueSat(const Veltraxon::Point& point, int32 width, int32 height, int32& hue,
                                        int32& saturation)
{
    if (width <= 0 || height <= 0)
    {
        hue = 0;
        saturation = 0;
        return false;
    }
    // The centre is (width / 2, height / 2): x from the width, y from the
    // height, so a wheel in a view that is not square still centres.
    const int32 centreX = width / 2;
    const int32 centreY = height / 2;
    const double radius = 0.5 * width;
    // Differences run from the point to the centre, so positive dx means left of it and positive
    // dy means above it.
    const int32 dx = centreX - point.x;
    const int32 dy = centreY - point.y;
    double angle = 0;
    double distance = 0;
    // Points level with the centre are settled without asin. The centre itself lands here with dx
    // = 0, giving 0.75 and distance 0, thus hue 191 and saturation 0.
    if (dy == 0)
    {
        angle = dx < 1 ? 0.75 : 0.25;
        distance = std::abs(dx);
    }
    else if (dx == 0)
    {
        angle = dy < 0 ? 0.5 : 0.0;
        distance = std::abs(dy);
    }
    else
    {
        // Each quadrant takes an asin between 0 and a quarter turn and adds the offset at which it
        // starts, since asin alone cannot tell the quadrants apart. Counting runs from up (0)
        // through left (0.25) and down (0.5) to right (0.75). In a 100 by 100 wheel the point (25,
        // 25) has dx = dy = 25, an eighth of a turn, and so hue 31.
        distance = std::sqrt(double(dx) * dx + double(dy) * dy);
        if (dx < 0 && dy < 0)
            angle = (std::asin(-dx / distance) + kHueSatPi) / kHueSatTwoPi;
        else if (dx < 0)
            angle = (kHueSatTwoPi - std::asin(-dx / distance)) / kHueSatTwoPi;
        else if (dy < 0)
            angle = (std::asin(-dy / distance) + kHueSatHalfPi) / kHueSatTwoPi;
        else
            angle = std::asin(dx / distance) / kHueSatTwoPi;
    }
    hue = static_cast<int32>(angle * 255);
    // Distance is capped at the radius, so a point outside still yields its hue at full saturation
    // and only the return value tells it apart. In the example above, 35.36 of 50 gives 180.
    saturation = static_cast<int32>(std::min(distance, radius) / radius * 255);
    return distance <= radius;
}

// The inverse of pointToHueSat(), but not an exact one because both directions truncate: hue 31
// and saturation 180 in a 100 by 100 wheel give (26, 25), not the (25, 25) they came from.
Veltraxon::Point UHueSatSelectorView::hueSatToPoint(int32 hue, int32 saturation, int32 width, int32 height)
{
    const double angle = hue / 255.0 * kHueSatTwoPi;
    // This radius is a whole number while pointToHueSat() uses half the exact width: at a width of
    // 101 they are 50 and 50.5.
    const double r = saturation / 255.0 * (width / 2);
    return Veltraxon::Point(width / 2 - static_cast<int32>(std::sin(angle) * r),
                            height / 2 - static_cast<int32>(std::cos(angle) * r));
}

// The fields change even when the answer is false, which onMouseDown() uses to follow the pointer
// along the rim.
bool UHueSatSelectorView::hitHueSat(const Veltraxon::Point& point)
{
    return pointToHueSat(point, getWidth(), getHeight(), hue, saturation);
}

void UHueSatSelectorView::moveMarker()
{
    // No marker exists until the view is attached to a window; attached() then places it from the
    // same fields.
    if (!marker) return;
    UDrawPort port(this);
    marker->moveTo(&port, UPoint(hueSatToPoint(hue, saturation, getWidth(), getHeight())));
}

void UHueSatSelectorView::drawWheel(UDrawDevice& port, const Veltraxon::Rect& area, int32 width, int32 height)
{
    if (width <= 0 || height <= 0) return;
    // Clipping to the wheel's bounds keeps the loops from visiting pixels that a large update area
    // would add.
    const int32 left = std::max(area.left, 0), right = std::min(area.right, width);
    const int32 top = std::max(area.top, 0), bottom = std::min(area.bottom, height);
    int32 h = 0, s = 0;
    for (int32 y = top; y <= bottom; ++y)
        for (int32 x = left; x <= right; ++x)
        {
            // Pixels off the wheel are skipped, leaving whatever is already there.
            if (!pointToHueSat(Veltraxon::Point(x, y), width, height, h, s)) continue;
            UColor color;
            // setHSL() takes luminance second and saturation third.
            color.setHSL(h, kWheelLuminance, s);
            port.setBrush(UBrush(color));
            port.fillRect(Veltraxon::Rect(x, y, x + 1, y + 1));
        }
}

bool UHueSatSelectorView::drawBackground(const Veltraxon::Rect& area)
{
    if (getWidth() <= 0 || getHeight() <= 0) return true;
    // A bitmap, when there is one, stands in for the computed wheel.
    if (getCurrent())
        UImage::drawBackground(area);
    else
    {
        UDrawPort port(this);
        drawWheel(port, area, getWidth(), getHeight());
    }
    // Shown after the background, which has just been painted over its place.
    if (marker) marker->show(nullptr);
    return true;
}

void UHueSatSelectorView::drawMarkerShape(UDrawDevice& port, USprite* sprite)
{
    const URect& r = sprite->getRect();
    // With a size of 11, half is 5 and arm is 3: the bars cover 0 to 3 and 8 to 11 along each
    // axis, are 2 thick from offset 5, and leave 3 to 8 open.
    const int32 s = kMarkerSize, half = s / 2, arm = s / 4 + 1;
    port.setFillColor(UColor::kBlack);
    // Takes offsets from the sprite's corner, so the shape moves with the sprite.
    const auto bar = [&](int32 l, int32 t, int32 rr, int32 b)
    { port.fillRect(Veltraxon::Rect(r.left + l, r.top + t, r.left + rr, r.top + b)); };
    bar(half, 0, half + 2, arm);
    bar(0, half, arm, half + 2);
    bar(half, half + arm, half + 2, s);
    bar(half + arm, half, s, half + 2);
}

bool UHueSatSelectorView::attached(UView* parent)
{
    UImage::attached(parent);
    // The marker check keeps a second attach from replacing a sprite without releasing it.
    if (!marker && getWindow() && getWidth() > 0 && getHeight() > 0)
    {
        const int32 cx = getWidth() / 2, cy = getHeight() / 2;
        // The rectangle is 11 wide and high, matching kMarkerSize, with the centre as its
        // reference point: in a 100 by 100 view it spans 45 to 56.
        marker =
            new USprite(this, URect(cx - 5, cy - 5, cx + 6, cy + 6), 0, &drawMarkerShape, UPoint(cx, cy), 0);
        marker->setPosition(UPoint(cx, cy));
        // Where the dialog put hue and saturation before the window showed.
        marker->setPosition(UPoint(hueSatToPoint(hue, saturation, getWidth(), getHeight())));
    }
    return true;
}

bool UHueSatSelectorView::removed(UView* parent)
{
    // The sprite goes while the view is still attached, before the base class handles the removal.
    dropMarker();
    return UImage::removed(parent);
}

void UHueSatSelectorView::dropMarker()
{
    if (marker) marker->release();
    // Clearing the pointer lets attached() build a new marker and makes a repeated call harmless.
    marker = nullptr;
}

// Follows the pointer until the button is released, then hands the press to the base class.
// Without a marker or a size it goes there directly.
bool UHueSatSelectorView::onMouseDown(const Veltraxon::Point& where)
{
    if (!marker || getWidth() <= 0 || getHeight() <= 0) return UImage::onMouseDown(where);
    // The idle passes may close the window and release the view.
    ControlTracking::Hold holdView(this);
    UWindow* window = getWindow();
    ControlTracking::Hold holdWindow(window);
    Veltraxon::Point last(kHueSatNoPoint, kHueSatNoPoint);
    for (;;)
    {
        const Veltraxon::Point p = ControlTracking::mouseIn(this);
        // An unmoved pointer causes no second report. The marker is tested on each pass because an
        // idle step may lead to removed(), which drops it.
        if (!(p == last) && marker)
        {
            const bool inside = hitHueSat(p);
            // Inside the wheel the marker sits exactly under the pointer, avoiding the rounding of
            // a conversion and back; outside it stays on the rim in the pointer's direction.
            const Veltraxon::Point to = inside ? p : hueSatToPoint(hue, saturation, getWidth(), getHeight());
            {
                // The braces end the port before the report, so a receiver that draws does not do
                // so while this one is open.
                UDrawPort port(this);
                marker->moveTo(&port, UPoint(to));
            }
            hueSatReport(this, window, hue, saturation, nullptr);
            last = p;
        }
        // Tested after the point is handled, so even a very short click sets a colour once.
        if (!ControlTracking::mouseStillDown()) break;
        ControlTracking::idleStep();
    }
    return UImage::onMouseDown(where);
}

// ---------------------------------------------------------------------------
// ULumSelectorView

ULumSelectorView::ULumSelectorView(const URect& rect) : UView(rect) {}

ULumSelectorView::~ULumSelectorView()
{
    dropMarker();
}

int32 ULumSelectorView::luminanceToY(int32 value, int32 height)
{
    // Bright is at the top: in a strip 200 high, 255 gives 0 and 128 gives 100. Luminance 0 gives
    // 200, which the next line pulls up to 198 so that the marker stays visible.
    int32 y = height - static_cast<int32>(value / 255.0 * height);
    if (height - y < kMarkerHeight) y = height - kMarkerHeight;
    return y;
}

int32 ULumSelectorView::yToLuminance(int32 y, int32 height)
{
    if (height <= 0) return 0;
    // At a height of 200, row 0 gives 255, row 50 gives 191 and row 200 gives 0.
    return static_cast<int32>((1.0 - double(y) / height) * 255);
}

void ULumSelectorView::barOf(int32 width, int32& left, int32& barWidth)
{
    // An odd width rounds the bar up: 21 gives a bar 11 wide starting at 5.
    barWidth = width - width / 2;
    left = barWidth / 2;
}

void ULumSelectorView::moveMarker()
{
    if (!marker || getHeight() <= 0) return;
    UDrawPort port(this);
    // Only the vertical place changes; the left edge is kept from the marker itself.
    marker->moveTo(&port, UPoint(marker->getRect().left, luminanceToY(luminance, getHeight())));
}

void ULumSelectorView::drawStrip(UDrawDevice& port, const Veltraxon::Rect& area)
{
    const int32 width = getWidth(), height = getHeight();
    if (width <= 0 || height <= 0) return;
    // The background goes first because the bar covers only the middle of the view. With no brush
    // the sides are left as they are.
    if (UBrush* brush = getBackgroundBrush())
    {
        port.setBrush(*brush);
        port.fillRect(area);
    }
    int32 left = 0, barWidth = 0;
    barOf(width, left, barWidth);
    const int32 top = std::max(area.top, 0), bottom = std::min(area.bottom, height);
    for (int32 y = top; y <= bottom; ++y)
    {
        UColor color;
        color.setHSL(hue, yToLuminance(y, height), saturation);
        port.setBrush(UBrush(color));
        port.fillRect(Veltraxon::Rect(left, y, left + barWidth, y + 1));
    }
}

// The port's scope ends before the marker is shown and the base class draws.
bool ULumSelectorView::draw(const Veltraxon::Rect& update)
{
    if (getWidth() <= 0 || getHeight() <= 0) return true;
    {
        UDrawPort port(this);
        drawStrip(port, update);
    }
    if (marker) marker->show(nullptr);
    return UView::draw(update);
}

// Draws immediately unless the view is hidden or drawing is deferred; in the deferred case the
// area is only marked invalid.
bool ULumSelectorView::redrawRect(const Veltraxon::Rect& r)
{
    if (!isVisible()) return true;
    if (isDeferredDrawing()) return invalidRect(r);
    if (getWidth() <= 0 || getHeight() <= 0) return true;
    {
        // Background and bar are composed in an offscreen, so the cleared background does not
        // flash up during a drag.
        UDrawPort port(this, new UOffscreen(this, r), &r, UBitmap::kPlain);
        drawStrip(port, r);
    }
    if (marker) marker->show(nullptr);
    return true;
}

void ULumSelectorView::redrawStrip()
{
    redrawRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
}

bool ULumSelectorView::attached(UView* parent)
{
    UView::attached(parent);
    // The strip must be taller than the marker, otherwise there would be no room to move it.
    if (!marker && getWindow() && getWidth() > 0 && getHeight() > kMarkerHeight)
    {
        const int32 w = getWidth(), h = getHeight();
        // Spans the full view width and starts at the bottom edge; the second setPosition() below
        // moves it to the stored luminance.
        marker = new USprite(
            this, URect(0, h - kMarkerHeight, w, h), 0,
            [](UDrawDevice& port, USprite* sprite)
            {
                port.setFillColor(UColor::kBlack);
                port.fillRect(sprite->getRect());
            },
            UPoint(0, h - kMarkerHeight), 0);
        marker->setPosition(UPoint(0, h - kMarkerHeight));
        marker->setPosition(UPoint(0, luminanceToY(luminance, h)));
    }
    return true;
}

bool ULumSelectorView::removed(UView* parent)
{
    dropMarker();
    return UView::removed(parent);
}

void ULumSelectorView::dropMarker()
{
    if (marker) marker->release();
    marker = nullptr;
}

// Works like the wheel's loop but looks at the vertical position alone, so the pointer may stray
// sideways without ending the drag.
bool ULumSelectorView::onMouseDown(const Veltraxon::Point& where)
{
    if (!marker || getWidth() <= 0 || getHeight() <= 0) return UView::onMouseDown(where);
    ControlTracking::Hold holdView(this);
    UWindow* window = getWindow();
    ControlTracking::Hold holdWindow(window);
    int32 lastY = kHueSatNoPoint;
    for (;;)
    {
        const Veltraxon::Point p = ControlTracking::mouseIn(this);
        const int32 height = getHeight();
        // Above or below the strip nothing changes and the last value stands; the pointer is not
        // clamped to the nearest end.
        if (p.y >= 0 && p.y <= height && p.y != lastY && marker)
        {
            int32 y = p.y;
            // Only the marker is kept inside the strip. The luminance comes from the raw position,
            // so at a height of 200 the pointer at 200 puts the marker at 198 and still reaches 0.
            if (height - y < kMarkerHeight) y = height - kMarkerHeight;
            {
                UDrawPort port(this);
                marker->moveTo(&port, UPoint(marker->getRect().left, y));
            }
            luminance = yToLuminance(p.y, height);
            hueSatReport(this, window, hue, saturation, &luminance);
            lastY = p.y;
        }
        if (!ControlTracking::mouseStillDown()) break;
        ControlTracking::idleStep();
    }
    return UView::onMouseDown(where);
}

// ---------------------------------------------------------------------------
// UColorFadeView

UColorFadeView::UColorFadeView(const URect& rect, UColorSet* colorSet, int32 a, int32 b)
    : UView(rect), set(colorSet), indexA(a), indexB(b)
{
    // The reference keeps the set alive for as long as this view is its dependent. Both colours
    // are copied, so drawing does not consult the set; without a set both are white.
    if (set)
    {
        set->retain();
        set->addDependent(this);
        colorA = set->getColor(indexA);
        colorB = set->getColor(indexB);
    }
    else
    {
        colorA = UColor(UColor::kWhite);
        colorB = UColor(UColor::kWhite);
    }
}

UColorFadeView::~UColorFadeView()
{
    if (set)
    {
        // Leaves the dependents before the release, which may destroy the set.
        set->removeDependent(this);
        set->release();
    }
}

void UColorFadeView::drawFade(UDrawDevice& port, const UColor& a, const UColor& b, int32 width, int32 height)
{
    if (width <= 0 || height <= 0) return;
    const float w = float(width);
    // Includes x = width so that the ratio reaches 1: at a width of 100, column 0 has ratio 0,
    // column 50 has 0.5 and column 100 has 1.
    for (float x = 0.0f; x <= w; x += 1.0f)
    {
        port.setBrush(UBrush(UColor(a, b, x / w)));
        port.fillRect(Veltraxon::Rect(int32(x), 0, int32(x + 1.0f), height));
    }
}

bool UColorFadeView::draw(const Veltraxon::Rect& update)
{
    const int32 width = getWidth(), height = getHeight();
    if (width > 0 && height > 0)
    {
        // The window's pass draws into its back buffer already.
        UDrawPort port(this);
        drawFade(port, colorA, colorB, width, height);
    }
    return UView::draw(update);
}

void UColorFadeView::update(CmObject* sender, int32 message)
{
    // Other senders are ignored and not passed to the base class.
    if (!set || sender != set)
    {
        (void)message;
        return;
    }
    // The copies must be refreshed before the view is invalidated, since draw() uses only them.
    colorA = set->getColor(indexA);
    colorB = set->getColor(indexB);
    invalidate();
}
