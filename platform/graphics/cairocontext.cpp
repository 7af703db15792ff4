#include "platform/graphics/cairocontext.h"

#include "platform/graphics/caironative.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Platform
{

namespace
{

struct Color
{
    double red = 0, green = 0, blue = 0, alpha = 1;
};

struct Shadow
{
    bool on = false;
    double dx = 0, dy = 0, blur = 0;
    Color color;
};

// What the context keeps itself: the drawing library has one source colour
// where we have separate fill and stroke colours, and no shadows at all.
struct OwnState
{
    Color fill;
    Color stroke;
    Shadow shadow;
};

void setSource(cairo_t* cr, const Color& c)
{
    cairo_set_source_rgba(cr, deviceComponent(c.red), deviceComponent(c.green), deviceComponent(c.blue),
                          std::clamp(c.alpha, 0.0, 1.0));
}

// One pass of a box blur of the given radius along rows (horizontal) or
// columns, from `in` to `out`.
void boxBlur(const uint8_t* in, uint8_t* out, int width, int height, int stride, int radius, bool horizontal)
{
    int length = horizontal ? width : height;
    int lines = horizontal ? height : width;
    int step = horizontal ? 1 : stride;
    int lineStep = horizontal ? stride : 1;
    int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line)
    {
        const uint8_t* src = in + line * lineStep;
        uint8_t* dst = out + line * lineStep;
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            if (i >= 0 && i < length) sum += src[i * step];
        for (int i = 0; i < length; ++i)
        {
            dst[i * step] = static_cast<uint8_t>((sum + window / 2) / window);
            int leaving = i - radius, entering = i + radius + 1;
            if (leaving >= 0) sum -= src[leaving * step];
            if (entering < length) sum += src[entering * step];
        }
    }
}

// Axis-parallel segments without antialiasing, drawn as a coverage mask and
// one composite: the library strokes each segment as a primitive of its own
// (half a microsecond each), which made the waveform columns most of a
// scroll step. The mask lights exactly the pixels the stroke lights: a butt
// line of width w through device x covers the columns from round(x - w/2) to
// round(x + w/2), rounding halves down as the library's fixed-point boxes and
// its pixel-centre sampling both do, and likewise the rows between its ends.
class SegmentMask
{
public:
    // False, drawing nothing, when the segments or the context's state are
    // not what the mask reproduces; the caller strokes them then.
    bool fill(cairo_t* cr, const double* coordinates, int pointCount, double alpha);

private:
    struct Box
    {
        int64_t left, top, right, bottom;
    };

    static int64_t roundHalfDown(double value) { return static_cast<int64_t>(std::ceil(value - 0.5)); }

    std::vector<Box> boxes;
    std::vector<int32_t> edges;
    std::vector<int32_t> depth;
    std::vector<uint8_t> coverage;
};

bool SegmentMask::fill(cairo_t* cr, const double* coordinates, int pointCount, double alpha)
{
    // An opaque solid colour over the target leaves the same pixels through
    // a full-coverage mask as through the stroke; blending, dashes, caps,
    // antialiasing, rotation, scaling and other targets are left to the
    // library.
    if (pointCount < 2 || !(alpha >= 1.0) || cairo_get_antialias(cr) != CAIRO_ANTIALIAS_NONE ||
        cairo_get_line_cap(cr) != CAIRO_LINE_CAP_BUTT || cairo_get_dash_count(cr) != 0 ||
        cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
        return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    double scaleX = 0, scaleY = 0;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    if (scaleX != 1.0 || scaleY != 1.0) return false;
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    if (matrix.xx != 1.0 || matrix.yy != 1.0 || matrix.xy != 0.0 || matrix.yx != 0.0) return false;
    const double width = cairo_get_line_width(cr);
    // Whole widths only: the library's half widths of others round in its
    // own fixed point.
    if (!(width >= 1.0 && width <= 64.0) || width != std::floor(width)) return false;

    // The clip, in device pixels; one that is not whole pixels is the library's.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    bool clipUsable = clip->status == CAIRO_STATUS_SUCCESS;
    double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    for (int i = 0; clipUsable && i < clip->num_rectangles; ++i)
    {
        const cairo_rectangle_t& r = clip->rectangles[i];
        if (r.x != std::floor(r.x) || r.y != std::floor(r.y) || r.width != std::floor(r.width) ||
            r.height != std::floor(r.height))
            clipUsable = false;
        clipLeft = i == 0 ? r.x : std::min(clipLeft, r.x);
        clipTop = i == 0 ? r.y : std::min(clipTop, r.y);
        clipRight = i == 0 ? r.x + r.width : std::max(clipRight, r.x + r.width);
        clipBottom = i == 0 ? r.y + r.height : std::max(clipBottom, r.y + r.height);
    }
    const bool clippedAway = clip->num_rectangles == 0;
    cairo_rectangle_list_destroy(clip);
    if (!clipUsable) return false;

    // Every segment as the box of pixels it lights, in device pixels.
    constexpr double kReach = 1 << 22; // inside the library's fixed point
    const double half = width / 2.0;
    boxes.clear();
    for (int i = 0; i + 1 < pointCount; i += 2)
    {
        const double x1 = coordinates[2 * i] + matrix.x0, y1 = coordinates[2 * i + 1] + matrix.y0;
        const double x2 = coordinates[2 * i + 2] + matrix.x0, y2 = coordinates[2 * i + 3] + matrix.y0;
        for (double v : {x1, y1, x2, y2})
            if (!(std::fabs(v) < kReach)) return false;
        Box box{};
        if (x1 == x2)
            box = {roundHalfDown(x1 - half), roundHalfDown(std::min(y1, y2)), roundHalfDown(x1 + half),
                   roundHalfDown(std::max(y1, y2))};
        else if (y1 == y2)
            box = {roundHalfDown(std::min(x1, x2)), roundHalfDown(y1 - half), roundHalfDown(std::max(x1, x2)),
                   roundHalfDown(y1 + half)};
        else
            return false;
        if (box.left < box.right && box.top < box.bottom) boxes.push_back(box);
    }
    if (clippedAway || boxes.empty()) return true;

    // The mask covers the lit boxes inside the clip.
    Box area = boxes.front();
    for (const Box& box : boxes)
        area = {std::min(area.left, box.left), std::min(area.top, box.top), std::max(area.right, box.right),
                std::max(area.bottom, box.bottom)};
    area = {std::max<int64_t>(area.left, static_cast<int64_t>(clipLeft)),
            std::max<int64_t>(area.top, static_cast<int64_t>(clipTop)),
            std::min<int64_t>(area.right, static_cast<int64_t>(clipRight)),
            std::min<int64_t>(area.bottom, static_cast<int64_t>(clipBottom))};
    if (area.left >= area.right || area.top >= area.bottom) return true;
    const int64_t columns = area.right - area.left, rows = area.bottom - area.top;
    // A larger mask costs more than the strokes it replaces.
    if (columns * rows > (int64_t(1) << 22)) return false;

    // Each box adds one where it starts down a column and takes it away where
    // it ends; a running sum down the columns then tells the lit pixels, so
    // the mask is written row by row however the boxes overlap.
    const auto w = static_cast<size_t>(columns);
    edges.assign(w * static_cast<size_t>(rows + 1), 0);
    for (const Box& box : boxes)
    {
        const int64_t left = std::max(box.left, area.left), right = std::min(box.right, area.right);
        const int64_t top = std::max(box.top, area.top), bottom = std::min(box.bottom, area.bottom);
        if (left >= right || top >= bottom) continue;
        int32_t* start = edges.data() + static_cast<size_t>(top - area.top) * w + (left - area.left);
        int32_t* end = edges.data() + static_cast<size_t>(bottom - area.top) * w + (left - area.left);
        for (int64_t c = 0; c < right - left; ++c)
        {
            ++start[c];
            --end[c];
        }
    }
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, static_cast<int>(columns));
    coverage.resize(static_cast<size_t>(stride) * static_cast<size_t>(rows));
    depth.assign(w, 0);
    for (int64_t y = 0; y < rows; ++y)
    {
        const int32_t* edge = edges.data() + static_cast<size_t>(y) * w;
        uint8_t* out = coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (size_t c = 0; c < w; ++c)
        {
            depth[c] += edge[c];
            out[c] = depth[c] > 0 ? 0xFF : 0x00;
        }
    }
    cairo_surface_t* mask = cairo_image_surface_create_for_data(coverage.data(), CAIRO_FORMAT_A8,
                                                                static_cast<int>(columns),
                                                                static_cast<int>(rows), stride);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask, static_cast<double>(area.left), static_cast<double>(area.top));
    cairo_restore(cr);
    // The image target has composited the mask by now; finishing it makes
    // sure nothing keeps pointing into the buffer reused next time.
    cairo_surface_finish(mask);
    cairo_surface_destroy(mask);
    return true;
}

} // namespace

