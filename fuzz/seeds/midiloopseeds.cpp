// Seeds of the MIDI loop harness: a loop as the archive holds it, with a part
// a bar long, an instrument track's template and metadata of every kind; the
// same without its template; one whose template names a MIDI track; and one
// whose part holds notes and a controller from an offset, the last note
// running past its end.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "base/utilities/cmrational.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

// Puts the part, the track template and the metadata into three attribute lists and writes them as
// roots of one document. It only borrows part and track, so the caller can use the same objects
// for several seeds and releases them itself.
Seeds::Bytes midiLoopSeedOf(CmObject* part, const char8* trackClass, CmObject* track, bool withTemplate)
{
    auto* partList = new FAttributes;
    part->storeAttributes(*partList);
    FAttributes::resolveObjects(partList);
    auto* templateList = new FAttributes;
    templateList->setString("metaclassid", trackClass);
    // Without a track the template holds nothing but its class name, as in the "midi-track" seed.
    if (track) track->storeAttributes(*templateList);
    FAttributes::resolveObjects(templateList);
    auto* metadata = new FAttributes;
    metadata->setString("MediaType", "MidiLoop");
    metadata->setFloat("MusicalTempo", 96.5);
    metadata->setInt("MusicalBeats", 8);
    metadata->setInt("MusicalRootKey", 62);
    metadata->setWideString("MusicalCategory", u"Keyboard");
    metadata->setObject("MusicalSignature", new CmRational(6, 8), 1);
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.addRoot(PMidiLoopFile::kPartKey, partList);
        // The template list is built and released either way; only its root is left out of the
        // document.
        if (withTemplate) archive.addRoot(PMidiLoopFile::kTrackKey, templateList);
        archive.addRoot(PMidiLoopFile::kMetadataKey, metadata);
        archive.write(PMidiLoopFile::kRootElement);
    }
    // The lists are released after the archive's block has ended, so they outlive the archive that
    // was given them.
    partList->releaseRef();
    templateList->releaseRef();
    metadata->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(midiloop)
{
    // Runs before the first instrument track is created below.
    MInstrumentTrack::startUp();
    auto* root = new MRoot(nullptr);
    // The result may be null: midiLoopSeedOf then writes only the class name, and the release at
    // the end is guarded.
    MInstrumentTrackEvent* instrument = MInstrumentTrackEvent::create(root);
    auto* part = new MMidiPartEvent(u"Groove", TTimeDomain());
    part->setLength(1920);
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"loop", midiLoopSeedOf(part, "MInstrumentTrackEvent", instrument, true)});
    seeds.push_back({"no-template", midiLoopSeedOf(part, "MInstrumentTrackEvent", instrument, false)});
    seeds.push_back({"midi-track", midiLoopSeedOf(part, "MMidiTrackEvent", nullptr, true)});
    auto* played = new MMidiPartEvent(u"Notes", TTimeDomain());
    played->setLength(1920);
    // With an offset of 240 and a length of 1920 the part covers 240 to 2160 of its content. The
    // first note (0 to 120) lies before that, the second starts exactly on the edge, and the last
    // (1920 to 2880) begins inside and runs beyond the end.
    played->setOffset(240);
    MDataNode* content = played->getChildNode();
    // If the part has no child node there is no accessor either, and the part is stored without
    // events.
    if (MAccessor* accessor = content ? content->createAccessor(MAccessor::kWrite) : nullptr)
    {
        const struct
        {
            double start;
            double length;
            uint8 pitch;
        } notes[] = {{0, 120, 48}, {240, 240, 60}, {960, 480, 64}, {1920, 960, 67}};
        for (const auto& note : notes)
        {
            auto* made = new MMidiNote(note.pitch, 100);
            made->setStart(note.start);
            made->setLength(note.length);
            accessor->insert(made);
        }
        auto* controller = new MMidiController(7, 90);
        controller->setStart(480);
        accessor->insert(controller);
        // The accessor is released before the part is stored.
        accessor->release();
    }
    seeds.push_back({"notes", midiLoopSeedOf(played, "MInstrumentTrackEvent", instrument, true)});
    played->releaseRef();
    part->releaseRef();
    if (instrument) instrument->releaseRef();
    // The root goes last, after the instrument track that was created from it.
    root->releaseRef();
    return seeds;
}
