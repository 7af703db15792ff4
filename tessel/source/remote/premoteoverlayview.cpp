/*
 * Covers a window with framed marks, one for each shown control whose value belongs to a remote
 * item, and lets the user pick among them by mouse, wheel or keys. Attaching pauses the meters and
 * live time views, then builds the gadgets; a model change builds them again. Picks from each
 * input end in setCurrentGadget(), which tells the gadget controller to open its viewer at once or
 * after a delay. The gadget list, the hovered gadget and the current gadget hold separate
 * references, so a rebuild has to let go of all three.
 */
#include "remote/premoteoverlayview.h"

#include "audio/mixer/qebmixerdevice.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "editors/timeview/ptimeview.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/utransparentbutton.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/uwindow.h"
#include "model/devices/studio/pstudio.h"
#include "remote/icontextremote.h"
#include "remote/premotedefinitionview.h"
#include "remote/premoteitem.h"
#include "remote/premoteviewscontroller.h"
#include "remote/remotetext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Null without a studio or without the device; callers test for it.
QEBMixerDevice* mixerDevice()
{
    PStudio* studio = PStudio::instance();
    PDevice* device = studio ? studio->findDeviceOfClass("QEBMixerDevice") : nullptr;
    return device ? static_cast<QEBMixerDevice*>(device) : nullptr;
}

// A hidden view is left out but its children are still visited. Parents come before their children
// in the result.
void collectShownControls(UView* view, std::vector<UControl*>& out)
{
    if (view->isA("UControl") && view->isShown()) out.push_back(static_cast<UControl*>(view));
    for (UView* child : view->subViews())
        collectShownControls(child, out);
}

URect inset(const URect& r, int32 by)
{
    return URect(r.left + by, r.top + by, r.right - by, r.bottom - by);
}

// Edges are half-open: a rectangle ending at x = 20 does not overlap one starting at x = 20.
bool overlaps(const URect& a, const URect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// What is left of `r` after taking `cut` away: empty when `cut` covers it;
// otherwise a strip that `cut` covers over the full width or height is cut off.
URect subtract(const URect& r, const URect& cut)
{
    if (cut.left <= r.left && cut.right >= r.right && cut.top <= r.top && cut.bottom >= r.bottom) return URect();
    // With r = (0, 0, 100, 50) and cut = (0, 0, 100, 20), the cut spans the full width from the
    // top, so top becomes 20 and (0, 20, 100, 50) is left.
    URect out = r;
    if (cut.left <= r.left && cut.right >= r.right)
    {
        if (cut.top <= r.top)
            out.top = std::max(out.top, cut.bottom);
        else if (cut.bottom >= r.bottom)
            out.bottom = std::min(out.bottom, cut.top);
    }
    else if (cut.top <= r.top && cut.bottom >= r.bottom)
    {
        if (cut.left <= r.left)
            out.left = std::max(out.left, cut.right);
        else if (cut.right >= r.right)
            out.right = std::min(out.right, cut.left);
    }
    // A cut that takes just a corner, or a band through the middle, leaves r unchanged, since the
    // rest would not be one rectangle.
    return out;
}

UBrush tint(const UColor& color, int32 alpha)
{
    UBrush brush(color);
    // Turns 0 to 255 into 0 to 1: 128 gives about 0.5, 96 about 0.38.
    brush.alpha = float(alpha) / 255.0f;
    return brush;
}

UColor assignedColor()
{
    UColor theme("themeColor", UColor::kBlack);
    int h = 0, l = 0, s = 0;
    theme.getHSL(h, l, s);
    // Strengthens the theme's saturation and caps it: 100 becomes 170, while 200 would give 340
    // and is held at 255.
    theme.setHSL(h, l, std::min(255, int(s * 1.7)));
    int hv = 0, sv = 0, v = 0;
    theme.getHSV(hv, sv, v);
    // A theme that is still close to grey after the boost would not stand out, so a fixed colour
    // replaces it.
    if (sv < 96) return UColor::fromRgb(0x006666);
    return theme;
}

} // namespace

// ----- Gadgets -----

