/*
 * Keeps a viewer's tool, selection and cross-hair alive by hand-counted references and borrows a
 * pointer to its edit unit. attached() finds that unit, removed() forgets it, and
 * setUnitController() passes a new one down the view tree. A press runs from onMouseDown through
 * createManipulator and track to a finishing step. Mouse moves and modifier keys meet in
 * onMouseMove, which refreshes the tool's modifier word, cursor and cross-hair. setTool() links
 * tool and selection, since a new tool can discard the selection, and it depends on the order of
 * its steps.
 */
#include "gui/editing/gviewer.h"

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/graphics/ucursor.h"
#include "gui/tools/gtool.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscrollview.h"
#include "gui/views/utrackingpass.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uclipboard.h"
#include "gui/windows/udesktop.h"

#include <cstring>

CM_IMPLEMENT_CLASS(GViewer, UView, 1);

namespace
{

// The margin left when an object is scrolled into sight.
constexpr int32 kViewerScrollMargin = 20;

// The modifier bit of a modifier key's own key event; 0 for other keys.
int32 viewerModifierKeyBit(const UKeyCode& key)
{
    // A key event that carries a character is ordinary typing, so it yields 0 whatever its virtual
    // key says.
    if (key.character != 0) return 0;
    switch (key.virtualKey)
    {
    case UKeyCode::kShiftKey:
        return UController::kShift;
    case UKeyCode::kCommandKey:
        return UController::kCommand;
    case UKeyCode::kOptionKey:
        return UController::kOption;
    default:
        return 0;
    }
}

} // namespace

GViewer::GViewer() = default;

GViewer::GViewer(const Veltraxon::Rect& frame) : UView(frame, nullptr) {}

// The unit pointer stays null in the copy, which makes attached() look for a unit again where the
// copy is inserted.
GViewer::GViewer(const GViewer& other) : UView(other), viewerFlags(other.viewerFlags)
{
    // What the source releases stays the source's: the selection and the
    // cross-hair are its own.
    if (other.tool) tool = static_cast<GTool*>(other.tool->clone());
}

GViewer::~GViewer()
{
    if (selection)
    {
        // Derived parts of the viewer are already destroyed here, so a notice sent during the
        // release would reach only the base's hooks.
        selection->setNotify(false);
        selection->releaseRef();
        selection = nullptr;
    }
    if (tool) tool->releaseRef();
    tool = nullptr;
    if (crossHair) crossHair->releaseRef();
    crossHair = nullptr;
}

GViewer* GViewer::findParentViewer(UView* view)
{
    // The walk starts at the parent, so the view itself is not a candidate; a null view gives
    // null.
    for (UView* ancestor = view ? view->getParent() : nullptr; ancestor; ancestor = ancestor->getParent())
        if (ancestor->isA("GViewer")) return static_cast<GViewer*>(ancestor);
    return nullptr;
}

// ----------------------------------------------------------------- unit

namespace
{

// Hands the unit to the viewers below `view`, through plain views too.
void viewerHandDownUnit(UView* view, GEditUnitController* controller)
{
    for (int32 i = 0, n = view->countSubViews(); i < n; ++i)
        if (UView* child = view->getSubView(i))
        {
            // The recursion stops at a nested viewer because its own setUnitController carries on
            // below it. Descending here as well would visit the deeper viewers twice.
            if (child->isA("GViewer"))
                static_cast<GViewer*>(child)->setUnitController(controller);
            else
                viewerHandDownUnit(child, controller);
        }
}

} // namespace

void GViewer::setUnitController(GEditUnitController* controller)
{
    // Null is allowed and clears the unit in the nested viewers too. The viewer is not registered
    // with the unit here; attached() does that for an outermost viewer.
    unitController = controller;
    viewerHandDownUnit(this, controller);
}

GEditController* GViewer::getEditController()
{
    return unitController ? unitController->getController() : nullptr;
}

