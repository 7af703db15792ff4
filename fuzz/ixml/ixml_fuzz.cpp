// The iXML chunk: the document tree, the mapping onto attributes, and the
// update of an existing document as a rewrite does it. Reading leaves the
// bytes as they were.
#include "audio/files/formats/aixmlhandler.h"
#include "audio/files/formats/mediainfo.h"
#include "support/fuzzing.h"

#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto length = static_cast<int64>(size);
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        if (AIXmlAttributes* tree = AIXmlHandler::parseTree(&stream, length)) tree->releaseRef();
    }
    WzMedia::IAttributes* attributes = MediaInfo::newAttributeSet();
    auto* handler = new AIXmlHandler(attributes);
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        handler->read(&stream, length);
        if (stream.getSize() != length || (size > 0 && std::memcmp(stream.getData(), data, size) != 0))
        {
            std::fprintf(stderr, "reading changed the chunk\n");
            std::abort();
        }
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        if (FMemoryStream* built = handler->build(&stream, length)) built->releaseRef();
    }
    handler->releaseRef();
    attributes->release();
    return 0;
}
