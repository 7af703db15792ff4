// A project's device-state block in its attribute form ("Devices"), as an
// XML document when the input starts with '<' and as a binary attribute list
// otherwise: restored into the studio as activating a project does (the
// states of the devices the project keeps, the stored port descriptors, kept
// states of absent devices), the devices told the project is restored, and
// the states stored again as deactivating the project does.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/studio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PStudio* studio = Fuzzing::startStudio();
    auto* attributes = new FAttributes;
    bool loaded = false;
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        if (size > 0 && data[0] == '<')
        {
            FXmlArchive archive(&stream, false);
            loaded = archive.readAttributes("Devices", *attributes);
        }
        else
        {
            FNewArchive archive(&stream, false);
            loaded = attributes->loadFromStream(archive);
        }
    }
    if (loaded)
    {
        studio->restoreAttributes(*attributes);
        studio->devicesRestored();
        auto* stored = new FAttributes;
        studio->storeAttributes(*stored);
        stored->releaseRef();
    }
    attributes->releaseRef();
    Fuzzing::settleStudio(*studio);
    return 0;
}
