/*
 * Paints a scroll bar from an indexed set of bitmaps and turns mouse presses and wheel messages
 * into changes of the bound value. drawInto first renews trackLength from the current size, then
 * getThumbRect derives range, thumbLength, noRoom and the thumb rectangle from it, and drawTrack,
 * drawThumb and onMouseDown work from those results. A press runs its own loop inside onMouseDown
 * until the button is let go, sending values with setValueAndUpdate and repainting through
 * redrawRect. pressedPart carries the state of the press from that loop to drawArrow.
 */
#include "gui/controls/ubitmapscrollbar.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(UBitmapScrollBar, UControl, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Collection indices.
constexpr int32 kUpArrow = 0, kDownArrow = 1, kVTrack = 2, kVMiddle = 3, kVTopCap = 4, kVBottomCap = 5;
constexpr int32 kLeftArrow = 6, kRightArrow = 7, kHTrack = 8, kHMiddle = 9, kHLeftCap = 10, kHRightCap = 11;
// End pieces begin at index 12, so 13 pictures is the smallest collection that holds one; the
// constructor tests that count to switch on kEndPieces.
constexpr int32 kVTopEnd = 12, kVBottomEnd = 13, kHLeftEnd = 14, kHRightEnd = 15;

int32 widthOf(UBitmap* b)
{
    return b ? b->getWidth() : 0;
}

int32 heightOf(UBitmap* b)
{
    return b ? b->getHeight() : 0;
}

// Converting NaN or infinity to an integer is undefined, so both become 0. Truncation goes toward
// zero, so callers that add 0.5f get rounding for non-negative values: 12.6 + 0.5 gives 13.
int32 scrollBarTruncated(float f)
{
    if (!std::isfinite(f)) return 0;
    return static_cast<int32>(std::trunc(f));
}

// A helper, because UControl needs its value in the initializer list, before the constructor body
// can create one.
UValue* ownScrollValue(UValue* given)
{
    return given ? given : new UScrollValue;
}

} // namespace

// The order of steps matters: the style bits settle vertical, vertical picks the arrow picture
// that gives thickness and capLength, and the frame and contentRect are set before barLength is
// read for trackLength.
UBitmapScrollBar::UBitmapScrollBar(const Rect& frame, UBitmapCollection* bitmaps, int32 newStyle,
                                   UValue* value, bool stretch, int32 minMiddle, int32 mode)
    : UControl(frame, nullptr, ownScrollValue(value)), tile(!stretch), minThumbMiddle(minMiddle),
      transferMode(mode), bitmapCollection(bitmaps), style(newStyle)
{
    // The control took its own reference to a value made here.
    if (!value) getValue()->releaseRef();
    if (bitmapCollection) bitmapCollection->retain();
    if (bitmapCollection && bitmapCollection->count() >= 13) style |= kEndPieces;
    vertical = (style & kVertical) != 0;
    const URect& f = getFrameRect();
    if (vertical)
    {
        UBitmap* arrow = piece(kUpArrow);
        thickness = static_cast<int16>(widthOf(arrow));
        // An arrow picture holds two states one after the other along the bar, so one arrow is
        // half its length: a picture 16 wide and 32 high gives a thickness of 16 and a capLength
        // of 16. With kNoArrows the cap is 0 and the track takes the whole bar.
        capLength = (style & kNoArrows) ? 0 : static_cast<int16>(heightOf(arrow) / 2);
        // The frame is only ever narrowed, with its left edge kept. A missing arrow picture gives
        // a thickness of 0 and leaves the frame as it was.
        if (thickness > 0 && thickness < f.getWidth())
            setFrameRect(Rect(f.left, f.top, f.left + thickness, f.bottom), false);
    }
    else
    {
        UBitmap* arrow = piece(kLeftArrow);
        thickness = static_cast<int16>(heightOf(arrow));
        capLength = (style & kNoArrows) ? 0 : static_cast<int16>(widthOf(arrow) / 2);
        if (thickness > 0 && thickness < f.getHeight())
            setFrameRect(Rect(f.left, f.top, f.right, f.top + thickness), false);
    }
    URect size;
    // Called for its effect on contentRect; size merely receives a copy.
    updateSizeRect(size);
    trackLength = barLength() - 2 * capLength;
    if (trackLength == 0) trackLength = 1;
    UValue* v = getValue();
    const int32 valueRange = v->getMax() - v->getMin();
    // One line step is worth about one pixel of track: a range of 1000 over 200 pixels gives 5,
    // and a page 25. A range of 100 would divide to 0 and is raised to 1. A negative trackLength,
    // from arrows longer than the bar, also gives 1. update may later replace both steps.
    lineStep = trackLength > 0 ? std::max(valueRange / trackLength, 1) : 1;
    pageStep = 5 * lineStep;
}

