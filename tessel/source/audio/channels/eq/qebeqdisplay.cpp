/*
 * Draws the response of a channel EQ as a curve with one handle per active band, and lets the
 * mouse edit the bands through those handles. Changes of the watched values arrive in update,
 * which only marks the view dirty; the next idle message runs recompute, which refills the curve,
 * the handles and the shown flags that painting and hit testing read. The mouse code edits the
 * device's values, and the picture follows by that same path. The drag loop runs its own idle
 * steps, during which the device pointer may be cleared.
 */
#include "audio/channels/eq/qebeqdisplay.h"

#include "audio/channels/qebctrleq.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/upolygon.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

constexpr double kEqDisplayFallbackRate = 44100.0;
// Upper ends of the ranges in which a click finds its band.
constexpr float kEqDisplayBandBounds[4] = {500.0f, 5000.0f, 10000.0f, 20000.0f};
// Pixels a drag may leave the view by, on each side, before its band is switched off.
constexpr int32 kEqDisplayLiveMargin = 30;
// Squared distance below which a click takes a handle.
constexpr int32 kEqDisplayHitDistance = 100;

// Takes the colour from the default scheme, or the standard colour of the given index when there
// is no scheme or it lacks the name.
UColor eqSchemeColor(const char* name, int standardIndex)
{
    UColor color;
    if (UScheme* scheme = UScheme::getDefault())
        if (scheme->findColor(name, color)) return color;
    return UColor(standardIndex);
}

// While null, bitmaps come from UBitmap::getBitmap.
QebEqDisplay::BitmapLookup gEqBitmapLookup = nullptr;

UBitmap* eqSkinBitmap(const char* name)
{
    if (!name || !*name) return nullptr;
    return gEqBitmapLookup ? gEqBitmapLookup(name) : UBitmap::getBitmap(name);
}

// Q moves only past a 9-pixel dead zone, and then from its edge.
int32 eqDeadZone(int32 d)
{
    // Both 9 and 10 give 0, 11 gives 1 and -11 gives -1, so the result grows from zero without a
    // jump at the edge of the zone.
    if (std::abs(d) <= 9) return 0;
    return d > 0 ? d - 10 : d + 10;
}

} // namespace

// The band count is held to 0..4 because the click ranges and the label bitmaps have four places.
// The order in the body matters: recompute needs the designer limits, the margins and the sized
// buffers, and the watched list needs the band count.
QebEqDisplay::QebEqDisplay(const Rect& frame, UBitmap* backgroundBitmap, UBitmap* overlayBitmap,
                           const UPoint& origin, int32 bands, QebCtrlEQ* eq, int32 optionBits)
    : UView(frame), lineNormal(eqSchemeColor("eqLineNormal", 15)),
      fillNormal(eqSchemeColor("eqFillNormal", 17)), lineBypass(eqSchemeColor("eqLineBypass", 7)),
      fillBypass(eqSchemeColor("eqFillBypass", 10)), device(eq), backgroundOrigin(origin),
      background(backgroundBitmap), overlay(overlayBitmap), options(optionBits),
      bandCount(std::clamp(bands, 0, 4))
{
    designer.setMinQ(0.33);
    designer.setQScale(36.0);
    designer.setMinGain(-24.0);
    designer.setMaxGain(24.0);
    designer.setSampleRate(kEqDisplayFallbackRate);

    const int32 width = frame.right - frame.left;
    const int32 height = frame.bottom - frame.top;
    if (options & kNoLabels)
    {
        leftMargin = 3;
        rightMargin = 3;
        zeroLine = height / 2;
    }
    else
    {
        leftMargin = 22;
        rightMargin = 2;
        zeroLine = height / 2 - 3;
    }
    // One curve point per pixel column between the margins: a view 120 wide has 96 points with
    // labels and 114 without.
    pointCount = std::max(0, width - leftMargin - rightMargin);
    // Fewer than two points have no spacing: nothing of the curve is drawn.
    decadesPerPixel = pointCount >= 2 ? static_cast<float>(3.0 / (pointCount - 1)) : 0.0f;
    curve.assign(static_cast<std::size_t>(pointCount), 1.0f);
    response.assign(static_cast<std::size_t>(pointCount), std::complex<double>(0.0, 0.0));
    handles.assign(static_cast<std::size_t>(bandCount), UPoint(0, 0));
    shown.assign(static_cast<std::size_t>(bandCount), false);
    if (background) background->retain();

    if (device)
    {
        // Registers with the device for its destruction and with each value for its changes;
        // stopWatching undoes both.
        device->addDependent(this);
        watched = parametersOf(device);
        for (UValue* value : watched)
            value->addDependent(this);
    }
    recompute();
    UController::instance().addIdleClient(this);

    // The handle and label pictures are fetched once here, so a lookup installed later does not
    // reach a display that already exists.
    handleBitmaps[0] = eqSkinBitmap("bmEqualizerDot1");
    handleBitmaps[1] = eqSkinBitmap("bmEqualizerDot2");
    handleBitmaps[2] = eqSkinBitmap("bmEqualizerDot3");
    const char* labels[4] = {"bmEqualizerNum1", "bmEqualizerNum2", "bmEqualizerNum3", "bmEqualizerNum4"};
    for (int32 b = 0; b < 4; ++b)
        labelBitmaps[b] = eqSkinBitmap(labels[b]);
}

