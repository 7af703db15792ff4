#pragma once
// One unit's block split by frame range across the threads of its phase.
// A phase whose only splitting unit (one that answers `splitsFrames`) runs on
// a schedule of several threads has a split slot: the thread that runs the
// unit offers a job there (`QebMpFrameSplit::run`), and every other thread of
// the schedule that has nothing left in the phase polls the slot until the
// unit is done, taking parts of the job as they come. A helper polls only for
// a bounded number of reads without a job and then leaves, to end its block
// and sleep on its start word: on a busy machine a polling helper holds the
// very processor the runner or a loader needs. The runner takes parts
// too and waits only for parts another thread took and is running, so a
// helper that comes late (or never) costs nothing but its parts, which the
// runner then does itself. Each frame is computed by one thread with the
// same arithmetic as without the split, so the result is the same sample for
// sample; the parts begin at multiples of 16 frames, so no two threads write
// one cache line of a buffer and a part's frames keep their parity.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"
#include "platform/threads/wakeword.h"

#include <atomic>

class QebMpSchedule;

class QebMpSplitSlot
{
public:
    using Part = void (*)(void* context, int32 from, int32 to) QUIVRA_NONBLOCKING;
    // How long the runner polls for the helpers' last parts before it sleeps.
    static constexpr int64 kFinishSpinNs = 20000;
    // How many times a helper reads the slot without a job before it
    // leaves: some microseconds, enough for the runner's next job of the
    // same unit.
    static constexpr int32 kHelpPolls = 128;

    // Build time: the object whose blocks split (compared, never read).
    void setOwner(const void* splitter) { owner = splitter; }
    const void* getOwner() const QUIVRA_NONBLOCKING { return owner; }
    // The schedule's side around the splitting unit: while it runs, its
    // sums may be offered in up to `parts` parts; then it is done in block
    // `block`.
    void beginUnit(int32 parts) QUIVRA_NONBLOCKING { offered.store(parts, std::memory_order_relaxed); }
    void endUnit(uint32 block) QUIVRA_NONBLOCKING
    {
        offered.store(0, std::memory_order_relaxed);
        close(block);
    }
    // The parts the running unit may offer; 0 outside it.
    int32 offeredParts() const QUIVRA_NONBLOCKING { return offered.load(std::memory_order_relaxed); }

    // The runner's side: offers [0, frames) in `parts` parts, takes parts
    // until none is left and returns once every part is done.
    void run(int32 frames, int32 parts, Part part, void* context) QUIVRA_NONBLOCKING;
    // A helper's side in block `block`: takes parts of the jobs offered
    // until the splitting unit of the block is done, or until it read the
    // slot `polls` times without a new job (0: it takes what is offered
    // now, for threads that share processors).
    void help(uint32 block, int32 polls) QUIVRA_NONBLOCKING;
    // The splitting unit of block `block` is done.
    void close(uint32 block) QUIVRA_NONBLOCKING { closed.store(block, std::memory_order_release); }

private:
    // Takes the next part of job `job` (and answers its part count); false
    // when it has none left.
    bool takePart(uint32 job, int32& parts, int32& taken) QUIVRA_NONBLOCKING;
    // A part of job `job` is done.
    void partDone(uint32 job) QUIVRA_NONBLOCKING;

    const void* owner = nullptr;
    // Only the thread that runs the splitting unit writes and reads it.
    std::atomic<int32> offered{0};
    // Written by the runner before it offers a job, read by the helpers
    // that took a part of it.
    Part jobPart = nullptr;
    void* jobContext = nullptr;
    int32 jobFrames = 0;
    uint32 jobs = 0;
    // The job's number in the high half, then its part count and its next
    // part in 16 bits each.
    alignas(64) std::atomic<uint64> ticket{0};
    // Parts of the running job not yet done; whoever does the last one
    // publishes the job's number in `finished`, which the runner polls
    // briefly and then sleeps on (a helper may lose its processor mid-part).
    alignas(64) std::atomic<int32> remaining{0};
    Platform::WakeWord finished;
    // The block whose splitting unit is done.
    alignas(64) std::atomic<uint32> closed{0};
};

class QebMpFrameSplit
{
public:
    // Parts start at multiples of this many frames.
    static constexpr int32 kAlign = 16;
    // Blocks shorter than this are not worth a hand-over.
    static constexpr int32 kMinFrames = 256;

    // Runs `part` over [0, frames) for `owner`: split across the threads
    // that help it while `schedule` runs it as a phase's splitting unit, or
    // whole on the calling thread (no schedule, a block run alone or drawn
    // from the order, one thread, short blocks).
    static void run(const QebMpSchedule* schedule, const void* owner, int32 frames, QebMpSplitSlot::Part part,
                    void* context) QUIVRA_NONBLOCKING;
    // Where part `k` of `parts` over `frames` begins; `parts` for the end.
    static int32 boundary(int32 frames, int32 parts, int32 k) QUIVRA_NONBLOCKING;
};
