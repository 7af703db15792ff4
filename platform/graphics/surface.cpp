/*
 * Holds a picture as 32-bit premultiplied pixels in a cairo image surface and converts between
 * that form and bytes in A, R, G, B order. A surface either allocates its pixels or wraps memory
 * the caller supplies, and both ways drop the previous surface first. Code that writes pixels of
 * an existing surface flushes before and marks it dirty after, so that pending drawing lands first
 * and the library notices the change. Conversions of whole rows and of single pixels share the
 * same rounding.
 */
#include "platform/graphics/caironative.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace Platform
{

namespace
{

// Adding 127 rounds to the nearest value: 101 at alpha 128 gives 13055 / 255 = 51, where plain
// truncation would give 50. The result never exceeds alpha.
uint8_t premultiplyChannel(uint8_t value, uint8_t alpha)
{
    return static_cast<uint8_t>((value * alpha + 127) / 255);
}

// Undoes premultiplyChannel only approximately: 51 at alpha 128 gives 13069 / 128 = 102, though
// 101 went in. The lower the alpha, the more is lost.
uint8_t unpremultiplyChannel(uint8_t value, uint8_t alpha)
{
    if (alpha == 0) return 0;
    unsigned v = (value * 255u + alpha / 2) / alpha;
    // A value above its alpha would pass 255 and wrap in the cast: 200 at alpha 100 gives 510.
    return static_cast<uint8_t>(std::min(v, 255u));
}

// The conversions of one pixel, inlined into the loops over rows below.
inline uint32_t packNative(uint8_t a, uint8_t r, uint8_t g, uint8_t b, bool premultiplied)
{
    // At alpha 255 the scaling changes nothing, so opaque pixels skip it.
    if (!premultiplied && a != 255)
    {
        r = premultiplyChannel(r, a);
        g = premultiplyChannel(g, a);
        b = premultiplyChannel(b, a);
    }
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

inline void unpackNative(uint32_t native, uint8_t* argb, bool premultiplied)
{
    uint8_t a = uint8_t(native >> 24), r = uint8_t(native >> 16), g = uint8_t(native >> 8),
            b = uint8_t(native);
    if (!premultiplied && a != 255)
    {
        r = unpremultiplyChannel(r, a);
        g = unpremultiplyChannel(g, a);
        b = unpremultiplyChannel(b, a);
    }
    argb[0] = a;
    argb[1] = r;
    argb[2] = g;
    argb[3] = b;
}

} // namespace

double deviceComponent(double component)
{
    // A component is a 16-bit channel x 1/65536; its 8-bit value is the
    // channel's high byte. Handed on as value / 255, the library paints
    // exactly that value.
    double value = std::floor(std::clamp(component, 0.0, 1.0) * 256.0);
    // Component 1.0 gives 256, hence the cap; 0.5 gives 128 and returns 128 / 255.
    return std::min(value, 255.0) / 255.0;
}

uint32_t nativeFromArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b, bool premultiplied)
{
    return packNative(a, r, g, b, premultiplied);
}

void argbFromNative(uint32_t native, uint8_t* argb, bool premultiplied)
{
    unpackNative(native, argb, premultiplied);
}

void argbToNative(const uint8_t* argb, uint32_t* native, int32_t count, bool premultiplied)
{
    for (int32_t i = 0; i < count; ++i, argb += 4)
        native[i] = packNative(argb[0], argb[1], argb[2], argb[3], premultiplied);
}

void nativeToArgb(const uint32_t* native, uint8_t* argb, int32_t count, bool premultiplied)
{
    // Only premultiplied output can take this shortcut, because straight output needs arithmetic
    // on each channel. Other byte orders use the general loop below.
    if constexpr (std::endian::native == std::endian::little)
        if (premultiplied)
        {
            // A, R, G, B from the high byte down: the bytes in reverse order.
            for (int32_t i = 0; i < count; ++i, argb += 4)
            {
                // On a little-endian machine 0x80402010 lies in memory as 10 20 40 80; swapped, it
                // is stored as 80 40 20 10. The memcpy spares argb any alignment requirement.
                const uint32_t bytes = __builtin_bswap32(native[i]);
                std::memcpy(argb, &bytes, 4);
            }
            return;
        }
    for (int32_t i = 0; i < count; ++i, argb += 4)
        unpackNative(native[i], argb, premultiplied);
}

// The source is left empty with a null handle, so its destructor does not destroy the surface a
// second time.
Surface::Surface(Surface&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)), stride(std::exchange(other.stride, 0))
{
}

