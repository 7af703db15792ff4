/*
 * Moves a boundary between two groups of views: the far edge of those before it and the near edge
 * of those after it shift by the same amount as the separator itself. moveBy() makes these moves,
 * whether for a drag, a resize, a reset or stored attributes, and checks no minimum sizes;
 * onMouseDown() and onSize() work out the limits beforehand. The dragging style bit and `applying`
 * make onSize() ignore frame changes that a move itself causes. Chained horizontal separators
 * carry those above them along. Linked views are held as plain pointers, so a view has to be
 * unlinked with removeLinkedView() before it is destroyed.
 */
#include "gui/layout/useparatorview.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/utrackingpass.h"
#include "gui/views/uwindow.h"

#include <algorithm>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Only one chain of separators moves at a time.
bool movingChain = false;

// Inverted pixels on the window, put back by inverting them again.
class InvertedOutline : public USeparatorView::Outline
{
public:
    InvertedOutline(UWindow* window, const URect& rect) : window(window), rect(rect) { invert(); }
    void moveBy(int32 dx, int32 dy) override
    {
        // The first inversion restores the pixels at the old place, so it has to come before the
        // offset; the second marks the new place.
        invert();
        rect.offset(dx, dy);
        invert();
    }
    void hide() override
    {
        // Inverting a second time would bring the outline back, so a repeated hide() does nothing.
        if (shown) invert();
        shown = false;
    }

private:
    void invert()
    {
        UDrawPort port(window);
        port.invertRect(rect);
    }
    UWindow* window;
    URect rect;
    bool shown = true;
};

USeparatorView::OutlineMaker& outlineMaker()
{
    static USeparatorView::OutlineMaker maker;
    return maker;
}

} // namespace

QUIVRA_OPTIONAL_SEAM(uSeparatorViewSetOutlineMakerSeam, "USeparatorView::setOutlineMaker", "frame_gui");

void USeparatorView::setOutlineMaker(OutlineMaker maker)
{
    // Must be read before the move below, which may leave `maker` empty.
    uSeparatorViewSetOutlineMakerSeam.setInstalled(maker != nullptr);
    outlineMaker() = std::move(maker);
}

USeparatorView::USeparatorView()
{
    setKeepsState(true);
}

// The linked views are not copied: a copy keeps the limits, style and picture but moves nothing
// besides itself until views are added to it.
USeparatorView::USeparatorView(const USeparatorView& other)
    : UView(other), style(other.style), minBefore(other.minBefore), minAfter(other.minAfter),
      defaultPosition(other.defaultPosition), bitmap(other.bitmap)
{
    if (bitmap) bitmap->retain();
}

