#include "midi/standins/editorstandins.h"

#include "model/editing/meditunit.h"
#include "model/events/mevent.h"

#include <cstring>

bool MEventClassFilter::accepts(MEvent* event)
{
    return event && className && std::strcmp(event->className(), className) == 0;
}

MTimeView::~MTimeView()
{
    setCurrentSelection(nullptr);
}

void MTimeView::setCurrentSelection(CmObject* object)
{
    if (object) object->retain();
    if (selection) selection->releaseRef();
    selection = object;
}

void MEventSelection::clearSelectedFlags(MEditUnit* unit)
{
    if (!unit) return;
    std::vector<MEvent*> events;
    unit->getSelectedEvents(events, nullptr);
    for (MEvent* event : events)
        event->setSelected(false);
}

void MEventSelection::collectSelected(MEditUnit* unit)
{
    if (!unit) return;
    std::vector<MEvent*> events;
    unit->getSelectedEvents(events, nullptr);
    selected.insert(selected.end(), events.begin(), events.end());
}

void MEventSelection::countSelected(MEditUnit* unit)
{
    if (!unit) return;
    std::vector<MEvent*> events;
    unit->getSelectedEvents(events, nullptr);
    count += static_cast<int32>(events.size());
}
