// Waveform drawing: peak pairs above one frame per pixel, the samples
// themselves below it, in the looks of WaveformDrawStyle.

#include "audio/events/paudioimage.h"
#include "audio/events/waveformdrawstyle.h"
#include "audio/images/audioimage.h"
#include "audio/images/audioimagewriter.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiostream.h"
#include "audio/warp/twarpscale.h"
#include "base/strings/utranslator.h"
#include "base/threads/flock.h"
#include "gui/graphics/udrawdevice.h"
#include "model/curves/mspline.h"

#include <algorithm>
#include <cmath>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Both texts double as translation keys: translated() hands them to the global translator, and
// drawStatusText() shows them as they stand when there is none.
const char16* const kUnderConstructionText = u"Image under construction...";
const char16* const kConstructionErrorText = u"Image construction error";

// Counted in segments of four coordinates, so a LineBatch sends itself when it holds 512 * 4 =
// 2048 integers.
constexpr int32 kLineBatch = 512;
// drawPeaks() compares three pixels' worth of frames with this: 3 * samplesPerPixel passes 256
// from about 85.4 frames per pixel on.
constexpr int32 kImageBlock = 256;

// Peak and sample buffers of every drawing, reused rather than allocated
// per redraw.
class DrawBufferPool
{
public:
    // Returns a buffer of exactly `size` zeros, whatever the pooled one held before. Entries that
    // a later read leaves unwritten therefore count as silence, not as remains of another drawing.
    std::vector<float> take(std::size_t size)
    {
        std::vector<float> buffer;
        {
            // The lock covers just the hand-over of the vector. Sizing and zeroing happen after it
            // is released, so a large buffer does not hold up other drawings.
            FGuard guard(lock);
            if (!buffers.empty())
            {
                // The storage has to be moved out before pop_back() destroys the element that held
                // it.
                buffer = std::move(buffers.back());
                buffers.pop_back();
            }
        }
        // assign() keeps the capacity the pooled vector brought along and allocates only when
        // `size` is larger than that.
        buffer.assign(size, 0.0f);
        return buffer;
    }

    void give(std::vector<float>&& buffer)
    {
        FGuard guard(lock);
        // At most eight buffers are kept. A ninth is not moved from, so it stays with the caller
        // and is freed when the caller's vector dies.
        if (buffers.size() < 8) buffers.push_back(std::move(buffer));
    }

private:
    FLock lock;
    std::vector<std::vector<float>> buffers;
};

// The pool is created on first use and deliberately not destroyed, so a PooledBuffer that ends
// late, during program exit, still finds it.
DrawBufferPool& drawPool()
{
    static auto* pool = new DrawBufferPool;
    return *pool;
}

// Gives the buffer back to the pool when the drawing ends.
class PooledBuffer
{
public:
    explicit PooledBuffer(std::size_t size) : buffer(drawPool().take(size)) {}
    // Not copyable: a copy would allocate a second full-size buffer outside the pool and then hand
    // that one back as well.
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;
    ~PooledBuffer() { drawPool().give(std::move(buffer)); }
    // The pointer holds for the lifetime of this object. After that the storage may already belong
    // to another drawing.
    float* data() { return buffer.data(); }

private:
    std::vector<float> buffer;
};

// One row per channel; see the rules in WaveformLayout's users below.
struct WaveformLayout
{
    // The height is divided in whole pixels: 101 pixels for two channels give rows of 50, with
    // half = 25 and one pixel left over at the bottom. Without channels the row height is 0, which
    // the callers test before they draw.
    WaveformLayout(const Rect& rect, int32 channels, const WaveformDrawStyle& style)
        : channels(channels), left(rect.left), right(rect.right), top(rect.top),
          rowHeight(channels > 0 ? rect.getHeight() / channels : 0), half(rowHeight / 2),
          offset(style.verticalOffset)
    {
        // The deflection of a full-scale value in pixels. A row 100 high has 50 at zoom 1 and 100
        // at zoom 2, where loud peaks run past the row and are cut by its clip.
        amplitude = static_cast<float>(rowHeight) * 0.5f;
        if (style.verticalZoom != 1.0) amplitude *= static_cast<float>(style.verticalZoom);
    }

    int32 rowTop(int32 row) const { return top + row * rowHeight; }
    int32 rowBottom(int32 row) const { return top + (row + 1) * rowHeight; }
    // The vertical offset moves the zero line and everything measured from it, but not the borders
    // of the row.
    int32 zero(int32 row) const { return rowTop(row) + half + offset; }
    // Both borders are excluded, so a line that falls on a row's edge is not drawn over the
    // separator or into the neighbouring row.
    bool inside(int32 row, int32 y) const { return y > rowTop(row) && y < rowBottom(row); }
    // One more than `right`, because the drawing loops include the column at `right` itself.
    Rect rowRect(int32 row) const { return Rect(left, rowTop(row), right + 1, rowBottom(row)); }
    // `p` is the size of the peak above zero and grows upwards. With zero at 50 and an amplitude
    // of 50, p = 0.5 and g = 1 give y = 25.
    int32 upper(int32 row, float p, float g) const
    {
        return static_cast<int32>(static_cast<float>(zero(row)) - amplitude * p * g);
    }
    // `q` is the size of the peak below zero as a positive number, hence the plus sign: q = 0.5 in
    // the same row gives y = 75.
    int32 lower(int32 row, float q, float g) const
    {
        return static_cast<int32>(static_cast<float>(zero(row)) + amplitude * q * g);
    }

