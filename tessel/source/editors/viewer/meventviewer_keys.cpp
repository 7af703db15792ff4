// The event viewer's keyboard edits: nudging events or their edges by the
// grid step, stepping their values, moving the selection to the neighbouring
// event, gluing and pasting at the cursor. Each edit is one undo step.

#include "editors/viewer/meventviewer.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/containers/cmtorderedarray.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/gselection.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meventsorter.h"
#include "model/events/mevent.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{

const char16* keyTitle(const char16* title)
{
    return UTranslator::global()->translate(title);
}

enum class NudgeKind
{
    kMove,
    kStart,
    kEnd,
    kVertical
};

// The events of a context in start order.
std::vector<MEvent*> eventsInOrder(MAccessor* accessor)
{
    // A null accessor gives an empty list, so findGlueNeighbour and glue can pass on whatever
    // createAccessor returned. The vector holds plain pointers and takes no reference of the
    // events. It stays usable after the accessor is released, as long as nothing deletes an event
    // meanwhile.
    std::vector<MEvent*> out;
    if (!accessor) return out;
    accessor->first();
    while (MEvent* event = accessor->next())
        out.push_back(event);
    return out;
}

// Moves the editor's horizontal scroll position by `delta` pixels (never
// before 0); the time views scroll through their scroll view's value.
void scrollHorizontally(MEventViewer& viewer, int32 delta)
{
    // A zero delta skips the lookup, so a caller that found nothing to scroll can pass 0 and no
    // listener is told of a change. The cast below relies on findScrollView returning a
    // UScrollView or null.
    UView* found = delta != 0 ? viewer.findScrollView() : nullptr;
    UValue* value = found ? static_cast<UScrollView*>(found)->getScrollValue(false) : nullptr;
    if (!value) return;
    // Setting the value and announcing it are two steps here: listeners hear of the new position
    // through changed(). With the value at 30 and a delta of -50 the result is 0, not -20.
    value->setValue(std::max(0, value->getValue() + delta));
    value->changed(UValue::kChanged);
}

// After a nudge the view follows the edited events: a selection narrower
// than the view is scrolled into it, a wider one scrolls by the step.
void followNudge(MEventViewer& viewer, NudgeKind kind, double step, const TTimeDomain& domain)
{
    // Must run after the commit, because it measures where the selection lies now. Both rectangles
    // are needed. If either is unavailable the scrolling is skipped, but the transport below is
    // still told to locate.
    URect bounds, visible;
    if (viewer.getSelectionRect(viewer.getSelection(), bounds) && viewer.getVisibleRect(visible))
    {
        if (bounds.getWidth() < visible.getWidth())
        {
            // The scroll is just large enough to bring the hidden edge in. With the view showing
            // 200 to 1000 and the selection ending at 1050, it scrolls by 50. The narrower
            // selection then fits entirely, so one edge is all that has to be handled.
            if (bounds.right > visible.right)
                scrollHorizontally(viewer, bounds.right - visible.right);
            else if (bounds.left < visible.left)
                scrollHorizontally(viewer, bounds.left - visible.left);
        }
        else
        {
            // A selection at least as wide as the view cannot be shown whole, so the view moves by
            // the same time step as the events. The step is added to the time at the left border
            // and turned back into a pixel. If either conversion fails, x is the left border again
            // and the scroll comes out as 0.
            TTime left(domain, 0.0);
            int32 x = visible.left;
            if (viewer.pixelToTime(visible.left, left))
            {
                const TTime moved(domain, left.convertTo(domain) + step);
                if (!viewer.timeToPixel(moved, x)) x = visible.left;
            }
            scrollHorizontally(viewer, x - visible.left);
        }
    }
    TransportDevice* transport = TransportDevice::getInstance();
    if (!transport || !transport->isEditModeOn()) return;
    // kVertical does not reach this choice, since nudge returns before followNudge for vertical
    // steps. The last name therefore stands for a start nudge.
    const char8* locate = kind == NudgeKind::kMove  ? "Locate Selection Grab"
                          : kind == NudgeKind::kEnd ? "Locate Selection End"
                                                    : "Locate Selection";
    GCommandManager::instance().executeCommand("Transport", locate);
}

} // namespace

