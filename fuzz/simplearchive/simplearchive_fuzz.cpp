// The simple object archive: a few top-level objects of any class.
#include "base/object/cmobject.h"
#include "storage/archive/fsimplearchive.h"
#include "support/fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FSimpleArchive archive(&stream, false);
    for (int i = 0; i < 8; ++i)
    {
        CmObject* object = archive.readObject(nullptr, true);
        if (!object) break;
        object->releaseRef();
    }
    return 0;
}
