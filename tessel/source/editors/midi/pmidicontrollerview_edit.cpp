// The editing gestures of the controller lanes: pencil strokes over every
// kind, the hit test of velocity strokes, the curve tool's shapes and the
// conversion of pasted events. Each gesture is one "Edit Controller" action.
#include "editors/midi/pmidicontrollerview.h"

#include "base/actions/gaction.h"
#include "base/containers/cmcontainer.h"
#include "base/notify/fdependencies.h"
#include "editors/midi/imidilanemaster.h"
#include "editors/midi/pmidicolorcontroller.h"
#include "editors/timeview/ptimecurvemanipulator.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "midi/commands/mmidicommands.h"
#include "midi/model/mmidievent.h"
#include "midi/tracks/mmiditrack.h"
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/curves/minterpolator.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <set>
#include <vector>

namespace
{

// Starts no further apart than this count as one position, since a position converted between
// pixels, seconds and a part's local time seldom comes back bit for bit.
constexpr double kLaneSamePosition = 1e-6;
constexpr int32 kLaneHitReach = 20;

// One stroke runs at a time in the whole program: the mouse is tracked
// modally while it lasts.
struct LaneStroke
{
    // Where the last handled step ended; the next step works along the line from here to the
    // mouse.
    Veltraxon::Point previous;
    // Every touched event once, with its part, in the order touched.
    std::vector<std::pair<MEvent*, MContext*>> touched;
    // The same events as in touched, kept as a set so that a repeated visit is found without
    // walking the list.
    std::set<MEvent*> seen;
    // Set only between press and release. The stroke holds one reference, which clear() gives
    // back.
    MMacroCommand* macro = nullptr;

    // Returns true only at an event's first touch in this stroke, which is when the callers add
    // its undo command. An event dragged from 40 to 60 and then to 80 so gets a single command,
    // made while its value is still 40.
    bool record(MEvent* event, MContext* context)
    {
        if (!seen.insert(event).second) return false;
        touched.emplace_back(event, context);
        return true;
    }
    // Runs at the press as well as at the release, so a stroke left over without a release cannot
    // leak into the next one. The null macro is what tells a move that no stroke is running.
    void clear()
    {
        if (macro) macro->releaseRef();
        macro = nullptr;
        touched.clear();
        seen.clear();
    }
};

// Press, moves and release arrive as separate calls, so what they share has to outlive each call.
LaneStroke gControllerStroke;
LaneStroke gVelocityStroke;

// Asked anew at each step, not kept from the press, so a modifier that changes during a stroke
// counts from the next step on.
int32 laneModifiers()
{
    return UController::instance().getModifiers();
}

// The lane's events of a part in time order.
std::vector<MEvent*> laneEventsOf(const PMidiControllerView& lane, MContext* context)
{
    // The pointers carry no reference of their own, so the list holds only as long as the part
    // keeps its events. A part without an accessor gives an empty list.
    std::vector<MEvent*> events;
    MAccessor* accessor = lane.createAccessor(MAccessor::kRead, context);
    if (!accessor) return events;
    accessor->first();
    while (MEvent* event = accessor->next())
        events.push_back(event);
    accessor->releaseRef();
    return events;
}

// The lane's events of a part from the last one that starts before `low`
// (whose step may reach into the range) to the first one after `high`, in
// time order, found through the node's index.
std::vector<MEvent*> laneEventsAround(const PMidiControllerView& lane, MContext* context, double low, double high)
{
    std::vector<MEvent*> events;
    MAccessor* accessor = lane.createAccessor(MAccessor::kRead, context);
    if (!accessor) return events;
    accessor->seekTime(low);
    // Steps back until the current event starts before the range or nothing earlier is left. With
    // starts 1, 4, 6 and 9 and a range of 5 to 7 the walk below begins at 4.
    while (!accessor->isDone() && accessor->current()->getStart() >= low)
        if (!accessor->previous()) break;
    if (accessor->isDone()) accessor->first();
    while (MEvent* event = accessor->next())
    {
        events.push_back(event);
        // The first event past the range is kept before stopping: callers need its start to know
        // where the step or the hit area of the event before it ends.
        if (event->getStart() > high) break;
    }
    accessor->releaseRef();
    return events;
}

// Needs the events in time order for the binary search. Only the first start not below position
// minus the tolerance has to be tested, as later ones are no nearer from above: for position 2.0 a
// start of 2.0000005 is a match.
bool laneHasEventAt(const std::vector<MEvent*>& events, double position)
{
    auto at = std::lower_bound(events.begin(), events.end(), position - kLaneSamePosition,
                               [](MEvent* event, double start) { return event->getStart() < start; });
    return at != events.end() && std::abs((*at)->getStart() - position) <= kLaneSamePosition;
}

// Announces the stroke's changes and records it as one performed action.
void laneFinishStroke(LaneStroke& stroke, MRoot* root)
{
    std::vector<MDataNode*> nodes;
    // Every touched event is reported to its node, and the node itself is remembered once, so that
    // a part with many changed events sends its own change message a single time.
    for (const auto& [event, context] : stroke.touched)
    {
        MDataNode* node = context->getContentNode();
        if (!node) continue;
        node->notifyEventChanged(event, false);
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    }
    for (MDataNode* node : nodes)
        node->changed(1);
    // The events already hold their new values and the inserts have been performed, so the macro
    // is only recorded here and not run again.
    MCommand::pushPerformed(stroke.macro, PMidiControllerView::kEditTitle, root, true);
}

} // namespace

