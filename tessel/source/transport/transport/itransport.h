#pragma once
// ITransport, the listener interface of every object that follows the
// transport: players, MIDI channels and effects, the metronome, time code,
// remote devices, recorders, the audio device, previews. It is no FUnknown
// interface and is not found by interface queries; listeners derive from it
// beside CmObject and register with a broadcaster (TTransport).
//
// The results are boolean-like and ignored by the broadcaster, except the
// start latency. The transport state is the listener's copy of the
// broadcaster's state (0 real time, 1 offline, 2 preview), kept by the
// default setTransportState; it is atomic because broadcasts come from the
// timer thread while other threads read it.

#include "base/object/ftypes.h"

#include <atomic>

class TTime;

class ITransport
{
public:
    // The transport starts running.
    virtual bool start() = 0;
    virtual bool stop() = 0;
    // The transport position was set.
    virtual bool locate(const TTime& position) = 0;
    // Sent just before locate, for listeners that reposition their sources first.
    virtual bool prepareLocate(const TTime& /*position*/) { return true; }
    // Sent after locate.
    virtual bool locateDone() { return true; }
    // The left and right locators (the cycle range) changed.
    virtual bool setLocators(const TTime& left, const TTime& right) = 0;
    // The running transport jumped from the cycle end back to its start.
    virtual bool cycleJump() { return true; }
    // Seconds this listener needs after a start request.
    virtual double getStartLatency() { return 0.0; }
    virtual bool setTransportState(int32 state)
    {
        transportState.store(state);
        return true;
    }

    int32 getTransportState() const { return transportState.load(); }

protected:
    ITransport() = default;
    ITransport(const ITransport& other) : transportState(other.transportState.load()) {}
    ITransport& operator=(const ITransport& other)
    {
        transportState.store(other.transportState.load());
        return *this;
    }
    ~ITransport() = default;

    std::atomic<int32> transportState{0};
};
