// The program skin's browser window ("MediaBrowserWindow") on a real X
// server, over a real media database and file-system cache: the location
// tree, the filter panel, the list of a scanned folder and the inspector of
// the file the user clicked and the drop zone, as the user sees them. Each test runs in a
// child process with an X server of its own, so that the process's
// database, cache and content manager start fresh and go with it.

#include "browser/browserworld.h"

#include "media/browser/dropzone.h"
#include "media/browser/inspectorcontroller.h"

#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/childprocess.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mediabrowserwindow_x11
{

using namespace WzMedia;
using BrowserWorld::DiskWorld;
using BrowserWorld::nameOf;

// The browser window of the program's skin on the server, over a browser
// that shows the user content's "Drums".
class BrowserWindowOnX11
{
public:
    static constexpr int kLeft = 40;
    static constexpr int kTop = 60;

    BrowserWindowOnX11()
    {
        std::string problem;
        server = QuivraTesting::XvfbServer::shared(&problem);
        if (!server)
        {
            ADD_FAILURE() << problem;
            return;
        }
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        if (!display)
        {
            ADD_FAILURE() << "no connection to " << server->getDisplayName();
            return;
        }
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        UScheme::createDefaultSchemes();
        UIWizard::instance()->parseText(
            ("<skin><templates>" + BrowserTesting::programTemplate("MediaBrowserWindow") +
             BrowserTesting::programTemplate("MediaBrowserDropTarget") +
             BrowserTesting::programTemplate("MediaListAndFilter") + "</templates></skin>")
                .c_str());
        // As the start-up registers it.
        UIWizard::registerViewClass(DropZone::kViewClass, &DropZone::create);

        browser = new MediaBrowserController;
        browser->setConfiguration(
            DiskWorld::configuration("Qeb Sound/User Content/Drums", MediaBrowserConfiguration::kDefaultFlags));
        window = new UWindow(URect(kLeft, kTop, kLeft + 1024, kTop + 296), u"media browser");
        page = UIWizard::instance()->createView("MediaBrowserWindow", static_cast<IController*>(browser));
        if (!page)
        {
            ADD_FAILURE() << "the template built nothing";
            return;
        }
        window->addView(page);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
    }
    ~BrowserWindowOnX11()
    {
        UController& gui = UController::instance();
        gui.setFocusView(nullptr);
        gui.setMouseButtons(0);
        UDesktop::closeAll();
        if (browser) DiskWorld::close(browser, [this] { events(); });
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    BrowserWindowOnX11(const BrowserWindowOnX11&) = delete;
    BrowserWindowOnX11& operator=(const BrowserWindowOnX11&) = delete;

    bool ready() const { return page != nullptr && native != 0; }

    // The window's events between the GUI thread's idle work.
    void events()
    {
        loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    }
    bool runUntil(const std::function<bool()>& done)
    {
        return DiskWorld::pumpUntil(done, [this] { events(); });
    }
    bool drawn() const
    {
        return QuivraTesting::isViewable(server->getDisplayName(), native) &&
               display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
    }
    // The row that shows the medium of that name, -1 when none does.
    int32 rowOf(const std::string& name) const
    {
        MediaList* shown = browser->getMediaList()->getMediaList();
        for (int32 i = 0; shown && i < shown->count(); ++i)
            if (nameOf(shown->getMedium(i)) == name) return i;
        return -1;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server->getDisplayName(), "xdotool " + arguments);
    }
    Platform::Image shot()
    {
        runUntil([&] { return drawn(); });
        Platform::Image image;
        EXPECT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(), native, image));
        return image;
    }

    QuivraTesting::XvfbServer* server = nullptr;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    MediaBrowserController* browser = nullptr;
    UWindow* window = nullptr;
    UView* page = nullptr;
    unsigned long native = 0;
};

const std::vector<std::string> kDrums{"Fills", "kick.wav", "snare.wav"};

// A click on a listed file: the list selects it, the inspector shows it.
TEST(MediaBrowserWindowOnX11, TheTreeFilterListAndTheClickedFilesInspectorLookAsReviewed)
{
    QuivraTesting::inChildProcess(
        []
        {
            DiskWorld world;
            ASSERT_TRUE(world.ready());
            BrowserWindowOnX11 screen;
            ASSERT_TRUE(screen.ready());
            ASSERT_TRUE(DiskWorld::waitForListed(*screen.browser, kDrums, [&] { screen.events(); }))
                << testing::PrintToString(DiskWorld::listed(*screen.browser));
            ASSERT_EQ(screen.xdotool("version"), 0) << "xdotool (./dev deps installs it)";

            UMatrixView* list = screen.browser->getMediaList()->getView(1);
            ASSERT_NE(list, nullptr) << "the names' list";
            ASSERT_NE(screen.browser->getMediaList()->getView(0), nullptr) << "the columns' list";
            const int32 row = screen.rowOf("snare.wav");
            ASSERT_GE(row, 0);
            URect cell = list->getCellRect(0, row);
            Veltraxon::Point centre((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
            list->getMatrixClient()->localToGlobal(centre);
            ASSERT_EQ(screen.xdotool("mousemove " + std::to_string(centre.x) + " " + std::to_string(centre.y) +
                                     " click 1"),
                      0);
            ASSERT_TRUE(screen.runUntil(
                [&]
                {
                    IMedium* shown = screen.browser->getInspector()->getMedium();
                    return shown && nameOf(shown) == "snare.wav";
                }))
                << "the click reached the inspector";
            EXPECT_TRUE(list->isRowSelected(row));
            EXPECT_EQ(QuivraTesting::compareWithReference(screen.shot(), QUIVRA_ORLIN_TEST_DATA, "media-browser-window"),
                      "");
        });
}

} // namespace mediabrowserwindow_x11
