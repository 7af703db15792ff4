// The start-up's own steps: the settings of the version before, the folders
// of the second step, the first project and what the end of the run stores.

#include "app/ptesselapplication.h"

#include "app/texts/apptexts.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "media/content/contentmanager.h"
#include "audio/tracks/mtracktemplates.h"
#include "audio/plugins/host/qebpluginlocations.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "editors/tracklist/ptracktemplateuihandler.h"
#include "editors/tracklist/mtracktemplateextracthook.h"
#include "editors/tracklist/mtracktemplatesflows.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "gui/application/gdocument.h"
#include "gui/application/uplatformcontroller.h"
#include "media/database/mediabase.h"
#include "media/loops/pmidiloopmanager.h"
#include "media/scanner/filesysobserver.h"
#include "media/scanner/scanstates.h"
#include "model/devices/studio/pstudio.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "platform/files/standardfolders.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{

// The settings files a new settings folder takes from the version before.
constexpr const char* kStartupMigratedFiles[] = {"Defaults.xml", "karnbox.db", "ContentManager.xml"};

bool startupIsFolder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The track pictures' content folders are the content manager's.
MTrackIconController::ContentFolders startupTrackIconFolders()
{
    const WzMedia::ContentManager& content = WzMedia::ContentManager::instance();
    if (!content.userContentFolder.empty()) return {content.contentFolders, content.userContentFolder};
    // Until the user chooses a content folder, dropped pictures join the
    // program's content folder in the user's data folder; without one they
    // would have no library to go to and the track would show none.
    std::string data;
    if (!Platform::getStandardFolder(Platform::kUserDataFolder, data)) return {content.contentFolders, {}};
    return {content.contentFolders, data + "/" + PTesselApplication::kContentFolderName};
}

bool startupIsFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The "project" of the settings file of the very first start.
class StartupDefaultProject : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    bool restoreAttributes(FAttributes& attributes) override
    {
        Veltraxon::String text;
        if (attributes.getString(PTesselApplication::kDefaultProjectKey, text)) project = utf8Of(text);
        return true;
    }
    std::string project;
};

FDefaults* startupGroup()
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getDefaults(PTesselApplication::kApplicationGroup, 0, true) : nullptr;
}

} // namespace

void makeApplicationName(Veltraxon::String& text, int32 version, const char16* name)
{
    Veltraxon::String product(name ? name : PTesselApplication::kName);
    product.toWideString();
    if (version < 2)
    {
        text = product;
        return;
    }
    text = Veltraxon::String(u"");
    text.toWideString();
    text.printf(u"%s %d", product.text16(), int(version));
}

bool PTesselApplication::findPreviousSettings(const std::string& current, std::string& source)
{
    const std::filesystem::path parent = std::filesystem::path(current).parent_path();
    for (int32 version = kProgramVersion - 1; version >= 0; --version)
    {
        Veltraxon::String name;
        makeApplicationName(name, version, nullptr);
        const std::string candidate = (parent / utf8Of(name)).string();
        if (candidate != current && startupIsFolder(candidate))
        {
            source = candidate;
            return true;
        }
    }
    return false;
}

void PTesselApplication::migrateSettings()
{
    std::string settings;
    if (!Platform::getStandardFolder(Platform::kSettingsFolder, settings) || !startupIsFolder(settings))
        return;
    std::error_code error;
    if (!std::filesystem::is_empty(settings, error) || error) return;
    std::string source;
    if (!findPreviousSettings(settings, source)) return;
    showStartStatus(AppTexts::copyingSettings.getText());
    FNFileSystem* files = FNFileSystem::instance();
    for (const char* name : kStartupMigratedFiles)
    {
        const std::string from = source + "/" + name;
        if (!startupIsFile(from)) continue;
        FNPath fromPath = FNPath::fromNative(from, FPath::kFile);
        FNPath toPath = FNPath::fromNative(settings + "/" + name, FPath::kFile);
        // A copy that fails leaves that file to its defaults, silently.
        if (files)
        {
            if (FPath* made = files->copyFile(&fromPath, &toPath, nullptr, nullptr)) made->release();
        }
        else
            std::filesystem::copy_file(from, settings + "/" + name, error);
    }
}

