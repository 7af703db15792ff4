#pragma once
// PSoloHandler, the solo and mute state that channels and tracks share, so
// that the mixer's solo logic treats them alike. It stands in for the mixer
// windows' solo handling until that exists: five words of state (bit 0x2 of
// the state word: soloed) copied with their channel, and two notices that the
// studio gives the solo handling (a project's devices are in place; refresh
// after a project became active), which the solo manager receives through an
// installed listener.

#include "base/object/ftypes.h"

class PSoloHandler
{
public:
    static constexpr int32 kSoloed = 0x2;
    // Stays audible while others are soloed, and cannot be soloed itself.
    static constexpr int32 kSoloDefeated = 0x8;

    // What the solo manager hears from the studio.
    class Listener
    {
    public:
        virtual void devicesRestored() = 0;
        virtual void refresh() = 0;

    protected:
        ~Listener() = default;
    };

    PSoloHandler() = default;
    PSoloHandler(const PSoloHandler& other) = default;
    PSoloHandler& operator=(const PSoloHandler& other) = default;
    virtual ~PSoloHandler() = default;

    int32 getSoloState() const { return soloState; }
    bool isSoloed() const { return (soloState & kSoloed) != 0; }
    void setSoloed(bool state) { soloState = state ? (soloState | kSoloed) : (soloState & ~kSoloed); }
    bool isSoloDefeated() const { return (soloState & kSoloDefeated) != 0; }
    void setSoloDefeated(bool state)
    {
        soloState = state ? (soloState | kSoloDefeated) : (soloState & ~kSoloDefeated);
    }

    // Not held; null removes it.
    static void setListener(Listener* listener);
    static void announceDevicesRestored();
    static void announceRefresh();

protected:
    int32 soloState = 0;
    int32 soloCount = 0;
    int32 muteState = 0;
    int32 soloGroup = 0;
    int32 reserved = 0;
};
