/*
 * Turns drawing calls into operations on a graphics context, sending clip, colours, line width,
 * antialiasing and shadow only where they differ from what the state cache says the context holds.
 * Setters change just the device's own fields; the next prepare method applies them, and answers
 * false when there is no context, no cache or an empty clip. The context must have a saved state
 * beneath the current one, because a clip change goes back to it and saves it again. Shapes are
 * then drawn directly or through halfPixel, whose save and restore keep temporary changes out of
 * the cache.
 */
#include "gui/graphics/uphysicaldrawdevice.h"

#include "gui/graphics/ubitmap.h"

#include "gui/views/uwindow.h"
#include "platform/fonts/textlayout.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/theme/theme.h"

#include <algorithm>
#include <cmath>

void UGraphicsStateCache::reset()
{
    fillColor = UColor();
    fillColor.setIndex(-2);
    strokeColor = UColor();
    strokeColor.setIndex(-2);
    // No real pen width matches 0, so a pen of width 1 has its width sent at the first stroke
    // after a reset.
    lineWidth = 0;
    antialias = false;
    shadow = nullptr;
    shadowSerial = 0;
    alpha = 1.0f;
    // Larger than the ±30000 clip that the device's own reset sets, so the two differ and the next
    // applyClip rebuilds the context.
    clipRect = URect(-299999, -299999, 299999, 299999);
}

UPhysicalDrawDevice::UPhysicalDrawDevice() = default;

UPhysicalDrawDevice::~UPhysicalDrawDevice()
{
    // The device owns this one: setShadow stores a private copy, not the caller's object.
    delete shadow;
}

// Shifts drawing by half a unit so that a line one unit wide fills whole pixels: at x = 10 it
// covers 10 to 11 instead of 9.5 to 10.5. The prepare call has to come before this one. Settings
// sent inside draw are undone by the restore, while the cache would go on claiming that the
// context has them.
template <typename Draw>
void UPhysicalDrawDevice::halfPixel(Draw draw)
{
    context->save();
    context->translate(0.5, 0.5);
    draw();
    context->restore();
}

bool UPhysicalDrawDevice::applyClip()
{
    if (!context || !stateCache) return false;
    if (stateCache->clipRect != clipRect)
    {
        // Back to the state saved when the context was set up: that drops the
        // old clip and every colour, width and shadow, so the cache starts over.
        stateCache->reset();
        context->restore();
        // Saved again at once, before clipping, so that the next clip change finds an unclipped
        // state to return to.
        context->save();
        context->clipToRect(clipRect.left, clipRect.top, clipRect.getWidth(), clipRect.getHeight());
        // Has to follow the cache reset, which overwrites clipRect with its own start value.
        stateCache->clipRect = clipRect;
    }
    return !stateCache->clipRect.isEmpty();
}

void UPhysicalDrawDevice::sendShadow()
{
    // Serials are compared instead of pointers, because a new shadow may be allocated at the
    // address of a deleted one. Serial 0 stands for no shadow, which is also what a reset cache
    // holds, so after a clip change an existing shadow is sent again.
    if (stateCache->shadowSerial == shadowSerial) return;
    if (shadow)
    {
        const UPlatformColor& c = shadow->getPlatformColor();
        context->setShadow(shadow->getOffset().x, shadow->getOffset().y, shadow->getBlurFactor(), c.red,
                           c.green, c.blue, c.alpha);
    }
    else
        context->clearShadow();
    stateCache->shadow = shadow;
    stateCache->shadowSerial = shadowSerial;
}

bool UPhysicalDrawDevice::prepareText()
{
    if (!applyClip()) return false;
    // The layout is fetched again only after a font change or while there is none. It can still be
    // null afterwards, so callers test it before use.
    if (fontChanged || !textLayout)
    {
        textLayout = font.getTextLayout();
        fontChanged = false;
    }
    sendShadow();
    return true;
}

bool UPhysicalDrawDevice::prepareFill()
{
    if (!applyClip()) return false;
    if (brush.color != stateCache->fillColor || brush.alpha != stateCache->alpha)
    {
        UPlatformColor c = brush.color.createCGColor(brush.alpha);
        context->setFillColor(c.red, c.green, c.blue, c.alpha);
        stateCache->fillColor = brush.color;
        stateCache->alpha = brush.alpha;
    }
    if (brush.antialias != stateCache->antialias)
    {
        context->setAntialias(brush.antialias);
        stateCache->antialias = brush.antialias;
    }
    sendShadow();
    return true;
}