const FNPath& PTesselApplication::getDemoFolder()
{
    if (!demoFolder)
    {
        std::string contents = UPlatformController::getApplicationPath();
        if (contents.empty()) Platform::getStandardFolder(Platform::kContentsFolder, contents);
        while (contents.size() > 1 && contents.back() == '/')
            contents.pop_back();
        Veltraxon::String leaf(kDemoFolderName);
        const std::string folder = contents + "/" + utf8Of(leaf);
        // Made when missing; a read-only install keeps none, and nothing is
        // found in it then.
        std::error_code error;
        std::filesystem::create_directory(folder, error);
        demoFolder = new FNPath(FNPath::fromNative(folder, FPath::kFolder));
    }
    return *demoFolder;
}

void PTesselApplication::startFolders()
{
    showStartStatus(u"Content");
    MTrackTemplatesManager& presets = MTrackTemplatesManager::instance();
    presets.registerCategory("instrument");
    presets.registerCategory("audio");
    // The preset file type, its medium factory and the path filter.
    TrackPresetFiles::install();
    // Track presets chosen in the media library make tracks.
    TrackPresetCreation::install();
    // The header menu's save and apply flows. Until the user chooses a
    // content folder, presets go to the program's content folder in the
    // user's data folder, as dropped track pictures do.
    TrackPresetFlows::install();
    std::string data;
    if (Platform::getStandardFolder(Platform::kUserDataFolder, data))
    {
        TrackPresetFlows::setDefaultUserFolder(data + "/" + kContentFolderName);
        PMidiLoopManager::setDefaultContentFolder(data + "/" + kContentFolderName);
    }
    else
        data.clear();
    // Owners of instruments and inserts take their state from presets.
    TrackPresetExtraction::install();
    WzMedia::ContentManager& content = WzMedia::ContentManager::instance();
    // The folders and libraries of the last run; written again at quit.
    content.readSettings();
    content.addContentFolder(presets.getPresetsFolder());
    // The presets folder in the program's folder; a read-only install has
    // none, and nothing asks for one then.
    std::string contents;
    if (!Platform::getStandardFolder(Platform::kContentsFolder, contents))
        contents.clear();
    else
    {
        std::error_code error;
        const std::string folder = contents + "/" + kPresetsFolderName;
        std::filesystem::create_directory(folder, error);
        if (std::filesystem::is_directory(folder, error)) content.addContentFolder(folder);
    }
    for (const std::string& folder : content.findContentFolders(kContentFolderName))
        content.addContentFolder(folder);
    // The content libraries of the data folders, mounted and in the database;
    // the library folders' content folders and the user content checked.
    content.startLibraries(WzMedia::MediaBase::instance(), WzMedia::ScanStates::getInstance());
    // The plug-in preset folders that are there (none is made here): the
    // user's and the program's.
    for (const std::string& base : {std::string(data), contents})
    {
        Veltraxon::String leaf(QebPluginLocations::kFactoryPresetFolderName);
        const std::string folder = base.empty() ? std::string() : base + "/" + utf8Of(leaf);
        if (!folder.empty() && startupIsFolder(folder)) content.addPresetFolder(folder);
    }
    // The MIDI loops' folder in the user content folder, made before the
    // folders are watched and scanned.
    PMidiLoopManager::instance();
    if (WzMedia::ScanStates* states = WzMedia::ScanStates::getInstance())
    {
        for (const std::string& folder : content.getScanRoots())
            states->includeFolder(folder, false);
    }
    // What other programs change in the content folders reaches the
    // database as it happens.
    WzMedia::FileSysObserver* observer = WzMedia::FileSysObserver::getInstance();
    for (const std::string& folder : content.getScanRoots())
        observer->addWatch(FNPath::fromNative(folder, FPath::kFolder));
    content.setObserveUserContent(true);
    content.startupLoadingComplete(1);
    // The track pictures' thumbnails, in the user's data folder.
    if (!data.empty())
    {
        std::error_code error;
        const std::string folder = data + "/" + kThumbnailFolder;
        std::filesystem::create_directories(folder, error);
        if (std::filesystem::is_directory(folder, error)) MTrackIconController::setThumbnailFolder(folder);
    }
    MTrackIconController::setContentFolderSource(&startupTrackIconFolders);
    std::vector<std::string> pictureFolders = content.contentFolders;
    if (!content.userContentFolder.empty()) pictureFolders.push_back(content.userContentFolder);
    MTrackIconController::updateThumbnailCache(pictureFolders,
                                               MTrackIconController::getUserThumbnailFolder());
}

