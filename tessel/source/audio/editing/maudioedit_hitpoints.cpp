// Operations on the hit points of clips: removing them, thinning them
// against a musical grid, turning them into marks for the warp-tab,
// quantize and grid operations, and fitting a clip's grid to them.

#include "audio/editing/maudioeditinterpreter.h"

#include "audio/events/maudioclipaccessor.h"
#include "audio/events/paudioclip.h"
#include "audio/grid/mgridcommands.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/phitpointdetection.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "gui/graphics/ucursor.h"
#include "model/commands/minsertcommand.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/quantize/mgridquantize.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Frames before the first and after the last hit point that earn a mark of
// their own; stored hit points this far past the loop end still count.
constexpr double kHitMarkEdgeMargin = 500.0;
constexpr int32 kHitStoredEndMargin = 50;
// The quarter note of the musical positions thinning works in.
constexpr double kHitTicksPerQuarter = 480.0;

// The events are gathered before the caller touches any of them, so removing or muting hit points
// never disturbs a running accessor. A null filter takes every hit point of the clip. The pointers
// are borrowed: no reference is taken here.
std::vector<MHitPointEvent*> hitPointsOf(PAudioClip* clip, MEventFilter* filter)
{
    std::vector<MHitPointEvent*> out;
    MAudioClipAccessor reader(clip, MAccessor::kRead, filter);
    while (MEvent* event = reader.next())
        if (event->isA("MHitPointEvent")) out.push_back(static_cast<MHitPointEvent*>(event));
    return out;
}

// Enabled, without adjustment or marks.
void hitReset(MHitPointEvent* hit)
{
    hit->setForcedOn(false);
    hit->setMuted(false);
    hit->resetMarks();
}

// The rate the clip's frames count at: the project's inside one.
double hitRateOf(PAudioClip* clip)
{
    MRoot* root = clip ? clip->getRoot() : nullptr;
    if (root) return root->getSampleRate();
    return clip ? static_cast<double>(clip->getSampleRate()) : 44100.0;
}

// The musical position of a span of seconds through the clip's grid, else
// at the project's default tempo of 120.
double hitGridPosition(PGridDefinition* grid, double seconds)
{
    if (grid) return grid->secondsToPpq(seconds);
    return seconds * 2.0 * kHitTicksPerQuarter;
}

// The clip's working range in frames. The end is derived as start plus length, so it is the first
// frame after the range.
struct HitLoop
{
    int64 start = 0;
    int64 length = 0;
    int64 end = 0;
};

HitLoop hitLoopOf(PAudioClip* clip)
{
    HitLoop loop;
    int64 right = 0;
    clip->getLoopRange(loop.start, right);
    loop.length = clip->getLoopLength();
    // A clip without a loop length works on everything from the loop start to its last frame:
    // start 1000 in a clip of 50000 frames gives length 49000 and end 50000. The result can still
    // be zero or negative when the start lies at or past the clip's end, so callers that need
    // audio must test it.
    if (loop.length < 1) loop.length = clip->getFrameCount() - loop.start;
    loop.end = loop.start + loop.length;
    return loop;
}

} // namespace

// Only values strictly between 0 and 1 are used as they are; 0, 1 and anything outside fall back
// to the default.
double MAudioEditInterpreter::effectiveHitPointThreshold(double clipThreshold)
{
    return clipThreshold > 0.0 && clipThreshold < 1.0 ? clipThreshold : kDefaultHitPointThreshold;
}

// Gathers the removals of all edited clips in one preparer, so that they are committed together
// under one name. With checkOnly the first hit point found answers the question and nothing is
// added.
bool MAudioEditInterpreter::removeHitPoints(MEditUnit* unit, GAction* action, bool checkOnly)
{
    std::vector<PAudioClip*> clips;
    if (!collectEditedClips(unit, clips)) return false;
    MCommandPreparer preparer(unit->getFirstRoot(), nullptr, false);
    for (auto clip = clips.rbegin(); clip != clips.rend(); ++clip)
        for (MHitPointEvent* hit : hitPointsOf(*clip, nullptr))
        {
            if (checkOnly) return true;
            preparer.addCommand(new MRemoveCommand(hit, *clip));
        }
    if (checkOnly || preparer.isEmpty()) return false;
    preparer.commitWithAction(action, u"Remove Hitpoints");
    return true;
}