bool UPhysicalDrawDevice::prepareStroke()
{
    if (!applyClip()) return false;
    if (pen.color != stateCache->strokeColor || pen.alpha != stateCache->alpha)
    {
        UPlatformColor c = pen.color.createCGColor(pen.alpha);
        context->setStrokeColor(c.red, c.green, c.blue, c.alpha);
        stateCache->strokeColor = pen.color;
        stateCache->alpha = pen.alpha;
    }
    if (pen.antialias == stateCache->antialias)
    {
        if (pen.width != stateCache->lineWidth) context->setLineWidth(pen.width);
    }
    else
    {
        // When the antialias flag differs, the width is sent along with it, whether or not the
        // width has changed.
        context->setLineWidth(pen.width);
        context->setAntialias(pen.antialias);
    }
    stateCache->lineWidth = pen.width;
    stateCache->antialias = pen.antialias;
    sendShadow();
    return true;
}

// Prepares a fill that ignores the brush's alpha and antialias and the device's shadow. The cache
// records what was really sent, so the next prepareFill or prepareStroke sees the differences and
// puts its own settings back.
bool UPhysicalDrawDevice::prepareOpaqueFill()
{
    if (!applyClip()) return false;
    if (brush.color != stateCache->fillColor || stateCache->alpha != 1.0f)
    {
        UPlatformColor c = brush.color.createCGColor(1.0f);
        context->setFillColor(c.red, c.green, c.blue, 1.0);
        stateCache->fillColor = brush.color;
        stateCache->alpha = 1.0f;
    }
    if (stateCache->antialias)
    {
        context->setAntialias(false);
        stateCache->antialias = false;
    }
    // With serial 0 in the cache, the next sendShadow finds a mismatch if the device has a shadow
    // and sends it again.
    if (stateCache->shadowSerial != 0)
    {
        context->clearShadow();
        stateCache->shadow = nullptr;
        stateCache->shadowSerial = 0;
    }
    return true;
}

bool UPhysicalDrawDevice::prepareBitmap(int32)
{
    return applyClip();
}

void UPhysicalDrawDevice::reset()
{
    brush.color.setStandard(UColor::kWhite);
    brush.mode = 0;
    brush.style = 0;
    brush.setPattern(nullptr);
    pen.mode = 0;
    pen.style = 0;
    pen.width = 1;
    pen.color.setStandard(UColor::kBlack);
    clipRect = URect(-30000, -30000, 30000, 30000);
    font.setFont(0, font.getName().text16());
    fontChanged = true;
    if (stateCache) stateCache->reset();
}

void UPhysicalDrawDevice::saveState()
{
    if (context) context->save();
}

void UPhysicalDrawDevice::restoreState()
{
    if (!context) return;
    context->restore();
    context->synchronize();
}

// With getMaxCoordinate this gives one range for both axes, a little wider than the clip. A clip
// of left 10, top 20, right 200, bottom 100 gives 5 to 210. Ends cut off at these limits lie
// outside the clip, so the cut doesn't show.
int32 UPhysicalDrawDevice::getMinCoordinate()
{
    return std::min(clipRect.left, clipRect.top) - 5;
}

int32 UPhysicalDrawDevice::getMaxCoordinate()
{
    return std::max(clipRect.right, clipRect.bottom) + 10;
}

