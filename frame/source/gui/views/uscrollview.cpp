/*
 * Shows a content view through a client view and keeps the content's place, two position values
 * and the optional bars in step. Scrolling runs one way: a wheel turn, a drag, a bar or a step
 * method changes a value, the value tells the scroll view, and `moveContent` shifts the content by
 * the difference, copying pixels where it can. Sizing runs the other way: a changed client or
 * content leads to `updateScrollBars`, which adds or removes automatic bars and has the value
 * ranges computed anew. Frames are in pixels, while a value counts units of `hStep` or `vStep`
 * pixels when that step is positive, so code passing between the two must convert. Last comes the
 * helper that scrolls the enclosing view while a drag nears or passes its edge.
 */
#include "gui/views/uscrollview.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/utrackingpass.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cmath>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

int32 barWidth()
{
    return UScheme::getDefault()->getMetric(UScheme::kScrollBarWidth);
}

// Used after a scroll, when a mouse that has not moved may lie over other content. Without a
// messenger or an application nothing is posted.
void postMouseMove()
{
    FMessenger* messenger = FMessenger::instance();
    CmObject* application = UController::instance().getApplication();
    if (!messenger || !application) return;
    messenger->postMessage(application, new FMessage("triggerMouseMove"), true);
}

// True only when an editor below the scroll view really lost its focus; `moveContent` uses the
// result to decide whether the window must draw before pixels are copied.
bool endActiveTextEditInside(UView* scrollView)
{
    UController& controller = UController::instance();
    auto* editor = static_cast<UView*>(controller.getActiveTextEditor());
    if (!editor || !editor->isDescendantOf(scrollView)) return false;
    editor->onFocusOut();
    controller.setFocusView(nullptr);
    return true;
}

// The value "set and told": the change is an edit of the user's.
void setAndTell(UValue* value, int32 number)
{
    // The number is limited to the value's range first, so callers may pass a raw target that lies
    // beyond either end.
    value->editValue(value->bound(number));
}

} // namespace

// ---------------------------------------------------------------- scroll view

UScrollView::UScrollView(const Rect& frameRect, UView* contentView, uint64 styleBits, int32 header)
    : UView(frameRect), style(styleBits)
{
    construct(contentView, header);
}

// `construct` does not run here, so no client, values or bars are made; the null tests in the
// other methods cover this state.
UScrollView::UScrollView() = default;

UScrollView::UScrollView(const UScrollView& other)
    : UView(other), style(other.style), contentUnderFrame(other.contentUnderFrame),
      headerHeight(other.headerHeight), barInsets(other.barInsets), hStep(other.hStep), vStep(other.vStep),
      hWheelStep(other.hWheelStep), vWheelStep(other.vWheelStep)
{
}

// The order matters: the header height and the size rectangle come before the client's rectangle
// is computed, and the values exist before the bars that are bound to them.
void UScrollView::construct(UView* contentView, int32 header)
{
    // Only -1 asks for the scheme's height; any other number, 0 included, is taken as given.
    headerHeight = header == -1 ? UScheme::getDefault()->getMetric(UScheme::kColumnHeaderHeight) : header;
    URect size;
    // Called for its effect on `contentRect`, which `getClientRect` may read; `size` itself is not
    // used further.
    updateSizeRect(size);
    client = new UScrollClient(getClientRect(), this);
    client->setAttachment(static_cast<uint16>(kAttachAll));
    content = contentView;
    if (content) client->addView(content);
    addView(client);
    hValue = new UScrollValue;
    vValue = new UScrollValue;
    hValue->addDependent(this);
    vValue->addDependent(this);
    if (style & kHorizontalBar) hBar = createBar(false);
    if (style & kVerticalBar) vBar = createBar(true);
    updateScrollBars();
}

UScrollView::~UScrollView()
{
    // Takes this view off both values' dependents and gives up its references, so neither value
    // can tell a view that is gone. With both slots empty the call does not go on to update the
    // bars.
    setScrollValues(nullptr, nullptr);
    if (header) header->releaseRef();
    if (contentBrush) contentBrush->releaseRef();
}

// The view keeps a copy, so later changes to the caller's brush do not show here. Null returns to
// the scheme's brush, which the client picks when no content brush is set.
void UScrollView::setContentBrush(const UBrush* brush)
{
    if (contentBrush) contentBrush->releaseRef();
    contentBrush = brush ? new UBrush(*brush) : nullptr;
    if (client) client->invalidate();
}

void UScrollView::setScrollValues(UValue* horizontal, UValue* vertical)
{
    auto replace = [this](UValue*& slot, UValue* given, UControl* bar)
    {
        // The value already in place needs nothing: it keeps its one reference and its one
        // dependency.
        if (slot == given) return;
        // The new value is retained and listened to before the old one is let go. Null empties the
        // slot, but the bar is not rebound and keeps the value it had.
        if (given)
        {
            given->retain();
            given->addDependent(this);
        }
        if (slot)
        {
            slot->removeDependent(this);
            slot->releaseRef();
        }
        slot = given;
        if (bar && given) bar->setValue(given);
    };
    replace(hValue, horizontal, hBar);
    replace(vValue, vertical, vBar);
    if (hValue || vValue) updateScrollBars();
}

