/*
 * Checks the integer geometry types: points, rectangles, polygons and the scale-and-offset
 * transform. In containment tests left and top edges are inside, right and bottom outside, yet
 * clamping and line clipping may end on the far edges, and rectangles that merely touch still
 * intersect. Many operations change their object in place and also return a flag, so both are
 * checked together. The later tests write to a memory stream or attribute set, read back and
 * compare, including input that has to be refused.
 */
#include "gui/graphics/upolygon.h"
#include "gui/graphics/urect.h"
#include "gui/graphics/utransform2d.h"

#include "base/archive/fattributes.h"
#include "frame/tests/gui/guitesting.h"

#include <gtest/gtest.h>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

TEST(RectTest, ContainmentEmptinessAndBounding)
{
    Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.pointInside({0, 0}));
    EXPECT_TRUE(r.pointInside({9, 9}));
    EXPECT_FALSE(r.pointInside({10, 5})); // right edge
    EXPECT_FALSE(r.pointInside({5, 10})); // bottom edge
    Point p(50, 70);
    // Clamping can reach the right and bottom edges, so (50, 70) ends at (10, 10), which isInside
    // still rejects. A bounded point is therefore not always a contained one.
    EXPECT_TRUE(p.bound(r));
    EXPECT_EQ(p, Point(10, 10)); // may end exactly on the corner
    EXPECT_FALSE(p.isInside(r));

    for (Rect empty : {Rect(10, 10, 10, 20), Rect(10, 10, 5, 20), Rect()})
        EXPECT_TRUE(empty.isEmpty());
    Rect backwards(10, 10, 5, 20);
    backwards.offset(1, 1);
    EXPECT_EQ(backwards, Rect(11, 11, 6, 21)); // never normalised
}

TEST(RectTest, IntersectBoundJoinAndOverlap)
{
    struct Case
    {
        Rect a, b, out;
        bool result;
    };
    const Case intersections[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, true}, // touching
        {{0, 0, 10, 10}, {11, 0, 20, 10}, {0, 0, 0, 0}, false},
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
    };
    for (const Case& c : intersections)
    {
        // Nonzero starting values show that a failed intersect also writes its output: the gap
        // between 10 and 11 must leave zeros, not 1, 2, 3, 4.
        Rect out(1, 2, 3, 4);
        EXPECT_EQ(Rect::intersect(c.a, c.b, out), c.result);
        EXPECT_EQ(out, c.out);
    }
    Rect r(0, 0, 10, 10);
    EXPECT_FALSE(r.bound(Rect(20, 20, 30, 30)));
    // Without overlap each edge is still clamped, so 0 and 10 both become 20 and a zero-sized
    // rectangle remains beside the false result.
    EXPECT_EQ(r, Rect(20, 20, 20, 20));
    Rect zero;
    EXPECT_TRUE(zero.join(Rect(10, 10, 20, 20)));
    EXPECT_EQ(zero, Rect(0, 0, 20, 20));
    EXPECT_TRUE(Rect(0, 0, 10, 10).rectOverlap(Rect(10, 0, 20, 10)));
    EXPECT_FALSE(Rect(0, 0, 10, 10).rectOverlap(Rect(11, 0, 20, 10)));
    EXPECT_TRUE(Rect(0, 0, 10, 10).contains(Rect(0, 0, 10, 10)));
}

TEST(RectTest, CenterMoveInsideAndSubtract)
{
    Rect small(0, 0, 3, 3);
    EXPECT_EQ(small.center(Rect(0, 0, 10, 10)), Rect(3, 3, 6, 6));
    Rect wide(0, 0, 13, 3);
    // (10 - 13) / 2 is -1.5 and is rounded toward zero to -1; rounding down would give -2.
    EXPECT_EQ(wide.centerHorizontally(Rect(0, 0, 10, 10)).left, -1); // left of the container

    Rect inside(-5, 0, 5, 10);
    EXPECT_TRUE(inside.moveInside(Rect(0, 0, 100, 100)));
    EXPECT_EQ(inside, Rect(0, 0, 10, 10));
    Rect tooWide(0, 0, 200, 10);
    EXPECT_FALSE(tooWide.moveInside(Rect(0, 0, 100, 100)));
    EXPECT_EQ(tooWide, Rect(0, 0, 200, 10));

    struct Case
    {
        Rect cut, result;
    };
    // The remainder has to be a single rectangle. Cutting 40 to 60 across the full width leaves
    // two bands, 0 to 40 and 60 to 100, and the upper one is kept.
    const Case cuts[] = {
        {{0, 50, 100, 200}, {0, 0, 100, 50}},   // band above remains
        {{0, -50, 100, 50}, {0, 50, 100, 100}}, // band below remains
        {{-10, -10, 200, 200}, {0, 0, 0, 0}},   // all of it
        {{40, 40, 60, 60}, {0, 0, 100, 100}},   // a hole: unchanged
        {{50, -1, 101, 101}, {0, 0, 50, 100}},  // full height: left part remains
        {{0, 40, 100, 60}, {0, 0, 100, 40}},    // full width inside: only the band above
        {{200, 200, 300, 300}, {0, 0, 100, 100}},
    };
    for (const Case& c : cuts)
    {
        Rect r(0, 0, 100, 100);
        r.subtract(c.cut);
        EXPECT_EQ(r, c.result) << c.cut.left << "," << c.cut.top;
    }
}

