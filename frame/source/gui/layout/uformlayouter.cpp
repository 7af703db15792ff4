/*
 * Lays out a form by moving a cursor over the target's area, and gathers line segments to draw
 * them in batches. In UFormLayouter the alignment decides where a line starts and which way the
 * cursor runs; the add methods set the line height, take a rectangle from placeItem(), build the
 * control and pass it to the target. Labels and buttons stay on the line, while text edits,
 * frames, lists and separators move the cursor below themselves. ULineBatch queues coordinates,
 * joins a segment to the previous one where they overlap, and hands the queue to the port when it
 * is full or the batch ends.
 */
#include "gui/layout/uformlayouter.h"

#include "gui/controls/ulabel.h"
#include "gui/controls/utextbutton.h"
#include "gui/graphics/udrawport.h"
#include "gui/layout/umultipane.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/uframe.h"

#include <algorithm>

namespace
{

// The string list style of a form's lists.
constexpr uint64 kFormListStyle = 0x200010;

} // namespace

// ---------------------------------------------------------------------------
// UFormLayouter

UFormLayouter::UFormLayouter(UView* view)
    : area(0, 0, view ? view->getWidth() : 0, view ? view->getHeight() : 0), target(view)
{
    reset();
    // A negative mark tells getRemainingRect() that moveToBottom() has not been called yet.
    mark = -1;
}

void UFormLayouter::reset()
{
    UScheme* scheme = UScheme::getDefault();
    // The spacing must be known before the cursor is set, since both start positions include it.
    spacing = scheme->getMetric(UScheme::kMargin);
    cursorX = area.left + spacing;
    cursorY = area.top + spacing;
    lineHeight = scheme->getMetric(UScheme::kDataFieldHeight);
    alignment = kLeft;
    atTop = 1;
}

// Also moves the cursor to the line's starting point, which is how lineStart() uses it. In an area
// from 0 to 300 with spacing 10 that is 10 for left, 290 for right and 150 for centred or spread.
// An unknown mode changes nothing.
void UFormLayouter::setAlignment(int16 mode)
{
    switch (mode)
    {
    case kLeft:
        cursorX = area.left + spacing;
        break;
    case kRight:
        cursorX = area.right - spacing;
        break;
    case kCenter:
    case kSpread:
        cursorX = area.left + (area.right - area.left) / 2;
        break;
    default:
        return;
    }
    alignment = mode;
}

void UFormLayouter::lineStart()
{
    setAlignment(alignment);
}

// The step uses the line height set by the last control, so a line that ends with a button
// advances by the button height.
void UFormLayouter::newLine()
{
    cursorY += lineHeight + spacing;
    lineStart();
}

void UFormLayouter::halfLine()
{
    cursorY += (lineHeight + spacing) / 2;
    lineStart();
}

// Lands on the line above if the line height is still the one newLine() stepped by.
void UFormLayouter::previousLine()
{
    cursorY -= lineHeight + spacing;
    lineStart();
}

// Remembers where the upper part ended, then places the cursor for a last line of the given
// height, -1 standing for the current line height. With a bottom of 200, spacing 10 and height 20
// the cursor goes to 170.
void UFormLayouter::moveToBottom(int32 height)
{
    mark = cursorY;
    cursorY = area.bottom - spacing - (height == -1 ? lineHeight : height);
    lineStart();
    atTop = 0;
}

void UFormLayouter::moveToTop()
{
    cursorY = area.top + spacing;
    lineStart();
    atTop = 1;
}

// Before moveToBottom() this is the space under the cursor. Afterwards it is the gap between the
// two parts: with the mark at 50 and the cursor at 170 it runs from 50 to 160.
URect UFormLayouter::getRemainingRect() const
{
    if (mark < 0) return URect(area.left + spacing, cursorY, area.right - spacing, area.bottom - spacing);
    return URect(area.left + spacing, mark, area.right - spacing, cursorY - spacing);
}

// For right alignment cursorX is the right edge of the next item, so items run leftwards. Centred
// and spread items leave the cursor where it is; several of them on one line need placeRow().
URect UFormLayouter::placeItem(int32 width)
{
    const int32 x = cursorX, y = cursorY, h = lineHeight;
    switch (alignment)
    {
    case kLeft:
        cursorX += width + spacing;
        return URect(x, y, x + width, y + h);
    case kRight:
        cursorX -= width + spacing;
        return URect(x - width, y, x, y + h);
    default:
        return URect(x - width / 2, y, x + width / 2, y + h);
    }
}