PRemoteItemGadget::PRemoteItemGadget(PRemoteItem* item, UControl* control, const URect& rect,
                                     PRemoteOverlayView* overlay)
    : item(item), control(control), overlay(overlay), rect(rect)
{
    // Item and control are held for the gadget's life; the overlay is a plain pointer. The back
    // pointer set on the item is how assignmentChanged() gets from an item to its gadget.
    item->retain();
    control->retain();
    item->setGadget(this);
}

PRemoteItemGadget::~PRemoteItemGadget()
{
    // Another gadget made for the same item may have replaced the back pointer, so it is cleared
    // only while it still names this one. This has to happen before the reference to the item is
    // given up.
    if (item->getGadget() == this) item->setGadget(nullptr);
    item->releaseRef();
    control->releaseRef();
}

int32 PRemoteItemGadget::compare(const CmObject* other) const
{
    if (!other || !other->isA("PRemoteItemGadget")) return CmObject::compare(other);
    // Compares keys instead of subtracting them, so a large 64-bit difference cannot overflow or
    // be cut off in the int32 result.
    const int64 a = key(), b = static_cast<const PRemoteItemGadget*>(other)->key();
    return a < b ? -1 : (a > b ? 1 : 0);
}

// ----- The overlay -----

PRemoteOverlayView::PRemoteOverlayView(UWindow* window, PRemoteViewsController* controller)
    : UView(URect(0, 0, window ? window->getWidth() : 0, window ? window->getHeight() : 0)), controller(controller)
{
    setAttachment(uint16(kAttachAll));
    // Marks over the window: only the gadget viewer on it covers what lies
    // under it (the song position line's band among them).
    setSeeThrough(true);
    controller->retain();
    gadgetController = new PRemoteItemGadgetController(controller, this);
    // The hook is a static function without an overlay argument; it finds the overlay again
    // through the item's gadget.
    PRemoteItem::setGadgetRefresh(&PRemoteOverlayView::assignmentChanged);
    if (controller->getModel()) controller->getModel()->addDependent(this);
    controller->setOverlay(this);
    UPlatformController::addKeyboardHook(this);
    setToolTip(RemoteText::translated(u"Setup Remotes Display (Exit with 'Esc')"));
    if (IContextRemote* remote = controller->getContextRemote()) remote->remoteSetupActivated(true);
}

PRemoteOverlayView::~PRemoteOverlayView()
{
    // Both setters drop their own reference to a gadget, and the second also closes the viewer.
    // They need the gadget controller, so they run before it is released below.
    setHoverGadget(nullptr);
    setCurrentGadget(nullptr, true);
    if (controller->getOverlay() == this) controller->setOverlay(nullptr);
    // Whichever way the overlay goes, the value behind the setup switch ends at 0.
    if (UValue* enable = controller->getEnableValue()) enable->setValue(0);
    if (controller->getModel()) controller->getModel()->removeDependent(this);
    UPlatformController::removeKeyboardHook(this);
    resumeLiveViews();
    if (IContextRemote* remote = controller->getContextRemote()) remote->remoteSetupActivated(false);
    clearGadgets();
    gadgetController->releaseRef();
    controller->releaseRef();
}

tresult PRemoteOverlayView::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return UView::queryInterface(iid, obj);
}

void PRemoteOverlayView::suspendLiveViews()
{
    // A second call while suspended must do nothing, or addMeterClient(false) would be called
    // twice for one addMeterClient(true).
    if (metersHeld) return;
    if (QEBMixerDevice* mixer = mixerDevice())
    {
        mixer->resetMeters(true, true);
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
        mixer->addMeterClient(false);
    }
    metersHeld = true;
    if (UWindow* window = getWindow())
    {
        CmArray views;
        window->findViewsOfClass("PTimeView", views, true);
        for (int32 i = 0; i < views.count(); ++i)
        {
            auto* view = static_cast<PTimeView*>(views.at(i));
            // Only views that were live are noted, so resuming does not switch on one that was
            // already off.
            if (!view->isLive()) continue;
            view->setLive(false);
            suspendedTimeViews.push_back(view);
        }
    }
}

