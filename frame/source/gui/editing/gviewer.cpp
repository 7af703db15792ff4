#include "gui/editing/gviewer.h"

#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucursor.h"
#include "gui/tools/gtool.h"

CM_IMPLEMENT_CLASS(GViewer, UView, 1);

GViewer::GViewer() = default;

GViewer::GViewer(const Veltraxon::Rect& frame) : UView(frame, nullptr) {}

GViewer::GViewer(const GViewer& other)
    : UView(other), editController(other.editController), viewerFlags(other.viewerFlags)
{
    // What the source releases stays the source's: the selection, the
    // manipulation and the cross-hair are its own.
    if (other.tool) tool = static_cast<GTool*>(other.tool->clone());
}

GViewer::~GViewer()
{
    if (selection)
    {
        selection->setNotify(false);
        selection->releaseRef();
        selection = nullptr;
    }
    if (manipulator) manipulator->releaseRef();
    manipulator = nullptr;
    if (crossHairCursor) crossHairCursor->releaseRef();
    crossHairCursor = nullptr;
    if (tool) tool->releaseRef();
    tool = nullptr;
}

GSelection* GViewer::getSelection()
{
    if (!selection) selection = createSelection();
    return selection;
}

GSelection* GViewer::createSelection()
{
    return new GSelectionList(this);
}

void GViewer::setManipulator(GManipulator* newManipulator)
{
    if (newManipulator == manipulator)
    {
        if (newManipulator) newManipulator->releaseRef();
        return;
    }
    GManipulator* old = manipulator;
    manipulator = newManipulator;
    if (old) old->releaseRef();
}

GViewer* GViewer::enclosingViewer() const
{
    for (UView* ancestor = parent; ancestor; ancestor = ancestor->getParent())
        if (ancestor->isA("GViewer")) return static_cast<GViewer*>(ancestor);
    return nullptr;
}

GEditController* GViewer::getEditController()
{
    if (editController) return editController;
    GViewer* outer = enclosingViewer();
    return outer ? outer->getEditController() : nullptr;
}

GTool* GViewer::getTool()
{
    if (tool) return tool;
    GViewer* outer = enclosingViewer();
    return outer ? outer->getTool() : nullptr;
}

namespace
{
bool viewerCrossHairEnabled = false;
} // namespace

CmObject* GViewer::findObjectAt(const Veltraxon::Point&)
{
    return nullptr;
}

void GViewer::objectHit(CmObject*) {}

bool GViewer::getObjectRect(CmObject*, URect&)
{
    return false;
}

bool GViewer::getDragImageRect(URect&)
{
    return false;
}

bool GViewer::isCrossHairEnabled()
{
    return viewerCrossHairEnabled;
}

void GViewer::setCrossHairEnabled(bool state)
{
    viewerCrossHairEnabled = state;
}

void GViewer::setTool(GTool* newTool)
{
    if (newTool == tool) return;
    if (newTool) newTool->retain();
    GTool* old = tool;
    tool = newTool;
    if (old) old->releaseRef();
}

UCrossHairCursor* GViewer::getCrossHairCursor(bool create)
{
    if (!crossHairCursor && create) crossHairCursor = new UCrossHairCursor;
    return crossHairCursor;
}

void GViewer::showCrossHair(const Veltraxon::Point& where)
{
    getCrossHairCursor(true)->show(where);
}

void GViewer::moveCrossHair(const Veltraxon::Point& where)
{
    if (crossHairCursor) crossHairCursor->move(where);
}

void GViewer::hideCrossHair(bool tellUnit)
{
    if (crossHairCursor) crossHairCursor->hide();
    if (tellUnit && editUnit) editUnit->hideCrossHairInViewers(this);
}
