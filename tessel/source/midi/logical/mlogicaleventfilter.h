#pragma once
// MLogicalEventFilter: passes the events that meet a logical preset's
// conditions, so that accessors and searches anywhere can select events by
// a preset. A MIDI event reaches the conditions as a MIDI event, any other
// event as an other-event reference. The filter owns its preset.

#include "model/events/meventfilter.h"

class logicalPreset;

class MLogicalEventFilter : public MEventFilter
{
public:
    MLogicalEventFilter();
    MLogicalEventFilter(const MLogicalEventFilter&) = delete;
    MLogicalEventFilter& operator=(const MLogicalEventFilter&) = delete;
    ~MLogicalEventFilter() override;

    bool accepts(MEvent* event) override;

    // The preset whose conditions decide; filled in by the filter's maker.
    logicalPreset* getPreset() const { return preset; }

private:
    logicalPreset* preset;
};
