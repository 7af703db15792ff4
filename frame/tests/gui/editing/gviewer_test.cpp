#include "gui/editing/gviewer.h"

#include "gui/editing/geditcontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucursor.h"
#include "gui/tools/gtool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ViewerTests
{

std::vector<std::string> gEvents;

// Objects that note when they go, and a selection that notes when its
// notifications are switched.
struct NotedManipulator : GManipulator
{
    ~NotedManipulator() override { gEvents.push_back("manipulator released"); }
};

struct NotedSelection : GSelectionList
{
    using GSelectionList::GSelectionList;
    void setNotify(bool on) override
    {
        gEvents.push_back(on ? "notify on" : "notify off");
        GSelectionList::setNotify(on);
    }
    ~NotedSelection() override { gEvents.push_back("selection released"); }
};

TEST(Viewer, StartsWithEveryFieldEmpty)
{
    for (GViewer* viewer : {new GViewer, new GViewer(URect(0, 0, 10, 10))})
    {
        EXPECT_EQ(viewer->peekSelection(), nullptr);
        EXPECT_EQ(viewer->getManipulator(), nullptr);
        EXPECT_EQ(viewer->getEditController(), nullptr);
        EXPECT_EQ(viewer->getViewerFlags(), 0u);
        EXPECT_EQ(viewer->getCrossHairCursor(false), nullptr);
        EXPECT_TRUE(viewer->isA("GViewer"));
        EXPECT_TRUE(viewer->isA("UView"));
        viewer->releaseRef();
    }
}

TEST(Viewer, GoingSwitchesTheSelectionOffBeforeReleasingItThenTheManipulatorAndCrossHair)
{
    gEvents.clear();
    auto* viewer = new GViewer(URect(0, 0, 100, 50));
    // The default selection is a list owned by the viewer.
    GSelection* defaultSelection = viewer->getSelection();
    ASSERT_NE(defaultSelection, nullptr);
    EXPECT_TRUE(defaultSelection->isA("GSelectionList"));
    EXPECT_EQ(defaultSelection->getOwner(), viewer);
    EXPECT_EQ(viewer->getSelection(), defaultSelection) << "made once";
    viewer->releaseRef();

    struct Viewer : GViewer
    {
        Viewer() : GViewer(URect(0, 0, 100, 50)) {}
        GSelection* createSelection() override { return new NotedSelection(this); }
    };
    auto* noted = new Viewer;
    noted->getSelection();
    noted->setManipulator(new NotedManipulator);
    UCrossHairCursor* crossHair = noted->getCrossHairCursor(true);
    crossHair->retain(); // a second holder, to see the viewer give back its own
    noted->releaseRef();
    EXPECT_EQ(gEvents,
              (std::vector<std::string>{"notify off", "selection released", "manipulator released"}));
    EXPECT_EQ(crossHair->getRefCount(), 1);
    crossHair->releaseRef();
}

TEST(Viewer, TheEditControllerIsNeverReleasedAndIsTakenFromAnEnclosingViewer)
{
    auto* outer = new GViewer(URect(0, 0, 200, 200));
    auto* inner = new GViewer(URect(10, 10, 50, 50));
    outer->addView(inner);
    auto* controller = new GEditController;
    outer->setEditController(controller);
    EXPECT_EQ(inner->getEditController(), controller);
    outer->releaseRef();
    EXPECT_EQ(controller->getRefCount(), 1);
    controller->releaseRef();
}

TEST(Viewer, ToolsComeFromTheEnclosingViewerUnlessItsOwn)
{
    auto* outer = new GViewer(URect(0, 0, 200, 200));
    auto* inner = new GViewer(URect(10, 10, 50, 50));
    outer->addView(inner);
    auto* shared = new GSelectTool;
    outer->setTool(shared);
    EXPECT_EQ(inner->getTool(), shared);
    auto* own = new GSelectTool;
    inner->setTool(own);
    EXPECT_EQ(inner->getTool(), own);
    own->releaseRef();
    shared->releaseRef();
    EXPECT_EQ(outer->peekTool()->getRefCount(), 1) << "held by the viewer";
    outer->releaseRef();
}

TEST(Viewer, ACopyStartsWithoutWhatTheSourceReleasesAndOutlivesIt)
{
    auto* source = new GViewer(URect(0, 0, 100, 50));
    source->setViewerFlags(GViewer::kFollowsTool);
    source->getSelection();
    source->setManipulator(new GManipulator);
    source->showCrossHair(Veltraxon::Point(5, 5));
    auto* tool = new GSelectTool;
    source->setTool(tool);
    tool->releaseRef();
    auto* controller = new GEditController;
    source->setEditController(controller);

    auto* copy = static_cast<GViewer*>(source->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->peekSelection(), nullptr);
    EXPECT_EQ(copy->getManipulator(), nullptr);
    EXPECT_EQ(copy->getCrossHairCursor(false), nullptr);
    EXPECT_EQ(copy->getViewerFlags(), GViewer::kFollowsTool);
    EXPECT_EQ(copy->getEditController(), controller);
    EXPECT_NE(copy->peekTool(), nullptr);
    EXPECT_NE(copy->peekTool(), source->peekTool()) << "a tool of its own";
    EXPECT_EQ(copy->getFrameRect(), source->getFrameRect());
    source->releaseRef();
    // Sound after the source went: its own selection and cross-hair come on demand.
    copy->getSelection()->add(copy);
    copy->showCrossHair(Veltraxon::Point(1, 2));
    EXPECT_TRUE(copy->getCrossHairCursor(false)->isVisible());
    EXPECT_EQ(copy->peekTool()->getRefCount(), 1);
    copy->releaseRef();
    EXPECT_EQ(controller->getRefCount(), 1);
    controller->releaseRef();
}

TEST(Viewer, CrossHairShowsMovesAndHidesAtItsPoint)
{
    auto* viewer = new GViewer(URect(0, 0, 100, 50));
    viewer->moveCrossHair(Veltraxon::Point(3, 3));
    EXPECT_EQ(viewer->getCrossHairCursor(false), nullptr) << "moving makes none";
    viewer->showCrossHair(Veltraxon::Point(10, 20));
    UCrossHairCursor* cursor = viewer->getCrossHairCursor(false);
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->isVisible());
    viewer->moveCrossHair(Veltraxon::Point(11, 21));
    EXPECT_EQ(cursor->getPosition(), Veltraxon::Point(11, 21));
    viewer->hideCrossHair(true);
    EXPECT_FALSE(cursor->isVisible());
    viewer->moveCrossHair(Veltraxon::Point(50, 50));
    EXPECT_EQ(cursor->getPosition(), Veltraxon::Point(11, 21)) << "hidden lines stay";
    viewer->releaseRef();
}

} // namespace ViewerTests
