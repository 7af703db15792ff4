#include "model/devices/channels/psolohandler.h"

namespace
{
PSoloHandler::Listener*& installedListener()
{
    static PSoloHandler::Listener* listener = nullptr;
    return listener;
}
} // namespace

void PSoloHandler::setListener(Listener* listener)
{
    installedListener() = listener;
}

void PSoloHandler::announceDevicesRestored()
{
    if (Listener* listener = installedListener()) listener->devicesRestored();
}

void PSoloHandler::announceRefresh()
{
    if (Listener* listener = installedListener()) listener->refresh();
}
