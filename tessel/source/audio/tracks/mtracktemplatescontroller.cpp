/*
 * Hands out two control values by name, making each on first request. A lock change reaches the
 * values that exist, and one made later starts from the stored lock state, so either order ends
 * alike.
 */
#include "audio/tracks/mtracktemplatescontroller.h"

#include "base/values/uvalue.h"

#include <cstring>

MTrackTemplatesController::~MTrackTemplatesController()
{
    // Controls bound to the values may outlive the controller.
    for (UValue* value : {applyValue, reloadValue})
        if (value)
        {
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
}

UValue* MTrackTemplatesController::make(UValue*& slot)
{
    if (!slot)
    {
        slot = new UValue;
        slot->setController(this, 0, false);
        slot->setEnabled(!locked);
    }
    // The slot keeps the reference; the caller gets the pointer without one of its own.
    return slot;
}

UValue* MTrackTemplatesController::findValue(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "applyTrackTemplate") == 0) return make(applyValue);
    if (std::strcmp(name, "reloadTrackTemplate") == 0) return make(reloadValue);
    return nullptr;
}

void MTrackTemplatesController::setLocked(bool state)
{
    locked = state;
    for (UValue* value : {applyValue, reloadValue})
        if (value) value->setEnabled(!locked);
}
