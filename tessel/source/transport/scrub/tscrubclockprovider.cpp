/*
 * Moves a playback position towards a target, one audio block at a time. The control side stores a
 * target, speed and mode; stepBlock first carries out the movement decided by the previous call,
 * then decides the next speed and marks it pending. Between calls getPositionAt interpolates with
 * that speed. Positions for the engine are in samples and speeds in samples per sample, while the
 * shuttle position is in seconds. With a jog wheel attached, a transport task turns rotation into
 * small locates that also become scrub targets.
 */
#include "transport/scrub/tscrubclockprovider.h"

#include "transport/scrub/engineaudiosettings.h"
#include "transport/time/ttime.h"
#include "transport/values/ttransportdisplayhost.h"

#include <cmath>

namespace
{

constexpr auto relaxed = std::memory_order_relaxed;

// The jog wheel's smoothing, one for the whole process: the smoothed and the
// previous position.
struct JogSmoothing
{
    std::atomic<bool> started{false};
    std::atomic<double> smoothed{0.0};
    std::atomic<double> previous{0.0};
};
JogSmoothing jogSmoothing;

// From 100 to 110 a computed 115 becomes 110; from 100 to 90 a computed 85 becomes 90.
double towards(double from, double to, double position)
{
    // Not past the target in the direction of travel.
    return to >= from ? std::fmin(position, to) : std::fmax(position, to);
}

} // namespace

TScrubClockProvider::~TScrubClockProvider()
{
    detach();
}

void TScrubClockProvider::resetJogSmoothing()
{
    jogSmoothing.started.store(false);
}

double TScrubClockProvider::displaySeconds()
{
    TTime shown;
    if (TTransportDisplayHost* host = TTransportDisplayHost::get())
        if (host->getRunningDisplayTime(shown)) return shown.seconds();
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getPositionSeconds() : 0.0;
}

void TScrubClockProvider::attach(IJogDevice* jog)
{
    device.store(jog);
    // The present rotation is the starting point, so the first wake-up does not take the wheel's
    // absolute position for a movement.
    if (jog) jogValue.store(jog->getJogValue(), relaxed);
    if (task.load()) return;
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return;
    // Clock-driven, so that the wheel also moves a stopped transport's cursor.
    TTask* added = transport->addTask(this, 0, kJogPeriod, 1, true);
    TTask* none = nullptr;
    // Two callers can both pass the check above. The one whose exchange fails removes its own
    // task, so one registration remains.
    if (!task.compare_exchange_strong(none, added)) transport->removeTask(added);
}

void TScrubClockProvider::detach()
{
    // The exchange hands the task to a single caller, so a second detach finds null and returns.
    TTask* registered = task.exchange(nullptr);
    if (!registered) return;
    // Waits for a wake-up in progress: the transport fires tasks under its
    // tick lock, which removeTask takes.
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeTask(registered);
}

void TScrubClockProvider::start(double position, double time, bool shuttle, double newSpeed)
{
    if (shuttleRunning.load(relaxed) && mode.load(relaxed) == kShuttle)
    {
        // stepBlock copies this into the speed at its next shuttle block, and the position carries
        // on without a restart.
        targetSpeed.store(newSpeed, relaxed);
        return;
    }
    const double rate = EngineAudioSettings::getSampleRate();
    sampleRate.store(rate, relaxed);
    lastTime.store(time, relaxed);
    shuttlePosition.store(position, relaxed);
    // The start is kept twice: 1.5 s stays 1.5 for getPosition and becomes 66150 samples at 44100
    // Hz for the engine.
    current.store(position * rate, relaxed);
    target.store(position * rate, relaxed);
    speed.store(newSpeed, relaxed);
    targetSpeed.store(newSpeed, relaxed);
    shuttleRunning.store(true, relaxed);
    if (shuttle) mode.store(kShuttle, relaxed);
    scrubState.store(kIdle, relaxed);
    // Stored last with release, so an audio thread that sees the flag also sees the fields above.
    pending.store(true, std::memory_order_release);
}

void TScrubClockProvider::stop()
{
    shuttleRunning.store(false, relaxed);
    mode.store(kStopped, relaxed);
    // A movement that was under way is left as arrived; the next stepBlock then turns it to idle.
    if (scrubState.load(relaxed) != kIdle) scrubState.store(kArrived, relaxed);
    const double rate = EngineAudioSettings::getSampleRate();
    sampleRate.store(rate, relaxed);
    const double position = displaySeconds() * rate;
    current.store(position, relaxed);
    target.store(position, relaxed);
    speed.store(0.0, relaxed);
    targetSpeed.store(0.0, relaxed);
    pending.store(false, std::memory_order_release);
}

