// Bezier segments and the parametric spline curve: the halving and what is
// drawn from it (through a recording context behind a window's screen), the
// joins of a chain under every edit, the hit test, the binary form, and the
// t a screen point gets on the spline curve.

#include "model/curves/mbeziercurve.h"
#include "model/curves/msplinecurve.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "model/curves/mspline.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

using PointList = std::vector<Point>;

struct ReleaseSegment
{
    void operator()(CmObject* object) const { object->releaseRef(); }
};
template <typename T>
using Held = std::unique_ptr<T, ReleaseSegment>;

PointList cornersOf(const MBezierCurve& c)
{
    UPoint s, c1, c2, e;
    return {c.getStart(s), c.getControl1(c1), c.getControl2(c2), c.getEnd(e)};
}

MBezierCurve* makeSegment(Point s, Point c1, Point c2, Point e)
{
    return new MBezierCurve(UPoint(s), UPoint(c1), UPoint(c2), UPoint(e));
}

// A port on a view at (100, 100) of a window whose screen records.
class BezierDrawingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 400, 400), u"curves");
        window->show();
        screen = new UScreen(window, &recording);
        view = new UView(Rect(100, 100, 300, 300));
        window->addView(view);
    }
    void TearDown() override
    {
        screen->release();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // The end of every chord drawn, in view coordinates.
    PointList chordEnds() const
    {
        PointList ends;
        for (const auto& call : recording.getCalls())
            if (call.name == "lineTo")
                ends.push_back(Point(int32(call.arguments[0]) - 100, int32(call.arguments[1]) - 100));
        return ends;
    }

    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
    UView* view = nullptr;
};

} // namespace

TEST(BezierCurve, HalvingAtTheMiddleGivesDeCasteljausTwoHalves)
{
    Held<MBezierCurve> arch(makeSegment({0, 0}, {0, 100}, {100, 100}, {100, 0}));
    MBezierCurve::Points first, second;
    MBezierCurve::subdivide(arch->points(), first, second);
    EXPECT_EQ(std::vector<double>(first.x, first.x + 4), (std::vector<double>{0, 0, 25, 50}));
    EXPECT_EQ(std::vector<double>(first.y, first.y + 4), (std::vector<double>{0, 50, 75, 75}));
    EXPECT_EQ(std::vector<double>(second.x, second.x + 4), (std::vector<double>{50, 75, 100, 100}));
    EXPECT_EQ(std::vector<double>(second.y, second.y + 4), (std::vector<double>{75, 75, 50, 0}));
    EXPECT_EQ(arch->getBoundingBox(), URect(0, 0, 100, 100));
    Held<MBezierCurve> loop(makeSegment({50, 10}, {-20, 90}, {120, -5}, {30, 40}));
    EXPECT_EQ(loop->getBoundingBox(), URect(-20, -5, 120, 90));
}

TEST_F(BezierDrawingTest, ChordsDoubleWithEachLevelAndTheirEndsAreTruncatedTowardZero)
{
    // The middle lies at (-2.5, -2.25): toward zero that is (-2, -2), where
    // rounding down would give (-3, -3).
    Held<MBezierCurve> c(makeSegment({-5, 0}, {-4, -3}, {-1, -3}, {0, 0}));
    {
        UDrawPort port(view);
        c->draw(port, 0);
    }
    EXPECT_EQ(chordEnds(), (PointList{{-2, -2}, {0, 0}}));
    EXPECT_EQ(recording.last("setStrokeColor")->arguments, (std::vector<double>{0, 0xFF00 / 65536.0, 0, 1}));
    for (int32 depth : {1, 3, 7, 100})
    {
        SCOPED_TRACE(depth);
        recording.clear();
        {
            UDrawPort port(view);
            c->draw(port, depth);
        }
        // Past the deepest level the halving stops.
        EXPECT_EQ(recording.count("lineTo"), 2 << std::min(depth, MBezierCurve::kMaxDepth));
    }
}

TEST_F(BezierDrawingTest, DotsFollowTheLengthAlongTheCurveAndThicknessLengthensTheHandles)
{
    // A straight segment with evenly spaced controls: 16 chords of 6 px.
    Held<MBezierCurve> line(makeSegment({0, 0}, {32, 0}, {64, 0}, {96, 0}));
    {
        UDrawPort port(view);
        line->draw(port, 3, 1, 12);
    }
    // Running lengths 6, 12, 18, 24 (0 modulo 24), ...: every fourth is a gap.
    PointList expected;
    for (int32 k = 1; k <= 16; ++k)
        if (k % 4 != 3) expected.push_back(Point(6 * k, 0));
    EXPECT_EQ(chordEnds(), expected);

    // Three curves, the handles 41, 42 and 43 px long: the middles rise
    // from -30.75, -31.5 and -32.25.
    Held<MBezierCurve> arch(makeSegment({0, 0}, {0, -40}, {100, -40}, {100, 0}));
    recording.clear();
    {
        UDrawPort port(view);
        arch->draw(port, 0, 3);
    }
    EXPECT_EQ(chordEnds(), (PointList{{50, -30}, {100, 0}, {50, -31}, {100, 0}, {50, -32}, {100, 0}}));
}

