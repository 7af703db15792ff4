// Track data objects: a binary record read as an MTrack, or an attribute list
// restored into one; what was read is then written again in both forms.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "model/tracks/mtrack.h"
#include "support/attributes.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

void exercise(MTrack& track)
{
    FAttributes stored;
    track.storeAttributes(stored);
    FMemoryStream out;
    FNewArchive writer(&out, true);
    writer.writeObject(&track);
    if (FAttributes* copy = track.createChannelStateCopy()) copy->releaseRef();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FNewArchive archive(&stream, false);
    CmObject* object = archive.readObject(nullptr, false);
    if (!object) return 0;
    if (object->isA("MTrack"))
        exercise(*static_cast<MTrack*>(object));
    else if (object->isA("FAttributes"))
    {
        auto* list = static_cast<FAttributes*>(object);
        Fuzzing::touchAll(*list);
        auto* track = new MTrack;
        if (track->restoreAttributes(*list)) exercise(*track);
        track->releaseRef();
    }
    object->releaseRef();
    return 0;
}
