/*
 * Draws the program's events and derives the rectangles of their handles from the event rectangle
 * alone. Bitmaps and fonts are held by reference count: loadResources fills the slots at
 * construction and again on a skin change, and the destructor gives the references back. For one
 * event, drawBackground comes first, then drawOverlaps, then drawLabels, because each paints over
 * the one before. All three read the same draw record, and fills, outline and content pen take
 * their colours through the shadeColor caches. The static functions at the end put a scheme in
 * place as the time views' default and take it away again.
 */
#include "app/scheme/ptesseleventimagescheme.h"

#include "base/containers/cmlinkedlist.h"
#include "editors/range/prangeselection.h"
#include "editors/timeview/mtimeview.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/ubitmapfont.h"
#include "model/events/mevent.h"

#include <algorithm>
#include <memory>

namespace
{

// The order counts: findShader keeps the last entry that is lower than the event, so the closest
// fit wins only while the bitmaps run from low to tall.
constexpr const char* kTesselEventShaderNames[] = {"bmEventShader0", "bmEventShader1", "bmEventShader2",
                                                   "bmEventShader4"};
constexpr int32 kTesselEventSizerWidth = 8;
constexpr int32 kTesselEventSizerHeight = 13;
constexpr int32 kTesselEventRepeatSize = 10;
constexpr int32 kTesselEventMuteSize = 12;
constexpr int32 kTesselEventStackSize = 12;
constexpr int32 kTesselEventNameMinWidth = 24;
// Room the hovered event keeps free for its mute indicator.
constexpr int32 kTesselEventMuteRoom = 16;

// The drawing objects every scheme shares; made on first use, kept to exit.
UBrush& tesselEventBackBrush()
{
    static UBrush brush;
    return brush;
}

UPen& tesselEventContentPen()
{
    static UPen pen;
    return pen;
}

UPen& tesselEventFramePen()
{
    static UPen pen;
    return pen;
}

UBitmapFont* tesselEventFont(const char* name)
{
    UIDescription* description = UGuiDescription::getDescription();
    return description ? description->getBitmapFont(name) : nullptr;
}

void tesselEventLine(UDrawPort& port, int32 x, int32 y)
{
    port.lineTo(Veltraxon::Point(x, y));
}

} // namespace

PTesselEventImageScheme::PTesselEventImageScheme()
{
    // PRangeSelection takes these colours through static setters, so they reach beyond this scheme
    // object. A colour that the current scheme lacks leaves its setter uncalled and the former
    // value in place.
    if (UScheme* current = UScheme::current())
    {
        UColor colour;
        if (current->findColor("rangeObject", colour)) PRangeSelection::setObjectColor(colour);
        if (current->findColor("rangeBack", colour)) PRangeSelection::setBackColor(colour);
    }
    // Although loadResources is virtual, the call made here runs this class's version even when a
    // subclass object is being built.
    loadResources();
}

// The event scheme base is built afresh, not copied. Every held pointer needs a reference of its
// own, since each object's destructor releases one; null shaders are copied too and keep their
// places. The caches come along by value, so the copy finds colours that were shaded earlier,
// while its count of computations starts at zero.
PTesselEventImageScheme::PTesselEventImageScheme(const PTesselEventImageScheme& other)
    : MEventImageScheme(), ISkinDependent(other), shadeComputations(0)
{
    for (UBitmap* shader : other.shaders)
    {
        if (shader) shader->retain();
        shaders.push_back(shader);
    }
    for (int32 i = 0; i < kCacheCount; ++i)
        caches[i] = other.caches[i];
    holdFont(nameFont, other.nameFont);
    holdFont(selectedNameFont, other.selectedNameFont);
    holdBitmap(sizerLeft, other.sizerLeft);
    holdBitmap(sizerRight, other.sizerRight);
    holdBitmap(muteWhite, other.muteWhite);
    holdBitmap(muteBlack, other.muteBlack);
    holdBitmap(repeat, other.repeat);
    holdBitmap(hiliteZone, other.hiliteZone);
    holdBitmap(overlapZone, other.overlapZone);
}

PTesselEventImageScheme::~PTesselEventImageScheme()
{
    releaseResources();
}

// Exchanges the one reference the slot owns: the new bitmap gains one, the old one loses one. Null
// is allowed on both sides, so passing null empties the slot. Equal pointers return early, which
// leaves the count untouched when a lookup yields the same bitmap again.
void PTesselEventImageScheme::holdBitmap(UBitmap*& slot, UBitmap* bitmap)
{
    if (bitmap == slot) return;
    if (bitmap) bitmap->retain();
    if (slot) slot->releaseRef();
    slot = bitmap;
}

