/*
 * Connects the platform's picture reader and writer to the program's graphic file handlers. While
 * static objects initialise, registerFormats() gives each usable readable format a file type and a
 * handler, then adds the catch-all. A later load or save wraps the stream in a short-lived adapter
 * and passes it to the platform. The stream is retained by the adapter and released when the call
 * returns.
 */
#include "gui/graphics/quartzgraphichandler.h"

#include "base/files/ffiletype.h"
#include "gui/graphics/ubitmap.h"
#include "base/streams/fstream.h"
#include "platform/imageio/imageio.h"

#include <cstring>
#include <deque>
#include <string>

CM_IMPLEMENT_CLASS(QuartzGraphicHandler, CmObject, 1);

namespace
{

// Reads from a stream for the image reader; a rewind returns to the position
// the stream had when the adapter was made.
class StreamByteSource : public Platform::ImageByteSource
{
public:
    // The picture may begin inside a longer stream: made at position 100, the source rewinds to
    // 100 and not to 0.
    explicit StreamByteSource(FStream* stream) : start(stream->tell()), stream(stream) { stream->retain(); }
    StreamByteSource(const StreamByteSource&) = delete;
    StreamByteSource& operator=(const StreamByteSource&) = delete;
    ~StreamByteSource() override { stream->releaseRef(); }

    int64_t getBytes(void* buffer, int64_t count) override { return stream->readRaw(buffer, count); }
    bool skipBytes(int64_t count) override { return stream->seek(count, 1) >= 0; }
    bool rewind() override { return stream->seek(start, 0) == start; }
    int64_t bytesLeft() override
    {
        // The length is found by seeking to the end and back: position 100 and end 350 leave 250.
        // Failing to return counts as an error (-1), because later reads would start at the wrong
        // place. A position past the end gives 0.
        int64 position = stream->tell();
        if (position < 0) return -1;
        int64 end = stream->seek(0, 2);
        if (stream->seek(position, 0) != position || end < 0) return -1;
        return end > position ? end - position : 0;
    }

private:
    int64 start;
    FStream* stream;
};

class StreamByteSink : public Platform::ImageByteSink
{
public:
    explicit StreamByteSink(FStream* stream) : stream(stream) { stream->retain(); }
    StreamByteSink(const StreamByteSink&) = delete;
    StreamByteSink& operator=(const StreamByteSink&) = delete;
    ~StreamByteSink() override { stream->releaseRef(); }

    int64_t putBytes(const void* buffer, int64_t count) override { return stream->writeRaw(buffer, count); }

private:
    FStream* stream;
};

// A platform text as a 16-bit string of at most 65535 characters; the format
// texts are ASCII.
std::u16string widen(const char* text)
{
    std::u16string result;
    // A null text gives an empty string. The cast to an unsigned byte stops values above 127 from
    // being sign-extended where char is signed.
    for (size_t i = 0; text && text[i] && i < 65535; ++i)
        result.push_back(static_cast<uint8_t>(text[i]));
    return result;
}

std::u16string typeCodeText(uint32_t code)
{
    if (code == 0) return std::u16string();
    std::u16string result;
    // The highest byte comes first: 0x4A504547 becomes "JPEG". Code 0 means no code and gives an
    // empty text.
    for (int shift = 24; shift >= 0; shift -= 8)
        result.push_back(static_cast<char16>((code >> shift) & 0xFF));
    return result;
}

bool isEmptyText(const char* text)
{
    return !text || !*text;
}

// The registered file types must live for the whole run (the file-type
// registry keeps plain pointers); a deque never moves what it holds.
std::deque<FFileType>& registeredTypes()
{
    // Being local to the function, the deque is built on first use and is therefore ready when
    // registration runs during static initialisation.
    static std::deque<FFileType> types;
    return types;
}

const int32 registeredAtStartUp = QuartzGraphicHandler::registerFormats(
    Platform::readableImageFormats(), Platform::writableImageFormats(), true);

} // namespace

QuartzGraphicHandler::QuartzGraphicHandler(const char* typeIdentifier) : typeIdentifier(typeIdentifier) {}

bool QuartzGraphicHandler::load(UBitmap* bitmap, FStream* stream)
{
    if (!bitmap || !stream) return false;
    StreamByteSource source(stream);
    Platform::Image image;
    // The handler's own format is not consulted; the reader goes by the data. A failed read
    // returns before the bitmap is touched.
    if (!Platform::readImage(source, image)) return false;
    return bitmap->setFromImage(image);
}

bool QuartzGraphicHandler::save(UBitmap* bitmap, FStream* stream)
{
    // The writer needs a named format, so the catch-all handler can load but never save.
    if (!bitmap || !stream || !typeIdentifier) return false;
    std::unique_ptr<Platform::Image> image = bitmap->createImage();
    if (!image) return false;
    StreamByteSink sink(stream);
    return Platform::writeImage(*image, typeIdentifier, sink);
}

int32 QuartzGraphicHandler::registerFormats(const std::vector<Platform::ImageFormat>& readable,
                                            const std::vector<Platform::ImageFormat>& writable,
                                            bool withDefault)
{
    int32 count = 0;
    for (const Platform::ImageFormat& format : readable)
    {
        if (isEmptyText(format.extension) && isEmptyText(format.mimeType) && format.osType == 0) continue;
        // BMP files have a handler of their own in the graphics layer.
        if (format.extension && std::strcmp(format.extension, "bmp") == 0) continue;
        std::u16string extension = widen(format.extension);
        std::u16string code = typeCodeText(format.osType);
        // The widened texts end with this loop pass at the latest, so the file type has to copy
        // what it keeps. A missing type code is passed as null, not as an empty text.
        FFileType& type = registeredTypes().emplace_back(
            widen(format.description).c_str(), code.empty() ? nullptr : code.c_str(), extension.c_str(),
            extension.c_str(), widen(format.mimeType).c_str(), nullptr);
        FFileType::registerFileType(&type);

        auto* handler = new QuartzGraphicHandler(format.identifier);
        // Identifiers are compared by their characters, since the two lists may hold separate
        // copies. A format without an identifier never matches and stays load-only.
        for (const Platform::ImageFormat& candidate : writable)
            if (format.identifier && candidate.identifier &&
                std::strcmp(format.identifier, candidate.identifier) == 0)
                handler->setCanSave(true);
        // Only successful registrations count, though the file type stays registered either way.
        // Ten readable formats with one "bmp" among them, plus the catch-all, give 10 if all
        // succeed.
        if (UGraphicFileHandler::registerHandler(type, handler)) ++count;
    }
    if (withDefault && UGraphicFileHandler::registerHandler(UGraphicFileHandler::getDefaultFileType(),
                                                            new QuartzGraphicHandler))
        ++count;
    return count;
}
