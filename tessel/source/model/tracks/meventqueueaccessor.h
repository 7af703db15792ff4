#pragma once
// MEventQueueAccessor, the reader of a track's queue of engine events: it
// holds the queue's lock from its making to its end, so that the queue cannot
// change while an accessor exists. Outside components read through
// Veltraxon::IPlayListAccessor.

#include "base/threads/flock.h"
#include "model/devices/events/peventqueue.h"
#include "model/interfaces/itrack.h"

class MEventQueueAccessor : public CmObject, public Veltraxon::IPlayListAccessor
{
    CM_DECLARE_CLASS_IDENTITY(MEventQueueAccessor, CmObject)

    // Takes the lock and starts at the first event. Queue and lock must
    // outlive the accessor.
    MEventQueueAccessor(PEventQueue& queue, FLock& lock);
    // The same queue and position, and the lock taken once more for the copy.
    MEventQueueAccessor(const MEventQueueAccessor& other);
    MEventQueueAccessor& operator=(const MEventQueueAccessor&) = delete;
    // Gives the lock back.
    ~MEventQueueAccessor() override;

    CmObject* clone() const override { return new MEventQueueAccessor(*this); }

    // Answers IPlayListAccessor; the rest as an object.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The current event's playback face, then moves on; null at the end. No
    // reference added.
    Veltraxon::IPlaybackObject* next() override;
    void rewind() override;

private:
    PEventQueue& queue;
    FLock& lock;
    PEvent* current;
};
