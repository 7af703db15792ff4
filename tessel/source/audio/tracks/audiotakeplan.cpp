/*
 * Everything here is computed from the input times, with no state kept between calls. compute
 * folds the punch times into the first lap, shortens the end to what the file holds, and then
 * settles on nothing, one linear event or a cycle plan. A cycle plan first deals with the stretch
 * before the first full lap, then cuts what is left into takes, or into regions for "Keep Last".
 */
#include "audio/tracks/audiotakeplan.h"

#include <algorithm>
#include <cmath>

namespace
{
// A last lap shorter than this share of the cycle is not kept.
constexpr double kLastLapShare = 0.7;
// A partial first lap of at least this many seconds is dropped.
constexpr double kDroppedFirstLap = 1.0;
// The file may end this much before the punch-out without shortening it.
constexpr double kFileEndTolerance = 0.001;
} // namespace

// With a cycle from 10 to 14, time 19 gives 9 / 4 = 2.25 and so lap 2, while time 8 gives 0. The
// upper bound is applied before the cast because converting a double outside the int32 range is
// undefined.
int32 cycleLapOf(double time, double left, double right)
{
    const double cycle = right - left;
    if (!(cycle > 0.0)) return 0;
    const double laps = std::trunc((time - left) / cycle);
    return laps > 0.0 ? static_cast<int32>(std::min(laps, 2147483647.0)) : 0;
}

const AudioTakePlan::Piece* AudioTakePlan::result() const
{
    for (const Piece& piece : pieces)
        if (piece.isResult) return &piece;
    return nullptr;
}

AudioTakePlan AudioTakePlan::compute(const Input& input)
{
    AudioTakePlan plan;
    const double L = input.left;
    const double R = input.right;
    const double C = R - L;
    const bool cycleOn = input.cycleActive && C > 0.0;
    plan.cycle = cycleOn ? C : 0.0;

    double P = input.punchIn;
    double Q = input.punchOut;
    if (cycleOn)
    {
        // With a cycle from 10 to 14, a recording from 19 to 25 has k = 2 and becomes 11 to 17. A
        // punch-in before the cycle is not moved.
        const double k = std::trunc((P - L) / C);
        if (k > 0.0)
        {
            P -= k * C;
            Q -= k * C;
        }
    }
    const double F = P - input.preRecord;
    P = std::max(F, P);
    // With the file starting at 9, a punch-out at 17 and 7.5 s in the clip, the end moves to 16.5.
    if (Q - F - input.clipLength >= kFileEndTolerance) Q = F + input.clipLength;
    plan.punchIn = P;
    plan.punchOut = Q;
    plan.fileStart = F;

    if (input.cancelled || P > Q || !input.hasFrames) return plan;
    // Even with the cycle on, a recording that ends at or before the right locator is a single
    // event.
    if (!cycleOn || !(P < R && R < Q))
    {
        plan.kind = kLinear;
        Piece piece;
        piece.start = P;
        piece.fileOffset = P - F;
        piece.length = Q - P;
        piece.usesRecordEvent = true;
        piece.isResult = true;
        plan.pieces.push_back(piece);
        return plan;
    }

    plan.kind = kCycle;
    // From here on `rest` is the time still to be cut and `base` the file position where the next
    // lap begins.
    double rest = Q - P;
    double base = L - F;
    int32 takes = 0;
    bool eventUsed = false;
    if (L > P)
    {
        // Recording began before the cycle: that part is the result.
        Piece piece;
        piece.start = P;
        piece.fileOffset = P - F;
        piece.length = L - P;
        piece.usesRecordEvent = true;
        piece.isResult = true;
        plan.pieces.push_back(piece);
        eventUsed = true;
        rest = Q - L;
    }
    else if (P > L)
    {
        const double first = R - P;
        rest -= first;
        base = R - F;
        if (rest >= C)
        {
            // P - L is what the first lap lacks: a punch-in 0.6 s into the cycle keeps the
            // shortened lap as take 1, one 1.5 s in leaves it out.
            if (input.cycleMode != kKeepLast && P - L < kDroppedFirstLap)
            {
                Piece piece;
                piece.start = P;
                piece.fileOffset = P - F;
                piece.length = R - P;
                piece.takeNumber = 1;
                piece.usesRecordEvent = true;
                plan.pieces.push_back(piece);
                eventUsed = true;
                takes = 1;
            }
        }
        else
        {
            // For 11 to 17 in a cycle from 10 to 14, this gives 11 to 14 and, one lane up, 10 to
            // 13.
            Piece piece;
            piece.start = P;
            piece.fileOffset = P - F;
            piece.length = R - P;
            piece.usesRecordEvent = true;
            plan.pieces.push_back(piece);
            eventUsed = true;
            if (rest > 0.0)
            {
                Piece second;
                second.start = L;
                second.fileOffset = base;
                second.length = rest;
                second.laneStep = 1;
                plan.pieces.push_back(second);
            }
            rest = 0.0;
        }
    }
    else
    {
        rest = Q - L;
    }

    if (rest <= 0.0) return plan;
    if (input.cycleMode == kKeepLast)
    {
        // A rest of 13 s over a 4 s cycle gives three regions and an event over the third lap; the
        // last second is not shown.
        const int32 laps = static_cast<int32>(std::trunc(rest / C));
        if (laps > 1)
            for (int32 n = takes + 1; n <= laps; ++n)
            {
                plan.regions.push_back({n, base, C});
                if (n < laps) base += C;
            }
        Piece piece;
        piece.start = L;
        piece.fileOffset = base;
        piece.length = std::min(C, rest);
        piece.takeNumber = laps > 1 ? laps : 0;
        piece.usesRecordEvent = !eventUsed;
        plan.pieces.push_back(piece);
        return plan;
    }

    const size_t firstTake = plan.pieces.size();
    int32 lane = takes;
    while (rest > 0.0)
    {
        Piece piece;
        piece.length = std::min(C, rest);
        piece.usesRecordEvent = !eventUsed;
        eventUsed = true;
        piece.takeNumber = ++takes;
        piece.start = L;
        piece.fileOffset = base;
        piece.laneStep = lane++;
        plan.pieces.push_back(piece);
        rest -= piece.length;
        base += piece.length;
        // Tested after the push, so the first take stays however short it is. With a 4 s cycle the
        // limit is 2.8 s: 11 s give takes of 4, 4 and 3 s, 10 s give only two.
        if (rest < kLastLapShare * C) break;
    }
    // A single take needs no number.
    if (takes == 1 && plan.pieces.size() > firstTake) plan.pieces.back().takeNumber = 0;
    return plan;
}
