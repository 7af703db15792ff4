#pragma once
// A window's standard actions as five values that controls bind to by name:
// "window.minimize", "window.maximize", "window.close", "window.title" and
// "window.opacity". The window meant is the desktop's window whose
// controller is the owner (an edit controller names its own controller
// interface). Buttons bound to these values act on release, when the value
// returns to 0; without such a window nothing happens.

#include "gui/values/fcontroller.h"

class UWindow;
class UStringValue;
class UIntValue;

class UWindowController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(UWindowController, FController)

    UWindowController();
    UWindowController(const UWindowController&) = delete;
    UWindowController& operator=(const UWindowController&) = delete;
    ~UWindowController() override;
    CmObject* clone() const override { return nullptr; }

    // Not held.
    void setWindowOwner(IController* owner) { windowOwner = owner; }
    IController* getWindowOwner() const { return windowOwner; }
    virtual UWindow* getWindow();

    // The five values by exact name; none for any other.
    UValue* findValue(const char8* name) override;
    // "MsgWindowMaximized", "MsgWindowSized", "MsgWindowTitle": 1; else 0.
    int32 dispatchMessage(FMessage& message) override;
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;

    UValue* getMinimizeValue() const { return minimize; }
    UValue* getMaximizeValue() const { return maximize; }
    UValue* getCloseValue() const { return close; }
    UStringValue* getTitleValue() const { return title; }
    UIntValue* getOpacityValue() const { return opacity; }

private:
    UValue* minimize;
    UValue* maximize;
    UValue* close;
    UStringValue* title;
    UIntValue* opacity;
    IController* windowOwner = nullptr;
};
