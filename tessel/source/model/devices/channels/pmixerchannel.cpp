#include "model/devices/channels/pmixerchannel.h"

#include <cstring>

PMixerChannel::PMixerChannel() = default;

PMixerChannel::PMixerChannel(const PMixerChannel& other) : PChannel(other), mixerIndex(other.mixerIndex), order(other.order)
{
}

UValue* PMixerChannel::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "mixerIndex") == 0) return &mixerIndex;
    return PChannel::findValueByPath(path);
}
