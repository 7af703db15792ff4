// URL text: parsing, the parts, escaping and unescaping.
#include "base/files/furl.h"
#include "base/strings/vstring.h"
#include "support/text.h"

// Runs one input through FUrl twice: as 16-bit text it becomes a URL that is read, moved up and
// down a level and copied while still alive, then the text itself is escaped and unescaped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string wide = Fuzzing::text16(data, size);
    auto* url = new FUrl(wide.c_str());
    Veltraxon::String text;
    url->getFullPath(text);
    char16 buffer[1024];
    url->getPath(buffer);
    url->ascend();
    url->descend(u"name", 0);
    FUrl copy(*url);
    url->releaseRef();

    Veltraxon::String escaped(wide.c_str());
    FUrl::escape(escaped);
    FUrl::unescape(escaped);
    Veltraxon::String narrow(Fuzzing::text8(data, size).c_str());
    FUrl::unescape(narrow);
    return 0;
}
