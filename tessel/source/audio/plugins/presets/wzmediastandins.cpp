#include "audio/plugins/presets/wzmediastandins.h"

#include "audio/plugins/interface/qebpresetfile.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "gui/files/ufileselector.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace WzMedia
{

namespace
{

constexpr const char8* kFolderKey = "Folder";
constexpr const char8* kColumnsKey = "Columns";
constexpr const char8* kFilterKey = "Filter";
constexpr const char8* kStandInPresetExtension = ".qebpreset";

Veltraxon::String fromUtf8(const std::string& text)
{
    Veltraxon::String wide;
    wide.fromUtf8(text.c_str());
    return wide;
}

// Until the media browser exists the program browses with the open-file
// dialog over the configuration's folder and file type.
bool runOpenFileDialog(MediaBrowserConfiguration& configuration, ISelectMediaClient& client,
                       const SelectMediaDialog::Position*, std::string& chosen)
{
    auto* types = new CmArray;
    types->ownership = 1;
    if (configuration.fileType) types->add(new FFileType(*configuration.fileType));
    FNPath start = FNPath::fromNative(configuration.folder, FPath::kFolder);
    const Veltraxon::String title = fromUtf8(configuration.title);
    UFileSelector selector(UFileSelector::kOpenFile, title.text16(), types, 0,
                           configuration.folder.empty() ? nullptr : &start);
    types->release();
    if (selector.run() < 1) return false;
    FPath* path = selector.getResult(0);
    std::string native;
    if (!path || !path->isA("FNPath") || !static_cast<FNPath*>(path)->toNative(native) || native.empty())
        return false;
    client.select(native);
    chosen = native;
    return true;
}

SelectMediaDialog::Runner& installedRunner()
{
    static SelectMediaDialog::Runner runner = &runOpenFileDialog;
    return runner;
}

} // namespace

MediaBrowserConfiguration::MediaBrowserConfiguration(const MediaBrowserConfiguration& other)
    : name(other.name), folder(other.folder), view(other.view), title(other.title), selected(other.selected),
      columns(other.columns), filter(other.filter), fileType(other.fileType)
{
    locationPresets = other.locationPresets;
    root = other.root;
    setColumns(other.columnList);
    setLocations(other.locationList);
    setConditions(other.conditionList);
}

MediaBrowserConfiguration& MediaBrowserConfiguration::operator=(const MediaBrowserConfiguration& other)
{
    name = other.name;
    folder = other.folder;
    view = other.view;
    title = other.title;
    selected = other.selected;
    columns = other.columns;
    filter = other.filter;
    fileType = other.fileType;
    locationPresets = other.locationPresets;
    root = other.root;
    setColumns(other.columnList);
    setLocations(other.locationList);
    setConditions(other.conditionList);
    return *this;
}

MediaBrowserConfiguration::~MediaBrowserConfiguration()
{
    setColumns(nullptr);
    setLocations(nullptr);
    setConditions(nullptr);
}

void MediaBrowserConfiguration::applyStored(FAttributes& stored)
{
    Veltraxon::String text;
    if (stored.getString(kFolderKey, text) && !text.isEmpty()) folder = utf8Of(text);
    if (stored.getListCount(kColumnsKey) > 0)
    {
        columns.clear();
        stored.rewindList(kColumnsKey);
        while (stored.nextString(kColumnsKey, text))
            columns.push_back(utf8Of(text));
    }
    if (stored.getListCount(kFilterKey) > 0)
    {
        // Key and text alternate.
        filter.clear();
        stored.rewindList(kFilterKey);
        Veltraxon::String value;
        while (stored.nextString(kFilterKey, text) && stored.nextString(kFilterKey, value))
            filter.emplace_back(utf8Of(text), utf8Of(value));
    }
}

void MediaBrowserConfiguration::store(FAttributes& target) const
{
    target.removeAttribute(kFolderKey);
    target.removeAttribute(kColumnsKey);
    target.removeAttribute(kFilterKey);
    target.setWideString(kFolderKey, fromUtf8(folder).text16());
    for (const std::string& column : columns)
        target.addString(kColumnsKey, fromUtf8(column).text16());
    for (const auto& [key, value] : filter)
    {
        target.addString(kFilterKey, fromUtf8(key).text16());
        target.addString(kFilterKey, fromUtf8(value).text16());
    }
}

bool SelectMediaDialog::run(MediaBrowserConfiguration& configuration, ISelectMediaClient& client,
                            const Position* position, std::string& chosen)
{
    chosen.clear();
    Runner runner = installedRunner();
    return runner && runner(configuration, client, position, chosen) && !chosen.empty();
}

SelectMediaDialog::Runner SelectMediaDialog::setRunner(Runner runner)
{
    Runner before = installedRunner();
    installedRunner() = runner;
    return before;
}

bool readPresetClassId(const std::string& path, Veltraxon::FUID& classId)
{
    // The preset file's own directory reader: a file that does not read as a
    // preset is not listed.
    Veltraxon::IBStream* stream = Veltraxon::Qeb::FileStream::open(path.c_str(), "rb");
    if (!stream) return false;
    bool read = false;
    {
        Veltraxon::Qeb::PresetFile file(stream);
        read = file.readChunkDirectory();
        if (read) classId = file.getClassID();
    }
    stream->release();
    return read;
}

void PresetMenuValue::fill(const std::string& newFolder, const Veltraxon::FUID& classId)
{
    folder = newFolder;
    std::vector<std::pair<std::string, std::string>> found; // name, path
    std::error_code error;
    namespace fs = std::filesystem;
    if (!folder.empty())
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        {
            if (!it->is_regular_file(error) || it->path().extension() != kStandInPresetExtension) continue;
            Veltraxon::FUID named;
            if (!readPresetClassId(it->path().string(), named) || !(named == classId)) continue;
            found.emplace_back(it->path().stem().string(), it->path().string());
        }
    std::sort(found.begin(), found.end());
    // The entry chosen before stays chosen when it is still there.
    const std::string before = chosenPath();
    enableNotify(false);
    removeAll();
    paths.clear();
    for (const auto& [name, path] : found)
    {
        appendString(fromUtf8(name).text16());
        paths.push_back(path);
    }
    enableNotify(true);
    if (!selectPath(before) && !paths.empty())
    {
        enableNotify(false);
        setValue(0);
        enableNotify(true);
    }
}

std::string PresetMenuValue::pathAt(int32 index) const
{
    return index >= 0 && index < countPaths() ? paths[static_cast<size_t>(index)] : std::string();
}

bool PresetMenuValue::selectPath(const std::string& path)
{
    const auto found = std::find(paths.begin(), paths.end(), path);
    if (found == paths.end()) return false;
    enableNotify(false);
    setValue(static_cast<int32>(found - paths.begin()));
    enableNotify(true);
    return true;
}

bool PresetMenuValue::step(int32 direction)
{
    const int32 next = getValue() + (direction < 0 ? -1 : 1);
    if (next < 0 || next >= countPaths()) return false;
    setValue(next);
    return true;
}

} // namespace WzMedia

namespace WzMedia
{

ContentManager& ContentManager::instance()
{
    static ContentManager manager;
    return manager;
}

bool MediaBrowserController::notify(FMessage& message)
{
    messages.push_back(message.getName() ? message.getName() : "");
    return true;
}

} // namespace WzMedia
