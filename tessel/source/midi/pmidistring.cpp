/*
 * Keeps one reference per listed event: adding retains it, a copied string keeps the one its clone
 * came with, and emptying or destruction releases it.
 */
#include "midi/pmidistring.h"

CM_IMPLEMENT_CLASS(PMidiString, PMidiStringBase, 1);

PMidiString::PMidiString(const PMidiString& other) : PMidiStringBase(other)
{
    events.reserve(other.events.size());
    // A null clone is skipped, so the copy can hold fewer events.
    for (PEvent* event : other.events)
        if (auto* copy = static_cast<PEvent*>(event->clone())) events.push_back(copy);
}

PMidiString::~PMidiString()
{
    removeAll();
}

bool PMidiString::addEvent(PEvent* event)
{
    if (!event) return false;
    events.push_back(event);
    event->retain();
    return true;
}

void PMidiString::removeAll()
{
    for (PEvent* event : events)
        event->release();
    events.clear();
}

PEvent* PMidiString::getEventAt(int32 index) const
{
    return index >= 0 && index < int32(events.size()) ? events[std::size_t(index)] : nullptr;
}
