#pragma once
// TScrubClockProvider, the clock the audio engine follows while the user
// scrubs or shuttles.
//
// Scrubbing sets a target position; the engine steps the clock once per
// audio block (stepBlock) and the clock answers a speed that takes the
// position towards the target: proportional to the distance, limited to
// normal play speed either way, averaged with the previous block's speed and
// rounded so that a block moves a whole number of samples and a half. A
// target within a sample is taken at once. Shuttling plays from a start
// position at a speed. A jog wheel, when attached, moves the transport a
// little (at most 0.05 s) on every 0.04 s wake-up of the transport.
//
// Threads: stepBlock, getSpeed and getPositionAt run on the audio thread;
// start, stop, setScrubbing and setPosition come from the GUI and from the
// jog wake-up on the transport's thread. No lock is taken: every shared
// field is an atomic, and the target position is published with the pending
// flag (release) before the audio thread reads them (acquire).

#include "platform/threads/nonblocking.h"
#include "transport/scrub/ishuttleclockprovider.h"
#include "transport/transport/tgtransport.h"

class TScrubClockProvider : public IShuttleClockProvider, public IWakeup
{
public:
    enum Mode : int32
    {
        kShuttle = 1,
        kScrub = 2,
        kStopped = 3,
    };
    enum ScrubState : int32
    {
        kIdle = 0,
        kStarting = 1,
        kMoving = 2,
        kArrived = 3,
    };
    // The most one jog wake-up moves the transport, in seconds.
    static constexpr double kJogStepLimit = 0.05;
    static constexpr double kJogPeriod = 0.04;

    TScrubClockProvider() = default;
    TScrubClockProvider(const TScrubClockProvider&) = delete;
    TScrubClockProvider& operator=(const TScrubClockProvider&) = delete;
    // Detaches from the transport first.
    ~TScrubClockProvider() override;

    // IShuttleClockProvider
    void detach() override;
    void setSpeed(double speed) override { this->speed.store(speed, std::memory_order_relaxed); }
    // While a shuttle already runs only the target speed changes.
    void start(double position, double time, bool shuttle, double speed) override;
    void stop() override;
    // In scrub mode a target more than 4 s away is jumped to, a nearer one
    // glided to.
    void setPosition(const TTime& time) override;
    double getPosition() override;
    void setScrubbing(bool on) override;
    // Reads the device's present rotation and registers the jog wake-up
    // (once) with the global transport.
    void attach(IJogDevice* device) override;

    // For the engine.
    double getSpeed() const QUIVRA_NONBLOCKING { return speed.load(std::memory_order_relaxed); }
    // The position `offset` samples into the block, in samples.
    double getPositionAt(double offset) const QUIVRA_NONBLOCKING;
    // Once per audio block of `frames` samples; answers the scrub state.
    int32 stepBlock(int32 frames) QUIVRA_NONBLOCKING;

    // The jog wake-up.
    void wakeup(int32 message, double time) override;
    // Out of scrub mode a wake-up only follows the cursor, which entering
    // scrub mode does for it.
    bool isAsleep() override { return mode.load(std::memory_order_relaxed) != kScrub; }

    int32 getMode() const { return mode.load(std::memory_order_relaxed); }
    int32 getScrubState() const { return scrubState.load(std::memory_order_relaxed); }
    double getCurrentSamples() const { return current.load(std::memory_order_relaxed); }
    double getTargetSamples() const { return target.load(std::memory_order_acquire); }
    double getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    bool isPending() const { return pending.load(std::memory_order_acquire); }
    // The provider's own keep-running flag: slow scrub speeds go on.
    void setKeepRunning(bool on) { keepRunning.store(on, std::memory_order_relaxed); }
    bool isAttached() const { return task.load() != nullptr; }

    // The jog wheel's smoothing is kept for the whole process; tests start it
    // afresh.
    static void resetJogSmoothing();

private:
    // The running display's time in seconds, else the transport's position.
    static double displaySeconds();

    std::atomic<double> shuttlePosition{0.0};
    std::atomic<double> sampleRate{48000.0};
    std::atomic<double> lastTime{0.0};
    std::atomic<double> speed{0.0};
    std::atomic<double> targetSpeed{0.0};
    std::atomic<double> current{0.0};
    std::atomic<double> target{0.0};
    std::atomic<float> jogValue{0.0f};
    std::atomic<IJogDevice*> device{nullptr};
    std::atomic<int32> mode{kStopped};
    std::atomic<int32> scrubState{kIdle};
    std::atomic<TTask*> task{nullptr};
    std::atomic<bool> shuttleRunning{false};
    std::atomic<bool> pending{false};
    std::atomic<bool> hold{false};
    std::atomic<bool> keepRunning{false};
};
