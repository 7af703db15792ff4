#include "model/devices/channels/psolomanager.h"

#include <algorithm>

namespace
{

PSoloManager* gSoloManager = nullptr;

} // namespace

PSoloManager& PSoloManager::instance()
{
    static PSoloManager* manager = []
    {
        auto* made = new PSoloManager;
        PSoloHandler::setListener(made);
        gSoloManager = made;
        return made;
    }();
    return *manager;
}

void PSoloManager::forgetHandler(PSoloHandler* handler)
{
    if (gSoloManager) gSoloManager->unregisterHandler(handler);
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
    std::erase_if(roles, [handler](const auto& entry) { return entry.first == handler; });
    std::erase_if(links,
                  [handler](const Link& entry) { return entry.first == handler || entry.second == handler; });
}

void PSoloManager::registerWithRole(PSoloHandler* handler, int32 role)
{
    if (!handler) return;
    registerHandler(handler);
    for (auto& entry : roles)
        if (entry.first == handler)
        {
            entry.second = role;
            return;
        }
    roles.emplace_back(handler, role);
}

int32 PSoloManager::roleOf(const PSoloHandler* handler) const
{
    for (const auto& entry : roles)
        if (entry.first == handler) return entry.second;
    return kPlain;
}

void PSoloManager::link(PSoloHandler* first, PSoloHandler* second, bool on)
{
    if (!first || !second || first == second) return;
    if (on)
    {
        if (!areLinked(first, second)) links.push_back({first, second});
        return;
    }
    std::erase_if(links, [first, second](const Link& entry) { return entry.joins(first, second); });
}

bool PSoloManager::areLinked(const PSoloHandler* first, const PSoloHandler* second) const
{
    return std::any_of(links.begin(), links.end(),
                       [first, second](const Link& entry) { return entry.joins(first, second); });
}

bool PSoloManager::isLinkedSoloed(const PSoloHandler* handler) const
{
    for (const Link& entry : links)
    {
        if (entry.first == handler && entry.second->isSoloed()) return true;
        if (entry.second == handler && entry.first->isSoloed()) return true;
    }
    return false;
}

void PSoloManager::markSoloed(PSoloHandler* handler)
{
    if (!handler) return;
    handler->setSoloed(true);
    refresh();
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

bool PSoloManager::setSolo(PSoloHandler* handler, bool on, int32 mode)
{
    if (!handler) return false;
    if (mode != kDefeatMode) return setSolo(handler, on);
    handler->setSoloDefeated(on);
    if (on) handler->setSoloed(false);
    refresh();
    return true;
}

void PSoloManager::refresh()
{
    soloed = static_cast<int32>(std::count_if(
        handlers.begin(), handlers.end(), [](const PSoloHandler* handler) { return handler->isSoloed(); }));
    refreshes++;
}
