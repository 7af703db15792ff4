/*
 * Runs the repeat drag as a loop of its own inside track, which leaves its result in repeatCount
 * and sharedCopies for finish to send. The feedback text reads the same two members through the
 * manipulator whenever it is asked, so they must be set before the hooks are notified. The band
 * lives only within track and follows the time scale rather than the raw pointer.
 */
#include "editors/timeview/prepeateventmanipulator.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/ptimeview.h"
#include "gui/editing/gselection.h"
#include "gui/windows/urubberband.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "transport/time/ttime.h"

#include <string>

namespace
{

const UTranslatedString repeatCountText(u"Repeat Count: %d");
const UTranslatedString repeatSharedCountText(u"[Shared] Repeat Count: %d");

// The rubber band's moving edge.
constexpr int16 kRepeatBandMode = URubberBand::kRightEdge;
// Half the box kept in view around the pointer while scrolling.
constexpr int32 kRepeatScrollMargin = 10;

} // namespace

PRepeatEventManipulator::PRepeatEventManipulator(PTimeView* viewer, const Veltraxon::Point& click,
                                                 MEvent* event)
    : GManipulator(viewer, click, 0), repeatEvent(event)
{
    addFeedback();
}

// The band is not copied, since it belongs to a running drag; the copy starts without one.
PRepeatEventManipulator::PRepeatEventManipulator(const PRepeatEventManipulator& other)
    : GManipulator(other), repeatEvent(other.repeatEvent), repeatCount(other.repeatCount),
      sharedCopies(other.sharedCopies)
{
    // The hooks' copies share the original's text source, which reads the
    // original: this copy gets a source of its own in the same place.
    for (int32 i = 0, n = hooks.count(); i < n; ++i)
    {
        if (!hooks.at(i)->isA("GStringFeedbackManipHook")) continue;
        auto* hook = static_cast<GStringFeedbackManipHook*>(hooks.at(i));
        auto* source = dynamic_cast<PRepeatStringFeedback*>(hook->getSource());
        // Only a source that reads the original is replaced; a string hook fed by anything else
        // keeps its source.
        if (source && source->getManipulator() == &other)
            hooks.replaceAt(i, new GStringFeedbackManipHook(new PRepeatStringFeedback(this), true));
    }
}

void PRepeatEventManipulator::addFeedback()
{
    addHook(new GStringFeedbackManipHook(new PRepeatStringFeedback(this), true));
}

// For a selection from 100 to 150 the width is 50: x = 150 gives 0, 151 gives 0 + 1 = 1, 199 still
// gives 1, and 200 gives 50 / 50 + 1 = 2. The width test also keeps the division away from zero.
int32 PRepeatEventManipulator::countCopies(int32 x, int32 left, int32 right)
{
    const int32 width = right - left;
    if (width <= 0 || x <= right) return 0;
    return (x - right) / width + 1;
}

