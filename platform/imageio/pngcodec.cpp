// PNG through libpng. libpng reports errors by longjmp to the point set in the
// functions marked "jump target" below; those functions and every callback the
// library calls hold only plain data, and all C++ objects (the pixel buffer,
// the row table) live in their callers, so no destructor is ever skipped.

#include "platform/imageio/imagecodecs.h"

#include <png.h>

#include <csetjmp>

namespace Platform::ImageCodecs
{

namespace
{

struct PngContext
{
    ImageByteSource* source = nullptr;
    ImageByteSink* sink = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int channels = 0;
};

// Deflate packs at most 258 bytes into one 2-bit length-and-distance pair.
constexpr uint64_t kDeflateMostRatio = 1032;

[[noreturn]] void onError(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep data, size_t length)
{
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    size_t done = 0;
    while (done < length)
    {
        int64_t n = context->source->getBytes(data + done, static_cast<int64_t>(length - done));
        if (n <= 0 || static_cast<uint64_t>(n) > length - done) png_error(png, "read");
        done += static_cast<size_t>(n);
    }
}

void writeBytes(png_structp png, png_bytep data, size_t length)
{
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (context->sink->putBytes(data, static_cast<int64_t>(length)) != static_cast<int64_t>(length))
        png_error(png, "write");
}

void flushBytes(png_structp) {}

// Jump target: reads up to the image data and takes the header's values.
bool readHeader(PngContext& c)
{
    if (setjmp(png_jmpbuf(c.png))) return false;
    png_set_user_limits(c.png, Image::kMaxSide, Image::kMaxSide);
    png_set_read_fn(c.png, &c, readBytes);
    png_read_info(c.png, c.info);
    int interlace = 0;
    png_get_IHDR(c.png, c.info, &c.width, &c.height, &c.bitDepth, &c.colorType, &interlace, nullptr, nullptr);
    c.channels = png_get_channels(c.png, c.info);
    return true;
}

// Whether the rest of the source can hold the rows the header claims: every
// row has a filter byte and its packed samples (interlacing only adds bytes),
// and no deflate stream expands beyond its ratio. A header that claims more
// is forged or cut off, and is refused before its pixels are allocated.
bool sourceCanHoldRows(const PngContext& c)
{
    int64_t left = c.source->bytesLeft();
    if (left < 0)
        return static_cast<int64_t>(c.width) * static_cast<int64_t>(c.height) <= Image::kMaxUnprovenPixels;
    uint64_t bitsPerPixel = static_cast<uint64_t>(c.channels) * static_cast<uint64_t>(c.bitDepth);
    uint64_t rowBytes = 1 + (static_cast<uint64_t>(c.width) * bitsPerPixel + 7) / 8;
    return static_cast<uint64_t>(c.height) * rowBytes <=
           (static_cast<uint64_t>(left) + 1) * kDeflateMostRatio;
}

// Jump target: decodes every row as 8-bit R,G,B,A into `rows`, then reads the
// chunks up to the end of the file.
bool readRows(PngContext& c, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(c.png))) return false;
    bool transparency = png_get_valid(c.png, c.info, PNG_INFO_tRNS) != 0;
    if (c.colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(c.png);
    if (c.colorType == PNG_COLOR_TYPE_GRAY && c.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(c.png);
    if (transparency) png_set_tRNS_to_alpha(c.png);
    if (c.bitDepth == 16) png_set_scale_16(c.png);
    if (!(c.colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(c.png);
    if (!(c.colorType & PNG_COLOR_MASK_ALPHA) && !transparency)
        png_set_add_alpha(c.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(c.png);
    png_read_update_info(c.png, c.info);
    if (png_get_rowbytes(c.png, c.info) != static_cast<size_t>(c.width) * 4) return false;
    png_read_image(c.png, rows);
    png_read_end(c.png, nullptr);
    return true;
}

// Jump target: writes the header, the rows (given as A,R,G,B) and the end.
bool writeAll(PngContext& c, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(c.png))) return false;
    png_set_write_fn(c.png, &c, writeBytes, flushBytes);
    png_set_IHDR(c.png, c.info, c.width, c.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(c.png, c.info);
    png_set_swap_alpha(c.png);
    png_write_image(c.png, rows);
    png_write_end(c.png, c.info);
    return true;
}

} // namespace

bool readPng(ImageByteSource& source, Image& image)
{
    PngContext c;
    c.source = &source;
    c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, onError, onWarning);
    if (!c.png) return false;
    c.info = png_create_info_struct(c.png);
    bool ok = c.info && readHeader(c) && sourceCanHoldRows(c) &&
              image.allocate(static_cast<int32_t>(c.width), static_cast<int32_t>(c.height));
    if (ok)
    {
        std::vector<png_bytep> rows(c.height);
        for (png_uint_32 y = 0; y < c.height; ++y)
            rows[y] = image.getRow(static_cast<int32_t>(y));
        ok = readRows(c, rows.data());
    }
    png_destroy_read_struct(&c.png, c.info ? &c.info : nullptr, nullptr);
    if (!ok)
    {
        image.clear();
        return false;
    }
    // R,G,B,A to A,R,G,B.
    uint8_t* p = image.getData();
    uint8_t* end = p + static_cast<size_t>(image.getRowBytes()) * image.getHeight();
    for (; p < end; p += 4)
    {
        uint8_t alpha = p[3];
        p[3] = p[2];
        p[2] = p[1];
        p[1] = p[0];
        p[0] = alpha;
    }
    return true;
}

bool writePng(const Image& image, ImageByteSink& sink)
{
    if (image.isEmpty()) return false;
    PngContext c;
    c.sink = &sink;
    c.width = static_cast<png_uint_32>(image.getWidth());
    c.height = static_cast<png_uint_32>(image.getHeight());
    c.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c, onError, onWarning);
    if (!c.png) return false;
    c.info = png_create_info_struct(c.png);
    bool ok = false;
    if (c.info)
    {
        // libpng copies each row before transforming it, so the pixels stay untouched.
        std::vector<png_bytep> rows(c.height);
        for (png_uint_32 y = 0; y < c.height; ++y)
            rows[y] = const_cast<png_bytep>(image.getRow(static_cast<int32_t>(y)));
        ok = writeAll(c, rows.data());
    }
    png_destroy_write_struct(&c.png, c.info ? &c.info : nullptr);
    return ok;
}

} // namespace Platform::ImageCodecs
