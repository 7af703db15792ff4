// Track events: the first byte chooses the form. Even: a binary record read
// as an MTrackEvent (any stored class version). Odd: an XML archive whose
// inline root "Track" is restored into a new track event. What was read is
// then stored again in both forms and duplicated.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "model/tracks/mtrackevent.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

void exercise(MTrackEvent& track)
{
    FAttributes stored;
    track.storeAttributes(stored);
    {
        FMemoryStream out;
        FNewArchive writer(&out, true);
        writer.writeObject(&track);
    }
    if (MEvent* copy = track.duplicate(0)) copy->releaseRef();
    double left = 0.0, right = 0.0;
    track.getDirtyRange(left, right);
    track.getHeight();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size == 0) return 0;
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 1, size - 1);
    if ((data[0] & 1) == 0)
    {
        FNewArchive archive(&stream, false);
        CmObject* object = archive.readObject("MTrackEvent", true);
        if (object) exercise(*static_cast<MTrackEvent*>(object));
        if (object) object->releaseRef();
        return 0;
    }
    FXmlArchive archive(&stream, false);
    if (!archive.read("TrackEvent")) return 0;
    auto* track = new MTrackEvent;
    if (archive.restoreInlineRoot("Track", track)) exercise(*track);
    track->releaseRef();
    return 0;
}
