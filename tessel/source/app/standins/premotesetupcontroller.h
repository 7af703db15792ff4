#pragma once
// The remote page's controller until the remote control devices exist: it
// holds the switch "enableRemote" and nothing else.

#include "gui/values/fcontroller.h"

class UValue;
class UValueContainer;

class PRemoteSetupController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteSetupController, FController)

    PRemoteSetupController();
    PRemoteSetupController(const PRemoteSetupController&) = delete;
    PRemoteSetupController& operator=(const PRemoteSetupController&) = delete;
    ~PRemoteSetupController() override;
    CmObject* clone() const override { return nullptr; }

    // "enableRemote"; null for any other name.
    UValue* findValue(const char8* name) override;

    // The program's one instance, made on first request (not held by callers).
    static PRemoteSetupController* getInstance();
    static void releaseInstance();

private:
    UValueContainer* values = nullptr;
};
