// Trim mode of the automation recorder: a lane's control sits at its centre
// and the distance from it shifts the existing automation, in the parameter's
// plain units (decibels of a volume, say). While the transport runs the shift
// follows the transport as a trim pass; while it is stopped it applies between
// the locators. The pass ends by writing the shifted values as commands over
// the values the points had, so undo gives the old curve back.

#include "base/values/uvalue.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mparamevent.h"
#include "model/automation/pautomationcurve.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mproject.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace
{

// The neutral position of the control in normalized units. An offset is the control's distance
// from it, so a control at 0.7 means an offset of 0.2.
constexpr float kCentre = 0.5f;

// Gives null for a lane whose points are not kept in an MListNode. first passes that null on, so
// loops over the points then run zero times.
MListNode* listOf(MAutomationTrackEvent* track)
{
    MDataNode* list = track ? track->getPointList() : nullptr;
    return list && list->isA("MListNode") ? static_cast<MListNode*>(list) : nullptr;
}

MParamEvent* first(MListNode* list)
{
    return list ? static_cast<MParamEvent*>(list->getEvents().firstEvent()) : nullptr;
}

MParamEvent* following(MParamEvent* point)
{
    return static_cast<MParamEvent*>(point->getNext());
}

// Needs a non-null track. The result is null while no pass is open on the lane, and that is how
// the methods below tell a first call from a later one.
MAutomationWriteState* stateOf(MAutomationTrackEvent* track)
{
    return static_cast<MAutomationWriteState*>(track->getWriteState());
}

bool isTrimNode(MAutomationNode* node)
{
    return node && node->isTrimMode();
}

} // namespace

// Without a device the value passes through unchanged, here and in toNormalized, so shifts are
// then computed in normalized units.
double MAutomationRecorder::toPlain(MAutomationTrackEvent* track, double normalized) const
{
    PDeviceNode* device = track ? track->getDeviceNode() : nullptr;
    return device ? device->normalizedToPlain(track->getParameterTag(), normalized) : normalized;
}

double MAutomationRecorder::toNormalized(MAutomationTrackEvent* track, double plain) const
{
    PDeviceNode* device = track ? track->getDeviceNode() : nullptr;
    return device ? device->plainToNormalized(track->getParameterTag(), plain) : plain;
}

// Changes the point in place without a command, so undo knows nothing of it. During a pass this is
// how values move; endTrimPass later turns the result into commands. Callers that change many
// points announce the list as changed once, after the loop.
void MAutomationRecorder::setPointValue(MAutomationTrackEvent* track, MParamEvent* point, float value)
{
    point->setParamValue(value);
    track->getPointList()->notifyEventChanged(point, false);
}

void MAutomationRecorder::clearTrimOffset(MAutomationTrackEvent* track)
{
    if (PAutomationCurve* curve = track ? track->getCurve() : nullptr)
    {
        // getCurve hands out a counted reference, which has to be released once the offset is
        // reset.
        curve->setOffset(0.0);
        curve->releaseRef();
    }
}

// ---------------------------------------------------------------------------
// Membership

void MAutomationRecorder::collectTrimParameters(MAutomationTrack* owner,
                                                std::vector<MAutomationTrackEvent*>& list)
{
    PDeviceNode* root = owner ? owner->getConnectedNode() : nullptr;
    if (!root) return;
    // Walks the device tree breadth first from the connected node. Children are followed only if
    // flag 4 is set in their node flags; the starting device is not tested for it.
    std::deque<PDeviceNode*> queue{root};
    while (!queue.empty())
    {
        PDeviceNode* device = queue.front();
        queue.pop_front();
        for (int32 i = 0; i < device->countChildren(); ++i)
        {
            FNode* child = device->getChild(i);
            if (child && child->isA("PDeviceNode") && (static_cast<PDeviceNode*>(child)->getNodeFlags() & 4))
                queue.push_back(static_cast<PDeviceNode*>(child));
        }
        for (int32 i = 0; i < device->countParameters(); ++i)
        {
            const int32 tag = device->getParameterTag(i);
            if (tag < 0 || !(device->isParameterCategory("volume", tag) ||
                             device->isParameterCategory("sendsVolume", tag)))
                continue;
            MAutomationNode* node = owner->getOwner();
            // With an owning node the lane is looked up across that node, otherwise in this track
            // alone. A missing lane is created only through the node, and only if the device is
            // write enabled and the parameter is not excluded from writing.
            MAutomationTrackEvent* track =
                node ? node->findTrackEvent(tag, device) : owner->getTrackOfTag(tag, false);
            if (!track && node && device->isWriteEnabled() && !isExcludedFromWrite(nullptr, device, tag))
                track = node->createTrackEvent(tag, device);
            // The list is shared by the calls for several tracks, and the same lane can be reached
            // from more than one of them, so duplicates are filtered out here.
            if (track && std::find(list.begin(), list.end(), track) == list.end()) list.push_back(track);
        }
    }
}

