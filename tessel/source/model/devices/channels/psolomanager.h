#pragma once
// PSoloManager, the one place that owns the solo and mute rules over every
// registered solo handler (channels and tracks alike): what a solo implies for
// every other handler, how it spreads along the signal routing and between
// coupled handlers, and how each handler's mute follows. Holders pass every
// solo and mute request here and hear the result through the handler's two
// virtual operations.
//
// Requests made by a holder from inside a running propagation are deferred
// and worked off by it, never lost. While projects are switched (flag 1) the
// handlers that leave and arrive keep their flags and nothing is replayed;
// while deferred requests are worked off or a solo is undone the manager is
// busy (flag 2), and holders that forward solo elsewhere do not.
//
// The two indicator values "soloDisplay" and "muteDisplay" have the manager
// as their owner: a click on them clears all solos or all mutes. GUI thread
// only.

#include "base/object/cmobject.h"
#include "base/values/uvalue.h"
#include "model/devices/channels/psolohandler.h"
#include "model/interfaces/isolomodehandler.h"

#include <vector>

class PSoloManager : public CmObject, public Veltraxon::ISoloModeHandler, public PSoloHandler::Listener
{
    CM_DECLARE_CLASS_IDENTITY(PSoloManager, CmObject)

    // The manager's flags.
    static constexpr uint32 kSwitchingProjects = 0x1;
    static constexpr uint32 kBusy = 0x2;
    // Set by the track list before solo follows the selected track.
    static constexpr uint32 kSelectionFollows = 0x4;

    // The solo modes.
    static constexpr int32 kNormalMode = 1;
    static constexpr int32 kExclusiveMode = 2;
    static constexpr int32 kDefeatMode = 3;

    // The display values' tags.
    static constexpr int32 kMuteDisplayTag = 100;
    static constexpr int32 kSoloDisplayTag = 101;

    // Made on first use; becomes the solo handlers' listener.
    static PSoloManager& instance();
    // For a handler that goes: null until the manager exists.
    static PSoloManager* existing();
    // A handler that goes leaves every list of the manager.
    static void handlerDestroyed(PSoloHandler* handler);

    // The mode from the keys of a click on a solo control: command (4)
    // exclusive, else option (2) solo defeat, else normal.
    static int32 soloModeFromModifiers(int32 modifiers);

    // The preference "Mute Group Sources": muting a group channel mutes the
    // channels that feed it too. Off by default.
    static bool& muteGroupSources();

    PSoloManager(const PSoloManager& other);
    ~PSoloManager() override;
    CmObject* clone() const override { return new PSoloManager(*this); }

    // ----- Flags -----
    uint32 getState() const { return state; }
    bool isSwitchingProjects() const { return (state & kSwitchingProjects) != 0; }
    void setSwitchingProjects(bool on) { setStateFlag(kSwitchingProjects, on); }
    bool isBusy() const { return (state & kBusy) != 0; }
    void setSelectionFollows(bool on) { setStateFlag(kSelectionFollows, on); }
    bool isSelectionFollowing() const { return (state & kSelectionFollows) != 0; }

    // ----- Requests -----
    // Mode 0 is the current mode; mode 3 switches solo defeat instead. False
    // for a handler that is not soloable (nothing changes) or null.
    bool setSolo(PSoloHandler* handler, bool on, int32 mode = 0);
    // During a solo, a mute request of a soloable handler without defeat is
    // a solo request. False only for null.
    bool setMute(PSoloHandler* handler, bool mute);
    bool setSoloDefeat(PSoloHandler* handler, bool on);

    // ----- Registration; each is idempotent -----
    bool addHandler(PSoloHandler* handler);
    // Whether it was registered as soloable.
    bool removeHandler(PSoloHandler* handler);
    // Handlers that take part in mute only (the mixer's input channels).
    bool addMuteOnlyHandler(PSoloHandler* handler);
    bool removeMuteOnlyHandler(PSoloHandler* handler);
    bool isSoloable(const PSoloHandler* handler) const;
    bool isMuteOnly(const PSoloHandler* handler) const;
    // Soloable or mute-only.
    bool isRegistered(const PSoloHandler* handler) const;
    bool hasSoloedInput(const PSoloHandler* handler) const;

    bool isSoloActive() const { return soloCount != 0; }
    bool isMuteActive() const { return muteDisplay.getValue() != 0; }
    int32 getSoloCount() const { return soloCount; }

    // ----- Global edits: the "Edit" commands and the indicators -----
    void deactivateAllSolo();
    // Only while no solo is active; the displays are refreshed in any case.
    void unmuteAll();
    // Recounts the solos and tells every handler its mute state anew.
    bool resync();

    // Refreshed first.
    UValue* getSoloDisplay();
    UValue* getMuteDisplay();

    // ----- Veltraxon::ISoloModeHandler -----
    void setMode(int32 newMode) override { mode = newMode; }
    int32 getMode() override { return mode; }

    // ----- CmObject -----
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // A change of a display value by anyone but the manager clears all.
    void update(CmObject* sender, int32 code) override;
    // "Interpret" and "CanInterpret" of "Edit" / "Deactivate All Solo" and
    // "Unmute All".
    bool notify(FMessage& message) override;

    // ----- PSoloHandler::Listener -----
    void devicesRestored() override { resync(); }
    void refresh() override { resync(); }

private:
    using List = PSoloHandler::List;

    PSoloManager();

    void setStateFlag(uint32 flag, bool on) { state = on ? (state | flag) : (state & ~flag); }
    void forget(PSoloHandler* handler);
    void propagateSolo(PSoloHandler* handler, bool on);
    void applySolo(PSoloHandler* handler, bool on, List& pending);
    void spreadSolo(PSoloHandler* handler, bool on, bool upstream);
    void applyMutes();
    void refreshSoloDisplay();
    void refreshMuteDisplay();
    void refreshDisplays();

    uint32 state = 0;
    int32 mode = kNormalMode;
    List soloable;
    List muteOnly;
    List workQueue;
    List deferred;
    PSoloHandler* origin = nullptr;
    List lastSolo;
    int32 soloCount = 0;
    UValue muteDisplay;
    UValue soloDisplay;
    bool settingMute = false;
    bool refreshing = false;
};