    int32 channels;
    int32 left, right, top;
    // The order matters: members are initialised as declared, and `half` is computed from
    // `rowHeight`.
    int32 rowHeight, half, offset;
    float amplitude;
};

// Segments gathered and sent to the port 512 at a time.
class LineBatch
{
public:
    // Nothing records a pen here. Segments are drawn with whatever pen the port has when they are
    // flushed, so the pen must be set before the first add() and stay until the batch has ended or
    // was flushed.
    explicit LineBatch(UDrawDevice& port) : port(port) { coords.reserve(kLineBatch * 4); }
    LineBatch(const LineBatch&) = delete;
    LineBatch& operator=(const LineBatch&) = delete;
    // Sends the remainder, which is why the users keep a batch in a scope that closes before the
    // next setPen().
    ~LineBatch() { flush(); }

    void add(int32 x1, int32 y1, int32 x2, int32 y2)
    {
        coords.insert(coords.end(), {x1, y1, x2, y2});
        // Flushing at exactly the reserved size means that the vector does not have to grow while
        // lines are added.
        if (static_cast<int32>(coords.size()) >= kLineBatch * 4) flush();
    }
    void flush()
    {
        if (coords.empty()) return;
        // The count is of coordinates, four a segment.
        port.drawLines(coords.data(), static_cast<int32>(coords.size()));
        coords.clear();
    }

private:
    UDrawDevice& port;
    std::vector<int32> coords;
};

// Large enough to lie outside any ordinary drawing, yet far from the int32 limits, so that adding
// or subtracting a pen's reach cannot overflow.
constexpr int32 kNoClip = 1 << 28;

const char16* translated(const char16* key)
{
    return UTranslator::global() ? UTranslator::global()->translate(key) : key;
}

// Draws what lies beneath the waveform and needs no samples. The callers run it before setting the
// row clips, so the lines are tested against their row here instead.
void drawGrid(UDrawDevice& port, const WaveformLayout& layout, const WaveformDrawStyle& style)
{
    if (style.has(WaveformDrawStyle::kZeroLines))
    {
        port.setPen(UPen(style.zeroLineColor));
        LineBatch lines(port);
        for (int32 row = 0; row < layout.channels; ++row)
        {
            const int32 y = layout.zero(row);
            if (layout.inside(row, y)) lines.add(layout.left, y, layout.right, y);
        }
    }
    if (style.has(WaveformDrawStyle::kSeparators) && layout.channels > 1)
    {
        port.setPen(UPen(style.separatorPen));
        LineBatch lines(port);
        // Starts at row 1: separators lie between rows, so n channels get n - 1 of them.
        for (int32 row = 1; row < layout.channels; ++row)
            lines.add(layout.left, layout.rowTop(row), layout.right, layout.rowTop(row));
    }
    if (style.has(WaveformDrawStyle::kLevelLines))
    {
        // A zoom of zero or below would put both lines on or across the zero line, so the lines
        // are then placed as for zoom 1.
        const double factor = style.verticalZoom > 0.0 ? style.verticalZoom : 1.0;
        const double reach = layout.rowHeight * 0.5 * factor;
        port.setPen(UPen(style.levelLinePen));
        LineBatch lines(port);
        for (int32 row = 0; row < layout.channels; ++row)
        {
            const double zero = layout.zero(row);
            // The two heights of a full-scale value. In a row from 0 to 100 with zero at 50, zoom
            // 0.5 gives 25 and 75. Zoom 1 gives 0 and 100, which are the row's borders, so
            // inside() drops both.
            for (const double y : {std::ceil(zero - reach), std::ceil(zero + reach)})
            {
                const auto at = static_cast<int32>(y);
                if (layout.inside(row, at)) lines.add(layout.left, at, layout.right, at);
            }
        }
    }
}

// Pairs are interleaved by channel within an entry, two floats each. In stereo, entry 3 of channel
// 1 starts at (3 * 2 + 1) * 2 = 14. The product is formed in 64 bits so that a long buffer cannot
// overflow it.
const float* pairAt(const float* peaks, int32 entry, int32 channels, int32 channel)
{
    return peaks + (static_cast<int64>(entry) * channels + channel) * 2;
}

// Shows level as darkness: each column of the row is filled over its full height with the density
// colour scaled down by the peaks. `offset` is the index of the entry that belongs to the left
// edge.
void drawDensity(UDrawDevice& port, const WaveformLayout& layout, int32 row, const float* peaks, int32 offset,
                 const WaveformDrawStyle& style)
{
    const UColor& color = style.densityColor;
    for (int32 x = layout.left; x <= layout.right; ++x)
    {
        const float* pair = pairAt(peaks, x - layout.left + offset, layout.channels, row);
        const float v = (pair[0] + pair[1]) * style.gainAt(x);
        // Silence keeps the full colour (s = 1). At zoom 1, a pair of 0.5 and 0.5 gives v = 1 and
        // s = 0.5, half of every component.
        const double s = 1.0 - 0.5 * style.verticalZoom * v;
        UColor shade;
        // At zero or below the colour stays as default-constructed. Scaling by a negative factor
        // would put values out of range into the unsigned components.
        if (s > 0.0)
            shade = UColor(static_cast<uint16>(color.getRed() * s), static_cast<uint16>(color.getGreen() * s),
                           static_cast<uint16>(color.getBlue() * s));
        port.setBrush(UBrush(shade));
        port.fillRect(Rect(x, layout.rowTop(row), x + 1, layout.rowBottom(row)));
    }
}