bool GViewer::attached(UView* newParent)
{
    // A unit that was set before the viewer is attached is kept, and no search takes place.
    if (!unitController)
    {
        // The parent passed in comes first, so the search does not depend on getParent() already
        // giving the new parent.
        UView* start = newParent ? newParent : getParent();
        GViewer* outer = nullptr;
        for (UView* ancestor = start; ancestor && !outer; ancestor = ancestor->getParent())
            if (ancestor->isA("GViewer")) outer = static_cast<GViewer*>(ancestor);
        // The nearest enclosing viewer decides, even if its unit is still null: the edit frame is
        // searched only when no viewer encloses this one. A nested viewer copies the pointer
        // without calling addViewer; only the outermost one is added to the unit.
        if (outer)
            unitController = outer->unitController;
        else
            for (UView* ancestor = start; ancestor; ancestor = ancestor->getParent())
                if (ancestor->isA("GEditFrame"))
                {
                    if (GEditUnitController* unit = static_cast<GEditFrame*>(ancestor)->getUnit())
                        unit->addViewer(this);
                    break;
                }
    }
    return UView::attached(newParent);
}

bool GViewer::removed(UView* oldParent)
{
    if (GEditUnitController* unit = unitController)
    {
        // The local copy of the pointer keeps this call independent of what happens to the member
        // meanwhile.
        unit->removeViewer(this);
        // A nested viewer only copied its unit: it forgets it all the same.
        unitController = nullptr;
    }
    return UView::removed(oldParent);
}

void GViewer::onFocusIn()
{
    if (unitController)
    {
        unitController->makeActive();
        unitController->bringViewerToFront(this);
    }
    UView::onFocusIn();
}

// ------------------------------------------------------------ selection

void GViewer::setSelection(GSelection* newSelection)
{
    // Without this test the release below could destroy the very object that is about to be
    // stored. Null may be passed, and the next getSelection() then makes a fresh selection.
    if (newSelection == selection) return;
    if (selection) selection->releaseRef();
    selection = newSelection;
}

GSelection* GViewer::getSelection()
{
    // Asking creates the selection. Code that only wants to look, such as the "Delete" answer in
    // notify(), reads the member so that nothing is made.
    if (!selection) selection = createSelection();
    return selection;
}

GSelection* GViewer::createSelection()
{
    return new GSelectionList(this);
}

// ---------------------------------------------------------------- press

GManipulator* GViewer::createManipulator(GTool* forTool, const Veltraxon::Point& where)
{
    if (countSubViews() == 0) return nullptr;
    CmArray under(0, 10);
    collectViewsAt(where, under, true);
    GViewer* chosen = nullptr;
    int32 chosenDepth = 0;
    for (int32 i = 0, n = under.count(); i < n; ++i)
    {
        CmObject* object = under.at(i);
        if (object == this || !object || !object->isA("GViewer")) continue;
        auto* viewer = static_cast<GViewer*>(object);
        const int32 depth = viewer->getDepth();
        // The strict comparison lets the first of equals win: depths 3, 2, 2 choose the second
        // entry. Deeper viewers get their turn through the recursive call at the end.
        if (!chosen || depth < chosenDepth)
        {
            chosen = viewer;
            chosenDepth = depth;
        }
    }
    if (!chosen) return nullptr;
    // The point passes through window coordinates because the chosen viewer may lie several plain
    // views below this one.
    Veltraxon::Point converted = where;
    toWindowCoords(converted);
    chosen->fromWindowCoords(converted);
    return chosen->createManipulator(forTool, converted);
}

