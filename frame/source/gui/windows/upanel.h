#pragma once
// A floating palette window in the desktop's panel plane (kPanelPlane, where
// its creator hands it to the desktop), above the document windows; always
// minimizable.

#include "gui/views/uwindow.h"

class UPanel : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UPanel, UWindow)

    static constexpr int32 kPanelPlane = 2;
    static constexpr int32 kCollapseBox = 0x8;
    static constexpr int32 kTitleBarHeight = 20;

    // An empty title becomes "Panel".
    UPanel(const URect& frame, int32 style, const char16* title);
    UPanel(const UPanel&) = delete;
    UPanel& operator=(const UPanel&) = delete;

    // Front of the panel plane, then the window's own activation.
    void activate() override;
    void deactivate() override { windowActivated(false); }

    // The ideal (zoomed) rectangle of panels and of windows sized to the
    // work area: the work area inset by 2 below a title bar, less the last
    // pixel row and column.
    static URect idealRectForWorkArea();
};
