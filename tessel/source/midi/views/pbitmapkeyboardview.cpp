/*
 * Lays out, hit-tests and paints a piano keyboard from the images of one bitmap. A key's index
 * gives its kind and its white-key boundary in pixels; spriteRect turns these into the area that
 * getKeyAt tests, while paintKeys computes its own target because a black key's image can be
 * larger than its hit area. setKeyWidth derives the black keys' width and offsets and has to run
 * again when the key width or black shift changes. Mouse moves keep hoverKey, with -1 for none,
 * and invalidate the keys it leaves and enters; a press clears it and hands over to the base
 * class.
 */
#include "midi/views/pbitmapkeyboardview.h"

#include "base/containers/cmbitset.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// 0 is a white key, 1 to 5 are C#, D#, F#, G# and A#; the number less one indexes blackOffsets.
constexpr int32 kBitmapKeyKind[12] = {0, 1, 0, 2, 0, 0, 3, 0, 4, 0, 5, 0};
// A black key has the number of the white key above it, C# the 1 of D, so its position is the
// boundary it straddles.
constexpr int32 kBitmapWhiteIndex[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
// The bitmap's layout: key images along it, state rows across it.
constexpr int32 kBitmapImages = 13;
constexpr int32 kBitmapStates = 6;

// A position in pixels; a skin's spacing or shift can put keys beyond what
// 32 bits hold, which then sit at the far end.
int32 bitmapKeyboardPixel(double position)
{
    constexpr double kFar = 1 << 30;
    // The negated test also catches NaN, whose cast to an integer would be undefined.
    if (!(position > -kFar)) return -(1 << 30);
    if (position > kFar) return 1 << 30;
    return int32(position);
}

bool bitmapKeyboardContains(const Rect& r, const Point& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// An integer attribute of a view element, kept attributes included.
int32 bitmapKeyboardAttribute(FViewNode* node, const char* name, int32 fallback)
{
    const char* text = node->getAttribute(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // Text without a leading number counts as missing; "12px" reads as 12.
    if (end == text) return fallback;
    return int32(std::clamp<long>(number, INT32_MIN, INT32_MAX));
}

} // namespace

PBitmapKeyboardView* PBitmapKeyboardView::createFromAttributes(FViewNode* node, CmBitSet* states,
                                                               CmObject* target, int32 tag)
{
    if (!node) return nullptr;
    const char* name = node->getAttribute("bitmap");
    UBitmap* bitmap = name && *name ? UGuiDescription::getBitmap(name) : nullptr;
    // A bitmap that did not load holds no key images either.
    if (!bitmap || bitmap->getWidth() < kBitmapImages || bitmap->getHeight() < kBitmapImages ||
        bitmap->getWidth() < kBitmapStates || bitmap->getHeight() < kBitmapStates)
        return nullptr;
    const uint16 keyboardStyle = parseStyle(node->getAttribute("style"));
    const URect rect = node->getRect();
    auto* view = new PBitmapKeyboardView(rect, bitmap, keyboardStyle, states, UColor(UColor::kBlack));
    // This has to follow the constructor, which sets the length to half the frame size.
    view->setBlackLength(bitmapKeyboardAttribute(node, "blacklength", 20));
    view->setBlackShift(bitmapKeyboardAttribute(node, "blackshift", 0));
    view->setKeySpacing(bitmapKeyboardAttribute(node, "keyspacing", 0));
    view->setListener(target, tag);
    if (node->getAttach()) view->setAttachment(uint16(node->getAttach()));
    return view;
}

PBitmapKeyboardView::PBitmapKeyboardView(const Rect& frame, UBitmap* bitmap, uint16 keyboardStyle,
                                         CmBitSet* states, const UColor& whiteColor)
    : PKeyboardView(frame, keyboardStyle, states), keyBitmap(bitmap)
{
    if (keyBitmap) keyBitmap->retain();
    setWhiteKeyColor(whiteColor);
    const int32 bw = keyBitmap ? keyBitmap->getWidth() : 0, bh = keyBitmap ? keyBitmap->getHeight() : 0;
    double width = 0;
    if (isHorizontal())
    {
        // Integer division drops spare pixels: a 130 by 240 bitmap gives keys 10 wide and a frame
        // size of 40.
        width = double(bw / kBitmapImages);
        frameSize = bh / kBitmapStates;
    }
    else if (style & kVertical)
    {
        width = double(bh / kBitmapImages);
        frameSize = bw / kBitmapStates;
    }
    blackLength = frameSize / 2;
    setKeyWidth(width);
}

PBitmapKeyboardView::PBitmapKeyboardView(const PBitmapKeyboardView& other)
    : PKeyboardView(other), keyBitmap(other.keyBitmap), blackWidth(other.blackWidth),
      blackLength(other.blackLength), frameSize(other.frameSize), blackShift(other.blackShift),
      keySpacing(other.keySpacing)
{
    for (int32 k = 0; k < 5; ++k)
        blackOffsets[k] = other.blackOffsets[k];
    if (keyBitmap) keyBitmap->retain();
}

PBitmapKeyboardView::~PBitmapKeyboardView()
{
    if (keyBitmap) keyBitmap->releaseRef();
}

// Call this before setBlackLength, whose length it would otherwise replace.
void PBitmapKeyboardView::setFrameSize(int32 size)
{
    frameSize = size;
    blackLength = size / 2;
}

void PBitmapKeyboardView::setBlackLength(int32 length)
{
    blackLength = length;
}

void PBitmapKeyboardView::setBlackShift(int32 shift)
{
    blackShift = shift;
    // With centred black keys the offsets contain the old shift, so they are computed afresh.
    setKeyWidth(keyWidth);
}

void PBitmapKeyboardView::setKeySpacing(int32 spacing)
{
    keySpacing = spacing;
}

void PBitmapKeyboardView::setKeyWidth(double w)
{
    keyWidth = w;
    if (style & kNoBlackOffsets)
    {
        blackWidth = w;
        // Centred on the boundary when the shift is 0: width 20 gives an offset of 10, and a shift
        // of 3 makes it 7.
        for (double& offset : blackOffsets)
            offset = w / 2 - blackShift;
        return;
    }
    // Width 24 gives black keys 14 wide and offsets 9, 5, 11.4, 7 and 2.6. G# is centred, as 7 is
    // half of 14; C# and F# sit lower, D# and A# higher.
    blackWidth = w / 2 + 2;
    // F#, G#, A# spread wider than C#, D#.
    blackOffsets[0] = 3 * w / 8;
    blackOffsets[1] = w / 8 + 2;
    blackOffsets[2] = 3 * w / 8 + w / 10;
    blackOffsets[3] = w / 4 + 1;
    blackOffsets[4] = w / 8 - w / 10 + 2;
}

int32 PBitmapKeyboardView::countKeys() const
{
    return keyStates ? std::min(keyStates->size(), 128) : 0;
}

double PBitmapKeyboardView::positionOf(int32 key) const
{
    // Key 13, a C#, and key 14, a D, both give 7 + 1 = 8 key widths: 192 at width 24 without
    // spacing. The black key then starts at 192 - 9 = 183.
    return double((key / 12) * 7 + kBitmapWhiteIndex[key % 12]) * (keyWidth + keySpacing);
}

Rect PBitmapKeyboardView::spriteRect(double p, int32 kind) const
{
    const double w = keyWidth;
    const double offset = getBlackOffset(kind);
    auto at = bitmapKeyboardPixel;
    if (isHorizontal())
    {
        if (kind == 0) return Rect(at(p), 0, at(p + w), frameSize);
        return Rect(at(p - offset), 0, at(p - offset + blackWidth), blackLength);
    }
    if (!(style & kVertical)) return Rect();
    // Vertical keyboards run upwards, so positions are taken off the height.
    const double H = getHeight();
    if (kind == 0) return Rect(0, at(H - w - p), frameSize, at(H - p + 1));
    const double b = H - p + offset;
    return Rect(0, at(b - blackWidth + 1), blackLength, at(b));
}

bool PBitmapKeyboardView::getKeyRect(int32 key, Rect& out)
{
    if (key < 0 || key >= countKeys()) return false;
    out = spriteRect(positionOf(key), kBitmapKeyKind[key % 12]);
    return true;
}

int32 PBitmapKeyboardView::getKeyAt(const Point& where)
{
    if (!hasOrientation()) return -1;
    const int32 count = countKeys();
    // Black keys are tried first because they lie over the white ones.
    for (int32 key = 0; key < count; ++key)
        if (kBitmapKeyKind[key % 12] != 0 &&
            bitmapKeyboardContains(spriteRect(positionOf(key), kBitmapKeyKind[key % 12]), where))
            return key;
    // In this style the strip as deep as the black keys belongs to them alone, so a point there
    // that missed them hits no key.
    if ((style & kWhitesUnderBlacks) && (isHorizontal() ? where.y : where.x) <= blackLength) return -1;
    for (int32 key = 0; key < count; ++key)
        if (kBitmapKeyKind[key % 12] == 0 && bitmapKeyboardContains(spriteRect(positionOf(key), 0), where))
            return key;
    return -1;
}

void PBitmapKeyboardView::paintKeys(UDrawPort& port, const Rect& update)
{
    if (!hasOrientation() || !keyBitmap)
    {
        PKeyboardView::paintKeys(port, update);
        return;
    }
    port.setBrush(UBrush(whiteKeyColor));
    port.fillRect(update);
    const double w = keyWidth;
    const bool horizontal = isHorizontal();
    const int32 bw = keyBitmap->getWidth(), bh = keyBitmap->getHeight();
    // One key image of the bitmap, whatever the view's key width.
    const int32 image = (horizontal ? bw : bh) / kBitmapImages;
    const int32 state = (horizontal ? bh : bw) / kBitmapStates;
    const int32 length = horizontal ? getWidth() : getHeight();
    const int32 H = getHeight();
    const int32 count = countKeys();
    const Rect visible(0, 0, getWidth(), getHeight());
    // Keys are painted in index order, so D's image lands on the part of C# that reaches past the
    // boundary; what stays visible there depends on the transparency of D's image.
    for (int32 key = 0; key < count; ++key)
    {
        const double p = positionOf(key);
        if (p >= length) break;
        const int32 semitone = key % 12;
        const int32 kind = kBitmapKeyKind[semitone];
        // The last key has no neighbour above it, so this style gives it the thirteenth image,
        // whatever its note.
        const int32 column = (key == count - 1 && (style & kUseTopWhiteNote)) ? 12 : semitone;
        // Rows pair black and white, so a pressed white key is 1 + 4 = 5. Pressed wins over
        // hovered.
        int32 row = kind == 0 ? 1 : 0;
        if (keyStates->getBit(key))
            row += 4;
        else if (key == hoverKey)
            row += 2;
        Rect dst, src;
        if (horizontal)
        {
            // The image is drawn a full key width wide, although the hit area is blackWidth.
            const double start = kind == 0 ? p : p - getBlackOffset(kind);
            dst = Rect(bitmapKeyboardPixel(start), 0, bitmapKeyboardPixel(start + w), frameSize);
            src = Rect(column * image, row * state, (column + 1) * image, (row + 1) * state);
        }
        else
        {
            // Images count from the bottom; a black key's image ends where
            // its hit area ends, one key width tall.
            const double bottom = kind == 0 ? H - p : H - p + getBlackOffset(kind) + 1;
            dst = Rect(0, bitmapKeyboardPixel(bottom - w), frameSize, bitmapKeyboardPixel(bottom));
            // Spare pixels end up at the top: at height 265 images are 20 tall and C spans 245 to
            // 265.
            src = Rect(row * state, bh - image - column * image, (row + 1) * state, bh - column * image);
        }
        if (dst.left < visible.right && dst.right > visible.left && dst.top < visible.bottom &&
            dst.bottom > visible.top && dst.left < update.right && dst.right > update.left &&
            dst.top < update.bottom && dst.bottom > update.top)
            // A transparent copy by the images' own alpha: keying white out
            // would blank the white keys of most skins, and costs a new image
            // of the whole bitmap per key.
            port.drawBitmapRect(keyBitmap, src, dst, UBitmap::kPlain);
    }
}

bool PBitmapKeyboardView::draw(const Rect& update)
{
    UDrawPort port(this);
    paintKeys(port, update);
    return true;
}

void PBitmapKeyboardView::refreshKeys()
{
    UWindow* window = getWindow();
    if (!window) return;
    invalidRect(Rect(0, 0, getWidth(), getHeight()));
    window->updateNow(false);
}

void PBitmapKeyboardView::setHover(int32 key)
{
    const int32 old = hoverKey;
    // Set first, so a repaint of either key finds the new state.
    hoverKey = int16(key);
    invalidateKey(old);
    invalidateKey(key);
}

bool PBitmapKeyboardView::onMouseEnter(const Point& where)
{
    hoverKey = int16(getKeyAt(where));
    invalidateKey(hoverKey);
    return true;
}

bool PBitmapKeyboardView::onMouseMove(const Point& where)
{
    const int32 key = getKeyAt(where);
    if (key == hoverKey) return true;
    UWindowUpdateLock lock(getWindow());
    setHover(key);
    return true;
}

bool PBitmapKeyboardView::onMouseLeave(const Point&)
{
    const int32 old = hoverKey;
    hoverKey = -1;
    invalidateKey(old);
    return true;
}

bool PBitmapKeyboardView::onMouseDown(const Point& where)
{
    // The highlight goes before the base class handles the press and comes back when the mouse
    // next moves over a key. The block ends the update lock before that call.
    if (hoverKey >= 0)
    {
        UWindowUpdateLock lock(getWindow());
        const int32 old = hoverKey;
        hoverKey = -1;
        invalidateKey(old);
    }
    PKeyboardView::onMouseDown(where);
    // Repaints the whole view once the base class is done with the press.
    refreshKeys();
    return true;
}