struct CairoContext::State
{
    cairo_t* cr = nullptr;
    OwnState current;
    std::vector<OwnState> saved;
    SegmentMask segments;

    // Runs `draw`, which renders with the current source, under the shadow
    // when one is set.
    void render(const std::function<void()>& draw)
    {
        if (!current.shadow.on)
        {
            draw();
            return;
        }
        cairo_push_group(cr);
        draw();
        cairo_pattern_t* group = cairo_pop_group(cr);
        cairo_surface_t* groupSurface = nullptr;
        if (cairo_pattern_get_surface(group, &groupSurface) == CAIRO_STATUS_SUCCESS &&
            cairo_surface_get_type(groupSurface) == CAIRO_SURFACE_TYPE_IMAGE)
            paintShadow(groupSurface);
        cairo_set_source(cr, group);
        cairo_paint(cr);
        cairo_pattern_destroy(group);
    }

    void paintShadow(cairo_surface_t* groupSurface)
    {
        const Shadow& s = current.shadow;
        cairo_surface_flush(groupSurface);
        int width = cairo_image_surface_get_width(groupSurface);
        int height = cairo_image_surface_get_height(groupSurface);
        // Three box passes approximate a Gaussian of sigma blur / 2.
        int radius = s.blur > 0 ? std::max(1, int(std::lround(s.blur / 2.0))) : 0;
        int margin = 3 * radius;
        int maskWidth = width + 2 * margin, maskHeight = height + 2 * margin;
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, maskWidth, maskHeight);
        if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy(mask);
            return;
        }
        cairo_surface_flush(mask);
        int maskStride = cairo_image_surface_get_stride(mask);
        uint8_t* maskData = cairo_image_surface_get_data(mask);
        const uint8_t* groupData = cairo_image_surface_get_data(groupSurface);
        int groupStride = cairo_image_surface_get_stride(groupSurface);
        for (int y = 0; y < height; ++y)
        {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(groupData + y * groupStride);
            uint8_t* out = maskData + (y + margin) * maskStride + margin;
            for (int x = 0; x < width; ++x)
                out[x] = uint8_t(row[x] >> 24);
        }
        if (radius > 0)
        {
            std::vector<uint8_t> scratch(size_t(maskStride) * maskHeight);
            for (int pass = 0; pass < 3; ++pass)
            {
                boxBlur(maskData, scratch.data(), maskWidth, maskHeight, maskStride, radius, true);
                boxBlur(scratch.data(), maskData, maskWidth, maskHeight, maskStride, radius, false);
            }
        }
        cairo_surface_mark_dirty(mask);
        double offsetX = 0, offsetY = 0;
        cairo_surface_get_device_offset(groupSurface, &offsetX, &offsetY);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        setSource(cr, s.color);
        cairo_mask_surface(cr, mask, -offsetX - margin + s.dx, -offsetY - margin + s.dy);
        cairo_restore(cr);
        cairo_surface_destroy(mask);
    }
};

