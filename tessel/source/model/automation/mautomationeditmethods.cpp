// Range edits of automation lanes, the spike clean-up they post, and the
// reduction of recorded automation. Every change is a command for the
// caller's preparer; in test-only mode nothing is prepared and the answer
// tells whether a point would be touched. Times handed in are global
// seconds; points are moved in the lane's local time.

#include "model/automation/mautomationeditmethods.h"

#include "base/strings/utranslator.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmovecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfertrack.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Range edits work from one snapshot of a lane's points: Edit collects the pointers and converts
// the range to local time, then the edit method walks them, prepares commands and sets border
// points from the values at both ends. Moving and pasting build on this: createTransfer clones a
// range relative to its start, the clones are shifted to the target, and replaceRange puts them
// in. Edits that can crowd points together at a border post one spike clean-up per point list,
// which reads the points only when it runs. Reduction stands apart; its tolerance is the one value
// here that lasts between calls.
CM_IMPLEMENT_CLASS(MRemoveSpikesPostCommand, MMacroCommand, 0);

namespace
{

// Points closer than this, in the lane's local time, count as one position. It is also the width
// of the jumps that erase and replace build at a border, so it has to stay below kCopyTime, the
// reach of the spike clean-up.
constexpr double kEditTime = 0.0001;
constexpr double kCopyTime = 0.001;
constexpr double kSameValue = 0.001;
constexpr double kCutOffset = 0.001;
// Half the width of the ramp that joins two different values after a cut: one point goes this far
// before the cut, one this far behind it.
constexpr double kJunction = 0.01;
constexpr double kSpikeValue = 0.005;
constexpr double kEraseAll = 1e35;

bool same(double a, double b, double tolerance)
{
    // The equality test comes first because two equal infinities would otherwise give NaN as their
    // difference and never match.
    return a == b || std::fabs(a - b) < tolerance;
}

MParamEvent* asPoint(MEvent* event)
{
    return event && event->isA("MParamEvent") ? static_cast<MParamEvent*>(event) : nullptr;
}

MAutomationTrackEvent* laneOf(MContext* context)
{
    if (!context) return nullptr;
    // The owner is asked before the track, so a lane that owns the context wins. With neither a
    // lane the edits go on without one: no values can be read from it and the points count as
    // ramped.
    for (MEvent* event : {context->getOwner(), context->getTrack()})
        if (event && event->isA("MAutomationTrackEvent")) return static_cast<MAutomationTrackEvent*>(event);
    return nullptr;
}

// The points of a node in order, through the accessor given (released) or a
// read accessor of its own.
std::vector<MParamEvent*> pointsOf(MDataNode* node, MAccessor* accessor)
{
    // The accessor is used up on every path, so a caller must not touch it afterwards. The vector
    // holds plain pointers without references; as a snapshot it keeps the walks in the edits
    // independent of the commands they prepare.
    std::vector<MParamEvent*> points;
    MAccessor* walk = accessor ? accessor : (node ? node->createAccessor(MAccessor::kRead) : nullptr);
    if (!walk) return points;
    walk->first();
    while (MEvent* event = walk->next())
        if (MParamEvent* point = asPoint(event)) points.push_back(point);
    walk->releaseRef();
    return points;
}

// The general event test of the insert and delete edits.
bool isCandidate(MParamEvent* point)
{
    // Only insertTime and deleteTime ask this for each point. eraseRange and replaceRange test the
    // lane as a whole through refuses() and then treat its points alike.
    return point->isEditable() && !(point->getFlags() & (MEvent::kLocked | MEvent::kNotRemovable));
}

// One range edit over one lane.
struct Edit
{
    Edit(MCommandPreparer* preparer, MContext* context, double start, double length, MAccessor* accessor)
        : preparer(preparer), context(context), lane(laneOf(context)),
          list(context ? context->getContentNode() : nullptr), start(start), length(length)
    {
        // This releases the accessor handed in. The edits therefore build the Edit before they
        // check their other arguments, so that an early return does not leave the accessor behind.
        points = pointsOf(list, accessor);
        if (context)
        {
            // Both ends are converted, not start and length, because a length in local time can
            // depend on where it lies when that time is musical.
            s = context->toLocalTime(start);
            e = context->toLocalTime(start + length);
        }
        // Only a toggle lane is stepped. Every other kind, kDiscrete included, and a missing lane
        // are interpolated between points.
        ramped = !lane || lane->getKind() != MAutomationTrackEvent::kToggle;
    }

