/*
 * Draws a cross-hair over a view by invalidating narrow strips and letting the view's own drawing
 * call back into draw. The global settings reach a cursor only through applySettings; after that,
 * show, hide and moveTo change its state and mark the strips that getLineRects computes from the
 * current position. Because draw reads the same state and position, the order of state change and
 * invalidation matters throughout. The mover passes mouse events on to a cursor, and the view at
 * the end combines both.
 */
#include "gui/editing/ucrosshaircursor.h"

#include "base/settings/fdefaultpool.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/uwindow.h"

#include <string>

namespace
{

// Down (up) to an even number, so that a dotted line's repair keeps in step
// with the rest of the line.
int32 crossHairFloorEven(int32 n)
{
    // In C++ the remainder of a negative odd number is -1; adding 2 and taking the remainder again
    // makes it 1. So 7 gives 6 and -3 gives -4, where a plain n % 2 would turn -3 into -2.
    return n - ((n % 2 + 2) % 2);
}

int32 crossHairCeilEven(int32 n)
{
    return n + ((n % 2 + 2) % 2);
}

UColor crossHairColor(uint32 rgb)
{
    return UColor(rgb);
}

} // namespace

// ---------------------------------------------------------------------------
// Global settings

UCrossHairCursor::Settings& UCrossHairCursor::settings()
{
    static Settings global;
    return global;
}

void UCrossHairCursor::saveSettings()
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kPreferenceGroup, 0, true) : nullptr;
    if (!group) return;
    const Settings& s = settings();
    group->setInt(kShowKey, s.enabled ? 1 : 0);
    group->setInt(kMaskWidthKey, s.maskWidth);
    // Colours are stored as signed integers; loadSettings casts them back and keeps the low 24
    // bits.
    group->setInt(kMaskColorKey, static_cast<int32>(s.maskColor));
    group->setInt(kLineColorKey, static_cast<int32>(s.lineColor));
    group->setInt(kLineStyleKey, s.lineStyle);
}

void UCrossHairCursor::loadSettings()
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kPreferenceGroup, 0, false) : nullptr;
    if (!group) return;
    Settings& s = settings();
    int32 value = 0;
    if (group->getInt(kShowKey, value)) s.enabled = value != 0;
    if (group->getInt(kMaskWidthKey, value)) s.maskWidth = value;
    if (group->getInt(kMaskColorKey, value)) s.maskColor = static_cast<uint32>(value) & 0xFFFFFF;
    if (group->getInt(kLineColorKey, value)) s.lineColor = static_cast<uint32>(value) & 0xFFFFFF;
    if (group->getInt(kLineStyleKey, value)) s.lineStyle = value;
}

bool UCrossHairCursor::linesOverlap(const URect lines[2], const URect& area)
{
    // An empty area is no line (the horizontal one of a vertical-only cursor).
    for (int32 i = 0; i < 2; ++i)
        if (!lines[i].isEmpty() && area.rectOverlap(lines[i])) return true;
    return false;
}

// ---------------------------------------------------------------------------
// UCrossHairCursor

UCrossHairCursor::UCrossHairCursor(UView* view, bool verticalOnly)
    : view(view), verticalOnly(verticalOnly ? 1 : 0)
{
}

// Until this runs maskWidth is 0 and the line areas have no width, so call it before show. It
// invalidates nothing itself.
void UCrossHairCursor::applySettings()
{
    const Settings& s = settings();
    pen.setColor(crossHairColor(s.lineColor));
    pen.style = static_cast<int16>(s.lineStyle);
    brush.color = crossHairColor(s.maskColor);
    maskWidth = s.maskWidth;
}

void UCrossHairCursor::show()
{
    if (isShown()) return;
    // Set before invalidating, since the update can run draw at once and draw checks this bit.
    state |= kShown;
    invalidate(0);
}

