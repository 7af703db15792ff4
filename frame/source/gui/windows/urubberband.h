#pragma once
// The rectangle (or line) that follows the mouse while the user drags out a
// selection, moves a frame or pulls edges: created at mouse-down, tracked on
// every move, read and released at mouse-up. It is never drawn into its view
// but onto a transparent window over the view's window
// (gui/views/utransparentwindow.h), so the view is never disturbed; all bands
// over one window share that overlay, which lives while one of them does. A
// scroll of the enclosing scroll view makes the next drawing clear the whole
// overlay, so that no band stays behind at its old place.

#include "gui/graphics/urect.h"

class UScrollView;
class UTransparentWindow;
class UValue;
class UView;
class UWindow;

class URubberBand : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(URubberBand, CmObject)

    // Mode bits.
    static constexpr int16 kLine = 0x1;
    static constexpr int16 kMove = 0x2;
    static constexpr int16 kLeftEdge = 0x4;
    static constexpr int16 kRightEdge = 0x8;
    static constexpr int16 kTopEdge = 0x10;
    static constexpr int16 kBottomEdge = 0x20;
    static constexpr int16 kMayFlip = int16(0x8000);
    // The editors' selection rectangle.
    static constexpr int16 kSelection = int16(0x8028);

    // `rect` in the view's coordinates; `point` is where the pointer grips
    // the band (its offset from the top-left is kept in move mode).
    URubberBand(UView* view, const Veltraxon::Rect& rect, const Veltraxon::Point& point, int16 mode);
    URubberBand(const URubberBand& other);
    URubberBand& operator=(const URubberBand&) = delete;
    // The last band of a window takes the overlay with it.
    ~URubberBand() override;
    CmObject* clone() const override { return new URubberBand(*this); }

    // A change of the enclosing scroll view's values (1).
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // Virtual operations, in slot order.
    virtual void setLimit(const Veltraxon::Rect& rect) { limit = rect; }
    virtual void setRect(const Veltraxon::Rect& rect, const Veltraxon::Point& point, bool redraw);
    virtual void trackTo(const Veltraxon::Point& point);
    virtual void show();
    virtual void hide();
    virtual void getRect(URect& out) const { out = band; }

    const URect& getRect() const { return band; }
    const URect& getLimit() const { return limit; }
    int16 getMode() const { return mode; }
    bool isShown() const { return shown; }
    UTransparentWindow* getOverlay() const { return overlay; }
    // How often the band was drawn (not counting the clearing of a hide).
    int32 getDrawCount() const { return drawCount; }
    // The windows that have an overlay for bands now.
    static int32 countConnections();

private:
    void draw();
    void watchScrollValues(bool watch);

    UView* view = nullptr;
    URect band;
    URect limit{-2147483647, -2147483647, 2147483647, 2147483647};
    UPoint grip;
    UPoint lastPoint;
    int16 mode = 0;
    UTransparentWindow* overlay = nullptr;
    UValue* scrollValues[2] = {nullptr, nullptr};
    bool clearAll = true;
    bool shown = false;
    int32 drawCount = 0;
};

// One window and the overlay its bands share; neither is held.
class TransWindowConnection : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(TransWindowConnection, CmObject)

    TransWindowConnection(UWindow* window, UTransparentWindow* overlay) : window(window), overlay(overlay) {}
    CmObject* clone() const override { return new TransWindowConnection(*this); }

    UWindow* window;
    UTransparentWindow* overlay;
};
