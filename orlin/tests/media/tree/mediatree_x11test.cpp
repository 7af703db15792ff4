// The location tree on a real X server: the tree with its scan boxes as the
// screen shows it, a folder taken out of the scan by a click on its box, and
// a folder renamed by typing over its name.

#include "mediatreetesting.h"

#include "media/scanner/scanstates.h"
#include "media/tree/mediatreeinformer.h"

#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using namespace WzMedia;
using MediaTreeTesting::LibraryTree;

namespace mediatree_x11
{

XvfbServer& treeServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// The presenter is a free function that cannot reach the fixture, so its count lives at namespace
// level. SetUp sets it back to 0, which lets a test read it as the number of questions since its
// own start.
int32 treeAlerts = 0;
// Takes the place of the dialog on screen: it counts the request and gives the keep answer at
// once, so a click that raises a question goes on without anybody there to answer it.
int32 treeKeep(const UAlert::Request&)
{
    ++treeAlerts;
    return MediaTreeInformer::kKeepAnswer;
}

class X11MediaTreeTest : public ::testing::Test
{
protected:
    // The window stands away from the screen corner, so view and screen coordinates differ. A
    // click sent at a view point without conversion would land 200 to the left of and 150 above
    // its target.
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 160;

    void SetUp() override
    {
        display = Platform::Display::openX11(server().c_str());
        ASSERT_NE(display, nullptr);
        // Set before the window is made and cleared in TearDown, since this pointer is shared by
        // the whole process while the display belongs to one test.
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        loop = std::make_unique<Platform::EventLoop>(display.get());
        treeAlerts = 0;
        keptPresenter = UAlert::setPresenter(&treeKeep);
        // The remembered answer outlives a single test, so it is cleared on both ends. One left
        // over could decide a question that a test expects to count.
        MediaTreeInformer::setRememberedAnswer(0, false);
        // The whole folder goes in first and Kicks is then taken out. This leaves Library and
        // Drums mixed, which the reference picture and the second box click depend on.
        states.includeFolder(folder.path, false);
        states.excludeFolder(folder.at("Library/Drums/Kicks"), false);
        controller = new MediaTreeController(&states);
        controller->setRootNode(tree.root);

        FViewNode node(FViewNode::kView, MediaTreeController::kTreeViewName, nullptr, URect(0, 0, kWidth, kHeight));
        UView* view = controller->createView(MediaTreeController::kTreeViewName, &node);
        ASSERT_NE(view, nullptr);
        // Filled and opened before the window shows, so that nested nodes such as keys and Drums
        // have rows for pointOf to find.
        controller->getTree()->fillAll();
        controller->getTree()->setAllOpen(true);
        controller->getTree()->changed(1);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"location tree");
        window->addView(view);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
        // Both conditions are needed: the server must show the window before it can receive
        // clicks, and the first drawing must be finished.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(server(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    void TearDown() override
    {
        UController& ui = UController::instance();
        ui.setFocusView(nullptr);
        ui.setMouseButtons(0);
        UDesktop::closeAll();
        // Cancelled before the reference is given up, so that no deferred notification is left to
        // reach a controller that is gone.
        FDependencies::instance()->cancelDeferred(controller);
        controller->releaseRef();
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        UAlert::setPresenter(keptPresenter);
        MediaTreeInformer::setRememberedAnswer(0, false);
        // The loop holds a raw pointer to the display, so it goes first. The display itself is
        // freed later, with the fixture's members.
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    static const std::string& server() { return treeServer().getDisplayName(); }
    // A busy machine is slow, not wrong: the deadline only stops a hang.
    bool runUntil(const std::function<bool()>& done)
    {
        // A condition that already holds returns true without handling any event, so a test must
        // wait for something that is still false beforehand.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            // Each round serves three queues: X events, posted messages and deferred
            // notifications. An effect that passes through one into another may need more than one
            // round.
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
            FDependencies::instance()->flushDeferred();
        }
        return true;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server(), "xdotool " + arguments);
    }
    GTreeViewerBase* viewer() const { return controller->getViewer(); }
    // The screen point in a node's row: in the scan column, or on its name.
    UPoint pointOf(Node* node, bool onName)
    {
        // The node must have a row in the open tree, because both the row number and its rectangle
        // come from this entry.
        GTreeEntry* entry = controller->findEntry(node);
        const int32 row = viewer()->rowOfEntry(entry);
        GTreeRowInfo info(entry);
        URect rect;
        viewer()->getEntryRowRect(info, rect);
        // The name starts after the icon, so the point lies 6 pixels past it; for the box it is
        // the middle of the scan column, whatever the depth of the node.
        const int32 x = onName ? rect.left + viewer()->iconWidth(entry) + 6 : MediaTreeInformer::kScanColumnWidth / 2;
        Veltraxon::Point where(x, viewer()->rowToY(row) + GTreeViewerBase::kRowHeight / 2);
        // Converts in place: with the view at the window's origin, a local point 10, 30 becomes
        // 210, 180 on the screen.
        viewer()->localToGlobal(where);
        return UPoint(where.x, where.y);
    }
    Platform::Image shot()
    {
        // Forces a full redraw and waits for it, so the picture shows the present state and not an
        // earlier drawing.
        window->invalidate();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        Platform::Image image;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns an image.
        EXPECT_TRUE(QuivraTesting::grabWindow(server(), native, image));
        return image;
    }
    // The mask drops any other bits of the state, so the result can be compared directly with
    // kScanExcluded.
    int32 stateOf(const std::string& relative) { return states.getState(folder.at(relative)) & kScanStateMask; }
    static std::string nameOf(Node* node) { return utf8Of(node->getName()); }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    QuivraTesting::TempFolder folder{"mediatreex11"};
    // Built from folder.path, so it must stay declared below folder: members are constructed in
    // order of declaration.
    LibraryTree tree{folder.path};
    ScanStates states{false};
    MediaTreeController* controller = nullptr;
    UWindow* window = nullptr;
    unsigned long native = 0;
    UAlert::Presenter keptPresenter = nullptr;
};

