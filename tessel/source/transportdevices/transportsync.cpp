// External synchronisation, time-code offsets and the frame rate of the
// transport device.

#include "transportdevices/transportdevice.h"

#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "model/devices/studio/pstudio.h"
#include "transport/transport/tgtransport.h"

namespace
{

bool isFrameDomainType(int32 type)
{
    // Frame types lie in two separate number ranges; a type outside both is left alone when
    // setFrameRate changes the rate.
    return (type >= TTimeDomain::kFrames24 && type <= TTimeDomain::kFrames30Drop) ||
           (type >= TTimeDomain::kUserFrames && type <= TTimeDomain::kFrames60);
}

void tell(PDevice* device, const char8* name)
{
    // Having no device is a normal state, as no source need be configured; the message is then
    // dropped.
    if (!device) return;
    FMessage message(name);
    device->notify(message);
}

// The device a stored identifier names; none for no identifier or "None".
PDevice* deviceNamed(const char8* id)
{
    PStudio* studio = PStudio::instance();
    if (!studio || !id || !*id) return nullptr;
    return studio->lookupDevice(id);
}

} // namespace

tresult TransportDevice::setSyncActive(bool on)
{
    if (on)
    {
        tell(timecodeSource, "SyncActivate");
        tell(machineControl, "TransportActivate");
    }
    else
    {
        // The transport stops while its sources are still active, before they are told to
        // deactivate.
        if (running) stop();
        tell(timecodeSource, "SyncDeactivate");
        tell(machineControl, "TransportDeactivate");
    }
    // Stored last, so a caller that needs the earlier state must read syncActive before calling.
    setQuietly(syncActive, on ? 1 : 0);
    return Veltraxon::kResultOk;
}

void TransportDevice::reloadSyncSources()
{
    // Both states are read first, because setSyncActive(false) stops the transport and clears
    // syncActive.
    const bool wasRunning = running;
    const bool wasSynced = syncActive.getValue() != 0;
    // The old sources must be deactivated before the pointers change. If there are no settings,
    // the old pointers stay and are activated again.
    setSyncActive(false);
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults("Transport", 0, false))
        {
            timecodeSource = deviceNamed(group->getString8("TimecodeSource"));
            machineControl = deviceNamed(group->getString8("MachineControl"));
        }
    if (wasSynced) setSyncActive(true);
    if (wasRunning) start();
}

void TransportDevice::setFrameRate(int32 type)
{
    TGTransport* transport = global();
    if (!transport || type == transport->getFrameRateType()) return;
    // Forgets the last reported rate, so the first report after this change counts as new in
    // reportFrameRate.
    lastFrameRate = -1;
    {
        Quiet guard(*this);
        // Only displays that already count frames follow the new rate; one that shows another
        // domain keeps it.
        for (TTimeDomainValue* value : {&timeDomain, &timeDomain2})
            if (isFrameDomainType(value->getDomain().getType())) value->setType(type);
    }
    const bool synced = syncActive.getValue() != 0;
    setSyncActive(false);
    transport->setFrameRateType(type);
    if (synced) setSyncActive(true);
    timeFormat.setType(timeDomain.getType());
    for (UValue* value : {static_cast<UValue*>(&timeDomain), static_cast<UValue*>(&timeDomain2),
                          static_cast<UValue*>(&timeFormat), static_cast<UValue*>(&timeFormat2)})
        value->changed(1);
}

void TransportDevice::setTimecodeOffset(const TTime& offset)
{
    if (offset.seconds() == timecodeOffset.seconds()) return;
    timeFormat.changed(1);
    timecodeOffset = offset;
    const bool synced = syncActive.getValue() != 0;
    setSyncActive(false);
    // The sources are told to activate again only now, with the new offset already stored.
    if (synced) setSyncActive(true);
}

void TransportDevice::addTimecodeOffset(TTime& outgoing) const
{
    outgoing += timecodeOffset;
}

void TransportDevice::setPrimaryTimeFormat(int32 type)
{
    {
        Quiet guard(*this);
        timeDomain.setType(type);
    }
    // Handled like a user's choice: the transport's domain follows.
    timeFormat.setType(timeDomain.getType());
}

void TransportDevice::announceTimeValues()
{
    for (int32 i = 0; i < countParameters(); ++i)
        if (UValue* value = getParameterByTag(getParameterTag(i)))
            if (value->isA("TTimeValue")) value->changed(1);
}

void TransportDevice::setDisplayOffset(const TTime& offset)
{
    // Offsets equal in seconds count as unchanged, even when their domains differ.
    if (offset.seconds() == displayOffset.seconds()) return;
    displayOffset = offset;
    announceTimeValues();
}

void TransportDevice::setDisplayMode(int32 mode)
{
    if (mode == displayMode) return;
    displayMode = mode;
    announceTimeValues();
}

// An offset of 3600 s with a display offset of 600 s gives 3000 s. A larger display offset gives a
// negative start, which TTimeControl takes as leave to change a sign.
TTime TransportDevice::getProjectStart() const
{
    return TTime(TTimeDomain::secondsDomain, timecodeOffset.seconds() - displayOffset.seconds());
}

// Reverses addTimecodeOffset, then wraps at 24 hours: 93600 s less an offset of 3600 s is 90000 s,
// which becomes 3600 s.
void TransportDevice::convertIncomingTimecode(TTime& incoming) const
{
    incoming -= timecodeOffset;
    const int32 type = incoming.domain.getType();
    double day = 86400.0;
    // This type counts its day at the rate of kFrames30: 86400 * 30 = 2592000 frames.
    if (type == TTimeDomain::kFrames2997)
        day = 86400.0 * TTimeDomain::framesPerSecond(TTimeDomain::kFrames30);
    else if (type != TTimeDomain::kSeconds)
        day = TTime(TTimeDomain::secondsDomain, 86400.0).convertTo(incoming.domain);
    // A day of zero or less would keep the loop below from ending.
    if (day <= 0.0) return;
    while (incoming.value >= day)
        incoming.value -= day;
}

bool TransportDevice::reportFrameRate(int32 type)
{
    // The exchange stores the new type and yields the previous one, so a rate is confirmed by two
    // equal reports in a row: 3, 3, 5 answers false, true, false when nothing was reported before.
    return lastFrameRate.exchange(type) == type;
}

void TransportDevice::openSyncDialog()
{
    // Not every system registers a synchronisation dialog; then nothing opens.
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return;
    CmObject* created = registry->createComponent(static_cast<CmObject*>(this), "Transport", "SyncDialog");
    if (!created) return;
    // A modal dialog runs on "runModal" and returns when it closes.
    FMessage run("runModal");
    created->notify(run);
    // Released only after the modal run has returned.
    created->releaseRef();
}