void UPhysicalDrawDevice::lineTo(const Veltraxon::Point& p)
{
    Veltraxon::Point q = penPosition;
    // The pen moves before anything is tested, so a line that is clipped away or drawn with mode 2
    // still sets the start of the next one.
    penPosition = p;
    if (!prepareStroke() || pen.mode == 2) return;
    const int32 lo = getMinCoordinate(), hi = getMaxCoordinate();
    Veltraxon::Point a = q, b = p;
    if (q.x == p.x)
    {
        if (q.x < lo || q.x > hi) return;
        // A line wholly to one side is dropped here. Without this test the clamps below would pull
        // both ends onto the limit and leave a dot there.
        if ((q.y < lo && p.y < lo) || (q.y > hi && p.y > hi)) return;
        // With limits of 5 and 210, a line from y = -5000 to 5000 is drawn from 5 to 210.
        a.y = std::clamp(a.y, lo, hi);
        b.y = std::clamp(b.y, lo, hi);
    }
    else if (q.y == p.y)
    {
        if (q.y < lo || q.y > hi) return;
        if ((q.x < lo && p.x < lo) || (q.x > hi && p.x > hi)) return;
        a.x = std::clamp(a.x, lo, hi);
        b.x = std::clamp(b.x, lo, hi);
    }
    else
    {
        if (!Veltraxon::Rect(0, 0, hi, hi).clipLine(a, b)) return;
        if (p.x < q.x) std::swap(a, b); // drawn from left to right
    }
    halfPixel(
        [&]
        {
            if (pen.style != 0)
            {
                // Half a unit drawn and one and a half left out, repeating every 2 units. The
                // restore in halfPixel removes the dash, so later solid lines need no reset.
                const double dash[] = {0.5, 1.5};
                context->setLineDash(0, dash, 2);
            }
            context->beginPath();
            context->moveTo(a.x, a.y);
            context->lineTo(b.x, b.y);
            context->strokePath();
        });
}

void UPhysicalDrawDevice::drawLines(int32* coords, int32 count)
{
    if (!coords || count < 4 || !prepareStroke() || pen.mode == 2) return;
    const int32 hi = getMaxCoordinate();
    // count is the number of integers, two to a point, and an odd one at the end is ignored: 7
    // values give 3 points and 6 doubles.
    std::vector<double> points(size_t(count / 2) * 2);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = std::clamp(coords[i], -hi, hi);
    halfPixel([&] { context->strokeLineSegments(points.data(), int(points.size() / 2)); });
}

void UPhysicalDrawDevice::eraseRect(const Veltraxon::Rect& r)
{
    if (!prepareOpaqueFill()) return;
    halfPixel([&] { context->fillRect(r.left, r.top, r.getWidth(), r.getHeight()); });
}

void UPhysicalDrawDevice::drawRect(const Veltraxon::Rect& r)
{
    if (r.isEmpty() || !prepareStroke() || pen.mode == 2) return;
    int32 left = std::max(r.left, getMinCoordinate()), right = std::min(r.right, getMaxCoordinate());
    // The 1 is taken off because the stroke itself is a unit wide: a rectangle from 0 to 10 is
    // stroked from 0 to 9 and, with the half-unit shift, fills pixels 0 to 9.
    halfPixel([&] { context->strokeRect(left, r.top, right - left - 1, r.getHeight() - 1); });
}

void UPhysicalDrawDevice::fillRect(const Veltraxon::Rect& r)
{
    if (r.isEmpty() || !prepareFill() || brush.mode == 2) return;
    // Drawn without the half-unit shift, since a filled rectangle with whole coordinates already
    // ends on pixel edges.
    context->fillRect(r.left, r.top, r.getWidth(), r.getHeight());
}

void UPhysicalDrawDevice::addRoundRectPath(double x, double y, double width, double height,
                                           double cornerWidth, double cornerHeight)
{
    // A zero corner size would divide by zero below, and a plain rectangle is the right shape for
    // it anyway.
    if (cornerWidth == 0 || cornerHeight == 0)
    {
        context->addRect(x, y, width, height);
        return;
    }
    context->save();
    context->translate(x, y);
    // Scaled so that a corner has radius 1, which lets circular arcs serve for elliptical corners
    // too. A width of 40 with corners of 10 becomes 4 units. The path starts halfway up the right
    // side, and each arc call also adds the straight edge leading to its corner.
    context->scale(cornerWidth, cornerHeight);
    double fw = width / cornerWidth, fh = height / cornerHeight;
    context->moveTo(fw, fh / 2);
    context->addArcToPoint(fw, fh, fw / 2, fh, 1);
    context->addArcToPoint(0, fh, 0, fh / 2, 1);
    context->addArcToPoint(0, 0, fw / 2, 0, 1);
    context->addArcToPoint(fw, 0, fw, fh / 2, 1);
    context->closePath();
    context->restore();
}

