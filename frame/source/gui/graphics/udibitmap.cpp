/*
 * Holds a picture as rows of pixels in ordinary memory and turns them into a platform surface on
 * demand. getBits builds that surface and keeps it until dirty is set, so writing through getPixel
 * or getPixelMemory has to be followed by pixelsModified for the change to show. A fresh buffer is
 * 32-bit, each pixel stored as alpha, red, green, blue, and colours taken from a platform image
 * are multiplied by their alpha. The buffer is null after a failed allocation, so code that walks
 * it has to test for that.
 */
#include "gui/graphics/udibitmap.h"

#include "gui/graphics/udrawdevice.h"
#include "platform/graphics/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CM_IMPLEMENT_CLASS(UDIBitmap, CmObject, 1);

UDIBitmap::UDIBitmap() : UBitmap(UPoint(1, 1)) {}

// The requested depth only decides the opaque flag; allocBits always makes a 32-bit buffer. Asking
// for 24 gives four bytes a pixel and opaque set.
UDIBitmap::UDIBitmap(const UPoint& bitmapSize, int requestedDepth)
    : UBitmap(bitmapSize), opacity(255), opaque(requestedDepth < 32)
{
    allocBits();
}

UDIBitmap::UDIBitmap(const UDIBitmap& other) : UBitmap(UPoint(other.size.x, other.size.y)), opacity(255)
{
    allocBits();
    URect whole(0, 0, size.x, size.y);
    // Equal rectangles starting at x 0 take the row-copy path, so alpha and colour arrive
    // unchanged and no blending takes place.
    drawBitmapInto(const_cast<UDIBitmap*>(&other), whole, whole, kPlain);
    opacity = other.opacity;
}

UDIBitmap::~UDIBitmap()
{
    if (source) source->release();
    freePixels();
    releaseImage();
}

void UDIBitmap::freePixels()
{
    std::free(pixels);
    // Cleared so that a second call, as from allocBits and then the destructor, frees nothing
    // twice.
    pixels = nullptr;
}

void UDIBitmap::setSource(CmObject* object)
{
    // Retained before the old one is released, so setting the same object again cannot destroy it.
    if (object) object->retain();
    if (source) source->release();
    source = object;
}

void UDIBitmap::pixelsModified()
{
    dirty = true;
    changed(1);
}

int32 UDIBitmap::getRowBytes() const
{
    int32 bytes;
    if (depth == 1)
        bytes = size.x / 8;
    else if (depth == 4)
        bytes = (size.x + 1) / 2;
    else
        bytes = (depth / 8) * size.x;
    // Rows are padded to a multiple of 64 bytes: 100 pixels at 32 bits need 400 and take 448. Step
    // from row to row by this value, not by width times pixel size.
    return (bytes + 63) / 64 * 64;
}

void* UDIBitmap::getBits()
{
    // A stale surface must go first, or the next test would hand it out again. dirty is cleared
    // only once the new surface is complete, so a failed attempt leaves it as it was.
    if (dirty) releaseImage();
    if (image) return image.get();
    if (!pixels) return UBitmap::getBits(); // gives this bitmap a cleared buffer, answers null
    auto made = std::make_shared<Platform::Surface>();
    if (!made->create(size.x, size.y)) return nullptr;
    uint8 key[3];
    if (keyColor) keyBytes(*keyColor, key);
    made->loadArgb(pixels, getRowBytes(), true, depth != 32, keyColor ? key : nullptr);
    image = std::move(made);
    dirty = false;
    return image.get();
}

std::shared_ptr<Platform::Surface> UDIBitmap::createPlatformImage()
{
    // Called to bring image up to date. The caller shares ownership, so its surface outlives a
    // later rebuild.
    getBits();
    return image;
}

URect& UDIBitmap::getRect(URect& out)
{
    out = URect(0, 0, size.x, size.y);
    return out;
}

// Replaces the alpha of the whole picture: 0 where the three colour bytes match the key exactly,
// 255 elsewhere. Earlier translucency is lost. premultiply then blackens the keyed pixels and
// marks the buffer as changed.
void UDIBitmap::setKeyColor(const UColor& color)
{
    UBitmap::setKeyColor(color);
    if (depth != 32 || opacity < 0 || opacity > 255 || !pixels) return;
    uint8 key[3];
    keyBytes(color, key);
    for (int32 y = 0; y < size.y; ++y)
        for (int32 x = 0; x < size.x; ++x)
        {
            uint8* p = getPixel(x, y);
            p[0] = (p[1] == key[0] && p[2] == key[1] && p[3] == key[2]) ? 0 : 255;
        }
    premultiply();
}