// `visible` is the row inside the caller's clip: a line that lies wholly
// outside it by more than the pen's reach changes no pixel of the update, so
// it is not sent (a strip that scrolling uncovers shows a few pixel rows of
// each column).
void drawVerticalLines(LineBatch& lines, const WaveformLayout& layout, int32 row, const float* peaks,
                       int32 offset, const WaveformDrawStyle& style, const Rect& visible)
{
    // Widened by the pen, since a thick line also colours pixels beside its end points.
    const int32 reach = style.getWidth() + 2;
    for (int32 x = layout.left; x <= layout.right; ++x)
    {
        const float* pair = pairAt(peaks, x - layout.left + offset, layout.channels, row);
        // Silent columns get no line, not even a dot on the zero line. That line is left to the
        // grid.
        if (pair[0] == 0.0f && pair[1] == 0.0f) continue;
        const float g = style.gainAt(x);
        const int32 y1 = layout.upper(row, pair[0], g);
        const int32 y2 = layout.lower(row, pair[1], g);
        // The two ends are ordered first, because a negative gain or peak can put the upper end
        // below the lower one.
        if (std::max(y1, y2) < visible.top - reach || std::min(y1, y2) > visible.bottom + reach) continue;
        lines.add(x, y1, x, y2);
    }
}

// Both outlines of a row as polylines, from the extra pixel before the span
// (when the buffer has one) to the right edge.
void drawOutlines(UDrawDevice& port, const WaveformLayout& layout, int32 row, const float* peaks,
                  int32 offset, const WaveformDrawStyle& style, bool ticks)
{
    // With an extra entry the outline enters from one pixel left of the span, so a partial redraw
    // joins the picture beside it instead of starting fresh at the edge.
    const int32 start = offset > 0 ? layout.left - 1 : layout.left;
    // The argument is an int16, so the size is capped at 32000 before the cast. A very wide
    // rectangle would otherwise wrap to a negative number.
    UPolygon upper(static_cast<int16>(std::min<int32>(2 * (layout.right - start + 3), 32000)));
    UPolygon lower(static_cast<int16>(std::min<int32>(2 * (layout.right - start + 3), 32000)));
    LineBatch tickLines(port);
    const int32 zero = layout.zero(row);
    int32 lastUpper = zero, lastLower = zero;
    for (int32 x = start; x <= layout.right; ++x)
    {
        const float* pair = pairAt(peaks, x - layout.left + offset, layout.channels, row);
        const float g = style.gainAt(x);
        lastUpper = layout.upper(row, pair[0], g);
        lastLower = layout.lower(row, pair[1], g);
        if (x == start)
        {
            upper.moveTo(x, lastUpper);
            lower.moveTo(x, lastLower);
        }
        else
        {
            upper.lineTo(x, lastUpper);
            lower.lineTo(x, lastLower);
        }
        // The extra column before the span takes part in the outline but gets no tick.
        if (ticks && x >= layout.left && (pair[0] != 0.0f || pair[1] != 0.0f))
        {
            // Ticks run three pixels from the outline towards zero and stop there. With zero at
            // 50, an upper outline at 20 gets a tick to 23, and one at 49 gets a tick to 50 rather
            // than 52.
            tickLines.add(x, lastUpper, x, std::min(lastUpper + 3, std::max(lastUpper, zero)));
            tickLines.add(x, lastLower, x, std::max(lastLower - 3, std::min(lastLower, zero)));
        }
    }
    // Repeats the last height one pixel further on, so the line covers the column at the right
    // edge in full.
    upper.lineTo(layout.right + 1, lastUpper);
    lower.lineTo(layout.right + 1, lastLower);
    // Sent now so that the outlines go on top. Left to the destructor, the last ticks would be
    // drawn after them.
    tickLines.flush();
    port.drawPolyline(upper);
    port.drawPolyline(lower);
}

} // namespace

// Takes the channel count from the stream. Without a stream it passes 0, which the overload below
// rejects.
bool PAudioImage::drawPeakBuffer(UDrawDevice& port, const Rect& rect, const float* peaks, int32 offset,
                                 const WaveformDrawStyle& style)
{
    AudioStream* stream = getStream();
    return drawPeakBuffer(port, rect, peaks, stream ? stream->getChannels() : 0, offset, style);
}