    // -1.0 when the lane has no value there.
    double valueAt(double global) const
    {
        // Takes global seconds, while insert() and move() take local time; mixing the two puts
        // points in the wrong place as soon as the context does not start at zero. Callers test
        // for >= 0.0 before they use the result.
        float value = 0.0f;
        return lane && lane->getValueAt(global, value) ? value : -1.0;
    }
    void insert(double position, double value, bool endPoint = false)
    {
        // Needs a preparer. createTransfer builds its Edit with none and may therefore only read
        // from it.
        preparer->addCommand(
            new MInsertCommand(new MParamEvent(position, static_cast<float>(value), endPoint), list));
    }
    void move(MParamEvent* point, double position)
    {
        preparer->addCommand(new MMoveInsideCommand(point, list, position, 0, -1));
    }
    void remove(MParamEvent* point) { preparer->addCommand(new MRemoveCommand(point, list)); }
    void mark(MParamEvent* point, bool endPoint)
    {
        preparer->addCommand(new MParamEndPointCommand(point, list, endPoint));
    }
    bool refuses() const { return lane && !lane->isEditable(); }

    MCommandPreparer* preparer;
    MContext* context;
    MAutomationTrackEvent* lane;
    MDataNode* list;
    double start;
    double length;
    double s = 0.0;
    double e = 0.0;
    bool ramped = true;
    std::vector<MParamEvent*> points;
};

double lineAt(MParamEvent* a, MParamEvent* b, double t)
{
    // Two points at one time have no slope, so the later one's value counts. Otherwise (10, 0.2)
    // and (14, 0.6) give 0.2 + 0.4 / 4 * 1 = 0.3 at 11. The result is not limited to the span
    // between the points.
    const double span = b->getStart() - a->getStart();
    if (span == 0.0) return b->getParamValue();
    return a->getParamValue() + (b->getParamValue() - a->getParamValue()) / span * (t - a->getStart());
}

} // namespace

// ---------------------------------------------------------------------------
// Range edits

bool MAutomationTrackEditMethods::insertTime(MCommandPreparer* preparer, MContext* context,
                                             const MTimeRangePair& range, bool testOnly,
                                             bool /*keepLocalDistance*/, MAccessor* accessor, int32 /*extra*/,
                                             const MBarsRecord* /*bars*/)
{
    const double start = range.getSecondsRange().getStart();
    const double length = range.getSecondsRange().getLength();
    Edit edit(preparer, context, start, length, accessor);
    if (!context || !(length > 0.0) || (!testOnly && !preparer)) return false;
    // Every candidate at or behind the start moves by the local length, and the gap is then filled
    // with a constant value. With points (0, 0.0) and (10, 1.0), inserting 4 at 5 moves the second
    // to 14 and adds (5, 0.5) and (9, 0.5), so both slopes keep their steepness.
    MParamEvent* atS = nullptr;
    bool moved = false;
    for (MParamEvent* p : edit.points)
    {
        if (!isCandidate(p)) continue;
        const double t = p->getStart();
        const bool atStart = same(t, edit.s, kEditTime);
        if (atStart) atS = p;
        if (t > edit.s || atStart)
        {
            if (testOnly) return true;
            moved = true;
            edit.move(p, t + (edit.e - edit.s));
        }
    }
    if (testOnly) return false;
    // Without a moved point the last value simply runs on, and a toggle lane holds its value
    // across the gap by itself, so neither needs border points.
    if (edit.lane && edit.lane->getKind() != MAutomationTrackEvent::kToggle && moved)
    {
        // The point at the start has moved to the end of the gap. A copy in its old place, end
        // mark included, keeps the curve before the gap as it was and holds the value up to the
        // moved point.
        if (atS)
            edit.insert(edit.s, atS->getParamValue(), atS->isEndPoint());
        else if (const double value = edit.valueAt(start); value >= 0.0)
        {
            edit.insert(edit.s, value);
            edit.insert(edit.e, value);
        }
    }
    return true;
}

