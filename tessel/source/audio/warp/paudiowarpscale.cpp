/*
 * Maps between sample positions of the audio and their warped places in the clip's time, through a
 * list of tabs that each pair the two. warp() and unwarp() convert from the context's units,
 * interpolate between neighbouring tabs and convert back; mapPosition() and unmapPosition() work
 * on the raw tab values and extend the outer lines instead of stopping there. The tabs have to
 * stay in order of position, because warp() searches by halving: the insert methods place each tab
 * accordingly, and refresh() restores the order after positions were changed in place. The scaling
 * methods rewrite the tabs when rate or tempo changes.
 */
#include "audio/warp/paudiowarpscale.h"

#include "audio/events/paudioclip.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(PWarpTab, CmObject, 0);
CM_IMPLEMENT_CLASS(PAudioWarpScale, TWarpScale, 0);

namespace
{

// Used when no clip owns the scale, and for sample positions also when the project or transport
// gives no rate above zero.
constexpr double kWarpScaleUnownedRate = 44100.0;

// The owner can be any object, or none; null tells the callers to fall back to another rate or
// domain.
PAudioClip* warpScaleClip(CmObject* owner)
{
    return owner && owner->isA("PAudioClip") ? static_cast<PAudioClip*>(owner) : nullptr;
}

// The line through tabs a and b at `x`, reading (key, value) pairs; a's
// value when b's key is not greater.
double warpScaleLine(double x, double keyA, double valueA, double keyB, double valueB)
{
    // Guards the division, which matters for unwarp, where the keys are warped values and two tabs
    // may share one.
    if (!(keyB > keyA)) return valueA;
    return valueA + (x - keyA) * (valueB - valueA) / (keyB - keyA);
}

// The map of `warp` (keys are positions) and `unwarp` (keys are warped
// values): one tab answers its value, two a line, more hold the last value
// after the last key and answer 0 before the first.
template <class Key, class Value>
double warpScaleLookup(const CmArray& tabs, double x, Key key, Value value)
{
    const int32 n = tabs.count();
    auto tab = [&](int32 i) { return static_cast<const PWarpTab*>(tabs.at(i)); };
    if (n == 1) return value(tab(0));
    // Two tabs are not clamped: the line runs on past both. With (100, 50) and (200, 100), 150
    // gives 75 and 300 gives 150.
    if (n == 2) return warpScaleLine(x, key(tab(0)), value(tab(0)), key(tab(1)), value(tab(1)));
    // Handled first so that the walk below has a tab i + 1 to draw its line to.
    if (x >= key(tab(n - 1))) return value(tab(n - 1));
    for (int32 i = n - 2; i >= 0; --i)
    {
        const PWarpTab* a = tab(i);
        if (x == key(a)) return value(a);
        if (x > key(a)) return warpScaleLine(x, key(a), value(a), key(tab(i + 1)), value(tab(i + 1)));
    }
    return 0.0;
}

} // namespace

// ---------------------------------------------------------------------------
// PWarpTab

int32 PWarpTab::compare(const CmObject* other) const
{
    const auto* that = static_cast<const PWarpTab*>(other);
    if (position == that->position && warped == that->warped) return 0;
    return position > that->position ? 1 : -1;
}

// The order, position before warped, is the stored format and has to match writeBinary.
bool PWarpTab::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const bool read = stream->readDouble(position) && stream->readDouble(warped);
    return read && archive.getError() == 0;
}

bool PWarpTab::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const bool written = stream->writeDouble(position) && stream->writeDouble(warped);
    return written && archive.getError() == 0;
}

bool PWarpTab::storeAttributes(FAttributes& list)
{
    list.setFloat("Position", position);
    list.setFloat("Warped", warped);
    return true;
}

bool PWarpTab::restoreAttributes(FAttributes& list)
{
    list.getFloat("Position", position);
    list.getFloat("Warped", warped);
    return true;
}

// ---------------------------------------------------------------------------
// PAudioWarpScale

PAudioWarpScale::PAudioWarpScale(CmObject* owner) : owner(owner), tabs(0, 10)
{
    // The class releases only tabs the list did not take; those it holds are left to the list,
    // hence the defaulted destructor.
    tabs.ownership = 1;
}

// Each tab is duplicated, so changing one scale leaves the other alone. The owner pointer is
// shared, so both measure in the same clip's domains.
PAudioWarpScale::PAudioWarpScale(const PAudioWarpScale& other)
    : TWarpScale(other), owner(other.owner), tabs(0, 10)
{
    tabs.ownership = 1;
    for (int32 i = 0; i < other.getTabCount(); ++i)
        tabs.add(new PWarpTab(*other.tabAt(i)));
}