// Draws the grid, then row by row the density, the lines or the outlines that the style asks for.
// `peaks` must hold an entry for every column from left to right inclusive, after `offset` extra
// ones. False means that nothing was drawn.
bool PAudioImage::drawPeakBuffer(UDrawDevice& port, const Rect& rect, const float* peaks, int32 channels,
                                 int32 offset, const WaveformDrawStyle& style)
{
    // A stream without channels (damaged or empty) has no rows to draw.
    if (channels <= 0) return false;
    const WaveformLayout layout(rect, channels, style);
    if (layout.rowHeight <= 0) return false;
    drawGrid(port, layout, style);
    // Without peaks, or with a zoom that is zero, negative or not a number, the grid alone is a
    // complete drawing and counts as success.
    if (!peaks || !(style.verticalZoom > 0.0)) return true;

    Rect savedClip;
    port.getClipRect(savedClip);
    // What the caller's clip lets through (everything unless the device
    // tells its clip): the rows' own clips below reach past it.
    Rect shown(-kNoClip, -kNoClip, kNoClip, kNoClip);
    port.getClipRect(shown);
    const bool outline = style.has(WaveformDrawStyle::kOutline);
    const bool filled = outline && style.has(WaveformDrawStyle::kFilledOutline);
    const bool linesToo = !style.has(WaveformDrawStyle::kDensityOnly);
    for (int32 row = 0; row < channels; ++row)
    {
        // Each row starts again from the caller's clip, so the clip of the row before cannot carry
        // over.
        port.setClipRect(savedClip);
        port.setClipRect(layout.rowRect(row));
        Rect visible = layout.rowRect(row);
        visible.left = std::max(visible.left, shown.left);
        visible.top = std::max(visible.top, shown.top);
        visible.right = std::min(visible.right, shown.right);
        visible.bottom = std::min(visible.bottom, shown.bottom);
        if (style.has(WaveformDrawStyle::kDensity)) drawDensity(port, layout, row, peaks, offset, style);
        // With kDensityOnly the shading is the whole picture and neither lines nor outlines
        // follow.
        if (!linesToo) continue;
        if (!outline)
        {
            port.setPen(style);
            LineBatch lines(port);
            drawVerticalLines(lines, layout, row, peaks, offset, style, visible);
        }
        else if (!filled)
        {
            port.setPen(style);
            drawOutlines(port, layout, row, peaks, offset, style, true);
        }
        else
        {
            UPen pen(style);
            // The outlines are drawn in black on top, so a black filling would swallow them. White
            // takes its place.
            if (pen.getColor() == UColor(UColor::kBlack)) pen.setColor(UColor(UColor::kWhite));
            port.setPen(pen);
            {
                // The block ends the batch before the pen turns black. Otherwise its last lines
                // would be sent in the colour of the outline.
                LineBatch lines(port);
                drawVerticalLines(lines, layout, row, peaks, offset, style, visible);
            }
            port.setPen(UPen(UColor::kBlack));
            drawOutlines(port, layout, row, peaks, offset, style, false);
        }
    }
    port.setClipRect(savedClip);
    return true;
}

bool PAudioImage::drawPeakBufferWithPen(UDrawDevice& port, const Rect& rect, const float* peaks, int32 offset,
                                        double verticalZoom, int32 styleFlags)
{
    WaveformDrawStyle style(verticalZoom, styleFlags);
    // A WaveformDrawStyle is itself a UPen, so assigning to that base takes over the port's
    // current pen and leaves zoom and flags alone.
    static_cast<UPen&>(style) = port.getPen();
    return drawPeakBuffer(port, rect, peaks, offset, style);
}

// Fills the strip with repeated status text in place of a waveform. It returns true, so a caller
// takes the request as drawn. Kinds other than kConstructionError show the construction text.
bool PAudioImage::drawStatusText(UDrawDevice& port, const Rect& rect, int64 first, int32 kind)
{
    const char16* text =
        translated(kind == kConstructionError ? kConstructionErrorText : kUnderConstructionText);
    port.setFont(UFont(5, 10));
    // The gap of 20 also keeps the step above zero for an empty translation, which the remainder
    // and the division below rely on.
    const int32 step = port.getStringWidth(text) + 20;
    TextMetrics metrics;
    port.getFontMetrics(metrics);
    const int32 baseline = rect.top + (rect.getHeight() + metrics.ascent - metrics.descent) / 2;
    // The texts sit at fixed places of the time axis, so they scroll with it.
    int64 x = rect.left - (first > 0 ? first % step : first);
    if (x > rect.left) x -= step * ((x - rect.left) / step + 1);
    for (; x <= rect.right; x += step)
        port.drawStringAt(text, Point(static_cast<int32>(x), baseline));
    return true;
}

// `first` counts pixels on the time axis, not frames. The states without usable peaks are settled
// first, then finer zooms go to drawSamples(), and the rest is read into a pooled buffer and
// passed to drawPeakBuffer().
bool PAudioImage::drawPeaks(UDrawDevice& port, const Rect& rect, int64 first, double samplesPerPixel,
                            const WaveformDrawStyle& style, const TWarpScale* timeMap, bool fastImage)
{
    AudioStream* stream = getStream();
    if (!stream) return false;
    // A stream still being written can be drawn only while this object has a record writer.
    if (stream->isWriting() && !recordWriter) return false;
    if (!(samplesPerPixel > 0.0)) return false;
    if (isBusy() || imageData->hasFlag(AudioImage::kBuilding))
        return drawStatusText(port, rect, first, kUnderConstruction);
    if (imageData->hasFlag(AudioImage::kReadError))
        return drawStatusText(port, rect, first, kConstructionError);
    if (samplesPerPixel < 1.0) return drawSamples(port, rect, first, samplesPerPixel, style, timeMap);

    const int32 channels = stream->getChannels();
    if (channels <= 0) return false;
    // One entry per column with both edges included: a width of 100 gives trunc(101.5) = 101
    // entries, matching the loops that run to `right`.
    const double width = std::trunc(rect.getWidth() + 1.5);
    if (width < 0.0) return false;
    auto pixels = static_cast<int32>(width);
    int64 from = first;
    int32 offset = 0;
    if (style.has(WaveformDrawStyle::kOutline))
    {
        // An outline needs a neighbour on either side to run through the edges of the strip. At
        // the start of the axis there is none before, so just the one after is added and the
        // offset stays 0.
        if (first > 0)
        {
            pixels += 2;
            from = first - 1;
            offset = 1;
        }
        else
            pixels += 1;
    }

    bool preferImage = false;
    if (fastImage)
    {
        const int32 h = rect.getHeight() / channels;
        // The lower the row, the finer the zoom at which the image is preferred. At 50 frames per
        // pixel a row of 13 pixels qualifies (above 48, below 14), while one of 14 does not.
        preferImage = 3.0 * samplesPerPixel > kImageBlock || (samplesPerPixel > 65 && h < 16) ||
                      (samplesPerPixel > 54 && h < 15) || (samplesPerPixel > 48 && h < 14) ||
                      (samplesPerPixel > 45 && h < 13);
    }

    PooledBuffer peaks(static_cast<std::size_t>(pixels) * channels * 2);
    // The state may have changed since the test above, so a failure is checked against it again
    // and shown as construction rather than reported as an error.
    if (!getPeaks(from, pixels, samplesPerPixel, true, peaks.data(), preferImage, timeMap))
    {
        if (isBusy() || imageData->hasFlag(AudioImage::kBuilding))
            return drawStatusText(port, rect, first, kUnderConstruction);
        return false;
    }
    return drawPeakBuffer(port, rect, peaks.data(), channels, offset, style);
}