void PRemoteOverlayView::resumeLiveViews()
{
    // Not held: a view that goes with its window before the overlay must
    // not outlive its editor.
    for (PTimeView* view : suspendedTimeViews)
        if (PTimeView::isAlive(view)) view->setLive(true);
    suspendedTimeViews.clear();
    // The meters are handed back once for each suspension. The destructor may therefore call this
    // even if the overlay was never attached.
    if (!metersHeld) return;
    metersHeld = false;
    if (QEBMixerDevice* mixer = mixerDevice()) mixer->addMeterClient(true);
}

bool PRemoteOverlayView::attached(UView* parentView)
{
    // The base class attaches first because the steps below ask for the window; without one there
    // are no gadgets and no switch copy.
    const bool result = UView::attached(parentView);
    suspendLiveViews();
    rebuildGadgets();
    laySwitchCopy();
    return result;
}

void PRemoteOverlayView::update(CmObject* sender, int32 code)
{
    if (sender == controller->getModel())
    {
        UWindowUpdateLock lock(this);
        rebuildGadgets();
    }
    UView::update(sender, code);
}

// Searches depth first and matches by the identity of the value object, not by its content.
static UControl* firstControlOf(UView* view, UValue* value)
{
    if (view->isA("UControl") && static_cast<UControl*>(view)->getValue() == value)
        return static_cast<UControl*>(view);
    for (UView* child : view->subViews())
        if (UControl* found = firstControlOf(child, value)) return found;
    return nullptr;
}

// The window's remote setup switch stays usable over the overlay: a
// see-through copy over it whose click closes the overlay.
void PRemoteOverlayView::laySwitchCopy()
{
    UWindow* window = getWindow();
    UValue* enable = controller->getEnableValue();
    // The copy is laid once; attaching again keeps the existing one.
    if (switchCopy || !window || !enable) return;
    UControl* original = nullptr;
    // The overlay's own branch is skipped, so the search cannot return a control that lies on the
    // overlay.
    for (UView* child : window->subViews())
        if (child != this)
            if ((original = firstControlOf(child, enable))) break;
    if (!original) return;
    // The overlay is created at 0, 0 with the window's size, so window coordinates can serve
    // directly as the position of its child.
    Veltraxon::Point origin(0, 0);
    original->toWindowCoords(origin);
    URect where;
    original->getLocalRect(where);
    where.offset(origin.x, origin.y);
    switchCopy = new UTransparentButton(where, enable, nullptr, kSwitchCopyStyle);
    addView(switchCopy);
}

void PRemoteOverlayView::clearGadgets()
{
    std::vector<PRemoteItemGadget*> going;
    // The member list is emptied before any reference is dropped, so code that runs during a
    // release finds no gadget that may already be gone.
    going.swap(gadgets);
    for (PRemoteItemGadget* gadget : going)
        gadget->releaseRef();
}

