#pragma once
// A string of engine events sent as one: a device definition's message turned
// into short and system exclusive events, handed to an output that sends them
// in order. The string holds a reference to each of its events.

#include "midi/pmidievent.h"

#include <vector>

class PMidiString : public PMidiStringBase
{
    CM_DECLARE_CLASS(PMidiString, PMidiStringBase)

    // Empty.
    PMidiString() = default;
    // A copy of each event.
    PMidiString(const PMidiString& other);
    ~PMidiString() override;

    // Takes a reference to the event; false for null.
    bool addEvent(PEvent* event);
    void removeAll();

    int32 countEvents() const override { return int32(events.size()); }
    PEvent* getEventAt(int32 index) const override;

private:
    std::vector<PEvent*> events;
};
