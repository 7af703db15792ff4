/*
 * Keeps the program-wide controller state: idle clients, idle views, focus view, menu bar and
 * clock. An idle pass notifies the clients, then flushes deferred dependency changes, then
 * delivers posted messages. The registered clients and views are plain pointers, so they must be
 * removed before they are destroyed.
 */
#include "base/guistubs/ucontroller.h"

#include "base/guistubs/umenu.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{

// Static initialisation runs on the thread that starts the program.
const std::thread::id mainThread = std::this_thread::get_id();

std::atomic<UController::Clock> installedClock{nullptr};

} // namespace

UController& UController::instance()
{
    static UController controller;
    return controller;
}

bool UController::isMainThread()
{
    return std::this_thread::get_id() == mainThread;
}

void UController::addIdleClient(CmObject* client)
{
    FGuard guard(idleLock);
    // isIdleClient takes idleLock again on this thread, so the lock must be recursive. Holding it
    // across the check and the insertion keeps a client from being listed twice.
    if (!client || isIdleClient(client)) return;
    idleClients.push_back(client);
}

void UController::removeIdleClient(CmObject* client)
{
    FGuard guard(idleLock);
    auto found = std::find(idleClients.begin(), idleClients.end(), client);
    if (found != idleClients.end()) idleClients.erase(found);
}

bool UController::isIdleClient(const CmObject* client) const
{
    FGuard guard(idleLock);
    return std::find(idleClients.begin(), idleClients.end(), client) != idleClients.end();
}

void UController::addIdleView(CmObject* view)
{
    if (view && !isIdleView(view)) idleViews.push_back(view);
}

void UController::removeIdleView(CmObject* view)
{
    std::erase(idleViews, view);
}

bool UController::isIdleView(const CmObject* view) const
{
    return std::find(idleViews.begin(), idleViews.end(), view) != idleViews.end();
}

void UController::forgetView(CmObject* view)
{
    // Clears both places that could still point to a view that is going away.
    if (focusView == view) focusView = nullptr;
    removeIdleView(view);
}

void UController::idle()
{
    // Restored rather than cleared: a long operation may run a pass from
    // inside a pass.
    const bool wasInIdle = inIdle;
    inIdle = true;
    {
        // Held while clients run, so other threads wait to change the list, while a client can do
        // so through the recursive lock. The block ends before the flush and delivery, which run
        // without it.
        FGuard guard(idleLock);
        const int64 now = getSystemTime();
        // A client may add or remove clients while it runs: each one still
        // registered when its turn comes hears the message once.
        std::vector<CmObject*> clients = idleClients;
        for (CmObject* client : clients)
        {
            // The copied list may name a client that an earlier one removed, perhaps destroyed;
            // only its address is compared before it is skipped.
            if (!isIdleClient(client)) continue;
            FMessage message("Idle");
            message.setInt("Time", now);
            client->notify(message);
        }
    }
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    inIdle = wasInIdle;
}

void UController::setMenuBar(UMenu* bar)
{
    if (bar == menuBar) return;
    // The new bar is retained before the old one is released, so it survives even if the old bar
    // held its last reference.
    if (bar) bar->retain();
    if (menuBar) menuBar->releaseRef();
    menuBar = bar;
}

UController::Clock UController::setClock(Clock clock)
{
    return installedClock.exchange(clock);
}

int64 UController::getSystemTime()
{
    // Loaded once, so the pointer tested is the pointer called even if another thread swaps the
    // clock.
    if (Clock clock = installedClock.load()) return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool UController::waitWhileKeyHeld(int32 limitMilliseconds)
{
    // With a limit of 50 at time 1000, the wait gives up at the first check at or after 1050. A
    // key that is not held returns true at once, whatever the limit.
    const int64 end = getSystemTime() + limitMilliseconds;
    while (keyHeld.load())
    {
        if (getSystemTime() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
