#include "model/quantize/mgridquantize.h"

#include "base/archive/fattributes.h"
#include "transport/time/isignaturetrack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

CM_IMPLEMENT_ABSTRACT_CLASS(MMidiQuantize, CmObject, 0);
CM_IMPLEMENT_CLASS(MGridQuantize, MMidiQuantize, 1);

namespace
{

// Quarter notes in a whole note of each type.
double typeFactor(int16 type)
{
    switch (type)
    {
    case MGridQuantize::kTriplet:
        return 8.0 / 3.0;
    case MGridQuantize::kDotted:
        return 6.0;
    default:
        return 4.0;
    }
}

} // namespace

double MGridQuantize::getStep() const
{
    double step = 480.0 * typeFactor(type) / std::ldexp(1.0, grid);
    if (tuplet > 1) step /= tuplet;
    return step;
}

double MGridQuantize::swingShift() const
{
    if (swing <= 0.0 || type != kStraight || tuplet > 1) return 0.0;
    return swing * (2.0 * 480.0 * 8.0 / 3.0 / std::ldexp(1.0, grid) - getStep());
}

double MGridQuantize::quantize(double position, Veltraxon::ISignatureTrack* signature, int32 mode,
                               double /*origin*/)
{
    if (!(position >= 0.0)) return 0.0;
    const double step = getStep();
    double barStart = 0.0;
    double barLength = 0.0;
    if (signature)
    {
        const int64 whole = position >= 9.2233720368547758e18 ? std::numeric_limits<int64>::max()
                                                              : static_cast<int64>(position);
        Veltraxon::BarBeatPosition bar;
        if (signature->getBarInfo(static_cast<double>(whole), bar))
        {
            barStart = static_cast<double>(bar.barStart);
            barLength = static_cast<double>(bar.barEnd - bar.barStart);
        }
    }
    // Without a usable bar the grid runs on from the position's own step.
    if (!(barLength > 0.0))
    {
        barStart = std::floor(position / step) * step;
        barLength = step;
    }
    if (!(step > 0.0)) return position;

    const double offset = position - barStart;
    double previous = 0.0;
    double current = 0.0;
    int64 k = 1;
    for (;; ++k)
    {
        current = std::min(barLength, static_cast<double>(k) * step);
        if (offset >= previous && current > offset) break;
        if (current >= barLength)
        {
            // Past the bar's end (a signature answered a bar that does not hold
            // the position): the end is the last point.
            break;
        }
        previous = current;
    }
    int64 index = k;
    double chosen = current;
    if (mode == 1 || (mode != 2 && !(current - offset < offset - previous)))
    {
        chosen = previous;
        index = k - 1;
    }
    double result = barStart + chosen;
    if ((index & 1) != 0) result += swingShift();
    if (maxDiff > 0.0 && mode != 1 && mode != 2 && std::fabs(result - position) > step * maxDiff)
        return position;
    return result;
}

bool MGridQuantize::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("MGridQuantize")) return false;
    const auto& q = *static_cast<const MGridQuantize*>(other);
    return grid == q.grid && type == q.type && swing == q.swing && maxDiff == q.maxDiff && tuplet == q.tuplet;
}

bool MGridQuantize::storeAttributes(FAttributes& list)
{
    list.setInt("Grid", grid);
    list.setInt("Type", type);
    list.setFloat("Swing", swing);
    if (maxDiff != 0.0) list.setFloat("MaxDiff", maxDiff);
    if (tuplet != 1) list.setInt("Tuplet", tuplet);
    if (moveCC) list.setInt("Move CC", 1);
    list.setInt("Unquantized", unquantized ? 1 : 0);
    list.setInt("Legato", legato);
    return true;
}

bool MGridQuantize::restoreAttributes(FAttributes& list)
{
    list.getInt16("Grid", grid);
    list.getInt16("Type", type);
    swing = 0.0;
    list.getFloat("Swing", swing);
    maxDiff = 0.0;
    list.getFloat("MaxDiff", maxDiff);
    tuplet = 1;
    list.getInt16("Tuplet", tuplet);
    moveCC = false;
    list.getBool("Move CC", moveCC);
    unquantized = false;
    list.getBool("Unquantized", unquantized);
    int16 stored = 50;
    list.getInt16("Legato", stored);
    legato = stored;
    return true;
}

namespace
{
std::atomic<MGridQuantize::CurrentSource> gGridQuantizeSource{nullptr};
} // namespace

MGridQuantize::CurrentSource MGridQuantize::setCurrentSource(CurrentSource source)
{
    return gGridQuantizeSource.exchange(source);
}

MGridQuantize* MGridQuantize::getCurrent()
{
    CurrentSource source = gGridQuantizeSource.load();
    return source ? source() : nullptr;
}
