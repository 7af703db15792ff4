#include "midi/logical/logicallivepreset.h"

#include "midi/logical/logicalpreset.h"

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

LogicalLivePreset::~LogicalLivePreset()
{
    collect();
    if (logicalPreset* waiting = pending.exchange(nullptr)) waiting->releaseRef();
    if (running) running->releaseRef();
    running = nullptr;
}

void LogicalLivePreset::publish(const logicalPreset& source)
{
    collect();
    auto* copy = new logicalPreset(source);
    if (logicalPreset* untaken = pending.exchange(copy, std::memory_order_acq_rel)) untaken->releaseRef();
}

void LogicalLivePreset::collect()
{
    for (auto& slot : retired)
        if (logicalPreset* old = slot.exchange(nullptr, std::memory_order_acq_rel)) old->releaseRef();
}

logicalPreset* LogicalLivePreset::acquire() QUIVRA_NONBLOCKING
{
    if (pending.load(std::memory_order_acquire))
    {
        // A free slot for the clone that leaves; without one the newer clone
        // waits for the GUI to empty the slots.
        std::atomic<logicalPreset*>* free = nullptr;
        for (auto& slot : retired)
            if (!slot.load(std::memory_order_acquire))
            {
                free = &slot;
                break;
            }
        if (free || !running)
            if (logicalPreset* next = pending.exchange(nullptr, std::memory_order_acq_rel))
            {
                if (running)
                {
                    next->getHistory().swap(running->getHistory());
                    // Only this side fills the slots, so the free one stays free.
                    free->store(running, std::memory_order_release);
                }
                running = next;
            }
    }
    if (running && resetRequested.exchange(false, std::memory_order_acq_rel)) running->resetHistory();
    return running;
}
