/*
 * Reads and writes device values in the shared defaults pool, with the device's ID as group and
 * the caller's key within it. Each call fetches the pool anew and copes with there being none:
 * reads then give the fallback, null or an empty text, and writes return false.
 */
#include "midi/pdevicesettings.h"

#include "base/settings/fdefaultpool.h"
#include "base/trees/fnode.h"

namespace
{

// The group is the device's name as 8-bit text.
Veltraxon::String groupOf(const FNode& device)
{
    // Devices with equal IDs share one group, and a changed ID leads to a different one.
    Veltraxon::String name(device.getID());
    name.toMultiByte();
    return name;
}

} // namespace

int32 PDeviceSettings::getInt(const FNode& device, const char8* key, int32 fallback)
{
    FDefaultPool* pool = FDefaultPool::instance();
    int32 value = fallback;
    if (pool && !pool->getInt(groupOf(device).text8(), key, value)) value = fallback;
    return value;
}

CmObject* PDeviceSettings::getObject(const FNode& device, const char8* key, const char8* className)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getObject(groupOf(device).text8(), key, className) : nullptr;
}

bool PDeviceSettings::setInt(const FNode& device, const char8* key, int32 value)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool && pool->setInt(groupOf(device).text8(), key, value);
}

bool PDeviceSettings::setObject(const FNode& device, const char8* key, CmObject* object)
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool)
    {
        // The caller has given up its reference whatever the result, so it is released here when
        // no pool can take it.
        if (object) object->release();
        return false;
    }
    return pool->setObject(groupOf(device).text8(), key, object);
}

FString PDeviceSettings::getText(const FNode& device, const char8* key)
{
    FDefaultPool* pool = FDefaultPool::instance();
    const char8* text = pool ? pool->getString8(groupOf(device).text8(), key) : nullptr;
    return FString(text ? text : "");
}

bool PDeviceSettings::setText(const FNode& device, const char8* key, const char8* text)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool && pool->setString8(groupOf(device).text8(), key, text ? text : "");
}