QebEqDisplay::~QebEqDisplay()
{
    UController::instance().removeIdleClient(this);
    if (background) background->releaseRef();
    // The device is null here if it was destroyed first; update has then already ended the
    // watching, and stopWatching would dereference the null pointer.
    if (device) stopWatching();
}

// A test's own pictures; the program draws the skin's.
QUIVRA_OPTIONAL_SEAM(qebEqDisplaySetBitmapLookupSeam, "QebEqDisplay::setBitmapLookup", "tessel_audio");

// Returns the previous lookup so that the caller can put it back; null restores the skin's
// bitmaps.
QebEqDisplay::BitmapLookup QebEqDisplay::setBitmapLookup(BitmapLookup lookup)
{
    qebEqDisplaySetBitmapLookupSeam.setInstalled(lookup != nullptr);
    const BitmapLookup before = gEqBitmapLookup;
    gEqBitmapLookup = lookup;
    return before;
}

// Searches for each word anywhere in the text, so order and separators don't matter and unknown
// words are ignored. Null means no options.
int32 QebEqDisplay::parseOptions(const char* text)
{
    if (!text) return 0;
    int32 bits = 0;
    if (std::strstr(text, "no-labels")) bits |= kNoLabels;
    if (std::strstr(text, "no-handles")) bits |= kNoHandles;
    if (std::strstr(text, "no-fill")) bits |= kNoFill;
    if (std::strstr(text, "no-line")) bits |= kNoLine;
    return bits;
}

// Returns null for a missing argument or an element name other than the three below. Only the
// position comes from the node's rectangle; the size is that of the background bitmap, or 120 by
// 70 without one.
QebEqDisplay* QebEqDisplay::createFromElement(QebCtrlEQ* eq, FViewNode* node)
{
    if (!eq || !node) return nullptr;
    const std::string& name = node->getName();
    if (name != "ChannelEQDisplay" && name != "InspectorEqDisplay" && name != "MixerPanelEqDisplay")
        return nullptr;
    UBitmap* back = eqSkinBitmap(node->getAttribute("background"));
    UBitmap* over = eqSkinBitmap(node->getAttribute("overlay"));
    const int32 width = back && back->getWidth() > 0 ? back->getWidth() : 120;
    const int32 height = back && back->getHeight() > 0 ? back->getHeight() : 70;
    const URect rect = node->getRect();
    return new QebEqDisplay(Rect(rect.left, rect.top, rect.left + width, rect.top + height), back, over,
                            UPoint(0, 0), 4, eq, parseOptions(node->getAttribute("options")));
}