// Mode 0 only resets the hit points, modes 1 to 4 keep one hit point per grid line and mute its
// rivals, and mode 5 mutes nothing from the downbeat on but shifts levels by metrical position.
// The changes go straight into the hit points, without a command.
bool MAudioEditInterpreter::thinHitPoints(MEditUnit* unit, PAudioClip* clip, int32 mode)
{
    if (!unit || !clip || mode < 0 || mode > 5) return false;
    const std::vector<MHitPointEvent*> hits = hitPointsOf(clip, nullptr);
    if (mode == 0)
    {
        for (MHitPointEvent* hit : hits)
            hitReset(hit);
        return true;
    }
    // Resetting needs no musical context and has returned by now; every other mode needs both a
    // root and a grid.
    PGridDefinition* grid = clip->getGridDefinition(false);
    if (!clip->getRoot() || !grid) return false;
    const double rate = hitRateOf(clip);
    // Musical positions from the first downbeat: the audio before it (the
    // grid's upbeat) lies below 0.
    const auto musicalOf = [grid, rate](const MHitPointEvent* hit)
    { return grid->secondsToPpq((hit->getStart() + hit->getLength()) / rate - grid->getOffset()); };

    if (mode <= 4)
    {
        MGridQuantize quantize;
        quantize.setGrid(static_cast<int16>(mode + 1));
        quantize.setType(MGridQuantize::kStraight);
        const double threshold = effectiveHitPointThreshold(clip->getHitpointThreshold());
        double lastGrid = -1.0;
        double bestScore = 0.0;
        MHitPointEvent* best = nullptr;
        for (MHitPointEvent* hit : hits)
        {
            hitReset(hit);
            const double weight = hit->getLevel(true);
            // Too weak to compete: it stays reset and unmuted, and cannot displace a stronger hit
            // point on the same line.
            if (weight < threshold) continue;
            const double d = musicalOf(hit);
            if (d < 0.0)
            {
                hit->setMuted(true);
                continue;
            }
            const double q = quantize.quantize(d, grid, 0);
            // The constant takes 480 ticks to the quarter note, as the grid does.
            const double x = std::fabs(d - q) / kHitTicksPerQuarter + 0.001;
            // Closeness to the line counts logarithmically and is scaled by the level. A hit point
            // of level 0.5 exactly on the line scores 6.91 * 0.5 = 3.45, while one of level 1.0
            // that is 48 ticks away scores only 2.29. The 0.001 in x keeps the logarithm finite at
            // distance 0.
            const double score = static_cast<double>(-std::log(static_cast<float>(x))) * weight;
            // A later line closes the previous one, whose best hit point stays enabled. This
            // relies on the hit points arriving in time order; one that falls back to an earlier
            // line ends in the last branch and is muted.
            if (q > lastGrid)
            {
                best = hit;
                bestScore = score;
                lastGrid = q;
            }
            else if (q == lastGrid && score > bestScore)
            {
                if (best)
                {
                    best->setMuted(true);
                    clip->setDirtyEvent(best);
                }
                best = hit;
                bestScore = score;
            }
            else
                hit->setMuted(true);
        }
        return true;
    }

    for (MHitPointEvent* hit : hits)
    {
        hitReset(hit);
        const double d = musicalOf(hit);
        if (d < 0.0)
        {
            hit->setMuted(true);
            continue;
        }
        const double weight = hit->getLevel(true);
        double adjustment = 0.0;
        // Tests the position against whole, half, quarter and eighth notes in turn, since f counts
        // units of 1920, 960, 480 and 240 ticks. Each pass moves the adjustment by at most half of
        // the room left, so agreement with several note values adds up.
        for (int32 k = 0; k <= 3; ++k)
        {
            const double f = std::ldexp(1.0, k) * d * 0.25 / kHitTicksPerQuarter;
            const double fraction = std::fabs(f - std::floor(f + 0.5));
            // Room is the distance to 1 once the adjustment is positive, otherwise what is left of
            // the level above 0. For level 0.4 at 960 ticks the adjustment runs -0.2, -0.1, 0.05,
            // 0.325: off the whole note, then on the half, quarter and eighth.
            const double room = adjustment > 0.0 ? 1.0 - weight - adjustment : weight + adjustment;
            // The factor falls from +0.5 on the line to -0.5 at a quarter of a unit away, where it
            // meets the constant used beyond that distance.
            if (fraction < 0.25)
                adjustment += (0.125 - fraction) * 4.0 * room;
            else
                adjustment -= 0.5 * room;
        }
        hit->setLevelOffset(static_cast<float>(adjustment));
    }
    return true;
}