CairoContext::CairoContext(Surface& surface) : state(std::make_unique<State>())
{
    if (!surface.isValid()) return;
    cairo_t* cr = cairo_create(nativeSurface(surface));
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    {
        cairo_destroy(cr);
        return;
    }
    state->cr = cr;
    target = &surface;
}

CairoContext::~CairoContext()
{
    if (state->cr)
    {
        cairo_surface_flush(cairo_get_target(state->cr));
        cairo_destroy(state->cr);
    }
}

bool CairoContext::isValid() const
{
    return state->cr != nullptr;
}

void CairoContext::save()
{
    if (!state->cr) return;
    cairo_save(state->cr);
    state->saved.push_back(state->current);
}

void CairoContext::restore()
{
    // An unbalanced restore is ignored, as the drawing library does.
    if (!state->cr || state->saved.empty()) return;
    cairo_restore(state->cr);
    state->current = state->saved.back();
    state->saved.pop_back();
}

void CairoContext::synchronize()
{
    if (state->cr) cairo_surface_flush(cairo_get_target(state->cr));
}

void CairoContext::translate(double dx, double dy)
{
    if (state->cr) cairo_translate(state->cr, dx, dy);
}

void CairoContext::scale(double sx, double sy)
{
    if (state->cr && sx != 0 && sy != 0) cairo_scale(state->cr, sx, sy);
}

