#pragma once
// What moving events asks of their track's automation: the automation node
// of one context, the range the moved events covered (global seconds) and
// how far they moved. The info line gathers one per context, widening the
// range over the context's events, and moves the automation once for each.

#include "base/object/cmobject.h"

class MAutomationNode;
class MContext;

class MAutomationMoveData : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MAutomationMoveData, CmObject)

    // The node is kept first, the context second.
    MAutomationMoveData(MContext* context, MAutomationNode* node, double start, double end, double distance)
        : node(node), context(context), start(start), end(end), distance(distance)
    {
    }
    MAutomationMoveData(const MAutomationMoveData&) = default;
    CmObject* clone() const override { return new MAutomationMoveData(*this); }

    MAutomationNode* getNode() const { return node; }
    MContext* getContext() const { return context; }
    double getStart() const { return start; }
    double getEnd() const { return end; }
    double getDistance() const { return distance; }
    // Takes in another moved event of the same context.
    void widen(double eventStart, double eventEnd)
    {
        if (eventStart < start) start = eventStart;
        if (eventEnd > end) end = eventEnd;
    }

private:
    // Neither is held: both outlive the edit that gathers the data.
    MAutomationNode* node;
    MContext* context;
    double start;
    double end;
    double distance;
};