// A positive step makes the value count units of that many pixels; zero or less leaves it in
// pixels. The ranges depend on this, so they are computed again.
void UScrollView::setSteps(int32 horizontal, int32 vertical)
{
    hStep = horizontal;
    vStep = vertical;
    updateScrollBars();
}

void UScrollView::setContentView(UView* view)
{
    // The old content is removed and released only while it is still the client's child; content
    // that was taken out elsewhere is not touched.
    if (content && client && client->indexOfSubView(content) >= 0)
    {
        client->removeView(content);
        content->releaseRef();
    }
    content = view;
    // Index 0 matters: the client's `onSize` takes its first subview to be the content.
    if (content && client) client->insertView(0, content);
    updateScrollBars();
}

void UScrollView::setHeaderView(UView* view)
{
    // Without the header style no room is reserved above the client, so the call is ignored.
    if (!(style & kHeader)) return;
    if (header)
    {
        if (indexOfSubView(header) >= 0) removeView(header);
        header->releaseRef();
    }
    header = view;
    if (header)
    {
        header->retain();
        addView(header);
    }
}

void UScrollView::setBarInsets(const Rect& insets)
{
    barInsets = insets;
    if (hBar) placeBar(false, false);
    if (vBar) placeBar(true, false);
    updateScrollBars();
}

URect& UScrollView::updateSizeRect(URect& out)
{
    // The base's would take the border back whenever the view is added or
    // resized: the client, sized inside it, then lay over the frame's top
    // and left and left its bottom corner showing.
    const int32 border = (style & kFrame) ? 2 : (style & kBorder) ? 1 : 0;
    // With the two-pixel frame, a view 100 by 80 gets the rectangle 2, 2, 98, 78; with the plain
    // border it gets 1, 1, 99, 79.
    contentRect = URect(border, border, frame.getWidth() - border, frame.getHeight() - border);
    out = contentRect;
    return out;
}

void UScrollView::setContentUnderFrame(bool under)
{
    if (under == contentUnderFrame) return;
    contentUnderFrame = under;
    if (!client) return;
    client->setFrameRect(getClientRect(), true);
    updateScrollBars();
}

URect UScrollView::getClientRect()
{
    // The header's room is reserved by the style alone, whether or not a header view has been set.
    URect r(0, (style & kHeader) ? headerHeight : 0, getWidth(), getHeight());
    if (style & kVerticalBar) r.right -= barWidth();
    if (style & kHorizontalBar) r.bottom -= barWidth();
    if (contentUnderFrame && !(style & kHeader))
    {
        // The size rectangle's corner lies at the frame's room: the client's
        // parts beyond it are clipped there.
        r.top -= contentRect.top;
        // With a size rectangle from 2 to 98 in a frame 100 wide, the left edge goes to -2 and,
        // without a vertical bar, the right edge moves out by 2. A side that holds a bar stays
        // where it is.
        r.left -= contentRect.left;
        if (!(style & kVerticalBar)) r.right += frame.getWidth() - contentRect.right;
        if (!(style & kHorizontalBar)) r.bottom += frame.getHeight() - contentRect.bottom;
    }
    return r;
}

// Also refreshes `cornerFlag`, so the result depends on where the view lies in its window. A bar
// whose style bit is missing gets a rectangle of no thickness at the edge.
URect UScrollView::getBarRect(bool vertical)
{
    const int32 metric = barWidth();
    cornerFlag = false;
    if (UWindow* window = getWindow(); window && (window->getStyle() & 0x800))
    {
        Point bottomRight(getWidth(), getHeight());
        toWindowCoords(bottomRight);
        // The flag means that the view's bottom right corner falls in the bar-sized square at the
        // window's corner. In a 400 by 300 window with bars 15 wide, that takes x above 385 and y
        // above 285. The bars then leave the square free even when the other bar is absent.
        cornerFlag =
            bottomRight.x > window->getWidth() - metric && bottomRight.y > window->getHeight() - metric;
    }
    URect r;
    if (!vertical)
    {
        r = URect(0, getHeight() - ((style & kHorizontalBar) ? metric : 0), getWidth(), getHeight());
        if (!(style & kVerticalBar) && !cornerFlag)
        {
            if (barInsets.right >= 1) r.right -= barInsets.right;
        }
        else
        {
            r.right -= metric;
            if (barInsets.right > 0) r.right -= barInsets.right;
        }
        if (barInsets.left > 0) r.left += barInsets.left;
        return r;
    }
    // The vertical bar starts below the header and stops short of the horizontal bar or the corner
    // square; the insets then shorten it further at each end.
    r = URect(getWidth() - ((style & kVerticalBar) ? metric : 0), (style & kHeader) ? headerHeight : 0,
              getWidth(), getHeight());
    if ((style & kHorizontalBar) || cornerFlag) r.bottom -= metric;
    if (barInsets.bottom > 0) r.bottom -= barInsets.bottom;
    if (barInsets.top > 0) r.top += barInsets.top;
    return r;
}

