/*
 * Paints a piano keyboard and turns clicks and drags into changes of a bit set that other views
 * may share. A click is mapped to a key by its position and sets that key's bit. When the set
 * reports message 1, the view repaints from the bits, so presses made elsewhere show up the same
 * way. Hit testing, key rectangles and painting each work out positions from keyWidth and lowKey,
 * so their formulas must change together, and they line up when lowKey is a C.
 */
#include "midi/views/pkeyboardview.h"

#include "base/containers/cmbitset.h"
#include "gui/controls/utracking.h"
#include "gui/description/fattributesyntax.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utimer.h"
#include "midi/values/midinames.h"
#include "platform/display/eventloop.h"

#include <algorithm>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

constexpr int32 kKind[12] = {0, 1, 0, 2, 0, 0, 3, 0, 4, 0, 5, 0};
// For a black key this is the white key above it, so its position is the boundary between its two
// white neighbours: C# gives 1, the left edge of D.
constexpr int32 kWhiteIndex[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
// Undoes kWhiteIndex for the white keys: white key 4 of an octave is semitone 7, and
// kWhiteIndex[7] is 4.
constexpr int32 kSemitoneOfWhite[7] = {0, 2, 4, 5, 7, 9, 11};

const UWordEntry kKeyboardStyleWords[] = {
    {"horizontal", PKeyboardView::kHorizontal, 0},
    {"vertical", PKeyboardView::kVertical, 0},
    {"toggle", PKeyboardView::kToggle, 0},
    {"textnote", PKeyboardView::kTextNote, 0},
    {"flatappearence", PKeyboardView::kFlatAppearance, 0},
    {"blockform", PKeyboardView::kBlockForm, 0},
    {"sendrangemessages", PKeyboardView::kSendRangeMessages, 0},
    {"noblackoffsets", PKeyboardView::kNoBlackOffsets, 0},
    {"whitesunderblacks", PKeyboardView::kWhitesUnderBlacks, 0},
    {"drawwholekeysonly", PKeyboardView::kDrawWholeKeysOnly, 0},
    {"usetopwhitenote", PKeyboardView::kUseTopWhiteNote, 0},
    {nullptr, 0, 0},
};

// How far a black key reaches below (horizontal: left of) the boundary it
// sits on, in key widths: C# and F# lean to the lower white key, D# and A#
// to the upper one, G# is centred.
double blackOffset(int32 kind)
{
    switch (kind)
    {
    case 1:
    case 3: return 3.0 / 8;
    case 2:
    case 5: return 1.0 / 8;
    default: return 1.0 / 4;
    }
}

bool contains(const Rect& r, const Point& p)
{
    // Right and bottom are exclusive, so a point on the shared edge of two touching rectangles
    // belongs to just one of them.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace

uint16 PKeyboardView::parseStyle(const char* text)
{
    return uint16(parseWords(text, kKeyboardStyleWords));
}

int32 PKeyboardView::keyKind(int32 key)
{
    // The test for negative keys comes first because % keeps the sign in C++, and a negative index
    // would read before the table.
    return key < 0 ? 0 : kKind[key % 12];
}

PKeyboardView::PKeyboardView(const Rect& frame, uint16 keyboardStyle, CmBitSet* states)
    : UView(frame), style(keyboardStyle), flat((keyboardStyle & kFlatAppearance) ? 1 : 0),
      blockForm((keyboardStyle & kBlockForm) ? 1 : 0)
{
    // The scheme's colours must be in place before resetAllKeyColors() below, which copies the
    // white and black colours into the entry of each key.
    if (flat)
        if (UScheme* scheme = UScheme::current())
        {
            scheme->getColor("flatKeyboardBackColor", whiteKeyColor);
            scheme->getColor("flatKeyboardBlackColor", blackKeyColor);
            scheme->getColor("flatKeyboardPressColor", pressedWhiteColor);
        }
    // The returned rectangle is not used; the call is made because it sets contentRect.
    URect size;
    updateSizeRect(size);
    resetAllKeyColors();
    setWantsFocus(true);
    // Either way the view ends up owning one reference, which the destructor gives back: a
    // caller's set is retained, a new one comes with its own.
    if (states)
        states->retain();
    else
        states = new CmBitSet(128);
    keyStates = states;
    keyStates->addDependent(this);
}

// The bit set is shared, not duplicated, so a key pressed in the copy is also pressed in the
// original. The key colours are copied one by one and can differ from then on.
PKeyboardView::PKeyboardView(const PKeyboardView& other)
    : UView(other), style(other.style), hoverKey(other.hoverKey), keyWidth(other.keyWidth),
      keyStates(other.keyStates), listener(other.listener), listenerTag(other.listenerTag), flat(other.flat),
      blockForm(other.blockForm), lowKey(other.lowKey), whiteKeyColor(other.whiteKeyColor),
      pressedWhiteColor(other.pressedWhiteColor), pressedBlackColor(other.pressedBlackColor),
      blackKeyColor(other.blackKeyColor)
{
    for (int32 k = 0; k < 128; ++k)
        keyColors[k] = other.keyColors[k];
    keyStates->retain();
    keyStates->addDependent(this);
}

PKeyboardView::~PKeyboardView()
{
    // Unregister before giving up the reference: the release may destroy the set, and a set that
    // lives on must not send messages to a dead view.
    keyStates->removeDependent(this);
    keyStates->releaseRef();
    setRangeTimer(kRangeStop);
}

URect& PKeyboardView::updateSizeRect(URect& out)
{
    // A frame of 100 by 50 gives the keys (1, 1, 99, 49), or (2, 2, 98, 48) with kFramed, which
    // keeps them clear of the line drawBackground() draws one pixel in.
    const int32 margin = (style & kFramed) ? 2 : 1;
    contentRect = URect(margin, margin, frame.getWidth() - margin, frame.getHeight() - margin);
    out = contentRect;
    return out;
}

int32 PKeyboardView::blackLength() const
{
    // Three fifths of the keyboard's depth, multiplied before dividing so that little is lost to
    // rounding: a height of 48 gives 144 / 5 = 28.
    return isHorizontal() ? (3 * getHeight()) / 5 : (3 * getWidth()) / 5;
}

double PKeyboardView::keyPosition(int32 key) const
{
    // Counts white keys from the C of lowKey's octave. With lowKey 36, key 61 (C#) lies at (5 - 3)
    // * 7 + 1 = 15 key widths, the boundary between C and D.
    return double((key / 12 - lowKey / 12) * 7 + kWhiteIndex[key % 12]) * keyWidth;
}

bool PKeyboardView::getKeyRect(int32 key, Rect& out)
{
    // Clamping keeps the table lookups in range, so a key outside 0..127 yields the rectangle of
    // the nearest end key and the result is still true.
    key = std::clamp(key, 0, 127);
    const double w = keyWidth, x = keyPosition(key);
    const int32 L = blackLength(), W = getWidth(), H = getHeight();
    const int32 kind = kKind[key % 12];
    if (isHorizontal())
    {
        // A white key's rectangle covers just its front part, beyond the black keys, where it has
        // its full width.
        if (kind == 0)
            out = Rect(int32(x + 2), L + 1, int32(x + w - 1), H);
        else
        {
            // A black key is half a key width wide, placed around the boundary x. For C# with w =
            // 16 and x = 16 it runs from 16 - 6 = 10 to 16 + 2 + 1 = 19.
            const double a = blackOffset(kind);
            out = Rect(int32(x - a * w), 0, int32(x + (0.5 - a) * w + 1), L);
        }
        return true;
    }
    // Vertical keys are counted up from the bottom edge while y grows downward, so the position is
    // subtracted from the height.
    const double y = H - x + 1;
    if (kind == 0)
        out = Rect(L + 1, int32(y - (w - 3)), W, int32(y - 1));
    else
    {
        // The bottom is taken from the rounded top rather than from y, so all black keys get the
        // same height wherever they fall, 10 pixels for w = 16.
        const int32 top = int32(y - (blackOffset(kind) * w + 1));
        out = Rect(0, top, L, top + int32(w / 2 + 2));
    }
    return true;
}

int32 PKeyboardView::getKeyAt(const Point& where)
{
    const double w = keyWidth;
    // Without a positive width the division below has no meaning, so the lowest key stands in for
    // any point.
    if (w <= 0) return std::clamp(lowKey, 0, 127);
    // Distance along the keyboard from its low end; the vertical form uses the same H + 1 origin
    // as getKeyRect().
    const double p = isHorizontal() ? where.x : getHeight() - where.y + 1;
    const int32 q = isHorizontal() ? where.y : where.x;
    const int32 i = int32(p / w);
    const int32 octave = i / 7;
    const int32 base = 12 * octave + lowKey;
    // The drawn black keys win in their zone; the white key under the point
    // takes the rest, so a click sounds the key it lands on.
    if (q < blackLength())
        for (int32 o = octave - 1; o <= octave + 1; ++o)
            for (int32 s : {1, 3, 6, 8, 10})
            {
                const int32 key = 12 * o + lowKey + s;
                // Must come before getKeyRect(), which clamps: key 130 would be tested against the
                // rectangle of key 127 and returned as 130.
                if (key < 0 || key > 127) continue;
                Rect r;
                getKeyRect(key, r);
                if (contains(r, where)) return key;
            }
    // Keeps the index within 0..6 for points before the low end, where i is negative: -1 % 7 is
    // -1, and adding 7 gives 6.
    const int32 whiteIndex = ((i % 7) + 7) % 7;
    // With lowKey 36, w = 10 and p = 155, i is 15, octave 2 and base 60; white index 1 adds 2
    // semitones, which gives key 62, a D.
    return std::clamp(kSemitoneOfWhite[whiteIndex] + base, 0, 127);
}

void PKeyboardView::setKeyWidth(double width)
{
    keyWidth = width;
}

void PKeyboardView::fitKeyWidth(int32 count)
{
    // count is a number of white keys, since the black ones take no width of their own: 520 pixels
    // for 52 keys gives 10. A count of zero or less leaves the width as it was.
    if (count > 0) setKeyWidth(double(getWidth()) / count);
}

// Nothing is painted here; the repaint comes through update() once the set reports the change.
// notify governs just the call to the listener, and keys outside 0..127 are ignored without one.
void PKeyboardView::setKeyState(int32 key, bool on, bool notify)
{
    if (key < 0 || key > 127) return;
    if (on)
        keyStates->setBit(key);
    else
        keyStates->clearBit(key);
    if (notify && listener) listener->update(this, 1);
}

bool PKeyboardView::isKeyPressed(int32 key) const
{
    return key >= 0 && key <= 127 && keyStates->getBit(key);
}

bool PKeyboardView::anyPressed() const
{
    return keyStates->countSet(128) > 0;
}

void PKeyboardView::releaseAllKeys()
{
    bool any = false;
    for (int32 k = 0; k < 128; ++k)
        if (keyStates->getBit(k))
        {
            keyStates->clearBit(k);
            any = true;
        }
    if (any && listener) listener->update(this, 1);
}

void PKeyboardView::copyKeyStates(const CmBitSet& states)
{
    *keyStates = states;
    // The contents are assigned into the existing set, not the pointer replaced, so views that
    // share the set go on sharing it. The invalid area reaches one pixel past each edge.
    invalidRect(Rect(-1, -1, getWidth() + 1, getHeight() + 1));
}

void PKeyboardView::setKeyColor(int32 key, const UColor& color)
{
    if (key < 0 || key > 127) return;
    // This colour holds until the key is reset or the view's white or black colour changes, since
    // either change rewrites the whole table.
    keyColors[key] = color;
    if (isVisible()) invalidateKey(key);
}

// Changes the table without repainting; a caller that wants the key redrawn must see to it.
void PKeyboardView::resetKeyColor(int32 key)
{
    if (key < 0 || key > 127) return;
    keyColors[key] = kKind[key % 12] == 0 ? whiteKeyColor : blackKeyColor;
}

void PKeyboardView::resetAllKeyColors()
{
    for (int32 k = 0; k < 128; ++k)
        resetKeyColor(k);
}

void PKeyboardView::setWhiteKeyColor(const UColor& color)
{
    // Setting the same colour again returns early, so colours given to single keys survive; a new
    // colour drops them, those of black keys included.
    if (color == whiteKeyColor) return;
    whiteKeyColor = color;
    resetAllKeyColors();
    if (isVisible()) refreshKeys();
}

void PKeyboardView::setBlackKeyColor(const UColor& color)
{
    if (color == blackKeyColor) return;
    blackKeyColor = color;
    resetAllKeyColors();
    if (isVisible()) refreshKeys();
}

void PKeyboardView::setPressedWhiteColor(const UColor& color)
{
    // The pressed colours are read while painting and are not copied into keyColors, so no table
    // needs resetting, and with no key down nothing on screen changes.
    if (color == pressedWhiteColor) return;
    pressedWhiteColor = color;
    if (isVisible() && anyPressed())
        for (int32 k = 0; k < 128; ++k)
            if (keyStates->getBit(k)) invalidateKey(k);
}

void PKeyboardView::setPressedBlackColor(const UColor& color)
{
    if (color == pressedBlackColor) return;
    pressedBlackColor = color;
    if (isVisible() && anyPressed())
        for (int32 k = 0; k < 128; ++k)
            if (keyStates->getBit(k)) invalidateKey(k);
}

void PKeyboardView::invalidateKey(int32 key)
{
    Rect r;
    if (getKeyRect(key, r)) invalidRect(r);
}

void PKeyboardView::refreshKeys()
{
    redrawRect(Rect(0, 0, getWidth(), getHeight()));
}

void PKeyboardView::update(CmObject* sender, int32 code)
{
    // Messages from any other sender, or with another code, are dropped here and not passed to the
    // base class.
    if (sender == keyStates && code == 1) refreshKeys();
}

bool PKeyboardView::redrawRect(const Rect& r)
{
    if (!isVisible()) return true;
    // While drawing is deferred the area is just marked invalid and gets painted later through
    // draw().
    if (isDeferredDrawing()) return invalidRect(r);
    Rect area = r;
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, getWidth());
    area.bottom = std::min(area.bottom, getHeight());
    // An area wholly outside the view leaves nothing to paint, which counts as success; it also
    // keeps an empty offscreen from being made.
    if (area.left >= area.right || area.top >= area.bottom) return true;
    {
        // Painted offscreen because the background fill goes first and would flicker under the
        // keys. The inner block ends the port's life before the finished area is presented.
        UDrawPort port(this, new UOffscreen(this, area), &area, UBitmap::kPlain);
        paintKeys(port, area);
    }
    presentDrawnArea(area);
    return true;
}

bool PKeyboardView::draw(const Rect& update)
{
    UDrawPort port(this);
    paintKeys(port, update);
    return true;
}

void PKeyboardView::paintKeys(UDrawPort& port, const Rect& update)
{
    // anyPressed() is asked once per paint, so with no key down the loops skip the bit test for
    // each key.
    if (isHorizontal())
        drawHorizontal(port, update, anyPressed());
    else
        drawVertical(port, update, anyPressed());
}

void PKeyboardView::drawHorizontal(UDrawPort& port, const Rect& update, bool pressedShown)
{
    const double w = keyWidth;
    const int32 W = getWidth(), H = getHeight();
    // In block form the black keys are as long as the white ones, so the back strip of a white key
    // spans the full height.
    const int32 L = blockForm ? H : blackLength();
    port.setBrush(UBrush(whiteKeyColor));
    port.fillRect(update);
    port.setPen(UPen(blackKeyColor));
    port.moveTo(Point(0, 0));
    port.lineTo(Point(0, H));
    if (w <= 0) return;
    // x is the left edge of the next white key. Black keys leave it unchanged, so while one is
    // painted x is the boundary it sits on.
    double x = 0;
    const int32 last = std::min(127, lowKey + 126);
    for (int32 key = std::max(lowKey, 0); key <= last && x < W; ++key)
    {
        const int32 semitone = key % 12;
        const bool pressed = pressedShown && keyStates->getBit(key);
        const UColor& fill = keyColors[key];
        if (kKind[semitone] == 0)
        {
            port.setBrush(UBrush(pressed ? pressedWhiteColor : fill));
            port.fillRect(Rect(int32(x + 1), L, int32(x + w + 1), blockForm ? H + 1 : H));
            // The back strip of a white key is narrowed to the gap between its black neighbours.
            // Keys are painted upward, so D comes after C# and would cover its right part if the
            // strip began at x. With w = 16, C# ends at 19 and the strip of D starts at 16 + 2 + 1
            // = 19.
            double from = 0, to = 0;
            switch (semitone)
            {
            case 0:
            case 5:
                from = x + 1;
                to = blockForm ? x + 5 * w / 8 + 2 : x + 5 * w / 8;
                break;
            case 2:
                from = x + w / 8 + 1;
                to = blockForm ? x + 7 * w / 8 : x + 7 * w / 8 + 1;
                break;
            case 4:
                from = blockForm ? x + 3 * w / 8 - 1 : x + 3 * w / 8 + 1;
                to = blockForm ? x + w + 1 : x + w;
                break;
            case 7:
                from = x + w / 8 + 1;
                to = x + 3 * w / 4 + 1;
                break;
            case 9:
                from = x + w / 4 + 1;
                to = x + 7 * w / 8 + 1;
                break;
            default:
                from = x + 3 * w / 8 + 1;
                to = x + w;
                break;
            }
            port.fillRect(Rect(int32(from), 0, int32(to), L + 1));
            // The separator is drawn at the new x, and a black key on that boundary then covers
            // its upper part. Between E and F, and between B and C, it stays whole.
            x += w;
            port.moveTo(Point(int32(x), 0));
            port.lineTo(Point(int32(x), H));
            continue;
        }
        Rect r;
        if (blockForm)
        {
            double from = 0, to = 0;
            switch (semitone)
            {
            case 1:
            case 6:
                from = x - 3 * w / 8 + 1;
                to = x + w / 8 + 1;
                break;
            case 3:
                from = x - w / 8 - 1;
                to = x + 3 * w / 8 - 1;
                break;
            case 8:
                from = x - w / 4;
                to = x + w / 4 + 1;
                break;
            default:
                from = x - w / 8;
                to = x + 3 * w / 8 + 1;
                break;
            }
            // Reaches past the top and bottom edges, so the inset for a pressed key below leaves a
            // rim at the sides alone.
            r = Rect(int32(from), -1, int32(to), L + 2);
        }
        else
        {
            const double a = blackOffset(kKind[semitone]);
            // Same formula as in getKeyRect(), so a click hits exactly the black key that is seen.
            r = Rect(int32(x - a * w), 0, int32(x + (0.5 - a) * w + 1), L);
        }
        port.setBrush(UBrush(fill));
        port.fillRect(r);
        if (pressed)
        {
            port.setBrush(UBrush(pressedBlackColor));
            // One pixel of the key's own colour stays as a rim around the pressed fill.
            port.fillRect(Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
        }
    }
}

void PKeyboardView::drawVertical(UDrawPort& port, const Rect& update, bool pressedShown)
{
    const double w = keyWidth;
    const int32 W = getWidth(), H = getHeight();
    const int32 L = blackLength();
    port.setBrush(UBrush(whiteKeyColor));
    port.fillRect(update);
    port.setPen(UPen(blackKeyColor));
    if (UScheme* scheme = UScheme::current()) port.setFont(scheme->getFont(3));
    if (w <= 0) return;
    // y is the lower edge of the next white key and moves up by w with each one, so even keys
    // outside the update area must be walked through.
    double y = H + 1;
    if (update.bottom + w > y)
    {
        port.moveTo(Point(0, int32(y - 1)));
        port.lineTo(Point(W, int32(y - 1)));
    }
    // A white line under each separator gives the keys a raised look; it is left out when flat,
    // and on white keys, where it would not show.
    const bool highlight = !flat && !(whiteKeyColor == UColor(UColor::kWhite));
    for (int32 key = std::max(lowKey, 0); key <= 127; ++key)
    {
        // Keys go upward, so once y has passed the area's top by more than a key the rest lie
        // outside. With H = 100, w = 10 and an area from 40 to 60, white keys at y = 61 down to 31
        // are painted and the loop ends at 21.
        if (y < update.top - w) break;
        const int32 semitone = key % 12;
        const bool pressed = pressedShown && keyStates->getBit(key);
        const bool shown = update.bottom + w > y;
        if (kKind[semitone] == 0)
        {
            if (shown)
            {
                port.moveTo(Point(0, int32(y - w)));
                port.lineTo(Point(W, int32(y - w)));
                if (highlight)
                {
                    port.setPen(UPen(UColor::kWhite));
                    port.moveTo(Point(0, int32(y - w) + 1));
                    port.lineTo(Point(W, int32(y - w) + 1));
                    port.setPen(UPen(UColor::kBlack));
                }
                const Rect r(L + 1, int32(y - (w - 3)), W, int32(y - 1));
                if (pressed)
                {
                    port.setBrush(UBrush(pressedWhiteColor));
                    port.fillRect(r);
                }
                // Only the Cs are labelled, one name per octave.
                if ((style & kTextNote) && semitone == 0) drawKeyLabel(key, r, port);
            }
            y -= w;
            continue;
        }
        if (!shown) continue;
        const int32 top = int32(y - (blackOffset(kKind[semitone]) * w + 1));
        const Rect r(0, top, L, top + int32(w / 2 + 2));
        port.setBrush(UBrush(keyColors[key]));
        port.fillRect(r);
        if (pressed)
        {
            // The vertical layout has one pressed colour.
            port.setBrush(UBrush(pressedWhiteColor));
            port.fillRect(Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
        }
    }
}

void PKeyboardView::drawKeyLabel(int32 key, const Rect& rect, UDrawPort& port)
{
    Veltraxon::String text;
    Rect r = rect;
    // Above 34 pixels the chosen note name style is used and the text moves two pixels left; a
    // narrower view always uses style 0.
    if (getWidth() > 34)
    {
        formatNoteName(key, MidiNames::getNoteNameStyle(), false, text);
        r.left -= 2;
        r.right -= 2;
    }
    else
        formatNoteName(key, 0, false, text);
    TextMetrics metrics;
    port.getFontMetrics(metrics);
    const int32 spare = r.getHeight() - metrics.height;
    // Names longer than three characters sit lower: with 4 pixels to spare they move down 3,
    // shorter ones 2. Without spare height the top stays put.
    if (spare > 0) r.top += text.length() > 3 ? (3 * spare) / 4 : spare / 2;
    port.setPen(UPen(blackKeyColor));
    port.drawString(text.text16(), r, 2, 0);
}

bool PKeyboardView::drawBackground(const Rect& area)
{
    if (!(style & kFramed)) return true;
    UScheme* scheme = UScheme::current();
    if (!scheme) return true;
    UDrawPort port(this);
    // In the view's frame, around the keys' margin; the plain port draws in
    // and is clipped to the keys' area.
    port.prepare();
    const URect outer(0, 0, frame.getWidth(), frame.getHeight());
    scheme->drawFrame(&port, outer, 0, 0);
    port.setPen(scheme->getPen(6));
    port.drawRect(Rect(1, 1, outer.right - 1, outer.bottom - 1));
    (void)area;
    return true;
}

void PKeyboardView::setRangeTimer(int32 tag)
{
    if (tag == kRangeStop)
    {
        if (rangeTimer) UTimer::destroy(rangeTimer);
        rangeTimer = nullptr;
        return;
    }
    // A running timer keeps the tag it was made with, so a new direction takes effect only after a
    // stop.
    if (!rangeTimer) rangeTimer = new UTimer(listener, tag, 250);
}

bool PKeyboardView::onMouseDown(const Point& where)
{
    if (style & kToggle)
    {
        const int32 key = getKeyAt(where);
        // This class's getKeyAt() never returns a negative key, but it is virtual and an override
        // may.
        if (key >= 0) setKeyState(key, !isKeyPressed(key), true);
        return true;
    }
    ControlTracking::Hold hold(this);
    releaseAllKeys();
    int32 last = -1;
    Point mouse = where;
    URect visible;
    getVisibleRect(visible);
    for (;;)
    {
        // The button is read before the position is handled and tested only at the end, so a click
        // that is already over still presses a key, and the last position of a drag still counts.
        const bool down = ControlTracking::mouseStillDown();
        const int32 key = getKeyAt(mouse);
        if (key != last)
        {
            // The old key goes up and the new one down under one lock. A mouse that stays on the
            // same key causes no messages.
            UWindowUpdateLock lock(getWindow());
            if (last != -1) setKeyState(last, false, true);
            setKeyState(key, true, true);
            last = key;
        }
        if ((style & kSendRangeMessages) && listener)
        {
            const URect size(0, 0, getWidth(), getHeight());
            // Inside the keyboard the tag stays kRangeStop, which ends a running timer. With a
            // width of 200, x = 201 asks for higher keys and x = 200 does not; vertically, above
            // the top means higher.
            int32 tag = kRangeStop;
            if (isHorizontal())
                tag = mouse.x < size.left ? kRangeLower : mouse.x > size.right ? kRangeHigher : kRangeStop;
            else
                tag = mouse.y < size.top ? kRangeHigher : mouse.y > size.bottom ? kRangeLower : kRangeStop;
            setRangeTimer(tag);
        }
        // A mouse exactly on the visible edge is moved one pixel out, so that holding it there
        // scrolls: with visible.right at 300, x = 300 becomes 301.
        Point edge = mouse;
        if (isHorizontal())
        {
            if (edge.x == visible.left) --edge.x;
            if (edge.x == visible.right) ++edge.x;
        }
        else
        {
            if (edge.y == visible.top) --edge.y;
            if (edge.y == visible.bottom) ++edge.y;
        }
        // Scrolling moves the visible part, so its edges are read again for the next pass.
        if (scrollPointIntoView(edge)) getVisibleRect(visible);
        if (!down) break;
        ControlTracking::idleStep();
        // The tracking pass runs no timers; the range timer's ticks must
        // reach the listener while the drag lasts.
        if (rangeTimer)
            if (Platform::EventLoop* loop = UCarbonEventHandler::instance().getEventLoop())
                loop->runOnce(0, [](const Platform::DisplayEvent& event) { UCarbonEventHandler::dispatch(event); });
        mouse = ControlTracking::mouseIn(this);
    }
    {
        UWindowUpdateLock lock(getWindow());
        if (last != -1) setKeyState(last, false, true);
    }
    // Otherwise a timer started outside the keyboard would go on calling the listener after the
    // drag.
    setRangeTimer(kRangeStop);
    return true;
}
