/*
 * Suspends the engine and suppresses mixer IO updates on construction, then undoes both on
 * destruction, running one pending update if this guard began the hold.
 */
#include "app/arrange/pmixerupdateguard.h"

#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"

PMixerUpdateGuard::PMixerUpdateGuard()
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    // A missing mixer counts as clear.
    wasClear = !mixer || !mixer->isIOUpdateSuppressed();
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->suspend();
    if (mixer) mixer->setIOUpdateSuppressed(true);
}

PMixerUpdateGuard::~PMixerUpdateGuard()
{
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
    {
        // Stays true for a nested guard.
        mixer->setIOUpdateSuppressed(!wasClear);
        // What the held changes asked for runs once now.
        if (wasClear && mixer->isIOUpdateNeeded()) mixer->updateIO(false);
    }
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->resumeLater();
}
