#pragma once
// The area of a window that needs drawing: a union of rectangles, kept as a
// set of non-overlapping bands, that rectangles join (invalidation, exposure)
// and leave (validation, drawing).

#include "platform/graphics/surface.h"

#include <memory>
#include <vector>

namespace Platform
{

class UpdateRegion
{
public:
    UpdateRegion();
    ~UpdateRegion();
    UpdateRegion(const UpdateRegion& other);
    UpdateRegion& operator=(const UpdateRegion& other);

    void add(const PixelRect& rect);
    void subtract(const PixelRect& rect);
    // Keeps only what lies inside `rect`.
    void intersect(const PixelRect& rect);
    void clear();

    bool isEmpty() const;
    // The smallest rectangle around the region; empty for an empty region.
    PixelRect getBounds() const;
    std::vector<PixelRect> getRects() const;
    bool contains(int32_t x, int32_t y) const;

private:
    struct Native;
    std::unique_ptr<Native> native;
};

} // namespace Platform
