/*
 * Maps running time to project time by subtracting an offset, and folds or skips at the locators
 * when the cycle is on. A reset takes the transport's state, fixes the offset and picks the mode;
 * getSlices and toProjectTime then work from that state alone. Both convert locators and offset
 * into the caller's domain at each call, so the stored times may be in another domain.
 */
#include "transport/transformer/tcycletransformer.h"

#include "transport/transport/tgtransport.h"

#include <cmath>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(TCycleTransformer, CmObject, 0);

namespace
{

// Locators closer than this never loop.
constexpr double kShortestCycle = 0.05;

void append(TProjectSlices& slices, double start, double end, double offset, double rangeEnd, int32 flags)
{
    TProjectSlice slice(start, end, offset);
    slice.rangeEnd = rangeEnd;
    slice.flags = flags;
    slices.add(slice);
}

} // namespace

TCycleTransformer::TCycleTransformer(const TCycleTransformer& other)
    : CmObject(other), IEternalTransformer(), mode(other.mode), cycleOn(other.cycleOn), left(other.left),
      right(other.right), resetPosition(other.resetPosition), offset(other.offset),
      changeCount(other.changeCount)
{
}

// The pointer handed out carries a reference that the caller must release.
tresult TCycleTransformer::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, IEternalTransformer::iid))
    {
        addRef();
        *obj = static_cast<IEternalTransformer*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

tresult TCycleTransformer::reset(bool force)
{
    TGTransport* transport = TGTransport::getGlobal();
    // Without a transport the previous base stays in force.
    if (!transport) return kResultFalse;
    Base base;
    base.left = transport->getLeftLocator();
    base.right = transport->getRightLocator();
    base.runningTime = transport->getCursorTime();
    base.position = transport->getPositionSeconds();
    base.cycleOn = transport->isCycleOn();
    reset(base, force);
    return kResultOk;
}

void TCycleTransformer::reset(const Base& base, bool force)
{
    // Compared before the members are overwritten below. An unforced reset with equal locators and
    // switch keeps the offset, so the running mapping goes on without a break.
    const bool same = base.left == left && base.right == right && base.cycleOn == cycleOn;
    if (force || !same)
    {
        // Running time 100 at position 4 gives an offset of 96, so running time 101 maps to 5.
        offset = TTime(TTimeDomain::secondsDomain, base.runningTime - base.position);
        ++changeCount;
        cycleOn = base.cycleOn;
    }
    resetPosition = TTime(TTimeDomain::secondsDomain, base.position);
    left = base.left;
    right = base.right;

    mode = kNoCycle;
    const double length = right - left;
    if (cycleOn && std::fabs(length) > kShortestCycle)
    {
        // A start at or past the right locator does not loop; the position runs on.
        if (length > 0.0 && resetPosition < right)
            mode = kLoop;
        else if (length < 0.0)
            mode = kReversed;
    }
}

// Loop example with L = 4, R = 8 and offset 0: running 6 to 14 gives 6 to 8 at offset 0, 4 to 8 at
// offset 4 and 4 to 6 at offset 8. Each offset grows by one cycle, so runningEnd stays continuous.
bool TCycleTransformer::getSlices(double from, double to, const TTimeDomain& domain, TProjectSlices& slices)
{
    const double L = left.convertTo(domain);
    const double R = right.convertTo(domain);
    double off = offset.convertTo(domain);
    const double len = to - from;
    const double cyc = R - L;
    double s = from - off;
    double e = s + len;

    if (mode == kLoop)
    {
        if (R <= s)
        {
            // Fold the start into the loop.
            const double folded = std::fmod(s - L, cyc) + L;
            e = folded + len;
            off = off + s - folded;
            s = folded;
        }
        // An end exactly on R is left to the last slice below. The mode guarantees a positive
        // cycle length, so the loop ends.
        while (e > R)
        {
            append(slices, s, R, off, R,
                   TProjectSlice::kEndsLoop | (s == L ? int32(TProjectSlice::kStartsLoop) : 0));
            off += cyc;
            s = L;
            e -= cyc;
        }
    }
    else if (mode == kReversed)
    {
        // With L = 10 and R = 6, running 5 to 8 gives 5 to 6, then 10 to 12 at offset -4.
        if (s < R && e > R)
        {
            append(slices, s, R, off, R, TProjectSlice::kEndsLoop);
            e = L + len - (R - s);
            off += cyc;
            s = L;
        }
        else if (!(s < R) && resetPosition.convertTo(domain) < R)
        {
            // The jump lies before this interval, so all of it is shifted past the skipped range.
            // The end is computed first because it needs the old start.
            e = len + s - cyc;
            off += cyc;
            s = s - cyc;
        }
    }

    TProjectSlice last(s, e, off);
    if (mode == kLoop) last.rangeEnd = R;
    // Exact comparison works after a wrap, since the start was assigned from L itself.
    if (cycleOn)
    {
        if (last.projectStart == L) last.flags |= TProjectSlice::kStartsLoop;
        if (last.projectEnd == R) last.flags |= TProjectSlice::kEndsLoop;
    }
    slices.add(last);
    return true;
}

double TCycleTransformer::toProjectTime(double time, const TTimeDomain& domain)
{
    const double L = left.convertTo(domain);
    const double R = right.convertTo(domain);
    double p = time - offset.convertTo(domain);
    if (mode == kLoop && p >= R)
    {
        const double f = std::fmod(p - L, R - L);
        // A whole number of cycles answers the right locator, not the left: with L = 4 and R = 8,
        // both 8 and 12 give 8, while 13 gives 5.
        p = std::fabs(f) < 1e-6 ? R : f + L;
    }
    else if (mode == kReversed && p >= R)
    {
        if (resetPosition.convertTo(domain) < R) p = p - (R - L);
    }
    if (domain.getType() == TTimeDomain::kSamples) p = std::floor(p + 0.5);
    return p;
}
