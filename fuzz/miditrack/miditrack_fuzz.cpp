// The MIDI track's stored forms. The first byte chooses: bit 2 set, a binary
// object archive read as a track event (a MIDI track event carries its
// bank, patch and preset after the track event's part); bit 1 set, one read
// as a track; clear, an XML archive whose inline root
// "Track" is restored into a new MIDI track, with bit 0 leaving the input
// routing out as track presets do. What was read is stored again in both
// forms, activated and sent its patch.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{
void miditrackExercise(MMidiTrack& track)
{
    FAttributes stored;
    track.storeAttributes(stored);
    {
        FMemoryStream out;
        FNewArchive writer(&out, true);
        writer.writeObject(&track);
    }
    track.activate();
    track.sendPatch();
    track.deactivate();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size == 0) return 0;
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 1, size - 1);
    if (data[0] & 4)
    {
        FNewArchive archive(&stream, false);
        CmObject* object = archive.readObject("MTrackEvent", true);
        if (object && object->isA("MMidiTrackEvent"))
        {
            auto* event = static_cast<MMidiTrackEvent*>(object);
            FAttributes stored;
            event->storeAttributes(stored);
            FMemoryStream out;
            FNewArchive writer(&out, true);
            writer.writeObject(event);
            if (MEvent* copy = event->duplicate(1)) copy->releaseRef();
        }
        if (object) object->releaseRef();
        return 0;
    }
    if (data[0] & 2)
    {
        FNewArchive archive(&stream, false);
        CmObject* object = archive.readObject("MTrack", true);
        if (object && object->isA("MMidiTrack")) miditrackExercise(*static_cast<MMidiTrack*>(object));
        if (object) object->releaseRef();
        return 0;
    }
    FXmlArchive archive(&stream, false);
    if (!archive.read("MidiTrack")) return 0;
    const bool skipInput = (data[0] & 1) != 0;
    if (skipInput) MMidiTrack::setStorageFilter(MMidiTrack::kStoreNoInput, true);
    auto* track = new MMidiTrack;
    if (archive.restoreInlineRoot("Track", track)) miditrackExercise(*track);
    if (skipInput) MMidiTrack::setStorageFilter(MMidiTrack::kStoreNoInput, false);
    track->releaseRef();
    return 0;
}