void PRemoteOverlayView::rebuildGadgets()
{
    // Viewer, hover and pick refer to the old gadgets and go first. If there is then no window or
    // top definition, the overlay is left with an empty list.
    gadgetController->closeViewer();
    setHoverGadget(nullptr);
    setCurrentGadget(nullptr, true);
    clearGadgets();
    UWindow* window = getWindow();
    PRemoteDefinitionView* top = controller->getTopDefinition();
    if (!window || !top) return;
    std::vector<UControl*> controls;
    controls.reserve(100);
    collectShownControls(top, controls);
    for (UControl* control : controls)
    {
        // A control counts only if its value belongs to an item that is present.
        PRemoteItem* item = controller->findItemOfValue(control->getValue());
        if (!item || !item->isPresent()) continue;
        URect visible;
        if (!control->getVisibleRect(visible)) continue;
        Veltraxon::Point origin(0, 0);
        control->toWindowCoords(origin);
        visible.offset(origin.x, origin.y);
        URect optical;
        // The control may report the rectangle it really draws in, which can be smaller than its
        // view; without a usable answer the whole local rectangle is taken. Either one is then
        // moved to window coordinates and clipped to the visible part.
        FMessage ask("GetOpticalClientRect");
        ask.setInt("Threshold", 0);
        CmObject* answered = control->notify(ask) ? ask.getObject("OpticalClient") : nullptr;
        if (answered && answered->isA("URect"))
            optical = *static_cast<URect*>(answered);
        else
            control->getLocalRect(optical);
        optical.offset(origin.x, origin.y);
        if (!optical.bound(visible)) continue;
        // What shows of the control must be larger than 10 pixels each way.
        if (optical.getWidth() <= kMinimumSize || optical.getHeight() <= kMinimumSize) continue;
        // Grown by one pixel here, shrunk again for the overlap pass and grown once more after it.
        // A control at x 20 to 60 is 19 to 61, then 20 to 60, then 19 to 61. Controls that merely
        // touch are thus not treated as overlapping, although their final frames share a few
        // pixels.
        optical = inset(optical, -1);
        const char8* type = PRemoteDefinitionView::getControlType(control);
        // Several controls can show the same value; only those of the type the item names get a
        // gadget. An empty or unknown type never matches.
        if (item->getControlType().empty() || !type || item->getControlType() != type) continue;
        gadgets.push_back(new PRemoteItemGadget(item, control, optical, this));
    }
    // This order also decides which gadget a click finds first, how the wheel steps, and where
    // arrow navigation starts and wraps. Equal keys keep the order in which the controls were
    // collected.
    std::stable_sort(gadgets.begin(), gadgets.end(),
                     [](const PRemoteItemGadget* a, const PRemoteItemGadget* b) { return a->key() < b->key(); });
    for (PRemoteItemGadget* gadget : gadgets)
        gadget->getRect() = inset(gadget->getRect(), 1);
    // Each pair is looked at once. h moves on except after a merge, because erasing brings the
    // next gadget to the same index.
    for (size_t g = 0; g < gadgets.size(); ++g)
        for (size_t h = g + 1; h < gadgets.size();)
        {
            URect& a = gadgets[g]->getRect();
            const URect& b = gadgets[h]->getRect();
            if (!overlaps(a, b))
            {
                ++h;
                continue;
            }
            // Two controls with the same value path become one gadget: the earlier takes the
            // rectangle enclosing both, the later is released and removed.
            if (gadgets[g]->getItem()->getValuePath() == gadgets[h]->getItem()->getValuePath())
            {
                a = URect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                          std::max(a.bottom, b.bottom));
                gadgets[h]->releaseRef();
                gadgets.erase(gadgets.begin() + std::ptrdiff_t(h));
                continue;
            }
            // With different values the earlier gadget gives way and the later keeps its area: (0,
            // 0, 100, 50) against (0, 30, 100, 80) leaves the earlier one ending at y = 30.
            a = subtract(a, b);
            ++h;
        }
    for (PRemoteItemGadget* gadget : gadgets)
        gadget->getRect() = inset(gadget->getRect(), -1);
    invalidate();
}

bool PRemoteOverlayView::draw(const Veltraxon::Rect& update)
{
    {
        // The port lives in its own block so that it is closed before the base class draws.
        UDrawPort port(this);
        static const UBrush hovered = tint(UColor(UColor::kBlack), 96);
        static const UBrush assigned = tint(assignedColor(), 128);
        static const UBrush current = tint(UColor(UColor::kRed), 128);
        port.setPen(UPen(UColor("remoteGadgetLine", UColor::kBlack)));
        URect frame;
        getLocalRect(frame);
        port.drawRect(frame);
        port.drawRect(inset(frame, 1));
        for (PRemoteItemGadget* gadget : gadgets)
        {
            const URect& r = gadget->getRect();
            if (!overlaps(r, URect(update.left, update.top, update.right, update.bottom))) continue;
            // One fill at most: current wins over hovered, hovered over assigned. A gadget in none
            // of these states gets just its frame.
            const UBrush* fill = nullptr;
            if (gadget->getState() & PRemoteItemGadget::kCurrent)
                fill = &current;
            else if (gadget->getState() & PRemoteItemGadget::kHovered)
                fill = &hovered;
            else if (gadget->getItem()->getAssignment())
                fill = &assigned;
            if (fill)
            {
                port.setBrush(*fill);
                port.fillRect(r);
            }
            port.drawRect(r);
            port.drawRect(inset(r, 1));
        }
    }
    UView::draw(update);
    return true;
}

