// The mixer device's project storage, its bus configuration lists and the
// pass the studio runs once a project's devices are restored.

#include "audio/mixer/qebmixerdevice.h"
#include "base/archive/fattributes.h"
#include "base/guistubs/uprogressdialog.h"

bool QEBMixerDevice::storeAttributes(FAttributes& /*attributes*/)
{
    return true;
}

bool QEBMixerDevice::restoreAttributes(FAttributes& /*attributes*/)
{
    return true;
}

bool QEBMixerDevice::storeBusConfiguration(FAttributes& /*attributes*/, bool /*inputs*/)
{
    return true;
}

bool QEBMixerDevice::restoreBusConfiguration(FAttributes& /*attributes*/, bool /*inputs*/, bool /*keepExisting*/)
{
    return true;
}

void QEBMixerDevice::restoreDone()
{
    PMixerDevice::restoreDone();
}
