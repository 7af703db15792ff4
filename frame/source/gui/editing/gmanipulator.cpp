/*
 * Carries a mouse gesture through its phases and draws the text box that can accompany it.
 * GDirectManipulator::track is the full loop: DragPasses::next decides whether another pass runs,
 * getMouseIn gives the point, and after snapping, constraining, scrolling and clamping the point
 * goes first to the hooks and then to the viewer. The release position lies in two file-level
 * variables that next sets and getMouseIn reads, so they serve one drag loop at a time. Hooks
 * learn the moment from the manipulator's phase, which is therefore set before they are called.
 */
#include "gui/editing/gmanipulator.h"

#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gviewer.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/utrackingpass.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/keytranslation.h"

#include <algorithm>
#include <cstdlib>

void GManipulationHook::onManipulation(GManipulator*, const Veltraxon::Point&) {}

// ---------------------------------------------------------------------------

GStringFeedbackManipHook::GStringFeedbackManipHook(IStringFeedback* source, bool ownsSource)
    : source(source), ownsSource(ownsSource)
{
}

// ownsSource keeps its default, false. If the original owns the source, the copy must not use it
// after the original is gone.
GStringFeedbackManipHook::GStringFeedbackManipHook(const GStringFeedbackManipHook& other)
    : GManipulationHook(other), source(other.source), drawnRect(other.drawnRect)
{
}

GStringFeedbackManipHook::~GStringFeedbackManipHook()
{
    if (source && ownsSource) delete source;
    source = nullptr;
}

// Phase 1 draws, phase 2 erases the old box and draws a new one, phase 3 just erases. The same
// code thus serves a real move and the hide and show around a scroll.
void GStringFeedbackManipHook::onManipulation(GManipulator* manipulator, const Veltraxon::Point& point)
{
    if (!manipulator) return;
    GViewer* view = manipulator->getViewer();
    UWindow* window = view ? view->getWindow() : nullptr;
    // The box is placed in window coordinates: the overlay works for the
    // window when there is one.
    UView* on = window ? static_cast<UView*>(window) : static_cast<UView*>(view);
    const int32 phase = manipulator->getPhase();
    if ((phase == 2 || phase == 3) && !drawnRect.isEmpty())
    {
        manipulator->eraseOverlay(drawnRect, on);
        // Emptied so that the next phase 2 does not erase the same box again after a phase 3 has
        // hidden it.
        drawnRect = URect();
    }
    if (phase == 3 || !view) return;
    Veltraxon::String text;
    if (!source || !source->getFeedbackString(view, point, text))
    {
        drawnRect = URect();
        return;
    }
    Veltraxon::Point at = point;
    view->toWindowCoords(at);
    at.x += 15;
    at.y += 2;
    // Viewers have no scheme of their own: the program's.
    UFont font(UScheme::getDefault()->getFont(5));
    font.setMode(0);
    font.setColor(UColor(UColor::kBlack));
    UDrawPort* port = manipulator->getDrawDevice(on);
    if (!port) return;
    // The font has to be set before measuring, or the box would not fit the text drawn later.
    port->setFont(font);
    Veltraxon::Rect box;
    port->getStringRect(text.text16(), box);
    box.left -= 5;
    box.right += 5;
    at.y += box.getHeight();
    // Example: a mouse at (100, 50) in the window gives at = (115, 52). Text 40 wide and 12 high
    // from left 0 is widened to -5..45, at.y becomes 64, and the offset puts the box at 115..165
    // by 64..76.
    box.offset(at.x - box.left, at.y - box.top);
    drawnRect = box;
    port->setFillColor(UColor::kWhite);
    port->setPenColor(UColor::kBlack);
    port->fillRect(drawnRect);
    port->drawRect(drawnRect);
    port->drawString(text.text16(), drawnRect, 0, 0);
    // Shown at once: a tracking loop may not present before the next move.
    manipulator->getOverlay().addDirty(*port, drawnRect);
    port->release();
}

GManipulator::GManipulator() : hooks(0, 10)
{
    // Hooks added to a default-built manipulator go with it too: nobody else
    // would release them.
    hooks.ownership = 1;
}

GManipulator::GManipulator(GViewer* viewer, const Veltraxon::Point& startPoint, int32 tag)
    : viewer(viewer), tag(tag), startPoint(startPoint), hooks(0, 10), phase(1), options(kTellController)
{
    hooks.ownership = 1;
}

