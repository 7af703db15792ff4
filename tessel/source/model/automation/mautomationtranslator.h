#pragma once
// Builds the playback curve of an automation lane from its points: global
// seconds through the lane's context, ramp points for the continuous value
// kinds and hold points for the others, end points marked. Hold points that
// repeat the previous one change nothing and are dropped.

#include "base/object/cmobject.h"

class MAutomationTrackEvent;
class MContext;
class MDataNode;
class PAutomationCurve;

class MAutomationTranslator : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MAutomationTranslator, CmObject)

    MAutomationTranslator() = default;
    MAutomationTranslator(const MAutomationTranslator& other) = default;

    // A new curve (one reference for the caller) of the lane's points in the
    // context, or an empty curve of its tag when the lane has no parent, no
    // points or no accessor over them.
    PAutomationCurve* translate(MAutomationTrackEvent* track, MContext* context);
    // A new curve (one reference for the caller) of the node's points, or an
    // empty curve of the tag when there is no node, no points or no accessor
    // over them; null only when no curve object can be had.
    PAutomationCurve* translatePoints(uint32 tag, bool ramps, MDataNode* points, MContext* context);
};