// The shorter route: it refuses a stream being written even with a record writer, and reads no
// extra entries for outlines, so offset is 0 and an outline begins at the left edge itself.
bool PAudioImage::drawPeaksFast(UDrawDevice& port, const Rect& rect, int64 first, double samplesPerPixel,
                                const WaveformDrawStyle& style, const TWarpScale* timeMap)
{
    AudioStream* stream = getStream();
    if (!stream || stream->isWriting()) return false;
    if (!(samplesPerPixel > 0.0)) return false;
    if (isBusy() || imageData->hasFlag(AudioImage::kBuilding))
        return drawStatusText(port, rect, first, kUnderConstruction);
    if (imageData->hasFlag(AudioImage::kReadError))
        return drawStatusText(port, rect, first, kConstructionError);
    if (samplesPerPixel < 1.0) return drawSamples(port, rect, first, samplesPerPixel, style, timeMap);

    const int32 channels = stream->getChannels();
    if (channels <= 0) return false;
    const double width = std::trunc(rect.getWidth() + 1.5);
    if (width < 0.0) return false;
    const auto pixels = static_cast<int32>(width);
    PooledBuffer peaks(static_cast<std::size_t>(pixels) * channels * 2);
    if (!getPeaks(first, pixels, samplesPerPixel, false, peaks.data(), false, timeMap))
    {
        if (isBusy() || imageData->hasFlag(AudioImage::kBuilding))
            return drawStatusText(port, rect, first, kUnderConstruction);
        return false;
    }
    return drawPeakBuffer(port, rect, peaks.data(), channels, 0, style);
}

