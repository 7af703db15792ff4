#pragma once
// The draw device of a window: a drawing context over the window's back
// buffer (or one the caller hands over, such as a recording context in
// tests). It shares the window's state cache, so what was sent to the
// window survives the screens that come and go, and it is the window's own
// device for as long as it lives (the window holds no reference: each port
// releases its own, and the last release ends the screen).

#include "gui/graphics/uphysicaldrawdevice.h"

#include <memory>

class UWindow;

class UScreen : public UPhysicalDrawDevice
{
    CM_DECLARE_CLASS_IDENTITY(UScreen, UPhysicalDrawDevice)

    // With `context` null the screen makes its own over the back buffer,
    // clipped to the window's update area during an update.
    UScreen(UWindow* window, Platform::GraphicsContext* context);
    // A device for a view alone (the desktop): no context, no cache; nothing
    // is ever drawn on it.
    explicit UScreen(UView* view);
    UScreen(const UScreen&) = delete;
    ~UScreen() override;
    CmObject* clone() const override { return nullptr; }

    bool ownsContext() const { return owning; }

private:
    bool owning = false;
    std::unique_ptr<Platform::GraphicsContext> ownContext;
};

// A view-area offscreen: it stands for an area of a view, in window
// coordinates. On this platform view-area offscreens never get a context of
// their own, so a port handed one draws straight on the view's device,
// clipped to the area.
class UOffscreen : public UPhysicalDrawDevice
{
    CM_DECLARE_CLASS_IDENTITY(UOffscreen, UPhysicalDrawDevice)

    UOffscreen(UView* view, const Veltraxon::Rect& area);
    UOffscreen(const UOffscreen&) = delete;
    ~UOffscreen() override;
    CmObject* clone() const override { return nullptr; }

    int32 getMinCoordinate() override { return -5; }
    int32 getMaxCoordinate() override { return std::max(area.right, area.bottom) + 10; }
    const URect& getArea() const { return area; }
    // At most one view-area offscreen alive, and a context.
    bool isUsable() const;
    // Copies no pixels; true when there is a target.
    bool copyTo(UPhysicalDrawDevice* target, const Veltraxon::Rect* area, int16 mode);
    static int32 countLiveViewOffscreens();

private:
    URect area;
};
