/*
 * Maps positions along a warped clip between pixels, display samples, source samples and a tab's
 * warped value, by way of the view and a warp context. The constructor takes the origin, fills or
 * borrows the context and picks out the clip scale and the stretch factor. The conversions then
 * read that state; without a clip scale, display and source positions are the same. Two static
 * lookups lead from a view to its time editor and its sample editor.
 */
#include "editors/sampleeditor/pwarpgeometry.h"

#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/timescale/ptimescale.h"

#include <cmath>
#include <limits>

// A context passed in is referenced, not copied, so it must outlive this object. Each early return
// leaves the object invalid, with scale and factor null.
PWarpGeometry::PWarpGeometry(PTimeView* view, PSampleViewer* viewer, const TWarpContext* given)
    : view(view), context(given ? *given : own)
{
    if (!view || !viewer) return;
    sampleDomain = viewer->getSampleDomain();
    PTimeScale* timeScale = view->getTimeScale();
    if (!timeScale) return;
    origin = timeScale->getOrigin().convertTo(sampleDomain);
    PSampleEditController* controller = viewer->getSampleController();
    if (!given && (!controller || !controller->createWarpContext(own, false))) return;
    filled = true;
    for (int32 i = 0; i < 3 && i < context.countScales(); ++i)
    {
        TWarpScale* one = context.getScale(i);
        if (!scale && one->isA("PAudioWarpScale")) scale = static_cast<PAudioWarpScale*>(one);
        if (!factor && one->isA("PWarpFactor")) factor = static_cast<PWarpFactor*>(one);
    }
    valid = scale != nullptr;
}

double PWarpGeometry::displayAtX(int32 x) const
{
    TTime time(sampleDomain, 0.0);
    if (!view->pixelToTime(x, time)) return 0.0;
    return displayOfTime(time);
}

int32 PWarpGeometry::xOfDisplay(double display) const
{
    // The fallback is half the minimum rather than the minimum, so that callers can subtract it
    // from a pixel column without overflow: 500 - (-1073741824) still fits an int32.
    int32 x = 0;
    // Far outside the view: a column no hit test reaches.
    if (!std::isfinite(display) || !view->timeToPixel(timeOfDisplay(display), x))
        return std::numeric_limits<int32>::min() / 2;
    return x;
}

double PWarpGeometry::displayOfTime(const TTime& time) const
{
    // With an origin of 44100, a time at sample 45100 is display position 1000.
    return time.convertTo(sampleDomain) - origin;
}

TTime PWarpGeometry::timeOfDisplay(double display) const
{
    return TTime(sampleDomain, origin + display);
}

double PWarpGeometry::sourceOf(double display) const
{
    return scale ? scale->contextToSamples(context.unwarp(display), context) : display;
}

double PWarpGeometry::displayOfSource(double position) const
{
    return scale ? context.warp(scale->samplesToContext(position, context)) : position;
}

double PWarpGeometry::warpedOf(double display) const
{
    // The event's stretch comes off first, because the clip scale expects a position that no
    // longer contains it.
    const double unstretched = factor ? factor->unwarp(display, &context) : display;
    return scale ? scale->contextToClip(unstretched, context) : unstretched;
}

MTimeEditController* PWarpGeometry::timeEditorOf(GViewer* viewer)
{
    if (!viewer || !viewer->isA("PTimeView")) return nullptr;
    PTimeEditController* controller = static_cast<PTimeView*>(viewer)->getTimeEditController();
    return controller && controller->isA("MTimeEditController")
               ? static_cast<MTimeEditController*>(controller)
               : nullptr;
}

namespace
{

PSampleEditController* sampleUnitOf(GEditUnitController* unit)
{
    return unit && unit->isA("PSampleEditController") ? static_cast<PSampleEditController*>(unit) : nullptr;
}

} // namespace

PSampleEditController* PWarpGeometry::sampleEditorOf(GViewer* viewer)
{
    if (!viewer) return nullptr;
    if (PSampleEditController* own = sampleUnitOf(viewer->getUnitController())) return own;
    if (!viewer->isA("PTimeView")) return nullptr;
    PTimeEditController* editor = static_cast<PTimeView*>(viewer)->getTimeEditController();
    if (!editor) return nullptr;
    if (PSampleEditController* active = sampleUnitOf(editor->getActiveUnit())) return active;
    for (int32 i = 0; i < editor->countUnits(); ++i)
        if (PSampleEditController* unit = sampleUnitOf(editor->getUnitAt(i))) return unit;
    return nullptr;
}
