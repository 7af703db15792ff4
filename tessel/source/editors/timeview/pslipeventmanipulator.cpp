/*
 * A horizontal drag shifts the content offset of the clicked event and, when that event is
 * selected, of the other selected events too. `track` builds one record per event and on each
 * horizontal move gives all records the same distance in seconds, measured from the press. Each
 * record holds the result within its own range and changes the event through a performed command.
 * `init` must come first, since it saves what the others build on, and `makeCommand` last, since
 * it puts the saved offset and priority back before the final commands are executed together.
 */
#include "editors/timeview/pslipeventmanipulator.h"

#include "base/strings/utranslator.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/ptimeview.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/views/uwindow.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditvalues.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <vector>

namespace
{

const UTranslatedString slipEventText(u"Slip Event");

// Further selected events slip along unless they carry this lock flag.
constexpr uint32 kSlipLockedFlag = MEvent::kPositionLocked;

void slipAnnounce(MEvent* event)
{
    if (MDataNode* node = event ? event->getParentNode() : nullptr) node->notifyEventChanged(event, false);
}

// Closes a set of changes: the node is told about the event and then sends its own change as well.
void slipAnnounceAndSend(MEvent* event)
{
    if (MDataNode* node = event ? event->getParentNode() : nullptr)
    {
        node->notifyEventChanged(event, false);
        node->changed(1);
    }
}

void slipSetLiveMark(MRoot* root, bool state)
{
    // The root keeps the mark in its event flag word (the recording bit).
    if (root) root->MEvent::setRecording(state);
}

} // namespace

void PSlipEventAssoc::init()
{
    if (!event || !context)
    {
        // The cleared pointer is what `track` tests: it gives up the drag for the clicked event
        // and leaves out any other.
        event = nullptr;
        return;
    }
    offset = event->getOffset();
    offsetSeconds = context->getEventOffset(event);
    priority = event->getPriority();
    // A range without width is refused too, as when both ends are 0.5. The priority is still
    // untouched at this point, so a refused event needs nothing put back.
    if (!event->getSlipRange(context, minSeconds, maxSeconds) || !(minSeconds < maxSeconds))
    {
        event = nullptr;
        return;
    }
    event->setPriority(kTopPriority);
    slipAnnounceAndSend(event);
}

void PSlipEventAssoc::apply(double delta)
{
    if (!event || !context) return;
    // Counts from the offset at the start of the drag, so passes do not add up and a pointer back
    // at the press gives the old offset again. With a start of 2.0, a range of 0.0 to 3.0 and a
    // delta of 1.5, the sum 3.5 is held at 3.0.
    double v = offsetSeconds + delta;
    if (minSeconds > v)
        v = minSeconds;
    else
        v = std::min(maxSeconds, v);
    const double newOffset = context->secondsToEventOffset(event, v);
    // Saves a command when the held value changes nothing, as for an event resting at the end of
    // its range.
    if (newOffset == event->getOffset()) return;
    auto* command = new MOffsetCommand(event, context->getContentNode(), newOffset);
    MCommand::perform(command);
    command->releaseRef();
}

MCommand* PSlipEventAssoc::makeCommand()
{
    if (!event || !context) return nullptr;
    // The live offset has to be read before the old one is put back; it is the target of the final
    // command.
    const double reached = event->getOffset();
    event->setPriority(priority);
    if (reached == offset)
    {
        slipAnnounceAndSend(event);
        return nullptr;
    }
    slipAnnounce(event);
    // The old offset must be in place before the command is built and executed, or undo would have
    // no way back to the state before the drag.
    event->setOffset(offset);
    slipAnnounceAndSend(event);
    return new MOffsetCommand(event, context->getContentNode(), reached);
}

// ---------------------------------------------------------------------------

PSlipEventManipulator::PSlipEventManipulator(PTimeView* viewer, const Veltraxon::Point& click, MEvent* event)
    : GManipulator(viewer, click, 0), slipEvent(event)
{
    addHook(new GStringFeedbackManipHook(new PSlipStringFeedback(event), true));
}