void TScrubClockProvider::setScrubbing(bool on)
{
    const bool begins = on && mode.load(relaxed) != kScrub;
    if (begins)
    {
        // What a wake-up out of scrub mode does, which a resting clock may
        // have left out: the wheel counts from here, the smoothing from the
        // cursor.
        if (IJogDevice* jog = device.load()) jogValue.store(jog->getJogValue(), relaxed);
        const double t = displaySeconds();
        jogSmoothing.smoothed.store(t, relaxed);
        jogSmoothing.previous.store(t, relaxed);
        jogSmoothing.started.store(true);
    }
    // Tests the old mode, so it must precede the store below. Scrubbing entered from a stop has no
    // target yet, and stepBlock waits until setPosition supplies one.
    if (mode.load(relaxed) == kStopped && on) hold.store(true, relaxed);
    mode.store(on ? kScrub : kStopped, relaxed);
    if (!on) current.store(target.load(std::memory_order_acquire), relaxed);
    // Comes after the mode store, because isAsleep answers from the mode and the clock should now
    // find this task awake.
    if (begins)
        if (TGTransport* transport = TGTransport::getGlobal()) transport->wakeClock();
}

void TScrubClockProvider::setPosition(const TTime& time)
{
    const double samples =
        time.convertTo(TTimeDomain(TTimeDomain::kSamples, EngineAudioSettings::getSampleRate()));
    const int32 present = mode.load(relaxed);
    if (present == kScrub)
    {
        // At 48000 Hz the limit is 192000 samples. Beyond it the position jumps; within it only
        // the target moves and stepBlock glides there.
        if (std::fabs(samples - current.load(relaxed)) > 4.0 * sampleRate.load(relaxed))
            current.store(samples, relaxed);
    }
    else if (present == kStopped)
        current.store(samples, relaxed);
    // Pairs with the acquire load of the target in stepBlock. In shuttle mode this is the only
    // position that changes.
    target.store(samples, std::memory_order_release);
    hold.store(false, relaxed);
}

double TScrubClockProvider::getPosition()
{
    // Scrub mode comes first, so a shuttle still marked as running does not decide the answer
    // while scrubbing.
    if (mode.load(relaxed) == kScrub) return current.load(relaxed) / sampleRate.load(relaxed);
    TGTransport* transport = TGTransport::getGlobal();
    if (shuttleRunning.load(relaxed))
    {
        if (!transport) return shuttlePosition.load(relaxed);
        const double now = transport->getPlayPosition();
        double advanced =
            shuttlePosition.load(relaxed) + (now - lastTime.load(relaxed)) * speed.load(relaxed);
        if (advanced < 0.0) advanced = 0.0;
        lastTime.store(now, relaxed);
        shuttlePosition.store(advanced, relaxed);
        return advanced;
    }
    return transport ? transport->getPositionSeconds() : 0.0;
}

double TScrubClockProvider::getPositionAt(double offset) const QUIVRA_NONBLOCKING
{
    if (!pending.load(std::memory_order_acquire)) return current.load(relaxed);
    const double from = current.load(relaxed);
    // From 1000 at speed 0.5, offset 64 gives 1032, unless the target lies nearer.
    const double position = towards(from, target.load(relaxed), from + offset * speed.load(relaxed));
    return position < 0.0 ? 0.0 : position;
}