// Runs a fresh detection over the loop and leaves the clip's stored hit points out of it. Marks
// are appended to the caller's lists, with frames counted in the clip and musical positions
// counted from the loop start.
bool MAudioEditInterpreter::detectHitPointMarks(MContext* /*context*/, PAudioClip* clip, HitPointMarks& marks)
{
    if (!clip) return false;
    const HitLoop loop = hitLoopOf(clip);
    // Detection and marks take 32-bit frames, so a range that would not survive the casts below is
    // refused here.
    if (loop.length <= 0 || loop.start < 0 || loop.end > std::numeric_limits<int32>::max()) return false;
    const double rate = hitRateOf(clip);
    PGridDefinition* grid = clip->getGridDefinition(false);

    auto* found = new CmLinkedList;
    found->ownership = 1;
    auto* detection = new PHitpoint;
    detection->setOutputList(found);
    detection->setTarget(clip, static_cast<int32>(loop.start), static_cast<int32>(loop.length));
    const bool detected = detection->run();
    // The list is detached before the detection is released, because the results are still read
    // from it further down. Both ways out from here release the list themselves.
    detection->setOutputList(nullptr);
    detection->releaseRef();
    if (!detected || found->count() == 0)
    {
        found->releaseRef();
        return false;
    }

    const double threshold = effectiveHitPointThreshold(clip->getHitpointThreshold());
    bool firstAccepted = true;
    int32 lastPosition = -1;
    for (int32 i = 0; i < found->count(); ++i)
    {
        CmObject* item = found->at(i);
        if (!item || !item->isA("MHitPointEvent")) continue;
        auto* hit = static_cast<MHitPointEvent*>(item);
        if (hit->getLevel(true) < threshold) continue;
        const double position = hit->getStart();
        // Ends the scan at the first strong hit point within 500 frames of the loop end and leaves
        // that place to the end mark. With the end at 100000, one at 99600 gets no mark of its
        // own.
        if (position + kHitMarkEdgeMargin >= static_cast<double>(loop.end)) break;
        if (firstAccepted)
        {
            // A first hit point close to the loop start serves as the opening mark: at frame 300
            // of a loop from 0 it stands alone, at 800 a mark at 0 goes in before it.
            if (position > static_cast<double>(loop.start) + kHitMarkEdgeMargin)
                marks.add(static_cast<int32>(loop.start), hitGridPosition(grid, 0.0), 0.5, 0);
            firstAccepted = false;
        }
        const auto frame = static_cast<int32>(position);
        marks.add(frame, hitGridPosition(grid, (position - static_cast<double>(loop.start)) / rate),
                  hit->getLevel(true), std::max(0, static_cast<int32>(hit->getLength())));
        lastPosition = frame;
    }
    // Released only after the loop, which reads its hit points from this list.
    found->releaseRef();
    if (loop.end >= lastPosition)
        marks.add(static_cast<int32>(loop.end),
                  hitGridPosition(grid, static_cast<double>(loop.end - loop.start) / rate), 0.5, 0);
    return !marks.positions.empty();
}

// Builds the same kind of marks from the hit points already stored in the clip, filtered by its
// threshold. With checkOnly it only tells whether there are any from the loop start on, and marks
// stays untouched.
bool MAudioEditInterpreter::collectHitPointMarks(PAudioClip* clip, bool checkOnly, HitPointMarks& marks)
{
    if (!clip) return false;
    const HitLoop loop = hitLoopOf(clip);
    MValidHitPointFilter filter(clip->getHitpointThreshold());
    std::vector<MHitPointEvent*> hits;
    // Hit points up to two frames before the loop start still belong to the loop.
    for (MHitPointEvent* hit : hitPointsOf(clip, &filter))
        if (hit->getStart() >= static_cast<double>(loop.start - 2)) hits.push_back(hit);
    if (hits.empty()) return false;
    if (checkOnly) return true;
    const double rate = hitRateOf(clip);
    PGridDefinition* grid = clip->getGridDefinition(false);
    const auto gridOf = [&](double frames)
    { return hitGridPosition(grid, (frames - static_cast<double>(loop.start)) / rate); };

    if (hits.front()->getStart() > static_cast<double>(loop.start) + kHitMarkEdgeMargin)
        marks.add(static_cast<int32>(loop.start), 0.0, 0.5, 0);
    bool stopped = false;
    for (MHitPointEvent* hit : hits)
    {
        const double position = hit->getStart();
        if (position - kHitStoredEndMargin > static_cast<double>(loop.end))
        {
            stopped = true;
            break;
        }
        marks.add(static_cast<int32>(position), gridOf(position), hit->getLevel(true),
                  std::max(0, static_cast<int32>(hit->getLength())));
    }
    const double endFrames = static_cast<double>(loop.end);
    // The last mark joins all four lists, so that they stay in step.
    if (stopped || hits.back()->getStart() + kHitMarkEdgeMargin < endFrames)
        marks.add(static_cast<int32>(loop.end), gridOf(endFrames), 0.5, 0);
    return !marks.positions.empty();
}

