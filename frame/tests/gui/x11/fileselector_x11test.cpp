// The file selector's dialog on a real X server: the dialog of a window is
// its modal transient (xprop), xdotool types a name and presses Return to
// save, opens a folder by a double click, picks a type from the pop-up and
// cancels with Escape; the idle passes go on behind it; the open, save and
// folder forms are drawn as their reference pictures show.

#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/files/ufileselector.h"
#include "gui/files/ufileselectordialog.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/menus/ux11platformmenu.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{

// Builds a narrow Veltraxon string and widens it in place before reading its 16-bit text. A null
// text16() becomes an empty string, because constructing std::u16string from a null pointer is
// undefined.
std::u16string fsx11Wide(const std::string& text)
{
    Veltraxon::String wide(text.c_str());
    wide.toWideString();
    return std::u16string(wide.text16() ? wide.text16() : u"");
}

// Gives the path in the form the tests compare with, std::filesystem's string(), for the watch's
// folder as well as for the selector's result.
std::string fsx11Text(const FPath& path)
{
    Veltraxon::String text;
    path.getFullPath(text);
    return utf8Of(text);
}

// Watches the idle passes of the dialog's modal loop and publishes, once it
// is drawn, its server window and where the user finds things in it.
class FileSelectorWatch : public CmObject
{
public:
    // Runs on the thread of the modal loop, while the tests read the results on their helper
    // thread. Shared text and points therefore go through the mutex and single numbers through
    // atomics.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        ++passes;
        auto* dialog = dynamic_cast<UFileSelectorDialog*>(
            static_cast<UWindow*>(UController::instance().getModalWindow()));
        // A window with something left to draw does not count as shown. Setting native back to 0
        // makes waitForWindow and waitForFolder hold on until the next pass that finds the dialog
        // fully drawn.
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
        {
            native = 0;
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The rows change when the dialog enters another folder, so the map is built anew in
            // each pass. Otherwise a name from the folder before would still be clickable.
            places.clear();
            folder = fsx11Text(dialog->getFolder());
            UMatrixView* list = dialog->getList();
            for (std::size_t row = 0; row < dialog->getEntries().size(); ++row)
            {
                const URect cell = list->getCellRect(0, int32(row));
                // Aims 20 pixels in from the cell's left edge and at half its height: a cell at
                // left 0, top 36 and 18 high gives (20, 45), which frameToWindow then turns into
                // window coordinates.
                Veltraxon::Point where(cell.left + 20, cell.top + cell.getHeight() / 2);
                list->frameToWindow(where);
                // The content scrolls inside the list; its origin is the list's.
                places[utf8Of(dialog->getEntries()[row].name)] = where;
            }
            auto centre = [&](UView* view, const char* name)
            {
                // A form of the dialog may lack the control. Its name then stays out of the map,
                // and clickAt on it answers false.
                if (!view) return;
                Veltraxon::Point where(0, 0);
                view->frameToWindow(where);
                // The view's own origin was mapped first, so half its size leads to the middle: a
                // view 100 by 20 whose origin lies at (30, 200) is stored as (80, 210).
                places[name] =
                    Veltraxon::Point(where.x + view->getWidth() / 2, where.y + view->getHeight() / 2);
            };
            centre(dialog->getTypeMenu(), "(types)");
            centre(dialog->getNameField(), "(name)");
            listTop = 0;
            Veltraxon::Point top(0, 0);
            list->frameToWindow(top);
            // The list's upper edge in the window, which grabBelowPathLine uses as the first row
            // of the picture it keeps.
            listTop = top.y;
        }
        // Stored last, after the places, the folder and the list's top. A reader that sees a
        // window here finds the rest already published for it.
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    // Copies the point out under the lock, so the caller keeps its own value while later passes
    // rebuild the map. False means that the last drawn pass knew no such name, and out is left as
    // it was.
    bool placeOf(const std::string& name, Veltraxon::Point& out)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = places.find(name);
        if (found == places.end()) return false;
        out = found->second;
        return true;
    }
    std::string shownFolder()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return folder;
    }
    // Polls every 10 ms for at most 20 s. The answer is 0 when no drawn dialog came up in that
    // time, which whenShown treats as the signal to give up.
    unsigned long waitForWindow()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (native.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return native.load();
    }
    // The dialog's server window, or 0 while there is none or it still has something to draw.
    std::atomic<unsigned long> native{0};
    std::atomic<int32> listTop{0};
    // Counts idle messages, also those that find no dialog, so a difference between two readings
    // tells how often the loop came round.
    std::atomic<int64> passes{0};