TEST(BezierCurve, AHitLiesNearTheChordsOfTheCurveNotInsideItsHull)
{
    Held<MBezierCurve> arch(makeSegment({0, 0}, {0, 100}, {100, 100}, {100, 0}));
    struct Case
    {
        Point p;
        bool hit;
    };
    for (const Case& c :
         {Case{{50, 75}, true}, Case{{50, 78}, true}, Case{{50, 79}, false}, Case{{50, 50}, false},
          Case{{-3, 0}, true}, Case{{-4, 0}, false}, Case{{103, 2}, true}, Case{{20, 80}, false}})
        EXPECT_EQ(arch->hitTest(c.p, 3), c.hit) << c.p.x << ", " << c.p.y;
}

TEST(BezierCurve, JoinsStaySharedAndSmoothUnderEveryEdit)
{
    Held<MBezierCurve> a(makeSegment({0, 0}, {10, 10}, {20, 10}, {30, 0}));
    Held<MBezierCurve> b(makeSegment({31, 2}, {0, 0}, {50, -10}, {60, 0}));
    // Linking moves the next one's start and first handle to join.
    a->setNext(b.get());
    b->setPrevious(a.get());
    EXPECT_EQ(cornersOf(*b), (PointList{{30, 0}, {40, -10}, {50, -10}, {60, 0}}));

    a->moveControl2(UPoint(25, 5));
    EXPECT_EQ(cornersOf(*b)[1], Point(35, -5));
    b->moveControl1(UPoint(45, -20));
    EXPECT_EQ(cornersOf(*a)[2], Point(15, 20));
    // The shared point carries both handles along.
    a->moveEnd(UPoint(32, 4));
    EXPECT_EQ(cornersOf(*a), (PointList{{0, 0}, {10, 10}, {17, 24}, {32, 4}}));
    EXPECT_EQ(cornersOf(*b), (PointList{{32, 4}, {47, -16}, {50, -10}, {60, 0}}));
    b->moveStart(UPoint(30, 0));
    EXPECT_EQ(cornersOf(*a), (PointList{{0, 0}, {10, 10}, {15, 20}, {30, 0}}));
    EXPECT_EQ(cornersOf(*b), (PointList{{30, 0}, {45, -20}, {50, -10}, {60, 0}}));
    // Offsetting a segment moves each of its points once.
    a->offsetBy(5, -5);
    EXPECT_EQ(cornersOf(*a), (PointList{{5, -5}, {15, 5}, {20, 15}, {35, -5}}));
    EXPECT_EQ(cornersOf(*b), (PointList{{35, -5}, {50, -25}, {50, -10}, {60, 0}}));

    // With a previous segment too.
    b->offsetBy(0, 10);
    EXPECT_EQ(cornersOf(*a), (PointList{{5, -5}, {15, 5}, {20, 25}, {35, 5}}));
    EXPECT_EQ(cornersOf(*b), (PointList{{35, 5}, {50, -15}, {50, 0}, {60, 10}}));

    // Locked controls coincide, and the neighbour's handle mirrors them.
    b->setControlsLocked(true, false);
    EXPECT_EQ(cornersOf(*b)[1], Point(50, 0));
    EXPECT_EQ(cornersOf(*a)[2], Point(20, 10));
    b->moveControl2(UPoint(55, -30));
    EXPECT_EQ(cornersOf(*b)[1], Point(55, -30));
    EXPECT_EQ(cornersOf(*a)[2], Point(15, 40));
    // Locking again changes nothing; unlocked, the controls part.
    b->setControlsLocked(true, true);
    b->setControlsLocked(false, true);
    b->moveControl2(UPoint(58, -12));
    EXPECT_EQ(cornersOf(*b)[1], Point(55, -30));
}

TEST(BezierCurve, ThePointsAndTheLockGoThroughTheBinaryFormAndShortDataIsRefused)
{
    Held<MBezierCurve> c(makeSegment({1, -2}, {30, 40}, {-500, 6}, {70000, 8}));
    c->setControlsLocked(true, true);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(c->writeBinary(archive));
    }
    EXPECT_EQ(stream.getSize(), 4 * 8 + 1);
    stream.rewind();
    Held<MBezierCurve> back(new MBezierCurve);
    {
        FNewArchive archive(&stream, false);
        ASSERT_TRUE(back->readBinary(archive));
    }
    EXPECT_EQ(cornersOf(*back), cornersOf(*c));
    EXPECT_TRUE(back->areControlsLocked());

    // Without the lock byte nothing is taken.
    FMemoryStream shortStream;
    shortStream.writeRaw(stream.getData(), 4 * 8);
    shortStream.rewind();
    Held<MBezierCurve> untouched(makeSegment({9, 9}, {9, 9}, {9, 9}, {9, 9}));
    FNewArchive archive(&shortStream, false);
    EXPECT_FALSE(untouched->readBinary(archive));
    EXPECT_EQ(cornersOf(*untouched), (PointList{{9, 9}, {9, 9}, {9, 9}, {9, 9}}));
    EXPECT_FALSE(untouched->areControlsLocked());
}