// Draws single samples as steps, as a polyline or as a spline, depending on style and zoom. The
// grid comes first, so a later failure to read returns false with the grid already on the port.
bool PAudioImage::drawSamples(UDrawDevice& port, const Rect& rect, int64 first, double samplesPerPixel,
                              const WaveformDrawStyle& style, const TWarpScale* timeMap)
{
    AudioStream* stream = getStream();
    if (!stream || recordWriter || !(samplesPerPixel > 0.0)) return false;
    const int32 channels = stream->getChannels();
    if (channels <= 0) return false;
    const WaveformLayout layout(rect, channels, style);
    if (layout.rowHeight <= 0) return false;
    drawGrid(port, layout, style);
    if (!(style.verticalZoom > 0.0)) return true;

    const double w = 1.0 / samplesPerPixel;
    const bool smooth = getInterpolate() && style.has(WaveformDrawStyle::kSmoothSamples);
    // Frames read beyond both edges, so that steps and curves enter and leave the strip properly.
    // The spline gets more, since its shape near an edge depends on samples further out.
    const int32 margin = smooth ? 4 : 2;
    // Converts a pixel of the time axis to a frame, through the time map if there is one.
    // pixelOf() is the way back and lands on a coordinate of the port.
    auto frameAt = [&](double pixel)
    {
        const double position = pixel * samplesPerPixel;
        return timeMap ? timeMap->map(position) : position;
    };
    auto pixelOf = [&](double frame)
    {
        const double position = timeMap ? timeMap->unmap(frame) : frame;
        return position * w - static_cast<double>(first) + rect.left;
    };
    const double firstFrame = frameAt(static_cast<double>(first));
    // For first = 400, a width of 100 and 0.25 frames per pixel, the span runs from frame 100 to
    // 125.25, so 26 frames are visible. With a margin of 2, reading starts at 98 and takes 30.
    const auto visible = static_cast<int64>(
        std::ceil(frameAt(static_cast<double>(first + rect.getWidth() + 1)) - std::floor(firstFrame)));
    int64 start = static_cast<int64>(std::floor(firstFrame)) - margin;
    int64 count = visible + 2 * margin;
    if (start < 0)
    {
        // `start` is negative here, so this shortens the count by the frames before the stream's
        // beginning: a start of -2 turns 30 into 28, and the end stays where it was.
        count += start;
        start = 0;
    }
    count = std::min<int64>(count, kMaxSampleBuffer);
    if (count <= 0) return true;

    auto* reader = new AudioAccessor(stream, 5, 1);
    if (!reader->isValid() || reader->getChannels() != channels)
    {
        reader->releaseRef();
        return false;
    }
    // The format is set before reading, because the frames go straight into a buffer of 32-bit
    // floats.
    reader->setSampleSize(32);
    reader->setSampleFormat(AudioCoding::kFloat);
    reader->setByteOrder(0);
    PooledBuffer samples(static_cast<std::size_t>(count) * channels);
    // Stays -1 when the position cannot be reached exactly, so that samples from another place are
    // not drawn as if they belonged here.
    int32 read = -1;
    if (reader->setPosition(start) == start)
        read = reader->readFrames(static_cast<int32>(count), samples.data());
    // The reader is reference counted and no longer needed, so it is released before the early
    // returns below.
    reader->releaseRef();
    if (read < 0) return false;
    if (read == 0) return true;

    // One more edge than samples: step k runs from xs[k] to xs[k + 1], and the last step needs an
    // end too.
    std::vector<int32> xs(static_cast<std::size_t>(read) + 1);
    for (int32 k = 0; k <= read; ++k)
        xs[static_cast<std::size_t>(k)] = static_cast<int32>(pixelOf(static_cast<double>(start + k)));
    const Rect markArea(rect.left - 2, rect.top - 2, rect.right + 2, rect.bottom + 2);
    // The boxes reach two pixels to either side, so they are drawn only where samples are far
    // enough apart for them to stay separate.
    const bool mark = style.has(WaveformDrawStyle::kMarkSamples) && w > 6.0;
    auto marker = [&](int32 x, int32 y)
    {
        if (x >= markArea.left && x <= markArea.right && y >= markArea.top && y <= markArea.bottom)
            port.drawRect(Rect(x - 2, y - 2, x + 2, y + 2));
    };

    // All early returns lie above this point. From here on the clip is changed and has to be
    // restored at the end.
    Rect savedClip;
    port.getClipRect(savedClip);
    for (int32 row = 0; row < channels; ++row)
    {
        port.setClipRect(savedClip);
        port.setClipRect(layout.rowRect(row));
        const double zero = layout.zero(row);
        auto yOf = [&](float v, float g)
        { return static_cast<int32>(zero - layout.half * v * style.verticalZoom * g); };
        auto value = [&](int32 k) { return samples.data()[static_cast<int64>(k) * channels + row]; };

        if (!smooth)
        {
            port.setPen(UPen(style.samplePen));
            LineBatch lines(port);
            int32 previous = 0;
            for (int32 k = 0; k < read; ++k)
            {
                const int32 x0 = xs[static_cast<std::size_t>(k)], x1 = xs[static_cast<std::size_t>(k) + 1];
                const int32 y = yOf(value(k), style.gainAt(x1));
                // The riser between two steps. It is left out for the first sample, which has no
                // predecessor, and where the height does not change.
                if (k > 0 && y != previous) lines.add(x0, previous, x0, y);
                lines.add(x0, y, x1, y);
                previous = y;
            }
            // Puts the remaining steps on the port before the marker boxes, which are drawn
            // directly.
            lines.flush();
            if (mark)
                for (int32 k = 0; k < read; ++k)
                {
                    const int32 x0 = xs[static_cast<std::size_t>(k)],
                                x1 = xs[static_cast<std::size_t>(k) + 1];
                    // Takes the gain at the same x as the step did, so the box sits on its line.
                    marker((x0 + x1) / 2, yOf(value(k), style.gainAt(x1)));
                }
        }
        else if (w <= 2.0)
        {
            port.setPen(style);
            UPolygon line(static_cast<int16>(std::min<int32>(2 * read + 2, 32000)));
            for (int32 k = 0; k < read; ++k)
            {
                const int32 x = xs[static_cast<std::size_t>(k)];
                const int32 y = yOf(value(k), style.gainAt(x));
                if (k == 0)
                    line.moveTo(x, y);
                else
                    line.lineTo(x, y);
            }
            port.drawPolyline(line);
        }
        else
        {
            // A spline through the samples, evaluated at every pixel; the
            // samples sit in the middle of their steps.
            auto* spline = new MSpline;
            for (int32 k = 0; k < read; ++k)
                spline->appendPoint(MPoint(static_cast<double>(k), static_cast<double>(value(k))));
            spline->recalculate();
            // The position of the first sample's middle. (x - origin) / w turns a pixel into a
            // sample index: with w = 8, a pixel 12 to the right of origin gives 1.5, halfway
            // between samples 1 and 2.
            const double origin = pixelOf(static_cast<double>(start)) + w / 2.0;
            port.setPen(style);
            UPolygon curve(static_cast<int16>(std::min<int32>(2 * (rect.getWidth() + 3), 32000)));
            int32 hint = 0;
            for (int32 x = rect.left - 1; x <= rect.right; ++x)
            {
                const double v = spline->calculate((x - origin) / w, hint);
                const int32 y = yOf(static_cast<float>(v), style.gainAt(x));
                if (x == rect.left - 1)
                    curve.moveTo(x, y);
                else
                    curve.lineTo(x, y);
            }
            port.drawPolyline(curve);
            spline->releaseRef();
            if (mark)
            {
                port.setPen(UPen(style.samplePen));
                for (int32 k = 0; k < read; ++k)
                    marker(static_cast<int32>(origin + k * w), yOf(value(k), 1.0f));
            }
        }
    }
    port.setClipRect(savedClip);
    return true;
}

// ---------------------------------------------------------------------------
// Crossfades

