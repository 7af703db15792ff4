/*
 * Resizes events live while a border is dragged, then puts their captured values back before track
 * returns, so its result says only whether the drag was cancelled. Events enter a list with a
 * snapshot and their border's distance from the main event's border; track turns the pointer into
 * a time and sizeLive applies it through commands performed at once. A mark on the root, set for
 * the length of the drag, tells the feedback text whether to read the event itself or work from
 * the pointer. The main event must stay first in the list, because it is the one sized when the
 * others are too many.
 */
#include "editors/timeview/psizeeventmanipulator.h"

#include "base/strings/utranslator.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/ptimeview.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/views/uwindow.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meditvalues.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <limits>
#include <string>

namespace
{

// The root's flag that says a live sizing drag runs.
constexpr uint32 kSizeLiveEditMark = 4;

// Tells the parent node about the event without calling changed on the node; the variant below
// does both. An event that is null or has no parent node is passed over.
void sizeAnnounce(MEvent* event)
{
    if (MDataNode* node = event ? event->getParentNode() : nullptr) node->notifyEventChanged(event, false);
}

void sizeAnnounceAndSend(MEvent* event)
{
    if (MDataNode* node = event ? event->getParentNode() : nullptr)
    {
        node->notifyEventChanged(event, false);
        node->changed(1);
    }
}

bool sizeCanSize(MEvent* event)
{
    return event->isEditable() && (event->getFlags() & (MEvent::kSizeLocked | MEvent::kNotSizable)) == 0;
}

// Four zeros mean that no limit was given. Any other rectangle without width or height is a real
// limit and freezes the drag in track.
bool sizeLimitIsNone(const URect& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

void sizeSetLiveMark(MRoot* root, bool state)
{
    // The root keeps the mark in its event flag word (the recording bit).
    if (root) root->MEvent::setRecording(state);
}

} // namespace

// Must run before the drag alters the event, since restore writes back exactly these four values,
// the priority included.
void PEventContextAssoc::capture()
{
    if (!event) return;
    start = event->getStart();
    offset = event->getOffset();
    length = event->getLength();
    priority = event->getPriority();
}

void PEventContextAssoc::restore()
{
    if (!event) return;
    // Announced once before the values go back and once after, so the parent node hears of the
    // event in both states.
    sizeAnnounce(event);
    event->setStart(start);
    event->setOffset(offset);
    event->setLength(length);
    event->setPriority(priority);
    sizeAnnounceAndSend(event);
}

PSizeEventManipulator::PSizeEventManipulator(PTimeView* viewer, const Veltraxon::Point& click, uint32 baseFlags,
                                             const URect& oldRect, const URect& limit, MEvent* event,
                                             bool contentsStay, MContext* context)
    : GSizeManipulator(viewer, click, baseFlags, oldRect, limit, event), commonLimit(limit), feedbackRect(oldRect)
{
    if (contentsStay) eventSizeFlags |= kContentsStay;
    sizedEvents.reserve(25);
    if (!context && viewer && event) context = viewer->getContext(event);
    // The reference is the dragged border of the main event; the deltas of the other events are
    // measured from it.
    if (context && event)
        referenceTime = startBorder() ? context->getEventStart(event) : context->getEventEnd(event);
    if (viewer && event) viewer->prepareEdgeSnap(event, click.y, this, (baseFlags & kRight) ? 2 : 1);
    PTimeScale* scale = viewer ? viewer->getTimeScale() : nullptr;
    // On a musical scale the reference is kept in ppq, the unit borderOf uses there, so that a
    // delta subtracts like from like.
    if (context && scale && scale->getDomain().isMusical()) referenceTime = context->secondsToPpq(referenceTime);
    PEventContextAssoc first;
    first.event = event;
    first.context = context;
    first.capture();
    sizedEvents.push_back(first);
}

PTimeView* PSizeEventManipulator::timeView() const
{
    GViewer* v = getViewer();
    return v && v->isA("PTimeView") ? static_cast<PTimeView*>(v) : nullptr;
}

// The dragged border of an event, in ppq when musical and in seconds otherwise; 0 without a
// context.
double PSizeEventManipulator::borderOf(MEvent* event, MContext* context, bool musical) const
{
    if (!context) return 0.0;
    double border = startBorder() ? context->getEventStart(event) : context->getEventEnd(event);
    return musical ? context->secondsToPpq(border) : border;
}

void PSizeEventManipulator::appendEvent(MEvent* event, bool musical)
{
    PTimeView* view = timeView();
    PEventContextAssoc entry;
    entry.event = event;
    entry.context = view ? view->getContext(event) : nullptr;
    entry.capture();
    // With the reference at 10.0 and this event's border at 12.5 the delta is 2.5; dragging the
    // main border to 11.0 then puts this one at 13.5.
    entry.delta = borderOf(event, entry.context, musical) - referenceTime;
    sizedEvents.push_back(entry);
}

void PSizeEventManipulator::addEvent(MEvent* event)
{
    if (!event) return;
    PTimeView* view = timeView();
    PTimeScale* scale = view ? view->getTimeScale() : nullptr;
    appendEvent(event, scale && scale->getDomain().isMusical());
    // Events added from outside are also made known to the base manipulator. Those that track
    // picks up from the selection go through appendEvent alone and are not.
    addAdditionalObject(event);
}

// Followers are announced during the drag but never sized here, so an event already in the sized
// list, or already following, is not taken again.
void PSizeEventManipulator::addFollower(MEvent* event)
{
    if (!event || containsEvent(event)) return;
    if (std::find(followers.begin(), followers.end(), event) != followers.end()) return;
    followers.push_back(event);
}

bool PSizeEventManipulator::containsEvent(MEvent* event) const
{
    return std::any_of(sizedEvents.begin(), sizedEvents.end(),
                       [event](const PEventContextAssoc& entry) { return entry.event == event; });
}

// Applies one time, given in global seconds, to the first events of the list, at most `live` of
// them. Events without a context and point events are left as they are.
void PSizeEventManipulator::sizeLive(int32 live, double seconds, bool common, bool musical)
{
    const int32 n = std::min(live, countSizedEvents());
    for (int32 i = 0; i < n; ++i)
    {
        PEventContextAssoc& entry = sizedEvents[static_cast<size_t>(i)];
        if (!entry.event || !entry.context || entry.event->isPointEvent()) continue;
        // The order matters: the delta is added in the unit it was measured in, then the sum
        // returns to seconds, and only then becomes local to the event's context. Adding in ppq
        // keeps the musical distance between borders across a tempo change.
        double b = musical ? entry.context->secondsToPpq(seconds) : seconds;
        if (!common) b += entry.delta;
        if (musical) b = entry.context->ppqToSeconds(b);
        b = entry.context->toLocalTime(b);
        MCommand* command = nullptr;
        const bool stay = (eventSizeFlags & kContentsStay) != 0;
        // The contents flag chooses between the size and the move commands, and the side flag
        // between start and end. Left is tested first, so it wins if both sides are set; with
        // neither side no command is made.
        if (getSizeFlags() & kLeft)
            command = stay ? static_cast<MCommand*>(new MSizeStartCommand(entry.event, entry.context, b))
                           : new MMoveStartCommand(entry.event, entry.context, b);
        else if (getSizeFlags() & kRight)
            command = stay ? static_cast<MCommand*>(new MSizeEndCommand(entry.event, entry.context, b, nullptr))
                           : new MMoveEndCommand(entry.event, entry.context, b);
        if (!command) continue;
        // Performed at once and released, not gathered for later: these steps serve the display
        // during the drag, and track restores the events afterwards.
        MCommand::perform(command);
        command->releaseRef();
    }
}

// Needs a time view with a scale, a main event and a context with a root; without them it returns
// false before anything is marked or changed. Once the loop has begun, both a cancel and a normal
// end pass through the same restoring steps.
bool PSizeEventManipulator::track()
{
    PTimeView* view = timeView();
    if (!view || sizedEvents.empty()) return false;
    MEvent* mainEvent = sizedEvents.front().event;
    MContext* context = mainEvent ? view->getContext(mainEvent) : nullptr;
    if (!context) context = sizedEvents.front().context;
    if (!context || !context->getRoot()) return false;
    MRoot* root = context->getRoot();
    PTimeScale* scale = view->getTimeScale();
    if (!scale) return false;
    const bool musical = scale->getDomain().isMusical();
    const bool start = startBorder();
    const UPoint& offset = pointerOffset;

    Veltraxon::Point startAt(startPoint.x + offset.x, startPoint.y + offset.y);
    view->snapPoint(startAt, this);
    startAt.y = startPoint.y;
    // The mark goes on before the first hook call, because the feedback text looks at it to decide
    // where its times come from.
    sizeSetLiveMark(root, true);
    notifyHooks(startAt, 1, false);

    if (getSizeFlags() & kSelection)
        if (GSelection* selection = view->getSelection())
            for (int32 i = 0, n = selection->count(); i < n; ++i)
            {
                CmObject* object = selection->at(i);
                if (!object || !object->isA("MEvent") || object == mainEvent) continue;
                auto* event = static_cast<MEvent*>(object);
                // Events added earlier keep their existing entry, so none is sized twice; locked,
                // unsizable and uneditable events stay out.
                if (containsEvent(event) || !sizeCanSize(event)) continue;
                appendEvent(event, musical);
            }
    // Counted after the selection has joined. Above the limit only the first entry, the main
    // event, is sized live; otherwise the large number simply stands for all, and the minimum
    // below cuts it to the list's length.
    const int32 live = countSizedEvents() > liveLimit ? 1 : 100000;
    const int32 liveCount = std::min(live, countSizedEvents());
    MEditMethods* methods = context->getEditMethods();
    const bool raises = methods && methods->deleteOverlaps();
    // Where overlaps are deleted, the live events get top priority during the drag. The snapshots
    // were taken earlier and still hold the true priorities for restore.
    if (raises)
        for (int32 i = 0; i < liveCount; ++i)
            if (MEvent* event = sizedEvents[static_cast<size_t>(i)].event) event->setPriority(kTopPriority);

    TTime t(TTimeDomain::secondsDomain, 0.0);
    URect visible;
    view->getVisibleRect(visible);
    bool shift = (UController::instance().getModifiers() & 1) != 0;
    // No time applied yet: a first move straight to time 0 must apply too.
    double lastApplied = std::numeric_limits<double>::quiet_NaN();
    bool common = false;
    bool moved = false;
    bool cancelled = false;
    Veltraxon::Point previous = startAt;
    TransportDevice* transport = TransportDevice::getInstance();

    for (DragPasses passes; passes.next();)
    {
        if (isCancelPending())
        {
            cancelled = true;
            break;
        }
        const Veltraxon::Point m = getMouseIn(view);
        // Until something has moved, a pointer in the starting column does nothing, so a plain
        // click applies no time.
        if (!moved && m.x == startPoint.x) continue;

        const bool shiftNow = (getHeldModifiers() & 1) != 0;
        if (raises && shiftNow != shift)
        {
            for (int32 i = 0; i < liveCount; ++i)
            {
                const PEventContextAssoc& entry = sizedEvents[static_cast<size_t>(i)];
                if (!entry.event) continue;
                // Pressing shift during the drag gives the events their captured priorities, and
                // letting go raises them again; the announcement passes the change to the parent
                // nodes.
                entry.event->setPriority(shiftNow ? entry.priority : kTopPriority);
                sizeAnnounceAndSend(entry.event);
            }
            shift = shiftNow;
        }
        const bool commonNow = isCommonPositionHeld();
        const bool commonChanged = commonNow != common;
        common = commonNow;

        // The border keeps its distance from the pointer, and the row stays where the drag began.
        Veltraxon::Point q(m.x + offset.x, startPoint.y);
        bool pinned = false;
        Veltraxon::Rect box(q.x - 10, q.y - 10, q.x + 10, q.y + 10);
        if (box.left < visible.left || box.right > visible.right)
        {
            notifyFeedbackHooks(false, q);
            if (view->scrollRectIntoView(box, false))
            {
                view->getVisibleRect(visible);
                notifyFeedbackHooks(true, q);
            }
            else if (q.x > visible.right)
            {
                // The view cannot scroll further, so the time becomes the end of the scale itself.
                // Being pinned keeps the conversion and the snapping below from replacing it with
                // the time under the visible edge.
                q.x = visible.right;
                t.setTime(scale->getEnd());
                pinned = true;
            }
            else if (q.x < visible.left)
            {
                q.x = visible.left;
                t.setTime(scale->getOrigin());
                pinned = true;
                notifyFeedbackHooks(true, q);
            }
            else
                notifyFeedbackHooks(true, q);
        }

        // Holding the common position sends all borders to one time, so the common limit replaces
        // the one that applies when they keep their distances.
        const URect& limit = common ? commonLimit : getLimit();
        const bool limited = !sizeLimitIsNone(limit);
        if ((eventSizeFlags & kClipToLimit) && limited)
        {
            // std::clamp needs an upper bound no lower than its lower one, which the maximum
            // ensures.
            q.x = std::clamp(q.x, limit.left, std::max(limit.left, limit.right));
            q.y = std::clamp(q.y, limit.top, std::max(limit.top, limit.bottom));
        }
        if (start)
            feedbackRect.left = q.x;
        else
            feedbackRect.right = q.x;

        if (!pinned)
        {
            scale->pixelToTime(q.x, t);
            if (isSnapping() && view->isSnapOn()) view->snapTime(t, m.y, this, 0);
        }
        bool frozen = false;
        if (limited)
        {
            if (limit.left == limit.right || limit.top == limit.bottom)
                frozen = true;
            else
            {
                int32 column = 0;
                // Snapping or pinning can carry the time past a limit the pointer respected, so
                // the time is tested again as a column. With a limit from 100 to 200, a time
                // snapped to column 215 is replaced by the time of column 200.
                scale->timeToPixel(t, column);
                if (column < limit.left || column > limit.right)
                {
                    column = std::clamp(column, limit.left, limit.right);
                    scale->pixelToTime(column, t);
                }
            }
        }
        const double seconds = t.seconds();
        // Repeated passes at one time do no work, but switching the common position must apply
        // even the same time again, because the other borders then move.
        if (!frozen && (seconds != lastApplied || commonChanged))
        {
            sizeLive(live, seconds, common, musical);
            for (MEvent* follower : followers)
                sizeAnnounce(follower);
            UController::instance().onIdle();
            // The idle pass leaves the drawing to the window's next update;
            // the drag runs outside the event loop, so the window updates now.
            if (UWindow* window = view->getWindow()) window->updateNow(false);
            lastApplied = seconds;
            // The transport's cursor follows the border in edit mode, and only while the transport
            // stands still, so that playback is not disturbed.
            if (transport && transport->isEditModeOn() && !transport->isRunning())
                transport->setCursorPosition(TTime(TTimeDomain::secondsDomain, seconds), false);
        }
        if (q != previous)
        {
            notifyHooks(q, 2, true);
            previous = q;
            moved = true;
        }
    }

    // The same count that bounded sizing and raising bounds the restoring, so events beyond it,
    // which the drag never altered, are not announced for nothing.
    for (int32 i = 0; i < liveCount; ++i)
        sizedEvents[static_cast<size_t>(i)].restore();
    if (moved && transport && transport->isEditModeOn() && !transport->isRunning())
        transport->locate(t, 0);
    // Cleared after the events are back and before the last hook call, so text asked for from here
    // on is worked out from the pointer.
    sizeSetLiveMark(root, false);
    notifyHooks(previous, 3, true);
    return !cancelled;
}

// During a live drag the event already has its new size, so position and length are read from it.
// Otherwise the event is unchanged, and both are worked out from the snapped pointer and the
// border that stays put.
bool PSizingStringFeedback::getFeedbackString(UView* view, const Veltraxon::Point& point, Veltraxon::String& text)
{
    if (!view || !event || !view->isA("PTimeView")) return false;
    auto* timeView = static_cast<PTimeView*>(view);
    // Looked up on the first call that needs it and then kept for later calls.
    if (!context) context = timeView->getContext(event);
    PTimeScale* scale = timeView->getTimeScale();
    if (!context || !scale) return false;
    const TTimeDomain domain = scale->getDomain();
    MRoot* root = context->getRoot();
    Veltraxon::String position;
    Veltraxon::String length;
    if (root && (root->getFlags() & kSizeLiveEditMark))
    {
        const double border = startBorder ? context->getEventStart(event) : context->getEventEnd(event);
        TTimeValue(TTime(domain, TTime(TTimeDomain::secondsDomain, border))).toString(position);
        MRelativeTimeValue relative(event, context, MRelativeTimeValue::kLength, false);
        relative.setSpan(event->getLength());
        relative.setDisplayDomain(domain);
        relative.toString(length);
    }
    else
    {
        TTime t(TTimeDomain::secondsDomain, 0.0);
        scale->pixelToTime(point.x, t);
        timeView->snapTime(t, point.y, nullptr, 0);
        const double at = t.seconds();
        // For an event from 2 to 8 seconds and a pointer at 5, dragging the start gives 8 - 5 = 3
        // and dragging the end gives 5 - 2 = 3.
        const double span = startBorder ? context->getEventEnd(event) - at : at - context->getEventStart(event);
        TTimeValue(TTime(domain, t)).toString(position);
        TTimeValue(TTime(domain, TTime(TTimeDomain::secondsDomain, span))).toString(length);
    }
    UTranslator* translator = UTranslator::global();
    // Without a translator the English word is used, so the text still appears.
    const char16* word = translator ? translator->translate(u"Length") : u"Length";
    std::u16string out = std::u16string(position.text16()) + u" (" + word + u": " + length.text16() + u")";
    text = Veltraxon::String(out.c_str());
    return true;
}
