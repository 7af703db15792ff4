#pragma once
// IWindow: how code that sees only interfaces (controllers, plug-in hosts)
// shows, closes, activates, titles and parents a window. The twelve
// operations keep their published slot order. ICloseWindowNotification is
// told once, with the window's IWindow, when the window is disposed.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IWindow : public FUnknown
{
public:
    virtual tresult attachToDesktop() = 0;
    virtual tresult setParentWindow(IWindow* parent) = 0;
    virtual tresult setVisible(bool state) = 0;
    // 0 restores, 1 minimizes, 2 zooms.
    virtual tresult setWindowState(int32 state) = 0;
    virtual tresult activate() = 0;
    // The title as 8-bit text, valid until the title changes.
    virtual const char8* getTitleText() = 0;
    virtual tresult setTitle(const char16* text) = 0;
    virtual tresult close() = 0;
    virtual tresult redraw() = 0;
    virtual tresult addCloseNotification(class ICloseWindowNotification* observer) = 0;
    virtual tresult removeCloseNotification(class ICloseWindowNotification* observer) = 0;
    // The controller's object of that name as a value; null when none.
    virtual FUnknown* findControllerValue(const char8* name) = 0;

    static const FUID iid;

protected:
    ~IWindow() = default;
};

class ICloseWindowNotification : public FUnknown
{
public:
    virtual void windowClosed(IWindow* window) = 0;

    static const FUID iid;

protected:
    ~ICloseWindowNotification() = default;
};

} // namespace Veltraxon
