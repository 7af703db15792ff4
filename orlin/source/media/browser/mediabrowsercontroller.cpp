#include "media/browser/mediabrowsercontroller.h"

#include "audio/media/icontentlocations.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace WzMedia
{

namespace
{

Veltraxon::String browserUtf16(const std::string& text)
{
    Veltraxon::String wide;
    wide.fromUtf8(text.c_str());
    return wide;
}

} // namespace

// ---------------------------------------------------------------------------
// The browser's sub-controllers

QUIVRA_SEAM(mediaBrowserInspectorSeam, "MediaBrowserController::setInspectorSeam", "orlin_media");

namespace
{
MediaBrowserController::InspectorSeam gMediaBrowserInspectorSeam;
} // namespace

void MediaBrowserController::setInspectorSeam(const InspectorSeam& seam)
{
    mediaBrowserInspectorSeam.setInstalled(seam.make != nullptr && seam.show != nullptr);
    gMediaBrowserInspectorSeam = seam;
}

namespace
{
QUIVRA_SEAM(mediaBrowserListSeam, "MediaBrowserController::setMediaListSeam", "orlin_media");
MediaBrowserController::MediaListSeam gMediaBrowserListSeam;
} // namespace

void MediaBrowserController::setMediaListSeam(const MediaListSeam& seam)
{
    mediaBrowserListSeam.setInstalled(seam.make != nullptr && seam.fill != nullptr &&
                                      seam.selectedRow != nullptr);
    gMediaBrowserListSeam = seam;
}

// ---------------------------------------------------------------------------
// MediaBrowserController

MediaBrowserController::~MediaBrowserController()
{
    if (mediaList) mediaList->releaseRef();
    if (inspector) inspector->releaseRef();
    if (mediaPreview) mediaPreview->releaseRef();
}

void MediaBrowserController::setConfiguration(const MediaBrowserConfiguration& given)
{
    configuration = given;
    rescan();
}

FController* MediaBrowserController::findSubController(const char8* name)
{
    const std::string key = name ? name : "";
    if (key == "inspector") return getInspector();
    if (key == "mediaList") return getMediaList();
    if (key == "mediaPreview") return getMediaPreview();
    return nullptr;
}

int32 MediaBrowserController::getSelectedRow() const
{
    return mediaList && gMediaBrowserListSeam.selectedRow ? gMediaBrowserListSeam.selectedRow(*mediaList)
                                                          : selectedRow;
}

CmObject* MediaBrowserController::queryValue(const char8* name)
{
    // The sub-controllers stay the browser's own: no reference for the caller.
    return findSubController(name);
}

FController* MediaBrowserController::getInspector()
{
    if (!inspector && gMediaBrowserInspectorSeam.make) inspector = gMediaBrowserInspectorSeam.make(*this);
    return inspector;
}

void MediaBrowserController::showSelection()
{
    FController* shown = getInspector();
    if (!shown || !gMediaBrowserInspectorSeam.show) return;
    const std::vector<Medium>& listed = getMedia();
    const int32 row = getSelectedRow();
    if (row < 0 || row >= static_cast<int32>(listed.size()))
    {
        gMediaBrowserInspectorSeam.show(*shown, nullptr);
        return;
    }
    // The listed medium as a medium of its three attributes; the inspector
    // holds it as long as it shows it.
    const Medium& chosen = listed[static_cast<size_t>(row)];
    auto* attributes = new PAttributes;
    if (!chosen.filePath.empty())
    {
        auto* path = new FNPath(FNPath::fromNative(chosen.filePath, FPath::kFile));
        attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(path)), 0);
    }
    attributes->setAttribute("FileName", Variant(browserUtf16(chosen.fileName).text16()), 0);
    attributes->setAttribute("MediaType", Variant(chosen.mediaType.c_str()), 0);
    auto* medium = new PMedium(static_cast<IAttributes*>(attributes));
    attributes->release();
    gMediaBrowserInspectorSeam.show(*shown, medium);
    medium->release();
}

FController* MediaBrowserController::getMediaList()
{
    if (!mediaList && gMediaBrowserListSeam.make)
    {
        mediaList = gMediaBrowserListSeam.make(*this);
        if (mediaList && gMediaBrowserListSeam.fill) gMediaBrowserListSeam.fill(*mediaList, *this);
    }
    return mediaList;
}

PreviewPane* MediaBrowserController::getMediaPreview()
{
    if (!mediaPreview) mediaPreview = PreviewPane::make();
    return mediaPreview;
}

std::string MediaBrowserController::readTrackPresetMediaType(const std::string& path)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return {};
    FNPath file = FNPath::fromNative(path, FPath::kFile);
    int error = 0;
    FStream* stream = files->openFile(&file, FFileSystem::kReadMode, &error);
    if (!stream) return {};
    std::string type = readTrackPresetMediaType(*stream);
    files->closeFile(stream);
    return type;
}

std::string MediaBrowserController::readTrackPresetMediaType(FStream& stream)
{
    std::string type;
    FXmlArchive archive(&stream, false);
    if (archive.read("trackpreset", "metadata"))
        if (CmObject* root = archive.getRoot("metadata", "FAttributes"))
        {
            FAttributes* additional =
                static_cast<FAttributes*>(root)->getSubAttributes("Additional Attributes");
            const char8* text = additional ? additional->getStringPtr("MediaType") : nullptr;
            if (text) type = text;
            root->releaseRef();
        }
    return type;
}

const std::vector<Medium>& MediaBrowserController::getMedia()
{
    if (scanned) return media;
    scanned = true;
    media.clear();
    std::vector<Medium> found;
    found.push_back({"", kEmptyEntry, ""});
    namespace fs = std::filesystem;
    std::vector<std::string> seen;
    // The user's own content folder, chosen on the settings page, after the
    // program's.
    std::vector<std::string> folders;
    if (IContentLocations* content = IContentLocations::find())
    {
        folders = content->getContentFolders();
        if (const std::string user = content->getUserContentFolder(); !user.empty()) folders.push_back(user);
    }
    for (const std::string& folder : folders)
    {
        std::error_code error;
        for (fs::recursive_directory_iterator
                 it(folder, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error))
        {
            if (!it->is_regular_file(error) || it->path().extension() != kTrackPresetExtension) continue;
            const std::string path = it->path().string();
            if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
            seen.push_back(path);
            const std::string type = readTrackPresetMediaType(path);
            if (type.empty()) continue;
            found.push_back({path, it->path().stem().string(), type});
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Medium& a, const Medium& b) { return a.fileName < b.fileName; });
    for (Medium& medium : found)
        if (configuration.keeps(medium)) media.push_back(std::move(medium));
    return media;
}

void MediaBrowserController::rescan()
{
    scanned = false;
    selectedRow = -1;
    if (mediaList && gMediaBrowserListSeam.fill) gMediaBrowserListSeam.fill(*mediaList, *this);
}

bool MediaBrowserController::notify(FMessage& message)
{
    // Kept, and handled by nobody: the sender's other handlers still see it.
    messages.push_back(message.getName() ? message.getName() : "");
    return false;
}

} // namespace WzMedia
