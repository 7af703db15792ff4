/*
 * Two walk visitors that edit a project's events, one that gathers from them, and a filter that
 * picks a track by its channel. A walk hands each visitor one event at a time and is steered by
 * the code it returns, while the scanner keeps its finds in its fields for the caller to read
 * afterwards.
 */
#include "app/arrange/mrootkeyandtemposcanner.h"

#include "midi/model/mmidipartevent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "transportdevices/transportdevice.h"

int32 MRootKeyAndTempoScanner::visit(MEvent* event, MContext* /*context*/)
{
    if (!event->isTrack())
    {
        // An event without a key reads as -1, which the cast turns into 65535, so the next event
        // is asked again; the first real key stays.
        if (rootKey == kNoRootKey) rootKey = static_cast<uint16>(event->getRootKey());
        if (wantTempo && event->getOriginalTempo(&tempo)) wantTempo = false;
        foundEvent = true;
        if (rootKey < kNoRootKey && !wantTempo) return kStop;
    }
    else if (event->isA("MGlobalTrackEvent"))
        return kSkipContent;
    return event->isPart() ? kSkipContent : kContinue;
}

int32 MRootKeyInitializer::visit(MEvent* event, MContext* /*context*/)
{
    if (!event->isTrack() &&
        static_cast<uint16>(event->getRootKey()) == MRootKeyAndTempoScanner::kNoRootKey &&
        event->isA("MMidiPartEvent"))
        static_cast<MMidiPartEvent*>(event)->setRootKey(rootKey);
    return event->isPart() ? kSkipContent : kContinue;
}

int32 MDisableRecord::visit(MEvent* event, MContext* /*context*/)
{
    if (!event) return kSkip;
    if (event->isA("MMidiTrackEvent") && MTrackEvent::isRecordOnSelectEnabled())
    {
        // A missing transport counts as not recording, so the attributes are removed then too.
        TransportDevice* transport = TransportDevice::getInstance();
        if (!transport || !transport->isRecording())
        {
            event->removeAttribute(kThruOffId);
            event->removeAttribute(kRecordEnabledId);
        }
    }
    return event->getChildNode() ? kContinue : kSkip;
}

bool MTrackEventDeviceLookupFilter::accepts(MEvent* event)
{
    if (!event || !event->isTrack() || !event->isA("MTrackEvent")) return false;
    MTrack* track = static_cast<MTrackEvent*>(event)->getTrack();
    return track && track->getChannel() == channel;
}
