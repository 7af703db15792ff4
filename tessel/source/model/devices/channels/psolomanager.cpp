#include "model/devices/channels/psolomanager.h"

#include <algorithm>

PSoloManager& PSoloManager::instance()
{
    static PSoloManager* manager = [] {
        auto* made = new PSoloManager;
        PSoloHandler::setListener(made);
        return made;
    }();
    return *manager;
}

void PSoloManager::registerHandler(PSoloHandler* handler)
{
    if (!handler || isRegistered(handler)) return;
    handlers.push_back(handler);
}

void PSoloManager::unregisterHandler(PSoloHandler* handler)
{
    auto found = std::find(handlers.begin(), handlers.end(), handler);
    if (found != handlers.end()) handlers.erase(found);
}

bool PSoloManager::isRegistered(const PSoloHandler* handler) const
{
    return std::find(handlers.begin(), handlers.end(), handler) != handlers.end();
}

bool PSoloManager::setSolo(PSoloHandler* handler, bool on)
{
    if (!handler) return false;
    handler->setSoloed(on);
    refresh();
    return true;
}

void PSoloManager::refresh()
{
    soloed = static_cast<int32>(std::count_if(handlers.begin(), handlers.end(),
                                              [](const PSoloHandler* handler) { return handler->isSoloed(); }));
    refreshes++;
}
