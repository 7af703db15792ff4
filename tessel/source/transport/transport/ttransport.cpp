/*
 * Relays each transport event by handing broadcast a small lambda that makes the same call on the
 * listeners, under the recursive listener lock. The true or false a listener answers is dropped,
 * so a refusal neither ends the walk nor changes the result. Adding, removing, counting and
 * copying take the same lock, because the list has none of its own.
 */
#include "transport/transport/ttransport.h"

#include "transport/time/ttime.h"

#include <algorithm>

TTransport::TTransport(const TTransport& other) : CmObject(other), ITransport(other)
{
    // The source's lock, not the new object's, guards the list being read; locking changes it,
    // hence the const cast.
    FGuard guard(const_cast<TTransport&>(other).listenerLock);
    listeners = other.listeners;
}

bool TTransport::start()
{
    return broadcast([](ITransport* listener) { listener->start(); });
}

bool TTransport::stop()
{
    return broadcast([](ITransport* listener) { listener->stop(); });
}

bool TTransport::locate(const TTime& position)
{
    return broadcast([&position](ITransport* listener) { listener->locate(position); });
}

bool TTransport::setTransportState(int32 state)
{
    // Held over both steps so no other broadcast falls between them; broadcast locks again, which
    // the recursive lock allows.
    FGuard guard(listenerLock);
    transportState.store(state);
    return broadcast([state](ITransport* listener) { listener->setTransportState(state); });
}

bool TTransport::prepareLocate(const TTime& position)
{
    return broadcast([&position](ITransport* listener) { listener->prepareLocate(position); });
}

bool TTransport::locateDone()
{
    return broadcast([](ITransport* listener) { listener->locateDone(); });
}

bool TTransport::setLocators(const TTime& left, const TTime& right)
{
    return broadcast([&left, &right](ITransport* listener) { listener->setLocators(left, right); });
}

bool TTransport::cycleJump()
{
    return broadcast([](ITransport* listener) { listener->cycleJump(); });
}

const TTime& TTransport::getPosition()
{
    static const TTime zero;
    return zero;
}

double TTransport::getStartLatency()
{
    // Latencies of 0.05 and 0.12 give 0.12; a negative answer cannot pull the result below 0.0.
    double latency = 0.0;
    broadcast([&latency](ITransport* listener) { latency = std::max(latency, listener->getStartLatency()); });
    return latency;
}

bool TTransport::addListener(ITransport* listener)
{
    FGuard guard(listenerLock);
    return listeners.add(listener);
}

bool TTransport::removeListener(ITransport* listener)
{
    FGuard guard(listenerLock);
    listeners.remove(listener);
    return true;
}

int32 TTransport::countListeners()
{
    FGuard guard(listenerLock);
    return listeners.count();
}
