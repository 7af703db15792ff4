/*
 * Keeps one shared controller whose container holds a single switch, made on the first getInstance
 * call and released through the terminator.
 */
#include "app/standins/premotesetupcontroller.h"

#include "base/object/finitializer.h"
#include "gui/values/uvaluecontainer.h"

namespace
{
PRemoteSetupController* gRemoteSetupController = nullptr;
}

const FTerminator gRemoteSetupShutdown(&PRemoteSetupController::releaseInstance, "PRemoteSetupController");

PRemoteSetupController::PRemoteSetupController() : values(new UValueContainer)
{
    values->addBoolValue(nullptr, 0, "enableRemote");
}

PRemoteSetupController::~PRemoteSetupController()
{
    values->releaseRef();
}

UValue* PRemoteSetupController::findValue(const char8* name)
{
    return values->findValue(name);
}

PRemoteSetupController* PRemoteSetupController::getInstance()
{
    // The check has no lock, so first calls from two threads at once could make two instances.
    if (!gRemoteSetupController) gRemoteSetupController = new PRemoteSetupController;
    return gRemoteSetupController;
}

void PRemoteSetupController::releaseInstance()
{
    if (!gRemoteSetupController) return;
    PRemoteSetupController* going = gRemoteSetupController;
    // Cleared before the release, so the global never points at a destroyed controller.
    gRemoteSetupController = nullptr;
    going->releaseRef();
}
