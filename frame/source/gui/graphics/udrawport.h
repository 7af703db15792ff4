#pragma once
// The drawing context of one view for one drawing pass, made on the stack:
// it finds the device the view draws on, converts every coordinate from the
// view's to the device's (an integer translation and scale), keeps drawing
// inside the visible part of the view (its clip can only narrow), and puts
// the device's clip and graphics state back when it ends. Ports open on one
// device must end in the reverse order of their making.

#include "gui/graphics/uscreen.h"

class UDesktop;

class UDrawPort : public UDrawDevice
{
    CM_DECLARE_CLASS_IDENTITY(UDrawPort, UDrawDevice)

    explicit UDrawPort(UView* view);
    // Draws into `offscreen` when it can be used (the port takes over the
    // caller's reference), else on the view's device clipped to the
    // offscreen's area. `area` is referred to, not copied.
    UDrawPort(UView* view, UOffscreen* offscreen, const Veltraxon::Rect* area, int16 copyMode);
    // A port on the desktop (drag feedback): a screen of its own without a
    // context, so nothing reaches the display; clipped to the desktop's size.
    explicit UDrawPort(UDesktop* desktop);
    UDrawPort(const UDrawPort&) = delete;
    UDrawPort& operator=(const UDrawPort&) = delete;
    ~UDrawPort() override;
    CmObject* clone() const override { return nullptr; }

    // UDrawDevice: each converts and forwards to the device; without a
    // device nothing happens.
    void lineTo(const Veltraxon::Point& p) override;
    void moveTo(const Veltraxon::Point& p) override;
    void moveBy(const Veltraxon::Point& delta) override;
    // Converts the caller's array in place.
    void drawLines(int32* coords, int32 count) override;
    // Fills with the window's background brush (which stays set).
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
    void setPen(const UPen& pen) override;
    void setPenColor(int32 colorIndex) override;
    UPen& getPen() override;
    void setBrush(const UBrush& brush) override;
    void setFillColor(int32 colorIndex) override;
    UBrush& getBrush() override;
    // A port scaled vertically hands on a font scaled alike.
    void setFont(const UFont& font) override;
    UFont& getFont() override;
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
    void setShadow(const UShadow* shadow) override;
    // Narrows to the port's base clip first.
    void setClipRect(const Veltraxon::Rect& r) override;
    void applyPath(UDrawPath& path) override;
    // The device's clip in port coordinates.
    void getClipRect(Veltraxon::Rect& out) override;

    // Operations the port adds, in slot order.
    virtual void unprepare();
    // Switches to the view's unscrolled frame coordinates.
    virtual void prepare();
    virtual UTransform2D& getTransform() { return transform; }
    virtual void scale(const UPoint& factor);
    virtual void getScale(UPoint& out) { out = UPoint(transform.scaleX, transform.scaleY); }
    virtual bool prepareText() { return device && device->prepareText(); }
    virtual bool prepareFill() { return device && device->prepareFill(); }

    UView* getView() const { return view; }
    // No reference added; null when the view has no device.
    UPhysicalDrawDevice* getDevice() const { return device; }
    const URect& getBaseClip() const { return clip; }

private:
    void takeDevice(UDrawDevice* found);
    void begin();
    Veltraxon::Point toDevice(const Veltraxon::Point& p) const;
    Veltraxon::Rect toDevice(const Veltraxon::Rect& r) const;

    UView* view;
    bool prepared = false;
    bool adoptedOffscreen = false;
    URect savedDeviceClip;
    URect clip;
    UTransform2D transform;
    UPhysicalDrawDevice* device = nullptr;
    const Veltraxon::Rect* area = nullptr;
    int16 copyMode = 0;
    UPen nullPen;
    UBrush nullBrush;
    UFont nullFont;
};
