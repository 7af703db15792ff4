// A track preset file as the add-track dialog meets it: the media browser
// reads its media type, and the preset loader makes its tracks, which are
// then let go.
#include "audio/plugins/presets/wzmediastandins.h"
#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    stream.write(const_cast<uint8_t*>(data), static_cast<int32>(size));
    stream.rewind();
    WzMedia::MediaBrowserController::readTrackPresetMediaType(stream);
    stream.rewind();
    CmLinkedList tracks;
    tracks.ownership = 1;
    auto* file = new PTrackTemplateFile(0, nullptr);
    file->createTracks(stream, tracks);
    file->releaseRef();
    return 0;
}
