// Our own XML parser, through the plug-in parser that delivers every event.
#include "storage/xml/fplugxmlparser.h"
#include "storage/xml/ixmlparser.h"
#include "support/fuzzing.h"

#include <cstring>

namespace {

// Looks at every byte the parser hands over, so that the sanitizers see a
// text or name that runs past its end.
class FuzzXmlEvents : public Veltraxon::IXmlParserHandler
{
public:
    bool startElement(Veltraxon::IXmlParser2*, const char8* name, int32 count, const char8** names,
                      const char8** values, bool, void*) override
    {
        sum += std::strlen(name);
        for (int32 i = 0; i < count; ++i)
            sum += std::strlen(names[i]) + std::strlen(values[i]);
        return true;
    }
    bool endElement(Veltraxon::IXmlParser2*, const char8* name, void*) override
    {
        sum += std::strlen(name);
        return true;
    }
    void characterData(Veltraxon::IXmlParser2*, const char8* text, int32 length, void*) override
    {
        for (int32 i = 0; i < length; ++i)
            sum += static_cast<uint8_t>(text[i]);
    }
    size_t sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool large : {false, true})
    {
        auto* stream = new FMemoryStream;
        Fuzzing::fill(*stream, data, size);
        FuzzXmlEvents events;
        auto* parser = new FPlugXmlParser(nullptr, large);
        parser->setInput(static_cast<Veltraxon::IBStream*>(stream), &events);
        parser->parse(nullptr);
        parser->release();
        stream->releaseRef();
    }
    return 0;
}