// ---------------------------------------------------------------------------
// Nudges

int32 MEventViewer::nudge(GAction* action, bool checkOnly)
{
    if (checkOnly) return 1;
    PTimeScale* scale = getTimeScale();
    if (!scale || !action) return -1;
    const TTimeDomain domain = scale->getDomain();
    TTime gridStep(domain, 0.0);
    // The end nudge takes the same step as the others here.
    if (!getSnapStep(gridStep)) return -1;
    // The step is kept in the time scale's own domain and added there, and the sum is converted to
    // seconds afterwards. On a musical scale a step of one beat thus remains one beat, even where
    // beats differ in length.
    double step = gridStep.convertTo(domain);
    if (step == 0.0) return -1;
    // An action without a repeat count reads as 0 and means a single step, so 0 must not be
    // multiplied in. A repeat of 3 with a step of 0.25 moves by 0.75 in one edit.
    const int64 repeat = action->getInt("Repeat");
    if (repeat != 0) step *= static_cast<double>(repeat);

    const std::string name = action->getName().text8();
    NudgeKind kind = NudgeKind::kStart;
    int32 vertical = 0;
    if (name == "Left" || name == "Right")
        kind = NudgeKind::kMove;
    else if (name == "Start Left" || name == "Start Right")
        kind = NudgeKind::kStart;
    else if (name == "End Left" || name == "End Right")
        kind = NudgeKind::kEnd;
    else if (name == "Up" || name == "Up More" || name == "Down" || name == "Down More")
    {
        kind = NudgeKind::kVertical;
        vertical = name.find("More") != std::string::npos ? bigValueStep() : 1;
        // rfind with position 0 is a prefix test, so it matches both "Down" and "Down More". If
        // bigValueStep() is 12, "Up More" gives 12 and "Down More" gives -12.
        if (name.rfind("Down", 0) == 0) vertical = -vertical;
    }
    if (name == "Left" || name == "Start Left" || name == "End Left") step = -step;

    if (kind == NudgeKind::kVertical)
    {
        if (isVerticalLocked(nullptr)) return -1;
        // Up and down are meant on screen. Where values run from top to bottom, "Up" has to lower
        // the value, so 1 becomes -1 here, and a repeat of 3 then makes it -3.
        if (hasOption(kValuesTopDown)) vertical = -vertical;
        if (repeat != 0) vertical *= static_cast<int32>(repeat);
        // The undo title is picked from literals, as the action name is 8-bit text and the
        // translator takes 16-bit text. The four names tested above are the ones that lead here,
        // so the last branch can be nothing but "Down More".
        const char16* title = name == "Up"        ? u"Up"
                              : name == "Up More" ? u"Up More"
                              : name == "Down"    ? u"Down"
                                                  : u"Down More";
        moveSelectionVertically(vertical, keyTitle(title));
        return 1;
    }
    const int32 toolMode = selectToolMode();
    // Edges cannot be nudged in step mode or in tool mode 2, while whole events can still be moved
    // there. The test comes before any candidate is collected.
    if (kind != NudgeKind::kMove && (hasViewerFlag(kStepMode) || toolMode == 2)) return -1;

    const bool plain = toolMode == 0;
    MEditCandidateList candidates(MEditCandidateList::kHoldContexts);
    collectSelection(candidates);

    auto inDomain = [&](double seconds)
    { return TTime(TTimeDomain::secondsDomain, seconds).convertTo(domain); };
    auto toSeconds = [&](double value) { return TTime(domain, value).seconds(); };

    // This pass shortens the one step shared by all events before a command is prepared. Clamping
    // each event by itself would push the events together at the border. With starts at 2 and 5,
    // an origin of 0 and a step of -4, the step becomes -2 and the events land on 0 and 3.
    if (kind == NudgeKind::kMove && step < 0.0)
    {
        // Leftward moves stop at the editable range's start: the earliest
        // event lands on it, the others keep their distances.
        TTime rangeStart(domain, 0.0), rangeEnd(domain, 0.0);
        PTimeEditController* controller = findTimeEditController();
        const double origin = controller && controller->getScaleRange(rangeStart, rangeEnd)
                                  ? rangeStart.convertTo(domain)
                                  : 0.0;
        for (int32 i = 0, n = candidates.count(); i < n; ++i)
        {
            MEvent* event = candidates.eventAt(i);
            // A locked event does not move, so it must not hold back the others, even when it
            // already sits at the origin.
            if (event->getFlags() & MEvent::kPositionLocked) continue;
            const double start = inDomain(candidates.contextAt(i)->getEventStart(event));
            // One movable event already on the origin refuses the whole nudge, since moving the
            // rest would change their distances to it. The tolerance absorbs rounding from the
            // conversion between domains.
            if (std::abs(start - origin) < 1e-9) return -1;
            if (start + step < origin)
            {
                step = origin - start;
                // An event that starts before the origin would turn the leftward step into a
                // rightward one. The nudge is refused instead.
                if (step >= 0.0) return -1;
            }
        }
    }

    MCommandPreparer preparer(getFirstRoot(), nullptr, false);
    for (int32 i = 0, n = candidates.count(); i < n; ++i)
    {
        MEvent* event = candidates.eventAt(i);
        MContext* context = candidates.contextAt(i);
        const uint32 flags = event->getFlags();
        if (kind == NudgeKind::kMove)
        {
            if (flags & MEvent::kPositionLocked) continue;
            // Three time bases meet here: the event's global start goes into the scale's domain
            // for the step, back to seconds for the floor at 0, and then into the context's local
            // time, which the preparer is given.
            const double moved = std::max(0.0, toSeconds(inDomain(context->getEventStart(event)) + step));
            preparer.prepareMoveInside(event, context, context->toLocalTime(moved), false, -1);
            continue;
        }
        if (!event->isEditable() || (flags & (MEvent::kSizeLocked | MEvent::kNotSizable)) ||
            event->isPointEvent())
            continue;
        if (!plain && (flags & MEvent::kPositionLocked)) continue;
        double lowStart = 0.0, highStart = 0.0, lowEnd = 0.0, highEnd = 0.0;
        // Events that report no size limits are left out. The limits are asked for in the same
        // mode the command will use, 0 for plain sizing and 1 otherwise, and they are compared
        // with global times, so the conversion to local time has to come after the clamping.
        if (!event->getSizeLimits(context, plain ? 0 : 1, lowStart, highStart, lowEnd, highEnd)) continue;
        const bool end = kind == NudgeKind::kEnd;
        const double edge = end ? context->getEventEnd(event) : context->getEventStart(event);
        double moved = toSeconds(inDomain(edge) + step);
        const double lowest = end ? lowEnd : lowStart;
        const double highest = end ? highEnd : highStart;
        // The lower limit is tested first and by hand, because std::clamp requires the lower bound
        // not to exceed the upper one. With limits of 4 and 9, an edge moved to 10 becomes 9 and
        // one moved to 3 becomes 4.
        moved = moved < lowest ? lowest : std::min(moved, highest);
        const double local = context->toLocalTime(moved);
        const double current = end ? context->getEventLocalEnd(event) : event->getStart();
        // An edge already resting on its limit comes back unchanged and gets no command. If this
        // holds for every event the preparer stays empty, and the key press leaves no undo step.
        if (std::abs(local - current) < 1e-12) continue;
        if (end)
        {
            if (plain)
                preparer.prepareSizeEnd(event, context, local, nullptr);
            else
                preparer.prepareMoveEnd(event, context, local);
        }
        else if (plain)
            preparer.prepareSizeStart(event, context, local);
        else
            preparer.prepareMoveStart(event, context, local);
    }
    if (!preparer.isEmpty()) preparer.commit(keyTitle(u"Nudge"));
    // While the transport's state flag is set the view and the transport
    // stay where they are.
    TransportDevice* transport = TransportDevice::getInstance();
    if (candidates.count() > 0 && !(transport && transport->isStateFlagSet()))
        followNudge(*this, kind, step, domain);
    return 1;
}