USeparatorView::USeparatorView(UView* a, UView* b, int32 styleBits, UBitmap* picture)
    : style(styleBits), bitmap(picture)
{
    if (bitmap) bitmap->retain();
    setKeepsState(true);
    if (style & kDoubleClickResets)
    {
        const char16* text = u"Reset Position with a Double Click";
        if (UTranslator* translator = UTranslator::global()) text = translator->translate(text);
        setToolTip(text);
    }
    setSizeFollows(true);
    // Without both views nothing is linked and no frame is worked out here.
    if (!a || !b) return;
    before.push_back(a);
    after.push_back(b);
    const bool horizontal = isHorizontal();
    URect rA = a->getFrameRect();
    URect rB = b->getFrameRect();
    if (style & kMinAfterFromBefore)
        minAfter = rA.getWidth();
    else if (style & kMinBeforeFromAfter)
        minBefore = rB.getWidth();
    const int32 thickness = (style & kThin) ? 3 : 5;

    uint16 nearSide, farSide;
    if (horizontal)
    {
        nearSide = uint16(kAttachLeft | kAttachTop | kAttachRight);
        farSide = uint16(kAttachLeft | kAttachRight | kAttachBottom);
    }
    else
    {
        nearSide = uint16(kAttachLeft | kAttachTop | kAttachBottom);
        farSide = uint16(kAttachTop | kAttachRight | kAttachBottom);
    }
    // The side attached here keeps its size along the axis when the parent is resized; the other
    // view is attached on all sides at the end and takes up the difference.
    if (style & kStickToFarEdge)
    {
        b->setAttachment(farSide);
        setAttachment(farSide);
    }
    else
    {
        a->setAttachment(nearSide);
        setAttachment(nearSide);
    }

    // Edges along the axis: A's far edge and B's near edge.
    int32& aFar = horizontal ? rA.bottom : rA.right;
    // Both names refer into rA and rB, so the changes below alter the rectangles that are later
    // applied and that the separator's own frame is made from.
    int32& bNear = horizontal ? rB.top : rB.left;
    int32 gap = bNear - aFar;
    const int32 bitmapSize = bitmap ? (horizontal ? bitmap->getHeight() : bitmap->getWidth()) : gap;
    if (bitmap && bitmapSize != gap)
    {
        // The gap is made to fit the picture exactly, and a negative d narrows it. With a gap of 4
        // and a picture of 9, d is 5: A gives 2 and B gives 3, the uneven halves making up the
        // full 5.
        const int32 d = bitmapSize - gap;
        if (style & kAfterGivesRoom)
            bNear += d;
        else if (style & kBeforeGivesRoom)
            aFar -= d;
        else
        {
            aFar -= d / 2;
            bNear += d - d / 2;
        }
    }
    else
    {
        if (gap < 0)
        {
            if (style & kAfterGivesRoom)
                bNear += -gap;
            else if (style & kBeforeGivesRoom)
                aFar -= -gap;
            else
            {
                aFar -= -gap / 2;
                bNear += -gap / 2;
            }
            gap = 0;
        }
        // A gap that is already wide enough stays: without a picture, a gap of 8 gives a separator
        // 8 thick.
        if (thickness > gap)
        {
            if (style & kAfterGivesRoom)
                bNear += thickness;
            else if (style & kBeforeGivesRoom)
                aFar -= thickness;
            else
            {
                const int32 middle = bNear - gap / 2;
                aFar = middle - (thickness >> 1);
                bNear = middle + (thickness >> 1);
            }
        }
    }
    // Across the axis the separator covers just the stretch both views share: with A from 0 to 300
    // and B from 20 to 280, it runs from 20 to 280.
    const URect own =
        horizontal ? URect(std::max(rA.left, rB.left), rA.bottom, std::min(rA.right, rB.right), rB.top)
                   : URect(rA.right, std::max(rA.top, rB.top), rB.left, std::min(rA.bottom, rB.bottom));
    if (!(style & kAfterGivesRoom)) a->setFrameRect(rA, true);
    if (!(style & kBeforeGivesRoom)) b->setFrameRect(rB, true);
    if (style & kStickToFarEdge)
        a->setAttachment(uint16(kAttachAll));
    else
        b->setAttachment(uint16(kAttachAll));
    setFrameRect(own, false);
}

USeparatorView::~USeparatorView()
{
    if (bitmap) bitmap->releaseRef();
}

int32 USeparatorView::sizeOf(const UView* view) const
{
    if (!view) return 0;
    return isHorizontal() ? view->getFrameRect().getHeight() : view->getFrameRect().getWidth();
}

void USeparatorView::setMinBefore(int32 size)
{
    // A minimum that the constructor took from the other view's size is fixed, and the call is
    // ignored.
    if (!(style & kMinBeforeFromAfter)) minBefore = size;
}

void USeparatorView::setMinAfter(int32 size)
{
    if (!(style & kMinAfterFromBefore)) minAfter = size;
}

void USeparatorView::addBeforeView(UView* view, bool align)
{
    if (!view) return;
    // Aligning copies the edge of the first linked view. A view added without it keeps its own
    // offset, since moves add the same delta to each.
    if (align && !before.empty())
    {
        URect r = view->getFrameRect();
        if (isHorizontal())
            r.bottom = before.front()->getFrameRect().bottom;
        else
            r.right = before.front()->getFrameRect().right;
        view->setFrameRect(r, true);
    }
    before.push_back(view);
}

void USeparatorView::addAfterView(UView* view, bool align)
{
    if (!view) return;
    if (align && !after.empty())
    {
        URect r = view->getFrameRect();
        if (isHorizontal())
            r.top = after.front()->getFrameRect().top;
        else
            r.left = after.front()->getFrameRect().left;
        view->setFrameRect(r, true);
    }
    after.push_back(view);
}

void USeparatorView::removeLinkedView(UView* view)
{
    for (std::vector<UView*>* list : {&before, &after, &moving})
    {
        auto found = std::find(list->begin(), list->end(), view);
        if (found != list->end())
        {
            // One link is removed per call, and the search order is before, after, moving.
            list->erase(found);
            return;
        }
    }
}

