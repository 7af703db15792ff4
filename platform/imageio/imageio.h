#pragma once
// Reading and writing pictures in the file formats this platform layer knows
// (PNG through libpng, JPEG through libjpeg). Bytes come from an
// ImageByteSource and go to an ImageByteSink, so callers connect whatever
// stream they have. Reading recognises the format from the first bytes, asks
// the source to rewind, and then decodes from the start; every failure of the
// libraries, truncated or corrupt data included, ends in false.
//
// The libraries report errors by jumping back to a point set with setjmp. The
// codecs keep every C++ object outside the functions that set that point, so
// the jump never skips a destructor.

#include "platform/imageio/image.h"

#include <cstdint>
#include <vector>

namespace Platform
{

// Where a reader takes its bytes from.
class ImageByteSource
{
public:
    virtual ~ImageByteSource() = default;
    // Copies up to `count` bytes into `buffer`; the number copied, 0 or below
    // at the end or on failure.
    virtual int64_t getBytes(void* buffer, int64_t count) = 0;
    // Passes over `count` bytes; false when that is not possible.
    virtual bool skipBytes(int64_t count) = 0;
    // Goes back to where the source started; false when it cannot.
    virtual bool rewind() = 0;
    // The number of bytes still to come; below 0 when the source cannot tell.
    // Readers compare it with what a header claims before they allocate.
    virtual int64_t bytesLeft() = 0;
};

// Where a writer puts its bytes.
class ImageByteSink
{
public:
    virtual ~ImageByteSink() = default;
    // The number of bytes taken; fewer than `count` is a failure.
    virtual int64_t putBytes(const void* buffer, int64_t count) = 0;
};

struct ImageFormat
{
    const char* identifier;  // stable name of the format, e.g. "png"
    const char* extension;   // preferred file-name extension, without the dot
    const char* mimeType;    // e.g. "image/png"
    uint32_t osType;         // four-character type code, first character most significant
    const char* description; // display name
};

// The formats the reader decodes and those the writer encodes. The entries and
// their texts stay valid for the whole run.
const std::vector<ImageFormat>& readableImageFormats();
const std::vector<ImageFormat>& writableImageFormats();

// The readable format whose signature begins `data`; null when none does.
const ImageFormat* recogniseImageFormat(const void* data, int64_t size);

// Reads the first image of the source into `image`: recognises the format,
// rewinds the source and decodes. False, with `image` empty, when the format
// is unknown, the source cannot rewind, the data is truncated or corrupt, or
// the picture is larger than Image's limits or than the bytes left in the
// source can hold.
bool readImage(ImageByteSource& source, Image& image);

// Writes `image` in the writable format named by `identifier` (JPEG drops the
// alpha bytes). False for an empty image, an unknown or read-only format, or
// when the sink refuses bytes.
bool writeImage(const Image& image, const char* identifier, ImageByteSink& sink);

// The quality (0..100) the JPEG writer uses.
constexpr int kJpegQuality = 90;

} // namespace Platform
