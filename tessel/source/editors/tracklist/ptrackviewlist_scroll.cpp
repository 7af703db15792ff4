// Where the event area scrolls after a command placed or moved events: past
// the last copy of a repeat or duplicate, along with nudged events. It
// scrolls through the scroll view it lies in (the time editor's, in the
// project window).

#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "editors/timescale/ptimescale.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/graphics/urect.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "transportdevices/transportdevice.h"

namespace
{

// How far past the last copy the view shows.
constexpr int32 kTrackListScrollMargin = 20;

} // namespace

void PTrackViewList::scrollPastTime(double seconds)
{
    int32 x = 0;
    URect visible;
    if (!timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x) || !getVisibleRect(visible)) return;
    const int32 target = x + kTrackListScrollMargin;
    // Horizontally only: the rectangle lies on the visible top.
    scrollRectIntoView(Veltraxon::Rect(target, visible.top, target, visible.top), false);
}

void PTrackViewList::scrollAfterNudge(const TTime& step)
{
    if (TransportDevice* device = TransportDevice::getInstance(); device && device->isRunning()) return;
    URect bounds, visible;
    if (!getSelectionRect(peekSelection(), bounds) || bounds.getWidth() < 1 || !getVisibleRect(visible))
        return;
    if (bounds.getWidth() < visible.getWidth())
    {
        scrollRectIntoView(bounds, false);
        return;
    }
    // Wider than the view: the view moves by the step.
    UScrollView* scroll = enclosingScrollView();
    UValue* value = scroll ? scroll->getScrollValue(false) : nullptr;
    TTime left(step.domain, 0.0);
    if (!value || !pixelToTime(visible.left, left)) return;
    left.value += step.value;
    int32 x = 0;
    if (!timeToPixel(left, x)) return;
    const int32 pace = scroll->getStep(false);
    UWindowUpdateLock lock(this);
    value->setValue(pace > 0 ? x / pace : x);
    FDependencies::instance()->flushDeferred(nullptr);
}
