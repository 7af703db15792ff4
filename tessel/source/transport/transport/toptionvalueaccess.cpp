/*
 * Stores the caller's table pointer in one atomic, without copying it, and tells the seam whether
 * one is present.
 */
#include "transport/transport/toptionvalueaccess.h"

#include "base/object/fseam.h"

QUIVRA_SEAM(tOptionValueAccessInstallSeam, "TOptionValueAccess::install", "tessel_transportdevices");

void TOptionValueAccess::install(const TOptionValueAccess* table)
{
    tOptionValueAccessInstallSeam.setInstalled(table != nullptr);
    installed.store(table);
}
