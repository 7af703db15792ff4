/*
 * Holds the transformer in force and a default one, and sends each mapping of running time to the
 * one in force, or applies a plain offset when there is none. Slices and project times are
 * computed under the read lock, while replacing or re-basing a transformer takes the write lock.
 * The other calls take a counted reference under the lock and run after it is released.
 */
#include "transport/transformer/teternaltoprojecttransformer.h"

#include "transport/transport/tgtransport.h"

#include <cmath>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(IEternalTransformer, "8057EABEF4F246EF82F8D4E2B716DE75");

TEternalToProjectTransformer::TEternalToProjectTransformer(const TEternalToProjectTransformer& other)
    : CmObject(other)
{
    // Locking changes the lock, so the const has to be cast away. The read lock keeps both source
    // pointers alive until exchange has added references for this copy.
    auto& source = const_cast<TEternalToProjectTransformer&>(other);
    source.lock.lockRead();
    exchange(active, source.active);
    exchange(fallback, source.fallback);
    offset = source.offset;
    source.lock.unlockRead();
}

TEternalToProjectTransformer::~TEternalToProjectTransformer()
{
    if (active) active->release();
    if (fallback) fallback->release();
}

TEternalToProjectTransformer& TEternalToProjectTransformer::instance()
{
    static TEternalToProjectTransformer global;
    return global;
}

// Adding before releasing keeps a transformer alive when the slot already holds the same one.
void TEternalToProjectTransformer::exchange(IEternalTransformer*& slot, IEternalTransformer* transformer)
{
    if (transformer) transformer->addRef();
    IEternalTransformer* old = slot;
    slot = transformer;
    if (old) old->release();
}

double TEternalToProjectTransformer::transportOffset()
{
    TGTransport* transport = TGTransport::getGlobal();
    // Running time minus project time, the same sense as the offset of a slice.
    return transport ? transport->getCursorTime() - transport->getPositionSeconds() : 0.0;
}

void TEternalToProjectTransformer::setDefault(IEternalTransformer* transformer)
{
    IEternalTransformer* old = nullptr;
    lock.lockWrite();
    if (transformer) transformer->addRef();
    // Only the default changes here. The transformer in force stays until setActive is called with
    // null, which then picks up the new default.
    old = fallback;
    fallback = transformer;
    lock.unlockWrite();
    if (old) old->release();
}

void TEternalToProjectTransformer::setActive(IEternalTransformer* transformer)
{
    TGTransport* transport = TGTransport::getGlobal();
    FLock* listenerLock = transport ? &transport->getListenerLock() : nullptr;
    // The listener lock is taken before the write lock and released after it; code that needs both
    // must keep this order to avoid a deadlock.
    if (listenerLock) listenerLock->lock();
    lock.lockWrite();
    IEternalTransformer* old = active;
    active = transformer ? transformer : fallback;
    if (active)
    {
        // The slot owns a reference of its own, also when the default is put in force, so both
        // slots may hold the same object and release it separately.
        active->addRef();
        // Forced, because the transformer may still hold the base of an earlier use with the same
        // locators.
        active->reset(true);
    }
    offset.value = transportOffset();
    if (transformer) changed(1);
    lock.unlockWrite();
    if (listenerLock) listenerLock->unlock();
    // Released outside the locks: the last reference may end the transformer.
    if (old) old->release();
}

void TEternalToProjectTransformer::rebase(bool force)
{
    // A reset rewrites the state that getSlices and toProjectTime read, so the read lock would not
    // be enough.
    lock.lockWrite();
    if (active)
        active->reset(force);
    else
        offset.value = transportOffset();
    lock.unlockWrite();
}

int32 TEternalToProjectTransformer::getChangeCount()
{
    lock.lockRead();
    // With no transformer in force the count is -1.
    const int32 count = active ? active->getChangeCount() : -1;
    lock.unlockRead();
    return count;
}

bool TEternalToProjectTransformer::hasChanged(int32& last)
{
    const int32 count = getChangeCount();
    // Tests for a difference, not for growth, because another transformer can bring a lower count.
    if (count == last) return false;
    last = count;
    return true;
}

