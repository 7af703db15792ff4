#pragma once
// A media browser's world on disk for tests that run it whole: a folder tree
// of wave files below the build folder (the scan leaves "/tmp" out), the
// settings and freedesktop folders inside it, a mount table of the root
// only, the process's media database and file-system cache over the user
// content, the standard attributes and media defaults and the wave media
// the start-up registers. The process's
// database, cache and content manager are used, so a test makes the world in
// a child process of its own. The display is the test's.

#include "browser/dropzonetesting.h"

#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/browser/browserthreads.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/medialistcontroller.h"
#include "media/lists/medialist.h"
#include "media/previews/ppreviewcontainer.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "audio/media/attributedeclarations.h"
#include "base/files/fnfilesystem.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "platform/files/standardfolders.h"
#include "platform/files/volumes.h"
#include "testsupport/testsupport.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace BrowserWorld
{

namespace fs = std::filesystem;

inline std::string nameOf(WzMedia::IMedium* medium)
{
    Variant value;
    WzMedia::IAttributes* info = medium ? medium->getInfo() : nullptr;
    if (!info || info->getAttribute("FilePath", value) != Veltraxon::kResultOk || value.getKind() != Variant::kObject)
        return "<none>";
    std::string native;
    auto* path = dynamic_cast<FNPath*>(static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath")));
    if (!path || !path->toNative(native)) return "<no path>";
    return fs::path(native).filename().string();
}

// "content/Drums" with "kick.wav", "snare.wav" and the folder "Fills"
// ("roll.wav"), "content/Keys" with "piano.wav"; lengths and times fixed,
// so that what is drawn of them is the same on every machine.
// Beside the test program, where the scan takes it in.
inline std::string diskWorldTop()
{
    return QuivraTesting::besideProgramOutsideSystemFolders("browserworldtemp") + "/" + std::to_string(getpid());
}

class DiskWorld
{
public:
    DiskWorld() : top(diskWorldTop())
    {
        fs::remove_all(top);
        for (const char* name : {"settings", "xdg", "sys", "content/Drums/Fills", "content/Keys"})
            fs::create_directories(at(name));
        const struct
        {
            const char* name;
            int32 frames;
        } files[] = {{"content/Drums/kick.wav", 22050}, {"content/Drums/snare.wav", 44100},
                     {"content/Drums/Fills/roll.wav", 88200}, {"content/Keys/piano.wav", 66150}};
        for (const auto& each : files)
        {
            DropZoneTesting::writeWave(at(each.name), each.frames);
            fs::last_write_time(at(each.name), fs::file_time_type(std::chrono::hours(24 * 365 * 50)));
        }
        WzMedia::AttributeRegistry::destroy();
        WzMedia::registerStandardAttributes();
        WzMedia::MediaDefaults::destroy();
        WzMedia::MediaDefaults::instance().registerStandardEntries();
        DropZoneTesting::ensureWaveMedia(at(files[0].name));
        folders.set(Platform::kSettingsFolder, at("settings"));
        std::ofstream(at("mountinfo")) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
        Platform::setVolumeSources(at("mountinfo"), at("sys"));
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        WzMedia::ScanStates::setScanRequester(nullptr);
        WzMedia::ContentManager::instance().userContent = {at("content")};
        if (WzMedia::ScanStates* states = WzMedia::ScanStates::getInstance())
            states->includeFolder(at("content"), false);
        WzMedia::createMediaResultLimit();
        if (WzMedia::FileSystemCache* cache = WzMedia::FileSystemCache::getInstance()) cache->setThreadPacing(0, 0);
    }
    ~DiskWorld()
    {
        // A closed browser's cleanup thread still takes leave of the cache.
        WzMedia::waitForMediaBrowserThreads();
        // The database's writer and the scan states' saver end their work
        // before the process does, whose exit frees what they still use.
        if (WzMedia::MediaBase* base = WzMedia::MediaBase::existingInstance()) base->getWriter()->waitIdle(120000);
        if (WzMedia::ScanStates* states = WzMedia::ScanStates::getInstance()) states->waitForSaver();
        WzMedia::FileSystemCache::releaseInstance();
        Platform::setVolumeSources("", "");
        if (ownFiles) ownFiles->releaseRef();
        std::error_code ignored;
        fs::remove_all(top, ignored);
    }
    DiskWorld(const DiskWorld&) = delete;
    DiskWorld& operator=(const DiskWorld&) = delete;

    std::string at(const std::string& relative) const { return top + "/" + relative; }
    bool ready() const { return WzMedia::FileSystemCache::getInstance() != nullptr; }

    // A configuration over the user content.
    static WzMedia::MediaBrowserConfiguration configuration(const char* location, uint32 flags)
    {
        WzMedia::MediaBrowserConfiguration made("browserWorld");
        made.flags = flags | WzMedia::MediaBrowserController::kContentLocationsFlag;
        made.location = location;
        return made;
    }

    // The GUI thread's work between events.
    static void pump()
    {
        UController::instance().idle();
        FDependencies::instance()->flushDeferred();
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        FDependencies::instance()->flushDeferred();
    }
    // Pumps (with `between` run each turn, an event loop's pass) until done;
    // a busy machine is slow, not wrong: the deadline only stops a hang.
    static bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& between = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            if (between)
                between();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pump();
        }
        return true;
    }

    static std::vector<std::string> listed(WzMedia::MediaBrowserController& browser)
    {
        std::vector<std::string> names;
        WzMedia::MediaList* shown = browser.getMediaList()->getMediaList();
        for (int32 i = 0; shown && i < shown->count(); ++i)
            names.push_back(nameOf(shown->getMedium(i)));
        std::sort(names.begin(), names.end());
        return names;
    }
    // The list's idle work runs as the window's idle pass runs it.
    static bool waitForListed(WzMedia::MediaBrowserController& browser, const std::vector<std::string>& expected,
                              const std::function<void()>& between = {})
    {
        return pumpUntil(
            [&]
            {
                FMessage idle("Idle");
                browser.getMediaList()->notify(idle);
                return listed(browser) == expected;
            },
            between);
    }
    // What the browser shows and does now, for a wait that gave up.
    static std::string describe(WzMedia::MediaBrowserController& browser)
    {
        std::string text = "listed [";
        for (const std::string& name : listed(browser)) text += name + " ";
        text += "] queries " + std::to_string(browser.countQueries()) + " busy " +
                std::to_string(browser.findValue("isBusy")->getValue()) + " pending " +
                std::to_string(browser.isConfigurationPending() ? 1 : 0) + " location " +
                browser.getConfiguration().location;
        return text;
    }
    // The listed media of those names become the list's selection, and the
    // list tells the browser.
    static void select(WzMedia::MediaBrowserController& browser, const std::vector<std::string>& names)
    {
        WzMedia::MediaListController* list = browser.getMediaList();
        list->dropSelection();
        WzMedia::MediaList* shown = list->getMediaList();
        for (int32 i = 0; shown && i < shown->count(); ++i)
            if (std::find(names.begin(), names.end(), nameOf(shown->getMedium(i))) != names.end())
                list->getSelection()->addMedium(shown->getMedium(i));
        browser.update(list, WzMedia::MediaListController::kSelectionChanged);
    }
    // What the preview shows once its pending deliveries ran.
    static std::vector<std::string> previewed(WzMedia::MediaBrowserController& browser)
    {
        auto* preview = static_cast<WzMedia::PPreviewContainer*>(browser.getMediaPreview());
        pumpUntil([&] { return preview->countPendingDeliveries() == 0; });
        std::vector<std::string> names;
        for (CmObject* medium : preview->getSelection())
        {
            void* face = nullptr;
            if (medium && medium->queryInterface(WzMedia::IMedium::iid, &face) == Veltraxon::kResultOk && face)
            {
                names.push_back(nameOf(static_cast<WzMedia::IMedium*>(face)));
                static_cast<WzMedia::IMedium*>(face)->release();
            }
        }
        return names;
    }
    // Waits for the query's work (the scan after a look-up still delivers
    // into the list), then lets the browser go.
    static void close(WzMedia::MediaBrowserController* browser, const std::function<void()>& between = {})
    {
        pumpUntil([&] { return browser->findValue("isBusy")->getValue() == 0; }, between);
        browser->releaseRef();
        pump();
    }

    const std::string top;

private:
    // The standard attributes alone, not what an earlier test's start-up
    // declared.
    WzMedia::AttributeDeclarationsTestScope noDeclarations;
    QuivraTesting::ScopedStandardFolders folders;
    QuivraTesting::ScopedXdgFolders xdg{top + "/xdg"};
    FNFileSystem* ownFiles = nullptr;
};

} // namespace BrowserWorld