private:
    std::mutex mutex;
    std::map<std::string, Veltraxon::Point> places;
    std::string folder;
};

// Each test blocks its own thread in UFileSelector::run, so the user's part is played by a helper
// thread started beforehand with whenShown. The two meet through the watch's published values, the
// returned flag and the join in finish.
class X11FileSelectorTest : public testing::Test
{
public:
    void SetUp() override
    {
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        // The display has to be in place before schemes and windows are made, and TearDown takes
        // it out again only after they are gone.
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        // An instance that is already there is used as it is. files stays null in that case, so
        // TearDown releases just what this fixture made.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // Both setters hand back what was installed before. The values are kept so that TearDown
        // can restore them for the tests that follow.
        previousRunner = UFileSelector::setRunner(nullptr);
        previousDialog = UFileSelector::setDialogPresenter(&UFileSelectorDialog::present);
        UController::instance().addIdleClient(&watch);
        // The default button pulses by the controller's clock: a still moment,
        // so that its face in the pictures does not depend on when they are
        // taken.
        previousClock = UController::setClock([] { return int64(5000); });
        // Every kind of the dialog stores its size under one name: a test
        // starts as a fresh start does, not at the size an earlier one left.
        forgetStoredSize();
        // A fixed tree with fixed times, so that the pictures hold.
        root = temp.get() / "music";
        // The sizes come from the length of the relative name: "b.wav" has 5 characters and gets
        // 500 bytes, "Sub/inner.wav" has 13 and gets 1300. They are the same in every run, as the
        // pictures need.
        for (const char* name : {"b.wav", "a.aif", "Sub/inner.wav", "Drums/kick.wav"})
        {
            std::filesystem::create_directories((root / name).parent_path());
            QuivraTesting::writeFile(root / name, std::string(std::strlen(name) * 100, 'x'));
        }
        // Stamped in a second loop, after all files exist: creating inner.wav changes the
        // modification time of Sub, so a folder stamped earlier would show the time of the run.
        for (const char* name : {"b.wav", "a.aif", "Sub", "Drums", "Sub/inner.wav", "Drums/kick.wav"})
            stampFile(root / name);
        wave = new FFileType(u"Wave", u"WAVE", u"wav");
        aiff = new FFileType(u"AIFF", u"AIFF", u"aif");
        // Goes with the retain in useTypes: every type added to the array brings a reference of
        // its own, apart from the one that wave and aiff hold until TearDown.
        types.ownership = 1;
    }
    void TearDown() override
    {
        // The helper uses the watch, the server's name and the controller, so it has to end before
        // any of these is taken down.
        finish();
        types.removeAll();
        // googletest calls TearDown also after a fatal failure in SetUp, which may have stopped
        // before the types were made. That is why these pointers are tested.
        if (wave) wave->releaseRef();
        if (aiff) aiff->releaseRef();
        UController::instance().removeIdleClient(&watch);
        UController::setClock(previousClock);
        // A helper that ran out of time leaves the request set, and it would reach into the next
        // test's modal loop.
        UController::instance().setQuitRequested(false);
        UController::instance().setFocusView(nullptr);
        UFileSelector::setDialogPresenter(previousDialog);
        UFileSelector::setRunner(previousRunner);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        UScheme::setCurrent(nullptr);
        if (files) files->releaseRef();
        // The global pointer is cleared before the display behind it is destroyed, so it never
        // points to a dead object. The windows were closed before that, while they still had their
        // display.
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    static void forgetStoredSize()
    {
        // With no stored group there is no size to forget, and the null answer is simply passed
        // over.
        if (FDefaults* group = FDefaultPool::instance()->getDefaults("UFileSelectorDialog", 0, false))
            group->removeValue("Size");
    }
    // 2026-01-02 03:04 local time, whatever the day of the run.
    static void stampFile(const std::filesystem::path& path)
    {
        // The year counts from 1900 and the month from 0, so 126 and 0 mean January 2026. With
        // tm_isdst at -1, mktime finds out by itself whether daylight saving time applies.
        std::tm when{};
        when.tm_year = 126;
        when.tm_mon = 0;
        when.tm_mday = 2;
        when.tm_hour = 3;
        when.tm_min = 4;
        when.tm_isdst = -1;
        const std::time_t stamp = std::mktime(&when);
        // The seconds since the epoch stand for the same local clock time in whatever zone the
        // test runs, so the date column looks alike everywhere.
        const std::string command =
            "touch -h -d @" + std::to_string(long(stamp)) + " '" + path.string() + "'";
        std::string ignored;
        QuivraTesting::runCommand(command, ignored);
    }
    void useTypes(std::initializer_list<FFileType*> list)
    {
        for (FFileType* type : list)
        {
            // The retain pays for the array's entry, so removeAll in TearDown does not use up the
            // reference held by wave or aiff.
            type->retain();
            types.add(type);
        }
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    // Moves and clicks in one xdotool call, so the click cannot go out before the move. For "Sub"
    // at (20, 45) with repeat 2 the arguments are "mousemove --window <id> 20 45 click --repeat 2
    // --delay 80 1", the last 1 being the left button. Nothing is sent when the place is unknown.
    bool clickAt(unsigned long window, const std::string& place, int repeat = 1)
    {
        Veltraxon::Point where;
        if (!watch.placeOf(place, where)) return false;
        return xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(where.x) + " " +
                       std::to_string(where.y) + " click --repeat " + std::to_string(repeat) +
                       " --delay 80 1") == 0;
    }
    // The picture of the window below its path line (which names the run's
    // temporary folder).
    bool grabBelowPathLine(unsigned long window, Platform::Image& out)
    {
        Platform::Image whole;
        if (!QuivraTesting::grabWindow(server, window, whole)) return false;
        // listTop starts at 0, so a top of 0 is refused rather than taken for a picture with the
        // path line in it. A window 300 high with its list at 60 gives 240 rows.
        const int32_t top = watch.listTop.load();
        if (top <= 0 || top >= whole.getHeight() || !out.allocate(whole.getWidth(), whole.getHeight() - top))
            return false;
        // Row 0 of the result is row top of the window. Both images have the same width, so whole
        // rows can be copied.
        for (int32_t y = 0; y < out.getHeight(); ++y)
            std::memcpy(out.getRow(y), whole.getRow(y + top), std::size_t(out.getRowBytes()));
        return true;
    }
    // Has to be called before run(), which blocks the test's thread. The callback runs on the
    // helper thread, and what it captures by reference must stay alive, and unread by the test,
    // until finish has joined.
    void whenShown(std::function<void(unsigned long window)> user)
    {
        // Assigning to a thread that is still joinable ends the program, so an earlier helper is
        // joined first.
        if (helper.joinable()) helper.join();
        UController::instance().setQuitRequested(false);
        // The window of an earlier dialog may still stand here. Without the reset, the new helper
        // would send its input to that one at once.
        watch.native = 0;
        returned = false;
        helper = std::thread(
            [this, user]
            {
                const unsigned long window = watch.waitForWindow();
                if (!window)
                {
                    // No dialog was drawn in 20 s. The quit request is there to end the modal
                    // loop, so that the test fails instead of hanging.
                    UController::instance().setQuitRequested(true);
                    return;
                }
                // Typed keys go to the window with the input focus, and --sync waits until the
                // dialog has it.
                xdotool("windowfocus --sync " + std::to_string(window));
                user(window);
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!returned.load() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // Ten seconds after the user's last action run() is still not back, so the dialog
                // missed the input meant to close it. This is the second way out of the loop.
                if (!returned.load()) UController::instance().setQuitRequested(true);
            });
    }
    // The join is what lets the test read the callback's pictures and flags, which are plain
    // variables. Calling it again is harmless, as TearDown does: a joined thread is no longer
    // joinable.
    void finish()
    {
        returned = true;
        if (helper.joinable()) helper.join();
    }
    // Waits on the helper thread until the dialog shows `folder`.
    bool waitForFolder(const std::string& folder)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The folder alone is not enough. A native of 0 says that the list is still to be drawn,
        // and the rows are not yet where they were published.
        while (watch.shownFolder() != folder || watch.native.load() == 0)
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // Waits on the helper thread until the open menu is viewable (or, for
    // false, until it is unmapped or gone), up to 10 s.
    bool waitForMenu(bool shown)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            const unsigned long menu = menuWindow.load();
            bool viewable = false;
            if (menu)
            {
                // A fresh string for each round. When the window is gone, xwininfo reports no map
                // state, the text is not found, and the menu counts as not viewable.
                std::string info;
                QuivraTesting::runWithDisplay(server, "xwininfo -id " + std::to_string(menu), &info);
                viewable = info.find("Map State: IsViewable") != std::string::npos;
            }
            // Waiting for the menu to go asks for a menu that was once there. With menuWindow
            // still 0, waitForMenu(false) runs into its time limit instead of reporting success.
            if (shown ? viewable : (menu && !viewable)) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Makes a new path that belongs to the caller. The tests release it as soon as their selector
    // is constructed.
    FNPath* rootPath() const { return new FNPath(fsx11Wide(root.string()).c_str(), FPath::kFolder); }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    QuivraTesting::TempFolder temp;
    std::filesystem::path root;
    FNFileSystem* files = nullptr;
    UFileSelector::Runner previousRunner = nullptr;
    UController::Clock previousClock = nullptr;
    UFileSelector::Runner previousDialog = nullptr;
    FileSelectorWatch watch;
    std::thread helper;
    std::atomic<bool> returned{false};
    // Written by the open hook and read by waitForMenu on the helper thread. It keeps its value
    // after the menu has closed, which lets that wait tell a closed menu from one that never
    // opened.
    std::atomic<unsigned long> menuWindow{0};
    FFileType* wave = nullptr;
    FFileType* aiff = nullptr;
    CmArray types;
};

} // namespace

