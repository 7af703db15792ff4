/*
 * Stores the factories that current() hands out, without owning them; null uninstalls them and
 * clears the seam.
 */
#include "base/components/fguifactories.h"

#include "base/object/fseam.h"

QUIVRA_SEAM(fGuiFactoriesInstallSeam, "FGuiFactories::install", "frame_gui");

void FGuiFactories::install(FGuiFactories* factories)
{
    fGuiFactoriesInstallSeam.setInstalled(factories != nullptr);
    installed = factories;
}
