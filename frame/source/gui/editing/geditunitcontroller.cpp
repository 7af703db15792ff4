/*
 * Passes what happens to one edit unit (tool changes, updates, cross-hair moves, messages) on to
 * the viewers it lists. Plain broadcasts walk a retained snapshot in forEachViewer, while notify
 * asks the viewers one after another through askEditMembersInTurn and answers with their combined
 * result. A tool set on the unit is cloned for the viewers that follow it, in setTool and again
 * when a viewer joins in addViewer. Unit and frame point at each other without holding references,
 * so each one's destructor clears the pointer the other has to it.
 */
#include "gui/editing/geditunitcontroller.h"

#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/gviewer.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"

#include <string>
#include <vector>

namespace
{

std::string unitText8(const Veltraxon::String& text)
{
    // The conversion works in place, so it runs on a copy; a null text8() becomes "", since a
    // std::string must not be built from null.
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

} // namespace

// Example: answers 0, 2, 1 from three members give 2, and all three were asked; answers 0, 1 give
// 1, and the third is not asked.
int32 askEditMembersInTurn(CmObject* first, const CmLinkedList& members, FMessage& message)
{
    int32 result = 0;
    if (first)
    {
        first->retain();
        result = GCommandManager::ask(first, message);
        first->releaseRef();
        if (result == 1 || result == -1) return result;
    }
    // An answer may add or take members: the round walks a snapshot and skips
    // those gone meanwhile.
    std::vector<CmObject*> others;
    for (int32 i = 0; i < members.count(); ++i)
        if (CmObject* member = members.at(i); member != first) others.push_back(member);
    for (CmObject* member : others)
    {
        // The vector holds bare pointers, so this test has to come before the member is touched:
        // an earlier answer may have destroyed it.
        if (!members.containsIdentical(member)) continue;
        member->retain();
        const int32 answer = GCommandManager::ask(member, message);
        member->releaseRef();
        // Once the result is 2 it stays: a later 1 or -1 neither replaces it nor ends the round.
        if (result == 2) continue;
        result = answer;
        if (result == 1 || result == -1) break;
    }
    return result;
}

GEditUnitController::GEditUnitController()
{
    // The lists treat references differently: a viewer's caller keeps its own reference beside the
    // list's, while a tool's reference passes to the list. That is why clones go into tools
    // without a releaseRef.
    viewers.ownership = 2;
    tools.ownership = 1;
}

GEditUnitController::GEditUnitController(const GEditUnitController& other)
    : FController(other), currentTool(other.currentTool)
{
    viewers.ownership = 2;
    tools.ownership = 1;
    // Added to the list directly, not through addViewer, so the viewers go on naming the unit they
    // already belong to.
    other.forEachViewer([this](GViewer* viewer) { viewers.add(viewer); });
    for (int32 i = 0; i < other.tools.count(); ++i)
        tools.add(other.tools.at(i)->clone());
    // The initializer list copied a bare pointer, and the copy's destructor will release it.
    if (currentTool) currentTool->retain();
}

GEditUnitController::~GEditUnitController()
{
    if (currentTool) currentTool->releaseRef();
    currentTool = nullptr;
    forEachViewer(
        [this](GViewer* viewer)
        {
            // A copy of a unit lists the same viewers, so a viewer that names another unit is left
            // as it is.
            if (viewer->getEditUnit() == this) viewer->setEditUnit(nullptr);
        });
    // The frame is kept as a plain UView, so its class is checked before the cast; a frame that
    // was given another unit meanwhile keeps that one.
    if (frame && frame->isA("GEditFrame") && static_cast<GEditFrame*>(frame)->getUnit() == this)
        static_cast<GEditFrame*>(frame)->setUnit(nullptr);
    viewers.removeAll();
    tools.removeAll();
}

// Visits front to back. Unlike askEditMembersInTurn it still visits a viewer that left the list
// during the round; one added during the round is not visited. The references are dropped after
// the last visit.
template <typename Visit>
void GEditUnitController::forEachViewer(Visit visit) const
{
    // A snapshot, each viewer held: a viewer may leave the list while it is
    // told.
    std::vector<GViewer*> snapshot;
    for (int32 i = 0; i < viewers.count(); ++i)
    {
        snapshot.push_back(static_cast<GViewer*>(viewers.at(i)));
        snapshot.back()->retain();
    }
    for (GViewer* viewer : snapshot)
        visit(viewer);
    for (GViewer* viewer : snapshot)
        viewer->releaseRef();
}

UView* GEditUnitController::createMainView(const Veltraxon::Rect&)
{
    return nullptr;
}

bool GEditUnitController::getSizeLimits(int32&, int32&)
{
    return false;
}

UView* GEditUnitController::createToolbar(CmObject*)
{
    return nullptr;
}

bool GEditUnitController::getTitle(Veltraxon::String&)
{
    return false;
}

bool GEditUnitController::getWindowTag(Veltraxon::String&)
{
    return false;
}

// Units of one class get the same key here, and so share one group in getDefaults, unless an
// override tells them apart.
bool GEditUnitController::getWindowStateKey(Veltraxon::String& name, int32& number)
{
    name.assign(className());
    number = 0;
    return true;
}

void GEditUnitController::setActive(bool)
{
    if (!controller) return;
    UWindow* window = controller->getWindow();
    Veltraxon::String title;
    if (!window || !getTitle(title)) return;
    title.toWideString();
    window->setTitle(title.text16());
}

bool GEditUnitController::makeActive()
{
    return controller && controller->setActiveUnit(this);
}

bool GEditUnitController::isActive()
{
    return controller && controller->getActiveUnit() == this;
}

// With viewers A, B, C, bringing C to the front gives C, A, B. A viewer that is not in the list is
// refused, because the prepend would otherwise add it. The order counts for viewerAt, the fallback
// in focusViewer and findViewerUnderMouse.
void GEditUnitController::bringViewerToFront(GViewer* viewer)
{
    if (!viewer || viewers.at(0) == viewer || !viewers.containsIdentical(viewer)) return;
    // The list's reference goes with the unlink.
    viewer->retain();
    viewers.unlink(viewer);
    viewers.prepend(viewer);
    viewer->releaseRef();
}

void GEditUnitController::setTool(GTool* tool)
{
    // The new tool is retained before the old one is released: when both are the same object, the
    // release could otherwise destroy it.
    if (tool) tool->retain();
    if (currentTool) currentTool->releaseRef();
    currentTool = tool;
    forEachViewer(
        [tool](GViewer* viewer)
        {
            if (!viewer->followsTool()) return;
            if (!tool)
            {
                viewer->setTool(nullptr);
                return;
            }
            auto* copy = static_cast<GTool*>(tool->clone());
            viewer->setTool(copy);
            // Drops the reference that came with the clone; from here the viewer's own keeps the
            // copy alive.
            copy->releaseRef();
        });
}

// A viewer the list does not take is left untouched. One that joins late gets a copy of the
// current tool, as if it had been there at setTool.
void GEditUnitController::addViewer(GViewer* viewer)
{
    if (!viewer || viewers.containsIdentical(viewer)) return;
    if (!viewers.add(viewer)) return;
    viewer->setUnitController(this);
    if (currentTool && viewer->followsTool())
    {
        auto* copy = static_cast<GTool*>(currentTool->clone());
        viewer->setTool(copy);
        copy->releaseRef();
    }
}

void GEditUnitController::removeViewer(GViewer* viewer)
{
    if (!viewer) return;
    // The unlink may drop the last reference, and the viewer is still used after it.
    viewer->retain();
    if (viewers.unlink(viewer) && viewer->getUnitController() == this) viewer->setUnitController(nullptr);
    viewer->releaseRef();
}

GViewer* GEditUnitController::viewerAt(int32 index)
{
    return static_cast<GViewer*>(viewers.at(index));
}

GViewer* GEditUnitController::focusViewer()
{
    // The viewer the keys go to is asked first: a unit of several areas
    // (the project window's global, main and automation strips) would
    // otherwise hand the keys to the first area whatever the user works in.
    if (auto* focus = dynamic_cast<UView*>(UController::instance().getFocusView()))
        for (int32 i = 0; i < viewers.count(); ++i)
            if (auto* viewer = static_cast<GViewer*>(viewers.at(i));
                (viewer == focus || focus->isDescendantOf(viewer)) && viewer->canTakeFocus())
                return viewer;
    // Reached when the focus lies outside this unit or its viewer cannot take it now; list order
    // decides, and the result may be null.
    for (int32 i = 0; i < viewers.count(); ++i)
        if (auto* viewer = static_cast<GViewer*>(viewers.at(i)); viewer->canTakeFocus()) return viewer;
    return nullptr;
}

bool GEditUnitController::invalidateViewers()
{
    forEachViewer([](GViewer* viewer) { viewer->invalidate(); });
    return true;
}

// Goes through window coordinates, the system the viewers share. With plain offsets, x 20 in a
// source that starts at 100 is 120 in the window, and 80 in a viewer that starts at 40.
void GEditUnitController::crossHairs(const Veltraxon::Point& where, CmObject* context, GViewer* source,
                                     bool show)
{
    if (!source) return;
    Veltraxon::Point inWindow = where;
    source->toWindowCoords(inWindow);
    forEachViewer(
        [&](GViewer* viewer)
        {
            if (viewer == source) return;
            // A fresh copy for each viewer, since the conversion changes the point in place.
            Veltraxon::Point local = inWindow;
            viewer->fromWindowCoords(local);
            if (show)
                viewer->showCrossHair(local, context, false, true);
            else
                viewer->moveCrossHair(local, context, true);
        });
}

void GEditUnitController::crossHairShown(const Veltraxon::Point& where, CmObject* context, GViewer* source)
{
    crossHairs(where, context, source, true);
}

void GEditUnitController::crossHairMoved(const Veltraxon::Point& where, CmObject* context, GViewer* source)
{
    crossHairs(where, context, source, false);
}

void GEditUnitController::crossHairHidden(GViewer* source)
{
    forEachViewer(
        [source](GViewer* viewer)
        {
            // A null source matches no viewer, so the cross-hair is then hidden in all of them.
            if (viewer != source) viewer->hideCrossHair(true);
        });
}

UWindow* GEditUnitController::getWindow()
{
    if (frame)
        if (UWindow* window = frame->getWindow()) return window;
    GViewer* viewer = focusViewer();
    return viewer ? viewer->getWindow() : nullptr;
}

void GEditUnitController::addTool(GTool* tool)
{
    if (tool) tools.add(tool);
}

GTool* GEditUnitController::getToolAt(int32 index) const
{
    return static_cast<GTool*>(tools.at(index));
}

FDefaults* GEditUnitController::getDefaults()
{
    Veltraxon::String name;
    int32 number = 0;
    if (!getWindowStateKey(name, number)) return nullptr;
    // The temporary std::string lives until the call returns, so its c_str() must not be kept
    // beyond it.
    return FDefaultPool::instance()->getDefaults(unitText8(name).c_str(), number, true);
}

bool GEditUnitController::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu")) return GCommandManager::answer(message, 0);
    if (message.isMessage("Idle")) return GCommandManager::answer(message, 1);
    // Without a focus viewer the first argument is null and the round simply follows the list
    // order.
    return GCommandManager::answer(message, askEditMembersInTurn(focusViewer(), viewers, message));
}