// Five values for each displayed band and the bypass value, 21 for four bands. Every value that
// recompute or isBypassed reads must be in this list, or its changes would not mark the view
// dirty.
std::vector<UValue*> QebEqDisplay::parametersOf(QebCtrlEQ* eq) const
{
    std::vector<UValue*> values;
    for (int32 b = 0; b < bandCount; ++b)
    {
        values.push_back(&eq->getBandOn(b));
        values.push_back(&eq->getBandGain(b));
        values.push_back(&eq->getBandFreq(b));
        values.push_back(&eq->getBandQ(b));
        values.push_back(&eq->getBandType(b));
    }
    values.push_back(&eq->getBypassValue());
    return values;
}

// Needs a device that is not null. Clearing the list keeps a second call from unregistering the
// values again.
void QebEqDisplay::stopWatching()
{
    for (UValue* value : watched)
        value->removeDependent(this);
    watched.clear();
    device->removeDependent(this);
}

bool QebEqDisplay::isBypassed() const
{
    // The cast is needed because the getter for the bypass value is not const.
    return device && const_cast<QebCtrlEQ*>(device)->getBypassValue().getValue() != 0;
}

double QebEqDisplay::sampleRate() const
{
    TGTransport* transport = TGTransport::getGlobal();
    const double rate = transport ? transport->getSampleRate() : 0.0;
    // Without a transport, or before it has a rate, the fallback keeps Nyquist above zero.
    return rate > 0.0 ? rate : kEqDisplayFallbackRate;
}

// ---------------------------------------------------------------- geometry

int32 QebEqDisplay::frequencyToX(float hz) const
{
    // A spacing of zero means fewer than two points; it would be a division by zero below.
    if (decadesPerPixel <= 0.0f) return leftMargin;
    const auto whole = static_cast<int32>(hz);
    if (whole <= 0) return leftMargin;
    // Three decades, 20 Hz to 20 kHz, span the points. With 96 of them a pixel is 3/95 decade, so
    // 200 Hz, one decade up, lies 31.67 pixels in and is cut to 31.
    return leftMargin + static_cast<int32>(std::trunc(std::log10(whole / 20.0f) / decadesPerPixel));
}

// Goes back from a pixel to whole hertz, 20 at or left of the margin. The way there and back is
// not exact: with 96 points, 200 Hz lands on pixel 31, which reads as 190 Hz.
float QebEqDisplay::xToFrequency(int32 x) const
{
    const int32 d = x - leftMargin;
    if (d <= 0) return 20.0f;
    return std::trunc(std::pow(10.0f, static_cast<float>(d) * decadesPerPixel + std::log10(20.0f)));
}

// A normalized 0.5 is 0 dB and lies on the zero line; 1.0, which is +24 dB, lies on kTopY.
int32 QebEqDisplay::gainToY(float normalized) const
{
    return zeroLine - static_cast<int32>(std::trunc(
                          static_cast<float>(zeroLine - kTopY) * 2.0f * (normalized - 0.5f) + 0.5f));
}

int32 QebEqDisplay::yToGainValue(int32 y) const
{
    // A view without height above the zero line has no scale; the centre value, 0 dB, stands in
    // for the division by zero.
    if (zeroLine == kTopY) return 16383;
    const float share = static_cast<float>(zeroLine - y) / static_cast<float>(zeroLine - kTopY);
    // The zero line gives 16383, halfway up to kTopY gives 24575 and kTopY itself 32766. Positions
    // outside the curve area are not clamped here.
    return static_cast<int32>(std::trunc((share + 1.0f) * 16383.0f + 0.5f));
}

