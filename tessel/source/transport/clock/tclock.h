#pragma once
// TClock, a periodic clock: a TTimer (its own, or one it is given) calls the
// clock's tick once per period on the timer thread, and the clock answers the
// current clock time (the timer's monotonic seconds). Clocks can be chained
// in order of descending priority.
//
// TGTransportClock is the global transport's clock: made with a period of
// 0.02 s when the transport's clock starts, its tick is the transport's tick.
// The clock holds no lock of its own; the transport's tick takes the tick lock.

#include "base/object/cmobject.h"
#include "transport/time/ttime.h"

class TGTransport;
class TTimer;

class TClock : public CmObject
{
    CM_DECLARE_CLASS(TClock, CmObject)

    // A period of 0 s.
    TClock() = default;
    TClock(double period, bool running);
    // The period given as a time (converted to seconds for the timer).
    TClock(const TTime& period, bool running);
    // The period, running flag and priority; no chain, no timer.
    TClock(const TClock& other);
    TClock& operator=(const TClock&) = delete;
    // Deletes the timer when the clock made it.
    ~TClock() override;

    // Called by the timer with 0; empty here.
    virtual void tick(int32 argument);
    // The clock time (as `now`) before which a tick has nothing to do; at or
    // before `now` while every tick counts, as here. Asked on the timer's
    // thread between ticks.
    virtual double getRestUntil(double now) { return now; }
    // Constants no caller reads.
    virtual int32 getKind() { return 105; }
    // Inserts `clock` into this clock's chain before the first clock of lower
    // priority, else at the end.
    virtual void addToChain(TClock* clock);
    virtual int32 getStatus() { return 0; }
    // Starts the clock with `timer`, or with a timer of its own made with the
    // clock's period when none is given (and none was given before).
    virtual bool start(TTimer* timer = nullptr);
    virtual bool stop();
    virtual void setRunning(bool state) { running = state; }
    virtual bool isRunning() { return running; }
    // Passed on to the timer, which restarts when it runs.
    virtual void setPeriod(double seconds);
    virtual double getPeriod() { return period; }
    virtual void setPeriodTime(const TTime& time);
    // The period time converted into `time`'s domain.
    virtual void getPeriodTime(TTime& time);
    virtual void setPriority(int32 value) { priority = value; }
    virtual int32 getPriority() { return priority; }
    // The timer's clock time in seconds; 0.0 without a timer.
    virtual double now();

    TClock* getNext() const { return next; }
    TClock* getPrevious() const { return previous; }
    TTimer* getTimer() const { return timer; }

private:
    TClock* next = nullptr;
    TClock* previous = nullptr;
    TTimer* timer = nullptr;
    TTime periodTime;
    double period = 0.0;
    bool running = false;
    bool ownsTimer = false;
    int32 priority = 0;
};

class TGTransportClock : public TClock
{
    CM_DECLARE_CLASS(TGTransportClock, TClock)

    TGTransportClock() : TClock(0.0, false) {}
    TGTransportClock(TGTransport* transport, double period);
    TGTransportClock(const TGTransportClock& other) = default;

    // Answers every message as handled without doing anything.
    bool notify(FMessage& message) override;
    // The transport's tick; nothing without a transport.
    void tick(int32 argument) override;
    // The transport's rest; none without a transport.
    double getRestUntil(double now) override;

private:
    TGTransport* transport = nullptr;
};