void GEditUnitController::update(CmObject* sender, int32 code)
{
    forEachViewer([sender, code](GViewer* viewer) { viewer->update(sender, code); });
}

// ---------------------------------------------------------------------------

GEditFrame::GEditFrame(const Veltraxon::Rect& frameRect, GEditUnitController* frameUnit)
    : UView(frameRect, nullptr), unit(frameUnit)
{
    if (unit) unit->setFrame(this);
}

// A cloned frame names the same unit without being its frame, so the unit's pointer is cleared
// only if it is this one.
GEditFrame::~GEditFrame()
{
    // The unit may outlive its window.
    if (unit && unit->getFrame() == this) unit->setFrame(nullptr);
}

bool GEditFrame::onMouseDown(const Veltraxon::Point& where)
{
    if (unit) unit->makeActive();
    return UView::onMouseDown(where);
}

bool GEditFrame::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu") && unit) unit->makeActive();
    return CmObject::notify(message);
}

GEditController* GEditFrame::getEditController() const
{
    return unit ? unit->getController() : nullptr;
}

// Where viewers overlap, the one nearer the front of the list wins. The mouse is read anew for
// each, in that viewer's own coordinates.
GViewer* GEditFrame::findViewerUnderMouse()
{
    if (!unit || !unit->getWindow()) return nullptr;
    for (int32 i = 0; i < unit->countViewers(); ++i)
    {
        GViewer* viewer = unit->viewerAt(i);
        Veltraxon::Point mouse;
        viewer->getMousePosition(mouse);
        URect visible;
        if (viewer->getVisibleRect(visible) && visible.pointInside(mouse)) return viewer;
    }
    return nullptr;
}