void MAutomationRecorder::updateTrimTracks()
{
    // The lanes to drop are gathered first because setTrim erases from trimTracks, which would
    // invalidate the iterator of the loop below.
    std::vector<MAutomationTrackEvent*> removals;
    for (MAutomationTrackEvent* track : trimTracks)
    {
        MAutomationTrack* owner = track->getAutomationTrack();
        if (!owner || !isTrimNode(owner->getOwner())) removals.push_back(track);
    }
    std::vector<MAutomationTrackEvent*> collected;
    CmArray& nodes = MAutomationNode::getActiveNodes();
    for (int32 i = 0; i < nodes.count(); ++i)
    {
        auto* node = static_cast<MAutomationNode*>(nodes.at(i));
        if (!isTrimNode(node)) continue;
        for (int32 t = 0; t < node->countTracks(); ++t)
            collectTrimParameters(node->getTrack(t), collected);
    }
    // Lanes that lost their trim node are switched off before the collected ones are switched on.
    // For a lane already in the wanted state setTrim returns early, so repeated updates do no
    // harm.
    for (MAutomationTrackEvent* track : removals)
        setTrim(track, false);
    for (MAutomationTrackEvent* track : collected)
        setTrim(track, true);
}

void MAutomationRecorder::setTrim(MAutomationTrackEvent* track, bool on)
{
    if (!track) return;
    UValue* parameter = track->getParameterValue();
    MAutomationTrack* owner = track->getAutomationTrack();
    // A missing parameter counts as kind 1, which does not qualify, just like kind 3.
    const int32 kind = parameter ? parameter->getValueKind() : 1;
    const bool qualifies =
        parameter && owner && owner->isWrite() && !isExcludedFromWrite(track) && kind != 1 && kind != 3;
    // A request to switch on becomes a switch off when the lane no longer qualifies, so calling
    // with true also removes trim from a lane whose track has stopped writing.
    if (!qualifies) on = false;
    const bool trimmed = (track->getTrackFlags() & MAutomationTrackEvent::kTrim) != 0;
    if (on == trimmed) return;
    if (on)
    {
        parameter->setMarked(true);
        // If a pass is already open on the lane, its value is not saved and neither flag nor list
        // is touched. The lane still counts as untrimmed, so a later call can switch it on.
        if (!track->getWriteState())
        {
            // The value has to be saved before the control jumps to the centre, since it is put
            // back from this attribute when trim ends.
            track->setFloat(kOldValueId, parameter->getNormalized(), 3);
            setParameter(parameter, kCentre);
            track->setTrackFlags(MAutomationTrackEvent::kTrim, true);
            trimTracks.push_back(track);
        }
    }
    else
    {
        if (parameter) parameter->setMarked(false);
        // The pass is closed while the trim flag is still set, and before the saved value is
        // restored below, because endTrimPass itself moves the control to the centre.
        if (track->getWriteState()) endTrimPass(track, getTransport()->getPosition());
        track->setTrackFlags(MAutomationTrackEvent::kTrim, false);
        clearTrimOffset(track);
        trimTracks.erase(std::remove(trimTracks.begin(), trimTracks.end(), track), trimTracks.end());
        if (FIntIDAttribute* old = track->find(kOldValueId))
        {
            const double value = old->getFloat();
            track->removeAttribute(kOldValueId);
            // A parameter that follows its automation gets its value from the curve, so the saved
            // one is put back only when nothing else drives the control.
            if (parameter && !followsAutomation(track) && !track->getWriteState())
                setParameter(parameter, static_cast<float>(value));
        }
    }
    if (parameter) parameter->changed(1);
}

// ---------------------------------------------------------------------------
// Writing

