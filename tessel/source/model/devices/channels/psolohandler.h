#pragma once
// PSoloHandler, the solo and mute state of everything that can be heard: the
// mixer channels and the audio, MIDI and folder tracks carry one each, so
// that the solo manager treats them alike. A handler holds four flags and its
// relations to other handlers:
//
// - inputs and outputs, always mirrors of each other: the handlers whose
//   signal feeds this one (a group channel's sources) and those it feeds;
// - a coupling group shared by handlers that solo and mute together (a track
//   and its channel): every member points to the same list, which holds the
//   members themselves;
// - mute followers, one way: the handlers muted with this one while the
//   preference "Mute Group Sources" is on.
//
// The manager tells the holder its new state through the two virtual
// operations; the holder applies it to its sound and its controls. A handler
// that goes detaches itself from every relation and from the manager, so no
// pointer to it outlives it. GUI thread only.

#include "base/object/ftypes.h"

#include <vector>

class PSoloHandler
{
public:
    // The state flags.
    static constexpr int32 kSoloed = 0x1;
    // The mute state last applied to the holder.
    static constexpr int32 kMuted = 0x2;
    // The mute the user asked for, restored when no solo is active.
    static constexpr int32 kUserMuted = 0x4;
    // Exempt from the implied mute of a solo.
    static constexpr int32 kSoloDefeated = 0x8;

    using List = std::vector<PSoloHandler*>;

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
    // A copy takes the flags; it has no relations of its own yet.
    PSoloHandler(const PSoloHandler& other) : soloState(other.soloState) {}
    PSoloHandler& operator=(const PSoloHandler& other)
    {
        soloState = other.soloState;
        return *this;
    }
    // Leaves every relation and the manager's lists.
    virtual ~PSoloHandler();

    // ----- What the holder is told, in slot order -----
    // Mutes or unmutes the holder's sound and its mute control; answers the
    // mute state it now has.
    virtual bool muteStateChanged(bool mute) = 0;
    // Shows the solo state on the holder's solo control; answers the state to
    // store. A holder that forwards solo elsewhere does not while the
    // manager's busy flag is set.
    virtual bool soloStateChanged(bool solo) { return solo; }

    // ----- Routing: `other` feeds this handler -----
    // Neither itself nor twice; the other's outputs mirror the inputs.
    void addInput(PSoloHandler* other);
    void removeInput(PSoloHandler* other);
    bool hasInput(const PSoloHandler* other) const;
    const List& getInputs() const { return inputs; }
    const List& getOutputs() const { return outputs; }

    void addMuteFollower(PSoloHandler* other);
    void removeMuteFollower(PSoloHandler* other);
    bool hasMuteFollower(const PSoloHandler* other) const;
    const List& getMuteFollowers() const { return followers; }

    // ----- Coupling -----
    // Brings `other` into this handler's group (made on first use); `other`
    // leaves the group it was in first.
    void couple(PSoloHandler* other);
    // Takes `other` out of the group; a group left with one member goes.
    void decouple(PSoloHandler* other);
    bool isCoupledWith(const PSoloHandler* other) const;
    // The members, this handler among them; null without a group.
    const List* getCouplingGroup() const { return group; }

    // ----- Flags: each sets or reads one and does nothing else -----
    int32 getSoloState() const { return soloState; }
    bool isSoloed() const { return (soloState & kSoloed) != 0; }
    void setSoloed(bool state) { setFlag(kSoloed, state); }
    bool isMuted() const { return (soloState & kMuted) != 0; }
    void setMutedFlag(bool state) { setFlag(kMuted, state); }
    bool isUserMuted() const { return (soloState & kUserMuted) != 0; }
    void setUserMuted(bool state) { setFlag(kUserMuted, state); }
    bool isSoloDefeated() const { return (soloState & kSoloDefeated) != 0; }
    void setSoloDefeated(bool state) { setFlag(kSoloDefeated, state); }

    // Not held; null removes it.
    static void setListener(Listener* listener);
    static void announceDevicesRestored();
    static void announceRefresh();

protected:
    void setFlag(int32 flag, bool state) { soloState = state ? (soloState | flag) : (soloState & ~flag); }

    int32 soloState = 0;

private:
    // The handlers whose follower lists hold this one, so that it can leave
    // them when it goes.
    List followedBy;
    List inputs;
    List outputs;
    List followers;
    List* group = nullptr;
};
