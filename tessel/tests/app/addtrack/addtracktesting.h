#pragma once
// What the add-track tests share: track preset files written from tracks
// built in code (the format the preset loader reads), the program's own
// add-track dialog template, held in the application wizard for a scope, and
// the media world the dialog's browser queries: a real media database in the
// test's settings folder and the process's file-system cache over content
// folders beside the test program (the scan leaves "/tmp" out). The world
// holds process-wide state: a test makes it in a child process of its own.

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/browser/browserthreads.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/medialistcontroller.h"
#include "media/content/contentmanager.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/lists/medialist.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "platform/display/display.h"
#include "platform/files/standardfolders.h"
#include "platform/files/volumes.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/skintemplate.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace AddTrackTesting
{

// One element of "trackdata": the class name to write and, when given, the
// object whose stored state follows it.
struct PresetTrack
{
    std::string className;
    CmObject* track = nullptr; // not held
};

// A "trackpreset" file at the path with the tracks in order and the media
// type in its metadata (none written when empty).
inline void writeTrackPreset(const std::string& native, const std::vector<PresetTrack>& tracks,
                             const std::string& mediaType)
{
    std::filesystem::create_directories(std::filesystem::path(native).parent_path());
    FNFileSystem* files = FNFileSystem::instance();
    ASSERT_NE(files, nullptr);
    FNPath path = FNPath::fromNative(native, FPath::kFile);
    int error = 0;
    FStream* stream = files->createFile(&path, FFileSystem::kWriteMode, &error);
    ASSERT_NE(stream, nullptr) << native;
    auto* attributes = new FAttributes;
    for (const PresetTrack& each : tracks)
    {
        auto* element = new FAttributes;
        element->setString(PTrackTemplateFile::kClassKey, each.className.c_str());
        if (each.track) each.track->storeAttributes(*element);
        FAttributes::resolveObjects(element);
        attributes->queueObject(PTrackTemplateFile::kTrackData, element);
    }
    auto* metadata = new FAttributes;
    auto* additional = new FAttributes;
    if (!mediaType.empty()) additional->setString("MediaType", mediaType.c_str());
    metadata->setObject("Additional Attributes", additional, 1);
    {
        FXmlArchive archive(stream, true);
        archive.addRoot(PTrackTemplateFile::kTrackAttributes, attributes);
        archive.addRoot(PTrackTemplateFile::kMetadata, metadata);
        EXPECT_TRUE(archive.write(PTrackTemplateFile::kRootElement));
    }
    files->closeFile(stream);
    attributes->releaseRef();
    metadata->releaseRef();
}

// The program skin's template of that name, as its text.
inline std::string programSkinTemplate(const std::string& name)
{
    std::ifstream file(std::string(QUIVRA_APP_TEST_DATA) + "/../../../program/skin.xml");
    std::stringstream text;
    text << file.rdbuf();
    const std::string skin = text.str();
    const size_t start = skin.find("<template name=\"" + name + "\"");
    const size_t end = start == std::string::npos ? start : skin.find("</template>", start);
    if (end == std::string::npos) return {};
    return skin.substr(start, end + std::string("</template>").size() - start);
}

// The program's add-track dialog in the application wizard while it lives.
class ProgramDialogTemplate
{
public:
    ProgramDialogTemplate()
    {
        QuivraTesting::SkinTemplate::remove(kName);
        const std::string block = programSkinTemplate(kName);
        EXPECT_FALSE(block.empty());
        UIWizard::instance()->parseText(("<skin><templates>" + block + "</templates></skin>").c_str());
    }
    ~ProgramDialogTemplate() { QuivraTesting::SkinTemplate::remove(kName); }
    ProgramDialogTemplate(const ProgramDialogTemplate&) = delete;
    ProgramDialogTemplate& operator=(const ProgramDialogTemplate&) = delete;

    static constexpr const char* kName = "AddTrackKarnboxDialog";
};

// A temporary folder the media scan does not leave out: beside the test
// program, else in the user's cache folder when the program itself lies in
// a system folder.
inline QuivraTesting::TempFolder* folderOutsideSystemFolders(const char* stem)
{
    return new QuivraTesting::TempFolder(QuivraTesting::besideProgramOutsideSystemFolders("addtracktemp"), stem);
}

// The process's media database, file-system cache and content manager over
// a folder tree of the test's, with a headless display for the list views.
class MediaWorld
{
public:
    MediaWorld() : folder(folderOutsideSystemFolders("addtrack")), top(folder->path)
    {
        for (const char* name : {"settings", "xdg", "sys", "content", "mine"})
            std::filesystem::create_directories(at(name));
        folders.set(Platform::kSettingsFolder, at("settings"));
        std::ofstream(at("mountinfo")) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
        Platform::setVolumeSources(at("mountinfo"), at("sys"));
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        TrackPresetFiles::install();
        WzMedia::ScanStates::setScanRequester(nullptr);
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        WzMedia::createMediaResultLimit();
        if (WzMedia::FileSystemCache* cache = WzMedia::FileSystemCache::getInstance())
            cache->setThreadPacing(0, 0);
    }
    ~MediaWorld()
    {
        // A closed browser's cleanup thread still takes leave of the cache.
        WzMedia::waitForMediaBrowserThreads();
        UPlatformDisplay::set(nullptr);
        WzMedia::FileSystemCache::releaseInstance();
        Platform::setVolumeSources("", "");
        if (ownFiles) ownFiles->releaseRef();
    }
    MediaWorld(const MediaWorld&) = delete;
    MediaWorld& operator=(const MediaWorld&) = delete;

    std::string at(const std::string& relative) const { return top + "/" + relative; }
    bool ready() const { return WzMedia::FileSystemCache::getInstance() != nullptr && !top.empty(); }

    // The program's content folders (the browser's "Factory Content") and
    // the user's content folder (none for empty), each included in the scan.
    // Once a process: the manager keeps the program's folders.
    static void setContent(const std::vector<std::string>& content, const std::string& user)
    {
        WzMedia::ContentManager& manager = WzMedia::ContentManager::instance();
        for (const std::string& each : content) manager.addContentFolder(each);
        if (!user.empty()) manager.userContent = {user};
        std::vector<std::string> scanned = manager.getScanRoots();
        scanned.insert(scanned.end(), manager.userContent.begin(), manager.userContent.end());
        // Registered as the program's start registers its libraries: they
        // are scanned even where the checkout lies in a system folder.
        if (WzMedia::ScanStates* states = WzMedia::ScanStates::getInstance())
            for (const std::string& each : scanned)
            {
                states->addHiddenAllowed(each);
                states->includeFolder(each, false);
            }
    }

    // The GUI thread's work as its idle handling does it, the list's intake
    // of new rows included.
    static void pump(WzMedia::MediaListController* list = nullptr)
    {
        UController::instance().idle();
        FDependencies::instance()->flushDeferred();
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        FDependencies::instance()->flushDeferred();
        if (list)
        {
            FMessage idle("Idle");
            list->notify(idle);
            FDependencies::instance()->flushDeferred();
        }
    }
    // The names the list shows, in its order, as its name column draws them
    // (without the file's extension).
    static std::vector<std::string> listed(WzMedia::MediaListController& list)
    {
        std::vector<std::string> names;
        WzMedia::AttributeHandler* column = WzMedia::AttributeRegistry::instance().findHandler("FileName", false);
        WzMedia::MediaList* shown = list.getMediaList();
        for (int32 i = 0; shown && i < shown->count(); ++i)
        {
            Variant value;
            Veltraxon::String text;
            WzMedia::IAttributes* info = shown->getMedium(i) ? shown->getMedium(i)->getInfo() : nullptr;
            if (info && info->getAttribute("FileName", value) == 0 && column && column->getValueText(value, text))
                names.push_back(utf8Of(text));
            else
                names.push_back("<no name>");
        }
        return names;
    }
    // Pumps until the list shows the names, or a minute has passed; what it
    // shows then.
    static std::vector<std::string> waitForListed(WzMedia::MediaListController& list,
                                                  const std::vector<std::string>& expected)
    {
        return waitFor(list, [&] { return listed(list) == expected; });
    }
    // Pumps until the condition holds or a minute has passed; the names then.
    static std::vector<std::string> waitFor(WzMedia::MediaListController& list, const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline)
        {
            pump(&list);
            if (done()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return listed(list);
    }
    // The browser's query has ended: what it started no longer delivers.
    static void waitUntilIdle(WzMedia::MediaBrowserController& browser)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (browser.findValue("isBusy")->getValue() != 0 && std::chrono::steady_clock::now() < deadline)
        {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (WzMedia::MediaBase* base = WzMedia::MediaBase::existingInstance())
            EXPECT_TRUE(base->getWriter()->waitIdle(120000));
    }

private:
    std::unique_ptr<QuivraTesting::TempFolder> folder;

public:
    const std::string top;

private:
    QuivraTesting::ScopedStandardFolders folders;
    QuivraTesting::ScopedXdgFolders xdg{folder->path + "/xdg"};
    FNFileSystem* ownFiles = nullptr;
    Platform::HeadlessDisplay display;
};

} // namespace AddTrackTesting
