/*
 * Lays out equal cells in a grid and lets the user pick one by dragging over a pop-up of them.
 * UPopupWindowControl hands a mouse press to trackPopup, which puts the view into a temporary
 * window, loops until the held buttons change, takes the view out again and returns a cell index
 * that becomes the control's value. Bounds and hit test both go through getSubRect, so they agree
 * on where a cell lies. The view is reused by later pop-ups, so its references must balance on the
 * way out.
 */
#include "gui/controls/usubrectview.h"

#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "platform/display/display.h"

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// How long the shown grid waits before it follows the mouse, so that the
// window is on the screen before the first cell lights up.
constexpr int64 kSubRectShowDelay = 100;

// The buttons held now: the platform's pointer when it can say, else what
// the event handling recorded.
uint32 subRectButtonsNow()
{
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    if (UPlatformDisplay::get().queryPointer(x, y, buttons)) return buttons;
    return static_cast<uint32>(UController::instance().getMouseButtons());
}

} // namespace

USubRects::USubRects(int16 perLine, int16 cellCount, int16 cellWidth, int16 cellHeight, int16 order)
    : perLine(perLine), cellCount(cellCount), cellWidth(cellWidth), cellHeight(cellHeight), order(order)
{
}

// With perLine 4, index 6 lies in column 2, row 1 normally, and in column 1, row 2 in column
// order. The index is not checked against cellCount; callers keep it in range.
Rect& USubRects::getSubRect(Rect& out, int16 index) const
{
    // A grid without cells per line has no cells; answering (0, 0, w, h)
    // beats dividing by zero.
    const int32 line = perLine != 0 ? perLine : 1;
    int32 left, top;
    if (order == kColumnOrder)
    {
        left = (index / line) * cellWidth;
        top = (index % line) * cellHeight;
    }
    else
    {
        left = (index % line) * cellWidth;
        top = (index / line) * cellHeight;
    }
    out = Rect(left, top, left + cellWidth, top + cellHeight);
    return out;
}

// Ten 16 x 16 cells at 4 per line, not in column order, give (0, 0, 64, 48): a last line that is
// not full still counts in full height.
Rect& USubRects::getBounds(Rect& out) const
{
    out = Rect(0, 0, 0, 0);
    Rect cell;
    for (int16 i = 0; i < cellCount; ++i)
        out.join(getSubRect(cell, i));
    return out;
}

USubRectView::USubRectView(int16 perLine, int16 cellCount, int16 cellWidth, int16 cellHeight, int16 order)
    : UView(Rect()), USubRects(perLine, cellCount, cellWidth, cellHeight, order)
{
    // UView is constructed before the grid fields, so the bounds can only be computed here in the
    // body.
    Rect bounds;
    getBounds(bounds);
    frame = bounds;
    URect size;
    updateSizeRect(size);
}

bool USubRectView::draw(const Rect&)
{
    for (int16 i = 0; i < cellCount; ++i)
        drawCell(i, false);
    return true;
}

int16 USubRectView::trackPopup(const Point& screenPoint)
{
    ControlTracking::Hold hold(this);
    Rect place(screenPoint.x, screenPoint.y, screenPoint.x + getWidth(), screenPoint.y + getHeight());
    place.moveInside(UDesktop::getWorkArea());

    auto* window = new UPopupWindow(place, 0);
    // Keeps the window object valid after it is disposed of elsewhere, since isDisposed() is asked
    // throughout the loops below.
    ControlTracking::Hold holdWindow(window);
    window->setBackgroundBrush(UBrush(UColor(UColor::kWhite)));
    retain(); // the window's reference on its child
    window->addView(this);
    window->show();
    const int64 shown = UController::getSystemTime();
    while (UController::getSystemTime() - shown < kSubRectShowDelay && !window->isDisposed())
        ControlTracking::idleStep();

    // Sampled after the delay: if no button is down any more, held is 0, the loop is skipped and
    // the result is -1.
    const uint32 held = subRectButtonsNow();
    int16 current = -1;
    while (!window->isDisposed() && subRectButtonsNow() == held && held != 0)
    {
        ControlTracking::idleStep();
        // Tested again because the idle step may have closed the window or seen the release; a
        // later mouse position must not change the pick.
        if (window->isDisposed() || subRectButtonsNow() != held) break;
        Point p = ControlTracking::mouseOnScreen();
        globalToLocal(p);
        int16 hit = -1;
        Rect cell;
        for (int16 i = 0; i < cellCount; ++i)
            if (getSubRect(cell, i).pointInside(p))
            {
                hit = i;
                break;
            }
        if (hit >= 0)
        {
            if (hit != current)
            {
                drawCell(current, false);
                drawCell(hit, true);
                current = hit;
            }
        }
        else if (current >= 0)
        {
            drawCell(current, false);
            current = -1;
        }
    }

    // Only a view still attached gives back the reference taken before addView; a window closed
    // during the loop may already have dropped its child.
    if (getParent() == window)
    {
        window->removeView(this);
        releaseRef();
    }
    if (!window->isDisposed())
    {
        window->hide();
        window->dispose();
    }
    UCarbonEventHandler::runIdlePass();
    return current;
}

UPopupWindowControl::UPopupWindowControl(const Rect& frame, const char16* title, USubRectView* cells,
                                         UValue* value)
    : UOptionMenu(frame, value, kNoSizeToFit, title), cells(cells)
{
    if (UValue* v = getValue(); v && cells)
    {
        v->setMin(0);
        v->setMax(cells->getCellCount() - 1);
    }
}

UPopupWindowControl::UPopupWindowControl(const UPopupWindowControl& other)
    : UOptionMenu(other), cells(other.cells)
{
    // The copy shares the same view, and each control's destructor releases it once.
    if (cells) cells->retain();
}

UPopupWindowControl::~UPopupWindowControl()
{
    if (cells) cells->releaseRef();
}

bool UPopupWindowControl::onMouseDown(const Point&)
{
    if (!cells) return true;
    ControlTracking::Hold hold(this);
    Point below(0, 18);
    localToGlobal(below);
    const int16 chosen = cells->trackPopup(below);
    if (chosen >= 0)
        if (UValue* v = getValue()) v->setValueAndUpdate(chosen);
    return true;
}
