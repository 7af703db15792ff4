#include "midi/filters/mmidieventselection.h"

MMidiEventSelection::MMidiEventSelection(PMidiViewer* viewer)
    : MEventSelection(viewer, viewer ? viewer->getEditUnit() : nullptr), midiViewer(viewer)
{
}

template <typename Operation>
void MMidiEventSelection::forEachUnit(Operation operation)
{
    operation(getEditUnit());
    if (!midiViewer) return;
    for (const PMidiViewer::AttachedView& view : midiViewer->getAttachedViews())
        if (view.inUse != 0) operation(view.editUnit);
}

void MMidiEventSelection::clearSelectedFlags()
{
    forEachUnit([this](MEditUnit* unit) { MEventSelection::clearSelectedFlags(unit); });
}

void MMidiEventSelection::collectSelected()
{
    forEachUnit([this](MEditUnit* unit) { MEventSelection::collectSelected(unit); });
}

void MMidiEventSelection::countSelected()
{
    forEachUnit([this](MEditUnit* unit) { MEventSelection::countSelected(unit); });
}