// ---------------------------------------------------------------------------
// Vertical steps

void MEventViewer::moveSelectionVertically(int32 steps, const char16* title)
{
    GSelection* selection = getSelection();
    // The early exit stands before the macro is created, so there is nothing to release on this
    // path. Zero is excluded here, which lets the scroll direction below test for less than 1 as
    // if for negative.
    if (steps == 0 || !selection || !selection->isA("MEventSelection") || selection->isEmpty()) return;
    MEditCandidateList candidates(MEditCandidateList::kHoldContexts);
    collectSelection(candidates);
    auto* macro = new MMacroCommand;
    // A negative maximum means that values have no upper bound, which is why the range test below
    // checks upper before it compares.
    const int32 upper = maxValue();
    for (int32 i = 0, n = candidates.count(); i < n; ++i)
    {
        MEvent* event = candidates.eventAt(i);
        MContext* context = candidates.contextAt(i);
        if (isVerticalLocked(event)) continue;
        const int32 value = shiftedValue(event, context, steps);
        // An event that would leave the value range stays where it is while the others still move;
        // it is not clamped. With an upper bound of 127 and 12 steps, an event at 100 goes to 112
        // and one at 120 stays at 120.
        if (value < 0 || (upper >= 0 && value > upper)) continue;
        macro->add(new MVerticalCommand(event, context->getContentNode(), value));
    }
    // The commands run before the selection rectangle is read, so the rectangle shows the new
    // positions. The macro's own reference is kept until the end of the method and released
    // whether or not anything was executed.
    MMacroCommand::executeIfNotEmpty(macro, title ? title : keyTitle(u"Move Vertical"), getFirstRoot());
    // Keep the moved events in sight, from the side they moved to.
    URect bounds;
    if (getSelectionRect(selection, bounds))
    {
        bounds.left -= 5;
        bounds.top -= 5;
        bounds.right += 5;
        bounds.bottom += 5;
        const bool upOnScreen = hasOption(kValuesTopDown) ? steps < 1 : steps >= 1;
        scrollRectIntoView(bounds, upOnScreen);
    }
    macro->release();
}

