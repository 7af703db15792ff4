// The viewer's control of the cross-hair cursor: shown while hovering with a
// tool that wants it, moved with the mouse, hidden when the mouse leaves or
// the tool changes, and mirrored to the other viewers of the unit. Only the
// outermost viewer draws one; a nested viewer's gesture shows it across the
// enclosing viewer (GCrossHairCursorManipHook). The mirrors are told quietly,
// so that they do not tell the unit in turn.

#include "gui/editing/gviewer.h"

#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/tools/gtool.h"

bool GViewer::adjustCrossHairPoint(Veltraxon::Point& point, CmObject* context)
{
    snapPoint(point, context);
    return true;
}

bool GViewer::isCrossHairEnabled()
{
    return UCrossHairCursor::isEnabled();
}

void GViewer::drawCrossHair(const Veltraxon::Rect& updateRect)
{
    if (crossHair) crossHair->draw(updateRect);
}

void GViewer::updateCrossHair(const Veltraxon::Point& where)
{
    // Shown once, then moved: the unit's other viewers hear one notice a move.
    if (tool && (tool->getFlags() & GTool::kHover) && isCrossHairEnabled())
    {
        if (crossHair)
            moveCrossHair(where, nullptr, false);
        else
            showCrossHair(where, nullptr, false, false);
    }
    else if (crossHair)
        hideCrossHair(false);
}

bool GViewer::onMouseEnter(const Veltraxon::Point& where)
{
    if (tool) updateCrossHair(where);
    return false;
}

void GViewer::showCrossHair(const Veltraxon::Point& where, CmObject* context, bool verticalOnly, bool quiet)
{
    if (findParentViewer(this)) return;
    if (!crossHair)
    {
        crossHair = new UCrossHairCursor(this, verticalOnly);
        crossHair->applySettings();
    }
    moveCrossHair(where, context, true);
    crossHair->show();
    if (!quiet && unitController) unitController->crossHairShown(where, context, this);
}

void GViewer::moveCrossHair(const Veltraxon::Point& where, CmObject* context, bool quiet)
{
    if (!crossHair) return;
    Veltraxon::Point adjusted = where;
    adjustCrossHairPoint(adjusted, context);
    crossHair->moveTo(adjusted);
    if (!quiet && unitController) unitController->crossHairMoved(where, context, this);
}

void GViewer::hideCrossHair(bool quiet)
{
    if (!crossHair) return;
    UCrossHairCursor* going = crossHair;
    crossHair = nullptr;
    going->hide();
    going->releaseRef();
    if (!quiet && unitController) unitController->crossHairHidden(this);
}

bool GViewer::getCrossHairPosition(Veltraxon::Point& out) const
{
    if (!crossHair) return false;
    out = Veltraxon::Point(crossHair->getPosition().x, crossHair->getPosition().y);
    return true;
}

// ---------------------------------------------------------------------------
// The gesture's hook

void GCrossHairCursorManipHook::onManipulation(GManipulator* manipulator, const Veltraxon::Point& point)
{
    GViewer* viewer = manipulator ? manipulator->getViewer() : nullptr;
    if (!viewer) return;
    Veltraxon::Point at = point;
    // A nested viewer shows none of its own: the enclosing one shows it.
    if (GViewer* outer = GViewer::findParentViewer(viewer))
    {
        viewer->toWindowCoords(at);
        outer->fromWindowCoords(at);
        viewer = outer;
    }
    Veltraxon::Point shown;
    switch (manipulator->getPhase())
    {
    case 1:
        viewer->showCrossHair(at, manipulator, false, false);
        break;
    case 2:
        if (viewer->getCrossHairPosition(shown))
            viewer->moveCrossHair(at, manipulator, false);
        else
            viewer->showCrossHair(at, manipulator, false, false);
        break;
    case 3:
        viewer->hideCrossHair(false);
        break;
    default:
        break;
    }
}