bool MAutomationTrackEditMethods::deleteTime(MCommandPreparer* preparer, MContext* context, double start,
                                             double length, bool testOnly, bool /*keepLocalDistance*/,
                                             MAccessor* accessor, int32 /*extra*/,
                                             const MBarsRecord* /*bars*/)
{
    Edit edit(preparer, context, start, length, accessor);
    if (!context || !(length > 0.0) || (!testOnly && !preparer)) return false;
    const double s = edit.s;
    const double e = edit.e;
    // valS is the value the curve reaches at the start of the cut and valE the one it has at the
    // end, both worked out from the old positions. prev is the last point before the end, even if
    // it is being removed, because the line through the end still begins there.
    MParamEvent* lastBefore = nullptr;
    MParamEvent* prev = nullptr;
    MParamEvent* atS = nullptr;
    MParamEvent* atE = nullptr;
    MParamEvent* firstAfterS = nullptr;
    MParamEvent* firstAfterE = nullptr;
    double valS = -1.0;
    double valE = -1.0;
    for (MParamEvent* p : edit.points)
    {
        if (!isCandidate(p)) continue;
        const double t = p->getStart();
        const bool sameS = same(t, s, kEditTime);
        if (t <= s && !sameS)
        {
            lastBefore = prev = p;
            continue;
        }
        // A candidate anywhere from the start on is enough for a yes: even one behind the range
        // would have to move.
        if (testOnly) return true;
        if (sameS)
        {
            valS = valE = p->getParamValue();
            atS = p;
        }
        else if (!firstAfterS)
        {
            firstAfterS = p;
            if (!lastBefore)
                valS = valE = p->getParamValue();
            else if (edit.ramped)
                valS = valE = lineAt(lastBefore, p, s);
            else
                valS = valE = lastBefore->getParamValue();
        }
        const bool sameE = same(t, e, kEditTime);
        if (sameE)
        {
            valE = p->getParamValue();
            atE = p;
        }
        if (t > e || sameE)
        {
            // A point on the end would land exactly on the start. The small offset keeps it behind
            // a point already there, so the two values form a jump in a known order.
            if (p == atE)
                edit.move(p, s + kCutOffset);
            else
            {
                if (!firstAfterE)
                {
                    firstAfterE = p;
                    if (!prev)
                        valE = p->getParamValue();
                    else if (edit.ramped)
                        valE = lineAt(prev, p, e);
                    else
                        valE = prev->getParamValue();
                }
                edit.move(p, t - (e - s));
            }
        }
        else
        {
            // The point at the start stays and carries the value before the cut. A removed point
            // still becomes prev: with (4, 0.2) removed and the next point at (8, 0.6), a cut
            // ending at 6 continues at 0.4.
            if (p != atS) edit.remove(p);
            valE = p->getParamValue();
            prev = p;
        }
    }
    if (testOnly) return false;
    // Only a point after the start needs a border: a point at the start with
    // nothing after it already holds its value across the cut.
    if (firstAfterS)
    {
        if (!atS && !atE)
        {
            // With no prev the points all lie behind the range, and shifting them is enough.
            if (edit.points.size() > 1 && prev)
            {
                // For points (0, 0.0) and (10, 1.0), cutting 4 to 6 gives valS 0.4 and valE 0.6.
                // The second point moves to 8, and (3.99, 0.4) and (4.01, 0.6) join the two sides
                // with a short ramp. A stepped lane gets only the second point, as it holds the
                // earlier value until then.
                if (!same(valS, valE, kSameValue))
                {
                    if (edit.ramped) edit.insert(s - kJunction, valS);
                    edit.insert(s + kJunction, valE);
                }
                else if (!(edit.lane && edit.lane->getKind() == MAutomationTrackEvent::kToggle && lastBefore))
                    edit.insert(s, valS);
            }
        }
        else if (!atS && atE && lastBefore)
            edit.insert(s, valS);
        else if (atS && !atE && valE > -1.0)
            edit.insert(atS->getStart() + kCutOffset, valE);
    }
    return true;
}

bool MAutomationTrackEditMethods::deleteRange(MCommandPreparer* preparer, MContext* context, double start,
                                              double length, bool testOnly, MAccessor* accessor, bool force)
{
    // Mode 1 never opens a gap without values, whatever usesVirginTerritories() says, and does not
    // take the erase-everything path either.
    return eraseRange(preparer, context, start, length, testOnly, accessor, force ? 1 : 0);
}