// ---------------------------------------------------------------------------
// New events

MMidiEvent* PMidiControllerView::createLaneEvent(double position, int32 value) const
{
    MMidiEvent* event = nullptr;
    // MIDI data bytes have seven bits: 200 becomes 127 and -5 becomes 0.
    const auto byte = [](int32 v) { return static_cast<uint8>(std::clamp(v, 0, 127)); };
    switch (kind)
    {
    // A bend is a 14-bit value split into two 7-bit halves, low half first: 8192 gives 0 and 64,
    // the centre. The masks cut and do not clamp, so the value has to lie within 0 to 16383.
    case kPitchBendLane:
        event = new MMidiPitchBend(static_cast<uint8>(value & 127), static_cast<uint8>((value >> 7) & 127));
        break;
    case kAfterTouchLane:
        event = new MMidiAfterTouch(byte(value));
        break;
    case kPolyPressureLane:
        event = new MMidiPolyPressure(byte(number), byte(value));
        break;
    case kProgramLane:
        event = new MMidiProgramChange(byte(value));
        break;
    case kSysexLane:
    {
        // The shortest complete message, a start byte followed directly by the end byte; the value
        // plays no part in this lane.
        const uint8 empty[2] = {0xF0, 0xF7};
        event = new MMidiSysex(empty, 2, 2);
        break;
    }
    case kControllerLane:
        event = new MMidiController(byte(number), byte(value));
        break;
    // Velocity belongs to notes and has no event of its own, so that lane gets null here. Callers
    // have to test for it.
    default:
        return nullptr;
    }
    event->setStart(position);
    // System exclusive messages carry no channel. A negative track channel leaves the event with
    // the one from its constructor.
    if (kind != kSysexLane && master)
        if (const int32 channel = master->getTrackChannel(); channel >= 0) event->setChannel(channel);
    return event;
}

// ---------------------------------------------------------------------------
// Controller strokes