TEST(RectTest, ClipLineKeepsTheVisiblePart)
{
    struct Case
    {
        Point a, b;
        bool visible;
        Point ca, cb;
    };
    const Rect box(0, 0, 10, 10);
    const Case cases[] = {
        {{-10, 5}, {20, 5}, true, {0, 5}, {10, 5}}, // the right edge is inside
        {{5, -10}, {5, 20}, true, {5, 0}, {5, 10}}, // vertical keeps its x
        {{2, 2}, {8, 8}, true, {2, 2}, {8, 8}},
        {{-10, -10}, {20, 20}, true, {0, 0}, {10, 10}},
        {{-10, 5}, {-1, 7}, false, {-10, 5}, {-1, 7}}, // entirely left
        {{-5, 8}, {8, 25}, false, {}, {}},             // passes outside the corner
    };
    for (const Case& c : cases)
    {
        // clipLine moves its points in place, so each row works on copies. In the last row the
        // line reaches x = 0 at y = 8 + 5 * 17 / 13, about 14.5, already below the box.
        Point a = c.a, b = c.b;
        EXPECT_EQ(box.clipLine(a, b), c.visible) << c.a.x << "," << c.a.y;
        if (c.visible)
        {
            EXPECT_EQ(a, c.ca);
            EXPECT_EQ(b, c.cb);
        }
    }
}

TEST(PointTest, ProjectionAndDistance)
{
    Point p(3, 4);
    EXPECT_EQ(p.project(Point(0, 0)), Point(0, 0));
    Point q(3, 4);
    EXPECT_EQ(q.project(Point(1, 0)), Point(3, 0));
    // Products beyond 32 bits give the right answer rather than an overflow.
    Point far(100000, 100000);
    // The dot product is 100000 * 100000 = 10,000,000,000, so the intermediate values need 64 bits
    // although the result fits in 32.
    EXPECT_EQ(far.project(Point(100000, 0)), Point(100000, 0));
    EXPECT_DOUBLE_EQ(Point(0, 0).distance(Point(3, 4)), 5.0);
    EXPECT_DOUBLE_EQ(Point(3, 4).length(), 5.0);
}

TEST(URectTest, BinaryAndAttributeForms)
{
    FMemoryStream stream;
    URect r(1, 2, 3, 4);
    {
        GuiTesting::TestArchive out(&stream, true);
        ASSERT_TRUE(r.writeBinary(out));
    }
    // The binary order is top, left, bottom, right, unlike the constructor's left, top, right,
    // bottom.
    EXPECT_EQ(GuiTesting::int32sOf(stream), (std::vector<int32>{2, 1, 4, 3}));
    stream.rewind();
    URect back;
    GuiTesting::TestArchive in(&stream, false);
    ASSERT_TRUE(back.readBinary(in));
    EXPECT_EQ(back, r);
    in.setError(FArchive::kBadData);
    EXPECT_FALSE(back.readBinary(in));

    FAttributes attributes;
    ASSERT_TRUE(r.storeAttributes(attributes));
    EXPECT_EQ(attributes.getInt64Value("L"), 1);
    EXPECT_EQ(attributes.getInt64Value("T"), 2);
    EXPECT_EQ(attributes.getInt64Value("R"), 3);
    EXPECT_EQ(attributes.getInt64Value("B"), 4);
    // Restoring merges: only R is present, so 7 becomes 30 while 5, 6 and 8 stay.
    FAttributes partial;
    partial.setInt("R", 30);
    URect restored(5, 6, 7, 8);
    EXPECT_TRUE(restored.restoreAttributes(partial));
    EXPECT_EQ(restored, URect(5, 6, 30, 8));

    UPoint p(7, -9);
    FAttributes pa;
    p.storeAttributes(pa);
    EXPECT_EQ(pa.getInt64Value("H"), 7);
    EXPECT_EQ(pa.getInt64Value("V"), -9);
    UPoint pb;
    pb.restoreAttributes(pa);
    EXPECT_EQ(pb, p);

    // Registered for archives, created by name.
    CmObject* made = FClassRegistry::instance()->createInstance("URect");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("URect"));
    made->release();
}

