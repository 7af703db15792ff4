#pragma once
// TransportPopup, the small window in which the user types a new position: the
// view of a GUI template for the transport device, with the keyboard focus on
// its time control bound to the device's position when it has one.

#include "gui/windows/upopupwindow.h"

class IController;
class TransportDevice;

class TransportPopup : public UPopupWindow
{
    CM_DECLARE_CLASS_IDENTITY(TransportPopup, UPopupWindow)

    static constexpr int32 kWindowFlags = 0x1000A002;

    // An empty popup when the template yields no view.
    TransportPopup(IController* controller, const char8* templateName);

    // Gives the focus view the keyboard focus, then shows the window.
    bool show() override;

    UView* getFocusView() const { return focusView; }

    // Closes an open popup, else opens one for the device from the template
    // "InputPositionDisplay".
    static void toggle(TransportDevice* device);

private:
    UView* focusView = nullptr;
};
