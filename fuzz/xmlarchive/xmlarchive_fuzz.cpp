// The XML archive: an archive document with its roots made, and the same
// bytes as an attribute document.
#include "storage/xml/fxmlarchive.h"
#include "support/attributes.h"
#include "support/fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FXmlArchive archive(&stream, false);
        if (archive.read("Doc"))
        {
            Fuzzing::touchAll(archive.getRootObjects());
            Fuzzing::touchAll(archive.getInlineRoots());
        }
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FXmlArchive archive(&stream, false);
        FAttributes list;
        if (archive.readAttributes("Doc", list)) Fuzzing::touchAll(list);
    }
    return 0;
}
