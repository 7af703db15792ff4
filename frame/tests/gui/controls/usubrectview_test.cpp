/*
 * Checks the cell geometry of USubRects and the grid view built on it, from plain rectangles up to
 * a pick made in a pop-up. The pick tests rest on calls that block: trackPopup and onMouseDown run
 * idle passes until the button is up, so the pointer's moves and the release are scripted
 * beforehand in timeline.step, keyed by pass number. RecordingGrid's log then shows which cells
 * were redrawn, while return values, frames and the bound value show the outcome.
 */
#include "gui/controls/usubrectview.h"

#include "base/values/uvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "testsupport/referenceimage.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace SubRectTesting
{

using Veltraxon::Point;
using Veltraxon::Rect;

std::tuple<int32, int32, int32, int32> box(const Rect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Fills each cell with a shade of its number, highlighted ones black, and
// logs every call.
class RecordingGrid : public USubRectView
{
public:
    using USubRectView::USubRectView;
    CmObject* clone() const override { return nullptr; }
    void drawCell(int16 index, bool highlighted) override
    {
        log.push_back(std::to_string(index) + (highlighted ? "+" : "-"));
        // The pick also calls this with -1 when it leaves the area outside the cells. That call
        // belongs in the log but has no rectangle to fill, so the return comes after the logging.
        if (index < 0) return;
        Rect cell;
        getSubRect(cell, index);
        UDrawPort port(this);
        // Cell 9 gets 40 + 180 = 220. The sum fits a byte up to index 10; index 11 would give 260
        // and wrap to 4.
        const uint8 shade = static_cast<uint8>(40 + index * 20);
        port.setBrush(UBrush(highlighted
                                 ? UColor(UColor::kBlack)
                                 : UColor::fromRgb(uint32(shade) << 16 | uint32(255 - shade) << 8 | 0x80)));
        port.fillRect(cell.inset(1, 1, 1, 1));
    }
    std::vector<std::string> log;
};

// The index is split by the four cells per line. Cell 6 is one line down and two cells along: (32,
// 16) in rows, (16, 32) in columns. Order 2 behaves like order 0, since cell 4 starts the second
// row and not the second column.
TEST(SubRects, CellsFollowTheOrderAndTheBoundsJoinThem)
{
    struct Case
    {
        int16 order;
        int16 index;
        std::tuple<int32, int32, int32, int32> cell;
    };
    for (const Case& c : {Case{0, 5, {16, 16, 32, 32}}, Case{USubRects::kColumnOrder, 5, {16, 16, 32, 32}},
                          Case{0, 6, {32, 16, 48, 32}}, Case{USubRects::kColumnOrder, 6, {16, 32, 32, 48}},
                          Case{0, 0, {0, 0, 16, 16}}, Case{USubRects::kColumnOrder, 9, {32, 16, 48, 32}},
                          Case{2, 4, {0, 16, 16, 32}}})
    {
        USubRects grid(4, 10, 16, 16, c.order);
        Rect r;
        EXPECT_EQ(box(grid.getSubRect(r, c.index)), c.cell) << "order " << c.order << " cell " << c.index;
    }
    Rect bounds;
    // Ten cells at four per line need three lines, the last one partly filled, which gives 64 x
    // 48. In column order the two sides swap.
    EXPECT_EQ(box(USubRects(4, 10, 16, 16, 0).getBounds(bounds)), std::make_tuple(0, 0, 64, 48));
    EXPECT_EQ(box(USubRects(4, 10, 16, 16, USubRects::kColumnOrder).getBounds(bounds)),
              std::make_tuple(0, 0, 48, 64));
    EXPECT_EQ(box(USubRects(4, 3, 10, 20, 0).getBounds(bounds)), std::make_tuple(0, 0, 30, 20));
    EXPECT_EQ(box(USubRects(4, 0, 16, 16, 0).getBounds(bounds)), std::make_tuple(0, 0, 0, 0));
    // No cells per line must not divide by zero.
    EXPECT_EQ(box(USubRects(0, 3, 16, 16, 0).getSubRect(bounds, 2)), std::make_tuple(0, 32, 16, 48));
}

class SubRectViewTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        // The work area is static in UDesktop, so it is saved here and put back in TearDown. The
        // fixed 1024 x 768 gives the pop-up tests known edges.
        savedArea = UDesktop::getWorkArea();
        UDesktop::setWorkArea(URect(0, 0, 1024, 768));
    }
    void TearDown() override
    {
        UDesktop::setWorkArea(savedArea);
        ControlWindowTest::TearDown();
    }
    // The pointer at a point of the open grid, or of where it will open.
    void pointerInGrid(const Point& opened, Point p)
    {
        controller().setMousePosition(opened.x + p.x, opened.y + p.y);
    }
    URect savedArea;
};

TEST_F(SubRectViewTest, FrameIsTheGridAndDrawShowsEveryCell)
{
    auto* grid = new RecordingGrid(4, 10, 16, 16, 0);
    EXPECT_EQ(box(grid->getFrameRect()), std::make_tuple(0, 0, 64, 48));
    EXPECT_EQ(grid->getWidth(), 64);
    EXPECT_EQ(grid->getHeight(), 48);
    grid->setFrameRect(Rect(10, 10, 74, 58), false);
    window->addView(grid);
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    // A one-pixel update rectangle still draws all ten cells, so draw does not use it to choose
    // cells.
    EXPECT_TRUE(grid->draw(Rect(0, 0, 1, 1)));
    EXPECT_EQ(grid->log,
              (std::vector<std::string>{"0-", "1-", "2-", "3-", "4-", "5-", "6-", "7-", "8-", "9-"}));
    EXPECT_EQ(inkIn(grid, Rect(0, 0, 64, 48)), Rect(1, 1, 63, 47));
    EXPECT_EQ(inkIn(grid, Rect(32, 32, 64, 48)), Rect()) << "cells 10 and 11 do not exist";
    Platform::Image image;
    ASSERT_TRUE(window->getBackBuffer()->toImage(image));
    EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_GUI_TEST_DATA, "subrectgrid"), "");
}

