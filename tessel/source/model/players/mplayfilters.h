#pragma once
// The filters a player puts on the accessors it walks with: muted events are
// not played, and neither are events still being recorded.

#include "model/events/mevent.h"
#include "model/events/meventfilter.h"

class MCanPlayFilter : public MEventFilter
{
public:
    bool accepts(MEvent* event) override { return event && event->isAudible(); }
};

class MEventNotRecording : public MEventFilter
{
public:
    bool accepts(MEvent* event) override { return event && !event->isRecordingFlag(); }
};
