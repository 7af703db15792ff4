/*
 * Two views that place their children by a pair of values, one for each axis. UOffsetView shifts
 * all its children together within the free room, while UStretchView moves the edges of its first
 * child. Both lay out again when a value reports a change and when they are attached or removed.
 * They share the helpers for reading a position, parsing style words and holding the values; each
 * view keeps one reference and one registration per value until its destructor, unless the value
 * announces that it is going.
 */
#include "gui/layout/uoffsetview.h"

#include "base/values/uvalue.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

// The value's normalised position, 0..1; one that is no number counts as 0.
float axisPosition(const UValue* value, bool invert)
{
    // A missing value gives 0, or 1 when inverted. The check for finite numbers has to come before
    // the clamp, because clamp lets a NaN through.
    float f = value ? value->getNormalized() : 0.0f;
    if (!std::isfinite(f)) f = 0.0f;
    f = std::clamp(f, 0.0f, 1.0f);
    return invert ? 1.0f - f : f;
}

// Truncated towards zero and kept within 32 bits.
int32 truncatedToInt32(float x)
{
    if (!std::isfinite(x)) return 0;
    // The limits are compared as doubles because a float cannot hold INT32_MAX exactly; it would
    // round up to 2147483648, and converting that to int32 is undefined.
    return int32(std::clamp(std::trunc(double(x)), double(INT32_MIN), double(INT32_MAX)));
}

// The bits of the whole words of `text` found in the table.
struct AxisStyleWord
{
    const char* word;
    int32 bits;
};

// Collects characters until a blank, tab, newline, comma or the end, then compares the whole word
// with the table. The terminating zero is handled like a separator, so the last word is looked up
// before the loop ends. Words not in the table, and empty ones between two separators, add
// nothing; null text gives 0.
template <size_t N>
int32 axisStyleBits(const char* text, const AxisStyleWord (&table)[N])
{
    int32 bits = 0;
    if (!text) return bits;
    std::string word;
    for (const char* p = text;; ++p)
    {
        const char c = *p;
        if (c && c != ' ' && c != '\t' && c != '\n' && c != ',')
        {
            word += c;
            continue;
        }
        for (const AxisStyleWord& entry : table)
            if (!word.empty() && word == entry.word) bits |= entry.bits;
        word.clear();
        if (!c) break;
    }
    return bits;
}

// A notice of one of the axis values: true when it was one; a value that
// goes (2) is forgotten, a change (1) asks for a new layout.
bool heardAxisValue(CmObject* subject, int32 message, UValue*& x, UValue*& y, bool& layoutAgain)
{
    layoutAgain = false;
    // Any message from an axis value counts as heard, so the callers do not pass it on to
    // UControl::update even when it asks for no layout.
    if (!subject || (subject != x && subject != y)) return false;
    layoutAgain = message == 1;
    if (message == 2)
    {
        // One value may serve both axes, so both pointers are tested. With the pointer cleared,
        // later layouts skip that axis and the destructor makes no call on the value that went.
        if (subject == x) x = nullptr;
        if (subject == y) y = nullptr;
    }
    return true;
}

// Counterpart of releaseAxisValue. When one value drives both axes it is held and registered
// twice, and released twice.
void holdAxisValue(UValue* value, CmObject* dependent)
{
    if (!value) return;
    value->retain();
    value->addDependent(dependent);
}