bool MAutomationTrackEditMethods::eraseRange(MCommandPreparer* preparer, MContext* context, double start,
                                             double length, bool testOnly, MAccessor* accessor,
                                             int32 fillMode)
{
    Edit edit(preparer, context, start, length, accessor);
    if (!context || !(length > 0.0) || edit.refuses() || (!testOnly && !preparer)) return false;
    const double s = edit.s;
    const double e = edit.e;
    // A range reaching this far in mode 0 stands for the whole lane: every point goes, those
    // before the start included, and no border points are set.
    const bool eraseAll = start + length > kEraseAll && fillMode == 0;
    std::vector<MParamEvent*> atS;
    std::vector<MParamEvent*> atE;
    bool removed = false;
    bool lastRemovedWasEnd = false;
    for (MParamEvent* p : edit.points)
    {
        if (eraseAll)
        {
            if (testOnly) return true;
            edit.remove(p);
            continue;
        }
        const double t = p->getStart();
        // The borders are sorted out before the inside test, so a point within kEditTime of either
        // end is not treated as lying inside and does not make a test-only call answer true.
        // Stopping at the first point past the end relies on the points being in time order.
        if (same(t, s, kEditTime))
            atS.push_back(p);
        else if (t > s && same(t, e, kEditTime))
            atE.push_back(p);
        else if (t >= e)
            break;
        else if (t > s)
        {
            if (testOnly) return true;
            edit.remove(p);
            removed = true;
            lastRemovedWasEnd = p->isEndPoint();
        }
    }
    if (testOnly) return false;
    if (eraseAll) return true;

    double vS = -1.0;
    MParamEvent* keptS = nullptr;
    if (!atS.empty())
    {
        // Where several points share the start, the first holds the value that arrives from the
        // left; at the end the last one holds the value that goes on to the right. Keeping these
        // two leaves the curve outside the range attached to its own values.
        keptS = atS.front();
        vS = keptS->getParamValue();
        for (size_t i = 1; i < atS.size(); ++i)
            edit.remove(atS[i]);
    }
    else
        vS = edit.valueAt(start);
    double vE = -1.0;
    MParamEvent* keptE = nullptr;
    if (!atE.empty())
    {
        keptE = atE.back();
        vE = keptE->getParamValue();
        for (size_t i = 0; i + 1 < atE.size(); ++i)
            edit.remove(atE[i]);
    }
    else
        vE = edit.valueAt(start + length);

    // Mode 2 carries the value at the end back over the whole range. It begins kEditTime behind
    // the start, and the kept start point is removed.
    if (fillMode == 2)
    {
        if (keptS) edit.remove(keptS);
        if (vE >= 0.0)
        {
            edit.insert(s + kEditTime, vE);
            if (!keptE) edit.insert(e, vE);
        }
        postRemoveSpikes(preparer, edit.list);
        return true;
    }
    // Mode 3 is the mirror image: the value at the start is held until kEditTime before the end,
    // and the kept end point is removed.
    if (fillMode == 3)
    {
        if (!keptS && vS >= 0.0) edit.insert(s, vS);
        if (keptE) edit.remove(keptE);
        if (vS >= 0.0) edit.insert(e - kEditTime, vS);
        postRemoveSpikes(preparer, edit.list);
        return true;
    }
    const bool virgin = fillMode == 0 && MAutomationTrackEvent::usesVirginTerritories();
    // A flat stretch without points at or between the borders already looks the way the erase
    // would leave it, so no points are added.
    if (!keptS && !keptE && !removed && same(vS, vE, kSameValue) && !virgin) return true;
    // The range ended in a stretch without values. An end point at the start takes over from the
    // removed one, and a border point at the end would only bring a value back where there was
    // none.
    if (lastRemovedWasEnd)
    {
        if (!keptS && vS >= 0.0) edit.insert(s, vS, true);
        return true;
    }
    // The start value is held through the range and changes just before the end. Erasing 10 to 20
    // with 0.2 at the start and 0.8 at the end leaves (10, 0.2), (19.9999, 0.2) and (20, 0.8)
    // instead of a long ramp.
    if (!virgin)
    {
        if (!keptS && vS >= 0.0) edit.insert(s, vS);
        if (!keptE && vE >= 0.0) edit.insert(e, vE);
        if (!same(vS, vE, kSameValue) && vS >= 0.0) edit.insert(e - kEditTime, vS);
        postRemoveSpikes(preparer, edit.list);
        return true;
    }
    // Here the range is left without a value: the end mark at the start stops the curve, and a
    // plain point at the end starts it again. An existing start point is marked by a command
    // instead of being doubled.
    if (vS >= 0.0)
    {
        if (!keptS)
            edit.insert(s, vS, true);
        else if (!keptS->isEndPoint())
            edit.mark(keptS, true);
    }
    if (!keptE && vE >= 0.0) edit.insert(e, vE);
    return true;
}

