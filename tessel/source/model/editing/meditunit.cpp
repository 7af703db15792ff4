#include "model/editing/meditunit.h"

#include "model/contexts/mcandidatelists.h"

void MEditUnit::fillCandidates(const std::vector<MEvent*>& events, MEditCandidateList& candidates) const
{
    for (MEvent* event : events)
        if (MContext* context = getEventContext(event)) candidates.add(event, context);
}