namespace
{

// No curve means unity gain, so callers can pass null for a side that is not faded.
float gainOf(const WaveformGainCurve* curve, int32 x)
{
    return curve ? curve->getGain(x) : 1.0f;
}

// The complementary colour B is drawn in.
UColor complement(const UColor& color)
{
    // Components above 0xFF00 go to 0, since the difference would be negative and wrap to a nearly
    // full value in 16 bits. For example, 0x4000 becomes 0xBF00.
    auto flip = [](uint16 c) { return static_cast<uint16>(c > 0xFF00 ? 0 : 0xFF00 - c); };
    return UColor(flip(color.getRed()), flip(color.getGreen()), flip(color.getBlue()));
}

// Samples of one stream as 32-bit interleaved floats; -1 when the read fails.
int32 readSamples(AudioStream* stream, int64 from, int32 count, float* out)
{
    auto* reader = new AudioAccessor(stream, 5, 1);
    int32 read = -1;
    if (reader->isValid())
    {
        reader->setSampleSize(32);
        reader->setSampleFormat(AudioCoding::kFloat);
        reader->setByteOrder(0);
        if (reader->setPosition(from) == from) read = reader->readFrames(count, out);
    }
    reader->releaseRef();
    return read;
}

} // namespace

// Draws this image and `imageB` over the same span, each with its own start and gain. Density and
// filled outlines show one mixed signal; the other styles draw B over A in the complementary
// colour.
bool PAudioImage::drawCrossfade(PAudioImage* imageB, UDrawDevice& port, const Rect& rect,
                                const WaveformDrawStyle& style, double samplesPerPixel, int64 firstA,
                                int64 firstB, const WaveformGainCurve* gainA, const WaveformGainCurve* gainB)
{
    if (!imageB || !(samplesPerPixel > 0.0)) return false;
    AudioStream* streamA = getStream();
    AudioStream* streamB = imageB->getStream();
    if (!streamA || !streamB) return false;
    const int32 channels = streamA->getChannels();
    // The mix pairs channel with channel.
    if (channels <= 0 || streamB->getChannels() != channels) return false;
    if (samplesPerPixel < 1.0)
        return drawCrossfadeSamples(imageB, port, rect, style, samplesPerPixel, firstA, firstB, gainA, gainB);

    const double width = std::trunc(rect.getWidth() + 1.5);
    if (width < 0.0) return false;
    // One extra entry on either side of the span. Entry i therefore belongs to column left + i -
    // 1, and the buffers are drawn with offset 1.
    const int32 pixels = static_cast<int32>(width) + 2;
    const std::size_t size = static_cast<std::size_t>(pixels) * channels * 2;
    PooledBuffer peaksA(size);
    PooledBuffer peaksB(size);
    // Both reads come before any drawing, so a failure on either side leaves the port untouched.
    if (!getPeaks(firstA - 1, pixels, samplesPerPixel, true, peaksA.data()) ||
        !imageB->getPeaks(firstB - 1, pixels, samplesPerPixel, true, peaksB.data()))
        return false;

    WaveformDrawStyle plain(style);
    plain.gainCurve = nullptr; // the gains are in the buffers
    const bool outline = style.has(WaveformDrawStyle::kOutline);
    const bool mixed = outline && style.has(WaveformDrawStyle::kFilledOutline);
    if (style.has(WaveformDrawStyle::kDensity) || mixed)
    {
        float* a = peaksA.data();
        const float* b = peaksB.data();
        for (int32 i = 0; i < pixels; ++i)
        {
            const int32 x = rect.left + i - 1;
            const float gA = gainOf(gainA, x), gB = gainOf(gainB, x);
            for (int32 c = 0; c < channels; ++c)
            {
                float* pair = a + (static_cast<std::size_t>(i) * channels + c) * 2;
                const float* other = b + (static_cast<std::size_t>(i) * channels + c) * 2;
                const float pA = pair[0], qA = pair[1], pB = other[0], qB = other[1];
                // Sums the sizes on each side of zero. This is the most the mix can reach, as the
                // two peaks need not fall on the same frame.
                float p = pA * gA + pB * gB, q = qA * gA + qB * gB;
                // Opposite halves of the two cancel rather than add.
                float v = 0.0f;
                bool cancels = false;
                // One signal lies wholly above zero and the other wholly below. With unity gains,
                // 0.8 above and 0.3 below give v = 0.5, stored as (0.5, 0). With 0.4 and 0.9, v =
                // -0.5 becomes (0, 0.5).
                if (pA != 0.0f && qA == 0.0f && pB == 0.0f && qB != 0.0f)
                {
                    v = pA * gA - qB * gB;
                    cancels = true;
                }
                else if (pA == 0.0f && qA != 0.0f && pB != 0.0f && qB == 0.0f)
                {
                    v = pB * gB - qA * gA;
                    cancels = true;
                }
                if (cancels)
                {
                    p = v > 0.0f ? v : 0.0f;
                    q = v > 0.0f ? 0.0f : -v;
                }
                pair[0] = p;
                pair[1] = q;
            }
        }
        if (mixed)
        {
            // A filled outline is shown for the mix as plain grey shading, without lines or
            // outlines on top.
            plain.densityColor = UColor(UColor::kGray50);
            plain.styleFlags |= WaveformDrawStyle::kDensity | WaveformDrawStyle::kDensityOnly;
        }
        return drawPeakBuffer(port, rect, peaksA.data(), channels, 1, plain);
    }

    // Applies the gains to both sides of every channel's pair, since the style used for drawing no
    // longer carries a curve.
    for (auto& [buffer, curve] : {std::pair{peaksA.data(), gainA}, std::pair{peaksB.data(), gainB}})
        for (int32 i = 0; i < pixels; ++i)
        {
            const float g = gainOf(curve, rect.left + i - 1);
            for (int32 c = 0; c < channels * 2; ++c)
                buffer[static_cast<std::size_t>(i) * channels * 2 + c] *= g;
        }
    plain.styleFlags &= ~WaveformDrawStyle::kDensity;
    drawPeakBuffer(port, rect, peaksA.data(), channels, 1, plain);
    WaveformDrawStyle styleB(plain);
    styleB.setColor(complement(plain.getColor()));
    styleB.styleFlags &= ~(WaveformDrawStyle::kZeroLines | WaveformDrawStyle::kLevelLines |
                           WaveformDrawStyle::kSeparators); // the grid is there already
    // B's result can speak for both: success depends on the rectangle and the channel count, which
    // are the same for A.
    return drawPeakBuffer(port, rect, peaksB.data(), channels, 1, styleB);
}

