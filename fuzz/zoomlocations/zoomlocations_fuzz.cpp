// The zoom locations of an older project: a count and its entries, read and
// dropped. The first byte chooses the way in: even, the whole stored object
// as the project root reads it ("PZoomLocations" through the archive); odd,
// the reader on the bytes that follow. A count the data does not hold must
// end the read at the data's end, never keep it looping.
#include "base/archive/fnewarchive.h"
#include "editors/timeedit/pzoommemory.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size == 0) return 0;
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 1, size - 1);
    FNewArchive archive(&stream, false);
    if ((data[0] & 1) == 0)
    {
        if (CmObject* read = archive.readObject("PZoomLocations")) read->releaseRef();
        return 0;
    }
    auto* locations = new PZoomLocations;
    locations->readBinary(archive);
    locations->releaseRef();
    return 0;
}
