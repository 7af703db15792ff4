// Seeds of the track preset harness: presets of one audio track, of an
// instrument track, of several tracks with a MIDI track among them, and of a
// class nobody knows, each with its media type, as the loader reads them.
#include "seeds/seeds.h"

#include "audio/tracks/maudiotrackevent.h"
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/root/mroot.h"
#include "storage/xml/fxmlarchive.h"

#include <string>
#include <utility>
#include <vector>

namespace
{

Seeds::Bytes trackPresetOf(const std::vector<std::pair<std::string, CmObject*>>& tracks,
                           const char8* mediaType)
{
    auto* attributes = new FAttributes;
    for (const auto& [className, track] : tracks)
    {
        auto* element = new FAttributes;
        element->setString(PTrackTemplateFile::kClassKey, className.c_str());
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
    attributes->releaseRef();
    metadata->releaseRef();
    return Seeds::contentOf(stream);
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
    seeds.push_back(
        {"unknown", trackPresetOf({{"NoSuchTrackClass", nullptr}, {"", nullptr}}, "TrackPreset")});
    audio->releaseRef();
    if (instrument) instrument->releaseRef();
    if (midi) midi->releaseRef();
    root->releaseRef();
    return seeds;
}
