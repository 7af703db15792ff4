// The viewer's cross-hair control: only the outermost viewer shows one, the
// unit's other viewers mirror it quietly (one broadcast per change, none back),
// hovering with a cross-hair tool shows and moves it while the setting is on,
// leaving and a tool switch away hide it, the gesture hook shows it across the
// enclosing viewer, and the size manipulator adds that hook only while the
// cross-hair is enabled.

#include "gui/editing/gviewer.h"

#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/tools/gtool.h"

#include "../views/scrolltesting.h"
#include "crosshairtesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using CrossHairTesting::CrossHairViewer;
using CrossHairTesting::kSentinel;
using CrossHairTesting::SettingsScope;
using CrossHairTesting::ViewPixels;

// Counts the broadcasts the viewers ask for.
class CrossHairUnit : public GEditUnitController
{
public:
    // Each override notes its word before it forwards, so if the base call led a viewer to
    // broadcast again, the echo would stand after its cause in calls. The forwarding has to stay:
    // the tests also read the positions that the other viewer takes over.
    void crossHairShown(const Veltraxon::Point& where, CmObject* context, GViewer* source) override
    {
        calls.push_back("shown");
        GEditUnitController::crossHairShown(where, context, source);
    }
    void crossHairMoved(const Veltraxon::Point& where, CmObject* context, GViewer* source) override
    {
        calls.push_back("moved");
        GEditUnitController::crossHairMoved(where, context, source);
    }
    void crossHairHidden(GViewer* source) override
    {
        calls.push_back("hidden");
        GEditUnitController::crossHairHidden(source);
    }
    std::vector<std::string> calls;
};

class HoverTool : public GTool
{
public:
    // kHover is the one flag that differs between the tools here, so any difference in the
    // viewer's behaviour comes from it. A false argument clears the flags altogether.
    explicit HoverTool(bool hover) { setFlags(hover ? kHover : 0); }
    CmObject* clone() const override { return new HoverTool(*this); }
};

// Snaps cross-hair points to multiples of 10.
class SnappingViewer : public CrossHairViewer
{
public:
    using CrossHairViewer::CrossHairViewer;
    bool snapPoint(Veltraxon::Point& point, CmObject*) override
    {
        // Only x is snapped, which lets a check tell a snapped point from a raw one: (33, 40)
        // becomes (30, 40), because 33 % 10 is 3. The viewer below has no such override and keeps
        // raw points.
        point.x -= point.x % 10;
        return true;
    }
};

class ViewerCrossHairTest : public ScrollTesting::ScrollFixture
{
protected:
    void SetUp() override
    {
        ScrollFixture::SetUp();
        // The setting is static and several tests switch it off, so each test starts by switching
        // it on again.
        UCrossHairCursor::setEnabled(true);
        top = new SnappingViewer(Veltraxon::Rect(0, 0, 200, 100));
        // Both viewers start at x 0, and this one lies 120 lower in the window. A point in the
        // upper viewer therefore keeps its x here and loses 120 from its y, which is where the
        // negative expected values come from.
        bottom = new CrossHairViewer(Veltraxon::Rect(0, 120, 200, 220));
        window->addView(top);
        window->addView(bottom);
        unit = new CrossHairUnit;
        unit->addViewer(top);
        unit->addViewer(bottom);
    }
    void TearDown() override
    {
        // The viewers leave the unit while all three objects are alive, and leave the window
        // before their last references are given back. The base goes last because the window
        // belongs to it.
        unit->removeViewer(top);
        unit->removeViewer(bottom);
        unit->releaseRef();
        window->removeView(top);
        window->removeView(bottom);
        top->releaseRef();
        bottom->releaseRef();
        ScrollFixture::TearDown();
    }
    static Veltraxon::Point positionOf(GViewer* viewer)
    {
        // No test expects (-1, -1), so a viewer that leaves the point untouched cannot pass for
        // one with a cross-hair at the right place.
        Veltraxon::Point p(-1, -1);
        viewer->getCrossHairPosition(p);
        return p;
    }

    SettingsScope scope;
    SnappingViewer* top = nullptr;
    CrossHairViewer* bottom = nullptr;
    CrossHairUnit* unit = nullptr;
};

