/*
 * Reads the events of a lane's point node through a read accessor and packs them into a flat array
 * from which a playback curve is built. translate takes the tag, the value kind and the point node
 * from the lane, and translatePoints does the reading. No state is kept between calls, and the
 * accessor is released on each path that obtained one.
 */
#include "model/automation/mautomationtranslator.h"

#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/automation/pautomationcurve.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"

#include <cmath>
#include <new>

PAutomationCurve* MAutomationTranslator::translatePoints(uint32 tag, bool ramps, MDataNode* node,
                                                         MContext* context)
{
    const auto empty = [tag]() -> PAutomationCurve*
    {
        try
        {
            return new PAutomationCurve(tag, nullptr, 0, false);
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    };
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return empty();
    const int32 events = accessor->count();
    if (events <= 0)
    {
        accessor->releaseRef();
        return empty();
    }
    // Rounds up to a multiple of 25: 1 and 25 events give room for 25, 26 give 50.
    const int32 room = (events + 24) / 25 * 25;
    PAutomationPoint* points = PAutomationCurve::allocatePoints(room);
    if (!points)
    {
        accessor->releaseRef();
        return empty();
    }
    int32 stored = 0;
    bool endPoints = false;
    accessor->first();
    while (MEvent* event = accessor->next())
    {
        // The type test must come before the cast below, and the room test keeps a list longer
        // than its count from overrunning the array.
        if (!event->isA("MParamEvent") || stored >= room) continue;
        auto* point = static_cast<MParamEvent*>(event);
        const double time = context ? context->getEventStart(point) : point->getStart();
        float value = point->getParamValue();
        if (!std::isfinite(value)) value = 1.0f;
        uint32 kind = ramps ? PAutomationPoint::kRamp : PAutomationPoint::kHold;
        if (point->isEndPoint())
        {
            kind = PAutomationPoint::kEndPoint;
            endPoints = true;
        }
        // Compares with the last stored point, not the last one read: holds of 0.5, 0.5, 0.7 store
        // two points. An end point after a plain hold differs in kind and stays.
        if (!ramps && stored > 0 && points[stored - 1].kind == kind &&
            points[stored - 1].value == static_cast<double>(value))
            continue;
        points[stored++] = PAutomationPoint{time, static_cast<double>(value), kind};
    }
    accessor->releaseRef();
    try
    {
        return new PAutomationCurve(tag, points, stored, endPoints);
    }
    catch (const std::bad_alloc&)
    {
        // No curve exists to own the array at this point, so it has to be freed here.
        PAutomationCurve::freePoints(points);
        return nullptr;
    }
}

PAutomationCurve* MAutomationTranslator::translate(MAutomationTrackEvent* track, MContext* context)
{
    if (!track) return nullptr;
    const auto tag = static_cast<uint32>(track->getParameterTag());
    const int32 kind = track->getValueKind();
    const bool ramps =
        kind == MAutomationTrackEvent::kContinuous || kind == MAutomationTrackEvent::kContinuous2;
    MDataNode* points = track->getParentNode() ? track->getPointList() : nullptr;
    return translatePoints(tag, ramps, points, context);
}