TEST_F(X11MediaTreeTest, TheTreeWithItsScanBoxes)
{
    // Library and Drums partly scanned (Kicks is out), keys and Samples in,
    // Projects and Song without folders and so without a box.
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "media-tree"), "");
}

TEST_F(X11MediaTreeTest, AClickOnAScanBoxTakesTheFolderOutOfTheScan)
{
    // Without this check the wait below could succeed at once and prove nothing about the click.
    ASSERT_NE(stateOf("Samples"), kScanExcluded);
    const UPoint box = pointOf(tree.samples, false);
    ASSERT_TRUE(QuivraTesting::fakeClick(server(), box.x, box.y, 1));
    ASSERT_TRUE(runUntil([&] { return stateOf("Samples") == kScanExcluded; }));
    EXPECT_EQ(treeAlerts, 1) << "asked once, kept in the database";
    EXPECT_EQ(controller->getSelectedNode(), nullptr) << "a click on the box selects nothing";
    // The mixed Drums: one click takes Kicks in again, without a question.
    const UPoint drums = pointOf(tree.drums, false);
    ASSERT_TRUE(QuivraTesting::fakeClick(server(), drums.x, drums.y, 1));
    ASSERT_TRUE(runUntil([&] { return stateOf("Library/Drums/Kicks") != kScanExcluded; }));
    // Still 1 in total, so the second click raised no question.
    EXPECT_EQ(treeAlerts, 1);
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "media-tree-toggled"), "");
}

TEST_F(X11MediaTreeTest, AFolderIsRenamedByTypingOverItsName)
{
    const UPoint name = pointOf(tree.keys, true);
    ASSERT_TRUE(QuivraTesting::fakeClick(server(), name.x, name.y, 1));
    ASSERT_TRUE(runUntil([&] { return controller->getSelectedNode() == tree.keys; })) << "the click selects";
    ASSERT_TRUE(runUntil([&] { return utf8Of(controller->getPath()) == "Library/keys"; }));
    // A second click on the selected name opens the field over it.
    ASSERT_TRUE(QuivraTesting::fakeClick(server(), name.x, name.y, 1));
    // Keys typed before the field exists would go elsewhere, so the typing waits for it.
    ASSERT_TRUE(runUntil([&] { return viewer()->getEditControl() != nullptr; })) << "no field over the name";
    ASSERT_EQ(xdotool("key --clearmodifiers ctrl+a"), 0) << "xdotool (./dev deps installs it)";
    // Ctrl+a has selected the old name, so this replaces it. From Library/keys the typed path
    // would lead out of Library.
    ASSERT_EQ(xdotool("type --delay 20 ../Keys"), 0);
    ASSERT_TRUE(QuivraTesting::fakeKey(server(), "Return"));
    ASSERT_TRUE(runUntil([&] { return viewer()->getEditControl() == nullptr; }));
    EXPECT_EQ(nameOf(tree.keys), "keys") << "a name that leaves the folder is refused";
    EXPECT_EQ(tree.keys->renames, 0);
    // The node is still selected after the refusal, so one click is enough to open the field
    // again.
    ASSERT_TRUE(QuivraTesting::fakeClick(server(), name.x, name.y, 1));
    ASSERT_TRUE(runUntil([&] { return viewer()->getEditControl() != nullptr; }));
    ASSERT_EQ(xdotool("key --clearmodifiers ctrl+a"), 0);
    ASSERT_EQ(xdotool("type --delay 20 Pianos"), 0);
    ASSERT_TRUE(QuivraTesting::fakeKey(server(), "Return"));
    ASSERT_TRUE(runUntil([&] { return nameOf(tree.keys) == "Pianos"; })) << nameOf(tree.keys);
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "media-tree-renamed"), "");
}

} // namespace mediatree_x11
