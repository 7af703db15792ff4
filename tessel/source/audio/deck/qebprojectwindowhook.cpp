/*
 * Swaps the active controller in one atomic step and keeps the seam's installed flag in line with
 * it.
 */
#include "audio/deck/qebprojectwindowhook.h"

#include "base/object/fseam.h"

QUIVRA_SEAM(qebProjectWindowHookInstallSeam, "QebProjectWindowHook::install", "tessel_app");

IProjectWindowController* QebProjectWindowHook::install(IProjectWindowController* controller)
{
    qebProjectWindowHookInstallSeam.setInstalled(controller != nullptr);
    return active.exchange(controller);
}