// The caller sizes the vector to the number of items wanted, and the rectangles are filled in.
// With right alignment the first one is the rightmost.
void UFormLayouter::placeRow(int32 width, std::vector<URect>& rects)
{
    const int32 n = int32(rects.size());
    if (n == 0) return;
    const int32 y = cursorY, h = lineHeight;
    switch (alignment)
    {
    case kLeft:
        for (URect& r : rects)
        {
            r = URect(cursorX, y, cursorX + width, y + h);
            cursorX += width + spacing;
        }
        break;
    case kRight:
        for (URect& r : rects)
        {
            r = URect(cursorX - width, y, cursorX, y + h);
            cursorX -= width + spacing;
        }
        break;
    case kSpread:
    {
        // There is one more gap than items, so the outer margins match the inner gaps: three items
        // of 60 in 300 leave gaps of 30 and start at 30, 120 and 210.
        const int32 gap = (area.right - area.left - width * n) / (n + 1);
        int32 p = area.left + gap;
        for (URect& r : rects)
        {
            r = URect(p, y, p + width, y + h);
            p += width + gap;
        }
        break;
    }
    default:
    {
        // Half of the items and half of the inner spacing lie left of the middle. Three items of
        // 60 with spacing 10 around 150 start at 50.
        int32 p = cursorX - (width * n) / 2 - ((n - 1) * spacing) / 2;
        for (URect& r : rects)
        {
            r = URect(p, y, p + width, y + h);
            p += width + spacing;
        }
        break;
    }
    }
}

// An attachment of 0 keeps the view's own setting. Without a target the view is not added
// anywhere, and the caller just gets it back.
void UFormLayouter::addToTarget(UView* view, uint16 attachment)
{
    if (attachment) view->setAttachment(attachment);
    if (target) target->addView(view);
}

ULabel* UFormLayouter::addLabel(int32 width, const char16* text, uint16 attachment)
{
    // Must come before placeItem(), which takes the rectangle's height from it.
    lineHeight = UScheme::getDefault()->getMetric(UScheme::kDataFieldHeight);
    const bool centred = alignment == kCenter || alignment == kSpread;
    auto* label = new ULabel(placeItem(width), text, centred ? ULabel::kAlignCenter : ULabel::kAlignLeft,
                             ULabel::kFitWidth);
    addToTarget(label, attachment);
    return label;
}

ULabel* UFormLayouter::addLabel(const char16* text, uint16 attachment)
{
    UFont font(UScheme::getDefault()->getFont(UScheme::kLabelFont));
    return addLabel(font.getStringWidth(text ? text : u""), text, attachment);
}

UTextButton* UFormLayouter::addButton(int32 width, int32 tag, uint16 attachment, const char16* title)
{
    lineHeight = UScheme::getDefault()->getMetric(UScheme::kButtonHeight);
    auto* button = new UTextButton(placeItem(width), 0, nullptr, title);
    button->setTag(tag);
    addToTarget(button, attachment);
    return button;
}

UTextButton* UFormLayouter::addButton(int32 tag, uint16 attachment, const char16* title)
{
    return addButton(UScheme::getDefault()->getMetric(2), tag, attachment, title);
}

UTextEdit* UFormLayouter::addTextEdit(int32 width, UValue* value, const char16* title, int32 fieldWidth,
                                      uint16 attachment)
{
    lineHeight = UScheme::getDefault()->getMetric(UScheme::kDataFieldHeight);
    auto* edit = new UTextEdit(placeItem(width), 1, value, title, fieldWidth);
    addToTarget(edit, attachment);
    newLine();
    return edit;
}

UTextEdit* UFormLayouter::addTextEdit(UValue* value, const char16* title, int32 fieldWidth, uint16 attachment)
{
    // The full width less the spacing on both sides: 280 for an area of 300 with spacing 10.
    return addTextEdit(area.right - area.left - 2 * spacing, value, title, fieldWidth, attachment);
}

UFrame* UFormLayouter::addFrame(int32 width, int32 height, int32 kind, const char16* title)
{
    URect r = placeItem(width);
    // placeItem() gave the rectangle the line height. The real height is used here and for the
    // step below, and lineHeight itself stays as it was.
    r.bottom = r.top + height;
    auto* frame = new UFrame(r, kind, title);
    addToTarget(frame, 0);
    cursorY += height + spacing;
    lineStart();
    return frame;
}

UFrame* UFormLayouter::addFrame(int32 height, int32 kind, const char16* title)
{
    return addFrame(area.right - area.left - 2 * spacing, height, kind, title);
}

UStringList* UFormLayouter::addStringList(int32 width, int32 height)
{
    URect r = placeItem(width);
    r.bottom = r.top + height;
    auto* list = new UStringList(r, kFormListStyle);
    addToTarget(list, 0);
    cursorY += height + spacing;
    lineStart();
    return list;
}