void PTesselEventImageScheme::holdFont(UBitmapFont*& slot, UBitmapFont* font)
{
    if (font == slot) return;
    if (font) font->retain();
    if (slot) slot->releaseRef();
    slot = font;
}

// Leaves the shader list empty and every slot null, so a second call finds nothing to release
// twice.
void PTesselEventImageScheme::releaseResources()
{
    for (UBitmap* shader : shaders)
        if (shader) shader->releaseRef();
    shaders.clear();
    holdFont(nameFont, nullptr);
    holdFont(selectedNameFont, nullptr);
    for (UBitmap** slot :
         {&sizerLeft, &sizerRight, &muteWhite, &muteBlack, &repeat, &hiliteZone, &overlapZone})
        holdBitmap(*slot, nullptr);
}

// May run any number of times. The shaders are released and the list cleared first, or each skin
// change would append another four entries; the other slots are exchanged by holdBitmap and
// holdFont. The shading caches stay, as their contents depend on the source colour and the
// factors, not on the skin.
void PTesselEventImageScheme::loadResources()
{
    for (UBitmap* shader : shaders)
        if (shader) shader->releaseRef();
    shaders.clear();
    // A missing shader keeps its place and is never chosen.
    for (const char* name : kTesselEventShaderNames)
    {
        UBitmap* shader = UGuiDescription::getBitmap(name);
        if (shader) shader->retain();
        shaders.push_back(shader);
    }
    holdBitmap(hiliteZone, UGuiDescription::getBitmap("bmEventHiliteZone"));
    holdBitmap(overlapZone, UGuiDescription::getBitmap("bmEventOverlapZone"));
    holdFont(nameFont, tesselEventFont("bfAZLCD67black50"));
    holdFont(selectedNameFont, tesselEventFont("bfAZLCD67ltgray"));
    holdBitmap(sizerLeft, UGuiDescription::getBitmap("bmSizerL"));
    holdBitmap(sizerRight, UGuiDescription::getBitmap("bmSizerR"));
    holdBitmap(muteWhite, UGuiDescription::getBitmap("bmMuteW"));
    holdBitmap(muteBlack, UGuiDescription::getBitmap("bmMuteB"));
    holdBitmap(repeat, UGuiDescription::getBitmap("bmRepeat"));
}

// ---------------------------------------------------------------------------
// Geometry

bool PTesselEventImageScheme::hasHandles(const URect& eventRect)
{
    // Heights of 34 and 41 have handles, 35 and 40 have none.
    const int32 h = eventRect.getHeight();
    return h < kNoHandlesFrom || h > kNoHandlesTo;
}

bool PTesselEventImageScheme::getInnerRect(const URect& eventRect, URect& out)
{
    // For an event from 0 to 50 the bar takes 17, so the inner area runs from 18 to 48. The lowest
    // event that passes is 31 high, giving 18 to 29, exactly 11 pixels; at 30 the area would be 10
    // high and is reported as empty.
    const int32 bar = std::min(eventRect.getHeight(), kNameBarHeight);
    out = eventRect;
    out.top = eventRect.top + bar + 1;
    out.bottom = eventRect.bottom - 2;
    if (out.bottom - out.top >= kMinContentHeight) return true;
    out = URect(0, 0, 0, 0);
    return false;
}

bool PTesselEventImageScheme::getSizeHandleRect(const URect& eventRect, int32 edge, URect& out)
{
    // The rectangle is filled in even when the answer is false, so callers must go by the return
    // value. The width has to exceed 16, twice a sizer, which leaves at least one pixel between
    // the two.
    out = eventRect;
    out.top = eventRect.bottom - kTesselEventSizerHeight;
    if (edge == kStartEdge)
        out.right = out.left + kTesselEventSizerWidth;
    else
        out.left = out.right - kTesselEventSizerWidth;
    return hasHandles(eventRect) && eventRect.getWidth() > 2 * kTesselEventSizerWidth;
}

bool PTesselEventImageScheme::getSplitHandleRect(const URect& eventRect, URect& out)
{
    URect left, right;
    if (!getSizeHandleRect(eventRect, kStartEdge, left) || !getSizeHandleRect(eventRect, kEndEdge, right) ||
        !hasHandles(eventRect))
        return false;
    // The strip reaches one pixel into the right sizer's column. An event from 0 to 100 has sizers
    // at 0 to 8 and 92 to 100, which makes the grip 8 to 93.
    out = URect(left.right, left.top, right.left + 1, left.bottom);
    return !out.isEmpty();
}