bool MAutomationTrackEditMethods::replaceRange(MCommandPreparer* preparer, MContext* context, double start,
                                               double length, CmContainer* source, bool skip,
                                               MAccessor* accessor)
{
    // These two exits come before the Edit exists, so they have to release the accessor
    // themselves. skip reports success without preparing anything.
    if (!(length > 0.0))
    {
        if (accessor) accessor->releaseRef();
        return false;
    }
    if (skip)
    {
        if (accessor) accessor->releaseRef();
        return true;
    }
    Edit edit(preparer, context, start, length, accessor);
    if (!context || !preparer || edit.refuses()) return false;
    const double s = edit.s;
    const double e = edit.e;
    const bool hadPoints = !edit.points.empty();
    std::vector<MParamEvent*> atS;
    std::vector<MParamEvent*> atE;
    for (MParamEvent* p : edit.points)
    {
        const double t = p->getStart();
        if (same(t, s, kEditTime))
            atS.push_back(p);
        else if (t > s && same(t, e, kEditTime))
            atE.push_back(p);
        else if (t >= e)
            break;
        else if (t > s)
            edit.remove(p);
    }
    const double vS = !atS.empty() ? atS.back()->getParamValue() : edit.valueAt(start);
    const double vE = !atE.empty() ? atE.front()->getParamValue() : edit.valueAt(start + length);

    bool foundS = false;
    bool foundE = false;
    std::vector<MParamEvent*> kept;
    for (int32 i = 0, n = source ? source->count() : 0; i < n; ++i)
    {
        MParamEvent* p = asPoint(static_cast<MEvent*>(source->at(i)));
        if (!p) continue;
        const double t = p->getStart();
        if (same(t, s, kEditTime))
            foundS = true;
        else if (t < s)
            continue;
        else if (same(t, e, kEditTime))
        {
            foundE = true;
            // An end mark on the border would cut off the lane's value behind the range, so it is
            // cleared when the lane has one there. This changes the source's point itself, not a
            // copy, so callers pass points they can give up.
            if (vE > -1.0) p->setEndPoint(false);
        }
        else if (t > e)
            continue;
        kept.push_back(p);
    }
    // The kept points go in themselves; the source keeps what it dropped.
    for (MParamEvent* p : kept)
    {
        // The lane receives the same object the source holds, so the command gets a reference of
        // its own, just as insert() hands over the one of its new point.
        p->addRef();
        preparer->addCommand(new MInsertCommand(p, edit.list));
    }
    MParamEvent* first = kept.empty() ? nullptr : kept.front();
    MParamEvent* second = kept.size() > 1 ? kept[1] : nullptr;
    MParamEvent* last = kept.empty() ? nullptr : kept.back();
    MParamEvent* beforeLast = kept.size() > 1 ? kept[kept.size() - 2] : nullptr;

    // The source has nothing at the start, so the old value is pinned there and the first new
    // value follows at once. With 0.2 in the lane and a first source point of 0.7 one second in,
    // this gives (s, 0.2) and (s + 0.0001, 0.7), and no slope from old to new.
    if (!foundS)
    {
        if (vS >= 0.0)
        {
            if (atS.empty()) edit.insert(s, vS);
            if (first) edit.insert(s + kEditTime, first->getParamValue());
        }
    }
    else if (hadPoints)
    {
        for (size_t i = 1; i < atS.size(); ++i)
            edit.remove(atS[i]);
        if (first && vS >= 0.0 && !same(first->getParamValue(), vS, kSameValue))
        {
            // Makes room for the lane's own value at the start by moving the first new point
            // slightly later. It must stay before the second point, hence the midpoint, and inside
            // the range: if that is only 0.00005 long, the point goes a quarter of the way in.
            double position = s + kEditTime;
            if (second && second->getStart() < position) position = (second->getStart() + s) / 2.0;
            if (position > e) position = s + (e - s) / 4.0;
            first->setStart(position);
            edit.insert(s, vS);
        }
    }
    if (foundE && hadPoints)
    {
        for (size_t i = 0; i + 1 < atE.size(); ++i)
            edit.remove(atE[i]);
        if (last && vE >= 0.0 && !same(last->getParamValue(), vE, kSameValue))
        {
            // The same at the end: the last new point moves forward by kEditTime so that the
            // lane's old value can take the border. The midpoint and the quarter step again keep
            // the order of points and the range.
            double position = last->getStart() - kEditTime;
            if (beforeLast && beforeLast->getStart() > position)
                position = (beforeLast->getStart() + e) / 2.0;
            if (position < s) position = e - (e - s) / 4.0;
            last->setStart(position);
            edit.insert(e, vE);
        }
        postRemoveSpikes(preparer, edit.list);
    }
    else if (!foundE)
    {
        if (atE.empty() && vE >= 0.0) edit.insert(e, vE);
        // Holds the last new value until just before the border, so the curve does not slide
        // towards the old value. After an end point there is no value to hold.
        if (last && !last->isEndPoint()) edit.insert(e - kEditTime, last->getParamValue());
        if (hadPoints) postRemoveSpikes(preparer, edit.list);
    }
    return true;
}

bool MAutomationTrackEditMethods::insertEventsInRange(MCommandPreparer* preparer, MContext* context,
                                                      double start, double length, CmContainer& events,
                                                      int32 word1, int32 /*word2*/)
{
    // A non-zero word1 arrives as skip, so the call succeeds without a change. Otherwise the
    // points in `events` themselves enter the lane and may be shifted on the way.
    return replaceRange(preparer, context, start, length, &events, word1 != 0, nullptr);
}

bool MAutomationTrackEditMethods::splitRange(MCommandPreparer* /*preparer*/, MContext* /*context*/,
                                             double /*start*/, double /*length*/, bool /*testOnly*/,
                                             bool /*selectedOnly*/, MAccessor* accessor)
{
    // A curve has no events with a length to cut, so there is nothing to prepare; the accessor is
    // still used up as in the other edits.
    if (accessor) accessor->releaseRef();
    return true;
}