UControl* UScrollView::createBar(bool vertical)
{
    UValue* value = vertical ? vValue : hValue;
    if (value) value->setMax(10);
    UView* made = UScheme::getDefault()->createControl(UScheme::kScrollBar, getBarRect(vertical), nullptr,
                                                       vertical ? 1 : 0, value);
    // Any control the scheme makes for the kind serves: it is bound to the value.
    auto* bar = made && made->isA("UControl") ? static_cast<UControl*>(made) : nullptr;
    // A view that is no control is released and null returned. The style bit stays set, so callers
    // go by the pointer, not by the style, to learn whether a bar exists.
    if (!bar)
    {
        if (made) made->releaseRef();
        return nullptr;
    }
    // The value describes the content's current offset in units.
    if (value && client)
    {
        const int32 step = vertical ? vStep : hStep;
        const int32 offset = vertical ? client->getFrameRect().top : client->getFrameRect().left;
        value->setValue(step > 0 ? (step - offset) / step : -offset);
    }
    bar->setAttachment(static_cast<uint16>(vertical ? kAttachTop | kAttachRight | kAttachBottom
                                                    : kAttachLeft | kAttachRight | kAttachBottom));
    addView(bar);
    if (getWindow() && isVisible()) bar->attached(this);
    return bar;
}

// Does nothing for an absent bar, so callers may place both without asking which exist. With
// `accessoryStep` the rectangle may still grow before it is applied.
void UScrollView::placeBar(bool vertical, bool accessoryStep)
{
    UControl* bar = vertical ? vBar : hBar;
    if (!bar) return;
    URect r = getBarRect(vertical);
    if (accessoryStep && (style & kHideAccessories)) layoutAccessories(vertical, r);
    bar->setFrameRect(r, true);
}

// `bar` is both input and result: it arrives shortened by the insets and gets an inset's room back
// when the views there are hidden.
void UScrollView::layoutAccessories(bool vertical, URect& bar)
{
    // A bar of 59 pixels or less has no room for the small views in its
    // insets: they hide and the bar takes their place.
    constexpr int32 kShortBar = 59;
    auto length = [&] { return vertical ? bar.getHeight() : bar.getWidth(); };
    auto showWithin = [&](int32 from, int32 to, bool shown)
    {
        for (int32 i = 0; i < countSubViews(); ++i)
        {
            UView* view = getSubView(i);
            if (!view || view == client || view == hBar || view == vBar || view == header) continue;
            // Only the leading edge along the bar's direction is compared, so a view that starts
            // inside the inset and reaches past it still counts.
            const int32 at = vertical ? view->getFrameRect().top : view->getFrameRect().left;
            if (at < from || at >= to || view->isShown() == shown) continue;
            if (shown)
                view->show();
            else
                view->hide();
        }
    };
    const int32 startInset = vertical ? barInsets.top : barInsets.left;
    if (startInset >= 1)
    {
        const bool isLong = length() > kShortBar;
        showWithin(0, startInset, isLong);
        if (!isLong) (vertical ? bar.top : bar.left) = 0;
    }
    // The length is measured again because the start may just have grown. A horizontal bar from 20
    // to 70 with insets 20 and 30 is 50 long: the left views hide and it becomes 0 to 70. At 70 it
    // is long enough, so the views from 70 to 100 are shown.
    const int32 endInset = vertical ? barInsets.bottom : barInsets.right;
    if (endInset >= 1)
    {
        const bool isLong = length() > kShortBar;
        int32& end = vertical ? bar.bottom : bar.right;
        showWithin(end, end + endInset, isLong);
        if (!isLong) end += endInset;
    }
}

bool UScrollView::addScrollBars(uint32 low, uint32 high)
{
    // The style changes first because the bar and client rectangles are computed from it. When
    // both bars are added together, the horizontal one thus already leaves the corner free for the
    // vertical one.
    style |= (uint64(high) << 32) | low;
    bool created = false;
    if ((low & kHorizontalBar) && !hBar)
    {
        hBar = createBar(false);
        created = hBar != nullptr;
        // The other bar is placed again so that it gives up the corner to the new one.
        placeBar(true, false);
    }
    if ((low & kVerticalBar) && !vBar)
    {
        vBar = createBar(true);
        created |= vBar != nullptr;
        placeBar(false, false);
    }
    if (created)
    {
        // The client shrinks before the ranges are computed, because they are taken from its size.
        if (client) client->setFrameRect(getClientRect(), true);
        adjustScrollRanges();
    }
    // Runs only when this one flag is passed alone; the small views are then laid out at once, not
    // at the next resize.
    if (low == kHideAccessories && high == 0)
    {
        placeBar(false, true);
        placeBar(true, true);
    }
    return created;
}

