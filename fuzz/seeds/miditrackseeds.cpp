// Seeds of the MIDI track harness: tracks written by the track's own writer,
// with a leading byte that tells the harness the form: 4 a track event's
// binary form, 2 a track's, 0 XML, 1 XML with the input routing left out.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

// Consumes the caller's reference to the track. The byte in first goes ahead of the XML and isn't
// part of what the archive wrote, so the same track can be seeded under either XML form.
Seeds::Bytes miditrackXmlOf(MMidiTrack* track, uint8 first)
{
    FMemoryStream stream;
    {
        // The inner scope destroys the archive before the stream is read and the track released,
        // so the archive can't outlive the root it was given, and anything it writes on
        // destruction is in the seed.
        FXmlArchive archive(&stream, true);
        archive.addInlineRoot("Track", track);
        archive.write("MidiTrack");
    }
    track->releaseRef();
    Seeds::Bytes bytes{first};
    const Seeds::Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// Like the XML variant it releases the track, but the form byte is fixed at 2, which has to agree
// with what the harness expects for a track.
Seeds::Bytes miditrackBinaryOf(MMidiTrack* track)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(track);
    }
    track->releaseRef();
    Seeds::Bytes bytes{2};
    const Seeds::Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// Writes the event itself, not the track inside it, and marks it with 4. The event's reference
// ends here.
Seeds::Bytes miditrackEventBinaryOf(MMidiTrackEvent* event)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(event);
    }
    event->releaseRef();
    Seeds::Bytes bytes{4};
    const Seeds::Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// The caller owns the returned event. Bank, patch and preset index go to the track that the event
// holds, while the old monitor value is set on the event.
MMidiTrackEvent* miditrackEventSample()
{
    PConnectionInfo output;
    output.type = PConnectionInfo::kPort;
    auto* event = new MMidiTrackEvent(nullptr, output, u"Bass");
    event->getMidiTrack()->setBank(200);
    event->getMidiTrack()->setPatch(33);
    event->getMidiTrack()->setPresetIndex(1);
    event->setInt(MMidiTrackEvent::kOldMonitorId, 1);
    return event;
}

// Uses other values than the event sample (bank 300 against 200, patch 5 against 33), so the two
// can be told apart in the seeds. The caller owns the result.
MMidiTrack* miditrackSample()
{
    auto* track = new MMidiTrack(nullptr, PConnectionInfo());
    track->setMidiChannel(9);
    track->setBank(300);
    track->setPatch(5);
    track->setPresetIndex(2);
    track->setSoloDefeated(true);
    return track;
}

// A stored preset object waits for the device that takes it.
FAttributes* miditrackPresetObject()
{
    auto* preset = new FAttributes;
    preset->setString("Name", "Warm Pad");
    preset->setInt("Program", 12);
    return preset;
}

MMidiTrackEvent* miditrackEventWithPreset()
{
    MMidiTrackEvent* event = miditrackEventSample();
    FAttributes* preset = miditrackPresetObject();
    event->getMidiTrack()->setPresetObject(preset);
    // Drops the reference from creation. From here the preset lives by what the track holds, and
    // the event is written later, so this must follow setPresetObject.
    preset->releaseRef();
    return event;
}

MMidiTrack* miditrackWithPreset()
{
    MMidiTrack* track = miditrackSample();
    FAttributes* preset = miditrackPresetObject();
    track->setPresetObject(preset);
    preset->releaseRef();
    return track;
}

} // namespace

QUIVRA_SEEDS(miditrack)
{
    // Each entry builds its own object because the writers release what they get; sharing one
    // sample between entries would use it after its release.
    return {
        {"new", miditrackXmlOf(new MMidiTrack(nullptr, PConnectionInfo()), 0)},
        {"patched", miditrackXmlOf(miditrackSample(), 0)},
        {"preset-routing-kept", miditrackXmlOf(miditrackSample(), 1)},
        {"binary-new", miditrackBinaryOf(new MMidiTrack(nullptr, PConnectionInfo()))},
        {"binary-patched", miditrackBinaryOf(miditrackSample())},
        {"event-binary", miditrackEventBinaryOf(miditrackEventSample())},
        {"event-binary-preset-object", miditrackEventBinaryOf(miditrackEventWithPreset())},
        {"preset-object", miditrackXmlOf(miditrackWithPreset(), 0)},
    };
}
