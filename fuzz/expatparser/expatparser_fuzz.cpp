// The XML parser on expat, started inside the data as a chunk of a larger
// file would be. The first byte's low three bits say where; the same bytes
// from there on are also parsed alone, from the start of a stream of their
// own: both parses must agree, and leave their streams at the same place
// relative to where they began.
#include "storage/xml/fxmlparser2.h"
#include "support/fuzzing.h"

#include <cstdlib>

namespace {

bool parseFrom(const uint8_t* data, size_t size, int64 start, int64& end)
{
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    stream.seek(start, 0);
    auto* handler = new XmlHandler;
    bool parsed = false;
    {
        FXmlParser2 parser(handler);
        parsed = parser.parse(&stream);
        end = stream.tell();
    }
    handler->releaseRef();
    return parsed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto start = static_cast<int64>(size > 0 ? data[0] % 8 : 0);
    if (start > static_cast<int64>(size)) return 0;
    int64 inside = 0, alone = 0;
    const bool parsedInside = parseFrom(data, size, start, inside);
    const bool parsedAlone = parseFrom(data + start, size - static_cast<size_t>(start), 0, alone);
    if (parsedInside != parsedAlone) std::abort();
    if (parsedInside && inside != start + alone) std::abort();
    return 0;
}