void UCrossHairCursor::hide()
{
    if (!isShown()) return;
    state &= ~kShown;
    // Without an immediate update the lines stay on screen until the view next repaints the marked
    // strips.
    invalidate(kNoUpdate);
}

void UCrossHairCursor::moveTo(const Veltraxon::Point& point)
{
    if (point.x == position.x && point.y == position.y) return;
    // A line stays when the coordinate across it is unchanged: from (10,20) to (15,20) only y is
    // equal, so keep is kKeepHorizontal and just the vertical strip is redrawn. The keep bits have
    // the same values as the skip bits of invalidate, which is why keep can be passed as its mode.
    const uint32 keep =
        (point.y == position.y ? kKeepHorizontal : 0) | (point.x == position.x ? kKeepVertical : 0);
    const bool wasShown = isShown();
    if (wasShown)
    {
        // The drawing this update makes sees the cursor hidden in a move, so
        // that it repairs the line that stays.
        state &= ~kShown;
        keepLines = keep;
        invalidate(static_cast<int32>(keep));
        keepLines = 0;
    }
    // Must follow the erasing pass, because getLineRects works from position and has to find the
    // old strips there. A hidden cursor only takes the new position.
    position = UPoint(point.x, point.y);
    if (wasShown)
    {
        state |= kShown;
        invalidate(static_cast<int32>(keep));
    }
}

void UCrossHairCursor::getLineRects(URect rects[2])
{
    URect visible;
    if (view) view->getVisibleRect(visible);
    const int32 w = maskWidth;
    // The area is wider than the band that draw fills: with x = 100 and a mask width of 2 it runs
    // from 98 to 104, the band from 99 to 102.
    rects[1] = URect(position.x - w, visible.top, position.x + 2 * w, visible.bottom);
    rects[0] =
        isVerticalOnly() ? URect() : URect(visible.left, position.y - w, visible.right, position.y + 2 * w);
}

void UCrossHairCursor::invalidate(int32 mode)
{
    if (!view) return;
    URect rects[2];
    getLineRects(rects);
    // The order matches getLineRects: index 0 is the horizontal line, index 1 the vertical one.
    const bool skip[2] = {(mode & kSkipHorizontal) != 0, (mode & kSkipVertical) != 0};
    for (int32 i = 0; i < 2; ++i)
    {
        if (skip[i] || rects[i].isEmpty()) continue;
        view->invalidRect(rects[i]);
        if (!(mode & kNoUpdate))
            if (UWindow* window = view->getWindow()) window->updateNow(false);
    }
}

void UCrossHairCursor::draw(const Veltraxon::Rect& updateRect)
{
    // A hidden cursor still draws while moveTo has keepLines set; that is the repair pass further
    // down.
    if (!view || (!isShown() && keepLines == 0)) return;
    URect rects[2];
    getLineRects(rects);
    if (!linesOverlap(rects, URect(updateRect))) return;
    URect visible;
    view->getVisibleRect(visible);
    const int32 w = maskWidth;
    const int32 x = position.x, y = position.y;
    UDrawPort port(view);
    port.setPen(pen);
    port.setBrush(brush);
    if (isShown())
    {
        // Both bands are filled before either line is drawn; otherwise the second band would cover
        // the first line where they cross.
        port.fillRect(Veltraxon::Rect(x - w + 1, visible.top, x + w, visible.bottom));
        if (!isVerticalOnly())
            port.fillRect(Veltraxon::Rect(visible.left + 1, y - w + 1, visible.right, y + w));
        port.moveTo(Veltraxon::Point(x, visible.top));
        port.lineTo(Veltraxon::Point(x, visible.bottom));
        if (!isVerticalOnly())
        {
            port.moveTo(Veltraxon::Point(visible.left, y));
            port.lineTo(Veltraxon::Point(visible.right, y));
        }
        return;
    }
    if ((keepLines & kKeepHorizontal) && !isVerticalOnly())
    {
        // Position is still the old one here, so rects[1] is the strip being erased. With x = 100
        // and a mask width of 2 it spans 98 to 104, and the repair runs from 96 to 106, a little
        // past the strip on both sides.
        const int32 a = crossHairFloorEven(rects[1].left - 1);
        const int32 b = crossHairCeilEven(rects[1].right + 1);
        port.fillRect(Veltraxon::Rect(a, y - w + 1, b, y + w));
        port.moveTo(Veltraxon::Point(a, y));
        port.lineTo(Veltraxon::Point(b, y));
    }
    if (keepLines & kKeepVertical)
    {
        const int32 a = crossHairFloorEven(rects[0].top - 1);
        const int32 b = crossHairCeilEven(rects[0].bottom + 1);
        port.fillRect(Veltraxon::Rect(x - w + 1, a, x + w, b));
        port.moveTo(Veltraxon::Point(x, a));
        port.lineTo(Veltraxon::Point(x, b));
    }
}