TEST_F(X11FileSelectorTest, TheSaveDialogOfAWindowIsItsModalTransientAndSavesTheTypedName)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    auto* owner = new UWindow(URect(100, 100, 500, 400), u"owner");
    UDesktop::addWindow(owner, UDesktop::kDocumentPlane);
    owner->show();
    owner->activate();
    useTypes({wave});
    std::string state, transient;
    Platform::Image picture;
    bool grabbed = false;
    whenShown(
        [&](unsigned long window)
        {
            // Both properties are read while the dialog is up, since its window goes once Return
            // has saved.
            QuivraTesting::runWithDisplay(server, "xprop -id " + std::to_string(window) + " _NET_WM_STATE",
                                          &state);
            QuivraTesting::runWithDisplay(server, "xprop -id " + std::to_string(window) + " WM_TRANSIENT_FOR",
                                          &transient);
            // Taken before the name is typed, so the reference shows the form as it opens.
            grabbed = grabBelowPathLine(window, picture);
            clickAt(window, "(name)");
            xdotool("type --delay 30 song.wav");
            xdotool("key Return");
        });
    FNPath* start = rootPath();
    UFileSelector selector(UFileSelector::kSaveFile, u"Save Take", &types, 0, start);
    start->releaseRef();
    selector.setParentWindow(owner);
    const int32 count = selector.run();
    // The helper has to be joined before state, transient and grabbed are read below.
    finish();
    EXPECT_NE(state.find("_NET_WM_STATE_MODAL"), std::string::npos)
        << state << " (xprop: ./dev deps installs x11-utils)";
    char hex[32];
    // xprop prints window ids in hexadecimal, so the owner's id is brought into the same form:
    // 4194309 becomes "0x400005".
    std::snprintf(hex, sizeof hex, "0x%lx", display->getNativeWindow(owner->getPlatformWindow()));
    EXPECT_NE(transient.find(hex), std::string::npos) << transient;
    // Fatal on purpose, because the next check dereferences result 0.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(fsx11Text(*selector.getResult(0)), (root / "song.wav").string());
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "fileselector_save"), "");
}

