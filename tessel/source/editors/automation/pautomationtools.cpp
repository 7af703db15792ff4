/*
 * Mouse editing of an automation lane: finding the line segment under the mouse, dragging points,
 * the text shown meanwhile, and freehand drawing. A drag starts from a PAutoDragRecord attached to
 * the manipulator, which names a point or describes a line by slope and offset. PAutoDragState
 * then runs begin, any number of moves and end for that one manipulator, changing the points live
 * while collecting undo commands in a macro that end hands over as a single step. Drawing takes
 * another path: its own mouse loop writes values through the automation recorder and builds no
 * macro here.
 */
#include "editors/automation/pautomationtools.h"

#include "base/notify/fdependencies.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "editors/automation/pautotrackview.h"
#include "editors/timescale/ptimescale.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/tools/gtool.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mparamevent.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/mwriteaccess.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"
#include "transport/time/ttime.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr const char16* kEditAutomationTitle = u"Edit Automation";

// The lane's points in node order; the node may hold other events.
std::vector<MParamEvent*> lanePoints(MDataNode* node)
{
    // The accessor is released before the list is used, so the pointers are borrowed and hold only
    // while the node keeps its events. A missing node or accessor gives an empty list.
    std::vector<MParamEvent*> points;
    if (!node) return points;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    if (!accessor) return points;
    accessor->first();
    while (MEvent* event = accessor->next())
        if (event->isA("MParamEvent")) points.push_back(static_cast<MParamEvent*>(event));
    accessor->releaseRef();
    return points;
}