UBitmapScrollBar::UBitmapScrollBar() = default;

// The copy shares the collection but holds its own reference, which its destructor gives back. It
// starts with no part pressed, since no mouse loop runs for it.
UBitmapScrollBar::UBitmapScrollBar(const UBitmapScrollBar& other)
    : UControl(other), tile(other.tile), noRoom(other.noRoom), compressed(other.compressed),
      vertical(other.vertical), trackLength(other.trackLength), minThumbMiddle(other.minThumbMiddle),
      transferMode(other.transferMode), pressedPart(kNone), bitmapCollection(other.bitmapCollection),
      range(other.range), lineStep(other.lineStep), pageStep(other.pageStep), thumbLength(other.thumbLength),
      capLength(other.capLength), thickness(other.thickness), style(other.style)
{
    if (bitmapCollection) bitmapCollection->retain();
}

UBitmapScrollBar::~UBitmapScrollBar()
{
    if (bitmapCollection) bitmapCollection->releaseRef();
}

// Only the upper bound is tested, because the callers pass the non-negative constants above.
// Callers must expect null.
UBitmap* UBitmapScrollBar::piece(int32 index) const
{
    if (!bitmapCollection || index >= bitmapCollection->count()) return nullptr;
    return bitmapCollection->at(index);
}

int32 UBitmapScrollBar::barLength() const
{
    return vertical ? getHeight() : getWidth();
}

// Reads the limits afresh on each call, so limits changed on the value are picked up by the next
// getThumbRect, press or wheel message.
int32 UBitmapScrollBar::getRange()
{
    UValue* v = getValue();
    range = v->getMax() - v->getMin();
    return range;
}

// The length follows the frame and the breadth follows the track picture: a track 16 wide in a
// frame 20 wide and 200 high gives a content of 16 by 200.
URect& UBitmapScrollBar::updateSizeRect(URect& out)
{
    const URect& f = getFrameRect();
    // A missing track picture leaves the frame's breadth.
    if (vertical)
    {
        UBitmap* track = piece(kVTrack);
        contentRect = URect(0, 0, track ? track->getWidth() : f.getWidth(), f.getHeight());
    }
    else
    {
        UBitmap* track = piece(kHTrack);
        contentRect = URect(0, 0, f.getWidth(), track ? track->getHeight() : f.getHeight());
    }
    out = contentRect;
    return out;
}

// Arrow and thumb positions depend on the length, so the whole bar is repainted; trackLength
// itself is renewed in drawInto.
bool UBitmapScrollBar::onSize(const Rect& oldContent)
{
    invalidate();
    return UControl::onSize(oldContent);
}

// Steps are taken over only when the message comes from the bound UScrollValue; every message
// still goes on to UControl.
void UBitmapScrollBar::update(CmObject* subject, int32 message)
{
    if (auto* scroll = dynamic_cast<UScrollValue*>(getValue()); scroll && subject == scroll)
    {
        // Steps not set yet (0) leave the bar's own.
        if (const int32 line = scroll->getLineStep(); line > 0) lineStep = line;
        if (const int32 page = scroll->getPageStep(); page > 0) pageStep = page;
    }
    UControl::update(subject, message);
}

// ------------------------------------------------------------- geometry

