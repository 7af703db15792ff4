#pragma once
// Host-drawn plug-in views: `UHostView` holds the plug-in's content and
// hands it a `UDrawContext` over a draw port of the view on every update;
// `UHostPolygon` is the polygon the plug-in fills for the drawing calls.
// Both are created through the host classes (`IHostView`, `IPolygon`).

#include "audio/plugins/editor/ihostview.h"
#include "gui/graphics/upolygon.h"
#include "gui/views/uview.h"

class UDrawPort;

class UHostView : public UView,
                  public Veltraxon::IHostView,
                  public Veltraxon::IHostView2,
                  public Veltraxon::IScheme
{
    CM_DECLARE_CLASS_IDENTITY(UHostView, UView)
    FClass* classInfo() const override { return &UHostView::classRecord; }
    static FClass classRecord;
    CmObject* clone() const override { return nullptr; }

    // With this flag the window passes right-button clicks to the view.
    static constexpr uint32 kTakesRightClicks = 0x8;

    UHostView();
    UHostView(const UHostView&) = delete;
    UHostView& operator=(const UHostView&) = delete;
    ~UHostView() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IHostView
    void setContent(Veltraxon::FUnknown* content) override;
    void invalidate(Veltraxon::Qeb::ViewRect* rect) override;
    void redraw(Veltraxon::Qeb::ViewRect* rect) override;
    void getMouseButtons(int32* buttons) override;
    void getScreenOrigin(int32* x, int32* y) override;
    void getScheme(Veltraxon::IScheme** scheme) override;

    // ----- IHostView2
    tresult localToWindow(Veltraxon::PlugPoint* point) override;
    tresult localToScreen(Veltraxon::PlugPoint* point) override;

    // ----- IScheme (the current scheme)
    tresult getColor(const char8* name, uint32* rgb) override;
    tresult getMetric(const char8* name, int32* value) override;
    tresult getFont(const char8* name, Veltraxon::FUnknown** font) override;

    // ----- UView
    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;
    bool notify(FMessage& message) override;
    void onFocusIn() override;
    void onFocusOut() override;
    // Idle calls (while the content answers the second old interface).
    void onIdle(int64 time) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool attached(UView* parent) override;
    bool removed(UView* parent) override;

    Veltraxon::FUnknown* getContent() const { return content; }

private:
    // The content's editor view interface, or null (no reference held).
    Veltraxon::Qeb::IPlugView* contentView() const { return editorView; }

    Veltraxon::FUnknown* content = nullptr;
    Veltraxon::IHostViewContent* drawable = nullptr;
    Veltraxon::Qeb::IPlugView* editorView = nullptr;
    // The older generation's faces of the content, asked first.
    Veltraxon::IPlugViewObsolete* oldView = nullptr;
    Veltraxon::IPlugView2Obsolete* oldView2 = nullptr;
};

// The drawing interface of one `draw` call of a host view; it lives on the
// drawing code's stack around the port made for the view.
class UDrawContext : public CmObject, public Veltraxon::IDrawContext
{
    CM_DECLARE_CLASS_IDENTITY(UDrawContext, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    explicit UDrawContext(UDrawPort& port) : port(port) {}
    UDrawContext(const UDrawContext&) = delete;
    UDrawContext& operator=(const UDrawContext&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void setPen(uint32 rgb, int32 width, float opacity) override;
    void setFill(uint32 rgb, float opacity) override;
    void setFontByName(const char16* name, int32 size, int16 style, float scale) override;
    void setFontObject(Veltraxon::FUnknown* font) override;
    void setFontColor(uint32 rgb) override;
    void drawLine(Veltraxon::PlugPoint* from, Veltraxon::PlugPoint* to) override;
    void drawRect(Veltraxon::Qeb::ViewRect* rect, int32 mode) override;
    void drawEllipse(Veltraxon::Qeb::ViewRect* rect, int32 mode) override;
    void drawPolygon(Veltraxon::IPolygon* polygon, int32 mode) override;
    void drawPolyline(Veltraxon::IPolygon* polygon) override;
    void drawString(const char16* text, Veltraxon::Qeb::ViewRect* rect, int32 align, int32 inset) override;
    void getStringWidth(const char16* text, int32* width) override;
    void drawBitmap(Veltraxon::FUnknown* bitmap, Veltraxon::PlugPoint* at) override;
    void setClipRect(Veltraxon::Qeb::ViewRect* rect) override;
    void getClipRect(Veltraxon::Qeb::ViewRect* rect) override;
    void drawBitmapRect(Veltraxon::FUnknown* bitmap, Veltraxon::Qeb::ViewRect* source,
                        Veltraxon::Qeb::ViewRect* destination) override;
    void scrollRect(Veltraxon::Qeb::ViewRect* rect, Veltraxon::PlugPoint* offset) override;
    void drawBitmapAlpha(Veltraxon::FUnknown* bitmap, Veltraxon::Qeb::ViewRect* source,
                         Veltraxon::Qeb::ViewRect* destination, uint8 opacity) override;

private:
    UDrawPort& port;
};

class UHostPolygon : public CmObject, public Veltraxon::IPolygon
{
    CM_DECLARE_CLASS_IDENTITY(UHostPolygon, CmObject)
    FClass* classInfo() const override { return &UHostPolygon::classRecord; }
    static FClass classRecord;
    CmObject* clone() const override { return nullptr; }

    UHostPolygon() : polygon(48) {}
    UHostPolygon(const UHostPolygon&) = delete;
    UHostPolygon& operator=(const UHostPolygon&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void addPoint(Veltraxon::PlugPoint* point) override;
    void clear() override { polygon.clear(); }

    UPolygon& getPolygon() { return polygon; }

private:
    UPolygon polygon;
};