float clampUnit(double value)
{
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// The context-local time of a view column, snapped when asked.
bool localTimeOfColumn(PAutoTrackView& view, MContext& context, int32 x, int32 y, CmObject* snapFor,
                       bool snap, double& local)
{
    PTimeScale* scale = view.getTimeScale();
    if (!scale) return false;
    TTime time(scale->getDomain(), 0.0);
    if (!view.pixelToTime(x, time)) return false;
    // Snapping comes before the conversion, so it works on the view's time and not on the
    // context's local time.
    if (snap) view.snapTime(time, y, snapFor, 0);
    local = context.toLocalTime(time.seconds());
    return true;
}

// Whether the point may take the position in place: strictly between the
// events before and after it, where a reinsertion in order would put it.
bool keepsPlace(MAccessor& access, MEvent* point, double target)
{
    // Both looks start from a fresh seek, since stepping back has moved the accessor. With
    // neighbours at 1 and 3, a target of 2 keeps its place; a target of exactly 3 does not and
    // goes through removal and insertion. A missing neighbour sets no limit on its side. Events of
    // other kinds count as neighbours too, because they share the node's order.
    access.seek(point);
    access.previous();
    MEvent* before = access.current();
    access.seek(point);
    access.next();
    MEvent* after = access.current();
    return (!before || before->getStart() < target) && (!after || target < after->getStart());
}

// The edit mode moves the project cursor with editing while the transport
// stands.
TransportDevice* editModeTransport()
{
    // Null stands for no transport, edit mode off or transport running, so callers test only the
    // pointer.
    TransportDevice* transport = TransportDevice::getInstance();
    return transport && transport->isEditModeOn() && !transport->isRunning() ? transport : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// PAutoDragRecord

PAutoDragRecord* PAutoDragRecord::of(GManipulator* manipulator)
{
    return manipulator ? static_cast<PAutoDragRecord*>(manipulator->getObject(kAttribute, "PAutoDragRecord"))
                       : nullptr;
}

GManipulator* PAutoDragRecord::attachTo(GManipulator* manipulator)
{
    // With no manipulator to hold the record, the record gives up its own reference here, so the
    // caller must not use it after a null result.
    if (!manipulator)
    {
        releaseRef();
        return nullptr;
    }
    manipulator->setObject(kAttribute, this, 1);
    return manipulator;
}

// ---------------------------------------------------------------------------
// The segment under the mouse

bool findAutomationSegment(PAutoTrackView& view, const Veltraxon::Point& where, PAutoDragRecord& record)
{
    // Fills the record only on success; on false it is left as it was. The line is described as
    // value = slope * time + offset, which covers sloped and flat segments alike.
    MAutomationTrackEvent* lane = view.getLane();
    if (!lane) return false;
    MAccessor* accessor = view.createPointAccessor(0);
    if (!accessor) return false;
    const int32 reach = PAutoTrackView::kHitDistance;
    const double t1 = view.positionOfX(where.x - reach);
    const double t2 = view.positionOfX(where.x + reach);
    const double t = view.positionOfX(where.x);

    MParamEvent* previous = nullptr;
    MParamEvent* current = nullptr;
    bool ended = true;
    // Only the point at or before the left edge and those after it matter.
    accessor->seekTime(t1);
    // The walk keeps the last two points seen and stops at the first one beyond the right edge.
    // With points at 1, 4 and 9 and edges at 5 and 6, it starts from 4 and ends with previous 4
    // and current 9.
    while (MEvent* event = accessor->next())
    {
        if (!event->isA("MParamEvent")) continue;
        previous = current;
        current = static_cast<MParamEvent*>(event);
        if (current->getStart() > t2)
        {
            ended = false;
            break;
        }
    }
    accessor->releaseRef();
    // Right of the last point: the line after it.
    if (ended && current && current->getStart() < t1)
    {
        // If the last point is at 9 and the left edge at 12, that point becomes the start of the
        // line and there is no point to end it, which gives a flat line at its value.
        previous = current;
        current = nullptr;
    }
    // No line leaves an end point, so there is nothing to grab after it.
    if (previous && previous->isEndPoint()) return false;

    const int32 kind = view.getValueKind();
    const bool ramps =
        kind == MAutomationTrackEvent::kContinuous || kind == MAutomationTrackEvent::kContinuous2;
    double slope = 0.0;
    double offset = 0.0;
    if (!previous)
    {
        // Before the first point: the lane's value at zero leads in.
        float zero = 0.0f;
        if (!lane->getValueAt(0.0, zero)) return false;
        offset = zero;
        // A first point at time zero leaves no room for a lead-in, and the test also prevents a
        // division by zero. With 0.2 at zero and 0.6 at time 4, the slope is 0.1 and the offset
        // 0.2.
        if (current && ramps && current->getStart() != 0.0)
            slope = (current->getParamValue() - zero) / current->getStart();
    }
    else if (!current || !ramps)
        offset = previous->getParamValue();
    else
    {
        const int32 x1 = view.xOfPosition(previous->getStart());
        const int32 x2 = view.xOfPosition(current->getStart());
        // Points sharing a pixel column have no line to grab between them, and a mouse outside the
        // two columns is not on this segment even if it is within reach of one of its points.
        if (x1 == x2 || where.x < x1 || where.x > x2) return false;
        const double span = current->getStart() - previous->getStart();
        if (span == 0.0) return false;
        slope = (current->getParamValue() - previous->getParamValue()) / span;
        // The offset is the line's value at time zero, not at the previous point. For 0.3 at time
        // 2 and 0.7 at time 6, the slope is 0.1 and the offset 0.1, so time 4 gives 0.5.
        offset = previous->getParamValue() - slope * previous->getStart();
    }

    const auto rowAt = [&](double time) { return view.valueToY(static_cast<float>(slope * time + offset)); };
    const int32 yt = rowAt(t);
    const int32 y1 = rowAt(t1);
    const int32 y2 = rowAt(t2);
    const bool near = std::abs(where.y - yt) <= reach;
    // On a steep line the row at the mouse column can be far from the mouse although the line
    // passes close by. The rows the line covers between the two edges therefore count as hits too.
    const bool between = where.y >= std::min(y1, y2) && where.y <= std::max(y1, y2);
    if (!near && !between) return false;
    // A null point is what tells begin that a segment was grabbed and a new point is needed.
    record.point = nullptr;
    record.slope = slope;
    record.offset = offset;
    record.time = t;
    return true;
}

// ---------------------------------------------------------------------------
// PAutoDragState

PAutoDragState& PAutoDragState::shared()
{
    static PAutoDragState state;
    return state;
}

PAutoDragState::~PAutoDragState()
{
    reset();
}

void PAutoDragState::reset()
{
    // The containers hold bare pointers to points and must not outlive the gesture. The macro's
    // reference is dropped here, so end has to hand the macro on first.
    valued.clear();
    moved.clear();
    candidatePoints.clear();
    candidates.removeAll();
    if (macro) macro->releaseRef();
    macro = nullptr;
    mode = kNoDrag;
    manipulator = nullptr;
    view = nullptr;
    hotPoint = nullptr;
    lineLock = false;
    earliest = kNoPosition;
    spacing = kLinearSpacing;
    startValue = 0.0f;
}

bool PAutoDragState::hasCandidate(MParamEvent* point) const
{
    return candidatePoints.count(point) != 0;
}

void PAutoDragState::addCandidate(MParamEvent* point)
{
    // The set refuses duplicates and the list keeps the order. Position and value are stored as
    // they are at the press; move measures values from them and returns to them when the mouse
    // comes back.
    if (!point || !candidatePoints.insert(point).second) return;
    candidates.add({point, point->getStart(), point->getParamValue()});
}

bool PAutoDragState::begin(PAutoTrackView& lane, GManipulator* gesture, const Veltraxon::Point& where)
{
    // The modal mouse loop runs one gesture at a time; a start from another
    // while a drag runs would drop that drag's macro and candidates.
    if (isRunning() && manipulator != gesture) return false;
    // From here on a failed start leaves the state idle, as the mode is set only after the checks
    // below.
    reset();
    GTool* tool = lane.getTool();
    MAutomationTrackEvent* track = lane.getLane();
    MDataNode* node = track ? track->getPointList() : nullptr;
    MContext* context = lane.getFirstContext();
    if (!tool || !tool->isA("GSelectTool") || !node || !context) return false;

    mode = kSelectDrag;
    manipulator = gesture;
    view = &lane;
    startPoint = where;
    lastPoint = where;
    macro = new MMacroCommand;
    spacing = context->getDomain().isMusical() ? kMusicalSpacing : kLinearSpacing;
    PAutoDragRecord* record = PAutoDragRecord::of(gesture);
    hotPoint = record ? record->point : nullptr;

    GSelection* selection = lane.getSelection();
    if (!selection)
        addCandidate(hotPoint);
    else
    {
        if (!hotPoint)
            lane.deselectLanePoints(true);
        else if (!selection->contains(hotPoint))
        {
            lane.deselectLanePoints(true);
            selection->add(hotPoint);
        }
        // The group is taken from the selection after it was adjusted, so grabbing an unselected
        // point drags that point alone, and grabbing a selected one drags all selected points of
        // this lane.
        for (MParamEvent* point : lanePoints(node))
            if (selection->contains(point)) addCandidate(point);
    }

    if (!hotPoint)
    {
        // A segment: a new point on its line follows the mouse alone.
        if (selection)
        {
            auto* owner = selection->getOwner() && selection->getOwner()->isA("GViewer")
                              ? static_cast<GViewer*>(selection->getOwner())
                              : static_cast<GViewer*>(&lane);
            owner->beginSelectionChange();
            selection->removeAll();
            owner->endSelectionChange();
        }
        candidates.removeAll();
        candidatePoints.clear();
        // The modifier is read once at the press; pressing or letting go of it later does not
        // change the lock.
        lineLock = (UController::instance().getModifiers() & UController::kCommand) != 0;
        double time = 0.0;
        float value = 0.0f;
        // With a record the new point starts on the line itself, not at the mouse row, so it does
        // not jump by the few pixels the hit test allows.
        if (record)
        {
            time = record->time;
            value = clampUnit(record->slope * time + record->offset);
        }
        else
        {
            time = lane.positionOfX(where.x);
            value = lane.yToValue(where.y);
        }
        auto* point = new MParamEvent(std::max(0.0, time), value);
        auto* insert = new MInsertCommand(point, node);
        // The insertion is carried out at once, so the point can be dragged, and is kept in the
        // macro so that one undo also removes it. A click on a segment without a move therefore
        // still leaves an undo step.
        MCommand::perform(insert);
        macro->add(insert);
        if (selection) selection->add(point);
        addCandidate(point);
        hotPoint = point;
    }

    // The reference for the whole drag: each move takes its value step from here, not from the
    // last move, so rounding does not add up.
    startValue = hotPoint->getParamValue();
    if (lane.isCrossHairEnabled()) gesture->addHook(new GCrossHairCursorManipHook);
    gesture->addHook(new GStringFeedbackManipHook(new PAutomationManipStringFeedback(hotPoint), true));
    lane.setMovedPoint(hotPoint);
    UController::instance().updateModifiers();
    return true;
}

bool PAutoDragState::move(PAutoTrackView& lane, GManipulator* gesture, const Veltraxon::Point& where)
{
    if (mode != kSelectDrag || gesture != manipulator || !hotPoint) return false;
    MAutomationTrackEvent* track = lane.getLane();
    PDeviceNode* device = lane.getDevice();
    MDataNode* node = track ? track->getPointList() : nullptr;
    MContext* context = lane.getFirstContext();
    if (!device || !node || !context) return false;
    const int32 tag = track->getParameterTag();
    PAutoDragRecord* record = PAutoDragRecord::of(gesture);

    // 1. The new value and the time step of the hot point.
    float value = lane.yToValue(where.y);
    double dt = 0.0;
    // In an unchanged column the time is not worked out again, so a purely vertical move cannot
    // make the point snap sideways.
    if (where.x != lastPoint.x)
    {
        // Holding the option modifier turns snapping off, and it is read on every move.
        const bool snap = (UController::instance().getModifiers() & UController::kOption) == 0;
        double local = 0.0;
        if (localTimeOfColumn(lane, *context, where.x, where.y, gesture, snap, local))
        {
            // The time step is relative to where the hot point stands now, unlike the value step,
            // which counts from the press. A hot point at 2.0 and a mouse at 2.5 move every
            // candidate by 0.5.
            dt = local - hotPoint->getStart();
            if (lineLock && record) record->time = local;
        }
    }
    // 2. The line lock keeps a new point on its segment.
    if (lineLock && record) value = clampUnit(record->slope * record->time + record->offset);

    // 3. The value step in the parameter's own units, so that a group moves
    // alike whatever the parameter's curve.
    const auto plain = [&](double normalised) { return device->normalizedToPlain(tag, normalised); };
    const double lo = plain(0.0);
    const double hi = plain(1.0);
    double dv = plain(value) - plain(startValue);

    // 4. Which way the mouse went since the press.
    const bool vertical = where.y != manipulator->getStartPoint().y;
    const bool horizontal = where.x != manipulator->getStartPoint().x;

    // 5. The whole group stops at the range ends and at its neighbours.
    if (vertical)
        for (auto* item = candidates.getHead(); item; item = item->next)
        {
            // Each candidate can only shorten the step left by those before it, so the group keeps
            // its shape. In a range of 0 to 10 with points at 3 and 8, a step of 4 would take the
            // second to 12; the step becomes 2 and the points land on 5 and 10.
            const double w = plain(item->value.value) + dv;
            if (w > hi) dv -= w - hi;
            if (w < lo) dv += lo - w;
        }
    if (dt != 0.0 && horizontal)
    {
        // The neighbours in the lane, each found from its point.
        MAccessor* walk = node->createAccessor(MAccessor::kRead);
        const auto neighbour = [walk](MParamEvent* point, bool after) -> MParamEvent*
        {
            // Seeks afresh for each question and skips events that are not automation points, so
            // those do not stop the drag.
            walk->seek(point);
            for (after ? walk->next() : walk->previous(); MEvent* event = walk->current();
                 after ? walk->next() : walk->previous())
                if (event->isA("MParamEvent")) return static_cast<MParamEvent*>(event);
            return nullptr;
        };
        for (auto* item = walk ? candidates.getHead() : nullptr; item; item = item->next)
        {
            MParamEvent* point = item->value.point;
            const double position = point->getStart();
            // No point goes before zero, and the whole group stops with it: a point at 0.3 turns a
            // step of -0.5 into -0.3.
            if (position + dt < 0.0) dt = -position;
            // Only points outside the group are obstacles, since the others move by the same step.
            // With a spacing of 0.1, a point at 4 and a neighbour at 5, a step of 2 becomes 0.9.
            if (MParamEvent* next = neighbour(point, true); next && !hasCandidate(next))
                if (position + dt >= next->getStart() - spacing) dt = next->getStart() - spacing - position;
            if (MParamEvent* previous = neighbour(point, false); previous && !hasCandidate(previous))
                if (position + dt < previous->getStart() + spacing)
                    dt = previous->getStart() + spacing - position;
        }
        if (walk) walk->releaseRef();
    }

    // 6. Apply: values first, then positions.
    bool changed = false;
    for (auto* item = candidates.getHead(); item; item = item->next)
    {
        MParamEvent* point = item->value.point;
        const float startOf = item->value.value;
        float target = startOf;
        // The sum is made in plain units and turned back to the normalised range; the clamp
        // catches rounding at the ends.
        if (vertical && dv != 0.0) target = clampUnit(device->plainToNormalized(tag, plain(startOf) + dv));
        if (target == point->getParamValue()) continue;
        // Only a point's first change in the gesture adds a command. It must come before
        // setParamValue, because it records the value the point has at that moment, which is the
        // one undo returns to.
        if (valued.insert(point).second)
        {
            macro->add(new MParamValueCommand(point, node, point->getParamValue()));
        }
        node->notifyEventChanged(point, true);
        point->setParamValue(target);
        changed = true;
    }
    {
        // The write access lives only in this block, so it is over before the listeners are told
        // below. If it is not granted, no position changes.
        MWriteAccess access(node);
        for (auto* item = candidates.getHead(); access && item; item = item->next)
        {
            MParamEvent* point = item->value.point;
            const double target = horizontal ? point->getStart() + dt : item->value.position;
            if (target == point->getStart()) continue;
            // As with the values, one command per point, made before the start changes so that it
            // holds the position from before the drag.
            if (moved.insert(point).second)
            {
                macro->add(new MSimpleMoveCommand(point, node, point->getStart()));
            }
            node->notifyEventChanged(point, true);
            // Within a group the shortcut can fail although the order stays the same in the end.
            // With points at 1 and 2 and a step of 1.5, the first goes to 2.5, past the second,
            // which has not moved yet, and so is taken out and put in again.
            if (keepsPlace(*access.get(), point, target))
            {
                // Taking it out and in again would put it back where it is;
                // in a long lane that walk is most of a move's cost.
                point->setStart(target);
                // The start changed without an insertion, so the node has to be told that its
                // index no longer fits.
                node->setNodeFlags(MDataNode::kNodeIndexStale);
            }
            else
            {
                MEventCarrier carrier(point);
                const bool removed = carrier.remove(*access.get());
                point->setStart(target);
                // Inserted only if the removal worked; otherwise the point would be in the node
                // twice.
                if (removed) carrier.insert(*access.get());
            }
            node->notifyEventChanged(point, true);
            node->setFlags(MDataNode::kChangeMembers);
            // Holds the lowest target of the whole gesture, not just of this move. It stays at
            // kNoPosition while only values change, and the cursor is then left alone.
            earliest = std::min(earliest, target);
            changed = true;
        }
    }

    // 7. Tell the lane's listeners; the edit mode moves the cursor along.
    if (changed)
    {
        node->changed(1);
        if (TransportDevice* transport = editModeTransport(); transport && earliest < kNoPosition)
            transport->setCursorPosition(TTime(TTimeDomain::secondsDomain, context->toGlobalTime(earliest)),
                                         false);
    }
    lastPoint = where;
    return true;
}

bool PAutoDragState::end(PAutoTrackView& lane, GManipulator* gesture)
{
    if (mode != kSelectDrag || gesture != manipulator) return false;
    MContext* context = lane.getFirstContext();
    // An empty macro, as after a click on a point without a move, leaves no undo step.
    if (macro && !macro->isEmpty())
        MCommand::pushPerformed(macro, kEditAutomationTitle, context ? context->getRoot() : nullptr, true);
    // Copied because reset puts earliest back to kNoPosition before the locate.
    const double locateTo = earliest;
    lane.setMovedPoint(nullptr);
    reset();
    if (TransportDevice* transport = editModeTransport(); transport && context && locateTo < kNoPosition)
        transport->locate(TTime(TTimeDomain::secondsDomain, context->toGlobalTime(locateTo)), 0);
    UController::instance().updateModifiers();
    return true;
}

// ---------------------------------------------------------------------------
// PAutomationManipStringFeedback

PAutomationManipStringFeedback::~PAutomationManipStringFeedback()
{
    if (value) value->releaseRef();
}

bool PAutomationManipStringFeedback::getFeedbackString(UView* view, const Veltraxon::Point& where,
                                                       Veltraxon::String& text)
{
    if (!view || !view->isA("PAutoTrackView")) return false;
    auto* lane = static_cast<PAutoTrackView*>(view);
    MAutomationTrackEvent* track = lane->getLane();
    PTimeScale* scale = lane->getTimeScale();
    if (!track || !scale) return false;
    if (!value)
        if (PDeviceNode* device = lane->getDevice())
        {
            UValue* parameter = device->getParameterByTag(track->getParameterTag());
            // A proxy is replaced by its target, so that the copy is made of the parameter itself.
            if (parameter && parameter->isA("UValueProxy"))
                parameter = static_cast<UValueProxy*>(parameter)->getTarget();
            if (parameter) value = static_cast<UValue*>(parameter->clone());
        }

    Veltraxon::String valueText;
    if (value)
    {
        // The value set here is a clone kept for the whole gesture, so formatting a value does not
        // touch the device's parameter. In a drag it shows the point, which may have been stopped
        // or snapped; when drawing there is no point and the mouse row counts.
        value->setNormalized(point ? point->getParamValue() : lane->yToValue(where.y));
        value->getDisplayString(valueText);
        valueText.toWideString();
    }

    TTime at(scale->getDomain(), 0.0);
    MContext* context = lane->getFirstContext();
    // A point's start is local to its context, so it is made global before it is converted to the
    // scale's domain. Without a point the mouse column gives the time.
    if (point && context)
        at = TTime(scale->getDomain(),
                   TTime(TTimeDomain::secondsDomain, context->toGlobalTime(point->getStart())));
    else
        lane->pixelToTime(where.x, at);
    Veltraxon::String timeText;
    TTimeValue(at).toString(timeText);
    timeText.toWideString();

    std::u16string out(timeText.text16() ? timeText.text16() : u"");
    // The separator appears only when there is a value text, so a lane without a parameter shows
    // the time alone.
    if (valueText.text16() && valueText.text16()[0] != 0) out += std::u16string(u" | ") + valueText.text16();
    text = Veltraxon::String(out.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// PAutoDrawManipulator

PAutoDrawManipulator::PAutoDrawManipulator(PAutoTrackView* view, const Veltraxon::Point& where)
    : GManipulator(view, where, 0)
{
    // The feedback is made without a point, so its text follows the mouse.
    addHook(new GStringFeedbackManipHook(new PAutomationManipStringFeedback, true));
}

bool PAutoDrawManipulator::track()
{
    if (!viewer || !viewer->isA("PAutoTrackView")) return true;
    auto* view = static_cast<PAutoTrackView*>(viewer);
    MAutomationTrackEvent* lane = view->getLane();
    PTimeScale* scale = view->getTimeScale();
    // These exits come before the lane's flag is set, so each run that sets it also reaches the
    // line that clears it.
    if (!lane || !scale || lane->isLocked()) return true;
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    // The recorder's idle pass leaves a lane being drawn alone.
    lane->setTrackFlags(MAutomationRecorder::kNoIdleAdvance, true);
    Veltraxon::Point at(startPoint.x, startPoint.y);
    double time = 0.0;
    float value = 0.0f;
    DragPasses passes;
    for (bool first = true;; first = false)
    {
        TTime column(scale->getDomain(), 0.0);
        view->pixelToTime(at.x, column);
        time = column.seconds();
        value = view->yToValue(at.y);
        float existing = 0.0f;
        // On a lane without points, the value it has at the press is written first and the drawn
        // one after it at the same time. This happens only on the first round.
        if (first && !lane->hasPoints() && lane->getValueAt(time, existing))
            recorder.writeValueAt(lane, time, existing, true, false);
        recorder.writeValueAt(lane, time, value, true, false);
        UController::instance().updateModifiers();
        notifyHooks(at, first ? 1 : 2, false);

        // On to the next pixel the mouse reaches, or the end of the gesture.
        bool going = true;
        for (;;)
        {
            // A cancel that came with the pass wins over the move it brought.
            if (isCancelPending() || !passes.next() || isCancelPending())
            {
                going = false;
                break;
            }
            const Veltraxon::Point now = getMouseIn(viewer);
            if (now != at)
            {
                // The column is written only when the mouse has really moved; passes without
                // movement just go round again.
                at = now;
                break;
            }
        }
        if (!going) break;
    }
    // Reached after a cancel as well. The time and value written next are still those of the last
    // round, since a cancelled move does not change them.
    notifyHooks(at, 3, false);
    // The last value ends the drawing's pass: a pass left open keeps the
    // lane from being read until the transport next runs.
    recorder.writeValueAt(lane, time, value, false, true);
    lane->setTrackFlags(MAutomationRecorder::kNoIdleAdvance, false);
    return true;
}