void UPhysicalDrawDevice::fillRoundRect(const Veltraxon::Rect& r, int32 radius)
{
    if (r.isEmpty() || !prepareFill() || brush.mode == 2) return;
    halfPixel(
        [&]
        {
            context->beginPath();
            addRoundRectPath(r.left, r.top, r.getWidth() - 1, r.getHeight() - 0.5, radius, radius);
            context->fillPath();
        });
}

void UPhysicalDrawDevice::invertRect(const Veltraxon::Rect& r)
{
    UBrush saved = brush;
    brush.mode = 2;
    brush.color.setStandard(UColor::kBlack);
    fillRect(r); // mode 2 draws nothing
    brush = saved;
}

void UPhysicalDrawDevice::addEllipsePath(const Veltraxon::Rect& r)
{
    double width = r.getWidth() - 1, height = r.getHeight() - 0.5;
    context->save();
    context->beginPath();
    // The path is a unit circle, moved to the centre and stretched to the radii. A rectangle 21
    // wide and 11 high gives a width of 20 and a height of 10.5, so radii of 10 and 5.25.
    context->translate(r.left + width / 2, r.top + height / 2);
    context->scale(width / 2, height / 2);
    context->moveTo(1, 0);
    context->addArc(0, 0, 1, 0, 6.2831855, false);
    context->closePath();
    // The scale is dropped before the caller strokes; otherwise it would stretch the line width as
    // well. The path keeps its shape, as its points were transformed when they were added.
    context->restore();
}

void UPhysicalDrawDevice::drawOval(const Veltraxon::Rect& r)
{
    if (!prepareStroke() || pen.mode == 2) return;
    halfPixel(
        [&]
        {
            addEllipsePath(r);
            context->strokePath();
        });
}

void UPhysicalDrawDevice::fillOval(const Veltraxon::Rect& r)
{
    if (!prepareFill() || brush.mode == 2) return;
    halfPixel(
        [&]
        {
            addEllipsePath(r);
            context->fillPath();
        });
}

void UPhysicalDrawDevice::addPolygonPath(const UPolygon& polygon, bool close, bool lineToFirst)
{
    // Begun before the vertex test, so a polygon without vertices leaves an empty path instead of
    // an older one for the caller to stroke or fill.
    context->beginPath();
    int32 vertices = polygon.getVertexCount();
    if (vertices < 1) return;
    UPoint first = polygon.getVertex(0);
    context->moveTo(first.x, first.y);
    for (int32 i = 1; i < vertices; ++i)
    {
        UPoint p = polygon.getVertex(i);
        context->lineTo(p.x, p.y);
    }
    if (lineToFirst) context->lineTo(first.x, first.y);
    if (close) context->closePath();
}

void UPhysicalDrawDevice::drawPolygon(const UPolygon& polygon)
{
    if (!prepareStroke() || pen.mode == 2) return;
    halfPixel(
        [&]
        {
            addPolygonPath(polygon, true, true);
            context->strokePath();
        });
}

void UPhysicalDrawDevice::fillPolygon(const UPolygon& polygon)
{
    if (!prepareFill() || brush.mode == 2) return;
    halfPixel(
        [&]
        {
            addPolygonPath(polygon, true, false);
            context->fillPath();
        });
}

void UPhysicalDrawDevice::drawPolyline(const UPolygon& polygon)
{
    if (!prepareStroke() || pen.mode == 2) return;
    halfPixel(
        [&]
        {
            addPolygonPath(polygon, false, false);
            context->strokePath();
        });
}

// Also puts mode, style and width back to a solid line of width 1, so a caller that wants another
// width must set it after the colour. Alpha and antialias stay as they are.
void UPhysicalDrawDevice::setPenColor(int32 colorIndex)
{
    pen.color.setStandard(colorIndex);
    pen.mode = 0;
    pen.style = 0;
    pen.width = 1;
}

// Turns the brush back into a solid fill and gives up its reference to a pattern. Alpha and
// antialias stay as they are.
void UPhysicalDrawDevice::setFillColor(int32 colorIndex)
{
    brush.color.setStandard(colorIndex);
    brush.mode = 0;
    brush.style = 1;
    brush.setPattern(nullptr);
}

