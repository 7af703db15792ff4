/*
 * Keeps a pixman region plus a list of rectangles not yet united with it. add only appends to the
 * list until it is full; settle merges it, and the other methods settle before they use the
 * region, unless they discard the list or can answer without it. Const readers may therefore
 * change the Native behind the pointer.
 */
#include "platform/display/updateregion.h"

#include <pixman.h>

#include <vector>

namespace Platform
{

// Rectangles that join are held back and united with the region in one
// step when it is next read or changed otherwise: united one at a time, a
// few hundred scattered rectangles cost time in the square of their number,
// as each union walks every band of the region so far.
struct UpdateRegion::Native
{
    pixman_region32_t region;
    std::vector<pixman_box32_t> pending;
    static constexpr size_t kMostPending = 1024;

    void settle()
    {
        if (pending.empty()) return;
        pixman_region32_t joined;
        // The waiting rectangles may overlap; pixman sorts them into bands here in one go.
        pixman_region32_init_rects(&joined, pending.data(), int(pending.size()));
        pixman_region32_union(&region, &region, &joined);
        pixman_region32_fini(&joined);
        pending.clear();
    }
};

UpdateRegion::UpdateRegion() : native(std::make_unique<Native>())
{
    pixman_region32_init(&native->region);
}

UpdateRegion::~UpdateRegion()
{
    pixman_region32_fini(&native->region);
}

// Delegating gives the copy an initialised region, which pixman_region32_copy needs as its
// destination.
UpdateRegion::UpdateRegion(const UpdateRegion& other) : UpdateRegion()
{
    other.native->settle();
    pixman_region32_copy(&native->region, &other.native->region);
}

UpdateRegion& UpdateRegion::operator=(const UpdateRegion& other)
{
    if (this != &other)
    {
        other.native->settle();
        // Left in place, the old rectangles would join the copied region at the next settle.
        native->pending.clear();
        pixman_region32_copy(&native->region, &other.native->region);
    }
    return *this;
}

void UpdateRegion::add(const PixelRect& rect)
{
    if (rect.isEmpty()) return;
    // Boxes are stored by their corners, right and bottom exclusive: x 10 and width 30 give x1 10
    // and x2 40.
    native->pending.push_back({rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
    if (native->pending.size() >= Native::kMostPending) native->settle();
}

void UpdateRegion::subtract(const PixelRect& rect)
{
    if (rect.isEmpty()) return;
    // Rectangles added earlier must be in the region before the cut, or settling them later would
    // bring the removed area back.
    native->settle();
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
    native->settle();
    pixman_region32_intersect_rect(&native->region, &native->region, rect.x, rect.y, unsigned(rect.width),
                                   unsigned(rect.height));
}

void UpdateRegion::clear()
{
    native->pending.clear();
    pixman_region32_clear(&native->region);
}

bool UpdateRegion::isEmpty() const
{
    // No settle is needed: add refuses empty rectangles, so a list that holds something means a
    // region that does.
    return native->pending.empty() && !pixman_region32_not_empty(&native->region);
}

PixelRect UpdateRegion::getBounds() const
{
    if (isEmpty()) return {};
    native->settle();
    const pixman_box32_t* box = pixman_region32_extents(&native->region);
    return {box->x1, box->y1, box->x2 - box->x1, box->y2 - box->y1};
}

std::vector<PixelRect> UpdateRegion::getRects() const
{
    native->settle();
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&native->region, &count);
    std::vector<PixelRect> rects;
    for (int i = 0; i < count; ++i)
        rects.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1});
    return rects;
}

bool UpdateRegion::contains(int32_t x, int32_t y) const
{
    native->settle();
    return pixman_region32_contains_point(&native->region, x, y, nullptr);
}

} // namespace Platform
