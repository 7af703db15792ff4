#pragma once
// TTimer calls one clock object periodically from a thread of its own, the
// "Timer" thread at priority level 3. The thread sleeps the period in whole
// milliseconds (truncated: 20 ms for the transport's 0.02 s) and then ticks;
// ticks are spaced by the sleep plus the tick, with no catch-up for late
// ticks. The thread keeps the sleep time it was made with, so a new period
// takes effect through the restart that setPeriod makes.
//
// A clock whose ticks have nothing to do for a while (a stopped transport)
// says until when (TClock::getRestUntil): the thread then sleeps until that
// time or until `wake`, whichever comes first, and ticks.
//
// The process keeps one current timer, the last one made; the "Idle" message
// to any timer ticks it, so the client must accept ticks from the timer
// thread and from the thread that delivers "Idle". The pointer is atomic and
// a timer clears it only when it still points at that timer.
//
// getSystemTime is the process's monotonic clock in seconds, the clock time
// of the transport.

#include "base/object/cmobject.h"
#include "base/threads/fthread.h"
#include "platform/threads/wakeword.h"

#include <atomic>

class TClock;
class TTimer;

class TTimerThread : public Veltraxon::FThread
{
public:
    // Sleeps 1000 x the timer's period in milliseconds, truncated.
    explicit TTimerThread(TTimer& timer);

    int32 run() override;
    void requestStop() { stopRequest.store(true); }
    int32 getSleepTime() const { return sleepTime; }

private:
    // Sleeps the period, or while the clock rests until its rest ends or a
    // wake comes after `seen`.
    void waitForTick(uint32 seen);

    TTimer& timer;
    std::atomic<bool> stopRequest{false};
    int32 sleepTime;
};

class TTimer : public CmObject
{
    CM_DECLARE_CLASS(TTimer, CmObject)

    // Becomes the current timer.
    explicit TTimer(TClock* client = nullptr, double period = 0.0);
    // The times, the period and the client, not running, without a thread.
    TTimer(const TTimer& other);
    TTimer& operator=(const TTimer&) = delete;
    // Stops a running timer (joining its thread) first.
    ~TTimer() override;

    // "Idle" ticks the current timer. Answers true for every message.
    bool notify(FMessage& message) override;

    // Calls the client's tick with 0 while running.
    virtual void tick();
    virtual bool setClient(TClock* client);
    // Makes and starts the thread; nothing when running.
    virtual bool start();
    // Stops the thread and waits for it; nothing when stopped.
    virtual bool stop();
    // Stored only; the timer does not advance it.
    virtual int32 setTime(double time);
    // Stops, stores the period, and starts again when it was running.
    virtual bool setPeriod(double period);
    virtual double getPeriod();
    virtual double getSecondTime();
    virtual double getTime();
    // Seconds on the monotonic clock.
    virtual double getSystemTime();

    // Ends a rest of the thread: the next tick comes at once. Any thread;
    // takes no lock.
    void wake();
    // The client's rest (TClock::getRestUntil) on the timer's clock.
    double getRestUntil(double now);
    // The ticks so far (the thread's and "Idle"'s), for tests of the rest.
    int64 getTickCount() const { return ticks.load(); }

    bool isRunning() const { return running.load(); }
    // The sleep time of the running thread in milliseconds; -1 when stopped.
    int32 getSleepTime() const;
    static TTimer* getCurrent() { return current.load(); }

private:
    double time = 0.0;
    std::atomic<double> period;
    double firstTime = 0.0;
    double secondTime = 0.0;
    std::atomic<TClock*> client;
    TTimerThread* thread = nullptr;
    std::atomic<bool> running{false};
    std::atomic<int64> ticks{0};
    // Counts the wakes; a resting thread sleeps on it.
    Platform::WakeWord restWake;
    std::atomic<uint32> wakes{0};

    friend class TTimerThread;
    static inline std::atomic<TTimer*> current{nullptr};
};
