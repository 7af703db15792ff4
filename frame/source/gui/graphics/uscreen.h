#pragma once
// The draw device of a window: a drawing context over the window's back
// buffer (or one the caller hands over, such as a recording context in
// tests). It shares the window's state cache, so what was sent to the
// window survives the screens that come and go, and it is the window's own
// device for as long as it lives (the window holds no reference: each port
// releases its own, and the last release ends the screen). During an idle
// pass every screen made is also held by the idle list until the pass ends,
// so that all drawing of the pass shares one context per window.

#include "gui/graphics/uphysicaldrawdevice.h"

#include <memory>

namespace Platform
{
class Surface;
}
class UBitmap;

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
    // The window it draws on goes: the drawing is finished on the window's
    // back buffer now and the screen keeps nothing of the window, since the
    // idle list may hold it past the window's end.
    void windowGone();

    // Empties the idle list; runs after every idle pass.
    static void releaseIdleScreens();
    // The idle pass marks its run, so that screens made inside it join the
    // idle list (but for those made for a window update, which go with it).
    static void setIdlePassRunning(bool running);
    static bool isIdlePassRunning();
    static int32 countIdleScreens();

private:
    bool owning = false;
    std::unique_ptr<Platform::GraphicsContext> ownContext;
};

// An offscreen. Over a bitmap it draws into the bitmap's pixels: a surface
// converted from them when it is made, written back when it ends, and then
// the bitmap is marked modified and its dependents told (1). A view-area
// offscreen stands for an area of a view, in window coordinates; on this
// platform those never get a context of their own, so a port handed one
// draws straight on the view's device, clipped to the area.
class UOffscreen : public UPhysicalDrawDevice
{
    CM_DECLARE_CLASS_IDENTITY(UOffscreen, UPhysicalDrawDevice)

    UOffscreen(UView* view, const Veltraxon::Rect& area);
    // Holds no reference: the bitmap must outlive the offscreen.
    explicit UOffscreen(UBitmap* bitmap);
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
    UBitmap* getBitmap() const { return bitmap; }
    void setView(UView* forView) { view = forView; }

    // The shared 500 x 100 offscreen through which fonts measure text, made
    // on first use; `exists` tells without making it.
    static UOffscreen* getMeasuringOffscreen();
    static bool measuringOffscreenExists();

private:
    URect area;
    UBitmap* bitmap = nullptr;
    std::unique_ptr<Platform::Surface> surface;
    std::unique_ptr<Platform::GraphicsContext> ownContext;
    std::unique_ptr<UGraphicsStateCache> ownCache;
};

// The offscreen a view makes of itself for a snapshot.
class ViewCreateOffscreen : public UOffscreen
{
    CM_DECLARE_CLASS_IDENTITY(ViewCreateOffscreen, UOffscreen)

    explicit ViewCreateOffscreen(UBitmap* bitmap) : UOffscreen(bitmap) {}
};

// Composes `src` of `source` onto `dst` of the device with a constant alpha,
// in software: the device's pixels are read into a scratch bitmap, blended
// and drawn back. False for an empty destination.
bool UAlphaBlend(UPhysicalDrawDevice* device, const URect& dst, UBitmap* source, const URect& src,
                 uint8 alpha);
