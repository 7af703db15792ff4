#include "editors/timescale/ptimesnapper.h"

#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/ptimeview.h"
#include "transport/time/ttime.h"

PTimeEditController* PTimeSnapper::getController() const
{
    if (!owner) return nullptr;
    if (owner->isA("PTimeEditController")) return static_cast<PTimeEditController*>(owner);
    if (owner->isA("PTimeView")) return static_cast<PTimeView*>(owner)->getTimeEditController();
    return nullptr;
}

PTimeScale* PTimeSnapper::getTimeScale() const
{
    PTimeEditController* controller = getController();
    return controller ? controller->getTimeScale() : nullptr;
}

bool PTimeSnapper::snapTime(TTime& time, int32, int32 direction)
{
    if (PTimeScale* scale = getTimeScale()) scale->snapToStep(time, direction);
    return true;
}

bool PTimeSnapper::snapPixel(int32& pixel, int32 flags)
{
    if (skipsPixelSnap()) return false;
    PTimeEditController* controller = getController();
    if (!controller || !controller->isSnapOn()) return true;
    PTimeScale* scale = controller->getTimeScale();
    TTime time(scale->getDomain(), 0.0);
    scale->pixelToTime(pixel, time);
    snapTime(time, flags, PTimeScale::kNearest);
    scale->timeToPixel(time, pixel);
    return true;
}
