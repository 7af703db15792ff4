#include "base/threads/fbarrier.h"

FBarrier::FBarrier(int32 threads) : barrier(threads) {}

void FBarrier::wait()
{
    barrier.wait();
}