bool PMidiControllerView::drawControllerStroke(const Veltraxon::Point& point, int32 phase)
{
    updateHoverDisplay(point);
    LaneStroke& stroke = gControllerStroke;
    const bool command = (laneModifiers() & UController::kCommand) != 0;
    // The press goes on into the drawing below with both ends of the path at the same point, so a
    // plain click already inserts or changes.
    if (phase == 1)
    {
        stroke.clear();
        stroke.previous = point;
        // A stroke over a lone selected event would otherwise change only it.
        if (GSelection* selection = peekSelection(); selection && selection->count() == 1) selection->removeAll();
        stroke.macro = new MMacroCommand;
    }
    else if (phase == 3)
    {
        // A stroke that touched nothing leaves no action behind. The release draws nothing either:
        // the last move has set the final values.
        if (stroke.macro && !stroke.macro->isEmpty())
        {
            MContext* first = getFirstContext();
            laneFinishStroke(stroke, first ? first->getRoot() : nullptr);
        }
        stroke.clear();
        return true;
    }
    // In this lane only the press inserts, one event per click; dragging on adds none.
    if (kind == kSysexLane && phase == 2) return true;
    // A move without a press before it has no macro to record into and is swallowed.
    if (!stroke.macro) return true;

    const Veltraxon::Point current = point;
    // The path is put in left to right order for the loops below, while movesRight remembers at
    // which end the mouse is.
    const bool movesRight = stroke.previous.x < current.x;
    const Veltraxon::Point left = movesRight ? stroke.previous : current;
    const Veltraxon::Point right = movesRight ? current : stroke.previous;
    // The line is used only for a step at least 3 pixels wide; narrower ones take the mouse's own
    // value throughout. This also keeps the division in lineValue away from a zero width.
    const bool interpolate = double(right.x) - double(left.x) > 2.0;
    auto lineValue = [&](int32 x)
    {
        // Straight line in pixels, turned into a value afterwards: from (10, 100) to (20, 50) the
        // column 15 has y = 100 - 50 * 5 / 10 = 75.
        const double y = double(left.y) + double(right.y - left.y) * double(x - left.x) / double(right.x - left.x);
        return pixelToValue(int32(y));
    };
    const int32 plainValue = pixelToValue(current.y);
    auto valueAt = [&](int32 x) { return interpolate ? lineValue(x) : plainValue; };
    auto secondsAt = [&](int32 x)
    {
        TTime time(TTimeDomain::secondsDomain, 0.0);
        pixelToTime(x, time);
        return time.seconds();
    };

    // The positions the path would insert at, column by column.
    struct Column
    {
        int32 x;
        MContext* part;
        double position;
    };
    std::vector<MContext*> parts = contextList();
    std::vector<Column> columns;
    // With the command key no columns are collected, so the stroke inserts nothing and only
    // changes events that exist.
    if (!command && !parts.empty())
        for (int32 x = left.x; x <= right.x; ++x)
        {
            const double seconds = secondsAt(x);
            MContext* part = partAtTime(seconds);
            // The path ends at the first pixel that no part covers; columns collected up to there
            // are kept.
            if (!part) break;
            columns.push_back({x, part, part->toLocalTime(getHoverTime(seconds, current.y, this, 1))});
        }
    // Only the events around the step are looked at: a long lane costs a
    // step no more than a short one.
    std::vector<std::vector<MEvent*>> partEvents;
    for (MContext* part : parts)
    {
        double low = part->toLocalTime(secondsAt(left.x));
        double high = part->toLocalTime(secondsAt(right.x));
        // The position comes from getHoverTime and not straight from the pixel, so it can lie
        // outside the pixel range. The window is widened to it, or an event sitting there would be
        // missed and doubled.
        for (const Column& column : columns)
            if (column.part == part)
            {
                low = std::min(low, column.position);
                high = std::max(high, column.position);
            }
        // One entry per part, in the order of parts, because the loops below use the same index
        // for both lists. The margin lets events within the tolerance of an edge be found.
        partEvents.push_back(laneEventsAround(*this, part, low - kLaneSamePosition, high + kLaneSamePosition));
    }

    // Inserting along the path: one event per position, none where one
    // sits or the value repeats.
    std::vector<MCommand*> inserted;
    double firstPosition = -1.0;
    if (!columns.empty())
    {
        // Outside the range of a data byte, so the first column counts as a new value and is not
        // skipped as a repeat.
        int32 lastValue = -1;
        double lastPosition = -1.0;
        // Stays -1 when there is no path to insert along; the change loop then drops its test
        // against the first position.
        firstPosition = columns.front().x == left.x ? columns.front().position : -1.0;
        for (const Column& column : columns)
        {
            MContext* part = column.part;
            const size_t index = size_t(std::find(parts.begin(), parts.end(), part) - parts.begin());
            const double position = column.position;
            // Neighbouring columns can share one position, and only the first of them counts.
            if (position == lastPosition) continue;
            const int32 value = valueAt(column.x);
            // An event already sits here, so the change loop gives it its value. The value is
            // still noted as the last one, so the next column inserts only if it differs.
            if (index < partEvents.size() && laneHasEventAt(partEvents[index], position))
            {
                lastValue = value;
                lastPosition = position;
                continue;
            }
            // A value holds until the next event, so a repeat would add nothing: columns with 64,
            // 64 and 65 insert at the first and the third.
            if (value == lastValue)
            {
                lastPosition = position;
                continue;
            }
            MMidiEvent* event = createLaneEvent(position, value);
            if (!event) break;
            // Recording the new event keeps later steps of this stroke from adding a value command
            // for it; its insert command is enough to undo it.
            stroke.record(event, part);
            if (master && master->isEditFeedbackOn())
                if (MMidiTrack* heard = trackOf(part)) heard->auditionEvent(event, part, false);
            auto* insert = new MInsertCommand(event, part->getContentNode());
            stroke.macro->add(insert);
            // Performed only after the change loop, which works on the lists collected before any
            // insert.
            inserted.push_back(insert);
            lastValue = value;
            lastPosition = position;
        }
    }

    // Changing what the path passes over.
    bool changed = false;
    for (size_t p = 0; p < parts.size(); ++p)
    {
        MContext* part = parts[p];
        MDataNode* node = part->getContentNode();
        const std::vector<MEvent*>& events = partEvents[p];
        const double rangeStart = part->toLocalTime(secondsAt(left.x));
        const double rangeEnd = part->toLocalTime(secondsAt(right.x));
        double partStart = 0.0, partEnd = 0.0;
        const bool bordered = getPartBorders(part, partStart, partEnd);
        // Marks the first event changed in this part, which gets the value of the path's end and
        // not one from its own start.
        bool first = true;
        for (size_t i = 0; i < events.size(); ++i)
        {
            MEvent* event = events[i];
            // The list is in time order, so nothing further on can start inside the range.
            if (event->getStart() > rangeEnd) break;
            MEvent* next = i + 1 < events.size() ? events[i + 1] : nullptr;
            // An event matters if its step is still running when the range begins. Starting at 1
            // with the next event at 4 it reaches a range from 3; with the next event at 2 it does
            // not. The last event's step runs to the end of the part.
            const bool reaches = next ? next->getStart() >= rangeStart
                                      : (!bordered || partEnd >= rangeStart || event->getStart() > partEnd);
            // An event before the first insert position is left alone even if its step reaches
            // into the range, because the path sets its own value from that position on. With the
            // command key nothing is inserted, so such an event is changed.
            const bool fromFirst = command || firstPosition < 0.0 || event->getStart() >= firstPosition;
            if (!reaches || !fromFirst) continue;
            // No further event starts within the range, so this one's step covers the right end of
            // the path.
            const bool beyond = !next || next->getStart() > rangeEnd;
            const bool isFirst = first;
            first = false;
            int32 value = plainValue;
            if (interpolate)
            {
                int32 startX = 0;
                timeToPixel(TTime(TTimeDomain::secondsDomain, part->getEventStart(event)), startX);
                // The event covering the mouse's end takes the mouse's value, the one covering the
                // other end the value there, and those between take the line at their own start.
                // Moving right from value 20 at pixel 10 to 80 at pixel 40, events at 5, 25 and 35
                // get 20, 50 and 80 if values run evenly with height. An event covering both ends
                // follows the mouse only with the command key, otherwise the step's starting
                // point.
                if (movesRight)
                {
                    if (isFirst)
                        value = beyond && command ? plainValue : lineValue(left.x);
                    else
                        value = beyond ? plainValue : lineValue(startX);
                }
                else if (beyond)
                    value = isFirst && command ? plainValue : lineValue(right.x);
                else
                    value = isFirst ? plainValue : lineValue(startX);
            }
            auto* midi = static_cast<MMidiEvent*>(event);
            // Events that already have the value are neither recorded nor announced, so passing
            // over them leaves no trace in the action.
            if (midi->getValue() == value) continue;
            // The command takes the value from before the stroke and must be made before setValue,
            // as the new value is set directly and not by running the command.
            if (stroke.record(event, part)) stroke.macro->add(new MMidiCVerticalCommand(midi, node, midi->getValue()));
            midi->setValue(value);
            if (node) node->notifyEventChanged(event, false);
            changed = true;
        }
    }

    // The new events show while the mouse is held.
    for (MCommand* insert : inserted)
        MCommand::perform(insert);
    if (changed || !inserted.empty()) invalidate();
    stroke.previous = current;
    return true;
}

