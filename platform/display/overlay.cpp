/*
 * Blends transparent layers over a target surface and puts the covered pixels back afterwards.
 * layOver clips the area, trims empty rows, copies the target's pixels into the caller's buffer
 * and blends; restore needs that same rectangle and buffer. OverlaidArea ties the two calls to its
 * lifetime, and LaidOverlays stacks one per layer and undoes them last to first. drawnArea stands
 * apart: it turns a surface's non-transparent pixels into rectangles.
 */
#include "platform/display/overlay.h"

#include <algorithm>
#include <cstring>

namespace Platform
{

namespace
{

// Whether every byte of the row is 0, as a layer is where nothing is drawn:
// compared through memcmp, since a window's presents lay every layer over
// the area they copy and most layers hold nothing in most rows.
bool overlayRowIsClear(const uint32_t* row, int32_t width)
{
    // Once the first pixel is 0, comparing the row with itself one pixel further on proves the
    // rest 0 as well; a width of 4 compares 12 bytes.
    return width <= 0 || (row[0] == 0 && std::memcmp(row, row + 1, size_t(width - 1) * 4) == 0);
}

} // namespace

bool Overlay::resize(int32_t width, int32_t height)
{
    surface.release();
    return surface.create(std::max(width, 1), std::max(height, 1));
}

PixelRect Overlay::clip(const Surface& target, const PixelRect& area) const
{
    const int32_t w = std::min(surface.getWidth(), target.getWidth());
    const int32_t h = std::min(surface.getHeight(), target.getHeight());
    const int32_t left = std::max(area.x, 0), top = std::max(area.y, 0);
    const int32_t right = std::min(area.x + area.width, w), bottom = std::min(area.y + area.height, h);
    // An area wholly outside gives an empty rectangle, never one of negative size. With both
    // surfaces 100 wide, x -10 and width 30 give left 0 and right 20.
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

void Overlay::clear(const PixelRect& area)
{
    if (!surface.isValid()) return;
    const PixelRect r = clip(surface, area);
    if (r.isEmpty()) return;
    surface.flush();
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        std::fill_n(surface.getRow(y) + r.x, r.width, 0u);
    surface.markDirty();
}

bool Overlay::isClear(const PixelRect& area) const
{
    if (!surface.isValid()) return true;
    const PixelRect r = clip(surface, area);
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        if (!overlayRowIsClear(surface.getRow(y) + r.x, r.width)) return false;
    return true;
}

void Overlay::setOpacity(double value)
{
    // A NaN fails both comparisons and becomes 0, so the scale in layOver stays within 0 to 256.
    opacity = value >= 0.0 && value <= 1.0 ? value : (value > 1.0 ? 1.0 : 0.0);
}

PixelRect Overlay::layOver(Surface& target, const PixelRect& area, std::vector<uint32_t>& saved) const
{
    saved.clear();
    if (!surface.isValid() || !target.isValid()) return {};
    PixelRect r = clip(target, area);
    if (r.isEmpty()) return {};
    const_cast<Surface&>(surface).flush();
    // Only the rows from the first to the last that hold something change.
    while (r.height > 0 && overlayRowIsClear(surface.getRow(r.y) + r.x, r.width))
        ++r.y, --r.height;
    while (r.height > 0 && overlayRowIsClear(surface.getRow(r.y + r.height - 1) + r.x, r.width))
        --r.height;
    // The layer holds nothing here; saved is still empty, so restore does nothing.
    if (r.isEmpty()) return {};
    target.flush();
    saved.reserve(size_t(r.width) * size_t(r.height));
    // Premultiplied: the opacity scales every channel alike.
    const uint32_t scale = uint32_t(opacity * 256.0 + 0.5);
    for (int32_t y = r.y; y < r.y + r.height; ++y)
    {
        uint32_t* out = target.getRow(y) + r.x;
        const uint32_t* in = surface.getRow(y) + r.x;
        // Rows skipped below are saved too, because restore reads the buffer as r.height full rows
        // of r.width pixels.
        saved.insert(saved.end(), out, out + r.width);
        if (overlayRowIsClear(in, r.width)) continue;
        for (int32_t x = 0; x < r.width; ++x)
        {
            uint32_t s = in[x];
            // Alpha is scaled along with the colours, so the pixel stays premultiplied: at opacity
            // 0.5 the scale is 128 and opaque white goes from 255 to 127 in every channel.
            if (scale < 256)
                s = ((((s >> 24) & 0xFF) * scale >> 8) << 24) | ((((s >> 16) & 0xFF) * scale >> 8) << 16) |
                    ((((s >> 8) & 0xFF) * scale >> 8) << 8) | ((s & 0xFF) * scale >> 8);
            const uint32_t a = s >> 24;
            if (a == 0) continue;
            if (a == 255)
            {
                out[x] = s;
                continue;
            }
            const uint32_t d = out[x];
            uint32_t mixed = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                // Source over, rounded to nearest: a source channel of 127 at alpha 127 over 200
                // gives 127 + (200 * 128 + 127) / 255 = 227. The cap keeps a sum above 255 from
                // spilling into the next channel.
                mixed |= std::min<uint32_t>(255, sc + (dc * (255 - a) + 127) / 255) << shift;
            }
            out[x] = mixed;
        }
    }
    target.markDirty();
    return r;
}

void Overlay::restore(Surface& target, const PixelRect& laid, const std::vector<uint32_t>& saved) const
{
    if (saved.empty() || !target.isValid() || laid.isEmpty()) return;
    const PixelRect r = clip(target, laid);
    // The buffer fits only the rectangle it was saved from. If clipping now gives another one, as
    // after either surface shrank into it, nothing is copied.
    if (r.x != laid.x || r.y != laid.y || r.width != laid.width || r.height != laid.height ||
        saved.size() != size_t(r.width) * size_t(r.height))
        return;
    target.flush();
    auto in = saved.begin();
    for (int32_t y = r.y; y < r.y + r.height; ++y, in += r.width)
        std::copy(in, in + r.width, target.getRow(y) + r.x);
    target.markDirty();
}

OverlaidArea::OverlaidArea(const Overlay* layer, Surface& surface, const PixelRect& where)
    : overlay(layer), target(surface)
{
    if (overlay) laid = overlay->layOver(target, where, saved);
}

OverlaidArea::~OverlaidArea()
{
    if (overlay) overlay->restore(target, laid, saved);
}

LaidOverlays::LaidOverlays(const std::vector<const Overlay*>& overlays, Surface& target,
                           const PixelRect& area)
{
    // OverlaidArea can be neither copied nor moved, so the vector holds pointers.
    laid.reserve(overlays.size());
    for (const Overlay* overlay : overlays)
        laid.push_back(std::make_unique<OverlaidArea>(overlay, target, area));
}

LaidOverlays::~LaidOverlays()
{
    // The top layer saved what the lower ones made: put back in reverse.
    while (!laid.empty())
        laid.pop_back();
}

std::vector<PixelRect> drawnArea(const Surface& surface)
{
    std::vector<PixelRect> rects;
    if (!surface.isValid()) return rects;
    const_cast<Surface&>(surface).flush();
    // The runs of the row above that may still grow downwards.
    std::vector<size_t> open, next;
    for (int32_t y = 0; y < surface.getHeight(); ++y)
    {
        const uint32_t* row = surface.getRow(y);
        next.clear();
        // Runs are found in rising x and the open ones are sorted the same way, so this index only
        // moves forward and a row needs one pass over both.
        size_t candidate = 0;
        for (int32_t x = 0; x < surface.getWidth();)
        {
            if ((row[x] >> 24) == 0)
            {
                ++x;
                continue;
            }
            const int32_t start = x;
            while (x < surface.getWidth() && (row[x] >> 24) != 0)
                ++x;
            // The open runs are sorted by x: find one with the same span.
            while (candidate < open.size() && rects[open[candidate]].x < start)
                ++candidate;
            if (candidate < open.size() && rects[open[candidate]].x == start &&
                rects[open[candidate]].width == x - start)
            {
                rects[open[candidate]].height++;
                next.push_back(open[candidate]);
            }
            else
            {
                rects.push_back({start, y, x - start, 1});
                next.push_back(rects.size() - 1);
            }
        }
        // A run that was not continued drops out here, so the same span after a gap starts a new
        // rectangle. Pixels 2 to 4 on rows 0 and 1, then 2 to 5 on row 2, give two rectangles.
        open.swap(next);
    }
    return rects;
}

} // namespace Platform
