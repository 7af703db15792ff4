// A plug-in's preset menu over the media browser's preset location: the
// program's own preset folder ("Qeb3 Presets", a content folder), the user's
// plug-in preset folder ("QEB3 Presets" in the data folder, where saving puts
// each class's presets) and a folder outside every preset location, scanned
// into a real media database. The menu lists the class's presets of the
// first two and neither another class's nor the one lying elsewhere. The run
// goes in a child process, so that its database, cache and content manager
// start fresh and go with it.

#include "audio/media/imedialist.h"
#include "audio/media/imediasearch.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/presets/presetmenuvalue.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "gui/files/ufileselector.h"
#include "media/browser/browserthreads.h"
#include "media/content/contentmanager.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanfilesysargs.h"
#include "media/scanner/scanstates.h"
#include "platform/files/standardfolders.h"
#include "platform/files/volumes.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The media scan leaves the system's folders out, "/tmp" among them.
QuivraTesting::TempFolder* presetLocationsFolder()
{
    return new QuivraTesting::TempFolder(QuivraTesting::besideProgramOutsideSystemFolders("presetlocationstemp"),
                                         "presetlocations");
}

std::vector<std::string> gSavePaths;

void answerSaveDialog(const UFileSelector::Request&, UFileSelector::Answer& answer)
{
    if (gSavePaths.empty()) return;
    answer.paths.add(new FNPath(FNPath::fromNative(gSavePaths.front(), FPath::kFile)));
    gSavePaths.erase(gSavePaths.begin());
}

std::string presetLocationsPathOf(WzMedia::IMedium* medium)
{
    std::string native;
    auto* path = dynamic_cast<FNPath*>(WzMedia::getMediumFilePath(medium));
    return path && path->toNative(native) ? native : std::string();
}

// The child's world: settings, data and freedesktop folders below the test's
// folder, a mount table of the machine's root only, the program's start-up
// records run, and the scans on the calling thread.
class PresetLocationsWorld
{
public:
    PresetLocationsWorld() : folder(presetLocationsFolder())
    {
        for (const char* name : {"settings", "share", "xdg", "sys", "program/Qeb3 Presets", "elsewhere"})
            std::filesystem::create_directories(at(name));
        folders.set(Platform::kSettingsFolder, at("settings"));
        folders.set(Platform::kUserDataFolder, at("share"));
        std::ofstream(at("mountinfo")) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
        Platform::setVolumeSources(at("mountinfo"), at("sys"));
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        FPreInitializer::runAll();
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        WzMedia::ScanStates::setScanRequester(nullptr);
        before = UFileSelector::setRunner(answerSaveDialog);
    }
    ~PresetLocationsWorld()
    {
        UFileSelector::setRunner(before);
        WzMedia::waitForMediaBrowserThreads();
        WzMedia::FileSystemCache::releaseInstance();
        Platform::setVolumeSources("", "");
        if (ownFiles) ownFiles->releaseRef();
    }
    PresetLocationsWorld(const PresetLocationsWorld&) = delete;
    PresetLocationsWorld& operator=(const PresetLocationsWorld&) = delete;

    std::string at(const std::string& relative) const { return folder->at(relative); }

    // The folders scanned into the database, which has written them.
    static void scan(const std::vector<std::string>& roots)
    {
        WzMedia::ScanStates* states = WzMedia::ScanStates::getInstance();
        WzMedia::FileSystemCache* cache = WzMedia::FileSystemCache::getInstance();
        ASSERT_NE(states, nullptr);
        ASSERT_NE(cache, nullptr);
        WzMedia::ScanFileSysArgs request;
        for (const std::string& root : roots)
        {
            states->includeFolder(root, false);
            request.addLocation(new FNPath(FNPath::fromNative(root, FPath::kFolder)));
        }
        request.forced = true;
        cache->scanPaths(request);
        ASSERT_NE(WzMedia::MediaBase::instance(), nullptr);
        ASSERT_TRUE(WzMedia::MediaBase::instance()->getWriter()->waitIdle(120000));
    }