bool MAutomationRecorder::writeTrim(MAutomationTrackEvent* track, double time, UValue* parameter,
                                    bool isStart, bool cross)
{
    if (!track || !parameter || !track->getDeviceNode()) return false;
    MAutomationWriteState* state = stateOf(track);
    // A stopped transport without an open pass starts a range trim. Once kTrimStopped is set the
    // pass stays a range trim even if the transport starts, while a pass begun during playback
    // continues below after the transport stops.
    if ((!getTransport()->isRunning() && !state) ||
        (state && (state->flags & MAutomationWriteState::kTrimStopped)))
        return trimRange(track, parameter, isStart);
    if (!state && !isStart) return false;
    // endTrimPass takes this same lock again while it is held here, so the lock has to allow
    // re-entry by its owner.
    FGuard guard(lock);
    const double tt = toTrackTime(track, time);
    if (!state)
    {
        // Tested before beginPass so that a lane without points does not get an open pass.
        if (!track->hasPoints()) return false;
        state = beginPass(track, time, 0.0);
        state->flags |= MAutomationWriteState::kTrimPass;
        // The curve from before the first change is kept for the whole pass. The points from the
        // punch-in onwards are recorded with their values at the same moment, so that endTrimPass
        // can restore them or build commands from them.
        state->trimCurve = track->getCurve();
        for (MParamEvent* point = first(listOf(track)); point; point = following(point))
            if (point->getStart() >= tt) state->trimmedPoints.emplace_back(point, point->getParamValue());
    }
    double v = kCentre;
    const bool hasValue = valueAt(track, time, v, state->trimCurve);
    if (!hasValue) v = kCentre;
    const double old = state->trimOffset;
    const double now = parameter->getNormalized() - kCentre;
    if (now != old)
    {
        // With cross set, a change of side ends the pass instead of shifting: going from 0.1 to
        // -0.05 closes it here. An offset of exactly zero counts as the positive side.
        if (cross && ((now < 0.0) != (old < 0.0)))
        {
            endTrimPass(track, time);
            return true;
        }
        state->trimOffset = now;
        track->setDifference(static_cast<float>(now));
        // The step since the last call, not the whole offset, because the points further on
        // already carry the earlier steps. If plain and normalized values were the same, offsets
        // of 0.1 and then 0.2 would give two steps of 0.1, moving a later point from 0.3 to 0.4
        // and then 0.5.
        const float d = static_cast<float>(toPlain(track, now + kCentre)) -
                        static_cast<float>(toPlain(track, old + kCentre));
        const auto nv = static_cast<float>(toNormalized(track, toPlain(track, v) + d));
        MParamEvent* inserted = nullptr;
        if (hasValue)
        {
            // At the start of a pass, or after a gap of more than 0.1 seconds, a point with the
            // curve's own value goes just ahead of the new one. Without it a ramp lane would slope
            // towards the new value all the way from the previous point.
            if (!state->current || secondsBetween(track, state->current->getStart(), tt) > 0.1)
            {
                auto* before = new MParamEvent(tt - 0.001, static_cast<float>(v), false);
                insertPoint(state, track, before);
                inserted = before;
            }
            // A second change at the same position rewrites the current point rather than stacking
            // another one on it.
            if (state->current && std::fabs(state->current->getStart() - tt) < 1e-6)
            {
                setPointValue(track, state->current, nv);
                inserted = state->current;
            }
            else
            {
                auto* point = new MParamEvent(tt, nv, false);
                insertPoint(state, track, point);
                state->current = point;
                inserted = point;
            }
        }
        else
        {
            state->current = nullptr;
        }
        // Only points beyond the one just written are shifted, so that it does not receive the
        // step twice.
        const double after = inserted ? inserted->getStart() : tt;
        for (MParamEvent* point = first(listOf(track)); point; point = following(point))
            if (point->getStart() > after && point != inserted)
                setPointValue(
                    track, point,
                    static_cast<float>(toNormalized(track, toPlain(track, point->getParamValue()) + d)));
        track->getPointList()->changed(1);
        track->updateCurve();
    }
    // The last call of a gesture still applies its value above before the pass is closed.
    if (!isStart) endTrimPass(track, time);
    return true;
}