TEST_F(X11FileSelectorTest, TheOpenDialogOpensAFolderByADoubleClickPicksATypeAndCancelsWithEscape)
{
    useTypes({wave, aiff});
    Platform::Image picture;
    bool grabbed = false, inSub = false, inMenu = false, menuGone = false;
    std::string afterType;
    // Called once the menu is drawn and holds the grab.
    const UX11PlatformMenu::OpenHook previousHook = UX11PlatformMenu::setOpenHook(
        [this](UMenuPopupWindow& popup) { menuWindow = display->getNativeWindow(popup.getPlatformWindow()); });
    whenShown(
        [&](unsigned long window)
        {
            grabbed = grabBelowPathLine(window, picture);
            // The type pop-up: its menu, then one entry up from "AIFF" to
            // "Wave" (after "All Readable Documents").
            // The keys go to the menu only once it holds the grab, and the
            // double click reaches the list only after the menu let it go.
            clickAt(window, "(types)");
            inMenu = waitForMenu(true);
            xdotool("key Up key Return");
            menuGone = waitForMenu(false);
            clickAt(window, "Sub", 2);
            // Escape may follow only when the new folder is on show, otherwise the dialog could
            // close before the double click had done its work.
            inSub = waitForFolder((root / "Sub").string());
            xdotool("key Escape");
        });
    FNPath* start = rootPath();
    // Type 1 counts from 0 in the order given to useTypes, so the dialog opens with aiff chosen
    // and the step up in the menu is a real change.
    UFileSelector selector(UFileSelector::kOpenFile, u"Open Take", &types, 1, start);
    start->releaseRef();
    EXPECT_EQ(selector.run(), 0);
    finish();
    // The hook captures this fixture, so it is put back before the fixture goes, and after the
    // helper has stopped waiting for the menu.
    UX11PlatformMenu::setOpenHook(previousHook);
    EXPECT_TRUE(inMenu) << "the type pop-up's menu came up";
    EXPECT_TRUE(menuGone) << "the type pop-up's menu went";
    EXPECT_TRUE(inSub) << "the double click opened the folder";
    EXPECT_EQ(selector.getCurrentType(), wave) << "the pop-up's second entry picked the first type";
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "fileselector_open"), "");
}