Surface& Surface::operator=(Surface&& other) noexcept
{
    // Without this check a self-move would destroy the surface it is about to keep.
    if (this != &other)
    {
        release();
        handle = std::exchange(other.handle, nullptr);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        stride = std::exchange(other.stride, 0);
    }
    return *this;
}

Surface::~Surface()
{
    release();
}

bool Surface::create(int32_t newWidth, int32_t newHeight)
{
    // The old surface goes before the size is checked, so a false result always leaves this object
    // empty.
    release();
    if (!Image::fitsLimits(newWidth, newHeight)) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, newWidth, newHeight);
    // The library reports failure through an error surface rather than null, and that object is
    // destroyed like any other.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return false;
    }
    handle = surface;
    width = newWidth;
    height = newHeight;
    stride = cairo_image_surface_get_stride(surface);
    return true;
}

int32_t Surface::strideForWidth(int32_t forWidth)
{
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, forWidth);
    // The library answers -1 for a width it cannot handle; callers see 0 instead.
    return stride > 0 ? stride : 0;
}

// The pixels are used in place, not copied: the caller keeps ownership and must keep them alive
// until this surface is released or replaced. The stride is in bytes and must be a multiple of 4,
// since rows are addressed as 32-bit pixels.
bool Surface::createOver(uint32_t* pixels, int32_t newWidth, int32_t newHeight, int32_t newStride)
{
    release();
    if (!pixels || !Image::fitsLimits(newWidth, newHeight) || newStride < strideForWidth(newWidth) ||
        newStride % 4 != 0)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, newWidth, newHeight, newStride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return false;
    }
    handle = surface;
    width = newWidth;
    height = newHeight;
    stride = newStride;
    return true;
}

void Surface::release()
{
    if (handle) cairo_surface_destroy(static_cast<cairo_surface_t*>(handle));
    // Clearing the handle makes a second release harmless.
    handle = nullptr;
    width = height = stride = 0;
}

// The row number is not checked; the caller keeps it within 0 to height - 1. The pointer lasts
// until the surface is released.
uint32_t* Surface::getRow(int32_t y)
{
    if (!handle) return nullptr;
    unsigned char* data = cairo_image_surface_get_data(static_cast<cairo_surface_t*>(handle));
    return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
}

const uint32_t* Surface::getRow(int32_t y) const
{
    return const_cast<Surface*>(this)->getRow(y);
}

// Outside the surface, or without one, the result is 0. It does not flush, so call flush() first
// if drawing may be pending.
uint32_t Surface::getPixel(int32_t x, int32_t y) const
{
    if (!handle || x < 0 || y < 0 || x >= width || y >= height) return 0;
    return getRow(y)[x];
}

// Alpha stays on top and the colours are divided by it: 0x80330000 becomes 0x80660000.
uint32_t Surface::getStraightPixel(int32_t x, int32_t y) const
{
    uint8_t argb[4];
    argbFromNative(getPixel(x, y), argb, false);
    return (uint32_t(argb[0]) << 24) | (uint32_t(argb[1]) << 16) | (uint32_t(argb[2]) << 8) | argb[3];
}

void Surface::flush()
{
    if (handle) cairo_surface_flush(static_cast<cairo_surface_t*>(handle));
}

void Surface::markDirty()
{
    if (handle) cairo_surface_mark_dirty(static_cast<cairo_surface_t*>(handle));
}

void Surface::fill(uint32_t native)
{
    if (!handle) return;
    flush();
    for (int32_t y = 0; y < height; ++y)
        std::fill_n(getRow(y), width, native);
    markDirty();
}

