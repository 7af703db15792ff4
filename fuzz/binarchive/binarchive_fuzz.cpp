// The binary attribute record, with the object archive over the same stream
// for the legacy object kinds.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "storage/archive/fbinarchive.h"
#include "support/fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FNewArchive objects(&stream, false);
    FBinArchive archive(&stream, false, &objects);
    FAttributes list;
    archive.readListResolved(list);
    return 0;
}