// ---------------------------------------------------------------------------
// Navigation

void MEventViewer::navigate(bool forward, bool extend)
{
    GSelection* selection = getSelection();
    if (hasOption(kNoNavigation) || !selection || !selection->isA("MEventSelection")) return;
    MAccessor* accessor = createAccessor(MAccessor::kRead, nullptr);
    if (!accessor) return;
    const std::vector<MEvent*> events = eventsInOrder(accessor);
    accessor->release();
    auto indexOf = [&](MEvent* event)
    {
        auto found = std::find(events.begin(), events.end(), event);
        return found == events.end() ? -1 : static_cast<int32>(found - events.begin());
    };

    // With nothing selected, either direction starts at the first event of the context, whatever
    // forward and extend say.
    if (selection->isEmpty())
    {
        if (events.empty()) return;
        selectEvent(events.front(), true);
        scrollObjectIntoView(events.front(), true, true);
        setFocusObject(events.front(), false);
        selectionChanged(selection);
        return;
    }
    std::vector<MEvent*> selected;
    for (int32 i = 0, n = selection->count(); i < n; ++i)
        if (CmObject* element = selection->at(i); element && element->isA("MEvent"))
            selected.push_back(static_cast<MEvent*>(element));
    if (selected.empty()) return;
    // The ends are taken in the order the selection stores its events, which is not sorted here.
    // The code below treats the first as the left end and the last as the right end.
    MEvent* first = selected.front();
    MEvent* last = selected.back();
    // The nearest unselected event from `from` in the direction.
    auto neighbour = [&](MEvent* from, bool ahead) -> MEvent*
    {
        const int32 at = indexOf(from);
        if (at < 0) return nullptr;
        for (int32 i = at + (ahead ? 1 : -1); i >= 0 && i < static_cast<int32>(events.size());
             i += ahead ? 1 : -1)
            if (!selection->contains(events[static_cast<size_t>(i)])) return events[static_cast<size_t>(i)];
        return nullptr;
    };

    if (!extend)
    {
        MEvent* next = neighbour(forward ? last : first, forward);
        // Leaving before the selection is touched keeps the present event selected when the last
        // or first one has been reached.
        if (!next) return;
        // Notifications are off while the selection is emptied and refilled, so no listener sees
        // the empty state in between. They must be on again before the final selectionChanged.
        selection->setNotify(false);
        selectionWillChange(selection);
        selection->removeAll();
        selection->add(next);
        scrollObjectIntoView(next, true, true);
        setFocusObject(next, false);
        selection->setNotify(true);
        selectionChanged(selection);
        return;
    }

    // The first extension fixes which side grows, and later steps the other way shrink that side.
    // From B, extending forward adds C and extending back removes C again. With B alone the
    // direction is chosen anew, so another step back adds A.
    if (selected.size() == 1 || !hasOption(kExtendAnchored)) setOption(kExtendForward, forward);
    const bool growsRight = hasOption(kExtendForward);
    MEvent* added = nullptr;
    MEvent* removed = nullptr;
    if (forward && growsRight)
        added = neighbour(last, true);
    else if (forward)
        removed = first;
    else if (!growsRight)
        added = neighbour(first, false);
    else
        removed = last;
    if (!added && !removed) return;
    UWindow* window = getWindow();
    {
        // One redraw for the whole change, once it is done.
        UWindowUpdateLock lock(static_cast<UView*>(this));
        if (added)
        {
            selection->add(added);
            scrollObjectIntoView(added, true, true);
            setFocusObject(added, false);
        }
        else
        {
            selection->remove(removed);
            scrollObjectIntoView(removed, true, true);
            // The new edge on the side that shrank.
            const size_t n = selected.size();
            // The list was filled before the removal, so its indices still include the removed
            // event. With A, B and C, removing C puts the focus on B at n - 2, and removing A puts
            // it on B at index 1.
            MEvent* edge =
                removed == last ? (n >= 2 ? selected[n - 2] : nullptr) : (n >= 2 ? selected[1] : nullptr);
            if (edge) setFocusObject(edge, false);
        }
        // The event selection announces nothing while it grows or shrinks:
        // its listeners and its owner, the viewer, hear the change here,
        // before the one redraw.
        selection->changed(1);
        selectionChanged(selection);
    }
    if (window) window->drawNow(true);
    setOption(kExtendAnchored, true);
}