// Makes every pixel opaque but cannot bring back colours: pixels that setKeyColor had cleared
// return as black.
void UDIBitmap::removeKeyColor()
{
    UBitmap::removeKeyColor();
    if (depth != 32 || !pixels) return;
    for (int32 y = 0; y < size.y; ++y)
        for (int32 x = 0; x < size.x; ++x)
            getPixel(x, y)[0] = 255;
}

bool UDIBitmap::allocBits()
{
    depth = 32;
    // A buffer there is goes first, so that a second allocation cannot leak.
    freePixels();
    dirty = true;
    // The limits are tested before the sizes are multiplied. calloc leaves the picture transparent
    // black; on failure pixels stays null and the bitmap has no buffer.
    if (!Platform::Image::fitsLimits(size.x, size.y)) return false;
    pixels = static_cast<uint8*>(std::calloc(size_t(size.y), size_t(getRowBytes())));
    return pixels != nullptr;
}

bool UDIBitmap::drawBitmapInto(UBitmap* src, const URect& from, const URect& to, int16 mode)
{
    // This path replaces whole rows, alpha included, and does not look at the mode. If this bitmap
    // is 100 wide, the source 80 and the right edge 90, each row copies 80 pixels, or 320 bytes,
    // so both buffers must be 32-bit. Other rectangles go to the base class.
    if (src && src->isA("UDIBitmap") && from == to && from.left == 0)
    {
        // Rows copied as they are, clipped to both buffers.
        auto* other = static_cast<UDIBitmap*>(src);
        if (!pixels || !other->pixels) return true;
        int32 top = std::max(from.top, 0);
        int32 bottom = std::min({from.bottom, size.y, other->size.y});
        int32 right = std::min({from.right, size.x, other->size.x});
        if (right <= 0) return true;
        for (int32 y = top; y < bottom; ++y)
            std::memcpy(getPixel(0, y), other->getPixel(0, y), size_t(right) * 4);
        dirty = true;
        return true;
    }
    return UBitmap::drawBitmapInto(src, from, to, mode);
}

void UDIBitmap::fill(const UColor& color)
{
    if (depth != 32)
    {
        UBitmap::fill(color);
        return;
    }
    uint8 rgb[3];
    keyBytes(color, rgb);
    if (pixels)
        for (int32 y = 0; y < size.y; ++y)
            for (int32 x = 0; x < size.x; ++x)
            {
                uint8* p = getPixel(x, y);
                // Filling makes the picture opaque, whatever alpha it had before.
                p[0] = 255;
                p[1] = rgb[0];
                p[2] = rgb[1];
                p[3] = rgb[2];
            }
    pixelsModified();
}

UBitmap* UDIBitmap::copyRect(const URect& r)
{
    if (depth < 8) return UBitmap::copyRect(r);
    URect clipped = r;
    // The rectangle is cut to the picture, so the copy can be smaller than asked for; nothing in
    // common gives null.
    if (!clipped.bound(URect(0, 0, size.x, size.y)) || !pixels) return nullptr;
    auto* copy = new UDIBitmap(UPoint(clipped.getWidth(), clipped.getHeight()), depth);
    if (!copy->pixels)
    {
        copy->release();
        return nullptr;
    }
    for (int32 y = 0; y < clipped.getHeight(); ++y)
        std::memcpy(copy->getPixel(0, y), getPixel(clipped.left, clipped.top + y),
                    size_t(clipped.getWidth()) * 4);
    copy->opacity = opacity;
    // Applied after the pixels are in place, as it rewrites their alpha from their colours.
    if (keyColor) copy->setKeyColor(*keyColor);
    return copy;
}

bool UDIBitmap::draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode)
{
    // The disabled modes are taken out first, so they are drawn the same way whatever the opacity
    // is.
    if (mode == kDisabled || mode == kDisabledTint)
        return drawDisabled(device, src, dst, mode == kDisabledTint);
    // The opacity is the alpha of the drawing; the mode still says how, so
    // that mode 3 keys out white on a translucent picture as on any other.
    if (opacity >= 0 && opacity <= 255) return drawImage(device, src, dst, uint8(opacity), mode);
    if (!getBits())
    {
        device.setPenColor(UColor::kBlack);
        device.drawRect(dst);
        return true;
    }
    return drawImage(device, src, dst, 255, mode);
}

