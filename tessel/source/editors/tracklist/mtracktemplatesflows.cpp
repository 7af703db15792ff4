#include "editors/tracklist/mtracktemplatesflows.h"

#include "audio/plugins/presets/wzmediastandins.h"
#include "audio/standins/pmediabase.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "model/events/mevent.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace TrackPresetFlows
{

namespace
{

// The leaf without the text after its last dot, unless the dot comes first
// or a blank follows it.
Veltraxon::String leafWithoutExtension(const Veltraxon::String& leaf)
{
    const std::u16string text = leaf.text16() ? leaf.text16() : u"";
    const size_t dot = text.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0 || (dot + 1 < text.size() && text[dot + 1] == u' '))
        return leaf;
    return Veltraxon::String(text.substr(0, dot).c_str());
}

} // namespace

Veltraxon::String presetDisplayName(FPath* path)
{
    if (!path) return {};
    std::string native;
    auto* file = dynamic_cast<FNPath*>(path);
    if (file && file->toNative(native))
        if (FAttributes* record = WzMedia::MediaBase::instance().findByPath(native))
        {
            Veltraxon::String stored;
            if (!record->getString("FileName", stored) || stored.isEmpty()) return {};
            FNPath named(stored.text16(), FPath::kFile);
            Veltraxon::String base;
            named.getBaseName(base, true);
            return base;
        }
    return leafWithoutExtension(path->getName());
}

void signalPresetChanged(MEvent* track)
{
    if (track) track->deferChanged(PTrackTemplateFile::kPresetChangedMessage);
}

void recordLastApplied(MEvent* track, FPath* path)
{
    if (!track || !path) return;
    auto* copy = static_cast<FPath*>(path->clone());
    if (!copy) return;
    const Veltraxon::String name = presetDisplayName(path);
    track->setObject(PTrackTemplateFile::kLastAppliedId, new LastAppliedFileInfo(copy, name.text16()), 1);
    signalPresetChanged(track);
}

bool lastAppliedPreset(MEvent* track, Veltraxon::String& name, FPath*& path)
{
    path = nullptr;
    CmObject* stored = track ? track->getObject(PTrackTemplateFile::kLastAppliedId) : nullptr;
    if (auto* info = dynamic_cast<LastAppliedFileInfo*>(stored))
    {
        name = info->getName();
        path = info->getPath();
        return true;
    }
    if (auto* plain = dynamic_cast<FPath*>(stored))
    {
        name = leafWithoutExtension(plain->getName());
        path = plain;
        return true;
    }
    return false;
}

FNPath* presetFolder(const char8* kindName)
{
    const std::string& user = WzMedia::ContentManager::instance().userContentFolder;
    if (user.empty()) return nullptr;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = fs::path(user) / "Track Presets";
    fs::create_directories(root, error);
    for (const char* kind : {"Midi", "Audio", "Instrument", "Multi"})
        fs::create_directory(root / kind, error);
    if (!fs::is_directory(root, error)) return nullptr;
    static const struct
    {
        const char8* kind;
        const char8* folder;
    } folders[] = {{"MIDI", "Midi"}, {"Audio", "Audio"}, {"Instrument", "Instrument"}, {"Multi", "Multi"}};
    fs::path folder = root;
    for (const auto& each : folders)
        if (kindName && std::string(kindName) == each.kind) folder = root / each.folder;
    return new FNPath(FNPath::fromNative(folder.string(), FPath::kFolder));
}

} // namespace TrackPresetFlows
