/*
 * Runs a nested loop around a borrowed view until an entry is picked or the window closes. popup
 * builds the window, publishes it in gOpenSelector, grabs input and pumps events; that pointer
 * doubles as the open flag, so clearing it ends both popup's loop and the mouse tracking loop.
 * Mouse moves and drags go through track, which asks the adapter for the entry under the point and
 * moves the highlight, while Return reads the adapter's selection instead. Picks and cancels meet
 * in finish, which writes the caller's result flag before closing. The adapters at the end
 * translate between index pairs and matrix rows or tree items.
 */
#include "gui/windows/upopupselector.h"

#include "base/object/fseam.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uscrollview.h"
#include "gui/views/utrackingpass.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowshape.h"
#include "platform/display/display.h"

#include <algorithm>
#include <utility>

using Veltraxon::Point;

namespace
{

UPopupSelectorWindow* gOpenSelector = nullptr;

// A function-local static is built on first use, so a runner can be installed even during static
// initialisation of another unit.
UPopupSelector::Runner& selectorRunner()
{
    static UPopupSelector::Runner runner;
    return runner;
}

UMatrixPopupSelector::Runner& matrixRunner()
{
    static UMatrixPopupSelector::Runner runner;
    return runner;
}

// The only scroll view among the descendants, or the view itself when it is
// one; none when there are several or none.
UScrollView* findOnlyScrollView(UView* view)
{
    if (!view) return nullptr;
    if (view->isA("UScrollView")) return static_cast<UScrollView*>(view);
    UScrollView* found = nullptr;
    int32 count = 0;
    // The lambda receives itself as `self` because it cannot name itself. It also descends into
    // scroll views it has found, so one nested in another makes the count 2 and the answer null.
    auto collect = [&](auto& self, UView* parent) -> void
    {
        for (UView* child : parent->subViews())
        {
            if (child->isA("UScrollView"))
            {
                found = static_cast<UScrollView*>(child);
                ++count;
            }
            self(self, child);
        }
    };
    collect(collect, view);
    return count == 1 ? found : nullptr;
}

// Holds a counted reference for a scope.
class HoldObject
{
public:
    explicit HoldObject(CmObject* object) : object(object)
    {
        if (object) object->retain();
    }
    ~HoldObject()
    {
        if (object) object->releaseRef();
    }
    HoldObject(const HoldObject&) = delete;
    HoldObject& operator=(const HoldObject&) = delete;

private:
    CmObject* object;
};

// Escape, or Control and period, waiting in the queue: the user cancels
// the loop.
bool cancelKeyWaiting()
{
    Platform::DisplayEvent event;
    if (UPlatformDisplay::get().waitForEvent(Platform::eventKindBit(Platform::DisplayEventKind::kKeyPress), 0,
                                             event, false) != Platform::WaitResult::kEvent)
        return false;
    constexpr uint32_t kEscapeKey = 0xFF1B, kPeriodKey = 0x2E;
    const bool control = (event.modifiers & Platform::DisplayEvent::kControl) != 0;
    return event.keysym == kEscapeKey || (event.keysym == kPeriodKey && control);
}

} // namespace

// ---------------------------------------------------------------------------
// UPopupSelector

UPopupSelectorWindow* UPopupSelector::getOpenWindow()
{
    return gOpenSelector;
}

QUIVRA_OPTIONAL_SEAM(uPopupSelectorSetRunnerSeam, "UPopupSelector::setRunner", "frame_gui");

UPopupSelector::Runner UPopupSelector::setRunner(Runner runner)
{
    // The emptiness test has to precede the move below, after which `runner` no longer has a
    // dependable value.
    uPopupSelectorSetRunnerSeam.setInstalled(runner != nullptr);
    return std::exchange(selectorRunner(), std::move(runner));
}

