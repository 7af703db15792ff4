#pragma once
// PSoloManager, the process-wide solo logic over every registered solo
// handler (channels and tracks alike). It stands in for the mixer's solo
// handling as far as the model uses it: handlers come and go, one is soloed or
// un-soloed, and a refresh recounts the soloed handlers. While a project is
// switched the manager is marked busy (state bit 0x1), so that solo changes
// made meanwhile are not taken for the user's. It listens to the studio's
// solo notices once it exists. GUI thread only.

#include "model/devices/channels/psolohandler.h"

#include <vector>

class PSoloManager : public PSoloHandler::Listener
{
public:
    static constexpr uint32 kBusy = 0x1;

    // Made on first use; becomes the solo handlers' listener.
    static PSoloManager& instance();

    uint32 getState() const { return state; }
    bool isBusy() const { return (state & kBusy) != 0; }
    void setBusy(bool on) { state = on ? (state | kBusy) : (state & ~kBusy); }

    // Not held; a handler unregisters before it goes. Registering twice adds
    // nothing.
    void registerHandler(PSoloHandler* handler);
    void unregisterHandler(PSoloHandler* handler);
    bool isRegistered(const PSoloHandler* handler) const;
    int32 countHandlers() const { return static_cast<int32>(handlers.size()); }

    // Solos or un-solos the handler, then refreshes; false for null.
    bool setSolo(PSoloHandler* handler, bool on);
    // The registered handlers soloed at the last refresh.
    int32 countSoloed() const { return soloed; }
    int32 getRefreshCount() const { return refreshes; }

    // ----- PSoloHandler::Listener -----
    void devicesRestored() override { refresh(); }
    void refresh() override;

private:
    PSoloManager() = default;

    std::vector<PSoloHandler*> handlers;
    uint32 state = 0;
    int32 soloed = 0;
    int32 refreshes = 0;
};
