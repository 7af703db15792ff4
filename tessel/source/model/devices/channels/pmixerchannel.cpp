#include "model/devices/channels/pmixerchannel.h"

#include <cstring>

PMixerChannel::PMixerChannel() = default;

PMixerChannel::PMixerChannel(const PMixerChannel& other)
    : PChannel(other), mixerIndex(other.mixerIndex), order(other.order)
{
}

UValue* PMixerChannel::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "mixerIndex") == 0) return &mixerIndex;
    return PChannel::findValueByPath(path);
}

namespace
{

void replaceHeld(CmObject*& slot, CmObject* object)
{
    if (object == slot) return;
    if (object) object->retain();
    CmObject* old = slot;
    slot = object;
    if (old) old->releaseRef();
}

} // namespace

PMixerChannel::~PMixerChannel()
{
    setTrackControllers(nullptr, nullptr);
    setTrackLoop(nullptr);
    setTrackControllerProvider(nullptr);
}

void PMixerChannel::setTrackControllerProvider(CmObject* object)
{
    replaceHeld(provider, object);
}

void PMixerChannel::setTrackLoop(CmObject* loopHandler)
{
    replaceHeld(loop, loopHandler);
}

void PMixerChannel::setTrackControllers(CmObject* colour, CmObject* icon)
{
    replaceHeld(colorController, colour);
    replaceHeld(iconController, icon);
}
