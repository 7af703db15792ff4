// The program name of a plug-in in an insert slot, on a real X server with
// the program's skin and start-up: the master's settings window shows the
// preset test plug-in's program name beside its first insert row and none
// beside the empty rows; a real click on the name pops up the "Load Preset"
// browser over the class's preset folder (three presets the media database
// took in), a click on a row there tries it at once, Return keeps it, and
// the plug-in holds that preset's state and shows its name. Escape after
// trying another gives the chosen one back. The pop-up and the window are
// compared with their reviewed pictures.

#include "app/mixer/ptrackeffectwindow.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/presets/karnboxprogramedit.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "media/content/contentmanager.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanfilesysargs.h"
#include "media/scanner/scanstates.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/standardfolders.h"
#include "platform/imageio/image.h"
#include "tessel/tests/app/plugineditor/gainpresets.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace InsertProgramNameX11Test
{

using QuivraTesting::runWithDisplay;

// In the pop-up's list, below its title row (rows of 14 pixels): the first
// preset and the second; right of every name, the list's background.
constexpr int kRowX = 40;
constexpr int kFirstRowY = 24 + 7;
constexpr int kSecondRowY = 24 + 14 + 7;
constexpr int kListBlankX = 300;

class InsertProgramNameOnX11 : public testing::Test
{
protected:
    void SetUp() override
    {
        FPreInitializer::runAll();
        FInitializer::runAll();
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        // The pointer where an earlier test left it would light a control up.
        ASSERT_EQ(runWithDisplay(server, "xdotool mousemove 1279 1023"), 0);
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        UScheme::createDefaultSchemes();
        before = UIWizard::instance()->peekDescription();
        if (before) before->retain();
        const std::filesystem::path resources =
            std::filesystem::path(QUIVRA_PROGRAM).parent_path() / "Resources";
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        loaded = UIWizard::instance()->loadSkin(folder);
        folder->release();
        openBefore = APluginSlot::openEditorAfterInstanciate();
        APluginSlot::openEditorAfterInstanciate() = false;
        // The user's data, where the class's preset folder lies.
        userData.emplace();
        userData->set(Platform::kUserDataFolder, data->path);
        previousMixer = QEBMixerDevice::getInstance();
        if (previousMixer) previousMixer->retain();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
    }
    void TearDown() override
    {
        if (helper.joinable()) helper.join();
        std::vector<std::string>& presetFolders = WzMedia::ContentManager::instance().presetFolders;
        presetFolders.erase(std::remove(presetFolders.begin(), presetFolders.end(), data->path),
                            presetFolders.end());
        if (WzMedia::ScanStates* states = WzMedia::ScanStates::getInstance())
            states->resetFolder(data->path, true, false);
        if (WzMedia::MediaBase* base = WzMedia::MediaBase::instance()) base->getWriter()->waitIdle(120000);
        UDesktop::closeAll();
        if (mixer)
        {
            QEBMixerDevice::setInstance(previousMixer);
            mixer->releaseRef();
        }
        if (previousMixer) previousMixer->release();
        userData.reset();
        APluginSlot::openEditorAfterInstanciate() = openBefore;
        UController::instance().setFocusView(nullptr);
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        display.reset();
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
    }
    bool runUntil(const std::function<bool()>& done, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // The media database takes in the class's preset folder, as the
    // program's scan of the user's preset folders does.
    void scanPresets()
    {
        WzMedia::ContentManager::instance().presetFolders.push_back(data->path);
        WzMedia::FileSystemCache* cache = WzMedia::FileSystemCache::getInstance();
        ASSERT_NE(cache, nullptr);
        ASSERT_NE(WzMedia::ScanStates::getInstance(), nullptr);
        // The scan runs here, not on the cache's thread, where it would outlive the test.
        const WzMedia::ScanStates::ScanRequester kept = WzMedia::ScanStates::setScanRequester(nullptr);
        WzMedia::ScanStates::getInstance()->includeFolder(data->path, false);
        WzMedia::ScanStates::setScanRequester(kept);
        WzMedia::ScanFileSysArgs request;
        request.addLocation(new FNPath(FNPath::fromNative(data->path, FPath::kFolder)));
        request.forced = true;
        cache->scanPaths(request);
        ASSERT_NE(WzMedia::MediaBase::instance(), nullptr);
        ASSERT_TRUE(WzMedia::MediaBase::instance()->getWriter()->waitIdle(120000));
    }
    // The visible window of that title; empty after a minute.
    std::string findWindow(const std::string& title)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end)
        {
            std::string ids;
            if (runWithDisplay(server, "xdotool search --onlyvisible --name '^" + title + "$'", &ids) == 0)
            {
                std::istringstream lines(ids);
                std::string id;
                if (std::getline(lines, id) && !id.empty()) return id;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    // The window's picture once the list draws a name on the line and two
    // shots 700 ms apart agree; false after a minute.
    bool listSettled(unsigned long window, int rowY, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        Platform::Image previous;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(server, window, shot) || shot.getWidth() <= kListBlankX) continue;
            bool text = false;
            for (int y = rowY - 4; !text && y <= rowY + 4 && y < shot.getHeight(); ++y)
                for (int x = kRowX - 30; !text && x < kRowX + 60; ++x)
                    text = shot.getPixel(x, y) != shot.getPixel(kListBlankX, y);
            if (text && previous.getWidth() == shot.getWidth() && previous.getHeight() == shot.getHeight() &&
                QuivraTesting::countDifferences(previous, shot) == 0)
            {
                out = std::move(shot);
                return true;
            }
            previous = std::move(shot);
        }
        return false;
    }
    // On the helper thread while the pop-up runs: its picture once its list
    // shows, a click on the row and then the key that ends the browse.
    void playThePopup(int rowY, const char* key)
    {
        const std::string popup = findWindow("Load Preset");
        if (popup.empty()) return;
        Platform::Image shot;
        // A list that never shows its presets is left, so that the browse ends.
        if (!listSettled(std::stoul(popup), rowY, shot))
        {
            runWithDisplay(server, "xdotool key --window " + popup + " Escape");
            played = true;
            return;
        }
        {
            std::lock_guard<std::mutex> guard(shotLock);
            popupShot = std::move(shot);
        }
        // Events of one client arrive in order: the click is taken before the key.
        runWithDisplay(server, "xdotool mousemove --window " + popup + " " + std::to_string(kRowX) + " " +
                                   std::to_string(rowY) + " click 1");
        clicked = true;
        runWithDisplay(server, "xdotool key --window " + popup + " " + key);
        played = true;
    }
    // A real click on the middle of a view of the window.
    bool clickOn(UWindow* window, UView* view)
    {
        Veltraxon::Point corner(view->getFrameRect().left, view->getFrameRect().top);
        if (UView* parent = view->getParent()) parent->localToGlobal(corner);
        Veltraxon::Point origin(0, 0);
        window->localToGlobal(origin);
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        return runWithDisplay(server, "xdotool mousemove --window " + std::to_string(native) + " " +
                                          std::to_string(corner.x - origin.x + 20) + " " +
                                          std::to_string(corner.y - origin.y +
                                                         view->getFrameRect().getHeight() / 2) +
                                          " click 1") == 0;
    }
    static std::string nameOf(QebCtrlInternalEffect& device)
    {
        Veltraxon::String name(device.getProgramNameValue()->getString());
        name.toMultiByte(65001);
        return name.text8() ? name.text8() : "";
    }
    // The component's whole state is its gain.
    static float gainOf(QebCtrlInternalEffect& device)
    {
        FMemoryStream state;
        float gain = -1.0f;
        if (!device.getComponent()->getState(static_cast<Veltraxon::IBStream*>(&state))) return -1.0f;
        state.rewind();
        state.readRaw(&gain, 4);
        return gain;
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UIDescription* before = nullptr;
    bool loaded = false;
    bool openBefore = false;
    std::unique_ptr<QuivraTesting::TempFolder> data{GainPresets::folderOutsideSystemFolders("insertnames")};
    std::optional<QuivraTesting::ScopedStandardFolders> userData;
    QEBMixerDevice* mixer = nullptr;
    QEBMixerDevice* previousMixer = nullptr;
    std::thread helper;
    std::atomic<bool> played{false};
    std::atomic<bool> clicked{false};
    std::mutex shotLock;
    Platform::Image popupShot;
};

TEST_F(InsertProgramNameOnX11, TheSettingsWindowShowsTheProgramNameAndItsClickLoadsAPresetOfTheClass)
{
    ASSERT_TRUE(loaded) << "the program skin";
    plugintesting::InstalledPlugin plugin("QvPresets");
    ASSERT_GT(plugin.scanned, 0);
    ASSERT_NE(mixer->createOutputBus(u"Master", ASpeakerArrangement::kStereo, false), nullptr);
    QEBChannel* master = mixer->channelOfKind(PMixerChannel::kOutput, 0);
    ASSERT_NE(master, nullptr);
    auto* slot = static_cast<APluginSlot*>(master->getInserts()->slotAt(0));
    ASSERT_NE(slot->loadPlugin(plugin.component(), true, false, false), nullptr);
    auto* effect = dynamic_cast<QebCtrlInternalEffect*>(slot->getDevice());
    ASSERT_NE(effect, nullptr);

    // Three presets in the class's folder of the user's presets.
    std::string folder;
    ASSERT_TRUE(effect->presetFolderOnDisk(folder));
    for (const auto& [name, gain] : {std::pair{"Bass", 0.2f}, std::pair{"Zeta", 0.4f}, std::pair{"alpha", 0.6f}})
        ASSERT_TRUE(GainPresets::writeGainPreset(folder + "/" + name + ".qebpreset", plugin.component(), gain));
    scanPresets();

    // The window holds its view.
    auto* settings = new PTrackEffectWindow(master);
    settings->releaseRef();
    UWindow* window = settings->getWindow();
    ASSERT_NE(window, nullptr);
    window->setPosition(Veltraxon::Point(40, 40));
    CmArray fields(0, 4);
    settings->findViewsOfClass("KarnboxProgramEdit", fields, true);
    ASSERT_EQ(fields.count(), 1) << "one name, for the one plug-in";
    auto* name = static_cast<KarnboxProgramEdit*>(fields.at(0));
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(server, native); }, 60));

    // The name pops the browser up; the first row tried and kept.
    played = false;
    helper = std::thread([this] { playThePopup(kFirstRowY, "Return"); });
    ASSERT_TRUE(clickOn(window, name));
    ASSERT_TRUE(runUntil([&] { return nameOf(*effect) == "Bass"; }, 120)) << nameOf(*effect);
    helper.join();
    EXPECT_FLOAT_EQ(gainOf(*effect), 0.2f);
    {
        std::lock_guard<std::mutex> guard(shotLock);
        ASSERT_GT(popupShot.getWidth(), 0) << "no picture of the pop-up";
        EXPECT_EQ(QuivraTesting::compareWithReference(popupShot, QUIVRA_APP_TEST_DATA, "insert-preset-popup"), "");
    }
    // The row shows the name.
    Platform::Image shown;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string problem = "no picture of the window";
    while (std::chrono::steady_clock::now() < end)
    {
        runUntil([] { return false; }, 1);
        if (!QuivraTesting::grabWindow(server, native, shown)) continue;
        problem = QuivraTesting::compareWithReference(shown, QUIVRA_APP_TEST_DATA, "insert-program-name");
        if (problem.empty()) break;
    }
    EXPECT_EQ(problem, "");

    // Another row tried and the browse left with Escape: the chosen preset
    // comes back.
    played = false;
    clicked = false;
    helper = std::thread([this] { playThePopup(kSecondRowY, "Escape"); });
    ASSERT_TRUE(clickOn(window, name));
    ASSERT_TRUE(runUntil([&] { return played.load(); }, 120)) << "the pop-up was not played";
    helper.join();
    EXPECT_TRUE(clicked) << "the pop-up never listed the presets";
    ASSERT_TRUE(runUntil([&] { return nameOf(*effect) == "Bass"; }, 120)) << nameOf(*effect);
    EXPECT_FLOAT_EQ(gainOf(*effect), 0.2f);
}

} // namespace InsertProgramNameX11Test