PSlipEventManipulator::PSlipEventManipulator(const PSlipEventManipulator& other)
    : GManipulator(other), slipEvent(other.slipEvent)
{
    // The hooks' copies only borrow the original's text source, which goes
    // with the original: this copy gets a source of its own in the same place.
    for (int32 i = 0, n = hooks.count(); i < n; ++i)
    {
        if (!hooks.at(i)->isA("GStringFeedbackManipHook")) continue;
        auto* hook = static_cast<GStringFeedbackManipHook*>(hooks.at(i));
        // A hook that owns its source is left alone, and of the borrowed sources only the slip
        // text is replaced.
        if (hook->ownsTheSource()) continue;
        if (dynamic_cast<PSlipStringFeedback*>(hook->getSource()))
            hooks.replaceAt(i, new GStringFeedbackManipHook(new PSlipStringFeedback(slipEvent), true));
    }
}

bool PSlipEventManipulator::track()
{
    GViewer* v = getViewer();
    if (!v || !v->isA("PTimeView") || !slipEvent) return false;
    auto* view = static_cast<PTimeView*>(v);
    PTimeScale* scale = view->getTimeScale();
    if (!scale) return false;

    PSlipEventAssoc first;
    first.event = slipEvent;
    first.context = view->getContext(slipEvent);
    first.init();
    if (!first.event) return false;
    MRoot* root = first.context->getRoot();

    std::vector<PSlipEventAssoc> records;
    records.reserve(10);
    records.push_back(first);
    if (GSelection* selection = view->getSelection(); selection && selection->contains(slipEvent))
        for (int32 i = 0, n = selection->count(); i < n; ++i)
        {
            CmObject* object = selection->at(i);
            // The clicked event already has its record. A second one would save the raised
            // priority as the old one and leave the event on top after the drag.
            if (!object || object == slipEvent || !object->isA("MEvent")) continue;
            auto* event = static_cast<MEvent*>(object);
            if (event->getFlags() & kSlipLockedFlag) continue;
            PSlipEventAssoc record;
            record.event = event;
            record.context = view->getContext(event);
            if (!record.context) continue;
            record.init();
            if (record.event) records.push_back(record);
        }

    TTime clickTime(TTimeDomain::secondsDomain, 0.0);
    scale->pixelToTime(startPoint.x, clickTime);
    const double clickSeconds = clickTime.seconds();
    slipSetLiveMark(root, true);
    // Hooks get 1 at the press, 2 after each move and 3 at the end.
    notifyHooks(startPoint, 1, false);

    int32 previousX = startPoint.x;
    Veltraxon::Point m = startPoint;
    for (DragPasses passes; passes.next();)
    {
        m = getMouseIn(view);
        // Only the column matters, so a purely vertical move costs nothing.
        if (m.x == previousX) continue;
        TTime at(TTimeDomain::secondsDomain, 0.0);
        // With the press at 4.0 seconds and the pointer at 5.0 the delta is -1.0, which takes an
        // offset of 2.0 seconds to 1.0.
        scale->pixelToTime(m.x, at);
        // Dragging to the right moves the material to the right: a smaller
        // offset.
        const double delta = clickSeconds - at.seconds();
        for (PSlipEventAssoc& record : records)
            record.apply(delta);
        UController::instance().onIdle();
        // The drag runs outside the event loop: the window shows the idle
        // pass's drawing now.
        if (UWindow* window = view->getWindow()) window->updateNow(false);
        notifyHooks(m, 2, true);
        previousX = m.x;
    }
    notifyHooks(m, 3, true);
    // The mark goes first, so that putting the values back and the final edit both run without it.
    slipSetLiveMark(root, false);

    MCommand* command = nullptr;
    if (records.size() == 1)
        command = records.front().makeCommand();
    else
    {
        MMacroCommand* macro = nullptr;
        for (PSlipEventAssoc& record : records)
            if (MCommand* one = record.makeCommand())
            {
                // Created with the first net change, so the command stays null when no event ended
                // at a new offset.
                if (!macro) macro = new MMacroCommand;
                macro->add(one);
            }
        command = macro;
    }
    if (command)
    {
        MCommand::execute(command, slipEventText.getText(), root);
        command->releaseRef();
    }
    return true;
}

bool PSlipStringFeedback::getFeedbackString(UView* view, const Veltraxon::Point&, Veltraxon::String& text)
{
    if (!view || !event || !view->isA("PTimeView")) return false;
    auto* timeView = static_cast<PTimeView*>(view);
    if (!context) context = timeView->getContext(event);
    PTimeScale* scale = timeView->getTimeScale();
    if (!context || !scale) return false;
    MRelativeTimeValue relative(event, context, MRelativeTimeValue::kOffset, false);
    // Read anew on each call, so the text follows the live changes.
    relative.setSpan(event->getOffset());
    relative.setDisplayDomain(scale->getDomain());
    relative.toString(text);
    return true;
}
