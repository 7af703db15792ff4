#pragma once
// An image surface: 32-bit pixels in the drawing library's own format, one
// native-endian word per pixel holding alpha in the top byte and red, green
// and blue premultiplied by it below. Window back buffers, offscreens and test
// canvases are surfaces. Pictures elsewhere in the program are four bytes per
// pixel in the order A, R, G, B, straight or premultiplied; the conversion
// functions below move pixels between those forms and this one.

#include "platform/imageio/image.h"

#include <cstdint>

namespace Platform
{

// An integer rectangle in pixels: origin and size.
struct PixelRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect& other) const = default;
};

class Surface
{
public:
    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    Surface(Surface&& other) noexcept;
    Surface& operator=(Surface&& other) noexcept;
    ~Surface();

    // A surface of its own memory, every pixel transparent black. False (and
    // no surface) for sizes outside the image limits.
    bool create(int32_t width, int32_t height);
    // A surface over memory that the caller keeps alive for as long as the
    // surface lives; `stride` is in bytes and must suit the pixel format
    // (stride_for_width) or creation fails.
    bool createOver(uint32_t* pixels, int32_t width, int32_t height, int32_t stride);
    // The stride the drawing library wants for a width, in bytes; 0 when none.
    static int32_t strideForWidth(int32_t width);
    void release();

    bool isValid() const { return handle != nullptr; }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getStride() const { return stride; }

    // Direct pixel access. Call flush() before reading pixels that drawing
    // may have touched, and markDirty() after writing them directly.
    uint32_t* getRow(int32_t y);
    const uint32_t* getRow(int32_t y) const;
    // The native word at a point (premultiplied); 0 outside the surface.
    uint32_t getPixel(int32_t x, int32_t y) const;
    // The pixel as straight 0xAARRGGBB.
    uint32_t getStraightPixel(int32_t x, int32_t y) const;
    void flush();
    void markDirty();

    // Sets every pixel to a native word.
    void fill(uint32_t native);
    // Moves the pixels of `area` by (dx, dy) inside the surface, as scrolling
    // does: what lands outside the surface is lost, the pixels left behind
    // keep their old values. `area` is clipped to the surface first.
    void copyArea(const PixelRect& area, int32_t dx, int32_t dy);

    // The pixels as straight A, R, G, B bytes, and back.
    bool toImage(Image& image) const;
    bool fromImage(const Image& image);

    // Pixel buffers of the framework's bitmaps: rows of four-byte A, R, G, B
    // pixels `rowBytes` apart, as large as this surface. `loadArgb` fills the
    // whole surface from one. `premultiplied` says how its colour is stored
    // (a colour byte above its alpha is taken as the alpha, so a pixel the
    // buffer leaves transparent never adds colour); `opaque` reads every
    // alpha as 255; with `key` (red, green, blue) the pixels of that colour
    // become transparent black whatever their alpha.
    void loadArgb(const uint8_t* argb, int32_t rowBytes, bool premultiplied, bool opaque = false,
                  const uint8_t* key = nullptr);
    // Writes `area` of the surface, clipped to it, premultiplied into the
    // buffer at (0, 0); pixels outside the surface are left as they are.
    void storeArgb(const PixelRect& area, uint8_t* argb, int32_t rowBytes) const;

    // The drawing library's object, for the other platform layers only.
    void* getHandle() const { return handle; }

private:
    void* handle = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// Pixel conversions between four-byte A, R, G, B pixels (straight or
// premultiplied colour) and native words. Straight to premultiplied rounds
// to the nearest value; premultiplied to straight rounds as well, so a round
// trip through an opaque pixel is exact.
uint32_t nativeFromArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b, bool premultiplied);
void argbFromNative(uint32_t native, uint8_t* argb, bool premultiplied);
void argbToNative(const uint8_t* argb, uint32_t* native, int32_t count, bool premultiplied);
void nativeToArgb(const uint32_t* native, uint8_t* argb, int32_t count, bool premultiplied);

} // namespace Platform
