// The meta info document of plug-in presets: read into a medium's attributes,
// written back, and read again, which must keep every attribute (each value
// the writer puts out is one the reader accepts; floats may move in their
// last digit, so the texts are not compared).
#include "audio/media/pattributes.h"
#include "audio/plugins/presets/qebpresetmedium.h"
#include "base/streams/fmemorystream.h"
#include "support/fuzzing.h"

#include <cstdlib>
#include <string>

namespace
{

std::string documentOf(const std::string& bytes)
{
    auto* medium = new QebPresetMedium;
    medium->getAttributes()->clear();
    auto* stream = new FMemoryStream;
    stream->writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream->rewind();
    {
        MetaInfoParser parser(stream, *medium->getAttributes());
        parser.parse(nullptr);
    }
    stream->release();
    const std::string written = medium->metaInfoText();
    medium->release();
    return written;
}

size_t elementsIn(const std::string& document)
{
    size_t count = 0;
    for (size_t at = document.find("<Attribute "); at != std::string::npos;
         at = document.find("<Attribute ", at + 1))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string first = documentOf(std::string(reinterpret_cast<const char*>(data), size));
    if (elementsIn(documentOf(first)) != elementsIn(first)) std::abort();
    return 0;
}