PAudioWarpScale::~PAudioWarpScale() = default;

bool PAudioWarpScale::storeAttributes(FAttributes& list)
{
    for (int32 i = 0; i < getTabCount(); ++i)
        if (!list.queueObjectState("WarpTab", tabAt(i), true)) return false;
    return true;
}

// Restored tabs join the ones already held, since nothing is cleared first. A tab that cannot be
// restored ends the loop, and those before it are kept.
bool PAudioWarpScale::restoreAttributes(FAttributes& list)
{
    const int32 stored = list.getListCount("WarpTab");
    for (int32 i = 0; i < stored; ++i)
    {
        auto* tab = new PWarpTab;
        if (!list.restoreNextObject("WarpTab", tab))
        {
            tab->releaseRef();
            break;
        }
        insertReadTab(tab);
    }
    return true;
}

bool PAudioWarpScale::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(getTabCount())) return false;
    for (int32 i = 0; i < getTabCount(); ++i)
        if (!tabAt(i)->writeBinary(archive)) return false;
    return archive.getError() == 0;
}

bool PAudioWarpScale::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 count = 0;
    if (!stream || !stream->readInt32(count)) return false;
    // Another class version is refused after the count is read but before a tab is made, so the
    // scale stays as it was.
    if (archive.getClassVersion("PAudioWarpScale") != 0) return false;
    // The count is not trusted: tabs are made one at a time as they are read.
    for (int32 i = 0; i < count; ++i)
    {
        auto* tab = new PWarpTab;
        const bool read = tab->readBinary(archive);
        // insertReadTab takes over the reference whether or not it keeps the tab, so the return
        // below has nothing to release.
        insertReadTab(tab);
        if (!read) return false;
    }
    return archive.getError() == 0;
}

// Compares tab by tab in list order with exact values; the owner does not count.
bool PAudioWarpScale::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PAudioWarpScale")) return false;
    const auto* that = static_cast<const PAudioWarpScale*>(other);
    if (that->getTabCount() != getTabCount()) return false;
    for (int32 i = 0; i < getTabCount(); ++i)
        if (tabAt(i)->position != that->tabAt(i)->position || tabAt(i)->warped != that->tabAt(i)->warped)
            return false;
    return true;
}

TTimeDomain PAudioWarpScale::getSampleDomain() const
{
    double rate = 0.0;
    PAudioClip* clip = warpScaleClip(owner);
    // The transport is asked only when there is no project. A project whose rate is not above zero
    // leads to the fallback rate, not to the transport.
    if (MRoot* project = clip ? clip->getRoot() : nullptr)
        rate = project->getSampleRate();
    else if (TGTransport* transport = TGTransport::getGlobal())
        rate = transport->getSampleRate();
    return TTimeDomain(TTimeDomain::kSamples, rate > 0.0 ? rate : kWarpScaleUnownedRate);
}

TTimeDomain PAudioWarpScale::getClipDomain() const
{
    if (PAudioClip* clip = warpScaleClip(owner)) return clip->getDomain();
    return TTimeDomain(TTimeDomain::kSamples, kWarpScaleUnownedRate);
}

double PAudioWarpScale::warp(double value, const TWarpContext* context) const
{
    if (tabs.isEmpty()) return value;
    // Without a context the value is already a sample position, and the result stays in the clip's
    // units.
    const double p = context ? context->fromContext(getSampleDomain(), value) : value;
    // Positions are in order, so the last tab at or before p is found by
    // halving; the walk of the lookup then starts there.
    const int32 n = getTabCount();
    double w = 0.0;
    // The lookup covers the ends: short lists, values from the last tab on, and values before the
    // first. The negated test also sends not-a-number there, which would break the halving's
    // invariant.
    if (n <= 2 || p >= tabAt(n - 1)->position || !(p >= tabAt(0)->position))
        w = warpScaleLookup(
            tabs, p, [](const PWarpTab* t) { return t->position; },
            [](const PWarpTab* t) { return t->warped; });
    else
    {
        int32 low = 0;
        int32 high = n - 1; // tabAt(low)->position <= p < tabAt(high)->position
        while (high - low > 1)
        {
            // With tabs at 0, 100, 200, 400 and p = 250, low goes 0, 1, 2 while high stays 3, so
            // the line runs from 200 to 400. Of tabs sharing a position, the last one is found.
            const int32 middle = low + (high - low) / 2;
            if (tabAt(middle)->position <= p)
                low = middle;
            else
                high = middle;
        }
        const PWarpTab* a = tabAt(low);
        w = p == a->position
                ? a->warped
                : warpScaleLine(p, a->position, a->warped, tabAt(low + 1)->position, tabAt(low + 1)->warped);
    }
    return context ? context->toContext(getClipDomain(), w) : w;
}

