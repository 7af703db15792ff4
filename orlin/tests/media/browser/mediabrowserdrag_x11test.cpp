// A drag out of the media browser's list on a real X server: the user
// presses on a listed file's name, holds the button and moves out of the
// window onto another program's window (a python3-xlib XDND receiver), which
// gets the file as a "text/uri-list". xdotool plays the user.

#include "attributes/attributetesting.h"

#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/medialistcontroller.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/mediadefaults.h"
#include "media/lists/medialist.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/udragpack.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/dropdata.h"
#include "platform/display/eventloop.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace browserdrag_x11
{

QuivraTesting::XvfbServer& dragServer()
{
    std::string problem;
    QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// A file that does not exist yet gives an empty string, so a caller can poll a path another
// process will write and just find no word in it.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixture puts a two-row browser list in a real window on the test X server and pumps its
// events by hand. A fatal failure in SetUp skips the test body but still runs TearDown, so the
// teardown has to cope with a half-built fixture.
class X11BrowserDragTest : public AttributeTesting::StandardRegistry
{
protected:
    // Our window is 420 by 140, so it covers x 160 to 580 and y 120 to 260. The peer starts at x
    // 700, which leaves 120 pixels the drag crosses outside both windows.
    static constexpr int kLeft = 160;
    static constexpr int kTop = 120;
    // The other program's window, clear of ours.
    static constexpr int kPeerX = 700;
    static constexpr int kPeerY = 100;

    void SetUp() override
    {
        StandardRegistry::SetUp();
        WzMedia::MediaDefaults::destroy();
        WzMedia::MediaDefaults& defaults = WzMedia::MediaDefaults::instance();
        defaults.registerStandardEntries();
        // The loop layout is cut down to the file name alone, which makes it column 0. nameCell
        // relies on that when it asks for column 0.
        WzMedia::MediaSpecificDefaults* loops = defaults.findSpecific("Loop", false);
        for (const std::string& id : loops->ids(0))
            loops->removeFromMediaList(id.c_str(), 0);
        loops->addToMediaList("FileName", 0);
        WzMedia::createMediaResultLimit();
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        // The handler is given a plain pointer to a loop the fixture owns, so TearDown sets it
        // back to null before the loop is destroyed.
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        UScheme::createDefaultSchemes();

        // Two files of the user's, listed by the browser.
        for (const char* name : {"kick take.wav", "snare.wav"})
        {
            const std::string path = folder.at(name);
            std::ofstream(path) << "x";
            files.push_back(path);
        }
        browser = new WzMedia::MediaBrowserController;
        WzMedia::MediaListController* controller = browser->getMediaList();
        // This has to name the type whose columns were reduced above; the media below carry the
        // same "Loop" type.
        controller->setFixedMediaType("Loop");
        list = new WzMedia::MediaList;
        auto* batch = new CmLinkedList;
        batch->ownership = 1;
        for (const std::string& path : files)
        {
            auto* attributes = new WzMedia::PAttributes;
            attributes->setAttribute("FilePath",
                                     Variant(static_cast<Veltraxon::FUnknown*>(
                                         new FNPath(FNPath::fromNative(path, FPath::kFile)))),
                                     0);
            const std::string name = std::filesystem::path(path).filename().string();
            // Each byte is widened to one UTF-16 unit, which is right only for ASCII names such as
            // these two.
            const std::u16string wide(name.begin(), name.end());
            attributes->setAttribute("FileName", Variant(wide.c_str()), 0);
            attributes->setAttribute("MediaType", Variant("Loop"), 0);
            batch->append(new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes)));
            attributes->release();
        }
        list->enqueueBatch(batch, false);
        batch->releaseRef();
        controller->setMediaList(list);

        window = new UWindow(URect(kLeft, kTop, kLeft + 420, kTop + 140), u"media browser");
        FViewNode node(0, "MediaList", "", URect(0, 0, 420, 140));
        node.setAttribute("horizontalScrollBar", "0");
        view = static_cast<UMatrixView*>(controller->createView("MediaList", &node));
        ASSERT_NE(view, nullptr);
        window->addView(view);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
        // Three things must hold before the pointer may act: both rows have arrived, the X server
        // itself reports the window viewable, and no repaint is outstanding. A press sent earlier
        // could land where there is no window or no row yet.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return view->getRowCount() == 2 && QuivraTesting::isViewable(server(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    void TearDown() override
    {
        // After a full run the test has joined both threads and this does nothing. When an ASSERT
        // returned early they are still joinable, and destroying a joinable std::thread would
        // terminate the process.
        for (std::thread* thread : {&peer, &pointer})
            if (thread->joinable()) thread->join();
        UController& gui = UController::instance();
        // Focus and button state live in the shared controller and would outlast this test's
        // windows, for instance after a press whose release was never dispatched.
        gui.setFocusView(nullptr);
        gui.setMouseButtons(0);
        UDesktop::closeAll();
        if (browser) browser->releaseRef();
        if (list) list->releaseRef();
        // The preview's selection timer, cancelled as the browser went, is
        // swept by the next idle pass.
        gui.onIdle();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        WzMedia::releaseMediaResultLimit();
        WzMedia::MediaDefaults::destroy();
        StandardRegistry::TearDown();
    }
    static const std::string& server() { return dragServer().getDisplayName(); }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server(), "xdotool " + arguments);
    }
    // The deadline only stops a hang: a busy machine is slow, not wrong.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            UController::instance().onIdle();
        }
        return true;
    }
    // Gives the middle of the name cell as the "x y" text that xdotool's mousemove takes: a cell
    // from 0 to 100 across gives 50, which is then moved from the view's coordinates to the
    // screen's.
    std::string nameCell(int32 row)
    {
        URect cell = view->getCellRect(0, row);
        Veltraxon::Point centre((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        view->getMatrixClient()->localToGlobal(centre);
        return std::to_string(centre.x) + " " + std::to_string(centre.y);
    }

    QuivraTesting::TempFolder folder{"browserdrag"};
    std::vector<std::string> files;
    // The loop is built on this display's pointer. Members are destroyed in reverse order, so the
    // display must stay declared before it.
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    WzMedia::MediaBrowserController* browser = nullptr;
    WzMedia::MediaList* list = nullptr;
    UWindow* window = nullptr;
    UMatrixView* view = nullptr;
    unsigned long native = 0;
    std::thread peer;
    std::thread pointer;
};

TEST_F(X11BrowserDragTest, AListedFileDraggedOutOfTheListReachesAnotherProgramAsAFileList)
{
    const std::string signal = folder.at("receiver-signal");
    std::string said;
    std::atomic<bool> received{false};
    // The call blocks until the receiver exits, hence the thread. The flag is set only afterwards,
    // so once it reads true the receiver's output in said is complete.
    peer = std::thread(
        [&]
        {
            QuivraTesting::runWithDisplay(server(),
                                          "/usr/bin/python3 " QUIVRA_ORLIN_TEST_DATA
                                          "/../../../../frame/tests/gui/data/xdndreceiver.py " +
                                              std::to_string(kPeerX) + " " + std::to_string(kPeerY) +
                                              " 200 200 " + signal,
                                          &said);
            received = true;
        });
    // Waiting also ends if the receiver exits early, so a receiver that cannot start fails at the
    // next check with its own output instead of running into the deadline.
    ASSERT_TRUE(
        runUntil([&] { return fileText(signal).find("ready") != std::string::npos || received.load(); }));
    ASSERT_FALSE(received.load()) << said;

    // Press on the name of the first file, hold and move away: the list
    // starts the drag; the pointer then keeps moving over the other window
    // until the drag has entered it, and lets go there.
    const std::string press = nameCell(0);
    std::atomic<bool> entered{false};
    // The pointer needs its own thread because each xdotool call blocks, while the main thread
    // must go on dispatching the events those calls cause.
    pointer = std::thread(
        [&, press]
        {
            xdotool("mousemove " + press + " mousedown 1 mousemove_relative 40 0");
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (int step = 0; std::chrono::steady_clock::now() < end; ++step)
            {
                if (fileText(signal).find("entered") != std::string::npos)
                {
                    entered = true;
                    break;
                }
                // The x alternates between 790 and 800 at y 200, inside the peer's window. Moving
                // to the same spot again would give no new motion for the drag to follow.
                xdotool("mousemove " + std::to_string(kPeerX + 90 + step % 2 * 10) + " " +
                        std::to_string(kPeerY + 100));
            }
            // Runs after the deadline as well, so the button is not left pressed on the shared
            // server.
            xdotool("mouseup 1");
        });
    ASSERT_TRUE(runUntil([&] { return received.load(); })) << said;
    pointer.join();
    peer.join();
    EXPECT_TRUE(entered.load());
    // The comparison is exact: only the pressed file may arrive, not the second one, and the space
    // in its name must come through as writeUriList writes it.
    EXPECT_EQ(said, "got " + Platform::DropData::writeUriList({files[0]}) + "\n");
    EXPECT_TRUE(view->isRowSelected(0));
    // The source side must have finished too, with no drag flag and no current pack left behind
    // after the drop.
    EXPECT_FALSE(browser->getMediaList()->isDragging());
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);
}

} // namespace browserdrag_x11
