/*
 * Converts between tick positions and seconds over a tempo that jumps or ramps, and rebuilds the
 * tables this needs. recompute walks the tempo events once, accumulates their start times and
 * hands the finished map to publish, which swaps it in for readers. A conversion first finds the
 * governing event a by binary search, then looks at the function of event a + 1, because the later
 * event of a pair says how the tempo reaches it. The searches rely on positions and start times in
 * ascending order and on the four vectors having equal length.
 */
#include "model/tempo/mtempotracknode.h"

#include "model/tempo/mtempoevent.h"

#include <cmath>

CM_IMPLEMENT_CLASS(MTempoTrackNode, MArrayNode, 0);

namespace
{

// Ticks per quarter note; positions are divided by it before seconds per quarter apply.
constexpr double kTicks = 480.0;
constexpr double kDefaultSecondsPerQuarter = 0.5;

// The division is done in float and only then widened: 0.5 seconds per quarter gives 120 BPM. The
// argument must not be zero.
double bpmOf(float secondsPerQuarter) QUIVRA_NONBLOCKING
{
    return static_cast<double>(60.0f / secondsPerQuarter);
}

// Halves round upwards, for negative values too, because floor follows the added 0.5.
double roundToThousandth(double ticks) QUIVRA_NONBLOCKING
{
    return std::floor(ticks * 1000.0 + 0.5) / 1000.0;
}

// The ramp line tempo(p) = c + s p / 480 through events a and b; false for a
// ramp of no width, which counts as a jump.
bool rampLine(const MTempoMap& map, int32 a, int32 b, double& s, double& c) QUIVRA_NONBLOCKING
{
    // With 120 BPM at 960 and 180 BPM at 1920, s = 60 * 480 / 960 = 30 BPM per quarter and c = 120
    // - 30 * 2 = 60, so position 1440 gets 60 + 30 * 3 = 150 BPM. On false, s and c are left as
    // they were.
    const double width = map.positions[b] - map.positions[a];
    if (!(width > 0.0)) return false;
    const double from = bpmOf(map.secondsPerQuarter[a]);
    s = (bpmOf(map.secondsPerQuarter[b]) - from) * kTicks / width;
    c = from + s * map.positions[a] / -kTicks;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The map

int32 MTempoMap::findByPosition(double ppq) const QUIVRA_NONBLOCKING
{
    // The first event not before the position.
    int32 low = 0;
    // The search needs ascending positions. With events at 0, 960 and 960, position 960 yields
    // index 1 and position 1000 yields index 2. An empty map yields 0 as well, so callers test the
    // count before they index.
    int32 high = count();
    while (low < high)
    {
        const int32 middle = low + (high - low) / 2;
        if (positions[middle] < ppq)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < count() && positions[low] == ppq) return low;
    return low > 0 ? low - 1 : 0;
}

int32 MTempoMap::findByTime(double seconds) const QUIVRA_NONBLOCKING
{
    const int32 n = count();
    if (n < 2) return 0;
    // Times past the last start need no search, since the last tempo runs on without end.
    if (seconds > startTimes[n - 1]) return n - 1;
    // The first event whose start time lies after the time.
    int32 low = 0;
    int32 high = n;
    while (low < high)
    {
        const int32 middle = low + (high - low) / 2;
        if (startTimes[middle] <= seconds)
            low = middle + 1;
        else
            high = middle;
    }
    // Of several events with the same start time the last one wins: start times 0, 1, 1, 2 and
    // time 1 leave low at 3 and return 2. A segment that takes no time is therefore never chosen
    // by its first event.
    return low > 0 ? low - 1 : 0;
}

// Integrates 60 / tempo over the quarters from event a to ppq, which for a linear ramp gives a
// difference of logarithms. From 120 to 180 BPM over two quarters s is 30, so the time is 60 / 30
// * ln(180 / 120), about 0.811 seconds. Event a + 1 must already be in the map.
double MTempoMap::rampTime(int32 a, double ppq) const QUIVRA_NONBLOCKING
{
    double s = 0.0;
    double c = 0.0;
    if (!rampLine(*this, a, a + 1, s, c))
        return static_cast<double>(secondsPerQuarter[a]) * (ppq - positions[a]) / kTicks;
    // A ramp between equal tempos has no slope, and the logarithm form would divide by zero.
    if (s == 0.0) return 60.0 / c * (ppq - positions[a]) / kTicks;
    return (std::log(c + (s / kTicks) * ppq) - std::log(c + (s / kTicks) * positions[a])) * 60.0 / s;
}

float MTempoMap::getTempo(double ppq) const QUIVRA_NONBLOCKING
{
    const int32 n = count();
    if (n == 0) return MTempoEvent::kDefaultBpm;
    // Before the start the first tempo extends backwards.
    if (ppq < 0.0) return static_cast<float>(bpmOf(secondsPerQuarter[0]));
    const int32 a = findByPosition(ppq);
    // After the last event, or before a jump, the tempo of event a holds unchanged.
    if (a + 1 >= n || functions[a + 1] == MTempoEvent::kJump)
        return static_cast<float>(bpmOf(secondsPerQuarter[a]));
    if (functions[a + 1] != MTempoEvent::kRamp) return MTempoEvent::kDefaultBpm;
    double s = 0.0;
    double c = 0.0;
    if (!rampLine(*this, a, a + 1, s, c)) return static_cast<float>(bpmOf(secondsPerQuarter[a]));
    return static_cast<float>(c + s * ppq / kTicks);
}

double MTempoMap::ppqToSeconds(double ppq) const QUIVRA_NONBLOCKING
{
    const int32 n = count();
    if (n == 0) return ppq / kTicks * kDefaultSecondsPerQuarter;
    // Positions before zero give negative times at the first tempo: -480 at 0.5 seconds per
    // quarter is -0.5 seconds.
    if (ppq < 0.0) return static_cast<double>(secondsPerQuarter[0]) * ppq / kTicks;
    const int32 a = findByPosition(ppq);
    if (a + 1 >= n || functions[a + 1] == MTempoEvent::kJump)
        return startTimes[a] + (ppq - positions[a]) * static_cast<double>(secondsPerQuarter[a]) / kTicks;
    // A segment of an unknown function takes no time (as the start times
    // count it), so every position inside it is reached at its start.
    if (functions[a + 1] != MTempoEvent::kRamp) return startTimes[a];
    return startTimes[a] + rampTime(a, ppq);
}

double MTempoMap::secondsToPpq(double seconds) const QUIVRA_NONBLOCKING
{
    const int32 n = count();
    if (n == 0) return seconds / kDefaultSecondsPerQuarter * kTicks;
    // Zero and negative times run on the first tempo and return here without rounding; the negated
    // test sends NaN this way too.
    if (!(seconds > 0.0)) return seconds / static_cast<double>(secondsPerQuarter[0]) * kTicks;
    const int32 a = findByTime(seconds);
    const double since = seconds - startTimes[a];
    double ticks = 0.0;
    double s = 0.0;
    double c = 0.0;
    if (a + 1 >= n || functions[a + 1] != MTempoEvent::kRamp || !rampLine(*this, a, a + 1, s, c))
        ticks = positions[a] + since / static_cast<double>(secondsPerQuarter[a]) * kTicks;
    else if (s == 0.0)
        ticks = positions[a] + since * kTicks * c / 60.0;
    else
        ticks = (std::exp(since * s / 60.0 + std::log(c + (s / kTicks) * positions[a])) - c) / (s / kTicks);
    // Logarithm and exponential leave small residues; rounding brings a result such as 1919.99998
    // back to 1920.
    return roundToThousandth(ticks);
}

// ---------------------------------------------------------------------------
// The node

MTempoTrackNode::MTempoTrackNode(const char16* name) : MArrayNode(name)
{
    // An empty map is published at once, so a Reader finds a map to dereference even before any
    // event exists.
    publish(new MTempoMap);
}

MTempoTrackNode::MTempoTrackNode(const MTempoTrackNode& other) : MArrayNode(other)
{
    // The retired list and reader count start fresh in the copy; only the events come from the
    // other node.
    recompute();
}

MTempoTrackNode::~MTempoTrackNode()
{
    // Frees the current and the retired maps without looking at the reader count, so every Reader
    // must have ended before the node goes.
    delete published.exchange(nullptr);
    for (const MTempoMap* map : retired)
        delete map;
}

MAccessor* MTempoTrackNode::createAccessor(int32 mode)
{
    return new MTempoTrackAccessor(this, mode);
}

bool MTempoTrackNode::readBinary(FArchive& archive)
{
    const bool read = MArrayNode::readBinary(archive);
    // Runs even when reading failed, so that the map matches whatever events the array now holds.
    recompute();
    return read;
}

bool MTempoTrackNode::restoreAttributes(FAttributes& list)
{
    const bool read = MArrayNode::restoreAttributes(list);
    recompute();
    return read;
}

// Builds a new map from the events in array order and writes each start time back into its event.
// Since published maps stay untouched, a change to an event reaches readers only through another
// call.
void MTempoTrackNode::recompute()
{
    MEventArray& events = getEvents();
    auto* map = new MTempoMap;
    const int32 n = events.count();
    map->positions.reserve(static_cast<size_t>(n));
    map->startTimes.reserve(static_cast<size_t>(n));
    map->secondsPerQuarter.reserve(static_cast<size_t>(n));
    map->functions.reserve(static_cast<size_t>(n));
    for (int32 i = 0; i < n; ++i)
    {
        MEvent* event = events.eventAt(i);
        // Skipped entries get no place in the map, so map indexes can differ from array indexes.
        if (!event || !event->isA("MTempoEvent")) continue;
        auto* tempo = static_cast<MTempoEvent*>(event);
        const bool first = map->positions.empty();
        tempo->setLockFlag(MEvent::kPositionLocked, first);
        tempo->setRemovable(!first);
        double start = 0.0;
        if (!first)
        {
            // Index of the previous tempo event, taken before the new one is appended.
            const int32 a = map->count() - 1;
            // The map so far ends at a; b's fields go in before its time is known.
            map->positions.push_back(tempo->getStart());
            map->secondsPerQuarter.push_back(tempo->getSecondsPerQuarter());
            map->functions.push_back(tempo->getFunctionValue());
            // A placeholder that keeps the vectors equally long until the time is known; rampTime
            // reads the position and tempo at a + 1, not this entry.
            map->startTimes.push_back(0.0);
            // The new event's own function decides the time since a: a jump at 960 after 0.5
            // seconds per quarter at 0 starts at 0.5 * 960 / 480 = 1 second.
            const double width = tempo->getStart() - map->positions[a];
            if (tempo->getFunctionValue() == MTempoEvent::kJump)
                start = map->startTimes[a] + static_cast<double>(map->secondsPerQuarter[a]) * width / 480.0;
            else if (tempo->getFunctionValue() == MTempoEvent::kRamp)
                start = map->startTimes[a] + map->rampTime(a, tempo->getStart());
            else
                start = map->startTimes[a];
            map->startTimes.back() = start;
        }
        else
        {
            map->positions.push_back(tempo->getStart());
            map->secondsPerQuarter.push_back(tempo->getSecondsPerQuarter());
            map->functions.push_back(tempo->getFunctionValue());
            map->startTimes.push_back(0.0);
        }
        tempo->setStartTime(start);
    }
    publish(map);
}

// Takes ownership of the map. The exchange has to come before freeRetired looks at the reader
// count, or a reader could still pick up the old map after the count was seen as zero.
void MTempoTrackNode::publish(MTempoMap* map)
{
    const MTempoMap* old = published.exchange(map, std::memory_order_seq_cst);
    if (old) retired.push_back(old);
    freeRetired();
}

void MTempoTrackNode::freeRetired()
{
    // A reader counted in after the exchange above reads the new map; one
    // counted in before may still read an old one until it counts out.
    if (retired.empty() || readers.load(std::memory_order_seq_cst) != 0) return;
    // If readers were counted in, the maps stay listed until a later publish or the destructor.
    for (const MTempoMap* map : retired)
        delete map;
    retired.clear();
}

MTempoTrackNode::Reader::Reader(const MTempoTrackNode& node) QUIVRA_NONBLOCKING : node(node)
{
    // Counting in must precede the load. The other way round, the GUI thread could see no readers
    // and free the map between the two steps.
    node.readers.fetch_add(1, std::memory_order_seq_cst);
    current = node.published.load(std::memory_order_seq_cst);
}

MTempoTrackNode::Reader::~Reader() QUIVRA_NONBLOCKING
{
    // Only counts out; the reader frees nothing, so deletion stays off its thread.
    node.readers.fetch_sub(1, std::memory_order_seq_cst);
}

// ---------------------------------------------------------------------------

MTempoTrackAccessor::~MTempoTrackAccessor()
{
    // The node's change flags decide: a writing accessor that ends with neither flag set on the
    // node costs no recomputation.
    auto* tempoNode = static_cast<MTempoTrackNode*>(getNode());
    if ((mode == kWrite || mode == kUnlocked) && tempoNode &&
        (tempoNode->getFlags() & (MDataNode::kChangeStructure | MDataNode::kChangeContent)))
        tempoNode->recompute();
}