MTransferTrack* MAutomationTrackEditMethods::createTransfer(MContext* context, double start, double length,
                                                            int32 flags, int32 /*depthMode*/,
                                                            MTransferGroupMap* /*groupMap*/)
{
    if (!context || !(length > 0.0)) return nullptr;
    Edit edit(nullptr, context, start, length, nullptr);
    const double s = edit.s;
    const double e = edit.e;
    // At the borders the inner points count: the last of several at the start and the first of
    // several at the end, so that a jump on a border does not bring in the value from outside the
    // range.
    MParamEvent* lastAtS = nullptr;
    MParamEvent* firstAtE = nullptr;
    std::vector<MParamEvent*> inside;
    for (MParamEvent* p : edit.points)
    {
        const double t = p->getStart();
        if (t > e && !same(t, e, kCopyTime)) break;
        if (same(t, s, kCopyTime))
            lastAtS = p;
        else if (same(t, e, kCopyTime))
        {
            if (!firstAtE) firstAtE = p;
        }
        else if (t > s && t < e)
            inside.push_back(p);
    }
    std::vector<MParamEvent*> copies;
    if (lastAtS)
        copies.push_back(static_cast<MParamEvent*>(lastAtS->clone()));
    else if (const double value = edit.valueAt(start); value >= 0.0)
        copies.push_back(new MParamEvent(s, static_cast<float>(value), false));
    for (MParamEvent* p : inside)
        copies.push_back(static_cast<MParamEvent*>(p->clone()));
    if (firstAtE)
        copies.push_back(static_cast<MParamEvent*>(firstAtE->clone()));
    else if (const double value = edit.valueAt(start + length); value >= 0.0)
        copies.push_back(new MParamEvent(e, static_cast<float>(value), false));
    auto* transfer = new MTransferTrack(context, 0, (flags & kTransferNoTrackCopy) == 0);
    if (edit.list) transfer->setDomain(edit.list->getDomain());
    for (MParamEvent* copy : copies)
    {
        // Times in the transfer count from the start of the range. A point accepted slightly
        // before the start can therefore come out a little below zero.
        copy->setStart(copy->getStart() - s);
        transfer->addEvent(copy);
    }
    return transfer;
}

bool MAutomationTrackEditMethods::insertTransfer(MCommandPreparer* preparer, MContext* context,
                                                 CmObject* transfer, const MTimeRangePair& range, int32 flags,
                                                 int32 /*depthMode*/, MTransferGroupMap* /*groupMap*/)
{
    if (!preparer || !context || !transfer || !transfer->isA("MTransferTrack")) return false;
    auto* clip = static_cast<MTransferTrack*>(transfer);
    if (flags & kPasteInsertTime) insertTime(preparer, context, range, false, false, nullptr, 0);
    const TTimeDomain& domain = clip->getDomain();
    // The offset is expressed in the clip's own domain and added before the conversion, because a
    // musical distance lasts differently long depending on the tempo where it lands.
    const double offset =
        domain.isMusical() ? range.getPpqRange().getStart()
                           : TTimeDomain::convert(TTimeDomain(), domain, range.getSecondsRange().getStart());
    const double contextStart = context->getStart().value;
    CmArray points(0, 10);
    points.ownership = 1;
    for (auto* link = static_cast<CmIDLink*>(clip->getEvents().at(0)); link; link = link->getNext())
        if (MParamEvent* point = asPoint(static_cast<MEvent*>(link)))
        {
            // replaceRange puts the points it is given into the lane and may shift them, so it
            // gets clones and the clip can be pasted again. With everything in seconds, a clip
            // point at 2 pasted at 10 into a context starting at 4 becomes 2 + 10 - 4 = 8.
            auto* copy = static_cast<MParamEvent*>(point->clone());
            copy->setStart(TTimeDomain::convert(domain, context->getDomain(), point->getStart() + offset) -
                           contextStart);
            points.add(copy);
        }
    const double start = range.getSecondsRange().getStart();
    return replaceRange(preparer, context, start, range.getSecondsRange().getLength(), &points, false,
                        nullptr);
}

bool MAutomationTrackEditMethods::moveAutomationWithEvents(MCommandPreparer* preparer,
                                                           MContext* parentContext, MAutomationNode* node,
                                                           double start, double end, double offset)
{
    if (!node || !parentContext) return false;
    auto& methods = getInstance();
    for (int32 i = 0, n = node->countTrackEvents(); i < n; ++i)
    {
        MAutomationTrackEvent* lane = node->trackEventAt(i);
        if (!lane || !lane->hasPoints()) continue;
        MContext context(*parentContext, lane);
        MTransferTrack* clip =
            methods.createTransfer(&context, start, end - start, kTransferAllEvents, 0, nullptr);
        if (!clip) continue;
        CmArray points(0, 10);
        points.ownership = 1;
        const double base = context.toLocalTime(start + offset);
        for (auto* link = static_cast<CmIDLink*>(clip->getEvents().at(0)); link; link = link->getNext())
            if (MParamEvent* point = asPoint(static_cast<MEvent*>(link)))
            {
                auto* copy = static_cast<MParamEvent*>(point->clone());
                copy->setStart(point->getStart() + base);
                points.add(copy);
            }
        clip->release();
        methods.replaceRange(preparer, &context, start + offset, end - start, &points, false, nullptr);
        // Only the part of the old place that the moved range does not cover is erased. Moving 10
        // to 14 by 1 fills 11 to 15 and erases 10 to 11 with the value before it; moving by -1
        // fills 9 to 13 and erases 13 to 14 with the value behind it. A move further than the
        // length erases the whole old range.
        if (std::fabs(offset) <= end - start)
        {
            if (offset > 0.0)
                methods.eraseRange(preparer, &context, start, offset, false, nullptr, 3);
            else
                methods.eraseRange(preparer, &context, end + offset, -offset, false, nullptr, 2);
        }
        else
            methods.eraseRange(preparer, &context, start, end - start, false, nullptr, 1);
    }
    return true;
}