// Finds the band a click in an empty spot should switch on: the one whose range holds the
// frequency, or else the nearest unused one by band number. Returns -1 when all are in use or the
// frequency is not below the last band's bound.
int32 QebEqDisplay::findFreeBand(int32 x) const
{
    const float f = xToFrequency(x);
    int32 j = -1;
    for (int32 b = 0; b < bandCount; ++b)
        if (kEqDisplayBandBounds[b] > f)
        {
            j = b;
            break;
        }
    if (j < 0) return -1;
    if (!shown[static_cast<std::size_t>(j)]) return j;
    const float lower = j == 0 ? lowestFrequency : kEqDisplayBandBounds[j - 1];
    // The half of the range the click lies in decides which neighbour is tried first. At 3000 Hz
    // with band 1 in use, the middle of 500 and 5000 is 2750, so the order is 2, 0, 3; at 2000 Hz
    // it is 0, 2, 3.
    const bool upFirst = j != bandCount - 1 && (j == 0 || f >= (lower + kEqDisplayBandBounds[j]) / 2.0f);
    for (int32 step = 1; step < bandCount; ++step)
        for (int32 candidate : {upFirst ? j + step : j - step, upFirst ? j - step : j + step})
            if (candidate >= 0 && candidate < bandCount && !shown[static_cast<std::size_t>(candidate)])
                return candidate;
    return -1;
}

// ---------------------------------------------------------------- the curve

void QebEqDisplay::recompute()
{
    // Without a device the last curve and handles stay as they are.
    if (!device) return;
    // The bands act in series, so their magnitudes multiply; starting at 1.0 makes a display with
    // no active band a flat line at 0 dB.
    std::vector<double> product(static_cast<std::size_t>(pointCount), 1.0);
    const double rate = sampleRate();
    const auto nyquist = static_cast<float>(rate / 2.0);
    for (int32 b = 0; b < bandCount; ++b)
    {
        shown[static_cast<std::size_t>(b)] = false;
        if (device->getBandOn(b).getValue() == 0) continue;
        // The designer and the handle both get a frequency held to Nyquist, which can be lower
        // than the stored one at a low sample rate.
        const float f = std::min(device->getBandFreq(b).getHz(), nyquist);
        const float g = device->getBandGain(b).getNormalized();
        const float q = device->getBandQ(b).getNormalized();
        handles[static_cast<std::size_t>(b)] =
            UPoint(frequencyToX(static_cast<float>(std::trunc(f + 0.5f))), gainToY(g));
        shown[static_cast<std::size_t>(b)] = true;
        designer.setSampleRate(rate);
        // Normalized gain becomes decibels, 0.75 giving +12. Normalized Q runs from 0.33 to 36 and
        // is divided by 36 to match the scale set on the designer in the constructor.
        designer.setParameters(device->getBandType(b).getFilterCode(), f, (g - 0.5f) * 2.0f * 24.0f,
                               static_cast<float>((q * 35.67 + 0.33) / 36.0));
        // The handle is already placed at this point; only the curve needs two points.
        if (pointCount < 2) continue;
        double smallest = 0.0;
        double largest = 0.0;
        designer.evaluateCurve(response.data(), lowestFrequency, highestFrequency, pointCount, smallest,
                               largest);
        for (int32 i = 0; i < pointCount; ++i)
            product[static_cast<std::size_t>(i)] *= std::abs(response[static_cast<std::size_t>(i)]);
    }
    // Columns right of this are marked blank. At a rate of 32000 and 96 points, Nyquist falls on
    // offset 91 and the last four points are blank; at 44100 none are.
    const int32 nyquistX = frequencyToX(std::trunc(nyquist));
    const int32 bottom = 2 * zeroLine - kTopY;
    for (int32 i = 0; i < pointCount; ++i)
    {
        if (leftMargin + i > nyquistX)
        {
            curve[static_cast<std::size_t>(i)] = kBlank;
            continue;
        }
        // The factor is 20/24, turning a magnitude into dB / 24. A magnitude of 3.98, or +12 dB,
        // gives 0.5, halfway up. A magnitude of zero gives minus infinity, which the test against
        // -1 sends to the bottom.
        const double v = std::log10(product[static_cast<std::size_t>(i)]) * 0.8333333;
        int32 y = 0;
        if (v > 1.0)
            y = kTopY;
        else if (v < -1.0)
            y = bottom;
        else
            y = static_cast<int32>(std::trunc(zeroLine - v * (zeroLine - kTopY) + 0.5));
        curve[static_cast<std::size_t>(i)] = static_cast<float>(y);
    }
    invalidate();
    if (UWindow* window = getWindow())
        if (isVisible()) window->updateNow(false);
}

