#include "midi/smf/gmsoundpreset.h"

#include "audio/media/pattributes.h"
#include "audio/plugins/host/qebpluginlocations.h"
#include "audio/plugins/presets/qebpresetconverterhelper.h"
#include "audio/plugins/presets/qebpresetmedium.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "platform/files/standardfolders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace
{
constexpr const char8* kGmSoundPresetExtension = ".qebpreset";

std::vector<std::string> gmSoundPresetFiles()
{
    std::vector<std::string> files;
    std::string contents;
    if (!Platform::getStandardFolder(Platform::kContentsFolder, contents)) return files;
    const std::string folder =
        contents + "/" + Veltraxon::String(QebPluginLocations::kFactoryPresetFolderName).text8();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return files;
    // A folder that cannot be read ends the walk where it stands.
    for (std::filesystem::recursive_directory_iterator it(
             folder, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        if (!it->is_regular_file(error)) continue;
        if (it->path().extension() == kGmSoundPresetExtension) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

std::string GmSoundPreset::findGmSound(int32 program)
{
    if (program < 0 || program > 127) return {};
    for (const std::string& file : gmSoundPresetFiles())
    {
        auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
        auto* medium = new QebPresetMedium(path);
        path->releaseRef();
        Variant sound;
        WzMedia::PAttributes* attributes = medium->getAttributes();
        const bool match = attributes && attributes->getAttribute(kGmSoundKey, sound) == 0 &&
                           sound.getKind() == Variant::kInteger && sound.intValue == program + 1;
        medium->releaseRef();
        if (match) return file;
    }
    return {};
}

bool GmSoundPreset::loadGmSoundPreset(CmObject* track, int32 program, bool /*colourTrack*/)
{
    QebPresetConverterHelper* helper = QebPresetConverterHelper::instance();
    if (!track || !helper) return false;
    const std::string file = findGmSound(program);
    if (file.empty()) return false;
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    CmArray tracks;
    tracks.ownership = 0;
    tracks.add(track);
    const bool applied = helper->applyToTrack(path, &tracks, false);
    tracks.removeAll();
    path->releaseRef();
    return applied;
}