// ---------------------------------------------------------------------------
// Velocity strokes

namespace
{

// Where an event's hit area ends: 20 pixels beyond its bar, or half way to
// the next lane event of another start when that is nearer.
int32 laneHitRight(PMidiControllerView& lane, MContext* context, const std::vector<MEvent*>& events, size_t index,
                   const URect& rect)
{
    for (size_t i = index + 1; i < events.size(); ++i)
    {
        // Events of the same start share one bar position; measuring to one of them would shrink
        // the area to nothing.
        if (events[i]->getStart() == events[index]->getStart()) continue;
        int32 nextX = 0;
        lane.timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventStart(events[i])), nextX);
        // With the bar ending at 100, a next event at 110 gives min(20, 5), so the area ends at
        // 105; one at 200 gives the full 20. A next event that starts before the bar's end adds
        // nothing.
        return rect.right + std::min(kLaneHitReach, std::max(0, (nextX - rect.right) / 2));
    }
    return rect.right + kLaneHitReach;
}

} // namespace

// Uses the same rule as the hit test, so both agree on an event's area. Both edges stay 0 when the
// event has no rectangle, and an event not found in the lane gets the full reach.
void PMidiControllerView::getHitRight(MEvent* event, MContext* context, int32& left, int32& right)
{
    left = right = 0;
    URect rect;
    if (!getEventRect(event, context, rect)) return;
    const std::vector<MEvent*> events = laneEventsOf(*this, context);
    const auto at = std::find(events.begin(), events.end(), event);
    left = rect.left;
    right = at == events.end() ? rect.right + kLaneHitReach
                               : laneHitRight(*this, context, events, size_t(at - events.begin()), rect);
}

