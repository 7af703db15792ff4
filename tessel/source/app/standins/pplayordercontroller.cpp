#include "app/standins/pplayordercontroller.h"

#include "base/archive/fattributes.h"

PPlayOrderController::PPlayOrderController(MEvent* track) : track(track) {}

PPlayOrderController::~PPlayOrderController()
{
    if (settings) settings->releaseRef();
}

bool PPlayOrderController::storeAttributes(FAttributes& attributes)
{
    if (settings) settings->storeAttributes(attributes);
    return true;
}

bool PPlayOrderController::restoreAttributes(FAttributes& attributes)
{
    ++restores;
    auto* copy = new FAttributes(attributes);
    if (settings) settings->releaseRef();
    settings = copy;
    return true;
}