// The bits are cleared even when no such bar exists; the result tells only whether a bar was taken
// away.
bool UScrollView::removeScrollBars(uint32 low, uint32 high)
{
    style &= ~((uint64(high) << 32) | low);
    // The frame is copied before the values go back to 0, because each value change may move the
    // content through `update`. The offsets below bring the copy to the origin on the axis that
    // loses its bar.
    URect copied = content ? content->getFrameRect() : URect();
    bool removedAny = false;
    auto drop = [this](UControl*& bar)
    {
        removeView(bar);
        bar->releaseRef();
        bar = nullptr;
    };
    if ((low & kHorizontalBar) && hBar)
    {
        if (hValue) hValue->setValue(0);
        copied.offset(-copied.left, 0);
        drop(hBar);
        placeBar(true, false);
        removedAny = true;
    }
    if ((low & kVerticalBar) && vBar)
    {
        if (vValue) vValue->setValue(0);
        copied.offset(0, -copied.top);
        drop(vBar);
        placeBar(false, false);
        removedAny = true;
    }
    if (removedAny)
    {
        if (client) client->setFrameRect(getClientRect(), true);
        if (content && client)
        {
            // The client has just grown, so content smaller than it is stretched to fill it: 290
            // wide in a client of 300 becomes 300. Larger content keeps its size.
            if (copied.getWidth() < client->getWidth()) copied.right = copied.left + client->getWidth();
            if (copied.getHeight() < client->getHeight()) copied.bottom = copied.top + client->getHeight();
            content->setFrameRect(copied, true);
        }
        adjustScrollRanges();
    }
    return removedAny;
}

void UScrollView::updateScrollBars()
{
    if (!content || !client) return;
    uint32 add = 0, remove = 0;
    const int32 contentWidth = content->getFrameRect().getWidth();
    const int32 contentHeight = content->getFrameRect().getHeight();
    if (style & kAutoHorizontalBar)
    {
        // The 16 pixels keep a bar from coming and going around one size. With a client 200 wide,
        // content of 216 adds no bar and 217 does; once there, the bar goes only when the content
        // is 200 or less.
        if (client->getWidth() < contentWidth - 16 && !hBar) add |= kHorizontalBar;
        if (client->getWidth() >= contentWidth && hBar) remove |= kHorizontalBar;
    }
    if (style & kAutoVerticalBar)
    {
        if (client->getHeight() < contentHeight - 16 && !vBar) add |= kVerticalBar;
        if (client->getHeight() >= contentHeight && vBar) remove |= kVerticalBar;
    }
    // A call that really adds or removes a bar has computed the ranges already, so it ends here.
    // If no bar could be made, the code falls through and the ranges are still brought up to date.
    if (add && addScrollBars(add, 0)) return;
    if (remove && removeScrollBars(remove, 0)) return;
    adjustScrollRanges();
}

// Turns the client and content sizes into each value's maximum, visible extent and steps. Style
// bits can leave either axis out, and its range is then not touched here.
void UScrollView::adjustScrollRanges()
{
    if (!content || !client) return;
    auto axis = [](UValue* value, int32 visible, int32 contentSize, int32 step)
    {
        if (!value) return;
        if (step > 0)
        {
            // The visible part is rounded down and the content up, so the last partial unit can be
            // reached. With step 16, a client of 200 and content of 1000 give 12 and 63 units:
            // page step 11 and maximum 51, which is 816 pixels and thus past the 800 needed. The
            // sum is 64 bits wide so that adding the step cannot overflow.
            visible /= step;
            contentSize = int32((int64(contentSize) + step - 1) / step);
        }
        // An empty client or content counts as one unit, so the extent is never 0 or negative.
        visible = std::max(visible, 1);
        contentSize = std::max(contentSize, 1);
        if (value->isA("UScrollValue"))
        {
            auto* scroll = static_cast<UScrollValue*>(value);
            // In pixels a line is a fifth of the visible part and a page nine tenths: 200 visible
            // pixels give 40 and 180. Below 5 pixels the division gives 0, which the setter raises
            // to 1.
            scroll->setLineStep(step > 0 ? 1 : visible / 5);
            scroll->setPageStep(visible - visible / 10);
            const int32 extent = std::min(visible, contentSize);
            scroll->setVisible(extent);
            scroll->setMax(contentSize - extent);
        }
        else
            value->setMax(visible < contentSize ? contentSize - visible : 0);
    };
    if (!(style & kOwnHorizontalRange))
        axis(hValue, client->getWidth(), content->getFrameRect().getWidth(), hStep);
    if (!(style & kOwnVerticalRange))
        axis(vValue, client->getHeight(), content->getFrameRect().getHeight(), vStep);
}

// The subject and the message are not looked at: `moveContent` compares both positions itself, so
// a notice about a range or an extent alone moves nothing.
void UScrollView::update(CmObject*, int32)
{
    moveContent();
}

