#include "platform/display/updateregion.h"

#include <pixman.h>

namespace Platform
{

struct UpdateRegion::Native
{
    pixman_region32_t region;
};

UpdateRegion::UpdateRegion() : native(std::make_unique<Native>())
{
    pixman_region32_init(&native->region);
}

UpdateRegion::~UpdateRegion()
{
    pixman_region32_fini(&native->region);
}

UpdateRegion::UpdateRegion(const UpdateRegion& other) : UpdateRegion()
{
    pixman_region32_copy(&native->region, &other.native->region);
}

UpdateRegion& UpdateRegion::operator=(const UpdateRegion& other)
{
    if (this != &other) pixman_region32_copy(&native->region, &other.native->region);
    return *this;
}

void UpdateRegion::add(const PixelRect& rect)
{
    if (rect.isEmpty()) return;
    pixman_region32_union_rect(&native->region, &native->region, rect.x, rect.y, unsigned(rect.width),
                               unsigned(rect.height));
}

void UpdateRegion::subtract(const PixelRect& rect)
{
    if (rect.isEmpty()) return;
    pixman_region32_t cut;
    pixman_region32_init_rect(&cut, rect.x, rect.y, unsigned(rect.width), unsigned(rect.height));
    pixman_region32_subtract(&native->region, &native->region, &cut);
    pixman_region32_fini(&cut);
}

void UpdateRegion::intersect(const PixelRect& rect)
{
    if (rect.isEmpty())
    {
        clear();
        return;
    }
    pixman_region32_intersect_rect(&native->region, &native->region, rect.x, rect.y, unsigned(rect.width),
                                   unsigned(rect.height));
}

void UpdateRegion::clear()
{
    pixman_region32_clear(&native->region);
}

bool UpdateRegion::isEmpty() const
{
    return !pixman_region32_not_empty(&native->region);
}

PixelRect UpdateRegion::getBounds() const
{
    if (isEmpty()) return {};
    const pixman_box32_t* box = pixman_region32_extents(&native->region);
    return {box->x1, box->y1, box->x2 - box->x1, box->y2 - box->y1};
}

std::vector<PixelRect> UpdateRegion::getRects() const
{
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&native->region, &count);
    std::vector<PixelRect> rects;
    for (int i = 0; i < count; ++i)
        rects.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1});
    return rects;
}

bool UpdateRegion::contains(int32_t x, int32_t y) const
{
    return pixman_region32_contains_point(&native->region, x, y, nullptr);
}

} // namespace Platform