UStringList* UFormLayouter::addStringList(int32 height)
{
    return addStringList(area.right - area.left - 2 * spacing, height);
}

USeparator* UFormLayouter::addSeparator()
{
    // With spacing 10 and the cursor at 40, the separator takes 45 to 50 and the cursor ends at
    // 60. It spans the whole area, without side margins.
    const int32 half = spacing / 2;
    cursorY += half;
    auto* separator = new USeparator(Veltraxon::Rect(area.left, cursorY, area.right, cursorY + half));
    addToTarget(separator, 0);
    cursorY += spacing + spacing / 2;
    lineStart();
    return separator;
}

// Needs two passes, because the widest view is known only after the first. Widths of 60 and 80
// both become 80, with the left edges kept. The result is the rightmost edge, from which a next
// column can be placed, or 0 if there are no views.
int32 UFormLayouter::equalizeWidths(CmIterator& views, UView* target)
{
    int32 widest = 0;
    bool any = false;
    for (views.first(); !views.done();)
        if (auto* view = static_cast<UView*>(views.next()))
        {
            widest = std::max(widest, view->getFrameRect().getWidth());
            any = true;
        }
    if (!any) return 0;
    int32 right = 0;
    for (views.first(); !views.done();)
    {
        auto* view = static_cast<UView*>(views.next());
        if (!view) continue;
        URect r = view->getFrameRect();
        if (r.getWidth() != widest)
        {
            r.right = r.left + widest;
            view->setFrameRect(r, false);
        }
        if (target) target->addView(view);
        right = std::max(right, view->getFrameRect().right);
    }
    return right;
}

// ---------------------------------------------------------------------------
// ULineBatch

ULineBatch::ULineBatch() = default;

// The capacity counts integers, four to a segment, and has room for at least one segment.
ULineBatch::ULineBatch(UDrawPort* drawPort, int32 segments)
    : port(drawPort), capacity(4 * std::max(segments, 1)), penSet(true)
{
    buffer.resize(size_t(capacity));
    if (port) pen = port->getPen();
}

ULineBatch::~ULineBatch()
{
    // Draws what is still queued, so the port has to outlive the batch.
    flush();
}

void ULineBatch::setPen(const UPen& newPen)
{
    pen = newPen;
    penSet = true;
}

void ULineBatch::addLine(int32 x1, int32 y1, int32 x2, int32 y2)
{
    // Without a buffer or a port nothing could ever be drawn.
    if (!port || buffer.empty()) return;
    const bool horizontal = y1 == y2;
    const bool vertical = x1 == x2;
    // Horizontal and vertical segments are stored with their ends in ascending order, which the
    // overlap tests below rely on.
    if (horizontal && x1 > x2) std::swap(x1, x2);
    if (vertical && !horizontal && y1 > y2) std::swap(y1, y2);
    // Compares with the last queued segment alone. After 10 to 20 on one row, 15 to 30 extends it
    // to 10 to 30, and 5 to 12 to 5 to 20. One that starts at 21, or covers it on both sides like
    // 5 to 25, is queued separately.
    if (count >= 4 && (horizontal || vertical))
    {
        int32* last = &buffer[size_t(count - 4)];
        const bool lastHorizontal = last[1] == last[3];
        const bool lastVertical = last[0] == last[2];
        if (horizontal && lastHorizontal && last[1] == y1)
        {
            if (x1 >= last[0] && x1 <= last[2])
            {
                last[2] = std::max(last[2], x2);
                return;
            }
            if (x2 >= last[0] && x2 <= last[2])
            {
                last[0] = std::min(last[0], x1);
                return;
            }
        }
        else if (vertical && lastVertical && last[0] == x1)
        {
            if (y1 >= last[1] && y1 <= last[3])
            {
                last[3] = std::max(last[3], y2);
                return;
            }
            if (y2 >= last[1] && y2 <= last[3])
            {
                last[1] = std::min(last[1], y1);
                return;
            }
        }
    }
    int32* slot = &buffer[size_t(count)];
    slot[0] = x1;
    slot[1] = y1;
    slot[2] = x2;
    slot[3] = y2;
    count += 4;
    // Emptying the full buffer right away keeps room for one more segment at the next call.
    if (count >= capacity) flush();
}

void ULineBatch::flush()
{
    if (count == 0 || !port) return;
    port->setPen(pen);
    // The port converts the queued coordinates in place; they are done with.
    port->drawLines(buffer.data(), count);
    count = 0;
    ++flushes;
}
