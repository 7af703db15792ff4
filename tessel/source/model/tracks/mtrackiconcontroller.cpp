#include "model/tracks/mtrackiconcontroller.h"

#include "base/values/uvalue.h"

MTrackIconController::MTrackIconController(MTrackEvent* track, CmObject* colorController, UValue* colorValue)
    : track(track), colorController(colorController), colorValue(colorValue)
{
    if (colorController) colorController->retain();
    if (colorValue) colorValue->retain();
}

MTrackIconController::MTrackIconController(const MTrackIconController& other)
    : MTrackIconController(other.track, other.colorController, other.colorValue)
{
}

MTrackIconController::~MTrackIconController()
{
    if (colorValue) colorValue->releaseRef();
    if (colorController) colorController->releaseRef();
}