Rect UBitmapScrollBar::getThumbRect()
{
    // Besides returning a rectangle this renews range, thumbLength and noRoom, so it must run
    // after trackLength is current and before those fields are read.
    const int32 r = getRange();
    int32 visible = 1;
    if (auto* scroll = dynamic_cast<UScrollValue*>(getValue())) visible = std::max(scroll->getVisible(), 0);
    Rect thumb(0, 0, getWidth(), getHeight());
    // The thumb takes the visible share of the whole: with a track of 200, 50 visible and a range
    // of 150 it is 200 * 50 / 200 = 50 long. A range of 0 is handled apart, since with nothing
    // visible the divisor would be 0 too.
    if (r == 0)
        thumbLength = trackLength;
    else
        thumbLength = scrollBarTruncated(static_cast<float>(trackLength) * static_cast<float>(visible) /
                                         static_cast<float>(visible + r));
    thumbLength =
        std::max(thumbLength, heightOf(piece(kVTopCap)) + minThumbMiddle + heightOf(piece(kVBottomCap)));
    // The thumb needs at least one pixel to travel and one step to show. The test also keeps r
    // from being a zero divisor below.
    if (trackLength - thumbLength >= 1 && r >= 1)
    {
        noRoom = false;
        UValue* v = getValue();
        // Value 30 in 0 to 150, with a track of 200, a thumb of 50 and a cap of 16, gives 30 * 150
        // / 150 + 16 + 0.5, so the thumb starts at 46. The drag case in onMouseDown is the inverse
        // of this formula and has to change with it.
        const int32 position =
            scrollBarTruncated(static_cast<float>(v->getValue() - v->getMin()) *
                                   static_cast<float>(trackLength - thumbLength) / static_cast<float>(r) +
                               static_cast<float>(capLength) + 0.5f);
        if (vertical)
            thumb = Rect(0, position, getWidth(), position + thumbLength);
        else
            thumb = Rect(position, 0, position + thumbLength, getHeight());
    }
    else
    {
        // An odd track is rounded up, 41 to 42, so thumbLength is never below trackLength here and
        // the drag case takes its branch without a division.
        thumbLength = trackLength + (trackLength & 1);
        noRoom = true;
    }
    return thumb;
}

// -------------------------------------------------------------- drawing

bool UBitmapScrollBar::draw(const Rect& update)
{
    UDrawPort port(this);
    drawInto(port, update);
    return true;
}

// Painting goes from back to front: track, thumb, then arrows, so that the arrows cover whatever
// reaches into their areas.
void UBitmapScrollBar::drawInto(UDrawPort& port, const Rect& update)
{
    port.setClipRect(update);
    const int32 W = getWidth(), H = getHeight();
    trackLength = barLength() - 2 * capLength;
    // Too short for two full arrows: a bar of 30 with caps of 16 leaves -2. Each arrow is then
    // scaled into half of the bar, and track and thumb are dropped. onMouseDown reads compressed
    // to split its zones the same way.
    if (trackLength < 1)
    {
        compressed = true;
        if (vertical)
        {
            drawArrow(port, Rect(0, 0, W, H / 2), true);
            drawArrow(port, Rect(0, H / 2, W, H), false);
        }
        else
        {
            drawArrow(port, Rect(0, 0, W / 2, H), true);
            drawArrow(port, Rect(W / 2, 0, W, H), false);
        }
        return;
    }
    compressed = false;
    // An empty thumb makes drawTrack paint the track in one piece. getThumbRect is not called for
    // a disabled value, so noRoom and thumbLength keep their last state.
    if (!getValue()->isEnabled())
        drawTrack(port, Rect(), true, true);
    else
    {
        const Rect thumb = getThumbRect();
        if (!noRoom)
        {
            // With this bit the track picture runs on beneath the thumb. Without it the two parts
            // stop at the thumb's edges and the track picture is not painted behind the thumb.
            if (style & kTrackUnderThumb)
                drawTrack(port, thumb, true, true);
            else
            {
                drawTrack(port, thumb, true, false);
                drawTrack(port, thumb, false, false);
            }
            drawThumb(port, thumb);
        }
        else
            drawTrack(port, thumb, true, true);
    }
    if (capLength > 0)
    {
        if (vertical)
        {
            drawArrow(port, Rect(0, 0, W, capLength), true);
            drawArrow(port, Rect(0, H - capLength, W, H), false);
        }
        else
        {
            drawArrow(port, Rect(0, 0, capLength, H), true);
            drawArrow(port, Rect(W - capLength, 0, W, H), false);
        }
    }
}

