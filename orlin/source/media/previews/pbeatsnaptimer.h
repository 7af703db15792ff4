#pragma once
// PBeatSnapTimer holds a media selection back until a quarter beat before the
// next bar line of the playing project, so that an audio preview started by
// it begins on the bar. It is a one-shot wake-up of the global transport that
// carries a message for a receiver.
//
// Lifetime: the timer starts with one reference. With a pending list it hands
// that reference to the list; the transport's wake-up refers to the timer
// without counting. Cancelling is releasing the timer from its list: the last
// release only marks it done, and the wake-up, when it fires (or when a stop
// drops it), delivers nothing and frees the timer.
//
// Threads: the wake-up runs on the transport's clock thread, under the
// transport's wake-up lock. It does not deliver there: it posts the message to
// the receiver through the messenger, so the receiver hears it on the GUI
// thread. The post happens under the timer's lock, so once a cancel returned
// the timer either posted already (and the receiver's cancel of its posted
// messages catches it) or never will. Pending lists are touched only under
// one lock shared by all timers (`listLock`): the receiver adds and cancels
// through `cancelPending`, the wake-up removes. Lock order: the transport's
// tick lock, its wake-up lock, the list lock, the timer lock, the messenger.

#include "base/object/cmobject.h"
#include "base/threads/flock.h"
#include "transport/transport/tgtransport.h"

class CmContainer;
class FMessage;
class TWakeup;

class PBeatSnapTimer : public CmObject, public IWakeup
{
    CM_DECLARE_CLASS_IDENTITY(PBeatSnapTimer, CmObject)

    // Registers a timer with the global transport that delivers `message` to
    // `target` a quarter beat before the next bar; with a pending list the
    // list owns the timer (ownership 1). `target` is not held: it cancels its
    // timers and its posted messages before it goes. Answers false, and
    // leaves the message the caller's, without the global transport, its
    // tracks or a bar at the cursor. The timer itself never escapes: the
    // transport may fire and free it at once.
    static bool schedule(CmObject* target, FMessage* message, CmContainer* pendingList);
    // Cancels every timer of the list and empties it.
    static void cancelPending(CmContainer& pendingList);
    // The transport time at which the project reaches a quarter beat before
    // the bar after the cursor, and that aim in ticks; false as schedule.
    static bool aim(TGTransport& transport, double& wakeupTime, double& aimTicks);

    PBeatSnapTimer(const PBeatSnapTimer&) = delete;
    PBeatSnapTimer& operator=(const PBeatSnapTimer&) = delete;

    // Two timers on one wake-up would free each other.
    CmObject* clone() const override { return nullptr; }
    // The last release before the wake-up fired only marks the timer done:
    // the transport's wake-up still refers to it.
    int32 releaseRef() override;

    void wakeup(int32 message, double time) override;
    // A stop drops one-shot wake-ups unfired: deliver as if it fired, so the
    // selection is neither lost nor the timer leaked.
    void dropped(int32 message) override;

private:
    PBeatSnapTimer(CmObject* target, FMessage* message, CmContainer* pendingList);
    ~PBeatSnapTimer() override;
    void fire();
    static FLock& listLock();

    FMessage* message;
    CmObject* target;
    FLock lock{"FLock"};
    bool done = false;
    bool fired = false;
    CmContainer* pendingList;
};
