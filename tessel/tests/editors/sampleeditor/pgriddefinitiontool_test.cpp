// The grid definition tool over a sample viewer of a one-second clip whose
// grid runs at 120 quarter notes a minute (960 ticks over the clip): the
// display level, the drag limits, a dragged line recorded as one undoable
// step, the double-click that removes an edit, the hover feedback and the
// grid lines it draws through a recording draw device.

#include "events/playertesting.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/images/audioimage.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/fstring.h"
#include "editors/sampleeditor/pgriddefinitiontool.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/timescale/ptimescale.h"
#include "events/waveformtesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr int64 kGridFrames = 44100;

// Distinct colours for the grid's scheme names, so the drawing shows which
// one a line took.
struct GridColour
{
    const char* name;
    uint16 red;
};
constexpr GridColour kGridColours[] = {
    {"gridPositionMajor", 10},  {"gridPositionMinor", 20},        {"gridPositionDetail", 30},
    {"gridPositionEdited", 40}, {"gridPositionAdjustSingle", 50},
};

std::string gridColourName(const UColor& drawn)
{
    for (const GridColour& colour : kGridColours)
        if (drawn == UColor(colour.red, 0, 0)) return colour.name;
    return "other";
}

// Runs a step of a pointer script on every idle pass.
class PointerScript : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        if (step) step(++passes);
        return true;
    }
    std::function<void(int32)> step;
    int32 passes = 0;
};

// A vertical line the port drew: its colour and how many pixels wide.
struct DrawnLine
{
    std::string colour;
    int32 width = 0;
};

class GridToolTest : public PlayerTesting::PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        FInitializer::runAll();
        if (UScheme* scheme = UScheme::getDefault())
            for (const GridColour& colour : kGridColours)
                scheme->setColorEntry(colour.name, UColor(colour.red, 0, 0));
        clip = makeClip("grid.qraw", kGridFrames);
        clip->setRoot(root);
        rootContext = new MEditContext(root);
        controller = new PSampleEditController(clip, rootContext);
        grid = clip->getGridDefinition(true);
        ASSERT_NE(grid, nullptr);
        grid->setTempo(120.0f);
        grid->setSignature(4, 4);
        grid->setBeats(4);
        grid->setOffset(0.0);
        grid->clearChangeFlags();
        tool = controller->getGridTool();
        ASSERT_NE(tool, nullptr);
    }

    void TearDown() override
    {
        if (viewer) viewer->releaseRef();
        controller->releaseRef();
        rootContext->releaseRef();
        clip->setRoot(nullptr);
        UController::instance().setDoubleClickState(-1);
        UController::instance().setModifiers(0);
        PlayerTest::TearDown();
    }

    // The whole clip over the width, from its start.
    PSampleViewer* openViewer(int32 width, int32 height = 100)
    {
        if (viewer) viewer->releaseRef();
        viewer = controller->makeViewer(Veltraxon::Rect(0, 0, width, height));
        auto* scale = new PTimeScale;
        scale->setOrigin(TTime(TTimeDomain::secondsDomain, 0.0));
        scale->setZoom(static_cast<double>(kGridFrames) / PlayerTesting::kRate / width);
        viewer->setTimeScale(scale);
        scale->releaseRef();
        return viewer;
    }

    // The vertical lines drawn, by x; two neighbouring columns of one colour
    // are one line two pixels wide, counted at its right column.
    std::map<int32, DrawnLine> drawGrid(PGridDefinitionTool& drawing)
    {
        WaveformTesting::WaveRecorder port;
        URect local;
        viewer->getLocalRect(local);
        drawing.drawLayer(*viewer, port, local, IDrawLayer::kContentPass);
        std::map<int32, std::string> columns;
        for (const auto& line : port.lines)
            if (line.x1 == line.x2) columns[line.x1] = gridColourName(line.color);
        std::map<int32, DrawnLine> joined;
        for (const auto& [x, colour] : columns)
        {
            auto left = joined.find(x - 1);
            if (left != joined.end() && left->second.colour == colour && left->second.width == 1)
            {
                joined.erase(left);
                joined[x] = {colour, 2};
            }
            else
                joined[x] = {colour, 1};
        }
        return joined;
    }

    int32 pixelOfTicks(double ticks)
    {
        int32 x = -1;
        EXPECT_TRUE(PGridDefinitionTool::ticksToPixel(*viewer, ticks, x));
        return x;
    }
    double timeOf(int64 index, int32 level)
    {
        double seconds = 0.0;
        grid->positionToTime(index, level, seconds);
        return seconds;
    }
    int32 undoSteps() const { return root->getActionHistory() ? root->getActionHistory()->countUndo() : -1; }
    std::string lastTitle() const
    {
        GActionProcessor* history = root->getActionHistory();
        GAction* last = history ? history->getUndoAction() : nullptr;
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }

    PAudioClip* clip = nullptr;
    MEditContext* rootContext = nullptr;
    PSampleEditController* controller = nullptr;
    PSampleViewer* viewer = nullptr;
    PGridDefinition* grid = nullptr;
    PGridDefinitionTool* tool = nullptr;
};

} // namespace

