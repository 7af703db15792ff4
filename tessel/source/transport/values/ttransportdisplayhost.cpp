/*
 * Swaps the installed host in an atomic pointer, which get() reads, and records whether one is
 * present.
 */
#include "transport/values/ttransportdisplayhost.h"

#include "base/object/fseam.h"

QUIVRA_SEAM(tTransportDisplayHostInstallSeam, "TTransportDisplayHost::install", "tessel_transportdevices");

void TTransportDisplayHost::install(TTransportDisplayHost* host)
{
    tTransportDisplayHostInstallSeam.setInstalled(host != nullptr);
    installed.store(host);
}
