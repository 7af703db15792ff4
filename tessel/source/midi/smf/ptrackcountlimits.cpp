#include "midi/smf/ptrackcountlimits.h"

#include <atomic>

namespace
{

PTrackCountLimits gTrackCountLimitsDefault;
std::atomic<PTrackCountLimits*> gTrackCountLimitsInstalled{nullptr};

} // namespace

bool PTrackCountLimits::mayAdd(const char8*, int32)
{
    return true;
}

void PTrackCountLimits::showLimitMessage(const char8*) {}

PTrackCountLimits& PTrackCountLimits::get()
{
    PTrackCountLimits* installed = gTrackCountLimitsInstalled.load();
    return installed ? *installed : gTrackCountLimitsDefault;
}

void PTrackCountLimits::install(PTrackCountLimits* limits)
{
    gTrackCountLimitsInstalled.store(limits);
}