uint8* UDIBitmap::getPixelMemory(int32& rowBytes)
{
    rowBytes = pixels ? getRowBytes() : 0;
    return pixels;
}

bool UDIBitmap::setFromPlatformImage(const Platform::Image& picture)
{
    // The old picture goes before the new one is checked, so a false result leaves the bitmap
    // without pixels but with the new size.
    freePixels();
    releaseImage();
    size = UPoint(picture.getWidth(), picture.getHeight());
    if (picture.isEmpty() || !allocBits()) return false;
    for (int32 y = 0; y < size.y; ++y)
    {
        const uint8* in = picture.getRow(y);
        uint8* out = getPixel(0, y);
        for (int32 x = 0; x < size.x; ++x, in += 4, out += 4)
        {
            uint8 a = in[0];
            out[0] = a;
            for (int c = 1; c < 4; ++c)
                out[c] = a == 255 ? in[c] : uint8((in[c] * a + 127) / 255);
        }
    }
    pixelsModified();
    return true;
}

bool UDIBitmap::setFromImage(Platform::Image& picture)
{
    // The caller's picture is cleared only after a successful copy; on failure it keeps its
    // pixels.
    if (picture.isEmpty() || !setFromPlatformImage(picture)) return false;
    picture.clear();
    return true;
}

std::unique_ptr<Platform::Image> UDIBitmap::createImage()
{
    return createStraightImage();
}

std::unique_ptr<Platform::Image> UDIBitmap::createStraightImage() const
{
    if (!pixels) return nullptr;
    auto copy = std::make_unique<Platform::Image>();
    if (!copy->allocate(size.x, size.y)) return nullptr;
    for (int32 y = 0; y < size.y; ++y)
    {
        const uint8* in = getPixel(0, y);
        uint8* out = copy->getRow(y);
        for (int32 x = 0; x < size.x; ++x, in += 4, out += 4)
        {
            // Undoes the multiplication. 100 at alpha 128 gives (25500 + 64) / 128 = 199, so a 200
            // that went in can come back one lower. Alpha 0 is copied as it is, which avoids
            // dividing by zero, and the cap holds colours brighter than their alpha.
            uint8 a = in[0];
            out[0] = a;
            for (int c = 1; c < 4; ++c)
                out[c] = a == 255 || a == 0 ? in[c] : uint8(std::min(255, (in[c] * 255 + a / 2) / a));
        }
    }
    return copy;
}

// The old picture is thrown away, not converted: the buffer starts again at zero with the row size
// of the new depth.
bool UDIBitmap::setDepth(int newDepth)
{
    depth = newDepth;
    freePixels();
    dirty = true;
    if (!Platform::Image::fitsLimits(size.x, size.y)) return false;
    pixels = static_cast<uint8*>(std::calloc(size_t(size.y), size_t(getRowBytes())));
    return pixels != nullptr;
}

// Writes the alpha byte alone. Colours already multiplied by the old alpha are not adjusted.
void UDIBitmap::setAlpha(uint8 alpha)
{
    if (depth == 32 && pixels)
        for (int32 y = 0; y < size.y; ++y)
            for (int32 x = 0; x < size.x; ++x)
                getPixel(x, y)[0] = alpha;
    pixelsModified();
}

void UDIBitmap::premultiply()
{
    if (pixels)
        for (int32 y = 0; y < size.y; ++y)
            for (int32 x = 0; x < size.x; ++x)
            {
                uint8* p = getPixel(x, y);
                // The shift divides by 256, so 200 at alpha 128 gives 100. Alpha 255 is left out
                // because 255 would otherwise drop to 254. Running this twice darkens translucent
                // pixels twice.
                if (p[0] == 0)
                    p[1] = p[2] = p[3] = 0;
                else if (p[0] < 255)
                    for (int c = 1; c < 4; ++c)
                        p[c] = uint8((p[c] * p[0]) >> 8);
            }
    pixelsModified();
}

