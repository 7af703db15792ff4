#pragma once
// The virtual keyboard page's controller until the MIDI keyboards exist: it
// is active only while the pilot display shows the keyboard.

#include "gui/values/fcontroller.h"

class PVirtualKeyboardController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PVirtualKeyboardController, FController)

    PVirtualKeyboardController() = default;
    PVirtualKeyboardController(const PVirtualKeyboardController&) = delete;
    PVirtualKeyboardController& operator=(const PVirtualKeyboardController&) = delete;
    CmObject* clone() const override { return nullptr; }

    void setActive(bool state) { active = state; }
    bool isActive() const { return active; }

private:
    bool active = false;
};