// ---------------------------------------------------------------- drawing

bool QebEqDisplay::draw(const Rect& update)
{
    {
        // The block ends the port before the base class draws.
        UDrawPort port(this);
        paint(port);
    }
    return UView::draw(update);
}

bool QebEqDisplay::redrawRect(const Rect& r)
{
    if (!isVisible()) return true;
    // With deferred drawing the area is only invalidated; otherwise it is painted offscreen and
    // presented once the port is gone.
    if (isDeferredDrawing()) return invalidRect(r);
    {
        UDrawPort port(this, new UOffscreen(this, r), &r, UBitmap::kPlain);
        paint(port);
    }
    presentDrawnArea(r);
    return true;
}

// Layers from back to front: background, filled area, overlay, curve line, handles with their
// labels. The overlay belongs to the fill and is left out with it.
void QebEqDisplay::paint(UDrawDevice& port)
{
    const int32 width = getWidth();
    const int32 height = getHeight();
    if (background)
        port.drawBitmapRect(background,
                            Rect(backgroundOrigin.x, backgroundOrigin.y, backgroundOrigin.x + width,
                                 backgroundOrigin.y + height),
                            Rect(0, 0, width, height), UBitmap::kPlain);
    // Two points at least: the spacing divides by n - 1.
    const int32 n = pointCount;
    if (n < 2) return;
    const bool bypassed = isBypassed();
    const UColor& fill = bypassed ? fillBypass : fillNormal;
    const UColor& line = bypassed ? lineBypass : lineNormal;
    const int32 left = leftMargin;
    const auto at = [this](int32 i) { return static_cast<int32>(curve[static_cast<std::size_t>(i)]); };
    // Points above Nyquist fill nothing: the area closes on the zero line.
    const auto filled = [this, &at](int32 i)
    { return curve[static_cast<std::size_t>(i)] == kBlank ? zeroLine : at(i); };

    if (!(options & kNoFill))
    {
        // n + 3 vertices; the polygon grows to hold them.
        UPolygon polygon(static_cast<int16>(std::min<int32>(2 * (n + 3), 32000)));
        polygon.moveTo(left + 1, zeroLine);
        polygon.lineTo(left + 1, filled(1));
        for (int32 i = 1; i < n; ++i)
            polygon.lineTo(left + i, filled(i));
        polygon.lineTo(left + n - 1, zeroLine);
        polygon.lineTo(left, zeroLine);
        port.setBrush(UBrush(fill));
        port.fillPolygon(polygon);
        if (overlay) port.drawBitmap(overlay, Point(0, 0), UBitmap::kKeyWhite);
    }
    if (!(options & kNoLine))
    {
        const int32 bottom = 2 * zeroLine - kTopY;
        port.setPen(UPen(line));
        port.moveTo(Point(left, curve[0] == kBlank ? bottom : at(0)));
        for (int32 i = 1; i < n; ++i)
        {
            // Blank points only move the pen along the bottom edge, so no line is drawn above
            // Nyquist.
            if (curve[static_cast<std::size_t>(i)] == kBlank)
                port.moveTo(Point(left + i, bottom));
            else
                port.lineTo(Point(left + i, at(i)));
        }
    }
    else
    {
        // Without the curve line, the zero line is drawn in the fill colour instead.
        port.setPen(UPen(fill));
        port.moveTo(Point(left + 1, zeroLine));
        port.lineTo(Point(left + n - 2, zeroLine));
    }
    if (options & kNoHandles) return;
    for (int32 b = 0; b < bandCount; ++b)
    {
        if (!shown[static_cast<std::size_t>(b)]) continue;
        const UPoint p = handles[static_cast<std::size_t>(b)];
        UBitmap* dot =
            bypassed ? handleBitmaps[2] : (b == selectedBand ? handleBitmaps[1] : handleBitmaps[0]);
        if (dot) port.drawBitmap(dot, Point(p.x - 2, p.y - 2), 1);
        // A bypassed EQ shows the third dot bitmap for each handle and no numbers.
        if (bypassed || !labelBitmaps[b]) continue;
        // The number sits above its handle, or below and further left when less than 12 pixels are
        // free above.
        const Point label = p.y - 12 < 0 ? Point(p.x - 6, p.y + 4) : Point(p.x - 2, p.y - 12);
        port.drawBitmap(labelBitmaps[b], label, 1);
    }
}