GDocument* PTesselApplication::openStartProject()
{
    FDefaults* group = startupGroup();
    if (!group) return nullptr;
    GDocument* opened = nullptr;
    // A project named on the command line may be open already.
    bool anyOpened = hasOpenDocument();
    int32 wasRunning = 0;
    if (!group->getInt(kWasRunningKey, wasRunning) || wasRunning <= 0)
    {
        // The very first start: never again, whatever happens below.
        group->setInt(kWasRunningKey, 1);
        StartupDefaultProject file;
        FDefaultPool::LoadFunction load = FDefaultPool::getLoadFunction();
        if (load && !anyOpened) load(kDefaultProjectFile, kDefaultProjectRoot, &file);
        if (!file.project.empty())
        {
            std::string demo;
            getDemoFolder().toNative(demo);
            while (demo.size() > 1 && demo.back() == '/')
                demo.pop_back();
            const std::string path = file.project[0] == '/' ? file.project : demo + "/" + file.project;
            if (startupIsFile(path))
            {
                FNPath project = FNPath::fromNative(path, FPath::kFile);
                opened = openDocument(project, false);
                anyOpened = hasOpenDocument();
            }
        }
    }
    // The group may have been replaced meanwhile (a document's own settings).
    group = startupGroup();
    if (!group) return opened;
    if (auto* list = dynamic_cast<CmContainer*>(group->getObject(kOldProjectPathsKey)))
    {
        oldProjectPaths->removeAll();
        for (int32 i = 0; i < list->count(); ++i)
            if (auto* path = dynamic_cast<FNPath*>(list->at(i))) oldProjectPaths->add(path->clone());
    }
    int32 option = kStartLastProject;
    group->getInt(kStartupOptionKey, option);
    if (!anyOpened && option == kStartLastProject)
    {
        if (auto* last = dynamic_cast<FNPath*>(group->getObject(kLastPathKey)))
        {
            FNPath project(*last);
            std::string native;
            // Cleared first: a project that takes the program down with it
            // is not opened again at the next start.
            group->setObject(kLastPathKey, nullptr);
            if (project.toNative(native) && startupIsFile(native)) opened = openDocument(project, false);
        }
        else
            group->removeValue(kLastPathKey);
    }
    group = startupGroup();
    int32 tips = 1;
    if (group && group->getInt(kShowTipsKey, tips)) showTips = tips >= 1;
    return opened;
}

void PTesselApplication::rememberLastProject(CmObject* project)
{
    FDefaults* group = startupGroup();
    if (!group) return;
    auto* document = dynamic_cast<GDocument*>(project);
    FNPath* path = document ? document->getPath() : nullptr;
    if (path)
        group->setObject(kLastPathKey, path->clone());
    else
        group->removeValue(kLastPathKey);
}

void PTesselApplication::storeApplicationSettings()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool || pool->isClosed()) return;
    if (FDefaults* group = startupGroup())
    {
        group->setInt(kShowTipsKey, showTips ? 1 : 0);
        if (oldProjectPaths->count() == 0)
            group->removeValue(kOldProjectPathsKey);
        else
            group->setObject(kOldProjectPathsKey, oldProjectPaths->clone());
    }
    if (studio) studio->storeDeviceList();
    pool->save(true);
}