// ---------------------------------------------------------------------------
// Glue

MEvent* MEventViewer::findGlueNeighbour(MEvent* event, MContext* context, const TTime& clickTime)
{
    if (!event || !context) return nullptr;
    MAccessor* accessor = createAccessor(MAccessor::kRead, nullptr);
    const std::vector<MEvent*> events = eventsInOrder(accessor);
    if (accessor) accessor->release();
    const double eventEnd = context->getEventEnd(event);
    const double click = clickTime.seconds();
    MEvent* best = nullptr;
    double distance = std::numeric_limits<double>::max();
    for (MEvent* other : events)
    {
        if (other == event || (other->getFlags() & MEvent::kLocked) ||
            other->getVertical() != event->getVertical())
            continue;
        const double start = context->getEventStart(other);
        const double end = context->getEventEnd(other);
        // Events come in start order, so the first one that begins at or after this event's end is
        // the nearest follower, and it wins unless an overlapping candidate was found before it.
        // For an event from 2 to 6 clicked at 5, with others at 0 to 2 and 8 to 9, the one at 8 is
        // returned.
        if (start >= eventEnd && !best) return other;
        // Otherwise the edge closest behind the click decides, be it an end or a start. Clicked at
        // 5, an event from 1 to 7 has a distance of 2 and beats one whose nearer edge lies at 8,
        // with a distance of 3.
        if (end >= click && end - click < distance)
        {
            best = other;
            distance = end - click;
        }
        if (start >= click && start - click < distance)
        {
            best = other;
            distance = start - click;
        }
    }
    return best;
}

