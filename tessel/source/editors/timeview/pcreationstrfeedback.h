#pragma once
// The text beside the pointer while a new event is drawn: where the pointer
// is, snapped as the event's end would be, and how long the event is so far.

#include "gui/editing/gmanipulator.h"
#include "transport/time/ttime.h"

class PCreationStrFeedback : public IStringFeedback
{
public:
    // The time at which the new event starts, copied.
    explicit PCreationStrFeedback(const TTime& startTime) : startTime(startTime) {}

    // "position (Length: length)" in the view's time scale's formats; false,
    // and the text left alone, for a view that is no event time view.
    bool getFeedbackString(UView* view, const Veltraxon::Point& point, Veltraxon::String& text) override;

    const TTime& getStartTime() const { return startTime; }

private:
    TTime startTime;
};
