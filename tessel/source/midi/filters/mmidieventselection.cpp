/*
 * Runs the base class's walks, which deselect, rebuild the list and recount, over one edit unit
 * after another, from a list gathered at the start of each walk.
 */
#include "midi/filters/mmidieventselection.h"

MMidiEventSelection::MMidiEventSelection(CmObject* owner, IMidiViewerUnits* viewer)
    : MEventSelection(owner, viewer ? viewer->getViewerEditUnit() : nullptr), midiViewer(viewer)
{
}

std::vector<MEditUnit*> MMidiEventSelection::gatherUnits() const
{
    std::vector<MEditUnit*> units;
    if (MEditUnit* own = getEditUnit()) units.push_back(own);
    if (!midiViewer) return units;
    std::vector<MEditUnit*> attached;
    midiViewer->collectAttachedUnits(attached);
    for (MEditUnit* unit : attached)
        if (unit) units.push_back(unit);
    return units;
}

void MMidiEventSelection::deselectAll()
{
    for (MEditUnit* unit : gatherUnits())
        deselectAllOf(unit);
}

void MMidiEventSelection::rebuildList() const
{
    // Made once per walk and passed along with each unit; a list per unit would forget the nodes
    // already seen through an earlier one.
    std::vector<MDataNode*> visited;
    for (MEditUnit* unit : gatherUnits())
        rebuildListOf(unit, visited);
}

void MMidiEventSelection::recount() const
{
    std::vector<MDataNode*> visited;
    // The first false ends the recount and leaves the remaining units out.
    for (MEditUnit* unit : gatherUnits())
        if (!recountOf(unit, visited)) return;
}
