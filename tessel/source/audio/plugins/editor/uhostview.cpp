/*
 * Lets a plug-in's content draw and take input inside a host view. setContent stores the content
 * and looks up which editor interfaces it answers; from then on key, wheel, focus, size and attach
 * calls are forwarded to those interfaces. On each update the content draws through a
 * UDrawContext, which turns its calls into draw port calls, and a UHostPolygon gathers the points
 * for the polygon calls. A registrar added during static initialization registers the view and the
 * polygon as host classes, so that they can be created by interface identifier.
 */
#include "audio/plugins/editor/uhostview.h"

#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/ufonttable.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"

using namespace Veltraxon;
using Veltraxon::Qeb::ViewRect;

CM_IMPLEMENT_CLASS(UHostView, UView, 0);
CM_IMPLEMENT_CLASS(UHostPolygon, CmObject, 0);

namespace
{

Rect hostViewRect(const ViewRect& r)
{
    return Rect(r.left, r.top, r.right, r.bottom);
}

ViewRect hostViewPlugRect(const Rect& r)
{
    return ViewRect{r.left, r.top, r.right, r.bottom};
}

FUnknown* hostViewGetter()
{
    // The cast goes through the IHostView base, so the caller gets the face that belongs to the
    // registered identifier.
    return static_cast<IHostView*>(new UHostView);
}

FUnknown* hostPolygonGetter()
{
    return static_cast<IPolygon*>(new UHostPolygon);
}

void hostViewRegister()
{
    FHostClasses::registerClass(IHostView::iid, &hostViewGetter);
    FHostClasses::registerClass(IPolygon::iid, &hostPolygonGetter);
}

// The comma expression makes the call during static initialization; the constant itself is true
// whatever the call does.
const bool gHostViewRegistrar = (FHostClasses::addRegistrar(&hostViewRegister), true);

// Only the host's own objects are drawn.
::UBitmap* hostViewBitmap(FUnknown* object)
{
    // Null for an object that is no UBitmap, and the bitmap calls then draw nothing.
    return static_cast<::UBitmap*>(CmObject::castFromUnknown(object, "UBitmap"));
}

// A font whose scale can be set (the font keeps it to itself).
class HostViewFont : public UFont
{
public:
    explicit HostViewFont(const UFont& from) : UFont(from) {}
    void setScaleTo(float newScale) { scale = newScale; }
};

// The result points into the plug-in's UHostPolygon, so it is good only while that object lives. A
// polygon of another implementation gives null, which callers treat as nothing to draw.
UPolygon* hostViewPolygon(IPolygon* object)
{
    auto* host = static_cast<UHostPolygon*>(CmObject::castFromUnknown(object, "UHostPolygon"));
    return host ? &host->getPolygon() : nullptr;
}

} // namespace

// ----- UHostView

UHostView::UHostView()
{
    setFlag(kTakesRightClicks, true);
}

UHostView::~UHostView()
{
    // setContent may have put this view on the idle list; left there, the controller would call a
    // destroyed object.
    UController::instance().removeIdleView(this);
    if (content) content->release();
}

