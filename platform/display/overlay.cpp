#include "platform/display/overlay.h"

#include <algorithm>

namespace Platform
{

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
    {
        const uint32_t* row = surface.getRow(y) + r.x;
        if (std::any_of(row, row + r.width, [](uint32_t pixel) { return pixel != 0; })) return false;
    }
    return true;
}

void Overlay::layOver(Surface& target, const PixelRect& area, std::vector<uint32_t>& saved) const
{
    saved.clear();
    if (!surface.isValid() || !target.isValid()) return;
    const PixelRect r = clip(target, area);
    if (r.isEmpty()) return;
    const_cast<Surface&>(surface).flush();
    target.flush();
    saved.reserve(size_t(r.width) * size_t(r.height));
    for (int32_t y = r.y; y < r.y + r.height; ++y)
    {
        uint32_t* out = target.getRow(y) + r.x;
        const uint32_t* in = surface.getRow(y) + r.x;
        saved.insert(saved.end(), out, out + r.width);
        for (int32_t x = 0; x < r.width; ++x)
        {
            const uint32_t s = in[x];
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
                mixed |= std::min<uint32_t>(255, sc + (dc * (255 - a) + 127) / 255) << shift;
            }
            out[x] = mixed;
        }
    }
    target.markDirty();
}

void Overlay::restore(Surface& target, const PixelRect& area, const std::vector<uint32_t>& saved) const
{
    if (saved.empty() || !target.isValid()) return;
    const PixelRect r = clip(target, area);
    if (r.isEmpty() || saved.size() != size_t(r.width) * size_t(r.height)) return;
    target.flush();
    auto in = saved.begin();
    for (int32_t y = r.y; y < r.y + r.height; ++y, in += r.width)
        std::copy(in, in + r.width, target.getRow(y) + r.x);
    target.markDirty();
}

OverlaidArea::OverlaidArea(const Overlay* layer, Surface& surface, const PixelRect& where)
    : overlay(layer), target(surface), area(layer ? layer->clip(surface, where) : PixelRect{})
{
    if (overlay && !area.isEmpty()) overlay->layOver(target, area, saved);
}

OverlaidArea::~OverlaidArea()
{
    if (overlay) overlay->restore(target, area, saved);
}

} // namespace Platform