bool USeparatorView::containsView(UView* view) const
{
    for (const std::vector<UView*>* list : {&before, &after, &moving})
        if (std::find(list->begin(), list->end(), view) != list->end()) return true;
    return false;
}

void USeparatorView::applyFrame(UView* view, const URect& r, bool redraw)
{
    // The parent makes the change when there is one, so a container that arranges its children
    // hears of it.
    if (UView* holder = view->getParent())
        holder->setChildFrame(view, r, redraw);
    else
        view->setFrameRect(r, redraw);
}

std::vector<USeparatorView*> USeparatorView::separatorsAbove() const
{
    std::vector<USeparatorView*> ordered;
    if (!parent || !isHorizontal()) return ordered;
    for (UView* child : parent->subViews())
    {
        if (!child->isA("USeparatorView")) continue;
        auto* separator = static_cast<USeparatorView*>(child);
        if (!separator->isHorizontal()) continue;
        // Insertion keeps the list sorted by top edge, whatever the order of the children.
        auto place = std::find_if(ordered.begin(), ordered.end(),
                                  [separator](USeparatorView* other)
                                  { return other->getFrameRect().top >= separator->getFrameRect().top; });
        ordered.insert(place, separator);
    }
    auto self = std::find(ordered.begin(), ordered.end(), this);
    // Cuts this separator and those below it: with tops 50, 120 and 200, the one at 200 gets those
    // at 50 and 120.
    ordered.erase(self, ordered.end());
    return ordered;
}

void USeparatorView::moveSeparatorsAbove(int32 delta, bool redraw)
{
    // The separators moved below may be chained too; without this guard each would move the ones
    // above it again, and those would travel several times the delta.
    if (movingChain) return;
    std::vector<USeparatorView*> above = separatorsAbove();
    if (above.empty()) return;
    movingChain = true;
    // The separator in front, seen in the direction of travel, goes first. With separators at 100
    // and 120 and a delta of 30, 120 becomes 150 before 100 becomes 130; the other way round, the
    // upper one would pass the lower.
    if (delta >= 0)
        for (auto it = above.rbegin(); it != above.rend(); ++it)
            (*it)->moveBy(delta, redraw);
    else
        for (USeparatorView* separator : above)
            separator->moveBy(delta, redraw);
    movingChain = false;
}

void USeparatorView::moveBy(int32 delta, bool redraw)
{
    UWindow* window = getWindow();
    // A missing window counts as locked, which skips the drawing at the end. In nested moves the
    // inner ones find the lock set, so the outermost alone unlocks and draws.
    const bool wasLocked = window ? window->isUpdateLocked() : true;
    if (window) window->setUpdateLocked(true);
    const bool chained = (style & kChained) && isHorizontal();
    const bool wasApplying = applying;
    applying = true;
    // Going up, the separators above make room first; going down, they follow after this one's
    // views have moved.
    if (chained && delta < 0) moveSeparatorsAbove(delta, redraw);
    const bool horizontal = isHorizontal();
    // With A from 0 to 100, the separator from 100 to 105 and B from 105 to 300, a delta of 20
    // ends A at 120 and starts B at 125. Views in `moving` shift whole and keep their size.
    for (UView* view : before)
    {
        URect r = view->getFrameRect();
        (horizontal ? r.bottom : r.right) += delta;
        applyFrame(view, r, redraw);
    }
    for (UView* view : after)
    {
        URect r = view->getFrameRect();
        (horizontal ? r.top : r.left) += delta;
        applyFrame(view, r, redraw);
    }
    for (UView* view : moving)
    {
        URect r = view->getFrameRect();
        r.offset(horizontal ? 0 : delta, horizontal ? delta : 0);
        applyFrame(view, r, redraw);
    }
    if (chained && delta > 0) moveSeparatorsAbove(delta, redraw);
    URect own = frame;
    own.offset(horizontal ? 0 : delta, horizontal ? delta : 0);
    applyFrame(this, own, redraw);
    applying = wasApplying;
    if (window && !wasLocked)
    {
        // Deferred notifications go out while the window is still locked, so what they change is
        // covered by the one draw below.
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred();
        window->setUpdateLocked(false);
        window->drawNow(true);
    }
}

