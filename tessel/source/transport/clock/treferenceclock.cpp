/*
 * Keeps one pair of matching clock and transport times and converts either time into the other by
 * the distance from that pair. Writers queue on a lock and raise a counter before and after they
 * store the pair. Readers take no lock: both conversions and the copy constructor go through read,
 * which repeats until the counter was even and has not moved.
 */
#include "transport/clock/treferenceclock.h"

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(TReferenceClock, CmObject, 0);

QUIVRA_DEFINE_IID(Veltraxon::IRefClock, "166A7AC9D94A4E9FB2BCD30EFD5E1B13");

TReferenceClock::TReferenceClock(const TReferenceClock& other) : CmObject(other), IRefClock()
{
    // The source may be given a new reference meanwhile, so its pair is taken through read. The
    // copy has its own lock and a count starting at 0.
    double clock = 0.0;
    double transport = 0.0;
    other.read(clock, transport);
    clockReference.store(clock);
    transportReference.store(transport);
}

tresult TReferenceClock::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, IRefClock::iid))
    {
        // The reference is counted before the pointer is handed out. The cast matters because the
        // IRefClock part of the object has an address of its own.
        addRef();
        *obj = static_cast<IRefClock*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

tresult TReferenceClock::setReference(double clockTime, double transportTime)
{
    // One writer at a time: two overlapping increments would make the count even while a pair is
    // still half stored.
    FGuard guard(writeLock);
    // Odd while the pair changes.
    sequence.fetch_add(1, std::memory_order_acq_rel);
    clockReference.store(clockTime, std::memory_order_relaxed);
    transportReference.store(transportTime, std::memory_order_relaxed);
    // Even again, two higher than before; release order keeps both value stores ahead of this
    // increment.
    sequence.fetch_add(1, std::memory_order_release);
    return kResultOk;
}

void TReferenceClock::read(double& clock, double& transport) const
{
    for (;;)
    {
        const uint32 before = sequence.load(std::memory_order_acquire);
        clock = clockReference.load(std::memory_order_acquire);
        transport = transportReference.load(std::memory_order_acquire);
        // An odd count means a write is under way, a changed one that a write came between. With 4
        // read before and 6 after, the values are dropped and loaded again.
        if (!(before & 1u) && sequence.load(std::memory_order_acquire) == before) return;
    }
}

double TReferenceClock::toTransportTime(double clockTime)
{
    double clock = 0.0;
    double transport = 0.0;
    read(clock, transport);
    // With the reference pair 100.0 and 5.0, clock time 102.5 gives 7.5; toClockTime turns 7.5
    // back into 102.5.
    return clockTime - clock + transport;
}

double TReferenceClock::toClockTime(double transportTime)
{
    double clock = 0.0;
    double transport = 0.0;
    read(clock, transport);
    return transportTime - transport + clock;
}
