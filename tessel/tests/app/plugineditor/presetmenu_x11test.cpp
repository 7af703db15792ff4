// The preset menu of a plug-in's editor on a real X server with the
// program's skin and start-up: the preset test plug-in in an insert slot,
// three presets of its class in a plug-in preset folder (the menu lists the
// browser's preset location) the media database scanned, the
// slot's "e" opens the generic editor, a real click pops the menu up (Bass,
// Zeta, alpha, as the reviewed picture shows it), choosing "Zeta" loads it,
// and the header's arrows step to the previous and the next preset.

#include "audio/channels/aslot.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/editor/qebplugeditorwindow.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/uupdownbox.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/menus/ux11platformmenu.h"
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
#include "platform/imageio/image.h"
#include "tessel/tests/app/plugineditor/gainpresets.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PluginPresetMenuX11Test
{

using GainPresets::writeGainPreset;

// The caller owns the returned folder. The fixture's presets member takes it into a unique_ptr
// while the fixture is being built, so the folder exists before SetUp runs and its path is still
// valid in TearDown.
QuivraTesting::TempFolder* presetFolderOutsideSystemFolders()
{
    return GainPresets::folderOutsideSystemFolders("pluginpresets");
}

// Searches depth first: a child is tested before its own subviews, and its whole subtree before
// the next sibling. The view passed in is not tested itself, and a null view gives nullptr because
// the loop never starts. With several views of the type, the first in that order wins.
template <typename T>
T* presetMenuFind(UView* view)
{
    for (int32 i = 0; view && i < view->countSubViews(); ++i)
    {
        UView* child = view->getSubView(i);
        if (auto* found = dynamic_cast<T*>(child)) return found;
        if (T* below = presetMenuFind<T>(child)) return below;
    }
    return nullptr;
}

// Two threads share this fixture. The test's thread owns the display, runs the event loop and
// serves the pop-up, while the helper thread plays the user from outside through the X server. The
// helper works with the server's name, a window number and popupShot, which shotLock guards, and
// does not touch the program's views.
class PluginPresetMenuOnX11 : public testing::Test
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
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        // The display, and below it the event loop, are registered globally as plain pointers
        // while the fixture keeps ownership. TearDown therefore has to clear both registrations
        // before it destroys the objects.
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        UScheme::createDefaultSchemes();
        // The extra reference keeps the present description alive while the program's skin is in
        // use. TearDown puts it back and then drops the reference; it may be null, in which case
        // null is put back.
        before = UIWizard::instance()->peekDescription();
        if (before) before->retain();
        const std::filesystem::path resources =
            std::filesystem::path(QUIVRA_PROGRAM).parent_path() / "Resources";
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        // The result is only stored here; the test asserts it as its first step.
        loaded = UIWizard::instance()->loadSkin(folder);
        folder->release();
        // The function returns a reference, so the assignment changes the setting itself and the
        // old value must be saved first. With it off, the test opens the editor at a moment of its
        // own choosing, through the slot's edit value.
        openBefore = APluginSlot::openEditorAfterInstanciate();
        APluginSlot::openEditorAfterInstanciate() = false;
        // A pop-up that the user's part never closes ends after a minute.
        UX11PlatformMenu::setTimeout(60000);
        // The window number is looked up here, on the thread that opens the pop-up, and captured
        // by value. The helper can then go on using it without reaching for the pop-up object or
        // the display connection.
        previousHook = UX11PlatformMenu::setOpenHook(
            [this](UMenuPopupWindow& popup)
            {
                const unsigned long native = display->getNativeWindow(popup.getPlatformWindow());
                // Assigning to a std::thread that is still joinable ends the process, so a helper
                // left from an earlier pop-up is joined before a new one is started.
                if (helper.joinable()) helper.join();
                helper = std::thread([this, native] { playThePopup(native); });
            });
    }
    void TearDown() override
    {
        // The helper reads server and writes popupShot, so it has to end before anything else is
        // taken down.
        if (helper.joinable()) helper.join();
        // The process's scan states, database and content manager forget
        // the test's folder.
        std::vector<std::string>& presetFolders = WzMedia::ContentManager::instance().presetFolders;
        // Removes every entry equal to the test's path. If the test stopped before adding it,
        // nothing matches and the list stays as it was.
        presetFolders.erase(std::remove(presetFolders.begin(), presetFolders.end(), presets->path),
                            presetFolders.end());
        if (WzMedia::ScanStates* states = WzMedia::ScanStates::getInstance())
            states->resetFolder(presets->path, true, false);
        if (WzMedia::MediaBase* base = WzMedia::MediaBase::instance()) base->getWriter()->waitIdle(120000);
        UX11PlatformMenu::setOpenHook(previousHook);
        UX11PlatformMenu::setTimeout(-1);
        if (slot)
        {
            // Undoes the test's setValue(1) while the slot still exists, and only then is the
            // slot's reference given up.
            slot->getEditValue().setValue(0);
            slot->releaseRef();
        }
        UDesktop::closeAll();
        APluginSlot::openEditorAfterInstanciate() = openBefore;
        UController::instance().setFocusView(nullptr);
        // The order matters from here: the handler lets go of the loop before the loop is
        // destroyed, and the loop, which was built on the display, goes before the display does.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        display.reset();
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
    }
    // Checks the condition before the clock, so a condition that already holds returns true
    // without handling an event. The limit is looked at only between rounds, which means a handler
    // that runs long can overrun it. This is also what keeps the window alive during a wait:
    // without these rounds no click would be dispatched.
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
    // On the helper thread while the pop-up runs: its picture once it is
    // drawn and holds still, then a click on its second row ("Zeta").
    void playThePopup(unsigned long native)
    {
        // If no steady picture comes within the minute, the function returns without clicking and
        // leaves popupShot empty, which the test reports as a missing picture.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        Platform::Image previous;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Platform::Image shot;
            // A window that is not viewable yet, or a failed grab, leaves previous as it was, so
            // the comparison is always between two successful pictures.
            if (!QuivraTesting::isViewable(server, native) || !QuivraTesting::grabWindow(server, native, shot))
                continue;
            // The first picture is compared with an empty image and so cannot match on size. Equal
            // sizes are established before the pixels are compared, and a match means two pictures
            // at least 300 ms apart were the same.
            if (previous.getWidth() == shot.getWidth() && previous.getHeight() == shot.getHeight() &&
                samePixels(previous, shot))
            {
                {
                    std::lock_guard<std::mutex> guard(shotLock);
                    popupShot = std::move(shot);
                }
                // The size comes from previous because shot has just been moved away. The middle
                // of the pop-up is the second row only because there are three rows: with rows 30
                // high, y is 90 / 2 = 45, inside 30 to 59. Adding a preset to the test would move
                // the click to another row.
                const int x = previous.getWidth() / 2;
                const int y = previous.getHeight() / 2;
                QuivraTesting::runWithDisplay(server, "xdotool mousemove --window " + std::to_string(native) +
                                                          " " + std::to_string(x) + " " + std::to_string(y) +
                                                          " click 1");
                return;
            }
            previous = std::move(shot);
        }
    }
    static bool samePixels(const Platform::Image& a, const Platform::Image& b)
    {
        return QuivraTesting::samePixels(a, b);
    }
    // A real click at a spot of a view of the editor window.
    bool clickOn(UWindow* window, UView* view, int dx, int dy)
    {
        // The frame is in the parent's coordinates, so the parent converts it to global ones;
        // subtracting the window's global origin gives the window-relative spot that xdotool
        // needs. For a corner at (140, 90), an origin at (40, 40) and an offset of (20, 10), the
        // click goes to (120, 60).
        Veltraxon::Point corner(view->getFrameRect().left, view->getFrameRect().top);
        if (UView* parent = view->getParent()) parent->localToGlobal(corner);
        Veltraxon::Point origin(0, 0);
        window->localToGlobal(origin);
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        // True means only that the command succeeded. The click still waits in the event queue, so
        // callers follow up with runUntil.
        return QuivraTesting::runWithDisplay(
                   server, "xdotool mousemove --window " + std::to_string(native) + " " +
                               std::to_string(corner.x - origin.x + dx) + " " +
                               std::to_string(corner.y - origin.y + dy) + " click 1") == 0;
    }
    static std::string nameOf(QebCtrlInternalEffect& device)
    {
        Veltraxon::String name(device.getProgramNameValue()->getString());
        name.toMultiByte(65001);
        // A null text becomes an empty string, which equals none of the names the test waits for.
        return name.text8() ? name.text8() : "";
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    // Declared after display, so that it is destroyed first even when the members are destroyed
    // without a reset.
    std::unique_ptr<Platform::EventLoop> loop;
    UIDescription* before = nullptr;
    bool loaded = false;
    bool openBefore = false;
    APluginSlot* slot = nullptr;
    UX11PlatformMenu::OpenHook previousHook;
    std::thread helper;
    std::mutex shotLock;
    Platform::Image popupShot;
    std::unique_ptr<QuivraTesting::TempFolder> presets{presetFolderOutsideSystemFolders()};
};