// Works from the values to the content's frame, then brings the screen up to date by the cheapest
// way the window's state and the style allow.
void UScrollView::moveContent()
{
    if (!content || !client) return;
    // The last positions are kept in pixels, so that a value in units of
    // several pixels compares with the same measure it is applied in.
    int32 dx = 0, dy = 0;
    const URect& contentFrame = content->getFrameRect();
    if (hValue)
    {
        const int32 position = hStep > 0 ? hValue->getValue() * hStep : hValue->getValue();
        if (position != lastH)
        {
            // Stored before anything moves, so a nested notice for the same position finds no
            // difference and does not move the content twice.
            lastH = position;
            // A scrolled content lies at minus its position, so the sum is the distance still to
            // go. With the left edge at -30 and a position of 50, `dx` is 20 and the content moves
            // left to -50.
            dx = position + contentFrame.left;
        }
    }
    if (vValue)
    {
        const int32 position = vStep > 0 ? vValue->getValue() * vStep : vValue->getValue();
        if (position != lastV)
        {
            lastV = position;
            dy = position + contentFrame.top;
        }
    }
    if (dx == 0 && dy == 0)
    {
        postMouseMove();
        return;
    }
    UWindow* window = getWindow();
    const bool shown = window && isVisible();
    const bool locked = window && window->isDeferredDrawing();
    if (dx != 0 && header && (style & kHeaderScrolls))
    {
        // What is waiting to be drawn is drawn at the old place before the header's frame changes.
        if (shown && !locked) window->drawNow(false);
        URect r = header->getFrameRect();
        r.offset(-dx, 0);
        header->setFrameRect(r, false);
        header->invalidate();
    }
    // The edit is ended even without a window. If one ended, the window draws before the pixel
    // copy, so that stale pixels of the editor are not carried along.
    if (!(style & kKeepTextEdit) && endActiveTextEditInside(this) && window && !locked) window->drawNow(true);
    URect moved = contentFrame;
    moved.offset(-dx, -dy);
    // What the content draws while it moves (on a notice its move sends) is
    // already at the new place, and the pixel copy below would shift it once
    // more: it waits as an invalid area, drawn after the copy.
    if (shown && !locked) window->setUpdateLocked(true);
    content->setFrameRect(moved, false);
    if (shown && !locked) window->setUpdateLocked(false);
    // Out of sight only the frame has to be right; there are no pixels to move.
    if (!shown) return;
    // Under deferred drawing the screen may not match the frames, so no pixels are copied and the
    // whole client is left to the later draw.
    if (locked)
        client->invalidate();
    else if (style & kNeverMovePixels)
    {
        client->invalidate();
        window->drawNow(true);
    }
    else
    {
        URect clientLocal;
        client->getLocalRect(clientLocal);
        URect shifted = clientLocal;
        shifted.offset(dx, dy);
        // Pixels can be kept only where the old and new places overlap. With a client 100 high, a
        // move of 30 leaves 70 rows to copy; a move of 100 or more leaves none, and the whole
        // client is drawn.
        if (!shifted.bound(clientLocal))
        {
            client->invalidate();
            window->drawNow(true);
        }
        else
        {
            URect visible;
            if (client->getVisibleRect(visible))
            {
                UDrawPort port(client);
                port.scrollRect(visible, Point(-dx, -dy));
            }
            window->drawNow(true);
        }
    }
    postMouseMove();
}

bool UScrollView::notify(FMessage& message)
{
    if (message.isMessage("Wheel"))
    {
        const int32 modifiers = UController::instance().getModifiers();
        const int64 distance = message.getInt("Distance");
        // Any one of these turns the wheel sideways: Shift or Command, the style, or the message's
        // own axis.
        const bool horizontal = (modifiers & (UController::kShift | UController::kCommand)) ||
                                (style & kWheelHorizontal) || message.getInt("Axis") == 2;
        UValue* value = horizontal ? hValue : vValue;
        // An axis without a value still uses up the message, so the wheel is not passed on to the
        // content.
        if (!value) return true;
        const int32 step = horizontal ? hStep : vStep;
        const int32 wheel = horizontal ? hWheelStep : vWheelStep;
        int64 units;
        if (wheel > 0)
            units = step >= 1 ? wheel / step : wheel;
        else
        {
            const int32 size = horizontal ? (client ? client->getWidth() : getWidth())
                                          : (client ? client->getHeight() : getHeight());
            // Without a wheel step one notch moves a fifth of the client: 60 for a height of 300
            // in pixels, or 3 units with a step of 20.
            units = (step > 0 ? size / step : size) / 5;
            // Horizontally the automatic step runs the other way.
            if (horizontal) units = -units;
        }
        // A positive distance lowers the position when `units` is positive. The sum is kept in 64
        // bits and limited before the cast, so a large distance stops at the end of the range and
        // does not wrap.
        const int64 target = int64(value->getValue()) - units * distance;
        setAndTell(value, static_cast<int32>(std::clamp<int64>(target, INT32_MIN, INT32_MAX)));
        return true;
    }
    // A context menu request is refused rather than passed down to the content; other messages are
    // the content's to answer.
    if (!content || message.isMessage("ContextMenu")) return false;
    return content->notify(message);
}