TEST_F(ViewerCrossHairTest, TheOtherViewersMirrorItQuietly)
{
    // The last argument is the quiet flag. With false the unit hears of the change and passes it
    // on; with true, as further down, the change stays with this viewer.
    top->showCrossHair(Veltraxon::Point(33, 40), nullptr, false, false);
    EXPECT_EQ(unit->calls, (std::vector<std::string>{"shown"})) << "one broadcast, none echoed back";
    EXPECT_EQ(positionOf(top), Veltraxon::Point(30, 40)) << "snapped in the source";
    EXPECT_EQ(positionOf(bottom), Veltraxon::Point(33, -80)) << "the same window point, unsnapped";
    // The mirror gets the point as it was before snapping: 57 stays 57, and 45 - 120 gives -75.
    top->moveCrossHair(Veltraxon::Point(57, 45), nullptr, false);
    EXPECT_EQ(unit->calls.size(), 2u);
    EXPECT_EQ(positionOf(bottom), Veltraxon::Point(57, -75));
    top->hideCrossHair(false);
    EXPECT_EQ(unit->calls, (std::vector<std::string>{"shown", "moved", "hidden"}));
    EXPECT_EQ(top->getCrossHairCursor(), nullptr);
    EXPECT_EQ(bottom->getCrossHairCursor(), nullptr);
    // Quiet calls tell nobody.
    bottom->showCrossHair(Veltraxon::Point(1, 1), nullptr, false, true);
    bottom->hideCrossHair(true);
    EXPECT_EQ(unit->calls.size(), 3u);
    // Nothing to move or hide: nobody is told.
    top->moveCrossHair(Veltraxon::Point(5, 5), nullptr, false);
    top->hideCrossHair(false);
    EXPECT_EQ(unit->calls.size(), 3u);
}

TEST_F(ViewerCrossHairTest, OnlyTheOutermostViewerShowsOne)
{
    auto* nested = new CrossHairViewer(Veltraxon::Rect(10, 10, 60, 60));
    top->addView(nested);
    // Asked for aloud, with the quiet flag false, so the empty call list shows that the nested
    // viewer declined and not that it merely kept silent.
    nested->showCrossHair(Veltraxon::Point(5, 5), nullptr, false, false);
    EXPECT_EQ(nested->getCrossHairCursor(), nullptr);
    EXPECT_TRUE(unit->calls.empty());
    top->removeView(nested);
    nested->releaseRef();
}

TEST_F(ViewerCrossHairTest, BothViewersDrawTheLinesAtTheSameWindowPoint)
{
    ViewPixels upper(top);
    ViewPixels lower(bottom);
    UCrossHairCursor::settings().lineColor = 0xFF0000;
    UCrossHairCursor::settings().lineStyle = 0;
    // 70 is already a multiple of 10, so snapping changes nothing and both vertical lines run at x
    // 70. The mirror's point is (70, -80): its horizontal line falls outside the lower viewer, and
    // the pixel at (150, 50) keeps the sentinel.
    top->showCrossHair(Veltraxon::Point(70, 40), nullptr, false, false);
    EXPECT_EQ(upper.at(70, 10), 0xFF0000u);
    EXPECT_EQ(lower.at(70, 10), 0xFF0000u) << "the mirror's vertical line";
    EXPECT_EQ(lower.at(150, 50), kSentinel) << "its horizontal line lies above it";
    EXPECT_EQ(upper.at(150, 40), 0xFF0000u);
}

TEST_F(ViewerCrossHairTest, HoveringShowsItForACrossHairToolWhileTheSettingIsOn)
{
    struct Case
    {
        bool hover;
        bool enabled;
        bool shown;
    };
    const Case cases[] = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        UCrossHairCursor::setEnabled(c.enabled);
        auto* tool = new HoverTool(c.hover);
        top->setTool(tool);
        // The viewer holds its own reference to the tool, so the test gives back the one from new
        // at once.
        tool->releaseRef();
        top->onMouseMove(Veltraxon::Point(44, 20));
        EXPECT_EQ(top->getCrossHairCursor() != nullptr, c.shown) << c.hover << c.enabled;
        if (c.shown)
        {
            // The first move makes the cross-hair and the next one shifts it. In the source 44
            // snaps to 40 and 66 to 60, while the mirror gets 66 raw and 30 - 120 = -90.
            EXPECT_EQ(positionOf(top), Veltraxon::Point(40, 20));
            top->onMouseMove(Veltraxon::Point(66, 30));
            EXPECT_EQ(positionOf(top), Veltraxon::Point(60, 30));
            EXPECT_EQ(positionOf(bottom), Veltraxon::Point(66, -90));
        }
        // Sent in every round, also when nothing was shown, so leaving has to cope with a missing
        // cross-hair. It also clears the viewers for the next case.
        top->onMouseLeave(Veltraxon::Point(66, 30));
        EXPECT_EQ(top->getCrossHairCursor(), nullptr) << "leaving hides it";
        EXPECT_EQ(bottom->getCrossHairCursor(), nullptr);
    }
}

TEST_F(ViewerCrossHairTest, ThePointerArrivingShowsItAtOnce)
{
    auto* tool = new HoverTool(true);
    top->setTool(tool);
    tool->releaseRef();
    // The result is false although the cross-hair appears, so it says nothing about whether one
    // was shown.
    EXPECT_FALSE(top->onMouseEnter(Veltraxon::Point(44, 20)));
    EXPECT_EQ(positionOf(top), Veltraxon::Point(40, 20));
    EXPECT_EQ(positionOf(bottom), Veltraxon::Point(44, -100));
}