void MAutomationTrackEditMethods::postRemoveSpikes(MCommandPreparer* preparer, MDataNode* pointList)
{
    if (!preparer || !pointList) return;
    // One clean-up per point list is enough, however many edits ask for it, because it looks for
    // spikes only when it runs.
    if (MMacroCommand* post = preparer->getPostMacro(false))
        for (int32 i = 0, n = post->countCommands(); i < n; ++i)
        {
            MCommand* command = post->commandAt(i);
            if (command && command->isA("MRemoveSpikesPostCommand") &&
                static_cast<MRemoveSpikesPostCommand*>(command)->getPointList() == pointList)
                return;
        }
    preparer->addPostCommand(new MRemoveSpikesPostCommand(pointList, kCopyTime));
}

// ---------------------------------------------------------------------------
// Spike clean-up

MRemoveSpikesPostCommand::MRemoveSpikesPostCommand(MDataNode* pointList, double timeTolerance)
    : pointList(pointList), timeTolerance(timeTolerance)
{
}

void MRemoveSpikesPostCommand::doIt()
{
    // The removals are worked out on the first run. Clearing pointList afterwards makes a later
    // run repeat the recorded commands without searching again.
    if (pointList)
    {
        std::vector<MParamEvent*> points = pointsOf(pointList, nullptr);
        MParamEvent* prev = nullptr;
        for (size_t i = 0; i < points.size(); ++i)
        {
            MParamEvent* p = points[i];
            if (prev && !p->isEndPoint() && !prev->isEndPoint() &&
                same(p->getStart(), prev->getStart(), timeTolerance))
            {
                // Of three points within the tolerance the middle one goes; of two, the second
                // goes only if its value is nearly the same, so a real jump survives. With 10.0,
                // 10.0004 and 10.0008 the second is removed and prev stays at 10.0, against which
                // the third is then measured.
                MParamEvent* after = i + 1 < points.size() ? points[i + 1] : nullptr;
                if ((after && same(after->getStart(), p->getStart(), timeTolerance)) ||
                    same(p->getParamValue(), prev->getParamValue(), kSpikeValue))
                {
                    add(new MRemoveCommand(p, pointList));
                    continue;
                }
            }
            prev = p;
        }
        pointList = nullptr;
    }
    MMacroCommand::doIt();
}

// ---------------------------------------------------------------------------
// Reduction

namespace
{

// Shared by the reduction of all continuous lanes; toggle and discrete lanes do not read it. The
// initial value equals a reduction level of 0.5.
double gTolerance = 0.025;

// What the tolerance passes read of a point, copied once so that a pass walks
// flat memory instead of the events.
struct FlatPoint
{
    double time;
    double value;
    bool end;
};

// One tolerance pass over the points still there (`live`, indexes into
// `points`); true when it removed any. The window's deviation from the line
// through its ends is kept as running sums of the interior times and values,
// so a pass is linear in the points it walks.
bool reducePass(const std::vector<FlatPoint>& points, const std::vector<size_t>& live,
                std::vector<char>& removed, double tolerance)
{
    bool any = false;
    std::vector<size_t> window;
    window.reserve(100);
    double sumT = 0.0;
    double sumV = 0.0;
    auto time = [&](size_t i) { return points[i].time; };
    auto value = [&](size_t i) { return points[i].value; };
    // The window keeps its last two points; the sums cover every window
    // point but the first.
    auto restartWith = [&](size_t m, size_t l)
    {
        window.clear();
        window.push_back(m);
        window.push_back(l);
        sumT = time(l);
        sumV = value(l);
    };
    auto drop = [&](size_t from, size_t to)
    {
        for (size_t k = from; k <= to && k < window.size(); ++k)
        {
            removed[window[k]] = 1;
            any = true;
        }
    };
    for (const size_t i : live)
    {
        // An end point never enters a window, so it is never removed and no line is fitted across
        // the gap behind it. The point before it survives as the last of its window.
        if (points[i].end)
        {
            if (window.size() > 2) drop(1, window.size() - 2);
            window.clear();
            sumT = sumV = 0.0;
            continue;
        }
        window.push_back(i);
        if (window.size() > 1)
        {
            sumT += time(i);
            sumV += value(i);
        }
        const size_t n = window.size();
        if (n < 3) continue;
        const size_t f = window.front();
        const size_t l = window[n - 1];
        const size_t m = window[n - 2];
        const size_t b = window[n - 3];
        bool fits = false;
        // A repeated point adds nothing to the shape and stays in the window, to be dropped when
        // that closes.
        if (same(time(m), time(b), 1e-9) && same(value(m), value(b), 0.00001))
            fits = true;
        else if (same(value(m), value(l), kSameValue) != same(value(b), value(m), kSameValue))
            fits = false;
        else
        {
            // The tolerance applies to the sum of the signed deviations, so points above and below
            // the line offset each other. For (0, 0), (1, 0.51), (2, 1) the slope is 0.5 and the
            // deviation |0.51 - 0.5| = 0.01, which fits the initial 0.025. Ends at the same time
            // give slope 0, and the interior is measured against the first value.
            const double span = time(l) - time(f);
            const double slope = span != 0.0 ? (value(l) - value(f)) / span : 0.0;
            const double intercept = value(f) - slope * time(f);
            const double count = static_cast<double>(n - 2);
            const double interiorT = sumT - time(l);
            const double interiorV = sumV - value(l);
            fits = std::fabs(interiorV - (slope * interiorT + count * intercept)) <= tolerance;
        }
        if (!fits)
        {
            // The line held up to m but not to l. What lies between the first point and m can go,
            // and m stays as the end of this line and the start of the next.
            if (n > 3) drop(1, n - 3);
            restartWith(m, l);
        }
    }
    if (window.size() > 2) drop(1, window.size() - 2);
    return any;
}

} // namespace

