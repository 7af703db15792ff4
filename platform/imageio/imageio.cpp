/*
 * Chooses a codec by content when reading and by name when writing. A read gathers up to eight
 * leading bytes, matches them against the signatures, and only after a successful rewind hands the
 * source to the PNG or JPEG codec. A write compares the caller's identifier with the same format
 * records, and the image must not be empty.
 */
#include "platform/imageio/imageio.h"

#include "platform/imageio/imagecodecs.h"

#include <cstring>

namespace Platform
{

namespace
{

constexpr uint32_t fourChars(const char (&text)[5])
{
    // The uint8_t casts stop a negative char from sign-extending over the other bytes. "PNGf"
    // gives 0x504E4766.
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

const ImageFormat kPng = {"png", "png", "image/png", fourChars("PNGf"), "PNG Image"};
const ImageFormat kJpeg = {"jpeg", "jpeg", "image/jpeg", fourChars("JPEG"), "JPEG Image"};

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr int64_t kSignatureSize = 8;

bool startsWith(const void* data, int64_t size, const uint8_t* signature, int64_t length)
{
    // Size is tested first, so memcmp never reads past a short input.
    return size >= length && std::memcmp(data, signature, static_cast<size_t>(length)) == 0;
}

bool isFormat(const char* identifier, const ImageFormat& format)
{
    return identifier && std::strcmp(identifier, format.identifier) == 0;
}

} // namespace

const std::vector<ImageFormat>& readableImageFormats()
{
    // Order matters: recogniseImageFormat returns entry 0 for PNG and entry 1 for JPEG.
    static const std::vector<ImageFormat> formats = {kPng, kJpeg};
    return formats;
}

const std::vector<ImageFormat>& writableImageFormats()
{
    static const std::vector<ImageFormat> formats = {kPng, kJpeg};
    return formats;
}

const ImageFormat* recogniseImageFormat(const void* data, int64_t size)
{
    if (!data) return nullptr;
    if (startsWith(data, size, kPngSignature, sizeof(kPngSignature))) return &readableImageFormats()[0];
    if (startsWith(data, size, kJpegSignature, sizeof(kJpegSignature))) return &readableImageFormats()[1];
    return nullptr;
}

bool readImage(ImageByteSource& source, Image& image)
{
    image.clear();
    uint8_t head[kSignatureSize] = {};
    int64_t got = 0;
    // A source may deliver fewer bytes than asked, so reading repeats until eight arrive or it
    // ends; three are enough to recognise JPEG.
    while (got < kSignatureSize)
    {
        int64_t n = source.getBytes(head + got, kSignatureSize - got);
        if (n <= 0) break;
        // Capping the count keeps `got` within `head` even if a source reports more than was
        // requested.
        got += n > kSignatureSize - got ? kSignatureSize - got : n;
    }
    const ImageFormat* format = recogniseImageFormat(head, got);
    if (!format || !source.rewind()) return false;
    bool ok = false;
    if (isFormat(format->identifier, kPng))
        ok = ImageCodecs::readPng(source, image);
    else if (isFormat(format->identifier, kJpeg))
        ok = ImageCodecs::readJpeg(source, image);
    if (!ok) image.clear();
    return ok;
}

bool writeImage(const Image& image, const char* identifier, ImageByteSink& sink)
{
    if (image.isEmpty()) return false;
    if (isFormat(identifier, kPng)) return ImageCodecs::writePng(image, sink);
    if (isFormat(identifier, kJpeg)) return ImageCodecs::writeJpeg(image, sink);
    return false;
}

} // namespace Platform