// Collects, part by part, the events whose hit area touches x1 to x2. The caller has to pass x1 no
// greater than x2; whatever result held before is dropped.
void PMidiControllerView::findHitEvents(int32 x1, int32 x2, std::vector<Hit>& result)
{
    result.clear();
    const bool selectedOnly = (laneModifiers() & UController::kShift) != 0;
    GSelection* selection = peekSelection();
    for (MContext* context : contextList())
    {
        // Both describe the start being looked at within this part and begin anew for each part.
        double positionStart = -1.0;
        bool selectedAtPosition = false;
        // From a bar's width and its reach left of x1, so that no hit area
        // that ends in x1..x2 is missed.
        TTime from(TTimeDomain::secondsDomain, 0.0), to(TTimeDomain::secondsDomain, 0.0);
        pixelToTime(x1 - kLaneHitReach - kBarWidth, from);
        pixelToTime(x2 + 1, to);
        const std::vector<MEvent*> events =
            laneEventsAround(*this, context, context->toLocalTime(from.seconds()), context->toLocalTime(to.seconds()));
        for (size_t i = 0; i < events.size(); ++i)
        {
            MEvent* event = events[i];
            const bool selected = selection && selection->contains(event);
            if (selectedOnly && !selected) continue;
            URect rect;
            if (!getEventRect(event, context, rect)) continue;
            // Events come in time order, so the ones after this lie at least as far right.
            if (rect.left > x2) break;
            if (laneHitRight(*this, context, events, i, rect) < x1) continue;
            // A new start opens a new group, so a selected note rules only over the notes that
            // begin with it.
            if (event->getStart() != positionStart)
            {
                positionStart = event->getStart();
                selectedAtPosition = false;
            }
            // In a chord of three with only the middle note selected, the first is added and then
            // erased here, the middle one is added and the third is skipped below. Several
            // selected notes of one start all stay.
            if (selected && !selectedAtPosition)
            {
                // The selected one wins: unselected ones of its start go.
                std::erase_if(result, [&](const Hit& hit)
                              { return hit.context == context && hit.event->getStart() == positionStart; });
                selectedAtPosition = true;
            }
            else if (!selected && selectedAtPosition)
                continue;
            result.push_back({event, context});
        }
    }
}

