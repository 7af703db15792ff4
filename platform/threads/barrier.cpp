#include "platform/threads/barrier.h"

namespace Platform
{

Barrier::Barrier(std::int32_t threads) : threads(threads) {}

void Barrier::wait()
{
    MonitorGuard guard(monitor);
    const std::uint32_t round = generation;
    if (++arrived >= threads)
    {
        arrived = 0;
        ++generation;
        monitor.notifyAll();
        return;
    }
    while (generation == round)
        monitor.wait();
}

} // namespace Platform