bool USeparatorView::onSize(const Rect& oldContent)
{
    UView::onSize(oldContent);
    if ((style & kDragging) || applying) return true;
    UView* a = getBeforeView(0);
    UView* b = getAfterView(0);
    if (a && b)
    {
        int32 delta = 0;
        bool allowed = true;
        const int32 sizeA = sizeOf(a), sizeB = sizeOf(b);
        // With sizes 60 and 200 and minimums 80 and 100, delta is 20 and is allowed, because 180
        // still satisfies the after side.
        if (sizeA < minBefore)
        {
            delta = minBefore - sizeA;
            allowed = sizeB - delta >= minAfter;
        }
        else if ((style & kChained) && isHorizontal())
        {
            // In a chain the views between separators shift without changing size, so it is the
            // topmost view that gives or takes the room and whose minimum counts.
            std::vector<USeparatorView*> above = separatorsAbove();
            if (!above.empty())
                if (UView* top = above.front()->getBeforeView(0);
                    top && sizeOf(top) < above.front()->minBefore)
                {
                    delta = above.front()->minBefore - sizeOf(top);
                    allowed = sizeB - delta >= minAfter;
                }
        }
        if (sizeB < minAfter)
        {
            // With B at 70, a minimum of 100 and A at 150, shrink is -30 and A keeps 120. If A
            // would fall below its own minimum, nothing moves and both stay as they are.
            const int32 shrink = sizeB - minAfter;
            if (sizeA + shrink < minBefore)
                allowed = false;
            else
                delta = shrink;
        }
        if (delta != 0 && allowed) moveBy(delta, true);
    }
    if (Rect(oldContent) != Rect(contentRect) && !(style & kThin)) invalidate();
    return true;
}

bool USeparatorView::onMouseDown(const Point& where)
{
    if (style & kLocked) return false;
    if ((style & kDoubleClickResets) && UCarbonEventHandler::countClicks(1) >= 2)
    {
        FMessage message("Reset Position");
        message.setObject("Separator", this, 0);
        // The parent may carry out the reset itself by answering 1; otherwise the separator goes
        // back to its default position.
        if (!parent || GCommandManager::ask(parent, message) != 1)
            moveBy(defaultPosition - getPosition(), true);
        return true;
    }
    UWindow* window = getWindow();
    if (!window) return false;
    // An event pass may close the window: keep both, and end when it went.
    retain();
    window->retain();
    window->notifyMessage("Begin Manipulation");
    // Stays set until the final move is done, so that onSize() doesn't correct sizes in the middle
    // of a drag.
    style |= kDragging;

    const bool horizontal = isHorizontal();
    // Taken off the mouse position in the parent later on, so the separator keeps its place under
    // the pointer instead of jumping to it.
    const int32 grab = horizontal ? where.y : where.x;
    UView* a = getBeforeView(0);
    UView* b = getAfterView(0);
    const int32 start = getPosition();
    // The limits keep each side at its minimum, whatever lies between the
    // side and the separator.
    int32 lower = a ? start - (sizeOf(a) - minBefore) : start;
    // Moving up shrinks the topmost view of a chain, so its spare room replaces that of the
    // nearest view.
    if ((style & kChained) && horizontal)
    {
        std::vector<USeparatorView*> above = separatorsAbove();
        if (!above.empty())
            if (UView* top = above.front()->getBeforeView(0))
                lower = start - (sizeOf(top) - above.front()->minBefore);
    }
    // With the separator at 200, a before view of 200 with minimum 80 and an after view of 300
    // with minimum 100, the range is 80 to 400. A side without a view allows no travel towards it.
    int32 upper = b ? start + (sizeOf(b) - minAfter) : start;
    // Here one limit lies a fixed distance from the other: lower 100 and minAfter 150 give upper
    // 250, whatever the after view's current size.
    if (style & kMinAfterFromBefore)
        upper = lower + minAfter;
    else if (style & kMinBeforeFromAfter)
        lower = upper - minBefore;

    std::unique_ptr<Outline> outline;
    // Without the live style the views stay put during the drag; just the outline moves, and
    // `total` gathers the distance for one move at the end.
    if (!(style & kLive))
    {
        Point corner(0, 0);
        toWindowCoords(corner);
        const URect area(corner.x, corner.y, corner.x + frame.getWidth(), corner.y + frame.getHeight());
        outline =
            outlineMaker() ? outlineMaker()(window, area) : std::make_unique<InvertedOutline>(window, area);
    }
    int32 current = start;
    int32 total = 0;
    UCarbonEventHandler::instance().retainIdleTimer();
    while (!window->isDisposed() && getWindow() == window && UView::getButtonState() != 0)
    {
        UTrackingPass::run();
        // The pass may have closed the window or moved this view out of it, so the loop condition
        // is tested again before the parent is used.
        if (window->isDisposed() || getWindow() != window) break;
        Point mouse;
        if (!parent) break;
        parent->getMousePosition(mouse);
        int32 wanted = (horizontal ? mouse.y : mouse.x) - grab;
        if (wanted < lower)
            wanted = lower;
        else if (wanted > upper)
            wanted = upper;
        if (wanted == current) continue;
        // Measured from the actual position and not from `current`, so a difference left by an
        // earlier step is made up instead of adding up.
        if (style & kLive)
            moveBy(wanted - getPosition(), true);
        else if (outline)
        {
            outline->moveBy(horizontal ? 0 : wanted - current, horizontal ? wanted - current : 0);
            total += wanted - current;
        }
        current = wanted;
    }
    UCarbonEventHandler::instance().releaseIdleTimer();
    const bool gone = window->isDisposed();
    // The outline goes before the views move: inverting pixels that have been redrawn in the
    // meantime would leave a mark.
    if (outline && !gone) outline->hide();
    // An outline may hold the window as a plain pointer, so it has to go before the window's
    // reference does.
    outline.reset();
    if (!gone && total != 0) moveBy(total, true);
    style &= ~kDragging;
    if (!gone) window->notifyMessage("End Manipulation");
    // Both references are dropped even when the window has gone. The separator's own comes last,
    // as it may be the final one, and no member is used after it.
    window->releaseRef();
    releaseRef();
    return true;
}

