/*
 * Runs one thread of control over display events, timers, watched descriptors and a wake-up
 * descriptor. runOnce first handles what is already pending and sleeps in poll only if that was
 * nothing, for no longer than the next timer allows; then it handles what arrived. Timers sit in a
 * queue ordered by deadline, while the live and cancelled sets record which queued entries still
 * count. Watched descriptors are not read here: poll raises a flag, and takeReadable hands it out
 * once and lowers it.
 */
#include "platform/display/eventloop.h"

#include "platform/threads/monotonic.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <utility>
#include <unistd.h>

namespace Platform
{

EventLoop::EventLoop(Display* display, const LoopClock* clock) : display(display), clock(clock)
{
    // Non-blocking, so neither the write in wake nor the read in runOnce can stall. If creation
    // fails, wake does nothing and runOnce polls without this descriptor.
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

EventLoop::~EventLoop()
{
    if (wakeFd >= 0) close(wakeFd);
}

int64_t EventLoop::now() const
{
    return clock ? clock->now() : monotonicNanoseconds();
}

EventLoop::TimerId EventLoop::addTimer(int64_t delay, std::function<void()> action, int64_t period)
{
    TimerId id = nextTimer++;
    // A negative delay counts as 0, and a period of 0 or less makes the timer fire once.
    timers.push({now() + std::max<int64_t>(delay, 0), nextSequence++, id, period, std::move(action)});
    live.insert(id);
    return id;
}

bool EventLoop::cancelTimer(TimerId timer)
{
    if (!live.erase(timer)) return false;
    // The entry stays in the queue and is only marked here; dropCancelled removes it when it
    // reaches the top.
    cancelled.insert(timer);
    return true;
}

void EventLoop::dropCancelled()
{
    while (!timers.empty() && cancelled.count(timers.top().id))
    {
        cancelled.erase(timers.top().id);
        timers.pop();
    }
}

int64_t EventLoop::getNextDeadline()
{
    dropCancelled();
    return timers.empty() ? -1 : timers.top().deadline;
}

int64_t EventLoop::getTimeToNextTimer()
{
    const int64_t deadline = getNextDeadline();
    // An overdue timer gives 0, so -1 is left to mean that no timer is queued.
    return deadline < 0 ? -1 : std::max<int64_t>(deadline - now(), 0);
}

void EventLoop::wake()
{
    if (wakeFd < 0) return;
    uint64_t one = 1;
    // A full counter already means "wake"; nothing else can fail here.
    [[maybe_unused]] ssize_t written = write(wakeFd, &one, sizeof one);
}

void EventLoop::watch(int fd)
{
    if (fd < 0) return;
    for (const Watched& entry : watched)
        if (entry.fd == fd) return;
    // Readable at first: what arrived before the watch is read once.
    watched.push_back({fd, true});
}

void EventLoop::unwatch(int fd)
{
    std::erase_if(watched, [fd](const Watched& entry) { return entry.fd == fd; });
}

void EventLoop::lookAtWatched(int timeoutMs)
{
    std::vector<pollfd> fds;
    for (const Watched& entry : watched)
        fds.push_back({entry.fd, POLLIN, 0});
    if (poll(fds.data(), nfds_t(fds.size()), timeoutMs) <= 0) return;
    // Flags are only raised here, by the shared index of fds and watched; a flag not yet taken
    // stays set.
    for (size_t i = 0; i < watched.size(); ++i)
        if (fds[i].revents) watched[i].readable = true;
}

bool EventLoop::takeReadable(int fd)
{
    for (Watched& entry : watched)
        if (entry.fd == fd) return std::exchange(entry.readable, false);
    // A descriptor that is not watched is reported as readable, so its owner goes on trying it.
    return true;
}

int EventLoop::fireDueTimers()
{
    int fired = 0;
    // Only timers due now: a periodic timer re-armed here waits for its next turn.
    const int64_t time = now();
    std::vector<Timer> rearm;
    auto restore = [this, &rearm]
    {
        // A repeating timer cancelled during the round is in rearm, not in the queue, so it is
        // dropped here together with its cancelled mark.
        for (Timer& timer : rearm)
            if (live.count(timer.id))
                timers.push(std::move(timer));
            else
                cancelled.erase(timer.id);
    };
    try
    {
        for (dropCancelled(); !timers.empty() && timers.top().deadline <= time; dropCancelled())
        {
            // Copied and popped before the action runs, because the action may add or cancel
            // timers and so change the queue.
            Timer timer = timers.top();
            timers.pop();
            if (timer.period > 0)
            {
                timer.deadline += timer.period;
                // Missed turns are skipped, not made up: with deadline 100, period 30 and time
                // 200, the next deadline is 230, not 130.
                if (timer.deadline <= time) timer.deadline = time + timer.period;
                timer.sequence = nextSequence++;
                rearm.push_back(timer);
            }
            else
                live.erase(timer.id);
            ++fired;
            timer.action();
        }
    }
    catch (...)
    {
        // An action that throws (the caller's main loop reports it) must not
        // take the repeating timers of this round with it.
        restore();
        throw;
    }
    restore();
    return fired;
}

int EventLoop::handlePending(const Handler& handler)
{
    int handled = 0;
    if (display)
    {
        DisplayEvent event;
        // The display is drained before timers fire, and events are counted even when handler is
        // empty.
        while (display->nextEvent(event))
        {
            ++handled;
            if (handler) handler(event);
        }
    }
    return handled + fireDueTimers();
}

int EventLoop::runOnce(int timeoutMs, const Handler& handler)
{
    int handled = handlePending(handler);
    if (handled > 0)
    {
        // Passes that never wait (a stream of events) still see the watched
        // descriptors, at no cost to an idle loop.
        if (!watched.empty()) lookAtWatched(0);
        return handled;
    }
    if (display) display->flush();

    int wait = timeoutMs;
    int64_t deadline = getNextDeadline();
    if (deadline >= 0)
    {
        // Rounded up to whole milliseconds so that poll does not return before the deadline:
        // 1500000 ns becomes 2 ms, where 1 ms would cause an early, empty pass.
        int64_t untilDue = (deadline - now() + 999999) / 1000000;
        int timerWait = int(std::clamp<int64_t>(untilDue, 0, 1 << 30));
        // A negative timeout means no limit, so the timer alone decides; taking the minimum would
        // keep the negative value and sleep past the deadline.
        wait = wait < 0 ? timerWait : std::min(wait, timerWait);
    }
    std::vector<pollfd> fds;
    fds.reserve(2 + watched.size());
    const bool waking = wakeFd >= 0;
    if (waking) fds.push_back({wakeFd, POLLIN, 0});
    const bool connected = display && display->getConnectionFd() >= 0;
    if (connected) fds.push_back({display->getConnectionFd(), POLLIN, 0});
    const size_t firstWatched = fds.size();
    for (const Watched& entry : watched)
        fds.push_back({entry.fd, POLLIN, 0});
    int ready;
    do
        ready = poll(fds.data(), nfds_t(fds.size()), wait);
    while (ready < 0 && errno == EINTR);
    if (ready > 0)
    {
        if (waking && (fds[0].revents & POLLIN))
        {
            uint64_t value;
            // One read resets the counter, so several wakes before it end in a single pass.
            [[maybe_unused]] ssize_t got = read(wakeFd, &value, sizeof value);
        }
        // The connection was added last before the watched descriptors, so it is at firstWatched -
        // 1 whether or not wakeFd is present.
        if (connected && (fds[firstWatched - 1].revents & (POLLIN | POLLHUP | POLLERR)))
            display->connectionReadable();
        for (size_t i = 0; i < watched.size(); ++i)
            if (fds[firstWatched + i].revents) watched[i].readable = true;
    }
    return handlePending(handler);
}

} // namespace Platform