bool GViewer::onMouseDown(const Veltraxon::Point& where)
{
    GTool* current = getTool();
    if (!current) return false;
    // Held for the whole gesture, since setTool() may run during tracking and release the viewer's
    // own reference.
    current->retain();
    GEditController* editor = getEditController();
    GManipulator* manipulator = createManipulator(current, where);
    // Reached when no nested viewer made a manipulator. The tool may come from an enclosing
    // viewer, but it is given this viewer and this viewer's coordinates.
    if (!manipulator) manipulator = current->createManipulator(this, where);
    if (!manipulator)
    {
        current->releaseRef();
        return false;
    }
    // Decided once before tracking, so the true and false notices stay paired even if the options
    // change during the gesture.
    const bool tellEditor = editor && (manipulator->getOptions() & GManipulator::kTellController) != 0;
    if (tellEditor) editor->manipulationChanged(true);
    const bool finishing = manipulator->track();
    if (tellEditor) editor->manipulationChanged(false);
    // Read after tracking, so the viewer the manipulator names at the end is the one that finishes
    // the gesture and hears the message.
    GViewer* target = manipulator->getViewer() ? manipulator->getViewer() : this;
    // A gesture that track() reports as not finishing skips the finishing step, yet still answers
    // true because the press was used.
    bool result = true;
    if (finishing)
    {
        if (GInterpreter* interpreter = manipulator->getInterpreter())
            result = interpreter->interpret(manipulator);
        else
        {
            // The viewer has the first say; the tool finishes only what the viewer declines. With
            // an interpreter neither of them is asked.
            result = target->manipulationFinished(manipulator);
            if (!result) result = current->finishManipulation(manipulator);
        }
    }
    // The manipulator is released before the message goes out, so the target needs a reference of
    // its own to last through notify().
    target->retain();
    manipulator->releaseRef();
    FMessage finished("ManipulatorFinished");
    target->notify(finished);
    target->releaseRef();
    current->releaseRef();
    return result;
}

// ---------------------------------------------------------------- hover

bool GViewer::onMouseMove(const Veltraxon::Point& where)
{
    // Tests the viewer's own tool, not getTool(): a nested viewer that borrows its tool does no
    // hover work.
    if (!tool) return false;
    // Must come before getCursor(), so that the cursor can reflect the keys held now.
    tool->setModifierState(UController::instance().getModifiers());
    if (UCursor* cursor = tool->getCursor(where))
    {
        setCursor(cursor);
        cursor->releaseRef();
    }
    updateCrossHair(where);
    tool->mouseMoved(where, true);
    return false;
}

bool GViewer::onMouseLeave(const Veltraxon::Point& where)
{
    if (!tool) return true;
    tool->setModifierState(0);
    tool->mouseMoved(where, false);
    hideCrossHair(false);
    return true;
}

bool GViewer::onKeyDown(const UKeyCode& key)
{
    if (const int32 bit = viewerModifierKeyBit(key); bit != 0 && tool)
    {
        const Veltraxon::Point global = UTrackingPass::getMouseOnScreen();
        UWindow* window = getWindow();
        // Key events can arrive while another window covers the pointer; the tool then keeps its
        // modifier word.
        if (window && UDesktop::findWindowAt(UPoint(global.x, global.y)) == window)
        {
            Veltraxon::Point local = global;
            globalToLocal(local);
            const int32 before = tool->getModifierState();
            // Set first to learn whether the word changes at all. A repeated key down leaves it
            // equal and causes no extra move. The simulated move then reads the full modifier
            // state from the controller.
            tool->setModifierState(before | bit);
            URect visible;
            if (tool->getModifierState() != before && getVisibleRect(visible) && visible.pointInside(local))
                onMouseMove(local);
        }
    }
    return UView::onKeyDown(key);
}

bool GViewer::onKeyUp(const UKeyCode& key)
{
    if (const int32 bit = viewerModifierKeyBit(key); bit != 0 && tool)
    {
        Veltraxon::Point local = UTrackingPass::getMouseOnScreen();
        globalToLocal(local);
        const int32 before = tool->getModifierState();
        // Unlike key down, this does not ask which window is under the pointer, so a key released
        // elsewhere still leaves the tool's word. Shift and Option held with Shift released leaves
        // Option.
        tool->setModifierState(before & ~bit);
        URect visible;
        if (tool->getModifierState() != before && getVisibleRect(visible) && visible.pointInside(local))
            onMouseMove(local);
    }
    return UView::onKeyUp(key);
}

// ----------------------------------------------------------- questions

