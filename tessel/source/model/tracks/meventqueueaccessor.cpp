/*
 * Walks a track's event queue one event at a time, with the lock taken in either constructor and
 * given back once in the destructor.
 */
#include "model/tracks/meventqueueaccessor.h"

MEventQueueAccessor::MEventQueueAccessor(PEventQueue& queue, FLock& lock) : queue(queue), lock(lock)
{
    lock.lock();
    current = queue.first();
}

MEventQueueAccessor::MEventQueueAccessor(const MEventQueueAccessor& other)
    : CmObject(other), Veltraxon::IPlayListAccessor(), queue(other.queue), lock(other.lock)
{
    // The other accessor still holds the lock here, so its position is valid while it is copied.
    lock.lock();
    current = other.current;
}

MEventQueueAccessor::~MEventQueueAccessor()
{
    lock.unlock();
}

tresult MEventQueueAccessor::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPlayListAccessor::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPlayListAccessor*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

Veltraxon::IPlaybackObject* MEventQueueAccessor::next()
{
    if (!current) return nullptr;
    PEvent* event = current;
    // The position moves on before the event is handed out, so the next call never returns to it.
    current = static_cast<PEvent*>(event->getNext());
    return event->getPlaybackInterface();
}

void MEventQueueAccessor::rewind()
{
    current = queue.first();
}