// Drags the content with the mouse while the button is held. Clicks without the tested button bit
// take the usual way through `UView`.
bool UScrollView::onMouseDown(const Point& where)
{
    UController& controller = UController::instance();
    if (!(controller.getClickButtons() & 2)) return UView::onMouseDown(where);
    UWindow* window = getWindow();
    if (!window) return false;
    // A pass may close the window: keep both until the loop is done.
    retain();
    window->retain();
    window->notifyMessage("WillScroll");
    const Point start = where;
    const int32 startH = hValue ? hValue->getValue() : 0;
    const int32 startV = vValue ? vValue->getValue() : 0;
    UCursor* saved = controller.getCursor();
    CmObject* savedOwner = controller.getCursorOwner();
    setCursor(5);
    Point last = start;
    UCarbonEventHandler::instance().retainIdleTimer();
    // Ends early when the window is disposed of or the view leaves it, since either can happen
    // inside a tracking pass.
    while (!window->isDisposed() && getWindow() == window)
    {
        Point now;
        getMousePosition(now);
        if (now != last)
        {
            // Computed from the press, not from the last pass, so movement beyond the range does
            // not build up an error. Pressed at 100 with the value at 80, a mouse at 130 gives 50:
            // the content follows the mouse down.
            if (vValue) setAndTell(vValue, start.y - now.y + startV);
            if (hValue) setAndTell(hValue, start.x - now.x + startH);
            last = now;
        }
        // Tested after the position is applied, so the place where the button was released still
        // counts.
        if (UView::getButtonState() == 0) break;
        UTrackingPass::run();
    }
    // Pairs with the retain before the loop; there is no return between them.
    UCarbonEventHandler::instance().releaseIdleTimer();
    controller.setCursor(saved, savedOwner);
    if (!window->isDisposed()) window->notifyMessage("ScrollDone");
    window->releaseRef();
    // The view's own reference goes last, as this may destroy it; no member may be used after it.
    releaseRef();
    return true;
}

bool UScrollView::onSize(const Rect& oldContent)
{
    UView::onSize(oldContent);
    UWindow* window = getWindow();
    if (!window)
    {
        updateScrollBars();
        return true;
    }
    // The earlier state is put back at the end, so a caller that had already locked updates stays
    // locked.
    const bool wasLocked = window->isUpdateLocked();
    window->setUpdateLocked(true);
    updateScrollBars();
    if (hBar || vBar)
    {
        placeBar(false, true);
        placeBar(true, true);
        if (hBar && vBar)
        {
            URect local;
            getLocalRect(local);
            URect square(local.right - barWidth(), local.bottom - barWidth(), local.right, local.bottom);
            if (style & kFrame)
            {
                square.right += 2;
                square.bottom += 2;
            }
            // The square between the bars belongs to neither. When the view grows, the old square
            // must be cleared too: from 200 to 230 wide with bars of 15, the left edge moves from
            // 215 to 185, which covers the old place at 185 to 200.
            if (local.getWidth() > oldContent.right - oldContent.left)
                square.left -= local.getWidth() - (oldContent.right - oldContent.left);
            if (local.getHeight() > oldContent.bottom - oldContent.top)
                square.top -= local.getHeight() - (oldContent.bottom - oldContent.top);
            invalidRect(square);
        }
    }
    window->setUpdateLocked(wasLocked);
    return true;
}

bool UScrollView::drawBackground(const Rect&)
{
    if (!(style & (kFrame | kBorder))) return true;
    // The frame lies outside the size rectangle, around the whole view: draw
    // in frame coordinates, not at the area to draw (a part's edges).
    UDrawPort port(this);
    port.prepare();
    URect r(0, 0, frame.getWidth(), frame.getHeight());
    // The scheme has no frame with a size-box mark yet: the sunken frame
    // lines stand for the two-pixel frame, the list frame for the border.
    if (style & kFrame)
        UScheme::getDefault()->drawFrameLines(&port, r, false);
    else
    {
        // The scheme draws the list frame 2 px inside the rectangle it is
        // given, which would put the line under the client.
        r.inset(-2, -2);
        UScheme::getDefault()->drawListFrame(&port, r, true);
    }
    return true;
}

bool UScrollView::redrawRect(const Rect& r)
{
    if (!isVisible()) return true;
    if (isDeferredDrawing()) return invalidRect(r);
    {
        UDrawPort port(this);
        if (!(style & kNoRedrawFill))
        {
            // The client's brush is preferred, so the parts of the scroll view outside the client
            // match the ground behind the content.
            UBrush* brush = client ? client->getBackgroundBrush() : getBackgroundBrush();
            if (brush) port.setBrush(*brush);
            port.fillRect(r);
        }
        draw(r);
    }
    // The drawing port has left its scope by now, so it is finished before the area is presented.
    presentDrawnArea(r);
    return true;
}

bool UScrollView::scrollByStep(int32 direction, bool)
{
    // -1 and 1 act on the horizontal value and every other nonzero number on the vertical one; the
    // sign gives the way, so -2 goes up. The same holds for `scrollByPage`.
    UValue* value = (direction == -1 || direction == 1) ? hValue : vValue;
    if (!value || !value->isA("UScrollValue") || direction == 0) return false;
    auto* scroll = static_cast<UScrollValue*>(value);
    const int32 before = scroll->getValue();
    const int32 step = scroll->getLineStep();
    scroll->setValue(direction < 0 ? before - step : before + step);
    // The position is read back because limits or a snapper may have kept it in place; false means
    // that no scrolling happened.
    return scroll->getValue() != before;
}

