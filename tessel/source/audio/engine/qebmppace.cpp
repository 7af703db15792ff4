#include "audio/engine/qebmppace.h"

#include <algorithm>

void QebMpPace::reset(int64 period, int32 threadCount, Mode mode, int64 pollNs)
{
    periodNs = period;
    quietNs = pollNs > 0 ? pollNs + period : 0;
    sharedEndNs = 0;
    threads = threadCount;
    active = mode == Mode::kMeasured && threadCount >= 2 && period > 0;
    sharedNs = 0;
    aloneNs = 0;
    restartShared();
    untimed = kWarmUpBlocks;
    if (active) return;
    share = mode != Mode::kAlone || threadCount < 2;
    stage = Stage::kHold;
}

void QebMpPace::restartShared() QUIVRA_NONBLOCKING
{
    share = true;
    held = true;
    hold = kHoldBlocks;
    beginWindow(Stage::kFirst);
}

void QebMpPace::beginWindow(Stage next) QUIVRA_NONBLOCKING
{
    stage = next;
    blocks = 0;
    timed = 0;
    untimed = kSettleBlocks;
}

bool QebMpPace::settled(int64 ns, int64 endNs) const QUIVRA_NONBLOCKING
{
    if (blocks <= untimed) return false;
    // Alone, a block that began while the workers still polled would pay
    // for their polling, which the held way does not.
    return share || endNs - ns - sharedEndNs >= quietNs;
}

int64 QebMpPace::windowMedian() QUIVRA_NONBLOCKING
{
    int64* middle = window + kWindowBlocks / 2;
    std::nth_element(window, middle, window + kWindowBlocks);
    return *middle;
}

bool QebMpPace::aloneFits(int64 shared) const QUIVRA_NONBLOCKING
{
    return shared * threads < periodNs / 4;
}

void QebMpPace::settle(bool shared) QUIVRA_NONBLOCKING
{
    hold = shared == held ? std::min(hold * 2, kMaxHoldBlocks) : kHoldBlocks;
    held = shared;
    share = shared;
    stage = Stage::kHold;
    blocks = 0;
}

void QebMpPace::count() QUIVRA_NONBLOCKING
{
    if (active && stage == Stage::kHold && ++blocks >= hold) beginWindow(Stage::kFirst);
}

void QebMpPace::record(int64 ns, int64 endNs) QUIVRA_NONBLOCKING
{
    if (!active) return;
    if (share) sharedEndNs = endNs;
    if (!share && ns > periodNs / 4)
    {
        // The graph grew heavy while the driver ran it alone: share at once,
        // and measure again from there.
        restartShared();
        return;
    }
    if (stage == Stage::kHold)
    {
        count();
        return;
    }
    ++blocks;
    if (!settled(ns, endNs)) return;
    window[timed++] = ns;
    if (timed < kWindowBlocks) return;
    const int64 median = windowMedian();
    (share ? sharedNs : aloneNs) = median;
    if (stage == Stage::kFirst)
    {
        if (share && !aloneFits(median))
        {
            settle(true);
            return;
        }
        share = !share;
        beginWindow(Stage::kSecond);
        return;
    }
    // Both ways timed, one right after the other.
    settle(!(aloneNs < sharedNs));
}
