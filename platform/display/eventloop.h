#pragma once
// The GUI thread's event loop: it waits with poll on the display connection
// and on an eventfd through which any thread can wake it, fires timers from a
// heap ordered by deadline on the monotonic clock, and hands display events
// to the caller's handler. The clock can be replaced, so that tests move time
// themselves.

#include "platform/display/display.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <queue>
#include <set>
#include <vector>

namespace Platform
{

class LoopClock
{
public:
    virtual ~LoopClock() = default;
    // Nanoseconds; only differences matter.
    virtual int64_t now() const = 0;
};

// A clock that moves only when told to.
class ManualClock : public LoopClock
{
public:
    int64_t now() const override { return time; }
    void advance(int64_t nanoseconds) { time += nanoseconds; }

private:
    int64_t time = 0;
};

class EventLoop
{
public:
    using TimerId = uint64_t;
    using Handler = std::function<void(const DisplayEvent&)>;

    // Neither the display nor the clock is owned; without a display only
    // timers and wake-ups run, without a clock the monotonic clock is used.
    explicit EventLoop(Display* display = nullptr, const LoopClock* clock = nullptr);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // A timer that fires `delay` nanoseconds from now, then every `period`
    // nanoseconds when that is above 0. Timers with the same deadline fire in
    // the order they were added. GUI thread only.
    TimerId addTimer(int64_t delay, std::function<void()> action, int64_t period = 0);
    // False when the timer is unknown or already gone.
    bool cancelTimer(TimerId timer);
    // The deadline of the next timer; -1 when there is none.
    int64_t getNextDeadline();
    // Nanoseconds on the loop's clock until the next timer is due: 0 when one
    // is due now, -1 when there is none.
    int64_t getTimeToNextTimer();
    // Fires the timers due now, as a pass of runOnce does: for a loop that
    // waits on the display itself (a modal dialog's). A periodic timer goes
    // back on the heap only when its round ends, so a loop run from inside its
    // action never fires it again. Answers the number fired. GUI thread only.
    int fireDueTimers();

    // Ends a wait of runOnce early. Any thread.
    void wake();

    // A descriptor whose input also ends a wait (a signalfd), so that its
    // owner reads it only when there is something to read. The loop never
    // reads it; the owner unwatches it before closing it. GUI thread only.
    void watch(int fd);
    void unwatch(int fd);
    // True when a wait saw the watched `fd` readable since the last call,
    // and for a descriptor not watched, whose owner must look for itself.
    bool takeReadable(int fd);

    // Handles what is pending: display events (each to `handler`) and due
    // timers. When nothing is, waits up to `timeoutMs` milliseconds (-1 for no
    // limit) or until the next timer is due, the display has input or wake()
    // is called, and handles what then is. Answers the number of events and
    // timers handled.
    int runOnce(int timeoutMs, const Handler& handler);

private:
    struct Timer
    {
        int64_t deadline;
        uint64_t sequence;
        TimerId id;
        int64_t period;
        std::function<void()> action;
        bool operator>(const Timer& other) const
        {
            return deadline != other.deadline ? deadline > other.deadline : sequence > other.sequence;
        }
    };
    int64_t now() const;
    int handlePending(const Handler& handler);
    void dropCancelled();
    // Marks the watched descriptors that are readable now.
    void lookAtWatched(int timeoutMs);

    Display* display;
    const LoopClock* clock;
    int wakeFd = -1;
    struct Watched
    {
        int fd;
        bool readable;
    };
    std::vector<Watched> watched;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers;
    std::set<TimerId> cancelled;
    std::set<TimerId> live;
    TimerId nextTimer = 1;
    uint64_t nextSequence = 0;
};

} // namespace Platform