bool MAutomationRecorder::trimRange(MAutomationTrackEvent* track, UValue* parameter, bool isStart)
{
    MAutomationWriteState* state = stateOf(track);
    if (!state)
    {
        double left = 0.0;
        double right = 0.0;
        getTransport()->getLocators(left, right);
        // The locators may be set in reverse order. A range shorter than 0.01 leaves nothing to
        // trim, so the control snaps back to the centre and no pass is opened.
        if (left > right) std::swap(left, right);
        if (left >= 0.0 && right >= 0.0 && right - left < 0.01)
        {
            setParameter(parameter, kCentre);
            return false;
        }
        state = beginPass(track, left, 0.0);
        state->flags |= MAutomationWriteState::kTrimPass | MAutomationWriteState::kTrimStopped;
        // An offset of zero in temporary mode changes no values yet: it cuts the range out with
        // border points and records the points that later moves will shift.
        applyTrim(track, true, 0.0, left, right);
    }
    if (isStart)
    {
        // Each move starts from the recorded values, so moves do not add up and returning to the
        // centre restores the curve. With equal plain and normalized scales, a recorded 0.4
        // becomes 0.5 at a control of 0.6 and 0.6 at 0.7.
        const double shift = toPlain(track, parameter->getNormalized()) - toPlain(track, kCentre);
        for (auto& [point, recorded] : state->trimmedPoints)
            setPointValue(track, point,
                          static_cast<float>(toNormalized(track, toPlain(track, recorded) + shift)));
        track->getPointList()->changed(1);
    }
    else
    {
        // The negative time tells endTrimPass that there is no punch-out position, so the shift
        // holds for the whole recorded range.
        endTrimPass(track, -1.0);
    }
    return true;
}

// Temporary mode records the points of the range for later moves and leaves their values alone;
// otherwise the shift is written at once as commands. A negative start or end leaves that side of
// the range open. An open pass is required, as the commands are collected in its macro.
void MAutomationRecorder::applyTrim(MAutomationTrackEvent* track, bool temporary, double offset, double start,
                                    double end)
{
    MAutomationWriteState* state = stateOf(track);
    MListNode* list = listOf(track);
    if (!state || !list) return;
    const double d = toPlain(track, offset + kCentre) - toPlain(track, kCentre);
    const bool hasStart = start >= 0.0;
    const bool hasEnd = end >= 0.0;
    const double s = hasStart ? toTrackTime(track, start) : 0.0;
    const double e = hasEnd ? toTrackTime(track, end) : 0.0;
    const double a = hasStart ? timeBefore(track, s) : 0.0;
    const double e2 = hasEnd ? returnPosition(track, e, false) : 0.0;
    auto shifted = [&](double value)
    { return static_cast<float>(toNormalized(track, toPlain(track, value) + d)); };

    // Values at the borders before anything changes.
    float atA = 0.0f;
    float atStart = 0.0f;
    float atEnd = 0.0f;
    float atE2 = 0.0f;
    const bool hasA = hasStart && track->getValueAt(toSeconds(track, a), atA);
    const bool hasStartValue = hasStart && track->getValueAt(start, atStart);
    const bool hasEndValue = hasEnd && track->getValueAt(end, atEnd);
    const bool hasE2 = hasEnd && track->getValueAt(toSeconds(track, e2), atE2);

    auto* commands = new MMacroCommand;
    // The commands are only gathered in this loop and performed after it, so the list stays intact
    // while it is walked. Stopping at the first point past the end relies on the list being in
    // time order.
    for (MParamEvent* point = first(list); point; point = following(point))
    {
        const double at = point->getStart();
        if (hasEnd && at > e2 + 0.001) break;
        // Points within 0.001 of the two border zones, a to s and e to e2, are removed because new
        // border points take their place.
        const bool nearStart = hasStart && at >= a - 0.001 && at <= s + 0.001;
        const bool nearEnd = hasEnd && at >= e - 0.001 && at <= e2 + 0.001;
        if (nearStart || nearEnd)
        {
            commands->add(new MRemoveCommand(point, list));
            continue;
        }
        if (hasStart && at < s) continue;
        if (temporary)
            state->trimmedPoints.emplace_back(point, point->getParamValue());
        else
            commands->add(new MParamValueCommand(point, list, shifted(point->getParamValue())));
    }
    std::vector<std::pair<MParamEvent*, bool>> borders;
    // Makes one edge of the range from two points: the outer one keeps the old value, the inner
    // one carries the shift, so the curve outside is not pulled along. In temporary mode the inner
    // point is marked and recorded, which lets it follow later moves.
    auto border = [&](double outside, float outsideValue, bool hasOutside, double inside, float insideValue)
    {
        if (hasOutside)
            commands->add(new MInsertCommand(new MParamEvent(outside, outsideValue, false), list));
        auto* point = new MParamEvent(inside, temporary ? insideValue : shifted(insideValue), false);
        if (temporary) point->setInt(kTrimCreatedId, 1);
        commands->add(new MInsertCommand(point, list));
        if (temporary) state->trimmedPoints.emplace_back(point, insideValue);
    };
    if (hasStart && hasStartValue) border(a, atA, hasA, s, atStart);
    if (hasEnd && hasEndValue) border(e2, atE2, hasE2, e, atEnd);
    // Performed first and then added to the macro of the pass, so undoing the pass also takes
    // these edits back.
    MCommand::perform(commands);
    state->command->add(commands);
}