// The indices are scratch space while the window is open: they start at the view's selection and
// follow the highlight. After a false answer they may still name an entry, so callers must test
// the answer first.
bool UPopupSelector::popup(const Point& where, int32& first, int32& second, int32 style)
{
    if (gOpenSelector || !view) return false;
    bool result = false;

    URect frame(where.x, where.y, where.x + view->getFrameRect().getWidth(),
                where.y + view->getFrameRect().getHeight());
    UDesktop::moveRectOntoScreen(UPoint(where.x, where.y), frame, 8);

    // An edit field open elsewhere would keep the keys.
    if (UTextEditCell* cell = UTextEditCell::getOpenCell()) cell->endEdit();

    // Keeps the view alive for the whole call, beyond the reference the window gives back in
    // dispose. Locals are destroyed in reverse order, so the window's hold ends before this one.
    HoldObject holdView(view);
    auto* window = new UPopupSelectorWindow(frame, style, view, this, &first, &second, &result);
    if (!window->hasPlatformWindow())
    {
        window->dispose();
        return false;
    }
    // A pass of the loop can dispose the window; this reference keeps the object valid for the
    // isOpen, isDisposed and getPlatformWindow calls that follow.
    HoldObject holdWindow(window);
    // Must be set before show and before any pass, since isOpen compares against it and the
    // handlers ignore input while it is false.
    gOpenSelector = window;

    UController& controller = UController::instance();
    const bool wasInactive = controller.setInactive(false);
    window->show();
    window->updateNow(true);
    controller.setFocusView(window);
    Platform::Display& display = UPlatformDisplay::get();
    display.grabInput(window->getPlatformWindow());

    if (const Runner& runner = selectorRunner())
    {
        const bool answer = runner(*this, *window);
        // A runner that closed the window itself has settled the result, and its answer is
        // dropped. Otherwise the pick is read back from the adapter: an answer of true with
        // nothing selected gives (-1, -1), which finish turns into false.
        if (window->isOpen())
        {
            if (!getSelection(first, second)) first = second = -1;
            window->finish(answer);
        }
    }
    else
    {
        // A press outside the window reaches deactivate through the pop-up event filter, not
        // through finish. The result then keeps the false written by the constructor, so an
        // outside click cancels.
        while (window->isOpen())
        {
            // A display without a connection gets nothing it does not hold:
            // with nothing queued no record can ever come.
            if (display.getConnectionFd() < 0 && !display.hasPendingEvents()) break;
            if (!window->runPass()) break;
        }
        if (window->isOpen()) window->finish(false);
    }

    if (display.getGrabbedWindow() == window->getPlatformWindow()) display.releaseInput();
    if (gOpenSelector == window) gOpenSelector = nullptr;
    // Covers a window that is still undisposed here, for instance because deactivate returned
    // early while it was being shown.
    if (!window->isDisposed()) window->dispose();
    if (wasInactive) controller.setInactive(true);
    return result;
}

// ---------------------------------------------------------------------------
// UPopupSelectorWindow

UPopupSelectorWindow::UPopupSelectorWindow(const URect& frame, int32 style, UView* view,
                                           UPopupSelector* selector, int32* first, int32* second,
                                           bool* result)
    : UPopupWindow(frame, style, nullptr), hosted(view), selector(selector), first(first), second(second),
      result(result)
{
    *result = false;
    if (Veltraxon::IWindowShape* shape = selector->getWindowShape()) shape->apply(this);
    // This reference is paired with the releaseRef in dispose, which runs once the view has been
    // removed.
    view->retain();
    view->setFrameRect(URect(0, 0, view->getFrameRect().getWidth(), view->getFrameRect().getHeight()), false);
    addView(view);
    scroller = findOnlyScrollView(view);
    setWantsFocus(true);
    // Starting from the current selection lets the first track call switch that entry's highlight
    // off when the mouse reaches another one.
    if (!selector->getSelection(*first, *second)) *first = *second = -1;
}

UPopupSelectorWindow::~UPopupSelectorWindow()
{
    if (gOpenSelector == this) gOpenSelector = nullptr;
}