bool PTesselEventImageScheme::getRepeatHandleRect(const URect& eventRect, URect& out)
{
    const int32 left = eventRect.right - kTesselEventRepeatSize;
    // The handle starts 2 pixels below the middle: an event from 0 to 50 puts it at 27 to 37,
    // flush with the right edge.
    const int32 top = eventRect.top + eventRect.getHeight() / 2 + 2;
    out = URect(left, top, left + kTesselEventRepeatSize, top + kTesselEventRepeatSize);
    return hasHandles(eventRect) && eventRect.getWidth() >= 20;
}

bool PTesselEventImageScheme::getMuteButtonRect(const URect& eventRect, URect& out)
{
    // Unlike the other handle queries, this one applies neither the height rule nor a minimum
    // width.
    const int32 left = eventRect.right - kTesselEventMuteSize;
    const int32 top = eventRect.top + 3;
    out = URect(left, top, left + kTesselEventMuteSize, top + kTesselEventMuteSize);
    return true;
}

bool PTesselEventImageScheme::getTakeHandleRect(const URect& eventRect, URect& out)
{
    const int32 top = eventRect.top + 16;
    out = URect(eventRect.left, top, eventRect.left + kTesselEventStackSize, top + kTesselEventStackSize);
    return hasHandles(eventRect) && eventRect.getHeight() >= 18;
}

bool PTesselEventImageScheme::nameRectOf(const URect& eventRect, URect& out)
{
    // The left margin of 4 counts towards the limit: an event 28 pixels wide leaves 24 and fails,
    // one of 29 leaves 25 and passes. drawLabels uses this function directly, so names are still
    // drawn at the heights where getNameRect answers false.
    out = URect(eventRect.left + 4, eventRect.top + 1, eventRect.right, eventRect.top + 15);
    return out.getWidth() > kTesselEventNameMinWidth;
}

bool PTesselEventImageScheme::getNameRect(const URect& eventRect, const URect& /*visibleRect*/, URect& out)
{
    return nameRectOf(eventRect, out) && hasHandles(eventRect);
}

bool PTesselEventImageScheme::getEventBackColor(UColor& out)
{
    if (UScheme* current = UScheme::current())
        if (current->findColor("eventBack", out)) return true;
    out = UColor(UColor::kGray30);
    return true;
}

// ---------------------------------------------------------------------------
// Shading

void PTesselEventImageScheme::shadeColor(UColor& colour, Cache cache, float lightnessFactor,
                                         float saturationFactor)
{
    // The key is the source colour alone, without the factors. Each cache therefore has to be used
    // with one fixed pair of factors; a call with another pair would get the shade stored by the
    // first.
    auto& found = caches[cache];
    const uint32 key = colour.getRGB() & 0xFFFFFF;
    if (auto it = found.find(key); it != found.end())
    {
        colour = UColor::fromRgb(it->second);
        return;
    }
    ++shadeComputations;
    UColor copy(colour);
    int hue = 0, lightness = 0, saturation = 0;
    copy.getHSL(hue, lightness, saturation);
    // The cast cuts off the fraction before the limit applies: 201 at 0.5 gives 100, and 250 at
    // 1.05 gives 262, which is held to 255.
    lightness = std::min(255, static_cast<int>(static_cast<float>(lightness) * lightnessFactor));
    saturation = std::min(255, static_cast<int>(static_cast<float>(saturation) * saturationFactor));
    copy.setHSL(hue, lightness, saturation);
    const uint32 shaded = copy.getRGB() & 0xFFFFFF;
    found.emplace(key, shaded);
    colour = UColor::fromRgb(shaded);
}

// The comparison is strict, so with shaders 20 and 40 pixels high an event of 40 gets the one of
// 20. The result is null when no shader is lower than the event, and drawBackground then leaves
// the strip out.
UBitmap* PTesselEventImageScheme::findShader(int32 eventHeight) const
{
    const int16 height = static_cast<int16>(eventHeight);
    UBitmap* chosen = nullptr;
    for (UBitmap* shader : shaders)
        if (shader && shader->getHeight() < height) chosen = shader;
    return chosen;
}

// Repeats the bitmap from the area's left edge, not from the clip's, so the pattern does not shift
// when only part of the event is redrawn. The last piece is cut to fit: a 32-pixel bitmap over 0
// to 100 is drawn at 0, 32 and 64, then 4 pixels wide at 96. Source and target rectangles have the
// same size, so nothing is stretched.
void PTesselEventImageScheme::tile(UDrawPort& port, UBitmap* bitmap, const URect& area, const URect& clip)
{
    const int32 w = bitmap ? bitmap->getWidth() : 0;
    // Refusing a width of zero also protects the loop below, which advances by that width and
    // would otherwise never end.
    if (w <= 0 || area.isEmpty()) return;
    const int32 ah = area.getHeight();
    for (int32 x = area.left; x < area.right; x += w)
    {
        const int32 right = std::min(area.right, x + w);
        if (right < clip.left) continue;
        if (x > clip.right) break;
        port.drawBitmapRect(bitmap, URect(0, 0, right - x, ah), URect(x, area.top, right, area.bottom),
                            kBitmapMode);
    }
}

