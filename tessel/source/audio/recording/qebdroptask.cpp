/*
 * Holds a channel for as long as its punch waits, and starts or stops its recording when the punch
 * is executed.
 */
#include "audio/recording/qebdroptask.h"

#include "audio/channels/qebaudiochannel.h"

QebDropTask::QebDropTask(QEBAudioChannel* target, double at, bool in) : time(at), channel(target), punchIn(in)
{
    (punchIn ? punchIns : punchOuts).fetch_add(1, std::memory_order_relaxed);
    channel->addRef();
    if (punchIn)
        channel->setPunchInPending(true);
    else
        channel->markStopTime(time);
}

QebDropTask::~QebDropTask()
{
    channel->releaseRef();
    (punchIn ? punchIns : punchOuts).fetch_sub(1, std::memory_order_relaxed);
}

bool QebDropTask::execute()
{
    if (punchIn)
    {
        const bool started = channel->startRecording(time);
        // Cleared even after a refused start, or the recorder would go on skipping the channel as
        // already waiting.
        channel->setPunchInPending(false);
        return started;
    }
    return channel->stopRecording(time);
}
