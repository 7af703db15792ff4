#include "app/arrange/pmixerupdateguard.h"

#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"

PMixerUpdateGuard::PMixerUpdateGuard()
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    wasClear = !mixer || !mixer->areUpdatesHeld();
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->suspend();
    if (mixer) mixer->setUpdatesHeld(true);
}

PMixerUpdateGuard::~PMixerUpdateGuard()
{
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) mixer->setUpdatesHeld(!wasClear);
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->resumeLater();
}
