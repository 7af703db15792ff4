#pragma once
// PSoloManager, the process-wide solo logic over every registered solo
// handler (channels and tracks alike). It stands in for the mixer's solo
// handling as far as the model uses it: handlers come and go, one is soloed or
// un-soloed, and a refresh recounts the soloed handlers. While a project is
// switched the manager is marked busy (state bit 0x1), so that solo changes
// made meanwhile are not taken for the user's. It listens to the studio's
// solo notices once it exists. GUI thread only.

#include "base/values/uvalue.h"
#include "model/devices/channels/psolohandler.h"

#include <utility>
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
    // For a handler that goes: unregisters it when the manager exists,
    // without making it.
    static void forgetHandler(PSoloHandler* handler);
    bool isRegistered(const PSoloHandler* handler) const;
    int32 countHandlers() const { return static_cast<int32>(handlers.size()); }

    // A channel's handler as an input source or as an output; registers it.
    // Unregistering forgets the role and the handler's links.
    enum Role : int32
    {
        kPlain = 0,
        kInputSource = 1,
        kOutput = 2,
    };
    void registerInput(PSoloHandler* handler) { registerWithRole(handler, kInputSource); }
    void registerOutput(PSoloHandler* handler) { registerWithRole(handler, kOutput); }
    // kPlain for handlers registered without a role or not at all.
    int32 roleOf(const PSoloHandler* handler) const;

    // Solo partners: soloing one keeps the other audible. Linking twice or
    // unlinking a pair that is not linked changes nothing; null is ignored.
    void link(PSoloHandler* first, PSoloHandler* second, bool on);
    bool areLinked(const PSoloHandler* first, const PSoloHandler* second) const;
    int32 countLinks() const { return static_cast<int32>(links.size()); }
    // Whether a handler linked to this one is soloed.
    bool isLinkedSoloed(const PSoloHandler* handler) const;
    // Marks the handler soloed (a state a load found, not the user's edit),
    // then refreshes; null is ignored.
    void markSoloed(PSoloHandler* handler);

    // Solos or un-solos the handler, then refreshes; false for null.
    bool setSolo(PSoloHandler* handler, bool on);
    // With solo mode 3 the state is the handler's solo defeat: a defeated
    // handler is un-soloed. Other modes solo as above.
    bool setSolo(PSoloHandler* handler, bool on, int32 mode);
    bool setSoloDefeat(PSoloHandler* handler, bool on) { return setSolo(handler, on, kDefeatMode); }
    // The registered handlers soloed at the last refresh.
    int32 countSoloed() const { return soloed; }
    int32 getRefreshCount() const { return refreshes; }

    static constexpr int32 kDefeatMode = 3;
    // 1 normal, 2 and 3 (solo defeat) from the keys held on the solo button.
    int32 getSoloMode() const { return soloMode; }
    void setSoloMode(int32 mode) { soloMode = mode; }

    // On/off values the mixer shows while any channel is soloed or muted.
    UValue* getSoloDisplay() { return &soloDisplay; }
    UValue* getMuteDisplay() { return &muteDisplay; }

    // ----- PSoloHandler::Listener -----
    void devicesRestored() override { refresh(); }
    void refresh() override;

private:
    PSoloManager() = default;
    void registerWithRole(PSoloHandler* handler, int32 role);

    struct Link
    {
        PSoloHandler* first;
        PSoloHandler* second;
        bool joins(const PSoloHandler* a, const PSoloHandler* b) const
        {
            return (first == a && second == b) || (first == b && second == a);
        }
    };

    std::vector<PSoloHandler*> handlers;
    std::vector<std::pair<PSoloHandler*, int32>> roles;
    std::vector<Link> links;
    UValue soloDisplay;
    UValue muteDisplay;
    uint32 state = 0;
    int32 soloMode = 1;
    int32 soloed = 0;
    int32 refreshes = 0;
};
