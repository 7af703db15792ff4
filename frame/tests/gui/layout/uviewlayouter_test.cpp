/*
 * Pins down the layout engine with exact frames for rows, columns, wrapped lines, tables,
 * stretching and clipping. The tests drive it through URowColumn, usually filling the container
 * while it is suspended, then setting style and measures, then calling arrange(). The container's
 * frame is checked along with the children's, because a plain row or column also resizes itself to
 * fit its content. Where a division leaves a remainder, the expected numbers show where those
 * pixels go. The last tests tell apart resizes that lay out again, that only hide or show
 * children, and that do nothing.
 */
#include "gui/layout/uviewlayouter.h"

#include "gui/layout/urowcolumn.h"

#include <gtest/gtest.h>

#include <vector>

using Veltraxon::Rect;

namespace
{

// A container of `count` children of `w` x `h`.
struct Fixture
{
    // Starts suspended and with style 0, so the children keep their given frames until the wanted
    // style is in place. Tests that need a finished layout call arrange() afterwards.
    Fixture(uint32 style, const Rect& frame, int32 count, int32 w, int32 h) : row(new URowColumn(frame, 0))
    {
        row->setSuspended(true);
        for (int32 i = 0; i < count; ++i)
            row->addView(new UView(Rect(0, 0, w, h)));
        row->setStyle(style);
        row->setSuspended(false);
    }
    ~Fixture() { row->releaseRef(); }
    URect at(int32 i) const { return row->getSubView(i)->getFrameRect(); }
    URowColumn* row;
};

TEST(ViewLayouter, PlainRowsAndColumnsPlaceChildrenBehindEachOtherAndFitTheContainer)
{
    struct Case
    {
        const char* what;
        uint32 style;
        int32 step;
        std::vector<URect> frames;
        URect container;
    };
    // Row: margin 4, child 30, spacing 6, child 30 and margin 4 make 74, and 2 + 20 + 2 make 24.
    // In the column the spacing is 2, so 2 + 20 + 2 + 20 + 2 = 46. A step of 50 replaces the
    // child's width but not the spacing, so the second child starts at 4 + 50 + 6 = 60. A step of
    // -1 means that the children's own sizes count.
    const Case cases[] = {
        {"row",
         UViewLayouter::kHorizontal,
         -1,
         {URect(4, 2, 34, 22), URect(40, 2, 70, 22)},
         URect(0, 0, 74, 24)},
        {"column", 0, -1, {URect(4, 2, 34, 22), URect(4, 24, 34, 44)}, URect(0, 0, 38, 46)},
        {"row with a fixed step",
         UViewLayouter::kHorizontal,
         50,
         {URect(4, 2, 34, 22), URect(60, 2, 90, 22)},
         URect(0, 0, 94, 24)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixture f(c.style, Rect(0, 0, 10, 10), 2, 30, 20);
        f.row->setFixedStep(c.step);
        // No arrange() follows, so the setter itself has to bring the layout up to date.
        f.row->setMargins(4, 2, 6, 2);
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(f.at(int32(i)), c.frames[i]) << i;
        EXPECT_EQ(f.row->getFrameRect(), c.container);
    }
}

TEST(ViewLayouter, EqualCellsCutTheInnerAreaAtTheNearestPixels)
{
    struct Case
    {
        int32 width, count;
        std::vector<int32> edges; // left of each cell, then the last right
    };
    // Edge i is width * i / count, rounded: 100 * 2 / 3 = 66.7 gives 67, so the cells are 33, 34
    // and 33 wide. Rounding the edges instead of the widths keeps the cells touching and ends the
    // last one exactly at the container's edge.
    const Case cases[] = {
        {100, 3, {0, 33, 67, 100}},
        {10, 4, {0, 3, 5, 8, 10}}, // halves round away from zero
        {7, 7, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases)
    {
        // The children's own 5 x 5 plays no part, as the cells also fill the full height of 20.
        Fixture f(UViewLayouter::kHorizontal | UViewLayouter::kEqualCells, Rect(0, 0, c.width, 20), c.count,
                  5, 5);
        f.row->arrange();
        for (int32 i = 0; i < c.count; ++i)
        {
            EXPECT_EQ(f.at(i).left, c.edges[size_t(i)]) << c.width << "/" << i;
            EXPECT_EQ(f.at(i).right, c.edges[size_t(i) + 1]) << c.width << "/" << i;
            EXPECT_EQ(f.at(i).getHeight(), 20);
        }
    }
}

TEST(ViewLayouter, StretchSharesTheSpareSpaceByIntegerDivision)
{
    struct Case
    {
        const char* what;
        uint32 style;
        std::vector<int32> lefts;
        int32 width; // of each child
    };
    // Three children of 20 in 100: 40 spare.
    const Case cases[] = {
        {"margins centre the content", UViewLayouter::kStretchMargin, {20, 40, 60}, 20},
        {"gaps take it all", UViewLayouter::kStretchSpacing, {0, 40, 80}, 20},
        // The margins count as two of four gaps: 10 each, the 20 left split before and after.
        {"margins and gaps: the gaps take 10 each",
         UViewLayouter::kStretchMargin | UViewLayouter::kStretchSpacing,
         {10, 40, 70},
         20},
        {"views from 10 each: 70 spare, 23 each", UViewLayouter::kStretchViews, {0, 33, 66}, 33},
        {"views and margins: 70 / 5 = 14 each, 28 left, margin 14",
         UViewLayouter::kStretchViews | UViewLayouter::kStretchMargin,
         {14, 38, 62},
         24},
    };
    // With margins alone the 40 is halved, and with gaps alone the two gaps get 20 each. With
    // both, 40 / 4 = 10 goes into each gap and half of the remaining 20 in front, so the children
    // start at 10, 10 + 20 + 10 = 40 and 70. Stretched views become 10 + 23 = 33 wide, which fills
    // 99 pixels and leaves the last one over.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clip keeps the container at 100; fitted to its children it would have no spare space to
        // share out.
        Fixture f(UViewLayouter::kHorizontal | UViewLayouter::kClip | c.style, Rect(0, 0, 100, 20), 3, 20,
                  20);
        f.row->arrange();
        for (int32 i = 0; i < 3; ++i)
        {
            EXPECT_EQ(f.at(i).left, c.lefts[size_t(i)]) << i;
            EXPECT_EQ(f.at(i).getWidth(), c.width) << i;
        }
    }
}

TEST(ViewLayouter, ClippingHidesWhatSticksOutButTheFirstUnlessClipFirst)
{
    // The children lie at 0..30, 30..60 and 60..90, so none fits completely into 20, while all do
    // at 100. The first is spared unless kClipFirst is set.
    for (uint32 first : {0u, UViewLayouter::kClipFirst})
    {
        // Even the first child sticks out of 20 pixels.
        Fixture f(UViewLayouter::kHorizontal | UViewLayouter::kClip | first, Rect(0, 0, 20, 20), 3, 30, 20);
        f.row->arrange();
        EXPECT_EQ(f.row->getSubView(0)->isShown(), first == 0);
        EXPECT_FALSE(f.row->getSubView(1)->isShown());
        EXPECT_FALSE(f.row->getSubView(2)->isShown());
        // Wider again: all shown.
        f.row->setFrameRect(Rect(0, 0, 100, 20), false);
        EXPECT_TRUE(f.row->getSubView(0)->isShown());
        EXPECT_TRUE(f.row->getSubView(1)->isShown());
        EXPECT_TRUE(f.row->getSubView(2)->isShown());
        EXPECT_EQ(f.row->getFrameRect().getWidth(), 100); // clip keeps the size
    }
}

TEST(ViewLayouter, WordWrapStartsNewLinesAndKeepingTheAspectEvensThemOut)
{
    // Seven children of 20 x 10 in 100 wide: five fit a line, two wrap.
    Fixture plain(UViewLayouter::kWordWrap, Rect(0, 0, 100, 100), 7, 20, 10);
    plain.row->arrange();
    // A child that exactly touches the right edge still fits.
    EXPECT_EQ(plain.at(4), URect(80, 0, 100, 10));
    EXPECT_EQ(plain.at(5), URect(0, 10, 20, 20));
    EXPECT_EQ(plain.at(6), URect(20, 10, 40, 20));

    // Keeping the aspect: 5 across, 10 down, 7 children: a = ceil(sqrt(3.5)) = 2,
    // lines ceil(7 / 2) = 4; 1 would give 7 lines, so 2 per line.
    Fixture aspect(UViewLayouter::kWordWrap | UViewLayouter::kWrapKeepsAspect, Rect(0, 0, 100, 100), 7, 20,
                   10);
    aspect.row->arrange();
    EXPECT_EQ(aspect.at(1), URect(20, 0, 40, 10));
    EXPECT_EQ(aspect.at(2), URect(0, 10, 20, 20));
    EXPECT_EQ(aspect.at(6), URect(0, 30, 20, 40));

    // The fit takes the last line's bottom plus the margin.
    plain.row->setMargins(0, 5, 0, 0);
    plain.row->arrange();
    plain.row->sizeToFit(0, 0);
    // A top margin of 5, two lines of 10 and 5 below make 30, although the container was 100 high.
    EXPECT_EQ(plain.row->getFrameRect().getHeight(), 20 + 5 + 5);
}

TEST(ViewLayouter, EqualSizeAndTablesGiveTheLargestExtent)
{
    URowColumn column(Rect(0, 0, 10, 10), 0);
    column.addView(new UView(Rect(0, 0, 30, 10)));
    column.addView(new UView(Rect(0, 0, 50, 10)));
    column.setStyle(UViewLayouter::kEqualSize);
    column.arrange();
    EXPECT_EQ(column.getSubView(0)->getFrameRect().getWidth(), 50);

    URowColumn table(Rect(0, 0, 10, 10), UViewLayouter::kTable);
    for (int32 widths : {0, 1})
    {
        auto* line = new URowColumn(Rect(0, 0, 10, 10), UViewLayouter::kHorizontal);
        line->addView(new UView(Rect(0, 0, widths ? 40 : 25, 10)));
        line->addView(new UView(Rect(0, 0, widths ? 15 : 35, 10)));
        table.addView(line);
    }
    // The lines share their column widths: the first column is max(25, 40) = 40 and the second
    // max(35, 15) = 35, so the second cell starts at 40 in both lines.
    for (int32 i = 0; i < 2; ++i)
    {
        UView* line = table.getSubView(i);
        EXPECT_EQ(line->getSubView(0)->getFrameRect().getWidth(), 40) << i;
        EXPECT_EQ(line->getSubView(1)->getFrameRect().getWidth(), 35) << i;
        EXPECT_EQ(line->getSubView(1)->getFrameRect().left, 40) << i;
    }
}

// A skin's "*" is the largest width: such a child reaches to the edge, what
// follows it starts there, and the container ends there too; no sum wraps
// round, also for a child whose width does not fit in 32 bits.
TEST(ViewLayouter, ChildrenOfTheLargestWidthReachToTheEdge)
{
    constexpr int32 kEdge = INT32_MAX;
    struct Case
    {
        const char* what;
        uint32 style;
        Rect first;
        std::vector<URect> frames;
        URect container;
    };
    // 4 + INT32_MAX does not fit in 32 bits, so the edge is held at kEdge; the second child starts
    // and ends there and is left with no width. A start of -100 makes the extent itself too large
    // for 32 bits, with the same outcome. With equal size the second child takes over the height
    // of the first, while the widths add up as usual: 4 + 30 + 6 + 30 + 4 = 74.
    const Case cases[] = {
        {"row",
         UViewLayouter::kHorizontal,
         Rect(0, 0, kEdge, 20),
         {URect(4, 2, kEdge, 22), URect(kEdge, 2, kEdge, 22)},
         URect(0, 0, kEdge, 24)},
        {"row, wider than 32 bits",
         UViewLayouter::kHorizontal,
         Rect(-100, 0, kEdge, 20),
         {URect(4, 2, kEdge, 22), URect(kEdge, 2, kEdge, 22)},
         URect(0, 0, kEdge, 24)},
        {"column of the largest height",
         0,
         Rect(0, -100, 30, kEdge),
         {URect(4, 2, 34, kEdge), URect(4, kEdge, 34, kEdge)},
         URect(0, 0, 38, kEdge)},
        {"row of equal size",
         UViewLayouter::kHorizontal | UViewLayouter::kEqualSize,
         Rect(0, -100, 30, kEdge),
         {URect(4, 2, 34, kEdge), URect(40, 2, 70, kEdge)},
         URect(0, 0, 74, kEdge)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        URowColumn row(Rect(0, 0, 10, 10), 0);
        row.setSuspended(true);
        row.addView(new UView(c.first));
        row.addView(new UView(Rect(0, 0, 30, 20)));
        row.setStyle(c.style);
        row.setMargins(4, 2, 6, 2);
        row.setSuspended(false);
        row.arrange();
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(row.getSubView(int32(i))->getFrameRect(), c.frames[i]) << i;
        EXPECT_EQ(row.getFrameRect(), c.container);
    }
}

TEST(ViewLayouter, ASuspendedOrEmptyContainerChangesNoFrames)
{
    URowColumn row(Rect(0, 0, 10, 10), UViewLayouter::kHorizontal);
    // An empty container is not shrunk to nothing but keeps its 10 x 10.
    row.arrange();
    EXPECT_EQ(row.getFrameRect(), URect(0, 0, 10, 10));
    row.setSuspended(true);
    row.addView(new UView(Rect(7, 7, 37, 27)));
    EXPECT_EQ(row.getSubView(0)->getFrameRect(), URect(7, 7, 37, 27));
    EXPECT_EQ(row.getFrameRect(), URect(0, 0, 10, 10));
    row.setSuspended(false);
    // Now the layout catches up: the child goes from 7, 7 to the corner and keeps its size of 30 x
    // 20.
    row.arrange();
    EXPECT_EQ(row.getSubView(0)->getFrameRect(), URect(0, 0, 30, 20));
}

// The engine's rules, one case each: children of fixed sizes in a container
// of a fixed frame, with the margins, spacings, cell size and origin given.
TEST(ViewLayouter, TheLayoutRulesTable)
{
    struct Case
    {
        const char* what;
        uint32 style;
        Rect container;
        std::vector<Rect> children; // their sizes (the frames they start with)
        std::vector<int32> margins; // left, top, horizontal, vertical spacing
        // With -1 there is no fixed advance.
        int32 cell;
        Veltraxon::Point origin;
        std::vector<URect> frames; // the children afterwards
        URect after;               // the container afterwards
    };
    using H = UViewLayouter;
    const Rect c100(0, 0, 100, 20);
    // Cell size: starts at 0, 40 + 5 = 45 and 90; the third child is wider than its cell but is
    // not cut, so the row ends at 90 + 55 = 145. The origin shifts the children, not the
    // container. Flow spread: 120 - 30 = 90 over two gaps. Centred and spread: 90 / 4 = 22 per
    // gap, and half of the 46 left goes in front, so the starts are 23, 23 + 10 + 22 = 55 and 87.
    // Across the lines: 40 - 10 = 30 free, so 15 above.
    const Case cases[] = {
        {"no children: untouched", H::kHorizontal, Rect(3, 4, 13, 14), {}, {5, 5, 5, 5}, -1, {}, {}, URect(3, 4, 13, 14)},
        {"a cell size of 40 advances by 40 plus the spacing",
         H::kHorizontal, Rect(0, 0, 10, 10), {Rect(0, 0, 10, 10), Rect(0, 0, 30, 10), Rect(0, 0, 55, 10)},
         {0, 0, 5, 0}, 40, {},
         {URect(0, 0, 10, 10), URect(45, 0, 75, 10), URect(90, 0, 145, 10)}, URect(0, 0, 145, 10)},
        {"equal size: a row as tall as its tallest",
         H::kHorizontal | H::kEqualSize, Rect(0, 0, 10, 10), {Rect(0, 0, 10, 10), Rect(0, 0, 10, 30), Rect(0, 0, 10, 20)},
         {0, 0, 0, 0}, -1, {},
         {URect(0, 0, 10, 30), URect(10, 0, 20, 30), URect(20, 0, 30, 30)}, URect(0, 0, 30, 30)},
        {"clip: the container keeps its size",
         H::kHorizontal | H::kClip, Rect(0, 0, 50, 50), {Rect(0, 0, 20, 10), Rect(0, 0, 20, 10)},
         {2, 2, 2, 2}, -1, {},
         {URect(2, 2, 22, 12), URect(24, 2, 44, 12)}, URect(0, 0, 50, 50)},
        {"stretch: 3 over 100 at 0, 33, 67, 100",
         H::kHorizontal | H::kEqualCells, c100, {Rect(0, 0, 5, 5), Rect(0, 0, 5, 5), Rect(0, 0, 5, 5)},
         {0, 0, 0, 0}, -1, {},
         {URect(0, 0, 33, 20), URect(33, 0, 67, 20), URect(67, 0, 100, 20)}, URect(c100)},
        {"the origin is added to every child",
         H::kHorizontal | H::kClip, Rect(0, 0, 100, 50), {Rect(0, 0, 20, 10), Rect(0, 0, 20, 10)},
         {0, 0, 0, 0}, -1, Veltraxon::Point(5, 7),
         {URect(5, 7, 25, 17), URect(25, 7, 45, 17)}, URect(0, 0, 100, 50)},
        {"flow centred: 100 free, 50 further along",
         H::kWordWrap | H::kStretchMargin, Rect(0, 0, 120, 20), {Rect(0, 0, 20, 20)},
         {0, 0, 0, 0}, -1, {}, {URect(50, 0, 70, 20)}, URect(0, 0, 120, 20)},
        {"flow spread: 3 children, 90 free, gaps of 45",
         H::kWordWrap | H::kStretchSpacing, Rect(0, 0, 120, 20), {Rect(0, 0, 10, 20), Rect(0, 0, 10, 20), Rect(0, 0, 10, 20)},
         {0, 0, 0, 0}, -1, {},
         {URect(0, 0, 10, 20), URect(55, 0, 65, 20), URect(110, 0, 120, 20)}, URect(0, 0, 120, 20)},
        {"flow centred and spread: gaps of 22, 23 before the first",
         H::kWordWrap | H::kStretchMargin | H::kStretchSpacing, Rect(0, 0, 120, 20),
         {Rect(0, 0, 10, 20), Rect(0, 0, 10, 20), Rect(0, 0, 10, 20)}, {0, 0, 0, 0}, -1, {},
         {URect(23, 0, 33, 20), URect(55, 0, 65, 20), URect(87, 0, 97, 20)}, URect(0, 0, 120, 20)},
        {"flow centred across the lines as well",
         H::kWordWrap | H::kStretchMargin, Rect(0, 0, 40, 40), {Rect(0, 0, 20, 10), Rect(0, 0, 20, 10)},
         {0, 0, 0, 0}, -1, {}, {URect(0, 15, 20, 25), URect(20, 15, 40, 25)}, URect(0, 0, 40, 40)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* row = new URowColumn(c.container, 0);
        // Suspended until the case is complete, so that no half-set mixture of style and margins
        // moves a child beforehand.
        row->setSuspended(true);
        for (const Rect& child : c.children)
            row->addView(new UView(child));
        row->setStyle(c.style);
        row->setMargins(c.margins[0], c.margins[1], c.margins[2], c.margins[3]);
        row->setFixedStep(c.cell);
        row->setOffset(c.origin);
        row->setSuspended(false);
        row->arrange();
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(row->getSubView(int32(i))->getFrameRect(), c.frames[i]) << i;
        EXPECT_EQ(row->getFrameRect(), c.after);
        row->releaseRef();
    }

    int32 width = 0, height = 0;
    EXPECT_TRUE(URowColumn(Rect(0, 0, 10, 10), 0).getMaxSize(width, height));
    EXPECT_EQ(width, 32767);
    EXPECT_EQ(height, 32767);
}

// Nine equal children where six fit along a line and two lines fit: five
// and four, not six and three.
TEST(ViewLayouter, ABalancedGridEvensOutItsLines)
{
    // Reckoned as for the seven children above: 6 across and 2 down give a = ceil(sqrt(9 * 6 / 2))
    // = 6, which takes two lines. 5 per line also takes two, but 4 would take three, so it is 5,
    // and the second line gets the other 4.
    Fixture f(UViewLayouter::kWordWrap | UViewLayouter::kWrapKeepsAspect, Rect(0, 0, 120, 40), 9, 20, 20);
    f.row->arrange();
    EXPECT_EQ(f.at(4), URect(80, 0, 100, 20));
    EXPECT_EQ(f.at(5), URect(0, 20, 20, 40));
    EXPECT_EQ(f.at(8), URect(60, 20, 80, 40));
}

// A child that counts its placements and records whether its container's
// own child layout was suspended at the time.
class LayoutProbeView : public UView
{
public:
    using UView::UView;
    // Counts before passing the call on, so a placement that leaves the frame as it was counts
    // too.
    bool setFrameRect(const Rect& r, bool redraw) override
    {
        ++placed;
        return UView::setFrameRect(r, redraw);
    }
    int placed = 0;
};

TEST(ViewLayouter, ResizingRunsOnlyWhatTheFlagsAsk)
{
    // Packed without any of the resizing flags: the children stay put.
    {
        Fixture f(UViewLayouter::kHorizontal | UViewLayouter::kNoAutoSize, Rect(0, 0, 10, 10), 2, 30, 20);
        f.row->arrange();
        const URect before = f.at(1);
        auto* probe = new LayoutProbeView(Rect(0, 0, 5, 5));
        f.row->addView(probe);
        // Adding the probe may already have placed it, so the count is compared across the resize
        // instead of with 0.
        const int placedBefore = probe->placed;
        f.row->setFrameRect(Rect(0, 0, 300, 200), false);
        EXPECT_EQ(f.at(1), before);
        EXPECT_EQ(probe->placed, placedBefore) << "no layout on resize";
    }
    // With clip, a narrower extent along the axis runs the fit pass only:
    // the second child goes, nobody is placed again.
    {
        Fixture f(UViewLayouter::kHorizontal | UViewLayouter::kClip, Rect(0, 0, 100, 20), 2, 30, 20);
        f.row->arrange();
        // The second child lies at 30..60 and sticks out of a width of 40. Hiding it leaves its
        // frame alone, so it can come back in the same place once the container is wide enough.
        const URect second = f.at(1);
        f.row->setFrameRect(Rect(0, 0, 40, 20), false);
        EXPECT_FALSE(f.row->getSubView(1)->isShown());
        EXPECT_EQ(f.at(1), second) << "not moved";
        f.row->setFrameRect(Rect(0, 0, 100, 20), false);
        EXPECT_TRUE(f.row->getSubView(1)->isShown()) << "fits again";
    }
    // Flag 64: even the first child of the line may go.
    for (uint32 first : {0u, UViewLayouter::kClipFirst})
    {
        Fixture f(UViewLayouter::kHorizontal | UViewLayouter::kClip | first, Rect(0, 0, 100, 20), 2, 30, 20);
        f.row->arrange();
        f.row->setFrameRect(Rect(0, 0, 10, 20), false);
        EXPECT_EQ(f.row->getSubView(0)->isShown(), first == 0) << first;
    }
}

// Flag 8: the container's own child layout rests while the engine sizes it
// to its content, so children attached to its edges are not dragged along.
TEST(ViewLayouter, NoAutoSizeSuspendsTheChildLayoutWhileTheContainerFits)
{
    for (uint32 suspend : {0u, UViewLayouter::kNoAutoSize})
    {
        URowColumn row(Rect(0, 0, 100, 100), 0);
        row.setSuspended(true);
        auto* stretched = new UView(Rect(0, 0, 30, 20));
        // Attached to all edges, the child would follow the container as that shrinks from 100 x
        // 100 to 30 x 20. That is 70 and 80 pixels less, more than the child's own size.
        stretched->setAttachment(UView::kAttachAll);
        row.addView(stretched);
        row.setStyle(UViewLayouter::kHorizontal | suspend);
        row.setSuspended(false);
        row.arrange();
        EXPECT_EQ(row.getFrameRect(), URect(0, 0, 30, 20)) << suspend;
        // The container must fit its content either way; the child's frame is checked under the
        // flag alone.
        if (suspend)
        {
            EXPECT_EQ(stretched->getFrameRect(), URect(0, 0, 30, 20)) << "left alone while the container shrank";
        }
    }
}

} // namespace
