/*
 * Runs one complete slider drag inside a temporary window, with popupFor driving it from start to
 * end. The constructor takes its content from the skin through PopupTemplateController or builds a
 * plain slider, then popupFor positions the window, warps the pointer onto the handle and passes
 * the slider a mouse-down. Hold objects keep the owner, value and popup alive, since idle
 * processing and value notices can dispose of the window midway. The file-level openPopup pointer
 * keeps popups to one at a time and is cleared on dispose and on destruction.
 */
#include "gui/controls/upopupslider.h"

#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uslider.h"
#include "gui/controls/utracking.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/values/fcontroller.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uframe.h"
#include "platform/display/display.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// The one popup slider open now (not held): the window is found by its
// identity rather than by walking the desktop.
UPopupSlider* openPopup = nullptr;

URect popupFrame(int32 style)
{
    return (style & UPopupSlider::kVertical) ? URect(0, 0, UPopupSlider::kThickness, UPopupSlider::kLength)
                                             : URect(0, 0, UPopupSlider::kLength, UPopupSlider::kThickness);
}

// Moves the platform pointer and the controller's own record of it together, so that code asking
// either one gets the same position.
void setPointer(const Point& p)
{
    UPlatformDisplay::get().warpPointer(p.x, p.y);
    UController::instance().setMousePosition(p.x, p.y);
}

// On every way out of popupFor the pointer is put back and shown again.
class PointerHidden
{
public:
    explicit PointerHidden(UPopupSlider* popup) : popup(popup) { UPlatformDisplay::get().hidePointer(); }
    // Restores before showing, so the pointer reappears at its old place and not on the handle.
    // The popup is not owned here and must outlive this object.
    ~PointerHidden()
    {
        popup->restorePointer();
        UPlatformDisplay::get().showPointer();
    }
    PointerHidden(const PointerHidden&) = delete;
    PointerHidden& operator=(const PointerHidden&) = delete;

private:
    UPopupSlider* popup;
};

// What the skin's popup template is built for: it offers the value as
// "popupSlider" and keeps the slider of that name. The template's root view
// holds it once built.
class PopupTemplateController : public FController
{
public:
    explicit PopupTemplateController(UValue* given) : value(given)
    {
        if (value) value->retain();
    }
    ~PopupTemplateController() override
    {
        if (value) value->releaseRef();
    }

    UValue* findValue(const char8* path) override
    {
        // Compares the text, not the pointer; a null or different path gives null. The value is
        // handed out without an extra reference.
        return path && std::strcmp(path, kName) == 0 ? value : nullptr;
    }
    UView* verifyView(UView* view, FViewNode* node) override
    {
        // The class is checked before the cast, so a view of that name which is no USlider leaves
        // slider null and the constructor falls back to the plain slider.
        if (view && node && node->getName() == kName && view->isA("USlider"))
            slider = static_cast<USlider*>(view);
        return view;
    }

    static constexpr const char* kName = "popupSlider";
    UValue* value;
    USlider* slider = nullptr;
};

} // namespace

UPopupSlider::UPopupSlider(UValue* newValue, int32 style)
    : UPopupWindow(popupFrame(style), 0), value(newValue)
{
    if (value) value->retain();
    setSizeLimits(Rect(20, 20, 0, 0));
    const bool vertical = (style & kVertical) != 0;
    auto* controller = new PopupTemplateController(value);
    UView* content = UIWizard::instance()->createView(
        vertical ? "PopupSliderVertical" : "PopupSliderHorizontal", controller);
    // Read before the release below, which may destroy the controller.
    USlider* templateSlider = controller->slider;
    controller->release();
    if (content && templateSlider)
    {
        // The window keeps its top-left corner and takes the template's size, so popupFor must
        // read the frame after construction.
        const URect& f = getFrameRect();
        setFrameRect(URect(f.left, f.top, f.left + content->getWidth(), f.top + content->getHeight()), true);
        addView(content);
        slider = templateSlider;
        return;
    }
    // A template without a usable slider is dropped as a whole.
    if (content) content->releaseRef();
    // Without the skin's template a plain slider inset by 3 and a group
    // frame over the window.
    const URect inner =
        vertical ? URect(3, 3, kThickness - 3, kLength - 3) : URect(3, 3, kLength - 3, kThickness - 3);
    // A horizontal fallback slider never reverses; placePointerOnHandle tests the same bit, so
    // pointer and handle agree.
    const int32 sliderStyle = vertical ? style : (style | USlider::kNoReverse);
    slider = new USlider(inner, sliderStyle, value);
    addView(slider);
    URect all;
    getLocalRect(all);
    addView(new UFrame(all, 2, nullptr));
}

UPopupSlider::~UPopupSlider()
{
    if (openPopup == this) openPopup = nullptr;
    if (value) value->releaseRef();
    restorePointer();
}

void UPopupSlider::restorePointer()
{
    // The flag makes later calls do nothing: the destructor calls this again after PointerHidden
    // already has.
    if (!pointerSaved) return;
    pointerSaved = false;
    setPointer(savedMousePosition);
}

