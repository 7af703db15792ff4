/*
 * Shares one device among its holders through a count kept apart from the object's own reference
 * count. The first acquire creates the device and offers it to the studio; the relinquish that
 * brings the count to zero withdraws it and drops the creation reference. Each acquire needs one
 * relinquish, and the unlocked globals need these calls on one thread.
 */
#include "midi/effects/plugin/pmidiplugdevice.h"

#include "midi/pmidiport.h"
#include "model/devices/studio/pstudio.h"

CM_IMPLEMENT_CLASS(PMidiPlugDevice, PMidiDevice, 1);

namespace
{

PMidiPlugDevice* gPlugDevice = nullptr;
int32 gPlugDeviceHolders = 0;
// Whether the studio took the shared device (and so holds a reference).
bool gPlugDeviceInStudio = false;

} // namespace

PMidiPlugDevice::PMidiPlugDevice() : PMidiDevice(kDeviceName, 0)
{
    output = new PMidiOutput(this, kPortName, 0, "virtual");
    addOutputPort(output, true);
}

PMidiPlugDevice::PMidiPlugDevice(const PMidiPlugDevice& other) : PMidiDevice(other)
{
    output = new PMidiOutput(this, kPortName, 0, "virtual");
    addOutputPort(output, true);
}

PMidiPlugDevice::~PMidiPlugDevice()
{
    if (gPlugDevice == this) gPlugDevice = nullptr;
}

PMidiPlugDevice* PMidiPlugDevice::acquire()
{
    if (!gPlugDevice)
    {
        gPlugDevice = new PMidiPlugDevice;
        gPlugDeviceInStudio = false;
        if (PStudio* studio = PStudio::instance())
        {
            // This reference is meant for the studio and is dropped again if the studio refuses
            // the device.
            gPlugDevice->retain();
            gPlugDeviceInStudio = studio->addDevice(gPlugDevice, kStudioFlags);
            if (!gPlugDeviceInStudio) gPlugDevice->releaseRef();
        }
    }
    ++gPlugDeviceHolders;
    return gPlugDevice;
}

void PMidiPlugDevice::relinquish()
{
    // With two holders the first call goes from 2 to 1 and stops here; at zero nothing is
    // decremented.
    if (gPlugDeviceHolders <= 0 || --gPlugDeviceHolders > 0 || !gPlugDevice) return;
    PMidiPlugDevice* device = gPlugDevice;
    gPlugDevice = nullptr;
    if (gPlugDeviceInStudio)
        if (PStudio* studio = PStudio::instance()) studio->removeDevice(device);
    gPlugDeviceInStudio = false;
    device->releaseRef();
}

PMidiPlugDevice* PMidiPlugDevice::getInstance()
{
    return gPlugDevice;
}

int32 PMidiPlugDevice::countHolders()
{
    return gPlugDeviceHolders;
}