void CairoContext::clipToRect(double x, double y, double width, double height)
{
    if (!state->cr) return;
    cairo_new_path(state->cr);
    cairo_rectangle(state->cr, x, y, std::max(width, 0.0), std::max(height, 0.0));
    cairo_clip(state->cr);
}

void CairoContext::setFillColor(double red, double green, double blue, double alpha)
{
    state->current.fill = {red, green, blue, alpha};
}

void CairoContext::setStrokeColor(double red, double green, double blue, double alpha)
{
    state->current.stroke = {red, green, blue, alpha};
}

void CairoContext::setLineWidth(double width)
{
    if (state->cr) cairo_set_line_width(state->cr, width);
}

void CairoContext::setAntialias(bool on)
{
    if (state->cr) cairo_set_antialias(state->cr, on ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
}

void CairoContext::setLineDash(double phase, const double* lengths, int count)
{
    if (state->cr) cairo_set_dash(state->cr, lengths, lengths ? std::max(count, 0) : 0, phase);
}

void CairoContext::setShadow(double dx, double dy, double blur, double red, double green, double blue,
                             double alpha)
{
    state->current.shadow = {true, dx, dy, std::max(blur, 0.0), {red, green, blue, alpha}};
}

void CairoContext::clearShadow()
{
    state->current.shadow = Shadow();
}

void CairoContext::beginPath()
{
    if (state->cr) cairo_new_path(state->cr);
}

void CairoContext::moveTo(double x, double y)
{
    if (state->cr) cairo_move_to(state->cr, x, y);
}

void CairoContext::lineTo(double x, double y)
{
    if (!state->cr) return;
    if (cairo_has_current_point(state->cr))
        cairo_line_to(state->cr, x, y);
    else
        cairo_move_to(state->cr, x, y);
}

void CairoContext::addArc(double cx, double cy, double radius, double start, double end, bool clockwise)
{
    if (!state->cr) return;
    if (clockwise)
        cairo_arc_negative(state->cr, cx, cy, radius, start, end);
    else
        cairo_arc(state->cr, cx, cy, radius, start, end);
}

void CairoContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    cairo_t* cr = state->cr;
    if (!cr) return;
    if (!cairo_has_current_point(cr))
    {
        cairo_move_to(cr, x1, y1);
        return;
    }
    double x0 = 0, y0 = 0;
    cairo_get_current_point(cr, &x0, &y0);
    // Unit vectors from the corner towards both neighbours.
    double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    double cross = ax * by - ay * bx;
    if (radius <= 0 || la == 0 || lb == 0 || std::fabs(cross) < 1e-12 * la * lb)
    {
        cairo_line_to(cr, x1, y1);
        return;
    }
    ax /= la, ay /= la, bx /= lb, by /= lb;
    double angle = std::acos(std::clamp(ax * bx + ay * by, -1.0, 1.0)); // between the two legs
    double tangent = radius / std::tan(angle / 2);
    double t1x = x1 + ax * tangent, t1y = y1 + ay * tangent;
    double t2x = x1 + bx * tangent, t2y = y1 + by * tangent;
    // The centre lies on the bisector, radius / sin(angle / 2) from the corner.
    double mx = ax + bx, my = ay + by, lm = std::hypot(mx, my);
    double distance = radius / std::sin(angle / 2);
    double cx = x1 + mx / lm * distance, cy = y1 + my / lm * distance;
    double start = std::atan2(t1y - cy, t1x - cx), end = std::atan2(t2y - cy, t2x - cx);
    cairo_line_to(cr, t1x, t1y);
    // The arc turns the way the path turns at the corner.
    if (cross < 0)
        cairo_arc(cr, cx, cy, radius, start, end);
    else
        cairo_arc_negative(cr, cx, cy, radius, start, end);
}

