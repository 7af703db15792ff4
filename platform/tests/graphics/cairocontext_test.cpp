/*
 * Draws small scenes through CairoContext into in-memory surfaces and compares the resulting
 * 32-bit words with expected pixels. Canvas pairs a white surface with a context, and its pixel()
 * synchronizes before it reads. Batches of line segments are tested differently: the same scene is
 * set up on two canvases, one strokes the batch and the other strokes the segments directly
 * through cairo, and the two surfaces must agree. RecordingContext draws nothing in these tests;
 * they check which calls and arguments it remembers.
 */
#include "platform/graphics/cairocontext.h"
#include "platform/graphics/caironative.h"
#include "platform/graphics/recordingcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Platform;

namespace
{

// The context keeps referring to the surface, so the member order matters: context is declared
// last and is therefore destroyed first, while its surface still exists. The background is opaque
// white, so an untouched pixel reads 0xFFFFFFFF.
struct Canvas
{
    explicit Canvas(int width = 40, int height = 40)
    {
        surface.create(width, height);
        surface.fill(0xFFFFFFFF);
        context = std::make_unique<CairoContext>(surface);
    }
    uint32_t pixel(int x, int y)
    {
        // The word is read from the surface, not through the context, so the context has to be
        // synchronized first for its drawing to be visible there.
        context->synchronize();
        return surface.getPixel(x, y);
    }
    Surface surface;
    std::unique_ptr<CairoContext> context;
};

// Components computed as 8-bit value x 256 / 65536 come back as the same
// 8-bit value (the library alone would paint 0xC8 as 0xC7 and white as 0xFE).
TEST(CairoContextTest, FillsPaintEveryEightBitValueExactly)
{
    for (int value : {0x00, 0x12, 0x7F, 0x80, 0x81, 0xC8, 0xFE, 0xFF})
    {
        Canvas canvas(4, 4);
        // Dividing by 65536 after multiplying by 256 gives value / 256, not value / 255: 0xC8
        // becomes 200 / 256 = 0.78125, and 0.78125 x 255 = 199.2 would land on 0xC7. Even 0xFF
        // stays below 1, at 0.99609375.
        double c = value * 256 / 65536.0;
        canvas.context->setFillColor(c, c, c, 1.0);
        canvas.context->fillRect(0, 0, 4, 4);
        uint32_t expected = 0xFF000000u | uint32_t(value) << 16 | uint32_t(value) << 8 | uint32_t(value);
        EXPECT_EQ(canvas.pixel(1, 1), expected) << std::hex << value;
    }
}

TEST(CairoContextTest, HalfPixelStrokesWithoutAntialiasLightExactPixels)
{
    Canvas canvas;
    canvas.context->setAntialias(false);
    canvas.context->setStrokeColor(0, 0, 0, 1);
    canvas.context->setLineWidth(1);
    // A pen one unit wide centred on a whole coordinate would straddle two pixel rows. Shifted by
    // a half, the line at 10 is centred on 10.5 and covers 10 to 11, which is one row.
    canvas.context->translate(0.5, 0.5);
    // The far edges lie at 10 + 9 + 0.5 = 19.5, so a size of 9 gives an outline ten pixels long,
    // from pixel 10 to pixel 19.
    canvas.context->strokeRect(10, 10, 9, 9);
    for (int i = 10; i < 20; ++i)
    {
        EXPECT_EQ(canvas.pixel(i, 10), 0xFF000000u) << i;
        EXPECT_EQ(canvas.pixel(i, 19), 0xFF000000u) << i;
        EXPECT_EQ(canvas.pixel(10, i), 0xFF000000u) << i;
        EXPECT_EQ(canvas.pixel(19, i), 0xFF000000u) << i;
    }
    // One pixel inside the outline, then one pixel to the left and one to the right of it.
    EXPECT_EQ(canvas.pixel(11, 11), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(9, 10), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(20, 10), 0xFFFFFFFFu);
}

TEST(CairoContextTest, ClipAndStateFollowSaveAndRestore)
{
    Canvas canvas;
    canvas.context->setFillColor(1, 0, 0, 1);
    canvas.context->save();
    // Clip and blue fill are both set after the save, so one restore has to undo both.
    canvas.context->clipToRect(5, 5, 10, 10);
    canvas.context->setFillColor(0, 0, 1, 1);
    canvas.context->fillRect(0, 0, 40, 40);
    canvas.context->restore();
    // The clip spans pixels 5 to 14 in both directions. The fill covered the whole surface, so (4,
    // 5) and (15, 15) stay white because of the clip alone.
    EXPECT_EQ(canvas.pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(canvas.pixel(4, 5), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(15, 15), 0xFFFFFFFFu);
    canvas.context->fillRect(30, 30, 5, 5); // the clip is gone and the fill colour is red again
    EXPECT_EQ(canvas.pixel(31, 31), 0xFFFF0000u);
    canvas.context->restore(); // unbalanced: ignored
    // Drawing must still work after the extra restore, with the red colour and without a clip.
    canvas.context->fillRect(0, 0, 1, 1);
    EXPECT_EQ(canvas.pixel(0, 0), 0xFFFF0000u);
}

TEST(CairoContextTest, DashedLinesLeaveGaps)
{
    Canvas canvas;
    canvas.context->setAntialias(false);
    canvas.context->setStrokeColor(0, 0, 0, 1);
    const double dash[] = {0.5, 1.5};
    // The pattern repeats after 0.5 + 1.5 = 2 units, so about ten dashes fit on the line of 20.
    // Their ends fall on pixel centres, where rounding decides, so the test accepts 6 to 14 dark
    // pixels; a solid line would darken about twenty.
    canvas.context->setLineDash(0, dash, 2);
    canvas.context->translate(0.5, 0.5);
    canvas.context->beginPath();
    canvas.context->moveTo(0, 5);
    canvas.context->lineTo(20, 5);
    canvas.context->strokePath();
    int dark = 0;
    for (int x = 0; x < 20; ++x)
        if (canvas.pixel(x, 5) != 0xFFFFFFFFu) ++dark;
    EXPECT_GT(dark, 5);
    EXPECT_LT(dark, 15);
}

TEST(CairoContextTest, ArcToPointRoundsTheCornerBetweenTheTangentPoints)
{
    Canvas canvas;
    canvas.context->setFillColor(0, 0, 0, 1);
    canvas.context->beginPath();
    // A square of 30 with corners of radius 10.
    canvas.context->moveTo(35, 20);
    // The first point is the corner and the second gives the direction in which the path leaves
    // it. Coming from (35, 20) with radius 10, the arc touches the edges at (35, 25) and (25, 35).
    // The next call starts from that second tangent point, and the straight edge between two arcs
    // comes from the line to its first one.
    canvas.context->addArcToPoint(35, 35, 20, 35, 10);
    canvas.context->addArcToPoint(5, 35, 5, 20, 10);
    canvas.context->addArcToPoint(5, 5, 20, 5, 10);
    canvas.context->addArcToPoint(35, 5, 35, 20, 10);
    // The last arc ends at (35, 15), so closing adds the remaining piece of the right edge up to
    // the start at (35, 20).
    canvas.context->closePath();
    canvas.context->fillPath();
    EXPECT_EQ(canvas.pixel(20, 20), 0xFF000000u);
    EXPECT_EQ(canvas.pixel(6, 20), 0xFF000000u); // on the straight edge
    // The arc at this corner is centred on (15, 15). The middle of pixel (5, 5) is about 13.4
    // away, beyond the radius of 10, while the middle of (12, 12) is about 3.5 away.
    EXPECT_EQ(canvas.pixel(5, 5), 0xFFFFFFFFu);  // the corner is cut off
    EXPECT_EQ(canvas.pixel(34, 34), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(12, 12), 0xFF000000u); // inside the arc
}

TEST(CairoContextTest, ArcToPointOnAStraightLineOrWithoutRadiusIsALine)
{
    RecordingContext unused; // the recording double stores the call as given
    unused.addArcToPoint(1, 2, 3, 4, 5);
    EXPECT_EQ(unused.last("addArcToPoint")->arguments, (std::vector<double>{1, 2, 3, 4, 5}));

    Canvas canvas;
    canvas.context->setAntialias(false);
    canvas.context->setStrokeColor(0, 0, 0, 1);
    canvas.context->translate(0.5, 0.5);
    canvas.context->beginPath();
    canvas.context->moveTo(0, 10);
    // The current point (0, 10), the corner and the end point lie on one line, so there is no
    // angle to fit a circle into. The path must still advance to (10, 10), because the next
    // segment starts there and has to pass through (15, 15).
    canvas.context->addArcToPoint(10, 10, 20, 10, 5); // collinear
    canvas.context->addArcToPoint(20, 20, 20, 30, 0); // no radius: straight to the corner
    canvas.context->strokePath();
    EXPECT_EQ(canvas.pixel(10, 10), 0xFF000000u);
    EXPECT_EQ(canvas.pixel(15, 15), 0xFF000000u); // the line to the corner (20, 20)
}

TEST(CairoContextTest, ShadowPaintsUnderTheShapeAtItsOffset)
{
    Canvas canvas;
    canvas.context->setFillColor(1, 0, 0, 1);
    // The arguments are the offset, the blur, then colour and alpha. The rectangle covers pixels 5
    // to 14, so its unblurred shadow covers 8 to 17 across and 9 to 18 down.
    canvas.context->setShadow(3, 4, 0, 0, 0, 0, 1);
    canvas.context->fillRect(5, 5, 10, 10);
    EXPECT_EQ(canvas.pixel(6, 6), 0xFFFF0000u);   // the shape covers its shadow
    EXPECT_EQ(canvas.pixel(16, 17), 0xFF000000u); // shadow only
    EXPECT_EQ(canvas.pixel(9, 18), 0xFF000000u);
    EXPECT_EQ(canvas.pixel(4, 18), 0xFFFFFFFFu);  // left of the shadow
    EXPECT_EQ(canvas.pixel(18, 19), 0xFFFFFFFFu); // right of the shadow

    // A restore brings back the state without shadow.
    canvas.context->clearShadow();
    canvas.context->save();
    canvas.context->setShadow(3, 4, 0, 0, 0, 0, 1);
    canvas.context->restore();
    canvas.context->fillRect(25, 25, 5, 5);
    // A shadow left over from the inner state would cover 28 to 32 across and 29 to 33 down, and
    // so would darken this pixel.
    EXPECT_EQ(canvas.pixel(31, 32), 0xFFFFFFFFu);
}

TEST(CairoContextTest, BlurredShadowFadesOutwards)
{
    Canvas canvas(60, 60);
    // White on a white background: whatever darkening is measured comes from the shadow, not from
    // the shape.
    canvas.context->setFillColor(1, 1, 1, 1);
    canvas.context->setShadow(0, 0, 8, 0, 0, 0, 1);
    canvas.context->fillRect(20, 20, 20, 20);
    // The shadow is black on white, so the blue byte alone serves as brightness. The rectangle
    // ends at x = 40; the two samples lie just past the edge and further out, and the later one at
    // 59 is beyond the reach of the blur.
    uint32_t near = canvas.pixel(41, 30) & 0xFF, far = canvas.pixel(46, 30) & 0xFF;
    EXPECT_LT(near, far);
    EXPECT_LT(far, 0xFFu);
    EXPECT_EQ(canvas.pixel(59, 30), 0xFFFFFFFFu);
}

TEST(CairoContextTest, LineSegmentsAreSeparate)
{
    Canvas canvas;
    canvas.context->setAntialias(false);
    canvas.context->setStrokeColor(0, 0, 0, 1);
    canvas.context->translate(0.5, 0.5);
    const double points[] = {0, 2, 10, 2, 0, 8, 10, 8};
    // The count is in points, not segments: eight numbers are four points, which make two
    // segments.
    canvas.context->strokeLineSegments(points, 4);
    EXPECT_EQ(canvas.pixel(5, 2), 0xFF000000u);
    EXPECT_EQ(canvas.pixel(5, 8), 0xFF000000u);
    EXPECT_EQ(canvas.pixel(10, 5), 0xFFFFFFFFu); // nothing joins the two
}

// Segments the way the drawing library strokes them one by one: the
// reference every batch of segments must match pixel for pixel.
class StrokedSegments : public CanvasPainter
{
public:
    StrokedSegments(const std::vector<double>& points, double red, double green, double blue, double alpha)
        : points(points), red(red), green(green), blue(blue), alpha(alpha)
    {
    }
    // Sets neither pen width, dash, clip nor transformation, so these must already be in force on
    // the canvas when it paints.
    void paint(NativeCanvas& canvas) const override
    {
        cairo_t* cr = canvas.get();
        cairo_new_path(cr);
        // Testing i + 3 against the size leaves out an incomplete last segment and copes with an
        // empty list, where subtracting from the unsigned size would wrap around.
        for (size_t i = 0; i + 3 < points.size(); i += 4)
        {
            cairo_move_to(cr, points[i], points[i + 1]);
            cairo_line_to(cr, points[i + 2], points[i + 3]);
        }
        cairo_set_source_rgba(cr, deviceComponent(red), deviceComponent(green), deviceComponent(blue), alpha);
        // One stroke covers the whole path, so places where segments overlap are painted once even
        // with a translucent pen.
        cairo_stroke(cr);
    }
    std::string describe() const override { return "stroked segments"; }

private:
    std::vector<double> points;
    double red, green, blue, alpha;
};

// Waveform columns as the audio views send them: one vertical segment per
// pixel column from the upper to the lower peak around a zero line, none
// for a silent column.
std::vector<double> segmentColumns(int left, int right, int zero, int every,
                                   const std::function<std::pair<int, int>(int)>& peaks)
{
    std::vector<double> points;
    // The right end is included, and the step must be positive for the loop to end.
    for (int x = left; x <= right; x += every)
    {
        const auto [up, down] = peaks(x);
        if (up == 0 && down == 0) continue;
        // y grows downwards, so the upper peak is subtracted: zero 40 with peaks 5 and 3 gives a
        // segment from y = 35 to y = 43.
        points.insert(points.end(), {double(x), double(zero - up), double(x), double(zero + down)});
    }
    return points;
}

// Repeatable noise from 0 to range - 1, for a positive range. It depends on x alone, so a column
// has the same height in every run, and the unsigned arithmetic wraps without undefined behaviour.
int segmentNoise(int x, int range)
{
    uint32_t v = uint32_t(x) * 2654435761u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return int(v % uint32_t(range));
}

// One scene to compare. The defaults stand for an opaque pen of width 1 on half-pixel coordinates
// without antialiasing, so a case sets just what it varies.
struct SegmentCase
{
    const char* name;
    std::vector<double> points;
    double width = 1;
    // x, y, width, height; none when width is 0.
    double clip[4] = {0, 0, 0, 0};
    double dx = 0.5, dy = 0.5;
    double alpha = 1.0;
    bool antialias = false;
    bool shadow = false;
    bool dash = false;
    double scale = 1.0;
};

// Every batch of segments lights exactly the pixels that stroking them
// lights: waveform columns at every zoom, silence, spikes, full-scale
// columns cut by the row's clip, grid lines, wide pens, offsets of the
// origin, and the states the batch hands back to the library (blending,
// antialiasing, dashes, shadows, scaling).
TEST(CairoContextTest, SegmentBatchesLightTheSamePixelsAsTheirStrokes)
{
    constexpr int kWidth = 120, kHeight = 90;
    // Peaks reach 4 to 19 up and 3 to 20 down. The shift by 7 keeps the lower half from following
    // the upper one.
    const auto music = [](int x) { return std::pair{4 + segmentNoise(x, 16), 3 + segmentNoise(x + 7, 18)}; };
    const auto silence = [](int) { return std::pair{0, 0}; };
    // One-sided columns: the segment starts or ends on the zero line itself.
    const auto spikes = [](int x) { return x % 17 == 5 ? std::pair{28, 0} : x % 23 == 3 ? std::pair{0, 30} : std::pair{0, 0}; };
    const auto full = [](int) { return std::pair{40, 40}; };
    // Heights repeat 0, 1, 2: the first is skipped as silent, the others give segments one and two
    // units long.
    const auto flat = [](int x) { return std::pair{x % 3, 0}; }; // columns of one pixel and of none

    std::vector<SegmentCase> cases;
    cases.push_back({"music, every column", segmentColumns(2, 115, 40, 1, music)});
    cases.push_back({"music, every fourth column", segmentColumns(0, 119, 45, 4, music)});
    cases.push_back({"silence", segmentColumns(0, 119, 45, 1, silence)});
    cases.push_back({"one-sample spikes", segmentColumns(0, 119, 45, 1, spikes)});
    cases.push_back({"columns of one pixel", segmentColumns(0, 119, 45, 1, flat)});
    {
        SegmentCase c{"full scale cut by the row's clip", segmentColumns(-3, 125, 45, 1, full)};
        // The columns run from y = 5 to y = 85 while the clip keeps rows 30 to 59, so both ends
        // are cut. The segments also start left of the surface and end right of it.
        c.clip[0] = 0, c.clip[1] = 30, c.clip[2] = 120, c.clip[3] = 30;
        cases.push_back(c);
    }
    {
        SegmentCase c{"music in a strip a scroll uncovers", segmentColumns(0, 119, 45, 1, music)};
        // The strip covers rows 52 to 58, below the zero line at 45, so it shows just the lower
        // parts of the longer columns.
        c.clip[0] = 10, c.clip[1] = 52, c.clip[2] = 70, c.clip[3] = 7;
        cases.push_back(c);
    }
    {
        SegmentCase c{"rows clipped away", segmentColumns(0, 119, 20, 1, music)};
        // The lowest peak is at 20 + 20 = 40 and the clip starts at 60, so nothing may be lit.
        c.clip[0] = 0, c.clip[1] = 60, c.clip[2] = 120, c.clip[3] = 20;
        cases.push_back(c);
    }
    // The columns are one unit apart, so these pens overlap their neighbours.
    for (double width : {2.0, 3.0, 4.0})
    {
        SegmentCase c{"music with a wide pen", segmentColumns(0, 119, 45, 1, music), width};
        cases.push_back(c);
    }
    {
        // The last segment starts and ends at (60, 45). Whatever the library does with a segment
        // of no length, the batch has to do as well.
        SegmentCase c{"grid lines, upside-down columns, segments off the surface",
                      {0, 10, 119, 10, 5, 80, 119, 80, 30, 60, 30, 20, 40, -50, 40, 500, -20, 3, -5, 3,
                       200, 40, 300, 40, 60, 45, 60, 45}};
        cases.push_back(c);
    }
    {
        SegmentCase c{"two columns on one pixel column, apart and overlapping",
                      {50, 10, 50, 20, 50, 30, 50, 40, 51, 10, 51, 30, 51, 25, 51, 60}, 3};
        cases.push_back(c);
    }
    for (auto [dx, dy] : {std::pair{0.0, 0.0}, std::pair{0.5, 0.0}, std::pair{3.5, -2.5}, std::pair{0.25, 0.75}})
    {
        SegmentCase c{"music with the origin moved", segmentColumns(0, 119, 45, 1, music)};
        c.dx = dx, c.dy = dy;
        cases.push_back(c);
    }
    {
        SegmentCase c{"a pen with alpha", segmentColumns(0, 119, 45, 1, music)};
        c.alpha = 0.5;
        cases.push_back(c);
    }
    {
        SegmentCase c{"antialiased", segmentColumns(0, 119, 45, 1, music)};
        c.antialias = true;
        cases.push_back(c);
    }
    {
        SegmentCase c{"dashed", segmentColumns(0, 119, 45, 1, music)};
        c.dash = true;
        cases.push_back(c);
    }
    {
        SegmentCase c{"under a shadow", segmentColumns(0, 119, 45, 2, music)};
        c.shadow = true;
        cases.push_back(c);
    }
    {
        // Columns up to 59 keep the doubled drawing within the 120 pixels of the surface.
        SegmentCase c{"scaled", segmentColumns(0, 59, 20, 1, music)};
        c.scale = 2.0;
        cases.push_back(c);
    }

    for (const SegmentCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Canvas batch(kWidth, kHeight), stroked(kWidth, kHeight);
        for (Canvas* canvas : {&batch, &stroked})
        {
            GraphicsContext& context = *canvas->context;
            context.setAntialias(c.antialias);
            context.setLineWidth(c.width);
            context.setStrokeColor(0.2, 0.4, 0.8, c.alpha);
            // Clip and shadow are set before scaling and translating, so the clip's numbers are
            // plain surface pixels in all cases.
            if (c.clip[2] > 0) context.clipToRect(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
            if (c.shadow) context.setShadow(2, 3, 2, 0, 0, 0, 0.5);
            if (c.dash)
            {
                const double lengths[] = {2, 1};
                context.setLineDash(0, lengths, 2);
            }
            context.scale(c.scale, c.scale);
            context.translate(c.dx, c.dy);
        }
        // For silence the list is empty and the count is 0, which the call has to accept.
        batch.context->strokeLineSegments(c.points.data(), int(c.points.size() / 2));
        stroked.context->paint(StrokedSegments(c.points, 0.2, 0.4, 0.8, c.alpha));
        // These loops read the surfaces directly instead of through pixel(). One synchronize per
        // canvas is enough, since nothing is drawn afterwards.
        batch.context->synchronize();
        stroked.context->synchronize();
        // lit counts the reference pixels that are not white, because two blank surfaces would
        // also agree.
        int differing = 0, lit = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                differing += batch.surface.getPixel(x, y) != stroked.surface.getPixel(x, y);
                lit += stroked.surface.getPixel(x, y) != 0xFFFFFFFFu;
            }
        EXPECT_EQ(differing, 0);
        // The cases that light anything must have lit something to compare.
        if (std::string(c.name) != "silence" && std::string(c.name) != "rows clipped away") EXPECT_GT(lit, 0);
    }
}

TEST(CairoContextTest, AnInvalidSurfaceGivesAContextThatIgnoresEverything)
{
    // A surface on which create was not called is invalid. There are no pixels to check, so the
    // test is that the calls return.
    Surface none;
    CairoContext context(none);
    EXPECT_FALSE(context.isValid());
    context.save();
    context.fillRect(0, 0, 10, 10);
    context.restore();
}

TEST(RecordingContextTest, RecordsCallsInOrderWithTheirArguments)
{
    RecordingContext recording;
    recording.setFillColor(0xFF00 / 65536.0, 0, 0, 0.5);
    recording.fillRect(1, 2, 3, 4);
    const double dash[] = {0.5, 1.5};
    recording.setLineDash(0, dash, 2);
    EXPECT_EQ(recording.names(), "setFillColor fillRect setLineDash");
    EXPECT_EQ(recording.count("fillRect"), 1);
    EXPECT_DOUBLE_EQ(recording.last("setFillColor")->arguments[0], 0.99609375);
    // The dash is recorded as the phase followed by the lengths; the count is not stored as an
    // argument.
    EXPECT_EQ(recording.last("setLineDash")->arguments, (std::vector<double>{0, 0.5, 1.5}));
    // A call that was not made gives a null pointer, so last() may be dereferenced only for calls
    // known to be recorded.
    EXPECT_EQ(recording.last("strokePath"), nullptr);
}

} // namespace

namespace
{

TEST(CairoContextImages, ImagesStretchWithTheNearestPixelAndAGlobalAlpha)
{
    Platform::Surface image;
    ASSERT_TRUE(image.create(2, 1));
    image.getRow(0)[0] = 0xFFFF0000;
    image.getRow(0)[1] = 0xFF0000FF;
    // The words were written straight into the row memory, so the surface has to be marked dirty
    // before it is drawn from.
    image.markDirty();
    Platform::Surface target;
    ASSERT_TRUE(target.create(8, 2));
    Platform::CairoContext context(target);
    // Two pixels stretched over eight: red takes columns 0 to 3 and blue 4 to 7, with the seam
    // between 3 and 4.
    context.drawImage(image, Platform::PixelRect{0, 0, 2, 1}, 0, 0, 8, 1, 1.0);
    context.drawImage(image, Platform::PixelRect{1, 0, 1, 1}, 0, 1, 4, 1, 0.5);
    target.flush();
    EXPECT_EQ(target.getPixel(3, 0), 0xFFFF0000u); // no blending at the seam
    EXPECT_EQ(target.getPixel(4, 0), 0xFF0000FFu);
    // Premultiplied blue at half alpha over a transparent target: 0.5 x 255 = 127.5 rounds to 0x80
    // for both alpha and blue.
    EXPECT_EQ(target.getPixel(0, 1), 0x80000080u);
    EXPECT_EQ(target.getPixel(4, 1), 0u); // clipped to the destination
    EXPECT_EQ(context.getTarget(), &target);
}

} // namespace