int32 TScrubClockProvider::stepBlock(int32 frames) QUIVRA_NONBLOCKING
{
    // n is a divisor below, so an empty block counts as one sample.
    const double n = frames > 0 ? double(frames) : 1.0;
    if (pending.load(std::memory_order_acquire))
    {
        const double from = current.load(relaxed);
        const double x = towards(from, target.load(relaxed), from + n * speed.load(relaxed));
        // The movement is used up here; the flag is raised again below only if there is more to
        // move.
        pending.store(false, relaxed);
        current.store(x < 0.0 ? 0.0 : x, relaxed);
    }

    int32 state = scrubState.load(relaxed);
    const int32 present = mode.load(relaxed);
    if (present == kShuttle)
    {
        scrubState.store(state == kIdle ? kStarting : kMoving, relaxed);
        speed.store(targetSpeed.load(relaxed), relaxed);
        pending.store(true, std::memory_order_release);
        return scrubState.load(relaxed);
    }
    // No target has been set since scrubbing began, so the state stays as it was.
    if (present == kScrub && hold.load(relaxed)) return state;
    if (state == kArrived)
    {
        scrubState.store(kIdle, relaxed);
        return kIdle;
    }
    // The state before it is advanced; the slow-speed case below needs to know whether the clock
    // was idle.
    const int32 before = state;
    if (state == kIdle)
        state = kStarting;
    else if (state == kStarting)
        state = kMoving;

    const double from = current.load(relaxed);
    const double to = target.load(std::memory_order_acquire);
    // Compares whole samples: 100.1 to 101.9 counts as 1 and is taken at once, while 100.9 to
    // 102.1 counts as 2 and is not.
    const double distance = std::trunc(to) - std::trunc(from);
    if (distance >= -1.0 && distance <= 1.0)
    {
        current.store(to, relaxed);
        speed.store(0.0, relaxed);
        // Arrival is reported only by a movement past its first block; a target this close from
        // idle goes straight back to idle.
        state = state == kMoving ? kArrived : kIdle;
        scrubState.store(state, relaxed);
        return state;
    }

    // A block of 512 with scrub factor 1 gives 0.25, so 1024 samples to go ask for speed 0.5 and
    // 4096 ask for 2.0, which is limited to 1.0 below. The lower bound keeps tiny blocks or a
    // small factor from stalling the approach.
    const double factor = std::fmax(0.0125, n * (1.0 / 2048.0) * EngineAudioSettings::getScrubFactor());
    double v = factor * (to - from) / n;
    // For that same block this means fewer than 32 samples to go. An idle clock jumps there; a
    // moving one with 20 left takes speed 20/512.
    if (v > -1.0 / 64.0 && v < 1.0 / 64.0)
    {
        if (before == kIdle)
        {
            current.store(to, relaxed);
            speed.store(0.0, relaxed);
        }
        else
        {
            // Slow enough to reach the target within this block.
            speed.store((to - from) / n, relaxed);
            pending.store(true, std::memory_order_release);
        }
        scrubState.store(state, relaxed);
        return state;
    }
    if (v < -1.0) v = -1.0;
    if (v > 1.0) v = 1.0;
    // Starting from rest with v = 0.5 and 512 frames, the average 0.25 makes 128 samples, then
    // 128.5, so the speed is about 0.251.
    const double newSpeed = (std::trunc((v + speed.load(relaxed)) * 0.5 * n) + 0.5) / n;
    const double magnitude = std::fabs(newSpeed);
    // Either keep-running flag lets speeds under 0.05 continue, but under 0.001 the clock stops
    // regardless. At 512 frames an average of less than one sample per block ends there, as
    // 0.5/512 is about 0.00098.
    if ((magnitude < 0.05 && !keepRunning.load(relaxed) && !EngineAudioSettings::isKeepRunning()) ||
        magnitude < 0.001)
    {
        speed.store(0.0, relaxed);
        scrubState.store(kArrived, relaxed);
        return kArrived;
    }
    speed.store(newSpeed, relaxed);
    scrubState.store(state, relaxed);
    pending.store(true, std::memory_order_release);
    return state;
}

void TScrubClockProvider::wakeup(int32 /*message*/, double /*time*/)
{
    IJogDevice* jog = device.load();
    if (!jog) return;
    const float value = jog->getJogValue();
    double delta = double(value) - double(jogValue.exchange(value, relaxed));
    // One turn is 1.0: crossing from 0.95 to 0.05 is a tenth of a turn on.
    if (delta > 0.5) delta -= 1.0;
    // The same the other way: from 0.05 back to 0.95 is a tenth of a turn backwards.
    if (delta < -0.5) delta += 1.0;

    const double t = displaySeconds();
    if (!jogSmoothing.started.exchange(true))
    {
        jogSmoothing.smoothed.store(t, relaxed);
        jogSmoothing.previous.store(t, relaxed);
    }
    // Outside scrub mode the wheel moves nothing; the smoothing just follows the cursor so that no
    // old offset remains.
    if (mode.load(relaxed) != kScrub)
    {
        jogSmoothing.smoothed.store(t, relaxed);
        jogSmoothing.previous.store(t, relaxed);
        return;
    }
    const double smoothed = jogSmoothing.smoothed.load(relaxed);
    const double a = delta + t;
    const double b = (t - jogSmoothing.previous.load(relaxed)) * 0.5 + t;
    // A quarter of the wheel's movement, less half of the cursor's own advance, is added to the
    // smoothed position. With everything resting at 10.0 and a delta of 0.1, p is 10.025, the step
    // 0.025 and the new smoothed value 10.05.
    const double p = (a - b) * 0.25 + smoothed;
    jogSmoothing.previous.store(t, relaxed);
    double step = p - t;
    if (step > kJogStepLimit) step = kJogStepLimit;
    if (step < -kJogStepLimit) step = -kJogStepLimit;
    jogSmoothing.smoothed.store(smoothed + 2.0 * ((t + step) - smoothed), relaxed);
    // A negligible step leaves the transport alone, though the smoothing has already been updated.
    if (std::fabs(step) <= 1e-7) return;
    const double seconds = std::fmax(t + step, 0.0);
    const TTime destination(TTimeDomain::secondsDomain, seconds);
    if (TGTransport* transport = TGTransport::getGlobal()) transport->locate(destination);
    // Makes the place just located the scrub target too, which also ends the hold from
    // setScrubbing.
    setPosition(destination);
}