GManipulator::GManipulator(const GManipulator& other)
    : CmObject(other), viewer(other.viewer), interpreter(other.interpreter), tag(other.tag),
      startPoint(other.startPoint), hooks(0, 10), phase(other.phase), options(other.options),
      overlay(other.overlay)
{
    hooks.ownership = 1;
    // The entries are cloned, not shared, and a null array means there are none to copy.
    if (CmOrderedArray* entries = other.getArray())
        for (int32 i = 0, n = entries->count(); i < n; ++i)
            if (CmObject* entry = entries->at(i)) getList().add(entry->clone());
    // Each hook is cloned because it can carry state of its own, such as the rectangle it has
    // drawn, and because this list releases its hooks itself.
    for (int32 i = 0, n = other.hooks.count(); i < n; ++i)
        hooks.add(other.hooks.at(i)->clone());
}

GManipulator::~GManipulator()
{
    hooks.removeAll();
}

bool GManipulator::finish()
{
    return interpreter ? interpreter->interpret(this) : false;
}

void GManipulator::addHook(GManipulationHook* hook)
{
    if (hook) hooks.add(hook);
}

// The phase stays at newPhase after the call. The direct drag passes false for informViewer and
// calls the viewer's directManipulate itself.
void GManipulator::notifyHooks(const Veltraxon::Point& point, int32 newPhase, bool informViewer)
{
    phase = newPhase;
    if (informViewer && viewer) viewer->manipulationProgress(this, point);
    for (int32 i = 0; i < hooks.count(); ++i)
        getHook(i)->onManipulation(this, point);
}

// Sets the phase by hand instead of using notifyHooks, so that other hooks do not take a scroll
// for the end of the gesture.
void GManipulator::notifyFeedbackHooks(bool visible, const Veltraxon::Point& point)
{
    const int32 kept = phase;
    phase = visible ? 2 : 3;
    for (int32 i = 0; i < hooks.count(); ++i)
        if (GManipulationHook* hook = getHook(i); hook->isA("GStringFeedbackManipHook"))
            hook->onManipulation(this, point);
    phase = kept;
}

UDrawPort* GManipulator::getDrawDevice(UView* view)
{
    return overlay.getDrawPort(view ? view : viewer);
}

void GManipulator::eraseOverlay(const Veltraxon::Rect& rect, UView* view)
{
    overlay.erase(rect, view ? view : viewer, true);
}

bool GManipulator::isMouseStillDown()
{
    return UTrackingPass::isMouseDown();
}

namespace
{
// Where the button went up, during the last pass of a drag (GUI thread).
bool gManipulatorReleaseKnown = false;
// In screen coordinates, and meaningful only while gManipulatorReleaseKnown is true.
Veltraxon::Point gManipulatorRelease;
} // namespace

// Without a view the point stays in screen coordinates.
Veltraxon::Point GManipulator::getMouseIn(UView* view)
{
    Veltraxon::Point p = gManipulatorReleaseKnown ? gManipulatorRelease : UTrackingPass::getMouseOnScreen();
    if (view) view->globalToLocal(p);
    return p;
}

namespace
{
// The display's modifier bits as the controller's keys.
void holdDisplayModifiers(uint32_t held)
{
    UController::instance().setModifiers(
        static_cast<int32>(UCarbonEventHandler::toToolkitModifiers(Platform::toPlatformModifiers(held))));
}
} // namespace

bool GManipulator::trackingPass()
{
    UTrackingPass::run();
    // The keys held now, not those of the last event: a modifier pressed
    // while the pointer rests sends no motion.
    uint32_t held = 0;
    // If the display cannot answer, the modifiers set by the last event stay in force.
    if (UPlatformDisplay::get().queryModifiers(held)) holdDisplayModifiers(held);
    return !UController::instance().isQuitRequested();
}

GManipulator::DragPasses::DragPasses() : press(UPlatformDisplay::get().getPressesSeen()) {}

// A loop left early never reaches the reset in next; without this one, later calls of getMouseIn
// would still answer with the old release point.
GManipulator::DragPasses::~DragPasses()
{
    gManipulatorReleaseKnown = false;
}

// While the button is down, each call runs a tracking pass. The call that finds it up returns true
// once more for the last point, and the one after that returns false. A button already up at the
// first call therefore still gives the body one pass. A quit request ends the loop without that
// last pass.
bool GManipulator::DragPasses::next()
{
    if (released)
    {
        gManipulatorReleaseKnown = false;
        return false;
    }
    released = !isMouseStillDown();
    if (released)
    {
        int32_t x = 0, y = 0;
        uint32_t held = 0;
        // If the display does not know the release, the flag stays false and getMouseIn falls back
        // to the current pointer.
        gManipulatorReleaseKnown = UPlatformDisplay::get().releaseAfterPress(press, x, y, held);
        gManipulatorRelease = Veltraxon::Point(x, y);
        // The keys held when the button went up: a pass before this one may
        // have asked the server after the release, when the user was already
        // pressing the next shortcut (Ctrl+S right after a move made the move
        // a copy).
        if (gManipulatorReleaseKnown) holdDisplayModifiers(held);
    }
    // The last pass skips trackingPass, which would replace the modifiers of the release with
    // those held now.
    return released || trackingPass();
}

