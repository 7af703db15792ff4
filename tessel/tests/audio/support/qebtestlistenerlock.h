#pragma once
// Whether the transport's listener lock is held, as another thread finds it:
// the thread that holds it learns nothing from trying it itself.

#include "transport/transport/tgtransport.h"

#include <thread>

inline bool qebTestListenerLockHeldElsewhere(TGTransport& transport)
{
    bool taken = false;
    std::thread probe(
        [&]
        {
            taken = transport.getListenerLock().tryLock();
            if (taken) transport.getListenerLock().unlock();
        });
    probe.join();
    return !taken;
}