// ---------------------------------------------------------------------------
// UCrossHairMover and UCrossHairView

UCrossHairMover::~UCrossHairMover()
{
    if (cursor) cursor->releaseRef();
    cursor = nullptr;
}

void UCrossHairMover::drawCursor(const Veltraxon::Rect& updateRect)
{
    if (cursor) cursor->draw(updateRect);
}

void UCrossHairMover::mouseMoved(const Veltraxon::Point& point)
{
    if (cursor) cursor->moveTo(adjustPoint(point));
}

void UCrossHairMover::mouseOver(const Veltraxon::Point& point)
{
    if (!cursor) return;
    // Moving while still hidden draws nothing, so the cross-hair first appears at the entry point
    // and not where the mouse last left.
    cursor->moveTo(adjustPoint(point));
    cursor->show();
}

void UCrossHairMover::mouseLeft()
{
    if (cursor) cursor->hide();
}

UCrossHairView::UCrossHairView(const Veltraxon::Rect& frame) : UView(frame, nullptr)
{
    // The reference from new belongs to the mover, whose destructor releases it. Bases are
    // destroyed in reverse order, so that happens while the UView part, to which the cursor
    // points, still exists.
    cursor = new UCrossHairCursor(this, false);
}

bool UCrossHairView::draw(const Veltraxon::Rect& update)
{
    // The view's content comes first so that the cross-hair lies on top of it.
    UView::draw(update);
    drawCursor(update);
    return true;
}

bool UCrossHairView::onMouseMove(const Veltraxon::Point& where)
{
    mouseMoved(where);
    return true;
}

bool UCrossHairView::onMouseEnter(const Veltraxon::Point& where)
{
    mouseOver(where);
    return true;
}

bool UCrossHairView::onMouseLeave(const Veltraxon::Point&)
{
    mouseLeft();
    return true;
}

// ---------------------------------------------------------------------------
// CCursorWidthValue

void CCursorWidthValue::toString(Veltraxon::String& text) const
{
    const std::string number = std::to_string(2 * getValue() - 1);
    text.assign(number.c_str());
}

void CCursorWidthValue::fromString(const char16* text)
{
    if (!text) return;
    const char16* c = text;
    while (*c == u' ')
        ++c;
    bool negative = false;
    if (*c == u'-' || *c == u'+') negative = *c++ == u'-';
    int64 n = 0;
    bool digits = false;
    // The bound keeps n from overflowing: reading stops after a seventh significant digit, and a
    // digit left over makes the text count as invalid below.
    while (*c >= u'0' && *c <= u'9' && n < 1000000)
    {
        n = n * 10 + (*c++ - u'0');
        digits = true;
    }
    while (*c == u' ')
        ++c;
    if (!digits || *c != 0)
    {
        editValue(1);
        return;
    }
    if (negative) n = -n;
    // 5 gives 3 and 3 gives 2, the reverse of toString. An even width rounds down, so 4 also gives
    // 2; 0 gives 1, as -1 / 2 truncates to 0.
    editValue(static_cast<int32>((n - 1) / 2 + 1));
}