TEST_F(GridToolTest, TheDisplayLevelIsTheFinestUnitLargerThanEightPixels)
{
    struct Case
    {
        double ticksPerEightPixels;
        int32 level;
    };
    const Case cases[] = {
        {100.0, 4}, // 1/16 notes (120 ticks) are the first unit from 6 down above 100
        {500.0, 0}, // not even quarter notes (480): bars
        {480.0, 0}, {479.0, 2}, {29.0, 6}, {30.0, 5}, {0.0, 6}, {239.0, 3}, {240.0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PGridDefinitionTool::displayLevelFor(c.ticksPerEightPixels), c.level)
            << c.ticksPerEightPixels;

    // Over a viewer: 960 ticks across the width.
    struct ViewCase
    {
        int32 width;
        int32 level;
    };
    for (const ViewCase& c : {ViewCase{100, 4}, ViewCase{20, 2}, ViewCase{15, 0}, ViewCase{1000, 6}})
    {
        openViewer(c.width);
        EXPECT_EQ(PGridDefinitionTool::displayLevel(*viewer, *grid), c.level) << c.width;
    }
}

TEST_F(GridToolTest, ALineStaysBetweenTheMidpointsTowardsItsNeighbours)
{
    // A 1/128 note at 120 is 1/64 s.
    constexpr double kFinest = 1.0 / 64.0;
    double lower = 0.0, upper = 0.0;
    // Beat 4 (2.0 s) between beats 3 and 5.
    PGridDefinitionTool::dragLimits(*grid, 4, 2, lower, upper);
    EXPECT_DOUBLE_EQ(lower, (1.5 + 1.5 + kFinest) / 2.0);
    EXPECT_DOUBLE_EQ(upper, (2.5 + 2.5 - kFinest) / 2.0);

    // A moved eighth before the beat is its left neighbour instead.
    bool pinnedBefore = false, pinnedAfter = false;
    grid->setPositionTime(7, 3, 1.8, pinnedBefore, pinnedAfter);
    ASSERT_TRUE(grid->hasVariationAtPpq(1680.0));
    PGridDefinitionTool::dragLimits(*grid, 4, 2, lower, upper);
    EXPECT_DOUBLE_EQ(lower, (timeOf(7, 3) + timeOf(113, 7)) / 2.0);
    EXPECT_GT(lower, 1.8);
    EXPECT_LT(lower, 2.0);
}

TEST_F(GridToolTest, ADraggedLineIsOneUndoableStepThatMarksItAndBothNeighbours)
{
    openViewer(100); // level 4: 1/16 notes of 1/8 s
    ASSERT_EQ(PGridDefinitionTool::displayLevel(*viewer, *grid), 4);
    ASSERT_TRUE(grid->getVariations().empty());
    const int32 before = undoSteps();

    // The line at 480 ticks (0.5 s) follows the drag live and stops at its
    // limit.
    ASSERT_TRUE(tool->beginDrag(*viewer, *clip, *grid, 480.0));
    EXPECT_FALSE(tool->beginDrag(*viewer, *clip, *grid, 240.0)) << "one drag at a time";
    tool->dragTo(0.55);
    EXPECT_DOUBLE_EQ(timeOf(4, 4), 0.55);
    tool->dragTo(0.9);
    EXPECT_DOUBLE_EQ(timeOf(4, 4), tool->getDragUpper());
    EXPECT_LT(tool->getDragUpper(), 0.625);
    tool->dragTo(0.58);
    EXPECT_TRUE(tool->endDrag());
    EXPECT_FALSE(tool->isDragging());

    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(lastTitle(), "Adjust Beat Position");
    EXPECT_DOUBLE_EQ(timeOf(4, 4), 0.58);
    EXPECT_DOUBLE_EQ(timeOf(3, 4), 0.375) << "the neighbours keep their places";
    EXPECT_DOUBLE_EQ(timeOf(5, 4), 0.625);
    EXPECT_EQ(grid->getVariations().size(), 3u);
    for (double ticks : {360.0, 480.0, 600.0})
        EXPECT_TRUE(grid->hasVariationAtPpq(ticks)) << ticks;

    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_TRUE(grid->getVariations().empty()) << "undo removes all three marks";
    EXPECT_DOUBLE_EQ(timeOf(4, 4), 0.5);
    ASSERT_TRUE(root->getActionHistory()->redo());
    EXPECT_DOUBLE_EQ(timeOf(4, 4), 0.58);
}

TEST_F(GridToolTest, ADragThatEndsWhereItBeganLeavesNothing)
{
    openViewer(100);
    const int32 before = undoSteps();
    ASSERT_TRUE(tool->beginDrag(*viewer, *clip, *grid, 480.0));
    tool->dragTo(0.56);
    tool->dragTo(0.5);
    EXPECT_FALSE(tool->endDrag());
    EXPECT_EQ(undoSteps(), before);
    EXPECT_TRUE(grid->getVariations().empty()) << "the live moves are taken back";
    EXPECT_DOUBLE_EQ(timeOf(4, 4), 0.5);
}

TEST_F(GridToolTest, ADoubleClickRemovesAnEditedBeatAndUndoGivesItsTimeBack)
{
    openViewer(100);
    bool pinnedBefore = false, pinnedAfter = false;
    grid->setPositionTime(4, 4, 0.56, pinnedBefore, pinnedAfter);
    ASSERT_TRUE(grid->hasVariationAtPpq(480.0));
    const int32 before = undoSteps();
    UController::instance().setDoubleClickState(2);

    // A click two pixels off the line snaps to it.
    const int32 x = pixelOfTicks(480.0) + 2;
    GManipulator* manipulator = tool->createManipulator(viewer, Veltraxon::Point(x, 50));
    ASSERT_NE(manipulator, nullptr);
    EXPECT_TRUE(manipulator->finish()) << "handled";
    manipulator->releaseRef();
    EXPECT_FALSE(grid->hasVariationAtPpq(480.0));
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(lastTitle(), "Remove Beat Edit");
    EXPECT_EQ(tool->getHoverState(), PGridDefinitionTool::kButtonHeld);

    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_TRUE(grid->hasVariationAtPpq(480.0));
    EXPECT_DOUBLE_EQ(timeOf(4, 4), 0.56);

    // Where no mark lies the double-click is handled and does nothing.
    manipulator = tool->createManipulator(viewer, Veltraxon::Point(pixelOfTicks(240.0), 50));
    EXPECT_TRUE(manipulator->finish());
    manipulator->releaseRef();
    EXPECT_EQ(undoSteps(), before);
}

TEST_F(GridToolTest, ClicksOutsideATimeViewOrAtTheStartAreNotHandled)
{
    openViewer(100);
    UController::instance().setDoubleClickState(0);
    struct Case
    {
        const char* what;
        GViewer* view;
        int32 x;
    };
    GViewer other(URect(0, 0, 100, 100));
    const Case cases[] = {
        {"not a time view", &other, 50},
        // Snapped to 0: not above 0.
        {"at the grid start", viewer, pixelOfTicks(0.0) + 1},
    };
    for (const Case& c : cases)
    {
        GManipulator* manipulator = tool->createManipulator(c.view, Veltraxon::Point(c.x, 50));
        ASSERT_NE(manipulator, nullptr) << c.what;
        EXPECT_FALSE(manipulator->finish()) << c.what;
        manipulator->releaseRef();
    }
    EXPECT_TRUE(grid->getVariations().empty());
}

TEST_F(GridToolTest, TheHoverLineFollowsTheSnappedMouseAndGoesWhenItLeaves)
{
    openViewer(400);
    tool->setViewer(viewer);
    EXPECT_GT(tool->getLabelWidth(), 6);
    const int32 level = PGridDefinitionTool::displayLevel(*viewer, *grid);
    ASSERT_GT(level, 0);
    const double unit = grid->ticksPerUnit(level);
    const int32 lineX = pixelOfTicks(unit * 3);
    tool->mouseMoved(Veltraxon::Point(lineX + 1, 40), true);
    EXPECT_EQ(tool->getHoverState(), PGridDefinitionTool::kHovering);
    EXPECT_EQ(tool->getFeedbackLine(), URect(lineX - 1, 0, lineX + 1, 100));
    EXPECT_EQ(tool->getFeedbackLabel(), URect(lineX, 85, lineX + tool->getLabelWidth(), 100));
    EXPECT_EQ(std::string(FString(tool->getLabelText().text16()).text8()), "Adjust Beat Position");

    // Near the right edge the label turns to the left of the line.
    const int32 lastX = pixelOfTicks(unit * std::floor(960.0 / unit - 1));
    tool->mouseMoved(Veltraxon::Point(lastX, 40), true);
    EXPECT_EQ(tool->getFeedbackLabel().right, lastX);

    tool->mouseMoved(Veltraxon::Point(500, 40), false);
    EXPECT_TRUE(tool->getFeedbackLine().isEmpty());
    EXPECT_TRUE(tool->getFeedbackLabel().isEmpty());
    tool->setViewer(nullptr);
}

TEST_F(GridToolTest, TheGridLinesShowTheLevelsTheBarsAndTheEdits)
{
    // 128 px over 960 ticks: 8 px cover 60 ticks, so 1/16 notes (level 4),
    // 16 px apart.
    openViewer(128);
    ASSERT_EQ(PGridDefinitionTool::displayLevel(*viewer, *grid), 4);
    PGridDefinitionTool active;
    active.setViewer(viewer);
    bool pinnedBefore = false, pinnedAfter = false;
    grid->setPositionTime(3, 4, 0.4, pinnedBefore, pinnedAfter);

    std::map<int32, DrawnLine> lines = drawGrid(active);
    struct Expect
    {
        double ticks;
        const char* colour;
        int32 width;
    };
    const Expect expected[] = {
        {0.0, "gridPositionMajor", 2},   // the bar line, two pixels wide
        {120.0, "gridPositionMinor", 1}, // a 1/16 at level 4, spacing 16 or more
        {600.0, "gridPositionMinor", 1},
        {720.0, "gridPositionMajor", 1},  // an eighth: one level coarser
        {960.0, "gridPositionMajor", 1},  // a quarter: two levels coarser
        {360.0, "gridPositionEdited", 1}, // the moved line
        // Its neighbours, pinned by the move, are edited lines too.
        {240.0, "gridPositionEdited", 1},
        {480.0, "gridPositionEdited", 1},
    };
    for (const Expect& e : expected)
    {
        const int32 x = pixelOfTicks(e.ticks);
        ASSERT_TRUE(lines.count(x)) << e.ticks << " at " << x;
        EXPECT_EQ(lines[x].colour, e.colour) << e.ticks;
        EXPECT_EQ(lines[x].width, e.width) << e.ticks;
    }

    // Not attached, the tool draws detail lines only; with bars as the level
    // it draws nothing.
    PGridDefinitionTool inactive;
    lines = drawGrid(inactive);
    ASSERT_FALSE(lines.empty());
    for (const auto& [x, line] : lines)
        EXPECT_EQ(line.colour, "gridPositionDetail") << x;
    // Inactive over a quantized clip, the odd lines show the swing: a third
    // of the unit at swing 1 (120 ticks: 40 later, about 5 px).
    EXPECT_TRUE(lines.count(pixelOfTicks(120.0)));
    clip->setQuantizeSettings(4, 1.0);
    lines = drawGrid(inactive);
    EXPECT_FALSE(lines.count(pixelOfTicks(120.0)));
    EXPECT_TRUE(lines.count(pixelOfTicks(120.0 + 120.0 * 0.33333)));
    EXPECT_TRUE(lines.count(pixelOfTicks(240.0))) << "even lines stay";
    EXPECT_TRUE(drawGrid(active).count(pixelOfTicks(120.0))) << "the active tool shows the grid itself";
    openViewer(15);
    ASSERT_EQ(PGridDefinitionTool::displayLevel(*viewer, *grid), 0);
    EXPECT_TRUE(drawGrid(inactive).empty());
    active.setViewer(nullptr);
}

// The sample viewer draws the editor's grid tool as a layer while the clip
// counts in bars and beats; over a clip in samples it leaves the grid out.
TEST_F(GridToolTest, TheViewerDrawsTheGridOnlyOverAMusicalClip)
{
    openViewer(128);
    PAudioImage* image = clip->getImage(true);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
    ASSERT_TRUE(image->prepare());
    struct Case
    {
        const char* name;
        bool musical;
        bool gridDrawn;
    };
    for (const Case& c : {Case{"musical", true, true}, Case{"in samples", false, false}})
    {
        SCOPED_TRACE(c.name);
        TTimeDomain domain;
        if (c.musical)
            domain.setMusical(root->getTempoTrack(), root->getSignatureTrack());
        else
            domain.setType(TTimeDomain::kSamples, PlayerTesting::kRate);
        clip->setDomain(domain);
        ASSERT_EQ(clip->isMusical(), c.musical);
        WaveformTesting::WaveRecorder port;
        URect local;
        viewer->getLocalRect(local);
        ASSERT_TRUE(viewer->drawContent(port, local));
        int32 gridLines = 0;
        for (const auto& line : port.lines)
            if (line.x1 == line.x2 && gridColourName(line.color) != "other") ++gridLines;
        EXPECT_EQ(gridLines > 0, c.gridDrawn) << gridLines;
    }
}

TEST_F(GridToolTest, StartUpAddsTheModifierGroupOnce)
{
    GEditModifiers* group = GEditModifierPool::find(PGridDefinitionTool::kModifierGroup);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getModifiers(PGridDefinitionTool::kAdjustGroove), 4);
    EXPECT_EQ(group->getModifiers(PGridDefinitionTool::kAdjustLastBar), 2);
    // A user's assignment survives another registration; the group is the
    // program's, so the factory assignment is put back at the end.
    const int32 factory = group->getModifiersAt(0);
    group->setModifiersAt(0, 8);
    const int32 assigned = group->getModifiersAt(0);
    PGridDefinitionTool::registerModifiers();
    EXPECT_EQ(GEditModifierPool::find(PGridDefinitionTool::kModifierGroup), group);
    EXPECT_EQ(group->getModifiersAt(0), assigned);
    group->setModifiersAt(0, factory);

    // "Adjust Last Bar" snaps a click to the nearer end of its bar.
    EXPECT_DOUBLE_EQ(PGridDefinitionTool::snapPosition(*grid, 700.0, 4, true), 0.0);
    EXPECT_DOUBLE_EQ(PGridDefinitionTool::snapPosition(*grid, 1000.0, 4, true), 1920.0);
    EXPECT_DOUBLE_EQ(PGridDefinitionTool::snapPosition(*grid, 960.0, 4, true), 0.0) << "the start on a tie";
    EXPECT_DOUBLE_EQ(PGridDefinitionTool::snapPosition(*grid, 170.0, 4, false), 120.0);
    EXPECT_DOUBLE_EQ(PGridDefinitionTool::snapPosition(*grid, 180.0, 4, false), 120.0)
        << "the earlier on a tie";
    EXPECT_DOUBLE_EQ(PGridDefinitionTool::snapPosition(*grid, 181.0, 4, false), 240.0);
}

