#include "media/previews/pbeatsnaptimer.h"

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"

#include <algorithm>

PBeatSnapTimer::PBeatSnapTimer(CmObject* target, FMessage* message, CmContainer* pendingList)
    : message(message), target(target), pendingList(pendingList)
{
}

PBeatSnapTimer::~PBeatSnapTimer()
{
    if (message) message->releaseRef();
}

FLock& PBeatSnapTimer::listLock()
{
    static FLock shared("PBeatSnapTimer lists");
    return shared;
}

bool PBeatSnapTimer::aim(TGTransport& transport, double& wakeupTime, double& aimTicks)
{
    const double cursor = transport.getCursorTime();
    const double project = transport.runningToProjectTime(cursor);
    Veltraxon::ITempoTrack* tempo = transport.getTempoTrack();
    Veltraxon::ISignatureTrack* signature = transport.getSignatureTrack();
    bool found = false;
    if (tempo && signature)
    {
        const double ticks = tempo->secondsToPpq(project);
        Veltraxon::BarBeatPosition bar;
        // A denominator of 0 would divide by zero: no bar there.
        if (signature->getBarInfo(ticks, bar) && bar.denominator > 0 && bar.numerator > 0)
        {
            const int32 beat = 1920 / bar.denominator;
            const double offset = bar.numerator * beat + beat * -0.25;
            aimTicks = signature->barToPpq(bar.bar, 0, 0.0) + offset;
            // An aim in the past fires at the next pass: the transport never
            // fires a wake-up registered behind its running time.
            wakeupTime = std::max(cursor + tempo->ppqToSeconds(aimTicks) - project, cursor);
            found = true;
        }
    }
    if (tempo) tempo->release();
    if (signature) signature->release();
    return found;
}

bool PBeatSnapTimer::schedule(CmObject* target, FMessage* message, CmContainer* pendingList)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return false;
    // The tick must not advance between reading the cursor and registering:
    // a wake-up registered behind the running time never fires.
    transport->lockTick();
    struct Unlock
    {
        TGTransport& transport;
        ~Unlock() { transport.unlockTick(); }
    } unlock{*transport};
    double wakeupTime = 0.0;
    double aimTicks = 0.0;
    if (!aim(*transport, wakeupTime, aimTicks)) return false;
    auto* timer = new PBeatSnapTimer(target, message, pendingList);
    if (pendingList)
    {
        FGuard guard(listLock());
        pendingList->add(timer);
    }
    // Once the tick lock goes, the clock thread may fire and free the timer.
    transport->addWakeup(timer, 0, wakeupTime, true);
    return true;
}

int32 PBeatSnapTimer::releaseRef()
{
    {
        FGuard guard(lock);
        if (getRefCount() == 1 && !fired)
        {
            done = true;
            return 0;
        }
    }
    return CmObject::releaseRef();
}

void PBeatSnapTimer::cancelPending(CmContainer& pendingList)
{
    FGuard guard(listLock());
    pendingList.removeAll();
}

void PBeatSnapTimer::wakeup(int32, double)
{
    fire();
}

void PBeatSnapTimer::dropped(int32)
{
    fire();
}

void PBeatSnapTimer::fire()
{
    {
        FGuard lists(listLock());
        FGuard guard(lock);
        if (!done)
        {
            done = true;
            if (pendingList)
            {
                // The list's release must not be the last one: the timer
                // frees itself below.
                if (pendingList->ownership == 1 || pendingList->ownership == 2) retain();
                pendingList->remove(this);
            }
            FMessenger* messenger = FMessenger::instance();
            if (target && message && messenger)
            {
                messenger->postMessage(target, message, false);
                message = nullptr;
            }
        }
        fired = true;
    }
    if (message)
    {
        message->releaseRef();
        message = nullptr;
    }
    CmObject::releaseRef();
}
