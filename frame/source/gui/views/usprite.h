#pragma once
// Sprites: a shape that follows the mouse over a view during a drag (a
// separator line, a column border, a track being moved) without disturbing
// the view's own drawing. It is drawn into a transparent layer over the
// view's window, cleared over the view and drawn again at each movement. The
// client's draw function draws the shape, normally at `getRect()`, in the
// view's coordinates.

#include "gui/graphics/urect.h"
#include "gui/views/uview.h"
#include "platform/display/overlay.h"

class UDIBitmap;
class UDrawDevice;
class USprite;

// The transparent layer over a window that sprites draw in: a picture of the
// window's size, transparent where nothing is drawn, that the display lays
// over the window's own picture whenever it is presented (Platform::Overlay).
// The layer goes with the object, and the window shows its own picture again.
class USpriteOverlay : public UView
{
    CM_DECLARE_CLASS_IDENTITY(USpriteOverlay, UView)

    explicit USpriteOverlay(UWindow* owner);
    USpriteOverlay(const USpriteOverlay&) = delete;
    ~USpriteOverlay() override;

    // Full transparency inside `r` (window coordinates).
    void clear(const Veltraxon::Rect& r);
    // Opens drawing on the layer (the draw device of the layer's view) until
    // `endDrawing`, when the pixels of `area` (window coordinates) reach the
    // screen.
    void beginDrawing();
    void endDrawing(const Veltraxon::Rect& area);
    UDIBitmap* getPicture() const { return picture; }
    UWindow* getOwner() const { return owner; }

    const Platform::Overlay& getLayer() const { return layer; }

private:
    void present(const Veltraxon::Rect& area);

    UWindow* owner;
    UDIBitmap* picture;
    Platform::Overlay layer;
    uint32 platformWindow = 0;
};

class USprite : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(USprite, CmObject)

    using DrawFunction = void (*)(UDrawDevice& port, USprite* sprite);

    // The overlay is made over the view's window at once; the hot spot is
    // `hotSpotPoint` relative to the rectangle's top-left corner.
    USprite(UView* view, const URect& rect, int32 userValue, DrawFunction draw, const UPoint& hotSpotPoint,
            int32 userObject);
    USprite();
    // Shares the overlay with a reference of its own.
    USprite(const USprite& other);
    USprite& operator=(const USprite&) = delete;
    ~USprite() override;
    CmObject* clone() const override { return new USprite(*this); }

    virtual void moveTo(void* context, const UPoint& point);
    virtual void show(void* context);
    // Only clears the visible flag; the next show clears the overlay.
    virtual void hide(void* context);

    const URect& getRect() const { return rect; }
    const URect& getLimits() const { return limits; }
    void setLimits(const URect& r) { limits = r; }
    // Moves without drawing.
    void setPosition(const UPoint& point);
    const UPoint& getPosition() const { return position; }
    bool isVisible() const { return visible; }
    int32 getUserValue() const { return userValue; }
    // The next show draws with it.
    void setUserValue(int32 value) { userValue = value; }
    int32 getUserObject() const { return userObject; }
    USpriteOverlay* getOverlay() const { return overlay; }
    // How often the sprite was drawn.
    int32 getDrawCount() const { return drawCount; }

    // The geometry of moving `from` to `to`: the full-width band of `from`
    // that `to` no longer covers vertically, the part of the remaining rows
    // it no longer covers horizontally, and the part it still covers.
    static void splitMoveRects(const URect& from, const URect& to, URect& bandH, URect& bandV, URect& common);

private:
    DrawFunction drawFunction = nullptr;
    URect rect;
    URect limits{-1000000, -1000000, 1000000, 1000000};
    UPoint hotSpot;
    UPoint position;
    bool visible = false;
    USpriteOverlay* overlay = nullptr;
    UView* view = nullptr;
    int32 userObject = 0;
    int32 userValue = 0;
    int32 drawCount = 0;
};
