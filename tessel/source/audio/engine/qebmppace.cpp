#include "audio/engine/qebmppace.h"

#include <algorithm>

int32 QebMpPace::ladder(int32 threads, int32 (&out)[kMostRungs])
{
    out[0] = 1;
    if (threads < 2) return 1;
    // From all threads down by halves, rounded up, to 2.
    int32 descending[kMostRungs] = {};
    int32 n = 0;
    for (int32 t = threads; n < kMostRungs - 1; t = (t + 1) / 2)
    {
        descending[n++] = t;
        if (t <= 2) break;
    }
    for (int32 i = 0; i < n; ++i)
        out[i + 1] = descending[n - 1 - i];
    return n + 1;
}

void QebMpPace::reset(int64 period, int32 threadCount, Mode mode, int64 pollNs)
{
    periodNs = period;
    quietNs = pollNs > 0 ? pollNs + period : 0;
    top = ladder(threadCount, counts) - 1;
    active = mode == Mode::kMeasured && top > 0 && period > 0;
    sharedNs = 0;
    aloneNs = 0;
    lastEndNs = 0;
    heavy = 0;
    quieting = false;
    tryUp = false;
    restartShared();
    untimed = kWarmUpBlocks;
    if (active) return;
    rung = mode == Mode::kAlone ? 0 : top;
    stage = Stage::kHold;
}

void QebMpPace::switchTo(int32 to) QUIVRA_NONBLOCKING
{
    // Parked workers may still poll for a while after the last block they
    // shared; blocks on fewer threads are timed once they stopped.
    if (to < rung)
    {
        quieting = true;
        widerEndNs = lastEndNs;
    }
    else if (to > rung)
        quieting = false;
    rung = to;
}

void QebMpPace::restartShared() QUIVRA_NONBLOCKING
{
    // Measured as a new graph: all threads against alone first, so a graph
    // that went back to all threads on a burst of heavy blocks finds its way
    // in one measure rather than one rung a stretch.
    first = true;
    switchTo(top);
    held = top;
    hold = kHoldBlocks;
    beginWindow(Stage::kFirst);
}

void QebMpPace::beginWindow(Stage next) QUIVRA_NONBLOCKING
{
    stage = next;
    blocks = 0;
    timed = 0;
    windowSum = 0;
    windowGaps = 0;
    windowLeast = 0;
    untimed = kSettleBlocks;
}

bool QebMpPace::settled(int64 ns, int64 endNs) const QUIVRA_NONBLOCKING
{
    if (blocks <= untimed) return false;
    // A block that began while parked workers still polled would pay for
    // their polling, which the way held does not.
    return !quieting || endNs - ns - widerEndNs >= quietNs;
}

bool QebMpPace::fits(int32 to, int64 ns) const QUIVRA_NONBLOCKING
{
    // The work spread over the running threads, done by fewer.
    return ns * counts[rung] / counts[to] < periodNs / 4;
}

int32 QebMpPace::rungToTry(int64 leastNs) QUIVRA_NONBLOCKING
{
    if (first)
    {
        // All threads against the driver alone: a small graph finds its way
        // at once.
        first = false;
        return rung == top && fits(0, leastNs) ? 0 : -1;
    }
    const bool down = rung == top || (rung > 0 && !tryUp);
    if (down && fits(rung - 1, leastNs)) return rung - 1;
    if (rung < top) return rung + 1;
    return -1;
}

void QebMpPace::settle(int32 kept) QUIVRA_NONBLOCKING
{
    hold = kept == held ? std::min(hold * 2, kMaxHoldBlocks) : kHoldBlocks;
    held = kept;
    switchTo(kept);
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
    if (stage == Stage::kHold) previousEndNs = endNs;
    lastEndNs = endNs;
    heavy = rung < top && ns > periodNs / 4 ? heavy + 1 : 0;
    if (heavy >= kHeavyBlocks)
    {
        // The graph grew heavy while fewer threads ran it: all threads at
        // once, and measure again from there.
        heavy = 0;
        restartShared();
        return;
    }
    if (stage == Stage::kHold)
    {
        count();
        return;
    }
    ++blocks;
    const int64 gap = endNs - ns - previousEndNs;
    previousEndNs = endNs;
    if (!settled(ns, endNs)) return;
    windowSum += ns;
    windowGaps += gap > 0 ? gap : 0;
    windowLeast = timed == 0 ? ns : std::min(windowLeast, ns);
    if (++timed < kWindowBlocks) return;
    const int64 mean = windowSum / timed;
    (rung > 0 ? sharedNs : aloneNs) = mean;
    if (stage == Stage::kFirst)
    {
        measured = rung;
        measuredNs = mean;
        // Whether fewer threads could overrun the period goes by the
        // quickest block, the work without the stalls of a busy machine.
        tried = rungToTry(windowLeast);
        if (tried < 0)
        {
            settle(rung);
            return;
        }
        switchTo(tried);
        beginWindow(Stage::kSecond);
        return;
    }
    // Both rungs timed, one right after the other: the fewer threads unless
    // the more threads clearly gain.
    const bool triedFewer = tried < measured;
    const int64 fewerNs = triedFewer ? mean : measuredNs;
    const int64 moreNs = triedFewer ? measuredNs : mean;
    // Blocks a driver asks for one period apart (the gaps between them
    // longer than the blocks) that take a small share of the period on fewer
    // threads gain the period nothing worth the workers that wake and poll
    // for each of them: an idle program's graph, say.
    const bool paced = windowGaps > windowSum;
    const bool small = fewerNs < periodNs / kSmallShare;
    const bool moreGain = fewerNs - moreNs > moreNs / kGainNeeded && !(paced && small);
    const int32 kept = moreGain ? std::max(tried, measured) : std::min(tried, measured);
    // The next measure tries on the way this one went, or the other way
    // when it stayed.
    tryUp = kept == measured ? !tryUp : kept > measured;
    settle(kept);
}
