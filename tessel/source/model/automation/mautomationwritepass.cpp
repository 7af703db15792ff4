// The write pass of the automation recorder: punch-in, points while the
// value changes, a hold point while it is held, the return to the existing
// curve, removal of the points the pass runs over, and the punch-out with
// fill, reduction and the commit of the pass's commands.
//
// Every change of the point list is an insert or remove command performed at
// once into the pass's macro, except the two temporary points (hold and
// return), which move in place and cost no commands until they stay.

#include "base/actions/gactionprocessor.h"
#include "base/values/uvalue.h"
#include "gui/graphics/ucursor.h"
#include "model/automation/mautomationeditmethods.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationtools.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mparamevent.h"
#include "model/automation/pautomationcurve.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"

#include <cmath>
#include <memory>
#include <optional>

namespace
{

// Records incoming parameter values into a track's point list and keeps every change undoable.
// writeValue opens a pass through beginPass, places the points and calls advance, which carries
// the hold and return points along and removes old points on the way. endPass closes the pass,
// with fill and reduction if asked, and commitPassCommand makes one undo step when the last
// writing track has left. The write state hung on the track carries the pass from call to call.
// Callers give times in seconds while points lie in the domain of their list, so times are
// converted on the way in.
constexpr double kWriteTolerance = 1e-5;
// The two tolerances up to here compare positions in the list's own domain, and kWriteTolerance
// serves for values as well. The hold delay and hold distance below are seconds.
constexpr double kAdvanceTolerance = 1e-4;
constexpr double kPunchValueTolerance = 0.01;
constexpr double kFillValueTolerance = 0.001;
constexpr double kHoldDelay = 0.05;
constexpr double kHoldCommitDistance = 0.1;
constexpr int32 kBusyPointCount = 250;

// The class is checked before the cast because a point list need not be an MListNode. Callers
// treat null as a track that cannot be written or filled.
MListNode* pointsOf(MAutomationTrackEvent* track)
{
    MDataNode* list = track ? track->getPointList() : nullptr;
    return list && list->isA("MListNode") ? static_cast<MListNode*>(list) : nullptr;
}

MParamEvent* firstPoint(MListNode* list)
{
    return list ? static_cast<MParamEvent*>(list->getEvents().firstEvent()) : nullptr;
}

MParamEvent* nextPoint(MParamEvent* point)
{
    return point ? static_cast<MParamEvent*>(point->getNext()) : nullptr;
}

MParamEvent* lastPoint(MListNode* list)
{
    return list ? static_cast<MParamEvent*>(list->getEvents().lastEvent()) : nullptr;
}

// The comparison is strict, so a difference equal to the tolerance counts as apart.
bool near(double a, double b, double tolerance)
{
    return std::fabs(a - b) < tolerance;
}

MAutomationWriteState* writePassStateOf(MAutomationTrackEvent* track)
{
    return track ? static_cast<MAutomationWriteState*>(track->getWriteState()) : nullptr;
}

} // namespace

// The macro starts with one reference that belongs to the state. endPass clears the pointer when
// it passes the macro on; otherwise the destructor gives the reference back.
MAutomationWriteState::MAutomationWriteState(double punchInTime, double punchInValue)
    : command(new MMacroCommand), punchInTime(punchInTime), punchInValue(punchInValue)
{
}

MAutomationWriteState::~MAutomationWriteState()
{
    if (command) command->releaseRef();
    if (trimCurve) trimCurve->releaseRef();
}

// ---------------------------------------------------------------------------
// Track times

double MAutomationRecorder::toTrackTime(MAutomationTrackEvent* track, double seconds) const
{
    MDataNode* list = track ? track->getPointList() : nullptr;
    // Without a point list there is no domain to convert to, so the number goes through unchanged.
    if (!list) return seconds;
    return TTimeDomain::convert(TTimeDomain::secondsDomain, list->getDomain(), seconds);
}

double MAutomationRecorder::toSeconds(MAutomationTrackEvent* track, double trackTime) const
{
    MDataNode* list = track ? track->getPointList() : nullptr;
    if (!list) return trackTime;
    return TTimeDomain::convert(list->getDomain(), TTimeDomain::secondsDomain, trackTime);
}

