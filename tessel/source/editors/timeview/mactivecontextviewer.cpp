/*
 * Places parts on a time strip, paints them and finds the one under a point. Drawing and hit
 * testing walk the same context list in opposite directions, so the bar painted on top is also the
 * first one found. Both filter by time before they ask getEventRect for pixels, and both pass it
 * the enclosing context, because a part's start and end are measured there.
 */
#include "editors/timeview/mactivecontextviewer.h"

#include "editors/timescale/ptimescale.h"
#include "editors/timeview/mactivecontextimage.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "transport/time/ttime.h"

namespace
{

bool stripTimeAt(const PTimeView& view, int32 x, double& seconds)
{
    // On failure the result keeps its old value, so callers must test the answer before they use
    // the seconds.
    PTimeScale* scale = view.getTimeScale();
    if (!scale) return false;
    TTime time(scale->getDomain(), 0.0);
    if (!view.pixelToTime(x, time)) return false;
    seconds = time.seconds();
    return true;
}

bool stripContains(const URect& rect, const Veltraxon::Point& point)
{
    // All four edges count as inside. A part so short that left and right are both 100 can
    // therefore still be hit at x = 100.
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

} // namespace

MActiveContextViewer::MActiveContextViewer(const Veltraxon::Rect& frame, const CmContainer& contexts)
    : MTimeView(frame, contexts)
{
    setViewImage(new MActiveContextImage(this));
}

MContext* MActiveContextViewer::enclosingContext(MContext* context)
{
    return context && context->isA("MEditContext") ? static_cast<MEditContext*>(context)->getParent()
                                                   : nullptr;
}

void MActiveContextViewer::drawBackground(UDrawPort&, const Veltraxon::Rect&) {}

void MActiveContextViewer::drawEvents(UDrawPort& port, const Veltraxon::Rect& rect)
{
    URect visible;
    getVisibleRect(visible);
    const URect update(rect.left, rect.top, rect.right, rect.bottom);
    double from = 0.0, to = 0.0;
    if (!stripTimeAt(*this, update.left, from) || !stripTimeAt(*this, update.right, to)) return;
    const std::vector<MContext*> contexts = contextList();
    // The current context last, so that it lies on top.
    for (auto it = contexts.rbegin(); it != contexts.rend(); ++it)
    {
        MContext* parent = enclosingContext(*it);
        MEvent* part = (*it)->getOwner();
        if (!parent || !part) continue;
        // A part that just touches the update range is kept; the rectangle test below makes the
        // final decision. With a range of 10 to 20 seconds, a part from 2 to 9 is skipped here.
        if (parent->getEventStart(part) > to || parent->getEventEnd(part) < from) continue;
        URect bar;
        if (!getEventRect(part, parent, bar) || !bar.rectOverlap(update)) continue;
        drawEvent(part, parent, port, bar, update, visible);
    }
}

void MActiveContextViewer::rootChanged()
{
    for (MContext* context : contextList())
    {
        MContext* parent = enclosingContext(context);
        MDataNode* node = parent ? parent->getContentNode() : nullptr;
        if (node && (node->getFlags() & MDataNode::kChangeContent) != 0)
        {
            // One changed node is enough, since the redraw covers the whole strip; returning here
            // avoids repeating it for further parts in the same node.
            redraw();
            if (UWindow* window = getWindow()) window->updateNow(false);
            return;
        }
    }
}

bool MActiveContextViewer::getEventRect(MEvent* event, MContext* context, URect& rect)
{
    if (!event || !context) return false;
    int32 left = 0, right = 0;
    PTimeScale* scale = getTimeScale();
    if (!scale) return false;
    if (!timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventStart(event)), left) ||
        !timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventEnd(event)), right))
        return false;
    // The rectangle is written only when both times convert. With a height of 20 the bar ends at
    // 18; its width can be zero, which the image widens when it draws.
    rect = URect(left, 0, right, getHeight() - kBottomGap);
    return true;
}

bool MActiveContextViewer::findEventAt(const Veltraxon::Point& point, MEvent*& event, MContext*& context)
{
    // Both results are cleared first, so a miss or a failed conversion never leaves an old event
    // behind.
    event = nullptr;
    context = nullptr;
    // One pixel either side for the time filter.
    double from = 0.0, to = 0.0;
    if (!stripTimeAt(*this, point.x - 1, from) || !stripTimeAt(*this, point.x + 1, to)) return false;
    for (MContext* candidate : contextList())
    {
        MContext* parent = enclosingContext(candidate);
        MEvent* part = candidate->getOwner();
        if (!parent || !part || !part->isEditable() || parent->getEventEnd(part) < from) continue;
        URect bar;
        if (getEventRect(part, parent, bar) && stripContains(bar, point))
        {
            event = part;
            // The enclosing context is handed back because getEventRect needs it for this part,
            // not the context the part owns.
            context = parent;
            return true;
        }
    }
    return false;
}