PRemoteItemGadget* PRemoteOverlayView::gadgetAt(const Veltraxon::Point& where) const
{
    for (PRemoteItemGadget* gadget : gadgets)
    {
        const URect& r = gadget->getRect();
        // Left and top belong to the gadget, right and bottom do not. Where frames share pixels,
        // the first gadget in list order is found.
        if (where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom) return gadget;
    }
    return nullptr;
}

void PRemoteOverlayView::invalidateGadget(PRemoteItemGadget* gadget)
{
    if (gadget) invalidRect(gadget->getRect());
}

void PRemoteOverlayView::setHoverGadget(PRemoteItemGadget* gadget)
{
    // Moves within the same gadget end here, without repainting or touching references.
    if (gadget == hoverGadget) return;
    UWindowUpdateLock lock(this);
    if (PRemoteItemGadget* old = hoverGadget)
    {
        // The member is cleared before the release, so it never names a gadget whose reference has
        // been given up.
        hoverGadget = nullptr;
        invalidateGadget(old);
        old->setState(PRemoteItemGadget::kHovered, false);
        old->releaseRef();
    }
    hoverGadget = gadget;
    if (gadget)
    {
        gadget->retain();
        gadget->setState(PRemoteItemGadget::kHovered, true);
        invalidateGadget(gadget);
    }
}

bool PRemoteOverlayView::onMouseMove(const Veltraxon::Point& where)
{
    // navigate() sets this flag; while it is on, a moving pointer does not bring back the hover
    // mark that the arrow keys removed.
    if (!(gadgetController->getFlags() & PRemoteItemGadgetController::kKeyboardNavigation))
        setHoverGadget(gadgetAt(where));
    return true;
}

bool PRemoteOverlayView::onMouseDown(const Veltraxon::Point& where)
{
    // A click handled by a child, such as the switch copy, can close the overlay. The extra
    // reference keeps this object alive until the handler is done.
    retain();
    // A click beside all gadgets passes null, which clears the pick and closes the viewer.
    if (!UView::onMouseDown(where)) setCurrentGadget(gadgetAt(where), true);
    releaseRef();
    return true;
}

void PRemoteOverlayView::setCurrentGadget(PRemoteItemGadget* gadget, bool now)
{
    if (gadget == currentGadget)
    {
        // Picking the current gadget again brings its viewer back if it was closed in the
        // meantime.
        if (gadget && !gadgetController->getViewer()) refreshViewer();
        return;
    }
    UWindowUpdateLock lock(this);
    // Closed while currentGadget still names the old gadget, since the viewer belongs to that one.
    gadgetController->closeViewer();
    if (PRemoteItemGadget* old = currentGadget)
    {
        currentGadget = nullptr;
        invalidateGadget(old);
        old->setState(PRemoteItemGadget::kCurrent, false);
        old->releaseRef();
    }
    currentGadget = gadget;
    if (gadget)
    {
        gadget->retain();
        gadget->setState(PRemoteItemGadget::kCurrent, true);
        invalidateGadget(gadget);
        // A click opens the viewer directly. Arrow keys and wheel pass false and leave the opening
        // to the timer, so the user can step on before a viewer appears.
        if (now)
            refreshViewer();
        else
            gadgetController->startOpenTimer();
    }
}

void PRemoteOverlayView::assignmentChanged(PRemoteItem* item)
{
    // The item may have no gadget, for example when its control is not shown, and then there is
    // nothing to refresh.
    PRemoteItemGadget* gadget = item ? item->getGadget() : nullptr;
    PRemoteOverlayView* overlay = gadget ? gadget->getOverlay() : nullptr;
    if (!overlay) return;
    overlay->invalidateGadget(gadget);
    // The frame is repainted for any gadget, but the viewer shows the current one and is updated
    // for that alone.
    if (gadget == overlay->currentGadget) overlay->gadgetController->showAssignment(item);
}