TEST_F(PluginPresetMenuOnX11, TheEditorsMenuListsTheClasssPresetsTheDatabaseFoundAndTheArrowsStepThem)
{
    ASSERT_TRUE(loaded) << "the program skin";
    plugintesting::InstalledPlugin plugin("QvPresets");
    ASSERT_GT(plugin.scanned, 0);
    // Three presets of the class; the database takes them in.
    for (const auto& [name, gain] : {std::pair{"Bass", 0.2f}, std::pair{"Zeta", 0.4f}, std::pair{"alpha", 0.6f}})
        ASSERT_TRUE(writeGainPreset(presets->at(std::string(name) + ".qebpreset"), plugin.component(), gain));
    // A plug-in preset folder, as the start-up hands in the user's.
    WzMedia::ContentManager::instance().presetFolders.push_back(presets->path);
    WzMedia::FileSystemCache* cache = WzMedia::FileSystemCache::getInstance();
    ASSERT_NE(cache, nullptr);
    ASSERT_NE(WzMedia::ScanStates::getInstance(), nullptr);
    // The scan runs here, not on the cache's thread, where it would outlive the test.
    const WzMedia::ScanStates::ScanRequester kept = WzMedia::ScanStates::setScanRequester(nullptr);
    WzMedia::ScanStates::getInstance()->includeFolder(presets->path, false);
    WzMedia::ScanStates::setScanRequester(kept);
    WzMedia::ScanFileSysArgs request;
    request.addLocation(new FNPath(FNPath::fromNative(presets->path, FPath::kFolder)));
    request.forced = true;
    cache->scanPaths(request);
    ASSERT_NE(WzMedia::MediaBase::instance(), nullptr);
    // The menu's list comes from the database, so its writer must have finished before the editor
    // is used; otherwise presets could be missing from the pop-up.
    ASSERT_TRUE(WzMedia::MediaBase::instance()->getWriter()->waitIdle(120000));

    slot = new APluginSlot;
    ASSERT_NE(slot->loadPlugin(plugin.component(), true, false, false), nullptr);
    auto* effect = dynamic_cast<QebCtrlInternalEffect*>(slot->getDevice());
    ASSERT_NE(effect, nullptr);
    slot->getEditValue().setValue(1); // the row's "e"
    ASSERT_NE(effect->getEditorWindow(), nullptr) << "edit " << slot->getEditValue().getValue();
    QebPlugEditorWindow* window = QebPlugEditorWindow::find(effect->getEditorWindow());
    ASSERT_NE(window, nullptr);
    window->setPosition(Veltraxon::Point(40, 40));
    auto* menu = presetMenuFind<UOptionMenu>(window->getEditorView());
    auto* arrows = presetMenuFind<UUpDownBox>(window->getEditorView());
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(arrows, nullptr);
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    // A click sent before the window is viewable would not reach it.
    ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(server, native); }, 60));

    // A real click pops the menu up; its second row is chosen and loads.
    const int32 menuHeight = menu->getFrameRect().getHeight();
    ASSERT_TRUE(clickOn(window, menu, 20, menuHeight / 2));
    // The click is dispatched inside this wait. The pop-up opens, the hook starts the helper, and
    // the helper picks the row while this thread goes on serving the pop-up. Zeta is second
    // because capitals sort before small letters: Bass, Zeta, alpha.
    ASSERT_TRUE(runUntil([&] { return nameOf(*effect) == "Zeta"; }, 60)) << nameOf(*effect);
    if (helper.joinable()) helper.join();
    {
        std::lock_guard<std::mutex> guard(shotLock);
        ASSERT_GT(popupShot.getWidth(), 0) << "no picture of the menu";
        EXPECT_EQ(QuivraTesting::compareWithReference(popupShot, QUIVRA_APP_TEST_DATA, "plugin-preset-menu"), "");
    }

    // The left arrow is the previous preset, the right one the next.
    const int32 width = arrows->getFrameRect().getWidth();
    const int32 height = arrows->getFrameRect().getHeight();
    struct Step
    {
        bool next;
        const char* after;
    };
    // Each step starts from the preset the one before it reached: from Zeta back to Bass, forward
    // to Zeta, forward to alpha. Reordering the steps changes the expected names.
    for (const Step& step : {Step{false, "Bass"}, Step{true, "Zeta"}, Step{true, "alpha"}})
    {
        SCOPED_TRACE(step.after);
        // Aims at the middle of each half of the control: at a width of 40, x is 10 for the
        // previous preset and 30 for the next.
        ASSERT_TRUE(clickOn(window, arrows, step.next ? width * 3 / 4 : width / 4, height / 2));
        EXPECT_TRUE(runUntil([&] { return nameOf(*effect) == step.after; }, 60)) << nameOf(*effect);
    }
}

} // namespace PluginPresetMenuX11Test
