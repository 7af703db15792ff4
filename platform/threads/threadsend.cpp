/*
 * Keeps one process-wide function pointer in an atomic; endThreads loads it once, so the pointer
 * tested is the one called.
 */
#include "platform/threads/threadsend.h"

#include <atomic>

namespace Platform
{

namespace
{
constinit std::atomic<ThreadsEnd> installedThreadsEnd{nullptr};
} // namespace

void setThreadsEnd(ThreadsEnd end)
{
    installedThreadsEnd = end;
}

void endThreads()
{
    if (ThreadsEnd end = installedThreadsEnd.load()) end();
}

} // namespace Platform