bool GViewer::notify(FMessage& message)
{
    // The answers are -1 when no action came along, 0 for another category, an unknown name or a
    // command that cannot run now, and 1 when it can.
    if (!message.isMessage("CanInterpret")) return UView::notify(message);
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return GCommandManager::answer(message, -1);
    auto* action = static_cast<GAction*>(object);
    if (action->getCategory() != "Edit") return GCommandManager::answer(message, 0);
    const char8* name = action->getName().text8();
    int32 answer = 0;
    if (std::strcmp(name, "Select All") == 0)
        answer = getSelection() ? 1 : 0;
    else if (std::strcmp(name, "Delete") == 0 || std::strcmp(name, "Cut") == 0 || std::strcmp(name, "Copy") == 0 ||
             std::strcmp(name, "Select None") == 0)
        answer = selection && !selection->isEmpty() ? 1 : 0;
    else if (std::strcmp(name, "Paste") == 0)
        answer = UClipboard::getInstance()->count() > 0 ? 1 : 0;
    return GCommandManager::answer(message, answer);
}

CmObject* GViewer::findObjectAt(const Veltraxon::Point&)
{
    return nullptr;
}

bool GViewer::getObjectRect(CmObject*, URect&)
{
    return false;
}

void GViewer::objectHit(CmObject*) {}

bool GViewer::getDragImageRect(URect&)
{
    return false;
}

void GViewer::scrollObjectIntoView(CmObject* object, bool horizontally, bool vertically)
{
    URect rect;
    if (!getObjectRect(object, rect)) return;
    const Veltraxon::Point corner(rect.left, rect.top);
    URect visible;
    getVisibleRect(visible);
    // Only the top-left corner counts: an object whose corner is visible does not scroll, even if
    // the rest is cut off.
    if (visible.pointInside(corner)) return;
    UView* found = findScrollView();
    if (!found) return;
    auto* scroller = static_cast<UScrollView*>(found);
    if (horizontally && (corner.x < visible.left || corner.x > visible.right))
    {
        // With a corner at x 700 and a visible range of 100 to 500, the value becomes 680.
        if (UValue* value = scroller->getScrollValue(false)) value->setValue(corner.x - kViewerScrollMargin);
        if (GEditController* editor = getEditController())
        {
            FMessage suspend("SuspendAutoScroll");
            editor->notify(suspend);
        }
    }
    if (vertically && (corner.y < visible.top || corner.y > visible.bottom))
        if (UValue* value = scroller->getScrollValue(true)) value->setValue(corner.y - kViewerScrollMargin);
}

// ----------------------------------------------------------------- tool

GTool* GViewer::getTool()
{
    if (tool) return tool;
    GViewer* outer = findParentViewer(this);
    return outer ? outer->getTool() : nullptr;
}

void GViewer::setTool(GTool* newTool)
{
    if (newTool == tool) return;
    bool replace = false;
    // The kinds form a bit mask, and a tool with mask 0 leaves the selection alone, as does a null
    // tool. Otherwise the selection survives if its kind shares a bit with the mask.
    if (selection && newTool && newTool->getSelectionKinds() != 0 && !(viewerFlags & kKeepsSelection) &&
        (newTool->getSelectionKinds() & static_cast<uint32>(selection->getSelectionKind())) == 0)
    {
        // The contents go while the old tool is still current; the emptied object is released
        // further down.
        selection->dropContents();
        selectionWillChange(selection);
        selection->removeAll();
        replace = true;
    }
    if (GTool* old = tool)
    {
        // The old tool's flags decide this, so it must happen before the tool is detached and
        // released.
        if (old->getFlags() & GTool::kHover) hideCrossHair(false);
        old->setViewer(nullptr);
        tool = nullptr;
        old->releaseRef();
    }
    tool = newTool;
    if (replace)
    {
        selection->releaseRef();
        selection = nullptr;
    }
    if (tool)
    {
        setWantsFocus(true);
        tool->retain();
        tool->setViewer(this);
    }
    // Made last, so an overriding createSelection() already finds the new tool in place.
    if (replace) selection = createSelection();
}

