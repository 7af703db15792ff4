#include "audio/preload/qebloadpace.h"

#include <algorithm>

void QebLoadPace::loadStarting(int64 position, int64 nowNs, int64 span, Way loading)
{
    if (mode != Mode::kMeasured) return;
    span = std::max<int64>(span, 1);
    // The render starts, or starts again, or moved: measured afresh, the
    // way kept first. Its first load fills every window whole, at once and
    // on all threads, which neither way does after it: no window opens there.
    if (!seen || position < lastPosition || position - lastPosition > 2 * span)
    {
        way = kept;
        stage = Stage::kFirst;
        open = false;
        seen = true;
        lastPosition = position;
        return;
    }
    lastPosition = position;
    if (stage == Stage::kHold)
    {
        if (position - holdFrom < holdSpans * span) return;
        stage = Stage::kFirst;
        open = false;
    }
    // A load the way just left (one already running when the way changed)
    // is no part of a window.
    if (loading != way) return;
    if (!open)
    {
        open = true;
        fromPosition = position;
        fromNs = nowNs;
        return;
    }
    const int64 frames = position - fromPosition;
    if (frames < kWindowSpans * span) return;
    const double cost = static_cast<double>(nowNs - fromNs) / static_cast<double>(frames);
    (way == Way::kBeside ? besideCost : inTurnCost) = cost;
    if (stage == Stage::kFirst)
    {
        way = other(way);
        stage = Stage::kSecond;
        open = false;
        return;
    }
    const Way found = besideCost < inTurnCost - inTurnCost / kGainNeeded ? Way::kBeside : Way::kInTurn;
    holdSpans = keptOnce && found == kept ? std::min(holdSpans * 2, kMaxHoldSpans) : kHoldSpans;
    kept = found;
    keptOnce = true;
    way = found;
    stage = Stage::kHold;
    holdFrom = position;
    ++measures;
}