bool MAutomationRecorder::endTrimPass(MAutomationTrackEvent* track, double time)
{
    FGuard guard(lock);
    MAutomationWriteState* state = track ? stateOf(track) : nullptr;
    if (!state) return false;
    // True only for a pass that followed the transport and has a punch-out time. When it ends up
    // false, the recorded points keep their shift however late they lie.
    bool hasEndPosition = !(state->flags & MAutomationWriteState::kTrimStopped) && time >= 0.0;
    double endPosition = 0.0;
    std::vector<MParamEvent*> removed;
    if (hasEndPosition)
    {
        state->punchOutTime = time;
        double fillStart = 0.0;
        double fillEnd = 0.0;
        double fillValue = 0.0;
        uint16 bits = 0;
        // A fill that consists of gaps alone is treated as no fill.
        const bool fill =
            getFillRange(track, state, fillStart, fillEnd, fillValue, bits) && (bits & ~kFillGaps);
        if (fill)
        {
            // Filling to the end needs no new edit, as the later points already carry the shift.
            if ((bits & ~kFillGaps) == kFillToEnd)
            {
                hasEndPosition = false;
            }
            else
            {
                // The fill range decides instead: start again from the old values.
                MCommand::performUndo(state->command);
                state->command->releaseRef();
                state->command = new MMacroCommand;
                // The undo does not cover values changed in place, so these are put back
                // separately. Clearing the records afterwards leaves the closing loop nothing to
                // do, since applyTrim writes its own commands here.
                for (auto& [point, recorded] : state->trimmedPoints)
                    setPointValue(track, point, recorded);
                state->trimmedPoints.clear();
                if (std::fabs(state->trimOffset) >= 0.001)
                    applyTrim(track, false, state->trimOffset, fillStart, fillEnd);
                hasEndPosition = false;
            }
        }
        else
        {
            const double tt = toTrackTime(track, time);
            double value = 0.0;
            if (valueAt(track, time, value, state->trimCurve))
            {
                // The shift ends at the punch-out with the unshifted value;
                // where the held curve differs from it a little later, the
                // curve returns to the held one there.
                double held = 0.0;
                const double back = returnPosition(track, tt, false);
                auto* point = new MParamEvent(tt, static_cast<float>(value), false);
                insertPoint(state, track, point);
                if (state->trimCurve && valueAt(track, toSeconds(track, back), held, state->trimCurve) &&
                    std::fabs(held - point->getParamValue()) >= 0.001)
                {
                    // From here on the old curve applies again. If the value at the punch-out is
                    // 0.5 and the held curve reads 0.7 at back, the points in between are removed
                    // and a point of 0.7 is set there.
                    endPosition = back;
                    // Collected before removal, because taking a point out during the walk would
                    // break the chain to the next one.
                    for (MParamEvent* p = first(listOf(track)); p; p = following(p))
                        if (p->getStart() > tt && p->getStart() <= back && p != point) removed.push_back(p);
                    for (MParamEvent* p : removed)
                        removePoint(state, track, p);
                    insertPoint(state, track, new MParamEvent(back, static_cast<float>(held), false));
                }
                else
                {
                    hasEndPosition = false;
                }
            }
            else
            {
                hasEndPosition = false;
            }
        }
    }
    for (auto& [point, recorded] : state->trimmedPoints)
    {
        // The insert command of a border point is already in the macro, so it needs no value
        // command, only the removal of its mark.
        if (point->find(kTrimCreatedId))
        {
            point->removeAttribute(kTrimCreatedId);
            continue;
        }
        // These points have left the list, and their removal is already part of the pass.
        if (std::find(removed.begin(), removed.end(), point) != removed.end()) continue;
        if (!hasEndPosition || point->getStart() < endPosition)
        {
            if (std::fabs(point->getParamValue() - recorded) > 1e-4)
            {
                // Performing the command gives the shifted value, undo the recorded one.
                auto* command = new MParamValueCommand(point, track->getPointList(), point->getParamValue());
                setPointValue(track, point, recorded);
                MCommand::perform(command);
                state->command->add(command);
            }
        }
        else
        {
            // Past the return position the net change is nothing, so the old value is restored
            // without a command.
            setPointValue(track, point, recorded);
        }
    }
    state->trimmedPoints.clear();
    track->getPointList()->changed(1);
    endPass(track, true);
    // The control is centred again after the pass is closed, so that the next one starts from a
    // zero offset.
    if (UValue* parameter = track->getParameterValue()) setParameter(parameter, kCentre);
    return true;
}

