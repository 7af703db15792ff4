// The windows browser's Minimize of several windows at once: each minimized
// one is first taken out of the Dock (de-iconified without the window
// layer's restore), then minimized again with the rest; one window alone,
// and Restore, go straight to the window's collapse.

#include "gui/application/gwindowsbrowser.h"

#include "base/messages/fmessenger.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include "testsupport/settingstesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace WindowsBrowserDockTests
{

// Records the platform's iconify requests (true: iconify, false: map again).
class DockRecordingDisplay : public Platform::HeadlessDisplay
{
public:
    // In order of arrival over all windows; requestsOf() picks out those of one window.
    std::vector<std::pair<Platform::WindowId, bool>> requests;

protected:
    // Notes the request, then passes it on, so that isIconified() on the headless display still
    // follows the windows.
    void iconifyNative(Platform::WindowId window, WindowRecord& record, bool iconify) override
    {
        requests.emplace_back(window, iconify);
        HeadlessDisplay::iconifyNative(window, record, iconify);
    }
};

class WindowsBrowserDockTest : public QuivraTesting::SettingsFolderTest
{
protected:
    // The display is set before a desktop or window is made. A desktop is created only if none
    // exists; otherwise `ownDesktop` stays null and the reset in TearDown does nothing.
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        UPlatformDisplay::set(&display);
        if (!UDesktop::getDesktop()) ownDesktop = std::make_unique<UDesktop>();
        UWindow::setChildrenFollow(false);
    }
    // The order matters: windows are closed, then the test's references dropped, then pending
    // messages delivered while desktop and display still stand. Only after that do the desktop and
    // the display go.
    void TearDown() override
    {
        UDesktop::closeAll();
        for (UWindow* window : made)
            window->release();
        made.clear();
        FMessenger::instance()->deliverMessages();
        UWindow::setChildrenFollow(false);
        ownDesktop.reset();
        UPlatformDisplay::set(nullptr);
        SettingsFolderTest::TearDown();
    }
    // The extra retain() belongs to the test and keeps the pointer usable after the window is
    // closed. TearDown gives it back through `made`, so a test must not release it itself.
    UWindow* open(const char16* title)
    {
        auto* window = new UWindow(URect{0, 0, 80, 60}, int32(UWindow::kCollapseBox), title);
        window->retain();
        made.push_back(window);
        UDesktop::addWindow(window);
        window->show();
        return window;
    }
    // Replaces the selection. Each window is looked up as an entry of the view's tree, so it has
    // to be open and listed there already.
    static void select(GWindowsBrowserView& view, const std::vector<UWindow*>& windows)
    {
        GTreeSelection* selection = view.getTreeView()->getTreeViewer()->getTreeSelection();
        selection->removeAll();
        for (UWindow* window : windows)
            selection->add(view.getInformer()->getTree()->findEntryByObject(window));
    }
    // The requests for one window, in order.
    std::vector<bool> requestsOf(UWindow* window) const
    {
        std::vector<bool> out;
        for (const auto& request : display.requests)
            if (request.first == window->getPlatformWindow()) out.push_back(request.second);
        return out;
    }

    DockRecordingDisplay display;
    std::unique_ptr<UDesktop> ownDesktop;
    std::vector<UWindow*> made;
};

// Song starts minimized and Keys does not, so one action shows both paths: Song gets {false,
// true}, Keys just {true}, and the unselected Mixer nothing.
TEST_F(WindowsBrowserDockTest, MinimizingSeveralTakesTheMinimizedOutOfTheDockFirst)
{
    UWindow* song = open(u"Song");
    UWindow* keys = open(u"Keys");
    UWindow* mixer = open(u"Mixer");
    song->collapse(true);
    ASSERT_TRUE(song->isCollapsed());
    // Drops the request made by the setup's own collapse; otherwise Song's list would begin with
    // an extra true.
    display.requests.clear();

    GWindowsBrowserView view(URect(0, 0, 300, 300));
    select(view, {song, keys});
    view.act(GWindowsBrowserView::kMinimizeTag, 1);
    EXPECT_EQ(requestsOf(song), (std::vector<bool>{false, true})) << "out of the Dock, then minimized";
    EXPECT_EQ(requestsOf(keys), (std::vector<bool>{true}));
    EXPECT_TRUE(requestsOf(mixer).empty());
    for (UWindow* window : {song, keys})
    {
        // The window's own flag and the display's state are kept apart, so both are checked after
        // the round trip through the Dock.
        EXPECT_TRUE(window->isCollapsed());
        EXPECT_TRUE(display.isIconified(window->getPlatformWindow()));
    }
    EXPECT_FALSE(mixer->isCollapsed());
}

// Song is already minimized. Alone in the selection it causes no request at all, where the detour
// for several windows would have logged false and then true.
TEST_F(WindowsBrowserDockTest, OneWindowAndRestoreGoStraightToTheCollapse)
{
    UWindow* song = open(u"Song");
    UWindow* keys = open(u"Keys");
    song->collapse(true);
    display.requests.clear();
    GWindowsBrowserView view(URect(0, 0, 300, 300));

    select(view, {song});
    view.act(GWindowsBrowserView::kMinimizeTag, 1);
    EXPECT_TRUE(display.requests.empty()) << "already minimized, and alone: nothing to do";
    EXPECT_TRUE(song->isCollapsed());

    keys->collapse(true);
    display.requests.clear();
    select(view, {song, keys});
    view.act(GWindowsBrowserView::kRestoreTag, 1);
    // Exactly one map request for each window: Restore does not take them out of the Dock in a
    // separate step first.
    EXPECT_EQ(requestsOf(song), (std::vector<bool>{false}));
    EXPECT_EQ(requestsOf(keys), (std::vector<bool>{false}));
    EXPECT_FALSE(song->isCollapsed() || keys->isCollapsed());
}

// On a window that is not minimized the call sends no request and changes nothing. On a minimized
// one it sends a single false and clears both the window's flag and the display's.
TEST_F(WindowsBrowserDockTest, TakingOutOfTheDockLeavesAWindowThatIsNotMinimizedAlone)
{
    UWindow* song = open(u"Song");
    display.requests.clear();
    song->takeOutOfDock();
    EXPECT_TRUE(display.requests.empty());
    EXPECT_FALSE(song->isCollapsed());

    song->collapse(true);
    display.requests.clear();
    song->takeOutOfDock();
    EXPECT_EQ(requestsOf(song), (std::vector<bool>{false}));
    EXPECT_FALSE(song->isCollapsed());
    EXPECT_FALSE(display.isIconified(song->getPlatformWindow()));
    // The answer is false when there is nothing to undo, which confirms that the display has
    // already let go of the iconified state.
    EXPECT_FALSE(display.deiconifyWindow(song->getPlatformWindow())) << "not iconified any more";
}

} // namespace WindowsBrowserDockTests