TEST_F(GridToolTest, AMouseDragMovesTheLineAndAReleaseRecordsIt)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    openViewer(100);
    auto* window = new UWindow(URect(0, 0, 100, 100), u"grid");
    window->show();
    viewer->retain();
    window->addView(viewer);
    UController::instance().setDoubleClickState(0);

    // Press on the line at 480 ticks, move 4 px right (the grid follows at
    // once), then release there.
    const int32 x = pixelOfTicks(480.0);
    auto global = [&](int32 localX)
    {
        Veltraxon::Point p(localX, 50);
        viewer->localToGlobal(p);
        return p;
    };
    double during = -1.0;
    PointerScript script;
    script.step = [&](int32 pass)
    {
        if (pass == 1)
        {
            const Veltraxon::Point to = global(x + 4);
            display.setPointer(to.x, to.y, 1);
        }
        else if (pass == 3)
        {
            during = timeOf(4, 4);
            const Veltraxon::Point to = global(x + 4);
            display.setPointer(to.x, to.y, 0);
            UController::instance().setMouseButtons(0);
        }
    };
    UController::instance().addIdleClient(&script);
    const Veltraxon::Point start = global(x);
    display.setPointer(start.x, start.y, 1);
    UController::instance().setMouseButtons(1);
    const int32 before = undoSteps();
    GManipulator* manipulator = tool->createManipulator(viewer, Veltraxon::Point(x, 50));
    UController::instance().removeIdleClient(&script);
    ASSERT_NE(manipulator, nullptr);
    EXPECT_TRUE(manipulator->finish());
    manipulator->releaseRef();

    // 4 px of 10 ms each.
    EXPECT_NEAR(during, 0.54, 0.006);
    EXPECT_NEAR(timeOf(4, 4), during, 1e-9);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(lastTitle(), "Adjust Beat Position");
    EXPECT_EQ(grid->getVariations().size(), 3u);

    window->removeView(viewer);
    viewer->releaseRef();
    window->hide();
    window->releaseRef();
    UPlatformDisplay::set(nullptr);
}

TEST_F(GridToolTest, ACopyTakesTheFeedbackButNotARunningDrag)
{
    openViewer(100);
    tool->setViewer(viewer);
    tool->mouseMoved(Veltraxon::Point(pixelOfTicks(480.0), 40), true);
    ASSERT_TRUE(tool->beginDrag(*viewer, *clip, *grid, 480.0));
    auto* copy = static_cast<PGridDefinitionTool*>(tool->clone());
    EXPECT_EQ(copy->getFeedbackLine(), tool->getFeedbackLine());
    EXPECT_EQ(copy->getLabelWidth(), tool->getLabelWidth());
    EXPECT_EQ(copy->getHoverState(), tool->getHoverState());
    EXPECT_FALSE(copy->isDragging());
    EXPECT_FALSE(copy->endDrag());
    copy->releaseRef();
    tool->dragTo(0.55);
    EXPECT_TRUE(tool->endDrag());
    tool->setViewer(nullptr);
}