// ---------------------------------------------------------------------------
// Drawing

bool PTesselEventImageScheme::drawBackground(UDrawPort& port, MEventImageDrawRecord& record)
{
    const URect& rect = record.eventRect;
    // The body includes the column at rect.right, where drawLabels later draws the right side of
    // the outline. It is then cut to the visible range, so a long event fills only what can be
    // seen.
    URect body(rect.left, rect.top + 1, rect.right + 1, rect.bottom - 1);
    body.left = std::max(body.left, record.visibleRect.left);
    body.right = std::min(body.right, record.visibleRect.right);
    if (!body.isEmpty())
    {
        // Muting replaces the event's colour before shading, so a muted event still reacts to
        // hover and selection. Hover is tested first and wins when both are set.
        UColor back = record.muted ? UColor(UColor::kGray40) : record.color;
        if (record.hover)
            shadeColor(back, kHoveredBackCache, 1.05f, 0.95f);
        else if (record.selected)
            shadeColor(back, kSelectedBackCache, 0.85f, 0.75f);
        UBrush& brush = tesselEventBackBrush();
        brush.setColor(back);
        port.setBrush(brush);
        port.fillRect(body);
    }
    // This blends over the fill and has to follow it. The area starts at the event's own left
    // edge, not the visible one, so the pattern stays tied to the event.
    if (UBitmap* shader = findShader(rect.getHeight()))
        tile(port, shader, URect(rect.left, rect.top, rect.right, rect.top + shader->getHeight()),
             record.updateRect);

    // The pen, with half the lightness of the event's colour, is left selected in the port on
    // return; nothing in this method draws with it.
    UColor contents = record.muted ? UColor(UColor::kGray50) : record.color;
    shadeColor(contents, kContentPenCache, 0.5f, 1.0f);
    UPen& pen = tesselEventContentPen();
    pen.setColor(contents);
    port.setPen(pen);
    return true;
}

void PTesselEventImageScheme::drawOverlaps(UDrawPort& port, MEventImageDrawRecord& record, MTimeView* view)
{
    // Without a view, a list of overlaps or the zone bitmap there is nothing to draw.
    CmLinkedList* drawn = view ? view->getOverlapRects() : nullptr;
    if (!drawn || !overlapZone) return;
    // An 8-pixel strip near the bottom of the contents: an inner area that ends at 48 gives 37 to
    // 45.
    URect band(record.innerRect);
    band.top = band.bottom - 11;
    band.bottom -= 3;
    std::unique_ptr<CmIterator> it(drawn->newIterator());
    while (it && !it->done())
    {
        // A copy is taken because bound narrows the rectangle to the strip, and the view's own
        // list must keep its full zones.
        URect shared(*static_cast<URect*>(it->next()));
        if (shared.bound(band)) tile(port, overlapZone, shared, record.updateRect);
    }
}

