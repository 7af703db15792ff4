/*
 * Creates a value container along with the device, answers name lookups from it and releases it on
 * destruction.
 */
#include "model/devices/standins/pplayrangevaluedevice.h"

#include "gui/values/uvaluecontainer.h"

PPlayRangeValueDevice::PPlayRangeValueDevice(MRoot* root) : root(root), values(new UValueContainer) {}

PPlayRangeValueDevice::~PPlayRangeValueDevice()
{
    values->releaseRef();
}

UValue* PPlayRangeValueDevice::findValue(const char8* name)
{
    return values->findValue(name);
}
