/*
 * Each query walks the project's tracks afresh through collect, which copies identifier, start and
 * end of the wanted kind of marker into a sorted vector. The lookups then search that vector by
 * identifier or by position. Nothing is cached between calls, so even a simple count costs a full
 * walk.
 */
#include "model/markers/mrootmarkersource.h"

#include "base/containers/cmlinkedlist.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/markers/mmarkerevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>

std::vector<MRootMarkerSource::Marker> MRootMarkerSource::collect(bool ranges) const
{
    std::vector<Marker> markers;
    if (!root) return markers;
    CmLinkedList tracks;
    // The list only borrows the tracks; it must not release them when it goes out of scope.
    tracks.ownership = 0;
    root->collectTracks(tracks, true, false);
    MContext top(root);
    for (int32 i = 0; i < tracks.count(); ++i)
    {
        auto* track = static_cast<MEvent*>(tracks.at(i));
        MDataNode* node = track->getChildNode();
        MAccessor* events = node ? node->createAccessor(MAccessor::kRead) : nullptr;
        if (!events) continue;
        // The track's context sits below the root's, and event times are asked of it rather than
        // of the event, whose own start is not the global position.
        MContext context(top, track);
        while (MEvent* event = events->next())
        {
            if (!event->isA("MMarkerEvent")) continue;
            // Range markers derive from MMarkerEvent and pass the test above as well; this one
            // separates the two kinds.
            if (event->isA("MRangeMarkerEvent") != ranges) continue;
            auto* marker = static_cast<MMarkerEvent*>(event);
            markers.push_back({marker->getID(), context.getEventStart(event), context.getEventEnd(event)});
        }
        events->release();
    }
    // Stable, so markers with equal starts stay in the order in which the tracks delivered them.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.start < b.start; });
    return markers;
}

bool MRootMarkerSource::hasPositionMarkers()
{
    return !collect(false).empty();
}

void MRootMarkerSource::setPositionMarker(int32 /*n*/, double /*seconds*/) {}

bool MRootMarkerSource::getPositionMarker(int32 n, double& seconds)
{
    // If several markers share an identifier, the one with the earliest start wins. When none
    // matches, seconds is left untouched.
    for (const Marker& marker : collect(false))
        if (marker.id == n)
        {
            seconds = marker.start;
            return true;
        }
    return false;
}

bool MRootMarkerSource::findMarker(int32 direction, double& seconds)
{
    // Direction 0 searches forwards and 1 backwards. Both comparisons are strict, so a marker at
    // the given time is skipped: with starts 2, 5, 5 and 9 and seconds at 5, forwards gives 9 and
    // backwards gives 2.
    if (direction != 0 && direction != 1) return false;
    const std::vector<Marker> markers = collect(false);
    if (direction == 0)
    {
        for (const Marker& marker : markers)
            if (marker.start > seconds)
            {
                seconds = marker.start;
                return true;
            }
        return false;
    }
    for (auto marker = markers.rbegin(); marker != markers.rend(); ++marker)
        if (marker->start < seconds)
        {
            seconds = marker->start;
            return true;
        }
    return false;
}

int32 MRootMarkerSource::countCycleMarkers()
{
    return static_cast<int32>(collect(true).size());
}

void MRootMarkerSource::setCycleMarker(int32 /*index*/, double /*left*/, double /*right*/) {}

bool MRootMarkerSource::getCycleMarker(int32 n, double& start, double& end)
{
    // n is an identifier, not an index below countCycleMarkers: two range markers with identifiers
    // 4 and 9 count as 2, yet n = 1 finds nothing.
    for (const Marker& marker : collect(true))
        if (marker.id == n)
        {
            start = marker.start;
            end = marker.end;
            return true;
        }
    return false;
}