tresult UHostView::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (iidEqual(iid, IHostView::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IHostView*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, IHostView2::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IHostView2*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, IScheme::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IScheme*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// Replaces the content, or clears it when given null. The cached interface pointers and the idle
// registration belong to the former content, so they are reset before the new one is queried; an
// interface the new content lacks then simply stays null.
void UHostView::setContent(FUnknown* newContent)
{
    // Setting the same content again must not reach the release below, which could drop the last
    // reference to an object still in use.
    if (newContent == content) return;
    if (content) content->release();
    content = newContent;
    drawable = nullptr;
    editorView = nullptr;
    oldView = nullptr;
    oldView2 = nullptr;
    UController::instance().removeIdleView(this);
    if (!content) return;
    content->addRef();
    // The two content methods sit in the content's own slots, after FUnknown's.
    drawable = static_cast<IHostViewContent*>(content);
    // The content holds us for as long as we hold it: no references kept on
    // its editor view interfaces, which are more faces of the same object.
    void* obj = nullptr;
    if (content->queryInterface(IPlugViewObsolete::iid.toTUID(), &obj) == kResultOk && obj)
    {
        oldView = static_cast<IPlugViewObsolete*>(obj);
        oldView->release();
    }
    obj = nullptr;
    if (content->queryInterface(IPlugView2Obsolete::iid.toTUID(), &obj) == kResultOk && obj)
    {
        oldView2 = static_cast<IPlugView2Obsolete*>(obj);
        oldView2->release();
        // Idle calls are requested only for content with this second interface; the removal above
        // keeps them from going on for its successor.
        UController::instance().addIdleView(this);
        ViewRect size;
        oldView2->getSize(&size);
        setFrameRect(hostViewRect(size), true);
    }
    obj = nullptr;
    if (content->queryInterface(Qeb::IPlugView::iid.toTUID(), &obj) == kResultOk && obj)
    {
        editorView = static_cast<Qeb::IPlugView*>(obj);
        editorView->release();
        // Comes after the old interface's size, so for content that answers both, this one decides
        // the frame. The rectangle is taken over whole, origin included.
        ViewRect size;
        editorView->getSize(&size);
        setFrameRect(hostViewRect(size), true);
    }
}

void UHostView::invalidate(ViewRect* rect)
{
    URect local;
    getLocalRect(local);
    // A null rectangle stands for the whole local area.
    invalidRect(rect ? hostViewRect(*rect) : Rect(local));
}

void UHostView::redraw(ViewRect* rect)
{
    invalidate(rect);
    // Has the window update at once; a view without a window only keeps the invalidated area.
    if (UWindow* window = getWindow()) window->updateNow(false);
}

void UHostView::getMouseButtons(int32* buttons)
{
    if (buttons) *buttons = getButtonState();
}

// Gives the negated screen position. For a view whose corner is at 300,200 on the screen, x
// becomes -300 and y -200, which is the offset from screen to local: screen x 310 plus -300 is
// local x 10.
void UHostView::getScreenOrigin(int32* x, int32* y)
{
    Point origin(0, 0);
    localToGlobal(origin);
    if (x) *x = -origin.x;
    if (y) *y = -origin.y;
}

void UHostView::getScheme(IScheme** scheme)
{
    // The view is its own scheme object, and the pointer is handed out without adding a reference.
    if (scheme) *scheme = static_cast<IScheme*>(this);
}

// Changes the point in place: in a view that starts at 40,25 in its window, 5,5 becomes 45,30.
tresult UHostView::localToWindow(PlugPoint* point)
{
    if (!point) return kInvalidArgument;
    Point origin(0, 0);
    getWindowOrigin(origin);
    point->x += origin.x;
    point->y += origin.y;
    return kResultOk;
}

tresult UHostView::localToScreen(PlugPoint* point)
{
    if (!point) return kInvalidArgument;
    Point p(point->x, point->y);
    localToGlobal(p);
    point->x = p.x;
    point->y = p.y;
    return kResultOk;
}

tresult UHostView::getColor(const char8* name, uint32* rgb)
{
    UScheme* scheme = UScheme::current();
    UColor color;
    // An unknown name leaves rgb untouched. On success rgb may be null, so a caller can ask just
    // whether the colour exists.
    if (!scheme || !name || !scheme->findColor(name, color)) return kResultFalse;
    if (rgb) *rgb = color.getRGB();
    return kResultOk;
}

tresult UHostView::getMetric(const char8* name, int32* value)
{
    UScheme* scheme = UScheme::current();
    const int32 index = name ? UScheme::metricIndexFromName(name) : -1;
    // A negative index marks a name the scheme does not know; value is then left as it was.
    if (!scheme || index < 0) return kResultFalse;
    if (value) *value = scheme->getMetric(index);
    return kResultOk;
}

tresult UHostView::getFont(const char8* name, FUnknown** font)
{
    UScheme* scheme = UScheme::current();
    const int32 index = name ? UScheme::fontIndexFromName(name) : -1;
    if (!scheme || index < 0)
    {
        // Unlike getColor and getMetric, a failed lookup overwrites the result, so the caller
        // never reads a stale pointer.
        if (font) *font = nullptr;
        return kResultFalse;
    }
    // This is the scheme's own font, passed without an added reference. The const_cast is needed
    // only because the interface hands out a non-const object.
    if (font) *font = const_cast<UFont*>(&scheme->getFont(index));
    return kResultOk;
}

bool UHostView::draw(const Rect& update)
{
    if (!content) return UView::draw(update);
    {
        // The inner scope ends the context and its port before UView::draw starts. Both live on
        // the stack, so the content must not keep the context beyond its draw call.
        UDrawPort port(this);
        UDrawContext context(port);
        ViewRect area = hostViewPlugRect(update);
        drawable->draw(&context, &area);
    }
    // Runs after the content, so whatever the base view paints lands on top of it.
    UView::draw(update);
    return true;
}

bool UHostView::onMouseDown(const Point& where)
{
    // The base view has the first say; the content sees only clicks left over, in local
    // coordinates.
    if (UView::onMouseDown(where)) return true;
    if (!drawable) return false;
    return drawable->onMouseDown(where.x, where.y, UController::instance().getModifiers()) == kResultOk;
}

// The old interfaces come first and take the character as a signed 8-bit
// value; a key they leave goes to the current one.
bool UHostView::onKeyDown(const UKeyCode& key)
{
    // The narrowing changes what the two interfaces see: character 0xE9 arrives here as -23 but
    // below as 233, and 0x0141 loses its high byte and arrives here as 0x41.
    if (oldView && oldView->onKeyDown(static_cast<int8>(key.character), key.virtualKey, key.modifiers) == kResultOk)
        return true;
    return editorView &&
           editorView->onKeyDown(static_cast<int16>(key.character), key.virtualKey, key.modifiers) == kResultOk;
}

bool UHostView::onKeyUp(const UKeyCode& key)
{
    // Releases go through the second old interface while presses go through the first, so content
    // with only the first hears of releases through editorView alone.
    if (oldView2 && oldView2->onKeyUp(static_cast<int8>(key.character), key.virtualKey, key.modifiers) == kResultOk)
        return true;
    return editorView &&
           editorView->onKeyUp(static_cast<int16>(key.character), key.virtualKey, key.modifiers) == kResultOk;
}

bool UHostView::notify(FMessage& message)
{
    if (message.isMessage("Wheel"))
    {
        const float distance = static_cast<float>(message.getInt("Distance"));
        // The first interface to answer kResultOk ends the search; a wheel message nobody takes
        // goes on to the base view like other messages.
        if (oldView && oldView->onWheel(distance) == kResultOk) return true;
        if (editorView && editorView->onWheel(distance) == kResultOk) return true;
    }
    return UView::notify(message);
}

void UHostView::onFocusIn()
{
    // No answer is checked here, so content with both interfaces is told twice.
    if (oldView2) oldView2->onFocus(true);
    if (editorView) editorView->onFocus(true);
}

void UHostView::onFocusOut()
{
    if (oldView2) oldView2->onFocus(false);
    if (editorView) editorView->onFocus(false);
}

void UHostView::onIdle(int64)
{
    // The registration depends on oldView2 but the call goes to oldView, so idle() arrives only at
    // content that answers both.
    if (oldView) oldView->idle();
}

bool UHostView::onSize(const Rect& oldContent)
{
    UView::onSize(oldContent);
    ViewRect size = hostViewPlugRect(getFrameRect());
    if (oldView) oldView->onSize(&size);
    // Filled again because the old interface was given a pointer to size and may have changed it.
    size = hostViewPlugRect(getFrameRect());
    if (editorView) editorView->onSize(&size);
    return true;
}

bool UHostView::attached(UView* parent)
{
    // Without a window the handle is 0, and the interfaces are attached with a null parent. They
    // are attached before the base view is told.
    UWindow* window = getWindow();
    const uintptr_t native = window ? window->getPlatformWindow() : 0;
    if (oldView) oldView->attachTo(reinterpret_cast<void*>(native));
    if (editorView) editorView->attachTo(reinterpret_cast<void*>(native), "HIView");
    return UView::attached(parent);
}

bool UHostView::removed(UView* parent)
{
    // The reverse of attached: the base view is told first, and the interfaces detach afterwards.
    const bool result = UView::removed(parent);
    if (oldView) oldView->detach();
    if (editorView) editorView->detach();
    return result;
}

// ----- UDrawContext

tresult UDrawContext::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (iidEqual(iid, IDrawContext::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IDrawContext*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void UDrawContext::setPen(uint32 rgb, int32 width, float opacity)
{
    // Starts from a new pen, so settings of the port's former pen do not carry over.
    UPen pen{UColor(rgb)};
    pen.width = width;
    pen.alpha = opacity;
    port.setPen(pen);
}

void UDrawContext::setFill(uint32 rgb, float opacity)
{
    UBrush brush{UColor(rgb)};
    brush.alpha = opacity;
    port.setBrush(brush);
}

void UDrawContext::setFontByName(const char16* name, int32 size, int16 style, float scale)
{
    // Without a name the port's face stays; an unknown name falls back to
    // the plain default font.
    const UFont* base = nullptr;
    // Declared outside the branch because base may still point at it when the copy is made below.
    UFont fallback;
    if (name && *name)
    {
        UFontTable* table = UFontTable::instance();
        UFont* found = table ? table->findByName(name) : nullptr;
        base = found ? found : &fallback;
    }
    else
    {
        base = &port.getFont();
    }
    // Size, style and scale go into a copy, since base may be the font table's shared entry or the
    // port's own font.
    HostViewFont font(*base);
    font.setSize(size);
    font.setStyle(style);
    font.setScaleTo(scale);
    port.setFont(font);
}

void UDrawContext::setFontObject(FUnknown* object)
{
    // An object that is no UFont is ignored, and the port keeps its present font.
    if (auto* font = static_cast<UFont*>(CmObject::castFromUnknown(object, "UFont"))) port.setFont(*font);
}

void UDrawContext::setFontColor(uint32 rgb)
{
    // Copies the present font so that face, size and style survive the change of colour.
    UFont font(port.getFont());
    font.setColor(UColor(rgb));
    port.setFont(font);
}

void UDrawContext::drawLine(PlugPoint* from, PlugPoint* to)
{
    if (!from || !to) return;
    port.moveTo(Point(from->x, from->y));
    port.lineTo(Point(to->x, to->y));
}

void UDrawContext::drawRect(ViewRect* rect, int32 mode)
{
    // Mode 0 draws the outline, 1 the filled area and 2 both; other values draw nothing. With mode
    // 2 the fill comes first, as it would otherwise cover the inner part of the outline.
    if (!rect || mode < 0 || mode > 2) return;
    const Rect r = hostViewRect(*rect);
    if (mode != 0) port.fillRect(r);
    if (mode != 1) port.drawRect(r);
}

void UDrawContext::drawEllipse(ViewRect* rect, int32 mode)
{
    // Takes the same modes as drawRect, in the same order.
    if (!rect || mode < 0 || mode > 2) return;
    const Rect r = hostViewRect(*rect);
    if (mode != 0) port.fillOval(r);
    if (mode != 1) port.drawOval(r);
}

void UDrawContext::drawPolygon(IPolygon* object, int32 mode)
{
    UPolygon* polygon = hostViewPolygon(object);
    // The modes are those of drawRect; a foreign polygon is skipped just like a mode out of range.
    if (!polygon || mode < 0 || mode > 2) return;
    if (mode != 0) port.fillPolygon(*polygon);
    if (mode != 1) port.drawPolygon(*polygon);
}

void UDrawContext::drawPolyline(IPolygon* object)
{
    if (UPolygon* polygon = hostViewPolygon(object)) port.drawPolyline(*polygon);
}

void UDrawContext::drawString(const char16* text, ViewRect* rect, int32 align, int32 inset)
{
    if (text && rect) port.drawString(text, hostViewRect(*rect), align, inset);
}

void UDrawContext::getStringWidth(const char16* text, int32* width)
{
    // Null text measures 0, so width is written either way.
    if (width) *width = text ? port.getStringWidth(text) : 0;
}

void UDrawContext::drawBitmap(FUnknown* object, PlugPoint* at)
{
    ::UBitmap* bitmap = hostViewBitmap(object);
    if (bitmap && at) port.drawBitmap(bitmap, Point(at->x, at->y), 0);
}

void UDrawContext::setClipRect(ViewRect* rect)
{
    // Null leaves the present clip as it is; it does not remove it.
    if (rect) port.setClipRect(hostViewRect(*rect));
}

void UDrawContext::getClipRect(ViewRect* rect)
{
    if (!rect) return;
    Rect clip;
    port.getClipRect(clip);
    *rect = hostViewPlugRect(clip);
}

void UDrawContext::drawBitmapRect(FUnknown* object, ViewRect* source, ViewRect* destination)
{
    ::UBitmap* bitmap = hostViewBitmap(object);
    if (bitmap && source && destination)
        port.drawBitmapRect(bitmap, hostViewRect(*source), hostViewRect(*destination), 3);
}

void UDrawContext::scrollRect(ViewRect* rect, PlugPoint* offset)
{
    if (rect && offset) port.scrollRect(hostViewRect(*rect), Point(offset->x, offset->y));
}

void UDrawContext::drawBitmapAlpha(FUnknown* object, ViewRect* source, ViewRect* destination, uint8 opacity)
{
    ::UBitmap* bitmap = hostViewBitmap(object);
    if (bitmap && source && destination)
        port.drawBitmapAlpha(bitmap, hostViewRect(*source), hostViewRect(*destination), opacity, 6);
}

// ----- UHostPolygon

tresult UHostPolygon::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (iidEqual(iid, IPolygon::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IPolygon*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void UHostPolygon::addPoint(PlugPoint* point)
{
    if (!point) return;
    // The first point of an empty polygon sets the start and later ones add lines: A, B, C become
    // a move to A and lines to B and C. After clear() the next point is a start again.
    if (polygon.getCount() == 0)
        polygon.moveTo(point->x, point->y);
    else
        polygon.lineTo(point->x, point->y);
}
