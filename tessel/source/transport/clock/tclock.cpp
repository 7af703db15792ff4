/*
 * Runs periodic clocks on a timer they own or borrow, and links them in a chain sorted by
 * priority. Starting binds the timer to the clock and hands it the period; stopping keeps the
 * timer for the next start. The transport's clock forwards its ticks to the transport.
 */
#include "transport/clock/tclock.h"

#include "transport/clock/ttimer.h"
#include "transport/transport/tgtransport.h"

CM_IMPLEMENT_CLASS(TClock, CmObject, 0);
CM_IMPLEMENT_CLASS(TGTransportClock, TClock, 0);

TClock::TClock(double seconds, bool running)
    : periodTime(TTimeDomain::secondsDomain, seconds), period(seconds), running(running)
{
}

TClock::TClock(const TTime& time, bool running) : running(running)
{
    setPeriodTime(time);
}

TClock::TClock(const TClock& other)
    : CmObject(other), periodTime(other.periodTime), period(other.period), running(other.running),
      priority(other.priority)
{
}

TClock::~TClock()
{
    if (ownsTimer)
        delete timer;
    else if (timer)
        timer->setClient(nullptr); // a borrowed timer must not tick a clock that is gone
    // Joins the neighbours to each other, so the chain stays whole without this clock.
    if (previous) previous->next = next;
    if (next) next->previous = previous;
}

void TClock::tick(int32 /*argument*/) {}

// Works from any member, as it first walks to the head. Equal priorities keep their order of
// insertion: adding 3 to 5, 3, 1 gives 5, 3, 3, 1. The new clock must not be in a chain yet.
void TClock::addToChain(TClock* clock)
{
    if (!clock || clock == this) return;
    TClock* head = this;
    while (head->previous)
        head = head->previous;
    TClock* before = head;
    TClock* last = nullptr;
    while (before && before->priority >= clock->priority)
    {
        last = before;
        before = before->next;
    }
    clock->previous = before ? before->previous : last;
    clock->next = before;
    if (clock->previous) clock->previous->next = clock;
    if (before) before->previous = clock;
}

bool TClock::start(TTimer* given)
{
    // Without a given timer the present one is used again, whether owned or borrowed.
    if (given && given != timer)
    {
        if (ownsTimer) delete timer;
        timer = given;
        ownsTimer = false;
    }
    if (!timer)
    {
        timer = new TTimer(this, period);
        ownsTimer = true;
    }
    timer->setClient(this);
    timer->setPeriod(period);
    timer->start();
    running = true;
    return true;
}

bool TClock::stop()
{
    if (timer) timer->stop();
    running = false;
    return true;
}

void TClock::setPeriod(double seconds)
{
    period = seconds;
    if (timer) timer->setPeriod(seconds);
}

void TClock::setPeriodTime(const TTime& time)
{
    periodTime = time;
    setPeriod(time.seconds());
}

void TClock::getPeriodTime(TTime& time)
{
    time.setTime(periodTime);
}

double TClock::now()
{
    return timer ? timer->getSystemTime() : 0.0;
}

TGTransportClock::TGTransportClock(TGTransport* transport, double period)
    : TClock(0.0, false), transport(transport)
{
    setPeriod(period);
}

bool TGTransportClock::notify(FMessage& /*message*/)
{
    return true;
}

void TGTransportClock::tick(int32 /*argument*/)
{
    if (transport) transport->tick();
}

double TGTransportClock::getRestUntil(double now)
{
    // Without a transport the answer is the given time itself, so no rest lies ahead.
    return transport ? transport->getRestUntil(now) : now;
}