bool PMidiControllerView::drawVelocityStroke(const Veltraxon::Point& point, int32 phase)
{
    FDependencies::instance()->flushDeferred();
    updateHoverDisplay(point);
    LaneStroke& stroke = gVelocityStroke;
    if (phase == 1)
    {
        stroke.clear();
        stroke.previous = point;
        stroke.macro = new MMacroCommand;
    }
    else if (phase == 3)
    {
        if (stroke.macro && !stroke.macro->isEmpty())
        {
            MContext* first = getFirstContext();
            laneFinishStroke(stroke, first ? first->getRoot() : nullptr);
        }
        // Feedback of the last changed note may still be held, so the release ends it whether or
        // not an action was recorded.
        if (master) master->stopHeldFeedback();
        stroke.clear();
        return true;
    }
    else if (point.x == stroke.previous.x && point.y == stroke.previous.y)
        return true;
    if (!stroke.macro) return true;

    const Veltraxon::Point previous = stroke.previous;
    // A fast mouse skips pixels, so beyond 3 pixels each event gets its height from the line
    // between the two points. Below that all hits take the mouse's height, and a step straight up
    // never divides by zero.
    const bool interpolate = std::abs(double(point.x) - double(previous.x)) > 3.0;
    std::vector<Hit> hits;
    findHitEvents(std::min(point.x, previous.x), std::max(point.x, previous.x), hits);
    bool firstChange = true;
    bool changed = false;
    for (const Hit& hit : hits)
    {
        int32 y = point.y;
        if (interpolate)
        {
            int32 startX = 0;
            timeToPixel(TTime(TTimeDomain::secondsDomain, hit.context->getEventStart(hit.event)), startX);
            // An event is hit right of its start too, so startX can lie outside the two points and
            // the line is then extended. From (100, 50) to (110, 70) a start at 95 gives 50 + 20 *
            // -5 / 10 = 40.
            y = int32(double(previous.y) +
                      double(point.y - previous.y) * double(startX - previous.x) / double(point.x - previous.x));
        }
        const int32 velocity = pixelToValue(y);
        auto* note = static_cast<MMidiEvent*>(hit.event);
        // An unchanged note is skipped before the feedback too, so holding the mouse at one height
        // does not sound it again.
        if (note->getValue() == velocity) continue;
        MDataNode* node = hit.context->getContentNode();
        if (stroke.record(note, hit.context)) stroke.macro->add(new MMidiCVerticalCommand(note, node, note->getValue()));
        note->setValue(velocity);
        // Stopped once per step, before the first changed note: stopping for each note would cut
        // off the others of a chord.
        if (firstChange && master) master->stopHeldFeedback();
        firstChange = false;
        if (master && master->isEditFeedbackOn()) master->playFeedback(true, note, hit.context, true, true);
        if (node) node->notifyEventChanged(note, false);
        changed = true;
    }
    if (changed)
    {
        invalidate();
        PMidiColorController* colors = master ? master->getColorController() : nullptr;
        // The lane master's viewer is redrawn when its notes are coloured by velocity, and also
        // when there is no colour controller to ask.
        if (master && (!colors || colors->getMode() == PMidiColorController::kVelocity))
            master->getLaneMasterViewer()->invalidate();
    }
    stroke.previous = point;
    return true;
}

// ---------------------------------------------------------------------------
// Curve shapes

