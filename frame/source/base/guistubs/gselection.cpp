/*
 * Keeps selected objects in order in an array that holds one reference each, along with a kind and
 * a time range that is readable only for range selections.
 */
#include "base/guistubs/gselection.h"

CM_IMPLEMENT_CLASS(GSelection, CmObject, 0);

GSelection::GSelection(int32 kind) : elements(0, 10), kind(kind)
{
    elements.ownership = 2; // one reference per element
}

GSelection::GSelection(const GSelection& other)
    : CmObject(other), elements(0, 10), kind(other.kind), rangeStart(other.rangeStart),
      rangeEnd(other.rangeEnd)
{
    elements.ownership = 2; // one reference per element
    // The copy refers to the same elements; they are not cloned.
    for (int32 i = 0; i < other.elements.count(); ++i)
        elements.add(other.elements.at(i));
}

bool GSelection::add(CmObject* element)
{
    return element && elements.add(element);
}

CmObject* GSelection::at(int32 index) const
{
    return index >= 0 && index < elements.count() ? elements.at(index) : nullptr;
}

bool GSelection::getRange(double& start, double& end) const
{
    if (kind != kRange) return false;
    start = rangeStart;
    end = rangeEnd;
    return true;
}

// Turns any selection into a range one; its elements stay, and the bounds are stored unchecked.
void GSelection::setRange(double start, double end)
{
    kind = kRange;
    rangeStart = start;
    rangeEnd = end;
}