// All early returns come before the band is created and the hooks are started, so a drag that
// cannot begin leaves nothing to take down. The selection may already have changed by then.
bool PRepeatEventManipulator::track()
{
    GViewer* v = getViewer();
    if (!v || !v->isA("PTimeView") || !repeatEvent) return false;
    auto* view = static_cast<PTimeView*>(v);
    MContext* context = view->getContext(repeatEvent);
    PTimeScale* scale = view->getTimeScale();
    if (!context || !scale) return false;

    // The repeat works on a selection that holds the clicked event.
    if (GSelection* selection = view->getSelection(); selection && !selection->contains(repeatEvent))
    {
        // The old selection is hidden while it still holds its objects, then emptied, so the
        // clicked event ends up as the only one selected.
        if (selection->count() > 0)
        {
            view->hideSelection(selection);
            selection->removeAll();
        }
        selection->add(repeatEvent);
        view->showSelection(selection);
    }

    URect r;
    double startSeconds = 0.0, endSeconds = 0.0;
    if (!view->getSelectionRect(view->getSelection(), r)) return false;
    if (!view->getSelectionTimeRange(startSeconds, endSeconds)) return false;
    // The copies' span is counted in the context's domain, so that bars stay
    // bars across a tempo change.
    const TTimeDomain& domain = context->getDomain();
    const TTime t1(domain, TTime(TTimeDomain::secondsDomain, startSeconds));
    const TTime t2(domain, TTime(TTimeDomain::secondsDomain, endSeconds));

    band = new URubberBand(view, r, Veltraxon::Point(r.right, r.bottom), kRepeatBandMode);
    band->show();
    // The row is fixed at the selection's bottom here and again for each pointer position, so
    // vertical movement has no effect on band or text.
    startPoint.y = r.bottom;
    notifyHooks(startPoint, 1, false);
    URect visible;
    view->getVisibleRect(visible);

    bool cancelled = false;
    bool scrollFailed = false;
    int32 previousX = startPoint.x;
    Veltraxon::Point m = startPoint;
    for (DragPasses passes; passes.next();)
    {
        if (isCancelPending())
        {
            // A zero count makes finish send nothing, whatever number the drag had reached.
            repeatCount = 0;
            cancelled = true;
            break;
        }
        m = getMouseIn(view);
        m.y = r.bottom;
        const bool shift = (getHeldModifiers() & 1) != 0;
        // Tested before the check for a still pointer, so pressing or letting go of shift is seen
        // without moving the mouse.
        if (shift != sharedCopies)
        {
            sharedCopies = shift;
            // Hidden and shown again: the text changes at once.
            notifyFeedbackHooks(false, m);
            notifyFeedbackHooks(true, m);
        }
        // A still pointer is skipped, except after a failed scroll, which is tried again on the
        // next pass.
        if (m.x == previousX && !scrollFailed) continue;

        scrollFailed = false;
        const Veltraxon::Rect box(m.x - kRepeatScrollMargin, m.y - kRepeatScrollMargin,
                                  m.x + kRepeatScrollMargin, m.y + kRepeatScrollMargin);
        if (box.left < visible.left || box.right > visible.right)
        {
            notifyFeedbackHooks(false, m);
            // Text and band are taken off the view while its contents shift, and put back whether
            // or not the scroll succeeded.
            band->hide();
            if (view->scrollRectIntoView(box, false))
                view->getVisibleRect(visible);
            else
                scrollFailed = true;
            band->show();
            notifyFeedbackHooks(true, m);
        }

        const int32 count = countCopies(m.x, r.left, r.right);
        if (count != repeatCount)
        {
            repeatCount = count;
            // The end of the last copy.
            const TTime t3(domain, t2.value + count * (t2.value - t1.value));
            int32 x = r.right;
            scale->timeToPixel(t3, x);
            band->trackTo(Veltraxon::Point(x, r.bottom));
        }
        notifyHooks(m, 2, true);
        previousX = m.x;
    }
    band->hide();
    band->releaseRef();
    band = nullptr;
    notifyHooks(m, 3, true);
    return !cancelled;
}

bool PRepeatEventManipulator::finish()
{
    GViewer* target = getViewer();
    // Asking for no copies is not a failure: the method returns true and the viewer hears nothing.
    if (repeatCount < 1 || !target) return true;
    auto* action = new GAction("Edit", "Repeat");
    action->setInt("RepeatCount", repeatCount);
    if (sharedCopies) action->setInt("SharedCopies", 1);
    FMessage message("Interpret");
    message.setObject("Action", action, 0);
    target->notify(message);
    // The reference from creation is held until notify has returned, so the action exists while
    // the viewer handles the message.
    action->releaseRef();
    return true;
}

bool PRepeatStringFeedback::getFeedbackString(UView*, const Veltraxon::Point&, Veltraxon::String& text)
{
    const bool shared = manipulator && manipulator->wantsSharedCopies();
    const int32 count = manipulator ? manipulator->getRepeatCount() : 0;
    // The count goes in by replacement: a translation is never a format.
    Veltraxon::String out((shared ? repeatSharedCountText : repeatCountText).getText());
    Veltraxon::String number;
    number.printInt64(count);
    out.replaceAll(u"%d", number.text16(), false);
    text = out;
    return true;
}
