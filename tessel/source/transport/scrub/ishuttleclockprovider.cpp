/*
 * Computes a winding position on demand: nothing runs in the background, and each question while
 * running adds the play time since the previous one, multiplied by the speed. Asking therefore
 * changes the state, as it stores both the new position and the moment of the question. When not
 * running, the answer comes from the global transport.
 */
#include "transport/scrub/ishuttleclockprovider.h"

#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

void DefaultShuttleClockProvider::start(double startPosition, double time, bool /*shuttle*/, double newSpeed)
{
    position.store(startPosition, std::memory_order_relaxed);
    lastTime.store(time, std::memory_order_relaxed);
    if (newSpeed != 0.0) speed.store(newSpeed, std::memory_order_relaxed);
    running.store(true, std::memory_order_relaxed);
}

void DefaultShuttleClockProvider::setPosition(const TTime& time)
{
    // Seconds whatever the domain: the position is counted in seconds.
    position.store(time.seconds(), std::memory_order_relaxed);
}

double DefaultShuttleClockProvider::getPosition()
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!running.load(std::memory_order_relaxed))
        return transport ? transport->getPositionSeconds() : position.load(std::memory_order_relaxed);
    const double currentSpeed = speed.load(std::memory_order_relaxed);
    // Standing still, or with no transport to measure time by, the stored position is the answer.
    if (currentSpeed == 0.0 || !transport) return position.load(std::memory_order_relaxed);
    const double now = transport->getPlayPosition();
    // From 10.0 s at speed -2, with the last question at 4.0 and now 4.5, the result is 9.0 s.
    double advanced = position.load(std::memory_order_relaxed) +
                      (now - lastTime.load(std::memory_order_relaxed)) * currentSpeed;
    if (advanced < 0.0) advanced = 0.0;
    lastTime.store(now, std::memory_order_relaxed);
    // The limited value is what gets stored, so winding back beyond the start builds up no debt: a
    // later forward wind leaves 0 at once.
    position.store(advanced, std::memory_order_relaxed);
    return advanced;
}