// Moves the lines of a copy of the clip's grid onto freshly detected hit points and returns a
// command carrying the result. The clip's own grid is not altered here; the caller gets the
// command, or null when there is no clip, grid or mark to work with.
MCommand* MAudioEditInterpreter::fitGridToHitPoints(PAudioClip* clip, MEditUnit* /*unit*/, int32 gridValue)
{
    if (!clip) return nullptr;
    PGridDefinition* own = clip->getGridDefinition(true);
    if (!own) return nullptr;
    UWaitCursor wait;
    HitPointMarks marks;
    if (!detectHitPointMarks(nullptr, clip, marks)) return nullptr;
    // A grid value of 0 means the one in the clip's own quantize settings.
    if (gridValue == 0)
    {
        double swing = 0.0;
        clip->getQuantizeSettings(gridValue, swing);
    }
    gridValue = std::clamp(gridValue, 0, PGridDefinition::kFinestLevel);
    auto* copy = new PGridDefinition(*own);
    const double rate = hitRateOf(clip);
    const double step = PGridDefinition::ticksOfLevel(gridValue);
    // Just under half the duration of one step at the finest requested level, so that a line is
    // not drawn to a hit point nearer to its neighbour: a step of 0.125 s allows 0.061 s either
    // way.
    const double tolerance = 0.49 * (copy->ppqToSeconds(step) - copy->ppqToSeconds(0.0));
    // Times are read from the copy being edited, so each level starts from the lines that earlier
    // levels have already moved. A grid value below 2 moves nothing.
    for (int32 level = 2; level <= gridValue; ++level)
    {
        const int64 lines = copy->unitCount(level);
        size_t next = 0;
        for (int64 index = 0; index < lines; ++index)
        {
            double lineTime = 0.0;
            if (!copy->positionToTime(index, level, lineTime)) continue;
            const double t = copy->getOffset() + lineTime;
            // Marks and lines both advance in time, so next only moves forward within a level and
            // starts again at 0 for the following one. Afterwards it is the first mark at or after
            // the line, and the one before it is the only other candidate.
            while (next < marks.size() &&
                   static_cast<double>(marks.positions[next] + marks.lengths[next]) / rate < t)
                ++next;
            double nearest = std::numeric_limits<double>::max();
            if (next < marks.size())
                nearest = static_cast<double>(marks.positions[next] + marks.lengths[next]) / rate - t;
            if (next > 0)
            {
                const double before =
                    static_cast<double>(marks.positions[next - 1] + marks.lengths[next - 1]) / rate - t;
                if (std::fabs(before) < std::fabs(nearest)) nearest = before;
            }
            // Lines already within 50 microseconds of a mark stay put. For a line at 1.00 s
            // between marks at 0.98 and 1.03, nearest is -0.02 and the line moves to 0.98.
            if (std::fabs(nearest) < tolerance && std::fabs(nearest) > 5e-5)
            {
                bool pinnedBefore = false;
                bool pinnedAfter = false;
                // nearest is a difference of two times that both include the grid's offset, so it
                // can be added to lineTime, which does not.
                copy->setPositionTime(index, level, lineTime + nearest, pinnedBefore, pinnedAfter);
            }
        }
    }
    auto* state = new FAttributes;
    copy->storeAttributes(*state);
    copy->releaseRef();
    auto* command = new MGridSetCommand(own, clip, state);
    state->releaseRef();
    return command;
}
