#pragma once
// A transparent layer over a window: what is drawn in it shows above the
// window's own picture whenever the window is presented, with no compositing
// manager and no shaped window. The layer never changes the back buffer for
// good: for each copy to the screen it is laid over the area being copied,
// and the area is put back as it was once the copy is made.
//
// The layer is a surface of the window's size, transparent where nothing is
// drawn; `clear` makes a rectangle transparent again. A window may carry
// several layers (sprites, rubber bands), laid over in the order added. The
// display holds no reference: the owner takes the layer off (removeOverlay)
// before it goes.

#include "platform/graphics/surface.h"

#include <memory>
#include <vector>

namespace Platform
{

class Overlay
{
public:
    Overlay() = default;
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // A cleared layer of that size; false when it cannot be made.
    bool resize(int32_t width, int32_t height);
    Surface& getSurface() { return surface; }
    const Surface& getSurface() const { return surface; }
    // Full transparency inside `area` (clipped to the layer).
    void clear(const PixelRect& area);
    // Whether anything is drawn in `area`.
    bool isClear(const PixelRect& area) const;
    // The whole layer shown at this opacity (0..1, 1 at first).
    void setOpacity(double value);
    double getOpacity() const { return opacity; }

    // Lays the layer over `target` inside `area` (source over, premultiplied),
    // keeping what was there in `saved`; the answer is the part it laid
    // (the rows of `area`, clipped, from the first to the last in which the
    // layer holds something; empty when it holds nothing there), which
    // `restore` takes to put the target back.
    PixelRect layOver(Surface& target, const PixelRect& area, std::vector<uint32_t>& saved) const;
    void restore(Surface& target, const PixelRect& laid, const std::vector<uint32_t>& saved) const;

    // The part of `area` inside both the layer and `target`.
    PixelRect clip(const Surface& target, const PixelRect& area) const;

private:
    Surface surface;
    double opacity = 1.0;
};

// While it lives, `overlay` (may be null) lies over `target` inside `area`.
class OverlaidArea
{
public:
    OverlaidArea(const Overlay* overlay, Surface& target, const PixelRect& area);
    ~OverlaidArea();
    OverlaidArea(const OverlaidArea&) = delete;
    OverlaidArea& operator=(const OverlaidArea&) = delete;

private:
    const Overlay* overlay;
    Surface& target;
    PixelRect laid;
    std::vector<uint32_t> saved;
};

// While it lives, every layer of the list lies over `target` inside `area`,
// the first lowest; the target is put back when it goes.
class LaidOverlays
{
public:
    LaidOverlays(const std::vector<const Overlay*>& overlays, Surface& target, const PixelRect& area);
    LaidOverlays(const LaidOverlays&) = delete;
    LaidOverlays& operator=(const LaidOverlays&) = delete;
    ~LaidOverlays();

private:
    std::vector<std::unique_ptr<OverlaidArea>> laid;
};

// The pixels of the surface that are not fully transparent, as rectangles
// (runs of each row, equal runs of neighbouring rows joined): the shape of a
// window that shows only what was drawn in it.
std::vector<PixelRect> drawnArea(const Surface& surface);

} // namespace Platform
