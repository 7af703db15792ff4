// PGridDefinition: the tempo map, the grid lines and their editing.

#include "audio/grid/pgriddefinition.h"

#include "audio/hitpoints/prhythminfo.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(PGridDefinition, CmObject, 0);

namespace
{

// In ticks. The finest lines are 15 ticks apart, so a mark within this distance of one line cannot
// be taken for its neighbour's.
constexpr double kGridVariationTolerance = 0.0001;
// Below the 64-bit maximum of about 9.2e18, so the cast is defined and small additions to a
// limited index do not overflow.
constexpr double kGridIndexLimit = 4.0e18;

// Tempi are never below 1.0 and never infinite, so every division by one stays finite.
float gridRaisedTempo(double value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // 1.0.
    if (!(value >= 1.0)) return 1.0f;
    return value > FLT_MAX ? FLT_MAX : static_cast<float>(value);
}

// A double as a 64-bit index without the undefined cast of a huge or NaN value.
int64 gridTruncated(double value)
{
    // NaN passes through std::clamp unchanged, so it is caught first. Infinities are clamped; all
    // other values are truncated toward zero.
    if (std::isnan(value)) return 0;
    return static_cast<int64>(std::clamp(value, -kGridIndexLimit, kGridIndexLimit));
}

bool gridSignatureIsValid(int32 numerator, int32 denominator)
{
    // With a denominator of at most 1920, the integer division 1920 / denominator used for beat
    // ticks gives at least 1.
    return numerator >= 1 && denominator >= 1 && denominator <= 1920;
}

} // namespace

PGridDefinition::PGridDefinition(const PRhythmInfo& rhythm)
{
    tempo = gridRaisedTempo(rhythm.tempo);
    // The tempo used before the origin starts equal to the base tempo; setTempo leaves it alone
    // later.
    offsetTempo = tempo;
    if (gridSignatureIsValid(rhythm.numerator, rhythm.denominator))
    {
        sigNom = rhythm.numerator;
        sigDenom = rhythm.denominator;
        barLength = static_cast<double>(sigNom) / sigDenom;
    }
    int32 flags = kTempoChanged | kSignatureChanged;
    // Beats are counted in units of the denominator: 8 bars of 4 plus 2 beats give 34. The product
    // is taken in 64 bits and limited when stored; a total of 0 or less leaves the default count.
    const int64 total = static_cast<int64>(rhythm.numerator) * rhythm.bars + rhythm.beats;
    if (total > 0)
    {
        beats = static_cast<int32>(std::min<int64>(total, INT32_MAX));
        flags |= kBeatsChanged;
    }
    markChanged(flags);
}

// The attached clip, the tempo runs and the line blocks are not copied: the copy belongs to no
// clip yet and computes its own times. Pending change flags do carry over.
PGridDefinition::PGridDefinition(const PGridDefinition& other)
    : CmObject(other), ITempoTrack(), ISignatureTrack(), tempo(other.tempo), beats(other.beats),
      offsetTempo(other.offsetTempo), variations(other.variations), tempoMarks(other.tempoMarks),
      offset(other.offset), originSeconds(other.originSeconds), originPpq(other.originPpq),
      barLength(other.barLength), variationCursor(other.variationCursor), sigNom(other.sigNom),
      sigDenom(other.sigDenom), changeFlags(other.changeFlags), fileDirty(other.fileDirty)
{
}

PGridDefinition::~PGridDefinition()
{
    // Undoes the registration made by attach, so that no dependency on a destroyed grid remains.
    if (attached) removeDependent(attached);
}

