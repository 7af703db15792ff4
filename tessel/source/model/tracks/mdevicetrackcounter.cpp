/*
 * Adds one for a visited track whose kind matches; null and non-track events return kSkip without
 * being counted.
 */
#include "model/tracks/mdevicetrackcounter.h"

#include "model/events/mevent.h"
#include "model/tracks/mdevicetrackevent.h"

int32 MDeviceTrackCounter::visit(MEvent* event, MContext* /*context*/)
{
    if (!event || !event->isTrack()) return kSkip;
    if (event->isA("MDeviceTrackEvent") && static_cast<MDeviceTrackEvent*>(event)->getKind() == kind) ++count;
    return kContinue;
}
