#include "midi/smf/gmsoundpreset.h"

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "audio/plugins/host/qebpluginlocations.h"
#include "audio/plugins/presets/qebpresetconverterhelper.h"
#include "audio/plugins/presets/qebpresetmedium.h"
#include "audio/media/pmediaregistry.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "model/tracks/itracktemplatehook.h"
#include "platform/files/standardfolders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace
{
constexpr const char8* kGmSoundPresetExtension = ".qebpreset";
constexpr const char8* kGmTrackPresetExtension = ".trackpreset";
constexpr const char8* kGmTrackPresetFolder = "Track Presets";
constexpr const char8* kGmInstrumentPresetType = "TrackPreset|Instrument";

// The files of the extension below the Contents folder's sub-folder, in path
// order; none when the folder is missing.
std::vector<std::string> gmSoundFilesIn(const std::string& subFolder, const char8* extension)
{
    std::vector<std::string> files;
    std::string contents;
    if (!Platform::getStandardFolder(Platform::kContentsFolder, contents)) return files;
    const std::string folder = contents + "/" + subFolder;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return files;
    // A folder that cannot be read ends the walk where it stands.
    for (std::filesystem::recursive_directory_iterator it(
             folder, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        if (!it->is_regular_file(error)) continue;
        if (it->path().extension() == extension) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool gmSoundMatches(WzMedia::IAttributes* attributes, int32 program)
{
    Variant sound;
    return attributes && attributes->getAttribute(GmSoundPreset::kGmSoundKey, sound) == 0 &&
           sound.getKind() == Variant::kInteger && sound.intValue == program + 1;
}

std::string gmSoundText(WzMedia::IAttributes* attributes, const char* key)
{
    Variant value;
    if (!attributes || attributes->getAttribute(key, value) != 0) return {};
    if (value.getKind() == Variant::kString8 && value.string8) return value.string8;
    if (value.getKind() == Variant::kString16 && value.string16)
    {
        Veltraxon::String wide(value.string16);
        return wide.text8() ? wide.text8() : "";
    }
    return {};
}

// An instrument track preset of the sound, read through the media library's
// factories (the track preset file registers one at start-up).
bool gmTrackPresetMatches(const std::string& file, int32 program)
{
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    bool match = false;
    WzMedia::PMediaRegistry& registry = WzMedia::PMediaRegistry::instance();
    for (int32 i = 0; i < registry.countFactories() && !match; ++i)
        if (WzMedia::IMedium* medium = registry.getFactory(i)->createMedium(path))
        {
            WzMedia::IAttributes* info = medium->getInfo();
            match =
                gmSoundText(info, "MediaType") == kGmInstrumentPresetType && gmSoundMatches(info, program);
            medium->release();
            break;
        }
    path->releaseRef();
    return match;
}

bool gmIsTrackPreset(const std::string& file)
{
    return std::filesystem::path(file).extension() == kGmTrackPresetExtension;
}

} // namespace

std::string GmSoundPreset::findGmSound(int32 program)
{
    if (program < 0 || program > 127) return {};
    // The program's instrument track presets first, then its plug-in presets.
    for (const std::string& file : gmSoundFilesIn(kGmTrackPresetFolder, kGmTrackPresetExtension))
        if (gmTrackPresetMatches(file, program)) return file;
    const std::string qebFolder = Veltraxon::String(QebPluginLocations::kFactoryPresetFolderName).text8();
    for (const std::string& file : gmSoundFilesIn(qebFolder, kGmSoundPresetExtension))
    {
        auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
        auto* medium = new QebPresetMedium(path);
        path->releaseRef();
        const bool match = gmSoundMatches(medium->getAttributes(), program);
        medium->releaseRef();
        if (match) return file;
    }
    return {};
}

bool GmSoundPreset::loadGmSoundPreset(CmObject* track, int32 program, bool /*colourTrack*/)
{
    if (!track) return false;
    const std::string file = findGmSound(program);
    if (file.empty()) return false;
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    CmArray tracks;
    tracks.ownership = 0;
    tracks.add(track);
    bool applied = false;
    if (gmIsTrackPreset(file))
        applied = TrackTemplateHooks::apply(path, &tracks, false);
    else if (QebPresetConverterHelper* helper = QebPresetConverterHelper::instance())
        applied = helper->applyToTrack(path, &tracks, false);
    tracks.removeAll();
    path->releaseRef();
    return applied;
}
