// The binary form of a track list, which a project of an older version still
// holds: read and ignored. The first byte chooses the way in: even, the
// whole stored object as the root reads it ("PTrackList" through the
// archive); odd, the list's own reader on the bytes that follow. Either way
// the project's list keeps its entries.
#include "base/archive/fnewarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"
#include "support/tracklists.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size == 0) return 0;
    Fuzzing::TrackListProject project;
    PTrackList* list = project.lists->getTrackList(0);
    const int32 before = list->count();
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 1, size - 1);
    FNewArchive archive(&stream, false);
    if ((data[0] & 1) == 0)
    {
        if (CmObject* read = archive.readObject("PTrackList")) read->releaseRef();
    }
    else
        list->readBinary(archive);
    if (list->count() != before) std::abort();
    return 0;
}