bool UPopupSelectorWindow::isOpen() const
{
    return gOpenSelector == this && !isDisposed();
}

void UPopupSelectorWindow::dispose()
{
    // A second call stops here, so the hosted view's reference is given back once. `hosted` is not
    // cleared afterwards, which is why handlers check isOpen before using it.
    if (isDisposed() || hasState(kShowing)) return;
    if (gOpenSelector == this) gOpenSelector = nullptr;
    // The view belongs to the caller: it leaves before the window goes.
    if (hosted && hosted->getParent() == this && removeView(hosted)) hosted->releaseRef();
    UPopupWindow::dispose();
}

void UPopupSelectorWindow::deactivate()
{
    if (hasState(kShowing)) return;
    if (gOpenSelector == this) gOpenSelector = nullptr;
    // Without this bit the base class would only deactivate the window; with it, the base clears
    // the bit and calls dispose, which arrives at the override above.
    setPopupState(kCloseOnDeactivate, true);
    UPopupWindow::deactivate();
}

// One non-negative index is enough for a pick: accepting (2, -1) gives true, accepting (-1, -1)
// gives false. The flag is written first because deactivate normally disposes the window.
void UPopupSelectorWindow::finish(bool accept)
{
    *result = accept && (*first >= 0 || *second >= 0);
    deactivate();
}

int32 UPopupSelectorWindow::getScrollDelay(int32 distance)
{
    // The division is whole-number, so the delay falls in steps: 0 pixels gives 105, 25 gives 15 x
    // 5 = 75, 60 gives 15, and from 70 on the floor of 5 holds.
    return std::max(15 * (7 - distance / 10), 5);
}

Point UPopupSelectorWindow::toView(const Point& where) const
{
    Point p = where;
    if (hosted) hosted->parentToLocal(p);
    return p;
}

bool UPopupSelectorWindow::insideView(const Point& inView) const
{
    return hosted && Veltraxon::Rect(0, 0, hosted->getWidth(), hosted->getHeight()).pointInside(inView);
}

// Keeps the caller's indices equal to the entry last highlighted. A failed hit test resets both,
// whatever the adapter wrote.
void UPopupSelectorWindow::track(const Point& inView)
{
    int32 a = -1, b = -1;
    if (!insideView(inView) || !selector->hitTest(inView, a, b)) a = b = -1;
    if (a == *first && b == *second) return;
    // Off must come before on. In a matrix, going from (0, 3) to (1, 3) changes the pair but not
    // the row; the reverse order would leave row 3 deselected.
    if (*first != -1 || *second != -1) selector->setHighlight(*first, *second, false);
    *first = a;
    *second = b;
    if (a != -1 || b != -1) selector->setHighlight(a, b, true);
}

bool UPopupSelectorWindow::onMouseMove(const Point& where)
{
    if (isOpen()) track(toView(where));
    return true;
}

bool UPopupSelectorWindow::onMouseDown(const Point& where)
{
    if (!isOpen()) return true;
    const Point inView = toView(where);
    if (!insideView(inView)) return true;
    // The adapter has first claim, so a click on a tree's expander neither picks nor closes.
    if (selector->handleClick(inView)) return true;
    UView* hit = hosted->findViewAt(inView, true);
    // The hosted view itself is excluded: even when it is a control, a press on it starts
    // tracking.
    if (hit && hit != hosted && hit->isA("UControl"))
    {
        Point p = where;
        toWindowCoords(p);
        hit->fromWindowCoords(p);
        return hit->onMouseDown(p);
    }
    trackingLoop();
    return true;
}

