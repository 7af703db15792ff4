#pragma once
// The draw device that carries out every drawing operation on a platform
// graphics context. It keeps the pen, brush, font, shadow and clip the
// operations use, and a cache of the state last sent to the context
// (UGraphicsStateCache), so that colours, widths, antialiasing, shadow and
// clip are sent only when they change. Subclasses attach the context (a
// window's back buffer for UScreen). Coordinates are integer pixels, y down;
// strokes are drawn half a pixel in, so that integer coordinates fall on
// pixel centres, and coordinates are clamped a little beyond the clip so
// that huge values never reach the context.
//
// Colours go to the context as each 16-bit channel x 1/65536 with the pen's
// or brush's alpha; the platform layer paints them as their 8-bit values.

#include "gui/graphics/udrawdevice.h"

namespace Platform
{
class GraphicsContext;
class TextLayout;
} // namespace Platform

class UView;

// What was last sent to a context. Reset puts back values that never match
// a real setting (colour index -2), so the next preparation sends everything.
struct UGraphicsStateCache
{
    UColor fillColor;
    UColor strokeColor;
    int32 lineWidth = 0;
    bool antialias = false;
    const UShadow* shadow = nullptr;
    // Which shadow was sent: a shadow's copy may reuse the address of one
    // deleted before, so the address alone cannot tell them apart.
    uint64 shadowSerial = 0;
    float alpha = 1.0f; // shared by the fill and the stroke colour
    URect clipRect;

    UGraphicsStateCache() { reset(); }
    void reset();
};

class UPhysicalDrawDevice : public UDrawDevice
{
    CM_DECLARE_CLASS_IDENTITY(UPhysicalDrawDevice, UDrawDevice)

    UPhysicalDrawDevice();
    UPhysicalDrawDevice(const UPhysicalDrawDevice&) = delete;
    UPhysicalDrawDevice& operator=(const UPhysicalDrawDevice&) = delete;
    ~UPhysicalDrawDevice() override;
    CmObject* clone() const override { return nullptr; }

    // UDrawDevice
    void lineTo(const Veltraxon::Point& p) override;
    void moveTo(const Veltraxon::Point& p) override { penPosition = p; }
    void moveBy(const Veltraxon::Point& delta) override { penPosition.offset(delta.x, delta.y); }
    void drawLines(int32* coords, int32 count) override;
    void eraseRect(const Veltraxon::Rect& r) override;
    void drawRect(const Veltraxon::Rect& r) override;
    void fillRect(const Veltraxon::Rect& r) override;
    void fillRoundRect(const Veltraxon::Rect& r, int32 radius) override;
    void invertRect(const Veltraxon::Rect& r) override;
    void drawOval(const Veltraxon::Rect& r) override;
    void fillOval(const Veltraxon::Rect& r) override;
    void drawPolygon(const UPolygon& polygon) override;
    void fillPolygon(const UPolygon& polygon) override;
    void drawPolyline(const UPolygon& polygon) override;
    void setPen(const UPen& newPen) override { pen = newPen; }
    void setPenColor(int32 colorIndex) override;
    UPen& getPen() override { return pen; }
    void setBrush(const UBrush& newBrush) override { brush = newBrush; }
    void setFillColor(int32 colorIndex) override;
    UBrush& getBrush() override { return brush; }
    void setFont(const UFont& newFont) override
    {
        font = newFont;
        fontChanged = true;
    }
    UFont& getFont() override { return font; }
    void drawString(const char16* text, const Veltraxon::Rect& r, int32 alignFlags, int32 inset) override;
    void drawStringAt(const char16* text, const Veltraxon::Point& baseline) override;
    void drawChar(char16 c, const Veltraxon::Point& baseline) override;
    int32 getStringWidth(const char16* text) override;
    void getStringRect(const char16* text, Veltraxon::Rect& out) override;
    void getFontMetrics(TextMetrics& out) override;
    void drawBitmap(::UBitmap* bitmap, const Veltraxon::Point& at, int32 mode) override;
    void drawBitmapRect(::UBitmap* bitmap, const Veltraxon::Rect& src, const Veltraxon::Rect& dst,
                        int32 mode) override;
    void scrollRect(const Veltraxon::Rect& r, const Veltraxon::Point& delta) override;
    void drawBitmapAlpha(::UBitmap* bitmap, const Veltraxon::Rect& src, const Veltraxon::Rect& dst,
                         uint8 alpha, int32 mode) override;
    void strokePath(UDrawPath& path, bool build) override;
    void fillPath(UDrawPath& path, bool build) override;
    void setShadow(const UShadow* newShadow) override;
    // A rectangle whose right (bottom) lies before its left (top) is stored
    // with left (top) moved onto it: empty, so nothing is drawn.
    void setClipRect(const Veltraxon::Rect& r) override;
    void applyPath(UDrawPath&) override {}
    void getClipRect(Veltraxon::Rect& out) override { out = clipRect; }

    // Operations this device adds, in slot order. Each preparation applies
    // the clip first and answers false (draw nothing) when it is empty or
    // the device has no context or no state cache.
    virtual bool prepareText();
    virtual bool prepareFill();
    virtual bool prepareStroke();
    // The brush colour at alpha 1, no antialiasing, no shadow.
    virtual bool prepareOpaqueFill();
    virtual bool prepareBitmap(int32 mode);
    virtual bool applyClip();
    // Default brush, pen and clip; the font's face cleared; cache reset.
    virtual void reset();
    virtual Platform::GraphicsContext* getContext() { return context; }
    virtual UPhysicalDrawDevice* getPhysicalDevice() { return this; }
    virtual void* getNativeHandle() { return context; }
    virtual void saveState();
    virtual void restoreState();
    virtual int32 getMinCoordinate();
    virtual int32 getMaxCoordinate();

    // Fills with the platform's dialog background.
    void fillThemeBackground(const Veltraxon::Rect& r);

    UGraphicsStateCache* getStateCache() const { return stateCache; }
    UView* getView() const { return view; }
    const UShadow* getShadow() const { return shadow; }
    const UPoint& getPenPosition() const { return penPosition; }

protected:
    // Runs `draw` inside save, translate (0.5, 0.5), restore.
    template <typename Draw>
    void halfPixel(Draw draw);
    void sendShadow();
    void addRoundRectPath(double x, double y, double width, double height, double cornerWidth,
                          double cornerHeight);
    void addEllipsePath(const Veltraxon::Rect& r);
    void addPolygonPath(const UPolygon& polygon, bool close, bool lineToFirst);

    Platform::GraphicsContext* context = nullptr;
    UView* view = nullptr;
    UPoint penPosition;
    URect clipRect{-30000, -30000, 30000, 30000};
    UBrush brush;
    UPen pen;
    UFont font;
    UShadow* shadow = nullptr;
    uint64 shadowSerial = 0; // 0 without a shadow; unique per copy set
    UGraphicsStateCache* stateCache = nullptr;
    bool fontChanged = true;
    Platform::TextLayout* textLayout = nullptr;
};
