// The MIDI track's stored form: an XML archive whose inline root "Track" is
// restored into a new MIDI track (the first byte chooses whether the input
// routing is read or left out, as track presets do). What was read is
// stored again, duplicated through the track event and activated.
#include "base/archive/fattributes.h"
#include "midi/tracks/mmiditrack.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size == 0) return 0;
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 1, size - 1);
    FXmlArchive archive(&stream, false);
    if (!archive.read("MidiTrack")) return 0;
    const bool skipInput = (data[0] & 1) != 0;
    if (skipInput) MMidiTrack::setStorageFilter(MMidiTrack::kStoreNoInput, true);
    auto* track = new MMidiTrack;
    if (archive.restoreInlineRoot("Track", track))
    {
        FAttributes stored;
        track->storeAttributes(stored);
        track->activate();
        track->sendPatch();
        track->deactivate();
    }
    if (skipInput) MMidiTrack::setStorageFilter(MMidiTrack::kStoreNoInput, false);
    track->releaseRef();
    return 0;
}