TEST(UPolygonTest, GrowsByFiveHundredTwelveCoordinatesAfterTheFirstTwentyFour)
{
    // Capacity counts coordinates, two per vertex, so 48 holds 24 points. The 25th point needs 50
    // and adds a block of 512, giving 560.
    UPolygon polygon(48);
    polygon.moveTo(0, 0);
    for (int i = 1; i < 24; ++i)
        polygon.lineTo(i, i * 2);
    EXPECT_EQ(polygon.getVertexCount(), 24);
    EXPECT_EQ(polygon.getCapacity(), 48);
    polygon.lineTo(100, -5);
    EXPECT_EQ(polygon.getCapacity(), 560);
    EXPECT_EQ(polygon.getVertex(24), UPoint(100, -5));
    EXPECT_EQ(polygon.getVertex(23), UPoint(23, 46));
    EXPECT_EQ(polygon.getBounds(), URect(0, -5, 100, 46));

    polygon.offset(10, 10); // the bounds stay
    EXPECT_EQ(polygon.getVertex(0), UPoint(10, 10));
    EXPECT_EQ(polygon.getBounds(), URect(0, -5, 100, 46));

    UPolygon rect;
    rect.setRect(URect(0, 0, 10, 10));
    EXPECT_EQ(rect.getCount(), 10);
    EXPECT_EQ(rect.getBounds(), URect(0, 0, 10, 10));
    UPolygon copy(polygon);
    EXPECT_EQ(copy.getCount(), polygon.getCount());
    EXPECT_EQ(copy.getCapacity(), 560);
    EXPECT_EQ(copy.getVertex(24), UPoint(110, 5));
}

TEST(UPolygonTest, ReadingRefusesCountsTheStreamCannotHold)
{
    FMemoryStream stream;
    UPolygon polygon;
    polygon.setRect(URect(1, 2, 3, 4));
    {
        GuiTesting::TestArchive out(&stream, true);
        ASSERT_TRUE(polygon.writeBinary(out));
    }
    EXPECT_EQ(GuiTesting::int32sOf(stream).front(), 10);
    stream.rewind();
    {
        GuiTesting::TestArchive in(&stream, false);
        UPolygon back;
        ASSERT_TRUE(back.readBinary(in));
        EXPECT_EQ(back.getCount(), 10);
        EXPECT_EQ(back.getVertex(2), UPoint(3, 4));
    }
    struct Case
    {
        int32 count;
        int32 coordinates;
    };
    // One count is negative, one is far too large, and one is plausible but short: 6 promised, 2
    // present. A fixed upper limit alone would let the last one through.
    for (Case c : {Case{-4, 0}, Case{1000000000, 2}, Case{6, 2}})
    {
        FMemoryStream bad;
        bad.writeInt32(c.count);
        for (int32 i = 0; i < c.coordinates; ++i)
            bad.writeInt32(i);
        bad.rewind();
        GuiTesting::TestArchive in(&bad, false);
        UPolygon back;
        // Starting from a filled polygon shows that a refused read neither clears the points nor
        // grows the buffer.
        back.setRect(URect(0, 0, 5, 5));
        EXPECT_FALSE(back.readBinary(in)) << c.count;
        EXPECT_EQ(back.getCount(), 10); // the polygon keeps what it had
        EXPECT_EQ(back.getCapacity(), 48);
    }
    stream.rewind();
    // The rewound stream holds a valid polygon, so only the error set beforehand can cause the
    // refusal.
    GuiTesting::TestArchive failing(&stream, false);
    failing.setError(FArchive::kStreamFailed);
    UPolygon back;
    EXPECT_FALSE(back.readBinary(failing));
    EXPECT_EQ(back.getCount(), 0);
}

TEST(UTransform2DTest, InverseRectUndoesTranslationAndScale)
{
    UTransform2D t(UPoint(10, 20));
    // Scaling leaves the offset alone: forward is x * 2 + 10 and y * 2 + 20, so (10, 20) maps to
    // (30, 60). The inverse has to subtract first, then divide.
    t.scale(UPoint(2, 2));
    Rect r(30, 60, 50, 80);
    t.inverseRect(r);
    EXPECT_EQ(r, Rect(10, 20, 20, 30));
    Rect forward(10, 20, 20, 30);
    t.transform(forward);
    EXPECT_EQ(forward, Rect(30, 60, 50, 80));
    t.reset();
    EXPECT_EQ(t.scaleX, 1);
    EXPECT_EQ(t.offsetX, 0);
}

// A scale of 0 cannot be undone: a debug build stops, a release build only
// takes the translation off instead of dividing by zero.
TEST(UTransform2DTest, InverseRectWithAZeroScaleSkipsTheDivision)
{
    UTransform2D t(UPoint(10, 20));
    t.scale(UPoint(0, 2));
    Rect r(30, 60, 50, 80);
    // A debug build runs the statement in a child process, so r keeps its value here; a release
    // build runs it in this process and changes r.
    EXPECT_DEBUG_DEATH(t.inverseRect(r), "scaleX");
#ifdef NDEBUG
    // Horizontally only the offset goes: 30 - 10 = 20 and 50 - 10 = 40. Vertically the scale still
    // applies: (60 - 20) / 2 = 20 and (80 - 20) / 2 = 30.
    EXPECT_EQ(r, Rect(20, 20, 40, 30));
#endif
}

} // namespace