    QebCtrlInternalEffect* load(const plugintesting::InstalledPlugin& plugin)
    {
        auto* device = new QebCtrlInternalEffect;
        devices.emplace_back(device);
        EXPECT_TRUE(device->setPlugin(plugin.component(), nullptr));
        return device;
    }
    static std::string userFolderOf(QebCtrlInternalEffect& device)
    {
        std::string found;
        EXPECT_TRUE(device.presetFolderOnDisk(found));
        return found;
    }
    static std::string save(QebCtrlInternalEffect& device, const std::string& path)
    {
        gSavePaths = {path};
        EXPECT_TRUE(device.savePreset()) << path;
        return path;
    }
    // The files the device's menu lists, by name.
    static std::vector<std::string> listed(QebCtrlInternalEffect& device)
    {
        auto* value =
            dynamic_cast<WzMedia::PresetMenuValue*>(device.findValueByPath("karnboxPresetSyncronous"));
        std::vector<std::string> names;
        WzMedia::IMediaList* list = value ? value->getList() : nullptr;
        for (int32 i = 0; list && i < list->count(); ++i)
            names.push_back(
                std::filesystem::path(presetLocationsPathOf(list->getMedium(i))).filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    struct Releaser
    {
        void operator()(QebCtrlInternalEffect* device) const { device->release(); }
    };
    std::unique_ptr<QuivraTesting::TempFolder> folder;
    QuivraTesting::ScopedStandardFolders folders;
    QuivraTesting::ScopedXdgFolders xdg{folder->path + "/xdg"};
    FNFileSystem* ownFiles = nullptr;
    UFileSelector::Runner before = nullptr;

public:
    std::vector<std::unique_ptr<QebCtrlInternalEffect, Releaser>> devices;
};

TEST(PluginPresetLocations, TheMenuListsTheClasssFactoryAndUserPresetsAndNoOtherClasssNorOnesElsewhere)
{
    QuivraTesting::inChildProcess(
        []
        {
            PresetLocationsWorld world;
            const plugintesting::InstalledPlugin mine("QvPresets");
            const plugintesting::InstalledPlugin theirs("QvPresets");
            ASSERT_GT(mine.scanned, 0);
            ASSERT_GT(theirs.scanned, 0);
            ASSERT_NE(mine.component(), theirs.component());

            // As the start-up hands them in: the program's presets folder as
            // content, the user's plug-in preset folder as a preset folder.
            WzMedia::ContentManager& content = WzMedia::ContentManager::instance();
            content.addContentFolder(world.at("program/Qeb3 Presets"));
            content.presetFolders.push_back(world.at("share/QEB3 Presets"));

            QebCtrlInternalEffect* saving = world.load(mine);
            QebCtrlInternalEffect* other = world.load(theirs);
            const std::string userFolder = PresetLocationsWorld::userFolderOf(*saving);
            ASSERT_EQ(userFolder.rfind(world.at("share/QEB3 Presets") + "/", 0), 0u) << userFolder;
            PresetLocationsWorld::save(*saving, userFolder + "/Mine.qebpreset");
            PresetLocationsWorld::save(*saving, world.at("program/Qeb3 Presets/Factory.qebpreset"));
            PresetLocationsWorld::save(*saving, world.at("elsewhere/Stray.qebpreset"));
            PresetLocationsWorld::save(*other,
                                       PresetLocationsWorld::userFolderOf(*other) + "/Theirs.qebpreset");
            PresetLocationsWorld::scan(
                {world.at("program/Qeb3 Presets"), world.at("share/QEB3 Presets"), world.at("elsewhere")});

            // The database knows the stray preset: only the location leaves it out.
            WzMedia::IMediaSearch* search = WzMedia::IMediaSearch::find();
            ASSERT_NE(search, nullptr);
            auto* row = new WzMedia::PAttributes;
            EXPECT_TRUE(search->lookupPath(world.at("elsewhere/Stray.qebpreset"), *row));
            row->release();

            // Devices that have loaded nothing, so the menu holds only what
            // the query gave.
            EXPECT_EQ(PresetLocationsWorld::listed(*world.load(mine)),
                      (std::vector<std::string>{"Factory.qebpreset", "Mine.qebpreset"}));
            EXPECT_EQ(PresetLocationsWorld::listed(*world.load(theirs)),
                      std::vector<std::string>{"Theirs.qebpreset"});
            world.devices.clear();
        });
}

} // namespace