UPopupSlider* UPopupSlider::getOpen()
{
    return openPopup;
}

void UPopupSlider::dispose()
{
    if (openPopup == this) openPopup = nullptr;
    UPopupWindow::dispose();
}

void UPopupSlider::update(CmObject* subject, int32 message)
{
    if (subject && subject->isA("UValue") && static_cast<UValue*>(subject)->getTag() == 1)
    {
        // Sent while the window is still open; dispose comes last.
        changed(UValue::kChanged);
        dispose();
        return;
    }
    UPopupWindow::update(subject, message);
}

void UPopupSlider::placePointerOnHandle(bool vertical)
{
    const Point saved = ControlTracking::mouseOnScreen();
    savedMousePosition = saved;
    // Set before the slider check, so a restore works even when the pointer was never moved.
    pointerSaved = true;
    Point target = saved;
    if (!slider) return;
    const URect& f = slider->getFrameRect();
    const URect& window = getSizeRect();
    float n = value ? value->getNormalized() : 0.0f;
    // A reversed value is mirrored, 0.2 becoming 0.8, unless the slider ignores reversal.
    if (value && (value->getKind() & UValue::kReversed) && !(slider->getStyle() & USlider::kNoReverse))
        n = 1.0f - n;
    if (!std::isfinite(n)) n = 0;
    const int32 half = slider->getHandleSize() / 2;
    if (!vertical)
    {
        Point across(f.left, f.top + window.getHeight() / 2);
        localToGlobal(across);
        target.y = across.y;
        // The handle's travel is the slider's width less the handle. With left 3, width 144, a
        // handle of 10 and n 0.5, d is 67 and x is 3 - 1 + 5 + 67 = 74.
        const int32 d = static_cast<int32>(static_cast<float>(f.getWidth() - slider->getHandleSize()) * n);
        Point along(f.left - 1 + half + d, 0);
        localToGlobal(along);
        target.x = along.x;
    }
    else
    {
        Point across(f.left + window.getWidth() / 2, f.bottom);
        localToGlobal(across);
        target.x = across.x;
        // Measured up from the bottom edge, so a larger value puts the pointer higher.
        const int32 d = static_cast<int32>(static_cast<float>(f.getHeight() - slider->getHandleSize()) * n);
        Point along(0, f.bottom - (half + d) - 1);
        localToGlobal(along);
        target.y = along.y;
    }
    setPointer(target);
}

void UPopupSlider::popupFor(UView* owner, const Point& screenPoint, UValue* value, int32 style)
{
    // Taken before an open popup is disposed of, which could otherwise drop the last reference to
    // the same value.
    ControlTracking::Hold holdOwner(owner);
    ControlTracking::Hold holdValue(value);
    if (UPopupSlider* open = getOpen()) open->dispose();

    auto* popup = new UPopupSlider(value, style);
    // The window owns itself once shown; the drag holds it besides.
    ControlTracking::Hold holdPopup(popup);
    openPopup = popup;
    const bool vertical = (style & kVertical) != 0;
    const URect f = popup->getFrameRect();
    const URect area = UDesktop::getWorkArea();
    int32 x = screenPoint.x, y = screenPoint.y;
    // Clamped into the work area's own edges (a panel or a second screen
    // need not start at 0).
    if (!vertical)
    {
        // Centred on the point, then clamped: with a right edge of 1920, a width of 150 and a
        // point at 1900, x goes from 1825 to 1770.
        x = screenPoint.x - f.getWidth() / 2;
        if (x + f.getWidth() > area.right)
            x = area.right - f.getWidth();
        else if (x < area.left)
            x = area.left;
    }
    else
    {
        y = screenPoint.y - f.getHeight() / 2;
        if (y + f.getHeight() > area.bottom)
            y = area.bottom - f.getHeight();
        else if (y < area.top)
            y = area.top;
    }

    {
        // Declared after holdPopup, so the popup still exists when this scope ends and the pointer
        // is restored.
        PointerHidden hidden(popup);
        // The position comes first because placePointerOnHandle converts through the window's
        // place on screen.
        popup->setPosition(Point(x, y));
        popup->placePointerOnHandle(vertical);
        popup->show();
        UCarbonEventHandler::runIdlePass();
        // The idle pass may already have closed the popup, in which case no drag starts.
        if (popup->slider && !popup->isDisposed())
        {
            Point p = ControlTracking::mouseOnScreen();
            popup->slider->globalToLocal(p);
            popup->slider->onMouseDown(p);
        }
        // Skipped when a value notice closed the window during the drag.
        if (!popup->isDisposed()) popup->dispose();
    }

    if (owner)
        if (UWindow* window = owner->getWindow())
        {
            // Focus is cleared only where the owner holds it, so another view's focus stays.
            if (window->hasFocus(owner)) window->setFocus(nullptr);
            UController& controller = UController::instance();
            if (controller.getFocusView() == owner) controller.setFocusView(nullptr);
        }
}