// The crossfade below one frame per pixel, drawn as steps. Both streams are read in full before
// the grid, so a failed read leaves nothing half drawn.
bool PAudioImage::drawCrossfadeSamples(PAudioImage* imageB, UDrawDevice& port, const Rect& rect,
                                       const WaveformDrawStyle& style, double samplesPerPixel, int64 firstA,
                                       int64 firstB, const WaveformGainCurve* gainA,
                                       const WaveformGainCurve* gainB)
{
    AudioStream* streamA = getStream();
    AudioStream* streamB = imageB ? imageB->getStream() : nullptr;
    if (!streamA || !streamB || !(samplesPerPixel > 0.0)) return false;
    const int32 channels = streamA->getChannels();
    if (channels <= 0 || streamB->getChannels() != channels) return false;
    const WaveformLayout layout(rect, channels, style);
    if (layout.rowHeight <= 0) return false;

    // Two frames before the span and about two after it. At 0.25 frames per pixel and a width of
    // 100 that is 29 frames; for firstA = 400 they start at 98.
    const auto count = static_cast<int32>(std::min<double>(
        std::trunc(rect.getWidth() * samplesPerPixel + 4.0), static_cast<double>(kMaxSampleBuffer)));
    const auto fromA = std::max<int64>(0, static_cast<int64>(firstA * samplesPerPixel - 2.0));
    const auto fromB = std::max<int64>(0, static_cast<int64>(firstB * samplesPerPixel - 2.0));
    if (count <= 0) return false;
    PooledBuffer samplesA(static_cast<std::size_t>(count) * channels);
    PooledBuffer samplesB(static_cast<std::size_t>(count) * channels);
    const int32 readA = readSamples(streamA, fromA, count, samplesA.data());
    const int32 readB = readSamples(streamB, fromB, count, samplesB.data());
    // The mix walks both buffers with one index, so a stream that ends earlier than the other
    // cannot be drawn here.
    if (readA < 0 || readB < 0 || readA != readB) return false;

    drawGrid(port, layout, style);
    const double w = 1.0 / samplesPerPixel;
    // Without a positive zoom the steps become a flat line on the zero line.
    const double zoom = style.verticalZoom > 0.0 ? style.verticalZoom : 0.0;
    // Sample k begins at k * w on the time axis. With w = 4 and firstA = 400, sample 100 falls on
    // the left edge.
    auto xOf = [&](int64 k) { return static_cast<int32>(k * w + rect.left - firstA); };
    const bool twoStairs =
        style.has(WaveformDrawStyle::kOutline) && !style.has(WaveformDrawStyle::kFilledOutline);

    Rect savedClip;
    port.getClipRect(savedClip);
    for (int32 row = 0; row < channels; ++row)
    {
        port.setClipRect(savedClip);
        port.setClipRect(layout.rowRect(row));
        const double zero = layout.zero(row);
        // value(k, x) is the level of sample k with the gains at x.
        auto stairs = [&](auto value)
        {
            // The batch ends with each call of stairs(), so A's steps are on the port before the
            // pen changes to B's colour.
            LineBatch lines(port);
            int32 previous = 0;
            for (int32 j = 0; j < readA; ++j)
            {
                const int32 x0 = xOf(fromA + j), x1 = xOf(fromA + j + 1);
                // The gain is taken at the right end of the step, as in drawSamples().
                const auto y = static_cast<int32>(zero - value(j, x1) * layout.half * zoom);
                if (j > 0 && y != previous) lines.add(x0, previous, x0, y);
                lines.add(x0, y, x1, y);
                previous = y;
            }
        };
        auto a = [&](int32 j) { return samplesA.data()[static_cast<std::size_t>(j) * channels + row]; };
        auto b = [&](int32 j) { return samplesB.data()[static_cast<std::size_t>(j) * channels + row]; };
        if (twoStairs)
        {
            port.setPen(style);
            stairs([&](int32 j, int32 x) { return a(j) * gainOf(gainA, x); });
            UPen penB(style);
            penB.setColor(complement(style.getColor()));
            port.setPen(penB);
            stairs([&](int32 j, int32 x) { return b(j) * gainOf(gainB, x); });
        }
        else
        {
            port.setPen(UPen(style.samplePen));
            // With the plain style the two signals are added sample by sample after their gains
            // and appear as one staircase.
            stairs([&](int32 j, int32 x) { return a(j) * gainOf(gainA, x) + b(j) * gainOf(gainB, x); });
        }
    }
    port.setClipRect(savedClip);
    return true;
}
