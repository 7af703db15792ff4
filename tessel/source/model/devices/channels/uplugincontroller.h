#pragma once
// Holds a controller interface for whoever attaches one from outside (a
// control surface's sub-controller): one reference for as long as the wrapper
// lives, released with it.

#include "base/guistubs/icontroller.h"
#include "base/object/cmobject.h"

class UPluginController : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UPluginController, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Adds a reference to the controller (null allowed).
    explicit UPluginController(IController* controller) : controller(controller)
    {
        if (controller) controller->addRef();
    }
    UPluginController(const UPluginController&) = delete;
    UPluginController& operator=(const UPluginController&) = delete;
    ~UPluginController() override
    {
        if (controller) controller->release();
    }

    IController* getController() const { return controller; }

private:
    IController* controller;
};
