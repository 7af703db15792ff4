/*
 * Serves one switch by name from a lazily made shared instance, which a terminator releases.
 */
#include "app/standins/premoteviewscontroller.h"

#include "base/object/finitializer.h"
#include "gui/values/uvaluecontainer.h"

namespace
{
PRemoteViewsController* gRemoteViewsController = nullptr;
}

// Does nothing if no instance was ever requested, as releaseInstance returns on null.
const FTerminator gRemoteViewsShutdown(&PRemoteViewsController::releaseInstance, "PRemoteViewsController");

PRemoteViewsController::PRemoteViewsController() : values(new UValueContainer)
{
    values->addBoolValue(nullptr, 0, "enableRemote");
}

PRemoteViewsController::~PRemoteViewsController()
{
    values->releaseRef();
}

UValue* PRemoteViewsController::findValue(const char8* name)
{
    return values->findValue(name);
}

PRemoteViewsController* PRemoteViewsController::getInstance()
{
    if (!gRemoteViewsController) gRemoteViewsController = new PRemoteViewsController;
    return gRemoteViewsController;
}

void PRemoteViewsController::releaseInstance()
{
    if (!gRemoteViewsController) return;
    // The global is emptied first, so code running during the release can't fetch the dying
    // instance; a later getInstance would make a new one.
    PRemoteViewsController* going = gRemoteViewsController;
    gRemoteViewsController = nullptr;
    going->releaseRef();
}