void UBitmapScrollBar::drawArrow(UDrawPort& port, const Rect& r, bool decrement)
{
    UBitmap* arrow =
        piece(vertical ? (decrement ? kUpArrow : kDownArrow) : (decrement ? kLeftArrow : kRightArrow));
    if (!arrow || r.isEmpty()) return;
    const bool pressed = pressedPart == (decrement ? kDecrementArrow : kIncrementArrow);
    const int32 w = arrow->getWidth(), h = arrow->getHeight();
    Rect src;
    // For a picture 33 high the normal state is rows 0 to 16 and the pressed state rows 16 to 32;
    // the odd last row is left out so that both have the same size. The destination may be smaller
    // than the source, as on a compressed bar.
    if (vertical)
        src = pressed ? Rect(0, h / 2, w, 2 * (h / 2)) : Rect(0, 0, w, h / 2);
    else
        src = pressed ? Rect(w / 2, 0, 2 * (w / 2), h) : Rect(0, 0, w / 2, h);
    if (!src.isEmpty()) port.drawBitmapRect(arrow, src, r, transferMode);
}

void UBitmapScrollBar::drawPiece(UDrawPort& port, UBitmap* bitmap, const Rect& r)
{
    if (!bitmap || r.isEmpty()) return;
    // tile is the opposite of the constructor's stretch argument: when off, one copy of the
    // picture is scaled to the area; when on, copies are laid along the bar.
    if (!tile)
    {
        URect whole;
        bitmap->getRect(whole);
        if (!whole.isEmpty()) port.drawBitmapRect(bitmap, whole, r, transferMode);
    }
    else if (vertical)
        UBitmap::tileVertically(port, bitmap, URect(r), URect(r));
    else
        UBitmap::tileHorizontally(port, bitmap, URect(r), URect(r));
}

void UBitmapScrollBar::drawTrack(UDrawPort& port, const Rect& thumb, bool before, bool whole)
{
    const int32 W = getWidth(), H = getHeight();
    // The part named by before counts only when there is a thumb to stop at; in the other cases
    // the track is painted in one go.
    whole = whole || noRoom || (style & kTrackUnderThumb) || thumb.isEmpty();
    Rect track =
        vertical ? Rect(0, capLength, W, H - capLength + 1) : Rect(capLength, 0, W - capLength + 1, H);
    if (style & kEndPieces)
    {
        if (vertical)
        {
            UBitmap* top = piece(kVTopEnd);
            UBitmap* bottom = piece(kVBottomEnd);
            if (top) port.drawBitmap(top, Point(track.left, track.top), transferMode);
            const int32 end = heightOf(top);
            track.top += end;
            track.bottom -= end;
            // The -1 takes back the extra pixel in track.bottom. With H 200, a cap of 16 and a top
            // end of 4, track.bottom is 181 and the piece starts at 180, so 4 rows meet the arrow
            // at 184. The size of the first end piece is used at both ends, so the two pictures
            // need equal lengths.
            if (bottom) port.drawBitmap(bottom, Point(0, track.bottom - 1), transferMode);
        }
        else
        {
            UBitmap* left = piece(kHLeftEnd);
            UBitmap* right = piece(kHRightEnd);
            if (left) port.drawBitmap(left, Point(track.left, track.top), transferMode);
            const int32 end = widthOf(left);
            track.left += end;
            track.right -= end;
            if (right) port.drawBitmap(right, Point(track.right - 1, 0), transferMode);
        }
    }
    if (!whole)
    {
        // The conditional on the left yields the edge itself and not a copy, so the assignment
        // moves the far edge of the part before the thumb, or the near edge of the part after it.
        if (before)
            (vertical ? track.bottom : track.right) = vertical ? thumb.top : thumb.left;
        else
            (vertical ? track.top : track.left) = vertical ? thumb.bottom : thumb.right;
    }
    const int32 index = vertical ? kVTrack : kHTrack;
    if (bitmapCollection && index < bitmapCollection->count()) bitmapCollection->select(index);
    drawPiece(port, piece(index), track);
}

