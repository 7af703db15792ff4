#pragma once
// Timers that call framework objects back on the GUI thread.
//
// UTimer repeats on the GUI thread's event loop: from one interval after it
// was made, every interval, its receiver hears "Timer" (with "Timer" = the
// timer, not held). A loop that was blocked does not burst: a late timer
// fires once and waits a whole interval again, and an interval of 0 runs at
// most once a millisecond rather than spinning.
//
// UMessageTimer delivers one message once, from the controller's idle pass,
// when its due time has passed. While pending, the registration with the
// idle pass holds a reference of its own; when the last outside reference
// goes before the due time (from any thread), the delivery is cancelled and
// the idle pass sweeps the timer. Due times are 32-bit milliseconds compared
// by signed difference, so the clock's wrap neither fires all nor none.

#include "base/object/cmobject.h"
#include "base/threads/flock.h"

class CmContainer;
class FMessage;

class UTimer : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UTimer, CmObject)

    // Installed on the GUI thread's event loop (none: the timer never fires).
    UTimer(CmObject* receiver, int32 tag, uint32 intervalMilliseconds);
    UTimer(const UTimer&) = delete;
    UTimer& operator=(const UTimer&) = delete;
    ~UTimer() override;
    CmObject* clone() const override { return nullptr; }

    // Answers nothing: a timer takes no messages.
    bool notify(FMessage&) override { return false; }

    // Releases the timer (the controller's destroyTimer).
    static void destroy(UTimer* timer);

    CmObject* getReceiver() const { return receiver; }
    // The receiver goes first: the timer calls nobody from now on.
    void clearReceiver() { receiver = nullptr; }
    int32 getTag() const { return tag; }
    uint32 getInterval() const { return interval; }
    // Sends "Timer" to the receiver; the event loop calls it.
    void fire();

private:
    CmObject* receiver;
    int32 tag;
    uint32 interval;
    uint64 platformTimer = 0;
};

class UMessageTimer : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UMessageTimer, CmObject)

    // Takes over the message; due `delayMilliseconds` from now. The owner
    // (may be null) holds the timer while it is pending and loses it before
    // the message goes out.
    UMessageTimer(CmObject* receiver, int32 delayMilliseconds, FMessage* message,
                  CmContainer* owner = nullptr);
    UMessageTimer(const UMessageTimer&) = delete;
    UMessageTimer& operator=(const UMessageTimer&) = delete;
    ~UMessageTimer() override;
    CmObject* clone() const override { return nullptr; }

    // "Idle": delivers when due, or sweeps a cancelled timer; true.
    bool notify(FMessage& message) override;
    // The last outside reference of a pending timer cancels it. Any thread.
    int32 releaseRef() override;

    // The delivery is cancelled and the owner forgotten, so that an owner
    // that lets go of the timer next may go before the idle pass sweeps it.
    void cancel();
    // A pending timer delivers at once rather than on its due time (a
    // cancelled or delivered one does nothing). The caller must hold a
    // reference if it uses the timer afterwards.
    void deliverNow();
    bool isPending() const;
    // Timers of the process still waiting to deliver (any thread).
    static int32 countPending();
    // Cancelled and waiting for the idle pass to sweep it.
    bool isCancelled() const;
    // The program's end: every timer still registered ends without
    // delivering, as the idle pass would have swept a cancelled one.
    static void finishAll();

    // Whether `now` has reached `due` on the wrapping 32-bit clock.
    static bool isDue(uint32 now, uint32 due) { return static_cast<int32>(now - due) >= 0; }

private:
    void finish(bool deliver);

    FMessage* message;
    uint32 dueTime;
    CmObject* receiver;
    mutable FLock lock{"UMessageTimer"};
    bool fired = false;
    bool registered = true;
    CmContainer* owner;
};
