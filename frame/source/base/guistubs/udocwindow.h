#pragma once
// Windows, standing in until the GUI layer exists: a window remembers its
// title, style, frame and child views, whether it was shown, how often it was
// brought to the front, where it was moved and which windows are attached to
// it. Nothing appears on a screen. The desktop (udesktop.h) finds windows by
// class name and by the model they show.

#include "base/guistubs/uview.h"
#include "base/strings/vstring.h"

class UWindow : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UWindow, UView)

    UWindow(const URect& frame, int32 style, const char16* title);
    UWindow(const UWindow&) = delete;
    UWindow& operator=(const UWindow&) = delete;
    // Releases the attached windows.
    ~UWindow() override;
    // A window belongs to the desktop; it is not copied.
    CmObject* clone() const override { return nullptr; }

    int32 getStyle() const { return style; }

    void bringToFront() { frontCount++; }
    int32 getFrontCount() const { return frontCount; }
    // Moves the top left corner; the size stays.
    void moveTo(int32 x, int32 y);

    // Takes over `window` (null is ignored); it lives as long as this one
    // unless closed first.
    void addAttachedWindow(UWindow* window);
    int32 countAttachedWindows() const { return static_cast<int32>(attached.size()); }
    UWindow* getAttachedWindow(int32 index) const;
    UWindow* getHost() const { return host; }

    // The model the window shows, not held.
    void setModel(CmObject* newModel) { model = newModel; }
    CmObject* getModel() const { return model; }

    // Takes the window off the desktop, or out of its host's attached
    // windows, and gives up that reference: the window may be gone afterwards.
    void close();

private:
    int32 style;
    int32 frontCount = 0;
    CmObject* model = nullptr;
    UWindow* host = nullptr;
    std::vector<UWindow*> attached;
};

class UDocWindow : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UDocWindow, UWindow)

    UDocWindow(const URect& frame, int32 style, const char16* title) : UWindow(frame, style, title) {}
};