// The caps keep their own size and the middle fills the rest: a thumb of 50 with caps of 6 has a
// middle of 38. A missing cap counts as 0, so the middle reaches that end.
void UBitmapScrollBar::drawThumb(UDrawPort& port, const Rect& thumb)
{
    Rect middle = thumb;
    if (vertical)
    {
        UBitmap* top = piece(kVTopCap);
        UBitmap* bottom = piece(kVBottomCap);
        if (top) port.drawBitmap(top, Point(thumb.left, thumb.top), transferMode);
        if (bottom)
            port.drawBitmap(bottom, Point(thumb.left, thumb.bottom - bottom->getHeight()), transferMode);
        middle.top += heightOf(top);
        middle.bottom -= heightOf(bottom);
        drawPiece(port, piece(kVMiddle), middle);
        return;
    }
    UBitmap* left = piece(kHLeftCap);
    UBitmap* right = piece(kHRightCap);
    if (left) port.drawBitmap(left, Point(thumb.left, thumb.top), transferMode);
    if (right) port.drawBitmap(right, Point(thumb.right - right->getWidth(), thumb.top), transferMode);
    middle.left += widthOf(left);
    middle.right -= widthOf(right);
    drawPiece(port, piece(kHMiddle), middle);
}

bool UBitmapScrollBar::redrawRect(const Rect& r)
{
    if (!isVisible()) return false;
    if (isDeferredDrawing())
    {
        invalidRect(r);
        return true;
    }
    // Drawn at once and shown at once: a picture drawn into the window's
    // buffer alone would reach the screen only after the mouse loop, so the
    // window draws the area and presents it while the button is held.
    UWindow* window = isAttached() ? getWindow() : nullptr;
    if (!window) return draw(r);
    // The area has to be marked before updateNow, which otherwise would have nothing of this bar
    // to paint.
    invalidRect(r);
    window->updateNow(false);
    return true;
}

// ---------------------------------------------------------------- input