bool USeparatorView::onMouseEnter(const Point&)
{
    if (style & kLocked) return false;
    setCursor(isHorizontal() ? 9 : 8);
    return true;
}

bool USeparatorView::onMouseLeave(const Point&)
{
    // During a drag the pointer can run past a limit and off the separator, and the cursor stays
    // as it is.
    if (!(style & kDragging)) setCursor(-1);
    return true;
}

bool USeparatorView::draw(const Rect& update)
{
    if (style & kThin) return true;
    UDrawPort port(this);
    URect local;
    getLocalRect(local);
    if (!bitmap)
    {
        UScheme::getDefault()->drawSeparator(&port, local);
        return true;
    }
    const int32 w = bitmap->getWidth(), h = bitmap->getHeight();
    // A width or height of 0 would keep the tiling loops below from ever advancing.
    if (w <= 0 || h <= 0) return true;
    // Untiled, the whole picture is stretched over the separator. Tiled, it keeps its size along
    // the axis and is fitted across it: a picture 16 wide on a length of 40 is drawn at 0, 16 and
    // 32, the last one reaching to 48.
    if (!(style & kTiled))
    {
        port.drawBitmapRect(bitmap, Rect(0, 0, w, h), local, 0);
        return true;
    }
    // Tiled along the separator.
    if (isHorizontal())
        for (int32 x = local.left; x < local.right; x += w)
            port.drawBitmapRect(bitmap, Rect(0, 0, w, h), Rect(x, local.top, x + w, local.bottom), 0);
    else
        for (int32 y = local.top; y < local.bottom; y += h)
            port.drawBitmapRect(bitmap, Rect(0, 0, w, h), Rect(local.left, y, local.right, y + h), 0);
    (void)update;
    return true;
}

bool USeparatorView::attached(UView* parentView)
{
    // -1 stands for not set yet: the first attachment records the position a double click returns
    // to, and later ones keep it.
    if (defaultPosition == -1) defaultPosition = getPosition();
    return UView::attached(parentView);
}

bool USeparatorView::storeAttributes(FAttributes& attributes)
{
    attributes.setInt64("Position", int64(getPosition()));
    return true;
}

bool USeparatorView::restoreAttributes(FAttributes& attributes)
{
    int64 stored = 0;
    if (attributes.getInt64("Position", stored) && stored != getPosition())
    {
        // Clamped into the coordinate range only: a stored position is
        // applied as stored.
        stored = std::clamp<int64>(stored, INT32_MIN / 2, INT32_MAX / 2);
        // The subtraction is done in 64 bits. With the stored value clamped to half the range, the
        // result fits int32 as long as the current position lies within that half as well.
        moveBy(static_cast<int32>(stored - getPosition()), true);
    }
    return true;
}
