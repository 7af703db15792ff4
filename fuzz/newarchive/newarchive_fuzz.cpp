// The tagged binary object archive: a few top-level objects of any class.
#include "base/archive/fnewarchive.h"
#include "base/object/cmobject.h"
#include "support/fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FNewArchive archive(&stream, false);
    for (int i = 0; i < 8; ++i)
    {
        CmObject* object = archive.readObject(nullptr, true);
        if (!object) break;
        object->releaseRef();
    }
    return 0;
}
