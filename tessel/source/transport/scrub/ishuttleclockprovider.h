#pragma once
// The clock the audio engine and the transport device follow while the user
// scrubs or shuttles instead of the transport's own clock.
//
// IShuttleClockProvider's operations keep this slot order. The plain
// provider, DefaultShuttleClockProvider, winds from a start position at a
// speed against the global transport's play position; the scrub clock
// (TScrubClockProvider) adds scrubbing towards a target and a jog wheel.
//
// The transport device winds from the GUI thread while the engine and the
// transport's wake-up read the position, so the fields are atomics; a single
// field needs no ordering with the others.

#include "base/object/ftypes.h"

#include <atomic>

class IJogDevice;
class TTime;

class IShuttleClockProvider
{
public:
    // Stops the jog wheel's periodic wake-up.
    virtual void detach() = 0;
    virtual void setSpeed(double speed) = 0;
    // `position` in seconds at transport clock time `time`; a shuttle start
    // when `shuttle`.
    virtual void start(double position, double time, bool shuttle, double speed) = 0;
    virtual void stop() = 0;
    virtual void setPosition(const TTime& time) = 0;
    // Seconds.
    virtual double getPosition() = 0;
    virtual void setScrubbing(bool on) = 0;
    // Connects a jog wheel device (not owned).
    virtual void attach(IJogDevice* device) = 0;

    virtual ~IShuttleClockProvider() = default;
};

class DefaultShuttleClockProvider : public IShuttleClockProvider
{
public:
    // Nothing to wake up and no jog wheel here.
    void detach() override {}
    void setSpeed(double speed) override { this->speed.store(speed, std::memory_order_relaxed); }
    // A speed of 0.0 keeps the present speed.
    void start(double position, double time, bool shuttle, double speed) override;
    void stop() override { running.store(false, std::memory_order_relaxed); }
    void setPosition(const TTime& time) override;
    // While running, the position advanced by the play time since the last
    // question times the speed (never below 0); otherwise the global
    // transport's position.
    double getPosition() override;
    void setScrubbing(bool /*on*/) override {}
    void attach(IJogDevice* /*device*/) override {}

    double getSpeed() const { return speed.load(std::memory_order_relaxed); }
    bool isRunning() const { return running.load(std::memory_order_relaxed); }

private:
    std::atomic<double> position{0.0};
    std::atomic<double> lastTime{0.0};
    std::atomic<double> speed{0.0};
    std::atomic<bool> running{false};
};
