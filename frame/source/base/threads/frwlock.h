#pragma once
// FRwLock: many readers or one writer. The writer may lock again and take read
// holds inside its write hold; a reader is never upgraded: a thread that holds
// only read holds and asks for the write hold waits until every read hold,
// its own included, is given back. Readers do not wait for writers that are
// only waiting. Decisions are made under the state lock, which is released
// before any wait; wake-ups go through counting events, so a wake-up that comes
// before the waiter starts waiting still counts.

#include "base/object/ftypes.h"
#include "base/threads/fcondition.h"
#include "base/threads/flock.h"
#include "platform/threads/thread.h"

#include <atomic>

class FRwLock
{
public:
    // The name only helps when reading code; it is not kept.
    explicit FRwLock(const char* name = nullptr);

    FRwLock(const FRwLock&) = delete;
    FRwLock& operator=(const FRwLock&) = delete;

    void lockRead();
    void unlockRead();
    void lockWrite();
    void unlockWrite();

private:
    FCondition readerEvent;
    FCondition writerEvent;
    FLock stateLock;
    Platform::ThreadHandle owner = 0; // meaningful only while writerCount > 0
    std::atomic<int32> readerCount{0};
    std::atomic<int32> writerCount{0};
    std::atomic<int32> waitingReaders{0};
    std::atomic<int32> waitingWriters{0};
};