void UDIBitmap::unpremultiply()
{
    if (pixels)
        for (int32 y = 0; y < size.y; ++y)
            for (int32 x = 0; x < size.x; ++x)
            {
                uint8* p = getPixel(x, y);
                // Alpha 0 would divide by zero, and opaque pixels were never scaled.
                if (p[0] == 0 || p[0] == 255) continue;
                // A colour byte equal to its alpha would give 256: kept at 255.
                for (int c = 1; c < 4; ++c)
                    p[c] = uint8(std::min(255, (p[c] * 256) / p[0]));
            }
    pixelsModified();
}

namespace
{

// The weights add up to 1. The divisors in tintToLuminance are sums of two of them (0.651 green
// and blue, 0.463 red and blue, 0.886 red and green), so they must change together.
constexpr double kWeight[3] = {0.349, 0.537, 0.114};

double clampExcess(double& value, bool& clamped)
{
    if (value < 0.0 || value > 1.0)
    {
        double bound = value < 0.0 ? 0.0 : 1.0;
        // The excess keeps its sign: a value of 1.25 returns 0.25 and -0.25 returns -0.25, so a
        // shortfall is taken from the other channels.
        double excess = value - bound;
        value = bound;
        clamped = true;
        return excess;
    }
    return 0.0;
}

// The tint moved to the luminance of (r, g, b), all 0..1; what a channel
// cannot take is handed to the others by their weights.
void tintToLuminance(const double tint[3], double tintLuminance, const double rgb[3], double out[3])
{
    const double wr = kWeight[0], wg = kWeight[1], wb = kWeight[2];
    double l = wr * rgb[0] + wg * rgb[1] + wb * rgb[2];
    double v[3];
    // Scaling the whole tint by one factor keeps its hue and gives it the pixel's luminance l,
    // before any channel is cut to 0..1.
    for (int k = 0; k < 3; ++k)
        v[k] = tintLuminance > 0.0 ? tint[k] * l / tintLuminance : l; // a black tint: plain grey
    bool clamped[3] = {false, false, false};
    double part[3] = {0.0, 0.0, 0.0}; // luminance for the second pass

    // First pass.
    if (double e = clampExcess(v[0], clamped[0]) * wr; clamped[0])
    {
        // A pure red tint on a mid grey (l = 0.5) needs red 0.5 / 0.349 = 1.433. Red stops at 1,
        // the excess carries 0.151 of luminance, and green and blue each rise by 0.151 / 0.651 =
        // 0.232. The result again has luminance 0.349 + 0.151 = 0.5.
        v[1] += e * (wg / 0.651) / wg;
        v[2] += e * (wb / 0.651) / wb;
    }
    if (double e = clampExcess(v[1], clamped[1]) * wg; clamped[1])
    {
        // A channel that is already cut takes nothing more, so blue gets the whole rest. Otherwise
        // red's share waits in part[0], because its turn in this pass is over.
        if (clamped[0])
            v[2] += e / wb;
        else
        {
            v[2] += e * (wb / 0.463) / wb;
            part[0] += e * (wr / 0.463);
        }
    }
    if (double e = clampExcess(v[2], clamped[2]) * wb; clamped[2])
    {
        if (!clamped[0] && !clamped[1])
        {
            part[0] += e * (wr / 0.886);
            part[1] += e * (wg / 0.886);
        }
        else if (!clamped[0])
            part[0] += e;
        else if (!clamped[1])
            part[1] += e;
    }

    // Second pass.
    if (part[0] != 0.0)
    {
        // part holds luminance; dividing by the weight turns it back into a channel value. If red
        // overflows again, the rest moves on to channels not yet cut.
        v[0] += part[0] / wr;
        bool again = false;
        double e = clampExcess(v[0], again) * wr;
        if (again)
        {
            if (!clamped[1] && !clamped[2])
            {
                part[1] += e * (wg / 0.651);
                part[2] += e * (wb / 0.651);
            }
            else if (!clamped[1])
                part[1] += e;
            else if (!clamped[2])
                part[2] += e;
        }
    }
    if (part[1] != 0.0)
    {
        v[1] += part[1] / wg;
        bool again = false;
        double e = clampExcess(v[1], again) * wg;
        if (again && !clamped[2]) part[2] += e;
    }
    if (part[2] != 0.0)
    {
        v[2] += part[2] / wb;
        // Blue comes last, so what it cannot take is dropped.
        v[2] = std::clamp(v[2], 0.0, 1.0);
    }
    for (int k = 0; k < 3; ++k)
        out[k] = v[k];
}

} // namespace

