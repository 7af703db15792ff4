/*
 * Forwards transport events to a single target and, from a periodic transport task, gives it the
 * same moment in project, running and clock time. The constructor registers the task and the
 * listener, and the destructor takes both away from that same transport. A missing target turns
 * the callbacks into no-ops that still answer true.
 */
#include "transport/clock/tzolslave.h"

TZolSlave::TZolSlave(IZolTarget* target) : target(target), transport(TGTransport::getGlobal())
{
    if (!transport) return;
    const double interval = target ? target->getUpdateInterval() : 0.0;
    // The closing false asks for a task in running time; wakeup relies on that when it converts
    // its time argument.
    if (interval > 0.0) task = transport->addTask(this, 0, interval, 1, false);
    transport->addListener(this);
}

TZolSlave::~TZolSlave()
{
    if (!transport) return;
    transport->removeListener(this);
    if (task) transport->removeTask(task);
}

bool TZolSlave::start()
{
    if (target) target->started();
    return true;
}

bool TZolSlave::stop()
{
    if (target) target->stopped();
    return true;
}

bool TZolSlave::locate(const TTime& position)
{
    if (target) target->located(position.seconds());
    return true;
}

bool TZolSlave::cycleJump()
{
    if (target) target->jumped();
    return true;
}

void TZolSlave::wakeup(int32 /*argument*/, double time)
{
    if (!target || !transport) return;
    target->update(transport->runningToProjectTime(time), time, transport->runningToClockTime(time));
}
