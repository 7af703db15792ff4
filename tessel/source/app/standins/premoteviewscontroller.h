#pragma once
// The remote page's controller until the remote control devices exist: it
// holds the switch "enableRemote" and nothing else.

#include "gui/values/fcontroller.h"

class UValue;
class UValueContainer;

class PRemoteViewsController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteViewsController, FController)

    PRemoteViewsController();
    PRemoteViewsController(const PRemoteViewsController&) = delete;
    PRemoteViewsController& operator=(const PRemoteViewsController&) = delete;
    ~PRemoteViewsController() override;
    CmObject* clone() const override { return nullptr; }

    // "enableRemote"; null for any other name.
    UValue* findValue(const char8* name) override;

    // The program's one instance, made on first request (not held by callers).
    static PRemoteViewsController* getInstance();
    static void releaseInstance();

private:
    UValueContainer* values = nullptr;
};