// The reverse of warp, but by a plain walk: only positions are kept in order, so halving over
// warped values could miss the right stretch.
double PAudioWarpScale::unwarp(double value, const TWarpContext* context) const
{
    if (tabs.isEmpty()) return value;
    const double w = context ? context->fromContext(getClipDomain(), value) : value;
    const double p = warpScaleLookup(
        tabs, w, [](const PWarpTab* t) { return t->warped; }, [](const PWarpTab* t) { return t->position; });
    return context ? context->toContext(getSampleDomain(), p) : p;
}

// A position holds one tab here: with a tab (100, 50), adding (100, 60) changes its warped value
// to 60 and returns its index. Values that are not finite give -1.
int32 PAudioWarpScale::addTab(double position, double warped)
{
    if (!std::isfinite(position) || !std::isfinite(warped)) return -1;
    const int32 existing = tabIndexAt(position);
    if (existing >= 0)
    {
        tabAt(existing)->warped = warped;
        return existing;
    }
    auto* tab = new PWarpTab(position, warped);
    insertTab(tab);
    return indexOfTab(tab);
}

// Takes over the caller's reference and releases it on refusal, even when the tab is already
// listed, so the caller has to pass a reference of its own.
bool PAudioWarpScale::insertTab(PWarpTab* tab)
{
    if (!tab) return false;
    if (indexOfTab(tab) >= 0 || !std::isfinite(tab->position) || !std::isfinite(tab->warped))
    {
        tab->releaseRef();
        return false;
    }
    if (tabs.addSorted(tab)) return true;
    tab->releaseRef();
    return false;
}

bool PAudioWarpScale::insertReadTab(PWarpTab* tab)
{
    if (!tab) return false;
    if (indexOfTab(tab) >= 0 || !std::isfinite(tab->position) || !std::isfinite(tab->warped))
    {
        tab->releaseRef();
        return false;
    }
    // Walks back from the end past greater positions only, so tabs stored in order are appended at
    // once and equal positions keep their stored order. Into 0, 100, 300 a tab at 200 goes in at
    // index 2.
    int32 index = getTabCount();
    while (index > 0 && tabAt(index - 1)->position > tab->position)
        --index;
    if (tabs.insertAt(index, tab)) return true;
    tab->releaseRef();
    return false;
}

// Finds the tab by identity, not by value; null or a tab not listed becomes index -1, which
// removeTabAt refuses.
bool PAudioWarpScale::removeTab(PWarpTab* tab)
{
    return removeTabAt(indexOfTab(tab));
}

bool PAudioWarpScale::removeTabAt(int32 index)
{
    if (index < 0 || index >= getTabCount()) return false;
    return tabs.removeAt(index);
}

PWarpTab* PAudioWarpScale::getTab(int32 index) const
{
    return index < 0 || index >= getTabCount() ? nullptr : tabAt(index);
}

int32 PAudioWarpScale::indexOfTab(const PWarpTab* tab) const
{
    return tab ? tabs.indexOfIdentical(tab) : -1;
}

// The match is exact, with no tolerance, and the first of equal positions wins.
int32 PAudioWarpScale::tabIndexAt(double position) const
{
    for (int32 i = 0; i < getTabCount(); ++i)
        if (tabAt(i)->position == position) return i;
    return -1;
}

// A tie goes to the left tab: between 100 and 200, 150 picks 100. The answer is also 0 for an
// empty list, so check the count before using it as an index.
int32 PAudioWarpScale::findNearestTab(double x) const
{
    const int32 n = getTabCount();
    if (n < 2) return 0;
    if (x >= tabAt(n - 1)->position) return n - 1;
    for (int32 i = n - 2; i >= 0; --i)
    {
        const double left = tabAt(i)->position;
        const double right = tabAt(i + 1)->position;
        if (left <= x && x < right) return x - left <= right - x ? i : i + 1;
    }
    return 0;
}

// An index out of range gives 0, which a real tab may hold too.
double PAudioWarpScale::warpedPositionOf(int32 index) const
{
    const PWarpTab* tab = getTab(index);
    return tab ? tab->warped : 0.0;
}

// Unlike warp, goes on along the first or last line outside the tabs, and a single tab shifts by
// its own distance. With (0, 0), (100, 200), (200, 250), position 300 gives 200 + 200 * 50 / 100 =
// 300, where warp holds 250; -50 gives -100.
double PAudioWarpScale::mapPosition(double position) const
{
    const int32 n = getTabCount();
    if (n == 0) return position;
    if (n == 1) return position - tabAt(0)->position + tabAt(0)->warped;
    int32 right = 1;
    while (right + 1 < n && tabAt(right)->position < position)
        ++right;
    const PWarpTab* a = tabAt(right - 1);
    const PWarpTab* b = tabAt(right);
    const double span = b->position - a->position;
    if (span == 0.0) return a->warped;
    return a->warped + (position - a->position) * (b->warped - a->warped) / span;
}