TEST_F(X11FileSelectorTest, TheFolderDialogIsDrawnAsItsReference)
{
    Platform::Image picture;
    bool grabbed = false;
    int64 passesWhileShown = 0;
    whenShown(
        [&](unsigned long window)
        {
            grabbed = grabBelowPathLine(window, picture);
            // The application's idle work goes on behind the dialog.
            const int64 before = watch.passes.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // The difference leaves out the passes before the dialog was drawn. The check below
            // wants at least 3 in these 300 ms.
            passesWhileShown = watch.passes.load() - before;
            xdotool("key Escape");
        });
    FNPath* start = rootPath();
    UFileSelector selector(UFileSelector::kChooseFolder, u"Choose folder", start);
    start->releaseRef();
    EXPECT_EQ(selector.run(), 0);
    finish();
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "fileselector_folder"), "");
    EXPECT_GT(passesWhileShown, 2) << "idle passes ran while the dialog was up";
}

// The folder dialog is shorter than the open dialog with its type pop-up; the
// size it stores must not squeeze the open dialog shown after it.
TEST_F(X11FileSelectorTest, AShorterKindShownBeforeLeavesTheNextDialogItsWholeLayout)
{
    bool grabbedFolder = false;
    Platform::Image folderPicture;
    whenShown(
        [&](unsigned long window)
        {
            grabbedFolder = grabBelowPathLine(window, folderPicture);
            xdotool("key Escape");
        });
    {
        // The block ends the first selector before the second is made, so what passes between the
        // two dialogs is what the first one stored.
        FNPath* start = rootPath();
        UFileSelector selector(UFileSelector::kChooseFolder, u"Choose folder", start);
        start->releaseRef();
        EXPECT_EQ(selector.run(), 0);
    }
    // Sets returned at once, so the join in the next whenShown does not have to sit out the
    // helper's 10 s.
    finish();
    ASSERT_TRUE(grabbedFolder);
    EXPECT_EQ(QuivraTesting::compareWithReference(folderPicture, QUIVRA_GUI_TEST_DATA, "fileselector_folder"), "");

    useTypes({wave, aiff});
    Platform::Image picture;
    bool grabbed = false;
    whenShown(
        [&](unsigned long window)
        {
            grabbed = grabBelowPathLine(window, picture);
            xdotool("key Escape");
        });
    FNPath* start = rootPath();
    UFileSelector selector(UFileSelector::kOpenFile, u"Open Take", &types, 1, start);
    start->releaseRef();
    EXPECT_EQ(selector.run(), 0);
    finish();
    ASSERT_TRUE(grabbed);
    // The same reference as in the test that opens this form first, so any trace of the folder
    // dialog's size shows up as a difference.
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "fileselector_open"), "");
}
