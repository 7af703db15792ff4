#include "midi/filters/mmidieventselection.h"

MMidiEventSelection::MMidiEventSelection(PMidiViewer* viewer)
    : MEventSelection(viewer, viewer ? viewer->getEditUnit() : nullptr), midiViewer(viewer)
{
}

std::vector<MEditUnit*> MMidiEventSelection::gatherUnits() const
{
    std::vector<MEditUnit*> units;
    if (MEditUnit* own = getEditUnit()) units.push_back(own);
    if (!midiViewer) return units;
    for (const PMidiViewer::AttachedView& view : midiViewer->getAttachedViews())
        if (view.inUse != 0 && view.editUnit) units.push_back(view.editUnit);
    return units;
}

void MMidiEventSelection::deselectAll()
{
    for (MEditUnit* unit : gatherUnits())
        deselectAllOf(unit);
}

void MMidiEventSelection::rebuildList() const
{
    std::vector<MDataNode*> visited;
    for (MEditUnit* unit : gatherUnits())
        rebuildListOf(unit, visited);
}

void MMidiEventSelection::recount() const
{
    std::vector<MDataNode*> visited;
    for (MEditUnit* unit : gatherUnits())
        if (!recountOf(unit, visited)) return;
}
