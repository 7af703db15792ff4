// Tree views on a real X server: a tree with folder icons and one without
// icons, whose rows are joined by dotted lines, each compared with its
// reviewed picture.

#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include "x11session.h"

#include <gtest/gtest.h>

#include <string>

namespace treeview_x11
{

// Draws a small song tree in a real window and checks the grabbed pixels against a stored picture,
// once for each of two option values. SetUp builds the tree and its informer, shoot puts a view of
// them on screen and grabs it, and the test body does the comparison. The tree, the informer and
// the selected entry are plain pointers shared by these steps, so SetUp must have run to its end
// before shoot is called.
class X11TreeViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string problem = session.open();
        ASSERT_TRUE(problem.empty()) << problem;
        display = session.display.get();
        tree = new GTree(u"Songs", nullptr, 0);
        informer = new GTreeInformer(tree, 0);
        // The fixture gives up its own reference here yet goes on using the tree below, so the
        // informer is what keeps it alive.
        tree->releaseRef();
        GTreeEntry* root = tree->getRootEntry();
        GTreeEntry* drums = folder(root, u"Drums");
        leaf(drums, u"Kick");
        selected = leaf(drums, u"Snare");
        GTreeEntry* keys = folder(root, u"Keys");
        folder(keys, u"Pads");
        leaf(keys, u"Piano");
        folder(root, u"Vocals");
        leaf(root, u"Mix");
        tree->setOpen(drums, true);
        tree->setOpen(keys, true);
    }
    void TearDown() override
    {
        // Windows go first, while the display they live on is still open; the session closes last.
        // gtest runs TearDown even when an ASSERT ended SetUp early, hence the null check on the
        // informer.
        UDesktop::closeAll();
        if (informer) informer->releaseRef();
        session.close();
    }
    GTreeEntry* folder(GTreeEntry* parent, const char16* name)
    {
        GTreeEntry* entry = tree->addEntry(parent, name, -1);
        entry->setFlags(GTreeEntry::kFolder, true);
        return entry;
    }
    GTreeEntry* leaf(GTreeEntry* parent, const char16* name)
    {
        GTreeEntry* entry = tree->addEntry(parent, name, -1);
        entry->setFlags(GTreeEntry::kFolder, false);
        return entry;
    }
    // A window with a tree view of the options; the picture once drawn.
    void shoot(uint32 options, Platform::Image& shot)
    {
        window = new UWindow(URect(200, 150, 200 + 220, 150 + 180), u"tree");
        auto* view = new GTreeView(URect(0, 0, 220, 180), informer, options, 0, 0);
        window->addView(view);
        // Selected before the window is shown, so the grabbed picture has Snare as the selected
        // row.
        view->getTreeViewer()->getTreeSelection()->add(selected);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        // An empty update region means that nothing waits to be drawn; a grab before that could
        // catch an unfinished window.
        ASSERT_TRUE(session.runUntil(
            [&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
        const auto native = (unsigned long)display->getNativeWindow(window->getPlatformWindow());
        ASSERT_TRUE(QuivraTesting::grabWindow(session.server, native, shot));
    }

    QuivraTesting::X11Session session;
    Platform::Display* display = nullptr;
    GTree* tree = nullptr;
    GTreeInformer* informer = nullptr;
    GTreeEntry* selected = nullptr;
    UWindow* window = nullptr;
};

TEST_F(X11TreeViewTest, ATreeWithIconsLooksAsReviewed)
{
    Platform::Image shot;
    shoot(0, shot);
    const std::string problem = QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "treeview-icons");
    EXPECT_TRUE(problem.empty()) << problem;
}

TEST_F(X11TreeViewTest, ATreeWithoutIconsShowsDottedLinesAsReviewed)
{
    Platform::Image shot;
    shoot(0x20, shot);
    const std::string problem = QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "treeview-lines");
    EXPECT_TRUE(problem.empty()) << problem;
}

} // namespace treeview_x11
