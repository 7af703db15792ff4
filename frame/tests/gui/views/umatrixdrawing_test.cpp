/*
 * Draws a UMatrixView into a pixel buffer and samples single points to check stripes, grid lines,
 * the focus frame and the drag image. make() puts a view in the fixture's window and sets
 * definition to its recording definition, whose cells and passes lists show what the drawing asked
 * for. The points follow from rows 16 pixels high, so row n starts at y = 16 * n. The focus frame
 * depends on the controller's focus view, which is shared, so the focus tests set it before they
 * draw.
 */
#include "gui/views/umatrixview.h"

#include "gui/controller/ucontroller.h"

#include "matrixtesting.h"

using MatrixTesting::ClientPixels;

namespace
{

// The colours all differ, so one sampled pixel tells which part of the drawing reached it last.
constexpr uint32 kMatrixDrawBack = 0x101010;
constexpr uint32 kMatrixDrawSelect = 0x2040F0;
constexpr uint32 kMatrixDrawGrid = 0xF01010;
constexpr uint32 kMatrixDrawRaised = 0x10F010;
constexpr uint32 kMatrixDrawFocus = 0xF0F010;
constexpr uint32 kMatrixDrawStripe = 0x606060;

class MatrixDrawingTest : public MatrixTesting::MatrixFixture
{
protected:
    UMatrixView* makeColored(uint64 style, uint32 flags, int32 rows = 5)
    {
        UMatrixView* view = make(style, flags, rows);
        const uint32 colors[][2] = {{0, kMatrixDrawBack},    {2, kMatrixDrawSelect}, {5, kMatrixDrawGrid},
                                    {6, kMatrixDrawRaised},  {7, kMatrixDrawFocus},  {8, kMatrixDrawStripe}};
        for (const auto& c : colors)
            definition->setColor(int32(c[0]), UColor(c[1]));
        return view;
    }
};

TEST_F(MatrixDrawingTest, AStripedRowKeepsItsStripeWhenRedrawnAlone)
{
    UMatrixView* view = makeColored(UMatrixView::kRowSelection, UMatrixView::kStriped);
    ClientPixels pixels(view->getMatrixClient());
    pixels.drawAll();
    EXPECT_EQ(pixels.at(50, 8), kMatrixDrawBack) << "row 0";
    EXPECT_EQ(pixels.at(50, 24), kMatrixDrawStripe) << "row 1";
    EXPECT_EQ(pixels.at(50, 40), kMatrixDrawBack) << "row 2";
    // Selected and deselected again, row 1 alone is drawn each time.
    pixels.fill(UColor(uint32(0x000000)));
    pixels.resume();
    view->selectRow(1);
    EXPECT_EQ(pixels.at(50, 24), kMatrixDrawSelect);
    pixels.resume();
    view->deselectRow(1);
    EXPECT_EQ(pixels.at(50, 24), kMatrixDrawStripe);
    EXPECT_EQ(pixels.at(50, 8), 0x000000u) << "row 0 was not drawn";
    // One entry for the selection and one for the deselection; the full drawing before them left
    // none.
    EXPECT_EQ(view->takeDirtyRows(), std::vector<int32>({1, 1}));
}

TEST_F(MatrixDrawingTest, TheRaisedGridHasALineOfEachColourPerRow)
{
    UMatrixView* view = makeColored(UMatrixView::kHorizontalGrid | UMatrixView::kRaisedGrid, 0);
    ClientPixels pixels(view->getMatrixClient());
    pixels.drawAll();
    for (int32 row = 0; row < 5; ++row)
    {
        // For row 1 the grid colour is at y = 16, the raised colour at 31, the row's last line,
        // and plain background at 24.
        EXPECT_EQ(pixels.at(50, row * 16), kMatrixDrawGrid) << row;
        EXPECT_EQ(pixels.at(50, row * 16 + 15), kMatrixDrawRaised) << row;
        EXPECT_EQ(pixels.at(50, row * 16 + 8), kMatrixDrawBack) << row;
    }
}

TEST_F(MatrixDrawingTest, TheFocusCellsColour)
{
    // The frame takes colour 7 with the keyboard focus, but standard colour 12 when colour 7
    // equals the selection's colour 2. Without the focus it is standard colour 15, and only if the
    // style asks for it.
    const struct
    {
        const char* what;
        uint64 style;
        bool keyFocus;
        bool focusLikeSelection;
        bool framed;
        uint32 color;
    } cases[] = {
        {"with the keyboard focus", 0, true, false, true, kMatrixDrawFocus},
        {"focus colour as the selection's", 0, true, true, true, UColor::getStandardRGB(12)},
        {"without keyboard focus, drawn anyway", UMatrixView::kFocusWithoutKeyFocus, false, false, true,
         UColor::getStandardRGB(15)},
        {"without keyboard focus", 0, false, false, false, kMatrixDrawBack},
    };
    for (const auto& c : cases)
    {
        UMatrixView* view = makeColored(UMatrixView::kCellFocus | c.style, 0);
        if (c.focusLikeSelection) definition->setColor(7, UColor(kMatrixDrawSelect));
        view->setFocusRow(1);
        view->setFocusColumn(0);
        UController::instance().setFocusView(c.keyFocus ? view->getMatrixClient() : nullptr);
        ClientPixels pixels(view->getMatrixClient());
        pixels.drawAll();
        EXPECT_EQ(pixels.at(0, 16), c.color) << c.what << ": the frame's corner";
        EXPECT_EQ(pixels.at(50, 24), kMatrixDrawBack) << c.what << ": inside the frame";
        UController::instance().setFocusView(nullptr);
        window->removeView(view);
        view->releaseRef();
    }
}

TEST_F(MatrixDrawingTest, TheFocusCellIsFoundByColumnNumberNotPosition)
{
    auto* columns = new UColumnList(UColumnList::columnsMovable);
    for (int32 i = 0; i < 3; ++i)
        columns->addColumn(60, nullptr, -1, 0);
    // Display order 1, 2, 0.
    ASSERT_TRUE(columns->moveColumn(0, 2));
    UMatrixView* view = make(UMatrixView::kCellFocus | UMatrixView::kFocusWithoutKeyFocus, 0, 5, columns);
    // The look without the keyboard, which the list took when it came.
    UController::instance().setFocusView(nullptr);
    definition->setColor(0, UColor(kMatrixDrawBack));
    view->setFocusRow(1);
    view->setFocusColumn(0);
    ClientPixels pixels(view->getMatrixClient());
    pixels.drawAll();
    // Two columns of 60 stand before it, so column 0 starts at x = 120; row 1 starts at y = 16.
    EXPECT_EQ(pixels.at(120, 16), UColor::getStandardRGB(15)) << "column 0 stands third";
    EXPECT_EQ(pixels.at(0, 16), kMatrixDrawBack);
    // The cells were asked for by number, in display order.
    ASSERT_GE(definition->cells.size(), 3u);
    EXPECT_EQ(definition->cells[0].column, 1);
    EXPECT_EQ(definition->cells[2].column, 0);
}

TEST_F(MatrixDrawingTest, AFullPassWalksTheRowsASingleRowDoesNot)
{
    UMatrixView* view = makeColored(UMatrixView::kRowSelection, 0, 5);
    ClientPixels pixels(view->getMatrixClient());
    // Rows 2 and 3 meet the area; 0 and 1 are only stepped over.
    view->getMatrixClient()->draw(Veltraxon::Rect(0, 40, 200, 56));
    // Row 2 covers y 32 to 47 and row 3 covers 48 to 63, so the area from 40 to 56 meets both.
    // Four steps lead to row 3, and the pass ends without going on to row 4.
    EXPECT_EQ(definition->passes,
              std::vector<std::string>({"begin", "next", "next", "next", "next", "end"}));
    ASSERT_EQ(definition->cells.size(), 2u);
    EXPECT_EQ(definition->cells[0].row, 2);
    EXPECT_EQ(definition->cells[1].row, 3);
    definition->passes.clear();
    view->selectRow(4);
    // Selecting a row draws that row alone, and the definition gets no begin, next or end for it.
    EXPECT_TRUE(definition->passes.empty());
}

TEST_F(MatrixDrawingTest, TheDragImageIsAtMostTwentyRowsHigh)
{
    UMatrixView* view = makeColored(UMatrixView::kRowSelection, 0, 30);
    EXPECT_EQ(view->createDragImage(), nullptr) << "nothing selected";
    for (int32 row = 0; row < 25; ++row)
        view->selectRow(row);
    // Selecting the rows may have logged cells too; once cleared, the list holds just those drawn
    // for the image.
    definition->cells.clear();
    definition->fillCells = true;
    UDIBitmap* image = view->createDragImage();
    ASSERT_NE(image, nullptr);
    // Of the 25 selected rows 20 are drawn, which makes 320 pixels; five are left out.
    EXPECT_EQ(image->getHeight(), 20 * 16);
    EXPECT_EQ(image->getWidth(), view->getMatrixClient()->getWidth());
    EXPECT_EQ(definition->cells.size(), 20u);
    for (const auto& cell : definition->cells)
        EXPECT_EQ(cell.column, 0);
    // y = 319 is the bottom line of the twentieth row. Bytes 1 to 3 of the pixel are joined in the
    // order getRGB() uses; byte 0 is not compared.
    const uint8* last = image->getPixel(5, 20 * 16 - 1);
    EXPECT_EQ((uint32(last[1]) << 16) | (uint32(last[2]) << 8) | last[3], definition->cellColor.getRGB());
    image->releaseRef();
}

} // namespace
