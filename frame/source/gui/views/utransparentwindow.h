#pragma once
// See-through windows for marks that come and go over a view (rubber bands,
// position markers, a value label beside the pointer) without redrawing the
// view's content.
//
// A transparent window that follows its owner (a view, or a window) makes no
// platform window: it is a transparent layer of the owner's window
// (Platform::Overlay), laid over the window's picture whenever that is
// presented and never written into its back buffer. It therefore moves with
// the window, goes with its collapse and comes back with its expansion by
// construction; the owner window keeps the overlays over it (their window
// group) and tells them so. The overlay's frame is the owner's visible
// rectangle in screen coordinates; it draws in its own coordinates (0, 0 at
// that rectangle's top-left) on a layer of the owner window's size.
// Attaching needs the owner's window: an overlay shown before that retries
// at every idle pass.
//
// A transparent window that does not follow is a window of its own, placed
// by the program, showing only what is drawn in it (platform/display).
//
// UOverlayDrawing hands out ports for such marks, on an overlay window over
// the view (erase method 0) or on the view itself, remembers what it
// dirtied and erases it again by its method.

#include "gui/views/uwindow.h"
#include "platform/display/overlay.h"

#include <memory>

namespace Platform
{
class CairoContext;
}

class UDrawPort;
class UScrollView;

class UTransparentWindow : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UTransparentWindow, UWindow)

    // Over the visible part of `owner`, following it; no owner is refused
    // nothing, but shows nothing.
    UTransparentWindow(UView* owner, int32 style);
    // A window of its own on `frame` (screen coordinates), or, following, a
    // layer that waits for an owner it never gets.
    UTransparentWindow(const Veltraxon::Rect& frame, int32 style, bool followsOwner);
    UTransparentWindow(const UTransparentWindow&) = delete;
    UTransparentWindow& operator=(const UTransparentWindow&) = delete;
    // Leaves its owner's window group (its marks disappear with the layer).
    ~UTransparentWindow() override;

    // The owner's size changed (11): the position is checked now and once
    // more after the layout settled; the owner went (2): forgotten.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "Idle": another try to attach; "TransparentWindow needs size check".
    bool notify(FMessage& message) override;
    // Clears the area to full transparency.
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool invalidRect(const Veltraxon::Rect& r) override;
    bool show() override;
    bool hide() override;
    bool isVisible() override;
    bool isAttached() override;
    // A following overlay draws on its layer: a screen over it, translated so
    // that the overlay's (0, 0) is its top-left.
    UDrawDevice* getDrawDevice(Veltraxon::Point& origin) override;
    bool createNativeWindow() override;
    NativeKind getNativeKind() override;
    UView* getOverlaidView() const override { return owner; }
    // Hides with the owner window's collapse, shows with its expansion,
    // takes its place after a move, and lets the window go when it goes.
    void followOwner(int32 change) override;

    // Places the overlay over the owner's visible rectangle again.
    virtual void updatePosition(bool detachGroup);
    // Full transparency inside `r` (port coordinates, converted by the
    // port's origin and scale), shown at once.
    virtual void clearRect(UDrawPort& port, const Veltraxon::Rect& r);

    // The area (overlay coordinates) reaches the screen as it is now.
    void flushArea(const Veltraxon::Rect& r);
    UView* getOwner() const { return owner; }
    bool followsOwner() const { return following; }
    // Fits the layer to the owner window's size now and answers how often
    // its marks were wiped so far (a new layer, the overlay's new place): an
    // owner that draws a mark again only where the mark changes keeps the
    // count of its drawing and draws again once the count differs.
    int32 fitLayerNow();
    // The window whose group the overlay joined; null until attached.
    UWindow* getGroupWindow() const { return groupWindow; }
    bool isIdleClient() const { return idleClient; }
    const Platform::Overlay& getLayer() const { return layer; }
    // The overlay's top-left corner in its owner window's coordinates.
    const UPoint& getLayerOrigin() const { return layerOrigin; }

private:
    bool attachToOwner();
    void detachFromOwner();
    // The owner's visible rectangle on the screen and in its window.
    bool ownerPlace(URect& global, UPoint& inWindow) const;
    // The layer has the owner window's size.
    bool fitLayer();
    void showLayer(bool shown);

    UView* owner = nullptr;
    bool following = false;
    UWindow* groupWindow = nullptr;
    UScrollView* ownerScrollView = nullptr;
    Platform::Overlay layer;
    std::unique_ptr<Platform::CairoContext> layerContext;
    UPoint layerOrigin;
    int32 layerWipes = 0;
    bool shown = false;
    bool idleClient = false;
    bool watching = false;
};

// Transient marks over a view: ports to draw them, the area they dirtied and
// how it is erased.
class UOverlayDrawing : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UOverlayDrawing, CmObject)

    enum EraseMethod : int32
    {
        kOverlayWindow = 0, // on a transparent window over the view, erased by clearing
        kInvalidate = 1,    // on the view, erased by invalidating (drawn at once when asked)
        kRedraw = 2,        // on the view, erased by invalidating or redrawing
        kInvert = 3,        // on the view by inverting, erased by inverting again
    };

    UOverlayDrawing();
    // Every field, with its own reference to the overlay window.
    UOverlayDrawing(const UOverlayDrawing& other);
    UOverlayDrawing& operator=(const UOverlayDrawing&) = delete;
    ~UOverlayDrawing() override;
    CmObject* clone() const override { return new UOverlayDrawing(*this); }

    // The overlay window being destroyed (2) is forgotten.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    void setEraseMethod0() { eraseMethod = kOverlayWindow; }
    void setEraseMethod(int32 method) { eraseMethod = method; }
    int32 getEraseMethod() const { return eraseMethod; }
    // Holds the window (null allowed) instead of the one before.
    void setWindow(UTransparentWindow* window);
    UTransparentWindow* getWindow() const { return window; }

    // A new port for the caller to release; null without a view. Method 0
    // draws on the overlay window (made on first use over the view's
    // window), in the view's coordinates and clipped to its visible part.
    UDrawPort* beginDrawing(UView* view);
    // Erases `r` (view coordinates) by the erase method.
    void restoreRect(const Veltraxon::Rect& r, UView* view, bool now);
    // Erases everything drawn since the last erase.
    void erase(UView* view, bool now);
    // The manipulators' names for beginDrawing and restoreRect.
    UDrawPort* getDrawPort(UView* view) { return beginDrawing(view); }
    void erase(const Veltraxon::Rect& r, UView* view, bool immediate) { restoreRect(r, view, immediate); }
    // `r` in port coordinates joins the dirty area (device coordinates with
    // method 0, where it also reaches the screen).
    void addDirty(UDrawPort& port, const Veltraxon::Rect& r);
    void frameRect(UDrawPort& port, const Veltraxon::Rect& r);
    void drawLabel(UDrawPort& port, const char16* text, const Veltraxon::Point& where);
    void drawMarker(UDrawPort& port, const Veltraxon::Rect& r);
    const URect& getDirtyRect() const { return dirty; }

    // The editing layer's feedback port: a plain port on the view.
    UDrawPort* createPort(UView* view);

private:
    int32 eraseMethod = kOverlayWindow;
    UTransparentWindow* window = nullptr;
    URect dirty;
};