// ---------------------------------------------------------------- messages

bool QebEqDisplay::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu")) return true;
    if (message.isMessage("Idle"))
    {
        if (dirty)
        {
            // Cleared before the work, so that a change arriving during recompute is picked up by
            // the next idle message. Several changes between two messages, such as frequency and
            // gain from one mouse move, cost one recompute.
            dirty = false;
            recompute();
        }
        return true;
    }
    return UView::notify(message);
}

// Changes sent by the device itself are ignored, as its values report their own. When the device
// is destroyed the display lets go of everything and keeps its last picture; when a single value
// is destroyed only that one leaves the list.
void QebEqDisplay::update(CmObject* sender, int32 code)
{
    if (code == UValue::kChanged)
    {
        if (sender != device) dirty = true;
        return;
    }
    if (code != UValue::kDestroyed || !sender) return;
    if (sender == device)
    {
        stopWatching();
        device = nullptr;
        return;
    }
    sender->removeDependent(this);
    watched.erase(std::remove(watched.begin(), watched.end(), sender), watched.end());
}

// ---------------------------------------------------------------- the mouse

bool QebEqDisplay::onMouseUp(const Point& /*where*/)
{
    if (options & kNoHandles) return false;
    selectedBand = -1;
    redraw();
    return true;
}

// An existing handle near the click goes first: a double click there switches its band off, a
// single one drags it. Elsewhere a click with button state 1 switches on a free band and drags
// that.
bool QebEqDisplay::onMouseDown(const Point& where)
{
    if ((options & kNoHandles) || !device || pointCount < 2) return false;
    int32 nearest = -1;
    int32 nearestDistance = 0;
    int32 freeBand = -1;
    bool freeChosen = false;
    for (int32 b = 0; b < bandCount; ++b)
    {
        if (!shown[static_cast<std::size_t>(b)])
        {
            // The search depends only on the click position, so one call serves all the bands that
            // are off.
            if (!freeChosen)
            {
                freeChosen = true;
                freeBand = findFreeBand(where.x);
            }
            continue;
        }
        const UPoint h = handles[static_cast<std::size_t>(b)];
        const int32 distance = (h.x - where.x) * (h.x - where.x) + (h.y - where.y) * (h.y - where.y);
        if (nearest < 0 || distance < nearestDistance)
        {
            nearest = b;
            nearestDistance = distance;
        }
    }
    // Distances are squared: an offset of 6 and 7 pixels gives 85 and takes the handle, 6 and 8
    // gives exactly 100 and does not.
    if (nearest >= 0 && nearestDistance < kEqDisplayHitDistance)
    {
        if (UPlatformController::isDoubleClick())
        {
            UValue& on = device->getBandOn(nearest);
            on.beginEdit();
            on.editValue(0);
            on.endEdit();
            return true;
        }
        selectedBand = nearest;
        drag(nearest, where, false);
        return true;
    }
    if (UController::instance().getClickButtons() == 1 && freeBand >= 0)
    {
        selectedBand = freeBand;
        // Placed by hand because drag starts from the stored handle position and recompute has not
        // yet run for the new band.
        handles[static_cast<std::size_t>(freeBand)] = UPoint(where.x, where.y);
        shown[static_cast<std::size_t>(freeBand)] = true;
        UValue& on = device->getBandOn(freeBand);
        // This edit is left open on purpose: drag is told so by its last argument and ends it
        // after the mouse button is released, so switching on and dragging stay inside one edit.
        on.beginEdit();
        on.editValue(1);
        drag(freeBand, where, true);
        return true;
    }
    selectedBand = -1;
    return false;
}

