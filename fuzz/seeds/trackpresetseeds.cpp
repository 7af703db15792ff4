// Seeds of the track preset harness: presets of one audio track, of an
// instrument track, of several tracks with a MIDI track among them, and of a
// class nobody knows, each with its media type, as the loader reads them;
// and presets as the preset file writes them of an audio track, of three
// tracks and of a MIDI track.
#include "seeds/seeds.h"

#include "audio/tracks/maudiotrackevent.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/root/mroot.h"
#include "storage/xml/fxmlarchive.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// Each pair becomes an attribute list of its own, queued under one shared key in the order given.
// The class name comes from the caller and not from the object, which is what allows names that no
// class has.
Seeds::Bytes trackPresetOf(const std::vector<std::pair<std::string, CmObject*>>& tracks,
                           const char8* mediaType)
{
    auto* attributes = new FAttributes;
    for (const auto& [className, track] : tracks)
    {
        auto* element = new FAttributes;
        element->setString(PTrackTemplateFile::kClassKey, className.c_str());
        // A null track leaves an element that holds nothing but its class key.
        if (track) track->storeAttributes(*element);
        FAttributes::resolveObjects(element);
        attributes->queueObject(PTrackTemplateFile::kTrackData, element);
    }
    auto* metadata = new FAttributes;
    auto* additional = new FAttributes;
    additional->setString("MediaType", mediaType);
    metadata->setObject("Additional Attributes", additional, 1);
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.addRoot(PTrackTemplateFile::kTrackAttributes, attributes);
        archive.addRoot(PTrackTemplateFile::kMetadata, metadata);
        archive.write(PTrackTemplateFile::kRootElement);
    }
    // The archive above works on both root lists while it writes, so they are released only after
    // its scope has ended.
    attributes->releaseRef();
    metadata->releaseRef();
    return Seeds::contentOf(stream);
}

// The bytes the preset file itself writes of the tracks.
Seeds::Bytes writtenPresetOf(const std::vector<CmObject*>& tracks)
{
    // This has to be a writable array and not a pointer to a literal, because mkdtemp replaces the
    // six X in place with the name it chose.
    char folder[] = "/tmp/quivra-trackpreset-seeds-XXXXXX";
    // Without a folder the result is an empty byte vector, and the caller still adds a seed under
    // its name.
    if (!::mkdtemp(folder)) return {};
    const std::string native = std::string(folder) + "/Seed.trackpreset";
    CmArray list(0, 10);
    // The tracks stay the caller's: the same audio track goes through two of these lists and is
    // released once, at the end of the seed function.
    list.ownership = 0;
    for (CmObject* track : tracks)
        list.add(track);
    auto* file = new PTrackTemplateFile(PTrackTemplateFile::kNew,
                                        new FNPath(FNPath::fromNative(native, FPath::kFile)));
    file->write(list);
    file->releaseRef();
    list.removeAll();
    std::ifstream in(native, std::ios::binary);
    // If the file can't be opened, the iterators are equal at once and the result is empty. The
    // extra parentheses around the first argument keep the line from being parsed as a function
    // declaration.
    Seeds::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comes after the read, since it deletes the file together with its folder.
    std::filesystem::remove_all(folder);
    return bytes;
}

} // namespace

QUIVRA_SEEDS(trackpreset)
{
    auto* root = new MRoot(nullptr);
    auto* audio = new MAudioTrackEvent(root, PConnectionInfo(), u"Vocals");
    MInstrumentTrackEvent* instrument = MInstrumentTrackEvent::create(root);
    MMidiTrackEvent* midi = MMidiTrackEvent::create(root);
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"audio", trackPresetOf({{"MAudioTrackEvent", audio}}, "TrackPreset|Audio")});
    seeds.push_back(
        {"instrument", trackPresetOf({{"MInstrumentTrackEvent", instrument}}, "TrackPreset|Instrument")});
    seeds.push_back({"multi", trackPresetOf({{"MAudioTrackEvent", audio},
                                             {"MMidiTrackEvent", midi},
                                             {"MInstrumentTrackEvent", instrument}},
                                            "TrackPreset|Multi")});
    // Both tracks are null here, so the seed covers a name no class has and an empty name, each
    // without any track attributes.
    seeds.push_back(
        {"unknown", trackPresetOf({{"NoSuchTrackClass", nullptr}, {"", nullptr}}, "TrackPreset")});
    seeds.push_back({"written-audio", writtenPresetOf({audio})});
    // A null instrument or MIDI track drops the written seeds that need it, while the seeds above
    // still appear, with the class key alone for that track.
    if (instrument && midi) seeds.push_back({"written-multi", writtenPresetOf({audio, instrument, midi})});
    if (midi) seeds.push_back({"written-midi", writtenPresetOf({midi})});
    audio->releaseRef();
    if (instrument) instrument->releaseRef();
    if (midi) midi->releaseRef();
    root->releaseRef();
    return seeds;
}
