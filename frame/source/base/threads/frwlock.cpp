#include "base/threads/frwlock.h"

#include "platform/threads/atomic.h"

FRwLock::FRwLock(const char* /*name*/) {}

void FRwLock::lockRead()
{
    const Platform::ThreadHandle self = Platform::Thread::currentHandle();
    for (;;)
    {
        stateLock.lock();
        if (writerCount < 1 || owner == self) break;
        Platform::atomicAdd(waitingReaders, 1);
        stateLock.unlock();
        readerEvent.wait();
        Platform::atomicAdd(waitingReaders, -1);
    }
    Platform::atomicAdd(readerCount, 1);
    // One wake-up may reach several readers before any of them waits; the
    // event then lets only one through, so each reader that gets in passes
    // the wake-up on to those still waiting.
    if (waitingReaders > 0 && writerCount < 1) readerEvent.signalAll();
    stateLock.unlock();
}

void FRwLock::lockWrite()
{
    const Platform::ThreadHandle self = Platform::Thread::currentHandle();
    for (;;)
    {
        stateLock.lock();
        // While a write hold exists every read hold belongs to its owner, so
        // the owner may lock again even when it holds reads inside the write.
        if (writerCount > 0 ? owner == self : readerCount < 1) break;
        Platform::atomicAdd(waitingWriters, 1);
        stateLock.unlock();
        writerEvent.wait();
        Platform::atomicAdd(waitingWriters, -1);
    }
    owner = self;
    Platform::atomicAdd(writerCount, 1);
    stateLock.unlock();
}

void FRwLock::unlockRead()
{
    FGuard guard(stateLock);
    Platform::atomicAdd(readerCount, -1);
    if (waitingWriters > 0) writerEvent.signalAll();
}

void FRwLock::unlockWrite()
{
    FGuard guard(stateLock);
    Platform::atomicAdd(writerCount, -1);
    if (waitingWriters > 0) writerEvent.signalAll();
    if (waitingReaders > 0) readerEvent.signalAll();
}
