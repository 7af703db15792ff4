#include "audio/engine/qebmpframesplit.h"

#include "audio/engine/qebaudioprocessthread.h"
#include "audio/engine/qebmpblockwait.h"

#include "platform/threads/spinwait.h"

#include <algorithm>

int32 QebMpFrameSplit::boundary(int32 frames, int32 parts, int32 k) QUIVRA_NONBLOCKING
{
    if (parts < 1 || k <= 0) return 0;
    if (k >= parts) return frames;
    const int64 at = static_cast<int64>(frames) * k / parts;
    return static_cast<int32>(at / kAlign * kAlign);
}

void QebMpFrameSplit::run(const QebMpSchedule* schedule, const void* owner, int32 frames,
                          QebMpSplitSlot::Part part, void* context) QUIVRA_NONBLOCKING
{
    QebMpSplitSlot* slot = schedule && owner ? schedule->findSplit(owner) : nullptr;
    const int32 offered = slot ? slot->offeredParts() : 0;
    const int32 parts = frames >= kMinFrames ? std::min(offered, frames / kAlign) : 1;
    if (!slot || parts < 2)
    {
        part(context, 0, frames);
        return;
    }
    slot->run(frames, parts, part, context);
}

bool QebMpSplitSlot::takePart(uint32 job, int32& parts, int32& taken) QUIVRA_NONBLOCKING
{
    uint64 seen = ticket.load(std::memory_order_acquire);
    for (;;)
    {
        if (static_cast<uint32>(seen >> 32) != job) return false;
        parts = static_cast<int32>((seen >> 16) & 0xffffu);
        const auto next = static_cast<int32>(seen & 0xffffu);
        if (next >= parts) return false;
        if (ticket.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            taken = next;
            return true;
        }
    }
}

void QebMpSplitSlot::run(int32 frames, int32 parts, Part part, void* context) QUIVRA_NONBLOCKING
{
    jobPart = part;
    jobContext = context;
    jobFrames = frames;
    remaining.store(parts, std::memory_order_relaxed);
    // Job numbers are never 0, so a slot that offered nothing yet matches none.
    if (++jobs == 0) jobs = 1;
    const uint32 job = jobs;
    ticket.store((static_cast<uint64>(job) << 32) | (static_cast<uint64>(parts & 0xffff) << 16),
                 std::memory_order_release);
    int32 k = 0;
    int32 count = parts;
    while (takePart(job, count, k))
    {
        part(context, QebMpFrameSplit::boundary(frames, parts, k), QebMpFrameSplit::boundary(frames, parts, k + 1));
        partDone(job);
    }
    // Every part is taken; those of the helpers end soon.
    QebMpBlockWait::awaitValue(finished, job, kFinishSpinNs);
}

void QebMpSplitSlot::partDone(uint32 job) QUIVRA_NONBLOCKING
{
    if (remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) QebMpBlockWait::signalEnd(finished, job);
}

void QebMpSplitSlot::help(uint32 block, int32 polls) QUIVRA_NONBLOCKING
{
    uint32 lastJob = 0;
    // A helper that finds no job within its reads leaves: the runner does
    // the parts nobody took, and the helper ends its block and sleeps on its
    // start word, instead of holding a processor that the runner or a loader
    // needs. Counted in reads rather than time, so it stays brief however
    // often jobs come.
    int32 empty = 0;
    while (closed.load(std::memory_order_acquire) != block)
    {
        const uint64 seen = ticket.load(std::memory_order_acquire);
        const auto job = static_cast<uint32>(seen >> 32);
        if (job == 0 || job == lastJob)
        {
            if (++empty > polls) return;
            Platform::cpuRelax();
            continue;
        }
        // The job's fields were written before its ticket: a part taken of
        // it reads them as its runner wrote them, and the runner waits for
        // the part before it offers another job.
        int32 parts = 0;
        int32 k = 0;
        while (takePart(job, parts, k))
        {
            jobPart(jobContext, QebMpFrameSplit::boundary(jobFrames, parts, k),
                    QebMpFrameSplit::boundary(jobFrames, parts, k + 1));
            partDone(job);
        }
        lastJob = job;
        empty = 0;
    }
}