int32 PMidiControllerView::applyCurve(GAction* action)
{
    // Returns -1 when the action brings no curve manipulator with a shape, and 1 once the shape
    // has been handled, even if it changed nothing.
    CmObject* object = action ? action->getObject("Manipulator") : nullptr;
    if (!object || !object->isA("PTimeCurveManipulator")) return -1;
    auto* curve = static_cast<PTimeCurveManipulator*>(object);
    MInterpolator* shape = curve->getInterpolator();
    if (!shape) return -1;
    Veltraxon::Point startPoint, endPoint;
    curve->getStartPoint(startPoint);
    curve->getEndPoint(endPoint);
    TTime startTime(TTimeDomain::secondsDomain, 0.0), endTime(TTimeDomain::secondsDomain, 0.0);
    curve->getStartTime(startTime);
    curve->getEndTime(endTime);
    const double start = startTime.seconds();
    const double end = endTime.seconds();
    const bool leftToRight = end >= start;
    const double low = std::min(start, end);
    const double high = std::max(start, end);
    // The shape's value is a distance from the press, applied towards the end point: pressing at y
    // 100 and ending at 40, a value of 15 gives y 85.
    const double towards = endPoint.y >= startPoint.y ? 1.0 : -1.0;
    // Offsets are measured from the press whichever way the shape went.
    auto valueAt = [&](double seconds)
    {
        const double offset = std::abs(seconds - start) + (leftToRight ? 1e-12 : -1e-12);
        return pixelToValue(int32(double(startPoint.y) + towards * shape->getValue(offset)));
    };

    auto* macro = new MMacroCommand;
    // With the option key, and in the velocity lane, the shape only changes existing events, and
    // then only the selected ones if there is a selection. Otherwise the selection is ignored and
    // events are inserted as well.
    const bool insertMode = kind != kVelocityLane && (laneModifiers() & UController::kOption) == 0;
    GSelection* selection = peekSelection();
    const bool selectedOnly = !insertMode && selection && selection->count() > 0;
    for (MContext* part : contextList())
    {
        MDataNode* node = part->getContentNode();
        for (MEvent* event : laneEventsOf(*this, part))
        {
            const double at = part->getEventStart(event);
            // The range includes its start and excludes its end, both within the tolerance. For
            // 1.0 to 2.0 an event at 0.9999995 is changed and one at 1.9999995 is not.
            if (at < low && low - at > kLaneSamePosition) continue;
            if (at >= high || std::abs(at - high) <= kLaneSamePosition) break;
            if (selectedOnly && !selection->contains(event)) continue;
            // Unlike in the strokes, the command gets the new value: nothing is changed until the
            // macro is executed at the end.
            macro->add(new MMidiCVerticalCommand(static_cast<MMidiEvent*>(event), node, valueAt(at)));
        }
    }
    if (insertMode && !contextList().empty())
    {
        int32 leftX = 0, rightX = 0;
        timeToPixel(TTime(TTimeDomain::secondsDomain, low), leftX);
        timeToPixel(TTime(TTimeDomain::secondsDomain, high), rightX);
        MContext* first = getFirstContext();
        // A list, because eventsOfPart hands out references into it; growing a vector would move
        // the entries and leave those references dangling.
        const bool snapping = isSnapOn();
        // The events as they were before the shape: its commands run at the end.
        std::list<std::pair<MContext*, std::vector<MEvent*>>> known;
        auto eventsOfPart = [&](MContext* part) -> const std::vector<MEvent*>&
        {
            for (const auto& entry : known)
                if (entry.first == part) return entry.second;
            known.emplace_back(part, laneEventsOf(*this, part));
            return known.back().second;
        };
        // Insert positions start at the shape's low end, and with snapping they advance from there
        // in whole steps.
        double position = low;
        double previous = -1.0;
        int32 lastValue = -1;
        for (int32 x = leftX; x < rightX; ++x)
        {
            TTime pixelTime(TTimeDomain::secondsDomain, 0.0);
            pixelToTime(x, pixelTime);
            const double seconds = pixelTime.seconds();
            if (snapping && master)
            {
                // A step of 0 (no length snap) would never advance: the
                // pixel times are taken then.
                const double local = first->toLocalTime(position);
                // Steps are counted in the first part's local time. From 0 with a step of 0.5, a
                // pixel at 1.2 moves the position to 0.5 and then 1.0 and stops, since 1.5 is not
                // reached.
                const double step = master->snapLength(local, 0.0, 0);
                if (step > 0.0)
                    while (seconds >= first->toGlobalTime(first->toLocalTime(position) + step))
                        position = first->toGlobalTime(first->toLocalTime(position) + step);
                else
                    position = seconds;
            }
            else
                position = seconds;
            if (position >= high) break;
            // Many pixels fall into one snap step; only the first of them acts.
            if (position == previous) continue;
            previous = position;
            MContext* part = partAtTime(position);
            // A gap between parts is passed over and the shape goes on in the next part.
            if (!part) continue;
            const double local = part->toLocalTime(position);
            const int32 value = valueAt(position);
            const std::vector<MEvent*>& events = eventsOfPart(part);
            auto sitting = std::find_if(events.begin(), events.end(), [&](MEvent* event)
                                        { return std::abs(event->getStart() - local) <= kLaneSamePosition; });
            if (sitting != events.end())
            {
                // The loop above has already queued this event's new value. If that only repeats
                // the value before it, the event is redundant and is removed; otherwise it carries
                // the shape on.
                if (value == lastValue)
                    macro->add(new MRemoveCommand(*sitting, part->getContentNode()));
                else
                    lastValue = value;
            }
            else if (value != lastValue)
            {
                if (MMidiEvent* event = createLaneEvent(local, value))
                    macro->add(new MInsertCommand(event, part->getContentNode()));
                lastValue = value;
            }
        }
    }
    if (!macro->isEmpty())
    {
        MContext* first = getFirstContext();
        MCommand::execute(macro, kEditTitle, first ? first->getRoot() : nullptr);
        invalidate();
    }
    // Gives back the reference from new, whether or not the macro was executed.
    macro->releaseRef();
    return 1;
}

