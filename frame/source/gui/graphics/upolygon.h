#pragma once
// A polygon: a growable list of vertices (x and y alternating in one int32
// array) with the bounding rectangle of the vertices added since it was
// made. The array grows by 512 coordinates whenever it is full and never
// shrinks, so the figures of the toolkit (at most 24 vertices, capacity 48)
// never allocate after construction.

#include "gui/graphics/urect.h"

class UPolygon : public CmObject
{
    CM_DECLARE_CLASS(UPolygon, CmObject)

    static constexpr int32 kGrowth = 512;

    // `capacity` counts coordinates, not vertices.
    explicit UPolygon(int16 capacity = 48);
    // A copy of the vertices in use with the same capacity and bounds; an
    // empty polygon (capacity 0) when the array cannot be allocated.
    UPolygon(const UPolygon& other);
    UPolygon& operator=(const UPolygon&) = delete;
    ~UPolygon() override;

    // Starts a new figure at p (count 2); the bounds are extended, not reset.
    void moveTo(const UPoint& p);
    void lineTo(const UPoint& p);
    void moveTo(int32 x, int32 y) { moveTo(UPoint(x, y)); }
    void lineTo(int32 x, int32 y) { lineTo(UPoint(x, y)); }
    // Five vertices round the rectangle, the first repeated at the end.
    void setRect(const URect& r);
    void clear() { count = 0; }
    // Moves every vertex; the bounds stay.
    void offset(int32 dx, int32 dy);

    URect& getBounds() { return bounds; }
    const URect& getBounds() const { return bounds; }
    void setBounds(const URect& r) { bounds = r; }

    int32 getCount() const { return count; } // coordinates in use
    int32 getVertexCount() const { return count / 2; }
    int32 getCapacity() const { return capacity; }
    int32* getPoints() { return points; }
    const int32* getPoints() const { return points; }
    UPoint getVertex(int32 index) const { return UPoint(points[2 * index], points[2 * index + 1]); }

    // The count, then the coordinates, as int32; the bounds are not stored.
    bool writeBinary(FArchive& archive) override;
    // Refuses a negative count or one beyond the bytes left in the stream,
    // and answers false when the archive reports an error; the polygon then
    // keeps what it had.
    bool readBinary(FArchive& archive) override;

private:
    bool grow(int32 newCapacity);
    void extendBounds(const UPoint& p);

    int32* points = nullptr;
    int32 count = 0;
    int32 capacity = 0;
    URect bounds;
};
