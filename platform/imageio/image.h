#pragma once
// A decoded picture as the image reader hands it out and the image writer takes
// it: width, height and 32-bit pixels of four bytes each in the order A, R, G,
// B (straight, not premultiplied alpha), rows from the top, no padding between
// rows. Sizes are checked against fixed limits before any pixel memory is
// allocated, so a file that merely claims huge dimensions costs nothing.
// The class is header-only so that layers which only hold images (bitmaps of
// the framework base) need not link the codecs.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform
{

class Image
{
public:
    // Neither side may exceed this, and width x height may not exceed its square.
    static constexpr int32_t kMaxSide = 16384;
    // A picture whose size its data cannot vouch for (a source that cannot
    // tell its length, or a coding that packs any number of pixels into a few
    // bytes) is held to this many pixels, 64 MiB of memory; no skin nears it.
    static constexpr int64_t kMaxUnprovenPixels = int64_t(4096) * 4096;

    Image() = default;

    // True when width and height are both at least 1 and within the limits.
    static bool fitsLimits(int64_t width, int64_t height)
    {
        if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
        // Both sides are at most 2^14 here, so the product cannot overflow.
        return width * height <= static_cast<int64_t>(kMaxSide) * kMaxSide;
    }

    // Gives the image the size with every pixel 0 (transparent black); false,
    // leaving the image empty, when the size is outside the limits.
    bool allocate(int32_t newWidth, int32_t newHeight)
    {
        clear();
        if (!fitsLimits(newWidth, newHeight)) return false;
        pixels.assign(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight) * 4, 0);
        width = newWidth;
        height = newHeight;
        return true;
    }

    // Empty again, with the pixel memory freed.
    void clear()
    {
        std::vector<uint8_t>().swap(pixels);
        width = 0;
        height = 0;
    }

    bool isEmpty() const { return pixels.empty(); }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getRowBytes() const { return width * 4; }

    uint8_t* getData() { return pixels.data(); }
    const uint8_t* getData() const { return pixels.data(); }
    uint8_t* getRow(int32_t y) { return pixels.data() + static_cast<size_t>(y) * getRowBytes(); }
    const uint8_t* getRow(int32_t y) const { return pixels.data() + static_cast<size_t>(y) * getRowBytes(); }

    // The pixel as 0xAARRGGBB; x and y must lie inside the image.
    uint32_t getPixel(int32_t x, int32_t y) const
    {
        const uint8_t* p = getRow(y) + static_cast<size_t>(x) * 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    void setPixel(int32_t x, int32_t y, uint32_t argb)
    {
        uint8_t* p = getRow(y) + static_cast<size_t>(x) * 4;
        p[0] = uint8_t(argb >> 24);
        p[1] = uint8_t(argb >> 16);
        p[2] = uint8_t(argb >> 8);
        p[3] = uint8_t(argb);
    }

private:
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

} // namespace Platform