int32 GManipulator::getHeldModifiers()
{
    return UController::instance().getModifiers();
}

bool GManipulator::isCancelPending()
{
    return UPlatformController::isUserCancelPending();
}

// ---------------------------------------------------------------------------

GNullManipulator::GNullManipulator(bool consume)
{
    // The phase doubles as the answer: isConsuming tests it for non-zero, so changing the phase
    // later changes what finish returns.
    options = consume ? kTellController : 0;
    phase = consume ? 1 : 0;
    interpreter = this;
}

GNullManipulator::GNullManipulator(const GNullManipulator& other) : GManipulator(other), GInterpreter()
{
    // The base copy took over the other object's interpreter, which is normally that object
    // itself; the copy has to answer for itself.
    interpreter = this;
}

// ---------------------------------------------------------------------------

GDirectManipulator::GDirectManipulator(GViewer* viewer, const Veltraxon::Point& startPoint, uint32 dragFlags,
                                       void* client)
    : GManipulator(viewer, startPoint, 0), client(client), dragFlags(dragFlags)
{
}

bool GDirectManipulator::track()
{
    if (!viewer) return true;
    const bool constrain = (dragFlags & kConstrain) != 0;
    // Read once, before the loop: Command held at the start lets the axis follow the larger
    // movement in each pass, even after the key is released. Command pressed later picks an axis
    // once and keeps it until the key goes up.
    const bool fromStart = constrain && (getHeldModifiers() & UController::kCommand) != 0;
    Veltraxon::Point last(startPoint.x + offset.x, startPoint.y + offset.y);
    if (dragFlags & kSnap) viewer->snapPoint(last, this);
    URect visible;
    viewer->getVisibleRect(visible);
    notifyHooks(last, 1, false);
    viewer->directManipulate(this, last);
    int32 axis = 0; // 1: horizontal movement only, 2: vertical only
    bool mayScroll = true;
    for (DragPasses passes; passes.next();)
    {
        Veltraxon::Point p = getMouseIn(viewer);
        p.offset(offset.x, offset.y);
        if (dragFlags & kSnap) viewer->snapPoint(p, this);
        if (constrain)
        {
            const bool command = (getHeldModifiers() & UController::kCommand) != 0;
            // Command was released: this pass moves freely, and the next press chooses an axis
            // anew.
            if (!fromStart && axis != 0 && !command)
                axis = 0;
            else if (!fromStart && axis == 1)
                p.y = startPoint.y;
            else if (!fromStart && axis == 2)
                p.x = startPoint.x;
            else if (fromStart || command)
            {
                const int32 dx = std::abs(startPoint.x - p.x);
                const int32 dy = std::abs(startPoint.y - p.y);
                // From start (100, 100), a point at (130, 110) has dx 30 and dy 10, so y goes back
                // to 100 and axis becomes 1. Equal distances choose vertical movement.
                if (dx <= dy)
                {
                    p.x = startPoint.x;
                    axis = 2;
                }
                else
                {
                    p.y = startPoint.y;
                    axis = 1;
                }
            }
        }
        if (dragFlags & kScroll)
        {
            if (!visible.pointInside(p))
            {
                if (mayScroll)
                {
                    // The text box is taken off the overlay before the content moves under it and
                    // is drawn again afterwards.
                    notifyFeedbackHooks(false, p);
                    if (viewer->scrollPointIntoView(p))
                    {
                        viewer->getVisibleRect(visible);
                        mayScroll = true;
                    }
                    else
                        mayScroll = false;
                    notifyFeedbackHooks(true, p);
                }
            }
            else
                mayScroll = true;
        }
        // Works with the rectangle as refreshed by the scroll. With a visible range of 0..200, x
        // 250 becomes 200 unless kFreeX is set. The std::max keeps the upper bound from falling
        // below the lower one, which std::clamp does not allow.
        if (!(dragFlags & kFreeX)) p.x = std::clamp(p.x, visible.left, std::max(visible.left, visible.right));
        if (!(dragFlags & kFreeY)) p.y = std::clamp(p.y, visible.top, std::max(visible.top, visible.bottom));
        // A resting pointer is not reported again, and mayScroll keeps its value.
        if (p == last) continue;
        notifyHooks(p, 2, false);
        viewer->directManipulate(this, p);
        last = p;
        mayScroll = true;
    }
    // The end repeats the last reported point. A release somewhere new has already gone out as a
    // phase 2 move, so hooks and viewer see the final position before the end.
    notifyHooks(last, 3, false);
    viewer->directManipulate(this, last);
    return true;
}