// The step of 10 ms is taken in seconds and converted back, so it lasts equally long whatever
// domain the list uses.
double MAutomationRecorder::timeBefore(MAutomationTrackEvent* track, double time) const
{
    return toTrackTime(track, toSeconds(track, time) - 0.01);
}

bool MAutomationRecorder::isContinuous(MAutomationTrackEvent* track) const
{
    const int32 kind = track ? track->getKind() : 0;
    return kind == MAutomationTrackEvent::kContinuous || kind == MAutomationTrackEvent::kContinuous2;
}

// The distance is returnTime on a continuous track and 1 ms on others, which is close to a step.
// With a returnTime of 0.5 s, a position at 2.0 s gives 2.5 s, or 1.5 s when backwards.
double MAutomationRecorder::returnPosition(MAutomationTrackEvent* track, double time, bool backwards) const
{
    const double distance = isContinuous(track) ? returnTime : 0.001;
    return toTrackTime(track, toSeconds(track, time) + (backwards ? -distance : distance));
}

double MAutomationRecorder::secondsBetween(MAutomationTrackEvent* track, double from, double to) const
{
    return toSeconds(track, to) - toSeconds(track, from);
}

// ---------------------------------------------------------------------------
// Points

MRoot* MAutomationRecorder::rootOf(MAutomationTrackEvent* track) const
{
    if (!track) return nullptr;
    if (MAutomationTrack* owner = track->getAutomationTrack())
        if (MRoot* root = owner->getRoot()) return root;
    MDataNode* list = track->getPointList();
    return list ? list->getRoot() : nullptr;
}

// Performed first and added afterwards: the macro holds commands whose effect is already in the
// list, and commitPassCommand relies on that when it pushes them as performed.
void MAutomationRecorder::insertPoint(MAutomationWriteState* state, MAutomationTrackEvent* track,
                                      MParamEvent* point)
{
    auto* command = new MInsertCommand(point, track->getPointList());
    MCommand::perform(command);
    state->command->add(command);
}

void MAutomationRecorder::removePoint(MAutomationWriteState* state, MAutomationTrackEvent* track,
                                      MParamEvent* point)
{
    auto* command = new MRemoveCommand(point, track->getPointList());
    MCommand::perform(command);
    state->command->add(command);
}

// The event leaves the list before its position changes and goes back afterwards, so the list can
// place it anew by time. No command is recorded. A return point already has its insert command,
// which goes on referring to the same event.
void MAutomationRecorder::movePoint(MAutomationTrackEvent* track, MParamEvent* point, double position,
                                    float value)
{
    MDataNode* list = track->getPointList();
    list->notifyEventChanged(point, false);
    // The list gives its reference back on removal; ours carries the point over.
    point->addRef();
    list->removeEvent(point);
    point->setStart(position);
    point->setParamValue(value);
    list->insertEvent(point);
    list->notifyEventChanged(point, false);
    list->changed(1);
}

// Leaves no command, which suits a point that went in without one, such as the hold point. A
// removal that undo has to know of goes through removePoint.
void MAutomationRecorder::takeOutOfList(MAutomationTrackEvent* track, MParamEvent* point)
{
    MDataNode* list = track->getPointList();
    list->removeEvent(point);
    list->changed(1);
}

// ---------------------------------------------------------------------------
// The existing curve