void UPhysicalDrawDevice::drawString(const char16* text, const Veltraxon::Rect& r, int32 alignFlags,
                                     int32 inset)
{
    if (!text) return;
    int32 width = getStringWidth(text);
    TextMetrics m;
    getFontMetrics(m);
    int32 x, y;
    switch (alignFlags & 0x0F)
    {
    case kAlignLeft:
        x = r.left + inset;
        break;
    case kAlignRight:
        x = r.right - width - inset;
        break;
    default:
        // Centred, and the inset plays no part: a string 40 wide in a rectangle from 10 to 110
        // starts at 40.
        x = r.left + (r.getWidth() - width) / 2;
        break;
    }
    switch (alignFlags & 0xF0)
    {
    case kAlignTop:
        y = r.top + m.ascent - m.descent + 1;
        break;
    case kAlignBottom:
        y = r.bottom;
        break;
    default:
        // Centres the height of ascent plus descent, then steps down by the ascent to reach the
        // baseline. With top 10, height 30, ascent 12 and descent 4, that is 10 + 12 + 14 / 2 =
        // 29.
        y = r.top + m.ascent + (r.getHeight() - (m.ascent + m.descent)) / 2;
        break;
    }
    drawStringAt(text, Veltraxon::Point(x, y));
}

void UPhysicalDrawDevice::drawStringAt(const char16* text, const Veltraxon::Point& baseline)
{
    if (!text || !prepareText()) return;
    if (font.getMode() == 1)
    {
        int32 width = getStringWidth(text);
        TextMetrics m;
        getFontMetrics(m);
        // Font mode 1 paints the area behind the text first, in the brush colour, from one unit
        // above the ascent to one below the descent.
        eraseRect(Veltraxon::Rect(baseline.x, baseline.y - m.ascent - 1, baseline.x + width,
                                  baseline.y + m.descent + 1));
    }
    if (!textLayout) return;
    context->setAntialias(true);
    textLayout->draw(*context, text, -1, baseline.x, baseline.y);
    // Text is drawn antialiased whatever the pen or brush asks for. Going back to the cached value
    // keeps the cache true without touching it.
    context->setAntialias(stateCache->antialias);
}

void UPhysicalDrawDevice::drawChar(char16 c, const Veltraxon::Point& baseline)
{
    const char16 text[2] = {c, 0};
    drawStringAt(text, baseline);
}

// Measuring goes through prepareText, so it needs a context and a clip that isn't empty; without
// them the width is 0.
int32 UPhysicalDrawDevice::getStringWidth(const char16* text)
{
    if (!text || !prepareText() || !textLayout) return 0;
    return int32(std::lround(textLayout->measure(text)));
}

void UPhysicalDrawDevice::getStringRect(const char16* text, Veltraxon::Rect& out)
{
    TextMetrics m;
    getFontMetrics(m);
    out = Veltraxon::Rect(0, 0, getStringWidth(text), m.height);
}

void UPhysicalDrawDevice::getFontMetrics(TextMetrics& out)
{
    // The answer is ignored on purpose of the flow below: metrics come from the font, so they are
    // available without a context too.
    prepareText();
    UFontMetrics* metrics = font.getMetrics();
    if (!metrics) return;
    float size = float(font.getSize());
    // The font's figures are multiplied by its size, stripped of their sign and cut to whole
    // units. At size 12, an ascent of 0.93 gives 11 and a descent of -0.24 gives 2, so the height
    // is 13; leading is not part of it.
    out.ascent = int32(std::trunc(std::fabs(metrics->getAscent()) * size));
    out.descent = int32(std::trunc(std::fabs(metrics->getDescent()) * size));
    out.leading = int32(std::trunc(std::fabs(metrics->getLeading()) * size));
    out.height = out.ascent + out.descent;
}

// Bitmaps draw themselves; the device only applies its clip. Their modes are
// theirs and passed on unchanged.
void UPhysicalDrawDevice::drawBitmap(::UBitmap* bitmap, const Veltraxon::Point& at, int32 mode)
{
    if (!bitmap) return;
    URect src;
    bitmap->getRect(src);
    Veltraxon::Rect dst = src;
    // Only the position changes, so source and destination have the same size and nothing is
    // scaled.
    dst.offset(at);
    drawBitmapRect(bitmap, src, dst, mode);
}

