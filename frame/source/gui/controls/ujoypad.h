#pragma once
// The two-dimensional control: a pad whose square handle shows one value
// across (x) and another down (y). The handle is dragged (fine with shift,
// one axis locked with option or shift + option), jumps to a click beside it,
// goes home on a command-click, and follows the wheel. The control base's own
// value plays no part; the two values are not held, only followed, and a
// value that reports its destruction is forgotten.
//
// A handle move paints two small rectangles (the pad under the old handle,
// then the new handle) instead of the whole pad; transparent pads go through
// the window instead, so that whatever lies behind them is drawn first.

#include "gui/controls/ucontrol.h"
#include "gui/graphics/urect.h"

class FViewNode;
class IController;
class UBitmap;
class UDrawPort;

class UJoyPad : public UControl
{
    CM_DECLARE_CLASS(UJoyPad, UControl)

    // Style bits.
    static constexpr int32 kTransparent = 0x100;
    static constexpr int32 kNotUseXReversed = 0x200;
    static constexpr int32 kNotUseYReversed = 0x400;
    static constexpr int32 kBorder = 0x8000;
    // How long a press on the handle must last before it becomes a drag.
    static constexpr int64 kDragDelay = 150;

    // Either value may be null.
    UJoyPad(const Veltraxon::Rect& frame, UValue* x, UValue* y, int32 style);
    UJoyPad();
    UJoyPad(const UJoyPad& other);
    UJoyPad& operator=(const UJoyPad&) = delete;
    ~UJoyPad() override;

    // The description's creator "UJoyPad" ("xvalue", "yvalue", "style",
    // "background", "handle", "offset"); registered at start-up.
    static void registerCreator();
    static UView* createFromDescription(FViewNode* node, IController* controller);
    // The style bits of a description's style text.
    static int32 styleFromText(const char8* text);

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    URect& updateSizeRect(URect& out) override;

    // Operations in slot order.
    virtual int32 getHandleSize() { return handleSize; }
    virtual void setHandleSize(int32 size) { handleSize = size; }
    virtual void resetLayout();
    virtual void drawPadBackground(UDrawPort& port, const Veltraxon::Rect& r, bool force);
    virtual void drawHandle(UDrawPort& port, const Veltraxon::Rect& handle, bool force);
    // The handle for a position (after reversal) in 0..1.
    virtual void getHandleRect(Veltraxon::Rect& out, float x, float y);

    void setHomePosition(float x, float y)
    {
        homeX = x;
        homeY = y;
    }
    UValue* getXValue() const { return xValue; }
    UValue* getYValue() const { return yValue; }
    int32 getStyle() const { return style; }
    bool isXReversed() const;
    bool isYReversed() const;
    // The position drawn for the values now, after reversal.
    float positionX() const;
    float positionY() const;
    // Pad width and height: the size rectangle's.
    int32 padWidth() const { return contentRect.getWidth(); }
    int32 padHeight() const { return contentRect.getHeight(); }

protected:
    bool bothDisabled() const;
    bool bothEnabled() const;

    int32 style = 0;
    int32 handleSize = 16;
    float homeX = 0.5f, homeY = 0.5f;
    float lastX = 0, lastY = 0;
    UValue* xValue = nullptr;
    UValue* yValue = nullptr;
    bool valuesEnabled = false;

private:
    void follow(UValue* value);
    void forget(UValue*& value);
    void drag(const Veltraxon::Point& press, Veltraxon::Point grab);
};

class UBitmapJoyPad : public UJoyPad
{
    CM_DECLARE_CLASS(UBitmapJoyPad, UJoyPad)

    // Each bitmap given gets a reference.
    UBitmapJoyPad(const Veltraxon::Rect& frame, UValue* x, UValue* y, UBitmap* handle, UBitmap* background,
                  const UPoint& offset, int32 style);
    UBitmapJoyPad();
    UBitmapJoyPad(const UBitmapJoyPad& other);
    ~UBitmapJoyPad() override;

    void drawPadBackground(UDrawPort& port, const Veltraxon::Rect& r, bool force) override;
    void drawHandle(UDrawPort& port, const Veltraxon::Rect& handle, bool force) override;

    UBitmap* getHandleBitmap() const { return handleBitmap; }
    UBitmap* getBackgroundBitmap() const { return backgroundBitmap; }

private:
    UBitmap* backgroundBitmap = nullptr;
    UBitmap* handleBitmap = nullptr;
    UPoint backgroundOffset;
};