bool MAutomationRecorder::valueAt(MAutomationTrackEvent* track, double time, double& value,
                                  PAutomationCurve* curve)
{
    // Takes time in seconds and leaves value untouched when it returns false. The curve answers
    // first; the remembered value and then the punch-in value stand in for it.
    if (!track) return false;
    PAutomationCurve* held = curve;
    // Either way one reference is held during the query and released after it: addRef provides it
    // for a curve passed in, getCurve otherwise.
    if (held)
        held->addRef();
    else
        held = track->getCurve();
    // State 2 also stands for a missing curve. With 0 a value was found, 1 ends the search without
    // one, and other states go on to the fallbacks.
    int32 state = 2;
    double found = 0.0;
    if (held)
    {
        state = held->getValueState(time, &found);
        held->releaseRef();
    }
    if (state == 0)
    {
        value = found;
        return true;
    }
    if (state == 1) return false;
    MAutomationWriteState* write = writePassStateOf(track);
    // A running pass decides by its own flag, set at punch-in; usesVirginTerritories counts only
    // while no pass is open. Virgin territory has no value of its own, so the fallbacks are
    // skipped.
    if (write ? (write->flags & MAutomationWriteState::kVirgin) != 0 : usesVirginTerritories()) return false;
    if (FIntIDAttribute* old = track->find(kOldValueId))
    {
        value = old->getFloat();
        return true;
    }
    // The list was empty at punch-in, so the first value of the pass acts as the curve wherever
    // the curve has none.
    if (write && (write->flags & MAutomationWriteState::kNoPriorPoints))
    {
        value = write->punchInValue;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Passes

MAutomationWriteState* MAutomationRecorder::beginPass(MAutomationTrackEvent* track, double time, double value)
{
    if (!track) return nullptr;
    // A second call during a pass returns the state already there, so punch-in time and value stay
    // those of the first call.
    if (MAutomationWriteState* existing = writePassStateOf(track)) return existing;
    auto* state = new MAutomationWriteState(time, value);
    track->setWriteState(state);
    MListNode* list = pointsOf(track);
    if (MParamEvent* last = lastPoint(list))
    {
        // advance compares positions with this mark: beyond the last point that existed at
        // punch-in there is nothing to return to.
        state->lastPriorPoint = last->getStart();
    }
    else if (!(track->getTrackFlags() & MAutomationTrackEvent::kTrim))
    {
        if (usesVirginTerritories())
        {
            // An empty virgin track gets an end-marked point at 0 with the punch-in value, except
            // when a running transport punches in at 0 or earlier, where the pass itself begins.
            if (!(time <= 0.0 && getTransport()->isRunning()) && list)
                insertPoint(state, track, new MParamEvent(0.0, static_cast<float>(value), true));
            state->flags |= MAutomationWriteState::kVirgin;
        }
        else
        {
            state->flags |= MAutomationWriteState::kNoPriorPoints;
        }
    }
    track->setTrackFlags(kHeld, false);
    track->setRecording(true);
    // The lock lasts until endPass lifts it, because the pass performs commands that the history
    // does not know of yet.
    if (GActionProcessor* history = MCommand::historyOf(rootOf(track))) history->setLocked(true);
    FGuard guard(lock);
    if (!isWriting(track))
    {
        writing.push_back(track);
        // Only the first writer is announced here; leaveWriting announces again when the last one
        // goes.
        if (writing.size() == 1) announce();
    }
    stateWord |= kPassesRunning;
    return state;
}

// time is in seconds. With isStart true the value opens a pass or continues it; with false it is
// written and the pass then ends. beginPass, advance and endPass take the lock again while it is
// held here, so it has to allow nesting on one thread.
void MAutomationRecorder::writeValue(MAutomationTrack* owner, MAutomationTrackEvent* track, double time,
                                     int32 tag, float value, bool isStart)
{
    if (!owner) return;
    if (!track) track = owner->getTrackOfTag(tag, true);
    if (!track || !pointsOf(track)) return;
    FGuard guard(lock);
    const double t = toTrackTime(track, time);
    MAutomationWriteState* state = writePassStateOf(track);
    if (!state)
    {
        // An ending value without a pass has nothing to end and is dropped.
        if (!isStart) return;
        state = beginPass(track, time, value);
        const double t0 = timeBefore(track, t);
        double w = 0.0;
        // A point with the old value goes in 10 ms ahead when the new value is at least 0.01 away,
        // so the curve before the punch-in keeps its shape. Old 0.3 and new 0.5 at 2.0 s give 0.3
        // at 1.99 s and 0.5 at 2.0 s. Old 0.495 gives a single point, 0.5 at 1.99 s.
        const bool prepared =
            valueAt(track, toSeconds(track, t0), w) && std::fabs(w - value) >= kPunchValueTolerance;
        // Collected before the first written points go in, so those are not among them, and
        // removed after the walk, so no removal cuts the link the walk follows.
        std::vector<MParamEvent*> removals;
        if (isContinuous(track))
        {
            MParamEvent* point = firstPoint(pointsOf(track));
            while (point && point->getStart() < t0)
                point = nextPoint(point);
            if (point && point->getStart() <= t)
            {
                for (; point; point = nextPoint(point))
                {
                    // A point level with t goes in either case. Earlier ones from t0 on go only
                    // when the prepared point takes over from them.
                    const bool atT = near(point->getStart(), t, kAdvanceTolerance);
                    if (point->getStart() > t && !atT) break;
                    if (prepared || atT) removals.push_back(point);
                }
            }
        }
        if (prepared) insertPoint(state, track, new MParamEvent(t0, static_cast<float>(w), false));
        for (MParamEvent* point : removals)
            removePoint(state, track, point);
        auto* first = new MParamEvent(prepared ? t : t0, value, false);
        insertPoint(state, track, first);
        state->current = first;
        // Passing true keeps advance from starting a hold. The call sets up the return point and
        // clears the old points on the way to it.
        advance(track, time, true);
    }
    else if (!(state->current && near(state->current->getStart(), t, kWriteTolerance) &&
               near(state->current->getParamValue(), value, kWriteTolerance)))
    {
        // Reached when position or value differs from the current point; the same value at the
        // same position writes nothing.
        double at = t;
        if (MParamEvent* hold = state->hold)
        {
            state->hold = nullptr;
            // A hold shorter than 0.1 s is dropped, and the curve runs straight from the current
            // point to the new one. A longer one stays as a corner 50 ms before the new value:
            // current at 1.0 s, hold at 1.30 s and a new value at 1.32 s put it at 1.27 s. The
            // 1e-9 lets a hold of 0.1 s pass despite rounding.
            const bool keep =
                !state->current || secondsBetween(track, state->current->getStart(), hold->getStart()) >=
                                       kHoldCommitDistance - 1e-9;
            MDataNode* list = track->getPointList();
            // removeEvent gives up the list's reference, so a hold that stays needs another until
            // insertPoint puts it back.
            if (keep) hold->addRef();
            list->removeEvent(hold);
            if (keep)
            {
                hold->setEndPoint(false);
                hold->setStart(toTrackTime(track, time - kHoldDelay));
                insertPoint(state, track, hold);
                // Shields the point from the sweep in the advance below, which would otherwise
                // remove it like an old point.
                state->committedHold = hold;
            }
            list->changed(1);
        }
        bool replace = false;
        if (state->current && near(state->current->getStart(), t, kWriteTolerance))
        {
            // A continuous track keeps both values by setting the new one 1 ms later, 2.0 s
            // becoming 2.001 s. Other tracks replace the point.
            if (isContinuous(track))
                at = toTrackTime(track, time + 0.001);
            else
                replace = true;
        }
        const bool wasBackwards = (state->flags & MAutomationWriteState::kBackwards) != 0;
        // Runs while current is still the previous point, so going forwards the sweep covers
        // everything from there to the new position.
        advance(track, toSeconds(track, at), true);
        const bool backwards = (state->flags & MAutomationWriteState::kBackwards) != 0;
        const bool turned = backwards != wasBackwards;
        bool endMark = false;
        // If the foremost point of the pass bears the end mark, the mark passes to the new point,
        // which now comes last.
        if (!backwards)
        {
            MParamEvent* latest = nullptr;
            for (MParamEvent* point : {state->current, state->hold, state->returnPoint})
                if (point && (!latest || point->getStart() > latest->getStart())) latest = point;
            endMark = latest && latest->isEndPoint();
        }
        if (state->current)
        {
            if (replace)
            {
                removePoint(state, track, state->current);
                state->current = nullptr;
            }
            else if (!turned)
            {
                // Not done after a change of direction, where the old current point may still end
                // the part written before.
                state->current->setEndPoint(false);
            }
        }
        auto* point = new MParamEvent(at, value, endMark);
        insertPoint(state, track, point);
        state->current = point;
        state->committedHold = nullptr;
    }
    if (!isStart) endPass(track, true);
}

// Carries the pass on to time, given in seconds, without a new value. final is set by writeValue,
// where a point has just been set or follows at once, so no hold may start.
void MAutomationRecorder::advance(MAutomationTrackEvent* track, double time, bool final)
{
    FGuard guard(lock);
    MAutomationWriteState* state = writePassStateOf(track);
    if (!state || !state->current || !state->command) return;
    const double t = toTrackTime(track, time);
    // Direction is judged from the hold point if there is one: with the hold at 3.0 s and current
    // at 1.0 s, a step to 2.5 s counts as backwards.
    MParamEvent* anchor = state->hold ? state->hold : state->current;
    const double a = anchor->getStart();
    const bool advanced = (state->flags & MAutomationWriteState::kAdvanced) != 0;
    if (near(t, a, kAdvanceTolerance) && advanced) return;

    const bool backwards = t < a;
    const bool wasBackwards = (state->flags & MAutomationWriteState::kBackwards) != 0;
    const bool turned = advanced && backwards != wasBackwards;
    if (backwards)
        state->flags |= MAutomationWriteState::kBackwards;
    else
        state->flags &= ~MAutomationWriteState::kBackwards;
    // Tested against the covered range before it grows below. Inside that range the pass has
    // already written, so neither a return point nor a new end mark is wanted.
    const bool inside = advanced && t > state->coveredStart && t < state->coveredEnd;
    const double currentAt = state->current->getStart();
    if (!advanced)
    {
        state->coveredStart = std::min(t, currentAt);
        state->coveredEnd = std::max(t, currentAt);
    }
    else
    {
        state->coveredStart = std::min({state->coveredStart, t, currentAt});
        state->coveredEnd = std::max({state->coveredEnd, t, currentAt});
    }
    state->flags |= MAutomationWriteState::kAdvanced;

    const double rt = returnPosition(track, t, backwards);
    double w = 0.0;
    const bool hasValue = !inside && valueAt(track, toSeconds(track, rt), w);
    // A return point needs an old point at or beyond rt to lead to. The end mark has a different
    // condition: it is set where the curve gives no value at all.
    const bool wanted = hasValue && state->lastPriorPoint >= 0.0 && state->lastPriorPoint >= rt;
    const bool openEnd = !inside && !hasValue;

    // Hold point: the value stays while the transport moves on.
    if (!state->hold && !(track->getTrackFlags() & kNoIdleAdvance) && !final &&
        secondsBetween(track, state->current->getStart(), t) > kHoldDelay)
    {
        // A copy of the current point, put straight into the list, has the same value and leaves
        // no command. Going backwards makes the distance negative, so no new hold starts.
        auto* hold = new MParamEvent(*state->current);
        hold->setStart(t);
        track->getPointList()->insertEvent(hold);
        track->getPointList()->changed(1);
        state->hold = hold;
    }
    else if (state->hold)
    {
        movePoint(track, state->hold, t, state->hold->getParamValue());
    }

    // Return point: where the written segment rejoins the existing curve.
    bool returnDropped = false;
    if (!state->returnPoint && wanted)
    {
        auto* point = new MParamEvent(rt, static_cast<float>(w), false);
        insertPoint(state, track, point);
        state->returnPoint = point;
    }
    else if (state->returnPoint && wanted)
    {
        if (!near(state->returnPoint->getStart(), rt, kAdvanceTolerance))
        {
            if (turned)
            {
                // After a turn the old return point stays as the join at the far end, and a second
                // one is set up in the new direction.
                auto* point = new MParamEvent(rt, static_cast<float>(w), false);
                insertPoint(state, track, point);
                state->returnPoint = point;
            }
            else
            {
                movePoint(track, state->returnPoint, rt, static_cast<float>(w));
            }
        }
    }
    else if (state->returnPoint && !wanted)
    {
        // Kept after a turn for the same reason. Otherwise it goes by command, as it came by one.
        if (!turned) removePoint(state, track, state->returnPoint);
        state->returnPoint = nullptr;
        returnDropped = true;
    }

    // End marks: the written automation ends where no curve follows.
    if (state->returnPoint) state->returnPoint->setEndPoint(false);
    if (state->hold) state->hold->setEndPoint(false);
    if (!turned) state->current->setEndPoint(false);
    if (openEnd)
    {
        // The marks were taken off above, so the mark travels with the pass instead of staying at
        // each place it has been.
        MParamEvent* latest = nullptr;
        for (MParamEvent* point : {state->current, state->hold, state->returnPoint})
            if (point && (!latest || point->getStart() > latest->getStart())) latest = point;
        if (latest) latest->setEndPoint(true);
    }

    // The existing points the pass runs over go.
    double from = 0.0;
    double to = 0.0;
    if (!backwards)
    {
        from = state->current->getStart();
        // The stretch up to the return point is cleared too, or an old point there would bend the
        // way back. Current at 1.0 s, t at 2.0 s and rt at 2.5 s remove points at 1.4 s and 2.3 s
        // and leave one at 2.7 s. returnDropped keeps that reach for the call that drops the
        // return point: if the last old point is at 2.4 s, no return is wanted, yet that point
        // still goes.
        to = (state->returnPoint || returnDropped) ? std::max(t, rt) : t;
    }
    else
    {
        // Backwards the range runs from t up to the anchor, and the stretch towards the return
        // point is left alone.
        from = t;
        to = a;
    }
    // Gathered first and removed afterwards, since a removal would break the chain nextPoint
    // follows.
    std::vector<MParamEvent*> passed;
    for (MParamEvent* point = firstPoint(pointsOf(track)); point; point = nextPoint(point))
    {
        const double at = point->getStart();
        if (at < from) continue;
        if (at > to) break;
        if (point == state->current || point == state->hold || point == state->returnPoint ||
            point == state->committedHold)
            continue;
        passed.push_back(point);
    }
    for (MParamEvent* point : passed)
        removePoint(state, track, point);

    // On a continuous track this is how far the written value lies from the curve it will rejoin.
    // endPass sets it back to 0.
    if (isContinuous(track))
        track->setDifference(state->returnPoint
                                 ? state->current->getParamValue() - state->returnPoint->getParamValue()
                                 : 0.0f);
}

// Without an open pass the call does nothing. The order matters: fill and reduction need the write
// state and the remembered value, and both are gone at the end.
void MAutomationRecorder::endPass(MAutomationTrackEvent* track, bool withFill)
{
    FGuard guard(lock);
    MAutomationWriteState* state = writePassStateOf(track);
    if (!state) return;
    if (MParamEvent* hold = state->hold)
    {
        state->hold = nullptr;
        // The hold went in without a command, so it comes out without one.
        takeOutOfList(track, hold);
    }
    // A pass ended by its caller gets no fill, and its macro is released with the state instead of
    // joining the undo step.
    const bool byCaller = (state->flags & MAutomationWriteState::kEndedByCaller) != 0;
    if (byCaller)
    {
        track->updateCurve();
        withFill = false;
    }
    else if (withFill)
    {
        // Brings the curve up to date with the written points before the fill asks valueAt about
        // it.
        track->updateCurve();
        MListNode* list = pointsOf(track);
        // Holds the wait cursor until this block is left; only lists of more than 250 points bring
        // it up.
        std::optional<UWaitCursor> busy;
        if (list && list->count() > kBusyPointCount)
        {
            busy.emplace(true);
            ++busyPasses;
        }
        if (track->getTrackFlags() & MAutomationTrackEvent::kTrim)
        {
            if (MMacroCommand* clip = clipTrimmedCurve(track, state->punchInTime))
            {
                MCommand::perform(clip);
                state->command->add(clip);
            }
        }
        else
        {
            double start = 0.0;
            double end = 0.0;
            double value = 0.0;
            uint16 bits = 0;
            if (getFillRange(track, state, start, end, value, bits))
            {
                // The range fill is performed first, so the gap filler works on the list it leaves
                // behind.
                if (bits & ~kFillGaps)
                    if (MMacroCommand* fill = buildFillCommand(track, start, end, value))
                    {
                        MCommand::perform(fill);
                        state->command->add(fill);
                        state->command->compact();
                    }
                if (bits & kFillGaps)
                    if (MMacroCommand* gaps = MAutomationTools::fillGaps(track, static_cast<float>(value), 0))
                    {
                        MCommand::perform(gaps);
                        state->command->add(gaps);
                    }
            }
        }
        // reduceAutomation only collects commands here; they take effect when performed below. An
        // empty macro is released, as nothing takes it over.
        auto* reduction = new MMacroCommand;
        AutomationReduction::reduceAutomation(track, reduction);
        if (!reduction->isEmpty())
        {
            MCommand::perform(reduction);
            state->command->add(reduction);
            state->command->compact();
        }
        else
        {
            reduction->releaseRef();
        }
    }
    if (withFill)
        if (UValue* parameter = track->getParameterValue())
        {
            // kHeld notes that the parameter is still being edited as the pass ends. beginPass
            // clears it.
            const int32 kind = parameter->getValueKind();
            if (parameter->isEditing() && kind != 1 && kind != 3) track->setTrackFlags(kHeld, true);
        }
    MRoot* root = rootOf(track);
    if (!state->command->isEmpty() && !byCaller)
    {
        if (!passCommand) passCommand = new MMacroCommand;
        passCommand->add(state->command);
        // add takes over the reference, so the pointer is cleared to keep the state's destructor
        // from releasing it again.
        state->command = nullptr;
        if (!passRoot) passRoot = root;
    }
    delete state;
    track->setWriteState(nullptr);
    track->setDifference(0.0f);
    track->setRecording(false);
    if (GActionProcessor* history = MCommand::historyOf(root)) history->setLocked(false);
    leaveWriting(track);
    // A track left without points gets its parameter back from the remembered value, so the
    // attribute may go only after this.
    if (!track->hasPoints()) restoreOldValue(track);
    track->removeAttribute(kOldValueId);
    // Passes on several tracks gather in passCommand: three tracks written together become one
    // undo step when the last of them ends.
    if (writing.empty()) commitPassCommand(passRoot ? passRoot : root);
}

void MAutomationRecorder::leaveWriting(MAutomationTrackEvent* track)
{
    auto found = std::find(writing.begin(), writing.end(), track);
    if (found == writing.end()) return;
    writing.erase(found);
    if (writing.empty()) announce();
}

// Pushes without performing, since the commands took effect during the pass. The member is cleared
// before the push, so a later pass starts a new macro.
void MAutomationRecorder::commitPassCommand(MRoot* root)
{
    if (passCommand)
    {
        MMacroCommand* command = passCommand;
        passCommand = nullptr;
        MCommand::pushPerformed(command, kWriteAutomationTitle, root, false);
        command->releaseRef();
    }
    passRoot = nullptr;
    stopPosition = -1.0;
}

// ---------------------------------------------------------------------------
// Fill

bool MAutomationRecorder::getFillRange(MAutomationTrackEvent* track, MAutomationWriteState* state,
                                       double& start, double& end, double& value, uint16& bits)
{
    // start and end come back in seconds, with -1 for a side that is open. If gaps are the sole
    // option, only value is set and both times are left as they came.
    bits = static_cast<uint16>(fillOnce | fillAlways);
    if (!bits) return false;
    double s = 0.0;
    double e = 0.0;
    if (state)
    {
        s = state->punchInTime;
        e = state->punchOutTime;
        MParamEvent* latest = state->hold ? state->hold : state->current;
        if (latest)
        {
            // A negative punch-out time means none is set, and the position of the latest point
            // serves instead.
            if (e < 0.0) e = toSeconds(track, latest->getStart());
            value = latest->getParamValue();
        }
        else
        {
            if (e < 0.0) e = s;
            value = state->punchInValue;
        }
    }
    else
    {
        UValue* parameter = track ? track->getParameterValue() : nullptr;
        value = parameter ? parameter->getNormalized() : 0.0;
        s = e = getTransport()->getPosition();
    }
    if (bits == kFillGaps) return true;
    start = end = e;
    double left = 0.0;
    double right = 0.0;
    getTransport()->getLocators(left, right);
    if (left > right) std::swap(left, right);
    // A side without an option stays at the punch-out. Punch-in at 4 s, punch-out at 8 s and
    // locators at 2 s and 12 s: to punch gives 4 to 8, loop gives 2 to 12, and so do both
    // together. With the punch-in at 1 s, both would give 1 to 12.
    if (bits & kFillToStart)
        start = -1.0;
    else if ((bits & kFillToPunch) && (bits & kFillLoop))
        start = std::min(s, left);
    else if (bits & kFillToPunch)
        start = s;
    else if (bits & kFillLoop)
        start = left;
    if (bits & kFillToEnd)
        end = -1.0;
    else if (bits & kFillLoop)
        end = right;
    return true;
}

// Only builds the macro; the list stays as it is until the caller performs it. That is why
// removeRange may walk the links while it collects.
MMacroCommand* MAutomationRecorder::buildFillCommand(MAutomationTrackEvent* track, double start, double end,
                                                     double value)
{
    // A closed range under 10 ms gives no fill, as when no option has moved either end.
    if (start >= 0.0 && end >= 0.0 && std::fabs(end - start) < 0.01) return nullptr;
    MListNode* list = pointsOf(track);
    if (!list) return nullptr;
    auto* macro = new MMacroCommand;
    auto insert = [&](double at, double v, bool endPoint)
    { macro->add(new MInsertCommand(new MParamEvent(at, static_cast<float>(v), endPoint), list)); };
    auto removeRange = [&](double from, double to)
    {
        for (MParamEvent* point = firstPoint(list); point; point = nextPoint(point))
        {
            if (point->getStart() < from) continue;
            if (point->getStart() > to) break;
            macro->add(new MRemoveCommand(point, list));
        }
    };
    const double fill = value;
    if (start < 0.0 && end < 0.0)
    {
        removeRange(-HUGE_VAL, HUGE_VAL);
        insert(0.0, fill, false);
    }
    else
    {
        // An open start fills from the beginning: nothing is kept before it.
        const bool openStart = start < 0.0;
        if (openStart) start = 0.0;
        // Filling 0.5 from 4 s to 8 s into a continuous curve at 0.2, with a returnTime of 0.5 s,
        // yields 0.2 at 3.99 s, 0.5 at 4 s, 0.5 at 8 s and 0.2 at 8.5 s. A neighbour less than
        // 0.001 from the fill value is left out.
        const double a = timeBefore(track, toTrackTime(track, start));
        double before = 0.0;
        const bool keepBefore = !openStart && valueAt(track, toSeconds(track, a), before) &&
                                std::fabs(before - fill) >= kFillValueTolerance;
        double b = 0.0;
        double after = 0.0;
        bool keepAfter = false;
        bool endIsEnd = false;
        if (end >= 0.0)
        {
            b = returnPosition(track, toTrackTime(track, end), false);
            // No value behind the end means that no curve follows, so the last fill point gets the
            // end mark and no neighbour is added.
            if (valueAt(track, toSeconds(track, b), after))
                keepAfter = std::fabs(after - fill) >= kFillValueTolerance;
            else
                endIsEnd = true;
        }
        // The margin of 0.001 takes in old points that sit where the new neighbours go.
        if (openStart)
            removeRange(-HUGE_VAL, b + 0.001);
        else if (end < 0.0)
            removeRange(a - 0.001, HUGE_VAL);
        else
            removeRange(a - 0.001, b + 0.001);
        if (keepBefore) insert(a, before, false);
        insert(toTrackTime(track, start), fill, false);
        if (end >= 0.0) insert(toTrackTime(track, end), fill, endIsEnd);
        if (keepAfter) insert(b, after, false);
    }
    if (macro->isEmpty())
    {
        macro->releaseRef();
        return nullptr;
    }
    return macro;
}

// ---------------------------------------------------------------------------
// The value before the recorder changed it

void MAutomationRecorder::rememberOldValue(MAutomationTrackEvent* track)
{
    // The value is kept as a track attribute, where valueAt finds it when the curve has no answer
    // and restoreOldValue can put it back. Trim tracks store nothing.
    if (!track) return;
    track->setPreviewState(true, false);
    if (track->getTrackFlags() & MAutomationTrackEvent::kTrim) return;
    if (UValue* parameter = track->getParameterValue())
        track->setFloat(kOldValueId, parameter->getNormalized(), 3);
}

void MAutomationRecorder::restoreOldValue(MAutomationTrackEvent* track)
{
    if (!track) return;
    FIntIDAttribute* old = track->find(kOldValueId);
    UValue* parameter = track->getParameterValue();
    if (!old || !parameter) return;
    // Edit bracketing is off only while the value is set and then returns to its former setting,
    // whichever that was.
    const bool bracketing = parameter->hasEditBracketing();
    parameter->setEditBracketing(false);
    setParameter(parameter, static_cast<float>(old->getFloat()));
    parameter->setEditBracketing(bracketing);
}