void PRemoteOverlayView::refreshViewer()
{
    UWindowUpdateLock lock(this);
    gadgetController->closeViewer();
    // Return with nothing picked gets here too, and then null is passed on.
    gadgetController->openViewer(currentGadget);
}

void PRemoteOverlayView::navigate(bool horizontal, bool forward)
{
    setHoverGadget(nullptr);
    gadgetController->setFlagBit(PRemoteItemGadgetController::kKeyboardNavigation, true);
    if (gadgets.empty()) return;
    if (!currentGadget)
    {
        setCurrentGadget(gadgets.front(), false);
        return;
    }
    // Frames of neighbours overlap slightly, so both are shrunk by 2 before comparing. Frames at x
    // 19 to 61 and 59 to 101 become 21 to 59 and 61 to 99, and the second now counts as lying to
    // the right.
    const URect c = inset(currentGadget->getRect(), 2);
    PRemoteItemGadget* best = nullptr;
    double bestDistance = 2147483647.0;
    for (PRemoteItemGadget* gadget : gadgets)
    {
        if (gadget == currentGadget) continue;
        const URect r = inset(gadget->getRect(), 2);
        bool candidate = false;
        if (horizontal)
            candidate = forward ? r.left >= c.right : r.right <= c.left;
        else
            candidate = forward ? r.top >= c.bottom : r.bottom <= c.top;
        if (!candidate) continue;
        // Measured between the top left corners: 30 across and 40 down is 50. On a tie the gadget
        // earlier in the list stays.
        const double distance = std::hypot(double(r.left - c.left), double(r.top - c.top));
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = gadget;
        }
    }
    // With nothing further in that direction, right and down wrap to the first gadget of the list,
    // left and up to the last.
    if (!best) best = forward ? gadgets.front() : gadgets.back();
    setCurrentGadget(best, false);
}

bool PRemoteOverlayView::onKeyDown(const UKeyCode& key)
{
    // The viewer's controller gets every key first; only what it declines steers the overlay. The
    // overlay then reports each key as taken, whether or not it did something with it.
    if (gadgetController->handleKey(key)) return true;
    switch (key.virtualKey)
    {
    case UKeyCode::kReturn:
    case UKeyCode::kEnter:
        if (!gadgetController->getViewer()) refreshViewer();
        break;
    case UKeyCode::kEscape:
    case UKeyCode::kSpace:
        // The first press closes an open viewer, the next one the overlay. Closing the overlay is
        // posted as a message, so it does not happen while this handler is still running.
        if (gadgetController->getViewer())
        {
            UWindowUpdateLock lock(this);
            gadgetController->closeViewer();
        }
        else if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(static_cast<CmObject*>(controller), new FMessage("CloseOverlay"), false);
        break;
    case UKeyCode::kLeft: navigate(true, false); break;
    case UKeyCode::kRight: navigate(true, true); break;
    case UKeyCode::kUp: navigate(false, false); break;
    case UKeyCode::kDown: navigate(false, true); break;
    default: break;
    }
    return true;
}

bool PRemoteOverlayView::notify(FMessage& message)
{
    if (!message.isMessage("Wheel")) return UView::notify(message);
    if (gadgets.empty()) return true;
    const int64 distance = message.getInt("Distance");
    auto at = std::find(gadgets.begin(), gadgets.end(), currentGadget);
    PRemoteItemGadget* next = nullptr;
    // Without a pick the wheel starts at the first gadget. A positive distance goes one back and
    // wraps from the first to the last; a negative one goes forward and wraps from the last to the
    // first. The size of the distance does not matter: one message moves one gadget.
    if (at == gadgets.end())
        next = gadgets.front();
    else if (distance > 0)
        next = at == gadgets.begin() ? gadgets.back() : *(at - 1);
    else if (at + 1 != gadgets.end())
        next = *(at + 1);
    else
        next = distance < 0 ? gadgets.front() : gadgets.back();
    setCurrentGadget(next, false);
    return true;
}
