#include "midi/channel/pmidichannelautomation.h"

#include "base/object/finitializer.h"
#include "model/automation/iautomationcurve.h"
#include "model/devices/nodes/idevice.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

// The transport's tempo map and the curves' reads are not marked; they
// neither allocate nor lock on these paths, which the realtime tree checks.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

namespace
{

const PMidiChannel::AutomationReader gReader = {&PMidiChannelAutomation::locate,
                                                &PMidiChannelAutomation::playSlice};

FInitializer gReaderStartUp([] { PMidiChannel::setAutomationReader(&gReader); }, "PMidiChannelAutomation");

// Ticks to transport seconds, at 120 beats per minute without a transport.
double sliceSeconds(double ticks) QUIVRA_NONBLOCKING
{
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->ppqToSeconds(ticks);
    return ticks * 0.5 / TTimeDomain::getTicksPerQuarter();
}

} // namespace

namespace PMidiChannelAutomation
{

const PMidiChannel::AutomationReader& reader()
{
    return gReader;
}

void play(IDeviceAutomation* link, IMidiAutomationHandler& device, double seconds) QUIVRA_NONBLOCKING
{
    IAutomationCurveList* curves = link ? link->getCurveList() : nullptr;
    for (int32 i = 0, n = curves ? curves->count() : 0; i < n; ++i)
    {
        IAutomationCurve* curve = curves->getCurve(i);
        double value = 0.0;
        if (curve && curve->getValue(seconds, 1, &value) == 0)
            device.automationValue(seconds, static_cast<int32>(curve->getTag()), value);
    }
}

void locate(PMidiChannel& channel, const TTime& time, bool /*flag*/)
{
    play(channel.getAutomationPlayback(), channel, time.seconds());
}

void playSlice(PMidiChannel& channel, const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING
{
    IDeviceAutomation* link = channel.getAutomationPlayback();
    if (!link) return;
    if (slice.chase) play(link, channel, sliceSeconds(slice.start));
    play(link, channel, sliceSeconds(slice.end));
}

} // namespace PMidiChannelAutomation