bool UScrollView::scrollByPage(int32 direction, bool)
{
    UValue* value = (direction == -1 || direction == 1) ? hValue : vValue;
    if (!value || !value->isA("UScrollValue") || direction == 0) return false;
    auto* scroll = static_cast<UScrollValue*>(value);
    const int32 before = scroll->getValue();
    const int32 step = scroll->getPageStep();
    scroll->setValue(direction < 0 ? before - step : before + step);
    return scroll->getValue() != before;
}

void UScrollView::scrollTo(int32 x, int32 y)
{
    // Takes pixels and rounds down to whole units: x 50 with a step of 16 gives 3, which shows the
    // content from pixel 48.
    if (hValue) hValue->setValue(hStep > 0 ? x / hStep : x);
    if (vValue) vValue->setValue(vStep > 0 ? y / vStep : y);
}

bool UScrollView::paceAutoScroll(double fraction)
{
    const int64 now = UController::getSystemTime();
    // A negative last time means that no step was taken yet, so the first call passes at once.
    if (lastAutoScroll >= 0 && now - lastAutoScroll < autoScrollInterval) return false;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // The wait is fixed when a step is allowed: 500 ms for a fraction of 0, 275 for 0.5 and 50 for
    // 1. A mouse that moves further out shortens only the wait after the next step.
    autoScrollInterval = int64(50 + 450 * (1 - fraction));
    lastAutoScroll = now;
    return true;
}

// ---------------------------------------------------------------- client

UScrollClient::UScrollClient(const Rect& frameRect, UScrollView* scrollView)
    : UView(frameRect), owner(scrollView)
{
}

UBrush* UScrollClient::getBackgroundBrush()
{
    if (owner && owner->contentBrush) return owner->contentBrush;
    // This is the scheme's own brush, shared with its other users; the cast only fits the return
    // type, so callers must not change it.
    return const_cast<UBrush*>(&UScheme::getDefault()->getBrush(22));
}

bool UScrollClient::draw(const Rect& update)
{
    const uint64 style = owner ? owner->getStyle() : 0;
    UView* content = owner ? owner->getContentView() : nullptr;
    if ((style & UScrollView::kFillAroundContent) && content)
    {
        UDrawPort port(this);
        port.setBrush(*getBackgroundBrush());
        URect local;
        getLocalRect(local);
        const URect& c = content->getFrameRect();
        // Fills just the strips that the content leaves uncovered, so the content's own area is
        // not painted twice. Without content this branch is skipped and the plain fill below
        // applies.
        if (c.left > local.left) port.fillRect(URect(local.left, local.top, c.left, local.bottom));
        if (c.top > local.top) port.fillRect(URect(local.left, local.top, local.right, c.top));
        if (c.right < local.right) port.fillRect(URect(c.right, local.top, local.right, local.bottom));
        if (c.bottom < local.bottom) port.fillRect(URect(local.left, c.bottom, local.right, local.bottom));
    }
    else if (!(style & UScrollView::kTransparentClient))
    {
        UDrawPort port(this);
        port.setBrush(*getBackgroundBrush());
        port.fillRect(update);
    }
    return UView::draw(update);
}

bool UScrollClient::redrawRect(const Rect& r)
{
    if (!isVisible()) return true;
    if (isDeferredDrawing()) return invalidRect(r);
    if (!owner) return true;
    // A transparent client paints no ground of its own, so drawing it alone would leave old pixels
    // behind. The whole client is invalidated and the window draws, unless updates were already
    // locked; then the area waits.
    if (owner->getStyle() & UScrollView::kTransparentClient)
    {
        UWindow* window = getWindow();
        if (!window) return true;
        const bool wasLocked = window->isUpdateLocked();
        window->setUpdateLocked(true);
        invalidate();
        window->setUpdateLocked(wasLocked);
        if (!wasLocked) window->drawNow(true);
        return true;
    }
    return UView::redrawRect(r);
}

bool UScrollClient::onSize(const Rect& oldContent)
{
    if (UView* content = getFirstSubView())
    {
        // Sent before the frame is read, so a size that the content gives itself in answer is the
        // one used below.
        FMessage message("UpdateSize");
        content->notify(message);
        const uint64 style = owner ? owner->getStyle() : 0;
        URect r = content->getFrameRect();
        // If both styles are set, following the height wins. Only the far edge changes, so the
        // scrolled position is kept.
        if (style & UScrollView::kContentFollowsHeight)
        {
            r.bottom = r.top + getHeight();
            content->setFrameRect(r, true);
        }
        else if (style & UScrollView::kContentFollowsWidth)
        {
            r.right = r.left + getWidth();
            content->setFrameRect(r, true);
        }
    }
    return UView::onSize(oldContent);
}

