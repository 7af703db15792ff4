/*
 * Registers the class; the constructor only passes name and title on.
 */
#include "model/devices/nodes/paudiodevice.h"

CM_IMPLEMENT_CLASS(PAudioDevice, PDevice, 1);

PAudioDevice::PAudioDevice(const char8* name, const char16* title) : PDevice(name, title) {}