void UPhysicalDrawDevice::drawBitmapRect(::UBitmap* bitmap, const Veltraxon::Rect& src,
                                         const Veltraxon::Rect& dst, int32 mode)
{
    if (!bitmap || !prepareBitmap(mode)) return;
    bitmap->draw(*this, URect(src), URect(dst), int16(mode));
}

void UPhysicalDrawDevice::drawBitmapAlpha(::UBitmap* bitmap, const Veltraxon::Rect& src,
                                          const Veltraxon::Rect& dst, uint8 alpha, int32 mode)
{
    if (!bitmap || !prepareBitmap(mode)) return;
    bitmap->drawImage(*this, URect(src), URect(dst), alpha, int16(mode));
}

void UPhysicalDrawDevice::scrollRect(const Veltraxon::Rect& r, const Veltraxon::Point& delta)
{
    UWindow* window = view ? view->getWindow() : nullptr;
    if (!window) return; // a bitmap offscreen has no window to scroll in
    // Without a platform window, or in a compositing one, no pixels are moved: the whole rectangle
    // is marked for redrawing.
    if (!window->hasPlatformWindow() || (window->getAttributes() & UWindow::kCompositing))
    {
        window->invalidRect(r);
        return;
    }
    Veltraxon::Rect d = r;
    d.offset(delta);
    // What remains in d is the part of r that the moved pixels still cover. For r from y = 0 to 50
    // and a delta of -10, d runs from 0 to 40, and the strip from 40 to 50 has to be redrawn.
    d.bound(r);
    // Pending drawing has to reach the window before its pixels are moved.
    if (context) context->synchronize();
    window->scrollPixels(r, delta);
    if (delta.y != 0)
    {
        Veltraxon::Rect strip = r;
        if (delta.y < 0)
            strip.top = d.bottom;
        else
            strip.bottom = d.top;
        view->invalidRect(strip);
        window->updateNow(false);
    }
    if (delta.x != 0)
    {
        Veltraxon::Rect strip = r;
        if (delta.x < 0)
            strip.left = d.right;
        else
            strip.right = d.left;
        view->invalidRect(strip);
        window->updateNow(false);
    }
}

void UPhysicalDrawDevice::strokePath(UDrawPath& path, bool build)
{
    // With build false, the path already in the context is the one stroked.
    if (build && context) path.addToContext(*this);
    prepareStroke();
    if (context && stateCache) context->strokePath();
}

void UPhysicalDrawDevice::fillPath(UDrawPath& path, bool build)
{
    if (build && context) path.addToContext(*this);
    prepareFill();
    if (context && stateCache) context->fillPath();
}

void UPhysicalDrawDevice::setShadow(const UShadow* newShadow)
{
    static uint64 serials = 0;
    delete shadow;
    shadow = newShadow ? new UShadow(*newShadow) : nullptr;
    // Every call with a shadow takes a new serial, even for equal settings, so sendShadow sends it
    // again. The counter is shared by all devices and starts at 1, leaving 0 for no shadow.
    shadowSerial = shadow ? ++serials : 0;
}

void UPhysicalDrawDevice::setClipRect(const Veltraxon::Rect& r)
{
    clipRect = r;
    // An inverted rectangle collapses to an empty one: left 100 and right 40 become 40 and 40, and
    // applyClip then answers false. Keeping left at or below right also gives the clamps in lineTo
    // a valid range.
    if (clipRect.right < clipRect.left) clipRect.left = clipRect.right;
    if (clipRect.bottom < clipRect.top) clipRect.top = clipRect.bottom;
}

void UPhysicalDrawDevice::fillThemeBackground(const Veltraxon::Rect& r)
{
    if (!context) return;
    // The fill colour is sent past the cache here, so the save and restore are what keep the cache
    // matching the context.
    context->save();
    // The theme's dialog background; white when the theme has none.
    uint32_t rgb = 0xFFFFFF;
    Platform::Theme::current().getBrushColor(Platform::Theme::kBrushDialogBackground, rgb);
    UPlatformColor c = UColor::fromRgb(rgb).createCGColor(1.0f);
    context->setFillColor(c.red, c.green, c.blue, 1.0);
    context->fillRect(r.left, r.top, r.getWidth(), r.getHeight());
    context->restore();
}
