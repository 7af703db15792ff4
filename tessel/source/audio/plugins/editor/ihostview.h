#pragma once
// Views the host draws for a plug-in: the plug-in asks the host classes for
// `IHostView`, puts its own content object into it and draws that content
// through the `IDrawContext` handed to it on every update. Polygons for the
// drawing calls are host objects too (`IPolygon`).
//
// Rectangles are `ViewRect`s, points two int32, colours 0xRRGGBB, opacities
// floats (1.0 opaque), texts zero-terminated UTF-16, scheme entry names
// 8-bit texts. Fonts, polygons and bitmaps passed to the draw context are
// drawn only when they are the host's own objects.

#include "audio/plugins/interface/qebinterfaces.h"
#include "base/object/iids.h"

namespace Veltraxon
{

class IDrawContext;
class IScheme;

struct PlugPoint
{
    int32 x = 0;
    int32 y = 0;
};

// What the plug-in puts into a host view. The view calls these two directly
// (they have no identifier of their own) and asks the object for the editor
// view interface for everything else.
class IHostViewContent : public FUnknown
{
public:
    virtual void draw(IDrawContext* context, Qeb::ViewRect* update) = 0;
    // 0 when the click was taken.
    virtual tresult onMouseDown(int32 x, int32 y, int32 modifiers) = 0;

protected:
    ~IHostViewContent() = default;
};

class IHostView : public FUnknown
{
public:
    virtual void setContent(FUnknown* content) = 0;
    virtual void invalidate(Qeb::ViewRect* rect) = 0;
    virtual void redraw(Qeb::ViewRect* rect) = 0;
    // 1 left, 2 middle, 4 right.
    virtual void getMouseButtons(int32* buttons) = 0;
    // The view-local coordinates of the screen point (0, 0).
    virtual void getScreenOrigin(int32* x, int32* y) = 0;
    // The view's own scheme, no reference added.
    virtual void getScheme(IScheme** scheme) = 0;

    static constexpr FUID iid = kIHostViewIid;

protected:
    ~IHostView() = default;
};

class IHostView2 : public FUnknown
{
public:
    virtual tresult localToWindow(PlugPoint* point) = 0;
    virtual tresult localToScreen(PlugPoint* point) = 0;

    static constexpr FUID iid = kIHostView2Iid;

protected:
    ~IHostView2() = default;
};

class IScheme : public FUnknown
{
public:
    // 1 when the scheme has no such entry (the out value untouched, a null
    // font for getFont).
    virtual tresult getColor(const char8* name, uint32* rgb) = 0;
    virtual tresult getMetric(const char8* name, int32* value) = 0;
    // A host font usable with setFontObject; no reference added.
    virtual tresult getFont(const char8* name, FUnknown** font) = 0;

    static constexpr FUID iid = kISchemeIid;

protected:
    ~IScheme() = default;
};

class IPolygon : public FUnknown
{
public:
    virtual void addPoint(PlugPoint* point) = 0;
    virtual void clear() = 0;

    static constexpr FUID iid = kIPolygonIid;

protected:
    ~IPolygon() = default;
};

// Shape modes: 0 outline with the pen, 1 filled with the brush, 2 both
// (fill first); others draw nothing.
class IDrawContext : public FUnknown
{
public:
    virtual void setPen(uint32 rgb, int32 width, float opacity) = 0;
    virtual void setFill(uint32 rgb, float opacity) = 0;
    virtual void setFontByName(const char16* name, int32 size, int16 style, float scale) = 0;
    virtual void setFontObject(FUnknown* font) = 0;
    virtual void setFontColor(uint32 rgb) = 0;
    virtual void drawLine(PlugPoint* from, PlugPoint* to) = 0;
    virtual void drawRect(Qeb::ViewRect* rect, int32 mode) = 0;
    virtual void drawEllipse(Qeb::ViewRect* rect, int32 mode) = 0;
    virtual void drawPolygon(IPolygon* polygon, int32 mode) = 0;
    virtual void drawPolyline(IPolygon* polygon) = 0;
    // Alignment: low four bits 1 left (+inset), 2 right (-inset), else
    // centred; 0x10 top, 0x20 bottom, else centred.
    virtual void drawString(const char16* text, Qeb::ViewRect* rect, int32 align, int32 inset) = 0;
    virtual void getStringWidth(const char16* text, int32* width) = 0;
    virtual void drawBitmap(FUnknown* bitmap, PlugPoint* at) = 0;
    virtual void setClipRect(Qeb::ViewRect* rect) = 0;
    virtual void getClipRect(Qeb::ViewRect* rect) = 0;
    virtual void drawBitmapRect(FUnknown* bitmap, Qeb::ViewRect* source, Qeb::ViewRect* destination) = 0;
    virtual void scrollRect(Qeb::ViewRect* rect, PlugPoint* offset) = 0;
    virtual void drawBitmapAlpha(FUnknown* bitmap, Qeb::ViewRect* source, Qeb::ViewRect* destination,
                                 uint8 opacity) = 0;

    static constexpr FUID iid = kIDrawContextIid;

protected:
    ~IDrawContext() = default;
};

} // namespace Veltraxon