namespace AutomationReduction
{

double getTolerance()
{
    return gTolerance;
}

double getReductionLevel()
{
    const double level = gTolerance / 0.05;
    return level < 0.0 ? 0.0 : (level > 1.0 ? 1.0 : level);
}

void setReductionLevel(double level)
{
    // Level 0 gives tolerance 0, level 1 gives 0.05, and anything outside is limited to those.
    // getReductionLevel() reverses the scale.
    gTolerance = level < 0.0 ? 0.0 : (level > 1.0 ? 0.05 : level * 0.05);
}

bool reduceAutomation(MAutomationTrackEvent* lane, MMacroCommand* macro)
{
    // Given a macro, the function only fills it, and the answer tells whether it holds any
    // command, including those from before the call. Without one it builds its own and executes it
    // right away.
    if (!lane || lane->getTag() < 0) return false;
    MDataNode* list = lane->getPointList();
    MAccessor* accessor = list ? list->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return macro && !macro->isEmpty();
    const std::vector<MParamEvent*> points = pointsOf(list, accessor);
    MMacroCommand* own = macro ? nullptr : new MMacroCommand;
    MMacroCommand* target = macro ? macro : own;
    const int32 kind = lane->getKind();
    if (kind == MAutomationTrackEvent::kToggle || kind == MAutomationTrackEvent::kDiscrete)
    {
        MParamEvent* prev = nullptr;
        for (size_t i = 0; i < points.size(); ++i)
        {
            MParamEvent* p = points[i];
            if (p->isEndPoint()) continue;
            MParamEvent* n = i + 1 < points.size() ? points[i + 1] : nullptr;
            if (!n)
            {
                prev = p;
                continue;
            }
            // A point between two of equal value changes nothing, but the last of a run stays: 1,
            // 1, 1, 0 becomes 1, 1, 0. Of two points at one time the earlier goes, as the later
            // one takes over at once.
            if (prev && same(p->getParamValue(), prev->getParamValue(), 1e-9) &&
                same(n->getParamValue(), p->getParamValue(), 1e-9))
                target->add(new MRemoveCommand(p, list));
            else if (same(p->getStart(), n->getStart(), 1e-9))
                target->add(new MRemoveCommand(p, list));
            else
                prev = p;
        }
    }
    else
    {
        std::vector<FlatPoint> flat;
        flat.reserve(points.size());
        for (MParamEvent* p : points)
            flat.push_back({p->getStart(), static_cast<double>(p->getParamValue()), p->isEndPoint()});
        std::vector<char> removed(points.size(), 0);
        std::vector<size_t> live(points.size());
        for (size_t i = 0; i < live.size(); ++i)
            live[i] = i;
        // Each pass walks only what the earlier ones left.
        while (reducePass(flat, live, removed, gTolerance))
            live.erase(std::remove_if(live.begin(), live.end(), [&](size_t i) { return removed[i] != 0; }),
                       live.end());
        for (size_t i = 0; i < points.size(); ++i)
            if (removed[i]) target->add(new MRemoveCommand(points[i], list));
    }
    // Read before the own macro is released, since target may be that very object.
    const bool made = !target->isEmpty();
    if (own)
    {
        MRoot* root = list->getRoot();
        MMacroCommand::executeIfNotEmpty(own, UTranslator::global()->translate(u"Reduce Automation"), root);
        own->release();
    }
    return made;
}

} // namespace AutomationReduction
