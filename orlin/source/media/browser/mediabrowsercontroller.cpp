#include "media/browser/mediabrowsercontroller.h"

#include "media/browser/inspectorcontroller.h"
#include "media/browser/medialistcontroller.h"
#include "media/filters/valuelistfiltercontroller.h"
#include "media/previews/ppreviewcontainer.h"

#include "audio/media/icontentlocations.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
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

namespace
{

// The host classes answer a new browser for its face, with one reference.
Veltraxon::FUnknown* createBrowserController()
{
    return static_cast<IKarnbox*>(new MediaBrowserController);
}

const bool gBrowserHostClassRegistered = []
{
    FHostClasses::addRegistrar([] { FHostClasses::registerClass(IKarnbox::iid, &createBrowserController); });
    return true;
}();

} // namespace

// The registry makes the browser through its edit controller part.
FClass MediaBrowserController::classRecord(
    "WzMedia::MediaBrowserController", &CmObject::classRecord,
    []() -> CmObject* { return static_cast<GEditController*>(new MediaBrowserController); },
    sizeof(MediaBrowserController), 0);

MediaBrowserController::MediaBrowserController(const MediaBrowserConfiguration& configuration)
    : configuration(configuration), controllers(new FSubControllerContainer)
{
    addController(createByClassName("WzMedia::MediaTreeController"), "mediaTree");
    inspector = new InspectorController;
    inspector->setFixedMediaType(configuration.fixedMediaType);
    addController(inspector, "inspector");
    mediaList = new MediaListController;
    addController(mediaList, "mediaList");
    addController(createByClassName("WzMedia::FilterController"), "filter");
    mediaPreview = new PPreviewContainer;
    addController(mediaPreview, "mediaPreview");
}

MediaBrowserController::MediaBrowserController(const MediaBrowserController& other)
    : MediaBrowserController(other.configuration)
{
    messages = other.messages;
    media = other.media;
    scanned = other.scanned;
    selectedRow = other.selectedRow;
}

MediaBrowserController::~MediaBrowserController()
{
    controllers->releaseRef();
}

FController* MediaBrowserController::createByClassName(const char* name)
{
    CmObject* made = FClassRegistry::instance()->createInstance(name);
    auto* controller = dynamic_cast<FController*>(made);
    if (made && !controller) made->releaseRef();
    return controller;
}

void MediaBrowserController::addController(FController* controller, const char8* name)
{
    if (controller) controllers->addSubController(static_cast<IController*>(controller), name);
}

tresult MediaBrowserController::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, IKarnbox::iid))
    {
        addRef();
        *obj = static_cast<IKarnbox*>(this);
        return Veltraxon::kResultOk;
    }
    return GEditController::queryInterface(queried, obj);
}

IMediaLocationObserver* MediaBrowserController::toLocationObserver(Veltraxon::FUnknown* unknown)
{
    void* face = nullptr;
    if (!unknown || unknown->queryInterface(IMediaLocationObserver::iid, &face) != Veltraxon::kResultOk) return nullptr;
    return static_cast<IMediaLocationObserver*>(face);
}

void MediaBrowserController::setConfiguration(Veltraxon::FUnknown* given)
{
    void* face = nullptr;
    if (!given || given->queryInterface(IKarnboxConfiguration::iid, &face) != Veltraxon::kResultOk || !face)
        return;
    auto* unknown = static_cast<IKarnboxConfiguration*>(face);
    if (auto* found = dynamic_cast<MediaBrowserConfiguration*>(unknown)) setConfiguration(*found);
    unknown->release();
}

void MediaBrowserController::setConfiguration(const MediaBrowserConfiguration& given)
{
    configuration = given;
    inspector->setFixedMediaType(configuration.fixedMediaType);
    rescan();
}

FController* MediaBrowserController::findSubController(const char8* name)
{
    if (name && std::string(name) == "mediaList") return getMediaList();
    return dynamic_cast<FController*>(controllers->findSubController(name));
}

int32 MediaBrowserController::countSubControllers() const
{
    return controllers->countSubControllers();
}

int32 MediaBrowserController::getSelectedRow() const
{
    return listFilled ? browserListRow(*mediaList) : selectedRow;
}

void MediaBrowserController::showSelection()
{
    const std::vector<Medium>& listed = getMedia();
    const int32 row = getSelectedRow();
    if (row < 0 || row >= static_cast<int32>(listed.size()))
    {
        inspector->setMedia(nullptr);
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
    inspector->setMedia(medium);
    medium->release();
}

MediaListController* MediaBrowserController::getMediaList()
{
    if (!listFilled)
    {
        listFilled = true;
        fillBrowserList(*mediaList, *this);
    }
    return mediaList;
}

PreviewPane* MediaBrowserController::getMediaPreview() const
{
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
    if (listFilled) fillBrowserList(*mediaList, *this);
}

bool MediaBrowserController::notify(FMessage& message)
{
    // Kept, and handled by nobody: the sender's other handlers still see it.
    messages.push_back(message.getName() ? message.getName() : "");
    return false;
}

} // namespace WzMedia
