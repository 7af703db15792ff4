#include "gui/windows/utimer.h"

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace
{

std::atomic<int32> messageTimersPending{0};

// The registered message timers, for the sweep at the program's end: no
// idle pass may come after the last one is cancelled.
std::mutex& registeredTimersLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<UMessageTimer*>& registeredTimers()
{
    static std::vector<UMessageTimer*> timers;
    return timers;
}

FTerminator gMessageTimersEnd(&UMessageTimer::finishAll, "UMessageTimer");

} // namespace

UTimer::UTimer(CmObject* timerReceiver, int32 timerTag, uint32 intervalMilliseconds)
    : receiver(timerReceiver), tag(timerTag), interval(intervalMilliseconds)
{
    if (Platform::EventLoop* loop = UCarbonEventHandler::instance().getEventLoop())
    {
        const int64 period = int64(std::max<uint32>(interval, 1)) * 1'000'000;
        platformTimer = loop->addTimer(
            period, [this] { fire(); }, period);
    }
}

UTimer::~UTimer()
{
    if (!platformTimer) return;
    if (Platform::EventLoop* loop = UCarbonEventHandler::instance().getEventLoop())
        loop->cancelTimer(platformTimer);
}

void UTimer::destroy(UTimer* timer)
{
    if (timer) timer->release();
}

void UTimer::fire()
{
    if (!receiver) return;
    FMessage message("Timer");
    message.setObject("Timer", this, 0);
    receiver->notify(message);
}

// ---------------------------------------------------------------------------

UMessageTimer::UMessageTimer(CmObject* timerReceiver, int32 delayMilliseconds, FMessage* timerMessage,
                             CmContainer* timerOwner)
    : message(timerMessage),
      dueTime(static_cast<uint32>(UController::getSystemTime()) + uint32(delayMilliseconds)),
      receiver(timerReceiver), owner(timerOwner)
{
    retain(); // the registration's own reference
    messageTimersPending.fetch_add(1);
    {
        std::lock_guard<std::mutex> guard(registeredTimersLock());
        registeredTimers().push_back(this);
    }
    UController::instance().addIdleClient(this);
    if (owner) owner->add(this);
}

UMessageTimer::~UMessageTimer()
{
    if (message) message->release();
}

bool UMessageTimer::isPending() const
{
    FGuard guard(lock);
    return registered && !fired;
}

int32 UMessageTimer::countPending()
{
    return messageTimersPending.load();
}

bool UMessageTimer::isCancelled() const
{
    FGuard guard(lock);
    return registered && fired;
}

int32 UMessageTimer::releaseRef()
{
    {
        FGuard guard(lock);
        if (registered)
        {
            // The registration's reference keeps the count above 0 here.
            const int32 left = CmObject::releaseRef();
            // Nobody outside wants it: cancelled. The owner let go of it
            // (it held the only outside reference) and may be gone before the
            // sweep.
            if (left == 1)
            {
                fired = true;
                owner = nullptr;
            }
            return left;
        }
    }
    return CmObject::releaseRef();
}

bool UMessageTimer::notify(FMessage& idle)
{
    if (!idle.isMessage("Idle")) return false;
    bool cancelled;
    {
        FGuard guard(lock);
        if (!registered) return true;
        cancelled = fired;
        if (!cancelled && !isDue(static_cast<uint32>(UController::getSystemTime()), dueTime)) return true;
    }
    finish(!cancelled);
    return true;
}

void UMessageTimer::cancel()
{
    FGuard guard(lock);
    fired = true;
    owner = nullptr;
}

void UMessageTimer::deliverNow()
{
    {
        FGuard guard(lock);
        if (!registered || fired) return;
    }
    finish(true);
}

void UMessageTimer::finish(bool deliver)
{
    bool send = false;
    CmContainer* from = nullptr;
    {
        FGuard guard(lock);
        if (registered)
        {
            messageTimersPending.fetch_sub(1);
            std::lock_guard<std::mutex> listGuard(registeredTimersLock());
            std::vector<UMessageTimer*>& timers = registeredTimers();
            timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
        }
        registered = false;
        // A release from another thread may have cancelled it meanwhile.
        send = deliver && !fired;
        fired = true;
        from = owner;
        owner = nullptr;
    }
    // Outside the timer's lock: the idle pass asks its clients while it holds
    // its list's lock, so taking them the other way round could deadlock.
    UController::instance().removeIdleClient(this);
    // The owner lets go before the message goes out; the registration's
    // reference keeps the timer alive through both.
    if (from) from->remove(this);
    if (send && receiver && message) receiver->notify(*message);
    if (message) message->release();
    message = nullptr;
    CmObject::releaseRef();
}

void UMessageTimer::finishAll()
{
    for (;;)
    {
        UMessageTimer* timer = nullptr;
        {
            std::lock_guard<std::mutex> guard(registeredTimersLock());
            if (registeredTimers().empty()) return;
            timer = registeredTimers().back();
        }
        // Takes it off the list and gives up the registration's reference.
        timer->finish(false);
    }
}