double PAudioWarpScale::unmapPosition(double warped) const
{
    const int32 n = getTabCount();
    if (n == 0) return warped;
    if (n == 1) return warped - tabAt(0)->warped + tabAt(0)->position;
    int32 right = 1;
    while (right + 1 < n && tabAt(right)->warped < warped)
        ++right;
    const PWarpTab* a = tabAt(right - 1);
    const PWarpTab* b = tabAt(right);
    const double span = b->warped - a->warped;
    // On a flat stretch many positions share one warped value; the left tab's position is the
    // answer.
    if (span == 0.0) return a->position;
    return a->position + (warped - a->warped) * (b->position - a->position) / span;
}

void PAudioWarpScale::refresh()
{
    // By position alone, stable: a strict weak order, unlike `compare`.
    const int32 n = getTabCount();
    // An insertion sort by neighbour swaps, cheap when few tabs are out of place. Positions 0,
    // 300, 100 need one swap.
    for (int32 i = 1; i < n; ++i)
        for (int32 j = i; j > 0 && tabAt(j)->position < tabAt(j - 1)->position; --j)
            tabs.swap(j, j - 1);
}

// The factor has to be above zero, or the order of positions is lost. Musical warped values do not
// depend on the sample rate and stay: factor 2 turns (100, 50) into (200, 100) in a linear clip,
// but into (200, 50) in a musical one.
void PAudioWarpScale::scaleForRateChange(float factor)
{
    const bool linear = !getClipDomain().isMusical();
    for (int32 i = 0; i < getTabCount(); ++i)
    {
        tabAt(i)->position *= factor;
        if (linear) tabAt(i)->warped *= factor;
    }
}

// Changes nothing for a linear clip. From tempo 120 to 150 the ratio is 1.25, so a warped 960
// becomes 1200 and still marks the same moment of the audio.
void PAudioWarpScale::scaleForTempoChange(float oldTempo, float newTempo)
{
    if (!getClipDomain().isMusical() || !(oldTempo > 0.0f) || !(newTempo > 0.0f)) return;
    const float ratio = newTempo / oldTempo;
    for (int32 i = 0; i < getTabCount(); ++i)
        tabAt(i)->warped *= ratio;
}

// Only positions move, so the slope between tabs changes with the factor, which has to stay above
// zero to keep the order.
void PAudioWarpScale::scaleBy(double factor)
{
    for (int32 i = 0; i < getTabCount(); ++i)
        tabAt(i)->position *= factor;
}

void PAudioWarpScale::retime(double oldTempo, double newTempo)
{
    // Musical positions of the same audio grow with the tempo.
    if (oldTempo <= 0.0 || newTempo <= 0.0) return;
    // Applies whatever the clip's domain is, unlike scaleForTempoChange, so the caller has to know
    // that the warped values are musical.
    for (int32 i = 0; i < getTabCount(); ++i)
        tabAt(i)->warped *= newTempo / oldTempo;
}

namespace
{

// `value` counted in `from` relative to the context's start, counted in `to`
// relative to it.
double warpScaleRelative(const TWarpContext& context, const TTimeDomain& from, const TTimeDomain& to,
                         double value)
{
    const TTime& start = context.getStart();
    // A length can convert differently depending on where it lies, so both ends are converted as
    // absolute times and subtracted. From 44100 to 88200 Hz with the start at 1 s, 100 becomes
    // 44200, then 88400, less 88200 = 200.
    const double absolute = start.convertTo(from) + value;
    return TTimeDomain::convert(from, to, absolute) - start.convertTo(to);
}

} // namespace

// This pair converts the warped side of the tabs, counted in the clip's domain.
double PAudioWarpScale::clipToContext(double value, const TWarpContext& context) const
{
    return warpScaleRelative(context, getClipDomain(), context.getDomain(), value);
}

double PAudioWarpScale::contextToClip(double value, const TWarpContext& context) const
{
    return warpScaleRelative(context, context.getDomain(), getClipDomain(), value);
}

// This pair converts the position side, counted in samples; mixing it with the clip pair goes
// wrong as soon as the clip is musical.
double PAudioWarpScale::samplesToContext(double value, const TWarpContext& context) const
{
    return warpScaleRelative(context, getSampleDomain(), context.getDomain(), value);
}

double PAudioWarpScale::contextToSamples(double value, const TWarpContext& context) const
{
    return warpScaleRelative(context, context.getDomain(), getSampleDomain(), value);
}
