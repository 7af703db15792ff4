#pragma once
// All drawing of the GUI toolkit goes through UDrawDevice. A view makes a
// UDrawPort for itself on the stack, draws through it in its own coordinates
// and lets it go; the port finds the device the view draws on (its window's
// screen device, an offscreen), converts every coordinate, keeps drawing
// inside the view's visible part, and puts the device's clip and state back
// when it ends. Ports and devices both implement this interface, so drawing
// code takes a UDrawDevice& and does not care which it was handed.

#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/upolygon.h"
#include "gui/graphics/utransform2d.h"

class UBitmap;

class UPhysicalDrawDevice;

// A path that draws itself: the port writes its translation and scale into
// `transform` before the device asks the path to add its outline.
class UDrawPath
{
public:
    virtual ~UDrawPath() = default;
    // Adds the outline, in port coordinates mapped through `transform`, to
    // the device's context.
    virtual void addToContext(UPhysicalDrawDevice& device) = 0;

    UTransform2D transform;
};

class UDrawDevice : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UDrawDevice, CmObject)

    // Text alignment flags of drawString.
    static constexpr int32 kAlignLeft = 0x01;
    static constexpr int32 kAlignRight = 0x02;
    static constexpr int32 kAlignTop = 0x10;
    static constexpr int32 kAlignBottom = 0x20;

    virtual void lineTo(const Veltraxon::Point& p) = 0;
    virtual void moveTo(const Veltraxon::Point& p) = 0;
    virtual void moveBy(const Veltraxon::Point& delta) = 0;
    // Four values per segment: x1, y1, x2, y2.
    virtual void drawLines(int32* coords, int32 count) = 0;
    virtual void eraseRect(const Veltraxon::Rect& r) = 0;
    virtual void drawRect(const Veltraxon::Rect& r) = 0;
    virtual void fillRect(const Veltraxon::Rect& r) = 0;
    virtual void fillRoundRect(const Veltraxon::Rect& r, int32 radius) = 0;
    virtual void invertRect(const Veltraxon::Rect& r) = 0;
    virtual void drawOval(const Veltraxon::Rect& r) = 0;
    virtual void fillOval(const Veltraxon::Rect& r) = 0;
    virtual void drawPolygon(const UPolygon& polygon) = 0;
    virtual void fillPolygon(const UPolygon& polygon) = 0;
    virtual void drawPolyline(const UPolygon& polygon) = 0;
    virtual void setPen(const UPen& pen) = 0;
    virtual void setPenColor(int32 colorIndex) = 0;
    virtual UPen& getPen() = 0;
    virtual void setBrush(const UBrush& brush) = 0;
    virtual void setFillColor(int32 colorIndex) = 0;
    virtual UBrush& getBrush() = 0;
    virtual void setFont(const UFont& font) = 0;
    virtual UFont& getFont() = 0;
    virtual void drawString(const char16* text, const Veltraxon::Rect& r, int32 alignFlags, int32 inset) = 0;
    virtual void drawStringAt(const char16* text, const Veltraxon::Point& baseline) = 0;
    virtual void drawChar(char16 c, const Veltraxon::Point& baseline) = 0;
    virtual int32 getStringWidth(const char16* text) = 0;
    virtual void getStringRect(const char16* text, Veltraxon::Rect& out) = 0;
    virtual void getFontMetrics(TextMetrics& out) = 0;
    virtual void drawBitmap(::UBitmap* bitmap, const Veltraxon::Point& at, int32 mode) = 0;
    virtual void drawBitmapRect(::UBitmap* bitmap, const Veltraxon::Rect& src, const Veltraxon::Rect& dst,
                                int32 mode) = 0;
    virtual void scrollRect(const Veltraxon::Rect& r, const Veltraxon::Point& delta) = 0;
    virtual void drawBitmapAlpha(::UBitmap* bitmap, const Veltraxon::Rect& src, const Veltraxon::Rect& dst,
                                 uint8 alpha, int32 mode) = 0;
    virtual void strokePath(UDrawPath& path, bool build) = 0;
    virtual void fillPath(UDrawPath& path, bool build) = 0;
    // Null: no shadow.
    virtual void setShadow(const UShadow* shadow) = 0;
    virtual void setClipRect(const Veltraxon::Rect& r) = 0;
    virtual void applyPath(UDrawPath& path) = 0;
    virtual void getClipRect(Veltraxon::Rect& out) = 0;
};
