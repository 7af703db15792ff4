#include "transport/tempo/tlocaltempotrack.h"

#include <cmath>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(TTempoTab, CmObject, 0);
CM_IMPLEMENT_CLASS(TLocalTempoTrack, CmObject, 0);

namespace
{

constexpr double kTicks = 480.0;

double roundToThousandth(double ticks)
{
    return std::floor(ticks * 1000.0 + 0.5) / 1000.0;
}

// The line tempo(x) = b + k x / 480 through the tempi of c and n. False when
// the two points share a position (no line exists; the caller treats the
// segment as a jump).
bool rampLine(const TTempoTab& c, const TTempoTab& n, double& k, double& b)
{
    if (!(n.position > c.position)) return false;
    const double startBpm = 60.0 / c.secondsPerQuarter;
    const double endBpm = 60.0 / n.secondsPerQuarter;
    k = (endBpm - startBpm) * kTicks / (n.position - c.position);
    b = startBpm - k * c.position / kTicks;
    return true;
}

} // namespace

int32 TTempoTab::compare(const CmObject* other) const
{
    if (!other || !other->isA("TTempoTab")) return CmObject::compare(other);
    const auto* tab = static_cast<const TTempoTab*>(other);
    if (time == tab->time && position == tab->position && secondsPerQuarter == tab->secondsPerQuarter &&
        type == tab->type)
        return 0;
    return position > tab->position ? 1 : -1;
}

TLocalTempoTrack::TLocalTempoTrack()
{
    points.ownership = 1;
}

TLocalTempoTrack::TLocalTempoTrack(const TLocalTempoTrack& other)
    : CmObject(other), ITempoTrack(), fixed(other.fixed.load()), tempo(other.tempo.load())
{
    points.ownership = 1;
    for (int32 i = 0; i < other.points.count(); ++i)
        if (CmObject* tab = other.points.at(i)) points.add(tab->clone());
}

TLocalTempoTrack::~TLocalTempoTrack() = default;

tresult TLocalTempoTrack::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, ITempoTrack::iid))
    {
        addRef();
        *obj = static_cast<ITempoTrack*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

void TLocalTempoTrack::setTempo(float bpm)
{
    if (bpm != 0.0f) tempo.store(bpm, std::memory_order_relaxed);
}

float TLocalTempoTrack::getTempo(double /*ppq*/)
{
    return tempo.load(std::memory_order_relaxed);
}

float TLocalTempoTrack::getTempoAtTime(double /*seconds*/)
{
    return tempo.load(std::memory_order_relaxed);
}

bool TLocalTempoTrack::hasTempoChanges() const
{
    return points.count() > 1;
}

void TLocalTempoTrack::addTab(TTempoTab* tab)
{
    if (tab) points.addSorted(tab);
}

const TTempoTab* TLocalTempoTrack::tabAt(int32 index) const
{
    return static_cast<const TTempoTab*>(points.at(index));
}

int32 TLocalTempoTrack::findSegment(double value, bool byTicks) const
{
    const int32 count = points.count();
    for (int32 i = 0; i < count; ++i)
    {
        const TTempoTab* c = tabAt(i);
        if ((byTicks ? c->position : c->time) > value) continue;
        if (i + 1 == count) return i;
        const TTempoTab* n = tabAt(i + 1);
        if ((byTicks ? n->position : n->time) > value) return i;
    }
    return -1;
}

double TLocalTempoTrack::secondsToPpq(double seconds)
{
    const double fixedSecondsPerQuarter = 60.0 / tempo.load(std::memory_order_relaxed);
    const int32 index =
        fixed.load(std::memory_order_relaxed) || seconds <= 0.0 ? -1 : findSegment(seconds, false);
    if (index < 0) return seconds / fixedSecondsPerQuarter * kTicks;

    const TTempoTab& c = *tabAt(index);
    if (index + 1 == points.count()) return (seconds - c.time) / c.secondsPerQuarter * kTicks + c.position;

    const TTempoTab& n = *tabAt(index + 1);
    double ticks;
    double k = 0.0;
    double b = 0.0;
    if (n.type == TTempoTab::kJump || (n.type == TTempoTab::kRamp && !rampLine(c, n, k, b)))
        ticks = (seconds - c.time) / c.secondsPerQuarter * kTicks + c.position;
    else if (n.type == TTempoTab::kRamp && k == 0.0)
        ticks = b * kTicks * (seconds - c.time) / 60.0 + c.position;
    else if (n.type == TTempoTab::kRamp)
        ticks = (std::exp((seconds - c.time) * k / 60.0 + std::log(k / kTicks * c.position + b)) - b) /
                (k / kTicks);
    else
        ticks = seconds / 120.0 * kTicks;
    return roundToThousandth(ticks);
}

double TLocalTempoTrack::ppqToSeconds(double ppq)
{
    const double fixedSecondsPerQuarter = 60.0 / tempo.load(std::memory_order_relaxed);
    const int32 index = fixed.load(std::memory_order_relaxed) || ppq < 0.0 ? -1 : findSegment(ppq, true);
    if (index < 0) return fixedSecondsPerQuarter * ppq / kTicks;

    const TTempoTab& c = *tabAt(index);
    if (index + 1 == points.count()) return (ppq - c.position) * c.secondsPerQuarter / kTicks + c.time;

    const TTempoTab& n = *tabAt(index + 1);
    double k = 0.0;
    double b = 0.0;
    if (n.type == TTempoTab::kJump || (n.type == TTempoTab::kRamp && !rampLine(c, n, k, b)))
        return (ppq - c.position) * c.secondsPerQuarter / kTicks + c.time;
    if (n.type == TTempoTab::kRamp && k == 0.0) return (60.0 / b) * (ppq - c.position) / kTicks + c.time;
    if (n.type == TTempoTab::kRamp)
        return (std::log(ppq * k / kTicks + b) - std::log(b + k / kTicks * c.position)) * (60.0 / k) + c.time;
    return ppq / kTicks * 120.0;
}