TEST_F(SubRectViewTest, PickRedrawsOnlyTheCellsTheMouseLeavesAndEnters)
{
    auto* grid = new RecordingGrid(4, 10, 16, 16, 0);
    const Point at(200, 100);
    pointerInGrid(at, Point(-5, -5));
    controller().setMouseButtons(1);
    timeline.passes = 0;
    timeline.step = [&](int pass)
    {
        if (pass == 12) pointerInGrid(at, Point(36, 4));  // cell 2
        if (pass == 14) pointerInGrid(at, Point(52, 4));  // cell 3
        if (pass == 16) pointerInGrid(at, Point(60, 12)); // still cell 3
        if (pass == 18) pointerInGrid(at, Point(70, 4));  // outside
        if (pass == 20) pointerInGrid(at, Point(53, 5));  // cell 3 again
        if (pass == 22) controller().setMouseButtons(0);
    };
    std::tuple<int32, int32, int32, int32> popupFrame;
    bool gridInPopup = false;
    // The first script is copied before timeline.step is replaced, because the new script goes on
    // to call it; calling timeline.step there would recurse without end.
    auto scripted = timeline.step;
    timeline.step = [&](int pass)
    {
        if (pass == 11)
            if (UWindow* popup = grid->getWindow())
            {
                popupFrame = box(popup->getFrameRect());
                gridInPopup = popup->isA("UPopupWindow") && popup->isShown();
                // What the window drew when it was shown is not the pick's.
                grid->log.clear();
            }
        scripted(pass);
    };
    EXPECT_EQ(grid->trackPopup(at), 3);
    EXPECT_TRUE(gridInPopup);
    EXPECT_EQ(popupFrame, std::make_tuple(200, 100, 264, 148)) << "the pop-up opens at the point";
    // A change draws the cell left without highlight, even when it is -1, and then the cell
    // entered if there is one. Hence going from 3 to outside logs only "3-", and the way back logs
    // "-1-" and "3+". The move inside cell 3 in pass 16 logs nothing.
    EXPECT_EQ(grid->log, (std::vector<std::string>{"-1-", "2+", "2-", "3+", "3-", "-1-", "3+"}));
    EXPECT_EQ(grid->getParent(), nullptr) << "the pop-up gives the grid back";
    EXPECT_EQ(grid->getRefCount(), 1);
    grid->releaseRef();
}

TEST_F(SubRectViewTest, PopupMovesIntoTheWorkArea)
{
    auto* grid = new RecordingGrid(4, 10, 16, 16, 0);
    const Point at(1000, 750);
    controller().setMouseButtons(1);
    std::tuple<int32, int32, int32, int32> frame;
    timeline.passes = 0;
    timeline.step = [&](int pass)
    {
        if (pass == 11)
            if (UWindow* popup = grid->getWindow()) frame = box(popup->getFrameRect());
        if (pass == 12) controller().setMouseButtons(0);
    };
    EXPECT_EQ(grid->trackPopup(at), -1) << "released outside every cell";
    // Opened at (1000, 750), the 64 x 48 grid would end at (1064, 798). It is shifted left by 40
    // and up by 30 to fit.
    EXPECT_EQ(frame, std::make_tuple(960, 720, 1024, 768));
    grid->releaseRef();
}

TEST_F(SubRectViewTest, PopupWindowControlSetsThePickedCellOnlyOnARelease)
{
    auto* value = new UIntValue(0, 100);
    value->setValue(7);
    auto* control =
        new UPopupWindowControl(Rect(20, 20, 100, 40), u"Cells", new RecordingGrid(4, 10, 16, 16, 0), value);
    window->addView(control);
    EXPECT_EQ(value->getMin(), 0);
    EXPECT_EQ(value->getMax(), 9);
    EXPECT_STREQ(control->className(), "UOptionMenu");
    // The grid opens at this local point, two pixels above the bottom of the 20-pixel-high
    // control. localToGlobal converts it in place.
    Point origin(0, 18);
    control->localToGlobal(origin);

    struct Case
    {
        Point inGrid;
        int32 expected;
    };
    // The cases share one value, so a release outside keeps what was there before: 7 at first,
    // later 5. Point (20, 20) is column 1, row 1, so 4 + 1 = 5; (3, 33) is column 0, row 2, so 8.
    for (const Case& c :
         {Case{Point(200, 200), 7}, Case{Point(20, 20), 5}, Case{Point(-1, 0), 5}, Case{Point(3, 33), 8}})
    {
        controller().setMouseButtons(1);
        timeline.passes = 0;
        timeline.step = [&](int pass)
        {
            if (pass == 11) pointerInGrid(origin, c.inGrid);
            if (pass == 13) controller().setMouseButtons(0);
        };
        EXPECT_TRUE(control->onMouseDown(Point(5, 5)));
        EXPECT_EQ(value->getValue(), c.expected) << c.inGrid.x << "," << c.inGrid.y;
    }
    value->setEnabled(false);
    controller().setMouseButtons(1);
    timeline.passes = 0;
    timeline.step = [&](int pass)
    {
        if (pass == 11) pointerInGrid(origin, Point(2, 2));
        if (pass == 13) controller().setMouseButtons(0);
    };
    EXPECT_TRUE(control->onMouseDown(Point(5, 5)));
    EXPECT_EQ(value->getValue(), 0) << "the enabled state is not consulted";
    value->releaseRef();
}

} // namespace SubRectTesting
