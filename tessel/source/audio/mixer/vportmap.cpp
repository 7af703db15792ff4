/*
 * Bounds every position and count against the fixed table and archives only the used part. The
 * count and the entries can be set in either order.
 */
#include "audio/mixer/vportmap.h"

#include "base/archive/fattributes.h"

CM_IMPLEMENT_CLASS(VPortMap, CmObject, 1);

VPortMap::VPortMap() = default;

bool VPortMap::storeAttributes(FAttributes& attributes)
{
    attributes.setInt(kNumPortsKey, portCount);
    for (int32 i = 0; i < portCount && i < kMaxPorts; ++i)
        attributes.addInt(kPortsKey, ports[i]);
    return true;
}

bool VPortMap::restoreAttributes(FAttributes& attributes)
{
    int64 count = 0;
    if (!attributes.getInt64(kNumPortsKey, count)) count = 0;
    if (count < 1 || count > kMaxPorts)
    {
        portCount = 0;
        return true;
    }
    portCount = static_cast<int32>(count);
    // From the list's start, wherever an earlier reader left it.
    attributes.resetQueue(kPortsKey);
    for (int32 i = 0; i < portCount; ++i)
    {
        // The identity goes in first, so a position without a readable entry goes to the port of
        // its own number.
        ports[i] = i;
        // A failed read puts the list back at its start; the entry keeps i.
        int32 port = 0;
        if (attributes.nextInt32(kPortsKey, port)) ports[i] = port;
    }
    return true;
}

int32 VPortMap::getPort(int32 position) const
{
    if (position < 0 || position >= portCount) return -1;
    return ports[position];
}

bool VPortMap::setPort(int32 position, int32 port)
{
    if (position < 0 || position >= kMaxPorts) return false;
    // Entries past the used count are stored too, but getPort answers -1 for them until the count
    // covers them: with a count of 2, setPort(5, 7) shows only after setPortCount(6) or more.
    ports[position] = port;
    return true;
}

bool VPortMap::setPortCount(int32 count)
{
    if (count < 0 || count > kMaxPorts) return false;
    portCount = count;
    return true;
}
