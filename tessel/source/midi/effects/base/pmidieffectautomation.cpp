#include "midi/effects/base/pmidieffectautomation.h"

#include "base/object/finitializer.h"
#include "midi/channel/pmidichannelautomation.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

// The transport's tempo map and the curves' reads are not marked; they
// neither allocate nor lock on these paths, which the realtime tree checks.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

namespace
{

// The curves are read in transport seconds; the effect's input queue runs in
// ticks, so each value goes in at the tick of the position it was read at
// (negative: at once).
class EffectAutomationAtTick final : public IMidiAutomationHandler
{
public:
    EffectAutomationAtTick(PMidiEffectBase& effect, double ticks) : effect(effect), ticks(ticks) {}
    bool automationValue(double /*seconds*/, int32 tag, double value) QUIVRA_NONBLOCKING override
    {
        return effect.automationValue(ticks, tag, value);
    }

private:
    PMidiEffectBase& effect;
    double ticks;
};

double effectTicksToSeconds(double ticks) QUIVRA_NONBLOCKING
{
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->ppqToSeconds(ticks);
    return ticks * 0.5 / TTimeDomain::getTicksPerQuarter();
}

double effectSecondsToTicks(double seconds) QUIVRA_NONBLOCKING
{
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->secondsToPpq(seconds);
    return seconds * 2.0 * TTimeDomain::getTicksPerQuarter();
}

// A locate, or a chased slice's start: the values hold from there, so they
// apply at once, before any note the effect takes from that place.
void locateEffectAutomation(PMidiEffectBase& effect, double ticks, bool /*flag*/)
{
    EffectAutomationAtTick handler(effect, -1.0);
    PMidiChannelAutomation::play(effect.getAutomationPlayback(), handler, effectTicksToSeconds(ticks));
}

// The record's times are in seconds.
void playEffectSliceAutomation(PMidiEffectBase& effect, const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING
{
    IDeviceAutomation* link = effect.getAutomationPlayback();
    if (!link) return;
    EffectAutomationAtTick handler(effect, effectSecondsToTicks(slice.end));
    PMidiChannelAutomation::play(link, handler, slice.end);
}

const PMidiEffectBase::AutomationReader gEffectAutomationReader = {&locateEffectAutomation,
                                                                   &playEffectSliceAutomation};

FInitializer gEffectAutomationStartUp([] { PMidiEffectBase::setAutomationReader(&gEffectAutomationReader); },
                                      "PMidiEffectAutomation");

} // namespace

const PMidiEffectBase::AutomationReader& PMidiEffectAutomation::reader()
{
    return gEffectAutomationReader;
}