void UPopupSelectorWindow::edgeScroll(const Point& inView)
{
    if (!scroller || !hosted) return;
    int32 distance = 0, direction = 0;
    if (inView.y < 0)
    {
        distance = -inView.y;
        direction = -1;
    }
    else if (inView.y >= hosted->getHeight())
    {
        distance = inView.y - hosted->getHeight();
        direction = 1;
    }
    // Direction is tested rather than distance, because a point exactly at the lower edge has
    // distance 0 and still scrolls. With height 200, y = 225 gives distance 25, direction 1 and a
    // wait of 75 ms.
    if (!direction) return;
    const int64 now = UController::getSystemTime();
    if (now - lastScroll < getScrollDelay(distance)) return;
    lastScroll = now;
    UValue* value = scroller->getScrollValue(true);
    if (!value) return;
    const int32 step = scroller->getStep(true) > 1 ? 1 : UScheme::getDefault()->getMetric(7);
    value->setValue(value->getValue() + direction * step);
}

void UPopupSelectorWindow::trackingLoop()
{
    // A close posted from inside a pass could take the window (and with it
    // the view) away under the loop.
    HoldObject holdSelf(this);
    HoldObject holdView(hosted);
    // Backdated by the longest delay, 105 ms, so the first step beyond an edge happens without
    // waiting.
    lastScroll = UController::getSystemTime() - getScrollDelay(0);
    while (isOpen())
    {
        Point inView = UTrackingPass::getMouseOnScreen();
        hosted->globalToLocal(inView);
        if (!UTrackingPass::isMouseDown())
        {
            // A release outside leaves the window open for another click.
            if (!insideView(inView)) return;
            // Hit-tests once more at the release point, since the mouse may have moved since the
            // previous pass.
            track(inView);
            finish(*first >= 0 || *second >= 0);
            return;
        }
        edgeScroll(inView);
        track(inView);
        UTrackingPass::run();
        // The pass may have closed the window; checking here avoids finishing it a second time on
        // a waiting cancel key.
        if (!isOpen()) return;
        if (cancelKeyWaiting())
        {
            finish(false);
            return;
        }
    }
}

// Depth first, parent before children. The walk stops at the first view that takes the key, so the
// child list is not read again after that.
bool UPopupSelectorWindow::offerKey(UView* view, const UKeyCode& key)
{
    if (view->onKeyDown(key)) return true;
    for (UView* child : view->subViews())
        if (offerKey(child, key)) return true;
    return false;
}

bool UPopupSelectorWindow::onKeyDown(const UKeyCode& key)
{
    if (!isOpen()) return true;
    if (key.virtualKey == UKeyCode::kReturn)
    {
        int32 a = -1, b = -1;
        // Return without a selection leaves the window open. The selection is read afresh because
        // keys passed to the view can move it without updating the caller's indices.
        if (!selector->getSelection(a, b)) return true;
        *first = a;
        *second = b;
        finish(a >= 0 || b >= 0);
        return true;
    }
    if (key.virtualKey == UKeyCode::kEscape)
    {
        finish(false);
        return true;
    }
    // The answer is ignored: a key no view wants is still consumed.
    if (hosted) offerKey(hosted, key);
    return true;
}

// ---------------------------------------------------------------------------
// UMatrixPopupSelector

UMatrixPopupSelector::UMatrixPopupSelector(UMatrixView* view) : UPopupSelector(view) {}

UMatrixPopupSelector::UMatrixPopupSelector(UMatrixView* view, const URect& frame)
    : UPopupSelector(view), frame(frame)
{
}

UMatrixView* UMatrixPopupSelector::getMatrixView() const
{
    // The cast relies on both constructors accepting only a UMatrixView.
    return static_cast<UMatrixView*>(view);
}

bool UMatrixPopupSelector::hitTest(const Point& where, int32& first, int32& second)
{
    UMatrixView* matrix = getMatrixView();
    int32 column = -1, row = -1;
    if (!matrix) return false;
    Point inWindow = where;
    matrix->toWindowCoords(inWindow);
    if (!matrix->cellAt(inWindow, column, row) || row < 0) return false;
    // A row hit with no column counts as column 0, so (-1, 4) becomes (0, 4).
    first = std::max(column, 0);
    second = row;
    return true;
}

