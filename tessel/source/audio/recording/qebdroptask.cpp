#include "audio/recording/qebdroptask.h"

QebDropTask::QebDropTask(QEBAudioChannel* target, double at, bool in) : time(at), channel(target), punchIn(in)
{
    (punchIn ? punchIns : punchOuts).fetch_add(1, std::memory_order_relaxed);
}

QebDropTask::~QebDropTask() { (punchIn ? punchIns : punchOuts).fetch_sub(1, std::memory_order_relaxed); }

bool QebDropTask::execute() { return false; }