bool UScrollClient::setChildFrame(UView* child, const Rect& frameRect, bool redraw)
{
    child->setFrameRect(frameRect, redraw);
    // A child that changes size may need a bar or another range, so the owner checks after the new
    // frame is in place.
    if (owner) owner->updateScrollBars();
    return true;
}

bool UScrollClient::notify(FMessage& message)
{
    // Only a request that began on the client itself goes to the owner; one that began on the
    // content is refused here.
    if (message.isMessage("ContextMenu") && owner && message.getObject("BaseView") == this)
        return owner->notify(message);
    return false;
}

// ---------------------------------------------------------------- auto-scroll

void UScroller::reset()
{
    scrollView = nullptr;
    deltaX = deltaY = 0;
    // -1 marks that no scroll has happened yet; `scroll` fills in the position from before its
    // first step on each axis.
    startX = startY = -1;
}

// Works out how far the nearest enclosing scroll view should move, in value units, without moving
// it. Call `scroll` only after a true result, because a false one can leave `deltaY` set when the
// horizontal axis was held back.
bool UScroller::computeScroll(const Point* given)
{
    deltaX = deltaY = 0;
    scrollView = nullptr;
    if (!view) return false;
    for (UView* a = view->getParent(); a && !scrollView; a = a->getParent())
        if (a->isA("UScrollView")) scrollView = static_cast<UScrollView*>(a);
    if (!scrollView) return false;
    URect visible;
    view->getVisibleRect(visible);
    Point mouse;
    if (given)
        mouse = *given;
    else
        view->getMousePosition(mouse);
    // The mouse counts as a box with the margin on each side, so scrolling starts before the
    // pointer reaches the edge.
    const URect grown(mouse.x - margin, mouse.y - margin, mouse.x + margin, mouse.y + margin);
    // False means that the pace forbids a step now, which ends the whole computation; true with a
    // delta of 0 means that this axis needs none.
    auto axis = [this, &visible, &grown](bool vertical, int32& delta) -> bool
    {
        const int32 visibleLow = vertical ? visible.top : visible.left;
        const int32 visibleHigh = vertical ? visible.bottom : visible.right;
        const int32 grownLow = vertical ? grown.top : grown.left;
        const int32 grownHigh = vertical ? grown.bottom : grown.right;
        if (grownLow >= visibleLow && grownHigh <= visibleHigh) return true;
        UValue* value = scrollView->getScrollValue(vertical);
        if (!value) return true;
        const int32 step = scrollView->getStep(vertical);
        const int32 current = step > 0 ? value->getValue() * step : value->getValue();
        int32 distance;
        int64 target;
        if (visibleLow <= grownLow)
        {
            // With a margin of 16, a visible height of 200 and the mouse at 210, the box ends at
            // 226 and the distance is 26.
            distance = grownHigh - visibleHigh;
            target = int64(current) + distance;
        }
        else
        {
            distance = visibleLow - grownLow;
            target = int64(current) - distance;
        }
        // Rounds to the nearest unit. From value 10 with a step of 10, a distance of 26 aims at
        // pixel 126, which becomes 13 and a delta of 3.
        if (step > 0) target = (target + step / 2) / step;
        const int32 currentUnits = value->getValue();
        if (value->isA("UScrollValue"))
        {
            // Every scroll value is paced, so that a drag held beyond the
            // edge scrolls at a readable rate; a snapper also rounds.
            auto* scroll = static_cast<UScrollValue*>(value);
            // The divisor is at least 1, so a margin of 0 does not divide by zero. A distance
            // beyond one margin gives a ratio above 1, which the gate limits.
            if (!scroll->allowAutoScrollStep(double(distance) / std::max(margin, 1))) return false;
            if (IScrollSnapper* snapper = scroll->getSnapper())
                target = snapper->snap(static_cast<int32>(target), target > currentUnits
                                                                       ? IScrollSnapper::kForward
                                                                       : IScrollSnapper::kBackward);
        }
        const int32 bounded =
            value->bound(static_cast<int32>(std::clamp<int64>(target, INT32_MIN, INT32_MAX)));
        // Taken after the limit, so at the end of the range the delta is 0 and the caller learns
        // that there is nothing left to scroll.
        delta = bounded - currentUnits;
        return true;
    };
    if (!axis(true, deltaY)) return false;
    if (!axis(false, deltaX)) return false;
    return deltaX != 0 || deltaY != 0;
}

void UScroller::scroll()
{
    if (!scrollView) return;
    if (deltaY != 0)
        if (UValue* value = scrollView->getScrollValue(true))
        {
            // Kept over all later steps until `reset`, so the position from before the drag's
            // first scroll stays known.
            if (startY == -1) startY = value->getValue();
            setAndTell(value, value->getValue() + deltaY);
        }
    if (deltaX != 0)
        if (UValue* value = scrollView->getScrollValue(false))
        {
            if (startX == -1) startX = value->getValue();
            setAndTell(value, value->getValue() + deltaX);
        }
    // Flushes waiting change notices now, so that the content has moved before the caller goes on
    // with the drag.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred();
}