// ---------------------------------------------------------------------------
// Paste

bool PMidiControllerView::convertTransferredEvents(const std::vector<MEvent*>& events,
                                                   std::vector<MEvent*>& output) const
{
    if (events.empty()) return false;
    int32 commonKind = -1, commonNumber = -1;
    for (MEvent* event : events)
    {
        // One event that is not MIDI, or a null entry, rules out conversion of the whole set.
        if (!event || !event->isA("MMidiEvent")) return false;
        auto* midi = static_cast<MMidiEvent*>(event);
        // Whatever has no case below, such as a note, counts as a velocity event with number 0.
        int32 eventKind = kVelocityLane, eventNumber = 0;
        switch (midi->getStatus())
        {
        case 0xA0:
            eventKind = kPolyPressureLane;
            eventNumber = midi->getData1();
            break;
        // The controller number takes part in the comparison, so a mix of two controllers is not
        // converted.
        case 0xB0:
            eventKind = kControllerLane;
            eventNumber = midi->getData1();
            break;
        case 0xC0:
            eventKind = kProgramLane;
            break;
        case 0xD0:
            eventKind = kAfterTouchLane;
            break;
        case 0xE0:
            eventKind = kPitchBendLane;
            break;
        case 0xF0:
            eventKind = kSysexLane;
            break;
        default:
            break;
        }
        if (commonKind < 0)
        {
            commonKind = eventKind;
            commonNumber = eventNumber;
        }
        else if (eventKind != commonKind || eventNumber != commonNumber)
            return false;
    }
    // Events that already fit this lane need no conversion. Velocity cannot be made from loose
    // events, and system exclusive data has no single value to carry over.
    if ((commonKind == kind && commonNumber == number) || kind == kVelocityLane || kind == kSysexLane ||
        commonKind == kSysexLane)
        return false;
    for (MEvent* event : events)
    {
        auto* midi = static_cast<MMidiEvent*>(event);
        // Channel pressure and program change have a single data byte; in the other kinds the
        // second byte is the value, for a bend its high half.
        const bool firstByte = commonKind == kAfterTouchLane || commonKind == kProgramLane;
        const auto value = static_cast<uint8>(firstByte ? midi->getData1() : midi->getData2());
        MMidiEvent* made = nullptr;
        switch (kind)
        {
        case kPitchBendLane:
            // The 7-bit value becomes the high half, so 64 lands on the centre, 64 * 128 = 8192.
            made = new MMidiPitchBend(0, value);
            break;
        case kAfterTouchLane:
            made = new MMidiAfterTouch(value);
            break;
        case kPolyPressureLane:
            made = new MMidiPolyPressure(static_cast<uint8>(number), value);
            break;
        case kProgramLane:
            made = new MMidiProgramChange(value);
            break;
        case kControllerLane:
            made = new MMidiController(static_cast<uint8>(number), value);
            break;
        default:
            return false;
        }
        made->setStart(midi->getStart());
        made->setChannel(midi->getChannel());
        // The output receives the creator's reference, so the caller has to pass it on or release
        // it.
        output.push_back(made);
    }
    return true;
}

bool PMidiControllerView::copyEvents(MEditMethods* methods, const CmContainer& source, CmContainer& destination,
                                     int32 mode) const
{
    std::vector<MEvent*> events;
    std::unique_ptr<CmIterator> walk(source.newIterator());
    while (walk && !walk->done())
        if (CmObject* object = walk->next(); object && object->isA("MEvent"))
            events.push_back(static_cast<MEvent*>(object));
    std::vector<MEvent*> converted;
    // A refusal may come after some events were made, so they are released before the base class
    // copies the originals.
    if (!convertTransferredEvents(events, converted))
    {
        for (MEvent* made : converted)
            made->releaseRef();
        return MEventViewer::copyEvents(methods, source, destination, mode);
    }
    // One reference each in the destination, as the edit methods' copies.
    for (size_t i = 0; i < converted.size(); ++i)
    {
        MEvent* made = converted[i];
        if (!destination.add(made))
        {
            // Event i was not taken and those after it were not offered, so their references are
            // dropped here. The earlier ones stay in the destination.
            for (size_t j = i; j < converted.size(); ++j)
                converted[j]->releaseRef();
            return false;
        }
        if (destination.ownership == 2) made->releaseRef();
    }
    return true;
}
