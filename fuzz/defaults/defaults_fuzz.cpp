// The preferences file "Defaults.xml", read as the program's start-up reads
// it: from the (scratch) settings folder into a defaults pool, with an object
// registered for a state of its own, every value asked for, and what was
// read stored again, as quitting does.
#include "base/archive/fattributes.h"
#include "storage/xml/fxmlarchive.h"
#include "support/defaults.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    Fuzzing::redirectApplicationFolder();
    if (!Fuzzing::asSettingsFile(FDefaultPool::kFileName, data, size)) return 0;
    auto* pool = new FDefaultPool;
    auto* registered = new FAttributes;
    pool->addObject(registered);
    if (pool->load())
    {
        Fuzzing::askAll(*pool);
        pool->restoreAutoSavers();
        Fuzzing::touchAll(*registered);
        auto* stored = new FAttributes;
        if (pool->storeAttributes(*stored))
        {
            FMemoryStream stream;
            FXmlArchive archive(&stream, true);
            archive.writeDocument(FDefaultPool::kRootElement, *stored);
        }
        stored->releaseRef();
    }
    pool->clear();
    pool->releaseRef();
    registered->releaseRef();
    return 0;
}