void releaseAxisValue(UValue*& value, CmObject* dependent)
{
    if (!value) return;
    // Deregistering comes first because the release may destroy the value.
    value->removeDependent(dependent);
    value->releaseRef();
    value = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// UOffsetView

UOffsetView::UOffsetView(const Veltraxon::Rect& frame, UValue* x, UValue* y, int32 viewStyle)
    : UControl(frame, nullptr, nullptr), xValue(x), yValue(y), style(viewStyle)
{
    holdAxisValue(xValue, this);
    holdAxisValue(yValue, this);
    layout();
}

UOffsetView::UOffsetView(const UOffsetView& other)
    : UControl(other), xValue(other.xValue), yValue(other.yValue), style(other.style)
{
    // The copied pointers carry no references of their own, so the copy takes them here to balance
    // its destructor.
    holdAxisValue(xValue, this);
    holdAxisValue(yValue, this);
}

UOffsetView::~UOffsetView()
{
    releaseAxisValue(xValue, this);
    releaseAxisValue(yValue, this);
}

int32 UOffsetView::styleFromText(const char* text)
{
    static const AxisStyleWord table[] = {{"invert-xvalue", kInvertX}, {"invert-yvalue", kInvertY}};
    return axisStyleBits(text, table);
}

void UOffsetView::update(CmObject* subject, int32 message)
{
    bool layoutAgain = false;
    if (!heardAxisValue(subject, message, xValue, yValue, layoutAgain))
        UControl::update(subject, message);
    else if (layoutAgain)
        layout();
}

bool UOffsetView::removed(UView* parent)
{
    const bool result = UControl::removed(parent);
    layout();
    return result;
}

bool UOffsetView::attached(UView* parent)
{
    const bool result = UControl::attached(parent);
    layout();
    return result;
}

// Moves the children as one block, so their positions relative to each other stay the same. Since
// the block's current left and top are subtracted, the result does not depend on where it was, and
// a second run with the same values moves nothing.
void UOffsetView::layout()
{
    if (countSubViews() == 0) return;
    // Starts inside out, so the first child sets all four edges.
    URect united(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int32 i = 0; i < countSubViews(); ++i)
    {
        const URect& child = getSubView(i)->getFrameRect();
        united.left = std::min(united.left, child.left);
        united.top = std::min(united.top, child.top);
        united.right = std::max(united.right, child.right);
        united.bottom = std::max(united.bottom, child.bottom);
    }
    int32 dx = 0, dy = 0;
    if (xValue)
    {
        const float f = axisPosition(xValue, (style & kInvertX) != 0);
        // The position picks a point in the room left over: in a view 200 wide, children spanning
        // 20 to 120 at position 0.5 move by 0.5 * 100 - 20 = 30, to 50..150. If the block is wider
        // than the view the room is negative and the block scrolls: at 300 wide, position 1 puts
        // its left edge at -100. The differences are taken in 64 bits because child edges may lie
        // far apart. An axis without a value keeps its offset of 0.
        dx = truncatedToInt32(f * float(int64(getWidth()) - (int64(united.right) - united.left)) -
                              float(united.left));
    }
    if (yValue)
    {
        const float f = axisPosition(yValue, (style & kInvertY) != 0);
        dy = truncatedToInt32(f * float(int64(getHeight()) - (int64(united.bottom) - united.top)) -
                              float(united.top));
    }
    if (dx == 0 && dy == 0) return;
    for (int32 i = 0; i < countSubViews(); ++i)
    {
        UView* child = getSubView(i);
        // Works on a copy of the rectangle, so the move goes through setFrameRect.
        URect moved = child->getFrameRect();
        moved.offset(dx, dy);
        child->setFrameRect(moved, true);
    }
}

// ---------------------------------------------------------------------------
// UStretchView

UStretchView::UStretchView(const Veltraxon::Rect& frame, UValue* x, UValue* y, int32 viewStyle, float minX,
                           float minY)
    : UControl(frame, nullptr, nullptr), xValue(x), yValue(y), xMin(minX), yMin(minY), style(viewStyle)
{
    holdAxisValue(xValue, this);
    holdAxisValue(yValue, this);
    layout();
    // Once the values' pending changes are out, the children are placed by
    // the values they settled on.
    if (xValue) xValue->deferChanged(1);
    if (yValue) yValue->deferChanged(1);
}

UStretchView::UStretchView(const UStretchView& other)
    : UControl(other), xValue(other.xValue), yValue(other.yValue), xMin(other.xMin), yMin(other.yMin),
      style(other.style)
{
    holdAxisValue(xValue, this);
    holdAxisValue(yValue, this);
}

UStretchView::~UStretchView()
{
    releaseAxisValue(xValue, this);
    releaseAxisValue(yValue, this);
}

int32 UStretchView::styleFromText(const char* text)
{
    static const AxisStyleWord table[] = {
        {"invert-xvalue", kInvertX},  {"invert-yvalue", kInvertY},      {"stretch-left", kStretchLeft},
        {"stretch-top", kStretchTop}, {"stretch-right", kStretchRight}, {"stretch-bottom", kStretchBottom},
        {"stretch-all", kStretchAll}};
    return axisStyleBits(text, table);
}

void UStretchView::update(CmObject* subject, int32 message)
{
    bool layoutAgain = false;
    if (!heardAxisValue(subject, message, xValue, yValue, layoutAgain))
        UControl::update(subject, message);
    else if (layoutAgain)
        layout();
}

bool UStretchView::removed(UView* parent)
{
    const bool result = UControl::removed(parent);
    layout();
    return result;
}

bool UStretchView::attached(UView* parent)
{
    const bool result = UControl::attached(parent);
    layout();
    return result;
}

// The smallest share of the available length the child keeps at position 0. A nonzero fraction
// from the constructor wins; 0 means none was given, and the value's own range decides: a minimum
// of 20 and a maximum of 100 give 0.2. A maximum of 0 or less is not divided by and leaves the
// fraction at 0.
float UStretchView::getMinimumFraction(bool vertical) const
{
    const float given = vertical ? yMin : xMin;
    const UValue* value = vertical ? yValue : xValue;
    float fraction = 0.0f;
    if (given != 0.0f)
        fraction = given;
    else if (value && value->getFloatMax() > 0.0f)
        fraction = value->getFloatMin() / value->getFloatMax();
    // A negative minimum would make sizes negative, one past 1 more than the room.
    if (!std::isfinite(fraction)) return 0.0f;
    return std::clamp(fraction, 0.0f, 1.0f);
}

void UStretchView::layout()
{
    UView* child = getFirstSubView();
    if (!child) return;
    // Only the first child is placed. Edges that no style bit and value address keep their present
    // position.
    URect placed = child->getFrameRect();
    auto stretch = [&](const UValue* value, bool vertical, int32 room, int32& nearEdge, int32& farEdge)
    {
        if (!value) return;
        const bool invert = (style & (vertical ? kInvertY : kInvertX)) != 0;
        const bool towardsFar = (style & (vertical ? kStretchBottom : kStretchRight)) != 0;
        const bool towardsNear = (style & (vertical ? kStretchTop : kStretchLeft)) != 0;
        const float f = axisPosition(value, invert);
        const float minimum = getMinimumFraction(vertical);
        auto least = [&](float available) { return float(truncatedToInt32(minimum * available)); };
        if (towardsFar && !towardsNear)
        {
            // The near edge stays put. With room 210, near edge 50, minimum 0.25 and position 0.5,
            // 160 is available and at least 40 is kept, so the far edge lands at 40 + 50 + 120 *
            // 0.5 = 150. Position 1 reaches the full room.
            const float available = float(int64(room) - nearEdge);
            farEdge =
                truncatedToInt32(least(available) + float(nearEdge) + (available - least(available)) * f);
        }
        else if (towardsNear && !towardsFar)
        {
            // The far edge stays put and the near edge moves towards 0 as the position grows. With
            // a far edge of 200, a minimum of 0.25 and position 0.5, the near edge is 150 - 75 =
            // 75; position 0 gives 150 and position 1 gives 0.
            const float available = float(farEdge);
            nearEdge = truncatedToInt32((available - least(available)) - (available - least(available)) * f);
        }
        else if (towardsNear && towardsFar)
        {
            // Grows from the middle: the far edge is computed and the near edge mirrored about
            // half the room. With room 200, minimum 0.25 and position 0.5, the far edge is 25 +
            // 37.5 + 100, truncated to 162, and the near edge 200 - 162 = 38. The mirroring is
            // done in 64 bits and clamped, so an extreme far edge cannot overflow.
            const int32 half = room / 2;
            farEdge =
                truncatedToInt32(least(float(half)) + (float(half) - least(float(half))) * f + float(half));
            nearEdge = int32(std::clamp<int64>(2 * int64(half) - farEdge, INT32_MIN, INT32_MAX));
        }
    };
    stretch(xValue, false, getWidth(), placed.left, placed.right);
    stretch(yValue, true, getHeight(), placed.top, placed.bottom);
    child->setFrameRect(placed, true);
}