void UMatrixPopupSelector::setHighlight(int32, int32 row, bool on)
{
    UMatrixView* matrix = getMatrixView();
    if (!matrix || row < 0) return;
    // Switching on goes through the virtual select, so a derived adapter can change what selecting
    // a row does.
    if (on)
        select(row);
    else
        matrix->deselectRow(row);
}

bool UMatrixPopupSelector::getSelection(int32& first, int32& second)
{
    UMatrixView* matrix = getMatrixView();
    const int32 row = matrix ? matrix->firstSelectedRow() : -1;
    if (row < 0) return false;
    // Only the first selected row is reported, with column 0 whichever cell was clicked.
    first = 0;
    second = row;
    return true;
}

void UMatrixPopupSelector::select(int32 row)
{
    if (UMatrixView* matrix = getMatrixView()) matrix->setSelectedRow(row);
}

int32 UMatrixPopupSelector::run()
{
    int32 column = -1, row = -1;
    // Only the frame's corner is used; the size comes from the view. The explicit -1 matters
    // because `row` can still hold the last highlighted row after a cancel.
    if (!popup(Point(frame.left, frame.top), column, row)) return -1;
    return row;
}

QUIVRA_OPTIONAL_SEAM(uMatrixPopupSelectorSetRunnerSeam, "UMatrixPopupSelector::setRunner", "frame_gui");

// Works by installing a bridge as the base class runner, replacing any runner set there; passing
// an empty one clears the base runner too. A matrix runner picks by selecting: select(3) and an
// answer of true make popup read back (0, 3), and run returns 3.
UMatrixPopupSelector::Runner UMatrixPopupSelector::setRunner(Runner runner)
{
    uMatrixPopupSelectorSetRunnerSeam.setInstalled(runner != nullptr);
    Runner previous = std::exchange(matrixRunner(), std::move(runner));
    if (matrixRunner())
        UPopupSelector::setRunner(
            [](UPopupSelector& selector, UPopupSelectorWindow&)
            {
                // With the bridge installed, a selector of another kind gets false, which popup
                // treats as a cancel.
                auto* matrix = dynamic_cast<UMatrixPopupSelector*>(&selector);
                return matrix && matrixRunner() && matrixRunner()(*matrix);
            });
    else
        UPopupSelector::setRunner(nullptr);
    return previous;
}

// ---------------------------------------------------------------------------
// GTreeViewPopupSelector

GTreeViewPopupSelector::GTreeViewPopupSelector(UScrollView* view, UView* treeView, ITreePopupView* tree)
    : UPopupSelector(view), treeView(treeView), tree(tree)
{
}

// Goes through global coordinates, so the two views need not be direct parent and child. When they
// are the same view the point is returned unchanged.
Point GTreeViewPopupSelector::toTree(const Point& where) const
{
    Point p = where;
    if (treeView && view && treeView != view)
    {
        view->localToGlobal(p);
        treeView->globalToLocal(p);
    }
    return p;
}

bool GTreeViewPopupSelector::hitTest(const Point& where, int32& first, int32& second)
{
    const int32 item = tree ? tree->getItemAt(toTree(where)) : -1;
    // Item 0 is a valid entry, so only negative numbers mean a miss.
    if (item < 0) return false;
    first = item;
    second = 0;
    return true;
}

void GTreeViewPopupSelector::setHighlight(int32 first, int32, bool on)
{
    if (tree && first >= 0) tree->setItemHighlight(first, on);
}

bool GTreeViewPopupSelector::getSelection(int32& first, int32& second)
{
    const int32 item = tree ? tree->getCurrentItem() : -1;
    if (item < 0) return false;
    first = item;
    second = 0;
    return true;
}

bool GTreeViewPopupSelector::handleClick(const Point& where)
{
    // Without a tree the click counts as not handled, and the window goes on to its own tracking.
    return tree && tree->handleTreeClick(toTree(where));
}