// Builds the commands that bring values outside 0 to 1 back to the limit, without performing them.
// The caller receives the macro and has to perform or release it; null means there was nothing to
// clip.
MMacroCommand* MAutomationRecorder::clipTrimmedCurve(MAutomationTrackEvent* track, double from)
{
    MListNode* list = listOf(track);
    if (!list) return nullptr;
    // Starts half a second early, but not before zero, so that a point inside the limits just
    // ahead of the range can serve for a crossing.
    const double start = toTrackTime(track, std::max(toSeconds(track, from) - 0.5, 0.0));
    std::vector<MParamEvent*> points;
    for (MParamEvent* point = first(list); point; point = following(point))
        if (point->getStart() >= start) points.push_back(point);
    // Exactly 0.0 and 1.0 count as inside. The inner point of a crossing is therefore within the
    // limits and the outer one strictly beyond, which keeps the division below from being by zero.
    auto side = [](float value) { return value > 1.0f ? 1 : (value < 0.0f ? -1 : 0); };
    auto* macro = new MMacroCommand;
    size_t i = 0;
    while (i < points.size())
    {
        const int32 s = side(points[i]->getParamValue());
        if (s == 0)
        {
            ++i;
            continue;
        }
        size_t j = i;
        // Extends the run over neighbours on the same side; a jump from above 1 to below 0 starts
        // a new run.
        while (j + 1 < points.size() && side(points[j + 1]->getParamValue()) == s)
            ++j;
        const float limit = s > 0 ? 1.0f : 0.0f;
        std::vector<double> crossings;
        auto crossing = [&](MParamEvent* inside, MParamEvent* outside)
        {
            const double x0 = inside->getStart();
            const double x1 = outside->getStart();
            const double y0 = inside->getParamValue();
            const double y1 = outside->getParamValue();
            // Finds where the straight line between the points meets the limit: from 0.8 at time 1
            // to 1.2 at time 2 it reaches 1.0 at 1.5. Points at almost the same time have no
            // usable slope, so the crossing is set just after the inner one.
            double at = x0 + (x1 - x0) * (limit - y0) / (y1 - y0);
            if (std::fabs(x1 - x0) < 1e-8) at = x0 + 0.001;
            crossings.push_back(at);
        };
        // A crossing is added only towards a neighbour within the limits. At either end of the
        // collected points there is no neighbour to measure against, so none is made there.
        if (i > 0 && side(points[i - 1]->getParamValue()) == 0) crossing(points[i - 1], points[i]);
        if (j + 1 < points.size() && side(points[j + 1]->getParamValue()) == 0)
            crossing(points[j + 1], points[j]);
        for (double at : crossings)
            macro->add(new MInsertCommand(new MParamEvent(at, limit, false), list));
        for (size_t k = i; k <= j; ++k)
        {
            MParamEvent* point = points[k];
            macro->add(new MRemoveCommand(point, list));
            const bool atCrossing =
                std::any_of(crossings.begin(), crossings.end(),
                            [&](double at) { return std::fabs(at - point->getStart()) < 1e-4; });
            // Each outer point is replaced by one at the limit that keeps its end point mark,
            // unless a crossing already lies at that time, which would put two points on one spot.
            if (!atCrossing)
                macro->add(
                    new MInsertCommand(new MParamEvent(point->getStart(), limit, point->isEndPoint()), list));
        }
        i = j + 1;
    }
    if (macro->isEmpty())
    {
        // An empty macro is released here because the caller gets only null and could not free it.
        macro->releaseRef();
        return nullptr;
    }
    return macro;
}