void UDIBitmap::colorize(const UColor& tintColor, int percent)
{
    if (depth != 32 || !pixels) return;
    // The modulo keeps 0 to 100 as they are and takes 101 back to 0.
    double amount = double(percent % 101) / 100.0;
    uint8 t8[3];
    keyBytes(tintColor, t8);
    double tint[3] = {t8[0] / 255.0, t8[1] / 255.0, t8[2] / 255.0};
    double tintLuminance = kWeight[0] * tint[0] + kWeight[1] * tint[1] + kWeight[2] * tint[2];
    for (int32 y = 0; y < size.y; ++y)
        for (int32 x = 0; x < size.x; ++x)
        {
            uint8* p = getPixel(x, y);
            double rgb[3] = {p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
            double target[3];
            tintToLuminance(tint, tintLuminance, rgb, target);
            for (int k = 0; k < 3; ++k)
            {
                // Blends each colour byte towards its target and leaves alpha alone: at 50 percent
                // a byte of 100 with target 1.0 gives floor(50 + 127.5) = 177.
                double v = std::floor(p[k + 1] * (1.0 - amount) + target[k] * amount * 255.0);
                p[k + 1] = uint8(std::clamp(v, 0.0, 255.0));
            }
            if (p[3] == 0) p[3] = 1;
        }
}

// Quarter turn to the left: in a 3 x 2 source the top right pixel (2, 0) lands at (0, 0). The
// target needs at least the swapped size and is otherwise left untouched. Pixels are copied as
// four bytes, so both sides must be 32-bit and src a different bitmap.
void UDIBitmap::rotateLeftFrom(UDIBitmap* src)
{
    if (!src || !src->pixels || !pixels) return;
    int32 w = src->size.x, h = src->size.y;
    if (size.x < h || size.y < w) return;
    for (int32 x = 0; x < w; ++x)
        for (int32 y = 0; y < h; ++y)
            std::memcpy(getPixel(y, w - 1 - x), src->getPixel(x, y), 4);
}

void UDIBitmap::rotateHalfFrom(UDIBitmap* src)
{
    if (!src || !src->pixels || !pixels) return;
    int32 w = src->size.x, h = src->size.y;
    if (size.x < w || size.y < h) return;
    // Both coordinates are mirrored, so (0, 0) lands at (w - 1, h - 1).
    for (int32 x = 0; x < w; ++x)
        for (int32 y = 0; y < h; ++y)
            std::memcpy(getPixel(w - 1 - x, h - 1 - y), src->getPixel(x, y), 4);
}

void UDIBitmap::rotateRightFrom(UDIBitmap* src)
{
    if (!src || !src->pixels || !pixels) return;
    int32 w = src->size.x, h = src->size.y;
    if (size.x < h || size.y < w) return;
    // Quarter turn to the right: the first source row becomes the last of the h columns, read
    // downwards.
    for (int32 x = 0; x < w; ++x)
        for (int32 y = 0; y < h; ++y)
            std::memcpy(getPixel(h - 1 - y, x), src->getPixel(x, y), 4);
}

namespace
{

// Bytes a pixel of the depths the pixel work knows; 0 for any other.
int pixelBytes(int32 depth)
{
    return depth == 32 ? 4 : depth == 24 ? 3 : depth == 8 ? 1 : 0;
}

} // namespace

void UDIBitmap::rotateFrom(UDIBitmap* src, float angle)
{
    if (!src || !src->pixels || !pixels) return;
    // Each pixel is read in the source's layout and written in this one's:
    // 24 bits hold R, G, B, 32 bits A, R, G, B. Layouts that cannot be
    // converted (8 bits against the others) copy nothing.
    const int in = pixelBytes(src->depth), out = pixelBytes(depth);
    if (in == 0 || out == 0 || (in != out && (in == 1 || out == 1))) return;
    float c = std::cos(angle), s = std::sin(angle);
    int32 w = src->size.x, h = src->size.y;
    int32 cx = size.x / 2, cy = size.y / 2, sx = w / 2, sy = h / 2;
    const size_t rowBytes = size_t(getRowBytes()), sourceRowBytes = size_t(src->getRowBytes());
    // Walks the target and looks up the source pixel for each place, turning backwards, so the
    // result has no holes. The angle is in radians; at a quarter turn what lay above the source's
    // centre appears to the right of this one's. Places that fall outside the source keep what
    // they held.
    for (int32 y = 0; y < size.y; ++y)
        for (int32 x = 0; x < size.x; ++x)
        {
            float dx = float(x - cx), dy = float(y - cy);
            int32 u = int32(std::trunc(double(c * dx + s * dy + float(sx)) + 0.5));
            int32 v = int32(std::trunc(double(c * dy - s * dx + float(sy)) + 0.5));
            if (u < 0 || u >= w || v < 0 || v >= h) continue;
            uint8* to = pixels + size_t(y) * rowBytes + size_t(x) * size_t(out);
            const uint8* from = src->pixels + size_t(v) * sourceRowBytes + size_t(u) * size_t(in);
            if (in == out)
                std::memcpy(to, from, size_t(out));
            else if (out == 3)
                std::memcpy(to, from + 1, 3); // the colour without its alpha
            else
            {
                to[0] = 255; // a 24-bit picture is opaque
                std::memcpy(to + 1, from, 3);
            }
        }
}

void UDIBitmap::scaleRect(UDIBitmap* dst, UDIBitmap* src, URect* from)
{
    // The pixel size comes from the source alone, so the target must have the same layout.
    int n = src->depth == 24 ? 3 : src->depth == 32 ? 4 : 0;
    if (n == 0 || !src->pixels || !dst->pixels) return;
    URect area(0, 0, src->size.x - 1, src->size.y - 1); // inclusive
    if (from)
    {
        URect clipped = *from;
        clipped.bound(area);
        if (!clipped.isEmpty()) area = clipped;
    }
    int32 W = dst->size.x, H = dst->size.y;
    float sw = float(area.right - area.left), sh = float(area.bottom - area.top);
    float dw = float(W - 1), dh = float(H - 1);
    // Reducing uses the ratio of pixel counts and starts half a step in: 100 to 50 has step 2 and
    // start 0.5, so output 0 averages pixels 0 and 1. Enlarging uses the distance between first
    // and last pixel: 2 to 3 has step 0.5 and reads 0, 0.5 and 1.
    float fx = (sw + 1) / (dw + 1), fy = (sh + 1) / (dh + 1);
    float rx = sw / dw, ry = sh / dh;
    bool reduceX = rx > 1, reduceY = ry > 1;
    float stepX = reduceX ? fx : rx, startX = reduceX ? (fx - 1) * 0.5f : 0.0f;
    float stepY = reduceY ? fy : ry, startY = reduceY ? (fy - 1) * 0.5f : 0.0f;
    int32 firstRow = 0, rows = H - 1, firstCol = 0, cols = W - 1;
    if (stepX >= stepY)
    {
        // The larger step rules both axes, which keeps the proportions, and the shorter side is
        // centred. For 100 x 50 into 50 x 50, stepX is 2 and t is 49 / 2 = 24.5, so rows 13 to 36
        // are written. stepY becomes 50 / 24, about 2.083. The rows above and below are not
        // touched.
        double t = sh / stepX;
        firstRow = int32(std::ceil((dh - t) * 0.5 + 1e-7));
        int32 lastRow = int32(std::floor((t + dh) * 0.5));
        rows = lastRow - firstRow;
        double q = reduceX ? (sh + 1) / double(rows + 1) : (rows > 0 ? sh / double(rows) : 0.0);
        stepY = float(std::floor(1e6 * q) / 1e6);
    }
    else
    {
        double t = sw / stepY;
        firstCol = int32(std::ceil((dw - t) * 0.5 + 1e-7));
        int32 lastCol = int32(std::floor((t + dw) * 0.5));
        cols = lastCol - firstCol;
        double q = reduceY ? (sw + 1) / double(cols + 1) : (cols > 0 ? sw / double(cols) : 0.0);
        stepX = float(std::floor(1e6 * q) / 1e6);
    }
    int32 lastX = area.right - area.left, lastY = area.bottom - area.top;
    int32 srcStride = src->getRowBytes(), dstStride = dst->getRowBytes();
    for (int32 j = 0; j <= rows; ++j)
    {
        int32 outY = firstRow + j;
        if (outY < 0 || outY >= H) continue;
        float py = startY + stepY * float(j);
        // Both neighbours are held inside the area, so at the far edge the last pixel stands in
        // for the one beyond it.
        int32 y0 = std::min(int32(std::floor(py)), lastY);
        int32 y1 = std::min(int32(std::ceil(py)), lastY);
        float wy = py - float(y0);
        const uint8* row0 = src->pixels + size_t(area.top + y0) * size_t(srcStride);
        const uint8* row1 = src->pixels + size_t(area.top + y1) * size_t(srcStride);
        for (int32 i = 0; i <= cols; ++i)
        {
            int32 outX = firstCol + i;
            if (outX < 0 || outX >= W) continue;
            float px = startX + stepX * float(i);
            int32 x0 = std::min(int32(std::floor(px)), lastX);
            int32 x1 = std::min(int32(std::ceil(px)), lastX);
            float wx = px - float(x0);
            const uint8* p00 = row0 + size_t(area.left + x0) * size_t(n);
            const uint8* p10 = row0 + size_t(area.left + x1) * size_t(n);
            const uint8* p01 = row1 + size_t(area.left + x0) * size_t(n);
            const uint8* p11 = row1 + size_t(area.left + x1) * size_t(n);
            uint8* out = dst->pixels + size_t(outY) * size_t(dstStride) + size_t(outX) * size_t(n);
            for (int b = 0; b < n; ++b)
                out[b] = uint8(std::floor(((p00[b] * (1 - wx) + p10[b] * wx) * (1 - wy)) +
                                          ((p01[b] * (1 - wx) + p11[b] * wx) * wy)));
        }
    }
}

void UDIBitmap::scaleFrom(UDIBitmap* src, bool smooth, URect* from)
{
    if (!src) return;
    URect whole(0, 0, src->size.x, src->size.y);
    URect r = from ? *from : whole;
    if (size.x <= 1 || size.y <= 1 || r.getWidth() <= 1 || r.getHeight() <= 1) return;
    URect clipped = r;
    if (!clipped.bound(whole)) return;
    int32 hw = int32(std::ceil(r.getWidth() * 0.5)), hh = int32(std::ceil(r.getHeight() * 0.5));
    // The blend reads only two pixels along each axis, so a reduction to half or less would skip
    // some. The source is halved first, again and again: 400 to 90 goes through 200 and 100 before
    // the final step.
    if (smooth && (size.x <= hw || size.y <= hh))
    {
        auto* half = new UDIBitmap(UPoint(hw, hh), src->depth);
        // The constructor made the buffer 32-bit; taking over the source's depth makes both
        // layouts match for scaleRect. A 24-bit row fits in the larger buffer.
        half->depth = src->depth;
        URect part = r;
        scaleRect(half, src, from ? &part : nullptr);
        URect halfRect(0, 0, hw, hh);
        scaleFrom(half, true, &halfRect);
        half->release();
        return;
    }
    // scaleRect leaves the margins of a centred picture alone; on a 32-bit bitmap this makes them
    // transparent.
    setAlpha(0);
    URect part = r;
    scaleRect(this, src, from ? &part : nullptr);
}

void UDIBitmap::getOpaqueBounds(URect& r, float threshold)
{
    // Thresholds of 1 and below find nothing (and 0 would divide by zero).
    if (!(threshold > 1.0f) || !pixels) return;
    // A threshold of 2 gives 127, so pixels with alpha 128 and above count.
    int32 cutoff = std::clamp(int32(std::trunc(255.0f / threshold)), 0, 255);
    int32 top = std::max(r.top, 0), bottom = std::min(r.bottom, size.y);
    int32 left = std::max(r.left, 0), right = std::min(r.right, size.x);
    // Start values that any hit replaces; with no hit the maxima stay at -1 and the last test
    // fails.
    int32 minX = right, minY = bottom, maxX = -1, maxY = -1;
    for (int32 y = top; y < bottom; ++y)
        for (int32 x = left; x < right; ++x)
            if (getPixel(x, y)[0] > cutoff)
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // The right and bottom edges are exclusive, hence the + 1. r is left as it was when nothing is
    // found or the hits span just one column or one row.
    if (maxX > minX && maxY > minY) r = URect(minX, minY, maxX + 1, maxY + 1);
}