void Surface::copyArea(const PixelRect& area, int32_t dx, int32_t dy)
{
    if (!handle) return;
    // The source clipped to the surface, then to where its destination lands.
    int32_t left = std::max(area.x, 0), top = std::max(area.y, 0);
    int32_t right = std::min<int64_t>(int64_t(area.x) + area.width, width);
    int32_t bottom = std::min<int64_t>(int64_t(area.y) + area.height, height);
    // With width 100 and dx 10, right becomes 90, so columns 0 to 89 land on 10 to 99; with dx
    // -10, left becomes 10. The 64-bit sums keep extreme offsets from overflowing.
    left = std::max<int64_t>(left, -int64_t(dx));
    top = std::max<int64_t>(top, -int64_t(dy));
    right = std::min<int64_t>(right, int64_t(width) - dx);
    bottom = std::min<int64_t>(bottom, int64_t(height) - dy);
    if (right <= left || bottom <= top) return;
    flush();
    size_t bytes = static_cast<size_t>(right - left) * 4;
    unsigned char* data = cairo_image_surface_get_data(static_cast<cairo_surface_t*>(handle));
    auto row = [data, this](int32_t y)
    { return reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride)); };
    // Equality means the full width without padding, which after the clipping above is possible
    // only with dx 0; so left and dx can be left out.
    if (bytes == size_t(stride))
        // Whole rows lie back to back: one move of them all.
        std::memmove(row(top + dy), row(top), bytes * size_t(bottom - top));
    else if (dy > 0)
        // Rows are visited away from the direction of movement so that no
        // source row is overwritten before it is copied; memmove handles
        // each row.
        for (int32_t y = bottom - 1; y >= top; --y)
            std::memmove(row(y + dy) + left + dx, row(y) + left, bytes);
    else
        for (int32_t y = top; y < bottom; ++y)
            std::memmove(row(y + dy) + left + dx, row(y) + left, bytes);
    markDirty();
}

bool Surface::toImage(Image& image) const
{
    if (!handle || !image.allocate(width, height)) return false;
    // Flushing changes no pixel the caller has drawn, only when it reaches memory, so a const
    // method may do it.
    const_cast<Surface*>(this)->flush();
    for (int32_t y = 0; y < height; ++y)
        nativeToArgb(getRow(y), image.getRow(y), width, false);
    return true;
}

bool Surface::fromImage(const Image& image)
{
    // An empty image returns before create, leaving the present surface untouched; a failing
    // create leaves it empty. The new surface has no pending drawing, so no flush is needed.
    if (image.isEmpty() || !create(image.getWidth(), image.getHeight())) return false;
    for (int32_t y = 0; y < height; ++y)
        argbToNative(image.getRow(y), getRow(y), width, false);
    markDirty();
    return true;
}

void Surface::loadArgb(const uint8_t* argb, int32_t rowBytes, bool premultiplied, bool opaque,
                       const uint8_t* key)
{
    if (!handle || !argb) return;
    flush();
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* in = argb + size_t(y) * size_t(rowBytes);
        uint32_t* out = getRow(y);
        for (int32_t x = 0; x < width; ++x, in += 4)
        {
            // The key is three bytes, R, G, B, compared with the input before any scaling; the
            // pixel's alpha plays no part. A match becomes fully transparent.
            if (key && in[1] == key[0] && in[2] == key[1] && in[3] == key[2])
            {
                out[x] = 0;
                continue;
            }
            const uint8_t a = opaque ? 255 : in[0], r = in[1], g = in[2], b = in[3];
            // A premultiplied channel may not exceed its alpha, so stray input is capped. With
            // opaque set, alpha is 255 and the caps change nothing.
            if (premultiplied)
                out[x] = packNative(a, std::min(r, a), std::min(g, a), std::min(b, a), true);
            else
                out[x] = packNative(a, r, g, b, false);
        }
    }
    markDirty();
}

// argb stands for the top left corner of area, even where that lies off the surface. The output
// stays premultiplied, and bytes for pixels outside the surface are not written.
void Surface::storeArgb(const PixelRect& area, uint8_t* argb, int32_t rowBytes) const
{
    if (!handle || !argb) return;
    const_cast<Surface*>(this)->flush();
    int32_t left = std::max(area.x, 0), top = std::max(area.y, 0);
    int32_t right = std::min(area.x + area.width, width), bottom = std::min(area.y + area.height, height);
    for (int32_t y = top; y < bottom; ++y)
    {
        // With area.x at -2, left is 0 and writing starts 8 bytes into the row, so pixels keep
        // their place within the area.
        uint8_t* out = argb + size_t(y - area.y) * size_t(rowBytes) + size_t(left - area.x) * 4;
        if (right > left) nativeToArgb(getRow(y) + left, out, right - left, true);
    }
}

} // namespace Platform
