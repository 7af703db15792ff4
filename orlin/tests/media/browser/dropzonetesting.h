/*
 * Process-wide slots (the dialog runner, the drop zone's services, the user content folder) are
 * filled in SetUp and given their former values back in TearDown, so each test sees its own set. A
 * test sets script, calls drop() with native paths, and reads the scripted dialog's notes from
 * script. waitForImportSearch() then delivers queued messages until ImportingBrowser has recorded
 * a configuration name, and filesBelow() shows what reached the disk. Wave support has to be
 * registered before a zone is made, which is why SetUp writes a probe file first.
 */
#pragma once
// What the drop zone's tests share: wave files written by hand, the wave
// reader and the audio media factory as the start-up installs them, a
// browser that keeps the configurations posted to it, a scripted create
// dialog, and a drop zone over a real media database, file-system cache and
// user content folder in a temporary tree.

#include "media/browser/dropzone.h"

#include "media/browser/importobserver.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/medialistcontroller.h"
#include "media/content/contentmanager.h"
#include "media/database/databasemedium.h"
#include "media/lists/medialistimp.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "browser/browsertesting.h"

#include "audio/files/audiofile.h"
#include "audio/files/formats/wavefilehandler.h"
#include "audio/events/paudioclip.h"
#include "audio/media/audiofilefactory.h"
#include "audio/media/filterdefaults.h"
#include "audio/media/pmediaregistry.h"
#include "audio/media/kindfilters.h"
#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/mediafilter.h"
#include "audio/media/pmedium.h"
#include "audio/media/valuelistfilter.h"
#include "audio/media/valuematrixfilter.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/fstring.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/values/cmvariant.h"
#include "gui/editing/gselection.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/udragpack.h"
#include "gui/windows/utimer.h"
#include "storage/files/fnmonitor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace DropZoneTesting
{

namespace fs = std::filesystem;
using WzMedia::DropZone;

// A 16-bit mono wave file of `frames` frames, each sample its index.
inline void writeWave(const std::string& path, int32 frames, int32 rate = 44100)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the value's bytes as they lie in memory, which gives the little-endian
    // fields of a wave file on a little-endian machine.
    auto u32 = [&](uint32 v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16 v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the format chunk, 8 for the
    // data header, then two bytes a frame. Ten frames give 56.
    u32(36 + uint32(frames) * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(uint32(rate));
    u32(uint32(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(uint32(frames) * 2);
    // The cast wraps above 65535, so frame 65536 holds 0 again and samples are unique only in
    // shorter files.
    for (int32 i = 0; i < frames; ++i) u16(uint16(i));
}

// Wave files read and become audio media as the start-up makes them.
inline void ensureWaveMedia(const std::string& probe)
{
    FNPath path = FNPath::fromNative(probe, FPath::kFile);
    // The probe must already be on disk. Registration lasts for the whole process, so the handler
    // is added only when nothing takes the probe yet.
    if (!AudioFile::canHandle(&path, true))
    {
        FFileType& type = WaveFileHandler::getFileType();
        FFileType::addDetector(&WaveFileHandler::detect);
        FFileType::registerFileType(&type);
        AudioFile::registerHandler(
            &type, [](AudioFile* file) -> AudioFileHandler* { return new WaveFileHandler(file); }, nullptr,
            AMetaHandler::kFront | AMetaHandler::kReadable | AMetaHandler::kWritable);
    }
    WzMedia::PMediaRegistry& registry = WzMedia::PMediaRegistry::instance();
    for (int32 i = 0; i < registry.countFactories(); ++i)
        if (dynamic_cast<WzMedia::AudioFileFactory*>(registry.getFactory(i))) return;
    auto* factory = new WzMedia::AudioFileFactory;
    registry.addMediumFactory(factory);
    // The creating reference is given up here; from now on the registry's entry stands for the
    // factory.
    factory->release();
}

// A browser that keeps the configurations posted to it.
class ImportingBrowser : public WzMedia::MediaBrowserController
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("SetConfiguration")) return MediaBrowserController::notify(message);
        if (auto* given = dynamic_cast<WzMedia::MediaBrowserConfiguration*>(message.getObject("configuration")))
        {
            // The name is copied out before the reference goes, since releasing may end the
            // configuration.
            received.push_back(given->configurationName);
            given->releaseRef();
        }
        return true;
    }
    std::vector<std::string> received;
};

// The runner is a plain function without a context argument, so a test and the dialog exchange
// what they know through this one record.
struct DialogScript
{
    // Empty: the dialog is cancelled. "folder": the configuration's folder.
    std::string answer = "folder";
    int32 runs = 0;
    std::string fixedMediaType;
    std::u16string title;
    // Kept without a reference: good for comparing addresses, not for reading once the edited
    // medium may be gone.
    WzMedia::IAttributes* edited = nullptr;
    std::string location;
    // The edited medium's "FileName" and the file type, as the dialog saw them.
    std::u16string fileName;
    const FFileType* fileType = nullptr;
};
inline DialogScript script;

// Notes what the configuration held at the call, then answers. An answer such as "/x/y" is handed
// back as it stands; a cancelled run returns false and leaves chosen untouched.
inline bool scriptedDialog(WzMedia::MediaBrowserConfiguration& configuration, std::string& chosen)
{
    ++script.runs;
    script.fixedMediaType = configuration.fixedMediaType;
    script.title = configuration.windowTitle;
    script.edited = configuration.editedAttributes;
    script.location = configuration.location;
    script.fileType = configuration.fileType;
    // Cleared first, so a run without a readable name does not show the name of the run before.
    script.fileName.clear();
    if (Variant name; configuration.editedAttributes &&
                      configuration.editedAttributes->getAttribute("FileName", name) == 0 &&
                      name.getKind() == Variant::kString16 && name.string16)
        script.fileName = name.string16;
    if (script.answer.empty()) return false;
    chosen = script.answer == "folder" ? configuration.folder : script.answer;
    return true;
}

class DropZoneTest : public BrowserTesting::BrowserDialogTest
{
protected:
    void SetUp() override
    {
        BrowserDialogTest::SetUp();
        // The record is shared by all tests of the process; without this, runs and answer would
        // carry over.
        script = DialogScript();
        previousRunner = WzMedia::CreateMediaDialog::setRunner(&scriptedDialog);
        WzMedia::ContentManager& content = WzMedia::ContentManager::instance();
        previousUserContent = content.userContentFolder;
        content.userContentFolder = userContent;
        fs::create_directories(userContent);
        fs::create_directories(dropped);
        // Asked before the next call makes the limit. Only a fixture that found none releases it
        // at the end.
        ownLimit = !WzMedia::mediaResultLimit();
        WzMedia::createMediaResultLimit();
        writeWave(folder.at("probe.wav"), 10);
        ensureWaveMedia(folder.at("probe.wav"));
        // The requester is taken out while the folder is included, so that the inclusion asks for
        // no scan outside this fixture, and put back right after.
        const WzMedia::ScanStates::ScanRequester kept = WzMedia::ScanStates::setScanRequester(nullptr);
        states.includeFolder(userContent, false);
        WzMedia::ScanStates::setScanRequester(kept);
        cache = std::make_unique<WzMedia::FileSystemCache>(*base, states);
        cache->setPacing(0, 0);
        // The services hold bare pointers, so TearDown has to withdraw them before the cache and
        // the database go.
        previousServices = DropZone::setServices({base.get(), cache.get()});
        browser = new ImportingBrowser;
        zone = new DropZone(Veltraxon::Rect(0, 0, 100, 40), u"dropZone", browser);
    }
    void TearDown() override
    {
        zone->releaseRef();
        // Messages still queued are delivered while the browser is alive to take them.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        browser->releaseRef();
        DropZone::setServices(previousServices);
        // The cache was built over the database and goes before the base class's TearDown.
        cache.reset();
        WzMedia::ContentManager::instance().userContentFolder = previousUserContent;
        WzMedia::CreateMediaDialog::setRunner(previousRunner);
        if (ownLimit) WzMedia::releaseMediaResultLimit();
        // No idle pass sweeps the preview's cancelled selection timers here;
        // the program's end finishes them the same way.
        UMessageTimer::finishAll();
        BrowserDialogTest::TearDown();
    }
    // A pack of native paths, in order.
    UDragPack* packOf(const std::vector<std::string>& natives)
    {
        auto* pack = new UDragPack;
        for (const std::string& native : natives)
        {
            // The kind is read from the disk, so a path that does not exist counts as a file.
            const bool folder = fs::is_directory(native);
            auto* path = new FNPath(FNPath::fromNative(native, folder ? FPath::kFolder : FPath::kFile));
            pack->add(path);
            path->releaseRef();
        }
        return pack;
    }
    int32 drop(const std::vector<std::string>& natives)
    {
        UDragPack* pack = packOf(natives);
        // The point lies inside the zone's 100 by 40 rectangle.
        const int32 answer = zone->onDrop(Veltraxon::Point(5, 5), pack);
        pack->releaseRef();
        return answer;
    }
    std::string audioFiles(const std::string& relative = "") const
    {
        // Without a relative part the result ends in a separator, as joining an empty path adds
        // one.
        return (fs::path(userContent) / "Audio Files" / relative).string();
    }
    // Waits until the browser heard the import search or the time is up.
    bool waitForImportSearch()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < until)
        {
            if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
            // Any recorded name ends the wait, one from before the call too; the caller checks
            // which name it was.
            if (!browser->received.empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    static std::vector<std::string> filesBelow(const std::string& root)
    {
        std::vector<std::string> found;
        if (!fs::exists(root)) return found;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), root).string());
        // Directory iteration has no fixed order; sorting lets tests compare with a written list.
        std::sort(found.begin(), found.end());
        return found;
    }

    // Initialised from the inherited folder, which the base class has built by then.
    std::string userContent = folder.at("user content");
    std::string dropped = folder.at("dropped");
    WzMedia::CreateMediaDialog::Runner previousRunner = nullptr;
    std::string previousUserContent;
    WzMedia::ScanStates states{false};
    std::unique_ptr<WzMedia::FileSystemCache> cache;
    DropZone::Services previousServices;
    ImportingBrowser* browser = nullptr;
    DropZone* zone = nullptr;
    bool ownLimit = false;
};

} // namespace DropZoneTesting