int32 MEventViewer::glue(GAction* action, bool checkOnly)
{
    if (!action) return 1;
    MContext* context = getFirstContext();
    CmObject* object = action->getObject("Object");
    CmObject* pointObject = action->getObject("Point");
    if (!object || !pointObject || !pointObject->isA("UPoint") || !context) return 1;
    if (checkOnly) return -1;
    if (!object->isA("MEvent")) return -1;
    auto* clicked = static_cast<MEvent*>(object);
    PTimeScale* scale = getTimeScale();
    TTime click(scale ? scale->getDomain() : TTimeDomain::secondsDomain, 0.0);
    if (scale) pixelToTime(static_cast<UPoint*>(pointObject)->x, click);
    MEditMethods* methods = context->getEditMethods();
    if (!methods) return 1;
    MCommandPreparer preparer(getFirstRoot(), nullptr, false);
    // The edit methods are given lists of two or more events only. All lists share the one
    // preparer, so however many runs are glued, there is a single undo step.
    auto glueList = [&](CmLinkedList& list)
    {
        if (list.count() > 1) methods->glue(&preparer, list, context);
    };

    if (action->getInt("Glue All") > 0)
    {
        MEvent* first = findGlueNeighbour(clicked, context, click);
        if (first)
        {
            CmLinkedList list;
            list.add(first);
            MAccessor* accessor = createAccessor(MAccessor::kRead, nullptr);
            const std::vector<MEvent*> events = eventsInOrder(accessor);
            if (accessor) accessor->release();
            auto from = std::find(events.begin(), events.end(), first);
            // The check for end() is needed because stepping past it is undefined. The clicked
            // event is skipped in the loop and added once after it, so it is the last in the list.
            for (auto it = from == events.end() ? from : from + 1; it != events.end(); ++it)
                if (*it != clicked && (*it)->getVertical() == clicked->getVertical()) list.add(*it);
            list.add(clicked);
            glueList(list);
        }
    }
    else if (action->getInt("Glue Selected") > 0)
    {
        // By value, then secondary position, then start: runs of one value.
        MEventSorterArray sorted(50);
        GSelection* selection = getSelection();
        for (int32 i = 0, n = selection ? selection->count() : 0; i < n; ++i)
            if (CmObject* element = selection->at(i);
                element && element->isA("MEvent") && contextOfEvent(static_cast<MEvent*>(element)) == context)
                sorted.add(static_cast<MEvent*>(element));
        std::vector<MEvent*> ordered;
        for (int32 i = 0, n = sorted.count(); i < n; ++i)
            ordered.push_back(sorted.eventAt(i));
        // Runs are found by comparing neighbours, which works because the sorter has put equal
        // values side by side. Values 60, 60 and 64 give one run of two and one of a single event.
        // Each pass takes in at least one event, so i moves on.
        for (size_t i = 0; i < ordered.size();)
        {
            size_t j = i;
            CmLinkedList run;
            while (j < ordered.size() && ordered[j]->getVertical() == ordered[i]->getVertical())
                run.add(ordered[j++]);
            // A value selected just once has no partner in the selection, so one is looked up
            // among all events. The search starts from the click for the clicked event and from
            // the event's own start for any other.
            if (run.count() == 1)
            {
                MEvent* single = ordered[i];
                const TTime from = single == clicked
                                       ? click
                                       : TTime(TTimeDomain::secondsDomain, context->getEventStart(single));
                if (MEvent* other = findGlueNeighbour(single, context, from)) run.add(other);
            }
            glueList(run);
            i = j;
        }
    }
    else if (MEvent* other = findGlueNeighbour(clicked, context, click))
    {
        CmLinkedList list;
        list.add(clicked);
        list.add(other);
        glueList(list);
    }
    if (!preparer.isEmpty()) preparer.commit(keyTitle(u"Glue"));
    return 1;
}

// ---------------------------------------------------------------------------
// Paste at the cursor

int32 MEventViewer::pasteAtCursor(GAction* action, bool insertTime, bool checkOnly, bool atOrigin)
{
    // Without a time edit controller the paste goes to time 0. With one, the cursor is held inside
    // the editable range: a cursor at 12 with a range of 2 to 10 pastes at 10.
    double seconds = 0.0;
    if (PTimeEditController* controller = findTimeEditController())
    {
        seconds = controller->getCursorTime().seconds();
        TTime start, end;
        if (controller->getScaleRange(start, end))
            seconds = std::min(std::max(seconds, start.seconds()), end.seconds());
    }
    return pasteClipboard(getSelection(), seconds, action, insertTime, checkOnly, atOrigin, nullptr);
}