void PTesselEventImageScheme::drawLabels(UDrawPort& port, MEventImageDrawRecord& record, MEvent* event,
                                         MContext* /*context*/)
{
    const URect& rect = record.eventRect;
    URect nameBar(rect);
    // With an empty inner area, as getInnerRect reports for low events, the name bar keeps the
    // full height of the event; otherwise it is at most 17 pixels high.
    if (!record.innerRect.isEmpty()) nameBar.bottom = rect.top + std::min(rect.getHeight(), kNameBarHeight);

    UColor outline = record.muted ? UColor(UColor::kGray50) : record.color;
    shadeColor(outline, kFramePenCache, 0.85f, 0.5f);
    UPen& pen = tesselEventFramePen();
    pen.setColor(outline);
    pen.setWidth(1);
    port.setPen(pen);
    port.moveTo(Veltraxon::Point(rect.left, rect.top + 1));
    tesselEventLine(port, rect.left, rect.bottom - 2);
    tesselEventLine(port, rect.right, rect.bottom - 2);
    tesselEventLine(port, rect.right, rect.top + 1);
    tesselEventLine(port, rect.left, rect.top + 1);

    URect grip;
    if (record.hover && hiliteZone && getSplitHandleRect(rect, grip))
    {
        // Inset and offset together keep the top and raise the bottom by 2, so the highlight stops
        // just above the outline's bottom line.
        grip.inset(0, 1);
        grip.offset(0, -1);
        tile(port, hiliteZone, grip, record.updateRect);
    }

    if (record.selected)
    {
        // Painted after the outline and before the name, so the text ends up on top of the bar.
        URect bar(nameBar.left, nameBar.top + 1, nameBar.right + 1, nameBar.bottom - 1);
        port.setBrush(UBrush(record.muted ? UColor::kGray80 : UColor::kBlack));
        port.fillRect(bar);
    }

    const char16* name = event ? event->getName() : nullptr;
    UBitmapFont* font = record.selected ? selectedNameFont : nameFont;
    URect nameRect;
    if (!name || !*name || !font || !MEventImageScheme::getShowNames() || !nameRectOf(rect, nameRect)) return;
    // Narrowed after the width test, so a name rectangle of 25 pixels is still used, with 9 left
    // for the text.
    if (record.hover) nameRect.right -= kTesselEventMuteRoom;
    Veltraxon::Rect savedClip;
    port.getClipRect(savedClip);
    // The name is confined to its own rectangle as well as to the clip already in force. That clip
    // is put back after drawing, and when the two do not meet the port's clip is never changed.
    Veltraxon::Rect clip(nameRect);
    if (clip.bound(savedClip))
    {
        port.setClipRect(clip);
        // Only the text moves, not the clip. With the name starting at 4 and the visible range at
        // 100, the text shifts by 96 and is still cut off at the event's end.
        URect textRect(nameRect);
        if (keepsNameVisible() && textRect.left < record.visibleRect.left)
            textRect.offset(record.visibleRect.left - textRect.left, 0);
        font->drawText(name, port, textRect, UBitmapFont::kLeft, 0, kGlyphMode);
        port.setClipRect(savedClip);
    }
}

void PTesselEventImageScheme::drawSizeHandle(UDrawPort& port, const URect& handleRect, int32 edge,
                                             bool /*muted*/)
{
    if (UBitmap* sizer = edge == kStartEdge ? sizerLeft : sizerRight)
        port.drawBitmap(sizer, Veltraxon::Point(handleRect.left, handleRect.top), kBitmapMode);
}

void PTesselEventImageScheme::drawSplitHandle(UDrawPort& port, const URect& handleRect)
{
    // A grip 13 pixels high shrinks to 11, then loses 5 on each side and keeps a single row, so
    // the rectangle drawn looks like a line.
    URect line(handleRect);
    line.inset(0, 1);
    line.offset(0, -1);
    line.inset(5);
    port.setPenColor(UColor::kBlack);
    port.drawRect(line);
}

void PTesselEventImageScheme::drawRepeatHandle(UDrawPort& port, const URect& handleRect)
{
    if (repeat) port.drawBitmap(repeat, Veltraxon::Point(handleRect.left, handleRect.top), kBitmapMode);
}

void PTesselEventImageScheme::drawMuteButton(UDrawPort& port, const URect& handleRect, bool selected)
{
    // White goes with the selected state, in which drawLabels fills the name bar black for an
    // event that is not muted.
    if (UBitmap* mute = selected ? muteWhite : muteBlack)
        port.drawBitmap(mute, Veltraxon::Point(handleRect.left, handleRect.top), kBitmapMode);
}

void PTesselEventImageScheme::drawTakeHandle(UDrawPort& port, const URect& handleRect, bool /*selected*/)
{
    // The downward triangle, centred; the program's options never show it.
    port.setPenColor(UColor::kBlack);
    const int32 cx = (handleRect.left + handleRect.right) / 2;
    const int32 cy = (handleRect.top + handleRect.bottom) / 2;
    // Each row is drawn one pixel shorter at both ends, from cx - 3 to cx + 3 at the top down to
    // the single point cx in the fourth row.
    for (int32 row = 0; row < 4; ++row)
    {
        port.moveTo(Veltraxon::Point(cx - 3 + row, cy - 2 + row));
        tesselEventLine(port, cx + 3 - row, cy - 2 + row);
    }
}

// ---------------------------------------------------------------------------
// The program's default

void PTesselEventImageScheme::install()
{
    MEventImageScheme::setDefault(new PTesselEventImageScheme);
}

// A default of some other class is left alone.
void PTesselEventImageScheme::remove()
{
    if (isInstalled()) MEventImageScheme::setDefault(nullptr);
}

bool PTesselEventImageScheme::isInstalled()
{
    // The cast also accepts subclasses of this scheme, and yields null, hence false, when no
    // default is set.
    return dynamic_cast<PTesselEventImageScheme*>(MEventImageScheme::getDefault()) != nullptr;
}
