#include "editors/tracklist/ptracktemplatefile.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/fclass.h"
#include "base/strings/vstring.h"
#include "model/events/mevent.h"
#include "storage/xml/fxmlarchive.h"

#include <filesystem>
#include <string>

namespace
{

// The file's name without its extension, as new tracks are named.
Veltraxon::String trackTemplateFileTrackName(FPath* path)
{
    Veltraxon::String name;
    std::string native;
    if (auto* file = dynamic_cast<FNPath*>(path); file && file->toNative(native))
        name.fromUtf8(std::filesystem::path(native).stem().string().c_str());
    return name;
}

// A plain MIDI track: instrument tracks are MIDI tracks too, but are kept.
bool trackTemplateFileIsMidiTrack(const CmObject* track)
{
    return track->isA("MMidiTrackEvent") && !track->isA("MInstrumentTrackEvent");
}

} // namespace

PTrackTemplateFile::PTrackTemplateFile(int32 mode, FPath* path) : path(path), mode(mode) {}

PTrackTemplateFile::~PTrackTemplateFile()
{
    if (path) path->releaseRef();
}

CmObject* PTrackTemplateFile::createTrackFromPreset(FAttributes& attributes)
{
    const char8* className = attributes.getStringPtr(kClassKey);
    if (!className || !*className) return nullptr;
    FClassRegistry* registry = FClassRegistry::instance();
    CmObject* track = registry ? registry->createInstance(className) : nullptr;
    if (!track) return nullptr;
    track->restoreAttributes(attributes);
    return track;
}

bool PTrackTemplateFile::createTracks(CmContainer& list)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (mode != 0 || !path || !files) return false;
    int error = 0;
    FStream* stream = files->openFile(path, FFileSystem::kReadMode, &error);
    if (!stream) return false;
    createTracks(*stream, list);
    files->closeFile(stream);
    return true;
}

bool PTrackTemplateFile::createTracks(FStream& stream, CmContainer& list)
{
    FXmlArchive archive(&stream, false);
    // The whole archive: a wanted root alone would leave the objects inside
    // the track lists unread.
    CmObject* root = archive.read(kRootElement) ? archive.getRoot(kTrackAttributes, "FAttributes") : nullptr;
    if (!root) return false;
    auto* tracks = static_cast<FAttributes*>(root);
    const Veltraxon::String name = trackTemplateFileTrackName(path);
    tracks->rewindList(kTrackData);
    while (FAttributes* element = tracks->nextObject(kTrackData))
    {
        CmObject* track = createTrackFromPreset(*element);
        element->releaseRef();
        if (!track) continue;
        if (trackTemplateFileIsMidiTrack(track) || !track->isA("MEvent"))
        {
            track->releaseRef();
            continue;
        }
        if (!name.isEmpty()) static_cast<MEvent*>(track)->setName(name.text16());
        list.add(track);
        // A sharing list took a reference of its own.
        if (list.ownership == 2) track->releaseRef();
    }
    root->releaseRef();
    return true;
}