void QebEqDisplay::movePointerToHandle(int32 band)
{
    Point p(handles[static_cast<std::size_t>(band)].x, handles[static_cast<std::size_t>(band)].y);
    localToGlobal(p);
    UPlatformDisplay::get().warpPointer(p.x, p.y);
    // The controller's mouse position is set along with the pointer, so the two agree after the
    // jump.
    UController::instance().setMousePosition(p.x, p.y);
}

// Follows the mouse until the button is released, choosing afresh on each move, from buttons and
// modifier keys, which values it edits. Each value's beginEdit is matched by one endEdit, either
// on a mode change or after the loop.
void QebEqDisplay::drag(int32 band, const Point& click, bool onBracketOpen)
{
    // The idle passes of the loop may close the window; both stay alive.
    ControlTracking::Hold holdView(this);
    ControlTracking::Hold holdDevice(device);
    // A local pointer, because update may null the member while the loop idles; the hold keeps the
    // object itself.
    QebCtrlEQ* eq = device;
    UValue* qValue = eq->getParameterByTag(QebCtrlEQ::kQTag + band);
    UValue* gainValue = eq->getParameterByTag(QebCtrlEQ::kGainTag + band);
    UValue* frequencyValue = eq->getParameterByTag(QebCtrlEQ::kFrequencyTag + band);
    UValue* onValue = eq->getParameterByTag(QebCtrlEQ::kOnTag + band);
    auto* hz = frequencyValue && frequencyValue->isA("QEBFreqValue")
                   ? static_cast<QEBFreqValue*>(frequencyValue)
                   : nullptr;
    bool isOn = onValue && onValue->getValue() != 0;
    const int32 startQ = qValue ? qValue->getValue() : 0;
    Point start(handles[static_cast<std::size_t>(band)].x, handles[static_cast<std::size_t>(band)].y);
    URect live(0, 0, getWidth(), getHeight());
    live.left -= kEqDisplayLiveMargin;
    live.top -= kEqDisplayLiveMargin;
    live.right += kEqDisplayLiveMargin;
    live.bottom += kEqDisplayLiveMargin;
    const float nyquistLimit = std::trunc(static_cast<float>(sampleRate() / 2.0));

    bool touchedQ = false, touchedGain = false, touchedFrequency = false;
    bool qOpen = false, gainOpen = false, frequencyOpen = false;
    DragMode previous = DragMode::kNone;
    bool first = true;
    // A click that does not move changes nothing but what the click did.
    Point lastMouse = click;
    const auto open = [](UValue* value, bool& flag)
    {
        if (value && !flag)
        {
            value->beginEdit();
            flag = true;
        }
    };
    const auto close = [](UValue* value, bool& flag)
    {
        if (value && flag)
        {
            value->endEdit();
            flag = false;
        }
    };
    // The first change of a drag sets the value once to itself, so that what
    // records the edit sees where it started.
    const auto touch = [](UValue* value, bool& touched)
    {
        if (touched) return;
        touched = true;
        value->editValue(value->getValue());
    };

    const auto touchFrequency = [&]()
    {
        if (touchedFrequency) return;
        touchedFrequency = true;
        hz->setHzAndNotify(hz->getHz());
    };

    while (ControlTracking::mouseStillDown())
    {
        const Point mouse = ControlTracking::mouseIn(this);
        // Idling goes on while the mouse rests, so the display still recomputes. A key pressed
        // without movement takes effect with the next move.
        if (mouse.x == lastMouse.x && mouse.y == lastMouse.y)
        {
            ControlTracking::idleStep();
            continue;
        }
        lastMouse = mouse;
        UController& controller = UController::instance();
        const int32 buttons = controller.getMouseButtons();
        const int32 modifiers = controller.getModifiers();
        const bool shift = (modifiers & UController::kShift) != 0;
        const bool middle = (buttons & 2) != 0;
        const bool wanted = live.pointInside(mouse) || shift || middle;

        DragMode mode = DragMode::kNone;
        // The order is the priority: shift or the middle button wins over command, and command
        // over option. A mode is chosen only if its values exist, so the switch below can use them
        // without a test.
        if ((shift || middle) && qValue)
            mode = DragMode::kQ;
        else if (((modifiers & UController::kCommand) || (buttons & 4)) && gainValue)
            mode = DragMode::kGain;
        else if ((modifiers & UController::kOption) && hz)
            mode = DragMode::kFrequency;
        else if (buttons == 1 && hz && gainValue)
            mode = DragMode::kFrequencyAndGain;

        if (mode != previous)
        {
            const bool wantsFrequency = mode == DragMode::kFrequency || mode == DragMode::kFrequencyAndGain;
            const bool wantsGain = mode == DragMode::kGain || mode == DragMode::kFrequencyAndGain;
            // Edits no longer wanted are closed before new ones open. A value used by both modes
            // stays open across the change, as its flag stops a second beginEdit.
            if (!wantsFrequency) close(frequencyValue, frequencyOpen);
            if (!wantsGain) close(gainValue, gainOpen);
            if (mode != DragMode::kQ) close(qValue, qOpen);
            if (wantsFrequency) open(frequencyValue, frequencyOpen);
            if (wantsGain) open(gainValue, gainOpen);
            if (mode == DragMode::kQ) open(qValue, qOpen);
            // Entering the combined mode, or a single-value mode from anything but the combined
            // one, moves the pointer to the handle. The first pass of a drag never does.
            const bool warp = !first && (mode == DragMode::kFrequencyAndGain ||
                                         ((mode == DragMode::kGain || mode == DragMode::kFrequency) &&
                                          previous != DragMode::kFrequencyAndGain));
            if (warp) movePointerToHandle(band);
        }

        switch (mode)
        {
        case DragMode::kQ:
        {
            const int32 dx = eqDeadZone(start.x - mouse.x);
            const int32 dy = eqDeadZone(mouse.y - start.y);
            touch(qValue, touchedQ);
            // Left and down raise Q. The offset is added to the Q read before the loop, so passes
            // do not add up: 15 pixels left leaves 5 after the dead zone and raises the value by
            // 450.
            qValue->editValue(std::clamp(startQ + (dx + dy) * 90, 0, 32767));
            break;
        }
        case DragMode::kGain:
            touch(gainValue, touchedGain);
            gainValue->editValue(yToGainValue(mouse.y));
            // Keeps the Q reference point at the last position, so a later change to Q mode
            // measures from there.
            start = mouse;
            break;
        case DragMode::kFrequency:
            touchFrequency();
            hz->setHzAndNotify(std::min(xToFrequency(mouse.x), nyquistLimit));
            start = mouse;
            break;
        case DragMode::kFrequencyAndGain:
            touchFrequency();
            hz->setHzAndNotify(std::min(xToFrequency(mouse.x), nyquistLimit));
            touch(gainValue, touchedGain);
            gainValue->editValue(yToGainValue(mouse.y));
            start = mouse;
            // Dragging more than the margin outside the view switches the band off, and coming
            // back switches it on again. It takes a second pass in this mode, so a mode change
            // alone does not switch the band.
            if (previous == DragMode::kFrequencyAndGain && onValue && wanted != isOn)
            {
                if (!onBracketOpen)
                {
                    onValue->beginEdit();
                    onBracketOpen = true;
                }
                onValue->editValue(wanted ? 1 : 0);
                isOn = wanted;
            }
            break;
        case DragMode::kNone:
            break;
        }
        previous = mode;
        first = false;
        ControlTracking::idleStep();
    }
    close(frequencyValue, frequencyOpen);
    close(gainValue, gainOpen);
    close(qValue, qOpen);
    // Ends the edit whether it was opened by the click in onMouseDown or by leaving the view
    // during the loop.
    if (onBracketOpen && onValue) onValue->endEdit();
}