void CairoContext::addRect(double x, double y, double width, double height)
{
    if (state->cr) cairo_rectangle(state->cr, x, y, width, height);
}

void CairoContext::closePath()
{
    if (state->cr && cairo_has_current_point(state->cr)) cairo_close_path(state->cr);
}

void CairoContext::fillPath()
{
    cairo_t* cr = state->cr;
    if (!cr) return;
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    state->render(
        [&]
        {
            cairo_append_path(cr, path);
            setSource(cr, state->current.fill);
            cairo_fill(cr);
        });
    cairo_path_destroy(path);
}

void CairoContext::strokePath()
{
    cairo_t* cr = state->cr;
    if (!cr) return;
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    state->render(
        [&]
        {
            cairo_append_path(cr, path);
            setSource(cr, state->current.stroke);
            cairo_stroke(cr);
        });
    cairo_path_destroy(path);
}

void CairoContext::fillRect(double x, double y, double width, double height)
{
    cairo_t* cr = state->cr;
    if (!cr) return;
    cairo_new_path(cr);
    state->render(
        [&]
        {
            cairo_rectangle(cr, x, y, width, height);
            setSource(cr, state->current.fill);
            cairo_fill(cr);
        });
}

void CairoContext::strokeRect(double x, double y, double width, double height)
{
    cairo_t* cr = state->cr;
    if (!cr) return;
    cairo_new_path(cr);
    state->render(
        [&]
        {
            cairo_rectangle(cr, x, y, width, height);
            setSource(cr, state->current.stroke);
            cairo_stroke(cr);
        });
}

void CairoContext::strokeLineSegments(const double* coordinates, int pointCount)
{
    cairo_t* cr = state->cr;
    if (!cr || !coordinates) return;
    cairo_new_path(cr);
    state->render(
        [&]
        {
            setSource(cr, state->current.stroke);
            if (state->segments.fill(cr, coordinates, pointCount, state->current.stroke.alpha)) return;
            for (int i = 0; i + 1 < pointCount; i += 2)
            {
                cairo_move_to(cr, coordinates[2 * i], coordinates[2 * i + 1]);
                cairo_line_to(cr, coordinates[2 * i + 2], coordinates[2 * i + 3]);
            }
            cairo_stroke(cr);
        });
}

void CairoContext::paint(const CanvasPainter& painter)
{
    cairo_t* cr = state->cr;
    if (!cr) return;
    NativeCanvas canvas(cr);
    state->render(
        [&]
        {
            cairo_save(cr);
            painter.paint(canvas);
            cairo_restore(cr);
        });
}

void CairoContext::drawImage(const Surface& image, const PixelRect& source, double x, double y, double width,
                             double height, double alpha)
{
    cairo_t* cr = state->cr;
    if (!cr || !image.isValid() || source.isEmpty() || width <= 0 || height <= 0 || alpha <= 0) return;
    cairo_new_path(cr);
    state->render(
        [&]
        {
            cairo_save(cr);
            cairo_rectangle(cr, x, y, width, height);
            cairo_clip(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, width / source.width, height / source.height);
            cairo_set_source_surface(cr, nativeSurface(image), -source.x, -source.y);
            // Outside the image nothing is painted; inside, no blending
            // between neighbours.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
            if (alpha >= 1.0)
                cairo_paint(cr);
            else
                cairo_paint_with_alpha(cr, alpha);
            cairo_restore(cr);
        });
}

} // namespace Platform