TEST(SplineCurve, ScreenPointsGetTheirParameterFromTheirPlaceBetweenTheEnds)
{
    for (bool constrained : {false, true})
    {
        SCOPED_TRACE(constrained);
        Held<MSplineCurve> curve(new MSplineCurve(constrained));
        ASSERT_TRUE(curve->addPoint(Point(10, 20)));
        ASSERT_TRUE(curve->addPoint(Point(50, 20)));
        ASSERT_TRUE(curve->addPoint(Point(30, 60))); // as far from either end
        EXPECT_DOUBLE_EQ(curve->getParameter(1), 0.5);
        UPoint p;
        ASSERT_TRUE(curve->getPointAt(0.0, p));
        EXPECT_EQ(p, Point(10, 20));
        curve->getPointAt(0.5, p);
        EXPECT_EQ(p, Point(30, 60));
        curve->getPointAt(1.0, p);
        EXPECT_EQ(p, Point(50, 20));
        // On an end: kept just inside.
        ASSERT_TRUE(curve->addPoint(Point(10, 20)));
        EXPECT_DOUBLE_EQ(curve->getParameter(1), 0.01);
        ASSERT_TRUE(curve->addPoint(Point(50, 20)));
        EXPECT_DOUBLE_EQ(curve->getParameter(3), 0.99);
        curve->removePoint(3);
        curve->removePoint(1);
        // The ends keep their t when moved; an inner point takes it anew.
        EXPECT_EQ(curve->movePoint(2, Point(70, 0)), 2);
        EXPECT_DOUBLE_EQ(curve->getParameter(2), 1.0);
        curve->getPointAt(1.0, p);
        EXPECT_EQ(p, Point(70, 0));
        EXPECT_EQ(curve->movePoint(1, Point(20, 20)), 1);
        EXPECT_LT(curve->getParameter(1), 0.5);
        EXPECT_EQ(curve->getXSpline()->getPoint(1)->y, 20.0);
        EXPECT_EQ(curve->getYSpline()->getPoint(1)->y, 20.0);
    }
}

TEST(SplineCurve, SwitchingTheKindKeepsThePointsAndChangesTheShape)
{
    Held<MSplineCurve> curve(new MSplineCurve);
    for (Point p : {Point(0, 0), Point(100, 0), Point(20, 0), Point(40, 100), Point(60, 100)})
        curve->addPoint(p);
    const std::vector<double> ts{curve->getParameter(0), curve->getParameter(1), curve->getParameter(2),
                                 curve->getParameter(3), curve->getParameter(4)};
    UPoint natural;
    curve->getPointAt(0.5 * (ts[0] + ts[1]), natural);
    curve->setConstrained(true);
    EXPECT_TRUE(curve->isConstrained());
    EXPECT_TRUE(curve->getXSpline()->isA("MConstrainedSpline"));
    EXPECT_TRUE(curve->getYSpline()->isA("MConstrainedSpline"));
    ASSERT_EQ(curve->countPoints(), 5);
    for (int32 i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(curve->getParameter(i), ts[size_t(i)]);
    // The natural spline overshoots below 0 before the rise; the
    // constrained one does not.
    UPoint constrained;
    curve->getPointAt(0.5 * (ts[0] + ts[1]), constrained);
    EXPECT_LT(natural.y, 0);
    EXPECT_EQ(constrained.y, 0);
    curve->setConstrained(false);
    EXPECT_FALSE(curve->getXSpline()->isA("MConstrainedSpline"));
    UPoint again;
    curve->getPointAt(0.5 * (ts[0] + ts[1]), again);
    EXPECT_EQ(again, natural);
}

TEST_F(BezierDrawingTest, TheSplineCurveIsDrawnThroughAHundredStepsOfItsParameter)
{
    Held<MSplineCurve> curve(new MSplineCurve);
    curve->addPoint(Point(0, 0));
    {
        UDrawPort port(view);
        curve->draw(port);
    }
    EXPECT_EQ(recording.count("strokePath"), 0); // one point: nothing
    curve->addPoint(Point(100, 50));
    {
        UDrawPort port(view);
        curve->draw(port);
    }
    const PointList ends = chordEnds();
    ASSERT_EQ(ends.size(), 100u);
    EXPECT_EQ(ends[49], Point(50, 25));
    EXPECT_EQ(ends.back(), Point(100, 50));
}