bool UBitmapScrollBar::onMouseDown(const Point& where)
{
    UValue* v = getValue();
    const int32 r = getRange();
    const int32 W = getWidth(), H = getHeight();
    // On a compressed bar each arrow answers for half the length, matching drawInto: 30 / 2 + 0.5
    // gives 15.
    const int32 a =
        compressed ? scrollBarTruncated(static_cast<float>(barLength()) / 2.0f + 0.5f) : capLength;
    const Rect decrementZone = vertical ? Rect(0, 0, W, a) : Rect(0, 0, a, H);
    const Rect incrementZone = vertical ? Rect(0, H - a, W, H) : Rect(W - a, 0, W, H);
    // Renews noRoom and thumbLength for the hit test below, while compressed and trackLength come
    // from the last drawInto.
    Rect thumb = getThumbRect();
    if (!v->isEnabled()) return true;

    // Up and down refer to the value and not to the screen: the up arrow of a vertical bar selects
    // kLineDown, which lowers the value.
    enum Mode
    {
        kDrag,
        kLineDown,
        kLineUp,
        kPageDown,
        kPageUp
    };
    // These three project points and rectangles onto the bar's axis, so the rest of the method
    // needs no case for the orientation.
    auto along = [this](const Point& p) { return vertical ? p.y : p.x; };
    auto start = [this](const Rect& t) { return vertical ? t.top : t.left; };
    auto end = [this](const Rect& t) { return vertical ? t.bottom : t.right; };
    Mode mode;
    int32 grab = 0;
    int32 part;
    // With no room the thumb rectangle is the whole view, so without the noRoom test every press
    // would start a drag.
    if (!compressed && !noRoom && thumb.pointInside(where))
    {
        mode = kDrag;
        // The distance from the thumb's start to the press point is kept through the drag, so the
        // thumb does not jump to the pointer.
        grab = along(where) - start(thumb);
        part = kThumb;
    }
    else if (decrementZone.pointInside(where))
    {
        mode = kLineDown;
        part = kDecrementArrow;
    }
    else if (incrementZone.pointInside(where))
    {
        mode = kLineUp;
        part = kIncrementArrow;
    }
    else if (along(where) < start(thumb))
    {
        mode = kPageDown;
        part = kPageDecrement;
    }
    else
    {
        // With no room the thumb starts at 0, so a press on the bare track lands here; bound keeps
        // the result within the limits.
        mode = kPageUp;
        part = kPageIncrement;
    }
    pressedPart = part;

    // The loop runs the idle processing, which may close the window and
    // release the bar and its value.
    ControlTracking::Hold holdBar(this);
    ControlTracking::Hold holdValue(v);
    UWindow* window = getWindow();
    ControlTracking::Hold holdWindow(window);
    if (window) window->notifyMessage(vertical ? "VerticalScroll" : "HorizontalScroll");
    const int32 min = v->getMin();
    int32 value = v->getValue();
    int32 lastSet = value;
    int64 delay = kFirstRepeat;
    Point mouse = where;
    for (;;)
    {
        // Taken at the start of the pass, so the time spent on updating and drawing counts toward
        // the repeat delay.
        const int64 t0 = UController::getSystemTime();
        const int32 coordinate = along(mouse);
        const Rect oldThumb = thumb;
        switch (mode)
        {
        case kPageDown:
            value -= pageStep;
            break;
        case kPageUp:
            value += pageStep;
            break;
        case kLineUp:
            value += lineStep;
            break;
        case kLineDown:
            value -= lineStep;
            break;
        case kDrag:
            pressedPart = kThumb;
            // Inverts getThumbRect: a thumb start of 46 with a cap of 16, a range of 150 and 150
            // pixels of travel gives back 30. Without travel the divisor would be 0 or less, so
            // the middle of the range is used.
            if (trackLength <= thumbLength)
                value = min + r / 2;
            else
                value = scrollBarTruncated(static_cast<float>(coordinate - grab - capLength) *
                                               static_cast<float>(r) /
                                               static_cast<float>(trackLength - thumbLength) +
                                           static_cast<float>(min) + 0.5f);
            break;
        }
        // Clamped here too, so that a held arrow at the end stops sending.
        value = v->bound(value);
        if (value != lastSet)
        {
            v->setValueAndUpdate(value);
            // Must follow setValueAndUpdate, because getThumbRect reads the position from the
            // value.
            thumb = getThumbRect();
            lastSet = value;
        }
        ControlTracking::idleStep();
        mouse = ControlTracking::mouseIn(this);
        if (mode != kDrag)
        {
            const int32 now = along(mouse);
            const int32 edge = mode == kPageDown ? start(thumb) : end(thumb);
            const int32 oldEdge = mode == kPageDown ? start(oldThumb) : end(oldThumb);
            const bool crossedByMouse = (coordinate < edge) != (now < edge);
            // Tells whether the step carried the thumb's edge past the pointer. Paging up with the
            // pointer at 100, a thumb of 50 to 80 moves to 80 to 110: its end was below 100 and
            // now is not, so paging turns into a drag with a grab of 20.
            const bool crossedByThumb = (oldEdge < now) != (edge < now);
            if (!noRoom && (crossedByMouse || crossedByThumb) && (mode == kPageDown || mode == kPageUp))
            {
                pressedPart = kThumb;
                mode = kDrag;
                grab = now - start(thumb);
            }
        }
        redrawRect(Rect(0, 0, W, H));
        if (mode != kDrag)
        {
            // Letting go of the button ends the wait at once. A drag skips the wait and follows
            // the pointer on each pass.
            while (ControlTracking::mouseStillDown() && UController::getSystemTime() - t0 < delay)
                ControlTracking::idleStep();
            delay = kRepeat;
            mouse = ControlTracking::mouseIn(this);
        }
        // Tested at the end of the pass, so even the shortest click makes one step.
        if (!ControlTracking::mouseStillDown()) break;
    }
    // Cleared before the last repaint, so that an arrow is shown in its normal state again.
    pressedPart = kNone;
    redrawRect(Rect(0, 0, W, H));
    if (window) window->notifyMessage("ScrollDone");
    return true;
}

bool UBitmapScrollBar::notify(FMessage& message)
{
    if (!message.isMessage("Wheel")) return UControl::notify(message);
    UValue* v = getValue();
    // The message counts as handled although nothing changes, so it does not reach UControl.
    if (!v->isEnabled() || v->getKind() == 1) return true;
    int64 d = message.getInt("Distance");
    if (v->getKind() == 4) d = -d;
    // The two reversals cancel out on a vertical bar whose value is of kind 4.
    if (vertical) d = -d;
    // Wide ranges move by a share of the normalized span: a distance of 3 moves 0.03, or 0.006
    // with Shift. Ranges up to 149 move by a single step, whatever the size of the distance.
    if (getRange() > 149)
    {
        const bool fine = (UController::instance().getModifiers() & UController::kShift) != 0;
        const double n = std::clamp(double(v->getNormalized()) + double(d) * (fine ? 0.002 : 0.01), 0.0, 1.0);
        v->setNormalized(static_cast<float>(n));
        v->setValueAndUpdate(v->getValue());
    }
    else if (d < 0)
        v->decrement();
    else
        v->increment();
    return true;
}