tresult PGridDefinition::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, ITempoTrack::iid))
    {
        // The caller receives a counted pointer. Each interface is a separate base class, so the
        // cast also selects the right subobject address.
        addRef();
        *obj = static_cast<ITempoTrack*>(this);
        return kResultOk;
    }
    // Both identifiers lead to the same signature interface, so callers asking for the older one
    // are served too.
    if (iidEqual(queried, ISignatureTrack::iid) || iidEqual(queried, ISignatureTrackObsolete::iid))
    {
        addRef();
        *obj = static_cast<ISignatureTrack*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

bool PGridDefinition::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PGridDefinition")) return false;
    const auto* that = static_cast<const PGridDefinition*>(other);
    // Compares the musical content exactly, without tolerance. Origin, search cursor, change flags
    // and clip are left out, and barLength follows from the signature. The equal sizes checked
    // here keep the index loops below within both vectors.
    if (tempo != that->tempo || beats != that->beats || offsetTempo != that->offsetTempo ||
        offset != that->offset || sigNom != that->sigNom || sigDenom != that->sigDenom ||
        variations.size() != that->variations.size() || tempoMarks.size() != that->tempoMarks.size())
        return false;
    for (size_t i = 0; i < variations.size(); ++i)
        if (variations[i].ppqSource != that->variations[i].ppqSource ||
            variations[i].beatOffset != that->variations[i].beatOffset)
            return false;
    for (size_t i = 0; i < tempoMarks.size(); ++i)
        if (tempoMarks[i].bar != that->tempoMarks[i].bar ||
            tempoMarks[i].tempoScaling != that->tempoMarks[i].tempoScaling)
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Values

void PGridDefinition::setTempo(float value)
{
    // Tempo marks hold ratios to this value, so they move along with it: a mark of 1.5 means 180
    // at base 120 and 150 at base 100. Use setTempoKeepingMarks to hold their tempi.
    tempo = gridRaisedTempo(value);
    // Called after each edit of tempo, signature or tempo marks, because tempoRuns reuses its list
    // as long as runsValid is set.
    tempoMapChanged();
    markChanged(kTempoChanged);
}

void PGridDefinition::getSignature(int32& numerator, int32& denominator) const
{
    numerator = sigNom;
    denominator = sigDenom;
}

void PGridDefinition::setSignature(int32 numerator, int32 denominator)
{
    // An invalid signature is dropped silently, with no flag raised, so sigNom and sigDenom stay
    // usable as divisors.
    if (!gridSignatureIsValid(numerator, denominator)) return;
    sigNom = numerator;
    sigDenom = denominator;
    // In whole notes: 4/4 gives 1.0, while 3/4 and 6/8 both give 0.75. It must be renewed with the
    // signature, since the bar times are computed from it.
    barLength = static_cast<double>(sigNom) / sigDenom;
    tempoMapChanged();
    markChanged(kSignatureChanged);
}

void PGridDefinition::setBeats(int32 count)
{
    if (count <= 0) return;
    beats = count;
    markChanged(kBeatsChanged);
}

void PGridDefinition::setOffset(double seconds)
{
    // An upbeat that is not a number would reach the clip's frame casts.
    if (!std::isfinite(seconds)) return;
    offset = seconds;
    markChanged(kOffsetChanged);
}

void PGridDefinition::setOrigin(double seconds, double ppq)
{
    // The two values form a pair: the tick position originPpq sounds at originSeconds. Both
    // conversions subtract one and add the other.
    originSeconds = seconds;
    originPpq = ppq;
}

// ---------------------------------------------------------------------------
// Levels

double PGridDefinition::ticksOfLevel(int32 level)
{
    // Level 0 is a whole note here, not a bar as in ticksPerUnit: levels 0, 1, 2 and 7 give 1920,
    // 960, 480 and 15 ticks. A level outside the range gives 0.
    return level >= 0 && level <= kFinestLevel ? std::ldexp(1920.0, -level) : 0.0;
}

double PGridDefinition::ticksPerUnit(int32 level) const
{
    // Level 0 and below mean a whole bar: 3/4 gives 3 x 480 = 1440 ticks, and 6/8 gives 6 x 240 =
    // 1440.
    if (level <= 0) return sigDenom == 0 ? 1920.0 : static_cast<double>(int64(sigNom) * (1920 / sigDenom));
    // From level 1 on, each level halves the note, whatever the signature. The cap at 60 keeps the
    // result, which callers divide by, above zero.
    return std::ldexp(1920.0, -std::min(level, 60));
}

int64 PGridDefinition::ticksToIndex(double ticks, int32 level) const
{
    return gridTruncated(ticks / ticksPerUnit(level));
}

int64 PGridDefinition::unitCount(int32 level) const
{
    // Only complete bars count: 18 beats of 4/4 are 4 bars.
    if (level <= 0) return sigNom > 0 ? beats / sigNom : 0;
    // Units per whole note, over beats per whole note, times beats: 16 beats of 4/4 at level 3
    // make 8 / 4 x 16 = 32 eighths.
    const float units =
        std::ldexp(1.0f, std::min(level, 60)) / static_cast<float>(sigDenom) * static_cast<float>(beats);
    return gridTruncated(units);
}

// ---------------------------------------------------------------------------
// The tempo map

float PGridDefinition::barTempo(int64 bar) const
{
    // Bar 0 has the base tempo whatever marks exist. From bar 1 on, a mark holds until the next
    // one: base 120 with a ratio of 1.5 at bar 4 gives 120 up to bar 3 and 180 from bar 4. The
    // search needs the marks sorted by bar.
    if (bar == 0) return tempo;
    // The last mark at or before the bar.
    auto after = std::upper_bound(tempoMarks.begin(), tempoMarks.end(), bar,
                                  [](int64 b, const TempoMark& mark) { return b < mark.bar; });
    if (after == tempoMarks.begin()) return tempo;
    return gridRaisedTempo(static_cast<float>(tempo * (after - 1)->tempoScaling));
}

bool PGridDefinition::tempoAtBar(int32 bar, float& out) const
{
    // The output is filled in either case, with the tempo the bar follows if it has no mark. The
    // return value tells whether the bar has a tempo of its own, which bar 0 always does.
    out = barTempo(bar);
    if (bar == 0) return true;
    return std::binary_search(tempoMarks.begin(), tempoMarks.end(), TempoMark{bar, 0.0},
                              [](const TempoMark& a, const TempoMark& b) { return a.bar < b.bar; });
}

const std::vector<PGridDefinition::TempoRun>& PGridDefinition::tempoRuns() const
{
    if (runsValid) return runs;
    runs.clear();
    // The first run always exists and starts at bar 0, so a search for any bar from 0 on has a run
    // to step back to.
    runs.push_back({0, 0.0, 60.0 / tempo, tempo});
    // Tempo changes only at bar 1 (after bar 0, which keeps the base tempo)
    // and at the marks after it. A run adds (bars x seconds per quarter x 4 x
    // bar length) as a whole, as the walk over single bars would.
    const auto open = [this](int64 bar)
    {
        const float value = barTempo(bar);
        const TempoRun& last = runs.back();
        // A mark that does not change the tempo opens no run, so neighbouring runs always differ
        // in tempo.
        if (value == last.tempo) return;
        // Computed before the push, which may reallocate the vector and invalidate `last`. At 120
        // in 4/4 with a mark of 60 at bar 4, the second run starts at 4 x 0.5 x 4 = 8.0 seconds.
        const double start = last.startSeconds +
                             static_cast<double>(bar - last.bar) * last.secondsPerQuarter * 4.0 * barLength;
        runs.push_back({bar, start, 60.0 / value, value});
    };
    // Marks at bar 1 or before take effect here, which is why the loop handles only bars from 2
    // on.
    open(1);
    for (const TempoMark& mark : tempoMarks)
        if (mark.bar >= 2 && mark.bar != runs.back().bar) open(mark.bar);
    runsValid = true;
    return runs;
}

double PGridDefinition::barStartSeconds(int64 bar) const
{
    // From here on bar - 1 is at least 0, so the search below always finds a run and `after - 1`
    // is valid.
    if (bar < 1) return 0.0;
    const std::vector<TempoRun>& list = tempoRuns();
    // The run that holds the bar before: the walk over the bars before this
    // one ends inside it.
    auto after = std::upper_bound(list.begin(), list.end(), bar - 1,
                                  [](int64 b, const TempoRun& run) { return b < run.bar; });
    const TempoRun& run = *(after - 1);
    // With 120 up to bar 3 and 60 from bar 4 in 4/4, bar 6 starts at 8.0 + 2 x 1.0 x 4 = 16.0
    // seconds.
    return run.startSeconds + static_cast<double>(bar - run.bar) * run.secondsPerQuarter * 4.0 * barLength;
}

void PGridDefinition::tempoTime(int64 index, int32 level, double& seconds, double& secondsPerQuarter) const
{
    const double position = std::ldexp(static_cast<double>(index), -std::clamp(level, 0, 60));
    const int64 fullBars = gridTruncated(position / barLength);
    secondsPerQuarter = 60.0 / barTempo(fullBars);
    seconds = barStartSeconds(fullBars) +
              (position - static_cast<double>(fullBars) * barLength) * 4.0 * secondsPerQuarter;
}

// ---------------------------------------------------------------------------
// Grid lines

int32 PGridDefinition::findVariation(int64 index, int32 level) const
{
    if (variations.empty()) return -1;
    const double target = static_cast<double>(index) * ticksPerUnit(level);
    // The cursor remembers the last hit, which makes repeated questions about one line cheap. It
    // may point past the end once marks are gone, so it is checked before use.
    if (variationCursor >= static_cast<int32>(variations.size())) variationCursor = 0;
    const VariationMark& atCursor = variations[variationCursor];
    if (std::fabs(atCursor.ppqSource - target) <= kGridVariationTolerance) return variationCursor;
    // Starts the search at the lower edge of the tolerance; the first mark from there on is a hit
    // only if it also lies below the upper edge.
    auto first = std::lower_bound(variations.begin(), variations.end(), target - kGridVariationTolerance,
                                  [](const VariationMark& mark, double p) { return mark.ppqSource < p; });
    if (first == variations.end() || first->ppqSource > target + kGridVariationTolerance) return -1;
    variationCursor = static_cast<int32>(first - variations.begin());
    return variationCursor;
}

bool PGridDefinition::markPosition(double ppq, int32 level, int64& markIndex, int32& markLevel) const
{
    double unit = ticksPerUnit(level);
    int64 found = gridTruncated(ppq / unit);
    while (ppq - static_cast<double>(found) * unit != 0.0)
    {
        if (++level > kFinestLevel) return false;
        unit = ticksPerUnit(level);
        found = gridTruncated(ppq / unit);
    }
    markIndex = found;
    markLevel = level;
    return true;
}

double PGridDefinition::previousVariation(int64 index, int32 level, int64& markIndex, int32& markLevel) const
{
    // A markLevel of -1 is how callers recognise that no mark was found.
    markIndex = -1;
    markLevel = -1;
    const double unit = ticksPerUnit(level);
    const double p = static_cast<double>(index) * unit;
    // The last mark before the position.
    auto before = std::lower_bound(variations.begin(), variations.end(), p,
                                   [](const VariationMark& mark, double at) { return mark.ppqSource < at; });
    if (before == variations.begin()) return -1.0;
    const double ppq = (before - 1)->ppqSource;
    if (ppq < p - unit) return -1.0;
    if (ppq == p - unit)
    {
        markIndex = index - 1;
        markLevel = level;
        return ppq;
    }
    if (!markPosition(ppq, level, markIndex, markLevel))
    {
        markIndex = -1;
        markLevel = -1;
        return -1.0;
    }
    return ppq;
}

double PGridDefinition::nextVariation(int64 index, int32 level, int64& markIndex, int32& markLevel) const
{
    // Mirrors previousVariation. That one searches with lower_bound and this one with upper_bound,
    // so a mark on the line itself is skipped by both.
    markIndex = -1;
    markLevel = -1;
    const double unit = ticksPerUnit(level);
    const double p = static_cast<double>(index) * unit;
    // The first mark after the position.
    auto after = std::upper_bound(variations.begin(), variations.end(), p,
                                  [](double at, const VariationMark& mark) { return at < mark.ppqSource; });
    if (after == variations.end()) return -1.0;
    const double ppq = after->ppqSource;
    if (ppq > p + unit) return -1.0;
    if (ppq == p + unit)
    {
        markIndex = index + 1;
        markLevel = level;
        return ppq;
    }
    if (!markPosition(ppq, level, markIndex, markLevel))
    {
        markIndex = -1;
        markLevel = -1;
        return -1.0;
    }
    return ppq;
}

// The times a block's lines were found at, level by level: the walk down
// the levels meets each coarser line of the block many times.
struct PGridDefinition::LineMemo
{
    // Lines at levels up to 2 come straight from the tempo map or their own mark, so only
    // interpolated levels are worth keeping.
    static constexpr int32 kFirstLevel = 3;
    explicit LineMemo(int64 block)
    {
        for (int32 level = kFirstLevel; level <= kFinestLevel; ++level)
        {
            // The block's lines at the level and the coarser neighbours the
            // walk reaches past its ends.
            first[level] = (block << level) - 2;
            // Two lines before the block, its lines, the next block's first and two more: for
            // block 0 at level 3 that is 13 entries, lines -2 to 10.
            times[level].assign((size_t(1) << level) + 5, 0.0);
            known[level].assign(times[level].size(), false);
        }
    }
    bool slot(int64 index, int32 level, size_t& at) const
    {
        // The comparison with the first line must come before the cast, where a negative
        // difference would turn into a huge unsigned number.
        if (level < kFirstLevel || level > kFinestLevel || index < first[level]) return false;
        at = static_cast<size_t>(index - first[level]);
        return at < times[level].size();
    }
    int64 first[kFinestLevel + 1] = {};
    std::vector<double> times[kFinestLevel + 1];
    // Kept apart from the times because 0.0 is a valid time and cannot stand for an empty entry.
    std::vector<bool> known[kFinestLevel + 1];
};

namespace
{
// Lines of a block: a whole note at the finest level.
constexpr int32 kGridBlockShift = PGridDefinition::kFinestLevel;
constexpr int64 kGridBlockLines = int64(1) << kGridBlockShift;
// Blocks kept at most (a whole note each): hours of music; lines past them
// are found without the cache.
constexpr int64 kGridMaxBlocks = 16384;
// Ticks between two finest lines, as ticksPerUnit gives them (exactly 15).
constexpr double kGridFinestTicks = 1920.0 / (1 << PGridDefinition::kFinestLevel);
} // namespace

bool PGridDefinition::positionToTime(int64 index, int32 level, double& seconds) const
{
    // The time counts from the start of bar 0; neither the origin nor the offset is included. The
    // result is always true.
    seconds = lineTime(index, level, nullptr);
    return true;
}

double PGridDefinition::fillLineBlock(int64 index) const
{
    const int64 block = index >> kGridBlockShift;
    // Lines before the start or past the kept blocks are computed afresh each time, so a far index
    // cannot grow the cache without limit.
    if (index < 0 || block >= kGridMaxBlocks) return lineTime(index, kFinestLevel, nullptr);
    if (lineBlocks.size() <= static_cast<size_t>(block)) lineBlocks.resize(static_cast<size_t>(block) + 1);
    // The reference stays valid during the fill, since nothing lineTime calls touches lineBlocks.
    // Keep it so: a resize in there would leave it dangling.
    std::vector<double>& times = lineBlocks[static_cast<size_t>(block)];
    // An empty block means not computed yet. It is filled as a whole, because its lines share
    // coarser neighbours and the memo then answers most of them.
    if (times.empty())
    {
        LineMemo memo(block);
        times.resize(kGridBlockLines);
        for (int64 k = 0; k < kGridBlockLines; ++k)
            times[static_cast<size_t>(k)] = lineTime((block << kGridBlockShift) + k, kFinestLevel, &memo);
    }
    return times[static_cast<size_t>(index & (kGridBlockLines - 1))];
}

double PGridDefinition::lineTime(int64 index, int32 level, LineMemo* memo) const
{
    size_t at = 0;
    const bool kept = memo && memo->slot(index, level, at);
    if (kept && memo->known[level][at]) return memo->times[level][at];
    double seconds = 0.0;
    // The mark comes first, so it wins at whatever level the line is asked for. Unmarked lines up
    // to level 2 follow the tempo map, an even line is the same line one level up (6 at level 4 is
    // 3 at level 3), and an odd one is interpolated. The level falls until one of these ends the
    // recursion.
    const int32 found = findVariation(index, level);
    if (found >= 0)
    {
        double secondsPerQuarter = 0.0;
        tempoTime(index, level, seconds, secondsPerQuarter);
        // Mark offsets are in quarter notes, so they stretch with the tempo: 0.1 is 0.05 seconds
        // at 120 and 0.1 seconds at 60.
        seconds += variations[found].beatOffset * secondsPerQuarter;
    }
    else if (level <= 2)
    {
        double secondsPerQuarter = 0.0;
        tempoTime(index, level, seconds, secondsPerQuarter);
    }
    else if ((index & 1) == 0)
        seconds = lineTime(index / 2, level - 1, memo);
    else
        seconds = oddLineTime(index, level, memo);
    if (kept)
    {
        memo->times[level][at] = seconds;
        memo->known[level][at] = true;
    }
    return seconds;
}

double PGridDefinition::oddLineTime(int64 index, int32 level, LineMemo* memo) const
{
    // An odd line lies on the straight line between its coarser neighbours,
    // or between a marked neighbour within one unit that pulls it closer.
    const int64 lo = index >> 1;
    const int64 hi = lo + 1;
    const double coarse = ticksPerUnit(level - 1);
    double t0 = lineTime(lo, level - 1, memo);
    double p0 = static_cast<double>(lo) * coarse;
    double t1 = lineTime(hi, level - 1, memo);
    double p1 = static_cast<double>(hi) * coarse;
    int64 markIndex = -1;
    int32 markLevel = -1;
    double ppq = previousVariation(index, level, markIndex, markLevel);
    if (markLevel >= 0)
    {
        // This position has a mark of its own, so lineTime answers from it without coming back
        // here. A mark one full unit away is the coarser line itself and changes nothing; only one
        // on a finer line in between can take its place.
        const double marked = lineTime(markIndex, markLevel, memo);
        if (marked > t0)
        {
            t0 = marked;
            p0 = ppq;
        }
    }
    ppq = nextVariation(index, level, markIndex, markLevel);
    if (markLevel >= 0)
    {
        const double marked = lineTime(markIndex, markLevel, memo);
        if (marked < t1)
        {
            t1 = marked;
            p1 = ppq;
        }
    }
    const double p = static_cast<double>(index) * ticksPerUnit(level);
    // Time is shared out in proportion to ticks. The midpoint is the fallback when the two ends do
    // not enclose a positive span.
    return p1 - p0 > 0.0 ? t0 + (t1 - t0) * (p - p0) / (p1 - p0) : (t0 + t1) / 2.0;
}

bool PGridDefinition::hasVariationAtPpq(double ticks) const
{
    // Rounds down to the lines of level 6, which are 30 ticks apart: 50 ticks ask for a mark at
    // 30.
    const int64 index = ticksToIndex(ticks, 6);
    return index >= 0 && findVariation(index, 6) >= 0;
}

int32 PGridDefinition::insertVariation(const VariationMark& mark)
{
    // Keeps the marks sorted by position, which every search over them relies on. Duplicates are
    // not checked here; both callers look with findVariation first. The caller also resets the
    // cursor and raises the flag.
    auto after = std::upper_bound(variations.begin(), variations.end(), mark.ppqSource,
                                  [](double p, const VariationMark& other) { return p < other.ppqSource; });
    return static_cast<int32>(variations.insert(after, mark) - variations.begin());
}

bool PGridDefinition::setVariation(int64 index, int32 level, double beatOffset)
{
    const int32 found = findVariation(index, level);
    if (found < 0)
    {
        // A grid shorter than one unit of the level takes no new mark. Where one is added, it is
        // added even with an offset of 0; an offset near 0 removes only a mark that already
        // exists.
        if (unitCount(level) < 1) return false;
        const auto unit = static_cast<double>(gridTruncated(ticksPerUnit(level)));
        insertVariation({static_cast<double>(index) * unit, beatOffset});
    }
    else if (std::fabs(beatOffset) <= 1e-6)
        variations.erase(variations.begin() + found);
    else
        variations[found].beatOffset = beatOffset;
    // Inserting or erasing shifts the indices, so the remembered one may now belong to another
    // mark.
    variationCursor = 0;
    markChanged(kVariationsChanged);
    return true;
}

bool PGridDefinition::removeVariation(int64 index, int32 level)
{
    const int32 found = findVariation(index, level);
    // Without a mark nothing changes and no flag is raised.
    if (found < 0) return false;
    variations.erase(variations.begin() + found);
    variationCursor = 0;
    markChanged(kVariationsChanged);
    return true;
}

void PGridDefinition::pinPosition(int64 index, int32 level)
{
    double current = 0.0, mapped = 0.0, secondsPerQuarter = 0.0;
    // The present time must be read before the mark is written, since the mark then determines it.
    // A line at 1.30 seconds that the tempo map puts at 1.25 gets an offset of 0.1 quarters at
    // 120.
    positionToTime(index, level, current);
    tempoTime(index, level, mapped, secondsPerQuarter);
    const double beatOffset = (current - mapped) / secondsPerQuarter;
    // A pin is a mark even where its offset is 0, which setVariation would
    // take for a removal.
    const int32 found = findVariation(index, level);
    if (found >= 0)
        variations[found].beatOffset = beatOffset;
    else
    {
        if (unitCount(level) < 1) return;
        const auto unit = static_cast<double>(gridTruncated(ticksPerUnit(level)));
        insertVariation({static_cast<double>(index) * unit, beatOffset});
        variationCursor = 0;
    }
    markChanged(kVariationsChanged);
}

bool PGridDefinition::setPositionTime(int64 index, int32 level, double seconds, bool& pinnedBefore,
                                      bool& pinnedAfter)
{
    int64 markIndex = -1;
    int32 markLevel = -1;
    // Finer lines next to this one are interpolated from it and would move along. So a side with
    // no mark within one unit gets its neighbour pinned at its present time, and this has to
    // happen before the line moves. The two outputs tell the caller which pins to remove on undo.
    previousVariation(index, level, markIndex, markLevel);
    pinnedBefore = markLevel < 0;
    if (pinnedBefore) pinPosition(index - 1, level);
    nextVariation(index, level, markIndex, markLevel);
    pinnedAfter = markLevel < 0;
    if (pinnedAfter) pinPosition(index + 1, level);
    double mapped = 0.0, secondsPerQuarter = 0.0;
    tempoTime(index, level, mapped, secondsPerQuarter);
    // The distance from the tempo map's time is stored in quarters at the tempo of the line's own
    // bar, so the line later follows tempo changes.
    setVariation(index, level, (seconds - mapped) / secondsPerQuarter);
    return true;
}

bool PGridDefinition::setPositionTimeRepeated(int64 index, int32 level, double seconds)
{
    bool before = false, after = false;
    if (!setPositionTime(index, level, seconds, before, after)) return false;
    const int32 found = findVariation(index, level);
    // An existing mark moved back onto the tempo map has just been erased; there is then no offset
    // to repeat.
    if (found < 0) return false;
    const double beatOffset = variations[found].beatOffset;
    const int64 step = int64(1) << std::clamp(level, 0, 30);
    const int64 count = unitCount(level);
    for (int64 next = index + step; next < count; next += step)
    {
        double mapped = 0.0, secondsPerQuarter = 0.0;
        tempoTime(next, level, mapped, secondsPerQuarter);
        // The offset is repeated in quarters, not seconds, so each repeat is placed by the tempo
        // at its own line.
        setPositionTime(next, level, mapped + beatOffset * secondsPerQuarter, before, after);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tempi of bars

void PGridDefinition::setTempoAtBar(int32 bar, float value)
{
    // The bar at the very end is still accepted: 16 beats of 4/4 allow bar 4 but not 5. The
    // product is taken in 64 bits so that a large bar number cannot overflow.
    if (bar < 0 || static_cast<int64>(bar) * sigNom > beats) return;
    value = gridRaisedTempo(value);
    // Bar 0 has no mark; its tempo is the base tempo, and changing it scales the marked bars too.
    // Telling the dependents is left to the caller in this case.
    if (bar == 0)
    {
        tempo = value;
        tempoMapChanged();
        markChanged(kTempoChanged);
        return;
    }
    const double scaling = static_cast<double>(value) / tempo;
    // Either the bar's own mark or the place where a new one keeps the list sorted by bar.
    auto at = std::lower_bound(tempoMarks.begin(), tempoMarks.end(), bar,
                               [](const TempoMark& mark, int32 b) { return mark.bar < b; });
    if (at != tempoMarks.end() && at->bar == bar)
    {
        if (scaling == 1.0)
            tempoMarks.erase(at);
        else
            at->tempoScaling = scaling;
    }
    else
        tempoMarks.insert(at, {bar, scaling});
    tempoMapChanged();
    markChanged(kTempoMarksChanged);
    changed(1);
}

bool PGridDefinition::removeTempoAtBar(int32 bar)
{
    auto at = std::lower_bound(tempoMarks.begin(), tempoMarks.end(), bar,
                               [](const TempoMark& mark, int32 b) { return mark.bar < b; });
    // No mark at the bar means no change and no flag. Unlike setTempoAtBar with a mark, this does
    // not notify the dependents; the caller does.
    if (at == tempoMarks.end() || at->bar != bar) return false;
    tempoMarks.erase(at);
    tempoMapChanged();
    markChanged(kTempoMarksChanged);
    return true;
}

void PGridDefinition::setTempoKeepingMarks(float newTempo, int32 fromBar)
{
    newTempo = gridRaisedTempo(newTempo);
    // Uses the old base, so it must come before the assignment. Going from 120 to 90 gives 4/3: a
    // ratio of 1.5 becomes 2.0 and the bar stays at 180. Marks before fromBar keep their ratio and
    // move with the base.
    const float factor = tempo / newTempo;
    for (TempoMark& mark : tempoMarks)
        if (mark.bar >= fromBar) mark.tempoScaling *= factor;
    tempo = newTempo;
    tempoMapChanged();
    markChanged(kTempoChanged | kTempoMarksChanged);
}

float PGridDefinition::averageTempo() const
{
    if (isPlain()) return tempo;
    int32 level = 0;
    // Finds the level whose unit is one beat, so that `beats` can serve as a line index: a
    // denominator of 4 gives level 2, 8 gives level 3.
    for (int32 d = sigDenom; d > 1; d >>= 1)
        ++level;
    double t0 = 0.0, t1 = 0.0;
    positionToTime(beats, level, t1);
    positionToTime(0, level, t0);
    // Also catches NaN, so the division below has a positive span.
    if (!(t1 - t0 > 0.0)) return tempo;
    // Quarters in the grid over its minutes: 16 quarter beats lasting 10 seconds give 96.
    return static_cast<float>(ticksPerUnit(level) * beats * 60.0 / ((t1 - t0) * 480.0));
}

bool PGridDefinition::isPlain() const
{
    return variations.empty() && tempoMarks.empty() && offset == 0.0;
}

void PGridDefinition::clear()
{
    // Tempo, signature and beat count stay; the grid becomes plain in the sense of isPlain.
    offset = 0.0;
    variations.clear();
    tempoMarks.clear();
    variationCursor = 0;
    tempoMapChanged();
    markChanged(kTempoMarksChanged | kVariationsChanged | kOffsetChanged);
    changed(1);
}

void PGridDefinition::lengthToBarsBeats(double sampleRate, int64 frames, int32& bars, int32& beatsOut) const
{
    bars = 0;
    beatsOut = 0;
    // Both outputs are already 0 at this point. The negated test also rejects a rate that is NaN.
    if (!(sampleRate > 0.0) || frames <= 0 || sigNom < 1) return;
    if (tempoMarks.empty())
    {
        // At a constant tempo the length is first rounded to whole quarters. 10 seconds at 120 are
        // 20 quarters; in 3/4 that makes 6 bars and 2 beats.
        const int64 quarters = gridTruncated(static_cast<double>(frames) / sampleRate * tempo / 60.0 + 0.5);
        const int64 whole = gridTruncated(static_cast<double>(quarters) * sigDenom / (sigNom * 4.0));
        const int64 rest = gridTruncated(static_cast<double>(quarters) * sigDenom * 0.25 -
                                         static_cast<double>(whole) * sigNom);
        bars = static_cast<int32>(std::clamp<int64>(whole, INT32_MIN, INT32_MAX));
        beatsOut = static_cast<int32>(std::clamp<int64>(rest, INT32_MIN, INT32_MAX));
        return;
    }
    int64 left = frames;
    int64 counted = 0;
    int64 bar = 0;
    float current = tempo;
    const auto beatFramesAt = [&](float bpm)
    { return static_cast<float>(sampleRate * 60.0 / bpm * 4.0 / sigDenom); };
    for (const TempoMark& mark : tempoMarks)
    {
        const float beatFrames = beatFramesAt(current);
        const double barFrames = static_cast<double>(beatFrames) * sigNom;
        // Walks from mark to mark, using up the frames of the bars between them. At 48000 in 4/4,
        // base 120 and 60 from bar 2, 480000 frames spend 192000 on two bars; the remaining 288000
        // make one bar of 192000 and 2 beats, so 3 bars and 2 beats.
        const double needed = static_cast<double>(mark.bar - bar) * barFrames;
        if (needed > static_cast<double>(left)) break;
        counted += mark.bar - bar;
        left -= gridTruncated(needed + 0.5);
        bar = mark.bar;
        current = gridRaisedTempo(static_cast<float>(tempo * mark.tempoScaling));
    }
    const float beatFrames = beatFramesAt(current);
    // At least 1 frame, because the lengths are used as divisors and could round to 0 at a very
    // high tempo.
    const int64 barFrames = std::max<int64>(1, gridTruncated(static_cast<double>(beatFrames) * sigNom + 0.5));
    const int64 beatFramesWhole = std::max<int64>(1, gridTruncated(static_cast<double>(beatFrames) + 0.5));
    const int64 whole = counted + std::max<int64>(left, 0) / barFrames;
    bars = static_cast<int32>(std::clamp<int64>(whole, INT32_MIN, INT32_MAX));
    beatsOut = static_cast<int32>((std::max<int64>(left, 0) % barFrames) / beatFramesWhole);
}

// ---------------------------------------------------------------------------
// Conversions

double PGridDefinition::ppqToSeconds(double ppq)
{
    const double d = ppq - originPpq;
    // Before the origin there are no grid lines, so time runs straight at offsetTempo with 480
    // ticks a quarter: 480 ticks before it at 120 is 0.5 seconds earlier. NaN takes this path too
    // and stays clear of the index casts.
    if (!(d > 0.0)) return d * 60.0 / (offsetTempo * 480.0) + originSeconds;
    const double unit = kGridFinestTicks;
    const double x = d / unit;
    const int64 last = gridTruncated(128.0f / static_cast<float>(sigDenom) * static_cast<float>(beats));
    double seconds = 0.0;
    if (x >= static_cast<double>(last) + 1.0)
    {
        seconds = finestLineTime(last);
        // More than one line past the end, time continues straight at the tempo of the bar where
        // the grid ends.
        seconds += (d - static_cast<double>(last) * unit) * 60.0 / (barTempo(beats / sigNom) * 480.0);
    }
    else
    {
        const int64 i = gridTruncated(x);
        const double f = x - static_cast<double>(i);
        seconds = finestLineTime(i);
        if (f > 0.0)
        {
            const double next = finestLineTime(i + 1);
            seconds += (next - seconds) * f;
        }
    }
    return seconds + originSeconds;
}

double PGridDefinition::secondsToPpq(double seconds)
{
    const double d = seconds - originSeconds;
    // The exact inverse of the straight part in ppqToSeconds, so times before the origin convert
    // back to the same ticks.
    if (!(d > 0.0)) return d * 480.0 * offsetTempo / 60.0 + originPpq;

    // The bar that holds the time, from the cached bar start times.
    const int64 endBar = beats / sigNom;
    const std::vector<TempoRun>& list = tempoRuns();
    auto after = std::upper_bound(list.begin(), list.end(), d,
                                  [](double at, const TempoRun& run) { return at < run.startSeconds; });
    const TempoRun& run = *(after == list.begin() ? list.begin() : after - 1);
    const double runBarSeconds = run.secondsPerQuarter * 4.0 * barLength;
    int64 bar = run.bar + gridTruncated(std::floor((d - run.startSeconds) / runBarSeconds));
    // Rounding in the division could give the first bar of the next run; the bar is held inside
    // the run whose start and tempo are used below.
    if (after != list.end()) bar = std::min(bar, after->bar - 1);
    bar = std::clamp<int64>(bar, 0, std::max<int64>(endBar, 0));
    // Inside the run found, the bar's start and tempo are the run's (its
    // start is the one the run was opened with); the end of the grid may
    // lie before it.
    const bool inRun = bar >= run.bar;
    const double barStart =
        inRun ? run.startSeconds + static_cast<double>(bar - run.bar) * run.secondsPerQuarter * 4.0 * barLength
              : barStartSeconds(bar);
    const double barTicks = ticksPerUnit(0);
    const float atBar = inRun ? run.tempo : barTempo(bar);
    const double remaining = d - barStart;
    // 240 / tempo is a whole note in seconds, so this is one full bar past the start of the end
    // bar, 2 seconds at 120 in 4/4. From there the line search is not needed.
    if (bar == endBar && remaining >= 240.0 / atBar * barLength)
        return static_cast<double>(bar) * barTicks + remaining * 480.0 * atBar / 60.0 + originPpq;

    // The finest line at or before the time, from an estimate near it.
    const auto timeOf = [this](int64 index) { return finestLineTime(index); };
    // The search stays within a bar or two of the grid, whatever the times
    // of damaged marks make of the estimate.
    const int64 reach =
        gridTruncated((static_cast<double>(std::max<int64>(endBar, 0)) + 2.0) * barTicks / 15.0) + 2;
    // The estimate goes by tempo, with 32 finest lines to a quarter: bar 1 of 4/4 plus 0.5 seconds
    // at 120 gives 128 + 32 - 1 = 159. Marked lines may lie elsewhere, so it only starts the
    // search.
    int64 lo = std::clamp<int64>(
        gridTruncated(static_cast<double>(bar) * barTicks / 15.0 + remaining / (60.0 / atBar / 32.0) - 1.0),
        -reach, reach);
    int64 hi = lo + 1;
    int64 step = 1;
    // Widens with doubling steps, downward or upward, until the time lies between lo and hi. The
    // guard count and the limits of twice the reach end the loops even when no line satisfies the
    // test.
    if (timeOf(lo) > d)
        for (int32 guard = 0; guard < 64 && lo > -2 * reach && timeOf(lo) > d; ++guard)
        {
            hi = lo;
            lo = std::max(lo - step, -2 * reach);
            step = std::min(step * 2, 2 * reach);
        }
    else
        for (int32 guard = 0; guard < 64 && hi < 2 * reach && timeOf(hi) <= d; ++guard)
        {
            lo = hi;
            hi = std::min(hi + step, 2 * reach);
            step = std::min(step * 2, 2 * reach);
        }
    // Keeps the line at lo at or before the time and the one at hi after it, until they are
    // neighbours. This relies on line times not falling as the index rises.
    while (hi - lo > 1)
    {
        const int64 mid = lo + (hi - lo) / 2;
        if (timeOf(mid) <= d)
            lo = mid;
        else
            hi = mid;
    }
    const double t0 = timeOf(lo);
    const double unit = kGridFinestTicks;
    if (d == t0) return static_cast<double>(lo) * unit + originPpq;
    const double t1 = timeOf(lo + 1);
    // Two lines at the same time would divide by zero, so the earlier one is taken.
    const double fraction = t1 > t0 ? (d - t0) / (t1 - t0) : 0.0;
    return (static_cast<double>(lo) + fraction) * unit + originPpq;
}

bool PGridDefinition::getBarInfo(double position, BarBeatPosition& info)
{
    const int64 barTicks = std::max<int64>(1, gridTruncated(ticksPerUnit(0)));
    const int64 beatTicks = sigDenom == 0 ? 480 : std::max<int32>(1, 1920 / sigDenom);
    // In 3/4, position 2000 has 1440 ticks a bar, so 560 within the bar: bar 1 from 1440 to 2880,
    // beat 1, tick 80. Fractions of a tick are dropped.
    const int64 within = gridTruncated(position) % barTicks;
    info.barStart = gridTruncated(position - static_cast<double>(within));
    info.barEnd = info.barStart + barTicks;
    info.bar = gridTruncated(position / static_cast<double>(barTicks));
    info.beat = static_cast<int32>(within / beatTicks);
    info.tick = static_cast<double>(within % beatTicks);
    // One signature holds for the whole grid, so it starts at 0 and the next change is reported as
    // never coming.
    info.signaturePosition = 0;
    info.nextSignaturePosition = INT64_MAX;
    info.numerator = static_cast<int16>(sigNom);
    info.denominator = static_cast<int16>(sigDenom);
    return true;
}

double PGridDefinition::barToPpq(int64 bar, int32 beat, double tick)
{
    const double beatTicks = sigDenom == 0 ? 480.0 : static_cast<double>(1920 / sigDenom);
    // The counterpart of getBarInfo: bar 1, beat 1, tick 80 in 3/4 give 1440 + 480 + 80 = 2000.
    // Bar and beat count from 0.
    return static_cast<double>(bar) * ticksPerUnit(0) + beat * beatTicks + tick;
}

// ---------------------------------------------------------------------------
// Dependents

void PGridDefinition::attach(CmObject* clip)
{
    // Attaching the same clip again must not register it twice, since detaching removes it once. A
    // grid has one clip at a time, so a former one is unregistered first; null only unregisters.
    if (clip == attached) return;
    if (attached) removeDependent(attached);
    attached = clip;
    if (attached) addDependent(attached);
}

void PGridDefinition::detach(CmObject* clip)
{
    // A clip that is not the attached one is ignored, so it cannot cut the link of the clip that
    // took its place.
    if (!clip || clip != attached) return;
    removeDependent(attached);
    attached = nullptr;
}