// Refuses empty, reversed and very short intervals: under one sample, or under 5 microseconds in
// other domains. Samples 100 to 101 pass, 100 to 100.5 do not.
bool TEternalToProjectTransformer::isValidInterval(double from, double to, const TTimeDomain& domain)
{
    const double tolerance = domain.getType() == TTimeDomain::kSamples
                                 ? 1.0
                                 : TTimeDomain::convert(TTimeDomain::secondsDomain, domain, 5e-6);
    if (std::fabs(to - from) < tolerance) return false;
    return from < to;
}

bool TEternalToProjectTransformer::getSlices(double from, double to, const TTimeDomain& domain,
                                             TProjectSlices& slices)
{
    // A refused interval adds no slice.
    if (!isValidInterval(from, to, domain)) return false;
    lock.lockRead();
    bool result = true;
    if (active)
    {
        result = active->getSlices(from, to, domain, slices);
    }
    else
    {
        // With a shift of 96, running 100 to 102 becomes the slice 4 to 6, whose runningEnd is 102
        // again.
        const double shift = offset.convertTo(domain);
        const double start = from - shift;
        slices.add(TProjectSlice(start, start + (to - from), shift));
    }
    lock.unlockRead();
    return result;
}

double TEternalToProjectTransformer::toProjectTime(double time, const TTimeDomain& domain)
{
    lock.lockRead();
    const double result = active ? active->toProjectTime(time, domain) : time - offset.convertTo(domain);
    lock.unlockRead();
    return result;
}

bool TEternalToProjectTransformer::isSliceJump(const TProjectSlice& slice, double position)
{
    // A loop start counts as a jump only if the position is elsewhere: from 8 to a slice starting
    // at 4 it is one, from 4 it is not.
    return (slice.flags & TProjectSlice::kStartsLoop) && slice.projectStart != position;
}

// The caller must release the result. Taking the reference under the lock prevents setActive from
// dropping the last one between the read and addRef.
IEternalTransformer* TEternalToProjectTransformer::getActive()
{
    lock.lockRead();
    IEternalTransformer* result = active;
    if (result) result->addRef();
    lock.unlockRead();
    return result;
}

IEternalTransformer* TEternalToProjectTransformer::getDefault()
{
    lock.lockRead();
    IEternalTransformer* result = fallback;
    if (result) result->addRef();
    lock.unlockRead();
    return result;
}

void TEternalToProjectTransformer::locateTo(TTime& time)
{
    if (IEternalTransformer* transformer = getActive())
    {
        // Called without the lock, so a transformer may call back into this object, even into
        // rebase with its write lock. The reference keeps it alive if setActive replaces it
        // meanwhile.
        transformer->locateTo(time);
        transformer->release();
    }
}

void TEternalToProjectTransformer::boundaryReached()
{
    if (IEternalTransformer* transformer = getActive())
    {
        transformer->boundaryReached();
        transformer->release();
    }
}

double TEternalToProjectTransformer::getStartTime(const TTimeDomain& domain)
{
    IEternalTransformer* transformer = getActive();
    if (!transformer) return 0.0;
    const double result = transformer->getStartTime(domain);
    transformer->release();
    return result;
}

double TEternalToProjectTransformer::getEndTime(const TTimeDomain& domain)
{
    IEternalTransformer* transformer = getActive();
    // Matches the answer for a range without an end.
    if (!transformer) return -1.0;
    const double result = transformer->getEndTime(domain);
    transformer->release();
    return result;
}

void TEternalToProjectTransformer::cursorMoved(TTime& time)
{
    if (IEternalTransformer* transformer = getActive())
    {
        transformer->cursorMoved(time);
        transformer->release();
    }
}

bool TEternalToProjectTransformer::advance()
{
    IEternalTransformer* transformer = getActive();
    // With nothing in force there is no order to move through.
    if (!transformer) return false;
    const bool result = transformer->advance();
    transformer->release();
    return result;
}