TEST_F(ViewerCrossHairTest, ASettingSwitchedOffHidesItAtTheNextMove)
{
    auto* tool = new HoverTool(true);
    top->setTool(tool);
    tool->releaseRef();
    top->onMouseMove(Veltraxon::Point(44, 20));
    ASSERT_NE(top->getCrossHairCursor(), nullptr);
    // This changes the static setting and calls neither viewer. The viewer has to look at the
    // setting on every move, not just when it first shows the cross-hair.
    UCrossHairCursor::setEnabled(false);
    top->onMouseMove(Veltraxon::Point(45, 20));
    EXPECT_EQ(top->getCrossHairCursor(), nullptr);
    EXPECT_EQ(bottom->getCrossHairCursor(), nullptr);
}

TEST_F(ViewerCrossHairTest, SwitchingAwayFromACrossHairToolHidesIt)
{
    // The next tool is a plain one in both rounds, so the tool being left decides: a hover tool
    // takes the cross-hair with it, while one shown by hand under a plain tool stays.
    for (bool fromHover : {true, false})
    {
        auto* first = new HoverTool(fromHover);
        top->setTool(first);
        first->releaseRef();
        top->showCrossHair(Veltraxon::Point(10, 10), nullptr, false, false);
        auto* next = new HoverTool(false);
        top->setTool(next);
        next->releaseRef();
        EXPECT_EQ(top->getCrossHairCursor() == nullptr, fromHover) << fromHover;
        EXPECT_EQ(bottom->getCrossHairCursor() == nullptr, fromHover) << "the mirror too";
        // In the second round the cross-hair is still up and must go before the loop ends; in the
        // first this finds nothing to hide.
        top->hideCrossHair(false);
    }
}

TEST_F(ViewerCrossHairTest, AGestureInANestedViewerShowsItAcrossTheEnclosingOne)
{
    auto* nested = new CrossHairViewer(Veltraxon::Rect(20, 30, 120, 90));
    top->addView(nested);
    GManipulator manipulator(nested, Veltraxon::Point(5, 5), 0);
    auto* hook = new GCrossHairCursorManipHook;
    manipulator.addHook(hook);
    // The second argument is the phase of the gesture as the hook sees it: 1 shows the cross-hair,
    // 2 moves it and 3 hides it. The point is in the nested viewer's coordinates, so the hook adds
    // that viewer's corner (20, 30).
    manipulator.notifyHooks(Veltraxon::Point(5, 6), 1, false);
    EXPECT_EQ(nested->getCrossHairCursor(), nullptr);
    EXPECT_EQ(positionOf(top), Veltraxon::Point(20, 36)) << "(25, 36) in the enclosing viewer, snapped";
    EXPECT_EQ(positionOf(bottom), Veltraxon::Point(25, -84)) << "and mirrored";
    manipulator.notifyHooks(Veltraxon::Point(40, 7), 2, false);
    EXPECT_EQ(positionOf(top), Veltraxon::Point(60, 37));
    // Hidden quietly, so the unit records no "hidden" here and the last entry checked below has to
    // come from the end of the gesture.
    top->hideCrossHair(true);
    manipulator.notifyHooks(Veltraxon::Point(41, 8), 2, false);
    EXPECT_NE(top->getCrossHairCursor(), nullptr) << "a move without one shows it";
    manipulator.notifyHooks(Veltraxon::Point(41, 8), 3, false);
    EXPECT_EQ(top->getCrossHairCursor(), nullptr);
    EXPECT_EQ(bottom->getCrossHairCursor(), nullptr);
    EXPECT_EQ(unit->calls.front(), "shown");
    EXPECT_EQ(unit->calls.back(), "hidden");
    top->removeView(nested);
    nested->releaseRef();
}

TEST_F(ViewerCrossHairTest, TheSizeManipulatorAddsTheHookOnlyWhileEnabled)
{
    for (bool enabled : {false, true})
    {
        UCrossHairCursor::setEnabled(enabled);
        // The hook is added during construction, so the setting has to be in place first and each
        // round needs a manipulator of its own.
        GSizeManipulator manipulator(top, Veltraxon::Point(0, 0), 0, URect(0, 0, 10, 10),
                                     URect(0, 0, 100, 100), nullptr);
        ASSERT_EQ(manipulator.countHooks(), enabled ? 1 : 0) << enabled;
        if (enabled)
        {
            EXPECT_TRUE(manipulator.getHook(0)->isA("GCrossHairCursorManipHook"));
        }
        EXPECT_EQ(top->isCrossHairEnabled(), enabled);
    }
}

} // namespace
