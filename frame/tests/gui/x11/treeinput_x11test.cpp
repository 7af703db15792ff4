// Tree viewers on a real X server, driven by xdotool: the expand box opens
// and closes, shift and control clicks and a press dragged over the rows
// select, a name typed into the rename field is taken on Return and dropped
// on Escape, and entries dragged from one viewer to another of the same
// informer move there.

#include "base/strings/utf8text.h"
#include "gui/controller/ucontroller.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/xvfb.h"

#include "x11session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace treeinput_x11
{

class X11TreeInputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string problem = session.open();
        ASSERT_TRUE(problem.empty()) << problem;
        display = session.display.get();
        tree = new GTree(u"Songs", nullptr, 0);
        informer = new GTreeInformer(tree, 0);
        tree->releaseRef();
        GTreeEntry* root = tree->getRootEntry();
        drums = folder(root, u"Drums");
        kick = leaf(drums, u"Kick");
        snare = leaf(drums, u"Snare");
        keys = folder(root, u"Keys");
        piano = leaf(keys, u"Piano");
        mix = leaf(root, u"Mix");
        tree->setOpen(drums, true);
        tree->setOpen(keys, true);
        UCarbonEventHandler::setDoubleClickTime(60);
    }
    void TearDown() override
    {
        UCarbonEventHandler::setDoubleClickTime(0);
        UDesktop::closeAll();
        if (informer) informer->releaseRef();
        UController::instance().setFocusView(nullptr);
        UController::instance().setModifiers(0);
        UController::instance().setMouseButtons(0);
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
    // A shown, focused window with a tree view of the options.
    void show(uint32 options)
    {
        window = new UWindow(URect(200, 150, 200 + 240, 150 + 200), u"tree input");
        auto* view = new GTreeView(URect(0, 0, 240, 200), informer, options, 0, 0);
        window->addView(view);
        viewer = view->getTreeViewer();
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        ASSERT_TRUE(session.runUntil(
            [&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
        ASSERT_EQ(run("xdotool windowfocus --sync " +
                      std::to_string(display->getNativeWindow(window->getPlatformWindow()))),
                  0)
            << "xdotool (./dev deps installs it)";
    }
    int run(const std::string& command) { return QuivraTesting::runWithDisplay(session.server, command); }
    // A point of the viewer on the screen.
    Veltraxon::Point onScreen(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        viewer->localToGlobal(p);
        return p;
    }
    // The middle of an entry's name.
    Veltraxon::Point nameOf(GTreeEntry* entry)
    {
        GTreeRowInfo info(entry);
        URect rect;
        EXPECT_TRUE(viewer->getEntryRowRect(info, rect));
        return onScreen(rect.left + viewer->iconWidth(entry) + 8, rect.top + 8);
    }
    // The middle of an entry's expand box.
    Veltraxon::Point boxOf(GTreeEntry* entry)
    {
        GTreeRowInfo info(entry);
        EXPECT_TRUE(viewer->findRow(info));
        const int32 cellX = viewer->getLeftMargin() + info.depth * 20 - 19;
        return onScreen(cellX + 9, viewer->rowToY(info.row) + 7);
    }
    bool click(const Veltraxon::Point& p, const std::string& modifier = "")
    {
        std::string command = "xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y);
        if (!modifier.empty()) command += " keydown " + modifier;
        command += " click 1";
        if (!modifier.empty()) command += " keyup " + modifier;
        return run(command) == 0;
    }
    std::vector<GTreeEntry*> selected()
    {
        std::vector<GTreeEntry*> out;
        CmIterator* walk = viewer->getTreeSelection()->newEntryIterator();
        while (CmObject* element = walk->next())
            out.push_back(static_cast<GTreeEntry*>(element));
        delete walk;
        return out;
    }
    std::string nameText(GTreeEntry* entry)
    {
        const char16* text = tree->getEntryText(entry);
        return text ? utf8Of(Veltraxon::String(text)) : std::string();
    }

    QuivraTesting::X11Session session;
    Platform::Display* display = nullptr;
    GTree* tree = nullptr;
    GTreeInformer* informer = nullptr;
    GTreeEntry *drums = nullptr, *kick = nullptr, *snare = nullptr, *keys = nullptr, *piano = nullptr,
               *mix = nullptr;
    UWindow* window = nullptr;
    GTreeViewer* viewer = nullptr;
};

TEST_F(X11TreeInputTest, ClicksOnTheExpandBoxCloseAndOpenAFolder)
{
    show(0);
    ASSERT_TRUE(click(boxOf(keys)));
    EXPECT_TRUE(session.runUntil([&] { return !keys->hasFlags(GTreeEntry::kOpen); }));
    EXPECT_EQ(viewer->rowOfEntry(piano), -1);
    ASSERT_TRUE(click(boxOf(keys)));
    EXPECT_TRUE(session.runUntil([&] { return keys->hasFlags(GTreeEntry::kOpen); }));
    EXPECT_GE(viewer->rowOfEntry(piano), 0);
    // A click beside the box selects the row instead.
    ASSERT_TRUE(click(nameOf(mix)));
    EXPECT_TRUE(session.runUntil([&] { return viewer->getFocusEntry() == mix; }));
    EXPECT_TRUE(keys->hasFlags(GTreeEntry::kOpen));
}

TEST_F(X11TreeInputTest, ShiftAndControlClicksAndADragOverTheRowsSelect)
{
    // Dragging entries is off: a press dragged over the rows selects them.
    informer->setOptions(0x2, true);
    show(0x10);
    ASSERT_TRUE(click(nameOf(kick)));
    ASSERT_TRUE(session.runUntil([&] { return viewer->getFocusEntry() == kick; }));
    ASSERT_TRUE(click(nameOf(snare), "shift"));
    EXPECT_TRUE(session.runUntil([&] { return selected().size() == 2; }));
    EXPECT_EQ(selected(), (std::vector<GTreeEntry*>{kick, snare}));
    ASSERT_TRUE(click(nameOf(kick), "ctrl"));
    EXPECT_TRUE(session.runUntil([&] { return selected() == std::vector<GTreeEntry*>{snare}; }));
    session.pumpFor(150);

    // From Drums down to Keys: the rows between at another depth stay out.
    // The gesture runs in the background, so that the press arrives while
    // the button is still down and the tracking follows the pointer.
    const Veltraxon::Point from = nameOf(drums), to = nameOf(keys);
    ASSERT_EQ(run("xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) +
                  " mousedown 1 sleep 0.3 mousemove " + std::to_string(to.x) + " " + std::to_string(from.y + 12) +
                  " sleep 0.3 mousemove " + std::to_string(to.x) + " " + std::to_string(to.y) +
                  " sleep 0.3 mouseup 1 >/dev/null 2>&1 &"),
              0);
    session.pumpFor(1500);
    session.runUntil([&] { return selected() == std::vector<GTreeEntry*>{drums, keys}; });
    std::string names;
    for (GTreeEntry* entry : selected())
        names += nameText(entry) + " ";
    EXPECT_EQ(names, "Drums Keys ");
}

TEST_F(X11TreeInputTest, ANameTypedIntoTheRenameFieldIsTakenOnReturnAndDroppedOnEscape)
{
    show(0);
    struct Case
    {
        const char* ending;
        bool taken;
    } cases[] = {{"Escape", false}, {"Return", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ending);
        const std::string before = nameText(kick);
        // A click on the selected entry's name starts the rename.
        ASSERT_TRUE(click(nameOf(kick)));
        ASSERT_TRUE(session.runUntil([&] { return viewer->getFocusEntry() == kick; }));
        session.pumpFor(150);
        ASSERT_TRUE(click(nameOf(kick)));
        ASSERT_TRUE(session.runUntil([&] { return viewer->getEditControl() != nullptr; }));
        ASSERT_EQ(run("xdotool type --delay 20 Bass"), 0);
        session.pumpFor(200);
        ASSERT_EQ(run(std::string("xdotool key ") + c.ending), 0);
        EXPECT_TRUE(session.runUntil([&] { return viewer->getEditControl() == nullptr; }));
        if (c.taken)
        {
            EXPECT_NE(nameText(kick), before);
            EXPECT_NE(nameText(kick).find("Bass"), std::string::npos) << nameText(kick);
        }
        else
            EXPECT_EQ(nameText(kick), before);
    }
}

TEST_F(X11TreeInputTest, EntriesDraggedToAnotherViewerOfTheInformerMoveThere)
{
    window = new UWindow(URect(100, 100, 100 + 480, 100 + 200), u"two trees");
    auto* left = new GTreeView(URect(0, 0, 240, 200), informer, 0, 0, 0);
    auto* right = new GTreeView(URect(240, 0, 480, 200), informer, 0, 0, 0);
    window->addView(left);
    window->addView(right);
    UDesktop::addWindow(window);
    window->show();
    window->activate();
    ASSERT_TRUE(
        session.runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
    ASSERT_EQ(run("xdotool windowfocus --sync " +
                  std::to_string(display->getNativeWindow(window->getPlatformWindow()))),
              0)
        << "xdotool (./dev deps installs it)";
    viewer = right->getTreeViewer();
    const Veltraxon::Point to = nameOf(keys);
    viewer = left->getTreeViewer();
    const Veltraxon::Point from = nameOf(mix);
    // In small steps, as a hand moves: the drag starts on the first ones
    // and the rest reach the other viewer through the drag's own loop.
    std::string gesture = "xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) +
                          " mousedown 1 sleep 0.3";
    for (int32 step = 1; step <= 12; ++step)
        gesture += " mousemove " + std::to_string(from.x + (to.x - from.x) * step / 12) + " " +
                   std::to_string(from.y + (to.y - from.y) * step / 12) + " sleep 0.05";
    gesture += " sleep 0.3 mouseup 1 >/dev/null 2>&1 &";
    ASSERT_EQ(run(gesture), 0);
    EXPECT_TRUE(session.runUntil([&] { return mix->getParentEntry() == keys; }));
    // Nothing stays highlighted in either viewer.
    EXPECT_EQ(informer->getDropTarget(), nullptr);
}

} // namespace treeinput_x11
